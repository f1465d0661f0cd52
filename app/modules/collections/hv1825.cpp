/*
 * Shows the current item of a collection and records a signed stock movement for it. FormShow sets
 * up the window and calls LoadMasterData, which finds the item and fills the panels. The up and
 * down handlers change the quantity through Step and ShowValue, and the save handler checks it and
 * passes on to proc_SaveEntries, which asks, writes, reruns the list and loads the item again. The
 * quantity has no field of its own: the caption of pn_value holds it and is parsed whenever it is
 * needed.
 */
#include "app/modules/collections/hv1825.h"

#include "app/modules/collections/CompEntrySave.h"
#include "app/modules/collections/CompFieldSet.h"
#include "app/modules/collections/CompForms.h"
#include "app/shell/ModuleList.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1825", .Make = vcl::MakeForm<Tfm1825>});

constexpr int32_t kWidth = 620;
constexpr int32_t kHeight = 300;
constexpr int32_t kHeader = 75;
constexpr int32_t kTiles = 150;
// Colours are written blue, green, red from the high byte down, so 0x0000FF is full red.
constexpr vcl::TColor kGreen = 0x008000;
constexpr vcl::TColor kRed = 0x0000FF;
constexpr uint16_t kKeyF1 = 0x70;
const vcl::TFontProps kLabelFont{.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite};
const vcl::TFontProps kValueFont{.Name = u"Tahoma", .Height = -11, .Color = 0x000000};

}  // namespace

TMoveValueLook MoveValueLook(int32_t value) {
  if (value > 0) return {.Color = kGreen, .Text = vcl::clWhite, .SaveOn = true};
  if (value < 0) return {.Color = kRed, .Text = vcl::clWhite, .SaveOn = true};
  return {.Color = vcl::clWhite, .Text = 0x000000, .SaveOn = false};
}

Tfm1825::Tfm1825(platform::TComponent* owner) : TMetroForm(owner, u"fm1825") {
  using vcl::Make;
  // KeyPreview lets the form see a key before the focused control does, which FormKeyDown needs to
  // catch F1 wherever the focus is.
  Apply({.ClientWidth = kWidth, .ClientHeight = kHeight, .KeyPreview = true, .Caption = u"Dovra", .Visible = false});
  OnShow = [this](platform::TObject* s) { FormShow(s); };
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  const TDialogHeader header = MakeDialogHeader(this, kWidth);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  im_like = Make<vcl::TImage>(u"im_like", AdvSmoothPanel3, {.Bounds = {kWidth - 37, 4, 32, 32}});
  auto* body = Make<vcl::TPanel>(u"Panel2", this,
                                 {.Bounds = {0, kHeader, kWidth, kHeight - kHeader},
                                  .BevelOuter = vcl::bvNone,
                                  .Caption = u"",
                                  .Color = 0x727272});
  // The header and a margin of 5 above and below are taken off: 300 - 75 - 10 leaves 215. Across,
  // the frame is 620 - 150 - 15 = 455 wide from 5 to 460, and the tile column runs from 465 to
  // 615.
  const int32_t bodyH = kHeight - kHeader - 10;
  FFrame = MakeDialogFrame(body, 5, 5, kWidth - kTiles - 15, bodyH, 0x727272);
  pn_004 = FFrame.pn_004;
  Panel3 = Make<vcl::TPanel>(u"Panel3", body,
                             {.Bounds = {kWidth - kTiles - 5, 5, kTiles, bodyH},
                              .BevelOuter = vcl::bvNone,
                              .Caption = u"",
                              .Color = 0x727272});
  const auto label = [this](const char16_t* name, int32_t left, int32_t top, int32_t width, const char16_t* caption) {
    return Make<vcl::TLabel>(name, pn_004,
                             {.Bounds = {left, top, width, 14},
                              .AutoSize = false,
                              .Transparent = true,
                              .Caption = caption,
                              .Font = kLabelFont});
  };
  // Takes the same top as the label above it and puts the panel 15 lower. For a top of 45 the
  // label starts at 45 and the panel covers 60 to 81, clear of the next row at 85.
  const auto value = [this](const char16_t* name, int32_t left, int32_t top, int32_t width) {
    return Make<vcl::TPanel>(name, pn_004,
                             {.Bounds = {left, top + 15, width, 21},
                              .BevelOuter = vcl::bvNone,
                              .Alignment = vcl::taLeftJustify,
                              .Caption = u"",
                              .TextRole = vcl::trByCode,
                              .Color = vcl::clWhite,
                              .Font = kValueFont});
  };
  lb_desc = label(u"lb_desc", 10, 5, 200, u"Description");
  pn_desc = value(u"pn_desc", 10, 5, 425);
  lb_catg = label(u"lb_catg", 10, 45, 200, u"Category");
  pn_catg = value(u"pn_catg", 10, 45, 200);
  lb_type = label(u"lb_type", 235, 45, 200, u"Type");
  pn_type = value(u"pn_type", 235, 45, 200);
  lb_year = label(u"lb_year", 10, 85, 200, u"Year");
  pn_year = value(u"pn_year", 10, 85, 75);
  lb_number = label(u"lb_number", 235, 85, 200, u"Number");
  pn_number = value(u"pn_number", 235, 85, 120);
  pn_number->SetAlignment(vcl::taRightJustify);
  lb_value = label(u"lb_value", 10, 135, 200, u"Movement");
  pn_value = value(u"pn_value", 10, 135, 120);
  pn_value->SetAlignment(vcl::taCenter);
  pn_value->SetCaption(u"0");
  const auto tile = [](const char16_t* name, vcl::TWinControl* parent, int32_t left, int32_t top, int32_t width,
                       const char16_t* caption, vcl::TTextRole role) {
    return MakeDialogTile(name, parent, {.Bounds = {left, top, width, 32}, .Caption = caption, .TextRole = role});
  };
  // The top of 150 lines the two tiles up with pn_value, which was given 135 and sits 15 lower.
  bt_down = tile(u"bt_down", pn_004, 140, 150, 40, u"-", vcl::trFixed);
  bt_down->OnClick = [this](platform::TObject* s) { bt_downxClick(s); };
  bt_up = tile(u"bt_up", pn_004, 185, 150, 40, u"+", vcl::trFixed);
  bt_up->OnClick = [this](platform::TObject* s) { bt_upxClick(s); };
  bt_save = tile(u"bt_save", Panel3, 0, 0, kTiles, u"Save", vcl::trTranslated);
  bt_save->OnClick = [this](platform::TObject* s) { bt_savexClick(s); };
  bt_question = tile(u"bt_question", Panel3, 0, bodyH - 58, kTiles, u"Help (F1)", vcl::trFixed);
  bt_question->OnClick = [this](platform::TObject*) {
    // The window and its help hook are both looked up at click time, and without either the click
    // does nothing.
    if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
  };
  bt_close = tile(u"bt_close", Panel3, 0, bodyH - 32, kTiles, u"Close", vcl::trTranslated);
  // Makes Esc work as a click on this tile.
  bt_close->SetCancel(true);
  bt_close->OnClick = [this](platform::TObject*) { Close(); };
  // Makes a hidden button that shares its handler with a visible tile, so a click on either ends
  // in the same method. ShowValue does not switch these buttons on or off.
  const auto twin = [this](const char16_t* name, const char16_t* caption, platform::TNotifyEvent click) {
    auto* b = Make<vcl::TButton>(name, this, {.Caption = caption, .TextRole = vcl::trFixed, .Visible = false});
    b->OnClick = std::move(click);
    return b;
  };
  bt_downx = twin(u"bt_downx", u"&-", [this](platform::TObject* s) { bt_downxClick(s); });
  bt_upx = twin(u"bt_upx", u"&+", [this](platform::TObject* s) { bt_upxClick(s); });
  bt_savex = twin(u"bt_savex", u"&Save", [this](platform::TObject* s) { bt_savexClick(s); });
  lb_plusminushint =
      Make<vcl::TLabel>(u"lb_plusminushint", this, {.Caption = u"", .TextRole = vcl::trTranslated, .Visible = false});
  pn_comp_move =
      Make<vcl::TPanel>(u"pn_comp_move", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  // Needs pn_value and bt_save, so it comes after both are made. The form starts at 0 with the
  // save tile off.
  ShowValue(0);
}

// Falls back to comp without a main window, so callers always get a usable mode.
std::u16string Tfm1825::Mode() {
  TMainWindowServices* w = MainWindowServices();
  return w ? w->vgs_compmode : u"comp";
}

void Tfm1825::FormShow(platform::TObject* sender) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  w->proc_search_all_multi_text(1825, 0, this);
  w->ShowEmptyFormAndClose(this);
  w->Set_MetroForm(this);
  ThemeDialogHeader(*AdvSmoothPanel3, {lb_hvco_progname, lb_hvco_info});
  w->Make_Asp(FFrame.asp_001, FFrame.asp_002, FFrame.asp_003, FFrame.pn_004, 2);
  lb_hvco_progname->SetCaption(DialogMainCaption(*w, u"mm_comp_deta_move"));
  lb_hvco_info->SetCaption(CompCollectionCaption(*w, Mode()));
  LoadMasterData(sender);
  // The tiles show only a sign, so the hidden label supplies their hint. It is copied at each
  // show, so the hints follow the label's present caption.
  bt_down->SetHint(lb_plusminushint->Caption());
  bt_up->SetHint(lb_plusminushint->Caption());
}

// Runs at each show and again after a save. It puts the quantity back to 0 and takes whichever
// item is current in the list at that moment.
void Tfm1825::LoadMasterData(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  TBusyState busy(*w);
  const std::u16string m = Mode();
  // The free collection has its own source of names; the others are looked up by mode, so wine
  // uses mm_wine.
  const std::u16string head = m == u"free" ? CompFreeNames().CP : DialogMainCaption(*w, u"mm_" + m);
  pn_comp_move->SetCaption(head + u" - " + DialogMainCaption(*w, u"bts_comp_move"));
  ShowValue(0);
  // Cleared before the item is read, so that a missing row or a failed read can't leave the last
  // item's texts on the form.
  for (vcl::TPanel* p : {pn_desc, pn_type, pn_catg, pn_year, pn_number}) p->SetCaption(u"");
  lb_year->SetCaption(CompYearCaption(*w, lb_year->Caption()));
  FItem = CurrentCompItem(*w);
  // Set before the early return, so Face has a value even without a current item.
  Face = u"im_emoi_neutral32";
  if (!FItem) return;
  // A failed read leaves the panels blank but keeps FItem, and the rating is still looked up by
  // the id.
  if (const std::optional<TCompRecord> r = ReadCompRecord(*FItem)) {
    pn_desc->SetCaption(CaptionText(r->Desc));
    pn_catg->SetCaption(CaptionText(r->Category));
    pn_type->SetCaption(CaptionText(r->Type));
    pn_year->SetCaption(r->Year);
    pn_number->SetCaption(CompNumberText(*w, r->Number));
  }
  Face = CompRatingFace(m, *FItem);
  im_like->SetHint(Face);
}

// Text, colours and the save tile are changed together here, so they can't disagree. From 0, one
// step down shows -1 in red with save on; one step up from there shows 0 in white with save off
// again.
void Tfm1825::ShowValue(int32_t value) {
  const TMoveValueLook look = MoveValueLook(value);
  pn_value->SetCaption(platform::IntToStr(value));
  pn_value->SetColor(look.Color);
  pn_value->Font().SetColor(look.Text);
  bt_save->SetEnabled(look.SaveOn);
}

void Tfm1825::Step(int32_t by) {
  int32_t value = 0;
  // A caption that is not a number counts as 0, so the step starts from there.
  if (!platform::TryStrToInt(platform::Trim(pn_value->Caption()), value)) value = 0;
  ShowValue(value + by);
  // The focus moves only if the tile can take it: a step back to 0 disables the tile, and a form
  // not yet shown can't be given focus.
  if (bt_save->Enabled() && Visible()) bt_save->SetFocus();
}

void Tfm1825::bt_upxClick(platform::TObject*) {
  Step(1);
}

void Tfm1825::bt_downxClick(platform::TObject*) {
  Step(-1);
}

void Tfm1825::bt_savexClick(platform::TObject* sender) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  std::u16string text = platform::Trim(pn_value->Caption());
  if (text.empty()) text = u"0";
  int32_t value = 0;
  // The disabled save tile alone does not keep a zero out, because the hidden twin button also
  // comes here and stays enabled. Text that can't be read as a number is refused in the same way.
  if (!platform::TryStrToInt(text, value) || value == 0) {
    w->Hvco_Click(DialogMessage(*w, 1825, 182526), vcl::mtError, vcl::mbOK, 99999);
    return;
  }
  proc_SaveEntries(sender);
  // The form closes whatever the outcome of proc_SaveEntries, also when the question there is
  // answered with No.
  Close();
}

void Tfm1825::proc_SaveEntries(platform::TObject* sender) {
  TMainWindowServices* w = MainWindowServices();
  // Without a loaded item there is nothing to book the movement on, so the question is not even
  // asked.
  if (!w || !FItem) return;
  if (w->Hvco_Click(DialogMessage(*w, 1825, 182502), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return;
  int32_t quantity = 0;
  if (!platform::TryStrToInt(platform::Trim(pn_value->Caption()), quantity)) return;
  const int32_t id = *FItem;
  std::u16string reference;
  {
    // The busy state covers only this block, so it has ended before the closing message waits for
    // the user. The guard clears vgb_busy on an exception too.
    TBusyState busy(*w);
    w->vgb_busy = true;
    platform::TScopeExit idle([&] { w->vgb_busy = false; });
    reference = CompSaveMovement(id, Mode(), quantity, platform::Clock().Now());
    // The order matters: the movement is written first, then the list is rerun on the same item,
    // and only then is the form loaded, since it reads the list's current item. Loading also puts
    // the quantity back to 0, so the same movement is not left ready to be saved again.
    RerunCompListOn(sender, id);
    LoadMasterData(sender);
  }
  w->Hvco_Click(DialogMessage(*w, 1825, 182503) + u" " + reference + u".", vcl::mtInformation, vcl::mbOK, 0);
}

void Tfm1825::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  // F1 follows the state of the help tile. The title comes from the hidden panel that
  // LoadMasterData filled, the number from the collection's mode.
  if (key == kKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(pn_comp_move->Caption(), platform::IntToStr(CompHelpNumber(Mode())));
}

}  // namespace dovra

/*
 * Builds the message window and, on show, turns what a caller put into its labels and tiles into a
 * finished box. The constructor makes the answer tiles hidden and hands pointers to the controls
 * to the main window's services; which tiles are visible later decides the layout. On show the
 * colours and hints come first, then the tiles are placed, the header takes its texts from hidden
 * labels, and the message is centred last, once its text is settled. A close without an answer
 * yields Cancel. Without the services the window still lays itself out in its built-in colours.
 */
#include "app/shell/hv9910.h"

#include <algorithm>
#include <vector>

#include "app/shell/DialogParts.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

// Runs during static initialisation, so the form can be made by name before any code here is
// called. The name has to match the one the constructor gives to TMetroForm.
const bool registered = vcl::RegisterForm({.Name = u"fm9910", .Make = vcl::MakeForm<Tfm9910>});

constexpr int32_t kWidth = 475;
constexpr int32_t kHeight = 212;
constexpr int32_t kHeader = 75;
constexpr int32_t kBorder = 5;  // Panel4's
constexpr int32_t kBar = 31;    // pn_action's height
constexpr int32_t kTileTop = 5;

// Every tile starts hidden and 24 high at the common top. Whoever shows the box makes visible the
// ones it wants, and LayoutKey reads that choice back.
pack::TMetroTile* Tile(const char16_t* name, vcl::TWinControl* parent, int32_t left, int32_t width,
                       const char16_t* caption, int32_t result, bool isDefault, bool isCancel) {
  return MakeDialogTile(name, parent,
                        {.Bounds = {left, kTileTop, width, 24},
                         .ModalResult = result,
                         .Default = isDefault,
                         .Cancel = isCancel,
                         .Caption = caption,
                         .Visible = false});
}

// A hidden picture of the store's, at its own size.
vcl::TImage* Template(const char16_t* name, const char16_t* storeName, vcl::TWinControl* parent) {
  auto* image = vcl::Make<vcl::TImage>(name, parent, {.Bounds = {0, 0, 64, 64}, .Visible = false});
  const pack::TPictureStore& store = pack::TPictureStore::Instance();
  // A name the store does not hold leaves the image empty instead of failing, so the window can be
  // built without its pictures.
  if (store.Contains(storeName)) store.Picture(storeName).AssignTo(image->Picture());
  return image;
}

// The number of lines the text takes in the width, broken at blanks and
// at line ends as the label breaks it.
int32_t WrappedLines(const vcl::TCanvas& canvas, const std::u16string& text, int32_t width) {
  int32_t lines = 0;
  size_t start = 0;
  // The comparison is <= so that an empty text counts as one line and a line end at the very end
  // opens another: "" gives 1, and "a\n" gives 2, since start reaches 2, the size of the text, and
  // the loop runs once more.
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    // Text with CR LF ends would otherwise carry the CR into the measured width of the last word.
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    ++lines;
    // Words are gathered greedily into current until the next one no longer fits. With room for
    // "aa bb" but not for "aa bb cc", cc starts a second line.
    std::u16string current;
    size_t pos = 0;
    while (pos < line.size()) {
      size_t blank = line.find(u' ', pos);
      if (blank == std::u16string::npos) blank = line.size();
      const std::u16string word = line.substr(pos, blank - pos);
      const std::u16string tried = current.empty() ? word : current + u" " + word;
      // The test for an empty current lets a word wider than the label stand on a line of its own;
      // without it such a word would count an extra line before it. Long words are not split.
      if (!current.empty() && canvas.TextWidth(tried) > width) {
        ++lines;
        current = word;
      } else {
        current = tried;
      }
      // Steps over one blank only. A second blank in a row yields an empty word, which adds the
      // width of a blank to a line already begun.
      pos = blank + 1;
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace

// The controls are made in the order of their parents, since each Make needs its parent to exist.
// The link to the services comes last because it passes on pointers that the earlier steps fill.
Tfm9910::Tfm9910(platform::TComponent* owner) : TMetroForm(owner, u"fm9910") {
  using vcl::Make;
  Apply({.ClientWidth = kWidth,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnActivate = [this](platform::TObject* s) { FormActivate(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); },
         .OnClose = [this](platform::TObject*, vcl::TCloseAction&) { bt_gotowebsite->SetVisible(false); },
         .OnMoveSizeEnd = [this](platform::TObject* s) { MoveSizeEnd(s); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  // The Yes and No tiles turn the form's cursor into a hand. These two handlers, set on the panels
  // and the text around them, turn it back when the pointer moves off a tile.
  const auto arrow = [this](platform::TObject*) { SetCursor(vcl::crDefault); };
  const auto arrowMove = [this](platform::TObject*, vcl::TShiftState, int32_t, int32_t) { SetCursor(vcl::crDefault); };

  const TDialogHeader header = MakeDialogHeader(this, kWidth);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  AdvSmoothPanel3->OnMouseMove = arrowMove;
  AdvSmoothPanel3->OnMouseEnter = arrow;
  imt_show = Make<vcl::TImage>(u"imt_show", AdvSmoothPanel3, {.Bounds = {15, 5, 64, 64}, .Stretch = true});

  Panel4 = Make<vcl::TPanel>(u"Panel4", this,
                             {.Bounds = {0, kHeader, kWidth, kHeight - kHeader},
                              .Align = vcl::alClient,
                              .BevelOuter = vcl::bvNone,
                              .Caption = u"",
                              .Color = 0x727272,
                              .OnMouseMove = arrowMove,
                              .OnMouseEnter = arrow});
  const int32_t inner = kWidth - 2 * kBorder;                         // 465
  const int32_t bodyHeight = kHeight - kHeader - 2 * kBorder - kBar;  // 96
  const TDialogFrame frame = MakeDialogFrame(Panel4, kBorder, kBorder, inner, bodyHeight, vcl::clWhite);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  lb_text = Make<vcl::TLabel>(u"lb_text", pn_004,
                              {.Bounds = {4, 0, inner - 16, bodyHeight - 8},
                               .AutoSize = false,
                               .WordWrap = true,
                               .Transparent = true,
                               .ShowAccelChar = false,
                               .Alignment = vcl::taCenter,
                               .Caption = u"",
                               .TextRole = vcl::trFixed,
                               .Font = {.Name = u"MS Sans Serif", .Height = -11, .Color = vcl::clBlack},
                               .OnMouseMove = arrowMove,
                               .OnMouseEnter = arrow});
  pn_action = Make<vcl::TPanel>(u"pn_action", Panel4,
                                {.Bounds = {kBorder, kHeight - kHeader - kBorder - kBar, inner, kBar},
                                 .BevelOuter = vcl::bvNone,
                                 .Caption = u""});
  Panel3 = Make<vcl::TPanel>(u"Panel3", pn_action,
                             {.Bounds = {0, 0, inner, kBar},
                              .Align = vcl::alClient,
                              .BevelOuter = vcl::bvNone,
                              .Caption = u"",
                              .Color = 0x727272});
  // Panel4's border of 5: the frame and the bar follow its size.
  Panel4->OnResize = [this](platform::TObject*) {
    // Must give the same result as the designed bounds: at a height of 137 the bar's top is 137 -
    // 5 - 31 = 101 and the frame is 137 - 10 - 31 = 96 high.
    const int32_t w = Panel4->Width() - 2 * kBorder, h = Panel4->Height();
    pn_action->SetBounds(kBorder, h - kBorder - kBar, w, kBar);
    // Below a height of 41 the border and the bar leave nothing for the frame, so its height stops
    // at 0 instead of going negative.
    asp_001->SetBounds(kBorder, kBorder, w, std::max(h - 2 * kBorder - kBar, 0));
  };

  // Left and width here are the designed places, and PlaceTiles repeats the lefts in its default
  // case; change both together. The modal result of each tile is the answer the caller receives.
  bt_no = Tile(u"bt_no", Panel3, 10, 140, u"No", vcl::mrNo, false, true);
  bt_yes = Tile(u"bt_yes", Panel3, 154, 140, u"Yes", vcl::mrYes, true, false);
  bt_cancel = Tile(u"bt_cancel", Panel3, 186, 140, u"Cancel", vcl::mrCancel, false, true);
  bt_ok = Tile(u"bt_ok", Panel3, 316, 140, u"OK", vcl::mrOk, true, false);
  // Carries mrNone because its click handler sets the result itself after opening the site.
  bt_gotowebsite = Tile(u"bt_gotowebsite", Panel3, 2, 200, u"", vcl::mrNone, false, false);
  bt_gotowebsite->SetTextRole(vcl::trByCode);  // the site's address
  bt_gotowebsite->OnClick = [this](platform::TObject* s) { bt_gotowebsiteClick(s); };
  for (pack::TMetroTile* t : {bt_yes, bt_no}) {
    t->OnMouseEnter = [this](platform::TObject*) { SetCursor(vcl::crHandPoint); };
    t->OnMouseMove = [this](platform::TObject*, vcl::TShiftState, int32_t, int32_t) { SetCursor(vcl::crHandPoint); };
  }

  // These labels are not for the eye: they hold texts until FormShow copies the first two into the
  // header and looks whether lb_special is empty.
  lb_form_caption = Make<vcl::TLabel>(u"lb_form_caption", this, {.Caption = u"", .Visible = false});
  lb_form2_caption = Make<vcl::TLabel>(u"lb_form2_caption", this, {.Caption = u"", .Visible = false});
  lb_special = Make<vcl::TLabel>(u"lb_special", this, {.Caption = u"", .Visible = false});
  for (vcl::TLabel* l : {lb_form_caption, lb_form2_caption, lb_special}) l->SetTextRole(vcl::trByCode);
  im_warning = Template(u"im_warning", u"im9910_warning", AdvSmoothPanel3);
  im_error = Template(u"im_error", u"im9910_error", AdvSmoothPanel3);
  im_information = Template(u"im_information", u"im9910_information", AdvSmoothPanel3);
  im_confirmation = Template(u"im_confirmation", u"im9910_confirmation", AdvSmoothPanel3);
  im_custom = Template(u"im_custom", u"im9910_custom", AdvSmoothPanel3);
  im_newversion = Template(u"im_newversion", u"im9910_newversion", AdvSmoothPanel3);
  im_anni = Template(u"im_anni", u"im9910_anni", AdvSmoothPanel3);

  // The window can be made before or without the services; it is then simply not linked. The link
  // holds pointers into this form, so it is of use only while the form lives.
  if (TMainWindowServices* w = MainWindowServices())
    w->RegisterLink(TMessageWindowLink{.Form = this,
                                       .lb_text = lb_text,
                                       .lb_form_caption = lb_form_caption,
                                       .lb_form2_caption = lb_form2_caption,
                                       .lb_special = lb_special,
                                       .imt_show = imt_show,
                                       .im_warning = im_warning,
                                       .im_error = im_error,
                                       .im_information = im_information,
                                       .im_confirmation = im_confirmation,
                                       .im_custom = im_custom,
                                       .im_anni = im_anni,
                                       .im_newversion = im_newversion,
                                       .bt_yes = bt_yes,
                                       .bt_no = bt_no,
                                       .bt_ok = bt_ok,
                                       .bt_cancel = bt_cancel,
                                       .bt_gotowebsite = bt_gotowebsite});
}

// No counts 11 and not 1, yet the sums stay distinct for every mix of the four tiles: Yes alone is
// 10, No alone 11, both 21, OK with Cancel 1100. The website tile is not counted.
int32_t Tfm9910::LayoutKey() const {
  return (bt_ok->Visible() ? 1000 : 0) + (bt_cancel->Visible() ? 100 : 0) + (bt_yes->Visible() ? 10 : 0) +
         (bt_no->Visible() ? 11 : 0);
}

// The order matters: the text lookup may change captions, so the header copies and CentreText
// follow it. PlaceTiles needs the tiles' visibility to be decided before the window shows.
void Tfm9910::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (w) {
    w->ShowEmptyFormAndClose(this);
    w->Set_MetroForm(this);
    AdvSmoothPanel3->Fill().SetColor(w->vgc_metro);
    AdvSmoothPanel3->Fill().SetColorTo(w->vgc_metro_to);
    lb_hvco_progname->Font().SetColor(w->vgc_text);
    lb_hvco_info->Font().SetColor(w->vgc_text);
    Panel3->SetColor(w->vgc_frame);
    Panel4->SetColor(w->vgc_frame);
    w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 2);
    // Called only inside this branch, because SetTileHint uses the services without testing for
    // null.
    SetTileHint();
  }
  PlaceTiles();
  // A box shown before the texts exist keeps what its caller gave it.
  if (w && lb_special->Caption().empty()) w->proc_search_all_multi_text(9910, 0, this);
  if (bt_gotowebsite->Visible()) {
    bt_gotowebsite->SetBounds(2, kTileTop, bt_gotowebsite->Width(), bt_gotowebsite->Height());
    if (w) bt_gotowebsite->SetHint(ops::Hint(w->Named(u"mm_docs_deta_webs")));
    // The data module, its table and an open state are all required before the address is read. If
    // one is missing, the tile keeps the caption it had.
    if (dm9000 && dm9000->tbhv_syst_master && dm9000->tbhv_syst_master->Active()) {
      dve::TDVETable& master = *dm9000->tbhv_syst_master;
      // Moves the table's own cursor to the first row, the one the address is taken from.
      master.First();
      bt_gotowebsite->SetCaption(master.FieldByName(u"hv_syst_master_website")->AsWideString());
    }
  }
  SetCaption(w ? w->vgs_progname : u"Dovra");
  lb_hvco_progname->SetCaption(lb_form_caption->Caption());
  lb_hvco_info->SetCaption(lb_form2_caption->Caption());
  CentreText();
}

// Gives the four answer tiles one common hint, made of two texts of other forms. Needs the
// services to exist.
void Tfm9910::SetTileHint() {
  TMainWindowServices* w = MainWindowServices();
  // fm8600's label as its translation gives it, from its rows while that
  // form does not exist.
  std::u16string info = u"Information";
  // If the form exists, it is translated first, so that the caption read next is in the current
  // language and not the one it was made with.
  if (platform::TComponent* label = w->NamedOn(u"fm8600", u"lb_info")) {
    w->proc_search_all_multi_text(8600, 0, dynamic_cast<vcl::TForm*>(label->Owner()));
    info = ops::Caption(label);
  } else if (w->vgb_texts_active) {
    if (const std::u16string* text = w->Texts().FindForForm(u"lb_info", u"8600", u"86xx", 0)) info = *text;
  }
  std::u16string choice;
  if (platform::TComponent* combo = w->Named(u"cx_bank_1acc"))
    choice = w->proc_search_one_multi_text(u"cx_bank_1acc", 1000, 10, w, combo);
  else if (w->vgb_texts_active)
    if (const std::u16string* text = w->Texts().FindExact(u"cx_bank_1acc", 1000, 10)) choice = *text;
  // The dots go before the trim, so that a blank in front of them goes too: "Information" and
  // "Make a choice ..." become "Information: make a choice".
  const std::u16string hint =
      platform::Trim(platform::ReplaceAll(info + u": " + platform::LowerCaseWide(choice), u"...", u""));
  for (pack::TMetroTile* t : {bt_ok, bt_cancel, bt_yes, bt_no}) t->SetHint(hint);
}

// Moves the tiles but leaves their widths and visibility alone. It runs again at each show, since
// the same window may be asked for another set of tiles.
void Tfm9910::PlaceTiles() {
  for (pack::TMetroTile* t : {bt_ok, bt_cancel, bt_yes, bt_no}) t->SetTop(kTileTop);
  // A tile is 140 wide, which leaves 2 at the right edge: on a bar of 465 the left is 323 and the
  // tile ends at 463.
  const int32_t right = pn_action->Width() - 142;
  switch (LayoutKey()) {
    case 1000:
      bt_ok->SetLeft(right);
      break;
    case 10:
      bt_yes->SetLeft(right);
      break;
    case 11:
      bt_no->SetLeft(2);
      break;
    case 21:
      bt_yes->SetLeft(right);
      bt_no->SetLeft(2);
      break;
    case 1100:
      bt_cancel->SetLeft(2);
      bt_ok->SetLeft(316);
      break;
    default:  // the designed lefts
      bt_no->SetLeft(10);
      bt_yes->SetLeft(154);
      bt_cancel->SetLeft(186);
      bt_ok->SetLeft(316);
      break;
  }
}

void Tfm9910::CentreText() {
  // The label draws from its top: it is made as high as its lines and
  // centred in the white panel.
  vcl::TBitmap measure;
  // The bitmap is never drawn; it only provides a canvas to measure on, with the label's own font
  // so that widths and heights agree with what is shown.
  measure.SetSize(1, 1);
  measure.Canvas().Font.Assign(lb_text->Font());
  const int32_t room = pn_004->Height();
  const int32_t lineHeight = std::max(measure.Canvas().TextHeight(u"Ag"), 1);
  // Capped at the panel's height, so that the top computed below cannot be negative. With room for
  // 90 and three lines of 13, the height is 39 and the top (90 - 39) / 2 = 25.
  const int32_t height =
      std::min(WrappedLines(measure.Canvas(), lb_text->Caption(), lb_text->Width()) * lineHeight, room);
  // The width leaves the label's left margin free on the right side as well, which keeps centred
  // text in the middle of the panel.
  lb_text->SetBounds(lb_text->Left(), (room - height) / 2, pn_004->Width() - 2 * lb_text->Left(), height);
}

void Tfm9910::FormActivate(platform::TObject*) {
  SetCursor(vcl::crDefault);
  if (bt_gotowebsite->Visible()) bt_gotowebsite->SetFocus();
}

// KeyPreview brings the key here before the focused control. Clearing it keeps that control from
// acting on it too, and the result is set before Close so that FormCloseQuery finds an answer.
void Tfm9910::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  if (key != 27) return;
  key = 0;
  SetModalResult(vcl::mrCancel);
  Close();
}

// Refuses no close; it only makes sure that the caller never reads mrNone.
void Tfm9910::FormCloseQuery(platform::TObject*, bool& canClose) {
  // A close that no tile made answers Cancel.
  if (ModalResult() == vcl::mrNone) SetModalResult(vcl::mrCancel);
  canClose = true;
}

void Tfm9910::MoveSizeEnd(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // For a main window at left 100 and 1275 wide, a box 475 wide lands at 100 + 800 / 2 = 500. If
  // the main window is the smaller one, the offset turns negative and the box still lies centred
  // over it.
  SetBounds(w->Left() + (w->Width() - Width()) / 2, w->Top() + (w->Height() - Height()) / 3, Width(), Height());
}

void Tfm9910::bt_gotowebsiteClick(platform::TObject* sender) {
  // The handler is a member that may be unset, so it is tested as well as the services. The box
  // closes with Cancel either way, as visiting the site answers no question.
  if (TMainWindowServices* w = MainWindowServices(); w && w->lb_view_webaClick) w->lb_view_webaClick(sender);
  SetModalResult(vcl::mrCancel);
  Close();
}

}  // namespace dovra

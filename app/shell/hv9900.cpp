/*
 * Builds the about box once, with its text lines left blank, and fills them each time the form is
 * shown. The constructor makes the header, three stacked panels and a set of hidden labels, and
 * LayBody sizes the panels from pn_004. FormShow passes the form to the main window for its texts
 * and colours, lays the body out again, and then joins the hidden labels' captions with the
 * settings table's fields, the clock's year and the main window's own captions. The version and
 * help tiles pass their clicks on to the main window's control and the shared help functions.
 */
#include "app/shell/hv9900.h"

#include "app/shell/DialogParts.h"
#include "app/shell/DialogWidths.h"
#include "app/shell/HelpWindows.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "data/Languages.h"
#include "engine/components/DVETable.h"
#include "platform/db/Fields.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

// Initialising this constant is what registers the form under its name, so it happens at program
// start without a call from elsewhere.
const bool registered = vcl::RegisterForm({.Name = u"fm9900", .Make = vcl::MakeForm<Tfm9900>});

// The client height, also handed to MakeDialogBody so that the frame and the form agree.
constexpr int32_t kHeight = 440;
// The height of the button strip Panel18 at the foot of pn_004.
constexpr int32_t kBar = 40;
// Both the height of a text line and the step to the next, so consecutive lines touch without a
// gap.
constexpr int32_t kLine = 22;
constexpr vcl::TColor kLineColour = 0xA4A0A0;

// The languages of each translation line, in the table's order.
constexpr const char* kTranslationLines[3][4] = {
    {"FR", "EN", "DE", "NL"}, {"IT", "HU", "PL", "CZ"}, {"ES", "PT", "RO", nullptr}};

// The width of 100 is provisional: LayBody stretches the line to its panel less 8 on either side.
// The caption stays empty until FormShow sets it.
vcl::TPanel* MakeLine(std::u16string_view name, vcl::TWinControl* parent, int32_t top, bool bold = false) {
  return vcl::Make<vcl::TPanel>(name, parent,
                                {.Bounds = {8, top, 100, kLine},
                                 .BevelOuter = vcl::bvNone,
                                 .Caption = u"",
                                 .TextRole = vcl::trFixed,
                                 .Color = 0x727272,
                                 .Font = {.Name = u"Tahoma",
                                          .Height = -12,
                                          .Color = vcl::clWhite,
                                          .Style = static_cast<vcl::TFontStyles>(bold ? vcl::fsBold : 0)}});
}

// These labels are stores of text: they are not seen themselves, but FormShow reads their captions
// to compose the visible lines.
vcl::TLabel* MakeHiddenText(std::u16string_view name, vcl::TWinControl* parent, const char16_t* caption) {
  return vcl::Make<vcl::TLabel>(name, parent, {.Caption = caption, .Visible = false});
}

// The engine's version as the settings table tells it, "," written as ".".
std::u16string EngineVersion() {
  // Without the data module or its table the version is an empty string, which FormShow tests for
  // to leave out the blank before it.
  std::u16string version = platform::Trim(platform::Utf8ToUtf16(
      dm9000 && dm9000->tbhv_syst_master ? dm9000->tbhv_syst_master->CurrentVersion() : std::string()));
  for (char16_t& c : version)
    if (c == u',') c = u'.';
  return version;
}

// The language's name as the main window's language menu shows it, else
// its own name.
std::u16string LanguageName(TMainWindowServices& w, const char* code) {
  const std::u16string wide = platform::Utf8ToUtf16(code);
  // The menu item is found by its code, for example mm_tool_lang_FR for "FR". A missing item or
  // one with an empty caption falls through to the language table.
  if (platform::TComponent* item = w.Named(u"mm_tool_lang_" + wide); item && !ops::Caption(item).empty())
    return ops::Caption(item);
  const texts::Language* language = texts::LanguageByCode(code);
  // A code unknown to the table is shown as it is, so a line does not lose an entry.
  return language ? platform::Utf8ToUtf16(std::string(language->name)) : wide;
}

}  // namespace

std::u16string AboutVersionLine(const std::u16string& versionText, const std::u16string& minimum,
                                const std::u16string& build, const std::u16string& rightsText, int32_t year) {
  return versionText + u" Dovra " + minimum + u" (Build " + build + u")" + u"." + u" " + rightsText +
         platform::IntToStr(year) + u".";
}

Tfm9900::Tfm9900(platform::TComponent* owner) : TMetroForm(owner, u"fm9900") {
  using vcl::Make;
  // The width is settled first because the header, the info line and the body are all built to it.
  const int32_t width = SetMetroFormWidth(u"fm9900");
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };

  const TDialogHeader header = MakeDialogHeader(this, width);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  lb_hvco_info2 = MakeHelpWindowInfoLine(*AdvSmoothPanel3, width);
  Make<pack::TPictureView>(u"imt_show", AdvSmoothPanel3,
                           {.Bounds = {15, 5, 64, 64}, .Picture = u"im_copyright48", .Stretch = true});
  lb_runon = MakeHiddenText(u"lb_runon", AdvSmoothPanel3, u"Running on");

  const TDialogFrame frame = MakeDialogBody(this, width, kHeight);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  Panel1 = Make<vcl::TPanel>(u"Panel1", pn_004, {.BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  pn_tormalin = MakeLine(u"pn_tormalin", Panel1, 8, true);
  pn_version = MakeLine(u"pn_version", Panel1, 8 + kLine);
  // The version line ends at 8 + 2 * 22 = 52, so the rule lies at 58 and the next text line starts
  // at 64.
  Shape1 =
      Make<vcl::TShape>(u"Shape1", Panel1,
                        {.Bounds = {8, 8 + 2 * kLine + 6, 100, 1}, .BrushColor = kLineColour, .PenColor = kLineColour});
  pn_powered = MakeLine(u"pn_powered", Panel1, 20 + 2 * kLine);
  pn_powered2 = MakeLine(u"pn_powered2", Panel1, 20 + 3 * kLine);
  pn_os_version = MakeLine(u"pn_os_version", Panel1, 20 + 4 * kLine);
  Panel5 = Make<vcl::TPanel>(u"Panel5", pn_004, {.BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  im_trans1 = Make<pack::TPictureView>(u"im_trans1", Panel5,
                                       {.Bounds = {8, 4, 40, 40}, .Picture = u"im9920_lang", .Stretch = true});
  im_trans2 = Make<pack::TPictureView>(u"im_trans2", Panel5,
                                       {.Bounds = {54, 4, 40, 40}, .Picture = u"im_copyright48", .Stretch = true});
  pn_trans1 = MakeLine(u"pn_trans1", Panel5, 50, true);
  pn_trans2 = MakeLine(u"pn_trans2", Panel5, 50 + kLine);
  pn_trans2b = MakeLine(u"pn_trans2b", Panel5, 50 + 2 * kLine);
  pn_trans2c = MakeLine(u"pn_trans2c", Panel5, 50 + 3 * kLine);
  // No person is named: the translations are the project's own.
  pn_trans4 = MakeLine(u"pn_trans4", Panel5, 50 + 4 * kLine);
  pn_trans4->SetVisible(false);
  pn_trans6 = MakeLine(u"pn_trans6", Panel5, 50 + 4 * kLine);
  pn_trans6->SetVisible(false);
  lb_tormalin = MakeHiddenText(u"lb_tormalin", this, u"Dovra is made by the Dovra developers");
  lb_about1 = MakeHiddenText(u"lb_about1", this, u"Copyright © ");
  lb_powered = MakeHiddenText(u"lb_powered", this, u"Made with");
  lb_poweredby = Make<vcl::TLabel>(u"lb_poweredby", this, {.Caption = u"", .TextRole = vcl::trFixed, .Visible = false});
  lb_version = MakeHiddenText(u"lb_version", this, u"Version:");
  lb_trans = MakeHiddenText(u"lb_trans", this, u"Translated by the Dovra developers into");

  Panel18 = Make<vcl::TPanel>(u"Panel18", pn_004, {.BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  bt_version = MakeDialogTile(u"bt_version", Panel18,
                              {.Bounds = {8, 8, 160, 24}, .Caption = u"New version?", .TextRole = vcl::trByCode});
  bt_version->OnClick = [this](platform::TObject* s) { bt_versionxClick(s); };
  bt_question = MakeDialogTile(u"bt_question", Panel18,
                               {.Bounds = {176, 8, 120, 24}, .Caption = u"Help (F1)", .TextRole = vcl::trByCode});
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  // Needs no click handler: the modal result ends the dialog, and Cancel lets Escape press the
  // tile. Its bounds come from LayBody, as they depend on the panel's width.
  bt_close = MakeDialogTile(u"bt_close", Panel18, {.ModalResult = vcl::mrCancel, .Cancel = true, .Caption = u"Close"});
  // A hidden button with the same handler as bt_version, so a click on either runs the same check.
  bt_versionx = Make<vcl::TButton>(u"bt_versionx", this, {.Caption = u"", .TextRole = vcl::trFixed, .Visible = false});
  bt_versionx->OnClick = [this](platform::TObject* s) { bt_versionxClick(s); };
  bt_closex = Make<vcl::TButton>(u"bt_closex", this, {.Caption = u"", .TextRole = vcl::trFixed, .Visible = false});
  bt_closex->OnClick = [this](platform::TObject*) { Close(); };
  // Needs pn_004 and the controls inside it, so it comes last.
  LayBody();
}

// Stacks the panels: Panel1 takes a fixed 134 (five lines of 22, plus 24), Panel18 the bottom 40,
// and Panel5 what is left. With pn_004 at 500 by 330, Panel5 is 156 high, Panel18 starts at 290
// and the lines are 484 wide. The last visible translation line ends at 138 in Panel5, so pn_004
// must be at least 312 high to show it whole.
void Tfm9900::LayBody() {
  const int32_t w = pn_004->Width(), h = pn_004->Height();
  const int32_t top = 20 + 5 * kLine + 4;
  Panel1->SetBounds(0, 0, w, top);
  // The casts give the braced list a single element type, since Shape1 is a shape and the others
  // are panels.
  for (vcl::TControl* line : {static_cast<vcl::TControl*>(pn_tormalin), static_cast<vcl::TControl*>(pn_version),
                              static_cast<vcl::TControl*>(Shape1), static_cast<vcl::TControl*>(pn_powered),
                              static_cast<vcl::TControl*>(pn_powered2), static_cast<vcl::TControl*>(pn_os_version)})
    line->SetWidth(w - 16);
  Panel5->SetBounds(0, top, w, h - top - kBar);
  for (vcl::TPanel* line : {pn_trans1, pn_trans2, pn_trans2b, pn_trans2c, pn_trans4, pn_trans6}) line->SetWidth(w - 16);
  Panel18->SetBounds(0, h - kBar, w, kBar);
  // 120 wide and starting 128 from the right edge, which leaves a margin of 8.
  bt_close->SetBounds(w - 128, 8, 120, 24);
}

void Tfm9900::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  // Without the main window there are no texts or colours to take, so the lines keep their empty
  // captions.
  if (!w) return;
  // Comes before the captions are composed, so that texts set on the hidden labels by this call
  // reach the visible lines.
  w->proc_search_all_multi_text(9900, 0, this);
  if (vcl::TForm* map = w->FindForm(u"fm1098")) w->proc_search_all_multi_text(1098, 0, map);
  w->ShowEmptyFormAndClose(this);
  w->Set_MetroForm(this);
  // The colours follow Set_MetroForm, so the values given here are the ones that stand.
  AdvSmoothPanel3->Fill().SetColor(w->vgc_metro);
  AdvSmoothPanel3->Fill().SetColorTo(w->vgc_metro_to);
  for (vcl::TLabel* l : {lb_hvco_progname, lb_hvco_info, lb_hvco_info2}) l->Font().SetColor(w->vgc_text);
  for (vcl::TPanel* p : {Panel1, Panel5, Panel18}) p->SetColor(w->vgc_frame);
  for (vcl::TPanel* p : {pn_tormalin, pn_version, pn_powered, pn_powered2, pn_os_version, pn_trans1, pn_trans2,
                         pn_trans2b, pn_trans2c, pn_trans4, pn_trans6})
    p->SetColor(w->vgc_frame);
  pn_004->SetColor(w->vgc_frame);
  Shape1->Pen().Color = kLineColour;
  w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 2);
  // Repeated after Make_Asp, which is handed pn_004, because the layout is computed from that
  // panel's current size.
  LayBody();

  lb_hvco_progname->SetCaption(ops::Caption(w->Named(u"bts_over_about")));
  lb_hvco_info->SetCaption(ops::Caption(w->Named(u"lb_hvco_version")));
  lb_hvco_info2->SetCaption(ops::Caption(w->Named(u"lb_hvco_lang")));
  pn_tormalin->SetCaption(lb_tormalin->Caption());
  bt_version->SetCaption(ops::Caption(w->Named(u"bts_over_version")));
  bt_version->SetHint(ops::Hint(w->Named(u"bts_over_version")));
  bt_question->SetCaption(HelpTileCaption(*w));

  std::u16string minimum, build;
  // The table belongs to the shared data module: it is opened if need be, then left open and on
  // its first record. Without it both texts stay empty.
  if (dve::TDVETable* master = dm9000 ? dm9000->tbhv_syst_master : nullptr) {
    if (!master->Active()) master->Open();
    master->First();
    minimum = master->FieldByName(u"hv_syst_master_minimum_version")->AsString();
    build = master->FieldByName(u"hv_syst_master_version")->AsString();
  }
  int year = 0, month = 0, day = 0;
  // DecodeDate fills three variables, but just the year goes into the version line.
  platform::DecodeDate(platform::Clock().Now(), year, month, day);
  pn_version->SetCaption(AboutVersionLine(lb_version->Caption(), minimum, build, lb_about1->Caption(), year));

  pn_powered->SetCaption(lb_powered->Caption() + u" " + kAboutLibraries + u".");
  const std::u16string engine = EngineVersion();
  // An engine version of "7.1" gives "DVE 7.1, GNOME Adwaita.", an empty one "DVE, GNOME Adwaita."
  pn_powered2->SetCaption(u"DVE" + (engine.empty() ? u"" : u" " + engine) + u", GNOME Adwaita.");
  lb_poweredby->SetCaption(u"");
  pn_trans1->SetCaption(lb_trans->Caption());
  // The panels match the rows of kTranslationLines by index, so a further row needs a panel here
  // and a higher loop bound.
  vcl::TPanel* lines[3] = {pn_trans2, pn_trans2b, pn_trans2c};
  for (size_t i = 0; i < 3; ++i) {
    std::u16string names;
    // A null code fills up a shorter row and is skipped; the comma goes before a name once the
    // line has one, so none trails.
    for (const char* code : kTranslationLines[i])
      if (code) names += (names.empty() ? u"" : u", ") + LanguageName(*w, code);
    lines[i]->SetCaption(names);
  }
  pn_os_version->SetCaption(lb_runon->Caption() + u" " + w->vgs_os + u".");
}

// KeyPreview lets the form see keys before the focused control does. The key is passed on by
// reference, so the shared help routine can change it.
void Tfm9900::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  HelpWindowKeys(*this, key, *bt_question, nullptr, {});
}

// The check itself lives behind the main window's control; clicking that keeps one path for both
// places. If the window or the control is missing, the click does nothing.
void Tfm9900::bt_versionxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (auto* check = w ? ops::Control(w->Named(u"bts_over_version")) : nullptr) check->Click();
}

void Tfm9900::bt_questionClick(platform::TObject*) {
  HelpTileClick(*bt_question);
}

}  // namespace dovra

/*
 * Builds the release-notes window and carries it from opening to printing. The constructor makes
 * all controls at once, including one filled but hidden memo per language, so choosing a language
 * later is only a matter of visibility. FormShow takes colours, captions and hints from the main
 * window, lays the body out again and, when the caption is ".", calls ShowText, which reveals one
 * memo and the close tile. The visible tiles and the hidden buttons share their click handlers.
 * Printing goes through a question first, and proc_run_help_report is the callback that starts the
 * report.
 */
#include "app/shell/hv0001.h"

#include "app/shell/DialogParts.h"
#include "app/shell/DialogWidths.h"
#include "app/shell/HelpWindows.h"
#include "app/shell/ReportHost.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/WebPages.h"
#include "app/system/hv9000.h"
#include "data/Languages.h"
#include "data/ReleaseNotes.h"
#include "data/StartTexts.h"
#include "engine/components/DVETable.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

// The initialiser does the work: at program start it puts the form's maker into the registry under
// the name "fm0001".
const bool registered = vcl::RegisterForm({.Name = u"fm0001", .Make = vcl::MakeForm<Tfm0001>});

constexpr int32_t kHeight = 500;
// Height of the tile bar at the foot of the body. LayBody also takes it off the memos' height, so
// a change here moves both.
constexpr int32_t kBar = 40;
// Counted before trimming, so blanks directly after the separator use up part of the 20
// characters.
constexpr size_t kWordLength = 20;

// The texts table's code of a memo's language ("cz" is "CZ").
std::string TableCode(std::u16string_view memo) {
  std::string code;
  // Right for a to z only: 'c' - 'a' + 'A' gives 'C'. An upper-case letter or a digit would be
  // shifted to another character, so the codes have to be lower case, as in kMemoLanguages.
  for (char16_t c : memo) code += static_cast<char>(c - u'a' + 'A');
  return code;
}

}  // namespace

// Walks all lines without stopping at the first hit, so a later line with the same key replaces an
// earlier one, even when the later one has no text.
std::u16string LastBuiltInText(const platform::TStrings& lines, std::u16string_view key) {
  std::u16string found;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    const std::u16string line = lines.Get(i);
    if (!line.starts_with(key)) continue;
    // Skips the key and two separator characters without looking at what they are. For "hunew" the
    // text starts at 5 + 2 = 7.
    const size_t from = key.size() + 2;
    // The length test keeps substr from throwing: a bare line "hunew" has size 5, and starting at
    // 7 would be out of range. Such a line gives an empty text.
    found = from < line.size() ? platform::Trim(line.substr(from, kWordLength)) : std::u16string();
  }
  return found;
}

Tfm0001::Tfm0001(platform::TComponent* owner) : TMetroForm(owner, u"fm0001") {
  using vcl::Make;
  // The one width is used for the client area, the header and the body, so these agree from the
  // start.
  const int32_t width = SetMetroFormWidth(u"fm0001");
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnActivate = [this](platform::TObject* s) { FormActivate(s); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };

  const TDialogHeader header = MakeDialogHeader(this, width);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  lb_hvco_info2 = MakeHelpWindowInfoLine(*AdvSmoothPanel3, width);
  imt_show = Make<pack::TPictureView>(u"imt_show", AdvSmoothPanel3, {.Bounds = {15, 5, 64, 64}, .Stretch = true});
  lb_new = Make<vcl::TLabel>(u"lb_new", AdvSmoothPanel3, {.Caption = u"", .TextRole = vcl::trFixed, .Visible = false});
  img_open = Make<pack::TPictureView>(u"img_open", this,
                                      {.Bounds = {0, 0, 64, 64}, .Picture = u"im_newsoft48", .Visible = false});
  imt_show_128 = Make<pack::TMetroTile>(u"imt_show_128", this,
                                        {.Bounds = {0, 0, 128, 128},
                                         .Picture = u"im_newsoft48",
                                         .Caption = u"",
                                         .TextRole = vcl::trFixed,
                                         .Visible = false});

  const TDialogFrame frame = MakeDialogBody(this, width, kHeight);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  // Memos and kMemoLanguages run in parallel: Memo() finds a memo by the index of its code, so the
  // order here must stay that of the language list.
  for (size_t i = 0; i < Memos.size(); ++i) {
    const std::u16string code = kMemoLanguages[i];
    Memos[i] = Make<vcl::TMemo>(code == u"ro" ? u"me_ro_Text" : u"me_" + code + u"_text", pn_004,
                                {.ReadOnly = true,
                                 .WordWrap = true,
                                 .ScrollBars = vcl::ssVertical,
                                 .TextRole = vcl::trFixed,
                                 .Color = vcl::clWhite,
                                 .Font = {.Name = u"Tahoma", .Height = -13, .Color = 0x404040},
                                 .Visible = false});
    Memos[i]->Lines().SetText(texts::ReleaseNotes(TableCode(code)));
  }
  // Serves as a line store and is never shown: ShowText searches its lines for the title's word.
  // The built-in file is UTF-8 and is converted before it goes in.
  re_0001_texts = Make<vcl::TRichEdit>(u"re_0001_texts", this,
                                       {.ReadOnly = true,
                                        .PlainText = true,
                                        .Text = platform::Utf8ToUtf16(texts::BuiltInStartTextFile()),
                                        .Visible = false});
  Panel204 = Make<vcl::TPanel>(u"Panel204", pn_004, {.BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  // The three left tiles are 120 wide with gaps of 8, hence the left edges 8, 136 and 264. The
  // print tile starts disabled; FormShow decides whether it can be used.
  bt_printhelp_page = MakeDialogTile(
      u"bt_printhelp_page", Panel204,
      {.Bounds = {8, 8, 120, 24}, .Caption = u"Print", .Hint = u"Print", .TextRole = vcl::trByCode, .Enabled = false});
  bt_printhelp_page->OnClick = [this](platform::TObject* s) { bt_printhelp_pagexClick(s); };
  bts_web = MakeDialogTile(u"bts_web", Panel204,
                           {.Bounds = {136, 8, 120, 24}, .Caption = u"Web site", .TextRole = vcl::trByCode});
  bts_web->OnClick = [this](platform::TObject* s) { bts_webxClick(s); };
  bt_question = MakeDialogTile(u"bt_question", Panel204,
                               {.Bounds = {264, 8, 120, 24}, .Caption = u"Help (F1)", .TextRole = vcl::trByCode});
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  // Has no click handler: its modal result closes a modal window, and Cancel makes Esc press it.
  // Its place comes from LayBody.
  bt_yes =
      MakeDialogTile(u"bt_yes", Panel204,
                     {.ModalResult = vcl::mrCancel, .Cancel = true, .Caption = u"Close", .TextRole = vcl::trByCode});
  bt_no = MakeDialogTile(u"bt_no", Panel204,
                         {.ModalResult = vcl::mrCancel, .Caption = u"", .TextRole = vcl::trFixed, .Visible = false});
  bt_printhelp_pagex = Make<vcl::TButton>(u"bt_printhelp_pagex", this,
                                          {.Bounds = {0, 0, 120, 25}, .Caption = u"Print page", .Visible = false});
  bt_printhelp_pagex->OnClick = [this](platform::TObject* s) { bt_printhelp_pagexClick(s); };
  bts_webx = Make<vcl::TButton>(u"bts_webx", this, {.Caption = u"", .TextRole = vcl::trFixed, .Visible = false});
  bts_webx->OnClick = [this](platform::TObject* s) { bts_webxClick(s); };
  // Has to come after the memos, the bar and both right-hand tiles are made, because LayBody uses
  // their pointers unchecked.
  LayBody();
}

// Works from the present size of pn_004. With 600 x 400 the memos are 584 wide and 400 - 16 - 40 =
// 344 high, ending at 352, 8 above the bar at 360; bt_yes then runs from 472 to 592.
void Tfm0001::LayBody() {
  const int32_t w = pn_004->Width(), h = pn_004->Height();
  for (vcl::TMemo* memo : Memos) memo->SetBounds(8, 8, w - 16, h - 16 - kBar);
  Panel204->SetBounds(0, h - kBar, w, kBar);
  bt_yes->SetBounds(w - 128, 8, 120, 24);
  bt_no->SetBounds(w - 256, 8, 120, 24);
}

// Compares exactly, so the caller must lower the case of the code first, as ShowText does.
vcl::TMemo* Tfm0001::Memo(std::u16string_view code) const {
  for (size_t i = 0; i < Memos.size(); ++i)
    if (kMemoLanguages[i] == code) return Memos[i];
  return nullptr;
}

void Tfm0001::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // Runs before ShowText, which copies the caption of fm1090's bt_close to this window's close
  // tile. Forms that cannot be found are passed over.
  if (vcl::TForm* settings = w->FindForm(u"fm1090")) w->proc_search_all_multi_text(1090, 0, settings);
  if (vcl::TForm* centre = w->FindForm(u"fm9950")) w->proc_search_all_multi_text(9950, 0, centre);
  w->ShowEmptyFormAndClose(this);
  w->Set_MetroForm(this);
  AdvSmoothPanel3->Fill().SetColor(w->vgc_metro);
  AdvSmoothPanel3->Fill().SetColorTo(w->vgc_metro_to);
  for (vcl::TLabel* l : {lb_hvco_progname, lb_hvco_info, lb_hvco_info2}) l->Font().SetColor(w->vgc_text);
  Panel204->SetColor(w->vgc_frame);
  pn_004->SetColor(w->vgc_frame);
  w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 2);
  // Make_Asp may have resized pn_004, so the memos and the bar are fitted to it once more.
  LayBody();

  bt_printhelp_page->SetCaption(ops::Caption(w->Named(u"tb_report")));
  bt_printhelp_page->SetHint(ops::Hint(w->Named(u"mm_bank_maint_report")));
  // The print tile follows the check of the template file for report 0001, made afresh at each
  // showing.
  bt_printhelp_page->SetEnabled(CheckReportFile(ReportTemplateFile(*w, u"0001")));
  bt_yes->SetHint(ops::Caption(w->Named(u"lb_dovra_close_hint")));
  // The close tile stays hidden until ShowText shows it, so a showing with any caption other than
  // "." leaves it hidden.
  bt_yes->SetVisible(false);
  bt_no->SetVisible(false);
  lb_hvco_info2->SetCaption(u"");
  bts_web->SetCaption(ops::Caption(w->Named(u"bts_over_webs")));
  bts_web->SetHint(ops::Hint(w->Named(u"bts_over_webs")));
  bt_question->SetCaption(HelpTileCaption(*w));
  // ShowText replaces the "." with the program name, so whoever opens the window must set "."
  // again before the next showing.
  if (Caption() == u".") ShowText(this);
}

void Tfm0001::ShowText(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // All memos are hidden first; otherwise the notes of the previous language would stay visible
  // after the interface language has changed.
  for (vcl::TMemo* memo : Memos) {
    memo->SetVisible(false);
    memo->Font().SetName(w->vgs_fontname);
    memo->Font().SetSize(10);
  }
  const std::u16string lang = platform::LowerCaseWide(w->CurrentLanguage());
  imt_show->Picture().Assign(img_open->Picture());
  // The key is the language plus "new": "hu" gives "hunew". Without such a line the word is empty
  // and the title ends after the dash.
  const std::u16string word = LastBuiltInText(re_0001_texts->Lines(), lang + u"new");
  lb_hvco_progname->SetCaption(u"Dovra " + w->vgs_release + u" - " + word);
  lb_hvco_info->SetCaption(u"");
  lb_new->SetCaption(word);
  SetCaption(w->vgs_progname);
  bt_yes->SetCaption(ops::Caption(w->NamedOn(u"fm1090", u"bt_close")));
  bt_yes->SetVisible(true);
  bt_no->SetVisible(false);
  // A language without a memo leaves them all hidden, while the title and the close tile are still
  // set.
  if (vcl::TMemo* memo = Memo(lang)) {
    memo->SetScrollBars(vcl::ssVertical);
    memo->SetVisible(true);
  }
}

void Tfm0001::FormActivate(platform::TObject*) {
  // The test matters because the VCL raises an exception when focus is set to a control that is
  // not visible, and FormShow may have left this tile hidden.
  if (bt_yes->Visible()) bt_yes->SetFocus();
}

void Tfm0001::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  // KeyPreview brings keys here before the focused control sees them. The key is passed by
  // reference, so the shared helper can change it.
  HelpWindowKeys(*this, key, *bt_question, bt_printhelp_page, [this] { bt_printhelp_pagexClick(this); });
}

void Tfm0001::bts_webxClick(platform::TObject*) {
  // Closing is passed along as a callback, so OpenSitePage determines if and when the window
  // closes.
  if (TMainWindowServices* w = MainWindowServices()) OpenSitePage(*w, TSitePage::New, [this] { Close(); });
}

void Tfm0001::bt_questionClick(platform::TObject*) {
  HelpTileClick(*bt_question);
}

void Tfm0001::bt_printhelp_pagexClick(platform::TObject*) {
  // The report is wrapped in a callback and not started here. The picture comes from the hidden
  // 128-pixel tile, not from the header.
  AskAndPrintHelpWindow(*this, u"M000101", imt_show_128->Picture(),
                        [this] { proc_run_help_report(u"0001", u"Preview", u"RB0001"); });
}

void Tfm0001::proc_run_help_report(const std::u16string& vps_repnum, const std::u16string& vps_repstyle,
                                   const std::u16string& vps_report) {
  TMainWindowServices* w = MainWindowServices();
  // Both the main window and the data module dm9000 are needed, since the report reads its table
  // tbhv_syst_master; if either is absent, nothing is run.
  if (!w || !dm9000) return;
  RunHelpReport(*w, *this,
                {.Number = vps_repnum,
                 .Style = vps_repstyle,
                 .Report = vps_report,
                 .Batch = u"Yes",
                 .DataSetName = u"frhv_syst_master",
                 .Data = dm9000->tbhv_syst_master,
                 .View = u"Dovra",
                 .BuildQuery = {}});
}

}  // namespace dovra

/*
 * Builds and runs the version history window: a memo bound to the history table, a bar of tiles,
 * and the report of the same history. The constructor makes the controls with fallback captions
 * and no dataset; FormShow then applies colours, copies captions from other windows and loads the
 * row of the current language. The layout is computed once at construction and again on each show,
 * after the frame has been arranged. Printing passes from the tile through a question to a query
 * built for the language in force at that moment.
 */
#include "app/shell/hv9960.h"

#include "app/shell/DialogParts.h"
#include "app/shell/DialogWidths.h"
#include "app/shell/HelpWindows.h"
#include "app/shell/ReportHost.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/db/Params.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

// Initialising this constant is what registers the form under its name; nothing reads the value
// afterwards.
const bool registered = vcl::RegisterForm({.Name = u"fm9960", .Make = vcl::MakeForm<Tfm9960>});

constexpr int32_t kHeight = 480;
constexpr int32_t kHeader = 75;
constexpr int32_t kBar = 40;

}  // namespace

// The parts are made from the outside in: header, body frame, then the memo and the bar inside
// pn_004. LayBody comes last because it uses the memo, the bar and the close tile.
Tfm9960::Tfm9960(platform::TComponent* owner) : TMetroForm(owner, u"fm9960") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm9960");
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
                           {.Bounds = {15, 5, 64, 64}, .Picture = u"im_hist48", .Stretch = true});

  const TDialogFrame frame = MakeDialogBody(this, width, kHeight);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  // Starts without a dataset, so the memo is bound to a source that stays empty until
  // proc_load_hvco attaches the table.
  ds_hvco = new platform::TDataSource(this);
  ds_hvco->SetName(u"ds_hvco");
  DBMemo1 = Make<vcl::TDBMemo>(u"DBMemo1", pn_004,
                               {.DataSource = ds_hvco,
                                .DataField = u"hv_syst_hvco_unicode_text",
                                .WordWrap = true,
                                .ScrollBars = vcl::ssVertical,
                                .Color = vcl::clWhite,
                                .Font = {.Name = u"Tahoma", .Height = -13, .Color = 0x404040},
                                .TabOrder = 0});
  Panel3 = Make<vcl::TPanel>(u"Panel3", pn_004, {.BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  // Disabled until FormShow has found the report template.
  bt_printhelp_page = MakeDialogTile(u"bt_printhelp_page", Panel3,
                                     {.Bounds = {8, 8, 120, 24},
                                      .Caption = u"Print",
                                      .Hint = u"Print",
                                      .TextRole = vcl::trByCode,
                                      .Enabled = false,
                                      .TabOrder = 1});
  bt_printhelp_page->OnClick = [this](platform::TObject* s) { bt_printhelp_pagexClick(s); };
  bt_question = MakeDialogTile(u"bt_question", Panel3,
                               {.Bounds = {136, 8, 120, 24}, .Caption = u"Help (F1)", .TextRole = vcl::trByCode});
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  // Has no click handler: its modal result and the Cancel mark do the closing, while the hidden
  // bt_closex calls Close itself.
  bt_close = MakeDialogTile(
      u"bt_close", Panel3,
      {.ModalResult = vcl::mrCancel, .Cancel = true, .Caption = u"Close", .TextRole = vcl::trByCode, .TabOrder = 2});
  // An invisible button that shares its handler with the visible print tile, so both start the
  // same question and report.
  bt_printhelp_pagex = Make<vcl::TButton>(u"bt_printhelp_pagex", this,
                                          {.Bounds = {0, 0, 120, 25}, .Caption = u"Print page", .Visible = false});
  bt_printhelp_pagex->OnClick = [this](platform::TObject* s) { bt_printhelp_pagexClick(s); };
  bt_closex =
      Make<vcl::TButton>(u"bt_closex", this, {.Bounds = {0, 0, 120, 25}, .Caption = u"Close", .Visible = false});
  bt_closex->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  imt_show_hist_128 = Make<pack::TMetroTile>(u"imt_show_hist_128", this,
                                             {.Bounds = {0, 0, 128, 128},
                                              .Picture = u"im_hist48",
                                              .Caption = u"",
                                              .TextRole = vcl::trFixed,
                                              .Visible = false});
  LayBody();
}

// Keeps 8 pixels around the memo and puts the bar along the bottom. With a body of 600 by 360 the
// memo is 584 by 304, the bar starts at 320 and the close tile at 472, ending 8 pixels from the
// right edge. Bounds are taken from pn_004 at each call, so call it again after the body changes
// size.
void Tfm9960::LayBody() {
  const int32_t w = pn_004->Width(), h = pn_004->Height();
  DBMemo1->SetBounds(8, 8, w - 16, h - 16 - kBar);
  Panel3->SetBounds(0, h - kBar, w, kBar);
  bt_close->SetBounds(w - 128, 8, 120, 24);
}

// Runs on each show, so a change of language, colours or template since the last one is picked up.
// Without main window services the window keeps the captions given at construction.
void Tfm9960::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // The texts of these two windows are handled before the captions below are read, since the close
  // caption is copied from fm1090. A window that does not exist is passed over.
  if (vcl::TForm* settings = w->FindForm(u"fm1090")) w->proc_search_all_multi_text(1090, 0, settings);
  if (vcl::TForm* centre = w->FindForm(u"fm9950")) w->proc_search_all_multi_text(9950, 0, centre);
  w->ShowEmptyFormAndClose(this);
  w->Set_MetroForm(this);
  AdvSmoothPanel3->Fill().SetColor(w->vgc_metro);
  AdvSmoothPanel3->Fill().SetColorTo(w->vgc_metro_to);
  for (vcl::TLabel* l : {lb_hvco_progname, lb_hvco_info, lb_hvco_info2}) l->Font().SetColor(w->vgc_text);
  Panel3->SetColor(w->vgc_frame);
  pn_004->SetColor(w->vgc_frame);
  w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 5);
  // Make_Asp works on the body panel, so the controls inside it are laid out again from its
  // present size.
  LayBody();

  lb_hvco_progname->SetCaption(TitleOfMenuCaption(ops::Caption(w->Named(u"mm_help_hvco"))));
  lb_hvco_info->SetCaption(u"");
  lb_hvco_info2->SetCaption(u"");
  bt_close->SetCaption(ops::Caption(w->NamedOn(u"fm1090", u"bt_close")));
  bt_question->SetCaption(HelpTileCaption(*w));
  bt_printhelp_page->SetCaption(ops::Caption(w->Named(u"tb_report")));
  bt_printhelp_page->SetHint(ops::Hint(w->Named(u"bts_over_report")));
  // Checked at every show, so a template added or removed in the meantime changes the tile.
  bt_printhelp_page->SetEnabled(CheckReportFile(ReportTemplateFile(*w, u"9960")));
  proc_load_hvco(w->CurrentLanguage());
}

// Moves the cursor of the shared history table, and the memo follows through ds_hvco. Without
// system data or its table nothing changes.
void Tfm9960::proc_load_hvco(const std::u16string& vps_lang) {
  dve::TDVETable* table = dm9000 ? dm9000->tbhv_syst_hvco : nullptr;
  if (!table) return;
  // The system data is made after this form at the start.
  if (ds_hvco->DataSet() != table) ds_hvco->SetDataSet(table);
  // The table may have been closed or not yet used, and a lookup needs it open. When no row has
  // the language, the cursor goes to the first row, so the memo shows another language rather than
  // staying on a chance position.
  if (!table->Active()) table->Open();
  table->First();
  // Case counts: the codes are stored as the language indicator shows them.
  if (!table->Locate(u"hv_syst_hvco_lang", platform::Variant(vps_lang), {})) table->First();
}

void Tfm9960::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  HelpWindowKeys(*this, key, *bt_question, bt_printhelp_page, [this] { bt_printhelp_pagexClick(this); });
}

void Tfm9960::bt_closexClick(platform::TObject*) {
  Close();
}

void Tfm9960::bt_questionClick(platform::TObject*) {
  HelpTileClick(*bt_question);
}

// The report is handed over as a callback and not started here, so the question comes before any
// query is built.
void Tfm9960::bt_printhelp_pagexClick(platform::TObject*) {
  AskAndPrintHelpWindow(*this, u"M996001", imt_show_hist_128->Picture(),
                        [this] { proc_run_help_report(u"9960", u"Preview", u"RB9960"); });
}

void Tfm9960::proc_run_help_report(const std::u16string& vps_repnum, const std::u16string& vps_repstyle,
                                   const std::u16string& vps_report) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9000) return;
  dve::TDVEQuery* query = dm9000->quhv_repo_hvco;
  // Taken now and copied into the callback, so the report keeps this language whenever the query
  // gets built.
  const std::u16string lang = w->CurrentLanguage();
  RunHelpReport(
      *w, *this,
      {.Number = vps_repnum,
       .Style = vps_repstyle,
       .Report = vps_report,
       .Batch = u"Yes",
       .DataSetName = u"frhv_repo_hvco",
       .Data = query,
       .View = u"Dovra",
       .BuildQuery = [query, lang] {
         // The query is closed before its statement is replaced, so rows of an earlier run are not
         // carried over.
         query->Close();
         // The parameter is set only when the statement was built, because ParamByName expects a
         // lang parameter to exist.
         if (BuildReportQuery(*dm9000->tbhv_syst_repo, *query, u"RB9960", {u"where hv_syst_hvco_lang = :lang"}))
           query->ParamByName(u"lang")->SetAsWideString(lang);
       }});
}

}  // namespace dovra

/*
 * Shows one appointment read-only beside a column of command tiles. FormShow sets the texts and
 * enabled states, then LoadMasterData fills the view and keeps the record in FRow, from which the
 * export is later built. New, copy, modify and delete share RunForm, which hides this window, runs
 * the other form modally, notifies the calendar and closes. The tiles' Enabled state is the common
 * gate: clicks, hidden buttons and shortcut keys all test it for these four commands. Closing the
 * window also closes the query quhv_plan_hist_full, which the series list reads.
 */
#include "app/modules/calendar/hv1690.h"

#include "app/modules/calendar/PlanExport.h"
#include "app/modules/calendar/hv1681.h"
#include "app/shell/DialogWidths.h"
#include "app/system/ComponentOps.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1690", .Make = vcl::MakeForm<Tfm1690>});

// The record view decides the height: the fixed parts add up to 117 pixels, so a view of 400 would
// give a window of 517.
constexpr int32_t kHeight = 75 + 10 + 8 + kPlanRecordViewHeight + 8 + 16;

// Makes an invisible button; the constructor wires each one to the same handler as its visible
// tile, so a command behaves alike from both.
vcl::TButton* Hidden(const char16_t* name, vcl::TForm* form, const char16_t* caption, vcl::TTextRole role) {
  return vcl::Make<vcl::TButton>(name, form,
                                 {.Bounds = {0, 0, 150, 25}, .Caption = caption, .TextRole = role, .Visible = false});
}

// Makes an invisible label that only transports text: FormShow copies captions and hints from such
// labels to the tiles.
vcl::TLabel* Carrier(const char16_t* name, vcl::TForm* form, const char16_t* caption, vcl::TTextRole role) {
  return vcl::Make<vcl::TLabel>(name, form, {.Caption = caption, .TextRole = role, .Visible = false});
}

}  // namespace

Tfm1690::Tfm1690(platform::TComponent* owner) : TMetroForm(owner, u"fm1690") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm1690");
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  FDialog = MakePlanDialog(this, width, kHeight);
  LinkPlanDialog(FDialog);
  // Needs the linked dialog, as the view is placed inside pn_004.
  View = MakePlanRecordView(this, pn_004, FDialog.FieldWidth);

  // Stacks the command tiles at a pitch of 34 pixels, so row 0 starts at 0 and row 6 at 204. The
  // click lambda copies the member pointer because it outlives this local helper and its
  // parameters.
  const auto tile = [this](const char16_t* name, int32_t row, const char16_t* caption, vcl::TTextRole role,
                           void (Tfm1690::*handler)(platform::TObject*)) {
    pack::TMetroTile* t = MakePlanTile(name, Panel3, row * 34, caption, role);
    t->OnClick = [this, handler](platform::TObject* s) { (this->*handler)(s); };
    return t;
  };
  // The captions of the trByCode tiles are only initial values; FormShow replaces them on every
  // show.
  bts_plan_recnew = tile(u"bts_plan_recnew", 0, u"New", vcl::trByCode, &Tfm1690::lb_plan_recnewClick);
  bts_plan_reccopy = tile(u"bts_plan_reccopy", 1, u"Copy", vcl::trByCode, &Tfm1690::bts_plan_reccopyxClick);
  bts_plan_recmod = tile(u"bts_plan_recmod", 2, u"Modify", vcl::trByCode, &Tfm1690::lb_plan_recmodClick);
  bts_plan_recdel = tile(u"bts_plan_recdel", 3, u"Delete", vcl::trByCode, &Tfm1690::lb_plan_recdelClick);
  bts_plan_report = tile(u"bts_plan_report", 4, u"Report", vcl::trByCode, &Tfm1690::lb_plan_reportClick);
  bt_export = tile(u"bt_export", 5, u"Export", vcl::trByCode, &Tfm1690::bt_exportxClick);
  bt_plan_multi = tile(u"bt_plan_multi", 6, u"Series dates", vcl::trTranslated, &Tfm1690::bt_plan_multixClick);
  // The two lower tiles are placed from the bottom up, at FieldHeight - 58 and FieldHeight - 24,
  // which keeps the 34 pixel pitch of the rows above.
  const int32_t bottom = FDialog.FieldHeight + 8;
  bt_question = MakePlanTile(u"bt_question", Panel3, bottom - 66, u"Help (F1)", vcl::trFixed);
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_close = MakePlanTile(u"bt_close", Panel3, bottom - 32, u"Close", vcl::trTranslated);
  // Cancel and Default together let both Escape and Enter close the window, which is why
  // FormKeyDown handles neither key.
  bt_close->SetCancel(true);
  bt_close->SetDefault(true);
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };

  bt_closex = Hidden(u"bt_closex", this, u"&Close", vcl::trTranslated);
  bt_closex->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  bt_exportx = Hidden(u"bt_exportx", this, u"&VCal / ICal", vcl::trTranslated);
  bt_exportx->OnClick = [this](platform::TObject* s) { bt_exportxClick(s); };
  bts_plan_recnewx = Hidden(u"bts_plan_recnewx", this, u"", vcl::trByCode);
  bts_plan_recnewx->OnClick = [this](platform::TObject* s) { lb_plan_recnewClick(s); };
  bts_plan_recmodx = Hidden(u"bts_plan_recmodx", this, u"", vcl::trByCode);
  bts_plan_recmodx->OnClick = [this](platform::TObject* s) { lb_plan_recmodClick(s); };
  bts_plan_recdelx = Hidden(u"bts_plan_recdelx", this, u"", vcl::trByCode);
  bts_plan_recdelx->OnClick = [this](platform::TObject* s) { lb_plan_recdelClick(s); };
  bts_plan_reportx = Hidden(u"bts_plan_reportx", this, u"", vcl::trByCode);
  bts_plan_reportx->OnClick = [this](platform::TObject* s) { lb_plan_reportClick(s); };
  bts_plan_reccopyx = Hidden(u"bts_plan_reccopyx", this, u"", vcl::trByCode);
  bts_plan_reccopyx->OnClick = [this](platform::TObject* s) { bts_plan_reccopyxClick(s); };
  // These four start empty on purpose: an empty caption or hint tells FormShow to fall back to the
  // text of the calendar's own command.
  lb_plan_recnew = Carrier(u"lb_plan_recnew", this, u"", vcl::trByCode);
  lb_plan_recmod = Carrier(u"lb_plan_recmod", this, u"", vcl::trByCode);
  lb_plan_recdel = Carrier(u"lb_plan_recdel", this, u"", vcl::trByCode);
  lb_plan_report = Carrier(u"lb_plan_report", this, u"", vcl::trByCode);
  lb_occurencehint = Carrier(u"lb_occurencehint", this, u"Recurrence: the dates of the series", vcl::trTranslated);
  lb_occurencedelmultiple =
      Carrier(u"lb_occurencedelmultiple", this, u"Delete every date of the series", vcl::trTranslated);
  pn_plan_recview =
      Make<vcl::TPanel>(u"pn_plan_recview", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  lx_vcs = Make<vcl::TListBox>(u"lx_vcs", this, {.Visible = false});
  lx_vcs_old = Make<vcl::TListBox>(u"lx_vcs_old", this, {.Visible = false});
  // Kept as a callable member instead of a direct call, so the opener can be exchanged;
  // bt_exportxClick skips the opening when it is empty.
  OpenFile = [](std::u16string_view path) { return platform::ShellOpen(path); };
}

void Tfm1690::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // Captions only: every hint of the form is set below from its carriers.
  w->proc_search_all_multi_text(1690, 0, this);
  StylePlanDialog(*w, *this, FDialog, 2);
  lb_hvco_progname->SetCaption(MainCaption(*w, u"mm_view_plan") + u" - " + MainCaption(*w, u"mm_plan_deta_view"));
  bt_question->SetCaption(MainCaption(*w, u"asp_10015b") + u" (F1)");
  const std::pair<pack::TMetroTile*, vcl::TLabel*> carried[] = {{bts_plan_recnew, lb_plan_recnew},
                                                                {bts_plan_recmod, lb_plan_recmod},
                                                                {bts_plan_recdel, lb_plan_recdel},
                                                                {bts_plan_report, lb_plan_report}};
  for (const auto& [t, l] : carried) {
    // Carried over by the calendar's View; else the calendar's own command.
    const std::u16string command = l->Name().substr(8);
    // Looks up the fallback text by name. Dropping the 8 characters of "lb_plan_" turns
    // lb_plan_recnew into recnew, so lb_plan_data_recnew is tried first and bts_plan_data_recnew
    // second; the first text that is not empty wins, and none at all gives an empty string.
    const auto own = [&](auto read) {
      for (const std::u16string& name : {u"lb_plan_data_" + command, u"bts_plan_data_" + command})
        if (std::u16string text = read(w->Named(name)); !text.empty()) return text;
      return std::u16string();
    };
    // Caption and hint are decided separately, so a carried caption can go together with a
    // fallback hint.
    t->SetCaption(l->Caption().empty() ? own([](platform::TComponent* c) { return ops::Caption(c); }) : l->Caption());
    t->SetHint(l->Hint().empty() ? own([](platform::TComponent* c) { return ops::Hint(c); }) : l->Hint());
  }
  // Must stay after the loop, which has just given this tile a caption from its carrier; only the
  // hint set there is kept.
  bts_plan_report->SetCaption(MainCaption(*w, u"tb_report"));
  bt_export->SetCaption(MainCaption(*w, u"lb_vcal_out"));
  bts_plan_reccopy->SetCaption(MainCaption(*w, u"bts_comp_copy"));
  bts_plan_reccopy->SetHint(ops::Hint(w->Named(u"bts_comp_copy")));
  // In view-only mode the four changing commands are switched off here. Their handlers and
  // shortcut keys check the visible tiles, so disabling those blocks every route; the hidden
  // buttons are kept in step.
  const bool changes = !w->vgb_view_only;
  for (pack::TMetroTile* t : {bts_plan_recnew, bts_plan_reccopy, bts_plan_recmod, bts_plan_recdel})
    t->SetEnabled(changes);
  for (vcl::TButton* b : {bts_plan_recnewx, bts_plan_reccopyx, bts_plan_recmodx, bts_plan_recdelx})
    b->SetEnabled(changes);
  // The report chooser is still to come.
  bts_plan_report->SetEnabled(false);
  bts_plan_reportx->SetEnabled(false);
  LoadMasterData();
  // Read only now, after the text pass over the form, so that the hint uses the caption the pass
  // left in the carrier.
  bt_plan_multi->SetHint(lb_occurencehint->Caption());
}

// Loads the record with the data module's current id into the view and keeps the result in FRow.
// Without a main window or data module it returns early and FRow stays as it was.
void Tfm1690::LoadMasterData() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9600) return;
  FRow = LoadPlanRecordView(*w, *dm9600, View, PlanCurrentHistId(*dm9600));
  // FRow must be loaded first: the series tile is usable only for an appointment that belongs to a
  // series.
  bt_plan_multi->SetEnabled(FRow.MultiYesNo);
  // Only the closing bracket is added here; the opening one has to come from the looked-up text.
  // With "Record (no." and reference 12 the line reads "Record (no. 12)".
  lb_hvco_info->SetCaption(w->proc_search_one_multi_text(u"pn_plan_recview", 1690, 10, this, pn_plan_recview) + u" " +
                           FRow.Reference + u")");
  bt_export->SetHint(ops::Hint(w->Named(u"mm_plan_deta_export")));
}

// Replaces this window by another form and ends it afterwards. The steps after the modal call also
// run when the other form was cancelled or not found, so the main window is visible again and the
// calendar is notified in each case.
void Tfm1690::RunForm(std::u16string_view name, const char16_t* action, bool) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  Hide();
  if (vcl::TForm* form = w->FindForm(name)) {
    form->SetCaption(w->vgs_progname);
    w->SetDovraMetroFormPos(form);
    // Must be set before ShowModal, which blocks. New and copy both open fm1610 and differ only in
    // this action; modify and delete pass null and leave the previous action in place.
    if (action) w->vgs_action = action;
    if (!form->Visible()) form->ShowModal();
  }
  if (!w->Visible()) w->Show();
  if (w->pc_planChange) w->pc_planChange(this);
  // The result is cleared before Close, so the modal loop ends as cancelled and the opener can
  // tell this from the 1 that the close tile gives.
  SetModalResult(0);
  Close();
}

// Checks the tile itself, because the hidden button calls this handler too and has an enabled
// state of its own.
void Tfm1690::lb_plan_recnewClick(platform::TObject*) {
  if (bts_plan_recnew->Enabled()) RunForm(u"fm1610", u"plannew", false);
}

void Tfm1690::bts_plan_reccopyxClick(platform::TObject*) {
  if (bts_plan_reccopy->Enabled()) RunForm(u"fm1610", u"plancopy", true);
}

void Tfm1690::lb_plan_recmodClick(platform::TObject*) {
  if (bts_plan_recmod->Enabled()) RunForm(u"fm1620", nullptr, true);
}

void Tfm1690::lb_plan_recdelClick(platform::TObject*) {
  if (bts_plan_recdel->Enabled()) RunForm(u"fm1650", nullptr, false);
}

void Tfm1690::lb_plan_reportClick(platform::TObject*) {
  // The report chooser fm8600 is still to come; its tile stays disabled.
}

// Exports the record held in FRow, not a fresh read. An Id of 0 means no record was loaded, and
// then not even the question is asked.
void Tfm1690::bt_exportxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || FRow.Id == 0) return;
  const std::u16string question =
      u"[M169010] " + w->proc_search_one_multi_text(u"lb_msg1", 1690, 169010, this, w->lb_msg1);
  if (w->Hvco_Click(question, vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes) return;
  // The category letter and its display text must belong together, so both are taken from the same
  // code, A.
  const TPlanExportRow row{.Catg = u"A",
                           .Desc = FRow.Description,
                           .Info = FRow.MyInfo,
                           .Reference = FRow.Reference,
                           .Category = PlanCategoryText(*w, u"A"),
                           .Start = FRow.MyDateTime,
                           .End = FRow.MyDateEndTime,
                           .Alert = FRow.MyDateAlertTime,
                           .Registered = FRow.Registered};
  // The status is switched only if the program is not already busy; otherwise the outer operation
  // keeps control of it. The scope guard resets it on every way out, an exception included.
  const bool bracket = !w->vgb_busy;
  if (bracket) w->proc_status(1, u"R");
  platform::TScopeExit ready([&] {
    if (bracket) w->proc_status(0, u"G");
  });
  // Both formats are built from the same row, so they cannot differ in content. The returned order
  // matters below: index 2 is the file to open, and with fewer than three paths nothing is opened.
  const std::vector<std::string> paths = PlanWriteCalendarFiles(
      *w, FRow.Reference, PlanSingleExportLines(row, TPlanCalendarFormat::VCalendar, w->vgs_progname),
      PlanSingleExportLines(row, TPlanCalendarFormat::ICalendar, w->vgs_progname), true);
  // No office program asks for the UTF-16 file here: the ANSI vCalendar
  // file, written third, is the one opened.
  if (paths.size() >= 3 && OpenFile) OpenFile(platform::Utf8ToUtf16(paths[2]));
}

// The series window reads its id from quhv_plan_hist_full, so this works only while that query is
// open, before FormCloseQuery has run.
void Tfm1690::bt_plan_multixClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices()) ShowPlanSeriesDates(*w, View.lb_occurences->Caption());
}

void Tfm1690::bt_closexClick(platform::TObject*) {
  // The result ends the modal loop (a Close there would make it Cancel).
  SetModalResult(1);
}

void Tfm1690::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

// The form receives keys ahead of the focused control, so these shortcuts work wherever the focus
// is. A key whose tile is disabled falls through the chain and does nothing.
void Tfm1690::FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  if (key == kPlanKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), u"fm1690");
  else if (key == kPlanKeyInsert && bts_plan_recnew->Enabled())
    lb_plan_recnewClick(sender);
  else if (key == kPlanKeyF2 && bts_plan_recmod->Enabled())
    lb_plan_recmodClick(sender);
  else if (key == kPlanKeyDelete && bts_plan_recdel->Enabled())
    lb_plan_recdelClick(sender);
  else if (key == kPlanKeyF5 && bts_plan_report->Enabled())
    lb_plan_reportClick(sender);
}

// Never refuses to close. It runs for the close tile as well as for the Close in RunForm, so the
// query has to be opened again before the window is next used; a series list opened without it
// stays empty.
void Tfm1690::FormCloseQuery(platform::TObject*, bool& canClose) {
  canClose = true;
  if (dm9600) dm9600->quhv_plan_hist_full->Close();
}

}  // namespace dovra

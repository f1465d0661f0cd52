/*
 * Runs the form that enters a new appointment, starting empty or filled from an existing record.
 * Each show runs LoadMasterData for the defaults and, when the main window's action is plancopy,
 * LoadCopyInfo over them. User edits reach MarkChanged, which refreshes FStart and FEnd, the
 * values that the save check and the recurrence dialog read. FLoading is up while the form writes
 * its own fields, so those writes do not count as edits or drop a pending series. Saving checks
 * the times, asks, writes the entry, reopens the view query and closes the form.
 */
#include "app/modules/calendar/hv1610.h"

#include <cmath>

#include "app/modules/calendar/PlanImport.h"
#include "app/modules/calendar/PlanRecordView.h"
#include "app/modules/calendar/hv1680.h"
#include "app/shell/DialogWidths.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1610", .Make = vcl::MakeForm<Tfm1610>});

// The fixed parts add up to 101; the rest follows the shared row count, so a row added to the
// shared fields makes the form taller without an edit here.
constexpr int32_t kHeight = 75 + 10 + 8 + kPlanEntryRows * kPlanEntryRow + 8;

}  // namespace

// The frame is made and linked before anything else is placed, because the note label, the entry
// fields and the tiles take its panels as their parents.
Tfm1610::Tfm1610(platform::TComponent* owner) : TMetroForm(owner, u"fm1610") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm1610");
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnActivate = [this](platform::TObject* s) { FormActivate(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  FDialog = MakePlanDialog(this, width, kHeight);
  LinkPlanDialog(FDialog);
  lb_hvco_info2 = Make<vcl::TLabel>(u"lb_hvco_info2", AdvSmoothPanel3,
                                    {.Bounds = {86, 53, width - 96, 16},
                                     .AutoSize = false,
                                     .Transparent = true,
                                     .Caption = u"",
                                     .TextRole = vcl::trFixed,
                                     .Font = {.Name = u"Arial Unicode MS", .Height = -11, .Color = vcl::clWhite}});
  Fields = MakePlanEntryFields(this, pn_004, FDialog.FieldWidth, 8);
  const auto changed = [this](platform::TObject* s) { ed_descChange(s); };
  Fields.ed_desc->OnChange = changed;
  Fields.cx_type->OnChange = changed;
  Fields.cx_owner->OnChange = changed;
  Fields.cx_alarm->OnChange = changed;
  Fields.ed_info->OnChange = changed;
  // Both the start and the end boxes go to dt_fromdateChange, so moving the end time alone also
  // drops a pending series. The type, owner, alarm and text fields above leave the series alone.
  for (vcl::TComboBox* time : {Fields.cx_from_hour, Fields.cx_from_minu, Fields.cx_to_hour, Fields.cx_to_minu})
    time->OnChange = [this](platform::TObject* s) { dt_fromdateChange(s); };
  Fields.dt1->Changed = [this] { dt_fromdateChange(nullptr); };

  const auto tile = [this](const char16_t* name, int32_t top, const char16_t* caption, vcl::TTextRole role,
                           void (Tfm1610::*handler)(platform::TObject*)) {
    pack::TMetroTile* t = MakePlanTile(name, Panel3, top, caption, role);
    // The member pointer is captured by value, since the click comes long after this helper has
    // returned.
    t->OnClick = [this, handler](platform::TObject* s) { (this->*handler)(s); };
    return t;
  };
  bt_save = tile(u"bt_save", 0, u"Save", vcl::trTranslated, &Tfm1610::bt_savexClick);
  bt_save->SetDefault(true);
  bt_clear = tile(u"bt_clear", 36, u"Clear", vcl::trTranslated, &Tfm1610::bt_clearxClick);
  bt_import = tile(u"bt_import", 72, u"", vcl::trByCode, &Tfm1610::bt_importxClick);
  bt_plan_multi = tile(u"bt_plan_multi", 108, u"Recurrence", vcl::trTranslated, &Tfm1610::bt_plan_multixClick);
  // The last two tiles hang from the bottom edge, 36 apart like the upper ones. With a FieldHeight
  // of 300, bottom is 308 and they stand at 240 and 276.
  const int32_t bottom = FDialog.FieldHeight + 8;
  bt_question = tile(u"bt_question", bottom - 68, u"Help (F1)", vcl::trFixed, &Tfm1610::bt_questionClick);
  bt_close = tile(u"bt_close", bottom - 32, u"Close", vcl::trTranslated, &Tfm1610::bt_closexClick);
  bt_close->SetCancel(true);
  // Stays hidden: StateText names it as the component whose tagged texts make up the header.
  pn_plan_recnew =
      Make<vcl::TPanel>(u"pn_plan_recnew", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  OpenDialog1 = Make<vcl::TOpenDialog>(u"OpenDialog1", this);
}

// Tag 10 is asked for after a load and tag 11 after an edit. Without a main window the header text
// is empty.
std::u16string Tfm1610::StateText(int32_t tag) {
  TMainWindowServices* w = MainWindowServices();
  return w ? w->proc_search_one_multi_text(u"pn_plan_recnew", 1610, tag, this, pn_plan_recnew) : std::u16string();
}

void Tfm1610::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // The general text pass comes first, so that the captions composed below are not overwritten by
  // it.
  w->proc_search_all_multi_text(1610, 0, this);
  // The view and the person form lend texts: the reference word, the
  // series hint and the card import's hint.
  for (const auto& [name, number] : {std::pair{u"fm1690", 1690}, std::pair{u"fm1210", 1210}})
    if (vcl::TForm* lender = w->FindForm(name)) w->proc_search_all_multi_text(number, 0, lender);
  StylePlanDialog(*w, *this, FDialog, 2);
  lb_hvco_progname->SetCaption(MainCaption(*w, u"mm_view_plan") + u" - " + MainCaption(*w, u"mm_plan_deta_new"));
  bt_import->SetCaption(MainCaption(*w, u"lb_vcal_in"));
  bt_question->SetCaption(MainCaption(*w, u"asp_10015b") + u" (F1)");
  // Must run before the copy branch: it fills the month list, which LoadCopyInfo does not do, and
  // blanks lb_hvco_info2, which would wipe a copy note set earlier.
  LoadMasterData();
  vcl::TForm* view = w->FindForm(u"fm1690");
  const auto ofView = [view](const char16_t* name) { return ops::Caption(view ? view->FindComponent(name) : nullptr); };
  if (w->vgs_action == u"plancopy") {
    LoadCopyInfo();
    const std::u16string note = MainCaption(*w, u"lb_comp_copy_text") + u" " + ofView(u"lb_ref");
    // The note names the copied record from the query and not from the edit fields. If the query
    // is closed or empty, the label keeps the blank that LoadMasterData gave it.
    if (dm9600 && dm9600->quhv_plan_hist_full->Active() && !dm9600->quhv_plan_hist_full->IsEmpty()) {
      dve::TDVEQuery& full = *dm9600->quhv_plan_hist_full;
      lb_hvco_info2->SetCaption(note + u" " + full.FieldByName(u"Reference")->AsString() + u" (" +
                                full.FieldByName(u"Description")->AsString() + u")");
    }
  }
  bt_import->SetHint(PlanCardTextAsCalendar(w->TextByKey(u"lb_msg1", 1210, 121010)));
  bt_plan_multi->SetHint(ofView(u"lb_occurencehint"));
}

void Tfm1610::FormActivate(platform::TObject*) {
  SetActiveControl(Fields.ed_desc);
}

// Every load and every date or time edit comes through here. The tile is enabled again only after
// the discard has gone through, so a new rule cannot be asked for on top of the old one.
void Tfm1610::ResetSeries() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9600) return;
  PlanInTransaction(*dm9600, [] { PlanDiscardPending(*dm9600); });
  bt_plan_multi->SetEnabled(true);
  Fields.ShowOccurrences(*w, 1);
}

// Also serves the Clear tile and the file import. Without a main window or data module it returns
// before touching a field.
void Tfm1610::LoadMasterData() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9600) return;
  TBusyState busy(*w);
  FLoading = true;
  // The scope guard lowers the flag on an exception too; a flag left up would make the form ignore
  // later edits.
  platform::TScopeExit loaded([this] { FLoading = false; });
  Fields.dt1->FillMonths(*w);
  // The whole part of a date-time is the day and the fraction is the time, so 45000.75 is shown as
  // day 45000.
  Fields.dt1->Show(std::floor(platform::Clock().Now()));
  lb_hvco_info2->SetCaption(u"");
  Fields.ed_desc->SetText(u"");
  Fields.ed_info->SetText(u"");
  Fields.lb_yes->SetCaption(PlanYesWord(*w));
  Fields.lb_no->SetCaption(PlanNoWord(*w));
  ResetSeries();
  Fields.FillAlarm();
  // A calendar date of 0 or less counts as not set, and today stays.
  if (LPlanState && LPlanState->vgs_plan_layout != u"Y" && LPlanState->vgd_plan_date > 0)
    Fields.dt1->Show(std::floor(LPlanState->vgd_plan_date));
  Fields.cx_type->SetText(u"");
  Fields.cx_owner->SetText(u"");
  Fields.FillLists(*w, *dm9600, true);
  Fields.ShowTimes(0, 0);
  lb_hvco_info->SetCaption(StateText(10));
  FChanged = false;
  // The change handlers were held off by FLoading, so the working start and end have to be read
  // from the fields here.
  Recompute();
}

// Fills the fields from the current record on top of the defaults. If the record cannot be opened,
// the date, times and texts from LoadMasterData stay.
void Tfm1610::LoadCopyInfo() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9600) return;
  TBusyState busy(*w);
  FLoading = true;
  platform::TScopeExit loaded([this] { FLoading = false; });
  Fields.lb_yes->SetCaption(PlanYesWord(*w));
  Fields.lb_no->SetCaption(PlanNoWord(*w));
  ResetSeries();
  // The alarm choices must be in the box before SetItemIndex below can select one.
  Fields.FillAlarm();
  TPlanFullRow row;
  if (PlanOpenFull(*dm9600, PlanCurrentHistId(*dm9600), row)) {
    Fields.cx_type->SetText(row.MyType);
    Fields.ed_desc->SetText(row.Description);
    Fields.cx_owner->SetText(row.Owner);
    Fields.ed_info->SetText(row.MyInfo);
    // A copy is dated today, whatever the copied date; its series stays.
    Fields.dt1->Show(std::floor(platform::Clock().Now()));
    // The choice is worked out from the record's own start and alert time, so the new date does
    // not affect it.
    Fields.cx_alarm->SetItemIndex(PlanAlarmChoiceOf(row.MyDateTime, row.MyDateAlertTime));
    Fields.ShowTimes(row.MyDateTime, row.MyDateEndTime);
  }
  Fields.FillLists(*w, *dm9600, false);
  lb_hvco_info->SetCaption(StateText(10));
  FChanged = false;
  Recompute();
}

void Tfm1610::Recompute() {
  FStart = Fields.Start();
  FEnd = Fields.End();
}

void Tfm1610::MarkChanged() {
  lb_hvco_info->SetCaption(StateText(11));
  FChanged = true;
  Recompute();
}

void Tfm1610::ed_descChange(platform::TObject*) {
  if (!FLoading) MarkChanged();
}

// The reset comes before MarkChanged, so the old series is gone by the time the new start is taken
// over.
void Tfm1610::dt_fromdateChange(platform::TObject*) {
  if (FLoading) return;
  // The pending dates were computed from the old start.
  ResetSeries();
  MarkChanged();
}

void Tfm1610::bt_plan_multixClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9600 || !bt_plan_multi->Enabled()) return;
  const TPlanRuleCall call{
      .Start = FStart, .Title = lb_hvco_progname->Caption(), .Info = Fields.lb_occurences->Caption()};
  if (ShowPlanRecurrence(*w, call) == vcl::mrOk) {
    // One rule an entry: a change of the date or a time discards it.
    bt_plan_multi->SetEnabled(false);
    // Goes through ed_descChange on purpose: dt_fromdateChange would discard the series that the
    // dialog has just made.
    ed_descChange(nullptr);
  }
  // Read from the pending rows after either answer, so the display follows what is stored and not
  // what the dialog returned.
  Fields.ShowOccurrences(*w, PlanPendingCount(*dm9600));
  SetActiveControl(Fields.ed_desc);
}

void Tfm1610::bt_savexClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9600) return;
  // Equal times pass; only an earlier end is refused, such as a start of 45000.5 (noon) with an
  // end of 45000.25 (six in the morning).
  if (FEnd < FStart) {
    // Always shown: nothing is saved.
    w->My_MessageDlg(u"[M161006] " + PlanMessageText(*w, *this, 1610, 161006), vcl::mtError, vcl::mbOK, 0);
    SetActiveControl(Fields.cx_to_hour);
    return;
  }
  proc_SaveEntries();
}

void Tfm1610::proc_SaveEntries() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9600) return;
  if (w->Hvco_Click(u"[M161002] " + PlanMessageText(*w, *this, 1610, 161002), vcl::mtConfirmation, vcl::mbYesNo,
                    vcl::mrYes) != vcl::mrYes)
    return;
  // Declared outside the block because the closing message needs it after the busy state has
  // ended.
  std::u16string reference;
  {
    TBusyState busy(*w);
    Repaint();
    // The former value is put back instead of false, so a caller that was already busy stays so.
    const bool wasBusy = w->vgb_busy;
    w->vgb_busy = true;
    platform::TScopeExit idle([w, wasBusy] { w->vgb_busy = wasBusy; });
    const TPlanEntry entry = Fields.TakeEntry(platform::Clock().Now());
    // The callback writes the progress into the occurrence field, such as 3/12, and repaints at
    // once, since the save holds up normal painting.
    reference = PlanSaveNew(*dm9600, entry, [this](int64_t i, int64_t n) {
      Fields.pn_occs->SetCaption(platform::IntToStr(i) + u"/" + platform::IntToStr(n));
      Fields.pn_occs->Repaint();
    });
    dve::TDVEQuery& view = *dm9600->quhv_plan_hist_view;
    // Closing and opening runs the query again, so the new rows are in the view before the
    // calendar's hook is called.
    view.Close();
    view.Open();
    if (w->proc_plan_data_exec_query) w->proc_plan_data_exec_query(this);
  }
  // Cleared before Close, because FormCloseQuery passes this flag on. If the save throws, this
  // line is not reached and the entry still counts as changed.
  FChanged = false;
  w->Hvco_Click(u"[M161003] " + PlanMessageText(*w, *this, 1610, 161003) + u" " + reference + u".", vcl::mtInformation,
                vcl::mbOK, vcl::mrOk);
  Close();
}

// On a form opened as a copy this leads to an empty entry, not back to the copied values, and the
// copy note goes as well.
void Tfm1610::bt_clearxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  if (!PlanAskYes(*w, *this, 1610, 161001)) return;
  LoadMasterData();
  SetActiveControl(Fields.ed_desc);
}

void Tfm1610::bt_closexClick(platform::TObject*) {
  Close();
}

void Tfm1610::FormCloseQuery(platform::TObject*, bool& canClose) {
  PlanEntryCloseQuery(*this, 1610, 161004, FChanged, Fields, canClose);
}

void Tfm1610::bt_importxClick(platform::TObject*) {
  proc_loadvcf(u"1610");
}

void Tfm1610::proc_loadvcf(const std::u16string&) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // The callback empties the form from within the import. FChanged is set after LoadMasterData
  // because that call clears it.
  const std::optional<TPlanImported> e = PlanImportCalendarFile(*w, *OpenDialog1, [this] {
    LoadMasterData();
    FChanged = true;
  });
  if (!e) return;
  {
    // Raised again, since LoadMasterData lowered it on its way out. Without it each write below
    // would run the change handlers, and those of the date and times would reset the series.
    FLoading = true;
    platform::TScopeExit loaded([this] { FLoading = false; });
    if (!e->Desc.empty()) Fields.ed_desc->SetText(e->Desc);
    Fields.ed_info->SetText(PlanImportedInfo(*w, *e, Fields.lb_totime->Caption()));
    if (e->Start) {
      Fields.dt1->Show(std::floor(*e->Start));
      // Without a readable end the end stays as loaded.
      Fields.ShowTimes(*e->Start, e->End ? *e->End : Fields.End());
    }
    // Tests whether the file gave an alarm, not its value, so index 0 is applied too.
    if (e->Alarm) Fields.cx_alarm->SetItemIndex(*e->Alarm);
  }
  // One call after the guard has ended marks the entry changed and reads the imported start and
  // end in a single step.
  ed_descChange(nullptr);
  SetActiveControl(Fields.ed_desc);
}

void Tfm1610::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

// KeyPreview, set in the constructor, brings the key here whichever field has the focus. The help
// call gets the current header text along with the form name.
void Tfm1610::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  if (key == kPlanKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), u"fm1610");
}

}  // namespace dovra

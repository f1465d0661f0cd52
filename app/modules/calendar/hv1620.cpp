/*
 * Runs the form that changes a stored appointment. LoadMasterData reads the current record into
 * the fields and keeps its id, loaded start and series id in FOpened, which the save hands to
 * PlanSaveChanges beside the edited entry. A record of a series can get a new rule through the
 * recurrence dialog; a single one has that tile disabled. Edits pass through ed_descChange to
 * MarkChanged unless FLoading is up. After a save the view query is reopened and the form closes.
 */
#include "app/modules/calendar/hv1620.h"

#include <cmath>

#include "app/modules/calendar/PlanRecordView.h"
#include "app/modules/calendar/hv1680.h"
#include "app/shell/DialogWidths.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1620", .Make = vcl::MakeForm<Tfm1620>});

// One row more than the shared fields need, for the reference and registration line. The
// constructor moves the shared fields down by the same kPlanEntryRow, so the two must change
// together.
constexpr int32_t kHeight = 75 + 10 + 8 + (kPlanEntryRows + 1) * kPlanEntryRow + 8;

}  // namespace

Tfm1620::Tfm1620(platform::TComponent* owner) : TMetroForm(owner, u"fm1620") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm1620");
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
  // The reference and the registered stamp above the shared rows.
  constexpr int32_t kLabel = 100, x = 8 + kLabel;
  lb_ref = MakePlanLabel(u"lb_ref", pn_004, 8, 8, kLabel - 4);
  pn_reference = MakePlanField(u"pn_reference", pn_004, x, 8, 90);
  lb_regdate = MakePlanLabel(u"lb_regdate", pn_004, x + 96, 8, 88);
  // The width is what remains after a right margin of 8. With a FieldWidth of 600, x is 108, the
  // field starts at 294 and is 298 wide, ending at 592.
  pn_registered = MakePlanField(u"pn_registered", pn_004, x + 186, 8, FDialog.FieldWidth - x - 8 - 186);
  Fields = MakePlanEntryFields(this, pn_004, FDialog.FieldWidth, 8 + kPlanEntryRow);
  const auto changed = [this](platform::TObject* s) { ed_descChange(s); };
  // A time or date change keeps a pending rule here.
  Fields.ed_desc->OnChange = changed;
  Fields.ed_info->OnChange = changed;
  for (vcl::TComboBox* c : {Fields.cx_type, Fields.cx_owner, Fields.cx_alarm, Fields.cx_from_hour, Fields.cx_from_minu,
                            Fields.cx_to_hour, Fields.cx_to_minu})
    c->OnChange = changed;
  Fields.dt1->Changed = [this] { dt1_dayeditChange(nullptr); };

  const auto tile = [this](const char16_t* name, int32_t top, const char16_t* caption, vcl::TTextRole role,
                           void (Tfm1620::*handler)(platform::TObject*)) {
    pack::TMetroTile* t = MakePlanTile(name, Panel3, top, caption, role);
    // The handler pointer is copied into the closure, which outlives this call.
    t->OnClick = [this, handler](platform::TObject* s) { (this->*handler)(s); };
    return t;
  };
  bt_save = tile(u"bt_save", 0, u"Save", vcl::trTranslated, &Tfm1620::bt_savexClick);
  bt_save->SetDefault(true);
  bt_clear = tile(u"bt_clear", 36, u"Reload", vcl::trTranslated, &Tfm1620::bt_clearxClick);
  bt_plan_multi = tile(u"bt_plan_multi", 72, u"Recurrence", vcl::trTranslated, &Tfm1620::bt_plan_multixClick);
  const int32_t bottom = FDialog.FieldHeight + 8;
  bt_question = tile(u"bt_question", bottom - 68, u"Help (F1)", vcl::trFixed, &Tfm1620::bt_questionClick);
  bt_close = tile(u"bt_close", bottom - 32, u"Close", vcl::trTranslated, &Tfm1620::bt_closexClick);
  bt_close->SetCancel(true);
  pn_plan_recmod =
      Make<vcl::TPanel>(u"pn_plan_recmod", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
}

std::u16string Tfm1620::StateText(int32_t tag) {
  TMainWindowServices* w = MainWindowServices();
  return w ? w->proc_search_one_multi_text(u"pn_plan_recmod", 1620, tag, this, pn_plan_recmod) : std::u16string();
}

void Tfm1620::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // Comes before the composed captions below, which would otherwise be replaced by the stored
  // texts.
  w->proc_search_all_multi_text(1620, 0, this);
  StylePlanDialog(*w, *this, FDialog, 2);
  lb_hvco_progname->SetCaption(MainCaption(*w, u"mm_view_plan") + u" - " + MainCaption(*w, u"mm_plan_deta_mod"));
  bt_question->SetCaption(MainCaption(*w, u"asp_10015b") + u" (F1)");
  LoadMasterData();
  vcl::TForm* view = w->FindForm(u"fm1690");
  bt_plan_multi->SetHint(ops::Caption(view ? view->FindComponent(u"lb_occurencehint") : nullptr));
}

void Tfm1620::FormActivate(platform::TObject*) {
  SetActiveControl(Fields.ed_desc);
}

// Serves both the first show and the Reload tile. The current record id is asked for again each
// time, so a reload takes the record that is current then.
void Tfm1620::LoadMasterData() {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9600) return;
  TBusyState busy(*w);
  FLoading = true;
  platform::TScopeExit loaded([this] { FLoading = false; });
  // Assigning a whole new value also resets the series id and loaded start, so nothing of an
  // earlier record survives when this one is single or gone.
  FOpened = {.HistId = PlanCurrentHistId(*dm9600)};
  Fields.lb_yes->SetCaption(PlanYesWord(*w));
  Fields.lb_no->SetCaption(PlanNoWord(*w));
  // Pending rows of an earlier, unsaved rule are dropped first; otherwise they could be taken for
  // this record's new series.
  PlanInTransaction(*dm9600, [] { PlanDiscardPending(*dm9600); });
  bt_plan_multi->SetEnabled(true);
  Fields.ShowOccurrences(*w, 1);
  // Has to come before the record is shown, because the alarm is selected by its index in this
  // list.
  Fields.FillAlarm();
  Fields.dt1->FillMonths(*w);
  TPlanFullRow row;
  if (PlanOpenFull(*dm9600, FOpened.HistId, row)) {
    pn_reference->SetCaption(row.Reference);
    pn_registered->SetCaption(w->proc_show_registered_date(row.Registered));
    Fields.cx_type->SetText(row.MyType);
    Fields.ed_desc->SetText(row.Description);
    Fields.cx_owner->SetText(row.Owner);
    Fields.ed_info->SetText(row.MyInfo);
    Fields.dt1->Show(std::floor(row.MyDateTime));
    // Keeps the stored start apart from FStart, which follows the user's edits, so the save has
    // both the old and the new one.
    FOpened.LoadedStart = row.MyDateTime;
    Fields.cx_alarm->SetItemIndex(PlanAlarmChoiceOf(row.MyDateTime, row.MyDateAlertTime));
    if (row.MultiYesNo) {
      FOpened.MultiId = row.MultiId;
      // Every date row counts here, and the count shows for any number.
      Fields.ShowOccurrences(*w, 2);
      // The 2 above merely stands for more than one; this caption then replaces the number with
      // the real count. A series with one date left shows 1 here, not 2.
      Fields.pn_occs->SetCaption(
          CountCaption(PlanSeriesCount(*dm9600, row.MultiId), w->FormatSettings.ThousandSeparator) + u" " +
          MainCaption(*w, u"lb_plan_entry_more"));
    } else {
      // A single appointment does not become a series here.
      bt_plan_multi->SetEnabled(false);
    }
    Fields.ShowTimes(row.MyDateTime, row.MyDateEndTime);
  } else {
    // Gone meanwhile: nothing to save.
    FOpened.HistId = 0;
    pn_reference->SetCaption(u"");
    pn_registered->SetCaption(u"");
  }
  Fields.FillLists(*w, *dm9600, false);
  // FLoading kept the handlers from doing this, so the working times are taken from the fields
  // now, also when no record was found.
  Recompute();
  // Needs the reference caption set above. A reference of 1234 gives the loaded text followed by "
  // 1234)".
  FPrefix = StateText(10) + u" " + pn_reference->Caption() + u")";
  lb_hvco_info->SetCaption(FPrefix);
  FChanged = false;
}

void Tfm1620::Recompute() {
  FStart = Fields.Start();
  FEnd = Fields.End();
}

void Tfm1620::MarkChanged() {
  // Appends to the stored prefix and not to the current caption, so repeated edits do not pile up
  // the changed text.
  lb_hvco_info->SetCaption(FPrefix + StateText(11));
  FChanged = true;
  Recompute();
}

void Tfm1620::ed_descChange(platform::TObject*) {
  if (!FLoading) MarkChanged();
}

// Unlike the time and date handler of the new appointment form, this resets no series: a new rule
// stays pending when the day moves.
void Tfm1620::dt1_dayeditChange(platform::TObject* sender) {
  ed_descChange(sender);
}

// Needs a stored series: a MultiId of 0 or less returns at once, even if the tile is enabled.
void Tfm1620::bt_plan_multixClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9600 || !bt_plan_multi->Enabled() || FOpened.MultiId <= 0) return;
  // The dialog holds the stored series pending while it shows it and
  // saves it again whatever it answers.
  const TPlanRuleCall call{.Start = FStart,
                           .Title = lb_hvco_progname->Caption(),
                           .Info = Fields.lb_occurences->Caption(),
                           .Modify = true,
                           .SeriesId = FOpened.MultiId};
  int64_t n = 0;
  // After OK the new dates are still pending and are counted there; after any other answer the
  // stored series is what counts.
  if (ShowPlanRecurrence(*w, call) == vcl::mrOk) {
    n = PlanPendingCount(*dm9600);
    // Stays off until LoadMasterData runs again, so a second rule in the same session needs a
    // reload first.
    bt_plan_multi->SetEnabled(false);
    ed_descChange(nullptr);
  } else {
    n = PlanSeriesCount(*dm9600, FOpened.MultiId);
  }
  Fields.ShowOccurrences(*w, n);
  SetActiveControl(Fields.ed_desc);
}

void Tfm1620::bt_savexClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9600) return;
  // Compares the cached times that MarkChanged keeps current. An end equal to the start is
  // accepted.
  if (FEnd < FStart) {
    // Always shown: nothing is saved.
    w->My_MessageDlg(u"[M162006] " + PlanMessageText(*w, *this, 1620, 162006), vcl::mtError, vcl::mbOK, 0);
    SetActiveControl(Fields.cx_to_hour);
    return;
  }
  proc_SaveEntries(u"save");
}

// A HistId of 0 means the record was not found at load, and the method returns without asking or
// writing. Any answer but yes leaves the form open with its edits.
void Tfm1620::proc_SaveEntries(const std::u16string&) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9600 || FOpened.HistId == 0) return;
  if (w->Hvco_Click(u"[M162002] " + PlanMessageText(*w, *this, 1620, 162002), vcl::mtConfirmation, vcl::mbYesNo,
                    vcl::mrYes) != vcl::mrYes)
    return;
  {
    TBusyState busy(*w);
    // Remembered and restored by the guard, also on an exception, so an outer busy state is not
    // ended early.
    const bool wasBusy = w->vgb_busy;
    w->vgb_busy = true;
    platform::TScopeExit idle([w, wasBusy] { w->vgb_busy = wasBusy; });
    const TPlanEntry entry = Fields.TakeEntry(platform::Clock().Now());
    // FOpened tells the save which record and series were loaded. The callback shows the progress
    // as done/total, such as 2/5, and repaints because the save blocks the usual painting.
    PlanSaveChanges(*dm9600, entry, FOpened, [this](int64_t i, int64_t n) {
      Fields.pn_occs->SetCaption(platform::IntToStr(i) + u"/" + platform::IntToStr(n));
      Fields.pn_occs->Repaint();
    });
    dve::TDVEQuery& view = *dm9600->quhv_plan_hist_view;
    view.Close();
    view.Open();
    // Reached only when the save and the reopening of the view have not thrown, so after a failure
    // the edits still count as unsaved. It must precede Close, whose query looks at this flag.
    FChanged = false;
    if (w->proc_plan_data_exec_query) w->proc_plan_data_exec_query(this);
  }
  // The reference stands between two separate texts, so a translation can put words on both sides
  // of it.
  w->Hvco_Click(u"[M162003] " + PlanMessageText(*w, *this, 1620, 162003) + u" " + pn_reference->Caption() + u" " +
                    PlanMessageText(*w, *this, 1620, 162003, u"lb_msg2") + u".",
                vcl::mtInformation, vcl::mbOK, vcl::mrOk);
  Close();
}

// Discards the edits, and any pending rule with them, by loading the record again; a refusal
// leaves everything as it is.
void Tfm1620::bt_clearxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  if (!PlanAskYes(*w, *this, 1620, 162001)) return;
  LoadMasterData();
  SetActiveControl(Fields.ed_desc);
}

void Tfm1620::bt_closexClick(platform::TObject*) {
  Close();
}

// Every Close passes here, including the one after a save, where FChanged is already false.
void Tfm1620::FormCloseQuery(platform::TObject*, bool& canClose) {
  PlanEntryCloseQuery(*this, 1620, 162004, FChanged, Fields, canClose);
}

void Tfm1620::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

// The form sees F1 before the focused field because KeyPreview is on. The header text sent to the
// help includes the reference.
void Tfm1620::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  if (key == kPlanKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), u"fm1620");
}

}  // namespace dovra

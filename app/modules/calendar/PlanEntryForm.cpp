/*
 * Builds the controls an appointment is edited in and carries values between them and the entry
 * that is saved. MakePlanEntryFields comes first, since the other methods use its controls without
 * checking them. The fill and show methods then put lists and values in, and TakeEntry reads
 * everything back as one TPlanEntry. The date editor dt1 gives the day for both the start and the
 * end. On closing, PlanEntryCloseQuery settles unsaved edits before it lets the pending rule go.
 */
#include "app/modules/calendar/PlanEntryForm.h"

#include <cmath>

#include "app/modules/calendar/PlanFormData.h"
#include "app/shell/hv5000.h"
#include "app/system/ComponentOps.h"
#include "app/system/LookUpRows.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

const vcl::TFontProps kField{.Name = u"Tahoma", .Height = -11, .Color = 0x000000};

// The order is part of the data: carrier i gets text i, FillAlarm lists them in that order, and
// TakeEntry hands on the chosen index as the alarm. Index 2 is one hour before, for example. A
// change of order here changes what an index means to PlanAlertOf.
constexpr const char16_t* kAlarmCarriers[kPlanAlarmChoices] = {u"lb_alarm_15",  u"lb_alarm_30",  u"lb_alarm_60",
                                                               u"lb_alarm_120", u"lb_alarm_360", u"lb_alarm_720",
                                                               u"lb_alarm_1D",  u"lb_alarm_2D",  u"lb_alarm_5D"};
constexpr const char16_t* kAlarmTexts[kPlanAlarmChoices] = {
    u"15 minutes before", u"30 minutes before", u"1 hour before", u"2 hours before", u"6 hours before",
    u"12 hours before",   u"1 day before",      u"2 days before", u"5 days before"};

// The text can be typed freely, and the save makes a row for one the table lacks. As the list is
// sorted, its positions do not follow the table's rows, so an entry is identified by its text and
// not by its index.
vcl::TComboBox* MakeLookUp(const char16_t* name, vcl::TWinControl* area, int32_t left, int32_t top, int32_t width,
                           int32_t tabOrder) {
  return vcl::Make<vcl::TComboBox>(name, area,
                                   {.Bounds = {left, top, width, 21},
                                    .Style = vcl::csDropDown,
                                    .Sorted = true,
                                    .DropDownCount = 12,
                                    .MaxLength = 100,
                                    .Text = u"",
                                    .Font = kField,
                                    .TabOrder = tabOrder});
}

// Every description of the table into the list, the shown text kept.
void FillList(vcl::TComboBox& list, dve::TDVETable& t, const char16_t* descField) {
  // Taken before the items are cleared, so that a loaded or typed text comes back even when no row
  // of the table has it.
  const std::u16string text = list.Text();
  list.Items().Clear();
  if (!t.Active()) t.Open();
  // The walk moves the table's own cursor and leaves it at the end, so a caller cannot count on
  // the row that was current before.
  for (t.First(); !t.Eof(); t.Next()) list.Items().Add(t.FieldByName(descField)->AsString());
  list.SetText(text);
}

// The tests run from left to right, so the field is read only from an open table that has a row.
// Anything missing counts as switched off.
bool AutofillOn() {
  dve::TDVETable* master = dm9000 ? dm9000->tbhv_syst_master : nullptr;
  return master && master->Active() && !master->IsEmpty() &&
         master->FieldByName(u"hv_syst_master_autofill")->AsBoolean();
}

// The overlay's answer is used as a position in this list, so the list must be filled first.
// Without the overlay, or with a position outside the list, the shown text stays.
void Autofill(TMainWindowServices& w, vcl::TComboBox& list, int32_t follow) {
  auto* overlay = dynamic_cast<Tfm5000*>(w.FindForm(u"fm5000"));
  const int32_t index = overlay ? overlay->autofill(1610, follow) : -1;
  if (index >= 0 && index < list.Items().Count()) list.SetItemIndex(index);
}

// The added half second can carry past midnight: 23:59:59.7 shows as 00:00, with nothing here to
// show the day change.
void ShowTime(vcl::TComboBox& hour, vcl::TComboBox& minute, platform::TDateTime at) {
  int h = 0, n = 0, s = 0, ms = 0;
  // Half a second up, so that a stored 09:29:59.9996 shows 09:30.
  platform::DecodeTime(at + 0.5 / 86400.0, h, n, s, ms);
  // Hour and minute serve directly as item positions, which holds because both lists start at 00
  // and go up by 1. 09:30 selects items 9 and 30; a coarser minute step would need a division
  // here.
  hour.SetItemIndex(h);
  minute.SetItemIndex(n);
}

}  // namespace

TPlanEntryFields MakePlanEntryFields(vcl::TForm* form, vcl::TWinControl* area, int32_t width, int32_t top) {
  TPlanEntryFields f;
  constexpr int32_t kLabel = 100;
  // For a width of 600 the controls start at 108 and are 484 wide, ending at 592 with 8 left as
  // margin.
  const int32_t x = 8 + kLabel, full = width - x - 8;
  // Each call makes a label, returns the row's top and moves top on, so the order of the calls
  // below is the order of the rows. From a top of 8 they land at 8, 38, 68 and so on.
  const auto row = [&](const char16_t* label, vcl::TLabel*& l) {
    l = MakePlanLabel(label, area, 8, top, kLabel - 4);
    const int32_t at = top;
    top += kPlanEntryRow;
    return at;
  };
  f.ed_desc = vcl::Make<vcl::TEdit>(u"ed_desc", area,
                                    {.Bounds = {x, row(u"lb_desc", f.lb_desc), full, 21},
                                     .MaxLength = 100,
                                     .Text = u"",
                                     .Font = kField,
                                     .TabOrder = 0});
  f.cx_type = MakeLookUp(u"cx_type", area, x, row(u"lb_type", f.lb_type), full, 1);
  f.cx_owner = MakeLookUp(u"cx_owner", area, x, row(u"lb_owner", f.lb_owner), full, 2);
  // The next list takes tab position 6, which keeps 3 to 5 for the editor's own controls.
  f.dt1 = MakePlanDateEditor(u"dt1", area, x, row(u"lb_fromdate", f.lb_fromdate), 3);
  int32_t y = row(u"lb_fromtime", f.lb_fromtime);
  f.cx_from_hour = MakePlanTimeList(u"cx_from_hour", area, x, y, 24, 1, 6);
  f.cx_from_minu = MakePlanTimeList(u"cx_from_minu", area, x + 48, y, 60, 1, 7);
  f.lb_totime = MakePlanLabel(u"lb_totime", area, x + 110, y, 80);
  f.cx_to_hour = MakePlanTimeList(u"cx_to_hour", area, x + 192, y, 24, 1, 8);
  f.cx_to_minu = MakePlanTimeList(u"cx_to_minu", area, x + 240, y, 60, 1, 9);
  f.cx_alarm = vcl::Make<vcl::TComboBox>(u"cx_alarm", area,
                                         {.Bounds = {x, row(u"lb_alarm", f.lb_alarm), 200, 21},
                                          .Style = vcl::csDropDownList,
                                          .DropDownCount = kPlanAlarmChoices,
                                          .Font = kField,
                                          .TabOrder = 10});
  f.ed_info = vcl::Make<vcl::TEdit>(u"ed_info", area,
                                    {.Bounds = {x, row(u"lb_info", f.lb_info), full, 21},
                                     .MaxLength = 250,
                                     .Text = u"",
                                     .Font = kField,
                                     .TabOrder = 11});
  y = row(u"lb_occurences", f.lb_occurences);
  f.pn_occ_yesno = MakePlanField(u"pn_occ_yesno", area, x, y, 60);
  f.pn_occs = MakePlanField(u"pn_occs", area, x + 66, y, full - 66);
  // FillAlarm reads the captions of these labels and not kAlarmTexts, so a caption changed before
  // that call is the one the list shows.
  for (int32_t i = 0; i < kPlanAlarmChoices; ++i)
    f.lb_alarms[static_cast<size_t>(i)] =
        vcl::Make<vcl::TLabel>(kAlarmCarriers[i], form, {.Caption = kAlarmTexts[i], .Visible = false});
  // Both start empty and need their captions before ShowOccurrences copies one of them into the
  // panel.
  f.lb_yes = vcl::Make<vcl::TLabel>(u"lb_yes", form, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  f.lb_no = vcl::Make<vcl::TLabel>(u"lb_no", form, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  return f;
}

// Filling also resets the choice, so a stored alarm has to be selected after this call.
void TPlanEntryFields::FillAlarm() {
  cx_alarm->Items().Clear();
  for (vcl::TLabel* l : lb_alarms) cx_alarm->Items().Add(l->Caption());
  cx_alarm->SetItemIndex(0);
}

// Each autofill follows the filling of its list and replaces the text that was kept there. Without
// dm9000 the owner list is left alone, and AutofillOn is false as well.
void TPlanEntryFields::FillLists(TMainWindowServices& w, Tdm9600& dm, bool autofill) {
  FillList(*cx_type, *dm.tbhv_plan_type, u"hv_plan_type_desc");
  if (autofill && AutofillOn()) Autofill(w, *cx_type, 2);
  if (dm9000) FillList(*cx_owner, *dm9000->tbhv_syst_owner, u"hv_syst_owner_desc");
  if (autofill && AutofillOn()) Autofill(w, *cx_owner, 1);
}

void TPlanEntryFields::ShowTimes(platform::TDateTime start, platform::TDateTime end) {
  ShowTime(*cx_from_hour, *cx_from_minu, start);
  ShowTime(*cx_to_hour, *cx_to_minu, end);
}

void TPlanEntryFields::ShowOccurrences(TMainWindowServices& w, int64_t n) {
  pn_occs->SetCaption(PlanCountLine(n, w.FormatSettings.ThousandSeparator, MainCaption(w, u"lb_plan_entry_one"),
                                    MainCaption(w, u"lb_plan_entry_more")));
  pn_occ_yesno->SetCaption(n > 1 ? lb_yes->Caption() : lb_no->Caption());
  pn_occ_yesno->Font().SetColor(0x000000);
}

// A TDateTime counts days, so the time is added as a fraction: 09:30 adds about 0.3958.
platform::TDateTime TPlanEntryFields::Start() const {
  return dt1->Date() + PlanListTime(*cx_from_hour, *cx_from_minu);
}

platform::TDateTime TPlanEntryFields::End() const {
  return dt1->Date() + PlanListTime(*cx_to_hour, *cx_to_minu);
}

// Changes the controls as well as reading them: an emptied type shows "-" afterwards, the same
// text that goes into the row.
TPlanEntry TPlanEntryFields::TakeEntry(platform::TDateTime now) {
  // Written back as they are stored, before the look-ups run.
  cx_type->SetText(StoredText(cx_type->Text()));
  cx_owner->SetText(StoredText(cx_owner->Text()));
  ed_desc->SetText(StoredText(ed_desc->Text()));
  ed_info->SetText(StoredText(ed_info->Text()));
  return {.Desc = ed_desc->Text(),
          .Info = ed_info->Text(),
          .Type = cx_type->Text(),
          .Owner = cx_owner->Text(),
          .Date = dt1->Date(),
          .From = PlanListTime(*cx_from_hour, *cx_from_minu),
          .To = PlanListTime(*cx_to_hour, *cx_to_minu),
          .Alarm = cx_alarm->ItemIndex(),
          .Registered = now};
}

std::u16string PlanMessageText(TMainWindowServices& w, vcl::TForm& form, int32_t formNumber, int32_t code,
                               const char16_t* carrier) {
  // Compared by characters, not by pointer. Every carrier other than lb_msg1 is paired with the
  // label lb_msg2.
  const bool first = carrier == std::u16string_view(u"lb_msg1");
  return w.proc_search_one_multi_text(carrier, formNumber, code, &form, first ? w.lb_msg1 : w.lb_msg2);
}

// Any answer other than mrYes counts as a No.
bool PlanAskYes(TMainWindowServices& w, vcl::TForm& form, int32_t formNumber, int32_t code) {
  return w.Hvco_Click(u"[M" + platform::IntToStr(code) + u"] " + PlanMessageText(w, form, formNumber, code),
                      vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) == vcl::mrYes;
}

void PlanEntryCloseQuery(vcl::TForm& form, int32_t formNumber, int32_t code, bool changed,
                         const TPlanEntryFields& fields, bool& canClose) {
  TMainWindowServices* w = MainWindowServices();
  canClose = true;
  // An unchanged entry closes without a question, and so does a changed one when there is no main
  // window to ask through.
  if (changed && w && !PlanAskYes(*w, form, formNumber, code)) {
    canClose = false;
    form.SetActiveControl(fields.ed_desc);
    return;
  }
  if (!dm9600) return;
  // Reached only when the form really closes, since after a No the pending rule must still be
  // there for a later save. A series already saved has stat id 0 and is no longer pending.
  dm9600->quhv_plan_hist_full->Close();
  PlanInTransaction(*dm9600, [] { PlanDiscardPending(*dm9600); });
}

}  // namespace dovra

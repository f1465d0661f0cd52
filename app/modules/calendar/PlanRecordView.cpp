/*
 * Lays out and fills the panels that show one appointment. MakePlanRecordView creates the controls
 * and returns their pointers; LoadPlanRecordView needs that struct, reads the row of the given id
 * and writes its values as captions. PlanCurrentHistId turns the calendar table's position into
 * such an id.
 */
#include "app/modules/calendar/PlanRecordView.h"

#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace vcl = platform::vcl;

TPlanRecordView MakePlanRecordView(vcl::TForm* form, vcl::TWinControl* area, int32_t width) {
  TPlanRecordView v;
  constexpr int32_t kLabel = 100, kRow = 30;
  // With a width of 400, x is 108 and full is 284, which leaves the registered field 98.
  const int32_t x = 8 + kLabel, full = width - x - 8;
  int32_t top = 8;
  // Each call puts a label at the running top, moves top down by 30 and returns the old value, so
  // the order of the calls is the order of the rows. Nine calls end at 278, which is
  // kPlanRecordViewHeight; another row must raise that constant too.
  const auto row = [&](const char16_t* label, vcl::TLabel*& l) {
    l = MakePlanLabel(label, area, 8, top, kLabel - 4);
    const int32_t at = top;
    top += kRow;
    return at;
  };
  int32_t y = row(u"lb_ref", v.lb_ref);
  v.pn_reference = MakePlanField(u"pn_reference", area, x, y, 90);
  v.lb_regdate = MakePlanLabel(u"lb_regdate", area, x + 96, y, 88);
  v.pn_registered = MakePlanField(u"pn_registered", area, x + 186, y, full - 186);
  v.pn_desc = MakePlanField(u"pn_desc", area, x, row(u"lb_desc", v.lb_desc), full);
  v.pn_type = MakePlanField(u"pn_type", area, x, row(u"lb_type", v.lb_type), full);
  v.pn_owner = MakePlanField(u"pn_owner", area, x, row(u"lb_owner", v.lb_owner), full);
  v.pn_date = MakePlanField(u"pn_date", area, x, row(u"lb_fromdate", v.lb_fromdate), full);
  y = row(u"lb_fromtime", v.lb_fromtime);
  v.pn_fromtime = MakePlanField(u"pn_fromtime", area, x, y, 60);
  v.lb_totime = MakePlanLabel(u"lb_totime", area, x + 96, y, 88);
  v.pn_totime = MakePlanField(u"pn_totime", area, x + 186, y, 60);
  y = row(u"lb_alarm", v.lb_alarm);
  v.pn_alarm = MakePlanField(u"pn_alarm", area, x, y, 60);
  v.pn_alarmdate = MakePlanField(u"pn_alarmdate", area, x + 66, y, full - 66);
  v.pn_info = MakePlanField(u"pn_info", area, x, row(u"lb_info", v.lb_info), full);
  y = row(u"lb_occurences", v.lb_occurences);
  v.pn_occ_yesno = MakePlanField(u"pn_occ_yesno", area, x, y, 60);
  v.pn_occs = MakePlanField(u"pn_occs", area, x + 66, y, full - 66);
  v.lb_yes = vcl::Make<vcl::TLabel>(u"lb_yes", form, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  v.lb_no = vcl::Make<vcl::TLabel>(u"lb_no", form, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  return v;
}

int32_t PlanCurrentHistId(Tdm9600& dm) {
  dve::TDVETable& hist = *dm.tbhv_plan_hist;
  // A closed table counts as having no current row; it is not opened here.
  if (!hist.Active() || hist.IsEmpty()) return 0;
  return hist.FieldByName(u"hv_plan_hist_id")->AsInteger();
}

TPlanFullRow LoadPlanRecordView(TMainWindowServices& w, Tdm9600& dm, TPlanRecordView& v, int32_t histId) {
  // The flag is read once, so the closing status call is made exactly when the opening one was, on
  // the early return too.
  const bool bracket = !w.vgb_busy;
  if (bracket) w.proc_status(1, u"R");
  platform::TScopeExit ready([&] {
    if (bracket) w.proc_status(0, u"G");
  });
  // Set before the row is read, because the occurrence panel copies its word from one of these two
  // captions.
  v.lb_yes->SetCaption(PlanYesWord(w));
  v.lb_no->SetCaption(PlanNoWord(w));
  dve::TDVEQuery& view = *dm.quhv_plan_hist_view;
  // A closed view opens afresh; an open one is read again.
  if (view.Active())
    view.Refresh();
  else
    view.Open();
  // This only moves the view's cursor; the panels take their values from PlanOpenFull below.
  view.Locate(u"hv_plan_hist_id", platform::Variant(histId), 0);
  TPlanFullRow row;
  // When the row can't be read, the panels keep their earlier captions, so the caller has to test
  // the returned Id.
  if (!PlanOpenFull(dm, histId, row)) return {};
  const auto hhnn = [&w](platform::TDateTime t) { return platform::FormatDateTime(u"hh:nn", t, w.FormatSettings); };
  v.pn_reference->SetCaption(row.Reference);
  v.pn_registered->SetCaption(w.proc_show_registered_date(row.Registered));
  v.pn_type->SetCaption(PlanShownText(row.MyType));
  v.pn_desc->SetCaption(PlanShownText(row.Description));
  v.pn_owner->SetCaption(PlanShownText(row.Owner));
  v.pn_info->SetCaption(PlanShownText(row.MyInfo));
  v.pn_date->SetCaption(w.proc_global_datecaption(row.MyDateTime));
  v.pn_alarmdate->SetCaption(w.proc_global_datecaption(row.MyDateAlertTime));
  v.pn_fromtime->SetCaption(hhnn(row.MyDateTime));
  v.pn_totime->SetCaption(hhnn(row.MyDateEndTime));
  v.pn_alarm->SetCaption(hhnn(row.MyDateAlertTime));
  v.pn_occ_yesno->Font().SetColor(0x000000);
  // A series shows its count and the "more" words, a single appointment the "one" words.
  if (row.MultiYesNo) {
    const int64_t n = PlanSeriesCount(dm, row.MultiId);
    v.pn_occs->SetCaption(CountCaption(n, w.FormatSettings.ThousandSeparator) + u" " +
                          MainCaption(w, u"lb_plan_entry_more"));
    v.pn_occ_yesno->SetCaption(v.lb_yes->Caption());
  } else {
    v.pn_occs->SetCaption(MainCaption(w, u"lb_plan_entry_one"));
    v.pn_occ_yesno->SetCaption(v.lb_no->Caption());
  }
  return row;
}

}  // namespace dovra

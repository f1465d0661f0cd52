/*
 * Turns due appointment alerts into rows of the alert list and later marks those rows handled, in
 * one pass driven by a timer. A run first checks whether it may work at all, then does its
 * database work in a single transaction: raise, run the update statement, reopen the alert table,
 * expire, run the delete statement. That order matters, because each stage reads what the one
 * before it left. A flag set inside the transaction decides whether the window is refreshed
 * afterwards.
 */
#include "app/modules/calendar/PlanAlarm.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "app/modules/calendar/PlanFormData.h"
#include "app/overview/Alerts.h"
#include "app/overview/Detours.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace {

std::u16string TwoDigits(int n) {
  return (n < 10 ? u"0" : u"") + platform::IntToStr(n);
}

// The days a calendar alert stays, 1 to 5 (5 without a setting).
int32_t KeptDays() {
  dve::TDVETable* master = dm9000 ? dm9000->tbhv_syst_master : nullptr;
  // Without an open, filled settings table the field is never read and the default applies.
  if (!master || !master->Active() || master->IsEmpty()) return 5;
  const int32_t days = master->FieldByName(u"hv_syst_master_keep_plan_alerts_days")->AsInteger();
  // A value out of range is not moved to the nearest limit: 0 and 9 both give 5.
  return days >= 1 && days <= 5 ? days : 5;
}

}  // namespace

std::u16string PlanAlertText(TMainWindowServices& w, platform::TDateTime alert, const std::u16string& desc,
                             const std::u16string& info) {
  int h, n, s, ms;
  platform::DecodeTime(alert, h, n, s, ms);
  // An alert at 9:05 reads "09:05" here, since both numbers are padded to two digits.
  return w.proc_search_one_multi_text(u"lb_msg1", 1000, 100061, &w, w.lb_msg1) + u" " +
         w.proc_global_datecaption(alert) + u" - " + TwoDigits(h) + u":" + TwoDigits(n) + u" : " + desc +
         PlanAlertInfoPart(info);
}

std::u16string PlanAlertInfoPart(const std::u16string& info) {
  // The forms keep an empty information as "-", which is no information.
  const std::u16string shown = platform::Trim(info);
  // Trimming serves the test only: " - " yields nothing, while " Room 2" is appended with its
  // blank as "/ Room 2".
  return shown.empty() || shown == u"-" ? std::u16string() : u"/" + info;
}

void PlanAlarmRun(TMainWindowServices& w, Tdm9600& dm) {
  // Set ahead of the early returns, so that a skipped run is also tried again a minute later.
  if (auto* timer = w.NamedAs<platform::vcl::TTimer>(u"tm_plan")) timer->SetInterval(60000);
  if (!w.vgb_started) return;
  if (auto* stat = ops::Control(w.Named(u"pn_bott_stat")); stat && stat->Color() == 255) return;
  if (platform::vcl::TForm* list = w.FindForm(u"fm9930"); list && list->Visible()) return;
  // Read once, so that all alerts of a run carry the same added time and expiry is measured from
  // that moment too.
  const platform::TDateTime now = platform::Clock().Now();
  bool changed = false;

  // One transaction for the run: thousands of alerts raised or ended at
  // once (the 2014 migrations raise every appointment again) are one commit,
  // not one each.
  PlanInTransaction(dm, [&] {
    // Raising, in the order of the alert times.
    dve::TDVEQuery& due = *dm.quhv_plan_alert_select;
    due.Close();
    due.Open();
    const std::u16string viewText = ops::Caption(w.Named(u"lb_view_plan"));
    for (due.First(); !due.Eof(); due.Next()) {
      const platform::TDateTime alert = due.FieldByName(u"hv_plan_hist_alert_datetime")->AsDateTime();
      overview::InsertAlert(w, {.View = u"plan",
                                .ViewText = viewText,
                                .Detail = u"hist",
                                .ViewId = due.FieldByName(u"hv_plan_hist_id")->AsInteger(),
                                .Message = PlanAlertText(w, alert, due.FieldByName(u"hv_plan_hist_desc")->AsString(),
                                                         due.FieldByName(u"hv_plan_hist_info")->AsString()),
                                .DateTime = alert,
                                .Added = now});
      changed = true;
    }
    due.Close();
    // Runs after the walk has closed its query, and before the done query below is opened.
    dm.quhv_plan_alert_update->ExecSQL();
    dve::TDVETable& alerts = *dm9000->tbhv_syst_alert;
    alerts.Close();
    alerts.Open();
    alerts.First();

    // Expiry: the kept days after the alert time, on each appointment's first
    // "plan" alert in the table's order (found in one walk of the alerts, not
    // one search of them per appointment).
    const int32_t days = KeptDays();
    // Keyed by appointment id; try_emplace ignores later alerts of the same id, which keeps the
    // first one.
    std::unordered_map<int32_t, platform::TBookmark> firstAlert;
    {
      const platform::TField* view = alerts.FieldByName(u"hv_syst_alert_view");
      const platform::TField* viewId = alerts.FieldByName(u"hv_syst_alert_view_id");
      for (alerts.First(); !alerts.Eof(); alerts.Next())
        if (!viewId->IsNull() && view->AsString() == u"plan")
          firstAlert.try_emplace(viewId->AsInteger(), alerts.GetBookmark());
    }
    dve::TDVEQuery& done = *dm.quhv_plan_alert_select_done;
    done.Close();
    done.Open();
    for (done.First(); !done.Eof(); done.Next()) {
      // With 5 days kept, an alert of the 10th at 09:00 expires once the 15th at 09:00 has passed,
      // not at that exact moment.
      if (!(now - days > done.FieldByName(u"hv_plan_hist_alert_datetime")->AsDateTime())) continue;
      const auto first = firstAlert.find(done.FieldByName(u"hv_plan_hist_id")->AsInteger());
      if (first == firstAlert.end()) continue;
      alerts.GotoBookmark(first->second);
      // A row already handled is not written again and causes no refresh.
      if (!alerts.FieldByName(u"hv_syst_alert_handled")->AsBoolean()) {
        alerts.Edit();
        alerts.FieldByName(u"hv_syst_alert_handled")->SetAsBoolean(true);
        alerts.Post();
        changed = true;
      }
    }
    done.Close();
    dm.quhv_plan_alert_delete_done->ExecSQL();
  });

  if (!changed) return;
  overview::ShowAlertCount(w);
  const platform::vcl::TForm* overlay = w.FindForm(u"fm5000");
  // The messages are reloaded only while their panel is in view, not covered by the fm5000 form
  // and not in the middle of a page change; the count above is updated regardless.
  if (ops::Visible(w.Named(u"pn_over")) && !(overlay && overlay->Visible()) && !w.vgb_page_changing) {
    if (auto& messages = overview::Command(w, u"bts_over_messClick")) messages(&w);
    ops::Repaint(w.Named(u"gr_over_data_123"));
  }
}

}  // namespace dovra

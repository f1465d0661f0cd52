// The appointment alarm run directly on a master copy, the clock on
// Tuesday 5 January 2016 10:00: due appointments raised in the order of
// their alert times with their text, expired alerts removed after the kept
// days, nothing while the window is busy, the alert list shows or the
// start has not ended, and the bar refreshed only when something changed.
#include <gtest/gtest.h>

#include "app/modules/calendar/PlanAlarm.h"
#include "app/modules/calendar/tests/CalendarTesting.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra::testing {
namespace {

using platform::EncodeDate;
using platform::EncodeTime;

platform::TDateTime At(int d, int h, int n) {
  return EncodeDate(2016, 1, d) + EncodeTime(h, n, 0, 0);
}

struct Alarm : CalendarFixture {
  Alarm() {
    seams.clock.SetNow(At(5, 10, 0));
    window->vgd_today = At(5, 10, 0);
    window->vgb_started = true;
    timer = vcl::Make<vcl::TTimer>(u"tm_plan", window.get());
    timer->SetInterval(30000);
    count = vcl::Make<vcl::TLabel>(u"lb_stat_total_alert", window.get());
    system->tbhv_syst_alert->Open();
    system->tbhv_syst_master->Open();
  }
  int32_t Due(const std::u16string& desc, platform::TDateTime alert, const std::u16string& info = u"") {
    const int32_t id = AddRow({.Catg = u"A", .At = alert, .Desc = desc, .Info = info});
    Exec(u"UPDATE hv_plan_hist SET hv_plan_hist_alert_datetime = :a WHERE hv_plan_hist_id = " + platform::IntToStr(id),
         alert);
    return id;
  }
  void Exec(const std::u16string& sql, platform::TDateTime a) {
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(sql);
    q.ParamByName(u"a")->SetAsDateTime(a);
    q.ExecSQL();
  }
  void KeepDays(int days) {
    CalendarFixture::Exec(u"UPDATE hv_syst_master SET hv_syst_master_keep_plan_alerts_days = " +
                          platform::IntToStr(days));
    system->tbhv_syst_master->Refresh();
  }
  // The "plan" alerts as (calendar row, message), in the table's order.
  std::vector<std::pair<int32_t, std::u16string>> Alerts() {
    dve::TDVETable& t = *system->tbhv_syst_alert;
    t.Refresh();
    std::vector<std::pair<int32_t, std::u16string>> out;
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName(u"hv_syst_alert_view")->AsString() == u"plan")
        out.emplace_back(t.FieldByName(u"hv_syst_alert_view_id")->AsInteger(),
                         t.FieldByName(u"hv_syst_alert_message")->AsString());
    return out;
  }
  void Run() { PlanAlarmRun(*window, *dm); }
  vcl::TTimer* timer = nullptr;
  vcl::TLabel* count = nullptr;
};

TEST_F(Alarm, DueAppointmentsAreRaisedInTheOrderOfTheirAlertTimes) {
  const int32_t dentist = Due(u"Dentist", At(5, 9, 0), u"Room 4");
  const int32_t early = Due(u"Bakery", At(5, 8, 30));
  Due(u"Later", At(5, 11, 0));
  Run();
  const auto alerts = Alerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].first, early);
  EXPECT_EQ(alerts[1].first, dentist);
  EXPECT_EQ(alerts[1].second,
            window->proc_search_one_multi_text(u"lb_msg1", 1000, 100061, window.get(), window->lb_msg1) + u" " +
                window->proc_global_datecaption(At(5, 9, 0)) + u" - 09:00 : Dentist/Room 4");
  EXPECT_EQ(timer->Interval(), 60000u);
  EXPECT_EQ(count->Caption(), u"2");
  // Raised once: the next run finds nothing due and touches nothing.
  count->SetCaption(u"untouched");
  Run();
  EXPECT_EQ(Alerts().size(), 2u);
  EXPECT_EQ(count->Caption(), u"untouched");
}

TEST_F(Alarm, TheAlertsTimeHasAColonWhateverTheTimeSeparator) {
  for (const char16_t separator : {u':', u'.'}) {
    SCOPED_TRACE(static_cast<int>(separator));
    window->FormatSettings.TimeSeparator = separator;
    CalendarFixture::Exec(u"DELETE FROM hv_syst_alert");
    Due(u"Dentist", At(5, 9, 5), u"Room 4");
    Run();
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].second,
              window->proc_search_one_multi_text(u"lb_msg1", 1000, 100061, window.get(), window->lb_msg1) + u" " +
                  window->proc_global_datecaption(At(5, 9, 5)) + u" - 09:05 : Dentist/Room 4");
  }
}

TEST_F(Alarm, AnEmptyInformationLeavesNoSlashAndNoDash) {
  // The forms save an empty information as "-".
  struct Case {
    const char16_t* Info;
    const char16_t* Tail;
  } cases[] = {{u"-", u"Call grandma"},
               {u"", u"Call grandma"},
               {u" - ", u"Call grandma"},
               {u"Room 4", u"Call grandma/Room 4"},
               {u"-2 floors", u"Call grandma/-2 floors"}};
  for (const Case& c : cases) {
    CalendarFixture::Exec(u"DELETE FROM hv_syst_alert");
    Due(u"Call grandma", At(5, 9, 0), c.Info);
    Run();
    ASSERT_EQ(Alerts().size(), 1u) << platform::Utf16ToUtf8(c.Info);
    EXPECT_EQ(Alerts()[0].second,
              window->proc_search_one_multi_text(u"lb_msg1", 1000, 100061, window.get(), window->lb_msg1) + u" " +
                  window->proc_global_datecaption(At(5, 9, 0)) + u" - 09:00 : " + c.Tail)
        << platform::Utf16ToUtf8(c.Info);
  }
}

TEST_F(Alarm, AlertsGoTheKeptNumberOfDaysAfterTheirTime) {
  KeepDays(1);
  Due(u"Yesterday", At(4, 8, 0));
  Run();
  EXPECT_TRUE(Alerts().empty());  // raised and gone in one run
  KeepDays(5);
  const int32_t past = Due(u"Older", At(4, 8, 0));
  Run();
  ASSERT_EQ(Alerts().size(), 1u);
  seams.clock.SetNow(At(9, 8, 0));
  Run();
  EXPECT_EQ(Alerts().size(), 1u);
  seams.clock.SetNow(At(9, 8, 1));
  Run();
  EXPECT_TRUE(Alerts().empty()) << past;
}

// A run ends an expired appointment's first "plan" alert in the table's
// order: an earlier handled copy holds the later one back a run; another
// view's alert, or one of another spelling, on the same row stays.
TEST_F(Alarm, ARunEndsTheFirstPlanAlertOfAnExpiredAppointment) {
  const int32_t old = Due(u"Older", At(1, 8, 0));
  const int32_t kept = Due(u"Recent", At(4, 8, 0));
  Run();
  ASSERT_EQ(Alerts().size(), 2u);
  const std::u16string row = platform::IntToStr(old);
  CalendarFixture::Exec(u"DELETE FROM hv_syst_alert");
  for (const char16_t* values :
       {u"'plan', TRUE, 'first'", u"'plan', FALSE, 'second'", u"'Plan', FALSE, 'spelt'", u"'docs', FALSE, 'd'"})
    CalendarFixture::Exec(
        u"INSERT INTO hv_syst_alert (hv_syst_alert_view_id, hv_syst_alert_view, hv_syst_alert_handled, "
        u"hv_syst_alert_message) VALUES (" +
        row + u", " + values + u")");
  CalendarFixture::Exec(
      u"INSERT INTO hv_syst_alert (hv_syst_alert_view_id, hv_syst_alert_view, hv_syst_alert_message) VALUES (" +
      platform::IntToStr(kept) + u", 'plan', 'kept')");
  auto messages = [this] {
    dve::TDVETable& t = *system->tbhv_syst_alert;
    t.Refresh();
    std::vector<std::u16string> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName(u"hv_syst_alert_message")->AsString());
    return out;
  };
  seams.clock.SetNow(At(6, 9, 0));  // the older one past the five kept days
  Run();
  EXPECT_EQ(messages(), (std::vector<std::u16string>{u"second", u"spelt", u"d", u"kept"}));
  Run();
  EXPECT_EQ(messages(), (std::vector<std::u16string>{u"spelt", u"d", u"kept"}));
}

TEST_F(Alarm, NothingIsRaisedWhileBusyOrBeforeTheStartAndTheNextRunCatchesUp) {
  Due(u"Dentist", At(5, 9, 0));
  auto* stat = ops::Control(window->FindComponent(u"pn_bott_stat"));
  ASSERT_NE(stat, nullptr);
  stat->SetColor(255);
  Run();
  EXPECT_TRUE(Alerts().empty());
  stat->SetColor(0x727272);
  {
    vcl::TForm list(nullptr, u"fm9930");
    list.Show();
    Run();
    EXPECT_TRUE(Alerts().empty());
  }
  window->vgb_started = false;
  Run();
  EXPECT_TRUE(Alerts().empty());
  window->vgb_started = true;
  Run();
  EXPECT_EQ(Alerts().size(), 1u);
  // Once the alert list deleted them, only a new due one comes.
  CalendarFixture::Exec(u"DELETE FROM hv_syst_alert");
  Run();
  EXPECT_TRUE(Alerts().empty());
  const int32_t fresh = Due(u"Call", At(5, 9, 45));
  Run();
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].first, fresh);
}

}  // namespace
}  // namespace dovra::testing

// The main window's clock, day check and date header, and the help
// commands, over a copy of the built master's texts and the test clock.
#include <cmath>

#include "app/startup/MainWindowRoutines.h"
#include "app/startup/tests/StartupTesting.h"
#include "platform/db/Fields.h"
#include "platform/os/Clock.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;

// The added half millisecond (a day has 86400000) guards against rounding: a time stored a hair
// too low would otherwise decode as the millisecond before, and 9:05:00 could read as 9:04.
platform::TDateTime At(int year, int month, int day, int h, int m, int s, int ms = 0) {
  return platform::EncodeDate(year, month, day) + platform::EncodeTime(h, m, s, ms) + 0.5 / 86400000.0;
}

// Drives the main window's clock routines by hand and checks labels and calls. Callbacks write
// their names into window->Calls, so a test can compare both which work ran and in what order.
class ClockTest : public MasterFixture {
 protected:
  // The controls are made before the routines are installed, and the recorders are set afterwards,
  // so they stand whatever InstallStartupRoutines assigns.
  void SetUp() override {
    for (const char16_t* name :
         {u"lb_realtime", u"lb_realtimeq", u"lb_realdate", u"lb_realdateq", u"lb_stat_total_alert", u"lb_plan_today",
          u"lb_plan_today_top", u"lb_plan_today_bottom", u"lb_stat_total_history"})
      Ensure<vcl::TLabel>(*window, name);
    // The panels start hidden; a test that needs the calendar panel shows pn_plan itself.
    for (const char16_t* name : {u"pn_plan", u"pn_medc", u"bts_plan_set_today_tile"})
      Ensure<vcl::TPanel>(*window, name).SetVisible(false);
    for (const char16_t* name : {u"bt_plan_today", u"bt_over_stat_history"}) Ensure<vcl::TButton>(*window, name);
    // This caption is the word in front of the date in headers such as "Today (March 5, 2016)".
    window->Get<vcl::TLabel>(u"lb_plan_today").SetCaption(u"Today");
    // Hidden at first, so that finding it visible in the history test proves the routine showed
    // it.
    window->Get<vcl::TButton>(u"bt_over_stat_history").SetVisible(false);
    InstallStartupRoutines(*window);
    window->Medc_Inform_Usage = [this](platform::TObject*) { window->Calls.push_back("intake"); };
    window->Medc_Check_And_Update_End = [this](platform::TObject*) { window->Calls.push_back("medicines ended"); };
    window->proc_start_alerts = [this](const std::u16string& from) { window->Calls.push_back("alerts " + Utf8(from)); };
  }
  // Calls the handler directly, so no test waits for a real timer and time moves only when a test
  // sets it.
  void TickAt(platform::TDateTime now) {
    seams.clock.SetNow(now);
    window->tm_realtimeTimer(window.get());
  }
  // The cast is to a reference, so a component that isn't a control throws instead of giving an
  // empty caption.
  std::string Caption(const char16_t* name) {
    return Utf8(dynamic_cast<vcl::TControl&>(*window->FindComponent(name)).Caption());
  }
  // The window is shown either way; only the panel differs, which makes the panel the condition
  // under test.
  void StartScreen(bool shown) {
    window->Show();
    window->Get<vcl::TPanel>(u"apn_global").SetVisible(shown);
  }
};

TEST_F(ClockTest, ANewMinuteOnTheLabelsAndTheIntakeCheckOnlyWhileReminded) {
  vcl::TForm overlay(nullptr, u"fm5000");
  auto* time5000 = vcl::Make<vcl::TLabel>(u"lb_realtimeq5000", &overlay);
  auto* date5000 = vcl::Make<vcl::TLabel>(u"lb_realdateq5000", &overlay);
  window->RegisterLink(TOverlayLink{.Form = &overlay,
                                    .pb_progress_mainmenuq5000 = vcl::Make<TTestBar>(u"pb", &overlay),
                                    .lb_progressq5000 = vcl::Make<vcl::TLabel>(u"lb", &overlay)});
  // One second before the minute changes, with reminders still off: labels are written, but no
  // intake check is recorded.
  TickAt(At(2016, 3, 5, 9, 4, 59));
  EXPECT_EQ(Caption(u"lb_realtime"), "9:04");
  EXPECT_EQ(Caption(u"lb_realtimeq"), "9:04");
  EXPECT_EQ(Caption(u"lb_realdate"), "Saturday, March 5, 2016");
  EXPECT_EQ(Caption(u"lb_realdateq"), "Saturday, March 5, 2016");
  EXPECT_EQ(time5000->Caption(), u"");  // the overlay is not showing
  EXPECT_TRUE(window->Calls.empty());

  overlay.Show();
  window->vgb_medc_remind = true;
  // One second later the minute is new, reminders are on and the overlay shows, so its labels
  // follow and the intake check runs once.
  TickAt(At(2016, 3, 5, 9, 5, 0));
  EXPECT_EQ(Caption(u"lb_realtime"), "9:05");
  EXPECT_EQ(Caption(u"lb_realtimeq"), "9:05");
  EXPECT_EQ(time5000->Caption(), u"9:05");
  EXPECT_EQ(date5000->Caption(), u"Saturday, March 5, 2016");
  EXPECT_EQ(window->Calls, std::vector<std::string>{"intake"});
  // The same minute writes nothing.
  window->Get<vcl::TLabel>(u"lb_realtimeq").SetCaption(u"kept");
  // Only 777 ms later, still 9:05. The marker text set above would be overwritten if the tick
  // wrote the label again.
  TickAt(At(2016, 3, 5, 9, 5, 0, 777));
  EXPECT_EQ(Caption(u"lb_realtimeq"), "kept");
  EXPECT_EQ(window->Calls.size(), 1u);
  window->vgb_medc_remind = false;
  // A new minute with reminders off: the label moves on, while the call count stays at 1.
  TickAt(At(2016, 3, 5, 9, 6, 0));
  EXPECT_EQ(Caption(u"lb_realtime"), "9:06");
  EXPECT_EQ(window->Calls.size(), 1u);
  overlay.Hide();
}

TEST_F(ClockTest, ANewDayWithTheStartScreenShowingRunsTheDayChangeWorkOnce) {
  // Clears the master's own alerts, so the total expected below is exactly the two rows inserted
  // here.
  Exec(u"DELETE FROM hv_syst_alert");
  for (int i = 0; i < 2; ++i)
    Exec(u"INSERT INTO hv_syst_alert (hv_syst_alert_view, hv_syst_alert_message) VALUES ('plan', 'x')");
  dm9000->tbhv_syst_alert->Open();
  StartScreen(true);
  // This tick sets the starting day. Whatever it records is cleared next, leaving only the work of
  // the midnight tick.
  TickAt(At(2016, 3, 5, 23, 59, 59));
  window->Calls.clear();
  TickAt(At(2016, 3, 6, 0, 0, 0));
  // The whole list is compared, so the order counts as well: medicines are ended before the alerts
  // are started, and the totals come last.
  EXPECT_EQ(window->Calls, (std::vector<std::string>{"medicines ended", "alerts self", "tile", "totals all"}));
  EXPECT_EQ(Caption(u"lb_realdate"), "Sunday, March 6, 2016");
  EXPECT_EQ(Caption(u"lb_stat_total_alert"), "2");
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_stat_total_alert").Font().Style(), vcl::fsBold);
  EXPECT_TRUE(window->Get<vcl::TButton>(u"bt_over_stat_alert").Visible());
  TickAt(At(2016, 3, 6, 0, 0, 30));  // the same day: once
  EXPECT_EQ(window->Calls.size(), 4u);

  // No alerts: "0" in normal style and the button hidden; the calendar
  // panel's header follows while it shows.
  Exec(u"DELETE FROM hv_syst_alert");
  // The rows were deleted by a separate statement, so the open table must be refreshed before it
  // can count none.
  dm9000->tbhv_syst_alert->Refresh();
  window->Get<vcl::TPanel>(u"pn_plan").SetVisible(true);
  window->Calls.clear();
  TickAt(At(2016, 3, 7, 0, 0, 0));
  EXPECT_EQ(Caption(u"lb_stat_total_alert"), "0");
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_stat_total_alert").Font().Style(), 0);
  EXPECT_FALSE(window->Get<vcl::TButton>(u"bt_over_stat_alert").Visible());
  EXPECT_EQ(Caption(u"bt_plan_today"), "Today (March 7, 2016)");
}

// The same midnight as in the test before, but with the panel hidden: time and date still change,
// and no day-change work is recorded. "0:00" also shows that the hour has no leading zero.
TEST_F(ClockTest, WithTheStartScreenHiddenOnlyTheLabelsChange) {
  StartScreen(false);
  TickAt(At(2016, 3, 5, 23, 59, 59));
  TickAt(At(2016, 3, 6, 0, 0, 0));
  EXPECT_EQ(Caption(u"lb_realdate"), "Sunday, March 6, 2016");
  EXPECT_EQ(Caption(u"lb_realtime"), "0:00");
  EXPECT_TRUE(window->Calls.empty());
}

TEST_F(ClockTest, TheDayCheckComparesWholeDates) {
  int headers = 0;
  // Replaces the header routine with a counter, so each day change found can be counted.
  window->proc_show_date_in_top = [&](platform::TObject*) { ++headers; };
  window->vgd_today = At(2016, 3, 5, 9, 0, 0);
  seams.clock.SetNow(At(2016, 3, 6, 0, 0, 1));
  // Until the program has started, a check must neither redraw the header nor move vgd_today;
  // otherwise the change would be lost for the first check after the start.
  window->vgb_started = false;
  window->tm_daycheckTimer(window.get());
  EXPECT_EQ(headers, 0);
  EXPECT_DOUBLE_EQ(window->vgd_today, At(2016, 3, 5, 9, 0, 0));

  window->vgb_started = true;
  // Only about 15 hours separate the two times, yet the date differs, so the change must be found.
  // Comparing elapsed time against 24 hours would miss it.
  window->tm_daycheckTimer(window.get());
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(window->Calls, std::vector<std::string>{"totals all"});
  EXPECT_DOUBLE_EQ(window->vgd_today, seams.clock.Now());
  // vgd_today now holds the clock's time, so a second check on the same day does nothing.
  window->tm_daycheckTimer(window.get());
  EXPECT_EQ(headers, 1);
  // The same day of the next month is a new day.
  seams.clock.SetNow(At(2016, 4, 6, 8, 0, 0));
  // Both dates are the 6th; a comparison of day numbers alone would see no change from March to
  // April.
  window->tm_daycheckTimer(window.get());
  EXPECT_EQ(headers, 2);
}

TEST_F(ClockTest, TheDateHeaderOfTheCalendarAndTheStartScreen) {
  seams.clock.SetNow(At(2016, 3, 5, 9, 5, 0));
  window->vgd_today = seams.clock.Now();
  // The tile's enabled state decides the colour of the small labels: white here, vgc_dimmed when
  // it is disabled below.
  window->Get<vcl::TPanel>(u"bts_plan_set_today_tile").SetEnabled(true);
  window->proc_show_date_in_top(window.get());
  EXPECT_EQ(Caption(u"bt_plan_today"), "Today (March 5, 2016)");
  EXPECT_EQ(Caption(u"bts_plan_set_today_tile"), "5");
  EXPECT_EQ(Caption(u"lb_plan_today_top"), "Sat.");
  EXPECT_EQ(Caption(u"lb_plan_today_bottom"), "Mar.");
  EXPECT_EQ(Caption(u"lb_hvco_fulltoday"), "March 5, 2016");
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_plan_today_top").Font().Color(), vcl::clWhite);
  // vgd_today is left at 5 March while the clock moves to 9 May; the captions expected below
  // follow the clock.
  seams.clock.SetNow(At(2016, 5, 9, 9, 5, 0));
  window->Get<vcl::TPanel>(u"bts_plan_set_today_tile").SetEnabled(false);
  window->proc_show_date_in_top(window.get());
  // Shortened names end in a full stop, as in "Mar." and "Mon."; May is complete with three
  // letters and gets none.
  EXPECT_EQ(Caption(u"lb_plan_today_bottom"), "May");
  EXPECT_EQ(Caption(u"lb_plan_today_top"), "Mon.");
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_plan_today_top").Font().Color(), window->vgc_dimmed);
}

TEST_F(ClockTest, TheHistoryMessageAboutAndWhatsNew) {
  window->mm_help_hvcoShow(window.get());
  // Moves to the first record before its field is read, so the check doesn't depend on where the
  // routine left the table.
  dm9000->tbhv_syst_master->First();
  EXPECT_TRUE(dm9000->tbhv_syst_master->FieldByName(u"hv_syst_master_history_message")->AsBoolean());
  EXPECT_TRUE(window->Get<vcl::TButton>(u"bt_over_stat_history").Visible());
  EXPECT_EQ(Caption(u"lb_stat_total_history"), "1");
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_stat_total_history").Font().Style(), vcl::fsBold);
  EXPECT_EQ(window->Calls, std::vector<std::string>{"tile"});
  EXPECT_FALSE(window->vgb_busy);

  vcl::TForm about(nullptr, u"fm9900");
  int shown = 0;
  // The script stands in for the user: it checks the form and sets a result, which ends the modal
  // showing.
  seams.driver.OnModal(u"fm9900", [&](vcl::TForm& f) {
    ++shown;
    EXPECT_EQ(f.Caption(), u"Dovra");
    f.SetModalResult(vcl::mrOk);
  });
  window->mm_help_aboutClick(window.get());
  EXPECT_EQ(shown, 1);
  // One placing for one showing: the window positions the form before it appears.
  EXPECT_EQ(window->Placed, 1);
  about.Show();  // showing already: not again (the driver fails a modal it has no script for)
  window->mm_help_aboutClick(window.get());
  EXPECT_EQ(shown, 1);
  about.Hide();

  vcl::TForm news(nullptr, u"fm0001");
  seams.driver.OnModal(u"fm0001", [&](vcl::TForm& f) {
    EXPECT_EQ(f.Height(), 500);
    EXPECT_EQ(f.Caption(), u".");
    f.SetModalResult(vcl::mrOk);
  });
  window->mm_help_newClick(window.get());
  // Catches what the scripts can't report themselves, such as a modal form that no script was
  // given for.
  EXPECT_TRUE(seams.driver.failures.empty());
}

}  // namespace
}  // namespace dovra::testing

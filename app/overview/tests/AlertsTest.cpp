// The alert rebuild over a dvfixture database: each signal's cases by
// view, id, text and date, the anniversary roll with its calendar row, the
// modes and their guards, the count the callers show and the owner's
// birthday greeting.
#include <filesystem>
#include <fstream>

#include "app/modules/documents/hv9400.h"
#include "app/overview/Alerts.h"
#include "app/overview/tests/OverviewTesting.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra::testing {
namespace {

namespace vcl = platform::vcl;
using overview::proc_start_alerts;
using platform::EncodeDate;
using platform::TDateTime;

std::u16string N(int64_t v) {
  return platform::IntToStr(v);
}

// The helpers write source rows straight into the database, Rebuild runs the code under test, and
// the results are read back from the tables. The cases are dated around the fixture's now, March
// 1, 2026 at 10:00, so moving that clock would change most expected texts and dates.
class Alerts : public OverviewFixture {
 protected:
  void Rebuild(const std::u16string& mode = u"self") { proc_start_alerts(*window, mode); }
  // The anniversary's id after its insertion.
  int32_t AddAnniversary(int32_t histId, const std::u16string& name, TDateTime date, TDateTime info,
                         int32_t owner = 0) {
    // date is the anniversary itself and info the earlier day its signal starts, five days ahead
    // in most cases. An owner of 0 links the row to no owner.
    Exec(
        u"INSERT INTO hv_peop_anni (hv_peop_anni_hist_id, hv_peop_anni_name, hv_peop_anni_date, "
        u"hv_peop_anni_info_date, hv_peop_anni_info_done, hv_peop_anni_owner_id, hv_peop_anni_type) VALUES (" +
        N(histId) + u", '" + name + u"', " + SqlDate(date) + u", " + SqlDate(info) + u", FALSE, " + N(owner) +
        u", 'Main')");
    // The highest id is the row just inserted as long as ids rise; the other helpers that return
    // an id rely on the same.
    return Value(u"SELECT MAX(hv_peop_anni_id) FROM hv_peop_anni").AsInteger();
  }
  TDateTime AnniversaryDate(int32_t id, const char16_t* field = u"hv_peop_anni_date") {
    return Value(u"SELECT " + std::u16string(field) + u" FROM hv_peop_anni WHERE hv_peop_anni_id = " + N(id))
        .AsDateTime();
  }
  // alert is the day the to-do is due and info the earlier day its signal starts. open and on are
  // separate conditions: a to-do raises an alert only with both true.
  int32_t AddTodo(const std::u16string& desc, TDateTime alert, TDateTime info, bool open = true, bool on = true) {
    Exec(
        u"INSERT INTO hv_todo_hist (hv_todo_hist_desc, hv_todo_hist_alert_date, hv_todo_hist_alert_info_date, "
        u"hv_todo_hist_outstand, hv_todo_hist_alertyesno, hv_todo_hist_reference) VALUES ('" +
        desc + u"', " + SqlDate(alert) + u", " + SqlDate(info) + u", " + (open ? u"TRUE" : u"FALSE") + u", " +
        (on ? u"TRUE" : u"FALSE") + u", 'T-00000001')");
    return Value(u"SELECT MAX(hv_todo_hist_id) FROM hv_todo_hist").AsInteger();
  }
  // kind decides whether the document may raise an alert at all: the tests get one for D and none
  // for Q on the same date.
  int32_t AddDocument(const std::u16string& kind, TDateTime alert) {
    Exec(
        u"INSERT INTO hv_docs_hist (hv_docs_hist_doctype, hv_docs_hist_docdesc, hv_docs_hist_alert_date, "
        u"hv_docs_hist_alertyesno, hv_docs_hist_docspass_info) VALUES ('Passport', 'Renewal', " +
        SqlDay(alert) + u", TRUE, '" + kind + u"')");
    return Value(u"SELECT MAX(hv_docs_hist_id) FROM hv_docs_hist").AsInteger();
  }
  // mode is stored with the item and comes back as the view of its alert, so a 'film' row is
  // looked up under film and a 'book' row under book.
  int32_t AddLent(const std::u16string& mode, TDateTime due) {
    Exec(
        u"INSERT INTO hv_book_hist (hv_book_hist_title, hv_book_hist_disc, hv_book_hist_lend, "
        u"hv_book_hist_lend_todate) VALUES ('Dune', '" +
        mode + u"', 0, " + SqlDate(due) + u")");
    return Value(u"SELECT MAX(hv_book_hist_id) FROM hv_book_hist").AsInteger();
  }
  // link is the name of the linking column, which lets one helper serve anniversaries, to-dos and
  // persons. The row gets no dates, so dates found in it later were written by the test or by the
  // rebuild.
  int32_t AddCalendarRow(const std::u16string& link, int32_t id) {
    Exec(u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_desc, " + link + u") VALUES ('P', 'row', " +
         N(id) + u")");
    return Value(u"SELECT MAX(hv_plan_hist_id) FROM hv_plan_hist").AsInteger();
  }
  // The text 'kept' marks an alert the rebuild did not write, so finding it afterwards shows that
  // the row was left standing.
  void AddAlert(const std::u16string& view, int32_t id) {
    Exec(u"INSERT INTO hv_syst_alert (hv_syst_alert_view, hv_syst_alert_view_id, hv_syst_alert_message) VALUES ('" +
         view + u"', " + N(id) + u", 'kept')");
  }
  // value goes into the statement as it is, so callers pass digits for a number. There is no
  // WHERE, so the whole master table is updated.
  void SetMaster(const std::u16string& field, const std::u16string& value) {
    Exec(u"UPDATE hv_syst_master SET " + field + u" = " + value);
  }
  // The alerts' texts about the row.
  std::vector<std::string> Texts(const std::string& view, int32_t id) {
    std::vector<std::string> texts;
    for (const TAlertRow& r : AlertsOf(view, id)) texts.push_back(r.Text);
    return texts;
  }
};

using Strings = std::vector<std::string>;

TEST_F(Alerts, AnniversariesRaiseByDayAndRollPastToday) {
  // An owner whose anniversaries are switched off. Eve's row belongs to it: she gets no alert, yet
  // her date still rolls like Anna's.
  Exec(u"INSERT INTO hv_syst_owner (hv_syst_owner_desc, hv_syst_owner_anniyn) VALUES ('No alerts', FALSE)");
  const int32_t quiet = Value(u"SELECT MAX(hv_syst_owner_id) FROM hv_syst_owner").AsInteger();
  struct Case {
    int32_t hist;
    std::u16string name;
    TDateTime date, info;
    int32_t owner;
    Strings first, second;  // the alerts of the first and the second rebuild
    TDateTime rolled;       // the date afterwards
  };
  // The text depends on the day: 100001 for a date passed, 100002 for today and 100003 for one to
  // come. Dates reached, today included, move to 2027 and raise nothing the second time. Cleo's
  // March 4 is still ahead, so it stays and is announced again.
  const std::vector<Case> cases = {
      {9001, u"Anna", March2026(1), March2026(1) - 5, 0, {"m1.100002 Anna."}, {}, EncodeDate(2027, 3, 1)},
      {9002,
       u"Bob",
       EncodeDate(2026, 2, 27),
       EncodeDate(2026, 2, 22),
       0,
       {"m1.100001 Bob m2.100001 February 27, 2026."},
       {},
       EncodeDate(2027, 2, 27)},
      {9003,
       u"Cleo",
       March2026(4),
       EncodeDate(2026, 2, 27),
       0,
       {"m1.100003 Cleo m2.100003 March 4, 2026. "},
       {"m1.100003 Cleo m2.100003 March 4, 2026. "},
       March2026(4)},
      // Seven years behind: one alert about this year's date, one roll past today.
      {9004,
       u"Dora",
       EncodeDate(2019, 2, 27),
       EncodeDate(2019, 2, 22),
       0,
       {"m1.100001 Dora m2.100001 February 27, 2026."},
       {},
       EncodeDate(2027, 2, 27)},
      {9005, u"Eve", March2026(1), March2026(1) - 5, quiet, {}, {}, EncodeDate(2027, 3, 1)},
  };
  // Two ids are in play: alerts are found by the person's hist id, dates by the id of the
  // anniversary's own row.
  std::vector<int32_t> ids;
  for (const Case& c : cases) ids.push_back(AddAnniversary(c.hist, c.name, c.date, c.info, c.owner));
  Rebuild();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(Utf8(cases[i].name));
    EXPECT_EQ(Texts("peop", cases[i].hist), cases[i].first);
    EXPECT_DOUBLE_EQ(AnniversaryDate(ids[i]), cases[i].rolled);
  }
  const std::vector<TAlertRow> anna = AlertsOf("peop", 9001);
  ASSERT_EQ(anna.size(), 1u);
  // At is the day of the anniversary, while Added is the moment of the rebuild.
  EXPECT_DOUBLE_EQ(anna[0].At, March2026(1));
  EXPECT_DOUBLE_EQ(anna[0].Added, March2026(1, 10));
  // The signal date moves with the anniversary and is counted back from the new date: March 1,
  // 2027 less five days is February 24.
  EXPECT_DOUBLE_EQ(AnniversaryDate(ids[0], u"hv_peop_anni_info_date"), EncodeDate(2027, 2, 24));
  EXPECT_DOUBLE_EQ(AlertsOf("peop", 9004).at(0).At, EncodeDate(2026, 2, 27));
  // The second run starts from the rolled dates. Cleo's single text also shows that the earlier
  // alert was replaced and not joined by another.
  Rebuild();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(Utf8(cases[i].name));
    EXPECT_EQ(Texts("peop", cases[i].hist), cases[i].second);
    EXPECT_DOUBLE_EQ(AnniversaryDate(ids[i]), cases[i].rolled);
  }
}

TEST_F(Alerts, AnniversaryRollMovesItsCalendarRowAndTheOwnersBirthdayRow) {
  const int32_t anna = AddAnniversary(9001, u"Anna", March2026(1), March2026(1) - 5);
  const int32_t row = AddCalendarRow(u"hv_plan_hist_link_anni_id", anna);
  // The owner's birthday row is recognised by the link -99, which stands for no anniversary row.
  const int32_t owner = AddCalendarRow(u"hv_plan_hist_link_anni_id", -99);
  // Starts the row a year behind. March 1, 2026 is today and so counts as reached, which is why
  // the row ends in 2027.
  Exec(u"UPDATE hv_plan_hist SET hv_plan_hist_datetime = " + SqlDate(EncodeDate(2025, 3, 1)) +
       u" WHERE hv_plan_hist_id = " + N(owner));
  Rebuild();
  auto field = [this](int32_t id, const std::u16string& name) {
    return Value(u"SELECT " + name + u" FROM hv_plan_hist WHERE hv_plan_hist_id = " + N(id)).AsDateTime();
  };
  // Anna's calendar row was inserted without dates, so the roll sets them outright. Start and end
  // get the new anniversary, the alert date gets the new signal day, and the register date gets
  // the time of the rebuild.
  EXPECT_DOUBLE_EQ(field(row, u"hv_plan_hist_datetime"), EncodeDate(2027, 3, 1));
  EXPECT_DOUBLE_EQ(field(row, u"hv_plan_hist_end_datetime"), EncodeDate(2027, 3, 1));
  EXPECT_DOUBLE_EQ(field(row, u"hv_plan_hist_alert_datetime"), EncodeDate(2027, 2, 24));
  EXPECT_DOUBLE_EQ(field(row, u"hv_plan_hist_register_datetime"), March2026(1, 10));
  // The owner's row has no days of notice: its alert date is the birthday itself, whereas Anna's
  // lies five days earlier.
  for (const char16_t* f : {u"hv_plan_hist_datetime", u"hv_plan_hist_end_datetime", u"hv_plan_hist_alert_datetime"})
    EXPECT_DOUBLE_EQ(field(owner, f), EncodeDate(2027, 3, 1)) << Utf8(f);
}

TEST_F(Alerts, NoSignalDaysGiveOnlyTheDayItself) {
  // Zero days of notice. Anna's date is today and still raises; Bob's is two days off and raises
  // nothing, and his signal date stays equal to his date.
  SetMaster(u"hv_syst_master_peop_signal", u"0");
  AddAnniversary(9001, u"Anna", March2026(1), March2026(1));
  const int32_t later = AddAnniversary(9002, u"Bob", March2026(3), March2026(3));
  Rebuild();
  EXPECT_EQ(Texts("peop", 9001), Strings{"m1.100002 Anna."});
  EXPECT_EQ(Texts("peop", 9002), Strings{});
  EXPECT_DOUBLE_EQ(AnniversaryDate(later, u"hv_peop_anni_info_date"), March2026(3));
}

TEST_F(Alerts, TheTwentyNinthOfFebruaryBecomesTheTwentyEighth) {
  // Moves a date on by exactly one year, even when the result is still in the past, and 2025 has
  // no February 29.
  EXPECT_DOUBLE_EQ(overview::proc_anniversary(*window, EncodeDate(2024, 2, 29)), EncodeDate(2025, 2, 28));
  // Going from a common year into a leap year keeps the 28th. The added half day shows that the
  // time, here noon, survives the step.
  EXPECT_DOUBLE_EQ(overview::proc_anniversary(*window, EncodeDate(2027, 2, 28) + 0.5), EncodeDate(2028, 2, 28) + 0.5);
}

TEST_F(Alerts, ToDosRaiseOneAlertEach) {
  // One to-do is due today, one in two days and one nine days ago. The overdue one still raises
  // because it is open. The last two share Dentist's dates and differ only in one switch each, so
  // that switch alone silences them.
  const int32_t dentist = AddTodo(u"Dentist", March2026(1), EncodeDate(2026, 2, 24));
  const int32_t taxes = AddTodo(u"Taxes", March2026(3), EncodeDate(2026, 2, 26));
  const int32_t car = AddTodo(u"Car", EncodeDate(2026, 2, 20), EncodeDate(2026, 2, 15));
  const int32_t closed = AddTodo(u"Closed", March2026(1), EncodeDate(2026, 2, 24), false, true);
  const int32_t off = AddTodo(u"Off", March2026(1), EncodeDate(2026, 2, 24), true, false);
  // An alert of another view with the coming to-do's id stands through the
  // rebuild; it does not stop the to-do's own.
  const int32_t plan = AddCalendarRow(u"hv_plan_hist_link_todo_id", taxes);
  // The alert is first inserted under the calendar row's id and then moved to the to-do's id,
  // which gives two views the same id.
  AddAlert(u"plan", plan);
  Exec(u"UPDATE hv_syst_alert SET hv_syst_alert_view_id = " + N(taxes) + u" WHERE hv_syst_alert_view = 'plan'");
  Exec(u"UPDATE hv_plan_hist SET hv_plan_hist_link_todo_id = 0 WHERE hv_plan_hist_id = " + N(plan));
  // The rebuild removes calendar alerts whose row no longer exists, so 'kept' can be expected only
  // if a calendar row happens to have the to-do's id.
  const bool planRowWithThatId =
      !Value(u"SELECT hv_plan_hist_id FROM hv_plan_hist WHERE hv_plan_hist_id = " + N(taxes)).IsNull();
  Rebuild();
  EXPECT_EQ(Texts("todo", dentist), Strings{"m1.100005 Dentist m2.100005. "});
  EXPECT_EQ(Texts("todo", taxes), Strings{"m1.100006 Taxes m2.100006 March 3, 2026. "});
  EXPECT_EQ(Texts("todo", car), Strings{"m1.100004 Car m2.100004 February 20, 2026. "});
  EXPECT_EQ(Texts("todo", closed), Strings{});
  EXPECT_EQ(Texts("todo", off), Strings{});
  if (planRowWithThatId) {
    EXPECT_EQ(Texts("plan", taxes), Strings{"kept"});
  }
  EXPECT_DOUBLE_EQ(AlertsOf("todo", taxes).at(0).At, March2026(3));
}

TEST_F(Alerts, DocumentsAndLentItems) {
  const int32_t today = AddDocument(u"D", March2026(1));
  const int32_t passed = AddDocument(u"D", EncodeDate(2026, 2, 2));
  // Same date as the passed document, so only its kind keeps it from raising an alert.
  const int32_t password = AddDocument(u"Q", EncodeDate(2026, 2, 2));
  // The limit is seven days to the hour, counted from March 1 at 10:00. An item due March 8 at
  // 9:00 is an hour inside and raises; one due at 10:00 is exactly seven days off and does not.
  const int32_t soon = AddLent(u"film", March2026(8, 9));
  const int32_t week = AddLent(u"film", March2026(8, 10));
  const int32_t due = AddLent(u"film", March2026(1));
  Rebuild();
  EXPECT_EQ(Texts("docs", today), Strings{"m1.100022 Passport Renewal."});
  EXPECT_EQ(Texts("docs", passed), Strings{"m1.100021 Passport Renewal m2.100021 February 2, 2026."});
  EXPECT_EQ(Texts("docs", password), Strings{});
  EXPECT_EQ(Texts("film", soon), Strings{"m1.100028 'Dune' m2.100028 March 8, 2026."});
  EXPECT_EQ(Texts("film", week), Strings{});
  // An item due today keeps the first text, 100028, but takes 100029 as its second, where one
  // still to come has 100028 for both.
  EXPECT_EQ(Texts("film", due), Strings{"m1.100028 'Dune' m2.100029 March 1, 2026."});
  // The alert keeps the due time and not just the day.
  for (const TAlertRow& r : AlertsOf("film", soon)) EXPECT_DOUBLE_EQ(r.At, March2026(8, 9));
}

TEST_F(Alerts, TheFormerProductsDatabaseForFiveDays) {
  namespace fs = std::filesystem;
  const fs::path old = home.Data() / "Brevane";
  // The signal needs both this file and a date in the master setting, so the cases vary the two
  // separately.
  fs::create_directories(old);
  std::ofstream(old / "BREVANE.adb") << "old";
  struct Case {
    const char16_t* setting;
    bool file;
    size_t alerts;
    int32_t after;  // the setting afterwards
  };
  // The setting is a date written yyyymmdd. February 25 to March 1 makes five days counting both
  // ends, so it raises; February 24 makes six, and the setting is cleared to 0. A missing file
  // clears it too. 20261340 has a month 13 and is no date: the alert comes anyway and the setting
  // stays.
  for (const Case& c : {Case{u"20260225", true, 1, 20260225}, Case{u"20260224", true, 0, 0},
                        Case{u"20260225", false, 0, 0}, Case{u"20261340", true, 1, 20261340}}) {
    SCOPED_TRACE(Utf8(c.setting));
    // Hides the file for this pass only; the rename at the end of the loop puts it back for the
    // next case.
    if (!c.file) fs::rename(old / "BREVANE.adb", old / "gone");
    SetMaster(u"hv_syst_master_old_hvco_dovra", c.setting);
    Rebuild();
    const std::vector<TAlertRow> rows = AlertRows("syst");
    ASSERT_EQ(rows.size(), c.alerts);
    if (!rows.empty()) {
      EXPECT_EQ(rows[0].Text, "m1.100070");
      // With no usable date in the setting, the alert takes the time of the rebuild instead.
      const TDateTime at = c.after == 20261340 ? March2026(1, 10) : EncodeDate(2026, 2, 25);
      EXPECT_DOUBLE_EQ(rows[0].At, at);
      EXPECT_DOUBLE_EQ(rows[0].Added, at);
    }
    EXPECT_EQ(Value(u"SELECT hv_syst_master_old_hvco_dovra FROM hv_syst_master").AsInteger(), c.after);
    if (!c.file) fs::rename(old / "gone", old / "BREVANE.adb");
  }
}

TEST_F(Alerts, MedicationModeAndCalendarAlerts) {
  const int32_t anna = AddAnniversary(9001, u"Anna", March2026(1), March2026(1) - 5);
  const int32_t kept = AddCalendarRow(u"hv_plan_hist_link_peop_id", 0);
  AddAlert(u"plan", kept);
  AddAlert(u"plan", 999999);  // its row is gone
  AddAlert(u"docs", 999998);
  // The medc mode does less than a full rebuild: the document alert stays and the anniversary does
  // not roll. It does remove the calendar alert whose row is gone.
  Rebuild(u"medc");
  EXPECT_EQ(Texts("docs", 999998), Strings{"kept"});
  EXPECT_EQ(Texts("plan", 999999), Strings{});
  EXPECT_DOUBLE_EQ(AnniversaryDate(anna), March2026(1));
  EXPECT_TRUE(AlertRows("medc").empty());  // the alarm is off

  // From here the alarm counts as running, the condition under which the medication alert appears.
  window->MedicationAlarmRunning = [] { return true; };
  Exec(TextRow(u"EN", u"lb_alert_medc_show", 0, u"Take your medicine", u"1790"));
  // The new text is in the database only; loading the language again brings it to the window.
  window->proc_load_multi_language(u"EN");
  // Runs self, medc and self again. The medication alert must not pile up over three runs, and the
  // full rebuilds now remove the document alert that medc had left.
  for (int i = 0; i < 3; ++i) Rebuild(i == 1 ? u"medc" : u"self");
  EXPECT_EQ(Texts("plan", kept), Strings{"kept"});
  EXPECT_EQ(Texts("docs", 999998), Strings{});
  const std::vector<TAlertRow> medc = AlertRows("medc");
  ASSERT_EQ(medc.size(), 1u);
  EXPECT_EQ(medc[0].Text, "Take your medicine");
  EXPECT_EQ(medc[0].Id, 1);
}

TEST_F(Alerts, AnUnverifiedCloudAccountStandsOnce) {
  // Leaves the account inserted next as the only one, so its verified flag alone decides.
  Exec(u"DELETE FROM hv_syst_cloud");
  Exec(u"INSERT INTO hv_syst_cloud (hv_syst_cloud_active, hv_syst_cloud_user_email_verified) VALUES (TRUE, FALSE)");
  Rebuild();
  EXPECT_EQ(AlertRows("sclo").size(), 1u);
  // The medc run neither removes the account's alert nor adds a second one.
  Rebuild(u"medc");
  ASSERT_EQ(AlertRows("sclo").size(), 1u);
  EXPECT_EQ(AlertRows("sclo")[0].Id, 1);
  // Once the address is verified, the next full rebuild takes the alert away.
  Exec(u"UPDATE hv_syst_cloud SET hv_syst_cloud_user_email_verified = TRUE");
  Rebuild();
  EXPECT_TRUE(AlertRows("sclo").empty());
}

TEST_F(Alerts, AFailingSignalStopsOnlyItself) {
  std::vector<std::string> log;
  // The log writes into a local vector, so it is taken off again right after the rebuild, before
  // the vector goes out of scope.
  overview::SetOverviewLog([&log](const std::string& line) { log.push_back(line); });
  const int32_t doc = AddDocument(u"D", March2026(1));
  const int32_t due = AddLent(u"book", March2026(1));
  AddTodo(u"Dentist", March2026(1), EncodeDate(2026, 2, 24));
  // Points the to-do table at a name that does not exist, so its signal fails when it reads.
  // Closing comes first so that the next open uses the new name.
  dm9400->tbhv_todo_hist->Close();
  dm9400->tbhv_todo_hist->SetTableName(u"hv_todo_gone");
  Rebuild();
  overview::SetOverviewLog(nullptr);
  EXPECT_EQ(Texts("docs", doc), Strings{"m1.100022 Passport Renewal."});
  EXPECT_EQ(Texts("book", due).size(), 1u);
  // The to-do is due today and would normally raise an alert, so the empty result comes from the
  // failure. The document and the lent book still get theirs.
  EXPECT_TRUE(AlertRows("todo").empty());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("the to-do signal failed"), std::string::npos) << log[0];
}

TEST_F(Alerts, TheCallersShowTheCount) {
  Exec(u"DELETE FROM hv_syst_alert");
  auto& label = window->Get<vcl::TLabel>(u"lb_stat_total_alert");
  auto& button = window->Get<vcl::TButton>(u"bt_over_stat_alert");
  // With no alerts the label shows 0 in plain type and the button is hidden; with three it shows 3
  // in bold and the button appears.
  overview::ShowAlertCount(*window);
  EXPECT_EQ(label.Caption(), u"0");
  EXPECT_EQ(label.Font().Style(), 0);
  EXPECT_FALSE(button.Visible());
  for (int id : {1, 2, 3}) AddAlert(u"plan", id);
  // Forgets the calls made so far, so that the comparison sees only what the second count
  // triggers: a single "tile".
  window->Calls.clear();
  overview::ShowAlertCount(*window);
  EXPECT_EQ(label.Caption(), u"3");
  EXPECT_EQ(label.Font().Style(), vcl::fsBold);
  EXPECT_TRUE(button.Visible());
  EXPECT_EQ(window->Calls, std::vector<std::string>{"tile"});
}

TEST_F(Alerts, TheOwnersBirthdayGreeting) {
  forms->MessageWindow();
  // The greeting appears even with confirmations switched off.
  window->vgb_validate_clicks = false;
  std::vector<std::u16string> shown;
  // Registers the reply to the next greeting, and records its caption and text joined together
  // before clicking OK.
  auto answer = [&] {
    seams.driver.OnModal(u"fm9910", [&shown](vcl::TForm& f) {
      auto text = [&f](const char16_t* name) { return dynamic_cast<vcl::TLabel*>(f.FindComponent(name))->Caption(); };
      shown.push_back(text(u"lb_form2_caption") + text(u"lb_text"));
      vcl::Testing::Click(f, u"bt_ok");
    });
  };
  auto& whoami = *dm9000->tbhv_syst_whoami;
  whoami.Open();
  whoami.First();
  // Appends the owner's row or edits the existing one; either way the dataset is ready to take the
  // fields below.
  if (whoami.IsEmpty())
    whoami.Append();
  else
    whoami.Edit();
  // Only day and month have to match today; the year of birth does not matter.
  whoami.FieldByName(u"hv_syst_whoami_birthdate")->SetAsDateTime(EncodeDate(1980, 3, 1));
  // The blanks around the name are trimmed in the greeting. A name of blanks only, set further
  // down, drops out together with its comma.
  whoami.FieldByName(u"hv_syst_whoami_firstname")->SetAsString(u" Anna ");
  whoami.Post();
  answer();
  overview::proc_whoami_signal(*window);
  whoami.Edit();
  whoami.FieldByName(u"hv_syst_whoami_firstname")->SetAsString(u"  ");
  whoami.Post();
  answer();
  overview::proc_whoami_signal(*window);
  // A day after the birthday nothing is shown, so the list stays at two greetings.
  seams.clock.SetNow(March2026(2, 10));
  overview::proc_whoami_signal(*window);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M100058] Anna, m1.100058", u"[M100058] m1.100058"}));
}

TEST_F(Alerts, TheFixturesOwnRowsRebuildTheSameTwice) {
  Rebuild();
  const std::vector<TAlertRow> first = AlertRows();
  // Without this check two empty results would compare equal and prove nothing.
  EXPECT_FALSE(first.empty());
  Rebuild();
  const std::vector<TAlertRow> second = AlertRows();
  // Dates reached rolled at the first rebuild; what stays is the same set.
  std::vector<std::pair<std::string, int32_t>> a, b;
  // Leaves out the anniversaries dated today or earlier: the first rebuild rolled them into next
  // year, so the second does not announce them.
  for (const TAlertRow& r : first)
    if (r.View != "peop" || r.At > March2026(1)) a.emplace_back(r.View + r.Text, r.Id);
  for (const TAlertRow& r : second) b.emplace_back(r.View + r.Text, r.Id);
  // Sorted because only the set of alerts matters here, not the order they were written in.
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace dovra::testing

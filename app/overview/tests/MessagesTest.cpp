// The overview's messages over a dvfixture database: the rebuild with each
// kind gated by its counter, the contact notice, the web infos of the
// language not yet shown, the pictures' singular and plural, the product
// messages that outlive a rebuild; the product-message timer's 30-day
// version check; the weather timer's repeat.
#include "app/overview/Messages.h"
#include "app/overview/Overview.h"
#include "app/overview/tests/OverviewTesting.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

namespace vcl = platform::vcl;
using overview::Find_Over_Data_Grid_Mess;

// Prepares the controls from which the message list is built. Captions supply the words and
// counters decide which kinds appear, so a test sets counters with Counter, rebuilds with
// Find_Over_Data_Grid_Mess and compares Rows. Since the tables of messages, alerts and web infos
// start empty, each row found was put there by the test or the rebuild.
class Messages : public OverviewFixture {
 protected:
  Messages() {
    // A message takes its type from one caption and its text from another: "History" and "What
    // changed" become "4 History: What changed." The two picture captions are the singular and the
    // plural.
    for (const auto& [name, text] :
         std::vector<std::pair<const char16_t*, const char16_t*>>{{u"lb_over_stat_alert", u"Alert"},
                                                                  {u"lb_over_stat_marketing", u"Dovra"},
                                                                  {u"lb_over_stat_history", u"History"},
                                                                  {u"lb_over_historytext", u"What changed"},
                                                                  {u"lb_over_stat_imag", u"Pictures"},
                                                                  {u"lb_over_mess_photo1", u"new picture"},
                                                                  {u"lb_over_mess_photo9", u"new pictures"},
                                                                  {u"mm_inet", u"Internet"}})
      Ensure<vcl::TLabel>(*window, name).SetCaption(text);
    // At 0 a counter holds its kind back, so tests raise just the ones they need.
    for (const char16_t* counter : {u"lb_stat_total_alert", u"lb_stat_total_marketing", u"lb_stat_total_internet",
                                    u"lb_stat_total_history", u"lb_stat_total_imag", u"lb_stat_total_today"})
      Counter(counter, u"0");
    Exec(u"DELETE FROM hv_syst_mess");
    Exec(u"DELETE FROM hv_syst_alert");
    Exec(u"DELETE FROM hv_syst_webinfo");
  }
  void Counter(const char16_t* name, const char16_t* value) { Ensure<vcl::TLabel>(*window, name).SetCaption(value); }
  // The messages as "status type: text", in table order.
  std::vector<std::string> Rows() {
    // Reads through a query of its own, which leaves the program's query and table where they
    // stand.
    std::vector<std::string> rows;
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(u"SELECT * FROM hv_syst_mess ORDER BY hv_syst_mess_id");
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
      rows.push_back(Utf8(q.FieldByName(u"hv_syst_mess_status")->AsString() + u" " +
                          q.FieldByName(u"hv_syst_mess_type")->AsString() + u": " +
                          q.FieldByName(u"hv_syst_mess_showinfo")->AsString()));
    return rows;
  }
  // The date is the same for each row, so language and the shown flag alone decide which info is
  // taken up.
  void WebInfo(const char16_t* lang, bool shown, const char16_t* text) {
    Exec(
        u"INSERT INTO hv_syst_webinfo (hv_syst_webinfo_datetime, hv_syst_webinfo_langcode, "
        u"hv_syst_webinfo_message, hv_syst_webinfo_shown) VALUES (" +
        SqlDate(March2026(1)) + u", '" + lang + u"', '" + text + u"', " + (shown ? u"TRUE" : u"FALSE") + u")");
  }
};

TEST_F(Messages, EachKindOnlyWhileItsCounterShowsOne) {
  // The text already ends with a full stop, unlike the other texts, to show that none is added
  // twice.
  Exec(
      u"INSERT INTO hv_syst_alert (hv_syst_alert_view, hv_syst_alert_view_id, hv_syst_alert_view_text, "
      u"hv_syst_alert_message, hv_syst_alert_datetime) VALUES ('todo', 7, 'To-do', 'Taxes are due.', " +
      SqlDate(March2026(3)) + u")");
  // The contact notice is expected to end with the bare host name, without the scheme and the
  // closing slash.
  Exec(u"UPDATE hv_syst_master SET hv_syst_master_website = 'https://dovra.example/'");
  WebInfo(u"EN", false, u"Read the news");
  WebInfo(u"EN", true, u"Seen before");
  WebInfo(u"FR", false, u"Lisez");
  // Status N is not one of the rebuilt kinds, so this row has to come through each rebuild below
  // unchanged and first.
  Exec(
      u"INSERT INTO hv_syst_mess (hv_syst_mess_status, hv_syst_mess_type, hv_syst_mess_showinfo) "
      u"VALUES ('N', 'New', 'Dovra 4.')");

  Find_Over_Data_Grid_Mess(*window);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"N New: Dovra 4."}));  // every counter 0

  for (const char16_t* counter :
       {u"lb_stat_total_alert", u"lb_stat_total_marketing", u"lb_stat_total_internet", u"lb_stat_total_history"})
    Counter(counter, u"1");
  Counter(u"lb_stat_total_imag", u"1");
  Find_Over_Data_Grid_Mess(*window);
  const std::vector<std::string> rows = Rows();
  // Stops here on a wrong count, as the lines below index all six rows.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "N New: Dovra 4.");
  EXPECT_EQ(rows[1], "1 Alert: Taxes are due.");  // one full stop, not two
  // "2 Dovra:" is 8 characters long. Searching for a colon from position 8 on therefore covers the
  // message text, where one would betray a web address with its scheme.
  EXPECT_EQ(rows[2].substr(0, 8), "2 Dovra:");
  EXPECT_EQ(rows[2].find(':', 8), std::string::npos);
  EXPECT_TRUE(rows[2].ends_with(" dovra.example.")) << rows[2];
  EXPECT_EQ(rows[3], "3 Internet: Read the news.");  // neither the shown one nor French
  EXPECT_EQ(rows[4], "4 History: What changed.");
  EXPECT_EQ(rows[5], "5 Pictures: 1 new picture.");

  // Back to 0: the rebuild must also take away the rows it wrote last time.
  Counter(u"lb_stat_total_alert", u"0");
  Counter(u"lb_stat_total_marketing", u"0");
  Counter(u"lb_stat_total_internet", u"0");
  Counter(u"lb_stat_total_history", u"0");
  // A count with a thousands separator is read as 1205 to choose the plural, but is shown in the
  // message just as the counter has it.
  Counter(u"lb_stat_total_imag", u"1,205");
  Find_Over_Data_Grid_Mess(*window);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"N New: Dovra 4.", "5 Pictures: 1,205 new pictures."}));
}

// The list is written with one commit of its own; inside a caller's
// transaction it is the caller's to keep or undo.
TEST_F(Messages, TheListIsCommittedOnceAndACallersTransactionStaysTheCallers) {
  Counter(u"lb_stat_total_history", u"1");
  Counter(u"lb_stat_total_imag", u"2");
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  // Called outside a transaction, the rebuild must have ended its own by the time it returns.
  Find_Over_Data_Grid_Mess(*window);
  EXPECT_FALSE(db.InTransaction());
  const std::vector<std::string> committed{"4 History: What changed.", "5 Pictures: 2 new pictures."};
  EXPECT_EQ(Rows(), committed);

  Counter(u"lb_stat_total_history", u"0");
  // Now the caller owns the transaction. The rebuild drops the history row inside it, and Rows
  // sees that before anything is committed.
  db.StartTransaction();
  Find_Over_Data_Grid_Mess(*window);
  // Without an open transaction the rollback below would prove nothing, so the test stops here.
  ASSERT_TRUE(db.InTransaction());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"5 Pictures: 2 new pictures."}));
  db.Rollback();
  // Brings the program's open table back in step with the rows that the rollback restored.
  dm9000->tbhv_syst_mess->Refresh();
  EXPECT_EQ(Rows(), committed);
}

TEST_F(Messages, CountersAndFullStops) {
  struct Case {
    const char16_t* caption;
    int32_t value;
  };
  // Comma and point both count as thousands separators, so "1.205" is 1205 and not a fraction.
  // Empty and unreadable captions give 0, which holds their kind back like a real 0.
  for (const Case& c :
       {Case{u"0", 0}, Case{u"12", 12}, Case{u"1,205", 1205}, Case{u"1.205", 1205}, Case{u"", 0}, Case{u"n/a", 0}})
    EXPECT_EQ(overview::CounterValue(c.caption), c.value) << Utf8(c.caption);
  // Blanks at both ends go before the stop is added, an existing stop is kept single, and an empty
  // text becomes a lone stop.
  EXPECT_EQ(overview::WithFullStop(u"  Done  "), u"Done.");
  EXPECT_EQ(overview::WithFullStop(u"Done."), u"Done.");
  EXPECT_EQ(overview::WithFullStop(u""), u".");
}

// Adds the product-message timer to the message fixture, with a version check that counts its
// calls and returns 1 without using a network. A test sets the age of the last check with Stamp
// and reads from checks whether the timer asked.
class MarketingTimer : public Messages {
 protected:
  MarketingTimer() {
    window->vgb_started = true;
    // Set beforehand because the check below returns a state but supplies no version text.
    window->vgs_newversion = u"4.2";
    // The 1 returned here is what the timer should store in vgi_newversion_state.
    window->proc_new_version_check = [this](platform::TObject*) {
      ++checks;
      return 1;
    };
    Ensure<vcl::TButton>(*window, u"bt_over_stat_marketing").SetVisible(false);
    // With a stored flag still on, the button could appear without any check and hide a mistake
    // about the 30 days.
    Exec(
        u"UPDATE hv_syst_master SET hv_syst_master_marketing_message = FALSE, "
        u"hv_syst_master_history_message = FALSE");
  }
  void Stamp(double daysAgo) {
    Exec(u"UPDATE hv_syst_master SET hv_syst_master_marketing = " + SqlDate(platform::Now() - daysAgo));
  }
  platform::TDateTime Stamped() { return Value(u"SELECT hv_syst_master_marketing FROM hv_syst_master").AsDateTime(); }
  int checks = 0;
};

TEST_F(MarketingTimer, ChecksTheVersionOnlyAfterThirtyDays) {
  Stamp(30);
  overview::tm_marketingTimer(*window);
  EXPECT_EQ(checks, 0);
  EXPECT_FALSE(window->Get<vcl::TButton>(u"bt_over_stat_marketing").Visible());

  // Half a day over the limit is enough. Cut to whole days it would be 30 and no check would run,
  // so this guards the use of fractions.
  Stamp(30.5);
  overview::tm_marketingTimer(*window);
  EXPECT_EQ(checks, 1);
  // Allows a difference of one second, which is 1/86400 of a day.
  EXPECT_NEAR(Stamped(), platform::Now(), 1.0 / 86400);
  EXPECT_EQ(window->vgi_newversion_state, 1);
  EXPECT_TRUE(window->Get<vcl::TButton>(u"bt_over_stat_marketing").Visible());
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_stat_total_marketing").Caption(), u"1");

  overview::tm_marketingTimer(*window);  // stamped now: no second check
  EXPECT_EQ(checks, 1);
}

TEST_F(MarketingTimer, NothingBeforeTheStartOrWithNeverAStamp) {
  window->vgb_started = false;
  // No date at all: once the program has started this counts as overdue.
  Exec(u"UPDATE hv_syst_master SET hv_syst_master_marketing = NULL");
  overview::tm_marketingTimer(*window);
  EXPECT_EQ(checks, 0);
  // Before the start the timer must not stamp either, or the first real check would be put off by
  // thirty days.
  EXPECT_TRUE(Value(u"SELECT hv_syst_master_marketing FROM hv_syst_master").IsNull());

  window->vgb_started = true;
  overview::tm_marketingTimer(*window);  // never stamped: checks at once
  EXPECT_EQ(checks, 1);
}

TEST_F(MarketingTimer, AnUpgradeRenewsTheProductMessages) {
  // Just one day old, so no version check is due and the upgrade acts alone.
  Stamp(1);
  window->vgb_upgraded = true;
  // An old product message and an alert: the first must be replaced, the second left alone. The
  // alert therefore comes first in the result, its id being lower than those of the new N, H and S
  // rows.
  Exec(u"INSERT INTO hv_syst_mess (hv_syst_mess_status, hv_syst_mess_showinfo) VALUES ('N', 'Old.')");
  Exec(u"INSERT INTO hv_syst_mess (hv_syst_mess_status, hv_syst_mess_showinfo) VALUES ('1', 'Alert.')");
  overview::tm_marketingTimer(*window);
  std::vector<std::string> statuses;
  // Rows begins each line with the one-character status, so the first character is enough.
  for (const std::string& row : Rows()) statuses.push_back(row.substr(0, 1));
  EXPECT_EQ(statuses, (std::vector<std::string>{"1", "N", "H", "S"}));
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_total_dovrafirst").Caption(), u"3");
}

TEST_F(Messages, TheWeatherTimerRepeatsTheLastRequest) {
  TMainWindowServices& w = *window;
  std::vector<overview::TMeteoRequest> asked;
  // Records each request in place of fetching any weather.
  overview::Meteo_Main(w) = [&asked](const overview::TMeteoRequest& r) {
    asked.push_back(r);
    return 0;
  };
  // A reference to the request kept for the window. Filling it has the effect of an earlier
  // request, which the timer should repeat.
  overview::TMeteoRequest& last = overview::LastMeteoRequest(w);
  last = {};
  last.Type = u"hvco";
  last.Person = u"Anna";
  last.City = u"Gent";
  // This call and the next must return without asking; the single request counted at the end
  // covers both.
  overview::tm_meteoTimer(w);  // not started
  w.vgb_started = true;
  w.vgb_page_changing = true;
  overview::tm_meteoTimer(w);  // the slider moving
  w.vgb_page_changing = false;
  // The caller's code has to arrive in the request as Who.
  w.vgs_meteo_caller = u"peop";
  overview::tm_meteoTimer(w);
  ASSERT_EQ(asked.size(), 1u);
  // The type is replaced by "timer", while person and city are carried over from the stored
  // request.
  EXPECT_EQ(asked[0].Type, u"timer");
  EXPECT_EQ(asked[0].Who, u"peop");
  EXPECT_EQ(asked[0].Person, u"Anna");
  EXPECT_EQ(asked[0].City, u"Gent");
}

}  // namespace
}  // namespace dovra::testing

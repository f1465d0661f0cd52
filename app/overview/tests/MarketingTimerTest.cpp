// The product-message timer with the program's own new-version check
// against a loopback https server that answers "NewVersion=16.16044": the
// check only after more than 30 days, the stamp and the contact notice
// whatever it gave (a closed port too), the product messages once, an
// upgrade's history notice and fresh product messages, and a timer that
// waits for the start and fires again 30 s later.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/overview/Messages.h"
#include "app/overview/Overview.h"
#include "app/overview/tests/OverviewTesting.h"
#include "app/startup/MainWindowRoutines.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "platform/net/tests/LoopbackServer.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Timers.h"

namespace dovra::testing {
namespace {

namespace vcl = platform::vcl;
namespace net = platform::net;
using net::testing::Answer;
using net::testing::LoopbackServer;
using net::testing::Reply;
using net::testing::SeenRequest;

// One authority for the process, its file the process's own (tests run
// side by side).
net::testing::TestPki& Pki() {
  // Built at the first call and then shared, so that each server certificate made in this process
  // comes from the authority registered below.
  static net::testing::TestPki pki;
  static const std::string ca = ::testing::TempDir() + "/dovra-overview-ca-" + std::to_string(::getpid()) + ".pem";
  // The initializer of a static runs once, so the file is written and registered a single time.
  // The file is written before its path is passed on. The exit handler may still use ca: that
  // string was complete before atexit was called, so it is destroyed after the handler has run.
  static const bool trusted = [] {
    pki.WriteCaPem(ca);
    std::atexit([] { std::remove(ca.c_str()); });
    return net::SetTestCertificateAuthority(ca);
  }();
  // Checked at each call and not inside the initializer, so a failed setup shows in each test that
  // needs the server and not just in the first.
  EXPECT_TRUE(trusted);
  return pki;
}

// Runs tm_marketingTimer with the real check behind it. The constructor puts database, texts,
// controls and server into a state where nothing has been announced; a test then sets the age of
// the last check with Stamp, runs the timer and looks at the server's requests, the stored flags,
// the captions and the messages. Site and Stamp change the master row by SQL and close its table,
// so that the program reads the row afresh.
class MarketingTimer : public OverviewFixture {
 protected:
  MarketingTimer() {
    // Both stored notices are switched off, since a notice left on would show even without a
    // check.
    Exec(
        u"UPDATE hv_syst_master SET hv_syst_master_version = '16.160430', hv_syst_master_marketing_message = FALSE, "
        u"hv_syst_master_history_message = FALSE");
    Exec(u"DELETE FROM hv_syst_mess");
    // The contact page's words around the version.
    Exec(u"DELETE FROM hv_syst_multi WHERE hv_syst_multi_lang = 'EN' AND hv_syst_multi_code = 'lb_newok'");
    // Two rows under one code, numbered 10 and 20, supply the words before and after the version:
    // "<10> 16.16044 <20>".
    Exec(TextRow(u"EN", u"lb_newok", 10, u"<10>", u"1060"));
    Exec(TextRow(u"EN", u"lb_newok", 20, u"<20>", u"1060"));
    // Loaded again because the rows above were changed after the fixture had been built.
    window->proc_load_multi_language(u"EN");
    InstallStartupRoutines(*window);
    // The probe reports a connection, so the check goes on to the loopback server whatever network
    // the machine has.
    window->InternetProbe = [] { return true; };
    // Hidden buttons and counters of 0 are the starting point; what is visible or counted later
    // was raised by the timer.
    for (const char16_t* name : {u"bt_over_stat_marketing", u"bt_over_stat_history"})
      Ensure<vcl::TButton>(*window, name).SetVisible(false);
    for (const char16_t* name : {u"lb_stat_total_marketing", u"lb_stat_total_history", u"lb_total_dovrafirst"})
      Ensure<vcl::TLabel>(*window, name).SetCaption(u"0");
    // The form's name carries the number 1060 under which the two texts were stored.
    contact = std::make_unique<vcl::TForm>(nullptr, u"fm1060");
    newok = vcl::Make<vcl::TLabel>(u"lb_newok", contact.get(), {});
    // Each request gets the same answer. The certificate is made out to the IP address because the
    // site is addressed by it and not by a host name.
    server = std::make_unique<LoopbackServer>(
        [](const SeenRequest&) { return Reply{{Answer(200, "OK", "[VersionInfo]\r\nNewVersion=16.16044")}}; },
        Pki().ServerContext("IP:127.0.0.1"));
    // The port is known once the server exists, so the site is stored after it.
    Site(Wide(server->Url("/")));
    window->vgb_started = true;
  }
  void Site(const std::u16string& address) {
    Exec(u"UPDATE hv_syst_master SET hv_syst_master_website = '" + address + u"'");
    dm9000->tbhv_syst_master->Close();
  }
  // Dates count in days, so subtracting 31 from now gives a stamp 31 days old; fractions work too.
  void Stamp(double daysAgo) {
    Exec(u"UPDATE hv_syst_master SET hv_syst_master_marketing = " + SqlDate(platform::Now() - daysAgo));
    dm9000->tbhv_syst_master->Close();
  }
  TValue Master(const char16_t* field) { return Value(u"SELECT " + std::u16string(field) + u" FROM hv_syst_master"); }
  // Ordered by id, which gives the order in which the messages were inserted.
  std::vector<std::string> Statuses() {
    std::vector<std::string> out;
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(u"SELECT hv_syst_mess_status FROM hv_syst_mess ORDER BY hv_syst_mess_id");
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) out.push_back(Utf8(q.FieldByName(u"hv_syst_mess_status")->AsString()));
    return out;
  }
  std::u16string Caption(const char16_t* name) { return ops::Caption(window->Named(name)); }
  size_t Requests() { return server ? server->Requests().size() : 0; }
  overview::TOverviewState& State() { return overview::State(*window); }

  std::unique_ptr<vcl::TForm> contact;
  vcl::TLabel* newok = nullptr;
  std::unique_ptr<LoopbackServer> server;
};

TEST_F(MarketingTimer, AfterMoreThanThirtyDaysTheCheckRunsAndTheProductMessagesComeOnce) {
  Stamp(31);
  // Two reasons for new product messages at once, due and upgraded, which must still lead to one
  // set of three.
  State().vgb_product_messages_due = true;
  window->vgb_upgraded = true;
  overview::tm_marketingTimer(*window);
  EXPECT_EQ(Requests(), 1u);
  EXPECT_EQ(window->vgi_newversion_state, 2);
  EXPECT_EQ(Utf8(window->vgs_newversion), "16.16044");
  // A second is 1/86400 of a day, so the new stamp may differ from now by no more than that.
  EXPECT_NEAR(Master(u"hv_syst_master_marketing").AsDateTime(), platform::Now(), 1.0 / 86400);
  EXPECT_EQ(Value(u"SELECT CAST(hv_syst_master_marketing_message AS INTEGER) FROM hv_syst_master").AsInteger(), 1);
  EXPECT_EQ(newok->Caption(), u"<10> 16.16044 <20>");
  EXPECT_EQ(Caption(u"lb_stat_total_marketing"), u"1");
  EXPECT_TRUE(ops::Visible(window->Named(u"bt_over_stat_marketing")));
  // Inserted once: both flags cleared by the first insertion.
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"N", "H", "S"}));
  EXPECT_EQ(Caption(u"lb_total_dovrafirst"), u"3");
  // A flag left set would insert the messages again at the next firing.
  EXPECT_FALSE(State().vgb_product_messages_due);
  EXPECT_FALSE(window->vgb_upgraded);
}

TEST_F(MarketingTimer, ExactlyThirtyDaysAsksNothingButAPendingNoticeStillShows) {
  // The limit itself does not count: the check needs more than 30 days.
  Stamp(30);
  // A notice stored by an earlier run has to show without a new request.
  Exec(u"UPDATE hv_syst_master SET hv_syst_master_marketing_message = TRUE");
  dm9000->tbhv_syst_master->Close();
  overview::tm_marketingTimer(*window);
  EXPECT_EQ(Requests(), 0u);
  EXPECT_EQ(window->vgi_newversion_state, 0);
  EXPECT_EQ(Caption(u"lb_stat_total_marketing"), u"1");
  EXPECT_TRUE(Statuses().empty());
}

TEST_F(MarketingTimer, AClosedPortStampsAndRaisesTheNoticeAnyway) {
  // Nothing listens on this port, so the connection fails and the version state stays 0.
  Site(u"https://127.0.0.1:" + Wide(std::to_string(net::testing::ClosedPort())) + u"/");
  Stamp(31);
  overview::tm_marketingTimer(*window);
  EXPECT_EQ(window->vgi_newversion_state, 0);
  // The stamp is renewed after a failure as well, so the next attempt waits for another thirty
  // days.
  EXPECT_NEAR(Master(u"hv_syst_master_marketing").AsDateTime(), platform::Now(), 1.0 / 86400);
  EXPECT_EQ(Caption(u"lb_stat_total_marketing"), u"1");
}

TEST_F(MarketingTimer, AnUpgradeWithinThirtyDaysRaisesTheHistoryAndReplacesTheProductMessages) {
  // A stamp one day old rules out the version check, leaving the upgrade as the sole cause of what
  // follows.
  Stamp(1);
  // One old message for each product status. The text 'Old.' tells them from the new ones, so the
  // count of 0 further down proves replacement.
  Exec(u"INSERT INTO hv_syst_mess (hv_syst_mess_status, hv_syst_mess_showinfo) VALUES ('N', 'Old.')");
  Exec(u"INSERT INTO hv_syst_mess (hv_syst_mess_status, hv_syst_mess_showinfo) VALUES ('H', 'Old.')");
  Exec(u"INSERT INTO hv_syst_mess (hv_syst_mess_status, hv_syst_mess_showinfo) VALUES ('S', 'Old.')");
  window->vgb_upgraded = true;
  overview::tm_marketingTimer(*window);
  EXPECT_EQ(Requests(), 0u);
  EXPECT_EQ(Value(u"SELECT CAST(hv_syst_master_history_message AS INTEGER) FROM hv_syst_master").AsInteger(), 1);
  EXPECT_EQ(Caption(u"lb_stat_total_history"), u"1");
  // Three product messages, not six.
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"N", "H", "S"}));
  EXPECT_EQ(Value(u"SELECT COUNT(*) FROM hv_syst_mess WHERE hv_syst_mess_showinfo = 'Old.'").AsInteger(), 0);
  EXPECT_EQ(Caption(u"lb_total_dovrafirst"), u"3");
}

TEST_F(MarketingTimer, BeforeTheStartTheTimerDoesNothingAndFiresAgainThirtySecondsLater) {
  Stamp(31);
  window->vgb_started = false;
  // Needs this very name: the cycle turns the window's timer off by itself, as the end of the test
  // shows.
  auto& timer = Ensure<vcl::TTimer>(*window, u"tm_marketing");
  int fired = 0;
  timer.SetInterval(30000);
  timer.OnTimer = [&](platform::TObject*) {
    ++fired;
    overview::tm_marketingTimer(*window);
  };
  timer.SetEnabled(true);
  // Moves the clock in steps of one second and handles messages after each, so timers fire at
  // their own time. 30000 makes 30 steps; a value between full seconds is rounded up, 1500 giving
  // two.
  const auto wait = [&](uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 1000) {
      seams.clock.Advance(1000);
      vcl::ProcessMessages();
    }
  };
  wait(30000);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(Requests(), 0u);
  // Still enabled, since a firing before the start must not use up the one cycle.
  EXPECT_TRUE(timer.Enabled());
  // Started: the next firing runs the cycle, which turns its timer off.
  window->vgb_started = true;
  wait(30000);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(Requests(), 1u);
  EXPECT_FALSE(timer.Enabled());
  // With the timer off, another 30 seconds leave the count at 2.
  wait(30000);
  EXPECT_EQ(fired, 2);
}

}  // namespace
}  // namespace dovra::testing

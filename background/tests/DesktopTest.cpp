// The background program on a real desktop: its own X server and session
// bus (Qt's xcb platform), a StatusNotifierItem tray and a notification
// service of the test's own on that bus, and the frame's timers on the test
// clock from its start, and dovra_bg itself as a process beside them: a due
// appointment reaches the user as the icon in the tray and one
// notification, and the log says what was shown.
#include <gtest/gtest.h>

// Before Qt, whose "signals" would rename a parameter.
#include "platform/os/Processes.h"

#include <signal.h>
#include <sys/stat.h>

#include <QDBusConnection>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "background/hvbg_1000.h"
#include "background/tests/FrameFixture.h"
#include "background/tests/Spawned.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/TrayIcon.h"
#include "platform/vcl/tests/FakeDesktop.h"
#include "platform/vcl/tests/desktop/XTestMain.h"

namespace dovra::background {
namespace {

using namespace testing;
using reminder::Kind;
namespace fake = platform::vcl::testing;

class DesktopTest : public FrameFixture {
 protected:
  // The fakes answer in a thread of their own: Qt waits for the tray's
  // answers without running the event loop.
  void SetUp() override {
    FServer = QDBusConnection::connectToBus(QString::fromLatin1(std::getenv("DBUS_SESSION_BUS_ADDRESS")),
                                            QStringLiteral("fake-desktop"));
    ASSERT_TRUE(FServer.isConnected());
    FNotifications.moveToThread(&FServices);
    FWatcher.moveToThread(&FServices);
    FServices.start();
    ASSERT_TRUE(FServer.registerVirtualObject(fake::kNotificationPath, &FNotifications));
    ASSERT_TRUE(FServer.registerService(fake::kNotificationService));
    ASSERT_TRUE(FServer.registerVirtualObject(fake::kWatcherPath, &FWatcher));
    ASSERT_TRUE(FServer.registerService(fake::kWatcherService));
  }
  void TearDown() override {
    FFrame.reset();
    FServer.unregisterObject(fake::kNotificationPath);
    FServer.unregisterObject(fake::kWatcherPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
    FServices.quit();
    FServices.wait();
  }
  // A planning row: an appointment whose alarm is not done yet.
  static Fields Appointment(std::u16string text, double at, double alarm) {
    return {u"A-00000007", std::move(text), u"Calendar", u"False", reminder::Stamp(at), reminder::Stamp(alarm), u"",
            u"7",          u"caption"};
  }

  QDBusConnection FServer{QString()};
  QThread FServices;
  fake::FakeNotificationService FNotifications;
  fake::FakeStatusNotifierWatcher FWatcher;
};

TEST_F(DesktopTest, ADueAppointmentShowsTheIconInTheTrayAndOneNotificationAndIsLogged) {
  // Dovra closed at 8:00 (its start data says so), the appointment at
  // 9:30 rings at 9:00; the frame starts at 9:00.
  FFolder.Start(At(2016, 3, 5, 8), {{u"X", u"no"},
                                    {u"F", u"EN"},
                                    {u"O", u"messages"},
                                    {u"AA", u"Click here to open Dovra"},
                                    {u"G", u"20160305080000"}});
  FFolder.Detail(Kind::Plan, At(2016, 3, 5, 8), {Appointment(u"Dentist", At(2016, 3, 5, 9, 30), At(2016, 3, 5, 9))});
  Make();
  EXPECT_TRUE(FNotifications.Notifies().empty());
  FClock.Advance(300001);  // the start's wait, then the first tick
  ASSERT_TRUE(platform::vcl::WaitUntil([&] { return !FNotifications.Notifies().empty(); }, 10000)) << "no notification";
  const QVariantList notify = FNotifications.Notifies()[0];
  EXPECT_EQ(notify[3].toString(), QStringLiteral("Dovra messages: 0"));
  EXPECT_EQ(notify[4].toString(), QStringLiteral("Click here to open Dovra."));
  EXPECT_TRUE(platform::vcl::WaitUntil([&] { return !FWatcher.Items().empty(); }, 10000))
      << "the icon registered with the tray";
  EXPECT_TRUE(FFrame->TrayIcon1->Visible());
  // What was shown, in the log: the balloon and each due item.
  EXPECT_EQ(FLog.CountNaming("showed \"Dovra messages: 0\""), 1u) << ::testing::PrintToString(FLog.Lines());
  EXPECT_EQ(FLog.CountNaming("Dentist"), 1u) << ::testing::PrintToString(FLog.Lines());

  // The next ticks show nothing new: one notification for the one item.
  FClock.Advance(60000);
  platform::vcl::WaitUntil([] { return false; }, 300);
  EXPECT_EQ(FNotifications.Notifies().size(), 1u);
}

// The local date-time of the real clock (the fixture's clock is the test's).
double RealNow() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return At(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// dovra_bg itself, as the desktop starts it, beside the same tray and
// notification service on the test's X server and session bus, in a data
// home of its own whose exchange folder holds an appointment due now: its
// first read, brought forward to its start, shows the icon and one
// notification, the log it writes on standard error names what it showed,
// and SIGTERM ends it.
TEST_F(DesktopTest, TheProgramItselfShowsADueAppointmentInTheTrayAndOneNotificationAndLogsIt) {
  const char* display = std::getenv("DISPLAY");
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_TRUE(display && bus);
  platform::testing::TempFolder home;
  const std::string data = home.Path() + "/data", run = home.Path() + "/run";
  ASSERT_EQ(::mkdir(run.c_str(), 0700), 0);
  const ExchangeFolder exchange(data + "/Dovra/background");
  // Dovra closed an hour ago; the appointment in half an hour rang a minute
  // ago.
  const double now = RealNow(), closed = now - 1.0 / 24;
  exchange.Start(closed, {{u"X", u"no"},
                          {u"F", u"EN"},
                          {u"O", u"messages"},
                          {u"AA", u"Click here to open Dovra"},
                          {u"G", reminder::Stamp(closed)}});
  exchange.Detail(Kind::Plan, closed, {Appointment(u"Dentist", now + 30.0 / 1440, now - 1.0 / 1440)});
  int errors = -1;
  const pid_t pid =
      Spawn(DOVRA_BG_PATH,
            {"QT_QPA_PLATFORM=xcb", std::string("DISPLAY=") + display, std::string("DBUS_SESSION_BUS_ADDRESS=") + bus,
             "XDG_DATA_HOME=" + data, "XDG_RUNTIME_DIR=" + run, "HOME=" + home.Path(), "DOVRA_NET_LOOPBACK_ONLY=1",
             "DOVRA_BG_START_DELAY_MS=0"},
            errors);
  ASSERT_NE(pid, -1) << "dovra_bg did not start";
  const bool notified = platform::vcl::WaitUntil([&] { return !FNotifications.Notifies().empty(); }, 60000);
  const bool registered = platform::vcl::WaitUntil([&] { return !FWatcher.Items().empty(); }, 10000);
  ::kill(pid, SIGTERM);
  const int status = WaitForExit(pid, std::chrono::milliseconds(60000));
  if (status == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  const std::string log = ReadAll(errors);
  ASSERT_TRUE(notified) << "no notification within 60 s; its log:\n" << log;
  EXPECT_TRUE(registered) << "the icon did not register with the tray";
  EXPECT_EQ(status, 0) << "SIGTERM did not end it within 60 s";
  const QVariantList notify = FNotifications.Notifies()[0];
  EXPECT_EQ(notify[3].toString(), QStringLiteral("Dovra messages: 0"));
  EXPECT_EQ(notify[4].toString(), QStringLiteral("Click here to open Dovra."));
  EXPECT_EQ(FNotifications.Notifies().size(), 1u);
  EXPECT_NE(log.find("showed \"Dovra messages: 0\""), std::string::npos) << log;
  EXPECT_NE(log.find("Dentist"), std::string::npos) << log;
}

}  // namespace
}  // namespace dovra::background

int main(int argc, char** argv) {
  return platform::vcl::testing::RunXTests(argc, argv, {.Program = "background_desktop_test"});
}

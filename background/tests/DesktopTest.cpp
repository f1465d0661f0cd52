// The background program on a real desktop: its own X server and session
// bus (Qt's xcb platform), a StatusNotifierItem tray and a notification
// service of the test's own on that bus, and the frame's timers on the test
// clock from its start: a due appointment reaches the user as the icon in
// the tray and one notification, and the log says what was shown.
#include <gtest/gtest.h>

// Before Qt, whose "signals" would rename a parameter.
#include "platform/os/Processes.h"

#include <QDBusConnection>
#include <QThread>
#include <cstdlib>

#include "background/hvbg_1000.h"
#include "background/tests/FrameFixture.h"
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

}  // namespace
}  // namespace dovra::background

int main(int argc, char** argv) {
  return platform::vcl::testing::RunXTests(argc, argv, {.Program = "background_desktop_test"});
}

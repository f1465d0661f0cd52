// The tray icon without a tray (offscreen): its balloons reach a fake
// notification service on a private bus started for the test.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include "platform/vcl/EventLoop.h"
#include "platform/vcl/TrayIcon.h"
#include "platform/vcl/tests/FakeDesktop.h"

namespace platform::vcl {
namespace {

using testing::FakeNotificationService;
using testing::PrivateBus;

const QString kService = testing::kNotificationService;
const QString kPath = testing::kNotificationPath;
// The interface has the same name as the service, so both constants come from one value.
const QString kInterface = testing::kNotificationService;

// gtest builds a new fixture for each test, so every test has its own bus and an empty record of
// calls, and the ids the tests expect begin at 41 again.
class TrayIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the tests run offscreen, where there is no tray";
    ASSERT_FALSE(FBus.Address().empty()) << "dbus-daemon is one of the packages the tests need";
    // Qt keeps connections by name. TearDown has to disconnect this one, or the next test would
    // get the old connection to a bus that is gone.
    FServer = QDBusConnection::connectToBus(QString::fromStdString(FBus.Address()), QStringLiteral("fake-server"));
    ASSERT_TRUE(FServer.isConnected());
    ASSERT_TRUE(FServer.registerService(kService));
    ASSERT_TRUE(FServer.registerVirtualObject(kPath, &FService));
    // Comes last, so that the fake already owns its name and answers on its path when an icon
    // first calls.
    SetNotificationBus(FBus.Address());
  }
  void TearDown() override {
    SetNotificationBus({});
    FServer.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-server"));
  }

  void Signal(const char* name, const QVariantList& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QString::fromLatin1(name));
    signal.setArguments(arguments);
    // A failed ASSERT leaves only this helper, not the test. The signal is merely sent here; its
    // effect can be checked after Drain.
    ASSERT_TRUE(FServer.send(signal));
  }
  // Lets every message the fake sent so far reach the icon: a round trip
  // from the fake, then one from the icon's connection, then the event loop.
  void Drain() {
    ASSERT_TRUE(testing::DrainNotifications(FServer, FBus.Address()));
    ProcessMessages();
  }
  // Accepts more than `count`, so a surplus notification passes here; the tests compare the exact
  // size themselves. False after five seconds without enough.
  bool WaitForNotifies(size_t count) {
    return WaitUntil([&] { return FService.Notifies().size() >= count; }, 5000);
  }

  // Members are destroyed in reverse order: the connection first, then the fake, and the bus last.
  PrivateBus FBus;
  FakeNotificationService FService;
  // QDBusConnection has no default constructor; this holds the place until SetUp assigns the real
  // connection.
  QDBusConnection FServer{QString()};
};

TEST_F(TrayIconTest, TheBalloonIsOneNotifyWhoseClickRaisesOnBalloonClickOnce) {
  TTrayIcon icon(nullptr);
  int balloonClicks = 0, iconClicks = 0;
  icon.OnBalloonClick = [&](TObject* sender) {
    EXPECT_EQ(sender, &icon);
    ++balloonClicks;
  };
  icon.OnClick = icon.OnDblClick = [&](TObject*) { ++iconClicks; };
  icon.SetBalloonTitle(u"Dovra Reminders: Due\r\nDovra medciations: 1");
  icon.SetBalloonHint(u"\r\nTo-do & calls <3>.\r\n");
  icon.SetBalloonTimeout(5000);
  icon.SetBalloonFlags(bfInfo);
  icon.SetHint(u"Dovra Reminders: Due\r\n");

  // Had this call sent anything, the size checked after Drain would be 2, not 1.
  icon.ShowBalloonHint();  // hidden: no balloon
  icon.SetVisible(true);
  icon.ShowBalloonHint();
  ASSERT_TRUE(WaitForNotifies(1));
  Drain();
  auto notifies = FService.Notifies();
  ASSERT_EQ(notifies.size(), 1u);
  const QVariantList& a = notifies[0];
  // Zero replaces nothing: this is the icon's first balloon.
  EXPECT_EQ(a[1].toUInt(), 0u);
  EXPECT_EQ(a[2].toString(), QStringLiteral("dialog-information"));
  EXPECT_EQ(a[3].toString(), QStringLiteral("Dovra Reminders: Due\nDovra medciations: 1"));
  // The outer line breaks are trimmed and the markup characters escaped, while the title above
  // keeps its inner break as a single \n.
  EXPECT_EQ(a[4].toString(), QStringLiteral("To-do &amp; calls &lt;3&gt;."));
  // Actions come as pairs of key and label, here "default" labelled with the title.
  EXPECT_EQ(a[5].toStringList(), (QStringList{QStringLiteral("default"), a[3].toString()}));
  EXPECT_EQ(testing::NotifyHints(a).value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("dovra"));
  EXPECT_EQ(a[7].toInt(), 5000);
  const uint id = 41;

  // Another notification's click, or another action, is not ours.
  Signal("ActionInvoked", {id + 1, QStringLiteral("default")});
  Signal("ActionInvoked", {id, QStringLiteral("snooze")});
  // Of the three signals only this one matches both the id and the key, hence one click.
  Signal("ActionInvoked", {id, QStringLiteral("default")});
  Drain();
  EXPECT_EQ(balloonClicks, 1);
  // Once closed, a late click on it is dropped.
  Signal("NotificationClosed", {id, 2u});
  Signal("ActionInvoked", {id, QStringLiteral("default")});
  Drain();
  EXPECT_EQ(balloonClicks, 1);
  EXPECT_EQ(iconClicks, 0);
  EXPECT_EQ(FService.Notifies().size(), 1u);
}

TEST_F(TrayIconTest, ABalloonReplacesTheLastAndHidingTheIconClosesIt) {
  TTrayIcon icon(nullptr);
  icon.SetBalloonTitle(u"Dovra");
  icon.SetBalloonHint(u"One");
  icon.SetVisible(true);
  icon.ShowBalloonHint();
  ASSERT_TRUE(WaitForNotifies(1));
  // Brings the first answer, and with it the id 41, to the icon, so the second balloon can name
  // the one it replaces.
  Drain();
  icon.SetBalloonHint(u"Two");
  icon.ShowBalloonHint();
  ASSERT_TRUE(WaitForNotifies(2));
  const auto notifies = FService.Notifies();
  EXPECT_EQ(notifies[1][1].toUInt(), 41u);
  EXPECT_EQ(notifies[1][4].toString(), QStringLiteral("Two"));
  EXPECT_EQ(notifies[1][2].toString(), QString());  // no balloon icon

  Drain();
  icon.SetVisible(false);
  ASSERT_TRUE(WaitUntil([&] { return !FService.Closed().empty(); }, 5000));
  // The replacement kept the id 41, so one close is enough for both balloons.
  EXPECT_EQ(FService.Closed(), std::vector<uint>{41});
  icon.ShowBalloonHint();  // hidden again
  Drain();
  EXPECT_EQ(FService.Notifies().size(), 2u);
}

TEST_F(TrayIconTest, AnIconHiddenBeforeTheAnswerStillClosesItsNotification) {
  TTrayIcon icon(nullptr);
  icon.SetBalloonHint(u"Soon gone");
  icon.SetVisible(true);
  icon.ShowBalloonHint();
  // No Drain may come before this: the answer would arrive, and the close would no longer have to
  // wait for it.
  icon.SetVisible(false);  // the id is not known yet
  ASSERT_TRUE(WaitUntil([&] { return !FService.Closed().empty(); }, 5000));
  EXPECT_EQ(FService.Closed(), std::vector<uint>{41});
  EXPECT_EQ(FService.Notifies().size(), 1u);
}

TEST_F(TrayIconTest, WithoutANotificationServiceTheBalloonIsLostQuietly) {
  // Only the name is given up. The fake stays on its path, so its empty record at the end shows
  // that no call reached it.
  ASSERT_TRUE(FServer.unregisterService(kService));
  int clicks = 0;
  {
    TTrayIcon icon(nullptr);
    icon.OnBalloonClick = [&](TObject*) { ++clicks; };
    icon.SetBalloonHint(u"Nobody listens");
    icon.SetVisible(true);
    icon.ShowBalloonHint();
    Drain();
    // Leaves a call unanswered when the icon is destroyed; the Drain after the block delivers the
    // error with no icon left.
    icon.ShowBalloonHint();
  }  // gone before the error answer arrives
  Drain();
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(FService.Notifies().empty());
}

// Needs no bus: the recording host takes the balloons in place of the notification service.
TEST(TrayIcon, ABalloonShowsOnlyOnAVisibleIconWithSomethingToSay) {
  RecordingTrayHost host;
  SetTrayHost(&host);
  {
    TTrayIcon icon(nullptr);
    icon.SetVisible(true);
    icon.ShowBalloonHint();  // neither title nor text
    // A title alone is something to say, so now only the hidden state holds the balloon back.
    icon.SetBalloonTitle(u"Dovra Reminders: Due");
    icon.SetVisible(false);
    icon.ShowBalloonHint();  // hidden
    EXPECT_TRUE(host.balloons.empty());
    EXPECT_FALSE(host.Shows(icon));

    icon.SetBalloonHint(u"\r\nCall the dentist.\r\n");
    icon.SetBalloonTimeout(5000);
    icon.SetBalloonFlags(bfInfo);
    icon.SetVisible(true);
    icon.ShowBalloonHint();
    EXPECT_TRUE(host.Shows(icon));
    ASSERT_EQ(host.balloons.size(), 1u);
    EXPECT_EQ(host.balloons[0].icon, &icon);
    EXPECT_EQ(host.balloons[0].title, u"Dovra Reminders: Due");
    // The host receives the text as it was set, line breaks included, unlike the trimmed body sent
    // to the notification service.
    EXPECT_EQ(host.balloons[0].text, u"\r\nCall the dentist.\r\n");
    EXPECT_EQ(host.balloons[0].timeoutMs, 5000u);
    EXPECT_EQ(host.balloons[0].flags, bfInfo);
    icon.SetVisible(true);  // no change, no second balloon
    EXPECT_EQ(host.balloons.size(), 1u);
  }
  // The record outlives the icon, whose destruction clears the pointer kept in it.
  EXPECT_EQ(host.balloons[0].icon, nullptr);
  SetTrayHost(nullptr);
}

}  // namespace
}  // namespace platform::vcl

// The frame's timers on the test clock: the start, the ticks, the web
// checks and the daily reset; and the balloon as a desktop notification on
// a private bus, whose click starts the main program.
#include <gtest/gtest.h>

// Before Qt, whose "signals" would rename a parameter.
#include "platform/os/Processes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <cstdlib>
#include <filesystem>

#include "background/hvbg_1000.h"
#include "background/tests/FrameFixture.h"
#include "platform/os/Clock.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Timers.h"
#include "platform/vcl/TrayIcon.h"
#include "platform/vcl/tests/FakeDesktop.h"

namespace dovra::background {
namespace {

using namespace testing;
using reminder::Kind;

// Runs the frame on a simulated clock and checks what its timers, its daily reset and its balloon
// do. A test writes any exchange files first, then calls Make, then either advances FClock so that
// the timers fire by themselves or sets the time and calls RunTimerTimer for one tick. The
// notification part adds a private bus with a fake service; messages there travel in real time
// while FClock stands still, so those checks wait in an event loop instead of advancing the clock.
class FrameTest : public FrameFixture {
 protected:
  // Records the ticks of a timer, in ms since the start.
  void Count(platform::vcl::TTimer* timer, std::vector<uint32_t>& at) {
    // The frame's own handler is kept and run after the time is noted, so counting does not change
    // what the timer does. The vector is held by reference and must outlive the ticks.
    auto original = timer->OnTimer;
    const uint32_t start = FClock.TickCount();
    timer->OnTimer = [this, original, start, &at](platform::TObject* sender) {
      at.push_back(FClock.TickCount() - start);
      original(sender);
    };
  }
};

TEST_F(FrameTest, TheFirstHourHoldsOneStartAHundredAndTenTicksAndTwoWebChecks) {
  FFolder.Start(At(2016, 3, 5, 8), {{u"X", u"no"}});
  Make();
  EXPECT_EQ(FFrame->StartTimer->Interval(), 300000u);
  std::vector<uint32_t> ticks, webChecks;
  Count(FFrame->RunTimer, ticks);
  Count(FFrame->WebTimer, webChecks);
  // Exactly 300000 ms bring no tick; the one further millisecond below brings the first.
  FClock.Advance(300000);
  EXPECT_TRUE(ticks.empty());
  EXPECT_EQ(FFrame->State().strt.lastFile, u"");  // nothing read yet
  FClock.Advance(1);
  ASSERT_EQ(ticks, std::vector<uint32_t>{300001});
  EXPECT_NE(FFrame->State().strt.lastFile, u"");
  EXPECT_FALSE(FFrame->StartTimer->Enabled());
  EXPECT_FALSE(FFrame->tm_hello->Enabled());
  // After the first tick no running timer is quicker than the tick.
  for (int32_t i = 0; i < FFrame->ComponentCount(); ++i) {
    if (auto* timer = dynamic_cast<platform::vcl::TTimer*>(FFrame->Components(i)); timer && timer->Enabled()) {
      EXPECT_GE(timer->Interval(), 30000u) << platform::Utf16ToUtf8(timer->Name());
    }
  }
  // Completes the hour since Make. Ticks then follow 30000 ms apart: the 110th falls at 300001 +
  // 109 * 30000 = 3570001, and the next would fall at 3600001, one millisecond too late.
  FClock.Advance(3600000 - 300001);
  EXPECT_EQ(ticks.size(), 110u);
  EXPECT_EQ(ticks.back(), 300001u + 109 * 30000);
  // The second check comes 1800000 ms after the first, so a third would fall at 4200001, past the
  // hour.
  EXPECT_EQ(webChecks, (std::vector<uint32_t>{600001, 2400001}));
  EXPECT_TRUE(FFrame->WebTimer->Enabled());
  EXPECT_EQ(FFrame->WebTimer->Interval(), 1800000u);
}

TEST_F(FrameTest, ATickAfterMidnightZeroesTheSlotCountersOnce) {
  FClock.SetNow(At(2016, 3, 5, 23, 59, 0));
  Make();
  TBackgroundState& state = FFrame->State();
  state.vgi_slotcount = {1, 2, 3, 4, 5};
  FFrame->RunTimerTimer(nullptr);
  EXPECT_EQ(state.vgi_slotcount, (std::array<int, 5>{1, 2, 3, 4, 5}));
  FClock.SetNow(At(2016, 3, 6, 0, 0, 10));
  FFrame->RunTimerTimer(nullptr);
  EXPECT_EQ(state.vgi_slotcount, (std::array<int, 5>{0, 0, 0, 0, 0}));
  EXPECT_EQ(state.vgd_startdate, At(2016, 3, 6));
  // Set again after the reset: the tick 30 seconds later is on the same date and has to leave the
  // count alone.
  state.vgi_slotcount = {1, 0, 0, 0, 0};
  FClock.SetNow(At(2016, 3, 6, 0, 0, 40));
  FFrame->RunTimerTimer(nullptr);
  EXPECT_EQ(state.vgi_slotcount, (std::array<int, 5>{1, 0, 0, 0, 0}));
}

TEST(FrameFolders, TheExchangeFolderLiesUnderTheSharedDataFolderOnly) {
  EXPECT_EQ(Tfmbg_1000::ExchangeFolder(u"/home/anna/.local/share"), "/home/anna/.local/share/Dovra/background/");
  // Without a data home the result is empty and not a path that starts at the root.
  EXPECT_EQ(Tfmbg_1000::ExchangeFolder(u""), "");
}

// The balloon reaches a notification service on a private bus.
class FrameNotificationTest : public FrameTest {
 protected:
  // The fake service owns its name and path before the frame's bus address is set, so the first
  // notification already finds a receiver.
  void SetUp() override {
    ASSERT_FALSE(FBus.Address().empty()) << "dbus-daemon is one of the packages the tests need";
    FServer = QDBusConnection::connectToBus(QString::fromStdString(FBus.Address()), QStringLiteral("fake-server"));
    ASSERT_TRUE(FServer.registerService(platform::vcl::testing::kNotificationService));
    ASSERT_TRUE(FServer.registerVirtualObject(platform::vcl::testing::kNotificationPath, &FService));
    platform::vcl::SetNotificationBus(FBus.Address());
  }
  // The frame goes first, while the bus still runs. Members of this class are destroyed before
  // those of FrameFixture, so without the reset FFrame would outlive FBus and FService.
  void TearDown() override {
    FFrame.reset();
    platform::vcl::SetNotificationBus({});
    FServer.unregisterObject(platform::vcl::testing::kNotificationPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-server"));
  }

  platform::vcl::testing::PrivateBus FBus;
  platform::vcl::testing::FakeNotificationService FService;
  QDBusConnection FServer{QString()};
};

TEST_F(FrameNotificationTest, ADueItemArrivesAsANotificationWhoseClickStartsTheMainProgram) {
  platform::RecordingProcesses processes;
  platform::ScopedProcesses useProcesses(processes);
  // Make sets vgs_bgexedir to this folder, so the program that the click starts is expected here.
  const std::string program = FHome.Path() + "/dovra";
  platform::testing::WriteTextFile(program, "#!/bin/sh\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  FFolder.Start(At(2016, 3, 5, 8),
                {{u"X", u"no"}, {u"O", u"messages"}, {u"AA", u"Click here"}, {u"G", u"20160305080000"}});
  FFolder.Detail(Kind::Todo, At(2016, 3, 5, 8), {Todo(u"dentist", At(2016, 3, 5, 8), At(2016, 3, 5, 8))});
  Make();
  FFrame->RunTimerTimer(nullptr);
  ASSERT_TRUE(platform::vcl::WaitUntil([&] { return !FService.Notifies().empty(); }, 5000));
  // Argument 3 of the Notify call is the summary in the desktop notification standard.
  const QVariantList notify = FService.Notifies()[0];
  EXPECT_EQ(notify[3].toString(), QStringLiteral("Dovra messages: 0"));
  EXPECT_EQ(platform::vcl::testing::NotifyHints(notify).value(QStringLiteral("desktop-entry")).toString(),
            QStringLiteral("dovra"));
  // The id comes back through the event loop before the click can match it.
  ASSERT_TRUE(platform::vcl::WaitUntil(
      [&] {
        QDBusMessage click =
            QDBusMessage::createSignal(platform::vcl::testing::kNotificationPath,
                                       platform::vcl::testing::kNotificationService, QStringLiteral("ActionInvoked"));
        // The signal carries the notification's id, an unsigned 32-bit number, and the action key;
        // "default" is a click on the notification itself.
        click.setArguments({41u, QStringLiteral("default")});
        FServer.send(click);
        platform::vcl::ProcessMessages();
        return !processes.spawns.empty();
      },
      5000));
  EXPECT_EQ(processes.spawns[0], (std::vector<std::string>{program, "BACKGROUND_TO_MESSAGES"}));
  EXPECT_FALSE(FFrame->TrayIcon1->Visible());

  // At the end the icon goes and its notification is closed.
  FFrame->RunTimerTimer(nullptr);
  FClock.SetNow(FClock.Now() + Seconds(30));
  // Raised by hand, as no new file is written: the next tick then shows a second notification,
  // which Shutdown can close.
  FFrame->State().vgb_new = true;
  FFrame->RunTimerTimer(nullptr);
  ASSERT_TRUE(platform::vcl::WaitUntil([&] { return FService.Notifies().size() >= 2; }, 5000));
  ASSERT_TRUE(platform::vcl::testing::DrainNotifications(FServer, FBus.Address()));  // the id reaches the icon
  platform::vcl::ProcessMessages();
  FFrame->Shutdown();
  EXPECT_TRUE(platform::vcl::WaitUntil([&] { return !FService.Closed().empty(); }, 5000));
}

}  // namespace
}  // namespace dovra::background

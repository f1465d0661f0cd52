/*
 * Checks timers, bounded waits, guarded handlers and deferred work on a test clock, so that times
 * and tick counts come out exact. Timers started through TimerService() land in the fixture's own
 * service, and Advance, ProcessMessages or WaitUntil fires what is due. Exceptions that Guarded or
 * the loop catches are recorded instead of shown, and the tests compare the recorded texts.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "platform/os/Clock.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Timers.h"
#include "platform/vcl/testing/Testing.h"

namespace platform::vcl {
namespace {

class LoopTest : public ::testing::Test {
 protected:
  // Members are built downwards and destroyed upwards: the service gets a clock that exists
  // already, and each scoped override ends before the object it points to.
  TestClock FClock;
  ScopedClock FUseClock{FClock};
  ClockTimerService FTimers{FClock};
  ScopedTimerService FUseTimers{FTimers};
  Testing::RecordingDialogs FDialogs;
};

TEST_F(LoopTest, AdvanceFiresDueTimersInTimeOrderWithTheClockAtEachTick) {
  std::vector<std::pair<char, uint32_t>> fired;
  const uint32_t t0 = FClock.TickCount();
  TimerService().Start(100, [&] { fired.emplace_back('a', FClock.TickCount() - t0); });
  TimerService().Start(150, [&] { fired.emplace_back('b', FClock.TickCount() - t0); });
  FClock.Advance(300);
  // Both are due at 300 (3 x 100, 2 x 150), and the one started first comes first.
  const std::vector<std::pair<char, uint32_t>> expected = {{'a', 100}, {'b', 150}, {'a', 200}, {'a', 300}, {'b', 300}};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(FClock.TickCount() - t0, 300u);
}

TEST_F(LoopTest, SleepFiresNothingAndTheNextLoopTurnFiresOnce) {
  int ticks = 0;
  TimerService().Start(100, [&] { ++ticks; });
  Sleep(350);
  EXPECT_EQ(ticks, 0);
  ProcessMessages();
  EXPECT_EQ(ticks, 1);  // overdue ticks are not queued up
  // The period restarts at the late tick: with the clock at 350, nothing fires at 449, though 400
  // has passed, and the second tick comes at 450.
  FClock.Advance(99);
  EXPECT_EQ(ticks, 1);
  FClock.Advance(1);
  EXPECT_EQ(ticks, 2);
}

TEST_F(LoopTest, ATimerStoppedOrStartedInAHandlerTakesEffectAtOnce) {
  int a = 0;
  int b = 0;
  int idA = 0;
  idA = TimerService().Start(10, [&] {
    ++a;
    TimerService().Stop(idA);
    TimerService().Start(10, [&] { ++b; });
  });
  // The first timer ticks at 10 and stops itself; the second, started at that moment, ticks at 20
  // and 30.
  FClock.Advance(35);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(FTimers.RunningCount(), 1u);
}

TEST_F(LoopTest, AHandlerThatAdvancesTheClockIsNotEnteredAgain) {
  int depth = 0;
  int maxDepth = 0;
  int ticks = 0;
  TimerService().Start(10, [&] {
    ++ticks;
    maxDepth = std::max(maxDepth, ++depth);
    // Moves the clock from 10 to 60 inside the handler; a nested tick would bring depth to 2.
    if (ticks == 1) FClock.Advance(50);
    --depth;
  });
  FClock.Advance(10);
  EXPECT_EQ(maxDepth, 1);
  EXPECT_EQ(ticks, 2);  // the four ticks missed while it ran count as one
  ProcessMessages();
  FClock.Advance(9);
  EXPECT_EQ(ticks, 2);
  FClock.Advance(1);
  EXPECT_EQ(ticks, 3);
}

TEST_F(LoopTest, WaitUntilTestsFirstAndStopsAtItsLimitHavingSlept) {
  const uint64_t sleeps = FClock.SleepCount();
  EXPECT_TRUE(WaitUntil([] { return true; }, 1000));
  EXPECT_EQ(FClock.SleepCount(), sleeps);

  const uint32_t start = FClock.TickCount();
  EXPECT_FALSE(WaitUntil([] { return false; }, 300));
  EXPECT_EQ(FClock.TickCount() - start, 300u);
  // The sleep count rises by one per millisecond waited.
  EXPECT_EQ(FClock.SleepCount() - sleeps, 300u);
}

TEST_F(LoopTest, TimersFireInsideWaitUntil) {
  int ticks = 0;
  TimerService().Start(100, [&] { ++ticks; });
  EXPECT_FALSE(WaitUntil([] { return false; }, 300));
  // Ticks at 100, 200 and 300: one due exactly at the limit still fires.
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(WaitUntil([&] { return ticks == 5; }, 1000));
  EXPECT_EQ(ticks, 5);
}

TEST_F(LoopTest, GuardedHandlersShowTheirExceptionsExceptEAbort) {
  Guarded([] { throw EConvertError(u"'x' is not a valid integer value"); });
  Guarded([] { throw EAbort(); });
  Guarded([] { throw std::runtime_error("plain"); });
  Guarded([] { throw Exception(u"Done!"); });
  // EAbort leaves no entry. A message without an end mark gets a full stop; "Done!" keeps its own.
  const std::vector<std::u16string> expected = {u"'x' is not a valid integer value.", u"plain.", u"Done!"};
  EXPECT_EQ(FDialogs.exceptions, expected);
}

TEST_F(LoopTest, AnExceptionInATimerGoesToTheDialogAndTheTimerGoesOn) {
  int ticks = 0;
  // Guarded sits inside the handler, so the exception ends there and Advance goes on to the tick
  // at 200.
  TimerService().Start(100, [&] { Guarded([&] { throw Exception(u"tick " + std::u16string(1, u'0' + ++ticks)); }); });
  FClock.Advance(200);
  EXPECT_EQ(FDialogs.exceptions, (std::vector<std::u16string>{u"tick 1.", u"tick 2."}));
}

// Work for when no handler is under way: asked inside a handler it waits for
// the outermost one to return, also through loops turned inside it (a modal
// form's); asked between handlers it runs at the loop's next turn, never at
// once; a failing work goes to the dialog and the next one still runs.
TEST_F(LoopTest, WorkAfterHandlersRunsAtTheLoopsTurnOnceTheOutermostHandlerReturned) {
  std::vector<std::string_view> log;  // literals only
  Guarded([&] {
    Guarded([&] {
      AfterHandlers([&] { log.push_back("first work"); });
      ProcessMessages();
      log.push_back("inner loop turned");
    });
    ProcessMessages();
    log.push_back("outer handler returns");
  });
  EXPECT_EQ(log, (std::vector<std::string_view>{"inner loop turned", "outer handler returns"}));
  ProcessMessages();
  EXPECT_EQ(log.back(), "first work");
  AfterHandlers([] { throw EInvalidOperation(u"failing work"); });
  AfterHandlers([&] { log.push_back("second work"); });
  EXPECT_EQ(log.back(), "first work");
  ProcessMessages();
  EXPECT_EQ(log.back(), "second work");
  EXPECT_EQ(FDialogs.exceptions, std::vector<std::u16string>{u"failing work."});
  ProcessMessages();
  // Two entries from the handlers and two from the works; the extra turn adds none.
  EXPECT_EQ(log.size(), 4u);  // each work once
}

}  // namespace
}  // namespace platform::vcl

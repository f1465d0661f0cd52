#include <gtest/gtest.h>

#include "platform/os/Clock.h"
#include "platform/os/Threads.h"

#include <thread>

namespace platform {
namespace {

TEST(Clock, TestClockAdvancesWhenCodeSleeps) {
  TestClock clock(100);
  ScopedClock use(clock);
  EXPECT_EQ(GetTickCount(), 100u);
  Sleep(40);
  EXPECT_EQ(GetTickCount(), 140u);
  Sleep(0);  // yields only
  EXPECT_EQ(GetTickCount(), 140u);
  clock.Advance(10);
  EXPECT_EQ(GetTickCount(), 150u);
  EXPECT_EQ(clock.SleepCount(), 2u);
}

TEST(Clock, TickWraps) {
  TestClock clock(0xFFFFFFFEu);
  clock.Advance(3);
  EXPECT_EQ(clock.TickCount(), 1u);
}

TEST(Clock, SystemClockIsRestored) {
  {
    TestClock clock(5);
    ScopedClock use(clock);
    EXPECT_EQ(GetTickCount(), 5u);
  }
  EXPECT_EQ(&Clock() == nullptr, false);
  const double now = Now();
  EXPECT_GT(now, 45000.0);  // after 2023
}

// A span measured across clock changes must start again: every installation,
// the same clock object installed again included, reads as a new one.
TEST(Clock, ReadingsTellWhichInstallationTheyCameFrom) {
  uint64_t system = 0;
  GetTickCount(system);
  uint64_t again = 0;
  GetTickCount(again);
  EXPECT_EQ(again, system);
  EXPECT_NE(system, kClockBeingReplaced);

  TestClock clock(70);
  uint64_t first = 0;
  {
    ScopedClock use(clock);
    EXPECT_EQ(GetTickCount(first), 70u);
    EXPECT_NE(first, system);
  }
  uint64_t restored = 0;
  GetTickCount(restored);
  EXPECT_NE(restored, system);
  EXPECT_NE(restored, first);
  ScopedClock use(clock);
  uint64_t second = 0;
  EXPECT_EQ(GetTickCount(second), 70u);
  EXPECT_NE(second, first);
}

TEST(Threads, IdsAreStablePerThread) {
  const uint32_t mine = CurrentThreadId();
  EXPECT_EQ(CurrentThreadId(), mine);
  EXPECT_TRUE(IsMainThread());
  uint32_t other = 0;
  bool otherIsMain = true;
  std::thread t([&] {
    other = CurrentThreadId();
    otherIsMain = IsMainThread();
  });
  t.join();
  EXPECT_NE(other, mine);
  EXPECT_FALSE(otherIsMain);
}

TEST(Threads, MemoryStatusCanBeInjected) {
  EXPECT_GT(AvailablePhysicalMemory(), 0);
  SetMemoryStatusHook([]() -> int64_t { return int64_t{2} << 30; });
  EXPECT_EQ(AvailablePhysicalMemory(), int64_t{2} << 30);
  SetMemoryStatusHook(nullptr);
}

}  // namespace
}  // namespace platform

#include <gtest/gtest.h>

#include "platform/os/Clock.h"
#include "platform/os/Threads.h"

#include <atomic>
#include <chrono>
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

// A waitable that answers as told and notes how it was asked.
class ScriptedWaitable final : public IWaitable {
 public:
  explicit ScriptedWaitable(bool free) : FFree(free) {}
  bool TryTake() override {
    ++Tries;
    return FFree;
  }
  bool TakeBy(std::chrono::steady_clock::time_point deadline) override {
    ++Blocks;
    Deadline = deadline;
    return FFree;
  }
  int Tries = 0;
  int Blocks = 0;
  std::chrono::steady_clock::time_point Deadline{};

 private:
  bool FFree;
};

// A test clock's wait takes no real time: it sleeps on that clock (so its
// time moves, or a parking clock parks the thread), then tries once.
TEST(Clock, TakingWithinATimeOnATestClockSleepsItThenTriesOnce) {
  for (const bool free : {true, false}) {
    SCOPED_TRACE(free);
    TestClock clock(100);
    ScopedClock use(clock);
    ScriptedWaitable waitable(free);
    EXPECT_EQ(TakeWithin(waitable, 7), free);
    EXPECT_EQ(GetTickCount(), 107u);
    EXPECT_EQ(clock.SleepCount(), 1u);
    EXPECT_EQ(waitable.Tries, 1);
    EXPECT_EQ(waitable.Blocks, 0);
  }
}

// The system clock blocks on the waitable itself until the end of the span,
// so that a release wakes the waiter at once.
TEST(Clock, TakingWithinATimeOnTheSystemClockBlocksUntilTheSpanEnds) {
  for (const bool free : {true, false}) {
    SCOPED_TRACE(free);
    SystemClock clock;
    ScriptedWaitable waitable(free);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(clock.TakeWithin(waitable, 25), free);
    const auto after = std::chrono::steady_clock::now();
    EXPECT_EQ(waitable.Blocks, 1);
    EXPECT_EQ(waitable.Tries, 0);
    EXPECT_GE(waitable.Deadline, before + std::chrono::milliseconds(25));
    EXPECT_LE(waitable.Deadline, after + std::chrono::milliseconds(25));
  }
}

// Enters the section on a thread of its own and holds it until told.
class HoldingThread {
 public:
  explicit HoldingThread(TRTLCriticalSection& section)
      : FThread([this, &section] {
          section.Enter();
          FHolding = true;
          FHolding.notify_all();
          FRelease.wait(false);
          section.Leave();
        }) {
    FHolding.wait(false);
  }
  ~HoldingThread() {
    Release();
    FThread.join();
  }
  HoldingThread(const HoldingThread&) = delete;
  HoldingThread& operator=(const HoldingThread&) = delete;
  void Release() {
    FRelease = true;
    FRelease.notify_all();
  }

 private:
  std::atomic<bool> FHolding{false};
  std::atomic<bool> FRelease{false};
  std::thread FThread;
};

// The holder enters again at once; another thread waits the span on the
// clock in use and gets nothing while the section stays held.
TEST(Threads, CriticalSectionEnteredWithinATimeIsReentrantAndRefusedToOthersForTheSpan) {
  TRTLCriticalSection section;
  ASSERT_TRUE(section.TryEnterWithin(0));
  ASSERT_TRUE(section.TryEnterWithin(5));
  {
    TestClock clock(100);
    ScopedClock use(clock);
    bool taken = true;
    std::thread([&] { taken = section.TryEnterWithin(30); }).join();
    EXPECT_FALSE(taken);
    EXPECT_EQ(clock.TickCount(), 130u);
  }
  section.Leave();
  bool taken = true;
  std::thread([&] { taken = section.TryEnterWithin(0); }).join();
  EXPECT_FALSE(taken) << "entered twice, left once";
  section.Leave();
  std::thread([&] {
    taken = section.TryEnterWithin(0);
    if (taken) section.Leave();
  }).join();
  EXPECT_TRUE(taken);
}

// On the system clock a waiter blocks on the section: the holder's leave
// ends its wait, long before the span it was given.
TEST(Threads, CriticalSectionWaiterIsWokenByTheLeave) {
  TRTLCriticalSection section;
  HoldingThread holder(section);
  std::atomic<bool> waiting{false};
  bool taken = false;
  std::thread waiter([&] {
    waiting = true;
    taken = section.TryEnterWithin(10 * 60 * 1000);
    if (taken) section.Leave();
  });
  while (!waiting) std::this_thread::yield();
  holder.Release();
  waiter.join();
  EXPECT_TRUE(taken);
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

TEST(Threads, PhysicalMemoryHoldsWhatIsAvailable) {
  EXPECT_GE(PhysicalMemory(), AvailablePhysicalMemory());
  EXPECT_GT(PhysicalMemory(), 0);
}

TEST(Threads, MemoryStatusCanBeInjected) {
  EXPECT_GT(AvailablePhysicalMemory(), 0);
  SetMemoryStatusHook([]() -> int64_t { return int64_t{2} << 30; });
  EXPECT_EQ(AvailablePhysicalMemory(), int64_t{2} << 30);
  SetMemoryStatusHook(nullptr);
}

}  // namespace
}  // namespace platform

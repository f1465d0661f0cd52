#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/foundation/DVECriticalSection.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypes.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "platform/os/Clock.h"
#include "platform/os/Threads.h"

namespace dve {
namespace {

using namespace std::chrono_literals;

const std::string kTimeoutText =
    "Error - critical section timeout exceeded. Elapsed time, ms = 40961. Maximum wait time, ms = 40960.";

// Waits in real time (never through the engine clock) until done is set,
// for a minute at most (a slow, busy machine), then fails naming what.
void WaitFor(const std::atomic<bool>& done, const char* what) {
  for (const auto end = std::chrono::steady_clock::now() + 60s; !done.load(); std::this_thread::sleep_for(1ms)) {
    if (std::chrono::steady_clock::now() < end) continue;
    ADD_FAILURE() << "waited a minute for " << what;
    return;
  }
}

// True when flag stays false for a while: the other thread is blocked.
bool StaysFalse(const std::atomic<bool>& flag) {
  std::this_thread::sleep_for(30ms);
  return !flag.load();
}

// A lock taken through a call that answers: refused, the guard raises the
// caller's error and releases nothing; granted, exactly one release follows,
// at the scope's end, at Unlock() (which answers the release's result) or
// never after Keep().
TEST(AnsweredLockGuard, ReleasesOnceOnEveryWayOut) {
  enum class Exit { kScopeEnd, kError, kUnlock, kKeep };
  struct Case {
    const char* what;
    bool granted;
    bool unlockAnswers;
    Exit exit;
    int expectedReleases;
  } cases[] = {
      {"refused", false, true, Exit::kScopeEnd, 0},
      {"scope end", true, true, Exit::kScopeEnd, 1},
      {"error in the scope", true, true, Exit::kError, 1},
      {"early unlock", true, true, Exit::kUnlock, 1},
      {"early unlock that fails", true, false, Exit::kUnlock, 1},
      {"kept", true, true, Exit::kKeep, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int releases = 0;
    bool answered = true;
    auto run = [&] {
      TDVEAnsweredLockGuard guard([&] { return c.granted; },
                                  [&] {
                                    ++releases;
                                    return c.unlockAnswers;
                                  },
                                  [] { return EDVEException(99100, u"refused"); });
      if (c.exit == Exit::kError) throw std::runtime_error("work failed");
      if (c.exit == Exit::kUnlock) {
        answered = guard.Unlock();
        EXPECT_TRUE(guard.Unlock());  // nothing is held any more
      }
      if (c.exit == Exit::kKeep) guard.Keep();
    };
    if (!c.granted) {
      EXPECT_DVE_ERROR(run(), 99100, "refused - Native error: 99100");
    } else if (c.exit == Exit::kError) {
      EXPECT_THROW(run(), std::runtime_error);
    } else {
      run();
    }
    EXPECT_EQ(releases, c.expectedReleases);
    EXPECT_EQ(answered, c.unlockAnswers || c.exit != Exit::kUnlock);
  }
}

TEST(Ticks, DifferenceAcrossTheWrap) {
  const struct {
    uint32_t a, b, diff;
  } cases[] = {{5, 4294967290u, 11}, {10, 10, 0}, {10, 3, 7}, {0, 4294967295u, 1}, {4294967295u, 0, 4294967295u}};
  for (auto c : cases) EXPECT_EQ(DVEGetTickDiff(c.a, c.b), c.diff) << c.a << " " << c.b;
}

TEST(Ticks, WaitLevel) {
  platform::TestClock clock(1000);
  platform::ScopedClock useClock(clock);
  EXPECT_EQ(DVEGetWaitLevel(1000, 0), 255);
  const struct {
    uint32_t maxWait, elapsed;
    uint8_t level;
  } cases[] = {{40960, 0, 0},       {40960, 1, 0},       {40960, 160, 0},     {40960, 161, 1}, {40960, 322, 2},
               {40960, 40959, 254}, {40960, 40960, 255}, {40960, 99999, 255}, {100, 50, 50},   {100, 1, 0},
               {100, 2, 2},         {100, 100, 255},     {255, 254, 254},     {256, 255, 127}};
  for (auto c : cases) {
    clock.SetTick(4294967000u + c.elapsed);  // across the wrap for the larger ones
    EXPECT_EQ(DVEGetWaitLevel(4294967000u, c.maxWait), c.level) << c.maxWait << " " << c.elapsed;
  }
}

TEST(CriticalSectionsLock, WriteReadWriteNestsInOneThread) {
  TDVEReadWriteThreadSyncByCriticalSections sync(false, nullptr, "TableSync");
  EXPECT_EQ(sync.ActiveThreadID(), -1);
  sync.WaitAndLockForWrite();
  EXPECT_EQ(sync.Active(), -1);
  EXPECT_EQ(sync.ActiveThreadID(), static_cast<int32_t>(platform::CurrentThreadId()));
  sync.WaitAndLockForRead();
  EXPECT_EQ(sync.Active(), -2);
  sync.Lock(true);
  EXPECT_EQ(sync.Active(), -3);
  sync.Unlock();
  sync.Unlock();
  EXPECT_EQ(sync.Active(), -1);
  sync.Unlock();
  EXPECT_EQ(sync.Active(), 0);
  EXPECT_EQ(sync.ActiveThreadID(), -1);
  // An unlock too many leaves the lock free and usable.
  sync.Unlock();
  EXPECT_EQ(sync.Active(), 0);
  sync.WaitAndLockForWrite();
  EXPECT_EQ(sync.Active(), -1);
  sync.Unlock();
}

TEST(CriticalSectionsLock, TwoReadersThenAWriterWaits) {
  TDVEReadWriteThreadSyncByCriticalSections sync(false);
  sync.WaitAndLockForRead();
  std::atomic<bool> secondIn{false}, release{false}, writerIn{false};
  std::thread reader([&] {
    sync.WaitAndLockForRead();
    secondIn = true;
    WaitFor(release, "the test to release the lock");
    sync.Unlock();
  });
  WaitFor(secondIn, "the second reader to enter");  // a second reader enters while the first holds
  EXPECT_EQ(sync.Active(), 2);
  std::thread writer([&] {
    sync.WaitAndLockForWrite();
    writerIn = true;
    sync.Unlock();
  });
  EXPECT_TRUE(StaysFalse(writerIn));
  sync.Unlock();
  EXPECT_TRUE(StaysFalse(writerIn));  // one reader still in
  release = true;
  reader.join();
  writer.join();
  EXPECT_TRUE(writerIn);
  EXPECT_EQ(sync.Active(), 0);
  EXPECT_EQ(sync.ActiveThreadID(), -1);
}

TEST(CriticalSectionsLock, ReaderTimesOutBehindAWriterAndTheLockStaysUsable) {
  platform::TestClock clock(4294960000u);  // the wait crosses the wrap of the tick
  platform::ScopedClock useClock(clock);
  TDVEReadWriteThreadSyncByCriticalSections sync(false);
  std::atomic<bool> holding{false}, release{false};
  std::thread writer([&] {
    sync.WaitAndLockForWrite();
    holding = true;
    WaitFor(release, "the test to release the lock");
    sync.Unlock();
  });
  WaitFor(holding, "the other thread to hold the lock");
  EXPECT_DVE_ERROR(sync.WaitAndLockForRead(), 12362, kTimeoutText + " - Native error: 12362");
  EXPECT_EQ(sync.Active(), -1);  // the writer's hold, unchanged
  release = true;
  writer.join();
  const uint64_t sleeps = clock.SleepCount();
  sync.WaitAndLockForRead();  // at once: the timed-out reader left no bar behind
  EXPECT_EQ(clock.SleepCount(), sleeps);
  EXPECT_EQ(sync.Active(), 1);
  sync.Unlock();
}

TEST(CriticalSectionsLock, ReaderAskingToWriteTimesOut) {
  platform::TestClock clock;
  platform::ScopedClock useClock(clock);
  TDVEReadWriteThreadSyncByCriticalSections sync(false);
  sync.WaitAndLockForRead();
  EXPECT_DVE_ERROR(sync.WaitAndLockForWrite(), 12363, kTimeoutText + " - Native error: 12363");
  EXPECT_EQ(sync.Active(), 1);
  sync.Unlock();
  sync.WaitAndLockForWrite();
  EXPECT_EQ(sync.Active(), -1);
  sync.Unlock();
}

TEST(CriticalSectionsLock, WriterWaitsForAnotherThreadsWriter) {
  TDVEReadWriteThreadSyncByCriticalSections sync(false);
  sync.WaitAndLockForWrite();
  std::atomic<bool> in{false};
  std::thread other([&] {
    sync.WaitAndLockForRead();
    in = true;
    sync.Unlock();
  });
  EXPECT_TRUE(StaysFalse(in));
  sync.Unlock();
  other.join();
  EXPECT_TRUE(in);
}

TEST(NestedLock, HoldersReadAgainAndASoleHolderUpgrades) {
  TDVEReadWriteThreadSyncByCriticalSections sync(true);
  EXPECT_TRUE(sync.AllowNestedLocks());
  sync.WaitAndLockForRead();
  sync.WaitAndLockForRead();
  EXPECT_EQ(sync.Active(), 1);  // one holder, two holds
  sync.WaitAndLockForWrite();   // the sole holder may write
  EXPECT_EQ(sync.Active(), -1);
  std::atomic<bool> in{false};
  std::thread other([&] {
    sync.WaitAndLockForRead();
    in = true;
    sync.Unlock();
  });
  EXPECT_TRUE(StaysFalse(in));
  sync.Unlock();
  sync.Unlock();
  EXPECT_TRUE(StaysFalse(in));  // still one hold left
  sync.Unlock();
  other.join();
  EXPECT_TRUE(in);
  EXPECT_EQ(sync.Active(), 0);
}

TEST(NestedLock, WriterWaitsWhileAnotherThreadReads) {
  TDVEReadWriteThreadSyncByCriticalSections sync(true);
  sync.WaitAndLockForRead();
  std::atomic<bool> readIn{false}, release{false}, writeIn{false};
  std::thread reader([&] {
    sync.WaitAndLockForRead();
    readIn = true;
    WaitFor(release, "the test to release the lock");
    sync.Unlock();
  });
  WaitFor(readIn, "the reader to enter");
  EXPECT_EQ(sync.Active(), 2);
  std::thread writer([&] {
    sync.WaitAndLockForWrite();
    writeIn = true;
    sync.Unlock();
  });
  EXPECT_TRUE(StaysFalse(writeIn));
  release = true;
  reader.join();
  EXPECT_TRUE(StaysFalse(writeIn));  // this thread still reads
  sync.Unlock();
  writer.join();
  EXPECT_TRUE(writeIn);
}

TEST(NestedLock, UnlockByAThreadThatHoldsNothing) {
  TDVEReadWriteThreadSyncByCriticalSections sync(true);
  const std::string me = std::to_string(platform::CurrentThreadId());
  EXPECT_DVE_ERROR(sync.Unlock(), 11638,
                   "Invalid item number - ItemNo = " + me + ", ItemCount = 0 - Native error: 11638");
  std::atomic<bool> holding{false}, release{false};
  std::thread reader([&] {
    sync.WaitAndLockForRead();
    holding = true;
    WaitFor(release, "the test to release the lock");
    sync.Unlock();
  });
  WaitFor(holding, "the other thread to hold the lock");
  EXPECT_DVE_ERROR(sync.Unlock(), 11638,
                   "Invalid item number - ItemNo = " + me + ", ItemCount = 1 - Native error: 11638");
  EXPECT_EQ(sync.Active(), 1);
  release = true;
  reader.join();
  EXPECT_EQ(sync.Active(), 0);
}

TEST(SingleSectionLock, ReentersAndBlocksOthersUntilFullyLeft) {
  TDVEReadWriteThreadSyncBySingleCriticalSection sync;
  sync.WaitAndLockForRead();
  sync.WaitAndLockForWrite();
  std::atomic<bool> in{false};
  std::thread other([&] {
    sync.WaitAndLockForRead();
    in = true;
    sync.Unlock();
  });
  EXPECT_TRUE(StaysFalse(in));
  sync.Unlock();
  EXPECT_TRUE(StaysFalse(in));
  sync.Unlock();
  other.join();
  EXPECT_TRUE(in);
}

TEST(LockGuard, EveryExitReleases) {
  TDVEReadWriteThreadSyncByCriticalSections sync(false);
  EXPECT_THROW(
      {
        TDVELockGuard guard(sync, true);
        EXPECT_EQ(sync.Active(), -1);
        throw std::runtime_error("leave");
      },
      std::runtime_error);
  EXPECT_EQ(sync.Active(), 0);
  {
    TDVELockGuard guard(sync, false);
    EXPECT_EQ(sync.Active(), 1);
    guard.Unlock();
    EXPECT_EQ(sync.Active(), 0);
  }
  EXPECT_EQ(sync.Active(), 0);
}

TEST(LockOwner, OwnerTextForDiagnosis) {
  int owner = 0;
  TDVEReadWriteThreadSyncBySingleCriticalSection none;
  TDVEReadWriteThreadSyncByCriticalSections named(false, &owner, "TablesList");
  EXPECT_EQ(none.OwnerName().rfind("NULL Pointer - ", 0), 0u);
  EXPECT_NE(named.OwnerName().find(" - TablesList - "), std::string::npos);
  EXPECT_EQ(named.Owner(), &owner);
}

}  // namespace
}  // namespace dve

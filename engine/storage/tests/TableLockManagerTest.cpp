// The table lock manager: which requests are granted beside which locks,
// who goes first among waiters, the locks a transaction keeps, and bounded
// waits, all on a clock the test drives.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVETableLockManager.h"
#include "engine/storage/tests/support/FakeTableLayer.h"
#include "engine/storage/tests/support/ParkingClock.h"
#include "platform/os/Clock.h"

namespace dve {
namespace {

using testing::FakeDatabaseData;
using testing::FakeTableData;
using testing::ParkingClock;

// Sets the lock parameters directly, since the lock manager takes its wait limit from the
// database.
class LockDatabase : public FakeDatabaseData {
 public:
  explicit LockDatabase(TDVELockParams params) { FLockParams = params; }
};

// Lets a test set the exclusive flag without opening an exclusive cursor.
class LockTable : public FakeTableData {
 public:
  using FakeTableData::FakeTableData;
  void SetExclusive(bool value) { FExclusive = value; }
};

// 1000 tries with a delay of 1 ms make a wait limit of 1000 ms.
constexpr TDVELockParams kDefaultParams{.RetryCount = 1000, .Delay = 1};
constexpr int32_t A = 1, B = 2, C = 3;
// The two ids differ in their second part only, so a lock that compared just the first would mix
// them up.
constexpr TDVERecordID kRec1{7, 1}, kRec2{7, 2};

// The members are built in the order of their declaration, and each one points to the one before:
// the table to the database, the locks to the table. Changing the order would hand out pointers to
// objects not yet built.
struct Manager {
  explicit Manager(TDVELockParams params = kDefaultParams) : db(params), table(&db), locks(&table, false) {}
  LockDatabase db;
  LockTable table;
  TDVETableLockManager locks;

  bool Lock(int32_t s, TDVELockType t, bool inTransaction = false, const TDVERecordID* rid = nullptr) {
    return locks.LockTable(s, t, rid, inTransaction);
  }
  uint32_t NumLocks(int32_t s, TDVELockType t) {
    const auto rec = locks.SessionLockInfo(s);
    if (!rec) return 0;
    // Any type other than ltIS and ltS gets the ltIRW count, so ask for these three types only.
    return t == ltIS ? rec->NumLocksIS : t == ltS ? rec->NumLocksS : rec->NumLocksIRW;
  }
};

// Time stands still unless a wait sleeps; every sleep moves it on.
struct TestClockScope {
  platform::TestClock clock;
  // Declared after the clock, so the clock is uninstalled before it is destroyed.
  platform::ScopedClock scope{clock};
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFFE to 3 gives 5.
  uint32_t Elapsed(uint32_t since) { return clock.TickCount() - since; }
};

TEST(TableLockManager, NeedsATableAndTakesItsWaitLimitFromTheDatabase) {
  EXPECT_DVE_ERROR(TDVETableLockManager(nullptr, false), 11944, "Nil pointer occured - Native error: 11944");
  EXPECT_EQ(Manager().locks.MaxWaitLockTime(), 1000u);
  // A delay of 0 counts as 1 ms here, so 50 tries still give a limit of 50.
  EXPECT_EQ(Manager({.RetryCount = 50, .Delay = 0}).locks.MaxWaitLockTime(), 50u);
  const TDVETableLockInfo info = Manager().locks.TableLockInfo();
  // -1 means that no session holds the lock.
  EXPECT_EQ(info.LockXSessionID, -1);
  EXPECT_EQ(info.LockIRWSessionID, -1);
  EXPECT_EQ(info.LockRWSessionID, -1);
}

// Another session holds one lock; is this one granted beside it?
TEST(TableLockManager, CompatibilityWithAnotherSessionsLock) {
  struct Case {
    TDVELockType held;
    TDVELockType asked;
    bool granted;
    const TDVERecordID* heldRecord = nullptr;
    const TDVERecordID* askedRecord = nullptr;
  };
  // An open cursor (ltIS) goes beside anything but ltX. Readers (ltS) share with each other and
  // with ltIRW, but not with ltRW. The two write locks exclude themselves and each other, and ltU
  // clashes only over the same record.
  const Case cases[] = {
      {ltIS, ltIS, true},
      {ltIS, ltS, true},
      {ltIS, ltRW, true},
      {ltIS, ltX, false},
      {ltS, ltS, true},
      {ltS, ltIRW, true},
      {ltS, ltRW, false},
      {ltS, ltIS, true},
      {ltIRW, ltS, true},
      {ltIRW, ltIRW, false},
      {ltIRW, ltRW, false},
      {ltIRW, ltIS, true},
      {ltRW, ltIS, true},
      {ltRW, ltS, false},
      {ltRW, ltIRW, false},
      {ltRW, ltRW, false},
      {ltX, ltIS, false},
      {ltX, ltX, false},
      {ltU, ltU, false, &kRec1, &kRec1},
      {ltU, ltU, true, &kRec1, &kRec2},
  };
  TestClockScope time;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "held " << int(c.held) << ", asked " << int(c.asked));
    // A new manager for each case keeps locks from carrying over, and the zero limit makes a
    // refusal quick.
    Manager m({.RetryCount = 0, .Delay = 0});
    ASSERT_TRUE(m.Lock(A, c.held, false, c.heldRecord));
    EXPECT_EQ(m.Lock(B, c.asked, false, c.askedRecord), c.granted);
  }
}

TEST(TableLockManager, ExclusiveWaitsForEveryOtherCursorToClose) {
  TestClockScope time;
  Manager m;
  ASSERT_TRUE(m.Lock(A, ltIS));
  ASSERT_TRUE(m.Lock(B, ltIS));
  const uint32_t start = time.clock.TickCount();
  // What stands in the way is B's cursor, not A's own: once B has closed, A gets the lock with its
  // ltIS still held.
  EXPECT_FALSE(m.Lock(A, ltX));
  EXPECT_GT(time.Elapsed(start), 1000u);  // the whole wait limit
  EXPECT_FALSE(m.Lock(B, ltX));
  m.locks.UnlockTable(B, ltIS);
  EXPECT_TRUE(m.Lock(A, ltX));
  EXPECT_EQ(m.locks.TableLockInfo().LockXSessionID, A);
  // Nobody opens a cursor beside the exclusive one.
  EXPECT_FALSE(m.Lock(B, ltIS));
}

TEST(TableLockManager, LocksKeptForATransactionAreGrantedAtOnce) {
  TestClockScope time;
  Manager m;
  ASSERT_TRUE(m.Lock(A, ltIS));
  ASSERT_TRUE(m.Lock(A, ltS, true));
  // The sleep count shows below that the repeated request was granted without any wait.
  const uint64_t sleeps = time.clock.SleepCount();
  EXPECT_TRUE(m.Lock(A, ltS, true));
  // A repeat inside the transaction adds nothing, because the lock is kept until the transaction
  // ends anyway. Outside it the count goes up to 2.
  EXPECT_EQ(m.NumLocks(A, ltS), 1u);
  EXPECT_EQ(m.locks.TableLockInfo().NumLockS, 1u);
  EXPECT_EQ(time.clock.SleepCount(), sleeps);
  // Outside the transaction the same request counts.
  EXPECT_TRUE(m.Lock(A, ltS));
  EXPECT_EQ(m.NumLocks(A, ltS), 2u);
}

TEST(TableLockManager, WritingWaitsForOtherReaders) {
  TestClockScope time;
  Manager m;
  for (int32_t s : {A, B}) {
    ASSERT_TRUE(m.Lock(s, ltIS));
    ASSERT_TRUE(m.Lock(s, ltS));
  }
  ASSERT_TRUE(m.Lock(A, ltIRW, true));
  // B's read lock is what refuses this. A's own ltS does no harm, as the later grant shows.
  EXPECT_FALSE(m.Lock(A, ltRW));
  m.locks.UnlockTable(B, ltS);
  EXPECT_TRUE(m.Lock(A, ltRW));
  const TDVETableLockInfo info = m.locks.TableLockInfo();
  EXPECT_EQ(info.LockRWSessionID, A);
  // The intent lock stays beside the write lock and is not replaced by it.
  EXPECT_EQ(info.LockIRWSessionID, A);
  // A writer outside transactions keeps readers out until it is done.
  EXPECT_FALSE(m.Lock(B, ltS));
  // A still holds ltIRW after this, and readers may go beside that.
  m.locks.UnlockTable(A, ltRW);
  EXPECT_TRUE(m.Lock(B, ltS));
}

TEST(TableLockManager, WithoutAWaitLimitARefusedLockIsTriedForOneMillisecond) {
  TestClockScope time;
  Manager m({.RetryCount = 0, .Delay = 0});
  ASSERT_EQ(m.locks.MaxWaitLockTime(), 0u);
  ASSERT_TRUE(m.Lock(A, ltRW));
  const uint32_t start = time.clock.TickCount();
  EXPECT_FALSE(m.Lock(B, ltRW));
  // Even with a limit of 0 the request sleeps once for 1 ms before it gives up.
  EXPECT_EQ(time.Elapsed(start), 1u);
  // The refused session held nothing: it is forgotten, not left waiting.
  EXPECT_FALSE(m.locks.SessionLockInfo(B));
}

TEST(TableLockManager, TheEarlyWaitSleepsGrowWithTheWaitLimit) {
  TestClockScope time;
  Manager m({.RetryCount = 2560, .Delay = 1});
  ASSERT_TRUE(m.Lock(A, ltRW));
  const uint32_t start = time.clock.TickCount();
  const uint64_t sleeps = time.clock.SleepCount();
  EXPECT_FALSE(m.Lock(B, ltRW));
  EXPECT_GT(time.Elapsed(start), 2560u);
  // Sleeps of 11 ms alternate with 1 ms ones for half the wait, then come
  // 1 ms sleeps, then bare yields (no time on this clock) with 1 ms ones.
  const uint64_t count = time.clock.SleepCount() - sleeps;
  // With 11 ms and 1 ms sleeps all the way, about 430 would fill 2560 ms, so a count above 1500
  // shows that the later ones are shorter. With 1 ms sleeps alone it would take over 2560, so
  // staying below 2300 shows that the early ones are longer.
  EXPECT_GT(count, 1500u);
  EXPECT_LT(count, 2300u);
}

TEST(TableLockManager, TheLastCursorLockOfATransactionStaysUntilItEnds) {
  TestClockScope time;
  Manager m({.RetryCount = 0, .Delay = 0});
  ASSERT_TRUE(m.Lock(A, ltIS));
  ASSERT_TRUE(m.Lock(A, ltIS));
  ASSERT_TRUE(m.Lock(A, ltS, true));
  m.locks.UnlockTable(A, ltIS);
  // The second unlock would take the count to 0, but the transaction still holds ltS. The cursor
  // lock is therefore kept and marked as the transaction's own.
  m.locks.UnlockTable(A, ltIS);
  EXPECT_EQ(m.NumLocks(A, ltIS), 1u);
  ASSERT_TRUE(m.locks.TransactionLocks(A));
  EXPECT_TRUE((*m.locks.TransactionLocks(A))[ltIS]);
  ASSERT_TRUE(m.Lock(B, ltIS));
  // The kept lock still counts for other sessions, so B cannot have the table to itself yet.
  EXPECT_FALSE(m.Lock(B, ltX));

  // Releases the kept locks. With no cursor left, A's record goes too, and the one ltIS that
  // remains is B's.
  m.locks.FinishTransaction(A);
  EXPECT_FALSE(m.locks.SessionLockInfo(A));
  EXPECT_FALSE(m.locks.TransactionLocks(A));
  const TDVETableLockInfo info = m.locks.TableLockInfo();
  EXPECT_EQ(info.NumLockIS, 1u);
  EXPECT_EQ(info.NumLockS, 0u);
  EXPECT_TRUE(m.Lock(B, ltX));
}

TEST(TableLockManager, FinishingATransactionReleasesWhatItKept) {
  TestClockScope time;
  Manager m({.RetryCount = 0, .Delay = 0});
  ASSERT_TRUE(m.Lock(A, ltIS));
  ASSERT_TRUE(m.Lock(A, ltIRW, true));
  ASSERT_TRUE(m.Lock(B, ltIS));
  ASSERT_TRUE(m.Lock(B, ltS));
  EXPECT_FALSE(m.locks.TryToLockRWForCommit(A));
  // A refused commit lock leaves the session registered as waiting, and the successful try below
  // clears that.
  EXPECT_TRUE(m.locks.IsSessionWaiting(A));
  m.locks.UnlockTable(B, ltS);
  EXPECT_TRUE(m.locks.TryToLockRWForCommit(A));
  EXPECT_FALSE(m.locks.IsSessionWaiting(A));
  EXPECT_EQ(m.locks.TableLockInfo().LockRWSessionID, A);

  m.locks.FinishTransaction(A);
  const TDVETableLockInfo info = m.locks.TableLockInfo();
  EXPECT_EQ(info.LockRWSessionID, -1);
  EXPECT_EQ(info.LockIRWSessionID, -1);
  EXPECT_EQ(m.NumLocks(A, ltIS), 1u);  // its cursor is still open
  EXPECT_TRUE(m.Lock(B, ltIRW, true));
}

TEST(TableLockManager, CommitLockWithoutAWritingTransactionIsTheExclusiveFlag) {
  Manager m;
  ASSERT_TRUE(m.Lock(A, ltIS));
  ASSERT_TRUE(m.Lock(A, ltS, true));
  // A holds no ltIRW, so there is nothing to upgrade and the answer is the table's exclusive flag.
  // Even a true answer takes no write lock, as the last line checks.
  EXPECT_FALSE(m.locks.TryToLockRWForCommit(A));
  m.table.SetExclusive(true);
  EXPECT_TRUE(m.locks.TryToLockRWForCommit(A));
  EXPECT_EQ(m.locks.TableLockInfo().LockRWSessionID, -1);
}

TEST(TableLockManager, ASecondRecordLockMovesTheFirst) {
  TestClockScope time;
  Manager m({.RetryCount = 0, .Delay = 0});
  ASSERT_TRUE(m.Lock(A, ltIS));
  ASSERT_TRUE(m.Lock(A, ltU, false, &kRec1));
  // A session has room for one record lock: the new record replaces the old, the count stays 1 and
  // kRec1 is free for B.
  ASSERT_TRUE(m.Lock(A, ltU, false, &kRec2));
  EXPECT_EQ(m.locks.SessionLockInfo(A)->LockedRecordID, kRec2);
  EXPECT_EQ(m.locks.TableLockInfo().NumLockU, 1u);
  EXPECT_TRUE(m.Lock(B, ltU, false, &kRec1));
  EXPECT_FALSE(m.Lock(C, ltU, false, &kRec2));
  // Whatever record is named, the session's one record lock goes.
  m.locks.UnlockTable(A, ltU);
  EXPECT_FALSE(m.locks.SessionLockInfo(A)->LockU);
  // The one that is left belongs to B.
  EXPECT_EQ(m.locks.TableLockInfo().NumLockU, 1u);
  EXPECT_TRUE(m.Lock(C, ltU, false, &kRec2));
}

TEST(TableLockManager, ASessionsRecordLivesWhileItHoldsACursorLock) {
  TestClockScope time;
  Manager m;
  m.locks.UnlockTable(A, ltS);  // no record: ignored
  ASSERT_TRUE(m.Lock(A, ltIS));
  ASSERT_TRUE(m.Lock(A, ltS));
  m.locks.UnlockTable(A, ltS);
  // The cursor lock alone keeps the record; it goes when that lock does.
  EXPECT_EQ(m.locks.SessionCount(), 1);
  m.locks.UnlockTable(A, ltIS);
  EXPECT_EQ(m.locks.SessionCount(), 0);

  // Moves the clock so that a new record can be told from an old one by its WaitTime.
  time.clock.Advance(40);
  ASSERT_TRUE(m.Lock(A, ltIS));
  EXPECT_EQ(m.locks.SessionLockInfo(A)->WaitTime, time.clock.TickCount());
  EXPECT_EQ(m.locks.SessionLockInfo(A)->NumLocksS, 0u);
}

// A statement lock still held when the session's last cursor lock goes (a
// statement that failed past its unlock) goes with the session's record: no
// count of it stays on the table to keep others' writes out.
TEST(TableLockManager, ASessionsLastCursorLockTakesItsStatementLocksAlong) {
  for (TDVELockType held : {ltS, ltRW, ltU}) {
    Manager m;
    ASSERT_TRUE(m.Lock(A, ltIS));
    ASSERT_TRUE(m.Lock(A, held, false, held == ltU ? &kRec1 : nullptr));
    m.locks.UnlockTable(A, ltIS);
    EXPECT_EQ(m.locks.SessionCount(), 0) << held;
    const TDVETableLockInfo info = m.locks.TableLockInfo();
    EXPECT_EQ(info.NumLockS, 0u) << held;
    EXPECT_EQ(info.NumLockU, 0u) << held;
    EXPECT_EQ(info.LockRWSessionID, -1) << held;
    ASSERT_TRUE(m.Lock(B, ltIS));
    // This fails if a read or write lock of A is still counted, and the next line fails if its
    // record lock is.
    EXPECT_TRUE(m.Lock(B, ltRW)) << held;
    EXPECT_TRUE(m.Lock(B, ltU, false, &kRec1)) << held;
  }
}

TEST(TableLockManager, UnlockingASessionReleasesEverything) {
  Manager m;
  ASSERT_TRUE(m.Lock(A, ltIS));
  ASSERT_TRUE(m.Lock(A, ltIS));
  ASSERT_TRUE(m.Lock(A, ltS));
  ASSERT_TRUE(m.Lock(A, ltIRW));
  ASSERT_TRUE(m.Lock(A, ltRW));
  ASSERT_TRUE(m.Lock(A, ltU, false, &kRec1));
  ASSERT_TRUE(m.Lock(B, ltIS));
  // Counts do not matter here: A's two cursor locks go in one call, and B's is the one left.
  m.locks.UnlockSessionAll(A);
  EXPECT_FALSE(m.locks.SessionLockInfo(A));
  const TDVETableLockInfo info = m.locks.TableLockInfo();
  EXPECT_EQ(info.NumLockIS, 1u);
  EXPECT_EQ(info.NumLockS, 0u);
  EXPECT_EQ(info.NumLockU, 0u);
  EXPECT_EQ(info.LockIRWSessionID, -1);
  EXPECT_EQ(info.LockRWSessionID, -1);
  EXPECT_TRUE(m.Lock(B, ltRW));
}

// Waiters run on their own threads; the test moves time on step by step.
struct WaitingThreads {
  ParkingClock clock;
  platform::ScopedClock scope{clock};
  std::vector<std::thread> threads;
  // Parked threads wake only when the clock moves, so it must run free before the joins or they
  // would never return. The joins come before the clock is destroyed.
  ~WaitingThreads() {
    clock.RunFree();
    for (auto& t : threads) t.join();
  }
  std::future<bool> Lock(Manager& m, int32_t s, TDVELockType t) {
    std::promise<bool> result;
    std::future<bool> f = result.get_future();
    // The promise moves into the thread, which therefore needs a mutable lambda, and the caller
    // reads the result from the future.
    threads.emplace_back([this, &m, s, t, r = std::move(result)]() mutable {
      ParkingClock::Waiter waiter(clock);
      r.set_value(m.Lock(s, t));
    });
    return f;
  }
};

TEST(TableLockManager, TheLongerWaiterGoesFirst) {
  // Declared before the threads, so the manager is destroyed after they have been joined.
  Manager m;
  WaitingThreads w;
  ASSERT_TRUE(m.Lock(A, ltRW));
  std::future<bool> older = w.Lock(m, B, ltRW);
  w.clock.AwaitParked(1);
  w.clock.Advance(300);
  // B has woken, tried again and parked once more. After 300 ms it is still well within its limit
  // of 1000.
  w.clock.AwaitParked(1);
  std::future<bool> younger = w.Lock(m, C, ltRW);
  // Both must be parked before A lets go, or the order of the grants would depend on the threads
  // and not on the waiting times.
  w.clock.AwaitParked(2);
  m.locks.UnlockTable(A, ltRW);
  w.clock.Advance(1);
  EXPECT_TRUE(older.get());
  // C has tried in vain and is parked again, so the lock state below is at rest.
  w.clock.AwaitParked(1);
  EXPECT_EQ(m.locks.TableLockInfo().LockRWSessionID, B);
  EXPECT_TRUE(m.locks.IsSessionWaiting(C));
  m.locks.UnlockTable(B, ltRW);
  w.clock.Advance(1);
  EXPECT_TRUE(younger.get());
}

TEST(TableLockManager, AHolderOfIRWPassesOlderWaiters) {
  Manager m;
  WaitingThreads w;
  ASSERT_TRUE(m.Lock(A, ltIS));
  ASSERT_TRUE(m.Lock(A, ltIRW, true));
  ASSERT_TRUE(m.Lock(B, ltS));
  std::future<bool> older = w.Lock(m, C, ltRW);
  w.clock.AwaitParked(1);
  w.clock.Advance(300);
  w.clock.AwaitParked(1);
  EXPECT_FALSE(m.locks.TryToLockRWForCommit(A));  // B still reads
  m.locks.UnlockTable(B, ltS);
  // C has been waiting for 300 ms and would go first among plain waiters, but the holder of ltIRW
  // passes it.
  EXPECT_TRUE(m.locks.TryToLockRWForCommit(A));
  // The older waiter's time runs out meanwhile.
  w.clock.Advance(1000);
  // C has now waited 300 + 1000 = 1300 ms, past its limit of 1000.
  EXPECT_FALSE(older.get());
  EXPECT_FALSE(m.locks.SessionLockInfo(C));
  EXPECT_EQ(m.locks.TableLockInfo().LockRWSessionID, A);
}

// Sessions take and give back the write lock on their own threads, on the
// real clock: never two at once, and nothing is left over.
TEST(TableLockManager, WritersOnManyThreadsExcludeEachOther) {
  Manager m({.RetryCount = 255, .Delay = 1});
  std::atomic<int> holders{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int32_t s = 1; s <= 4; ++s) {
    threads.emplace_back([&, s] {
      for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(m.Lock(s, ltIS));
        // Running into the 255 ms limit is no failure here; the thread goes on to its next round.
        if (m.Lock(s, ltRW)) {
          // fetch_add returns the count before the addition, so anything but 0 means that another
          // thread is inside.
          if (holders.fetch_add(1) != 0) overlap = true;
          // Counted down before the unlock; the other way round, the next holder could still see
          // this one and report a false overlap.
          holders.fetch_sub(1);
          m.locks.UnlockTable(s, ltRW);
        }
        m.locks.UnlockTable(s, ltIS);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlap);
  const TDVETableLockInfo info = m.locks.TableLockInfo();
  EXPECT_EQ(info.LockRWSessionID, -1);
  EXPECT_EQ(info.NumLockIS, 0u);
  EXPECT_EQ(m.locks.SessionCount(), 0);
}

}  // namespace
}  // namespace dve

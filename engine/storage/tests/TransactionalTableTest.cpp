// The transactional table data of the disk and memory back ends: changes
// under table and record locks, their immediate commit, failed changes that
// leave no trace, and the locks that sessions see each other through.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/DVETableLockManager.h"
#include "engine/storage/tests/support/TransactionalTables.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"

namespace dve {
namespace {

using testing::DiskRig;
using testing::kInjectedIndexFailure;
using testing::MemoryRig;
using testing::Row;
using testing::TransactionalRig;

using RigFactory = std::function<std::unique_ptr<TransactionalRig>()>;

class TransactionalTable : public ::testing::TestWithParam<RigFactory> {
 protected:
  void SetUp() override { rig = GetParam()(); }
  void TearDown() override { rig.reset(); }
  TDVEAdvancedTableData& T() { return rig->Table(); }
  int32_t S1() { return rig->s1.SessionID; }
  std::unique_ptr<TransactionalRig> rig;
};

INSTANTIATE_TEST_SUITE_P(BackEnds, TransactionalTable,
                         ::testing::Values(RigFactory([] { return std::make_unique<MemoryRig>(); }),
                                           RigFactory([] { return std::make_unique<DiskRig>(); })),
                         [](const auto& info) { return info.index == 0 ? "Memory" : "Disk"; });

// ---- Changes ----

TEST_P(TransactionalTable, InsertedRowsAreCommittedAndSeenByTheOtherSession) {
  ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
  ASSERT_TRUE(rig->Insert(rig->c1, 2, "b"));
  EXPECT_EQ(T().GetRecordCount(rig->c2, false), 2);
  rig->ExpectInStep(rig->s2.SessionID, {{1, "a"}, {2, "b"}});
  // Nothing stays locked or uncommitted.
  EXPECT_FALSE(T().Cache()->IsModifying());
  EXPECT_EQ(T().LockCount(), 0u);
  const TDVETableLockInfo locks = T().LockManager()->TableLockInfo();
  EXPECT_EQ(locks.LockRWSessionID, -1);
  EXPECT_EQ(locks.NumLockS, 0u);
}

TEST_P(TransactionalTable, ConstraintViolationOnInsertLeavesTableAsBefore) {
  ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
  EXPECT_DVE_ERROR(rig->Insert(rig->c1, 2, nullptr), 30026);
  EXPECT_EQ(rig->c1.ErrorCode, -8);
  rig->ExpectInStep(S1(), {{1, "a"}});
  EXPECT_FALSE(T().Cache()->IsModifying());
  EXPECT_EQ(T().LockCount(), 0u);
}

TEST_P(TransactionalTable, UpdateAndDeleteChangeRowsAndKeys) {
  ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
  ASSERT_TRUE(rig->Insert(rig->c1, 2, "b"));
  ASSERT_TRUE(rig->Update(rig->c1, 1, 7, "z"));
  rig->ExpectInStep(rig->s2.SessionID, {{2, "b"}, {7, "z"}});
  ASSERT_TRUE(rig->Delete(rig->c1, 2));
  rig->ExpectInStep(rig->s2.SessionID, {{7, "z"}});
  EXPECT_EQ(T().LockManager()->TableLockInfo().NumLockU, 0u);
}

TEST_P(TransactionalTable, DeletingLeavesTheCursorOnANeighbourOrAtBOF) {
  struct Case {
    const char* what;
    std::vector<int32_t> ids;
    int32_t deleted;
    int32_t standsOn;  // 0: BOF
  };
  const Case cases[] = {
      {"the only record", {1}, 1, 0},
      {"the last of several", {1, 2, 3}, 3, 2},
      {"one in the middle", {1, 2, 3}, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [id, row] : rig->Scan(S1())) ASSERT_TRUE(rig->Delete(rig->c1, row.Id));
    for (int32_t id : c.ids) ASSERT_TRUE(rig->Insert(rig->c1, id, "n"));
    ASSERT_TRUE(rig->Delete(rig->c1, c.deleted));
    if (c.standsOn == 0) {
      EXPECT_TRUE(rig->c1.FirstPosition);
      EXPECT_FALSE(rig->c1.LastPosition);
    } else {
      EXPECT_FALSE(rig->c1.FirstPosition);
      EXPECT_FALSE(rig->c1.LastPosition);
      ASSERT_EQ(T().GetRecordBuffer(rig->c1, grmCurrent), grrOK);
      EXPECT_EQ(rig->Decode(rig->c1.CurrentRecordBuffer).Id, c.standsOn);
    }
  }
}

TEST_P(TransactionalTable, ChangesAtBOFOrEOFAreRefused) {
  ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
  rig->c1.InternalFirst();
  EXPECT_DVE_ERROR(T().EditRecord(rig->c1), 11919);
  EXPECT_DVE_ERROR(T().UpdateRecord(rig->c1), 11917);
  EXPECT_DVE_ERROR(T().DeleteRecord(rig->c1), 11921);
  rig->c1.InternalLast();
  EXPECT_DVE_ERROR(T().EditRecord(rig->c1), 11920);
  EXPECT_DVE_ERROR(T().UpdateRecord(rig->c1), 11918);
  EXPECT_DVE_ERROR(T().DeleteRecord(rig->c1), 11922);
}

// ---- A failure at the index step ----

TEST_P(TransactionalTable, IndexFailureOutsideTransactionLeavesNothingOutOfStep) {
  ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
  ASSERT_TRUE(rig->Insert(rig->c1, 2, "b"));
  const std::vector<Row> before = {{1, "a"}, {2, "b"}};
  struct Case {
    const char* what;
    std::function<void(testing::IndexFailures&)> arm;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"insert, at the first index", [](auto& f) { f.Insert = true; }, [&] { rig->Insert(rig->c1, 3, "c"); }},
      {"insert, at the second index",
       [](auto& f) {
         f.Insert = true;
         f.FailAfter = 1;
       },
       [&] { rig->Insert(rig->c1, 3, "c"); }},
      {"update, at the second index",
       [](auto& f) {
         f.Update = true;
         f.FailAfter = 1;
       },
       [&] { rig->Update(rig->c1, 1, 9, "q"); }},
      {"delete, at the second index",
       [](auto& f) {
         f.Delete = true;
         f.FailAfter = 1;
       },
       [&] { rig->Delete(rig->c1, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig->Failures() = {};
    c.arm(rig->Failures());
    EXPECT_DVE_ERROR(c.change(), kInjectedIndexFailure);
    rig->Failures() = {};
    T().CancelRecord(rig->c1, false);
    rig->ExpectInStep(S1(), before);
    rig->ExpectInStep(rig->s2.SessionID, before);
    EXPECT_FALSE(T().Cache()->IsModifying());
    EXPECT_EQ(T().LockCount(), 0u);
  }
  // The table goes on working.
  ASSERT_TRUE(rig->Insert(rig->c1, 3, "c"));
  rig->ExpectInStep(S1(), {{1, "a"}, {2, "b"}, {3, "c"}});
}

// ---- Changing the visible records ----

TEST_P(TransactionalTable, UpdateWithMoreNamesThanValuesTouchesNothing) {
  ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
  EXPECT_DVE_ERROR(rig->UpdateAll(rig->c1, {u"Id", u"Id", u"Id"}, {5, 6}), 11448,
                   "Invalid item number - ItemNo = 2, ItemCount = 3 - Native error: 11448");
  rig->ExpectInStep(S1(), {{1, "a"}});
  EXPECT_FALSE(T().Cache()->IsModifying());
  EXPECT_EQ(T().LockCount(), 0u);
}

TEST_P(TransactionalTable, CheckOptionFailureUndoesTheWholeUpdateOutsideATransactionOnly) {
  for (int32_t id : {1, 2, 3}) ASSERT_TRUE(rig->Insert(rig->c1, id, id == 2 ? "b" : "a"));
  const std::vector<Row> before = {{1, "a"}, {2, "b"}, {3, "a"}};
  // Setting Id to 5 takes the record named "b" out of the view: the second.
  const auto view = [&] {
    rig->MakeView(
        rig->c1, [](const Row& r) { return !(r.Id == 5 && r.Name == "b"); }, true);
  };
  view();
  EXPECT_DVE_ERROR(rig->UpdateAll(rig->c1, {u"Id"}, {5}), 12608);
  rig->ExpectInStep(S1(), before);
  rig->ExpectInStep(rig->s2.SessionID, before);
  EXPECT_FALSE(T().Cache()->IsModifying());

  rig->s1.StartTransaction();
  view();
  EXPECT_DVE_ERROR(rig->UpdateAll(rig->c1, {u"Id"}, {5}), 12608);
  rig->ExpectInStep(S1(), {{2, "b"}, {3, "a"}, {5, "a"}});
  rig->s1.Rollback();
  rig->ExpectInStep(S1(), before);
  rig->ExpectInStep(rig->s2.SessionID, before);
}

TEST_P(TransactionalTable, IndexFailureInAnUpdateOfAllRecords) {
  for (int32_t id : {1, 2, 3}) ASSERT_TRUE(rig->Insert(rig->c1, id, "a"));
  const std::vector<Row> before = {{1, "a"}, {2, "a"}, {3, "a"}};
  // Two index steps a record: the second record's Id key changes, then its
  // Name key fails.
  const auto arm = [&] {
    rig->Failures() = {};
    rig->Failures().Update = true;
    rig->Failures().FailAfter = 3;
  };
  arm();
  EXPECT_DVE_ERROR(rig->UpdateAll(rig->c1, {u"Id"}, {5}), kInjectedIndexFailure);
  rig->Failures() = {};
  rig->ExpectInStep(S1(), before);

  rig->s1.StartTransaction();
  arm();
  EXPECT_DVE_ERROR(rig->UpdateAll(rig->c1, {u"Id"}, {5}), kInjectedIndexFailure);
  rig->Failures() = {};
  const std::vector<Row> firstUpdated = {{2, "a"}, {3, "a"}, {5, "a"}};
  rig->ExpectInStep(S1(), firstUpdated);
  EXPECT_FALSE(T().TransactionFailed());
  rig->s1.Commit(false);
  rig->ExpectInStep(rig->s2.SessionID, firstUpdated);
}

TEST_P(TransactionalTable, DeletingEveryRecordEmptiesTheTableAtOnce) {
  for (int32_t id : {1, 2, 3}) ASSERT_TRUE(rig->Insert(rig->c1, id, "a"));
  auto* counting = dynamic_cast<testing::CountingMemoryTable*>(&T());
  if (counting) counting->Reads() = 0;
  T().DeleteVisibleRecords(rig->c1);
  // The memory table counts its record reads: none.
  if (counting) {
    EXPECT_EQ(counting->Reads(), 0);
  }
  EXPECT_TRUE(rig->c1.FirstPosition);
  EXPECT_FALSE(rig->c1.LastPosition);
  rig->ExpectInStep(rig->s2.SessionID, {});
  EXPECT_EQ(T().GetRecordCount(rig->c2, false), 0);
}

TEST_P(TransactionalTable, DeletingInAnEmptyViewLeavesTheCursorAlone) {
  for (int32_t id : {1, 2}) ASSERT_TRUE(rig->Insert(rig->c1, id, "a"));
  rig->MakeView(
      rig->c1, [](const Row&) { return false; }, false);
  rig->c1.FirstPosition = false;
  rig->c1.LastPosition = true;
  T().DeleteVisibleRecords(rig->c1);
  EXPECT_FALSE(rig->c1.FirstPosition);
  EXPECT_TRUE(rig->c1.LastPosition);
  rig->ExpectInStep(S1(), {{1, "a"}, {2, "a"}});
}

TEST_P(TransactionalTable, DeletingAViewRemovesOnlyItsRecords) {
  for (int32_t id : {1, 2, 3}) ASSERT_TRUE(rig->Insert(rig->c1, id, "a"));
  rig->MakeView(
      rig->c1, [](const Row& r) { return r.Id != 2; }, false);
  T().DeleteVisibleRecords(rig->c1);
  rig->ExpectInStep(rig->s2.SessionID, {{2, "a"}});
}

// ---- Locks between sessions ----

TEST_P(TransactionalTable, SecondEditorOfARecordWaitsTheLimitThenGets10583) {
  ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
  platform::TestClock clock;
  platform::ScopedClock scoped(clock);
  rig->BeginEdit(rig->c1, 1);
  rig->Locate(rig->c2, 1);
  const uint32_t start = clock.TickCount();
  EXPECT_DVE_ERROR(T().EditRecord(rig->c2), 10583);
  EXPECT_GE(clock.TickCount() - start, 1000u);
  // Once the first editor cancels, the record is free.
  T().CancelRecord(rig->c1, false);
  T().EditRecord(rig->c2);
  T().CancelRecord(rig->c2, false);
}

// A read of the table on another thread while this one holds the table
// between LockTable and UnlockTable waits for it on the clock in use: past
// the lock wait time it gives back its S lock and raises the caller's code.
TEST_P(TransactionalTable, AReaderOnAnotherThreadWaitsTheLockWaitTimeForTheHeldTable) {
  ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
  platform::TestClock clock;
  platform::ScopedClock scoped(clock);
  const uint32_t limit = DVEGetLockWaitTime(T().DatabaseData()->LockParams());
  T().LockTable(false, &rig->s1, 11896, false);
  const uint32_t start = clock.TickCount();
  ::testing::AssertionResult refused = ::testing::AssertionFailure();
  std::thread([&] {
    refused = testing::RaisesDVE([&] { T().LockTable(false, &rig->s2, 11896, false); }, 11896,
                                 "Error - cannot lock table in 'S' mode, table name = 'T', FInMemory = " +
                                     std::string(T().InMemory() ? "True" : "False") +
                                     ", SessionID = " + std::to_string(rig->s2.SessionID) + " - Native error: 11896");
  }).join();
  EXPECT_TRUE(refused);
  const uint32_t waited = clock.TickCount() - start;
  EXPECT_GT(waited, limit);
  EXPECT_LE(waited, limit + 10);
  EXPECT_EQ(T().LockManager()->TableLockInfo().NumLockS, 1u);
  T().UnlockTable(false, &rig->s1, false);
  std::thread([&] {
    T().LockTable(false, &rig->s2, 11896, false);
    T().UnlockTable(false, &rig->s2, false);
  }).join();
  EXPECT_EQ(T().LockCount(), 0u);
  EXPECT_EQ(T().LockManager()->TableLockInfo().NumLockS, 0u);
}

// System ticks and sleeps; a wait to take something blocks on it for long
// past any test's run, so that only its release can end it, and counts.
class BlockingWaits final : public platform::IClock {
 public:
  uint32_t TickCount() override { return FSystem.TickCount(); }
  void Sleep(uint32_t ms) override { FSystem.Sleep(ms); }
  double Now() override { return FSystem.Now(); }
  bool TakeWithin(platform::IWaitable& waitable, uint32_t /*ms*/) override {
    ++Waits;
    return waitable.TakeBy(std::chrono::steady_clock::now() + std::chrono::minutes(10));
  }
  std::atomic<int> Waits{0};

 private:
  platform::SystemClock FSystem;
};

// The waiting reader sleeps on the table's thread lock itself: UnlockTable
// wakes it, in one wait, and it reads under the table as usual.
TEST_P(TransactionalTable, AReaderOnAnotherThreadWaitingForTheHeldTableIsWokenByItsRelease) {
  ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
  BlockingWaits clock;
  platform::ScopedClock scoped(clock);
  T().LockTable(false, &rig->s1, 11896, false);
  int64_t count = -1;
  std::exception_ptr error;
  std::atomic<bool> finished{false};
  std::thread reader([&] {
    try {
      count = T().GetRecordCount(rig->c2, false);
    } catch (...) {
      error = std::current_exception();  // rethrown on the test's thread
    }
    finished = true;
  });
  // A reader that never waits through the clock ends by its own lock wait.
  while (clock.Waits.load() == 0 && !finished) std::this_thread::yield();
  T().UnlockTable(false, &rig->s1, false);
  reader.join();
  if (error) std::rethrow_exception(error);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(clock.Waits.load(), 1);
  EXPECT_EQ(T().LockCount(), 0u);
  EXPECT_EQ(T().LockManager()->TableLockInfo().NumLockS, 0u);
}

TEST_P(TransactionalTable, ReadsGiveTheirLocksBack) {
  ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
  EXPECT_EQ(T().GetRecordCount(rig->c1, false), 1);
  rig->Locate(rig->c1, 1);
  EXPECT_TRUE(T().IsRecordExists(rig->c1));
  EXPECT_EQ(T().GetRecNo(rig->c1), 1);
  const TDVETableLockInfo locks = T().LockManager()->TableLockInfo();
  EXPECT_EQ(locks.NumLockS, 0u);
  EXPECT_EQ(T().LockCount(), 0u);
}

// A statement holds its table's S lock across its reads (LockTable with
// doNotLockThread); the reads of its records inside it leave the lock
// manager's counts as they stand, keep other sessions' changes out until the
// last such lock goes, and take and give back locks of their own again once
// it went, also when it was dropped without its UnlockTable.
TEST_P(TransactionalTable, RecordReadsInsideAHeldReadLockLeaveItAsItStands) {
  ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
  ASSERT_TRUE(rig->Insert(rig->c1, 2, "b"));
  platform::TestClock clock;
  platform::ScopedClock scoped(clock);
  const auto heldS = [&](int32_t sessionID) {
    const auto info = T().LockManager()->SessionLockInfo(sessionID);
    return info ? info->NumLocksS : 0u;
  };
  // Every record read in turn, and a few on their own.
  const auto readAll = [&](testing::TableCursor& c) {
    const int64_t count = T().GetRecordCount(c, false);
    rig->Locate(c, 2);
    EXPECT_TRUE(T().IsRecordExists(c));
    c.FirstPosition = true;
    for (int64_t i = 0; i < count; ++i) EXPECT_EQ(T().GetRecordBuffer(c, grmNext), grrOK);
    EXPECT_EQ(T().GetRecordBuffer(c, grmNext), grrEOF);
  };
  T().LockTable(false, &rig->s1, 11896, true);
  T().LockTable(false, &rig->s1, 11896, true);
  for (const uint32_t held : {2u, 1u}) {
    readAll(rig->c1);
    EXPECT_EQ(heldS(S1()), held);
    EXPECT_EQ(T().LockManager()->TableLockInfo().NumLockS, held);
    EXPECT_EQ(T().LockCount(), held);
    EXPECT_ANY_THROW(rig->Insert(rig->c2, 3, "c")) << held;
    T().UnlockTable(false, &rig->s1, true);
  }
  EXPECT_EQ(heldS(S1()), 0u);
  EXPECT_EQ(T().LockCount(), 0u);
  readAll(rig->c1);
  EXPECT_EQ(T().LockManager()->TableLockInfo().NumLockS, 0u);
  ASSERT_TRUE(rig->Insert(rig->c2, 3, "c"));

  // Dropped with the session's locks: the reads lock for themselves, and the
  // late UnlockTable gives back nothing of the other session's.
  T().LockTable(false, &rig->s1, 11896, true);
  T().RemoveAllSessionLocks(S1());
  T().LockTable(false, &rig->s2, 11896, true);
  EXPECT_EQ(heldS(S1()), 0u);
  readAll(rig->c1);
  EXPECT_EQ(T().LockManager()->TableLockInfo().NumLockS, 1u);
  T().UnlockTable(false, &rig->s1, true);
  EXPECT_EQ(heldS(rig->s2.SessionID), 1u);
  EXPECT_ANY_THROW(rig->Insert(rig->c1, 4, "d"));
  T().UnlockTable(false, &rig->s2, true);
  EXPECT_EQ(T().LockManager()->TableLockInfo().NumLockS, 0u);
  ASSERT_TRUE(rig->Insert(rig->c1, 4, "d"));
  // Dropped with the session's last cursor, and read through a new one.
  T().LockTable(false, &rig->s1, 11896, true);
  rig->CloseCursor(rig->c1);
  rig->OpenCursor(rig->c1, rig->s1);
  readAll(rig->c1);
  EXPECT_EQ(T().LockManager()->TableLockInfo().NumLockS, 0u);
  ASSERT_TRUE(rig->Insert(rig->c2, 5, "e"));
  T().UnlockTable(false, &rig->s1, true);
  EXPECT_EQ(T().LockCount(), 0u);
  rig->ExpectInStep(S1(), {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}});
}

// ---- Transactions ----

TEST_P(TransactionalTable, ReadingInsideATransactionTakesIRW) {
  ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
  platform::TestClock clock;
  platform::ScopedClock scoped(clock);
  rig->s2.StartTransaction();
  EXPECT_EQ(T().GetRecordCount(rig->c2, false), 1);
  EXPECT_EQ(T().LockManager()->TableLockInfo().LockIRWSessionID, rig->s2.SessionID);
  // Another transaction cannot touch the table; a reader outside one can.
  rig->s1.StartTransaction();
  EXPECT_DVE_ERROR(T().GetRecordCount(rig->c1, false), 11902,
                   "Error - cannot lock table in 'IRW' mode, table name = 'T', FInMemory = " +
                       std::string(T().InMemory() ? "True" : "False") + ", SessionID = " + std::to_string(S1()) +
                       " - Native error: 11902");
  rig->s1.Rollback();
  EXPECT_EQ(T().GetRecordCount(rig->c1, false), 1);
  // An edit outside any transaction fails the IRW probe.
  rig->Locate(rig->c1, 1);
  EXPECT_DVE_ERROR(T().EditRecord(rig->c1), 10552);
  rig->s2.Commit(false);
  T().EditRecord(rig->c1);
  T().CancelRecord(rig->c1, false);
}

TEST_P(TransactionalTable, TransactionChangesAreSeenByOthersOnlyAfterCommit) {
  ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
  rig->s1.StartTransaction();
  ASSERT_TRUE(rig->Insert(rig->c1, 2, "b"));
  ASSERT_TRUE(rig->Update(rig->c1, 1, 5, "e"));
  rig->ExpectInStep(S1(), {{2, "b"}, {5, "e"}});
  EXPECT_EQ(T().TransactionSessionID(), S1());
  rig->s1.Commit(false);
  EXPECT_EQ(T().TransactionSessionID(), -1);
  EXPECT_EQ(T().LockCount(), 0u);
  rig->ExpectInStep(rig->s2.SessionID, {{2, "b"}, {5, "e"}});
}

TEST_P(TransactionalTable, RollbackPutsRowsAndKeysBack) {
  ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
  ASSERT_TRUE(rig->Insert(rig->c1, 2, "b"));
  rig->s1.StartTransaction();
  ASSERT_TRUE(rig->Insert(rig->c1, 3, "c"));
  ASSERT_TRUE(rig->Update(rig->c1, 1, 7, "z"));
  ASSERT_TRUE(rig->Delete(rig->c1, 2));
  rig->s1.Rollback();
  rig->ExpectInStep(S1(), {{1, "a"}, {2, "b"}});
  rig->ExpectInStep(rig->s2.SessionID, {{1, "a"}, {2, "b"}});
  EXPECT_FALSE(T().Cache()->IsModifying());
}

TEST_P(TransactionalTable, IndexFailureInsideTransactionUndoesOnlyThatRecord) {
  ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
  ASSERT_TRUE(rig->Insert(rig->c1, 2, "b"));
  rig->s1.StartTransaction();
  ASSERT_TRUE(rig->Insert(rig->c1, 3, "c"));
  rig->Failures().Insert = true;
  rig->Failures().FailAfter = 1;
  EXPECT_DVE_ERROR(rig->Insert(rig->c1, 4, "d"), kInjectedIndexFailure);
  rig->Failures() = {};
  rig->Failures().Update = true;
  rig->Failures().FailAfter = 1;
  EXPECT_DVE_ERROR(rig->Update(rig->c1, 1, 9, "q"), kInjectedIndexFailure);
  rig->Failures() = {};
  T().CancelRecord(rig->c1, false);
  rig->ExpectInStep(S1(), {{1, "a"}, {2, "b"}, {3, "c"}});
  EXPECT_FALSE(T().TransactionFailed());
  rig->s1.Commit(false);
  rig->ExpectInStep(rig->s2.SessionID, {{1, "a"}, {2, "b"}, {3, "c"}});
}

TEST_P(TransactionalTable, UndoThatFailsMakesTheCommitRollBack) {
  ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
  rig->s1.StartTransaction();
  ASSERT_TRUE(rig->Insert(rig->c1, 2, "b"));
  // The second index fails, and taking the key out of the first fails too.
  rig->Failures().Insert = true;
  rig->Failures().Delete = true;
  rig->Failures().FailAfter = 1;
  EXPECT_DVE_ERROR(rig->Insert(rig->c1, 3, "c"), kInjectedIndexFailure);
  rig->Failures() = {};
  EXPECT_TRUE(T().TransactionFailed());
  EXPECT_DVE_ERROR(rig->s1.Commit(false), 50040);
  EXPECT_FALSE(T().TransactionFailed());
  rig->ExpectInStep(S1(), {{1, "a"}});
  rig->ExpectInStep(rig->s2.SessionID, {{1, "a"}});
  // The table takes changes again.
  ASSERT_TRUE(rig->Insert(rig->c1, 2, "b"));
  rig->ExpectInStep(rig->s2.SessionID, {{1, "a"}, {2, "b"}});
}

// The statements of a transaction close their cursors before it ends: the
// rollback of a memory table, whose keys are put back record by record,
// still puts rows and keys back. (A disk table cancels its pages, and goes
// when its last cursor has closed and the transaction ends.)
TEST(TransactionalTableMemory, RollbackWithEveryCursorClosedPutsRowsAndKeysBack) {
  MemoryRig rig;
  ASSERT_TRUE(rig.Insert(rig.c1, 1, "a"));
  ASSERT_TRUE(rig.Insert(rig.c1, 2, "b"));
  rig.s1.StartTransaction();
  ASSERT_TRUE(rig.Insert(rig.c1, 3, "c"));
  ASSERT_TRUE(rig.Update(rig.c1, 1, 9, "z"));
  ASSERT_TRUE(rig.Delete(rig.c1, 2));
  rig.CloseCursor(rig.c1);
  rig.CloseCursor(rig.c2);
  rig.s1.Rollback();
  rig.OpenCursor(rig.c1, rig.s1);
  rig.ExpectInStep(rig.s1.SessionID, {{1, "a"}, {2, "b"}});
  ASSERT_TRUE(rig.Insert(rig.c1, 3, "c"));
  rig.ExpectInStep(rig.s1.SessionID, {{1, "a"}, {2, "b"}, {3, "c"}});
}

// A memory table emptied while one of its indexes cannot be emptied keeps
// its rows and every key: nothing of the change stays.
TEST(TransactionalTableMemory, EmptyingATableWhoseIndexFailsLeavesRowsAndKeysAsBefore) {
  for (const int32_t failAfter : {0, 1}) {
    SCOPED_TRACE("indexes emptied before the failure: " + std::to_string(failAfter));
    MemoryRig rig;
    ASSERT_TRUE(rig.Insert(rig.c1, 1, "a"));
    ASSERT_TRUE(rig.Insert(rig.c1, 2, "b"));
    rig.CloseCursor(rig.c2);
    rig.CloseCursor(rig.c1);
    const uint32_t state = rig.Table().TableState().TableState;
    rig.Failures().Empty = true;
    rig.Failures().FailAfter = failAfter;
    EXPECT_DVE_ERROR(rig.Table().EmptyTable(rig.c1, false), kInjectedIndexFailure);
    rig.Failures() = {};
    EXPECT_EQ(rig.Table().TableState().TableState, state);
    EXPECT_FALSE(rig.Table().Cache()->IsModifying());
    rig.ExpectInStep(rig.s1.SessionID, {{1, "a"}, {2, "b"}});
    // The emptying works once the index does.
    rig.Table().EmptyTable(rig.c1, false);
    rig.ExpectInStep(rig.s1.SessionID, {});
    rig.OpenCursor(rig.c1, rig.s1);
    ASSERT_TRUE(rig.Insert(rig.c1, 3, "c"));
    rig.ExpectInStep(rig.s1.SessionID, {{3, "c"}});
  }
}

// Setting a disk table's last autoincrement value outside a transaction is
// one commit: a process that dies at any write of it (every later write
// lost, then a power loss) leaves the old value and no failure bit.
TEST(TransactionalTableDisk, SettingTheLastAutoincValueIsOneCommit) {
  testing::TempFolder dir;
  const std::string file = dir.File("autoinc.adb");
  {
    testing::DiskSession session(file);
    testing::CreateDiskDatabase(session, file);
    TDVEDiskDatabaseData db(file, u"");
    db.ConnectSession(session);
    testing::FakeCursor c;
    c.Session = &session;
    c.TableName = u"Seq";
    TDVEFieldDefs fields;
    TDVEFieldDef* id = fields.AddCreated();
    id->SetName(u"Id");
    id->SetFieldDefDataType(aftAutoInc, 0);
    db.CreateTableData(c)->CreateTable(c, &fields, nullptr, nullptr);
    db.DisconnectSession(session);
  }
  const std::vector<uint8_t> before = testing::ReadWholeFile(file);
  // Sets the value 500 with the file system in place; false when it failed.
  const auto set = [&](platform::testing::TFaultInjectionFileSystem& fs, const std::function<void()>& arm) {
    platform::TActiveFileSystemScope scope(fs);
    testing::DiskSession session(file);
    TDVEDiskDatabaseData db(file, u"");
    db.ConnectSession(session);
    testing::FakeCursor c;
    c.Session = &session;
    c.TableName = u"Seq";
    TDVETableData* table = db.CreateTableData(c);
    table->OpenTable(c);
    arm();
    bool set = false;
    try {
      table->SetLastAutoincValue(500, 0, c);
      set = true;
    } catch (const EDVEException&) {
      // The file says what stayed.
    }
    try {
      table->CloseTable(c);
      db.DisconnectSession(session);
    } catch (const std::exception&) {
      // Writes fail to the end: closing may fail too.
    }
    return set;
  };
  // The stored value and failure flags, the file opened read-write.
  const auto stored = [&] {
    testing::DiskSession session(file);
    TDVEDiskDatabaseData db(file, u"");
    db.ConnectSession(session);
    testing::FakeCursor c;
    c.Session = &session;
    c.TableName = u"Seq";
    TDVETableData* table = db.CreateTableData(c);
    table->OpenTable(c);
    const int32_t sequenceID = table->FieldManager()->FieldDefs().GetDef(0)->SequenceDefObjectId;
    const std::pair<int64_t, uint32_t> value{table->SequenceManager()->GetSequenceDef(sequenceID)->LastValue,
                                             db.GetTableState(u"Seq").TableFailureFlags};
    table->CloseTable(c);
    db.DisconnectSession(session);
    return value;
  };
  const std::pair<int64_t, uint32_t> old = stored();
  int64_t writes = 0;
  {
    platform::testing::TFaultInjectionFileSystem fs;
    int64_t start = 0;
    ASSERT_TRUE(set(fs, [&] { start = fs.Writes(); }));
    writes = fs.Writes() - start;
  }
  ASSERT_EQ(stored(), (std::pair<int64_t, uint32_t>{500, 0}));
  ASSERT_NE(old.first, 500);
  for (int64_t n = 1; n <= writes; ++n) {
    testing::WriteWholeFile(file, before);
    std::remove(TDVEJournal::PathOf(file).c_str());
    platform::testing::TFaultInjectionFileSystem fs;
    EXPECT_FALSE(set(fs, [&] { fs.FailWrite(static_cast<int>(n), true); })) << "write " << n;
    ASSERT_TRUE(fs.Crash()) << "write " << n;
    EXPECT_EQ(stored(), old) << "write " << n;
  }
}

TEST(TransactionalTableExclusive, ExclusiveTableTakesNoLockManagerLock) {
  for (int backEnd = 0; backEnd < 2; ++backEnd) {
    std::unique_ptr<TransactionalRig> rig;
    if (backEnd == 0) {
      rig = std::make_unique<MemoryRig>();
    } else {
      rig = std::make_unique<DiskRig>();
    }
    SCOPED_TRACE(rig->Name());
    TDVEAdvancedTableData& t = rig->Table();
    rig->CloseCursor(rig->c2);
    rig->CloseCursor(rig->c1);
    rig->OpenCursor(rig->c1, rig->s1, true);
    ASSERT_TRUE(t.Exclusive());
    const auto onlyX = [&] {
      const TDVETableLockInfo locks = t.LockManager()->TableLockInfo();
      EXPECT_EQ(locks.LockXSessionID, rig->s1.SessionID);
      EXPECT_EQ(locks.LockRWSessionID, -1);
      EXPECT_EQ(locks.LockIRWSessionID, -1);
      EXPECT_EQ(locks.NumLockS, 0u);
      EXPECT_EQ(locks.NumLockU, 0u);
    };
    ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
    onlyX();
    rig->BeginEdit(rig->c1, 1);
    onlyX();
    rig->SetRow(rig->c1, 2, "b");
    ASSERT_TRUE(t.UpdateRecord(rig->c1));
    EXPECT_EQ(t.GetRecordCount(rig->c1, false), 1);
    onlyX();
    ASSERT_TRUE(rig->Delete(rig->c1, 2));
    onlyX();
    EXPECT_EQ(t.LockCount(), 0u);
  }
}

TEST(TransactionalTableDisk, FileForOneSessionServesSessionsOneAndTwo) {
  DiskRig rig(1);
  EXPECT_EQ(rig.s1.SessionID, 1);
  EXPECT_EQ(rig.s2.SessionID, 2);
  ASSERT_TRUE(rig.Insert(rig.c1, 1, "a"));
  ASSERT_TRUE(rig.Insert(rig.c2, 2, "b"));
  ASSERT_TRUE(rig.Update(rig.c2, 1, 3, "c"));
  rig.ExpectInStep(1, {{2, "b"}, {3, "c"}});
  rig.ExpectInStep(2, {{2, "b"}, {3, "c"}});
}

}  // namespace
}  // namespace dve

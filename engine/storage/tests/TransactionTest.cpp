// Transactions: the tables a transaction touched, the commit that locks the
// written ones within the wait limit, and the rollback that puts every
// table back, on memory and disk tables.
#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/DVEMemEngine.h"
#include "engine/storage/DVETableLockManager.h"
#include "engine/storage/DVETransaction.h"
#include "engine/storage/tests/support/FakeTableLayer.h"
#include "engine/storage/tests/support/ParkingClock.h"
#include "engine/storage/tests/support/TransactionalTables.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"

namespace dve {
namespace {

using testing::DiskRig;
using testing::FakeCursor;
using testing::FakeSession;
using testing::IndexFailures;
using testing::MemoryRig;
using testing::Row;
using testing::TableCursor;
using testing::TransactionalRig;

TEST(Transaction, TakesEachTransactionalTableOnce) {
  TDVEMemoryDatabaseData db("MEM");
  FakeSession session;
  session.SessionID = 4;
  FakeCursor cursor;
  cursor.Session = &session;
  cursor.InMemory = true;
  cursor.TableName = u"T";
  TDVETableData* table = db.CreateTableData(cursor);
  testing::FakeDatabaseData plainDb;
  cursor.TableName = u"Plain";
  TDVETableData* plain = plainDb.CreateTableData(cursor);

  TDVETransaction tr(&session, &db);
  EXPECT_EQ(tr.SessionID(), 4);
  EXPECT_DVE_ERROR(tr.AddTableData(nullptr), 11908, "Nil pointer occured - Native error: 11908");
  EXPECT_TRUE(tr.AddTableData(table));
  EXPECT_FALSE(tr.AddTableData(table));
  EXPECT_FALSE(tr.AddTableData(plain));  // not transactional
  EXPECT_EQ(tr.TableDataList().size(), 1u);
  EXPECT_FALSE(tr.IsFinished());
}

// A second table "U" of the rig's database, with the rig's schema, that the
// rig's helpers reach through this view of it.
class SecondTable final : public TransactionalRig {
 public:
  SecondTable(TDVEAdvancedTableData& table, IndexFailures& failures) : FTable(table), FFailures(failures) {}
  TDVEAdvancedTableData& Table() override { return FTable; }
  IndexFailures& Failures() override { return FFailures; }
  const char* Name() const override { return "second"; }

 private:
  TDVEAdvancedTableData& FTable;
  IndexFailures& FFailures;
};

template <class Table>
Table& MakeTableU(TransactionalRig& rig, TDVEDatabaseData& db, std::unique_ptr<Table> owned) {
  owned->SetTableName(u"U");
  auto* table = static_cast<Table*>(db.RegisterTableData(std::move(owned)));
  TableCursor maker;
  maker.Session = &rig.s1;
  maker.InMemory = db.InMemory();
  maker.TableName = u"U";
  TDVEFieldDefs fields;
  TDVEIndexDefs indexes;
  TDVEConstraintDefs constraints;
  TransactionalRig::Schema(fields, indexes, constraints);
  table->CreateTable(maker, &fields, &indexes, &constraints);
  if (db.InMemory()) {
    table->IndexManager()->CreateAllIndexes(rig.s1.SessionID);
    table->TDVETableData::ApplyChanges(table->TableState().TableState, dbstNone, 0);
  }
  return *table;
}

struct TwoTables {
  // A memory database of its own for a memory table beside a disk one.
  std::unique_ptr<TDVEMemoryDatabaseData> memoryDb;
  std::unique_ptr<TransactionalRig> rig;
  std::unique_ptr<SecondTable> u;
};

using TwoTablesFactory = std::function<TwoTables()>;

TwoTables MemoryTables() {
  auto rig = std::make_unique<MemoryRig>();
  auto& u = MakeTableU(*rig, rig->db, std::make_unique<MemoryRig::Table_t>(&rig->db, 16));
  TwoTables t{nullptr, std::move(rig), nullptr};
  t.u = std::make_unique<SecondTable>(u, u.Failures);
  return t;
}

TwoTables DiskTables() {
  auto rig = std::make_unique<DiskRig>();
  auto& u = MakeTableU(*rig, *rig->db, std::make_unique<DiskRig::Table_t>(rig->db.get()));
  TwoTables t{nullptr, std::move(rig), nullptr};
  t.u = std::make_unique<SecondTable>(u, u.Failures);
  return t;
}

// A session of the disk database with a memory table, as a session's
// in-memory tables live beside its disk ones: T on disk, U in memory.
TwoTables DiskAndMemoryTables() {
  auto memoryDb = std::make_unique<TDVEMemoryDatabaseData>("TXMEM");
  auto rig = std::make_unique<DiskRig>();
  auto& u = MakeTableU(*rig, *memoryDb, std::make_unique<MemoryRig::Table_t>(memoryDb.get(), 16));
  TwoTables t{std::move(memoryDb), std::move(rig), nullptr};
  t.u = std::make_unique<SecondTable>(u, u.Failures);
  return t;
}

class TransactionOnTables : public ::testing::TestWithParam<TwoTablesFactory> {
 protected:
  void SetUp() override {
    tables = GetParam()();
    rig = tables.rig.get();
    u = tables.u.get();
    OpenU(u1, rig->s1);
    OpenU(u2, rig->s2);
    ASSERT_TRUE(rig->Insert(rig->c1, 1, "a"));
    ASSERT_TRUE(u->Insert(u1, 1, "a"));
  }
  void TearDown() override {
    if (!rig) return;  // the set-up failed and was reported
    rig->s1.Transaction.reset();
    rig->s2.Transaction.reset();
    u->CloseCursor(u1);
    u->CloseCursor(u2);
    tables.u.reset();
    tables.rig.reset();
  }
  void OpenU(TableCursor& c, TDVEBaseSession& s) {
    c.Session = &s;
    c.TableName = u"U";
    c.InMemory = U().InMemory();
    U().OpenTable(c);
    c.Layout(U());
  }
  TDVEAdvancedTableData& T() { return rig->Table(); }
  TDVEAdvancedTableData& U() { return u->Table(); }
  int32_t S1() { return rig->s1.SessionID; }
  int32_t S2() { return rig->s2.SessionID; }
  // Both tables hold one row, as every session sees them, with nothing left
  // of a transaction.
  void ExpectAsBefore() {
    for (int32_t s : {S1(), S2()}) {
      rig->ExpectInStep(s, {{1, "a"}});
      u->ExpectInStep(s, {{1, "a"}});
    }
    for (TDVEAdvancedTableData* t : {&T(), &U()}) {
      EXPECT_EQ(t->TransactionSessionID(), -1);
      EXPECT_FALSE(t->Cache()->IsModifying());
      const TDVETableLockInfo locks = t->LockManager()->TableLockInfo();
      EXPECT_EQ(locks.LockIRWSessionID, -1);
      EXPECT_EQ(locks.LockRWSessionID, -1);
      EXPECT_FALSE(t->LockManager()->TransactionLocks(S1()));
    }
    EXPECT_FALSE(rig->s1.GetInTransaction());
  }

  TwoTables tables;
  TransactionalRig* rig = nullptr;
  SecondTable* u = nullptr;
  TableCursor u1;
  TableCursor u2;
};

std::string BackEndName(size_t index) {
  constexpr const char* kNames[] = {"Memory", "Disk", "DiskAndMemory"};
  return kNames[index];
}

INSTANTIATE_TEST_SUITE_P(BackEnds, TransactionOnTables,
                         ::testing::Values(TwoTablesFactory(MemoryTables), TwoTablesFactory(DiskTables),
                                           TwoTablesFactory(DiskAndMemoryTables)),
                         [](const auto& info) { return BackEndName(info.index); });

TEST_P(TransactionOnTables, ATransactionThatOnlyReadCommitsBesideAReader) {
  platform::TestClock clock;
  platform::ScopedClock scoped(clock);
  ASSERT_TRUE(U().TryToLockTableS(S2(), false));
  rig->s1.StartTransaction();
  EXPECT_EQ(T().GetRecordCount(rig->c1, false), 1);
  EXPECT_EQ(U().GetRecordCount(u1, false), 1);
  ASSERT_EQ(rig->s1.GetTransaction()->TableDataList().size(), 2u);
  EXPECT_FALSE(rig->s1.GetTransaction()->AddTableData(&U()));
  const uint32_t start = clock.TickCount();
  rig->s1.Commit(false);
  EXPECT_EQ(clock.TickCount(), start);  // no wait for the reader
  ASSERT_TRUE(U().TryToUnlockTableS(S2()));
  ExpectAsBefore();
}

TEST_P(TransactionOnTables, OnlyALocalSessionsTransactionTakesTheTablesIn) {
  rig->s1.Local = false;
  rig->s1.StartTransaction();
  EXPECT_DVE_ERROR(T().GetRecordCount(rig->c1, false), 11909,
                   "Error - not a local session object, classname = TxSession - Native error: 11909");
  EXPECT_TRUE(rig->s1.GetTransaction()->TableDataList().empty());
  rig->s1.Local = true;
  EXPECT_EQ(T().GetRecordCount(rig->c1, false), 1);
  EXPECT_EQ(rig->s1.GetTransaction()->TableDataList().size(), 1u);
}

TEST_P(TransactionOnTables, ACommitBesideAReaderWaitsTheLimitThenRollsEveryTableBack) {
  platform::TestClock clock;
  platform::ScopedClock scoped(clock);
  rig->s1.StartTransaction();
  ASSERT_TRUE(rig->Insert(rig->c1, 2, "b"));
  ASSERT_TRUE(u->Update(u1, 1, 5, "e"));
  u->ExpectInStep(S1(), {{5, "e"}});
  EXPECT_TRUE(U().TransactionMUD());
  // A read of the other session is under way on the second table.
  ASSERT_TRUE(U().TryToLockTableS(S2(), false));
  const uint32_t start = clock.TickCount();
  EXPECT_DVE_ERROR(rig->s1.Commit(false), 10826,
                   "Commit operation failed - rollback called. Some of modified tables are locked by other "
                   "sessions - Native error: 10826");
  EXPECT_GT(clock.TickCount() - start, 1000u);
  ASSERT_TRUE(U().TryToUnlockTableS(S2()));
  ExpectAsBefore();
  EXPECT_FALSE(U().TransactionMUD());
  // The tables take changes again, from either session.
  ASSERT_TRUE(u->Insert(u2, 2, "b"));
  u->ExpectInStep(S1(), {{1, "a"}, {2, "b"}});
}

// U writes first, then T cannot write: a failed change of T whose undo also
// failed makes its commit refuse. U's rows, committed a moment before, go
// back with T's.
TEST_P(TransactionOnTables, ATableThatCannotCommitRollsBackTheTablesWrittenBeforeIt) {
  rig->s1.StartTransaction();
  ASSERT_TRUE(u->Insert(u1, 2, "b"));
  ASSERT_TRUE(u->Update(u1, 1, 5, "e"));
  ASSERT_TRUE(rig->Insert(rig->c1, 2, "b"));
  rig->Failures().Insert = true;
  rig->Failures().Delete = true;
  rig->Failures().FailAfter = 1;
  EXPECT_DVE_ERROR(rig->Insert(rig->c1, 3, "c"), testing::kInjectedIndexFailure);
  rig->Failures() = {};
  ASSERT_EQ(rig->s1.GetTransaction()->TableDataList().front(), &U());
  EXPECT_DVE_ERROR(rig->s1.Commit(false), 50040);
  ExpectAsBefore();
  EXPECT_EQ(T().LockCount(), 0u);
  EXPECT_EQ(U().LockCount(), 0u);
  // Both tables take a transaction again, and commit it.
  rig->s1.StartTransaction();
  ASSERT_TRUE(u->Insert(u1, 7, "g"));
  ASSERT_TRUE(rig->Insert(rig->c1, 7, "g"));
  rig->s1.Commit(false);
  for (int32_t s : {S1(), S2()}) {
    rig->ExpectInStep(s, {{1, "a"}, {7, "g"}});
    u->ExpectInStep(s, {{1, "a"}, {7, "g"}});
  }
  // The other way round: T writes first, U cannot.
  rig->s1.StartTransaction();
  ASSERT_TRUE(rig->Insert(rig->c1, 8, "h"));
  ASSERT_TRUE(rig->Update(rig->c1, 7, 9, "i"));
  ASSERT_TRUE(u->Insert(u1, 8, "h"));
  u->Failures().Insert = true;
  u->Failures().Delete = true;
  u->Failures().FailAfter = 1;
  EXPECT_DVE_ERROR(u->Insert(u1, 10, "j"), testing::kInjectedIndexFailure);
  u->Failures() = {};
  EXPECT_DVE_ERROR(rig->s1.Commit(false), 50040);
  for (int32_t s : {S1(), S2()}) {
    rig->ExpectInStep(s, {{1, "a"}, {7, "g"}});
    u->ExpectInStep(s, {{1, "a"}, {7, "g"}});
  }
}

// Time moves only when a wait sleeps; once it has moved far enough the
// action runs, once. The tick is read by the engine's own thread too.
class ActionClock final : public platform::IClock {
 public:
  ActionClock(uint32_t after, std::function<void()> action) : FAfter(after), FAction(std::move(action)) {}
  uint32_t TickCount() override { return FTick; }
  double Now() override { return 46000.5; }
  void Sleep(uint32_t ms) override {
    FTick += ms;
    if (FAction && FTick - kStart >= FAfter) std::exchange(FAction, nullptr)();
  }
  uint32_t Elapsed() const { return FTick - kStart; }

 private:
  static constexpr uint32_t kStart = 9000;
  std::atomic<uint32_t> FTick{kStart};
  uint32_t FAfter;
  std::function<void()> FAction;
};

TEST_P(TransactionOnTables, ACommitSleepsBetweenItsPassesUntilTheReaderIsDone) {
  rig->s1.StartTransaction();
  ASSERT_TRUE(u->Insert(u1, 2, "b"));
  ASSERT_TRUE(U().TryToLockTableS(S2(), false));
  ActionClock clock(200, [&] { ASSERT_TRUE(U().TryToUnlockTableS(S2())); });
  platform::ScopedClock scoped(clock);
  rig->s1.Commit(false);
  EXPECT_GE(clock.Elapsed(), 200u);
  EXPECT_LT(clock.Elapsed(), 210u);
  u->ExpectInStep(S2(), {{1, "a"}, {2, "b"}});
  EXPECT_EQ(U().LockManager()->TableLockInfo().LockRWSessionID, -1);
}

TEST_P(TransactionOnTables, DestroyingAnUnfinishedTransactionRollsItBack) {
  rig->s1.StartTransaction();
  ASSERT_TRUE(rig->Insert(rig->c1, 2, "b"));
  ASSERT_TRUE(u->Delete(u1, 1));
  rig->s1.Transaction.reset();
  ExpectAsBefore();
  // The other session's transaction may write both tables now.
  rig->s2.StartTransaction();
  ASSERT_TRUE(rig->Insert(rig->c2, 3, "c"));
  ASSERT_TRUE(u->Insert(u2, 3, "c"));
  rig->s2.Commit(false);
  rig->ExpectInStep(S1(), {{1, "a"}, {3, "c"}});
  u->ExpectInStep(S1(), {{1, "a"}, {3, "c"}});
}

TEST_P(TransactionOnTables, ACommitWritesEveryTable) {
  rig->s1.StartTransaction();
  ASSERT_TRUE(rig->Insert(rig->c1, 2, "b"));
  ASSERT_TRUE(u->Update(u1, 1, 4, "d"));
  rig->s1.Commit(false);
  rig->ExpectInStep(S2(), {{1, "a"}, {2, "b"}});
  u->ExpectInStep(S2(), {{4, "d"}});
  for (TDVEAdvancedTableData* t : {&T(), &U()}) {
    EXPECT_EQ(t->TransactionSessionID(), -1);
    EXPECT_EQ(t->LockManager()->TableLockInfo().LockRWSessionID, -1);
    EXPECT_EQ(t->LockCount(), 0u);
  }
}

// COMMIT FLUSH asks for the commit on disk: a flush that fails is reported,
// and the commit still stands.
TEST(TransactionOnDisk, AFailedFlushIsReportedAndTheCommitStands) {
  platform::testing::TFaultInjectionFileSystem fs;
  platform::TActiveFileSystemScope files(fs);
  const bool syncing = DVESyncCommits.exchange(false);  // only the flush syncs
  {
    DiskRig rig;
    rig.s1.StartTransaction();
    ASSERT_TRUE(rig.Insert(rig.c1, 2, "b"));
    fs.FailSync(1);
    EXPECT_DVE_ERROR(rig.s1.Commit(true), 30379);
    rig.ExpectInStep(rig.s2.SessionID, {{2, "b"}});
  }
  DVESyncCommits = syncing;
}

// ---- Sessions on threads of their own ----

// Runs f on a thread of its own, as a waiter of the clock; Result() waits
// for it and passes on what it raised. Left early (a failed assertion), it
// lets the clock run free first, so that the join cannot wait on a thread
// parked for good.
class OnThread {
 public:
  OnThread(testing::ParkingClock& clock, std::function<void()> f)
      : FClock(clock), FThread([this, f = std::move(f)] {
          testing::ParkingClock::Waiter waiter(FClock);
          try {
            f();
          } catch (...) {
            FError = std::current_exception();
          }
        }) {}
  ~OnThread() {
    if (!FThread.joinable()) return;
    FClock.RunFree();
    FThread.join();
  }
  void Result() {
    FThread.join();
    if (FError) std::rethrow_exception(FError);
  }

 private:
  testing::ParkingClock& FClock;
  std::exception_ptr FError;
  std::thread FThread;
};

TEST_P(TransactionOnTables, ASecondEditorOnAnotherThreadWaitsTheLimitThenGets10583) {
  testing::ParkingClock clock;
  platform::ScopedClock scoped(clock);
  rig->BeginEdit(rig->c1, 1);
  rig->Locate(rig->c2, 1);
  {
    OnThread second(clock, [&] { T().EditRecord(rig->c2); });
    clock.AwaitParked(1);
    clock.Advance(600);
    clock.AwaitParked(1);  // still waiting
    clock.Advance(500);
    EXPECT_DVE_ERROR(second.Result(), 10583);
  }
  // The editor lets go while the other waits: the waiter gets the record.
  {
    OnThread second(clock, [&] { T().EditRecord(rig->c2); });
    clock.AwaitParked(1);
    T().CancelRecord(rig->c1, false);
    clock.Advance(1);
    second.Result();
  }
  EXPECT_EQ(T().LockManager()->SessionLockInfo(S2())->LockU, true);
  T().CancelRecord(rig->c2, false);
}

TEST_P(TransactionOnTables, ACommitOnAnotherThreadWaitsForTheReaderToFinish) {
  testing::ParkingClock clock;
  platform::ScopedClock scoped(clock);
  rig->s1.StartTransaction();
  ASSERT_TRUE(rig->Insert(rig->c1, 2, "b"));
  ASSERT_TRUE(u->Insert(u1, 2, "b"));
  ASSERT_TRUE(U().TryToLockTableS(S2(), false));
  {
    OnThread commit(clock, [&] { rig->s1.Commit(false); });
    clock.AwaitParked(1);
    clock.Advance(300);
    clock.AwaitParked(1);
    ASSERT_TRUE(U().TryToUnlockTableS(S2()));
    clock.Advance(1);
    commit.Result();
  }
  rig->ExpectInStep(S2(), {{1, "a"}, {2, "b"}});
  u->ExpectInStep(S2(), {{1, "a"}, {2, "b"}});
}

}  // namespace
}  // namespace dve

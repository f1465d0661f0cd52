// Commit figures of a database file: rows inserted one commit each (a
// change's immediate commit), and in commits of ten rows over two tables
// (a transaction), with commits syncing the journal and the file and with
// syncing off. The tables grant their locks to the one session. Rates are
// of wall time: a sync waits for the disk, not the processor.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/EngineBenchMain.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEDiskTableData.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVETransaction.h"
#include "engine/storage/tests/support/DiskDatabaseFixture.h"
#include "engine/storage/tests/support/LockFreeDiskTable.h"

namespace {

using namespace dve;

constexpr int32_t kDataSize = 100;

// A new database file with the empty tables A and B (ID int32, DATA bytes),
// open; removed with its file and journal.
class TablesFile {
 public:
  TablesFile()
      : FPath((std::filesystem::temp_directory_path() /
               ("dovra_commit_bench_" + std::to_string(getpid()) + "_" + std::to_string(++serial) + ".adb"))
                  .string()),
        FSession(FPath) {
    dve::testing::CreateDiskDatabase(FSession, FPath);
    FDatabase = std::make_unique<TDVEDiskDatabaseData>(FPath, u"");
    FDatabase->ConnectSession(FSession);
    for (const char16_t* name : {u"A", u"B"}) {
      FCursors.push_back(std::make_unique<dve::testing::FakeCursor>());
      FCursors.back()->TableName = name;
      FCursors.back()->Session = &FSession;
      TDVEDiskTableData& table = dve::testing::RegisterLockFreeTable(*FDatabase, name);
      TDVEFieldDefs defs;
      TDVEFieldDef* id = defs.AddCreated();
      id->SetName(u"ID");
      id->SetFieldDefDataType(bftSignedInt32, 0);
      TDVEFieldDef* data = defs.AddCreated();
      data->SetName(u"DATA");
      data->SetFieldDefDataType(bftBytes, kDataSize);
      table.CreateTable(*FCursors.back(), &defs, nullptr, nullptr);
      table.OpenTable(*FCursors.back());
      FTables.push_back(&table);
    }
  }
  ~TablesFile() {
    if (FDatabase) Close();
    std::remove(FPath.c_str());
    std::remove(TDVEJournal::PathOf(FPath).c_str());
  }

  void Insert(size_t table, int32_t value) {
    TDVEDiskTableData& t = *FTables[table];
    const TDVEFieldDefs& defs = t.FieldManager()->FieldDefs();
    std::vector<uint8_t> row(static_cast<size_t>(defs.GetMemoryRecordBufferSize()), 0);
    std::vector<uint8_t> data(kDataSize, static_cast<uint8_t>('a' + value % 26));
    SetRecordBufferFieldData(0, defs, &value, row.data());
    SetRecordBufferFieldData(1, defs, data.data(), row.data());
    TDVERecordID rid;
    if (!t.RecordManager()->AddRecord(row.data(), rid, FSession.SessionID)) throw std::runtime_error("row refused");
  }
  void Publish(size_t table) {
    TDVEDiskTableData& t = *FTables[table];
    t.SaveMostUpdatedData(FSession.SessionID);
    t.ApplyChanges(t.TableState().TableState, dbstNone, 0);
    t.SaveTableState();
  }
  TDVEPageStore* Store() { return FDatabase->DiskPageManager(); }
  const std::string& Path() const { return FPath; }
  // Closes the database, leaving the file for another to open; its path.
  const std::string& Close() {
    for (size_t i = 0; i < FTables.size(); ++i) FTables[i]->CloseTable(*FCursors[i]);
    FTables.clear();
    FDatabase->DisconnectSession(FSession);
    FDatabase.reset();
    return FPath;
  }

 private:
  static inline int serial = 0;
  std::string FPath;
  dve::testing::DiskSession FSession;
  std::unique_ptr<TDVEDiskDatabaseData> FDatabase;
  std::vector<std::unique_ptr<dve::testing::FakeCursor>> FCursors;
  std::vector<TDVEDiskTableData*> FTables;
};

// A session with a transaction of its own, as the local session keeps one.
struct TransactionSession : dve::testing::DiskSession {
  using DiskSession::DiskSession;
  bool GetInTransaction() override { return Transaction != nullptr; }
  TDVETransaction* GetTransaction() override { return Transaction.get(); }
  std::unique_ptr<TDVETransaction> Transaction;
};

// The tables of a TablesFile reopened as the database's own, with their
// locks: rows go in through the tables' inserts.
class OwnTablesFile {
 public:
  OwnTablesFile() : FSession(FFile.Close()) {
    FDatabase = std::make_unique<TDVEDiskDatabaseData>(FFile.Path(), u"");
    FDatabase->ConnectSession(FSession);
    for (const char16_t* name : {u"A", u"B"}) {
      auto cursor = std::make_unique<dve::testing::FakeCursor>();
      cursor->TableName = name;
      cursor->Session = &FSession;
      TDVETableData* table = FDatabase->CreateTableData(*cursor);
      table->OpenTable(*cursor);
      cursor->UseFields(table->FieldManager()->FieldDefs());
      FBuffers.emplace_back(static_cast<size_t>(cursor->RecordBufferSize) * 2, 0);
      cursor->CurrentRecordBuffer = FBuffers.back().data();
      cursor->EditRecordBuffer = FBuffers.back().data() + cursor->RecordBufferSize;
      FTables.push_back(table);
      FCursors.push_back(std::move(cursor));
    }
  }
  ~OwnTablesFile() {
    FSession.Transaction.reset();
    for (size_t i = 0; i < FTables.size(); ++i) FTables[i]->CloseTable(*FCursors[i]);
    FDatabase->DisconnectSession(FSession);
  }

  void Insert(size_t table, int32_t value) {
    dve::testing::FakeCursor& c = *FCursors[table];
    const TDVEFieldDefs& defs = FTables[table]->FieldManager()->FieldDefs();
    std::memset(c.CurrentRecordBuffer, 0, static_cast<size_t>(c.RecordBufferSize));
    std::vector<uint8_t> data(kDataSize, static_cast<uint8_t>('a' + value % 26));
    SetRecordBufferFieldData(0, defs, &value, c.CurrentRecordBuffer);
    SetRecordBufferFieldData(1, defs, data.data(), c.CurrentRecordBuffer);
    TDVECursor* p = &c;
    if (!FTables[table]->InsertRecord(p)) throw std::runtime_error("row refused");
  }
  void Begin() { FSession.Transaction = std::make_unique<TDVETransaction>(&FSession, FDatabase.get()); }
  void Commit() {
    std::unique_ptr<TDVETransaction> t = std::move(FSession.Transaction);
    t->Commit(false);
  }

 private:
  TablesFile FFile;
  TransactionSession FSession;
  std::unique_ptr<TDVEDiskDatabaseData> FDatabase;
  std::vector<std::unique_ptr<dve::testing::FakeCursor>> FCursors;
  std::vector<std::vector<uint8_t>> FBuffers;
  std::vector<TDVETableData*> FTables;
};

// Arg: 1 syncing, 0 not.
void BM_SingleChangeCommits(benchmark::State& state) {
  DVESyncCommits.store(state.range(0) != 0);
  TablesFile file;
  int32_t n = 0;
  for (auto _ : state) {
    TDVECommitScope commit(file.Store());
    file.Insert(0, n++);
    file.Publish(0);
    commit.Commit();
  }
  DVESyncCommits.store(true);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("rows/s, one commit each");
}

void BM_TransactionCommits(benchmark::State& state) {
  DVESyncCommits.store(state.range(0) != 0);
  TablesFile file;
  int32_t n = 0;
  for (auto _ : state) {
    TDVECommitScope commit(file.Store());
    for (int i = 0; i < 5; ++i) {
      file.Insert(0, n);
      file.Insert(1, n++);
    }
    file.Publish(0);
    file.Publish(1);
    commit.Commit();
  }
  DVESyncCommits.store(true);
  state.SetItemsProcessed(state.iterations() * 10);
  state.SetLabel("rows/s, ten rows over two tables a commit");
}

// The same through the tables' own inserts: each commits at once.
void BM_OwnTableInserts(benchmark::State& state) {
  DVESyncCommits.store(state.range(0) != 0);
  OwnTablesFile file;
  int32_t n = 0;
  for (auto _ : state) file.Insert(0, n++);
  DVESyncCommits.store(true);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("rows/s, each insert its commit");
}

// Ten rows over both tables in a session's transaction.
void BM_OwnTableTransactions(benchmark::State& state) {
  DVESyncCommits.store(state.range(0) != 0);
  OwnTablesFile file;
  int32_t n = 0;
  for (auto _ : state) {
    file.Begin();
    for (int i = 0; i < 5; ++i) {
      file.Insert(0, n);
      file.Insert(1, n++);
    }
    file.Commit();
  }
  DVESyncCommits.store(true);
  state.SetItemsProcessed(state.iterations() * 10);
  state.SetLabel("rows/s, ten rows over two tables a transaction");
}

BENCHMARK(BM_SingleChangeCommits)->ArgName("sync")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransactionCommits)->ArgName("sync")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OwnTableInserts)->ArgName("sync")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OwnTableTransactions)->ArgName("sync")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return dve::bench::RunEngineBenchmarks(argc, argv);
}

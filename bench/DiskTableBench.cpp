// Disk-table figures: inserting 100,000 rows of 200 bytes into a table of
// a database file and committing them, and reading every row back in
// physical order, from the table's cache or from the file just opened.
// Rows go through the record manager as the table layer sends them; the
// table grants its locks to the one session (no transactional layer).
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
#include "engine/storage/DVEDiskTableData.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/tests/support/DiskDatabaseFixture.h"
#include "engine/storage/tests/support/LockFreeDiskTable.h"

namespace {

using namespace dve;

constexpr int kRows = 100000;
constexpr int32_t kRowSize = 200;  // the NULL bitmap byte, ID and DATA

// A new database file with the empty table Rows (ID int32, DATA bytes);
// removed with its file.
class RowsFile {
 public:
  RowsFile()
      : FPath((std::filesystem::temp_directory_path() /
               ("dovra_disk_table_bench_" + std::to_string(getpid()) + "_" + std::to_string(++serial) + ".adb"))
                  .string()),
        FSession(FPath) {
    dve::testing::CreateDiskDatabase(FSession, FPath);
    FCursor.TableName = u"Rows";
    FCursor.Session = &FSession;
    Open();
    TDVEFieldDefs defs;
    TDVEFieldDef* id = defs.AddCreated();
    id->SetName(u"ID");
    id->SetFieldDefDataType(bftSignedInt32, 0);
    TDVEFieldDef* data = defs.AddCreated();
    data->SetName(u"DATA");
    data->SetFieldDefDataType(bftBytes, kRowSize - 1 - 4);
    FTable->CreateTable(FCursor, &defs, nullptr, nullptr);
    FTable->OpenTable(FCursor);
  }
  ~RowsFile() {
    Close();
    std::remove(FPath.c_str());
  }

  TDVEDiskTableData& Table() { return *FTable; }
  int32_t SessionID() const { return FSession.SessionID; }
  int32_t RecordBufferSize() { return FTable->FieldManager()->FieldDefs().GetMemoryRecordBufferSize(); }

  void Insert(int n) {
    const TDVEFieldDefs& defs = FTable->FieldManager()->FieldDefs();
    std::vector<uint8_t> row(static_cast<size_t>(RecordBufferSize()), 0);
    std::vector<uint8_t> data(static_cast<size_t>(defs.GetDef(1)->MemoryDataSize), 0);
    for (int32_t i = 0; i < n; ++i) {
      SetRecordBufferFieldData(0, defs, &i, row.data());
      std::memset(data.data(), 'a' + i % 26, data.size());
      SetRecordBufferFieldData(1, defs, data.data(), row.data());
      TDVERecordID rid;
      if (!FTable->RecordManager()->AddRecord(row.data(), rid, SessionID())) throw std::runtime_error("row refused");
    }
  }
  void Commit() {
    FTable->SaveMostUpdatedData(SessionID());
    FTable->ApplyChanges(FTable->TableState().TableState, dbstNone, 0);
    FTable->SaveTableState();
  }
  // Every row in physical order; returns how many.
  int64_t ReadAll() {
    std::vector<uint8_t> row(static_cast<size_t>(RecordBufferSize()), 0);
    TDVENavigationInfo nav;
    nav.SessionID = SessionID();
    nav.RecordBuffer = row.data();
    nav.GetRecordMode = grmNext;
    nav.FirstPosition = true;
    int64_t count = 0;
    for (FTable->RecordManager()->GetRecordBuffer(nav); nav.GetRecordResult == grrOK;
         FTable->RecordManager()->GetRecordBuffer(nav))
      ++count;
    benchmark::DoNotOptimize(row.data());
    return count;
  }
  // Closes the database and opens it again: the next reads come from the
  // file.
  void Reopen() {
    Close();
    Open();
    FTable->OpenTable(FCursor);
  }

 private:
  void Open() {
    FDatabase = std::make_unique<TDVEDiskDatabaseData>(FPath, u"");
    FDatabase->ConnectSession(FSession);
    FTable = &dve::testing::RegisterLockFreeTable(*FDatabase, u"Rows");
  }
  void Close() {
    if (!FDatabase) return;
    FTable->CloseTable(FCursor);
    FDatabase->DisconnectSession(FSession);
    FDatabase.reset();
    FTable = nullptr;
  }

  static inline int serial = 0;
  std::string FPath;
  dve::testing::DiskSession FSession;
  dve::testing::FakeCursor FCursor;
  std::unique_ptr<TDVEDiskDatabaseData> FDatabase;
  TDVEDiskTableData* FTable = nullptr;
};

void BM_DiskTableInsert(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto file = std::make_unique<RowsFile>();
    state.ResumeTiming();
    file->Insert(kRows);
    file->Commit();
    state.PauseTiming();
    file.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetBytesProcessed(state.iterations() * kRows * kRowSize);
}
BENCHMARK(BM_DiskTableInsert)->Iterations(3)->Unit(benchmark::kMillisecond);

// One table of kRows rows, made on first use; released before the engine
// stops.
std::unique_ptr<RowsFile> gRows;

RowsFile& FilledTable() {
  if (!gRows) {
    gRows = std::make_unique<RowsFile>();
    gRows->Insert(kRows);
    gRows->Commit();
  }
  return *gRows;
}

// arg: 1 = the database opened again before each read, 0 = the table's
// cache as the previous read left it.
void BM_DiskTableFullRead(benchmark::State& state) {
  const bool fromFile = state.range(0) != 0;
  RowsFile& file = FilledTable();
  file.Reopen();
  int64_t rows = 0;
  for (auto _ : state) {
    if (fromFile) {
      state.PauseTiming();
      file.Reopen();
      state.ResumeTiming();
    }
    rows = file.ReadAll();
  }
  if (rows != kRows) state.SkipWithError("not every row was read");
  state.SetItemsProcessed(state.iterations() * rows);
  state.SetBytesProcessed(state.iterations() * rows * kRowSize);
}
BENCHMARK(BM_DiskTableFullRead)->ArgName("reopened")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return dve::bench::RunEngineBenchmarks(argc, argv, [] { gRows.reset(); });
}

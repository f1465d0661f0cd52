// Tables of the three back ends for tests of the table layer's navigation
// and search, before the transactional table data exists: the memory and
// disk tables' reads forward to the storage-independent TDVETableData, every
// table lock is granted, and rows go in through the record and index
// managers. Each back end has the same shape: a table, a cursor over it and
// a session.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDiskTableData.h"
#include "engine/storage/DVEMemEngine.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETempEngine.h"
#include "engine/storage/DVETempRecordManager.h"
#include "engine/storage/tests/support/DiskDatabaseFixture.h"

namespace dve::testing {

// A table whose public reads are TDVETableData's, with the search's steps
// open to tests.
template <class Base>
class Searchable : public Base {
 public:
  using Base::Base;
  bool FindRecord(TDVECursor& cursor, TDVEBaseExpression* searchExpression, const TDVEScanSearchCondition* keyCondition,
                  const TDVEFindRecordRequest& request) override {
    return TDVETableData::FindRecord(cursor, searchExpression, keyCondition, request);
  }
  bool IsRecordExists(TDVECursor& cursor) override { return TDVETableData::IsRecordExists(cursor); }
  TDVEGetRecordResult GetRecordBuffer(TDVECursor& cursor, TDVEGetRecordMode mode) override {
    return TDVETableData::GetRecordBuffer(cursor, mode);
  }
  int64_t GetRecordCount(TDVECursor& cursor, bool internalCall) override {
    return TDVETableData::GetRecordCount(cursor, internalCall);
  }
  void SetRecNo(TDVECursor& cursor, int64_t recNo) override { TDVETableData::SetRecNo(cursor, recNo); }
  int64_t GetRecNo(TDVECursor& cursor) override { return TDVETableData::GetRecNo(cursor); }
  void ApplyChanges(uint32_t state1, TDVEDBStateType stateType2, uint32_t state2) override {
    TDVETableData::ApplyChanges(state1, stateType2, state2);
  }

  using TDVETableData::ChooseScanConditions;
  using TDVETableData::MergeConditions;
  using TDVETableData::OptimizeConditions;
};

class SearchMemoryTable final : public Searchable<TDVEMemoryTableData> {
 public:
  using Searchable::Searchable;
};

class SearchDiskTable final : public Searchable<TDVEDiskTableData> {
 public:
  using Searchable::Searchable;
  void LockTable(bool, TDVEBaseSession*, int32_t, bool) override {}
  void UnlockTable(bool, TDVEBaseSession*, bool) override {}

 protected:
  bool LockTableForCursor(int32_t, bool) override { return true; }
  bool UnlockTableForCursor(int32_t, bool) override { return true; }
};

// Counts the record reads, so that a test sees a search that reads nothing.
class CountingTemporaryRecordManager final : public TDVETemporaryRecordManager {
 public:
  using TDVETemporaryRecordManager::TDVETemporaryRecordManager;
  void GetRecordBuffer(TDVENavigationInfo& navigationInfo) override {
    ++Reads;
    TDVETemporaryRecordManager::GetRecordBuffer(navigationInfo);
  }
  int64_t Reads = 0;
};

class SearchTemporaryTable final : public Searchable<TDVETemporaryTableData> {
 public:
  using Searchable::Searchable;
  void CreateRecordManager() override {
    FRecordManager.reset();
    FRecordManager = std::make_unique<CountingTemporaryRecordManager>(GetRecordBufferSize(), 4, 16);
  }
  int64_t Reads() const { return static_cast<CountingTemporaryRecordManager&>(*FRecordManager).Reads; }
};

// What the three back ends share: the cursor, rows in and their commit.
struct BackEndBase {
  virtual ~BackEndBase() = default;
  virtual TDVETableData& Table() = 0;
  int32_t SessionID() const { return session.SessionID; }
  void Commit() { Table().TDVETableData::ApplyChanges(Table().TableState().TableState, dbstNone, 0); }
  const TDVEFieldDefs& Fields() { return Table().FieldManager()->FieldDefs(); }
  // A row with every field NULL.
  std::vector<uint8_t> NewRow() {
    std::vector<uint8_t> r(static_cast<size_t>(Table().GetRecordBufferSize()), 0);
    std::memset(r.data(), 0xFF, static_cast<size_t>(Fields().NullBitmapSize()));
    return r;
  }
  TDVERecordID Insert(std::vector<uint8_t> row) {
    TDVERecordID id;
    if (!Table().RecordManager()->AddRecord(row.data(), id, SessionID())) throw std::logic_error("row not added");
    uint8_t* kept = cursor.CurrentRecordBuffer;
    const TDVERecordID keptID = cursor.CurrentRecordID;
    cursor.CurrentRecordBuffer = row.data();
    cursor.CurrentRecordID = id;
    Table().IndexManager()->InsertRecord(cursor);
    cursor.CurrentRecordBuffer = kept;
    cursor.CurrentRecordID = keptID;
    Commit();
    return id;
  }
  // Registers the cursor with the table (the record-buffer cache with it).
  virtual void Open() { Table().TDVETableData::OpenTable(cursor); }
  virtual void Close() {
    if (cursor.IsOpen) {
      Table().TDVETableData::CloseTable(cursor);
      cursor.IsOpen = false;
    }
  }

  FakeSession session;
  FakeCursor cursor;
};

struct MemoryBackEnd : BackEndBase {
  MemoryBackEnd() {
    session.SessionID = 1;
    cursor.Session = &session;
    cursor.InMemory = true;
    cursor.TableName = u"T";
    auto owned = std::make_unique<SearchMemoryTable>(&db, 16);
    owned->SetTableName(u"T");
    table = static_cast<SearchMemoryTable*>(db.RegisterTableData(std::move(owned)));
  }
  ~MemoryBackEnd() override { Close(); }
  void Create(TDVEFieldDefs& fields, TDVEIndexDefs& indexes) {
    table->CreateTable(cursor, &fields, &indexes, nullptr);
    if (indexes.GetCount() > 0) table->IndexManager()->CreateAllIndexes(SessionID());
    Commit();
    Open();
  }
  TDVETableData& Table() override { return *table; }

  TDVEMemoryDatabaseData db{"SEARCH"};
  SearchMemoryTable* table = nullptr;
};

struct DiskBackEnd : BackEndBase {
  DiskBackEnd() {
    session.SessionID = disk.session.SessionID;
    cursor.Session = &disk.session;
    cursor.TableName = u"T";
    auto owned = std::make_unique<SearchDiskTable>(disk.db.get());
    owned->SetTableName(u"T");
    table = static_cast<SearchDiskTable*>(disk.db->RegisterTableData(std::move(owned)));
  }
  ~DiskBackEnd() override { Close(); }
  void Create(TDVEFieldDefs& fields, TDVEIndexDefs& indexes) {
    table->CreateTable(cursor, &fields, &indexes, nullptr);
    Open();
  }
  // A disk table loads its definitions when the first cursor opens it.
  void Open() override { table->OpenTable(cursor); }
  void Close() override {
    if (cursor.IsOpen) table->CloseTable(cursor);
    cursor.IsOpen = false;
  }
  TDVETableData& Table() override { return *table; }

  DiskDatabaseFixture disk{"search.adb"};
  SearchDiskTable* table = nullptr;
};

struct TemporaryBackEnd : BackEndBase {
  TemporaryBackEnd() {
    db.ConnectSession(session);
    cursor.Session = &session;
    cursor.Temporary = true;
    cursor.TableName = u"T";
    auto owned = std::make_unique<SearchTemporaryTable>(&db, 4, 16);
    owned->SetTableName(db.MakeTableName());
    table = static_cast<SearchTemporaryTable*>(db.RegisterTableData(std::move(owned)));
  }
  // The base's close keeps the table, which the database frees.
  ~TemporaryBackEnd() override {
    Close();
    db.DisconnectSession(session);
  }
  void Create(TDVEFieldDefs& fields, TDVEIndexDefs& indexes) {
    table->CreateTable(cursor, &fields, &indexes, nullptr);
    if (indexes.GetCount() > 0) table->IndexManager()->CreateAllIndexes(SessionID());
    Commit();
    Open();
  }
  TDVETableData& Table() override { return *table; }

  TDVETemporaryDatabaseData db;
  SearchTemporaryTable* table = nullptr;
};

}  // namespace dve::testing

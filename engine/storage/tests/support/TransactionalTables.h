// One transactional table of the memory or the disk back end, with full
// locking, opened by two sessions' cursors. The table "T" has Id (integer,
// unique index "ById"), Name (string, not null, index "ByName"); its
// indexes fail on demand. Rows go in and out through the table's own
// change operations, as the local cursor sends them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/DVEDiskTableData.h"
#include "engine/storage/DVEMemEngine.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETransaction.h"
#include "engine/storage/tests/support/DiskDatabaseFixture.h"
#include "engine/storage/tests/support/FailingIndex.h"
#include "engine/storage/tests/support/TempFolder.h"

namespace dve::testing {

// The record filter of a view needs a dataset to hand to the callback.
class NoDataset : public TDVECursorDataset {
 public:
  void ActivateFilters() override {}
  void ClearAndGetCalcFields(uint8_t*) override {}
  void UpdateIndexDefinitions(TDVECursor&) override {}
};

// A session that keeps a transaction, as the local session does.
struct TxSession : DiskSession {
  using DiskSession::DiskSession;
  bool GetInTransaction() override { return Transaction != nullptr; }
  TDVETransaction* GetTransaction() override { return Transaction.get(); }
  bool IsLocalSession() const override { return Local; }
  const char16_t* ClassName() const override { return u"TxSession"; }
  void StartTransaction() override { Transaction = std::make_unique<TDVETransaction>(this, Database); }
  // A failed commit has rolled back already.
  void Commit(bool flushFileBuffers) override {
    std::unique_ptr<TDVETransaction> t = std::move(Transaction);
    t->Commit(flushFileBuffers);
  }
  void Rollback() override {
    std::unique_ptr<TDVETransaction> t = std::move(Transaction);
    t->Rollback();
  }
  TDVEDatabaseData* Database = nullptr;  // not owned
  std::unique_ptr<TDVETransaction> Transaction;
  bool Local = true;
};

// A cursor that owns its current and edit record buffers.
struct TableCursor : FakeCursor {
  void Layout(TDVETableData& table) {
    UseFields(table.FieldManager()->FieldDefs());
    current.assign(static_cast<size_t>(RecordBufferSize), 0);
    edit.assign(static_cast<size_t>(RecordBufferSize), 0);
    CurrentRecordBuffer = current.data();
    EditRecordBuffer = edit.data();
  }
  std::vector<uint8_t> current;
  std::vector<uint8_t> edit;
};

struct Row {
  int32_t Id = 0;
  std::string Name;  // "<NULL>" for a NULL name
  bool operator==(const Row&) const = default;
};

inline void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << r.Id << ", " << r.Name << "}";
}

class TransactionalRig {
 public:
  virtual ~TransactionalRig() = default;
  virtual TDVEAdvancedTableData& Table() = 0;
  virtual IndexFailures& Failures() = 0;
  virtual const char* Name() const = 0;

  const TDVEFieldDefs& Defs() { return Table().FieldManager()->FieldDefs(); }
  int32_t IndexID(const char16_t* name) { return Table().IndexManager()->IndexDefs().GetDefByName(name)->ObjectID; }

  // The cursor's current buffer becomes a new row (name nullptr: NULL).
  void Fill(TableCursor& c, int32_t id, const char* name) {
    std::fill(c.current.begin(), c.current.end(), 0);
    std::memset(c.CurrentRecordBuffer, 0xFF, static_cast<size_t>(Defs().NullBitmapSize()));
    SetRecordBufferFieldData(0, Defs(), &id, c.CurrentRecordBuffer);
    if (name) SetRecordBufferFieldData(1, Defs(), name, c.CurrentRecordBuffer);
  }
  bool Insert(TableCursor& c, int32_t id, const char* name) {
    Fill(c, id, name);
    TDVECursor* p = &c;
    return Table().InsertRecord(p);
  }
  // Stands the cursor on the row with that id and reads it.
  void Locate(TableCursor& c, int32_t id) {
    for (const auto& [rowID, row] : Scan(c.Session->SessionID)) {
      if (row.Id != id) continue;
      c.CurrentRecordID = rowID;
      c.FirstPosition = false;
      c.LastPosition = false;
      ASSERT_EQ(Table().GetRecordBuffer(c, grmCurrent), grrOK);
      return;
    }
    FAIL() << "no row " << id;
  }
  // The edit a dataset makes: record lock, old values kept, new values set.
  void BeginEdit(TableCursor& c, int32_t id) {
    Locate(c, id);
    Table().EditRecord(c);
    c.edit = c.current;
    c.EditRecordBuffer = c.edit.data();
  }
  void SetRow(TableCursor& c, int32_t id, const char* name) {
    SetRecordBufferFieldData(0, Defs(), &id, c.CurrentRecordBuffer);
    if (name) {
      SetRecordBufferFieldData(1, Defs(), name, c.CurrentRecordBuffer);
    } else {
      DVESetFieldNull(c.CurrentRecordBuffer, 1, true);
    }
  }
  bool Update(TableCursor& c, int32_t id, int32_t newID, const char* newName) {
    BeginEdit(c, id);
    SetRow(c, newID, newName);
    return Table().UpdateRecord(c);
  }
  bool Delete(TableCursor& c, int32_t id) {
    Locate(c, id);
    return Table().DeleteRecord(c);
  }

  Row Decode(const uint8_t* buffer) {
    Row r;
    GetRecordBufferFieldData(0, Defs(), &r.Id, buffer);
    std::vector<char> name(64, 0);
    r.Name = GetRecordBufferFieldData(1, Defs(), name.data(), buffer) ? name.data() : "<NULL>";
    return r;
  }
  // Every stored row in physical order, as the session sees them.
  std::vector<std::pair<TDVERecordID, Row>> Scan(int32_t sessionID) {
    std::vector<std::pair<TDVERecordID, Row>> rows;
    std::vector<uint8_t> buffer(static_cast<size_t>(Table().GetRecordBufferSize()), 0);
    TDVENavigationInfo nav;
    nav.SessionID = sessionID;
    nav.GetRecordMode = grmNext;
    nav.FirstPosition = true;
    nav.RecordBuffer = buffer.data();
    for (;;) {
      Table().RecordManager()->GetRecordBuffer(nav);
      if (nav.GetRecordResult != grrOK) break;
      nav.FirstPosition = false;
      rows.emplace_back(nav.RecordID, Decode(buffer.data()));
    }
    return rows;
  }
  std::vector<Row> Rows(int32_t sessionID) {
    std::vector<Row> rows;
    for (auto& [id, row] : Scan(sessionID)) rows.push_back(row);
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.Id < b.Id; });
    return rows;
  }
  // The rows one index lists, in its order.
  std::vector<Row> IndexRows(int32_t sessionID, const char16_t* indexName) {
    std::vector<Row> rows;
    std::vector<uint8_t> buffer(static_cast<size_t>(Table().GetRecordBufferSize()), 0);
    TDVENavigationInfo nav;
    nav.SessionID = sessionID;
    nav.GetRecordMode = grmNext;
    nav.FirstPosition = true;
    nav.IndexID = IndexID(indexName);
    nav.RecordBuffer = buffer.data();
    for (;;) {
      Table().IndexManager()->GetRecordBuffer(sessionID, nav);
      if (nav.GetRecordResult != grrOK) break;
      nav.FirstPosition = false;
      rows.push_back(Decode(buffer.data()));
    }
    return rows;
  }
  // The cursor becomes a view of the rows the filter accepts.
  void MakeView(TableCursor& c, std::function<bool(const Row&)> accept, bool checkOption) {
    c.FilterRecord = [this, accept](uint8_t* buffer, TDVECursorDataset*) { return accept(Decode(buffer)); };
    c.Dataset = &dataset;
    c.IsView = true;
    c.IsViewWithCheckOption = checkOption;
    c.ViewName = u"V";
    Table().BuildRecordBitmap(c);
  }
  void UpdateAll(TableCursor& c, std::vector<const char16_t*> names, std::vector<int32_t> values) {
    TDVEWideStringList list;
    for (const char16_t* n : names) list.Add(n);
    std::vector<TDVEVariant> variants(values.size());
    std::vector<TDVEVariant*> pointers;
    for (size_t i = 0; i < values.size(); ++i) {
      variants[i].SetAsInteger(values[i]);
      pointers.push_back(&variants[i]);
    }
    Table().UpdateVisibleRecords(c, list, pointers, false);
  }

  // Both indexes list exactly the stored rows.
  void ExpectInStep(int32_t sessionID, const std::vector<Row>& expected) {
    EXPECT_EQ(Rows(sessionID), expected) << Name();
    EXPECT_EQ(IndexRows(sessionID, u"ById"), expected) << Name();
    std::vector<Row> byName = IndexRows(sessionID, u"ByName");
    std::sort(byName.begin(), byName.end(), [](const Row& a, const Row& b) { return a.Id < b.Id; });
    EXPECT_EQ(byName, expected) << Name();
  }

  void OpenCursor(TableCursor& c, TDVEBaseSession& s, bool exclusive = false) {
    c.Session = &s;
    c.TableName = u"T";
    c.InMemory = Table().InMemory();
    c.Exclusive = exclusive;
    Table().OpenTable(c);
    c.Layout(Table());
  }
  void CloseCursor(TableCursor& c) {
    if (c.IsOpen) Table().CloseTable(c);
    c.IsOpen = false;
  }

  static void Schema(TDVEFieldDefs& fields, TDVEIndexDefs& indexes, TDVEConstraintDefs& constraints) {
    TDVEFieldDef* id = fields.AddCreated();
    id->SetName(u"Id");
    id->SetFieldDefDataType(aftInteger, 0);
    TDVEFieldDef* name = fields.AddCreated();
    name->SetName(u"Name");
    name->SetFieldDefDataType(aftString, 20);
    TDVEIndexDef* byID = indexes.AddCreated();
    byID->SetName(u"ById");
    byID->Unique = true;
    byID->SetColumnCount(1);
    byID->GetIndexColumn(0).SetFieldName(u"Id");
    TDVEIndexDef* byName = indexes.AddCreated();
    byName->SetName(u"ByName");
    byName->SetColumnCount(1);
    byName->GetIndexColumn(0).SetFieldName(u"Name");
    constraints.AddNotNull()->SetNames(u"Name");
  }

  TxSession s1{""};
  TxSession s2{""};
  NoDataset dataset;
  TableCursor c1;
  TableCursor c2;
};

// Counts the record reads, so that a test sees a change that reads none.
class CountingMemoryRecordManager final : public TDVEMemoryRecordManager {
 public:
  using TDVEMemoryRecordManager::TDVEMemoryRecordManager;
  void GetRecordBuffer(TDVENavigationInfo& navigationInfo) override {
    ++Reads;
    TDVEMemoryRecordManager::GetRecordBuffer(navigationInfo);
  }
  int64_t Reads = 0;
};

class CountingMemoryTable final : public WithFailingIndexes<TDVEMemoryTableData> {
 public:
  using WithFailingIndexes::WithFailingIndexes;
  void CreateRecordManager() override {
    FRecordManager.reset();
    FRecordManager = std::make_unique<CountingMemoryRecordManager>(this, GetRecordBufferSize(), AllocRecordsBy());
  }
  int64_t& Reads() { return static_cast<CountingMemoryRecordManager&>(*FRecordManager).Reads; }
};

class MemoryRig final : public TransactionalRig {
 public:
  using Table_t = CountingMemoryTable;
  MemoryRig() {
    db.ConnectSession(s1);
    db.ConnectSession(s2);
    s1.Database = s2.Database = &db;
    c1.Session = &s1;
    c1.InMemory = true;
    c1.TableName = u"T";
    auto owned = std::make_unique<Table_t>(&db, 16);
    owned->SetTableName(u"T");
    table = static_cast<Table_t*>(db.RegisterTableData(std::move(owned)));
    TDVEFieldDefs fields;
    TDVEIndexDefs indexes;
    TDVEConstraintDefs constraints;
    Schema(fields, indexes, constraints);
    table->CreateTable(c1, &fields, &indexes, &constraints);
    table->IndexManager()->CreateAllIndexes(s1.SessionID);
    table->TDVETableData::ApplyChanges(table->TableState().TableState, dbstNone, 0);
    OpenCursor(c1, s1);
    OpenCursor(c2, s2);
  }
  ~MemoryRig() override {
    s1.Transaction.reset();
    s2.Transaction.reset();
    CloseCursor(c1);
    CloseCursor(c2);
  }
  TDVEAdvancedTableData& Table() override { return *table; }
  IndexFailures& Failures() override { return table->Failures; }
  const char* Name() const override { return "memory"; }

  TDVEMemoryDatabaseData db{"TXMEM"};
  Table_t* table = nullptr;
};

class DiskRig final : public TransactionalRig {
 public:
  using Table_t = WithFailingIndexes<TDVEDiskTableData>;
  explicit DiskRig(uint32_t maxSessionCount = 2) : file(dir.File("tx.adb")) {
    for (DiskSession* s : {&s1, &s2}) {
      s->DatabaseFileName = file;
      s->Options.MaxSessionCount = maxSessionCount;
    }
    CreateDiskDatabase(s1, file);
    db = std::make_unique<TDVEDiskDatabaseData>(file, u"");
    db->ConnectSession(s1);
    db->ConnectSession(s2);
    s1.Database = s2.Database = db.get();
    c1.Session = &s1;
    c1.TableName = u"T";
    auto owned = std::make_unique<Table_t>(db.get());
    owned->SetTableName(u"T");
    table = static_cast<Table_t*>(db->RegisterTableData(std::move(owned)));
    TDVEFieldDefs fields;
    TDVEIndexDefs indexes;
    TDVEConstraintDefs constraints;
    Schema(fields, indexes, constraints);
    table->CreateTable(c1, &fields, &indexes, &constraints);
    OpenCursor(c1, s1);
    OpenCursor(c2, s2);
  }
  ~DiskRig() override {
    s1.Transaction.reset();
    s2.Transaction.reset();
    CloseCursor(c1);
    CloseCursor(c2);
    db->DisconnectSession(s2);
    db->DisconnectSession(s1);
    db.reset();
  }
  TDVEAdvancedTableData& Table() override { return *table; }
  IndexFailures& Failures() override { return table->Failures; }
  const char* Name() const override { return "disk"; }

  TempFolder dir;
  std::string file;
  std::unique_ptr<TDVEDiskDatabaseData> db;
  Table_t* table = nullptr;
};

}  // namespace dve::testing

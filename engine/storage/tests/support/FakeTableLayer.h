// A database and a table of the table layer with the back-end operations
// stubbed, and a record manager over a plain list, for tests of the
// storage-independent layer.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"

namespace dve::testing {

class FakeDatabaseData : public TDVEDatabaseData {
 public:
  FakeDatabaseData(std::string name = "FAKE", bool inMemory = true, bool temporary = false,
                   std::u16string nameUnicode = {}) {
    FDatabaseName = std::move(name);
    FDatabaseNameUnicode = std::move(nameUnicode);
    FInMemory = inMemory;
    FTemporary = temporary;
  }
  void LoadDatabaseFromStream(TDVEBaseSession&, TDVEStream&) override { throw std::logic_error("unexpected"); }
  void SaveDatabaseToStream(TDVEBaseSession&, TDVEStream&, TDVECompressionAlgorithm, uint8_t, int32_t) override {
    throw std::logic_error("unexpected");
  }
  TDVETableData* CreateTableData(TDVECursor& cursor) override;
};

// Records in a map by page number; ids are (n, 0).
class ListRecordManager : public TDVEBaseRecordManager {
 public:
  void Empty(int32_t) override {
    Records.clear();
    FRecordCount = 0;
  }
  bool AddRecord(uint8_t* recordBuffer, TDVERecordID& recordID, int32_t) override {
    recordID = {NextId++, 0};
    Records[recordID.PageNo].assign(recordBuffer, recordBuffer + FRecordBufferSize);
    FRecordCount = static_cast<int64_t>(Records.size());
    return true;
  }
  bool IsRecordExists(TDVERecordID& recordID, int32_t) override { return Records.count(recordID.PageNo) > 0; }
  void GetRecordBuffer(TDVENavigationInfo& info) override {
    auto it = Records.find(info.RecordID.PageNo);
    if (info.GetRecordMode != grmCurrent || it == Records.end()) {
      info.GetRecordResult = grrError;
      return;
    }
    if (info.RecordBuffer) std::copy(it->second.begin(), it->second.end(), info.RecordBuffer);
    info.GetRecordResult = grrOK;
  }
  int64_t GetApproximateRecNo(const TDVERecordID& recordID, int32_t) override { return recordID.PageNo; }

  std::map<int32_t, std::vector<uint8_t>> Records;
  int32_t NextId = 1;
};

class FakeTableData : public TDVETableData {
 public:
  using TDVETableData::TDVETableData;

  TDVEPageManager* GetPageManager() override { return nullptr; }
  void CreateRecordManager() override {
    auto rm = std::make_unique<ListRecordManager>();
    rm->SetRecordBufferSize(GetRecordBufferSize());
    FRecordManager = std::move(rm);
  }
  void CreateTable(TDVECursor& cursor, TDVEFieldDefs* fieldDefs, TDVEIndexDefs* indexDefs,
                   TDVEConstraintDefs* constraintDefs) override {
    SetTableName(cursor.TableName);
    CreateSequenceManager();
    TDVEFieldDefs noFields;
    TDVEIndexDefs noIndexes;
    TDVEConstraintDefs noConstraints;
    CreateFieldManager(fieldDefs ? *fieldDefs : noFields);
    CreateIndexManager(indexDefs ? *indexDefs : noIndexes);
    CreateConstraintManager(constraintDefs ? *constraintDefs : noConstraints);
    CreateAutoincSequences();
    CreateRecordManager();
    InitCursorRecordSizes(cursor);
  }
  int64_t GetBitmapRecNoByRecordID(const TDVERecordID& recordID) override { return recordID.PageNo; }
  TDVERecordID GetRecordIDByBitmapRecNo(int64_t recordNo) override { return {static_cast<int32_t>(recordNo), 0}; }
  int CompareRecordID(const TDVERecordID& a, const TDVERecordID& b) override {
    return a.PageNo < b.PageNo ? -1 : a.PageNo > b.PageNo ? 1 : 0;
  }
  bool InsertRecord(TDVECursor*&) override { throw std::logic_error("unexpected"); }
  bool DeleteRecord(TDVECursor&) override { throw std::logic_error("unexpected"); }
  bool UpdateRecord(TDVECursor&) override { throw std::logic_error("unexpected"); }
  void InternalSetRecNo(TDVECursor&, int64_t) override { throw std::logic_error("unexpected"); }
  int64_t InternalGetRecNo(TDVECursor&) override { throw std::logic_error("unexpected"); }

  // Lets a test put its own index manager in place.
  void UseIndexManager(std::unique_ptr<TDVEBaseIndexManager> manager) { FIndexManager = std::move(manager); }
};

inline TDVETableData* FakeDatabaseData::CreateTableData(TDVECursor& cursor) {
  auto t = std::make_unique<FakeTableData>(this);
  t->SetTableName(cursor.TableName);
  return RegisterTableData(std::move(t));
}

}  // namespace dve::testing

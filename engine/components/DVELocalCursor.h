// The engine cursor of a local session: one table object of the storage
// layer (TDVETableData) worked through the abstract cursor. The table-level
// operations (create, delete, empty, rename, keys and constraints, saved
// streams), opening and closing, the definitions and the record layout,
// index operations and repair are in DVELocalCursorTables.cpp,
// DVELocalCursorDefinitions.cpp and DVELocalCursorRepair.cpp; records,
// filters, ranges, projection, searching, BLOB streams and table locks in
// DVELocalCursorRecords*.cpp.
//
// Record buffer of an open cursor (RecordBufferSize bytes), E being the end
// of the last field (memory offset + memory size):
//   0                      NULL bitmap, (field count + 7) / 8 bytes, bit set = NULL
//   FieldValuesOffset      the fields at their memory offsets (field 0 first)
//   E = BookmarkOffset     bookmark: PageNo int32, PageItemNo uint16 (also KeyOffset:
//                          a key buffer, KeyBufferSize = E + 6, ends here)
//   E + 6                  bookmark flag byte (3 inserted, 0 otherwise)
//   E + 7 = RecordSize = RecordBufferSize = CalculatedFieldsOffset
//                          the dataset's calculated fields follow
//
// Ownership: the cursor refers to its session and never owns it (except a
// client cursor of a temporary table, which frees its session when it
// closes that table); it takes the session's database object afresh at
// every table-level operation and opening. The table object belongs to its
// database object; a cursor attached through OpenTable(aTableData) never
// closes it. The definitions, BLOB streams, filters and record bitmap are
// the cursor's.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/DVEBaseCursor.h"

namespace dve {

class TDVEDatabaseData;
class TDVETableData;

namespace recordlayout {
// The key area behind the fields (PageNo and PageItemNo of the bookmark).
inline constexpr int32_t kKeyAreaSize = 6;
// The whole bookmark area behind the fields.
inline constexpr int32_t kBookmarkAreaSize = bookmark::kSize;
}  // namespace recordlayout

// A read of a forward-only result that is not the next row: going back, to
// a row number, or to the first row once rows were handed.
inline constexpr int32_t kDVEForwardOnlyResultError = 10980;

// The rows of a cursor whose result is handed on as it is made instead of
// being written into its table: the query's own reader reads them once,
// forward (a join's rows, see TDVEAO::OfferRowsForward). Not owned by the
// cursor; it stays while the cursor is read.
class TDVERowSource {
 public:
  virtual ~TDVERowSource() = default;
  // Writes the next row into recordBuffer, in cursor's record layout;
  // false after the last row.
  virtual bool NextRow(TDVECursor& cursor, uint8_t* recordBuffer) = 0;
  // The number of rows it makes in all, known before the first.
  virtual int64_t RowCount() = 0;
};

class TDVELocalCursor : public TDVECursor {
 public:
  // session: the session that makes the cursor (not owned; may be set
  // later). Nothing is open; IndexID -1.
  explicit TDVELocalCursor(TDVEBaseSession* session = nullptr);
  // CloseTable, then the temporary record buffer and the saved position;
  // errors of these steps are dropped (a destructor cannot report them).
  ~TDVELocalCursor() override;

  // ---- Tables (DVELocalCursorTables.cpp) ----
  // 10523 "Nil pointer occured" without table object.
  void CreateTable(TDVEFieldDefs* fieldDefs, TDVEIndexDefs* indexDefs, TDVEConstraintDefs* constraintDefs) override;
  // 10838 in a transaction (disk), 10027 "Table not found, table name = %s".
  void DeleteTable(bool cascade) override;
  // 10073 "Table not found, table name = %s".
  void EmptyTable() override;
  // 10839 in a transaction (disk), 10151 not found.
  void RenameTable(const std::u16string& newTableName) override;
  // 11165 in a transaction (disk), 11166 not found.
  void RenameField(const std::u16string& fieldName, const std::u16string& newFieldName) override;
  // 11582 without table object, 11583 not exclusive.
  void AddForeignKey(TDVEConstraintDefForeignKey& constraintDef) override;
  // 11484 without table object, 11486 not exclusive.
  void DeleteConstraint(const std::u16string& name, bool cascade, bool fkPartialDelete) override;
  // 10154 without table object.
  void LoadTableFromStream(TDVEStream& stream) override;
  // 11762 without session, 11761 without database object, 10154 without
  // table object.
  void SaveTableToStream(TDVEStream& stream, TDVECompressionAlgorithm compressionAlgorithm, uint8_t compressionMode,
                         int32_t blockSize, bool skipCheckIsTableOpened, bool doNotCloseTable) override;
  // Not built yet (39999).
  std::u16string ExportTableToSQL(const TDVESQLExportChoices& choices) override;
  // 12434 "Table '%s' does not exist" for a memory or temporary table that
  // is missing and is not to be created.
  void OpenTableByFieldDefs(TDVEFieldDefs* fieldDefs, TDVEIndexDefs* indexDefs,
                            TDVEConstraintDefs* constraintDefs) override;
  void CloseTable() override;
  // Attaches a table object someone else opened; CloseTable leaves it open.
  void OpenTable(TDVETableData* aTableData);
  void FreeSavedPosition();

  // ---- Definitions and indexes (DVELocalCursorDefinitions.cpp) ----
  // Copies of the table's definitions and the record layout above.
  void InternalInitFieldDefs() override;
  void UpdateTableDefinitions() override;
  TDVEIndexDefs* GetIndexDefs() override;
  // 20022 "Cannot create index '%s'. Index already exists".
  void AddIndex(TDVEIndexDef& indexDef) override;
  // 20021 "Cannot delete index '%s'. Index not found".
  void DeleteIndex(const std::u16string& name) override;
  void DeleteAllIndexes() override;
  std::u16string FindIndex(TDVEWideStringList& fieldNamesList, TDVEWideStringList& ascDescList,
                           TDVEWideStringList& caseSensitivityList) override;
  bool IsTemporaryTable() override;
  bool IsMemoryTable() override;

  // ---- Repair (DVELocalCursorRepair.cpp) ----
  // Copies the records into a new table and puts it in this one's place;
  // problems go to log. 11165 when not exclusive.
  bool RepairTable(std::string& log, TDVEBaseSession* newSession, TDVEConstraintDefs* constraintDefs) override;

  // ---- Records (DVELocalCursorRecords*.cpp) ----
  bool IsRecordExists() override;
  int64_t GetRecordCount() override;
  TDVEGetRecordResult GetRecordBuffer(TDVEGetRecordMode getRecordMode) override;
  void SetRecNo(int64_t value) override;
  int64_t GetRecNo() override;
  void InternalEdit() override;
  void InternalCancel(bool toInsert) override;
  void InternalPost(bool toInsert) override;
  void InternalDelete() override;
  void DeleteVisibleRecords() override;
  void SetRememberReadTexts(bool remember) override;
  void UpdateVisibleRecords(TDVEWideStringList& fieldNames, std::span<TDVEVariant* const> values,
                            bool skipFKCheck) override;
  void DisableRecordBitmap() override;
  // 10321 / 10322 / 10323.
  void ApplyProjection(TDVEWideStringList& fieldNamesList, TDVEWideStringList& aliasList) override;
  void ActivateFilters(const std::u16string& filterText, bool caseInsensitive, bool partialKey) override;
  void DeactivateFilters() override;
  bool Locate(const std::u16string& keyFields, const platform::Variant& keyValues, bool caseInsensitive,
              bool partialKey) override;
  bool FindKey(TDVESearchCondition searchCondition) override;
  void ResetRange() override;
  void ApplyRange(uint8_t* startBuffer, uint8_t* endBuffer, int32_t startKeyFieldCount, int32_t endKeyFieldCount,
                  bool startExclusive, bool endExclusive) override;
  std::unique_ptr<TDVEBaseExpression> SetSQLFilter(std::unique_ptr<TDVEBaseExpression> filterExpr) override;
  // 10110 / 10113 / 10114 / 10115.
  TDVEStream* InternalCreateBlobStream(bool toInsert, int32_t fieldNo, TDVEBLOBOpenMode openMode) override;
  // 10118 / 10119 / 10120.
  void InternalCloseBLOB(int32_t fieldNo) override;
  // 10121 for a nil entry.
  void ClearBLOBStreams(bool writeOnly) override;
  int64_t LastAutoincValue(int32_t fieldNo) override;
  void SetLastAutoincValue(int64_t value, int32_t fieldNo) override;
  TDVETableState GetTableState() override;
  // 11892 when the lock is not granted in time.
  void LockTable(bool bWriteMode) override;
  void UnlockTable(bool bWriteMode) override;

  // ---- Rows handed on (DVELocalCursorRecords.cpp) ----
  // From now on the cursor shows source's rows instead of its table's
  // (which stays empty and gives the layout): the next row, the current
  // one again, the first row again while it is the only one read, the row
  // count and number; every other move raises kDVEForwardOnlyResultError.
  void HandRowsFrom(TDVERowSource& source);
  bool HandsRowsOn() const { return LRowSource != nullptr; }

  // ---- State ----
  TDVETableData* TableData() const { return FTableData; }
  TDVEDatabaseData* DatabaseData() const { return FDatabaseData; }
  bool DoNotUnlockTable = false;

 protected:
  // The session's database object; nil when it has none.
  TDVEDatabaseData* SessionDatabaseData() const;
  // DatabaseData := the session's; 12451 "Nil pointer occured" when none.
  TDVEDatabaseData& TakeSessionDatabaseData();
  // A cursor on a disk table (neither in memory nor temporary).
  bool IsDiskCursor() const { return !InMemory && !Temporary; }
  // The table object for a table-level operation: an existing one for a
  // memory or temporary cursor, found or made for a disk cursor.
  TDVETableData* TableDataForOperation(bool createFresh);
  // After EmptyTable, RenameTable and RenameField: a memory or temporary
  // cursor forgets its table object, a disk cursor frees it.
  void ReleaseOperationTableData();
  // code "Cannot perform this operation inside a transaction" when the
  // session's transaction is open and the table is on disk.
  void CheckNoTransaction(int32_t code) const;
  // IndexDefs and ConstraintDefs become copies of the table's.
  void RefreshKeyDefinitions();
  // 12452 "Nil pointer occured" without table object.
  TDVETableData& CheckedTableData() const;
  // Sets RecordBufferSize and the offsets from FieldDefs.
  void InitRecordLayout();
  // A new empty BLOB stream list and record bitmap; first position; open.
  void FinishOpening();
  // FTableData found or made by its database, held when the cursor is a
  // disk cursor.
  TDVETableData* HeldTableData(TDVETableData* table);
  // Gives a held table object back, or frees one found without a hold
  // when nothing uses it.
  void LetGoTableData(TDVETableData* table);

  TDVETableData* FTableData = nullptr;        // owned by its database object
  TDVEDatabaseData* FDatabaseData = nullptr;  // the session's; not owned
  void* FSavedPosition = nullptr;             // from SavePosition; owned
  uint8_t* FSavedRecordBuffer = nullptr;      // the saved position's record buffer; owned
  // The table object came through OpenTable(aTableData): never closed here.
  bool FDoNotCloseTable = false;
  // The disk table object is held by this cursor from its find to its
  // close (TDVEDatabaseData::LetGoTableData): no other thread frees it
  // between the two.
  bool FHoldsTableData = false;
  // The last CloseTable closed a temporary table object.
  bool FClosedTemporaryTable = false;
  // BLOBStreams is a list of an open cursor (its absence: 10113, 10119).
  bool FBLOBStreamListMade = false;

 private:
  struct TRepairCopy;
  // Source is this cursor; the forward pass, then the backward pass when
  // the forward one fails, then the autoincrement counters.
  void CopyRecordsForRepair(TDVELocalCursor& target, std::string& log);
  // A failure is logged and the copy goes on.
  void CopyRecordForRepair(TRepairCopy& copy);
  void CopyBLOBForRepair(TRepairCopy& copy, int32_t fieldNo);
  bool TableDefinitionsDiffer(const TDVEFieldDefs* fieldDefs, const TDVEIndexDefs* indexDefs,
                              const TDVEConstraintDefs* constraintDefs) const;
  TDVEGetRecordResult GetHandedRow(TDVEGetRecordMode getRecordMode);

  TDVERowSource* LRowSource = nullptr;  // not owned
  // The rows handed so far, whether the source gave its last, and a copy
  // of the current row (RecordSize bytes) for a read of it again.
  int64_t FHandedRows = 0;
  bool FHandedAll = false;
  std::vector<uint8_t> FHandedRow;
};

}  // namespace dve

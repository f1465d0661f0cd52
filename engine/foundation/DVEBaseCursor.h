// The abstract cursor: the contract between the upper layers (datasets,
// SQL processor) and one open table. The base holds the schema lists, the
// record and key buffer geometry, the position, range and filter state, and
// does everything that works on record buffers alone; everything that
// touches storage is abstract and implemented by the local cursor.
//
// A record buffer (RecordBufferSize bytes of the engine memory manager):
//   0                       NULL bitmap and fields, memory layout of FieldDefs
//   CalculatedFieldsOffset  the dataset's calculated fields
//   BookmarkOffset          bookmark: PageNo int32, PageItemNo uint16, flag byte
//                           (3 for a record being inserted, else 0)
// A saved position (8 bytes of the engine memory manager):
//   0 FirstPosition byte, 1 LastPosition byte, 2 PageNo int32, 6 PageItemNo uint16
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVEBaseLinks.h"
#include "engine/foundation/DVEBaseTableState.h"
#include "engine/foundation/DVEKeptPages.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVESQLExportChoices.h"
#include "engine/foundation/DVESharedDefs.h"
#include "engine/foundation/DVETypes.h"
#include "platform/rtl/Variant.h"

namespace dve {

class TDVEBaseSession;
class TDVEKeptRows;
class TDVEStream;
class TDVEVariant;
class TDVEWideStringList;
// The comparison of a key search (defined with the scan conditions).
enum TDVESearchCondition : uint8_t;

namespace bookmark {
inline constexpr int kPageNoOffset = 0;
inline constexpr int kPageItemNoOffset = 4;
inline constexpr int kFlagOffset = 6;
inline constexpr int kSize = 7;
inline constexpr uint8_t kFlagInserted = 3;
inline constexpr uint8_t kFlagCurrent = 0;
}  // namespace bookmark

namespace savedposition {
inline constexpr int kFirstPositionOffset = 0;
inline constexpr int kLastPositionOffset = 1;
inline constexpr int kPageNoOffset = 2;
inline constexpr int kPageItemNoOffset = 6;
inline constexpr int kSize = 8;
}  // namespace savedposition

class TDVECursor {
 public:
  TDVECursor();
  virtual ~TDVECursor();
  TDVECursor(const TDVECursor&) = delete;
  TDVECursor& operator=(const TDVECursor&) = delete;

  // ---- The overridable operations, in their slot order ----
  virtual void SetCaseInsensitive(bool value) { CaseInsensitive = value; }
  virtual void CreateTable(TDVEFieldDefs* fieldDefs, TDVEIndexDefs* indexDefs, TDVEConstraintDefs* constraintDefs) = 0;
  virtual void DeleteTable(bool cascade) = 0;
  virtual void EmptyTable() = 0;
  virtual void RenameTable(const std::u16string& newTableName) = 0;
  // 30345 "Field '%s' not found"; 30346 "Cannot rename field '%s'. Field
  // '%s' already exists"; otherwise the field definition takes the name.
  virtual void RenameField(const std::u16string& fieldName, const std::u16string& newFieldName);
  virtual bool RepairTable(std::string& log, TDVEBaseSession* newSession, TDVEConstraintDefs* constraintDefs) = 0;
  virtual void AddForeignKey(TDVEConstraintDefForeignKey& constraintDef) = 0;
  virtual void DeleteConstraint(const std::u16string& name, bool cascade, bool fkPartialDelete) = 0;
  virtual void LoadTableFromStream(TDVEStream& stream) = 0;
  virtual void SaveTableToStream(TDVEStream& stream, TDVECompressionAlgorithm compressionAlgorithm,
                                 uint8_t compressionMode, int32_t blockSize, bool skipCheckIsTableOpened,
                                 bool doNotCloseTable) = 0;
  virtual std::u16string ExportTableToSQL(const TDVESQLExportChoices& choices) = 0;
  virtual void InternalInitFieldDefs() = 0;
  // Each list may be nil: open by the stored definitions.
  virtual void OpenTableByFieldDefs(TDVEFieldDefs* fieldDefs, TDVEIndexDefs* indexDefs,
                                    TDVEConstraintDefs* constraintDefs) = 0;
  virtual void UpdateTableDefinitions() {}
  virtual void CloseTable() = 0;
  // Every byte of the NULL bitmap 255; then, unless Temporary, with
  // insertMode the default values.
  virtual void InternalInitRecord(uint8_t* recordBuffer, bool insertMode);
  virtual TDVEIndexDefs* GetIndexDefs() { return IndexDefs.get(); }
  virtual void AddIndex(TDVEIndexDef& indexDef) = 0;
  virtual void DeleteIndex(const std::u16string& name) = 0;
  virtual void DeleteAllIndexes() = 0;
  virtual std::u16string FindIndex(TDVEWideStringList& fieldNamesList, TDVEWideStringList& ascDescList,
                                   TDVEWideStringList& caseSensitivityList) = 0;
  virtual bool IsTemporaryTable() = 0;
  virtual bool IsMemoryTable() = 0;
  virtual bool IsRecordExists() = 0;
  virtual int64_t GetRecordCount() = 0;
  virtual TDVEGetRecordResult GetRecordBuffer(TDVEGetRecordMode getRecordMode) = 0;
  virtual void SetRecNo(int64_t value) = 0;
  virtual int64_t GetRecNo() = 0;
  // Re-applies the filters (through the dataset) and positions before the
  // first record when the current one, its next and its prior are all gone.
  virtual void InternalRefresh();
  virtual void InternalInsert() {}
  virtual void InternalEdit() = 0;
  virtual void InternalCancel(bool toInsert) = 0;
  virtual void InternalPost(bool toInsert) = 0;
  virtual void InternalDelete() = 0;
  virtual void DeleteVisibleRecords() = 0;
  virtual void UpdateVisibleRecords(TDVEWideStringList& fieldNames, std::span<TDVEVariant* const> values,
                                    bool skipFKCheck) = 0;
  // While on, the table keeps the texts this process last read, so that an
  // update of a record just read compares the texts it leaves with them
  // instead of reading their items again (a table without such texts
  // ignores it).
  virtual void SetRememberReadTexts(bool /*remember*/) {}
  virtual void DisableRecordBitmap() = 0;
  virtual void ApplyProjection(TDVEWideStringList& fieldNamesList, TDVEWideStringList& aliasList) = 0;
  virtual void ActivateFilters(const std::u16string& filterText, bool caseInsensitive, bool partialKey) = 0;
  virtual void DeactivateFilters() = 0;
  virtual bool Locate(const std::u16string& keyFields, const platform::Variant& keyValues, bool caseInsensitive,
                      bool partialKey) = 0;
  virtual bool FindKey(TDVESearchCondition searchCondition) = 0;
  virtual void ResetRange() = 0;
  // The buffers stay the caller's.
  virtual void ApplyRange(uint8_t* startBuffer, uint8_t* endBuffer, int32_t startKeyFieldCount,
                          int32_t endKeyFieldCount, bool startExclusive, bool endExclusive) = 0;
  // The cursor owns the expression from then on; the SQL filter it replaces
  // goes back to the caller.
  virtual std::unique_ptr<TDVEBaseExpression> SetSQLFilter(std::unique_ptr<TDVEBaseExpression> filterExpr) = 0;
  // The stream stays in BLOBStreams, owned by the cursor.
  virtual TDVEStream* InternalCreateBlobStream(bool toInsert, int32_t fieldNo, TDVEBLOBOpenMode openMode) = 0;
  virtual void InternalCloseBLOB(int32_t fieldNo) = 0;
  virtual void ClearBLOBStreams(bool writeOnly) = 0;
  virtual int64_t LastAutoincValue(int32_t fieldNo) = 0;
  virtual void SetLastAutoincValue(int64_t value, int32_t fieldNo) = 0;
  virtual TDVETableState GetTableState() = 0;
  virtual void LockTable(bool bWriteMode) = 0;
  virtual void UnlockTable(bool bWriteMode) = 0;

  // ---- Operations of the base ----
  const std::u16string& IndexName() const { return FIndexName; }
  // Also sets IndexID: the ObjectID of the index of that name, or -1.
  void SetIndexName(std::u16string_view name);

  // Reads one int32 per visible field into its FieldNoReference (11186).
  void ReceiveFieldNoReferences(TDVEStream& stream);
  // fieldNo counts visible fields: 10005 / 10006 "Invalid field number -
  // FieldNo = %d, FieldCount = %d" when not below their number; the table
  // field it shows is read or written with the table layer's routines.
  bool GetFieldData(int32_t fieldNo, void* buffer, const uint8_t* recordBuffer);
  // Where the table field that visible field fieldNo shows (stored) lies in
  // recordBuffer; nil for NULL. The checks and codes of GetFieldData: a
  // reader that only looks at the bytes needs no copy of them.
  const uint8_t* FieldBytes(int32_t fieldNo, const uint8_t* recordBuffer, const TDVEFieldDef*& stored) const;
  void SetFieldData(int32_t fieldNo, const void* buffer, uint8_t* recordBuffer);
  // A field of CurrentRecordBuffer into value: with directAccess fieldNo is a
  // table field number (10317), otherwise a visible one (10737). NULL gives a
  // NULL of unknown type; BLOB fields are read through GetBLOBValue; others
  // are copied (copyFlag) or referenced.
  void GetFieldValue(TDVEVariant& value, int32_t fieldNo, bool directAccess, bool copyFlag);
  // Value into a record buffer (CurrentRecordBuffer when nil): 10318 /
  // 10738 for the field number; a BLOB field raises 11589 / 11591; value is
  // cast in place to the field's type.
  void SetFieldValue(TDVEVariant& value, int32_t fieldNo, bool directAccess, uint8_t* recordBuffer);
  // What GetFieldValue of visible field fromFieldNo of from's current record
  // and SetFieldValue of it into visible field toFieldNo of recordBuffer
  // write, as bytes (from nil: a NULL); false, with nothing written, where
  // they would convert the value (other base types), read a BLOB or raise.
  bool CopyFieldValue(const TDVECursor* from, int32_t fromFieldNo, int32_t toFieldNo, uint8_t* recordBuffer) const;
  // The BLOB's bytes and a zero terminator (two bytes for wide CLOBs) of
  // table field fieldNo, read through the stream of the visible field that
  // shows it (10317 when none does); the BLOB is closed again on every path.
  void GetBLOBValue(TDVEVariant& v, int32_t fieldNo);
  // The visible field that shows a table field; -1 when none does.
  int32_t VisibleFieldNoOf(int32_t tableFieldNo) const;

  // RecordBufferSize bytes of the engine memory manager, content undefined,
  // owned by the caller; the first call also makes FTempRecordBuffer.
  uint8_t* AllocateRecordBuffer();
  // Gives a record or key buffer back; the variable becomes nil.
  void FreeRecordBuffer(uint8_t*& buffer);
  uint8_t* AllocateKeyRecordBuffer();
  // KeyBufferSize zero bytes, then InternalInitRecord without insert mode.
  void InternalInitKeyBuffer(uint8_t* recordBuffer);
  void InternalFirst() {
    FirstPosition = true;
    LastPosition = false;
  }
  void InternalLast() {
    FirstPosition = false;
    LastPosition = true;
  }
  // An 8-byte block of the engine memory manager owned by the caller.
  void* SavePosition() const;
  // The same bytes into the caller's own block (nothing to free).
  void SavePositionTo(uint8_t (&position)[savedposition::kSize]) const;
  void RestorePosition(const void* position);
  void FreePosition(void*& position);
  // Writes CurrentRecordID and the bookmark flag into the bookmark area of
  // CurrentRecordBuffer, then lets the dataset compute its calculated fields.
  void GetCalcFieldsAndBookMarkData(bool bInsert);
  // 11625 "Error creating table - no fields were specified" without fields.
  int32_t GetDiskRecordSize() const;
  bool IsIndexApplied() const { return IndexID != -1; }
  bool IsFilterApplied() const {
    return FilterExpression || FilterRecord || SQLFilterExpression || !OwnFilterExpressions.empty();
  }
  // For a cursor handed out of the query that made it (a view, a sub-query
  // in FROM): the query's SQL filter becomes one of the cursor's own
  // conditions, which hold under every SQL filter set later, and its
  // visible fields, under the query's names, are what a later projection
  // chooses among.
  void KeepQueryResultShape();
  bool IsRangeApplied() const { return RangeStartBuffer || RangeEndBuffer; }
  bool IsViewRestricted() const { return IsFilterApplied() || IsRangeApplied(); }
  void UpdateIndexDefinitions();

  // ---- State (read and written by the engine under these names) ----
  int32_t MemoryTableAllocBy = 1000;
  bool FSettingProjection = false;
  bool FIsProjectionSet = false;
  std::u16string Comment;
  std::u16string TableName;
  // The active index's ObjectID; -1 when none.
  int32_t IndexID = -1;
  bool ReadOnly = false;
  bool Exclusive = false;
  bool InMemory = false;
  bool Temporary = false;
  TDVEBaseSession* Session = nullptr;  // the owning session; not owned
  bool IsOpen = false;
  bool PhysicalOrder = false;
  std::unique_ptr<TDVEObject> CurrentRecordPositionInIndex;
  TDVEMemoryBlock FTempRecordBuffer;
  uint8_t* CurrentRecordBuffer = nullptr;  // not owned
  uint8_t* EditRecordBuffer = nullptr;     // not owned
  // The table's lists shared read-only, or the cursor's own (Mutable()).
  TDVESharedDefs<TDVEConstraintDefs> ConstraintDefs;
  TDVESharedDefs<TDVEFieldDefs> FieldDefs;
  TDVESharedDefs<TDVEFieldDefs> VisibleFieldDefs;
  std::unique_ptr<TDVEIndexDefs> IndexDefs;
  TDVECompression BLOBCompression;
  // The open BLOB streams of the current record, owned by the cursor.
  std::vector<std::unique_ptr<TDVEStream>> BLOBStreams;
  std::unique_ptr<TDVEBaseRecordBitmap> RecordBitmap;
  bool IsClientCursor = false;
  bool CreateTableStarted = false;
  bool RandomOrder = false;
  // How many visible records the next read from the first one takes at most,
  // forward, before the cursor is read no more (a TOP n over an order the
  // cursor serves); -1: no bound. A record bitmap built for such a read may
  // stop after that many records; any other read completes it first.
  int64_t VisibleRowsWanted = -1;
  // Not owned; nil: every field. While set, the table fields (by number)
  // the cursor's reader looks at of each record it steps to: a back end may
  // leave the others' values unread (TDVENavigationInfo::ReadFields).
  const std::vector<bool>* ReadFields = nullptr;
  // Not owned; with ReadFields, the numbers of its fields when no field of
  // another kind is looked at either (TDVENavigationInfo::OnlyFieldNos).
  const std::vector<int32_t>* OnlyFieldNos = nullptr;
  // Not owned; while set, the rows a read through the record bitmap loads
  // are kept there by record and taken from there while they hold
  // (TDVEKeptRows): a join's look-ups of one row again and again.
  TDVEKeptRows* KeptRows = nullptr;
  // A physical read's note of the row page it last found to be its table's
  // (TDVENavigationInfo::KnownRowPageNo), kept for the cursor's next read
  // from the same record manager (Owner).
  struct TKnownRowPage {
    const void* Owner = nullptr;
    int32_t PageNo = -1;
    uint64_t Changes = 0;
    uint32_t State = 0;
    int32_t SessionID = -1;
  };
  TKnownRowPage KnownRowPage;
  // While set, the reader reads record after record of this cursor and
  // nothing else (a streamed copy's source): the pages a read keeps held
  // (TDVENavigationInfo::KeptPages) stay in KeptPages for the next read,
  // which uses them only where its back end's checks find them unchanged.
  // The reader clears the flag and gives the pages back when it ends; the
  // table's close gives them back too.
  bool KeepPagesAcrossReads = false;
  TDVEKeptPagesSlot KeptPages;
  bool SkipTableExistsCheck = false;
  bool DirectSetAutoInc = false;
  bool CaseInsensitive = false;
  bool IsView = false;
  bool IsViewWithCheckOption = false;
  std::u16string ViewName;
  std::u16string ViewColumns;
  std::u16string ViewSelect;
  // The fields a view shows, under its column names: a projection of a view
  // chooses among these, not among the fields of the table below it.
  std::unique_ptr<TDVEFieldDefs> ViewFieldDefs;
  int32_t ErrorCode = 0;
  std::u16string ErrorMessage;
  bool IsDesignMode = false;
  int32_t RecordBufferSize = 0;
  int32_t RecordSize = 0;
  int32_t KeyBufferSize = 0;
  int32_t KeyOffset = 0;
  int32_t KeyFieldCount = 0;
  int32_t FieldValuesOffset = 0;
  int32_t CalculatedFieldsOffset = 0;
  int32_t BookmarkOffset = 0;
  std::unique_ptr<TDVEBaseExpression> FilterExpression;
  std::unique_ptr<TDVEBaseExpression> SQLFilterExpression;
  // The conditions of the queries the cursor came out of; every record
  // shown meets them all.
  std::vector<std::unique_ptr<TDVEBaseExpression>> OwnFilterExpressions;
  uint8_t* KeyBuffer = nullptr;         // not owned
  uint8_t* RangeStartBuffer = nullptr;  // not owned; nil when unbounded
  uint8_t* RangeEndBuffer = nullptr;    // not owned; nil when unbounded
  bool RangeStartExclusive = false;
  bool RangeEndExclusive = false;
  int32_t RangeStartKeyFieldCount = 0;
  int32_t RangeEndKeyFieldCount = 0;
  bool Repair = false;
  TDVERecordID CurrentRecordID;
  bool FirstPosition = false;
  bool LastPosition = false;
  TDVERecordFilterEvent FilterRecord;
  TDVECursorDataset* Dataset = nullptr;  // the dataset served; not owned

 private:
  // The field a field number names, after the bounds check.
  const TDVEFieldDef& CheckedTableField(int32_t fieldNo, int32_t code) const;
  const TDVEFieldDef& CheckedVisibleField(int32_t fieldNo, int32_t code) const;

  std::u16string FIndexName;
};

}  // namespace dve

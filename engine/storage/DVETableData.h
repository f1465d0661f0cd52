// The storage-independent image of one table of one database: its
// definitions and the managers that implement them, the cursors that have
// it open, its page cache, two small caches and its table state. One table
// data exists per table and database, shared by every cursor of every
// session; the database data owns it (TDVEDatabaseData). The back ends
// derive from it: the temporary table directly, the disk and memory tables
// through TDVEAdvancedTableData, which adds locks and transactions.
//
// Operations marked "later" belong to the constraint, search, structure and
// transaction layers; until those are built they raise the engine's "not
// available yet" error. The operations are implemented one topic per file:
// DVETableData.cpp (construction, state, locks, opening and closing) and
// DVETableData<Topic>.cpp for definitions, records, navigation, search,
// visible records, structure, constraints, foreign keys, pages and
// transactions; a new topic gets a new file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/DVEBase.h"
#include "engine/foundation/DVECriticalSection.h"
#include "engine/foundation/DVEKeptRows.h"
#include "engine/storage/DVEPageStore.h"
#include "engine/storage/DVERecordBuffer.h"

namespace dve {

// The table data owns or borrows these; their headers include this one
// where they need the table, never the other way round.
class TDVEBaseConstraintManager;
class TDVEBaseFieldManager;
class TDVEBaseIndexManager;
class TDVEBaseRecordManager;
class TDVEBaseSequenceManager;
class TDVEDatabaseData;
class TDVEIndex;
class TDVEPage;
class TDVEPageArray;
class TDVEPageManager;
class TDVERecordBitmap;
class TDVERecordBufferCache;
class TDVEScanSearchConditionArray;
class TDVEStream;
class TDVETableCache;
struct TDVENavigationInfo;
class TDVETableLockManager;

// What one FindRecord does: from the first record (Restart) or the cursor's,
// in the cursor's order (GoForward) or against it; the first match goes to
// ResultRecordID, or every match is marked in RecordBitmap; InternalCall: the
// caller holds the table's read lock already; StopAtFirstFoundRecord: look no
// further than the first match.
struct TDVEFindRecordRequest {
  bool Restart = true;
  bool GoForward = true;
  TDVERecordID* ResultRecordID = nullptr;
  TDVERecordBitmap* RecordBitmap = nullptr;
  bool InternalCall = false;
  bool StopAtFirstFoundRecord = false;
};

class TDVETableData {
 public:
  // Makes the two locks ("Main", "CursorList") and, when the database has a
  // page manager, the table's cache under that store's database cache.
  explicit TDVETableData(TDVEDatabaseData* aDatabaseData);
  // Frees the caches and managers; the cursors stay. The owning database
  // data removes the object from its list before destroying it.
  virtual ~TDVETableData();
  TDVETableData(const TDVETableData&) = delete;
  TDVETableData& operator=(const TDVETableData&) = delete;

  // ---- The overridable operations, in their slot order ----
  virtual TDVEPageManager* GetPageManager() = 0;
  virtual int32_t GetTableID() { return -1; }
  virtual TDVETableState LoadTableState() { return FTableState; }
  virtual void SaveTableState() {}
  virtual TDVELastTableOperation GetLastTableOperation() { return FTableState.LastTableOperation; }
  // TableState + 1 (wrapping to 0), the operation and now.
  virtual void IncrementTableState(TDVELastTableOperation operation);
  // TableMetaDataState + 1 (wrapping to 0), now and the operation.
  virtual void IncrementTableMetaDataState(TDVELastTableOperation operation);
  // Replaces the record manager by one for GetRecordBufferSize.
  virtual void CreateRecordManager() = 0;
  virtual void CreateIndexManager(TDVEIndexDefs& indexDefs);
  // The cursor's FieldValuesOffset and RecordSize.
  virtual void InitCursorRecordSizes(TDVECursor& cursor);
  virtual void LockTableData(bool writeMode);
  virtual void UnlockTableData();
  virtual void SaveTableMetaData(int32_t /*sessionID*/) {}
  virtual void FreeIfNoSessionsConnected() {}
  // Nothing but its holders keeps the object (no open, kept or transaction
  // use): a disk table's database may free it. Asked under the database's
  // lock.
  virtual bool FreeWhenNotHeld() const { return false; }
  // A closed table that keeps its definitions, page map and pages in memory
  // for its next open (a disk table between two statements). Forgetting
  // them leaves the pages where they are: a closed table that keeps nothing.
  virtual bool KeptClosed() const { return false; }
  virtual void ForgetKeptTable() {}
  virtual void LockTable(bool /*bWriteMode*/, TDVEBaseSession* /*session*/, int32_t /*errorCode*/,
                         bool /*doNotLockThread*/) {}
  virtual void UnlockTable(bool /*bWriteMode*/, TDVEBaseSession* /*session*/, bool /*doNotLockThread*/) {}
  virtual void CreateTable(TDVECursor& cursor, TDVEFieldDefs* fieldDefs, TDVEIndexDefs* indexDefs,
                           TDVEConstraintDefs* constraintDefs) = 0;
  // Later (structure layer).
  virtual void DeleteTable(TDVEBaseSession* session, bool cascade, bool designMode);
  virtual void EmptyTable(TDVECursor& cursor, bool skipFKCheck);
  virtual void RenameTable(TDVECursor& cursor, const std::u16string& newTableName);
  virtual void AddForeignKey(TDVECursor& cursor, TDVEConstraintDefForeignKey& constraintDef);
  virtual void DeleteConstraint(TDVECursor& cursor, const std::u16string& name, bool cascade, bool fkPartialDelete);
  virtual void RenameReferenceTableName(TDVECursor& cursor, const std::u16string& oldName,
                                        const std::u16string& newName);
  // 10152 "Cannot load table '%s'. Table is open by another dataset" while
  // cursors have the table open; otherwise nothing.
  virtual void LoadTableFromStream(TDVECursor& cursor, TDVEStream& stream);
  // 10153 "Cannot save table '%s'. Table is open by another dataset" unless
  // skipCheckIsTableOpened; otherwise nothing.
  virtual void SaveTableToStream(TDVEStream& stream, TDVECompressionAlgorithm compressionAlgorithm,
                                 uint8_t compressionMode, int32_t blockSize, bool skipCheckIsTableOpened);
  // Registers the cursor, makes the record-buffer cache on first use, marks
  // the cursor open and gives it the definitions and the comment.
  virtual void OpenTable(TDVECursor& cursor);
  // Unregisters the cursor (11631 "Nil pointer occured" for one without
  // session, after unregistering); clears the session's index caches when it
  // no longer uses the table and recomputes FExclusive.
  virtual void CloseTable(TDVECursor& cursor);
  // Later (structure layer).
  virtual void RenameField(TDVECursor& cursor, const std::u16string& fieldName, const std::u16string& newFieldName);
  virtual void AddIndex(TDVEIndexDef& indexDef, TDVECursor& cursor);
  virtual void DeleteIndex(int32_t indexID, TDVECursor& cursor);
  virtual void EmptyIndex(int32_t indexID, int32_t sessionID);
  virtual void DeleteAllIndexes(TDVECursor& cursor);
  virtual void EmptyAllIndexes(int32_t sessionID);
  // Adds the action to the constraint manager (11875 "Nil pointer occured"
  // when none was made), then a structure change.
  virtual TDVEConstraintDefForeignKeyAction* AddForeignKeyAction(TDVECursor& cursor,
                                                                 TDVEConstraintDefForeignKey& constraintDef,
                                                                 const std::u16string& referencedTableName,
                                                                 int32_t referencedTableObjectID);
  virtual int64_t GetBitmapRecNoByRecordID(const TDVERecordID& recordID) = 0;
  virtual TDVERecordID GetRecordIDByBitmapRecNo(int64_t recordNo) = 0;
  // Later (search layer).
  virtual bool FindRecord(TDVECursor& cursor, TDVEBaseExpression* searchExpression,
                          const TDVEScanSearchCondition* keyCondition, const TDVEFindRecordRequest& request);
  // FindRecord's three uses, by name. The first match from the start, by
  // expression or key.
  bool FindFirstRecord(TDVECursor& cursor, TDVEBaseExpression* searchExpression,
                       const TDVEScanSearchCondition* keyCondition, TDVERecordID* found) {
    return FindRecord(cursor, searchExpression, keyCondition, {.ResultRecordID = found});
  }
  // Whether any record matches, looking no further than the first.
  bool AnyRecordMatches(TDVECursor& cursor, TDVEBaseExpression* searchExpression) {
    return FindRecord(cursor, searchExpression, nullptr, {.StopAtFirstFoundRecord = true});
  }
  // Marks every record the cursor's filter lets through in bitmap.
  void FillRecordBitmap(TDVECursor& cursor, TDVERecordBitmap& bitmap) {
    FindRecord(cursor, nullptr, nullptr, {.RecordBitmap = &bitmap, .InternalCall = true});
  }
  // Later (navigation layer).
  virtual bool IsRecordExists(TDVECursor& cursor);
  // The back end's physical record order: negative, 0 or positive.
  virtual int CompareRecordID(const TDVERecordID& recordID1, const TDVERecordID& recordID2) = 0;
  // Later (navigation layer).
  virtual TDVEGetRecordResult GetRecordBuffer(TDVECursor& cursor, TDVEGetRecordMode getRecordMode);
  // A stream on a BLOB field of the cursor's current record buffer (the
  // cursor's list takes it): empty for bomWrite or a NULL field, otherwise
  // a copy of the temporary value the slot refers to (DVEBLOBValues.h).
  virtual std::unique_ptr<TDVEStream> InternalCreateBlobStream(TDVECursor& cursor, bool toInsert, int32_t fieldNo,
                                                               TDVEBLOBOpenMode openMode);
  // A written stream becomes the field's temporary value (an empty one makes
  // it NULL); an unmodified stream changes nothing.
  virtual void WriteBLOBFieldToRecordBuffer(TDVECursor& cursor, int32_t fieldNo, TDVEStream& blobStream);
  // Releases the value a non-NULL BLOB field holds and makes it NULL.
  virtual void ClearBLOBFieldInRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo);
  // Forwards to the constraint manager unless it holds no constraint.
  virtual void CheckConstraints(TDVECursor& cursor, int32_t sessionID, uint8_t* newRecordBuffer,
                                uint8_t* oldRecordBuffer, bool toInsert, const TDVERecordID& currentRecordID,
                                bool skipFKCheck);
  virtual bool InsertRecord(TDVECursor*& cursor) = 0;
  virtual bool DeleteRecord(TDVECursor& cursor) = 0;
  virtual bool UpdateRecord(TDVECursor& cursor) = 0;
  virtual void EditRecord(TDVECursor& /*cursor*/) {}
  // Frees the temporary BLOB values of the current record buffer.
  virtual void CancelRecord(TDVECursor& cursor, bool toInsert);
  // Later (visible-records layer).
  virtual void DeleteVisibleRecords(TDVECursor& cursor);
  virtual void UpdateVisibleRecords(TDVECursor& cursor, TDVEWideStringList& fieldNames,
                                    std::span<TDVEVariant* const> values, bool skipFKCheck);
  // Later (navigation layer).
  virtual int64_t GetRecordCount(TDVECursor& cursor, bool internalCall);
  virtual void SetRecNo(TDVECursor& cursor, int64_t recNo);
  virtual int64_t GetRecNo(TDVECursor& cursor);
  virtual void InternalSetRecNo(TDVECursor& cursor, int64_t recNo) = 0;
  virtual int64_t InternalGetRecNo(TDVECursor& cursor) = 0;
  virtual int64_t LastAutoincValue(int32_t /*fieldNo*/, TDVEBaseSession* /*session*/) { return 0; }
  virtual void SetLastAutoincValue(int64_t /*value*/, int32_t /*fieldNo*/, TDVECursor& /*cursor*/) {}
  // Commits the table cache's page changes.
  virtual void ApplyChanges(uint32_t state1, TDVEDBStateType stateType2, uint32_t state2);

  // ---- Other operations ----
  const std::u16string& TableName() const { return FTableName; }
  // Also sets TableNameCRC (case-insensitive).
  void SetTableName(const std::u16string& value);
  // SetTableName for a table other threads may look up by name meanwhile:
  // a name it holds already is not written again, another is written
  // under the database data's lock, which their look-ups hold.
  void TakeTableName(const std::u16string& value);
  uint32_t TableNameCRC() const { return FTableNameCRC; }
  const std::u16string& Comment() const { return FComment; }
  void SetComment(const std::u16string& value) { FComment = value; }
  platform::TDateTime CreationDate() const { return FCreationDate; }
  void SetCreationDate(platform::TDateTime value) { FCreationDate = value; }
  const TDVETableState& TableState() const { return FTableState; }
  TDVETableState& MutableTableState() { return FTableState; }
  TDVEPageManager* PageManager() { return GetPageManager(); }
  int32_t TableID() { return GetTableID(); }
  TDVEDatabaseData* DatabaseData() const { return FDatabaseData; }
  TDVETableCache* Cache() const { return FCache.get(); }
  TDVEBaseFieldManager* FieldManager() const { return FFieldManager.get(); }
  TDVEBaseIndexManager* IndexManager() const { return FIndexManager.get(); }
  TDVEBaseConstraintManager* ConstraintManager() const { return FConstraintManager.get(); }
  TDVEBaseRecordManager* RecordManager() const { return FRecordManager.get(); }
  TDVEBaseSequenceManager* SequenceManager() const { return FSequenceManager.get(); }
  const std::vector<TDVECursor*>& CursorList() const { return FCursorList; }
  bool BLOBFieldsPresent() const { return FBLOBFieldsPresent; }
  bool InMemory() const { return FInMemory; }
  bool Temporary() const { return FTemporary; }
  bool Exclusive() const { return FExclusive; }
  TDVERecordBufferCache* RecordBufferCache() const { return FRecordBufferCache.get(); }

  // Start values of a new table's counters: a random state never all ones;
  // the low byte of one shifted right by (another and 31).
  static uint32_t RandomTableState();
  static uint8_t RandomTableMetaDataState();
  // Sets or clears bit 0 of TableFailureFlags unless skip.
  void SetTableFailureFlag(bool value, bool skip);
  // Gives every definition of the list a new object id of the database.
  void AssignNewObjectIds(TDVEMetaObjectDefs& defs);
  // Moves the database's object-id counter past every id the table's loaded
  // definitions use: a disk database does not keep its counter, and a new
  // index or constraint of a table read back must not take an id the table
  // already has.
  void ReserveUsedObjectIds();
  void CreateSequenceManager();
  // New object ids, a copy laid out, BLOB presence (10421 "BLOB block size
  // should be > 0 for field %s").
  void CreateFieldManager(TDVEFieldDefs& fieldDefs);
  void CreateConstraintManager(TDVEConstraintDefs& constraintDefs);
  // One sequence per auto-increment field.
  void CreateAutoincSequences();
  // ---- Foreign keys (DVETableDataForeignKeys.cpp) ----
  // At creation: each foreign key gets its action in the referenced table
  // (opened exclusively; the table itself for a self-reference).
  void LinkForeignKeys(TDVECursor& cursor);
  // Whether the cursor's current record fails the key: a violated NULL rule,
  // or no referenced record (11423 when that table cannot be opened).
  bool IsForeignKeyConstraintFailed(TDVECursor& cursor, TDVEConstraintDefForeignKey& constraintDef);
  // The primary key's columns differ between the current record buffer and
  // the edit record buffer.
  bool IsPrimaryKeyUpdated(TDVECursor& cursor);
  // The referential actions of the record the cursor is on, before it is
  // deleted (toUpdate false) or updated. Refused: 11454 / 11455. Actions
  // nested deeper than kDVEMaxForeignKeyActionDepth raise 11450; coming
  // back to a record whose change is under way raises 11451.
  void ExecuteForeignKeyActions(TDVECursor& cursor, bool toUpdate);
  static constexpr int32_t kDVEMaxForeignKeyActionDepth = 32;
  // The name of the index whose columns match the three lists; empty when
  // none does (11384 "Cannot find index by ID = %d" for a match without
  // definition).
  std::u16string FindIndex(TDVECursor& cursor, TDVEWideStringList& fieldNamesList, TDVEWideStringList& ascDescList,
                           TDVEWideStringList& caseSensitivityList);
  // Whether the record would duplicate a key of the index: never on an
  // empty table; otherwise the index's CanInsertRecord / CanUpdateRecord.
  bool IsUniqueConstraintFailed(int32_t sessionID, int32_t indexID, const uint8_t* newRecordBuffer,
                                const uint8_t* oldRecordBuffer, bool toInsert, const TDVERecordID& currentRecordID);
  // The definitions of a new table: 11429 no field, 11432 an unnamed field,
  // 11430 a duplicate field name; 11433 an unnamed index, 11434 an index
  // without field, 11428 a duplicate index name, 11427 several primary
  // indexes; 11431 a duplicate constraint name.
  void CheckFieldDefs(const TDVEFieldDefs& fieldDefs) const;
  void CheckIndexDefs(const TDVEIndexDefs& indexDefs) const;
  void CheckConstraintDefs(const TDVEConstraintDefs& constraintDefs) const;
  // The sequence block: the number of auto-increment fields (10205 / 10218)
  // and their sequence definitions.
  void SaveSequencesToStream(TDVEStream& stream);
  void LoadSequencesFromStream(TDVEStream& stream);
  // 10131 "Error creating table - no fields were specified" without fields.
  int32_t GetRecordBufferSize() const;
  int32_t GetMemoryRecordSize() const { return GetRecordBufferSize(); }
  void PrepareCursor(TDVECursor& cursor) { InitCursorRecordSizes(cursor); }
  // The back ends' names for the counter and metadata steps; overriding
  // happens on the operations they call.
  void ChangeTableState(TDVELastTableOperation operation) { IncrementTableState(operation); }
  void ChangeTableMetaDataState(TDVELastTableOperation operation) { IncrementTableMetaDataState(operation); }
  void SaveMetaData(int32_t sessionID) { SaveTableMetaData(sessionID); }
  static uint32_t NewTableState() { return RandomTableState(); }
  static uint8_t NewMetaDataState() { return RandomTableMetaDataState(); }
  void CreateAutoIncSequences() { CreateAutoincSequences(); }
  // ---- Navigation (DVETableDataNavigation.cpp) ----
  // The cursor's record bitmap, made for a cursor that has none.
  TDVERecordBitmap& CursorRecordBitmap(TDVECursor& cursor);
  // The cursor's record bitmap when it is on, whole (a cut one is filled
  // first); nil when the cursor has none on.
  TDVERecordBitmap* ActiveRecordBitmap(TDVECursor& cursor);
  // The record manager's count; 0 without one.
  int64_t InternalGetRecordCount();
  // Reads the record a request describes: in index order through the index
  // manager when it names an index and moves, otherwise through the record
  // manager (10015 / 10380 without them, 10016 without record buffer).
  void NavigateRecord(int32_t sessionID, TDVENavigationInfo& navigationInfo);
  // Navigation without a restricted view; never raises (grrError).
  TDVEGetRecordResult ReadCursorRecord(TDVECursor& cursor, TDVEGetRecordMode getRecordMode);
  // Whether the cursor's reads through its record bitmap keep their rows
  // (TDVECursor::KeptRows), and the stamp they are kept under.
  bool KeepsRows(const TDVECursor& cursor) const;
  TDVEKeptRows::TStamp KeptRowStamp(const TDVECursor& cursor) const;
  // Next or prior from a record the restricted view hides: steps in cursor
  // order to the nearest record the view shows; otherwise the cursor stays.
  TDVEGetRecordResult StepToVisibleRecord(TDVECursor& cursor, TDVERecordBitmap& bitmap,
                                          TDVEGetRecordMode getRecordMode);
  // The first record satisfying the expression (11375 without one) becomes
  // current and is loaded; otherwise the cursor stays exactly where it was.
  bool Locate(TDVECursor& cursor, TDVEBaseExpression* searchExpression);
  // As Locate with the cursor's key buffer in its index; a found record
  // becomes current without being loaded.
  bool FindKey(TDVECursor& cursor, TDVESearchCondition searchCondition);
  // Inserts the current record into the cursor's bitmap right after the
  // nearest visible record before it in the cursor's index, or first.
  void ShowRecord(TDVECursor& cursor);
  // Keep an active record bitmap of the cursor in step after an insert
  // (savedPosition: the cursor's position before it, from
  // TDVECursor::SavePosition) or an update.
  void ShowInsertedRecord(TDVECursor& cursor, const void* savedPosition);
  void ShowUpdatedRecord(TDVECursor& cursor);

  // ---- Search (DVETableDataSearch.cpp) ----
  // Fills the cursor's record bitmap with every record its filters, range
  // and record filter accept, and switches it on. For the read of a
  // cursor's first records (forRead) the fill may stop, in visible order,
  // at the cursor's VisibleRowsWanted and leave the set cut.
  void BuildRecordBitmap(TDVECursor& cursor, bool forRead = false);
  // The cursor's current record buffer against its range, and against its
  // range, filters and record filter.
  bool IsRecordInRange(TDVECursor& cursor);
  bool IsRecordAccepted(TDVECursor& cursor);
  // The same without the SQL filter: whether the record belongs to what
  // the cursor shows before a statement over it sets its own filter (what
  // CHECK OPTION asks of a written row: the conditions of the views it came
  // out of hold).
  bool IsRecordInView(TDVECursor& cursor);
  bool IsRecordShown(TDVECursor& cursor, bool withSQLFilter);
  void LockCursorList(bool writeMode);
  void UnlockCursorList();
  // True when the cursor asks for exclusive use while a cursor of another
  // session has the table open.
  bool CheckCannotOpenExclusive(TDVECursor& cursor);

  // ---- Definitions shared by the cursors (DVETableDataDefinitions.cpp) ----
  // The field and constraint definitions as a cursor's open lays them out,
  // shared read-only by the cursors that open the table until the
  // definitions change (a cursor that changes its own copies first).
  struct TDVESharedDefinitions {
    std::shared_ptr<const TDVEFieldDefs> Fields;
    // The same fields, each showing itself (FieldNoReference).
    std::shared_ptr<const TDVEFieldDefs> VisibleFields;
    std::shared_ptr<const TDVEConstraintDefs> Constraints;
  };
  // Made at the first open after a change of the definitions: of other
  // managers, of another definitions state, or after DropSharedDefinitions.
  // 12452 "Nil pointer occured" without field manager.
  TDVESharedDefinitions SharedDefinitions();
  // Wherever the managers' definitions change.
  void DropSharedDefinitions();

  // The table cache's page operations, forwarded unchanged.
  TDVEPage* GetPage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state, TDVEPageUse use);
  void PutPage(TDVEPage* page);
  TDVEPage* AddPage(int32_t sessionID, TDVEDBStateType stateType, uint32_t state, bool doNotUse);
  void AddPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool consecutiveOrder, int32_t sessionID,
                TDVEDBStateType stateType, uint32_t state, bool doNotUse);
  void RemovePage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state);
  void RemovePages(TDVEPageArray& pages, int32_t sessionID, TDVEDBStateType stateType, uint32_t state,
                   uint32_t numPagesFromEnd);
  void UpdatePage(int32_t sessionID, TDVEPage* page, TDVEDBStateType stateType, uint32_t state, bool makeCopy);
  void CancelChanges();

  // BLOB slot markers (see DVERecordBuffer.h).
  static bool IsBLOBModified(const uint8_t* recordBuffer, const TDVEFieldDef& fieldDef);
  static void SetBLOBModified(bool modified, uint8_t* recordBuffer, const TDVEFieldDef& fieldDef);
  // ClearBLOBFieldInRecordBuffer for every BLOB field of a record buffer.
  void ClearBLOBFieldsInRecordBuffer(uint8_t* recordBuffer);
  // Releases the temporary values of the cursor's current record buffer.
  void ClearTemporaryBLOBValues(TDVECursor& cursor);
  // Marks every non-NULL BLOB field of the current record buffer.
  void SetBLOBValuesModified(bool modified, TDVECursor& cursor);
  // The values BLOB slots of this table's record buffers refer to by handle.
  TDVEBLOBValueTable& BLOBValues() { return FBLOBValues; }

  // Set while the database data frees the object under its own lock.
  bool FDoNotLockDatabaseData = false;
  // Those who found the object through its database and have not let it go
  // (a cursor from its find to its close, a transaction's end): the
  // database frees it only when none is left. Changed under the database's
  // lock.
  std::atomic<int32_t> FHolders{0};
  // Repair mode, copied into the record manager before every read.
  bool FRepair = false;
  TDVECompression FBLOBCompression;
  bool FActive = false;

 protected:
  TDVETableCache& CheckedCache();

  // The other halves of the table's foreign keys and actions, renamed with
  // the table or deleted with it.
  void RenameTableInReferencingTables(TDVECursor& cursor, const std::u16string& oldName, const std::u16string& newName);
  void DeleteForeignKeyCounterparts(TDVEBaseSession& session);
  // The steps of foreign keys and their actions.
  void CheckForeignKeyDefinition(const TDVEConstraintDefForeignKeyAction& constraintDef, TDVECursor* referencedCursor,
                                 bool selfReference);
  void CheckRecordsAgainstForeignKey(TDVECursor& cursor, TDVECursor& referencedCursor,
                                     const TDVEConstraintDefForeignKeyAction& constraintDef);
  // True when the key is satisfied by its NULLs without a look-up; violated
  // when they break its match rule.
  bool CheckForeignKeyNulls(TDVECursor& cursor, const TDVEConstraintDefForeignKeyAction& constraintDef, bool& violated);
  // Whether the referenced table (in referencedCursor) holds the record the
  // key of cursor's current record names.
  bool IsReferencedRecordFound(TDVECursor& cursor, TDVECursor& referencedCursor,
                               const TDVEConstraintDefForeignKeyAction& constraintDef);
  // Fills auxCursor's bitmap with the records referencing the changed one;
  // true when there is none.
  bool SelectReferencingRecords(TDVECursor& auxCursor, TDVECursor& cursor, bool toUpdate,
                                const TDVEConstraintDefForeignKeyAction& action);
  // SET DEFAULT refuses a default that is the changed record's stored key
  // (11455 for a delete, 11454 for an update).
  void ApplyForeignKeyAction(TDVECursor& auxCursor, TDVECursor& cursor, TDVEConstraintForeignKeyAction actionKind,
                             const TDVEConstraintDefForeignKeyAction& action, bool toUpdate);
  const TDVEIndexDef* PrimaryIndexDef() const;
  // Every registered cursor gets a copy of the index definitions.
  void UpdateCursorsIndexDefinitions();

  // ---- The steps of FindRecord (DVETableDataSearch.cpp,
  // DVETableDataOrderedSearch.cpp) ----
  // What one scan works with, from the cursor and FindRecord.
  struct TDVEFindRecordScan {
    TDVECursor* Cursor = nullptr;  // not owned; the searching cursor
    int32_t SessionID = -1;
    TDVEScanSearchConditionArray* Conditions = nullptr;  // not owned
    bool StopAtFirstFoundRecord = false;
    bool RandomOrder = false;
    TDVERecordBitmap* RecordBitmap = nullptr;  // not owned; nil: find one
    TDVERecordID* ResultRecordID = nullptr;    // not owned; may be nil
    bool GoForward = true;
    bool Restart = true;
    TDVERecordID StartRecordID;
    TDVECursorDataset* Dataset = nullptr;                 // not owned
    const TDVERecordFilterEvent* FilterRecord = nullptr;  // not owned; nil or empty: none
    int32_t OrderIndexID = -1;
    int32_t SecondConditionNo = -1;
    int32_t ScanConditionNo = -1;
    // Fields that must hold a value: the first index column of a comparison
    // taken out of an expression whose range would also hold NULL keys
    // (NULL sorts first in an index, but a comparison with NULL is false).
    std::vector<int32_t> NonNullFieldNos;
    // A fill of RecordBitmap in visible order may stop after this many
    // records and cut the set; -1: every record.
    int64_t RowLimit = -1;
  };
  class TDVESearchExpressionLink;
  class TDVEScratchBuffer;
  // The expression conditions of one search (their conditions name them).
  using TDVESearchExpressionLinks = std::vector<std::unique_ptr<TDVESearchExpressionLink>>;
  // KeyCondition, then the expressions, then the cursor's range.
  void CollectConditions(TDVECursor& cursor, TDVEScanSearchConditionArray& conditions,
                         TDVEBaseExpression* searchExpression, const TDVEScanSearchCondition* keyCondition,
                         TDVESearchExpressionLinks& links);
  // The expression an expression condition stands for; nil for a key one.
  static TDVEBaseExpression* ConditionExpression(const TDVEScanSearchCondition& condition);
  // Points every expression of the list at a record buffer.
  static void BindConditions(const TDVEScanSearchConditionArray& conditions, uint8_t* recordBuffer);
  // The record by id into recordBuffer; false when it is not there. A
  // reused info keeps its fields to read and kept pages from one record to
  // the next (TDVENavigationInfo's ReadFields, OnlyFieldNos, KeepPages).
  bool ReadRecordByID(int32_t sessionID, const TDVERecordID& recordID, uint8_t* recordBuffer,
                      TDVENavigationInfo* reused = nullptr);
  // The index a condition names; code ("Pointer is nil") when there is none.
  TDVEIndex& ConditionIndex(int32_t indexID, int32_t code);
  // Merges the key conditions of each index; empty: they contradict, or an
  // expression can never hold.
  void OptimizeConditions(TDVEScanSearchConditionArray& conditions, bool& empty);
  // Intersects two key conditions of one index into first.
  void MergeConditions(TDVEScanSearchCondition& first, const TDVEScanSearchCondition& second, bool& merged,
                       bool& empty);
  bool IsSameCondition(const TDVEScanSearchCondition& a, const TDVEScanSearchCondition& b);
  void RemoveDuplicateConditions(TDVEScanSearchConditionArray& conditions);
  void ChooseScanConditions(int32_t sessionID, const TDVEScanSearchConditionArray& conditions, int32_t& start,
                            int32_t& end, bool goForward, const TDVERecordID& currentRecordID, int32_t cursorIndexID);
  // The other bound of a range whose one bound is the condition at start:
  // a key condition of the same index bounding it from the other side, -1
  // without one.
  static int32_t OtherBoundOfRange(const TDVEScanSearchConditionArray& conditions, int32_t start);
  bool ChooseIndexBySelectivity(const TDVEScanSearchConditionArray& conditions, int32_t cursorIndexID, int32_t& start);
  bool IsIndexSelective(int32_t indexID);
  bool ChooseIndexByEstimate(int32_t sessionID, const TDVEScanSearchConditionArray& conditions, int32_t cursorIndexID,
                             const TDVERecordID& currentRecordID, int32_t& start, int32_t& end);
  bool ChooseFirstIndexCondition(const TDVEScanSearchConditionArray& conditions, int32_t& start);
  // The record manager's approximate position of a record; 0 for one that
  // has none.
  int64_t ApproximateRecNo(const TDVERecordID& recordID, int32_t sessionID);
  bool IsKeyConditionMet(const TDVEScanSearchCondition& condition, const uint8_t* recordBuffer);
  // Every condition but those at start and end, then the record filter.
  bool IsRecordMatching(const TDVEScanSearchConditionArray& conditions, int32_t start, uint8_t* recordBuffer,
                        TDVECursorDataset* dataset, const TDVERecordFilterEvent* filterRecord, int32_t end);
  bool NeedsResidualCheck(const TDVEScanSearchConditionArray& conditions, int32_t start,
                          const TDVERecordFilterEvent* filterRecord, int32_t end);
  // IsRecordMatching after the scan's NULL test, and whether either is needed.
  bool IsScanRecordMatching(const TDVEFindRecordScan& scan, int32_t start, uint8_t* recordBuffer, int32_t end);
  bool NeedsScanResidualCheck(const TDVEFindRecordScan& scan, int32_t start, int32_t end);
  // The fields an extracted comparison's range would wrongly admit NULLs of.
  void CollectNonNullFields(const TDVEScanSearchConditionArray& conditions, int32_t firstExtracted,
                            std::vector<int32_t>& fieldNos);
  // Takes out of fieldNos the first column of the walked index where a bound
  // of the walk (start, end) keeps its NULL keys out: an ascending column's
  // NULL is its lowest key, below a lower bound or an equal key that holds a
  // value, so no row the walk finds needs the NULL test.
  void DropNullTestsOfTheWalk(const TDVEScanSearchConditionArray& conditions, int32_t start, int32_t end,
                              std::vector<int32_t>& fieldNos);
  bool DispatchFindRecord(const TDVEFindRecordScan& scan);
  // A fill with a row limit that reached it cuts the set: true to stop.
  static bool ReachedRowLimit(const TDVEFindRecordScan& scan);
  bool ScanInCursorOrder(const TDVEFindRecordScan& scan);
  // The fields the scan's checks of a row read (conditions other than
  // start and end); false when any may be read.
  bool CollectScanReadFields(const TDVEFindRecordScan& scan, int32_t start, int32_t end, std::vector<bool>& fields);
  bool ScanByCursorIndex(const TDVEFindRecordScan& scan);
  bool ScanByIndexInPhysicalOrder(const TDVEFindRecordScan& scan);
  bool FindRecordOrderedByIndex(const TDVEFindRecordScan& scan);
  // The ids (no two the same) in the order of the index indexID's walk,
  // read leaf by leaf without looking a record up; false, with ids as they
  // were, where the index is no B-tree, a page read fails or the walk does
  // not meet each id exactly once.
  bool OrderRecordIDsByIndexWalk(int32_t sessionID, std::vector<TDVERecordID>& ids, int32_t indexID);
  // Sorts the ids by their positions in the index (parallel arrays).
  void SortRecordIDsByIndex(std::vector<TDVERecordID>& recordIDs, std::vector<std::unique_ptr<TDVEObject>>& positions,
                            int32_t indexID);

  const std::unique_ptr<TDVEReadWriteThreadSync> FThreadSync;
  TDVEDatabaseData* FDatabaseData;  // the owner; not owned
  std::unique_ptr<TDVETableCache> FCache;
  std::unique_ptr<TDVERecordBufferCache> FRecordBufferCache;
  std::u16string FTableName;
  std::u16string FComment;
  // What is wrong with the field definitions the open read (empty: they
  // are sound); a row laid out by a damaged one is not written.
  std::u16string FDefinitionFault;
  platform::TDateTime FCreationDate = 0;
  uint32_t FTableNameCRC = 0;
  std::unique_ptr<TDVEBaseFieldManager> FFieldManager;
  std::unique_ptr<TDVEBaseConstraintManager> FConstraintManager;
  std::unique_ptr<TDVEBaseIndexManager> FIndexManager;
  std::unique_ptr<TDVEBaseRecordManager> FRecordManager;
  std::unique_ptr<TDVEBaseSequenceManager> FSequenceManager;
  std::vector<TDVECursor*> FCursorList;  // in order of opening; not owned
  const std::unique_ptr<TDVEReadWriteThreadSync> FCursorListThreadSync;
  bool FBLOBFieldsPresent = false;
  TDVEBLOBValueTable FBLOBValues;
  bool FInMemory = false;
  bool FTemporary = false;
  TDVETableState FTableState;
  // Written under the table data's lock; the table locks of every session
  // read it without that lock.
  std::atomic<bool> FExclusive{false};

 private:
  // What the shared definitions were made from.
  struct TDVESharedDefinitionsSource {
    const TDVEBaseFieldManager* FieldManager = nullptr;
    const TDVEBaseConstraintManager* ConstraintManager = nullptr;
    uint8_t MetaDataState = 0;
    int32_t FieldCount = 0;
    int32_t ConstraintCount = 0;
    bool operator==(const TDVESharedDefinitionsSource&) const = default;
  };
  TDVESharedDefinitionsSource SharedDefinitionsSource() const;
  std::mutex FSharedDefinitionsLock;
  TDVESharedDefinitions FSharedDefinitions;
  TDVESharedDefinitionsSource FSharedDefinitionsSource;
};

// The table data of the disk and memory back ends: every operation runs
// under a table lock of the table's lock manager, edits and deletes hold a
// record lock, a session inside a transaction keeps its table locks until
// the transaction ends, and a change outside a transaction is committed at
// once (DVETableDataTransactions.cpp). A failed change leaves no trace:
// outside a transaction the session's page changes are cancelled; inside
// one the failing record's own index steps are undone, and what cannot be
// undone makes the transaction's commit roll back. Back ends that keep rows
// outside the page cache undo them through the row-change hooks.
class TDVEAdvancedTableData : public TDVETableData {
 public:
  explicit TDVEAdvancedTableData(TDVEDatabaseData* aDatabaseData);
  ~TDVEAdvancedTableData() override;

  // ---- Added overridable operations, in their slot order ----
  // FMUDState := the current table state; loaded.
  virtual void LoadMostUpdatedData(int32_t sessionID);
  virtual void SaveMostUpdatedData(int32_t /*sessionID*/) {}
  virtual void EmptyRecords(int32_t sessionID) = 0;

 protected:
  // DeleteVisibleRecords without its lock, saving and commit. No visible
  // record: false, the cursor untouched. 11311 "Invalid record count = %d.
  // Limit is %d" when more records are visible than stored. Every record
  // visible and no delete action to run: the records and the indexes are
  // emptied at once, no record read; otherwise record by record. Then the
  // cursor is at BOF and the answer is true.
  bool RemoveVisibleRecords(TDVECursor& cursor);
  // UpdateRecord and DeleteRecord without the commit of their actions.
  bool UpdateOneRecord(TDVECursor& cursor);
  bool DeleteOneRecord(TDVECursor& cursor);
  // kDVEFieldDefDamaged when the definitions the open read are damaged.
  void RefuseDamagedDefinitions() const;

 public:
  // A refused lock raises errorCode "Error - cannot lock table in '%s'
  // mode, table name = '%s', FInMemory = %s, SessionID = %d"; 11943 when
  // another session's transaction writes the table. Unless doNotLockThread
  // the thread keeps the table to itself until UnlockTable.
  void LockTable(bool bWriteMode, TDVEBaseSession* session, int32_t errorCode, bool doNotLockThread) override;
  void UnlockTable(bool bWriteMode, TDVEBaseSession* session, bool doNotLockThread) override;
  bool FindRecord(TDVECursor& cursor, TDVEBaseExpression* searchExpression, const TDVEScanSearchCondition* keyCondition,
                  const TDVEFindRecordRequest& request) override;
  bool IsRecordExists(TDVECursor& cursor) override;
  TDVEGetRecordResult GetRecordBuffer(TDVECursor& cursor, TDVEGetRecordMode getRecordMode) override;
  bool InsertRecord(TDVECursor*& cursor) override;
  bool DeleteRecord(TDVECursor& cursor) override;
  bool UpdateRecord(TDVECursor& cursor) override;
  void EditRecord(TDVECursor& cursor) override;
  void CancelRecord(TDVECursor& cursor, bool toInsert) override;
  void DeleteVisibleRecords(TDVECursor& cursor) override;
  void UpdateVisibleRecords(TDVECursor& cursor, TDVEWideStringList& fieldNames, std::span<TDVEVariant* const> values,
                            bool skipFKCheck) override;
  int64_t GetRecordCount(TDVECursor& cursor, bool internalCall) override;
  void SetRecNo(TDVECursor& cursor, int64_t recNo) override;
  int64_t GetRecNo(TDVECursor& cursor) override;
  int64_t LastAutoincValue(int32_t fieldNo, TDVEBaseSession* session) override;
  void SetLastAutoincValue(int64_t value, int32_t fieldNo, TDVECursor& cursor) override;
  void ApplyChanges(uint32_t state1, TDVEDBStateType stateType2, uint32_t state2) override;

  [[nodiscard]] bool TryToLockTableS(int32_t aSessionID, bool bInTransaction);
  [[nodiscard]] bool TryToLockTableIRW(int32_t aSessionID, bool bInTransaction);
  [[nodiscard]] bool TryToLockTableRW(int32_t aSessionID);
  [[nodiscard]] bool TryToLockTableX(int32_t aSessionID);
  [[nodiscard]] bool TryToLockTableIS(int32_t aSessionID);
  [[nodiscard]] bool TryToLockRecordU(int32_t aSessionID, const TDVERecordID& aRecordID);
  [[nodiscard]] bool TryToUnlockTableS(int32_t aSessionID);
  [[nodiscard]] bool TryToUnlockTableIRW(int32_t aSessionID);
  [[nodiscard]] bool TryToUnlockTableRW(int32_t aSessionID);
  [[nodiscard]] bool TryToUnlockTableX(int32_t aSessionID);
  [[nodiscard]] bool TryToUnlockTableIS(int32_t aSessionID);
  [[nodiscard]] bool TryToUnlockRecordU(int32_t aSessionID, const TDVERecordID& aRecordID);
  void RemoveAllSessionLocks(int32_t aSessionID);
  // End a session's transaction on the table; the table's shared pages go
  // back to the database cache. Commit is CommitWrite then CommitFinish: a
  // transaction writes every table before any finishes, so that one commit
  // of the file holds them all. CommitWrite raises 50040 when a failed
  // change could not be undone.
  void Commit(int32_t aSessionID);
  // Inside the file's commit, before any table's CommitWrite: the journal
  // keeps the pages CommitWrite will write, so that the state written
  // before them waits for the same sync.
  void JournalCommit(int32_t aSessionID);
  void CommitWrite(int32_t aSessionID);
  void CommitFinish(int32_t aSessionID);
  // After a CommitWrite whose file commit was then undone, the table state
  // and most-updated data are read from storage again. Row changes kept
  // outside the page cache stay undoable from CommitWrite to CommitFinish,
  // so that they go back too.
  void Rollback(int32_t aSessionID);
  [[nodiscard]] bool TryToLockRWForCommit(int32_t sessionID);

  // The session reads this table as the source of a change of another
  // table, under the read lock it took before its statement's transaction
  // began: until the end, its reads take their locks outside that
  // transaction (the table does not join it), as they did when the source
  // was read in full first. Its writes are not affected. Where the session
  // holds that lock, a read takes no S lock of its own on top of it (the
  // lock manager would count it up and down again).
  void BeginSourceReads(int32_t sessionID);
  void EndSourceReads(int32_t sessionID);
  // A statement of the session that writes many rows in its transaction:
  // until the end, the most-updated data saved with each row stays in
  // memory and is written when its size changes (its pages are taken when
  // they would have been), before anything reads it, and once at the end,
  // so that what is read and committed is what the rows wrote; meanwhile
  // the table cache holds the pages the rows change (see
  // TDVECache::BeginHoldingChangedPages). One session at a time: false, and
  // nothing deferred, while another's statement is deferring. The end raises the write's error (the transaction is then
  // marked failed).
  [[nodiscard]] bool BeginDeferredMostUpdatedData(int32_t sessionID);
  void EndDeferredMostUpdatedData(TDVEBaseSession* session);

  TDVETableLockManager* LockManager() const { return FLockManager.get(); }
  bool MUDLoaded() const { return FMUDLoaded; }
  uint32_t MUDState() const { return FMUDState; }
  bool TransactionMUD() const { return FTransactionMUD; }
  uint32_t TransactionCount() const { return FTransactionCount; }
  uint32_t LockCount() const { return FLockCount; }
  // Set when a failed change inside the transaction could not be undone:
  // the transaction's commit then rolls back and raises 50040.
  bool TransactionFailed() const { return FTransactionFailed; }
  // The session whose transaction writes the table, -1 when none.
  int32_t TransactionSessionID() const { return FTransactionSessionID; }

 protected:
  // ---- Internal steps ----
  // A session other than the table's transaction session loses its page
  // changes (and row changes) and reads the most-updated data again.
  void DiscardUncommittedChanges(int32_t sessionID);
  // Adds the table to the session's transaction (11909 for a session that is not local or
  // has none); true when it was added now.
  bool AddToSessionTransaction(TDVEBaseSession* session);
  // The commit of a change outside a transaction.
  void CommitImmediately(TDVELastTableOperation operation);
  bool IsTransactionSession(int32_t sessionID) const {
    return FTransactionSessionID != -1 && FTransactionSessionID == sessionID;
  }
  void MarkTransactionFailed();
  // Runs a record change whose referential actions reach other tables
  // (runsActions) so that every table it changes commits with it or not at
  // all: outside a transaction of a local session, inside one of its own;
  // inside the session's transaction, a failure after an action changed
  // records makes that transaction's commit roll back.
  void ChangeWithActions(TDVEBaseSession* session, bool runsActions, const std::function<void()>& change);
  // Takes FSessionsSync, waiting for another thread's hold no longer than
  // the database's lock wait; false when it stays held.
  [[nodiscard]] bool EnterSessionsSync();

  // ---- Row changes kept outside the page cache (the memory back end) ----
  // A mark of the row changes made so far, undoing back to a mark, and
  // making them final once their pages are committed.
  virtual size_t RowUndoMark() { return 0; }
  virtual void UndoRowChanges(size_t /*mark*/) {}
  virtual void CommitRowChanges() {}

  // ---- One record's index steps ----
  enum class TDVEIndexStep { Insert, Update, Delete };
  // Runs the step on every index in order. When one raises, the indexes
  // done already are put back before the error goes on (a put-back that
  // fails marks the transaction failed).
  void StepIndexes(TDVECursor& cursor, TDVEIndexStep step);
  void RunIndexStep(TDVECursor& cursor, TDVEIndexDef& indexDef, TDVEIndexStep step, bool inverse);
  // A failed record change of the transaction session: puts the record
  // back as it was (row changes since mark, and the record manager's step
  // named by undoRecord).
  void UndoRecordChange(TDVECursor& cursor, size_t mark, const std::function<void()>& undoRecord);
  // An update or delete of one record: the index keys (when hasKeys), then
  // the row. A failure of either, or a row step answering false, is undone.
  bool ChangeKeysThenRow(TDVECursor& cursor, size_t mark, TDVEIndexStep step, bool hasKeys,
                         const std::function<bool()>& rowStep);
  // Whether the calling thread holds the table between LockTable and
  // UnlockTable: a lock it asks for inside that is already covered.
  bool HeldByThisThread() const { return FSessionsOwner.load() == std::this_thread::get_id(); }
  // Puts a record's index entries back in step with its stored row after a
  // change failed somewhere in its index steps: an entry of the values the
  // cursor's current buffer tried goes, a missing one of the stored values
  // comes back. The cursor is left as it was.
  void RepairRecordKeys(TDVECursor& cursor, const TDVERecordID& recordID);
  // The same with both images given: tried (nil: none) loses its entries,
  // stored (nil: the record is gone) gets its missing ones.
  void SyncRecordKeys(TDVECursor& cursor, const TDVERecordID& recordID, const uint8_t* tried, const uint8_t* stored);
  // A failed visible-records change: discarded outside the transaction
  // session, the failing record's keys repaired inside it.
  void FailedWalk(TDVECursor& cursor);
  TDVETableLockManager& CheckedLockManager() const;

  // Made by the back end.
  std::unique_ptr<TDVETableLockManager> FLockManager;
  const std::unique_ptr<TDVEReadWriteThreadSync> FLockSync;
  uint32_t FLockCount = 0;
  // Waited for within the lock wait time: a thread that holds another
  // table's while it waits here must not wait for ever (referential actions
  // in both directions).
  platform::TRTLCriticalSection FSessionsSync;
  // Written under the table data's lock; read without it by the ends of
  // transactions and by closes of other sessions' cursors.
  std::atomic<bool> FIsTableOpened{false};
  bool FMUDLoaded = false;
  uint32_t FMUDState = 0;
  bool FTransactionMUD = false;
  const std::unique_ptr<TDVEReadWriteThreadSync> FTransactionSync;
  uint32_t FTransactionCount = 0;
  int32_t FTransactionSessionID = -1;
  TDVEBaseSession* FTransactionSession = nullptr;  // the session of FTransactionSessionID; not owned
  bool FTransactionFailed = false;
  bool FCommitWritten = false;
  // Between CommitWrite and CommitFinish: the state the table had before.
  TDVETableState FStateBeforeCommit;
  // Set while CommitWrite applies the pages: its row changes stay undoable.
  bool FKeepRowUndo = false;
  std::atomic<std::thread::id> FSessionsOwner{};
  // Only the thread that holds FSessionsSync (HeldByThisThread) reads or
  // writes it.
  uint32_t FNestedLocks = 0;
  // See BeginDeferredMostUpdatedData: the session (-1 when none), and
  // whether data it saved is not written yet.
  std::atomic<int32_t> FMUDDeferSession{-1};
  bool FMUDUnwritten = false;
  // With FMUDUnwritten: the stream is not made yet for the data saved last
  // (the back end makes it before the write), and the map pages it counted
  // when it was.
  bool FMUDUnsaved = false;
  int32_t FMUDSavedMapPages = -1;
  // Writes the data saved last (the back end's stored form).
  virtual void WriteUnwrittenMostUpdatedData() {}
  // The sessions of BeginSourceReads (one entry per call), each with
  // whether the session held a read lock of its own then; the count lets
  // every other read skip the lock.
  struct TSourceReads {
    int32_t SessionID;
    bool Covered;
  };
  std::atomic<int32_t> FSourceReadsCount{0};
  mutable std::mutex FSourceReadsLock;
  std::vector<TSourceReads> FSourceReadsSessions;
  // The entry of a session's source reads, or null.
  const TSourceReads* SourceReadsOf(int32_t sessionID) const;
  // Whether a lock of the session is one of its transaction's; covered, when
  // given, receives whether a read of the session needs no S lock of its
  // own: it reads the source of its statement's change under the S (or
  // stronger) lock it held when the reads began, which stays until they end.
  bool LocksInTransaction(TDVEBaseSession* session, bool bWriteMode, bool* covered = nullptr) const;
  // The S locks outside a transaction that sessions hold beyond one call
  // (a statement's through its cursor: LockTable with doNotLockThread), by
  // session, with the lock manager's LocksDropped when noted; under
  // FLockSync. A read of one record by such a session asks the lock manager
  // for nothing: it would grant a lock the held one covers and take it
  // back, which no other session can tell from no request. An entry goes
  // with the lock's UnlockTable; one older than a dropped lock is not used.
  struct THeldReadLock {
    int32_t SessionID = -1;
    uint32_t Count = 0;
    uint64_t Dropped = 0;
  };
  std::vector<THeldReadLock> FHeldReadLocks;
  // Whether the current lock of the thread (the sessions sync held) is a
  // read the session's held S lock covered: its unlock gives nothing back.
  bool FReadCovered = false;
  bool HoldsReadLock(int32_t sessionID);
  // Under FLockSync.
  void NoteHeldReadLock(int32_t sessionID);
  void ForgetHeldReadLock(int32_t sessionID);
};

}  // namespace dve

// The five managers through which a table data reaches its definitions and
// its storage: the record manager and the index (contracts each back end
// implements), and the storage-independent field, index and sequence
// managers; the constraint manager's definitions (its checks come with the
// constraint layer). The navigation request shared by all record reads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/foundation/DVEBase.h"
#include "engine/foundation/DVEKeptPages.h"
#include "engine/foundation/DVETypes.h"

namespace dve {

class TDVEBaseSequenceManager;
class TDVEDatabaseData;
class TDVERecordBitmap;
class TDVEScanSearchCondition;
class TDVEStream;
class TDVETableData;

// The request and answer of a record read.
struct TDVENavigationInfo {
  int32_t SessionID = -1;
  TDVEGetRecordMode GetRecordMode = grmCurrent;
  // The index whose order is used; -1 for the physical order.
  int32_t IndexID = -1;
  // In: the current record; out: the record read.
  TDVERecordID RecordID;
  uint8_t* RecordBuffer = nullptr;  // receives the record; not owned
  // The navigation starts before the first / after the last record.
  bool FirstPosition = false;
  bool LastPosition = false;
  TDVEGetRecordResult GetRecordResult = grrOK;
  // With grrError: the error the back end found, when one made the read
  // fail (its native code, 0 for none, and its text).
  int32_t FailureCode = 0;
  std::u16string FailureMessage;
  // Not owned; nil: every field. Else the fields the reader looks at, by
  // field number: a back end may leave the others' values unread (their
  // NULL bits are still right).
  const std::vector<bool>* ReadFields = nullptr;
  // Not owned; nil: as ReadFields says. Else the numbers of the fields
  // ReadFields names, in order: the reader looks at no other field of any
  // kind, and the back end may leave the numbers and dates unread as well,
  // not only the texts (a scan's checks, a walk that names its fields).
  const std::vector<int32_t>* OnlyFieldNos = nullptr;
  // A back end's note, kept with the info from one navigation to the next
  // (a scan reuses its info): the row page last found to be the table's,
  // with the cache's change count and the table state of that look.
  int32_t KnownRowPageNo = -1;
  uint64_t KnownRowPageChanges = 0;
  uint32_t KnownRowPageState = 0;
  int32_t KnownRowPageSessionID = -1;
  // A scan that reads record after record with this info: the back end may
  // keep the pages of the last row read held in KeptPages and read them
  // from there while its cache changed nothing (TDVECache::ChangeCount), one
  // cache look-up per page instead of one per record and value.
  bool KeepPages = false;
  TDVEKeptPagesSlot KeptPages;
  // A repair's read: a row reached by its record id (through an index) is
  // read even where its page's slot map marks the slot free, which damage
  // to the map leaves; a scan never stops on such a slot.
  bool Salvage = false;
};

// Stores records in the back end's physical order. Failures are answered
// with false, not raised.
class TDVEBaseRecordManager {
 public:
  TDVEBaseRecordManager() = default;
  virtual ~TDVEBaseRecordManager() = default;
  TDVEBaseRecordManager(const TDVEBaseRecordManager&) = delete;
  TDVEBaseRecordManager& operator=(const TDVEBaseRecordManager&) = delete;

  // ---- The overridable operations, in their slot order ----
  virtual int64_t GetRecordCount() { return FRecordCount; }
  virtual void Empty(int32_t sessionID) = 0;
  virtual bool AddRecord(uint8_t* recordBuffer, TDVERecordID& recordID, int32_t sessionID) = 0;
  virtual bool UpdateRecord(uint8_t* /*recordBuffer*/, const TDVERecordID& /*recordID*/, int32_t /*sessionID*/) {
    return false;
  }
  virtual bool DeleteRecord(TDVERecordID& /*recordID*/, int32_t /*sessionID*/) { return false; }
  virtual bool IsRecordExists(TDVERecordID& recordID, int32_t sessionID) = 0;
  // Physical-order navigation. A successful read from FirstPosition or
  // LastPosition clears that flag; grmCurrent of a missing id answers
  // grrError.
  virtual void GetRecordBuffer(TDVENavigationInfo& navigationInfo) = 0;
  // The approximate 1-based position of the record in physical order.
  virtual int64_t GetApproximateRecNo(const TDVERecordID& recordID, int32_t sessionID) = 0;
  virtual void LoadFromStream(TDVEStream& /*stream*/) {}
  virtual void SaveToStream(TDVEStream& /*stream*/) {}
  virtual void AddLoadedRecord(uint8_t* /*recordBuffer*/, int32_t& /*recordPos*/) {}
  // While on, a back end may keep what it read of the last rows for an
  // update of them to compare with instead of reading it again (off: kept
  // nothing).
  virtual void SetRememberReadTexts(bool /*remember*/) {}
  // While set (an update's walk): by field number, the texts that the
  // update's record buffers hold no value of (left unread by the walk, not
  // changed); a row's update keeps their stored values. False: the back end
  // needs every field's value (its reads leave none unread).
  virtual bool SetUpdateKeptFields(const std::vector<bool>* /*fields*/) { return false; }

  int32_t RecordBufferSize() const { return FRecordBufferSize; }
  void SetRecordBufferSize(int32_t size) { FRecordBufferSize = size; }
  bool Repair() const { return FRepair; }
  void SetRepair(bool repair) { FRepair = repair; }

 protected:
  int32_t FRecordBufferSize = 0;
  int64_t FRecordCount = 0;
  bool FRepair = false;
};

class TDVEBaseIndexManager;

// An index of a table; the B-tree index is its one implementation. The
// three operations that take a definition keep a fresh copy of it.
class TDVEIndex {
 public:
  // 11881 "Nil pointer occured" without manager, 11882 for a manager
  // without table.
  explicit TDVEIndex(TDVEBaseIndexManager* aIndexManager);
  virtual ~TDVEIndex();
  TDVEIndex(const TDVEIndex&) = delete;
  TDVEIndex& operator=(const TDVEIndex&) = delete;

  // ---- The overridable operations, in their slot order ----
  // Drops what the index cached for a session; -1: every session.
  virtual void ClearIndexCache(int32_t sessionID) = 0;
  // Builds the index over the table's records; may write the root page
  // into aIndexDef.
  virtual void CreateIndex(TDVECursor& cursor, TDVEIndexDef& aIndexDef);
  // An empty index whose root is the already allocated page pageNo.
  virtual void CreateIndex(int32_t sessionID, int32_t pageNo, TDVEIndexDef& aIndexDef);
  // emptyIndex false: releases the index; true: removes every key.
  virtual void DropIndex(int32_t sessionID, bool emptyIndex) = 0;
  virtual void OpenIndex(const TDVEIndexDef& aIndexDef);
  virtual void GetRecordBuffer(int32_t sessionID, TDVENavigationInfo& navigationInfo) = 0;
  virtual std::unique_ptr<TDVEObject> CreateIndexPosition() = 0;
  virtual void FreeIndexPosition(std::unique_ptr<TDVEObject>& indexPosition) = 0;
  virtual bool GetIndexPosition(int32_t sessionID, const TDVERecordID& recordID, const uint8_t* recordBuffer,
                                TDVEObject* indexPosition) = 0;
  virtual int CompareRecordPositionsInIndex(const TDVEObject* recordPosition1, const TDVEObject* recordPosition2) = 0;
  virtual int64_t GetRecNoByRecordID(int32_t sessionID, const TDVERecordID& recordID, const uint8_t* recordBuffer,
                                     TDVERecordBitmap* bitmap) = 0;
  virtual TDVERecordID GetRecordIDByRecNo(int32_t sessionID, int64_t recNo, TDVERecordBitmap* bitmap) = 0;
  virtual std::unique_ptr<TDVEObject> CreateSearchInfo() = 0;
  virtual void FreeSearchInfo(std::unique_ptr<TDVEObject>& searchInfo) = 0;
  virtual bool FindRecord(int32_t sessionID, bool restart, bool goForward,
                          const TDVEScanSearchCondition* startScanCondition,
                          const TDVEScanSearchCondition* endScanCondition, uint8_t* recordBuffer,
                          TDVERecordID& recordID, TDVEObject* searchInfo) = 0;
  virtual int CompareRecordBuffersByIndex(const uint8_t* buffer1, const uint8_t* buffer2, int32_t indexFieldCount) = 0;
  virtual int CompareConditions(const TDVEScanSearchCondition& condition1,
                                const TDVEScanSearchCondition& condition2) = 0;
  virtual int64_t GetApproxRangeRecordCount(int32_t sessionID, int64_t tableRecordCount,
                                            const TDVEScanSearchCondition* rangeCondition1,
                                            const TDVEScanSearchCondition* rangeCondition2) = 0;
  virtual bool CanInsertRecord(int32_t sessionID, const uint8_t* recordBuffer) = 0;
  virtual bool CanUpdateRecord(int32_t sessionID, const uint8_t* oldRecordBuffer, const uint8_t* newRecordBuffer) = 0;
  virtual void InsertRecord(TDVECursor& cursor) = 0;
  virtual void DeleteRecord(TDVECursor& cursor) = 0;
  virtual void UpdateRecord(TDVECursor& cursor) = 0;

  // The index's own copy of its definition; nil before the first of the
  // three definition-taking operations.
  TDVEIndexDef* IndexDef() const { return FIndexDef.get(); }
  TDVEBaseIndexManager* IndexManager() const { return LIndexManager; }
  TDVETableData* TableData() const { return LTableData; }

 protected:
  void StoreIndexDef(const TDVEIndexDef& aIndexDef);

  std::unique_ptr<TDVEIndexDef> FIndexDef;
  TDVEBaseIndexManager* LIndexManager;  // not owned
  TDVETableData* LTableData;            // not owned
};

// The field definitions of a table and the filling of its auto-increment
// fields.
class TDVEBaseFieldManager {
 public:
  // sequenceManager: the table's (not owned).
  TDVEBaseFieldManager(TDVETableData* tableData, TDVEBaseSequenceManager* sequenceManager);
  virtual ~TDVEBaseFieldManager();
  TDVEBaseFieldManager(const TDVEBaseFieldManager&) = delete;
  TDVEBaseFieldManager& operator=(const TDVEBaseFieldManager&) = delete;

  // ---- The overridable operations, in their slot order ----
  // The definitions with EngineVersion copied into them.
  virtual void LoadFromStream(TDVEStream& stream);
  virtual void SaveToStream(TDVEStream& stream);

  // For each auto-increment field of a record about to be inserted: a NULL
  // field gets its sequence's next value, a given value is registered with
  // the sequence; the field's memory width of the value is stored.
  void ApplyAutoIncValuesToRecordBuffer(TDVEBaseSession& session, uint8_t* recordBuffer);

  TDVEFieldDefs& FieldDefs() const { return *FFieldDefs; }
  double EngineVersion() const { return FEngineVersion; }
  void SetEngineVersion(double version) { FEngineVersion = version; }

 protected:
  const std::unique_ptr<TDVEFieldDefs> FFieldDefs;
  TDVETableData* FTableData;                  // not owned
  TDVEBaseSequenceManager* FSequenceManager;  // not owned
  double FEngineVersion = kDVECurrentEngineVersion;
};

// The index definitions of a table, its open index objects and the fan-out
// of every record change to all indexes.
class TDVEBaseIndexManager {
 public:
  explicit TDVEBaseIndexManager(TDVETableData* aTableData);
  // Closes every open index, then frees the list and the definitions.
  virtual ~TDVEBaseIndexManager();
  TDVEBaseIndexManager(const TDVEBaseIndexManager&) = delete;
  TDVEBaseIndexManager& operator=(const TDVEBaseIndexManager&) = delete;

  // ---- The overridable operations, in their slot order ----
  // The definitions, then the table's page manager, on the same stream.
  virtual void LoadFromStream(TDVEStream& stream);
  virtual void SaveToStream(TDVEStream& stream);
  // A copy of aIndexDefs.
  virtual void CreateIndexDefs(const TDVEIndexDefs& aIndexDefs);

  bool IsIndexExists(TDVEWideStringList* fieldNames, TDVEWideStringList* ascDescList,
                     TDVEWideStringList* caseSensitivityList) const;
  int32_t FindIndex(TDVEWideStringList* fieldNames, TDVEWideStringList* ascDescList,
                    TDVEWideStringList* caseSensitivityList) const;
  void ClearIndexCache(int32_t sessionID);
  // The open index with that object id, or nil.
  TDVEIndex* FindOpenIndex(int32_t indexID) const;
  // The open index, opened on first use (20018 "Index not found").
  TDVEIndex* OpenIndex(int32_t indexID);
  void CloseIndex(int32_t indexID);
  // Adds and builds an index; returns its new object id. A failed build
  // leaves the definitions as they were.
  int32_t CreateIndex(TDVECursor& cursor, TDVEIndexDef& indexDef);
  // For a new table: one page per definition, each index created on its page.
  void CreateAllIndexes(int32_t sessionID);
  void DropIndex(int32_t sessionID, int32_t indexID);
  void DropAllIndexes(int32_t sessionID);
  void EmptyIndex(int32_t sessionID, int32_t indexID);
  void EmptyAllIndexes(int32_t sessionID);
  // Navigation in an index's order (grrError when the start record is gone).
  void GetRecordBuffer(int32_t sessionID, TDVENavigationInfo& navigationInfo);
  void InsertRecord(TDVECursor& cursor);
  void UpdateRecord(TDVECursor& cursor);
  void DeleteRecord(TDVECursor& cursor);
  // indexFieldCount 0: every column (11497 "Cannot find index by ID = %d").
  int CompareRecordBuffersByIndex(int32_t indexID, const uint8_t* buffer1, const uint8_t* buffer2,
                                  int32_t indexFieldCount);

  TDVETableData* TableData() const { return LTableData; }
  TDVEIndexDefs& IndexDefs() const { return *FIndexDefs; }
  int32_t OpenIndexCount() const {
    std::lock_guard lock(FOpenIndexLock);
    return static_cast<int32_t>(FOpenIndexList.size());
  }

 protected:
  // A new index object of this manager (the B-tree index).
  virtual std::unique_ptr<TDVEIndex> CreateIndexObject();

  TDVETableData* LTableData;  // not owned
  const std::unique_ptr<TDVEIndexDefs> FIndexDefs;
  std::vector<std::unique_ptr<TDVEIndex>> FOpenIndexList;
  // The list's own lock: a session's read opens an index of the table while
  // another session's close of it clears the open indexes' caches.
  mutable std::recursive_mutex FOpenIndexLock;
};

// The sequences of a table, which produce auto-increment values.
class TDVEBaseSequenceManager {
 public:
  // databaseData: the source of new object ids (not owned).
  explicit TDVEBaseSequenceManager(TDVEDatabaseData* databaseData);
  virtual ~TDVEBaseSequenceManager();
  TDVEBaseSequenceManager(const TDVEBaseSequenceManager&) = delete;
  TDVEBaseSequenceManager& operator=(const TDVEBaseSequenceManager&) = delete;

  // The definition of that name, or a new one with a new object id.
  TDVESequenceDef* GetOrCreateSequenceDefByName(const std::u16string& sequenceName);
  // 30013 "Sequence #%d not found".
  TDVESequenceDef* GetSequenceDef(int32_t sequenceID) const;
  // Advances the sequence (30010) and lets the session remember the value.
  int64_t GetNextVal(TDVEBaseSession& session, int32_t sequenceID);
  // Registers a value the caller supplied (12296): it becomes the last
  // value when it lies beyond it in the increment's direction.
  int64_t GetNextVal(TDVEBaseSession& session, int32_t sequenceID, int64_t value);
  // The value the session remembers (30011; 30012 "No SequenceLastValue in
  // session for sequence '%s'. Call GetNextVal first").
  int64_t GetLastVal(TDVEBaseSession& session, int32_t sequenceID) const;
  // "$S_Autoinc$Table$Column" or "$S_Linked$Table$Column", with a random
  // decimal 0 to 65534 appended until the name is free.
  std::u16string GenerateSequenceName(bool isAutoinc, const std::u16string& columnName,
                                      const std::u16string& tableName) const;

  TDVESequenceDefs& SequenceDefs() const { return *FSequenceDefs; }

 protected:
  const std::unique_ptr<TDVESequenceDefs> FSequenceDefs;
  TDVEDatabaseData* FDatabaseData;  // not owned
};

// The constraint definitions of a table: their linking to the table's
// fields and indexes by object id, the names of unnamed ones, and the check
// of a new or changed record against all of them (DVEConstraintChecks.cpp).
class TDVEBaseConstraintManager {
 public:
  explicit TDVEBaseConstraintManager(TDVETableData* aTableData);
  virtual ~TDVEBaseConstraintManager();
  TDVEBaseConstraintManager(const TDVEBaseConstraintManager&) = delete;
  TDVEBaseConstraintManager& operator=(const TDVEBaseConstraintManager&) = delete;

  virtual void LoadFromStream(TDVEStream& stream);
  virtual void SaveToStream(TDVEStream& stream);

  // No definition: the table data skips every check.
  bool Empty() const { return FConstraintDefs->GetCount() == 0; }
  // The definitions in list order; the first violation raises (30319 /
  // 30330 primary key, 11420 foreign key, 30320 unique, 30026 not null,
  // 30029 / 30030 check bounds, 30044 bound and field without common type).
  void CheckConstraints(TDVECursor& cursor, int32_t sessionID, uint8_t* newRecordBuffer, uint8_t* oldRecordBuffer,
                        bool toInsert, const TDVERecordID& currentRecordID, bool skipFKCheck);
  // Names to object ids: indexes 30325 / 30326, fields 30331 / 30332 (keys),
  // 11419 (foreign keys), 30027 (not null, check).
  void LinkObjectId(TDVEConstraintDef& constraintDef);
  void LinkObjectIds();
  // "$C_NotNull$column", "$C_Check$column", "FOREIGN_KEY_..." with a random
  // decimal appended while the name is taken.
  void FillConstraintAutoNames();
  // The primary-key or unique constraint of an index (nil for another
  // index), with a new object id and linked; owned by the list.
  TDVEConstraintDefUnique* AddConstraintFromIndex(const TDVEIndexDef& indexDef);
  // Deletes the first key constraint of that index.
  void DeleteConstraintForIndexID(int32_t indexObjectID);
  TDVEConstraintDefForeignKeyAction* AddForeignKeyAction(TDVECursor& cursor, TDVEConstraintDefForeignKey& constraintDef,
                                                         const std::u16string& referencedTableName,
                                                         int32_t referencedTableObjectID);

  TDVEConstraintDefs& ConstraintDefs() const { return *FConstraintDefs; }
  bool ForeignKeysExists() const { return FConstraintDefs->ForeignKeysExists; }

 protected:
  const TDVEFieldDefs& TableFieldDefs() const;
  static void CheckBounds(const TDVEConstraintDefCheck& check, const TDVEFieldDefs& fields,
                          const uint8_t* recordBuffer);

  TDVETableData* LTableData;  // not owned
  const std::unique_ptr<TDVEConstraintDefs> FConstraintDefs;
};

}  // namespace dve

// One table of a disk database, shared by every cursor that uses it: where
// the table's definitions (metadata file) and counters and page map
// (most-updated-data file) are kept, its lock file, its rows through the
// disk record manager, and how the table is created, opened, closed,
// emptied, renamed and deleted in the database file. Row changes, locks and
// transactions are the transactional table layer's (TDVEAdvancedTableData).
//
// Internal files of a table (owner = the table id, buffered through the
// table cache, not packed):
//   metadata (type 14)          field, index and constraint definitions
//   most-updated data (type 15) the sequences part, then the page map
//   lock file (type 9)          DVETableLockFile.h
//
// Lock order: the table data's own lock, then the database's table-list
// lock, then the table lock or the cursor-list lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/DVEDiskRecordManager.h"
#include "engine/storage/DVEDiskTableAccess.h"
#include "engine/storage/DVEInternalDBFile.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVETableData.h"
#include "engine/storage/DVETableList.h"
#include "engine/storage/DVETableLockFile.h"

namespace dve {

class TDVEDiskDatabaseData;
class TDVEDiskPageManager;

class TDVEDiskTableData : public TDVEAdvancedTableData, public TDVEDiskTableAccess {
 public:
  // aDiskDatabaseData is the owning database (not owned), open.
  explicit TDVEDiskTableData(TDVEDiskDatabaseData* aDiskDatabaseData);
  ~TDVEDiskTableData() override;

  // ---- TDVETableData ----
  TDVEPageManager* GetPageManager() override;
  int32_t GetTableID() override { return FTableItem.TableID; }
  // The state record in the table list.
  TDVETableState LoadTableState() override;
  void SaveTableState() override;
  // 10515 "Error creating table - no fields were specified" without fields.
  void CreateRecordManager() override;
  void SaveTableMetaData(int32_t sessionID) override;
  // Not while the table is open, is kept for its next open, or is in a
  // transaction.
  void FreeIfNoSessionsConnected() override;
  bool FreeWhenNotHeld() const override;
  bool KeptClosed() const override { return FKept; }
  // Under the table data's lock: another session may be opening the table.
  void ForgetKeptTable() override;
  void CreateTable(TDVECursor& cursor, TDVEFieldDefs* fieldDefs, TDVEIndexDefs* indexDefs,
                   TDVEConstraintDefs* constraintDefs) override;
  // One commit of the file: a failure leaves the table as it was. Pages its
  // indexes and rows cannot give back stay allocated and mark the store
  // suspect; the table goes all the same.
  void DeleteTable(TDVEBaseSession* session, bool cascade, bool designMode) override;
  void EmptyTable(TDVECursor& cursor, bool skipFKCheck) override;
  void RenameTable(TDVECursor& cursor, const std::u16string& newTableName) override;
  void AddForeignKey(TDVECursor& cursor, TDVEConstraintDefForeignKey& constraintDef) override;
  void DeleteConstraint(TDVECursor& cursor, const std::u16string& name, bool cascade, bool fkPartialDelete) override;
  void RenameReferenceTableName(TDVECursor& cursor, const std::u16string& oldName,
                                const std::u16string& newName) override;
  // Disk tables are not streamed: 11668 / 11669.
  void LoadTableFromStream(TDVECursor& cursor, TDVEStream& stream) override;
  void SaveTableToStream(TDVEStream& stream, TDVECompressionAlgorithm compressionAlgorithm, uint8_t compressionMode,
                         int32_t blockSize, bool skipCheckIsTableOpened) override;
  void OpenTable(TDVECursor& cursor) override;
  void CloseTable(TDVECursor& cursor) override;
  void RenameField(TDVECursor& cursor, const std::u16string& fieldName, const std::u16string& newFieldName) override;
  void AddIndex(TDVEIndexDef& indexDef, TDVECursor& cursor) override;
  void DeleteIndex(int32_t indexID, TDVECursor& cursor) override;
  void DeleteAllIndexes(TDVECursor& cursor) override;
  TDVEConstraintDefForeignKeyAction* AddForeignKeyAction(TDVECursor& cursor, TDVEConstraintDefForeignKey& constraintDef,
                                                         const std::u16string& referencedTableName,
                                                         int32_t referencedTableObjectID) override;
  // (PageNo << b) | (PageItemNo & (2^b - 1)), b the bit length of the rows
  // per page, as a sign-extended 32-bit number; and back.
  int64_t GetBitmapRecNoByRecordID(const TDVERecordID& recordID) override;
  TDVERecordID GetRecordIDByBitmapRecNo(int64_t recordNo) override;
  // By PageNo, then by unsigned PageItemNo.
  int CompareRecordID(const TDVERecordID& recordID1, const TDVERecordID& recordID2) override;
  // A stored value is read from its item; a new or temporary one is the
  // record buffer's.
  std::unique_ptr<TDVEStream> InternalCreateBlobStream(TDVECursor& cursor, bool toInsert, int32_t fieldNo,
                                                       TDVEBLOBOpenMode openMode) override;
  // Only a temporary value is released; a stored one is only made NULL.
  void ClearBLOBFieldInRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo) override;
  void InternalSetRecNo(TDVECursor& cursor, int64_t recNo) override;
  int64_t InternalGetRecNo(TDVECursor& cursor) override;

  // ---- TDVEAdvancedTableData ----
  void LoadMostUpdatedData(int32_t sessionID) override;
  void SaveMostUpdatedData(int32_t sessionID) override;
  void WriteUnwrittenMostUpdatedData() override;
  // Puts the sequences and the page map in the most-updated data's stream;
  // the stream's size before.
  int64_t PutMostUpdatedDataInStream();
  // Memory tables only.
  void EmptyRecords(int32_t sessionID) override;

  // ---- What the page map, items and record manager use ----
  bool HasDatabaseData() const override { return FDatabaseData != nullptr; }
  uint32_t CurrentTableState() const override { return FTableState.TableState; }
  std::u16string TableNameForMessages() const override { return FTableName; }
  int32_t RandomSearchRetryCount() const override { return FRandomSearchRetryCount; }
  TDVEFieldDefs& TableFieldDefs() override;
  TDVEBLOBValueTable& BLOBValues() override { return FBLOBValues; }  // the base's table
  TDVEPage* GetPage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state,
                    TDVEPageUse use) override;
  void PutPage(TDVEPage* page) override;
  TDVEPage* HeldPageForUpdate(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state) override;
  uint64_t PageChangeCount() override;
  uint64_t PageCancelCount() override;
  TDVEPage* AddPage(int32_t sessionID, TDVEDBStateType stateType, uint32_t state, bool doNotUse) override;
  void AddPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool consecutiveOrder, int32_t sessionID,
                TDVEDBStateType stateType, uint32_t state, bool doNotUse) override;
  void RemovePage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state) override;
  void RemovePages(TDVEPageArray& pages, int32_t sessionID, TDVEDBStateType stateType, uint32_t state,
                   uint32_t numPagesFromEnd) override;
  void UpdatePage(int32_t sessionID, TDVEPage* page, TDVEDBStateType stateType, uint32_t state, bool makeCopy) override;

  // ---- Other operations ----
  // Walks the table's files, page map, rows, items and B-tree indexes
  // (opening the table for the walk when no cursor has it open); its
  // problems are answers, not errors.
  TDVEDiskTableCheckResult CheckTable(int32_t sessionID);
  // A rebuild's copy of the open table reads no value whose chain reaches
  // a page another value's chain reaches, until told to read all again
  // (TDVEDiskRecordManager::RefuseSharedChains).
  void RefuseSharedChains(int32_t sessionID, bool refuse);
  const TDVETableListItem& TableItem() const { return FTableItem; }
  // Nil while the table is not open.
  TDVEDiskRecordManager* DiskRecordManager() const;
  bool IsTableOpened() const { return FIsTableOpened; }
  TDVETableLockFile* TableLockFile() const { return FTableLockFile.get(); }
  TDVEDiskDatabaseData* DiskDatabaseData() const { return LDiskDatabaseData; }
  // The file name messages show (the wide one, else the ANSI one).
  std::u16string DatabaseFileName() const;

 protected:
  // The table lock a cursor holds while it has the table open (X for
  // exclusive use, IS otherwise), taken and released through the
  // transactional layer's lock manager.
  [[nodiscard]] virtual bool LockTableForCursor(int32_t sessionID, bool exclusive);
  [[nodiscard]] virtual bool UnlockTableForCursor(int32_t sessionID, bool exclusive);
  // Releases a table lock once the work under it is done: the work stands,
  // and a refused release marks the store suspect.
  void ReleaseTableLock(int32_t sessionID, bool exclusive);
  // Open the table for a session of its own (delete, rename, re-creation)
  // or for the first cursor, and close it again.
  // What a table kept from its last close holds goes first.
  void InternalOpenTable(int32_t sessionID);
  void InternalCloseTable(int32_t sessionID);

 private:
  void CreateInternalFiles();
  void FreeInternalFiles();
  void LoadMetaData(int32_t sessionID);
  void RecreateTable(TDVECursor& cursor, TDVEFieldDefs& fieldDefs, TDVEConstraintDefs* constraintDefs,
                     TDVEIndexDefs* indexDefs);
  // A new set of managers from the given definitions, as for a new table.
  void CreateManagersFromDefinitions(TDVECursor& cursor, TDVEFieldDefs& fieldDefs, TDVEIndexDefs* indexDefs,
                                     TDVEConstraintDefs* constraintDefs);
  void FreeManagers();
  // OpenTable under the table data's lock.
  void OpenTableLocked(TDVECursor& cursor, int32_t sessionID);
  // The last cursor's close keeps the definitions, page map and pages in
  // memory when nothing of them can be a change that did not stand: no
  // definition changed since they were read, the cache holds no change of
  // a statement (a transaction's stay, as for an open table) and the store
  // is not suspect.
  bool CanKeepClosedTable() const;
  // The next open of a kept table reads the table's state and takes what it
  // kept when the table is the one it read (the same list entry, the same
  // definitions stamp, no commit undone since); the page map and sequences
  // are read again when the state says they changed, as a read lock does.
  void ReopenKeptTable(int32_t sessionID);
  // A kept table lets go of what it kept and gives its pages back, as a
  // close did.
  void DropKeptTable();
  // The database's table list, locked: errorCode when the lock fails.
  TDVETableListFile& TableList();
  void LockTableList(bool exclusive, int32_t errorCode);
  void UnlockTableList(int32_t errorCode);
  int32_t SessionIDOf(const TDVECursor& cursor, int32_t errorCode) const;
  // Definition changes: the change, then metadata (and most-updated data)
  // saved and committed; on failure the session's changes are dropped and
  // the state read back.
  template <class Change>
  void ChangeDefinitions(int32_t sessionID, bool saveMostUpdatedData, Change&& change);
  // On a path that raises a first error: drops the session's changes and
  // reads the state back, as far as that still works.
  void UndoChanges();
  uint32_t BitmapBits() const;

  int32_t FRandomSearchRetryCount = 0;
  TDVETableListItem FTableItem;
  TDVEDiskPageManager* LPageManager;        // the database's store; not owned
  TDVEDiskDatabaseData* LDiskDatabaseData;  // the owner; not owned
  std::unique_ptr<TDVEInternalDBFile> FTableMetaDataFile;
  std::unique_ptr<TDVEInternalDBFile> FTableMostUpdatedFile;
  std::unique_ptr<TDVETableLockFile> FTableLockFile;
  // Written under the table data's lock; read without it by other
  // sessions' closes and by the database's look for a kept table.
  std::atomic<bool> FKept{false};
  // A definitions change was made since the definitions were read.
  bool FDefinitionsChanged = false;
  // The database cache's UndoneCommits when the structures were read.
  uint64_t FUndoneCommitsAtLoad = 0;
};

// The number of rows a table's most-updated data records, read from the
// file as committed, without opening the table.
int64_t DVEReadDiskTableRecordCount(TDVEDiskPageManager& pageManager, const TDVETableListItem& tableItem);

}  // namespace dve

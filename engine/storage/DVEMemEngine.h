// The in-memory back end: databases that live only in memory (the global
// "MEMORY" database and databases opened in memory) and their tables, whose
// rows sit in one slot array (TDVEMemoryRecordManager) and whose index pages
// sit in a memory page manager behind the table's own cache. Tables and
// whole databases are saved to and loaded from images (DVEMemImageFormat.h).
//
// BLOB values of a memory row are value blocks (12-byte head, then the
// compressed BLOB stream's bytes) kept in the table's BLOB value table
// (TDVETableData::BLOBValues); the row's BLOB slot holds the block's handle
// and the marker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEMemRecordManager.h"
#include "engine/storage/DVEMemoryPageManagers.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVETableData.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

class TDVEMemoryDatabaseData;

class TDVEMemoryTableData : public TDVEAdvancedTableData, public TDVEMemoryTableAccess {
 public:
  // allocRecordsBy: the first allocation of the record manager in rows.
  TDVEMemoryTableData(TDVEDatabaseData* aDatabaseData, int32_t allocRecordsBy);
  // Closes the cursors still on the table and releases its rows, BLOB
  // values and index pages (errors are dropped), then the page manager.
  ~TDVEMemoryTableData() override;

  TDVEPageManager* GetPageManager() override { return FPageManager.get(); }
  void CreateRecordManager() override;
  // 12401 "Nil pointer occured" without field definitions, 11989 "Error
  // creating table - no fields were specified" without fields.
  void CreateTable(TDVECursor& cursor, TDVEFieldDefs* fieldDefs, TDVEIndexDefs* indexDefs,
                   TDVEConstraintDefs* constraintDefs) override;
  // A view of the table's name is dropped instead. 11885 without session;
  // 11893 "Error - table '%s' is not opened in exclusive mode".
  void DeleteTable(TDVEBaseSession* session, bool cascade, bool designMode) override;
  // 11494 when a foreign key with a delete action references the table.
  // Rows and indexes go in one change: a failure leaves both as they were.
  void EmptyTable(TDVECursor& cursor, bool skipFKCheck) override;
  // 11491 "Cannot rename table '%s' to '%s' - table with such name already exists".
  void RenameTable(TDVECursor& cursor, const std::u16string& newTableName) override;
  void DeleteConstraint(TDVECursor& cursor, const std::u16string& name, bool cascade, bool fkPartialDelete) override;
  // Reads one image at the stream's position; the table takes its name.
  void LoadTableFromStream(TDVECursor& cursor, TDVEStream& stream) override;
  // Writes one image at the stream's position and leaves the stream after it.
  void SaveTableToStream(TDVEStream& stream, TDVECompressionAlgorithm compressionAlgorithm, uint8_t compressionMode,
                         int32_t blockSize, bool skipCheckIsTableOpened) override;
  // 11912 / 11913 "Error - cannot lock table in '%s' mode, table name = '%s', SessionID = %d".
  void OpenTable(TDVECursor& cursor) override;
  void CloseTable(TDVECursor& cursor) override;
  void AddIndex(TDVEIndexDef& indexDef, TDVECursor& cursor) override;
  void DeleteIndex(int32_t indexID, TDVECursor& cursor) override;
  void EmptyIndex(int32_t indexID, int32_t sessionID) override;
  void DeleteAllIndexes(TDVECursor& cursor) override;
  void EmptyAllIndexes(int32_t sessionID) override;
  int64_t GetBitmapRecNoByRecordID(const TDVERecordID& recordID) override { return recordID.PageNo; }
  TDVERecordID GetRecordIDByBitmapRecNo(int64_t recordNo) override;
  int CompareRecordID(const TDVERecordID& recordID1, const TDVERecordID& recordID2) override;
  // The base's release of a row's value block, for the record manager too.
  // While the rows' undo log runs, a stored row's value is only made NULL
  // here and released when the change commits.
  void ClearBLOBFieldInRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo) override;
  void ReleaseBLOBField(uint8_t* recordBuffer, int32_t fieldNo) override {
    TDVETableData::ClearBLOBFieldInRecordBuffer(recordBuffer, fieldNo);
  }
  // 10074 "Nil pointer occured" without record manager.
  void InternalSetRecNo(TDVECursor& cursor, int64_t recNo) override;
  // 10033 "Nil pointer occured" without record manager.
  int64_t InternalGetRecNo(TDVECursor& cursor) override;
  // Releases every row's BLOB values, then the rows (while the undo log
  // runs, the values go when the change commits).
  void EmptyRecords(int32_t sessionID) override;

  // TDVEMemoryTableAccess
  const TDVEFieldDefs* BLOBFieldDefs() override;

  // The table name of the image at the stream's position; empty when it
  // cannot be read. The position is restored in every case.
  static std::u16string ReadTableNameFromStream(TDVEStream& stream);

  TDVEMemoryRecordManager* MemoryRecordManager() const;
  int32_t LoadedRecordCount() const { return FLoadedRecordCount; }
  int32_t AllocRecordsBy() const { return FAllocRecordsBy; }

 protected:
  // The rows' undo log (the record manager's).
  size_t RowUndoMark() override;
  void UndoRowChanges(size_t mark) override;
  void CommitRowChanges() override;

 private:
  // A cursor for index steps of the session whose changes are undone: one
  // of its open cursors, or one of no dataset for the table's transaction
  // session; nil when there is neither.
  TDVECursor* KeyCursor();
  TDVEMemoryDatabaseData* MemoryDatabase() const;
  // The table cache's commit and rollback of index page changes.
  void ApplyCacheChanges();
  void CancelCacheChanges() noexcept;
  // Runs a change of the table and commits the cache's changes; a failure
  // cancels them and goes on.
  template <class F>
  void CommittedChange(F&& change) {
    platform::TOnFailure onFailure([&] { CancelCacheChanges(); });
    change();
    ApplyCacheChanges();
  }
  // Rows, BLOB values and index pages go; for destruction and loads. What
  // cannot go marks the table's store suspect.
  void ReleaseStorage() noexcept;
  // The image parts.
  void WriteImageHead(TDVEStream& stream, const void* header);
  void WriteImageBody(TDVEStream& body);
  void ReadImageBody(TDVEStream& body);

  int32_t FLoadedRecordCount = 0;
  int32_t FAllocRecordsBy;
  // The cursor of an EmptyTable under way (nil otherwise).
  TDVECursor* FEmptyingCursor = nullptr;
  // The one of no dataset that KeyCursor gave last.
  std::unique_ptr<TDVECursor> FKeyStepCursor;
  std::unique_ptr<TDVEMemoryPageManager> FPageManager;
};

class TDVEMemoryDatabaseData : public TDVEDatabaseData {
 public:
  // An in-memory database of that name with its own stored functions.
  explicit TDVEMemoryDatabaseData(const std::string& databaseName);
  ~TDVEMemoryDatabaseData() override;

  void InternalGetTablesList(TDVEBaseSession& session, TDVEWideStringList& list) override;
  // Gives the session an id no other session of the database has.
  void ConnectSession(TDVEBaseSession& session) override;
  TDVETableInfoArray GetTablesInfo(bool sortByTableName) override;
  bool TableExists(TDVEBaseSession& session, const std::u16string& tableName) override;
  void LoadDatabaseFromStream(TDVEBaseSession& session, TDVEStream& stream) override;
  void SaveDatabaseToStream(TDVEBaseSession& session, TDVEStream& stream, TDVECompressionAlgorithm compressionAlgorithm,
                            uint8_t compressionMode, int32_t blockSize) override;
  TDVETableData* CreateTableData(TDVECursor& cursor) override;
  std::u16string GetTableComment(const std::u16string& tableName) override;
  void SetTableComment(const std::u16string& tableName, const std::u16string& comment) override;
  // 12623 "Table '%s' already exists".
  void CreateView(TDVEBaseSession& session, const std::u16string& viewName,
                  std::unique_ptr<TDVEViewDef> viewDef) override;
  // 12624 "Table '%s' does not exist"; 12625 for a view other views use.
  void DropView(TDVEBaseSession& session, const std::u16string& viewName, bool bCascade) override;
  std::unique_ptr<TDVEViewDef> FindView(TDVEBaseSession& session, const std::u16string& viewName) override;
  const char16_t* ClassName() const override { return u"TDVEMemoryDatabaseData"; }

  // Drops the views that use name (with cascade; 12626 without), then the
  // view called name: true when there was one.
  bool CheckDeleteTableOrView(const std::u16string& name, bool cascade);
  bool ViewExists(const std::u16string& name);
  int32_t ViewCount();

 private:
  // A loaded table of that name (by checksum and case-insensitive text).
  TDVETableData* FindLoadedTable(const std::u16string& tableName);
  // Under the database lock: with cascade the views that use name go,
  // without it such a view raises code; then the view called name goes.
  // True when there was one.
  bool DeleteViewAndUsers(const std::u16string& name, bool cascade, int32_t code);

  const std::unique_ptr<TDVEViewDefs> FViewDefs;
};

}  // namespace dve

// The temporary back end: the global "TEMP" database of query results and
// sorted copies, and its tables. A temporary table is written once, row by
// row, read many times and dropped when its last cursor closes it: rows are
// only appended (TDVETemporaryRecordManager), index pages live in a
// temporary page manager, BLOB values are appended to one temporary stream
// per table, and nothing is locked.
//
// BLOB file of a table: per value a 20-byte head (NumBlocks 4,
// UncompressedSize 8, stored size 8, little-endian), then the stored bytes
// of the value's compressed BLOB stream. A row's BLOB slot holds the 8-byte
// position of the head; values are never overwritten.
//
// Table image: field definitions, index definitions and data, the record
// manager's image, the BLOB file's size (8) and its bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/DVETempStreams.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEMemoryPageManagers.h"
#include "engine/storage/DVETableData.h"
#include "engine/storage/DVETempRecordManager.h"

namespace dve {

inline constexpr int32_t kDVETemporaryRecordsPerPage = 10;
inline constexpr int32_t kDVETemporaryAllocRecordsBy = 1000;
inline constexpr char kDVETemporaryTablePrefix[] = "TEMPORARY_TABLE_";
// The most memory a temporary table's rows may take to be put in order in
// memory (OrderRowsByKeys); past it they go through an index. Tests lower it.
inline std::atomic<int64_t> DVETemporaryOrderMemoryLimit{int64_t{64} << 20};

class TDVETemporaryDatabaseData;

class TDVETemporaryTableData : public TDVETableData {
 public:
  TDVETemporaryTableData(TDVEDatabaseData* aDatabaseData, int32_t recordsPerPage, int32_t allocRecordsBy);
  ~TDVETemporaryTableData() override;

  TDVEPageManager* GetPageManager() override { return FPageManager.get(); }
  void CreateRecordManager() override;
  // Nothing is locked: a temporary table serves the cursors of one query.
  void LockTableData(bool /*writeMode*/) override {}
  void UnlockTableData() override {}
  // 10132 "Error creating table - no fields were specified"; 11426
  // "Foreign keys are not supported in temporary tables".
  void CreateTable(TDVECursor& cursor, TDVEFieldDefs* fieldDefs, TDVEIndexDefs* indexDefs,
                   TDVEConstraintDefs* constraintDefs) override;
  // Releases the storage, then, unless in design mode with cursors still
  // open, the table data itself: the caller must not use it afterwards.
  // 11886 without session while the table has indexes.
  void DeleteTable(TDVEBaseSession* session, bool cascade, bool designMode) override;
  void EmptyTable(TDVECursor& cursor, bool skipFKCheck) override;
  // The table takes a fresh temporary name.
  void LoadTableFromStream(TDVECursor& cursor, TDVEStream& stream) override;
  void SaveTableToStream(TDVEStream& stream, TDVECompressionAlgorithm compressionAlgorithm, uint8_t compressionMode,
                         int32_t blockSize, bool skipCheckIsTableOpened) override;
  void OpenTable(TDVECursor& cursor) override;
  // The last cursor's close (outside table creation) deletes the table, which
  // releases the table data: the caller must not use it afterwards.
  void CloseTable(TDVECursor& cursor) override;
  void AddIndex(TDVEIndexDef& indexDef, TDVECursor& cursor) override;
  int64_t GetBitmapRecNoByRecordID(const TDVERecordID& recordID) override;
  TDVERecordID GetRecordIDByBitmapRecNo(int64_t recordNo) override;
  int CompareRecordID(const TDVERecordID& recordID1, const TDVERecordID& recordID2) override;
  // 10140 without BLOB file; 10141 / 10142 when the stored value cannot be
  // reached. The stream is a TDVEBLOBValueStream (DVEBLOBValues.h).
  std::unique_ptr<TDVEStream> InternalCreateBlobStream(TDVECursor& cursor, bool toInsert, int32_t fieldNo,
                                                       TDVEBLOBOpenMode openMode) override;
  // Appends a modified value to the BLOB file and points the field at it
  // (10144 without BLOB file; 10422, 10145 when it cannot be written).
  void WriteBLOBFieldToRecordBuffer(TDVECursor& cursor, int32_t fieldNo, TDVEStream& blobStream) override;
  // Values stay in the BLOB file until the table goes.
  void ClearBLOBFieldInRecordBuffer(uint8_t* /*recordBuffer*/, int32_t /*fieldNo*/) override {}
  // 10134 / 10135 "Nil pointer occured" without record manager or row.
  bool InsertRecord(TDVECursor*& cursor) override;
  bool DeleteRecord(TDVECursor& /*cursor*/) override { return false; }
  bool UpdateRecord(TDVECursor& /*cursor*/) override { return false; }
  // 11301 "Error - operation is not supported".
  void DeleteVisibleRecords(TDVECursor& cursor) override;
  // 10136 "Nil pointer occured" without record manager.
  void InternalSetRecNo(TDVECursor& cursor, int64_t recNo) override;
  // 10137 "Nil pointer occured" without record manager.
  int64_t InternalGetRecNo(TDVECursor& cursor) override;

  // Sets the rows' read order to the order an index of indexDef, built
  // over the rows as they are, would read them in. Where rows whose keys
  // compare equal hold the same key bytes and no NULL (with wholeRows, the
  // same bytes of the whole row), no order among them can show in what is
  // read of those columns (of any, with wholeRows), and rows of one key are
  // read as inserted; otherwise they take the index's order, played
  // (DVEReplayBTreeInserts). False, and nothing changed, when the table has
  // an index, when float keys compare equal but differ in bytes, or when the
  // ordering would take more than maxBytes of memory. Errors of the key
  // comparison propagate.
  bool OrderRowsByKeys(const TDVEIndexDef& indexDef, int64_t maxBytes, bool wholeRows);

  TDVETemporaryStream* BLOBFile() const { return FBLOBFile.get(); }
  TDVETemporaryRecordManager* TemporaryRecordManager() const;
  int32_t RecordsPerPage() const { return FRecordsPerPage; }
  int32_t AllocRecordsBy() const { return FAllocRecordsBy; }

 private:
  TDVETemporaryDatabaseData* TemporaryDatabase() const;
  // The row's place in the read order (its number without one).
  int64_t ReadPositionOf(const TDVERecordID& recordID) const;
  // Commits the cache's changes (a temporary commit, counted).
  void ApplyTableChanges();
  // Commits the keys of the rows inserted since the last commit, if any.
  void ApplyPendingFill();
  void CancelTableChanges() noexcept;

  std::unique_ptr<TDVETemporaryStream> FBLOBFile;
  int32_t FRecordsPerPage;
  int32_t FAllocRecordsBy;
  // Rows were inserted since the last commit: their keys wait for the next
  // operation that is not an insert.
  bool FFillPending = false;
  std::unique_ptr<TDVETemporaryPageManager> FPageManager;
};

class TDVETemporaryDatabaseData : public TDVEDatabaseData {
 public:
  // The database "TEMP".
  TDVETemporaryDatabaseData();
  ~TDVETemporaryDatabaseData() override;

  // Every session of the temporary database has id 0.
  void ConnectSession(TDVEBaseSession& session) override;
  // A table under a new "TEMPORARY_TABLE_<number>_<thread id>" name, which
  // the cursor takes; the name it asked for is not used.
  TDVETableData* CreateTableData(TDVECursor& cursor) override;
  // Temporary tables are not saved as a database.
  void LoadDatabaseFromStream(TDVEBaseSession& session, TDVEStream& stream) override;
  void SaveDatabaseToStream(TDVEBaseSession& session, TDVEStream& stream, TDVECompressionAlgorithm compressionAlgorithm,
                            uint8_t compressionMode, int32_t blockSize) override;
  const char16_t* ClassName() const override { return u"TDVETemporaryDatabaseData"; }

  // A name no table of the database has, made under the write lock.
  std::u16string MakeTableName();
};

}  // namespace dve

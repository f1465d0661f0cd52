// The rows of a temporary table: appended only, numbered from 0 in
// insertion order (the number is the address: PageNo its low 32 bits,
// PageItemNo the next 16). Rows go to memory buffers of AllocRecordsBy rows
// from the engine memory manager; once the manager refuses a buffer, every
// further row goes to a record file, row n at byte (n - cached rows) times
// the record size. While encryption is in use the record file is an
// encrypted temporary file stream.
//
// Record-manager image (little-endian): record size 4 | row count 8 |
// records per page 4 | page size 4 | rows per buffer 4 | the memory rows
// buffer by buffer (the last one only its used rows) | the record file's
// bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/storage/DVEStorageManagers.h"

namespace dve {

class TDVEStream;

class TDVETemporaryRecordManager : public TDVEBaseRecordManager {
 public:
  // A record size of 0 or less raises 10124 "Invalid record size = %d".
  // recordsPerPage 0 counts as 1; allocRecordsBy 0 or less as 1. memory:
  // where the row buffers come from (the shared manager by default; not
  // owned, must outlive this object).
  TDVETemporaryRecordManager(int32_t recordBufferSize, int32_t recordsPerPage, int32_t allocRecordsBy,
                             TDVEMemoryManager* memory = nullptr);
  ~TDVETemporaryRecordManager() override;

  // Wipes the buffers while encryption is in use, releases them, and
  // closes and deletes the record file.
  void Empty(int32_t sessionID) override;
  bool AddRecord(uint8_t* recordBuffer, TDVERecordID& recordID, int32_t sessionID) override;
  bool IsRecordExists(TDVERecordID& recordID, int32_t sessionID) override;
  void GetRecordBuffer(TDVENavigationInfo& navigationInfo) override;
  int64_t GetApproximateRecNo(const TDVERecordID& recordID, int32_t sessionID) override;
  void LoadFromStream(TDVEStream& stream) override;
  void SaveToStream(TDVEStream& stream) override;

  // Copies row n into recordBuffer; false when it cannot be read.
  bool ReadRecord(int64_t recordNo, uint8_t* recordBuffer);
  // Row n where it lies in memory, for a read that needs no copy of it; null
  // for a row of the record file or none. Valid until the rows are emptied.
  const uint8_t* RowInMemory(int64_t recordNo) const;

  // The rows are read first to last in this order of their numbers (every
  // number once); empty: in insertion order. Only for a table that is
  // complete: no row may be added while an order is set.
  void SetReadOrder(std::vector<int64_t> order);
  bool HasReadOrder() const { return !FReadOrder.empty(); }
  // The place of row n in the read order, and the row at a place; a number
  // outside the rows stands for itself.
  int64_t PositionOf(int64_t recordNo) const;
  int64_t RecordAt(int64_t position) const;

  static int64_t RecordNoOf(const TDVERecordID& recordID);
  static TDVERecordID RecordIDOf(int64_t recordNo);

  int32_t RecordsPerPage() const { return FRecordsPerPage; }
  int32_t PageSize() const { return FPageSize; }
  int32_t CachedRecordCount() const { return FCachedRecordCount; }
  int32_t AllocatedRecordCount() const { return FAllocatedRecordCount; }
  int32_t TempPageRecordCount() const { return FTempPageRecordCount; }
  int32_t AllocRecordsBy() const { return FAllocRecordsBy; }
  int32_t BufferCount() const { return static_cast<int32_t>(FBufferList.size()); }
  // The record file's name; empty while there is none.
  const std::u16string& RecordFileName() const { return FTempPageFileName; }
  bool RecordFileEncrypted() const;
  // Set when a record file could not be deleted and stays on the disk.
  TDVESuspectMark& Suspect() { return FSuspect; }

 private:
  // A new buffer of FAllocRecordsBy rows; false when the manager refuses.
  [[nodiscard]] bool TryAddBuffer();
  void OpenRecordFile();
  void CloseRecordFile() noexcept;
  uint8_t* MemoryRow(int64_t recordNo) const;

  TDVEMemoryManager* LMemory;  // not owned
  int32_t FRecordsPerPage;
  int32_t FPageSize;
  int32_t FCachedRecordCount = 0;
  int32_t FAllocatedRecordCount = 0;
  int32_t FTempPageRecordCount = 0;
  std::unique_ptr<TDVEStream> FTempPageFile;
  std::u16string FTempPageFileName;
  bool FTempPageFileOwnsName = false;  // a plain file stream we delete ourselves
  TDVESuspectMark FSuspect;
  int32_t FAllocRecordsBy;
  std::vector<TDVEMemoryBlock> FBufferList;
  // The read order and each row's place in it; both empty without one.
  std::vector<int64_t> FReadOrder;
  std::vector<int64_t> FReadPositions;
  // The row read last and its place, so that a scan in the read order finds
  // its place without a look-up among rows read out of their own order.
  int64_t FLastReadRow = -1;
  int64_t FLastReadPosition = -1;
};

}  // namespace dve

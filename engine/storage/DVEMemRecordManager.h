// The rows of a memory table: one contiguous array of record buffers (slot
// n at n times the record size) and one deletion flag per slot (bit n mod 8
// of byte n div 8; set = the slot holds no live row). A row's address is
// its slot: PageNo = slot, PageItemNo = 0. New rows always go after the
// highest live slot, so that slots are never reused while the table has
// rows; emptying the table starts again at slot 0.
//
// Row table of a table image (little-endian), written by SaveToStream:
//   allocated slots 4 | no row ever deleted 1 (0 or 255) | first live slot 4
//   | last live slot 4 | deletion flags ceil(allocated / 8), only when
//   allocated is above 0
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/storage/DVEStorageManagers.h"

namespace dve {

class TDVEFieldDefs;

// What the record manager uses of its table: the field definitions when it
// has BLOB fields, and the release of a stored row's BLOB value. The memory
// table data implements it.
class TDVEMemoryTableAccess {
 public:
  virtual ~TDVEMemoryTableAccess() = default;
  // Nil when the table has no BLOB fields.
  virtual const TDVEFieldDefs* BLOBFieldDefs() = 0;
  // Releases the BLOB value of a field of a stored row and makes it NULL.
  virtual void ClearBLOBFieldInRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo) = 0;
  // Releases it now, for a release the undo log held back until commit.
  virtual void ReleaseBLOBField(uint8_t* recordBuffer, int32_t fieldNo) {
    ClearBLOBFieldInRecordBuffer(recordBuffer, fieldNo);
  }
};

// One step of the row undo log: a slot as it was (and the row counters), the
// whole row array as an emptying found it, or a BLOB value whose release
// waits for the commit.
struct TDVEMemoryRowUndo {
  enum TKind : uint8_t { rukSlot, rukEmptied, rukRelease };
  TKind Kind = rukSlot;
  int32_t Slot = -1;
  bool SlotWasDeleted = true;
  std::vector<uint8_t> Row;  // rukSlot: the old row; rukRelease: the row holding the value
  int32_t FieldNo = -1;      // rukRelease
  int64_t RecordCount = 0;
  int32_t FirstRecordID = 0;
  int32_t LastRecordID = 0;
  bool NoRecordsDeleted = true;
  // rukEmptied: the arrays and whether their rows' values go at commit.
  TDVEMemoryBlock Rows;
  TDVEMemoryBlock Flags;
  int32_t AllocatedRecordCount = 0;
  bool ReleaseBLOBs = false;
};

// Where the placing of loaded rows stands in the deletion flags.
struct TDVELoadingRecordsInfo {
  int32_t ByteNo = 0;
  int32_t BitNo = 0;
};

class TDVEMemoryRecordManager : public TDVEBaseRecordManager {
 public:
  // aTableData: the owning table (not owned; nil for a bare manager, which
  // then knows no BLOB fields). A record size of 0 or less raises 10011
  // "Invalid record size = %d". allocRecordsBy: slots of the first
  // allocation; 0 or less: one slot at a time.
  TDVEMemoryRecordManager(TDVEMemoryTableAccess* aTableData, int32_t recordBufferSize, int32_t allocRecordsBy);
  ~TDVEMemoryRecordManager() override;

  void Empty(int32_t sessionID) override;
  bool AddRecord(uint8_t* recordBuffer, TDVERecordID& recordID, int32_t sessionID) override;
  // BLOB values the new buffer replaces or makes NULL are released through
  // the table; the new buffer's BLOB markers are reset before it is stored.
  bool UpdateRecord(uint8_t* recordBuffer, const TDVERecordID& recordID, int32_t sessionID) override;
  // Deleting the last live slot returns the new last slot in recordID. The
  // row's BLOB values are the table's to release.
  bool DeleteRecord(TDVERecordID& recordID, int32_t sessionID) override;
  bool IsRecordExists(TDVERecordID& recordID, int32_t sessionID) override;
  // 10019 "Error retreiving record" when the row cannot be copied.
  void GetRecordBuffer(TDVENavigationInfo& navigationInfo) override;
  int64_t GetApproximateRecNo(const TDVERecordID& recordID, int32_t sessionID) override;
  // The row table (10449 to 10453 on short reads); the slots are allocated
  // and the rows then placed with AddLoadedRecord.
  void LoadFromStream(TDVEStream& stream) override;
  // The row table (10444 to 10448 on short writes).
  void SaveToStream(TDVEStream& stream) override;
  // Puts the next loaded row back into the slot it had (10454 / 10847
  // "Invalid record No = %d" when the flags have no place for it).
  void AddLoadedRecord(uint8_t* recordBuffer, int32_t& recordPos) override;
  // After the last loaded row: the flags, the first and last slot and the
  // row count must agree (10458 otherwise), so that navigation never meets
  // a slot no row was put into.
  void CheckLoadedRecords() const;

  // The 1-based record number of a slot; -1 when the slot is not allocated.
  int64_t GetRecNoBySlot(int32_t slot) const;
  // The slot of a 1-based record number; false when there is no such row.
  // 10457 "Invalid bit no = %d, number of bits = %d" when the flags end
  // before the row is found.
  bool GetSlotByRecNo(int64_t recNo, int32_t& slot) const;

  // The stored row of a slot (nil outside the allocated slots); the table's
  // image writer and BLOB release read rows through it.
  uint8_t* SlotBuffer(int32_t slot) const;
  bool IsSlotDeleted(int32_t slot) const;

  // ---- The row undo log ----
  // While logging, every row change is logged so that it can be undone;
  // BLOB values the changes let go are released only when the log is
  // committed.
  void SetUndoLogging(bool on) { FUndoLogging = on; }
  bool UndoLogging() const { return FUndoLogging; }
  size_t UndoMark() const { return FUndoLog.size(); }
  // The last step logged; the log must not be empty.
  const TDVEMemoryRowUndo& LastUndo() const { return FUndoLog.back(); }
  // Puts the rows back as they were at the mark. The BLOB values of the
  // rows that go (an undone insert, an undone update's new values) are
  // released; each failure is kept in suspect, the others still go.
  void UndoTo(size_t mark, TDVESuspectMark& suspect);
  // Makes the logged changes final: the held-back BLOB values are released
  // (each failure is kept in suspect, the others still go).
  void CommitUndo(TDVESuspectMark& suspect);
  // Holds the release of a stored row's BLOB value back until commit.
  void DeferBLOBRelease(const uint8_t* recordBuffer, int32_t fieldNo);
  // Empties the rows; their BLOB values go when the log is committed.
  void EmptyDeferringBLOBs();

  int32_t AllocatedRecordCount() const { return FAllocatedRecordCount; }
  int32_t AllocRecordsBy() const { return FAllocRecordsBy; }
  int32_t FirstRecordID() const { return FFirstRecordID; }
  int32_t LastRecordID() const { return FLastRecordID; }
  bool NoRecordsDeleted() const { return FNoRecordsDeleted; }

 private:
  // Grows both buffers to at least slot + 1 slots; false when that fails
  // (nothing is changed then).
  bool EnsureSlot(int32_t slot);
  int32_t FlagByteCount(int32_t slots) const { return static_cast<int32_t>((static_cast<int64_t>(slots) + 7) / 8); }
  void SetSlotDeleted(int32_t slot, bool deleted);
  void ReleaseBuffers();

  TDVEMemoryTableAccess* LTableData;  // not owned
  TDVEMemoryBlock FRecordBuffer;
  TDVEMemoryBlock FDeleteFlagBuffer;
  int32_t FAllocatedRecordCount = 0;
  int32_t FAllocRecordsBy;
  int32_t FFirstRecordID = 0;
  int32_t FLastRecordID = 0;
  bool FNoRecordsDeleted = true;
  TDVELoadingRecordsInfo FLoadingRecordInfo;
  bool FUndoLogging = false;
  std::vector<TDVEMemoryRowUndo> FUndoLog;

  void LogSlot(int32_t slot);
  void LogEmptied(bool releaseBLOBs);
  void RestoreCounters(const TDVEMemoryRowUndo& entry);
  // Releases the values of the slot's row that the logged row does not
  // hold (all of them when the slot held none).
  void ReleaseUndoneBLOBs(const TDVEMemoryRowUndo& entry, TDVESuspectMark& suspect);
};

}  // namespace dve

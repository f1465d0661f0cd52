// Two small objects that serve a table data: the record bitmap (the records
// visible through one filtered cursor, owned by that cursor) and the pool of
// scratch record buffers that searches borrow.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/foundation/DVEBaseLinks.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVETypes.h"
#include "engine/storage/DVEStorageManagers.h"

namespace dve {

class TDVETableData;

// The ids of the visible records in visible order. A sorted set (ids in
// the back end's record-id order) is searched by halving; an unsorted one
// (after inserts at a place, or a fill in index order) through a hash index
// of the ids kept beside it, rebuilt after a change that moves positions.
class TDVERecordBitmap : public TDVEBaseRecordBitmap {
 public:
  // 10425 "Nil pointer occured" without table; the id array takes the
  // table's record-id order.
  explicit TDVERecordBitmap(TDVETableData* aTableData);
  ~TDVERecordBitmap() override;

  bool Active() const { return FActive; }
  // Clears Distinct; switching off empties the set and ends a cut.
  void SetActive(bool value);
  // The set holds only the first visible records, in visible order: the fill
  // stopped at a bound a reader asked for. Reads other than forward steps
  // within it need the whole set first.
  bool Cut() const { return FCut; }
  void SetCut(bool value) { FCut = value; }
  bool Indexed() const { return FIndexed; }
  void SetIndexed(bool value) { FIndexed = value; }

  int64_t GetRecordCount() const { return FVisibleRecords->ItemCount; }
  // 1-based; -1 when the id is not visible.
  int64_t GetRecNoByRecordID(const TDVERecordID& recordID) const;
  // 11326 outside 1 .. count.
  TDVERecordID GetRecordIDByRecNo(int64_t recNo) const;
  // With Distinct every record is visible and is added on first sight.
  bool IsRecordVisible(const TDVERecordID& recordID);
  // At a given place (after an insert): last, first, or right after
  // priorRecordID (11332 when that is not visible). The set becomes unsorted.
  void InsertVisibleRecord(TDVERecordID& recordID, const TDVERecordID& priorRecordID, bool bFirst, bool bLast);
  // Appends a record found by a scan; 11328 for the largest id again while
  // the set is sorted.
  void ShowRecord(const TDVERecordID& recordID);
  // 11327 for an id that is not visible.
  void HideRecord(const TDVERecordID& recordID);
  void ClearVisibleRecords();
  // Moves over the visible ids (grrError when inactive or from an id that
  // is not visible); the record itself is the caller's to read.
  void GetRecord(TDVENavigationInfo& navigationInfo);
  // Scales the growth steps to the table before a fill.
  void PrepareBitmapForActivation();
  // Puts the visible ids into record-id order.
  void SortVisibleRecords();
  // Replaces the visible ids by the same ids in another order (unsorted).
  void ReorderVisibleRecords(std::span<const TDVERecordID> recordIDs);

  const TDVERecordIDArray& VisibleRecords() const { return *FVisibleRecords; }
  TDVETableData* TableData() const { return FTableData; }

  // Every record is visible; the set fills as records are visited.
  bool Distinct() const { return FDistinct; }
  void SetDistinct(bool value) { FDistinct = value; }

 private:
  // The position of a visible id, -1 when absent.
  int32_t FindVisibleRecord(const TDVERecordID& recordID) const;
  void Append(const TDVERecordID& recordID);
  void PositionsChanged() {
    FPositionsValid = false;
    FLookupsSinceChange = 0;
    FLastPosition = -1;
  }
  static uint64_t HashKey(const TDVERecordID& id) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(id.PageNo)) << 16) | id.PageItemNo;
  }

  bool FDistinct = false;
  bool FCut = false;
  const std::unique_ptr<TDVERecordIDArray> FVisibleRecords;
  TDVETableData* FTableData;  // not owned
  bool FActive = false;
  bool FIndexed = false;
  // id -> first position; valid while FPositionsValid. Built by the first
  // look-up that needs it and kept up by appends from then on: a fill that
  // nothing looks up in keeps no index.
  mutable std::unordered_map<uint64_t, int32_t> FPositions;
  mutable bool FPositionsValid = true;
  mutable bool FPositionsBuilt = false;
  mutable int32_t FLookupsSinceChange = 0;
  // The position the last step answered: the next step from that id starts
  // there without a look-up.
  mutable int32_t FLastPosition = -1;
};

// Lends scratch record buffers of one size.
class TDVERecordBufferCache {
 public:
  explicit TDVERecordBufferCache(int32_t aBufferSize);
  ~TDVERecordBufferCache();
  TDVERecordBufferCache(const TDVERecordBufferCache&) = delete;
  TDVERecordBufferCache& operator=(const TDVERecordBufferCache&) = delete;

  // A buffer of BufferSize() bytes, lent until FreeBuffer.
  uint8_t* GetBuffer();
  void FreeBuffer(uint8_t* buffer);
  int32_t BufferSize() const { return FBufferSize; }

 private:
  std::mutex FSync;
  std::vector<TDVEMemoryBlock> FBuffers;
  std::vector<bool> FUsedBuffers;
  const int32_t FBufferSize;
};

}  // namespace dve

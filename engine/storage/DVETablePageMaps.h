// The page map of one disk table: which database pages hold the table's
// rows and values, of what kind each is and how full. Two levels: the map
// (PFS) pages themselves, ordinary pages of the table, and the in-memory
// list of them, saved in the table's most-updated data. Page layout:
// DVEDiskTableFormat.h.
//
// Map item i describes database pages i*N to i*N+N-1. An item's position in
// the list is its range: a new map page is appended for the next range
// whatever its own page number is, so that the ranges of the existing
// items never move.
//
// Stored form (after the table's own part of the most-updated data):
// PageCount (32-bit), PFS page count (32-bit), then per map item its PageNo
// and PageRecordCount (32-bit each).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/DVETypesEnums.h"
#include "engine/foundation/DVETypesRecordID.h"
#include "engine/storage/DVEDiskTableAccess.h"
#include "engine/storage/DVEDiskTableFormat.h"
#include "platform/rtl/ByteOrder.h"

namespace platform {
class TStream;
}

namespace dve {

struct TDVETablePFSPageMapItem {
  int32_t PageNo = -1;          // the map page
  int32_t PageRecordCount = 0;  // rows beginning in the pages it describes
};

// A page map's stored form, read without its table (itemsPerPage slots to a
// map page): 11773 to 11775; a map that cannot hold together raises 11774.
struct TDVETablePFSMapFile {
  int32_t PageCount = 0;
  std::vector<TDVETablePFSPageMapItem> Items;
};
TDVETablePFSMapFile DVEReadTablePFSMapFromStream(platform::TStream& stream, int32_t itemsPerPage);

class TDVETablePageMapsManager {
 public:
  // aTableData is the owning table (not owned): 10500 without it, 10501
  // when it has no database, 10502 when that has no page manager.
  TDVETablePageMapsManager(TDVEDiskTableAccess* aTableData, int32_t aRandomSearchRetryCount);
  TDVETablePageMapsManager(const TDVETablePageMapsManager&) = delete;
  TDVETablePageMapsManager& operator=(const TDVETablePageMapsManager&) = delete;

  // A new page of that kind for the table, held for the caller (who puts
  // it back). Its slot keeps the value it had (0xFFFF for a fresh one).
  TDVEPage* AddPage(int32_t sessionID, TDVETablePageType tablePageType);
  // Empties the page's slot; the caller frees the page.
  void RemovePage(int32_t sessionID, int32_t pageNo, TDVETablePageType tablePageType);
  // A page of that kind with room, taken for update, or a new page. For
  // rows size is the rows-per-page limit (a page with fewer rows wins), for
  // items the bytes needed (a page with at least that many free wins).
  // pageRecordCount receives the slot's value, 0xFFFF for a new page.
  TDVEPage* GetPageForAddingNewData(int32_t sessionID, TDVETablePageType tablePageType, uint16_t size,
                                    uint16_t& pageRecordCount);

  // Row-begin pages in page order; -1 when there is none.
  int32_t GetFirstRowBeginPageNo(int32_t sessionID);
  int32_t GetLastRowBeginPageNo(int32_t sessionID);
  int32_t GetNextRowBeginPageNo(int32_t sessionID, int32_t pageNo);
  int32_t GetPriorRowBeginPageNo(int32_t sessionID, int32_t pageNo);
  // Rows in row pages before the record's page; -1 when the map has no
  // page or the page lies beyond it.
  int64_t GetRecNoByRecordID(int32_t sessionID, const TDVERecordID& recordID);
  // The page holding the 0-based row recNo and, in PageItemNo, the row's
  // ordinal among that page's rows; PageNo -1 when there is none.
  TDVERecordID GetRecordIDByRecNo(int32_t sessionID, int64_t recNo);
  int64_t GetRecordCount() const;
  // Frees every page of the map's rows and values and the map pages.
  void Empty(int32_t sessionID);

  // 11773 to 11775 reading, 11770 to 11772 writing; a map that cannot hold
  // together raises 11774.
  void LoadFileFromStream(platform::TStream& stream);
  void SaveFileToStream(platform::TStream& stream) const;

  // Whether the map has a slot for the page.
  bool CoversPage(int32_t pageNo) const { return pageNo >= 0 && pageNo / FPFSItemsPerPage < FTablePFSPageCount; }
  // One slot: 10515 beyond the map.
  void GetPageTypeAndRecordCount(int32_t sessionID, int32_t pageNo, TDVETablePageType& tablePageType,
                                 uint16_t& pageRecordCount);
  // Writes a slot's value, keeping the map item's row count (for row-start
  // slots): 10513 beyond the map.
  void SetPageRecordCount(int32_t sessionID, int32_t pageNo, TDVETablePageType tablePageType, uint16_t value);

  uint16_t PFSItemsPerPage() const { return FPFSItemsPerPage; }
  int32_t PageCount() const { return FPageCount; }
  int32_t TablePFSPageCount() const { return FTablePFSPageCount; }
  const std::vector<TDVETablePFSPageMapItem>& Items() const { return FTablePFSPageMapItems; }
  int32_t RandomSearchRetryCount() const { return FRandomSearchRetryCount; }
  // The slot range of map item index: 0 to LastSlot (-1 when none).
  int32_t LastSlot(int32_t index) const;

  // The cache state type of a page kind.
  static TDVEDBStateType StateTypeOf(TDVETablePageType tablePageType);
  // Reads slot values and kinds out of a map page's data.
  uint16_t SlotValue(const uint8_t* pfsData, int32_t slot) const {
    return platform::GetU16(pfsData + disktable::kPFSValueSize * slot);
  }
  TDVETablePageType ReadPageType(const uint8_t* pfsData, int32_t slot) const {
    const uint8_t bits = pfsData[FPageTypeOffset + slot / 4];
    return static_cast<TDVETablePageType>((bits >> (2 * (slot % 4))) & 3);
  }

 private:
  void AddPFSPageToMap(int32_t pageNo);
  void InitPFSPage(TDVEPage& page);
  void SetPageType(int32_t sessionID, int32_t pageNo, TDVETablePageType tablePageType);
  uint16_t GetPageRecordCount(int32_t sessionID, int32_t pageNo);
  // The first fitting slot from slot from to lastSlot.
  bool FindPageInPFSPage(const uint8_t* pfsData, int32_t from, int32_t lastSlot, uint16_t size,
                         TDVETablePageType tablePageType, uint16_t& value, int32_t& slot) const;
  // Room summaries: per map page and block of kRoomBlock slots, bounds of
  // the most and the fewest a slot of each kind holds, so that a search for
  // room passes over blocks (and map pages) where no slot can fit. A slot
  // write here only widens its block's bounds (never hiding room); a search
  // sums up again the blocks it passed without a fit. Dropped on a reload,
  // an emptying, or a search or write by another session, in another
  // table state or after a rollback of the cache's private pages.
  static constexpr int32_t kRoomBlock = 64;
  bool RoomSummariesMatch(int32_t sessionID) const {
    return sessionID == FRoomSession && State() == FRoomState && LTableData->PageCancelCount() == FRoomCancels;
  }
  void ForgetRoomSummaries();
  // The summaries for sessionID's view, dropped first when made for another.
  void UseRoomSummariesOf(int32_t sessionID);
  bool HasRoomSummary(int32_t index) const {
    return index < static_cast<int32_t>(FRoomSummaries.size()) && !FRoomSummaries[index].empty();
  }
  void BuildRoomSummary(int32_t index, const uint8_t* pfsData);
  void UpdateRoomBlock(int32_t sessionID, int32_t index, int32_t slot, const uint8_t* pfsData);
  // Sums up again the blocks of slots fromSlot to toSlot.
  void SummarizeRoomBlocks(int32_t index, int32_t fromSlot, int32_t toSlot, const uint8_t* pfsData);
  // The first slot of the first block of the map page that may hold a
  // fitting slot at or before lastSlot; -1 when none can.
  int32_t FirstRoomyBlockStart(int32_t index, int32_t lastSlot, uint16_t size, TDVETablePageType tablePageType) const;
  // Where the search of a map page may begin: the last find of that kind
  // there when it covers the request, else the summaries' first roomy
  // block (-1 when none can fit).
  int32_t SearchStart(int32_t index, int32_t lastSlot, uint16_t size, TDVETablePageType tablePageType) const;
  // A slot written with a value that might fit ends the finds it lies
  // before; the find's own slot gives it its new value.
  void FollowSlotWrite(int32_t index, int32_t slot, const uint8_t* pfsData);
  static bool Fits(TDVETablePageType tablePageType, uint16_t value, uint16_t size) {
    return value != disktable::kEmptySlot && (tablePageType == tptRowStart ? value < size : value >= size);
  }
  // The map index of a page number, or errorCode past the map.
  int32_t CheckedIndex(int32_t pageNo, int32_t errorCode) const;
  TDVEHeldPage ReadPFSPage(int32_t sessionID, int32_t index, bool forUpdate);
  void SetSlotValue(uint8_t* pfsData, int32_t slot, uint16_t value) const {
    platform::PutU16(pfsData + disktable::kPFSValueSize * slot, value);
  }
  // The last used row-start slot at or below slot of item index, walking
  // down through the earlier items; -1 when none.
  int32_t FindRowBeginDownFrom(int32_t sessionID, int32_t index, int32_t slot);
  // Grows the map so that it covers page pageNo.
  void GrowMapTo(int32_t sessionID, int32_t pageNo);
  uint32_t State() const { return LTableData->CurrentTableState(); }

  TDVEDiskTableAccess* LTableData;  // the owning table; not owned
  uint16_t FPFSItemsPerPage = 0;
  uint16_t FPageTypeOffset = 0;
  int32_t FRandomSearchRetryCount;
  int32_t FPageCount = 0;
  int32_t FTablePFSPageCount = 0;
  std::vector<TDVETablePFSPageMapItem> FTablePFSPageMapItems;
  // Per map page (empty when not made): per block, per kind, the most then
  // the fewest (-1 and 0x10000 when no slot of that kind is in use).
  std::vector<std::vector<int32_t>> FRoomSummaries;
  // Per kind, the last find of a search in the same view as the summaries:
  // no slot of map page Index before Slot fits a request of Size (rows) or
  // of Size bytes or more (items), so that the next such search starts at
  // Slot; Value is what the slot holds since (kEmptySlot once it holds
  // another kind), so that a search it fits reads no map page. A copy's
  // rows search the same page row after row.
  struct TKeptFind {
    int32_t Index = -1;
    int32_t Slot = 0;
    uint16_t Size = 0;
    uint16_t Value = disktable::kEmptySlot;
  };
  TKeptFind FKeptFinds[4];
  int32_t FRoomSession = -1;
  uint32_t FRoomState = 0;
  uint64_t FRoomCancels = 0;  // the cache's rollbacks when they were made
};

}  // namespace dve

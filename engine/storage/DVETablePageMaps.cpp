/*
 * Keeps the map of a table's pages: a 16-bit value and a two-bit type per page number, stored in
 * map pages that each cover a fixed range of numbers. A page number divided by FPFSItemsPerPage
 * gives the map page, and the remainder gives the slot in it. AddPage extends the map and notes
 * the type, SetPageRecordCount writes the value, and the searches and row walks read both. Memory
 * holds the list of map pages with their row totals, so ranges without rows need no reading, and
 * the room summaries and kept finds that shorten GetPageForAddingNewData for one session's view.
 */
#include "engine/storage/DVETablePageMaps.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_set>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskTableFormat.h"
#include "engine/storage/DVEPageManager.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Streams.h"

using platform::GetI32, platform::PutI32;

namespace dve {

using namespace disktable;

namespace {

constexpr char16_t kInvalidPageNoCount[] = u"Invalid PageNo = %d, Count = %d";

}  // namespace

TDVETablePageMapsManager::TDVETablePageMapsManager(TDVEDiskTableAccess* aTableData, int32_t aRandomSearchRetryCount)
    : LTableData(aTableData), FRandomSearchRetryCount(aRandomSearchRetryCount) {
  if (!LTableData) throw EDVEException(10500, u"Nil pointer occured");
  if (!LTableData->HasDatabaseData()) throw EDVEException(10501, u"Nil pointer occured");
  TDVEPageManager* pageManager = LTableData->GetPageManager();
  if (!pageManager) throw EDVEException(10502, u"Nil pointer occured");
  const int32_t n = disktable::PFSItemsPerPage(pageManager->PageDataSize());
  // A store too small for one slot would make every page number divide by 0.
  if (n < 1) throw EDVEException(10502, u"Invalid page data size = %d", {pageManager->PageDataSize()});
  FPFSItemsPerPage = static_cast<uint16_t>(n);
  // The types follow the values: two bytes per slot, then four types to a byte. With 1000 slots
  // the types begin at offset 2000 and take 250 bytes.
  FPageTypeOffset = static_cast<uint16_t>(2 * n);
}

// Types other than varchar and BLOB are stored as row pages.
TDVEDBStateType TDVETablePageMapsManager::StateTypeOf(TDVETablePageType tablePageType) {
  switch (tablePageType) {
    case tptVarchar:
      return dbstVarchar;
    case tptBLOB:
      return dbstBLOB;
    default:
      return dbstRow;
  }
}

// Gives the last slot in use of a map page, or -1, with which the callers' loops do not run at
// all. Earlier map pages are full; the last one ends with the table. With 1000 slots, FPageCount
// 2500 and three map pages, index 1 gives 999 and index 2 gives 2499 - 2000 = 499.
int32_t TDVETablePageMapsManager::LastSlot(int32_t index) const {
  if (index < 0 || index >= FTablePFSPageCount) return -1;
  if (index < FTablePFSPageCount - 1) return FPFSItemsPerPage - 1;
  const int64_t last = static_cast<int64_t>(FPageCount) - 1 - static_cast<int64_t>(index) * FPFSItemsPerPage;
  return static_cast<int32_t>(std::clamp<int64_t>(last, -1, FPFSItemsPerPage - 1));
}

int32_t TDVETablePageMapsManager::CheckedIndex(int32_t pageNo, int32_t errorCode) const {
  // Negative numbers are caught before the division, which rounds towards 0: -5 / 1000 is 0 and
  // would pass for the first map page. The check is against the range the map covers, not against
  // FPageCount.
  const int32_t index = pageNo < 0 ? -1 : pageNo / FPFSItemsPerPage;
  if (index < 0 || index >= FTablePFSPageCount)
    throw EDVEException(errorCode, kInvalidPageNoCount, {index, FTablePFSPageCount});
  return index;
}

TDVEHeldPage TDVETablePageMapsManager::ReadPFSPage(int32_t sessionID, int32_t index, bool forUpdate) {
  // The index is used as it comes, so callers check it first or take it from a loop over the list.
  const int32_t pageNo = FTablePFSPageMapItems[index].PageNo;
  return forUpdate ? LTableData->PageForUpdate(sessionID, pageNo, dbstTablePFS, State())
                   : LTableData->ReadPage(sessionID, pageNo, dbstTablePFS, State());
}

void TDVETablePageMapsManager::AddPFSPageToMap(int32_t pageNo) {
  if (FTablePFSPageCount < 0) throw EDVEException(10703, u"Invalid PageNo = %d", {FTablePFSPageCount});
  // A map page listed twice would serve two ranges, and a write for one would change the other.
  for (int32_t i = 0; i < FTablePFSPageCount; ++i) {
    if (FTablePFSPageMapItems[i].PageNo == pageNo)
      throw EDVEException(10480,
                          u"Error - cannot add table PFS page. PageCount = %d, No = %d, Item[No].PageNo = %d, "
                          u"PageNo = %d",
                          {FTablePFSPageCount, i, FTablePFSPageMapItems[i].PageNo, pageNo});
  }
  // The new item describes the next range, whatever its page number.
  FTablePFSPageMapItems.push_back({pageNo, 0});
  ++FTablePFSPageCount;
}

// Appends the page to the list as well as filling it, so pages must arrive here in the order of
// the ranges they are to cover.
void TDVETablePageMapsManager::InitPFSPage(TDVEPage& page) {
  page.SetObjectID(LTableData->GetTableID());
  page.SetPageType(kPageTypePFS);
  page.SetNextPageNo(-1);
  AddPFSPageToMap(page.PageNo());
  uint8_t* data = page.PageData();
  // Each value starts as 0xFFFF and each type as 0; the zeros also cover the bytes left over
  // behind the types.
  std::memset(data, 0xFF, static_cast<size_t>(FPageTypeOffset));
  std::memset(data + FPageTypeOffset, 0, static_cast<size_t>(page.PageDataSize() - FPageTypeOffset));
}

void TDVETablePageMapsManager::GrowMapTo(int32_t sessionID, int32_t pageNo) {
  // This is pageNo / FPFSItemsPerPage + 1. With 1000 slots, page 1999 needs two map pages and page
  // 2000 needs three. The sum is made in 64 bits so that it cannot overflow near the largest page
  // number.
  const int64_t needed = (static_cast<int64_t>(pageNo) + FPFSItemsPerPage) / FPFSItemsPerPage;
  if (needed <= FTablePFSPageCount) return;
  const auto k = static_cast<uint32_t>(needed - FTablePFSPageCount);
  if (k < 2) {
    TDVEHeldPage page(*LTableData, LTableData->AddPage(sessionID, dbstTablePFS, State(), false));
    InitPFSPage(*page.get());
    return;
  }
  TDVEPageArray pages(0, static_cast<int32_t>(k), 100);
  // Not held by AddPages: each page is held once below while it is filled.
  LTableData->AddPages(pages, k, true, sessionID, dbstTablePFS, State(), true);
  // The items must follow one another: a page that cannot be prepared ends
  // the growth rather than leave a hole that would shift later ranges.
  for (int32_t i = 0; i < pages.ItemCount(); ++i) {
    TDVEHeldPage page = LTableData->PageToOverwrite(sessionID, pages.Items(i), dbstTablePFS, State());
    InitPFSPage(*page.get());
  }
}

TDVEPage* TDVETablePageMapsManager::AddPage(int32_t sessionID, TDVETablePageType tablePageType) {
  TDVEHeldPage page(*LTableData, LTableData->AddPage(sessionID, StateTypeOf(tablePageType), State(), false));
  const int32_t pageNo = page->PageNo();
  // A number below FPageCount is one used before, and its slot exists already. Otherwise the map
  // grows first, since SetPageType throws for a page outside it, and FPageCount moves only after
  // the growth has succeeded.
  if (pageNo >= FPageCount) {
    GrowMapTo(sessionID, pageNo);
    FPageCount = pageNo + 1;
  }
  // Only the type is written. The slot's value is left to the caller, who sets it through
  // SetPageRecordCount.
  SetPageType(sessionID, pageNo, tablePageType);
  // The page goes to the caller still held.
  return page.Release();
}

void TDVETablePageMapsManager::RemovePage(int32_t sessionID, int32_t pageNo, TDVETablePageType tablePageType) {
  // Only the map slot is emptied; the page itself is not given back here. The type bits stay,
  // which does no harm because readers test the value for kEmptySlot as well.
  SetPageRecordCount(sessionID, pageNo, tablePageType, kEmptySlot);
}

void TDVETablePageMapsManager::SetPageType(int32_t sessionID, int32_t pageNo, TDVETablePageType tablePageType) {
  const int32_t index = CheckedIndex(pageNo, 10512);
  const int32_t slot = pageNo % FPFSItemsPerPage;
  TDVEHeldPage pfs = ReadPFSPage(sessionID, index, true);
  uint8_t& bits = pfs->PageData()[FPageTypeOffset + slot / 4];
  // Slot 6 has its type in the second type byte (6 / 4 = 1), shifted by 2 * (6 % 4) = 4 bits. The
  // mask clears just these two bits and leaves the three neighbours alone.
  const int shift = 2 * (slot % 4);
  bits = static_cast<uint8_t>((bits & ~(3 << shift)) | ((static_cast<int>(tablePageType) & 3) << shift));
  // A new type moves the slot's value to another kind, so the summaries must hear of it even
  // though the value is unchanged.
  UpdateRoomBlock(sessionID, index, slot, pfs->PageData());
}

// The value means rows on the page for tptRowStart, and room that is left for the other types, as
// the searches compare it. The type passed must be the one stored by SetPageType: the row total
// goes by the argument, while the walks go by the stored type.
void TDVETablePageMapsManager::SetPageRecordCount(int32_t sessionID, int32_t pageNo, TDVETablePageType tablePageType,
                                                  uint16_t value) {
  const int32_t index = CheckedIndex(pageNo, 10513);
  const int32_t slot = pageNo % FPFSItemsPerPage;
  // A statement's rows write the same map page row after row: while the
  // cache holds it for the session, it changes in place, with no get and put.
  TDVEHeldPage pfs(*LTableData, nullptr);
  // A page found this way is not put in pfs, so nothing is given back for it at the end. The null
  // pfs is filled only when the page has to be fetched.
  TDVEPage* held = LTableData->HeldPageForUpdate(sessionID, FTablePFSPageMapItems[index].PageNo, dbstTablePFS, State());
  if (!held) {
    pfs = ReadPFSPage(sessionID, index, true);
    held = pfs.get();
  }
  uint8_t* data = held->PageData();
  const uint16_t old = SlotValue(data, slot);
  // The total moves by the difference: 5 to 7 adds 2, empty to 3 adds 3, 5 to empty takes 5 away,
  // and empty to empty changes nothing. kEmptySlot is a mark and must never enter the sum as a
  // number.
  if (tablePageType == tptRowStart) {
    int32_t delta = 0;
    if (value == kEmptySlot && old != kEmptySlot) {
      delta = -old;
    } else if (value != kEmptySlot && old != kEmptySlot) {
      delta = value - old;
    } else if (value != kEmptySlot) {
      delta = value;
    }
    FTablePFSPageMapItems[index].PageRecordCount += delta;
  }
  SetSlotValue(data, slot, value);
  UpdateRoomBlock(sessionID, index, slot, data);
}

uint16_t TDVETablePageMapsManager::GetPageRecordCount(int32_t sessionID, int32_t pageNo) {
  const int32_t index = CheckedIndex(pageNo, 10515);
  TDVEHeldPage pfs = ReadPFSPage(sessionID, index, false);
  // A slot without a page comes back as kEmptySlot, which is not the same as a page with 0 rows.
  return SlotValue(pfs->PageData(), pageNo % FPFSItemsPerPage);
}

void TDVETablePageMapsManager::GetPageTypeAndRecordCount(int32_t sessionID, int32_t pageNo,
                                                         TDVETablePageType& tablePageType, uint16_t& pageRecordCount) {
  const int32_t index = CheckedIndex(pageNo, 10515);
  const int32_t slot = pageNo % FPFSItemsPerPage;
  TDVEHeldPage pfs = ReadPFSPage(sessionID, index, false);
  tablePageType = ReadPageType(pfs->PageData(), slot);
  pageRecordCount = SlotValue(pfs->PageData(), slot);
}

// Summaries and finds are only a shortcut, so dropping them is possible at any time and costs no
// more than reading map pages again.
void TDVETablePageMapsManager::ForgetRoomSummaries() {
  FRoomSummaries.clear();
  for (TKeptFind& find : FKeptFinds) find = {};
  FRoomSession = -1;
}

// What was summed up holds for one session, one table state and one count of page cancels. If one
// of them differs, the summaries are dropped here and built again as the searches read the map
// pages.
void TDVETablePageMapsManager::UseRoomSummariesOf(int32_t sessionID) {
  if (RoomSummariesMatch(sessionID)) return;
  ForgetRoomSummaries();
  FRoomSession = sessionID;
  FRoomState = State();
  FRoomCancels = LTableData->PageCancelCount();
}

namespace {

// These mark a kind with no page in a block. A most of -1 is below every size, even 0, and a least
// of 0x10000 is above every 16-bit size, so neither test can pass.
constexpr int32_t kNoMost = -1;
constexpr int32_t kNoLeast = 0x10000;
constexpr int32_t kRoomKinds = 4;
// An entry holds the greatest value of each kind, then the least value of each kind.
constexpr int32_t kRoomEntry = 2 * kRoomKinds;

}  // namespace

void TDVETablePageMapsManager::BuildRoomSummary(int32_t index, const uint8_t* pfsData) {
  if (index >= static_cast<int32_t>(FRoomSummaries.size())) FRoomSummaries.resize(static_cast<size_t>(index) + 1);
  // Rounded up so that a last, partly filled block has an entry too.
  const int32_t blocks = (FPFSItemsPerPage + kRoomBlock - 1) / kRoomBlock;
  // The entries must exist before SummarizeRoomBlocks runs, as it returns at once for a map page
  // without a summary.
  FRoomSummaries[index].assign(static_cast<size_t>(blocks) * kRoomEntry, 0);
  SummarizeRoomBlocks(index, 0, FPFSItemsPerPage - 1, pfsData);
}

// Keeps the finds true after a write. A find says that Slot is the first slot of its map page to
// fit Size, so a write behind it cannot matter, while one at or before it can.
void TDVETablePageMapsManager::FollowSlotWrite(int32_t index, int32_t slot, const uint8_t* pfsData) {
  const uint16_t v = SlotValue(pfsData, slot);
  const int kind = static_cast<int>(ReadPageType(pfsData, slot));
  for (int k = 0; k < kRoomKinds; ++k) {
    TKeptFind& find = FKeptFinds[k];
    if (find.Index != index || slot > find.Slot) continue;
    if (slot == find.Slot) {
      // The find stays even if its slot no longer fits: nothing before it fits either, so it still
      // serves as the place to start.
      find.Value = kind == k ? v : kEmptySlot;
    } else if (kind == k && Fits(static_cast<TDVETablePageType>(k), v, find.Size)) {
      find = {};
    }
  }
}

void TDVETablePageMapsManager::UpdateRoomBlock(int32_t sessionID, int32_t index, int32_t slot, const uint8_t* pfsData) {
  if (!RoomSummariesMatch(sessionID)) {
    // Written in another view: what was summed up may no longer hold.
    ForgetRoomSummaries();
    return;
  }
  FollowSlotWrite(index, slot, pfsData);
  if (!HasRoomSummary(index)) return;
  // Only widened: what the slot held before may still count in its block's
  // bounds, which then promise room that a search does not find. The search
  // sums up again the blocks it passed without a fit.
  const uint16_t v = SlotValue(pfsData, slot);
  if (v == kEmptySlot) return;
  int32_t* entry = FRoomSummaries[index].data() + static_cast<ptrdiff_t>(slot / kRoomBlock) * kRoomEntry;
  const int k = static_cast<int>(ReadPageType(pfsData, slot));
  // If a block's most is 300 and the slot that gave it falls to 50, the bound stays at 300. That
  // costs a search that finds nothing, but it never hides room that is there.
  entry[k] = std::max<int32_t>(entry[k], v);
  entry[kRoomKinds + k] = std::min<int32_t>(entry[kRoomKinds + k], v);
}

// Works out afresh the exact bounds of each block touched by the slots given. Blocks are always
// done whole, even when fromSlot or toSlot lies in the middle of one.
void TDVETablePageMapsManager::SummarizeRoomBlocks(int32_t index, int32_t fromSlot, int32_t toSlot,
                                                   const uint8_t* pfsData) {
  if (!HasRoomSummary(index)) return;
  for (int32_t b = fromSlot / kRoomBlock, last = toSlot / kRoomBlock; b <= last; ++b) {
    int32_t* entry = FRoomSummaries[index].data() + static_cast<ptrdiff_t>(b) * kRoomEntry;
    std::fill(entry, entry + kRoomKinds, kNoMost);
    std::fill(entry + kRoomKinds, entry + kRoomEntry, kNoLeast);
    // The last block may be shorter than kRoomBlock and must not read on into the type bytes.
    for (int32_t j = b * kRoomBlock, end = std::min<int32_t>(j + kRoomBlock, FPFSItemsPerPage); j < end; ++j) {
      const uint16_t v = SlotValue(pfsData, j);
      if (v == kEmptySlot) continue;
      const int kind = static_cast<int>(ReadPageType(pfsData, j));
      entry[kind] = std::max<int32_t>(entry[kind], v);
      entry[kRoomKinds + kind] = std::min<int32_t>(entry[kRoomKinds + kind], v);
    }
  }
}

int32_t TDVETablePageMapsManager::FirstRoomyBlockStart(int32_t index, int32_t lastSlot, uint16_t size,
                                                       TDVETablePageType tablePageType) const {
  const std::vector<int32_t>& summary = FRoomSummaries[index];
  const int k = static_cast<int>(tablePageType) & 3;
  const bool rows = tablePageType == tptRowStart;
  const int32_t blocks = static_cast<int32_t>(summary.size() / kRoomEntry);
  for (int32_t b = 0; b < blocks && b * kRoomBlock <= lastSlot; ++b) {
    const int32_t* entry = summary.data() + static_cast<ptrdiff_t>(b) * kRoomEntry;
    // A row page fits while it has fewer rows than size, so the block's least decides; other pages
    // need at least size left, so the most decides. For room of 100 and blocks with a most of 40,
    // 90 and 300, the third block's first slot is returned.
    if (rows ? entry[kRoomKinds + k] < size : entry[k] >= size) return b * kRoomBlock;
  }
  return -1;
}

// Returns the slot to start from, -1 when the map page cannot have a fit, or 0 when nothing is
// known and it must be searched from the front.
int32_t TDVETablePageMapsManager::SearchStart(int32_t index, int32_t lastSlot, uint16_t size,
                                              TDVETablePageType tablePageType) const {
  const TKeptFind& find = FKeptFinds[static_cast<int>(tablePageType) & 3];
  // What has no room for 100 has none for 150, so a find for a smaller size also rules out the
  // slots before it. For rows a find is used only for the same size.
  const bool covered = tablePageType == tptRowStart ? size == find.Size : size >= find.Size;
  if (find.Index == index && covered) return find.Slot <= lastSlot ? find.Slot : -1;
  return HasRoomSummary(index) ? FirstRoomyBlockStart(index, lastSlot, size, tablePageType) : 0;
}

// Returns the first slot from the given one on that has the type and fits. On false, value and
// slot are left untouched.
bool TDVETablePageMapsManager::FindPageInPFSPage(const uint8_t* pfsData, int32_t from, int32_t lastSlot, uint16_t size,
                                                 TDVETablePageType tablePageType, uint16_t& value,
                                                 int32_t& slot) const {
  const bool rows = tablePageType == tptRowStart;
  auto fits = [&](int32_t j) {
    const uint16_t v = SlotValue(pfsData, j);
    return v != kEmptySlot && ReadPageType(pfsData, j) == tablePageType && (rows ? v < size : v >= size);
  };
  int32_t j = from;
  // A search from a kept find mostly ends at its first slot; the groups of
  // eight below begin at a multiple of eight.
  for (; j <= lastSlot && (j == from || j % 8 != 0); ++j) {
    if (fits(j)) {
      value = SlotValue(pfsData, j);
      slot = j;
      return true;
    }
  }
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Every insert looks through the whole map page, one slot per page of the
  // file: eight slots at a time skip the pages that cannot take the data.
  // Slot j's value is the j-th 16-bit word; its kind is bits 2j and 2j+1 of
  // the 16 kind bits of a group of eight.
  using TLanes = uint16_t __attribute__((vector_size(16)));
  constexpr int kLanes = 8;
  constexpr TLanes kindMask = {3 << 0, 3 << 2, 3 << 4, 3 << 6, 3 << 8, 3 << 10, 3 << 12, 3 << 14};
  // The kind's two bits in each of the eight places.
  const TLanes kind = kindMask & static_cast<uint16_t>(0x5555u * (static_cast<unsigned>(tablePageType) & 3u));
  const TLanes limit = TLanes{} + size;
  const TLanes empty = TLanes{} + kEmptySlot;
  // A group is taken only if all eight slots are in use; the rest is left to the loop below.
  for (; j + kLanes - 1 <= lastSlot; j += kLanes) {
    TLanes values;
    std::memcpy(&values, pfsData + kPFSValueSize * j, sizeof values);
    uint16_t kindBits;
    std::memcpy(&kindBits, pfsData + FPageTypeOffset + j / 4, sizeof kindBits);
    // Every lane gets the same 16 bits and masks out the pair of its own slot.
    const TLanes kinds = (TLanes{} + kindBits) & kindMask;
    const auto candidates = (values != empty) & (kinds == kind) & (rows ? (values < limit) : (values >= limit));
    uint64_t any[2];
    std::memcpy(any, &candidates, sizeof any);
    if ((any[0] | any[1]) == 0) continue;
    // The group has at least one fit. The loop below starts at its first slot and picks the exact
    // one, so the order of the slots is kept.
    break;
  }
#endif
  for (; j <= lastSlot; ++j) {
    if (fits(j)) {
      value = SlotValue(pfsData, j);
      slot = j;
      return true;
    }
  }
  return false;
}

// Finds a page with room for the caller, or adds one. For tptRowStart, size is the row count a
// page must stay below; for other types it is the room needed. The page comes back held for
// update, with its map value in pageRecordCount, where kEmptySlot tells that it is new.
TDVEPage* TDVETablePageMapsManager::GetPageForAddingNewData(int32_t sessionID, TDVETablePageType tablePageType,
                                                            uint16_t size, uint16_t& pageRecordCount) {
  UseRoomSummariesOf(sessionID);
  const int32_t count = FTablePFSPageCount;
  const int32_t retries = std::max(FRandomSearchRetryCount, 0);
  // With 3 map pages and 3 retries, the indexes 2, 1 and 0 are all looked at. With 5 map pages the
  // last one is tried and then up to two drawn at random. An empty map counts as sequential, so
  // the remainder by count is never taken with 0.
  const bool sequential = retries >= count;
  std::vector<char> tried;
  if (!sequential) tried.assign(static_cast<size_t>(count), 0);
  for (int32_t t = 0; t < retries && (!sequential || t < count); ++t) {
    int32_t index;
    if (t == 0) {
      // The last map page comes first: it covers the highest page numbers, among them those by
      // which the table has just grown.
      index = count - 1;
    } else if (sequential) {
      index = count - 1 - t;
    } else {
      index = platform::Random(2147483647) % count;
    }
    if (!sequential) {
      // A page drawn a second time is passed over, but the draw still uses up one of the retries.
      if (tried[static_cast<size_t>(index)]) continue;
      tried[static_cast<size_t>(index)] = 1;
    }
    uint16_t value = 0;
    int32_t slot = 0;
    bool found = false;
    const int32_t lastSlot = LastSlot(index);
    // A map page its summary shows without a fitting slot is not read, nor
    // one whose kept find fits.
    const int32_t from = SearchStart(index, lastSlot, size, tablePageType);
    const TKeptFind& find = FKeptFinds[static_cast<int>(tablePageType) & 3];
    // The kept find answers on its own, and no map page is read for it.
    if (from >= 0 && from == find.Slot && find.Index == index && Fits(tablePageType, find.Value, size)) {
      found = true;
      slot = from;
      value = find.Value;
    } else if (from >= 0) {
      TDVEHeldPage pfs = ReadPFSPage(sessionID, index, false);
      if (!HasRoomSummary(index)) BuildRoomSummary(index, pfs->PageData());
      found = FindPageInPFSPage(pfs->PageData(), from, lastSlot, size, tablePageType, value, slot);
      // The blocks passed promised room they did not have.
      const int32_t passedTo = found ? slot / kRoomBlock * kRoomBlock - 1 : lastSlot;
      if (passedTo >= from) SummarizeRoomBlocks(index, from, passedTo, pfs->PageData());
      // Nothing before from fitted (the find or the summaries said so), nor
      // anything passed up to the slot found.
      if (found) FKeptFinds[static_cast<int>(tablePageType) & 3] = {index, slot, size, value};
    }
    if (found) {
      const int32_t pageNo = index * FPFSItemsPerPage + slot;
      TDVEPage* page = LTableData->PageForUpdate(sessionID, pageNo, StateTypeOf(tablePageType), State()).Release();
      pageRecordCount = value;
      return page;
    }
  }
  // Reached when no map page tried had a fit. As only some of them may have been looked at, this
  // does not mean that the table has no room.
  TDVEPage* page = AddPage(sessionID, tablePageType);
  pageRecordCount = kEmptySlot;
  return page;
}

// Goes through the map from the front and returns the first row page, or -1. A range without rows
// is skipped by its total, unread. In a range that has rows, a row page with the value 0 can still
// be returned.
int32_t TDVETablePageMapsManager::GetFirstRowBeginPageNo(int32_t sessionID) {
  for (int32_t i = 0; i < FTablePFSPageCount; ++i) {
    if (FTablePFSPageMapItems[i].PageRecordCount <= 0) continue;
    TDVEHeldPage pfs = ReadPFSPage(sessionID, i, false);
    const uint8_t* data = pfs->PageData();
    for (int32_t j = 0, last = LastSlot(i); j <= last; ++j) {
      if (SlotValue(data, j) != kEmptySlot && ReadPageType(data, j) == tptRowStart) return i * FPFSItemsPerPage + j;
    }
  }
  return -1;
}

int32_t TDVETablePageMapsManager::GetLastRowBeginPageNo(int32_t sessionID) {
  // Slot and index start at their highest; the walk cuts the slot to the last one in use, and an
  // empty map gives index -1 and so -1.
  return FindRowBeginDownFrom(sessionID, FTablePFSPageCount - 1, FPFSItemsPerPage - 1);
}

int32_t TDVETablePageMapsManager::GetNextRowBeginPageNo(int32_t sessionID, int32_t pageNo) {
  int32_t index = 0;
  int32_t slot = 0;
  if (pageNo >= 0) {
    index = pageNo / FPFSItemsPerPage;
    // The search starts behind the given page. For page 1999 with 1000 slots the slot becomes
    // 1000, the inner loop does not run, and the search goes on at slot 0 of map page 2. A
    // negative pageNo starts at the front.
    slot = pageNo % FPFSItemsPerPage + 1;
  }
  for (; index < FTablePFSPageCount; ++index, slot = 0) {
    if (FTablePFSPageMapItems[index].PageRecordCount <= 0) continue;
    TDVEHeldPage pfs = ReadPFSPage(sessionID, index, false);
    const uint8_t* data = pfs->PageData();
    for (int32_t j = slot, last = LastSlot(index); j <= last; ++j) {
      if (SlotValue(data, j) != kEmptySlot && ReadPageType(data, j) == tptRowStart) return index * FPFSItemsPerPage + j;
    }
  }
  return -1;
}

int32_t TDVETablePageMapsManager::GetPriorRowBeginPageNo(int32_t sessionID, int32_t pageNo) {
  // No page comes before page 0.
  if (pageNo <= 0) return -1;
  const int32_t index = pageNo / FPFSItemsPerPage;
  // From beyond the map the walk starts at the end of the last range.
  if (index >= FTablePFSPageCount) return FindRowBeginDownFrom(sessionID, FTablePFSPageCount - 1, FPFSItemsPerPage - 1);
  // For the first page of a range the slot is -1: nothing is looked at there and the walk moves to
  // the range before.
  return FindRowBeginDownFrom(sessionID, index, pageNo % FPFSItemsPerPage - 1);
}

// Walks down from the given slot, then through the earlier map pages from their ends. The slot may
// lie beyond the pages in use, because it is cut to LastSlot before reading.
int32_t TDVETablePageMapsManager::FindRowBeginDownFrom(int32_t sessionID, int32_t index, int32_t slot) {
  for (; index >= 0; --index, slot = FPFSItemsPerPage - 1) {
    if (FTablePFSPageMapItems[index].PageRecordCount <= 0) continue;
    TDVEHeldPage pfs = ReadPFSPage(sessionID, index, false);
    const uint8_t* data = pfs->PageData();
    for (int32_t j = std::min(slot, LastSlot(index)); j >= 0; --j) {
      if (SlotValue(data, j) != kEmptySlot && ReadPageType(data, j) == tptRowStart) return index * FPFSItemsPerPage + j;
    }
  }
  return -1;
}

// Counts the rows on the pages before the record's page. The record's place within its own page is
// not added. With earlier ranges of 500 rows and pages of 60 rows before it in its own range, the
// result is 560.
int64_t TDVETablePageMapsManager::GetRecNoByRecordID(int32_t sessionID, const TDVERecordID& recordID) {
  if (FTablePFSPageCount <= 0 || recordID.PageNo < 0) return -1;
  const int32_t index = recordID.PageNo / FPFSItemsPerPage;
  if (index >= FTablePFSPageCount) return -1;
  int64_t total = 0;
  for (int32_t i = 0; i < index; ++i) total += FTablePFSPageMapItems[i].PageRecordCount;
  if (FTablePFSPageMapItems[index].PageRecordCount <= 0) return total;
  TDVEHeldPage pfs = ReadPFSPage(sessionID, index, false);
  const uint8_t* data = pfs->PageData();
  // The record's own page is not counted, and the count stops at the last slot in use even if the
  // page number lies beyond it.
  const int32_t end = std::min(recordID.PageNo % FPFSItemsPerPage, LastSlot(index) + 1);
  for (int32_t j = 0; j < end; ++j) {
    const uint16_t v = SlotValue(data, j);
    if (v != kEmptySlot && ReadPageType(data, j) == tptRowStart) total += v;
  }
  return total;
}

// Turns a row number counted from 0 into a page and a place on it, or gives page -1 when there is
// no such row. The totals in memory pick the map page, so only that one is read.
TDVERecordID TDVETablePageMapsManager::GetRecordIDByRecNo(int32_t sessionID, int64_t recNo) {
  TDVERecordID result{-1, 0};
  if (recNo < 0) return result;
  int64_t total = 0;
  int32_t index = 0;
  for (; index < FTablePFSPageCount; ++index) {
    const int32_t count = FTablePFSPageMapItems[index].PageRecordCount;
    if (total + count > recNo) break;
    total += count;
  }
  if (index >= FTablePFSPageCount) return result;
  TDVEHeldPage pfs = ReadPFSPage(sessionID, index, false);
  const uint8_t* data = pfs->PageData();
  for (int32_t j = 0, last = LastSlot(index); j <= last; ++j) {
    const uint16_t v = SlotValue(data, j);
    if (v == kEmptySlot || ReadPageType(data, j) != tptRowStart) continue;
    // With 500 rows in earlier ranges and pages of 60 and 80 here, row 620 passes the first page
    // (560) and falls into the second, as 560 + 80 is above 620. Its place there is 620 - 560 =
    // 60.
    if (total + v > recNo) {
      result.PageNo = index * FPFSItemsPerPage + j;
      result.PageItemNo = static_cast<uint16_t>(recNo - total);
      return result;
    }
    total += v;
  }
  return result;
}

int64_t TDVETablePageMapsManager::GetRecordCount() const {
  int64_t total = 0;
  // Needs no page to be read, as SetPageRecordCount keeps the totals current.
  for (const auto& item : FTablePFSPageMapItems) total += item.PageRecordCount;
  return total;
}

void TDVETablePageMapsManager::Empty(int32_t sessionID) {
  if (FTablePFSPageCount <= 0) return;
  std::vector<int32_t> numbers;
  std::unordered_set<int32_t> seen;
  // A page number is listed once, whichever of the two ways below brings it.
  auto add = [&](int32_t pageNo) {
    if (seen.insert(pageNo).second) numbers.push_back(pageNo);
  };
  for (int32_t i = 0; i < FTablePFSPageCount; ++i) {
    {
      TDVEHeldPage pfs = ReadPFSPage(sessionID, i, false);
      const uint8_t* data = pfs->PageData();
      for (int32_t j = 0, last = LastSlot(i); j <= last; ++j) {
        if (SlotValue(data, j) != kEmptySlot) add(i * FPFSItemsPerPage + j);
      }
    }
    // Map pages are added from the list, as they have to go with the pages they describe. The
    // block above has ended by now, so the map page is no longer in use here.
    add(FTablePFSPageMapItems[i].PageNo);
  }
  TDVEPageArray pages(0, 1, 100);
  pages.SetSize(static_cast<int32_t>(numbers.size()));
  for (size_t i = 0; i < numbers.size(); ++i) pages.SetItems(static_cast<int32_t>(i), numbers[i]);
  // The map is cleared only after the pages are removed. If the removal throws, the list still
  // describes the table.
  LTableData->RemovePages(pages, sessionID, dbstData, State(), 0);
  FTablePFSPageMapItems.clear();
  FTablePFSPageCount = 0;
  FPageCount = 0;
  ForgetRoomSummaries();
}

// Reads the page count, the number of map pages and one item per map page, and checks them before
// anything is returned. A bad map ends in an exception and never in a partly filled result.
TDVETablePFSMapFile DVEReadTablePFSMapFromStream(platform::TStream& stream, int32_t itemsPerPage) {
  uint8_t head[4];
  DVEReadBufferFromStream(head, 4, stream, 11773);
  const int32_t pageCount = GetI32(head);
  DVEReadBufferFromStream(head, 4, stream, 11774);
  const int32_t pfsCount = GetI32(head);
  // Multiplied in 64 bits, so that a damaged count cannot overflow and slip past the checks.
  const int64_t bytes = static_cast<int64_t>(pfsCount) * kPFSMapItemSize;
  const int64_t left = stream.Size() - stream.Position();
  // Tested before the buffer is allocated: a count larger than the rest of the stream must not ask
  // for memory. The map pages must also cover the table, so 2 of them with 1000 slots each are
  // refused for 2500 pages.
  if (pageCount < 0 || pfsCount < 0 || static_cast<int64_t>(pfsCount) * itemsPerPage < pageCount || bytes > left ||
      bytes > INT32_MAX)
    throw EDVEException(11774, u"Error reading table page map - invalid map. PageCount = %d, PFSPageCount = %d",
                        {pageCount, pfsCount});
  std::vector<uint8_t> raw(static_cast<size_t>(bytes));
  DVEReadBufferFromStream(raw.data(), static_cast<int32_t>(bytes), stream, 11775);
  TDVETablePFSMapFile map;
  map.PageCount = pageCount;
  map.Items.resize(static_cast<size_t>(pfsCount));
  std::unordered_set<int32_t> seen;
  for (int32_t i = 0; i < pfsCount; ++i) {
    TDVETablePFSPageMapItem& item = map.Items[i];
    item.PageNo = GetI32(raw.data() + kPFSMapItemSize * i);
    item.PageRecordCount = GetI32(raw.data() + kPFSMapItemSize * i + 4);
    // The same map page must not serve two ranges, a rule AddPFSPageToMap keeps for new pages.
    if (item.PageNo < 0 || item.PageRecordCount < 0 || !seen.insert(item.PageNo).second)
      throw EDVEException(11775,
                          u"Error reading table page map - invalid item. No = %d, PageNo = %d, PageRecordCount = %d",
                          {i, item.PageNo, item.PageRecordCount});
  }
  return map;
}

void TDVETablePageMapsManager::LoadFileFromStream(platform::TStream& stream) {
  // The map pages may have changed under a reload, even one that fails.
  ForgetRoomSummaries();
  // The map is read into a local first, so a failed read leaves the present list and counts as
  // they were.
  TDVETablePFSMapFile map = DVEReadTablePFSMapFromStream(stream, FPFSItemsPerPage);
  FPageCount = map.PageCount;
  // The count is taken before the items are moved away, and must equal the length of the list.
  FTablePFSPageCount = static_cast<int32_t>(map.Items.size());
  FTablePFSPageMapItems = std::move(map.Items);
}

// Writes the layout that DVEReadTablePFSMapFromStream expects: both counts, then page number and
// row total per item.
void TDVETablePageMapsManager::SaveFileToStream(platform::TStream& stream) const {
  uint8_t head[4];
  PutI32(head, FPageCount);
  DVEWriteBufferToStream(head, 4, stream, 11770);
  PutI32(head, FTablePFSPageCount);
  DVEWriteBufferToStream(head, 4, stream, 11771);
  // Saved with every row a statement changes: one buffer a thread.
  thread_local std::vector<uint8_t> raw;
  // The buffer keeps its memory between calls, so a save allocates only when the map has outgrown
  // it.
  raw.resize(static_cast<size_t>(FTablePFSPageCount) * kPFSMapItemSize);
  for (int32_t i = 0; i < FTablePFSPageCount; ++i) {
    PutI32(raw.data() + kPFSMapItemSize * i, FTablePFSPageMapItems[i].PageNo);
    PutI32(raw.data() + kPFSMapItemSize * i + 4, FTablePFSPageMapItems[i].PageRecordCount);
  }
  DVEWriteBufferToStream(raw.data(), static_cast<int32_t>(raw.size()), stream, 11772);
}

}  // namespace dve

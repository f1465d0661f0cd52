// Varchar and BLOB items of a disk table: item pages with their directory,
// item chains, and the moves of varchar and BLOB fields between record
// buffers and disk rows.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <vector>

#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVECompressBuffers.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/DVEBLOBValueFormat.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskRecordManager.h"
#include "engine/storage/DVEDiskTableFormat.h"
#include "engine/storage/DVEPageManager.h"
#include "engine/storage/DVERecordBuffer.h"
#include "platform/rtl/ByteOrder.h"

using platform::GetI32, platform::GetI64, platform::GetU16, platform::PutI32, platform::PutI64, platform::PutU16;

namespace dve {

using namespace disktable;

namespace {

// Stores the variable-length values of a disk table as items and finds them again through a record
// ID kept in the row. Small items share a page whose directory grows from the page end towards the
// items, while a larger item takes a chain of whole pages. A field write builds the item header,
// packs the bytes where the field asks for it, and puts the new reference into the disk row; a
// field read follows that reference back to the bytes. Three caches (directory walks per thread,
// the item page last written, the texts an update has read) save work and are checked before use.
constexpr char16_t kInvalidPageType[] = u"Error - invalid page type = %d, table name = '%s', pageNo = %d";

bool IsVarcharField(const TDVEFieldDef& f) {
  return IsVarcharBaseFieldType(f.BaseFieldType);
}

// The kind names the item's pages in the table's page map; ItemStateType gives the matching state
// type for reading and locking the same pages. Both must be derived from the same isVarchar flag
// for one item.
TDVETablePageType ItemKind(bool isVarchar) {
  return isVarchar ? tptVarchar : tptBLOB;
}
TDVEDBStateType ItemStateType(bool isVarchar) {
  return isVarchar ? dbstVarchar : dbstBLOB;
}

// A BLOB item's block count and plain size are never negative (a varchar
// item marks itself with its block count): a damaged header must not give
// the value a negative size.
// The table's name is asked for only by the error: a read of a sound item
// makes no copy of it.
template <class TableName>
void CheckBLOBItemHeader(const TDVEDiskItemHeader& header, bool isVarchar, const TableName& tableName,
                         const TDVERecordID& reference) {
  if (isVarchar || (header.NumBlocks >= 0 && header.UncompressedSize >= 0)) return;
  throw EDVEException(10516,
                      u"Error reading item - invalid item header. TableName = '%s', PageNo = %d, ItemNo = %d, "
                      u"NumBlocks = %d, UncompressedSize = %d",
                      {tableName(), reference.PageNo, static_cast<int32_t>(reference.PageItemNo), header.NumBlocks,
                       header.UncompressedSize});
}

// A block of at least size bytes (a given one that is large enough stays).
uint8_t* EnsureBuffer(TDVEMemoryBlock& buffer, int64_t size) {
  if (size <= 0) return buffer.data();
  // Growing swaps in a new block, so bytes held before are not carried over; callers fill the
  // buffer from its start.
  if (buffer.size() < size) buffer = TDVEMemoryBlock(size);
  return buffer.data();
}

// The last item directories this thread walked without fault, by their
// bytes: a read of an item page whose directory holds the same bytes finds
// the same entries and passes the same checks, so it looks its item up here
// instead of walking the directory again (scans read many items of one
// page in turn; a row's texts often lie on two or three pages, and an
// update reads them again beside the pages it writes). Keyed by content,
// an entry cannot go stale: the page number only says which entry a new
// walk of that page replaces.
struct TItemsDirectoryWalk {
  // Zero marks an entry that must not be used: a walk sets it to zero first and gives it the real
  // size after the directory has passed its checks.
  uint16_t PageDataSize = 0;
  int32_t PageNo = -1;
  uint64_t Generation = 0;       // a new one, unique among all threads', with every walk
  std::vector<uint8_t> Bytes;    // the item count and the entries
  std::vector<int32_t> Offsets;  // by item id: the item's offset, -1 for none
  std::vector<uint16_t> Sizes;   // by item id
};
constexpr size_t kKeptItemsDirectories = 4;
struct TItemsDirectoryWalks {
  TItemsDirectoryWalk Walks[kKeptItemsDirectories];
  // Moves on only when a page without an entry of its own is walked, so the entries are replaced
  // in turn.
  size_t NextVictim = 0;

  // Compares contents and ignores the page number. Two pages with the same directory can share one
  // entry, because item offsets follow from the directory alone: sizes 40 and 60 put the items at
  // 0 and 40 on either page.
  TItemsDirectoryWalk* Find(uint16_t pageDataSize, const uint8_t* directory, size_t size) {
    for (TItemsDirectoryWalk& w : Walks)
      if (w.PageDataSize == pageDataSize && w.Bytes.size() == size && std::memcmp(w.Bytes.data(), directory, size) == 0)
        return &w;
    return nullptr;
  }
  // The walk a navigation noted, while it holds what it held then.
  TItemsDirectoryWalk* Noted(const TDVEKeptItemsDirectory& note) {
    if (note.Walk >= kKeptItemsDirectories) return nullptr;
    TItemsDirectoryWalk& w = Walks[note.Walk];
    // The generation shows that the entry was not refilled since the note was taken. The size test
    // is needed as well: a refill that throws midway leaves the old generation in place over
    // offsets that are already changed, and only the zero size tells.
    return w.Generation == note.Generation && w.PageDataSize != 0 ? &w : nullptr;
  }
  size_t IndexOf(const TItemsDirectoryWalk& w) const { return static_cast<size_t>(&w - Walks); }
  // The entry a new walk of the page fills: the page's own, else the oldest.
  TItemsDirectoryWalk& ForWalk(int32_t pageNo) {
    // Refilling the page's own entry keeps a page that is written and read in turn from pushing
    // the other pages out.
    for (TItemsDirectoryWalk& w : Walks)
      if (w.PageNo == pageNo) return w;
    TItemsDirectoryWalk& w = Walks[NextVictim];
    NextVictim = (NextVictim + 1) % kKeptItemsDirectories;
    return w;
  }
};
// Each thread has its own walks, so they are read and filled without a lock.
thread_local TItemsDirectoryWalks tItemsDirectories;
// Shared by all threads so that a note holding an entry index and a generation from one thread
// cannot match another thread's entry at the same index. The first walk gets 1, so 0 belongs to no
// finished walk.
std::atomic<uint64_t> gItemsDirectoryWalks{0};

}  // namespace

void TDVEDiskItemHeader::Encode(uint8_t* out) const {
  PutI32(out + kItemNumBlocksOffset, NumBlocks);
  PutI64(out + kItemUncompressedSizeOffset, UncompressedSize);
  PutI64(out + kItemCompressedSizeOffset, CompressedSize);
}

// Takes the fields as they are stored and checks nothing; readers test the signs and compare the
// sizes with the directory or the file before they rely on them.
TDVEDiskItemHeader TDVEDiskItemHeader::Decode(const uint8_t* in) {
  TDVEDiskItemHeader h;
  h.NumBlocks = GetI32(in + kItemNumBlocksOffset);
  h.UncompressedSize = GetI64(in + kItemUncompressedSizeOffset);
  h.CompressedSize = GetI64(in + kItemCompressedSizeOffset);
  return h;
}

// ---- Item pages ----

TDVEDataItemsMap TDVEDiskRecordManager::ReadItemsMap(TDVEPage& page, int32_t nativeErrorCode) {
  TDVEDataItemsMap items;
  // The map is sized once the count has passed its check, then filled in directory order. That
  // order is also the order of the items' bytes on the page.
  WalkItemsMap(
      page, nativeErrorCode, [&](uint16_t count) { items.resize(count); },
      [&](uint16_t k, uint16_t id, uint16_t size) {
        items[k] = {id, size};
        return false;
      });
  return items;
}

// Goes through the directory in stored order: onCount is called once, before the first visit, and
// visit gets the index, id and size of an entry. A visit that returns true gets no further
// entries, but the remaining ones are still checked. A bad entry throws after earlier visits have
// run, so a caller that keeps what its visitor gathered must be able to discard a partial result.
template <class Count, class Visit>
void TDVEDiskRecordManager::WalkItemsMap(const TDVEPage& page, int32_t nativeErrorCode, Count&& onCount,
                                         Visit&& visit) {
  const uint8_t* data = page.PageData();
  const uint16_t count = GetU16(data + FPageDataSize - kItemCountSize);
  // Tested before the entry address is computed, since a count too large would put it before the
  // page data. Zero is refused too: a page loses its last item by being removed, so an items page
  // in use has at least one entry.
  if (count == 0 || kItemCountSize + kDataItemSize * static_cast<int32_t>(count) > FPageDataSize)
    throw EDVEException(nativeErrorCode, u"Invalid item count - ItemCount = %d", {static_cast<int32_t>(count)});
  onCount(count);
  // The count ends the page data and the entries lie directly before it, with entry 0 at the
  // lowest address.
  const uint8_t* entry = data + FPageDataSize - kItemCountSize - kDataItemSize * count;
  // Starts with the directory's own bytes, so the running sum shows when items and directory would
  // overlap.
  int64_t used = kItemCountSize + kDataItemSize * static_cast<int64_t>(count);
  bool done = false;
  for (uint16_t k = 0; k < count; ++k, entry += kDataItemSize) {
    const uint16_t id = GetU16(entry);
    const uint16_t size = GetU16(entry + 2);
    used += size;
    // Every item holds at least its header, and all of them fit the page.
    if (size < kItemHeaderSize || used > FPageDataSize)
      throw EDVEException(10534, u"Invalid item map - ItemCount = %d, DataSize = %d, PageNo = %d",
                          {static_cast<int32_t>(count), static_cast<int32_t>(size), page.PageNo()});
    if (!done) done = visit(k, id, size);
  }
}

// Writes the whole directory back from the page end without testing that it fits; the caller must
// have left room between the last item and the first entry.
void TDVEDiskRecordManager::WriteItemsMap(TDVEPage& page, const TDVEDataItemsMap& items) {
  uint8_t* data = page.PageData();
  const auto count = static_cast<int32_t>(items.size());
  uint8_t* entry = data + FPageDataSize - kItemCountSize - kDataItemSize * count;
  for (const TDVEDataItem& item : items) {
    PutU16(entry, item.ItemID);
    PutU16(entry + 2, item.DataSize);
    entry += kDataItemSize;
  }
  PutU16(data + FPageDataSize - kItemCountSize, static_cast<uint16_t>(count));
}

// Places the header and header.CompressedSize bytes from data, either on a shared items page or in
// a chain of its own, and returns where they went. On a shared page the reference holds the item's
// id, for a chain it holds item number 0. The bytes are stored as given, so any packing has to be
// done before the call.
TDVERecordID TDVEDiskRecordManager::WriteItem(int32_t sessionID, const TDVEDiskItemHeader& header, bool isVarchar,
                                              const uint8_t* data) {
  const TDVETablePageType kind = ItemKind(isVarchar);
  const int64_t total = header.CompressedSize + kItemHeaderSize;
  const int32_t tableID = LTableData->GetTableID();
  TDVERecordID reference;

  // Decides between the two layouts. ReplaceVarcharItem uses the same test, so it tries a rewrite
  // in place only for an item that would go to a shared page here.
  if (total < FPageDataSize - kItemPageOverhead) {
    // Stays kEmptySlot when the page holds no items yet and has to be set up below. The room asked
    // for covers the item and its new directory entry.
    uint16_t value = kEmptySlot;
    TDVEHeldPage page(*LTableData, FTablePageMapsManager->GetPageForAddingNewData(
                                       sessionID, kind, static_cast<uint16_t>(total + kDataItemSize), value));
    if (!page) throw EDVEException(11878, u"Nil pointer occured");
    reference.PageNo = page->PageNo();
    int32_t offset = 0;
    uint16_t id = 0;
    int32_t count = 0;  // the directory's entries before this item's
    if (value != kEmptySlot) {
      if (page->PageType() != kPageTypeItems)
        throw EDVEException(10536, kInvalidPageType,
                            {static_cast<int32_t>(page->PageType()), TableName(), page->PageNo()});
      // Remembers the used ids and the end of the items for the page written last, so that a run
      // of inserts into one page does not walk its growing directory each time.
      TWrittenItemPage& note = FWrittenItemPage;
      const uint8_t* pageData = page->PageData();
      const uint16_t stored = GetU16(pageData + FPageDataSize - kItemCountSize);
      const size_t directorySize = static_cast<size_t>(kDataItemSize) * stored + kItemCountSize;
      // The note counts only if the directory bytes on the page equal those it was made from. A
      // delete or resize in between changes them and forces a new walk.
      const bool noted =
          note.PageNo == page->PageNo() && note.PageDataSize == FPageDataSize && note.Count == stored &&
          note.Directory.size() == directorySize &&
          std::memcmp(note.Directory.data(), pageData + FPageDataSize - directorySize, directorySize) == 0;
      // The note's page number is cleared before the walk. If the walk throws midway, the
      // half-filled id bits are then not taken for a finished note by the next write.
      if (!noted) {
        // The ids in use, a bit each.
        note.PageNo = -1;
        note.Ids.assign(static_cast<size_t>(stored) / 64 + 1, 0);
        note.Offset = 0;
        WalkItemsMap(
            *page.get(), 10535, [&](uint16_t n) { note.Count = n; },
            [&](uint16_t, uint16_t itemId, uint16_t size) {
              note.Offset += size;
              // Ids need not be dense: after deletes a page with few items can still hold a high
              // id, so the bit words grow to fit it.
              if (itemId / 64 >= note.Ids.size()) note.Ids.resize(itemId / 64 + 1, 0);
              note.Ids[itemId / 64] |= uint64_t{1} << (itemId % 64);
              return false;
            });
      }
      count = note.Count;
      offset = note.Offset;
      // Finds the lowest unused id. With ids 0, 1 and 3 in use the first word ends in binary 1011,
      // which has two trailing ones, so the new id is 2. With 0 to 63 in use the first word is
      // full and the id becomes 64, whether or not a second word exists.
      size_t word = 0;
      while (word < note.Ids.size() && note.Ids[word] == ~uint64_t{0}) ++word;
      id = static_cast<uint16_t>(word * 64 +
                                 (word < note.Ids.size() ? static_cast<size_t>(std::countr_one(note.Ids[word])) : 0));
      // The map's free value promised the room; the page itself must agree.
      const int64_t free = FPageDataSize - (offset + kDataItemSize * static_cast<int64_t>(count) + kItemCountSize);
      // The item needs its own bytes plus one directory entry. The test comes before any byte of
      // the page is changed, so a page that disagrees with the map is left as it was.
      if (free < total + kDataItemSize)
        throw EDVEException(10534, u"Invalid item map - ItemCount = %d, DataSize = %d, PageNo = %d",
                            {count, static_cast<int32_t>(total), page->PageNo()});
    } else {
      // On a page without items the offset, id and count keep their zero start values, so the
      // first item gets id 0 at the start of the page data.
      page->SetNextPageNo(-1);
      page->SetPageType(kPageTypeItems);
      page->SetObjectID(tableID);
    }
    // New items go directly behind the last one. Items must stay packed in directory order, since
    // no offset is stored and readers add up the sizes before an entry.
    uint8_t* at = page->PageData() + offset;
    header.Encode(at);
    if (header.CompressedSize > 0) std::memcpy(at + kItemHeaderSize, data, static_cast<size_t>(header.CompressedSize));
    // The directory as WriteItemsMap writes it with the item last: the
    // entries move down by one and the new one ends the list.
    uint8_t* end = page->PageData() + FPageDataSize - kItemCountSize;
    // Each entry moves one place towards the page start, which frees the place next to the count.
    // Source and destination overlap when there is more than one entry, hence memmove.
    if (count > 0)
      std::memmove(end - kDataItemSize * (count + 1), end - kDataItemSize * count,
                   static_cast<size_t>(kDataItemSize) * static_cast<size_t>(count));
    PutU16(end - kDataItemSize, id);
    PutU16(end - kDataItemSize + 2, static_cast<uint16_t>(total));
    PutU16(end, static_cast<uint16_t>(count + 1));
    {
      // Brings the note up to the page as just written. For a page that was empty the id bits are
      // cleared first, because they may still describe another page.
      TWrittenItemPage& note = FWrittenItemPage;
      if (value == kEmptySlot) note.Ids.clear();
      if (id / 64 >= note.Ids.size()) note.Ids.resize(id / 64 + 1, 0);
      note.Ids[id / 64] |= uint64_t{1} << (id % 64);
      note.PageNo = reference.PageNo;
      note.PageDataSize = FPageDataSize;
      note.Count = count + 1;
      note.Offset = static_cast<int32_t>(offset + total);
      // The copy includes the new entry and the count, the same range the next write compares.
      note.Directory.assign(end - kDataItemSize * (count + 1), end + kItemCountSize);
    }
    const int64_t free =
        FPageDataSize - (offset + total + kDataItemSize * static_cast<int64_t>(count + 1) + kItemCountSize);
    // For an items page the map's count field carries the free bytes, not a number of records. If
    // an entry takes 4 bytes and the count 2, a page of 1000 bytes with 400 bytes of items in 3
    // entries has 1000 - (400 + 12 + 2) = 586 free.
    FTablePageMapsManager->SetPageRecordCount(sessionID, reference.PageNo, kind, static_cast<uint16_t>(free));
    // The id and not the directory index goes into the reference, so it stays good when entries
    // before it are deleted.
    reference.PageItemNo = id;
    return reference;
  }

  // A chain of whole pages: the header and the first bytes, then the rest.
  TDVEHeldPage page(*LTableData, FTablePageMapsManager->AddPage(sessionID, kind));
  if (!page) throw EDVEException(11878, u"Nil pointer occured");
  reference = {page->PageNo(), 0};
  int64_t written = 0;
  bool first = true;
  for (;;) {
    page->SetObjectID(tableID);
    page->SetPageType(kPageTypeItemChain);
    uint8_t* at = page->PageData();
    int64_t room = FPageDataSize;
    if (first) {
      header.Encode(at);
      at += kItemHeaderSize;
      room -= kItemHeaderSize;
    }
    // The header takes its room from the first page only. With 1000 bytes per page and a header of
    // 20, a value of 2500 bytes is split into 980, 1000 and 520. CheckChainToFree works out the
    // same number of pages and refuses a chain of another length.
    const int64_t part = std::min(header.CompressedSize - written, room);
    std::memcpy(at, data + written, static_cast<size_t>(part));
    written += part;
    // Zero free bytes marks the page as full. CheckChainToFree also expects this zero before it
    // lets a chain page go.
    FTablePageMapsManager->SetPageRecordCount(sessionID, page->PageNo(), kind, 0);
    first = false;
    if (written >= header.CompressedSize) {
      // The last page must end the chain with -1, the value on which the read, count and delete
      // loops stop.
      page->SetNextPageNo(-1);
      break;
    }
    // A further page is added only while bytes remain, so a value that fills its page exactly gets
    // no empty tail page. The link is set before page moves on to the new one.
    TDVEHeldPage next(*LTableData, FTablePageMapsManager->AddPage(sessionID, kind));
    page->SetNextPageNo(next->PageNo());
    page = std::move(next);
  }
  return reference;
}

// Leaves the item's stored bytes in buffer whatever its layout, for callers that need them after
// the page is let go.
int32_t TDVEDiskRecordManager::ReadItem(int32_t sessionID, const TDVERecordID& reference, TDVEMemoryBlock& buffer,
                                        TDVEDiskItemHeader& header, bool isVarchar) {
  TDVEHeldPage page(*LTableData, nullptr);
  const uint8_t* at = nullptr;
  const int32_t size = ReadItemBytes(sessionID, reference, buffer, header, isVarchar, page, at);
  // A page still held means the bytes lie in it and must be copied out. After a chain read the
  // page has been reset and the buffer already holds the value.
  if (page && size > 0) std::memcpy(EnsureBuffer(buffer, size), at, static_cast<size_t>(size));
  return size;
}

// Finds an item and sets bytes to its stored, possibly packed, content. An item on a shared page
// is not copied: bytes points into the page, so the caller must hold page, and whatever keep
// holds, until it is done. A chain is gathered in buffer and bytes points there. The result is the
// stored size without the header.
int32_t TDVEDiskRecordManager::ReadItemBytes(int32_t sessionID, const TDVERecordID& reference, TDVEMemoryBlock& buffer,
                                             TDVEDiskItemHeader& header, bool isVarchar, TDVEHeldPage& page,
                                             const uint8_t*& bytes, TDVENavigationInfo* keep) {
  const TDVEDBStateType stateType = ItemStateType(isVarchar);
  // Asking for the page count takes the free-space lock: only a repair and
  // a chain need it.
  int32_t pageCount = -1;
  auto pages = [&] {
    if (pageCount < 0) pageCount = LTableData->GetPageManager()->GetPageCount();
    return pageCount;
  };
  if (FRepair && (reference.PageNo < 0 || reference.PageNo >= pages()))
    throw EDVEException(10248, u"Invalid PageNo = %d", {reference.PageNo});
  if (!FRefusedChains.empty() && FRefusedChains.contains(reference.PageNo))
    throw EDVEException(kDVEItemChainShared,
                        u"Error - a value of table '%s' (chain from page %d) reaches a page another value's chain "
                        u"reaches; neither can be told to be its own, so it is not read: repair the database",
                        {TableName(), reference.PageNo});
  const TDVEPage& itemPage = KeptOrRead(keep, TKeptPage::Item, sessionID, reference.PageNo, stateType, page);
  const uint16_t pageType = itemPage.PageType();
  if (pageType != kPageTypeItems && pageType != kPageTypeItemChain)
    throw EDVEException(10536, kInvalidPageType, {static_cast<int32_t>(pageType), TableName(), reference.PageNo});

  if (pageType == kPageTypeItems) {
    int32_t offset = 0;
    int32_t found = -1;
    const uint8_t* data = itemPage.PageData();
    const uint16_t count = GetU16(data + FPageDataSize - kItemCountSize);
    const int32_t directorySize = kItemCountSize + kDataItemSize * static_cast<int32_t>(count);
    // A count that does not fit leaves the directory pointer null and skips both cache lookups.
    // The walk below then meets the same count and throws, so the null pointer is not used.
    const bool fits = count > 0 && directorySize <= FPageDataSize;
    const uint8_t* directory = fits ? data + FPageDataSize - directorySize : nullptr;
    // The walk the navigation noted for the page it keeps, while it has not
    // read that place again since.
    TDVEKeptItemsDirectory* note = fits ? KeptItemsDirectory(keep) : nullptr;
    // The cheapest way: if the navigation noted this page's walk, the directory bytes are not even
    // compared.
    TItemsDirectoryWalk* kept =
        note && note->Valid && note->PageNo == reference.PageNo ? tItemsDirectories.Noted(*note) : nullptr;
    const bool noted = kept != nullptr;
    if (fits && !kept) kept = tItemsDirectories.Find(FPageDataSize, directory, static_cast<size_t>(directorySize));
    if (kept != nullptr) {
      // An id outside the table or with offset -1 leaves found negative and ends in the error
      // below, so a kept walk also answers that an item is not there.
      if (reference.PageItemNo < kept->Offsets.size() && kept->Offsets[reference.PageItemNo] >= 0) {
        offset = kept->Offsets[reference.PageItemNo];
        found = kept->Sizes[reference.PageItemNo];
      }
    } else {
      TItemsDirectoryWalk& last = tItemsDirectories.ForWalk(reference.PageNo);
      last.PageDataSize = 0;  // until the walk below passes
      last.PageNo = reference.PageNo;
      // Resets every known id but keeps the vector's length and memory. Sizes needs no reset, as
      // it is read only where the offset is not negative.
      last.Offsets.assign(last.Offsets.size(), -1);
      int32_t at = 0;
      WalkItemsMap(
          itemPage, 10537, [](uint16_t) {},
          [&](uint16_t, uint16_t id, uint16_t dataSize) {
            // Ids can be sparse and in any order, so the tables grow to the highest id met.
            // Entries (0, 40), (2, 60), (1, 50) give offset 0 for id 0, 40 for id 2 and 100 for id
            // 1.
            if (id >= last.Offsets.size()) {
              last.Offsets.resize(static_cast<size_t>(id) + 1, -1);
              last.Sizes.resize(static_cast<size_t>(id) + 1, 0);
            }
            // The first entry of an id is the one a walk finds.
            if (last.Offsets[id] < 0) {
              last.Offsets[id] = at;
              last.Sizes[id] = dataSize;
            }
            // Advances for a repeated id too, because its bytes still take up room before the
            // items that follow.
            at += dataSize;
            return false;
          });
      // Reached only when the walk has not thrown. From here the bytes, the page size and a new
      // generation make the entry usable for later reads.
      last.Bytes.assign(directory, directory + directorySize);
      last.PageDataSize = FPageDataSize;
      last.Generation = ++gItemsDirectoryWalks;
      if (reference.PageItemNo < last.Offsets.size() && last.Offsets[reference.PageItemNo] >= 0) {
        offset = last.Offsets[reference.PageItemNo];
        found = last.Sizes[reference.PageItemNo];
      }
      kept = &last;
    }
    // Notes the walk that answered, whether found by content or made anew, so the navigation's
    // next read on this page can skip the comparison.
    if (note && !noted) {
      note->PageNo = reference.PageNo;
      note->Walk = tItemsDirectories.IndexOf(*kept);
      note->Generation = kept->Generation;
      note->Valid = true;
    }
    if (found < 0)
      throw EDVEException(10549, u"Error loading record. TableName = %s, SessionID = %d, PageNo = %d, ItemNo = %d",
                          {TableName(), sessionID, reference.PageNo, static_cast<int32_t>(reference.PageItemNo)});
    const uint8_t* at = itemPage.PageData() + offset;
    header = TDVEDiskItemHeader::Decode(at);
    CheckBLOBItemHeader(
        header, isVarchar, [this] { return TableName(); }, reference);
    // The directory size includes the header, so an entry of 60 bytes with a header of 20 holds
    // 40. The walk has refused entries smaller than a header, so this is not negative; the
    // header's own size must agree with it.
    const int32_t size = found - kItemHeaderSize;
    if (header.CompressedSize != size)
      throw EDVEException(
          10516,
          u"Error reading item - invalid item header. TableName = '%s', PageNo = %d, ItemNo = %d, "
          u"CompressedSize = %d, DataSize = %d",
          {TableName(), reference.PageNo, static_cast<int32_t>(reference.PageItemNo), header.CompressedSize, size});
    bytes = at + kItemHeaderSize;
    return size;
  }

  header = TDVEDiskItemHeader::Decode(itemPage.PageData());
  CheckBLOBItemHeader(
      header, isVarchar, [this] { return TableName(); }, reference);
  // A chain never holds more than the file's pages can: a damaged header
  // must not make the read allocate without bound.
  const int64_t limit = std::min<int64_t>(INT32_MAX, static_cast<int64_t>(pages()) * FPageDataSize);
  // The limit is also capped at INT32_MAX, so the size can be returned as int32_t at the end.
  if (header.CompressedSize < 0 || header.CompressedSize > limit)
    throw EDVEException(10516,
                        u"Error reading item - invalid item header. TableName = '%s', PageNo = %d, ItemNo = %d, "
                        u"CompressedSize = %d, DataSize = %d",
                        {TableName(), reference.PageNo, static_cast<int32_t>(reference.PageItemNo),
                         header.CompressedSize, static_cast<int32_t>(FPageDataSize)});
  const int64_t size = header.CompressedSize;
  uint8_t* out = EnsureBuffer(buffer, size);
  // The first page gives up its start to the header; a short value may end within it.
  int64_t read = std::min<int64_t>(size, FPageDataSize - kItemHeaderSize);
  if (read > 0) std::memcpy(out, itemPage.PageData() + kItemHeaderSize, static_cast<size_t>(read));
  int32_t next = itemPage.NextPageNo();
  // The link has been taken from itemPage by now, which is not used again after the hold is let
  // go.
  page.Reset();
  // Each pass adds at least one byte, so the loop ends even if damaged links form a circle. It
  // also stops as soon as the stated size is reached, without looking at a link that leads
  // further.
  while (next != -1 && read < size) {
    if (FRepair && (next < 0 || next >= pages())) throw EDVEException(10247, u"Invalid PageNo = %d", {next});
    TDVEHeldPage part = LTableData->ReadPage(sessionID, next, stateType, State());
    // A damaged link into another kind of page must not pass its bytes off
    // as the value's.
    if (part->PageType() != kPageTypeItemChain)
      throw EDVEException(10536, kInvalidPageType, {static_cast<int32_t>(part->PageType()), TableName(), next});
    CheckOwnPage(*part.get(), u"a value");
    const int64_t n = std::min<int64_t>(size - read, FPageDataSize);
    std::memcpy(out + read, part->PageData(), static_cast<size_t>(n));
    read += n;
    next = part->NextPageNo();
  }
  // The chain ended before it delivered the size its header states; a shortened value is not
  // returned.
  if (read != size)
    throw EDVEException(10538,
                        u"Error reading row data - invalid DataSize. DataSize = %d, CompressedSize = %d, "
                        u"TableName = '%s', PageNo = %d",
                        {read, size, TableName(), reference.PageNo});
  bytes = buffer.data();
  return static_cast<int32_t>(read);
}

void TDVEDiskRecordManager::DeleteItem(int32_t sessionID, const TDVEFieldDef& fieldDef) {
  // The reference comes from the disk record buffer, so the row that owns the item must be loaded
  // there before the call.
  DeleteItemByReference(sessionID, DVELoadRecordID(FDiskRecordBuffer.data() + fieldDef.DiskOffset), fieldDef);
}

TDVEDiskRecordManager::TItemOnPage TDVEDiskRecordManager::FindItemOnPage(const TDVEPage& page, uint16_t itemID,
                                                                         int32_t nativeErrorCode) {
  // Index stays negative if the page has no such id. The visitor does not stop at the match,
  // because End must cover all items: for id 7 among (4, 30), (7, 50), (2, 40) the result is index
  // 1, offset 30, size 50 and end 120.
  TItemOnPage item;
  WalkItemsMap(
      page, nativeErrorCode, [&](uint16_t count) { item.Count = count; },
      [&](uint16_t k, uint16_t id, uint16_t size) {
        // The first entry of an id is the item, as a read finds it.
        if (item.Index < 0 && id == itemID) {
          item.Index = k;
          item.Offset = item.End;
          item.Size = size;
        }
        item.End += size;
        return false;
      });
  return item;
}

// Removes one value's item. The last item of a shared page takes the page with it, any other item
// is cut out and the page closed up, and a chain is checked as a whole and then freed page by
// page. The row's reference is not changed here, so the caller must not use it afterwards.
void TDVEDiskRecordManager::DeleteItemByReference(int32_t sessionID, const TDVERecordID& reference,
                                                  const TDVEFieldDef& fieldDef) {
  const bool isVarchar = IsVarcharField(fieldDef);
  const TDVETablePageType kind = ItemKind(isVarchar);
  const TDVEDBStateType stateType = ItemStateType(isVarchar);
  TDVEHeldPage page = LTableData->ReadPage(sessionID, reference.PageNo, stateType, State());
  const uint16_t pageType = page->PageType();
  if (pageType != kPageTypeItems && pageType != kPageTypeItemChain)
    throw EDVEException(10544, kInvalidPageType, {static_cast<int32_t>(pageType), TableName(), reference.PageNo});
  CheckOwnPage(*page.get(), u"a value");

  if (pageType == kPageTypeItems) {
    const TItemOnPage item = FindItemOnPage(*page.get(), reference.PageItemNo, 10545);
    if (item.Index < 0)
      throw EDVEException(
          10546,
          u"Error deleting record - cannot delete blob item. TableName = '%s', FieldName = '%s', "
          u"PageNo = %d, PageItemNo = %d, ItemCount = %d",
          {TableName(), fieldDef.Name(), reference.PageNo, static_cast<int32_t>(reference.PageItemNo), item.Count});
    // An items page with an empty directory would be refused by WalkItemsMap, so the page is
    // removed instead. It leaves the map first, then the hold is dropped, then the page itself
    // goes; the chain loop below keeps the same order.
    if (item.Count == 1) {
      FTablePageMapsManager->RemovePage(sessionID, reference.PageNo, kind);
      page.Reset();
      LTableData->RemovePage(sessionID, reference.PageNo, stateType, State());
      return;
    }
    // The page is registered as updated before its first byte changes, as in ReplaceVarcharItem.
    LTableData->UpdatePage(sessionID, page.get(), stateType, State(), false);
    uint8_t* data = page->PageData();
    // Closes the gap so that offsets can still be summed from the sizes. Deleting the 50 bytes at
    // offset 30 from items that end at 120 moves the last 40 bytes from 80 to 30.
    std::memmove(data + item.Offset, data + item.Offset + item.Size,
                 static_cast<size_t>(item.End - item.Offset - item.Size));
    // The directory without the entry, as WriteItemsMap writes the shorter
    // list: the entries before it move up by one, those after it stay.
    uint8_t* first = data + FPageDataSize - kItemCountSize - kDataItemSize * item.Count;
    std::memmove(first + kDataItemSize, first, static_cast<size_t>(kDataItemSize) * static_cast<size_t>(item.Index));
    PutU16(data + FPageDataSize - kItemCountSize, static_cast<uint16_t>(item.Count - 1));
    // Both the item's bytes and its directory entry return to the free space that the map offers
    // to later writes.
    const int32_t free = FPageDataSize - (item.End - item.Size + kDataItemSize * (item.Count - 1) + kItemCountSize);
    FTablePageMapsManager->SetPageRecordCount(sessionID, reference.PageNo, kind, static_cast<uint16_t>(free));
    return;
  }

  // Nothing is freed before the whole chain is known to be the value's own.
  CheckChainToFree(sessionID, *page.get(), fieldDef, stateType, kind);
  int32_t pageNo = reference.PageNo;
  for (;;) {
    FTablePageMapsManager->RemovePage(sessionID, pageNo, kind);
    // The link must be read while the page is still held, since the page is gone after the removal
    // below.
    const int32_t next = page->NextPageNo();
    page.Reset();
    LTableData->RemovePage(sessionID, pageNo, stateType, State());
    if (next == -1) break;
    pageNo = next;
    page = LTableData->ReadPage(sessionID, pageNo, stateType, State());
    // Only chain pages of the value itself are freed.
    if (page->PageType() != kPageTypeItemChain)
      throw EDVEException(10544, kInvalidPageType, {static_cast<int32_t>(page->PageType()), TableName(), pageNo});
    CheckOwnPage(*page.get(), u"a value");
  }
}

// Stores a changed text with as little work as it can. An unpacked text equal to the stored one
// writes nothing, a text that fits the old item's page is rewritten there under the same id, and
// anything else is deleted and written anew. The returned reference may differ from the one passed
// in, so the caller has to store it in the row.
TDVERecordID TDVEDiskRecordManager::ReplaceVarcharItem(int32_t sessionID, int32_t fieldNo,
                                                       const TDVERecordID& reference, const TDVEFieldDef& fieldDef,
                                                       const TDVEDiskItemHeader& header, const uint8_t* data) {
  // A text left as it was keeps its item: the same bytes, without a write.
  // The bytes the update's read found answer while they are as read, else
  // the item itself does.
  const bool plain = fieldDef.BLOBCompressionAlgorithm == acaNone;
  // Header fields and the length are compared before the bytes, so memcmp runs only over two
  // values of equal size, and not at all for empty ones.
  const auto same = [&](const TDVEDiskItemHeader& stored, int64_t storedSize, const uint8_t* bytes) {
    return stored.NumBlocks == header.NumBlocks && stored.UncompressedSize == header.UncompressedSize &&
           stored.CompressedSize == header.CompressedSize && storedSize == header.CompressedSize &&
           (storedSize == 0 || std::memcmp(bytes, data, static_cast<size_t>(storedSize)) == 0);
  };
  // Set once no comparison with the stored item is needed: from the start for a packed field,
  // whose bytes are not compared, and later when a comparison has found a difference.
  bool compared = !plain;
  if (const TReadText* text = plain ? RememberedText(sessionID, fieldNo, reference) : nullptr) {
    if (same(text->Header, static_cast<int64_t>(text->Bytes.size()), text->Bytes.data())) return reference;
    compared = true;
  }
  const int64_t total = header.CompressedSize + kItemHeaderSize;
  if (total < FPageDataSize - kItemPageOverhead) {
    TDVEHeldPage page = LTableData->ReadPage(sessionID, reference.PageNo, dbstVarchar, State());
    // Another kind of page, or another table's, is the delete's to refuse.
    if (page->PageType() == kPageTypeItems && page->ObjectID() == LTableData->GetTableID()) {
      const TItemOnPage item = FindItemOnPage(*page.get(), reference.PageItemNo, 10545);
      if (item.Index >= 0 && !compared) {
        const uint8_t* at = page->PageData() + item.Offset;
        if (same(TDVEDiskItemHeader::Decode(at), item.Size - kItemHeaderSize, at + kItemHeaderSize)) return reference;
        compared = true;
      }
      // What is free now, with the old item still in place. The old item's bytes count as room
      // too: with 10 free and an old size of 50, a new item of 55 fits and leaves 5.
      const int64_t free =
          FPageDataSize - (item.End + kDataItemSize * static_cast<int64_t>(item.Count) + kItemCountSize);
      if (item.Index >= 0 && free + item.Size >= total) {
        LTableData->UpdatePage(sessionID, page.get(), dbstVarchar, State(), false);
        uint8_t* bytes = page->PageData();
        // The items after it move by the difference; its entry keeps its
        // place and id and takes the new size.
        std::memmove(bytes + item.Offset + total, bytes + item.Offset + item.Size,
                     static_cast<size_t>(item.End - item.Offset - item.Size));
        // Written after the items behind it have moved, as a longer item would otherwise overwrite
        // the start of the next one.
        header.Encode(bytes + item.Offset);
        if (header.CompressedSize > 0)
          std::memcpy(bytes + item.Offset + kItemHeaderSize, data, static_cast<size_t>(header.CompressedSize));
        // Counts back from the directory's end to the size half of the item's entry. For index 1
        // of 3 entries that is two entries before the count.
        PutU16(bytes + FPageDataSize - kItemCountSize - kDataItemSize * (item.Count - item.Index) + 2,
               static_cast<uint16_t>(total));
        FTablePageMapsManager->SetPageRecordCount(sessionID, reference.PageNo, tptVarchar,
                                                  static_cast<uint16_t>(free + item.Size - total));
        return reference;
      }
    }
  }
  if (!compared) {
    // A chain, or an item this read cannot find: an item that cannot be
    // read is replaced, with the delete's own error.
    try {
      TDVEMemoryBlock buffer;
      TDVEDiskItemHeader stored;
      TDVEHeldPage page(*LTableData, nullptr);
      const uint8_t* bytes = nullptr;
      const int32_t size = ReadItemBytes(sessionID, reference, buffer, stored, true, page, bytes);
      // An equal text in a chain or in an item not compared above is kept as well, so no page is
      // freed or written for it.
      if (same(stored, size, bytes)) return reference;
    } catch (const EDVEException&) {
    }
  }
  // The old item goes before the new one is written, and a refusal by the delete therefore stops
  // the replacement before anything new is stored.
  DeleteItemByReference(sessionID, reference, fieldDef);
  return WriteItem(sessionID, header, true, data);
}

// Counts a chain's pages and, if asked, appends their numbers to pages in chain order without
// clearing the list. An item on a shared page gives 0. A result above the file's page count means
// a broken chain: a link outside the file returns that at once, and a circle runs until the count
// passes the limit.
int32_t TDVEDiskRecordManager::ItemChainLength(int32_t sessionID, const TDVERecordID& reference, bool isVarchar,
                                               std::vector<int32_t>* pages) {
  const TDVEDBStateType stateType = ItemStateType(isVarchar);
  const int32_t pageCount = LTableData->GetPageManager()->GetPageCount();
  TDVEHeldPage page = LTableData->ReadPage(sessionID, reference.PageNo, stateType, State());
  if (page->PageType() != kPageTypeItemChain) return 0;
  int32_t length = 1;
  if (pages != nullptr) pages->push_back(reference.PageNo);
  int32_t next = page->NextPageNo();
  page.Reset();
  while (next != -1 && length <= pageCount) {
    if (next < 0 || next >= pageCount) return pageCount + 1;
    TDVEHeldPage part = LTableData->ReadPage(sessionID, next, stateType, State());
    // A link to another kind of page ends the count without an error; the pages up to there are
    // reported.
    if (part->PageType() != kPageTypeItemChain) break;
    ++length;
    if (pages != nullptr) pages->push_back(next);
    next = part->NextPageNo();
  }
  return length;
}

// Walks the whole chain and throws on the first thing that does not fit, changing nothing itself.
// DeleteItemByReference calls it before it frees the first page, because a fault found halfway
// would leave the value partly freed.
void TDVEDiskRecordManager::CheckChainToFree(int32_t sessionID, const TDVEPage& first, const TDVEFieldDef& fieldDef,
                                             TDVEDBStateType stateType, TDVETablePageType kind) {
  const int32_t pageCount = LTableData->GetPageManager()->GetPageCount();
  const TDVEDiskItemHeader header = TDVEDiskItemHeader::Decode(first.PageData());
  const int64_t size = header.CompressedSize;
  // Rounds up the pages that header and bytes need. With 1000 bytes per page and a header of 20, a
  // size of 2500 gives (2500 + 20 + 999) / 1000 = 3, and a size of 0 still gives 1. A negative
  // size becomes -1 and is refused below.
  const int64_t needed =
      size < 0 ? -1 : (size + kItemHeaderSize + FPageDataSize - 1) / static_cast<int64_t>(FPageDataSize);
  // Throws on each call, so the code after a call can rely on the condition having passed.
  const auto refuse = [&](int32_t pageNo, const char16_t* why) {
    throw EDVEException(kDVEItemChainShared,
                        u"Error - the value of field '%s' in table '%s' (chain from page %d) %s at page %d; it is "
                        u"neither changed nor freed, so that no other value loses its pages: repair the database",
                        {fieldDef.Name(), TableName(), first.PageNo(), std::u16string(why), pageNo});
  };
  if (needed < 1 || needed > pageCount) refuse(first.PageNo(), u"states a size no chain of the file holds");
  std::vector<int32_t> met{first.PageNo()};
  int32_t next = first.NextPageNo();
  while (next != -1) {
    // Tested before the next page is read, which bounds the walk by the size the header states.
    if (static_cast<int64_t>(met.size()) >= needed) refuse(next, u"runs on past the pages its bytes need");
    if (next < 0 || next >= pageCount) refuse(next, u"links to a page the file does not have");
    if (std::find(met.begin(), met.end(), next) != met.end()) refuse(next, u"comes back to a page it holds");
    TDVEHeldPage part = LTableData->ReadPage(sessionID, next, stateType, State());
    if (part->PageType() != kPageTypeItemChain)
      throw EDVEException(10544, kInvalidPageType, {static_cast<int32_t>(part->PageType()), TableName(), next});
    CheckOwnPage(*part.get(), u"a value");
    // A page the table's map does not list as one of its values' may be
    // handed out again: freeing it as this value's would free it twice.
    TDVETablePageType listed = tptRowStart;
    uint16_t value = kEmptySlot;
    // A page the map does not cover keeps the start values, a row page kind and kEmptySlot, and is
    // refused by the test below.
    if (FTablePageMapsManager->CoversPage(next))
      FTablePageMapsManager->GetPageTypeAndRecordCount(sessionID, next, listed, value);
    if (listed != kind || value != 0) refuse(next, u"links to a page the table's map does not list as a chain page");
    met.push_back(next);
    next = part->NextPageNo();
  }
  // Too many pages are refused inside the loop, so a difference here means that the chain is too
  // short.
  if (static_cast<int64_t>(met.size()) != needed) refuse(met.back(), u"ends before the pages its bytes need");
}

TDVERecordID TDVEDiskRecordManager::CopyItem(int32_t sessionID, const TDVERecordID& reference, bool isVarchar) {
  TDVEMemoryBlock data;
  TDVEDiskItemHeader header;
  // Takes the bytes as stored, without unpacking, and the header goes along unchanged. The copy
  // therefore keeps its compression and the header's sizes still match it.
  ReadItem(sessionID, reference, data, header, isVarchar);
  return WriteItem(sessionID, header, isVarchar, data.data());
}

// ---- Fields ----

void TDVEDiskRecordManager::WriteVarcharOrBLOBField(int32_t sessionID, int32_t fieldNo, const TDVEFieldDef& fieldDef,
                                                    uint8_t* recordBuffer, const uint8_t* storedRow) {
  // The disk side of the field is just a record ID; the value itself goes to an item. A varchar is
  // taken from the record buffer, a BLOB from the table's BLOB values or from an existing item.
  uint8_t* diskField = FDiskRecordBuffer.data() + fieldDef.DiskOffset;
  uint8_t* memoryField = recordBuffer + fieldDef.MemoryOffset;

  if (IsVarcharField(fieldDef)) {
    const int32_t width = std::max(fieldDef.MemoryDataSize, 0);
    const int32_t terminator = IsWideStringBaseFieldType(fieldDef.BaseFieldType) ? 2 : 1;
    const int32_t length = DVEGetNullTerminatedSize(memoryField, fieldDef.AdvancedFieldType, width);
    // The terminator is stored when it fits. In a field of 10 bytes, a one-byte text of 3 bytes is
    // stored as 4, while one that fills all 10 is stored without a terminator.
    const int32_t size = std::min(length + terminator, width);
    TDVEDiskItemHeader header;
    header.NumBlocks = kVarcharNumBlocks;
    header.UncompressedSize = size;
    TDVEMemoryBlock packed;
    const uint8_t* data = memoryField;
    if (fieldDef.BLOBCompressionAlgorithm != acaNone) {
      int32_t packedSize = 0;
      // A value that cannot be packed must not turn into an empty item.
      if (!DVECompressBuffer(fieldDef.BLOBCompressionAlgorithm, fieldDef.BLOBCompressionMode, memoryField, size, packed,
                             packedSize))
        throw EDVEException(10550,
                            u"Error compressing field data. TableName = '%s', FieldName = '%s', "
                            u"CompressionAlgorithm = %d, CompressionMode = %d",
                            {TableName(), fieldDef.Name(), static_cast<int32_t>(fieldDef.BLOBCompressionAlgorithm),
                             static_cast<int32_t>(fieldDef.BLOBCompressionMode)});
      header.CompressedSize = packedSize;
      data = packed.data();
    } else {
      header.CompressedSize = size;
    }
    // Where the row already has a text this write replaces, its item may be kept or rewritten in
    // place; otherwise a new item is made.
    const TDVERecordID reference =
        ReplacesStoredText(fieldNo, fieldDef, recordBuffer, storedRow)
            ? ReplaceVarcharItem(sessionID, fieldNo, DVELoadRecordID(storedRow + fieldDef.DiskOffset), fieldDef, header,
                                 data)
            : WriteItem(sessionID, header, true, data);
    DVEStoreRecordID(reference, diskField);
    return;
  }

  TDVERecordID reference;
  if (IsBLOBModified(recordBuffer, fieldDef)) {
    const uint32_t handle = DVEGetBLOBHandle(recordBuffer, fieldDef);
    TDVEMemoryBlock* block = LTableData->BLOBValues().Find(handle);
    // A modified BLOB's block starts with its own header and the bytes follow. The size is checked
    // first, so the two header reads below stay inside the block and the byte count cannot be
    // negative.
    if (!block || block->size() < blobvalue::kHeaderSize) throw EDVEException(10521, u"Nil pointer occured");
    TDVEDiskItemHeader header;
    header.NumBlocks = GetI32(block->data() + blobvalue::kNumBlocksOffset);
    header.UncompressedSize = GetI64(block->data() + blobvalue::kUncompressedSizeOffset);
    header.CompressedSize = block->size() - blobvalue::kHeaderSize;
    reference = WriteItem(sessionID, header, false, block->data() + blobvalue::kHeaderSize);
    // The value is stored: the buffer now refers to the item.
    LTableData->BLOBValues().Free(handle);
    DVEStoreRecordID(reference, memoryField);
    SetBLOBModified(false, recordBuffer, fieldDef);
  } else {
    // An unmodified field holds a record ID instead of a handle; the flag decides which of the two
    // these bytes are.
    reference = DVELoadRecordID(memoryField);
    // The stored item can be kept only if the row being replaced already refers to it. Without a
    // stored row, as the null test allows, the item is copied.
    const bool sameAsStored = storedRow && !DVEIsFieldNull(storedRow, fieldNo) &&
                              DVELoadRecordID(storedRow + fieldDef.DiskOffset) == reference;
    // A row owns its items: a reference that came from elsewhere is copied.
    if (!sameAsStored) {
      reference = CopyItem(sessionID, reference, false);
      // The record buffer takes the copy's reference too, so buffer and disk row name the same
      // item and a later write of this buffer does not refer to the other row's value.
      DVEStoreRecordID(reference, memoryField);
    }
  }
  DVEStoreRecordID(reference, diskField);
}

// Turning it on or off drops the texts held so far, so a new run starts without any from an
// earlier one.
void TDVEDiskRecordManager::SetRememberReadTexts(bool remember) {
  FRememberReadTexts = remember;
  FReadTexts.clear();
}

const TDVEDiskRecordManager::TReadText* TDVEDiskRecordManager::RememberedText(int32_t sessionID, int32_t fieldNo,
                                                                              const TDVERecordID& reference) {
  // Texts are held by field number, and a field not read since the last clear may lie beyond the
  // end of the list.
  if (!FRememberReadTexts || fieldNo < 0 || static_cast<size_t>(fieldNo) >= FReadTexts.size()) return nullptr;
  const TReadText& text = FReadTexts[static_cast<size_t>(fieldNo)];
  // The text stands for the stored item only if reference, session and state match and the table's
  // page change count has not moved since the read. Any counted change, even to an unrelated page,
  // makes it unusable and the caller reads the item itself.
  if (!text.Valid || !(text.Reference == reference) || text.SessionID != sessionID || text.State != State() ||
      text.Changes != LTableData->PageChangeCount())
    return nullptr;
  return &text;
}

void TDVEDiskRecordManager::ReadVarcharField(int32_t sessionID, int32_t fieldNo, const TDVEFieldDef& fieldDef,
                                             uint8_t* recordBuffer, TDVENavigationInfo* keep) {
  DVECountWork(DVEWorkCounts().TextsRead);
  TDVEMemoryBlock stored;
  TDVEDiskItemHeader header;
  const TDVERecordID reference = DVELoadRecordID(FDiskRecordBuffer.data() + fieldDef.DiskOffset);
  // Read in place where the item lies in one page.
  TDVEHeldPage page(*LTableData, nullptr);
  const uint8_t* data = nullptr;
  int64_t size = ReadItemBytes(sessionID, reference, stored, header, true, page, data, keep);
  // Only unpacked fields are remembered, because ReplaceVarcharItem asks for no others.
  if (FRememberReadTexts && fieldDef.BLOBCompressionAlgorithm == acaNone && fieldNo >= 0) {
    if (FReadTexts.size() <= static_cast<size_t>(fieldNo)) FReadTexts.resize(static_cast<size_t>(fieldNo) + 1);
    TReadText& text = FReadTexts[static_cast<size_t>(fieldNo)];
    text.Reference = reference;
    text.SessionID = sessionID;
    text.State = State();
    text.Header = header;
    // A copy of its own, as data may point into a page that is let go when this method returns.
    text.Bytes.assign(data, data + size);
    // Counted after the read, which may itself count (a page read from the
    // store): from here on an unchanged count means the item is as read.
    text.Changes = LTableData->PageChangeCount();
    text.Valid = true;
  }
  TDVEMemoryBlock plain;
  if (fieldDef.BLOBCompressionAlgorithm != acaNone) {
    // Passed to the decompressor as the size to expect and read back as the size produced. A
    // stated size that is zero, negative or above INT32_MAX becomes 0 and ends in the error below.
    int32_t plainSize = header.UncompressedSize > 0 && header.UncompressedSize <= INT32_MAX
                            ? static_cast<int32_t>(header.UncompressedSize)
                            : 0;
    const int32_t expected = plainSize;
    if (expected == 0 ||
        !DVEDecompressBuffer(fieldDef.BLOBCompressionAlgorithm, data, static_cast<int32_t>(size), plain, plainSize) ||
        plainSize != expected)
      throw EDVEException(10551,
                          u"Error decompressing field data. TableName = '%s', FieldName = '%s', "
                          u"CompressionAlgorithm = %d, PageNo = %d, ItemNo = %d",
                          {TableName(), fieldDef.Name(), static_cast<int32_t>(fieldDef.BLOBCompressionAlgorithm),
                           reference.PageNo, static_cast<int32_t>(reference.PageItemNo)});
    // From here data points at the unpacked bytes; plain is declared outside the block so that
    // they last until the copy below.
    data = plain.data();
    size = plainSize;
  }
  const int32_t width = std::max(fieldDef.MemoryDataSize, 0);
  uint8_t* dest = recordBuffer + fieldDef.MemoryOffset;
  const auto n = static_cast<int32_t>(std::min<int64_t>(size, width));
  if (n > 0) std::memcpy(dest, data, static_cast<size_t>(n));
  // Clears the rest of the field, so nothing of a longer text read into this buffer before remains
  // behind the new one.
  if (n < width) std::memset(dest + n, 0, static_cast<size_t>(width - n));
  // A stored text longer than the field is cut and its last character gives way to a terminator:
  // 12 bytes of wide text in a field of 8 leave 3 characters and a 2-byte zero. A text of exactly
  // the field's width is left whole, matching how the write stores it.
  if (size > width) {
    const int32_t terminator = std::min(IsWideStringBaseFieldType(fieldDef.BaseFieldType) ? 2 : 1, width);
    std::memset(dest + width - terminator, 0, static_cast<size_t>(terminator));
  }
}

// Checks the compression settings of varchar and BLOB fields before a table is created and throws
// on the first bad one; settings of other field types are ignored.
void DVECheckFieldCompressionSettings(const TDVEFieldDefs& fieldDefs, const std::u16string& tableName) {
  for (int32_t i = 0; i < fieldDefs.GetCount(); ++i) {
    const TDVEFieldDef& f = *fieldDefs.GetDef(i);
    if (!IsVarcharBaseFieldType(f.BaseFieldType) && !IsBLOBBaseFieldType(f.BaseFieldType)) continue;
    const TDVECompressionAlgorithm algorithm = f.BLOBCompressionAlgorithm;
    const uint8_t mode = f.BLOBCompressionMode;
    // These two algorithms need a mode from 1 to 9. The others also accept 0, and 10 is refused
    // for each of them.
    const bool needsMode = algorithm == acaBZIP || algorithm == acaPPM;
    // Relies on acaPPM being the highest accepted value of the enumeration; an algorithm added
    // after it must be let through here.
    if (algorithm > acaPPM || mode > 9 || (needsMode && mode == 0))
      throw EDVEException(10533,
                          u"Cannot create table '%s'. Invalid compression mode %d of field '%s' for compression "
                          u"algorithm %s",
                          {tableName, static_cast<int32_t>(mode), f.Name(),
                           DVEGetCompressionAlgorithmName(static_cast<int>(algorithm))});
  }
}

}  // namespace dve

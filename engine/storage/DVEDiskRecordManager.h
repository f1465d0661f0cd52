// The rows of one disk table in pages of the database file: the fixed-size
// disk form of a record buffer, row pages with slot maps (several rows to
// a page) or page chains (rows larger than half a page), their varchar and
// BLOB values as items in item pages or item chains, and navigation by
// record id, by physical position and by ordinal. Placement goes through
// the table's page map. Layout: DVEDiskTableFormat.h.
//
// Disk row: the NULL bitmap, then every field at its disk offset; a varchar
// or BLOB field holds the 6-byte reference of its item (page, item id; item
// id 0 for a chain).
//
// Not thread-safe: the table holds its locks around every call, and the one
// disk row buffer is shared by all of them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/DVEMemory.h"
#include "engine/storage/DVEDiskTableAccess.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETablePageMaps.h"

namespace platform {
class TStream;
}

namespace dve {

class TDVEFieldDef;

// A value's chain of pages that runs on into pages its bytes do not need
// (another value's chain, as damage leaves it): neither freed nor
// rewritten, since the other value would lose its pages.
inline constexpr int32_t kDVEItemChainShared = 50067;

// The 20 bytes before an item's data.
struct TDVEDiskItemHeader {
  int32_t NumBlocks = -1;        // -1 for a varchar; the BLOB stream's blocks
  int64_t UncompressedSize = 0;  // a varchar's bytes include its terminator
  int64_t CompressedSize = 0;    // data bytes after the header

  void Encode(uint8_t* out) const;
  static TDVEDiskItemHeader Decode(const uint8_t* in);
};

// One directory entry of an item page.
struct TDVEDataItem {
  uint16_t ItemID = 0;
  uint16_t DataSize = 0;  // 20 + the item's data bytes
};
using TDVEDataItemsMap = std::vector<TDVEDataItem>;

// What a consistency walk of a table found; empty when nothing.
struct TDVEDiskTableCheckResult {
  int64_t RowCount = 0;
  int64_t ItemCount = 0;
  int32_t PageCount = 0;  // row, item and map pages visited
  std::vector<std::u16string> Problems;
  // Every page the table holds: map pages, the pages its map lists and,
  // from the table, the pages of its internal files.
  std::vector<int32_t> OwnedPages;
  // Each page of an item chain, with the value whose chain reaches it; and
  // the chain pages the page map lists.
  std::map<int32_t, std::u16string> ChainPages;
  std::vector<int32_t> ListedChainPages;
  // Each chain page with the first page of the chain that reached it first,
  // and the first pages of the chains that reach a page another reaches.
  std::map<int32_t, int32_t> ChainStarts;
  std::set<int32_t> SharedChainStarts;
};

// Which directory walk (of the thread's kept walks, DVEDiskItems.cpp) gives
// where the items of the item page a navigation keeps lie: the kept page is
// as it was read until the navigation reads that place again (KeptOrRead
// then drops this), so a scan reading the page's items in turn need not
// compare its directory with the walks again.
struct TDVEKeptItemsDirectory {
  bool Valid = false;
  int32_t PageNo = -1;
  size_t Walk = 0;
  uint64_t Generation = 0;  // the walk's when it was taken; unique to one filling of one walk
};

class TDVEDiskRecordManager : public TDVEBaseRecordManager {
 public:
  // aTableData: the owning table (not owned): 11876 without it, 11877 when
  // it has no page manager. The sizes are the memory and the disk row size
  // of the table's current field definitions.
  TDVEDiskRecordManager(int32_t recordBufferSize, int32_t diskRecordBufferSize, TDVEDiskTableAccess* aTableData);
  ~TDVEDiskRecordManager() override;

  int64_t GetRecordCount() override;
  // Frees every row, item and map page.
  void Empty(int32_t sessionID) override;
  // Stores the row and its values; the record buffer's modified BLOB
  // values are stored and their slots then hold the new references.
  bool AddRecord(uint8_t* recordBuffer, TDVERecordID& recordID, int32_t sessionID) override;
  // Rewrites the row in place; 10548 when the record id has no row.
  bool UpdateRecord(uint8_t* recordBuffer, const TDVERecordID& recordID, int32_t sessionID) override;
  // Removes the row and its items; 10530 when the record id has no row.
  bool DeleteRecord(TDVERecordID& recordID, int32_t sessionID) override;
  bool IsRecordExists(TDVERecordID& recordID, int32_t sessionID) override;
  void GetRecordBuffer(TDVENavigationInfo& navigationInfo) override;
  int64_t GetApproximateRecNo(const TDVERecordID& recordID, int32_t sessionID) override;
  void SetRememberReadTexts(bool remember) override;
  bool SetUpdateKeptFields(const std::vector<bool>* fields) override;

  // 1-based position in physical order; -1 when the page is not mapped.
  int64_t GetRecNoByRecordID(const TDVERecordID& recordID, int32_t sessionID);
  // The row at 1-based position recNo; PageNo -1 when there is none.
  TDVERecordID GetRecordIDByRecNo(int64_t recNo, int32_t sessionID);
  void LoadTablePFSMapFromStream(platform::TStream& stream);
  void SaveTablePFSMapToStream(platform::TStream& stream);

  // ---- Items ----
  // Stores header and data as a new item of the varchar or BLOB kind.
  TDVERecordID WriteItem(int32_t sessionID, const TDVEDiskItemHeader& header, bool isVarchar, const uint8_t* data);
  // Reads an item's header and data. An empty buffer is allocated to the
  // stored size; a given one must be large enough. Returns the bytes read.
  int32_t ReadItem(int32_t sessionID, const TDVERecordID& reference, TDVEMemoryBlock& buffer,
                   TDVEDiskItemHeader& header, bool isVarchar);
  // The same without a copy where the item lies in one item page: bytes
  // then points into that page, which page holds; a chain is read into
  // buffer as above.
  // With keep, a navigation that keeps pages: bytes may point into the
  // item page it keeps (page then stays empty), valid until its next read.
  int32_t ReadItemBytes(int32_t sessionID, const TDVERecordID& reference, TDVEMemoryBlock& buffer,
                        TDVEDiskItemHeader& header, bool isVarchar, TDVEHeldPage& page, const uint8_t*& bytes,
                        TDVENavigationInfo* keep = nullptr);
  // Deletes the item that field refers to in the current disk row.
  void DeleteItem(int32_t sessionID, const TDVEFieldDef& fieldDef);
  // Deletes an item of fieldDef's kind by its reference.
  void DeleteItemByReference(int32_t sessionID, const TDVERecordID& reference, const TDVEFieldDef& fieldDef);
  // Replaces the varchar item of field fieldNo at reference with a new one
  // of header and data: none where the item holds those bytes already (an
  // uncompressed field's text left as it was keeps its item), in the old
  // item's own place when its item page has room for the new one there
  // (same reference; no search for room), else the old item is deleted and
  // the new one written as WriteItem writes it. Returns the new item's
  // reference.
  TDVERecordID ReplaceVarcharItem(int32_t sessionID, int32_t fieldNo, const TDVERecordID& reference,
                                  const TDVEFieldDef& fieldDef, const TDVEDiskItemHeader& header, const uint8_t* data);
  // The directory of an item page: count 0 raises "Invalid item count"
  // under nativeErrorCode.
  TDVEDataItemsMap ReadItemsMap(TDVEPage& page, int32_t nativeErrorCode);
  // Checks the directory as ReadItemsMap does, without copying it: onCount
  // gets the item count, visit(k, id, dataSize) every entry until it
  // answers true.
  template <class Count, class Visit>
  void WalkItemsMap(const TDVEPage& page, int32_t nativeErrorCode, Count&& onCount, Visit&& visit);
  void WriteItemsMap(TDVEPage& page, const TDVEDataItemsMap& items);

  // Walks the page map, every row and every item it refers to.
  TDVEDiskTableCheckResult CheckTable(int32_t sessionID);
  // For a rebuild's copy: the values whose chains reach a page another
  // value's chain reaches, found by the walk above, are not read until
  // ClearRefusedChains (kDVEItemChainShared): neither value's bytes can be
  // told to be its own.
  void RefuseSharedChains(int32_t sessionID);
  void ClearRefusedChains() { FRefusedChains.clear(); }

  bool LargeRows() const { return FLargeRows; }
  int32_t RecordsPerPage() const { return FRecordsPerPage; }
  int32_t DiskRecordBufferSize() const { return FDiskRecordBufferSize; }
  uint16_t PageDataSize() const { return FPageDataSize; }
  TDVETablePageMapsManager& PageMaps() const { return *FTablePageMapsManager; }
  // The current disk row (the last one read or written).
  const uint8_t* DiskRecordBuffer() const { return FDiskRecordBuffer.data(); }

 private:
  // The disk row from a record buffer; varchar and BLOB values become items.
  // storedRow (the row being updated, or null for a new row) decides which
  // unmodified BLOB references stay shared.
  void RecordBufferToDiskRecord(int32_t sessionID, uint8_t* recordBuffer, const uint8_t* storedRow);
  // readFields and onlyFieldNos: see TDVENavigationInfo (nil: every
  // field); keep: the navigation whose kept pages the values may be read
  // from, or nil.
  void DiskRecordToRecordBuffer(int32_t sessionID, uint8_t* recordBuffer, const std::vector<bool>* readFields = nullptr,
                                TDVENavigationInfo* keep = nullptr, const std::vector<int32_t>* onlyFieldNos = nullptr);
  void WriteVarcharOrBLOBField(int32_t sessionID, int32_t fieldNo, const TDVEFieldDef& fieldDef, uint8_t* recordBuffer,
                               const uint8_t* storedRow);
  void ReadVarcharField(int32_t sessionID, int32_t fieldNo, const TDVEFieldDef& fieldDef, uint8_t* recordBuffer,
                        TDVENavigationInfo* keep = nullptr);
  // A copy of an item as a new item of the same kind.
  TDVERecordID CopyItem(int32_t sessionID, const TDVERecordID& reference, bool isVarchar);

  void ReadDiskRecord(int32_t sessionID, const TDVERecordID& recordID, uint8_t* target);
  void ReadSmallDiskRecord(int32_t sessionID, const TDVERecordID& recordID, uint8_t* target);
  void ReadLargeDiskRecord(int32_t sessionID, const TDVERecordID& recordID, uint8_t* target);
  void AddSmallRecord(int32_t sessionID, uint8_t* recordBuffer, TDVERecordID& recordID);
  void AddLargeRecord(int32_t sessionID, uint8_t* recordBuffer, TDVERecordID& recordID);
  void WriteSmallRecord(int32_t sessionID, const TDVERecordID& recordID);
  void WriteLargeRecord(int32_t sessionID, const TDVERecordID& recordID);
  void DeleteSmallRecord(int32_t sessionID, const TDVERecordID& recordID);
  void DeleteLargeRecord(int32_t sessionID, const TDVERecordID& recordID);
  // keep, when given, takes the row page the test read.
  bool IsSmallRecordExists(const TDVERecordID& recordID, int32_t sessionID, TDVEHeldPage* keep = nullptr);
  bool IsLargeRecordExists(const TDVERecordID& recordID, int32_t sessionID);
  // The items of every varchar and BLOB field that the current disk row
  // holds; for updates only those the new record buffer replaces.
  void DeleteRowItems(int32_t sessionID, const uint8_t* newRecordBuffer);
  // Whether the write of a row being updated (storedRow, null for a new
  // row) replaces the stored text item of a varchar field with the record
  // buffer's value: both not NULL (a kept text aside). Its old item then
  // goes with the write (ReplaceVarcharItem), not before it.
  bool ReplacesStoredText(int32_t fieldNo, const TDVEFieldDef& fieldDef, const uint8_t* recordBuffer,
                          const uint8_t* storedRow) const;
  // An item's place on an item page, the directory checked as
  // ReadItemsMap checks it (nativeErrorCode for its count): the index of
  // the item's entry (-1 when absent), its offset and size, the entry
  // count and the end of the page's items.
  struct TItemOnPage {
    int32_t Count = 0;
    int32_t Index = -1;
    int32_t Offset = 0;
    int32_t Size = 0;
    int32_t End = 0;
  };
  TItemOnPage FindItemOnPage(const TDVEPage& page, uint16_t itemID, int32_t nativeErrorCode);
  // The fields of the row being updated whose text items stay as they are
  // (FKeptTexts, one flag a field), found before its items go: the texts
  // the update left unread (SetUpdateKeptFields). A text given its own
  // bytes again keeps its item too, found when the row is written
  // (ReplaceVarcharItem).
  void FindKeptTexts();

  // The navigations leave the page of the row they found in rowPage (when
  // they read it), for the row's load to read again without asking the
  // cache.
  TDVEGetRecordResult NavigateFromFirstPosition(TDVENavigationInfo& info, TDVEHeldPage& rowPage);
  TDVEGetRecordResult NavigateFromLastPosition(TDVENavigationInfo& info, TDVEHeldPage& rowPage);
  TDVEGetRecordResult NavigateFromRecord(TDVENavigationInfo& info, TDVEHeldPage& rowPage);
  // From row-begin page pageNo on (in the direction), the first page with
  // a row and that row's slot; false when there is none.
  bool FindRowFromPage(int32_t sessionID, int32_t pageNo, bool forward, TDVERecordID& found, TDVEHeldPage& rowPage);
  // True when pageNo is one of this table's row-begin pages; a map page that
  // cannot be read raises its error.
  bool IsOwnRowPage(int32_t sessionID, int32_t pageNo);
  // rowPage: the row's page when the navigation holds it, else empty.
  void LoadRow(TDVENavigationInfo& info, const TDVEHeldPage& rowPage);
  // The page a read for info needs: the one info keeps in that place (the
  // row's page or a value's) when the table's cache changed nothing since
  // it was read there, since then nothing a new read would give differs;
  // else read now, into info's kept pages when info keeps pages, else into
  // holder. Nil info: read into holder.
  enum class TKeptPage { Row, Item };
  const TDVEPage& KeptOrRead(TDVENavigationInfo* info, TKeptPage place, int32_t sessionID, int32_t pageNo,
                             TDVEDBStateType stateType, TDVEHeldPage& holder);
  // info's, when info keeps pages of this manager; else nil.
  TDVEKeptItemsDirectory* KeptItemsDirectory(TDVENavigationInfo* info) const;
  // A small row out of its page (held by the caller).
  void CopySmallDiskRecord(const TDVEPage& page, const TDVERecordID& recordID, uint8_t* target);

  // Slot searches of a row page; 0xFFFF when none.
  uint16_t FindFirstRecordInPage(const TDVEPage& page) const;
  uint16_t FindLastRecordInPage(const TDVEPage& page) const;
  uint16_t FindNextRecordInPage(const TDVEPage& page, uint16_t slot) const;
  uint16_t FindPriorRecordInPage(const TDVEPage& page, uint16_t slot) const;
  bool IsSlotFree(const TDVEPage& page, int32_t slot) const;
  // The first free slot of a row page; the slot count when none is free.
  int32_t FirstFreeSlot(const TDVEPage& page) const;
  void SetSlotFree(TDVEPage& page, int32_t slot, bool isFree) const;
  int32_t SlotOffset(int32_t slot) const;

  void CheckRowItems(int32_t sessionID, TDVEDiskTableCheckResult& result, const TDVERecordID& recordID);
  // The pages of the chain an item starts (0 for an item on an item page),
  // counted along the links up to one more than the file has; pages, when
  // given, gets their numbers.
  int32_t ItemChainLength(int32_t sessionID, const TDVERecordID& reference, bool isVarchar,
                          std::vector<int32_t>* pages = nullptr);
  // Before a value's chain is freed: every page its bytes need, each a
  // chain page of this table that its map lists as one of kind, met once,
  // and no page after the last; kDVEItemChainShared otherwise. first: the
  // chain's first page.
  void CheckChainToFree(int32_t sessionID, const TDVEPage& first, const TDVEFieldDef& fieldDef,
                        TDVEDBStateType stateType, TDVETablePageType kind);

  // A page reached through a link of this table's row or value: another
  // table's page (its object ID) is neither read as this table's nor freed
  // (50063).
  void CheckOwnPage(const TDVEPage& page, const char16_t* what) const;

  uint32_t State() const { return LTableData->CurrentTableState(); }
  std::u16string TableName() const { return LTableData->TableNameForMessages(); }
  TDVEFieldDefs& FieldDefs() const { return LTableData->TableFieldDefs(); }

  TDVEMemoryBlock FDiskRecordBuffer;
  // The item page WriteItem wrote last, as its directory stood after the
  // write: the directory's bytes (entries and count), the sum of its item
  // sizes and every id in it. A page whose directory still has exactly
  // those bytes gives the same checks, offset and first free id as a walk
  // of it, which the next item of a copy's rows then does without.
  struct TWrittenItemPage {
    int32_t PageNo = -1;
    int32_t PageDataSize = 0;
    int32_t Count = 0;
    int32_t Offset = 0;
    std::vector<uint8_t> Directory;
    std::vector<uint64_t> Ids;
  };
  TWrittenItemPage FWrittenItemPage;
  // Set only while an update writes its row: a field's text item is kept.
  std::vector<char> FKeptTexts;
  // While an update walks its rows (SetRememberReadTexts): by field, the
  // uncompressed text item last read, with the cache's change count after
  // the read. While the count, session and table state stay, the item holds
  // those bytes still, and the update's test of a text it leaves as it was
  // compares with them instead of reading the item again.
  struct TReadText {
    bool Valid = false;
    TDVERecordID Reference;
    int32_t SessionID = -1;
    uint32_t State = 0;
    uint64_t Changes = 0;
    TDVEDiskItemHeader Header;
    std::vector<uint8_t> Bytes;
  };
  // SetUpdateKeptFields's; not owned.
  const std::vector<bool>* LUpdateKeptFields = nullptr;
  bool FRememberReadTexts = false;
  std::vector<TReadText> FReadTexts;
  // The remembered item of field fieldNo at reference for sessionID, or nil.
  const TReadText* RememberedText(int32_t sessionID, int32_t fieldNo, const TDVERecordID& reference);
  std::unique_ptr<TDVETablePageMapsManager> FTablePageMapsManager;
  TDVEDiskTableAccess* LTableData;  // the owning table; not owned
  int32_t FDiskRecordBufferSize;
  bool FLargeRows = false;
  int32_t FRecordsPerPage = 1;
  uint16_t FPageDataSize = 0;
  // For the length of a repair's load of a row reached by its record id:
  // a slot the slot map marks free is read as well, from this table's own
  // row page only.
  bool FReadFreeSlots = false;
  std::set<int32_t> FRefusedChains;  // first pages of the chains not read
};

// Refuses compression settings that cannot compress: bzip2 and PPM need a
// mode of 1 to 9 (10533, per varchar or BLOB field).
void DVECheckFieldCompressionSettings(const TDVEFieldDefs& fieldDefs, const std::u16string& tableName);

}  // namespace dve

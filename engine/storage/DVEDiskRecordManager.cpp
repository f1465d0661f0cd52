/*
 * Stores table rows in disk pages and finds, reads, changes and deletes them there. A small row
 * takes one slot of a shared page whose data begins with a bitmap of free slots; a large row takes
 * a chain of pages of its own. Rows pass through one scratch buffer, FDiskRecordBuffer, in their
 * disk form, and helpers such as DeleteRowItems expect the right row to be in it already. The page
 * map keeps a row count for each row page, so adding and deleting must change slot bitmap and map
 * together. A read first settles a position through the map and the bitmaps, then loads the row
 * found there.
 */
#include "engine/storage/DVEDiskRecordManager.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEDiskTableFormat.h"
#include "engine/storage/DVEPageManager.h"
#include "engine/storage/DVERecordBuffer.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

using namespace disktable;

namespace {

// A navigation answers a damaged page with grrError; what was wrong goes
// with the answer.
TDVEGetRecordResult ReadFailed(TDVENavigationInfo& info, const EDVEException& e) {
  // Only the engine's own exceptions are turned into an answer this way; any other type passes
  // through the navigation methods to the caller.
  info.FailureCode = e.NativeError;
  info.FailureMessage = platform::ExceptionMessage(e);
  return grrError;
}

constexpr char16_t kLoadFromDiskError[] =
    u"Error loading record from disk. TableName = '%s', Offset = %d, Size = %d, PageNo = %d, NextPageNo = %d";
constexpr char16_t kInvalidPageRecordCount[] =
    u"Error - invalid page record count. TableName = '%s', PageRecordCount = %d, RecordsPerPage = %d";
constexpr char16_t kInvalidFieldDataSize[] =
    u"Error - invalid field data size. FieldName = %s, BaseFieldType = %d, AdvancedFieldType = %d, MemoryDataSize = "
    u"%d, DiskDataSize = %d";
constexpr char16_t kRecordLoadError[] =
    u"Error loading record. TableName = %s, SessionID = %d, PageNo = %d, ItemNo = %d";
constexpr char16_t kPageNotUpdated[] = u"Error - page is not updated, pageNo = %d";

// Such a field holds a record ID in the disk row, and its value lies in an item elsewhere. Test
// the field's null bit before following that ID.
bool HasItem(const TDVEFieldDef& f) {
  return IsVarcharBaseFieldType(f.BaseFieldType) || IsBLOBBaseFieldType(f.BaseFieldType);
}

}  // namespace

// Checks the field layout against both buffer sizes before allocating anything, then chooses
// between small and large rows. The table access object is kept for later calls and must stay
// valid as long as the manager is used.
TDVEDiskRecordManager::TDVEDiskRecordManager(int32_t recordBufferSize, int32_t diskRecordBufferSize,
                                             TDVEDiskTableAccess* aTableData)
    : LTableData(aTableData), FDiskRecordBufferSize(diskRecordBufferSize) {
  if (!LTableData) throw EDVEException(11876, u"Nil pointer occured");
  TDVEPageManager* pageManager = LTableData->GetPageManager();
  if (!pageManager) throw EDVEException(11877, u"Nil pointer occured");
  FRecordBufferSize = recordBufferSize;
  FRepair = false;
  FPageDataSize = pageManager->PageDataSize();

  // Every copy between the buffers relies on the definitions fitting both.
  const TDVEFieldDefs& defs = FieldDefs();
  // Both ends start behind the null bitmap because that bitmap is copied whole between the two row
  // forms and has to fit as well.
  int32_t diskEnd = defs.NullBitmapSize();
  int32_t memoryEnd = defs.NullBitmapSize();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TDVEFieldDef& f = *defs.GetDef(i);
    diskEnd = std::max(diskEnd, f.DiskOffset + f.DiskDataSize);
    memoryEnd = std::max(memoryEnd, f.MemoryOffset + f.MemoryDataSize);
  }
  // In a table without text or BLOB fields LoadRow copies the disk row straight into the caller's
  // record buffer, so there the disk size may not exceed the memory size.
  if (defs.GetCount() == 0 || diskRecordBufferSize <= 0 || diskEnd > diskRecordBufferSize ||
      memoryEnd > recordBufferSize || (!defs.VarcharOrBLOBFieldsExists && diskRecordBufferSize > recordBufferSize))
    throw EDVEException(10514,
                        u"Error - invalid record size. DiskRecordBufferSize = %d, RecordBufferSize = %d, "
                        u"FieldCount = %d",
                        {diskRecordBufferSize, recordBufferSize, defs.GetCount()});

  // Adding, updating, deleting, loading and checking rows share this block, so what one call
  // leaves in it lasts only until the next one.
  FDiskRecordBuffer = TDVEMemoryBlock(diskRecordBufferSize, true);
  FTablePageMapsManager = std::make_unique<TDVETablePageMapsManager>(LTableData, LTableData->RandomSearchRetryCount());
  // A row is large when two of them plus one byte for the slot map do not fit in a page. With 4000
  // data bytes the limit is 3999 / 2 = 1999: a row of 1999 bytes is small (1 + 3998 = 3999 fits),
  // one of 2000 is large.
  FLargeRows = FDiskRecordBufferSize > (FPageDataSize - 1) / 2;
  if (FLargeRows) {
    // A large row counts as the one row of its first page; its continuation pages carry a count of
    // 0 in the page map.
    FRecordsPerPage = 1;
  } else {
    // The first guess leaves out the slot map, then the loop lowers it until both fit. With 100
    // data bytes and 10-byte rows it starts at 10, where a two-byte map makes 102, and ends at 9,
    // where it makes 92.
    int32_t n = FPageDataSize / FDiskRecordBufferSize;
    while (n > 0 && SlotMapSize(n) + static_cast<int64_t>(n) * FDiskRecordBufferSize > FPageDataSize) --n;
    // A row that passed the small-row test should fit at least twice, so a result of one or less
    // means the sizes contradict each other.
    if (n <= 1)
      throw EDVEException(10522,
                          u"Error calculating records per page. RecordsPerPage = %d, DiskRecordBufferSize = %d, "
                          u"PageDataSize = %d",
                          {n, FDiskRecordBufferSize, static_cast<int32_t>(FPageDataSize)});
    FRecordsPerPage = n;
  }
}

TDVEDiskRecordManager::~TDVEDiskRecordManager() = default;

// The number comes from the page map and not from the slot bitmaps, so it is right only while
// every change of a slot also changes the map.
int64_t TDVEDiskRecordManager::GetRecordCount() {
  return FTablePageMapsManager->GetRecordCount();
}

void TDVEDiskRecordManager::Empty(int32_t sessionID) {
  FTablePageMapsManager->Empty(sessionID);
}

void TDVEDiskRecordManager::LoadTablePFSMapFromStream(platform::TStream& stream) {
  FTablePageMapsManager->LoadFileFromStream(stream);
}

void TDVEDiskRecordManager::SaveTablePFSMapToStream(platform::TStream& stream) {
  FTablePageMapsManager->SaveFileToStream(stream);
}

// ---- Slot maps ----

int32_t TDVEDiskRecordManager::SlotOffset(int32_t slot) const {
  // The map in front is sized for all slots of a page, used or not, which keeps the offsets fixed.
  // With a 2-byte map and 10-byte rows, slot 3 starts at 2 + 30 = 32. The range is not tested
  // here; the callers do that.
  return SlotMapSize(FRecordsPerPage) + slot * FDiskRecordBufferSize;
}

// A set bit means free, a clear bit means a row. Slot 10 is bit 2 of byte 1. The slot must be
// below FRecordsPerPage, which the caller has to make sure of.
bool TDVEDiskRecordManager::IsSlotFree(const TDVEPage& page, int32_t slot) const {
  return (page.PageData()[slot / 8] >> (slot % 8)) & 1;
}

// Looks at whole 64-slot words first and at single bytes for the rest. A full page gives
// FRecordsPerPage, which is no valid slot, so the caller must test for it.
int32_t TDVEDiskRecordManager::FirstFreeSlot(const TDVEPage& page) const {
  // A byte at a time over the slots in use: a page filled in order has them
  // all before its first free one. The bits past the last slot say nothing.
  const uint8_t* bits = page.PageData();
  int32_t first = 0;
  // Slot s is bit s of the map read as little-endian words.
  for (; first + 64 <= FRecordsPerPage; first += 64) {
    const uint64_t word = platform::GetU64(bits + first / 8);
    // The lowest set bit is the first free slot of the word: with first = 64 and bit 5 the lowest
    // one set, the answer is slot 69.
    if (word != 0) return std::min(first + std::countr_zero(word), FRecordsPerPage);
  }
  for (; first < FRecordsPerPage; first += 8) {
    const uint8_t byte = bits[first / 8];
    if (byte == 0) continue;
    // A new page's map is filled with ones, also past the last slot, and the minimum keeps those
    // bits from passing as free slots. With 10 slots all in use, byte 1 reads 0xFC, its lowest set
    // bit is 2, and 8 + 2 = 10 means full.
    return std::min(first + std::countr_zero(byte), FRecordsPerPage);
  }
  return FRecordsPerPage;
}

// Changes the bitmap and nothing else: the caller must hold the page for update and must bring the
// page's count in the page map into line.
void TDVEDiskRecordManager::SetSlotFree(TDVEPage& page, int32_t slot, bool isFree) const {
  uint8_t& bits = page.PageData()[slot / 8];
  const auto bit = static_cast<uint8_t>(1u << (slot % 8));
  bits = isFree ? static_cast<uint8_t>(bits | bit) : static_cast<uint8_t>(bits & ~bit);
}

// Gives kEmptySlot when no slot of the page is in use, which tells the caller to try another page
// or to report a contradiction with the map.
uint16_t TDVEDiskRecordManager::FindFirstRecordInPage(const TDVEPage& page) const {
  for (int32_t s = 0; s < FRecordsPerPage; ++s)
    if (!IsSlotFree(page, s)) return static_cast<uint16_t>(s);
  return kEmptySlot;
}

uint16_t TDVEDiskRecordManager::FindLastRecordInPage(const TDVEPage& page) const {
  for (int32_t s = FRecordsPerPage - 1; s >= 0; --s)
    if (!IsSlotFree(page, s)) return static_cast<uint16_t>(s);
  return kEmptySlot;
}

// The search starts behind the given slot and does not ask whether that slot is in use, so a
// navigation can go on from a row that has been deleted meanwhile.
uint16_t TDVEDiskRecordManager::FindNextRecordInPage(const TDVEPage& page, uint16_t slot) const {
  for (int32_t s = slot + 1; s < FRecordsPerPage; ++s)
    if (!IsSlotFree(page, s)) return static_cast<uint16_t>(s);
  return kEmptySlot;
}

uint16_t TDVEDiskRecordManager::FindPriorRecordInPage(const TDVEPage& page, uint16_t slot) const {
  // A slot past the end is pulled back first: slot 200 on a page of 10 starts the search at slot
  // 9. Slot 0 starts at -1 and gives kEmptySlot at once.
  for (int32_t s = std::min<int32_t>(slot, FRecordsPerPage) - 1; s >= 0; --s)
    if (!IsSlotFree(page, s)) return static_cast<uint16_t>(s);
  return kEmptySlot;
}

// ---- Row conversion ----

void TDVEDiskRecordManager::RecordBufferToDiskRecord(int32_t sessionID, uint8_t* recordBuffer,
                                                     const uint8_t* storedRow) {
  // Leaves the finished disk row in FDiskRecordBuffer. The stored row is the row's former disk
  // form, or null when a row is added; it must be a copy outside that buffer, which is wiped here
  // before anything is read from the stored row.
  const TDVEFieldDefs& defs = FieldDefs();
  uint8_t* disk = FDiskRecordBuffer.data();
  // Bytes of NULL fields must not carry another row's data.
  std::memset(disk, 0, static_cast<size_t>(FDiskRecordBufferSize));
  // The null bitmap stands at the start of both row forms in the same layout, so it goes over
  // without conversion.
  std::memcpy(disk, recordBuffer, static_cast<size_t>(defs.NullBitmapSize()));
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    if (DVEIsFieldNull(recordBuffer, i)) continue;
    const TDVEFieldDef& f = *defs.GetDef(i);
    // The flags are filled only during an update, and the size test makes an empty list mean that
    // no text is kept. A kept text takes over its old record ID, so the row still points to the
    // same item.
    if (storedRow && static_cast<size_t>(i) < FKeptTexts.size() && FKeptTexts[static_cast<size_t>(i)]) {
      DVEStoreRecordID(DVELoadRecordID(storedRow + f.DiskOffset), disk + f.DiskOffset);
      continue;
    }
    if (HasItem(f)) {
      // The stored row goes along because a text that had a value before is replaced in this step,
      // not deleted beforehand by DeleteRowItems.
      WriteVarcharOrBLOBField(sessionID, i, f, recordBuffer, storedRow);
      continue;
    }
    // Fields without an item are copied byte for byte, which works only when both forms have the
    // same size.
    if (f.MemoryDataSize != f.DiskDataSize)
      throw EDVEException(10517, kInvalidFieldDataSize,
                          {f.Name(), static_cast<int32_t>(f.BaseFieldType), static_cast<int32_t>(f.AdvancedFieldType),
                           f.MemoryDataSize, f.DiskDataSize});
    std::memcpy(disk + f.DiskOffset, recordBuffer + f.MemoryOffset, static_cast<size_t>(f.DiskDataSize));
  }
}

// Expects the disk row in FDiskRecordBuffer. The flags in readFields hold back texts only, while
// the list in onlyFieldNos holds back fields of every kind and counts only when readFields is
// given too. A field held back keeps whatever bytes the record buffer had.
void TDVEDiskRecordManager::DiskRecordToRecordBuffer(int32_t sessionID, uint8_t* recordBuffer,
                                                     const std::vector<bool>* readFields, TDVENavigationInfo* keep,
                                                     const std::vector<int32_t>* onlyFieldNos) {
  const TDVEFieldDefs& defs = FieldDefs();
  const uint8_t* disk = FDiskRecordBuffer.data();
  // The bitmap must come first: the loop takes its null bits from the record buffer, and a field
  // that is not loaded can still be seen to be NULL or not.
  std::memcpy(recordBuffer, disk, static_cast<size_t>(defs.NullBitmapSize()));
  const int32_t count = defs.GetCount();
  // A reader that looks at no field it does not name leaves the others in
  // the disk row, of every kind.
  const std::vector<int32_t>* only = readFields ? onlyFieldNos : nullptr;
  // With a list of fields 5 and 2 the loop takes two steps and loads just those, in that order;
  // without a list it takes one step for each field.
  const int32_t steps = only ? static_cast<int32_t>(only->size()) : count;
  for (int32_t step = 0; step < steps; ++step) {
    const int32_t i = only ? (*only)[static_cast<size_t>(step)] : step;
    // Field numbers in the list come from the caller, so one outside the table's range is passed
    // over before it reaches a bitmap or a definition.
    if (i < 0 || i >= count || DVEIsFieldNull(recordBuffer, i)) continue;
    const TDVEFieldDef& f = *defs.GetDef(i);
    if (IsVarcharBaseFieldType(f.BaseFieldType)) {
      // A text lies in an item page of its own: read only when looked at.
      if (readFields && (static_cast<size_t>(i) >= readFields->size() || !(*readFields)[static_cast<size_t>(i)]))
        continue;
      try {
        ReadVarcharField(sessionID, i, f, recordBuffer, keep);
      } catch (const EDVEException&) {
        // During a repair a text that cannot be read becomes NULL, which saves the other fields of
        // the row. Otherwise the error ends the load.
        if (!FRepair) throw;
        DVESetFieldNull(recordBuffer, i, true);
      }
    } else if (IsBLOBBaseFieldType(f.BaseFieldType)) {
      // A BLOB's value is not read here. The row gets its reference and a cleared modified flag,
      // from which DeleteRowItems later sees that the stored item is still the current one.
      SetBLOBModified(false, recordBuffer, f);
      std::memcpy(recordBuffer + f.MemoryOffset, disk + f.DiskOffset, static_cast<size_t>(f.DiskDataSize));
    } else {
      if (f.MemoryDataSize != f.DiskDataSize)
        throw EDVEException(10520, kInvalidFieldDataSize,
                            {f.Name(), static_cast<int32_t>(f.BaseFieldType), static_cast<int32_t>(f.AdvancedFieldType),
                             f.MemoryDataSize, f.DiskDataSize});
      std::memcpy(recordBuffer + f.MemoryOffset, disk + f.DiskOffset, static_cast<size_t>(f.DiskDataSize));
    }
  }
}

// Expects the stored row in FDiskRecordBuffer. Without a new record buffer the whole row is going
// and every item that is not NULL goes with it; with one, the items the updated row will still use
// are left alone.
void TDVEDiskRecordManager::DeleteRowItems(int32_t sessionID, const uint8_t* newRecordBuffer) {
  const TDVEFieldDefs& defs = FieldDefs();
  const uint8_t* disk = FDiskRecordBuffer.data();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TDVEFieldDef& f = *defs.GetDef(i);
    if (!HasItem(f) || DVEIsFieldNull(disk, i)) continue;
    // RecordBufferToDiskRecord writes the old record ID of these texts back into the row, so
    // deleting the item here would leave that ID pointing to nothing.
    if (newRecordBuffer && static_cast<size_t>(i) < FKeptTexts.size() && FKeptTexts[static_cast<size_t>(i)]) continue;
    // A text that takes another value is replaced when the row is written.
    if (newRecordBuffer && ReplacesStoredText(i, f, newRecordBuffer, disk)) continue;
    if (newRecordBuffer && IsBLOBBaseFieldType(f.BaseFieldType)) {
      // An unchanged BLOB keeps its item; a new value, a NULL or another
      // reference leaves the old item without a row.
      const bool kept = !DVEIsFieldNull(newRecordBuffer, i) && !IsBLOBModified(newRecordBuffer, f) &&
                        DVELoadRecordID(newRecordBuffer + f.MemoryOffset) == DVELoadRecordID(disk + f.DiskOffset);
      if (kept) continue;
    }
    // An update gets here with a text that became NULL, with a BLOB that was not kept and, during
    // a repair, also with a text that has a new value.
    DeleteItem(sessionID, f);
  }
}

// Tells whether an old text value gives way to a new one, which needs both to be present.
// DeleteRowItems then leaves the old item to the writing step. During a repair the answer is
// false, so the old item is deleted and the new value is written separately.
bool TDVEDiskRecordManager::ReplacesStoredText(int32_t fieldNo, const TDVEFieldDef& fieldDef,
                                               const uint8_t* recordBuffer, const uint8_t* storedRow) const {
  return !FRepair && storedRow && IsVarcharBaseFieldType(fieldDef.BaseFieldType) &&
         !DVEIsFieldNull(recordBuffer, fieldNo) && !DVEIsFieldNull(storedRow, fieldNo);
}

// Starts from cleared flags for all fields, so nothing of an earlier update remains. Without a
// list from SetUpdateKeptFields no text counts as kept. BLOBs are left out because DeleteRowItems
// has its own test for unchanged ones.
void TDVEDiskRecordManager::FindKeptTexts() {
  const TDVEFieldDefs& defs = FieldDefs();
  FKeptTexts.assign(static_cast<size_t>(defs.GetCount()), 0);
  if (!LUpdateKeptFields) return;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const auto no = static_cast<size_t>(i);
    // A text the update left unread holds no value in the record buffer.
    FKeptTexts[no] = no < LUpdateKeptFields->size() && (*LUpdateKeptFields)[no] &&
                     IsVarcharBaseFieldType(defs.GetDef(i)->BaseFieldType);
  }
}

// The pointer is stored, not the vector, so the vector must outlive the updates that follow, until
// another one or null is set.
bool TDVEDiskRecordManager::SetUpdateKeptFields(const std::vector<bool>* fields) {
  LUpdateKeptFields = fields;
  return true;
}

// ---- Reading rows ----

void TDVEDiskRecordManager::ReadDiskRecord(int32_t sessionID, const TDVERecordID& recordID, uint8_t* target) {
  if (FLargeRows) {
    ReadLargeDiskRecord(sessionID, recordID, target);
  } else {
    ReadSmallDiskRecord(sessionID, recordID, target);
  }
}

void TDVEDiskRecordManager::ReadSmallDiskRecord(int32_t sessionID, const TDVERecordID& recordID, uint8_t* target) {
  TDVEHeldPage page = LTableData->ReadPage(sessionID, recordID.PageNo, dbstRow, State());
  CopySmallDiskRecord(*page.get(), recordID, target);
}

// Works on a page the caller already holds, which spares a second read. The target must have room
// for FDiskRecordBufferSize bytes.
void TDVEDiskRecordManager::CopySmallDiskRecord(const TDVEPage& page, const TDVERecordID& recordID, uint8_t* target) {
  const int32_t slot = recordID.PageItemNo;
  const int32_t offset = SlotOffset(slot);
  // The record ID can come from outside and be out of date, so the slot is tested before the
  // bitmap or the row bytes are touched.
  if (slot >= FRecordsPerPage || offset + FDiskRecordBufferSize > FPageDataSize)
    throw EDVEException(10526, kLoadFromDiskError,
                        {TableName(), offset, FDiskRecordBufferSize, recordID.PageNo, page.NextPageNo()});
  // Only a row page of this table holds rows.
  if (FReadFreeSlots && page.PageType() == kPageTypeRows) CheckOwnPage(page, u"a row");
  // A free slot is refused except while LoadRow has set FReadFreeSlots. That exception can find
  // something because DeleteSmallRecord only marks the slot free and leaves the row's bytes in
  // place.
  if (page.PageType() != kPageTypeRows || (IsSlotFree(page, slot) && !FReadFreeSlots))
    throw EDVEException(10525,
                        u"Error loading record - record is deleted. TableName = '%s', PageNo = %d, PageItemNo = %d",
                        {TableName(), recordID.PageNo, slot});
  std::memcpy(target, page.PageData() + offset, static_cast<size_t>(FDiskRecordBufferSize));
}

// Compares the object ID written in the page with the table's. It runs before a page of a chain is
// copied, overwritten or freed, so a wrong link ends in an exception and does not touch another
// object's data.
void TDVEDiskRecordManager::CheckOwnPage(const TDVEPage& page, const char16_t* what) const {
  if (page.ObjectID() != LTableData->GetTableID())
    throw EDVEException(kDVEPageOfAnotherObject,
                        u"Error - page %d, reached as a page of %s of table '%s' (object %d), belongs to object %d; "
                        u"it is neither read nor freed as this table's",
                        {page.PageNo(), what, TableName(), LTableData->GetTableID(), page.ObjectID()});
}

// Collects the row by following the page links. With 4000 data bytes in a page and a row of 9000
// the parts are 4000, 4000 and 1000.
void TDVEDiskRecordManager::ReadLargeDiskRecord(int32_t sessionID, const TDVERecordID& recordID, uint8_t* target) {
  int32_t pageNo = recordID.PageNo;
  int32_t done = 0;
  for (;;) {
    TDVEHeldPage page = LTableData->ReadPage(sessionID, pageNo, dbstRow, State());
    const int32_t next = page->NextPageNo();
    // Only the last page of the chain, the one without a successor, may be partly filled; it holds
    // whatever is still missing.
    const int32_t part = next == -1 ? FDiskRecordBufferSize - done : FPageDataSize;
    // This catches chains of the wrong length before anything is copied past the target. For a
    // 9000-byte row in 4000-byte pages, a chain that ends at its second page asks for a part of
    // 5000, and a third page that still has a successor brings the sum to 12000. A chain that runs
    // in a circle ends here too.
    if (page->PageType() != kPageTypeRows || part > FPageDataSize || done + part > FDiskRecordBufferSize)
      throw EDVEException(10524, kLoadFromDiskError, {TableName(), done, part, pageNo, next});
    CheckOwnPage(*page.get(), u"a row");
    std::memcpy(target + done, page->PageData(), static_cast<size_t>(part));
    done += part;
    if (next == -1) return;
    pageNo = next;
  }
}

// ---- Adding rows ----

bool TDVEDiskRecordManager::AddRecord(uint8_t* recordBuffer, TDVERecordID& recordID, int32_t sessionID) {
  if (FLargeRows) {
    AddLargeRecord(sessionID, recordBuffer, recordID);
  } else {
    AddSmallRecord(sessionID, recordBuffer, recordID);
  }
  return true;
}

// The values that need items are written first, as the disk row must contain their record IDs
// before it is copied into the page. The new record ID is set last, after the slot and the count
// are in place.
void TDVEDiskRecordManager::AddSmallRecord(int32_t sessionID, uint8_t* recordBuffer, TDVERecordID& recordID) {
  RecordBufferToDiskRecord(sessionID, recordBuffer, nullptr);
  uint16_t count = kEmptySlot;
  TDVEHeldPage page(*LTableData, FTablePageMapsManager->GetPageForAddingNewData(
                                     sessionID, tptRowStart, static_cast<uint16_t>(FRecordsPerPage), count));
  // The page's bytes are changed directly below, so it must already be marked as updated when the
  // page map hands it over.
  if (!page->Updated()) throw EDVEException(11880, kPageNotUpdated, {page->PageNo()});
  // A count of kEmptySlot stands for a page that holds no counted rows yet and still has to be set
  // up as a row page.
  if (count == kEmptySlot) {
    // All bits set means that every slot is free. The surplus bits behind the last slot are set as
    // well, which FirstFreeSlot allows for.
    std::memset(page->PageData(), 0xFF, static_cast<size_t>(SlotMapSize(FRecordsPerPage)));
    page->SetObjectID(LTableData->GetTableID());
    page->SetPageType(kPageTypeRows);
    page->SetNextPageNo(-1);
  }
  const int32_t slot = FirstFreeSlot(*page.get());
  // The page map offered this page for a new row, so a bitmap without a free slot means that the
  // two disagree.
  if (slot == FRecordsPerPage)
    throw EDVEException(10527, u"Error adding record to page. TableName = '%s', PageNo = %d",
                        {TableName(), page->PageNo()});
  // The count has to leave room too: on a page of 9 slots a count of 9 is refused even if the
  // bitmap shows a free one.
  if (count != kEmptySlot && count >= FRecordsPerPage)
    throw EDVEException(10529, kInvalidPageRecordCount, {TableName(), static_cast<int32_t>(count), FRecordsPerPage});
  const int32_t offset = SlotOffset(slot);
  if (offset + FDiskRecordBufferSize > FPageDataSize)
    throw EDVEException(10528, kLoadFromDiskError,
                        {TableName(), offset, FDiskRecordBufferSize, page->PageNo(), page->NextPageNo()});
  // The checks come before this point, so the bitmap and rows of a page already in use stay as
  // they were when one of them throws. The slot bit, the bytes and the count belong together: a
  // slot marked as used without its count would mislead deleting and row numbering.
  SetSlotFree(*page.get(), slot, false);
  std::memcpy(page->PageData() + offset, FDiskRecordBuffer.data(), static_cast<size_t>(FDiskRecordBufferSize));
  FTablePageMapsManager->SetPageRecordCount(sessionID, page->PageNo(), tptRowStart,
                                            count == kEmptySlot ? 1 : static_cast<uint16_t>(count + 1));
  recordID = {page->PageNo(), static_cast<uint16_t>(slot)};
}

// Spreads the row over new pages and links them. The first page gives the record ID, with slot 0,
// and counts one row; the others are listed as continuations with a count of 0. For 9000 bytes in
// pages of 4000 that makes three pages with the counts 1, 0 and 0.
void TDVEDiskRecordManager::AddLargeRecord(int32_t sessionID, uint8_t* recordBuffer, TDVERecordID& recordID) {
  RecordBufferToDiskRecord(sessionID, recordBuffer, nullptr);
  TDVEHeldPage page(*LTableData, FTablePageMapsManager->AddPage(sessionID, tptRowStart));
  if (!page->Updated()) throw EDVEException(11879, kPageNotUpdated, {page->PageNo()});
  recordID = {page->PageNo(), 0};
  const int32_t tableID = LTableData->GetTableID();
  int32_t done = 0;
  bool first = true;
  for (;;) {
    page->SetObjectID(tableID);
    page->SetPageType(kPageTypeRows);
    const int32_t part = std::min<int32_t>(FPageDataSize, FDiskRecordBufferSize - done);
    std::memcpy(page->PageData(), FDiskRecordBuffer.data() + done, static_cast<size_t>(part));
    done += part;
    FTablePageMapsManager->SetPageRecordCount(sessionID, page->PageNo(), first ? tptRowStart : tptRowContinue,
                                              first ? 1 : 0);
    if (done >= FDiskRecordBufferSize) {
      page->SetNextPageNo(-1);
      return;
    }
    TDVEHeldPage next(*LTableData, FTablePageMapsManager->AddPage(sessionID, tptRowContinue));
    if (!next->Updated()) throw EDVEException(11879, kPageNotUpdated, {next->PageNo()});
    // The number of the next page is known only after it has been added, so the current page stays
    // held until its link can be written.
    page->SetNextPageNo(next->PageNo());
    page = std::move(next);
    first = false;
  }
}

// ---- Updating rows ----

bool TDVEDiskRecordManager::UpdateRecord(uint8_t* recordBuffer, const TDVERecordID& recordID, int32_t sessionID) {
  // The row keeps its place and its record ID. The order is fixed: test that the row exists, copy
  // its stored form, delete the items it gives up, build the new disk row, and write that over the
  // old one.
  TDVERecordID id = recordID;
  // Writing into a free slot would make a row that no map counts. The test
  // of a small row reads its page, which the row's read below takes again.
  TDVEHeldPage rowPage(*LTableData, nullptr);
  const bool exists = GetRecordCount() > 0 &&
                      (FLargeRows ? IsLargeRecordExists(id, sessionID) : IsSmallRecordExists(id, sessionID, &rowPage));
  if (!exists)
    throw EDVEException(10548,
                        u"Error updating record - record does not exist. TableName = '%s', PageNo = %d, "
                        u"PageItemNo = %d",
                        {TableName(), recordID.PageNo, static_cast<int32_t>(recordID.PageItemNo)});
  // Stays empty for a table without text or BLOB fields, and the steps below take an empty vector
  // to mean that there are no items to care for.
  std::vector<uint8_t> stored;
  // A text that the update leaves as it was keeps its item: the same bytes,
  // without taking an item page and the page map for a new one.
  platform::TScopeExit noneKept([this] { FKeptTexts.clear(); });
  if (FieldDefs().VarcharOrBLOBFieldsExists) {
    // The existence test of a small row leaves its page here. A large row is tested through the
    // map alone and has to be read.
    if (rowPage) {
      CopySmallDiskRecord(*rowPage.get(), recordID, FDiskRecordBuffer.data());
    } else {
      ReadDiskRecord(sessionID, recordID, FDiskRecordBuffer.data());
    }
    // Building the new row wipes FDiskRecordBuffer, so the old record IDs must be saved first.
    stored.assign(FDiskRecordBuffer.data(), FDiskRecordBuffer.data() + FDiskRecordBufferSize);
  }
  // The writes below take the page for update: it is not held meanwhile.
  rowPage.Reset();
  if (!stored.empty()) {
    // Both calls must run before the new row is built: DeleteRowItems uses the flags set here and
    // reads the old row from FDiskRecordBuffer.
    FindKeptTexts();
    DeleteRowItems(sessionID, recordBuffer);
  }
  RecordBufferToDiskRecord(sessionID, recordBuffer, stored.empty() ? nullptr : stored.data());
  if (FLargeRows) {
    WriteLargeRecord(sessionID, recordID);
  } else {
    WriteSmallRecord(sessionID, recordID);
  }
  return true;
}

// Overwrites the bytes of a slot already in use, so neither the bitmap nor the page's count
// changes. Building the row and testing that it exists are up to UpdateRecord.
void TDVEDiskRecordManager::WriteSmallRecord(int32_t sessionID, const TDVERecordID& recordID) {
  TDVEHeldPage page = LTableData->PageForUpdate(sessionID, recordID.PageNo, dbstRow, State());
  const int32_t slot = recordID.PageItemNo;
  const int32_t offset = SlotOffset(slot);
  if (slot >= FRecordsPerPage || offset + FDiskRecordBufferSize > FPageDataSize)
    throw EDVEException(10547, kLoadFromDiskError,
                        {TableName(), offset, FDiskRecordBufferSize, recordID.PageNo, page->NextPageNo()});
  std::memcpy(page->PageData() + offset, FDiskRecordBuffer.data(), static_cast<size_t>(FDiskRecordBufferSize));
}

// Writes over the existing chain page by page. The disk row has a fixed size, so an update needs
// no more and no fewer pages than before, and no link is changed.
void TDVEDiskRecordManager::WriteLargeRecord(int32_t sessionID, const TDVERecordID& recordID) {
  int32_t pageNo = recordID.PageNo;
  int32_t done = 0;
  for (;;) {
    TDVEHeldPage page = LTableData->PageForUpdate(sessionID, pageNo, dbstRow, State());
    CheckOwnPage(*page.get(), u"a row");
    const int32_t part = std::min<int32_t>(FPageDataSize, FDiskRecordBufferSize - done);
    std::memcpy(page->PageData(), FDiskRecordBuffer.data() + done, static_cast<size_t>(part));
    done += part;
    if (done >= FDiskRecordBufferSize) return;
    const int32_t next = page->NextPageNo();
    // There are still bytes to write but no page to take them: a 9000-byte row whose chain ends
    // after two pages of 4000 stops here with 1000 left.
    if (next == -1)
      throw EDVEException(10547, kLoadFromDiskError, {TableName(), done, FDiskRecordBufferSize - done, pageNo, next});
    pageNo = next;
  }
}

// ---- Deleting rows ----

bool TDVEDiskRecordManager::DeleteRecord(TDVERecordID& recordID, int32_t sessionID) {
  // A free slot has no row to delete: its page's count must not drop.
  if (!IsRecordExists(recordID, sessionID))
    throw EDVEException(10530,
                        u"Error deleting record - record does not exist. TableName = '%s', PageNo = %d, "
                        u"PageItemNo = %d",
                        {TableName(), recordID.PageNo, static_cast<int32_t>(recordID.PageItemNo)});
  // The items must go first, because the record IDs that lead to them stand in the row itself.
  if (FieldDefs().VarcharOrBLOBFieldsExists) {
    ReadDiskRecord(sessionID, recordID, FDiskRecordBuffer.data());
    DeleteRowItems(sessionID, nullptr);
  }
  if (FLargeRows) {
    DeleteLargeRecord(sessionID, recordID);
  } else {
    DeleteSmallRecord(sessionID, recordID);
  }
  return true;
}

// The count in the page map decides what happens: with more than one row the slot is marked free,
// with the last row the whole page is given up.
void TDVEDiskRecordManager::DeleteSmallRecord(int32_t sessionID, const TDVERecordID& recordID) {
  TDVETablePageType kind;
  uint16_t count = 0;
  FTablePageMapsManager->GetPageTypeAndRecordCount(sessionID, recordID.PageNo, kind, count);
  // Taking one from a count of 0 would wrap round to 65535 in the 16-bit value, so this case is
  // refused before any change, as is the marker for an unlisted page below.
  if (count == 0)
    throw EDVEException(10539, kInvalidPageRecordCount, {TableName(), static_cast<int32_t>(count), FRecordsPerPage});
  if (count == kEmptySlot)
    throw EDVEException(10540, kInvalidPageRecordCount, {TableName(), static_cast<int32_t>(count), FRecordsPerPage});
  // The page leaves the map and then the table, so its bitmap needs no change. This is why a
  // navigation can find that the page of its current row no longer exists.
  if (count == 1) {
    FTablePageMapsManager->RemovePage(sessionID, recordID.PageNo, tptRowStart);
    LTableData->RemovePage(sessionID, recordID.PageNo, dbstRow, State());
    return;
  }
  FTablePageMapsManager->SetPageRecordCount(sessionID, recordID.PageNo, tptRowStart, static_cast<uint16_t>(count - 1));
  TDVEHeldPage page = LTableData->PageForUpdate(sessionID, recordID.PageNo, dbstRow, State());
  SetSlotFree(*page.get(), recordID.PageItemNo, true);
}

// Frees the chain from its first page on, taking each page out of the map and then out of the
// table.
void TDVEDiskRecordManager::DeleteLargeRecord(int32_t sessionID, const TDVERecordID& recordID) {
  TDVETablePageType kind;
  uint16_t count = 0;
  FTablePageMapsManager->GetPageTypeAndRecordCount(sessionID, recordID.PageNo, kind, count);
  // Only the first page of a large row counts 1, so a record ID that points to a continuation page
  // is stopped here.
  if (count != 1)
    throw EDVEException(10541, kInvalidPageRecordCount, {TableName(), static_cast<int32_t>(count), FRecordsPerPage});
  int32_t pageNo = recordID.PageNo;
  // Counts in whole pages. For a 9000-byte row in pages of 4000 it stands at 0, 4000 and 8000 for
  // the three proper pages; a fourth would begin at 12000 and is refused, which also ends a chain
  // that runs in a circle.
  int64_t done = 0;
  bool first = true;
  for (;;) {
    // Every page holds some of the row: one more would be another's.
    if (done >= FDiskRecordBufferSize)
      throw EDVEException(10542,
                          u"Error deleting record - the page chain is longer than the row. TableName = '%s', "
                          u"RecordID.PageNo = %d, PageNo = %d",
                          {TableName(), recordID.PageNo, pageNo});
    // Reading inside a lambda lets the held page be initialised directly while a failed read is
    // still reported with the row and the position in its chain.
    TDVEHeldPage page = [&] {
      try {
        return LTableData->ReadPage(sessionID, pageNo, dbstRow, State());
      } catch (const EDVEException& e) {
        // The cause stays in the text: it says what in the page was wrong.
        throw EDVEException(
            10543, platform::Format(u"Error deleting record - cannot remove page. TableName = '%s', RecordID.PageNo = "
                                    u"%d, PageNo = %d, DataSize = %d, DiskRecordBufferSize = %d",
                                    {TableName(), recordID.PageNo, pageNo, done, FDiskRecordBufferSize}) +
                       u": " + platform::ExceptionMessage(e));
      }
    }();
    // Must come before the removal, or a wrong link would free a page of another object.
    CheckOwnPage(*page.get(), u"a row");
    FTablePageMapsManager->RemovePage(sessionID, pageNo, first ? tptRowStart : tptRowContinue);
    // The link has to be taken while the page is still held; after the removal there is nothing
    // left to follow. The hold is then let go before the same page is removed.
    const int32_t next = page->NextPageNo();
    page.Reset();
    LTableData->RemovePage(sessionID, pageNo, dbstRow, State());
    done += FPageDataSize;
    if (next == -1) return;
    pageNo = next;
    first = false;
  }
}

// ---- Existence ----

bool TDVEDiskRecordManager::IsRecordExists(TDVERecordID& recordID, int32_t sessionID) {
  if (GetRecordCount() <= 0) return false;
  return FLargeRows ? IsLargeRecordExists(recordID, sessionID) : IsSmallRecordExists(recordID, sessionID);
}

// Answers from the page map alone. The slot in the record ID is not looked at, as a large row has
// its first page to itself.
bool TDVEDiskRecordManager::IsLargeRecordExists(const TDVERecordID& recordID, int32_t sessionID) {
  TDVETablePageType kind;
  uint16_t count = 0;
  FTablePageMapsManager->GetPageTypeAndRecordCount(sessionID, recordID.PageNo, kind, count);
  return kind == tptRowStart && count == 1;
}

// Can hand the page it read to the caller, who then need not read it again. The page is handed
// over even when the slot turns out to be free, but not when the map already rules the row out.
bool TDVEDiskRecordManager::IsSmallRecordExists(const TDVERecordID& recordID, int32_t sessionID, TDVEHeldPage* keep) {
  TDVETablePageType kind;
  uint16_t count = 0;
  FTablePageMapsManager->GetPageTypeAndRecordCount(sessionID, recordID.PageNo, kind, count);
  // Asking the map first avoids reading a page that is not one of the table's row pages, and the
  // range test must precede the look into the bitmap.
  if (kind != tptRowStart || count == kEmptySlot || count == 0 || recordID.PageItemNo >= FRecordsPerPage) return false;
  TDVEHeldPage page = LTableData->ReadPage(sessionID, recordID.PageNo, dbstRow, State());
  const bool exists = !IsSlotFree(*page.get(), recordID.PageItemNo);
  if (keep) *keep = std::move(page);
  return exists;
}

// Meant for record IDs that may be out of date: NavigateFromRecord and GetRecNoByRecordID ask it
// before they read the page an ID names.
bool TDVEDiskRecordManager::IsOwnRowPage(int32_t sessionID, int32_t pageNo) {
  // A page beyond the map is not the table's; a map that cannot be read says
  // why, as the walk that would follow would.
  if (!FTablePageMapsManager->CoversPage(pageNo)) return false;
  TDVETablePageType kind;
  uint16_t count = 0;
  FTablePageMapsManager->GetPageTypeAndRecordCount(sessionID, pageNo, kind, count);
  return kind == tptRowStart && count != kEmptySlot && count != 0;
}

// ---- Navigation ----

void TDVEDiskRecordManager::GetRecordBuffer(TDVENavigationInfo& navigationInfo) {
  TDVEGetRecordResult result;
  // Carries the page found by the navigation over to LoadRow, so that a small row is not read from
  // its page twice.
  TDVEHeldPage rowPage(*LTableData, nullptr);
  if (navigationInfo.FirstPosition) {
    result = NavigateFromFirstPosition(navigationInfo, rowPage);
    // The flag falls only once a row was found, so after a failure or an empty table the next call
    // starts from the same end again.
    if (result == grrOK) navigationInfo.FirstPosition = false;
  } else if (navigationInfo.LastPosition) {
    result = NavigateFromLastPosition(navigationInfo, rowPage);
    if (result == grrOK) navigationInfo.LastPosition = false;
  } else {
    result = NavigateFromRecord(navigationInfo, rowPage);
  }
  navigationInfo.GetRecordResult = result;
  if (result == grrOK) LoadRow(navigationInfo, rowPage);
}

void TDVEDiskRecordManager::LoadRow(TDVENavigationInfo& info, const TDVEHeldPage& rowPage) {
  // Without a buffer the caller wants just the position, and the row itself is not read.
  if (!info.RecordBuffer) return;
  DVECountWork(DVEWorkCounts().RowsRead);
  const bool withItems = FieldDefs().VarcharOrBLOBFieldsExists;
  // Only a salvage read at the current position may see deleted rows. The scope guard takes the
  // permission back even when the read throws, so later reads refuse free slots again.
  FReadFreeSlots = info.Salvage && info.GetRecordMode == grmCurrent;
  const platform::TScopeExit readFreeSlots([this] { FReadFreeSlots = false; });
  try {
    // A row without items has the same form on disk and in memory and goes straight to the caller,
    // for which the constructor has checked the size. Other rows stop in the scratch buffer and
    // are converted below.
    uint8_t* target = withItems ? FDiskRecordBuffer.data() : info.RecordBuffer;
    if (!FLargeRows && rowPage && rowPage->PageNo() == info.RecordID.PageNo) {
      CopySmallDiskRecord(*rowPage.get(), info.RecordID, target);
    } else if (!FLargeRows && info.KeepPages) {
      // Stays empty here, because the page is then kept in the navigation info. The row is copied
      // out at once, before another read can take the place of that page.
      TDVEHeldPage held(*LTableData, nullptr);
      CopySmallDiskRecord(KeptOrRead(&info, TKeptPage::Row, info.SessionID, info.RecordID.PageNo, dbstRow, held),
                          info.RecordID, target);
    } else {
      ReadDiskRecord(info.SessionID, info.RecordID, target);
    }
    if (withItems)
      DiskRecordToRecordBuffer(info.SessionID, info.RecordBuffer, info.ReadFields, info.KeepPages ? &info : nullptr,
                               info.OnlyFieldNos);
  } catch (const std::exception& e) {
    // The cause stays in the text: it says what in the page was wrong.
    throw EDVEException(withItems ? 10519 : 10518,
                        platform::Format(kRecordLoadError, {TableName(), info.SessionID, info.RecordID.PageNo,
                                                            static_cast<int32_t>(info.RecordID.PageItemNo)}) +
                            u": " + platform::ExceptionMessage(e));
  }
}

// Starts with the given page and follows the page map in the wanted direction until a page has a
// row; -1 means there is no page left. A large row is accepted without reading its page, for a
// small one the page is handed on through rowPage.
bool TDVEDiskRecordManager::FindRowFromPage(int32_t sessionID, int32_t pageNo, bool forward, TDVERecordID& found,
                                            TDVEHeldPage& rowPage) {
  while (pageNo != -1) {
    if (FLargeRows) {
      found = {pageNo, 0};
      return true;
    }
    {
      TDVEHeldPage page = LTableData->ReadPage(sessionID, pageNo, dbstRow, State());
      const uint16_t slot = forward ? FindFirstRecordInPage(*page.get()) : FindLastRecordInPage(*page.get());
      if (slot != kEmptySlot) {
        found = {pageNo, slot};
        rowPage = std::move(page);
        return true;
      }
    }
    pageNo = forward ? FTablePageMapsManager->GetNextRowBeginPageNo(sessionID, pageNo)
                     : FTablePageMapsManager->GetPriorRowBeginPageNo(sessionID, pageNo);
  }
  return false;
}

// Stands before the first row: going back gives the beginning of the table, going forward gives
// the first row, and asking for the current row is an error because there is none yet.
TDVEGetRecordResult TDVEDiskRecordManager::NavigateFromFirstPosition(TDVENavigationInfo& info, TDVEHeldPage& rowPage) {
  switch (info.GetRecordMode) {
    case grmPrior:
      return grrBOF;
    case grmNext:
      break;
    default:
      return grrError;
  }
  try {
    const int32_t pageNo = FTablePageMapsManager->GetFirstRowBeginPageNo(info.SessionID);
    // In an empty table this leaves -1 as the page number along with the answer grrEOF.
    info.RecordID.PageNo = pageNo;
    if (pageNo == -1) return grrEOF;
    if (FLargeRows) {
      info.RecordID.PageItemNo = 0;
      return grrOK;
    }
    TDVEHeldPage page = LTableData->ReadPage(info.SessionID, pageNo, dbstRow, State());
    const uint16_t slot = FindFirstRecordInPage(*page.get());
    // The map names this page as one that holds rows, so a bitmap without any is a contradiction
    // and not the end of the table.
    if (slot == kEmptySlot) return grrError;
    info.RecordID.PageItemNo = slot;
    rowPage = std::move(page);
    return grrOK;
  } catch (const EDVEException& e) {
    return ReadFailed(info, e);
  }
}

// The mirror image of the start from the first position: it stands behind the last row, so going
// forward ends at once and going back takes the highest used slot of the last row page.
TDVEGetRecordResult TDVEDiskRecordManager::NavigateFromLastPosition(TDVENavigationInfo& info, TDVEHeldPage& rowPage) {
  switch (info.GetRecordMode) {
    case grmNext:
      return grrEOF;
    case grmPrior:
      break;
    default:
      return grrError;
  }
  try {
    const int32_t pageNo = FTablePageMapsManager->GetLastRowBeginPageNo(info.SessionID);
    info.RecordID.PageNo = pageNo;
    if (pageNo == -1) return grrBOF;
    if (FLargeRows) {
      info.RecordID.PageItemNo = 0;
      return grrOK;
    }
    TDVEHeldPage page = LTableData->ReadPage(info.SessionID, pageNo, dbstRow, State());
    const uint16_t slot = FindLastRecordInPage(*page.get());
    if (slot == kEmptySlot) return grrError;
    info.RecordID.PageItemNo = slot;
    rowPage = std::move(page);
    return grrOK;
  } catch (const EDVEException& e) {
    return ReadFailed(info, e);
  }
}

// Looks for the neighbour on the same page first and asks the page map for another page only when
// there is none. The current mode answers grrOK without testing the row; whether it can be read
// shows in LoadRow.
TDVEGetRecordResult TDVEDiskRecordManager::NavigateFromRecord(TDVENavigationInfo& info, TDVEHeldPage& rowPage) {
  if (info.GetRecordMode == grmCurrent) return grrOK;
  if (info.GetRecordMode != grmNext && info.GetRecordMode != grmPrior) return grrError;
  const bool forward = info.GetRecordMode == grmNext;
  const int32_t session = info.SessionID;
  const TDVERecordID current = info.RecordID;
  try {
    // The current row's page may be gone (its last row deleted): then only
    // the map knows where to go on. The map need not be asked again while
    // nothing in the cache changed since it answered for this page.
    const uint64_t changes = LTableData->PageChangeCount();
    // All four values must match, since another session, table state or cache change could make
    // the earlier answer of the map wrong for this page.
    const bool known = info.KnownRowPageNo == current.PageNo && info.KnownRowPageChanges == changes &&
                       info.KnownRowPageState == State() && info.KnownRowPageSessionID == session;
    if (!FLargeRows && (known || IsOwnRowPage(session, current.PageNo))) {
      info.KnownRowPageNo = current.PageNo;
      // The count was taken before the map was asked. If anything was counted since then, even by
      // a page read, the next call simply asks the map again.
      info.KnownRowPageChanges = changes;
      info.KnownRowPageState = State();
      info.KnownRowPageSessionID = session;
      TDVEHeldPage held(*LTableData, nullptr);
      const TDVEPage& page =
          KeptOrRead(info.KeepPages ? &info : nullptr, TKeptPage::Row, session, current.PageNo, dbstRow, held);
      // With slots 3 and 5 in use, going forward from slot 3 gives slot 5, and from slot 5 it
      // gives kEmptySlot, which leads on to the next page.
      const uint16_t slot =
          forward ? FindNextRecordInPage(page, current.PageItemNo) : FindPriorRecordInPage(page, current.PageItemNo);
      if (slot != kEmptySlot) {
        info.RecordID = {current.PageNo, slot};
        // When pages are kept in the navigation info this holder is empty, and LoadRow gets the
        // same page from there.
        if (held) rowPage = std::move(held);
        return grrOK;
      }
    }
    const int32_t pageNo = forward ? FTablePageMapsManager->GetNextRowBeginPageNo(session, current.PageNo)
                                   : FTablePageMapsManager->GetPriorRowBeginPageNo(session, current.PageNo);
    TDVERecordID found;
    // At either end the record ID is left unchanged, so the navigation still stands on its last
    // row and can turn round.
    if (!FindRowFromPage(session, pageNo, forward, found, rowPage)) return forward ? grrEOF : grrBOF;
    info.RecordID = found;
    // The map named the page a row page of the table.
    if (!FLargeRows) {
      info.KnownRowPageNo = found.PageNo;
      info.KnownRowPageChanges = changes;
      info.KnownRowPageState = State();
      info.KnownRowPageSessionID = session;
    }
    return grrOK;
  } catch (const EDVEException& e) {
    return ReadFailed(info, e);
  }
}

namespace {

// The pages one navigation keeps of a disk table: the last row page and
// the last item page it read, each with the cache's change count, the
// table state and the session it was read with.
struct TDiskKeptPages final : TDVEKeptPages {
  // A kept page can be handed out again only if it would be read the same way now, so everything
  // that decides this is stored beside it.
  struct TPlace {
    explicit TPlace(TDVEDiskTableAccess& table) : Page(table, nullptr) {}
    TDVEHeldPage Page;
    TDVEDBStateType StateType = dbstNone;
    uint64_t Changes = 0;
    uint32_t State = 0;
    int32_t SessionID = -1;
  };
  TDiskKeptPages(const TDVEDiskRecordManager* owner, TDVEDiskTableAccess& table)
      : TDVEKeptPages(owner), Row(table), Item(table) {}
  TPlace Row;
  TPlace Item;
  // Belongs to the page in Item and loses its validity when that page is replaced.
  TDVEKeptItemsDirectory ItemsDirectory;
};

}  // namespace

// The owner test is what makes the cast correct: KeptOrRead stores objects of this type under the
// manager's own address. Null means that nothing is kept for this manager yet.
TDVEKeptItemsDirectory* TDVEDiskRecordManager::KeptItemsDirectory(TDVENavigationInfo* info) const {
  if (!info || !info->KeptPages.get() || info->KeptPages.get()->Owner() != this) return nullptr;
  return &static_cast<TDiskKeptPages*>(info->KeptPages.get())->ItemsDirectory;
}

// The reference returned points into the holder when there is no navigation info. Otherwise it
// points into the info and lasts until the next read for the same place, so the caller should be
// done with it by then.
const TDVEPage& TDVEDiskRecordManager::KeptOrRead(TDVENavigationInfo* info, TKeptPage place, int32_t sessionID,
                                                  int32_t pageNo, TDVEDBStateType stateType, TDVEHeldPage& holder) {
  if (!info) {
    holder = LTableData->ReadPage(sessionID, pageNo, stateType, State());
    return *holder.get();
  }
  // Only this manager keeps pages under its own address.
  if (!info->KeptPages.get() || info->KeptPages.get()->Owner() != this)
    info->KeptPages.reset(std::make_unique<TDiskKeptPages>(this, *LTableData));
  auto* kept = static_cast<TDiskKeptPages*>(info->KeptPages.get());
  // Rows and items have separate places, so reading a text does not push out the row page that the
  // next step will probably need.
  TDiskKeptPages::TPlace& at = place == TKeptPage::Row ? kept->Row : kept->Item;
  if (at.Page && at.Page->PageNo() == pageNo && at.StateType == stateType && at.SessionID == sessionID &&
      at.State == State() && at.Changes == LTableData->PageChangeCount())
    return *at.Page.get();
  // The old page is let go before the new read. If that read throws, the place is empty, and the
  // values left beside it cannot match because the page itself is tested first.
  at.Page.Reset();
  // The directory describes the item page just let go and would give wrong positions for the next
  // one.
  if (place == TKeptPage::Item) kept->ItemsDirectory.Valid = false;
  at.Page = LTableData->ReadPage(sessionID, pageNo, stateType, State());
  // Counted after the read, which may itself count (a page read from the
  // store): from here on an unchanged count means nothing moved.
  at.Changes = LTableData->PageChangeCount();
  at.StateType = stateType;
  at.State = State();
  at.SessionID = sessionID;
  return *at.Page.get();
}

// ---- Positions ----

int64_t TDVEDiskRecordManager::GetRecNoByRecordID(const TDVERecordID& recordID, int32_t sessionID) {
  // The map gives the number of rows on the pages before this one, and a negative answer is passed
  // on as it is. A large row, or a page that no longer belongs to the table's rows, is simply the
  // next number.
  const int64_t before = FTablePageMapsManager->GetRecNoByRecordID(sessionID, recordID);
  if (before < 0) return before;
  if (FLargeRows || !IsOwnRowPage(sessionID, recordID.PageNo)) return before + 1;
  TDVEHeldPage page = LTableData->ReadPage(sessionID, recordID.PageNo, dbstRow, State());
  const int32_t slot = std::min<int32_t>(recordID.PageItemNo, FRecordsPerPage - 1);
  // With 20 rows before the page and slots 0, 2 and 5 in use, slot 2 is row 22. Slot 3 is free, so
  // it takes the number of the next row on the page, the one in slot 5: 20 + 2 + 1 = 23.
  int64_t used = 0;
  for (int32_t s = 0; s <= slot; ++s)
    if (!IsSlotFree(*page.get(), s)) ++used;
  // A free slot stands where the next row will be found.
  if (IsSlotFree(*page.get(), slot) && FindNextRecordInPage(*page.get(), static_cast<uint16_t>(slot)) != kEmptySlot)
    ++used;
  return before + used;
}

// Walks the whole table to find the chains that share pages. The old set is cleared before the
// walk and the new one is stored only after it succeeds, so a walk that throws leaves the set
// empty.
void TDVEDiskRecordManager::RefuseSharedChains(int32_t sessionID) {
  FRefusedChains.clear();
  std::set<int32_t> shared;
  try {
    shared = CheckTable(sessionID).SharedChainStarts;
  } catch (const std::exception&) {
    return;  // damage the walk cannot pass; the reads meet it themselves
  }
  FRefusedChains = std::move(shared);
}

// Row numbers start at 1, while the map counts from 0. A number that belongs to no row gives page
// -1.
TDVERecordID TDVEDiskRecordManager::GetRecordIDByRecNo(int64_t recNo, int32_t sessionID) {
  if (recNo < 1) return {-1, 0};
  TDVERecordID id = FTablePageMapsManager->GetRecordIDByRecNo(sessionID, recNo - 1);
  if (id.PageNo == -1 || FLargeRows) return id;
  TDVEHeldPage page = LTableData->ReadPage(sessionID, id.PageNo, dbstRow, State());
  // The map gives the row's rank among the used slots and not its slot number. With slots 0, 2 and
  // 5 in use, rank 1 becomes slot 2.
  int32_t seen = 0;
  for (int32_t s = 0; s < FRecordsPerPage; ++s) {
    if (IsSlotFree(*page.get(), s)) continue;
    if (seen++ == id.PageItemNo) return {id.PageNo, static_cast<uint16_t>(s)};
  }
  // The bitmap has fewer rows than the map counted for this page, so there is no row to name.
  return {-1, 0};
}

// Reads no row page: every row of a page gets the number of the page's first row. With 20 rows
// before it, that is 21 for any slot, and a failed lookup gives 0.
int64_t TDVEDiskRecordManager::GetApproximateRecNo(const TDVERecordID& recordID, int32_t sessionID) {
  const int64_t before = FTablePageMapsManager->GetRecNoByRecordID(sessionID, recordID);
  return before < 0 ? 0 : before + 1;
}

// ---- Consistency walk ----

void TDVEDiskRecordManager::CheckRowItems(int32_t sessionID, TDVEDiskTableCheckResult& result,
                                          const TDVERecordID& recordID) {
  // Expects the row in FDiskRecordBuffer. Findings are added to the result and an exception is
  // caught for its field alone, so one bad item does not hide those of the following fields.
  const TDVEFieldDefs& defs = FieldDefs();
  const uint8_t* disk = FDiskRecordBuffer.data();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TDVEFieldDef& f = *defs.GetDef(i);
    if (!HasItem(f) || DVEIsFieldNull(disk, i)) continue;
    try {
      TDVEMemoryBlock data;
      TDVEDiskItemHeader header;
      const TDVERecordID reference = DVELoadRecordID(disk + f.DiskOffset);
      const bool isVarchar = IsVarcharBaseFieldType(f.BaseFieldType);
      const int32_t size = ReadItem(sessionID, reference, data, header, isVarchar);
      // The header against the field and the bytes stored: a read trusts
      // its kind and sizes, a delete follows the whole chain.
      auto wrong = [&](const char16_t* what) {
        result.Problems.push_back(platform::Format(u"Row %d:%d, field '%s': item at page %d: %s",
                                                   {recordID.PageNo, static_cast<int32_t>(recordID.PageItemNo),
                                                    f.Name(), reference.PageNo, std::u16string(what)}));
      };
      if (isVarchar) {
        if (header.NumBlocks != kVarcharNumBlocks) wrong(u"a text item with a BLOB header");
        // An uncompressed text must also have the same size in its header as in its stored bytes.
        // For a compressed one the two may differ, and the size is tested by decompressing it
        // further down.
        if (header.UncompressedSize < 1 || header.UncompressedSize > std::max(f.MemoryDataSize, 1))
          wrong(u"a text size beyond the field");
        else if (f.BLOBCompressionAlgorithm == acaNone && header.UncompressedSize != size)
          wrong(u"the text sizes of its header disagree");
      }
      std::vector<int32_t> pages;
      const int32_t chain = ItemChainLength(sessionID, reference, isVarchar, &pages);
      // A page two chains reach holds one value's bytes: a write through
      // either chain changes, or frees, the other's.
      const std::u16string owner = platform::Format(
          u"row %d:%d, field '%s'", {recordID.PageNo, static_cast<int32_t>(recordID.PageItemNo), f.Name()});
      for (int32_t pageNo : pages) {
        // The first chain to reach a page stays recorded as its owner. If the chain from page 40
        // holds 40 and 41 and the chain from page 50 holds 50 and 41, page 41 is reported for the
        // second, and both 40 and 50 go into the set of shared starts.
        const auto [it, fresh] = result.ChainPages.emplace(pageNo, owner);
        const auto [start, first] = result.ChainStarts.emplace(pageNo, reference.PageNo);
        if (!fresh) {
          wrong(platform::Format(u"its chain page %d belongs to the chain of %s", {pageNo, it->second}).c_str());
          result.SharedChainStarts.insert(reference.PageNo);
          result.SharedChainStarts.insert(start->second);
        }
      }
      if (chain > 0) {
        // Rounds up to whole pages in 64 bits, so a very large size cannot overflow. If the header
        // took 24 bytes, 7990 bytes of data in pages of 4000 would need (8014 + 3999) / 4000 = 3
        // pages.
        const int64_t expected = (int64_t{size} + kItemHeaderSize + FPageDataSize - 1) / FPageDataSize;
        if (chain != expected) wrong(u"its chain has more pages than its bytes need");
      }
      if (isVarchar && f.BLOBCompressionAlgorithm != acaNone) {
        TDVEMemoryBlock plain;
        int32_t plainSize = static_cast<int32_t>(std::clamp<int64_t>(header.UncompressedSize, 0, INT32_MAX));
        // The variable beside it is passed to the decompressor and compared afterwards, so the
        // size the header promised is kept separately.
        const int32_t expected = plainSize;
        if (!DVEDecompressBuffer(f.BLOBCompressionAlgorithm, data.data(), size, plain, plainSize) ||
            plainSize != expected)
          throw EDVEException(10551, u"Error decompressing field data. TableName = '%s', FieldName = '%s'",
                              {TableName(), f.Name()});
      }
      // Counts the items that could be read to the end, including those with a problem noted
      // above; an item that threw is not counted.
      ++result.ItemCount;
    } catch (const std::exception& e) {
      result.Problems.push_back(platform::Format(
          u"Row %d:%d, field '%s': %s",
          {recordID.PageNo, static_cast<int32_t>(recordID.PageItemNo), f.Name(), platform::ExceptionMessage(e)}));
    }
  }
}

// Compares the page map with the pages it lists, then the rows and their items with both. Findings
// are collected as texts and the walk goes on after a damaged page. It overwrites
// FDiskRecordBuffer, so no other row may be waiting there.
TDVEDiskTableCheckResult TDVEDiskRecordManager::CheckTable(int32_t sessionID) {
  TDVEDiskTableCheckResult result;
  TDVETablePageMapsManager& map = *FTablePageMapsManager;
  const int32_t n = map.PFSItemsPerPage();
  const int32_t tableID = LTableData->GetTableID();
  const bool withItems = FieldDefs().VarcharOrBLOBFieldsExists;
  auto problem = [&](std::u16string text) { result.Problems.push_back(std::move(text)); };

  for (int32_t i = 0; i < map.TablePFSPageCount(); ++i) {
    const TDVETablePFSPageMapItem item = map.Items()[i];
    // Listed before the read, so a map page that cannot be read still counts among the table's
    // pages.
    result.OwnedPages.push_back(item.PageNo);
    std::vector<uint8_t> pfs;
    try {
      TDVEHeldPage page = LTableData->ReadPage(sessionID, item.PageNo, dbstTablePFS, State());
      ++result.PageCount;
      if (page->PageType() != kPageTypePFS || page->ObjectID() != tableID)
        problem(platform::Format(u"Map page %d: page type %d, object id %d",
                                 {item.PageNo, static_cast<int32_t>(page->PageType()), page->ObjectID()}));
      // The map page is copied and let go, so it is not held while all the pages it describes are
      // read.
      pfs.assign(page->PageData(), page->PageData() + page->PageDataSize());
    } catch (const std::exception& e) {
      problem(platform::Format(u"Map page %d: %s", {item.PageNo, platform::ExceptionMessage(e)}));
      continue;
    }
    int64_t rows = 0;
    for (int32_t j = 0, last = map.LastSlot(i); j <= last; ++j) {
      const uint16_t value = map.SlotValue(pfs.data(), j);
      if (value == kEmptySlot) continue;
      const TDVETablePageType kind = map.ReadPageType(pfs.data(), j);
      // Each map page describes a run of n consecutive pages: with n = 1000, slot 15 of map page 2
      // stands for page 2015.
      const int32_t pageNo = i * n + j;
      result.OwnedPages.push_back(pageNo);
      try {
        TDVEHeldPage page =
            LTableData->ReadPage(sessionID, pageNo, TDVETablePageMapsManager::StateTypeOf(kind), State());
        ++result.PageCount;
        const uint16_t type = page->PageType();
        if (page->ObjectID() != tableID)
          problem(platform::Format(u"Page %d: object id %d, table id %d", {pageNo, page->ObjectID(), tableID}));
        if (kind == tptRowStart) {
          // Added before the page's type is tested, so that a damaged page does not also show up
          // as a wrong total for its map page.
          rows += value;
          if (type != kPageTypeRows) {
            problem(platform::Format(u"Page %d: row page of type %d", {pageNo, static_cast<int32_t>(type)}));
            continue;
          }
          if (FLargeRows) {
            if (value != 1) problem(platform::Format(u"Page %d: large row page counts %d rows", {pageNo, value}));
            // The row read takes the same page again, so it is let go first.
            page.Reset();
            ReadLargeDiskRecord(sessionID, {pageNo, 0}, FDiskRecordBuffer.data());
            ++result.RowCount;
            if (withItems) CheckRowItems(sessionID, result, {pageNo, 0});
            continue;
          }
          int32_t used = 0;
          std::vector<uint16_t> slots;
          for (int32_t s = 0; s < FRecordsPerPage; ++s)
            if (!IsSlotFree(*page.get(), s)) slots.push_back(static_cast<uint16_t>(s));
          used = static_cast<int32_t>(slots.size());
          if (used != value)
            problem(platform::Format(u"Page %d: %d rows in the slot map, %d in the page map", {pageNo, used, value}));
          // The used slots are already noted in the list, so the page need not be held while each
          // row is read and its items are followed.
          page.Reset();
          for (uint16_t s : slots) {
            ReadSmallDiskRecord(sessionID, {pageNo, s}, FDiskRecordBuffer.data());
            ++result.RowCount;
            if (withItems) CheckRowItems(sessionID, result, {pageNo, s});
          }
        } else if (kind == tptRowContinue) {
          // Just the type and the value are compared here; the bytes are read as part of the row
          // that starts on another page.
          if (type != kPageTypeRows || value != 0)
            problem(platform::Format(u"Page %d: row continuation of type %d, value %d",
                                     {pageNo, static_cast<int32_t>(type), value}));
        } else if (type == kPageTypeItems) {
          const TDVEDataItemsMap items = ReadItemsMap(*page.get(), 10537);
          int32_t sum = 0;
          for (const TDVEDataItem& it : items) sum += it.DataSize;
          // For an item page the map holds free bytes and not rows: the page data less the items,
          // their directory entries and the item count. If an entry took 4 bytes and the count 2,
          // two items of 100 and 200 bytes in 4000 would leave 4000 - (300 + 8 + 2) = 3690.
          const int32_t free =
              FPageDataSize - (sum + kDataItemSize * static_cast<int32_t>(items.size()) + kItemCountSize);
          if (free != value)
            problem(platform::Format(u"Page %d: %d free bytes, %d in the page map", {pageNo, free, value}));
        } else if (type == kPageTypeItemChain) {
          if (value != 0) problem(platform::Format(u"Page %d: chain page with value %d", {pageNo, value}));
          // Collected for a comparison after the walk, because the row that uses this chain may be
          // on a page still to come.
          result.ListedChainPages.push_back(pageNo);
        } else {
          problem(platform::Format(u"Page %d: item page of type %d", {pageNo, static_cast<int32_t>(type)}));
        }
      } catch (const std::exception& e) {
        problem(platform::Format(u"Page %d: %s", {pageNo, platform::ExceptionMessage(e)}));
      }
    }
    if (rows != item.PageRecordCount)
      problem(platform::Format(u"Map page %d: %d rows in its slots, %d in the map",
                               {item.PageNo, rows, item.PageRecordCount}));
  }
  // A chain page no value reaches is one a chain lost to another.
  if (withItems)
    for (int32_t pageNo : result.ListedChainPages)
      if (!result.ChainPages.contains(pageNo))
        problem(platform::Format(u"Page %d: a chain page that no value's chain reaches", {pageNo}));
  return result;
}

}  // namespace dve

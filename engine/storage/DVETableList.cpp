/*
 * Holds the database's list of tables and views in memory and stores it as one internal file of
 * the disk page manager. A table is an item, a name and a comment at the same position of three
 * arrays, so changes to the set of tables must touch all three. Load reads the file again only
 * when the state number in its header differs from the one last seen or the list is marked as not
 * loaded; edits of the list stay in memory until Save writes it whole and moves that number on.
 * Table states live apart, in fixed-size slots on raw pages, and the map of used slots is rebuilt
 * from the items at each read.
 */
#include "engine/storage/DVETableList.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEInternalDBFile.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

using platform::GetF64, platform::GetI32, platform::GetU32, platform::PutF64, platform::PutI32, platform::PutU32;

namespace dve {

namespace {

// The view list failed to read; the list is not written over with it.
constexpr int32_t kViewsLoadError = 11959;
// The names or comments do not match the table count.
constexpr int32_t kCountsError = 11960;

// Compares without regard to case by raising both sides to upper case, so "Orders" and "ORDERS"
// are one name.
bool SameName(const std::u16string& a, const std::u16string& b) {
  return platform::UpperCaseWide(a) == platform::UpperCaseWide(b);
}

}  // namespace

// ---- TDVETableListItem ----

void TDVETableListItem::Encode(uint8_t* out) const {
  using namespace tablelistitem;
  // Each field goes to its own fixed offset, so the layout does not depend on how the compiler
  // packs the class. Decode reads the same offsets, and the two must change together.
  PutU32(out + kTableNameCRCOffset, TableNameCRC);
  PutI32(out + kTableIDOffset, TableID);
  DVEStoreRecordID(TableStateAddress, out + kTableStateAddressOffset);
  PutF64(out + kCreationDateOffset, CreationDate);
  PutI32(out + kMetaDataFilePageNoOffset, MetaDataFilePageNo);
  PutI32(out + kMostUpdatedDataFilePageNoOffset, MostUpdatedDataFilePageNo);
  PutI32(out + kLockFilePageNoOffset, LockFilePageNo);
}

// The caller provides tablelistitem::kSize readable bytes; ReadContent checks the stream's length
// before it gets here.
TDVETableListItem TDVETableListItem::Decode(const uint8_t* in) {
  using namespace tablelistitem;
  TDVETableListItem item;
  item.TableNameCRC = GetU32(in + kTableNameCRCOffset);
  item.TableID = GetI32(in + kTableIDOffset);
  item.TableStateAddress = DVELoadRecordID(in + kTableStateAddressOffset);
  item.CreationDate = GetF64(in + kCreationDateOffset);
  item.MetaDataFilePageNo = GetI32(in + kMetaDataFilePageNoOffset);
  item.MostUpdatedDataFilePageNo = GetI32(in + kMostUpdatedDataFilePageNoOffset);
  item.LockFilePageNo = GetI32(in + kLockFilePageNoOffset);
  return item;
}

// ---- Life cycle ----

TDVETableListFile::TDVETableListFile(TDVEDiskPageManager* pageManager)
    : LPageManager(pageManager),
      FThreadSync(std::make_unique<TDVEReadWriteThreadSyncBySingleCriticalSection>()),
      FNames(std::make_unique<TDVEObjectNameArray>()),
      FComments(std::make_unique<TDVEObjectNameArray>()),
      FViews(std::make_unique<TDVEViewDefs>()) {
  // The initializers above only store the pointer, so this check still comes before its first use.
  if (!pageManager) throw EDVEException(11857, u"Nil pointer occured");
  FHandle =
      std::make_unique<TDVEInternalDBFile>(pageManager, diskformat::kPageTypeTablesList, -1, false, false, nullptr);
  // Slots that fit whole on a page, and the map bytes they need, rounded up: 9 slots take (9 + 7)
  // / 8 = 2 bytes. The spare bits of a page's last byte stay zero, which FreeStateSlot relies on
  // when it looks for an empty page.
  FStatesPerPage = static_cast<uint16_t>(pageManager->PageSize() / tablestate::kSize);
  FStateMapBytesPerPage = static_cast<uint16_t>((FStatesPerPage + 7) / 8);
}

TDVETableListFile::~TDVETableListFile() = default;

// Returns the start page, which a later OpenFile needs to find the list again. The header is reset
// in memory only; Save writes it.
int32_t TDVETableListFile::CreateFile() {
  FHandle->CreateFile(0, -1, dbstNone, 0);
  FHeader = {};
  return FHandle->StartPageNo();
}

// Attaches to the stored list without reading its content, which is left to Load.
void TDVETableListFile::OpenFile(int32_t aStartPageNo) {
  FHandle->OpenFile(aStartPageNo);
}

// ---- Load and save ----

void TDVETableListFile::ReadContent() {
  // The parts are read in the order Save writes them: names, comments, items, views. A throw
  // midway leaves the lists partly filled, which Load answers by marking the list as not loaded.
  FHandle->ReadFile(-1, dbstNone, 0);
  TDVEMemoryStream& s = *FHandle->DataStream();
  s.SetPosition(0);
  FTableList.clear();
  FNames->Clear();
  FComments->Clear();
  FViews->Clear();
  // Without tables Save writes no empty name or comment arrays, so the stream then starts directly
  // with the views.
  if (FHeader.TableCount > 0) {
    FNames->LoadFromStream(s);
    FComments->LoadFromStream(s);
    // Items, names and comments are looked up by one position.
    if (FNames->Count() != int64_t{FHeader.TableCount} || FComments->Count() != int64_t{FHeader.TableCount})
      throw EDVEException(kCountsError, u"Error - the tables list holds %d names and %d comments for %d tables",
                          {FNames->Count(), FComments->Count(), int64_t{FHeader.TableCount}});
    // The count comes from the file header: it must fit in what is stored
    // before anything is made for it.
    const int64_t itemBytes = int64_t{FHeader.TableCount} * tablelistitem::kSize;
    if (itemBytes > s.Size() - s.Position())
      throw EDVEException(11957,
                          u"Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes "
                          u"Read = %d",
                          {s.Position(), s.Size(), itemBytes, int64_t{0}});
    std::vector<uint8_t> bytes(static_cast<size_t>(itemBytes));
    DVEReadBufferFromStream(bytes.data(), static_cast<int32_t>(itemBytes), s, 11957);
    for (uint32_t i = 0; i < FHeader.TableCount; ++i)
      FTableList.push_back(TDVETableListItem::Decode(bytes.data() + size_t{i} * tablelistitem::kSize));
  }
  // Fewer than 4 remaining bytes are taken as no view list, and the views stay empty as cleared
  // above.
  if (s.Size() - s.Position() >= 4) {
    try {
      FViews->LoadFromStream(s);
    } catch (const std::exception& e) {
      // Emptying the views here would write them away at the next save.
      throw EDVEException(kViewsLoadError, u"Error loading the views of the tables list: %s",
                          {platform::ExceptionMessage(e)});
    }
  }
  // Must follow the items, since their addresses are the only source of the slot map.
  RebuildStateMap();
}

// Under the list's lock, which Load reads it in: a failed change of one
// session meets another's Load.
void TDVETableListFile::SetNotLoaded() {
  TDVELockGuard guard(*FThreadSync, true);
  // Makes the next Load read the content even when the state number has not moved.
  FNotLoaded = true;
}

bool TDVETableListFile::NotLoaded() const {
  TDVELockGuard guard(*FThreadSync, true);
  return FNotLoaded;
}

// The header is read on every call, but the content only when it may have changed. FHeader must be
// filled first, as ReadContent takes the table count from it.
void TDVETableListFile::Load() {
  TDVELockGuard guard(*FThreadSync, true);
  LPageManager->ReadTLHeader(FHeader);
  if (FNotLoaded || FState != FHeader.State) {
    {
      // A failed read has already cleared the old lists, so the flag forces a new attempt even if
      // the state number later matches.
      platform::TOnFailure onFailure([&] { FNotLoaded = true; });
      ReadContent();
    }
    // Taken over only after the content is complete, so the state number never vouches for a list
    // that was not read.
    FState = FHeader.State;
    FNotLoaded = false;
  }
}

void TDVETableListFile::Save() {
  // A commit of its own (or a part of the one open), before the list's lock.
  TDVECommitScope commit(LPageManager);
  TDVELockGuard guard(*FThreadSync, true);
  // A list that did not reach the file is ahead of it, under the state
  // the file still has: read again at the next Load, or a later Save
  // would write what the failed change left in it.
  {
    platform::TOnFailure onFailure([&] { FNotLoaded = true; });
    // Counted anew from the items, so the stored count agrees with what is written below.
    FHeader.TableCount = static_cast<uint32_t>(FTableList.size());
    if (!FTableList.empty() || FViews->GetCount() > 0) {
      TDVEMemoryStream& s = *FHandle->DataStream();
      if (!FTableList.empty()) {
        // The calls with true supply the byte counts, so the stream has its full size for names,
        // comments and items before the calls with false write them. Setting the size also drops
        // what a longer earlier list left behind.
        s.SetSize(int64_t{FNames->SaveToStream(s, true)} + FComments->SaveToStream(s, true) +
                  int64_t{FHeader.TableCount} * tablelistitem::kSize);
        s.SetPosition(0);
        FNames->SaveToStream(s, false);
        FComments->SaveToStream(s, false);
        std::vector<uint8_t> bytes(FTableList.size() * tablelistitem::kSize);
        for (size_t i = 0; i < FTableList.size(); ++i) FTableList[i].Encode(bytes.data() + i * tablelistitem::kSize);
        DVEWriteBufferToStream(bytes.data(), static_cast<int32_t>(bytes.size()), s, 11958);
      } else {
        // Views without tables: the view list alone, where a reader that
        // finds no tables looks for it.
        s.SetSize(0);
        s.SetPosition(0);
      }
      // Goes in at the current position: behind the items, or at the start when there are no
      // tables.
      FViews->SaveToStream(s);
      FHandle->WriteFile(-1, dbstNone, 0);
    } else {
      // With neither tables nor views the file is emptied, but the header below is still written,
      // with a count of 0.
      FHandle->EmptyFile(-1, dbstNone, 0);
    }
    // A new number tells other holders of the list to read it again. Load tests only for a
    // difference, so starting over at 0 after 0xFFFFFFFF works like any other step.
    FHeader.State = FHeader.State == 0xFFFFFFFFu ? 0 : FHeader.State + 1;
    FHeader.StatePageCount = static_cast<uint32_t>(FStatePages.ItemCount());
    LPageManager->WriteTLHeader(FHeader);
    // This object already holds what it wrote, so its own next Load need not read it back.
    FState = FHeader.State;
  }
  // The list's lock is given back before the commit, in the reverse of the order they were taken.
  guard.Unlock();
  commit.Commit();
}

// ---- Look-ups ----

int32_t TDVETableListFile::FindViewIndex(const std::u16string& viewName) const {
  return FViews->GetDefNumberByName(viewName);
}

// The checksum sorts out most items cheaply, and the name comparison decides, since different
// names can share a checksum. With includeViews the result may be a position among the views, so
// callers that index FTableList with it must pass false; the others only test it for being
// negative.
int32_t TDVETableListFile::FindTableIndex(uint32_t tableNameCRC, const std::u16string& tableName,
                                          bool includeViews) const {
  for (size_t i = 0; i < FTableList.size(); ++i)
    if (FTableList[i].TableNameCRC == tableNameCRC && SameName(FNames->GetString(static_cast<int32_t>(i)), tableName))
      return static_cast<int32_t>(i);
  return includeViews ? FindViewIndex(tableName) : -1;
}

// For callers that need only the item; the position found is dropped.
bool TDVETableListFile::GetTableItemIfExists(uint32_t tableNameCRC, const std::u16string& tableName,
                                             TDVETableListItem& tableItem) {
  int32_t index;
  return GetTableItemIfExists(tableNameCRC, tableName, tableItem, index);
}

bool TDVETableListFile::GetTableItemIfExists(uint32_t tableNameCRC, const std::u16string& tableName,
                                             TDVETableListItem& tableItem, std::u16string& comment) {
  // An unknown table also clears the comment, so the caller does not keep an old one.
  int32_t index;
  const bool found = GetTableItemIfExists(tableNameCRC, tableName, tableItem, index);
  comment = found ? FComments->GetString(index) : std::u16string();
  return found;
}

bool TDVETableListFile::GetTableItemIfExists(uint32_t tableNameCRC, const std::u16string& tableName,
                                             TDVETableListItem& tableItem, int32_t& itemIndex) {
  // On a miss itemIndex is negative and tableItem keeps what the caller had in it. On a hit the
  // caller gets a copy, and changes to it come back only through UpdateTableItem.
  itemIndex = FindTableIndex(tableNameCRC, tableName, false);
  if (itemIndex < 0) return false;
  tableItem = FTableList[static_cast<size_t>(itemIndex)];
  return true;
}

void TDVETableListFile::UpdateTableItem(int32_t itemIndex, const TDVETableListItem& tableItem,
                                        const std::u16string& comment) {
  // A position out of range, such as the negative one of a failed look-up, is ignored without an
  // error. The name array is not touched, so the item must still carry the checksum of the stored
  // name, or look-ups will miss it.
  if (itemIndex < 0 || itemIndex >= TableCount()) return;
  FTableList[static_cast<size_t>(itemIndex)] = tableItem;
  FComments->SetString(itemIndex, comment);
}

// Also true for a view, because tables and views share one set of names.
bool TDVETableListFile::TableExists(const std::u16string& tableName) {
  return FindTableIndex(DVECalcWideStringCRC(tableName, true), tableName, true) >= 0;
}

// ---- Tables ----

void TDVETableListFile::CreateTable(TDVETableListItem& tableItem, const TDVETableState& /*tableState*/,
                                    const std::u16string& tableName, const std::u16string& comment) {
  // Fills in the item's checksum and slot address for the caller as well. The table's state is not
  // written here; SaveTableState does that once the address is known.
  const uint32_t crc = DVECalcWideStringCRC(tableName, true);
  if (FindTableIndex(crc, tableName, true) >= 0)
    throw EDVEException(30394, u"Cannot create table. Table '%s' already exists", {tableName});
  tableItem.TableNameCRC = crc;
  // Raised before the slot is sought because AllocateStateSlot refuses a count of 0, which is what
  // the first table would otherwise meet. If no slot can be had, the count returns to the number
  // of items.
  FHeader.TableCount = static_cast<uint32_t>(FTableList.size()) + 1;
  {
    platform::TOnFailure onFailure([&] { FHeader.TableCount = static_cast<uint32_t>(FTableList.size()); });
    AllocateStateSlot(tableItem);
  }
  // Appended only once the slot is reserved, and to all three arrays, so the new table has the
  // same last position in each.
  FTableList.push_back(tableItem);
  FNames->Add(tableName);
  FComments->Add(comment);
}

void TDVETableListFile::DeleteTable(uint32_t tableNameCRC, const std::u16string& tableName) {
  const int32_t index = FindTableIndex(tableNameCRC, tableName, false);
  if (index < 0) throw EDVEException(40003, u"Table '%s' does not exist", {tableName});
  // Needs the item's address, so it comes before the erase. If it throws on a bad address, the
  // three arrays still hold the table.
  FreeStateSlot(FTableList[static_cast<size_t>(index)]);
  FTableList.erase(FTableList.begin() + index);
  FNames->Delete(index);
  FComments->Delete(index);
  FHeader.TableCount = static_cast<uint32_t>(FTableList.size());
}

// Only the name and its checksum change, and they must change together because FindTableIndex
// tests both. The item keeps its position, comment and state slot.
void TDVETableListFile::RenameTable(const std::u16string& oldTableName, const std::u16string& newTableName) {
  const int32_t index = FindTableIndex(DVECalcWideStringCRC(oldTableName, true), oldTableName, false);
  if (index < 0) throw EDVEException(40003, u"Table '%s' does not exist", {oldTableName});
  FNames->SetString(index, newTableName);
  FTableList[static_cast<size_t>(index)].TableNameCRC = DVECalcWideStringCRC(newTableName, true);
}

// Tables come first, in list order, then views.
void TDVETableListFile::GetTablesList(TDVEWideStringList& list) {
  for (int32_t i = 0; i < TableCount(); ++i) list.Add(FNames->GetString(i), false);
  for (int32_t i = 0; i < FViews->GetCount(); ++i) list.Add(FViews->GetDef(i)->Name(), false);
}

// Reads each table's state from its page, so the cost grows with the number of tables.
TDVETableInfoArray TDVETableListFile::GetTablesInfo(bool sortByTableName) {
  TDVETableInfoArray infos;
  for (int32_t i = 0; i < TableCount(); ++i) {
    const TDVETableListItem& item = FTableList[static_cast<size_t>(i)];
    infos.push_back({FNames->GetString(i), FComments->GetString(i), LoadTableState(item), item.CreationDate});
  }
  // Views have no state slot, so a state is made up for them, with their creation date as the last
  // modification.
  for (int32_t i = 0; i < FViews->GetCount(); ++i) {
    const TDVEViewDef& v = *FViews->GetDef(i);
    TDVETableState state;
    state.LastTableOperation = ltoCreateView;
    state.LastModificationDate = v.CreationDate;
    infos.push_back({v.Name(), v.Comment, state, v.CreationDate});
  }
  // The bounds are inclusive: 3 entries are sorted from 0 to 2. An empty array is left out, as its
  // upper bound would be -1.
  if (sortByTableName && !infos.empty()) DVESortTableInfoArray(infos, 0, static_cast<int32_t>(infos.size()) - 1);
  return infos;
}

// Draws random ids until one is used by no table in the list. The id is not reserved: it counts as
// taken only when an item carrying it has been added.
int32_t TDVETableListFile::GetNewTableID() {
  for (;;) {
    const int32_t id = DVEGetRandomObjectID();
    if (std::none_of(FTableList.begin(), FTableList.end(), [id](const auto& item) { return item.TableID == id; }))
      return id;
  }
}

// PageItemNo is the slot's byte offset within the page, not its ordinal number, so it is passed on
// as the place to read from.
TDVETableState TDVETableListFile::LoadTableState(const TDVETableListItem& tableItem) {
  uint8_t bytes[tablestate::kSize];
  LPageManager->DirectReadKeptPageData(bytes, tableItem.TableStateAddress.PageNo, tablestate::kSize,
                                       tableItem.TableStateAddress.PageItemNo);
  return TDVETableState::Decode(bytes);
}

// Writes the slot directly, without the list file or its state number, so a changed table state
// does not make others read the list again.
void TDVETableListFile::SaveTableState(const TDVETableListItem& tableItem, const TDVETableState& tableState) {
  uint8_t bytes[tablestate::kSize];
  tableState.Encode(bytes);
  LPageManager->DirectWritePageData(bytes, tableItem.TableStateAddress.PageNo, true, tablestate::kSize,
                                    tableItem.TableStateAddress.PageItemNo);
}

// ---- Comments and views ----

std::u16string TDVETableListFile::GetTableComment(const std::u16string& tableName) {
  const uint32_t crc = DVECalcWideStringCRC(tableName, true);
  const int32_t index = FindTableIndex(crc, tableName, false);
  if (index >= 0) return FComments->GetString(index);
  const int32_t view = FindViewIndex(tableName);
  return view >= 0 ? FViews->GetDef(view)->Comment : std::u16string();
}

void TDVETableListFile::SetTableComment(const std::u16string& tableName, const std::u16string& comment) {
  const uint32_t crc = DVECalcWideStringCRC(tableName, true);
  const int32_t index = FindTableIndex(crc, tableName, false);
  if (index >= 0) {
    FComments->SetString(index, comment);
    return;
  }
  const int32_t view = FindViewIndex(tableName);
  if (view < 0) throw EDVEException(11964, u"Table '%s' does not exist", {tableName});
  FViews->GetDef(view)->Comment = comment;
}

// Takes ownership of the definition and overwrites its name and creation date before handing it to
// the list.
void TDVETableListFile::CreateView(const std::u16string& viewName, std::unique_ptr<TDVEViewDef> viewDef) {
  viewDef->SetName(viewName);
  viewDef->CreationDate = platform::Now();
  FViews->Add(std::move(viewDef));
}

// Returns a copy owned by the caller, which stays valid when a later Load clears the views;
// changes to it do not reach the list. Null when there is no such view.
std::unique_ptr<TDVEViewDef> TDVETableListFile::FindView(const std::u16string& viewName) {
  const TDVEViewDef* v = FViews->GetDefByName(viewName);
  if (!v) return nullptr;
  auto copy = std::make_unique<TDVEViewDef>();
  copy->Assign(*v);
  return copy;
}

bool TDVETableListFile::ViewExists(const std::u16string& viewName) {
  return FViews->GetDefByName(viewName);
}

void TDVETableListFile::DropView(const std::u16string& viewName, bool cascade) {
  // Without cascade, a view that others refer to is refused before anything is removed.
  if (cascade) {
    FViews->DeleteChildren(viewName);
  } else if (FViews->FindChildren(viewName)) {
    throw EDVEException(12583,
                        u"Error - cannot delete view '%s' as it is referenced by some views. Use CASCADE option to "
                        u"delete all of them.",
                        {viewName});
  }
  // Looked up only after the dependent views are gone, since their removal can shift positions. A
  // name that is not found is passed over without an error.
  const int32_t index = FViews->GetDefNumberByName(viewName);
  if (index >= 0) FViews->Delete(index);
}

// Handles only the views that depend on the table; the table's own entry is left to DeleteTable.
void TDVETableListFile::DeleteViewsByTable(const std::u16string& tableName, bool cascade) {
  if (cascade) {
    FViews->DeleteChildren(tableName);
  } else if (FViews->FindChildren(tableName)) {
    throw EDVEException(12580,
                        u"Error - cannot delete table '%s' as it is referenced by some views. Use CASCADE option to "
                        u"delete all of them.",
                        {tableName});
  }
}

// ---- State slots ----

int64_t TDVETableListFile::SlotBit(int32_t pageIndex, uint16_t pageItemNo) const {
  // Each page owns a run of whole bytes in the map. With 2 bytes per page, page index 3 starts at
  // bit 3 * 2 * 8 = 48, and its third slot, at byte offset 2 * kSize, is bit 50.
  return int64_t{pageIndex} * FStateMapBytesPerPage * 8 + pageItemNo / tablestate::kSize;
}

// Bits count from the lowest of each byte: bit 50 is in byte 6 under the mask 1 << 2 = 4.
bool TDVETableListFile::GetMapBit(int64_t bit) const {
  return (FStateMap[static_cast<size_t>(bit / 8)] & (1u << (bit % 8))) != 0;
}

void TDVETableListFile::SetMapBit(int64_t bit, bool value) {
  uint8_t& b = FStateMap[static_cast<size_t>(bit / 8)];
  const auto mask = static_cast<uint8_t>(1u << (bit % 8));
  b = value ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
}

// Stores the slot's address in the item and marks it as used; pages are added only when no known
// page has a free slot.
void TDVETableListFile::AllocateStateSlot(TDVETableListItem& tableItem) {
  if (FHeader.TableCount == 0)
    throw EDVEException(11858, u"Error - invalid table count = %d", {int64_t{FHeader.TableCount}});
  // The first free slot of the pages in use, in map order.
  for (int32_t k = 0; k < FStatePages.ItemCount(); ++k)
    for (uint16_t s = 0; s < FStatesPerPage; ++s) {
      const int64_t bit = SlotBit(k, static_cast<uint16_t>(s * tablestate::kSize));
      if (GetMapBit(bit)) continue;
      SetMapBit(bit, true);
      tableItem.TableStateAddress = {FStatePages.Items(k), static_cast<uint16_t>(s * tablestate::kSize)};
      return;
    }
  // All full (or none yet): a new raw page from the store.
  const int32_t pageNo = LPageManager->DirectAddPage();
  // The page goes to the end of the page list and its cleared bytes to the end of the map, which
  // keeps a page's index equal to the index of its run of bytes.
  FStatePages.SetSize(FStatePages.ItemCount() + 1);
  FStatePages.SetItems(FStatePages.ItemCount() - 1, pageNo);
  FStateMap.resize(FStateMap.size() + FStateMapBytesPerPage, 0);
  FHeader.StatePageCount = static_cast<uint32_t>(FStatePages.ItemCount());
  // The new page's first slot, at offset 0, goes to this table.
  SetMapBit(SlotBit(FStatePages.ItemCount() - 1, 0), true);
  tableItem.TableStateAddress = {pageNo, 0};
}

void TDVETableListFile::FreeStateSlot(const TDVETableListItem& tableItem) {
  const int32_t k = FStatePages.Find(tableItem.TableStateAddress.PageNo);
  if (k < 0)
    throw EDVEException(11861, u"Error - page not found. PageNo = %d, PageCount = %d",
                        {tableItem.TableStateAddress.PageNo, FStatePages.ItemCount()});
  const int64_t bits = static_cast<int64_t>(FStateMap.size()) * 8;
  const uint16_t itemNo = tableItem.TableStateAddress.PageItemNo;
  const int64_t bit = SlotBit(k, itemNo);
  // The slot must lie within its own page: with 9 slots and 2 map bytes per page, a slot number of
  // 16 would reach the first bit of the next page and free another table's slot.
  if (itemNo / tablestate::kSize >= FStatesPerPage || bit >= bits)
    throw EDVEException(11862, u"Invalid bit no = %d, number of bits = %d", {bit, bits});
  // Cleared before the scan below, which can then see whether this was the page's last used slot.
  SetMapBit(bit, false);
  const size_t first = size_t{static_cast<size_t>(k)} * FStateMapBytesPerPage;
  if (first + FStateMapBytesPerPage > FStateMap.size())
    throw EDVEException(11863, u"Invalid bit no = %d, number of bits = %d",
                        {static_cast<int64_t>(first + FStateMapBytesPerPage) * 8, bits});
  if (std::all_of(FStateMap.begin() + static_cast<long>(first),
                  FStateMap.begin() + static_cast<long>(first + FStateMapBytesPerPage),
                  [](uint8_t b) { return b == 0; })) {
    // An empty page goes back to the store, and its map bytes and list entry go together. With 2
    // bytes per page, dropping page index 1 erases bytes 2 and 3, and the former index 2 becomes 1
    // in both.
    LPageManager->DirectRemovePage(tableItem.TableStateAddress.PageNo);
    FStateMap.erase(FStateMap.begin() + static_cast<long>(first),
                    FStateMap.begin() + static_cast<long>(first + FStateMapBytesPerPage));
    FStatePages.DeleteByPosition(k);
    FHeader.StatePageCount = static_cast<uint32_t>(FStatePages.ItemCount());
  }
}

// Derives the page list and the map from the item addresses alone, in two passes, because the map
// can be sized only when the pages are known.
void TDVETableListFile::RebuildStateMap() {
  FStatePages.SetSize(0);
  std::vector<int32_t> pages;
  for (const TDVETableListItem& item : FTableList) {
    // An offset must be a whole multiple of the slot size and lie within the page's slots;
    // otherwise its bit would stand for a different slot.
    if (item.TableStateAddress.PageItemNo / tablestate::kSize >= FStatesPerPage ||
        item.TableStateAddress.PageItemNo % tablestate::kSize != 0)
      throw EDVEException(11862, u"Invalid bit no = %d, number of bits = %d",
                          {int64_t{item.TableStateAddress.PageItemNo}, int64_t{FStatesPerPage}});
    // Each page is listed once, in the order the items first name it, so page indexes may differ
    // from those before the reload.
    if (std::find(pages.begin(), pages.end(), item.TableStateAddress.PageNo) == pages.end())
      pages.push_back(item.TableStateAddress.PageNo);
  }
  // Sized for the pages the items use, whatever the header counts.
  FStateMap.assign(pages.size() * FStateMapBytesPerPage, 0);
  FStatePages.SetSize(static_cast<int32_t>(pages.size()));
  for (size_t k = 0; k < pages.size(); ++k) FStatePages.SetItems(static_cast<int32_t>(k), pages[k]);
  for (const TDVETableListItem& item : FTableList) {
    // Finds every page, as the first pass collected them from these same items.
    const int32_t k = FStatePages.Find(item.TableStateAddress.PageNo);
    SetMapBit(SlotBit(k, item.TableStateAddress.PageItemNo), true);
  }
}

}  // namespace dve

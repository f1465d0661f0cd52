// The catalogue of a disk database: for every table its name, comment, id,
// creation date, the start pages of its three files and the place of its
// 16-byte state record, and the definitions of all views.
//
// Stored forms:
//   table-list internal file (type 7, owner -1, buffered, not compressed):
//     with tables:  names (object-name array), comments (object-name array),
//                   TableCount x 34-byte items, the view list
//     views only:   the view list alone
//     nothing:      empty
//   item (34 bytes, packed, little-endian):
//     0 TableNameCRC u32   4 TableID i32   8 TableStateAddress (PageNo i32,
//     PageItemNo u16)   14 CreationDate double   22 MetaDataFilePageNo i32
//     26 MostUpdatedDataFilePageNo i32   30 LockFilePageNo i32
//   state pages: raw pages (no header, never encrypted) of PageSize div 16
//     slots; slot s begins at byte s x 16 and holds one table state.
// The 12-byte table-list header (count, state, state pages) lives in the
// database file's header area.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/DVEBase.h"
#include "engine/foundation/DVECriticalSection.h"
#include "engine/foundation/DVETypesNames.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEPages.h"

namespace dve {

class TDVEDiskPageManager;
class TDVEInternalDBFile;

namespace tablelistitem {
inline constexpr int kSize = 34;
inline constexpr int kTableNameCRCOffset = 0;
inline constexpr int kTableIDOffset = 4;
inline constexpr int kTableStateAddressOffset = 8;
inline constexpr int kCreationDateOffset = 14;
inline constexpr int kMetaDataFilePageNoOffset = 22;
inline constexpr int kMostUpdatedDataFilePageNoOffset = 26;
inline constexpr int kLockFilePageNoOffset = 30;
}  // namespace tablelistitem

struct TDVETableListItem {
  uint32_t TableNameCRC = 0;
  int32_t TableID = 0;
  TDVERecordID TableStateAddress;
  double CreationDate = 0;
  int32_t MetaDataFilePageNo = -1;
  int32_t MostUpdatedDataFilePageNo = -1;
  int32_t LockFilePageNo = -1;

  bool operator==(const TDVETableListItem&) const = default;
  void Encode(uint8_t* out) const;  // tablelistitem::kSize bytes
  static TDVETableListItem Decode(const uint8_t* in);
};

class TDVETableListFile {
 public:
  // pageManager is the database's store (not owned; 11857 "Nil pointer
  // occured" without one).
  explicit TDVETableListFile(TDVEDiskPageManager* pageManager);
  ~TDVETableListFile();
  TDVETableListFile(const TDVETableListFile&) = delete;
  TDVETableListFile& operator=(const TDVETableListFile&) = delete;

  // A new, empty list file; returns its start page.
  int32_t CreateFile();
  void OpenFile(int32_t aStartPageNo);
  // Brings the list up to date when it was never read or the header's
  // state moved on. A view list that does not read raises 11959, names or
  // comments that do not match the table count 11960; the list then stays
  // marked not loaded.
  void Load();
  // Writes the whole list and moves the header's state on.
  void Save();

  bool GetTableItemIfExists(uint32_t tableNameCRC, const std::u16string& tableName, TDVETableListItem& tableItem);
  bool GetTableItemIfExists(uint32_t tableNameCRC, const std::u16string& tableName, TDVETableListItem& tableItem,
                            std::u16string& comment);
  bool GetTableItemIfExists(uint32_t tableNameCRC, const std::u16string& tableName, TDVETableListItem& tableItem,
                            int32_t& itemIndex);
  void UpdateTableItem(int32_t itemIndex, const TDVETableListItem& tableItem, const std::u16string& comment);
  // 30394 "Cannot create table. Table '%s' already exists" for a table or
  // view of that name; takes a state slot (filling TableStateAddress).
  void CreateTable(TDVETableListItem& tableItem, const TDVETableState& tableState, const std::u16string& tableName,
                   const std::u16string& comment);
  // 40003 "Table '%s' does not exist".
  void DeleteTable(uint32_t tableNameCRC, const std::u16string& tableName);
  void RenameTable(const std::u16string& oldTableName, const std::u16string& newTableName);
  // Table names in item order, then view names.
  void GetTablesList(TDVEWideStringList& list);
  TDVETableInfoArray GetTablesInfo(bool sortByTableName);
  int32_t GetNewTableID();
  TDVETableState LoadTableState(const TDVETableListItem& tableItem);
  void SaveTableState(const TDVETableListItem& tableItem, const TDVETableState& tableState);
  std::u16string GetTableComment(const std::u16string& tableName);
  // 11964 "Table '%s' does not exist".
  void SetTableComment(const std::u16string& tableName, const std::u16string& comment);
  // Takes viewDef over; its creation date becomes now.
  void CreateView(const std::u16string& viewName, std::unique_ptr<TDVEViewDef> viewDef);
  std::unique_ptr<TDVEViewDef> FindView(const std::u16string& viewName);
  bool ViewExists(const std::u16string& viewName);
  // 12583 without cascade when other views use it.
  void DropView(const std::u16string& viewName, bool cascade);
  // 12580 without cascade when views use the table.
  void DeleteViewsByTable(const std::u16string& tableName, bool cascade);
  bool TableExists(const std::u16string& tableName);

  // Forces a full read at the next Load (after a failed change of the
  // caller's).
  void SetNotLoaded();
  bool NotLoaded() const;
  const TDVETLHeader& Header() const { return FHeader; }
  int32_t TableCount() const { return static_cast<int32_t>(FTableList.size()); }
  const TDVETableListItem& Item(int32_t index) const { return FTableList.at(static_cast<size_t>(index)); }
  std::u16string TableName(int32_t index) const { return FNames->GetString(index); }
  const TDVEPageArray& StatePages() const { return FStatePages; }
  uint16_t StatesPerPage() const { return FStatesPerPage; }
  TDVEViewDefs& Views() const { return *FViews; }
  TDVEInternalDBFile& File() const { return *FHandle; }

 private:
  int32_t FindTableIndex(uint32_t tableNameCRC, const std::u16string& tableName, bool includeViews) const;
  // By checksum, then by upper-cased text.
  int32_t FindViewIndex(const std::u16string& viewName) const;
  void AllocateStateSlot(TDVETableListItem& tableItem);
  void FreeStateSlot(const TDVETableListItem& tableItem);
  void RebuildStateMap();
  // The slot's bit: state page k's bits start at k x FStateMapBytesPerPage x 8.
  int64_t SlotBit(int32_t pageIndex, uint16_t pageItemNo) const;
  bool GetMapBit(int64_t bit) const;
  void SetMapBit(int64_t bit, bool value);
  void ReadContent();

  TDVEDiskPageManager* LPageManager;  // not owned
  std::unique_ptr<TDVEInternalDBFile> FHandle;
  TDVETLHeader FHeader;
  std::vector<TDVETableListItem> FTableList;
  uint32_t FState = 0;
  bool FNotLoaded = true;
  std::unique_ptr<TDVEReadWriteThreadSync> FThreadSync;
  uint16_t FStatesPerPage = 0;
  uint16_t FStateMapBytesPerPage = 0;
  TDVEPageArray FStatePages{0, 1, 100};
  std::vector<uint8_t> FStateMap;
  std::unique_ptr<TDVEObjectNameArray> FNames;
  std::unique_ptr<TDVEObjectNameArray> FComments;
  std::unique_ptr<TDVEViewDefs> FViews;
};

}  // namespace dve

// What the page map, the items and the record manager of one disk table use
// of their table: its page traffic (the table cache's operations, stamped
// with the table's current state), its identity, its field definitions and
// the table of BLOB values that record buffers refer to by handle. The disk
// table data implements it; tests implement it over a bare table cache.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVETypesEnums.h"
#include "engine/storage/DVEPages.h"

namespace dve {

class TDVEBLOBValueTable;
class TDVEFieldDefs;
class TDVEHeldPage;
class TDVEPageManager;

class TDVEDiskTableAccess {
 public:
  virtual ~TDVEDiskTableAccess() = default;

  // The database's page store; null when the table has none.
  virtual TDVEPageManager* GetPageManager() = 0;
  // False when the table has lost its database.
  virtual bool HasDatabaseData() const = 0;
  virtual int32_t GetTableID() = 0;
  // The TableState every page of the table is read and changed with.
  virtual uint32_t CurrentTableState() const = 0;
  // The name messages about the table show.
  virtual std::u16string TableNameForMessages() const = 0;
  // How many page-map pages a search for room may inspect.
  virtual int32_t RandomSearchRetryCount() const = 0;
  virtual TDVEFieldDefs& TableFieldDefs() = 0;
  // The owner of the BLOB values that modified BLOB slots refer to.
  virtual TDVEBLOBValueTable& BLOBValues() = 0;

  // The table cache's page operations, forwarded unchanged.
  virtual TDVEPage* GetPage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state,
                            TDVEPageUse use) = 0;
  virtual void PutPage(TDVEPage* page) = 0;
  // TDVECache::HeldPageForUpdate: the page to change in place at once, with
  // no page operation before the change is done; null where only GetPage
  // gives it.
  virtual TDVEPage* HeldPageForUpdate(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state) = 0;
  // The table cache's change count (TDVECache::ChangeCount).
  virtual uint64_t PageChangeCount() = 0;
  // The table cache's rollbacks of private pages (TDVECache::CancelCount).
  virtual uint64_t PageCancelCount() = 0;
  virtual TDVEPage* AddPage(int32_t sessionID, TDVEDBStateType stateType, uint32_t state, bool doNotUse) = 0;
  virtual void AddPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool consecutiveOrder, int32_t sessionID,
                        TDVEDBStateType stateType, uint32_t state, bool doNotUse) = 0;
  virtual void RemovePage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state) = 0;
  virtual void RemovePages(TDVEPageArray& pages, int32_t sessionID, TDVEDBStateType stateType, uint32_t state,
                           uint32_t numPagesFromEnd) = 0;
  virtual void UpdatePage(int32_t sessionID, TDVEPage* page, TDVEDBStateType stateType, uint32_t state,
                          bool makeCopy) = 0;

  // GetPage by what the caller does with the page, held until the holder
  // goes: read it; change it (read first); overwrite it whole (not read).
  TDVEHeldPage ReadPage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state);
  TDVEHeldPage PageForUpdate(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state);
  TDVEHeldPage PageToOverwrite(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state);
};

// A page taken from a table, given back when the holder goes.
class TDVEHeldPage {
 public:
  TDVEHeldPage(TDVEDiskTableAccess& table, TDVEPage* page) : LTable(&table), LPage(page) {}
  ~TDVEHeldPage() { Reset(); }
  TDVEHeldPage(TDVEHeldPage&& other) noexcept : LTable(other.LTable), LPage(std::exchange(other.LPage, nullptr)) {}
  // Gives the held page back, then holds other's.
  TDVEHeldPage& operator=(TDVEHeldPage&& other) noexcept {
    if (this != &other) {
      Reset();
      LTable = other.LTable;
      LPage = std::exchange(other.LPage, nullptr);
    }
    return *this;
  }
  TDVEHeldPage(const TDVEHeldPage&) = delete;
  TDVEHeldPage& operator=(const TDVEHeldPage&) = delete;

  TDVEPage* get() const { return LPage; }
  TDVEPage* operator->() const { return LPage; }
  explicit operator bool() const { return LPage != nullptr; }
  // Gives the page back now. Destructors and moves call it, which cannot
  // raise; giving a page back only counts its users down.
  void Reset() noexcept {
    if (!LPage) return;
    TDVEPage* page = std::exchange(LPage, nullptr);
    DVECleanUpInDestructor([&] { LTable->PutPage(page); });
  }
  // Hands the page to the caller, who gives it back.
  TDVEPage* Release() { return std::exchange(LPage, nullptr); }

 private:
  TDVEDiskTableAccess* LTable;  // not owned
  TDVEPage* LPage;
};

inline TDVEHeldPage TDVEDiskTableAccess::ReadPage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType,
                                                  uint32_t state) {
  return TDVEHeldPage(*this, GetPage(sessionID, pageNo, stateType, state, {.ReadPage = true}));
}

inline TDVEHeldPage TDVEDiskTableAccess::PageForUpdate(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType,
                                                       uint32_t state) {
  return TDVEHeldPage(*this, GetPage(sessionID, pageNo, stateType, state, {.ReadPage = true, .UpdatePage = true}));
}

inline TDVEHeldPage TDVEDiskTableAccess::PageToOverwrite(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType,
                                                         uint32_t state) {
  return TDVEHeldPage(*this, GetPage(sessionID, pageNo, stateType, state, {.UpdatePage = true}));
}

}  // namespace dve

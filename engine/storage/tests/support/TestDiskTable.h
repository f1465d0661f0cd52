// A stand-in for a disk table in tests of its page map, items and record
// manager: the table's page traffic goes to a table cache over any page
// store, with a settable table id, state, name and retry count.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDiskTableAccess.h"
#include "engine/storage/DVEPageManager.h"

namespace dve::testing {

class TestDiskTable final : public TDVEDiskTableAccess {
 public:
  // store is not owned and must outlive the table.
  explicit TestDiskTable(TDVEPageManager& store)
      : LStore(&store), FCache(std::make_unique<TDVETableCache>(&store, &store.Cache())) {
    FCache->SetTableID(tableID);
  }

  TDVEPageManager* GetPageManager() override { return LStore; }
  bool HasDatabaseData() const override { return hasDatabase; }
  int32_t GetTableID() override { return tableID; }
  uint32_t CurrentTableState() const override { return state; }
  std::u16string TableNameForMessages() const override { return name; }
  int32_t RandomSearchRetryCount() const override { return retryCount; }
  TDVEFieldDefs& TableFieldDefs() override {
    if (!fieldDefs) throw std::logic_error("no field definitions");
    return *fieldDefs;
  }
  TDVEBLOBValueTable& BLOBValues() override {
    if (!blobValues) throw std::logic_error("no BLOB value table");
    return *blobValues;
  }

  TDVEPage* GetPage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t pageState,
                    TDVEPageUse use) override {
    ++pageGets;
    return FCache->GetPage(sessionID, pageNo, stateType, pageState, use);
  }
  void PutPage(TDVEPage* page) override { FCache->PutPage(page); }
  TDVEPage* HeldPageForUpdate(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType,
                              uint32_t pageState) override {
    return FCache->HeldPageForUpdate(sessionID, pageNo, stateType, pageState);
  }
  uint64_t PageChangeCount() override { return FCache->ChangeCount(); }
  uint64_t PageCancelCount() override { return FCache->CancelCount(); }
  TDVEPage* AddPage(int32_t sessionID, TDVEDBStateType stateType, uint32_t pageState, bool doNotUse) override {
    return FCache->AddPage(sessionID, stateType, pageState, doNotUse);
  }
  void AddPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool consecutiveOrder, int32_t sessionID,
                TDVEDBStateType stateType, uint32_t pageState, bool doNotUse) override {
    FCache->AddPages(pages, numPagesToAdd, consecutiveOrder, sessionID, stateType, pageState, doNotUse);
  }
  void RemovePage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t pageState) override {
    FCache->RemovePage(sessionID, pageNo, stateType, pageState);
  }
  void RemovePages(TDVEPageArray& pages, int32_t sessionID, TDVEDBStateType stateType, uint32_t pageState,
                   uint32_t numPagesFromEnd) override {
    FCache->RemovePages(pages, sessionID, stateType, pageState, numPagesFromEnd);
  }
  void UpdatePage(int32_t sessionID, TDVEPage* page, TDVEDBStateType stateType, uint32_t pageState,
                  bool makeCopy) override {
    FCache->UpdatePage(sessionID, page, stateType, pageState, makeCopy);
  }

  // Commits the session's page changes, as the table does after a change.
  void Commit() { FCache->ApplyChanges(state, dbstNone, 0); }
  void Rollback() { FCache->CancelChanges(); }
  TDVETableCache& Cache() { return *FCache; }

  int32_t tableID = 77;
  uint32_t state = 1;
  std::u16string name = u"T";
  int32_t retryCount = 10;
  int64_t pageGets = 0;  // GetPage calls, for tests that count them
  bool hasDatabase = true;
  TDVEFieldDefs* fieldDefs = nullptr;        // not owned
  TDVEBLOBValueTable* blobValues = nullptr;  // not owned

 private:
  TDVEPageManager* LStore;
  std::unique_ptr<TDVETableCache> FCache;
};

}  // namespace dve::testing

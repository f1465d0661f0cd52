// The abstract page store: numbered fixed-size pages, and the store's
// database-level page cache through which the upper layers reach them.
// Implemented by the disk page manager (the database file), the memory page
// manager (memory tables' index pages) and the temporary page manager.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVETypesEnums.h"
#include "engine/storage/DVEPageStore.h"

namespace dve {

class TDVEStream;
class TDVEDatabaseCache;

class TDVEPageManager : public TDVEPageStore {
 public:
  TDVEPageManager();
  ~TDVEPageManager() override;
  TDVEPageManager(const TDVEPageManager&) = delete;
  TDVEPageManager& operator=(const TDVEPageManager&) = delete;

  // --- The store's operations (virtual, in the order of the original) ---
  virtual int32_t GetPageCount() { return FPageCount; }
  virtual void LoadFromStream(TDVEStream& stream);
  virtual void SaveToStream(TDVEStream& stream);
  // Allocates a page number; -1 in the base.
  int32_t DirectAddPage() override { return -1; }
  // Gives a new page object its buffer.
  void InitPage(TDVEPage& page) override;
  // Allocates numPagesToAdd pages and appends their numbers to pages (the
  // base one by one through InternalAddPage; consecutiveOrder ignored).
  void InternalAddPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool consecutiveOrder) override;
  // Frees the last numPagesFromEnd pages listed (all when 0), from the last
  // backwards; pages itself is not changed.
  void InternalRemovePages(TDVEPageArray& pages, uint32_t numPagesFromEnd) override;
  // Allocates a page: sets the page's number and buffer.
  virtual void InternalAddPage(TDVEPage& page) = 0;
  virtual void InternalRemovePage(int32_t pageNo) = 0;
  virtual void InternalReadPage(TDVEPage& page) = 0;
  virtual void InternalWritePage(TDVEPage& page) = 0;
  bool IsSystemPage(int32_t) override { return false; }
  virtual void FlushFileBuffers() {}
  // Check the page (11868/11870 missing, 11869/11871 without buffer), then
  // read or write it through the store.
  void DirectReadPage(TDVEPage* page) override;
  void DirectWritePage(TDVEPage* page) override;
  virtual void DirectRemovePage(int32_t pageNo) { InternalRemovePage(pageNo); }

  // The class name that messages about the store show.
  virtual const char16_t* ClassName() const = 0;

  // --- Page traffic of the upper layers, forwarded to the cache ---
  TDVEPage* GetPage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state, TDVEPageUse use);
  void PutPage(TDVEPage* page);
  void UpdatePage(int32_t sessionID, TDVEPage* page, TDVEDBStateType stateType, uint32_t state, bool makeCopy);
  void ApplyChanges(uint32_t state1, TDVEDBStateType stateType2, uint32_t state2);
  void CancelChanges();
  // Frees every shared page of the cache.
  void ClearCache();

  TDVEDatabaseCache& Cache() const { return *FCache; }
  bool IsDiskPageManager() const { return FDiskPageManager; }
  uint16_t PageSize() const override { return FPageSize; }
  uint16_t PageHeaderSize() const override { return FPageHeaderSize; }
  uint16_t PageDataSize() const { return FPageDataSize; }
  int32_t PageCount() { return GetPageCount(); }
  bool Exclusive() const { return FExclusive; }
  bool ReadOnly() const { return FReadOnly; }
  // The store's first secondary failure: pages a commit or a rollback could
  // not give back stay allocated, and a check reports the mark.
  TDVESuspectMark& Suspect() override { return FSuspect; }
  // A lock given back once the work under it is done: when the release
  // failed (what names the lock), the work stands and the store is suspect.
  void NoteRelease(bool released, const char16_t* what);

 protected:
  // Frees the cache while the derived store still exists, so that a
  // modification the cache cancels reaches the derived store. Derived
  // destructors call it first.
  void DestroyCache() noexcept;

  bool FDiskPageManager = false;
  uint16_t FPageSize = 0;
  uint16_t FPageHeaderSize = 0;
  uint16_t FPageDataSize = 0;
  int32_t FPageCount = 0;
  bool FExclusive = false;
  bool FReadOnly = false;

 private:
  TDVESuspectMark FSuspect;
  std::unique_ptr<TDVEDatabaseCache> FCache;
};

}  // namespace dve

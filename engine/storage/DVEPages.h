// A page of a store while it is in memory, the two containers the page
// caches keep pages in (a map by page number and a plain list of page
// numbers), and the base of typed views over one page.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/foundation/DVECriticalSection.h"
#include "engine/foundation/DVETypesEnums.h"
#include "engine/storage/DVEPageStore.h"

namespace dve {

class TDVECache;
class TDVESortedPageArray;

class TDVEPage {
 public:
  // aPageManager is required (11867); aCache may be null. Neither is owned.
  TDVEPage(TDVEPageStore* aPageManager, TDVECache* aCache);
  ~TDVEPage();
  TDVEPage(const TDVEPage&) = delete;
  TDVEPage& operator=(const TDVEPage&) = delete;

  // PageSize zeroed bytes from the engine heap, with the default header.
  // An owned buffer the page had is released first. Not zeroed: for a
  // caller that fills every byte itself.
  void AllocPageBuffer(bool zeroed = true);
  // Releases an owned buffer (wiped first while encryption is in use); a
  // borrowed one is only let go.
  void FreeAndNilPageBuffer();
  void ClearPageBuffer();
  // Makes the buffer at least newSize bytes, owned from then on.
  void EnlargePageBuffer(int32_t newSize);
  // Gives the page a buffer it does not own (a memory store's block).
  void BorrowPageBuffer(uint8_t* buffer);

  // The buffer lock, taken (through a TDVELockGuard) while the content is
  // copied or re-read and while the use count and orphan mark change
  // together.
  TDVEReadWriteThreadSync& BufferSync() { return *FThreadSync; }

  // True without a buffer, or when a page that carries a header lacks the
  // page signature (index pages outside the system pages carry none).
  bool IsHeaderCorrupted() const;

  // Page header fields (the store's 21-byte header at the buffer start).
  void InitPageHeader();
  bool HasPageSignature() const;
  void SetPageSignature();
  int32_t NextPageNo() const;
  void SetNextPageNo(int32_t pageNo);
  int32_t ObjectID() const;
  void SetObjectID(int32_t id);
  uint16_t PageType() const;
  void SetPageType(uint16_t type);

  TDVEPageStore* PageManager() const { return LPageManager; }
  TDVECache* Cache() const { return LCache; }
  TDVESortedPageArray* Parent() const { return LParent; }
  void SetParent(TDVESortedPageArray* parent) { LParent = parent; }

  int32_t PageNo() const { return FPageNo; }
  void SetPageNo(int32_t pageNo) { FPageNo = pageNo; }
  uint8_t* PageBuffer() const { return FPageBuffer; }
  uint8_t* PageData() const { return FPageBuffer ? FPageBuffer + FPageHeaderSize : nullptr; }
  int32_t PageSize() const { return FPageSize; }
  int32_t PageHeaderSize() const { return FPageHeaderSize; }
  int32_t PageDataSize() const { return FPageSize - FPageHeaderSize; }
  bool OwnBuffer() const { return FOwnBuffer; }
  void SetOwnBuffer(bool own) { FOwnBuffer = own; }

  bool Updated() const { return FUpdated; }
  void SetUpdated(bool updated) { FUpdated = updated; }
  bool Deleted() const { return FDeleted; }
  void SetDeleted(bool deleted) { FDeleted = deleted; }
  int32_t UseCount() const { return FUseCount.load(std::memory_order_acquire); }
  void SetUseCount(int32_t count) { FUseCount.store(count, std::memory_order_release); }
  int32_t SessionID() const { return FSessionID; }
  void SetSessionID(int32_t id) { FSessionID = id; }
  // The state stamp: the page's own, or the one its cache keeps for every
  // page it stamped alike (which a commit restamps all at once).
  uint32_t State() const { return FStateCell ? *FStateCell : FState; }
  void SetState(uint32_t state) {
    FState = state;
    FStateCell = nullptr;
  }
  TDVEDBStateType StateType() const { return FStateType; }
  void SetStateType(TDVEDBStateType type) { FStateType = type; }
  uint32_t LastAccessTime() const { return FLastAccessTime.load(std::memory_order_relaxed); }
  void Touch();
  int32_t TableID() const { return FTableID; }
  void SetTableID(int32_t id) { FTableID = id; }

 private:
  friend class TDVECache;

  // FreeAndNilPageBuffer; without raise a damaged block is recorded by the
  // memory manager instead (the destructor's path).
  void ReleasePageBuffer(bool raise);

  TDVEPageStore* LPageManager;
  TDVECache* LCache;
  TDVESortedPageArray* LParent = nullptr;
  int32_t FPageNo = -1;
  uint8_t* FPageBuffer = nullptr;
  bool FOwnBuffer = true;
  bool FUpdated = false;
  bool FDeleted = false;
  // Changed by sessions on several threads and read by the cache cleaner.
  std::atomic<int32_t> FUseCount{0};
  int32_t FSessionID = 0;
  uint32_t FState = 0;
  // The cache's stamp the page shares, or null for its own FState.
  const uint32_t* FStateCell = nullptr;
  int32_t FPageHeaderSize;
  int32_t FPageSize;
  TDVEDBStateType FStateType = dbstData;
  std::unique_ptr<TDVEReadWriteThreadSyncBySingleCriticalSection> FThreadSync;
  std::atomic<uint32_t> FLastAccessTime;
  int32_t FTableID = -1;
  // Taken out of every list while still in use: the last user frees it.
  bool FOrphan = false;
};

// Pages by page number, kept in ascending order; the pages are not owned.
class TDVESortedPageArray {
 public:
  TDVESortedPageArray(int32_t size, int32_t defaultAllocBy, int32_t maximumAllocBy);
  TDVESortedPageArray(const TDVESortedPageArray&) = delete;
  TDVESortedPageArray& operator=(const TDVESortedPageArray&) = delete;

  // Index of key, with its page in value; -1 (value null) when absent.
  int32_t Find(int32_t key, TDVEPage*& value) const;
  int32_t IndexOfKey(int32_t key) const;
  // Index holding key, or where key is to be inserted.
  int32_t FindPosition(int32_t key) const;
  // A key already present raises 11802 (one item) or 11803.
  void Insert(int32_t key, TDVEPage* value);
  // Without ignoreErrors an empty array raises 11799, a missing key 11800.
  void Delete(int32_t key, bool ignoreErrors);
  void DeleteAt(int32_t index);
  void InsertAt(int32_t index, int32_t key, TDVEPage* value);

  // Outside 0..ItemCount-1 the getters give -1 / null and the setters do
  // nothing.
  int32_t GetKey(int32_t index) const;
  void SetKey(int32_t index, int32_t key);
  TDVEPage* GetValue(int32_t index) const;
  void SetValue(int32_t index, TDVEPage* value);

  int32_t ItemCount() const { return FItemCount; }
  int32_t AllocItemCount() const { return FAllocItemCount; }
  void SetSize(int32_t newSize);

  // Moving many pages between arrays one Insert or DeleteAt at a time
  // shifts the whole array each time; these take one pass.
  using TItems = std::vector<std::pair<int32_t, TDVEPage*>>;
  // Removes the items whose page (not null) take accepts, appending them to
  // taken in ascending order.
  template <typename Take>
  void Extract(Take take, TItems& taken);
  // Adds items (ascending, keys distinct); where a key is here already,
  // resolve(present, incoming) gives the page that stays.
  template <typename Resolve>
  void Merge(const TItems& items, Resolve resolve);
  // Keeps, in order, the items whose page (null included) keep accepts.
  template <typename Keep>
  void Retain(Keep keep);

 private:
  std::vector<int32_t> FKeyItems;
  std::vector<TDVEPage*> FValueItems;
  int32_t FItemCount = 0;
  int32_t FAllocBy;
  int32_t FDeAllocBy;
  int32_t FMaxAllocBy;
  int32_t FAllocItemCount = 0;
};

template <typename Take>
void TDVESortedPageArray::Extract(Take take, TItems& taken) {
  int32_t kept = 0;
  for (int32_t i = 0; i < FItemCount; ++i) {
    const size_t from = static_cast<size_t>(i);
    TDVEPage* page = FValueItems[from];
    if (page && take(page)) {
      taken.emplace_back(FKeyItems[from], page);
      continue;
    }
    FKeyItems[static_cast<size_t>(kept)] = FKeyItems[from];
    FValueItems[static_cast<size_t>(kept)] = page;
    ++kept;
  }
  if (kept != FItemCount) SetSize(kept);
}

template <typename Keep>
void TDVESortedPageArray::Retain(Keep keep) {
  int32_t kept = 0;
  for (int32_t i = 0; i < FItemCount; ++i) {
    const size_t from = static_cast<size_t>(i);
    TDVEPage* page = FValueItems[from];
    if (!keep(page)) continue;
    FKeyItems[static_cast<size_t>(kept)] = FKeyItems[from];
    FValueItems[static_cast<size_t>(kept)] = page;
    ++kept;
  }
  if (kept != FItemCount) SetSize(kept);
}

template <typename Resolve>
void TDVESortedPageArray::Merge(const TItems& items, Resolve resolve) {
  if (items.empty()) return;
  std::vector<int32_t> keys;
  std::vector<TDVEPage*> values;
  keys.reserve(static_cast<size_t>(FItemCount) + items.size());
  values.reserve(keys.capacity());
  size_t i = 0;
  size_t j = 0;
  const size_t count = static_cast<size_t>(FItemCount);
  while (i < count || j < items.size()) {
    if (j == items.size() || (i < count && FKeyItems[i] < items[j].first)) {
      keys.push_back(FKeyItems[i]);
      values.push_back(FValueItems[i++]);
    } else if (i == count || items[j].first < FKeyItems[i]) {
      keys.push_back(items[j].first);
      values.push_back(items[j++].second);
    } else {
      keys.push_back(FKeyItems[i]);
      values.push_back(resolve(FValueItems[i++], items[j++].second));
    }
  }
  SetSize(static_cast<int32_t>(keys.size()));
  std::copy(keys.begin(), keys.end(), FKeyItems.begin());
  std::copy(values.begin(), values.end(), FValueItems.begin());
}

// Page numbers in the order they were added.
class TDVEPageArray {
 public:
  TDVEPageArray(int32_t size = 0, int32_t defaultAllocBy = 1, int32_t maximumAllocBy = 100);

  int32_t Find(int32_t value) const;
  // Appends an absent value and returns its index; a present one gives -1
  // with insertIfNotExist, else raises 11812.
  int32_t Insert(int32_t value, bool insertIfNotExist);
  void Delete(int32_t value);
  void DeleteByPosition(int32_t pos);
  void Assign(const TDVEPageArray& v);
  // Appends the last numPagesToAdd entries of v (all when 0 or not below
  // v's count) in their order; returns how many.
  uint32_t AppendFrom(const TDVEPageArray& v, uint32_t numPagesToAdd);
  // As AppendFrom, then removes them from the end of v.
  uint32_t MoveFrom(TDVEPageArray& v, uint32_t numPagesToAdd);

  // -1 outside the range; the setter does nothing there.
  int32_t Items(int32_t index) const;
  void SetItems(int32_t index, int32_t value);
  int32_t ItemCount() const { return FItemCount; }
  int32_t AllocItemCount() const { return FAllocItemCount; }
  void SetSize(int32_t newSize);

  // Moving many pages between arrays one Insert or DeleteAt at a time
  // shifts the whole array each time; these take one pass.
  using TItems = std::vector<std::pair<int32_t, TDVEPage*>>;
  // Removes the items whose page (not null) take accepts, appending them to
  // taken in ascending order.
  template <typename Take>
  void Extract(Take take, TItems& taken);
  // Adds items (ascending, keys distinct); where a key is here already,
  // resolve(present, incoming) gives the page that stays.
  template <typename Resolve>
  void Merge(const TItems& items, Resolve resolve);

 private:
  std::vector<int32_t> FItems;
  int32_t FItemCount = 0;
  int32_t FAllocBy;
  int32_t FDeAllocBy;
  int32_t FMaxAllocBy;
  int32_t FAllocItemCount = 0;
};

// Base of typed views over one page; the page is not owned.
class TDVEPageController {
 public:
  explicit TDVEPageController(TDVEPage* page = nullptr) : LPage(page) {}
  virtual ~TDVEPageController() = default;

  TDVEPage* Page() const { return LPage; }
  void SetPage(TDVEPage* page) { LPage = page; }
  int32_t PageNo() const { return LPage->PageNo(); }
  void SetPageNo(int32_t pageNo) { LPage->SetPageNo(pageNo); }
  int32_t PageSize() const { return LPage->PageSize(); }
  uint8_t* PageBuffer() const { return LPage->PageBuffer(); }
  bool OwnBuffer() const { return LPage->OwnBuffer(); }
  void SetOwnBuffer(bool own) { LPage->SetOwnBuffer(own); }
  int32_t UseCount() const { return LPage->UseCount(); }
  void SetUseCount(int32_t count) { LPage->SetUseCount(count); }
  TDVEPageStore* PageManager() const { return LPage->PageManager(); }
  void EnlargePageBuffer(int32_t newSize) { LPage->EnlargePageBuffer(newSize); }

 protected:
  TDVEPage* LPage;
};

}  // namespace dve

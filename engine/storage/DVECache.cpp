#include "engine/storage/DVECache.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVETypesTicks.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "platform/os/Clock.h"
#include "platform/os/Threads.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {
namespace {

std::unique_ptr<TDVEReadWriteThreadSync> NewCacheSync(const void* owner, std::string_view desc) {
  return std::make_unique<TDVEReadWriteThreadSyncByCriticalSections>(false, owner, desc);
}

// DVECacheManagerSync: guards the creation and the end of the thread.
std::mutex gCacheManagerSync;
std::unique_ptr<TDVECacheManagerThread> gCacheManager;
bool gPageUnitStopped = false;

// Registers a new cache, creating and starting the thread when needed.
bool RegisterCache(TDVECache* cache) {
  std::lock_guard<std::mutex> lock(gCacheManagerSync);
  if (gPageUnitStopped) return false;
  if (!gCacheManager) {
    auto thread = std::make_unique<TDVECacheManagerThread>();
    thread->Start();
    gCacheManager = std::move(thread);
  }
  gCacheManager->AddCache(cache);
  return true;
}

void UnregisterCache(TDVECache* cache) {
  std::lock_guard<std::mutex> lock(gCacheManagerSync);
  if (gCacheManager) gCacheManager->RemoveCache(cache);
}

void StartPageUnit() {
  DVEAcquireMemoryManager();
  std::lock_guard<std::mutex> lock(gCacheManagerSync);
  gPageUnitStopped = false;
}

void StopPageUnit() {
  {
    // Joined under the lock: a cache that goes meanwhile waits, and then
    // finds no thread that could still be clearing it.
    std::lock_guard<std::mutex> lock(gCacheManagerSync);
    gPageUnitStopped = true;
    gCacheManager.reset();
  }
  DVEReleaseMemoryManager();
}

const TDVEUnitRegistration kPageUnit(uoPage, "DVEPage", &StartPageUnit, &StopPageUnit);

std::atomic<int64_t> gCacheMemoryLimit{DVECacheMemoryThreshold};
// Whether the limit in force was set by DVESetCacheMemoryLimit.
std::atomic<bool> gCacheMemoryLimitSet{false};

// A clearing that frees only what has been idle for over an hour.
constexpr uint32_t kIdleForAnHour = DVESharedPageMaxIdleTime + 1;
// From this many pages new to a shared list, a commit publishes them by one
// merge (which copies the list once) rather than one insert each.
constexpr size_t kMergedPublishFrom = 16;

}  // namespace

// A cache lock taken in the order DVECache.h states: while the thread holds
// a lock of some rank it takes none of a lower one. Checked where asserts
// are on.
class TDVECache::TOrderedLock {
 public:
  TOrderedLock(TDVEReadWriteThreadSync& sync, bool exclusive, int32_t rank)
      : FRank(CheckedRank(rank)), FGuard(sync, exclusive) {
#if DOVRA_ASSERTS
    ++tHeldRanks[static_cast<size_t>(FRank)];
#endif
  }
  ~TOrderedLock() {
    Unlock();
  }
  TOrderedLock(const TOrderedLock&) = delete;
  TOrderedLock& operator=(const TOrderedLock&) = delete;

  void Unlock() {
    if (!FHeld) return;
    FHeld = false;
    FGuard.Unlock();
#if DOVRA_ASSERTS
    --tHeldRanks[static_cast<size_t>(FRank)];
#endif
  }

 private:
  static int32_t CheckedRank(int32_t rank) {
#if DOVRA_ASSERTS
    for (int32_t higher = rank + 1; higher < kRankCount; ++higher)
      DVE_ASSERT(tHeldRanks[static_cast<size_t>(higher)] == 0);
#endif
    return rank;
  }

  const int32_t FRank;
  TDVELockGuard FGuard;
  bool FHeld = true;
#if DOVRA_ASSERTS
  // Cache locks the thread holds, by rank.
  static thread_local std::array<int32_t, kRankCount> tHeldRanks;
#endif
};

#if DOVRA_ASSERTS
thread_local std::array<int32_t, TDVECache::kRankCount> TDVECache::TOrderedLock::tHeldRanks{};
#endif

int32_t TDVECache::Rank(TLockKind kind) const {
  // A table cache's locks come before its database cache's.
  const int32_t base = LParentCache ? 0 : 2;
  return base + (kind == kShared ? 1 : 0);
}

int64_t DVECacheMemoryLimit() {
  return gCacheMemoryLimit.load(std::memory_order_relaxed);
}

void DVESetCacheMemoryLimit(int64_t bytes) {
  gCacheMemoryLimit.store(bytes > 0 ? bytes : DVECacheMemoryThreshold, std::memory_order_relaxed);
  gCacheMemoryLimitSet.store(bytes > 0, std::memory_order_relaxed);
}

int64_t DVECacheMemoryLimitFor(int64_t physicalBytes) {
  return std::clamp(physicalBytes / 4, DVECacheMemoryFloor, DVECacheMemoryCap);
}

int64_t DVEFitCacheMemoryLimitToMachine() {
  if (!gCacheMemoryLimitSet.load(std::memory_order_relaxed))
    gCacheMemoryLimit.store(DVECacheMemoryLimitFor(platform::PhysicalMemory()), std::memory_order_relaxed);
  return DVECacheMemoryLimit();
}

TDVECacheManagerThread* DVECacheManager() {
  std::lock_guard<std::mutex> lock(gCacheManagerSync);
  return gCacheManager.get();
}

// ------------------------------------------------------------------ TDVECache

TDVECache::TDVECache(TDVEPageStore* pageManager)
    : FSharedPages(std::make_unique<TDVESortedPageArray>(0, 10, 1000)),
      FSharedSync(NewCacheSync(this, "SharedSync")),
      LPageManager(pageManager),
      // Made with the cache rather than on the first modification, so that
      // no reader ever sees them appear.
      FAddedPages(std::make_unique<TDVEPageArray>(0, 1, 100)),
      FPublishedAddedPages(std::make_unique<TDVEPageArray>(0, 1, 100)),
      FDeletedPages(std::make_unique<TDVEPageArray>(0, 1, 100)),
      FUpdatedPages(std::make_unique<TDVESortedPageArray>(0, 10, 1000)),
      FActiveSync(NewCacheSync(this, "ActiveSync")) {
  if (!LPageManager) throw EDVEException(11867, u"Nil pointer occured");
}

void TDVECache::Register() {
  FRegistered = RegisterCache(this);
}

TDVECache::~TDVECache() {
  if (FRegistered) UnregisterCache(this);
  DiscardAll();
}

void TDVECache::DiscardAll() noexcept {
  DVECleanUpInDestructor([&] { CancelChanges(); });
  DVECleanUpInDestructor([&] { ClearAllSharedPages(); });
}

TDVEPage* TDVECache::CreatePage(int32_t pageNo, TDVEDBStateType stateType, TDVESortedPageArray* parent,
                                uint32_t state) {
  return NewPage(pageNo, stateType, parent, state, false);
}

TDVEPage* TDVECache::CreatePageToRead(int32_t pageNo, TDVEDBStateType stateType, TDVESortedPageArray* parent,
                                      uint32_t state) {
  return NewPage(pageNo, stateType, parent, state, true);
}

TDVEPage* TDVECache::NewPage(int32_t pageNo, TDVEDBStateType stateType, TDVESortedPageArray* parent, uint32_t state,
                             bool toRead) {
  auto page = std::make_unique<TDVEPage>(LPageManager, this);
  page->SetPageNo(pageNo);
  if (toRead) {
    LPageManager->InitPageToRead(*page);
  } else {
    LPageManager->InitPage(*page);
  }
  page->SetState(state);
  page->SetStateType(stateType);
  page->SetParent(parent);
  page->SetTableID(NewPageTableID());
  page->SetUpdated(parent != FSharedPages.get());
  return page.release();
}

void TDVECache::PublishShared(int32_t index, int32_t pageNo, TDVEPage* page) {
  AdoptStamp(*page);
  if (index >= 0) {
    FSharedPages->SetValue(index, page);
  } else {
    FSharedPages->Insert(pageNo, page);
  }
}

void TDVECache::ReleaseDetached(TDVEPage* page) {
  if (!page) return;
  bool inUse;
  {
    TOrderedLock lock(page->BufferSync(), true, kPageRank);
    inUse = page->UseCount() > 0;
    if (inUse) {
      page->FOrphan = true;
      page->LParent = nullptr;
      page->SetState(page->State());
    }
  }
  if (!inUse) delete page;
}

void TDVECache::CopyPage(TDVEPage& source, TDVEPage& target) {
  {
    TOrderedLock lock(source.BufferSync(), true, kPageRank);
    std::memcpy(target.PageBuffer(), source.PageBuffer(),
                static_cast<size_t>(std::min(source.PageSize(), target.PageSize())));
    target.SetState(source.State());
    target.SetStateType(source.StateType());
  }
  target.Touch();
}

bool TDVECache::CanFreePage(const TDVEPage& page, uint32_t now, uint32_t minIdle) {
  if (page.UseCount() > 0) return false;
  const uint32_t idle = DVEGetTickDiff(now, page.LastAccessTime());
  return idle > DVESharedPageMaxIdleTime || idle >= minIdle;
}

void TDVECache::ReadFromStore(TDVEPage* page) {
  TChangeScope change(*this);
  LPageManager->DirectReadPage(page);
}

void TDVECache::BeginModification(int32_t sessionID, TDVEDBStateType stateType, uint32_t state) {
  int32_t expected = -1;
  if (!FActiveSessionID.compare_exchange_strong(expected, sessionID) && expected != sessionID) {
    throw EDVEException(
        11828,
        u"Error in TDVECache - data modification already started. SessionID = %d, FActiveSessionID = "
        u"%d, StateType = %d, State = %d, ClassName = %s, Self = %s",
        {sessionID, expected, static_cast<int>(stateType), state, ClassName(), DVEObjectIdentity(this)});
  }
  // A modification that starts finds the lists its predecessor emptied.
  DVE_ASSERT(expected != -1 ||
             (FUpdatedPages->ItemCount() == 0 && FAddedPages->ItemCount() == 0 && FDeletedPages->ItemCount() == 0));
  if (stateType == dbstTableMetaData) {
    FState2 = state;
  } else {
    FState1 = state;
  }
}

TDVEPage* TDVECache::GetSharedForRead(int32_t pageNo, TDVEDBStateType stateType, uint32_t state, bool readPage) {
  TDVEPage* page = nullptr;
  {
    TOrderedLock shared(*FSharedSync, false, Rank(kShared));
    FSharedPages->Find(pageNo, page);
    if (!page) return nullptr;
    page->FUseCount.fetch_add(1);
    if (!readPage || (page->State() == state && page->StateType() == stateType)) return page;
    platform::TOnFailure onFailure([&] {
      shared.Unlock();
      // The content is unknown now: the page must not stay reachable.
      TOrderedLock exclusive(*FSharedSync, true, Rank(kShared));
      TDVEPage* still = nullptr;
      const int32_t index = FSharedPages->Find(pageNo, still);
      bool free;
      {
        TOrderedLock buffer(page->BufferSync(), true, kPageRank);
        if (still == page) {
          FSharedPages->DeleteAt(index);
          page->FOrphan = true;
          page->LParent = nullptr;
          page->SetState(page->State());
        }
        page->FUseCount.fetch_sub(1);
        free = page->FOrphan && page->UseCount() == 0;
      }
      if (free) delete page;
    });
    TOrderedLock buffer(page->BufferSync(), true, kPageRank);
    ReadFromStore(page);
  }
  return page;
}

TDVEPage* TDVECache::GetPage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state,
                             TDVEPageUse use) {
  const auto [readPage, updatePage, makeCopy] = use;
  if ((makeCopy && !updatePage) || sessionID == -1)
    throw EDVEException(11801, u"Error in TDVECache.GetPage - invalid parameters. PageNo = %d, SessionID = %d",
                        {pageNo, sessionID});

  if (TDVEPage* held = HeldPage(sessionID, pageNo)) {
    // The session's private page, as the look-ups below would find it.
    if (updatePage) {
      TChangeScope change(*this);
      BeginModification(sessionID, stateType, state);
    }
    held->FUseCount.fetch_add(1);
    return held;
  }

  if (!updatePage) {
    if (FActiveSessionID.load() == sessionID) {
      TOrderedLock active(*FActiveSync, false, Rank(kActive));
      TDVEPage* page = nullptr;
      FUpdatedPages->Find(pageNo, page);
      if (page) {
        page->FUseCount.fetch_add(1);
        return page;
      }
    }
    if (TDVEPage* page = GetSharedForRead(pageNo, stateType, state, readPage)) return page;

    // Not cached: read it outside the locks, then publish it unless another
    // session did so meanwhile. A new object that nobody else holds yet:
    // no content read earlier changes, so no change is counted.
    std::unique_ptr<TDVEPage> fresh(readPage ? CreatePageToRead(pageNo, stateType, FSharedPages.get(), state)
                                             : CreatePage(pageNo, stateType, FSharedPages.get(), state));
    if (readPage) LPageManager->DirectReadPage(fresh.get());
    TOrderedLock shared(*FSharedSync, true, Rank(kShared));
    TDVEPage* present = nullptr;
    const int32_t index = FSharedPages->Find(pageNo, present);
    TDVEPage* page = present;
    if (!page) {
      PublishShared(index, pageNo, fresh.get());
      page = fresh.release();
    }
    page->FUseCount.fetch_add(1);
    return page;
  }

  TChangeScope change(*this);
  BeginModification(sessionID, stateType, state);
  TOrderedLock active(*FActiveSync, true, Rank(kActive));
  TDVEPage* page = nullptr;
  FUpdatedPages->Find(pageNo, page);
  if (page) {
    page->FUseCount.fetch_add(1);
    Hold(sessionID, page);
    return page;
  }

  TOrderedLock shared(*FSharedSync, true, Rank(kShared));
  TDVEPage* sharedPage = nullptr;
  const int32_t sharedIndex = FSharedPages->Find(pageNo, sharedPage);
  if (sharedPage) {
    if (readPage && (sharedPage->State() != state || sharedPage->StateType() != stateType)) {
      platform::TOnFailure onFailure([&] {
        FSharedPages->DeleteAt(sharedIndex);
        ReleaseDetached(sharedPage);
      });
      TOrderedLock buffer(sharedPage->BufferSync(), true, kPageRank);
      ReadFromStore(sharedPage);
    }
    sharedPage->SetUpdated(true);
    if (makeCopy) {
      std::unique_ptr<TDVEPage> copy(CreatePage(pageNo, stateType, FUpdatedPages.get(), state));
      CopyPage(*sharedPage, *copy);
      copy->SetSessionID(sessionID);
      FUpdatedPages->Insert(pageNo, copy.get());
      page = copy.release();
    } else {
      FUpdatedPages->Insert(pageNo, sharedPage);
      FSharedPages->SetValue(sharedIndex, nullptr);
      sharedPage->SetParent(FUpdatedPages.get());
      sharedPage->SetSessionID(sessionID);
      page = sharedPage;
    }
  } else {
    std::unique_ptr<TDVEPage> fresh(readPage ? CreatePageToRead(pageNo, stateType, FUpdatedPages.get(), state)
                                             : CreatePage(pageNo, stateType, FUpdatedPages.get(), state));
    if (readPage) ReadFromStore(fresh.get());
    fresh->SetSessionID(sessionID);
    std::unique_ptr<TDVEPage> twin;
    if (makeCopy) {
      twin.reset(CreatePage(pageNo, stateType, FSharedPages.get(), state));
      CopyPage(*fresh, *twin);
    }
    FUpdatedPages->Insert(pageNo, fresh.get());
    if (twin) {
      PublishShared(sharedIndex, pageNo, twin.get());
      twin.release();
    }
    page = fresh.release();
  }
  page->FUseCount.fetch_add(1);
  Hold(sessionID, page);
  return page;
}

void TDVECache::PutPage(TDVEPage* page) {
  if (!page) return;
  if (IsHeld(page)) {
    // The cache's own use stays: the count cannot fall to zero here.
    DVE_ASSERT(page->UseCount() > 1);
    page->FUseCount.fetch_sub(1);
    return;
  }
  // The idle time of an unused page runs from its last use: the tick is
  // taken when its use count falls to zero, not at every get and put.
  bool free = false;
  {
    // A page still listed is given back under its own lock alone.
    TOrderedLock buffer(page->BufferSync(), true, kPageRank);
    if (!page->Deleted()) {
      // A page given back is held: every PutPage pairs with a GetPage or AddPage.
      DVE_ASSERT(page->UseCount() > 0);
      if (page->UseCount() > 0 && page->FUseCount.fetch_sub(1) == 1) page->Touch();
      free = page->FOrphan && page->UseCount() == 0;
      buffer.Unlock();
      if (free) delete page;
      return;
    }
  }
  {
    // A page removed while in use leaves the private list with its last user.
    TOrderedLock active(*FActiveSync, true, Rank(kActive));
    TOrderedLock buffer(page->BufferSync(), true, kPageRank);
    // A page given back is held: every PutPage pairs with a GetPage or AddPage.
    DVE_ASSERT(page->UseCount() > 0);
    if (page->UseCount() > 0 && page->FUseCount.fetch_sub(1) == 1) page->Touch();
    if (page->UseCount() == 0) {
      if (page->FOrphan) {
        free = true;
      } else if (page->LParent == FUpdatedPages.get()) {
        TDVEPage* listed = nullptr;
        const int32_t index = FUpdatedPages->Find(page->PageNo(), listed);
        if (listed == page) {
          FUpdatedPages->DeleteAt(index);
          free = true;
        }
      }
    }
  }
  if (free) delete page;
}

// ---- Held pages ----

void TDVECache::BeginHoldingChangedPages(int32_t sessionID) {
  TOrderedLock active(*FActiveSync, true, Rank(kActive));
  ReleaseHeldPages();
  FHoldingSessionID = sessionID;
  FHoldingThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void TDVECache::EndHoldingChangedPages() noexcept {
  DVECleanUpInDestructor([&] {
    TOrderedLock active(*FActiveSync, true, Rank(kActive));
    FHoldingThread.store(std::thread::id(), std::memory_order_relaxed);
    FHoldingSessionID = -1;
    ReleaseHeldPages();
  });
}

TDVEPage* TDVECache::HeldPageForUpdate(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state) {
  TDVEPage* held = HeldPage(sessionID, pageNo);
  if (!held) return nullptr;
  TChangeScope change(*this);
  BeginModification(sessionID, stateType, state);
  return held;
}

bool TDVECache::HoldsForThisThread(int32_t sessionID) const {
  // Most caches hold nothing: no thread id is asked for them.
  const std::thread::id holder = FHoldingThread.load(std::memory_order_relaxed);
  return holder != std::thread::id() && holder == std::this_thread::get_id() && sessionID == FHoldingSessionID;
}

TDVEPage* TDVECache::HeldPage(int32_t sessionID, int32_t pageNo) const {
  if (!HoldsForThisThread(sessionID) || FActiveSessionID.load() != sessionID) return nullptr;
  for (TDVEPage* page : FHeldPages)
    if (page != nullptr && page->PageNo() == pageNo) return page;
  return nullptr;
}

bool TDVECache::IsHeld(const TDVEPage* page) const {
  const std::thread::id holder = FHoldingThread.load(std::memory_order_relaxed);
  if (holder == std::thread::id() || holder != std::this_thread::get_id()) return false;
  return std::find(FHeldPages.begin(), FHeldPages.end(), page) != FHeldPages.end();
}

void TDVECache::Hold(int32_t sessionID, TDVEPage* page) {
  // A page removed while in use leaves with its last user, not the cache.
  if (!HoldsForThisThread(sessionID) || page->Deleted()) return;
  DVE_ASSERT(page->Parent() == FUpdatedPages.get());
  if (std::find(FHeldPages.begin(), FHeldPages.end(), page) != FHeldPages.end()) return;
  const size_t slot = FNextHeld;
  FNextHeld = (FNextHeld + 1) % kHeldPageCount;
  ReleaseHeldPage(slot);
  page->FUseCount.fetch_add(1);
  FHeldPages[slot] = page;
}

void TDVECache::ReleaseHeldPage(size_t slot) noexcept {
  if (TDVEPage* page = std::exchange(FHeldPages[slot], nullptr)) GiveBackUse(page);
}

void TDVECache::ReleaseHeldPages() noexcept {
  for (size_t i = 0; i < kHeldPageCount; ++i) ReleaseHeldPage(i);
  FNextHeld = 0;
}

void TDVECache::GiveBackUse(TDVEPage* page) noexcept {
  DVECleanUpInDestructor([&] {
    TOrderedLock buffer(page->BufferSync(), true, kPageRank);
    if (page->FUseCount.fetch_sub(1) == 1) page->Touch();
  });
}

TDVEPage* TDVECache::NewPrivatePage(int32_t pageNo, int32_t sessionID, TDVEDBStateType stateType, uint32_t state,
                                    bool doNotUse) {
  std::unique_ptr<TDVEPage> page(CreatePage(pageNo, stateType, FUpdatedPages.get(), state));
  page->SetUseCount(doNotUse ? 0 : 1);
  page->SetSessionID(sessionID);
  page->SetUpdated(true);
  FUpdatedPages->Insert(pageNo, page.get());
  page->Touch();
  return page.release();
}

TDVEPage* TDVECache::AddPage(int32_t sessionID, TDVEDBStateType stateType, uint32_t state, bool doNotUse) {
  TChangeScope change(*this);
  BeginModification(sessionID, stateType, state);
  TOrderedLock active(*FActiveSync, true, Rank(kActive));
  for (int32_t i = FDeletedPages->ItemCount() - 1; i >= 0; --i) {
    const int32_t pageNo = FDeletedPages->Items(i);
    if (FUpdatedPages->IndexOfKey(pageNo) >= 0) continue;
    TDVEPage* page = NewPrivatePage(pageNo, sessionID, stateType, state, doNotUse);
    FDeletedPages->DeleteByPosition(i);
    return page;
  }
  const int32_t pageNo = TakeNewPageNo();
  FAddedPages->Insert(pageNo, true);
  return NewPrivatePage(pageNo, sessionID, stateType, state, doNotUse);
}

int32_t TDVECache::TakeNewPageNo() {
  if (FRunNext < FRun.size()) return FRun[FRunNext++];
  // A change that adds one page takes one, as before; a fill takes its pages
  // in runs, and the store's first-fit gives it the numbers that one
  // allocation after another would have given.
  const uint32_t length = std::min(FNextRunLength, LPageManager->MaxPageRun());
  FNextRunLength = std::min<uint32_t>(length * 2, std::max<uint32_t>(LPageManager->MaxPageRun(), 1));
  if (length <= 1) return LPageManager->DirectAddPage();
  TDVEPageArray run;
  LPageManager->InternalAddPages(run, length, false);
  FRun.clear();
  for (int32_t i = 0; i < run.ItemCount(); ++i) FRun.push_back(run.Items(i));
  FRunNext = 0;
  if (FRun.empty()) throw EDVEException(10707, u"Invalid PageNo = %d", {-1});
  return FRun[FRunNext++];
}

void TDVECache::ReleaseUnusedRun() {
  FNextRunLength = 1;
  if (FRunNext >= FRun.size()) {
    FRun.clear();
    FRunNext = 0;
    return;
  }
  TDVEPageArray unused(0, 1, 100);
  for (size_t i = FRunNext; i < FRun.size(); ++i) unused.Insert(FRun[i], false);
  FRun.clear();
  FRunNext = 0;
  // Pages the store could not free stay allocated, and the store is suspect.
  DVEBestEffort(LPageManager->Suspect(), [&] { LPageManager->InternalRemovePages(unused, 0); });
}

void TDVECache::AddPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool consecutiveOrder, int32_t sessionID,
                         TDVEDBStateType stateType, uint32_t state, bool doNotUse) {
  TChangeScope change(*this);
  BeginModification(sessionID, stateType, state);
  TOrderedLock active(*FActiveSync, true, Rank(kActive));
  if (numPagesToAdd == 0) return;
  TDVEPageArray reused;
  uint32_t reusedCount = 0;
  if (!consecutiveOrder && FDeletedPages->ItemCount() > 0) {
    TDVEPageArray moved;
    moved.MoveFrom(*FDeletedPages, numPagesToAdd);
    int32_t next = 0;
    platform::TOnFailure onFailure([&] {
      for (int32_t i = next; i < moved.ItemCount(); ++i) FDeletedPages->Insert(moved.Items(i), true);
    });
    for (; next < moved.ItemCount(); ++next) {
      const int32_t pageNo = moved.Items(next);
      if (FUpdatedPages->IndexOfKey(pageNo) >= 0) {
        FDeletedPages->Insert(pageNo, true);
        continue;
      }
      pages.Insert(pageNo, false);
      {
        platform::TOnFailure onFailure([&] { pages.Delete(pageNo); });
        NewPrivatePage(pageNo, sessionID, stateType, state, doNotUse);
      }
      reused.Insert(pageNo, true);
      ++reusedCount;
    }
  }
  const uint32_t rest = numPagesToAdd - reusedCount;
  if (rest == 0) return;
  const int32_t before = pages.ItemCount();
  {
    platform::TOnFailure onFailure([&] {
      // Numbers of a failed allocation are not the store's to give.
      pages.SetSize(before);
      // The reused numbers go back; their page objects with them.
      for (int32_t i = 0; i < reused.ItemCount(); ++i) {
        const int32_t pageNo = reused.Items(i);
        TDVEPage* page = nullptr;
        const int32_t index = FUpdatedPages->Find(pageNo, page);
        if (page) {
          FUpdatedPages->DeleteAt(index);
          ReleaseDetached(page);
        }
        pages.Delete(pageNo);
        FDeletedPages->Insert(pageNo, true);
      }
    });
    LPageManager->InternalAddPages(pages, rest, consecutiveOrder);
  }
  for (int32_t i = before; i < pages.ItemCount(); ++i) FAddedPages->Insert(pages.Items(i), true);
  for (int32_t i = before; i < pages.ItemCount(); ++i)
    NewPrivatePage(pages.Items(i), sessionID, stateType, state, doNotUse);
}

void TDVECache::RemoveLocked(int32_t pageNo) {
  TDVEPage* page = nullptr;
  const int32_t index = FUpdatedPages->Find(pageNo, page);
  if (page) {
    for (size_t i = 0; i < kHeldPageCount; ++i)
      if (FHeldPages[i] == page) ReleaseHeldPage(i);
    bool unused;
    {
      TOrderedLock buffer(page->BufferSync(), true, kPageRank);
      unused = page->UseCount() <= 0;
      if (!unused) page->SetDeleted(true);
    }
    if (unused) {
      FUpdatedPages->DeleteAt(index);
      delete page;
    }
  }
  // A number added in this modification stays listed as added, so that a
  // rollback still gives it back to the store.
  FDeletedPages->Insert(pageNo, true);
}

void TDVECache::RemovePage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state) {
  TChangeScope change(*this);
  BeginModification(sessionID, stateType, state);
  TOrderedLock active(*FActiveSync, true, Rank(kActive));
  const int32_t present = FDeletedPages->Find(pageNo);
  if (present >= 0)
    throw EDVEException(11807, u"Error - page already exists. PageNo = %d, index = %d", {pageNo, present});
  RemoveLocked(pageNo);
}

void TDVECache::RemovePages(TDVEPageArray& pages, int32_t sessionID, TDVEDBStateType stateType, uint32_t state,
                            uint32_t numPagesFromEnd) {
  TChangeScope change(*this);
  BeginModification(sessionID, stateType, state);
  TOrderedLock active(*FActiveSync, true, Rank(kActive));
  const int32_t count = pages.ItemCount();
  if (count == 0) return;
  const int32_t first = (numPagesFromEnd == 0 || numPagesFromEnd >= static_cast<uint32_t>(count))
                            ? 0
                            : count - static_cast<int32_t>(numPagesFromEnd);
  for (int32_t i = count - 1; i >= first; --i) {
    const int32_t present = FDeletedPages->Find(pages.Items(i));
    if (present >= 0)
      throw EDVEException(11846, u"Error - page already exists. PageNo = %d, index = %d", {pages.Items(i), present});
  }
  for (int32_t i = count - 1; i >= first; --i) RemoveLocked(pages.Items(i));
}

void TDVECache::UpdatePage(int32_t sessionID, TDVEPage* page, TDVEDBStateType stateType, uint32_t state,
                           bool makeCopy) {
  TChangeScope change(*this);
  BeginModification(sessionID, stateType, state);
  if (!page) throw EDVEException(11804, u"Nil pointer occured");
  TOrderedLock active(*FActiveSync, true, Rank(kActive));
  if (page->Parent() == FUpdatedPages.get()) return;
  // Another private object with this number: Insert refuses it before
  // anything changes.
  if (FUpdatedPages->IndexOfKey(page->PageNo()) >= 0) FUpdatedPages->Insert(page->PageNo(), page);
  TOrderedLock shared(*FSharedSync, true, Rank(kShared));
  TDVEPage* listed = nullptr;
  const int32_t sharedIndex = FSharedPages->Find(page->PageNo(), listed);
  if (makeCopy) {
    // New readers get the committed content from a twin; nobody holds it yet.
    std::unique_ptr<TDVEPage> twin(CreatePage(page->PageNo(), page->StateType(), FSharedPages.get(), page->State()));
    CopyPage(*page, *twin);
    twin->SetUpdated(false);
    PublishShared(sharedIndex, page->PageNo(), twin.get());
    twin.release();
    if (listed != page) ReleaseDetached(listed);
  } else if (listed == page) {
    FSharedPages->SetValue(sharedIndex, nullptr);
  }
  FUpdatedPages->Insert(page->PageNo(), page);
  // A held page that had left the shared list (stale at a commit, or all
  // shared pages let go) belongs to a list again: its last PutPage must not
  // free it.
  {
    TOrderedLock buffer(page->BufferSync(), true, kPageRank);
    page->FOrphan = false;
  }
  page->SetSessionID(sessionID);
  page->SetUpdated(true);
  page->SetParent(FUpdatedPages.get());
}

bool TDVECache::RestampPage(TDVEPage& page, uint32_t state1, uint32_t state2, TDVEDBStateType stateType2) {
  uint32_t candidate = state1;
  uint32_t remembered = FState1;
  if (stateType2 != dbstNone && stateType2 == page.StateType()) {
    candidate = state2;
    remembered = FState2;
  }
  if (page.Updated() || page.State() == candidate || page.State() == remembered) {
    if (FCommitStamps[StampKind(page)] == candidate) {
      page.FStateCell = &FStamps[FCommitSlot][StampKind(page)];
    } else {
      page.SetState(candidate);
      FWalkNeeded = true;
    }
    return true;
  }
  return false;
}

void TDVECache::AdoptStamp(TDVEPage& page) {
  if (page.FStateCell) return;
  const uint32_t& shared = FStamps[FStampSlot][StampKind(page)];
  if (page.FState == shared) {
    page.FStateCell = &shared;
  } else {
    FWalkNeeded = true;
  }
}

bool TDVECache::SlotsKept(uint32_t state1, TDVEDBStateType stateType2, uint32_t state2) const {
  if (FWalkNeeded || (stateType2 != dbstNone && stateType2 != dbstTableMetaData)) return false;
  // As RestampPage decides for a page of each kind.
  const bool metaDataApart = stateType2 == dbstTableMetaData;
  const uint32_t other = FStamps[FStampSlot][kOtherStamp];
  const uint32_t metaData = FStamps[FStampSlot][kMetaDataStamp];
  return (other == state1 || other == FState1) &&
         (metaDataApart ? metaData == state2 || metaData == FState2 : metaData == state1 || metaData == FState1);
}

void TDVECache::ApplyChanges(uint32_t state1, TDVEDBStateType stateType2, uint32_t state2) {
  if (FActiveSessionID.load() == -1) return;
  TChangeScope change(*this);
  // The commit comes before the cache's locks, as it comes before every
  // lock of the store.
  TDVECommitScope commit(LPageManager);
  {
    platform::TOnFailure onFailure([&] { commit.Abort(); });
    ApplyChangesInCommit(state1, stateType2, state2);
  }
  commit.Commit();
}

void TDVECache::ApplyChangesInCommit(uint32_t state1, TDVEDBStateType stateType2, uint32_t state2) {
  TOrderedLock active(*FActiveSync, true, Rank(kActive));
  TOrderedLock shared(*FSharedSync, true, Rank(kShared));
  // Published pages are no longer the session's own.
  ReleaseHeldPages();

  // Everything is written before anything is published, so that a failed
  // write leaves the shared pages as they were. The journal keeps the old
  // pages first, all together.
  for (int32_t i = 0; i < FUpdatedPages->ItemCount(); ++i) {
    TDVEPage* page = FUpdatedPages->GetValue(i);
    if (page && !page->Deleted()) LPageManager->JournalPage(page->PageNo());
  }
  for (int32_t i = 0; i < FUpdatedPages->ItemCount(); ++i) {
    TDVEPage* page = FUpdatedPages->GetValue(i);
    if (page && !page->Deleted()) {
      LPageManager->DirectWritePage(page);
      DVECountWork(DVEWorkCounts().PagesCommitted);
    }
  }
  // Every listed page kept as it is stamps alike: the slots take the new
  // states and no walk is needed; else the walk stamps into the other slot
  // what it keeps. The slot takes the new states once the pages leaving the
  // list took their old ones along.
  const bool slotsKept = SlotsKept(state1, stateType2, state2);
  FCommitSlot = slotsKept ? FStampSlot : 1 - FStampSlot;
  FCommitStamps[kOtherStamp] = state1;
  FCommitStamps[kMetaDataStamp] = stateType2 == dbstTableMetaData ? state2 : state1;
  // Pages the shared list lacks go in together once the private list is
  // walked (the numbers are distinct, so no look-up in between sees them):
  // many by one merge, since an insert shifts the whole list each time.
  TDVESortedPageArray::TItems absent;
  const auto publishAbsent = [&] {
    if (absent.size() < kMergedPublishFrom) {
      for (const auto& [pageNo, page] : absent) FSharedPages->Insert(pageNo, page);
    } else {
      FSharedPages->Merge(absent, [](TDVEPage* /*present*/, TDVEPage* page) { return page; });
    }
    absent.clear();
  };
  for (int32_t i = 0; i < FUpdatedPages->ItemCount(); ++i) {
    TDVEPage* page = FUpdatedPages->GetValue(i);
    if (!page) continue;
    if (page->Deleted()) {
      ReleaseDetached(page);
      continue;
    }
    RestampPage(*page, state1, state2, stateType2);
    // Sessions that still hold the page keep their uses.
    page->SetUpdated(false);
    page->SetParent(FSharedPages.get());
    page->Touch();
    TDVEPage* old = nullptr;
    const int32_t index = FSharedPages->Find(page->PageNo(), old);
    if (index >= 0) {
      FSharedPages->SetValue(index, page);
      if (old != page) ReleaseDetached(old);
    } else {
      absent.emplace_back(page->PageNo(), page);
    }
  }
  publishAbsent();
  FUpdatedPages->SetSize(0);

  ReleaseUnusedRun();
  if (FDeletedPages->ItemCount() > 0) {
    // The new pages are published already: pages the store could not free
    // stay allocated, and the store is suspect until a check shows them.
    DVEBestEffort(LPageManager->Suspect(), [&] { LPageManager->InternalRemovePages(*FDeletedPages, 0); });
    for (int32_t i = 0; i < FDeletedPages->ItemCount(); ++i) {
      TDVEPage* old = nullptr;
      const int32_t index = FSharedPages->Find(FDeletedPages->Items(i), old);
      if (index >= 0) {
        // The walk below takes the number out, or here without a walk.
        if (slotsKept) {
          FSharedPages->DeleteAt(index);
        } else {
          FSharedPages->SetValue(index, nullptr);
        }
        ReleaseDetached(old);
      }
    }
  }
  FDeletedPages->SetSize(0);
  FStamps[FCommitSlot][kOtherStamp] = FCommitStamps[kOtherStamp];
  FStamps[FCommitSlot][kMetaDataStamp] = FCommitStamps[kMetaDataStamp];
  std::swap(FAddedPages, FPublishedAddedPages);
  FAddedPages->SetSize(0);

  if (!slotsKept) {
    // One pass keeps the pages still current and drops the stale ones and
    // the numbers whose page was taken for change.
    FWalkNeeded = false;
    FSharedPages->Retain([&](TDVEPage* page) {
      if (page && RestampPage(*page, state1, state2, stateType2)) {
        page->SetUpdated(false);
        return true;
      }
      ReleaseDetached(page);
      return false;
    });
    FStampSlot = FCommitSlot;
  }
  FActiveSessionID.store(-1);
}

void TDVECache::JournalChanges() {
  if (FActiveSessionID.load() == -1) return;
  TOrderedLock active(*FActiveSync, true, Rank(kActive));
  for (int32_t i = 0; i < FUpdatedPages->ItemCount(); ++i) {
    TDVEPage* page = FUpdatedPages->GetValue(i);
    if (page && !page->Deleted()) LPageManager->JournalPage(page->PageNo());
  }
}

void TDVECache::CancelChanges() {
  if (FActiveSessionID.load() == -1) return;
  FCancelCount.fetch_add(1, std::memory_order_acq_rel);
  TChangeScope change(*this);
  TOrderedLock active(*FActiveSync, true, Rank(kActive));
  TOrderedLock shared(*FSharedSync, true, Rank(kShared));
  ReleaseHeldPages();
  // The rollback goes through: pages the store could not free stay
  // allocated, and the store is suspect.
  ReleaseUnusedRun();
  if (FAddedPages->ItemCount() > 0)
    DVEBestEffort(LPageManager->Suspect(), [&] { LPageManager->InternalRemovePages(*FAddedPages, 0); });
  FAddedPages->SetSize(0);
  FDeletedPages->SetSize(0);
  for (int32_t i = 0; i < FUpdatedPages->ItemCount(); ++i) ReleaseDetached(FUpdatedPages->GetValue(i));
  FUpdatedPages->SetSize(0);
  // Shared pages taken for update without a copy were marked; they are
  // committed content again.
  for (int32_t i = 0; i < FSharedPages->ItemCount(); ++i)
    if (TDVEPage* page = FSharedPages->GetValue(i)) page->SetUpdated(false);
  // Numbers left without a page go at the next commit's walk.
  FWalkNeeded = true;
  FActiveSessionID.store(-1);
}

void TDVECache::ReleasePublishedAddedPages() {
  TChangeScope change(*this);
  TOrderedLock active(*FActiveSync, true, Rank(kActive));
  if (FPublishedAddedPages->ItemCount() > 0)
    DVEBestEffort(LPageManager->Suspect(), [&] { LPageManager->InternalRemovePages(*FPublishedAddedPages, 0); });
  FPublishedAddedPages->SetSize(0);
}

void TDVECache::ForgetPublishedAddedPages() {
  TOrderedLock active(*FActiveSync, true, Rank(kActive));
  FPublishedAddedPages->SetSize(0);
}

void TDVECache::ClearSharedCache() {
  const bool overThreshold = DVEMemoryManager().TotalMemAllocated() >= DVECacheMemoryLimit();
  ClearSharedPagesIdleFor(DVEGetTickCount(), overThreshold ? 0 : kIdleForAnHour);
}

void TDVECache::CollectIdlePages(uint32_t now, std::vector<TIdlePage>& pages) {
  TOrderedLock shared(*FSharedSync, false, Rank(kShared));
  for (int32_t i = 0; i < FSharedPages->ItemCount(); ++i) {
    const TDVEPage* page = FSharedPages->GetValue(i);
    if (page && page->UseCount() == 0)
      pages.push_back({DVEGetTickDiff(now, page->LastAccessTime()), static_cast<int64_t>(page->PageSize())});
  }
}

void TDVECache::ClearSharedPagesIdleFor(uint32_t now, uint32_t minIdle) {
  TChangeScope change(*this);
  // The pages taken out are freed once the lock is let go: out of the list
  // and unused, nobody reaches them, and readers wait for the walk alone,
  // not for every page's wipe and release.
  std::vector<std::unique_ptr<TDVEPage>> freed;
  TOrderedLock shared(*FSharedSync, true, Rank(kShared));
  FSharedPages->Retain([&](TDVEPage* page) {
    if (!page) return false;
    // Uses only grow under the shared lock, which this pass holds; the
    // page's own lock waits for a PutPage still leaving it.
    bool canFree;
    {
      TOrderedLock buffer(page->BufferSync(), true, kPageRank);
      canFree = CanFreePage(*page, now, minIdle);
    }
    if (!canFree) return true;
    try {
      freed.emplace_back(page);
    } catch (...) {
      // No room to list it: it goes at once.
      delete page;
    }
    return false;
  });
  shared.Unlock();
}

void TDVECache::ClearAllSharedPages() {
  TChangeScope change(*this);
  TOrderedLock shared(*FSharedSync, true, Rank(kShared));
  for (int32_t i = 0; i < FSharedPages->ItemCount(); ++i) ReleaseDetached(FSharedPages->GetValue(i));
  FSharedPages->SetSize(0);
}

int32_t TDVECache::SharedPageCount() {
  TOrderedLock shared(*FSharedSync, false, Rank(kShared));
  int32_t count = 0;
  for (int32_t i = 0; i < FSharedPages->ItemCount(); ++i)
    if (FSharedPages->GetValue(i)) ++count;
  return count;
}

TDVEPage* TDVECache::FindSharedPage(int32_t pageNo) {
  TOrderedLock shared(*FSharedSync, false, Rank(kShared));
  TDVEPage* page = nullptr;
  FSharedPages->Find(pageNo, page);
  return page;
}

int32_t TDVECache::UpdatedPageCount() {
  TOrderedLock active(*FActiveSync, false, Rank(kActive));
  return FUpdatedPages->ItemCount();
}

int32_t TDVECache::AddedPageCount() {
  TOrderedLock active(*FActiveSync, false, Rank(kActive));
  return FAddedPages->ItemCount();
}

int32_t TDVECache::DeletedPageCount() {
  TOrderedLock active(*FActiveSync, false, Rank(kActive));
  return FDeletedPages->ItemCount();
}

// ---------------------------------------------------------- TDVEDatabaseCache

TDVEDatabaseCache::TDVEDatabaseCache(TDVEPageStore* pageManager)
    : TDVECache(pageManager), FChildrenSync(std::make_unique<TDVEReadWriteThreadSyncBySingleCriticalSection>()) {
  Register();
}

TDVEDatabaseCache::~TDVEDatabaseCache() = default;

void TDVEDatabaseCache::AddChildren(TDVETableCache* cache) {
  TDVELockGuard lock(*FChildrenSync, true);
  if (std::find(FChildren.begin(), FChildren.end(), cache) == FChildren.end()) FChildren.push_back(cache);
}

void TDVEDatabaseCache::DeleteChildren(TDVETableCache* cache) {
  TDVELockGuard lock(*FChildrenSync, true);
  FChildren.erase(std::remove(FChildren.begin(), FChildren.end(), cache), FChildren.end());
}

void TDVEDatabaseCache::ClearAllSharedPagesNotModifying() {
  {
    TDVELockGuard lock(*FChildrenSync, false);
    for (TDVETableCache* child : FChildren)
      if (!child->IsModifying()) child->ClearAllSharedPages();
  }
  if (!IsModifying()) ClearAllSharedPages();
}

int32_t TDVEDatabaseCache::ChildCount() {
  TDVELockGuard lock(*FChildrenSync, false);
  return static_cast<int32_t>(FChildren.size());
}

// ------------------------------------------------------------- TDVETableCache

TDVETableCache::TDVETableCache(TDVEPageStore* pageManager, TDVEDatabaseCache* parentCache) : TDVECache(pageManager) {
  LParentCache = parentCache;
  Register();
}

TDVETableCache::~TDVETableCache() {
  DVECleanUpInDestructor([&] { CancelChanges(); });
  DVECleanUpInDestructor([&] { ExportPagesToParent(); });
}

TDVEDatabaseCache* TDVETableCache::ParentDatabaseCache() const {
  return static_cast<TDVEDatabaseCache*>(LParentCache);
}

uint64_t TDVETableCache::ParentUndoneCommits() const {
  const TDVEDatabaseCache* parent = ParentDatabaseCache();
  return parent ? parent->UndoneCommits() : 0;
}

void TDVETableCache::ImportPagesFromParent() {
  TDVEDatabaseCache* parent = ParentDatabaseCache();
  if (!parent) return;
  if (FTableID == -1) throw EDVEException(11865, u"Error - invalid TableID = %d", {FTableID});
  TChangeScope change(*this);
  TOrderedLock own(*FSharedSync, true, Rank(kShared));
  parent->AddChildren(this);
  FAddedToParentCache = true;
  TOrderedLock theirs(*parent->FSharedSync, true, parent->Rank(kShared));
  TDVESortedPageArray::TItems taken;
  parent->FSharedPages->Extract([this](const TDVEPage* page) { return page->TableID() == FTableID; }, taken);
  for (const auto& item : taken) {
    // Stamped by the parent's slots until now.
    item.second->SetState(item.second->State());
    item.second->SetParent(FSharedPages.get());
  }
  if (!taken.empty()) WalkAtNextCommit();
  FSharedPages->Merge(taken, [](TDVEPage* mine, TDVEPage* theirs) {
    // A number without a page here is one taken for change: theirs is the
    // committed content. Else this cache's own object is the newer one.
    if (!mine) return theirs;
    ReleaseDetached(theirs);
    return mine;
  });
}

void TDVETableCache::ExportPagesToParent() {
  TDVEDatabaseCache* parent = ParentDatabaseCache();
  if (!parent || FTableID == -1) return;
  TChangeScope change(*this);
  if (FAddedToParentCache) {
    parent->DeleteChildren(this);
    FAddedToParentCache = false;
  }
  TOrderedLock own(*FSharedSync, true, Rank(kShared));
  TOrderedLock theirs(*parent->FSharedSync, true, parent->Rank(kShared));
  TDVESortedPageArray::TItems mine;
  mine.reserve(static_cast<size_t>(FSharedPages->ItemCount()));
  for (int32_t i = 0; i < FSharedPages->ItemCount(); ++i) {
    TDVEPage* page = FSharedPages->GetValue(i);
    if (!page) continue;
    page->SetState(page->State());
    page->SetParent(parent->FSharedPages.get());
    mine.emplace_back(FSharedPages->GetKey(i), page);
  }
  if (!mine.empty()) parent->WalkAtNextCommit();
  parent->FSharedPages->Merge(mine, [](TDVEPage* old, TDVEPage* page) {
    if (old != page) ReleaseDetached(old);
    return page;
  });
  FSharedPages->SetSize(0);
}

// ----------------------------------------------------- TDVECacheManagerThread

TDVECacheManagerThread::TDVECacheManagerThread()
    : FDatabaseThreadSync(NewCacheSync(this, "DatabaseSync")), FTableThreadSync(NewCacheSync(this, "TableSync")) {}

TDVECacheManagerThread::~TDVECacheManagerThread() {
  Terminate();
}

void TDVECacheManagerThread::Start() {
  if (!FThread.joinable() && !FTerminated.load()) FThread = std::thread([this] { Execute(); });
}

void TDVECacheManagerThread::Terminate() {
  {
    std::lock_guard<std::mutex> lock(FWakeMutex);
    FTerminated.store(true);
  }
  FWake.notify_all();
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TDVECacheManagerThread::AddCache(TDVECache* cache) {
  if (FTerminated.load() || !cache) return;
  const bool isDatabaseCache = dynamic_cast<TDVEDatabaseCache*>(cache) != nullptr;
  TDVEReadWriteThreadSync& sync = isDatabaseCache ? *FDatabaseThreadSync : *FTableThreadSync;
  std::vector<TDVECache*>& list = isDatabaseCache ? FDatabaseCacheList : FTableCacheList;
  TDVELockGuard lock(sync, true);
  list.push_back(cache);
}

void TDVECacheManagerThread::RemoveCache(TDVECache* cache) {
  if (FTerminated.load() || !cache) return;
  // Looked up in both lists: a cache being destroyed is no longer of its
  // derived class.
  for (const auto& pair : {std::pair{FDatabaseThreadSync.get(), &FDatabaseCacheList},
                           std::pair{FTableThreadSync.get(), &FTableCacheList}}) {
    TDVELockGuard lock(*pair.first, true);
    auto& list = *pair.second;
    list.erase(std::remove(list.begin(), list.end(), cache), list.end());
  }
}

void TDVECacheManagerThread::ClearCaches() {
  const uint32_t now = DVEGetTickCount();
  uint32_t minIdle = kIdleForAnHour;
  const int64_t over = DVEMemoryManager().TotalMemAllocated() - DVECacheMemoryLimit();
  if (over >= 0) {
    // Past the threshold the pages longest idle go first, as many as bring
    // the engine under it; the pages in use now stay, as they always did.
    std::vector<TDVECache::TIdlePage> idle;
    {
      TDVELockGuard lock(*FTableThreadSync, false);
      for (TDVECache* cache : FTableCacheList) cache->CollectIdlePages(now, idle);
    }
    {
      TDVELockGuard lock(*FDatabaseThreadSync, false);
      for (TDVECache* cache : FDatabaseCacheList) cache->CollectIdlePages(now, idle);
    }
    std::sort(idle.begin(), idle.end(), [](const auto& a, const auto& b) { return a.Idle > b.Idle; });
    minIdle = 0;
    int64_t freed = 0;
    for (const auto& page : idle) {
      freed += page.Size;
      if (freed > over) {
        minIdle = page.Idle;
        break;
      }
    }
  }
  {
    TDVELockGuard lock(*FTableThreadSync, false);
    for (TDVECache* cache : FTableCacheList) cache->ClearSharedPagesIdleFor(now, minIdle);
  }
  {
    TDVELockGuard lock(*FDatabaseThreadSync, false);
    for (TDVECache* cache : FDatabaseCacheList) cache->ClearSharedPagesIdleFor(now, minIdle);
  }
  FPassCount.fetch_add(1);
}

void TDVECacheManagerThread::Execute() {
  uint64_t lastClock = 0;
  uint32_t last = platform::GetTickCount(lastClock);
  std::unique_lock<std::mutex> lock(FWakeMutex);
  while (!FTerminated.load()) {
    lock.unlock();
    uint64_t clock = 0;
    const uint32_t now = platform::GetTickCount(clock);
    if (clock != lastClock || clock == platform::kClockBeingReplaced) {
      // Another clock: the span restarts rather than comparing its tick
      // with the old clock's, which would make a pass due at once.
      lastClock = clock;
      last = now;
    } else if (DVEGetTickDiff(now, last) > DVECacheClearInterval) {
      try {
        ClearCaches();
      } catch (const EDVEException&) {
        // A cache whose lock did not come in time is cleared on the next pass.
      }
      last = platform::GetTickCount(lastClock);
    }
    lock.lock();
    // Real time: the engine clock only decides whether a pass is due, so a
    // test clock neither races ahead nor stalls the thread.
    FWake.wait_for(lock, std::chrono::milliseconds(DVECacheManagerSleep), [this] { return FTerminated.load(); });
  }
}

}  // namespace dve

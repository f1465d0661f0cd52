// Page caches and the cache manager thread.
//
// A cache holds the shared pages (committed content every session may read)
// and the private modification of the one session that is changing the
// store: its modified, added and deleted pages. ApplyChanges writes the
// private pages to the store and publishes them as shared pages;
// CancelChanges drops them and gives newly allocated pages back. Every page
// carries a state stamp, so that after a commit the shared pages that still
// reflect the committed state stay and stale ones go.
//
// A TDVEDatabaseCache belongs to a page manager; a TDVETableCache belongs to
// one open table and borrows the table's pages from its database cache while
// the table is open. One thread frees idle shared pages of all caches.
//
// Page lifetime: a page object belongs to the list that holds it. A page a
// session still holds (use count above 0) is never freed: when it must leave
// its list it is detached, and the last PutPage frees it.
//
// Lock order: the active lock (modification lists) before the shared lock,
// a table cache's locks before its database cache's, a page's own lock last.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/foundation/DVECriticalSection.h"
#include "engine/foundation/DVETypesEnums.h"
#include "engine/storage/DVEPages.h"

namespace dve {

class TDVETableCache;

inline constexpr uint32_t DVECacheClearInterval = 10000;
inline constexpr uint32_t DVECacheManagerSleep = 100;
inline constexpr uint32_t DVESharedPageMaxIdleTime = 3600000;
inline constexpr int64_t DVECacheMemoryThreshold = 20971520;

// The engine memory at which the cache manager starts freeing unused shared
// pages, longest idle first: DVECacheMemoryThreshold unless the program set
// another (a machine with memory to spare keeps a large scan's pages for
// the next one). A value of 0 or less sets DVECacheMemoryThreshold again.
int64_t DVECacheMemoryLimit();
void DVESetCacheMemoryLimit(int64_t bytes);
// The limit for a machine of physicalBytes: a quarter of it, so that a
// household file's pages stay decrypted once read, but at least 64 MB and
// at most 1 GB.
inline constexpr int64_t DVECacheMemoryFloor = int64_t{64} << 20;
inline constexpr int64_t DVECacheMemoryCap = int64_t{1} << 30;
int64_t DVECacheMemoryLimitFor(int64_t physicalBytes);
// Sets the limit for this machine's memory unless a DVESetCacheMemoryLimit
// with a positive value has set one already (a test or a benchmark that
// holds the cache small); returns the limit in force.
int64_t DVEFitCacheMemoryLimitToMachine();

class TDVECache {
 public:
  // pageManager is the store (not owned). Registers with the cache manager
  // thread, starting it when there is none.
  explicit TDVECache(TDVEPageStore* pageManager);
  virtual ~TDVECache();
  TDVECache(const TDVECache&) = delete;
  TDVECache& operator=(const TDVECache&) = delete;

  virtual const char16_t* ClassName() const = 0;
  // A new page object of this cache for the store, with its buffer.
  TDVEPage* CreatePage(int32_t pageNo, TDVEDBStateType stateType, TDVESortedPageArray* parent, uint32_t state);
  // The same for a page the store's read fills at once: its buffer is not
  // prepared for content of its own.
  TDVEPage* CreatePageToRead(int32_t pageNo, TDVEDBStateType stateType, TDVESortedPageArray* parent, uint32_t state);

  // Gives page pageNo to a session for reading, or for changing with
  // UpdatePage (the session becomes the modifying one; another modifying
  // session raises 11828). ReadPage: read it from the store when it is not
  // cached (and re-read a cached one whose stamp or state type differ).
  // MakeCopy with UpdatePage keeps a shared twin with the committed content.
  // MakeCopy without UpdatePage, or session -1: 11801. The page is held
  // until PutPage.
  TDVEPage* GetPage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state, TDVEPageUse use);
  // Gives a page back; a page removed while in use is freed by its last
  // PutPage.
  void PutPage(TDVEPage* page);
  // A new page for the modifying session, held once (not held with
  // doNotUse); a number it removed earlier is reused first.
  TDVEPage* AddPage(int32_t sessionID, TDVEDBStateType stateType, uint32_t state, bool doNotUse);
  // numPagesToAdd new pages; their numbers are appended to pages. Unless
  // consecutiveOrder, numbers removed earlier are reused first.
  void AddPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool consecutiveOrder, int32_t sessionID,
                TDVEDBStateType stateType, uint32_t state, bool doNotUse);
  // Removes a page in the modifying session (11807 when already removed).
  void RemovePage(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state);
  // Removes the last numPagesFromEnd pages listed (all when 0); 11846 when
  // one is already removed, checked before anything changes.
  void RemovePages(TDVEPageArray& pages, int32_t sessionID, TDVEDBStateType stateType, uint32_t state,
                   uint32_t numPagesFromEnd);
  // Turns a page held for reading into one being changed.
  void UpdatePage(int32_t sessionID, TDVEPage* page, TDVEDBStateType stateType, uint32_t state, bool makeCopy);
  // Commit: writes the private pages, frees removed pages in the store,
  // publishes the pages and drops stale shared ones, as one commit of the
  // store (or within the one open). state1 stamps the pages; state2 those of
  // stateType2 (when not dbstNone). A failed write leaves the modification
  // open and nothing published.
  void ApplyChanges(uint32_t state1, TDVEDBStateType stateType2, uint32_t state2);
  // Keeps in the store's journal, inside the store's commit under way, what
  // the pages ApplyChanges would write hold now, so that writes of the same
  // commit before them wait for one sync of the journal with them.
  void JournalChanges();
  // Rollback: drops the private pages and frees the added ones in the store.
  void CancelChanges();
  // The pages the last commit of this cache added to the store are kept
  // until forgotten: when the store's commit is undone after the cache
  // published, the restored file no longer uses them, and they go back to
  // the store (a failure marks it suspect).
  void ReleasePublishedAddedPages();
  void ForgetPublishedAddedPages();
  // Frees the shared pages that are unused and idle for an hour, or every
  // unused one while the engine holds DVECacheMemoryLimit() or more.
  void ClearSharedCache();
  // How long (ms before now) each unused shared page has been idle, with
  // its size: what the cache manager's pass weighs across all caches.
  struct TIdlePage {
    uint32_t Idle;
    int64_t Size;
  };
  void CollectIdlePages(uint32_t now, std::vector<TIdlePage>& pages);
  // Frees the unused shared pages idle for minIdle ms or more before now,
  // and those idle for an hour.
  void ClearSharedPagesIdleFor(uint32_t now, uint32_t minIdle);
  // Frees every shared page (a held one when its last user gives it back).
  void ClearAllSharedPages();

  // While one session's statement changes many rows, the cache itself keeps
  // holding the last kHeldPageCount pages that session took for change (its
  // private pages, which GetPage gives it whatever else happens), so that
  // taking one of them again, to read or to change, costs no look-up and no
  // lock, and giving it back no clock read: one look-up a page, not one a
  // row. Only the thread that began uses them; a commit, a rollback, the
  // page's removal and the end give the pages back. Nothing else differs:
  // a change is counted and the modification begun as by GetPage.
  void BeginHoldingChangedPages(int32_t sessionID);
  void EndHoldingChangedPages() noexcept;
  // The page GetPage would give the session for change when the cache holds
  // it for that session (see above), its change counted and begun as there,
  // but without a use of the caller's: the cache's own keeps it until the
  // caller's next page operation. Null when it is not held.
  TDVEPage* HeldPageForUpdate(int32_t sessionID, int32_t pageNo, TDVEDBStateType stateType, uint32_t state);

  TDVEPageStore* PageManager() const { return LPageManager; }
  // Counts every event that may change what the cache gives for a page
  // number (a page taken for change, pages added or removed, a commit or
  // rollback, a cached page read again from the store, pages moved between
  // caches; not the read of a page that was not cached),
  // before and after it: while the count stays, a page's content read
  // earlier is still what a new read would give, but for changes that the
  // holder of a page taken for change makes while it holds it. (The page
  // maps, which a navigation's note relies on, are changed only within the
  // call that takes their page.)
  uint64_t ChangeCount() const { return FChangeCount.load(std::memory_order_acquire); }
  // Counts the rollbacks of private pages (CancelChanges with a session's
  // changes): while it stays, a page the session changed still holds what
  // it wrote.
  uint64_t CancelCount() const { return FCancelCount.load(std::memory_order_acquire); }
  int32_t ActiveSessionID() const { return FActiveSessionID.load(); }
  bool IsModifying() const { return ActiveSessionID() != -1; }
  // Counts and look-ups for diagnosis and tests.
  int32_t SharedPageCount();
  int32_t UpdatedPageCount();
  TDVEPage* FindSharedPage(int32_t pageNo);
  int32_t AddedPageCount();
  int32_t DeletedPageCount();

 protected:
  // The table id a new page of this cache carries (-1: none).
  virtual int32_t NewPageTableID() const { return -1; }
  // The store's last word on whether a shared page may go now: unused, and
  // idle for an hour or for minIdle ms.
  static bool CanFreePage(const TDVEPage& page, uint32_t now, uint32_t minIdle);
  // Lets the cache manager thread see the cache; the derived constructors
  // call it once the cache is complete.
  void Register();
  bool IsRegistered() const { return FRegistered; }
  // Frees a page taken out of its list, or leaves it to its last user.
  static void ReleaseDetached(TDVEPage* page);
  // Lists page at index (a number listed without a page, from Find) or
  // inserts it when index is -1.
  void PublishShared(int32_t index, int32_t pageNo, TDVEPage* page);
  void CopyPage(TDVEPage& source, TDVEPage& target);
  // Pages came in with states of their own (from another cache): the next
  // commit walks. Under the shared lock.
  void WalkAtNextCommit() { FWalkNeeded = true; }

  // A page taken for change without a twin leaves its number listed with
  // no page (no shift of the list each time), until the commit publishes it
  // there or the commit's walk, a clearing or a rollback's later read fills
  // or drops the number. Readers treat such a number as not cached.
  std::unique_ptr<TDVESortedPageArray> FSharedPages;
  std::unique_ptr<TDVEReadWriteThreadSync> FSharedSync;
  TDVEPageStore* LPageManager;
  TDVECache* LParentCache = nullptr;

  // Cancels an open modification and frees every page; for destructors.
  void DiscardAll() noexcept;

  // Lock ranks in the order above: table cache active 0 and shared 1,
  // database cache active 2 and shared 3, a page's own lock 4.
  enum TLockKind { kActive, kShared };
  static constexpr int32_t kPageRank = 4;
  static constexpr int32_t kRankCount = 5;
  class TOrderedLock;
  int32_t Rank(TLockKind kind) const;
  // Counts a change when it begins and when it ends.
  class TChangeScope {
   public:
    explicit TChangeScope(TDVECache& cache) : FCache(cache) { FCache.NoteChange(); }
    ~TChangeScope() { FCache.NoteChange(); }
    TChangeScope(const TChangeScope&) = delete;
    TChangeScope& operator=(const TChangeScope&) = delete;

   private:
    TDVECache& FCache;
  };
  void NoteChange() { FChangeCount.fetch_add(1, std::memory_order_acq_rel); }
  // The store's read into a page object others may hold, counted as a
  // change.
  void ReadFromStore(TDVEPage* page);

 private:
  TDVEPage* NewPage(int32_t pageNo, TDVEDBStateType stateType, TDVESortedPageArray* parent, uint32_t state,
                    bool toRead);
  void BeginModification(int32_t sessionID, TDVEDBStateType stateType, uint32_t state);
  void ApplyChangesInCommit(uint32_t state1, TDVEDBStateType stateType2, uint32_t state2);
  bool RestampPage(TDVEPage& page, uint32_t state1, uint32_t state2, TDVEDBStateType stateType2);
  // Shared stamps: every page stamped with the state a slot of its kind
  // holds points at that slot, so that a commit that keeps all of them (each
  // slot holds the state the modification began from, or the new one)
  // restamps them by writing the slot, without a walk. A page stamped
  // otherwise keeps a state of its own and sends the next commit through the
  // walk, which stamps what it keeps in the other slot. Pages that leave the
  // cache, or stay with a user after leaving its lists, take their state
  // along as their own.
  enum TStampKind { kOtherStamp, kMetaDataStamp };
  static TStampKind StampKind(const TDVEPage& page) {
    return page.StateType() == dbstTableMetaData ? kMetaDataStamp : kOtherStamp;
  }
  // A page entering the shared list (under its exclusive lock) shares the
  // slot of its stamp, or has the next commit walk.
  void AdoptStamp(TDVEPage& page);
  // Commits from a slot's stamps when every page pointing there is kept.
  bool SlotsKept(uint32_t state1, TDVEDBStateType stateType2, uint32_t state2) const;
  uint32_t FStamps[2][2] = {};
  int32_t FStampSlot = 0;
  // The slot the running commit stamps into, and the states it takes.
  int32_t FCommitSlot = 0;
  uint32_t FCommitStamps[2] = {};
  // A page of a state of its own is listed, or a rollback left numbers
  // without a page: the next commit walks.
  bool FWalkNeeded = false;
  // Gives a new private page object for a page number (use count set).
  TDVEPage* NewPrivatePage(int32_t pageNo, int32_t sessionID, TDVEDBStateType stateType, uint32_t state, bool doNotUse);
  void RemoveLocked(int32_t pageNo);
  TDVEPage* GetSharedForRead(int32_t pageNo, TDVEDBStateType stateType, uint32_t state, bool readPage);
  // A page number new to the store for the running change: from the run it
  // took ahead, or a run of its own (one page first, then twice as many each
  // time, up to the store's MaxPageRun).
  int32_t TakeNewPageNo();
  // Gives the store back the numbers of the run not handed out.
  void ReleaseUnusedRun();
  // See BeginHoldingChangedPages. The held pages change under the active
  // lock; the holding thread alone reads them without it.
  static constexpr size_t kHeldPageCount = 4;
  bool HoldsForThisThread(int32_t sessionID) const;
  TDVEPage* HeldPage(int32_t sessionID, int32_t pageNo) const;
  bool IsHeld(const TDVEPage* page) const;
  // Holds a page taken for change (once), giving back the oldest held one.
  void Hold(int32_t sessionID, TDVEPage* page);
  void ReleaseHeldPage(size_t slot) noexcept;
  void ReleaseHeldPages() noexcept;
  // Counts a held use down: the page stays listed, its tick taken at zero.
  static void GiveBackUse(TDVEPage* page) noexcept;

  std::atomic<int32_t> FActiveSessionID{-1};
  std::atomic<uint64_t> FChangeCount{0};
  std::atomic<uint64_t> FCancelCount{0};
  std::unique_ptr<TDVEPageArray> FAddedPages;
  std::unique_ptr<TDVEPageArray> FPublishedAddedPages;
  std::unique_ptr<TDVEPageArray> FDeletedPages;
  // Numbers the store gave ahead for this change, the first FRunNext handed
  // out; each page numbered by it is in FAddedPages once handed out.
  std::vector<int32_t> FRun;
  size_t FRunNext = 0;
  uint32_t FNextRunLength = 1;
  std::unique_ptr<TDVESortedPageArray> FUpdatedPages;
  std::unique_ptr<TDVEReadWriteThreadSync> FActiveSync;
  uint32_t FState1 = 0;
  uint32_t FState2 = 0;
  bool FRegistered = false;
  std::atomic<std::thread::id> FHoldingThread{};
  int32_t FHoldingSessionID = -1;
  std::array<TDVEPage*, kHeldPageCount> FHeldPages{};
  size_t FNextHeld = 0;
};

class TDVEDatabaseCache : public TDVECache {
 public:
  explicit TDVEDatabaseCache(TDVEPageStore* pageManager);
  ~TDVEDatabaseCache() override;
  const char16_t* ClassName() const override { return u"TDVEDatabaseCache"; }

  // After the store was put back under the caches: every shared page of
  // this cache and of its table caches goes, but in a cache whose
  // modification is open.
  void ClearAllSharedPagesNotModifying();
  // How many commits of the store were undone: what a closed table kept in
  // memory from before one may be the undone commit's.
  uint64_t UndoneCommits() const { return FUndoneCommits.load(std::memory_order_relaxed); }
  void CountUndoneCommit() { FUndoneCommits.fetch_add(1, std::memory_order_relaxed); }

  // The table caches that borrowed pages.
  void AddChildren(TDVETableCache* cache);
  void DeleteChildren(TDVETableCache* cache);
  int32_t ChildCount();

 private:
  friend class TDVETableCache;
  std::vector<TDVETableCache*> FChildren;
  std::unique_ptr<TDVEReadWriteThreadSyncBySingleCriticalSection> FChildrenSync;
  std::atomic<uint64_t> FUndoneCommits{0};
};

// The cache of one open table: its pages carry the table's id, are taken
// from the database cache when the table opens and returned when it closes.
class TDVETableCache : public TDVECache {
 public:
  // parentCache: the database cache of the same store (not owned).
  TDVETableCache(TDVEPageStore* pageManager, TDVEDatabaseCache* parentCache);
  // Cancels an open modification and returns the pages to the parent.
  ~TDVETableCache() override;
  const char16_t* ClassName() const override { return u"TDVETableCache"; }

  // Table id -1 raises 11865.
  void ImportPagesFromParent();
  void ExportPagesToParent();

  int32_t TableID() const { return FTableID; }
  void SetTableID(int32_t id) { FTableID = id; }
  // The parent's UndoneCommits (0 without a parent).
  uint64_t ParentUndoneCommits() const;

 protected:
  int32_t NewPageTableID() const override { return FTableID; }

 private:
  TDVEDatabaseCache* ParentDatabaseCache() const;
  int32_t FTableID = -1;
  bool FAddedToParentCache = false;
};

// The engine's one thread of its own: every DVECacheManagerSleep ms it looks
// whether more than DVECacheClearInterval ms (engine clock) have passed since
// its last pass, and if so clears the shared pages of every table cache and
// then of every database cache: those idle for an hour, and while the engine
// holds DVECacheMemoryLimit() or more, the unused pages of all caches
// longest idle first until what stays is under it. Installing another clock starts that span
// again: ticks of different clocks do not compare.
class TDVECacheManagerThread {
 public:
  TDVECacheManagerThread();
  // Terminates and waits for the thread.
  ~TDVECacheManagerThread();
  TDVECacheManagerThread(const TDVECacheManagerThread&) = delete;
  TDVECacheManagerThread& operator=(const TDVECacheManagerThread&) = delete;

  void Start();
  // Asks the thread to end and waits for it (at once, not after a sleep).
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }

  // Both do nothing once the thread is terminated.
  void AddCache(TDVECache* cache);
  void RemoveCache(TDVECache* cache);
  // One clearing pass over all caches (what the thread does when due).
  void ClearCaches();
  // Passes made so far.
  uint64_t PassCount() const { return FPassCount.load(); }

 private:
  void Execute();

  std::vector<TDVECache*> FDatabaseCacheList;
  std::vector<TDVECache*> FTableCacheList;
  std::unique_ptr<TDVEReadWriteThreadSync> FDatabaseThreadSync;
  std::unique_ptr<TDVEReadWriteThreadSync> FTableThreadSync;
  std::atomic<bool> FTerminated{false};
  std::atomic<uint64_t> FPassCount{0};
  std::mutex FWakeMutex;
  std::condition_variable FWake;
  std::thread FThread;
};

// The running cache manager thread, or null (before the first cache, and
// after the page unit stopped).
TDVECacheManagerThread* DVECacheManager();

}  // namespace dve

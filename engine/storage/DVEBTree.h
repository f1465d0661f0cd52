// A B-tree over index pages of a page cache: its page traffic, the
// changes of the tree (insert, delete, drop), positions and their steps,
// scans between two conditions, record numbers, range estimates and the
// integrity check. The index of a table (TDVEBTreeIndex) keeps one per
// index; nothing here knows tables or cursors, so a tree also works over
// any page store that TDVEBTreePageStore can reach.
//
// Every change of the tree is all or nothing: each page is registered and
// its bytes kept before its first change, pages freed by the change are
// given back only once it succeeded, and a failure anywhere (a page that
// cannot be allocated, read or registered) restores every changed page and
// gives the new pages back. The root keeps its page number for the life of
// the tree.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "engine/foundation/DVETypesRecordID.h"
#include "engine/foundation/DVETypesScanConditions.h"
#include "engine/storage/DVEBTreeKeys.h"
#include "engine/storage/DVEBTreePage.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

class TDVECache;
class TDVEPage;

// Whether a page of pageSize bytes holds the two entries a tree needs at
// least, each a key of keySize bytes and its reference.
bool DVEKeyFitsIndexPage(int64_t keySize, int32_t pageSize, int32_t referenceSize = btreepage::kLeafReferenceSize);

// The page operations a tree needs; a table's data implements them over
// its table cache (index pages, stamped with the table's state).
class TDVEBTreePageStore {
 public:
  virtual ~TDVEBTreePageStore() = default;
  // A new page for the modifying session, held once.
  virtual TDVEPage* AddIndexPage(int32_t sessionID) = 0;
  // Page pageNo for reading, held until PutIndexPage.
  virtual TDVEPage* GetIndexPage(int32_t sessionID, int32_t pageNo) = 0;
  virtual void PutIndexPage(TDVEPage* page) = 0;
  virtual void RemoveIndexPage(int32_t sessionID, int32_t pageNo) = 0;
  // Makes a held page one that the session changes.
  virtual void UpdateIndexPage(int32_t sessionID, TDVEPage* page) = 0;
};

// The page operations over a page cache: AddPage (in use), GetPage (read
// from the store, not for update, no copy), PutPage, RemovePage and
// UpdatePage (no copy), all dbstIndex pages stamped with state().
class TDVECacheBTreePageStore : public TDVEBTreePageStore {
 public:
  // cache is not owned and must outlive the store.
  TDVECacheBTreePageStore(TDVECache& cache, std::function<uint32_t()> state)
      : FCache(cache), FState(std::move(state)) {}

  TDVEPage* AddIndexPage(int32_t sessionID) override;
  TDVEPage* GetIndexPage(int32_t sessionID, int32_t pageNo) override;
  void PutIndexPage(TDVEPage* page) override;
  void RemoveIndexPage(int32_t sessionID, int32_t pageNo) override;
  void UpdateIndexPage(int32_t sessionID, TDVEPage* page) override;

  TDVECache& Cache() const { return FCache; }

 private:
  TDVECache& FCache;
  std::function<uint32_t()> FState;
};

// The state of one scan (FindRecord) between its calls.
struct TDVEBTreeSearchInfo : public TDVEObject {
  // The direction of the first successful step.
  bool Direction = true;
  bool Started = false;
  std::unique_ptr<TDVEKeyPath> EndPosition;
  std::unique_ptr<TDVEKeyPath> CurrentPosition = std::make_unique<TDVEKeyPath>();
};

// Which records count (an active record bitmap); empty: all.
using TDVERecordVisibility = std::function<bool(const TDVERecordID&)>;

// What an integrity check found in a sound tree.
struct TDVEBTreeIntegrityInfo {
  int32_t Depth = 0;  // levels, 1 for a leaf root; 0 without a root
  int64_t PageCount = 0;
  int64_t LeafPageCount = 0;
  int64_t EntryCount = 0;  // leaf entries
  // Every page of the tree, ascending.
  std::vector<int32_t> Pages;
};

// Working state of one integrity check.
struct TDVEBTreeIntegrityState {
  TDVEBTreeIntegrityInfo Info;
  // The page last seen on each level, left to right.
  std::vector<int32_t> LastPageOfLevel;
  // The right link of that page.
  std::vector<int32_t> LastRightOfLevel;
  std::unordered_set<int32_t> Visited;
  int32_t LeafLevel = -1;
};

class TDVEBTree {
 public:
  // The page view's deleter: gives the page back to the store.
  struct PagePut {
    void operator()(TDVEBTreePage* page) const noexcept;
  };
  using PagePtr = std::unique_ptr<TDVEBTreePage, PagePut>;

  // store is not owned; it may be set later, before the first page access.
  explicit TDVEBTree(TDVEBTreePageStore* store = nullptr);
  ~TDVEBTree();
  TDVEBTree(const TDVEBTree&) = delete;
  TDVEBTree& operator=(const TDVEBTree&) = delete;

  TDVEBTreeKeyRef& KeyRef() { return FKeyRef; }
  const TDVEBTreeKeyRef& KeyRef() const { return FKeyRef; }
  TDVEBTreePageStore* PageStore() const { return FStore; }
  void SetPageStore(TDVEBTreePageStore* store) { FStore = store; }
  // -1: no tree yet.
  int32_t RootPageNo() const { return FRootPageNo; }
  void SetRootPageNo(int32_t pageNo) { FRootPageNo = pageNo; }

  // ---- Page operations ----
  PagePtr NewBTreePage(int32_t sessionID);
  // The page's header is checked (20026).
  PagePtr GetBTreePage(int32_t sessionID, int32_t pageNo);
  // Inside a change the page is given back when the change succeeds.
  void FreeBTreePage(int32_t sessionID, int32_t pageNo);
  // Registers a page as changed (once per change) and keeps its bytes.
  void RegisterChange(TDVEBTreePage& page);

  // ---- Changes, each all or nothing ----
  // A new page becomes the empty leaf root; returns its number. The key
  // description must leave room for two entries in a page (20040).
  int32_t CreateRoot(int32_t sessionID);
  // The page pageNo, just added for this tree, becomes the empty leaf root.
  void InitRoot(int32_t sessionID, int32_t pageNo);
  // Creates the root when there is none. Duplicate keys are kept.
  void InsertEntry(int32_t sessionID, const uint8_t* key, const TDVERecordID& recordID);
  // False, and nothing changed, when the entry is not in the tree.
  bool DeleteEntry(int32_t sessionID, const uint8_t* key, const TDVERecordID& recordID);
  // emptyIndex: every page but the root is freed and the root becomes an
  // empty leaf; otherwise every page is freed and the tree has no root.
  void Drop(int32_t sessionID, bool emptyIndex);

  // The key of a record buffer, in a new key buffer.
  TDVEMemoryBlock MakeKey(const uint8_t* recordBuffer) const;

  // ---- Positions ----
  // key null: the entry is found by its record id alone.
  bool FindEntry(int32_t sessionID, const uint8_t* key, const TDVERecordID& recordID, TDVEKeyPath& position);
  // The same with the key of a record buffer (null: by the record id alone).
  bool FindRecordEntry(int32_t sessionID, const uint8_t* recordBuffer, const TDVERecordID& recordID,
                       TDVEKeyPath& position);
  bool GetFirstPosition(int32_t sessionID, TDVEKeyPath& position);
  bool GetLastPosition(int32_t sessionID, TDVEKeyPath& position);
  // The first or last entry satisfying op against the leading
  // keyFieldCount parts of key.
  bool FindByCondition(int32_t sessionID, bool first, const uint8_t* key, TDVESearchCondition op, int32_t keyFieldCount,
                       TDVEKeyPath& position);
  // False at the end; an empty path raises 20069, a missing neighbour
  // 20070 / 20071.
  bool MoveToNextPosition(int32_t sessionID, TDVEKeyPath& path);
  bool MoveToPriorPosition(int32_t sessionID, TDVEKeyPath& path);
  // 20068 for a path without levels or one that no longer fits its page.
  TDVERecordID GetReferenceAtPosition(int32_t sessionID, const TDVEKeyPath& path);
  // Each leaf from the first along the right links, in the order a forward
  // scan meets their entries; false (the walk stopped) where visit answers
  // false, a link leads back to a page already met or a page met is no
  // leaf. An empty tree has no leaf to visit.
  bool VisitLeaves(int32_t sessionID, const std::function<bool(const TDVEBTreePage&)>& visit);

  // ---- Scans, record numbers, estimates ----
  // One step of a scan in index order between an optional start and end
  // condition; recordBuffer and recordID give the current record when the
  // scan continues from it. 20077 without searchInfo, 20078 for a restart
  // of a started scan.
  bool FindRecord(int32_t sessionID, bool restart, bool goForward, const TDVEScanSearchCondition* startCondition,
                  const TDVEScanSearchCondition* endCondition, const uint8_t* recordBuffer, TDVERecordID& recordID,
                  TDVEBTreeSearchInfo* searchInfo);
  // 1-based; -1 when the entry is not in the tree.
  int64_t GetRecNo(int32_t sessionID, const uint8_t* key, const TDVERecordID& recordID,
                   const TDVERecordVisibility& visible);
  // 20074 on an empty tree, 20075 past the last entry.
  TDVERecordID GetRecordIDByRecNo(int32_t sessionID, int64_t recNo, const TDVERecordVisibility& visible);
  // The records between a lower and an upper bound, estimated from the
  // bounds' positions; 0 .. tableRecordCount.
  int64_t GetApproxRangeRecordCount(int32_t sessionID, int64_t tableRecordCount,
                                    const TDVEScanSearchCondition* rangeCondition1,
                                    const TDVEScanSearchCondition* rangeCondition2);
  // By the first condition only: -1 for a lower bound, 1 for an upper one.
  static int CompareConditions(const TDVEScanSearchCondition* condition1, const TDVEScanSearchCondition* condition2);

  // ---- Integrity ----
  // Walks the whole tree: key order in every page, separators against
  // both neighbouring subtrees, neighbour links on every level, equal leaf
  // depth, no empty page but the root, no page twice. The first fault
  // raises its 200xx error.
  TDVEBTreeIntegrityInfo CheckIntegrity(int32_t sessionID);

  // The checks of one page as the check reaches it on level (0: the
  // root) through entry entryNo of parentPageNo.
  static void CheckPageInTree(const TDVEBTreePage& page, int32_t level, int32_t parentPageNo, int32_t entryNo,
                              TDVEBTreeIntegrityState& state);

  // Makes the empty tree (no root, or an empty one) hold one entry per
  // record, records[n] with the key
  // at keys[n * KeySize], in the pages, entries and links that InsertEntry
  // of each in turn makes, as one change, but from playing those inserts
  // over the keys' ranks (DVEPlayBTreeInserts) instead of making them. Only
  // where KeysCanBePlayed; 20040 as the inserts for a key too long.
  void BuildFromKeys(int32_t sessionID, const std::vector<uint8_t>& keys, const std::vector<TDVERecordID>& records);
  // Whether BuildFromKeys can stand for the inserts: a key without float
  // parts, whose comparison need not order at all (NaN).
  bool KeysCanBePlayed() const;

  // Runs body as one change of the tree: committed when body returns,
  // rolled back (every page as it was, new pages given back, the root
  // number restored) when it raises. Changes nest: an inner one is part of
  // the outer one.
  template <class F>
  decltype(auto) Change(int32_t sessionID, F&& body) {
    if (FInChange) return body();
    BeginChange(sessionID);
    platform::TOnFailure onFailure([&] { RollbackChange(); });
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      CommitChange();
    } else {
      auto result = body();
      CommitChange();
      return result;
    }
  }
  bool InChange() const { return FInChange; }

  // Raises 20040 when a page of pageSize bytes cannot hold two entries.
  void CheckKeyFitsPage(int32_t pageSize) const;

 private:
  friend class TDVEBTreePage;
  struct Snapshot {
    TDVEPage* Page;
    int32_t PageNo;
    std::vector<uint8_t> Bytes;
  };

  void BeginChange(int32_t sessionID);
  void CommitChange();
  void RollbackChange() noexcept;

  PagePtr GetUncheckedPage(int32_t sessionID, int32_t pageNo);
  bool StepPath(int32_t sessionID, TDVEKeyPath& path, bool forward);
  bool PositionScanStart(int32_t sessionID, bool restart, bool goForward, const TDVEScanSearchCondition* start,
                         const uint8_t* recordBuffer, const TDVERecordID& recordID, TDVEBTreeSearchInfo& info);
  bool PositionScanEnd(int32_t sessionID, bool goForward, const TDVEScanSearchCondition* start,
                       const TDVEScanSearchCondition* end, TDVEBTreeSearchInfo& info);
  bool FindByConditionBuffer(int32_t sessionID, bool first, const TDVEScanSearchCondition& condition,
                             int32_t keyFieldCount, TDVEKeyPath& position);

  TDVEBTreeKeyRef FKeyRef;
  TDVEBTreePageStore* FStore;
  int32_t FRootPageNo = -1;

  // The running change.
  bool FInChange = false;
  // Counts the changes, so that a page view knows whether it registered
  // its page in the running one.
  uint64_t FChangeSerial = 0;
  int32_t FChangeSessionID = -1;
  int32_t FChangeRootPageNo = -1;
  std::vector<Snapshot> FSnapshots;
  std::vector<int32_t> FAddedPages;
  std::vector<int32_t> FPagesToFree;
  // Every page number registered or added in the running change.
  std::unordered_set<int32_t> FChangedPageNos;
  // Byte buffers of earlier snapshots, kept for reuse.
  std::vector<std::vector<uint8_t>> FSpareBuffers;
};

}  // namespace dve

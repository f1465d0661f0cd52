#include "engine/storage/DVEBTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <unordered_set>

#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/DVEBTreeReplay.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEPages.h"

namespace dve {

using namespace btreepage;

// ---- Page traffic over a cache ------------------------------------------------

TDVEPage* TDVECacheBTreePageStore::AddIndexPage(int32_t sessionID) {
  return FCache.AddPage(sessionID, dbstIndex, FState(), false);
}

TDVEPage* TDVECacheBTreePageStore::GetIndexPage(int32_t sessionID, int32_t pageNo) {
  return FCache.GetPage(sessionID, pageNo, dbstIndex, FState(), {.ReadPage = true});
}

void TDVECacheBTreePageStore::PutIndexPage(TDVEPage* page) {
  FCache.PutPage(page);
}

void TDVECacheBTreePageStore::RemoveIndexPage(int32_t sessionID, int32_t pageNo) {
  FCache.RemovePage(sessionID, pageNo, dbstIndex, FState());
}

void TDVECacheBTreePageStore::UpdateIndexPage(int32_t sessionID, TDVEPage* page) {
  FCache.UpdatePage(sessionID, page, dbstIndex, FState(), false);
}

// ---- Pages of the tree --------------------------------------------------------

void TDVEBTree::PagePut::operator()(TDVEBTreePage* page) const noexcept {
  if (page == nullptr) return;
  try {
    page->Tree().FStore->PutIndexPage(page->Page());
  } catch (...) {
    // Giving a page back only counts down its users; nothing to undo.
  }
  delete page;
}

TDVEBTree::TDVEBTree(TDVEBTreePageStore* store) : FStore(store) {
  FKeyRef.SetReferenceSize(kLeafReferenceSize);
}

TDVEBTree::~TDVEBTree() = default;

namespace {

void RequireStore(TDVEBTreePageStore* store) {
  if (store == nullptr) throw EDVEException(20042, u"Pointer is nil");
}

}  // namespace

TDVEBTree::PagePtr TDVEBTree::NewBTreePage(int32_t sessionID) {
  RequireStore(FStore);
  TDVEPage* raw = FStore->AddIndexPage(sessionID);
  if (FInChange) {
    FAddedPages.push_back(raw->PageNo());
    FChangedPageNos.insert(raw->PageNo());
  }
  PagePtr page(new TDVEBTreePage(*this, raw));
  // A new page belongs to the change already; its old bytes do not matter.
  if (FInChange) page->FRegisteredInChange = FChangeSerial;
  page->Init();
  return page;
}

TDVEBTree::PagePtr TDVEBTree::GetUncheckedPage(int32_t sessionID, int32_t pageNo) {
  RequireStore(FStore);
  if (pageNo < 0) DVERaiseInvalidIndexPage(pageNo);
  TDVEPage* raw = FStore->GetIndexPage(sessionID, pageNo);
  PagePtr page(new TDVEBTreePage(*this, raw));
  if (raw->PageBuffer() == nullptr) DVERaiseInvalidIndexPage(pageNo);
  return page;
}

TDVEBTree::PagePtr TDVEBTree::GetBTreePage(int32_t sessionID, int32_t pageNo) {
  PagePtr page = GetUncheckedPage(sessionID, pageNo);
  page->CheckHeader();
  return page;
}

void TDVEBTree::FreeBTreePage(int32_t sessionID, int32_t pageNo) {
  RequireStore(FStore);
  if (!FInChange) {
    FStore->RemoveIndexPage(sessionID, pageNo);
    return;
  }
  FPagesToFree.push_back(pageNo);
}

void TDVEBTree::RegisterChange(TDVEBTreePage& page) {
  if (!FInChange) throw std::logic_error("an index page is changed outside a change of its tree");
  const int32_t pageNo = page.PageNo();
  if (FChangedPageNos.count(pageNo) != 0) return;
  FStore->UpdateIndexPage(FChangeSessionID, page.Page());
  const int64_t used = page.EntriesOffset() + static_cast<int64_t>(page.EntryCount()) * page.EntrySize();
  const auto size = static_cast<size_t>(std::clamp<int64_t>(used, kHeaderSize, page.PageSize()));
  std::vector<uint8_t> bytes;
  if (!FSpareBuffers.empty()) {
    bytes = std::move(FSpareBuffers.back());
    FSpareBuffers.pop_back();
  }
  bytes.assign(page.PageBuffer(), page.PageBuffer() + size);
  FSnapshots.push_back({page.Page(), pageNo, std::move(bytes)});
  FChangedPageNos.insert(pageNo);
}

void TDVEBTree::BeginChange(int32_t sessionID) {
  RequireStore(FStore);
  // Changes of one tree do not nest: the snapshots belong to one change.
  DVE_ASSERT(!FInChange);
  FInChange = true;
  ++FChangeSerial;
  FChangeSessionID = sessionID;
  FChangeRootPageNo = FRootPageNo;
}

void TDVEBTree::CommitChange() {
  std::vector<int32_t> toFree = std::move(FPagesToFree);
  FPagesToFree.clear();
  for (Snapshot& s : FSnapshots) FSpareBuffers.push_back(std::move(s.Bytes));
  FSnapshots.clear();
  FAddedPages.clear();
  FChangedPageNos.clear();
  // From here on the change stands, even if a page cannot be given back.
  FChangeRootPageNo = FRootPageNo;
  FInChange = false;
  // The tree no longer refers to these pages; a failure to give one back
  // leaves the tree sound and is reported.
  std::exception_ptr firstError;
  for (int32_t pageNo : toFree) {
    try {
      FStore->RemoveIndexPage(FChangeSessionID, pageNo);
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
}

void TDVEBTree::RollbackChange() noexcept {
  for (auto it = FSnapshots.rbegin(); it != FSnapshots.rend(); ++it) {
    if (it->Page->PageBuffer() != nullptr) std::memcpy(it->Page->PageBuffer(), it->Bytes.data(), it->Bytes.size());
    FSpareBuffers.push_back(std::move(it->Bytes));
  }
  FSnapshots.clear();
  for (int32_t pageNo : FAddedPages) {
    try {
      FStore->RemoveIndexPage(FChangeSessionID, pageNo);
    } catch (...) {
      // The page stays allocated but unreachable; the tree itself is whole.
    }
  }
  FAddedPages.clear();
  FChangedPageNos.clear();
  FPagesToFree.clear();
  FRootPageNo = FChangeRootPageNo;
  FInChange = false;
}

bool DVEKeyFitsIndexPage(int64_t keySize, int32_t pageSize, int32_t referenceSize) {
  return keySize > 0 && keySize <= 65535 && 2 * (keySize + referenceSize) + kHeaderSize <= pageSize;
}

void TDVEBTree::CheckKeyFitsPage(int32_t pageSize) const {
  if (!DVEKeyFitsIndexPage(FKeyRef.KeySize(), pageSize, FKeyRef.ReferenceSize()))
    throw EDVEException(20040, u"Index key is too long for the index page. KeySize = %d, PageSize = %d",
                        {FKeyRef.KeySize(), pageSize});
}

// ---- Changes ------------------------------------------------------------------

int32_t TDVEBTree::CreateRoot(int32_t sessionID) {
  return Change(sessionID, [&] {
    PagePtr root = NewBTreePage(sessionID);
    CheckKeyFitsPage(root->PageSize());
    root->InitAsRoot();
    FRootPageNo = root->PageNo();
    return FRootPageNo;
  });
}

void TDVEBTree::InitRoot(int32_t sessionID, int32_t pageNo) {
  Change(sessionID, [&] {
    PagePtr root = GetUncheckedPage(sessionID, pageNo);
    CheckKeyFitsPage(root->PageSize());
    root->InitAsRoot();
    FRootPageNo = pageNo;
  });
}

void TDVEBTree::InsertEntry(int32_t sessionID, const uint8_t* key, const TDVERecordID& recordID) {
  uint8_t reference[kLeafReferenceSize];
  DVEStoreRecordID(recordID, reference);
  Change(sessionID, [&] {
    if (FRootPageNo == -1) CreateRoot(sessionID);
    PagePtr root = GetBTreePage(sessionID, FRootPageNo);
    CheckKeyFitsPage(root->PageSize());
    TDVEKeyPath path;
    root->InsertLeafEntry(sessionID, key, reference, path);
  });
}

bool TDVEBTree::KeysCanBePlayed() const {
  return FKeyRef.KeySize() > 0 && !FKeyRef.HasFloatPart();
}

void TDVEBTree::BuildFromKeys(int32_t sessionID, const std::vector<uint8_t>& keys,
                              const std::vector<TDVERecordID>& records) {
  DVE_ASSERT(KeysCanBePlayed());
  const auto keySize = static_cast<size_t>(FKeyRef.KeySize());
  DVE_ASSERT(keys.size() == records.size() * keySize);
  std::vector<uint32_t> classes = DVERankKeys(FKeyRef, keys).Classes;
  Change(sessionID, [&] {
    if (FRootPageNo == -1) CreateRoot(sessionID);
    int32_t pageSize;
    {
      PagePtr root = GetBTreePage(sessionID, FRootPageNo);
      CheckKeyFitsPage(root->PageSize());
      if (!root->IsLeaf() || root->EntryCount() != 0) throw EDVEException(20041, u"Internal index error");
      pageSize = root->PageSize();
    }
    const std::vector<TDVEPlayedBTreePage> played =
        DVEPlayBTreeInserts(classes, pageSize, static_cast<int32_t>(keySize), FKeyRef.ReferenceSize());
    classes = {};
    // The pages in the order the inserts take them.
    std::vector<int32_t> pageNos{FRootPageNo};
    for (size_t i = 1; i < played.size(); ++i) pageNos.push_back(NewBTreePage(sessionID)->PageNo());
    auto pageNo = [&](int64_t place) { return place < 0 ? -1 : pageNos[static_cast<size_t>(place)]; };
    for (size_t i = 0; i < played.size(); ++i) {
      const TDVEPlayedBTreePage& from = played[i];
      PagePtr page = GetUncheckedPage(sessionID, pageNos[i]);
      page->InitAsRoot();
      page->SetIsRoot(from.Root);
      page->SetIsLeaf(from.Leaf);
      page->SetLeftPageNo(pageNo(from.Left));
      page->SetRightPageNo(pageNo(from.Right));
      const auto count = static_cast<int32_t>(from.Refs.size());
      const int32_t entrySize = page->EntrySize();
      if (page->EntriesOffset() + static_cast<int64_t>(count) * entrySize > page->PageSize())
        throw EDVEException(20041, u"Internal index error");
      const auto keyBytes = static_cast<size_t>(page->KeyPrefixSize());
      for (int32_t e = 0; e < count; ++e) {
        uint8_t* entry = page->MutableEntry(e);
        std::memset(entry, 0, static_cast<size_t>(entrySize));
        const int64_t keyRow = from.KeyRows[static_cast<size_t>(e)];
        if (keyRow >= 0) std::memcpy(entry, keys.data() + static_cast<size_t>(keyRow) * keySize, keyBytes);
        const int64_t ref = from.Refs[static_cast<size_t>(e)];
        if (from.Leaf) {
          DVEStoreRecordID(records[static_cast<size_t>(ref)], entry + keyBytes);
        } else {
          platform::PutI32(entry + keyBytes, pageNo(ref));
        }
      }
      page->SetEntryCount(count);
    }
  });
}

bool TDVEBTree::DeleteEntry(int32_t sessionID, const uint8_t* key, const TDVERecordID& recordID) {
  if (FRootPageNo == -1) return false;
  uint8_t reference[kLeafReferenceSize];
  DVEStoreRecordID(recordID, reference);
  return Change(sessionID, [&] {
    PagePtr root = GetBTreePage(sessionID, FRootPageNo);
    TDVEKeyPath path;
    return root->DeleteLeafEntry(sessionID, key, reference, path);
  });
}

void TDVEBTree::Drop(int32_t sessionID, bool emptyIndex) {
  if (FRootPageNo == -1) return;
  Change(sessionID, [&] {
    PagePtr root = GetBTreePage(sessionID, FRootPageNo);
    root->FreeAllPages(sessionID, emptyIndex ? FRootPageNo : -1, 0);
    if (emptyIndex) {
      root->InitAsRoot();
    } else {
      FRootPageNo = -1;
    }
  });
}

// ---- Positions ----------------------------------------------------------------

bool TDVEBTree::FindEntry(int32_t sessionID, const uint8_t* key, const TDVERecordID& recordID, TDVEKeyPath& position) {
  position.Clear();
  if (FRootPageNo == -1) return false;
  uint8_t reference[kLeafReferenceSize];
  DVEStoreRecordID(recordID, reference);
  PagePtr root = GetBTreePage(sessionID, FRootPageNo);
  return root->FindEntry(sessionID, key, reference, position);
}

TDVEMemoryBlock TDVEBTree::MakeKey(const uint8_t* recordBuffer) const {
  TDVEMemoryBlock key = FKeyRef.AllocKeyBuffer();
  FKeyRef.MakeKeyFromRecordBuffer(recordBuffer, key.data());
  return key;
}

bool TDVEBTree::FindRecordEntry(int32_t sessionID, const uint8_t* recordBuffer, const TDVERecordID& recordID,
                                TDVEKeyPath& position) {
  if (recordBuffer == nullptr) return FindEntry(sessionID, nullptr, recordID, position);
  TDVEMemoryBlock key = MakeKey(recordBuffer);
  return FindEntry(sessionID, key.data(), recordID, position);
}

bool TDVEBTree::GetFirstPosition(int32_t sessionID, TDVEKeyPath& position) {
  position.Clear();
  if (FRootPageNo == -1) return false;
  PagePtr root = GetBTreePage(sessionID, FRootPageNo);
  return root->GetFirstPosition(sessionID, position);
}

bool TDVEBTree::GetLastPosition(int32_t sessionID, TDVEKeyPath& position) {
  position.Clear();
  if (FRootPageNo == -1) return false;
  PagePtr root = GetBTreePage(sessionID, FRootPageNo);
  return root->GetLastPosition(sessionID, position);
}

bool TDVEBTree::FindByCondition(int32_t sessionID, bool first, const uint8_t* key, TDVESearchCondition op,
                                int32_t keyFieldCount, TDVEKeyPath& position) {
  position.Clear();
  if (FRootPageNo == -1) return false;
  if (key == nullptr && op != scNone) throw EDVEException(20077, u"Pointer is nil");
  TDVECompareFieldCountScope compareScope(FKeyRef, keyFieldCount);
  PagePtr root = GetBTreePage(sessionID, FRootPageNo);
  return root->FindByCondition(sessionID, first, key, op, position);
}

bool TDVEBTree::StepPath(int32_t sessionID, TDVEKeyPath& path, bool forward) {
  if (path.Count <= 0) throw EDVEException(20069, u"Index error: invalid position");
  int32_t level = path.Count - 1;
  while (level >= 0) {
    const TDVEKeyPathItem& item = path.Items[static_cast<size_t>(level)];
    if (forward ? item.EntryNo < item.EntryCount - 1 : item.EntryNo > 0) break;
    --level;
  }
  if (level < 0) return false;
  path.Items[static_cast<size_t>(level)].EntryNo += forward ? 1 : -1;
  for (int32_t d = level + 1; d < path.Count; ++d) {
    TDVEKeyPathItem& item = path.Items[static_cast<size_t>(d)];
    int32_t neighbour;
    {
      PagePtr page = GetBTreePage(sessionID, item.PageNo);
      neighbour = forward ? page->RightPageNo() : page->LeftPageNo();
    }
    if (neighbour == -1) {
      if (forward) throw EDVEException(20070, u"Index error: invalid page number");
      throw EDVEException(20071, u"Index error: invalid page number");
    }
    PagePtr next = GetBTreePage(sessionID, neighbour);
    const int32_t count = next->EntryCount();
    item = {neighbour, forward ? 0 : count - 1, count};
  }
  return true;
}

bool TDVEBTree::MoveToNextPosition(int32_t sessionID, TDVEKeyPath& path) {
  return StepPath(sessionID, path, true);
}

bool TDVEBTree::MoveToPriorPosition(int32_t sessionID, TDVEKeyPath& path) {
  return StepPath(sessionID, path, false);
}

TDVERecordID TDVEBTree::GetReferenceAtPosition(int32_t sessionID, const TDVEKeyPath& path) {
  if (path.Count <= 0) throw EDVEException(20068, u"Index error: invalid position");
  const TDVEKeyPathItem& item = path.Items[static_cast<size_t>(path.Count - 1)];
  PagePtr page = GetBTreePage(sessionID, item.PageNo);
  if (!page->IsLeaf() || item.EntryNo < 0 || item.EntryNo >= page->EntryCount())
    throw EDVEException(20068, u"Index error: invalid position");
  return page->RecordIDAt(item.EntryNo);
}

bool TDVEBTree::VisitLeaves(int32_t sessionID, const std::function<bool(const TDVEBTreePage&)>& visit) {
  TDVEKeyPath first;
  if (!GetFirstPosition(sessionID, first)) return true;
  std::unordered_set<int32_t> visited;
  for (int32_t pageNo = first.Items[static_cast<size_t>(first.Count - 1)].PageNo; pageNo != -1;) {
    if (!visited.insert(pageNo).second) return false;
    PagePtr page = GetBTreePage(sessionID, pageNo);
    if (!page->IsLeaf() || !visit(*page)) return false;
    pageNo = page->RightPageNo();
  }
  return true;
}

// ---- Scans --------------------------------------------------------------------

bool TDVEBTree::FindByConditionBuffer(int32_t sessionID, bool first, const TDVEScanSearchCondition& condition,
                                      int32_t keyFieldCount, TDVEKeyPath& position) {
  if (condition.KeyRecordBuffer == nullptr) {
    if (condition.Condition != scNone) throw EDVEException(20077, u"Pointer is nil");
    return FindByCondition(sessionID, first, nullptr, scNone, keyFieldCount, position);
  }
  TDVEMemoryBlock key = MakeKey(condition.KeyRecordBuffer);
  return FindByCondition(sessionID, first, key.data(), condition.Condition, keyFieldCount, position);
}

bool TDVEBTree::PositionScanStart(int32_t sessionID, bool restart, bool goForward, const TDVEScanSearchCondition* start,
                                  const uint8_t* recordBuffer, const TDVERecordID& recordID,
                                  TDVEBTreeSearchInfo& info) {
  TDVEKeyPath& current = *info.CurrentPosition;
  if (start != nullptr) {
    if (!FindByConditionBuffer(sessionID, goForward, *start, start->KeyFieldCount, current)) return false;
    if (restart) return true;
    TDVEKeyPath record;
    if (!FindRecordEntry(sessionID, recordBuffer, recordID, record)) return false;
    const int c = record.Compare(current);
    if (goForward ? c < 0 : c > 0) {
      // The next step lands on the first match.
      return StepPath(sessionID, current, !goForward);
    }
    current.Assign(record);
    return true;
  }
  if (restart) return goForward ? GetFirstPosition(sessionID, current) : GetLastPosition(sessionID, current);
  return FindRecordEntry(sessionID, recordBuffer, recordID, current);
}

bool TDVEBTree::PositionScanEnd(int32_t sessionID, bool goForward, const TDVEScanSearchCondition* start,
                                const TDVEScanSearchCondition* end, TDVEBTreeSearchInfo& info) {
  info.EndPosition.reset();
  if (start == nullptr) return true;
  const TDVEScanSearchCondition& condition = end != nullptr ? *end : *start;
  auto position = std::make_unique<TDVEKeyPath>();
  if (!FindByConditionBuffer(sessionID, !goForward, condition, condition.KeyFieldCount, *position)) return false;
  info.EndPosition = std::move(position);
  return true;
}

bool TDVEBTree::FindRecord(int32_t sessionID, bool restart, bool goForward,
                           const TDVEScanSearchCondition* startCondition, const TDVEScanSearchCondition* endCondition,
                           const uint8_t* recordBuffer, TDVERecordID& recordID, TDVEBTreeSearchInfo* searchInfo) {
  if (searchInfo == nullptr) throw EDVEException(20077, u"Pointer is nil");
  if (restart && searchInfo->Started) throw EDVEException(20078, u"Index error: invalid params");
  if (FRootPageNo == -1) return false;
  if (!searchInfo->CurrentPosition) searchInfo->CurrentPosition = std::make_unique<TDVEKeyPath>();
  TDVEKeyPath& current = *searchInfo->CurrentPosition;
  if (restart || !searchInfo->Started) {
    if (!PositionScanStart(sessionID, restart, goForward, startCondition, recordBuffer, recordID, *searchInfo))
      return false;
  }
  if (!searchInfo->Started && !PositionScanEnd(sessionID, goForward, startCondition, endCondition, *searchInfo))
    return false;
  if (!restart && !StepPath(sessionID, current, goForward)) return false;
  // Checked on every call, the first included: a start beyond the end
  // yields nothing.
  if (searchInfo->EndPosition) {
    const int c = current.Compare(*searchInfo->EndPosition);
    if (goForward ? c > 0 : c < 0) return false;
  }
  recordID = GetReferenceAtPosition(sessionID, current);
  DVECountWork(DVEWorkCounts().IndexEntriesRead);
  if (!searchInfo->Started) {
    searchInfo->Direction = goForward;
    searchInfo->Started = true;
  }
  return true;
}

// ---- Record numbers and estimates ---------------------------------------------

namespace {

// Guards walks along neighbour links against cycles in a damaged tree.
class LinkWalkGuard {
 public:
  void Visit(int32_t pageNo) {
    if (!FVisited.insert(pageNo).second)
      throw EDVEException(20073, u"Index integrity violated. Circular links. PageNo=%d EntryNo=%d", {pageNo, -1});
  }

 private:
  std::unordered_set<int32_t> FVisited;
};

}  // namespace

int64_t TDVEBTree::GetRecNo(int32_t sessionID, const uint8_t* key, const TDVERecordID& recordID,
                            const TDVERecordVisibility& visible) {
  TDVEKeyPath position;
  if (!FindEntry(sessionID, key, recordID, position)) return -1;
  const TDVEKeyPathItem& leaf = position.Items[static_cast<size_t>(position.Count - 1)];
  int64_t recNo = 0;
  LinkWalkGuard guard;
  int32_t pageNo = leaf.PageNo;
  int32_t lastEntry = leaf.EntryNo;
  while (pageNo != -1) {
    guard.Visit(pageNo);
    PagePtr page = GetBTreePage(sessionID, pageNo);
    if (!page->IsLeaf()) DVERaiseInvalidIndexPage(pageNo);
    const int32_t upTo = lastEntry >= 0 ? std::min<int32_t>(lastEntry, page->EntryCount() - 1) : page->EntryCount() - 1;
    if (visible) {
      for (int32_t i = 0; i <= upTo; ++i)
        if (visible(page->RecordIDAt(i))) ++recNo;
    } else {
      recNo += upTo + 1;
    }
    lastEntry = -1;
    pageNo = page->LeftPageNo();
  }
  return recNo;
}

TDVERecordID TDVEBTree::GetRecordIDByRecNo(int32_t sessionID, int64_t recNo, const TDVERecordVisibility& visible) {
  TDVEKeyPath position;
  if (!GetFirstPosition(sessionID, position)) throw EDVEException(20074, u"Cannot retreive record from empty index");
  int64_t before = 0;
  LinkWalkGuard guard;
  int32_t pageNo = position.Items[static_cast<size_t>(position.Count - 1)].PageNo;
  while (pageNo != -1 && recNo >= 1) {
    guard.Visit(pageNo);
    PagePtr page = GetBTreePage(sessionID, pageNo);
    if (!page->IsLeaf()) DVERaiseInvalidIndexPage(pageNo);
    const int32_t count = page->EntryCount();
    if (visible) {
      for (int32_t i = 0; i < count; ++i) {
        const TDVERecordID id = page->RecordIDAt(i);
        if (visible(id) && ++before == recNo) return id;
      }
    } else {
      if (recNo <= before + count) return page->RecordIDAt(static_cast<int32_t>(recNo - 1 - before));
      before += count;
    }
    pageNo = page->RightPageNo();
  }
  throw EDVEException(20075, u"Cannot set RecNo greater than RecordCount");
}

int TDVEBTree::CompareConditions(const TDVEScanSearchCondition* condition1, const TDVEScanSearchCondition*) {
  if (condition1 == nullptr) return 0;
  switch (condition1->Condition) {
    case scGreater:
    case scGreaterEqual:
      return -1;
    case scLower:
    case scLowerEqual:
      return 1;
    default:
      return 0;
  }
}

int64_t TDVEBTree::GetApproxRangeRecordCount(int32_t sessionID, int64_t tableRecordCount,
                                             const TDVEScanSearchCondition* rangeCondition1,
                                             const TDVEScanSearchCondition* rangeCondition2) {
  if (FRootPageNo == -1 || tableRecordCount <= 0) return 0;
  const bool firstIsLower = CompareConditions(rangeCondition1, rangeCondition2) < 0;
  const TDVEScanSearchCondition* lower = firstIsLower ? rangeCondition1 : rangeCondition2;
  const TDVEScanSearchCondition* upper = firstIsLower ? rangeCondition2 : rangeCondition1;
  // A missing bound leaves that side of the range open.
  const int32_t keyFieldCount =
      lower != nullptr ? lower->KeyFieldCount : (upper != nullptr ? upper->KeyFieldCount : FKeyRef.PartCount());
  TDVEKeyPath position;
  double p1 = 0;
  if (lower != nullptr) {
    if (!FindByConditionBuffer(sessionID, true, *lower, keyFieldCount, position)) return 0;
    p1 = position.GetApproxRecNoInPercents();
  }
  double p2 = 1;
  if (upper != nullptr) {
    if (!FindByConditionBuffer(sessionID, false, *upper, keyFieldCount, position)) return 0;
    p2 = position.GetApproxRecNoInPercents();
  }
  const double estimate = std::nearbyint((p2 - p1) * static_cast<double>(tableRecordCount));
  if (!(estimate > 0)) return 0;
  if (estimate >= static_cast<double>(tableRecordCount)) return tableRecordCount;
  return static_cast<int64_t>(estimate);
}

// ---- Integrity ----------------------------------------------------------------

void TDVEBTree::CheckPageInTree(const TDVEBTreePage& page, int32_t level, int32_t parentPageNo, int32_t entryNo,
                                TDVEBTreeIntegrityState& state) {
  const int32_t pageNo = page.PageNo();
  if (!state.Visited.insert(pageNo).second)
    throw EDVEException(20032, u"Index integrity violated. Circular links. PageNo=%d EntryNo=%d",
                        {parentPageNo, entryNo});
  ++state.Info.PageCount;
  // The flags are bytes of 0 or 1, and suffixes and a page prefix are never
  // written: any other value changes where the entries are read.
  const uint8_t* header = page.PageBuffer();
  if (header[btreepage::kIsRootOffset] > 1 || header[btreepage::kIsLeafOffset] > 1 || page.HasSuffixes() ||
      page.PagePrefixSize() != 0)
    DVERaiseInvalidIndexPage(pageNo);
  if (page.IsRoot() != (level == 0))
    throw EDVEException(20035, u"Index integrity violated. Invalid tree depth. PageNo=%d EntryNo=%d",
                        {pageNo, entryNo});
  if (page.IsLeaf()) {
    if (state.LeafLevel == -1) state.LeafLevel = level;
    if (state.LeafLevel != level)
      throw EDVEException(20035, u"Index integrity violated. Invalid tree depth. PageNo=%d EntryNo=%d",
                          {pageNo, entryNo});
  } else if (state.LeafLevel != -1 && level >= state.LeafLevel) {
    throw EDVEException(20035, u"Index integrity violated. Invalid tree depth. PageNo=%d EntryNo=%d",
                        {pageNo, entryNo});
  }
  if (page.EntryCount() == 0 && (level != 0 || !page.IsLeaf()))
    throw EDVEException(20076, u"Index integrity violated. Empty page. PageNo=%d EntryNo=%d", {pageNo, entryNo});

  // Left to right along each level the links must name the pages met
  // before and after, across parents too.
  if (static_cast<int32_t>(state.LastPageOfLevel.size()) <= level) {
    state.LastPageOfLevel.resize(static_cast<size_t>(level) + 1, -1);
    state.LastRightOfLevel.resize(static_cast<size_t>(level) + 1, -1);
  }
  const int32_t before = state.LastPageOfLevel[static_cast<size_t>(level)];
  if (page.LeftPageNo() != before)
    throw EDVEException(20033, u"Index integrity violated. Invlaid leaf link. PageNo=%d EntryNo=%d",
                        {parentPageNo, entryNo});
  if (before != -1 && state.LastRightOfLevel[static_cast<size_t>(level)] != pageNo)
    throw EDVEException(20034, u"Index integrity violated. Invlaid leaf link. PageNo=%d EntryNo=%d",
                        {parentPageNo, entryNo});
  state.LastPageOfLevel[static_cast<size_t>(level)] = pageNo;
  state.LastRightOfLevel[static_cast<size_t>(level)] = page.RightPageNo();
}

TDVEBTreeIntegrityInfo TDVEBTree::CheckIntegrity(int32_t sessionID) {
  TDVEBTreeIntegrityState state;
  if (FRootPageNo == -1) return state.Info;
  {
    PagePtr root = GetBTreePage(sessionID, FRootPageNo);
    CheckPageInTree(*root, 0, -1, -1, state);
    TDVEKeyPath path;
    root->CheckIntegrity(sessionID, path, state);
  }
  // The last page of each level has no right neighbour.
  for (size_t level = 0; level < state.LastPageOfLevel.size(); ++level) {
    if (state.LastRightOfLevel[level] != -1)
      throw EDVEException(20034, u"Index integrity violated. Invlaid leaf link. PageNo=%d EntryNo=%d",
                          {state.LastPageOfLevel[level], -1});
  }
  state.Info.Depth = state.LeafLevel + 1;
  state.Info.Pages.assign(state.Visited.begin(), state.Visited.end());
  std::sort(state.Info.Pages.begin(), state.Info.Pages.end());
  return state.Info;
}

}  // namespace dve

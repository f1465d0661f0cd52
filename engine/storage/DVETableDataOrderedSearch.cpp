// The search that scans one index but answers in the order of another (the
// cursor's): the next matching record by its position in the cursor's
// index, or every matching record, sorted by those positions.
#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesScanConditions.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/DVEBTreeIndex.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"
#include "engine/storage/DVETableDataScan.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

[[noreturn]] void RaisePositionError(int32_t code, int32_t indexID, const TDVERecordID& id) {
  throw EDVEException(code, u"Cannot find record position in index %d, RecordID = %d %d",
                      {indexID, id.PageNo, id.PageItemNo});
}

// A set found in one index and ordered by another is put in order by one
// walk of the other when it holds at least this share of the table's
// records (1 / N): a walk step costs a small part of a record's look-up in
// the index and its place in the sort.
constexpr int64_t kWalkOrderShare = 32;

// Adds the fields the index's key is made of to fields; false where the
// index is no B-tree or a key field is no field of fields.
bool AddKeyFields(TDVEIndex& index, std::vector<bool>& fields) {
  auto* tree = dynamic_cast<TDVEBTreeIndex*>(&index);
  if (!tree) return false;
  for (const TDVEKeyPart& part : tree->KeyRef().Parts) {
    if (part.FieldNo < 0) continue;
    if (static_cast<size_t>(part.FieldNo) >= fields.size()) return false;
    fields[static_cast<size_t>(part.FieldNo)] = true;
  }
  return true;
}

// Open addressing over record ids: each id's place in the list it was made
// from.
class TRecordIDPlaces {
 public:
  explicit TRecordIDPlaces(const std::vector<TDVERecordID>& ids) {
    size_t slots = 16;
    while (slots < ids.size() * 2) slots *= 2;
    FKeys.assign(slots, 0);
    FPlaces.assign(slots, 0);
    FMask = slots - 1;
    for (size_t i = 0; i < ids.size(); ++i) {
      size_t s = Slot(Packed(ids[i]));
      while (FKeys[s] != 0) s = (s + 1) & FMask;
      FKeys[s] = Packed(ids[i]);
      FPlaces[s] = i;
    }
  }
  // The id's place, or -1 when it is not in the list.
  int64_t Find(const TDVERecordID& id) const {
    const uint64_t key = Packed(id);
    for (size_t s = Slot(key); FKeys[s] != 0; s = (s + 1) & FMask)
      if (FKeys[s] == key) return static_cast<int64_t>(FPlaces[s]);
    return -1;
  }

 private:
  // Never 0, the free slot's mark.
  static uint64_t Packed(const TDVERecordID& id) {
    return ((static_cast<uint64_t>(static_cast<uint32_t>(id.PageNo)) << 16) | id.PageItemNo) + 1;
  }
  size_t Slot(uint64_t key) const {
    key *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(key ^ (key >> 29)) & FMask;
  }
  std::vector<uint64_t> FKeys;
  std::vector<size_t> FPlaces;
  size_t FMask = 0;
};

}  // namespace

bool TDVETableData::FindRecordOrderedByIndex(const TDVEFindRecordScan& scan) {
  const TDVEScanSearchConditionArray& conditions = *scan.Conditions;
  const int32_t scanNo = scan.ScanConditionNo;
  const int32_t secondNo = scan.SecondConditionNo;
  const bool residual = NeedsScanResidualCheck(scan, scanNo, secondNo);
  const TDVEScanSearchCondition& scanCondition = *conditions.Items[static_cast<size_t>(scanNo)];
  const TDVEScanSearchCondition* secondCondition =
      secondNo >= 0 ? conditions.Items[static_cast<size_t>(secondNo)].get() : nullptr;
  TDVEIndex& scanIndex = *FIndexManager->OpenIndex(scanCondition.IndexID);
  TDVEIndex& orderIndex = *FIndexManager->OpenIndex(scan.OrderIndexID);

  TDVEScratchBuffer buffer(*this, scan.Cursor ? scan.Cursor->RecordBufferSize : 0);
  std::unique_ptr<TDVEObject> searchInfo = scanIndex.CreateSearchInfo();
  std::unique_ptr<TDVEObject> startPosition = orderIndex.CreateIndexPosition();
  std::unique_ptr<TDVEObject> bestPosition;
  std::vector<std::unique_ptr<TDVEObject>> positions;  // of the ids found, with a bitmap
  std::vector<TDVERecordID> foundIDs;
  platform::TScopeExit freeAll([&scanIndex = scanIndex, &orderIndex = orderIndex, &searchInfo = searchInfo,
                                &startPosition = startPosition, &bestPosition = bestPosition, &positions = positions] {
    scanIndex.FreeSearchInfo(searchInfo);
    orderIndex.FreeIndexPosition(startPosition);
    if (bestPosition) orderIndex.FreeIndexPosition(bestPosition);
    for (auto& p : positions) orderIndex.FreeIndexPosition(p);
  });
  BindConditions(conditions, buffer.Data());

  if (!scan.Restart) {
    TDVENavigationInfo nav;
    nav.GetRecordMode = grmCurrent;
    nav.RecordID = scan.StartRecordID;
    nav.RecordBuffer = buffer.Data();
    try {
      NavigateRecord(scan.SessionID, nav);
    } catch (const EDVEException&) {
      RaisePositionError(10387, scan.OrderIndexID, scan.StartRecordID);
    }
    if (nav.GetRecordResult != grrOK) RaisePositionError(10387, scan.OrderIndexID, scan.StartRecordID);
    if (!(nav.RecordID == scan.StartRecordID)) RaisePositionError(10415, scan.OrderIndexID, scan.StartRecordID);
    if (!orderIndex.GetIndexPosition(scan.SessionID, scan.StartRecordID, buffer.Data(), startPosition.get()))
      RaisePositionError(10386, scan.OrderIndexID, scan.StartRecordID);
  }

  // A bitmap of many of the table's records is put in the order index's
  // order by a walk of that index after the search, instead of a look-up
  // of each record's entry and a sort; the rows then need no key.
  bool walkOrder = false;
  if (scan.RecordBitmap && !scan.StopAtFirstFoundRecord && !scan.RandomOrder) {
    try {
      const int64_t records = InternalGetRecordCount();
      walkOrder = scanIndex.GetApproxRangeRecordCount(scan.SessionID, records, &scanCondition, secondCondition) *
                      kWalkOrderShare >=
                  records;
    } catch (const EDVEException&) {
      // The search meets the failure, if it is one, and reports it.
    }
  }
  // Of each row found, the fields the checks and the order index's key
  // take: a text neither holds stays unread. Rows of one page found one
  // after another read it once.
  std::vector<bool> readFields;
  std::vector<int32_t> readFieldNos;
  TDVENavigationInfo rows;
  rows.KeepPages = true;
  if (CollectScanReadFields(scan, scanNo, secondNo, readFields) &&
      (walkOrder || AddKeyFields(orderIndex, readFields))) {
    for (size_t i = 0; i < readFields.size(); ++i)
      if (readFields[i]) readFieldNos.push_back(static_cast<int32_t>(i));
    rows.ReadFields = &readFields;
    rows.OnlyFieldNos = &readFieldNos;
  }
  // Each found id's position in the order index, in the order of ids.
  const auto locate = [&](const TDVERecordID& found, int32_t code) {
    std::unique_ptr<TDVEObject> position = orderIndex.CreateIndexPosition();
    if (!orderIndex.GetIndexPosition(scan.SessionID, found, buffer.Data(), position.get()))
      RaisePositionError(code, scan.OrderIndexID, found);
    positions.push_back(std::move(position));
  };

  const size_t shownBefore = scan.RecordBitmap ? static_cast<size_t>(scan.RecordBitmap->GetRecordCount()) : 0;
  TDVERecordID id = scan.StartRecordID;
  TDVERecordID bestID;
  bool found = false;
  bool restart = true;
  while (scanIndex.FindRecord(scan.SessionID, restart, scan.GoForward, &scanCondition, secondCondition, buffer.Data(),
                              id, searchInfo.get())) {
    restart = false;
    if (!ReadRecordByID(scan.SessionID, id, buffer.Data(), &rows)) continue;
    if (residual && !IsScanRecordMatching(scan, scanNo, buffer.Data(), secondNo)) continue;
    if (scan.StopAtFirstFoundRecord) {
      bestID = id;
      found = true;
      break;
    }
    if (scan.RecordBitmap) {
      scan.RecordBitmap->ShowRecord(id);
      if (!walkOrder) locate(id, 11331);
      foundIDs.push_back(id);
      continue;
    }
    std::unique_ptr<TDVEObject> position = orderIndex.CreateIndexPosition();
    if (!orderIndex.GetIndexPosition(scan.SessionID, id, buffer.Data(), position.get()))
      RaisePositionError(10432, scan.OrderIndexID, id);
    // Nearer to the start in the search direction.
    const auto before = [&](const TDVEObject* a, const TDVEObject* b) {
      const int c = orderIndex.CompareRecordPositionsInIndex(a, b);
      return scan.GoForward ? c < 0 : c > 0;
    };
    const bool counts = scan.Restart || before(startPosition.get(), position.get());
    if (counts && (!bestPosition || before(position.get(), bestPosition.get()))) {
      if (bestPosition) orderIndex.FreeIndexPosition(bestPosition);
      bestPosition = std::move(position);
      bestID = id;
    } else {
      orderIndex.FreeIndexPosition(position);
    }
  }

  if (!scan.RecordBitmap || scan.StopAtFirstFoundRecord) {
    if (!scan.RecordBitmap) found = bestPosition != nullptr;
    if (found && scan.ResultRecordID) *scan.ResultRecordID = bestID;
    return found;
  }
  if (!scan.RandomOrder) {
    if (walkOrder && !OrderRecordIDsByIndexWalk(scan.SessionID, foundIDs, scan.OrderIndexID)) {
      // The walk did not meet each record once: their look-ups find what
      // it missed and raise as they do.
      for (const TDVERecordID& each : foundIDs) {
        if (!ReadRecordByID(scan.SessionID, each, buffer.Data())) RaisePositionError(11331, scan.OrderIndexID, each);
        locate(each, 11331);
      }
      walkOrder = false;
    }
    if (!walkOrder) SortRecordIDsByIndex(foundIDs, positions, scan.OrderIndexID);
    const TDVERecordIDArray& shown = scan.RecordBitmap->VisibleRecords();
    std::vector<TDVERecordID> all;
    all.reserve(shownBefore + foundIDs.size());
    for (size_t i = 0; i < shownBefore; ++i) all.push_back(shown.Items[static_cast<int32_t>(i)]);
    all.insert(all.end(), foundIDs.begin(), foundIDs.end());
    scan.RecordBitmap->ReorderVisibleRecords(all);
  }
  return false;
}

bool TDVETableData::OrderRecordIDsByIndexWalk(int32_t sessionID, std::vector<TDVERecordID>& ids, int32_t indexID) {
  auto* index = dynamic_cast<TDVEBTreeIndex*>(FIndexManager->OpenIndex(indexID));
  if (!index) return false;
  const TRecordIDPlaces places(ids);
  std::vector<bool> met(ids.size(), false);
  std::vector<TDVERecordID> ordered;
  ordered.reserve(ids.size());
  try {
    const bool walked = index->Tree().VisitLeaves(sessionID, [&](const TDVEBTreePage& page) {
      const int32_t count = page.EntryCount();
      for (int32_t i = 0; i < count; ++i) {
        const TDVERecordID entry = page.RecordIDAt(i);
        const int64_t place = places.Find(entry);
        if (place < 0) continue;
        if (met[static_cast<size_t>(place)]) return false;
        met[static_cast<size_t>(place)] = true;
        ordered.push_back(entry);
      }
      DVECountWork(DVEWorkCounts().IndexEntriesRead, static_cast<uint64_t>(count));
      return true;
    });
    if (!walked || ordered.size() != ids.size()) return false;
  } catch (const EDVEException&) {
    // The look-ups the walk stands in for meet the failure and report it.
    return false;
  }
  ids = std::move(ordered);
  return true;
}

void TDVETableData::SortRecordIDsByIndex(std::vector<TDVERecordID>& recordIDs,
                                         std::vector<std::unique_ptr<TDVEObject>>& positions, int32_t indexID) {
  if (recordIDs.size() < 2) return;
  TDVEIndex& index = *FIndexManager->OpenIndex(indexID);
  std::vector<size_t> order(recordIDs.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Positions of different records differ, so any correct sort gives the
  // one order.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return index.CompareRecordPositionsInIndex(positions[a].get(), positions[b].get()) < 0;
  });
  std::vector<TDVERecordID> ids;
  std::vector<std::unique_ptr<TDVEObject>> sorted;
  ids.reserve(order.size());
  sorted.reserve(order.size());
  for (size_t i : order) {
    ids.push_back(recordIDs[i]);
    sorted.push_back(std::move(positions[i]));
  }
  recordIDs = std::move(ids);
  positions = std::move(sorted);
}

}  // namespace dve

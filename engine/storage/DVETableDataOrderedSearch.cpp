// The search that scans one index but answers in the order of another (the
// cursor's): the next matching record by its position in the cursor's
// index, or every matching record, sorted by those positions.
#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesScanConditions.h"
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

  const size_t shownBefore = scan.RecordBitmap ? static_cast<size_t>(scan.RecordBitmap->GetRecordCount()) : 0;
  TDVERecordID id = scan.StartRecordID;
  TDVERecordID bestID;
  bool found = false;
  bool restart = true;
  while (scanIndex.FindRecord(scan.SessionID, restart, scan.GoForward, &scanCondition, secondCondition, buffer.Data(),
                              id, searchInfo.get())) {
    restart = false;
    if (!ReadRecordByID(scan.SessionID, id, buffer.Data())) continue;
    if (residual && !IsScanRecordMatching(scan, scanNo, buffer.Data(), secondNo)) continue;
    if (scan.StopAtFirstFoundRecord) {
      bestID = id;
      found = true;
      break;
    }
    std::unique_ptr<TDVEObject> position = orderIndex.CreateIndexPosition();
    if (scan.RecordBitmap) {
      scan.RecordBitmap->ShowRecord(id);
      if (!orderIndex.GetIndexPosition(scan.SessionID, id, buffer.Data(), position.get()))
        RaisePositionError(11331, scan.OrderIndexID, id);
      positions.push_back(std::move(position));
      foundIDs.push_back(id);
      continue;
    }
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
    SortRecordIDsByIndex(foundIDs, positions, scan.OrderIndexID);
    const TDVERecordIDArray& shown = scan.RecordBitmap->VisibleRecords();
    std::vector<TDVERecordID> all;
    all.reserve(shownBefore + foundIDs.size());
    for (size_t i = 0; i < shownBefore; ++i) all.push_back(shown.Items[static_cast<int32_t>(i)]);
    all.insert(all.end(), foundIDs.begin(), foundIDs.end());
    scan.RecordBitmap->ReorderVisibleRecords(all);
  }
  return false;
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

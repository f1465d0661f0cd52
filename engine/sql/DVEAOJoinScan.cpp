// The join operator's rows before materialisation: the choice of the scan
// side, the join filter on the filter table, the searching phase (matches
// or NULL-extended rows per scan row) and the rest phase of a full outer
// join (filter-table rows that never matched); and the cross join.
#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

#include "engine/components/DVEDataSet.h"
#include "engine/components/DVELocalCursor.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEKeptRows.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/sql/DVEAOJoin.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEExpression.h"
#include "engine/storage/DVEIndexKeyMap.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

// The filter table's index is read into memory only for a scan long beside
// it: at least this many scan rows, and no more than this many filter rows
// per scan row; and never past this many entries.
constexpr int64_t kMinMappedScanRows = 64;
constexpr int64_t kMappedRowsPerScanRow = 32;
constexpr int64_t kMaxMappedEntries = int64_t{1} << 21;
// The look-up rows a scan keeps, in bytes of their record buffers.
constexpr size_t kMaxKeptRowBytes = size_t{16} << 20;

// The cost of scanning a dataset: its rows, five times over for a disk
// table with variable-length texts.
int64_t ScanCost(TDVEDataSet& dataset) {
  TDVECursor* cursor = dataset.Handle();
  if (!cursor) return 0;
  int64_t cost = cursor->GetRecordCount();
  if (cursor->InMemory || cursor->IsTemporaryTable() || !cursor->FieldDefs) return cost;
  for (int32_t i = 0; i < cursor->FieldDefs->GetCount(); ++i) {
    if (IsVarcharAdvancedFieldType(cursor->FieldDefs->GetDef(i)->AdvancedFieldType)) return cost * 5;
  }
  return cost;
}

TDVECursor& CheckedCursor(TDVEDataSet* dataset) {
  if (!dataset || !dataset->Handle()) throw EDVEException(10335, u"Nil pointer occured");
  return *dataset->Handle();
}

}  // namespace

void TDVEAOJoin::SetNullSide(bool filteredSide) {
  const bool leftNull = filteredSide != FScanLeft;
  FLeftAONull = leftNull;
  FRightAONull = !leftNull;
}

// ---- Choosing the sides ---------------------------------------------------

void TDVEAOJoin::ChooseScanSide() {
  LScanAO = nullptr;
  // Only a preserved side that is a join can be left unmaterialised
  // (CanHandOnRows): it is scanned in place.
  TDVEAO* side = FJoinType == ajtLeftOuter ? FLeftAO.get() : FJoinType == ajtRightOuter ? FRightAO.get() : nullptr;
  auto* preserved = dynamic_cast<TDVEAOJoin*>(side);
  if (preserved && !preserved->IsMaterialized()) {
    FScanLeft = FJoinType == ajtLeftOuter;
    LScanAO = preserved;
    LScanTable = nullptr;
    LFilterTable = (FScanLeft ? FRightAO : FLeftAO)->ResultDataset();
    (void)CheckedCursor(LFilterTable);
    return;
  }
  TDVEDataSet* left = FLeftAO->ResultDataset();
  TDVEDataSet* right = FRightAO->ResultDataset();
  TDVECursor& leftCursor = CheckedCursor(left);
  TDVECursor& rightCursor = CheckedCursor(right);
  if (FJoinType == ajtLeftOuter) {
    FScanLeft = true;
  } else if (FJoinType == ajtRightOuter) {
    FScanLeft = false;
  } else {
    const bool leftIndexed = DVEHasUsableJoinIndex(&leftCursor, FFieldNames1);
    const bool rightIndexed = DVEHasUsableJoinIndex(&rightCursor, FFieldNames2);
    if (leftIndexed != rightIndexed) {
      FScanLeft = rightIndexed;
    } else {
      FScanLeft = ScanCost(*left) <= ScanCost(*right);
    }
  }
  LScanTable = FScanLeft ? left : right;
  LFilterTable = FScanLeft ? right : left;
}

void TDVEAOJoin::ScanFirst() {
  if (!LScanAO) {
    LScanTable->First();
    return;
  }
  LScanAO->First();
  if (!LScanAO->Eof()) DVECountWork(DVEWorkCounts().JoinRowsReadInPlace);
}

void TDVEAOJoin::ScanNext() {
  if (!LScanAO) {
    LScanTable->NextUnheard();
    return;
  }
  LScanAO->Next();
  if (!LScanAO->Eof()) DVECountWork(DVEWorkCounts().JoinRowsReadInPlace);
}

bool TDVEAOJoin::ScanEof() {
  return LScanAO ? LScanAO->Eof() : LScanTable->Eof();
}

int64_t TDVEAOJoin::ScanRows() {
  if (LScanAO) return LScanAO->ScanRows();
  return CheckedCursor(LScanTable).GetRecordCount();
}

void TDVEAOJoin::PrepareScan() {
  // A materialised child's result table names its fields by display names.
  for (auto [child, names, fields] :
       {std::tuple{FLeftAO.get(), &FFieldNames1, &FFields1}, std::tuple{FRightAO.get(), &FFieldNames2, &FFields2}}) {
    if (!child->IsMaterialized()) continue;
    for (size_t i = 0; i < fields->size(); ++i) {
      const std::u16string& display = child->FieldLink(FieldLink((*fields)[i]).FieldNo).DisplayName;
      if (!display.empty() && !DVESameNameText(display, (*names)[i])) (*names)[i] = display;
    }
  }
  FLeftAONull = false;
  FRightAONull = false;
  TakeBackJoinFilter();
  ReleaseKeyMap();
  FKeyMapTried = false;
  RestoreChildReads();
  ChooseScanSide();
  BuildJoinFilter();
  LimitChildReads();
  FFilterApplied = false;
  CheckedCursor(LFilterTable).RandomOrder = true;
  FEof = false;
  if (FJoinType == ajtFullOuter) {
    const int64_t rows = CheckedCursor(LScanTable).GetRecordCount();
    const auto step = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(rows / 10, 16), 1 << 20));
    FScannedRecords = std::make_unique<TDVERecordIDArray>(0, step, std::max(step, 1 << 20));
  }
  if (FMatchCondition) FMatchCondition->AssignAO(this);
}

void TDVEAOJoin::LimitChildReads() {
  if (!DVEJoinRowsInPlace.load()) return;
  for (const bool scanned : {true, false}) {
    auto* table = dynamic_cast<TDVEAOTable*>(scanned == FScanLeft ? FLeftAO.get() : FRightAO.get());
    std::vector<bool>& fields = scanned ? FScanReadFields : FFilterReadFields;
    if (!table || !table->CollectLiveReadFields(fields)) continue;
    TDVECursor* cursor = table->ResultDataset()->Handle();
    if (!scanned) {
      // The join filter reads the filtered side's key where the search
      // evaluates it on the cursor's record.
      std::vector<int32_t> keys;
      if (!LJoinFilter || !LJoinFilter->CollectReadFields(keys)) continue;
      bool known = true;
      for (const int32_t fieldNo : keys) {
        known = known && fieldNo >= 0 && static_cast<size_t>(fieldNo) < fields.size();
        if (known) fields[static_cast<size_t>(fieldNo)] = true;
      }
      if (!known) continue;
    }
    cursor->ReadFields = &fields;
    (scanned ? LScanReadCursor : LFilterReadCursor) = cursor;
  }
}

void TDVEAOJoin::RestoreChildReads() {
  for (TDVECursor** cursor : {&LScanReadCursor, &LFilterReadCursor}) {
    if (*cursor) (*cursor)->ReadFields = nullptr;
    *cursor = nullptr;
  }
  if (LKeptRowsCursor && LKeptRowsCursor->KeptRows == FKeptRows.get()) LKeptRowsCursor->KeptRows = nullptr;
  LKeptRowsCursor = nullptr;
  // The next scan reads its rows anew.
  FKeptRows.reset();
}

// ---- The join filter ------------------------------------------------------

void TDVEAOJoin::BuildJoinFilter() {
  TDVECursor& cursor = CheckedCursor(LFilterTable);
  auto filter = std::make_unique<TDVEExpression>(LSession, LParams);
  filter->SetCaseInsensitive(FCaseInsensitive);
  auto root = std::make_unique<TDVEExprNodeBoolean>(filter.get(), doAND, false, false);
  FConstList.clear();
  LKeyComparison = nullptr;
  LKeyField = nullptr;
  const std::vector<std::u16string>& names = FScanLeft ? FFieldNames2 : FFieldNames1;
  for (const std::u16string& name : names) {
    auto field = std::make_unique<TDVEExprNodeField>(filter.get(), &cursor, name, cursor.TableName);
    auto constant = std::make_unique<TDVEExprNodeConst>(filter.get(), false, false);
    FConstList.push_back(constant.get());
    LKeyField = field.get();
    // Three-valued whatever the query's case rule: NULL keys never match.
    auto comparison = std::make_unique<TDVEExprNodeComparison>(
        filter.get(), doEQ, std::move(field), std::move(constant), TDVECompareOptions{.TrueFalseNullLogic = true});
    LKeyComparison = comparison.get();
    root->AddChild(std::move(comparison));
  }
  if (names.size() != 1) {
    LKeyComparison = nullptr;
    LKeyField = nullptr;
  }
  filter->SetRootExprNode(std::move(root));
  FTempFilterExpr = std::move(filter);
  LJoinFilter = FTempFilterExpr.get();
}

void TDVEAOJoin::InstallJoinFilter() {
  TDVECursor& cursor = CheckedCursor(LFilterTable);
  if (FTempFilterExpr) cursor.FilterExpression = std::move(FTempFilterExpr);
  FFilterApplied = true;
  FOneMatchShown = false;
  cursor.DisableRecordBitmap();
  LFilterTable->First();
}

void TDVEAOJoin::TakeBackJoinFilter() {
  if (!FFilterApplied) return;
  FFilterApplied = false;
  FOneMatchShown = false;
  TDVECursor* cursor = LFilterTable ? LFilterTable->Handle() : nullptr;
  if (!cursor) return;
  if (cursor->FilterExpression && cursor->FilterExpression.get() == LJoinFilter)
    FTempFilterExpr.reset(static_cast<TDVEExpression*>(cursor->FilterExpression.release()));
  // The visible set was built for the filter.
  cursor->DisableRecordBitmap();
}

void TDVEAOJoin::ReleaseChildLinks() {
  RestoreChildReads();
  TakeBackJoinFilter();
  ReleaseKeyMap();
  LScanTable = nullptr;
  LScanAO = nullptr;
  LFilterTable = nullptr;
}

bool TDVEAOJoin::PassesMatchCondition() {
  if (!FMatchCondition || FMatchCondition->IsEmpty()) return true;
  return FMatchCondition->GetResult();
}

void TDVEAOJoin::SkipToPassingRow() {
  if (!FMatchCondition) return;
  while (!LFilterTable->Eof() && !PassesMatchCondition()) LFilterTable->NextUnheard();
}

bool TDVEAOJoin::ApplyJoinFilter() {
  FLeftAONull = false;
  FRightAONull = false;
  if (FFilterTableEmpty) return false;
  const std::vector<int32_t>& scanFields = FScanLeft ? FFields1 : FFields2;
  TDVEVariant value;
  for (size_t i = 0; i < scanFields.size(); ++i) {
    GetFieldValue(value, scanFields[i], true, false);
    // Under three-valued logic a NULL key equals nothing: no search needed.
    if (value.IsNull()) return false;
    FConstList[i]->SetDataValue(value, true);
  }
  if (!ShowMappedMatches()) InstallJoinFilter();
  SkipToPassingRow();
  return !LFilterTable->Eof();
}

// ---- The filter table's index in memory ----------------------------------

bool TDVEAOJoin::MapFilterTable(TDVECursor& cursor) {
  auto* local = dynamic_cast<TDVELocalCursor*>(&cursor);
  TDVETableData* table = local ? local->TableData() : nullptr;
  if (!DVEJoinKeyMaps.load() || !table || !table->IndexManager() || !LKeyField || LKeyField->FieldNo() < 0)
    return false;
  // The search sees the join filter alone.
  if (cursor.SQLFilterExpression || !cursor.OwnFilterExpressions.empty() || cursor.FilterRecord ||
      cursor.IsRangeApplied() || cursor.VisibleRowsWanted >= 0)
    return false;
  // The index the search takes: the first that serves the comparison; its
  // walk gives the matches in its order unless the cursor has another.
  const TDVEIndexDefs& defs = table->IndexManager()->IndexDefs();
  const TDVEIndexDef* chosen = nullptr;
  for (int32_t i = 0; i < defs.Count() && !chosen; ++i)
    if (LKeyComparison->CanUseIndex(*defs.GetIndexDef(i))) chosen = defs.GetIndexDef(i);
  if (!chosen || (cursor.IndexID != -1 && cursor.IndexID != chosen->ObjectID)) return false;
  const int64_t scanRows = ScanRows();
  if (scanRows < kMinMappedScanRows || table->InternalGetRecordCount() > scanRows * kMappedRowsPerScanRow) return false;
  FKeyMap = TDVEIndexKeyMap::Build(*table, cursor, chosen->ObjectID, kMaxMappedEntries);
  if (!FKeyMap) return false;
  FKeyBuffer = cursor.AllocateRecordBuffer();
  LKeyCursor = &cursor;
  // A look-up row met again is taken as read while the table stays as it
  // was (the cursor's reads check that under the read lock).
  if (!cursor.KeptRows) {
    if (!FKeptRows) FKeptRows = std::make_unique<TDVEKeptRows>(kMaxKeptRowBytes);
    cursor.KeptRows = FKeptRows.get();
    LKeptRowsCursor = &cursor;
  }
  return true;
}

void TDVEAOJoin::ReleaseKeyMap() {
  FKeyMap.reset();
  // Without the cursor, which may be gone, and without raising: the join's
  // destructor comes here.
  void* buffer = std::exchange(FKeyBuffer, nullptr);
  if (buffer) DVEMemoryManager().ReleaseMem(buffer);
  LKeyCursor = nullptr;
}

bool TDVEAOJoin::ShowMappedMatches() {
  if (!LKeyComparison || !FTempFilterExpr) return false;
  TDVECursor& cursor = CheckedCursor(LFilterTable);
  if (!FKeyMapTried) {
    FKeyMapTried = true;
    if (!MapFilterTable(cursor)) ReleaseKeyMap();
  }
  if (!FKeyMap || LKeyCursor != &cursor) return false;
  // The key the search makes of the constant: the cursor casts it.
  const int32_t fieldNo = LKeyField->FieldNo();
  std::memset(FKeyBuffer, 0xFF, static_cast<size_t>(cursor.FieldDefs->NullBitmapSize()));
  try {
    TDVEVariant keyValue;
    keyValue.Assign(&FConstList[0]->GetDataValue(), true, false);
    cursor.SetFieldValue(keyValue, fieldNo, true, FKeyBuffer);
  } catch (const EDVEException&) {
    // The search meets the same and reports it.
    return false;
  }
  if (DVEIsFieldNull(FKeyBuffer, fieldNo)) return false;
  cursor.FilterExpression = std::move(FTempFilterExpr);
  FFilterApplied = true;
  // One read lock for the matches shown and the read of the first: the
  // read finds the table as the matches were shown from it, and the
  // look-up table, which every scanned row reads (and other sessions' scans
  // with it), is taken once a row instead of once for each of the two. A
  // lock refused here leaves each to take its own, as before.
  TDVETableData& table = FKeyMap->Table();
  bool locked = false;
  try {
    table.LockTable(false, cursor.Session, 11894, false);
    locked = true;
  } catch (const EDVEException&) {
    // The probe and the read below each ask for the lock and meet the refusal.
  }
  platform::TScopeExit unlock([&] {
    if (locked) table.UnlockTable(false, cursor.Session, false);
  });
  int64_t shown = 0;
  if (FKeyMap->ShowMatches(cursor, FKeyBuffer, &shown)) {
    DVECountWork(DVEWorkCounts().JoinRowsProbedInMemory);
    FOneMatchShown = shown == 1;
  } else {
    // The table changed under the join: its own search answers from now on.
    FOneMatchShown = false;
    ReleaseKeyMap();
    cursor.DisableRecordBitmap();
  }
  LFilterTable->First();
  return true;
}

// ---- The rest phase of a full outer join ----------------------------------

void TDVEAOJoin::RecordFilterRow() {
  if (FScannedRecords) FScannedRecords->Append(LFilterTable->GetCurrentRecordID());
}

bool TDVEAOJoin::IsRecordedFilterRow() {
  return FScannedRecords && FScannedRecords->FindRecordByID(LFilterTable->GetCurrentRecordID()) >= 0;
}

void TDVEAOJoin::StartRestPhase() {
  TakeBackJoinFilter();
  // The filter table is read whole again from its first row.
  LFilterTable->First();
  FSearchingCorrespondingRecords = false;
  FScanningRestRecords = true;
  SetNullSide(false);
  if (FScannedRecords) FScannedRecords->Sort();
}

// ---- Iteration ------------------------------------------------------------

void TDVEAOJoin::FirstSourceRecord() {
  if (FDekart) {
    CrossFirst();
    return;
  }
  PrepareScan();
  ScanFirst();
  LFilterTable->First();
  FSearchingCorrespondingRecords = true;
  FScanningRestRecords = false;
  FFilterTableEmpty = LFilterTable->Eof();
  if (FJoinType == ajtFullOuter && ScanEof()) {
    StartRestPhase();
    if (!LFilterTable->Eof() && IsRecordedFilterRow()) NextSourceRecord();
    return;
  }
  // An inner join with nothing to match ends without reading the scan table.
  if (FInnerJoin && FFilterTableEmpty) return;
  if (ScanEof()) return;
  if (ApplyJoinFilter()) {
    RecordFilterRow();
  } else if (FInnerJoin) {
    NextSourceRecord();
  } else {
    SetNullSide(true);
  }
}

void TDVEAOJoin::NextSourceRecord() {
  if (FDekart) {
    CrossNext();
    return;
  }
  for (;;) {
    if (FScanningRestRecords) {
      if (LFilterTable->Eof()) return;
      LFilterTable->NextUnheard();
      if (LFilterTable->Eof() || !IsRecordedFilterRow()) return;
      continue;
    }
    if (FInnerJoin && FFilterTableEmpty) return;
    if (FFilterApplied) {
      // A single record shown from the index in memory was the row's one
      // candidate: a step from it finds the end of the matches.
      if (!FOneMatchShown) {
        LFilterTable->NextUnheard();
        SkipToPassingRow();
        if (!LFilterTable->Eof()) {
          RecordFilterRow();
          return;
        }
      }
      TakeBackJoinFilter();
    }
    if (ScanEof()) return;
    ScanNext();
    if (!ScanEof()) {
      if (ApplyJoinFilter()) {
        RecordFilterRow();
        return;
      }
      if (FInnerJoin) continue;
      SetNullSide(true);
      return;
    }
    if (FJoinType != ajtFullOuter) return;
    StartRestPhase();
    if (LFilterTable->Eof() || !IsRecordedFilterRow()) return;
  }
}

bool TDVEAOJoin::IsSourceEof() {
  if (FDekart) return FEof;
  if ((!LScanTable && !LScanAO) || !LFilterTable) return true;
  if (FJoinType == ajtFullOuter) return FScanningRestRecords && LFilterTable->Eof();
  if (FInnerJoin && FFilterTableEmpty) return true;
  return ScanEof();
}

int64_t TDVEAOJoin::GetSourceRecordCount() {
  const int64_t left = FLeftAO ? FLeftAO->RecordCount() : 0;
  const int64_t right = FRightAO ? FRightAO->RecordCount() : 0;
  if (FDekart) return left * right;
  if (FOuterJoin) {
    if (left == 0) return right;
    if (right == 0) return left;
    return 0;
  }
  if (left > 0 && right > 0) return std::max(left, right);
  return 0;
}

void TDVEAOJoin::FinishMaterialization() {
  RestoreChildReads();
  TakeBackJoinFilter();
  ReleaseKeyMap();
  LKeyComparison = nullptr;
  LKeyField = nullptr;
  FTempFilterExpr.reset();
  LJoinFilter = nullptr;
  FConstList.clear();
  TDVEAO::FinishMaterialization();
}

// ---- Cross join -----------------------------------------------------------

void TDVEAOJoin::CrossFirst() {
  FLeftAONull = false;
  FRightAONull = false;
  FLeftAO->First();
  FRightAO->First();
  FEof = FLeftAO->Eof() || FRightAO->Eof();
}

void TDVEAOJoin::CrossNext() {
  if (FEof) return;
  FRightAO->Next();
  if (FRightAO->Eof()) {
    FLeftAO->Next();
    if (!FLeftAO->Eof()) FRightAO->First();
  }
  FEof = FLeftAO->Eof() || FRightAO->Eof();
}

}  // namespace dve

// The join operator's rows before materialisation: the choice of the scan
// side, the join filter on the filter table, the searching phase (matches
// or NULL-extended rows per scan row) and the rest phase of a full outer
// join (filter-table rows that never matched); and the cross join.
#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

#include "engine/components/DVEDataSet.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/sql/DVEAOJoin.h"
#include "engine/sql/DVEExpression.h"

namespace dve {

namespace {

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
  ChooseScanSide();
  BuildJoinFilter();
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

// ---- The join filter ------------------------------------------------------

void TDVEAOJoin::BuildJoinFilter() {
  TDVECursor& cursor = CheckedCursor(LFilterTable);
  auto filter = std::make_unique<TDVEExpression>(LSession, LParams);
  filter->SetCaseInsensitive(FCaseInsensitive);
  auto root = std::make_unique<TDVEExprNodeBoolean>(filter.get(), doAND, false, false);
  FConstList.clear();
  const std::vector<std::u16string>& names = FScanLeft ? FFieldNames2 : FFieldNames1;
  for (const std::u16string& name : names) {
    auto field = std::make_unique<TDVEExprNodeField>(filter.get(), &cursor, name, cursor.TableName);
    auto constant = std::make_unique<TDVEExprNodeConst>(filter.get(), false, false);
    FConstList.push_back(constant.get());
    // Three-valued whatever the query's case rule: NULL keys never match.
    root->AddChild(std::make_unique<TDVEExprNodeComparison>(filter.get(), doEQ, std::move(field), std::move(constant),
                                                            TDVECompareOptions{.TrueFalseNullLogic = true}));
  }
  filter->SetRootExprNode(std::move(root));
  FTempFilterExpr = std::move(filter);
  LJoinFilter = FTempFilterExpr.get();
}

void TDVEAOJoin::InstallJoinFilter() {
  TDVECursor& cursor = CheckedCursor(LFilterTable);
  if (FTempFilterExpr) cursor.FilterExpression = std::move(FTempFilterExpr);
  FFilterApplied = true;
  cursor.DisableRecordBitmap();
  LFilterTable->First();
}

void TDVEAOJoin::TakeBackJoinFilter() {
  if (!FFilterApplied) return;
  FFilterApplied = false;
  TDVECursor* cursor = LFilterTable ? LFilterTable->Handle() : nullptr;
  if (!cursor) return;
  if (cursor->FilterExpression && cursor->FilterExpression.get() == LJoinFilter)
    FTempFilterExpr.reset(static_cast<TDVEExpression*>(cursor->FilterExpression.release()));
  // The visible set was built for the filter.
  cursor->DisableRecordBitmap();
}

void TDVEAOJoin::ReleaseChildLinks() {
  TakeBackJoinFilter();
  LScanTable = nullptr;
  LFilterTable = nullptr;
}

bool TDVEAOJoin::PassesMatchCondition() {
  if (!FMatchCondition || FMatchCondition->IsEmpty()) return true;
  return FMatchCondition->GetResult();
}

void TDVEAOJoin::SkipToPassingRow() {
  if (!FMatchCondition) return;
  while (!LFilterTable->Eof() && !PassesMatchCondition()) LFilterTable->Next();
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
  InstallJoinFilter();
  SkipToPassingRow();
  return !LFilterTable->Eof();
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
  LScanTable->First();
  LFilterTable->First();
  FSearchingCorrespondingRecords = true;
  FScanningRestRecords = false;
  FFilterTableEmpty = LFilterTable->Eof();
  if (FJoinType == ajtFullOuter && LScanTable->Eof()) {
    StartRestPhase();
    if (!LFilterTable->Eof() && IsRecordedFilterRow()) NextSourceRecord();
    return;
  }
  // An inner join with nothing to match ends without reading the scan table.
  if (FInnerJoin && FFilterTableEmpty) return;
  if (LScanTable->Eof()) return;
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
      LFilterTable->Next();
      if (LFilterTable->Eof() || !IsRecordedFilterRow()) return;
      continue;
    }
    if (FInnerJoin && FFilterTableEmpty) return;
    if (FFilterApplied) {
      LFilterTable->Next();
      SkipToPassingRow();
      if (!LFilterTable->Eof()) {
        RecordFilterRow();
        return;
      }
      TakeBackJoinFilter();
    }
    if (LScanTable->Eof()) return;
    LScanTable->Next();
    if (!LScanTable->Eof()) {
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
  if (!LScanTable || !LFilterTable) return true;
  if (FJoinType == ajtFullOuter) return FScanningRestRecords && LFilterTable->Eof();
  if (FInnerJoin && FFilterTableEmpty) return true;
  return LScanTable->Eof();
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
  TakeBackJoinFilter();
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

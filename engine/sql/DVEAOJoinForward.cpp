// The rows of a query's root join handed to the query's reader as the
// reader asks for them, without the result table they would be written
// into: for a reader that reads them once, forward (OfferRowsForward).
#include <memory>
#include <vector>

#include "engine/components/DVEDataSet.h"
#include "engine/components/DVELocalCursor.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/sql/DVEAOJoin.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEExpression.h"

namespace dve {

namespace {

// The join as its result cursor's row source: each row the cursor asks for
// is the join's next row, its result columns written into the cursor's
// record buffer as a fill would write them into the result table. One row
// for each row of the scanned table (TDVEAOJoin::MakesOneRowPerScanRow).
class TForwardRows : public TDVERowSource {
 public:
  TForwardRows(TDVEAO& join, TDVEAO& scanned) : LJoin(join), LScanned(scanned) {}

  bool NextRow(TDVECursor& cursor, uint8_t* recordBuffer) override {
    if (!FStarted) {
      FStarted = true;
      LJoin.First();
    } else {
      LJoin.Next();
    }
    if (LJoin.Eof()) return false;
    DVECountWork(DVEWorkCounts().RowsHandedForward);
    cursor.InternalInitRecord(recordBuffer, false);
    const TDVEIntegerArray& order = LJoin.ResultFieldsOrder();
    for (int32_t p = 0; p < order.ItemCount; ++p) {
      LJoin.GetFieldValue(FValue, order.Items[p], false, true);
      cursor.SetFieldValue(FValue, p, false, recordBuffer);
      FValue.Clear(bftUnknown);
    }
    return true;
  }

  int64_t RowCount() override { return LScanned.RecordCount(); }

 private:
  TDVEAO& LJoin;     // not owned: the root join, which owns this
  TDVEAO& LScanned;  // not owned: the table the join's rows follow
  bool FStarted = false;
  TDVEVariant FValue;
};

}  // namespace

TDVEAOTable* TDVEAOJoin::ScannedTable() const {
  const TDVEAO* side = this;
  while (const auto* join = dynamic_cast<const TDVEAOJoin*>(side)) side = join->FLeftAO.get();
  return const_cast<TDVEAOTable*>(dynamic_cast<const TDVEAOTable*>(side));
}

bool TDVEAOJoin::MakesOneRowPerScanRow() const {
  // A left join that scans its left side and finds, per scanned row, its
  // match by a primary or unique key of one integer column of a table, or
  // none (NULL keys never match): a row of its own or the NULL-extended one,
  // in the scan's order. Nothing of its own can drop or fail a row.
  if (FJoinType != ajtLeftOuter || FFields1.size() != 1 || !KeysOfOneIntegerType()) return false;
  if ((FFilterExpr && !FFilterExpr->IsEmpty()) || (FMatchCondition && !FMatchCondition->IsEmpty())) return false;
  if (FDistinctApplied || IsTopRequested() || FSubQuery || FExternalFieldNodes || FExternalFieldNodesLinkedToSubQueryAO)
    return false;
  for (const TDVEFieldLink& link : FFieldLinks)
    if (link.Expr != nullptr || link.IsAggregate) return false;
  auto* lookUp = dynamic_cast<TDVEAOTable*>(FRightAO.get());
  if (!lookUp || !lookUp->HasUniqueSourceIndexOn(FieldLink(FFields2[0]).FieldNo)) return false;
  if (auto* below = dynamic_cast<const TDVEAOJoin*>(FLeftAO.get()))
    return below->CanHandOnRows() && below->MakesOneRowPerScanRow();
  auto* scanned = dynamic_cast<const TDVEAOTable*>(FLeftAO.get());
  return scanned != nullptr && !scanned->IsSubQuerySource() && !scanned->IsSystemTable();
}

bool TDVEAOJoin::ChooseRowsForward() {
  if (!FRowsForwardOffered || !FIsRootAO || !ReadsChildInPlace() || !FResultTableName.empty() || FResultTableRequired ||
      !MakesOneRowPerScanRow())
    return false;
  // The result holds the select list alone, of values a record buffer takes.
  if (FResultFieldCount > 0 && FResultFieldCount != FResultFieldsOrder.ItemCount) return false;
  for (int32_t p = 0; p < FResultFieldsOrder.ItemCount; ++p)
    if (IsBLOBAdvancedFieldType(FieldLink(FResultFieldsOrder.Items[p]).FieldType)) return false;
  if (!IsResultOrderRequested()) return true;
  // The order is the scanned table's primary or unique key, read through
  // its index: the rows come in that order, one per key, with no ties.
  TDVEAOTable* scanned = ScannedTable();
  std::vector<TDVEResultOrderEntry> entries;
  for (int32_t p = 0; p < FResultIndexFieldNumbers->ItemCount; ++p) {
    const TDVEAO* owner = this;
    int32_t column = FResultIndexFieldNumbers->Items[p];
    while (owner != scanned) {
      const TDVEFieldLink& link = owner->FieldLink(column);
      if (link.AO == nullptr || link.Expr != nullptr || link.IsExpression) return false;
      owner = link.AO;
      column = link.FieldNo;
      if (owner != scanned && dynamic_cast<const TDVEAOJoin*>(owner) == nullptr) return false;
    }
    entries.push_back({.FieldNo = column,
                       .FieldName = {},
                       .Descending = FResultIndexAscDescFieldsList->GetStrings(p) == u"DESC",
                       .CaseInsensitive = FResultIndexCaseInsFieldsList->GetStrings(p) == u"NO_CASE"});
  }
  return scanned->OrderByUniqueSourceIndex(entries);
}

bool TDVEAOJoin::HandRowsForward() {
  // The scanned table reads through the index of the order, itself, and the
  // joins below give their rows in place; anything else fills the table.
  TDVEAOTable* scanned = ScannedTable();
  if (IsResultOrderRequested() && !scanned->IsLive()) return false;
  for (const TDVEAO* side = FLeftAO.get(); side != scanned; side = side->LeftAO())
    if (side->IsMaterialized()) return false;
  PrepareMaterialization();
  CreateResultTable();
  auto* cursor = dynamic_cast<TDVELocalCursor*>(FResultDataset->Handle());
  if (cursor == nullptr) return false;
  FForwardRows = std::make_unique<TForwardRows>(*this, *scanned);
  cursor->HandRowsFrom(*FForwardRows);
  return true;
}

void TDVEAOJoin::Materialize() {
  if (FHandsRowsForward && !FIsMaterialized && HandRowsForward()) return;
  FHandsRowsForward = false;
  FForwardRows.reset();
  TDVEAO::Materialize();
}

}  // namespace dve

// The grouping operator: groups as runs of equal grouping values over the
// sorted child, the aggregates reset and fed per group, and the count of
// all rows taken from the child without reading it.
#include "engine/sql/DVEAOGroupBy.h"

#include <algorithm>
#include <vector>

#include "engine/components/DVEDataSet.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEExprFunctionNodes.h"
#include "engine/sql/DVEExprNodeSubQuery.h"
#include "engine/sql/DVEExprNodes.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVEStoredFunction.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

// Whether every aggregate under node is COUNT(*); found counts them.
bool OnlyCountAllAggregates(TDVEExprNode* node, int32_t& found) {
  if (node == nullptr) return true;
  if (dynamic_cast<TDVEExprNodeAggregated*>(node) != nullptr) {
    if (node->Operator != doCOUNTALL) return false;
    ++found;
    return true;
  }
  for (int32_t i = 0; i < node->ChildrenCount(); ++i)
    if (!OnlyCountAllAggregates(node->Child(i), found)) return false;
  return true;
}

// A select item that counts all rows and aggregates nothing else: its
// value needs the row count only.
bool CountsAllRowsOnly(TDVEExpression& expr) {
  int32_t found = 0;
  return OnlyCountAllAggregates(expr.RootExprNode(), found) && found > 0;
}

// Whether values of the type compare and add up exactly: integers, and
// for a minimum or maximum dates and times too.
bool IsExactType(TDVEAdvancedFieldType type, bool ordered) {
  const TDVEBaseFieldType base = AdvancedFieldTypeToBaseFieldType(type);
  return IsIntegerBaseFieldType(base) || (ordered && IsDateTimeBaseFieldType(base));
}

// Whether a type can be asked of the node without running anything: a
// sub-query or a stored function would be prepared by it, earlier than its
// first value (and for an empty input not at all).
bool TypeIsAtHand(TDVEExprNode* node) {
  if (node == nullptr) return true;
  if (dynamic_cast<TDVEExprNodeSubQuery*>(node) != nullptr ||
      dynamic_cast<TDVEExprNodeStoredFunction*>(node) != nullptr)
    return false;
  for (int32_t i = 0; i < node->ChildrenCount(); ++i)
    if (!TypeIsAtHand(node->Child(i))) return false;
  return true;
}

// Whether the aggregate comes to the same value over its group's rows in any
// order: a float sum rounds by its order, and the first of two values that
// compare equal wins a minimum.
bool AggregateIgnoresRowOrder(TDVEExprNodeAggregated& node) {
  if (node.Operator != doCOUNTALL && node.Operator != doCOUNT &&
      (node.ChildrenCount() == 0 || !TypeIsAtHand(node.Child(0))))
    return false;
  switch (node.Operator) {
    case doCOUNTALL:
    case doCOUNT:
      return true;
    case doSUM:
    case doAVG:
      return node.ChildrenCount() > 0 && IsExactType(node.Child(0)->GetDataType(), false);
    case doMIN:
    case doMAX:
      return node.ChildrenCount() > 0 && IsExactType(node.Child(0)->GetDataType(), true);
    default:
      return false;
  }
}

// Adds the columns of child that node reads, itself or through the links of
// self (the operator it is assigned to); false when it reads anything else
// or a sub-query or stored function may.
bool CollectChildColumns(const TDVEExprNode* node, const TDVEAO& self, const TDVEAO& child,
                         std::vector<int32_t>& columns) {
  if (!node) return true;
  if (dynamic_cast<const TDVEExprNodeSubQuery*>(node) || dynamic_cast<const TDVEExprNodeStoredFunction*>(node))
    return false;
  if (const auto* field = dynamic_cast<const TDVEExprNodeField*>(node)) {
    if (field->AO() == &child) {
      columns.push_back(field->FieldNo());
      return true;
    }
    if (field->AO() != &self || field->FieldNo() < 0 || field->FieldNo() >= self.FieldCount()) return false;
    const TDVEFieldLink& link = self.FieldLink(field->FieldNo());
    if (link.AO != &child || link.Expr) return false;
    columns.push_back(link.FieldNo);
    return true;
  }
  for (int32_t i = 0; i < node->ChildrenCount(); ++i)
    if (!CollectChildColumns(node->Child(i), self, child, columns)) return false;
  return true;
}

}  // namespace

bool TDVEAOGroupBy::CollectSourceReadFields(std::vector<bool>& fields) const {
  const auto* table = dynamic_cast<const TDVEAOTable*>(&Child());
  // Read in place: not yet materialised, or live (its source is its result).
  if (!table || table->IsSubQuerySource() || table->IsSystemTable() || !table->SourceDataset() || table->FilterExpr() ||
      (table->IsMaterialized() && !(table->IsLive() && table->ResultDataset() == table->SourceDataset())))
    return false;
  std::vector<int32_t> columns;
  for (const TDVEFieldLink& link : FFieldLinks) {
    if (link.Expr) {
      if (!CollectChildColumns(link.Expr->RootExprNode(), *this, Child(), columns)) return false;
    } else if (!link.IsHidden) {
      if (link.AO != &Child()) return false;
      columns.push_back(link.FieldNo);
    }
  }
  if (FFilterExpr && !CollectChildColumns(FFilterExpr->RootExprNode(), *this, Child(), columns)) return false;
  return table->SourceFieldsOf(columns, {}, fields);
}

TDVEAOGroupBy::TDVEAOGroupBy(TDVEBaseSession* session, TDVESQLParams* params, std::unique_ptr<TDVEAO> child,
                             const TDVEFields* fieldList)
    : TDVEAO(session, params, std::move(child), nullptr, u"", u"", u"") {
  FIsAOGroupBy = true;
  FAllFields = fieldList == nullptr || fieldList->ItemCount() == 0;
  TDVEAO& source = Child();
  for (int32_t i = 0; i < source.FieldCount(); ++i) {
    TDVEFieldLink link = LinkToChildColumn(source, i);
    link.IsHidden = true;
    AddFieldLink(link);
  }
  if (FAllFields) return;
  std::vector<TDVEResultOrderEntry> order;
  for (int32_t i = 0; i < fieldList->ItemCount(); ++i) {
    const TDVESelectListItem& item = fieldList->Items[static_cast<size_t>(i)];
    TDVEIntegerArray matches(0, 10, 100);
    const int32_t count = FieldExists(item.FieldName, item.TableName, true, &matches, false);
    if (count != 1 || matches.ItemCount != 1)
      throw EDVEException(10343,
                          u"Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, "
                          u"FieldExists = %d",
                          {item.TableName, item.FieldName, i, count});
    const int32_t column = matches.Items[0];
    FFields.Append(column);
    FValues.push_back(std::make_unique<TDVEVariant>());
    const int32_t childColumn = FFieldLinks[static_cast<size_t>(column)].FieldNo;
    order.push_back({.FieldNo = childColumn,
                     .FieldName = source.GetResultFieldName(childColumn),
                     .Descending = false,
                     .CaseInsensitive = false});
  }
  source.SetResultOrder(order, true);
}

TDVEAOGroupBy::~TDVEAOGroupBy() = default;

void TDVEAOGroupBy::SetResultFields(std::span<TDVESelectListItem> fieldRefs, bool /*distinct*/) {
  FRecordCountOnly = false;
  FCountAllOnly = false;
  // Only without GROUP BY: with groups, every group needs its own count.
  if (FAllFields && fieldRefs.size() == 1 && fieldRefs[0].IsExpression && fieldRefs[0].ValueExpr != nullptr) {
    TDVEExpression& expr = *fieldRefs[0].ValueExpr;
    FRecordCountOnly = CountsAllRowsOnly(expr);
    FCountAllOnly = FRecordCountOnly && expr.IsCountAllOnly();
  }
  TDVEAO::SetResultFields(fieldRefs, false);
  for (const TDVESelectListItem& item : fieldRefs) {
    if (item.IsExpression) continue;
    bool grouped = false;
    for (int32_t k = 0; k < FFields.ItemCount && !grouped; ++k) {
      const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(FFields.Items[k])];
      const bool sameName =
          DVESameNameText(link.FieldName, item.FieldName) || DVESameNameText(link.DisplayName, item.FieldName);
      const bool sameTable = item.TableName.empty() || DVESameNameText(link.TableName, item.TableName) ||
                             DVESameNameText(link.TableAlias, item.TableName);
      grouped = sameName && sameTable;
    }
    if (!grouped)
      throw EDVEException(10342, u"Field is not included in GROUP BY list. Table name = '%s', Field name = '%s'",
                          {item.TableName, item.FieldName});
  }
  if (FRecordCountOnly)
    for (TDVEFieldLink& link : FFieldLinks) link.IsHidden = false;
}

bool TDVEAOGroupBy::CountsWithoutReading() const {
  // A HAVING with aggregates needs the rows fed to it.
  return FRecordCountOnly && !FIsMaterialized && !(FFilterExpr && FFilterExpr->IsAggregated());
}

void TDVEAOGroupBy::GetFieldValue(TDVEVariant& value, int32_t fieldNo, bool copy, bool accessToHidden) {
  if (FCountAllOnly && CountsWithoutReading()) {
    value.Clear(bftSignedInt32);
    value.SetAsInteger(static_cast<int32_t>(Child().RecordCount()));
    return;
  }
  TDVEAO::GetFieldValue(value, fieldNo, copy, accessToHidden);
}

int64_t TDVEAOGroupBy::GetSourceRecordCount() {
  if (FIsMaterialized) return TDVEAO::GetSourceRecordCount();
  return FLeftAO ? Child().RecordCount() : 0;
}

void TDVEAOGroupBy::FinishMaterialization() {
  TDVEAO::FinishMaterialization();
  if (FIsMaterialized) FAllFieldsNull = false;
}

// ---- The child's order ----

void TDVEAOGroupBy::BeforeChildrenExecute() {
  if (FLeftAO) Child().AllowKeyOrder(!FAllFields && GroupsIgnoreRowOrder());
}

bool TDVEAOGroupBy::GroupsIgnoreRowOrder() {
  for (const TDVEFieldLink& link : FFieldLinks)
    if (link.IsExpression && link.Expr != nullptr && !NodeIgnoresRowOrder(link.Expr->RootExprNode())) return false;
  return !FFilterExpr || NodeIgnoresRowOrder(FFilterExpr->RootExprNode());
}

bool TDVEAOGroupBy::NodeIgnoresRowOrder(TDVEExprNode* node) {
  if (node == nullptr) return true;
  if (auto* aggregate = dynamic_cast<TDVEExprNodeAggregated*>(node)) return AggregateIgnoresRowOrder(*aggregate);
  // A sub-query may read the group's last row.
  if (dynamic_cast<TDVEExprNodeSubQuery*>(node) != nullptr) return false;
  if (auto* field = dynamic_cast<TDVEExprNodeField*>(node)) {
    // Outside an aggregate a column is read on the group's last row: only a
    // grouping column holds the same value on every row of the group.
    TDVEIntegerArray matches(0, 10, 100);
    if (field->FindIn(*this, false, &matches, false) != 1 || matches.ItemCount < 1) return false;
    return FFields.IndexOf(matches.Items[0]) >= 0;
  }
  for (int32_t i = 0; i < node->ChildrenCount(); ++i)
    if (!NodeIgnoresRowOrder(node->Child(i))) return false;
  return true;
}

// ---- Aggregates ----

void TDVEAOGroupBy::CollectAggregates() {
  LAggregates.clear();
  for (TDVEFieldLink& link : FFieldLinks)
    if (link.IsAggregate && link.Expr != nullptr &&
        std::find(LAggregates.begin(), LAggregates.end(), link.Expr) == LAggregates.end())
      LAggregates.push_back(link.Expr);
  if (FFilterExpr && FFilterExpr->IsAggregated()) LAggregates.push_back(FFilterExpr.get());
}

void TDVEAOGroupBy::InitAggregates() {
  for (TDVEExpression* expr : LAggregates) expr->Init();
}

void TDVEAOGroupBy::AccumulateAggregates(int32_t increment) {
  for (TDVEExpression* expr : LAggregates) expr->Accumulate(increment);
}

// ---- Groups ----

void TDVEAOGroupBy::StoreGroupingValues() {
  for (int32_t k = 0; k < FFields.ItemCount; ++k)
    Child().GetFieldValue(*FValues[static_cast<size_t>(k)], FFieldLinks[static_cast<size_t>(FFields.Items[k])].FieldNo,
                          true, false);
}

bool TDVEAOGroupBy::GroupingValuesChanged() {
  bool changed = false;
  TDVEVariant current;
  for (int32_t k = 0; k < FFields.ItemCount; ++k) {
    TDVEVariant& stored = *FValues[static_cast<size_t>(k)];
    Child().GetFieldValue(current, FFieldLinks[static_cast<size_t>(FFields.Items[k])].FieldNo, false, false);
    // Three-valued, so that two NULLs answer "both NULL", not "equal": each
    // NULL grouping value is a group of its own. Letter case counts.
    if (!changed) changed = current.Compare(stored, {.TrueFalseNullLogic = true}) != cmprEqual;
    stored.Assign(&current, true, false);
  }
  return changed;
}

void TDVEAOGroupBy::ReadGroup() {
  InitAggregates();
  StoreGroupingValues();
  AccumulateAggregates(1);
  Child().Next();
  while (!Child().Eof()) {
    if (GroupingValuesChanged()) {
      // Back on the group's last row, which the output row reads.
      Child().ResultDataset()->Prior();
      return;
    }
    AccumulateAggregates(1);
    Child().Next();
  }
}

void TDVEAOGroupBy::FirstSourceRecord() {
  CollectAggregates();
  Child().First();
  FEof = false;
  if (Child().Eof()) {
    // Without a GROUP BY list one row of reset aggregates (other columns
    // NULL), or none; with a list no group, since a group has a row.
    if (FAggregateExpressionsExists && FAllFields) {
      FAllFieldsNull = true;
      InitAggregates();
    } else {
      FEof = true;
    }
    return;
  }
  FAllFieldsNull = false;
  if (!FAllFields) {
    ReadGroup();
    return;
  }
  InitAggregates();
  if (CountsWithoutReading()) {
    // Fed once with the row count rather than once per row; a lone COUNT(*)
    // is answered by GetFieldValue.
    if (!FCountAllOnly) AccumulateAggregates(static_cast<int32_t>(Child().RecordCount()));
    return;
  }
  // The rows after the first are looked at only by this operator's columns
  // and HAVING: the table's source cursor may leave its other fields unread.
  std::vector<bool> readFields;
  TDVECursor* source = nullptr;
  if (CollectSourceReadFields(readFields)) {
    source = static_cast<const TDVEAOTable&>(Child()).SourceDataset()->Handle();
    source->ReadFields = &readFields;
  }
  platform::TScopeExit restore([&] {
    if (source) source->ReadFields = nullptr;
  });
  for (; !Child().Eof(); Child().Next()) AccumulateAggregates(1);
}

void TDVEAOGroupBy::NextSourceRecord() {
  if (FAllFields) {
    FEof = true;
    return;
  }
  Child().Next();
  FEof = Child().Eof();
  if (!FEof) ReadGroup();
}

}  // namespace dve

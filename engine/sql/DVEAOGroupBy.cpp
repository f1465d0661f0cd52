// The grouping operator: groups as runs of equal grouping values over the
// sorted child, the aggregates reset and fed per group, and the count of
// all rows taken from the child without reading it.
#include "engine/sql/DVEAOGroupBy.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/components/DVEDataSet.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVECollation.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEExprFunctionNodes.h"
#include "engine/sql/DVEExprNodeSubQuery.h"
#include "engine/sql/DVEExprNodes.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVEStoredFunction.h"
#include "engine/storage/DVETempEngine.h"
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

// A grouping column type whose values are the same exactly when their bytes
// are, so that a hash of the bytes finds the rows the sorted child makes
// one group: not a float (0 and -0), a logical (any non-zero byte is true)
// or a BLOB.
bool IsHashableGroupingType(TDVEAdvancedFieldType type) {
  const TDVEBaseFieldType base = AdvancedFieldTypeToBaseFieldType(type);
  return IsIntegerBaseFieldType(base) || base == bftDate || base == bftTime || base == bftChar || base == bftVarchar ||
         base == bftWideChar || base == bftWideVarchar;
}

// The aggregates under node that a hashed grouping can feed group by group:
// COUNT(*), or COUNT, SUM, AVG, MIN or MAX of one column of child, without
// DISTINCT; false for any other.
bool CollectHashAggregates(TDVEExprNode* node, const TDVEAO& self, const TDVEAO& child,
                           std::vector<TDVEExprNodeAggregated*>& found) {
  if (node == nullptr) return true;
  if (auto* aggregate = dynamic_cast<TDVEExprNodeAggregated*>(node)) {
    if (aggregate->Distinct() || !aggregate->KeepsNoValues()) return false;
    switch (aggregate->Operator) {
      case doCOUNTALL:
        if (aggregate->ChildrenCount() == 0) break;
        [[fallthrough]];
      case doCOUNT:
      case doSUM:
      case doAVG:
      case doMIN:
      case doMAX: {
        if (aggregate->ChildrenCount() != 1) return false;
        TDVEExprNode* operand = aggregate->Child(0);
        std::vector<int32_t> columns;
        if (operand == nullptr || typeid(*operand) != typeid(TDVEExprNodeField) ||
            !CollectChildColumns(operand, self, child, columns))
          return false;
        break;
      }
      default:
        return false;
    }
    found.push_back(aggregate);
    return true;
  }
  for (int32_t i = 0; i < node->ChildrenCount(); ++i)
    if (!CollectHashAggregates(node->Child(i), self, child, found)) return false;
  return true;
}

// A text value as an index key part holds it: up to its first zero.
std::string_view AnsiKeyText(const TDVEVariant& v) {
  const auto* p = reinterpret_cast<const char*>(v.PData());
  const size_t size = static_cast<size_t>(std::max(v.DataSize(), 0));
  return {p, p ? strnlen(p, size) : 0};
}

std::u16string WideKeyText(const TDVEVariant& v) {
  std::u16string text(static_cast<size_t>(std::max(v.DataSize(), 0)) / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), v.PData(), text.size() * 2);
  return text.substr(0, text.find(u'\0'));
}

// Two grouping values as the child's order compares them: texts as index
// keys compare them (case-sensitive), the others by value.
int CompareGroupingValues(const TDVEVariant& a, const TDVEVariant& b) {
  if (IsStringBaseFieldType(a.DataType()) && IsStringBaseFieldType(b.DataType())) {
    if (a.IsWideStringDataType() != b.IsWideStringDataType()) return a.IsWideStringDataType() ? 1 : -1;
    if (a.IsWideStringDataType()) {
      const std::u16string x = WideKeyText(a), y = WideKeyText(b);
      return x == y ? 0 : DVECompareWideText(x, y, false);
    }
    const std::string_view x = AnsiKeyText(a), y = AnsiKeyText(b);
    return x == y ? 0 : DVECompareAnsiText(x, y, false);
  }
  const TDVECompareResult c = a.Compare(b, {});
  return c == cmprLower ? -1 : (c == cmprGreater ? 1 : 0);
}

// A node fed with a group's running values, given back however it leaves.
class TSwappedState {
 public:
  TSwappedState(TDVEExprNodeAggregated& node, TDVEExprNodeAggregated::TState& state) : FNode(node), FState(state) {
    FNode.SwapState(FState);
  }
  ~TSwappedState() { FNode.SwapState(FState); }
  TSwappedState(const TSwappedState&) = delete;
  TSwappedState& operator=(const TSwappedState&) = delete;

 private:
  TDVEExprNodeAggregated& FNode;
  TDVEExprNodeAggregated::TState& FState;
};

}  // namespace

struct TDVEAOGroupBy::THashGroup {
  // The grouping values' types, sizes and bytes, one after the other.
  std::string Key;
  std::vector<std::unique_ptr<TDVEVariant>> Values;
  // The group's first row in the child's source.
  platform::TBookmark Row;
  std::vector<TDVEExprNodeAggregated::TState> States;
};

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
    const int32_t count = FieldExists(item.FieldName, item.TableName, true, &matches, false, item.QualifierMatch);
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

TDVEAOGroupBy::~TDVEAOGroupBy() {
  // The child's cursor still stands: it goes with the base.
  EndHashGroups();
}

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
  if (!FLeftAO) return;
  const bool ignoresOrder = !FAllFields && GroupsIgnoreRowOrder();
  Child().AllowKeyOrder(ignoresOrder);
  EndHashGroups();
  FHashed = false;
  FHashTried = ignoresOrder && CanGroupByHash();
  if (FHashTried) Child().DeferMaterialization();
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

// ---- Groups by hash ----

bool TDVEAOGroupBy::CanGroupByHash() {
  if (!DVEGroupByHash.load() || FAllFields || FParametrized || FRestartMaterialization || FSubQuery ||
      FKeptBetweenRuns || FMaterializationDataSaved || FCaseInsensitive)
    return false;
  auto* table = dynamic_cast<TDVEAOTable*>(FLeftAO.get());
  if (!table || table->IsSubQuerySource() || table->IsSystemTable() || table->FilterExpr() || table->HasTop() ||
      table->Parametrized() || table->CaseInsensitive() || table->DistinctApplied() ||
      !dynamic_cast<TDVETable*>(table->SourceDataset()) || table->SourceIndexGivesResultOrder())
    return false;
  for (int32_t k = 0; k < FFields.ItemCount; ++k) {
    const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(FFields.Items[k])];
    if (link.AO != table || link.Expr || link.IsExpression || !IsHashableGroupingType(link.FieldType)) return false;
  }
  CollectAggregates();
  LHashAggregates.clear();
  for (TDVEExpression* expr : LAggregates)
    if (!CollectHashAggregates(expr->RootExprNode(), *this, Child(), LHashAggregates)) return false;
  return true;
}

bool TDVEAOGroupBy::GroupByHash() {
  auto& table = static_cast<TDVEAOTable&>(Child());
  if (!table.IsMaterializationDeferred() || !table.SourceDataset() || !CollectSourceReadFields(FHashReadFields))
    return false;
  TDVEDataSet& source = *table.SourceDataset();
  // A row's fields beyond those read stay unread, as the copy leaves them.
  LHashCursor = source.Handle();
  LHashCursor->ReadFields = &FHashReadFields;
  platform::TScopeExit undo([&] {
    if (!FHashed) EndHashGroups();
  });
  // Roughly what a group holds beyond its key; the groups stay within the
  // memory the sorted child may take.
  constexpr int64_t kGroupBytes = 160;
  constexpr int64_t kStateBytes = 96;
  const int64_t limit = DVETemporaryOrderMemoryLimit.load();
  int64_t bytes = 0;
  uint64_t rows = 0;
  std::unordered_map<std::string_view, size_t> index;
  std::string key;
  TDVEVariant value;
  for (Child().First(); !Child().Eof(); Child().Next()) {
    key.clear();
    for (int32_t k = 0; k < FFields.ItemCount; ++k) {
      Child().GetFieldValue(value, FFieldLinks[static_cast<size_t>(FFields.Items[k])].FieldNo, false, false);
      // Each NULL is a group of its own, in the order the sorted child
      // gives those: that way only.
      if (value.IsNull()) return false;
      const auto type = static_cast<uint8_t>(value.DataType());
      const int32_t size = value.DataSize();
      key.push_back(static_cast<char>(type));
      key.append(reinterpret_cast<const char*>(&size), sizeof size);
      key.append(reinterpret_cast<const char*>(value.PData()), static_cast<size_t>(std::max(size, 0)));
    }
    THashGroup* group = nullptr;
    if (const auto found = index.find(key); found != index.end()) {
      group = FHashGroups[found->second].get();
    } else {
      bytes += static_cast<int64_t>(key.size()) * 2 + kGroupBytes +
               kStateBytes * static_cast<int64_t>(LHashAggregates.size());
      if (bytes > limit) return false;
      auto made = std::make_unique<THashGroup>();
      made->Key = key;
      for (int32_t k = 0; k < FFields.ItemCount; ++k) {
        made->Values.push_back(std::make_unique<TDVEVariant>());
        Child().GetFieldValue(*made->Values.back(), FFieldLinks[static_cast<size_t>(FFields.Items[k])].FieldNo, true,
                              false);
      }
      made->Row = source.GetBookmark();
      made->States.resize(LHashAggregates.size());
      for (size_t a = 0; a < LHashAggregates.size(); ++a) {
        TSwappedState fed(*LHashAggregates[a], made->States[a]);
        LHashAggregates[a]->Init();
      }
      group = made.get();
      FHashGroups.push_back(std::move(made));
      index.emplace(std::string_view(group->Key), FHashGroups.size() - 1);
    }
    for (size_t a = 0; a < LHashAggregates.size(); ++a) {
      TSwappedState fed(*LHashAggregates[a], group->States[a]);
      LHashAggregates[a]->Accumulate(1);
    }
    ++rows;
  }
  if (!OrderHashGroups()) return false;
  FHashed = true;
  DVECountWork(DVEWorkCounts().RowsGroupedByHash, rows);
  return true;
}

bool TDVEAOGroupBy::OrderHashGroups() {
  auto compare = [&](size_t a, size_t b) {
    const THashGroup& x = *FHashGroups[a];
    const THashGroup& y = *FHashGroups[b];
    for (size_t k = 0; k < x.Values.size(); ++k)
      if (const int c = CompareGroupingValues(*x.Values[k], *y.Values[k]); c != 0) return c;
    return 0;
  };
  FHashOrder.resize(FHashGroups.size());
  std::iota(FHashOrder.begin(), FHashOrder.end(), size_t{0});
  std::stable_sort(FHashOrder.begin(), FHashOrder.end(), [&](size_t a, size_t b) { return compare(a, b) < 0; });
  // Values that compare equal without being the same are one group or
  // several by where the sorted child puts their rows.
  for (size_t i = 1; i < FHashOrder.size(); ++i)
    if (compare(FHashOrder[i - 1], FHashOrder[i]) == 0) return false;
  return true;
}

void TDVEAOGroupBy::EnterHashGroup(size_t at) {
  THashGroup& group = *FHashGroups[FHashOrder[at]];
  // Every row of the group holds its grouping values, and nothing else of
  // the row is read outside the aggregates.
  static_cast<TDVEAOTable&>(Child()).SourceDataset()->GotoBookmark(group.Row);
  // The node takes the group's values and leaves those it held with the
  // group, which is not read again: each value has one owner whichever goes
  // first.
  for (size_t a = 0; a < LHashAggregates.size(); ++a) LHashAggregates[a]->SwapState(group.States[a]);
  FHashAt = at;
}

void TDVEAOGroupBy::EndHashGroups() {
  if (LHashCursor) LHashCursor->ReadFields = nullptr;
  LHashCursor = nullptr;
  FHashGroups.clear();
  FHashOrder.clear();
  FHashAt = 0;
}

void TDVEAOGroupBy::ReleaseChildLinks() {
  EndHashGroups();
  TDVEAO::ReleaseChildLinks();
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
  if (FHashTried) {
    FHashTried = false;
    if (GroupByHash()) {
      FAllFieldsNull = false;
      FEof = FHashOrder.empty();
      if (FEof) {
        EndHashGroups();
      } else {
        EnterHashGroup(0);
      }
      return;
    }
    Child().MaterializeDeferred();
  }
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
  if (FHashed) {
    if (FEof) return;
    if (FHashAt + 1 >= FHashOrder.size()) {
      FEof = true;
      EndHashGroups();
    } else {
      EnterHashGroup(FHashAt + 1);
    }
    return;
  }
  Child().Next();
  FEof = Child().Eof();
  if (!FEof) ReadGroup();
}

}  // namespace dve

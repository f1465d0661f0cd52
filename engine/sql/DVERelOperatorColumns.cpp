// The columns of an operator: reading a column of the current row, name
// resolution through the children, the select list, ORDER BY and the
// requested result order with its index strings.
#include <string>

#include "engine/components/DVEDataSet.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVERelOperators.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

// Resolves column references against an operator tree, turns the select list and ORDER BY into
// column numbers, and reads a column's value by following its link. FFieldLinks is the shared
// state: a column number is an index into it, and FResultFieldsOrder lists such numbers in result
// order. A name is looked up in the children first, and their matches, which are in the child's
// numbering, are mapped back through each link's AO and FieldNo. SetResultFields has to run before
// SetOrderBy, which looks up positions and aliases in the result columns and appends sort columns
// behind them.
inline constexpr char16_t kAllFields[] = u"*";

// The name of a dataset's visible field, or fallback when the dataset has
// no such field open.
std::u16string DatasetFieldName(TDVEDataSet& dataset, int32_t fieldNo, const std::u16string& fallback) {
  TDVECursor* cursor = dataset.Handle();
  // A dataset without a cursor or visible definitions has no name to give, so the caller's
  // fallback stands in. The range check is against the visible definitions because that is the
  // list indexed below.
  if (cursor == nullptr || !cursor->VisibleFieldDefs || fieldNo < 0 || fieldNo >= cursor->VisibleFieldDefs->GetCount())
    return fallback;
  return cursor->VisibleFieldDefs->GetDef(fieldNo)->Name();
}

// With AliasFirst an alias hides the table's name: for table t with alias a, the qualifier a
// matches and t does not. In the other mode both match.
bool QualifierNames(const std::u16string& qualifier, const std::u16string& tableName, const std::u16string& tableAlias,
                    TDVEQualifierMatch match) {
  if (match == TDVEQualifierMatch::AliasFirst)
    return DVESameNameText(qualifier, tableAlias.empty() ? tableName : tableAlias);
  return DVESameNameText(qualifier, tableName) || DVESameNameText(qualifier, tableAlias);
}

// Reads names and marks as parallel lists and keeps the names whose mark equals the given one.
// Names a, b, c with marks ASC, DESC, DESC and mark DESC give "b;c". Nil marks keep every name,
// and nil names give an empty string.
std::u16string JoinNames(TDVEWideStringList* names, TDVEWideStringList* marks, std::u16string_view mark) {
  std::u16string joined;
  if (names == nullptr) return joined;
  for (int32_t i = 0; i < names->Count(); ++i) {
    if (marks != nullptr && marks->GetStrings(i) != mark) continue;
    if (!joined.empty()) joined += u';';
    joined += names->GetStrings(i);
  }
  return joined;
}

}  // namespace

// ---- Reading a column ----

void TDVEAO::CheckFieldNo(int32_t fieldNo, int32_t code) const {
  // Callers index FFieldLinks with the unchecked operator[] right after this, so the check must
  // come first. With three columns, 0 to 2 pass and 3 throws.
  if (fieldNo < 0 || fieldNo >= FieldCount())
    throw EDVEException(code, u"Invalid field number - FieldNo = %d, FieldCount = %d", {fieldNo, FieldCount()});
}

void TDVEAO::GetFieldValue(TDVEVariant& value, int32_t fieldNo, bool copy, bool accessToHidden) {
  CheckFieldNo(fieldNo, 10307);
  // Clearing comes first because the early returns below rely on it: they leave the value as NULL,
  // not as what the previous row put there.
  value.Clear(value.DataType());
  const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(fieldNo)];
  if (FAllFieldsNull && !link.IsAggregate) return;
  // An expression column whose Expr is nil does not count as computed and has to find its value
  // through Dataset or AO like a plain column.
  const bool computed = link.IsExpression && link.Expr != nullptr;
  // A column that would read itself has no source either.
  if (!computed && link.Dataset == nullptr && (link.AO == nullptr || link.AO == this))
    throw EDVEException(10309, u"Invalid field link: table name = %s, FieldNo = %d", {FTableName, fieldNo});
  if (link.IsHidden && !accessToHidden)
    throw EDVEException(
        10310, u"Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d",
        {FTableName, link.FieldName, link.DisplayName, fieldNo});
  if (computed) {
    // An expression that returns no value leaves the cleared one in place, so the column reads
    // NULL.
    if (TDVEVariant* result = link.Expr->GetValue(true)) value.Assign(result, true, false);
    return;
  }
  // Dataset is tested before AO, so a link that has both reads from the dataset and the child is
  // not asked.
  if (link.Dataset != nullptr) {
    link.Dataset->GetFieldValue(value, link.FieldNo, false, copy);
    return;
  }
  // For the unmatched side of an outer join the value stays cleared. Going on would read whatever
  // row the child happens to stand on.
  if ((FLeftAONull && link.AO == FLeftAO.get()) || (FRightAONull && link.AO == FRightAO.get())) return;
  // The child repeats the whole procedure with its own column number, down to a dataset or an
  // expression. accessToHidden goes along, since the column may be hidden there too.
  link.AO->GetFieldValue(value, link.FieldNo, copy, accessToHidden);
}

TDVEAdvancedFieldType TDVEAO::GetFieldType(int32_t fieldNo) {
  CheckFieldNo(fieldNo, 10376);
  return FFieldLinks[static_cast<size_t>(fieldNo)].FieldType;
}

int32_t TDVEAO::GetFieldSize(int32_t fieldNo) {
  CheckFieldNo(fieldNo, 10377);
  return FFieldLinks[static_cast<size_t>(fieldNo)].FieldSize;
}

int32_t TDVEAO::GetFieldPrecision(int32_t fieldNo) {
  CheckFieldNo(fieldNo, 10378);
  return FFieldLinks[static_cast<size_t>(fieldNo)].FieldPrecision;
}

// ---- Names ----

std::u16string TDVEAO::GetFieldName(int32_t fieldNo, bool applyOrderBy) {
  CheckFieldNo(fieldNo, 10306);
  const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(fieldNo)];
  if (link.Dataset != nullptr) {
    // The operator's own result table is not asked for the name; the link already holds it.
    // Another dataset is asked for the name of its field.
    if (link.Dataset == FResultDataset.get()) return link.FieldName;
    return DatasetFieldName(*link.Dataset, link.FieldNo, link.FieldName);
  }
  // applyOrderBy stops the walk at this operator's stored name. Otherwise the child is asked, and
  // so on down to a dataset or a column without a child behind it.
  if (applyOrderBy || link.AO == nullptr || link.AO == this) return link.FieldName;
  return link.AO->GetFieldName(link.FieldNo, false);
}

std::u16string TDVEAO::GetResultFieldName(int32_t fieldNo) {
  if (fieldNo < 0 || fieldNo >= FieldCount()) return {};
  const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(fieldNo)];
  return link.DisplayName.empty() ? link.FieldName : link.DisplayName;
}

std::u16string TDVEAO::MakeExpressionFieldName() {
  std::string name;
  DVEMakeTemporaryObjectName("Expr", name);
  return platform::AnsiToWide(name);
}

void TDVEAO::RefreshFieldNames() {
  for (int32_t i = 0; i < FieldCount(); ++i) {
    const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(i)];
    // A child that refreshed its own names holds what asking it would give
    // again, without walking down every join of a chain below it.
    const TDVEFieldLink* childLink =
        link.Dataset == nullptr && link.AO != nullptr && link.AO != this && link.AO->FFieldNamesRefreshed
            ? &link.AO->FieldLink(link.FieldNo)
            : nullptr;
    // The child's stored name is a valid shortcut only where its link has no dataset, because
    // GetFieldName may take a dataset column's name from the dataset. Refreshing children before
    // their parent is what makes the shortcut apply.
    std::u16string name = childLink != nullptr && childLink->Dataset == nullptr && !childLink->FieldName.empty()
                              ? childLink->FieldName
                              : GetFieldName(i, false);
    if (name.empty()) name = MakeExpressionFieldName();
    FFieldLinks[static_cast<size_t>(i)].FieldName = std::move(name);
  }
  FFieldNamesRefreshed = true;
}

int32_t TDVEAO::FindColumnOfChild(const TDVEAO* child, int32_t childFieldNo) const {
  for (int32_t i = 0; i < FieldCount(); ++i) {
    const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(i)];
    if (link.AO == child && link.FieldNo == childFieldNo) return i;
  }
  return -1;
}

// ---- Resolution ----

bool TDVEAO::HasColumnOfTable(const std::u16string& qualifier, TDVEQualifierMatch match) const {
  for (const TDVEFieldLink& link : FFieldLinks)
    if (QualifierNames(qualifier, link.TableName, link.TableAlias, match)) return true;
  return false;
}

// Appends matching column numbers to the list and returns a count, which can differ: a child's
// match counts even when no column here links to it. A caller that needs a column number must
// therefore test the list, as SetResultFields and SetOrderBy do.
int32_t TDVEAO::FieldExists(const std::u16string& fieldName, const std::u16string& tableName, bool unhide,
                            TDVEIntegerArray* fieldNumbers, bool unhideChildrenOnly, TDVEQualifierMatch match) {
  if (FIsAOTable && !tableName.empty() && !QualifierNames(tableName, FTableName, FTableAlias, match)) return 0;
  // Without the caller's list the matches are still collected, so that a
  // column is never counted twice.
  TDVEIntegerArray own(0, 10, 100);
  TDVEIntegerArray& found = fieldNumbers != nullptr ? *fieldNumbers : own;
  // unhideChildrenOnly holds back just this level. The recursive calls pass false for it, so the
  // matches below are still made visible.
  const bool unhideHere = unhide && !unhideChildrenOnly;
  auto take = [&](int32_t column, bool mayUnhide) {
    found.Append(column);
    if (mayUnhide) FFieldLinks[static_cast<size_t>(column)].IsHidden = false;
  };
  // Every column of this operator that stands for one of child's matches.
  auto takeChildMatches = [&](TDVEAO* child, const TDVEIntegerArray& childMatches, bool mayUnhide, bool once) {
    int32_t count = 0;
    for (int32_t i = 0; i < FieldCount(); ++i) {
      const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(i)];
      // childMatches is in the child's numbering. If the right child matched its column 1 and
      // column 3 here links to that child with FieldNo 1, then 3 is taken.
      if (link.AO != child || !childMatches.IsValueExists(link.FieldNo)) continue;
      if (once && found.IsValueExists(i)) continue;
      take(i, mayUnhide);
      ++count;
    }
    return count;
  };

  if (fieldName != kAllFields) {
    int32_t count = 0;
    for (TDVEAO* child : {FLeftAO.get(), FRightAO.get()}) {
      if (child == nullptr) continue;
      TDVEIntegerArray childMatches(0, 10, 100);
      count += child->FieldExists(fieldName, tableName, unhide, &childMatches, false, match);
      // The returned number is dropped on purpose: the child's matches were already added to count
      // on the line above.
      takeChildMatches(child, childMatches, unhideHere, false);
    }
    // A select-list alias stands for its column only where no column has
    // the name: in SELECT k AS v, v the second item is the column v.
    for (const bool byAlias : {false, true}) {
      // The alias pass runs only when neither the children nor the first pass found anything.
      if (byAlias && count > 0) break;
      for (int32_t i = 0; i < FieldCount(); ++i) {
        const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(i)];
        const bool named = DVESameNameText(link.FieldName, fieldName) ||
                           ((byAlias || !link.IsAliased) && DVESameNameText(link.DisplayName, fieldName));
        if (!named) continue;
        if (!tableName.empty() && !QualifierNames(tableName, link.TableName, link.TableAlias, match)) continue;
        // A column already taken through a child is met again here by its own name and must not
        // raise the count. With column 3 found through a child, count stays 1.
        if (!found.IsValueExists(i)) {
          take(i, unhideHere);
          ++count;
        } else if (unhideHere) {
          FFieldLinks[static_cast<size_t>(i)].IsHidden = false;
        }
        // Stops at the first column of the name, even if it was already listed, so each pass adds
        // at most one column of this operator.
        break;
      }
    }
    return count;
  }

  int32_t count = 0;
  TDVEIntegerArray leftMatches(0, 10, 100);
  if (FLeftAO) FLeftAO->FieldExists(kAllFields, tableName, unhide, &leftMatches, false, match);
  // Left and expression columns are taken here in column order, the right child's afterwards. With
  // 0 and 1 from the left, 2 an expression and 3 and 4 from the right, the result is 0, 1, 2, 3,
  // 4, provided all match.
  for (int32_t i = 0; i < FieldCount(); ++i) {
    const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(i)];
    const bool matches = FIsAOTable || (DVESameNameText(tableName, FTableName) && link.IsExpression) ||
                         (FLeftAO && link.AO == FLeftAO.get() && leftMatches.IsValueExists(link.FieldNo));
    if (!matches) continue;
    // A grouping operator lists its columns for "*" but leaves their hidden state alone.
    take(i, unhideHere && !FIsAOGroupBy);
    ++count;
  }
  if (FRightAO) {
    TDVEIntegerArray rightMatches(0, 10, 100);
    FRightAO->FieldExists(kAllFields, tableName, unhide, &rightMatches, false, match);
    // A column matched above (an expression column) is not listed twice.
    count += takeChildMatches(FRightAO.get(), rightMatches, unhideHere, true);
  }
  return count;
}

// ---- Select list ----

void TDVEAO::SetResultFields(std::span<TDVESelectListItem> fieldRefs, bool distinct) {
  auto addColumn = [&](int32_t column, const std::u16string& displayName, bool aliased) {
    if (FResultFieldsOrder.IsValueExists(column)) {
      // The same column twice: each gets a link of its own, so that an alias
      // names one of them only.
      TDVEFieldLink copy = FFieldLinks[static_cast<size_t>(column)];
      // The copy must not inherit the first item's alias. In SELECT k AS v, k the second link
      // loses v and is then shown as k.
      if (copy.IsAliased) {
        copy.DisplayName.clear();
        copy.IsAliased = false;
      }
      column = AddFieldLink(copy);
    }
    FResultFieldsOrder.Append(column);
    // Fetched after AddFieldLink, since appending to the vector can move its elements and leave an
    // earlier reference dangling.
    TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(column)];
    if (!displayName.empty()) link.DisplayName = displayName;
    if (aliased) link.IsAliased = true;
  };
  if (fieldRefs.empty()) {
    FieldExists(kAllFields, u"", true, &FResultFieldsOrder, false);
  } else {
    for (TDVESelectListItem& item : fieldRefs) {
      const std::u16string name = item.AllFields ? std::u16string(kAllFields) : item.FieldName;
      if (item.IsExpression && item.ValueExpr != nullptr) {
        // Ownership is taken before the item's pointer is cleared and before any call that may
        // throw, so the expression has exactly one owner throughout.
        std::unique_ptr<TDVEExpression> expr(item.ValueExpr);
        item.ValueExpr = nullptr;
        // Binding comes before the type, size and precision calls, because the expression's nodes
        // get column types from the operator they are bound to.
        expr->AssignAO(this);
        TDVEFieldLink link;
        link.FieldName = item.Pseudonym.empty() ? MakeExpressionFieldName() : item.Pseudonym;
        link.DisplayName = link.FieldName;
        link.OriginalFieldName = link.FieldName;
        link.FieldType = expr->GetDataType();
        link.FieldSize = expr->GetDataSize();
        link.FieldPrecision = expr->GetPrecision();
        if (IsBLOBAdvancedFieldType(link.FieldType)) link.BLOBBlockSize = DVEDefaultBLOBBlockSize.load();
        // Pointing AO at this operator is harmless as long as Expr is set: GetFieldValue then
        // evaluates the expression and does not follow AO.
        link.AO = this;
        link.IsAliased = !item.Pseudonym.empty();
        link.IsExpression = true;
        link.IsAggregate = expr->IsAggregated();
        FExpressionsExists = true;
        if (link.IsAggregate) FAggregateExpressionsExists = true;
        // The move comes last because the lines above still read from expr. The link keeps a plain
        // pointer.
        link.Expr = AdoptExpression(std::move(expr));
        FResultFieldsOrder.Append(AddFieldLink(link));
        continue;
      }
      TDVEIntegerArray matches(0, 10, 100);
      FieldExists(name, item.TableName, true, &matches, false, item.QualifierMatch);
      if (matches.ItemCount == 0) throw EDVEException(10305, u"Cannot find field %s", {name});
      // Stays empty for "*" without an alias, so that each column it yields keeps its display name
      // or gets its field name in the loop at the end.
      const std::u16string displayName = !item.Pseudonym.empty() ? item.Pseudonym
                                         : name != kAllFields    ? item.FieldName
                                                                 : std::u16string();
      const bool aliased = !item.Pseudonym.empty();
      if (name != kAllFields) {
        // Where several columns have the name, the first match wins: left child, then right child,
        // then this operator's own.
        addColumn(matches.Items[0], displayName, aliased);
        continue;
      }
      for (int32_t m = 0; m < matches.ItemCount; ++m) {
        const int32_t column = matches.Items[m];
        // Beside other items "*" skips expression columns; otherwise it could pick up again the
        // one an earlier item has just added, as in SELECT k + 1, *. A lone "*" keeps them.
        if (fieldRefs.size() > 1 && FFieldLinks[static_cast<size_t>(column)].IsExpression) continue;
        addColumn(column, displayName, aliased);
      }
    }
  }
  for (int32_t p = 0; p < FResultFieldsOrder.ItemCount; ++p) {
    TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(FResultFieldsOrder.Items[p])];
    if (link.DisplayName.empty()) link.DisplayName = link.FieldName;
  }
  if (distinct) ApplyDistinct();
  // Fixed here so that columns SetOrderBy appends later fall outside the select list.
  FResultFieldCount = FResultFieldsOrder.ItemCount;
}

// ---- Order ----

std::u16string TDVEAO::ResultOrderFieldName(int32_t fieldNo) const {
  const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(fieldNo)];
  const std::u16string shown = link.DisplayName.empty() ? link.FieldName : link.DisplayName;
  // A column read straight from a source dataset goes by that dataset's field name, even when the
  // select list gave it an alias.
  if (link.Dataset != nullptr && link.Dataset != FResultDataset.get())
    return DatasetFieldName(*link.Dataset, link.FieldNo, shown);
  return shown;
}

void TDVEAO::SetOrderBy(std::span<const TDVESortSpecification> orderBySpecs, const std::u16string& orderByIndex) {
  FActivateIndexAfterMaterialize = true;
  // With a named index the sort items are not looked at and no order lists are made.
  if (!orderByIndex.empty()) {
    FResultIndexName = orderByIndex;
    return;
  }
  SizeResultOrderLists(static_cast<int32_t>(orderBySpecs.size()));
  for (size_t p = 0; p < orderBySpecs.size(); ++p) {
    const TDVESortSpecification& spec = orderBySpecs[p];
    int32_t key;
    // Positions count from 1, so zero or less means the item is given by name.
    if (spec.ColumnNumber <= 0) {
      // The name of a select-list alias sorts by that item, before any
      // column of the name (SELECT v * -1 AS v ... ORDER BY v).
      key = AliasedResultColumn(spec);
      if (key < 0) {
        TDVEIntegerArray matches(0, 10, 100);
        FieldExists(spec.ColumnName, spec.TableName, !FIsAOGroupBy, &matches, false, spec.QualifierMatch);
        if (matches.ItemCount == 0)
          throw EDVEException(30195, u"Column '%s' from ORDER BY clause not found", {spec.ColumnName});
        key = matches.Items[0];
      }
    } else {
      const int32_t k = spec.ColumnNumber - 1;
      // With three entries ORDER BY 3 gives k = 2 and passes, while ORDER BY 4 gives k = 3 and
      // throws.
      if (k >= FResultFieldsOrder.ItemCount)
        throw EDVEException(11666, u"Invalid field number in ORDER BY clause. FieldNo = %d, number of fields = %d",
                            {k, FResultFieldsOrder.ItemCount});
      key = FResultFieldsOrder.Items[k];
    }
    // A sort column that was not selected still has to be in the result table to be sorted on.
    // SELECT a ORDER BY b, with a as column 0 and b as column 1, makes the order 0, 1 while
    // FResultFieldCount stays 1.
    if (!FResultFieldsOrder.IsValueExists(key)) {
      FFieldLinks[static_cast<size_t>(key)].IsHidden = false;
      FResultFieldsOrder.Append(key);
    }
    SetResultOrderItem(static_cast<int32_t>(p), {.FieldNo = key,
                                                 .FieldName = ResultOrderFieldName(key),
                                                 .Descending = spec.Descending,
                                                 .CaseInsensitive = spec.CaseInsensitive});
  }
}

int32_t TDVEAO::AliasedResultColumn(const TDVESortSpecification& spec) const {
  // An alias belongs to no table, so a qualified item such as t.v cannot mean one.
  if (!spec.TableName.empty()) return -1;
  // Stops at the select-list count, which leaves out sort columns appended by earlier ORDER BY
  // items.
  for (int32_t p = 0; p < FResultFieldCount; ++p) {
    const int32_t column = FResultFieldsOrder.Items[p];
    const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(column)];
    if (link.IsAliased && DVESameNameText(link.DisplayName, spec.ColumnName)) return column;
  }
  return -1;
}

void TDVEAO::SetResultOrder(std::span<const TDVEResultOrderEntry> entries, bool activate) {
  SizeResultOrderLists(static_cast<int32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) SetResultOrderItem(static_cast<int32_t>(i), entries[i]);
  FActivateIndexAfterMaterialize = activate;
}

void TDVEAO::SizeResultOrderLists(int32_t count) {
  // FResultIndexFieldNumbers stands for all four lists and is created last, so a failure halfway
  // leaves it nil and the next call makes them all again. IsResultOrderRequested tests the same
  // pointer.
  if (!FResultIndexFieldNumbers) {
    FResultIndexFieldsList = std::make_unique<TDVEWideStringList>();
    FResultIndexAscDescFieldsList = std::make_unique<TDVEWideStringList>();
    FResultIndexCaseInsFieldsList = std::make_unique<TDVEWideStringList>();
    FResultIndexFieldNumbers = std::make_unique<TDVEIntegerArray>(0, 10, 100);
  }
  FResultIndexFieldsList->SetSize(count);
  FResultIndexAscDescFieldsList->SetSize(count);
  FResultIndexCaseInsFieldsList->SetSize(count);
  FResultIndexFieldNumbers->SetSize(count);
}

void TDVEAO::SetResultOrderItem(int32_t position, const TDVEResultOrderEntry& entry) {
  // The position must lie within the size set by SizeResultOrderLists. The mark words written
  // below have to match those the index string methods filter by.
  FResultIndexFieldNumbers->Items[position] = entry.FieldNo;
  FResultIndexFieldsList->SetStrings(position, entry.FieldName);
  FResultIndexAscDescFieldsList->SetStrings(position, entry.Descending ? u"DESC" : u"ASC");
  FResultIndexCaseInsFieldsList->SetStrings(position, entry.CaseInsensitive ? u"NO_CASE" : u"CASE");
}

// Afterwards no order counts as requested, and the index strings come back empty because JoinNames
// accepts nil lists.
void TDVEAO::FreeResultOrderLists() {
  FResultIndexFieldsList.reset();
  FResultIndexAscDescFieldsList.reset();
  FResultIndexCaseInsFieldsList.reset();
  FResultIndexFieldNumbers.reset();
}

std::u16string TDVEAO::ResultIndexFields() const {
  return JoinNames(FResultIndexFieldsList.get(), nullptr, u"");
}

std::u16string TDVEAO::ResultIndexDescFields() const {
  // For the keys a descending and b case-insensitive, the three strings are "a;b", "a" here, and
  // "b" for the case-insensitive ones.
  return JoinNames(FResultIndexFieldsList.get(), FResultIndexAscDescFieldsList.get(), u"DESC");
}

std::u16string TDVEAO::ResultIndexCaseInsFields() const {
  return JoinNames(FResultIndexFieldsList.get(), FResultIndexCaseInsFieldsList.get(), u"NO_CASE");
}

}  // namespace dve

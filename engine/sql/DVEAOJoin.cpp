// The join operator: its columns, the join columns and their checks, where
// an index is asked for, and the column resolution of NATURAL and USING
// joins.
#include "engine/sql/DVEAOJoin.h"

#include <algorithm>
#include <utility>

#include "engine/components/DVEDataSet.h"
#include "engine/components/DVELocalCursor.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEKeptRows.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVESelectList.h"
#include "engine/storage/DVEIndexKeyMap.h"

namespace dve {

namespace {

bool Contains(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool Contains(const TDVEIntegerArray& list, int32_t value) {
  return list.IndexOf(value) >= 0;
}

}  // namespace

bool DVEHasUsableJoinIndex(TDVECursor* cursor, const std::vector<std::u16string>& names) {
  if (!cursor) return false;
  TDVEIndexDefs* indexDefs = cursor->GetIndexDefs();
  if (!indexDefs) return false;
  for (int32_t i = 0; i < indexDefs->GetCount(); ++i) {
    const TDVEIndexDef* index = indexDefs->GetIndexDef(i);
    if (index->ColumnCount() == 0) continue;
    const TDVEIndexColumn& first = index->GetIndexColumn(0);
    for (const std::u16string& name : names) {
      if (!DVESameNameText(first.FieldName(), name)) continue;
      const int32_t fieldNo = cursor->FieldDefs ? cursor->FieldDefs->GetDefNumberByName(name) : -1;
      const bool isText =
          fieldNo >= 0 && IsStringAdvancedFieldType(cursor->FieldDefs->GetDef(fieldNo)->AdvancedFieldType);
      if (isText && first.CaseInsensitive) continue;
      return true;
    }
  }
  return false;
}

TDVEAOJoin::TDVEAOJoin(TDVEBaseSession* session, TDVESQLParams* params, std::unique_ptr<TDVEAO> leftChild,
                       std::unique_ptr<TDVEAO> rightChild, TDVEJoinType joinType, bool isNatural, bool isUsing,
                       const TDVEFields* fieldList1, const TDVEFields* fieldList2)
    : TDVEAO(session, params, std::move(leftChild), std::move(rightChild), u"", u"", u""),
      FDekart(joinType == ajtCross),
      FOuterJoin(joinType == ajtLeftOuter || joinType == ajtRightOuter || joinType == ajtFullOuter),
      FInnerJoin(joinType == ajtInner),
      FIsNatural(isNatural),
      FUsing(isUsing),
      FJoinType(joinType) {
  if (!FDekart && !FIsNatural) {
    const int32_t count1 = fieldList1 ? fieldList1->ItemCount() : 0;
    const int32_t count2 = fieldList2 ? fieldList2->ItemCount() : 0;
    if (count1 != count2)
      throw EDVEException(10330, u"Error - different lists length. L1 = %d, L2 = %d", {count1, count2});
  }
  AddChildColumns(FLeftAO.get(), false);
  AddChildColumns(FRightAO.get(), FIsNatural && !FDekart);
  if (!FDekart && !FIsNatural) {
    if (fieldList1) ResolveJoinFields(*fieldList1, FFields1, 10331);
    if (fieldList2) ResolveJoinFields(*fieldList2, FFields2, 10332);
  }
  if (!FDekart) CheckAndOrderPairs();
  RefreshFieldNames();
  if (!FDekart) ChooseIndexRequests();
}

TDVEAOJoin::~TDVEAOJoin() {
  // The filter cursor must not keep a filter whose constants the join
  // forgets; the children go after this body.
  ReleaseChildLinks();
}

void TDVEAOJoin::AddChildColumns(TDVEAO* child, bool collectNatural) {
  if (!child) return;
  const int32_t leftCount = FieldCount();
  for (int32_t k = 0; k < child->FieldCount(); ++k) {
    TDVEFieldLink link = LinkToChildColumn(*child, k);
    link.OriginalFieldName = link.FieldName;
    link.IsHidden = child->FieldLink(k).IsHidden;
    const int32_t r = AddFieldLink(link);
    if (!collectNatural) continue;
    const std::u16string name = link.FieldName;
    for (int32_t j = 0; j < leftCount; ++j) {
      if (!DVESameNameText(FieldLink(j).FieldName, name)) continue;
      FFields1.push_back(j);
      FFields2.push_back(r);
      FieldLink(j).IsHidden = false;
      FieldLink(r).IsHidden = false;
      FLeftAO->FieldExists(name, u"", true, nullptr, false);
      FRightAO->FieldExists(name, u"", true, nullptr, false);
    }
  }
}

void TDVEAOJoin::ResolveJoinFields(const TDVEFields& list, std::vector<int32_t>& fields, int32_t errorCode) {
  // A USING list names its column once per side: take the match of that
  // side. Otherwise an ambiguous name takes its first (left) match, so that
  // the two lists stay pairs.
  TDVEAO* side = FUsing ? (&fields == &FFields1 ? FLeftAO.get() : FRightAO.get()) : nullptr;
  for (int32_t i = 0; i < list.ItemCount(); ++i) {
    const TDVESelectListItem& item = list.Items[static_cast<size_t>(i)];
    TDVEIntegerArray matches(0, 10, 100);
    const int32_t count = FieldExists(item.FieldName, item.TableName, true, &matches, false, item.QualifierMatch);
    if (count == 0 || matches.ItemCount == 0)
      throw EDVEException(errorCode,
                          u"Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, "
                          u"FieldExists = %d",
                          {item.TableName, item.FieldName, i, count});
    int32_t chosen = matches.Items[0];
    for (int32_t m = 0; side && m < matches.ItemCount; ++m) {
      if (FieldLink(matches.Items[m]).AO != side) continue;
      chosen = matches.Items[m];
      break;
    }
    fields.push_back(chosen);
  }
}

void TDVEAOJoin::CheckAndOrderPairs() {
  if (FFields1.empty())
    throw EDVEException(10333, u"Empty field list, item count = %d", {static_cast<int32_t>(FFields1.size())});
  for (size_t i = 0; i < FFields1.size(); ++i) {
    const TDVEFieldLink& l1 = FieldLink(FFields1[i]);
    const TDVEFieldLink& l2 = FieldLink(FFields2[i]);
    if (l1.AO == l2.AO)
      throw EDVEException(10334,
                          u"Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, "
                          u"No2 = %d.",
                          {l1.FieldName, l2.FieldName, FFields1[i], FFields2[i]});
    if (l1.AO == FRightAO.get()) std::swap(FFields1[i], FFields2[i]);
    FFieldNames1.push_back(FieldLink(FFields1[i]).FieldName);
    FFieldNames2.push_back(FieldLink(FFields2[i]).FieldName);
  }
}

bool TDVEAOJoin::TableChildHasUsableIndex(TDVEAO* child, const std::vector<std::u16string>& names) const {
  if (!child || !child->IsAOTable() || !child->ResultDataset()) return false;
  return DVEHasUsableJoinIndex(child->ResultDataset()->Handle(), names);
}

void TDVEAOJoin::ChooseIndexRequests() {
  std::vector<int32_t> left;
  std::vector<int32_t> right;
  for (size_t i = 0; i < FFields1.size(); ++i) {
    left.push_back(FieldLink(FFields1[i]).FieldNo);
    right.push_back(FieldLink(FFields2[i]).FieldNo);
  }
  switch (FJoinType) {
    case ajtInner:
    case ajtFullOuter:
      if (TableChildHasUsableIndex(FLeftAO.get(), FFieldNames1)) return;
      if (TableChildHasUsableIndex(FRightAO.get(), FFieldNames2)) return;
      RequestResultOrder(*FLeftAO, left, FFieldNames1);
      return;
    case ajtLeftOuter:
      if (!TableChildHasUsableIndex(FRightAO.get(), FFieldNames2)) RequestResultOrder(*FRightAO, right, FFieldNames2);
      return;
    case ajtRightOuter:
      if (!TableChildHasUsableIndex(FLeftAO.get(), FFieldNames1)) RequestResultOrder(*FLeftAO, left, FFieldNames1);
      return;
    case ajtCross:
      return;
  }
}

void TDVEAOJoin::RequestResultOrder(TDVEAO& child, const std::vector<int32_t>& childFieldNos,
                                    const std::vector<std::u16string>& names) {
  std::vector<TDVEResultOrderEntry> entries;
  for (size_t i = 0; i < childFieldNos.size(); ++i)
    entries.push_back(
        {.FieldNo = childFieldNos[i], .FieldName = names[i], .Descending = false, .CaseInsensitive = false});
  child.SetResultOrder(entries, false);
  // The join searches the child's rows only once they are all in.
  child.AllowIndexAfterRows(true);
}

bool TDVEAOJoin::KeysOfOneIntegerType() const {
  if (FFields1.empty() || FFields1.size() != FFields2.size()) return false;
  for (size_t i = 0; i < FFields1.size(); ++i) {
    const TDVEBaseFieldType left = AdvancedFieldTypeToBaseFieldType(FieldLink(FFields1[i]).FieldType);
    const TDVEBaseFieldType right = AdvancedFieldTypeToBaseFieldType(FieldLink(FFields2[i]).FieldType);
    if (left != right || !IsIntegerBaseFieldType(left)) return false;
  }
  return true;
}

bool TDVEAOJoin::ReadsChildInPlace() const {
  if (!DVEJoinRowsInPlace.load() || (FJoinType != ajtLeftOuter && FJoinType != ajtRightOuter)) return false;
  // A tree that runs again, or a TOP that stops before the last row, reads
  // its children's results again or not whole.
  if (FParametrized || FRestartMaterialization || IsTopRequested() || FSubQuery || FExternalFieldNodes) return false;
  // Per row this join only finds the matches and writes the row: no
  // condition or computed column of its own can fail between the rows of
  // the side read in place.
  if ((FFilterExpr && !FFilterExpr->IsEmpty()) || (FMatchCondition && !FMatchCondition->IsEmpty())) return false;
  for (const TDVEFieldLink& link : FFieldLinks)
    if (link.Expr != nullptr) return false;
  return KeysOfOneIntegerType();
}

bool TDVEAOJoin::CanHandOnRows() const {
  if (FDekart || FJoinType == ajtFullOuter || FIsRootAO || FSubQuery) return false;
  // Nothing but the reader's scan looks at the rows: no order, copy, TOP or
  // DISTINCT of their own, no outer columns of a sub-query bound to them.
  if (FDistinctApplied || IsTopRequested() || IsResultOrderRequested() || !FResultTableName.empty() ||
      FResultTableRequired || FExternalFieldNodes || FExternalFieldNodesLinkedToSubQueryAO)
    return false;
  if ((FFilterExpr && !FFilterExpr->IsEmpty()) || (FMatchCondition && !FMatchCondition->IsEmpty())) return false;
  for (const TDVEFieldLink& link : FFieldLinks)
    if (link.Expr != nullptr || link.IsAggregate) return false;
  return KeysOfOneIntegerType();
}

void TDVEAOJoin::BeforeChildrenExecute() {
  FHandsRowsForward = !FDekart && ChooseRowsForward();
  if (FDekart || !ReadsChildInPlace()) return;
  TDVEAO* preserved = FJoinType == ajtLeftOuter ? FLeftAO.get() : FRightAO.get();
  if (dynamic_cast<TDVEAOJoin*>(preserved) != nullptr) preserved->OfferRowsInPlace();
}

int32_t TDVEAOJoin::FieldExists(const std::u16string& fieldName, const std::u16string& tableName, bool unhide,
                                TDVEIntegerArray* fieldNumbers, bool unhideChildrenOnly, TDVEQualifierMatch match) {
  // A column found below is one of this join's columns with the same table
  // name and alias: where none has the qualifier, neither side is searched.
  // In a chain of joins a qualified column is then looked for in the joins
  // that hold its table, not in every join below the one that asks.
  if (!tableName.empty() && fieldName != u"*" && !HasColumnOfTable(tableName, match)) return 0;
  if ((!FIsNatural && !FUsing) || fieldName == u"*")
    return TDVEAO::FieldExists(fieldName, tableName, unhide, fieldNumbers, unhideChildrenOnly, match);
  TDVEIntegerArray leftMatches(0, 10, 100);
  TDVEIntegerArray rightMatches(0, 10, 100);
  if (FLeftAO) FLeftAO->FieldExists(fieldName, tableName, unhide, &leftMatches, false, match);
  if (FRightAO) FRightAO->FieldExists(fieldName, tableName, unhide, &rightMatches, false, match);
  std::vector<int32_t> counted;
  for (int32_t i = 0; i < FieldCount(); ++i) {
    const TDVEFieldLink& link = FieldLink(i);
    const bool ownExpression =
        tableName.empty() && link.IsExpression && link.AO == this &&
        (DVESameNameText(link.FieldName, fieldName) || DVESameNameText(link.DisplayName, fieldName));
    const bool fromLeft = link.AO && link.AO == FLeftAO.get() && Contains(leftMatches, link.FieldNo);
    if (ownExpression || fromLeft) counted.push_back(i);
  }
  // The right join columns stand behind their left partners.
  for (int32_t i = 0; i < FieldCount(); ++i) {
    const TDVEFieldLink& link = FieldLink(i);
    if (link.AO && link.AO == FRightAO.get() && Contains(rightMatches, link.FieldNo) && !Contains(FFields2, i))
      counted.push_back(i);
  }
  for (int32_t i : counted) {
    if (fieldNumbers) fieldNumbers->Append(i);
    if (unhide && !unhideChildrenOnly) FieldLink(i).IsHidden = false;
  }
  return static_cast<int32_t>(counted.size());
}

void TDVEAOJoin::AddMatchCondition(std::unique_ptr<TDVEExpression> condition) {
  if (!condition || condition->IsEmpty()) return;
  if (!FMatchCondition) {
    FMatchCondition = std::move(condition);
    FMatchCondition->SetCaseInsensitive(FCaseInsensitive);
  } else {
    FMatchCondition->AddJoinCondition(condition.get());
  }
  // Bound now, so that the children keep the columns it reads in their
  // results; 30197 for a column found nowhere or twice.
  FMatchCondition->AssignAO(this);
}

}  // namespace dve

// The sub-query expression node: lazy preparation, the kept result of an
// uncorrelated query, the runs of a correlated one, and the forms decided on
// a result (scalar, IN, EXISTS, ANY, ALL).
#include "engine/sql/DVEExprNodeSubQuery.h"

#include <string>

#include "engine/components/DVETable.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEVariantCompare.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVERelOperators.h"
#include "engine/sql/DVESQLCommand.h"

namespace dve {

TDVEExprNodeSubQuery::TDVEExprNodeSubQuery(TDVEExpression* parentExpr, TDVEDataOperator op,
                                           std::unique_ptr<TDVESQLCommand> query, bool bNot,
                                           std::unique_ptr<TDVEExprNode> sourceNode,
                                           TDVEDataOperator comparisonOperator, bool caseInsensitive, bool partialKey)
    : TDVEExprNode(parentExpr, op, caseInsensitive, partialKey),
      FQuery(std::move(query)),
      FNot(bNot),
      FComparisonOperator(comparisonOperator) {
  if (!sourceNode && op != doSubQuery && op != doSubQueryEXISTS)
    throw EDVEException(kDVESubQueryWithoutOperandError, u"Error parsing subquery - no argumnet passed");
  if (sourceNode) AddChild(std::move(sourceNode));
}

TDVEExprNodeSubQuery::TDVEExprNodeSubQuery(TDVEExpression* parentExpr, bool caseInsensitive, bool partialKey)
    : TDVEExprNode(parentExpr, caseInsensitive, partialKey) {}

TDVEExprNodeSubQuery::~TDVEExprNodeSubQuery() = default;

bool TDVEExprNodeSubQuery::Correlated() {
  PrepareWhenNeeded();
  return FCorrelated;
}

TDVEAO& TDVEExprNodeSubQuery::RootAO(int32_t nativeCode) const {
  TDVEAO* root = FQuery ? FQuery->SubQueryRootAO() : nullptr;
  if (!root) throw EDVEException(nativeCode, u"Nil pointer occured");
  return *root;
}

TDVESQLCommand* TDVEExprNodeSubQuery::Query() {
  if (!FQuery && FParsedQuery) {
    FQuery = FParsedQuery->MakeCopy(FParsedQuery->Session(), FParsedQuery->LParams);
    if (FContextPassed) PassContext();
  }
  return FQuery.get();
}

void TDVEExprNodeSubQuery::KeepParsedQuery() {
  if (!FParsedQuery && FQuery) FParsedQuery = FQuery->MakeCopy(FQuery->Session(), FQuery->LParams);
}

void TDVEExprNodeSubQuery::PassContext() {
  FQuery->LStoredFunction = LParentExpr->StoredFunction();
  FQuery->LParams = LParentExpr->LocalParams();
  FQuery->RefreshDatabaseParams(LParentExpr->Session());
  FQuery->UpdateExpressionParams();
}

void TDVEExprNodeSubQuery::PrepareSubQueryNode() {
  if (!Query()) throw EDVEException(12422, u"Nil pointer occured");
  // Building the tree moves the query's conditions into its operators: a
  // copy of this node is made from the query as it was parsed.
  KeepParsedQuery();
  FCorrelated = FQuery->PrepareSubQuery(Operator == doSubQueryIN);
  TDVEAO& root = RootAO(12422);
  FResultFieldNo = root.GetFirstResultFieldNo();
  if (Operator == doSubQuery) {
    FDataType = root.GetFieldType(FResultFieldNo);
    FDataSize = root.GetFieldSize(FResultFieldNo);
  } else {
    FDataType = aftBoolean;
    FDataSize = 0;
  }
  FBaseType = AdvancedFieldTypeToBaseFieldType(FDataType);
  Value->Clear(FBaseType);
  FResultDatasetFieldNo = -1;
  FPrepared = true;
  if (FCorrelated) return;
  // IN, ANY and ALL search the one result again for every outer row.
  if (SourceNode()) root.RequireResultTable();
  FQuery->ExecuteSubQuery();
  if (SourceNode()) return;
  EvaluateSubQuery(false);
  // A scalar value is read as a truth value only when one is asked for: a
  // text value need not be one.
  if (Operator == doSubQueryEXISTS) FResult = Value->AsBoolean();
}

void TDVEExprNodeSubQuery::ExecuteForOuterRow() {
  RootAO(12423);
  if (!LAO && !FCursorBound) throw EDVEException(12425, u"Nil pointer occured");
  FQuery->ExecuteSubQuery();
}

bool TDVEExprNodeSubQuery::CompareWith(const TDVEVariant& left, const TDVEVariant& right, bool& nullCompared) const {
  if (left.IsNull() || right.IsNull()) {
    nullCompared = true;
    return false;
  }
  // IN compares case-sensitively whatever the node's flag, as IN over a list
  // does and as the key search of an indexed result finds; ANY and ALL as
  // their comparison operator.
  const bool in = Operator == doSubQueryIN;
  const TDVECompareResult s = left.Compare(
      right,
      {.TrueFalseNullLogic = true, .CaseInsensitive = !in && FCaseInsensitive, .PartialKey = !in && FPartialKey});
  return DVECompareResultSatisfies(FComparisonOperator, s);
}

TDVEExprNodeSubQuery::TFound TDVEExprNodeSubQuery::Contains(TDVEVariant& value) {
  TDVEAO& root = RootAO(12423);
  if (FResultDatasetFieldNo < 0) FResultDatasetFieldNo = root.GetFirstResultDatasetFieldNo();
  auto* table = dynamic_cast<TDVETable*>(root.ResultDataset());
  TDVEVariant row;
  if (root.IsMaterialized() && table && table->Active() && !table->IndexName().empty() &&
      root.ResultIndexHoldsOrder()) {
    // The result is ordered by its first column: a key search finds the
    // value. The index may go on with further columns (a table's own index
    // serving the order), which the search leaves open.
    table->SetKey();
    table->SetFieldValue(value, FResultDatasetFieldNo, false);
    table->SetKeyFieldCount(1);
    if (table->GotoKey()) return TFound::Yes;
    // NULL is the lowest key: a NULL row, if any, comes first.
    root.First();
    if (root.Eof()) return TFound::No;
    root.GetFieldValue(row, FResultFieldNo, true, true);
    return row.IsNull() ? TFound::Unknown : TFound::No;
  }
  bool nullCompared = false;
  for (root.First(); !root.Eof(); root.Next()) {
    root.GetFieldValue(row, FResultFieldNo, true, true);
    if (CompareWith(value, row, nullCompared)) return TFound::Yes;
  }
  return nullCompared ? TFound::Unknown : TFound::No;
}

bool TDVEExprNodeSubQuery::Quantified(bool all, bool& nullCompared) {
  TDVEAO& root = RootAO(12423);
  nullCompared = false;
  root.First();
  if (root.Eof()) return all;
  TDVEVariant source;
  source.Assign(&SourceNode()->GetDataValue(), true, true);
  TDVEVariant row;
  for (; !root.Eof(); root.Next()) {
    root.GetFieldValue(row, FResultFieldNo, true, true);
    bool nullHere = false;
    const bool holds = CompareWith(source, row, nullHere);
    if (nullHere) {
      nullCompared = true;
      continue;
    }
    if (holds != all) return holds;  // the deciding row
  }
  return all;
}

void TDVEExprNodeSubQuery::EvaluateSubQuery(bool booleanOnly) {
  switch (Operator) {
    case doSubQuery: {
      TDVEAO& root = RootAO(12423);
      root.First();
      if (root.Eof()) {
        Value->Clear(FBaseType);
      } else {
        // Further rows are not looked at.
        root.GetFieldValue(*Value, FResultFieldNo, true, true);
      }
      return;
    }
    case doSubQueryEXISTS: {
      TDVEAO& root = RootAO(12423);
      root.First();
      const bool exists = !root.Eof() != FNot;
      if (booleanOnly)
        FResult = exists;
      else
        Value->SetAsBoolean(exists);
      return;
    }
    case doSubQueryIN: {
      TDVEAO& root = RootAO(12423);
      root.First();
      // An empty result holds no value; otherwise NULL is in no result nor
      // outside one, and a value not found where a row is NULL is unknown
      // too: neither IN nor NOT IN holds.
      TFound found = TFound::No;
      if (!root.Eof()) {
        TDVEVariant& value = SourceNode()->GetDataValue();
        found = value.IsNull() ? TFound::Unknown : Contains(value);
      }
      FResult = found != TFound::Unknown && (found == TFound::Yes) != FNot;
      if (booleanOnly) return;
      if (found == TFound::Unknown)
        Value->Clear(bftLogical);
      else
        Value->SetAsBoolean(FResult);
      return;
    }
    case doSubQueryANY:
    case doSubQueryALL: {
      const bool all = Operator == doSubQueryALL;
      bool nullCompared = false;
      const bool holds = Quantified(all, nullCompared);
      // Unknown: no row decided, and a NULL was compared.
      const bool unknown = nullCompared && holds == all;
      FResult = holds != FNot;
      if (booleanOnly) return;
      if (unknown)
        Value->Clear(bftLogical);
      else
        Value->SetAsBoolean(FResult);
      return;
    }
    default:
      throw EDVEException(12383, u"Unknown operator: '%s'", {GetOperatorName(Operator)});
  }
}

TDVEVariant& TDVEExprNodeSubQuery::GetDataValue() {
  PrepareWhenNeeded();
  if (FCorrelated) {
    ExecuteForOuterRow();
    EvaluateSubQuery(false);
  } else if (Operator != doSubQuery) {
    EvaluateSubQuery(false);
  }
  return *Value;
}

bool TDVEExprNodeSubQuery::GetBooleanValue() {
  PrepareWhenNeeded();
  if (FCorrelated) ExecuteForOuterRow();
  if (Operator == doSubQuery) {
    if (FCorrelated) EvaluateSubQuery(false);
    FResult = !Value->IsNull() && Value->AsBoolean();
  } else if (FCorrelated || SourceNode()) {
    EvaluateSubQuery(true);
  }
  return FResult;
}

std::vector<TDVEExprNodeField*> TDVEExprNodeSubQuery::OuterFields() {
  std::vector<TDVEExprNodeField*> fields;
  PrepareWhenNeeded();
  if (!FCorrelated) return fields;
  if (TDVEExternalFieldNodes* outer = RootAO(12423).ExternalFieldNodes())
    for (const std::unique_ptr<TDVEExprNode>& node : outer->FieldNodes)
      if (auto* field = dynamic_cast<TDVEExprNodeField*>(node.get())) fields.push_back(field);
  return fields;
}

bool TDVEExprNodeSubQuery::CanBeAssigned(TDVEAO* ao) {
  LUnassigned = nullptr;
  if (!TDVEExprNode::CanBeAssigned(ao)) return false;
  for (TDVEExprNodeField* field : OuterFields()) {
    if (field->CanBeAssigned(ao)) continue;
    LUnassigned = field;
    return false;
  }
  return true;
}

bool TDVEExprNodeSubQuery::ExtractAllExternalFieldNodes(TDVEExternalFieldNodes& nodes, TDVEAO* ao) {
  bool found = TDVEExprNode::ExtractAllExternalFieldNodes(nodes, ao);
  if (OuterFields().empty()) return found;
  for (std::unique_ptr<TDVEExprNode>& node : RootAO(12423).ExternalFieldNodes()->FieldNodes) {
    auto* field = dynamic_cast<TDVEExprNodeField*>(node.get());
    if (!field || field->CanBeAssigned(ao)) continue;
    // The enclosing query sets the constant before it runs this one.
    auto constant = std::make_unique<TDVEExprNodeConst>(field->ParentExpr(), true, false);
    nodes.ConstNodes.push_back(constant.get());
    nodes.FieldNodes.push_back(std::move(node));
    node = std::move(constant);
    found = true;
  }
  return found;
}

void TDVEExprNodeSubQuery::CheckInvalidFieldNames() {
  // The column the last placement found no operator for, before the left
  // operand's.
  if (LUnassigned) LUnassigned->CheckInvalidFieldNames();
  TDVEExprNode::CheckInvalidFieldNames();
}

void TDVEExprNodeSubQuery::AssignAO(TDVEAO* ao) {
  LAO = ao;
  if (TDVEExprNode* source = SourceNode()) source->AssignAO(ao);
  PrepareWhenNeeded();
  if (FCorrelated && ao) ao->AssignExternalFieldNodes(&RootAO(12423));
}

void TDVEExprNodeSubQuery::AssignCursor(TDVECursor* cursor) {
  PrepareWhenNeeded();
  if (FCorrelated) {
    RootAO(12423).SetExternalFieldNodesCursor(cursor);
    FCursorBound = cursor != nullptr;
  }
  if (TDVEExprNode* source = SourceNode()) {
    try {
      source->AssignCursor(cursor);
    } catch (const EDVEException&) {
      // The left operand may name a column the operator gives, not the
      // cursor; AssignAO binds it.
    }
  }
}

void TDVEExprNodeSubQuery::AssignCursorBuffer(uint8_t* buffer) {
  PrepareWhenNeeded();
  if (FCorrelated) RootAO(12423).SetExternalFieldNodesCursorBuffer(buffer);
  if (TDVEExprNode* source = SourceNode()) source->AssignCursorBuffer(buffer);
}

TDVEAdvancedFieldType TDVEExprNodeSubQuery::GetDataType() {
  PrepareWhenNeeded();
  return FDataType;
}

int32_t TDVEExprNodeSubQuery::GetDataSize() {
  PrepareWhenNeeded();
  return FDataSize;
}

std::unique_ptr<TDVEExprNode> TDVEExprNodeSubQuery::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  return std::unique_ptr<TDVEExprNode>(new TDVEExprNodeSubQuery(parentExpr, FCaseInsensitive, FPartialKey));
}

void TDVEExprNodeSubQuery::Assign(const TDVEExprNode* source) {
  const auto* s = dynamic_cast<const TDVEExprNodeSubQuery*>(source);
  if (!s) {
    TDVEExprNode::Assign(source);  // raises for a nil source or another class
    return;
  }
  // The query as read is shared; a source that kept none has its query
  // copied, first, so that a failing copy leaves this node as it was.
  std::shared_ptr<TDVESQLCommand> parsed = s->FParsedQuery;
  if (!parsed && s->FQuery) parsed = s->FQuery->MakeCopy(s->FQuery->Session(), s->FQuery->LParams);
  TDVEExprNode::Assign(source);  // the left operand, the operator and the flags
  FQuery.reset();
  FParsedQuery = std::move(parsed);
  FContextPassed = false;
  FNot = s->FNot;
  FComparisonOperator = s->FComparisonOperator;
  ResetPreparation();
}

void TDVEExprNodeSubQuery::ResetPreparation() {
  FResult = false;
  FCorrelated = false;
  FPrepared = false;
  FCursorBound = false;
  FDataType = aftUnknown;
  FBaseType = bftUnknown;
  FDataSize = 0;
  FResultFieldNo = -1;
  FResultDatasetFieldNo = -1;
  LAO = nullptr;
  LUnassigned = nullptr;
}

void TDVEExprNodeSubQuery::Unprepare() {
  if (!FPrepared || !FParsedQuery) return;
  // The next use makes the query anew from the query as read.
  FQuery.reset();
  ResetPreparation();
}

void TDVEExprNodeSubQuery::UpdateExpressionParams() {
  if (LParentExpr) {
    // A query not made yet takes the context when it is made.
    FContextPassed = true;
    if (FQuery) PassContext();
  }
  TDVEExprNode::UpdateExpressionParams();
}

}  // namespace dve

// The operations of the base operator that let a tree run again with new
// inputs: walking every expression of a subtree, collecting its parameter
// nodes, and the links of a correlated sub-query to the query around it
// (its outer-column nodes, bound by the outer operator, and the constants
// that stand for them inside the sub-query).
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/components/DVEDataSet.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEExprNodes.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVERelOperators.h"

namespace dve {

namespace {

TDVEAOTable* AsTable(TDVEAO* ao) {
  return ao && ao->IsAOTable() ? static_cast<TDVEAOTable*>(ao) : nullptr;
}

// The positions GetNextExpression walks in a subtree: the columns, the
// filter, a table operator's source SQL filter, then the children's. Kept
// for every operator of the subtree, counted in one pass.
int32_t ExpressionPositionCount(const TDVEAO& ao, TDVEAO::TPositionCounts& counts) {
  int32_t count = ao.FieldCount() + (ao.IsAOTable() ? 2 : 1);
  for (const TDVEAO* child : {ao.LeftAO(), ao.RightAO()})
    if (child) count += ExpressionPositionCount(*child, counts);
  counts[&ao] = count;
  return count;
}

}  // namespace

TDVEExpression* TDVEAO::GetNextExpression(int32_t& position, bool nested, TDVEAO*& owner) {
  // The subtrees' sizes once for this step, not again at every operator on
  // the way down: a chain of joins would count the joins below each one.
  TPositionCounts counts;
  ExpressionPositionCount(*this, counts);
  return NextExpression(position, nested, owner, counts);
}

TDVEExpression* TDVEAO::NextExpression(int32_t& position, bool nested, TDVEAO*& owner, const TPositionCounts& counts) {
  owner = nullptr;
  const int32_t fieldCount = FieldCount();
  if (!nested) {
    while (position < fieldCount) {
      const TDVEFieldLink& link = FieldLink(position++);
      if (link.IsExpression && link.Expr) {
        owner = this;
        return link.Expr;
      }
    }
  }
  if (position <= fieldCount) {
    position = fieldCount + 1;
    if (FFilterExpr) {
      owner = this;
      return FFilterExpr.get();
    }
  }
  int32_t own = fieldCount + 1;
  if (IsAOTable()) {
    own = fieldCount + 2;
    if (position < own) {
      position = own;
      if (TDVEExpression* filter = SourceSQLFilter()) {
        owner = this;
        return filter;
      }
    }
  }
  // Each child's range covers its whole subtree, so that every operator
  // below is reached whatever filters lie on the way.
  int32_t start = own;
  for (TDVEAO* child : {FLeftAO.get(), FRightAO.get()}) {
    if (!child) continue;
    const int32_t range = counts.at(child);
    if (position < start + range) {
      int32_t relative = std::max(position - start, 0);
      if (TDVEExpression* e = child->NextExpression(relative, true, owner, counts)) {
        position = start + relative;
        return e;
      }
      position = start + range;
    }
    start += range;
  }
  owner = nullptr;
  return nullptr;
}

void TDVEAO::MoveParamNodes(std::vector<TDVEExprNode*>& nodeList) {
  if (FParamNodes) {
    // A child's nodes may be on the root's list as well (the root's walk
    // reaches the children's filters): each node once.
    for (TDVEExprNode* node : *FParamNodes)
      if (std::find(nodeList.begin(), nodeList.end(), node) == nodeList.end()) nodeList.push_back(node);
    FParamNodes.reset();
  }
  if (FLeftAO) FLeftAO->MoveParamNodes(nodeList);
  if (FRightAO) FRightAO->MoveParamNodes(nodeList);
}

bool TDVEAO::FindExternalFieldNodes() {
  int32_t position = 0;
  TDVEAO* owner = nullptr;
  auto nodes = FExternalFieldNodes ? std::move(FExternalFieldNodes) : std::make_unique<TDVEExternalFieldNodes>();
  while (TDVEExpression* e = GetNextExpression(position, false, owner)) e->ExtractAllExternalFieldNodes(*nodes, owner);
  if (!nodes->FieldNodes.empty()) FExternalFieldNodes = std::move(nodes);
  return FExternalFieldNodes != nullptr;
}

void TDVEAO::AssignExternalFieldNodes(TDVEAO* subQueryAO) {
  if (!subQueryAO || !subQueryAO->FExternalFieldNodes) return;
  TDVEAOTable* table = AsTable(this);
  for (std::unique_ptr<TDVEExprNode>& node : subQueryAO->FExternalFieldNodes->FieldNodes) {
    auto* field = dynamic_cast<TDVEExprNodeField*>(node.get());
    if (!field) continue;
    if (table) {
      TDVEIntegerArray matches(0, 10, 100);
      field->FindIn(*this, true, &matches, false);
      if (matches.ItemCount == 0 && FDefersOuterColumns) continue;
      if (matches.ItemCount == 0)
        throw EDVEException(12432, u"Cannot find field %s in table %s", {field->FieldName(), field->TableName()});
      if (FieldLink(matches.Items[0]).IsExpression) {
        field->AssignAO(this);
      } else {
        try {
          TDVECursor* cursor = table->SourceDataset() ? table->SourceDataset()->Handle() : nullptr;
          field->AssignCursor(cursor);
        } catch (const EDVEException& e) {
          throw EDVEException(12433, u"Cannot find field %s in table %s",
                              {field->FieldName(), field->TableName() + u"\r\n" + e.Message()});
        }
      }
    } else {
      field->AssignAO(this);
    }
    field->SetDoNotReassign(true);
    if (!FExternalFieldNodesLinkedToSubQueryAO)
      FExternalFieldNodesLinkedToSubQueryAO = std::make_unique<std::vector<TDVEExprNodeField*>>();
    FExternalFieldNodesLinkedToSubQueryAO->push_back(field);
  }
}

// SetCursorBufferInExternalFieldNodesLinkedToSubQueryAO is the table
// operator's (DVEAOTable.cpp): only it reads a cursor's record buffer.

void TDVEAO::SetExternalFieldNodesCursor(TDVECursor* cursor) {
  if (!FExternalFieldNodes || !cursor) return;
  const uint32_t tableCRC = DVECalcWideStringCRC(cursor->TableName, true);
  for (std::unique_ptr<TDVEExprNode>& node : FExternalFieldNodes->FieldNodes) {
    auto* field = dynamic_cast<TDVEExprNodeField*>(node.get());
    // Two names of equal checksum are not one table: the text must agree.
    if (!field || field->TableNameCRC() != tableCRC || !DVESameNameText(field->TableName(), cursor->TableName))
      continue;
    if (cursor->Session != LSession) continue;
    try {
      field->AssignCursor(cursor);
      field->SetDoNotReassign(true);
    } catch (const EDVEException&) {
      // A column the cursor lacks stays bound as it was; the sub-query's own
      // binding reports it when it is read.
    }
  }
}

void TDVEAO::SetExternalFieldNodesCursorBuffer(uint8_t* buffer) {
  if (!FExternalFieldNodes) return;
  for (std::unique_ptr<TDVEExprNode>& node : FExternalFieldNodes->FieldNodes)
    if (node) node->AssignCursorBuffer(buffer);
}

int32_t TDVEAO::GetFirstResultFieldNo() const {
  if (FResultFieldsOrder.ItemCount == 0) return -1;
  return FResultFieldsOrder.Items[0];
}

int32_t TDVEAO::GetFirstResultDatasetFieldNo() const {
  if (FResultFieldsOrder.ItemCount == 0) return -1;
  return FieldLink(FResultFieldsOrder.Items[0]).FieldNo;
}

void TDVEAO::SetupSubQuery() {
  if (FLeftAO) FLeftAO->SetupSubQuery();
  if (FRightAO) FRightAO->SetupSubQuery();
  FSubQuery = true;
  FParametrized = true;
}

void TDVEAO::SetExternalFieldValues() {
  if (!FExternalFieldNodes) return;
  std::vector<TDVEExprNode*>& constants = FExternalFieldNodes->ConstNodes;
  for (size_t k = 0; k < FExternalFieldNodes->FieldNodes.size() && k < constants.size(); ++k) {
    TDVEVariant& value = FExternalFieldNodes->FieldNodes[k]->GetDataValue();
    constants[k]->Value->Assign(&value, true, true);
  }
}

}  // namespace dve

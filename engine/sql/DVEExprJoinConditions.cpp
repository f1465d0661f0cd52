// The expression's conjuncts and the operator tree: conditions gathered from
// other expressions, equalities taken out for a join, and the conjuncts a
// table's own cursor or an operator can evaluate.
#include <memory>
#include <utility>
#include <vector>

#include "engine/components/DVEDataSet.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEExprNodes.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVESelectList.h"

namespace dve {

namespace {

// False for null, and both tests must hold: a node with doAND that is not a TDVEExprNodeBoolean
// counts as one single conjunct, so its children are never split off.
bool IsAndNode(const TDVEExprNode* node) {
  return node && node->Operator == doAND && dynamic_cast<const TDVEExprNodeBoolean*>(node);
}

// Takes out of root's children every conjunct take answers true for, in
// order (nil slots stay).
template <class Take>
std::vector<std::unique_ptr<TDVEExprNode>> TakeConjuncts(TDVEExprNode& root, Take take) {
  // Ownership of the taken nodes passes to the caller. From children A, B, C with A and C
  // accepted, the result is A, C and root keeps B.
  std::vector<std::unique_ptr<TDVEExprNode>> taken;
  auto& children = root.Children;
  for (auto it = children.begin(); it != children.end();) {
    if (*it && take(it->get())) {
      taken.push_back(std::move(*it));
      // erase returns the slot after the removed one, so the iterator advances only in the other
      // branch; advancing here too would skip a neighbour.
      it = children.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

}  // namespace

// Moves the whole condition of the other expression into this one, leaving the other without a
// root. An empty root takes it as it is, an AND root gains one more child, and any other root is
// wrapped: x OR y joined with z becomes (x OR y) AND z.
void TDVEExpression::AddJoinCondition(TDVEExpression* expression) {
  if (!expression) throw EDVEException(12168, u"Nil pointer occured");
  std::unique_ptr<TDVEExprNode> moved = expression->ReleaseRootExprNode();
  if (!moved) return;
  moved->SetParentExprOfTree(this);
  if (!FRootExprNode) {
    FRootExprNode = std::move(moved);
  } else if (IsAndNode(FRootExprNode.get())) {
    FRootExprNode->AddChild(std::move(moved));
  } else {
    FRootExprNode = std::make_unique<TDVEExprNodeBoolean>(this, doAND, std::move(FRootExprNode), std::move(moved),
                                                          nullptr, true, false);
  }
}

// Removes the join equalities from the tree and returns how many there were. Each adds one entry
// to both lists, in the same order, and the nodes themselves are destroyed on return, so the
// caller must enforce the equalities through the lists.
int32_t TDVEExpression::ExtractJoinConditions(TDVEAO* ao1, TDVEAO* ao2, TDVEFields& fieldList1,
                                              TDVEFields& fieldList2) {
  if (!FRootExprNode) return 0;
  auto isJoinCondition = [&](TDVEExprNode* node) { return node->IsJoinCondition(ao1, ao2); };
  std::vector<std::unique_ptr<TDVEExprNode>> taken;
  if (IsAndNode(FRootExprNode.get())) {
    taken = TakeConjuncts(*FRootExprNode, isJoinCondition);
    // A null root is how the other methods recognise that no condition is left. An AND with one
    // remaining child stays an AND.
    if (FRootExprNode->Children.empty()) FRootExprNode.reset();
  } else if (isJoinCondition(FRootExprNode.get())) {
    taken.push_back(std::move(FRootExprNode));
  }
  for (const auto& condition : taken) {
    // A join condition compares two field nodes.
    TDVESelectListItem item1, item2;
    static_cast<TDVEExprNodeField*>(condition->Child(0))->FillItem(item1);
    static_cast<TDVEExprNodeField*>(condition->Child(1))->FillItem(item2);
    fieldList1.Append(item1);
    fieldList2.Append(item2);
  }
  return static_cast<int32_t>(taken.size());
}

// Moves the accepted conjuncts into a new expression bound to the table's cursor, so they are no
// longer part of this one. Returns null, with the tree's conditions unchanged, when none is
// accepted.
std::unique_ptr<TDVEExpression> TDVEExpression::ExtractFilterConditionsAssignedToSourceDataset(TDVEAOTable* ao) {
  if (!FRootExprNode || !ao || !ao->SourceDataset()) return nullptr;
  TDVECursor* cursor = ao->SourceDataset()->Handle();
  auto extracted = std::make_unique<TDVEExpression>(nullptr, nullptr);
  extracted->Assign(*this, false);
  auto assigned = [&](TDVEExprNode* node) { return node->IsAssignedToSourceDataset(ao); };
  if (!IsAndNode(FRootExprNode.get())) {
    if (!assigned(FRootExprNode.get())) return nullptr;
    FRootExprNode->SetParentExprOfTree(extracted.get());
    extracted->SetRootExprNode(std::move(FRootExprNode));
    extracted->AssignCursor(cursor);
    return extracted;
  }
  std::vector<std::unique_ptr<TDVEExprNode>> taken = TakeConjuncts(*FRootExprNode, assigned);
  if (FRootExprNode->Children.empty()) FRootExprNode.reset();
  if (taken.empty()) return nullptr;
  // Bound before the conjuncts come: they meet the cursor when it takes the
  // expression as its SQL filter.
  extracted->AssignCursor(cursor);
  std::unique_ptr<TDVEExprNode> root;
  // A lone conjunct becomes the root itself; two or more go under a new AND in their old order.
  if (taken.size() == 1) {
    root = std::move(taken.front());
  } else {
    root = std::make_unique<TDVEExprNodeBoolean>(extracted.get(), doAND, true, false);
    for (auto& conjunct : taken) root->AddChild(std::move(conjunct));
  }
  root->SetParentExprOfTree(extracted.get());
  extracted->SetRootExprNode(std::move(root));
  return extracted;
}

// Unlike the other extractions this one only lists nodes: they stay owned by this tree, the
// pointers last only as long as it keeps them, and the vector is appended to without being
// cleared.
void TDVEExpression::ExtractFilterConditionsAssignedToAO(TDVEAO* ao, std::vector<TDVEExprNode*>& extractedConditions) {
  if (!FRootExprNode) return;
  if (!IsAndNode(FRootExprNode.get())) {
    if (FRootExprNode->CanBeAssigned(ao)) extractedConditions.push_back(FRootExprNode.get());
    return;
  }
  for (auto& c : FRootExprNode->Children)
    if (c && c->CanBeAssigned(ao)) extractedConditions.push_back(c.get());
}

}  // namespace dve

// The expression's conjuncts taken in from another expression: the join
// operator's conditions gathered under one AND.
#include <memory>

#include "engine/foundation/DVEExcept.h"
#include "engine/sql/DVEExprNodes.h"
#include "engine/sql/DVEExpression.h"

namespace dve {

namespace {

bool IsAndNode(const TDVEExprNode* node) {
  return node && node->Operator == doAND && dynamic_cast<const TDVEExprNodeBoolean*>(node);
}

}  // namespace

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

}  // namespace dve

// Pushing the conjuncts of a WHERE, ON or HAVING condition down an operator
// tree, each to the deepest operator that can evaluate it.
#include <memory>
#include <utility>

#include "engine/sql/DVEAOJoin.h"
#include "engine/sql/DVEExprNodes.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVERelOperators.h"

namespace dve {

namespace {

bool IsAndNode(const TDVEExprNode* node) {
  return node && node->Operator == doAND && dynamic_cast<const TDVEExprNodeBoolean*>(node);
}

// Which children of a join a pushed conjunct may go into. Below the
// preserved side of an outer join a WHERE part filters as it would above
// it; an ON part only ever narrows the side that gets NULLs for rows
// without a match, so it goes below that side alone.
void JoinChildren(TDVEJoinType joinType, bool joinOn, bool& left, bool& right) {
  switch (joinType) {
    case ajtLeftOuter:
      left = !joinOn;
      right = joinOn;
      break;
    case ajtRightOuter:
      left = joinOn;
      right = !joinOn;
      break;
    case ajtFullOuter:
      left = right = false;
      break;
    default:
      left = right = true;
      break;
  }
}

// Adds conjunct to the filter tree being built.
void AddConjunct(std::unique_ptr<TDVEExprNode>& filter, std::unique_ptr<TDVEExprNode> conjunct) {
  if (!filter) {
    filter = std::move(conjunct);
  } else if (IsAndNode(filter.get())) {
    filter->AddChild(std::move(conjunct));
  } else {
    filter = std::make_unique<TDVEExprNodeBoolean>(nullptr, doAND, std::move(filter), std::move(conjunct), nullptr,
                                                   true, false);
  }
}

}  // namespace

bool TDVEExpression::ApplyFilterParts(TDVEAO* ao, TDVEFilterClause clause, bool subQuery, bool rootAO) {
  if (!ao) return false;
  const bool having = clause == fcHaving;
  const bool joinOn = clause == fcOn;
  bool left = !having, right = !having;
  auto* join = dynamic_cast<TDVEAOJoin*>(ao);
  if (join && !having) JoinChildren(join->JoinType(), joinOn, left, right);
  // Below ao an ON part filters rows as a WHERE part does.
  const TDVEFilterClause below = having ? fcHaving : fcWhere;
  if (left && ao->LeftAO()) ApplyFilterParts(ao->LeftAO(), below, subQuery, false);
  if (right && ao->RightAO()) ApplyFilterParts(ao->RightAO(), below, subQuery, false);
  if (!FRootExprNode) return false;

  // The ON parts an outer join takes decide its matches; everything else
  // joins the operator's filter.
  const bool matchCondition = joinOn && join && join->JoinType() != ajtInner && join->JoinType() != ajtCross;
  std::unique_ptr<TDVEExprNode> filter;
  if (!matchCondition && ao->FilterExpr()) filter = ao->FilterExpr()->ReleaseRootExprNode();
  bool correlated = false;
  auto takes = [&](TDVEExprNode* conjunct) {
    if (conjunct->CanBeAssigned(ao)) return true;
    if (!subQuery || !rootAO) return false;
    correlated = true;
    return true;
  };
  if (IsAndNode(FRootExprNode.get())) {
    auto& children = FRootExprNode->Children;
    for (auto it = children.begin(); it != children.end();) {
      if (*it && takes(it->get())) {
        AddConjunct(filter, std::move(*it));
        it = children.erase(it);
      } else {
        ++it;
      }
    }
    if (children.empty()) FRootExprNode.reset();
  } else if (takes(FRootExprNode.get())) {
    AddConjunct(filter, std::move(FRootExprNode));
  }
  if (filter) {
    auto expression = std::make_unique<TDVEExpression>(LSession, LParams, nullptr, LSQLCommand);
    expression->SetStoredFunction(LStoredFunction);
    filter->SetParentExprOfTree(expression.get());
    expression->SetRootExprNode(std::move(filter));
    if (matchCondition)
      join->AddMatchCondition(std::move(expression));
    else
      ao->SetFilter(std::move(expression));
  }
  return correlated;
}

}  // namespace dve

// The FROM scopes of a statement's queries and the qualifier match they give
// to its columns.
#include "engine/sql/DVEQueryScope.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/DVEChecksums.h"
#include "engine/sql/DVEExprNodeSubQuery.h"
#include "engine/sql/DVEExprNodes.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVESQLSelect.h"

namespace dve {

namespace {

void CollectTables(const TDVETableReference* item, std::vector<TDVEQueryScope::TTable>& tables) {
  if (item == nullptr) return;
  if (item->TableType == attJoinedTable) {
    CollectTables(item->LeftTable.get(), tables);
    CollectTables(item->RightTable.get(), tables);
    return;
  }
  tables.push_back({item->TableName, item->Pseudonym});
}

// Calls visit for every node of expression: the nodes of a sub-query's text
// are not the expression's, while the left operand of IN, ANY and ALL (the
// sub-query node's child) is.
template <typename TVisit>
void ForEachNodeOf(TDVEExpression* expression, TVisit&& visit) {
  auto walk = [&](auto& self, TDVEExprNode* node) -> void {
    if (node == nullptr) return;
    visit(*node);
    for (const std::unique_ptr<TDVEExprNode>& child : node->Children) self(self, child.get());
  };
  if (expression != nullptr) walk(walk, expression->RootExprNode());
}

// Calls visit for each expression of select's clauses as parsed: its select
// list, ON conditions, WHERE, GROUP BY and HAVING.
template <typename TVisit>
void ForEachOwnExpression(TDVESQLSelect& select, TVisit&& visit) {
  for (TDVEFields* list : {select.SelectList.get(), select.GroupByFields.get()})
    if (list != nullptr)
      for (TDVESelectListItem& item : list->Items)
        if (item.ValueExpr != nullptr) visit(item.ValueExpr);
  auto from = [&](auto& self, TDVETableReference* item) -> void {
    if (item == nullptr) return;
    if (item->SearchCondition) visit(item->SearchCondition.get());
    self(self, item->LeftTable.get());
    self(self, item->RightTable.get());
  };
  for (const std::unique_ptr<TDVETableReference>& item : select.FromTables) from(from, item.get());
  for (TDVEExpression* e : {select.SearchCondition.get(), select.HavingCondition.get()})
    if (e != nullptr) visit(e);
}

template <typename TVisit>
void ForEachOwnNode(TDVESQLSelect& select, TVisit&& visit) {
  ForEachOwnExpression(select, [&](TDVEExpression* e) { ForEachNodeOf(e, visit); });
}

// Calls visit for each SELECT of a sub-query's text (one, or the members of
// its set operations).
template <typename TVisit>
void ForEachSelect(TDVESQLCommand* query, TVisit&& visit) {
  if (auto* select = dynamic_cast<TDVESQLSelect*>(query)) {
    visit(*select);
    return;
  }
  auto* members = dynamic_cast<TDVESQLUnion*>(query);
  if (members == nullptr) return;
  auto walk = [&](auto& self, const TDVEQueryExprNode* node) -> void {
    if (node == nullptr) return;
    if (node->SelectCommand) visit(*node->SelectCommand);
    self(self, node->Left.get());
    self(self, node->Right.get());
  };
  walk(walk, members->FRootNode.get());
}

// Whether a column of the query's text, at any depth, takes AliasFirst from
// the scopes as they are linked now.
bool NamesTableBehindAlias(TDVESQLCommand* query) {
  bool found = false;
  ForEachSelect(query, [&](TDVESQLSelect& select) {
    ForEachOwnNode(select, [&](TDVEExprNode& node) {
      if (found) return;
      if (auto* field = dynamic_cast<TDVEExprNodeField*>(&node)) {
        found = select.FScope && !field->TableName().empty() &&
                select.FScope->MatchFor(field->TableName()) == TDVEQualifierMatch::AliasFirst;
      } else if (auto* sub = dynamic_cast<TDVEExprNodeSubQuery*>(&node)) {
        found = NamesTableBehindAlias(sub->ParsedQuery());
      }
    });
  });
  return found;
}

// A sub-query prepared while the statement was being read (an operand's
// type asked for) was built before the tables of the queries around it were
// known: where its columns now bind elsewhere it is prepared again, from its
// text. So is one nested in a query not yet prepared.
void RefreshPrepared(TDVEExprNodeSubQuery& sub) {
  if (sub.Prepared()) {
    if (NamesTableBehindAlias(sub.ParsedQuery())) sub.Unprepare();
    return;
  }
  // A copy that has not made its query yet holds nothing prepared.
  if (!sub.HasQuery()) return;
  ForEachSelect(sub.Query(), [&](TDVESQLSelect& select) {
    ForEachOwnNode(select, [&](TDVEExprNode& node) {
      if (auto* nested = dynamic_cast<TDVEExprNodeSubQuery*>(&node)) RefreshPrepared(*nested);
    });
  });
}

}  // namespace

TDVEQueryScope::TDVEQueryScope(std::vector<TTable> tables)
    : Tables(std::move(tables)), HidesNames(std::any_of(Tables.begin(), Tables.end(), [](const TTable& table) {
        return !table.Alias.empty() && !table.Name.empty() && !DVESameNameText(table.Alias, table.Name);
      })) {}

TDVEQualifierMatch TDVEQueryScope::MatchFor(const std::u16string& qualifier) const {
  bool hidden = false;
  for (const TDVEQueryScope* scope = this; scope != nullptr; scope = scope->Enclosing.get()) {
    bool named = false;
    for (const TTable& table : scope->Tables) {
      const bool byName = DVESameNameText(qualifier, table.Alias.empty() ? table.Name : table.Alias);
      named = named || byName;
      hidden = hidden || (!byName && DVESameNameText(qualifier, table.Name));
    }
    if (named) return hidden ? TDVEQualifierMatch::AliasFirst : TDVEQualifierMatch::NameOrAlias;
  }
  return TDVEQualifierMatch::NameOrAlias;
}

bool TDVEQueryScope::HidesNamesAround() const {
  for (const TDVEQueryScope* scope = this; scope != nullptr; scope = scope->Enclosing.get())
    if (scope->HidesNames) return true;
  return false;
}

void DVELinkSubQueries(TDVEExpression* expression, const std::shared_ptr<TDVEQueryScope>& scope) {
  ForEachNodeOf(expression, [&](TDVEExprNode& node) {
    auto* sub = dynamic_cast<TDVEExprNodeSubQuery*>(&node);
    if (sub == nullptr) return;
    // The query's copies share its scopes.
    ForEachSelect(sub->Query(), [&](TDVESQLSelect& member) {
      if (member.FScope) member.FScope->Enclosing = scope;
    });
    RefreshPrepared(*sub);
  });
}

void DVEOpenQueryScope(TDVESQLSelect& select) {
  std::vector<TDVEQueryScope::TTable> tables;
  for (const std::unique_ptr<TDVETableReference>& item : select.FromTables) CollectTables(item.get(), tables);
  select.FScope = std::make_shared<TDVEQueryScope>(std::move(tables));
  ForEachOwnExpression(select, [&](TDVEExpression* e) { DVELinkSubQueries(e, select.FScope); });
}

void DVEApplyQueryScope(TDVESQLSelect& select) {
  const TDVEQueryScope* scope = select.FScope.get();
  if (scope == nullptr || !scope->HidesNamesAround()) return;
  ForEachOwnNode(select, [&](TDVEExprNode& node) {
    auto* field = dynamic_cast<TDVEExprNodeField*>(&node);
    if (field != nullptr && !field->TableName().empty()) field->SetQualifierMatch(scope->MatchFor(field->TableName()));
  });
  // The plain columns of the select list, GROUP BY and ORDER BY name their
  // tables as the expressions do.
  for (TDVEFields* list : {select.SelectList.get(), select.GroupByFields.get()})
    if (list != nullptr)
      for (TDVESelectListItem& item : list->Items)
        if (!item.TableName.empty()) item.QualifierMatch = scope->MatchFor(item.TableName);
  for (TDVESortSpecification& spec : select.OrderBySpecs)
    if (!spec.TableName.empty()) spec.QualifierMatch = scope->MatchFor(spec.TableName);
}

}  // namespace dve

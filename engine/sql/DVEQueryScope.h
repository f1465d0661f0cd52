// The tables each query of a statement names in its FROM, linked from a
// sub-query to the query it is nested in, so that a column qualified by a
// table name binds where SQL binds it: a table's alias hides the table's own
// name, and the name then qualifies a column of the table that the same FROM
// names without alias (FROM t AS u, t) or of an enclosing query's table.
//
// A scope is made when its SELECT has been read and is shared by every copy
// of that SELECT; its link outwards is set when the enclosing query has been
// read (after the sub-query, whose text it contains).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/DVERelOperators.h"

namespace dve {

class TDVEExpression;
class TDVESQLSelect;

struct TDVEQueryScope {
  struct TTable {
    std::u16string Name;
    std::u16string Alias;  // empty when the FROM gives none
  };

  explicit TDVEQueryScope(std::vector<TTable> tables);

  // AliasFirst when the nearest scope, from this one outwards, that has a
  // table named by the qualifier (its alias, or the name of a table without
  // one) lies at or beyond a scope with an aliased table of that name;
  // NameOrAlias otherwise, also when no scope names it (the name then keeps
  // the table it finds behind the alias).
  TDVEQualifierMatch MatchFor(const std::u16string& qualifier) const;
  // Whether this scope or one around it has a table whose alias differs
  // from its name: else every qualifier is NameOrAlias.
  bool HidesNamesAround() const;

  const std::vector<TTable> Tables;
  const bool HidesNames;                            // of this scope's own tables
  std::shared_ptr<const TDVEQueryScope> Enclosing;  // nil for a statement's own query
};

// Gives select its scope, made from its FROM, and links the sub-queries of
// its clauses to it. Called once select's text has been read.
void DVEOpenQueryScope(TDVESQLSelect& select);

// Links the sub-queries of expression (those of its own text, not the ones
// nested in them) to scope, the query whose row the expression reads.
void DVELinkSubQueries(TDVEExpression* expression, const std::shared_ptr<TDVEQueryScope>& scope);

// Sets the qualifier match of the columns of select's own clauses (not those
// of its sub-queries, which do it when they are built) from select's scope.
void DVEApplyQueryScope(TDVESQLSelect& select);

}  // namespace dve

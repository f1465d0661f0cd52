// Random statements run by the engine (through the statement runner of
// dvetool sql, on a database file) and by SQLite (in memory) over the same
// tables; every statement must give both the same rows, compared as
// multisets. Two tests: NULL-free integer tables, and typed tables with
// NULLs (TypedGenerator says what its statements keep to). The integer
// generator keeps to what both dialects mean alike:
// - conditions are fully parenthesised, so no precedence rule matters;
// - no value that may be NULL reaches a condition (NOT of a NULL
//   comparison passes in the engine): CASE without ELSE and scalar
//   sub-queries appear only as the first operand of a COALESCE;
// - an INNER JOIN's ON holds an equality between its two sides (the
//   engine's joins are equi-joins);
// - a FROM's tables go under aliases or by their names, one table now and
//   then both ways (FROM t1 x0, t1: t1 then names the second alone);
// - GROUP BY lists columns, not expressions;
// - no division (integer division differs), no LIMIT or TOP, no aliases in
//   select lists (the engine replaces them inside WHERE);
// - sub-queries read one table under an alias of their own and name no
//   outer column (ScopedNamesAgreeWithSqlite compares correlated ones that
//   name the outer table by the name the sub-query hides behind an alias);
// - values stay small, far from the 32-bit range of the engine's INTEGER;
// - a query nested deeper than SQLite's parser takes is not compared.
// Data changes are compared by their row counts and by the table after them.
// Each of a few seeds runs both tests; DOVRA_DIFFERENTIAL_SEED runs another
// in their place, and DOVRA_DIFFERENTIAL_STATEMENTS sets how many
// statements each test runs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/sql/DVEAOJoin.h"
#include "engine/storage/DVEIndexKeyMap.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "tools/dvetool/tests/SqlScripts.h"
#include "tools/dvetool/tests/SwitchOff.h"
#include "tools/dvetool/tests/TestRandom.h"

namespace {

using dvetool::scripts::TSwitchOff;
using dvetool::testing::Random;

struct Table {
  std::string name;
  std::vector<std::string> columns;
};

const std::vector<Table>& Tables() {
  static const std::vector<Table> tables = {
      {"t1", {"a", "b", "c"}},
      {"t2", {"a", "d"}},
      {"t3", {"e", "f"}},
  };
  return tables;
}

// The tables a statement's expressions may name: each with the name its
// columns are written with (an alias, the table's name, or none).
struct Scope {
  struct Item {
    std::string qualifier;  // empty: columns unqualified
    const Table* table;
  };
  std::vector<Item> items;

  std::string Column(const Item& item, const std::string& column) const {
    return item.qualifier.empty() ? column : item.qualifier + "." + column;
  }
};

class Generator {
 public:
  explicit Generator(Random& random) : R(random) {}

  std::string Constant() { return std::to_string(R.Int(-3, 9)); }

  std::string Column(const Scope& scope) {
    const Scope::Item& item = R.Pick(scope.items);
    return scope.Column(item, R.Pick(item.table->columns));
  }

  std::string Leaf(const Scope& scope) { return R.Chance(75) ? Column(scope) : Constant(); }

  // An integer value, never NULL.
  std::string Value(const Scope& scope, int depth) {
    if (depth <= 0 || R.Chance(35)) return Leaf(scope);
    switch (R.Int(0, 9)) {
      case 0:
      case 1:
        return "(" + Value(scope, depth - 1) + " + " + Value(scope, depth - 1) + ")";
      case 2:
        return "(" + Value(scope, depth - 1) + " - " + Value(scope, depth - 1) + ")";
      case 3:
        // Products of leaves only, so that values stay small.
        return "(" + Leaf(scope) + " * " + Leaf(scope) + ")";
      case 4:
        return "ABS(" + Value(scope, depth - 1) + ")";
      case 5:
        return "CASE WHEN " + Condition(scope, 1, false) + " THEN " + Value(scope, depth - 1) + " ELSE " +
               Value(scope, depth - 1) + " END";
      case 6:
        return "COALESCE(CASE WHEN " + Condition(scope, 1, false) + " THEN " + Value(scope, depth - 1) + " END, " +
               Value(scope, depth - 1) + ")";
      case 7:
        return "COALESCE(" + ScalarSubQuery() + ", " + Leaf(scope) + ")";
      case 8:
        return "(-" + Column(scope) + ")";
      default:
        return Leaf(scope);
    }
  }

  std::string ConstantList() {
    std::string s = "(" + Constant();
    for (int n = R.Int(0, 3); n > 0; --n) s += ", " + Constant();
    return s + ")";
  }

  // A condition, parenthesised; subQueries: it may hold uncorrelated
  // sub-queries.
  std::string Condition(const Scope& scope, int depth, bool subQueries) {
    const int kinds = subQueries ? 9 : 6;
    const int kind = depth <= 0 ? R.Int(0, 2) : R.Int(0, kinds);
    static const std::vector<std::string> comparisons = {"=", "<", ">", "<=", ">=", "<>"};
    switch (kind) {
      case 0:
      case 1:
        return "(" + Value(scope, 1) + " " + R.Pick(comparisons) + " " + Value(scope, 1) + ")";
      case 2: {
        const int lo = R.Int(-3, 8);
        return "(" + Value(scope, 1) + (R.Chance(25) ? " NOT" : "") + " BETWEEN " + std::to_string(lo) + " AND " +
               std::to_string(R.Chance(90) ? lo + R.Int(0, 6) : lo - 1) + ")";
      }
      case 3:
        return "(" + Value(scope, 1) + (R.Chance(25) ? " NOT" : "") + " IN " + ConstantList() + ")";
      case 4:
        return "(NOT " + Condition(scope, depth - 1, subQueries) + ")";
      case 5:
        return "(" + Condition(scope, depth - 1, subQueries) + " AND " + Condition(scope, depth - 1, subQueries) + ")";
      case 6:
        return "(" + Condition(scope, depth - 1, subQueries) + " OR " + Condition(scope, depth - 1, subQueries) + ")";
      case 7:
      case 8:
        return "(" + Value(scope, 1) + (R.Chance(25) ? " NOT" : "") + " IN " + ColumnSubQuery() + ")";
      default:
        return "(" + std::string(R.Chance(25) ? "NOT " : "") + "EXISTS " + RowsSubQuery() + ")";
    }
  }

  // One table under an alias of its own, for a sub-query; not the table an
  // UPDATE changes.
  Scope SubScope(std::string* from) {
    std::vector<const Table*> fit;
    for (const Table& table : Tables())
      if (&table != FChanged) fit.push_back(&table);
    const Table& t = *R.Pick(fit);
    const std::string alias = "s" + std::to_string(++FSubQueries);
    *from = t.name + " " + alias;
    return Scope{{{alias, &t}}};
  }

  std::string ColumnSubQuery() {
    std::string from;
    const Scope scope = SubScope(&from);
    std::string s = "(SELECT " + (R.Chance(80) ? Column(scope) : Value(scope, 1)) + " FROM " + from;
    if (R.Chance(70)) s += " WHERE " + Condition(scope, 1, false);
    return s + ")";
  }

  std::string RowsSubQuery() {
    std::string from;
    const Scope scope = SubScope(&from);
    return "(SELECT * FROM " + from + " WHERE " + Condition(scope, 1, false) + ")";
  }

  // One row, one value, NULL when it sees no row.
  std::string ScalarSubQuery() {
    std::string from;
    const Scope scope = SubScope(&from);
    static const std::vector<std::string> aggregates = {"MIN", "MAX", "SUM"};
    return "(SELECT " + R.Pick(aggregates) + "(" + Column(scope) + ") FROM " + from + " WHERE " +
           Condition(scope, 1, false) + ")";
  }

  std::string Aggregate(const Scope& scope) {
    switch (R.Int(0, 5)) {
      case 0:
        return "COUNT(*)";
      case 1:
        return "COUNT(" + Column(scope) + ")";
      case 2:
        return "MIN(" + Value(scope, 1) + ")";
      case 3:
        return "MAX(" + Value(scope, 1) + ")";
      default:
        return "SUM(" + Value(scope, 1) + ")";
    }
  }

  // The FROM clause and the join conditions that go into the WHERE.
  std::string From(Scope& scope, std::vector<std::string>& joinConditions) {
    const int count = R.Chance(55) ? 1 : R.Chance(75) ? 2 : 3;
    std::vector<const Table*> tables;
    for (int i = 0; i < count; ++i) tables.push_back(&R.Pick(Tables()));
    if (count == 1) {
      const bool alias = R.Chance(30);
      scope.items.push_back({alias ? "x" : "", tables[0]});
      return tables[0]->name + (alias ? " x" : "");
    }
    const bool inner = R.Chance(50);
    std::string from;
    for (int i = 0; i < count; ++i) {
      // Now and then a table goes without alias, also beside an alias of
      // the same table (FROM t1 x0, t1): its name then names it alone.
      const Table* table = tables[static_cast<size_t>(i)];
      const bool bare =
          R.Chance(35) && std::none_of(scope.items.begin(), scope.items.end(),
                                       [&](const Scope::Item& it) { return it.qualifier == table->name; });
      const std::string alias = bare ? "" : "x" + std::to_string(i);
      const Scope::Item item{bare ? table->name : alias, table};
      std::string equality;
      if (i > 0) {
        const Scope::Item& other = scope.items[static_cast<size_t>(R.Int(0, i - 1))];
        equality = "(" + scope.Column(other, R.Pick(other.table->columns)) + " = " +
                   scope.Column(item, R.Pick(item.table->columns)) + ")";
      }
      scope.items.push_back(item);
      const std::string named = bare ? item.table->name : item.table->name + " " + alias;
      if (i == 0) {
        from = named;
      } else if (inner) {
        std::string on = equality;
        if (R.Chance(30)) {
          const Scope pair{{scope.items[static_cast<size_t>(i - 1)], item}};
          on = "(" + equality + " AND " + Condition(pair, 0, false) + ")";
        }
        from += " INNER JOIN " + named + " ON " + on;
      } else {
        from += ", " + named;
        // Most comma joins are equi-joins; the rest cross joins (small
        // ones: at most one of them in a statement).
        if (R.Chance(85) || i == 2) joinConditions.push_back(equality);
      }
    }
    return from;
  }

  std::string Where(const Scope& scope, std::vector<std::string> parts, int percent) {
    if (R.Chance(percent)) parts.push_back(Condition(scope, 2, true));
    if (parts.empty()) return "";
    std::string s = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) s += " AND " + parts[i];
    return " WHERE " + s;
  }

  // A query whose rows each have `columns` values (any number when 0).
  std::string Query(int columns = 0) {
    Scope scope;
    std::vector<std::string> joins;
    const std::string from = From(scope, joins);
    const int kind = R.Int(0, 9);
    if (columns == 0) columns = R.Int(1, 3);
    std::string select = "SELECT ";
    if (kind <= 4) {
      // Rows.
      if (R.Chance(15)) select += "DISTINCT ";
      for (int i = 0; i < columns; ++i) select += (i ? ", " : "") + Value(scope, 2);
      return select + " FROM " + from + Where(scope, joins, 75);
    }
    if (kind <= 6) {
      // One row of aggregates.
      for (int i = 0; i < columns; ++i) select += (i ? ", " : "") + Aggregate(scope);
      return select + " FROM " + from + Where(scope, joins, 60);
    }
    // Groups: the grouping columns first, then aggregates.
    std::vector<std::string> groups;
    const int groupCount = columns >= 2 && R.Chance(30) ? 2 : 1;
    for (int i = 0; i < groupCount; ++i) {
      std::string g = Column(scope);
      if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
    }
    std::string groupList;
    for (size_t i = 0; i < groups.size(); ++i) groupList += (i ? ", " : "") + groups[i];
    select += groupList;
    for (int i = static_cast<int>(groups.size()); i < columns; ++i) select += ", " + Aggregate(scope);
    std::string s = select + " FROM " + from + Where(scope, joins, 50) + " GROUP BY " + groupList;
    if (R.Chance(50)) {
      static const std::vector<std::string> comparisons = {"=", "<", ">", "<=", ">="};
      s += " HAVING (" + Aggregate(scope) + " " + R.Pick(comparisons) + " " + std::to_string(R.Int(0, 12)) + ")";
      if (R.Chance(30)) s += " AND (" + groups[0] + " " + R.Pick(comparisons) + " " + Constant() + ")";
    }
    return s;
  }

  std::string Union() {
    const int columns = R.Int(1, 2);
    std::string s = Query(columns);
    for (int n = R.Chance(70) ? 1 : 2; n > 0; --n)
      s += std::string(R.Chance(50) ? " UNION ALL " : " UNION ") + Query(columns);
    return s;
  }

  // A data change of table t; conditions and values read its own columns.
  std::string Change(const Table& t, int64_t rows) {
    const Scope scope{{{"", &t}}};
    const int kind = rows > 18 ? R.Int(2, 4) : rows < 5 ? 0 : R.Int(0, 4);
    if (kind == 0) {
      std::vector<std::string> columns = t.columns;
      std::string values;
      if (R.Chance(30)) {
        // Columns listed in another order.
        std::rotate(columns.begin(), columns.begin() + 1, columns.end());
        std::string list;
        for (size_t i = 0; i < columns.size(); ++i) list += (i ? ", " : "") + columns[i];
        values = " (" + list + ")";
      }
      values += " VALUES (";
      for (size_t i = 0; i < columns.size(); ++i) values += (i ? ", " : "") + Constant();
      return "INSERT INTO " + t.name + values + ")";
    }
    if (kind <= 2) {
      // SQLite reads the index of an UPDATE's table as it changes it: with
      // an index on b, UPDATE t1 SET b = a WHERE c IN (SELECT s.b FROM t1 s)
      // changes fewer rows than without it. The sub-queries read other
      // tables.
      FChanged = &t;
      const platform::TScopeExit notChanged([this] { FChanged = nullptr; });
      std::string s = "UPDATE " + t.name + " SET ";
      const std::string first = R.Pick(t.columns);
      s += first + " = " + ChangedValue(scope, first);
      const std::string second = R.Pick(t.columns);
      if (second != first && R.Chance(40)) s += ", " + second + " = " + ChangedValue(scope, second);
      return s + (R.Chance(85) ? " WHERE " + Condition(scope, 2, true) : "");
    }
    return "DELETE FROM " + t.name + " WHERE " + Condition(scope, 2, true);
  }

  // A new value for column: small steps, so that values stay in range.
  std::string ChangedValue(const Scope& scope, const std::string& column) {
    switch (R.Int(0, 5)) {
      case 0:
        return Constant();
      case 1:
        return "(" + column + " + " + std::to_string(R.Int(-2, 2)) + ")";
      case 2:
        return "ABS(" + column + " - " + Constant() + ")";
      case 3:
        return "CASE WHEN " + Condition(scope, 1, false) + " THEN " + Constant() + " ELSE " + column + " END";
      case 4:
        return Column(scope);
      default:
        return "COALESCE(" + ScalarSubQuery() + ", " + Constant() + ")";
    }
  }

 private:
  Random& R;
  int FSubQueries = 0;
  const Table* FChanged = nullptr;
};

// The typed tables: integers, a SMALLINT, doubles (with -0.0), Booleans
// and texts, with NULLs in every column but k (each table's row number)
// and t (a text that is never NULL). Over NULLs the engine's comparisons
// outside joins are two-valued where SQLite's are three-valued, and a NULL
// text operand of || reads as empty; so a column that may be NULL reaches a
// condition only where both drop the row alike (IS [NOT] NULL, a
// comparison with a value, never under NOT or <>), and || only over texts
// that are never NULL. Texts are lower-case letters (no collation
// matters), none empty (the engine stores '' as NULL). TOP and LIMIT are
// written as the markers {TOP n} and {LIMIT n}, each side keeping its own.
class TypedGenerator {
 public:
  explicit TypedGenerator(Random& random) : R(random) {}

  struct Column {
    std::string name;
    char type;  // 'i' integer, 'd' double, 'b' Boolean, 's' text
    bool nullable;
  };
  struct TypedTable {
    std::string name;
    std::vector<Column> columns;
  };

  static const std::vector<TypedTable>& Tables() {
    static const std::vector<TypedTable> tables = {
        {"p",
         {{"k", 'i', false},
          {"a", 'i', true},
          {"m", 'i', true},
          {"f", 'd', true},
          {"b", 'b', true},
          {"s", 's', true},
          {"t", 's', false}}},
        {"q", {{"k", 'i', false}, {"a", 'i', true}, {"f", 'd', true}, {"s", 's', true}, {"t", 's', false}}},
        {"r", {{"k", 'i', false}, {"a", 'i', true}, {"t", 's', false}}},
    };
    return tables;
  }
  static std::string Type(const TypedTable& table, const Column& c) {
    if (c.name == "m") return "SMALLINT";
    switch (c.type) {
      case 'i':
        return "INTEGER";
      case 'd':
        return "DOUBLE";
      case 'b':
        return "BOOLEAN";
      default:
        return table.name == "r" ? "VARCHAR(12)" : "VARCHAR(8)";
    }
  }

  std::string Text() {
    static const std::vector<std::string> texts = {"ab", "cd", "x", "banana", "y", "abc", "zz", "q"};
    return "'" + R.Pick(texts) + "'";
  }
  std::string Int() { return std::to_string(R.Int(-3, 9)); }
  std::string Double() {
    static const std::vector<std::string> doubles = {"-0.0", "0.0", "0.5", "1.5", "2.0", "-1.25", "3.0"};
    return R.Pick(doubles);
  }
  // A value for column c of a new row.
  std::string Value(const Column& c, bool big) {
    if (c.nullable && R.Chance(20)) return "NULL";
    switch (c.type) {
      case 'i':
        // A value past SMALLINT's range, for the set operations of mixed
        // types.
        if (big && c.name != "m" && R.Chance(10)) return R.Chance(50) ? "70000" : "-75";
        return c.name == "m" ? std::to_string(R.Int(-5, 5)) : Int();
      case 'd':
        return Double();
      case 'b':
        return R.Chance(50) ? "TRUE" : "FALSE";
      default:
        return Text();
    }
  }

  const Column& Pick(const TypedTable& table, char type, bool nullable) {
    std::vector<const Column*> fit;
    for (const Column& c : table.columns)
      if ((type == '*' || c.type == type) && (nullable || !c.nullable)) fit.push_back(&c);
    return *fit[R.Below(fit.size())];
  }

  // A condition over alias's columns of table; strict: only columns that
  // are never NULL, so that it may stand under NOT.
  std::string Condition(const TypedTable& table, const std::string& alias, int depth, bool strict = false) {
    const std::string q = alias.empty() ? "" : alias + ".";
    const int kind = depth <= 0 ? R.Int(0, 3) : R.Int(0, 6);
    static const std::vector<std::string> comparisons = {"=", "<", ">", "<=", ">="};
    switch (kind) {
      case 0: {
        const Column& c = Pick(table, R.Chance(50) ? 'i' : '*', !strict);
        if (c.type == 'b') return "(" + q + c.name + " = " + (R.Chance(50) ? "TRUE" : "FALSE") + ")";
        const std::string value = c.type == 'i' ? Int() : c.type == 'd' ? Double() : Text();
        return "(" + q + c.name + " " + R.Pick(comparisons) + " " + value + ")";
      }
      case 1: {
        if (strict) return "(" + q + "k <> " + Int() + ")";
        const Column& c = Pick(table, '*', true);
        return "(" + q + c.name + (R.Chance(50) ? " IS NULL)" : " IS NOT NULL)");
      }
      case 2: {
        const Column& c = Pick(table, 'i', !strict);
        const int lo = R.Int(-3, 7);
        return "(" + q + c.name + " BETWEEN " + std::to_string(lo) + " AND " + std::to_string(lo + R.Int(0, 5)) + ")";
      }
      case 3: {
        const Column& c = Pick(table, R.Chance(50) ? 'i' : 's', !strict);
        const std::string v = c.type == 'i' ? Int() : Text();
        return "(" + q + c.name + " IN (" + v + ", " + (c.type == 'i' ? Int() : Text()) + "))";
      }
      case 4:
        return "(NOT " + Condition(table, alias, depth - 1, true) + ")";
      case 5:
        return "(" + Condition(table, alias, depth - 1, strict) + " AND " + Condition(table, alias, depth - 1, strict) +
               ")";
      default:
        return "(" + Condition(table, alias, depth - 1, strict) + " OR " + Condition(table, alias, depth - 1, strict) +
               ")";
    }
  }

  // A text expression over alias's never-NULL texts: concatenations of
  // columns, literals, CASE, COALESCE and REPLACE (no UPPER: the engine
  // orders and compares texts without letter case).
  std::string TextValue(const TypedTable& table, const std::string& alias, int depth) {
    const std::string q = alias.empty() ? "" : alias + ".";
    const std::string t = q + "t";
    if (depth <= 0) return R.Chance(70) ? t : Text();
    switch (R.Int(0, 7)) {
      case 0:
      case 1:
        return "(" + TextValue(table, alias, depth - 1) + " || " + TextValue(table, alias, depth - 1) + ")";
      case 2:
        return "(CASE WHEN " + Condition(table, alias, 1) + " THEN " + TextValue(table, alias, depth - 1) + " ELSE " +
               Text() + " END || " + TextValue(table, alias, 0) + ")";
      case 3:
        return "(CASE WHEN " + Condition(table, alias, 1) + " THEN " + Text() + " ELSE " +
               TextValue(table, alias, depth - 1) + " END || " + Text() + ")";
      case 4: {
        const bool hasS =
            std::any_of(table.columns.begin(), table.columns.end(), [](const Column& c) { return c.name == "s"; });
        return "(COALESCE(" + (hasS ? q + "s" : std::string("NULL")) + ", " + TextValue(table, alias, depth - 1) +
               ") || " + TextValue(table, alias, 0) + ")";
      }
      case 5:
        return "(COALESCE(" + Text() + ", " + Text() + ") || " + TextValue(table, alias, depth - 1) + ")";
      case 6:
        return "REPLACE(" + TextValue(table, alias, depth - 1) + ", 'b', 'bb')";
      default:
        return "REPLACE(" + TextValue(table, alias, depth - 1) + ", 'a', 'xyz')";
    }
  }

  // A number over alias's columns that may be NULL: CASE and COALESCE
  // inside arithmetic.
  std::string NumberValue(const TypedTable& table, const std::string& alias, int depth) {
    const std::string q = alias.empty() ? "" : alias + ".";
    const Column& c = Pick(table, R.Chance(70) ? 'i' : '*', true);
    const std::string leaf = c.type == 'i' || c.type == 'd' ? q + c.name : q + "k";
    if (depth <= 0) return leaf;
    switch (R.Int(0, 4)) {
      case 0:
        return "(COALESCE(" + leaf + ", " + Int() + ") + " + NumberValue(table, alias, depth - 1) + ")";
      case 1:
        return "(CASE WHEN " + Condition(table, alias, 1) + " THEN " + NumberValue(table, alias, depth - 1) + " ELSE " +
               Double() + " END * 2)";
      case 2:
        return "(" + NumberValue(table, alias, depth - 1) + " - " + leaf + ")";
      case 3:
        return "(-" + leaf + ")";
      default:
        return leaf;
    }
  }

  // A statement with the markers; kind picks its family.
  std::string Query() {
    const TypedTable& p = Tables()[0];
    const TypedTable& q = Tables()[1];
    switch (R.Int(0, 11)) {
      case 0: {
        // Concatenations in the select list and the WHERE, over one table
        // or a join.
        if (R.Chance(60)) {
          std::string s = "SELECT k, " + TextValue(p, "", 2) + " FROM p";
          if (R.Chance(50)) s += " WHERE (" + TextValue(p, "", 2) + " = " + TextValue(p, "", 1) + ")";
          return s;
        }
        return "SELECT x.k, (x.t || y.t || " + TextValue(q, "y", 1) + ") FROM p x JOIN q y ON x.k = y.k WHERE (" +
               TextValue(p, "x", 1) + " " + (R.Chance(50) ? "=" : ">") + " " + TextValue(q, "y", 1) + ")";
      }
      case 1: {
        // A computed text under TOP and ORDER BY, beside a COALESCE.
        const int n = R.Int(1, 4);
        return "SELECT {TOP " + std::to_string(n) + "} k, COALESCE(" + Text() + ", " + Text() + ") AS c, " +
               TextValue(p, "", 2) + " AS d FROM p ORDER BY d, k{LIMIT " + std::to_string(n) + "}";
      }
      case 2: {
        // A derived table with its own WHERE and renamed columns, some of
        // them selected, one under a new alias.
        const TypedTable& from = R.Chance(50) ? p : q;
        std::string inner = "SELECT k AS c1, a AS c2, t AS c3, f AS c4 FROM " + from.name;
        if (R.Chance(80)) inner += " WHERE " + Condition(from, "", 1);
        std::string select = R.Chance(50) ? "z.c1, z.c3" : R.Chance(50) ? "z.c2 AS r" : "z.c1 AS r, z.c4";
        std::string s = "SELECT " + select + " FROM (" + inner + ") z";
        if (R.Chance(70)) {
          const int kind = R.Int(0, 2);
          s += kind == 0   ? " WHERE (z.c1 < " + Int() + ")"
               : kind == 1 ? " WHERE (z.c2 >= " + Int() + ")"
                           : " WHERE (z.c3 <> " + Text() + ")";
          if (R.Chance(30)) s += " AND (z.c1 > " + Int() + ")";
        }
        return s;
      }
      case 3: {
        // An outer join over an inner join, with a WHERE that must drop
        // the NULL-extended rows.
        static const std::vector<std::string> wheres = {"(x.a = y.a)",   "(x.a > y.a)",
                                                        "(x.a IS NULL)", "(y.a IS NOT NULL)",
                                                        "(x.t = y.t)",   "((x.a = y.a) OR (z.k = 3))",
                                                        "(y.f >= 0.0)"};
        std::string s = "SELECT z.k, x.a, y.a, y.t FROM r z LEFT JOIN (p x JOIN q y ON x.k = y.k) ON x.k = z.k";
        if (R.Chance(85)) s += " WHERE " + R.Pick(wheres);
        return s;
      }
      case 4: {
        // NULL bounds on indexed columns, literal and correlated.
        static const std::vector<std::string> ops = {">", ">=", "<", "<="};
        const std::string op = R.Pick(ops);
        switch (R.Int(0, 3)) {
          case 0:
            return "SELECT k FROM p WHERE (" + std::string(R.Chance(50) ? "a" : "s") + " " + op + " NULL)";
          case 1:
            return "SELECT k FROM p WHERE (a BETWEEN NULL AND " + Int() + ") OR (a " + op + " NULL)";
          case 2:
            return "SELECT x.k, (SELECT COUNT(*) FROM p v WHERE (v.a " + op + " x.a)) FROM p x";
          default:
            return "SELECT x.k, (SELECT COUNT(*) FROM q v WHERE (v.s " + op + " x.s) AND (v.k > " + Int() +
                   ")) FROM p x";
        }
      }
      case 5:
        // CASE and COALESCE inside arithmetic.
        return "SELECT k, " + NumberValue(p, "", 2) + ", " + NumberValue(p, "", 1) + " FROM p WHERE " +
               Condition(p, "", 2);
      case 6: {
        // Booleans, one stored form each.
        switch (R.Int(0, 2)) {
          case 0:
            return "SELECT DISTINCT b FROM p";
          case 1:
            return "SELECT b FROM p WHERE " + Condition(p, "", 1) + " UNION SELECT b FROM p WHERE " +
                   Condition(p, "", 1);
          default:
            return "SELECT COUNT(*) FROM (SELECT DISTINCT b FROM p WHERE (b IS NOT NULL)) z";
        }
      }
      case 7: {
        // TOP inside IN: the rows TOP and ORDER BY choose.
        static const std::vector<std::string> orders = {"k", "k DESC", "f, k", "f DESC, k", "t, k DESC"};
        const std::string n = std::to_string(R.Int(1, 4));
        const TypedTable& from = R.Chance(50) ? q : p;
        const bool text = R.Chance(30);
        return "SELECT k FROM p WHERE (" + std::string(text ? "t" : "a") + (R.Chance(30) ? " NOT" : "") +
               " IN (SELECT {TOP " + n + "} " + (text ? "t" : "a") + " FROM " + from.name + " ORDER BY " +
               R.Pick(orders) + "{LIMIT " + n + "}))";
      }
      case 8: {
        // -0.0 and 0.0 are one value.
        switch (R.Int(0, 3)) {
          case 0:
            return "SELECT DISTINCT f FROM p";
          case 1:
            return "SELECT f FROM p UNION SELECT (-f) FROM q";
          case 2:
            return "SELECT f FROM p INTERSECT SELECT (f * -1.0) FROM q";
          default:
            return "SELECT f FROM q EXCEPT SELECT f FROM p WHERE " + Condition(p, "", 1);
        }
      }
      case 9: {
        // Set operations over members of different number types.
        static const std::vector<std::string> members = {"SELECT m FROM p", "SELECT a FROM q", "SELECT f FROM q",
                                                         "SELECT a FROM p", "SELECT f FROM p", "SELECT k FROM r"};
        static const std::vector<std::string> ops = {" UNION ", " UNION ALL ", " INTERSECT ", " EXCEPT "};
        std::string s = R.Pick(members);
        // INTERSECT binds before UNION in the engine, SQLite reads every
        // operator from the left: a chain of two keeps to UNION.
        if (R.Chance(60)) return s + R.Pick(ops) + R.Pick(members);
        for (int n = 0; n < 2; ++n) s += (R.Chance(50) ? " UNION " : " UNION ALL ") + R.Pick(members);
        return s;
      }
      default: {
        // Correlated sub-queries over a join, and two levels deep.
        const std::string outerJoin = R.Chance(25) ? " LEFT JOIN " : " JOIN ";
        static const std::vector<std::string> cmp = {"<", ">", ">=", "<="};
        switch (R.Int(0, 5)) {
          case 0:
            return "SELECT x.k FROM p x" + outerJoin + "q y ON x.k = y.k WHERE " + (R.Chance(30) ? "NOT " : "") +
                   "EXISTS (SELECT * FROM r v WHERE (v.k = y.k)" +
                   (R.Chance(60) ? " AND (v.a " + R.Pick(cmp) + " x.a)" : "") + ")";
          case 1:
            return "SELECT x.k FROM p x JOIN q y ON x.k = y.k WHERE x.a IN (SELECT v.a FROM r v WHERE (v.k " +
                   R.Pick(cmp) + " y.k))";
          case 2:
            return "SELECT x.k, (SELECT COUNT(*) FROM r v WHERE (v.k = y.k) AND (v.a " + R.Pick(cmp) +
                   " x.a)), (SELECT MAX(v.a) FROM r v WHERE (v.k <= y.k)) FROM p x" + outerJoin + "q y ON x.k = y.k";
          case 3:
            return "SELECT x.k FROM p x WHERE EXISTS (SELECT * FROM q y WHERE (y.k = x.k) AND EXISTS (SELECT * FROM "
                   "r z WHERE (z.k = y.k) AND (z.a " +
                   R.Pick(cmp) + " x.a)))";
          case 4:
            return "SELECT x.k, (SELECT COUNT(*) FROM q y WHERE (y.k >= x.k) AND EXISTS (SELECT * FROM r z WHERE "
                   "(z.k = y.k) AND (z.t = x.t))) FROM p x";
          default:
            return "SELECT x.k FROM p x WHERE x.a IN (SELECT z.a FROM r z WHERE z.k IN (SELECT y.k FROM q y WHERE "
                   "(y.k " +
                   R.Pick(cmp) + " x.k)))";
        }
      }
    }
  }

  // A data change; next: the k of a new row.
  std::string Change(const TypedTable& table, int* next) {
    const int kind = R.Int(0, 7);
    if (kind <= 1) {
      std::string values;
      for (const Column& c : table.columns)
        values += (values.empty() ? "" : ", ") + (c.name == "k" ? std::to_string((*next)++) : Value(c, true));
      return "INSERT INTO " + table.name + " VALUES (" + values + ")";
    }
    // A row or two at a time, so that the tables keep rows.
    if (kind == 2)
      return "DELETE FROM " + table.name + " WHERE (k = " + std::to_string(R.Int(1, 14)) + ")" +
             (R.Chance(50) ? " OR ((k > " + std::to_string(R.Int(9, 14)) + ") AND " + Condition(table, "", 0) + ")"
                           : "");
    std::string set;
    if (table.name == "p" && R.Chance(60)) {
      set = std::string("b = ") + (R.Chance(60) ? "TRUE" : "FALSE");
    } else if (table.name != "r" && R.Chance(50)) {
      set = R.Chance(50) ? "f = (-f)" : "f = (f * -1.0)";
    } else if (R.Chance(50)) {
      set = "a = (COALESCE(a, " + Int() + ") + 1)";
    } else {
      set = "t = " + Text();
    }
    return "UPDATE " + table.name + " SET " + set + (R.Chance(80) ? " WHERE " + Condition(table, "", 1) : "");
  }

  // The statement as one side writes it: TOP for the engine, LIMIT for
  // SQLite.
  static std::string ForSide(const std::string& sql, bool engine) {
    std::string out;
    for (size_t i = 0; i < sql.size();) {
      if (sql[i] != '{') {
        out += sql[i++];
        continue;
      }
      const size_t end = sql.find('}', i);
      const std::string marker = sql.substr(i + 1, end - i - 1);
      const bool top = marker.rfind("TOP ", 0) == 0;
      if (top == engine) out += top ? marker + " " : " " + marker;
      i = end + 1;
      // The engine's TOP takes the place of a space.
      if (top && !engine && i < sql.size() && sql[i] == ' ') ++i;
    }
    return out;
  }

 private:
  Random& R;
};

// Rows as lines of tab-separated values (NULL empty), sorted; or the error.
struct Result {
  bool failed = false;
  std::string error;
  std::vector<std::string> rows;
  int64_t affected = -1;  // of a data change

  // Agreeing results; a statement either side refuses never agrees: the
  // generator writes only statements both should run.
  bool operator==(const Result& o) const { return !failed && !o.failed && rows == o.rows && affected == o.affected; }
  std::string Text() const {
    if (failed) return "error: " + error + "\n";
    std::string s;
    if (affected >= 0) s += "(" + std::to_string(affected) + " rows affected)\n";
    for (const std::string& r : rows) s += r + "\n";
    return s + "(" + std::to_string(rows.size()) + " rows)\n";
  }
};

// The typed test compares values as both print them alike: a Boolean as
// 1 or 0, a number by its value (SQLite prints 2.0 where the engine prints
// 2), a zero of either sign as 0.
std::string NormalizedField(const std::string& field) {
  if (field == "True") return "1";
  if (field == "False") return "0";
  if (field.empty()) return field;
  char* end = nullptr;
  const double value = std::strtod(field.c_str(), &end);
  if (*end != '\0') return field;
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", value == 0 ? 0.0 : value);
  return text;
}

void Normalize(Result& result, bool sorted = true) {
  for (std::string& row : result.rows) {
    std::string out, field;
    std::istringstream in(row);
    bool first = true;
    while (std::getline(in, field, '\t')) {
      out += (first ? "" : "\t") + NormalizedField(field);
      first = false;
    }
    if (!row.empty() && row.back() == '\t') out += '\t';
    row = out;
  }
  if (sorted) std::sort(result.rows.begin(), result.rows.end());
}

class EngineSide {
 public:
  explicit EngineSide(const std::u16string& file) : FConnection("DIFFERENTIAL", file, true) {}

  // What dvetool sql prints for the statement.
  std::string Run(const std::string& sql) { return FConnection.Run(platform::Utf8ToUtf16(sql + ";")); }

  // sorted: the rows as a multiset; otherwise in the order given.
  Result Query(const std::string& sql, bool sorted = true) {
    const std::string out = Run(sql);
    Result r;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    if (lines.size() < 2 || out.rfind("ERROR: ", 0) == 0) {
      r.failed = true;
      r.error = out;
      return r;
    }
    // The header first, "(N rows)" last.
    r.rows.assign(lines.begin() + 1, lines.end() - 1);
    if (sorted) std::sort(r.rows.begin(), r.rows.end());
    return r;
  }

  // The rows changed, or -1 with the message on failure.
  int64_t Change(const std::string& sql, std::string* error) {
    const std::string out = Run(sql);
    const std::string tail = " rows affected)\n";
    if (out.size() > tail.size() + 1 && out[0] == '(' && out.compare(out.size() - tail.size(), tail.size(), tail) == 0)
      return std::stoll(out.substr(1, out.size() - tail.size() - 1));
    *error = out;
    return -1;
  }

 private:
  dvetool::scripts::Connection FConnection;
};

class SqliteSide {
 public:
  SqliteSide() {
    if (sqlite3_open(":memory:", &FDb) != SQLITE_OK) ADD_FAILURE() << "sqlite3_open failed";
  }
  ~SqliteSide() { sqlite3_close(FDb); }
  SqliteSide(const SqliteSide&) = delete;
  SqliteSide& operator=(const SqliteSide&) = delete;

  Result Query(const std::string& sql, bool sorted = true) {
    Result r;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      r.failed = true;
      r.error = sqlite3_errmsg(FDb);
      return r;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i) row += '\t';
        if (sqlite3_column_type(stmt, i) != SQLITE_NULL)
          row += reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      }
      r.rows.push_back(row);
    }
    if (rc != SQLITE_DONE) {
      r.failed = true;
      r.error = sqlite3_errmsg(FDb);
    }
    sqlite3_finalize(stmt);
    if (sorted) std::sort(r.rows.begin(), r.rows.end());
    return r;
  }

  int64_t Change(const std::string& sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      *error = message ? message : "failed";
      sqlite3_free(message);
      return -1;
    }
    return sqlite3_changes(FDb);
  }

 private:
  sqlite3* FDb = nullptr;
};

// A test stops after this many disagreements.
constexpr int kMaxReported = 10;

// DOVRA_DIFFERENTIAL_STATEMENTS runs each test for that many statements in
// place of its own count, to explore further than a build's run does.
int StatementCount(int usual) {
  const char* countText = std::getenv("DOVRA_DIFFERENTIAL_STATEMENTS");
  return countText ? std::max(1, std::atoi(countText)) : usual;
}

// A test's seed: its own, or DOVRA_DIFFERENTIAL_SEED's in place of the first
// of its list, the others then skipped.
uint64_t TestSeed(uint64_t own, uint64_t firstOfList, bool& skip) {
  const char* seedText = std::getenv("DOVRA_DIFFERENTIAL_SEED");
  if (seedText && own != firstOfList) skip = true;
  return seedText ? std::strtoull(seedText, nullptr, 10) : own;
}

// The seeds every run takes: the first, and more that reach other
// statements (the last three each also ran 3,000 statements per test).
const uint64_t kSeeds[] = {20240527, 41, 1000003, 2026121841, 7, 20261220, 88172645};

class SqlDifferential : public ::testing::TestWithParam<uint64_t> {
 protected:
  // A seed from the environment explores further, in place of the list.
  uint64_t Seed() { return TestSeed(GetParam(), kSeeds[0], FSkip); }
  bool FSkip = false;
};

// The engine on a database file of its own and SQLite in memory, and the
// disagreements reported so far.
class Peers {
 public:
  // normalized: values compared as NormalizedField gives them.
  Peers(const std::string& fileName, bool normalized)
      : FEngine(platform::AnsiToWide(FFolder.File(fileName))), FNormalized(normalized) {}

  EngineSide& Engine() { return FEngine; }
  SqliteSide& Sqlite() { return FSqlite; }
  int Reported() const { return FReported; }

  // Both must accept the statement alike; a data change must change as
  // many rows.
  void SetUp(const std::string& sql) {
    std::string e1, e2;
    const int64_t n1 = FEngine.Change(sql, &e1);
    const int64_t n2 = FSqlite.Change(sql, &e2);
    ASSERT_TRUE(n1 >= 0 && n1 == n2) << sql << "\nengine: " << e1 << n1 << "\nsqlite: " << e2 << n2;
  }

  bool Compare(const std::string& sql, Result e, Result s, bool sorted = true) {
    if (FNormalized) {
      Normalize(e, sorted);
      Normalize(s, sorted);
    }
    if (e == s) return true;
    ++FReported;
    ADD_FAILURE() << "the engine and SQLite disagree on\n  " << sql << "\nengine:\n"
                  << e.Text() << "sqlite:\n"
                  << s.Text();
    return false;
  }

  // A query written for each side; sorted: the rows compared as multisets,
  // otherwise in their order too.
  bool Query(const std::string& sql, const std::string& engineSql, const std::string& sqliteSql, bool sorted = true) {
    return Compare(sql, FEngine.Query(engineSql, sorted), FSqlite.Query(sqliteSql, sorted), sorted);
  }

  // A data change of table, then the whole table read back.
  bool Change(const std::string& sql, const std::string& table) {
    Result e, s;
    e.affected = FEngine.Change(sql, &e.error);
    s.affected = FSqlite.Change(sql, &s.error);
    e.failed = e.affected < 0;
    s.failed = s.affected < 0;
    const std::string read = "SELECT * FROM " + table;
    if (!e.failed) e.rows = FEngine.Query(read).rows;
    if (!s.failed) s.rows = FSqlite.Query(read).rows;
    return Compare(sql, e, s);
  }

 private:
  // Both sides' syncing is beside the point here; the engine's commits
  // skip it for the length of the test.
  TSwitchOff FNoSync{dve::DVESyncCommits};
  dve::testing::TempFolder FFolder;
  EngineSide FEngine;
  SqliteSide FSqlite;
  bool FNormalized;
  int FReported = 0;
};

TEST_P(SqlDifferential, RandomStatementsAgreeWithSqlite) {
  const int kStatements = StatementCount(600);
  Random random(Seed());
  if (FSkip) GTEST_SKIP() << "DOVRA_DIFFERENTIAL_SEED runs one seed";
  Peers peers("differential.adb", false);
  Generator gen(random);
  for (const Table& t : Tables()) {
    std::string columns;
    for (size_t i = 0; i < t.columns.size(); ++i) columns += (i ? ", " : "") + t.columns[i] + " INTEGER";
    peers.SetUp("CREATE TABLE " + t.name + " (" + columns + ")");
  }
  // Indexes, so that searches and joins also take the engine's index paths.
  peers.SetUp("CREATE INDEX i_t1_b ON t1 (b)");
  peers.SetUp("CREATE INDEX i_t2_a ON t2 (a)");
  peers.SetUp("CREATE INDEX i_t3_ef ON t3 (e, f)");
  const int sizes[] = {12, 8, 6};
  for (size_t ti = 0; ti < Tables().size(); ++ti) {
    const Table& t = Tables()[ti];
    for (int n = 0; n < sizes[ti]; ++n) {
      std::string values;
      for (size_t i = 0; i < t.columns.size(); ++i) values += (i ? ", " : "") + gen.Constant();
      peers.SetUp("INSERT INTO " + t.name + " VALUES (" + values + ")");
    }
  }

  int changes = 0;
  for (int i = 0; i < kStatements && peers.Reported() < kMaxReported; ++i) {
    const int kind = random.Int(0, 99);
    if (kind < 15) {
      const Table& t = random.Pick(Tables());
      const Result before = peers.Sqlite().Query("SELECT * FROM " + t.name);
      const std::string sql = gen.Change(t, static_cast<int64_t>(before.rows.size()));
      ++changes;
      // The tables differ from here on: nothing after it would say more.
      if (!peers.Change(sql, t.name)) break;
    } else {
      const std::string sql = kind < 85 ? gen.Query() : gen.Union();
      const Result s = peers.Sqlite().Query(sql);
      // Nested deeper than SQLite's parser goes: nothing to compare with.
      if (s.failed && s.error == "parser stack overflow") continue;
      peers.Compare(sql, peers.Engine().Query(sql), s);
    }
  }
  EXPECT_GT(changes, 0);
}

// The same over the typed tables: text concatenation of columns, derived
// tables with their own WHERE and renamed columns, outer joins over inner
// joins, NULL bounds on indexed columns, CASE and COALESCE inside other
// expressions, Booleans written by UPDATE, TOP inside IN, -0.0, set
// operations over mixed number types, correlated sub-queries over joins and
// two levels deep; data changes read back whole.
// The typed tables p, q and r on both sides, with their indexes and rows.
void FillTypedTables(Peers& peers, TypedGenerator& gen) {
  for (const TypedGenerator::TypedTable& t : TypedGenerator::Tables()) {
    std::string columns;
    for (const TypedGenerator::Column& c : t.columns)
      columns += (columns.empty() ? "" : ", ") + c.name + " " + TypedGenerator::Type(t, c);
    peers.SetUp("CREATE TABLE " + t.name + " (" + columns + ")");
  }
  // Single and multi-column indexes: NULL bounds and joins take the index
  // paths.
  peers.SetUp("CREATE INDEX i_p_a ON p (a)");
  peers.SetUp("CREATE INDEX i_p_s ON p (s)");
  peers.SetUp("CREATE INDEX i_p_ta ON p (t, a)");
  peers.SetUp("CREATE INDEX i_q_a ON q (a)");
  peers.SetUp("CREATE INDEX i_q_s ON q (s)");
  peers.SetUp("CREATE INDEX i_r_k ON r (k)");
  int next = 1;
  const int sizes[] = {12, 9, 8};
  for (size_t ti = 0; ti < TypedGenerator::Tables().size(); ++ti) {
    const TypedGenerator::TypedTable& t = TypedGenerator::Tables()[ti];
    // Rows of q and r share most of their k with p's.
    next = ti == 0 ? 1 : 3;
    for (int n = 0; n < sizes[ti]; ++n) {
      std::string values;
      for (const TypedGenerator::Column& c : t.columns)
        values += (values.empty() ? "" : ", ") + (c.name == "k" ? std::to_string(next++) : gen.Value(c, ti == 1));
      peers.SetUp("INSERT INTO " + t.name + " VALUES (" + values + ")");
    }
  }
  // r's k repeat: a correlated count sees several rows.
  peers.SetUp("INSERT INTO r SELECT k, a, t FROM r WHERE (k < 6)");
}

TEST_P(SqlDifferential, TypedStatementsAgreeWithSqlite) {
  const int kStatements = StatementCount(800);
  Random random(Seed());
  if (FSkip) GTEST_SKIP() << "DOVRA_DIFFERENTIAL_SEED runs one seed";
  Peers peers("typed.adb", true);
  TypedGenerator gen(random);
  FillTypedTables(peers, gen);
  if (HasFatalFailure()) return;
  int next = 100;

  int changes = 0;
  for (int i = 0; i < kStatements && peers.Reported() < kMaxReported; ++i) {
    if (random.Int(0, 99) < 15) {
      const TypedGenerator::TypedTable& t = random.Pick(TypedGenerator::Tables());
      ++changes;
      if (!peers.Change(gen.Change(t, &next), t.name)) break;
    } else {
      const std::string sql = gen.Query();
      const std::string engineSql = TypedGenerator::ForSide(sql, true);
      peers.Query(engineSql, engineSql, TypedGenerator::ForSide(sql, false));
    }
  }
  EXPECT_GT(changes, 0);
}

// Correlated sub-queries over the table they are nested in, which they read
// under an alias: the table's own name then names the outer row, in the
// select list, WHERE, EXISTS, IN, two levels down, under an alias of
// another table that takes the name, and in an UPDATE; beside them the
// names that stay the sub-query's own (its table without alias, an alias
// of the outer table's name); and an outer FROM that names the table both
// under an alias and without one.
class ScopeGenerator {
 public:
  explicit ScopeGenerator(Random& random) : R(random) {}

  std::string Query() {
    // o: the outer table's name; the sub-query reads table o aliased v.
    const std::string o = R.Chance(50) ? "p" : "q";
    const std::string other = o == "p" ? "q" : "p";
    switch (R.Int(0, 11)) {
      case 0:
        return "SELECT k, (SELECT COUNT(*) FROM " + o + " AS v WHERE " + Correlation(o) + ") FROM " + o;
      case 1:
        return "SELECT k, (SELECT MAX(v." + R.Pick(Columns()) + ") FROM " + o + " v WHERE " + Correlation(o) +
               ") FROM " + o;
      case 2:
        return "SELECT k FROM " + o + " WHERE (SELECT COUNT(*) FROM " + o + " AS v WHERE " + Correlation(o) + ") " +
               R.Pick(Comparisons()) + " " + std::to_string(R.Int(0, 4));
      case 3:
        return "SELECT k FROM " + o + " WHERE " + (R.Chance(40) ? "NOT " : "") + "EXISTS (SELECT * FROM " + o +
               " AS v WHERE " + Correlation(o) + (R.Chance(50) ? " AND " + Correlation(o) : "") + ")";
      case 4:
        return "SELECT k FROM " + o + " WHERE " + o + ".a IN (SELECT v.a FROM " + o + " AS v WHERE " + Correlation(o) +
               ")";
      case 5:
        // The query between hides the name too.
        return "SELECT k FROM " + o + " WHERE EXISTS (SELECT * FROM " + o + " AS v WHERE " + Correlation(o) +
               " AND EXISTS (SELECT * FROM " + o + " AS w WHERE (w.k <> v.k) AND " + Correlation(o, "w") + "))";
      case 6:
        return "SELECT k, (SELECT COUNT(*) FROM " + o + " AS v JOIN r ON r.k = v.k WHERE (r.a " +
               R.Pick(Comparisons()) + " " + o + ".a)) FROM " + o;
      case 7:
        // Another table under the name: its row is the outer one.
        return "SELECT " + o + ".k, (SELECT COUNT(*) FROM " + o + " AS v WHERE " + Correlation(o) + ") FROM " + other +
               " AS " + o;
      case 8:
        // The sub-query's own table, named or aliased by the outer name.
        return R.Chance(50) ? "SELECT k, (SELECT COUNT(*) FROM " + o + " WHERE (" + o + ".a " + R.Pick(Comparisons()) +
                                  " " + std::to_string(R.Int(-3, 9)) + ")) FROM " + o
                            : "SELECT k, (SELECT COUNT(*) FROM r AS " + o + " WHERE (" + o + ".k " +
                                  R.Pick(Comparisons()) + " 4)) FROM " + o;
      case 10:
      case 11: {
        // The outer FROM names the table twice, once under an alias u: its
        // name is the other reference, beside u and inside the sub-query,
        // as a comma list or a join.
        const std::string from = R.Chance(50)
                                     ? o + " AS u, " + o + " WHERE (u.k " + R.Pick(Comparisons()) + " " + o + ".k) AND"
                                     : o + " u JOIN " + o + " ON u.t = " + o + ".t WHERE";
        return "SELECT u.k, " + o + "." + R.Pick(Columns()) + " FROM " + from + " (u.k < 6) AND " +
               (R.Chance(30) ? "NOT " : "") + "EXISTS (SELECT * FROM " + o + " AS v WHERE " + Correlation(o) + ")";
      }
      default:
        // Both sides under aliases of their own.
        return "SELECT x.k, (SELECT COUNT(*) FROM " + o + " AS v WHERE (v.a " + R.Pick(Comparisons()) +
               " x.a) AND (v.t = x.t)) FROM " + o + " AS x";
    }
  }

  // A change whose rows do not depend on the order they are changed in:
  // the condition reads no column the change writes.
  std::string Change(std::string* table) {
    *table = R.Chance(50) ? "p" : "q";
    return "UPDATE " + *table + " SET f = (-f) WHERE EXISTS (SELECT * FROM " + *table + " AS v WHERE " +
           Correlation(*table) + ")";
  }

 private:
  static const std::vector<std::string>& Columns() {
    static const std::vector<std::string> columns = {"k", "a", "t", "s"};
    return columns;
  }
  // No <>: the engine's holds against NULL.
  static const std::vector<std::string>& Comparisons() {
    static const std::vector<std::string> comparisons = {"=", "<", ">", "<=", ">="};
    return comparisons;
  }
  // A comparison of the sub-query's row inner with the outer row o.
  std::string Correlation(const std::string& o, const std::string& inner = "v") {
    const std::string& column = R.Pick(Columns());
    return "(" + inner + "." + column + " " + R.Pick(Comparisons()) + " " + o + "." + column + ")";
  }

  Random& R;
};

TEST_P(SqlDifferential, ScopedNamesAgreeWithSqlite) {
  const int kStatements = StatementCount(250);
  Random random(Seed());
  if (FSkip) GTEST_SKIP() << "DOVRA_DIFFERENTIAL_SEED runs one seed";
  Peers peers("scoped.adb", true);
  TypedGenerator typed(random);
  FillTypedTables(peers, typed);
  if (HasFatalFailure()) return;
  ScopeGenerator gen(random);
  int changes = 0;
  for (int i = 0; i < kStatements && peers.Reported() < kMaxReported; ++i) {
    if (random.Int(0, 99) < 8) {
      std::string table;
      const std::string sql = gen.Change(&table);
      ++changes;
      if (!peers.Change(sql, table)) break;
    } else {
      const std::string sql = gen.Query();
      peers.Query(sql, sql, sql);
    }
  }
  EXPECT_GT(changes, 0);
}

// Select-list aliases that are the names of other columns of the table: a
// later item, an expression of the list and a WHERE through another alias
// read the columns; an ORDER BY of such a name sorts by its item (a
// computed one, a column, an aggregate), a qualified one by the column.
// No WHERE names an alias that is a column's name (the engine reads the
// item there, SQLite the column) and no item names an alias that is no
// column's (SQLite refuses it).
class AliasGenerator {
 public:
  explicit AliasGenerator(Random& random) : R(random), FTyped(random) {}

  struct Statement {
    std::string sql;
    bool ordered;  // the rows compared in their order
  };

  Statement Query() {
    switch (R.Int(0, 5)) {
      case 0: {
        const std::string first = Name();
        const std::string alias = Name(first);
        return {"SELECT " + first + " AS " + alias + ", " + alias + " AS w1, k AS w2 FROM p", false};
      }
      case 1: {
        // The expression reads the column of the alias's name.
        const std::string first = Name();
        const std::string alias = Number(first);
        return {"SELECT " + first + " AS " + alias + ", (COALESCE(" + alias + ", 0) + 1) AS w1 FROM p", false};
      }
      case 2: {
        // A computed item, or a column, under another column's name.
        const std::string alias = Name("k");
        const std::string value = R.Chance(50) ? "(COALESCE(" + Number(alias) + ", 0) * -1)" : Name(alias);
        const std::string order = R.Chance(25) ? "p." + alias : alias;
        return {"SELECT " + value + " AS " + alias + ", k FROM p ORDER BY " + order + Direction() + ", k", true};
      }
      case 3: {
        // A grouping ordered by the alias of its column or of its count.
        const std::string group = Name("t");
        const std::string count = Name(group, "t");
        const std::string order = R.Chance(50) ? group + Direction() : count + Direction() + ", " + group;
        return {"SELECT t AS " + group + ", COUNT(*) AS " + count + " FROM p GROUP BY t ORDER BY " + order, true};
      }
      case 4: {
        // The alias's item is a column, and that column's name another
        // item's alias.
        const std::string column = Number();
        const std::string other = Name(column);
        static const std::vector<std::string> comparisons = {"=", "<", ">", "<=", ">="};
        const std::string value = column == "f" ? FTyped.Double() : FTyped.Int();
        return {"SELECT " + column + " AS w, " + other + " AS " + column + ", k FROM p WHERE (w " +
                    R.Pick(comparisons) + " " + value + ")",
                false};
      }
      default: {
        // Two items that trade their names; k breaks the ties.
        const std::string first = Name("k");
        const std::string second = Name(first, "k");
        return {"SELECT " + first + " AS " + second + ", " + second + " AS " + first + ", k FROM p ORDER BY " + first +
                    Direction() + ", k",
                true};
      }
    }
  }

 private:
  // A column of p other than the ones given.
  std::string Name(const std::string& other = "", const std::string& another = "") {
    std::vector<std::string> fit;
    for (const TypedGenerator::Column& c : TypedGenerator::Tables()[0].columns)
      if (c.name != other && c.name != another) fit.push_back(c.name);
    return R.Pick(fit);
  }
  // A number column of p other than the one given.
  std::string Number(const std::string& other = "") {
    std::vector<std::string> fit;
    for (const TypedGenerator::Column& c : TypedGenerator::Tables()[0].columns)
      if ((c.type == 'i' || c.type == 'd') && c.name != other) fit.push_back(c.name);
    return R.Pick(fit);
  }
  std::string Direction() { return R.Chance(30) ? " DESC" : ""; }

  Random& R;
  TypedGenerator FTyped;
};

TEST_P(SqlDifferential, AliasedNamesAgreeWithSqlite) {
  const int kStatements = StatementCount(150);
  Random random(Seed());
  if (FSkip) GTEST_SKIP() << "DOVRA_DIFFERENTIAL_SEED runs one seed";
  Peers peers("aliased.adb", true);
  TypedGenerator typed(random);
  FillTypedTables(peers, typed);
  if (HasFatalFailure()) return;
  AliasGenerator gen(random);
  for (int i = 0; i < kStatements && peers.Reported() < kMaxReported; ++i) {
    const AliasGenerator::Statement statement = gen.Query();
    peers.Query(statement.sql, statement.sql, statement.sql, !statement.ordered);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SqlDifferential, ::testing::ValuesIn(kSeeds));

// Joins over tables long enough that the engine holds the filtered side's
// index in memory: inner, left, right and full joins, comma joins, three
// tables, NULL and repeated keys, INTEGER against SMALLINT keys, WHERE on
// both sides, counts per group and ORDER BY after the join. Each query must
// agree with SQLite, and the engine must print it row for row as it does
// with its index search per row and with every join's child in its result
// table.
class JoinDifferential : public ::testing::TestWithParam<uint64_t> {
 protected:
  uint64_t Seed();
  bool FSkip = false;
};

const uint64_t kJoinSeeds[] = {3141592653, 271828, 16180339};

uint64_t JoinDifferential::Seed() {
  return TestSeed(GetParam(), kJoinSeeds[0], FSkip);
}

class JoinGenerator {
 public:
  explicit JoinGenerator(Random& random) : R(random) {}

  // A key: small, repeated, now and then NULL.
  std::string Key() { return R.Chance(8) ? "NULL" : std::to_string(R.Int(0, 40)); }

  std::string Query() {
    const bool three = R.Chance(30);
    static const std::vector<std::string> kinds = {" JOIN ", " LEFT JOIN ", " RIGHT JOIN ", " FULL OUTER JOIN ",
                                                   " INNER JOIN "};
    std::string from;
    std::vector<std::string> where;
    const bool comma = R.Chance(20);
    if (comma) {
      from = "ja a, jb b";
      where.push_back(R.Chance(50) ? "(a.k = b.k)" : "(b.w = a.k)");
    } else {
      const std::string on = R.Pick(std::vector<std::string>{"(a.k = b.k)", "(b.k = a.k)", "(a.k = b.w)"});
      from = "ja a" + R.Pick(kinds) + "jb b ON " + on;
    }
    if (three) {
      // After a comma the ON may name only its own join's tables.
      const std::string on =
          comma ? "(c.bk = b.y)" : R.Pick(std::vector<std::string>{"(c.bk = b.y)", "(c.bk = a.x)", "(b.y = c.bk)"});
      from += (R.Chance(50) ? " JOIN " : " LEFT JOIN ") + std::string("jc c ON ") + on;
    }
    // Conditions on columns that are never NULL in their table.
    static const std::vector<std::string> ops = {"=", "<", ">", "<=", ">="};
    for (int n = R.Int(0, 2); n > 0; --n) {
      const std::string column = R.Pick(std::vector<std::string>{"a.x", "b.y", "b.w", "a.x"});
      where.push_back("(" + column + " " + R.Pick(ops) + " " + std::to_string(R.Int(0, 30)) + ")");
    }
    std::string sql;
    // Groups of a column that is never NULL, not even beside an unmatched
    // row (the engine groups NULLs one by one).
    const bool grouped =
        R.Chance(20) && from.find(" RIGHT ") == std::string::npos && from.find(" FULL ") == std::string::npos;
    if (grouped) {
      sql = "SELECT a.x, COUNT(*) AS rows_of_x FROM " + from;
    } else {
      sql = "SELECT a.x, a.k, b.y, b.w" + std::string(three ? ", c.id" : "") + " FROM " + from;
    }
    for (size_t i = 0; i < where.size(); ++i) sql += (i ? " AND " : " WHERE ") + where[i];
    if (grouped) return sql + " GROUP BY a.x";
    if (R.Chance(30)) sql += " ORDER BY b.y, a.x";
    return sql;
  }

 private:
  Random& R;
};

TEST_P(JoinDifferential, JoinsAgreeWithSqliteAndWithTheSearchPerRow) {
  const int kQueries = StatementCount(150);
  Random random(Seed());
  if (FSkip) GTEST_SKIP() << "DOVRA_DIFFERENTIAL_SEED runs one seed";
  Peers peers("joins.adb", false);
  JoinGenerator gen(random);
  peers.SetUp("CREATE TABLE ja (x INTEGER, k INTEGER, s VARCHAR(6))");
  peers.SetUp("CREATE TABLE jb (y INTEGER, k INTEGER, w SMALLINT)");
  peers.SetUp("CREATE TABLE jc (id INTEGER, bk INTEGER)");
  peers.SetUp("CREATE INDEX i_jb_k ON jb (k)");
  peers.SetUp("CREATE INDEX i_jc_bk ON jc (bk)");
  const struct {
    const char* table;
    int rows;
  } fills[] = {{"ja", 160}, {"jb", 120}, {"jc", 90}};
  for (const auto& f : fills) {
    for (int n = 0; n < f.rows; ++n) {
      const std::string a = std::to_string(random.Int(0, 30));
      const std::string values = f.table == std::string("ja") ? a + ", " + gen.Key() + ", 's" + a + "'"
                                 : f.table == std::string("jb")
                                     ? a + ", " + gen.Key() + ", " + std::to_string(random.Int(0, 40))
                                     : std::to_string(n) + ", " + gen.Key();
      peers.SetUp(std::string("INSERT INTO ") + f.table + " VALUES (" + values + ")");
    }
  }
  const uint64_t probedBefore = dve::DVEWorkCounts().JoinRowsProbedInMemory.load();
  const uint64_t inPlaceBefore = dve::DVEWorkCounts().JoinRowsReadInPlace.load();
  for (int i = 0; i < kQueries && peers.Reported() < kMaxReported; ++i) {
    const std::string sql = gen.Query();
    const std::string mapped = peers.Engine().Run(sql);
    std::string searched;
    {
      TSwitchOff off{dve::DVEJoinKeyMaps};  // each join searches its filtered side per row
      searched = peers.Engine().Run(sql);
    }
    EXPECT_EQ(mapped, searched) << sql;
    std::string materialised;
    {
      TSwitchOff off{dve::DVEJoinRowsInPlace};  // every join's child into its result table
      materialised = peers.Engine().Run(sql);
    }
    EXPECT_EQ(mapped, materialised) << sql;
    peers.Compare(sql, peers.Engine().Query(sql), peers.Sqlite().Query(sql));
  }
  EXPECT_GT(dve::DVEWorkCounts().JoinRowsProbedInMemory.load() - probedBefore, 0u);
  EXPECT_GT(dve::DVEWorkCounts().JoinRowsReadInPlace.load() - inPlaceBefore, 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, JoinDifferential, ::testing::ValuesIn(kJoinSeeds));

// Groupings, orders and DISTINCT over one table w of many rows: ties in
// every column, NULLs in a, m, f, s and u, integers of two widths, doubles
// with -0.0, texts that differ only in letter case (s, c) and lower-case
// texts (t, u). Keeps to what the typed tables keep to (TypedGenerator),
// and: the engine makes each NULL grouping value a group of its own, so
// groups are of the columns without NULL (g, h, t, c); an ORDER BY selects
// its keys alone, so that the order of the rows is the keys' and is
// compared as it comes, with TOP on the engine's side and LIMIT on
// SQLite's; a text is ordered, or its minimum taken, only where it is
// lower-case (the engine's text order is not SQLite's byte order for mixed
// case); sums are of columns without NULL (the engine's sum of a group of
// NULLs is 0); HAVING compares only counts and k's extremes (never NULL).
class OrderGenerator {
 public:
  explicit OrderGenerator(Random& random) : R(random) {}

  static constexpr int kRows = 150;
  static const char* CreateTable() {
    return "CREATE TABLE w (k INTEGER, a INTEGER, m SMALLINT, f DOUBLE, s VARCHAR(8), t VARCHAR(8), u VARCHAR(8), "
           "g INTEGER, h DOUBLE, c VARCHAR(8))";
  }
  std::string Row(int k) {
    static const std::vector<std::string> doubles = {"-0.0", "0.0", "0.5", "1.5", "-1.25"};
    static const std::vector<std::string> mixed = {"'ab'", "'AB'", "'Ab'", "'b'", "'abc'", "'B'"};
    static const std::vector<std::string> lower = {"'ab'", "'cd'", "'x'", "'banana'", "'y'", "'abc'"};
    auto nullable = [&](const std::string& v) { return R.Chance(20) ? std::string("NULL") : v; };
    return "INSERT INTO w VALUES (" + std::to_string(k) + ", " + nullable(std::to_string(R.Int(0, 5))) + ", " +
           nullable(std::to_string(R.Int(-3, 3))) + ", " + nullable(R.Pick(doubles)) + ", " + nullable(R.Pick(mixed)) +
           ", " + R.Pick(lower) + ", " + nullable(R.Pick(lower)) + ", " + std::to_string(R.Int(0, 4)) + ", " +
           R.Pick(doubles) + ", " + R.Pick(mixed) + ")";
  }

  // A query and whether its rows come in a defined order.
  std::string Query(bool& ordered) {
    ordered = false;
    switch (R.Int(0, 9)) {
      case 0:
      case 1:
      case 2:
        return Grouping();
      case 3:
        return Empty();
      case 4:
        return "SELECT DISTINCT " + Columns(R.Int(1, 2), kDistinct) + " FROM w" + Where();
      default:
        ordered = true;
        return Ordered();
    }
  }

 private:
  std::string Where() {
    if (!R.Chance(60)) return "";
    static const std::vector<std::string> comparisons = {"=", "<", ">", "<=", ">="};
    switch (R.Int(0, 4)) {
      case 0:
        return " WHERE (" + R.Pick(std::vector<std::string>{"a", "m", "f", "s", "u"}) +
               (R.Chance(50) ? " IS NULL)" : " IS NOT NULL)");
      case 1:
        return " WHERE (a " + R.Pick(comparisons) + " " + std::to_string(R.Int(0, 5)) + ")";
      case 2:
        return " WHERE (t " + R.Pick(comparisons) + " 'cd')";
      case 3:
        return " WHERE (k <= " + std::to_string(R.Int(0, kRows)) + ")";
      default:
        return " WHERE (s = 'AB')";
    }
  }
  // Distinct columns of the kind asked for.
  enum TKind { kGroups, kDistinct, kOrdered };
  std::string Columns(int n, TKind kind) {
    static const std::vector<std::string> groups = {"g", "h", "t", "c"};
    static const std::vector<std::string> distinct = {"a", "m", "f", "s", "t", "u", "g", "h", "c"};
    static const std::vector<std::string> ordered = {"a", "m", "f", "t", "u", "g", "h", "k"};
    const std::vector<std::string>& all = kind == kGroups ? groups : kind == kDistinct ? distinct : ordered;
    std::string out;
    std::vector<std::string> taken;
    while (static_cast<int>(taken.size()) < n) {
      const std::string c = R.Pick(all);
      if (std::find(taken.begin(), taken.end(), c) != taken.end()) continue;
      taken.push_back(c);
      out += (out.empty() ? "" : ", ") + c;
    }
    return out;
  }
  std::string Aggregate() {
    switch (R.Int(0, 7)) {
      case 0:
        return "COUNT(*)";
      case 1:
        return "COUNT(" + R.Pick(std::vector<std::string>{"a", "f", "s", "u"}) + ")";
      case 2:
        return "SUM(" + R.Pick(std::vector<std::string>{"k", "g"}) + ")";
      case 3:
        return "SUM(h)";
      case 4:
        return "MIN(" + R.Pick(std::vector<std::string>{"a", "m", "f", "t", "u", "k", "h"}) + ")";
      case 5:
        return "MAX(" + R.Pick(std::vector<std::string>{"a", "m", "f", "t", "u", "k", "h"}) + ")";
      case 6:
        return "COUNT(DISTINCT " + R.Pick(std::vector<std::string>{"a", "t", "s", "c"}) + ")";
      default:
        return "MAX(k) - MIN(k)";
    }
  }
  std::string Having() {
    static const std::vector<std::string> comparisons = {"=", "<", ">", "<=", ">="};
    const std::string left = R.Pick(std::vector<std::string>{"COUNT(*)", "COUNT(a)", "MIN(k)", "MAX(k)"});
    return " HAVING (" + left + " " + R.Pick(comparisons) + " " + std::to_string(R.Int(0, 40)) + ")";
  }
  std::string Grouping() {
    const std::string groups = Columns(R.Int(1, 2), kGroups);
    std::string select = "SELECT " + groups;
    for (int i = R.Int(1, 3); i > 0; --i) select += ", " + Aggregate();
    return select + " FROM w" + Where() + " GROUP BY " + groups + (R.Chance(40) ? Having() : "");
  }
  // Aggregates over no rows: one row of a zero count and NULLs, or with
  // GROUP BY no row.
  std::string Empty() {
    std::string select = "SELECT COUNT(*)";
    for (int i = R.Int(1, 3); i > 0; --i) select += ", " + Aggregate();
    const std::string groups = R.Chance(50) ? " GROUP BY " + Columns(1, kGroups) : "";
    return select + " FROM w WHERE (k < 0)" + groups;
  }
  std::string Ordered() {
    const std::string keys = Columns(R.Int(1, 3), kOrdered);
    std::string order;
    size_t start = 0;
    while (start <= keys.size()) {
      size_t comma = keys.find(", ", start);
      if (comma == std::string::npos) comma = keys.size();
      order += (order.empty() ? "" : ", ") + keys.substr(start, comma - start) + (R.Chance(40) ? " DESC" : "");
      start = comma + 2;
    }
    const std::string n = std::to_string(R.Int(1, 30));
    const bool top = R.Chance(40);
    switch (R.Int(0, 2)) {
      case 0:
        return "SELECT " + std::string(top ? "{TOP " + n + "} " : "") + keys + " FROM w" + Where() + " ORDER BY " +
               order + (top ? "{LIMIT " + n + "}" : "");
      case 1:
        return "SELECT DISTINCT " + keys + " FROM w" + Where() + " ORDER BY " + order;
      default: {
        // Grouped by lower-case or numeric columns without NULL.
        const std::string group = R.Pick(std::vector<std::string>{"g", "h", "t"});
        return "SELECT " + group + ", COUNT(*), " + Aggregate() + " FROM w" + Where() + " GROUP BY " + group +
               " ORDER BY " + group + (R.Chance(40) ? " DESC" : "");
      }
    }
  }

  Random& R;
};

// Seeds of their own for the groupings and orders.
const uint64_t kOrderSeeds[] = {1857, 64021, 2718281};

class SqlOrderDifferential : public ::testing::TestWithParam<uint64_t> {
 protected:
  uint64_t Seed() { return TestSeed(GetParam(), kOrderSeeds[0], FSkip); }
  bool FSkip = false;
};

TEST_P(SqlOrderDifferential, GroupingsAndOrdersAgreeWithSqlite) {
  const int kStatements = StatementCount(300);
  Random random(Seed());
  if (FSkip) GTEST_SKIP() << "DOVRA_DIFFERENTIAL_SEED runs one seed";
  Peers peers("orders.adb", true);
  OrderGenerator gen(random);
  peers.SetUp(OrderGenerator::CreateTable());
  for (int k = 1; k <= OrderGenerator::kRows; ++k) peers.SetUp(gen.Row(k));
  for (int i = 0; i < kStatements && peers.Reported() < kMaxReported; ++i) {
    bool ordered = false;
    const std::string sql = gen.Query(ordered);
    const std::string engineSql = TypedGenerator::ForSide(sql, true);
    peers.Query(engineSql, engineSql, TypedGenerator::ForSide(sql, false), !ordered);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SqlOrderDifferential, ::testing::ValuesIn(kOrderSeeds));

}  // namespace

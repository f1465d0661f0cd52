// Random statements run by the engine (through the statement runner of
// dvetool sql, on a database file) and by SQLite (in memory) over the same
// NULL-free integer tables; every statement must give both the same rows,
// compared as multisets. The generator keeps to what both dialects mean
// alike:
// - conditions are fully parenthesised, so no precedence rule matters;
// - no value that may be NULL reaches a condition (NOT of a NULL
//   comparison passes in the engine): CASE without ELSE and scalar
//   sub-queries appear only as the first operand of a COALESCE;
// - an INNER JOIN's ON holds an equality between its two sides (the
//   engine's joins are equi-joins);
// - GROUP BY lists columns, not expressions;
// - no division (integer division differs), no LIMIT or TOP, no aliases in
//   select lists (the engine replaces them inside WHERE);
// - sub-queries read one table under an alias of their own and name no
//   outer column (the engine also resolves a table's name to the
//   sub-query's own table);
// - values stay small, far from the 32-bit range of the engine's INTEGER;
// - a query nested deeper than SQLite's parser takes is not compared.
// Data changes are compared by their row counts and by the table after them.
// Each of a few seeds runs; DOVRA_DIFFERENTIAL_SEED runs another in their
// place.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/tests/SqlScripts.h"
#include "tools/dvetool/tests/TestRandom.h"

namespace {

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

  // One table under an alias of its own, for a sub-query.
  Scope SubScope(std::string* from) {
    const Table& t = R.Pick(Tables());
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
      const std::string alias = "x" + std::to_string(i);
      const Scope::Item item{alias, tables[static_cast<size_t>(i)]};
      std::string equality;
      if (i > 0) {
        const Scope::Item& other = scope.items[static_cast<size_t>(R.Int(0, i - 1))];
        equality = "(" + scope.Column(other, R.Pick(other.table->columns)) + " = " +
                   scope.Column(item, R.Pick(item.table->columns)) + ")";
      }
      scope.items.push_back(item);
      if (i == 0) {
        from = item.table->name + " " + alias;
      } else if (inner) {
        std::string on = equality;
        if (R.Chance(30)) {
          const Scope pair{{scope.items[static_cast<size_t>(i - 1)], item}};
          on = "(" + equality + " AND " + Condition(pair, 0, false) + ")";
        }
        from += " INNER JOIN " + item.table->name + " " + alias + " ON " + on;
      } else {
        from += ", " + item.table->name + " " + alias;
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

class EngineSide {
 public:
  explicit EngineSide(const std::u16string& file) : FConnection("DIFFERENTIAL", file, true) {}

  // What dvetool sql prints for the statement.
  std::string Run(const std::string& sql) { return FConnection.Run(platform::Utf8ToUtf16(sql + ";")); }

  Result Query(const std::string& sql) {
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
    std::sort(r.rows.begin(), r.rows.end());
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

  Result Query(const std::string& sql) {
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
    std::sort(r.rows.begin(), r.rows.end());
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

// Both sides' syncing is beside the point here; the engine's commits skip
// it for the length of the test.
class NoSyncScope {
 public:
  NoSyncScope() : FOld(dve::DVESyncCommits.exchange(false)) {}
  ~NoSyncScope() { dve::DVESyncCommits.store(FOld); }
  NoSyncScope(const NoSyncScope&) = delete;
  NoSyncScope& operator=(const NoSyncScope&) = delete;

 private:
  bool FOld;
};

// The seeds every run takes: the first, and three more that reach other
// statements.
const uint64_t kSeeds[] = {20240527, 41, 1000003, 2026121841};

class SqlDifferential : public ::testing::TestWithParam<uint64_t> {};

TEST_P(SqlDifferential, RandomStatementsAgreeWithSqlite) {
  // A seed from the environment explores further, in place of the list.
  const char* seedText = std::getenv("DOVRA_DIFFERENTIAL_SEED");
  if (seedText && GetParam() != kSeeds[0]) GTEST_SKIP() << "DOVRA_DIFFERENTIAL_SEED runs one seed";
  const uint64_t kSeed = seedText ? std::strtoull(seedText, nullptr, 10) : GetParam();
  constexpr int kStatements = 600;
  constexpr int kMaxReported = 10;

  NoSyncScope noSync;
  dve::testing::TempFolder folder;
  EngineSide engine(platform::AnsiToWide(folder.File("differential.adb")));
  SqliteSide sqlite;
  Random random(kSeed);
  Generator gen(random);

  int reported = 0;
  // Both must accept the statement alike; a data change must change as
  // many rows.
  auto setUp = [&](const std::string& sql) {
    std::string e1, e2;
    const int64_t n1 = engine.Change(sql, &e1);
    const int64_t n2 = sqlite.Change(sql, &e2);
    ASSERT_TRUE(n1 >= 0 && n1 == n2) << sql << "\nengine: " << e1 << n1 << "\nsqlite: " << e2 << n2;
  };
  for (const Table& t : Tables()) {
    std::string columns;
    for (size_t i = 0; i < t.columns.size(); ++i) columns += (i ? ", " : "") + t.columns[i] + " INTEGER";
    setUp("CREATE TABLE " + t.name + " (" + columns + ")");
  }
  // Indexes, so that searches and joins also take the engine's index paths.
  setUp("CREATE INDEX i_t1_b ON t1 (b)");
  setUp("CREATE INDEX i_t2_a ON t2 (a)");
  setUp("CREATE INDEX i_t3_ef ON t3 (e, f)");
  const int sizes[] = {12, 8, 6};
  for (size_t ti = 0; ti < Tables().size(); ++ti) {
    const Table& t = Tables()[ti];
    for (int n = 0; n < sizes[ti]; ++n) {
      std::string values;
      for (size_t i = 0; i < t.columns.size(); ++i) values += (i ? ", " : "") + gen.Constant();
      setUp("INSERT INTO " + t.name + " VALUES (" + values + ")");
    }
  }

  auto compare = [&](const std::string& sql, const Result& e, const Result& s) {
    if (e == s) return true;
    ++reported;
    ADD_FAILURE() << "the engine and SQLite disagree on\n  " << sql << "\nengine:\n"
                  << e.Text() << "sqlite:\n"
                  << s.Text();
    return false;
  };

  int changes = 0;
  for (int i = 0; i < kStatements && reported < kMaxReported; ++i) {
    const int kind = random.Int(0, 99);
    if (kind < 15) {
      // A data change, then the whole table read back.
      const Table& t = random.Pick(Tables());
      const Result before = sqlite.Query("SELECT * FROM " + t.name);
      const std::string sql = gen.Change(t, static_cast<int64_t>(before.rows.size()));
      Result e, s;
      e.affected = engine.Change(sql, &e.error);
      s.affected = sqlite.Change(sql, &s.error);
      e.failed = e.affected < 0;
      s.failed = s.affected < 0;
      const std::string read = "SELECT * FROM " + t.name;
      if (!e.failed) e.rows = engine.Query(read).rows;
      if (!s.failed) s.rows = sqlite.Query(read).rows;
      ++changes;
      // The tables differ from here on: nothing after it would say more.
      if (!compare(sql, e, s)) break;
    } else {
      const std::string sql = kind < 85 ? gen.Query() : gen.Union();
      const Result s = sqlite.Query(sql);
      // Nested deeper than SQLite's parser goes: nothing to compare with.
      if (s.failed && s.error == "parser stack overflow") continue;
      compare(sql, engine.Query(sql), s);
    }
  }
  EXPECT_GT(changes, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SqlDifferential, ::testing::ValuesIn(kSeeds));

}  // namespace

// The statement runner's prepared shapes: statements of one shape parse
// once and run with their own values, as the same statements written out
// would; a shape that does not parse runs as written; statements that may
// change what the shapes were parsed against give them up.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/tests/SqlScripts.h"

namespace {

using namespace dvetool::scripts;

uint64_t Parsed() {
  return dve::DVEWorkCounts().CommandsParsed.load();
}

class SqlRunnerShapes : public ::testing::Test {
 protected:
  SqlRunnerShapes() { ForgetMemoryTables(); }
  std::u16string File() { return platform::AnsiToWide(folder.File("shapes.adb")); }
  std::string Run(Connection& c, const std::string& sql) { return c.Run(platform::Utf8ToUtf16(sql)); }

  dve::testing::TempFolder folder;
};

TEST_F(SqlRunnerShapes, ManyInsertsOfOneShapeParseOnceAndKeepTheirOwnValues) {
  Connection c("main", File(), true);
  Run(c, "CREATE TABLE t (a INTEGER, b VARCHAR(20), f FLOAT);");
  std::string script = "START TRANSACTION;\n";
  constexpr int kRows = 25000;
  for (int i = 1; i <= kRows; ++i)
    script += "INSERT INTO t VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i % 7) + "', " +
              std::to_string(i) + ".5);\n";
  script += "COMMIT;\n";
  const uint64_t before = Parsed();
  Run(c, script);
  // START TRANSACTION, one INSERT, COMMIT.
  EXPECT_EQ(Parsed() - before, 3u);
  EXPECT_EQ(Run(c, "SELECT COUNT(*) AS n, SUM(a) AS s, SUM(f) AS sf FROM t WHERE b = 'n3';"),
            "n\ts\tsf\n3572\t44655358\t44657144\n(1 rows)\n");
}

// UPDATEs and DELETEs of one shape parse once; each run changes the rows of
// its own values, as the statement written out does (the same text with
// "+ 0" has no shape), and holds no table once it ends.
TEST_F(SqlRunnerShapes, UpdatesAndDeletesOfOneShapeParseOnceAndChangeTheirOwnRows) {
  Connection c("main", File(), true);
  Run(c, "CREATE TABLE t (a INTEGER, b INTEGER, c VARCHAR(10));");
  Run(c, "CREATE INDEX ta ON t (a);");
  std::string fill = "START TRANSACTION;\n";
  for (int i = 1; i <= 200; ++i) fill += "INSERT INTO t VALUES (" + std::to_string(i) + ", 0, 'x');\n";
  Run(c, fill + "COMMIT;\n");
  std::string script = "START TRANSACTION;\n";
  for (int i = 1; i <= 100; ++i)
    script += "UPDATE t SET b = " + std::to_string(i * 7) + " WHERE (a = " + std::to_string(i) + ");\n";
  for (int i = 0; i < 10; ++i)
    script += "UPDATE t SET c = 'r' WHERE (a >= " + std::to_string(100 + i * 10) + ") AND (a < " +
              std::to_string(105 + i * 10) + ");\n";
  for (int i = 0; i < 5; ++i)
    script += "DELETE FROM t WHERE (a > " + std::to_string(150 + i * 10) + ") AND (a < " +
              std::to_string(153 + i * 10) + ");\n";
  script += "COMMIT;\n";
  const uint64_t before = Parsed();
  Run(c, script);
  // START TRANSACTION, one of each shape, COMMIT.
  EXPECT_EQ(Parsed() - before, 5u);
  EXPECT_EQ(Run(c, "SELECT COUNT(*) AS n, SUM(b) AS s FROM t;"), "n\ts\n190\t35350\n(1 rows)\n");
  EXPECT_EQ(Run(c, "SELECT a FROM t WHERE c = 'r' AND a >= 140 AND a < 160 ORDER BY a;"),
            "a\n140\n141\n142\n143\n144\n150\n153\n154\n(8 rows)\n");
  // Rows affected, none, and an error at run time, as written out.
  const std::pair<const char*, const char*> same[] = {
      {"UPDATE t SET b = 1 WHERE (a = 3);", "UPDATE t SET b = 1 + 0 WHERE (a = 3 + 0);"},
      {"DELETE FROM t WHERE (a = 9999);", "DELETE FROM t WHERE (a = 9999 + 0);"},
      {"UPDATE t SET b = 2 WHERE nothere = 3;", "UPDATE t SET b = 2 + 0 WHERE nothere = 3 + 0;"},
      {"DELETE FROM t WHERE (a = 5);", "DELETE FROM t WHERE (a = 6 + 0);"},
  };
  for (const auto& [shaped, written] : same) EXPECT_EQ(Run(c, shaped), Run(c, written)) << shaped;
  Connection other("other", File(), false);
  EXPECT_EQ(Run(other, "DROP TABLE t;"), "(0 rows affected)\n");
}

// One shape with values of every kind into columns of every kind: each row
// as the statement written out gives it, conversions and their errors too.
TEST_F(SqlRunnerShapes, EachRunOfAShapeStoresItsOwnValues) {
  Connection c("main", File(), true);
  Run(c, "CREATE TABLE t (i INTEGER, v VARCHAR(5), f FLOAT, d DATE, l BOOLEAN);");
  const std::string rows[] = {
      "INSERT INTO t VALUES (1, 'ab', 1.5, '2024-02-29', 1);",
      "INSERT INTO t VALUES (-2, 'it''s', -2.5E2, '1999-12-31', 0);",
      "INSERT INTO t VALUES (3, 4, 5, '2000-01-01', 1);",
      "INSERT INTO t VALUES (4, 'toolong', 6.25, NULL, NULL);",
      "INSERT INTO t VALUES ('5', '', '7.5', '2001-02-03', 0);",
  };
  for (const std::string& row : rows) EXPECT_EQ(Run(c, row), "(1 rows affected)\n") << row;
  EXPECT_EQ(Run(c, "SELECT * FROM t ORDER BY i;"),
            "i\tv\tf\td\tl\n-2\tit's\t-250\t1999-12-31\tFalse\n1\tab\t1.5\t2024-02-29\tTrue\n"
            "3\t4\t5\t2000-01-01\tTrue\n4\ttoolo\t6.25\t\t\n5\t\t7.5\t2001-02-03\tFalse\n(5 rows)\n");
  // The same failure as the text written out: a value the column cannot
  // take, and too many values.
  const std::string bad = Run(c, "INSERT INTO t VALUES ('x', 'a', 1, '2024-01-01', 1);");
  EXPECT_EQ(bad, Run(c, "INSERT INTO t VALUES ('x', 'a', 1, '2024-01-01', 1 + 0);"));
  EXPECT_EQ(bad.rfind("ERROR: ", 0), 0u);
  EXPECT_EQ(Run(c, "INSERT INTO t VALUES (1, 'a', 1, '2024-01-01', 1, 2);"),
            Run(c, "INSERT INTO t VALUES (1, 'a', 1, '2024-01-01', 1, 2 + 0);"));
}

// Whole numbers of a shape at the edges of the plain digits it takes: each
// stored and refused as the statement written out is (a number of 19 digits
// has no parameter and runs as written).
TEST_F(SqlRunnerShapes, WholeNumbersOfAShapeKeepTheirValuesAtTheEdges) {
  Connection c("main", File(), true);
  Run(c, "CREATE TABLE t (k INTEGER, big LARGEINT);");
  const std::pair<const char*, const char*> rows[] = {
      {"0", "0"},
      {"007", "000000000000000042"},
      {"-2147483648", "999999999999999999"},
      {"2147483647", "-999999999999999999"},
      {"1", "9223372036854775807"},
  };
  for (const auto& [k, big] : rows) {
    const std::string sql = std::string("INSERT INTO t VALUES (") + k + ", " + big + ");";
    EXPECT_EQ(Run(c, sql), "(1 rows affected)\n") << sql;
  }
  EXPECT_EQ(Run(c, "SELECT * FROM t;"),
            "k\tbig\n0\t0\n7\t42\n-2147483648\t999999999999999999\n2147483647\t-999999999999999999\n"
            "1\t9223372036854775807\n(5 rows)\n");
  // Too big for the column: the error of the text written out.
  const std::string bad = Run(c, "INSERT INTO t VALUES (2147483648, 1);");
  EXPECT_EQ(bad.rfind("ERROR: ", 0), 0u) << bad;
  Run(c, "DELETE FROM t;");
  EXPECT_EQ(Run(c, "INSERT INTO t VALUES (2147483648 + 0, 1 + 0);"), bad);
  EXPECT_EQ(Run(c, "SELECT COUNT(*) AS n FROM t;"), "n\n0\n(1 rows)\n");
}

// An error of the text's parse names the text's own place; the same shape
// with a good text runs after it.
TEST_F(SqlRunnerShapes, AShapeThatDoesNotParseRunsAsWritten) {
  Connection c("main", File(), true);
  Run(c, "CREATE TABLE t (a INTEGER, b INTEGER);");
  EXPECT_EQ(Run(c, "INSERT INTO t VALUES (12345, 1) 5;"),
            "ERROR: Unexpected token '5' found at line 1, column 33 - Native error: 30207\n");
  EXPECT_EQ(Run(c, "INSERT INTO t VALUES (1, 2);"), "(1 rows affected)\n");
  EXPECT_EQ(Run(c, "SELECT * FROM t;"), "a\tb\n1\t2\n(1 rows)\n");
}

// DDL between two statements of one shape: the second finds the new
// structure; another connection's DROP finds no table held open.
TEST_F(SqlRunnerShapes, StructureChangesBetweenRunsAreSeen) {
  Connection c("main", File(), true);
  Run(c, "CREATE TABLE t (a INTEGER, b INTEGER);");
  EXPECT_EQ(Run(c, "INSERT INTO t VALUES (1, 2);"), "(1 rows affected)\n");
  Run(c, "ALTER TABLE t DROP b;");
  EXPECT_EQ(Run(c, "INSERT INTO t VALUES (3, 4);"), Run(c, "INSERT INTO t VALUES (3, 4 + 0);"));
  EXPECT_EQ(Run(c, "INSERT INTO t (a) VALUES (5);"), "(1 rows affected)\n");
  Connection other("other", File(), false);
  EXPECT_EQ(Run(other, "DROP TABLE t;"), "(0 rows affected)\n");
  const std::string gone = Run(c, "INSERT INTO t (a) VALUES (6);");
  EXPECT_EQ(gone.rfind("ERROR: ", 0), 0u) << gone;
}

// SELECTs of one shape parse once and print what the statements written
// out print (rows, no rows, errors); between runs they hold no table, so
// that another connection drops it, and a table made again with other
// columns is read as it is then.
TEST_F(SqlRunnerShapes, SelectsOfOneShapeParseOnceAndHoldNoTableBetweenRuns) {
  Connection c("main", File(), true);
  Run(c, "CREATE TABLE t (a INTEGER, b INTEGER, c VARCHAR(10));");
  Run(c, "CREATE INDEX ta ON t (a);");
  std::string fill = "START TRANSACTION;\n";
  for (int i = 1; i <= 200; ++i)
    fill += "INSERT INTO t VALUES (" + std::to_string(i) + ", " + std::to_string(i * 3 % 17) + ", 'r" +
            std::to_string(i % 5) + "');\n";
  Run(c, fill + "COMMIT;\n");
  std::string shaped, written;
  for (int i = 0; i < 60; ++i) {
    const std::string lo = std::to_string(i * 4), hi = std::to_string(i * 4 + 7), key = std::to_string(i * 5 + 3);
    shaped += "SELECT COUNT(*) AS n, SUM(b) AS s, MIN(c) AS m FROM t WHERE (a >= " + lo + ") AND (a < " + hi + ");\n";
    written +=
        "SELECT COUNT(*) AS n, SUM(b) AS s, MIN(c) AS m FROM t WHERE (a >= " + lo + " + 0) AND (a < " + hi + " + 0);\n";
    shaped += "SELECT b, c FROM t WHERE (a = " + key + ") OR (b = " + std::to_string(i % 20) + ") ORDER BY c, b;\n";
    written +=
        "SELECT b, c FROM t WHERE (a = " + key + " + 0) OR (b = " + std::to_string(i % 20) + " + 0) ORDER BY c, b;\n";
  }
  const uint64_t before = Parsed();
  const std::string out = Run(c, shaped);
  EXPECT_EQ(Parsed() - before, 2u);
  EXPECT_EQ(out, Run(c, written));
  EXPECT_EQ(Run(c, "SELECT nothere FROM t WHERE (a = 1);"), Run(c, "SELECT nothere FROM t WHERE (a = 1 + 0);"));
  EXPECT_EQ(Run(c, "SELECT * FROM t WHERE (a = 2);"), "a\tb\tc\n2\t6\tr2\n(1 rows)\n");

  Connection other("other", File(), false);
  EXPECT_EQ(Run(other, "DROP TABLE t;"), "(0 rows affected)\n");
  Run(other, "CREATE TABLE t (a INTEGER, d VARCHAR(5));");
  Run(other, "INSERT INTO t VALUES (2, 'new');");
  const uint64_t again = Parsed();
  EXPECT_EQ(Run(c, "SELECT * FROM t WHERE (a = 2);"), "a\td\n2\tnew\n(1 rows)\n");
  EXPECT_EQ(Parsed() - again, 0u) << "the kept parse reads the new table";
  EXPECT_EQ(Run(c, "SELECT b, c FROM t WHERE (a = 2) OR (b = 1) ORDER BY c, b;"),
            Run(c, "SELECT b, c FROM t WHERE (a = 2 + 0) OR (b = 1 + 0) ORDER BY c, b;"));
  EXPECT_EQ(Run(other, "DROP TABLE t;"), "(0 rows affected)\n");
  EXPECT_EQ(Run(c, "SELECT * FROM t WHERE (a = 2);"), Run(c, "SELECT * FROM t WHERE (a = 2 + 0);"));
}

// The program's prepared query with parameters runs again from its parse:
// closed, it holds no table; opened again, it reads the table as it is then.
TEST_F(SqlRunnerShapes, APreparedQueryWithParametersHoldsNoTableWhileClosed) {
  Connection c("main", File(), true);
  Run(c, "CREATE TABLE t (a INTEGER, b VARCHAR(10));");
  Run(c, "INSERT INTO t VALUES (1, 'one');");
  Run(c, "INSERT INTO t VALUES (2, 'two');");
  dve::TDVEQuery q(nullptr);
  q.SetSessionName(c.Database().SessionName());
  q.SetDatabaseName(c.Database().DatabaseName());
  q.SetSQLText(u"SELECT * FROM t WHERE a = :A");
  q.ParamByName(u"A")->SetAsInteger(2);
  q.Prepare();
  auto rows = [&] {
    std::string s;
    q.Open();
    for (int32_t i = 0; i < q.FieldCount(); ++i) s += platform::Utf16ToUtf8(q.Fields().Fields(i)->FieldName()) + " ";
    for (q.First(); !q.Eof(); q.Next())
      for (int32_t i = 0; i < q.FieldCount(); ++i)
        s += platform::Utf16ToUtf8(q.Fields().Fields(i)->AsWideString()) + " ";
    q.Close();
    return s;
  };
  EXPECT_EQ(rows(), "a b 2 two ");
  uint64_t before = Parsed();
  q.ParamByName(u"A")->SetAsInteger(1);
  EXPECT_EQ(rows(), "a b 1 one ");
  EXPECT_EQ(Parsed(), before);
  Connection other("other", File(), false);
  EXPECT_EQ(Run(other, "DROP TABLE t;"), "(0 rows affected)\n");
  Run(other, "CREATE TABLE t (z VARCHAR(5), a INTEGER);");
  Run(other, "INSERT INTO t VALUES ('new', 1);");
  before = Parsed();
  EXPECT_EQ(rows(), "z a new 1 ");
  EXPECT_EQ(Parsed(), before);
  EXPECT_EQ(Run(other, "DROP TABLE t;"), "(0 rows affected)\n");
  q.UnPrepare();
}

// ---- A prepared query's tree kept between runs ----

uint64_t TreesBuilt() {
  return dve::DVEWorkCounts().QueryTreesBuilt.load();
}

// A query component of a connection with its text and integer parameters.
class Prepared {
 public:
  Prepared(Connection& c, const std::u16string& sql, bool live = false) : q(nullptr) {
    q.SetSessionName(c.Database().SessionName());
    q.SetDatabaseName(c.Database().DatabaseName());
    q.SetRequestLive(live);
    q.SetSQLText(sql);
  }
  void Bind(const std::vector<std::pair<std::u16string, int32_t>>& values) {
    for (const auto& [name, value] : values) q.ParamByName(name)->SetAsInteger(value);
  }
  // The column names, then every row, as text; or the error's message.
  std::string Rows() {
    std::string s;
    try {
      q.Open();
    } catch (const std::exception& e) {
      return std::string("ERROR: ") + e.what();
    }
    for (int32_t i = 0; i < q.FieldCount(); ++i) s += platform::Utf16ToUtf8(q.Fields().Fields(i)->FieldName()) + " ";
    s += "|";
    for (q.First(); !q.Eof(); q.Next()) {
      for (int32_t i = 0; i < q.FieldCount(); ++i)
        s += " " + platform::Utf16ToUtf8(q.Fields().Fields(i)->AsWideString());
      s += ";";
    }
    q.Close();
    return s;
  }
  // The rows one execution changed, or the error's message.
  std::string Exec() {
    try {
      q.ExecSQL();
    } catch (const std::exception& e) {
      return std::string("ERROR: ") + e.what();
    }
    return std::to_string(q.RowsAffected());
  }
  dve::TDVEQuery q;
};

// The rows a query prepared anew gives for the values.
std::string FreshRows(Connection& c, const std::u16string& sql, bool live,
                      const std::vector<std::pair<std::u16string, int32_t>>& values) {
  Prepared fresh(c, sql, live);
  fresh.Bind(values);
  return fresh.Rows();
}

// Queries over one table keep their tree from run to run: every run with
// other values gives what the query prepared anew gives, and builds no tree
// (aggregates over an index range, a grouping, an order no index serves,
// DISTINCT, TOP, a live read in an index's order).
TEST_F(SqlRunnerShapes, APreparedQueryOverOneTableKeepsItsTreeAndGivesWhatAFreshPrepareGives) {
  Connection c("main", File(), true);
  Run(c, "CREATE TABLE t (a INTEGER, b INTEGER, c VARCHAR(10));");
  Run(c, "CREATE INDEX ta ON t (a);");
  std::string fill = "START TRANSACTION;\n";
  for (int i = 1; i <= 200; ++i)
    fill += "INSERT INTO t VALUES (" + std::to_string(i) + ", " + std::to_string(i * 7 % 23) + ", " +
            (i % 9 == 0 ? std::string("NULL") : "'r" + std::to_string(i % 5) + "'") + ");\n";
  Run(c, fill + "COMMIT;\n");
  struct TCase {
    const char16_t* sql;
    bool live;
  };
  const TCase cases[] = {
      {u"SELECT COUNT(*) AS n, AVG(b) AS v, MIN(c) AS m FROM t WHERE (a >= :LO) AND (a < :HI)", false},
      {u"SELECT c, COUNT(*) AS n, SUM(b) AS s FROM t WHERE (a >= :LO) AND (a < :HI) GROUP BY c", false},
      {u"SELECT a, c FROM t WHERE (a >= :LO) AND (a < :HI) ORDER BY c, b", false},
      {u"SELECT DISTINCT b FROM t WHERE (a >= :LO) AND (a < :HI)", false},
      {u"SELECT TOP 3 a, b FROM t WHERE (b >= :LO) AND (a < :HI) ORDER BY a DESC", false},
      {u"SELECT a, b FROM t WHERE (a >= :LO) AND (a < :HI) ORDER BY a", true},
      {u"SELECT COUNT(*) AS n FROM t WHERE (b = :LO) OR (a = :HI)", true},
  };
  const std::vector<std::pair<int32_t, int32_t>> runs = {{10, 20}, {0, 5}, {190, 260}, {50, 50}, {5, 1}, {10, 20}};
  for (const TCase& tc : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(tc.sql));
    Prepared kept(c, tc.sql, tc.live);
    kept.Bind({{u"LO", runs[0].first}, {u"HI", runs[0].second}});
    kept.q.Prepare();
    uint64_t built = TreesBuilt();
    for (const auto& [lo, hi] : runs) {
      SCOPED_TRACE(std::to_string(lo) + " " + std::to_string(hi));
      kept.Bind({{u"LO", lo}, {u"HI", hi}});
      const std::string rows = kept.Rows();
      EXPECT_EQ(rows, FreshRows(c, tc.sql, tc.live, {{u"LO", lo}, {u"HI", hi}}));
      EXPECT_EQ(rows.find("ERROR"), std::string::npos) << rows;
    }
    EXPECT_EQ(TreesBuilt() - built, 1u + runs.size()) << "one tree for the prepared query, one for each fresh one";
    kept.q.UnPrepare();
  }
}

// Between runs the kept tree holds no table; another connection's changes
// of the table (a column added, an index made, the table dropped and made
// again, with other columns or the same ones) are read as a query prepared
// anew reads them, the tree built again where the table is not as it was.
TEST_F(SqlRunnerShapes, AKeptTreeIsBuiltAgainWhenAnotherConnectionChangesItsTable) {
  Connection c("main", File(), true);
  Run(c, "CREATE TABLE t (a INTEGER, b INTEGER);");
  for (int i = 1; i <= 30; ++i)
    Run(c, "INSERT INTO t VALUES (" + std::to_string(i) + ", " + std::to_string(31 - i) + ");");
  const std::u16string sql = u"SELECT * FROM t WHERE (a >= :LO) ORDER BY b";
  Prepared kept(c, sql);
  kept.Bind({{u"LO", 25}});
  kept.q.Prepare();
  const std::string first = kept.Rows();
  EXPECT_EQ(first, "a b | 30 1; 29 2; 28 3; 27 4; 26 5; 25 6;");
  Connection other("other", File(), false);
  struct TStep {
    const char* change;  // by the other connection
    bool rebuilt;
  };
  const TStep steps[] = {
      {"INSERT INTO t VALUES (40, 0);", false},
      {"ALTER TABLE t ADD (d VARCHAR(5));", true},
      {"UPDATE t SET d = 'x' WHERE a > 27;", false},
      {"CREATE INDEX tb ON t (b);", true},
      {"DROP TABLE t;", true},
      {"CREATE TABLE t (a INTEGER, b INTEGER);", true},
      {"INSERT INTO t VALUES (26, 1);", false},
      {"DROP TABLE t;", true},
      {"CREATE TABLE t (b INTEGER, a INTEGER);", true},
      {"INSERT INTO t VALUES (9, 27);", false},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.change);
    const std::string changed = Run(other, step.change);
    EXPECT_EQ(changed.find("ERROR"), std::string::npos) << changed << " (the closed query holds no table)";
    const uint64_t built = TreesBuilt();
    const std::string rows = kept.Rows();
    const uint64_t keptBuilt = TreesBuilt() - built;
    EXPECT_EQ(rows, FreshRows(c, sql, false, {{u"LO", 25}}));
    // A table that is gone fails the run as it fails a fresh query, and the
    // next run builds again.
    if (rows.rfind("ERROR", 0) != 0) {
      EXPECT_EQ(keptBuilt, step.rebuilt ? 1u : 0u);
    }
  }
  EXPECT_EQ(kept.Rows(), "b a | 9 27;");
  kept.q.UnPrepare();
}

// While a kept aggregate's result is open its table is not held, as for a
// query built for one run: another connection drops it; the next run fails
// as a fresh query fails, and once the table is back, runs as before. A run
// that failed part-way (a value the column's type refuses) leaves the next
// run's rows as a fresh prepare's.
TEST_F(SqlRunnerShapes, AKeptTreeHoldsNoTableWhileItsResultIsReadAndRunsAgainAfterAFailure) {
  Connection c("main", File(), true);
  Run(c, "CREATE TABLE t (a INTEGER, s SMALLINT);");
  for (int i = 1; i <= 20; ++i)
    Run(c, "INSERT INTO t VALUES (" + std::to_string(i) + ", " + std::to_string(i % 4) + ");");
  const std::u16string sql = u"SELECT COUNT(*) AS n, SUM(a) AS s FROM t WHERE (a >= :LO)";
  Prepared kept(c, sql);
  kept.Bind({{u"LO", 5}});
  kept.q.Prepare();
  EXPECT_EQ(kept.Rows(), "n s | 16 200;");
  Connection other("other", File(), false);
  kept.q.Open();
  EXPECT_EQ(Run(other, "DROP TABLE t;"), "(0 rows affected)\n") << "the open result holds no table";
  kept.q.Close();
  const std::string gone = kept.Rows();
  EXPECT_EQ(gone, FreshRows(c, sql, false, {{u"LO", 5}}));
  EXPECT_EQ(gone.rfind("ERROR", 0), 0u) << gone;
  Run(other, "CREATE TABLE t (a INTEGER, s SMALLINT);");
  Run(other, "INSERT INTO t VALUES (7, 1);");
  EXPECT_EQ(kept.Rows(), "n s | 1 7;");

  Run(c, "CREATE TABLE u (a INTEGER, c VARCHAR(5));");
  for (int i = 1; i <= 20; ++i)
    Run(c, "INSERT INTO u VALUES (" + std::to_string(i) + ", '" + (i <= 10 ? std::to_string(i) : "x") + "');");
  // Rows from 11 on fail the cast.
  const std::u16string cast = u"SELECT COUNT(*) AS n FROM u WHERE (a < :HI) AND (CAST(c AS INTEGER) > 3)";
  Prepared failing(c, cast);
  failing.Bind({{u"HI", 8}});
  failing.q.Prepare();
  EXPECT_EQ(failing.Rows(), "n | 4;");
  for (int32_t hi : {15, 8, 20, 11, 6}) {
    SCOPED_TRACE(hi);
    failing.Bind({{u"HI", hi}});
    const std::string rows = failing.Rows();
    EXPECT_EQ(rows, FreshRows(c, cast, false, {{u"HI", hi}}));
    EXPECT_EQ(rows.rfind("ERROR", 0) == 0, hi > 11) << rows;
  }
  failing.q.UnPrepare();
  kept.q.UnPrepare();
}

// The database, or its whole session, closed and opened again between two
// runs of a kept tree: the next run reads the table through the database as
// it is then.
TEST_F(SqlRunnerShapes, AKeptTreeRunsAgainAfterItsDatabaseClosedAndOpened) {
  Connection c("main", File(), true);
  Run(c, "CREATE TABLE t (a INTEGER, b INTEGER);");
  for (int i = 1; i <= 12; ++i)
    Run(c, "INSERT INTO t VALUES (" + std::to_string(i) + ", " + std::to_string(i % 3) + ");");
  const std::u16string sql = u"SELECT b, COUNT(*) AS n FROM t WHERE (a > :LO) GROUP BY b";
  Prepared kept(c, sql);
  kept.Bind({{u"LO", 3}});
  kept.q.Prepare();
  EXPECT_EQ(kept.Rows(), "b n | 0 3; 1 3; 2 3;");
  c.Database().Close();
  c.Database().Open();
  Run(c, "INSERT INTO t VALUES (20, 2);");
  kept.Bind({{u"LO", 6}});
  EXPECT_EQ(kept.Rows(), FreshRows(c, sql, false, {{u"LO", 6}}));
  EXPECT_EQ(kept.Rows(), "b n | 0 2; 1 2; 2 3;");
  // So after the session itself closed and its connections were dropped.
  c.Database().Session()->Close();
  c.Database().Session()->Open();
  c.Database().Open();
  kept.Bind({{u"LO", 9}});
  EXPECT_EQ(kept.Rows(), "b n | 0 1; 1 1; 2 2;");
  c.Database().Session()->DropConnections();
  c.Database().Open();
  kept.Bind({{u"LO", 10}});
  EXPECT_EQ(kept.Rows(), FreshRows(c, sql, false, {{u"LO", 10}}));
  kept.q.UnPrepare();
}

// A table made again by another connection with one thing of one column or
// index otherwise (its type, its size, NOT NULL, an index's columns, its
// order or uniqueness) is not the table the tree was built over: the next
// run builds the tree again and reads as a fresh query; made again as it
// was, the tree stays.
TEST_F(SqlRunnerShapes, AKeptTreeIsBuiltAgainForATableMadeAgainWithOneDefinitionOtherwise) {
  Connection c("main", File(), true);
  Connection other("other", File(), false);
  const char* const original = "CREATE TABLE t (a INTEGER, b VARCHAR(4), n INTEGER); CREATE INDEX tb ON t (b);";
  const char* const variants[] = {
      "CREATE TABLE t (a INTEGER, b VARCHAR(4), n SMALLINT); CREATE INDEX tb ON t (b);",
      "CREATE TABLE t (a INTEGER, b VARCHAR(9), n INTEGER); CREATE INDEX tb ON t (b);",
      "CREATE TABLE t (a INTEGER NOT NULL, b VARCHAR(4), n INTEGER); CREATE INDEX tb ON t (b);",
      "CREATE TABLE t (a INTEGER, b VARCHAR(4), n INTEGER); CREATE INDEX tb ON t (n);",
      "CREATE TABLE t (a INTEGER, b VARCHAR(4), n INTEGER); CREATE INDEX tb ON t (b DESC);",
      "CREATE TABLE t (a INTEGER, b VARCHAR(4), n INTEGER); CREATE UNIQUE INDEX tb ON t (b);",
  };
  const std::u16string sql = u"SELECT a, b, n FROM t WHERE (a >= :LO) ORDER BY b";
  // The other connection makes the table again with its rows; the rows the
  // kept query reads then, and whether it built its tree again.
  auto makeAndRead = [&](Prepared& kept, bool live, const char* make) {
    Run(other, "DROP TABLE t;");
    const std::string made = Run(other, make);
    EXPECT_EQ(made.find("ERROR"), std::string::npos) << made;
    Run(other, "INSERT INTO t VALUES (1, 'abcd', 7); INSERT INTO t VALUES (2, 'zz', 9);");
    Run(other, "INSERT INTO t VALUES (3, 'c', 30000);");
    const uint64_t before = TreesBuilt();
    const std::string rows = kept.Rows();
    const uint64_t built = TreesBuilt() - before;
    EXPECT_EQ(rows, FreshRows(c, sql, live, {{u"LO", 2}}));
    EXPECT_EQ(rows, "a b n | 3 c 30000; 2 zz 9;");
    return built;
  };
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "copied");
    Run(c, original);
    Prepared kept(c, sql, live);
    kept.Bind({{u"LO", 2}});
    kept.q.Prepare();
    EXPECT_EQ(kept.Rows(), "a b n |");
    for (const char* variant : variants) {
      SCOPED_TRACE(variant);
      (void)makeAndRead(kept, live, original);
      EXPECT_EQ(makeAndRead(kept, live, original), 0u) << "the same table again";
      EXPECT_EQ(makeAndRead(kept, live, variant), 1u);
    }
    kept.q.UnPrepare();
    Run(c, "DROP TABLE t;");
  }
}

// ---- A prepared UPDATE's or DELETE's internal query kept between runs ----

// The rows of a table in its key's order, as text; "gone" without the table.
std::string TableRows(Connection& c, const std::string& table) {
  const std::string rows = c.Run(platform::Utf8ToUtf16("SELECT * FROM " + table + " ORDER BY a;"));
  return rows.rfind("ERROR", 0) == 0 ? "gone" : rows;
}

void FillKeyed(Connection& c, const std::string& table, int32_t rows) {
  c.Run(platform::Utf8ToUtf16("CREATE TABLE " + table + " (a INTEGER, b INTEGER, c VARCHAR(10));"));
  c.Run(platform::Utf8ToUtf16("CREATE INDEX " + table + "a ON " + table + " (a);"));
  c.Run(platform::Utf8ToUtf16("CREATE INDEX " + table + "b ON " + table + " (b);"));
  std::string fill = "START TRANSACTION;\n";
  for (int32_t i = 1; i <= rows; ++i)
    fill += "INSERT INTO " + table + " VALUES (" + std::to_string(i) + ", " + std::to_string(i * 7 % 23) + ", " +
            (i % 9 == 0 ? std::string("NULL") : "'r" + std::to_string(i % 5) + "'") + ");\n";
  c.Run(platform::Utf8ToUtf16(fill + "COMMIT;\n"));
}

// The text with every "$T" the table's name.
std::u16string OnTable(std::u16string text, const std::u16string& table) {
  for (size_t at = text.find(u"$T"); at != std::u16string::npos; at = text.find(u"$T", at + table.size()))
    text.replace(at, 2, table);
  return text;
}

// A prepared UPDATE or DELETE keeps its internal query's tree from run to
// run: each run with other values changes the rows, and reports the count,
// that the statement prepared anew changes in a twin table (a constant
// written in one call, a value read from each row, a key range, a filter no
// index serves, a run that finds nothing), and only its first run builds a
// tree.
TEST_F(SqlRunnerShapes, APreparedUpdateOrDeleteKeepsItsTreeAndChangesWhatAFreshStatementChanges) {
  Connection c("main", File(), true);
  const char16_t* const cases[] = {
      u"UPDATE $T SET b = :LO WHERE (a = :HI)",
      u"UPDATE $T SET b = b + :LO, c = 'u' WHERE (a >= :LO) AND (a < :HI)",
      u"UPDATE $T SET c = 'w' WHERE (b >= :LO) AND (b < :HI)",
      u"DELETE FROM $T WHERE (a > :LO) AND (a < :HI)",
      u"DELETE FROM $T WHERE (c = 'r1') AND (b < :HI) OR (a = :LO)",
  };
  const std::vector<std::pair<int32_t, int32_t>> runs = {{10, 20}, {0, 5},   {190, 260}, {50, 50},
                                                         {5, 1},   {10, 20}, {3, 120}};
  int serial = 0;
  for (const char16_t* sql : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(sql));
    const std::string kept = "k" + std::to_string(++serial), fresh = "f" + std::to_string(serial);
    FillKeyed(c, kept, 200);
    FillKeyed(c, fresh, 200);
    Prepared statement(c, OnTable(sql, platform::AnsiToWide(kept)));
    statement.Bind({{u"LO", runs[0].first}, {u"HI", runs[0].second}});
    statement.q.Prepare();
    uint64_t keptBuilt = 0;
    for (const auto& [lo, hi] : runs) {
      SCOPED_TRACE(std::to_string(lo) + " " + std::to_string(hi));
      statement.Bind({{u"LO", lo}, {u"HI", hi}});
      const uint64_t built = TreesBuilt();
      const std::string changed = statement.Exec();
      keptBuilt += TreesBuilt() - built;
      Prepared once(c, OnTable(sql, platform::AnsiToWide(fresh)));
      once.Bind({{u"LO", lo}, {u"HI", hi}});
      EXPECT_EQ(changed, once.Exec());
      EXPECT_EQ(changed.find("ERROR"), std::string::npos) << changed;
      EXPECT_EQ(TableRows(c, kept), TableRows(c, fresh));
    }
    EXPECT_EQ(keptBuilt, 1u);
    statement.q.UnPrepare();
  }
}

// Between runs a kept UPDATE or DELETE holds no table: another connection
// adds a column or an index, drops the table and makes it again (with its
// columns in another order); each next run changes what a fresh statement
// changes, fails where the table is gone as a fresh one fails, and runs
// again once it is back. A run that failed part-way (a value the column
// refuses) leaves the next runs as a fresh statement's.
TEST_F(SqlRunnerShapes, AKeptUpdateOrDeleteHoldsNoTableBetweenRunsAndRunsAgainAfterAFailure) {
  Connection c("main", File(), true);
  Connection other("other", File(), false);
  struct TStep {
    const char* change;  // by the other connection, before the run
    int32_t value;
  };
  const TStep steps[] = {
      {"", 3},
      {"INSERT INTO $T VALUES (4, 1, 'n');", 4},
      {"ALTER TABLE $T ADD (d VARCHAR(5));", 5},
      {"CREATE INDEX $Tc ON $T (c);", 6},
      {"DROP TABLE $T;", 7},
      {"CREATE TABLE $T (c VARCHAR(10), a INTEGER, b SMALLINT);", 8},
      {"INSERT INTO $T VALUES ('m', 9, 2);", 9},
      {"", 70000},
      {"", 10},
  };
  for (const char16_t* sql : {u"UPDATE $T SET b = :V WHERE (a <= :V)", u"DELETE FROM $T WHERE (a = :V)"}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(sql));
    for (const char* table : {"k", "f"}) {
      Run(c, std::string("CREATE TABLE ") + table + " (a INTEGER, b SMALLINT, c VARCHAR(10));");
      for (int i = 1; i <= 12; ++i)
        Run(c, std::string("INSERT INTO ") + table + " VALUES (" + std::to_string(i) + ", 0, 'x');");
    }
    Prepared statement(c, OnTable(sql, u"k"));
    statement.q.ParamByName(u"V")->SetAsInteger(1);
    statement.q.Prepare();
    for (const TStep& step : steps) {
      SCOPED_TRACE(std::string(step.change) + " " + std::to_string(step.value));
      for (const char16_t* table : {u"k", u"f"}) {
        if (*step.change == 0) continue;
        const std::string changed =
            Run(other, platform::Utf16ToUtf8(OnTable(platform::Utf8ToUtf16(step.change), table)));
        EXPECT_EQ(changed.find("ERROR"), std::string::npos) << changed << " (the kept statement holds no table)";
      }
      statement.q.ParamByName(u"V")->SetAsInteger(step.value);
      const std::string changed = statement.Exec();
      Prepared once(c, OnTable(sql, u"f"));
      once.q.ParamByName(u"V")->SetAsInteger(step.value);
      const std::string expected = once.Exec();
      // A failure's message names its table.
      EXPECT_EQ(changed.rfind("ERROR", 0) == 0, expected.rfind("ERROR", 0) == 0) << changed << " / " << expected;
      if (changed.rfind("ERROR", 0) != 0) {
        EXPECT_EQ(changed, expected);
      }
      EXPECT_EQ(TableRows(c, "k"), TableRows(c, "f"));
    }
    statement.q.UnPrepare();
    Run(c, "DROP TABLE k;");
    Run(c, "DROP TABLE f;");
  }
}

// The database, or its whole session, closed and opened again between two
// runs of a kept UPDATE: the next run changes the table through the
// database as it is then, as a fresh statement does.
TEST_F(SqlRunnerShapes, AKeptUpdateRunsAgainAfterItsDatabaseClosedAndOpened) {
  Connection c("main", File(), true);
  for (const char* table : {"k", "f"}) {
    Run(c, std::string("CREATE TABLE ") + table + " (a INTEGER, b INTEGER);");
    for (int i = 1; i <= 12; ++i)
      Run(c, std::string("INSERT INTO ") + table + " VALUES (" + std::to_string(i) + ", 0);");
  }
  const char16_t* const sql = u"UPDATE $T SET b = b + :V WHERE (a > :V)";
  Prepared kept(c, OnTable(sql, u"k"));
  auto run = [&](int32_t v) {
    kept.q.ParamByName(u"V")->SetAsInteger(v);
    Prepared once(c, OnTable(sql, u"f"));
    once.q.ParamByName(u"V")->SetAsInteger(v);
    EXPECT_EQ(kept.Exec(), once.Exec());
    EXPECT_EQ(TableRows(c, "k"), TableRows(c, "f"));
  };
  kept.q.ParamByName(u"V")->SetAsInteger(3);
  kept.q.Prepare();
  run(3);
  c.Database().Close();
  c.Database().Open();
  run(6);
  c.Database().Session()->Close();
  c.Database().Session()->Open();
  c.Database().Open();
  run(9);
  c.Database().Session()->DropConnections();
  c.Database().Open();
  run(1);
  EXPECT_EQ(TableRows(c, "k"),
            "a\tb\n1\t0\n2\t1\n3\t1\n4\t4\n5\t4\n6\t4\n7\t10\n8\t10\n9\t10\n10\t19\n11\t19\n12\t19\n(12 rows)\n");
  kept.q.UnPrepare();
}

// ---- A prepared INSERT's table fields kept between runs ----

uint64_t FieldsKeptOpens() {
  return dve::DVEWorkCounts().FieldsKeptOpens.load();
}

// A prepared INSERT takes over its table's fields from its last run only
// while the table's definitions stand: between runs the same or the other
// connection adds or drops a column, adds a unique index, drops the table
// and makes it again with a NOT NULL column, narrower text, columns in
// another order; each run then writes, or refuses with the same message,
// what the statement prepared anew does on a twin table, and the runs with
// nothing changed before them take the fields over.
TEST_F(SqlRunnerShapes, AKeptInsertTakesItsFieldsOverOnlyWhileItsTableStandsAsItWas) {
  Connection c("main", File(), true);
  Connection other("other", File(), false);
  struct TStep {
    const char* change;  // before the run, on both tables
    bool byOther;        // by the other connection, else by the statement's own
    bool nullA;
    int32_t a;
    const char* b;
    int32_t n;
    bool takesFieldsOver;  // the kept statement's run
  };
  const TStep steps[] = {
      {"", false, false, 1, "ab", 1, false},
      {"", false, false, 2, "abcd", 2, true},
      {"", false, false, 3, "abcde", 3, true},
      {"ALTER TABLE $T ADD (d VARCHAR(5));", true, false, 4, "cd", 4, false},
      {"", false, false, 5, "ef", 5, true},
      {"CREATE UNIQUE INDEX $Tn ON $T (n);", false, false, 6, "gh", 5, false},
      {"", false, false, 7, "ij", 7, false},
      {"", false, false, 8, "kl", 7, true},
      {"", false, false, 9, "mn", 9, false},
      {"ALTER TABLE $T DROP d;", false, false, 10, "op", 10, false},
      {"DROP TABLE $T;", true, false, 11, "qr", 11, false},
      {"CREATE TABLE $T (a INTEGER NOT NULL, b VARCHAR(2), n SMALLINT);", true, false, 12, "stuv", 12, false},
      {"", false, true, 0, "wx", 13, true},
      {"", false, false, 14, "yz", 70000, false},
      {"", false, false, 15, "ab", 15, false},
      {"DROP TABLE $T; CREATE TABLE $T (b VARCHAR(4), a INTEGER, n INTEGER);", true, false, 16, "17", 18, false},
      {"", false, false, 19, "20", 21, true},
  };
  for (const char* table : {"keptrows", "oncerows"})
    Run(c, std::string("CREATE TABLE ") + table + " (a INTEGER, b VARCHAR(4), n INTEGER);");
  const std::u16string sql = u"INSERT INTO $T VALUES (:A, :B, :N)";
  auto bind = [](Prepared& p, const TStep& step) {
    if (step.nullA) {
      p.q.ParamByName(u"A")->SetDataType(platform::ftInteger);
      p.q.ParamByName(u"A")->Clear();
    } else {
      p.q.ParamByName(u"A")->SetAsInteger(step.a);
    }
    p.q.ParamByName(u"B")->SetAsWideString(platform::AnsiToWide(step.b));
    p.q.ParamByName(u"N")->SetAsInteger(step.n);
  };
  Prepared kept(c, OnTable(sql, u"keptrows"));
  bind(kept, steps[0]);
  kept.q.Prepare();
  for (const TStep& step : steps) {
    SCOPED_TRACE(std::string(step.change) + " " + std::to_string(step.a));
    for (const char16_t* table : {u"keptrows", u"oncerows"}) {
      if (*step.change == 0) continue;
      const std::string changed =
          Run(step.byOther ? other : c, platform::Utf16ToUtf8(OnTable(platform::Utf8ToUtf16(step.change), table)));
      EXPECT_EQ(changed.find("ERROR"), std::string::npos) << changed << " (the kept statement holds no table)";
    }
    bind(kept, step);
    const uint64_t before = FieldsKeptOpens();
    const std::string written = kept.Exec();
    EXPECT_EQ(FieldsKeptOpens() - before, step.takesFieldsOver ? 1u : 0u) << written;
    Prepared once(c, OnTable(sql, u"oncerows"));
    bind(once, step);
    const std::string expected = once.Exec();
    // A refusal's message names its table and index.
    std::string same = written;
    for (size_t at = same.find("keptrows"); at != std::string::npos; at = same.find("keptrows", at))
      same.replace(at, 8, "oncerows");
    EXPECT_EQ(same, expected);
    EXPECT_EQ(TableRows(c, "keptrows"), TableRows(c, "oncerows"));
  }
  kept.q.UnPrepare();
}

// The database, or its whole session, closed and opened again between two
// runs of a kept INSERT: the next run writes through the table as it is
// then, as a fresh statement does, and the run after it takes its fields
// over again.
TEST_F(SqlRunnerShapes, AKeptInsertRunsAgainAfterItsDatabaseClosedAndOpened) {
  Connection c("main", File(), true);
  for (const char* table : {"keptrows", "oncerows"})
    Run(c, std::string("CREATE TABLE ") + table + " (a INTEGER, b VARCHAR(8));");
  const std::u16string sql = u"INSERT INTO $T VALUES (:A, 'r')";
  Prepared kept(c, OnTable(sql, u"keptrows"));
  // Right after a close the table's definitions may be those kept or
  // read again; the run after that takes the fields over.
  enum TTakes { tkNo, tkYes, tkEither };
  auto run = [&](int32_t a, TTakes takes) {
    kept.Bind({{u"A", a}});
    const uint64_t before = FieldsKeptOpens();
    EXPECT_EQ(kept.Exec(), "1");
    if (takes != tkEither) {
      EXPECT_EQ(FieldsKeptOpens() - before, takes == tkYes ? 1u : 0u) << a;
    }
    Prepared once(c, OnTable(sql, u"oncerows"));
    once.Bind({{u"A", a}});
    EXPECT_EQ(once.Exec(), "1");
    EXPECT_EQ(TableRows(c, "keptrows"), TableRows(c, "oncerows"));
  };
  kept.Bind({{u"A", 1}});
  kept.q.Prepare();
  run(1, tkNo);
  run(2, tkYes);
  c.Database().Close();
  c.Database().Open();
  run(3, tkEither);
  run(4, tkYes);
  c.Database().Session()->Close();
  c.Database().Session()->Open();
  c.Database().Open();
  run(5, tkEither);
  c.Database().Session()->DropConnections();
  c.Database().Open();
  run(6, tkEither);
  run(7, tkYes);
  kept.q.UnPrepare();
}

}  // namespace

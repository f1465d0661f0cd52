// A grouping whose values cannot depend on the order of the rows inside a
// group (counts, and sums, averages, minima and maxima of integers), and a
// query's own order, sort their rows in memory instead of through an
// indexed temporary table; where equal keys could show an order among
// their rows, they take the index's, played. Each case runs twice, the second time in a form that
// takes the indexed path; both must print the same rows in the same order.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/foundation/DVEWorkCounts.h"
#include "engine/sql/DVEAOGroupBy.h"
#include "engine/storage/DVETempEngine.h"
#include "tools/dvetool/tests/SharedDatabaseSuite.h"

namespace {

using namespace dvetool::scripts;

constexpr int kRows = 3000;

class GroupsInMemory : public SharedDatabaseSuite<GroupsInMemory> {
 protected:
  // g: k = 1 .. n; a = k % 7; n = k % 11, NULL at every 97th row; s one of
  // five texts that differ in case; f a double with -0.0 among its values;
  // t a lower-case word; d a date.
  static void SetUpTestSuite() {
    OpenSharedDatabase("groups.adb");
    std::string script =
        "CREATE TABLE g (k INTEGER, a INTEGER, n INTEGER, s VARCHAR(8), f DOUBLE, t VARCHAR(8), d DATE);\n"
        "START TRANSACTION;\n";
    const char* const texts[] = {"ab", "AB", "Ab", "b", "abc"};
    const char* const words[] = {"pear", "fig", "apple", "kiwi"};
    const char* const doubles[] = {"-0.0", "0.0", "0.5", "1.5"};
    for (int k = 1; k <= kRows; ++k) {
      const std::string n = k % 97 == 0 ? "NULL" : std::to_string(k % 11);
      script += "INSERT INTO g VALUES (" + std::to_string(k) + ", " + std::to_string(k % 7) + ", " + n + ", '" +
                texts[k % 5] + "', " + doubles[k % 4] + ", '" + words[k % 4] + "', '2024-01-" +
                std::to_string(10 + k % 9) + "');\n";
    }
    script += "COMMIT;\n";
    Run(script);
  }
  // The sorted way: the groupings that a hash gathers have their own tests
  // (GroupsByHashTest.cpp), which hold them to these.
  void SetUp() override { FHash = dve::DVEGroupByHash.exchange(false); }
  void TearDown() override { dve::DVEGroupByHash.store(FHash); }
  bool FHash = true;

  static std::string Measured(const std::string& sql, uint64_t& ordered) {
    return Counted(sql, dve::DVEWorkCounts().RowsOrderedInMemory, ordered);
  }
  // The same, with the orders whose equal keys took the played index order.
  static std::string Measured(const std::string& sql, uint64_t& ordered, uint64_t& replayed) {
    const uint64_t before = dve::DVEWorkCounts().RowsOrderedByReplay.load();
    std::string out = Measured(sql, ordered);
    replayed = dve::DVEWorkCounts().RowsOrderedByReplay.load() - before;
    return out;
  }
};

// The rows printed, without the header: unnamed columns get names of
// their own each run.
std::string Rows(const std::string& out) {
  return out.substr(out.find('\n') + 1);
}

// The float sum keeps every group (each has a row) and makes the grouping
// one whose values could depend on the order of its rows.
std::string Indexed(const std::string& sql) {
  const std::string keepAll = "((COUNT(*) > 0) OR (SUM(f) > 1.0))";
  const size_t having = sql.find(" HAVING ");
  if (having != std::string::npos)
    return sql.substr(0, having) + " HAVING " + keepAll + " AND (" + sql.substr(having + 8) + ")";
  const size_t order = sql.find(" ORDER BY ");
  const std::string head = order == std::string::npos ? sql : sql.substr(0, order);
  const std::string tail = order == std::string::npos ? "" : sql.substr(order);
  return head + " HAVING " + keepAll + tail;
}

TEST_F(GroupsInMemory, GroupsAndTheirOrderAreThoseOfTheIndexedPath) {
  struct Case {
    std::string sql;
    bool inMemory;
    // Equal keys in the index's order, played.
    bool replayed = false;
  };
  const Case cases[] = {
      {"SELECT a, COUNT(*), SUM(k), MIN(k), MAX(k), AVG(k) FROM g GROUP BY a", true},
      // Letter case makes groups of its own.
      {"SELECT s, COUNT(*), COUNT(n) FROM g GROUP BY s", true},
      {"SELECT a, s, COUNT(*), SUM(n) FROM g GROUP BY a, s", true},
      {"SELECT t, COUNT(DISTINCT a), MIN(d), MAX(d) FROM g GROUP BY t", true},
      {"SELECT a, a * 2 AS twice, MAX(k) - MIN(k) AS span FROM g GROUP BY a", true},
      {"SELECT a, COUNT(*) FROM g GROUP BY a HAVING SUM(k) > 640000", true},
      {"SELECT TOP 100 a, COUNT(*) FROM g GROUP BY a ORDER BY 2 DESC, 1", true},
      {"SELECT TOP 3 s, COUNT(*) FROM g GROUP BY s", true},
      {"SELECT a, COUNT(*) FROM g WHERE k < 0 GROUP BY a", true},
      // Each NULL is a group of its own, in the index's order.
      {"SELECT n, COUNT(*), SUM(k) FROM g GROUP BY n", false, true},
      // A float sum rounds by the order of its rows.
      {"SELECT a, SUM(f) FROM g GROUP BY a", false},
      // -0.0 and 0.0 compare equal but are not the same bytes.
      {"SELECT f, COUNT(*) FROM g GROUP BY f", false},
      // A sub-query's type is asked of it only once it runs.
      {"SELECT a, MAX((SELECT MIN(k) FROM g)) FROM g GROUP BY a", false},
      // A column outside the grouping is read on the group's last row.
      {"SELECT a, k + 0 AS last FROM g GROUP BY a", false},
  };
  for (const Case& c : cases) {
    uint64_t ordered = 0, indexed = 0, replayed = 0, replayedIndexed = 0;
    const std::string inMemory = Rows(Measured(c.sql + ";", ordered, replayed));
    const std::string reference = Rows(Measured(Indexed(c.sql) + ";", indexed, replayedIndexed));
    EXPECT_EQ(ordered, c.inMemory ? 1u : 0u) << c.sql;
    EXPECT_EQ(replayed, c.replayed ? 1u : 0u) << c.sql;
    EXPECT_EQ(indexed + replayedIndexed, 0u) << Indexed(c.sql);
    EXPECT_NE(inMemory.find(" rows)"), std::string::npos) << c.sql << "\n" << inMemory;
    EXPECT_EQ(inMemory, reference) << c.sql;
  }
}

// A query's own order (with DISTINCT too) is read in memory where rows of
// equal keys are the same rows; otherwise its index is built once the rows are in, in their
// order, so that equal keys keep the order the index gave them row by row.
// The reference is the same query under a TOP that keeps every row, which
// orders through the index as the rows come.
TEST_F(GroupsInMemory, AnOrderIsReadInMemoryOnlyWhereRowsOfEqualKeysAreTheSame) {
  struct Case {
    bool distinct;
    const char* columns;
    const char* order;
    uint64_t inMemory;
    // Equal keys of different rows: the index's order of them shows, and
    // is played.
    uint64_t replayed = 0;
  };
  const Case cases[] = {
      {false, "k, a", "k DESC", 1},
      {false, "a", "a", 1},
      {false, "t, a", "t DESC, a", 1},
      {true, "s", "s DESC", 1},
      {false, "a, k", "a", 0, 1},
      {false, "n, t", "n DESC, t", 0, 1},
      {false, "s, k", "s", 0, 1},
      {true, "a, t", "a", 0, 1},
      // -0.0 and 0.0 compare equal but are not the same bytes: a float key
      // keeps the index.
      {false, "f, k", "f", 0, 0},
  };
  for (const Case& c : cases) {
    const std::string sql = std::string(c.columns) + " FROM g ORDER BY " + c.order + ";";
    const std::string select = c.distinct ? "SELECT DISTINCT " : "SELECT ";
    uint64_t ordered = 0, indexed = 0, replayed = 0, replayedIndexed = 0;
    const std::string inMemory = Measured(select + sql, ordered, replayed);
    const std::string reference =
        Measured(select + "TOP " + std::to_string(kRows) + " " + sql, indexed, replayedIndexed);
    EXPECT_EQ(ordered, c.inMemory) << select << sql;
    EXPECT_EQ(replayed, c.replayed) << select << sql;
    EXPECT_EQ(indexed + replayedIndexed, 0u) << select << sql;
    EXPECT_NE(inMemory.find(c.distinct ? " rows)" : "(3000 rows)"), std::string::npos) << select << sql;
    EXPECT_EQ(inMemory, reference) << select << sql;
  }
  // A grouping and its order: the child's rows and the groups both.
  uint64_t ordered = 0;
  (void)Measured("SELECT s, COUNT(*) FROM g GROUP BY s ORDER BY s;", ordered);
  EXPECT_EQ(ordered, 2u);
}

// Many rows of each key, over leaves enough that splits and shares between
// them decide where equal keys land: every order reads as the index built
// row by row reads.
TEST_F(GroupsInMemory, EqualKeysOfManyRowsComeInTheIndexsOrder) {
  constexpr int kTies = 8000;
  std::string script = "CREATE TABLE ties (k INTEGER, v INTEGER, n INTEGER, w VARCHAR(6));\nSTART TRANSACTION;\n";
  const char* const words[] = {"oak", "OAK", "Oak", "elm", "ash", "Elm"};
  for (int k = 1; k <= kTies; ++k) {
    const std::string n = k % 5 == 0 ? "NULL" : std::to_string(k % 3);
    script += "INSERT INTO ties VALUES (" + std::to_string(k) + ", " + std::to_string(k * 7919 % 61) + ", " + n +
              ", '" + words[k * 31 % 6] + "');\n";
  }
  script += "COMMIT;\n";
  Run(script);
  const char* const orders[] = {
      "k, v FROM ties ORDER BY v",
      "k, v FROM ties ORDER BY v DESC",
      "w, k FROM ties ORDER BY w",
      "n, k, v FROM ties ORDER BY n DESC, v",
      "k, w FROM ties WHERE (v < 30) ORDER BY w DESC, n",
  };
  for (const char* order : orders) {
    uint64_t ordered = 0, replayed = 0, indexed = 0, replayedIndexed = 0;
    const std::string played = Measured(std::string("SELECT ") + order + ";", ordered, replayed);
    const std::string reference =
        Measured("SELECT TOP " + std::to_string(kTies) + " " + order + ";", indexed, replayedIndexed);
    EXPECT_EQ(replayed, 1u) << order;
    EXPECT_EQ(indexed + replayedIndexed, 0u) << order;
    EXPECT_NE(played.find(" rows)"), std::string::npos) << order;
    EXPECT_EQ(played, reference) << order;
  }
  // Each NULL a group of its own; the float sum sends the reference through
  // the index.
  const std::string grouping = "SELECT n, COUNT(*), MIN(k) FROM ties GROUP BY n";
  uint64_t ordered = 0, replayed = 0, indexed = 0, replayedIndexed = 0;
  const std::string played = Rows(Measured(grouping + ";", ordered, replayed));
  const std::string reference =
      Rows(Measured(grouping + " HAVING (COUNT(*) > 0) OR (SUM(v * 0.5) > 1.0);", indexed, replayedIndexed));
  EXPECT_EQ(replayed, 1u);
  EXPECT_EQ(indexed + replayedIndexed, 0u);
  EXPECT_NE(played.find("(1603 rows)"), std::string::npos) << played.substr(0, 200);
  EXPECT_EQ(played, reference);
  Run("DROP TABLE ties;");
}

// More distinct keys than a table of runs holds: one integer key is sorted
// as numbers, and equal ones, NULLs among them, still come as the index
// built row by row gives them.
TEST_F(GroupsInMemory, ManyDistinctIntegerKeysComeInTheIndexsOrder) {
  constexpr int kMany = 9000;
  std::string script = "CREATE TABLE many (k INTEGER, v INTEGER, n SMALLINT, d DATE);\nSTART TRANSACTION;\n";
  for (int k = 1; k <= kMany; ++k) {
    const std::string n = k % 50 == 0 ? "NULL" : std::to_string(k * 31 % 5003 - 2500);
    script += "INSERT INTO many VALUES (" + std::to_string(k) + ", " + std::to_string(k * 7919 % 6007 - 3000) + ", " +
              n + ", '2020-01-01');\n";
  }
  script += "COMMIT;\n";
  Run(script);
  const char* const orders[] = {
      "k, v FROM many ORDER BY k DESC", "d, k FROM many ORDER BY k", "k, v FROM many ORDER BY v",
      "k, v FROM many ORDER BY v DESC", "k, n FROM many ORDER BY n", "k, n FROM many ORDER BY n DESC",
  };
  for (const char* order : orders) {
    uint64_t ordered = 0, replayed = 0, indexed = 0, replayedIndexed = 0;
    const std::string inMemory = Measured(std::string("SELECT ") + order + ";", ordered, replayed);
    const std::string reference =
        Measured("SELECT TOP " + std::to_string(kMany) + " " + order + ";", indexed, replayedIndexed);
    EXPECT_EQ(ordered + replayed, 1u) << order;
    EXPECT_EQ(indexed + replayedIndexed, 0u) << order;
    EXPECT_NE(inMemory.find("(9000 rows)"), std::string::npos) << order;
    EXPECT_EQ(inMemory, reference) << order;
  }
  Run("DROP TABLE many;");
}

// Past the memory limit the rows go through the index, with the same rows.
TEST_F(GroupsInMemory, RowsPastTheMemoryLimitGoThroughTheIndex) {
  const std::string sql = "SELECT s, COUNT(*), SUM(k) FROM g GROUP BY s;";
  uint64_t ordered = 0;
  const std::string inMemory = Rows(Measured(sql, ordered));
  ASSERT_EQ(ordered, 1u);
  const int64_t limit = dve::DVETemporaryOrderMemoryLimit.exchange(4096);
  const std::string indexed = Rows(Measured(sql, ordered));
  dve::DVETemporaryOrderMemoryLimit.store(limit);
  EXPECT_EQ(ordered, 0u);
  EXPECT_EQ(indexed, inMemory);
}

}  // namespace

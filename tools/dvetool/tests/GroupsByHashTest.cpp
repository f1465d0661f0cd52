// A grouping of a table read whole, over integer, date and text columns,
// with counts, sums, averages, minima and maxima of columns, gathers its
// groups by a hash of their values instead of sorting the table; data whose
// groups only the sorted rows can tell apart (a NULL grouping value, texts
// that compare equal without being the same) is sorted after all. Each case
// runs both ways: the same rows in the same order.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/foundation/DVEWorkCounts.h"
#include "engine/sql/DVEAOGroupBy.h"
#include "engine/storage/DVETempEngine.h"
#include "tools/dvetool/tests/SharedDatabaseSuite.h"

namespace {

using namespace dvetool::scripts;

constexpr int kRows = 2000;

class GroupsByHash : public SharedDatabaseSuite<GroupsByHash> {
 protected:
  // h: k = 1 .. n; a = k % 7; s one of five texts that differ in case or
  // length (their collation order is not their byte order); w the same as
  // wide texts; d a date; n = k % 5, NULL only in the last three rows; i
  // indexed.
  static void SetUpTestSuite() {
    OpenSharedDatabase("hash.adb");
    std::string script =
        "CREATE TABLE h (k INTEGER, a INTEGER, s VARCHAR(8), w WIDEVARCHAR(8), d DATE, n INTEGER, i INTEGER);\n"
        "CREATE INDEX h_i ON h (i);\n"
        "START TRANSACTION;\n";
    const char* const texts[] = {"ab", "AB", "b", "Ab", "abc"};
    for (int k = 1; k <= kRows; ++k) {
      const std::string text = std::string("'") + texts[k * 3 % 5] + "'";
      const std::string n = k > kRows - 3 ? "NULL" : std::to_string(k % 5);
      script += "INSERT INTO h VALUES (" + std::to_string(k) + ", " + std::to_string(k % 7) + ", " + text + ", " +
                text + ", '2024-03-" + std::to_string(10 + k % 9) + "', " + n + ", " + std::to_string(k % 13) + ");\n";
    }
    script += "COMMIT;\n";
    Run(script);
  }

  // The rows printed (without the header: unnamed columns are named anew
  // each run), and the rows the hash gathered.
  static std::string Hashed(const std::string& sql, uint64_t& gathered) {
    const std::string out = Counted(sql, dve::DVEWorkCounts().RowsGroupedByHash, gathered);
    return out.substr(out.find('\n') + 1);
  }
  static std::string Sorted(const std::string& sql) {
    TSwitchOff off{dve::DVEGroupByHash};
    uint64_t gathered = 0;
    std::string out = Hashed(sql, gathered);
    EXPECT_EQ(gathered, 0u) << sql;
    return out;
  }
  // Both ways; the rows the hash gathered.
  static uint64_t ExpectSameRows(const std::string& sql) {
    uint64_t gathered = 0;
    const std::string hashed = Hashed(sql, gathered);
    EXPECT_NE(hashed.find(" rows)"), std::string::npos) << sql << "\n" << hashed;
    EXPECT_EQ(hashed, Sorted(sql)) << sql;
    return gathered;
  }
};

TEST_F(GroupsByHash, GroupsAndTheirOrderAreThoseOfTheSortedRows) {
  const char* const cases[] = {
      "SELECT a, COUNT(*), SUM(k), MIN(k), MAX(k), AVG(k) FROM h GROUP BY a;",
      // Letter case makes groups of its own; the groups come in collation
      // order, not in the order of their bytes.
      "SELECT s, COUNT(*), MIN(d), MAX(d) FROM h GROUP BY s;",
      "SELECT w, COUNT(*), SUM(a) FROM h GROUP BY w;",
      "SELECT s, a, COUNT(*), COUNT(n) FROM h GROUP BY s, a;",
      "SELECT d, COUNT(*), MIN(k) FROM h GROUP BY d;",
      "SELECT a, a * 2 AS twice, MAX(k) - MIN(k) AS span FROM h GROUP BY a;",
      "SELECT a, COUNT(*) FROM h GROUP BY a HAVING SUM(k) > 285000;",
      "SELECT TOP 2 s, COUNT(*) FROM h GROUP BY s;",
      "SELECT a, COUNT(*) FROM h GROUP BY a ORDER BY 2 DESC, 1;",
  };
  for (const char* sql : cases) EXPECT_EQ(ExpectSameRows(sql), static_cast<uint64_t>(kRows)) << sql;
}

// Groups only the sorted rows can tell: each NULL a group of its own in the
// order the sorted rows give them, here in the table's very last rows.
TEST_F(GroupsByHash, ANullGroupingValueSortsTheRowsAfterAll) {
  const char* const cases[] = {
      "SELECT n, COUNT(*), SUM(k) FROM h GROUP BY n;",
      "SELECT a, n, COUNT(*), MAX(k) FROM h GROUP BY a, n;",
  };
  for (const char* sql : cases) EXPECT_EQ(ExpectSameRows(sql), 0u) << sql;
  Run("INSERT INTO h (k, a, s) VALUES (-1, 0, NULL); INSERT INTO h (k, a, s) VALUES (-2, 0, NULL);");
  EXPECT_EQ(ExpectSameRows("SELECT s, COUNT(*), SUM(k) FROM h GROUP BY s;"), 0u);
  Run("DELETE FROM h WHERE k < 0;");
}

// Texts that compare equal but are not the same (a character the collation
// ignores) are one group or several by where the sorted rows put them.
TEST_F(GroupsByHash, TextsThatCompareEqualWithoutBeingTheSameSortTheRows) {
  Run("CREATE TABLE e (k INTEGER, t VARCHAR(8));");
  Run("INSERT INTO e VALUES (1, 'ab'); INSERT INTO e VALUES (2, 'a' || CHR(1) || 'b'); "
      "INSERT INTO e VALUES (3, 'ab'); INSERT INTO e VALUES (4, 'b');");
  EXPECT_EQ(ExpectSameRows("SELECT t, COUNT(*), SUM(k) FROM e GROUP BY t;"), 0u);
  Run("DROP TABLE e;");
}

// Where the hash could differ in what it reads or feeds, or an index gives
// the order already, the grouping reads its sorted child as before.
TEST_F(GroupsByHash, OtherGroupingsReadTheSortedRows) {
  const char* const cases[] = {
      "SELECT a, COUNT(*) FROM h WHERE k > 10 GROUP BY a;",
      "SELECT a, COUNT(DISTINCT s) FROM h GROUP BY a;",
      // The first of two texts that compare equal would be the minimum.
      "SELECT d, COUNT(*), MIN(s) FROM h GROUP BY d;",
      "SELECT a, SUM(k + 1) FROM h GROUP BY a;",
      "SELECT i, COUNT(*) FROM h GROUP BY i;",
      "SELECT a, GROUP_CONCAT(s) FROM h WHERE k < 30 GROUP BY a;",
  };
  for (const char* sql : cases) EXPECT_EQ(ExpectSameRows(sql), 0u) << sql;
}

TEST_F(GroupsByHash, AnEmptyTableHasNoGroups) {
  Run("CREATE TABLE z (a INTEGER, s VARCHAR(4));");
  uint64_t gathered = 0;
  const std::string out = Hashed("SELECT a, s, COUNT(*) FROM z GROUP BY a, s;", gathered);
  EXPECT_NE(out.find("(0 rows)"), std::string::npos) << out;
  EXPECT_EQ(out, Sorted("SELECT a, s, COUNT(*) FROM z GROUP BY a, s;"));
  Run("DROP TABLE z;");
}

// Groups past the memory the sorted rows may take go the sorted way, which
// goes through an index from there on.
TEST_F(GroupsByHash, GroupsPastTheMemoryLimitSortTheRows) {
  const std::string sql = "SELECT k, COUNT(*), SUM(a) FROM h GROUP BY k;";
  uint64_t gathered = 0;
  const std::string hashed = Hashed(sql, gathered);
  ASSERT_EQ(gathered, static_cast<uint64_t>(kRows));
  const int64_t limit = dve::DVETemporaryOrderMemoryLimit.exchange(4096);
  const std::string limited = Hashed(sql, gathered);
  dve::DVETemporaryOrderMemoryLimit.store(limit);
  EXPECT_EQ(gathered, 0u);
  EXPECT_EQ(limited, hashed);
}

}  // namespace

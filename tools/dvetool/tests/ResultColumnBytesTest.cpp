// A result table's fill copies each column that only passes a table's field
// on as bytes from that field's record: every query below prints the same
// rows, values and NULLs as with each value read and written one by one,
// through joins whose NULL-extended sides, texts of every width, numbers,
// dates, BLOBs, expressions, groupings and set operations each take their
// own way.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/foundation/DVEWorkCounts.h"
#include "engine/sql/DVERelOperators.h"
#include "tools/dvetool/tests/SharedDatabaseSuite.h"

namespace {

using namespace dvetool::scripts;

// a: 60 rows of every kind, each column NULL in some rows, texts empty,
// short and at their full width; b: a look-up table a's rows point at (or
// miss); w: wide texts and a shorter text column of the same kind.
class ResultColumnBytes : public SharedDatabaseSuite<ResultColumnBytes> {
 protected:
  static void SetUpTestSuite() {
    OpenSharedDatabase("bytes.adb");
    std::string script =
        "CREATE TABLE a (id INTEGER PRIMARY KEY, bid INTEGER, n SMALLINT, l LARGEINT, f FLOAT, s VARCHAR(8), "
        "c CHAR(4), d DATE, ts TIMESTAMP, tm TIME, g BOOLEAN, m MEMO, cu CURRENCY);\n"
        "CREATE TABLE b (id INTEGER PRIMARY KEY, name VARCHAR(12), short VARCHAR(3));\n"
        "CREATE TABLE w (id INTEGER, ws WIDESTRING(6), wshort WIDESTRING(2));\n"
        "START TRANSACTION;\n";
    const char* texts[] = {"", "x", "abcdefgh", "mid", "NULL"};
    for (int i = 1; i <= 60; ++i) {
      const auto nullOr = [&](int every, const std::string& value) { return i % every == 0 ? "NULL" : value; };
      const std::string text = texts[i % 5];
      const std::string quoted = text == "NULL" ? text : "'" + text + "'";
      script += "INSERT INTO a VALUES (" + std::to_string(i) + ", " + nullOr(7, std::to_string(i % 9)) + ", " +
                nullOr(6, std::to_string(i * 3 - 90)) + ", " + nullOr(8, std::to_string(int64_t{i} * 100000000007)) +
                ", " + nullOr(5, std::to_string(i) + ".25") + ", " + quoted + ", " +
                nullOr(4, "'c" + std::to_string(i % 100) + "'") + ", " +
                nullOr(9, "'20" + std::to_string(10 + i % 10) + "-0" + std::to_string(1 + i % 9) + "-1" +
                              std::to_string(i % 10) + "'") +
                ", " + nullOr(10, "'2016-03-05 1" + std::to_string(i % 10) + ":3" + std::to_string(i % 6) + ":00'") +
                ", " + nullOr(11, "'0" + std::to_string(i % 10) + ":15:00'") + ", " +
                nullOr(3, i % 2 == 0 ? "TRUE" : "FALSE") + ", " + nullOr(4, "'memo " + std::to_string(i) + "'") + ", " +
                nullOr(12, std::to_string(i) + ".5") + ");\n";
    }
    // Ids 0 to 5 only: a's keys 6 to 8 find nothing.
    for (int i = 0; i < 6; ++i)
      script += "INSERT INTO b VALUES (" + std::to_string(i) + ", " +
                (i == 4 ? "NULL" : "'name" + std::to_string(i) + "'") + ", '" +
                std::string(static_cast<size_t>(i % 4), 'q') + "');\n";
    for (int i = 1; i <= 20; ++i)
      script += "INSERT INTO w VALUES (" + std::to_string(i % 8) + ", " +
                (i % 5 == 0 ? "NULL" : "'w" + std::to_string(i) + "'") + ", 'v" + std::to_string(i % 3) + "');\n";
    script += "COMMIT;\n";
    Run(script);
  }
};

TEST_F(ResultColumnBytes, EveryQueryPrintsWhatValuesReadOneByOnePrint) {
  const struct {
    const char* sql;
    bool copied;  // some column goes as bytes
  } cases[] = {
      // Every kind from a table read in another order; a result with a BLOB
      // column is written through its record window.
      {"SELECT * FROM a ORDER BY s, id DESC", false},
      {"SELECT id, n, l, f, s, c, d, ts, tm, g, cu FROM a WHERE id > 10 ORDER BY f", true},
      // Joins: the look-up side NULL-extended where no row matches, both
      // sides of a full outer join, a right join's scanned side.
      {"SELECT a.id, a.s, b.name, b.short FROM a LEFT JOIN b ON (b.id = a.bid) ORDER BY a.id", true},
      {"SELECT a.id, b.id, b.name FROM a RIGHT JOIN b ON (b.id = a.bid) ORDER BY b.id, a.id", true},
      {"SELECT a.id, a.c, b.id, b.name FROM a FULL OUTER JOIN b ON (b.id = a.bid) ORDER BY a.id, b.id", true},
      {"SELECT a.id, b.name, b2.short FROM a LEFT JOIN b ON (b.id = a.bid) LEFT JOIN b b2 ON (b2.id = a.n) "
       "ORDER BY a.id",
       true},
      {"SELECT a.id, a.d, b.name FROM a JOIN b ON (b.id = a.bid) AND (b.short <> a.s) ORDER BY a.d, a.id", true},
      // Wide texts, and a wide column beside a shorter one of its kind.
      {"SELECT w.id, w.ws, w.wshort, a.s FROM w LEFT JOIN a ON (a.id = w.id) ORDER BY w.ws, w.id", true},
      // Expressions beside plain columns, TOP.
      {"SELECT a.id, a.s || 'z' AS sz, a.f * 2 AS f2, b.name FROM a LEFT JOIN b ON (b.id = a.bid) ORDER BY a.id", true},
      {"SELECT TOP 5, 10 id, s, d FROM a ORDER BY d, id", true},
      // Groupings and DISTINCT write their own way; a set operation's
      // columns are its own.
      {"SELECT bid, COUNT(*) AS c, MAX(s) AS ms FROM a GROUP BY bid", false},
      {"SELECT DISTINCT c, g FROM a ORDER BY c", false},
      {"SELECT s FROM a WHERE id < 20 UNION SELECT name FROM b ORDER BY 1", false},
      // A derived table.
      {"SELECT x.id, x.name FROM (SELECT a.id, b.name FROM a LEFT JOIN b ON (b.id = a.bid)) x ORDER BY x.name, x.id",
       true},
  };
  std::atomic<uint64_t>& copied = dve::DVEWorkCounts().ResultColumnsCopied;
  uint64_t total = 0;
  for (const auto& c : cases) {
    const auto [bytes, values, grown] = BothWays(std::string(c.sql) + ";", copied, dve::DVEResultColumnBytes);
    EXPECT_EQ(bytes, values) << c.sql;
    EXPECT_EQ(bytes.find("ERROR"), std::string::npos) << c.sql << "\n" << bytes;
    if (c.copied) {
      EXPECT_GT(grown, 0u) << c.sql;
    }
    total += grown;
  }
  EXPECT_GT(total, 0u);
}

}  // namespace

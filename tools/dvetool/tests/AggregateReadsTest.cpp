// Aggregates without groups over a table read of each row only the texts
// their columns and aggregates look at; a statement that may look at more (a
// sub-query, a HAVING over an aggregate, a column of the row) reads the rows
// whole. Each answers as the whole rows give it, and the session's own
// changes in its transaction are seen. The same holds for a table copied
// into a result (a grouping's sorted input, an order no index serves).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/tests/SqlScripts.h"

namespace {

using namespace dvetool::scripts;

class AggregateReads : public ::testing::Test {
 protected:
  AggregateReads() : c("main", platform::AnsiToWide(folder.File("reads.adb")), true) {
    ForgetMemoryTables();
    // 600 rows of three kinds, each with a note: two texts a row.
    std::string sql =
        "CREATE TABLE t (id INTEGER PRIMARY KEY, kind VARCHAR(4), note VARCHAR(300), n INTEGER); START TRANSACTION;";
    for (int i = 1; i <= 600; ++i) {
      const char* kind = i % 3 == 0 ? "c" : i % 3 == 1 ? "a" : "b";
      sql += "INSERT INTO t VALUES (" + std::to_string(i) + ", '" + kind + "', '" + std::string(150 + i % 90, 'x') +
             std::to_string(i) + "', " + std::to_string(i) + ");";
    }
    Sql(sql + "COMMIT;");
  }
  std::string Sql(const std::string& sql) { return c.Run(platform::Utf8ToUtf16(sql)); }
  // The statement's answer and the texts it read.
  std::pair<std::string, uint64_t> Counted(const std::string& sql) {
    const uint64_t before = dve::DVEWorkCounts().TextsRead.load();
    std::string out = Sql(sql);
    return {out, dve::DVEWorkCounts().TextsRead.load() - before};
  }

  dve::testing::TempFolder folder;
  Connection c;
};

TEST_F(AggregateReads, OnlyTheTextsLookedAtAreRead) {
  const struct {
    const char* sql;
    const char* out;
    bool oneText;  // one text a row (and the first row's two), else both
  } cases[] = {
      {"SELECT SUM(CASE WHEN kind = 'b' THEN 1 ELSE 0 END) AS nb, SUM(CASE WHEN kind = 'b' THEN n END) AS s FROM t;",
       "nb\ts\n200\t60100\n(1 rows)\n", true},
      {"SELECT MIN(kind) AS lo, MAX(kind) AS hi, COUNT(*) AS c FROM t WHERE n > 10;",
       "lo\thi\tc\na\tc\t590\n(1 rows)\n", true},
      {"SELECT MAX(LENGTH(note)) AS m FROM t WHERE n <= 300;", "m\n242\n(1 rows)\n", true},
      {"SELECT COUNT(*) AS c FROM t HAVING MAX(kind) = 'c';", "c\n600\n(1 rows)\n", false},
      {"SELECT SUM(n) AS s, (SELECT MAX(kind) FROM t) AS k FROM t;", "s\tk\n180300\tc\n(1 rows)\n", false},
  };
  for (const auto& k : cases) {
    const auto [out, texts] = Counted(k.sql);
    EXPECT_EQ(out, k.out) << k.sql;
    if (k.oneText) {
      EXPECT_LT(texts, 700u) << k.sql;
    } else {
      EXPECT_GE(texts, 1200u) << k.sql;
    }
  }
  // Unread texts leave nothing behind for the reads after: every row whole.
  EXPECT_EQ(Sql("SELECT id, kind, LENGTH(note) AS l FROM t WHERE id IN (1, 299, 600);"),
            "id\tkind\tl\n1\ta\t152\n299\tb\t182\n600\tc\t213\n(3 rows)\n");
}

TEST_F(AggregateReads, ACopyReadsOnlyTheTextsItsColumnsAndFilterLookAt) {
  enum Reads { kOneText, kBothTexts, kAnswerOnly };
  const std::string wholeRow =
      "id\tkind\tnote\tn\n600\tc\t" + std::string(150 + 600 % 90, 'x') + "600\t600\n(1 rows)\n";
  const struct {
    const char* sql;
    const char* out;
    Reads reads;
  } cases[] = {
      {"SELECT kind, COUNT(*) AS c, SUM(n) AS s FROM t GROUP BY kind;",
       "kind\tc\ts\na\t200\t59900\nb\t200\t60100\nc\t200\t60300\n(3 rows)\n", kOneText},
      // Ordered by a column no index serves: copied, then sorted.
      {"SELECT TOP 2 kind, n FROM t ORDER BY n DESC;", "kind\tn\nc\t600\nb\t599\n(2 rows)\n", kOneText},
      {"SELECT TOP 2 n, LENGTH(note) AS l FROM t ORDER BY n DESC;", "n\tl\n600\t213\n599\t212\n(2 rows)\n", kOneText},
      {"SELECT TOP 2 kind || '!' AS k, n + 1 AS m FROM t WHERE n < 300 ORDER BY n DESC;",
       "k\tm\nb!\t300\na!\t299\n(2 rows)\n", kOneText},
      {"SELECT DISTINCT kind FROM t;", "kind\na\nb\nc\n(3 rows)\n", kOneText},
      // The filter's text and the column's.
      {"SELECT TOP 2 kind, n FROM t WHERE LENGTH(note) > 100 ORDER BY n DESC;", "kind\tn\nc\t600\nb\t599\n(2 rows)\n",
       kBothTexts},
      {"SELECT TOP 1 * FROM t ORDER BY n DESC;", wholeRow.c_str(), kBothTexts},
      // A sub-query reads the outer row's text itself.
      {"SELECT TOP 2 n, (SELECT COUNT(*) FROM t AS u WHERE u.kind = o.kind) AS c FROM t AS o WHERE n <= 40 "
       "ORDER BY n DESC;",
       "n\tc\n40\t200\n39\t200\n(2 rows)\n", kAnswerOnly},
  };
  for (const auto& k : cases) {
    const auto [out, texts] = Counted(k.sql);
    EXPECT_EQ(out, k.out) << k.sql;
    if (k.reads == kOneText) {
      EXPECT_LT(texts, 700u) << k.sql;
    } else if (k.reads == kBothTexts) {
      EXPECT_GE(texts, 1200u) << k.sql;
    }
  }
}

TEST_F(AggregateReads, TheSessionsOwnChangesAreSeen) {
  const std::string sum = "SELECT SUM(CASE WHEN kind = 'b' THEN n ELSE 0 END) AS s FROM t;";
  EXPECT_EQ(Sql(sum), "s\n60100\n(1 rows)\n");
  EXPECT_EQ(Sql("START TRANSACTION; UPDATE t SET kind = 'b' WHERE id <= 3; " + sum),
            "(0 rows affected)\n(3 rows affected)\ns\n60104\n(1 rows)\n");
  EXPECT_EQ(Sql("ROLLBACK; " + sum), "(0 rows affected)\ns\n60100\n(1 rows)\n");
}

}  // namespace

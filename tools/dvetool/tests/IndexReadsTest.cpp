// What a search reads of a table of 100,000 rows: a key range bounded on
// both sides walks the index between its bounds, and a TOP whose order an
// index serves reads its rows and no more; the rows they give are those of
// the same statements read in full. An equality on an indexed column under
// left joins loads only the rows it holds, and one on a column without an
// index loads no other text of a row that fails it. An index's build reads
// of each row only the texts its keys hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/DVEWorkCounts.h"
#include "tools/dvetool/tests/SharedDatabaseSuite.h"

namespace {

using namespace dvetool::scripts;

constexpr int kRows = 100000;

struct Reads {
  uint64_t entries = 0;
  uint64_t rows = 0;
};

Reads Now() {
  return {dve::DVEWorkCounts().IndexEntriesRead.load(), dve::DVEWorkCounts().RowsRead.load()};
}

// One table for the whole suite: k the key 1 .. kRows, name in another
// order than the key, v = k % 7. Its file is made once per test run.
class IndexReads : public SharedDatabaseSuite<IndexReads> {
 protected:
  static void SetUpTestSuite() {
    OpenFilledDatabase("reads.adb", [] {
      std::string script =
          "CREATE TABLE t (k INTEGER PRIMARY KEY, name VARCHAR(12), v INTEGER); CREATE INDEX t_name ON t (name);\n"
          "START TRANSACTION;\n";
      for (int k = 1; k <= kRows; ++k)
        script += "INSERT INTO t VALUES (" + std::to_string(k) + ", 'n" + std::to_string((k * 7919) % kRows + 100000) +
                  "', " + std::to_string(k % 7) + ");\n";
      return script + "COMMIT;\n";
    });
  }
  // The statement's output and what it read.
  static std::string Measured(const std::string& sql, Reads& reads) {
    const Reads before = Now();
    std::string out = Run(sql);
    const Reads after = Now();
    reads = {after.entries - before.entries, after.rows - before.rows};
    return out;
  }
};

// Ranges of 1,000 keys written every way: each reads about its own keys.
TEST_F(IndexReads, AKeyRangeBoundedOnBothSidesReadsOnlyItsKeys) {
  const struct {
    const char* where;
    int64_t first, last;  // the keys it holds
    bool onlyV3 = false;  // and only those with v = 3
  } ranges[] = {
      {"(k >= 40000) AND (k < 41000)", 40000, 40999},         // lower bound first
      {"k > 40000 AND k <= 41000", 40001, 41000},             // the other strictness
      {"k < 41000 AND k >= 40000", 40000, 40999},             // upper bound first
      {"k >= 99001 AND k <= 100000", 99001, 100000},          // up to the last key
      {"(k >= 1) AND (k <= 1000) AND v = 3", 1, 1000, true},  // with a check of each row
  };
  for (const auto& r : ranges) {
    int64_t count = 0;
    int64_t sum = 0;
    for (int64_t k = r.first; k <= r.last; ++k)
      if (!r.onlyV3 || k % 7 == 3) {
        ++count;
        sum += k;
      }
    Reads reads;
    EXPECT_EQ(Measured(std::string("SELECT COUNT(*) AS c, SUM(k) AS s FROM t WHERE ") + r.where + ";", reads),
              "c\ts\n" + std::to_string(count) + "\t" + std::to_string(sum) + "\n(1 rows)\n")
        << r.where;
    // Each row is read for the search's own check or the totals, and once
    // more by the totals.
    const uint64_t keys = static_cast<uint64_t>(r.last - r.first + 1);
    EXPECT_LE(reads.entries, keys + 2) << r.where;
    EXPECT_LE(reads.rows, 2 * keys + 2) << r.where;
  }
}

// NULL is an index's lowest key: a range that a comparison alone bounds
// from above (b < 5) would hold the NULL keys, which the row check keeps
// out; a walk bounded from below or on an equal key passes none, and its
// rows are read once, for the totals. A descending index (on d) keeps its
// NULL keys at the other end.
TEST_F(IndexReads, RangesOverAColumnWithNullKeysLeaveTheNullsOut) {
  constexpr int kIds = 3000;
  // b and d: NULL for every third id, else id % 50.
  const auto value = [](int id) { return id % 3 == 0 ? -1 : id % 50; };
  std::string fill =
      "CREATE TABLE nk (id INTEGER, b INTEGER, d INTEGER); CREATE INDEX nk_b ON nk (b);"
      "CREATE INDEX nk_d ON nk (d DESC); START TRANSACTION;\n";
  for (int id = 1; id <= kIds; ++id) {
    const std::string v = value(id) < 0 ? "NULL" : std::to_string(value(id));
    fill += "INSERT INTO nk VALUES (" + std::to_string(id) + ", " + v + ", " + v + ");\n";
  }
  Run(fill + "COMMIT;");
  const struct {
    const char* where;
    int low, high;  // the values it holds; never NULL
    bool readOnce;  // every row found is read only for the totals
    int idBelow = kIds + 1;
  } ranges[] = {
      {"b >= 10 AND b < 20", 10, 19, true},
      {"b > 10 AND b <= 20", 11, 20, true},
      {"b < 20 AND b >= 10", 10, 19, true},
      {"b = 7", 7, 7, true},
      {"b >= 45", 45, 49, true},
      {"b < 5", 0, 4, false},
      {"b <= 5 AND id < 2000", 0, 5, false, 2000},
      {"d >= 10 AND d < 20", 10, 19, false},
      {"d < 5", 0, 4, false},
      {"d = 7", 7, 7, false},
  };
  for (const auto& r : ranges) {
    int64_t count = 0;
    int64_t sum = 0;
    for (int id = 1; id < r.idBelow; ++id)
      if (value(id) >= r.low && value(id) <= r.high) {
        ++count;
        sum += id;
      }
    Reads reads;
    EXPECT_EQ(Measured(std::string("SELECT COUNT(*) AS c, SUM(id) AS s FROM nk WHERE ") + r.where + ";", reads),
              "c\ts\n" + std::to_string(count) + "\t" + std::to_string(sum) + "\n(1 rows)\n")
        << r.where;
    if (r.readOnce) {
      EXPECT_LE(reads.rows, static_cast<uint64_t>(count) + 2) << r.where;
    }
  }
  Run("DROP TABLE nk;");
}

TEST_F(IndexReads, AnUpdateAndADeleteOfAKeyRangeReadOnlyItsRows) {
  Reads reads;
  EXPECT_EQ(Measured("UPDATE t SET v = v + 10 WHERE (k >= 60000) AND (k < 61000);", reads), "(1000 rows affected)\n");
  EXPECT_LE(reads.entries, 1002u);
  EXPECT_LE(reads.rows, 3003u);  // each row read for the search, to take its values and to change it
  EXPECT_EQ(Run("SELECT COUNT(*) AS c FROM t WHERE v >= 10;"), "c\n1000\n(1 rows)\n");
  EXPECT_EQ(Measured("DELETE FROM t WHERE (k >= 60000) AND (k < 60500);", reads), "(500 rows affected)\n");
  EXPECT_LE(reads.entries, 502u);
  EXPECT_EQ(Run("SELECT COUNT(*) AS c, MIN(k) AS lo FROM t WHERE v >= 10;"), "c\tlo\n500\t60500\n(1 rows)\n");
  Run("INSERT INTO t SELECT k - 500, name, v FROM t WHERE k >= 60500 AND k < 61000;");
}

// A page of 50 in name order from a name on: the rows of the whole ordered
// read's first 50, after reading about 50 entries and rows.
TEST_F(IndexReads, ATopOverAnIndexedOrderReadsOnlyItsRows) {
  const std::string all = Run("SELECT name, k FROM t WHERE name >= 'n150000' ORDER BY name;");
  std::string first50 = "name\tk\n";
  size_t at = all.find('\n') + 1;
  for (int i = 0; i < 50; ++i) {
    const size_t end = all.find('\n', at) + 1;
    first50 += all.substr(at, end - at);
    at = end;
  }
  Reads reads;
  EXPECT_EQ(Measured("SELECT TOP 50 name, k FROM t WHERE name >= 'n150000' ORDER BY name;", reads),
            first50 + "(50 rows)\n");
  EXPECT_LE(reads.entries, 60u);
  EXPECT_LE(reads.rows, 60u);
  // From the 11th on: the ten before are read and passed over.
  std::string from11 = "name\tk\n";
  at = all.find('\n') + 1;
  for (int i = 0; i < 60; ++i) {
    const size_t end = all.find('\n', at) + 1;
    if (i >= 10) from11 += all.substr(at, end - at);
    at = end;
  }
  EXPECT_EQ(Measured("SELECT TOP 50, 11 name, k FROM t WHERE name >= 'n150000' ORDER BY name;", reads),
            from11 + "(50 rows)\n");
  EXPECT_LE(reads.entries, 70u);
}

// An index is built from every row's key fields only: a text that no key
// holds is not read from its item page, and the index gives the rows a
// search in full gives. Table b of 300 rows: k 1 .. 300, name unique in
// another order, note NULL in every third row.
class IndexBuildReads : public SharedDatabaseSuite<IndexBuildReads> {
 protected:
  static constexpr int kBuildRows = 300;
  static std::string NameOf(int k) { return "n" + std::to_string(1000 + (k * 7) % kBuildRows); }
  static void SetUpTestSuite() {
    OpenSharedDatabase("build.adb");
    std::string script = "CREATE TABLE b (k INTEGER, name VARCHAR(20), note VARCHAR(40));\nSTART TRANSACTION;\n";
    for (int k = 1; k <= kBuildRows; ++k)
      script += "INSERT INTO b VALUES (" + std::to_string(k) + ", '" + NameOf(k) + "', " +
                (k % 3 == 0 ? std::string("NULL") : "'note " + std::to_string(k) + "'") + ");\n";
    script += "COMMIT;\n";
    Run(script);
  }
};

TEST_F(IndexBuildReads, AnIndexReadsOnlyTheTextsItsKeysHold) {
  // The three names first in name order, and their keys.
  std::vector<std::pair<std::string, int>> byName;
  for (int k = 1; k <= kBuildRows; ++k) byName.emplace_back(NameOf(k), k);
  std::sort(byName.begin(), byName.end());
  std::string firstNames = "name\tk\n";
  for (int i = 0; i < 3; ++i)
    firstNames +=
        byName[static_cast<size_t>(i)].first + "\t" + std::to_string(byName[static_cast<size_t>(i)].second) + "\n";
  const struct {
    const char* create;
    uint64_t texts;  // read by the build
    const char* query;
    std::string rows;
  } cases[] = {
      {"CREATE INDEX b_k ON b (k);", 0, "SELECT COUNT(*) AS c FROM b WHERE (k >= 10) AND (k < 20);",
       "c\n10\n(1 rows)\n"},
      {"CREATE INDEX b_name ON b (name);", kBuildRows, "SELECT TOP 3 name, k FROM b ORDER BY name;",
       firstNames + "(3 rows)\n"},
      {"CREATE INDEX b_k_note ON b (k, note);", kBuildRows - kBuildRows / 3,
       "SELECT k, note FROM b WHERE (k >= 4) AND (k <= 6) ORDER BY k, note;",
       "k\tnote\n4\tnote 4\n5\tnote 5\n6\t\n(3 rows)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.create);
    uint64_t texts = 0;
    Counted(c.create, dve::DVEWorkCounts().TextsRead, texts);
    // The statement's open of the table reads its first row whole: its two
    // texts, then the build's.
    EXPECT_EQ(texts, 2 + c.texts);
    EXPECT_EQ(Run(c.query), c.rows);
  }
}

// The overview search's list queries: a table of three modes, its look-ups
// by integer keys in left joins, one mode chosen by an equality, an order
// after. Table h of 3,000 rows, a third of them "book" (disc under an
// index, mode the same text without one); some rows were deleted and their
// slots taken by later rows, so that the table's physical order is not its
// key order. au: 20 authors (a NULL or missing now and then), ow: 3 owners.
class ModeReads : public SharedDatabaseSuite<ModeReads> {
 protected:
  static constexpr int kModeRows = 3000;
  static const char* ModeOf(int i) { return i % 3 == 0 ? "book" : i % 3 == 1 ? "disc" : "film"; }
  static void SetUpTestSuite() {
    OpenSharedDatabase("modes.adb");
    std::string script =
        "CREATE TABLE h (id AUTOINC(INTEGER), disc WIDESTRING(4), mode WIDESTRING(4), title WIDESTRING(100), "
        "info WIDESTRING(250), a INTEGER, o INTEGER, PRIMARY KEY @h_id (id));\n"
        "CREATE INDEX @h_disc ON h (disc);\n"
        "CREATE TABLE au (id AUTOINC(INTEGER), d WIDESTRING(100), PRIMARY KEY @au_id (id));\n"
        "CREATE TABLE ow (id AUTOINC(INTEGER), d WIDESTRING(100), PRIMARY KEY @ow_id (id));\n"
        "START TRANSACTION;\n";
    const auto row = [](int i) {
      const std::string a = i % 11 == 0 ? "NULL" : std::to_string(i % 23 + 1);  // 21 to 23 are missing
      return std::string("INSERT INTO h (disc, mode, title, info, a, o) VALUES ('") + ModeOf(i) + "', '" + ModeOf(i) +
             "', 'title " + std::to_string(i % 97) + "', '" + std::string(50 + i % 40, 'i') + "', " + a + ", " +
             std::to_string(i % 3 + 1) + ");\n";
    };
    for (int i = 1; i <= kModeRows; ++i) script += row(i);
    for (int i = 1; i <= 20; ++i) script += "INSERT INTO au (d) VALUES ('au" + std::to_string(i) + "');\n";
    for (int i = 1; i <= 3; ++i) script += "INSERT INTO ow (d) VALUES ('ow" + std::to_string(i) + "');\n";
    script += "COMMIT;\nDELETE FROM h WHERE id < 1500 AND id % 7 = 0;\nSTART TRANSACTION;\n";
    for (int i = kModeRows + 1; i <= kModeRows + 200; ++i) script += row(i);
    script += "COMMIT;\n";
    Run(script);
  }
  struct Work {
    uint64_t entries = 0, rows = 0, texts = 0;
  };
  static std::string Measured(const std::string& sql, Work& work) {
    const dve::TDVEWorkCounts& c = dve::DVEWorkCounts();
    const Work before{c.IndexEntriesRead.load(), c.RowsRead.load(), c.TextsRead.load()};
    std::string out = Run(sql);
    work = {c.IndexEntriesRead.load() - before.entries, c.RowsRead.load() - before.rows,
            c.TextsRead.load() - before.texts};
    return out;
  }
};

// The mode chosen through the index loads only the rows of that mode (each
// once, and one look-up row per join), the same chosen by the column
// without an index tests every row's mode and loads no other text of a row
// that fails it; both give the same rows in the same order, ties of every
// order included.
TEST_F(ModeReads, AModeChosenByAnEqualityLoadsOnlyTheRowsOfThatMode) {
  const std::string counted = Run("SELECT COUNT(*) AS c FROM h WHERE mode = 'book';");
  const uint64_t books = std::stoull(counted.substr(counted.find('\n') + 1));
  const uint64_t rows = std::stoull([] {
    const std::string all = Run("SELECT COUNT(*) AS c FROM h;");
    return all.substr(all.find('\n') + 1);
  }());
  ASSERT_GT(books, 900u);
  // Each row shown reads its two texts, its look-ups' and its mode.
  constexpr uint64_t kTextsShown = 5;
  for (const char* order : {"ORDER BY ID", "ORDER BY Author", "ORDER BY h.a DESC", "ORDER BY Owner", ""}) {
    SCOPED_TRACE(order);
    const auto statement = [&](const char* column) {
      return std::string(
                 "SELECT h.id ID, h.title Title, au.d Author, h.info Info, ow.d Owner FROM h LEFT OUTER JOIN au ON "
                 "au.id = h.a LEFT OUTER JOIN ow ON ow.id = h.o WHERE h.") +
             column + " = \"book\" " + order + ";";
    };
    Work indexed, unindexed;
    const std::string byIndex = Measured(statement("disc"), indexed);
    EXPECT_EQ(byIndex, Measured(statement("mode"), unindexed));
    EXPECT_NE(byIndex.find("(" + std::to_string(books) + " rows)"), std::string::npos);
    EXPECT_LE(indexed.entries, books + 30);
    EXPECT_LE(indexed.rows, 3 * books + 10);
    EXPECT_LE(indexed.texts, kTextsShown * books + 10);
    EXPECT_LE(unindexed.rows, rows + 3 * books + 10);
    EXPECT_LE(unindexed.texts, rows + kTextsShown * books + 10);
  }
}

}  // namespace

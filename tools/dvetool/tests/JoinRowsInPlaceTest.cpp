// An outer join whose preserved side is another join reads that join's rows
// as they are made instead of from its result table, and the tables a join
// reads live leave unread the texts nobody above looks at: every statement
// below prints what it prints with every join materialised, and those that
// could tell the difference (a TOP, a condition or computed column that
// could fail, keys that need a cast) keep the result tables.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/foundation/DVEWorkCounts.h"
#include "engine/sql/DVEAOJoin.h"
#include "tools/dvetool/tests/SharedDatabaseSuite.h"

namespace {

using namespace dvetool::scripts;

// p: 400 records of two kinds with three texts, an author key a (NULL now
// and then, and now and then an author that does not exist), an owner key
// o and a SMALLINT copy of a; au: 30 authors with two texts; ow: 5 owners
// under a unique index; tg: tags, two for every third record, none for
// others; em: empty.
class JoinRowsInPlace : public SharedDatabaseSuite<JoinRowsInPlace> {
 protected:
  static void SetUpTestSuite() {
    OpenSharedDatabase("inplace.adb");
    std::string script =
        "CREATE TABLE p (id INTEGER PRIMARY KEY, kind VARCHAR(4), name VARCHAR(20), note VARCHAR(200), a INTEGER, "
        "o INTEGER, w SMALLINT);\n"
        "CREATE TABLE au (id INTEGER PRIMARY KEY, name VARCHAR(10), extra VARCHAR(50));\n"
        "CREATE TABLE ow (id INTEGER, d VARCHAR(10));\n"
        "CREATE UNIQUE INDEX ow_id ON ow (id);\n"
        "CREATE TABLE tg (pid INTEGER, t VARCHAR(6));\n"
        "CREATE INDEX tg_pid ON tg (pid);\n"
        "CREATE TABLE em (id INTEGER PRIMARY KEY, x VARCHAR(5));\n"
        "START TRANSACTION;\n";
    for (int i = 1; i <= 400; ++i) {
      const std::string a = i % 17 == 0 ? "NULL" : std::to_string(i * 7 % 34);  // 30 to 33 are missing
      script += "INSERT INTO p VALUES (" + std::to_string(i) + ", '" + (i % 3 == 0 ? "d" : "b") + "', 'n" +
                std::to_string(i % 23) + "', '" + std::string(100 + i % 50, 'x') + "', " + a + ", " +
                std::to_string(i % 6) + ", " + (a == "NULL" ? std::string("NULL") : a) + ");\n";
    }
    for (int i = 0; i < 30; ++i)
      script += "INSERT INTO au VALUES (" + std::to_string(i) + ", 'au" + std::to_string(i) + "', '" +
                std::string(20 + i, 'e') + "');\n";
    for (int i = 1; i <= 5; ++i)
      script += "INSERT INTO ow VALUES (" + std::to_string(i) + ", 'ow" + std::to_string(i) + "');\n";
    for (int i = 3; i <= 400; i += 3)
      script += "INSERT INTO tg VALUES (" + std::to_string(i) + ", 't" + std::to_string(i % 4) +
                "'); INSERT INTO tg VALUES (" + std::to_string(i) + ", 'u" + std::to_string(i % 5) + "');\n";
    script += "COMMIT;\n";
    Run(script);
  }
};

TEST_F(JoinRowsInPlace, EveryJoinPrintsWhatItsResultTablesPrint) {
  const struct {
    const char* sql;
    bool inPlace;  // rows are read in place from a join below
  } cases[] = {
      // The overview search's shape: a base table, its WHERE, look-ups by
      // integer keys, the order after.
      {"SELECT p.id, p.name, au.name, ow.d, p.note FROM p LEFT OUTER JOIN au ON au.id = p.a LEFT OUTER JOIN ow ON "
       "ow.id = p.o WHERE p.kind = 'b' ORDER BY p.id",
       true},
      {"SELECT p.id, au.name, ow.d FROM p LEFT JOIN au ON au.id = p.a LEFT JOIN ow ON ow.id = p.o", true},
      // Two matches a row below, an inner join below, an empty look-up,
      // three joins read in place one above the other.
      {"SELECT p.id, tg.t, au.name FROM p LEFT JOIN tg ON tg.pid = p.id LEFT JOIN au ON au.id = p.a", true},
      {"SELECT p.id, au.name, ow.d FROM p JOIN au ON au.id = p.a LEFT JOIN ow ON ow.id = p.o", true},
      {"SELECT p.id, em.x, au.name FROM p LEFT JOIN em ON em.id = p.a LEFT JOIN au ON au.id = p.a", true},
      {"SELECT p.id, au.extra, ow.d, tg.t FROM p LEFT JOIN au ON au.id = p.a LEFT JOIN ow ON ow.id = p.o LEFT JOIN "
       "tg ON tg.pid = p.id ORDER BY tg.t, p.id DESC",
       true},
      // Every column, a DISTINCT, a count of rows whose columns nobody
      // reads, a grouping.
      {"SELECT * FROM p LEFT JOIN au ON au.id = p.a LEFT JOIN ow ON ow.id = p.o WHERE p.id < 40", true},
      {"SELECT DISTINCT au.name, ow.d FROM p LEFT JOIN au ON au.id = p.a LEFT JOIN ow ON ow.id = p.o", true},
      {"SELECT COUNT(*) AS c FROM p LEFT JOIN tg ON tg.pid = p.id LEFT JOIN au ON au.id = p.a", true},
      {"SELECT ow.d, COUNT(*) AS c FROM p LEFT JOIN au ON au.id = p.a LEFT JOIN ow ON ow.id = p.o GROUP BY ow.d", true},
      // Kept in result tables: a SMALLINT key below, an ON part beside the
      // key, a WHERE over both sides, a computed column, a TOP, a full
      // join, a right join whose preserved side is a table, a text key
      // that fails.
      {"SELECT p.id, au.name, ow.d FROM p LEFT JOIN au ON au.id = p.w LEFT JOIN ow ON ow.id = p.o", false},
      {"SELECT p.id, au.name, ow.d FROM p LEFT JOIN au ON au.id = p.a LEFT JOIN ow ON (ow.id = p.o) AND "
       "(ow.d <> p.name)",
       false},
      {"SELECT p.id, au.name, ow.d FROM p LEFT JOIN au ON au.id = p.a LEFT JOIN ow ON ow.id = p.o WHERE "
       "(au.name <> ow.d)",
       false},
      {"SELECT p.id + 1 AS n, au.name, ow.d FROM p LEFT JOIN au ON au.id = p.a LEFT JOIN ow ON ow.id = p.o", false},
      {"SELECT TOP 7 p.id, au.name, ow.d FROM p LEFT JOIN au ON au.id = p.a LEFT JOIN ow ON ow.id = p.o", false},
      {"SELECT p.id, au.name, ow.d FROM p LEFT JOIN au ON au.id = p.a FULL OUTER JOIN ow ON ow.id = p.o", false},
      {"SELECT p.id, au.name, ow.d FROM p LEFT JOIN au ON au.id = p.a RIGHT JOIN ow ON ow.id = p.o", false},
      {"SELECT p.id, au.name, ow.d FROM p LEFT JOIN au ON au.id = p.kind LEFT JOIN ow ON ow.id = p.o", false},
  };
  std::atomic<uint64_t>& inPlace = dve::DVEWorkCounts().JoinRowsReadInPlace;
  for (const auto& c : cases) {
    const auto [read, materialised, grown] = BothWays(std::string(c.sql) + ";", inPlace, dve::DVEJoinRowsInPlace);
    EXPECT_EQ(read, materialised) << c.sql;
    EXPECT_EQ(grown > 0, c.inPlace) << c.sql;
    EXPECT_EQ(read.find("ERROR") == std::string::npos, std::string(c.sql).find("p.kind LEFT") == std::string::npos)
        << c.sql << "\n"
        << read;
  }
}

// The look-ups read only the texts the statement shows, and leave nothing
// half read for what comes after: a later statement, an UPDATE choosing its
// rows through the join, reads and keeps every text whole.
TEST_F(JoinRowsInPlace, UnreadTextsStayWholeForTheStatementsAfter) {
  const std::string join =
      "SELECT p.id, au.name FROM p LEFT JOIN au ON au.id = p.a LEFT JOIN ow ON ow.id = p.o WHERE p.kind = 'b';";
  std::atomic<uint64_t>& texts = dve::DVEWorkCounts().TextsRead;
  uint64_t read = 0;
  const std::string out = Counted(join, texts, read);
  ASSERT_EQ(out.substr(out.rfind('(')), "(267 rows)\n");
  // 400 kinds for the WHERE, and for each of the 267 rows its kind and its
  // author's name: no note, no name of p, no extra, no owner text.
  EXPECT_LE(read, 400u + 2 * 267u);
  const std::string whole = "SELECT id, name, LENGTH(note) AS l FROM p WHERE id IN (1, 2, 300);";
  const std::string before = Run(whole);
  EXPECT_EQ(before, "id\tname\tl\n1\tn1\t101\n2\tn2\t102\n300\tn1\t100\n(3 rows)\n");
  EXPECT_EQ(Run("START TRANSACTION; UPDATE p SET name = 'z' WHERE id IN (SELECT p.id FROM p LEFT JOIN au ON au.id = "
                "p.a LEFT JOIN ow ON ow.id = p.o WHERE p.id <= 2); " +
                whole + " ROLLBACK;"),
            "(0 rows affected)\n(2 rows affected)\nid\tname\tl\n1\tz\t101\n2\tz\t102\n300\tn1\t100\n(3 rows)\n(0 rows "
            "affected)\n");
  EXPECT_EQ(Run(whole), before);
}

}  // namespace

// A disk table closed by its last cursor keeps its definitions, page map and
// pages for its next open: statements after the first read no structures
// again, and every change the kept ones would miss (another connection's
// rows and definitions, a drop, a rollback, a commit that failed) is seen as
// if the table had been read afresh.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RunTool.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/os/FileSystem.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"
#include "tools/dvetool/tests/SqlScripts.h"

namespace {

using namespace dvetool::scripts;

uint64_t Loaded() {
  return dve::DVEWorkCounts().TableStructuresLoaded.load();
}

uint64_t Copied() {
  return dve::DVEWorkCounts().DefinitionsCopied.load();
}

class KeptTables : public ::testing::Test {
 protected:
  KeptTables() { ForgetMemoryTables(); }
  std::u16string File() { return platform::AnsiToWide(folder.File("kept.adb")); }
  static std::string Run(Connection& c, const std::string& sql) { return c.Run(platform::Utf8ToUtf16(sql)); }

  dve::testing::TempFolder folder;
};

TEST_F(KeptTables, StatementsAfterTheFirstReadNoTableStructures) {
  Connection c("main", File(), true);
  Run(c, "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20)); CREATE INDEX t_name ON t (name);");
  Run(c, "INSERT INTO t VALUES (1, 'a');");
  const uint64_t before = Loaded();
  const struct {
    const char* sql;
    const char* out;
  } statements[] = {
      {"INSERT INTO t VALUES (2, 'b');", "(1 rows affected)\n"},
      {"SELECT * FROM t WHERE id = 2;", "id\tname\n2\tb\n(1 rows)\n"},
      {"UPDATE t SET name = 'c' WHERE id = 1;", "(1 rows affected)\n"},
      {"SELECT name FROM t ORDER BY name;", "name\nb\nc\n(2 rows)\n"},
      {"DELETE FROM t WHERE name = 'b';", "(1 rows affected)\n"},
      {"SELECT COUNT(*) AS n FROM t;", "n\n1\n(1 rows)\n"},
  };
  for (const auto& s : statements) EXPECT_EQ(Run(c, s.sql), s.out) << s.sql;
  EXPECT_EQ(Loaded() - before, 0u);
}

// The cursors of a table read one read-only copy of its field and
// constraint definitions, made at the first open after they change: the
// statements after the first copy none, and still apply the defaults and
// refuse what the constraints refuse.
TEST_F(KeptTables, StatementsAfterTheFirstCopyNoDefinitions) {
  Connection c("main", File(), true);
  Run(c,
      "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20) DEFAULT 'x' NOT NULL, n INTEGER);"
      "INSERT INTO t (id, n) VALUES (1, 5);");
  const uint64_t before = Copied();
  const struct {
    const char* sql;
    const char* out;
  } statements[] = {
      {"INSERT INTO t VALUES (2, 'b', 6);", "(1 rows affected)\n"},
      {"INSERT INTO t (id, n) VALUES (3, 7);", "(1 rows affected)\n"},
      {"SELECT * FROM t WHERE id = 3;", "id\tname\tn\n3\tx\t7\n(1 rows)\n"},
      {"UPDATE t SET n = n + 1 WHERE id = 3;", "(1 rows affected)\n"},
      {"DELETE FROM t WHERE id = 2;", "(1 rows affected)\n"},
      {"SELECT id, name, n FROM t ORDER BY id;", "id\tname\tn\n1\tx\t5\n3\tx\t8\n(2 rows)\n"},
  };
  for (const auto& s : statements) EXPECT_EQ(Run(c, s.sql), s.out) << s.sql;
  for (const char* refused : {"INSERT INTO t VALUES (1, 'again', 0);", "INSERT INTO t VALUES (9, NULL, 0);"}) {
    const std::string out = Run(c, refused);
    EXPECT_NE(out.find("ERROR: "), std::string::npos) << refused << "\n" << out;
  }
  EXPECT_EQ(Run(c, "SELECT COUNT(*) AS c FROM t;"), "c\n2\n(1 rows)\n");
  EXPECT_EQ(Copied() - before, 0u);

  // A change of definitions: the next open copies the new ones, once.
  Run(c, "ALTER TABLE t ADD (extra INTEGER);");
  const uint64_t altered = Copied();
  EXPECT_EQ(Run(c, "INSERT INTO t VALUES (5, 'e', 1, 2);"), "(1 rows affected)\n");
  EXPECT_EQ(Run(c, "SELECT extra FROM t WHERE id = 5;"), "extra\n2\n(1 rows)\n");
  EXPECT_EQ(Run(c, "UPDATE t SET extra = 3 WHERE id = 5;"), "(1 rows affected)\n");
  EXPECT_LE(Copied() - altered, 1u);
}

// Another process changes the table's definitions between two uses of the
// file here (a writer holds the file alone, so the other process writes
// while no connection of this one has it open): the next statement here
// reads the new definitions, added and dropped columns alike, and writes
// rows of their shape.
TEST_F(KeptTables, AnOpenAfterAnotherProcessAltersTheTableReadsTheNewDefinitions) {
  const std::string path = folder.File("kept.adb");
  {
    Connection c("main", File(), true);
    Run(c, "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20)); INSERT INTO t VALUES (1, 'a');");
    EXPECT_EQ(Run(c, "SELECT * FROM t;"), "id\tname\n1\ta\n(1 rows)\n");
  }
  auto other =
      tooltest::Run(DVETOOL_PATH, {"sql", path}, "ALTER TABLE t ADD (n INTEGER); INSERT INTO t VALUES (2, 'b', 7);");
  ASSERT_EQ(other.code, 0) << other.err;
  {
    Connection c("main", File(), false);
    EXPECT_EQ(Run(c, "SELECT * FROM t WHERE id = 2;"), "id\tname\tn\n2\tb\t7\n(1 rows)\n");
    EXPECT_EQ(Run(c, "INSERT INTO t VALUES (3, 'c', 8);"), "(1 rows affected)\n");
  }
  other = tooltest::Run(DVETOOL_PATH, {"sql", path}, "ALTER TABLE t DROP name;");
  ASSERT_EQ(other.code, 0) << other.err;
  {
    Connection c("main", File(), false);
    EXPECT_EQ(Run(c, "SELECT * FROM t ORDER BY id;"), "id\tn\n1\t\n2\t7\n3\t8\n(3 rows)\n");
    const std::string wrongShape = Run(c, "INSERT INTO t VALUES (4, 'd', 9);");
    EXPECT_NE(wrongShape.find("ERROR: "), std::string::npos) << wrongShape;
    EXPECT_EQ(Run(c, "INSERT INTO t VALUES (4, 9);"), "(1 rows affected)\n");
  }
  other = tooltest::Run(DVETOOL_PATH, {"sql", path}, "SELECT * FROM t WHERE id = 4;");
  EXPECT_EQ(other.out, "id\tn\n4\t9\n(1 rows)\n") << other.err;
}

// Opened exclusively, the file's headers and a table's state are read once:
// later opens take the table list's lock as before and find the bytes this
// process last read or wrote, as no other process can write the file
// meanwhile.
TEST_F(KeptTables, StatementsAfterTheFirstReadNothingOfTheFileAgain) {
  {
    Connection c("main", File(), true, true);
    Run(c, "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20)); INSERT INTO t VALUES (1, 'a');");
    // The first statements read the table's pages and its index's.
    Run(c, "SELECT * FROM t; SELECT * FROM t WHERE id = 0;");
    const struct {
      const char* sql;
      const char* out;
    } statements[] = {
        {"SELECT * FROM t WHERE id = 1;", "id\tname\n1\ta\n(1 rows)\n"},
        {"INSERT INTO t VALUES (2, 'b');", "(1 rows affected)\n"},
        {"UPDATE t SET name = 'c' WHERE id = 2;", "(1 rows affected)\n"},
        {"SELECT name FROM t ORDER BY name;", "name\na\nc\n(2 rows)\n"},
        {"DELETE FROM t WHERE id = 2;", "(1 rows affected)\n"},
        {"SELECT COUNT(*) AS n FROM t;", "n\n1\n(1 rows)\n"},
    };
    for (const auto& s : statements) {
      const uint64_t before = dve::DVEWorkCounts().DatabaseFileReads.load();
      EXPECT_EQ(Run(c, s.sql), s.out) << s.sql;
      EXPECT_EQ(dve::DVEWorkCounts().DatabaseFileReads.load() - before, 0u) << s.sql;
    }
  }
  // What another program wrote while the file was closed here is read.
  {
    Connection other("other", File(), false);
    Run(other, "INSERT INTO t VALUES (5, 'e');");
  }
  Connection again("main", File(), false, true);
  EXPECT_EQ(Run(again, "SELECT COUNT(*) AS n FROM t;"), "n\n2\n(1 rows)\n");
}

// Two connections of one process share the table objects: each sees the
// other's rows, new definitions, a table dropped and made again.
TEST_F(KeptTables, AnotherConnectionsChangesAreSeen) {
  Connection a("a", File(), true);
  Run(a, "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20)); INSERT INTO t VALUES (1, 'a');");
  Connection b("b", File(), false);
  EXPECT_EQ(Run(a, "SELECT * FROM t;"), "id\tname\n1\ta\n(1 rows)\n");
  Run(b, "INSERT INTO t VALUES (2, 'b');");
  EXPECT_EQ(Run(a, "SELECT COUNT(*) AS n FROM t;"), "n\n2\n(1 rows)\n");
  EXPECT_EQ(Run(b, "ALTER TABLE t ADD (born DATE);"), "(0 rows affected)\n");
  EXPECT_EQ(Run(a, "SELECT * FROM t WHERE id = 2;"), "id\tname\tborn\n2\tb\t\n(1 rows)\n");
  Run(b, "DROP TABLE t; CREATE TABLE t (code VARCHAR(5)); INSERT INTO t VALUES ('x');");
  EXPECT_EQ(Run(a, "SELECT * FROM t;"), "code\nx\n(1 rows)\n");
  EXPECT_EQ(Run(a, "INSERT INTO t VALUES ('y');"), "(1 rows affected)\n");
  EXPECT_EQ(Run(b, "SELECT * FROM t ORDER BY code;"), "code\nx\ny\n(2 rows)\n");
  Run(b, "DROP TABLE t;");
  const std::string missing = Run(a, "SELECT * FROM t;");
  EXPECT_NE(missing.find("Table 't' does not exist in the database file"), std::string::npos) << missing;
  EXPECT_NE(missing.find("Native error: 10797 - Native error: 10303\n"), std::string::npos) << missing;
}

TEST_F(KeptTables, ARollbackPutsBackWhatTheTransactionKept) {
  Connection c("main", File(), true);
  Run(c, "CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER); INSERT INTO t VALUES (1, 10);");
  Run(c, "START TRANSACTION; INSERT INTO t VALUES (2, 20); UPDATE t SET n = 11 WHERE id = 1;");
  EXPECT_EQ(Run(c, "SELECT SUM(n) AS s, COUNT(*) AS c FROM t;"), "s\tc\n31\t2\n(1 rows)\n");
  Run(c, "ROLLBACK;");
  EXPECT_EQ(Run(c, "SELECT SUM(n) AS s, COUNT(*) AS c FROM t;"), "s\tc\n10\t1\n(1 rows)\n");
  EXPECT_EQ(Run(c, "INSERT INTO t VALUES (2, 5);"), "(1 rows affected)\n");
  EXPECT_EQ(Run(c, "SELECT SUM(n) AS s FROM t;"), "s\n15\n(1 rows)\n");
}

// A statement whose commit fails at any of its writes leaves the table as
// before: the connection that kept the table answers as a new one does.
TEST_F(KeptTables, ACommitThatFailedLeavesNothingOfItInMemory) {
  platform::testing::TFaultInjectionFileSystem fs;
  platform::TActiveFileSystemScope scope(fs);
  {
    Connection c("main", File(), true);
    Run(c, "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20), n INTEGER); CREATE INDEX t_n ON t (n);");
    for (int i = 1; i <= 12; ++i)
      Run(c, "INSERT INTO t VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i % 3) + "', " +
                 std::to_string(i % 5) + ");");
  }
  // What the table holds, through its primary key, both indexes and a scan,
  // and a row that both indexes must find while it is there.
  const std::string probe =
      "SELECT COUNT(*) AS c, SUM(n) AS s FROM t; SELECT id, name FROM t WHERE n = 2 ORDER BY id;"
      "SELECT id FROM t WHERE name = 'n1' ORDER BY id; SELECT name, COUNT(*) AS c FROM t GROUP BY name;"
      "INSERT INTO t VALUES (1000, 'z', 9); SELECT id FROM t WHERE n = 9; SELECT n FROM t WHERE name = 'z';"
      "DELETE FROM t WHERE id = 1000; SELECT COUNT(*) AS c FROM t WHERE n = 9 OR name = 'z'; CREATE TABLE u (x "
      "INTEGER); DROP TABLE u;";
  const char* statements[] = {
      "INSERT INTO t VALUES (100, 'x', 2);",
      "UPDATE t SET n = n + 1, name = 'u' WHERE id = 2;",
      "DELETE FROM t WHERE n = 2;",
      "CREATE INDEX t_name ON t (name);",
      "DROP INDEX t.t_n;",
      "CREATE TABLE u (x INTEGER);",
  };
  const std::string path = folder.File("kept.adb");
  const std::vector<uint8_t> before = dve::testing::ReadWholeFile(path);
  // Opened exclusively the connection also keeps the file's headers.
  for (const bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    for (const char* statement : statements) {
      int64_t writes = 0;
      {
        Connection c("main", File(), false, exclusive);
        const int64_t start = fs.Writes();
        Run(c, statement);
        writes = fs.Writes() - start;
      }
      ASSERT_GT(writes, 0) << statement;
      dve::testing::WriteWholeFile(path, before);
      for (int64_t n = 1; n <= writes; ++n) {
        const std::string what = std::string(statement) + " failing at write " + std::to_string(n);
        std::string kept;
        std::string failed;
        {
          Connection c("main", File(), false, exclusive);
          Run(c, probe);
          fs.FailWrite(static_cast<int>(n));
          failed = Run(c, statement);
          fs.ClearFaults();
          kept = Run(c, probe);
        }
        {
          Connection fresh("fresh", File(), false);
          EXPECT_EQ(kept, Run(fresh, probe)) << what << " failed with " << failed;
        }
        dve::testing::WriteWholeFile(path, before);
      }
    }
  }
}

// A unique index brings a key constraint into the definitions the table's
// cursors share. Its statement failing at any of its writes leaves no trace
// of it: the connection that kept the table takes or refuses a duplicate
// as a new connection does.
TEST_F(KeptTables, AUniqueIndexWhoseCommitFailedLeavesNoConstraintBehind) {
  platform::testing::TFaultInjectionFileSystem fs;
  platform::TActiveFileSystemScope scope(fs);
  {
    Connection c("main", File(), true);
    Run(c, "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20)); INSERT INTO t VALUES (1, 'a');");
  }
  const std::string probe =
      "INSERT INTO t VALUES (4, 'a'); SELECT COUNT(*) AS c FROM t; DELETE FROM t WHERE id = 4;"
      "SELECT COUNT(*) AS c FROM t;";
  const char* createIndex = "CREATE UNIQUE INDEX t_name ON t (name);";
  const std::string path = folder.File("kept.adb");
  const std::vector<uint8_t> before = dve::testing::ReadWholeFile(path);
  int64_t writes = 0;
  {
    Connection c("main", File(), false);
    const int64_t start = fs.Writes();
    EXPECT_EQ(Run(c, createIndex), "(0 rows affected)\n");
    writes = fs.Writes() - start;
    const std::string refused = Run(c, probe);
    EXPECT_NE(refused.find("ERROR: "), std::string::npos) << refused;
  }
  ASSERT_GT(writes, 0);
  for (int64_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE("failing at write " + std::to_string(n));
    dve::testing::WriteWholeFile(path, before);
    std::string kept;
    {
      Connection c("main", File(), false);
      EXPECT_EQ(Run(c, probe), "(1 rows affected)\nc\n2\n(1 rows)\n(1 rows affected)\nc\n1\n(1 rows)\n");
      fs.FailWrite(static_cast<int>(n));
      Run(c, createIndex);
      fs.ClearFaults();
      kept = Run(c, probe);
    }
    Connection fresh("fresh", File(), false);
    EXPECT_EQ(kept, Run(fresh, probe));
  }
}

}  // namespace

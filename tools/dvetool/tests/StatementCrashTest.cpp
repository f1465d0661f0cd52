// Database files and SQL statements cut short: the making of a file, a DDL
// statement, an ALTER TABLE or a statement over tables that foreign keys
// join, whose process dies at any write (or sync) and whose machine then
// loses what was not synced. The statements run through dvetool sql's statement
// runner in this process; dvetool check, from the tool's own sources, looks
// at what is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "StatementFiles.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/os/FileSystem.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"
#include "tools/dvetool/DatabaseFiles.h"
#include "tools/dvetool/FileDatabase.h"

namespace dve {
namespace {

using platform::testing::TFaultInjectionFileSystem;
using testing::Check;
using testing::SqlFile;

// What the statements print on file.
std::string Query(const std::string& file, const std::string& text) {
  SqlFile sql(file);
  sql.Run(text);
  return sql.out;
}

// A table of rows long enough that the table takes several pages, and a
// neighbour.
void MakeTables(const std::string& file, int rows) {
  {
    dvetool::FileDatabase f(file);
    f.db.CreateDatabase();
  }
  SqlFile sql(file);
  std::string text = "CREATE TABLE A (ID INTEGER, V VARCHAR(300));\nCREATE TABLE B (ID INTEGER);\n";
  for (int i = 1; i <= rows; ++i)
    text += "INSERT INTO A VALUES (" + std::to_string(i) + ", '" + std::string(300, static_cast<char>('a' + i % 26)) +
            "');\n";
  text += "INSERT INTO B VALUES (1);\nINSERT INTO B VALUES (2);\n";
  ASSERT_TRUE(sql.Run(text)) << sql.out;
}

// Runs text on file, which it must change; the writes it took.
int64_t WritesOf(const std::string& file, const std::string& text) {
  TFaultInjectionFileSystem fs;
  platform::TActiveFileSystemScope scope(fs);
  SqlFile sql(file);
  const int64_t start = fs.Writes();
  EXPECT_TRUE(sql.Run(text)) << sql.out;
  return fs.Writes() - start;
}

enum class Cut { Crash, CrashKeepingDatabase, OneFailure };

// What a test asks of the session that ran a statement cut short, given
// whether the statement ran, and what to say.
using InSession = std::function<void(SqlFile&, bool done, const std::string& what)>;

// Puts file back to before and runs text with its n-th write failing: with
// Cut::Crash that write and every later one, the process dying there, then a
// power loss that drops what was not synced of every file but keptPath (the
// name of a journal made afresh included); with Cut::OneFailure that write
// alone. inSession, when given, looks at the file in the same session
// before the crash. True when every statement ran.
bool RunCut(const std::string& file, const std::vector<uint8_t>& before, const std::string& text, int64_t n, Cut cut,
            const std::string& keptPath, const std::string& what, const InSession& inSession = {}) {
  testing::WriteWholeFile(file, before);
  std::remove(TDVEJournal::PathOf(file).c_str());
  TFaultInjectionFileSystem fs;
  // The journal, made afresh, lasts only once its folder is synced.
  fs.KeepNamesUntilFolderSync();
  platform::TActiveFileSystemScope scope(fs);
  bool done = false;
  {
    SqlFile sql(file);
    fs.FailWrite(static_cast<int>(n), cut != Cut::OneFailure);
    done = sql.Run(text);
    if (inSession) inSession(sql, done, what);
    if (cut != Cut::OneFailure) {
      EXPECT_TRUE(fs.Crash(keptPath)) << what;
    }
  }
  return done;
}

// An ALTER TABLE is one commit: whichever of its writes the process dies at
// (that write and every later one lost, then a power loss that drops what
// was not synced, the name of a journal made afresh included), the reopened
// file holds table A with all its rows, in the form it had or the one the
// statement gives it, table B untouched, no work table, and it checks clean.
TEST(StatementFaults, AnAlterTableCutAtAnyWriteLeavesTheTableWholeInItsOldOrItsNewForm) {
  struct Case {
    const char* statement;
    const char* before;  // the columns, as SELECT prints them
    const char* after;
  };
  const Case cases[] = {
      {"ALTER TABLE A ADD (W INTEGER);\n", "ID\tV\n", "ID\tV\tW\n"},
      {"ALTER TABLE A DROP V;\n", "ID\tV\n", "ID\n"},
  };
  const int rows = 16;
  const std::string count = "SELECT COUNT(*) AS N FROM A;\nSELECT COUNT(*) AS N FROM B;\n";
  const std::string counts = "N\n" + std::to_string(rows) + "\n(1 rows)\nN\n2\n(1 rows)\n";
  const std::vector<std::u16string> tables = {u"A", u"B"};
  for (const Case& c : cases) {
    testing::TempFolder dir;
    const std::string file = dir.File("alter.adb");
    MakeTables(file, rows);
    const std::vector<uint8_t> before = testing::ReadWholeFile(file);
    const auto columns = [&] {
      const std::string out = Query(file, "SELECT * FROM A WHERE ID = 0;\n");
      return out.substr(0, out.find('\n') + 1);
    };
    ASSERT_EQ(columns(), c.before);
    const int64_t writes = WritesOf(file, c.statement);
    ASSERT_EQ(columns(), c.after);
    ASSERT_GT(writes, 10);
    // The power loss drops what was not synced of every file, or of all but
    // the database file, as when the disk wrote its pages first.
    for (int64_t point = 0; point < 2 * writes; ++point) {
      const int64_t n = point / 2 + 1;
      const bool keepsDatabase = point % 2 == 1;
      const std::string what = std::string(c.statement) + " dying at write " + std::to_string(n) +
                               (keepsDatabase ? ", the database file keeping its writes" : "");
      const bool done = RunCut(file, before, c.statement, n, Cut::Crash, keepsDatabase ? file : std::string(), what);
      std::string out;
      {
        SqlFile sql(file);
        EXPECT_EQ(sql.Tables(), tables) << what;
        ASSERT_TRUE(sql.Run(count + "SELECT * FROM A WHERE ID = 0;\n")) << what << "\n" << sql.out;
        out = sql.out;
      }
      const std::string shown = out.substr(counts.size(), out.find('\n', counts.size()) + 1 - counts.size());
      EXPECT_EQ(out.substr(0, counts.size()), counts) << what;
      if (done) {
        EXPECT_EQ(shown, c.after) << what;
      } else {
        EXPECT_TRUE(shown == c.before || shown == c.after) << what << ": " << shown;
      }
      EXPECT_EQ(Check(file), "ok\n") << what;
    }
  }
}

// A fill in one transaction adds pages to the file through commits of the
// free-space map kept in the journal, and its own commit writes them: the
// journal keeps only what the file held when the transaction began. Cut at
// any write, by a power loss after the process dies there or by one failed
// write that the commit undoes in the process, the file holds table A with
// its rows before or after the fill, B untouched, and it checks clean.
TEST(StatementFaults, AFillInOneTransactionCutAtAnyWriteLeavesTheRowsBeforeOrAfterIt) {
  const int rows = 16;
  const int added = 40;
  std::string fill = "START TRANSACTION;\n";
  for (int i = 1; i <= added; ++i)
    fill += "INSERT INTO A VALUES (" + std::to_string(rows + i) + ", '" + std::string(300, 'f') + "');\n";
  fill += "COMMIT;\n";
  const std::string count = "SELECT COUNT(*) AS N FROM A;\nSELECT COUNT(*) AS N FROM B;\n";
  const auto counts = [](int n) { return "N\n" + std::to_string(n) + "\n(1 rows)\nN\n2\n(1 rows)\n"; };
  testing::TempFolder dir;
  const std::string file = dir.File("fill.adb");
  MakeTables(file, rows);
  const std::vector<uint8_t> before = testing::ReadWholeFile(file);
  const int64_t writes = WritesOf(file, fill);
  ASSERT_EQ(Query(file, count), counts(rows + added));
  ASSERT_GT(writes, 10);
  // Each write: the process dying there, then a power loss of every file
  // or of all but the database file; or that write failing alone.
  for (int64_t n = 1; n <= writes; ++n) {
    for (Cut cut : {Cut::Crash, Cut::CrashKeepingDatabase, Cut::OneFailure}) {
      const std::string what = "the fill cut at write " + std::to_string(n) +
                               (cut == Cut::OneFailure             ? ", which fails alone"
                                : cut == Cut::CrashKeepingDatabase ? ", the database file keeping its writes"
                                                                   : "");
      const bool done = RunCut(file, before, fill, n, cut == Cut::OneFailure ? Cut::OneFailure : Cut::Crash,
                               cut == Cut::CrashKeepingDatabase ? file : std::string(), what);
      const std::string out = Query(file, count);
      if (done) {
        EXPECT_EQ(out, counts(rows + added)) << what;
      } else {
        EXPECT_TRUE(out == counts(rows) || out == counts(rows + added)) << what << ": " << out;
      }
      EXPECT_EQ(Check(file), "ok\n") << what;
    }
  }
}

// Two UPDATEs of a text, one commit each: the first makes the texts of a
// key range shorter, the second longer again over a range across it, each
// row's new text written over its old item on the item's own page. Cut at
// any write (the process dying there, then a power loss of every file or of
// all but the database file), the file holds every row with the texts of
// the start, of after the first statement or of after both, B untouched,
// and it checks clean. A write that fails alone undoes its own statement.
TEST(StatementFaults, TextUpdatesCutAtAnyWriteLeaveEveryRowAsBeforeOrAfterThem) {
  const std::string first = "UPDATE A SET V = 'short' WHERE (ID >= 4) AND (ID < 12);\n";
  const std::string second = "UPDATE A SET V = '" + std::string(290, 'z') + "' WHERE (ID >= 8) AND (ID < 14);\n";
  const std::string rows = "SELECT ID, V FROM A;\nSELECT COUNT(*) AS N FROM B;\n";
  testing::TempFolder dir;
  const std::string file = dir.File("texts.adb");
  MakeTables(file, 16);
  const std::vector<uint8_t> before = testing::ReadWholeFile(file);
  const std::string atStart = Query(file, rows);
  int64_t writes = WritesOf(file, first);
  const std::string afterFirst = Query(file, rows);
  writes += WritesOf(file, second);
  const std::string afterBoth = Query(file, rows);
  testing::WriteWholeFile(file, before);
  ASSERT_TRUE(Query(file, second).find("rows") != std::string::npos);
  const std::string secondAlone = Query(file, rows);
  ASSERT_NE(atStart, afterFirst);
  ASSERT_NE(afterFirst, afterBoth);
  for (int64_t n = 1; n <= writes; ++n) {
    for (Cut cut : {Cut::Crash, Cut::CrashKeepingDatabase, Cut::OneFailure}) {
      const std::string what = "the updates cut at write " + std::to_string(n) +
                               (cut == Cut::OneFailure             ? ", which fails alone"
                                : cut == Cut::CrashKeepingDatabase ? ", the database file keeping its writes"
                                                                   : "");
      const bool done = RunCut(file, before, first + second, n, cut == Cut::OneFailure ? Cut::OneFailure : Cut::Crash,
                               cut == Cut::CrashKeepingDatabase ? file : std::string(), what);
      const std::string out = Query(file, rows);
      if (done) {
        EXPECT_EQ(out, afterBoth) << what;
      } else if (cut == Cut::OneFailure) {
        EXPECT_TRUE(out == afterFirst || out == secondAlone) << what << ": " << out;
      } else {
        EXPECT_TRUE(out == atStart || out == afterFirst || out == afterBoth) << what << ": " << out;
      }
      EXPECT_EQ(Check(file), "ok\n") << what;
    }
  }
}

// The whole file as dvetool dump writes it, after a read-write open that
// puts back a commit cut short; a line for each table not read whole.
std::string Dumped(const std::string& file) {
  { SqlFile sql(file); }
  std::vector<std::string> problems;
  std::string text = dvetool::DatabaseDumpText(
      file, [](TDVECryptoParamsEditor&) {}, &problems);
  for (const std::string& problem : problems) text += "problem: " + problem + "\n";
  return text;
}

// Statements over tables that foreign keys join, each one commit with what
// it does to the other tables: whichever write the process dies at (then a
// power loss of every file, or of all but the database file), the reopened
// file dumps as it did before the statement or as it does after it, and
// checks clean. A write that fails alone undoes the statement in the file,
// the session's tables keep their keys, and the statement run again in that
// session leaves the file as one run in a fresh session does.
TEST(StatementFaults, AStatementOverForeignKeysCutAtAnyWriteLeavesTheFileAsBeforeOrAfter) {
  const char* const statements[] = {
      "RENAME TABLE P TO PP;\n",           // named by C's keys
      "RENAME TABLE C TO CC;\n",           // naming P
      "ALTER TABLE P ADD (W INTEGER);\n",  // its keys made again in C
      "DELETE FROM P WHERE ID < 3;\n",     // cascading into C
      "DELETE FROM P;\n",
      "SELECT * INTO P2 FROM P;\n",
      "UPDATE P SET ID = ID + 100 WHERE ID > 2;\n",
      "ALTER TABLE C DROP CONSTRAINT FKP;\n",
      "CREATE TABLE E (ID INTEGER, PID INTEGER, CONSTRAINT FKE FOREIGN KEY (PID) REFERENCES P);\n",
      "DROP TABLE C CASCADE;\n",
      "ALTER TABLE P DROP CONSTRAINT PK CASCADE;\n",
  };
  testing::TempFolder dir;
  const std::string file = dir.File("keys.adb");
  {
    dvetool::FileDatabase f(file);
    f.db.CreateDatabase();
  }
  {
    SqlFile sql(file);
    std::string text =
        "CREATE TABLE P (ID INTEGER, N VARCHAR(200), CONSTRAINT PK PRIMARY KEY (ID));\n"
        "CREATE TABLE C (ID INTEGER, PID INTEGER, CONSTRAINT FKP FOREIGN KEY (PID) REFERENCES P "
        "ON DELETE CASCADE ON UPDATE CASCADE);\n"
        "CREATE INDEX CI ON C (ID);\n";
    for (int i = 1; i <= 6; ++i)
      text += "INSERT INTO P VALUES (" + std::to_string(i) + ", '" + std::string(200, 'p') + "');\n";
    for (int i = 1; i <= 30; ++i)
      text += "INSERT INTO C VALUES (" + std::to_string(i) + ", " + std::to_string(i % 6 + 1) + ");\n";
    ASSERT_TRUE(sql.Run(text)) << sql.out;
  }
  std::remove(TDVEJournal::PathOf(file).c_str());
  const std::vector<uint8_t> before = testing::ReadWholeFile(file);
  const std::string dumpBefore = Dumped(file);
  for (const char* statement : statements) {
    testing::WriteWholeFile(file, before);
    const int64_t writes = WritesOf(file, statement);
    ASSERT_GT(writes, 0);
    const std::string dumpAfter = Dumped(file);
    ASSERT_NE(dumpAfter, dumpBefore) << statement;
    // After a write that failed alone, in the same session: C's key still
    // finds its table and refuses a row it does not find there; run once
    // more there, the statement then does what it does in a fresh session.
    const auto inSession = [statement](bool runAgain) -> InSession {
      return [statement, runAgain](SqlFile& sql, bool done, const std::string& what) {
        if (done) return;
        sql.out.clear();
        EXPECT_FALSE(sql.Run("INSERT INTO C VALUES (99, 77);\n")) << what;
        EXPECT_NE(sql.out.find("Native error: 11420"), std::string::npos) << what << ": " << sql.out;
        if (!runAgain) return;
        sql.out.clear();
        EXPECT_TRUE(sql.Run(statement)) << what << ", run again: " << sql.out;
      };
    };
    struct Way {
      Cut cut;
      bool runAgain;
      const char* said;
    };
    const Way ways[] = {
        {Cut::Crash, false, ""},
        {Cut::CrashKeepingDatabase, false, ", the database file keeping its writes"},
        {Cut::OneFailure, false, ", which fails alone"},
        {Cut::OneFailure, true, ", which fails alone, the statement then run again"},
    };
    for (int64_t n = 1; n <= writes; ++n) {
      for (const Way& way : ways) {
        const std::string what = std::string(statement) + " cut at write " + std::to_string(n) + way.said;
        const bool alone = way.cut == Cut::OneFailure;
        const bool done = RunCut(file, before, statement, n, alone ? Cut::OneFailure : Cut::Crash,
                                 way.cut == Cut::CrashKeepingDatabase ? file : std::string(), what,
                                 alone ? inSession(way.runAgain) : InSession());
        const std::string dump = Dumped(file);
        if (alone) {
          EXPECT_EQ(dump, done || way.runAgain ? dumpAfter : dumpBefore) << what;
        } else {
          EXPECT_TRUE(dump == dumpBefore || dump == dumpAfter) << what << ":\n" << dump;
        }
        EXPECT_EQ(Check(file), "ok\n") << what;
      }
    }
  }
}

// Each DDL statement on a file that holds tables, its process dying at any
// of its syncs (nothing it does from there reaches the disk) and the
// machine then losing what was not synced, names in a folder not synced
// included: the reopened file dumps as it did before the statement or as
// it does after it, and checks clean; a statement that ended stays done.
TEST(StatementFaults, ADDLStatementDyingAtAnySyncLeavesItWhollyDoneOrWhollyUndone) {
  const char* const statements[] = {
      "CREATE TABLE N (ID INTEGER, V VARCHAR(20), CONSTRAINT NK PRIMARY KEY (ID));\n",
      "CREATE INDEX AI ON A (V);\n",
      "DROP INDEX B.BI;\n",
      "ALTER TABLE A ADD (W INTEGER);\n",
      "RENAME TABLE B TO BB;\n",
      "DROP TABLE B;\n",
  };
  testing::TempFolder dir;
  const std::string file = dir.File("ddl.adb");
  MakeTables(file, 12);
  {
    SqlFile sql(file);
    ASSERT_TRUE(sql.Run("CREATE INDEX BI ON B (ID);\n")) << sql.out;
  }
  std::remove(TDVEJournal::PathOf(file).c_str());
  const std::vector<uint8_t> before = testing::ReadWholeFile(file);
  const std::string dumpBefore = Dumped(file);
  for (const char* statement : statements) {
    testing::WriteWholeFile(file, before);
    std::remove(TDVEJournal::PathOf(file).c_str());
    int64_t syncs = 0;
    {
      TFaultInjectionFileSystem fs;
      platform::TActiveFileSystemScope scope(fs);
      SqlFile sql(file);
      const int64_t start = fs.Syncs();
      ASSERT_TRUE(sql.Run(statement)) << sql.out;
      syncs = fs.Syncs() - start;
    }
    ASSERT_GT(syncs, 0) << statement;
    const std::string dumpAfter = Dumped(file);
    ASSERT_NE(dumpAfter, dumpBefore) << statement;
    // Past its last sync the statement has ended: the crash then comes after
    // it, and what it did stays.
    for (int64_t n = 1; n <= syncs + 1; ++n) {
      const bool dies = n <= syncs;
      const std::string what =
          std::string(statement) + (dies ? " dying at sync " + std::to_string(n) : std::string(" ended"));
      testing::WriteWholeFile(file, before);
      std::remove(TDVEJournal::PathOf(file).c_str());
      bool done = false;
      {
        TFaultInjectionFileSystem fs;
        fs.KeepNamesUntilFolderSync();
        platform::TActiveFileSystemScope scope(fs);
        {
          SqlFile sql(file);
          if (dies) fs.DieAtSync(static_cast<int>(n));
          done = sql.Run(statement);
        }
        EXPECT_TRUE(fs.Crash()) << what;
      }
      const std::string dump = Dumped(file);
      if (dies) {
        EXPECT_TRUE(dump == dumpBefore || dump == dumpAfter) << what << ":\n" << dump;
      } else {
        EXPECT_TRUE(done) << what;
        EXPECT_EQ(dump, dumpAfter) << what;
      }
      EXPECT_EQ(Check(file), "ok\n") << what;
    }
  }
}

// Whether a database file is at path and opens, with no table in it.
bool OpensEmpty(const std::string& path) {
  try {
    SqlFile sql(path);
    return sql.Tables().empty();
  } catch (const std::exception&) {
    return false;
  }
}

// Making a database file is all or nothing, and once it is said to be made
// it stays: whichever write or sync the process dies at, a power loss (that
// drops what was not synced, names not synced in their folder included)
// leaves no file, or one that opens; after the creation ends it leaves one
// that opens. Where there is none, a new creation makes it.
TEST(StatementFaults, ACreationCutAtAnyWriteOrSyncLeavesNoFileOrOneThatOpens) {
  enum class Fault { Write, Sync, None };
  testing::TempFolder dir;
  const std::string file = dir.File("made.adb");
  const auto create = [&](TFaultInjectionFileSystem& fs, const std::function<void()>& arm) {
    platform::TActiveFileSystemScope scope(fs);
    arm();
    try {
      dvetool::FileDatabase f(file);
      f.db.CreateDatabase();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  int64_t writes = 0;
  int64_t syncs = 0;
  {
    TFaultInjectionFileSystem fs;
    ASSERT_TRUE(create(fs, [] {}));
    writes = fs.Writes();
    syncs = fs.Syncs();
  }
  ASSERT_TRUE(OpensEmpty(file));
  ASSERT_GE(syncs, 2);
  for (Fault fault : {Fault::Write, Fault::Sync, Fault::None}) {
    const int64_t points = fault == Fault::Write ? writes : fault == Fault::Sync ? syncs : 1;
    for (int64_t n = 1; n <= points; ++n) {
      const std::string what = fault == Fault::None
                                   ? std::string("made, then a crash")
                                   : std::string("dying at ") + (fault == Fault::Write ? "write " : "sync ") +
                                         std::to_string(n) + ", then a crash";
      std::remove(file.c_str());
      std::remove(TDVEJournal::PathOf(file).c_str());
      TFaultInjectionFileSystem fs;
      fs.KeepNamesUntilFolderSync();
      const bool made = create(fs, [&] {
        if (fault == Fault::Write) fs.DieAtWrite(static_cast<int>(n));
        if (fault == Fault::Sync) fs.DieAtSync(static_cast<int>(n));
      });
      ASSERT_TRUE(fs.Crash()) << what;
      if (fault == Fault::None) {
        EXPECT_TRUE(made);
      }
      // What the dying process said does not count, only what it left.
      if (fault == Fault::None || platform::FileExists(file)) {
        EXPECT_TRUE(OpensEmpty(file)) << what;
        EXPECT_EQ(Check(file), "ok\n") << what;
      } else {
        TFaultInjectionFileSystem again;
        EXPECT_TRUE(create(again, [] {})) << what;
        EXPECT_TRUE(OpensEmpty(file)) << what;
        // What the dead creation left under its own name went with it.
        const std::string creating = file + kDVECreatingSuffix;
        EXPECT_FALSE(platform::FileExists(creating)) << what;
        EXPECT_FALSE(platform::FileExists(TDVEJournal::PathOf(creating))) << what;
      }
    }
  }
}

// A commit that changes the table list or the system directory syncs its
// journal once before its writes reach the database file and once at its
// commit point, however many structures it writes (the table list, the
// system directory, their headers, the free-space map, the table's own
// pages): each of these statements is one commit or two, with two syncs of
// the journal for each sync of the database file.
TEST(CommitSyncs, EachCommitSyncsItsJournalOnceBeforeItsWritesAndOnceAtItsEnd) {
  testing::TempFolder dir;
  const std::string file = dir.File("syncs.adb");
  {
    dvetool::FileDatabase f(file);
    f.db.CreateDatabase();
  }
  const char* const statements[] = {
      "CREATE TABLE T (ID INTEGER, V VARCHAR(20));\n",
      "CREATE INDEX TI ON T (V);\n",
      "CREATE VIEW W AS SELECT * FROM T;\n",
      "RENAME TABLE T TO U;\n",
      "DROP VIEW W;\n",
      "CREATE TABLE T2 (ID INTEGER);\n",
      "ALTER TABLE T2 ADD (X INTEGER);\n",
      "DROP TABLE U;\n",
  };
  TFaultInjectionFileSystem fs;
  platform::TActiveFileSystemScope scope(fs);
  SqlFile sql(file);
  const std::string journal = TDVEJournal::PathOf(file);
  for (const char* statement : statements) {
    const int64_t journalBefore = fs.SyncsOf(journal);
    const int64_t fileBefore = fs.SyncsOf(file);
    ASSERT_TRUE(sql.Run(statement)) << sql.out;
    const int64_t journalSyncs = fs.SyncsOf(journal) - journalBefore;
    const int64_t fileSyncs = fs.SyncsOf(file) - fileBefore;
    EXPECT_GE(fileSyncs, 1) << statement;
    EXPECT_LE(fileSyncs, 2) << statement;
    EXPECT_EQ(journalSyncs, 2 * fileSyncs) << statement;
  }
}

}  // namespace
}  // namespace dve

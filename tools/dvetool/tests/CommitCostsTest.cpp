// What commits cost the disk, syncing on. The syncs a DDL statement costs
// on a file that holds tables, counted on both sides: the engine's through a
// counting file system, SQLite's (synchronous=FULL, its rollback journal)
// through a VFS that counts its file and folder syncs: a CREATE TABLE costs
// no more syncs than SQLite's, and no DDL statement more than twice SQLite's.
// And the journal of a fill of an empty file in one transaction, which keeps
// what the file held when the transaction began, not the pages it adds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"
#include "tools/dvetool/tests/SqlScripts.h"

namespace {

using namespace dvetool::scripts;

// ---- SQLite's syncs: a VFS over the default one that counts them. ----

int64_t gSqliteSyncs = 0;
sqlite3_vfs* gBaseVfs = nullptr;

struct CountedFile {
  sqlite3_file base;
  sqlite3_file* real;  // follows this struct in the same allocation
};

sqlite3_file* Real(sqlite3_file* f) {
  return reinterpret_cast<CountedFile*>(f)->real;
}

int Close(sqlite3_file* f) {
  sqlite3_file* r = Real(f);
  return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
  return Real(f)->pMethods->xRead(Real(f), p, n, at);
}
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
  return Real(f)->pMethods->xWrite(Real(f), p, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  ++gSqliteSyncs;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) {
  return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level) {
  return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
  return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}

const sqlite3_io_methods kCountedMethods = {1,
                                            Close,
                                            Read,
                                            Write,
                                            Truncate,
                                            Sync,
                                            FileSize,
                                            Lock,
                                            Unlock,
                                            CheckReservedLock,
                                            FileControl,
                                            SectorSize,
                                            DeviceCharacteristics,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* counted = reinterpret_cast<CountedFile*>(f);
  counted->real = reinterpret_cast<sqlite3_file*>(counted + 1);
  const int rc = gBaseVfs->xOpen(gBaseVfs, name, counted->real, flags, outFlags);
  counted->base.pMethods = counted->real->pMethods ? &kCountedMethods : nullptr;
  return rc;
}
// A deletion that syncs its folder counts as a sync.
int Delete(sqlite3_vfs*, const char* name, int syncDir) {
  if (syncDir) ++gSqliteSyncs;
  return gBaseVfs->xDelete(gBaseVfs, name, syncDir);
}

sqlite3_vfs* CountingVfs() {
  static sqlite3_vfs vfs = [] {
    gBaseVfs = sqlite3_vfs_find(nullptr);
    sqlite3_vfs v = *gBaseVfs;
    v.iVersion = 1;
    v.szOsFile = static_cast<int>(sizeof(CountedFile)) + gBaseVfs->szOsFile;
    v.zName = "counted";
    v.xOpen = Open;
    v.xDelete = Delete;
    v.pNext = nullptr;
    return v;
  }();
  static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  return registered ? &vfs : nullptr;
}

// ---- The statements. ----

// Run on a file that holds two tables with rows and an index.
const char* const kSetUp[] = {
    "CREATE TABLE a (id INTEGER PRIMARY KEY, name VARCHAR(20))",
    "CREATE INDEX a_name ON a (name)",
    "INSERT INTO a VALUES (1, 'one')",
    "INSERT INTO a VALUES (2, 'two')",
    "CREATE TABLE b (id INTEGER PRIMARY KEY, a INTEGER)",
    "INSERT INTO b VALUES (1, 1)",
};

struct Statement {
  const char* engine;
  const char* sqlite;
};
const Statement kStatements[] = {
    {"CREATE TABLE c (id INTEGER PRIMARY KEY, name VARCHAR(20), n INTEGER)",
     "CREATE TABLE c (id INTEGER PRIMARY KEY, name VARCHAR(20), n INTEGER)"},
    {"CREATE INDEX c_name ON c (name)", "CREATE INDEX c_name ON c (name)"},
    {"CREATE INDEX b_a ON b (a)", "CREATE INDEX b_a ON b (a)"},
    {"DROP INDEX b.b_a", "DROP INDEX b_a"},
    {"ALTER TABLE a ADD (note VARCHAR(10))", "ALTER TABLE a ADD COLUMN note VARCHAR(10)"},
    {"ALTER TABLE c RENAME TO d", "ALTER TABLE c RENAME TO d"},
    {"DROP TABLE d", "DROP TABLE d"},
};

class CommitCosts : public ::testing::Test {
 protected:
  CommitCosts() : syncing(dve::DVESyncCommits.exchange(true)) { ForgetMemoryTables(); }
  ~CommitCosts() override { dve::DVESyncCommits = syncing; }

  const bool syncing;
  dve::testing::TempFolder folder;
};

TEST_F(CommitCosts, ADDLStatementSyncsNoMoreThanTwiceSQLitesAndACreateTableNoMoreThanSQLites) {
  // SQLite's counts.
  ASSERT_NE(CountingVfs(), nullptr);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(folder.File("s.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "counted"),
            SQLITE_OK);
  auto sqliteRun = [&](const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
  };
  sqliteRun("PRAGMA synchronous=FULL");
  for (const char* sql : kSetUp) sqliteRun(sql);
  std::vector<int64_t> sqliteSyncs;
  for (const Statement& s : kStatements) {
    const int64_t before = gSqliteSyncs;
    sqliteRun(s.sqlite);
    sqliteSyncs.push_back(gSqliteSyncs - before);
  }
  sqlite3_close(db);

  // The engine's.
  platform::testing::TFaultInjectionFileSystem fs;
  platform::TActiveFileSystemScope scope(fs);
  Connection c("main", platform::AnsiToWide(folder.File("e.adb")), true);
  for (const char* sql : kSetUp) {
    const std::string out = c.Run(platform::Utf8ToUtf16(sql) + u";");
    EXPECT_TRUE(c.Failures().empty()) << sql << ": " << out;
  }
  for (size_t i = 0; i < std::size(kStatements); ++i) {
    const Statement& s = kStatements[i];
    const int64_t before = fs.Syncs();
    const std::string out = c.Run(platform::Utf8ToUtf16(s.engine) + u";");
    EXPECT_TRUE(c.Failures().empty()) << s.engine << ": " << out;
    const int64_t engine = fs.Syncs() - before;
    std::printf("%-60s engine %lld sqlite %lld\n", s.engine, static_cast<long long>(engine),
                static_cast<long long>(sqliteSyncs[i]));
    EXPECT_LE(engine, 2 * sqliteSyncs[i]) << s.engine;
    if (i == 0) {
      EXPECT_LE(engine, sqliteSyncs[i]) << s.engine;
    }
  }
}

// The journal of a fill keeps only what the file held when the fill began,
// and a large commit cuts the journal back once it ends.
TEST_F(CommitCosts, AFillOfAnEmptyFileJournalsUnderHalfTheFileAndALargeCommitCutsTheJournalBack) {
  const std::string file = folder.File("fill.adb");
  const std::string journal = dve::TDVEJournal::PathOf(file);
  constexpr int kRows = 100000;
  Connection c("fill", platform::AnsiToWide(file), true);
  std::u16string text =
      u"CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(60), city VARCHAR(40));\n"
      u"CREATE INDEX people_name ON people (name);\n";
  c.Run(text);
  ASSERT_TRUE(c.Failures().empty());
  text = u"START TRANSACTION;\n";
  for (int i = 0; i < kRows; ++i)
    text += platform::Utf8ToUtf16("INSERT INTO people VALUES (" + std::to_string(i) + ", 'Name " +
                                  std::to_string(i * 7919 % kRows) + "', 'City " + std::to_string(i % 400) + "');\n");
  text += u"COMMIT;\n";
  std::atomic<uint64_t>& journaled = dve::DVEWorkCounts().JournalBytes;
  const uint64_t before = journaled.load();
  c.Run(text);
  ASSERT_TRUE(c.Failures().empty());
  const uint64_t fill = journaled.load() - before;
  const auto fileSize = std::filesystem::file_size(file);
  std::printf("file %llu bytes, the fill journaled %llu bytes\n", static_cast<unsigned long long>(fileSize),
              static_cast<unsigned long long>(fill));
  EXPECT_GT(fileSize, uint64_t{4} << 20);
  EXPECT_LT(2 * fill, fileSize);
  EXPECT_EQ(c.Run(u"SELECT COUNT(*) AS n, MIN(name) AS a FROM people;"), "n\ta\n100000\tName 0\n(1 rows)\n");

  // A change of the rows the file holds journals them; once it is committed
  // the journal holds nothing.
  const uint64_t beforeUpdate = journaled.load();
  c.Run(u"UPDATE people SET city = 'Elsewhere' WHERE (id < 30000);");
  ASSERT_TRUE(c.Failures().empty());
  EXPECT_GT(journaled.load() - beforeUpdate, uint64_t{1} << 20);
  EXPECT_EQ(std::filesystem::file_size(journal), 0u);
  EXPECT_EQ(c.Run(u"SELECT COUNT(*) AS n FROM people WHERE (city = 'Elsewhere');"), "n\n30000\n(1 rows)\n");
}

}  // namespace

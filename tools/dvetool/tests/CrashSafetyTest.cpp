// Commits that reach a database file all or nothing: a writer process killed
// at any moment, a commit of several tables failing at any write or sync or
// cut by a power loss, and what the tool makes of a file whose commit was cut
// short. dvetool check runs in this process, from the tool's own sources.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "InProcessCheck.h"
#include "TablesFile.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVEDiskTableData.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/tests/support/TransactionalTables.h"
#include "engine/storage/tests/support/UnfinishedCommit.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"
#include "tools/toolframe/ToolFrame.h"

namespace dve {
namespace {

using platform::testing::TFaultInjectionFileSystem;
using testing::Check;
using testing::Command;
using testing::FakeCursor;
using testing::RegisterLockFreeTable;
using testing::TablesSession;

// The database open read-write with some of its tables open.
class Store {
 public:
  Store(const std::string& file, const std::vector<std::u16string>& names) : session(file), db(file, u"") {
    db.ConnectSession(session);
    for (const std::u16string& name : names) {
      tables.push_back(&RegisterLockFreeTable(db, name));
      cursors.push_back(std::make_unique<FakeCursor>());
      cursors.back()->TableName = name;
      cursors.back()->Session = &session;
      tables.back()->OpenTable(*cursors.back());
    }
  }
  ~Store() {
    try {
      for (size_t i = 0; i < tables.size(); ++i) tables[i]->CloseTable(*cursors[i]);
      db.DisconnectSession(session);
    } catch (const std::exception&) {
      // After a failed commit or a crash the closing may fail too; the
      // reopened file is what the tests look at.
    }
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  TDVEDiskPageManager& Pages() { return *db.DiskPageManager(); }
  void Insert(size_t table, int32_t value) {
    const TDVEFieldDefs& laid = tables[table]->FieldManager()->FieldDefs();
    std::vector<uint8_t> b(static_cast<size_t>(laid.GetMemoryRecordBufferSize()), 0xFF);
    SetRecordBufferFieldData(0, laid, &value, b.data());
    // Rows of a kilobyte: a page holds a few, so pages are appended often.
    const std::string pad(1000, static_cast<char>('a' + value % 26));
    SetRecordBufferFieldData(1, laid, pad.c_str(), b.data());
    TDVERecordID id;
    tables[table]->RecordManager()->AddRecord(b.data(), id, session.SessionID);
  }
  // The table's part of a commit: its pages, then its state.
  void Publish(size_t table) {
    TDVEDiskTableData& t = *tables[table];
    t.SaveMostUpdatedData(session.SessionID);
    t.ApplyChanges(t.TableState().TableState, dbstNone, 0);
    t.SaveTableState();
  }
  void Cancel() {
    for (TDVEDiskTableData* t : tables) t->CancelChanges();
  }

  TablesSession session;
  TDVEDiskDatabaseData db;
  std::vector<TDVEDiskTableData*> tables;
  std::vector<std::unique_ptr<FakeCursor>> cursors;
};

// A database file with tables of a number and a text, each with `rows` rows.
void MakeTables(const std::string& file, const std::vector<std::u16string>& names, int rows) {
  TablesSession session(file);
  testing::CreateDiskDatabase(session, file);
  TDVEDiskDatabaseData db(file, u"");
  db.ConnectSession(session);
  for (const std::u16string& name : names) {
    TDVEFieldDefs defs;
    testing::TablesFile::Field(defs, u"N", bftSignedInt32, 0);
    testing::TablesFile::Field(defs, u"PAD", bftVarchar, 1000);
    TDVEDiskTableData& table = RegisterLockFreeTable(db, name);
    FakeCursor cursor;
    cursor.TableName = name;
    cursor.Session = &session;
    table.CreateTable(cursor, &defs, nullptr, nullptr);
  }
  db.DisconnectSession(session);
  if (rows == 0) return;
  Store s(file, names);
  TDVECommitScope commit(&s.Pages());
  for (size_t t = 0; t < names.size(); ++t) {
    for (int i = 0; i < rows; ++i) s.Insert(t, i);
    s.Publish(t);
  }
  commit.Commit();
}

// Record counts of the tables, the file opened read-write (which puts back
// a commit cut short).
std::vector<int64_t> Counts(const std::string& file, const std::vector<std::u16string>& names) {
  TablesSession session(file);
  TDVEDiskDatabaseData db(file, u"");
  db.ConnectSession(session);
  std::vector<int64_t> counts;
  for (const std::u16string& name : names) counts.push_back(db.GetTableRecordCount(name));
  db.DisconnectSession(session);
  return counts;
}

const std::vector<std::u16string> kTables = {u"A", u"B", u"C"};

// Three rows more in each table, in one commit.
void CommitToEveryTable(Store& s) {
  TDVECommitScope commit(&s.Pages());
  for (size_t t = 0; t < s.tables.size(); ++t)
    for (int i = 0; i < 3; ++i) s.Insert(t, 100 + i);
  for (size_t t = 0; t < s.tables.size(); ++t) s.Publish(t);
  commit.Commit();
}

TEST(AtomicCommit, AFailureAtAnyWriteOrSyncOfAMultiTableCommitLeavesEveryTableAsItWas) {
  enum class Fault { Write, Sync };
  testing::TempFolder dir;
  const std::string file = dir.File("multi.adb");
  MakeTables(file, kTables, 2);
  const std::vector<uint8_t> before = testing::ReadWholeFile(file);
  int64_t writes = 0;
  int64_t syncs = 0;
  {
    TFaultInjectionFileSystem fs;
    platform::TActiveFileSystemScope scope(fs);
    Store s(file, kTables);
    const int64_t w = fs.Writes();
    const int64_t y = fs.Syncs();
    CommitToEveryTable(s);
    writes = fs.Writes() - w;
    syncs = fs.Syncs() - y;
  }
  ASSERT_EQ(Counts(file, kTables), (std::vector<int64_t>{5, 5, 5}));
  ASSERT_GE(syncs, 2);
  for (Fault fault : {Fault::Write, Fault::Sync}) {
    for (bool crash : {false, true}) {
      const int64_t points = fault == Fault::Write ? writes : syncs;
      for (int64_t n = 1; n <= points; ++n) {
        const std::string what = std::string(fault == Fault::Write ? "write " : "sync ") + std::to_string(n) +
                                 (crash ? ", then a crash" : "");
        testing::WriteWholeFile(file, before);
        std::remove(TDVEJournal::PathOf(file).c_str());
        TFaultInjectionFileSystem fs;
        {
          platform::TActiveFileSystemScope scope(fs);
          Store s(file, kTables);
          if (fault == Fault::Write) {
            fs.FailWrite(static_cast<int>(n));
          } else {
            fs.FailSync(static_cast<int>(n));
          }
          bool failed = false;
          try {
            CommitToEveryTable(s);
          } catch (const EDVEException&) {
            failed = true;
          }
          EXPECT_TRUE(failed) << what;
          fs.ClearFaults();
          if (failed) s.Cancel();
          if (crash) {
            ASSERT_TRUE(fs.Crash()) << what;
          }
        }
        EXPECT_EQ(Counts(file, kTables), (std::vector<int64_t>{2, 2, 2})) << what;
        EXPECT_EQ(Check(file), "ok\n") << what;
      }
    }
  }
}

// The database's own tables, with their locks and changes, written by one
// session's transaction.
class TransactionStore {
 public:
  TransactionStore(const std::string& file, const std::vector<std::u16string>& names) : session(file), db(file, u"") {
    db.ConnectSession(session);
    session.Database = &db;
    for (const std::u16string& name : names) {
      FakeCursor named;
      named.TableName = name;
      tables.push_back(static_cast<TDVEDiskTableData*>(db.CreateTableData(named)));
      cursors.push_back(std::make_unique<testing::TableCursor>());
      testing::TableCursor& c = *cursors.back();
      c.Session = &session;
      c.TableName = name;
      tables.back()->OpenTable(c);
      c.Layout(*tables.back());
    }
  }
  ~TransactionStore() {
    try {
      session.Transaction.reset();
      for (size_t i = 0; i < tables.size(); ++i) tables[i]->CloseTable(*cursors[i]);
      db.DisconnectSession(session);
    } catch (const std::exception&) {
      // After a failed commit or a crash the closing may fail too; the
      // reopened file is what the tests look at.
    }
  }
  TransactionStore(const TransactionStore&) = delete;
  TransactionStore& operator=(const TransactionStore&) = delete;

  // A row through the table's own insert: committed at once outside a
  // transaction.
  void Insert(size_t table, int32_t value) {
    testing::TableCursor& c = *cursors[table];
    const TDVEFieldDefs& laid = tables[table]->FieldManager()->FieldDefs();
    std::fill(c.current.begin(), c.current.end(), 0xFF);
    SetRecordBufferFieldData(0, laid, &value, c.CurrentRecordBuffer);
    const std::string pad(1000, static_cast<char>('a' + value % 26));
    SetRecordBufferFieldData(1, laid, pad.c_str(), c.CurrentRecordBuffer);
    TDVECursor* p = &c;
    if (!tables[table]->InsertRecord(p)) throw std::logic_error("row not inserted");
  }
  // Three rows more in every table, inside a transaction not yet committed.
  void Write() {
    session.StartTransaction();
    for (size_t t = 0; t < tables.size(); ++t)
      for (int32_t value = 100; value < 103; ++value) Insert(t, value);
  }

  testing::TxSession session;
  TDVEDiskDatabaseData db;
  std::vector<TDVEDiskTableData*> tables;
  std::vector<std::unique_ptr<testing::TableCursor>> cursors;
};

// Runs change (after prepare) on the database's own tables A and B of rows
// rows each, failing at each of its writes and then at each of its syncs:
// with the process going on, with a crash after it, and with the process
// dying there (that write or sync and every later one fail, then a crash,
// as a kill followed by a power loss). The reopened file
// holds the rows of undone, or those of done when the change said it was
// done, and checks clean.
void FaultEveryPoint(int rows, const std::function<void(TransactionStore&)>& prepare,
                     const std::function<void(TransactionStore&)>& change, const std::vector<int64_t>& undone,
                     const std::vector<int64_t>& done) {
  enum class Fault { Write, Sync };
  enum class After { GoOn, Crash, Die };
  const std::vector<std::u16string> names = {u"A", u"B"};
  testing::TempFolder dir;
  const std::string file = dir.File("faults.adb");
  MakeTables(file, names, rows);
  const std::vector<uint8_t> before = testing::ReadWholeFile(file);
  int64_t writes = 0;
  int64_t syncs = 0;
  {
    TFaultInjectionFileSystem fs;
    platform::TActiveFileSystemScope scope(fs);
    TransactionStore s(file, names);
    prepare(s);
    const int64_t w = fs.Writes();
    const int64_t y = fs.Syncs();
    change(s);
    writes = fs.Writes() - w;
    syncs = fs.Syncs() - y;
  }
  ASSERT_EQ(Counts(file, names), done);
  ASSERT_GE(syncs, 2);
  for (Fault fault : {Fault::Write, Fault::Sync}) {
    for (After after : {After::GoOn, After::Crash, After::Die}) {
      const int64_t points = fault == Fault::Write ? writes : syncs;
      for (int64_t n = 1; n <= points; ++n) {
        const std::string what = std::string(fault == Fault::Write ? "write " : "sync ") + std::to_string(n) +
                                 (after == After::Crash ? ", then a crash"
                                  : after == After::Die ? " and every one after, then a crash"
                                                        : "");
        const bool sticky = after == After::Die;
        testing::WriteWholeFile(file, before);
        std::remove(TDVEJournal::PathOf(file).c_str());
        TFaultInjectionFileSystem fs;
        bool finished = false;
        {
          platform::TActiveFileSystemScope scope(fs);
          TransactionStore s(file, names);
          prepare(s);
          if (fault == Fault::Write) {
            fs.FailWrite(static_cast<int>(n), sticky);
          } else {
            fs.FailSync(static_cast<int>(n), sticky);
          }
          try {
            change(s);
            finished = true;
          } catch (const EDVEException&) {
            // The change failed and was undone; the file says how far.
          }
          if (!sticky) fs.ClearFaults();
          if (after != After::GoOn) {
            ASSERT_TRUE(fs.Crash()) << what;
          }
        }
        EXPECT_EQ(Counts(file, names), finished ? done : undone) << what;
        EXPECT_EQ(Check(file), "ok\n") << what;
      }
    }
  }
}

// A session's transaction over two tables commits all or nothing: whichever
// write or sync of its commit fails, and whether or not the machine then
// loses what was not synced, both tables are as before, or both committed
// when the commit said so.
TEST(AtomicCommit, ATransactionFailingAtAnyWriteOrSyncLeavesBothTablesAsBeforeOrBothCommitted) {
  FaultEveryPoint(
      2, [](TransactionStore& s) { s.Write(); }, [](TransactionStore& s) { s.session.Commit(false); }, {2, 2}, {5, 5});
}

// A row inserted outside a transaction, its pages taken and committed at
// once, is there wholly or not at all: the first row of an empty table,
// which takes the table's first pages, and a row among others.
TEST(AtomicCommit, AnInsertFailingAtAnyWriteOrSyncLeavesTheTableAsBeforeOrWithTheRow) {
  FaultEveryPoint(
      0, [](TransactionStore&) {}, [](TransactionStore& s) { s.Insert(0, 100); }, {0, 0}, {1, 0});
  FaultEveryPoint(
      2, [](TransactionStore&) {}, [](TransactionStore& s) { s.Insert(0, 100); }, {2, 2}, {3, 2});
}

// The tables of the file with their record counts, the file opened
// read-write (which puts back a commit cut short).
std::vector<std::pair<std::u16string, int64_t>> TablesAndCounts(const std::string& file) {
  TablesSession session(file);
  TDVEDiskDatabaseData db(file, u"");
  db.ConnectSession(session);
  TDVEWideStringList names;
  db.GetTablesList(session, names);
  std::vector<std::pair<std::u16string, int64_t>> tables;
  for (int32_t i = 0; i < names.Count(); ++i)
    tables.emplace_back(names.GetStrings(i), db.GetTableRecordCount(names.GetStrings(i)));
  std::sort(tables.begin(), tables.end());
  db.DisconnectSession(session);
  return tables;
}

// Deleting a table is one commit: whichever write fails, whether the process
// goes on or dies there (every later write lost, then a power loss), the
// table is either whole or gone, its neighbour untouched, and the file
// checks clean.
TEST(AtomicCommit, ADeleteFailingAtAnyWriteLeavesTheTableWholeOrGone) {
  const std::vector<std::u16string> names = {u"A", u"B"};
  testing::TempFolder dir;
  const std::string file = dir.File("delete.adb");
  MakeTables(file, names, 2);
  const std::vector<uint8_t> before = testing::ReadWholeFile(file);
  using Tables = std::vector<std::pair<std::u16string, int64_t>>;
  const Tables whole = {{u"A", 2}, {u"B", 2}};
  const Tables gone = {{u"B", 2}};
  // dies: the faults stay for the closing too.
  const auto deleteA = [&](TFaultInjectionFileSystem& fs, bool dies, const std::function<void()>& arm) {
    platform::TActiveFileSystemScope scope(fs);
    TablesSession session(file);
    TDVEDiskDatabaseData db(file, u"");
    db.ConnectSession(session);
    FakeCursor named;
    named.TableName = u"A";
    TDVETableData* table = db.CreateTableData(named);
    arm();
    bool deleted = false;
    try {
      table->DeleteTable(&session, false, false);
      deleted = true;
    } catch (const EDVEException&) {
      // The table stays; the reopened file says whether wholly.
    }
    if (!dies) fs.ClearFaults();
    try {
      db.DisconnectSession(session);
    } catch (const std::exception&) {
      // Closing after a failed commit may fail too.
    }
    return deleted;
  };
  int64_t writes = 0;
  {
    TFaultInjectionFileSystem fs;
    int64_t start = 0;
    ASSERT_TRUE(deleteA(fs, false, [&] { start = fs.Writes(); }));
    writes = fs.Writes() - start;
  }
  ASSERT_EQ(TablesAndCounts(file), gone);
  for (bool dies : {false, true}) {
    for (int64_t n = 1; n <= writes; ++n) {
      const std::string what = "write " + std::to_string(n) + (dies ? " and every one after, then a crash" : "");
      testing::WriteWholeFile(file, before);
      std::remove(TDVEJournal::PathOf(file).c_str());
      TFaultInjectionFileSystem fs;
      const bool deleted = deleteA(fs, dies, [&] { fs.FailWrite(static_cast<int>(n), dies); });
      if (dies) {
        ASSERT_TRUE(fs.Crash()) << what;
      }
      EXPECT_EQ(TablesAndCounts(file), deleted ? gone : whole) << what;
      EXPECT_EQ(Check(file), "ok\n") << what;
    }
  }
}

TEST(AtomicCommit, TheToolReportsAnUnfinishedCommitAndChangesNothing) {
  testing::TempFolder dir;
  const std::string file = dir.File("cut.adb");
  const testing::Unfinished u = testing::LeaveUnfinishedCommit(file);
  const std::string journal = TDVEJournal::PathOf(file);
  const std::string message = "Error - database file '" + file +
                              "' has an unfinished commit; open it read-write to restore it from '" + journal +
                              "' - Native error: 50036";
  toolframe::Context info({file}, {});
  try {
    Command("info").run(info);
    ADD_FAILURE() << "info went on";
  } catch (const EDVEException& e) {
    EXPECT_EQ(e.NativeError, 50036);
  }
  EXPECT_EQ(Check(file), "problem: " + message + "\n");
  EXPECT_EQ(testing::ReadWholeFile(file), u.halfWritten);
  EXPECT_EQ(testing::ReadWholeFile(journal), u.journal);
}

// ---- A writer killed at random moments ----

// Commits numbered rows, one by one: two of three alone into S, every third
// one into T1 and T2 together; writes 's' or 't' to `acks` after each. A kill
// loses nothing with syncing off too.
// The same commits through the database's own tables: single rows by the
// table's insert, the pairs by a session's transaction.
[[noreturn]] void TransactionWriter(const std::string& file, int acks) {
  int code = 0;
  try {
    TransactionStore s(file, {u"S", u"T1", u"T2"});
    for (int32_t i = 0;; ++i) {
      const bool together = i % 3 == 2;
      if (together) {
        s.session.StartTransaction();
        s.Insert(1, i);
        s.Insert(2, i);
        s.session.Commit(false);
      } else {
        s.Insert(0, i);
      }
      const char ack = together ? 't' : 's';
      if (::write(acks, &ack, 1) != 1) _exit(4);
    }
  } catch (...) {
    code = 3;  // the parent sees the writer end by itself
  }
  _exit(code);
}

[[noreturn]] void Writer(const std::string& file, int acks, bool sync, bool ownTables) {
  int code = 0;
  DVESyncCommits.store(sync);
  if (ownTables) TransactionWriter(file, acks);
  try {
    Store s(file, {u"S", u"T1", u"T2"});
    for (int32_t i = 0;; ++i) {
      TDVECommitScope commit(&s.Pages());
      const bool together = i % 3 == 2;
      if (together) {
        s.Insert(1, i);
        s.Insert(2, i);
        s.Publish(1);
        s.Publish(2);
      } else {
        s.Insert(0, i);
        s.Publish(0);
      }
      commit.Commit();
      const char ack = together ? 't' : 's';
      if (::write(acks, &ack, 1) != 1) _exit(4);
    }
  } catch (...) {
    code = 3;  // the parent sees the writer end by itself
  }
  _exit(code);
}

int64_t FileSize(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_size : -1;
}

// Reads the acknowledgements there are, waiting up to timeout ms for the
// first: how many came, or -1 when the writer is gone.
int ReadAcks(int fd, int timeout, int64_t& single, int64_t& together) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, timeout) <= 0) return 0;
  char buf[256];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n <= 0) return -1;
  for (ssize_t i = 0; i < n; ++i) ++(buf[i] == 't' ? together : single);
  return static_cast<int>(n);
}

// A third of the writers commit through the database's own tables and a
// session's transaction, the others through explicit commits.
TEST(AtomicCommit, AWriterKilledAtAnyMomentLeavesExactlyTheRowsItCommitted) {
  testing::TempFolder dir;
  const std::string file = dir.File("killed.adb");
  const std::vector<std::u16string> names = {u"S", u"T1", u"T2"};
  MakeTables(file, names, 0);
  std::mt19937 random(20);
  int64_t single = 0;
  int64_t together = 0;
  constexpr int kKills = 150;
  for (int kill = 0; kill < kKills; ++kill) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      Writer(file, fds[1], kill % 4 == 1, kill % 3 == 0);
    }
    ::close(fds[1]);
    int64_t acked = 0;
    int64_t ackedTogether = 0;
    if (kill % 2 == 0) {
      // Right after the file grew by a page, within a bounded number of
      // commits.
      const int64_t size = FileSize(file);
      while (FileSize(file) <= size && acked + ackedTogether < 400)
        if (ReadAcks(fds[0], 0, acked, ackedTogether) < 0) break;
    } else {
      // After a few commits, somewhere into the next one (or into the open).
      const int commits = std::uniform_int_distribution<int>(0, 3)(random);
      while (acked + ackedTogether < commits)
        if (ReadAcks(fds[0], 5000, acked, ackedTogether) <= 0) break;
      const int spin = std::uniform_int_distribution<int>(0, 200000)(random);
      for (int i = 0; i < spin; ++i) std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "kill " << kill << ": the writer ended by itself";
    while (ReadAcks(fds[0], 0, acked, ackedTogether) > 0) {
    }
    ::close(fds[0]);

    const std::vector<int64_t> counts = Counts(file, names);
    ASSERT_EQ(counts.size(), 3u);
    // Every acknowledged commit, and perhaps the one in flight.
    EXPECT_GE(counts[0], single + acked) << "kill " << kill;
    EXPECT_LE(counts[0], single + acked + 1) << "kill " << kill;
    EXPECT_EQ(counts[1], counts[2]) << "kill " << kill << ": a transaction is in part";
    EXPECT_GE(counts[1], together + ackedTogether) << "kill " << kill;
    EXPECT_LE(counts[1], together + ackedTogether + 1) << "kill " << kill;
    if (counts[0] + counts[1] > single + acked + together + ackedTogether + 1) {
      ADD_FAILURE() << "kill " << kill << ": two commits in flight";
    }
    single = counts[0];
    together = counts[1];
    ASSERT_EQ(Check(file), "ok\n") << "kill " << kill;
    if (HasFailure()) break;
  }
  EXPECT_GT(single + together, kKills / 2);
}

}  // namespace
}  // namespace dve

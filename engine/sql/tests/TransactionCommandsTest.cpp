// START TRANSACTION, COMMIT and ROLLBACK through a processor of a local
// session, with the changes made by table components of the same session;
// CREATE and DROP DATABASE through database components of their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVELocalSession.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVESQLTransactionCommands.h"
#include "engine/sql/tests/support/SQLRig.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEMain.h"
#include "platform/os/Files.h"

namespace dve {
namespace {

using namespace dve::testing;

// Runs the transaction and database commands from SQL text to their effects: a processor parses
// and executes a statement, and the result is read back through table components, the session's
// transaction state, the list of database data or the files on disk. The fixture builds its rig
// from the test parameter, so its tests run once on disk and once in memory. Tests that need no
// rig make their own session, or a processor with none.
class TransactionCommands : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { rig.CreateTable(u"T"); }
  // Each call opens a table component of its own and posts one row, so whether the row lasts
  // depends only on the session's transaction at the time of Post.
  void Insert(int32_t a) {
    auto t = rig.Table(u"T");
    t->Open();
    t->Append();
    t->FieldByName(u"A")->SetAsInteger(a);
    t->Post();
  }
  // Counts through a newly opened component, so the number cannot come from a cursor opened before
  // a rollback.
  int32_t Rows() {
    auto t = rig.Table(u"T");
    t->Open();
    return t->RecordCount();
  }
  SQLRig rig{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, TransactionCommands, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Disk" : "Memory"; });

// Row 1 is posted outside a transaction and stays. Rows 2 and 3 are rolled back, which leaves 1
// row; row 4 is committed, which makes 2.
TEST_P(TransactionCommands, RollbackRestoresTheCommittedStateAndCommitKeepsTheChanges) {
  Insert(1);
  rig.Exec(u"START TRANSACTION");
  EXPECT_TRUE(rig.Session().GetInTransaction());
  Insert(2);
  Insert(3);
  rig.Exec(u"ROLLBACK");
  EXPECT_FALSE(rig.Session().GetInTransaction());
  EXPECT_EQ(Rows(), 1);

  // Two commands in one text run in order. COMMIT WORK has to end this empty transaction, or the
  // next START TRANSACTION would be refused with 10814.
  rig.Exec(u"START TRANSACTION; COMMIT WORK");
  rig.Exec(u"START TRANSACTION");
  Insert(4);
  rig.Exec(u"COMMIT");
  // Rolling back a transaction without changes must not reach behind it: row 4, committed just
  // before, still counts.
  rig.Exec(u"START TRANSACTION");
  rig.Exec(u"ROLLBACK WORK");
  EXPECT_EQ(Rows(), 2);
}

TEST_P(TransactionCommands, TheSessionsOwnRefusalsPassUnchanged) {
  EXPECT_DVE_ERROR(rig.Exec(u"COMMIT"), 10816);
  EXPECT_DVE_ERROR(rig.Exec(u"ROLLBACK"), 10818);
  rig.Exec(u"START TRANSACTION");
  // The refused second start leaves the first transaction open, so the ROLLBACK below has one to
  // end and raises nothing.
  EXPECT_DVE_ERROR(rig.Exec(u"START TRANSACTION"), 10814);
  rig.Exec(u"ROLLBACK");
}

// A local session that remembers what its commits were asked to do.
class CommitRecordingSession : public TDVELocalSession {
 public:
  // Records the flag, then hands on to the base class. Without that call the transaction would
  // stay open and the next START TRANSACTION of the loop would fail.
  void Commit(bool flushFileBuffers) override {
    Flushes.push_back(flushFileBuffers);
    TDVELocalSession::Commit(flushFileBuffers);
  }
  std::vector<bool> Flushes;
};

TEST(CommitCommand, FlushAsksTheSessionToFlushAndTheOtherFormsDoNot) {
  CommitRecordingSession s;
  s.InMemory = true;
  s.DatabaseName = s.DatabaseFileName = "SQLPROC_COMMITS";
  s.SetConnected(true);
  for (const char16_t* commit : {u"COMMIT FLUSH", u"COMMIT WORK", u"COMMIT", u"COMMIT NOFLUSH"}) {
    TDVELocalSQLProcessor p(s);
    // Each form gets its own transaction in the same text, since a COMMIT with none open raises
    // 10816.
    p.PrepareStatement(std::u16string(u"START TRANSACTION; ") + commit);
    p.ExecuteQuery();
  }
  // Comparing the whole list also checks that each statement commits exactly once: four forms give
  // four entries, and only the first asks for a flush.
  EXPECT_EQ(s.Flushes, (std::vector<bool>{true, false, false, false}));
  // The pointer is fetched while the session is connected, because the data of a memory database
  // is freed by hand after disconnecting.
  TDVEDatabaseData* d = s.DatabaseData();
  s.SetConnected(false);
  DVEDatabaseDataList().Free(d);
}

TEST(TransactionCommandsParse, WordsAroundTheCommands) {
  SQLRig rig(false);
  const std::vector<SQLErrorCase> cases = {
      {u"START", 10845, "Unexpected end of SQL command found at line 1, column 1 - Native error: 10845"},
      {u"START WORK", 10846, "SQL token expected, but 'WORK' found at line 1, column 7 - Native error: 10846"},
      // Mended: nothing may follow the command's words.
      {u"START TRANSACTION NOW", 10852, nullptr},
      {u"COMMIT FOREVER", 10851, "Unexpected token 'FOREVER' found at line 1, column 8 - Native error: 10851"},
      {u"COMMIT WORK FLUSH", 10851, nullptr},
      {u"COMMIT FLUSH NOW", 10851, nullptr},
      {u"ROLLBACK FLUSH", 10853, nullptr},
      {u"ROLLBACK WORK NOW", 10853, "Unexpected token 'NOW' found at line 1, column 15 - Native error: 10853"},
  };
  ExpectSQLErrors(cases, [&](const std::u16string& sql) { rig.Exec(sql); });
  // Had START TRANSACTION run before the stray NOW was rejected, the session would now be in a
  // transaction.
  EXPECT_FALSE(rig.Session().GetInTransaction()) << "nothing ran";
}

TEST(TransactionCommandsParse, WithoutASessionEachCommandRaisesItsOwnError) {
  TDVELocalSQLProcessor p(nullptr, false);
  for (const auto& [sql, code] : std::vector<std::pair<const char16_t*, int32_t>>{
           {u"START TRANSACTION", 10854}, {u"COMMIT", 10855}, {u"ROLLBACK", 10856}}) {
    SCOPED_TRACE(platform::WideToAnsi(sql));
    // Preparing stands outside the expectation: the commands must parse without a session, and
    // only executing them raises the error.
    p.PrepareStatement(sql);
    EXPECT_DVE_ERROR(p.ExecuteQuery(), code,
                     std::string("Nil pointer occured - Native error: ") + std::to_string(code));
  }
}

class DatabaseCommands : public ::testing::Test {
 protected:
  // Deactivates the default session after each test, so nothing left active there reaches the next
  // one.
  void TearDown() override { DVEDefaultSession()->SetActive(false); }
  // A processor without database context: the database commands need none.
  void Exec(const std::u16string& sql) {
    TDVELocalSQLProcessor p(nullptr, false);
    p.PrepareStatement(sql);
    p.ExecuteQuery();
  }
  // The path goes between the quotes as it is, so it must not contain a single quote.
  static std::u16string Quoted(const std::string& path) { return u"'" + platform::AnsiToWide(path) + u"'"; }
  TempFolder dir;
};

TEST_F(DatabaseCommands, AFileTakesThePageSizeAndSessionCountItIsCreatedWith) {
  const std::string path = dir.File("made.adb");
  Exec(u"CREATE DATABASE FILE " + Quoted(path) + u" PAGESIZE 8192 MAXSESSIONSCOUNT 10");
  ASSERT_TRUE(platform::FileExists(path));
  TDVEDatabase db(nullptr);
  db.SetDatabaseName("SQLPROC_MADE");
  db.SetDatabaseFileName(platform::AnsiToWide(path));
  EXPECT_TRUE(db.IsVivadozudDatabaseFile());
  db.Open();
  EXPECT_EQ(db.Options().PageSize(), 8192u);
  EXPECT_EQ(db.Options().MaxSessionCount(), 10u) << "beyond the options editor's cap of 2";
  db.Close();

  // An option without a number keeps the default.
  const std::string plain = dir.File("plain.adb");
  // The word after PAGESIZE is the next option, not a number, so the page size stays at its
  // default and the 3 goes to the session count. Any other word there is an error, as 'PAGESIZE
  // big' shows in ParseErrors.
  Exec(u"CREATE DATABASE FILE " + Quoted(plain) + u" PAGESIZE MAXSESSIONSCOUNT 3");
  TDVEDatabase other(nullptr);
  other.SetDatabaseName("SQLPROC_PLAIN");
  other.SetDatabaseFileName(platform::AnsiToWide(plain));
  other.Open();
  // Compared with a fresh options editor, not a literal, so the test follows the default if it
  // changes.
  EXPECT_EQ(other.Options().PageSize(), TDVEOptionsEditor().PageSize());
  EXPECT_EQ(other.Options().MaxSessionCount(), 3u);
  other.Close();

  // The database was closed above; dropping a file that is still open raises 12166.
  Exec(u"DROP DATABASE FILE " + Quoted(path));
  EXPECT_FALSE(platform::FileExists(path));
}

TEST_F(DatabaseCommands, AMemoryDatabaseIsMadeAndDroppedByName) {
  Exec(u"CREATE DATABASE MEMORY SQLPROC_MEMDB");
  // The processor is already gone here, so the database outlives the statement that made it.
  // Finding it now also gives meaning to the same lookup returning null after the drop.
  EXPECT_NE(FindDatabaseData(true, false, "SQLPROC_MEMDB", {}), nullptr);
  Exec(u"DROP DATABASE MEMORY SQLPROC_MEMDB");
  EXPECT_EQ(FindDatabaseData(true, false, "SQLPROC_MEMDB", {}), nullptr);
}

// Mended: a statement cannot replace a file, nor delete one that is no
// database.
TEST_F(DatabaseCommands, ExistingFilesAndFilesThatAreNoDatabaseAreLeftAlone) {
  const std::string note = dir.File("note.txt");
  WriteWholeFile(note, {'k', 'e', 'e', 'p'});
  EXPECT_DVE_ERROR(Exec(u"CREATE DATABASE FILE " + Quoted(note)), 11742,
                   "Error - cannot create database '" + note + "' - the file exists - Native error: 11742");
  EXPECT_DVE_ERROR(Exec(u"DROP DATABASE FILE " + Quoted(note)), 11743,
                   "Error - cannot delete '" + note + "' - it is not a database file - Native error: 11743");
  EXPECT_EQ(ReadWholeFile(note), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));

  const std::string made = dir.File("made.adb");
  Exec(u"CREATE DATABASE FILE " + Quoted(made));
  // The bytes are kept because a file that still exists could have been overwritten; only equal
  // contents show that the refused CREATE left it alone.
  const std::vector<uint8_t> bytes = ReadWholeFile(made);
  EXPECT_DVE_ERROR(Exec(u"CREATE DATABASE FILE " + Quoted(made)), 11742);
  EXPECT_EQ(ReadWholeFile(made), bytes);
  // A missing file gives the same code as a file that is no database.
  EXPECT_DVE_ERROR(Exec(u"DROP DATABASE FILE " + Quoted(dir.File("missing.adb"))), 11743);
}

TEST(DatabaseCommandsInUse, AFileThatIsOpenIsNotDropped) {
  SQLRig rig(true);
  const std::string path = rig.Folder().File("rig.adb");
  // The rig's own connection holds the file open, and the refused drop must leave both file and
  // connection in place.
  EXPECT_DVE_ERROR(rig.Exec(u"DROP DATABASE FILE '" + platform::AnsiToWide(path) + u"'"), 12166);
  EXPECT_TRUE(platform::FileExists(path));
  EXPECT_TRUE(rig.Database().Connected());
}

TEST_F(DatabaseCommands, ParseErrors) {
  const std::vector<SQLErrorCase> cases = {
      {u"CREATE DATABASE", 11748, "Blank SQL command - Native error: 11748"},
      {u"CREATE DATABASE 5", 11749,
       "Error - database name or MEMORY keyword expected, but '5' found at line 1, column 17 - Native error: 11749"},
      {u"CREATE DATABASE FILE", 30161, nullptr},
      {u"CREATE DATABASE FILE 5", 11755, nullptr},
      {u"CREATE DATABASE MEMORY ,", 11750, nullptr},
      {u"CREATE DATABASE M", 11756,
       "Token 'MEMORY' expected, but 'M' found at line 1, column 17 - Native error: 11756"},
      {u"DROP DATABASE", 11752, nullptr},
      {u"DROP DATABASE ,", 11753, nullptr},
      {u"DROP DATABASE FILE ,", 11758, nullptr},
      {u"DROP DATABASE MEMORY 1", 11754, nullptr},
      {u"DROP DATABASE M", 11757, nullptr},
      // Mended: words the commands do not know.
      {u"CREATE DATABASE FILE 'x.adb' PAGESIZE 8192 EXTRA", 11740,
       "Unexpected token 'EXTRA' found at line 1, column 44 - Native error: 11740"},
      {u"CREATE DATABASE FILE 'x.adb' ENCRYPTED", 11740, nullptr},
      {u"CREATE DATABASE FILE 'x.adb' PAGESIZE big", 11740, nullptr},
      {u"CREATE DATABASE MEMORY M PAGESIZE 8192", 11740, nullptr},
      {u"DROP DATABASE FILE 'x.adb' NOW", 11741, nullptr},
      {u"DROP DATABASE MEMORY M CASCADE", 11741, nullptr},
  };
  ExpectSQLErrors(cases, [&](const std::u16string& sql) { Exec(sql); });
  // Several cases fail only after a valid file name, so a missing x.adb shows that the whole
  // statement is parsed before any file is made.
  EXPECT_FALSE(platform::FileExists("x.adb"));
}

TEST(DatabaseCommandsCopy, ACopyKeepsTheDatabaseAndItsOptions) {
  TDVELocalSQLProcessor p(nullptr, false);
  TDVELexer lexer(u"CREATE DATABASE FILE 'a.adb' PAGESIZE 1024 MAXSESSIONSCOUNT 4", nullptr);
  // The lexer has to be moved to the first command before its current token can be read and passed
  // to the parser. Nothing is executed, so a.adb is never created.
  ASSERT_TRUE(lexer.GetNextCommand());
  TToken token;
  lexer.GetCurrentToken(token);
  std::unique_ptr<TDVESQLCommand> command = p.ParseSQLCommand(lexer, token);
  std::unique_ptr<TDVESQLCommand> copy = command->MakeCopy(nullptr, nullptr);
  // The cast to a reference throws if the copy is of another type, which fails the test.
  auto& c = dynamic_cast<TDVECreateDatabase&>(*copy);
  EXPECT_FALSE(c.FInMemory);
  EXPECT_EQ(c.FDatabaseFileName, "a.adb");
  // A file database has no separate name in the statement, so the file name serves as both.
  EXPECT_EQ(c.FDatabaseName, "a.adb");
  EXPECT_EQ(c.FPageSize, 1024);
  EXPECT_EQ(c.FMaxSessionsCount, 4);
}

}  // namespace
}  // namespace dve

// dvetool sql as a separate process: statement ends by the engine's own
// command scan, output per statement, errors on both streams, exit codes,
// options, and the one session that a transaction spans. The data a run
// leaves is read back with dvetool dump.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RunTool.h"
#include "platform/tests/TempFolder.h"

namespace {

using Folder = platform::testing::TempFolder;

// Each test gets a new fixture object and with it a folder of its own, so no database file exists
// until a run creates one. Every call of Sql is a process of its own: between two calls only the
// file carries state, never a session or an open transaction.
class DvetoolSql : public ::testing::Test {
 protected:
  // The default creates the database; a run on a file that an earlier call left passes {} or its
  // own options without --create.
  tooltest::Result Sql(const std::string& input, std::vector<std::string> options = {"--create"}) {
    std::vector<std::string> args{"sql", db};
    args.insert(args.end(), options.begin(), options.end());
    return tooltest::Run(DVETOOL_PATH, args, input);
  }
  // The dump's text with plain line breaks.
  std::string Dump() {
    std::string text = tooltest::Run(DVETOOL_PATH, {"dump", db}).out;
    std::erase(text, '\r');
    return text;
  }

  Folder dir;
  // Must stay declared after dir, whose File call initialises it. Sql and Dump both read this
  // member, so a test that assigns another path moves all later calls to that file.
  std::string db = dir.File("s.adb");
};

TEST_F(DvetoolSql, ASemicolonInsideAStringANameACommentOrParenthesesEndsNoStatement) {
  // The semicolons in [a;b], `y;`, 'p;q', the block comment and the line comment belong to their
  // statements. The lone ones after the first INSERT close it and then enclose nothing, and an
  // empty statement prints nothing: hence three output lines.
  const auto r =
      Sql("CREATE TABLE [a;b] (x VARCHAR(9), `y;` INTEGER);\n"
          "INSERT INTO [a;b] VALUES ('p;q', /* ; */ (1 + 2)) -- ;\n;\n"
          ";;\n"
          "INSERT INTO [a;b] (x) VALUES ('''');");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "(0 rows affected)\n(1 rows affected)\n(1 rows affected)\n");
  EXPECT_EQ(r.err, "");
  // The dump puts each value on a line of its own, so this finds the text whole, with its
  // semicolon, followed by the computed 1 + 2.
  EXPECT_NE(Dump().find("'p;q',\n\t3\n"), std::string::npos) << Dump();
}

TEST_F(DvetoolSql, AFailingStatementStopsTheRunUnlessKeepGoing) {
  const std::string input =
      "CREATE TABLE t (a INTEGER);\n"
      "INSERT INTO t VALUES (1), (2);\n"
      "INSERT INTO t VALUES (3);\n";
  // The engine takes one row per VALUES. In the second line "VALUES" ends at column 20 and "(1)"
  // fills columns 22 to 24, which puts the refused comma at 25.
  const std::string error = "ERROR: Unexpected token ',' found at line 2, column 25 - Native error: 30207";
  auto r = Sql(input);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "(0 rows affected)\n" + error + "\n");
  EXPECT_EQ(r.err, error + "\n");

  // Without this the second run would meet the table t that the first one created before it
  // stopped.
  std::filesystem::remove(db);
  r = Sql(input, {"--create", "--keep-going"});
  // Going on does not hide the failure: the third statement succeeds, and the exit code is still
  // 1.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "(0 rows affected)\n" + error + "\n(1 rows affected)\n");
  EXPECT_EQ(r.err, error + "\n");

  r = Sql("INSERT INTO t VALUES (4);", {"--keep-going"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "(1 rows affected)\n");
}

TEST_F(DvetoolSql, LineNumbersCountTheWholeInputAndColumnsRestartAfterASemicolon) {
  const auto r = Sql("CREATE TABLE t (a INTEGER);\n\n  /* two\nlines */ INSERT INTO t VALUES (1) x; INSERT t;",
                     {"--create", "--keep-going"});
  EXPECT_EQ(r.out,
            "(0 rows affected)\n"
            "ERROR: Unexpected token 'x' found at line 4, column 35 - Native error: 30207\n"
            "ERROR: Token 'INTO' expected, but 't' found at line 4, column 9 - Native error: 30206\n");
}

TEST_F(DvetoolSql, TabsLineBreaksAndBackslashesInMessagesAreEscaped) {
  const auto r = Sql("INSERT INTO [a\tb\\c\r\nd\ne] VALUES (1);", {"--create"});
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(r.out.find('\t'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("'a\\tb\\\\c\\r\\nd\\ne'"), std::string::npos) << r.out;
  EXPECT_EQ(r.out, r.err);
  // The name in the message holds two line breaks of its own; with those escaped, only the one
  // that ends the error line is left.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
}

TEST_F(DvetoolSql, ATransactionSpansStatementsAndOneLeftOpenIsRolledBack) {
  ASSERT_EQ(Sql("CREATE TABLE t (a INTEGER);").code, 0);
  auto r = Sql("START TRANSACTION; INSERT INTO t VALUES (1); ROLLBACK; INSERT INTO t VALUES (2);", {});
  EXPECT_EQ(r.out, "(0 rows affected)\n(1 rows affected)\n(0 rows affected)\n(1 rows affected)\n");
  // Input that ends inside a transaction is no error: the exit code is 0 although the row is
  // discarded.
  r = Sql("START TRANSACTION; INSERT INTO t VALUES (3);", {});
  EXPECT_EQ(r.code, 0);
  // Here the run stops at the refused two-row INSERT with the transaction still open, so the 4
  // inserted before it must vanish too.
  r = Sql("START TRANSACTION; INSERT INTO t VALUES (4); INSERT INTO t VALUES (5), (6);", {});
  EXPECT_EQ(r.code, 1);
  const std::string dump = Dump();
  // The committed 2 is looked for first: it proves that the dump has rows, without which the
  // searches for absent values below would pass on an empty text.
  EXPECT_NE(dump.find("VALUES (\n\t2\n)"), std::string::npos) << dump;
  for (const char* gone : {"\t1\n", "\t3\n", "\t4\n"}) EXPECT_EQ(dump.find(gone), std::string::npos) << gone;
}

TEST_F(DvetoolSql, TheDumpOfADatabaseRunsIntoAnEqualOne) {
  // The values are ones a dump must quote or spell specially: a doubled quote, a line break inside
  // a text, and NULLs, both written and left out.
  ASSERT_EQ(Sql("CREATE TABLE t (a INTEGER, b VARCHAR(20), c MEMO);"
                "INSERT INTO t VALUES (1, 'it''s', 'line\none');"
                "INSERT INTO t (a) VALUES (NULL);")
                .code,
            0);
  const std::string dump = Dump();
  db = dir.File("copy.adb");
  const auto r = Sql(dump);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Dump(), dump);
}

// Exit code 1 stands for a run that failed, 2 for a command line that was refused. A refused line
// must not leave a new file behind, and a failure to open goes to the error stream alone, unlike a
// statement's error, which appears on both.
TEST_F(DvetoolSql, OpeningCreatingAndPasswords) {
  auto r = Sql("", {});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "cannot open " + db + ": no such file\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(db));

  EXPECT_EQ(Sql("", {"--create", "--password", "pw"}).code, 2);
  EXPECT_FALSE(std::filesystem::exists(db));
  EXPECT_EQ(Sql("", {"--create", "--create"}).code, 2);
  EXPECT_EQ(Sql("", {"--keep-going", "x"}).code, 2);

  // The encrypted file comes from the create command, because sql refuses --create together with
  // --password.
  ASSERT_EQ(tooltest::Run(DVETOOL_PATH, {"create", db, "--encrypt", "craRijndael_128", "acmCBC", "pw"}).code, 0);
  r = Sql("CREATE TABLE t (a INTEGER);", {"--password", "pw"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "(0 rows affected)\n");
  r = Sql("CREATE TABLE u (a INTEGER);", {"--password", "wrong"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("10712"), std::string::npos) << r.err;
  EXPECT_EQ(Sql("", {"--password", "\xE2\x86\x92"}).code, 2) << "an arrow has no Windows-1252 form";
}

TEST_F(DvetoolSql, AResultPrintsItsHeaderRowsAndCountInFixedFormsWhateverTheLocale) {
  const std::string input =
      "CREATE TABLE v (i INTEGER, f FLOAT, d DATE, t TIME, dt TIMESTAMP, l BOOLEAN, m MEMO, s VARCHAR(10));\n"
      "INSERT INTO v VALUES (1, 1234.5, '2024-02-29', '13:04:05', '2024-02-29 00:00:00', FALSE, 'a\tb', 'x\\y');\n"
      "INSERT INTO v (f, t, l) VALUES (0.1 + 0.2, '01:02:03.045', TRUE);\n"
      "SELECT * FROM v;\n"
      "DROP TABLE v;\n";
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    std::filesystem::remove(db);
    // The tool inherits the variable from this process. German writes a decimal comma, so output
    // that followed the locale would show 1234,5 instead of 1234.5.
    setenv("LC_ALL", locale, 1);
    const auto r = Sql(input);
    unsetenv("LC_ALL");
    EXPECT_EQ(r.code, 0) << r.out;
    // NULL prints as an empty field, so the second row starts with a tab. Milliseconds appear only
    // where there are some, midnight keeps its 00:00:00, and a tab or backslash in a text is
    // escaped so that it cannot be taken for a column break.
    EXPECT_EQ(r.out,
              "(0 rows affected)\n(1 rows affected)\n(1 rows affected)\n"
              "i\tf\td\tt\tdt\tl\tm\ts\n"
              "1\t1234.5\t2024-02-29\t13:04:05\t2024-02-29 00:00:00\tFalse\ta\\tb\tx\\\\y\n"
              "\t0.3\t\t01:02:03.045\t\tTrue\t\t\n"
              "(2 rows)\n"
              "(0 rows affected)\n");
  }
}

TEST_F(DvetoolSql, ARolledBackInsertShowsNoRow) {
  const auto r =
      Sql("CREATE TABLE t (a INTEGER);"
          "START TRANSACTION; INSERT INTO t VALUES (1); ROLLBACK;"
          "SELECT a FROM t;");
  EXPECT_EQ(r.out, "(0 rows affected)\n(0 rows affected)\n(1 rows affected)\n(0 rows affected)\na\n(0 rows)\n");
}

// One flipped byte in the header of a page of a table: the row's own page
// (found by the row's id, stored as four bytes) or the item page that holds
// its text. The statements that read the row fail with the storage layer's
// finding, the page named, not only with the dataset's "Cannot retreive
// record".
TEST_F(DvetoolSql, ADamagedTablePageIsReportedWithItsPageAndCause) {
  // 1234567890 is 0x499602D2, written here low byte first, as the file stores it.
  const std::string idBytes("\xD2\x02\x96\x49", 4);  // 1234567890
  const std::string text = "Qx7TextMarker";
  for (const std::string& marker : {idBytes, text}) {
    std::filesystem::remove(db);
    ASSERT_EQ(Sql("CREATE TABLE people (id INTEGER, name VARCHAR(40));"
                  "INSERT INTO people VALUES (1234567890, '" +
                  text + "');")
                  .code,
              0);
    std::string bytes = tooltest::ReadAll(db);
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    // A second occurrence would leave open which page the row is read from, and the damage could
    // land on one the SELECT never touches.
    ASSERT_EQ(bytes.find(marker, at + 1), std::string::npos) << "the marker names no one page";
    // The nearest page signature before the marker starts its page.
    const size_t page = bytes.rfind("DVSP", at);
    ASSERT_NE(page, std::string::npos);
    // Turns the V of the signature into a W; the rest of the page, the marker included, stays as
    // it was.
    bytes[page + 1] = static_cast<char>(bytes[page + 1] ^ 0x01);
    {
      // The inner block closes the stream, so the changed bytes are in the file before the tool
      // opens it.
      std::ofstream out(db, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    for (const char* select : {"SELECT name FROM people;", "SELECT name FROM people WHERE id = 1234567890;"}) {
      const auto r = Sql(select, {});
      const std::string where = std::string(marker == text ? "text page: " : "row page: ") + select + "\n" + r.err;
      EXPECT_NE(r.code, 0) << where;
      EXPECT_NE(r.err.find("Cannot retreive record: "), std::string::npos) << where;
      EXPECT_NE(r.err.find("page header is corrupted, pageNo = "), std::string::npos) << where;
      EXPECT_NE(r.err.find("Native error: 50033"), std::string::npos) << where;
    }
  }
}

// The tool on pipes: each statement's output must arrive before the next
// statement is written.
class Interactive {
 public:
  // Starts the tool with its standard input and output on two pipes; its error stream stays the
  // test's own.
  explicit Interactive(const std::string& db) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) ADD_FAILURE() << "pipe";
    FPid = fork();
    if (FPid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // The child must drop its copy of the writing end of its own input, or it would never see
      // that input end.
      close(in[1]);
      close(out[0]);
      execl(DVETOOL_PATH, DVETOOL_PATH, "sql", db.c_str(), "--create", static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit ends the forked copy of the test process without
      // running its exit handlers or flushing its buffers a second time.
      _exit(127);
    }
    close(in[0]);
    // With the parent's copy closed, a read reports the end of the output once the tool exits.
    close(out[1]);
    FTo = in[1];
    FFrom = out[0];
  }
  ~Interactive() {
    // Closing the input comes before waitpid: the tool reads until its input ends, and waiting
    // first would hang.
    if (FTo >= 0) close(FTo);
    close(FFrom);
    int status = 0;
    waitpid(FPid, &status, 0);
  }
  void Write(const std::string& text) { ASSERT_EQ(write(FTo, text.data(), text.size()), ssize_t(text.size())); }
  // What arrives within the time (until a line break ends it).
  std::string Read(int milliseconds) {
    std::string got;
    pollfd p{FFrom, POLLIN, 0};
    // The time limits each wait, not the whole call. Silence and the end of the output both give
    // what has come so far, so "" means that nothing was printed. Output that comes in several
    // pieces may be cut at the first line break; ReadUntil serves results of several lines.
    while (poll(&p, 1, milliseconds) > 0) {
      char buf[256];
      const ssize_t n = read(FFrom, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
      if (got.back() == '\n') break;
    }
    return got;
  }
  // What arrives until it ends with end, or within the time.
  std::string ReadUntil(const std::string& end, int milliseconds) {
    std::string got;
    pollfd p{FFrom, POLLIN, 0};
    while (!got.ends_with(end) && poll(&p, 1, milliseconds) > 0) {
      char buf[256];
      const ssize_t n = read(FFrom, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    return got;
  }
  void CloseInput() {
    close(FTo);
    // Keeps the destructor from closing the number again, which may by then belong to another
    // descriptor.
    FTo = -1;
  }

 private:
  pid_t FPid = -1;
  int FTo = -1, FFrom = -1;
};

TEST_F(DvetoolSql, EachStatementsOutputArrivesBeforeTheNextIsWritten) {
  Interactive tool(db);
  tool.Write("CREATE TABLE t (a VARCHAR(5));\n");
  EXPECT_EQ(tool.Read(20000), "(0 rows affected)\n");
  // The semicolon arrives inside an unfinished string, so the scan must keep its state across
  // reads: the value is complete only with the next piece, as 'x;y'.
  tool.Write("INSERT INTO t VALUES ('x;");
  EXPECT_EQ(tool.Read(300), "") << "the string is still open";
  tool.Write("y')");
  EXPECT_EQ(tool.Read(300), "") << "no ';' yet";
  tool.Write(";");
  EXPECT_EQ(tool.Read(20000), "(1 rows affected)\n");
  tool.Write("INSERT INTO t VALUES ('z')");
  tool.CloseInput();
  EXPECT_EQ(tool.Read(20000), "(1 rows affected)\n") << "the text after the last ';' runs at the end";
}

TEST_F(DvetoolSql, ADefinitionRunsOnceTheSemicolonAfterItsEndArrives) {
  Interactive tool(db);
  tool.Write("CREATE TABLE one (k INTEGER); INSERT INTO one VALUES (1);\n");
  EXPECT_EQ(tool.ReadUntil("(1 rows affected)\n", 20000), "(0 rows affected)\n(1 rows affected)\n");
  tool.Write("CREATE FUNCTION F(A: INTEGER): INTEGER;\n");
  EXPECT_EQ(tool.Read(300), "") << "the header alone is no statement";
  // This END closes only the BEGIN after THEN. The body's own BEGIN is still open, so neither it
  // nor the semicolons inside may end the statement.
  tool.Write("BEGIN\n  IF A > 0 THEN BEGIN RESULT := A; END\n");
  EXPECT_EQ(tool.Read(300), "");
  tool.Write("  ELSE RESULT := 0;\nEND");
  EXPECT_EQ(tool.Read(300), "") << "END without its ';'";
  tool.Write(";\n");
  EXPECT_EQ(tool.Read(20000), "(0 rows affected)\n");
  tool.Write("SELECT F(3) AS f FROM one;\n");
  EXPECT_EQ(tool.ReadUntil("rows)\n", 20000), "f\n3\n(1 rows)\n");
}

TEST_F(DvetoolSql, LineNumbersCountTheLinesOfStatementsThatSpanCommands) {
  const auto r =
      Sql("CREATE PROCEDURE P;\n"
          "BEGIN\n"
          "  @A := 1;\n"
          "END; BEGIN\n"
          "  @B := ;\n"
          "END;\n"
          "CREATE PROCEDURE Q; BEGIN X := 1; END;",
          {"--create", "--keep-going"});
  EXPECT_EQ(r.out,
            "(0 rows affected)\n"
            "ERROR: Unexpected end of SQL command found at line 5, column 6 - Native error: 12060\n"
            "ERROR: Error parsing stored function: \\r\\nError - variable 'X' is not defined in this function - Native "
            "error: 12055\\r\\nSQLScript: \\r\\nCREATE PROCEDURE Q; BEGIN X := 1;  - Native error: 12103\n");
}

// Two processes on one file, fed in turn (the engine gives a file to one
// writing process at a time): what one defines or changes, the other runs
// at its next call.
TEST_F(DvetoolSql, AnotherProcessRunsTheFunctionsAsTheyAreNow) {
  auto r =
      Sql("CREATE TABLE one (k INTEGER); INSERT INTO one VALUES (1);\n"
          "CREATE FUNCTION F: INTEGER; BEGIN RESULT := 1; END;\n"
          "SELECT F() AS f FROM one;\n");
  EXPECT_EQ(r.out, "(0 rows affected)\n(1 rows affected)\n(0 rows affected)\nf\n1\n(1 rows)\n") << r.err;
  r = Sql("SELECT F() AS f FROM one;\n", {});
  EXPECT_EQ(r.out, "f\n1\n(1 rows)\n") << r.err;

  // The new definition is a quoted text, so the semicolons in it do not end the ALTER.
  r =
      Sql("ALTER FUNCTION F MODIFY 'CREATE FUNCTION F: INTEGER; BEGIN RESULT := 2; END;';\n"
          "CREATE FUNCTION G(A: INTEGER): INTEGER;\nBEGIN\n  RESULT := A + F();\nEND;\n",
          {});
  EXPECT_EQ(r.out, "(0 rows affected)\n(0 rows affected)\n") << r.err;
  r = Sql("SELECT F() AS f, G(40) AS g FROM one;\nALTER FUNCTION G RENAME TO H;\n", {});
  // F now gives 2, and G, which calls it, gives 40 + 2.
  EXPECT_EQ(r.out, "f\tg\n2\t42\n(1 rows)\n(0 rows affected)\n") << "the new form; one created since";
  // H is G under its new name and gives 1 + 2; the old name is no longer known.
  r = Sql("SELECT H(1) AS h FROM one;\nSELECT G(1) FROM one;\n", {"--keep-going"});
  EXPECT_EQ(r.out,
            "h\n3\n(1 rows)\n"
            "ERROR: Expression expected, but 'G' found at line 2, column 8 - Native error: 12525\n");
}

}  // namespace

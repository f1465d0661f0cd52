// Autocommitted SQL statements killed at random moments: dvetool sql runs in
// a process of its own and is fed its statements all at once, without
// waiting for their acknowledgements, so that the kill (SIGKILL) lands
// inside a statement and its commit more often than between them. After
// each kill the file is opened read-write in this process (which puts back
// a commit cut short), looked at with statements and checked with dvetool
// check. The writers of the existing crash test commit rows through the
// storage layer; these go through SQL statements.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "StatementFiles.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "tools/dvetool/FileDatabase.h"

namespace dve {
namespace {

using testing::Check;
using testing::SqlFile;
using Clock = std::chrono::steady_clock;

// Kills of each statement kind (DOVRA_KILLED_STATEMENTS asks for more);
// each costs a start of the tool, a reopen and a check.
int Kills() {
  const char* text = std::getenv("DOVRA_KILLED_STATEMENTS");
  const int kills = text != nullptr ? std::atoi(text) : 0;
  return std::max(kills, 100);
}

// dvetool sql on file in a child process, its standard output read here.
class Writer {
 public:
  explicit Writer(const std::string& file) {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    FPid = ::fork();
    if (FPid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, 2);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(DVETOOL_PATH, DVETOOL_PATH, "sql", file.c_str(), "--keep-going", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    FTo = in[1];
    FFrom = out[0];
  }
  ~Writer() {
    Kill();
    if (FTo >= 0) ::close(FTo);
    if (FFrom >= 0) ::close(FFrom);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // All of text at once (it must fit in the pipe: the tool reads it as it
  // goes).
  void Feed(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(FTo, text.data() + done, text.size() - done);
      if (n <= 0) {
        ADD_FAILURE() << "feeding the tool";
        return;
      }
      done += static_cast<size_t>(n);
    }
  }
  // Waits until count statements more have been acknowledged (a line of
  // output each); false after the time.
  bool WaitForAcks(int count, int milliseconds) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (FAcks < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{FFrom, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      char buffer[4096];
      const ssize_t n = ::read(FFrom, buffer, sizeof buffer);
      if (n <= 0) return false;
      FAcks += static_cast<int>(std::count(buffer, buffer + n, '\n'));
    }
    return true;
  }
  // SIGKILL, then the child reaped; true when it was still running.
  bool Kill() {
    if (FPid <= 0) return false;
    ::kill(FPid, SIGKILL);
    int status = 0;
    ::waitpid(FPid, &status, 0);
    FPid = -1;
    return WIFSIGNALED(status);
  }

 private:
  pid_t FPid = -1;
  int FTo = -1;
  int FFrom = -1;
  int FAcks = 0;
};

// True when the file's journal holds a commit not ended: the kill landed
// inside one (or inside free-space commits kept for the next).
bool CommitCutShort(const std::string& file) {
  std::ifstream in(TDVEJournal::PathOf(file), std::ios::binary);
  char header[8] = {};
  in.read(header, sizeof header);
  return in.gcount() == sizeof header && std::any_of(header, header + sizeof header, [](char c) { return c != 0; });
}

// The output lines of statements run on file, opened read-write.
std::vector<std::string> Lines(SqlFile& sql, const std::string& text) {
  sql.out.clear();
  EXPECT_TRUE(sql.Run(text)) << sql.out;
  std::vector<std::string> lines;
  std::istringstream in(sql.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One statement kind under the kills: the file made, the statements to feed
// for the file's present state, and what must hold after a kill (reported
// with what), given the file open read-write.
struct Kind {
  const char* name;
  std::function<void(SqlFile&)> make;
  std::function<std::string(SqlFile&)> statements;
  std::function<void(SqlFile&, const std::string& what)> holds;
};

// Kills the tool running kind's statements, again and again. The first run
// measures how long a statement takes: each kill comes a random time of up
// to three statements' length after the first acknowledgement. After each
// the file is opened read-write, what must hold is asked, the next
// statements are made, and the file is checked.
void KillRepeatedly(const Kind& kind) {
  testing::TempFolder dir;
  const std::string file = dir.File(std::string(kind.name) + ".adb");
  {
    dvetool::FileDatabase f(file);
    f.db.CreateDatabase();
  }
  std::string statements;
  {
    SqlFile sql(file);
    kind.make(sql);
    statements = kind.statements(sql);
  }
  const int kills = Kills();
  std::mt19937 random(20240611);
  int64_t longest = 0;
  int inside = 0;
  // Where a statement is short beside its commit, or the machine is loaded,
  // fewer random kills land inside one: the run goes on (up to three times
  // as long) until a tenth of the planned kills have.
  int kill = 0;
  for (; kill <= kills || (inside < kills / 10 && kill <= 3 * kills); ++kill) {
    const std::string what = std::string(kind.name) + ", kill " + std::to_string(kill);
    {
      Writer w(file);
      w.Feed(statements);
      ASSERT_TRUE(w.WaitForAcks(1, 60000)) << what << ": the tool did not start";
      if (kill == 0) {
        const Clock::time_point start = Clock::now();
        ASSERT_TRUE(w.WaitForAcks(6, 60000)) << what << ": too few statements";
        const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        longest = std::max<int64_t>(3 * micros / 5, 1000);
      } else {
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, longest)(random)));
      }
      w.Kill();
    }
    if (kill > 0 && CommitCutShort(file)) ++inside;
    {
      SqlFile sql(file);
      kind.holds(sql, what);
      if (::testing::Test::HasFatalFailure()) return;
      for (const std::u16string& table : sql.Tables())
        ASSERT_FALSE(table.starts_with(u"TEMP_TABLE_")) << what << ": a work table is left";
      statements = kind.statements(sql);
    }
    ASSERT_EQ(Check(file), "ok\n") << what;
  }
  std::printf("%s: %d of %d kills inside a commit, up to %lld us after the first statement\n", kind.name, inside,
              kill - 1, static_cast<long long>(longest));
  // The kills must land where it matters, inside commits, often enough.
  EXPECT_GE(inside, kills / 10) << kind.name << ": only " << inside << " of " << kill - 1
                                << " kills landed inside a commit";
}

std::string Pad(int n) {
  return std::string(200, static_cast<char>('a' + n % 26));
}

// The one number the first line of rows of a SELECT gives.
int64_t Number(SqlFile& sql, const std::string& select, const std::string& what) {
  const std::vector<std::string> lines = Lines(sql, select);
  EXPECT_EQ(lines.size(), 3u) << what << ": " << select;
  return lines.size() == 3 ? std::stoll(lines[1]) : -1;
}

// An UPDATE of 60 rows by an expression, an index on the column it
// changes: the rows all hold one count, and the index finds all of them.
TEST(KilledStatements, AnUpdateIsWholeOrNotAtAll) {
  KillRepeatedly(
      {"update",
       [](SqlFile& sql) {
         std::string text = "CREATE TABLE K (ID INTEGER, N INTEGER, PAD VARCHAR(200));\nCREATE INDEX KN ON K (N);\n";
         for (int i = 1; i <= 60; ++i)
           text += "INSERT INTO K VALUES (" + std::to_string(i) + ", 0, '" + Pad(i) + "');\n";
         ASSERT_TRUE(sql.Run(text)) << sql.out;
       },
       [](SqlFile&) {
         std::string text;
         for (int i = 0; i < 300; ++i) text += "UPDATE K SET N = N + 1 WHERE ID < 61;\n";
         return text;
       },
       [](SqlFile& sql, const std::string& what) {
         const std::vector<std::string> lines = Lines(sql, "SELECT MIN(N) AS L, MAX(N) AS H, COUNT(*) AS C FROM K;\n");
         ASSERT_EQ(lines.size(), 3u) << what;
         std::istringstream row(lines[1]);
         int64_t low = -1, high = -2, count = 0;
         row >> low >> high >> count;
         EXPECT_EQ(low, high) << what << ": an UPDATE was cut in two";
         EXPECT_EQ(count, 60) << what;
         EXPECT_EQ(Number(sql, "SELECT COUNT(*) AS C FROM K WHERE N = " + std::to_string(low) + ";\n", what), 60)
             << what << ": the index disagrees with the rows";
       }});
}

// Groups 1 to 30 of a table P, each with 10 rows in table D that refer to
// it with ON DELETE CASCADE. Odd groups go by a DELETE of their row of P
// (which takes its rows of D with it), even groups by a DELETE of their
// rows of D; once few are left, all are put back. Every group of D has all
// its rows or none, and none is left whose row of P has gone.
TEST(KilledStatements, ADeleteWithItsCascadeIsWholeOrNotAtAll) {
  KillRepeatedly({"delete",
                  [](SqlFile& sql) {
                    std::string text =
                        "CREATE TABLE P (G INTEGER, CONSTRAINT PK PRIMARY KEY (G));\n"
                        "CREATE TABLE D (G INTEGER, I INTEGER, PAD VARCHAR(200), "
                        "CONSTRAINT FK FOREIGN KEY (G) REFERENCES P ON DELETE CASCADE);\n"
                        "CREATE TABLE SOURCE (G INTEGER, I INTEGER, PAD VARCHAR(200));\n";
                    for (int g = 1; g <= 30; ++g) {
                      text += "INSERT INTO P VALUES (" + std::to_string(g) + ");\n";
                      for (int i = 1; i <= 10; ++i)
                        text += "INSERT INTO SOURCE VALUES (" + std::to_string(g) + ", " + std::to_string(i) + ", '" +
                                Pad(g + i) + "');\n";
                    }
                    text += "INSERT INTO D SELECT * FROM SOURCE;\n";
                    ASSERT_TRUE(sql.Run(text)) << sql.out;
                  },
                  [](SqlFile& sql) {
                    std::vector<std::string> groups = Lines(sql, "SELECT DISTINCT G FROM D ORDER BY G;\n");
                    groups.erase(groups.begin());  // the heading
                    groups.pop_back();             // the count
                    if (groups.size() < 6) {
                      std::string text = "DELETE FROM P;\n";
                      for (int g = 1; g <= 30; ++g) text += "INSERT INTO P VALUES (" + std::to_string(g) + ");\n";
                      text += "INSERT INTO D SELECT * FROM SOURCE;\n";
                      EXPECT_TRUE(sql.Run(text)) << sql.out;
                      groups.clear();
                      for (int g = 1; g <= 30; ++g) groups.push_back(std::to_string(g));
                    }
                    std::string text;
                    for (const std::string& g : groups)
                      text += std::stoi(g) % 2 == 1 ? "DELETE FROM P WHERE G = " + g + ";\n"
                                                    : "DELETE FROM D WHERE G = " + g + ";\n";
                    return text;
                  },
                  [](SqlFile& sql, const std::string& what) {
                    const std::vector<std::string> lines = Lines(sql, "SELECT G, COUNT(*) AS C FROM D GROUP BY G;\n");
                    ASSERT_GE(lines.size(), 2u) << what;
                    for (size_t i = 1; i + 1 < lines.size(); ++i) {
                      std::istringstream row(lines[i]);
                      int64_t group = 0, count = 0;
                      row >> group >> count;
                      EXPECT_EQ(count, 10) << what << ": a DELETE was cut in two in group " << group;
                    }
                    EXPECT_EQ(Number(sql, "SELECT COUNT(*) AS C FROM D WHERE G NOT IN (SELECT G FROM P);\n", what), 0)
                        << what << ": a row of P went without its rows of D";
                  }});
}

// A column of A added and dropped again, over and over: A is there with
// all its rows, in one form or the other, and B untouched.
TEST(KilledStatements, AnAlterTableIsWholeOrNotAtAll) {
  KillRepeatedly({"alter",
                  [](SqlFile& sql) {
                    std::string text = "CREATE TABLE A (ID INTEGER, V VARCHAR(200));\nCREATE TABLE B (ID INTEGER);\n";
                    for (int i = 1; i <= 40; ++i)
                      text += "INSERT INTO A VALUES (" + std::to_string(i) + ", '" + Pad(i) + "');\n";
                    text += "INSERT INTO B VALUES (1);\n";
                    ASSERT_TRUE(sql.Run(text)) << sql.out;
                  },
                  [](SqlFile& sql) {
                    const std::vector<std::string> lines = Lines(sql, "SELECT * FROM A WHERE ID = 0;\n");
                    bool has = !lines.empty() && lines[0] == "ID\tV\tC";
                    std::string text;
                    for (int i = 0; i < 60; ++i, has = !has)
                      text += has ? "ALTER TABLE A DROP C;\n" : "ALTER TABLE A ADD (C INTEGER);\n";
                    return text;
                  },
                  [](SqlFile& sql, const std::string& what) {
                    EXPECT_EQ(sql.Tables(), (std::vector<std::u16string>{u"A", u"B"})) << what;
                    EXPECT_EQ(Number(sql, "SELECT COUNT(*) AS N FROM A;\n", what), 40) << what << ": rows of A lost";
                    EXPECT_EQ(Number(sql, "SELECT COUNT(*) AS N FROM B;\n", what), 1) << what;
                    const std::vector<std::string> lines = Lines(sql, "SELECT * FROM A WHERE ID = 0;\n");
                    ASSERT_FALSE(lines.empty()) << what;
                    EXPECT_TRUE(lines[0] == "ID\tV" || lines[0] == "ID\tV\tC") << what << ": " << lines[0];
                  }});
}

}  // namespace
}  // namespace dve

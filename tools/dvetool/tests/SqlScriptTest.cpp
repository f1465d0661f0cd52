// The driver of the SQL statement scripts under scripts/: each file runs on
// a fresh database file through the statement runner of dvetool sql. A
// file is records separated by blank lines; "#" starts a comment line
// (SqlScripts.h reads them). The record headers:
//
//   statement ok [N]       the SQL text prints "(N rows affected)",
//                          any N when none is given
//   statement error CODE   the text fails with " - Native error: CODE"
//   statement error        the text, a line "----" and the exact ERROR line
//   query [rowsort]        the text, "----" and exactly what dvetool sql
//                          prints (header, rows, "(N rows)"); rowsort compares
//                          the rows sorted; a header field "Expr*" matches a
//                          generated name starting "Expr"
//   reopen                 closes the database and opens it again
//   connection NAME        the records after it run on a session of that
//                          name ("main" is the first)
//
// A record's text runs as dvetool sql runs its input (statements end as
// the tool ends them, routine definitions and blocks with their last END),
// and what every statement of it prints is compared. Line numbers in
// messages count within each record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/tests/SqlScripts.h"

namespace {

namespace fs = std::filesystem;
using namespace dvetool::scripts;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

bool HeaderMatches(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> e = [&] {
    std::vector<std::string> v;
    std::stringstream s(expected);
    for (std::string f; std::getline(s, f, '\t');) v.push_back(f);
    return v;
  }();
  std::vector<std::string> a;
  std::stringstream s(actual);
  for (std::string f; std::getline(s, f, '\t');) a.push_back(f);
  if (a.size() != e.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (e[i] == "Expr*" ? a[i].rfind("Expr", 0) != 0 : e[i] != a[i]) return false;
  return true;
}

class SqlStatementScript : public ::testing::TestWithParam<std::string> {};

TEST_P(SqlStatementScript, Runs) {
  ForgetMemoryTables();
  dve::testing::TempFolder folder;
  const std::u16string file = platform::AnsiToWide(folder.File("script.adb"));
  std::map<std::string, std::unique_ptr<Connection>> connections;
  std::vector<std::string> order;  // closed in reverse
  std::string current = "main";
  auto connection = [&](const std::string& name) -> Connection& {
    auto& c = connections[name];
    if (!c) {
      c = std::make_unique<Connection>(name, file, connections.size() == 1 && order.empty());
      order.push_back(name);
    }
    return *c;
  };
  connection(current);

  for (const Record& r : ReadRecords(fs::path(DOVRA_SQL_STATEMENT_SCRIPTS_DIR) / GetParam())) {
    SCOPED_TRACE(GetParam() + ":" + std::to_string(r.line));
    const std::vector<std::string>& h = r.header;
    if (h[0] == "reopen") {
      for (auto it = order.rbegin(); it != order.rend(); ++it) connections[*it].reset();
      connections.clear();
      const std::vector<std::string> names = order;
      order.clear();
      for (const std::string& name : names) {
        connections[name] = std::make_unique<Connection>(name, file, false);
        order.push_back(name);
      }
      continue;
    }
    if (h[0] == "connection" && h.size() == 2) {
      current = h[1];
      connection(current);
      continue;
    }
    const std::string out = connection(current).Run(platform::Utf8ToUtf16(r.Sql()));
    const std::vector<std::string> got = Lines(out);
    if (h[0] == "statement" && h.size() >= 2 && h[1] == "ok") {
      if (h.size() == 3)
        EXPECT_EQ(out, "(" + h[2] + " rows affected)\n");
      else
        EXPECT_TRUE(std::regex_match(out, std::regex("\\(\\d+ rows affected\\)\n"))) << out;
    } else if (h[0] == "statement" && h.size() == 3 && h[1] == "error") {
      const std::string suffix = " - Native error: " + h[2] + "\n";
      EXPECT_TRUE(out.rfind("ERROR: ", 0) == 0 && out.size() > suffix.size() &&
                  out.compare(out.size() - suffix.size(), suffix.size(), suffix) == 0)
          << out;
    } else if (h[0] == "statement" && h.size() == 2 && h[1] == "error" && r.expected.size() == 1) {
      EXPECT_EQ(out, r.expected[0] + "\n");
    } else if (h[0] == "query" && r.hasExpected && !r.expected.empty()) {
      std::vector<std::string> expected = r.expected;
      std::vector<std::string> actual = got;
      ASSERT_FALSE(actual.empty()) << out;
      EXPECT_TRUE(HeaderMatches(expected[0], actual[0])) << actual[0];
      expected.erase(expected.begin());
      actual.erase(actual.begin());
      if (h.size() == 2 && h[1] == "rowsort" && !expected.empty() && !actual.empty()) {
        std::sort(expected.begin(), expected.end() - 1);
        std::sort(actual.begin(), actual.end() - 1);
      }
      EXPECT_EQ(actual, expected) << out;
    } else {
      ADD_FAILURE() << "bad record header: " << (h.empty() ? "" : h[0]);
    }
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) connections[*it].reset();
}

INSTANTIATE_TEST_SUITE_P(Scripts, SqlStatementScript, ::testing::ValuesIn(ScriptNames(DOVRA_SQL_STATEMENT_SCRIPTS_DIR)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return TestNameOf(info.param); });

}  // namespace

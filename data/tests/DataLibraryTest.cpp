// The pieces of dovra_data that need no database: the statements an index
// row turns into, the components list's reading, and where a program finds
// the shipped master.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/ComponentList.h"
#include "data/IndexStatements.h"
#include "data/Product.h"

namespace dovra {
namespace {

namespace fs = std::filesystem;

// Compares the whole list of statements, so their order counts too: the drop comes before the
// create, which lets an upgrade replace an index that already exists under the same name.
TEST(IndexStatements, EachRowTypeGivesItsStatements) {
  struct Case {
    TIndexRow row;
    std::vector<std::u16string> lines;
  };
  const std::vector<Case> cases = {
      {{u"hv_book_hist", u"E", u"P", u"@hv_book_hist_id", u"hv_book_hist_id", true},
       {u"DROP INDEX IF EXISTS hv_book_hist.@hv_book_hist_id;",
        u"ALTER TABLE hv_book_hist ADD PRIMARY KEY @hv_book_hist_id (hv_book_hist_id);"}},
      // A unique index stays unique across an upgrade.
      {{u"hv_peop_calendar", u"S", u"U", u"@hv_peop_calendar_month", u"hv_peop_calendar_month, hv_peop_calendar_day",
        true},
       {u"DROP INDEX IF EXISTS hv_peop_calendar.@hv_peop_calendar_month;",
        u"CREATE UNIQUE INDEX @hv_peop_calendar_month ON hv_peop_calendar (hv_peop_calendar_month, "
        u"hv_peop_calendar_day);"}},
      {{u"hv_book_hist", u"E", u"I", u"@hv_book_hist_title", u"hv_book_hist_title", true},
       {u"DROP INDEX IF EXISTS hv_book_hist.@hv_book_hist_title;",
        u"CREATE INDEX @hv_book_hist_title ON hv_book_hist (hv_book_hist_title);"}},
      // Any other type is a plain index, as the upgrade has always made it.
      {{u"hv_todo_hist", u"E", u"X", u"@hv_todo_hist_reference", u"hv_todo_hist_reference", true},
       {u"DROP INDEX IF EXISTS hv_todo_hist.@hv_todo_hist_reference;",
        u"CREATE INDEX @hv_todo_hist_reference ON hv_todo_hist (hv_todo_hist_reference);"}},
      // Not to be created: only dropped.
      {{u"hv_todo_hist", u"E", u"U", u"@hv_todo_hist_reference", u"hv_todo_hist_reference", false},
       {u"DROP INDEX IF EXISTS hv_todo_hist.@hv_todo_hist_reference;"}},
  };
  // The index name is narrowed unit by unit for the failure message, which is enough for the plain
  // ASCII names used here.
  for (const Case& c : cases)
    EXPECT_EQ(IndexStatements(c.row), c.lines) << std::string(c.row.IndexName.begin(), c.row.IndexName.end());
}

// Only the kind "S" holds a row back. The made-up kind "Z" shows that an unknown kind is run, not
// skipped.
TEST(IndexStatements, RowsOfReplacedTablesAreNotRun) {
  for (const auto& [kind, run] :
       std::vector<std::pair<std::u16string, bool>>{{u"S", false}, {u"E", true}, {u"X", true}, {u"Z", true}}) {
    TIndexRow row{u"t", kind, u"I", u"@t_a", u"t_a", true};
    EXPECT_EQ(IndexStatementsRun(row), run);
  }
}

TEST(ComponentList, ReadsEntriesWithTheirEscapesAndParameters) {
  const std::string text =
      "# a comment\n"
      "\n"
      "open\tTdm9000\ttbhv_syst_key\tDBBrevane\thv_syst_key\thv_syst_key_action_language = 'FR'\t@hv_syst_key_"
      "action_id\t\thv_syst_key_id, hv_syst_key_action_id\t\r\n"
      "other\tTdm9000\tquhv_syst_webinfo\tDBBrevane\t\t\t\tparam1=EN, day=a=b\tx\tSELECT\\n\\n * from t\\\\u\n";
  const std::vector<TComponentEntry> e = ParseComponentList(text, "c.tsv");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].Line, 3);
  EXPECT_EQ(e[0].Use, "open");
  EXPECT_EQ(e[0].Table, "hv_syst_key");
  EXPECT_EQ(e[0].Filter, "hv_syst_key_action_language = 'FR'");
  EXPECT_EQ(e[0].Index, "@hv_syst_key_action_id");
  EXPECT_EQ(e[0].Columns, (std::vector<std::string>{"hv_syst_key_id", "hv_syst_key_action_id"}));
  EXPECT_FALSE(e[0].IsQuery());
  EXPECT_EQ(e[1].Line, 4);
  EXPECT_TRUE(e[1].IsQuery());
  // The file holds a backslash and an "n" twice, then two backslashes before the "u"; they are
  // read as two line breaks and one backslash.
  EXPECT_EQ(e[1].Sql, "SELECT\n\n * from t\\u");
  ASSERT_EQ(e[1].Params.size(), 2u);
  EXPECT_EQ(e[1].Params[0], (std::pair<std::string, std::string>{"param1", "EN"}));
  // Only the first "=" parts the name from the value, so "day=a=b" gives "day" and "a=b".
  EXPECT_EQ(e[1].Params[1], (std::pair<std::string, std::string>{"day", "a=b"}));
}

TEST(ComponentList, RefusesMalformedLinesNamingTheLine) {
  const std::string ok = "open\tm\tc\tdb\tt\t\t\t\tcol\t";
  // Each line breaks one rule. The first lacks the closing tab and so has nine fields; the two
  // "not both or neither" lines hold a table together with a statement, and neither of them; the
  // backslash line uses an escape the reader does not accept.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"open\tm\tc\tdb\tt\t\t\t\tcol", "10 tab-separated fields"},
      {"opened\tm\tc\tdb\tt\t\t\t\tcol\t", "not open, run or other"},
      {"open\tm\t\tdb\tt\t\t\t\tcol\t", "no component"},
      {"open\tm\tc\tdb\tt\t\t\t\tcol\tselect 1", "not both or neither"},
      {"open\tm\tc\tdb\t\t\t\t\tcol\t", "not both or neither"},
      {"other\tm\tc\tdb\t\t\t\t\tcol\tselect \\t", "backslash"},
      {"other\tm\tc\tdb\t\t\t\t=EN\tcol\tselect 1", "not name=value"},
  };
  for (const auto& [line, why] : cases) {
    try {
      ParseComponentList(ok + "\n" + line + "\n", "c.tsv");
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining lines are still tried.
      ADD_FAILURE() << line;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("c.tsv:2: "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
    }
  }
}

// Gives each test two fresh folders, one outside the build tree and one within it, because the
// path found for the master depends on where the program stands.
class ShippedMaster : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "dvmasterpathXXXXXX").string();
    // mkdtemp replaces the six X's in the string's own buffer, so after the call the pattern
    // itself is the path of the new folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    outside_ = fs::canonical(pattern);
    std::string inTree = (fs::path(DOVRA_TEST_BUILD_TREE) / "data/tests/prefixXXXXXX").string();
    ASSERT_NE(mkdtemp(inTree.data()), nullptr);
    inside_ = fs::canonical(inTree);
  }
  void TearDown() override {
    fs::remove_all(outside_);
    fs::remove_all(inside_);
  }
  static fs::path Install(const fs::path& prefix) {
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/dovra");
    std::ofstream(prefix / "share/dovra/DvMaster.adb") << "x";
    return prefix / "share/dovra/DvMaster.adb";
  }
  fs::path outside_, inside_;
};

// The steps build on each other. The inner prefix is asked before and after its install, and by
// the last check the outer folder holds a master too, so "elsewhere" below it shows that a master
// of a parent folder is not taken for the program's own.
TEST_F(ShippedMaster, ProgramsFindTheInstalledOrTheBuildTreesMaster) {
  const fs::path buildTreeMaster = fs::path(DOVRA_TEST_BUILD_TREE) / "data/DvMaster.adb";
  // A program of the build tree.
  EXPECT_EQ(ShippedMasterPath(fs::path(DOVRA_TEST_BUILD_TREE) / "tools/dvmaster/dvmaster"), buildTreeMaster);
  // A prefix in the build tree before and after the install.
  EXPECT_EQ(ShippedMasterPath(inside_ / "bin/dovra"), buildTreeMaster);
  // From here on the prefix has a master of its own, which must win over the build tree's,
  // although the program's path is the same as in the check before.
  const fs::path insideMaster = Install(inside_);
  EXPECT_EQ(ShippedMasterPath(inside_ / "bin/dovra"), insideMaster);
  // Installed under a prefix elsewhere.
  const fs::path outsideMaster = Install(outside_);
  EXPECT_EQ(ShippedMasterPath(outside_ / "bin/dovra"), outsideMaster);
  // A program of no build tree with no master installed: the installed
  // path, which its caller finds missing.
  EXPECT_EQ(ShippedMasterPath(outside_ / "elsewhere/bin/dovra"), outside_ / "elsewhere/share/dovra/DvMaster.adb");
}

}  // namespace
}  // namespace dovra

// dvmaster build over copies of the sources: what a fault of the sources
// says and that it keeps the previous master; builds that depend on
// nothing but the sources and the year; dvmaster info; and the build
// tree's master with the dependencies of its build step.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/DatabaseKey.h"
#include "data/Languages.h"
#include "data/tests/MasterTesting.h"
#include "platform/rtl/Encoding.h"

namespace dvmaster {
namespace {

using namespace dovra::testing;

const fs::path kSources = DOVRA_TEST_SOURCE_DIR;

// The line of info's output that starts with name.
std::string InfoLine(const std::string& info, const std::string& name) {
  std::istringstream lines(info);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(name + ": ")) return line.substr(name.size() + 2);
  return {};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class MasterBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(FSource);
    fs::copy(kSources / "schema", FSource / "schema", fs::copy_options::recursive);
    fs::copy(kSources / "rows", FSource / "rows", fs::copy_options::recursive);
    fs::copy(kSources / "texts", FSource / "texts", fs::copy_options::recursive);
    fs::copy(kSources / "help", FSource / "help", fs::copy_options::recursive);
  }
  ToolRun Build(const std::string& out, const std::string& env = "SOURCE_DATE_EPOCH=1767225600") {
    return RunTool(DVMASTER_PATH,
                   {"build", out, "--source", FSource.string(), "--product-build", "16.160430", "--product-release",
                    "2016", "--website", "https://dovra.example/", "--email", "support@dovra.example"},
                   env);
  }
  std::string Source(const std::string& name) { return ReadText(FSource / name); }
  void Replace(const std::string& name, const std::string& from, const std::string& to) {
    std::string text = Source(name);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    WriteText(FSource / name, text.replace(at, from.size(), to));
  }
  // A failed build: its message, and the previous master left as it was
  // with nothing beside it.
  std::string Fails() {
    WriteText(FOut, "previous master");
    const ToolRun run = Build(FOut);
    EXPECT_NE(run.Code, 0);
    EXPECT_EQ(ReadText(FOut), "previous master");
    EXPECT_FALSE(fs::exists(FOut + ".new"));
    EXPECT_FALSE(fs::exists(FOut + ".new-journal"));
    return run.Err;
  }
  // Fails() after one replacement in a fresh copy of the sources.
  std::string FailsWith(const std::string& name, const std::string& from, const std::string& to) {
    fs::remove_all(FSource);
    SetUp();
    Replace(name, from, to);
    return Fails();
  }

  // One damage to a fresh copy of the sources, and what the build must say.
  struct Damage {
    const char* file;
    const char* from;
    const char* to;
    std::regex message;
  };
  void ExpectRefused(const std::vector<Damage>& damages) {
    for (const Damage& d : damages) {
      SCOPED_TRACE(d.to);
      const std::string err = FailsWith(d.file, d.from, d.to);
      EXPECT_TRUE(std::regex_search(err, d.message)) << err;
    }
  }
  // Moves the line holding marker down to line, with translator comments
  // before its entry, and returns the line's text there.
  void PutAtLine(const std::string& name, const std::string& marker, int line) {
    std::string text = Source(name);
    const size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos) << marker;
    const int now = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    ASSERT_LE(now, line) << marker;
    const size_t entry = text.rfind("\n\n", at) + 2;
    std::string notes;
    for (int i = now; i < line; ++i) notes += "# note\n";
    WriteText(FSource / name, text.insert(entry, notes));
  }

  ScratchFolder FFolder;
  // The copy is a folder named data, as the sources' own.
  const fs::path FSource = FFolder.Path() / "data";
  const std::string FOut = FFolder.File("DvMaster.adb");
};

TEST_F(MasterBuild, SyntaxErrorNamesTheFirstLineOfItsStatement) {
  // The first statement of book.sql moved to line 42, with a fault on its
  // second line.
  std::string book = Source("schema/book.sql");
  const size_t first = book.find("CREATE TABLE");
  ASSERT_NE(first, std::string::npos);
  const int before = static_cast<int>(std::count(book.begin(), book.begin() + static_cast<long>(first), '\n'));
  ASSERT_LE(before, 41);
  book.insert(0, std::string(static_cast<size_t>(41 - before), '\n'));
  const size_t line2 = book.find('\n', book.find("CREATE TABLE")) + 1;
  book.insert(line2, "  bogus bogus bogus,\n");
  WriteText(FSource / "schema/book.sql", book);

  const std::string err = Fails();
  EXPECT_TRUE(err.starts_with("data/schema/book.sql:42: ")) << err;
  // The engine's own message follows.
  EXPECT_GT(err.size(), std::string("data/schema/book.sql:42: \n").size()) << err;
}

TEST_F(MasterBuild, NamesTheTablesTheScriptsAndTheListDisagreeOn) {
  ExpectRefused({
      // Created in two scripts: both places.
      {"schema/todo.sql", "CREATE TABLE hv_todo_hist (",
       "CREATE TABLE hv_book_hist (x INTEGER);\nCREATE TABLE hv_todo_hist (",
       std::regex("^data/schema/todo\\.sql:[0-9]+: table hv_book_hist is created here and at "
                  "data/schema/book\\.sql:[0-9]+\n")},
      // Not in the table list: the name, the script's line, the list.
      {"schema/tables.txt", "hv_todo_type\tE\n", "",
       std::regex("^data/schema/todo\\.sql:[0-9]+: table hv_todo_type is not in data/schema/tables\\.txt\n")},
      // Only in the table list.
      {"schema/tables.txt", "hv_todo_type\tE\n", "hv_todo_type\tE\nhv_todo_extra\tE\n",
       std::regex("^data/schema/tables\\.txt:[0-9]+: table hv_todo_extra is created by no script in data/schema\n")},
  });
}

TEST_F(MasterBuild, RefusesShippedRowsTheTablesCannotHold) {
  struct Case {
    const char* file;
    const char* from;
    const char* to;
    std::string message;
  };
  const std::vector<Case> cases = {
      // The engine would cut it without a word.
      {"rows/hv_syst_enable_lang.sql", "VALUES ('FR'", "VALUES ('FRA'",
       "data/rows/hv_syst_enable_lang.sql:4: the text for column hv_syst_enable_lang_desc has 3 characters; the "
       "column holds 2\n"},
      // A table the upgrade empties and refills from one row.
      {"rows/hv_syst_whoami.sql", "INSERT INTO", "-- INSERT INTO", "table hv_syst_whoami of kind X holds 0 rows"},
      {"rows/hv_syst_directory.sql", "INSERT INTO",
       "INSERT INTO hv_syst_directory (hv_syst_directory_backup) VALUES ('');\nINSERT INTO",
       "table hv_syst_directory of kind X holds 2 rows"},
      // User data ships empty.
      {"schema/tables.txt", "hv_book_lookup\tS", "hv_book_lookup\tE", "table hv_book_lookup is of kind E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    const std::string err = FailsWith(c.file, c.from, c.to);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST_F(MasterBuild, RefusesTextsWithTheCataloguesFileLineAndKey) {
  // The three faults as the issue names them, at their lines.
  PutAtLine("texts/fr.po", "msgstr \"samedi\"", 120);
  Replace("texts/fr.po", "msgstr \"samedi\"", "msgstr \"Enregistrer");
  EXPECT_EQ(Fails(), "data/texts/fr.po:120: unterminated string\n");

  fs::remove_all(FSource);
  SetUp();
  PutAtLine("texts/de.po", "msgctxt \"1000|lb_dovra_date|105\"", 40);
  Replace("texts/de.po", "msgctxt \"1000|lb_dovra_date|105\"", "msgctxt \"1000|lb_msg1|100058\"");
  PutAtLine("texts/de.po", "msgctxt \"1000|lb_dovra_date|109\"", 88);
  Replace("texts/de.po", "msgctxt \"1000|lb_dovra_date|109\"", "msgctxt \"1000|lb_msg1|100058\"");
  const std::string twice = Fails();
  EXPECT_NE(twice.find("data/texts/de.po:88: duplicate key 1000|lb_msg1|100058 (first at line 40)\n"),
            std::string::npos)
      << twice;

  fs::remove_all(FSource);
  SetUp();
  fs::remove(FSource / "texts/ro.po");
  EXPECT_EQ(Fails(),
            "data/texts/ro.po: missing; every language needs its catalogue: fr en de nl it hu pl cs es pt ro\n");

  // Two of the table's other faults, and a tag wider than the table's
  // column, which only the build can see.
  ExpectRefused({
      {"texts/de.po", "msgstr \"Speichern\"", "msgstr \"&Speichern\"",
       std::regex("^data/texts/de\\.po:[0-9]+: [0-9]+\\|bt_save\\|0: \"&\" in the text; texts carry no accelerator "
                  "marks")},
      // The languages' rows are the one list's.
      {"rows/hv_syst_enable_lang.sql", "'Čeština'", "'Cestina'",
       std::regex(
           "^data/rows/hv_syst_enable_lang\\.sql: the languages must be the one list's \\(data/Languages\\.cpp\\), "
           "in its order: FR Français, .* CZ Čeština, .*; the rows have FR Français, .* CZ Cestina, ")},
      {"texts/it.po", "msgstr \"marzo\"", "msgstr \"\"",
       std::regex("^data/texts/it\\.po:[0-9]+: 1000\\|lb_dovra_date\\|103: empty translation\n")},
  });
  fs::remove_all(FSource);
  SetUp();
  for (const dovra::texts::Language& language : dovra::texts::Languages()) {
    const std::string po = "texts/" + std::string(language.file) + ".po";
    Replace(po, "msgctxt \"2000|lb_msg1|2000501\"", "msgctxt \"2000|lb_msg1|200050123\"");
  }
  const std::string wide = Fails();
  EXPECT_TRUE(
      std::regex_search(wide, std::regex("^data/texts/fr\\.po:[0-9]+: 2000\\|lb_msg1\\|200050123: the tag has 9 "
                                         "characters; the column hv_syst_multi_tag holds 7\n")))
      << wide;
}

TEST_F(MasterBuild, RefusesHelpWithTheCataloguesFileLineAndKey) {
  // A Hungarian topic without its text, on line 130.
  PutAtLine("help/hu.po", "msgctxt \"topic|4|header\"", 130);
  Replace("help/hu.po", "msgstr \"Teendők\"", "msgstr \"\"");
  EXPECT_EQ(Fails(), "data/help/hu.po:130: topic|4|header: empty translation\n");

  ExpectRefused({
      // Wider than its column, which only the build can see.
      {"help/de.po", "|Das Menü zeigen (kleines Fenster)\"",
       "|Das Menü zeigen, wenn das Hauptfenster kleiner als 1280 × 768 ist\"",
       std::regex("^data/help/de\\.po:[0-9]+: key\\|110: the description has 65 characters; the column "
                  "hv_syst_key_action_description holds 50\n")},
      {"help/en.po", "msgctxt \"contract\"", "msgctxt \"history\"",
       std::regex("\ndata/help/en\\.po:[0-9]+: duplicate key history \\(first at line [0-9]+\\)\n")},
  });

  // The tables are the catalogues' alone.
  fs::remove_all(FSource);
  SetUp();
  WriteText(FSource / "rows/hv_syst_hvco.sql", "INSERT INTO hv_syst_hvco (hv_syst_hvco_lang) VALUES ('EN');\n");
  EXPECT_EQ(Fails(), "data/rows/hv_syst_hvco.sql: hv_syst_hvco is filled from data/help alone; it ships no row file\n");
}

TEST_F(MasterBuild, DependsOnTheSourcesAndTheYearOnly) {
  const std::string first = FFolder.File("one/DvMaster.adb");
  const std::string second = FFolder.File("two/DvMaster.adb");
  const std::string later = FFolder.File("three/DvMaster.adb");
  for (const std::string& f : {first, second, later}) fs::create_directories(fs::path(f).parent_path());
  ASSERT_EQ(Build(first).Code, 0);
  ASSERT_EQ(Build(second).Code, 0);
  ASSERT_EQ(Build(later, "SOURCE_DATE_EPOCH=1893456000").Code, 0);  // 2030-01-01
  EXPECT_FALSE(fs::exists(first + "-journal"));

  const ToolRun dump1 = RunTool(DVMASTER_PATH, {"dump", first});
  const ToolRun dump2 = RunTool(DVMASTER_PATH, {"dump", second});
  const ToolRun dump3 = RunTool(DVMASTER_PATH, {"dump", later});
  ASSERT_EQ(dump1.Code, 0) << dump1.Err;
  EXPECT_EQ(dump1.Out, dump2.Out);
  EXPECT_EQ(InfoLine(RunTool(DVMASTER_PATH, {"info", first}).Out, "total-pages"),
            InfoLine(RunTool(DVMASTER_PATH, {"info", second}).Out, "total-pages"));

  // Another year: the eight dates of the settings row, nothing else.
  const std::vector<std::string> a = Lines(dump1.Out), b = Lines(dump3.Out);
  ASSERT_EQ(a.size(), b.size());
  int changed = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    ++changed;
    EXPECT_NE(a[i].find("TODATE('1/1/2026 "), std::string::npos) << a[i];
    EXPECT_NE(b[i].find("TODATE('1/1/2030 "), std::string::npos) << b[i];
  }
  EXPECT_EQ(changed, 8);
}

TEST(BuiltMaster, InfoShowsTheEncryptedFileAndItsTables) {
  EXPECT_FALSE(fs::exists(std::string(DOVRA_TEST_MASTER) + "-journal"));
  const ToolRun info = RunTool(DVMASTER_PATH, {"info", DOVRA_TEST_MASTER});
  ASSERT_EQ(info.Code, 0) << info.Err;
  EXPECT_EQ(InfoLine(info.Out, "page-size"), "3072");
  EXPECT_EQ(InfoLine(info.Out, "encrypted"), "yes");
  EXPECT_EQ(InfoLine(info.Out, "algorithm"), "craDES_Triple_24");
  EXPECT_EQ(InfoLine(info.Out, "mode"), "acmCTS");
  // The tables in the table list's order, each with its rows.
  std::vector<std::string> tables;
  for (const std::string& line : Lines(info.Out))
    if (line.starts_with("table: ")) tables.push_back(line.substr(7));
  const std::vector<ListedTable> listed = ReadTableList(kSources / "schema/tables.txt");
  ASSERT_EQ(tables.size(), listed.size());
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_TRUE(tables[i].starts_with(listed[i].Name + "\t")) << tables[i];
  EXPECT_NE(std::find(tables.begin(), tables.end(), "hv_syst_tables\t135"), tables.end());
  EXPECT_NE(std::find(tables.begin(), tables.end(), "hv_syst_totals\t17"), tables.end());
  // The key is never shown, neither as bytes nor in hexadecimal.
  const std::string raw(dovra::kDefaultDatabaseKey.begin(), dovra::kDefaultDatabaseKey.begin() + 8);
  std::string hex;
  for (size_t i = 0; i < 8; ++i) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[dovra::kDefaultDatabaseKey[i] >> 4];
    hex += digits[dovra::kDefaultDatabaseKey[i] & 15];
  }
  for (const std::string& shown : {info.Out, info.Err}) {
    EXPECT_EQ(shown.find(raw), std::string::npos);
    EXPECT_EQ(platform::UpperCaseAnsi(shown).find(platform::UpperCaseAnsi(hex)), std::string::npos);
  }
}

TEST(BuiltMaster, BuildStepDependsOnEverySourceAndRunsOnlyWhenOneChanged) {
  if (std::string(DOVRA_TEST_GENERATOR) != "Ninja") GTEST_SKIP() << "the build tree is not Ninja's";
  const ToolRun query = RunTool("ninja", {"-C", DOVRA_TEST_BUILD_TREE, "-t", "query", "data/DvMaster.adb"});
  ASSERT_EQ(query.Code, 0) << query.Err;
  for (const char* folder : {"schema", "rows", "texts", "help"}) {
    for (const fs::directory_entry& f : fs::directory_iterator(kSources / folder)) {
      // The start's built-in texts go into the program, not the master.
      if (f.is_regular_file() && f.path().filename() != "builtin-start.txt") {
        EXPECT_NE(query.Out.find(fs::relative(f.path(), kSources.parent_path()).string()), std::string::npos)
            << f.path();
      }
    }
  }
  EXPECT_NE(query.Out.find("dvmaster"), std::string::npos) << query.Out;
  // The build tree is current when the tests run (scripts/test builds it first); a tool of the master's
  // changed since then says nothing about the build step itself.
  const ToolRun dry = RunTool("ninja", {"-C", DOVRA_TEST_BUILD_TREE, "-n", "data/DvMaster.adb"});
  if (dry.Out.find("Building CXX") != std::string::npos || dry.Out.find("Linking") != std::string::npos)
    GTEST_SKIP() << "the master's tools are out of date in the build tree:\n" << dry.Out;
  EXPECT_NE(dry.Out.find("no work to do"), std::string::npos) << dry.Out;
}

}  // namespace
}  // namespace dvmaster

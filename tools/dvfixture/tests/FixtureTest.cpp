// dvfixture run as a process on the build tree's master with R = 200: the
// records per module and mode, their links, references and counters, their
// dates and names, the file's encryption and settings, the schema checks
// and the global search's report rows on it, and a result that depends on
// nothing but the seed, the count, the day and the master.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "container/ContainerFileSystem.h"
#include "data/tests/MasterTesting.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/db/Fields.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvfixture/WordLists.h"

namespace dvfixture {
namespace {

using namespace dovra::testing;

const fs::path kSources = DOVRA_TEST_SOURCE_DIR;
// The expected numbers below are whole-number parts of this: 200 / 5 = 40 prescriptions and 200 /
// 100 = 2 accounts. A count under 100 would expect no account at all, while the link test needs
// some.
constexpr int kRecords = 200;
// The tool's default day.
const double kToday = platform::EncodeDate(2026, 3, 1);

// Puts the master and out first, as the tool's two plain arguments, and the options after them.
// The exit code is not looked at here: callers that expect success check Code, and others check
// that it is not 0.
ToolRun Fixture(const std::string& out, const std::vector<std::string>& options) {
  std::vector<std::string> args = {DOVRA_TEST_MASTER, out};
  args.insert(args.end(), options.begin(), options.end());
  return RunTool(DVFIXTURE_PATH, args);
}

// One R = 200 database of seed 1 for the test program, opened as the
// program opens its user database, beside a copy of the master.
class FixtureFile : public ::testing::Test {
 protected:
  // Runs the tool once for all tests of the class. They share the file it writes, so a test that
  // needs something changed or added works on a copy.
  static void SetUpTestSuite() {
    // The folder has to exist before File() is called, as that asks it for the path.
    FFolder = new ScratchFolder;
    const ToolRun made = Fixture(File(), {"--seed", "1", "--records", std::to_string(kRecords)});
    ASSERT_EQ(made.Code, 0) << made.Err;
  }
  static void TearDownTestSuite() {
    delete FFolder;
    FFolder = nullptr;
  }
  static std::string File() { return FFolder->File("Dovra.adb"); }

  // Opens the file at the first call in a test and returns the same database after that. LUser
  // only points at what FDbs holds, and both are new for each test, so no open database passes
  // from one test to the next.
  dve::TDVEDatabase& User() {
    if (!LUser) {
      LUser = &FDbs.Database("DBBrevane", File(), 4096);
      LUser->Open();
    }
    return *LUser;
  }
  // The texts of the query's first column, "" for null.
  std::vector<std::string> Column(const std::string& sql) {
    // The query finds its database by the name "DBBrevane", so that has to be open first. Tests
    // that build a query themselves call User() for the same reason.
    User();
    dve::TDVEQuery& q = FDbs.Query("DBBrevane", Wide(sql));
    q.Open();
    std::vector<std::string> values;
    // Every type is read as text: a number comes as "1" and a boolean as "True", which is what the
    // comparisons below are written against. The values are copied out before the query closes, so
    // callers loop over them with no cursor open.
    for (q.First(); !q.Eof(); q.Next()) values.push_back(Utf8(q.Fields(0)->AsString()));
    q.Close();
    return values;
  }
  // An empty result makes at() throw, and a null, such as a SUM over no rows, reads as "" and
  // makes stoll throw. Either way the test fails instead of taking a missing value for 0.
  int64_t Count(const std::string& sql) { return std::stoll(Column(sql).at(0)); }

  static ScratchFolder* FFolder;
  Databases FDbs;
  dve::TDVEDatabase* LUser = nullptr;
};
ScratchFolder* FixtureFile::FFolder = nullptr;

TEST_F(FixtureFile, HoldsTheRecordsOfEveryModuleAndMode) {
  struct Main {
    const char* Table;
    const char* ModeColumn;
    std::vector<const char*> Modes;
  };
  // For hv_plan_hist only categories A and P have a fixed number. The table also holds D and T
  // rows, which the test of the dates looks for, so its rows are not counted as a whole.
  const std::vector<Main> cases = {
      {"hv_book_hist", "hv_book_hist_disc", {"book", "disc", "film"}},
      {"hv_comp_hist", "hv_comp_hist_compwinepost", {"comp", "wine", "post", "free"}},
      {"hv_imag_hist", nullptr, {}},
      {"hv_peop_hist", nullptr, {}},
      {"hv_docs_hist", "hv_docs_hist_docspass_info", {"D", "Q"}},
      {"hv_todo_hist", nullptr, {}},
      {"hv_plan_hist", "hv_plan_hist_catg", {"A", "P"}},
      {"hv_bank_hist", nullptr, {}},
      {"hv_medc_hist", nullptr, {}},
  };
  for (const Main& m : cases) {
    // A table without a mode column holds one set of records, so all its rows are counted; the
    // others have to reach kRecords in each mode by itself.
    if (!m.ModeColumn) {
      EXPECT_EQ(Count(std::string("SELECT COUNT(*) FROM ") + m.Table), kRecords) << m.Table;
      continue;
    }
    for (const char* mode : m.Modes)
      EXPECT_EQ(Count(std::string("SELECT COUNT(*) FROM ") + m.Table + " WHERE " + m.ModeColumn + " = '" + mode + "'"),
                kRecords)
          << m.Table << " " << mode;
  }
  // Every person has an anniversary and its calendar row.
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT hv_peop_anni_hist_id) FROM hv_peop_anni WHERE hv_peop_anni_type = 'Main'"),
            kRecords);
  // DISTINCT counts persons and not rows, so a person may have several calendar rows. There are
  // 200 persons, and the link test shows that each id is one of theirs; 200 different ids then
  // mean that nobody was left out.
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT hv_plan_hist_link_peop_id) FROM hv_plan_hist WHERE hv_plan_hist_catg = 'P'"),
            kRecords);
  // The fourth collection is switched on; prescriptions and accounts in the
  // proportions of the 10,000 file (2,000 prescriptions, 100 accounts of
  // 20 institutions).
  EXPECT_EQ(Column("SELECT hv_free_sett_active FROM hv_free_sett"), std::vector<std::string>{"True"});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hv_medc_recept"), kRecords / 5);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hv_bank_acct"), kRecords / 100);
  // At 20 institutions for 10,000 records, one for 500, the 200 records here would come to less
  // than one; still there has to be one, as the accounts link to it.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hv_bank_inst"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hv_bank_balance"), kRecords / 100);
  // This and the sum below belong together: no prescription is empty, and the item counts add up
  // to the 200 medicine rows counted above. A sum alone would let one prescription of 0 items hide
  // behind a larger one.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hv_medc_recept WHERE hv_medc_recept_items_count < 1"), 0);
  EXPECT_EQ(Count("SELECT SUM(hv_medc_recept_items_count) FROM hv_medc_recept"), kRecords);
  // Some appointments form a series, each date with its row.
  EXPECT_GT(Count("SELECT COUNT(*) FROM hv_plan_multi"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hv_plan_dates"),
            Count("SELECT COUNT(*) FROM hv_plan_hist WHERE hv_plan_hist_multi_yesno = TRUE"));
}

// Reads the ids of each target table and looks up every link in them, then compares the texts
// stored beside some links with the rows they point at, and last counts the "-" rows.
TEST_F(FixtureFile, EveryLinkNamesAnExistingRow) {
  // column -> the table whose <table>_id it holds; a null column is a link
  // the record does not have.
  struct Link {
    const char* Table;
    const char* Column;
    const char* Target;
  };
  // The target cannot be worked out from the column's name: peopl_id, place_id and event_id all
  // lead to hv_imag_type, and party_id_1 and party_id_2 to hv_bank_party. A new link column is
  // checked only once it has a line here.
  const std::vector<Link> links = {
      {"hv_book_hist", "author_id", "hv_book_author"},     {"hv_book_hist", "bookform_id", "hv_book_bookform"},
      {"hv_book_hist", "content_id", "hv_book_content"},   {"hv_book_hist", "issn_id", "hv_book_issn"},
      {"hv_book_hist", "language_id", "hv_syst_lang"},     {"hv_book_hist", "lend_id", "hv_book_lend"},
      {"hv_book_hist", "owner_id", "hv_syst_owner"},       {"hv_book_hist", "publisher_id", "hv_book_publisher"},
      {"hv_book_hist", "series_id", "hv_book_series"},     {"hv_book_hist", "whereis_id", "hv_book_whereis"},
      {"hv_book_author", "coun_id", "hv_syst_coun"},       {"hv_comp_hist", "catg_id", "hv_comp_catg"},
      {"hv_comp_hist", "class_id", "hv_comp_class"},       {"hv_comp_hist", "location_id", "hv_comp_location"},
      {"hv_comp_hist", "owner_id", "hv_syst_owner"},       {"hv_comp_hist", "supplier_id", "hv_comp_extern"},
      {"hv_comp_hist", "type_id", "hv_comp_type"},         {"hv_imag_hist", "peopl_id", "hv_imag_type"},
      {"hv_imag_hist", "place_id", "hv_imag_type"},        {"hv_imag_hist", "event_id", "hv_imag_type"},
      {"hv_peop_hist", "catg_id", "hv_peop_catg"},         {"hv_peop_hist", "coun_id", "hv_syst_coun"},
      {"hv_peop_hist", "owner_id", "hv_syst_owner"},       {"hv_peop_hist", "phone1_id", "hv_peop_phone"},
      {"hv_peop_hist", "phone2_id", "hv_peop_phone"},      {"hv_peop_anni", "hist_id", "hv_peop_hist"},
      {"hv_peop_anni", "owner_id", "hv_syst_owner"},       {"hv_plan_hist", "link_anni_id", "hv_peop_anni"},
      {"hv_plan_hist", "link_peop_id", "hv_peop_hist"},    {"hv_plan_hist", "link_docs_id", "hv_docs_hist"},
      {"hv_plan_hist", "link_todo_id", "hv_todo_hist"},    {"hv_plan_hist", "type_id", "hv_plan_type"},
      {"hv_plan_hist", "owner_id", "hv_syst_owner"},       {"hv_plan_hist", "multi_id", "hv_plan_multi"},
      {"hv_plan_hist", "dates_id", "hv_plan_dates"},       {"hv_plan_dates", "multi_id", "hv_plan_multi"},
      {"hv_docs_hist", "catg_id", "hv_docs_catg"},         {"hv_docs_hist", "type_id", "hv_docs_type"},
      {"hv_docs_hist", "inst_id", "hv_docs_inst"},         {"hv_docs_hist", "owner_id", "hv_syst_owner"},
      {"hv_docs_hist", "coun_id", "hv_syst_coun"},         {"hv_docs_inst", "coun_id", "hv_syst_coun"},
      {"hv_todo_hist", "type_id", "hv_todo_type"},         {"hv_todo_hist", "owner_id", "hv_syst_owner"},
      {"hv_bank_hist", "acct_id", "hv_bank_acct"},         {"hv_bank_hist", "action_id", "hv_bank_action"},
      {"hv_bank_hist", "catg_id", "hv_bank_catg"},         {"hv_bank_hist", "party_id", "hv_bank_party"},
      {"hv_bank_acct", "curr_id", "hv_syst_curr"},         {"hv_bank_acct", "inst_id", "hv_bank_inst"},
      {"hv_bank_acct", "owner_id", "hv_syst_owner"},       {"hv_bank_acct", "type_id", "hv_bank_type"},
      {"hv_bank_inst", "coun_id", "hv_syst_coun"},         {"hv_bank_balance", "acct_id", "hv_bank_acct"},
      {"hv_bank_balance", "inst_id", "hv_bank_inst"},      {"hv_bank_balance", "type_id", "hv_bank_type"},
      {"hv_bank_cheque", "acct_id", "hv_bank_acct"},       {"hv_bank_party", "pref_movecatg_id", "hv_bank_catg"},
      {"hv_bank_action", "catg_id", "hv_bank_catg"},       {"hv_bank_action", "party_id_1", "hv_bank_party"},
      {"hv_bank_action", "party_id_2", "hv_bank_party"},   {"hv_medc_doctor", "drtype_id", "hv_medc_drtype"},
      {"hv_medc_doctor", "pharma_id", "hv_medc_pharma"},   {"hv_medc_desc", "format_id", "hv_medc_format"},
      {"hv_medc_desc", "illness_id", "hv_medc_illness"},   {"hv_medc_desc", "official_id", "hv_medc_official"},
      {"hv_medc_desc", "supplier_id", "hv_medc_supplier"}, {"hv_medc_recept", "doctor_id", "hv_medc_doctor"},
      {"hv_medc_recept", "drtype_id", "hv_medc_drtype"},   {"hv_medc_recept", "pharma_id", "hv_medc_pharma"},
      {"hv_medc_recept", "owner_id", "hv_syst_owner"},     {"hv_medc_hist", "desc_id", "hv_medc_desc"},
      {"hv_medc_hist", "format_id", "hv_medc_format"},     {"hv_medc_hist", "illness_id", "hv_medc_illness"},
      {"hv_medc_hist", "official_id", "hv_medc_official"}, {"hv_medc_hist", "supplier_id", "hv_medc_supplier"},
      {"hv_medc_hist", "recept_id", "hv_medc_recept"},     {"hv_medc_hist", "owner_id", "hv_syst_owner"},
  };
  // Ids by target table, read once for each: hv_syst_owner alone is the target of many links.
  std::map<std::string, std::set<std::string>> ids;
  for (const Link& l : links) {
    const std::string target = l.Target;
    if (!ids.count(target)) {
      const std::vector<std::string> v = Column("SELECT " + target + "_id FROM " + target);
      ids[target] = std::set<std::string>(v.begin(), v.end());
    }
    // Column names carry their table's name, so "hv_book_hist" and "author_id" give
    // hv_book_hist_author_id.
    const std::string column = std::string(l.Table) + "_" + l.Column;
    int linked = 0;
    for (const std::string& id : Column("SELECT " + column + " FROM " + l.Table)) {
      // Column gives "" for null, which is a record without this link; it is neither looked up nor
      // counted.
      if (id.empty()) continue;
      ++linked;
      EXPECT_TRUE(ids[target].count(id)) << column << " = " << id << " is no row of " << target;
    }
    // A column that is null in every row would pass the loop without one look-up, so at least one
    // record has to have the link.
    EXPECT_GT(linked, 0) << column;
  }

  // The texts copied beside a link are its row's.
  struct Copy {
    const char* Table;
    const char* Id;
    const char* Text;
    const char* Target;
    const char* TargetText;
  };
  // The text's column may be named differently on the two sides: hv_bank_balance_inst_desc is held
  // against hv_bank_inst_name, and hv_book_hist_lend_towhom against hv_book_lend_desc.
  const std::vector<Copy> copies = {
      {"hv_docs_hist", "inst_id", "inst_name", "hv_docs_inst", "desc"},
      {"hv_imag_hist", "peopl_id", "peopl_desc", "hv_imag_type", "desc"},
      {"hv_imag_hist", "event_id", "event_desc", "hv_imag_type", "desc"},
      {"hv_medc_hist", "desc_id", "desc", "hv_medc_desc", "desc"},
      {"hv_medc_hist", "illness_id", "illness_desc", "hv_medc_illness", "desc"},
      {"hv_medc_recept", "doctor_id", "doctor_desc", "hv_medc_doctor", "desc"},
      {"hv_bank_balance", "acct_id", "acct_desc", "hv_bank_acct", "desc"},
      {"hv_bank_balance", "inst_id", "inst_desc", "hv_bank_inst", "name"},
      {"hv_book_hist", "lend_id", "lend_towhom", "hv_book_lend", "desc"},
  };
  // Counts the rows whose copy differs from the text of the linked row; there may be none. The
  // join leaves out records without the link, and a copy that is null is not compared.
  for (const Copy& c : copies) {
    const std::string t = c.Table, target = c.Target;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM " + t + " a JOIN " + target + " b ON b." + target + "_id = a." + t + "_" +
                    c.Id + " WHERE a." + t + "_" + c.Text + " IS NOT NULL AND a." + t + "_" + c.Text + " <> b." +
                    target + "_" + c.TargetText),
              0)
        << t << "_" << c.Text;
  }

  // The "-" rows the modules keep: one per table and mode.
  const std::vector<std::pair<const char*, const char*>> dashes = {
      {"hv_book_author", "hv_book_author_disc"},
      {"hv_book_publisher", "hv_book_publisher_disc"},
      {"hv_book_lend", "hv_book_lend_disc"},
      {"hv_comp_type", "hv_comp_type_compwinepost"},
      {"hv_docs_catg", "hv_docs_catg_docspass_info"},
      {"hv_imag_type", "hv_imag_type_group"},
      {"hv_syst_coun", nullptr},
      {"hv_peop_phone", nullptr},
      {"hv_todo_type", nullptr},
      {"hv_bank_party", nullptr},
      {"hv_bank_action", nullptr},
      {"hv_medc_illness", nullptr},
  };
  for (const auto& [table, mode] : dashes) {
    // hv_bank_party keeps its text in a _name column, the other tables of the list in _desc.
    const std::string t = table, desc = t == "hv_bank_party" ? t + "_name" : t + "_desc";
    // With a mode column the query lists the mode of each "-" row, for example one "book", one
    // "disc" and one "film"; without one it gives a single count, compared as the text "1".
    const std::string select = mode ? std::string(mode) : "COUNT(*)";
    const std::vector<std::string> perMode =
        Column("SELECT " + select + " FROM " + t + " WHERE " + desc + " = '-'" + (mode ? std::string("") : ""));
    if (!mode) {
      EXPECT_EQ(perMode, std::vector<std::string>{"1"}) << t;
    } else {
      const std::vector<std::string> modes = Column("SELECT DISTINCT " + std::string(mode) + " FROM " + t);
      // Multisets keep duplicates. Two "-" rows for "book" stand against the single "book" of the
      // DISTINCT list and fail, where plain sets would look equal. A mode with no "-" row fails as
      // well.
      EXPECT_EQ(std::multiset<std::string>(perMode.begin(), perMode.end()),
                std::multiset<std::string>(modes.begin(), modes.end()))
          << t;
    }
  }
}

// Finds the highest number in use for each letter and mode, and expects the counters table to hold
// exactly that number plus one for each, with nothing missing and nothing extra.
TEST_F(FixtureFile, ReferencesAreUniquePerLetterAndModeWithEachCounterAtTheNext) {
  // A counters table, its mode column, and the references it counts.
  struct Counted {
    const char* Counters;
    const char* ModeColumn;                                    // of the counters table
    std::vector<std::pair<const char*, const char*>> Records;  // table, its mode column ("" for one mode)
  };
  // The second text of a record table goes into the SELECT as it stands, so it may also be a
  // quoted constant: 'R' and 'M' give the two medicine tables the modes that
  // hv_medc_reference_type tells apart. The three bank tables share one set of counters, so a
  // reference may not occur twice across them.
  const std::vector<Counted> cases = {
      {"hv_book_reference", "disc", {{"hv_book_hist", "hv_book_hist_disc"}}},
      {"hv_comp_reference", "compwinepost", {{"hv_comp_hist", "hv_comp_hist_compwinepost"}}},
      {"hv_peop_reference", nullptr, {{"hv_peop_hist", ""}}},
      {"hv_docs_reference", "docspass_info", {{"hv_docs_hist", "hv_docs_hist_docspass_info"}}},
      {"hv_todo_reference", nullptr, {{"hv_todo_hist", ""}}},
      {"hv_plan_reference", nullptr, {{"hv_plan_hist", ""}}},
      {"hv_bank_reference", nullptr, {{"hv_bank_hist", ""}, {"hv_bank_acct", ""}, {"hv_bank_inst", ""}}},
      {"hv_medc_reference", "type", {{"hv_medc_recept", "'R'"}, {"hv_medc_hist", "'M'"}}},
  };
  // The match has to cover the whole text: "B-00000200" gives the letter B and the number 200.
  // Eight digits are at most 99999999, which fits the int that stoi returns.
  const std::regex shape("([A-Z])-([0-9]{8})");
  for (const Counted& c : cases) {
    SCOPED_TRACE(c.Counters);
    // Both collections stand outside the loop over the tables, so that tables sharing a counter
    // add to the same maximum and are checked for duplicates together.
    std::map<std::pair<std::string, std::string>, int> highest;  // letter and mode
    std::set<std::pair<std::string, std::string>> seen;          // reference and mode
    for (const auto& [table, mode] : c.Records) {
      const std::string t = table, m = mode;
      // The empty SQL text stands in for a missing mode, so the query has two columns in every
      // case and the key's mode is "" here and in the counters read below.
      const std::string modeSql = m.empty() ? "''" : m;
      User();
      dve::TDVEQuery& q = FDbs.Query("DBBrevane", Wide("SELECT " + t + "_reference, " + modeSql + " FROM " + t));
      q.Open();
      for (q.First(); !q.Eof(); q.Next()) {
        const std::string reference = Utf8(q.Fields(0)->AsString()), inMode = Utf8(q.Fields(1)->AsString());
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(reference, parts, shape)) << t << ": " << reference;
        EXPECT_TRUE(seen.insert({reference, inMode}).second) << t << ": " << reference << " twice in " << inMode;
        // A key met for the first time starts at 0, so the first reference sets the maximum.
        int& top = highest[{parts[1], inMode}];
        top = std::max(top, std::stoi(parts[2]));
      }
      q.Close();
    }
    std::map<std::pair<std::string, std::string>, int> counters;
    const std::string mode = c.ModeColumn ? std::string(c.Counters) + "_" + c.ModeColumn : "''";
    dve::TDVEQuery& q = FDbs.Query("DBBrevane", Wide("SELECT " + std::string(c.Counters) + "_char, " + mode + ", " +
                                                     c.Counters + "_numb FROM " + c.Counters));
    q.Open();
    // Counter rows are keyed like the maxima, by letter and mode. emplace refuses a second row
    // with the same key, which would leave open which of the two numbers counts.
    for (q.First(); !q.Eof(); q.Next())
      EXPECT_TRUE(counters
                      .emplace(std::pair{Utf8(q.Fields(0)->AsString()), Utf8(q.Fields(1)->AsString())},
                               q.Fields(2)->AsInteger())
                      .second);
    q.Close();
    // Without references and without counters both maps would be empty and compare as equal.
    ASSERT_FALSE(highest.empty());
    std::map<std::pair<std::string, std::string>, int> next;
    // The counter holds the next free number and not the last one used: if the highest reference
    // is 200, it has to be 201.
    for (const auto& [key, top] : highest) next[key] = top + 1;
    // Whole maps are compared, so a letter in use without its counter fails, and so does a counter
    // for a letter that no record has.
    EXPECT_EQ(counters, next);
  }
}

TEST_F(FixtureFile, DatesLieWithinTenYearsOfTheDayWithSomeAlertsDueOnIt) {
  const std::vector<std::pair<const char*, const char*>> dates = {
      {"hv_book_hist", "register_datetime"}, {"hv_book_hist", "lend_fromdate"},
      {"hv_comp_hist", "register_datetime"}, {"hv_imag_hist", "file_date"},
      {"hv_peop_hist", "register_datetime"}, {"hv_docs_hist", "docdate"},
      {"hv_docs_hist", "alert_date"},        {"hv_todo_hist", "alert_date"},
      {"hv_plan_hist", "datetime"},          {"hv_plan_hist", "register_datetime"},
      {"hv_bank_hist", "move_date"},         {"hv_medc_recept", "date_recept"},
      {"hv_medc_hist", "poso_date_begin"},
  };
  for (const auto& [table, column] : dates) {
    const std::string c = std::string(table) + "_" + column;
    User();
    // The smallest and the largest value bound all rows between them, so one query covers the
    // column. Nulls do not take part, and a column with nothing but nulls gives a null minimum,
    // which the assertion stops on.
    dve::TDVEQuery& q = FDbs.Query("DBBrevane", Wide("SELECT MIN(" + c + "), MAX(" + c + ") FROM " + table));
    q.Open();
    ASSERT_FALSE(q.Fields(0)->IsNull()) << c;
    // 3653 days are ten years with three leap days. The lower bound may be met and the upper one
    // may not; a time of day is the fraction of the value and counts in both comparisons.
    EXPECT_GE(q.Fields(0)->AsDateTime(), kToday - 3653) << c;
    EXPECT_LT(q.Fields(1)->AsDateTime(), kToday + 3653) << c;
    q.Close();
  }
  // Due today: document and to-do alerts, appointments and their calendar
  // rows.
  const std::string today = "'2026-03-01'";
  // TOSTRING reduces the value to its day, so an alert at some hour of 1 March counts as due on
  // it. The day is written out here and has to follow kToday if that changes.
  EXPECT_GT(Count("SELECT COUNT(*) FROM hv_docs_hist WHERE hv_docs_hist_alertyesno = TRUE AND "
                  "TOSTRING(hv_docs_hist_alert_date, 'YYYYMMDD') = '20260301'"),
            0);
  EXPECT_GT(Count("SELECT COUNT(*) FROM hv_todo_hist WHERE hv_todo_hist_alertyesno = TRUE AND "
                  "TOSTRING(hv_todo_hist_alert_date, 'YYYYMMDD') = '20260301'"),
            0);
  for (const char* catg : {"A", "D", "T"})
    EXPECT_GT(Count(std::string("SELECT COUNT(*) FROM hv_plan_hist WHERE hv_plan_hist_catg = '") + catg +
                    "' AND TOSTRING(hv_plan_hist_datetime, 'YYYYMMDD') = '20260301'"),
              0)
        << catg;
  // Amounts in whole cents.
  for (const std::string& amount : Column("SELECT hv_bank_hist_real_amount FROM hv_bank_hist")) {
    const double v = std::stod(amount) * 100.0;
    // Adding half a cent away from zero before the cast cuts off the fraction rounds negative
    // amounts rightly too: -1234 becomes -1234.5 and then -1234, where +0.5 would end at -1233.
    // The tolerance takes up the binary error of the multiplication.
    EXPECT_NEAR(v, static_cast<double>(static_cast<int64_t>(v + (v < 0 ? -0.5 : 0.5))), 1e-6) << amount;
  }
}

TEST_F(FixtureFile, NamesComeFromTheElevenLanguagesAccentsIncluded) {
  const std::vector<std::string> first = Column("SELECT hv_peop_hist_first1 FROM hv_peop_hist");
  // The set serves the look-ups by language; the vector stays beside it because the accented names
  // are counted by record, repeated names included.
  const std::set<std::string> names(first.begin(), first.end());
  for (const LanguageWords& l : AllLanguageWords()) {
    const bool used = std::any_of(l.FirstNames.begin(), l.FirstNames.end(),
                                  [&](const std::u16string& n) { return names.count(Utf8(n)) > 0; });
    EXPECT_TRUE(used) << l.Code;
  }
  EXPECT_EQ(AllLanguageWords().size(), 11u);
  const auto accented = [](const std::string& s) {
    // In UTF-8 every character beyond ASCII is made of bytes from 0x80 up, so one such byte marks
    // an accented text. The cast is needed because a plain char may be signed, and then it would
    // never reach 0x80.
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  };
  // More than 20 records have to be accented. The same number serves for the titles below,
  // although these come from the 600 records of three modes.
  EXPECT_GT(std::count_if(first.begin(), first.end(), accented), kRecords / 10);
  const std::vector<std::string> titles = Column("SELECT hv_book_hist_title FROM hv_book_hist");
  EXPECT_GT(std::count_if(titles.begin(), titles.end(), accented), kRecords / 10);
}

TEST_F(FixtureFile, IsTheMastersEncryptedFileWithTheSettingsOfAFirstStart) {
  // Nothing lies beside it: no journal, no work file, no master the
  // program's first start would take for an upgrade.
  std::vector<std::string> beside;
  // The list has to match exactly, so nothing may have been added to the shared folder yet. This
  // test therefore stands before PassesTheSchemaChecks, which makes its "master" folder there.
  for (const fs::directory_entry& f : fs::directory_iterator(FFolder->Path()))
    beside.push_back(f.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"Dovra.adb"});

  // The same file under a second name, with nullptr where User() leaves the last argument at its
  // default. The encryption can be asked for while the database is closed, and opening it this way
  // has to fail.
  dve::TDVEDatabase& plain = FDbs.Database("Plain", File(), 4096, nullptr);
  EXPECT_TRUE(plain.IsDatabaseEncrypted());
  EXPECT_ANY_THROW(plain.Open());

  EXPECT_EQ(Column("SELECT hv_syst_master_global_new FROM hv_syst_master"), std::vector<std::string>{"True"});
  EXPECT_EQ(Column("SELECT hv_syst_master_lang_code FROM hv_syst_master"), std::vector<std::string>{"EN"});
  // The shipped rows are the master's.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hv_syst_tables"),
            static_cast<int64_t>(ReadTableList(kSources / "schema/tables.txt").size()));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hv_peop_calendar"), 366);
}

TEST_F(FixtureFile, PassesTheSchemaChecks) {
  // Works on copies in a folder of their own, so that the file the other tests share stays as the
  // tool wrote it.
  const std::string master = FFolder->File("master/DvMaster.adb");
  fs::create_directory(FFolder->Path() / "master");
  fs::copy_file(DOVRA_TEST_MASTER, master);
  const std::string copy = FFolder->File("master/Dovra.adb");
  fs::copy_file(File(), copy);
  // In this test "DBBrevane" stands for the copy. User(), Column() and Count() would ask for the
  // same name with the shared file, so they are not used here.
  FDbs.Database("DBBrevane", copy, 4096).Open();
  FDbs.Database("DBHvMaster", master, 3072).Open();
  const ComponentsOpened found = OpenEveryComponent(FDbs, kSources);
  // An exact number, so that a component which is no longer found fails the test instead of going
  // unnoticed. It has to be changed when components are added or removed.
  EXPECT_EQ(found.Opened, 134);

  // The X tables keep their one row; the table list names every table of
  // the file.
  for (const ListedTable& t : ReadTableList(kSources / "schema/tables.txt")) {
    // hv_syst_tables is left out because it has a row for each table of the list, as the test
    // before this one checks, and not a single row.
    if (t.Kind != "X" || t.Name == "hv_syst_tables") continue;
    dve::TDVETable& table = FDbs.Table("DBBrevane", Wide(t.Name));
    table.Open();
    EXPECT_EQ(table.RecordCount(), 1) << t.Name;
    table.Close();
  }
}

// Reads all report rows, then builds each search the way the steps describe, opens it and compares
// its number of rows with a plain count on the table.
TEST_F(FixtureFile, SearchRowsOpenWithTheirLinesBoundsAndColumns) {
  User();
  // Every report row once per code and view.
  std::set<std::pair<std::string, std::string>> pairs;
  dve::TDVETable& repo = FDbs.Table("DBBrevane", u"hv_syst_repo");
  repo.Open();
  std::map<std::pair<std::string, std::string>, std::string> statements;
  for (repo.First(); !repo.Eof(); repo.Next()) {
    const std::pair<std::string, std::string> key = {Utf8(repo.FieldByName(u"hv_syst_repo_title")->AsString()),
                                                     Utf8(repo.FieldByName(u"hv_syst_repo_view")->AsString())};
    // insert tells whether the pair was new. The statements are looked up by code and view below,
    // and with two rows for one pair only the later statement would be kept.
    EXPECT_TRUE(pairs.insert(key).second) << key.first << " " << key.second;
    statements[key] = Utf8(repo.FieldByName(u"hv_syst_repo_sql")->AsString());
  }
  repo.Close();
  for (const char* help : {"RB9950", "RB9951", "RB9960"}) EXPECT_TRUE(statements.count({help, "help"})) << help;

  // The search steps of 9.110: report, view, the lines it adds, the columns
  // its key and title read, whether it takes the date window, and the rows
  // it finds.
  struct Step {
    const char* Code;
    const char* View;
    std::vector<std::string> Lines;
    std::vector<const char*> Columns;
    bool Window;
    std::string Expected;  // a count
  };
  const auto all = [](const std::string& from) { return "SELECT COUNT(*) FROM " + from; };
  // RB4010 stands here twice, once as it is and once with a further condition in front of its
  // order line. The fifteen steps therefore use fourteen different report rows.
  const std::vector<Step> steps = {
      {"RB1210",
       "book",
       {"order by ID"},
       {"ID", "Author", "Title"},
       false,
       all("hv_book_hist WHERE hv_book_hist_disc = 'book'")},
      {"RB1210",
       "disc",
       {"order by ID"},
       {"ID", "Author", "Title"},
       false,
       all("hv_book_hist WHERE hv_book_hist_disc = 'disc'")},
      {"RB1210",
       "film",
       {"order by ID"},
       {"ID", "Author", "Title"},
       false,
       all("hv_book_hist WHERE hv_book_hist_disc = 'film'")},
      {"RB8210",
       "comp",
       {"order by ID"},
       {"ID", "compdesc"},
       false,
       all("hv_comp_hist WHERE hv_comp_hist_compwinepost = 'comp'")},
      {"RB8210",
       "wine",
       {"order by ID"},
       {"ID", "compdesc"},
       false,
       all("hv_comp_hist WHERE hv_comp_hist_compwinepost = 'wine'")},
      {"RB8210",
       "post",
       {"order by ID"},
       {"ID", "compdesc"},
       false,
       all("hv_comp_hist WHERE hv_comp_hist_compwinepost = 'post'")},
      {"RB8210",
       "free",
       {"order by ID"},
       {"ID", "compdesc"},
       false,
       all("hv_comp_hist WHERE hv_comp_hist_compwinepost = 'free'")},
      {"RB6900", "imag", {"order by histid"}, {"histid", "FileDir", "myfiledate"}, true, all("hv_imag_hist")},
      {"RB2010", "peop", {"order by ID"}, {"ID", "FirstName", "LastName"}, false, all("hv_peop_hist")},
      {"RB3010",
       "docs",
       {"order by ID"},
       {"ID", "DocumentDescription"},
       true,
       all("hv_docs_hist WHERE hv_docs_hist_docspass_info = 'D'")},
      {"RB3510",
       "pass",
       {"order by ID"},
       {"ID", "PassDescription"},
       false,
       all("hv_docs_hist WHERE hv_docs_hist_docspass_info = 'Q'")},
      {"RB4010", "todo", {"order by ID"}, {"ID", "Description"}, false, all("hv_todo_hist")},
      {"RB4010",
       "todo",
       {" AND hv_todo_hist_outstand = true ", "order by ID"},
       {"ID", "Description"},
       false,
       all("hv_todo_hist WHERE hv_todo_hist_outstand = TRUE")},
      {"RB5701", "bank", {"order by ID"}, {"ID", "instname"}, false, all("hv_bank_inst")},
      {"RB5601", "bank", {"order by ID"}, {"ID", "acctdesc"}, false, all("hv_bank_acct")},
  };
  // The date window: 1800 months before the day at 00:00:00, 600 after at
  // 23:59:59.
  const std::time_t now = std::time(nullptr);
  // The window is laid around the clock's day and not around kToday. It reaches back 150 years and
  // ahead 50, so the fixture's dates, within ten years of kToday, lie inside it, and the expected
  // counts need no date condition.
  std::tm local{};
  localtime_r(&now, &local);
  const int y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
  const auto stamp = [&](int months, const char* time) {
    // Counts months from zero, so that division and remainder give year and month back. From March
    // 2026, 600 months on: 2026 * 12 + 2 + 600 = 24914, which is the year 2076 with remainder 2,
    // and so March again.
    const int total = y * 12 + (m - 1) + months;
    const int year = total / 12, month = total % 12 + 1;
    // The day may not exist in the month reached: 29 February 2028 less 1800 months falls in 1878,
    // which has no such day, and becomes the 28th.
    const int day = std::min(d, platform::DaysInAMonth(year, month));
    // Eight digits of the day, six of the time and the closing zero make 15 characters.
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d%s", year, month, day, time);
    return std::string(text);
  };
  std::set<std::pair<std::string, std::string>> searched;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.Code) + " " + s.View);
    searched.insert({s.Code, s.View});
    // Checked before the look-up below, because operator[] would add an empty statement for a
    // missing row and the query would fail with a less telling error.
    ASSERT_TRUE(statements.count({s.Code, s.View}));
    // The work query: the statement as its first line, the step's lines after.
    dve::TDVEQuery& q = FDbs.Query("DBBrevane", u"");
    q.SQL().Clear();
    q.SQL().Add(Wide(statements[{s.Code, s.View}]), false);
    for (const std::string& line : s.Lines) q.SQL().Add(Wide(line), false);
    if (s.Window) {
      // The statement has to have exactly two parameters before they are reached by index: the
      // first is the start of the window and the second its end, both given as text like
      // 20760301235959.
      ASSERT_EQ(q.Params().Count(), 2);
      q.Params()[0]->SetAsWideString(Wide(stamp(-1800, "000000")));
      q.Params()[1]->SetAsWideString(Wide(stamp(600, "235959")));
    }
    // Stops the test at a statement that does not open, as the columns and the row count below
    // need an open query.
    ASSERT_NO_THROW(q.Open());
    for (const char* column : s.Columns) EXPECT_NE(q.FindField(Wide(column)), nullptr) << column;
    // Count runs a query of its own while q is still open, and q is read again afterwards, so the
    // two have to be separate query objects.
    const int64_t expected = Count(s.Expected);
    // Without this a search that finds nothing would agree with a table that holds nothing.
    EXPECT_GT(expected, 0);
    EXPECT_EQ(q.RecordCount(), expected);
    q.Close();
  }
  // The fourteen search rows are all there is beside the help rows.
  EXPECT_EQ(searched.size(), 14u);
  // 14 search rows and the 3 help rows make 17. A report row added to the master fails here until
  // a step, or the number of help rows, takes it in.
  EXPECT_EQ(pairs.size(), searched.size() + 3);
}

TEST_F(FixtureFile, NoRecordHasACoverWithoutAContainer) {
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hv_book_hist WHERE hv_book_hist_image_yn = true"), 0);
}

// Makes a small database with a container in a folder of its own, since the shared file is made
// without covers. It then compares the records flagged as having a cover with the names stored in
// the container.
TEST(Fixture, OneRecordInTenOfEachModeHasItsCoverInTheContainer) {
  ScratchFolder folder;
  const std::string covers = folder.File("Dovra_img.cfs");
  const ToolRun made = Fixture(folder.File("Dovra.adb"),
                               {"--seed", "1", "--records", "30", "--covers", covers, "--covers-password", "pw"});
  ASSERT_EQ(made.Code, 0) << made.Err;
  // The tool may not leave a container under this working name once it has succeeded.
  EXPECT_FALSE(fs::exists(covers + ".new"));
  Databases dbs;
  dve::TDVEDatabase& user = dbs.Database("DBBrevane", folder.File("Dovra.adb"), 4096);
  user.Open();
  dve::TDVEQuery& q = dbs.Query(
      "DBBrevane",
      u"SELECT hv_book_hist_disc, hv_book_hist_reference FROM hv_book_hist WHERE hv_book_hist_image_yn = true");
  q.Open();
  std::set<std::string> flagged;
  // A picture's name is its record's mode and reference in lower case: a film with the reference
  // F-00000006 has film_f-00000006.jpg.
  for (q.First(); !q.Eof(); q.Next())
    flagged.insert(Utf8(platform::LowerCaseWide(q.Fields(0)->AsString() + u"_" + q.Fields(1)->AsString() + u".jpg")));
  q.Close();
  EXPECT_EQ(flagged.size(), 9u);  // records 6, 16 and 26 of each mode
  // Opened with the password that was given to the tool, so the test also shows that the container
  // was written with it.
  cfs::TContainerFileSystem container(covers, platform::fmOpenReadWrite, "pw", "", "", cfs::cfsNone);
  std::set<std::string> stored;
  cfs::TSearchRec f;
  // FindFirst and FindNext return 0 as long as they find an entry; any other value ends the loop,
  // and FindClose then ends the search.
  for (int32_t r = container.FindFirst("*.*", cfs::faAnyFile, f); r == 0; r = container.FindNext(f)) {
    stored.insert(f.Name);
    EXPECT_GT(f.Size, 100) << f.Name;
    EXPECT_LE(f.Size, 50000) << f.Name;
  }
  container.FindClose(f);
  // Equal sets work both ways: no flagged record lacks its picture, and no picture is stored
  // without a flagged record.
  EXPECT_EQ(stored, flagged);
  // The pictures are JPEGs.
  for (const std::string& name : stored) {
    cfs::TCFSFileStream s(&container, name, cfs::kOpenRead, "", "", "", cfs::cfsNone);
    // A JPEG begins with the start marker FF D8, and the FF after it opens the next marker, so
    // three bytes are enough to know one.
    uint8_t head[3] = {};
    ASSERT_EQ(s.Read(head, 3), 3);
    EXPECT_EQ(head[0], 0xFF);
    EXPECT_EQ(head[1], 0xD8);
    EXPECT_EQ(head[2], 0xFF);
  }
}

TEST(Fixture, DependsOnlyOnTheSeedTheCountTheDayAndTheMaster) {
  ScratchFolder folder;
  // Makes a database and returns what dvmaster's dump prints for it, so contents are compared and
  // not the bytes of the files. The checks inside are EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  const auto dump = [&](const std::string& name, const std::vector<std::string>& options) {
    const ToolRun made = Fixture(folder.File(name), options);
    EXPECT_EQ(made.Code, 0) << made.Err;
    const ToolRun d = RunTool(DVMASTER_PATH, {"dump", folder.File(name)});
    EXPECT_EQ(d.Code, 0) << d.Err;
    return d.Out;
  };
  const std::vector<std::string> base = {"--seed", "1", "--records", "20"};
  const std::string first = dump("a.adb", base);
  // The same options under another file name have to give the same dump, so nothing in the content
  // may come from the clock or from the name of the output.
  EXPECT_EQ(dump("b.adb", base), first);
  // The seed alone differs here, and the day alone in the next call. Without these two, a tool
  // that ignored its options would pass the comparison above.
  EXPECT_NE(dump("c.adb", {"--seed", "2", "--records", "20"}), first);
  EXPECT_NE(dump("d.adb", {"--seed", "1", "--records", "20", "--today", "2026-03-02"}), first);
  // An existing file is replaced.
  EXPECT_EQ(dump("a.adb", base), first);
}

// Runs the tool with calls it has to refuse. Each time it checks the exit code, a telling piece of
// the message, and that the output folder is still empty.
TEST(Fixture, RefusesWhatItCannotDoAndLeavesNoFileBehind) {
  ScratchFolder folder;
  const std::string out = folder.File("Dovra.adb");
  struct Case {
    std::vector<std::string> Args;
    const char* Says;
  };
  // The refusals come from different depths. "x1" and the two dates fail while the options are
  // read: 30 February has the right form but does not exist, and "1.3.2026" has the wrong form.
  // "0" is a valid whole number to the option reader, so it is refused only later, as is the
  // master that does not exist.
  const std::vector<Case> cases = {
      {{DOVRA_TEST_MASTER, out}, "--seed"},
      {{DOVRA_TEST_MASTER, out, "--seed", "x1"}, "--seed"},
      {{DOVRA_TEST_MASTER, out, "--seed", "1", "--records", "0"}, "--records"},
      {{DOVRA_TEST_MASTER, out, "--seed", "1", "--today", "2026-02-30"}, "--today"},
      {{DOVRA_TEST_MASTER, out, "--seed", "1", "--today", "1.3.2026"}, "--today"},
      {{folder.File("none.adb"), out, "--seed", "1"}, "none.adb"},
      {{DOVRA_TEST_MASTER}, "OUT"},
      {{DOVRA_TEST_MASTER, out, "--seed", "1", "--covers", folder.File("c.cfs")}, "--covers-password"},
      {{DOVRA_TEST_MASTER, out, "--seed", "1", "--covers-password", "pw"}, "--covers"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(DVFIXTURE_PATH, c.Args);
    EXPECT_NE(run.Code, 0) << c.Says;
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    // An empty folder after every case also means that the next one starts from the same state.
    EXPECT_TRUE(fs::is_empty(folder.Path())) << c.Says;
  }

  // A master beside OUT: the program would upgrade the test database from
  // it.
  fs::copy_file(DOVRA_TEST_MASTER, folder.File("DvMaster.adb"));
  // Stands after the loop because the folder now holds a master and is no longer empty. The
  // options are valid in themselves, so the refusal can only come from the file lying beside the
  // output, which the message has to name.
  const ToolRun beside = Fixture(out, {"--seed", "1", "--records", "1"});
  EXPECT_NE(beside.Code, 0);
  EXPECT_NE(beside.Err.find("DvMaster.adb"), std::string::npos) << beside.Err;
  // Only the output is looked for, as the copied master rightly stays in the folder.
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace dvfixture

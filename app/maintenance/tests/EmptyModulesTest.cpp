// The emptying of chosen modules over a copy of the built master and a
// container of pictures of several modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/maintenance/EmptyModules.h"
#include "app/system/tests/SystemTesting.h"
#include "container/ContainerFileSystem.h"
#include "engine/components/DVEDatabase.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"

namespace dovra::testing {
namespace {

const std::string kPassword = "secret";

// where is given without its keyword; left empty, the whole table is counted.
size_t Count(const std::u16string& table, const std::u16string& where = {}) {
  const std::vector<std::u16string> rows =
      SelectRows(u"SELECT COUNT(*) FROM " + table + (where.empty() ? u"" : u" WHERE " + where));
  return rows.empty() ? 0 : std::stoul(Utf8(rows.front()));
}

std::u16string Setting(const std::u16string& field) {
  const std::vector<std::u16string> rows = SelectRows(u"SELECT " + field + u" FROM hv_syst_master");
  return rows.empty() ? u"" : rows.front();
}

// The comparison is exact, capitals included: "CxBook" but "Cxdisc". An unknown box fails the test
// and still returns 0, which is the index of CxBook, so the test can run on.
size_t IndexOf(const char16_t* box) {
  const std::vector<TModuleToEmpty>& modules = ModulesToEmpty();
  for (size_t i = 0; i < modules.size(); ++i)
    if (std::u16string_view(modules[i].Box) == box) return i;
  ADD_FAILURE() << Utf8(box);
  return 0;
}

// A database and a container with rows and pictures of several modules.
struct TWorld {
  // The initializers follow the order in which the members are declared: file needs data, and dm
  // needs file. On destruction the container goes first, then dm, and the folder after them.
  TWorld()
      : file(CopyOfMaster(data, "Dovra.adb")),
        dm(OpenSystemData(file, true)),
        containerFile((data.Path() / "Dovra_img.cfs").string()) {
    // Three modules share these tables and are told apart by this value. With one row each, a
    // count of 3 falls to 2 when one module is emptied.
    for (const char16_t* m : {u"book", u"disc", u"film"}) {
      ExecuteSql(u"INSERT INTO hv_book_hist (hv_book_hist_disc) VALUES ('" + std::u16string(m) + u"')");
      ExecuteSql(u"INSERT INTO hv_book_author (hv_book_author_desc, hv_book_author_disc) VALUES ('A', '" +
                 std::u16string(m) + u"')");
      ExecuteSql(u"INSERT INTO hv_syst_alert (hv_syst_alert_view) VALUES ('" + std::u16string(m) + u"')");
    }
    ExecuteSql(u"INSERT INTO hv_book_import (hv_book_import_author) VALUES ('staged')");
    // Four categories share the plan table, so emptying a module that owns one of them must leave
    // the other three.
    for (const char16_t* c : {u"D", u"Q", u"A", u"P"})
      ExecuteSql(u"INSERT INTO hv_plan_hist (hv_plan_hist_catg) VALUES ('" + std::u16string(c) + u"')");
    for (const char16_t* k : {u"D", u"Q"})
      ExecuteSql(u"INSERT INTO hv_docs_hist (hv_docs_hist_docspass_info) VALUES ('" + std::u16string(k) + u"')");
    for (const char16_t* v : {u"docs", u"pass", u"plan"})
      ExecuteSql(u"INSERT INTO hv_syst_alert (hv_syst_alert_view) VALUES ('" + std::u16string(v) + u"')");
    ExecuteSql(u"INSERT INTO hv_medc_usage (hv_medc_usage_alarm_done) VALUES (TRUE)");
    ExecuteSql(u"INSERT INTO hv_medc_hist (hv_medc_hist_desc) VALUES ('Pill')");
    ExecuteSql(u"INSERT INTO hv_bank_acct (hv_bank_acct_desc) VALUES ('Account')");
    ExecuteSql(u"INSERT INTO hv_comp_hist (hv_comp_hist_compwinepost) VALUES ('comp')");
    ExecuteSql(u"INSERT INTO hv_comp_hist (hv_comp_hist_compwinepost) VALUES ('wine')");
    // The values 5 and 1 differ from the 0 and the default times that emptying writes, so a reset
    // field can be told from an untouched one.
    std::u16string layouts;
    for (const TModuleToEmpty& m : ModulesToEmpty())
      if (m.LayoutField) layouts += (layouts.empty() ? u"" : u", ") + std::u16string(m.LayoutField) + u" = 5";
    // The comma in front relies on the loop above having added at least one layout field.
    for (const TIntakeTime& t : DefaultIntakeTimes()) layouts += u", " + std::u16string(t.Field) + u" = 1";
    ExecuteSql(u"UPDATE hv_syst_master SET " + layouts);
    container =
        std::make_unique<cfs::TContainerFileSystem>(containerFile, platform::fmCreate, kPassword, "", "", cfs::cfsNone);
    // books_1.jpg and compx_1.jpg begin like the pictures of book and comp but belong to neither,
    // so matching by the bare prefix, without the underscore, would show up as a missing file.
    for (const char* name : {"book_1.jpg", "books_1.jpg", "disc_1.jpg", "comp_1.jpg", "compx_1.jpg", "peop_1.jpg"}) {
      cfs::TCFSFileStream stream(container.get(), std::string("\\") + name, cfs::kModeCreate, "", "", "", cfs::cfsNone);
      const std::string bytes(1000, 'p');
      stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
  }
  // Most links only note that they were called, so a test can check how often and with what. They
  // hold this, so they must not be used after the TWorld is gone.
  TEmptyModulesLinks Links() {
    // The comma operator counts the call first and then returns a successful outcome.
    return {.Backup = [this] { return ++backups, TFileOutcome{.Done = true, .Reason = {}}; },
            .Database = [this] { return dm->DovraDataBase; },
            .Container = [this] { return container.get(); },
            .Reminders = [this](const std::u16string& kind) { reminders.push_back(Utf8(kind)); },
            .MedicationUsage = [this] { ++usages; },
            .Compact = {},
            .Now = [] { return platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(12, 0, 0, 0); },
            .Progress = {}};
  }
  std::vector<std::string> Pictures() {
    std::vector<std::string> names;
    for (const char* name : {"book_1.jpg", "books_1.jpg", "disc_1.jpg", "comp_1.jpg", "compx_1.jpg", "peop_1.jpg"})
      if (container->FileExists(std::string("\\") + name)) names.push_back(name);
    return names;
  }
  ScratchFolder data;
  std::string file;
  std::unique_ptr<Tdm9000> dm;
  std::string containerFile;
  std::unique_ptr<cfs::TContainerFileSystem> container;
  int backups = 0, usages = 0;
  std::vector<std::string> reminders;
};

TEST(EmptyModulesTest, TheTableHoldsTheFifteenModulesInTheirOrder) {
  std::u16string boxes;
  for (const TModuleToEmpty& m : ModulesToEmpty()) boxes += std::u16string(m.Box) + u" ";
  EXPECT_EQ(
      Utf8(boxes),
      "CxBook Cxdisc Cxfilm Cxpeop cximag Cxdocs Cxpass Cxtodo Cxmedc Cxbank Cxplan Cxcomp Cxwine Cxpost cxfree ");
  const TModuleToEmpty& book = ModulesToEmpty()[0];
  ASSERT_EQ(book.Statements.size(), 15u);
  // The staging table is emptied without a WHERE, so its row goes although it names no module; the
  // music case below expects the same.
  EXPECT_EQ(Utf8(book.Statements[5]), "DELETE FROM hv_book_import");
  EXPECT_EQ(Utf8(book.Statements[13]), "DELETE FROM hv_syst_alert WHERE hv_syst_alert_view = 'book'");
  EXPECT_EQ(Utf8(book.Statements[14]), "DELETE FROM hv_syst_like WHERE hv_syst_like_link = 'book'");
}

TEST(EmptyModulesTest, EachModuleTakesItsRowsFilesAndSettingsOnly) {
  auto w = std::make_unique<TWorld>();
  // Boxes are the modules to empty, Check looks at the tables afterwards, Reminders lists the
  // kinds told in their exact order, and Pictures names the files that must be left, in any order.
  struct Case {
    const char* Name;
    std::vector<const char16_t*> Boxes;
    std::function<void()> Check;
    std::vector<std::string> Reminders;
    std::vector<std::string> Pictures;
  };
  // Taken once before the first case; it holds for the later ones too, as each TWorld creates the
  // same pictures.
  const std::vector<std::string> allPictures = w->Pictures();
  const Case cases[] = {
      {"music alone",
       {u"Cxdisc"},
       [] {
         EXPECT_EQ(Count(u"hv_book_import"), 0u) << "the staging is shared";
         EXPECT_EQ(Count(u"hv_book_hist"), 2u);
         EXPECT_EQ(Count(u"hv_book_hist", u"hv_book_hist_disc = 'disc'"), 0u);
         EXPECT_EQ(Count(u"hv_book_author", u"hv_book_author_disc = 'disc'"), 0u);
         EXPECT_EQ(Count(u"hv_syst_alert", u"hv_syst_alert_view = 'disc'"), 0u);
         EXPECT_EQ(Count(u"hv_syst_alert", u"hv_syst_alert_view = 'book'"), 1u);
         EXPECT_EQ(Setting(u"hv_syst_master_last_order_disc"), u"0");
         EXPECT_EQ(Setting(u"hv_syst_master_last_order_book"), u"5");
       },
       {"book"},
       {"book_1.jpg", "books_1.jpg", "comp_1.jpg", "compx_1.jpg", "peop_1.jpg"}},
      {"passwords",
       {u"Cxpass"},
       [] {
         EXPECT_EQ(Count(u"hv_plan_hist", u"hv_plan_hist_catg = 'Q'"), 0u);
         // Of the four rows 'D', 'Q', 'A' and 'P' the passwords own 'Q', which leaves three.
         EXPECT_EQ(Count(u"hv_plan_hist"), 3u);
         EXPECT_EQ(Count(u"hv_docs_hist"), 1u);
         EXPECT_EQ(Count(u"hv_syst_alert", u"hv_syst_alert_view = 'pass'"), 0u);
         EXPECT_EQ(Count(u"hv_syst_alert", u"hv_syst_alert_view = 'docs'"), 1u);
       },
       {"docs"},
       allPictures},
      {"medication",
       {u"Cxmedc"},
       [] {
         EXPECT_EQ(Count(u"hv_medc_usage"), 0u);
         EXPECT_EQ(Count(u"hv_medc_hist"), 0u);
         // TWorld set these times to 1, so finding the defaults shows that they were written
         // again.
         for (const TIntakeTime& t : DefaultIntakeTimes())
           EXPECT_EQ(Setting(t.Field), platform::IntToStr(t.Time)) << Utf8(t.Field);
         EXPECT_EQ(Setting(u"hv_syst_master_last_order_medc"), u"0");
       },
       {"medc"},
       allPictures},
      {"pictures",
       {u"cximag"},
       [] {
         // Emptying this module must leave the layout settings of the others at the 5 that TWorld
         // gave them.
         for (const TModuleToEmpty& m : ModulesToEmpty())
           if (m.LayoutField) {
             EXPECT_EQ(Setting(m.LayoutField), u"5") << Utf8(m.LayoutField);
           }
       },
       {"imag"},
       allPictures},
      {"bank",
       {u"Cxbank"},
       [] {
         EXPECT_EQ(Count(u"hv_bank_acct"), 0u);
         EXPECT_EQ(Setting(u"hv_syst_master_last_order_bank"), u"0");
       },
       {},
       allPictures},
      {"the computer collection",
       {u"Cxcomp"},
       [] {
         // The computer and wine rows share one table, so one of the two is left and the next
         // check shows which.
         EXPECT_EQ(Count(u"hv_comp_hist"), 1u);
         EXPECT_EQ(Count(u"hv_comp_hist", u"hv_comp_hist_compwinepost = 'wine'"), 1u);
       },
       {},
       {"book_1.jpg", "books_1.jpg", "disc_1.jpg", "compx_1.jpg", "peop_1.jpg"}},
      {"three at once",
       {u"CxBook", u"Cxpeop", u"Cxtodo"},
       [] {
         EXPECT_EQ(Count(u"hv_book_hist"), 2u);
         // The plan's 'P' row goes with these three modules, although the plan itself is not
         // chosen.
         EXPECT_EQ(Count(u"hv_plan_hist", u"hv_plan_hist_catg = 'P'"), 0u);
       },
       {"book", "peop", "todo"},
       {"disc_1.jpg", "books_1.jpg", "comp_1.jpg", "compx_1.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<size_t> chosen;
    for (const char16_t* box : c.Boxes) chosen.push_back(IndexOf(box));
    const TFileOutcome done = EmptyModules(w->Links(), chosen);
    ASSERT_TRUE(done.Done) << Utf8(done.Reason);
    // One backup serves the whole run, also when three modules are chosen.
    EXPECT_EQ(w->backups, 1);
    // The std::string on one side makes this compare the text; two char pointers would compare
    // addresses.
    EXPECT_EQ(w->usages, c.Name == std::string("medication") ? 1 : 0);
    c.Check();
    EXPECT_EQ(w->reminders, c.Reminders);
    std::vector<std::string> expected = c.Pictures;
    // Both lists are sorted because the cases name their pictures in no set order, unlike the
    // reminders above.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> found = w->Pictures();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(Setting(u"hv_syst_master_clean_last"), u"3/5/2016 12:00:00 PM");
    // The next case starts from the same database and pictures.
    w.reset();
    // The reset above matters: assignment alone would build the new TWorld, and open its database,
    // while the old one was still open.
    w = std::make_unique<TWorld>();
  }
}

// A module's main table goes in batches, progress told before each.
TEST(EmptyModulesTest, ABigTableGoesInBatchesWithProgressBeforeEach) {
  auto w = std::make_unique<TWorld>();
  // With the row from TWorld this makes ten rows for the books and ten for the discs.
  for (int i = 0; i < 9; ++i)
    for (const char16_t* m : {u"book", u"disc"})
      ExecuteSql(u"INSERT INTO hv_book_hist (hv_book_hist_disc) VALUES ('" + std::u16string(m) + u"')");
  const size_t book = IndexOf(u"CxBook");
  // hv_book_hist is the books' fifth statement.
  ASSERT_EQ(Utf8(ModulesToEmpty()[book].Statements[4]), "DELETE FROM hv_book_hist WHERE hv_book_hist_disc = 'book'");
  std::vector<size_t> left;  // the books' rows of hv_book_hist at each step of the statement
  std::vector<size_t> statements;
  DeleteModuleRows(
      *w->dm->DovraDataBase, {book},
      [&](size_t module, size_t statement) {
        EXPECT_EQ(module, book);
        statements.push_back(statement);
        // The statements are numbered from 1, so 5 is the one at index 4. Batches of exactly three
        // would give 10, 7, 4 and 1 rows left, which is four steps.
        if (statement == 5) left.push_back(Count(u"hv_book_hist", u"hv_book_hist_disc = 'book'"));
      },
      3);
  // Ten rows of the books, about three a batch: at least four steps, each
  // with fewer rows left, and no statement's step before the one ahead.
  ASSERT_GE(left.size(), 4u);
  EXPECT_EQ(left.front(), 10u);
  for (size_t i = 1; i < left.size(); ++i) EXPECT_LT(left[i], left[i - 1]);
  EXPECT_TRUE(std::is_sorted(statements.begin(), statements.end()));
  EXPECT_EQ(statements.front(), 0u);
  // The last number equals the count of statements: 0 is the module's start, and 1 to 15 are the
  // books' statements.
  EXPECT_EQ(statements.back(), ModulesToEmpty()[book].Statements.size());
  EXPECT_EQ(std::count(statements.begin(), statements.end(), 1u), 1) << "three rows of authors: one step";
  EXPECT_EQ(Count(u"hv_book_hist", u"hv_book_hist_disc = 'book'"), 0u);
  EXPECT_EQ(Count(u"hv_book_hist", u"hv_book_hist_disc = 'disc'"), 10u);
  EXPECT_EQ(Count(u"hv_book_hist", u"hv_book_hist_disc = 'film'"), 1u);

  // The command tells each module at every step and the last one through
  // the clean-up after it.
  w.reset();
  w = std::make_unique<TWorld>();
  std::vector<size_t> told;
  TEmptyModulesLinks links = w->Links();
  links.Progress = [&](size_t module) { told.push_back(module); };
  const size_t bank = IndexOf(u"Cxbank");
  ASSERT_TRUE(EmptyModules(links, {book, bank}).Done);
  const size_t books = static_cast<size_t>(std::count(told.begin(), told.end(), book));
  // Fifteen statements and the start make 16 reports; batches may add more, so this is a lower
  // bound.
  EXPECT_GE(books, ModulesToEmpty()[book].Statements.size() + 1);
  // Its own start and statements, then at least the clean-up's last three.
  EXPECT_GE(static_cast<size_t>(std::count(told.begin(), told.end(), bank)),
            ModulesToEmpty()[bank].Statements.size() + 4);
  // All reports for the books must come before the first one for the bank; a mix of the two would
  // fail here.
  EXPECT_TRUE(std::is_partitioned(told.begin(), told.end(), [&](size_t m) { return m == book; }));
}

TEST(EmptyModulesTest, AFailingStatementKeepsEveryRowAfterTheBackupAndNoBoxMeansNoBackup) {
  auto w = std::make_unique<TWorld>();
  // An empty choice counts as done and ends before the backup.
  EXPECT_TRUE(EmptyModules(w->Links(), {}).Done);
  EXPECT_EQ(w->backups, 0);
  // The books' third statement meets a table that is not there.
  ExecuteSql(u"DROP TABLE hv_book_content");
  const std::vector<std::string> pictures = w->Pictures();
  // Nothing is wrong with the medication's own tables. Its row must stay too, since the chosen
  // modules are emptied together or not at all.
  const TFileOutcome done = EmptyModules(w->Links(), {IndexOf(u"CxBook"), IndexOf(u"Cxmedc")});
  EXPECT_FALSE(done.Done);
  EXPECT_FALSE(done.Reason.empty());
  EXPECT_EQ(w->backups, 1);
  EXPECT_FALSE(w->dm->DovraDataBase->InTransaction());
  EXPECT_EQ(Count(u"hv_book_hist"), 3u);
  EXPECT_EQ(Count(u"hv_book_author"), 3u) << "the first statements are rolled back";
  EXPECT_EQ(Count(u"hv_medc_usage"), 1u);
  EXPECT_EQ(Setting(u"hv_syst_master_last_order_book"), u"5");
  // The time of the backup is stored apart from the deletions, so rolling those back does not take
  // it away.
  EXPECT_EQ(Setting(u"hv_syst_master_backup_last"), u"3/5/2016 12:00:00 PM") << "the backup was made";
  // Pictures and reminders must not be touched when the rows could not be deleted, or the kept
  // records would lose them.
  EXPECT_EQ(w->Pictures(), pictures);
  EXPECT_TRUE(w->reminders.empty());
}

TEST(EmptyModulesTest, ADeathAtAnyWriteLeavesEveryRowOrTheModulesEmptied) {
  const std::vector<size_t> chosen = {IndexOf(u"CxBook"), IndexOf(u"Cxmedc")};
  // Joins three counts and two settings into one text. TWorld starts with "3 3 1 5" and the noon
  // time; emptying both modules gives "2 2 0 0 1300", as the disc and film rows stay.
  const auto state = [] {
    return std::to_string(Count(u"hv_book_hist")) + " " + std::to_string(Count(u"hv_book_author")) + " " +
           std::to_string(Count(u"hv_medc_usage")) + " " + Utf8(Setting(u"hv_syst_master_last_order_book")) + " " +
           Utf8(Setting(u"hv_syst_master_medc_noon_time"));
  };
  int points = 0;
  // Tries writes 1 to 8 one by one, then 10, 12, 15 and on, until a run needs fewer than n.
  for (int n = 1;; n += std::max(1, n / 4)) {
    SCOPED_TRACE("death at write " + std::to_string(n));
    auto w = std::make_unique<TWorld>();
    const std::string before = state();
    // dm is closed here and opened again inside the block, so that its writes go through faults.
    // The container was opened before and takes no part.
    w->dm.reset();
    int64_t writes = 0;
    {
      platform::testing::TFaultInjectionFileSystem faults;
      platform::TActiveFileSystemScope scope(faults);
      w->dm = OpenSystemData(w->file, true);
      faults.DieAtWrite(n);
      try {
        // Called directly, without the backup and the clean-up of EmptyModules, so the writes
        // counted are those of the deletion alone.
        DeleteModuleRows(*w->dm->DovraDataBase, chosen);
      } catch (const std::exception&) {
        // What a dying process meets matters no more.
      }
      // Taken before the database closes, whose own writes must not decide whether the death was
      // met.
      writes = faults.Writes();
      try {
        w->dm.reset();
      } catch (const std::exception&) {
      }
      w->dm.reset();
      if (writes >= n) {
        EXPECT_TRUE(faults.Crash());
      }
    }
    w->dm = OpenSystemData(w->file, true);
    const std::string after = state();
    // The run finished before write n, so nothing but the emptied state is right, and the loop can
    // end.
    if (writes < n) {
      EXPECT_EQ(after, "2 2 0 0 1300");
      break;
    }
    ++points;
    EXPECT_TRUE(after == before || after == "2 2 0 0 1300") << after;
  }
  EXPECT_GE(points, 3);
}

}  // namespace
}  // namespace dovra::testing

// Opening and closing every table of the data modules on a copy of the
// built master: the order, the alerts' clean-up, the fourth collection's
// settings row, the switched-off languages, and what a second run does.
#include <map>

#include "app/modules/pictures/hv9010.h"
#include "app/startup/Tables.h"
#include "app/startup/tests/StartupTesting.h"
#include "data/ComponentList.h"
#include "platform/db/Fields.h"
#include "platform/vcl/Menus.h"

namespace dovra::testing {
namespace {

// A test may change the copied master by SQL before the modules' tables are opened: the modules
// are made by the first call that needs them, and each test runs proc_Global_Open_Tables itself.
class TablesTest : public StartupFixture {
 protected:
  void SetUp() override {
    file = CopyOfMaster(folder, "Dovra.adb");
    Ensure<vcl::TPanel>(*window, u"pn_bott_hint");
    window->vgb_texts_active = true;
  }
  // The modules go here, while the window and the scratch folder holding their database file still
  // exist.
  void TearDown() override { modules.reset(); }
  // Repeated calls do nothing, so the helpers below can call it freely. Loading the texts leaves
  // their table open, which the opening order test has to allow for.
  void Open() {
    if (modules) return;
    modules = std::make_unique<TDataModules>(file);
    window->proc_load_multi_language(u"EN");  // the master's texts
  }
  // The query has no owner and dies on return, so it adds no open data set to the modules under
  // test.
  void Exec(const std::u16string& sql) {
    Open();
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(sql);
    q.ExecSQL();
  }
  // The condition goes into the SQL as it stands, so the caller writes its own quotes. An empty
  // one counts the whole table.
  int32_t Count(const std::u16string& table, const std::u16string& where = u"") {
    Open();
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(u"SELECT COUNT(*) AS n FROM " + table + (where.empty() ? u"" : u" WHERE " + where));
    q.Open();
    return q.Fields().Fields(0)->AsInteger();
  }
  // Needs the modules to exist already, so call it after an Exec or Open. The handlers write to
  // this fixture's opened and order, and a set that is active beforehand leaves no trace in
  // either.
  void CountOpenings() {
    for (const TOpenedComponent& e : OpeningOrder()) {
      // An entry without a module is the alerts' clean-up, which has no data set to hook.
      if (!e.Module) continue;
      platform::TDataSet& set = OpenedComponent(e);
      set.AfterOpen = [this, name = std::u16string(e.Component)](platform::TDataSet*) {
        ++opened[name];
        order.push_back(name);
      };
    }
  }
  bool LanguageEnabled(const std::u16string& code) {
    return window->Get<vcl::TMenuItem>(u"mm_tool_lang_" + code).Enabled();
  }

  ScratchFolder folder;
  std::string file;
  std::unique_ptr<TDataModules> modules;
  // How often each component opened. Together with order it shows both a double opening and a
  // wrong sequence.
  std::map<std::u16string, int> opened;
  std::vector<std::u16string> order;
};

TEST(TablesOrder, TheOpeningIsTheComponentsListsOrder) {
  std::vector<std::string> listed;
  for (const TComponentEntry& e :
       ReadComponentList(std::string(DOVRA_TEST_SOURCE_DIR) + "/schema/components.tsv", "components.tsv")) {
    if (e.Use == "run") listed.push_back("clean-up");
    // The first three characters of the listed module name give way to "dm": a name ending in 9010
    // after them becomes dm9010.
    if (e.Use == "open") listed.push_back("dm" + e.Module.substr(3) + "." + e.Component);
  }
  std::vector<std::string> ours;
  for (const TOpenedComponent& e : OpeningOrder())
    ours.push_back(e.Module ? Utf8(e.Module) + "." + Utf8(e.Component) : "clean-up");
  EXPECT_EQ(ours, listed);
  // The 133 sets opened in the next test, the texts' table that is open before, and the clean-up.
  EXPECT_EQ(ours.size(), 135u);
}

TEST_F(TablesTest, EveryComponentOpensOnceInOrderAndTheAlertsButThePlansGo) {
  // Two of the four alerts are 'plan', so the clean-up has rows to delete and duplicates to keep.
  for (const char16_t* view : {u"plan", u"todo", u"docs", u"plan"})
    Exec(u"INSERT INTO hv_syst_alert (hv_syst_alert_view, hv_syst_alert_message) VALUES ('" + std::u16string(view) +
         u"', 'x')");
  CountOpenings();
  // The texts' table is open already (the texts were loaded): it is left.
  ASSERT_TRUE(dm9000->tbhv_syst_multi->Active());
  // Worked out before the opening, since afterwards no set would be inactive.
  std::vector<std::u16string> expected;
  for (const TOpenedComponent& e : OpeningOrder()) {
    if (e.Module && !OpenedComponent(e).Active()) expected.emplace_back(e.Component);
  }
  EXPECT_EQ(expected.size(), 133u);
  proc_Global_Open_Tables(*window);
  EXPECT_EQ(order, expected);
  for (const TOpenedComponent& e : OpeningOrder()) {
    if (e.Module) {
      EXPECT_TRUE(OpenedComponent(e).Active()) << Utf8(e.Component);
    }
  }
  // Equal counts with and without the condition mean that only 'plan' rows are left.
  EXPECT_EQ(Count(u"hv_syst_alert"), 2);
  EXPECT_EQ(Count(u"hv_syst_alert", u"hv_syst_alert_view = 'plan'"), 2);
  // The status hint: form 1000's pn_bott_hint, tag 2.
  EXPECT_EQ(window->Calls, std::vector<std::string>{"hint info Opening the database..."});
  // The clean-up query is executed and returns no rows, so it must not stay open as a data set.
  EXPECT_FALSE(dm9000->quhv_syst_alert_delete->Active());
  EXPECT_FALSE(window->vgb_busy);

  // A second run reopens nothing and deletes the new alerts again.
  Exec(u"INSERT INTO hv_syst_alert (hv_syst_alert_view, hv_syst_alert_message) VALUES ('peop', 'y')");
  // A copy, because the handlers go on counting in opened during the second run.
  const auto before = opened;
  order.clear();
  proc_Global_Open_Tables(*window);
  EXPECT_EQ(opened, before);
  EXPECT_TRUE(order.empty());
  // The 'peop' row is gone and the two 'plan' rows have survived a second clean-up.
  EXPECT_EQ(Count(u"hv_syst_alert"), 2);
}

TEST_F(TablesTest, AnEmptyFourthCollectionGetsItsOneSettingsRow) {
  Exec(u"DELETE FROM hv_free_sett");
  proc_Global_Open_Tables(*window);
  ASSERT_EQ(Count(u"hv_free_sett"), 1);
  // Read through the module's own table, so the new row must be visible there and not just to a
  // fresh query.
  dve::TDVETable& t = *dm9010->tbhv_free_sett;
  t.First();
  EXPECT_FALSE(t.FieldByName(u"hv_free_sett_active")->AsBoolean());
  EXPECT_EQ(t.FieldByName(u"hv_free_sett_lang")->AsWideString(), u"EN");
  EXPECT_EQ(t.FieldByName(u"hv_free_sett_number")->AsInteger(), 0);
  for (const char16_t* text :
       {u"hv_free_sett_text_CP", u"hv_free_sett_text_CS", u"hv_free_sett_text_LP", u"hv_free_sett_text_LS"})
    EXPECT_EQ(t.FieldByName(text)->AsWideString(), u"-") << Utf8(text);
  // The row added by the first run now counts as present, so no second one follows.
  proc_Global_Open_Tables(*window);
  EXPECT_EQ(Count(u"hv_free_sett"), 1);
}

TEST_F(TablesTest, ARowOfAnyLanguageIsLeftAlone) {
  Exec(u"DELETE FROM hv_free_sett");
  // The texts are loaded in EN, so a row in FR shows that the check asks for any row and not for
  // one in the current language.
  Exec(u"INSERT INTO hv_free_sett (hv_free_sett_lang, hv_free_sett_number) VALUES ('FR', 7)");
  proc_Global_Open_Tables(*window);
  EXPECT_EQ(Count(u"hv_free_sett"), 1);
  EXPECT_EQ(Count(u"hv_free_sett", u"hv_free_sett_lang = 'FR' AND hv_free_sett_number = 7"), 1);
}

TEST_F(TablesTest, OnlyTheSwitchedOffLanguagesOfTheElevenAreDisabledAndStaySo) {
  // The four rows cover a known code switched off, an unknown code, a missing code and a known
  // code left on. Only the first may change the menu.
  Exec(u"DELETE FROM hv_syst_enable_lang");
  Exec(u"INSERT INTO hv_syst_enable_lang (hv_syst_enable_lang_desc, hv_syst_enable_lang_enable) VALUES ('DE', FALSE)");
  Exec(u"INSERT INTO hv_syst_enable_lang (hv_syst_enable_lang_desc, hv_syst_enable_lang_enable) VALUES ('XX', FALSE)");
  Exec(u"INSERT INTO hv_syst_enable_lang (hv_syst_enable_lang_desc, hv_syst_enable_lang_enable) VALUES (NULL, FALSE)");
  Exec(u"INSERT INTO hv_syst_enable_lang (hv_syst_enable_lang_desc, hv_syst_enable_lang_enable) VALUES ('FR', TRUE)");
  proc_Global_Open_Tables(*window);
  for (const char16_t* code : {u"FR", u"EN", u"NL", u"IT", u"HU", u"PL", u"CZ", u"ES", u"PT", u"RO"})
    EXPECT_TRUE(LanguageEnabled(code)) << Utf8(code);
  EXPECT_FALSE(LanguageEnabled(u"DE"));
  Exec(u"UPDATE hv_syst_enable_lang SET hv_syst_enable_lang_enable = TRUE WHERE hv_syst_enable_lang_desc = 'DE'");
  // The update went through a separate query, so the open table has to fetch the row again before
  // the next run reads it.
  dm9000->tbhv_syst_enable_lang->Refresh();
  proc_Global_Open_Tables(*window);
  // The row now says TRUE, yet the item stays disabled: a later run does not enable an item again.
  EXPECT_FALSE(LanguageEnabled(u"DE"));
}

TEST_F(TablesTest, ClosingLeavesTheAlbumYearsWhichTheDatabaseClosesWith) {
  Open();
  proc_Global_Open_Tables(*window);
  // Drops the opening's hint, so that the comparison below sees the closing's two calls alone.
  window->Calls.clear();
  proc_Global_Close_Tables(*window);
  EXPECT_EQ(window->Calls, (std::vector<std::string>{"hint info Closing the database...", "hint  "}));
  for (const TOpenedComponent& e : OpeningOrder()) {
    if (!e.Module) continue;
    // One comparison checks both sides: the album years must still be open and every other set
    // must be closed.
    EXPECT_EQ(OpenedComponent(e).Active(), std::u16string_view(e.Component) == u"tbhv_imag_album_year")
        << Utf8(e.Component);
  }
  EXPECT_FALSE(window->vgb_busy);
  proc_Global_Close_Dovra_DB(*window);
  EXPECT_FALSE(dm9000->DovraDataBase->Connected());
  EXPECT_FALSE(dm9010->tbhv_imag_album_year->Active());
  proc_Global_Close_Dovra_DB(*window);  // closed already: nothing
}

TEST_F(TablesTest, AMissingTableStopsTheOpeningWithTheEnginesError) {
  // With the settings row gone, the count at the end tells whether the opening went on past the
  // failure.
  Exec(u"DELETE FROM hv_free_sett");
  Exec(u"DROP TABLE hv_book_lend");
  try {
    proc_Global_Open_Tables(*window);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("hv_book_lend"), std::string::npos) << e.what();
  }
  // Still zero: the error left the routine before the step that adds the settings row.
  EXPECT_EQ(Count(u"hv_free_sett"), 0);
}

}  // namespace
}  // namespace dovra::testing

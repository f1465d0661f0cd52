// The main window's language switch, its composed captions and the order
// of the later modules' slots; the column titles of the main window's grids.
#include <QCoreApplication>

#include "app/system/tests/SystemTesting.h"
#include "data/Languages.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

// Each test calls Open first, with the text rows it needs, and then drives the window through a
// language switch or a grid routine. The switch's results are read back from the window's own
// components.
class LanguageSwitchTest : public ServicesFixture {
 protected:
  // The rows go into the database before the data module opens it, so the module finds them from
  // the start.
  void Open(const std::vector<std::string>& parts, const std::vector<std::u16string>& rows) {
    db = std::make_unique<FixtureDatabase>(parts);
    db->Execute(rows);
    dm = OpenSystemData(db->File());
    window->vgb_texts_active = true;
  }
  std::u16string Caption(std::u16string_view name) { return window->Get<vcl::TControl>(name).Caption(); }
  bool Checked(const std::u16string& code) { return window->Get<vcl::TMenuItem>(u"mm_tool_lang_" + code).Checked(); }
  // Declared before dm on purpose: members are destroyed in reverse order, so the data module goes
  // before the database it was opened on.
  std::unique_ptr<FixtureDatabase> db;
  std::unique_ptr<Tdm9000> dm;
};

TEST_F(LanguageSwitchTest, TheLanguageChecksItsItemAndNamesItself) {
  // Month texts are keyed from 101, the window's array from 0: tag 101 lands in vga_months[0] and
  // tag 103 in vga_months[2].
  Open({}, {TextRow(u"DE", u"lb_dovra_date", 101, u"Januar"), TextRow(u"DE", u"lb_dovra_date", 103, u"März")});
  vcl::TForm& languages = forms.Plain(u"fm1092");
  vcl::Make<vcl::TPanel>(u"pn_de", &languages, {.Caption = u"Deutsch"});
  // Another item is checked beforehand, so the loop below also proves that the switch clears the
  // old mark and does not just set the new one.
  window->Get<vcl::TMenuItem>(u"mm_tool_lang_FR").SetChecked(true);

  window->proc_Dovra_SystemLanguage(1000, u"DE");
  for (const texts::Language& l : texts::Languages())
    EXPECT_EQ(Checked(Wide(std::string(l.code))), l.code == "DE") << l.code;
  EXPECT_EQ(Caption(u"pn_bott_lang"), u"DE");
  EXPECT_EQ(Caption(u"lb_hvco_lang"), u"Deutsch");
  EXPECT_EQ(window->vga_months[0], u"Januar");
  EXPECT_EQ(window->vga_months[2], u"März");
  // The list has twelve entries even though just two months have a text here; a month without a
  // text still keeps its place, so the index stays month minus one.
  ASSERT_EQ(window->vgl_months.Count(), 12);
  EXPECT_EQ(window->vgl_months.Get(2), u"März");
  // The caption takes its month name from the texts just loaded and its order from the language:
  // day, dot, month, year for DE.
  EXPECT_EQ(window->proc_global_datecaption(platform::EncodeDate(2016, 3, 5)), u"5. März 2016");
  // Qt's own texts follow the language.
  EXPECT_NE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"));

  // A code outside the eleven: no item, the name stays, Qt speaks English.
  window->proc_Dovra_SystemLanguage(1000, u"XX");
  for (const texts::Language& l : texts::Languages()) EXPECT_FALSE(Checked(Wide(std::string(l.code)))) << l.code;
  EXPECT_EQ(Caption(u"pn_bott_lang"), u"XX");
  // No panel on the languages form belongs to XX, so the label is left with the name of the
  // language before.
  EXPECT_EQ(Caption(u"lb_hvco_lang"), u"Deutsch");
  EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
}

// Here fm1092 is not made, so there is no panel whose caption could give the name; the built-in
// list must supply it.
TEST_F(LanguageSwitchTest, WithoutTheLanguageFormTheNameComesFromTheListOfLanguages) {
  Open({}, {});
  window->proc_Dovra_SystemLanguage(1000, u"CZ");
  EXPECT_EQ(Caption(u"lb_hvco_lang"), u"Čeština");
}

TEST_F(LanguageSwitchTest, TheSummaryShowsTheConfirmationsPanelOnlyWhileThoseAreOff) {
  Open({}, {});
  // Counts the pieces between " | " separators: one more than the separators found. The search
  // goes on 3 characters further, past the whole separator, so none is counted twice.
  const auto parts = [&] {
    const std::u16string s = Caption(u"pn_bott_allinfo");
    size_t n = 1;
    for (size_t at = s.find(u" | "); at != std::u16string::npos; at = s.find(u" | ", at + 3)) ++n;
    return n;
  };
  window->vgb_validate_clicks = false;
  // With the confirmations off their panel adds one piece: 5 instead of 4.
  window->proc_Dovra_SystemLanguage(1000, u"EN");
  EXPECT_EQ(parts(), 5u);
  EXPECT_NE(Caption(u"pn_bott_allinfo").find(u"Confirmations off"), std::u16string::npos);
  window->vgb_validate_clicks = true;
  // The same language is switched to again so that the summary is composed anew with the changed
  // flag.
  window->proc_Dovra_SystemLanguage(1000, u"EN");
  EXPECT_EQ(parts(), 4u);
  // The caption begins with a separator, so its first piece is empty: three separators make the 4
  // pieces counted above.
  EXPECT_EQ(Caption(u"pn_bott_allinfo"), u" | March 5, 2016 | EN | 16.160430");
}

// The menu item is the source for the button: "Lock ..." loses its dots and the blank before them.
// The button's hint joins two parts with a bar, as VCL hints do: the short one with caption and
// key, then the long one taken from the item's hint.
TEST_F(LanguageSwitchTest, TheLockButtonTakesTheMenuItemsCaptionWithoutDots) {
  Open({}, {});
  auto& item = window->Get<vcl::TMenuItem>(u"mm_file_password");
  item.SetCaption(u"Lock ...");
  item.SetHint(u"Lock it");
  window->proc_Dovra_SystemLanguage(1000, u"EN");
  EXPECT_EQ(Caption(u"tb_password"), u"Lock");
  EXPECT_EQ(window->Get<vcl::TControl>(u"tb_password").Hint(), u"Lock [F10]|Lock it");
}

TEST_F(LanguageSwitchTest, ACopiedCaptionWhoseSourceIsNotMadeYetReadsItsTextByKey) {
  // The films' view label belongs to the books panel and the pictures'
  // label to the pictures form, neither made yet.
  Open({}, {TextRow(u"DE", u"lb_view_film", 0, u"Filme"), TextRow(u"DE", u"lb_imag", 0, u"Bilder", u"1960"),
            TextRow(u"DE", u"lb_imag", 1, u"Ihre Bilder und Alben", u"1960")});
  // Both copies are made before the switch while their sources stay absent, which forces the
  // look-up by key. Tag 0 gives the caption and tag 1 the hint.
  auto* films = vcl::Make<vcl::TMenuItem>(u"mm_film", window.get(), {});
  auto* pictures = vcl::Make<vcl::TPanel>(u"asp_10018b", window.get(), {});
  window->proc_Dovra_SystemLanguage(1000, u"DE");
  EXPECT_EQ(films->Caption(), u"Filme");
  EXPECT_EQ(pictures->Caption(), u"Bilder");
  EXPECT_EQ(pictures->Hint(), u"Ihre Bilder und Alben");
}

// The switch calls the eight modules' slots first and the reminder export after them. The export
// runs seven times: "strt" alone is given the language, the other six kinds get an empty one, and
// the collections and the banks have no kind of their own.
TEST_F(LanguageSwitchTest, TheSlotsRunInOrderAndTheUnsetOnesAreListed) {
  Open({}, {});
  std::vector<std::string> calls;
  // The name is copied into the inner function because the parameter ends when slot returns; calls
  // is shared by reference so that all slots write into one ordered list.
  const auto slot = [&](const char* name) { return [&calls, name](platform::TObject*) { calls.push_back(name); }; };
  window->proc_book_Open_Queries = slot("book");
  window->proc_peop_Open_Queries = slot("peop");
  window->proc_docs_Open_Queries = slot("docs");
  window->proc_todo_Open_Queries = slot("todo");
  window->proc_comp_Open_Queries = slot("comp");
  window->proc_bank_Open_Queries = slot("bank");
  window->proc_plan_Open_Queries = slot("plan");
  window->proc_medc_Open_Queries = slot("medc");
  window->background_export_details = [&](const std::u16string& kind, const std::u16string& lang,
                                          const std::u16string& running) {
    calls.push_back(Utf8(kind + u"," + lang + u"," + running));
  };
  window->proc_Dovra_SystemLanguage(1000, u"DE");
  EXPECT_EQ(calls,
            (std::vector<std::string>{"book", "peop", "docs", "todo", "comp", "bank", "plan", "medc", "strt,DE,yes",
                                      "plan,,yes", "todo,,yes", "docs,,yes", "peop,,yes", "book,,yes", "medc,,yes"}));
  // What later issues set, and names the design lacks, stay listed.
  const std::vector<std::u16string> unset = window->UnsetSlots();
  const auto listed = [&](const std::u16string& s) { return std::find(unset.begin(), unset.end(), s) != unset.end(); };
  EXPECT_TRUE(listed(u"slot Show_Web_Info"));
  EXPECT_FALSE(listed(u"slot proc_book_Open_Queries"));
  // Three kinds of entry are told apart: a slot nobody set, a component missing on a form that
  // exists, and a form that is missing as a whole.
  EXPECT_TRUE(listed(u"fm1000.mm_reps_book"));
  EXPECT_TRUE(listed(u"fm1190"));
  EXPECT_FALSE(listed(u"fm1000.pn_bott_lang"));
}

// While held, the switch writes the start's reminder file and leaves the
// modules' six to WriteHeldReminderFiles, which writes them once.
TEST_F(LanguageSwitchTest, AHeldSwitchLeavesTheModulesReminderFilesForLater) {
  Open({}, {});
  std::vector<std::string> calls;
  window->background_export_details = [&](const std::u16string& kind, const std::u16string& lang,
                                          const std::u16string& running) {
    calls.push_back(Utf8(kind + u"," + lang + u"," + running));
  };
  // Nothing has been held back yet, so the call reports false.
  EXPECT_FALSE(window->WriteHeldReminderFiles());
  window->vgb_hold_reminder_files = true;
  window->proc_Dovra_SystemLanguage(1000, u"DE");
  // The flag is lowered before the files are written: that files are owed is remembered apart from
  // the flag, which just decides what a switch does.
  window->vgb_hold_reminder_files = false;
  EXPECT_EQ(calls, (std::vector<std::string>{"strt,DE,yes"}));
  calls.clear();
  // True tells that files were owed; the six come in the same order as in a switch that is not
  // held, and "strt" is not written again.
  EXPECT_TRUE(window->WriteHeldReminderFiles());
  EXPECT_EQ(calls,
            (std::vector<std::string>{"plan,,yes", "todo,,yes", "docs,,yes", "peop,,yes", "book,,yes", "medc,,yes"}));
  calls.clear();
  EXPECT_FALSE(window->WriteHeldReminderFiles());
  window->proc_Dovra_SystemLanguage(1000, u"EN");
  // Seven also proves that the false call just before wrote nothing, since the list was cleared
  // ahead of both.
  EXPECT_EQ(calls.size(), 7u) << "a switch not held writes all seven";
  EXPECT_FALSE(window->WriteHeldReminderFiles());
}

// ---- Grid titles ----

class GridTitlesTest : public LanguageSwitchTest {
 protected:
  // Every title key of a grid reads as its tag: "6004".
  void OpenTitles(const std::vector<std::pair<std::u16string, std::vector<int32_t>>>& keys) {
    // Because a title reads as its own tag, the expected lists below show which key each column
    // was given.
    std::vector<std::u16string> rows;
    for (const auto& [grid, tags] : keys)
      for (int32_t tag : tags) rows.push_back(TextRow(u"EN", grid, tag, platform::IntToStr(tag)));
    Open({"wine", "owner"}, rows);
    // Just the texts are loaded, without a whole language switch, so that the titles come from the
    // explicit proc_grid_language calls.
    window->proc_load_multi_language(u"EN");
  }
  std::vector<std::u16string> Titles(std::u16string_view grid) { return ColumnTitles(window->Get<vcl::TDBGrid>(grid)); }
  // Both ends are included: Range(1000, 1004) gives five tags. A first above last gives none.
  static std::vector<int32_t> Range(int32_t first, int32_t last) {
    std::vector<int32_t> r;
    for (int32_t t = first; t <= last; ++t) r.push_back(t);
    return r;
  }
  static std::vector<std::u16string> Texts(std::initializer_list<const char16_t*> texts) {
    return std::vector<std::u16string>(texts.begin(), texts.end());
  }
};

// The mode picks the group of keys: 6000 for "disc", 1000 for "book", 7020 for "film". It must be
// set before the call, as the routine reads it from the window. All three run on one grid, so each
// call must also replace the titles of the one before.
TEST_F(GridTitlesTest, TheBooksGridByModeAndLayout) {
  std::vector<int32_t> tags = Range(6000, 6005);
  for (int32_t t : Range(1000, 1005)) tags.push_back(t);
  for (int32_t t : Range(7020, 7025)) tags.push_back(t);
  OpenTitles({{u"gr_book_data", tags}});
  window->vgs_bookmode = u"disc";
  window->proc_grid_language(u"gr_book_data", 4);
  // In this layout tag 6004 comes ahead of 6000. The first column's title is emptied, and the last
  // keeps "old", the title the fixture's grids start with, because the routine does not reach it.
  EXPECT_EQ(Titles(u"gr_book_data"), Texts({u"", u"6004", u"6000", u"6001", u"6002", u"6003", u"6005", u"old"}));
  window->vgs_bookmode = u"book";
  window->proc_grid_language(u"gr_book_data", 6);
  EXPECT_EQ(Titles(u"gr_book_data"), Texts({u"", u"1000", u"1001", u"1002", u"1003", u"1004", u"1005", u"old"}));
  window->vgs_bookmode = u"film";
  window->proc_grid_language(u"gr_book_data", 2);
  EXPECT_EQ(Titles(u"gr_book_data"), Texts({u"", u"7020", u"7021", u"7022", u"7023", u"7024", u"7025", u"old"}));
}

// Column 4 carries the number of entries after its title, with the separator of the language
// loaded. The other title's place depends on the mode: column 3 for "wine", column 5 for "post".
// With no entries the count is still shown, as "(0)".
TEST_F(GridTitlesTest, TheCollectionsGridCountsTheCollection) {
  OpenTitles({{u"gr_comp_data", {6012, 1013, 7012}}});
  window->vgs_compmode = u"wine";
  window->proc_grid_language(u"gr_comp_data", 1);
  std::vector<std::u16string> t = Titles(u"gr_comp_data");
  EXPECT_EQ(t[3], u"6012");
  EXPECT_EQ(t[4], u"1013 (1,234)");
  window->vgs_compmode = u"post";
  window->proc_grid_language(u"gr_comp_data", 3);
  t = Titles(u"gr_comp_data");
  EXPECT_EQ(t[5], u"7012");
  EXPECT_EQ(t[4], u"1013 (0)");
}

TEST_F(GridTitlesTest, PasswordsShowTheWebSiteLabelAndBanksTheirOwnColumns) {
  OpenTitles({{u"gr_docs_data", Range(1000, 1004)},
              {u"gr_bank_1acc", Range(1000, 1007)},
              {u"gr_bank_acts", Range(1000, 1004)}});
  vcl::TForm& passwords = forms.Plain(u"fm1310");
  vcl::Make<vcl::TLabel>(u"lb_website", &passwords, {.Caption = u"Web site"});
  window->vgs_docsmode = u"Q";
  window->proc_grid_language(u"gr_docs_data", 0);
  // In mode "Q" column 3 takes the caption of the label on fm1310, although key 1002 has a text;
  // mode "D" below goes back to the key.
  EXPECT_EQ(Titles(u"gr_docs_data"), Texts({u"", u"1000", u"1001", u"Web site", u"1003", u"1004", u"old", u"old"}));
  window->vgs_docsmode = u"D";
  window->proc_grid_language(u"gr_docs_data", 0);
  EXPECT_EQ(Titles(u"gr_docs_data")[3], u"1002");

  window->proc_grid_language(u"gr_bank_1acc", 3);
  EXPECT_EQ(Titles(u"gr_bank_1acc"), Texts({u"1000", u"1001", u"1002", u"1003", u"1004", u"1005", u"1006", u"1007"}));
  vcl::TDBGrid& accounts = window->Get<vcl::TDBGrid>(u"gr_bank_acts");
  accounts.SetWidth(800);
  window->proc_grid_language(u"gr_bank_acts", 0);
  EXPECT_EQ(Titles(u"gr_bank_acts")[0], u"1000");
  // The first column takes what the others leave: 40 + 60 + 140 + 140 is 380, and 5 more pixels
  // stay free, which makes 385. ClientWidth is used since borders can make it smaller than the 800
  // set. The last three columns are not part of the sum.
  EXPECT_EQ(ColumnWidths(accounts), (std::vector<int32_t>{accounts.ClientWidth() - 385, 40, 60, 140, 140, 64, 64, 64}));
}

TEST_F(GridTitlesTest, ToDoListsShowTheirFlagInTheLanguage) {
  // Tag 99 holds no title but both words for the flag, true first, split by a semicolon.
  std::vector<std::u16string> rows = {TextRow(u"EN", u"gr_todo_data", 99, u"Yes;No")};
  for (int32_t tag : Range(1020, 1024)) rows.push_back(TextRow(u"EN", u"gr_todo_data", tag, platform::IntToStr(tag)));
  Open({"owner"}, rows);
  window->proc_load_multi_language(u"EN");
  dve::TDVEQuery list(nullptr);
  list.SetDatabaseName("DBBrevane");
  // The query is shaped for the column positions: the flag must be field 3, so the id is selected
  // twice to fill the places before it, the second time under another name.
  list.SetSQLText(
      u"select hv_syst_whoami_id, hv_syst_whoami_firstname, hv_syst_whoami_id as second, hv_syst_whoami_filled "
      u"from hv_syst_whoami");
  list.Open();
  platform::TDataSource source(nullptr);
  source.SetDataSet(&list);
  window->Get<vcl::TDBGrid>(u"gr_todo_data").SetDataSource(&source);
  window->proc_grid_language(u"gr_todo_data", 2);
  EXPECT_EQ(Titles(u"gr_todo_data"), Texts({u"", u"1020", u"1021", u"1022", u"1023", u"1024", u"old", u"old"}));
  // The routine reaches the field through the grid's data source, so the words land in the data
  // set itself and not just in the grid.
  auto* flag = dynamic_cast<platform::TBooleanField*>(list.Fields(3));
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->DisplayValues(), u"Yes;No");
  EXPECT_EQ(flag->DisplayText(), u"Yes");
  // The grid outlives this test's local source and query, so it must let go of them before they
  // are destroyed.
  window->Get<vcl::TDBGrid>(u"gr_todo_data").SetDataSource(nullptr);
}

TEST_F(GridTitlesTest, AnotherGridIsLeftAlone) {
  OpenTitles({});
  auto* other = MakeGrid(u"gr_other", window.get());
  window->proc_grid_language(u"gr_other", 0);
  // All eight columns keep their first title: a grid name the routine does not know changes
  // nothing.
  EXPECT_EQ(ColumnTitles(*other), std::vector<std::u16string>(8, u"old"));
}

}  // namespace
}  // namespace dovra::testing

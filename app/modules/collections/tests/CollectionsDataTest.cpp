// The collections' data module on a copy of the master: its components as
// the components list has them, and its events keeping the navigation of
// the main window's list, the history form and the import form in step.
#include <set>

#include "app/modules/collections/hv9800.h"
#include "app/system/tests/SystemTesting.h"
#include "data/ComponentList.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

using platform::Utf16ToUtf8;
using vcl::Make;

// Converts to UTF-8, turns CRLF into a plain LF and strips line ends from the tail, so "SELECT
// 1\r\nFROM t\r\n" becomes "SELECT 1\nFROM t". Without this a query's text could differ from the
// list's entry by its line ends alone.
std::string Lines(const std::u16string& text) {
  std::string out = Utf8(text);
  // The search restarts at the beginning after each replacement, so "\r\r\n" first becomes "\r\n"
  // and then "\n". It ends because each pass takes one carriage return away.
  for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.replace(at, 2, "\n");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Checks both directions: a listed component must exist with the same database, table, index or
// SQL, and a component that carries a table name or SQL must be listed. A component added on one
// side only therefore fails here.
TEST(CollectionsData, TheComponentsAgreeWithTheComponentsList) {
  Tdm9800 dm(nullptr);
  std::set<std::string> listed;
  for (const TComponentEntry& e :
       ReadComponentList(std::string(DOVRA_TEST_SOURCE_DIR) + "/schema/components.tsv", "components.tsv")) {
    if (e.Module != "Tdm9800") continue;
    SCOPED_TRACE(e.Component);
    listed.insert(e.Component);
    auto* set = dynamic_cast<dve::TDVEDataSet*>(dm.FindComponent(Wide(e.Component)));
    // Stops the whole test on a missing or differently typed component, because the lines below
    // use the pointer.
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->DatabaseName(), e.Database);
    if (auto* t = dynamic_cast<dve::TDVETable*>(set)) {
      EXPECT_EQ(Utf8(t->TableName()), e.Table);
      EXPECT_EQ(Utf8(t->IndexName()), e.Index);
    } else {
      // What is not a table is taken for a query without a further check. Only the component's
      // side goes through Lines, so the list's SQL has to hold plain LF breaks and no trailing
      // one.
      EXPECT_EQ(Lines(static_cast<dve::TDVEQuery*>(set)->SQL().GetText()), e.Sql);
    }
  }
  for (int32_t i = 0; i < dm.ComponentCount(); ++i) {
    platform::TComponent* c = dm.Components(i);
    auto* t = dynamic_cast<dve::TDVETable*>(c);
    auto* q = dynamic_cast<dve::TDVEQuery*>(c);
    // Components with neither a table name nor SQL are passed over, which is why a query that gets
    // its statement at run time needs no entry in the list.
    if ((t && !t->TableName().empty()) || (q && q->SQL().Count() > 0)) {
      EXPECT_TRUE(listed.contains(Utf8(c->Name()))) << Utf8(c->Name());
    }
  }
  // The list's statement is the panel's; nobody uses an owner query.
  EXPECT_EQ(dm.quhv_comp_data_recs->SQL().Count(), 0);
  EXPECT_TRUE(dm.quhv_comp_data_recs->ReadOnly());
  EXPECT_EQ(dm.FindComponent(u"quhv_comp_owner"), nullptr);
}

// The main window with the list's navigation, the module on a copy of the
// master with the items given.
struct CollectionsEvents : ServicesFixture {
  // The base fixture's window and the folder already exist here: the database copy goes into the
  // folder, and the system data opens on that copy before dm is built.
  CollectionsEvents() : system(OpenSystemData(CopyOfMaster(folder, "Dovra.adb"), true)) {
    for (const char16_t* b : kListButtons) Make<vcl::TButton>(b, window.get());
    Make<TTestSmoothPanel>(u"pn_nav_comp", window.get());
    Make<vcl::TComboBox>(u"cx_comp_data_layout", window.get());
    Make<vcl::TComboBox>(u"cx_comp_data_filter", window.get());
    dm.DoCreate();
    // Records which grid was asked to refit, by name; a null control is recorded as an empty name,
    // so a call without a grid still shows up in the tests.
    window->Move_Grid_Width_And_Back = [this](vcl::TControl* g) { nudged.push_back(g ? g->Name() : u""); };
    window->Show();
  }
  // Leaves exactly count items in the collection "comp", each with one movement of number 1.
  // Items(0) leaves both tables open and empty.
  void Items(int count) {
    dve::TDVETable& hist = *dm.tbhv_comp_hist;
    for (dve::TDVETable* t : {&hist, dm.tbhv_comp_move}) {
      t->Close();
      t->EmptyTable();
      t->Open();
    }
    for (int i = 0; i < count; ++i) {
      hist.Append();
      hist.FieldByName(u"hv_comp_hist_compwinepost")->SetAsString(u"comp");
      hist.FieldByName(u"hv_comp_hist_desc")->SetAsString(u"Item " + platform::IntToStr(i));
      hist.Post();
      dm.tbhv_comp_move->Append();
      // The id is read from hist after its Post, while the new row is still the current one, so
      // the movement belongs to this item.
      dm.tbhv_comp_move->FieldByName(u"hv_comp_move_hist_id")
          ->SetAsInteger(hist.FieldByName(u"hv_comp_hist_id")->AsInteger());
      dm.tbhv_comp_move->FieldByName(u"hv_comp_move_compwinepost")->SetAsString(u"comp");
      dm.tbhv_comp_move->FieldByName(u"hv_comp_move_number")->SetAsInteger(1);
      dm.tbhv_comp_move->Post();
    }
  }
  // Reopens the list with a statement of its own, since the module's query has none. The rows come
  // sorted by description, so Item 0, Item 1, Item 2 keep their order of creation; from eleven
  // items on, "Item 10" would sort before "Item 2".
  dve::TDVEQuery& List() {
    dve::TDVEQuery& q = *dm.quhv_comp_data_recs;
    q.Close();
    q.SetSQLText(
        u"SELECT hv_comp_hist_id AS ID, hv_comp_hist_desc AS compdesc FROM hv_comp_hist\n"
        u"WHERE hv_comp_hist_compwinepost = 'comp' ORDER BY hv_comp_hist_desc");
    q.Open();
    return q;
  }
  // first, previous, next, last
  static std::string Buttons(platform::TComponent& on, const std::vector<std::u16string>& names) {
    // Gives one digit per button in the order of the names, 1 for enabled: "0011" means first and
    // previous are off, next and last are on.
    std::string s;
    for (const std::u16string& b : names) s += dynamic_cast<vcl::TControl&>(*on.FindComponent(b)).Enabled() ? '1' : '0';
    return s;
  }
  std::string ListButtons() { return Buttons(*window, {std::begin(kListButtons), std::end(kListButtons)}); }
  bool CombosOn() {
    return window->Get<vcl::TComboBox>(u"cx_comp_data_layout").Enabled() &&
           window->Get<vcl::TComboBox>(u"cx_comp_data_filter").Enabled();
  }
  vcl::TColor Border(platform::TComponent& on, std::u16string_view name) {
    return dynamic_cast<TTestSmoothPanel&>(*on.FindComponent(name)).Border;
  }

  static constexpr const char16_t* kListButtons[] = {u"bt_nav_leftmax_comp", u"bt_nav_leftone_comp",
                                                     u"bt_nav_rightone_comp", u"bt_nav_rightmax_comp"};
  // The order of these members matters: they are built from top to bottom and destroyed in
  // reverse, so the module goes before the system data, and both go before the folder with the
  // database copy.
  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
  Tdm9800 dm{nullptr};
  std::vector<std::u16string> nudged;
};

// Walks a three-row list from its first to its last row, then repeats with one row, none and two,
// since the number of rows changes which state wins.
TEST_F(CollectionsEvents, TheListsScrollSetsItsNavigationStepByStep) {
  Items(3);
  dve::TDVEQuery& q = List();  // on its first row
  EXPECT_EQ(ListButtons(), "0011");
  EXPECT_EQ(Border(*window, u"pn_nav_comp"), window->vgc_text);
  EXPECT_TRUE(CombosOn());
  // The middle one of three rows has neighbours on both sides, so the four buttons are on.
  q.Next();
  EXPECT_EQ(ListButtons(), "1111");
  q.Last();
  EXPECT_EQ(ListButtons(), "1100");
  // Neither the opening nor the two moves over three rows asked for a refit; the one-row case
  // below relies on this list still being empty.
  EXPECT_TRUE(nudged.empty());
  EXPECT_TRUE(window->Get<vcl::TDBGrid>(u"gr_comp_data").VerticalBarShown());

  // One row: at its end the end step wins, and the grid is refitted.
  Items(1);
  // The single row is first and last at once. After Last the expected state is "1100", not the
  // "0011" of a first row.
  List().Last();
  EXPECT_EQ(ListButtons(), "1100");
  EXPECT_FALSE(nudged.empty());
  for (const std::u16string& n : nudged) EXPECT_EQ(n, u"gr_comp_data");

  // Empty: everything off and dimmed (an empty open moves nowhere; the
  // list's users go to its first row).
  Items(0);
  List().First();
  EXPECT_EQ(ListButtons(), "0000");
  EXPECT_EQ(Border(*window, u"pn_nav_comp"), window->vgc_dimmed);
  EXPECT_FALSE(CombosOn());

  // Rows again bring the combos back.
  Items(2);
  // With rows present the opening itself brings the scroll event, so no move is needed here,
  // unlike in the empty case.
  List();
  EXPECT_EQ(ListButtons(), "0011");
  EXPECT_TRUE(CombosOn());
}

// The window is hidden before the list is first opened, so the buttons are still as they were
// made, enabled, and the panel's border still has its untouched value of -1.
TEST_F(CollectionsEvents, AHiddenMainWindowKeepsItsControls) {
  Items(3);
  window->Hide();
  List().Last();
  EXPECT_EQ(ListButtons(), "1111");
  EXPECT_TRUE(CombosOn());
  EXPECT_EQ(Border(*window, u"pn_nav_comp"), -1);
}

TEST_F(CollectionsEvents, TheHistoryScrollMovesTheHistoryFormsButtonsWhileItShows) {
  vcl::TForm& history = forms.Plain(u"fm1895");
  const std::vector<std::u16string> names{u"bt_nav_leftmax", u"bt_nav_leftone", u"bt_nav_rightone", u"bt_nav_rightmax"};
  for (const std::u16string& b : names) Make<vcl::TButton>(b, &history);
  Make<TTestSmoothPanel>(u"pn_nav", &history);
  MakeGrid(u"gr_move_hist", &history);
  Items(1);
  dve::TDVEQuery& moves = *dm.quhv_comp_move_hist;
  // The parameters are set while the query is closed, and each call reopens it, so the scroll
  // event comes again for the item given.
  const auto open = [&](int32_t item) {
    moves.Close();
    moves.ParamByName(u"mynumb")->SetAsInteger(item);
    moves.ParamByName(u"myview")->SetAsWideString(u"comp");
    moves.Open();
  };
  // After Items(1) the history table still stands on the one item it has just posted.
  const int32_t item = dm.tbhv_comp_hist->FieldByName(u"hv_comp_hist_id")->AsInteger();
  // Not showing: nothing.
  open(item);
  EXPECT_EQ(Buttons(history, names), "1111");
  history.Show();
  open(item);
  moves.Last();
  EXPECT_EQ(Buttons(history, names), "1100");
  EXPECT_EQ(Border(history, u"pn_nav"), window->vgc_text);
  // The list of refits is never cleared, so its latest entry is the one compared.
  EXPECT_EQ(nudged.back(), u"gr_move_hist");
  // The table holds a single item, so no movement carries this id and the result is empty. The
  // First after it brings the scroll event that the empty opening does not.
  open(item + 1000);
  moves.First();
  EXPECT_EQ(Buttons(history, names), "0000");
  EXPECT_EQ(Border(history, u"pn_nav"), window->vgc_dimmed);
}

TEST_F(CollectionsEvents, StagingPostsCountTheSelectedRowsUnlessAFileIsLoading) {
  vcl::TForm& import = forms.Plain(u"fm1815");
  auto* score = Make<vcl::TPanel>(u"pn_score", &import);
  auto* save = Make<vcl::TButton>(u"bt_save", &import);
  MakeGrid(u"gr_comp_import", &import);
  int selections = 0;
  // Counts how often the module asks the form to select its row again; the number is checked after
  // the load, after a post and after a cancel.
  dm.OnImportRowSelect = [&](platform::TObject*) { ++selections; };
  dve::TDVETable& staging = *dm.tbhv_comp_import;
  staging.EmptyTable();
  staging.Open();

  // While this flag is set, posting leaves the count, the caption and the selection alone: two
  // selected rows go in below and the count stays 0.
  window->vgb_comp_import_filling = true;
  for (int i = 0; i < 2; ++i) {
    staging.Append();
    staging.FieldByName(u"hv_comp_import_desc")->SetAsString(u"Row");
    staging.FieldByName(u"hv_comp_import_yesno")->SetAsBoolean(true);
    staging.Post();
  }
  EXPECT_EQ(window->vgi_import_selected, 0);
  EXPECT_EQ(score->Caption(), u"");
  EXPECT_EQ(selections, 0);

  // From here a post counts. The load left the count at 0 with two rows selected; clearing the
  // first gives 1, so the number comes from the rows and not from adjusting the old value.
  window->vgb_comp_import_filling = false;
  staging.First();
  staging.Edit();
  staging.FieldByName(u"hv_comp_import_yesno")->SetAsBoolean(false);
  staging.Post();
  EXPECT_EQ(window->vgi_import_selected, 1);
  EXPECT_EQ(score->Caption(), u"1");
  EXPECT_TRUE(score->Visible());
  EXPECT_TRUE(save->Enabled());
  EXPECT_EQ(selections, 1);

  // The last row is the other selected one. Clearing it brings the count to 0, and with nothing
  // selected the save button goes off.
  staging.Last();
  staging.Edit();
  staging.FieldByName(u"hv_comp_import_yesno")->SetAsBoolean(false);
  staging.Post();
  EXPECT_EQ(score->Caption(), u"0");
  EXPECT_FALSE(save->Enabled());

  // A cancelled edit selects the row again in the form.
  staging.Edit();
  staging.Cancel();
  // Two posts after the load and one cancel make three; the moves by First and Last add none.
  EXPECT_EQ(selections, 3);
}

TEST_F(CollectionsEvents, TheStagingScrollMovesTheImportFormsButtonsWhileItShows) {
  vcl::TForm& import = forms.Plain(u"fm1815");
  const std::vector<std::u16string> names{u"bt_nav_leftmax_comp_import", u"bt_nav_leftone_comp_import",
                                          u"bt_nav_rightone_comp_import", u"bt_nav_rightmax_comp_import"};
  for (const std::u16string& b : names) Make<vcl::TButton>(b, &import);
  Make<TTestSmoothPanel>(u"pn_nav_comp_import", &import);
  MakeGrid(u"gr_comp_import", &import);
  dve::TDVETable& staging = *dm.tbhv_comp_import;
  staging.EmptyTable();
  staging.Open();
  // Holds back the counting on each post, for which this form has been given neither pn_score nor
  // bt_save. The flag stays set below, and the navigation buttons still follow the scroll.
  window->vgb_comp_import_filling = true;
  for (int i = 0; i < 3; ++i) {
    staging.Append();
    staging.FieldByName(u"hv_comp_import_desc")->SetAsString(u"Row");
    staging.Post();
  }
  EXPECT_EQ(Buttons(import, names), "1111");
  import.Show();
  // Appending left the table on its third row, so First is a real move and brings the scroll
  // event, now with the form showing.
  staging.First();
  EXPECT_EQ(Buttons(import, names), "0011");
  EXPECT_EQ(Border(import, u"pn_nav_comp_import"), window->vgc_text);
  staging.Last();
  EXPECT_EQ(Buttons(import, names), "1100");
}

}  // namespace
}  // namespace dovra::testing

// Opening what an overview row is about, over a dvfixture database: a
// registered module's record found by its id and its command run, a record
// gone or a code without an entry only going to the start screen, the
// messages view coming back on the same message, notices deleted as they
// open with the product count never below 0; the totals rows' modules, the
// totals query by the settings that hide rows, the find bar's scopes and
// the map and weather tiles by the owner's address.
#include "app/overview/Detours.h"
#include "app/overview/Overview.h"
#include "app/overview/Totals.h"
#include "app/overview/tests/OverviewTesting.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

namespace vcl = platform::vcl;
using namespace overview;

// Records navigation instead of performing it: slides, tiles and commands each append to moves, so
// one comparison checks both what was opened and in which order. A small query over the texts
// table serves as the list of a module registered under the code "test". Tests place the program's
// own message or totals query on a row, call the routine that opens it, and then look at moves and
// at what remains in the table.
class Opening : public OverviewFixture {
 protected:
  Opening() {
    Slides(*window) = {.ToStart = [this] { moves.push_back("start"); },
                       .OpenTile = [this](const std::u16string& t) { moves.push_back(Utf8(t)); }};
    // Each command logs its own name, so the tests run without the modules that would carry them
    // out.
    for (const char16_t* name :
         {u"bt_over_marketingClick", u"bt_newmessClick", u"bts_over_historyClick", u"bts_over_newClick",
          u"bts_over_helpClick", u"bts_over_systClick", u"bts_imag_syncClick", u"bts_over_cloudClick",
          u"lb_bank_acts_recviewClick", u"bts_bank_maint_choice_accountsClick", u"bts_bank_maint_choice_banksClick"})
      Command(*window, name) = [this, name](platform::TObject*) { moves.push_back(Utf8(name)); };
    list.SetDatabaseName("DBBrevane");
    // Sorted by id, so that ListId can speak of the nth row; five rows are enough for the tests.
    list.SetSQLText(u"SELECT TOP 5 * FROM hv_syst_multi ORDER BY hv_syst_multi_id");
    list.Open();
    // The command logs the id it was given and the id of the row on which the list stands. The two
    // agree just when the record was located before the command ran.
    RegisterDetour(*window, u"test",
                   {.Tile = u"tile_test",
                    .List = [this](TMainWindowServices&) { return &list; },
                    .KeyField = u"hv_syst_multi_id",
                    .Command =
                        [this](TMainWindowServices&, int32_t id) {
                          moves.push_back("command " + std::to_string(id) + " on " +
                                          std::to_string(list.FieldByName(u"hv_syst_multi_id")->AsInteger()));
                        }});
    Exec(u"DELETE FROM hv_syst_mess");
  }
  // Rows count from 1, so ListId(3) steps forward twice from the first. The list stays on that row
  // afterwards.
  int32_t ListId(int row) {
    list.First();
    for (int i = 1; i < row; ++i) list.Next();
    return list.FieldByName(u"hv_syst_multi_id")->AsInteger();
  }
  // view and id name the source that opening the message should lead to.
  void Message(const char16_t* status, const char16_t* view, int32_t id, const char16_t* text) {
    Exec(
        u"INSERT INTO hv_syst_mess (hv_syst_mess_status, hv_syst_mess_view_org, hv_syst_mess_view_org_id, "
        u"hv_syst_mess_showinfo, hv_syst_mess_datetime) VALUES ('" +
        std::u16string(status) + u"', '" + view + u"', " + platform::IntToStr(id) + u", '" + text + u"', " +
        SqlDate(March2026(1)) + u")");
  }
  // Opens the messages query on the message with the text.
  dve::TDVEQuery& On(const char16_t* text) {
    // Uses the program's own query because the routine under test works on its current row.
    // Closing and opening it brings in the messages inserted by SQL.
    dve::TDVEQuery& q = *dm9000->quhv_syst_mess;
    q.Close();
    q.Open();
    EXPECT_TRUE(q.Locate(u"hv_syst_mess_showinfo", platform::Variant(std::u16string(text)), {}));
    return q;
  }
  // A separate query, so that reading the texts does not move the row on which the program's query
  // stands.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(u"SELECT hv_syst_mess_showinfo FROM hv_syst_mess ORDER BY hv_syst_mess_id");
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) texts.push_back(Utf8(q.Fields(0)->AsString()));
    return texts;
  }
  dve::TDVEQuery list{nullptr};
  std::vector<std::string> moves;
};

TEST_F(Opening, ARegisteredRecordIsFoundAndItsCommandRun) {
  const int32_t third = ListId(3);
  // ListId left the list on the third row. Back on the first, the test can pass just when
  // OpenSource searches for the record itself.
  list.First();
  EXPECT_TRUE(OpenSource(*window, u"test", third));
  EXPECT_EQ(moves, (std::vector<std::string>{"start", "tile_test",
                                             "command " + std::to_string(third) + " on " + std::to_string(third)}));
  moves.clear();
  // The module is opened before the record is looked for, so the tile is in moves although the
  // result is false.
  EXPECT_FALSE(OpenSource(*window, u"test", 999999));  // the record is gone
  EXPECT_EQ(moves, (std::vector<std::string>{"start", "tile_test"}));
  moves.clear();
  EXPECT_FALSE(OpenSource(*window, u"book", third));  // no module yet
  EXPECT_EQ(moves, (std::vector<std::string>{"start"}));
}

TEST_F(Opening, AnAlertOpensItsSourceAndComesBackOnIt) {
  // The message opened is the middle one, so a return to the first or last row would be noticed.
  Message(u"1", u"test", ListId(2), u"First.");
  Message(u"1", u"test", ListId(4), u"Second.");
  Message(u"T", u"syst", 1, u"Third.");
  On(u"Second.");
  gr_over_data_mess_showit(*window);
  const std::string id = std::to_string(ListId(4));
  // The last two moves are the way back to the messages view after the command.
  EXPECT_EQ(moves,
            (std::vector<std::string>{"start", "tile_test", "command " + id + " on " + id, "start", "tile_mess"}));
  EXPECT_EQ(dm9000->quhv_syst_mess->FieldByName(u"hv_syst_mess_showinfo")->AsString(), u"Second.");
  EXPECT_EQ(Texts().size(), 3u);  // alerts stay

  moves.clear();
  On(u"Third.");
  gr_over_data_mess_showit(*window);
  // One "start" is from the attempt to open a code without an entry, the other from the way back
  // to the messages.
  EXPECT_EQ(moves, (std::vector<std::string>{"start", "start", "tile_mess"}));
  EXPECT_EQ(dm9000->quhv_syst_mess->FieldByName(u"hv_syst_mess_showinfo")->AsString(), u"Third.");
}

TEST_F(Opening, NoticesAreDeletedAsTheyOpen) {
  Message(u"3", u"over", 0, u"Web one.");
  Message(u"3", u"over", 0, u"Web two.");
  Message(u"N", u"over", 0, u"What is new.");
  Message(u"H", u"over", 0, u"Help.");
  Message(u"5", u"over", 0, u"Pictures.");
  // One less than the two product messages opened below, so the second must run into the lower
  // limit.
  auto& count = Ensure<vcl::TLabel>(*window, u"lb_total_dovrafirst");
  count.SetCaption(u"1");

  On(u"Web two.");
  gr_over_data_mess_showit(*window);
  // A web info runs its command without any slide, and opening one removes both infos of status 3.
  EXPECT_EQ(moves, (std::vector<std::string>{"bt_newmessClick"}));  // the view stays
  EXPECT_EQ(Texts(), (std::vector<std::string>{"What is new.", "Help.", "Pictures."}));

  moves.clear();
  On(u"What is new.");
  gr_over_data_mess_showit(*window);
  // Opening the N message goes by way of the info tile and takes the count from 1 to 0.
  EXPECT_EQ(moves, (std::vector<std::string>{"start", "tile_info", "bts_over_newClick", "start", "tile_mess"}));
  EXPECT_EQ(count.Caption(), u"0");

  moves.clear();
  On(u"Help.");
  gr_over_data_mess_showit(*window);
  // Help has no tile: its command follows straight after the start screen.
  EXPECT_EQ(moves, (std::vector<std::string>{"start", "bts_over_helpClick", "start", "tile_mess"}));
  EXPECT_EQ(count.Caption(), u"0");  // never below 0

  moves.clear();
  On(u"Pictures.");
  gr_over_data_mess_showit(*window);
  EXPECT_EQ(moves, (std::vector<std::string>{"start", "tile_imag", "bts_imag_syncClick", "start", "tile_mess"}));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Pictures."}));  // rebuilt from its source, not deleted
}

TEST_F(Opening, ATotalsRowOpensItsModule) {
  struct Case {
    const char16_t* type;
    std::vector<std::string> moves;
  };
  // The three bank types share a tile and differ in the command run after it. An unknown type gets
  // no further than the start screen.
  for (const Case& c :
       {Case{u"book", {"start", "tile_book"}}, Case{u"plan", {"start", "tile_plan"}},
        Case{u"bant", {"start", "tile_bank", "lb_bank_acts_recviewClick"}},
        Case{u"bana", {"start", "tile_bank", "bts_bank_maint_choice_accountsClick"}},
        Case{u"banb", {"start", "tile_bank", "bts_bank_maint_choice_banksClick"}}, Case{u"xxxx", {"start"}}}) {
    moves.clear();
    // The text 'probe' tells this row from the totals already in the table, so the query below
    // finds it alone.
    Exec(u"INSERT INTO hv_syst_totals (hv_syst_totals_type, hv_syst_totals_text1) VALUES ('" + std::u16string(c.type) +
         u"', 'probe')");
    dve::TDVEQuery& q = *dm9000->quhv_syst_totals;
    q.Close();
    q.SetSQLText(u"SELECT * FROM hv_syst_totals WHERE hv_syst_totals_text1 = 'probe' AND hv_syst_totals_type = '" +
                 std::u16string(c.type) + u"'");
    q.Open();
    gr_over_data_info_go_there(*window);
    EXPECT_EQ(moves, c.moves) << Utf8(c.type);
  }
}

TEST_F(Opening, TheTotalsHideTheFourthCollectionAndTheBankByTheSettings) {
  struct Case {
    bool freeActive, financeBlocked;
    std::u16string middle;
  };
  // The four combinations of both settings. The first condition in use begins with "where", so the
  // bank's condition begins with "and" when the other one precedes it.
  for (const Case& c :
       {Case{true, false, u""}, Case{false, false, u"where hv_syst_totals_type <> \"free\" \n"},
        Case{true, true, u"where hv_syst_totals_type not like \"ban%\" \n"},
        Case{false, true, u"where hv_syst_totals_type <> \"free\" \nand hv_syst_totals_type not like \"ban%\" \n"}}) {
    // The text is compared in full, with the blank and line break that end each part and the blank
    // at the very end.
    EXPECT_EQ(TotalsSql(c.freeActive, c.financeBlocked),
              u"SELECT TOP 1000000000 * from hv_syst_totals \n" + c.middle +
                  u"order by hv_syst_totals_group, hv_syst_totals_text1, hv_syst_totals_text2 ");
    // The same two settings now go into the window's state, from which the load takes them, so the
    // rows are tested as well as the text.
    State(*window).vgb_free_active = c.freeActive;
    State(*window).vgb_finance_blocked = c.financeBlocked;
    const int32_t rows = Load_Over_Data_Grid_Info(*window);
    dve::TDVEQuery& q = *dm9000->quhv_syst_totals;
    int32_t free = 0, bank = 0;
    for (q.First(); !q.Eof(); q.Next()) {
      const std::u16string type = q.FieldByName(u"hv_syst_totals_type")->AsString();
      // A comparison counts as 1 when true, so these lines count the rows of each kind.
      free += type == u"free";
      bank += type.starts_with(u"ban");
    }
    // Works in both directions: when a kind is not hidden, at least one row of it must be there.
    EXPECT_EQ(free > 0, c.freeActive);
    EXPECT_EQ(bank > 0, !c.financeBlocked);
    const auto count = [this](const char16_t* where) {
      return Value(u"SELECT COUNT(*) FROM hv_syst_totals" + std::u16string(where)).AsInteger();
    };
    // All rows less the hidden ones. With both settings hiding, both counts are subtracted; no row
    // is taken off twice, because "free" does not begin with "ban".
    EXPECT_EQ(rows, count(u"") - (c.freeActive ? 0 : count(u" WHERE hv_syst_totals_type = 'free'")) -
                        (c.financeBlocked ? count(u" WHERE hv_syst_totals_type LIKE 'ban%'") : 0));
  }
}

TEST_F(Opening, TheScopesAndTheTilesOfTheOwnersAddress) {
  auto& scope = *vcl::Make<vcl::TComboBox>(u"cx_over_search", window.get());
  FillSearchScope(*window);
  // Sixteen scopes are there without the fourth collection, at positions 0 to 15.
  EXPECT_EQ(scope.Items().Count(), 16);
  EXPECT_EQ(scope.ItemIndex(), 0);
  EXPECT_EQ(scope.Items().Get(1), u"Dovra");
  State(*window).vgb_free_active = true;
  State(*window).vgs_free_name = u"Shells";
  // The name of the fourth collection is added at the end, position 16. The count of 17 also shows
  // that a second call starts from an empty list: adding to the first would have given 33.
  FillSearchScope(*window);
  EXPECT_EQ(scope.Items().Count(), 17);
  EXPECT_EQ(scope.Items().Get(16), u"Shells");

  // The other two conditions for the weather stay fulfilled throughout, so the address alone makes
  // the difference between the cases.
  window->vgb_meteo_ok = true;
  Ensure<vcl::TLabel>(*window, u"lb_meteo_check").SetCaption(u"Yes");
  auto& map = Ensure<vcl::TButton>(*window, u"bts_over_googlemap");
  auto& meteo = Ensure<vcl::TButton>(*window, u"bts_over_meteo");
  auto& meteo2 = Ensure<vcl::TButton>(*window, u"bts_over_meteo2");
  auto& timer = *vcl::Make<vcl::TTimer>(u"tm_meteo", window.get());
  struct Case {
    const char16_t *city, *country;
    bool map, weather;
  };
  // A city of "-" counts as missing just like an empty one and turns everything off. A country of
  // "-" disables the map but leaves the weather, which needs the city.
  for (const Case& c : {Case{u"Gent", u"Belgium", true, true}, Case{u"-", u"Belgium", false, false},
                        Case{u"", u"Belgium", false, false}, Case{u"Gent", u"-", false, true}}) {
    Exec(u"UPDATE hv_syst_whoami SET hv_syst_whoami_city = '" + std::u16string(c.city) +
         u"', hv_syst_whoami_country = '" + c.country + u"'");
    // Opened again so that the routine sees the address just written by SQL.
    dm9000->tbhv_syst_whoami->Close();
    dm9000->tbhv_syst_whoami->Open();
    SetMapAndWeatherTiles(*window);
    EXPECT_EQ(map.Enabled(), c.map) << Utf8(c.city) << " " << Utf8(c.country);
    EXPECT_EQ(meteo.Enabled(), c.weather) << Utf8(c.city);
    EXPECT_EQ(meteo2.Enabled(), c.weather) << Utf8(c.city);
    // The timer goes with the weather tiles, so without a city no weather is asked for at
    // intervals either.
    EXPECT_EQ(timer.Enabled(), c.weather) << Utf8(c.city);
  }
}

}  // namespace
}  // namespace dovra::testing

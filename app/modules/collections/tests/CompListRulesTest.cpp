/*
 * Checks the rules behind the collections' list panel as plain functions, with no table or window
 * involved. A layout position decides the columns, the leading field and the filter field; a
 * chosen entry and a find text then become one filter condition. Counts and the panel's state
 * decide the captions and which commands are enabled. Supplier data becomes web and map addresses,
 * and a collection's mode selects its names and texts. The tests share no state, so they can run
 * in any order, and most of them loop over a table of cases.
 */
#include "app/modules/collections/CompListRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace dovra {
namespace {

TEST(CompListRules, LayoutBasesAndNameTags) {
  struct Case {
    std::u16string_view Mode;
    int32_t Base, NameTagOfFirst;
  };
  // The fourth collection has layouts of its own from 400 on but borrows the name tags of the
  // third, 100 lower: 403 reads the name at 303. An unknown or empty mode falls back to the first
  // collection's 100.
  for (const Case& c : std::vector<Case>{{u"comp", 100, 100},
                                         {u"wine", 200, 200},
                                         {u"post", 300, 300},
                                         {u"free", 400, 300},
                                         {u"book", 100, 100},
                                         {u"", 100, 100}}) {
    SCOPED_TRACE(std::string(c.Mode.begin(), c.Mode.end()));
    EXPECT_EQ(CompLayoutBase(c.Mode), c.Base);
    EXPECT_EQ(CompLayoutNameTag(c.Mode, c.Base), c.NameTagOfFirst);
  }
  EXPECT_EQ(CompLayoutNameTag(u"free", 403), 303);
  EXPECT_TRUE(IsCompMode(u"free"));
  // Modes are compared with their case, so "Comp" is no mode.
  EXPECT_FALSE(IsCompMode(u"Comp"));
}

TEST(CompListRules, ColumnsAndTitlesByPosition) {
  // Titles holds column indexes in the order description, category, owner, reference; the year and
  // number columns have no index in it.
  struct Case {
    int32_t Position;
    std::array<std::u16string_view, kCompColumnCount> Fields;
    TCompTitleColumns Titles;
    std::u16string_view Leading, Filter;
  };
  // The leading field moves to column 1 and the others close up behind it. Position 3 differs: the
  // owner leads and the year takes the place the owner left at column 5. ID, number and reference
  // stay at 0, 4 and 6 throughout. Position 0 leads with the description and has no filter field.
  const std::vector<Case> cases{
      {0,
       {u"ID", u"compdesc", u"catgdesc", u"yeardesc", u"numdesc", u"ownerdesc", u"reference"},
       {1, 2, 5, 6},
       u"compdesc",
       u""},
      {1,
       {u"ID", u"catgdesc", u"compdesc", u"yeardesc", u"numdesc", u"ownerdesc", u"reference"},
       {2, 1, 5, 6},
       u"catgdesc",
       u"catgdesc"},
      {2,
       {u"ID", u"yeardesc", u"compdesc", u"catgdesc", u"numdesc", u"ownerdesc", u"reference"},
       {2, 3, 5, 6},
       u"yeardesc",
       u"yeardesc"},
      {3,
       {u"ID", u"ownerdesc", u"compdesc", u"catgdesc", u"numdesc", u"yeardesc", u"reference"},
       {2, 3, 1, 6},
       u"ownerdesc",
       u"ownerdesc"},
      // A stored position beyond the layouts reads as the first.
      {7,
       {u"ID", u"compdesc", u"catgdesc", u"yeardesc", u"numdesc", u"ownerdesc", u"reference"},
       {1, 2, 5, 6},
       u"compdesc",
       u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Position);
    EXPECT_EQ(CompColumnFields(c.Position), c.Fields);
    const TCompTitleColumns t = CompTitleColumns(c.Position);
    EXPECT_EQ(t.Description, c.Titles.Description);
    EXPECT_EQ(t.Category, c.Titles.Category);
    EXPECT_EQ(t.Owner, c.Titles.Owner);
    EXPECT_EQ(t.Reference, c.Titles.Reference);
    // Each title lands on the column that shows its field.
    EXPECT_EQ(c.Fields[t.Description], u"compdesc");
    EXPECT_EQ(c.Fields[t.Category], u"catgdesc");
    EXPECT_EQ(c.Fields[t.Owner], u"ownerdesc");
    EXPECT_EQ(c.Fields[kCompNumberColumn], u"numdesc");
    EXPECT_EQ(CompLeadingField(c.Position), c.Leading);
    EXPECT_EQ(CompFilterField(c.Position), c.Filter);
  }
}

TEST(CompListRules, CountTexts) {
  // The first collection's words are put in lower case, since they follow a number in the middle
  // of a text.
  const TCompCountWords comp = CompCountWords(u"comp", u"Computer Items", u"Item");
  EXPECT_EQ(comp.Plural, u"computer items");
  EXPECT_EQ(comp.Singular, u"item");
  // The fourth collection's words stand as the texts give them.
  const TCompCountWords free = CompCountWords(u"free", u"entries", u"1 entry");
  // This singular already contains its number, so the count text must use it alone; putting the
  // count in front would give "1 1 entry".
  EXPECT_EQ(free.Singular, u"1 entry");
  struct Case {
    std::u16string_view Mode;
    int64_t Count;
    char16_t Separator;
    std::u16string_view Text, MapCaption;
  };
  // The singular is used for exactly 1; 0 takes the plural. The map caption carries the number
  // alone, with the same single separator, and doesn't depend on the collection.
  const std::vector<Case> cases{
      {u"comp", 0, u',', u"0 computer items", u"Map (0)"},
      {u"comp", 1, u',', u"1 item", u"Map (1)"},
      {u"comp", 2, u',', u"2 computer items", u"Map (2)"},
      {u"comp", 999, u',', u"999 computer items", u"Map (999)"},
      {u"comp", 2500, u',', u"2,500 computer items", u"Map (2,500)"},
      {u"comp", 1234, u'.', u"1.234 computer items", u"Map (1.234)"},
      // One separator only, before the last three digits.
      {u"comp", 1234567, u'.', u"1234.567 computer items", u"Map (1234.567)"},
      {u"free", 0, u',', u"0 entries", u"Map (0)"},
      {u"free", 1, u',', u"1 entry", u"Map (1)"},
      {u"free", 2, u',', u"2 entries", u"Map (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Count);
    const TCompCountWords& words = c.Mode == u"free" ? free : comp;
    EXPECT_EQ(CompCountText(c.Mode, c.Count, c.Separator, words), c.Text);
    EXPECT_EQ(CompMapAllCaption(u"Map", c.Count, c.Separator), c.MapCaption);
  }
}

// Differs from the count texts, which set one separator only: 1234567 becomes 1,234,567 here and
// 1234,567 there.
TEST(CompListRules, NumberTitleGroupsEveryThreeDigits) {
  struct Case {
    int64_t Total;
    std::u16string_view Title;
  };
  // The minus sign isn't counted as a digit, so -1234 gives -1,234. INT64_MIN is included because
  // its magnitude is one more than an int64_t can hold, so plainly negating it would overflow.
  for (const Case& c : std::vector<Case>{{0, u"Number (0)"},
                                         {200, u"Number (200)"},
                                         {1234, u"Number (1,234)"},
                                         {1234567, u"Number (1,234,567)"},
                                         {-1234, u"Number (-1,234)"},
                                         {INT64_MIN, u"Number (-9,223,372,036,854,775,808)"}}) {
    SCOPED_TRACE(c.Total);
    EXPECT_EQ(CompNumberTitle(u"Number", c.Total, u','), c.Title);
  }
  EXPECT_EQ(CompNumberTitle(u"Anzahl", 1234567, u'.'), u"Anzahl (1.234.567)");
}

TEST(CompListRules, FilterConditions) {
  struct Case {
    int32_t Position;
    std::u16string_view Entry, Condition;
  };
  // The entry is trimmed before it is compared, so " - " and "-" give the same condition. A single
  // dash gets its own form with a length test, because the pattern alone would also match any
  // longer value with a dash in it. No condition results if the position has no filter field or
  // the entry is empty.
  const std::vector<Case> cases{
      {1, u"Computer", u"catgdesc = \"Computer\""},
      {1, u"  Computer ", u"catgdesc = \"Computer\""},
      {1, u"-", u"catgdesc like \"%-%\" and length(catgdesc) = 1"},
      {1, u" - ", u"catgdesc like \"%-%\" and length(catgdesc) = 1"},
      {2, u"2015", u"yeardesc = \"2015\""},
      {3, u"Anna", u"ownerdesc = \"Anna\""},
      // A quote in a value stays inside its literal.
      {3, u"Anna \"A\" B", u"ownerdesc = \"Anna \"\"A\"\" B\""},
      // "--" is a value like any other.
      {1, u"--", u"catgdesc = \"--\""},
      {0, u"Computer", u""},
      {1, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Entry.begin(), c.Entry.end()));
    EXPECT_EQ(CompFilterCondition(c.Position, c.Entry), c.Condition);
  }
}

TEST(CompListRules, FindConditionAndListFilter) {
  // The brackets matter once an entry is added: AND binds tighter than OR, so without them the
  // entry would restrict only the last comparison, the one on the category.
  const std::u16string find =
      u"(lower(compdesc) LIKE \"%b-0%\" OR lower(numdesc) LIKE \"%b-0%\" OR lower(yeardesc) LIKE \"%b-0%\" OR "
      u"lower(reference) LIKE \"%b-0%\" OR lower(ownerdesc) LIKE \"%b-0%\" OR lower(catgdesc) LIKE \"%b-0%\")";
  EXPECT_EQ(CompFindCondition(u"b-0"), find);
  // Case, blanks and the characters that would end a literal go.
  EXPECT_EQ(CompFindCondition(u" B-\"0%' "), find);
  EXPECT_EQ(CompFindCondition(u"  "), u"");
  // If nothing is left after cleaning, there is no condition at all; a bare pattern of two percent
  // signs would only add six comparisons without narrowing anything.
  EXPECT_EQ(CompFindCondition(u"\"%'"), u"");

  // AND appears only when both parts exist; a part that stands alone is returned as it is.
  EXPECT_EQ(CompListFilter(u"b-0", 1, u"Computer"), find + u" AND catgdesc = \"Computer\"");
  EXPECT_EQ(CompListFilter(u"", 1, u"Computer"), u"catgdesc = \"Computer\"");
  EXPECT_EQ(CompListFilter(u"b-0", 0, u""), find);
  EXPECT_EQ(CompListFilter(u"", 2, u""), u"");
}

TEST(CompListRules, DetailLine) {
  struct Case {
    int32_t Position;
    std::array<std::u16string_view, 4> Fields;
  };
  // These are columns 1 to 4 of the same position in the column table above, so a change to the
  // column order has to be made in both. The year is missing at position 3, where its column lies
  // behind the number.
  for (const Case& c : std::vector<Case>{{0, {u"compdesc", u"catgdesc", u"yeardesc", u"numdesc"}},
                                         {1, {u"catgdesc", u"compdesc", u"yeardesc", u"numdesc"}},
                                         {2, {u"yeardesc", u"compdesc", u"catgdesc", u"numdesc"}},
                                         {3, {u"ownerdesc", u"compdesc", u"catgdesc", u"numdesc"}}}) {
    SCOPED_TRACE(c.Position);
    EXPECT_EQ(CompDetailFields(c.Position), c.Fields);
    EXPECT_EQ(CompDetailFields(c.Position)[0], CompLeadingField(c.Position));
  }
  EXPECT_EQ(CompDetailLine(u"Information", 1, 3, {u"Laptop X1", u"Computer", u"2015", u"1000"}),
            u"Information: [1/3] Laptop X1 | Computer | 2015 | 1000");
  // Empty values keep their bars, so the places in the line don't shift, and the numbers in the
  // brackets get no thousands separator.
  EXPECT_EQ(CompDetailLine(u"Info", 12, 2500, {u"", u"", u"", u""}), u"Info: [12/2500]  |  |  | ");
  EXPECT_EQ(CompPanelHead(u"Wine", u"List", u"By category"), u"Wine - List - By category");
}

TEST(CompListRules, SupplierKnown) {
  struct Case {
    std::u16string_view City, Country;
    bool Known;
  };
  // City and country must both be known. Each is trimmed first, and then an empty text or a lone
  // dash counts as unknown; a dash inside a value, as in "FR - France", does no harm.
  for (const Case& c : std::vector<Case>{{u"Lyon", u"FR - France", true},
                                         {u"Lyon", u"-", false},
                                         {u"Lyon", u" - ", false},
                                         {u"-", u"FR - France", false},
                                         {u"", u"FR - France", false},
                                         {u"Lyon", u"  ", false},
                                         {u" Lyon ", u" FR ", true}}) {
    SCOPED_TRACE(std::string(c.City.begin(), c.City.end()) + "/" + std::string(c.Country.begin(), c.Country.end()));
    EXPECT_EQ(CompSupplierKnown(c.City, c.Country), c.Known);
  }
}

TEST(CompListRules, WebAddresses) {
  // The ends are trimmed, the ampersand goes and so does the pair of blanks, which joins a, b and
  // c.
  EXPECT_EQ(CleanSupplierWeb(u" www.netshop.example/a&b  c "), u"www.netshop.example/abc");
  // Pairs go, so three blanks leave one.
  EXPECT_EQ(CleanSupplierWeb(u"a   b"), u"a b");
  EXPECT_EQ(CleanSupplierWeb(u"&&  &"), u"");
  struct Case {
    std::u16string_view Web;
    std::optional<std::u16string> Opened;
  };
  const std::vector<Case> cases{
      {u" www.netshop.example/a&b  c ", u"https://www.netshop.example/abc"},
      {u"http://netshop.example/shop", u"http://netshop.example/shop"},
      {u"https://netshop.example", u"https://netshop.example"},
      {u"netshop.example", std::nullopt},
      // The test is on the text as written.
      {u"HTTP://NETSHOP.EXAMPLE", std::nullopt},
      {u"WWW.NETSHOP.EXAMPLE", std::nullopt},
      // Words that only mention the web open nothing.
      {u"javascript:alert('http')", std::nullopt},
      {u"file:///etc/passwd#http", std::nullopt},
      {u"http", std::nullopt},
      {u"", std::nullopt},
      {u"-", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Web.begin(), c.Web.end()));
    // No value means that nothing is opened, which is different from an empty address.
    EXPECT_EQ(SupplierWebAddress(c.Web), c.Opened);
  }
}

TEST(CompListRules, MapAddressAndText) {
  const TSupplierAddress vins{.Name = u"Vins Martin",
                              .Street = u"12 rue Haute",
                              .Zip = u"75001",
                              .City = u"Paris Cedex 01",
                              .State = u"-",
                              .Country = u"FR - France"};
  // Street, a dash, zip, city, state and country, each followed by the separator, the last one
  // too. The second place holds a dash in both suppliers, while the state has its own place and is
  // passed on even when it is a dash.
  EXPECT_EQ(CompMapAddress(vins), u"12 rue Haute//,//-//,//75001//,//Paris Cedex 01//,//-//,//FR - France//,//");
  // The text is meant for reading: the city is cut before "Cedex" and a dash for the state is left
  // out.
  EXPECT_EQ(CompMapText(vins), u"Vins Martin\r\n12 rue Haute, 75001 Paris, FR - France");

  const TSupplierAddress shop{.Name = u"Net && Shop",
                              .Street = u" 3 Main St ",
                              .Zip = u"10001",
                              .City = u" New York ",
                              .State = u"NY",
                              .Country = u"US - United States"};
  EXPECT_EQ(CompMapAddress(shop), u"3 Main St//,//-//,//10001//,//New York//,//NY//,//US - United States//,//");
  // The doubled ampersand is reduced to one, the parts are trimmed, and a known state stands
  // before the country with only a blank between them.
  EXPECT_EQ(CompMapText(shop), u"Net & Shop\r\n3 Main St, 10001 New York, NY US - United States");

  // "cedex" in any case, also at the start of the city; only the text is cut.
  TSupplierAddress cedex = vins;
  cedex.City = u"LYON CEDEX";
  EXPECT_EQ(CompMapText(cedex), u"Vins Martin\r\n12 rue Haute, 75001 LYON, FR - France");
  cedex.City = u"cedex 7";
  // Cutting at the start leaves no city, but the blank after the zip and the comma stay.
  EXPECT_EQ(CompMapText(cedex), u"Vins Martin\r\n12 rue Haute, 75001 , FR - France");
  EXPECT_NE(CompMapAddress(cedex).find(u"cedex 7"), std::u16string::npos);

  EXPECT_EQ(ShownState(u" - "), u"");
  EXPECT_EQ(ShownState(u" Bavaria "), u"Bavaria");
}

TEST(CompListRules, CommandStatesByCountAndState) {
  const TCompListState ready{.ReportReady = true, .ExportReady = true, .MapReady = true, .MapAllReady = true};
  struct Case {
    const char* Name;
    TCompListState State;
    std::string Expected;  // record new report export mapall search letters switch back grid
  };
  // Builds each case from a copy, so the cases can't affect one another. With others false it
  // starts from a default state in which nothing is ready.
  const auto with = [&](int64_t count, bool find, bool pictures, bool others = true) {
    TCompListState s = others ? ready : TCompListState{};
    s.Count = count;
    s.FindOpen = find;
    s.PictureView = pictures;
    return s;
  };
  // Read digit by digit in the order given at Expected. With no rows, "0100000000" leaves only
  // New. An open find bar adds the search, at the sixth digit. Empty pictures with the bar closed
  // offer the way back to the list, at the ninth.
  const std::vector<Case> cases{
      {"empty list", with(0, false, false), "0100000000"},
      {"empty, find bar open", with(0, true, false), "0100010000"},
      {"empty picture view", with(0, false, true), "0100000010"},
      // The bar open keeps the pictures: its text may bring rows back.
      {"empty picture view, find bar open", with(0, true, true), "0100010000"},
      {"one row", with(1, false, false), "1111111101"},
      {"many rows in pictures", with(2500, false, true), "1111111101"},
      // Report, export and the map of all wait for what stands behind them.
      {"rows, nothing behind the commands", with(3, false, false, false), "1100011101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TCompCommands k = CompCommandStates(c.State);
    std::string got;
    // The order of this list has to match the digits in Expected; swapping two entries would
    // compare a command with its neighbour's digit.
    for (bool b :
         {k.Record, k.New, k.Report, k.Export, k.MapAll, k.Search, k.Letters, k.ViewSwitch, k.BackToList, k.GridShown})
      got += b ? '1' : '0';
    EXPECT_EQ(got, c.Expected);
  }
}

TEST(CompListRules, SupplierTilesNeedAKnownAddressAndTheirService) {
  // The map needs a known address and its service. The weather needs these too, with its own
  // service, and must also be allowed.
  TCompListState s{.Count = 3, .WeatherAllowed = true, .MapReady = true, .WeatherReady = true};
  EXPECT_TRUE(CompSupplierTiles(true, s).Map);
  EXPECT_TRUE(CompSupplierTiles(true, s).Weather);
  EXPECT_FALSE(CompSupplierTiles(false, s).Map);
  EXPECT_FALSE(CompSupplierTiles(false, s).Weather);
  s.WeatherAllowed = false;
  EXPECT_TRUE(CompSupplierTiles(true, s).Map);
  EXPECT_FALSE(CompSupplierTiles(true, s).Weather);
  // Assigning a new state also resets both services to not ready, so permission alone isn't enough
  // for the weather tile.
  s = {.Count = 3, .WeatherAllowed = true};
  EXPECT_FALSE(CompSupplierTiles(true, s).Map);
  EXPECT_FALSE(CompSupplierTiles(true, s).Weather);
}

TEST(CompListRules, EachCollectionsNames) {
  const TCompCollection& wine = CompCollection(u"wine");
  EXPECT_EQ(wine.Button, u"bts_wine");
  EXPECT_EQ(wine.SideEntry, u"asp_10007b");
  EXPECT_EQ(wine.SideTag, 10007);
  EXPECT_EQ(wine.HeaderPicture, u"im_comp_wine_top");
  EXPECT_EQ(wine.LastOrder, u"hv_syst_master_last_order_wine");
  EXPECT_EQ(wine.Singular, u"lb_scorewin1");
  // The fourth collection has no button and no side entry tag, and it borrows the stamps' menu and
  // status label. Its plural and its history detour are its own.
  const TCompCollection& free = CompCollection(u"free");
  EXPECT_EQ(free.Button, u"");
  EXPECT_EQ(free.SideTag, 0);
  EXPECT_EQ(free.Menu, u"mm_post_deta");
  EXPECT_EQ(free.ViewLabel, u"");
  EXPECT_EQ(free.StatusView, u"lb_view_post");
  EXPECT_EQ(free.Plural, u"lb_plan_entry_more");
  EXPECT_EQ(free.HistoryDetour, u"free_hist");
  // An unknown mode yields the first collection instead of failing, so callers get a usable
  // reference in any case.
  EXPECT_EQ(CompCollection(u"book").Mode, u"comp");
  // Each mode's own names carry its mode.
  for (const char16_t* mode : {u"comp", u"wine", u"post", u"free"}) {
    const TCompCollection& c = CompCollection(mode);
    EXPECT_EQ(c.Mode, mode);
    EXPECT_NE(c.LastOrder.find(mode), std::u16string_view::npos);
    EXPECT_EQ(c.FindView, std::u16string(mode) + u"_data");
    // Holds for "free" as well: its click name is formed from the mode although its button name is
    // empty.
    EXPECT_EQ(c.Click, u"bts_" + std::u16string(mode) + u"Click");
  }
}

TEST(CompListRules, CommandTextsByCollection) {
  struct Case {
    std::u16string_view Mode, Command, Caption, Hint;
    bool Addition;
  };
  // The usual caption and hint are both mm_, the mode, _deta_ and the command. The stamps' history
  // breaks this: its caption comes from the computer items, while its hint stays its own.
  const std::vector<Case> cases{
      {u"comp", u"view", u"mm_comp_deta_view", u"mm_comp_deta_view", false},
      {u"wine", u"del", u"mm_wine_deta_del", u"mm_wine_deta_del", false},
      {u"post", u"first", u"mm_post_deta_first", u"mm_post_deta_first", false},
      {u"wine", u"hist", u"mm_wine_deta_hist", u"mm_wine_deta_hist", false},
      {u"post", u"hist", u"mm_comp_deta_hist", u"mm_post_deta_hist", false},
      {u"comp", u"hist", u"mm_comp_deta_hist", u"mm_comp_deta_hist", false},
      // The fourth collection: the stamps' captions, its own hints.
      {u"free", u"view", u"mm_post_deta_view", u"lb_free_data_recview", false},
      {u"free", u"report", u"mm_post_deta_report", u"lb_free_data_report", false},
      {u"free", u"hist", u"mm_comp_deta_hist", u"lb_free_data_history", false},
      {u"free", u"import", u"mm_post_deta_import", u"lb_free_deta_import", false},
      {u"free", u"webs", u"mm_post_deta_webs", u"mm_post_deta_webs", false},
      {u"free", u"last", u"mm_post_deta_last", u"mm_bank_maint_last", true},
      {u"free", u"first", u"mm_post_deta_first", u"mm_bank_maint_first", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Mode.begin(), c.Mode.end()) + " " + std::string(c.Command.begin(), c.Command.end()));
    const TCommandTexts t = CompCommandTexts(c.Mode, c.Command);
    // Caption and hint are compared separately because they can come from different collections:
    // the history of "free" takes its caption from "comp" and its hint from its own texts.
    EXPECT_EQ(t.Caption, c.Caption);
    EXPECT_EQ(t.Hint, c.Hint);
    EXPECT_EQ(t.Addition, c.Addition);
  }
}

}  // namespace
}  // namespace dovra

// The collections' shipped layouts run by the engine on a copy of the
// master: each collection's four, their columns and rows, and the list's
// filter, find, number total and letters on their results.
#include <algorithm>
#include <map>

#include "app/modules/collections/CompListRules.h"
#include "app/shell/ModuleList.h"
#include "app/system/tests/RecordTables.h"
#include "engine/components/DVEQuery.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

constexpr TLayoutColumns kCompLayouts{.Number = u"hv_comp_query_numb",
                                      .Type = u"hv_comp_query_type",
                                      .Query = u"hv_comp_query_query",
                                      .NonVisible = u"hv_comp_query_non_visio"};

struct Item {
  const char16_t *Mode, *Desc, *Catg, *Year;
  int32_t Number;
  const char16_t *Owner, *Reference;
};

// Three computers, two bottles, a stamp and a mineral; look-up rows of
// other collections with the same names stay apart.
const Item kItems[] = {
    {u"comp", u"Laptop X1", u"Computer", u"2015", 1000, u"Anna", u"A-00000001"},
    {u"comp", u"Mouse", u"-", u"2012", 200, u"-", u"A-00000002"},
    {u"comp", u"Router", u"Network", u"-", 34, u"Ben", u"B-00000003"},
    {u"wine", u"Bordeaux", u"Red", u"2010", 6, u"Anna", u"A-00000001"},
    {u"wine", u"Chablis", u"White", u"2014", 12, u"Anna", u"C-00000002"},
    {u"post", u"Penny Black", u"United Kingdom", u"1840", 1, u"-", u"P-00000001"},
    {u"free", u"Quartz", u"Crystals", u"-", 3, u"Ben", u"Q-00000001"},
};

// Fills the look-up tables and the items from kItems, then opens the layouts. The tests get their
// rows through List, which runs a stored layout's statement in the one shared query, and read them
// with Column and NumberTotal.
struct CompLayouts : RecordTablesFixture {
  CompLayouts() {
    dve::TDVETable& catg = Empty(u"hv_comp_catg");
    dve::TDVETable& owner = Empty(u"hv_syst_owner");
    dve::TDVETable& hist = Empty(u"hv_comp_hist");
    std::map<std::u16string, int32_t> catgs, owners;
    // Finds or adds a look-up row and returns its id. The id is read back after Post because
    // nothing here sets it. A null mode leaves the collection column alone, as owners have none.
    const auto idOf = [](dve::TDVETable& t, const std::u16string& prefix, std::map<std::u16string, int32_t>& ids,
                         const std::u16string& key, const std::u16string& desc, const char16_t* mode) {
      if (auto it = ids.find(key); it != ids.end()) return it->second;
      t.Append();
      t.FieldByName(prefix + u"_desc")->SetAsString(desc);
      if (mode) t.FieldByName(prefix + u"_compwinepost")->SetAsString(mode);
      t.Post();
      return ids[key] = t.FieldByName(prefix + u"_id")->AsInteger();
    };
    for (const Item& i : kItems) {
      // The key joins collection and category, so the same category name in two collections would
      // get two rows. Owners are keyed by name alone: Anna is one row, shared by the computer
      // items and the wines.
      const int32_t c = idOf(catg, u"hv_comp_catg", catgs, std::u16string(i.Mode) + i.Catg, i.Catg, i.Mode);
      const int32_t o = idOf(owner, u"hv_syst_owner", owners, i.Owner, i.Owner, nullptr);
      hist.Append();
      hist.FieldByName(u"hv_comp_hist_compwinepost")->SetAsString(i.Mode);
      hist.FieldByName(u"hv_comp_hist_desc")->SetAsString(i.Desc);
      hist.FieldByName(u"hv_comp_hist_catg_id")->SetAsInteger(c);
      hist.FieldByName(u"hv_comp_hist_year")->SetAsString(i.Year);
      hist.FieldByName(u"hv_comp_hist_number")->SetAsInteger(i.Number);
      hist.FieldByName(u"hv_comp_hist_owner_id")->SetAsInteger(o);
      hist.FieldByName(u"hv_comp_hist_reference")->SetAsString(i.Reference);
      hist.Post();
    }
    list.SetDatabaseName("DBBrevane");
    layouts.SetDatabaseName("DBBrevane");
    layouts.SetTableName(u"hv_comp_query");
    layouts.SetIndexName(u"@hv_comp_query_numb");
    layouts.Open();
  }

  // The list of the collection's layout at the position, open.
  dve::TDVEQuery& List(std::u16string_view mode, int32_t position) {
    // EXPECT and the "SELECT 1" fallback are used because ASSERT needs a function that returns
    // void. The result is the shared member, so a second call replaces the rows of the first.
    const std::optional<TLayout> layout = FindLayout(layouts, kCompLayouts, CompLayoutBase(mode), position);
    EXPECT_TRUE(layout.has_value());
    list.Close();
    // A filter left by an earlier step names that step's entry and would hide rows of the next
    // layout.
    list.SetFiltered(false);
    list.SetSQLText(ListStatement(layout ? layout->Query : u"SELECT 1"));
    list.Open();
    return list;
  }
  // The field's values down the list as it is filtered.
  std::vector<std::u16string> Column(std::u16string_view field) {
    // Leaves the query at its end, so whoever needs a current row afterwards has to move to one
    // first.
    std::vector<std::u16string> out;
    for (list.First(); !list.Eof(); list.Next()) out.push_back(list.FieldByName(field)->AsString());
    return out;
  }
  int64_t NumberTotal() {
    int64_t total = 0;
    for (list.First(); !list.Eof(); list.Next()) total += list.FieldByName(u"numdesc")->AsInteger();
    return total;
  }

  dve::TDVETable layouts{nullptr};
  dve::TDVEQuery list{nullptr};
};

TEST_F(CompLayouts, EachCollectionShipsFourListLayoutsWithTheColumnsThePanelReads) {
  // A layout's number is its collection's base plus its position: base 400 and position 3 give
  // 403.
  EXPECT_EQ(LayoutNumbers(layouts, kCompLayouts, 1000),
            (std::vector<int32_t>{100, 101, 102, 103, 200, 201, 202, 203, 300, 301, 302, 303, 400, 401, 402, 403}));
  for (const char16_t* mode : {u"comp", u"wine", u"post", u"free"}) {
    for (int32_t position = 0; position < 4; ++position) {
      SCOPED_TRACE(Utf8(mode) + " " + std::to_string(position));
      // The stored text reads all rows through the first-line rule.
      const std::optional<TLayout> layout = FindLayout(layouts, kCompLayouts, CompLayoutBase(mode), position);
      ASSERT_TRUE(layout.has_value());
      // A search from the end that may start no later than 0 can match only at the front, so this
      // tests the beginning of the statement.
      EXPECT_EQ(ListStatement(layout->Query).rfind(u"SELECT TOP 1000000000\n", 0), 0u);
      EXPECT_EQ(layout->NonVisible, 0);
      dve::TDVEQuery& q = List(mode, position);
      for (const char16_t* f :
           {u"ID", u"compdesc", u"catgdesc", u"yeardesc", u"numdesc", u"ownerdesc", u"reference", u"mycwp"})
        EXPECT_NE(q.FindField(f), nullptr) << Utf8(f);
      const size_t expected = std::count_if(std::begin(kItems), std::end(kItems),
                                            [&](const Item& i) { return std::u16string_view(i.Mode) == mode; });
      const std::vector<std::u16string> modes = Column(u"mycwp");
      // The row count is checked as well because all_of is true for an empty list.
      EXPECT_EQ(modes.size(), expected);
      EXPECT_TRUE(std::all_of(modes.begin(), modes.end(), [&](const std::u16string& m) { return m == mode; }));
      // Sorted by the layout's leading column.
      const std::vector<std::u16string> leading = Column(CompLeadingField(position));
      // Compares by character code, where "-" comes before digits and letters: the computer years
      // run "-", 2012, 2015. Equal neighbours count as sorted.
      EXPECT_TRUE(std::is_sorted(leading.begin(), leading.end()));
    }
  }
}

TEST_F(CompLayouts, TheFilterListsEntriesAndTheFindTextNarrowTheList) {
  List(u"comp", 1);
  EXPECT_EQ(Column(u"catgdesc"), (std::vector<std::u16string>{u"-", u"Computer", u"Network"}));
  // 1000 + 200 + 34 = 1234 over the three computer items.
  EXPECT_EQ(CompNumberTitle(u"Number", NumberTotal(), u','), u"Number (1,234)");

  ApplyListFilter(list, CompListFilter(u"", 1, u"-"));
  EXPECT_EQ(Column(u"compdesc"), std::vector<std::u16string>{u"Mouse"});
  EXPECT_EQ(CompNumberTitle(u"Number", NumberTotal(), u','), u"Number (200)");

  ApplyListFilter(list, CompListFilter(u"", 1, u"Computer"));
  EXPECT_EQ(Column(u"compdesc"), std::vector<std::u16string>{u"Laptop X1"});

  // The reference's letter and digits, in any case, over every column.
  ApplyListFilter(list, CompListFilter(u"b-0", 1, u""));
  // Only the router's reference B-00000003 holds "b-0"; the other two computer items begin with
  // "A-0".
  EXPECT_EQ(Column(u"compdesc"), std::vector<std::u16string>{u"Router"});
  ApplyListFilter(list, CompListFilter(u"b-0", 1, u"Computer"));
  // Both parts must hold: the router matches the text but its category is Network, so no row is
  // left.
  EXPECT_EQ(Column(u"compdesc"), std::vector<std::u16string>{});
  // Lower case and the dropped apostrophe turn this into "anna", the laptop's owner.
  ApplyListFilter(list, CompListFilter(u"AnN'a", 1, u""));
  EXPECT_EQ(Column(u"compdesc"), std::vector<std::u16string>{u"Laptop X1"});
  ApplyListFilter(list, CompListFilter(u"20", 1, u""));
  // "20" is found in the mouse's year 2012 and number 200 and in the laptop's year 2015. The mouse
  // comes first because the list is sorted by category and "-" precedes "Computer".
  EXPECT_EQ(Column(u"compdesc"), (std::vector<std::u16string>{u"Mouse", u"Laptop X1"}));
  EXPECT_TRUE(list.Filtered());
  // Blanks alone give an empty condition, which switches filtering off instead of matching
  // nothing.
  ApplyListFilter(list, CompListFilter(u"  ", 1, u""));
  EXPECT_FALSE(list.Filtered());
  EXPECT_EQ(Column(u"compdesc").size(), 3u);

  // The year layout's filter and the owner layout's.
  List(u"comp", 2);
  ApplyListFilter(list, CompListFilter(u"", 2, u"2015"));
  EXPECT_EQ(Column(u"compdesc"), std::vector<std::u16string>{u"Laptop X1"});
  List(u"wine", 3);
  ApplyListFilter(list, CompListFilter(u"", 3, u"Anna"));
  EXPECT_EQ(Column(u"compdesc"), (std::vector<std::u16string>{u"Bordeaux", u"Chablis"}));
}

TEST_F(CompLayouts, LettersFindTheLeadingColumnOrEndOnTheLastRow) {
  List(u"comp", 0);
  const struct {
    char16_t Letter;
    const char16_t* Lands;
  } cases[] = {{u'R', u"Router"}, {u'l', u"Laptop X1"}, {u'N', u"Router"}, {u'S', u"Router"}, {u'A', u"Laptop X1"}};
  for (const auto& c : cases) {
    // Each search starts from the first row, so a case can't pass because of where the one before
    // it ended.
    list.First();
    ASSERT_TRUE(LocateLetter(list, CompLeadingField(0), c.Letter));
    EXPECT_EQ(list.FieldByName(u"compdesc")->AsString(), c.Lands) << static_cast<char>(c.Letter);
  }
  // Years hold no letter: every letter ends on the last row.
  List(u"comp", 2);
  for (const char16_t letter : {u'A', u'M', u'Z'}) {
    list.First();
    ASSERT_TRUE(LocateLetter(list, CompLeadingField(2), letter));
    // The years "-", 2012 and 2015 all sort before the letters, so 2015 is the last row.
    EXPECT_EQ(list.FieldByName(u"yeardesc")->AsString(), u"2015") << static_cast<char>(letter);
  }
}

}  // namespace
}  // namespace dovra::testing

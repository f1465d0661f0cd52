// The list scheme of the module panels without a window: layouts and their
// statements, counts, the filter list's and the find bar's conditions run
// by the engine on real rows, the alphabet bar, the cell colours and the
// record-command frame.
#include "app/shell/ModuleList.h"

#include "app/system/tests/RecordTables.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

// The table and column names that LayoutNumbers and FindLayout are told to read.
// LayoutsAreWalkedByNumberAndType writes its rows under the same four names, so a change here must
// be made there too.
constexpr TLayoutColumns kDocsLayouts{.Number = u"hv_docs_query_numb",
                                      .Type = u"hv_docs_query_type",
                                      .Query = u"hv_docs_query_query",
                                      .NonVisible = u"hv_docs_query_non_visio"};

// Owners and Filtered both work on the one text column hv_syst_owner_desc, so a test can state its
// rows and the expected result as plain strings.
struct ModuleListTables : RecordTablesFixture {
  // The owners' table holding these descriptions, in this order.
  dve::TDVETable& Owners(const std::vector<std::u16string>& descs) {
    dve::TDVETable& t = Empty(u"hv_syst_owner");
    for (const std::u16string& d : descs) {
      t.Append();
      t.FieldByName(u"hv_syst_owner_desc")->SetAsString(d);
      t.Post();
    }
    return t;
  }
  // The descriptions the filter lets through, in table order.
  static std::vector<std::u16string> Filtered(dve::TDVETable& t, const std::u16string& filter) {
    // The filter text is used exactly as passed, so these tests judge the conditions built by
    // ModuleList by what the engine does with them.
    ApplyListFilter(t, filter);
    std::vector<std::u16string> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName(u"hv_syst_owner_desc")->AsString());
    // Takes the filter off again, so the table is whole for the next call. The cursor stays
    // wherever the walk left it; a caller that needs a row must move to it.
    t.SetFiltered(false);
    return out;
  }
};

TEST(ModuleList, TheFirstLineRuleReplacesABareSelectOnly) {
  // The word select is matched in any case and with spaces around it, but only when it is the
  // whole first line. The line break after it is kept as it was, \n or \r\n. "select ID from t"
  // stays because more follows on the line, and "\nselect" stays because its first line is empty.
  const struct {
    const char16_t *Text, *Statement;
  } cases[] = {
      {u"select\nID from t", u"SELECT TOP 1000000000\nID from t"},
      {u"  SeLeCt \r\nID from t", u"SELECT TOP 1000000000\r\nID from t"},
      {u"select", u"SELECT TOP 1000000000"},
      {u"select ID from t", u"select ID from t"},
      {u"SELECT TOP 10\nID from t", u"SELECT TOP 10\nID from t"},
      {u"selected\nx", u"selected\nx"},
      {u"\nselect\nID", u"\nselect\nID"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(ListStatement(c.Text), c.Statement) << Utf8(c.Text);
}

TEST(ModuleList, ANonVisibleValueHidesTheColumnsFromItsOwnOn) {
  // The value counts columns from 1 and the result is an index from 0, so with 7 columns a value
  // of 2 hides from index 1 on and only the first column stays. Values outside 1 to 7, here 0, 8
  // and -1, give 7, an index past the last column, which hides nothing.
  const struct { int32_t NonVisible, First; } cases[] = {{0, 7}, {1, 0}, {2, 1}, {7, 6}, {8, 7}, {-1, 7}};
  for (const auto& c : cases) EXPECT_EQ(FirstHiddenColumn(c.NonVisible, 7), c.First) << c.NonVisible;
}

TEST(ModuleList, CountLinesAndTheFilteredMark) {
  // Only 1 takes the singular word; 0 takes the plural. The separator is put in once, before the
  // last three digits, so 1234 reads 1,234.
  const struct {
    int64_t N;
    const char16_t* Line;
  } cases[] = {{0, u"0 documents"},
               {1, u"1 document"},
               {2, u"2 documents"},
               {1234, u"1,234 documents"},
               {1234567, u"1234,567 documents"}};
  for (const auto& c : cases) EXPECT_EQ(ListCountText(c.N, u',', u"document", u"documents"), c.Line) << c.N;
  // The word loses its outer spaces and its parentheses and is put in lower case, because
  // MarkFiltered adds a space and parentheses of its own.
  EXPECT_EQ(FilteredWord(u" (Filtered) "), u"filtered");
  EXPECT_EQ(FilteredWord(u"(gefiltert)"), u"gefiltert");
  EXPECT_EQ(MarkFiltered(u"3 documents", u"filtered", true), u"3 documents (filtered)");
  EXPECT_EQ(MarkFiltered(u"3 documents", u"filtered", false), u"3 documents");
}

TEST(ModuleList, FilterLiteralsDoubleTheirInnerQuotesOnly) {
  // Inner double quotes are doubled and one pair is put around the whole: the 8 characters of say
  // "hi" become 12. Percent signs, backslashes and apostrophes pass unchanged, and an empty value
  // gives a pair of quotes, not an empty text.
  const struct {
    const char16_t *Value, *Literal;
  } cases[] = {
      {u"Bank", u"\"Bank\""},       {u"", u"\"\""},         {u"say \"hi\"", u"\"say \"\"hi\"\"\""},
      {u"\"", u"\"\"\"\""},         {u"100%", u"\"100%\""}, {u"C:\\docs\\", u"\"C:\\docs\\\""},
      {u"O'Brien", u"\"O'Brien\""},
  };
  for (const auto& c : cases) EXPECT_EQ(FilterLiteral(c.Value), c.Literal) << Utf8(c.Value);
}

TEST(ModuleList, FindTextsLoseTheirQuotesAndPercentSigns) {
  // Double quotes, apostrophes and percent signs are dropped wherever they stand, and a backslash
  // stays. A text made of nothing else, such as '%", comes out empty.
  const struct {
    const char16_t *Typed, *Clean;
  } cases[] = {{u"Bank", u"Bank"},      {u"\"Bank\"", u"Bank"}, {u"100%", u"100"},
               {u"O'Brien", u"OBrien"}, {u"'%\"", u""},         {u"a\\b", u"a\\b"}};
  for (const auto& c : cases) EXPECT_EQ(CleanFindText(c.Typed), c.Clean) << Utf8(c.Typed);
  // The word is trimmed and put in lower case to match lower() on the column side. The parentheses
  // around the OR matter once ListFilterText joins another condition: AND binds tighter than OR,
  // so without them the second condition would limit only the last column.
  EXPECT_EQ(FindWordTest(u"  PaSS ", {u"doctype", u"docdesc"}),
            u"(lower(doctype) LIKE \"%pass%\" OR lower(docdesc) LIKE \"%pass%\")");
  // A blank word gives no condition at all instead of LIKE "%%". ListFilterText leaves out an
  // empty side, so no AND is left without a partner.
  EXPECT_EQ(FindWordTest(u"   ", {u"doctype"}), u"");
  EXPECT_EQ(ListFilterText(u"(a)", u"b = \"c\""), u"(a) AND b = \"c\"");
  EXPECT_EQ(ListFilterText(u"", u"b = \"c\""), u"b = \"c\"");
  EXPECT_EQ(ListFilterText(u"(a)", u""), u"(a)");
  EXPECT_EQ(ListFilterText(u"", u""), u"");
}

TEST(ModuleList, CellsAreStripedHoveredAndSelected) {
  // Each colour is a different small number, so a mixed-up field shows directly in the failure
  // text.
  const TListColours c{.Odd = 1, .Even = 2, .Hover = 3, .Selected = 4, .Text = 5, .Highlighted = 6};
  const struct {
    int32_t RecNo;
    bool Selected, Hovered;
    platform::vcl::TColor Background, Text;
  } cases[] = {
      {1, false, false, 1, 5}, {2, false, false, 2, 5}, {3, false, true, 3, 6},
      {4, true, false, 4, 6},  {5, true, true, 4, 6},
  };
  // Selection wins over hovering, and hovering wins over the stripes: row 5 is both selected and
  // hovered and gets background 4. Either state switches the text from 5 to 6.
  for (const auto& k : cases) {
    const TCellLook look = ListCellLook(k.RecNo, k.Selected, k.Hovered, c);
    EXPECT_EQ(look.Background, k.Background) << k.RecNo;
    EXPECT_EQ(look.Text, k.Text) << k.RecNo;
  }
  // The base state in which row 3 is hovered. Each later check changes a single field of a fresh
  // copy, so a failure points to one condition.
  const THoverState over{.PointerRow = 3, .PointerX = 100, .ClientWidth = 400, .Empty = false};
  EXPECT_TRUE(IsHoveredRow(over, 3, false));
  EXPECT_FALSE(IsHoveredRow(over, 4, false));
  // The same row and pointer are refused when the last argument is true.
  EXPECT_FALSE(IsHoveredRow(over, 3, true));
  THoverState s = over;
  s.PointerX = 400;  // on the scroll bar
  EXPECT_FALSE(IsHoveredRow(s, 3, false));
  s = over;
  s.PageChanging = true;
  EXPECT_FALSE(IsHoveredRow(s, 3, false));
  s = over;
  s.Empty = true;
  EXPECT_FALSE(IsHoveredRow(s, 3, false));
  s = over;
  s.PointerRow = 0;  // the titles
  // The row asked for equals the pointer's row here, so only the rule about row 0 can refuse it.
  EXPECT_FALSE(IsHoveredRow(s, 0, false));
}

TEST_F(ModuleListTables, EveryLiteralFindsExactlyItsOwnRow) {
  // The values come in pairs that a careless literal would mix up: 100% and 100, one quote and
  // two, a path with and without its closing backslash. With LIKE, %-% would be a pattern; with =
  // it must find only itself.
  const std::vector<std::u16string> values = {u"say \"hi\"", u"\"", u"\"\"",    u"100%", u"100",       u"C:\\docs\\",
                                              u"C:\\docs",   u"\\", u"O'Brien", u"%-%",  u"a\"b'c%d\\"};
  dve::TDVETable& t = Owners(values);
  for (const std::u16string& v : values) {
    SCOPED_TRACE(Utf8(v));
    // The whole result is compared, so a literal that also lets a neighbour through fails as
    // surely as one that finds nothing.
    EXPECT_EQ(Filtered(t, u"hv_syst_owner_desc = " + FilterLiteral(v)), std::vector<std::u16string>{v});
    // And in a statement.
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(u"SELECT hv_syst_owner_desc FROM hv_syst_owner WHERE hv_syst_owner_desc = " + FilterLiteral(v));
    q.Open();
    // Asserted, not just expected, because the next line reads a field of the row that was found.
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Fields(0)->AsString(), v);
  }
}

TEST_F(ModuleListTables, TheFilterListsConditionsAndTheWordTestRunOnTheEngine) {
  dve::TDVETable& t = Owners({u"-", u"a-b", u"--", u"Passport", u"bypass", u"Bank", u"say \"hi\""});
  const std::u16string c = u"hv_syst_owner_desc";
  EXPECT_EQ(Filtered(t, ListFilterCondition(c, u"-")), std::vector<std::u16string>{u"-"});
  // The dash gets a condition of its own. Three rows contain a dash, "-", "a-b" and "--", and the
  // length test leaves only the one that is a single character.
  EXPECT_EQ(ListFilterCondition(c, u"-"), u"hv_syst_owner_desc like \"%-%\" and length(hv_syst_owner_desc) = 1");
  EXPECT_EQ(Filtered(t, ListFilterCondition(c, u"Bank")), std::vector<std::u16string>{u"Bank"});
  EXPECT_EQ(Filtered(t, ListFilterCondition(c, u"say \"hi\"")), std::vector<std::u16string>{u"say \"hi\""});
  // The filter list's value lists its own rows only, not those it begins.
  EXPECT_EQ(Filtered(t, ListFilterCondition(c, u"Pass")), std::vector<std::u16string>{});
  // " PASS" becomes the pattern %pass%, which finds the text at the start of Passport and inside
  // bypass. The rows come back in table order.
  EXPECT_EQ(Filtered(t, FindWordTest(u" PASS", {c})), (std::vector<std::u16string>{u"Passport", u"bypass"}));
  // The word test alone would leave Passport and bypass; the filter list's condition, joined with
  // AND, cuts this to bypass.
  EXPECT_EQ(Filtered(t, ListFilterText(FindWordTest(u"pass", {c}), ListFilterCondition(c, u"bypass"))),
            std::vector<std::u16string>{u"bypass"});
  // A find text typed with quotes searches for what is left.
  EXPECT_EQ(Filtered(t, FindWordTest(CleanFindText(u"\"hi\""), {c})), std::vector<std::u16string>{u"say \"hi\""});
}

TEST_F(ModuleListTables, TheAlphabetBarTriesTheNextLettersThenTheLastRow) {
  dve::TDVETable& t = Owners({u"anna", u"Ben", u"Carl", u"Mia", u"-", u"Xaver"});
  // The search runs on through the alphabet until a row begins with the letter. D finds nothing up
  // to L and stops at M with Mia; N goes on to X with Xaver. Case does not count on either side: b
  // finds Ben and A finds anna.
  const struct {
    char16_t Letter;
    const char16_t* Lands;
  } cases[] = {{u'A', u"anna"},  {u'b', u"Ben"},   {u'D', u"Mia"}, {u'N', u"Xaver"},
               {u'Y', u"Xaver"}, {u'Z', u"Xaver"}, {u'M', u"Mia"}};
  for (const auto& k : cases) {
    // Each case starts from the first row, so its result cannot depend on where the case before it
    // landed.
    t.First();
    ASSERT_TRUE(LocateLetter(t, u"hv_syst_owner_desc", k.Letter));
    EXPECT_EQ(t.FieldByName(u"hv_syst_owner_desc")->AsString(), k.Lands) << static_cast<char>(k.Letter);
  }
  // Y and Z find nothing: the last row, whatever it holds.
  t.Append();
  t.FieldByName(u"hv_syst_owner_desc")->SetAsString(u"1st");
  t.Post();
  // Until now the last row was also the one with the last letter used, so landing on Xaver could
  // not tell the two apart. With 1st at the end, Y must go to the last row by position.
  t.First();
  ASSERT_TRUE(LocateLetter(t, u"hv_syst_owner_desc", u'Y'));
  EXPECT_EQ(t.FieldByName(u"hv_syst_owner_desc")->AsString(), u"1st");
  t.Close();
  // A closed table gives false and no error, so a caller must look at the result before it reads a
  // field.
  EXPECT_FALSE(LocateLetter(t, u"hv_syst_owner_desc", u'A'));
}

TEST_F(ModuleListTables, LayoutsAreWalkedByNumberAndType) {
  dve::TDVETable& t = Empty(u"hv_docs_query", u"@hv_docs_query_numb");
  // The rows are added out of order on purpose, with 201 first, while the numbers are expected in
  // ascending order. Number 102 occurs with two types, and 103 only with type 0.
  const struct {
    int32_t Number;
    const char16_t *Type, *Query;
    int32_t NonVisible;
  } rows[] = {
      {201, u"1", u"select\nQ1", 0}, {100, u"1", u"select\nD0", 0}, {101, u"1", u"select\nD1", 3},
      {102, u"2", u"no list", 0},    {102, u"1", u"select\nD2", 0}, {200, u"1", u"select\nQ0", 0},
      {103, u"0", u"no list", 0},
  };
  for (const auto& r : rows) {
    t.Append();
    t.FieldByName(u"hv_docs_query_numb")->SetAsInteger(r.Number);
    t.FieldByName(u"hv_docs_query_type")->SetAsString(r.Type);
    t.FieldByName(u"hv_docs_query_query")->SetAsString(r.Query);
    // The field is left unwritten for rows with 0, so the walk also meets records that hold no
    // value in it.
    if (r.NonVisible) t.FieldByName(u"hv_docs_query_non_visio")->SetAsInteger(r.NonVisible);
    t.Post();
  }
  // The limit is exclusive: 200 stops before layout 200, and 300 takes in 200 and 201 as well.
  // Without a type argument only the rows of type 1 count, so 102 appears once and 103 not at all.
  EXPECT_EQ(LayoutNumbers(t, kDocsLayouts, 200), (std::vector<int32_t>{100, 101, 102}));
  EXPECT_EQ(LayoutNumbers(t, kDocsLayouts, 300), (std::vector<int32_t>{100, 101, 102, 200, 201}));
  EXPECT_EQ(LayoutNumbers(t, kDocsLayouts, 300, u"0"), (std::vector<int32_t>{103}));
  // The start of the range and the position in it are passed apart: 100 and 1 reach layout 101,
  // and 200 and 1 reach 201.
  const std::optional<TLayout> d1 = FindLayout(t, kDocsLayouts, 100, 1);
  ASSERT_TRUE(d1);
  EXPECT_EQ(d1->Query, u"select\nD1");
  EXPECT_EQ(d1->NonVisible, 3);
  ASSERT_TRUE(FindLayout(t, kDocsLayouts, 100, 2));
  EXPECT_EQ(FindLayout(t, kDocsLayouts, 100, 2)->Query, u"select\nD2");  // the list layout, not type 2
  EXPECT_EQ(FindLayout(t, kDocsLayouts, 200, 1)->Query, u"select\nQ1");
  // 103 exists, but only with type 0, and 104 has no row. Both come back as an empty optional, so
  // a caller must test the result before using it.
  EXPECT_FALSE(FindLayout(t, kDocsLayouts, 100, 3));
  EXPECT_FALSE(FindLayout(t, kDocsLayouts, 100, 4));
}

TEST_F(ModuleListTables, TheStatementIsKeptForTheSameLayout) {
  Owners({u"Anna", u"Ben"});
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  TListStatement kept;
  // Layout numbers start at 0 here, so -1 is what stands for nothing loaded.
  EXPECT_EQ(kept.Loaded(), -1);
  kept.Run(q, 0, u"select\nhv_syst_owner_desc FROM hv_syst_owner ORDER BY hv_syst_owner_desc");
  EXPECT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(q.SQL().GetStrings(0), u"SELECT TOP 1000000000");
  // The same layout: the loaded statement again, whatever text is passed.
  kept.Run(q, 0, u"this text is not read");
  // The text passed is not valid SQL, so two records can only come from the statement already
  // loaded for layout 0.
  EXPECT_EQ(q.RecordCount(), 2);
  kept.Run(q, 1, u"select\nhv_syst_owner_desc FROM hv_syst_owner WHERE hv_syst_owner_desc = \"Ben\"");
  EXPECT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(kept.Loaded(), 1);
  // A closed query loads its layout's text again.
  q.Close();
  // The layout number is still 1, but the query is closed, so the new text is taken. The old
  // statement would give one record, the new one gives two.
  kept.Run(q, 1, u"select\nhv_syst_owner_desc FROM hv_syst_owner");
  EXPECT_EQ(q.RecordCount(), 2);
  kept.Forget();
  EXPECT_EQ(kept.Loaded(), -1);
}

TEST_F(ModuleListTables, ARecordCommandIsFramedAndReselects) {
  dve::TDVETable& t = Owners({u"Anna", u"Ben", u"Carl"});
  TTestMainWindow w;
  // Ben is neither the first nor the last row, so coming back to it cannot happen by chance when
  // the table is reopened.
  ASSERT_TRUE(t.Locate(u"hv_syst_owner_desc", platform::Variant(u"Ben"), {}));
  // The list reread by the command comes back on the row it was on.
  bool busyInside = false;
  // An empty result means the command names no record. The frame must then have noted the column's
  // value before the command ran, because the command closes the table.
  EXPECT_TRUE(RunRecordCommand(w, &t, u"hv_syst_owner_desc", [&]() -> std::optional<platform::Variant> {
    t.Close();
    t.Open();
    // Set by the command itself, so the check below shows only that it was run.
    busyInside = true;
    return std::nullopt;
  }));
  EXPECT_TRUE(busyInside);
  EXPECT_EQ(t.FieldByName(u"hv_syst_owner_desc")->AsString(), u"Ben");
  // A command that names its record (the new one) lands there.
  RunRecordCommand(w, &t, u"hv_syst_owner_desc", [&]() -> std::optional<platform::Variant> {
    t.Append();
    t.FieldByName(u"hv_syst_owner_desc")->SetAsString(u"Dora");
    t.Post();
    // Moves off the new row, so that landing on Dora has to come from the value returned below.
    t.First();
    return platform::Variant(u"Dora");
  });
  EXPECT_EQ(t.FieldByName(u"hv_syst_owner_desc")->AsString(), u"Dora");
  // The record gone: the first row.
  RunRecordCommand(w, &t, u"hv_syst_owner_desc", [&]() -> std::optional<platform::Variant> {
    // The current row is Dora from the step before. Its value can no longer be found after the
    // delete, which leads to the first row.
    t.Delete();
    return std::nullopt;
  });
  EXPECT_EQ(t.FieldByName(u"hv_syst_owner_desc")->AsString(), u"Anna");
  // During a page change nothing runs; an error still ends the busy state.
  w.vgb_page_changing = true;
  // The refusal is seen twice: the call returns false, and the command would report a failure if
  // it were entered.
  EXPECT_FALSE(RunRecordCommand(w, &t, u"hv_syst_owner_desc", []() -> std::optional<platform::Variant> {
    ADD_FAILURE() << "ran during a page change";
    return std::nullopt;
  }));
  w.vgb_page_changing = false;
  // The frame does not swallow the error; it reaches the caller with its type unchanged.
  EXPECT_THROW(RunRecordCommand(w, &t, u"hv_syst_owner_desc",
                                []() -> std::optional<platform::Variant> { throw std::runtime_error("failed"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace dovra::testing

// The shipped layouts of the books panel run on a copy of the built master
// with a few records of each mode: every list layout returns the columns
// the panel binds, only its mode's rows, in its position's order, and the
// filter list's, the find bar's and the alphabet bar's conditions select
// the rows they name.
#include <map>

#include "app/modules/books/BookListRules.h"
#include "app/shell/ModuleList.h"
#include "app/shell/ModulePanel.h"
#include "app/system/tests/RecordTables.h"
#include "engine/components/DVEQuery.h"

namespace dovra::testing {
namespace {

// Runs the shipped list statements against a small, known set of records, so that a layout edited
// in the database and the rules coded in BookListRules are checked together. The fixture empties
// the record and look-up tables and adds seven records, whose names become look-up ids on the way.
// A test then has the statement for a mode and position found, opened and, where needed, filtered,
// and compares the rows that come back. The members of this constant tell the layout search which
// columns of hv_book_query to read.
constexpr TLayoutColumns kBookLayouts{.Number = u"hv_book_query_numb",
                                      .Type = u"hv_book_query_type",
                                      .Query = u"hv_book_query_query",
                                      .NonVisible = u"hv_book_query_non_visio"};

struct BookLayouts : RecordTablesFixture {
  BookLayouts() {
    // Emptying comes before the first record, because Key counts the ids from 1 and must agree
    // with the numbers the tables give.
    for (const char16_t* t : {u"hv_book_hist", u"hv_book_author", u"hv_book_bookform", u"hv_book_content",
                              u"hv_book_series", u"hv_syst_owner"})
      Empty(t);
    // title, author, bookform, content, series, owner, mode, lent (0 lent), e-book
    Record(u"Blue Harbour", u"Lind, Vera", u"Paperback", u"Novel", u"Sea", u"Anna", u"book", 1, false);
    // The lent book, and the only one of Ben's, so the lend and owner layouts both have to move it
    // away from its place by title.
    Record(u"Quiet Rivers", u"Quist, Olaf", u"Hardcover", u"Travel", u"-", u"Ben", u"book", 0, false);
    Record(u"Rain Notes", u"Rowe, Ada", u"E-book", u"Poems", u"-", u"Anna", u"book", 1, true);
    // The author is the dash used for none, which the filter has to find as an entry of its own.
    Record(u"Zebra Days", u"-", u"Paperback", u"Novel", u"Sea", u"Anna", u"book", 1, false);
    // The quotation mark in the name tests that filter literals escape it.
    Record(u"Deep Green", u"O\"Neil", u"Paperback", u"Novel", u"-", u"Anna", u"book", 1, false);
    // Has the same author as Blue Harbour but another mode, so a book list filtered by Lind must
    // not return it.
    Record(u"Night Train", u"Lind, Vera", u"CD", u"Jazz", u"-", u"Anna", u"disc", 1, false);
    Record(u"Old Roads", u"Quist, Olaf", u"CD", u"Folk", u"-", u"Ben", u"disc", 0, false);
  }

  // Gives the id of a look-up text and inserts the text on first use. The cache goes by table and
  // text, not by mode: "Lind, Vera" is stored with the mode book, and Night Train then reuses that
  // id.
  int32_t Key(const std::u16string& table, const std::u16string& desc, const std::u16string& mode) {
    auto& ids = FKeys[table];
    if (const auto it = ids.find(desc); it != ids.end()) return it->second;
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    // The owners are shared by the modes: their table is written without the _disc column, so the
    // parameter :m must not be set for it either.
    const bool owner = table == u"hv_syst_owner";
    q.SetSQLText(u"INSERT INTO " + table + u" (" + table + u"_desc" + (owner ? u"" : u", " + table + u"_disc") +
                 u") VALUES (:d" + (owner ? u"" : u", :m") + u")");
    q.ParamByName(u"d")->SetAsWideString(desc);
    if (!owner) q.ParamByName(u"m")->SetAsWideString(mode);
    q.ExecSQL();
    // The id is counted, not read back: the first text of a table finds the map empty and gets 0 +
    // 1 = 1. A row added to such a table by other means would shift the count, and records would
    // point to the wrong text.
    const int32_t id = static_cast<int32_t>(ids.size()) + 1;  // the tables were emptied
    ids[desc] = id;
    return id;
  }

  void Record(const std::u16string& title, const std::u16string& author, const std::u16string& form,
              const std::u16string& content, const std::u16string& series, const std::u16string& owner,
              const std::u16string& mode, int32_t lend, bool ebook) {
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(
        u"INSERT INTO hv_book_hist (hv_book_hist_title, hv_book_hist_author_id, hv_book_hist_bookform_id, "
        u"hv_book_hist_content_id, hv_book_hist_series_id, hv_book_hist_owner_id, hv_book_hist_disc, "
        u"hv_book_hist_lend, hv_book_hist_electronic, hv_book_hist_reference) VALUES (:t, :a, :f, :c, :s, :o, :m, :l, "
        u":e, :r)");
    q.ParamByName(u"t")->SetAsWideString(title);
    // Each Key call may run an insert through a query of its own, so the look-up rows exist before
    // the record that refers to them is written.
    q.ParamByName(u"a")->SetAsInteger(Key(u"hv_book_author", author, mode));
    q.ParamByName(u"f")->SetAsInteger(Key(u"hv_book_bookform", form, mode));
    q.ParamByName(u"c")->SetAsInteger(Key(u"hv_book_content", content, mode));
    q.ParamByName(u"s")->SetAsInteger(Key(u"hv_book_series", series, mode));
    q.ParamByName(u"o")->SetAsInteger(Key(u"hv_syst_owner", owner, mode));
    q.ParamByName(u"m")->SetAsWideString(mode);
    q.ParamByName(u"l")->SetAsInteger(lend);
    q.ParamByName(u"e")->SetAsBoolean(ebook);
    // The reference is made from the title's first letter: Quiet Rivers gets X-Q, which the find
    // case "x-q" looks for.
    q.ParamByName(u"r")->SetAsWideString(u"X-" + std::u16string(1, title[0]));
    q.ExecSQL();
  }

  // The layout of the mode at the position, from the shipped rows.
  TLayout Layout(const std::u16string& mode, int32_t position, const char16_t* type = u"1") {
    dve::TDVETable t(nullptr);
    t.SetDatabaseName("DBBrevane");
    t.SetTableName(u"hv_book_query");
    t.SetIndexName(u"@hv_book_query_numb");
    // Type and mode narrow the table to one group of layouts, as numbers alone do not tell them
    // apart: number 100 is both the first book list and the label layout of every mode.
    t.SetFilter(u"hv_book_query_type = " + FilterLiteral(type) + u" and hv_book_query_disc = " + FilterLiteral(mode));
    t.SetFiltered(true);
    t.Open();
    // List layouts are numbered from the mode's base, so position 2 of disc is 200 + 2 = 202;
    // label layouts start at 100 whatever the mode.
    const std::optional<TLayout> found =
        FindLayout(t, kBookLayouts, std::u16string(type) == u"1" ? books::LayoutBase(mode) : 100, position, type);
    // Ends the test with the mode and position in the message, where reading an empty optional
    // would be undefined.
    if (!found) throw std::runtime_error("no layout " + Utf8(mode) + " " + std::to_string(position));
    return *found;
  }

  // The list query on the layout, opened as the panel opens it.
  dve::TDVEQuery& Run(const std::u16string& mode, int32_t position) {
    // The new query replaces the one from the last call, so a reference returned earlier is no
    // longer valid.
    FList = std::make_unique<dve::TDVEQuery>(nullptr);
    FList->SetDatabaseName("DBBrevane");
    FList->SetSQLText(ListStatement(Layout(mode, position).Query));
    OpenListQuery(*FList);
    return *FList;
  }

  static std::vector<std::u16string> Column(platform::TDataSet& d, const std::u16string& field) {
    std::vector<std::u16string> out;
    // Walks the rows in the data set's own order, filter included, and leaves it at the end; a
    // caller that needs a certain row has to move there again.
    for (d.First(); !d.Eof(); d.Next()) out.push_back(d.FieldByName(field)->AsString());
    return out;
  }

  // For each table, the id given to each text so far.
  std::map<std::u16string, std::map<std::u16string, int32_t>> FKeys;
  std::unique_ptr<dve::TDVEQuery> FList;
};

TEST_F(BookLayouts, EveryModeHasSevenListLayoutsAndALabelLayout) {
  for (const char16_t* mode : books::kModes) {
    SCOPED_TRACE(Utf8(mode));
    for (int32_t p = 0; p < 7; ++p) {
      const TLayout layout = Layout(mode, p);
      EXPECT_EQ(layout.Number, books::LayoutBase(mode) + p);
      // The first line names columns: the first-line rule leaves them as
      // they are, so no TOP copies the ordered rows once more.
      EXPECT_EQ(ListStatement(layout.Query), layout.Query) << p;
      // A search from the end limited to position 0 tests whether the statement starts with these
      // words.
      EXPECT_EQ(layout.Query.rfind(u"select hi.", 0), 0u) << p;
    }
    const TLayout labels = Layout(mode, 0, u"2");
    // The label layouts share the number 100 in all modes; their type and mode keep them apart.
    EXPECT_EQ(labels.Number, 100);
  }
}

TEST_F(BookLayouts, ListLayoutsReturnTheBoundColumnsAndTheirModesRowsInOrder) {
  const struct {
    const char16_t* Mode;
    int32_t Position;
    std::vector<std::u16string> Lead;  // the grid's column 1, row by row
  } cases[] = {
      {u"book", 0, {u"Blue Harbour", u"Deep Green", u"Quiet Rivers", u"Rain Notes", u"Zebra Days"}},
      {u"book", 1, {u"-", u"Lind, Vera", u"O\"Neil", u"Quist, Olaf", u"Rowe, Ada"}},
      {u"book", 2, {u"E-book", u"Hardcover", u"Paperback", u"Paperback", u"Paperback"}},
      {u"book", 5, {u"Anna", u"Anna", u"Anna", u"Anna", u"Ben"}},
      // The lent layout: the lent records first.
      {u"book", 6, {u"Quiet Rivers", u"Blue Harbour", u"Deep Green", u"Rain Notes", u"Zebra Days"}},
      {u"disc", 0, {u"Night Train", u"Old Roads"}},
      {u"film", 3, {}},
  };
  // The columns are checked even where no rows are expected: no film was recorded, yet the film
  // layout must still open and have its fields.
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Mode) + " " + std::to_string(c.Position));
    dve::TDVEQuery& q = Run(c.Mode, c.Position);
    for (const char16_t* field : books::GridColumns(c.Position)) EXPECT_NE(q.FindField(field), nullptr) << Utf8(field);
    for (const char16_t* field : {u"mylend", u"Electronic", u"Imageyn"})
      EXPECT_NE(q.FindField(field), nullptr) << Utf8(field);
    // Column 0 is the ID, so index 1 is the text that leads the layout: the title at positions 0
    // and 6, the author at 1. The rows are compared unsorted, as their order is part of the check.
    EXPECT_EQ(Column(q, books::GridColumns(c.Position)[1]), c.Lead);
  }
}

TEST_F(BookLayouts, FilterFindAndLettersSelectTheRowsTheyName) {
  // Position and entry choose the filter condition, Find the text searched for. Filter and find
  // must both hold: Lind with "river" gives nothing, since Quiet Rivers is by Quist. "ANNA" is
  // found among the owners whatever its case, and the quotation mark in the middle of "Ri\"ver" is
  // dropped before the search.
  const struct {
    int32_t Position, Entry;
    const char16_t *Value, *Find;
    std::vector<std::u16string> Titles;
  } cases[] = {
      {1, 1, u"Lind, Vera", u"", {u"Blue Harbour"}},
      {1, 1, u"-", u"", {u"Zebra Days"}},
      {1, 1, u"O\"Neil", u"", {u"Deep Green"}},
      {4, 1, u"-", u"", {u"Quiet Rivers", u"Rain Notes", u"Deep Green"}},
      {6, 1, u"yes", u"", {u"Quiet Rivers"}},
      {6, 2, u"no", u"", {u"Blue Harbour", u"Deep Green", u"Rain Notes", u"Zebra Days"}},
      {1, 1, u"Quist, Olaf", u"Ri\"ver", {u"Quiet Rivers"}},
      {1, 1, u"Lind, Vera", u"river", {}},
      {0, 0, u"", u"ANNA", {u"Blue Harbour", u"Deep Green", u"Rain Notes", u"Zebra Days"}},
      {0, 0, u"", u"x-q", {u"Quiet Rivers"}},  // the reference
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Position) + " " + Utf8(c.Value) + " " + Utf8(c.Find));
    dve::TDVEQuery& q = Run(u"book", c.Position);
    ApplyListFilter(q, books::ListFilter(c.Find, books::FilterCondition(c.Position, c.Entry, c.Value)));
    std::vector<std::u16string> titles = Column(q, u"Title");
    std::vector<std::u16string> expected = c.Titles;
    // Both sides are sorted, because this test asks which rows are selected; their order is
    // checked in the test above.
    std::sort(titles.begin(), titles.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(titles, expected);
  }
  // Letters by title: Q is Quiet Rivers, S tries on to Zebra Days; by
  // author S finds no one from S to Z and lands on the last row.
  const struct {
    // The bar looks in the layout's leading column. At position 1 there is no author with P, so
    // the search goes on to Quist and lands on Quiet Rivers; the small l finds Lind just as a
    // capital would.
    int32_t Position;
    char16_t Letter;
    const char16_t* Title;
  } letters[] = {{0, u'Q', u"Quiet Rivers"},
                 {0, u'S', u"Zebra Days"},
                 {1, u'S', u"Rain Notes"},
                 {1, u'l', u"Blue Harbour"},
                 {1, u'P', u"Quiet Rivers"}};
  for (const auto& l : letters) {
    dve::TDVEQuery& q = Run(u"book", l.Position);
    // Stops the test when nothing was located, because the title read next is that of the row the
    // search moved to.
    ASSERT_TRUE(LocateLetter(q, books::AlphabetColumn(l.Position), l.Letter));
    EXPECT_EQ(q.FieldByName(u"Title")->AsString(), l.Title) << static_cast<char>(l.Letter);
  }
}

TEST_F(BookLayouts, LabelLayoutsListTheirModesLabels) {
  dve::TDVETable& labels = Empty(u"hv_book_label");
  const struct {
    const char16_t *Mode, *Title;
    bool ToPrint;
  } rows[] = {{u"book", u"Blue Harbour", true},
              {u"book", u"Quiet Rivers", true},
              {u"book", u"Rain Notes", false},
              {u"disc", u"Night Train", true}};
  // The disc label is there to be left out, and the label not marked for printing must appear
  // until the filter is set.
  for (const auto& r : rows) {
    labels.Append();
    labels.FieldByName(u"hv_book_label_disc")->SetAsString(r.Mode);
    labels.FieldByName(u"hv_book_label_title")->SetAsString(r.Title);
    labels.FieldByName(u"hv_book_label_to_print")->SetAsBoolean(r.ToPrint);
    labels.Post();
  }
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(ListStatement(Layout(u"book", 0, u"2").Query));
  OpenListQuery(q);
  for (const char16_t* field :
       {u"ID", u"To_print", u"Title", u"Author", u"Registered", u"Printed", u"Owner", u"Reference"})
    EXPECT_NE(q.FindField(field), nullptr) << Utf8(field);
  EXPECT_EQ(Column(q, u"Title"), (std::vector<std::u16string>{u"Blue Harbour", u"Quiet Rivers", u"Rain Notes"}));
  // The condition is applied to the open query, and the same data set then returns two rows
  // instead of three.
  ApplyListFilter(q, u"To_print = true");
  EXPECT_EQ(Column(q, u"Title"), (std::vector<std::u16string>{u"Blue Harbour", u"Quiet Rivers"}));
}

}  // namespace
}  // namespace dovra::testing

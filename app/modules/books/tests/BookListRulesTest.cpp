// The books panel's window-free rules as tables of cases: layout numbers,
// columns by position, counts, filter and find conditions, marks, record
// tiles, rating, cover box and file name, detail line and navigation.
#include "app/modules/books/BookListRules.h"
#include "app/shell/ModuleList.h"

#include <gtest/gtest.h>

#include "platform/rtl/Encoding.h"

namespace dovra::books {
namespace {

// Checks the rules as plain functions from values to values, with no window, database or fixture,
// so each test stands alone and their order does not matter. Most tests hold a table of cases and
// a loop that passes each one to the function and compares the result, with the input printed on
// failure. Many expected texts are filter conditions or picture names that other code takes
// literally, so they are compared in full. This helper turns wide text into a form the failure
// messages can print.
std::string Utf8(const std::u16string& s) {
  return platform::Utf16ToUtf8(s);
}

TEST(BookListRules, LayoutNumbersAndColumnsFollowTheModeAndPosition) {
  EXPECT_EQ(LayoutBase(u"book"), 100);
  EXPECT_EQ(LayoutBase(u"disc"), 200);
  EXPECT_EQ(LayoutBase(u"film"), 300);
  // A mode without a range of its own falls back to the book numbers.
  EXPECT_EQ(LayoutBase(u"comp"), 100);
  // The last two cases lie outside the seven layouts and get the columns of position 0. Position 6
  // has no filter column either, because its yes and no entries are turned into conditions on
  // mylend.
  const struct {
    int32_t Position;
    const char16_t *First, *Second, *Alphabet, *Filter;
  } cases[] = {
      {0, u"Title", u"Author", u"Title", u""},
      {1, u"Author", u"Title", u"Author", u"author"},
      {2, u"Bookform", u"Title", u"Bookform", u"bookform"},
      {3, u"Content", u"Title", u"Content", u"content"},
      {4, u"Series", u"Title", u"Series", u"series"},
      {5, u"Owner", u"Title", u"Owner", u"owner"},
      {6, u"Title", u"Author", u"Title", u""},
      {7, u"Title", u"Author", u"Title", u""},
      {-1, u"Title", u"Author", u"Title", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Position);
    const auto columns = GridColumns(c.Position);
    // One side is wrapped in a string so that the characters are compared; two plain pointers
    // would be compared by address.
    EXPECT_EQ(std::u16string(columns[0]), u"ID");
    EXPECT_EQ(std::u16string(columns[1]), c.First);
    EXPECT_EQ(std::u16string(columns[2]), c.Second);
    // The ID comes first and the reference last in all layouts; what lies between depends on the
    // position.
    EXPECT_EQ(std::u16string(columns[7]), u"Reference");
    EXPECT_EQ(AlphabetColumn(c.Position), c.Alphabet);
    EXPECT_EQ(FilterColumn(c.Position), c.Filter);
    // Every layout shows each of the eight fields once.
    for (int32_t i = 0; i < kGridColumns; ++i)
      for (int32_t j = i + 1; j < kGridColumns; ++j) EXPECT_NE(std::u16string(columns[i]), columns[j]);
  }
}

TEST(BookListRules, CountLines) {
  const struct {
    int64_t N;
    // The separator is set once, before the last three digits: 1234567 becomes "1234,567". The
    // singular is used for 1 alone, so 0 takes the plural.
    const char16_t* Line;
  } cases[] = {{0, u"0 books"},     {1, u"1 book"},         {2, u"2 books"},
               {999, u"999 books"}, {1234, u"1,234 books"}, {1234567, u"1234,567 books"}};
  for (const auto& c : cases) EXPECT_EQ(CountLine(c.N, u',', u"book", u"books"), c.Line) << c.N;
}

TEST(BookListRules, FilterConditionsByPositionAndEntry) {
  // Entry 0 means no filter, and so does a position without a condition. The text is trimmed
  // first, so " - " counts as the dash. A dash becomes a pattern with a length check, which keeps
  // out names that merely contain one. A quotation mark inside a name is doubled, so that it does
  // not end the literal.
  const struct {
    int32_t Position, Entry;
    const char16_t *Text, *Condition;
  } cases[] = {
      {1, 1, u"Lind, Vera", u"author = \"Lind, Vera\""},
      {1, 3, u"  Lind, Vera ", u"author = \"Lind, Vera\""},
      {1, 1, u"-", u"author like \"%-%\" and length(author) = 1"},
      {1, 1, u" - ", u"author like \"%-%\" and length(author) = 1"},
      {1, 1, u"O\"Neil", u"author = \"O\"\"Neil\""},
      {2, 1, u"Paperback", u"bookform = \"Paperback\""},
      {3, 2, u"Travel", u"content = \"Travel\""},
      {4, 1, u"-", u"series like \"%-%\" and length(series) = 1"},
      {5, 1, u"Anna", u"owner = \"Anna\""},
      {6, 1, u"yes", u"mylend = 0"},
      {6, 2, u"no", u"mylend = 1"},
      {6, 3, u"?", u""},
      {0, 1, u"Blue Harbour", u""},
      {1, 0, u"(no filter)", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FilterCondition(c.Position, c.Entry, c.Text), c.Condition) << c.Position << " " << Utf8(c.Text);
}

TEST(BookListRules, TheFindTextIsCleanedAndJoinedToTheFilter) {
  // The find text loses its quotation mark and is put in lower case, to match the lowered columns.
  // The seven comparisons are in brackets, because AND binds more tightly than OR: without them
  // the author filter would apply to the last column alone.
  EXPECT_EQ(ListFilter(u"Ri\"ver", u"author = \"Quist, Olaf\""),
            u"(lower(title) LIKE \"%river%\" OR lower(author) LIKE \"%river%\" OR lower(bookform) LIKE \"%river%\" OR "
            u"lower(content) LIKE \"%river%\" OR lower(series) LIKE \"%river%\" OR lower(reference) LIKE \"%river%\" "
            u"OR lower(owner) LIKE \"%river%\") AND author = \"Quist, Olaf\"");
  // Blanks leave nothing to find, so the filter stands by itself without an AND.
  EXPECT_EQ(ListFilter(u"  ", u"mylend = 0"), u"mylend = 0");
  // Each of these characters is removed. As nothing remains, there is no condition at all, not a
  // pattern that matches everything.
  EXPECT_EQ(ListFilter(u"'%\"", u""), u"");
  EXPECT_EQ(ListFilter(u"", u""), u"");
  // What is left of a quoted text cannot close the literal early.
  const std::u16string f = ListFilter(u"a\" OR \"1\"=\"1", u"");
  EXPECT_EQ(f.find(u"\"1\""), std::u16string::npos) << Utf8(f);
}

TEST(BookListRules, MarksAndRecordTilesOfTheSelectedRow) {
  EXPECT_EQ(RowMark({}), u"");
  EXPECT_EQ(RowMark({.Lent = true}), u"X");
  EXPECT_EQ(RowMark({.EBook = true}), u"E");
  // The e-book mark wins when both flags are set.
  EXPECT_EQ(RowMark({.Lent = true, .EBook = true}), u"E");

  // Three rules run through the cases. Lending needs a record, so not Id 0, and no e-book. Reading
  // or playing needs the file and a record that is not lent. The lend picture follows the lent
  // flag even where lending is off, while slots 15 and 17 show the disabled picture whenever their
  // action is off.
  const struct {
    const char16_t* Mode;
    TRowState Row;
    bool Lend, Read;
    const char16_t *LendPicture, *Slot15, *Slot17;
  } cases[] = {
      // A paper book: lent or not, nothing to read.
      {u"book", {.Id = 1}, true, false, u"im_book_lend_possible32", u"im_cabinet_open", u"im_epub_one_disabled"},
      {u"book",
       {.Lent = true, .Id = 2},
       true,
       false,
       u"im_book_lend_info32",
       u"im_cabinet_open",
       u"im_epub_one_disabled"},
      // An e-book with its file: read on, lend off.
      {u"book",
       {.EBook = true, .FilePresent = true, .Id = 3},
       false,
       true,
       u"im_book_lend_possible32",
       u"im_cabinet_open_disabled",
       u"im_epub_one"},
      // An e-book whose file is gone reads nothing either.
      {u"book",
       {.EBook = true, .Id = 3},
       false,
       false,
       u"im_book_lend_possible32",
       u"im_cabinet_open_disabled",
       u"im_epub_one_disabled"},
      {u"book",
       {.Id = 0},
       false,
       false,
       u"im_book_lend_possible32",
       u"im_cabinet_open_disabled",
       u"im_epub_one_disabled"},
      {u"disc",
       {.FilePresent = true, .Id = 5},
       true,
       true,
       u"im_book_lend_possible32",
       u"im_cabinet_open",
       u"im_music_one"},
      // A lent disc does not play, though its file is there.
      {u"disc",
       {.Lent = true, .FilePresent = true, .Id = 6},
       true,
       false,
       u"im_book_lend_info32",
       u"im_cabinet_open",
       u"im_music_one_disabled"},
      {u"film",
       {.FilePresent = true, .Id = 7},
       true,
       true,
       u"im_book_lend_possible32",
       u"im_cabinet_open",
       u"im_film_one"},
      {u"film", {.Id = 7}, true, false, u"im_book_lend_possible32", u"im_cabinet_open", u"im_film_one_disabled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Mode) + " " + std::to_string(c.Row.Id));
    // The tiles depend on the mode and the row state alone, which is why invented ids serve as
    // well as stored ones.
    const TRecordTiles t = RecordTiles(c.Mode, c.Row);
    EXPECT_EQ(t.LendEnabled, c.Lend);
    EXPECT_EQ(t.ReadEnabled, c.Read);
    EXPECT_EQ(std::u16string(t.LendPicture), c.LendPicture);
    EXPECT_EQ(std::u16string(t.Slot15Picture), c.Slot15);
    EXPECT_EQ(std::u16string(t.Slot17Picture), c.Slot17);
  }
}

TEST(BookListRules, TheRatingTileShowsThreeWithoutARating) {
  EXPECT_EQ(RatingCaption(4, u"star", u"stars"),
            u"<FONT size=\"10\" face=\"Tahoma\"><B>4<P align=\"center\"></P></B></FONT><FONT size=\"8\" "
            u"face=\"Tahoma\">stars<P align=\"center\"></P></FONT>");
  // The piece searched for runs from the number to the tag after the word, so "stars" would not
  // match for a single star.
  EXPECT_NE(RatingCaption(1, u"star", u"stars")
                .find(u">1<P align=\"center\"></P></B></FONT><FONT size=\"8\" "
                      u"face=\"Tahoma\">star<P"),
            std::u16string::npos);
  // Ratings from 1 to 5 are shown as they are; 0, 6 and -2 lie outside and are shown as 3 with the
  // neutral face.
  const struct {
    int32_t Stars, Shown;
    const char16_t* Face;
  } cases[] = {{1, 1, u"im_emoi_sad"},     {2, 2, u"im_emoi_confused"}, {3, 3, u"im_emoi_neutral"},
               {4, 4, u"im_emoi_wink"},    {5, 5, u"im_emoi_smile"},    {0, 3, u"im_emoi_neutral"},
               {6, 3, u"im_emoi_neutral"}, {-2, 3, u"im_emoi_neutral"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ShownStars(c.Stars), c.Shown) << c.Stars;
    EXPECT_EQ(RatingFaceOf(c.Stars), c.Face) << c.Stars;
  }
}

TEST(BookListRules, CoversLieCentredAndKeepTheirFolder) {
  // The corners fit half the spare room, rounded down, moved 5 to the left and 1 down: for 130 by
  // 156 that is 15 - 5 = 10 and 28 + 1 = 29. The odd sizes 131 and 157 give the same corner.
  const struct {
    int32_t W, H, Left, Top;
  } cases[] = {{130, 156, 10, 29}, {120, 120, 5, 11}, {131, 157, 10, 29}, {100, 100, -5, 1}};
  for (const auto& c : cases) {
    const platform::TRect r = PictureBox(c.W, c.H);
    EXPECT_EQ(r.Left, c.Left) << c.W;
    EXPECT_EQ(r.Top, c.Top) << c.H;
    // The box keeps its 100 by 100 size even when the area leaves no room; the left edge then
    // becomes negative, as in the last case.
    EXPECT_EQ(r.Right - r.Left, 100);
    EXPECT_EQ(r.Bottom - r.Top, 100);
  }
  // The reference goes into the file name in lower case, while the folder keeps its capitals.
  EXPECT_EQ(RecordPictureFile(u"/Home/Ann/Images", u"book", u"L-00000001"), u"/Home/Ann/Images/book_l-00000001.jpg");
}

TEST(BookListRules, ThePanelUnderThePointerCountsFromOneAndStopsAtTheRecords) {
  // Row 0: the grid's kind and hover; then two panels side by side.
  const std::vector<std::array<int32_t, 4>> rects{{1, -1, 0, 0}, {10, 20, 130, 140}, {130, 20, 250, 140}};
  // Each rectangle is left, top, right, bottom, with right and bottom no longer part of the panel,
  // so neighbours that share x = 130 never both match. The result is the panel's number from 1, -1
  // where there is no panel, and -2 on a panel beyond the number of records.
  const struct {
    int32_t X, Y, Records, Under;
  } cases[] = {
      {10, 20, 2, 1},    // the first panel's corner is inside
      {129, 139, 2, 1},  // its last pixel
      {130, 20, 2, 2},   // the right edge belongs to the next
      {250, 20, 2, -1},  // past the last panel
      {9, 50, 2, -1},    // left of every panel
      {200, 80, 1, -2},  // a panel without a record
      {50, 50, 0, -2},   // an empty list
  };
  for (const auto& c : cases) EXPECT_EQ(PanelUnder(rects, {c.X, c.Y}, c.Records), c.Under) << c.X << "," << c.Y;
  // An empty list lacks even the leading row 0, and the answer is still -1.
  EXPECT_EQ(PanelUnder({}, {10, 20}, 5), -1);
}

TEST(BookListRules, TheDetailLine) {
  // The marks follow the numbers inside the brackets: X or E first, with E winning, then > while
  // playing. Both numbers get their thousands separator, so 1234 of 5678 reads "1,234/5,678".
  const struct {
    int32_t RecNo, Count;
    TRowState Row;
    const char16_t* Position;
  } cases[] = {
      {2, 4, {.Lent = true}, u"[2/4 X] "},
      {1, 4, {}, u"[1/4] "},
      {3, 4, {.Lent = true, .EBook = true}, u"[3/4 E] "},
      {1, 2, {.Playing = true}, u"[1/2 >] "},
      {1, 2, {.Lent = true, .Playing = true}, u"[1/2 X >] "},
      {1234, 5678, {}, u"[1,234/5,678] "},
  };
  for (const auto& c : cases) EXPECT_EQ(PositionText(c.RecNo, c.Count, c.Row), c.Position) << c.RecNo;
  // The position text already ends in a blank, so the first value follows it directly; the bars
  // stand between the values alone.
  EXPECT_EQ(DetailLine(u"Info", PositionText(2, 4, {.Lent = true}),
                       {u"Quiet Rivers", u"Quist, Olaf", u"Hardcover", u"Travel"}),
            u"Info: [2/4 X] Quiet Rivers | Quist, Olaf | Hardcover | Travel");
  // The detail line starts with the column the layout is sorted by, so layout 1 leads with the
  // author and layout 6 with the title.
  EXPECT_EQ(std::u16string(DetailColumns(1)[0]), u"Author");
  EXPECT_EQ(std::u16string(DetailColumns(3)[3]), u"Bookform");
  EXPECT_EQ(std::u16string(DetailColumns(6)[0]), u"Title");
}

TEST(BookListRules, NavigationButtonsByTheListsPosition) {
  // At the first row the two backward buttons go off, at the last row the two forward ones. With a
  // single row both flags are set, and the end rule leaves First and Prior on.
  const struct {
    bool Bof, Eof, Empty;
    TNavButtons Buttons;
  } cases[] = {
      {false, false, false, {.First = true, .Prior = true, .Next = true, .Last = true, .Empty = false}},
      {true, false, false, {.First = false, .Prior = false, .Next = true, .Last = true, .Empty = false}},
      {false, true, false, {.First = true, .Prior = true, .Next = false, .Last = false, .Empty = false}},
      // One row: both flags, the end rule last.
      {true, true, false, {.First = true, .Prior = true, .Next = false, .Last = false, .Empty = false}},
      {true, true, true, {}},
  };
  for (const auto& c : cases) {
    const TNavButtons b = NavButtons(c.Bof, c.Eof, c.Empty);
    // Prints the flags as digits, so "110" in a failure means the single row: at the start, at the
    // end and not empty.
    SCOPED_TRACE(std::to_string(c.Bof) + std::to_string(c.Eof) + std::to_string(c.Empty));
    EXPECT_EQ(b.First, c.Buttons.First);
    EXPECT_EQ(b.Prior, c.Buttons.Prior);
    EXPECT_EQ(b.Next, c.Buttons.Next);
    EXPECT_EQ(b.Last, c.Buttons.Last);
    EXPECT_EQ(b.Empty, c.Buttons.Empty);
  }
}

}  // namespace
}  // namespace dovra::books

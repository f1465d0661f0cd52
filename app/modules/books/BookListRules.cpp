/*
 * Decides what the books panel shows and offers, as functions of their arguments with no state of
 * their own. A layout position picks a row in two constant tables, and from its leading field
 * follow the grid columns, the alphabet bar, the filter column and the detail line. Filter and
 * find texts become conditions through the shared helpers of ModuleList.h. A TRowState drives the
 * marks, tiles and position text, while the list's position drives the navigation buttons.
 */
#include "app/modules/books/BookListRules.h"

#include "app/shell/ModuleList.h"
#include "app/system/CountText.h"

namespace dovra::books {

namespace {

// One row per layout position. The field the layout is sorted out by stands in column 1 and the
// rest keep their usual order; AlphabetColumn and FilterColumn rely on that column. Position 6
// filters by loan state and so repeats row 0.
constexpr std::array<const char16_t*, kGridColumns> kColumns[] = {
    {u"ID", u"Title", u"Author", u"Bookform", u"Content", u"Series", u"Owner", u"Reference"},
    {u"ID", u"Author", u"Title", u"Bookform", u"Content", u"Series", u"Owner", u"Reference"},
    {u"ID", u"Bookform", u"Title", u"Author", u"Content", u"Series", u"Owner", u"Reference"},
    {u"ID", u"Content", u"Title", u"Author", u"Bookform", u"Series", u"Owner", u"Reference"},
    {u"ID", u"Series", u"Title", u"Author", u"Bookform", u"Content", u"Owner", u"Reference"},
    {u"ID", u"Owner", u"Title", u"Author", u"Bookform", u"Content", u"Series", u"Reference"},
    {u"ID", u"Title", u"Author", u"Bookform", u"Content", u"Series", u"Owner", u"Reference"},
};

// Follows the same positions as kColumns: the layout's leading field first, then the first three
// others.
constexpr std::array<const char16_t*, 4> kDetail[] = {
    {u"Title", u"Author", u"Bookform", u"Content"}, {u"Author", u"Title", u"Bookform", u"Content"},
    {u"Bookform", u"Title", u"Author", u"Content"}, {u"Content", u"Title", u"Author", u"Bookform"},
    {u"Series", u"Title", u"Author", u"Bookform"},  {u"Owner", u"Title", u"Author", u"Bookform"},
    {u"Title", u"Author", u"Bookform", u"Content"},
};

// The bound 7 is the row count of both tables; a row added to one needs the other and this test
// changed too.
int32_t Known(int32_t position) {
  return position >= 0 && position < 7 ? position : 0;
}

char16_t Lower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string Trimmed(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

}  // namespace

// A film list at combo position 2 has layout number 302.
int32_t LayoutBase(const std::u16string& mode) {
  if (mode == u"film") return 300;
  if (mode == u"disc") return 200;
  return 100;
}

std::array<const char16_t*, kGridColumns> GridColumns(int32_t position) {
  return kColumns[Known(position)];
}

std::u16string AlphabetColumn(int32_t position) {
  return GridColumns(position)[1];
}

std::u16string FilterColumn(int32_t position) {
  // kColumns is indexed directly below, so this range test also guards the access. Positions 0 and
  // 6 have no text column to filter by.
  if (position < 1 || position > 5) return {};
  std::u16string column = kColumns[position][1];
  for (char16_t& c : column) c = Lower(c);
  return column;
}

std::u16string FilterCondition(int32_t position, int32_t entry, const std::u16string& text) {
  if (entry <= 0) return {};
  // Position 6 has to be handled before FilterColumn, which returns an empty name for it and would
  // end in no condition. Note the sense of the field: 0 means lent.
  if (position == 6) {
    if (entry == 1) return u"mylend = 0";
    if (entry == 2) return u"mylend = 1";
    return {};
  }
  const std::u16string column = FilterColumn(position);
  if (column.empty()) return {};
  return ListFilterCondition(column, Trimmed(text));
}

std::vector<std::u16string> FindColumns() {
  return {u"title", u"author", u"bookform", u"content", u"series", u"reference", u"owner"};
}

std::u16string ListFilter(const std::u16string& findText, const std::u16string& listCondition) {
  // The find text is cleaned before the word test is built over the seven columns; the filter
  // list's condition is then combined with it.
  return ListFilterText(FindWordTest(CleanFindText(findText), FindColumns()), listCondition);
}

std::u16string CountLine(int64_t count, char16_t separator, const std::u16string& singular,
                         const std::u16string& plural) {
  return ListCountText(count, separator, singular, plural);
}

std::u16string RowMark(const TRowState& row) {
  // The e-book test comes first, so a row that is both shows "E".
  if (row.EBook) return u"E";
  if (row.Lent) return u"X";
  return {};
}

// Any mode other than disc or film follows the book rules. An Id of 0 stands for no record and
// turns lending off. The pictures are string literals, so the pointers stay valid after the
// return.
TRecordTiles RecordTiles(const std::u16string& mode, const TRowState& row) {
  TRecordTiles t;
  // The picture depends on Lent alone, and a lent record keeps its lend tile enabled: a lent disc
  // with Id 7 and a file present can be opened for its loan but not played.
  t.LendPicture = row.Lent ? u"im_book_lend_info32" : u"im_book_lend_possible32";
  if (mode == u"disc" || mode == u"film") {
    // A lent disc or film is not here to play, whatever its file.
    t.LendEnabled = row.Id != 0;
    t.ReadEnabled = row.FilePresent && !row.Lent;
    t.ReadPicture = u"im_book_play_discfilm32";
    t.Slot15Picture = t.LendEnabled ? u"im_cabinet_open" : u"im_cabinet_open_disabled";
    if (mode == u"disc")
      t.Slot17Picture = t.ReadEnabled ? u"im_music_one" : u"im_music_one_disabled";
    else
      t.Slot17Picture = t.ReadEnabled ? u"im_film_one" : u"im_film_one_disabled";
    return t;
  }
  // An e-book is read, never lent.
  t.LendEnabled = !row.EBook && row.Id != 0;
  t.ReadEnabled = row.EBook && row.FilePresent;
  t.ReadPicture = u"im_book_play_ebook32";
  t.Slot15Picture = t.LendEnabled ? u"im_cabinet_open" : u"im_cabinet_open_disabled";
  t.Slot17Picture = t.ReadEnabled ? u"im_epub_one" : u"im_epub_one_disabled";
  return t;
}

int32_t PanelUnder(const std::vector<std::array<int32_t, 4>>& rects, platform::TPoint at, int32_t records) {
  // Row 0 holds no rectangle, so the search starts at 1 and k is the panel number itself.
  for (size_t k = 1; k < rects.size(); ++k) {
    const auto& r = rects[k];
    // Right and bottom edges are exclusive, so a point on the border of two touching panels
    // belongs to one only. With 5 records, a hit on panel 7 gives -2.
    if (at.X >= r[0] && at.X < r[2] && at.Y >= r[1] && at.Y < r[3])
      return static_cast<int32_t>(k) > records ? -2 : static_cast<int32_t>(k);
  }
  return -1;
}

std::array<const char16_t*, 4> DetailColumns(int32_t position) {
  return kDetail[Known(position)];
}

// Record 3 of 12, lent and playing, gives "[3/12 X >] ". The blank at the end separates it from
// the first field in DetailLine.
std::u16string PositionText(int32_t recNo, int32_t count, const TRowState& row) {
  std::u16string s = u"[" + CountCaption(recNo, u',') + u"/" + CountCaption(count, u',');
  if (row.EBook) s += u" E";
  if (row.Lent && !row.EBook) s += u" X";
  if (row.Playing) s += u" >";
  return s + u"] ";
}

std::u16string DetailLine(const std::u16string& info, const std::u16string& position,
                          const std::array<std::u16string, 4>& fields) {
  std::u16string line = info + u": " + position;
  // An empty field still gets its separator, so the fields keep their places.
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? u" | " : u"") + fields[i];
  return line;
}

// Later rules overwrite earlier ones, so their order matters: the end wins over the beginning, and
// an empty list over both. The empty braces restore the defaults, with every button off and Empty
// true.
TNavButtons NavButtons(bool bof, bool eof, bool empty) {
  TNavButtons b{.First = true, .Prior = true, .Next = true, .Last = true, .Empty = false};
  if (bof) b = {.First = false, .Prior = false, .Next = true, .Last = true, .Empty = false};
  if (eof) b = {.First = true, .Prior = true, .Next = false, .Last = false, .Empty = false};
  if (empty) b = {};
  return b;
}

}  // namespace dovra::books

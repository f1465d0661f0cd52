// The books panel's rules that need no window: the layout numbers of a
// mode, the grid's columns by layout position, the count line, the filter
// list's and the find bar's conditions, the alphabet bar's column, the
// marks of a row, the record tiles' state, the rating tile's caption, the
// picture grid's image box, the detail line and the navigation buttons by
// the list's position. The rules every module list shares stay in
// app/shell/ModuleList.h; these add only what the books panel decides.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

namespace dovra::books {

// The three modes the panel shows, one at a time.
inline constexpr const char16_t* kModes[] = {u"book", u"disc", u"film"};

// 100 for "book" (and any unknown mode), 200 for "disc", 300 for "film":
// a list layout's number is the base plus its position in the combo.
int32_t LayoutBase(const std::u16string& mode);

// The list grid's eight columns (field names of the layout's statement) for
// the layout position 0 to 6; an unknown position is read as 0.
inline constexpr int32_t kGridColumns = 8;
std::array<const char16_t*, kGridColumns> GridColumns(int32_t position);

// The column the alphabet bar searches: the grid's column 1.
std::u16string AlphabetColumn(int32_t position);

// The lower-case field name the filter list's values compare: author,
// bookform, content, series, owner for positions 1 to 5; empty otherwise.
std::u16string FilterColumn(int32_t position);

// The filter list's condition for the chosen entry (0: none). Positions 1
// to 5 take the entry's text as a quoted value (ListFilterCondition);
// position 6 gives "mylend = 0" for entry 1 (lent) and "mylend = 1" for
// entry 2; position 0 has none.
std::u16string FilterCondition(int32_t position, int32_t entry, const std::u16string& text);

// The seven columns the find text is looked for in, in the order of the
// word test.
std::vector<std::u16string> FindColumns();

// The list's filter text for the find edit's text (cleaned and trimmed
// here) and the filter list's condition.
std::u16string ListFilter(const std::u16string& findText, const std::u16string& listCondition);

// The count line: "0 books", "1 book", "1,234 books", "1234,567 books".
std::u16string CountLine(int64_t count, char16_t separator, const std::u16string& singular,
                         const std::u16string& plural);

// ---- A row's marks ----

struct TRowState {
  bool Lent = false;     // mylend is 0
  bool EBook = false;    // hv_book_hist_electronic
  bool Playing = false;  // the disc playing now, or the film shown
  bool FilePresent = false;
  int32_t Id = 0;
};

// The mark right of the position number: "E" for an e-book (drawn over the
// lent mark), else "X" when lent, else empty.
std::u16string RowMark(const TRowState& row);

// The record tiles as the selected row sets them.
struct TRecordTiles {
  bool LendEnabled = false;
  bool ReadEnabled = false;  // read (book) or play (disc, film)
  const char16_t* LendPicture = u"";
  const char16_t* ReadPicture = u"";    // bts_book_readone's
  const char16_t* Slot15Picture = u"";  // the side menu's lend slot
  const char16_t* Slot17Picture = u"";  // the side menu's read or play slot
};
TRecordTiles RecordTiles(const std::u16string& mode, const TRowState& row);

// ---- Picture grid and detail line ----

// The picture-grid panel under a point of the main window's client area:
// its number (1-based) in the rectangles kept for the grid (row 0 holds
// the grid's kind and hover, rows 1.. left, top, right, bottom), -2 for a
// panel past the last record, -1 outside every panel.
int32_t PanelUnder(const std::vector<std::array<int32_t, 4>>& rects, platform::TPoint at, int32_t records);

// The four fields of the detail line by position (field names of the
// layout's statement).
std::array<const char16_t*, 4> DetailColumns(int32_t position);

// The position text "[n/N E X >] ": e-books never show X.
std::u16string PositionText(int32_t recNo, int32_t count, const TRowState& row);

// The detail line before fitting: the info caption, ": ", the position
// text and the fields joined by " | ".
std::u16string DetailLine(const std::u16string& info, const std::u16string& position,
                          const std::array<std::u16string, 4>& fields);

// ---- Navigation ----

// The four buttons first, previous, next, last by the list's position. An
// empty list turns all off; at its end the end rule holds, so a list of one
// row offers first and previous.
struct TNavButtons {
  bool First = false, Prior = false, Next = false, Last = false;
  bool Empty = true;
};
TNavButtons NavButtons(bool bof, bool eof, bool empty);

}  // namespace dovra::books

// The list scheme of a module panel, which every module's list follows:
// the saved layouts and the statement each one runs, the count line, the
// filter list's condition and the find bar's word test, the alphabet bar,
// the grid's stripes, hover and selection, and the frame around a record
// command. A module names its own tables, columns and texts; the rules
// here are the same for all. Everything but the painting and the command
// frame needs no window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/system/MainWindowServices.h"
#include "platform/db/DataSet.h"
#include "platform/pack/SmoothPicture.h"
#include "platform/vcl/Graphics.h"

namespace dve {
class TDVEQuery;
}

namespace dovra {

// ---- Layouts ----

// The columns of a module's layout table (hv_docs_query ...).
struct TLayoutColumns {
  const char16_t* Number = nullptr;      // hv_docs_query_numb
  const char16_t* Type = nullptr;        // hv_docs_query_type: "1" a list layout
  const char16_t* Query = nullptr;       // hv_docs_query_query: the SELECT
  const char16_t* NonVisible = nullptr;  // hv_docs_query_non_visio: hides columns from n - 1
};

struct TLayout {
  int32_t Number = 0;
  std::u16string Query{};
  int32_t NonVisible = 0;
};

// The layout list's items: the numbers of the layouts of that type (the
// modules' lists "1", the calendar's views "0") below `below`, in the
// table's order (its number index).
std::vector<int32_t> LayoutNumbers(platform::TDataSet& layouts, const TLayoutColumns& columns, int32_t below,
                                   std::u16string_view type = u"1");

// The layout of the list's index: the first layout of that type (a list
// layout, "1", unless told), walked from the first row, numbered base +
// index; none when no row is.
std::optional<TLayout> FindLayout(platform::TDataSet& layouts, const TLayoutColumns& columns, int32_t base,
                                  int32_t index, std::u16string_view type = u"1");

// The statement a layout's text runs: a first line that, lower-cased and
// trimmed, is exactly "select" becomes "SELECT TOP 1000000000" (the list
// reads all rows); every other text stays as it is.
std::u16string ListStatement(const std::u16string& layoutText);

// The first grid column a layout hides (its non-visible value n from 1 to
// the column count hides columns n - 1 on), or the column count for none.
int32_t FirstHiddenColumn(int32_t nonVisible, int32_t columnCount);

// Which layout's statement the list query holds (-1: none, at the start
// and after a mode switch), so that a rerun of the same layout closes and
// opens the query on the statement it has.
class TListStatement {
 public:
  // Runs the layout's statement on the query (through OpenListQuery):
  // reopened as it is when it holds that layout's and is open, else loaded.
  void Run(dve::TDVEQuery& query, int32_t index, const std::u16string& layoutText);
  // Without a layout to run: the index is still the last one.
  void Skip(int32_t index) { FLoaded = index; }
  void Forget() { FLoaded = -1; }
  int32_t Loaded() const { return FLoaded; }

 private:
  int32_t FLoaded = -1;
};

// ---- Counts ----

// "0 " and the plural, "1 " and the singular, else the count caption, a
// blank and the plural.
std::u16string ListCountText(int64_t count, char16_t separator, const std::u16string& singular,
                             const std::u16string& plural);
// The filtered mark's word of its text ("(filtered)"): lower-cased, without
// brackets, trimmed.
std::u16string FilteredWord(const std::u16string& text);
// The count line, with " (" word ")" when a filter or a find text holds.
std::u16string MarkFiltered(const std::u16string& countText, const std::u16string& word, bool filtered);

// ---- Filter and find ----

// A text as a literal of a filter or a statement: in double quotes, each
// inner double quote doubled, as the engine reads it; nothing else is
// special (a backslash or a percent sign stands for itself).
std::u16string FilterLiteral(std::u16string_view value);

// The filter list's condition on the layout's key column: the value in
// quotes; the look-up value "-" (none) as column like "%-%" and
// length(column) = 1.
std::u16string ListFilterCondition(const std::u16string& column, const std::u16string& value);

// The find edit's text without its double quotes, percent signs and
// apostrophes.
std::u16string CleanFindText(std::u16string_view text);

// The find text's word test over the columns, in their order: lower(c)
// LIKE "%t%" joined by " OR ", in brackets, t the text lower-cased and
// trimmed; empty for an empty text.
std::u16string FindWordTest(const std::u16string& findText, const std::vector<std::u16string>& columns);

// The list's filter: the word test and the filter list's condition, joined
// by " AND " when both hold.
std::u16string ListFilterText(const std::u16string& wordTest, const std::u16string& listCondition);

// Sets the list's filter to the text, filtered when it is not empty. Its
// comparisons are exact: the dataset's default compares a text only as far
// as the literal's length, so that the filter list's "Bank" would let "Bank
// card" through as well.
void ApplyListFilter(platform::TDataSet& list, const std::u16string& filterText);

// ---- Alphabet bar ----

// Moves the list to the first row whose key field begins with the letter
// (case ignored), else with the next letter up to "Z", else to its last
// row. False for a closed or empty list.
bool LocateLetter(platform::TDataSet& list, std::u16string_view keyField, char16_t letter);

// The bar's 26 letter tiles "<prefix>A" to "<prefix>Z", 20 wide at steps of
// 22 and as high as the bar less 2, on the frame's colour; each click goes
// to the handler (the tile is its sender).
struct TLetterLook {
  platform::vcl::TColor Frame = 0, Text = 0, Dimmed = 0, Hover = 0, Down = 0;
};
void MakeLetterTiles(platform::vcl::TWinControl& bar, const std::u16string& prefix, int32_t barHeight,
                     const TLetterLook& look, const std::function<void(platform::TObject*)>& onClick);

// ---- Painting ----

struct TListColours {
  platform::vcl::TColor Odd = 0, Even = 0, Hover = 0, Selected = 0, Text = 0, Highlighted = 0;
};
struct TCellLook {
  platform::vcl::TColor Background = 0, Text = 0;
};
// A cell's colours: stripes by odd and even record numbers, the hovered
// row and the selected one.
TCellLook ListCellLook(int32_t recNo, bool selected, bool hovered, const TListColours& colours);

// Whether the row being painted is the hovered one: the pointer's row,
// left of the grid's vertical scroll bar, no page change under way, the
// list not empty and the row not selected.
struct THoverState {
  int32_t PointerRow = -1, PointerX = 0, ClientWidth = 0;
  bool PageChanging = false, Empty = true;
};
bool IsHoveredRow(const THoverState& s, int32_t drawingRow, bool selected);

// The selected row's dot at the right of its first cell.
void PaintSelectionDot(platform::vcl::TCanvas& canvas, const platform::TRect& cell);

// A list grid's cell made ready for its text: filled in the look's
// background, the font and its colour set, the brush left clear.
void BeginListCell(platform::vcl::TCanvas& canvas, const platform::TRect& cell, const TCellLook& look,
                   const std::u16string& fontName);

// ---- Picture grids ----

// The store's picture of that name, or none where the store lacks it (a
// picture of a module not built yet).
void ShowStorePicture(platform::pack::TSmoothPicture& picture, const std::u16string& name);

// Where a panel's picture lies: 100 x 100, centred with its margin.
platform::TRect PictureBox(int32_t panelWidth, int32_t panelHeight);

// A record's picture in the container: the folder as it is, then the mode,
// "_", the reference and ".jpg", the file name lower-cased.
std::u16string RecordPictureFile(const std::u16string& imagesFolder, const std::u16string& mode,
                                 const std::u16string& reference);

// One panel of a picture grid: the panel filled in the frame's colour, the
// box (selected: the selected colour with a white border; hovered: the
// hover colour; else the odd rows' colour), the picture (none: nothing)
// stretched into PictureBox, the row number at the box's top left in the
// text colour and, when selected, the dot at its bottom left. Gives the
// box, for the module's own marks.
struct TPicturePanel {
  int32_t Width = 0, Height = 0, RecNo = 0;
  bool Selected = false, Hovered = false;
  const platform::vcl::TGraphic* Picture = nullptr;  // not owned
  platform::vcl::TColor Frame = 0, Text = 0;
  std::u16string FontName{};
  char16_t Separator = u',';
};
platform::TRect PaintPicturePanel(platform::vcl::TCanvas& canvas, const TListColours& colours, const TPicturePanel& p);

// ---- Rating ----

// A missing or out-of-range rating shows 3.
int32_t ShownStars(int32_t stars);
// The rating tile's caption: the number large and bold over the noun (one
// star, or more).
std::u16string RatingCaption(int32_t stars, const std::u16string& oneStar, const std::u16string& moreStars);
// The store's face of a rating as shown: im_emoi_sad for 1 ... im_emoi_smile
// for 5, im_emoi_neutral for none.
std::u16string RatingFaceOf(int32_t stars);

// ---- Record commands ----

// The busy state for a block: on at the start and ready at every exit,
// unless a longer operation holds it (vgb_busy), whose own end is then the
// ready one.
class TBusyState {
 public:
  explicit TBusyState(TMainWindowServices& w);
  ~TBusyState();
  TBusyState(const TBusyState&) = delete;
  TBusyState& operator=(const TBusyState&) = delete;

 private:
  TMainWindowServices& LWindow;
  bool FBracket;
};

// The frame of a record command (new, copy, modify, delete, view): nothing
// while a page change is under way (false); the busy state for its length
// unless a longer operation holds it, ready again on every exit; then the
// list is back on the key the command names (the new record), or else the
// key it was on, or its first row when that is gone.
bool RunRecordCommand(TMainWindowServices& w, platform::TDataSet* list, std::u16string_view keyField,
                      const std::function<std::optional<platform::Variant>()>& command);

}  // namespace dovra

/*
 * Turns saved layouts, filter choices and find texts into statements and dataset filters, moves
 * the list's cursor, and paints cells and picture panels. A layout's text reaches the query
 * through TListStatement::Run, which passes it through ListStatement first; the find and filter
 * conditions meet in ListFilterText before ApplyListFilter puts them on the dataset. Between calls
 * only TListStatement (the loaded layout's index) and TBusyState (whether it switched the busy
 * state on) remember anything. The other functions work on what they are given and may leave a
 * dataset's cursor or a canvas's brush, pen and font changed.
 */
#include "app/shell/ModuleList.h"

#include "app/shell/ModulePanel.h"
#include "app/shell/hv1040.h"
#include "app/system/CountText.h"
#include "engine/components/DVEQuery.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

// A one-character type, read alike as a number and a text.
bool IsLayoutOf(const platform::TField& field, std::u16string_view type) {
  return platform::Trim(field.AsString()) == type;
}

// Here `drop` is a set of single characters, not a substring: each character of the text found in
// it is left out.
std::u16string ReplaceAllOf(std::u16string_view text, std::u16string_view drop) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text)
    if (drop.find(c) == std::u16string_view::npos) out += c;
  return out;
}

}  // namespace

std::vector<int32_t> LayoutNumbers(platform::TDataSet& layouts, const TLayoutColumns& columns, int32_t below,
                                   std::u16string_view type) {
  std::vector<int32_t> numbers;
  // The walk moves the table's own cursor and leaves it at the end, so a caller that needs its row
  // must save it.
  for (layouts.First(); !layouts.Eof(); layouts.Next()) {
    const int32_t n = layouts.FieldByName(columns.Number)->AsInteger();
    if (IsLayoutOf(*layouts.FieldByName(columns.Type), type) && n < below) numbers.push_back(n);
  }
  return numbers;
}

std::optional<TLayout> FindLayout(platform::TDataSet& layouts, const TLayoutColumns& columns, int32_t base,
                                  int32_t index, std::u16string_view type) {
  for (layouts.First(); !layouts.Eof(); layouts.Next()) {
    const int32_t n = layouts.FieldByName(columns.Number)->AsInteger();
    // With base 100 and index 2 the row numbered 102 is wanted. Should two rows match, the first
    // in the table's order wins.
    if (n != base + index || !IsLayoutOf(*layouts.FieldByName(columns.Type), type)) continue;
    const platform::TField* hidden = layouts.FieldByName(columns.NonVisible);
    // The cursor stays on the row found. A null non-visible value becomes 0, which
    // FirstHiddenColumn takes as hiding nothing.
    return TLayout{.Number = n,
                   .Query = layouts.FieldByName(columns.Query)->AsString(),
                   .NonVisible = hidden->IsNull() ? 0 : hidden->AsInteger()};
  }
  return std::nullopt;
}

std::u16string ListStatement(const std::u16string& layoutText) {
  // Either line-break character ends the first line. "select", a break and "a, b from t" gets the
  // TOP clause, while "select a, b from t" on one line is returned unchanged.
  const size_t end = layoutText.find_first_of(u"\r\n");
  const std::u16string_view first =
      std::u16string_view(layoutText).substr(0, end == std::u16string::npos ? layoutText.size() : end);
  if (platform::LowerCaseWide(platform::Trim(first)) != u"select") return layoutText;
  // The rest is taken from the line break itself, which keeps the number apart from the next word.
  return u"SELECT TOP 1000000000" + (end == std::u16string::npos ? std::u16string() : layoutText.substr(end));
}

// The result is a 0-based column index. Of 6 columns, a value of 4 gives 3, so the last three are
// hidden; 0 or 7 gives 6, which is past the last column.
int32_t FirstHiddenColumn(int32_t nonVisible, int32_t columnCount) {
  return nonVisible >= 1 && nonVisible <= columnCount ? nonVisible - 1 : columnCount;
}

void TListStatement::Run(dve::TDVEQuery& query, int32_t index, const std::u16string& layoutText) {
  // While the query is open on the same index, the layoutText passed in is ignored. After a
  // layout's text has changed, call Forget first, or the old statement runs again.
  if (!query.Active() || index != FLoaded) {
    query.Close();
    query.SetSQLText(ListStatement(layoutText));
  }
  // Kept for the same layout even when the open fails: its text is loaded.
  FLoaded = index;
  OpenListQuery(query);
}

std::u16string ListCountText(int64_t count, char16_t separator, const std::u16string& singular,
                             const std::u16string& plural) {
  if (count == 1) return u"1 " + singular;
  return CountCaption(count, separator) + u" " + plural;
}

std::u16string FilteredWord(const std::u16string& text) {
  // The trim comes last so that blanks just inside the brackets go too: "( Filtered )" gives
  // "filtered".
  return platform::Trim(ReplaceAllOf(platform::LowerCaseWide(text), u"()"));
}

std::u16string MarkFiltered(const std::u16string& countText, const std::u16string& word, bool filtered) {
  return filtered ? countText + u" (" + word + u")" : countText;
}

std::u16string FilterLiteral(std::u16string_view value) {
  std::u16string out = u"\"";
  for (char16_t c : value) {
    out += c;
    // The quote is already copied once above, so this second copy doubles it: a"b becomes "a""b".
    if (c == u'"') out += c;
  }
  return out + u"\"";
}

std::u16string ListFilterCondition(const std::u16string& column, const std::u16string& value) {
  // Only the lone hyphen passes both tests: "A-B" contains one but is three characters long.
  if (value == u"-") return column + u" like " + FilterLiteral(u"%-%") + u" and length(" + column + u") = 1";
  return column + u" = " + FilterLiteral(value);
}

std::u16string CleanFindText(std::u16string_view text) {
  return ReplaceAllOf(text, u"\"%'");
}

std::u16string FindWordTest(const std::u16string& findText, const std::vector<std::u16string>& columns) {
  // Lower-casing here and lower() on the column together make the search ignore case.
  const std::u16string t = platform::LowerCaseWide(platform::Trim(findText));
  if (t.empty() || columns.empty()) return {};
  std::u16string test;
  for (const std::u16string& c : columns) {
    if (!test.empty()) test += u" OR ";
    test += u"lower(" + c + u") LIKE " + FilterLiteral(u"%" + t + u"%");
  }
  // The brackets hold the OR terms together once ListFilterText adds " AND " and the list
  // condition; without them that condition would bind to the last column alone.
  return u"(" + test + u")";
}

std::u16string ListFilterText(const std::u16string& wordTest, const std::u16string& listCondition) {
  if (wordTest.empty()) return listCondition;
  if (listCondition.empty()) return wordTest;
  return wordTest + u" AND " + listCondition;
}

void ApplyListFilter(platform::TDataSet& list, const std::u16string& filterText) {
  list.SetFilterOptions(platform::foNoPartialCompare);
  list.SetFilter(filterText);
  list.SetFiltered(!filterText.empty());
}

bool LocateLetter(platform::TDataSet& list, std::u16string_view keyField, char16_t letter) {
  if (!list.Active() || list.IsEmpty()) return false;
  // Only a to z are raised to capitals. Any other character outside A to Z, such as a digit, skips
  // the loop and ends on the last row.
  const char16_t first = letter >= u'a' && letter <= u'z' ? static_cast<char16_t>(letter - u'a' + u'A') : letter;
  // A successful Locate has already moved the cursor. For "x" in a list without X or Y keys, the
  // third try lands on the first Z.
  for (char16_t c = first; c >= u'A' && c <= u'Z'; ++c)
    if (list.Locate(keyField, platform::Variant(std::u16string(1, c)),
                    platform::loCaseInsensitive | platform::loPartialKey))
      return true;
  list.Last();
  return true;
}

void MakeLetterTiles(vcl::TWinControl& bar, const std::u16string& prefix, int32_t barHeight, const TLetterLook& look,
                     const std::function<void(platform::TObject*)>& onClick) {
  using platform::pack::TTileColors;
  for (char16_t c = u'A'; c <= u'Z'; ++c) {
    // The letter's place from 0 sets the tile's left edge: C has k = 2 and starts at 2 + 2 * 22 =
    // 46.
    const int32_t k = c - u'A';
    vcl::Make<platform::pack::TMetroTile>(
        prefix + std::u16string(1, c), &bar,
        {.Bounds = {2 + k * 22, 1, 20, barHeight - 2},
         .Normal = TTileColors{.Color = look.Frame, .BorderColor = look.Frame, .TextColor = look.Text},
         .Hover = TTileColors{.Color = look.Hover, .BorderColor = look.Text, .TextColor = look.Text},
         .Down = TTileColors{.Color = look.Down, .BorderColor = look.Text, .TextColor = look.Text},
         .Disabled = TTileColors{.Color = look.Frame, .BorderColor = look.Frame, .TextColor = look.Dimmed},
         .Caption = std::u16string(1, c),
         .TextRole = vcl::trByCode,
         .Tag = 73,
         .OnClick = onClick});
  }
}

TCellLook ListCellLook(int32_t recNo, bool selected, bool hovered, const TListColours& colours) {
  // Selection is tested before hover, so a row that is both keeps the selected colour.
  if (selected) return {.Background = colours.Selected, .Text = colours.Highlighted};
  if (hovered) return {.Background = colours.Hover, .Text = colours.Highlighted};
  return {.Background = recNo % 2 == 1 ? colours.Odd : colours.Even, .Text = colours.Text};
}

bool IsHoveredRow(const THoverState& s, int32_t drawingRow, bool selected) {
  // Pointer rows below 1, including the -1 a fresh state starts with, never count as hovered.
  return !s.Empty && !selected && !s.PageChanging && s.PointerRow >= 1 && s.PointerX < s.ClientWidth &&
         drawingRow == s.PointerRow;
}

void PaintSelectionDot(vcl::TCanvas& canvas, const platform::TRect& cell) {
  canvas.Brush.Style = vcl::bsSolid;
  canvas.Brush.Color = vcl::clWhite;
  canvas.Pen.Color = vcl::clWhite;
  // The dot is 8 x 8 and ends 5 short of the cell's right edge: for Right = 100 it spans 87 to 95.
  canvas.Ellipse({cell.Right - 13, cell.Top + 6, cell.Right - 13 + 8, cell.Top + 6 + 8});
  canvas.Brush.Style = vcl::bsClear;
}

void ShowStorePicture(platform::pack::TSmoothPicture& picture, const std::u16string& name) {
  const platform::pack::TPictureStore& store = platform::pack::TPictureStore::Instance();
  if (store.Contains(name))
    picture.Assign(store.Picture(name));
  else
    picture.Assign(nullptr);
}

void BeginListCell(vcl::TCanvas& canvas, const platform::TRect& cell, const TCellLook& look,
                   const std::u16string& fontName) {
  canvas.Brush.Style = vcl::bsSolid;
  canvas.Brush.Color = look.Background;
  canvas.FillRect(cell);
  canvas.Font.SetName(fontName);
  canvas.Font.SetColor(look.Text);
  // A clear brush lets the text drawn next keep the cell's background instead of painting its own
  // box.
  canvas.Brush.Style = vcl::bsClear;
}

platform::TRect PictureBox(int32_t panelWidth, int32_t panelHeight) {
  // The 110 is the picture's 100 plus the 10 by which PaintPicturePanel's box is smaller than the
  // panel, so the picture is centred in that box. A panel of 150 x 170 gives left 20 and top 36;
  // its box runs from 0 to 140 and from 6 to 166. Change these numbers together with the box.
  const int32_t left = (panelWidth - 110) / 2;
  const int32_t top = (panelHeight - 110) / 2 + 6;
  return {left, top, left + 100, top + 100};
}

std::u16string RecordPictureFile(const std::u16string& imagesFolder, const std::u16string& mode,
                                 const std::u16string& reference) {
  return imagesFolder + u"/" + platform::LowerCaseWide(mode + u"_" + reference + u".jpg");
}

platform::TRect PaintPicturePanel(vcl::TCanvas& canvas, const TListColours& colours, const TPicturePanel& p) {
  canvas.Brush.Style = vcl::bsSolid;
  canvas.Brush.Color = p.Frame;
  canvas.Pen.Color = p.Frame;
  canvas.Pen.Width = 1;
  canvas.FillRect({0, 0, p.Width, p.Height});
  const platform::TRect box{0, 6, p.Width - 10, p.Height - 4};
  canvas.Pen.Color = p.Selected ? vcl::clWhite : p.Frame;
  canvas.Brush.Color = p.Selected ? colours.Selected : p.Hovered ? colours.Hover : colours.Odd;
  canvas.Rectangle(box);
  // Drawn after the box and before the number and dot, so that both stay visible where they
  // overlap the picture.
  if (p.Picture) canvas.StretchDraw(PictureBox(p.Width, p.Height), *p.Picture);
  canvas.Brush.Style = vcl::bsClear;
  canvas.Font.SetName(p.FontName);
  canvas.Font.SetColor(p.Text);
  canvas.TextOut(box.Left + 5, box.Top + 2, CountCaption(p.RecNo, p.Separator));
  // PaintSelectionDot measures from a cell's right edge and top, so this made-up cell is 13 wide:
  // the dot then starts at box.Left + 5 and runs from 11 to 3 above the box's bottom.
  if (p.Selected) PaintSelectionDot(canvas, {box.Left + 5, box.Bottom - 17, box.Left + 18, box.Bottom - 6});
  return box;
}

int32_t ShownStars(int32_t stars) {
  return stars >= 1 && stars <= 5 ? stars : 3;
}

std::u16string RatingCaption(int32_t stars, const std::u16string& oneStar, const std::u16string& moreStars) {
  const int32_t n = ShownStars(stars);
  return RatingTileCaption(n, n == 1 ? oneStar : moreStars);
}

std::u16string RatingFaceOf(int32_t stars) {
  return RatingFace(ShownStars(stars), false);
}

// The choice is stored at the start because vgb_busy may have changed by the end; the destructor
// must undo only what this object switched on.
TBusyState::TBusyState(TMainWindowServices& w) : LWindow(w), FBracket(!w.vgb_busy) {
  if (FBracket) LWindow.proc_status(1, u"R");
}

TBusyState::~TBusyState() {
  if (FBracket) LWindow.proc_status(0, u"G");
}

bool RunRecordCommand(TMainWindowServices& w, platform::TDataSet* list, std::u16string_view keyField,
                      const std::function<std::optional<platform::Variant>()>& command) {
  if (w.vgb_page_changing) return false;
  const auto keyOf = [&]() -> std::optional<platform::Variant> {
    if (!list || !list->Active() || list->IsEmpty()) return std::nullopt;
    const platform::TField* key = list->FindField(keyField);
    return key && !key->IsNull() ? std::optional(key->AsVariant()) : std::nullopt;
  };
  // The key is read before the command runs, since the command may move, reopen or change the
  // list.
  const std::optional<platform::Variant> before = keyOf();
  // Being a local, it lives until after the cursor is put back, and its destructor also runs when
  // the command throws.
  const TBusyState busy(w);
  std::optional<platform::Variant> after = command();
  if (!after) after = before;
  // With no key from either source the cursor stays where it is. First() is reached only when a
  // key was sought and not found, for example after a delete.
  if (list && list->Active() && !list->IsEmpty() && after && !list->Locate(keyField, *after, {})) list->First();
  return true;
}

}  // namespace dovra

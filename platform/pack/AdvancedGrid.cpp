/*
 * Extends the string grid with buttons and pictures kept in two maps keyed by (column, row), apart
 * from the cell texts. Painting and hit testing place a button through the same helper, so that
 * clicks follow what is drawn. A press on a button is remembered from mouse down to mouse up and
 * decides whether the click event runs; other mouse input goes to the base grid. Changes to the
 * extras or colours invalidate the grid, and the next paint shows them.
 */
#include "platform/pack/AdvancedGrid.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

#include "platform/pack/TileLayout.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/QtBridge.h"

namespace platform::pack {

namespace {

// The cell buttons' faces, in the pack's flat look.
constexpr TColor kButtonFace = 0xE1E1E1;
constexpr TColor kButtonDown = 0xC4C4C4;
constexpr TColor kButtonBorder = 0xADADAD;

// Right and Bottom are outside: Left 10 and Right 20 hold x from 10 to 19. An empty rectangle
// therefore holds no point, which ButtonAt relies on.
bool Inside(const TRect& r, int32_t x, int32_t y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// Rectangles that do not overlap would give negative sizes; they become the zero rectangle, so
// testing one dimension tells a caller whether anything is left.
TRect Intersect(const TRect& a, const TRect& b) {
  const TRect r =
      Rect(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom));
  return r.Width() > 0 && r.Height() > 0 ? r : TRect{};
}

}  // namespace

TAdvancedStringGrid::TAdvancedStringGrid(TComponent* owner) : TStringGrid(owner) {
  // FixedFont() hands out a reference, so callers change the font without passing through a
  // setter; this handler is what repaints the grid then.
  FFixedFont.OnChange = [this] { Invalidate(); };
}

TAdvancedStringGrid::~TAdvancedStringGrid() = default;

void TAdvancedStringGrid::SetSelectionColor(TColor c) {
  if (c == FSelectionColor) return;
  FSelectionColor = c;
  Invalidate();
}

void TAdvancedStringGrid::SetSelectionTextColor(TColor c) {
  if (c == FSelectionTextColor) return;
  FSelectionTextColor = c;
  Invalidate();
}

void TAdvancedStringGrid::AddButton(int32_t col, int32_t row, int32_t w, int32_t h, std::u16string caption,
                                    TAlignment hAlign, TVAlignment vAlign) {
  // Negative sizes become 0. Such a button is stored and HasButton reports it, but it is neither
  // painted nor hit. The cell is not checked against the grid's size here; ButtonRect does that.
  FButtons[{col, row}] = CellButton{std::max(w, 0), std::max(h, 0), std::move(caption), hAlign, vAlign};
  Invalidate();
}

void TAdvancedStringGrid::RemoveButton(int32_t col, int32_t row) {
  if (FButtons.erase({col, row}) > 0) Invalidate();
}

bool TAdvancedStringGrid::HasButton(int32_t col, int32_t row) const {
  return FButtons.contains({col, row});
}

// Cuts the button to the cell first, so the offsets below cannot be negative: 40 wide, centred in
// a cell from 10 to 110, it starts at 10 + (100 - 40) / 2 = 40; 120 wide, it is cut to 100 and
// starts at 10.
TRect TAdvancedStringGrid::PlaceButton(const CellButton& b, const TRect& cell) const {
  const int32_t w = std::min(b.Width, cell.Width());
  const int32_t h = std::min(b.Height, cell.Height());
  const int32_t left = b.HAlign == taLeftJustify    ? cell.Left
                       : b.HAlign == taRightJustify ? cell.Right - w
                                                    : cell.Left + (cell.Width() - w) / 2;
  const int32_t top = b.VAlign == vtaTop      ? cell.Top
                      : b.VAlign == vtaBottom ? cell.Bottom - h
                                              : cell.Top + (cell.Height() - h) / 2;
  return Bounds(left, top, w, h);
}

TRect TAdvancedStringGrid::ButtonRect(int32_t col, int32_t row) const {
  const auto it = FButtons.find({col, row});
  // The map may hold cells beyond the present column and row counts, and CellRect is not asked
  // about those.
  if (it == FButtons.end() || col >= ColCount() || row >= RowCount()) return {};
  const TRect cell = CellRect(col, row);
  if (cell.Width() <= 0 || cell.Height() <= 0) return {};
  return PlaceButton(it->second, cell);
}

TAdvancedStringGrid::Cell TAdvancedStringGrid::ButtonAt(int32_t x, int32_t y) const {
  int32_t col = -1;
  int32_t row = -1;
  // A cell without a button gives an empty rectangle, so it needs no test of its own.
  if (!MouseToCell(x, y, col, row) || !Inside(ButtonRect(col, row), x, y)) return {-1, -1};
  return {col, row};
}

void TAdvancedStringGrid::SetCellPicture(int32_t col, int32_t row, const TSmoothPicture& picture) {
  FPictures[{col, row}].Assign(picture);
  Invalidate();
}

void TAdvancedStringGrid::RemoveCellPicture(int32_t col, int32_t row) {
  if (FPictures.erase({col, row}) > 0) Invalidate();
}

TRect TAdvancedStringGrid::CellPictureRect(int32_t col, int32_t row) const {
  const auto it = FPictures.find({col, row});
  if (it == FPictures.end() || it->second.Empty() || col >= ColCount() || row >= RowCount()) return {};
  const TRect cell = CellRect(col, row);
  if (cell.Width() <= 0 || cell.Height() <= 0) return {};
  return CentredIn(cell, FitSize(it->second.Width(), it->second.Height(), cell.Width(), cell.Height(), false));
}

void TAdvancedStringGrid::ClearCellExtras() {
  FButtons.clear();
  FPictures.clear();
  // Forgets a press in progress; otherwise a new button put in the same cell before the release
  // would be clicked by it.
  FPressed = {-1, -1};
  Invalidate();
}

void TAdvancedStringGrid::AutoSizeColumns(bool withFixed, int32_t padding) {
  // A canvas of its own, so measuring leaves the font of the grid's canvas alone.
  TCanvas measure;
  for (int32_t col = withFixed ? 0 : FixedCols(); col < ColCount(); ++col) {
    int32_t widest = 0;
    for (int32_t row = 0; row < RowCount(); ++row) {
      measure.Font.Assign(col < FixedCols() || row < FixedRows() ? FFixedFont : Font());
      widest = std::max(widest, measure.TextWidth(Cells(col, row)));
    }
    // A column with no text is just padding wide. DrawCell starts texts 2 pixels in, so padding
    // has to cover that: a widest text of 57 with padding 8 gives 65.
    SetColWidths(col, widest + padding);
  }
}

void TAdvancedStringGrid::DrawCell(int32_t col, int32_t row, const TRect& rect, TGridDrawState state) {
  TCanvas& canvas = Canvas();
  // With default drawing off, pictures and buttons are not painted either and the cell is left to
  // OnDrawCell, though buttons still take clicks.
  if (DefaultDrawing()) {
    const bool fixed = (state & gdFixed) != 0;
    const bool selected = !fixed && (state & gdSelected) != 0;
    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = fixed ? FixedColor() : selected ? FSelectionColor : Color();
    canvas.FillRect(rect);
    canvas.Font.Assign(fixed ? FFixedFont : Font());
    if (selected) canvas.Font.SetColor(FSelectionTextColor);
    // A clear brush lets the text lie on the fill just painted; it is set back to solid for the
    // fills that follow.
    canvas.Brush.Style = bsClear;
    canvas.TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(col, row));
    canvas.Brush.Style = bsSolid;
    if (const auto it = FPictures.find({col, row}); it != FPictures.end() && !it->second.Empty()) {
      const TRect at = Intersect(CellPictureRect(col, row), rect);
      if (at.Width() > 0) {
        const QImage image = it->second.Rendered(at.Width(), at.Height());
        canvas.Paint([&](QPainter& p) { p.drawImage(vcl::ToQRect(at), image); });
      }
    }
    if (const auto it = FButtons.find({col, row}); it != FButtons.end()) {
      const TRect b = PlaceButton(it->second, rect);
      if (b.Width() > 0 && b.Height() > 0) {
        const bool down = FPressed == Cell{col, row} && Pressed();
        canvas.Brush.Color = down ? kButtonDown : kButtonFace;
        canvas.FillRect(b);
        canvas.Brush.Color = kButtonBorder;
        canvas.FrameRect(b);
        canvas.Font.Assign(Font());
        canvas.Brush.Style = bsClear;
        const std::u16string& text = it->second.Caption;
        // Centres the caption but keeps it 2 pixels from the left edge: in a width of 50, a text
        // of 30 starts at 10, and one of 60 at 2 instead of -5, so its beginning stays visible.
        canvas.TextRect(b, b.Left + std::max((b.Width() - canvas.TextWidth(text)) / 2, 2),
                        b.Top + (b.Height() - canvas.TextHeight(text)) / 2, text);
        canvas.Brush.Style = bsSolid;
      }
    }
  }
  if (OnDrawCell) Guarded([&] { OnDrawCell(this, col, row, rect, state); });
}

void TAdvancedStringGrid::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  const Cell at = ButtonAt(x, y);
  if (button == mbLeft && at.first >= 0) {
    FPressed = at;
    Invalidate();
    // Skipping the base grid is what keeps a button press from selecting the cell.
    return;
  }
  TStringGrid::MouseDown(button, shift, x, y);
}

void TAdvancedStringGrid::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  const Cell pressed = FPressed;
  // Cleared before the handler runs, so a handler that re-enters the grid finds no press pending;
  // the local copy still names the cell even if the handler removes the button.
  FPressed = {-1, -1};
  if (button == mbLeft && pressed.first >= 0) {
    Invalidate();
    // Releasing elsewhere, even over another cell's button, cancels the click.
    if (ButtonAt(x, y) == pressed && OnButtonClick) {
      Guarded([&] { OnButtonClick(this, pressed.first, pressed.second); });
    }
    return;
  }
  TStringGrid::MouseUp(button, shift, x, y);
}

void TAdvancedStringGrid::Apply(const TAdvancedStringGridProps& p) {
  ApplyPlacement(*this, p);
  ApplyStringGridProps(*this, p);
  // A font or colour not given in p keeps its present value, so Apply can be used again for a
  // partial change.
  if (p.FixedFont.Given()) p.FixedFont.ApplyTo(FFixedFont);
  if (p.SelectionColor) SetSelectionColor(*p.SelectionColor);
  if (p.SelectionTextColor) SetSelectionTextColor(*p.SelectionTextColor);
  ApplyControlProps(*this, p);
  SetHandler(OnDrawCell, p.OnDrawCell);
  SetHandler(OnSelectCell, p.OnSelectCell);
  SetHandler(OnButtonClick, p.OnButtonClick);
}

}  // namespace platform::pack

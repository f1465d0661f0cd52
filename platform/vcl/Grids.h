// The grids: TCustomGrid, cells in columns and rows of their own widths and
// heights with fixed rows and columns, grid lines, the frame and scroll
// bars, painted by the layer through a canvas so that rows are exact to the
// pixel; and the string grid on it, cells of text with selection and owner
// drawing. The data grid of platform/dbctrls is the other grid on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/CustomControl.h"
#include "platform/vcl/Forms.h"

class QImage;

namespace platform::vcl {

enum TGridDrawStateFlag : uint8_t { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = uint8_t;

// A control's border: bsNone or bsSingle.
using TBorderStyle = TFormBorderStyle;

// A cell of a grid; -1 on an axis the point is outside of.
struct TGridCoord {
  int32_t X = -1;
  int32_t Y = -1;
  friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

// What a bar shows: positions from Min to Max, Page of them in view. All
// fit when Max <= Min; the bar then shows disabled.
struct TScrollInfo {
  int32_t Min = 0;
  int32_t Max = 0;
  int32_t Page = 1;
  int32_t Position = 0;
};
// What the user did on a bar: an arrow, the track beside the thumb, the
// thumb dragged to a position, or its ends.
enum TScrollCode : uint8_t { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTop, scBottom };

// What a grid derived from TCustomGrid needs to know:
// - Geometry: ColCount x RowCount cells, the first FixedCols and FixedRows
//   fixed; the others scroll from LeftCol and TopRow. A column of width -1
//   is hidden (no cell, no line). A line of kGridLineWidth follows every
//   cell on an axis whose lines are on (both, unless SetGridLines says
//   otherwise). Positions are client coordinates: inside the frame, with
//   the bars at the right and bottom edges of the client.
// - The frame: bsSingle costs 2 px a side with Ctl3D and 1 px without; the
//   client is the rest. The vertical bar (ssVertical, ssBoth) always shows,
//   SystemScrollBarWidth() wide, disabled while everything fits; the
//   horizontal one (ssHorizontal, ssBoth) only while the columns are wider
//   than the cells' width beside the vertical bar. A derived grid gives its
//   bars' ranges (VerticalScrollInfo, HorizontalScrollInfo) and handles
//   their moves (Scrolled); UpdateScrollBars pushes them to the widget, so
//   that a grid reads its data for them once per change, never per cell.
// - Paint fills the client with Color, fills the span of the cells with
//   the line colour and calls DrawCell for every cell in view, rows from
//   the top, each row's cells from the left.
// - Every change of geometry calls SizeChanged (the base invalidates).
class TCustomGrid : public TCustomControl {
 public:
  static constexpr int32_t kGridLineWidth = 1;

  explicit TCustomGrid(TComponent* owner);
  ~TCustomGrid() override;

  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle style);
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool on);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle bars);
  TColor FixedColor() const { return FFixedColor; }
  void SetFixedColor(TColor color);
  // Inside the frame.
  TRect ClientRect() const override;
  // The frame's width on each side.
  int32_t BorderWidth() const;
  bool VerticalBarShown() const { return FScrollBars == ssVertical || FScrollBars == ssBoth; }
  bool HorizontalBarShown() const;
  // The cells' area: the client less the bars.
  int32_t CellsWidth() const;
  int32_t CellsHeight() const;

  int32_t ColCount() const { return static_cast<int32_t>(FColWidths.size()); }
  int32_t RowCount() const { return static_cast<int32_t>(FRowHeights.size()); }
  int32_t FixedCols() const { return FFixedCols; }
  int32_t FixedRows() const { return FFixedRows; }
  int32_t DefaultColWidth() const { return FDefaultColWidth; }
  int32_t DefaultRowHeight() const { return FDefaultRowHeight; }
  int32_t ColWidths(int32_t col) const { return FColWidths.at(static_cast<size_t>(col)); }
  int32_t RowHeights(int32_t row) const { return FRowHeights.at(static_cast<size_t>(row)); }
  int32_t Col() const { return FCol; }
  int32_t Row() const { return FRow; }
  int32_t TopRow() const { return FTopRow; }
  int32_t LeftCol() const { return FLeftCol; }
  bool DefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool on);

  // The cell's rectangle in client coordinates without its grid lines; an
  // empty rectangle for a cell out of view.
  TRect CellRect(int32_t col, int32_t row) const;
  // The cell at a client point, each axis on its own; false unless both are
  // inside a cell.
  bool MouseToCell(int32_t x, int32_t y, int32_t& col, int32_t& row) const;
  TGridCoord MouseCoord(int32_t x, int32_t y) const;

  QWidget* ClientWidget() const override;
  const char* ClassName() const override { return "TCustomGrid"; }

 protected:
  // Counts may be 0, and the fixed ones as large as the counts.
  void SetColCount(int32_t n);
  void SetRowCount(int32_t n);
  void SetFixedCols(int32_t n);
  void SetFixedRows(int32_t n);
  // Sets every column (row) to the new default.
  void SetDefaultColWidth(int32_t w);
  void SetDefaultRowHeight(int32_t h);
  // -1 hides a column; rows are 0 px or more.
  void SetColWidths(int32_t col, int32_t w);
  void SetRowHeights(int32_t row, int32_t h);
  void SetTopRow(int32_t row);
  void SetLeftCol(int32_t col);
  // Moves the current cell, no questions asked.
  void FocusCell(int32_t col, int32_t row);
  void SetGridLines(bool vertical, bool horizontal);
  bool VertLines() const { return FVertLines; }
  bool HorzLines() const { return FHorzLines; }
  // The line after a cell on each axis.
  int32_t ColLineWidth() const { return FVertLines ? kGridLineWidth : 0; }
  int32_t RowLineWidth() const { return FHorzLines ? kGridLineWidth : 0; }
  // All columns with their lines.
  int32_t ColumnsExtent() const;
  // (index, left edge) of each column in view (fixed, then from LeftCol),
  // and (index, top edge) of each row.
  std::vector<std::pair<int32_t, int32_t>> VisibleCols() const;
  std::vector<std::pair<int32_t, int32_t>> VisibleRows() const;

  void Paint(TCanvas& canvas) override;
  // Draws one cell; state has gdFixed for fixed cells and gdSelected and
  // gdFocused for the current one.
  virtual void DrawCell(int32_t col, int32_t row, const TRect& rect, TGridDrawState state);
  virtual TColor GridLineColor() const { return clBtnShadow; }
  virtual void SizeChanged() { Invalidate(); }

  virtual TScrollInfo VerticalScrollInfo() const;
  virtual TScrollInfo HorizontalScrollInfo() const;
  // The user moved a bar (TopRow and LeftCol follow by default).
  virtual void Scrolled(bool vertical, TScrollCode code, int32_t position);
  void UpdateScrollBars();

  QWidget* MakeWidget(QWidget* parent) override;
  void Resized() override;

 private:
  friend class GridWidget;
  void Changed();

  std::vector<int32_t> FColWidths;
  std::vector<int32_t> FRowHeights;
  int32_t FFixedCols = 1;
  int32_t FFixedRows = 1;
  int32_t FDefaultColWidth = 64;
  int32_t FDefaultRowHeight = 24;
  int32_t FCol = 1;
  int32_t FRow = 1;
  int32_t FTopRow = 1;
  int32_t FLeftCol = 1;
  bool FVertLines = true;
  bool FHorzLines = true;
  bool FDefaultDrawing = true;
  TBorderStyle FBorderStyle = bsSingle;
  bool FCtl3D = true;
  TScrollStyle FScrollBars = ssBoth;
  TColor FFixedColor = clBtnFace;
};

using TDrawCellEvent = std::function<void(TObject* sender, int32_t col, int32_t row, TRect rect, TGridDrawState state)>;
using TSelectCellEvent = std::function<void(TObject* sender, int32_t col, int32_t row, bool& canSelect)>;

struct TStringGridProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<int32_t> ColCount = {};
  std::optional<int32_t> RowCount = {};
  std::optional<int32_t> FixedCols = {};
  std::optional<int32_t> FixedRows = {};
  std::optional<int32_t> DefaultColWidth = {};
  std::optional<int32_t> DefaultRowHeight = {};
  std::optional<bool> DefaultDrawing = {};
  std::optional<TBorderStyle> BorderStyle = {};
  std::optional<bool> Ctl3D = {};
  std::optional<TScrollStyle> ScrollBars = {};
  std::optional<TColor> FixedColor = {};
  DOVRA_WINCONTROL_PROPS
  TDrawCellEvent OnDrawCell = {};
  TSelectCellEvent OnSelectCell = {};
  DOVRA_WINCONTROL_EVENTS
};

// Events: OnSelectCell (which may veto) for the user's click or arrow key
// and for SelectCell in code; focus runs none.
//
// The grid keeps a picture of its client: a paint after an Invalidate (or a
// change of size, colour, font or cells) draws every cell into it, and the
// widget shows it. Canvas() draws on that picture at any time, so a handler
// may redraw one cell outside a paint (the pointer's feedback): the widget
// shows it at once, and it stays until the cells are drawn anew. The
// pointer's entering, leaving and pressing alone draw nothing.
class TStringGrid : public TCustomGrid {
 public:
  explicit TStringGrid(TComponent* owner);
  ~TStringGrid() override;

  // At least one column (row), and one scrolling one beside the fixed.
  void SetColCount(int32_t n);
  void SetRowCount(int32_t n);
  void SetFixedCols(int32_t n);
  void SetFixedRows(int32_t n);
  using TCustomGrid::SetDefaultColWidth;
  using TCustomGrid::SetDefaultRowHeight;
  void SetColWidths(int32_t col, int32_t w) { TCustomGrid::SetColWidths(col, std::max(w, 0)); }
  using TCustomGrid::SetLeftCol;
  using TCustomGrid::SetRowHeights;
  using TCustomGrid::SetTopRow;
  // Empty outside the grid; setting outside it is ignored.
  std::u16string Cells(int32_t col, int32_t row) const;
  void SetCells(int32_t col, int32_t row, std::u16string text);

  // Selects as a click does, OnSelectCell first: false when vetoed or
  // outside the scrolling cells.
  bool SelectCell(int32_t col, int32_t row);

  TDrawCellEvent OnDrawCell;
  TSelectCellEvent OnSelectCell;

  // The canvas of the grid's picture, in and between paints.
  TCanvas& Canvas();
  // The picture: the client's size once drawn (empty before).
  const QImage& Image() const { return *FImage; }
  // Draws every cell into the picture now and shows it (also without a
  // widget).
  void Repaint();

  using Props = TStringGridProps;
  void Apply(const TStringGridProps& p);
  const char* ClassName() const override { return "TStringGrid"; }

 protected:
  void DrawCell(int32_t col, int32_t row, const TRect& rect, TGridDrawState state) override;
  bool ClicksOnRelease() const override { return false; }
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  bool MouseWheel(TShiftState shift, int32_t delta) override;
  void Paint(TCanvas& screen) override;
  void Invalidated() override;
  void ApplyToWidget() override;
  void FontChanged() override;
  bool PaintsPointerState() const override { return false; }

 private:
  // The arrow keys: the next cell that may be selected, scrolled into view.
  void Step(int32_t dCol, int32_t dRow);
  // The picture at the client's size (cleared and due for drawing when it
  // changed), the canvas aimed at it.
  void FitPicture();
  void DrawPicture();

  std::vector<std::vector<std::u16string>> FCells;  // [row][col]
  std::unique_ptr<QImage> FImage;
  TCanvas FPictureCanvas;
  bool FStale = true;     // the cells are to be drawn into the picture
  bool FDrawing = false;  // DrawPicture runs
};

// A string grid record's own properties (TStringGridProps and the records
// of grids derived from the string grid), in their order.
template <class P>
void ApplyStringGridProps(TStringGrid& g, const P& p) {
  if (p.ColCount) g.SetColCount(*p.ColCount);
  if (p.RowCount) g.SetRowCount(*p.RowCount);
  if (p.FixedCols) g.SetFixedCols(*p.FixedCols);
  if (p.FixedRows) g.SetFixedRows(*p.FixedRows);
  if (p.DefaultColWidth) g.SetDefaultColWidth(*p.DefaultColWidth);
  if (p.DefaultRowHeight) g.SetDefaultRowHeight(*p.DefaultRowHeight);
  if (p.DefaultDrawing) g.SetDefaultDrawing(*p.DefaultDrawing);
  if (p.BorderStyle) g.SetBorderStyle(*p.BorderStyle);
  if (p.Ctl3D) g.SetCtl3D(*p.Ctl3D);
  if (p.ScrollBars) g.SetScrollBars(*p.ScrollBars);
  if (p.FixedColor) g.SetFixedColor(*p.FixedColor);
}

}  // namespace platform::vcl

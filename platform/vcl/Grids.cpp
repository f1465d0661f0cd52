/*
 * Implements a grid of cells on a Qt scroll area, and a text grid that draws into a picture it
 * keeps. TCustomGrid holds the sizes, fixed counts, current cell and first scrolling column and
 * row, and works out visible cells, hit tests and scroll ranges from them on demand. Changes to
 * that geometry end in Changed, which copies frame and bars from the model to the widget; the
 * user's bar actions come back through Scrolled to SetTopRow or SetLeftCol. TStringGrid redraws
 * its picture when it is stale, and painting the screen then only copies that picture. While the
 * picture is being drawn, FDrawing holds back resizing, stale marks and update requests.
 */
#include "platform/vcl/Grids.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/ControlEvents.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/PaintedWidget.h"
#include "platform/vcl/QtBridge.h"

namespace platform::vcl {

// The grid's widget: its frame, the two bars at the client's right and
// bottom edges, and the viewport the cells are painted on. The viewport's
// mouse events go through the layer's filter as the grid's own.
class GridWidget final : public QAbstractScrollArea {
 public:
  GridWidget(TCustomGrid& grid, QWidget* parent) : QAbstractScrollArea(parent), LGrid(grid) {
    setFocusPolicy(PaintedEvents::FocusPolicy(grid));
    viewport()->setAutoFillBackground(false);
    // Tells Qt not to erase the viewport before painting, so a paint must cover it all;
    // TCustomGrid::Paint does so by filling the client rectangle first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves arrive even with no button held.
    viewport()->setMouseTracking(true);
    // The grid moves itself; the bars only tell it what the user did.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
      const bool vertical = bar == verticalScrollBar();
      // Qt emits actionTriggered after moving the slider position but before taking it over as the
      // bar's value, which lets BarAction still correct it.
      connect(bar, &QAbstractSlider::actionTriggered, grid.Slots(),
              [this, bar, vertical](int action) { Guarded([&] { BarAction(*bar, vertical, action); }); });
    }
  }

  // Frame, bar visibility and ranges from the model.
  void Sync() {
    const int32_t border = LGrid.BorderWidth();
    if (border == 0) {
      setFrameStyle(QFrame::NoFrame);
    } else {
      setFrameStyle(LGrid.Ctl3D() ? (QFrame::Panel | QFrame::Sunken) : (QFrame::Box | QFrame::Plain));
      setLineWidth(border);
    }
    // The policies are only ever on or off, so the model decides whether a bar shows and Qt's own
    // as-needed rule plays no part.
    setVerticalScrollBarPolicy(LGrid.VerticalBarShown() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(LGrid.HorizontalBarShown() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    Fit(*verticalScrollBar(), LGrid.VerticalScrollInfo());
    Fit(*horizontalScrollBar(), LGrid.HorizontalScrollInfo());
  }

 protected:
  bool viewportEvent(QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::ContextMenu:
        // The layer's filter sees the event first and may consume it. Otherwise the flag is up
        // while the base class passes the event to the mouse handlers below, and comes down again
        // so that a later event on the frame is not taken for a cell's.
        if (ControlEvents::Instance().ForwardMouse(this, e)) return true;
        FFromViewport = true;
        break;
      default:
        break;
    }
    const bool result = QAbstractScrollArea::viewportEvent(e);
    FFromViewport = false;
    return result;
  }
  void paintEvent(QPaintEvent*) override { PaintedEvents::Paint(LGrid, *viewport()); }
  void enterEvent(QEnterEvent*) override { PaintedEvents::Enter(LGrid); }
  void leaveEvent(QEvent*) override { PaintedEvents::Leave(LGrid); }
  // Presses on the frame itself are no cell's.
  void mousePressEvent(QMouseEvent* e) override {
    if (FFromViewport) PaintedEvents::Press(LGrid, *e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (FFromViewport) PaintedEvents::Release(LGrid, *e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (FFromViewport) PaintedEvents::DoubleClick(LGrid, *e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (FFromViewport) PaintedEvents::Move(LGrid, *e);
  }
  // An event the grid does not use is left unaccepted, so Qt can offer it to the parent widget;
  // keys work the same way.
  void wheelEvent(QWheelEvent* e) override { e->setAccepted(PaintedEvents::Wheel(LGrid, *e)); }
  void keyPressEvent(QKeyEvent* e) override { e->setAccepted(PaintedEvents::Key(LGrid, *e)); }
  bool focusNextPrevChild(bool next) override {
    // Returning false makes Qt deliver Tab to keyPressEvent as an ordinary key instead of moving
    // the focus.
    return PaintedEvents::KeepsTab(LGrid, next) ? false : QAbstractScrollArea::focusNextPrevChild(next);
  }
  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    PaintedEvents::Resized(LGrid);
  }

 private:
  // Copies a scroll state into a bar, with the bar's signals blocked so that the model's own
  // update is not announced as a change. When Max is not above Min there is nothing to scroll: the
  // range shrinks to one value and the bar is disabled, though it may stay visible.
  static void Fit(QScrollBar& bar, const TScrollInfo& info) {
    const QSignalBlocker quiet(&bar);
    const bool fits = info.Max <= info.Min;
    bar.setRange(info.Min, fits ? info.Min : info.Max);
    bar.setPageStep(std::max(1, info.Page));
    bar.setSingleStep(1);
    bar.setValue(std::clamp(info.Position, info.Min, std::max(info.Min, info.Max)));
    bar.setEnabled(!fits);
  }

  // Translates a Qt slider action into the grid's scroll code. The line and page codes serve both
  // directions, so scLineUp on the horizontal bar means one column to the left.
  void BarAction(QScrollBar& bar, bool vertical, int action) {
    TScrollCode code;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub:
        code = scLineUp;
        break;
      case QAbstractSlider::SliderSingleStepAdd:
        code = scLineDown;
        break;
      case QAbstractSlider::SliderPageStepSub:
        code = scPageUp;
        break;
      case QAbstractSlider::SliderPageStepAdd:
        code = scPageDown;
        break;
      case QAbstractSlider::SliderToMinimum:
        code = scTop;
        break;
      case QAbstractSlider::SliderToMaximum:
        code = scBottom;
        break;
      case QAbstractSlider::SliderMove:
        code = scPosition;
        break;
      default:
        return;
    }
    // Already the position Qt wants to move to; of the codes, only scPosition makes Scrolled use
    // it.
    const int position = bar.sliderPosition();
    LGrid.Scrolled(vertical, code, position);
    // A dragged thumb stays under the pointer; any other action shows where
    // the grid went.
    if (code != scPosition) {
      // Read again after Scrolled, because the grid may have clamped the move. With one fixed row
      // and row 1 on top, a line up asks for row 0, the grid stays at 1 and the bar is put back to
      // 1.
      const TScrollInfo info = vertical ? LGrid.VerticalScrollInfo() : LGrid.HorizontalScrollInfo();
      bar.setSliderPosition(std::clamp(info.Position, info.Min, std::max(info.Min, info.Max)));
    }
  }

  TCustomGrid& LGrid;
  bool FFromViewport = false;
};

// --- TCustomGrid

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 320, 120);
  SetColor(clWindow);
  SetTabStop(true);
  // One entry for each column and row; the count setters resize these vectors.
  FColWidths.assign(5, FDefaultColWidth);
  FRowHeights.assign(5, FDefaultRowHeight);
}

TCustomGrid::~TCustomGrid() = default;

QWidget* TCustomGrid::MakeWidget(QWidget* parent) {
  auto* w = new GridWidget(*this, parent);
  // Brings in the border, bars and ranges that were set before the widget existed.
  w->Sync();
  return w;
}

QWidget* TCustomGrid::ClientWidget() const {
  // The cast relies on FWidget being the widget that MakeWidget returned. Callers must expect null
  // as long as there is no widget.
  return FWidget != nullptr ? static_cast<GridWidget*>(FWidget)->viewport() : nullptr;
}

void TCustomGrid::Resized() {
  // A new size changes how many cells fit, and with that the page sizes and whether the bars are
  // needed.
  UpdateScrollBars();
}

void TCustomGrid::UpdateScrollBars() {
  // Without a widget nothing is lost, as MakeWidget syncs from the same model.
  if (FWidget != nullptr) static_cast<GridWidget*>(FWidget)->Sync();
}

// For changes that can move cells, bars or the frame. Setters that alter only the look, such as
// SetFixedColor, call Invalidate instead.
void TCustomGrid::Changed() {
  UpdateScrollBars();
  SizeChanged();
}

int32_t TCustomGrid::BorderWidth() const {
  if (FBorderStyle != bsSingle) return 0;
  return FCtl3D ? 2 : 1;
}

TRect TCustomGrid::ClientRect() const {
  const int32_t b = BorderWidth();
  // Worked out from the model, so it holds without a widget too. A width of 320 with a border of 2
  // leaves 316; the scroll bars are not taken off here but in CellsWidth and CellsHeight.
  return Rect(0, 0, std::max(0, Width() - 2 * b), std::max(0, Height() - 2 * b));
}

int32_t TCustomGrid::ColumnsExtent() const {
  int32_t extent = 0;
  for (const int32_t w : FColWidths) {
    // A hidden column (-1) takes neither width nor line, while a column of width 0 still takes its
    // line.
    if (w >= 0) extent += w + ColLineWidth();
  }
  return extent;
}

bool TCustomGrid::HorizontalBarShown() const {
  if (FScrollBars != ssHorizontal && FScrollBars != ssBoth) return false;
  // A vertical bar narrows the room for columns and can by itself make the horizontal one
  // necessary. VerticalBarShown must therefore be decided without asking this method, or the two
  // would call each other without end.
  return ColumnsExtent() > ClientWidth() - (VerticalBarShown() ? SystemScrollBarWidth() : 0);
}

int32_t TCustomGrid::CellsWidth() const {
  return std::max(0, ClientWidth() - (VerticalBarShown() ? SystemScrollBarWidth() : 0));
}

int32_t TCustomGrid::CellsHeight() const {
  return std::max(0, ClientHeight() - (HorizontalBarShown() ? SystemScrollBarWidth() : 0));
}

void TCustomGrid::SetBorderStyle(TBorderStyle style) {
  if (style == FBorderStyle) return;
  FBorderStyle = style;
  Changed();
}

void TCustomGrid::SetCtl3D(bool on) {
  if (on == FCtl3D) return;
  FCtl3D = on;
  Changed();
}

void TCustomGrid::SetScrollBars(TScrollStyle bars) {
  if (bars == FScrollBars) return;
  FScrollBars = bars;
  Changed();
}

void TCustomGrid::SetFixedColor(TColor color) {
  if (color == FFixedColor) return;
  FFixedColor = color;
  Invalidate();
}

void TCustomGrid::SetDefaultDrawing(bool on) {
  if (on == FDefaultDrawing) return;
  FDefaultDrawing = on;
  Invalidate();
}

void TCustomGrid::SetGridLines(bool vertical, bool horizontal) {
  if (vertical == FVertLines && horizontal == FHorzLines) return;
  FVertLines = vertical;
  FHorzLines = horizontal;
  Changed();
}

void TCustomGrid::SetColCount(int32_t n) {
  n = std::max(n, 0);
  if (n == ColCount()) return;
  FColWidths.resize(static_cast<size_t>(n), FDefaultColWidth);
  // The fixed count is cut first because it is the lower bound for the current and the left
  // column. Shrinking from 5 to 3 columns with 1 fixed moves a current column 4 to clamp(4, 1, 2)
  // = 2.
  FFixedCols = std::min(FFixedCols, n);
  // The inner max keeps the bounds in order when all columns are fixed, as std::clamp is undefined
  // if the lower one is greater. With 2 columns, both fixed, the current column becomes 2, which
  // is past the last one.
  FCol = std::clamp(FCol, FFixedCols, std::max(FFixedCols, n - 1));
  FLeftCol = std::clamp(FLeftCol, FFixedCols, std::max(FFixedCols, n - 1));
  Changed();
}

void TCustomGrid::SetRowCount(int32_t n) {
  n = std::max(n, 0);
  if (n == RowCount()) return;
  FRowHeights.resize(static_cast<size_t>(n), FDefaultRowHeight);
  FFixedRows = std::min(FFixedRows, n);
  FRow = std::clamp(FRow, FFixedRows, std::max(FFixedRows, n - 1));
  FTopRow = std::clamp(FTopRow, FFixedRows, std::max(FFixedRows, n - 1));
  Changed();
}

void TCustomGrid::SetFixedCols(int32_t n) {
  n = std::clamp(n, 0, ColCount());
  if (n == FFixedCols) return;
  // The current cell and the view start again at the first scrolling
  // column, as after fewer fixed columns the first scrolling ones would
  // otherwise be out of view.
  FFixedCols = n;
  FCol = FFixedCols;
  FLeftCol = FFixedCols;
  Changed();
}

void TCustomGrid::SetFixedRows(int32_t n) {
  n = std::clamp(n, 0, RowCount());
  if (n == FFixedRows) return;
  FFixedRows = n;
  FRow = FFixedRows;
  FTopRow = FFixedRows;
  Changed();
}

void TCustomGrid::SetDefaultColWidth(int32_t w) {
  FDefaultColWidth = std::max(w, 0);
  // Overwrites the widths set for single columns, and shows hidden ones again. There is no early
  // return for an equal value, so setting the same default still resets them.
  std::fill(FColWidths.begin(), FColWidths.end(), FDefaultColWidth);
  Changed();
}

void TCustomGrid::SetDefaultRowHeight(int32_t h) {
  FDefaultRowHeight = std::max(h, 0);
  std::fill(FRowHeights.begin(), FRowHeights.end(), FDefaultRowHeight);
  Changed();
}

void TCustomGrid::SetColWidths(int32_t col, int32_t w) {
  // at() throws std::out_of_range for a column that does not exist, including a negative one,
  // which becomes a huge index.
  int32_t& width = FColWidths.at(static_cast<size_t>(col));
  // -1 is the mark for a hidden column, so lower values are raised to it. Row heights stop at 0
  // instead.
  w = std::max(w, -1);
  if (w == width) return;
  width = w;
  Changed();
}

void TCustomGrid::SetRowHeights(int32_t row, int32_t h) {
  int32_t& height = FRowHeights.at(static_cast<size_t>(row));
  h = std::max(h, 0);
  if (h == height) return;
  height = h;
  Changed();
}

void TCustomGrid::SetTopRow(int32_t row) {
  // The last row may become the top one, leaving empty space below it. Callers such as Scrolled
  // and MouseWheel depend on this clamp and pass values beyond either end.
  row = std::clamp(row, FFixedRows, std::max(FFixedRows, RowCount() - 1));
  if (row == FTopRow) return;
  FTopRow = row;
  Changed();
}

void TCustomGrid::SetLeftCol(int32_t col) {
  col = std::clamp(col, FFixedCols, std::max(FFixedCols, ColCount() - 1));
  if (col == FLeftCol) return;
  FLeftCol = col;
  Changed();
}

void TCustomGrid::FocusCell(int32_t col, int32_t row) {
  // Takes the cell as given, with no range check and no scrolling; SelectCell does the checking
  // and Step the scrolling.
  if (col == FCol && row == FRow) return;
  FCol = col;
  FRow = row;
  Invalidate();
}

namespace {

// (index, leading edge) of each index in view: the fixed ones, then from
// first on, while they start inside the extent; hidden ones (-1) skipped.
std::vector<std::pair<int32_t, int32_t>> VisibleRuns(const std::vector<int32_t>& sizes, int32_t fixed, int32_t first,
                                                     int32_t extent, int32_t line) {
  std::vector<std::pair<int32_t, int32_t>> out;
  int32_t at = 0;
  const int32_t n = static_cast<int32_t>(sizes.size());
  for (int32_t i = 0; i < n && at < extent; ++i) {
    if (i >= fixed && i < first) continue;
    const int32_t size = sizes[static_cast<size_t>(i)];
    if (size < 0) continue;
    out.emplace_back(i, at);
    at += size + line;
  }
  return out;
}

}  // namespace

std::vector<std::pair<int32_t, int32_t>> TCustomGrid::VisibleCols() const {
  return VisibleRuns(FColWidths, FFixedCols, FLeftCol, CellsWidth(), ColLineWidth());
}

std::vector<std::pair<int32_t, int32_t>> TCustomGrid::VisibleRows() const {
  return VisibleRuns(FRowHeights, FFixedRows, FTopRow, CellsHeight(), RowLineWidth());
}

TRect TCustomGrid::CellRect(int32_t col, int32_t row) const {
  const auto cols = VisibleCols();
  const auto rows = VisibleRows();
  const auto c = std::find_if(cols.begin(), cols.end(), [&](auto& p) { return p.first == col; });
  const auto r = std::find_if(rows.begin(), rows.end(), [&](auto& p) { return p.first == row; });
  // A cell that is hidden, scrolled out or out of range gives an empty rectangle, which Step uses
  // as its test for visibility. A cell cut by the edge gives its full size, not the visible part.
  if (c == cols.end() || r == rows.end()) return {};
  return Bounds(c->second, r->second, ColWidths(col), RowHeights(row));
}

bool TCustomGrid::MouseToCell(int32_t x, int32_t y, int32_t& col, int32_t& row) const {
  // A point on a grid line or beyond the cells matches nothing and leaves -1. The two are found
  // separately, so col can be valid while row is -1 and the result is false.
  col = row = -1;
  for (const auto& [i, left] : VisibleCols()) {
    if (x >= left && x < left + ColWidths(i)) col = i;
  }
  for (const auto& [i, top] : VisibleRows()) {
    if (y >= top && y < top + RowHeights(i)) row = i;
  }
  return col >= 0 && row >= 0;
}

TGridCoord TCustomGrid::MouseCoord(int32_t x, int32_t y) const {
  TGridCoord at;
  // The result is dropped on purpose: a missing column or row shows as -1 in the coordinate.
  MouseToCell(x, y, at.X, at.Y);
  return at;
}

void TCustomGrid::Paint(TCanvas& canvas) {
  // The grid's colour beyond the last column and row; the lines between
  // the cells are what the cells leave of the line colour.
  const auto cols = VisibleCols();
  const auto rows = VisibleRows();
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = Color();
  canvas.FillRect(ClientRect());
  if (cols.empty() || rows.empty()) return;
  if (FVertLines || FHorzLines) {
    canvas.Brush.Color = GridLineColor();
    // One block in the line colour reaches from the corner to the end of the last visible column
    // and row, its line included. The cells drawn over it leave just the gaps showing.
    canvas.FillRect(Rect(0, 0, cols.back().second + ColWidths(cols.back().first) + ColLineWidth(),
                         rows.back().second + RowHeights(rows.back().first) + RowLineWidth()));
  }
  for (const auto& [r, top] : rows) {
    for (const auto& [c, left] : cols) {
      const TRect rect = Bounds(left, top, ColWidths(c), RowHeights(r));
      // Columns or rows of size 0 are in the visible lists for the sake of their line, but have
      // nothing to draw.
      if (rect.Width() <= 0 || rect.Height() <= 0) continue;
      const bool fixed = c < FFixedCols || r < FFixedRows;
      TGridDrawState state = fixed ? gdFixed : 0;
      // A fixed cell is never marked as selected, even when the current position falls on it.
      if (!fixed && c == FCol && r == FRow) state |= gdSelected | gdFocused;
      DrawCell(c, r, rect, state);
    }
  }
}

void TCustomGrid::DrawCell(int32_t, int32_t, const TRect& rect, TGridDrawState state) {
  // Draws through Canvas(), not the canvas given to Paint, so the two have to be the same for
  // background and cells to land together; TStringGrid arranges that.
  Canvas().Brush.Color = (state & gdFixed) ? FFixedColor : Color();
  Canvas().FillRect(rect);
}

TScrollInfo TCustomGrid::VerticalScrollInfo() const {
  const auto rows = VisibleRows();
  const int32_t inView = static_cast<int32_t>(rows.size()) - FFixedRows;
  // Once every row is in view and the top row is the first scrolling one, Max equals Min, which
  // makes Fit disable the bar.
  const bool all = FTopRow <= FFixedRows && static_cast<int32_t>(rows.size()) >= RowCount();
  // With 100 rows, 1 fixed and 8 in view from top row 10, this gives Min 1, Max 99, Page 7 and
  // Position 10. The position is a row index, not a pixel offset.
  return {.Min = FFixedRows,
          .Max = all ? FFixedRows : std::max(FFixedRows, RowCount() - 1),
          .Page = std::max(1, inView),
          .Position = FTopRow};
}

TScrollInfo TCustomGrid::HorizontalScrollInfo() const {
  const auto cols = VisibleCols();
  const int32_t inView = static_cast<int32_t>(cols.size()) - FFixedCols;
  const bool all = FLeftCol <= FFixedCols && static_cast<int32_t>(cols.size()) >= ColCount();
  return {.Min = FFixedCols,
          .Max = all ? FFixedCols : std::max(FFixedCols, ColCount() - 1),
          .Page = std::max(1, inView),
          .Position = FLeftCol};
}

void TCustomGrid::Scrolled(bool vertical, TScrollCode code, int32_t position) {
  const TScrollInfo info = vertical ? VerticalScrollInfo() : HorizontalScrollInfo();
  // Starts from the current first row or column; the target may run past either end, since the
  // setters below clamp it. Page down from 10 with a page of 7 goes to 17.
  int32_t to = info.Position;
  switch (code) {
    case scLineUp:
      to -= 1;
      break;
    case scLineDown:
      to += 1;
      break;
    case scPageUp:
      to -= info.Page;
      break;
    case scPageDown:
      to += info.Page;
      break;
    case scPosition:
      to = position;
      break;
    case scTop:
      to = info.Min;
      break;
    case scBottom:
      to = info.Max;
      break;
  }
  if (vertical) {
    SetTopRow(to);
  } else {
    SetLeftCol(to);
  }
}

// --- TStringGrid

TStringGrid::TStringGrid(TComponent* owner) : TCustomGrid(owner), FImage(std::make_unique<QImage>()) {
  // Indexed by row, then column, and sized to match the base constructor's 5 by 5. The count
  // setters must keep it in step, because Cells checks its indexes against the counts and not
  // against this vector.
  FCells.assign(5, std::vector<std::u16string>(5));
}

TStringGrid::~TStringGrid() = default;

void TStringGrid::SetColCount(int32_t n) {
  n = std::max(n, 1);
  TCustomGrid::SetColCount(n);
  // Text in removed columns is gone: shrinking and growing again gives empty cells.
  for (auto& row : FCells) row.resize(static_cast<size_t>(n));
  // Keeps at least one scrolling column. With 2 fixed columns and a new count of 2 the base class
  // allows both to stay fixed, and this lowers them to 1.
  TCustomGrid::SetFixedCols(std::min(FixedCols(), n - 1));
}

void TStringGrid::SetRowCount(int32_t n) {
  n = std::max(n, 1);
  TCustomGrid::SetRowCount(n);
  // New rows get as many cells as there are columns now; existing rows keep their text.
  FCells.resize(static_cast<size_t>(n), std::vector<std::u16string>(static_cast<size_t>(ColCount())));
  TCustomGrid::SetFixedRows(std::min(FixedRows(), n - 1));
}

void TStringGrid::SetFixedCols(int32_t n) {
  // The upper bound cannot fall below 0, since SetColCount keeps at least one column.
  TCustomGrid::SetFixedCols(std::clamp(n, 0, ColCount() - 1));
}

void TStringGrid::SetFixedRows(int32_t n) {
  TCustomGrid::SetFixedRows(std::clamp(n, 0, RowCount() - 1));
}

std::u16string TStringGrid::Cells(int32_t col, int32_t row) const {
  // Reading outside the grid gives an empty text and writing there does nothing, unlike
  // SetColWidths, which throws.
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return {};
  return FCells[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void TStringGrid::SetCells(int32_t col, int32_t row, std::u16string text) {
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return;
  FCells[static_cast<size_t>(row)][static_cast<size_t>(col)] = std::move(text);
  Invalidate();
}

bool TStringGrid::SelectCell(int32_t col, int32_t row) {
  if (col < FixedCols() || row < FixedRows() || col >= ColCount() || row >= RowCount()) return false;
  bool can = true;
  // The handler may refuse by clearing can; without a handler the cell is accepted. It runs before
  // FocusCell, so Col() and Row() still name the old cell, and it is asked even when the cell is
  // already current.
  if (OnSelectCell) Guarded([&] { OnSelectCell(this, col, row, can); });
  if (!can) return false;
  FocusCell(col, row);
  return true;
}

void TStringGrid::Step(int32_t dCol, int32_t dRow) {
  // A refused move scrolls nothing. Otherwise the view jumps back to a cell before it, or advances
  // one row or column at a time until CellRect finds the cell: if rows 1 to 7 fit and the step
  // goes to 8, the top row becomes 2. The size checks stop a zero-height row or hidden column,
  // whose rectangle stays empty, from scrolling the view.
  if (!SelectCell(Col() + dCol, Row() + dRow)) return;
  // The new cell scrolls into view.
  if (Row() < TopRow()) SetTopRow(Row());
  while (Row() > TopRow() && CellRect(Col(), Row()).Height() == 0 && RowHeights(Row()) > 0) SetTopRow(TopRow() + 1);
  if (Col() < LeftCol()) SetLeftCol(Col());
  while (Col() > LeftCol() && CellRect(Col(), Row()).Width() == 0 && ColWidths(Col()) > 0) SetLeftCol(LeftCol() + 1);
}

void TStringGrid::MouseDown(TMouseButton button, TShiftState, int32_t x, int32_t y) {
  if (button != mbLeft) return;
  int32_t col = 0;
  int32_t row = 0;
  if (!MouseToCell(x, y, col, row)) return;
  // SelectCell refuses fixed cells, so clicking a header neither moves the current cell nor raises
  // Click.
  if (SelectCell(col, row)) Click();
}

void TStringGrid::KeyDown(uint16_t& key, TShiftState) {
  switch (key) {
    case 38:  // up
      Step(0, -1);
      break;
    case 40:  // down
      Step(0, 1);
      break;
    case 37:  // left
      Step(-1, 0);
      break;
    case 39:  // right
      Step(1, 0);
      break;
    default:
      return;
  }
  // Zero marks the key as used, even if the step was refused at an edge; other keys return above
  // with their code untouched.
  key = 0;
}

bool TStringGrid::MouseWheel(TShiftState, int32_t delta) {
  // One wheel notch is 120 and positive away from the user, so a delta of -240 moves the top row
  // two further down.
  SetTopRow(TopRow() - delta / 120);
  return true;
}

void TStringGrid::DrawCell(int32_t col, int32_t row, const TRect& rect, TGridDrawState state) {
  TCanvas& canvas = Canvas();
  if (DefaultDrawing()) {
    const bool fixed = (state & gdFixed) != 0;
    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = fixed ? FixedColor() : (state & gdSelected) ? clHighlight : Color();
    canvas.Font.SetColor((state & gdSelected) ? clHighlightText : Font().Color());
    canvas.FillRect(rect);
    canvas.TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(col, row));
  }
  // Runs after the default drawing and so paints over it, finding the brush and font colour set
  // for this cell. With default drawing off, the handler has to paint the whole cell.
  if (OnDrawCell) Guarded([&] { OnDrawCell(this, col, row, rect, state); });
}

TCanvas& TStringGrid::Canvas() {
  FitPicture();
  // A draw between paints reaches the screen with the next event: the
  // widget shows the picture as it stands.
  if (!FDrawing) {
    // Skipped during a drawing, where each cell's call to Canvas() would otherwise ask for another
    // paint.
    if (QWidget* client = ClientWidget()) client->update();
  }
  return FPictureCanvas;
}

void TStringGrid::FitPicture() {
  // The picture being drawn keeps its size and painter to the end of the
  // drawing, which fits it again.
  if (FDrawing) return;
  const TRect client = ClientRect();
  const QSize size(std::max(0, client.Width()), std::max(0, client.Height()));
  // Only a new size makes a new image, so drawings made between paints survive until the next full
  // redraw. The new one holds just the background and is marked stale so that the next Paint fills
  // in the cells.
  if (FImage->size() != size) {
    *FImage = QImage(size, QImage::Format_ARGB32);
    FImage->fill(ToQColor(Color()));
    FStale = true;
  }
  FPictureCanvas.SetTarget(FImage.get());
}

void TStringGrid::DrawPicture() {
  FitPicture();
  // Each redraw starts from default brush and pen and the grid's font, so what a handler left
  // behind in the last one does not carry over.
  FPictureCanvas.Brush = TBrush{};
  FPictureCanvas.Pen = TPen{};
  FPictureCanvas.Font.Assign(Font());
  // One painter over the picture for all the cells' calls, each in a state
  // of its own as a painter of its own would give it.
  QPainter painter;
  // If no painter can be opened, the canvas keeps the image target from FitPicture and opens a
  // painter per call; with a null image those calls draw nothing.
  if (!FImage->isNull() && painter.begin(FImage.get())) FPictureCanvas.SetPainter(&painter);
  FDrawing = true;
  // Also runs when a cell's drawing throws. FDrawing must drop first, since FitPicture returns
  // early while it is set; FitPicture then points the canvas back at the image, away from the
  // local painter that is about to be destroyed.
  TScopeExit done([&] {
    FDrawing = false;
    if (painter.isActive()) painter.end();
    FitPicture();
  });
  // Cleared before the drawing, so that a size change found by the closing FitPicture can mark the
  // picture stale again.
  FStale = false;
  TCustomGrid::Paint(FPictureCanvas);
}

void TStringGrid::Paint(TCanvas& screen) {
  FitPicture();
  if (FStale) DrawPicture();
  // Copies the picture as it stands, including anything drawn through Canvas() since the last
  // redraw.
  screen.Paint([&](QPainter& p) { p.drawImage(0, 0, *FImage); });
}

void TStringGrid::Repaint() {
  DrawPicture();
  // Redraws the cells even when the picture is not stale, then has Qt paint a visible widget
  // before returning, where update() would wait for the event loop.
  if (QWidget* client = ClientWidget()) client->repaint();
}

void TStringGrid::Invalidated() {
  // Ignored during a drawing, as handlers change fonts and colours there, and a stale mark would
  // make each paint cause another full redraw.
  if (!FDrawing) FStale = true;
}

void TStringGrid::ApplyToWidget() {
  if (!FDrawing) FStale = true;
  TCustomGrid::ApplyToWidget();
}

void TStringGrid::FontChanged() {
  if (!FDrawing) FStale = true;
  TCustomGrid::FontChanged();
}

void TStringGrid::Apply(const TStringGridProps& p) {
  ApplyPlacement(*this, p);
  ApplyStringGridProps(*this, p);
  ApplyControlProps(*this, p);
  SetHandler(OnDrawCell, p.OnDrawCell);
  SetHandler(OnSelectCell, p.OnSelectCell);
}

}  // namespace platform::vcl

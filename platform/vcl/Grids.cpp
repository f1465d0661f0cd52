#include "platform/vcl/Grids.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "platform/vcl/EventLoop.h"
#include "platform/vcl/QtBridge.h"

namespace platform::vcl {

class GridWidget final : public QAbstractScrollArea {
 public:
  GridWidget(TStringGrid& grid, QWidget* parent) : QAbstractScrollArea(parent), grid_(grid) {
    // The grid's frame and its scroll bars, which follow TopRow and LeftCol.
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }

  // Ranges from the first scrollable index to the last; none while every
  // row (column) fits.
  void Sync() {
    syncing_ = true;
    const auto fit = [](const std::vector<std::pair<int32_t, int32_t>>& runs, int32_t count, int32_t fixed,
                        int32_t first, QScrollBar* bar) {
      const bool all = first <= fixed && static_cast<int32_t>(runs.size()) >= count;
      bar->setRange(fixed, all ? fixed : count - 1);
      bar->setPageStep(std::max<int32_t>(1, static_cast<int32_t>(runs.size()) - fixed));
      bar->setValue(first);
    };
    fit(grid_.VisibleRows(), grid_.RowCount(), grid_.FixedRows(), grid_.TopRow(), verticalScrollBar());
    fit(grid_.VisibleCols(), grid_.ColCount(), grid_.FixedCols(), grid_.LeftCol(), horizontalScrollBar());
    syncing_ = false;
  }
  bool Syncing() const { return syncing_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(viewport());
    TCanvas& canvas = grid_.canvas_;
    canvas.Font.Assign(grid_.Font());
    canvas.SetPainter(&p);
    grid_.PaintCells(canvas);
    canvas.SetPainter(nullptr);
  }
  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    Sync();
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) {
      grid_.Pressed(static_cast<int32_t>(e->position().x()), static_cast<int32_t>(e->position().y()));
    }
    QAbstractScrollArea::mousePressEvent(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    switch (e->key()) {
      case Qt::Key_Up:
        grid_.Step(0, -1);
        break;
      case Qt::Key_Down:
        grid_.Step(0, 1);
        break;
      case Qt::Key_Left:
        grid_.Step(-1, 0);
        break;
      case Qt::Key_Right:
        grid_.Step(1, 0);
        break;
      default:
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    e->accept();
  }
  void wheelEvent(QWheelEvent* e) override {
    const int steps = e->angleDelta().y() / 120;
    grid_.SetTopRow(grid_.TopRow() - steps);
    e->accept();
  }

 private:
  TStringGrid& grid_;
  bool syncing_ = false;
};

TStringGrid::TStringGrid(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 320, 120);
  SetColor(clWindow);
  colWidths_.assign(5, defaultColWidth_);
  rowHeights_.assign(5, defaultRowHeight_);
  cells_.assign(5, std::vector<std::u16string>(5));
}

TStringGrid::~TStringGrid() = default;

QWidget* TStringGrid::MakeWidget(QWidget* parent) {
  auto* w = new GridWidget(*this, parent);
  QObject::connect(w->verticalScrollBar(), &QScrollBar::valueChanged, Slots(), [this, w](int value) {
    if (!w->Syncing()) SetTopRow(value);
  });
  QObject::connect(w->horizontalScrollBar(), &QScrollBar::valueChanged, Slots(), [this, w](int value) {
    if (!w->Syncing()) SetLeftCol(value);
  });
  w->Sync();
  return w;
}

void TStringGrid::Changed() {
  if (widget_ == nullptr) return;
  static_cast<GridWidget*>(widget_)->Sync();
  static_cast<GridWidget*>(widget_)->viewport()->update();
}

void TStringGrid::SetColCount(int32_t n) {
  n = std::max(n, 1);
  colWidths_.resize(static_cast<size_t>(n), defaultColWidth_);
  for (auto& row : cells_) row.resize(static_cast<size_t>(n));
  fixedCols_ = std::min(fixedCols_, n - 1);
  col_ = std::clamp(col_, fixedCols_, n - 1);
  leftCol_ = std::clamp(leftCol_, fixedCols_, n - 1);
  Changed();
}

void TStringGrid::SetRowCount(int32_t n) {
  n = std::max(n, 1);
  rowHeights_.resize(static_cast<size_t>(n), defaultRowHeight_);
  cells_.resize(static_cast<size_t>(n), std::vector<std::u16string>(colWidths_.size()));
  fixedRows_ = std::min(fixedRows_, n - 1);
  row_ = std::clamp(row_, fixedRows_, n - 1);
  topRow_ = std::clamp(topRow_, fixedRows_, n - 1);
  Changed();
}

void TStringGrid::SetFixedCols(int32_t n) {
  fixedCols_ = std::clamp(n, 0, ColCount() - 1);
  col_ = std::max(col_, fixedCols_);
  leftCol_ = std::max(leftCol_, fixedCols_);
  Changed();
}

void TStringGrid::SetFixedRows(int32_t n) {
  fixedRows_ = std::clamp(n, 0, RowCount() - 1);
  row_ = std::max(row_, fixedRows_);
  topRow_ = std::max(topRow_, fixedRows_);
  Changed();
}

void TStringGrid::SetDefaultColWidth(int32_t w) {
  defaultColWidth_ = std::max(w, 0);
  std::fill(colWidths_.begin(), colWidths_.end(), defaultColWidth_);
  Changed();
}

void TStringGrid::SetDefaultRowHeight(int32_t h) {
  defaultRowHeight_ = std::max(h, 0);
  std::fill(rowHeights_.begin(), rowHeights_.end(), defaultRowHeight_);
  Changed();
}

void TStringGrid::SetColWidths(int32_t col, int32_t w) {
  colWidths_.at(static_cast<size_t>(col)) = std::max(w, 0);
  Changed();
}

void TStringGrid::SetRowHeights(int32_t row, int32_t h) {
  rowHeights_.at(static_cast<size_t>(row)) = std::max(h, 0);
  Changed();
}

std::u16string TStringGrid::Cells(int32_t col, int32_t row) const {
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return {};
  return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void TStringGrid::SetCells(int32_t col, int32_t row, std::u16string text) {
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return;
  cells_[static_cast<size_t>(row)][static_cast<size_t>(col)] = std::move(text);
  Changed();
}

void TStringGrid::SetTopRow(int32_t row) {
  topRow_ = std::clamp(row, fixedRows_, std::max(fixedRows_, RowCount() - 1));
  Changed();
}

void TStringGrid::SetLeftCol(int32_t col) {
  leftCol_ = std::clamp(col, fixedCols_, std::max(fixedCols_, ColCount() - 1));
  Changed();
}

namespace {

// (index, left edge) of each index drawn: the fixed ones, then from first
// on, while they start inside the extent.
std::vector<std::pair<int32_t, int32_t>> VisibleRuns(const std::vector<int32_t>& sizes, int32_t fixed, int32_t first,
                                                     int32_t extent) {
  std::vector<std::pair<int32_t, int32_t>> out;
  int32_t at = 0;
  const int32_t n = static_cast<int32_t>(sizes.size());
  for (int32_t i = 0; i < n && at < extent; ++i) {
    if (i >= fixed && i < first) continue;
    out.emplace_back(i, at);
    at += sizes[static_cast<size_t>(i)] + TStringGrid::kGridLineWidth;
  }
  return out;
}

}  // namespace

std::vector<std::pair<int32_t, int32_t>> TStringGrid::VisibleCols() const {
  return VisibleRuns(colWidths_, fixedCols_, leftCol_, ClientWidth());
}

std::vector<std::pair<int32_t, int32_t>> TStringGrid::VisibleRows() const {
  return VisibleRuns(rowHeights_, fixedRows_, topRow_, ClientHeight());
}

TRect TStringGrid::CellRect(int32_t col, int32_t row) const {
  const auto cols = VisibleCols();
  const auto rows = VisibleRows();
  const auto c = std::find_if(cols.begin(), cols.end(), [&](auto& p) { return p.first == col; });
  const auto r = std::find_if(rows.begin(), rows.end(), [&](auto& p) { return p.first == row; });
  if (c == cols.end() || r == rows.end()) return {};
  return Bounds(c->second, r->second, ColWidths(col), RowHeights(row));
}

bool TStringGrid::MouseToCell(int32_t x, int32_t y, int32_t& col, int32_t& row) const {
  col = row = -1;
  for (const auto& [i, left] : VisibleCols()) {
    if (x >= left && x < left + ColWidths(i)) col = i;
  }
  for (const auto& [i, top] : VisibleRows()) {
    if (y >= top && y < top + RowHeights(i)) row = i;
  }
  return col >= 0 && row >= 0;
}

bool TStringGrid::SelectCell(int32_t col, int32_t row) {
  if (col < fixedCols_ || row < fixedRows_ || col >= ColCount() || row >= RowCount()) return false;
  bool can = true;
  if (OnSelectCell) Guarded([&] { OnSelectCell(this, col, row, can); });
  if (!can) return false;
  col_ = col;
  row_ = row;
  Changed();
  return true;
}

void TStringGrid::Step(int32_t dCol, int32_t dRow) {
  if (!SelectCell(col_ + dCol, row_ + dRow)) return;
  // The new cell scrolls into view.
  if (row_ < topRow_) SetTopRow(row_);
  while (row_ > topRow_ && CellRect(col_, row_).Height() == 0 && RowHeights(row_) > 0) SetTopRow(topRow_ + 1);
  if (col_ < leftCol_) SetLeftCol(col_);
  while (col_ > leftCol_ && CellRect(col_, row_).Width() == 0 && ColWidths(col_) > 0) SetLeftCol(leftCol_ + 1);
}

void TStringGrid::Pressed(int32_t x, int32_t y) {
  int32_t col = 0;
  int32_t row = 0;
  if (!MouseToCell(x, y, col, row)) return;
  if (SelectCell(col, row)) Click();
}

void TStringGrid::PaintCells(TCanvas& canvas) {
  // The grid's colour beyond the last column and row; grid lines between
  // the cells.
  const auto cols = VisibleCols();
  const auto rows = VisibleRows();
  canvas.Brush.Color = Color();
  canvas.FillRect(Rect(0, 0, ClientWidth(), ClientHeight()));
  if (!cols.empty() && !rows.empty()) {
    canvas.Brush.Color = clBtnShadow;
    canvas.FillRect(Rect(0, 0, cols.back().second + ColWidths(cols.back().first) + kGridLineWidth,
                         rows.back().second + RowHeights(rows.back().first) + kGridLineWidth));
  }
  for (const auto& [r, top] : rows) {
    for (const auto& [c, left] : cols) {
      const TRect rect = Bounds(left, top, ColWidths(c), RowHeights(r));
      if (rect.Width() <= 0 || rect.Height() <= 0) continue;
      const bool fixed = c < fixedCols_ || r < fixedRows_;
      TGridDrawState state = fixed ? gdFixed : 0;
      if (!fixed && c == col_ && r == row_) state |= gdSelected | gdFocused;
      if (defaultDrawing_) {
        canvas.Brush.Style = bsSolid;
        canvas.Brush.Color = fixed ? clBtnFace : (state & gdSelected) ? clHighlight : Color();
        canvas.Font.SetColor((state & gdSelected) ? clHighlightText : Font().Color());
        canvas.FillRect(rect);
        canvas.TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(c, r));
      }
      if (OnDrawCell) Guarded([&] { OnDrawCell(this, c, r, rect, state); });
    }
  }
}

void TStringGrid::Apply(const TStringGridProps& p) {
  ApplyPlacement(*this, p);
  if (p.ColCount) SetColCount(*p.ColCount);
  if (p.RowCount) SetRowCount(*p.RowCount);
  if (p.FixedCols) SetFixedCols(*p.FixedCols);
  if (p.FixedRows) SetFixedRows(*p.FixedRows);
  if (p.DefaultColWidth) SetDefaultColWidth(*p.DefaultColWidth);
  if (p.DefaultRowHeight) SetDefaultRowHeight(*p.DefaultRowHeight);
  if (p.DefaultDrawing) SetDefaultDrawing(*p.DefaultDrawing);
  ApplyControlProps(*this, p);
  SetHandler(OnDrawCell, p.OnDrawCell);
  SetHandler(OnSelectCell, p.OnSelectCell);
}

}  // namespace platform::vcl

// The string grid: cells of text in columns and rows of their own widths
// and heights (a row may be 0 px high), fixed rows and columns, selection
// with a veto, and owner drawing through a canvas. Painted by the layer on
// its own scroll area, so rows are exact to the pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

namespace platform::vcl {

enum TGridDrawStateFlag : uint8_t { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = uint8_t;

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
  DOVRA_WINCONTROL_PROPS
  TDrawCellEvent OnDrawCell = {};
  TSelectCellEvent OnSelectCell = {};
  DOVRA_WINCONTROL_EVENTS
};

// Events: OnSelectCell (which may veto) for the user's click or arrow key
// and for SelectCell in code; focus runs none.
class TStringGrid : public TWinControl {
 public:
  // The line between cells.
  static constexpr int32_t kGridLineWidth = 1;

  explicit TStringGrid(TComponent* owner);
  ~TStringGrid() override;

  int32_t ColCount() const { return static_cast<int32_t>(colWidths_.size()); }
  int32_t RowCount() const { return static_cast<int32_t>(rowHeights_.size()); }
  void SetColCount(int32_t n);
  void SetRowCount(int32_t n);
  int32_t FixedCols() const { return fixedCols_; }
  int32_t FixedRows() const { return fixedRows_; }
  void SetFixedCols(int32_t n);
  void SetFixedRows(int32_t n);
  int32_t DefaultColWidth() const { return defaultColWidth_; }
  int32_t DefaultRowHeight() const { return defaultRowHeight_; }
  // Sets every column (row) to the new default.
  void SetDefaultColWidth(int32_t w);
  void SetDefaultRowHeight(int32_t h);
  int32_t ColWidths(int32_t col) const { return colWidths_.at(static_cast<size_t>(col)); }
  int32_t RowHeights(int32_t row) const { return rowHeights_.at(static_cast<size_t>(row)); }
  void SetColWidths(int32_t col, int32_t w);
  void SetRowHeights(int32_t row, int32_t h);
  // Empty outside the grid; setting outside it is ignored.
  std::u16string Cells(int32_t col, int32_t row) const;
  void SetCells(int32_t col, int32_t row, std::u16string text);

  int32_t Col() const { return col_; }
  int32_t Row() const { return row_; }
  // Selects as a click does, OnSelectCell first: false when vetoed or
  // outside the scrolling cells.
  bool SelectCell(int32_t col, int32_t row);
  int32_t TopRow() const { return topRow_; }
  void SetTopRow(int32_t row);
  int32_t LeftCol() const { return leftCol_; }
  void SetLeftCol(int32_t col);

  // The cell's rectangle in client coordinates without its grid lines; an
  // empty rectangle for a cell scrolled out of view.
  TRect CellRect(int32_t col, int32_t row) const;
  // The cell at a client point; false outside every cell.
  bool MouseToCell(int32_t x, int32_t y, int32_t& col, int32_t& row) const;

  bool DefaultDrawing() const { return defaultDrawing_; }
  void SetDefaultDrawing(bool on) { defaultDrawing_ = on; }
  // The canvas of the paint in progress (for OnDrawCell).
  TCanvas& Canvas() { return canvas_; }

  TDrawCellEvent OnDrawCell;
  TSelectCellEvent OnSelectCell;

  // Draws every visible cell onto the canvas (the widget's paint).
  void PaintCells(TCanvas& canvas);
  using Props = TStringGridProps;
  void Apply(const TStringGridProps& p);
  const char* ClassName() const override { return "TStringGrid"; }

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  bool ClicksOnRelease() const override { return false; }

 private:
  friend class GridWidget;
  void Changed();
  void Pressed(int32_t x, int32_t y);
  // The arrow keys: the next cell that may be selected, scrolled into view.
  void Step(int32_t dCol, int32_t dRow);
  // Left edge of each visible column (fixed, then from LeftCol), and of
  // each visible row.
  std::vector<std::pair<int32_t, int32_t>> VisibleCols() const;
  std::vector<std::pair<int32_t, int32_t>> VisibleRows() const;

  std::vector<int32_t> colWidths_;
  std::vector<int32_t> rowHeights_;
  std::vector<std::vector<std::u16string>> cells_;  // [row][col]
  int32_t fixedCols_ = 1;
  int32_t fixedRows_ = 1;
  int32_t defaultColWidth_ = 64;
  int32_t defaultRowHeight_ = 24;
  int32_t col_ = 1;
  int32_t row_ = 1;
  int32_t topRow_ = 1;
  int32_t leftCol_ = 1;
  bool defaultDrawing_ = true;
  TCanvas canvas_;
};

}  // namespace platform::vcl

// The data grid: columns bound by field name to the records of a data
// source, read through a window of the rows on screen, drawn by the layer
// or by the program's handler per cell, moved by mouse, keys, wheel and bar.
//
// The window: while the grid has a widget, its data link asks the dataset
// for as many records as whole rows fit (VisibleRowCount); a grid never
// shown reads none, calls no handler and makes no widget. Each row is drawn
// with its record made the dataset's active one, so that a handler's RecNo
// and fields are the drawn row's; the active record comes back after.
//
// Events: OnDrawColumnCell for every data cell painted (with DefaultDrawing
// off it is the only drawing of the cell, after its fill); OnCellClick for
// the user's click on a data cell, after the move; OnColExit before the
// user moves the selected column (Left, Right, Tab, a click), not for
// SetSelectedIndex in code. The grid adds and deletes no records: Insert,
// Ctrl+Delete and Down on the last row do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

// The data controls are the desktop layer's classes, in its namespace.
namespace platform::vcl {

class TDBGrid;
class TColumn;

enum TDBGridOption : uint16_t {
  dgEditing = 1 << 0,
  dgAlwaysShowEditor = 1 << 1,
  dgTitles = 1 << 2,
  dgIndicator = 1 << 3,
  dgColumnResize = 1 << 4,
  dgColLines = 1 << 5,
  dgRowLines = 1 << 6,
  dgTabs = 1 << 7,
  dgRowSelect = 1 << 8,
  dgAlwaysShowSelection = 1 << 9,
  dgConfirmDelete = 1 << 10,
  dgCancelOnExit = 1 << 11,
  dgMultiSelect = 1 << 12
};
using TDBGridOptions = uint16_t;
inline constexpr TDBGridOptions kDBGridDefaultOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize |
                                                        dgColLines | dgRowLines | dgTabs | dgConfirmDelete |
                                                        dgCancelOnExit;

struct TColumnTitleProps {
  std::optional<std::u16string> Caption = {};
  std::optional<TAlignment> Alignment = {};
  TFontProps Font = {};
};

struct TColumnProps {
  std::u16string FieldName = {};
  std::optional<int32_t> Width = {};
  std::optional<bool> Visible = {};
  std::optional<TAlignment> Alignment = {};
  std::optional<TColor> Color = {};
  TFontProps Font = {};
  TColumnTitleProps Title = {};
};

// A column's title: its caption (the field's display label, or the field
// name, until set), alignment and font (the grid's title font until
// changed).
class TColumnTitle {
 public:
  explicit TColumnTitle(TColumn& column);
  TColumnTitle(const TColumnTitle&) = delete;
  TColumnTitle& operator=(const TColumnTitle&) = delete;

  std::u16string Caption() const;
  void SetCaption(std::u16string caption);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }

 private:
  friend class TDBGrid;
  friend class TColumn;
  void FollowGridFont(const TFont& font);
  TColumn& column_;
  std::optional<std::u16string> caption_;
  TAlignment alignment_ = taLeftJustify;
  TFont font_;
  bool fontGiven_ = false;
  bool following_ = false;
};

// One column of a data grid, bound by its field name (letter case ignored)
// whenever the dataset opens or its fields change; Field() is nullptr for a
// name the dataset does not have, and the column's cells are then empty.
class TColumn {
 public:
  TColumn(TDBGrid& grid, std::u16string fieldName);
  TColumn(const TColumn&) = delete;
  TColumn& operator=(const TColumn&) = delete;

  TDBGrid& Grid() const { return grid_; }
  int32_t Index() const;
  const std::u16string& FieldName() const { return fieldName_; }
  void SetFieldName(std::u16string name);
  TField* Field() const { return field_; }  // not owned: the dataset's
  TColumnTitle& Title() { return title_; }
  const TColumnTitle& Title() const { return title_; }
  int32_t Width() const { return width_; }
  void SetWidth(int32_t width);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  // The grid's colour and font until set.
  TColor Color() const;
  void SetColor(TColor color);
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  void Apply(const TColumnProps& p);

 private:
  friend class TDBGrid;
  friend class TColumnTitle;
  void Changed();
  void FollowGridFont(const TFont& font);
  TDBGrid& grid_;
  std::u16string fieldName_;
  TField* field_ = nullptr;  // not owned
  TColumnTitle title_;
  int32_t width_ = 64;
  bool visible_ = true;
  TAlignment alignment_ = taLeftJustify;
  std::optional<TColor> color_;
  TFont font_;
  bool fontGiven_ = false;
  bool following_ = false;
};

// The grid's columns in their order. While the program has added none, the
// grid shows one column per visible field of the dataset, DefaultColWidth
// (64) wide, made anew whenever the dataset opens or its fields change.
class TDBGridColumns {
 public:
  explicit TDBGridColumns(TDBGrid& grid) : grid_(grid) {}
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TColumn* Items(int32_t index) const { return items_.at(static_cast<size_t>(index)).get(); }
  TColumn* operator[](int32_t index) const { return Items(index); }
  // A column of the program's (the grid stops showing default columns).
  TColumn* Add(const TColumnProps& props = {});
  // Back to default columns.
  void Clear();
  // True once the program has added columns.
  bool Customized() const { return customized_; }

 private:
  friend class TDBGrid;
  TDBGrid& grid_;
  std::vector<std::unique_ptr<TColumn>> items_;
  bool customized_ = false;
};

using TDrawColumnCellEvent =
    std::function<void(TObject* sender, const TRect& rect, int32_t dataCol, TColumn* column, TGridDrawState state)>;
using TDBGridClickEvent = std::function<void(TColumn* column)>;

struct TDBGridProps {
  DOVRA_PLACEMENT_PROPS
  TDataSource* DataSource = nullptr;  // not owned
  std::optional<TDBGridOptions> Options = {};
  std::optional<bool> ReadOnly = {};
  std::optional<bool> DefaultDrawing = {};
  std::optional<int32_t> DefaultRowHeight = {};
  std::optional<int32_t> TitleRowHeight = {};
  std::optional<TBorderStyle> BorderStyle = {};
  std::optional<bool> Ctl3D = {};
  std::optional<TScrollStyle> ScrollBars = {};
  std::optional<TColor> FixedColor = {};
  TFontProps TitleFont = {};
  std::vector<TColumnProps> Columns = {};  // empty: default columns
  DOVRA_WINCONTROL_PROPS
  TDrawColumnCellEvent OnDrawColumnCell = {};
  TDBGridClickEvent OnCellClick = {};
  TNotifyEvent OnColExit = {};
  DOVRA_WINCONTROL_EVENTS
};

class TGridDataLink;

class TDBGrid : public TCustomGrid {
 public:
  // The indicator column's width.
  static constexpr int32_t kIndicatorWidth = 11;

  explicit TDBGrid(TComponent* owner);
  ~TDBGrid() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);  // not owned
  TDBGridColumns& Columns() { return columns_; }
  const TDBGridColumns& Columns() const { return columns_; }
  TDBGridOptions Options() const { return options_; }
  void SetOptions(TDBGridOptions options);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  // The titles' font (columns' titles follow it until given their own).
  TFont& TitleFont() { return titleFont_; }

  // Heights: the default is every data row's; RowHeights(0) is the title
  // row's (with titles), RowHeights(r) a row on screen. Setting a value to
  // what it is does nothing; set inside a paint's handler, it applies at
  // the next paint, which the change posts once.
  void SetDefaultRowHeight(int32_t h);
  void SetRowHeights(int32_t row, int32_t h);
  int32_t TitleRowHeight() const { return titleHeight_; }
  void SetTitleRowHeight(int32_t h);
  // The grid row being drawn (the title row is 0 with titles), -1 outside
  // a paint.
  int32_t DrawingRow() const { return drawingRow_; }
  // Whole data rows that fit: the records the window holds.
  int32_t VisibleRowCount() const;
  int32_t TitleOffset() const { return (options_ & dgTitles) != 0 ? 1 : 0; }
  int32_t IndicatorOffset() const { return (options_ & dgIndicator) != 0 ? 1 : 0; }

  // The selected column's index in Columns.
  int32_t SelectedIndex() const { return selectedIndex_; }
  void SetSelectedIndex(int32_t index);
  TField* SelectedField() const;

  // The fill and text of a data cell as the grid draws it: the brush and
  // font as set for the cell, DisplayText 2 px inside in the column's
  // alignment, one line of plain text cut at the cell.
  void DefaultDrawColumnCell(const TRect& rect, int32_t dataCol, TColumn* column, TGridDrawState state);

  TDrawColumnCellEvent OnDrawColumnCell;
  TDBGridClickEvent OnCellClick;
  TNotifyEvent OnColExit;

  using Props = TDBGridProps;
  void Apply(const TDBGridProps& p);
  const char* ClassName() const override { return "TDBGrid"; }

 protected:
  void Paint(TCanvas& canvas) override;
  void PaintDone() override;
  bool Frozen() const override;
  void DrawCell(int32_t col, int32_t row, const TRect& rect, TGridDrawState state) override;
  void SizeChanged() override;
  TScrollInfo VerticalScrollInfo() const override;
  void Scrolled(bool vertical, TScrollCode code, int32_t position) override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  bool MouseWheel(TShiftState shift, int32_t delta) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  bool WantsKey(uint16_t key, TShiftState shift) const override;
  void ApplyToWidget() override;
  void BoundsChanged(bool resized) override;
  void FontChanged() override;

 private:
  friend class TGridDataLink;
  friend class TColumn;
  friend class TColumnTitle;
  friend class TDBGridColumns;

  // From the link.
  void LinkActive();
  void DataChanged();
  void RecordChanged();
  void LinkLayoutChanged();
  // The columns, widths, lines and heights from the model; then, with a
  // widget, the window of records, the rows, the current cell and the bar;
  // and a repaint. A fault's dialog may show again after it.
  void LayoutChanged();
  void UpdateLayout();
  void BindColumns();
  void SyncBar();
  TDataSet* ActiveDataSet() const;
  // A data row's height: what was set for that row on screen, else the
  // default.
  int32_t HeightOfRow(int32_t row) const;
  int32_t FitRows(int32_t extent) const;
  void ApplyPending();
  // User moves, each guarded by the caller's dispatch.
  void MoveBy(int32_t distance);
  void MoveColumn(int32_t to);
  void ShowColumn(int32_t index);
  int32_t StepColumn(int32_t from, int32_t direction) const;
  void DrawTitle(int32_t dataCol, const TRect& rect);
  void DrawIndicator(int32_t dataRow, const TRect& rect);
  void DrawDataCell(int32_t dataCol, int32_t dataRow, const TRect& rect);
  void PaintFault() noexcept;
  int32_t ResizeEdgeAt(int32_t x, int32_t y, int32_t& left) const;

  std::unique_ptr<TGridDataLink> link_;
  TDBGridColumns columns_;
  TDBGridOptions options_ = kDBGridDefaultOptions;
  bool readOnly_ = false;
  TFont titleFont_;
  int32_t titleHeight_ = 20;
  // Heights set for rows on screen, by grid row.
  std::map<int32_t, int32_t> heights_;
  int32_t selectedIndex_ = 0;
  int32_t drawingRow_ = -1;
  int32_t windowRows_ = 1;
  // The record active when the paint began (its row is the current one).
  int32_t paintActive_ = -1;
  bool destroying_ = false;
  bool inLayout_ = false;
  // The bar's reading of the dataset, taken once per change.
  int32_t barCount_ = 0;
  int32_t barRecNo_ = 0;
  // What a paint's handlers set, applied after it.
  std::optional<int32_t> pendingDefaultHeight_;
  std::map<int32_t, int32_t> pendingHeights_;
  bool pendingPosted_ = false;
  // The thumb's last position, applied once the loop is free.
  int32_t pendingRecNo_ = 0;
  bool thumbPosted_ = false;
  // One dialog until the data or the layout changes.
  bool faultShown_ = false;
  int32_t wheelRest_ = 0;
  TGridCoord pressedCell_;
  int32_t resizing_ = -1;  // the column being resized, -1 none
  int32_t resizeLeft_ = 0;
  bool resizeCursor_ = false;
};

}  // namespace platform::vcl

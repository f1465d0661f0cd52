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
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment alignment);
  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }

 private:
  friend class TDBGrid;
  friend class TColumn;
  void FollowGridFont(const TFont& font);
  TColumn& LColumn;
  std::optional<std::u16string> FCaption;
  TAlignment FAlignment = taLeftJustify;
  TFont FFont;
  bool FFontGiven = false;
  bool FFollowing = false;
};

// One column of a data grid, bound by its field name (letter case ignored)
// whenever the dataset opens or its fields change; Field() is nullptr for a
// name the dataset does not have, and the column's cells are then empty.
class TColumn {
 public:
  TColumn(TDBGrid& grid, std::u16string fieldName);
  TColumn(const TColumn&) = delete;
  TColumn& operator=(const TColumn&) = delete;

  TDBGrid& Grid() const { return LGrid; }
  int32_t Index() const;
  const std::u16string& FieldName() const { return FFieldName; }
  void SetFieldName(std::u16string name);
  TField* Field() const { return LField; }  // not owned: the dataset's
  TColumnTitle& Title() { return FTitle; }
  const TColumnTitle& Title() const { return FTitle; }
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t width);
  bool Visible() const { return FVisible; }
  void SetVisible(bool visible);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment alignment);
  // The grid's colour and font until set.
  TColor Color() const;
  void SetColor(TColor color);
  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }
  void Apply(const TColumnProps& p);

 private:
  friend class TDBGrid;
  friend class TColumnTitle;
  void Changed();
  void FollowGridFont(const TFont& font);
  TDBGrid& LGrid;
  std::u16string FFieldName;
  TField* LField = nullptr;  // not owned
  TColumnTitle FTitle;
  int32_t FWidth = 64;
  bool FVisible = true;
  TAlignment FAlignment = taLeftJustify;
  std::optional<TColor> FColor;
  TFont FFont;
  bool FFontGiven = false;
  bool FFollowing = false;
};

// The grid's columns in their order. While the program has added none, the
// grid shows one column per visible field of the dataset, DefaultColWidth
// (64) wide, made anew whenever the dataset opens or its fields change.
class TDBGridColumns {
 public:
  explicit TDBGridColumns(TDBGrid& grid) : LGrid(grid) {}
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TColumn* Items(int32_t index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  TColumn* operator[](int32_t index) const { return Items(index); }
  // A column of the program's (the grid stops showing default columns).
  TColumn* Add(const TColumnProps& props = {});
  // Back to default columns.
  void Clear();
  // True once the program has added columns.
  bool Customized() const { return FCustomized; }

 private:
  friend class TDBGrid;
  TDBGrid& LGrid;
  std::vector<std::unique_ptr<TColumn>> FItems;
  bool FCustomized = false;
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
  TDBGridColumns& Columns() { return FColumns; }
  const TDBGridColumns& Columns() const { return FColumns; }
  TDBGridOptions Options() const { return FOptions; }
  void SetOptions(TDBGridOptions options);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool on) { FReadOnly = on; }
  // The titles' font (columns' titles follow it until given their own).
  TFont& TitleFont() { return FTitleFont; }

  // Heights: the default is every data row's; RowHeights(0) is the title
  // row's (with titles), RowHeights(r) a row on screen. Setting a value to
  // what it is does nothing; set inside a paint's handler, it applies at
  // the next paint, which the change posts once.
  void SetDefaultRowHeight(int32_t h);
  void SetRowHeights(int32_t row, int32_t h);
  int32_t TitleRowHeight() const { return FTitleHeight; }
  void SetTitleRowHeight(int32_t h);
  // The grid row being drawn (the title row is 0 with titles), -1 outside
  // a paint.
  int32_t DrawingRow() const { return FDrawingRow; }
  // Whole data rows that fit: the records the window holds.
  int32_t VisibleRowCount() const;
  int32_t TitleOffset() const { return (FOptions & dgTitles) != 0 ? 1 : 0; }
  int32_t IndicatorOffset() const { return (FOptions & dgIndicator) != 0 ? 1 : 0; }

  // The selected column's index in Columns.
  int32_t SelectedIndex() const { return FSelectedIndex; }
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

  std::unique_ptr<TGridDataLink> FLink;
  TDBGridColumns FColumns;
  TDBGridOptions FOptions = kDBGridDefaultOptions;
  bool FReadOnly = false;
  TFont FTitleFont;
  int32_t FTitleHeight = 20;
  // Heights set for rows on screen, by grid row.
  std::map<int32_t, int32_t> FHeights;
  int32_t FSelectedIndex = 0;
  int32_t FDrawingRow = -1;
  int32_t FWindowRows = 1;
  // The record active when the paint began (its row is the current one).
  int32_t FPaintActive = -1;
  bool FDestroying = false;
  bool FInLayout = false;
  // The bar's reading of the dataset, taken once per change.
  int32_t FBarCount = 0;
  int32_t FBarRecNo = 0;
  // What a paint's handlers set, applied after it.
  std::optional<int32_t> FPendingDefaultHeight;
  std::map<int32_t, int32_t> FPendingHeights;
  bool FPendingPosted = false;
  // The thumb's last position, applied once the loop is free.
  int32_t FPendingRecNo = 0;
  bool FThumbPosted = false;
  // One dialog until the data or the layout changes.
  bool FFaultShown = false;
  int32_t FWheelRest = 0;
  TGridCoord FPressedCell;
  int32_t FResizing = -1;  // the column being resized, -1 none
  int32_t FResizeLeft = 0;
  bool FResizeCursor = false;
};

}  // namespace platform::vcl

// The control grid: one panel per record of a data source, ColCount x
// RowCount panels counted along the rows, each painted from a template of
// painted controls (bound texts, images, shapes) laid on the grid.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/db/DataSet.h"
#include "platform/vcl/CustomControl.h"

namespace platform::vcl {

class TDBCtrlGrid;

// Runs for each panel, on its record (the dataset's RecNo and fields are
// the panel's), with the canvas's origin at the panel's top-left corner.
using TPaintPanelEvent = std::function<void(TDBCtrlGrid* grid, int32_t index)>;

struct TDBCtrlGridProps {
  DOVRA_PLACEMENT_PROPS
  TDataSource* DataSource = nullptr;  // not owned
  std::optional<int32_t> ColCount = {};
  std::optional<int32_t> RowCount = {};
  std::optional<int32_t> PanelWidth = {};
  std::optional<int32_t> PanelHeight = {};
  std::optional<TColor> SelectedColor = {};
  std::optional<bool> AllowInsert = {};
  std::optional<bool> AllowDelete = {};
  std::optional<TScrollStyle> ScrollBars = {};
  DOVRA_WINCONTROL_PROPS
  TPaintPanelEvent OnPaintPanel = {};
  DOVRA_WINCONTROL_EVENTS
};

// The panels: each ClientWidth div ColCount wide and ClientHeight div
// RowCount high, panel k at column k mod ColCount and row k div ColCount
// from the client's (0, 0). While the grid has a widget its link holds one
// record per panel (a grid never shown reads none and calls no handler).
//
// A paint fills each panel with Color (SelectedColor for the current
// record's), runs OnPaintPanel(k) on panel k's record, then paints the
// grid's visible painted children (TGraphicControl: TDBText, TImage,
// TShape ...) at their bounds as they stand inside the panel, so that a
// TDBText on the grid's dataset shows that panel's record and a handler
// may move or recolour them per panel. Windowed children are not shown:
// the template is painted, it has no widgets. An open, empty dataset
// sends panel 0 to the handler and fills the others; a closed one fills
// them all and calls nothing. An exception of a handler or a field read
// goes to one dialog (until the data changes), the other panels are drawn.
//
// Input: a click (or double click) on a panel or on a child in it moves to
// the panel's record first, then the child's or the grid's handlers run
// with the record current (the child's OnClick, OnDblClick, OnMouseMove;
// the press's OnMouseDown runs before the move). Left and Right move by one
// record, Up and Down by ColCount, PageUp and PageDown by the panels, Home
// and End to the first and last record. The wheel does nothing (a form
// that wants it sends the grid a key). The grid adds and deletes nothing
// (AllowInsert and AllowDelete are kept for the forms that set them).
//
// A vertical bar (ScrollBars ssVertical or ssBoth; none by default) stands
// at the client's right edge, SystemScrollBarWidth() wide, and the panels
// share the width left of it: its thumb shows where the current record
// lies among the records and how many the panels show, and a click above
// or below the thumb moves by the panels' count.
class TDBCtrlGrid : public TCustomControl {
 public:
  explicit TDBCtrlGrid(TComponent* owner);
  ~TDBCtrlGrid() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);  // not owned
  int32_t ColCount() const { return FColCount; }
  void SetColCount(int32_t n);
  int32_t RowCount() const { return FRowCount; }
  void SetRowCount(int32_t n);
  int32_t PanelCount() const { return FColCount * FRowCount; }
  int32_t PanelWidth() const { return PanelsWidth() / FColCount; }
  int32_t PanelHeight() const { return ClientHeight() / FRowCount; }
  // Sizes the grid to ColCount (RowCount) panels of that size; an aligned
  // grid keeps its bounds.
  void SetPanelWidth(int32_t w);
  void SetPanelHeight(int32_t h);
  TRect PanelRect(int32_t index) const;
  // The panel at a client point, -1 outside every panel.
  int32_t PanelAt(int32_t x, int32_t y) const;
  // The current record's panel; -1 while closed or empty.
  int32_t PanelIndex() const;
  // The panel being painted, -1 outside a paint.
  int32_t PaintingPanel() const { return FPaintingPanel; }
  TColor SelectedColor() const { return FSelectedColor; }
  void SetSelectedColor(TColor color);
  bool AllowInsert() const { return FAllowInsert; }
  void SetAllowInsert(bool on) { FAllowInsert = on; }
  bool AllowDelete() const { return FAllowDelete; }
  void SetAllowDelete(bool on) { FAllowDelete = on; }
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle bars);
  bool VerticalBarShown() const { return FScrollBars == ssVertical || FScrollBars == ssBoth; }
  // The vertical bar's thumb in client coordinates; empty without a bar or
  // without records.
  TRect ThumbRect() const;

  TPaintPanelEvent OnPaintPanel;

  TControl& MouseReceiver(TPoint& at) override;
  using Props = TDBCtrlGridProps;
  void Apply(const TDBCtrlGridProps& p);
  const char* ClassName() const override { return "TDBCtrlGrid"; }

 protected:
  void Paint(TCanvas& canvas) override;
  void PaintDone() override;
  bool Frozen() const override;
  bool PaintsChildren() const override { return true; }
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  bool MouseWheel(TShiftState shift, int32_t delta) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void ApplyToWidget() override;
  void BoundsChanged(bool resized) override;

 private:
  class Link;
  TDataSet* ActiveDataSet() const;
  void DataChanged();
  void UpdateWindow();
  void PaintPanel(int32_t index, bool withRecord);
  void MoveBy(int32_t distance);
  // The width the panels share: the client's, less the vertical bar's.
  int32_t PanelsWidth() const;
  void PaintBar(TCanvas& canvas);

  std::unique_ptr<Link> FLink;
  int32_t FColCount = 1;
  int32_t FRowCount = 3;
  TColor FSelectedColor = clHighlight;
  bool FAllowInsert = false;
  bool FAllowDelete = false;
  TScrollStyle FScrollBars = ssNone;
  int32_t FPaintingPanel = -1;
  int32_t FPaintActive = 0;  // the current record's panel, as the paint began
  bool FFaultShown = false;
  bool FDestroying = false;
};

}  // namespace platform::vcl

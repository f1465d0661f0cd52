/*
 * Shows a dataset's records as panels painted from one set of child controls. The link buffers one
 * record per panel and turns the dataset's notices into a repaint. Paint then walks the panels and
 * makes each panel's record the link's active one while its handler and children draw. Mouse and
 * keys change no panel directly: they move the dataset, and its notices bring the grid up to date.
 * Panel geometry is computed from the client size on each call, so painting and hit testing agree.
 */
#include "platform/dbctrls/DBCtrlGrid.h"

#include <algorithm>

#include "platform/dbctrls/DBCtrls.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/StdCtrls.h"

namespace platform::vcl {

// Passes its notices to DataChanged without telling them apart: the grid repaints as a whole and
// keeps no copy of the data that would need a finer update.
class TDBCtrlGrid::Link final : public TDataLink {
 public:
  explicit Link(TDBCtrlGrid& grid) : LGrid(grid) {}
  const char* ClassName() const override { return "TDBCtrlGridLink"; }

 protected:
  void ActiveChanged() override { LGrid.DataChanged(); }
  void DataSetChanged() override { LGrid.DataChanged(); }
  void DataSetScrolled(int32_t) override { LGrid.DataChanged(); }
  void LayoutChanged() override { LGrid.DataChanged(); }
  void RecordChanged(TField*) override { LGrid.DataChanged(); }
  void EditingChanged() override { LGrid.DataChanged(); }

 private:
  TDBCtrlGrid& LGrid;
};

TDBCtrlGrid::TDBCtrlGrid(TComponent* owner) : TCustomControl(owner), FLink(std::make_unique<Link>(*this)) {
  SetBounds(0, 0, 200, 216);
  SetColor(clBtnFace);
  SetTabStop(true);
}

TDBCtrlGrid::~TDBCtrlGrid() {
  // Set before the link goes, so that a notice arriving during its teardown returns at once from
  // DataChanged.
  FDestroying = true;
  FLink.reset();
}

TDataSource* TDBCtrlGrid::DataSource() const {
  return FLink->DataSource();
}

void TDBCtrlGrid::SetDataSource(TDataSource* source) {
  if (source == FLink->DataSource()) return;
  FLink->SetDataSource(source);
  DataChanged();
}

// Gives null both for a closed dataset and for a link already destroyed, so callers have one
// pointer to test.
TDataSet* TDBCtrlGrid::ActiveDataSet() const {
  return FLink != nullptr && FLink->Active() ? FLink->DataSet() : nullptr;
}

void TDBCtrlGrid::DataChanged() {
  if (FDestroying) return;
  // New data may fail anew, so the next fault in a paint gets its dialog again.
  FFaultShown = false;
  Invalidate();
}

void TDBCtrlGrid::UpdateWindow() {
  // One record per panel, read once the grid has a widget.
  if (FWidget != nullptr && FLink != nullptr) FLink->SetBufferCount(PanelCount());
  Invalidate();
}

void TDBCtrlGrid::SetColCount(int32_t n) {
  // At least one column, because PanelWidth and PanelRect divide by the count; SetRowCount does
  // the same for PanelHeight.
  n = std::max(n, 1);
  if (n == FColCount) return;
  FColCount = n;
  UpdateWindow();
}

void TDBCtrlGrid::SetRowCount(int32_t n) {
  n = std::max(n, 1);
  if (n == FRowCount) return;
  FRowCount = n;
  UpdateWindow();
}

void TDBCtrlGrid::SetPanelWidth(int32_t w) {
  if (Align() == alNone) SetClientWidth(std::max(w, 0) * FColCount);
}

void TDBCtrlGrid::SetPanelHeight(int32_t h) {
  if (Align() == alNone) SetClientHeight(std::max(h, 0) * FRowCount);
}

void TDBCtrlGrid::SetSelectedColor(TColor color) {
  if (color == FSelectedColor) return;
  FSelectedColor = color;
  Invalidate();
}

void TDBCtrlGrid::SetScrollBars(TScrollStyle bars) {
  if (bars == FScrollBars) return;
  FScrollBars = bars;
  Invalidate();
}

int32_t TDBCtrlGrid::PanelsWidth() const {
  return std::max(0, ClientWidth() - (VerticalBarShown() ? SystemScrollBarWidth() : 0));
}

// The thumb's height is the share of records shown, and its top spreads the record number over the
// rest of the track. With a track of 200, 3 panels and 10 records the height is 200 * 3 / 10 = 60;
// record 4 puts the top at 140 * 3 / 9 = 46, and record 10 at 140, flush with the bottom.
TRect TDBCtrlGrid::ThumbRect() const {
  TDataSet* d = ActiveDataSet();
  if (!VerticalBarShown() || d == nullptr || d->IsEmpty()) return {};
  const int32_t count = std::max(d->RecordCount(), 1);
  const int32_t track = ClientHeight();
  const int32_t shown = std::min(PanelCount(), count);
  // On a track shorter than 16 the minimum shrinks with it, since clamp needs its lower bound not
  // above the upper.
  const int32_t height = std::clamp(track * shown / count, std::min(16, track), track);
  const int32_t recNo = std::clamp(d->RecNo(), 1, count);
  const int32_t top = count > 1 ? (track - height) * (recNo - 1) / (count - 1) : 0;
  const int32_t left = PanelsWidth();
  return Rect(left, top, left + SystemScrollBarWidth(), top + height);
}

void TDBCtrlGrid::PaintBar(TCanvas& canvas) {
  if (!VerticalBarShown()) return;
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = 0xF0F0F0;
  canvas.FillRect(Rect(PanelsWidth(), 0, ClientWidth(), ClientHeight()));
  const TRect thumb = ThumbRect();
  if (thumb.Width() <= 0) return;
  canvas.Brush.Color = 0xC2C2C2;
  canvas.FillRect(Rect(thumb.Left + 2, thumb.Top, thumb.Right - 2, thumb.Bottom));
}

TRect TDBCtrlGrid::PanelRect(int32_t index) const {
  if (index < 0 || index >= PanelCount()) return {};
  const int32_t w = PanelWidth();
  const int32_t h = PanelHeight();
  // Panels count along the rows: with 3 columns, index 4 is column 1, row 1.
  return Bounds(index % FColCount * w, index / FColCount * h, w, h);
}

// The inverse of PanelRect. Pixels left over by the division belong to no panel: a width of 100
// with 3 columns gives panels of 33, and x = 99 returns -1.
int32_t TDBCtrlGrid::PanelAt(int32_t x, int32_t y) const {
  const int32_t w = PanelWidth();
  const int32_t h = PanelHeight();
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x >= w * FColCount || y >= h * FRowCount) return -1;
  return y / h * FColCount + x / w;
}

int32_t TDBCtrlGrid::PanelIndex() const {
  TDataSet* d = ActiveDataSet();
  return d != nullptr && !d->IsEmpty() ? FLink->ActiveRecord() : -1;
}

// Takes a client point and, when a child is hit, rewrites it to that child's own coordinates.
// Outside the panels PanelAt gives -1, PanelRect an empty rectangle, and the grid itself is
// returned with the point unchanged.
TControl& TDBCtrlGrid::MouseReceiver(TPoint& at) {
  const TRect panel = PanelRect(PanelAt(at.X, at.Y));
  if (panel.Width() <= 0) return *this;
  const TPoint inPanel{at.X - panel.Left, at.Y - panel.Top};
  // The topmost painted child under the point, in the panel's template.
  for (int32_t i = ControlCount() - 1; i >= 0; --i) {
    TControl* child = Controls(i);
    if (!child->Visible() || dynamic_cast<TGraphicControl*>(child) == nullptr) continue;
    const TRect b = child->BoundsRect();
    if (inPanel.X >= b.Left && inPanel.X < b.Right && inPanel.Y >= b.Top && inPanel.Y < b.Bottom) {
      at = {inPanel.X - b.Left, inPanel.Y - b.Top};
      return *child;
    }
  }
  return *this;
}

void TDBCtrlGrid::PaintDone() {
  FPaintingPanel = -1;
}

// Reads the link's dataset directly, not through ActiveDataSet, so a closed dataset with its
// controls disabled counts too.
bool TDBCtrlGrid::Frozen() const {
  const TDataSet* d = FLink != nullptr ? FLink->DataSet() : nullptr;
  return d != nullptr && d->ControlsDisabled();
}

void TDBCtrlGrid::ApplyToWidget() {
  // A handler's colour change inside a paint reaches the model only.
  if (Painting()) return;
  TCustomControl::ApplyToWidget();
  // Counts set before the grid had a widget did not reach the link; this call sizes its buffer.
  UpdateWindow();
}

void TDBCtrlGrid::BoundsChanged(bool resized) {
  TCustomControl::BoundsChanged(resized);
  if (resized) Invalidate();
}

void TDBCtrlGrid::Paint(TCanvas& canvas) {
  // Each panel is painted with its record made the active one.
  const TActiveRecordScope scope(*FLink);
  TDataSet* d = ActiveDataSet();
  // PaintPanel moves the link's active record from panel to panel, so the current one is noted
  // before the loop for the highlight.
  FPaintActive = scope.Active();
  // What the panels leave (the remainder of the divisions) takes Color.
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = Color();
  canvas.FillRect(ClientRect());
  const int32_t records = d != nullptr ? FLink->RecordCount() : 0;
  for (int32_t k = 0; k < PanelCount(); ++k) PaintPanel(k, d != nullptr && (k < records || (records == 0 && k == 0)));
  PaintBar(canvas);
}

// withRecord says whether the handler and children run, not that a record exists: on an open,
// empty dataset panel 0 gets true, but hasRecord stays false and the active record is not touched.
void TDBCtrlGrid::PaintPanel(int32_t index, bool withRecord) {
  TDataSet* d = ActiveDataSet();
  const bool hasRecord = withRecord && d != nullptr && !d->IsEmpty();
  if (hasRecord) FLink->SetActiveRecord(index);
  FPaintingPanel = index;
  const TRect r = PanelRect(index);
  const bool current = hasRecord && index == FPaintActive;
  TCanvas& canvas = Canvas();
  PaintWithin(r, [&] {
    // The previous panel's handler or children may have left their own brush, pen or font on the
    // shared canvas.
    canvas.Brush = TBrush{};
    canvas.Pen = TPen{};
    canvas.Font.Assign(Font());
    canvas.Brush.Color = current ? FSelectedColor : Color();
    canvas.FillRect(Rect(0, 0, r.Width(), r.Height()));
    if (!withRecord) return;
    try {
      if (OnPaintPanel) OnPaintPanel(this, index);
      // Later children paint over earlier ones; MouseReceiver searches from the end to match.
      for (int32_t i = 0; i < ControlCount(); ++i) {
        auto* child = dynamic_cast<TGraphicControl*>(Controls(i));
        if (child == nullptr || !child->Visible()) continue;
        PaintWithin(child->BoundsRect(), [&] {
          canvas.Brush = TBrush{};
          canvas.Pen = TPen{};
          canvas.Font.Assign(child->Font());
          child->Paint(canvas);
        });
      }
    } catch (...) {
      // The exception is caught inside the panel, so Paint's loop goes on to the next one. The
      // flag keeps a fault that repeats in each panel to one dialog.
      if (!FFaultShown) {
        FFaultShown = true;
        PaintException();
      }
    }
  });
}

void TDBCtrlGrid::MoveBy(int32_t distance) {
  TDataSet* d = ActiveDataSet();
  if (d == nullptr || distance == 0) return;
  d->MoveBy(distance);
}

void TDBCtrlGrid::MouseDown(TMouseButton, TShiftState, int32_t x, int32_t y) {
  TDataSet* d = ActiveDataSet();
  if (VerticalBarShown() && x >= PanelsWidth()) {
    // The bar: a page up above the thumb, down below it.
    const TRect thumb = ThumbRect();
    if (d != nullptr && thumb.Height() > 0 && (y < thumb.Top || y >= thumb.Bottom))
      MoveBy(y < thumb.Top ? -PanelCount() : PanelCount());
    // A press on the bar ends here, even on the thumb, and never selects a panel.
    return;
  }
  const int32_t k = PanelAt(x, y);
  // Panels past the last buffered record are blank and have nothing to move to.
  if (d == nullptr || k < 0 || k >= FLink->RecordCount()) return;
  // The move is relative: with record 1 active, a click on panel 4 moves by 3.
  MoveBy(k - FLink->ActiveRecord());
}

bool TDBCtrlGrid::MouseWheel(TShiftState, int32_t) {
  return true;
}

void TDBCtrlGrid::KeyDown(uint16_t& key, TShiftState) {
  TDataSet* d = ActiveDataSet();
  if (d == nullptr) return;
  switch (key) {
    case 37:  // left
      MoveBy(-1);
      break;
    case 39:  // right
      MoveBy(1);
      break;
    case 38:  // up
      MoveBy(-FColCount);
      break;
    case 40:  // down
      MoveBy(FColCount);
      break;
    case 33:  // page up
      MoveBy(-PanelCount());
      break;
    case 34:  // page down
      MoveBy(PanelCount());
      break;
    case 36:  // home
      d->First();
      break;
    case 35:  // end
      d->Last();
      break;
    default:
      return;
  }
  // Zero marks the key as used. Other keys leave through the default branch unchanged, as do all
  // keys while no dataset is open.
  key = 0;
}

// Options left unset keep their present values. The counts must precede the panel sizes, which
// multiply by them: 4 columns of 100 make a client width of 400, while the reverse order would
// still use the old column count.
void TDBCtrlGrid::Apply(const TDBCtrlGridProps& p) {
  ApplyPlacement(*this, p);
  if (p.ColCount) SetColCount(*p.ColCount);
  if (p.RowCount) SetRowCount(*p.RowCount);
  if (p.PanelWidth) SetPanelWidth(*p.PanelWidth);
  if (p.PanelHeight) SetPanelHeight(*p.PanelHeight);
  if (p.SelectedColor) SetSelectedColor(*p.SelectedColor);
  if (p.AllowInsert) SetAllowInsert(*p.AllowInsert);
  if (p.AllowDelete) SetAllowDelete(*p.AllowDelete);
  if (p.ScrollBars) SetScrollBars(*p.ScrollBars);
  ApplyControlProps(*this, p);
  if (p.DataSource != nullptr) SetDataSource(p.DataSource);
  SetHandler(OnPaintPanel, p.OnPaintPanel);
}

}  // namespace platform::vcl

#include "platform/dbctrls/DBGrids.h"

#include <QWidget>
#include <algorithm>

#include "platform/dbctrls/DBCtrls.h"
#include "platform/vcl/EventLoop.h"

namespace platform::vcl {
namespace {

// Sets a flag for a scope.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = was_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool was_;
};

// The x of a text in a cell: 2 px inside the cell on the aligned side.
int32_t AlignedX(const TRect& r, int32_t textWidth, TAlignment alignment) {
  switch (alignment) {
    case taRightJustify:
      return r.Right - 2 - textWidth;
    case taCenter:
      return r.Left + (r.Width() - textWidth) / 2;
    case taLeftJustify:
      break;
  }
  return r.Left + 2;
}

// More rows than any screen holds: a grid of 0-px rows stops there.
constexpr int32_t kMaxWindowRows = 4096;

}  // namespace

// The grid's link: every data, layout, scroll and state event repaints.
class TGridDataLink final : public TDataLink {
 public:
  explicit TGridDataLink(TDBGrid& grid) : grid_(grid) {}
  const char* ClassName() const override { return "TGridDataLink"; }

 protected:
  void ActiveChanged() override { grid_.LinkActive(); }
  void DataSetChanged() override { grid_.DataChanged(); }
  void DataSetScrolled(int32_t) override { grid_.DataChanged(); }
  void LayoutChanged() override { grid_.LinkLayoutChanged(); }
  void RecordChanged(TField*) override { grid_.RecordChanged(); }
  void EditingChanged() override { grid_.RecordChanged(); }

 private:
  TDBGrid& grid_;
};

// --- TColumnTitle

TColumnTitle::TColumnTitle(TColumn& column) : column_(column) {
  font_.OnChange = [this] {
    if (!following_) fontGiven_ = true;
    column_.Grid().Invalidate();
  };
}

std::u16string TColumnTitle::Caption() const {
  if (caption_) return *caption_;
  if (const TField* f = column_.Field()) return f->DisplayLabel();
  return column_.FieldName();
}

void TColumnTitle::SetCaption(std::u16string caption) {
  if (caption_ == caption) return;
  caption_ = std::move(caption);
  column_.Grid().Invalidate();
}

void TColumnTitle::SetAlignment(TAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  column_.Grid().Invalidate();
}

void TColumnTitle::FollowGridFont(const TFont& font) {
  if (fontGiven_) return;
  FlagScope following(following_);
  font_.Assign(font);
}

// --- TColumn

TColumn::TColumn(TDBGrid& grid, std::u16string fieldName)
    : grid_(grid), fieldName_(std::move(fieldName)), title_(*this) {
  width_ = grid.DefaultColWidth();
  font_.OnChange = [this] {
    if (!following_) fontGiven_ = true;
    grid_.Invalidate();
  };
  FollowGridFont(grid.Font());
  title_.FollowGridFont(grid.TitleFont());
}

int32_t TColumn::Index() const {
  const TDBGridColumns& columns = grid_.Columns();
  for (int32_t i = 0; i < columns.Count(); ++i) {
    if (columns.Items(i) == this) return i;
  }
  return -1;
}

void TColumn::SetFieldName(std::u16string name) {
  if (name == fieldName_) return;
  fieldName_ = std::move(name);
  grid_.BindColumns();
  grid_.LayoutChanged();
}

void TColumn::SetWidth(int32_t width) {
  width = std::max(width, 0);
  if (width == width_) return;
  width_ = width;
  Changed();
}

void TColumn::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Changed();
}

void TColumn::SetAlignment(TAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  grid_.Invalidate();
}

TColor TColumn::Color() const {
  return color_.value_or(grid_.Color());
}

void TColumn::SetColor(TColor color) {
  if (color_ == color) return;
  color_ = color;
  grid_.Invalidate();
}

void TColumn::Changed() {
  grid_.LayoutChanged();
}

void TColumn::FollowGridFont(const TFont& font) {
  if (fontGiven_) return;
  FlagScope following(following_);
  font_.Assign(font);
}

void TColumn::Apply(const TColumnProps& p) {
  if (!p.FieldName.empty()) SetFieldName(p.FieldName);
  if (p.Width) SetWidth(*p.Width);
  if (p.Visible) SetVisible(*p.Visible);
  if (p.Alignment) SetAlignment(*p.Alignment);
  if (p.Color) SetColor(*p.Color);
  if (p.Font.Given()) p.Font.ApplyTo(font_);
  if (p.Title.Caption) title_.SetCaption(*p.Title.Caption);
  if (p.Title.Alignment) title_.SetAlignment(*p.Title.Alignment);
  if (p.Title.Font.Given()) p.Title.Font.ApplyTo(title_.Font());
}

// --- TDBGridColumns

TColumn* TDBGridColumns::Add(const TColumnProps& props) {
  if (!customized_) {
    items_.clear();
    customized_ = true;
  }
  items_.push_back(std::make_unique<TColumn>(grid_, props.FieldName));
  TColumn* c = items_.back().get();
  c->Apply(props);
  grid_.BindColumns();
  grid_.LayoutChanged();
  return c;
}

void TDBGridColumns::Clear() {
  items_.clear();
  customized_ = false;
  grid_.BindColumns();
  grid_.LayoutChanged();
}

// --- TDBGrid

TDBGrid::TDBGrid(TComponent* owner)
    : TCustomGrid(owner), link_(std::make_unique<TGridDataLink>(*this)), columns_(*this) {
  titleFont_.Assign(Font());
  titleFont_.OnChange = [this] {
    for (const auto& c : columns_.items_) c->title_.FollowGridFont(titleFont_);
    Invalidate();
  };
  TCustomGrid::SetDefaultRowHeight(24);
  UpdateLayout();
}

TDBGrid::~TDBGrid() {
  destroying_ = true;
  // The link goes first: no event of the data source reaches a grid being
  // destroyed.
  link_.reset();
  titleFont_.OnChange = nullptr;
}

TDataSource* TDBGrid::DataSource() const {
  return link_->DataSource();
}

void TDBGrid::SetDataSource(TDataSource* source) {
  if (source == link_->DataSource()) return;
  link_->SetDataSource(source);
  // From one open dataset to another the link stays active and tells
  // nothing.
  LinkActive();
}

TDataSet* TDBGrid::ActiveDataSet() const {
  return link_ != nullptr && link_->Active() ? link_->DataSet() : nullptr;
}

void TDBGrid::SetOptions(TDBGridOptions options) {
  if (options == options_) return;
  const bool titles = ((options ^ options_) & dgTitles) != 0;
  options_ = options;
  // The title row comes or goes: the heights set for rows on screen were
  // counted with it.
  if (titles) heights_.clear();
  LayoutChanged();
}

void TDBGrid::SetSelectedIndex(int32_t index) {
  index = std::clamp(index, 0, std::max(0, columns_.Count() - 1));
  if (index == selectedIndex_) return;
  selectedIndex_ = index;
  ShowColumn(index);
  UpdateLayout();
}

TField* TDBGrid::SelectedField() const {
  if (selectedIndex_ >= columns_.Count()) return nullptr;
  return columns_.Items(selectedIndex_)->Field();
}

// --- heights

int32_t TDBGrid::HeightOfRow(int32_t row) const {
  if (row < TitleOffset()) return titleHeight_;
  const auto it = heights_.find(row);
  return it != heights_.end() ? it->second : DefaultRowHeight();
}

int32_t TDBGrid::FitRows(int32_t extent) const {
  const int32_t line = RowLineWidth();
  const int32_t title = TitleOffset();
  int32_t y = title != 0 ? titleHeight_ + line : 0;
  int32_t n = 0;
  while (n < kMaxWindowRows) {
    const int32_t h = HeightOfRow(title + n);
    if (y + h > extent) break;
    y += h + line;
    ++n;
  }
  return std::max(1, n);
}

int32_t TDBGrid::VisibleRowCount() const {
  return FitRows(CellsHeight());
}

void TDBGrid::SetDefaultRowHeight(int32_t h) {
  h = std::max(h, 0);
  if (Painting()) {
    if (h == pendingDefaultHeight_.value_or(DefaultRowHeight())) return;
    pendingDefaultHeight_ = h;
    return;
  }
  if (h == DefaultRowHeight()) return;
  heights_.clear();
  TCustomGrid::SetDefaultRowHeight(h);
  LayoutChanged();
}

void TDBGrid::SetRowHeights(int32_t row, int32_t h) {
  h = std::max(h, 0);
  if (row < 0) return;
  if (Painting()) {
    const auto pending = pendingHeights_.find(row);
    if (h == (pending != pendingHeights_.end() ? pending->second : HeightOfRow(row))) return;
    pendingHeights_[row] = h;
    return;
  }
  if (h == HeightOfRow(row)) return;
  if (row < TitleOffset()) {
    titleHeight_ = h;
  } else {
    heights_[row] = h;
  }
  LayoutChanged();
}

void TDBGrid::SetTitleRowHeight(int32_t h) {
  h = std::max(h, 0);
  if (h == titleHeight_) return;
  titleHeight_ = h;
  LayoutChanged();
}

void TDBGrid::ApplyPending() {
  pendingPosted_ = false;
  const std::optional<int32_t> defaultHeight = std::exchange(pendingDefaultHeight_, std::nullopt);
  const std::map<int32_t, int32_t> heights = std::exchange(pendingHeights_, {});
  if (defaultHeight) SetDefaultRowHeight(*defaultHeight);
  for (const auto& [row, h] : heights) SetRowHeights(row, h);
}

void TDBGrid::PaintDone() {
  drawingRow_ = -1;
  paintActive_ = -1;
  if (pendingPosted_ || (!pendingDefaultHeight_ && pendingHeights_.empty())) return;
  pendingPosted_ = true;
  Post([this] { ApplyPending(); });
}

// --- binding and layout

void TDBGrid::BindColumns() {
  TDataSet* d = ActiveDataSet();
  if (!columns_.customized_) {
    columns_.items_.clear();
    if (d != nullptr) {
      for (int32_t i = 0; i < d->FieldCount(); ++i) {
        const TField* f = d->Fields(i);
        if (f->Visible()) columns_.items_.push_back(std::make_unique<TColumn>(*this, f->FieldName()));
      }
    }
  }
  for (const auto& c : columns_.items_) {
    c->field_ = d != nullptr && !c->fieldName_.empty() ? d->FindField(c->fieldName_) : nullptr;
  }
  selectedIndex_ = std::clamp(selectedIndex_, 0, std::max(0, columns_.Count() - 1));
}

void TDBGrid::LayoutChanged() {
  faultShown_ = false;
  UpdateLayout();
}

void TDBGrid::UpdateLayout() {
  if (destroying_ || inLayout_) return;
  {
    FlagScope layout(inLayout_);
    const int32_t ind = IndicatorOffset();
    SetColCount(ind + columns_.Count());
    SetFixedCols(ind);
    if (ind != 0) SetColWidths(0, kIndicatorWidth);
    for (int32_t i = 0; i < columns_.Count(); ++i) {
      const TColumn* c = columns_.Items(i);
      SetColWidths(ind + i, c->Visible() ? c->Width() : -1);
    }
    SetGridLines((options_ & dgColLines) != 0, (options_ & dgRowLines) != 0);

    // The window: as many records as whole rows fit, read only once the
    // grid has a widget to show them on.
    windowRows_ = VisibleRowCount();
    if (widget_ != nullptr) link_->SetBufferCount(windowRows_);
    TDataSet* d = ActiveDataSet();
    const int32_t records = d != nullptr ? link_->RecordCount() : 0;
    const int32_t title = TitleOffset();
    const int32_t rows = title + (d != nullptr ? std::max(1, records) : 0);
    SetRowCount(rows);
    SetFixedRows(title);
    for (int32_t r = 0; r < rows; ++r) TCustomGrid::SetRowHeights(r, HeightOfRow(r));
    SetTopRow(title);
    const int32_t active = d != nullptr && records > 0 ? link_->ActiveRecord() : 0;
    FocusCell(ind + selectedIndex_, title + active);
    SyncBar();
  }
  Invalidate();
}

void TDBGrid::SyncBar() {
  barCount_ = 0;
  barRecNo_ = 0;
  TDataSet* d = ActiveDataSet();
  if (widget_ != nullptr && d != nullptr) {
    try {
      barCount_ = d->RecordCount();
      barRecNo_ = d->RecNo();
    } catch (...) {
      // A dataset that cannot count (closing, damaged) shows the bar at rest;
      // the paint that reads its records reports the fault.
      barCount_ = barRecNo_ = 0;
    }
  }
  UpdateScrollBars();
}

void TDBGrid::SizeChanged() {
  // A paint's own changes wait for PaintDone; a change of geometry made
  // elsewhere repaints.
  if (!Painting()) Invalidate();
}

TScrollInfo TDBGrid::VerticalScrollInfo() const {
  // One position per record, the current one's; disabled while the
  // records fit.
  if (barCount_ <= windowRows_) return {.Min = 1, .Max = 1, .Page = 1, .Position = 1};
  return {.Min = 1, .Max = barCount_, .Page = windowRows_, .Position = std::clamp(barRecNo_, 1, barCount_)};
}

void TDBGrid::LinkActive() {
  if (destroying_) return;
  BindColumns();
  LayoutChanged();
}

void TDBGrid::LinkLayoutChanged() {
  if (destroying_) return;
  BindColumns();
  LayoutChanged();
}

void TDBGrid::DataChanged() {
  if (destroying_) return;
  faultShown_ = false;
  UpdateLayout();
}

void TDBGrid::RecordChanged() {
  if (destroying_) return;
  faultShown_ = false;
  Invalidate();
}

void TDBGrid::ApplyToWidget() {
  if (Painting()) return;
  TCustomGrid::ApplyToWidget();
  UpdateLayout();
}

void TDBGrid::BoundsChanged(bool resized) {
  TCustomGrid::BoundsChanged(resized);
  if (resized) UpdateLayout();
}

void TDBGrid::FontChanged() {
  TCustomGrid::FontChanged();
  for (const auto& c : columns_.items_) c->FollowGridFont(Font());
  Invalidate();
}

bool TDBGrid::Frozen() const {
  const TDataSet* d = link_ != nullptr ? link_->DataSet() : nullptr;
  return d != nullptr && d->ControlsDisabled();
}

// --- painting

void TDBGrid::Paint(TCanvas& canvas) {
  // Each row is drawn with its record made the active one.
  const TActiveRecordScope records(*link_);
  const TDataSet* d = ActiveDataSet();
  paintActive_ = d != nullptr && !d->IsEmpty() ? records.Active() : -1;
  TCustomGrid::Paint(canvas);
}

void TDBGrid::DrawCell(int32_t col, int32_t row, const TRect& rect, TGridDrawState) {
  drawingRow_ = row;
  const int32_t ind = IndicatorOffset();
  const int32_t title = TitleOffset();
  if (row < title) {
    if (col < ind) {
      Canvas().Brush.Style = bsSolid;
      Canvas().Brush.Color = FixedColor();
      Canvas().FillRect(rect);
    } else {
      DrawTitle(col - ind, rect);
    }
    return;
  }
  if (col < ind) {
    DrawIndicator(row - title, rect);
  } else {
    DrawDataCell(col - ind, row - title, rect);
  }
}

void TDBGrid::DrawTitle(int32_t dataCol, const TRect& rect) {
  TCanvas& canvas = Canvas();
  const TColumn* column = columns_.Items(dataCol);
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = FixedColor();
  canvas.Font.Assign(column->Title().Font());
  const std::u16string caption = SingleLine(column->Title().Caption());
  const int32_t x = AlignedX(rect, canvas.TextWidth(caption), column->Title().Alignment());
  canvas.TextRect(rect, x, rect.Top + 2, caption);
}

void TDBGrid::DrawIndicator(int32_t dataRow, const TRect& rect) {
  TCanvas& canvas = Canvas();
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = FixedColor();
  canvas.FillRect(rect);
  if (dataRow != paintActive_) return;
  // The current record: an arrow while browsing, a bar while editing.
  canvas.Brush.Color = clWindowText;
  const int32_t cx = rect.Left + rect.Width() / 2;
  const int32_t cy = rect.Top + rect.Height() / 2;
  const TDataSet* d = ActiveDataSet();
  if (d != nullptr && (d->State() == dsEdit || d->State() == dsInsert)) {
    canvas.FillRect(Rect(cx - 1, cy - 4, cx + 1, cy + 5));
    return;
  }
  for (int32_t i = 0; i < 4; ++i) canvas.FillRect(Rect(cx - 2 + i, cy - 3 + i, cx - 1 + i, cy + 4 - i));
}

void TDBGrid::DrawDataCell(int32_t dataCol, int32_t dataRow, const TRect& rect) {
  TDataSet* d = ActiveDataSet();
  if (d == nullptr) return;
  TColumn* column = columns_.Items(dataCol);
  TCanvas& canvas = Canvas();
  link_->SetActiveRecord(dataRow);
  TGridDrawState state = 0;
  if (dataRow == paintActive_ && ((options_ & dgRowSelect) != 0 || dataCol == selectedIndex_)) {
    state |= gdSelected;
    if (Focused()) state |= gdFocused;
  }
  const bool highlight = (state & gdSelected) != 0 && (Focused() || (options_ & dgAlwaysShowSelection) != 0);
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = highlight ? clHighlight : column->Color();
  canvas.Font.Assign(column->Font());
  if (highlight) canvas.Font.SetColor(clHighlightText);
  canvas.Pen = TPen{};
  canvas.FillRect(rect);
  try {
    if (DefaultDrawing()) DefaultDrawColumnCell(rect, dataCol, column, state);
    if (OnDrawColumnCell) OnDrawColumnCell(this, rect, dataCol, column, state);
  } catch (...) {
    PaintFault();
  }
}

void TDBGrid::DefaultDrawColumnCell(const TRect& rect, int32_t, TColumn* column, TGridDrawState) {
  const TField* f = column != nullptr ? column->Field() : nullptr;
  if (f == nullptr) return;
  TCanvas& canvas = Canvas();
  const std::u16string text = SingleLine(f->DisplayText());
  const int32_t x = AlignedX(rect, canvas.TextWidth(text), column->Alignment());
  canvas.TextRect(rect, x, rect.Top + 2, text);
}

void TDBGrid::PaintFault() noexcept {
  // The first fault goes to the dialog after the paint; the rest of the
  // cells are drawn, and nothing asks for another paint.
  if (faultShown_) return;
  faultShown_ = true;
  PaintException();
}

// --- moves

void TDBGrid::MoveBy(int32_t distance) {
  TDataSet* d = ActiveDataSet();
  if (d == nullptr || distance == 0) return;
  d->MoveBy(distance);
}

int32_t TDBGrid::StepColumn(int32_t from, int32_t direction) const {
  for (int32_t i = from + direction; i >= 0 && i < columns_.Count(); i += direction) {
    if (columns_.Items(i)->Visible()) return i;
  }
  return -1;
}

void TDBGrid::MoveColumn(int32_t to) {
  if (to < 0 || to >= columns_.Count() || to == selectedIndex_) return;
  if (OnColExit) OnColExit(this);
  selectedIndex_ = std::clamp(to, 0, std::max(0, columns_.Count() - 1));
  ShowColumn(selectedIndex_);
  UpdateLayout();
}

void TDBGrid::ShowColumn(int32_t index) {
  const int32_t col = IndicatorOffset() + index;
  if (col >= ColCount() || ColWidths(col) < 0) return;
  if (col < LeftCol()) SetLeftCol(col);
  while (col > LeftCol() &&
         (CellRect(col, FixedRows()).Width() == 0 || CellRect(col, FixedRows()).Right > CellsWidth())) {
    SetLeftCol(LeftCol() + 1);
  }
}

int32_t TDBGrid::ResizeEdgeAt(int32_t x, int32_t y, int32_t& left) const {
  if ((options_ & dgColumnResize) == 0 || (options_ & dgTitles) == 0 || y < 0 || y >= titleHeight_) return -1;
  const int32_t ind = IndicatorOffset();
  for (const auto& [col, at] : VisibleCols()) {
    if (col < ind) continue;
    const int32_t edge = at + ColWidths(col);
    if (x >= edge - 2 && x <= edge + 2) {
      left = at;
      return col - ind;
    }
  }
  return -1;
}

void TDBGrid::MouseDown(TMouseButton button, TShiftState, int32_t x, int32_t y) {
  pressedCell_ = {};
  if (button != mbLeft) return;
  int32_t left = 0;
  const int32_t edge = ResizeEdgeAt(x, y, left);
  if (edge >= 0) {
    resizing_ = edge;
    resizeLeft_ = left;
    return;
  }
  TDataSet* d = ActiveDataSet();
  const TGridCoord cell = MouseCoord(x, y);
  if (d == nullptr || cell.X < 0 || cell.Y < TitleOffset()) return;
  const int32_t ind = IndicatorOffset();
  if (cell.X >= ind && (options_ & dgRowSelect) == 0) MoveColumn(cell.X - ind);
  if (!d->IsEmpty()) MoveBy(cell.Y - TitleOffset() - link_->ActiveRecord());
  pressedCell_ = cell;
}

void TDBGrid::MouseMove(TShiftState, int32_t x, int32_t y) {
  if (resizing_ >= 0) {
    if (resizing_ < columns_.Count()) columns_.Items(resizing_)->SetWidth(std::max(1, x - resizeLeft_));
    return;
  }
  int32_t left = 0;
  const bool onEdge = ResizeEdgeAt(x, y, left) >= 0;
  if (onEdge == resizeCursor_) return;
  resizeCursor_ = onEdge;
  // The viewport's own cursor over an edge; the control's cursor elsewhere.
  if (QWidget* w = ClientWidget()) {
    if (onEdge) {
      w->setCursor(Qt::SplitHCursor);
    } else {
      w->unsetCursor();
    }
  }
}

void TDBGrid::MouseUp(TMouseButton button, TShiftState, int32_t x, int32_t y) {
  if (button != mbLeft) return;
  if (resizing_ >= 0) {
    resizing_ = -1;
    return;
  }
  const TGridCoord pressed = std::exchange(pressedCell_, TGridCoord{});
  if (pressed.X < IndicatorOffset() || !(MouseCoord(x, y) == pressed)) return;
  const int32_t index = pressed.X - IndicatorOffset();
  if (OnCellClick && index < columns_.Count()) OnCellClick(columns_.Items(index));
}

bool TDBGrid::MouseWheel(TShiftState, int32_t delta) {
  if (ActiveDataSet() == nullptr) return false;
  wheelRest_ += delta;
  const int32_t notches = wheelRest_ / 120;
  wheelRest_ -= notches * 120;
  MoveBy(-notches);
  return true;
}

bool TDBGrid::WantsKey(uint16_t key, TShiftState) const {
  return key == 9 && (options_ & dgTabs) != 0 && (options_ & dgRowSelect) == 0;
}

void TDBGrid::KeyDown(uint16_t& key, TShiftState shift) {
  TDataSet* d = ActiveDataSet();
  if (d == nullptr) return;
  const bool ctrl = (shift & ssCtrl) != 0;
  const bool cells = (options_ & dgRowSelect) == 0;
  switch (key) {
    case 38:  // up
      MoveBy(-1);
      break;
    case 40:  // down; at the last record nothing (no record is added)
      MoveBy(1);
      break;
    case 33:  // page up
      MoveBy(-windowRows_);
      break;
    case 34:  // page down
      MoveBy(windowRows_);
      break;
    case 36:  // home
      if (ctrl || !cells) {
        d->First();
      } else if (columns_.Count() > 0) {
        MoveColumn(columns_.Items(0)->Visible() ? 0 : StepColumn(0, 1));
      }
      break;
    case 35:  // end
      if (ctrl || !cells) {
        d->Last();
      } else if (columns_.Count() > 0) {
        const int32_t last = columns_.Count() - 1;
        MoveColumn(columns_.Items(last)->Visible() ? last : StepColumn(last, -1));
      }
      break;
    case 37:  // left
    case 39:  // right
      if (!cells) return;
      MoveColumn(StepColumn(selectedIndex_, key == 37 ? -1 : 1));
      break;
    case 9: {  // tab: the next column, on from the last to the next row's first
      if (!cells || (options_ & dgTabs) == 0) return;
      const int32_t direction = (shift & ssShift) != 0 ? -1 : 1;
      const int32_t next = StepColumn(selectedIndex_, direction);
      if (next >= 0) {
        MoveColumn(next);
      } else {
        const int32_t wrapped = StepColumn(direction > 0 ? -1 : columns_.Count(), direction);
        if (d->MoveBy(direction) != 0) MoveColumn(wrapped);
      }
      break;
    }
    default:
      // Insert and Ctrl+Delete add and delete nothing.
      return;
  }
  key = 0;
}

void TDBGrid::Scrolled(bool vertical, TScrollCode code, int32_t position) {
  if (!vertical) {
    TCustomGrid::Scrolled(vertical, code, position);
    return;
  }
  TDataSet* d = ActiveDataSet();
  if (d == nullptr) return;
  switch (code) {
    case scLineUp:
      MoveBy(-1);
      break;
    case scLineDown:
      MoveBy(1);
      break;
    case scPageUp:
      MoveBy(-windowRows_);
      break;
    case scPageDown:
      MoveBy(windowRows_);
      break;
    case scTop:
      d->First();
      break;
    case scBottom:
      d->Last();
      break;
    case scPosition:
      // A dragged thumb moves the dataset once per turn of the loop, to
      // where it was last.
      pendingRecNo_ = position;
      if (thumbPosted_) break;
      thumbPosted_ = true;
      Post([this] {
        thumbPosted_ = false;
        if (TDataSet* set = ActiveDataSet()) {
          set->CheckBrowseMode();
          if (pendingRecNo_ >= 1 && pendingRecNo_ != barRecNo_) set->SetRecNo(pendingRecNo_);
        }
      });
      break;
  }
}

void TDBGrid::Apply(const TDBGridProps& p) {
  ApplyPlacement(*this, p);
  if (p.Options) SetOptions(*p.Options);
  if (p.ReadOnly) SetReadOnly(*p.ReadOnly);
  if (p.DefaultDrawing) SetDefaultDrawing(*p.DefaultDrawing);
  if (p.DefaultRowHeight) SetDefaultRowHeight(*p.DefaultRowHeight);
  if (p.TitleRowHeight) SetTitleRowHeight(*p.TitleRowHeight);
  if (p.BorderStyle) SetBorderStyle(*p.BorderStyle);
  if (p.Ctl3D) SetCtl3D(*p.Ctl3D);
  if (p.ScrollBars) SetScrollBars(*p.ScrollBars);
  if (p.FixedColor) SetFixedColor(*p.FixedColor);
  if (p.TitleFont.Given()) p.TitleFont.ApplyTo(titleFont_);
  for (const TColumnProps& c : p.Columns) columns_.Add(c);
  ApplyControlProps(*this, p);
  if (p.DataSource != nullptr) SetDataSource(p.DataSource);
  SetHandler(OnDrawColumnCell, p.OnDrawColumnCell);
  SetHandler(OnCellClick, p.OnCellClick);
  SetHandler(OnColExit, p.OnColExit);
}

}  // namespace platform::vcl

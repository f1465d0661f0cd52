/*
 * Shows a dataset's records as grid rows and turns keys, mouse and scroll bar into moves of its
 * current record. The grid stores no records: its link holds a window of as many as whole rows
 * fit, and UpdateLayout derives the base grid's counts, sizes and focus from columns, options and
 * that window. Dataset events come in through TGridDataLink and lead to a new binding, a new
 * layout or a mere repaint. Vertical moves only call the dataset, whose events then bring the grid
 * up to date. A paint makes each row's record active in turn, and row heights set during it wait
 * until it is over.
 */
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
  explicit FlagScope(bool& flag) : LFlag(flag), FWas(flag) { LFlag = true; }
  // Puts back the former value rather than false, so an inner scope does not end an outer one.
  ~FlagScope() { LFlag = FWas; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& LFlag;
  bool FWas;
};

// The x of a text in a cell: 2 px inside the cell on the aligned side.
int32_t AlignedX(const TRect& r, int32_t textWidth, TAlignment alignment) {
  // In a cell from 10 to 110, a text 40 wide starts at 12 on the left, at 40 centred and at 68 on
  // the right.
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
  explicit TGridDataLink(TDBGrid& grid) : LGrid(grid) {}
  const char* ClassName() const override { return "TGridDataLink"; }

 protected:
  // The events differ in cost: opening, closing and layout changes bind the columns again, data
  // changes and scrolls only redo the layout, and a change within the record or of the edit state
  // just repaints. The scroll distance is not used, as the whole window is drawn anew.
  void ActiveChanged() override { LGrid.LinkActive(); }
  void DataSetChanged() override { LGrid.DataChanged(); }
  void DataSetScrolled(int32_t) override { LGrid.DataChanged(); }
  void LayoutChanged() override { LGrid.LinkLayoutChanged(); }
  void RecordChanged(TField*) override { LGrid.RecordChanged(); }
  void EditingChanged() override { LGrid.RecordChanged(); }

 private:
  TDBGrid& LGrid;
};

// --- TColumnTitle

TColumnTitle::TColumnTitle(TColumn& column) : LColumn(column) {
  FFont.OnChange = [this] {
    // A change from outside FollowGridFont marks the font as the title's own, and the grid's title
    // font no longer overrides it.
    if (!FFollowing) FFontGiven = true;
    LColumn.Grid().Invalidate();
  };
}

std::u16string TColumnTitle::Caption() const {
  // A caption that was set wins even when empty; next comes the bound field's label, and the field
  // name stands in while there is no field.
  if (FCaption) return *FCaption;
  if (const TField* f = LColumn.Field()) return f->DisplayLabel();
  return LColumn.FieldName();
}

void TColumnTitle::SetCaption(std::u16string caption) {
  // An unset caption equals no text, so setting the very text now shown still fixes it against
  // later changes of the field's label.
  if (FCaption == caption) return;
  FCaption = std::move(caption);
  LColumn.Grid().Invalidate();
}

void TColumnTitle::SetAlignment(TAlignment alignment) {
  if (alignment == FAlignment) return;
  FAlignment = alignment;
  LColumn.Grid().Invalidate();
}

void TColumnTitle::FollowGridFont(const TFont& font) {
  if (FFontGiven) return;
  // Tells the font's OnChange that this change is the grid's, so the title keeps following.
  FlagScope following(FFollowing);
  FFont.Assign(font);
}

// --- TColumn

TColumn::TColumn(TDBGrid& grid, std::u16string fieldName)
    : LGrid(grid), FFieldName(std::move(fieldName)), FTitle(*this) {
  // Written directly, since SetWidth would lay out the grid while this column is not yet in its
  // list.
  FWidth = grid.DefaultColWidth();
  FFont.OnChange = [this] {
    if (!FFollowing) FFontGiven = true;
    LGrid.Invalidate();
  };
  FollowGridFont(grid.Font());
  FTitle.FollowGridFont(grid.TitleFont());
}

int32_t TColumn::Index() const {
  const TDBGridColumns& columns = LGrid.Columns();
  // Found by address; a column still under construction is not in the list and gets -1.
  for (int32_t i = 0; i < columns.Count(); ++i) {
    if (columns.Items(i) == this) return i;
  }
  return -1;
}

void TColumn::SetFieldName(std::u16string name) {
  if (name == FFieldName) return;
  FFieldName = std::move(name);
  LGrid.BindColumns();
  LGrid.LayoutChanged();
}

void TColumn::SetWidth(int32_t width) {
  // Zero is the least width a column can be given; UpdateLayout keeps -1 for hidden columns.
  width = std::max(width, 0);
  if (width == FWidth) return;
  FWidth = width;
  Changed();
}

void TColumn::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible;
  Changed();
}

void TColumn::SetAlignment(TAlignment alignment) {
  if (alignment == FAlignment) return;
  FAlignment = alignment;
  LGrid.Invalidate();
}

TColor TColumn::Color() const {
  // Until a colour is set the column follows the grid's. Setting one equal to the grid's still
  // pins it.
  return FColor.value_or(LGrid.Color());
}

void TColumn::SetColor(TColor color) {
  if (FColor == color) return;
  FColor = color;
  LGrid.Invalidate();
}

void TColumn::Changed() {
  LGrid.LayoutChanged();
}

void TColumn::FollowGridFont(const TFont& font) {
  if (FFontGiven) return;
  FlagScope following(FFollowing);
  FFont.Assign(font);
}

void TColumn::Apply(const TColumnProps& p) {
  // When Add calls this, the constructor has already taken the same name and SetFieldName returns
  // at once.
  if (!p.FieldName.empty()) SetFieldName(p.FieldName);
  if (p.Width) SetWidth(*p.Width);
  if (p.Visible) SetVisible(*p.Visible);
  if (p.Alignment) SetAlignment(*p.Alignment);
  if (p.Color) SetColor(*p.Color);
  if (p.Font.Given()) p.Font.ApplyTo(FFont);
  if (p.Title.Caption) FTitle.SetCaption(*p.Title.Caption);
  if (p.Title.Alignment) FTitle.SetAlignment(*p.Title.Alignment);
  if (p.Title.Font.Given()) p.Title.Font.ApplyTo(FTitle.Font());
}

// --- TDBGridColumns

TColumn* TDBGridColumns::Add(const TColumnProps& props) {
  // The first column added by hand drops those made from the dataset's fields, and with them any
  // pointers held to them. From here on BindColumns keeps the list and only looks up its fields.
  if (!FCustomized) {
    FItems.clear();
    FCustomized = true;
  }
  FItems.push_back(std::make_unique<TColumn>(LGrid, props.FieldName));
  TColumn* c = FItems.back().get();
  // The column is already in the list, so the layouts that its setters cause count it; its field
  // is bound just after.
  c->Apply(props);
  LGrid.BindColumns();
  LGrid.LayoutChanged();
  return c;
}

void TDBGridColumns::Clear() {
  FItems.clear();
  // Returns the grid to automatic columns: with an open dataset BindColumns fills the list again
  // at once from the visible fields.
  FCustomized = false;
  LGrid.BindColumns();
  LGrid.LayoutChanged();
}

// --- TDBGrid

TDBGrid::TDBGrid(TComponent* owner)
    : TCustomGrid(owner), FLink(std::make_unique<TGridDataLink>(*this)), FColumns(*this) {
  // The font is copied before its handler is set, so this first assignment tells nobody.
  FTitleFont.Assign(Font());
  FTitleFont.OnChange = [this] {
    for (const auto& c : FColumns.FItems) c->FTitle.FollowGridFont(FTitleFont);
    Invalidate();
  };
  // The base method is named because the grid's own would also lay out; the single UpdateLayout
  // below does that.
  TCustomGrid::SetDefaultRowHeight(24);
  UpdateLayout();
}

TDBGrid::~TDBGrid() {
  // From here on the link's handlers and UpdateLayout return at once.
  FDestroying = true;
  // The link goes first: no event of the data source reaches a grid being
  // destroyed.
  FLink.reset();
  FTitleFont.OnChange = nullptr;
}

TDataSource* TDBGrid::DataSource() const {
  return FLink->DataSource();
}

void TDBGrid::SetDataSource(TDataSource* source) {
  if (source == FLink->DataSource()) return;
  FLink->SetDataSource(source);
  // From one open dataset to another the link stays active and tells
  // nothing.
  LinkActive();
}

TDataSet* TDBGrid::ActiveDataSet() const {
  // The null test serves the time after the destructor has reset the link.
  return FLink != nullptr && FLink->Active() ? FLink->DataSet() : nullptr;
}

void TDBGrid::SetOptions(TDBGridOptions options) {
  if (options == FOptions) return;
  // FHeights is keyed by grid row, title included: with a title row key 3 is the third record's
  // row, without one the fourth's.
  const bool titles = ((options ^ FOptions) & dgTitles) != 0;
  FOptions = options;
  // The title row comes or goes: the heights set for rows on screen were
  // counted with it.
  if (titles) FHeights.clear();
  LayoutChanged();
}

void TDBGrid::SetSelectedIndex(int32_t index) {
  // With no columns the index rests at 0, which is why SelectedField checks it against the count.
  // Unlike MoveColumn, this does not run OnColExit.
  index = std::clamp(index, 0, std::max(0, FColumns.Count() - 1));
  if (index == FSelectedIndex) return;
  FSelectedIndex = index;
  ShowColumn(index);
  UpdateLayout();
}

TField* TDBGrid::SelectedField() const {
  if (FSelectedIndex >= FColumns.Count()) return nullptr;
  return FColumns.Items(FSelectedIndex)->Field();
}

// --- heights

int32_t TDBGrid::HeightOfRow(int32_t row) const {
  if (row < TitleOffset()) return FTitleHeight;
  const auto it = FHeights.find(row);
  return it != FHeights.end() ? it->second : DefaultRowHeight();
}

// Counts the rows that fit whole below the title; the line under the last one may fall outside.
// With extent 200, a title and rows of 24 and lines of 1, y starts at 25, the seventh row ends at
// 199 and the eighth does not fit, so the result is 7. It is never below 1, so that even a tiny
// grid has a window and a page to move by.
int32_t TDBGrid::FitRows(int32_t extent) const {
  const int32_t line = RowLineWidth();
  const int32_t title = TitleOffset();
  int32_t y = title != 0 ? FTitleHeight + line : 0;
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
  // A draw handler may set heights, and a new layout would change the rows under the paint in
  // progress, so the value is held. It is compared with the one already held, if any: a handler
  // that sets the same height at every paint then causes no further paint.
  if (Painting()) {
    if (h == FPendingDefaultHeight.value_or(DefaultRowHeight())) return;
    FPendingDefaultHeight = h;
    return;
  }
  if (h == DefaultRowHeight()) return;
  // A new default height overrides the heights of single rows.
  FHeights.clear();
  TCustomGrid::SetDefaultRowHeight(h);
  LayoutChanged();
}

void TDBGrid::SetRowHeights(int32_t row, int32_t h) {
  h = std::max(h, 0);
  if (row < 0) return;
  if (Painting()) {
    const auto pending = FPendingHeights.find(row);
    // Compared with the height this row is going to have. If 30 is held for a row of 24, setting
    // 24 is noted too, and ApplyPending then finds nothing to change.
    if (h == (pending != FPendingHeights.end() ? pending->second : HeightOfRow(row))) return;
    FPendingHeights[row] = h;
    return;
  }
  if (h == HeightOfRow(row)) return;
  if (row < TitleOffset()) {
    FTitleHeight = h;
  } else {
    // Heights belong to places on the screen, not to records: when the dataset scrolls, the row
    // keeps its height and shows another record.
    FHeights[row] = h;
  }
  LayoutChanged();
}

void TDBGrid::SetTitleRowHeight(int32_t h) {
  h = std::max(h, 0);
  if (h == FTitleHeight) return;
  FTitleHeight = h;
  LayoutChanged();
}

void TDBGrid::ApplyPending() {
  FPendingPosted = false;
  // The held values are moved out first, so the setters work on cleared members. The default
  // height goes before the single rows, because setting it clears FHeights and would wipe them
  // out.
  const std::optional<int32_t> defaultHeight = std::exchange(FPendingDefaultHeight, std::nullopt);
  const std::map<int32_t, int32_t> heights = std::exchange(FPendingHeights, {});
  if (defaultHeight) SetDefaultRowHeight(*defaultHeight);
  for (const auto& [row, h] : heights) SetRowHeights(row, h);
}

void TDBGrid::PaintDone() {
  FDrawingRow = -1;
  FPaintActive = -1;
  // At most one call is under way at a time; heights held by further paints before it runs are
  // applied by the same call.
  if (FPendingPosted || (!FPendingDefaultHeight && FPendingHeights.empty())) return;
  FPendingPosted = true;
  Post([this] { ApplyPending(); });
}

// --- binding and layout

void TDBGrid::BindColumns() {
  TDataSet* d = ActiveDataSet();
  // Automatic columns are made afresh at each binding, so widths or pointers kept from former ones
  // are lost. While the dataset is closed this list is empty; columns added by hand stay, with a
  // null field.
  if (!FColumns.FCustomized) {
    FColumns.FItems.clear();
    if (d != nullptr) {
      for (int32_t i = 0; i < d->FieldCount(); ++i) {
        const TField* f = d->Fields(i);
        if (f->Visible()) FColumns.FItems.push_back(std::make_unique<TColumn>(*this, f->FieldName()));
      }
    }
  }
  for (const auto& c : FColumns.FItems) {
    c->LField = d != nullptr && !c->FFieldName.empty() ? d->FindField(c->FFieldName) : nullptr;
  }
  // The list may have shrunk: index 5 with three columns left becomes 2.
  FSelectedIndex = std::clamp(FSelectedIndex, 0, std::max(0, FColumns.Count() - 1));
}

void TDBGrid::LayoutChanged() {
  // A new layout may report a paint fault again.
  FFaultShown = false;
  UpdateLayout();
}

void TDBGrid::UpdateLayout() {
  // The setters and the link can call back into the grid; such a nested call returns here, and the
  // outer run goes on to read the counts itself.
  if (FDestroying || FInLayout) return;
  {
    FlagScope layout(FInLayout);
    // Grid columns are data columns shifted by the indicator, and grid rows are records shifted by
    // the title.
    const int32_t ind = IndicatorOffset();
    SetColCount(ind + FColumns.Count());
    SetFixedCols(ind);
    if (ind != 0) SetColWidths(0, kIndicatorWidth);
    for (int32_t i = 0; i < FColumns.Count(); ++i) {
      const TColumn* c = FColumns.Items(i);
      SetColWidths(ind + i, c->Visible() ? c->Width() : -1);
    }
    SetGridLines((FOptions & dgColLines) != 0, (FOptions & dgRowLines) != 0);

    // The window: as many records as whole rows fit, read only once the
    // grid has a widget to show them on.
    FWindowRows = VisibleRowCount();
    if (FWidget != nullptr) FLink->SetBufferCount(FWindowRows);
    TDataSet* d = ActiveDataSet();
    const int32_t records = d != nullptr ? FLink->RecordCount() : 0;
    const int32_t title = TitleOffset();
    // An open dataset without records keeps one blank row, a closed one none. With a title, 3
    // records give 4 rows.
    const int32_t rows = title + (d != nullptr ? std::max(1, records) : 0);
    SetRowCount(rows);
    SetFixedRows(title);
    // The base method is named: the grid's own would record each height as set by hand and lay out
    // again.
    for (int32_t r = 0; r < rows; ++r) TCustomGrid::SetRowHeights(r, HeightOfRow(r));
    // The base grid stays at its first data row; the dataset scrolls its window instead.
    SetTopRow(title);
    const int32_t active = d != nullptr && records > 0 ? FLink->ActiveRecord() : 0;
    FocusCell(ind + FSelectedIndex, title + active);
    SyncBar();
  }
  Invalidate();
}

void TDBGrid::SyncBar() {
  // A count of 0 is within any window, so VerticalScrollInfo then gives the bar at rest.
  FBarCount = 0;
  FBarRecNo = 0;
  TDataSet* d = ActiveDataSet();
  if (FWidget != nullptr && d != nullptr) {
    try {
      FBarCount = d->RecordCount();
      FBarRecNo = d->RecNo();
    } catch (...) {
      // A dataset that cannot count (closing, damaged) shows the bar at rest;
      // the paint that reads its records reports the fault.
      FBarCount = FBarRecNo = 0;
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
  if (FBarCount <= FWindowRows) return {.Min = 1, .Max = 1, .Page = 1, .Position = 1};
  // 500 records in a window of 20 with the 37th current give Max 500, Page 20 and Position 37. A
  // record number below 1 is shown as 1.
  return {.Min = 1, .Max = FBarCount, .Page = FWindowRows, .Position = std::clamp(FBarRecNo, 1, FBarCount)};
}

void TDBGrid::LinkActive() {
  if (FDestroying) return;
  BindColumns();
  LayoutChanged();
}

void TDBGrid::LinkLayoutChanged() {
  if (FDestroying) return;
  BindColumns();
  LayoutChanged();
}

void TDBGrid::DataChanged() {
  if (FDestroying) return;
  FFaultShown = false;
  UpdateLayout();
}

void TDBGrid::RecordChanged() {
  if (FDestroying) return;
  FFaultShown = false;
  // Neither the number of records nor the current row is taken to have changed, so no layout is
  // needed.
  Invalidate();
}

void TDBGrid::ApplyToWidget() {
  if (Painting()) return;
  TCustomGrid::ApplyToWidget();
  // Once there is a widget, UpdateLayout can ask the link for a window of records, which it holds
  // back before.
  UpdateLayout();
}

void TDBGrid::BoundsChanged(bool resized) {
  TCustomGrid::BoundsChanged(resized);
  if (resized) UpdateLayout();
}

void TDBGrid::FontChanged() {
  TCustomGrid::FontChanged();
  // Only columns without a font of their own take the new one; the titles follow FTitleFont
  // instead.
  for (const auto& c : FColumns.FItems) c->FollowGridFont(Font());
  Invalidate();
}

bool TDBGrid::Frozen() const {
  const TDataSet* d = FLink != nullptr ? FLink->DataSet() : nullptr;
  return d != nullptr && d->ControlsDisabled();
}

// --- painting

void TDBGrid::Paint(TCanvas& canvas) {
  // Each row is drawn with its record made the active one.
  const TActiveRecordScope records(*FLink);
  const TDataSet* d = ActiveDataSet();
  // Kept apart because drawing changes the link's active record row by row. The value -1 matches
  // no row, so the blank row of an empty dataset has neither arrow nor highlight.
  FPaintActive = d != nullptr && !d->IsEmpty() ? records.Active() : -1;
  TCustomGrid::Paint(canvas);
}

void TDBGrid::DrawCell(int32_t col, int32_t row, const TRect& rect, TGridDrawState) {
  FDrawingRow = row;
  // The methods below take data coordinates: with an indicator and a title row, grid column 3 and
  // row 5 are data column 2 and data row 4.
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
  const TColumn* column = FColumns.Items(dataCol);
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = FixedColor();
  canvas.Font.Assign(column->Title().Font());
  const std::u16string caption = SingleLine(column->Title().Caption());
  // The width is measured only after the title's font is on the canvas.
  const int32_t x = AlignedX(rect, canvas.TextWidth(caption), column->Title().Alignment());
  canvas.TextRect(rect, x, rect.Top + 2, caption);
}

void TDBGrid::DrawIndicator(int32_t dataRow, const TRect& rect) {
  TCanvas& canvas = Canvas();
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = FixedColor();
  canvas.FillRect(rect);
  if (dataRow != FPaintActive) return;
  // The current record: an arrow while browsing, a bar while editing.
  canvas.Brush.Color = clWindowText;
  const int32_t cx = rect.Left + rect.Width() / 2;
  const int32_t cy = rect.Top + rect.Height() / 2;
  const TDataSet* d = ActiveDataSet();
  if (d != nullptr && (d->State() == dsEdit || d->State() == dsInsert)) {
    canvas.FillRect(Rect(cx - 1, cy - 4, cx + 1, cy + 5));
    return;
  }
  // Four columns of 7, 5, 3 and 1 px make an arrow pointing right.
  for (int32_t i = 0; i < 4; ++i) canvas.FillRect(Rect(cx - 2 + i, cy - 3 + i, cx - 1 + i, cy + 4 - i));
}

void TDBGrid::DrawDataCell(int32_t dataCol, int32_t dataRow, const TRect& rect) {
  TDataSet* d = ActiveDataSet();
  if (d == nullptr) return;
  TColumn* column = FColumns.Items(dataCol);
  TCanvas& canvas = Canvas();
  // From here until the next cell the fields read this row's record, for the default drawing and
  // the handler alike.
  FLink->SetActiveRecord(dataRow);
  TGridDrawState state = 0;
  // With row selection each cell of the current row is selected, otherwise only the one in the
  // selected column.
  if (dataRow == FPaintActive && ((FOptions & dgRowSelect) != 0 || dataCol == FSelectedIndex)) {
    state |= gdSelected;
    if (Focused()) state |= gdFocused;
  }
  // The highlight is narrower than the state: without focus and without dgAlwaysShowSelection the
  // cell looks plain, yet the handler still gets gdSelected.
  const bool highlight = (state & gdSelected) != 0 && (Focused() || (FOptions & dgAlwaysShowSelection) != 0);
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = highlight ? clHighlight : column->Color();
  canvas.Font.Assign(column->Font());
  if (highlight) canvas.Font.SetColor(clHighlightText);
  // Brush, font and pen are set for each cell, so what a handler changed in one does not carry
  // over to the next.
  canvas.Pen = TPen{};
  canvas.FillRect(rect);
  try {
    // The handler comes second and can draw over the default text; with DefaultDrawing off it gets
    // the filled, empty cell.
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
  // Drawn with the brush and font the canvas has now, so a handler's changes to them take effect
  // if it calls this itself.
  const std::u16string text = SingleLine(f->DisplayText());
  const int32_t x = AlignedX(rect, canvas.TextWidth(text), column->Alignment());
  canvas.TextRect(rect, x, rect.Top + 2, text);
}

void TDBGrid::PaintFault() noexcept {
  // The first fault goes to the dialog after the paint; the rest of the
  // cells are drawn, and nothing asks for another paint.
  if (FFaultShown) return;
  // Cleared by the next layout, data or record change, after which a fault is reported again.
  FFaultShown = true;
  PaintException();
}

// --- moves

void TDBGrid::MoveBy(int32_t distance) {
  TDataSet* d = ActiveDataSet();
  if (d == nullptr || distance == 0) return;
  d->MoveBy(distance);
}

int32_t TDBGrid::StepColumn(int32_t from, int32_t direction) const {
  // The search starts beside from, which may itself lie just outside the list. With column 1 of 0
  // to 3 hidden, a step right from 0 gives 2, and one from 3 gives -1. The direction must be 1 or
  // -1.
  for (int32_t i = from + direction; i >= 0 && i < FColumns.Count(); i += direction) {
    if (FColumns.Items(i)->Visible()) return i;
  }
  return -1;
}

void TDBGrid::MoveColumn(int32_t to) {
  // This also takes the -1 of StepColumn, so a step past either end does nothing.
  if (to < 0 || to >= FColumns.Count() || to == FSelectedIndex) return;
  // Runs while the column being left is still selected. The handler may change the columns, hence
  // the second clamp below.
  if (OnColExit) OnColExit(this);
  FSelectedIndex = std::clamp(to, 0, std::max(0, FColumns.Count() - 1));
  ShowColumn(FSelectedIndex);
  UpdateLayout();
}

void TDBGrid::ShowColumn(int32_t index) {
  const int32_t col = IndicatorOffset() + index;
  if (col >= ColCount() || ColWidths(col) < 0) return;
  // A column to the left becomes the leftmost at once. One to the right is reached a column at a
  // time until its right edge is in view, or until it is the leftmost itself, which ends the loop
  // for a column wider than the view.
  if (col < LeftCol()) SetLeftCol(col);
  while (col > LeftCol() &&
         (CellRect(col, FixedRows()).Width() == 0 || CellRect(col, FixedRows()).Right > CellsWidth())) {
    SetLeftCol(LeftCol() + 1);
  }
}

int32_t TDBGrid::ResizeEdgeAt(int32_t x, int32_t y, int32_t& left) const {
  if ((FOptions & dgColumnResize) == 0 || (FOptions & dgTitles) == 0 || y < 0 || y >= FTitleHeight) return -1;
  const int32_t ind = IndicatorOffset();
  for (const auto& [col, at] : VisibleCols()) {
    if (col < ind) continue;
    // A column at 100 with width 60 is caught from x 158 to 162, and left becomes 100. Without a
    // hit left is not written.
    const int32_t edge = at + ColWidths(col);
    if (x >= edge - 2 && x <= edge + 2) {
      left = at;
      return col - ind;
    }
  }
  return -1;
}

void TDBGrid::MouseDown(TMouseButton button, TShiftState, int32_t x, int32_t y) {
  FPressedCell = {};
  if (button != mbLeft) return;
  int32_t left = 0;
  const int32_t edge = ResizeEdgeAt(x, y, left);
  if (edge >= 0) {
    FResizing = edge;
    FResizeLeft = left;
    return;
  }
  TDataSet* d = ActiveDataSet();
  const TGridCoord cell = MouseCoord(x, y);
  if (d == nullptr || cell.X < 0 || cell.Y < TitleOffset()) return;
  const int32_t ind = IndicatorOffset();
  // The column changes before the record, so OnColExit still sees the record being left.
  if (cell.X >= ind && (FOptions & dgRowSelect) == 0) MoveColumn(cell.X - ind);
  // The move is relative to the current row: a click on grid row 5 below a title, with record 2 of
  // the window active, moves by 2.
  if (!d->IsEmpty()) MoveBy(cell.Y - TitleOffset() - FLink->ActiveRecord());
  FPressedCell = cell;
}

void TDBGrid::MouseMove(TShiftState, int32_t x, int32_t y) {
  if (FResizing >= 0) {
    // The width runs from the left edge noted at the press and stays at least 1, so dragging does
    // not make it 0. The columns may have changed since the press, hence the check of the index.
    if (FResizing < FColumns.Count()) FColumns.Items(FResizing)->SetWidth(std::max(1, x - FResizeLeft));
    return;
  }
  int32_t left = 0;
  const bool onEdge = ResizeEdgeAt(x, y, left) >= 0;
  if (onEdge == FResizeCursor) return;
  FResizeCursor = onEdge;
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
  if (FResizing >= 0) {
    // The release that ends a resize is no click on a cell.
    FResizing = -1;
    return;
  }
  const TGridCoord pressed = std::exchange(FPressedCell, TGridCoord{});
  // A click counts only when button down and up fall in the same cell, and not in the indicator.
  if (pressed.X < IndicatorOffset() || !(MouseCoord(x, y) == pressed)) return;
  const int32_t index = pressed.X - IndicatorOffset();
  if (OnCellClick && index < FColumns.Count()) OnCellClick(FColumns.Items(index));
}

bool TDBGrid::MouseWheel(TShiftState, int32_t delta) {
  if (ActiveDataSet() == nullptr) return false;
  // Fine-grained wheels send parts of a notch of 120, which add up here: three deltas of 50 make
  // one notch and leave 30. A positive delta moves towards the first record.
  FWheelRest += delta;
  const int32_t notches = FWheelRest / 120;
  FWheelRest -= notches * 120;
  MoveBy(-notches);
  return true;
}

bool TDBGrid::WantsKey(uint16_t key, TShiftState) const {
  // Must agree with the Tab case in KeyDown: the grid asks for the key only when it would use it.
  return key == 9 && (FOptions & dgTabs) != 0 && (FOptions & dgRowSelect) == 0;
}

void TDBGrid::KeyDown(uint16_t& key, TShiftState shift) {
  TDataSet* d = ActiveDataSet();
  if (d == nullptr) return;
  const bool ctrl = (shift & ssCtrl) != 0;
  const bool cells = (FOptions & dgRowSelect) == 0;
  switch (key) {
    case 38:  // up
      MoveBy(-1);
      break;
    case 40:  // down; at the last record nothing (no record is added)
      MoveBy(1);
      break;
    case 33:  // page up
      MoveBy(-FWindowRows);
      break;
    case 34:  // page down
      MoveBy(FWindowRows);
      break;
    case 36:  // home
      if (ctrl || !cells) {
        d->First();
      } else if (FColumns.Count() > 0) {
        // StepColumn starts beside its argument, so column 0 is tested on its own; End does the
        // same with the last column.
        MoveColumn(FColumns.Items(0)->Visible() ? 0 : StepColumn(0, 1));
      }
      break;
    case 35:  // end
      if (ctrl || !cells) {
        d->Last();
      } else if (FColumns.Count() > 0) {
        const int32_t last = FColumns.Count() - 1;
        MoveColumn(FColumns.Items(last)->Visible() ? last : StepColumn(last, -1));
      }
      break;
    case 37:  // left
    case 39:  // right
      // Returning leaves the key as it came, while reaching the end of the method sets it to 0 and
      // marks it as used.
      if (!cells) return;
      MoveColumn(StepColumn(FSelectedIndex, key == 37 ? -1 : 1));
      break;
    case 9: {  // tab: the next column, on from the last to the next row's first
      if (!cells || (FOptions & dgTabs) == 0) return;
      const int32_t direction = (shift & ssShift) != 0 ? -1 : 1;
      const int32_t next = StepColumn(FSelectedIndex, direction);
      if (next >= 0) {
        MoveColumn(next);
      } else {
        // Starts just outside the list to find the far end: with four visible columns Tab on the
        // last gives 0 and Shift+Tab on the first gives 3.
        const int32_t wrapped = StepColumn(direction > 0 ? -1 : FColumns.Count(), direction);
        // The column wraps only if the dataset did move, so Tab in the last cell of the last
        // record stays there.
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
  // Sideways the base grid scrolls its columns; vertically the bar moves the dataset's current
  // record.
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
      MoveBy(-FWindowRows);
      break;
    case scPageDown:
      MoveBy(FWindowRows);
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
      FPendingRecNo = position;
      if (FThumbPosted) break;
      FThumbPosted = true;
      Post([this] {
        // Cleared before the move, so a move that throws does not block later drags.
        FThumbPosted = false;
        // Asked for again, as the dataset may have closed since the thumb was dragged.
        if (TDataSet* set = ActiveDataSet()) {
          set->CheckBrowseMode();
          // Compared after CheckBrowseMode, which may end an edit and so change the current
          // position. A thumb back at the current record moves nothing.
          if (FPendingRecNo >= 1 && FPendingRecNo != FBarRecNo) set->SetRecNo(FPendingRecNo);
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
  if (p.TitleFont.Given()) p.TitleFont.ApplyTo(FTitleFont);
  // Columns are appended, so applying the same props twice adds them twice. They come before the
  // source, so that its binding finds a list made by hand and creates no automatic columns.
  for (const TColumnProps& c : p.Columns) FColumns.Add(c);
  ApplyControlProps(*this, p);
  if (p.DataSource != nullptr) SetDataSource(p.DataSource);
  SetHandler(OnDrawColumnCell, p.OnDrawColumnCell);
  SetHandler(OnCellClick, p.OnCellClick);
  SetHandler(OnColExit, p.OnColExit);
}

}  // namespace platform::vcl

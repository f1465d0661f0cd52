/*
 * Binds text, memo and button controls to a dataset through links that call back when its state
 * changes. A field link resolves its field by name, then fires OnDataChange; the text control
 * answers by repainting and reads the field only while painting, whereas the memo copies the
 * field's text into its lines. The navigator's link does one thing, which is to recompute which
 * buttons are enabled, and a click travels the other way, from the button through BtnClick to the
 * dataset. The Apply methods set what their props give and leave the rest of the bindings as they
 * were.
 */
#include "platform/dbctrls/DBCtrls.h"

#include <algorithm>

#include "platform/vcl/EventLoop.h"

namespace platform::vcl {

// Blanks replace control characters one for one, so the length stays the same: a tab gives one
// blank, a CR LF pair two.
std::u16string SingleLine(std::u16string_view text) {
  std::u16string line(text);
  for (char16_t& c : line) {
    if (c < u' ') c = u' ';
  }
  return line;
}

// --- TActiveRecordScope

TActiveRecordScope::TActiveRecordScope(TDataLink& link) : FLink(link), FActive(link.ActiveRecord()) {}

// The dataset may have closed or gone while the scope was open; there is then no row to put back.
// Otherwise the row is restored first, and the dataset is then told that its cursor may stand
// elsewhere.
TActiveRecordScope::~TActiveRecordScope() {
  TDataSet* d = FLink.DataSet();
  if (d == nullptr || !FLink.Active()) return;
  FLink.SetActiveRecord(FActive);
  d->CursorPosChanged();
}

// --- TFieldDataLink

void TFieldDataLink::SetFieldName(std::u16string name) {
  // The comparison is exact, so a name that differs only in letter case binds and notifies again.
  if (name == FFieldName) return;
  FFieldName = std::move(name);
  Bind();
  Changed();
}

// The field belongs to the dataset, so the pointer is looked up again at each opening, closing or
// layout change and never kept across one.
void TFieldDataLink::Bind() {
  TDataSet* d = DataSet();
  LField = Active() && d != nullptr && !FFieldName.empty() ? d->FindField(FFieldName) : nullptr;
}

void TFieldDataLink::Changed() {
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::ActiveChanged() {
  // Binding comes before the notice, because the handlers read Field() at once and would otherwise
  // meet the field of the former layout.
  Bind();
  Changed();
}

void TFieldDataLink::LayoutChanged() {
  Bind();
  Changed();
}

void TFieldDataLink::RecordChanged(TField* field) {
  // A null field stands for the whole record and passes even when no field is bound; a change to
  // some other field is dropped.
  if (field == nullptr || field == LField) Changed();
}

// --- TDBText

TDBText::TDBText(TComponent* owner) : TGraphicControl(owner), FLink(std::make_unique<TFieldDataLink>()) {
  SetBounds(0, 0, 65, 17);
  SetTextRole(trByCode);
  // A repaint is enough, since no text is cached: Paint asks FieldText for it each time.
  FLink->OnDataChange = [this] { Invalidate(); };
}

TDBText::~TDBText() = default;

TDataSource* TDBText::DataSource() const {
  return FLink->DataSource();
}

void TDBText::SetDataSource(TDataSource* source) {
  FLink->SetDataSource(source);
}

const std::u16string& TDBText::DataField() const {
  return FLink->FieldName();
}

void TDBText::SetDataField(std::u16string name) {
  FLink->SetFieldName(std::move(name));
}

TField* TDBText::Field() const {
  return FLink->Field();
}

void TDBText::SetTransparent(bool on) {
  if (on == FTransparent) return;
  FTransparent = on;
  Invalidate();
}

void TDBText::SetAlignment(TAlignment alignment) {
  if (alignment == FAlignment) return;
  FAlignment = alignment;
  Invalidate();
}

std::u16string TDBText::FieldText() const {
  const TField* f = FLink->Field();
  return f != nullptr ? SingleLine(f->DisplayText()) : std::u16string();
}

void TDBText::Paint(TCanvas& canvas) {
  const TRect r = ClientRect();
  if (!FTransparent) {
    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = Color();
    canvas.FillRect(r);
  }
  const std::u16string text = FieldText();
  if (text.empty()) return;
  int32_t x = 0;
  if (FAlignment != taLeftJustify) {
    // In bounds 65 wide, a text of 25 leaves room 40: x is 40 when right-aligned and 20 when
    // centred. A text wider than the bounds makes room negative, so x lies left of the control.
    const int32_t room = r.Width() - canvas.TextWidth(text);
    x = FAlignment == taRightJustify ? room : room / 2;
  }
  // The clear brush keeps the text from painting a background of its own over what shows through a
  // transparent control.
  canvas.Brush.Style = bsClear;
  canvas.TextRect(r, x, 0, text);
}

void TDBText::Apply(const TDBTextProps& p) {
  ApplyPlacement(*this, p);
  // A null source or an unset option means "leave as it is", so props cannot detach a control from
  // its source.
  if (p.DataSource != nullptr) SetDataSource(p.DataSource);
  if (p.DataField) SetDataField(*p.DataField);
  if (p.Transparent) SetTransparent(*p.Transparent);
  if (p.Alignment) SetAlignment(*p.Alignment);
  ApplyControlProps(*this, p);
}

// --- TDBMemo

TDBMemo::TDBMemo(TComponent* owner) : TMemo(owner), FLink(std::make_unique<TFieldDataLink>()) {
  SetReadOnly(true);
  SetTextRole(trByCode);
  FLink->OnDataChange = [this] { Load(); };
}

TDBMemo::~TDBMemo() = default;

TDataSource* TDBMemo::DataSource() const {
  return FLink->DataSource();
}

void TDBMemo::SetDataSource(TDataSource* source) {
  FLink->SetDataSource(source);
}

const std::u16string& TDBMemo::DataField() const {
  return FLink->FieldName();
}

void TDBMemo::SetDataField(std::u16string name) {
  FLink->SetFieldName(std::move(name));
}

TField* TDBMemo::Field() const {
  return FLink->Field();
}

void TDBMemo::Load() {
  const TField* f = FLink->Field();
  const std::u16string text = f != nullptr ? f->AsString() : std::u16string();
  // The field's text goes through a string list so that both sides are compared as Text() gives
  // them, not raw, where line breaks alone could differ. Lines that are already right are not set
  // again; without a field the text is empty and the memo is cleared.
  TStringList fresh;
  fresh.SetText(text);
  if (fresh.Text() != Lines().Text()) Lines().SetText(text);
}

void TDBMemo::Apply(const TDBMemoProps& p) {
  ApplyPlacement(*this, p);
  if (p.DataSource != nullptr) SetDataSource(p.DataSource);
  if (p.DataField) SetDataField(*p.DataField);
  if (p.WordWrap) SetWordWrap(*p.WordWrap);
  if (p.ScrollBars) SetScrollBars(*p.ScrollBars);
  ApplyControlProps(*this, p);
  // Set last, so the loads that the source and field names above bring about run before this
  // handler is in place.
  SetHandler(OnChange, p.OnChange);
}

// --- TDBNavigator

class TDBNavigator::Link final : public TDataLink {
 public:
  explicit Link(TDBNavigator& navigator) : LNavigator(navigator) {}

 protected:
  // Opening, a change of data and a change of state can each alter Bof, Eof or the open state, so
  // all three lead to the same recomputation.
  void ActiveChanged() override { LNavigator.EnableButtons(); }
  void DataSetChanged() override { LNavigator.EnableButtons(); }
  void EditingChanged() override { LNavigator.EnableButtons(); }

 private:
  TDBNavigator& LNavigator;
};

namespace {

// Indexed by TNavigateBtn, so the order must stay that of the enum.
const char16_t* const kDefaultHints[kNavigateButtonCount] = {u"First record", u"Prior record", u"Next record",
                                                             u"Last record"};

}  // namespace

TNavButton::TNavButton(TDBNavigator& navigator, TNavigateBtn index)
    : TCustomControl(&navigator), LNavigator(navigator), FIndex(index) {
  SetTextRole(trByCode);
  SetShowHint(true);
}

void TNavButton::Click() {
  Guarded([&] { LNavigator.BtnClick(FIndex); });
}

void TNavButton::Paint(TCanvas& canvas) {
  // Down needs the pointer over the button as well: dragging off a pressed button draws it
  // released, and coming back draws it pressed again.
  LNavigator.PaintButton(canvas, FIndex, ClientRect(),
                         {.Enabled = Enabled(), .Hot = MouseInControl(), .Down = Pressed() && MouseInControl()});
}

TDBNavigator::TDBNavigator(TComponent* owner) : TCustomControl(owner), FLink(std::make_unique<Link>(*this)) {
  SetTabStop(true);
  // The buttons must exist before the calls below, which use FButtons without a null check;
  // SetBounds can reach them too, through BoundsChanged.
  for (int32_t i = 0; i < kNavigateButtonCount; ++i) {
    auto* b = new TNavButton(*this, static_cast<TNavigateBtn>(i));  // owned by the navigator
    b->SetParent(this);
    FButtons[static_cast<size_t>(i)] = b;
  }
  FHints.OnChange = [this](TObject*) { HintsChanged(); };
  SetBounds(0, 0, 240, 25);
  LayoutButtons();
  HintsChanged();
  EnableButtons();
}

TDBNavigator::~TDBNavigator() {
  // Stops a late change of the list from calling HintsChanged on a navigator that is being torn
  // down.
  FHints.OnChange = nullptr;
}

TDataSource* TDBNavigator::DataSource() const {
  return FLink->DataSource();
}

void TDBNavigator::SetDataSource(TDataSource* source) {
  FLink->SetDataSource(source);
  // Called here as well, because a switch between two open datasets leaves the link active and
  // brings no event.
  EnableButtons();
}

void TDBNavigator::SetEnabled(bool enabled) {
  TCustomControl::SetEnabled(enabled);
  EnableButtons();
}

void TDBNavigator::EnableButtons() {
  // A closed dataset counts as none, so one null test turns all four buttons off.
  const TDataSet* d = FLink->Active() ? FLink->DataSet() : nullptr;
  const bool upper = Enabled() && d != nullptr && !d->Bof();
  const bool lower = Enabled() && d != nullptr && !d->Eof();
  FButtons[nbFirst]->SetEnabled(upper);
  FButtons[nbPrior]->SetEnabled(upper);
  FButtons[nbNext]->SetEnabled(lower);
  FButtons[nbLast]->SetEnabled(lower);
}

void TDBNavigator::HintsChanged() {
  for (int32_t i = 0; i < kNavigateButtonCount; ++i) {
    // With the hints "" and "Back", the first button keeps "First record", the second shows "Back"
    // and the other two keep their defaults. Lines past the fourth are ignored.
    const bool given = i < FHints.Count() && !FHints.Strings(i).empty();
    FButtons[static_cast<size_t>(i)]->SetHint(given ? FHints.Strings(i) : kDefaultHints[i]);
  }
}

void TDBNavigator::LayoutButtons() {
  const TRect r = ClientRect();
  const int32_t w = r.Width() / kNavigateButtonCount;
  for (int32_t i = 0; i < kNavigateButtonCount; ++i) {
    const int32_t left = i * w;
    // The last button takes what the division leaves over: a width of 242 gives three buttons of
    // 60 and a last one of 62.
    const int32_t width = i == kNavigateButtonCount - 1 ? r.Width() - left : w;
    FButtons[static_cast<size_t>(i)]->SetBounds(left, 0, width, r.Height());
  }
}

void TDBNavigator::BoundsChanged(bool resized) {
  TCustomControl::BoundsChanged(resized);
  if (resized) LayoutButtons();
}

// The enabled state is not consulted, so a call in code moves the dataset even while the button is
// off. OnClick runs without an open dataset too, but not if the move throws.
void TDBNavigator::BtnClick(TNavigateBtn button) {
  if (TDataSet* d = FLink->Active() ? FLink->DataSet() : nullptr) {
    switch (button) {
      case nbFirst:
        d->First();
        break;
      case nbPrior:
        d->Prior();
        break;
      case nbNext:
        d->Next();
        break;
      case nbLast:
        d->Last();
        break;
    }
  }
  if (OnClick) OnClick(this, button);
}

void TDBNavigator::PaintButton(TCanvas& canvas, TNavigateBtn button, const TRect& rect, const TNavButtonState& state) {
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = state.Down ? clBtnShadow : state.Hot ? clBtnHighlight : clBtnFace;
  canvas.FillRect(rect);
  canvas.Brush.Color = clBtnShadow;
  canvas.FrameRect(rect);
  // An arrow of 4 px a side, with a bar before first and after last.
  const TColor ink = state.Enabled ? clBtnText : clGrayText;
  const int32_t cx = rect.Left + rect.Width() / 2;
  const int32_t cy = rect.Top + rect.Height() / 2;
  const bool left = button == nbFirst || button == nbPrior;
  canvas.Pen.Color = ink;
  canvas.Pen.Width = 1;
  // Each pass draws a vertical line one pixel longer at both ends, from the tip of 1 px to the
  // base of 9. LineTo leaves out its end point, hence the + 1. For prior with cx 30 and cy 12, x
  // 28 covers y 12 alone and x 32 covers 8 to 16.
  for (int32_t i = 0; i <= 4; ++i) {
    const int32_t x = left ? cx - 2 + i : cx + 2 - i;
    canvas.MoveTo(x, cy - i);
    canvas.LineTo(x, cy + i + 1);
  }
  if (button == nbFirst || button == nbLast) {
    const int32_t x = button == nbFirst ? cx - 4 : cx + 4;
    canvas.MoveTo(x, cy - 4);
    canvas.LineTo(x, cy + 5);
  }
}

void TDBNavigator::Apply(const TDBNavigatorProps& p) {
  ApplyPlacement(*this, p);
  if (p.DataSource != nullptr) SetDataSource(p.DataSource);
  // A given list replaces the old one whole; an empty list leaves the present hints alone.
  if (!p.Hints.empty()) {
    FHints.Clear();
    for (const auto& h : p.Hints) FHints.Add(h);
  }
  ApplyControlProps(*this, p);
  SetHandler(OnClick, p.OnClick);
}

}  // namespace platform::vcl

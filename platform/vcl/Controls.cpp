#include "platform/vcl/Controls.h"

#include <QApplication>
#include <QCursor>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cassert>
#include <limits>

#include "platform/vcl/ControlEvents.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/QtBridge.h"

namespace platform::vcl {
namespace {

// The cursor a widget shows of its own (an edit's text cursor), kept for a
// return to crDefault.
constexpr const char* kOwnCursor = "dovraOwnCursor";

Qt::CursorShape CursorShape(TCursor cursor) {
  switch (cursor) {
    case crCross:
      return Qt::CrossCursor;
    case crIBeam:
      return Qt::IBeamCursor;
    case crSizeNESW:
      return Qt::SizeBDiagCursor;
    case crSizeNS:
      return Qt::SizeVerCursor;
    case crSizeNWSE:
      return Qt::SizeFDiagCursor;
    case crSizeWE:
      return Qt::SizeHorCursor;
    case crHourGlass:
      return Qt::WaitCursor;
    case crHandPoint:
      return Qt::PointingHandCursor;
    case crSizeAll:
      return Qt::SizeAllCursor;
    default:
      return Qt::ArrowCursor;
  }
}

}  // namespace

Qt::CursorShape QtCursorShape(TCursor cursor) {
  return CursorShape(cursor);
}

int32_t SystemScrollBarWidth() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 17;
  return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

std::u16string GetShortHint(const std::u16string& hint) {
  const size_t bar = hint.find(u'|');
  return bar == std::u16string::npos ? hint : hint.substr(0, bar);
}

std::u16string GetLongHint(const std::u16string& hint) {
  const size_t bar = hint.find(u'|');
  return bar == std::u16string::npos ? hint : hint.substr(bar + 1);
}

std::u16string GetHint(const TControl* control) {
  for (; control != nullptr; control = control->Parent()) {
    if (!control->Hint().empty()) return control->Hint();
  }
  return {};
}

// --- Declaring forms

void TFontProps::ApplyTo(TFont& font) const {
  if (Name) font.SetName(*Name);
  if (Size) font.SetSize(*Size);
  if (Height) font.SetHeight(*Height);
  if (Color) font.SetColor(*Color);
  if (Style) font.SetStyle(*Style);
}

TComponent* DesignOwner(TComponent* where) {
  for (TComponent* c = where; c != nullptr; c = c->Owner()) {
    if (dynamic_cast<TForm*>(c) != nullptr || dynamic_cast<TDataModule*>(c) != nullptr) return c;
  }
  return where;
}

void PlaceAt(TComponent* made, TComponent* where) {
  if (auto* control = dynamic_cast<TControl*>(made)) {
    if (auto* parent = dynamic_cast<TWinControl*>(where)) control->SetParent(parent);
  } else if (auto* item = dynamic_cast<TMenuItem*>(made)) {
    if (auto* menu = dynamic_cast<TMenu*>(where)) {
      menu->Items().Add(item);
    } else if (auto* parentItem = dynamic_cast<TMenuItem*>(where)) {
      parentItem->Add(item);
    }
  }
}

void TControl::Apply(const TControlProps& p) {
  ApplyPlacement(*this, p);
  ApplyControlProps(*this, p);
}

void TWinControl::Apply(const TWinControlProps& p) {
  ApplyPlacement(*this, p);
  ApplyControlProps(*this, p);
}

// --- TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {
  AssertMainThread();
  font_.OnChange = [this] {
    parentFont_ = false;
    FontChanged();
  };
}

TControl::~TControl() {
  font_.OnChange = nullptr;
  TControl::DestroyWidget();
  if (parent_ != nullptr) std::erase(parent_->children_, this);
}

void TControl::SetName(const std::u16string& newName) {
  TComponent::SetName(newName);
  if (widget_ != nullptr) widget_->setObjectName(ToQString(Name()));
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  assert(parent != this);
  DestroyWidget();
  if (parent_ != nullptr) {
    std::erase(parent_->children_, this);
    parent_->AlignControls();
  }
  parent_ = parent;
  if (parent_ == nullptr) return;
  parent_->children_.push_back(this);
  if (parentFont_) ParentFontChanged(parent_->Font());
  parent_->AlignControls();
  if (parent_->HandleAllocated() && !parent_->PaintsChildren()) {
    HandleNeeded();
    parent_->ApplyTabOrder();
  }
}

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  const TRect r = Bounds(left, top, std::max(width, 0), std::max(height, 0));
  if (r == bounds_) return;
  const bool resized = r.Width() != bounds_.Width() || r.Height() != bounds_.Height();
  bounds_ = r;
  BoundsChanged(resized);
  if (parent_ != nullptr && (align_ != alNone)) parent_->AlignControls();
}

void TControl::SetBoundsFromAlign(const TRect& r) {
  if (r == bounds_) return;
  const bool resized = r.Width() != bounds_.Width() || r.Height() != bounds_.Height();
  bounds_ = r;
  BoundsChanged(resized);
}

void TControl::BoundsChanged(bool resized) {
  if (widget_ != nullptr) PlaceWidget();
  if (resized && OnResize) Guarded([&] { OnResize(this); });
}

void TControl::PlaceWidget() {
  widget_->setGeometry(ToQRect(bounds_));
}

TPoint TControl::ClientToScreen(TPoint p) const {
  if (QWidget* client = ClientWidget()) {
    const QPoint g = client->mapToGlobal(QPoint(p.X, p.Y));
    return {g.x(), g.y()};
  }
  // Bounds are relative to the parent's top-left corner (a client rectangle
  // only guides the align pass), and a form's are on the screen with its
  // client inside the frame.
  TPoint at = p;
  for (const TControl* c = this; c != nullptr; c = c->Parent()) {
    at.X += c->Left();
    at.Y += c->Top();
    if (const auto* form = dynamic_cast<const TForm*>(c)) {
      const TFormFrame f = FrameOf(form->BorderStyle());
      at.X += f.Left;
      at.Y += f.Top;
    }
  }
  return at;
}

TPoint TControl::ScreenToClient(TPoint p) const {
  const TPoint origin = ClientToScreen({0, 0});
  return {p.X - origin.X, p.Y - origin.Y};
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  if (parent_ != nullptr) parent_->AlignControls();
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (widget_ != nullptr) widget_->setVisible(visible);
  if (parent_ != nullptr && align_ != alNone) parent_->AlignControls();
}

bool TControl::Showing() const {
  if (!visible_) return false;
  if (parent_ != nullptr) return parent_->Showing();
  return widget_ != nullptr && widget_->isVisible();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (widget_ != nullptr) widget_->setEnabled(enabled);
}

void TControl::SetCaption(std::u16string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  CaptionModelChanged();
  if (widget_ != nullptr) {
    CaptionChanged();
    AccessibleChanged();
  }
}

void TControl::AccessibleChanged() {
  // The caption without its accelerator marks, else the short hint (a
  // glyph-only button); the long hint describes.
  QString name;
  for (size_t i = 0; i < caption_.size(); ++i) {
    if (caption_[i] == u'&' && i + 1 < caption_.size()) ++i;
    name += QChar(caption_[i]);
  }
  if (name.isEmpty()) name = ToQString(GetShortHint(hint_));
  widget_->setAccessibleName(name);
  widget_->setAccessibleDescription(ToQString(GetLongHint(hint_)));
}

void TControl::SetHint(std::u16string hint) {
  if (hint == hint_) return;
  hint_ = std::move(hint);
  if (widget_ == nullptr) return;
  widget_->setToolTip(showHint_ ? PlainTooltip(ToQString(GetShortHint(hint_))) : QString());
  AccessibleChanged();
}

void TControl::SetShowHint(bool show) {
  if (show == showHint_) return;
  showHint_ = show;
  if (widget_ != nullptr) widget_->setToolTip(showHint_ ? PlainTooltip(ToQString(GetShortHint(hint_))) : QString());
}

void TControl::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  if (widget_ != nullptr) ApplyToWidget();
}

void TControl::SetParentFont(bool parentFont) {
  parentFont_ = parentFont;
  if (parentFont && parent_ != nullptr) ParentFontChanged(parent_->Font());
}

void TControl::ParentFontChanged(const TFont& font) {
  if (!parentFont_) return;
  auto keep = std::move(font_.OnChange);
  font_.Assign(font);
  font_.OnChange = std::move(keep);
  FontChanged();
}

void TControl::FontChanged() {
  if (widget_ == nullptr) return;
  widget_->setFont(ToQFont(font_));
  QPalette palette = widget_->palette();
  palette.setColor(QPalette::WindowText, ToQColor(font_.Color()));
  palette.setColor(QPalette::Text, ToQColor(font_.Color()));
  palette.setColor(QPalette::ButtonText, ToQColor(font_.Color()));
  widget_->setPalette(palette);
}

void TControl::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  if (widget_ == nullptr) return;
  if (cursor_ != crDefault) {
    widget_->setCursor(CursorShape(cursor_));
  } else if (const QVariant own = widget_->property(kOwnCursor); own.isValid()) {
    widget_->setCursor(own.value<QCursor>());  // an edit's text cursor
  } else {
    widget_->unsetCursor();  // the parent's
  }
}

void TControl::BringToFront() {
  if (parent_ != nullptr) {
    auto& list = parent_->children_;
    std::erase(list, this);
    list.push_back(this);
  }
  if (widget_ != nullptr) widget_->raise();
}

void TControl::SendToBack() {
  if (parent_ != nullptr) {
    auto& list = parent_->children_;
    std::erase(list, this);
    list.insert(list.begin(), this);
  }
  if (widget_ != nullptr) widget_->lower();
}

void TControl::Repaint() {
  Invalidated();
  if (widget_ == nullptr) return;
  widget_->repaint();
  // A scroll area's viewport is a widget of its own, which the frame's
  // paint leaves alone.
  if (QWidget* client = ClientWidget(); client != widget_) client->repaint();
}

void TControl::Invalidate() {
  Invalidated();
  if (widget_ == nullptr) return;
  widget_->update();
  if (QWidget* client = ClientWidget(); client != widget_) client->update();
}

TForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

void TControl::Click() {
  if (OnClick) Guarded([&] { OnClick(this); });
}

QWidget* TControl::HandleNeeded() {
  if (widget_ != nullptr) return widget_;
  AssertMainThread();
  // A child its parent paints has none (nor has anything inside it).
  if (parent_ != nullptr && parent_->PaintsChildren()) return nullptr;
  QWidget* parentWidget = parent_ != nullptr ? parent_->HandleNeeded() : nullptr;
  if (widget_ != nullptr) return widget_;  // the parent made this one with its children
  if (parent_ != nullptr && parentWidget == nullptr) return nullptr;
  widget_ = MakeWidget(parentWidget);
  widget_->setObjectName(ToQString(Name()));
  if (widget_->testAttribute(Qt::WA_SetCursor))
    widget_->setProperty(kOwnCursor, QVariant::fromValue(widget_->cursor()));
  ControlEvents::Instance().Attach(widget_, this);
  ApplyToWidget();
  return widget_;
}

void TControl::ApplyToWidget() {
  PlaceWidget();
  widget_->setEnabled(enabled_);
  widget_->setToolTip(showHint_ ? PlainTooltip(ToQString(GetShortHint(hint_))) : QString());
  if (cursor_ != crDefault) widget_->setCursor(CursorShape(cursor_));
  FontChanged();
  CaptionChanged();
  AccessibleChanged();
  if (parent_ != nullptr) widget_->setVisible(visible_);
}

QObject* TControl::Slots() {
  if (slots_ == nullptr) slots_ = std::make_unique<QObject>();
  return slots_.get();
}

void TControl::DestroyWidget() {
  if (widget_ == nullptr) return;
  QWidget* w = widget_;
  widget_ = nullptr;
  slots_.reset();  // no slot of this control runs from here on
  ControlEvents::Instance().Detach(w);
  if (InHandler()) {
    // A control freed in a handler may be freed from inside its own
    // widget's event: the widget goes once Qt is done with it.
    w->hide();
    w->deleteLater();
  } else {
    delete w;
  }
}

void TControl::Realign() {
  if (parent_ != nullptr) parent_->AlignControls();
}

// --- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  TWinControl::DestroyWidget();
  // The children stay with their owner; they only lose this parent.
  for (TControl* child : children_) child->parent_ = nullptr;
  children_.clear();
}

void TWinControl::DestroyWidget() {
  for (TControl* child : children_) child->DestroyWidget();
  TControl::DestroyWidget();
}

void TWinControl::ApplyToWidget() {
  TControl::ApplyToWidget();
  MakeChildWidgets();
}

void TWinControl::MakeChildWidgets() {
  if (!PaintsChildren()) {
    for (TControl* child : children_) child->HandleNeeded();
  }
  // Once, from the window's top, when the whole tree has its widgets.
  if (parent_ == nullptr || parent_->widget_ == nullptr) ApplyTabOrder();
}

void TWinControl::SetTabOrder(int32_t order) {
  if (order == tabOrder_) return;
  tabOrder_ = order;
  if (parent_ != nullptr && parent_->widget_ != nullptr) parent_->ApplyTabOrder();
}

namespace {

// The widgets Tab stops at, in the order of the tree: each parent's
// windowed controls by TabOrder (numbered first, then as made); a control
// that takes no focus itself (a panel) stands for its own children.
void CollectTabStops(const TWinControl& parent, std::vector<QWidget*>& out) {
  std::vector<const TWinControl*> order;
  for (int32_t i = 0; i < parent.ControlCount(); ++i) {
    if (auto* w = dynamic_cast<const TWinControl*>(parent.Controls(i)); w != nullptr && w->Widget() != nullptr) {
      order.push_back(w);
    }
  }
  std::stable_sort(order.begin(), order.end(), [](const TWinControl* a, const TWinControl* b) {
    const auto key = [](const TWinControl* c) {
      return c->TabOrder() >= 0 ? c->TabOrder() : std::numeric_limits<int32_t>::max();
    };
    return key(a) < key(b);
  });
  for (const TWinControl* c : order) {
    if ((c->Widget()->focusPolicy() & Qt::TabFocus) != 0) {
      out.push_back(c->Widget());
    } else {
      CollectTabStops(*c, out);
    }
  }
}

}  // namespace

void TWinControl::ApplyTabOrder() {
  // Qt keeps one focus chain per window, and orders focusable widgets only.
  const TWinControl* top = this;
  while (top->parent_ != nullptr && top->parent_->widget_ != nullptr) top = top->parent_;
  std::vector<QWidget*> stops;
  CollectTabStops(*top, stops);
  for (size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void TWinControl::BoundsChanged(bool resized) {
  if (resized) AlignControls();
  TControl::BoundsChanged(resized);
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  ChildrenFontChanged();
}

void TWinControl::ChildrenFontChanged() {
  for (TControl* child : children_) child->ParentFontChanged(Font());
}

void TWinControl::AlignControls() {
  std::vector<AlignItem> items;
  std::vector<TControl*> aligned;
  for (TControl* child : children_) {
    if (child->align_ == alNone) continue;
    items.push_back(AlignItem{child->align_, child->visible_, child->bounds_});
    aligned.push_back(child);
  }
  if (items.empty()) return;
  AlignItems(ClientRect(), items);
  for (size_t i = 0; i < items.size(); ++i) aligned[i]->SetBoundsFromAlign(items[i].bounds);
}

void TWinControl::SetFocus() {
  bool can = Visible() && Enabled();
  for (const TWinControl* up = Parent(); can && up != nullptr; up = up->Parent()) {
    can = up->Visible() && up->Enabled();
  }
  if (!can) throw EInvalidOperation(u"Cannot focus a disabled or invisible window");
  if (QWidget* w = HandleNeeded()) {
    w->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
  }
}

bool TWinControl::Focused() const {
  return widget_ != nullptr && widget_->hasFocus();
}

}  // namespace platform::vcl

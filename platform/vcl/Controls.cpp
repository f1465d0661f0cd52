/*
 * Keeps each control's state in plain fields and mirrors it into a Qt widget that is made late and
 * can be dropped and made again. The setters store the value, mostly return early when nothing
 * changed, and touch the widget only if there is one. HandleNeeded makes the widget, parents
 * first, and ApplyToWidget then pushes what the fields gathered before; DestroyWidget drops the
 * widget but leaves the fields. A windowed control also holds the child list, which drives the
 * align pass, the spread of the parent's font, the making of child widgets and the window's tab
 * chain.
 */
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

// A cursor without a case, crDefault included, becomes the arrow; SetCursor and ApplyToWidget
// therefore handle crDefault themselves and never pass it here.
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
  // Without a QApplication there is no style to ask (a plain QCoreApplication fails the cast too),
  // so a fixed width stands in.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 17;
  return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// Splits at the first bar: "Save|Saves the file" gives "Save", and a hint without a bar is
// returned whole.
std::u16string GetShortHint(const std::u16string& hint) {
  const size_t bar = hint.find(u'|');
  return bar == std::u16string::npos ? hint : hint.substr(0, bar);
}

// "Save|Saves the file" gives "Saves the file", and "a|b|c" gives "b|c". Without a bar the whole
// hint serves as both the short and the long one.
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

// The search starts at where itself, so a form is its own design owner. When the owner chain holds
// no form or data module, where comes back unchanged, null included.
TComponent* DesignOwner(TComponent* where) {
  for (TComponent* c = where; c != nullptr; c = c->Owner()) {
    if (dynamic_cast<TForm*>(c) != nullptr || dynamic_cast<TDataModule*>(c) != nullptr) return c;
  }
  return where;
}

// A pair that fits none of these cases, such as a control under a component that is not windowed,
// is left unplaced without an error.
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
  // A change made to the font directly ends the tie to the parent's font. ParentFontChanged takes
  // this handler off while it copies, so that inheriting a font does not end the tie.
  FFont.OnChange = [this] {
    FParentFont = false;
    FontChanged();
  };
}

TControl::~TControl() {
  // The handler captures this, so it goes before anything else is torn down.
  FFont.OnChange = nullptr;
  TControl::DestroyWidget();
  if (LParent != nullptr) std::erase(LParent->FChildren, this);
}

void TControl::SetName(const std::u16string& newName) {
  TComponent::SetName(newName);
  if (FWidget != nullptr) FWidget->setObjectName(ToQString(Name()));
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == LParent) return;
  assert(parent != this);
  // The widget was made inside the old parent's widget, so it is dropped here and rebuilt from the
  // fields under the new parent.
  DestroyWidget();
  if (LParent != nullptr) {
    std::erase(LParent->FChildren, this);
    LParent->AlignControls();
  }
  LParent = parent;
  if (LParent == nullptr) return;
  LParent->FChildren.push_back(this);
  if (FParentFont) ParentFontChanged(LParent->Font());
  // Aligning comes before HandleNeeded, so the new widget is placed at its final bounds straight
  // away.
  LParent->AlignControls();
  if (LParent->HandleAllocated() && !LParent->PaintsChildren()) {
    HandleNeeded();
    // MakeChildWidgets sets the tab chain only from the top of the tree, so a control added to a
    // parent that already has its widget needs this call to join the chain.
    LParent->ApplyTabOrder();
  }
}

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Negative sizes count as zero: a width of -5 is stored as 0.
  const TRect r = Bounds(left, top, std::max(width, 0), std::max(height, 0));
  if (r == FBounds) return;
  const bool resized = r.Width() != FBounds.Width() || r.Height() != FBounds.Height();
  FBounds = r;
  BoundsChanged(resized);
  // The parent decides the place of an aligned control, so the bounds just set may be replaced in
  // this pass.
  if (LParent != nullptr && (FAlign != alNone)) LParent->AlignControls();
}

// The align pass's own way to set bounds: unlike SetBounds it does not call the parent's
// AlignControls, which would start the pass again from within itself.
void TControl::SetBoundsFromAlign(const TRect& r) {
  if (r == FBounds) return;
  const bool resized = r.Width() != FBounds.Width() || r.Height() != FBounds.Height();
  FBounds = r;
  BoundsChanged(resized);
}

void TControl::BoundsChanged(bool resized) {
  if (FWidget != nullptr) PlaceWidget();
  if (resized && OnResize) Guarded([&] { OnResize(this); });
}

void TControl::PlaceWidget() {
  FWidget->setGeometry(ToQRect(FBounds));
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
  // Without a widget the offsets are summed up to the top. For a button at (10, 20) on a form at
  // (100, 50) with a frame of 4 left and 30 top, the point (1, 2) gives (115, 102).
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
  if (align == FAlign) return;
  FAlign = align;
  if (LParent != nullptr) LParent->AlignControls();
}

void TControl::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible;
  if (FWidget != nullptr) FWidget->setVisible(visible);
  // AlignItem carries the visible flag, so showing or hiding an aligned control means laying out
  // its siblings again.
  if (LParent != nullptr && FAlign != alNone) LParent->AlignControls();
}

// Asks for FVisible at each level and for a visible widget only at the top, so it also works for
// controls that their parent paints and that have no widget.
bool TControl::Showing() const {
  if (!FVisible) return false;
  if (LParent != nullptr) return LParent->Showing();
  return FWidget != nullptr && FWidget->isVisible();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  if (FWidget != nullptr) FWidget->setEnabled(enabled);
}

void TControl::SetCaption(std::u16string caption) {
  if (caption == FCaption) return;
  FCaption = std::move(caption);
  // Runs with or without a widget, whereas the two calls below need one.
  CaptionModelChanged();
  if (FWidget != nullptr) {
    CaptionChanged();
    AccessibleChanged();
  }
}

void TControl::AccessibleChanged() {
  FWidget->setAccessibleName(ToQString(AccessibleName()));
  FWidget->setAccessibleDescription(ToQString(AccessibleDescription()));
}

std::u16string TControl::AccessibleName() const {
  // Text given through SetAccessibleText wins even when it is empty.
  if (FAccessibleText) return FAccessibleText->first;
  // The caption without its accelerator marks, else the short hint (a
  // glyph-only button); the long hint describes.
  std::u16string name;
  for (size_t i = 0; i < FCaption.size(); ++i) {
    // Skips the mark and keeps the character after it: "&Save" gives "Save", "A && B" gives "A &
    // B", and a lone mark at the very end stays.
    if (FCaption[i] == u'&' && i + 1 < FCaption.size()) ++i;
    name += FCaption[i];
  }
  return name.empty() ? GetShortHint(FHint) : name;
}

std::u16string TControl::AccessibleDescription() const {
  return FAccessibleText ? FAccessibleText->second : GetLongHint(FHint);
}

void TControl::SetAccessibleText(std::u16string name, std::u16string description) {
  FAccessibleText.emplace(std::move(name), std::move(description));
  if (FWidget != nullptr) AccessibleChanged();
}

void TControl::SetHint(std::u16string hint) {
  if (hint == FHint) return;
  FHint = std::move(hint);
  if (FWidget == nullptr) return;
  FWidget->setToolTip(FShowHint ? PlainTooltip(ToQString(GetShortHint(FHint))) : QString());
  // The accessible texts may come from the hint, so they follow it even while FShowHint is off and
  // the tooltip is empty.
  AccessibleChanged();
}

void TControl::SetShowHint(bool show) {
  if (show == FShowHint) return;
  FShowHint = show;
  if (FWidget != nullptr) FWidget->setToolTip(FShowHint ? PlainTooltip(ToQString(GetShortHint(FHint))) : QString());
}

void TControl::SetColor(TColor color) {
  if (color == FColor) return;
  FColor = color;
  // Pushes the whole state again, not just the colour; for a windowed control that includes a walk
  // over its children.
  if (FWidget != nullptr) ApplyToWidget();
}

// Turning it on takes the parent's font at once; turning it off keeps the font as it is now.
void TControl::SetParentFont(bool parentFont) {
  FParentFont = parentFont;
  if (parentFont && LParent != nullptr) ParentFontChanged(LParent->Font());
}

void TControl::ParentFontChanged(const TFont& font) {
  if (!FParentFont) return;
  // With the handler in place, Assign would look like a direct change and clear FParentFont. As it
  // is off, FontChanged has to be called by hand below.
  auto keep = std::move(FFont.OnChange);
  FFont.Assign(font);
  FFont.OnChange = std::move(keep);
  FontChanged();
}

void TControl::FontChanged() {
  if (FWidget == nullptr) return;
  FWidget->setFont(ToQFont(FFont));
  QPalette palette = FWidget->palette();
  // A QFont has no colour, so it goes into the palette, under the three roles that labels, edits
  // and buttons draw their text with.
  palette.setColor(QPalette::WindowText, ToQColor(FFont.Color()));
  palette.setColor(QPalette::Text, ToQColor(FFont.Color()));
  palette.setColor(QPalette::ButtonText, ToQColor(FFont.Color()));
  FWidget->setPalette(palette);
}

void TControl::SetCursor(TCursor cursor) {
  if (cursor == FCursor) return;
  FCursor = cursor;
  if (FWidget == nullptr) return;
  if (FCursor != crDefault) {
    FWidget->setCursor(CursorShape(FCursor));
  } else if (const QVariant own = FWidget->property(kOwnCursor); own.isValid()) {
    FWidget->setCursor(own.value<QCursor>());  // an edit's text cursor
  } else {
    FWidget->unsetCursor();  // the parent's
  }
}

// The child list is reordered along with Qt's stacking, last in front, so widgets made again in
// list order stack the same way.
void TControl::BringToFront() {
  if (LParent != nullptr) {
    auto& list = LParent->FChildren;
    std::erase(list, this);
    list.push_back(this);
  }
  if (FWidget != nullptr) FWidget->raise();
}

void TControl::SendToBack() {
  if (LParent != nullptr) {
    auto& list = LParent->FChildren;
    std::erase(list, this);
    list.insert(list.begin(), this);
  }
  if (FWidget != nullptr) FWidget->lower();
}

void TControl::Repaint() {
  Invalidated();
  if (FWidget == nullptr) return;
  FWidget->repaint();
  // A scroll area's viewport is a widget of its own, which the frame's
  // paint leaves alone.
  if (QWidget* client = ClientWidget(); client != FWidget) client->repaint();
}

// Only queues a paint, and Qt merges repeated requests; Repaint paints before it returns.
void TControl::Invalidate() {
  Invalidated();
  if (FWidget == nullptr) return;
  FWidget->update();
  if (QWidget* client = ClientWidget(); client != FWidget) client->update();
}

TForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->LParent != nullptr) c = c->LParent;
  // Null when the topmost control is not a form, as in a tree that has not been put on one yet.
  return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

void TControl::Click() {
  if (OnClick) Guarded([&] { OnClick(this); });
}

QWidget* TControl::HandleNeeded() {
  if (FWidget != nullptr) return FWidget;
  AssertMainThread();
  // A child its parent paints has none (nor has anything inside it).
  if (LParent != nullptr && LParent->PaintsChildren()) return nullptr;
  // Making the parent's widget runs its ApplyToWidget, which makes the widgets of its children,
  // usually this one among them; hence the second look at FWidget.
  QWidget* parentWidget = LParent != nullptr ? LParent->HandleNeeded() : nullptr;
  if (FWidget != nullptr) return FWidget;  // the parent made this one with its children
  // The parent has no widget because something above it paints its children, so this control gets
  // none either.
  if (LParent != nullptr && parentWidget == nullptr) return nullptr;
  FWidget = MakeWidget(parentWidget);
  FWidget->setObjectName(ToQString(Name()));
  // Must come before ApplyToWidget, which may set FCursor over the widget's own cursor; SetCursor
  // could then no longer restore it.
  if (FWidget->testAttribute(Qt::WA_SetCursor))
    FWidget->setProperty(kOwnCursor, QVariant::fromValue(FWidget->cursor()));
  ControlEvents::Instance().Attach(FWidget, this);
  ApplyToWidget();
  return FWidget;
}

void TControl::ApplyToWidget() {
  PlaceWidget();
  FWidget->setEnabled(FEnabled);
  FWidget->setToolTip(FShowHint ? PlainTooltip(ToQString(GetShortHint(FHint))) : QString());
  if (FCursor != crDefault) FWidget->setCursor(CursorShape(FCursor));
  FontChanged();
  CaptionChanged();
  AccessibleChanged();
  // Qt leaves a child hidden when it is added to a window already on screen, so it needs this
  // call. A control without a parent is not shown merely because its widget was made.
  if (LParent != nullptr) FWidget->setVisible(FVisible);
}

// Made on first use and again after DestroyWidget has reset it; deleting the object makes Qt drop
// the connections bound to it.
QObject* TControl::Slots() {
  if (FSlots == nullptr) FSlots = std::make_unique<QObject>();
  return FSlots.get();
}

void TControl::DestroyWidget() {
  if (FWidget == nullptr) return;
  QWidget* w = FWidget;
  // Cleared before the teardown, so code that runs during it finds a control without a widget.
  FWidget = nullptr;
  FSlots.reset();  // no slot of this control runs from here on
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
  if (LParent != nullptr) LParent->AlignControls();
}

// --- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // Has to run while FChildren still exists, since the base destructor's DestroyWidget covers this
  // control's own widget only.
  TWinControl::DestroyWidget();
  // The children stay with their owner; they only lose this parent.
  for (TControl* child : FChildren) child->LParent = nullptr;
  FChildren.clear();
}

void TWinControl::DestroyWidget() {
  // Children go first: Qt deletes child widgets along with their parent, which would leave each
  // child's FWidget dangling.
  for (TControl* child : FChildren) child->DestroyWidget();
  TControl::DestroyWidget();
}

void TWinControl::ApplyToWidget() {
  TControl::ApplyToWidget();
  MakeChildWidgets();
}

void TWinControl::MakeChildWidgets() {
  if (!PaintsChildren()) {
    // A child that already has its widget returns at once, so running this again does no harm.
    for (TControl* child : FChildren) child->HandleNeeded();
  }
  // Once, from the window's top, when the whole tree has its widgets.
  if (LParent == nullptr || LParent->FWidget == nullptr) ApplyTabOrder();
}

void TWinControl::SetTabOrder(int32_t order) {
  if (order == FTabOrder) return;
  FTabOrder = order;
  if (LParent != nullptr && LParent->FWidget != nullptr) LParent->ApplyTabOrder();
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
    // Unnumbered controls sort last, and the stable sort keeps equal ones in list order: A (-1), B
    // (1), C (0) come out as C, B, A.
    const auto key = [](const TWinControl* c) {
      return c->TabOrder() >= 0 ? c->TabOrder() : std::numeric_limits<int32_t>::max();
    };
    return key(a) < key(b);
  });
  for (const TWinControl* c : order) {
    if ((c->Widget()->focusPolicy() & Qt::TabFocus) != 0) {
      out.push_back(c->Widget());
    } else {
      // Only a control that is no tab stop is searched inside; the inner widgets of one that is
      // stay out of the list.
      CollectTabStops(*c, out);
    }
  }
}

}  // namespace

void TWinControl::ApplyTabOrder() {
  // Qt keeps one focus chain per window, and orders focusable widgets only.
  const TWinControl* top = this;
  while (top->LParent != nullptr && top->LParent->FWidget != nullptr) top = top->LParent;
  std::vector<QWidget*> stops;
  CollectTabStops(*top, stops);
  // Links neighbours from front to back: stops A, B, C give the calls (A, B) and (B, C). Each call
  // puts its second widget after its first, so the order of the calls matters.
  for (size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void TWinControl::BoundsChanged(bool resized) {
  // The children are laid out first, so an OnResize handler already finds them in their new
  // places.
  if (resized) AlignControls();
  TControl::BoundsChanged(resized);
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  // Runs even without a widget, since the children's fonts are part of the stored state. It goes
  // down level by level and stops at a child with FParentFont off.
  ChildrenFontChanged();
}

void TWinControl::ChildrenFontChanged() {
  for (TControl* child : FChildren) child->ParentFontChanged(Font());
}

void TWinControl::AlignControls() {
  std::vector<AlignItem> items;
  std::vector<TControl*> aligned;
  for (TControl* child : FChildren) {
    if (child->FAlign == alNone) continue;
    // Works on copies, with items and aligned in step by index; the bounds are written back only
    // once the whole layout is known. A child whose size changes then aligns its own children.
    items.push_back(AlignItem{child->FAlign, child->FVisible, child->FBounds});
    aligned.push_back(child);
  }
  if (items.empty()) return;
  AlignItems(ClientRect(), items);
  for (size_t i = 0; i < items.size(); ++i) aligned[i]->SetBoundsFromAlign(items[i].bounds);
}

void TWinControl::SetFocus() {
  // Judged by the stored flags of this control and all its parents, so it throws whether or not a
  // widget exists.
  bool can = Visible() && Enabled();
  for (const TWinControl* up = Parent(); can && up != nullptr; up = up->Parent()) {
    can = up->Visible() && up->Enabled();
  }
  if (!can) throw EInvalidOperation(u"Cannot focus a disabled or invisible window");
  // A control painted by its parent has no widget, and the call then ends without effect.
  // Otherwise the window is activated as well, because Qt gives keyboard focus only within the
  // active window.
  if (QWidget* w = HandleNeeded()) {
    w->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
  }
}

bool TWinControl::Focused() const {
  return FWidget != nullptr && FWidget->hasFocus();
}

}  // namespace platform::vcl

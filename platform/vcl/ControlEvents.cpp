#include "platform/vcl/ControlEvents.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <unordered_map>

#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace platform::vcl {
namespace {

std::unordered_map<const QObject*, TControl*>& Links() {
  static std::unordered_map<const QObject*, TControl*> links;
  return links;
}

TWinControl* NearestWinControl(const QObject* o) {
  for (; o != nullptr; o = o->parent()) {
    if (auto* c = dynamic_cast<TWinControl*>(ControlEvents::ControlOf(o))) return c;
  }
  return nullptr;
}

bool IsAncestor(const QObject* ancestor, const QObject* o) {
  for (o = o != nullptr ? o->parent() : nullptr; o != nullptr; o = o->parent()) {
    if (o == ancestor) return true;
  }
  return false;
}

// Key events travel up the parents while unused; they are handled once, at
// the widget they were sent to. The event's address is compared, never
// used; the target is guarded, since a later event may reuse the address
// after the target's widget went.
const QEvent* gLastKey = nullptr;
QPointer<QObject> gLastKeyTarget;
// A key-down the program sends itself: no short-cuts, no default button.
bool gSentKeyDown = false;
// The widget whose last press was the second of a double click: its
// release is no click. Compared, never used.
const QObject* gDoublePressed = nullptr;

// The key a key-press handler changed, on its way to the widget.
bool gRetyping = false;

bool HandleKey(QObject* watched, QKeyEvent& e) {
  if (gRetyping) return false;
  if (&e == gLastKey && IsAncestor(watched, gLastKeyTarget)) return false;
  gLastKey = &e;
  gLastKeyTarget = watched;
  // A handler may run a modal loop (F1 opens the help), whose keys take
  // these over; when the key then goes on to the parents it is still this
  // one, already handled.
  const platform::TScopeExit stillThisKey([&e, watched] {
    gLastKey = &e;
    gLastKeyTarget = watched;
  });
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr) return false;
  auto* form = dynamic_cast<TForm*>(ControlEvents::ControlOf(widget->window()));
  TWinControl* control = NearestWinControl(watched);
  const TShiftState shift = ShiftOf(e.modifiers());

  if (e.type() == QEvent::KeyRelease) {
    uint16_t key = VirtualKey(e.key(), e.modifiers());
    if (key != 0 && control != nullptr && control != form && control->OnKeyUp) {
      Guarded([&] { control->OnKeyUp(control, key, shift); });
      return key == 0;
    }
    return false;
  }

  uint16_t key = VirtualKey(e.key(), e.modifiers());
  if (key != 0) {
    if (form != nullptr && form->PreviewKey(key, shift, !gSentKeyDown)) return true;
    if (control != nullptr && control != form && control->OnKeyDown) {
      Guarded([&] { control->OnKeyDown(control, key, shift); });
      if (key == 0 || NearestWinControl(watched) != control) return true;  // used up, or the control freed
    }
    if (form != nullptr && !gSentKeyDown && (shift & ssAlt) != 0 && (shift & ssCtrl) == 0) {
      // Alt and a caption's marked letter: shown buttons have Qt's own
      // mnemonic, hidden ones only this.
      if (TControl* b = form->AcceleratorButton(key)) {
        b->Click();
        return true;
      }
    }
    if (form != nullptr && !gSentKeyDown && (key == 13 || key == 27) &&
        (control == nullptr || !control->WantReturns())) {
      if (TControl* b = key == 13 ? form->DefaultButton() : form->CancelButton()) {
        b->Click();
        return true;
      }
    }
  }
  if (!e.text().isEmpty()) {
    const char16_t typed = e.text().at(0).unicode();
    char16_t ch = typed;
    if (form != nullptr && form->PreviewKeyPress(ch)) return true;
    if (control != nullptr && control != form && control->OnKeyPress) {
      Guarded([&] { control->OnKeyPress(control, ch); });
      if (ch == 0 || NearestWinControl(watched) != control) return true;  // used up, or the control freed
    }
    if (ch != typed) {
      // A handler typed another character (the keypad's decimal key types
      // the locale's separator): the widget gets that one instead.
      QKeyEvent retyped(e.type(), e.key(), e.modifiers(), QString(QChar(ch)), e.isAutoRepeat(),
                        static_cast<ushort>(e.count()));
      gRetyping = true;
      QCoreApplication::sendEvent(watched, &retyped);
      gRetyping = false;
      return true;
    }
  }
  return false;
}

// Keys are taken on the application, before any widget, so that the form
// previews them even where the focus is in a part of a control.
class KeyFilter final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    return HandleKey(watched, *static_cast<QKeyEvent*>(event));
  }
};

// The receivers of the user input being delivered, outermost first; a
// receiver freed meanwhile reads null.
std::vector<QPointer<QObject>>& UserInputReceivers() {
  static std::vector<QPointer<QObject>> receivers;
  return receivers;
}

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return true;
    default:
      return false;
  }
}

}  // namespace

UserInputDelivery::UserInputDelivery(QObject* receiver, const QEvent* event) {
  if (receiver == nullptr || event == nullptr || !IsUserInput(event->type())) return;
  UserInputReceivers().emplace_back(receiver);
  FCounted = true;
}

UserInputDelivery::~UserInputDelivery() {
  if (FCounted) UserInputReceivers().pop_back();
}

bool FromUser(const QObject* widget) {
  for (const QPointer<QObject>& receiver : UserInputReceivers()) {
    for (const QObject* o = receiver.data(); o != nullptr; o = o->parent()) {
      if (o == widget) return true;
    }
  }
  return false;
}

void InstallKeyHandling() {
  static KeyFilter* filter = nullptr;
  if (filter != nullptr || QCoreApplication::instance() == nullptr) return;
  filter = new KeyFilter();  // lives as long as the application object
  QCoreApplication::instance()->installEventFilter(filter);
}

TControl* ControlEvents::ControlOf(const QObject* object) {
  const auto it = Links().find(object);
  return it == Links().end() ? nullptr : it->second;
}

ControlEvents& ControlEvents::Instance() {
  static ControlEvents* events = new ControlEvents();  // outlives every widget
  return *events;
}

void ControlEvents::Attach(QWidget* widget, TControl* control) {
  Links()[widget] = control;
  widget->installEventFilter(this);
  widget->setMouseTracking(true);
}

void ControlEvents::Detach(QWidget* widget) {
  widget->removeEventFilter(this);
  Links().erase(widget);
}

bool ControlEvents::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::ContextMenu:
    case QEvent::Resize:
    case QEvent::Move:
      break;
    default:
      return false;
  }
  TControl* control = ControlOf(watched);
  if (control == nullptr) return false;
  switch (event->type()) {
    case QEvent::Enter:
      if (control->OnMouseEnter) Guarded([&] { control->OnMouseEnter(control); });
      return false;
    case QEvent::Leave:
      if (control->OnMouseLeave) Guarded([&] { control->OnMouseLeave(control); });
      return false;
    case QEvent::FocusIn:
      if (auto* w = dynamic_cast<TWinControl*>(control); w != nullptr && w->OnEnter) Guarded([&] { w->OnEnter(w); });
      return false;
    case QEvent::FocusOut:
      if (auto* w = dynamic_cast<TWinControl*>(control); w != nullptr && w->OnExit) Guarded([&] { w->OnExit(w); });
      return false;
    case QEvent::ContextMenu: {
      const auto& e = *static_cast<QContextMenuEvent*>(event);
      bool handled = false;
      if (control->OnContextPopup) Guarded([&] { control->OnContextPopup(control, {e.x(), e.y()}, handled); });
      if (ControlOf(watched) != control) return true;  // the handler freed it
      if (!handled && control->PopupMenu() != nullptr) {
        control->PopupMenu()->Popup(e.globalPos().x(), e.globalPos().y());
        handled = true;
      }
      return handled;
    }
    case QEvent::Resize:
    case QEvent::Move: {
      // A form moved or sized by the window system keeps its model in step.
      auto* form = dynamic_cast<TForm*>(control);
      auto* w = static_cast<QWidget*>(watched);
      if (form != nullptr && w->isWindow() && w->isVisible()) {
        const QRect g = w->geometry();
        form->WindowPlacedBySystem(g.x(), g.y(), g.width(), g.height());
      }
      return false;
    }
    default:
      return Mouse(*control, watched, event);
  }
}

bool ControlEvents::Mouse(TControl& control, QObject* watched, QEvent* event) {
  // A disabled control takes no mouse input (Qt then drops the event too).
  if (auto* w = qobject_cast<QWidget*>(watched); w != nullptr && !w->isEnabled()) return false;
  const auto& e = *static_cast<QMouseEvent*>(event);
  TPoint at{static_cast<int32_t>(e.position().x()), static_cast<int32_t>(e.position().y())};
  const bool consumes = control.ConsumesMouse();
  // A handler may free the control; its widget then no longer leads to it
  // and nothing of it is touched again.
  auto gone = [&] { return ControlOf(watched) != &control; };
  // A painted child gets the handlers of its own events; it is compared
  // again after each handler, never used once its parent no longer finds it.
  TPoint local = at;
  TControl* target = &control.MouseReceiver(local);
  auto still = [&] {
    if (gone()) return false;
    TPoint again = at;
    return &control.MouseReceiver(again) == target;
  };
  const int x = local.X;
  const int y = local.Y;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      gDoublePressed = nullptr;
      if (target->OnMouseDown) Guarded([&] { target->OnMouseDown(target, ButtonOf(e.button()), MouseShift(e), x, y); });
      break;
    case QEvent::MouseButtonRelease: {
      const bool secondOfDouble = gDoublePressed == watched;
      gDoublePressed = nullptr;
      if (target->OnMouseUp) Guarded([&] { target->OnMouseUp(target, ButtonOf(e.button()), MouseShift(e), x, y); });
      if (!still()) return gone();
      if (e.button() == Qt::LeftButton && !secondOfDouble && target->ClicksOnRelease() && x >= 0 && y >= 0 &&
          x < target->Width() && y < target->Height()) {
        target->Click();
      }
      break;
    }
    case QEvent::MouseButtonDblClick:
      // The second press: OnDblClick (left button only), then the press
      // itself with ssDouble; its release clicks no more.
      gDoublePressed = watched;
      if (e.button() == Qt::LeftButton && target->OnDblClick) Guarded([&] { target->OnDblClick(target); });
      if (!still()) return gone();
      if (target->OnMouseDown) {
        Guarded([&] { target->OnMouseDown(target, ButtonOf(e.button()), MouseShift(e) | ssDouble, x, y); });
      }
      break;
    case QEvent::MouseMove:
      if (target->OnMouseMove) Guarded([&] { target->OnMouseMove(target, MouseShift(e), x, y); });
      return gone();
    default:
      return false;
  }
  return gone() || consumes;
}

namespace {

// Keys with a code of their own; letters, digits and F keys follow their
// ranges.
constexpr struct {
  int qt;
  uint16_t vk;
} kKeys[] = {{Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},    {Qt::Key_Backtab, 9},  {Qt::Key_Return, 13},
             {Qt::Key_Enter, 13},    {Qt::Key_Shift, 16}, {Qt::Key_Control, 17}, {Qt::Key_Alt, 18},
             {Qt::Key_Escape, 27},   {Qt::Key_Space, 32}, {Qt::Key_PageUp, 33},  {Qt::Key_PageDown, 34},
             {Qt::Key_End, 35},      {Qt::Key_Home, 36},  {Qt::Key_Left, 37},    {Qt::Key_Up, 38},
             {Qt::Key_Right, 39},    {Qt::Key_Down, 40},  {Qt::Key_Insert, 45},  {Qt::Key_Delete, 46},
             {Qt::Key_Plus, 107},    // the keypad's plus
             {Qt::Key_Minus, 109}};  // the keypad's minus

int QtKey(uint16_t vk) {
  if (vk >= 112 && vk < 112 + 24) return Qt::Key_F1 + (vk - 112);
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
  for (const auto& k : kKeys) {
    if (k.vk == vk) return k.qt;
  }
  return 0;
}

Qt::KeyboardModifiers QtModifiers(TShiftState shift) {
  Qt::KeyboardModifiers m;
  if (shift & ssShift) m |= Qt::ShiftModifier;
  if (shift & ssCtrl) m |= Qt::ControlModifier;
  if (shift & ssAlt) m |= Qt::AltModifier;
  return m;
}

}  // namespace

uint16_t VirtualKey(int k, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::KeypadModifier) {
    // The numeric keypad's own codes; its other keys are the common ones.
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<uint16_t>(96 + (k - Qt::Key_0));
    if (k == Qt::Key_Asterisk) return 106;
    if (k == Qt::Key_Period || k == Qt::Key_Comma) return 110;  // the decimal key, whatever it types
    if (k == Qt::Key_Slash) return 111;
  }
  if (k == Qt::Key_Comma) return 188;
  if (k == Qt::Key_Period) return 190;
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return static_cast<uint16_t>(112 + (k - Qt::Key_F1));
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<uint16_t>('A' + (k - Qt::Key_A));
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<uint16_t>('0' + (k - Qt::Key_0));
  for (const auto& key : kKeys) {
    if (key.qt == k) return key.vk;
  }
  return 0;
}

void TWinControl::PerformKeyDown(uint16_t key, TShiftState shift) {
  if (QWidget* w = Widget()) {
    // Through the widget, so that the control's own key handling runs too;
    // with no text, no key press follows.
    gSentKeyDown = true;
    QKeyEvent press(QEvent::KeyPress, QtKey(key), QtModifiers(shift));
    QApplication::sendEvent(w->focusProxy() != nullptr ? w->focusProxy() : w, &press);
    gSentKeyDown = false;
    gLastKey = nullptr;  // the event is gone; its address is free again
    return;
  }
  TForm* form = ParentForm();
  if (form != nullptr && form != this && form->PreviewKey(key, shift, false)) return;
  if (OnKeyDown) Guarded([&] { OnKeyDown(this, key, shift); });
}

TMouseButton ButtonOf(Qt::MouseButton b) {
  return b == Qt::RightButton ? mbRight : b == Qt::MiddleButton ? mbMiddle : mbLeft;
}

TShiftState MouseShift(const QMouseEvent& e) {
  TShiftState s = ShiftOf(e.modifiers());
  if (e.buttons() & Qt::LeftButton) s |= ssLeft;
  if (e.buttons() & Qt::RightButton) s |= ssRight;
  if (e.buttons() & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

uint16_t ShiftOf(Qt::KeyboardModifiers m) {
  uint16_t s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (m & Qt::AltModifier) s |= ssAlt;
  return s;
}

}  // namespace platform::vcl

#include "platform/vcl/ControlEvents.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <unordered_map>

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
// the widget they were sent to.
const QEvent* gLastKey = nullptr;
const QObject* gLastKeyTarget = nullptr;

bool HandleKey(QObject* watched, QKeyEvent& e) {
  if (&e == gLastKey && IsAncestor(watched, gLastKeyTarget)) return false;
  gLastKey = &e;
  gLastKeyTarget = watched;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr) return false;
  auto* form = dynamic_cast<TForm*>(ControlEvents::ControlOf(widget->window()));
  TWinControl* control = NearestWinControl(watched);
  const TShiftState shift = ShiftOf(e.modifiers());

  if (e.type() == QEvent::KeyRelease) {
    uint16_t key = VirtualKey(e.key());
    if (key != 0 && control != nullptr && control != form && control->OnKeyUp) {
      Guarded([&] { control->OnKeyUp(control, key, shift); });
      return key == 0;
    }
    return false;
  }

  uint16_t key = VirtualKey(e.key());
  if (key != 0) {
    if (form != nullptr && form->PreviewKey(key, shift)) return true;
    if (control != nullptr && control != form && control->OnKeyDown) {
      Guarded([&] { control->OnKeyDown(control, key, shift); });
      if (key == 0) return true;
    }
    if (form != nullptr && (key == 13 || key == 27) && dynamic_cast<TMemo*>(control) == nullptr) {
      if (TButton* b = key == 13 ? form->DefaultButton() : form->CancelButton()) {
        b->Click();
        return true;
      }
    }
  }
  if (!e.text().isEmpty()) {
    char16_t ch = e.text().at(0).unicode();
    if (form != nullptr && form->PreviewKeyPress(ch)) return true;
    if (control != nullptr && control != form && control->OnKeyPress) {
      Guarded([&] { control->OnKeyPress(control, ch); });
      if (ch == 0) return true;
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

}  // namespace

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
      if (form != nullptr && w->isVisible()) {
        const QRect g = w->geometry();
        if (g.x() != form->Left() || g.y() != form->Top() || g.width() != form->Width() ||
            g.height() != form->Height()) {
          form->SetBounds(g.x(), g.y(), g.width(), g.height());
        }
      }
      return false;
    }
    default:
      return Mouse(*control, event);
  }
}

bool ControlEvents::Mouse(TControl& control, QEvent* event) {
  const auto& e = *static_cast<QMouseEvent*>(event);
  const int x = static_cast<int>(e.position().x());
  const int y = static_cast<int>(e.position().y());
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (control.OnMouseDown)
        Guarded([&] { control.OnMouseDown(&control, ButtonOf(e.button()), MouseShift(e), x, y); });
      break;
    case QEvent::MouseButtonRelease: {
      const std::shared_ptr<bool> keep;
      if (control.OnMouseUp) Guarded([&] { control.OnMouseUp(&control, ButtonOf(e.button()), MouseShift(e), x, y); });
      if (e.button() == Qt::LeftButton && control.ClicksOnRelease() && x >= 0 && y >= 0 && x < control.Width() &&
          y < control.Height()) {
        control.Click();
      }
      break;
    }
    case QEvent::MouseButtonDblClick:
      if (control.OnDblClick) Guarded([&] { control.OnDblClick(&control); });
      break;
    case QEvent::MouseMove:
      if (control.OnMouseMove) Guarded([&] { control.OnMouseMove(&control, MouseShift(e), x, y); });
      return false;
    default:
      return false;
  }
  return control.ConsumesMouse();
}

uint16_t VirtualKey(int k) {
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return static_cast<uint16_t>(112 + (k - Qt::Key_F1));
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<uint16_t>('A' + (k - Qt::Key_A));
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<uint16_t>('0' + (k - Qt::Key_0));
  switch (k) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Shift:
      return 16;
    case Qt::Key_Control:
      return 17;
    case Qt::Key_Alt:
      return 18;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return 46;
    case Qt::Key_Plus:
      return 107;  // the keypad's plus
    case Qt::Key_Minus:
      return 109;  // the keypad's minus
    default:
      return 0;
  }
}

uint16_t ShiftOf(Qt::KeyboardModifiers m) {
  uint16_t s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (m & Qt::AltModifier) s |= ssAlt;
  return s;
}

}  // namespace platform::vcl

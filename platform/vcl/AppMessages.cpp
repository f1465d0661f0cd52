// The application-wide message hook: mouse enters, moves and wheel turns
// reach Application.OnMessage before any control, the hint of the control
// under the mouse follows the pointer's moves, and tooltips go through
// OnShowHint.
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "platform/vcl/Application.h"
#include "platform/vcl/ControlEvents.h"
#include "platform/vcl/Controls.h"

namespace platform::vcl {
namespace {

TControl* NearestControl(const QObject* o) {
  for (; o != nullptr; o = o->parent()) {
    if (TControl* c = ControlEvents::ControlOf(o)) return c;
  }
  return nullptr;
}

QWidget* TopLevelOf(const QObject* window) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->windowHandle() == window) return w;
  }
  return nullptr;
}

TPoint ToPoint(const QPointF& p) {
  return {static_cast<int32_t>(p.x()), static_cast<int32_t>(p.y())};
}

// Mouse input arrives at the window first, once per event, and goes on to
// the widget under the pointer (and up its parents while unused); the hook
// looks at it there, so that each event is heard once.
class MessageFilter final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Enter:
      case QEvent::Leave:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::ToolTip:
        break;
      default:
        return false;
    }
    TApplication* app = Application();
    if (app == nullptr) return false;
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Wheel) {
      if (!watched->isWindowType()) return false;
      QWidget* top = TopLevelOf(watched);
      if (top == nullptr) return false;
      const auto& e = *static_cast<QSinglePointEvent*>(event);
      QWidget* target = top->childAt(e.position().toPoint());
      TControl* control = NearestControl(target != nullptr ? target : top);
      app->SetHint(GetHint(control));
      TMsg msg{.message = event->type() == QEvent::Wheel ? WM_MOUSEWHEEL : WM_MOUSEMOVE,
               .control = control,
               .pt = ToPoint(e.globalPosition()),
               .wheelDelta = event->type() == QEvent::Wheel ? static_cast<QWheelEvent&>(*event).angleDelta().y() : 0,
               .shift = ShiftOf(e.modifiers())};
      return app->DispatchMessage(msg);
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) return false;
    switch (event->type()) {
      case QEvent::Enter: {
        // Parts of a control (a combo box's edit) are not controls.
        TControl* control = ControlEvents::ControlOf(widget);
        if (control == nullptr) return false;
        const auto& e = *static_cast<QEnterEvent*>(event);
        TMsg msg{.message = CM_MOUSEENTER, .control = control, .pt = ToPoint(e.globalPosition())};
        return app->DispatchMessage(msg);
      }
      case QEvent::Leave:
        if (widget->isWindow()) app->SetHint({});
        return false;
      case QEvent::ToolTip: {
        // Handled here for the whole chain, so it does not travel up.
        TControl* control = NearestControl(widget);
        if (control == nullptr) return false;
        const auto& e = *static_cast<QHelpEvent*>(event);
        return app->ShowTooltip(*control, {e.globalPos().x(), e.globalPos().y()});
      }
      default:
        return false;
    }
  }
};

}  // namespace

void InstallMessageHook() {
  static MessageFilter* filter = nullptr;
  if (filter != nullptr || QCoreApplication::instance() == nullptr) return;
  filter = new MessageFilter();  // lives as long as the application object
  QCoreApplication::instance()->installEventFilter(filter);
}

}  // namespace platform::vcl

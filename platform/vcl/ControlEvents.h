// The bridge from Qt's events to the controls' handlers: one event filter
// for every widget the layer makes, and the key handling of forms (preview,
// short-cuts, default and cancel buttons) on the application.
#pragma once

#include <QObject>

#include "platform/vcl/Controls.h"

class QMouseEvent;

namespace platform::vcl {

class TControl;

class ControlEvents final : public QObject {
 public:
  static ControlEvents& Instance();
  // Links a widget to its control and filters its events.
  void Attach(QWidget* widget, TControl* control);
  void Detach(QWidget* widget);
  static TControl* ControlOf(const QObject* object);
  // The filter's work for an event that reached a part of the widget that
  // the filter does not watch (a scroll area's viewport): the mouse, as if
  // at the attached widget, in the part's coordinates.
  bool ForwardMouse(QObject* attached, QEvent* event) { return eventFilter(attached, event); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Mouse(TControl& control, QObject* watched, QEvent* event);
};

// True while Qt delivers user input (a mouse, wheel, key, short-cut, touch
// or input-method event) to widget or to a widget inside it, its pop-up
// list included: what the widget signals then comes from the user, and
// what it signals at any other time (focus, the program's own changes,
// Qt's housekeeping) does not. The application's dispatch brackets every
// delivery with UserInputDelivery.
bool FromUser(const QObject* widget);
class UserInputDelivery {
 public:
  UserInputDelivery(QObject* receiver, const QEvent* event);
  ~UserInputDelivery();
  UserInputDelivery(const UserInputDelivery&) = delete;
  UserInputDelivery& operator=(const UserInputDelivery&) = delete;

 private:
  bool FCounted = false;
};

// Installs the key handling of forms on the application (once).
void InstallKeyHandling();
// Installs the hook of Application.OnMessage, its hint and tooltips (once).
void InstallMessageHook();

// The virtual-key code of a Qt key (F1 = 112, 'A' = 65, the keypad's
// decimal key 110), or 0.
uint16_t VirtualKey(int qtKey, Qt::KeyboardModifiers modifiers = {});
// The shift state of Qt's modifiers.
uint16_t ShiftOf(Qt::KeyboardModifiers modifiers);
// A mouse event's button, and its shift state with the buttons held.
TMouseButton ButtonOf(Qt::MouseButton button);
TShiftState MouseShift(const QMouseEvent& e);

}  // namespace platform::vcl

// The input and paint events of painted controls' widgets, shared by the
// plain widget of a custom control and the grids' scroll area. Only the
// layer's sources include it.
#pragma once

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "platform/vcl/CustomControl.h"

namespace platform::vcl {

class PaintedEvents {
 public:
  // Paints the control onto the device (its widget, or a viewport).
  static void Paint(TCustomControl& control, QWidget& device);
  static void Enter(TCustomControl& control);
  static void Leave(TCustomControl& control);
  static void Press(TCustomControl& control, QMouseEvent& e);
  static void Release(TCustomControl& control, QMouseEvent& e);
  static void DoubleClick(TCustomControl& control, QMouseEvent& e);
  static void Move(TCustomControl& control, QMouseEvent& e);
  // True when the control used the event.
  static bool Wheel(TCustomControl& control, QWheelEvent& e);
  static bool Key(TCustomControl& control, QKeyEvent& e);
  // Whether Tab (next) or Shift+Tab stays with the control.
  static bool KeepsTab(const TCustomControl& control, bool next);
  static void Resized(TCustomControl& control);
  // The focus policy a control's widget starts with.
  static Qt::FocusPolicy FocusPolicy(const TCustomControl& control);
};

}  // namespace platform::vcl

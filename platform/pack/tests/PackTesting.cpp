/*
 * Drives a form's controls with pointer events and checks what they draw, by pixel. The pointer
 * helpers send Qt events straight to a control's widget, so the form has to be shown first;
 * ClickInWindow instead starts from the window and looks up the widget at the point. Screenshots
 * are written to a file named after the running test and read back as an image, which the colour
 * checks then search.
 */
#include "platform/pack/tests/PackTesting.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>

#include "platform/vcl/QtBridge.h"
#include "platform/vcl/testing/Testing.h"

namespace platform::pack::test {

std::string TestName() {
  // There is no current test outside a running one and this pointer is then null, so call it only
  // from within a test.
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

QImage GrabImage(TForm& form, std::u16string_view state) {
  const std::string file = Testing::Grab(form, state, TestName());
  QImage image(QString::fromStdString(file));
  EXPECT_FALSE(image.isNull()) << file;
  return image.convertToFormat(QImage::Format_ARGB32);
}

namespace {

QWidget* WidgetOf(TControl& control) {
  QWidget* w = control.ClientWidget();
  EXPECT_NE(w, nullptr) << "the control has no widget: show its form first";
  return w;
}

QPointF PointIn(QWidget* w, int x, int y) {
  // A negative x picks the middle whatever y is: (60, 20) for a widget of 120 by 40.
  return x < 0 ? QPointF(w->width() / 2, w->height() / 2) : QPointF(x, y);
}

void SendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
  // The last argument but one is the buttons held after the event: the left one for a press, none
  // for a release.
  QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace

void Hover(TControl& control) {
  QWidget* w = WidgetOf(control);
  if (w == nullptr) return;
  const QPointF at = PointIn(w, -1, -1);
  QEnterEvent enter(at, at, w->mapToGlobal(at));
  QApplication::sendEvent(w, &enter);
  SendMouse(w, QEvent::MouseMove, at, Qt::NoButton);
}

void Leave(TControl& control) {
  QWidget* w = WidgetOf(control);
  if (w == nullptr) return;
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w, &leave);
}

void Press(TControl& control, int x, int y) {
  if (QWidget* w = WidgetOf(control)) SendMouse(w, QEvent::MouseButtonPress, PointIn(w, x, y), Qt::LeftButton);
}

void Release(TControl& control, int x, int y) {
  if (QWidget* w = WidgetOf(control)) SendMouse(w, QEvent::MouseButtonRelease, PointIn(w, x, y), Qt::NoButton);
}

void ClickInWindow(TForm& form, int x, int y) {
  QWidget* window = form.HandleNeeded();
  QWidget* target = window->childAt(x, y);
  if (target == nullptr) target = window;
  // The child expects the point in its own coordinates, not the window's.
  const QPoint local = target->mapFrom(window, QPoint(x, y));
  Testing::UserClick(target, local.x(), local.y());
}

QColor Rgb(TColor color) {
  return vcl::ToQColor(color);
}

bool Near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

bool AnyPixelNear(const QImage& image, const TRect& area, QColor color, int tolerance) {
  // The area is clipped to the image, and its right and bottom edges are not part of it. An empty
  // area matches nothing.
  for (int y = std::max(area.Top, 0); y < std::min(area.Bottom, image.height()); ++y) {
    for (int x = std::max(area.Left, 0); x < std::min(area.Right, image.width()); ++x) {
      if (Near(image.pixelColor(x, y), color, tolerance)) return true;
    }
  }
  return false;
}

}  // namespace platform::pack::test

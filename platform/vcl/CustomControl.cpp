/*
 * Gives a self-drawing control its Qt widget and turns Qt's events into calls of the control's
 * protected hooks. The widget holds no state of its own: each event goes to a static handler,
 * which updates the control's hover or press flag, asks for a paint where needed, then runs the
 * hook through Guarded. A paint lends the control a painter and canvas for the length of that
 * event only. Work that must not run inside an event is posted through zero-length timers.
 */
#include "platform/vcl/CustomControl.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>
#include <exception>

#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/ControlEvents.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/PaintedWidget.h"

namespace platform::vcl {
namespace {

class PaintedWidget final : public QWidget {
 public:
  PaintedWidget(TCustomControl& control, QWidget* parent) : QWidget(parent), LControl(control) {
    // What is not painted keeps its pixels (a frozen control).
    setAttribute(Qt::WA_OpaquePaintEvent);
    // TabStop is read here, as it stands when the widget is made.
    setFocusPolicy(PaintedEvents::FocusPolicy(control));
  }

 protected:
  void paintEvent(QPaintEvent*) override { PaintedEvents::Paint(LControl, *this); }
  void enterEvent(QEnterEvent*) override { PaintedEvents::Enter(LControl); }
  void leaveEvent(QEvent*) override { PaintedEvents::Leave(LControl); }
  void mousePressEvent(QMouseEvent* e) override { PaintedEvents::Press(LControl, *e); }
  void mouseReleaseEvent(QMouseEvent* e) override { PaintedEvents::Release(LControl, *e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { PaintedEvents::DoubleClick(LControl, *e); }
  void mouseMoveEvent(QMouseEvent* e) override { PaintedEvents::Move(LControl, *e); }
  // An event left unaccepted goes on to the parent widget, so the hook's answer decides who
  // handles the turn.
  void wheelEvent(QWheelEvent* e) override { e->setAccepted(PaintedEvents::Wheel(LControl, *e)); }
  void keyPressEvent(QKeyEvent* e) override { e->setAccepted(PaintedEvents::Key(LControl, *e)); }
  // False tells Qt that the focus did not move, and Qt then delivers the Tab to keyPressEvent as
  // an ordinary key.
  bool focusNextPrevChild(bool next) override {
    return PaintedEvents::KeepsTab(LControl, next) ? false : QWidget::focusNextPrevChild(next);
  }
  void resizeEvent(QResizeEvent*) override { PaintedEvents::Resized(LControl); }

 private:
  TCustomControl& LControl;
};

}  // namespace

// --- PaintedEvents

void PaintedEvents::Paint(TCustomControl& control, QWidget& device) {
  // Returning before a painter exists leaves the pixels alone; PaintDone does not run either.
  if (control.Frozen()) return;
  QPainter p(&device);
  TCanvas& canvas = control.FCanvas;
  // The canvas outlives the paint, so pen, brush and font are reset to keep the last paint's
  // settings out of this one.
  canvas.Brush = TBrush{};
  canvas.Pen = TPen{};
  canvas.Font.Assign(control.Font());
  canvas.SetPainter(&p);
  control.LPainter = &p;
  control.FPainting = true;
  try {
    control.Paint(canvas);
  } catch (...) {
    control.PaintException();
  }
  // Cleared before PaintDone, so that colour and font changes made there reach the widget again.
  control.FPainting = false;
  control.LPainter = nullptr;
  canvas.SetPainter(nullptr);
  Guarded([&] { control.PaintDone(); });
}

void PaintedEvents::Enter(TCustomControl& control) {
  control.FMouseInControl = true;
  if (control.PaintsPointerState()) control.Invalidate();
  Guarded([&] { control.MouseEnter(); });
}

void PaintedEvents::Leave(TCustomControl& control) {
  control.FMouseInControl = false;
  if (control.PaintsPointerState()) control.Invalidate();
  Guarded([&] { control.MouseLeave(); });
}

void PaintedEvents::Press(TCustomControl& control, QMouseEvent& e) {
  if (e.button() == Qt::LeftButton) {
    control.FPressed = true;
    if (control.PaintsPointerState()) control.Invalidate();
  }
  Guarded([&] {
    control.MouseDown(ButtonOf(e.button()), MouseShift(e), static_cast<int32_t>(e.position().x()),
                      static_cast<int32_t>(e.position().y()));
  });
  e.accept();
}

void PaintedEvents::Release(TCustomControl& control, QMouseEvent& e) {
  if (e.button() == Qt::LeftButton) {
    control.FPressed = false;
    if (control.PaintsPointerState()) control.Invalidate();
  }
  Guarded([&] {
    control.MouseUp(ButtonOf(e.button()), MouseShift(e), static_cast<int32_t>(e.position().x()),
                    static_cast<int32_t>(e.position().y()));
  });
  e.accept();
}

// Qt sends this in place of the second press, so it must set the pressed state and run MouseDown
// too, after DblClick. ssDouble is added to the shift: ssLeft (8) becomes 72.
void PaintedEvents::DoubleClick(TCustomControl& control, QMouseEvent& e) {
  if (e.button() == Qt::LeftButton) {
    control.FPressed = true;
    if (control.PaintsPointerState()) control.Invalidate();
    Guarded([&] { control.DblClick(); });
  }
  Guarded([&] {
    control.MouseDown(ButtonOf(e.button()), MouseShift(e) | ssDouble, static_cast<int32_t>(e.position().x()),
                      static_cast<int32_t>(e.position().y()));
  });
  e.accept();
}

void PaintedEvents::Move(TCustomControl& control, QMouseEvent& e) {
  Guarded([&] {
    control.MouseMove(MouseShift(e), static_cast<int32_t>(e.position().x()), static_cast<int32_t>(e.position().y()));
  });
  e.accept();
}

bool PaintedEvents::Wheel(TCustomControl& control, QWheelEvent& e) {
  bool used = false;
  Guarded([&] { used = control.MouseWheel(ShiftOf(e.modifiers()), e.angleDelta().y()); });
  return used;
}

// The hook takes the key by reference and sets it to 0 to use it up; any other value leaves the
// event to the parent. Tab (9) is checked against WantsKey here as well as in KeepsTab.
bool PaintedEvents::Key(TCustomControl& control, QKeyEvent& e) {
  uint16_t key = VirtualKey(e.key(), e.modifiers());
  if (key == 0) return false;
  const TShiftState shift = ShiftOf(e.modifiers());
  if (key == 9 && !control.WantsKey(key, shift)) return false;
  Guarded([&] { control.KeyDown(key, shift); });
  return key == 0;
}

bool PaintedEvents::KeepsTab(const TCustomControl& control, bool next) {
  return control.WantsKey(9, next ? 0 : ssShift);
}

void PaintedEvents::Resized(TCustomControl& control) {
  Guarded([&] { control.Resized(); });
}

Qt::FocusPolicy PaintedEvents::FocusPolicy(const TCustomControl& control) {
  return control.TabStop() ? Qt::StrongFocus : Qt::NoFocus;
}

// --- TCustomControl

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {
  // Overrides the windowed default of true: a painted control takes no focus unless asked to.
  SetTabStop(false);
}

TCustomControl::~TCustomControl() = default;

QWidget* TCustomControl::MakeWidget(QWidget* parent) {
  return new PaintedWidget(*this, parent);
}

void TCustomControl::ApplyToWidget() {
  if (!FPainting) TWinControl::ApplyToWidget();
}

void TCustomControl::FontChanged() {
  if (FPainting) {
    ChildrenFontChanged();
  } else {
    TWinControl::FontChanged();
  }
}

void TCustomControl::Paint(TCanvas& canvas) {
  canvas.Brush.Color = Color();
  canvas.FillRect(ClientRect());
}

void TCustomControl::PaintWithin(const TRect& area, const std::function<void()>& draw) {
  // Without a paint in progress there is no painter, and draw is not called.
  if (LPainter == nullptr) return;
  LPainter->save();
  LPainter->translate(area.Left, area.Top);
  // Set after the move, so the clip is in area's own coordinates: an area at 10, 40 sized 100 by
  // 20 clips to 0, 0, 100, 20. Intersecting keeps nested calls inside the outer area.
  LPainter->setClipRect(QRect(0, 0, area.Width(), area.Height()), Qt::IntersectClip);
  // Restores the painter also when draw throws.
  TScopeExit back([&] { LPainter->restore(); });
  draw();
}

void TCustomControl::PaintException() noexcept {
  std::exception_ptr error = std::current_exception();
  if (error == nullptr || QCoreApplication::instance() == nullptr) return;
  // The captured pointer keeps the exception alive until the timer fires. The application is the
  // context, so the report survives the control.
  QTimer::singleShot(0, QCoreApplication::instance(), [error] {
    try {
      std::rethrow_exception(error);
    } catch (...) {
      HandleCurrentException();
    }
  });
}

void TCustomControl::Post(std::function<void()> work) {
  if (FWidget == nullptr) return;
  // Slots() goes with the widget, which drops work still waiting.
  QTimer::singleShot(0, Slots(), [work = std::move(work)] { Guarded(work); });
}

void TCustomControl::Apply(const TCustomControlProps& p) {
  ApplyPlacement(*this, p);
  ApplyControlProps(*this, p);
}

}  // namespace platform::vcl

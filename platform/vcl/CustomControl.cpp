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
  PaintedWidget(TCustomControl& control, QWidget* parent) : QWidget(parent), control_(control) {
    // What is not painted keeps its pixels (a frozen control).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(PaintedEvents::FocusPolicy(control));
  }

 protected:
  void paintEvent(QPaintEvent*) override { PaintedEvents::Paint(control_, *this); }
  void enterEvent(QEnterEvent*) override { PaintedEvents::Enter(control_); }
  void leaveEvent(QEvent*) override { PaintedEvents::Leave(control_); }
  void mousePressEvent(QMouseEvent* e) override { PaintedEvents::Press(control_, *e); }
  void mouseReleaseEvent(QMouseEvent* e) override { PaintedEvents::Release(control_, *e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { PaintedEvents::DoubleClick(control_, *e); }
  void mouseMoveEvent(QMouseEvent* e) override { PaintedEvents::Move(control_, *e); }
  void wheelEvent(QWheelEvent* e) override { e->setAccepted(PaintedEvents::Wheel(control_, *e)); }
  void keyPressEvent(QKeyEvent* e) override { e->setAccepted(PaintedEvents::Key(control_, *e)); }
  bool focusNextPrevChild(bool next) override {
    return PaintedEvents::KeepsTab(control_, next) ? false : QWidget::focusNextPrevChild(next);
  }
  void resizeEvent(QResizeEvent*) override { PaintedEvents::Resized(control_); }

 private:
  TCustomControl& control_;
};

}  // namespace

// --- PaintedEvents

void PaintedEvents::Paint(TCustomControl& control, QWidget& device) {
  if (control.Frozen()) return;
  QPainter p(&device);
  TCanvas& canvas = control.canvas_;
  canvas.Brush = TBrush{};
  canvas.Pen = TPen{};
  canvas.Font.Assign(control.Font());
  canvas.SetPainter(&p);
  control.painter_ = &p;
  control.painting_ = true;
  try {
    control.Paint(canvas);
  } catch (...) {
    control.PaintException();
  }
  control.painting_ = false;
  control.painter_ = nullptr;
  canvas.SetPainter(nullptr);
  Guarded([&] { control.PaintDone(); });
}

void PaintedEvents::Enter(TCustomControl& control) {
  control.mouseInControl_ = true;
  if (control.PaintsPointerState()) control.Invalidate();
  Guarded([&] { control.MouseEnter(); });
}

void PaintedEvents::Leave(TCustomControl& control) {
  control.mouseInControl_ = false;
  if (control.PaintsPointerState()) control.Invalidate();
  Guarded([&] { control.MouseLeave(); });
}

void PaintedEvents::Press(TCustomControl& control, QMouseEvent& e) {
  if (e.button() == Qt::LeftButton) {
    control.pressed_ = true;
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
    control.pressed_ = false;
    if (control.PaintsPointerState()) control.Invalidate();
  }
  Guarded([&] {
    control.MouseUp(ButtonOf(e.button()), MouseShift(e), static_cast<int32_t>(e.position().x()),
                    static_cast<int32_t>(e.position().y()));
  });
  e.accept();
}

void PaintedEvents::DoubleClick(TCustomControl& control, QMouseEvent& e) {
  if (e.button() == Qt::LeftButton) {
    control.pressed_ = true;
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
  SetTabStop(false);
}

TCustomControl::~TCustomControl() = default;

QWidget* TCustomControl::MakeWidget(QWidget* parent) {
  return new PaintedWidget(*this, parent);
}

void TCustomControl::ApplyToWidget() {
  if (!painting_) TWinControl::ApplyToWidget();
}

void TCustomControl::FontChanged() {
  if (painting_) {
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
  if (painter_ == nullptr) return;
  painter_->save();
  painter_->translate(area.Left, area.Top);
  painter_->setClipRect(QRect(0, 0, area.Width(), area.Height()), Qt::IntersectClip);
  TScopeExit back([&] { painter_->restore(); });
  draw();
}

void TCustomControl::PaintException() noexcept {
  std::exception_ptr error = std::current_exception();
  if (error == nullptr || QCoreApplication::instance() == nullptr) return;
  QTimer::singleShot(0, QCoreApplication::instance(), [error] {
    try {
      std::rethrow_exception(error);
    } catch (...) {
      HandleCurrentException();
    }
  });
}

void TCustomControl::Post(std::function<void()> work) {
  if (widget_ == nullptr) return;
  QTimer::singleShot(0, Slots(), [work = std::move(work)] { Guarded(work); });
}

void TCustomControl::Apply(const TCustomControlProps& p) {
  ApplyPlacement(*this, p);
  ApplyControlProps(*this, p);
}

}  // namespace platform::vcl

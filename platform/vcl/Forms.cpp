/*
 * Puts forms on the screen as Qt windows, or as child widgets when shown over another form, and
 * runs them modally. A form's bounds include a nominal frame while Qt is given the client area, so
 * FrameOf converts in both directions. Window events enter through FormWidget, and the program's
 * handlers run inside Guarded. Each form enters itself in Screen, which also holds the active
 * form; ShowModal adds the form to a stack of modal ones and loops until a result is accepted.
 */
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ControlEvents.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ModalHost.h"
#include "platform/vcl/QtBridge.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Timers.h"

namespace platform::vcl {

Qt::CursorShape QtCursorShape(TCursor cursor);

namespace {

// The top-level widget of a form: the window manager's close, activation
// and dropped files go to the form. A form freed in a handler leaves its
// widget to go later; the widget then no longer leads to it.
class FormWidget final : public QWidget {
 public:
  FormWidget() = default;

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Only the window system closes this widget (the layer hides it), so
    // this is the close command; the form decides.
    event->ignore();
    // The form is looked up for each event, as the widget may outlive it.
    if (TForm* form = Form()) form->WindowCloseRequested();
  }
  void changeEvent(QEvent* event) override {
    // Only gaining activation is passed on, and only for a real window: a form shown over another
    // is a plain child here.
    if (event->type() == QEvent::ActivationChange && isWindow() && isActiveWindow()) {
      if (TForm* form = Form()) form->Activated();
    }
    QWidget::changeEvent(event);
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    // Qt sends no drop to a widget that did not accept the drag's entry, so this test also decides
    // which drops arrive.
    if (TForm* form = Form(); form != nullptr && form->AcceptFiles() && event->mimeData()->hasUrls()) {
      event->acceptProposedAction();
    }
  }
  void dropEvent(QDropEvent* event) override {
    TForm* form = Form();
    if (form == nullptr) return;
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
      // Remote links are skipped until the first local file is found.
      if (!url.isLocalFile()) continue;
      event->acceptProposedAction();
      const std::u16string file = FromQString(url.toLocalFile());
      if (form->OnDropFile) Guarded([&] { form->OnDropFile(form, file); });
      return;  // the first file only
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Letting go of the button ends a move at once, without waiting for the quiet timer; with no
    // move under way it does nothing.
    if (TForm* form = Form()) form->MoveSizeEnded();
    QWidget::mouseReleaseEvent(event);
  }

 private:
  TForm* Form() const { return dynamic_cast<TForm*>(ControlEvents::ControlOf(this)); }
};

class QtMonitors final : public IMonitorSource {
 public:
  std::vector<TMonitor> Monitors() override {
    std::vector<TMonitor> out;
    QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* s : QGuiApplication::screens()) {
      const QRect g = s->geometry();
      const QRect a = s->availableGeometry();
      TMonitor m{Bounds(g.x(), g.y(), g.width(), g.height()), Bounds(a.x(), a.y(), a.width(), a.height()),
                 s == primary};
      if (m.Primary) {
        // The primary monitor goes to the front and so has index 0; the others keep Qt's order.
        out.insert(out.begin(), m);
      } else {
        out.push_back(m);
      }
    }
    return out;
  }
};

IMonitorSource* gMonitors = nullptr;

IMonitorSource& Monitors() {
  static QtMonitors qt;
  return gMonitors != nullptr ? *gMonitors : qt;
}

// Searches depth first in control order and returns the first button that is visible, enabled and
// carries the flag. Containers are entered only when visible, so a button on a hidden panel is not
// found.
TControl* FindButton(const TWinControl& parent, bool (IFormButton::*flag)() const) {
  for (int32_t i = 0; i < parent.ControlCount(); ++i) {
    TControl* c = parent.Controls(i);
    if (auto* b = dynamic_cast<IFormButton*>(c); b != nullptr && (b->*flag)() && c->Visible() && c->Enabled()) return c;
    if (auto* w = dynamic_cast<TWinControl*>(c); w != nullptr && w->Visible()) {
      if (TControl* found = FindButton(*w, flag)) return found;
    }
  }
  return nullptr;
}

}  // namespace

void SetMonitorSource(IMonitorSource* source) {
  gMonitors = source;
}

// --- TForm

TFormFrame FrameOf(TFormBorderStyle style) {
  if (style == bsNone) return {};
  return {8, 31, 8, 8};
}

// The outer size less the frame, and not below zero: a framed form of 320 by 240 has a client area
// of 304 by 201.
TRect TForm::ClientRect() const {
  const TFormFrame f = FrameOf(FBorderStyle);
  return Rect(0, 0, std::max(Width() - f.Left - f.Right, 0), std::max(Height() - f.Top - f.Bottom, 0));
}

void TForm::WindowGeometryChanged(int32_t clientLeft, int32_t clientTop, int32_t clientWidth, int32_t clientHeight) {
  const TFormFrame f = FrameOf(FBorderStyle);
  const TRect outer =
      Bounds(clientLeft - f.Left, clientTop - f.Top, clientWidth + f.Left + f.Right, clientHeight + f.Top + f.Bottom);
  // Bounds that are already right are not set again, so a report that merely echoes our own
  // placement starts no further round.
  if (outer != BoundsRect()) SetBounds(outer.Left, outer.Top, outer.Width(), outer.Height());
}

void TForm::Apply(const TFormProps& p) {
  // The frame first: the client sizes depend on it.
  if (p.BorderStyle) SetBorderStyle(*p.BorderStyle);
  ApplyFormBounds(*this, p);
  if (p.FormStyle) SetFormStyle(*p.FormStyle);
  if (p.AlphaBlend) SetAlphaBlend(*p.AlphaBlend);
  if (p.AlphaBlendValue) SetAlphaBlendValue(*p.AlphaBlendValue);
  if (p.WindowState) SetWindowState(*p.WindowState);
  if (p.KeyPreview) SetKeyPreview(*p.KeyPreview);
  if (p.AcceptFiles) SetAcceptFiles(*p.AcceptFiles);
  ApplyControlProps(*this, p);
  // The events come last, so the settings above do not run the handlers given here.
  ApplyFormEvents(*this, p);
}

namespace {

// The modal forms running, innermost last: the innermost stays above
// every other window of the program and keeps the focus, also where no
// window manager stacks windows by their owners.
std::vector<TForm*> gModalForms;

void RaiseAndFocus(QWidget* window) {
  window->raise();
  window->activateWindow();
}

}  // namespace

// Does nothing when this form is itself the innermost modal one, or when that one is not on the
// screen as a window of its own.
void TForm::KeepModalOnTop() {
  if (gModalForms.empty()) return;
  TForm* top = gModalForms.back();
  if (top == this || top->FWidget == nullptr || !top->FWidget->isVisible() || top->LShownOver != nullptr) return;
  RaiseAndFocus(top->FWidget);
}

TForm::TForm(TComponent* owner, std::u16string_view name) : TWinControl(owner) {
  BeginLoading();  // until AfterConstruction: the derived constructor builds the form
  if (!name.empty()) SetName(std::u16string(name));
  SetVisible(false);
  SetBounds(0, 0, 320, 240);
  // The list is thus in order of construction, which DoHide relies on when it looks for the newest
  // form.
  Screen().FForms.push_back(this);
}

// The shared flag is cleared before anything else, as the move timer and ShowModal test it to
// learn whether the form may still be touched. OnDestroy runs next, while the controls and the
// widget are still there.
TForm::~TForm() {
  *FAlive = false;
  if (FMoveSizeTimer != 0) TimerService().Stop(FMoveSizeTimer);
  if (FCreated && OnDestroy) Guarded([&] { OnDestroy(this); });
  Destroying();
  // Forms shown over this one lose their widgets with it; dialogs shown
  // over it keep their windows (Qt would free a child window with its
  // parent's).
  for (TForm* other : Screen().FForms) {
    if (other->LShownOver != this) continue;
    // Only the widget goes; the other form itself lives on and can make a new one, now as a window
    // of its own.
    other->DestroyWidget();
    other->LShownOver = nullptr;
  }
  if (FWidget != nullptr) {
    for (TForm* other : Screen().FForms) {
      QWidget* w = other->FWidget;
      if (other == this || w == nullptr || w->parentWidget() != FWidget) continue;
      const bool shown = w->isVisible();
      // Changing the parent hides a widget, hence the state noted before and the show after.
      w->setParent(nullptr, w->windowFlags());
      if (shown) w->show();
    }
  }
  // The controls go while the form is still whole.
  DestroyWidget();
  DestroyComponents();
  TScreen& screen = Screen();
  std::erase(screen.FForms, this);
  // Cleared directly rather than through SetActiveForm, which would run OnDeactivate on a form
  // half destroyed.
  if (screen.LActiveForm == this) screen.LActiveForm = nullptr;
  DestroyWidget();
}

void TForm::AfterConstruction() {
  if (FCreated) return;
  // Set before OnCreate runs, so a nested call does not create twice, and OnDestroy is still run
  // for a form whose OnCreate threw.
  FCreated = true;
  EndLoading();
  if (OnCreate) Guarded([&] { OnCreate(this); });
}

QWidget* TForm::MakeWidget(QWidget*) {
  // The parent passed in is not used: a form's widget is either a window of its own or a child of
  // the form it is shown over, whose widget is made now if need be.
  QWidget* host = LShownOver != nullptr ? LShownOver->HandleNeeded() : nullptr;
  auto* w = new FormWidget();
  // The form deletes its widget itself, so Qt must not do so on a close.
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  if (host != nullptr) w->setParent(host, Qt::Widget);
  return w;
}

void TForm::SetShownOver(TForm* host) {
  if (host == LShownOver || host == this) return;
  const bool shown = Visible();
  DestroyWidget();  // made again under its new parent when needed
  LShownOver = host;
  // The model stayed visible throughout, so only the new widget is shown and neither OnHide nor
  // OnShow runs.
  if (shown) {
    HandleNeeded()->show();
    FWidget->raise();
  }
}

// Window opacity works for top-level windows only, so a form shown over another is blended by a
// graphics effect instead. A value of 128 gives 128 / 255, about half; without AlphaBlend the form
// is opaque whatever the value.
void TForm::ApplyOpacity() {
  if (LShownOver == nullptr) {
    FWidget->setWindowOpacity(FAlphaBlend ? FAlphaValue / 255.0 : 1.0);
    return;
  }
  if (!FAlphaBlend) {
    // Setting no effect also deletes the one there was.
    FWidget->setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(FWidget->graphicsEffect());
  if (effect == nullptr) {
    effect = new QGraphicsOpacityEffect(FWidget);
    FWidget->setGraphicsEffect(effect);  // the widget owns it
  }
  effect->setOpacity(FAlphaValue / 255.0);
}

void TForm::ApplyToWidget() {
  ApplyWindowFlags();
  QPalette palette = FWidget->palette();
  palette.setColor(QPalette::Window, ToQColor(Color()));
  FWidget->setPalette(palette);
  FWidget->setAutoFillBackground(true);
  FWidget->setAcceptDrops(FAcceptFiles);
  TWinControl::ApplyToWidget();
}

void TForm::ApplyWindowFlags() {
  if (LShownOver != nullptr) {
    ApplyOpacity();
    return;
  }
  Qt::WindowFlags flags = Qt::Window;
  if (FBorderStyle == bsNone) flags |= Qt::FramelessWindowHint;
  if (IsDialogWindow()) {
    // A dialog window: title and close button, no maximise button.
    flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
            Qt::WindowCloseButtonHint;
  }
  if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) flags |= Qt::Tool;
  if (FFormStyle == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  // Qt hides a window when its flags are set, so one that was shown has to be shown again
  // afterwards.
  const bool shown = FWidget->isVisible();
  FWidget->setWindowFlags(flags);
  ApplyOpacity();
  if (shown) FWidget->show();
}

void TForm::CaptionChanged() {
  // A form inside another has no title bar to write to.
  if (LShownOver == nullptr) FWidget->setWindowTitle(ToQString(Caption()));
}

// The main form stays an ordinary window even with a dialog's border. Before an application object
// exists, any form with such a border counts as a dialog.
bool TForm::IsDialogWindow() const {
  if (FBorderStyle != bsDialog && FBorderStyle != bsSingle) return false;
  const TApplication* app = Application();
  return app == nullptr || app->MainForm() != this;
}

void TForm::SetModalOwner(TForm* owner) {
  // A window manager keeps a window above the one named its owner
  // (WM_TRANSIENT_FOR, which Qt writes for a window with a parent); a
  // dialog window is given its owner when shown.
  if (LShownOver != nullptr || IsDialogWindow()) return;
  if (owner == nullptr || owner == this || !owner->Visible() || owner->LShownOver != nullptr) {
    // A previous form that cannot be the owner, being hidden, missing, this form itself or inside
    // another, is replaced by the main form.
    owner = Application() != nullptr ? Application()->MainForm() : nullptr;
  }
  if (owner == nullptr || owner == this || owner->Widget() == nullptr || !owner->Visible()) return;
  // Never under a window of its own (an owner it once owned).
  for (QWidget* up = owner->Widget(); up != nullptr; up = up->parentWidget())
    if (up == FWidget) return;
  // Qt names the owner for a window of the dialog type only.
  const Qt::WindowFlags flags = (FWidget->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog;
  // Setting the parent hides the window and may make it anew, so it is done only when something
  // differs.
  if (FWidget->parentWidget() != owner->Widget() || FWidget->windowFlags() != flags)
    FWidget->setParent(owner->Widget(), flags);
}

bool TForm::IsFixedSize() const {
  return FBorderStyle == bsDialog || FBorderStyle == bsSingle || FBorderStyle == bsToolWindow;
}

void TForm::PlaceWidget() {
  if (LShownOver != nullptr) {
    // Both forms' bounds are outer ones in screen coordinates, while a child is placed within its
    // parent's client area. A form at Left 150 over a framed host at Left 100 is put at 150 - 100
    // - 8 = 42.
    const TFormFrame h = FrameOf(LShownOver->BorderStyle());
    FWidget->setGeometry(Left() - LShownOver->Left() - h.Left, Top() - LShownOver->Top() - h.Top, ClientWidth(),
                         ClientHeight());
    return;
  }
  const TFormFrame f = FrameOf(FBorderStyle);
  if (IsFixedSize()) {
    FWidget->setFixedSize(ClientWidth(), ClientHeight());
  } else {
    // A fixed size sets Qt's minimum and maximum alike, so both are set anew in case the form was
    // fixed before.
    FWidget->setMinimumSize(FMinWidth, FMinHeight);
    FWidget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  // Set before the call, because the window system's report may already arrive during it;
  // WindowPlacedBySystem clears it.
  FPlacing = true;
  FWidget->setGeometry(Left() + f.Left, Top() + f.Top, ClientWidth(), ClientHeight());
}

void TForm::SetTransientParent() {
  // Other windows get no owner here; a modal one gets it in SetModalOwner.
  if (!IsDialogWindow()) return;
  TForm* parent = Screen().ActiveForm();
  if (parent == this || parent == nullptr || !parent->Visible()) {
    // Without another visible active form the main form is taken, and without that the dialog
    // stays on its own.
    parent = Application() != nullptr ? Application()->MainForm() : nullptr;
  }
  if (parent == this || parent == nullptr || parent->Widget() == nullptr) return;
  // A dialog window that is a child of its parent's widget: Qt then names
  // the parent in WM_TRANSIENT_FOR (QWindow::setTransientParent alone did
  // not reach the X server). The parent's destructor hands it back.
  if (FWidget->parentWidget() != parent->Widget()) FWidget->setParent(parent->Widget(), FWidget->windowFlags());
}

void TForm::WaitUntilExposed() {
  // A window first shown is drawn once the X server exposes it; until then
  // a Repaint reaches nothing (a splash stays black). Events other than the
  // user's are processed until it is exposed, at most 500 ms.
  QWindow* window = FWidget->windowHandle();
  // There is no handle until Qt has made the native window, and then there is nothing to wait for.
  if (window == nullptr || window->isExposed()) return;
  QElapsedTimer waited;
  waited.start();
  while (!window->isExposed() && waited.elapsed() < 500) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!window->isExposed()) QThread::msleep(1);
  }
}

// The client area keeps its size and the outer bounds change around it: a borderless form 300 wide
// becomes 316 wide when it gets a frame.
void TForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == FBorderStyle) return;
  const int32_t clientWidth = ClientWidth();
  const int32_t clientHeight = ClientHeight();
  FBorderStyle = style;
  const TFormFrame f = FrameOf(style);
  SetBounds(Left(), Top(), clientWidth + f.Left + f.Right, clientHeight + f.Top + f.Bottom);
  if (FWidget != nullptr) ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle style) {
  FFormStyle = style;
  if (FWidget != nullptr) ApplyWindowFlags();
}

void TForm::SetAlphaBlend(bool on) {
  FAlphaBlend = on;
  if (FWidget != nullptr) ApplyOpacity();
}

void TForm::SetAlphaBlendValue(uint8_t value) {
  FAlphaValue = value;
  if (FWidget != nullptr) ApplyOpacity();
}

void TForm::SetWindowState(TWindowState state) {
  FWindowState = state;
  if (FWidget == nullptr || !Visible()) return;
  if (state == wsMinimized) FWidget->showMinimized();
  if (state == wsMaximized) FWidget->showMaximized();
  if (state == wsNormal) FWidget->showNormal();
}

void TForm::SetAcceptFiles(bool on) {
  FAcceptFiles = on;
  if (FWidget != nullptr) FWidget->setAcceptDrops(on);
}

// The focus may be on an inner widget that is no control, so the search climbs from it to the
// nearest control below the form. If the focus is elsewhere, the control last set in code is the
// answer.
TWinControl* TForm::ActiveControl() const {
  if (FWidget != nullptr) {
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && focus->window() == FWidget) {
      for (QWidget* w = focus; w != nullptr; w = w->parentWidget()) {
        if (auto* c = dynamic_cast<TWinControl*>(ControlEvents::ControlOf(w)); c != nullptr && c != this) return c;
      }
    }
  }
  return LActiveControl;
}

void TForm::SetActiveControl(TWinControl* control) {
  // Remembered even when it cannot take the focus yet: DoShow gives it the focus when the form
  // appears.
  LActiveControl = control;
  if (control != nullptr && Visible() && control->Widget() != nullptr) control->Widget()->setFocus();
}

void TForm::SetVisible(bool visible) {
  if (visible == Visible()) {
    // A form already shown is only raised, so OnShow does not run again.
    if (visible && FWidget != nullptr) {
      FWidget->raise();
      KeepModalOnTop();
    }
    return;
  }
  if (visible) {
    DoShow();
  } else {
    DoHide();
  }
}

// OnShow runs with the widget made but before the form counts as visible or its window appears, so
// the handler can still fill in the controls unseen. The active form changes last, once the window
// is up and the focus is set.
void TForm::DoShow() {
  HandleNeeded();
  if (OnShow) Guarded([&] { OnShow(this); });
  TControl::SetVisible(true);
  // A form over another takes no part in window stacking and does not become the active form.
  if (LShownOver != nullptr) {
    PlaceWidget();
    FWidget->show();
    FWidget->raise();
    return;
  }
  SetTransientParent();
  FWidget->show();
  // Only the first showing waits for the window to be drawn.
  if (!FExposed) {
    FExposed = true;
    WaitUntilExposed();
  }
  // Mapped windows are stacked by the window manager, or by nobody: a
  // modal form goes above its owner itself, and no other form above it.
  if (FModal) {
    RaiseAndFocus(FWidget);
  } else {
    KeepModalOnTop();
  }
  if (LActiveControl != nullptr && LActiveControl->Widget() != nullptr) LActiveControl->Widget()->setFocus();
  Screen().SetActiveForm(this);
}

void TForm::DoHide() {
  if (OnHide) Guarded([&] { OnHide(this); });
  TControl::SetVisible(false);
  if (FWidget != nullptr) FWidget->hide();
  TScreen& screen = Screen();
  if (screen.LActiveForm == this) {
    // The most recent other shown form becomes active.
    TForm* next = nullptr;
    // The loop runs to the end, so the last match, the visible form constructed latest, wins. It
    // need not be the one that was active before; with none left, no form is active.
    for (TForm* f : screen.FForms) {
      if (f != this && f->Visible()) next = f;
    }
    screen.SetActiveForm(next);
  }
}

void TForm::Show() {
  SetVisible(true);
}

void TForm::Hide() {
  SetVisible(false);
}

void TForm::SetFocus() {
  if (!Visible() || !Enabled()) throw EInvalidOperation(u"Cannot focus a disabled or invisible window");
  HandleNeeded()->activateWindow();
  KeepModalOnTop();
  Screen().SetActiveForm(this);
}

// Closing is allowed unless the handler says otherwise, also when there is no handler or it throws
// before giving an answer.
bool TForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) Guarded([&] { OnCloseQuery(this, canClose); });
  return canClose;
}

void TForm::Close() {
  // A modal form is not closed here: setting the result lets the loop in ShowModal ask
  // OnCloseQuery and OnClose, so neither runs twice.
  if (FModal) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  if (OnClose) Guarded([&] { OnClose(this, action); });
  if (action == caNone) return;
  // Closing the main form ends the program.
  if (TApplication* app = Application(); app != nullptr && app->MainForm() == this) {
    // The main form is not hidden here; the application is asked to end instead.
    app->Terminate();
    return;
  }
  if (action == caHide || action == caFree) Hide();
  if (action == caMinimize) SetWindowState(wsMinimized);
}

void TForm::WindowCloseRequested() {
  // Noted before any handler runs, so that handlers can tell the window's close command from a
  // Close in code. OnCloseCommand cannot stop the close, while OnCloseQuery can.
  FCloseCommand = true;
  if (OnCloseCommand) Guarded([&] { OnCloseCommand(this); });
  Close();
}

void TForm::SetMinimumSize(int32_t width, int32_t height) {
  FMinWidth = std::max(width, 0);
  FMinHeight = std::max(height, 0);
  // On a form of fixed size this would loosen Qt's limits, so there the numbers are only stored.
  if (FWidget != nullptr && !IsFixedSize()) FWidget->setMinimumSize(FMinWidth, FMinHeight);
}

void TForm::WindowPlacedBySystem(int32_t clientLeft, int32_t clientTop, int32_t clientWidth, int32_t clientHeight) {
  const TFormFrame f = FrameOf(FBorderStyle);
  // The first report after the program placed the window is the manager's
  // answer to that placement (a frame it adds may shift it), not a drag.
  const bool own = FPlacing;
  FPlacing = false;
  // Compared before WindowGeometryChanged takes the new place over, as afterwards the two would
  // agree.
  const bool moved = clientLeft - f.Left != Left() || clientTop - f.Top != Top();
  WindowGeometryChanged(clientLeft, clientTop, clientWidth, clientHeight);
  // During a move each report restarts the quiet timer. Otherwise only a changed position starts
  // one, and not before the form has been shown for the first time.
  if (FMoveSizing) {
    WindowMoved();
  } else if (moved && !own && FExposed) {
    MoveSizeBegan();
  }
}

void TForm::Activated() {
  // The window system reports activations late: one for a form shown
  // before a modal one may arrive while the modal form is up, and one for a
  // form already hidden after it. Neither moves the active form.
  if (!Visible() || LShownOver != nullptr) return;
  const TForm* active = Screen().ActiveForm();
  if (active != nullptr && active != this && active->Modal() && active->Visible()) return;
  Screen().SetActiveForm(this);
}

void TForm::StartSystemMove() {
  if (FWidget == nullptr || LShownOver != nullptr || FWidget->windowHandle() == nullptr) return;
  // The start is announced before the window system takes over the mouse. If it refuses, the end
  // follows at once, so that each start has its end.
  MoveSizeBegan();
  if (!FWidget->windowHandle()->startSystemMove()) MoveSizeEnded();
}

void TForm::StartSystemResize(int edges) {
  if (FWidget == nullptr || FWidget->windowHandle() == nullptr) return;
  MoveSizeBegan();
  // The edges are Qt::Edges bits passed as an int; a refusal ends the move as in StartSystemMove.
  if (!FWidget->windowHandle()->startSystemResize(static_cast<Qt::Edges>(edges))) MoveSizeEnded();
}

void TForm::MoveSizeBegan() {
  // Later reports of the same move stop here, so OnMoveSizeStart runs once for each move.
  if (FMoveSizing) return;
  FMoveSizing = true;
  if (OnMoveSizeStart) Guarded([&] { OnMoveSizeStart(this); });
  WindowMoved();
}

// Stops the running timer and starts it afresh, so the move counts as ended once kMoveSizeQuietMs
// pass without a report.
void TForm::WindowMoved() {
  if (!FMoveSizing) return;
  if (FMoveSizeTimer != 0) TimerService().Stop(FMoveSizeTimer);
  // The callback holds its own share of the flag and tests it before it touches the form, which
  // may be gone by then.
  FMoveSizeTimer = TimerService().Start(kMoveSizeQuietMs, [this, alive = FAlive] {
    if (*alive) MoveSizeEnded();
  });
}

void TForm::MoveSizeEnded() {
  if (!FMoveSizing) return;
  // Cleared first: a button release and the timer may both report the end, and only the first to
  // come runs the handler.
  FMoveSizing = false;
  if (FMoveSizeTimer != 0) TimerService().Stop(FMoveSizeTimer);
  FMoveSizeTimer = 0;
  if (FWidget != nullptr) {
    // The last geometry is taken over from the widget, so OnMoveSizeEnd sees the final bounds.
    const QRect g = FWidget->geometry();
    WindowGeometryChanged(g.x(), g.y(), g.width(), g.height());
  }
  if (OnMoveSizeEnd) Guarded([&] { OnMoveSizeEnd(this); });
}

// Shows the form and blocks until a result is accepted. While the program is cancelling its modal
// forms it answers mrCancel without showing anything. Afterwards the form is hidden, gets its own
// window type back, and the form active before becomes active again.
TModalResult TForm::ShowModal() {
  if (Visible() || FModal) throw EInvalidOperation(u"Cannot make a visible window modal");
  if (const TApplication* app = Application(); app != nullptr && app->ModalFormsCancelled()) {
    FModalResult = mrCancel;
    return mrCancel;
  }
  TForm* previous = Screen().ActiveForm();
  // A share of the flag kept on the stack, as a handler may free the form while the loop runs.
  const std::shared_ptr<bool> alive = FAlive;
  FModalResult = mrNone;
  FModal = true;
  // Qt applies a change of modality only when the window is next shown, so it is set before
  // DoShow.
  HandleNeeded()->setWindowModality(Qt::ApplicationModal);
  gModalForms.push_back(this);
  // Runs on every way out. It only compares the pointer, so it also works when the form has been
  // freed meanwhile.
  TScopeExit unstack([this] { std::erase(gModalForms, this); });
  SetModalOwner(previous);
  DoShow();

  // Ends the loop once a result is set, unless OnCloseQuery vetoes, as a
  // close does.
  auto settled = [&] {
    // Tested first, since everything below reads members of the form.
    if (!*alive) return true;
    if (const TApplication* app = Application(); app != nullptr && (app->Terminated() || app->ModalFormsCancelled())) {
      FModalResult = mrCancel;  // the program ends: no form is asked
      return true;
    }
    if (FModalResult == mrNone) return false;
    if (!CloseQuery()) {
      // Without this reset the vetoed result would be taken up again at the next test and the
      // question asked without end.
      FModalResult = mrNone;
      return false;
    }
    TCloseAction action = caHide;
    if (OnClose) Guarded([&] { OnClose(this, action); });
    if (action == caNone) FModalResult = mrNone;
    // Read after OnClose, so a handler that sets the result back to mrNone also keeps the form
    // open.
    return FModalResult != mrNone;
  };

  ModalHost().RunModal(*this, settled);
  if (!*alive) {
    // Freed inside its own loop: only the form shown before it is touched,
    // and only while it still exists.
    TScreen& screen = Screen();
    const bool previousAlive = std::find(screen.FForms.begin(), screen.FForms.end(), previous) != screen.FForms.end();
    if (previousAlive && previous->Visible() && screen.ActiveForm() == nullptr) screen.SetActiveForm(previous);
    return mrCancel;
  }
  // Kept aside, as an OnHide handler run by DoHide could still change the member.
  const TModalResult result = FModalResult;
  FModal = false;
  DoHide();
  FWidget->setWindowModality(Qt::NonModal);
  ApplyWindowFlags();  // its own window type again
  // DoHide has activated the newest visible form, which need not be the one that was active when
  // this form was opened.
  if (previous != nullptr && previous != this && previous->Visible()) Screen().SetActiveForm(previous);
  return result;
}

namespace {

// The accelerator of a caption, upper-cased: the character after a single
// "&" ("&&" is a plain "&"), or 0.
char16_t AcceleratorOf(const std::u16string& caption) {
  // In "R&&D &list" the first pair is skipped as a plain "&" and the answer is 'L'. A "&" at the
  // very end has no character after it and is not looked at.
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] != u'&') {
      const char16_t c = caption[i + 1];
      return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    }
    ++i;
  }
  return 0;
}

// Searches depth first and stops at the first match, left in found. A disabled container is not
// entered, so its buttons do not answer either.
void FindAccelerated(const TWinControl& parent, char16_t key, bool shownOnly, TControl*& found) {
  for (int32_t i = 0; found == nullptr && i < parent.ControlCount(); ++i) {
    TControl* c = parent.Controls(i);
    if (shownOnly && !c->Visible()) continue;
    if (auto* b = dynamic_cast<IFormButton*>(c);
        b != nullptr && c->Enabled() && AcceleratorOf(b->AcceleratorCaption()) == key) {
      found = c;
    } else if (auto* w = dynamic_cast<TWinControl*>(c); w != nullptr && w->Enabled()) {
      FindAccelerated(*w, key, shownOnly, found);
    }
  }
}

}  // namespace

TControl* TForm::AcceleratorButton(uint16_t key) const {
  // The codes of these keys equal the characters themselves, which is why they compare directly
  // with the upper-cased accelerator.
  const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
  if (!letter) return nullptr;
  TControl* found = nullptr;
  FindAccelerated(*this, key, true, found);
  // Hidden buttons are tried only when no visible one matches, so a visible button wins over a
  // hidden one with the same letter.
  if (found == nullptr) FindAccelerated(*this, key, false, found);
  return found;
}

TControl* TForm::DefaultButton() const {
  return FindButton(*this, &IFormButton::IsDefaultButton);
}

TControl* TForm::CancelButton() const {
  return FindButton(*this, &IFormButton::IsCancelButton);
}

// Offers a key to the form before the focused control gets it; true means it is used up. Shortcuts
// of menu items and actions the form owns directly come first, then OnKeyDown if KeyPreview is on.
bool TForm::PreviewKey(uint16_t& key, TShiftState shift, bool shortCuts) {
  const TShortCut sc = ShortCut(key, shift);
  for (int32_t i = 0; shortCuts && i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    if (auto* item = dynamic_cast<TMenuItem*>(c); item != nullptr && item->ShortCut() == sc && item->Enabled()) {
      item->Click();
      return true;
    }
    if (auto* action = dynamic_cast<TAction*>(c); action != nullptr && action->HandlesShortCut(sc)) {
      // An action that does not carry out its command leaves the key to the components after it
      // and then to OnKeyDown.
      if (action->Execute()) return true;
    }
  }
  if (FKeyPreview && OnKeyDown) {
    // The key goes in by reference: a handler swallows it by setting it to 0 and may also exchange
    // it for another.
    Guarded([&] { OnKeyDown(this, key, shift); });
    if (key == 0) return true;
  }
  return false;
}

bool TForm::PreviewKeyPress(char16_t& key) {
  if (FKeyPreview && OnKeyPress) {
    // As in PreviewKey, a handler sets the character to 0 to swallow it.
    Guarded([&] { OnKeyPress(this, key); });
    if (key == 0) return true;
  }
  return false;
}

// --- TScreen

TScreen& Screen() {
  static TScreen screen;
  return screen;
}

void TScreen::SetActiveForm(TForm* form) {
  // Setting the same form again runs no events, which also ends a round started by a handler that
  // activates the current form.
  if (form == LActiveForm) return;
  TForm* old = LActiveForm;
  // Changed before the handlers run, so all of them already read the new form: first the old
  // form's OnDeactivate, then the new one's OnActivate, then the screen's own event.
  LActiveForm = form;
  if (old != nullptr && old->OnDeactivate) Guarded([&] { old->OnDeactivate(old); });
  if (form != nullptr && form->OnActivate) Guarded([&] { form->OnActivate(form); });
  if (OnActiveFormChange) Guarded([&] { OnActiveFormChange(nullptr); });
}

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == FCursor) return;
  const bool had = FCursor != crDefault;
  FCursor = cursor;
  // Qt stacks override cursors, so the former one is taken off before the next goes on; at most
  // one of ours is there at a time, and none for crDefault.
  if (had) QApplication::restoreOverrideCursor();
  if (FCursor != crDefault) QApplication::setOverrideCursor(QCursor(QtCursorShape(FCursor)));
}

std::vector<std::u16string> TScreen::Fonts() const {
  return FontFamilies();
}

// Finds the monitor that holds the centre of the widget's screen, so the index fits the list
// TScreen::Monitors reads, whose order differs from Qt's. Answers -1 without a widget or a match.
int32_t TForm::MonitorIndex() const {
  if (FWidget == nullptr || FWidget->screen() == nullptr) return -1;
  const QPoint centre = FWidget->screen()->geometry().center();
  const auto all = vcl::Monitors().Monitors();
  for (size_t i = 0; i < all.size(); ++i) {
    const TRect& b = all[i].BoundsRect;
    // Right and bottom edges are excluded, so a point on the border of two adjoining monitors
    // belongs to one of them.
    if (centre.x() >= b.Left && centre.x() < b.Right && centre.y() >= b.Top && centre.y() < b.Bottom)
      return static_cast<int32_t>(i);
  }
  return -1;
}

bool WindowPositionsHidden() {
  // Wayland does not tell programs where their windows lie on the screen. The prefix also covers
  // platform names such as "wayland-egl".
  return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

int32_t TScreen::MonitorCount() const {
  return static_cast<int32_t>(vcl::Monitors().Monitors().size());
}

TMonitor TScreen::Monitors(int32_t i) const {
  // An index outside the list throws std::out_of_range.
  return vcl::Monitors().Monitors().at(static_cast<size_t>(i));
}

namespace {

TMonitor PrimaryMonitor() {
  const auto all = vcl::Monitors().Monitors();
  for (const TMonitor& m : all) {
    if (m.Primary) return m;
  }
  // With no monitor marked as primary the first one serves, and with none at all an empty one.
  return all.empty() ? TMonitor{} : all.front();
}

}  // namespace

int32_t TScreen::Width() const {
  return PrimaryMonitor().BoundsRect.Width();
}

int32_t TScreen::Height() const {
  return PrimaryMonitor().BoundsRect.Height();
}

// --- TMouse

TMouse& Mouse() {
  static TMouse mouse;
  return mouse;
}

TPoint TMouse::CursorPos() const {
  const QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}

// The widget under the pointer may be an inner part without a control of its own, so its parents
// are tried in turn.
TControl* TMouse::ControlAtPos() const {
  for (QWidget* w = QApplication::widgetAt(QCursor::pos()); w != nullptr; w = w->parentWidget()) {
    if (TControl* c = ControlEvents::ControlOf(w)) return c;
  }
  return nullptr;
}

// Sends the widget under the pointer a mouse move to where the pointer already is, so that it
// reacts as if the mouse had just moved. The event is delivered before sendEvent returns, so it
// can live on the stack.
void TMouse::Nudge() const {
  QWidget* w = QApplication::widgetAt(QCursor::pos());
  if (w == nullptr) return;
  const QPointF local = w->mapFromGlobal(QCursor::pos());
  QMouseEvent move(QEvent::MouseMove, local, QCursor::pos(), Qt::NoButton, QApplication::mouseButtons(),
                   QApplication::keyboardModifiers());
  QApplication::sendEvent(w, &move);
}

}  // namespace platform::vcl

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
    if (TForm* form = Form()) form->WindowCloseRequested();
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::ActivationChange && isWindow() && isActiveWindow()) {
      if (TForm* form = Form()) form->Activated();
    }
    QWidget::changeEvent(event);
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (TForm* form = Form(); form != nullptr && form->AcceptFiles() && event->mimeData()->hasUrls()) {
      event->acceptProposedAction();
    }
  }
  void dropEvent(QDropEvent* event) override {
    TForm* form = Form();
    if (form == nullptr) return;
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
      if (!url.isLocalFile()) continue;
      event->acceptProposedAction();
      const std::u16string file = FromQString(url.toLocalFile());
      if (form->OnDropFile) Guarded([&] { form->OnDropFile(form, file); });
      return;  // the first file only
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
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

TRect TForm::ClientRect() const {
  const TFormFrame f = FrameOf(borderStyle_);
  return Rect(0, 0, std::max(Width() - f.Left - f.Right, 0), std::max(Height() - f.Top - f.Bottom, 0));
}

void TForm::WindowGeometryChanged(int32_t clientLeft, int32_t clientTop, int32_t clientWidth, int32_t clientHeight) {
  const TFormFrame f = FrameOf(borderStyle_);
  const TRect outer =
      Bounds(clientLeft - f.Left, clientTop - f.Top, clientWidth + f.Left + f.Right, clientHeight + f.Top + f.Bottom);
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
  ApplyFormEvents(*this, p);
}

TForm::TForm(TComponent* owner, std::u16string_view name) : TWinControl(owner) {
  BeginLoading();  // until AfterConstruction: the derived constructor builds the form
  if (!name.empty()) SetName(std::u16string(name));
  SetVisible(false);
  SetBounds(0, 0, 320, 240);
  Screen().forms_.push_back(this);
}

TForm::~TForm() {
  *alive_ = false;
  if (moveSizeTimer_ != 0) TimerService().Stop(moveSizeTimer_);
  if (created_ && OnDestroy) Guarded([&] { OnDestroy(this); });
  Destroying();
  // Forms shown over this one lose their widgets with it; dialogs shown
  // over it keep their windows (Qt would free a child window with its
  // parent's).
  for (TForm* other : Screen().forms_) {
    if (other->shownOver_ != this) continue;
    other->DestroyWidget();
    other->shownOver_ = nullptr;
  }
  if (widget_ != nullptr) {
    for (TForm* other : Screen().forms_) {
      QWidget* w = other->widget_;
      if (other == this || w == nullptr || w->parentWidget() != widget_) continue;
      const bool shown = w->isVisible();
      w->setParent(nullptr, w->windowFlags());
      if (shown) w->show();
    }
  }
  // The controls go while the form is still whole.
  DestroyWidget();
  DestroyComponents();
  TScreen& screen = Screen();
  std::erase(screen.forms_, this);
  if (screen.activeForm_ == this) screen.activeForm_ = nullptr;
  DestroyWidget();
}

void TForm::AfterConstruction() {
  if (created_) return;
  created_ = true;
  EndLoading();
  if (OnCreate) Guarded([&] { OnCreate(this); });
}

QWidget* TForm::MakeWidget(QWidget*) {
  QWidget* host = shownOver_ != nullptr ? shownOver_->HandleNeeded() : nullptr;
  auto* w = new FormWidget();
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  if (host != nullptr) w->setParent(host, Qt::Widget);
  return w;
}

void TForm::SetShownOver(TForm* host) {
  if (host == shownOver_ || host == this) return;
  const bool shown = Visible();
  DestroyWidget();  // made again under its new parent when needed
  shownOver_ = host;
  if (shown) {
    HandleNeeded()->show();
    widget_->raise();
  }
}

void TForm::ApplyOpacity() {
  if (shownOver_ == nullptr) {
    widget_->setWindowOpacity(alphaBlend_ ? alphaValue_ / 255.0 : 1.0);
    return;
  }
  if (!alphaBlend_) {
    widget_->setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(widget_->graphicsEffect());
  if (effect == nullptr) {
    effect = new QGraphicsOpacityEffect(widget_);
    widget_->setGraphicsEffect(effect);  // the widget owns it
  }
  effect->setOpacity(alphaValue_ / 255.0);
}

void TForm::ApplyToWidget() {
  ApplyWindowFlags();
  QPalette palette = widget_->palette();
  palette.setColor(QPalette::Window, ToQColor(Color()));
  widget_->setPalette(palette);
  widget_->setAutoFillBackground(true);
  widget_->setAcceptDrops(acceptFiles_);
  TWinControl::ApplyToWidget();
}

void TForm::ApplyWindowFlags() {
  if (shownOver_ != nullptr) {
    ApplyOpacity();
    return;
  }
  Qt::WindowFlags flags = Qt::Window;
  if (borderStyle_ == bsNone) flags |= Qt::FramelessWindowHint;
  if (IsDialogWindow()) {
    // A dialog window: title and close button, no maximise button.
    flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
            Qt::WindowCloseButtonHint;
  }
  if (borderStyle_ == bsToolWindow || borderStyle_ == bsSizeToolWin) flags |= Qt::Tool;
  if (formStyle_ == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  const bool shown = widget_->isVisible();
  widget_->setWindowFlags(flags);
  ApplyOpacity();
  if (shown) widget_->show();
}

void TForm::CaptionChanged() {
  if (shownOver_ == nullptr) widget_->setWindowTitle(ToQString(Caption()));
}

bool TForm::IsDialogWindow() const {
  if (borderStyle_ != bsDialog && borderStyle_ != bsSingle) return false;
  const TApplication* app = Application();
  return app == nullptr || app->MainForm() != this;
}

bool TForm::IsFixedSize() const {
  return borderStyle_ == bsDialog || borderStyle_ == bsSingle || borderStyle_ == bsToolWindow;
}

void TForm::PlaceWidget() {
  if (shownOver_ != nullptr) {
    const TFormFrame h = FrameOf(shownOver_->BorderStyle());
    widget_->setGeometry(Left() - shownOver_->Left() - h.Left, Top() - shownOver_->Top() - h.Top, ClientWidth(),
                         ClientHeight());
    return;
  }
  const TFormFrame f = FrameOf(borderStyle_);
  if (IsFixedSize()) {
    widget_->setFixedSize(ClientWidth(), ClientHeight());
  } else {
    widget_->setMinimumSize(minWidth_, minHeight_);
    widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  placing_ = true;
  widget_->setGeometry(Left() + f.Left, Top() + f.Top, ClientWidth(), ClientHeight());
}

void TForm::SetTransientParent() {
  if (!IsDialogWindow()) return;
  TForm* parent = Screen().ActiveForm();
  if (parent == this || parent == nullptr || !parent->Visible()) {
    parent = Application() != nullptr ? Application()->MainForm() : nullptr;
  }
  if (parent == this || parent == nullptr || parent->Widget() == nullptr) return;
  // A dialog window that is a child of its parent's widget: Qt then names
  // the parent in WM_TRANSIENT_FOR (QWindow::setTransientParent alone did
  // not reach the X server). The parent's destructor hands it back.
  if (widget_->parentWidget() != parent->Widget()) widget_->setParent(parent->Widget(), widget_->windowFlags());
}

void TForm::WaitUntilExposed() {
  // A window first shown is drawn once the X server exposes it; until then
  // a Repaint reaches nothing (a splash stays black). Events other than the
  // user's are processed until it is exposed, at most 500 ms.
  QWindow* window = widget_->windowHandle();
  if (window == nullptr || window->isExposed()) return;
  QElapsedTimer waited;
  waited.start();
  while (!window->isExposed() && waited.elapsed() < 500) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!window->isExposed()) QThread::msleep(1);
  }
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == borderStyle_) return;
  const int32_t clientWidth = ClientWidth();
  const int32_t clientHeight = ClientHeight();
  borderStyle_ = style;
  const TFormFrame f = FrameOf(style);
  SetBounds(Left(), Top(), clientWidth + f.Left + f.Right, clientHeight + f.Top + f.Bottom);
  if (widget_ != nullptr) ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle style) {
  formStyle_ = style;
  if (widget_ != nullptr) ApplyWindowFlags();
}

void TForm::SetAlphaBlend(bool on) {
  alphaBlend_ = on;
  if (widget_ != nullptr) ApplyOpacity();
}

void TForm::SetAlphaBlendValue(uint8_t value) {
  alphaValue_ = value;
  if (widget_ != nullptr) ApplyOpacity();
}

void TForm::SetWindowState(TWindowState state) {
  windowState_ = state;
  if (widget_ == nullptr || !Visible()) return;
  if (state == wsMinimized) widget_->showMinimized();
  if (state == wsMaximized) widget_->showMaximized();
  if (state == wsNormal) widget_->showNormal();
}

void TForm::SetAcceptFiles(bool on) {
  acceptFiles_ = on;
  if (widget_ != nullptr) widget_->setAcceptDrops(on);
}

TWinControl* TForm::ActiveControl() const {
  if (widget_ != nullptr) {
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && focus->window() == widget_) {
      for (QWidget* w = focus; w != nullptr; w = w->parentWidget()) {
        if (auto* c = dynamic_cast<TWinControl*>(ControlEvents::ControlOf(w)); c != nullptr && c != this) return c;
      }
    }
  }
  return activeControl_;
}

void TForm::SetActiveControl(TWinControl* control) {
  activeControl_ = control;
  if (control != nullptr && Visible() && control->Widget() != nullptr) control->Widget()->setFocus();
}

void TForm::SetVisible(bool visible) {
  if (visible == Visible()) {
    if (visible && widget_ != nullptr) widget_->raise();
    return;
  }
  if (visible) {
    DoShow();
  } else {
    DoHide();
  }
}

void TForm::DoShow() {
  HandleNeeded();
  if (OnShow) Guarded([&] { OnShow(this); });
  TControl::SetVisible(true);
  if (shownOver_ != nullptr) {
    PlaceWidget();
    widget_->show();
    widget_->raise();
    return;
  }
  SetTransientParent();
  widget_->show();
  if (!exposed_) {
    exposed_ = true;
    WaitUntilExposed();
  }
  if (activeControl_ != nullptr && activeControl_->Widget() != nullptr) activeControl_->Widget()->setFocus();
  Screen().SetActiveForm(this);
}

void TForm::DoHide() {
  if (OnHide) Guarded([&] { OnHide(this); });
  TControl::SetVisible(false);
  if (widget_ != nullptr) widget_->hide();
  TScreen& screen = Screen();
  if (screen.activeForm_ == this) {
    // The most recent other shown form becomes active.
    TForm* next = nullptr;
    for (TForm* f : screen.forms_) {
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
  Screen().SetActiveForm(this);
}

bool TForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) Guarded([&] { OnCloseQuery(this, canClose); });
  return canClose;
}

void TForm::Close() {
  if (modal_) {
    modalResult_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  if (OnClose) Guarded([&] { OnClose(this, action); });
  if (action == caNone) return;
  // Closing the main form ends the program.
  if (TApplication* app = Application(); app != nullptr && app->MainForm() == this) {
    app->Terminate();
    return;
  }
  if (action == caHide || action == caFree) Hide();
  if (action == caMinimize) SetWindowState(wsMinimized);
}

void TForm::WindowCloseRequested() {
  closeCommand_ = true;
  if (OnCloseCommand) Guarded([&] { OnCloseCommand(this); });
  Close();
}

void TForm::SetMinimumSize(int32_t width, int32_t height) {
  minWidth_ = std::max(width, 0);
  minHeight_ = std::max(height, 0);
  if (widget_ != nullptr && !IsFixedSize()) widget_->setMinimumSize(minWidth_, minHeight_);
}

void TForm::WindowPlacedBySystem(int32_t clientLeft, int32_t clientTop, int32_t clientWidth, int32_t clientHeight) {
  const TFormFrame f = FrameOf(borderStyle_);
  // The first report after the program placed the window is the manager's
  // answer to that placement (a frame it adds may shift it), not a drag.
  const bool own = placing_;
  placing_ = false;
  const bool moved = clientLeft - f.Left != Left() || clientTop - f.Top != Top();
  WindowGeometryChanged(clientLeft, clientTop, clientWidth, clientHeight);
  if (moveSizing_) {
    WindowMoved();
  } else if (moved && !own && exposed_) {
    MoveSizeBegan();
  }
}

void TForm::Activated() {
  // The window system reports activations late: one for a form shown
  // before a modal one may arrive while the modal form is up, and one for a
  // form already hidden after it. Neither moves the active form.
  if (!Visible() || shownOver_ != nullptr) return;
  const TForm* active = Screen().ActiveForm();
  if (active != nullptr && active != this && active->Modal() && active->Visible()) return;
  Screen().SetActiveForm(this);
}

void TForm::StartSystemMove() {
  if (widget_ == nullptr || shownOver_ != nullptr || widget_->windowHandle() == nullptr) return;
  MoveSizeBegan();
  if (!widget_->windowHandle()->startSystemMove()) MoveSizeEnded();
}

void TForm::StartSystemResize(int edges) {
  if (widget_ == nullptr || widget_->windowHandle() == nullptr) return;
  MoveSizeBegan();
  if (!widget_->windowHandle()->startSystemResize(static_cast<Qt::Edges>(edges))) MoveSizeEnded();
}

void TForm::MoveSizeBegan() {
  if (moveSizing_) return;
  moveSizing_ = true;
  if (OnMoveSizeStart) Guarded([&] { OnMoveSizeStart(this); });
  WindowMoved();
}

void TForm::WindowMoved() {
  if (!moveSizing_) return;
  if (moveSizeTimer_ != 0) TimerService().Stop(moveSizeTimer_);
  moveSizeTimer_ = TimerService().Start(kMoveSizeQuietMs, [this, alive = alive_] {
    if (*alive) MoveSizeEnded();
  });
}

void TForm::MoveSizeEnded() {
  if (!moveSizing_) return;
  moveSizing_ = false;
  if (moveSizeTimer_ != 0) TimerService().Stop(moveSizeTimer_);
  moveSizeTimer_ = 0;
  if (widget_ != nullptr) {
    const QRect g = widget_->geometry();
    WindowGeometryChanged(g.x(), g.y(), g.width(), g.height());
  }
  if (OnMoveSizeEnd) Guarded([&] { OnMoveSizeEnd(this); });
}

TModalResult TForm::ShowModal() {
  if (Visible() || modal_) throw EInvalidOperation(u"Cannot make a visible window modal");
  TForm* previous = Screen().ActiveForm();
  const std::shared_ptr<bool> alive = alive_;
  modalResult_ = mrNone;
  modal_ = true;
  HandleNeeded()->setWindowModality(Qt::ApplicationModal);
  DoShow();

  // Ends the loop once a result is set, unless OnCloseQuery vetoes, as a
  // close does.
  auto settled = [&] {
    if (!*alive) return true;
    if (const TApplication* app = Application(); app != nullptr && app->Terminated()) {
      modalResult_ = mrCancel;  // the program ends: no form is asked
      return true;
    }
    if (modalResult_ == mrNone) return false;
    if (!CloseQuery()) {
      modalResult_ = mrNone;
      return false;
    }
    TCloseAction action = caHide;
    if (OnClose) Guarded([&] { OnClose(this, action); });
    if (action == caNone) modalResult_ = mrNone;
    return modalResult_ != mrNone;
  };

  ModalHost().RunModal(*this, settled);
  if (!*alive) {
    // Freed inside its own loop: only the form shown before it is touched,
    // and only while it still exists.
    TScreen& screen = Screen();
    const bool previousAlive = std::find(screen.forms_.begin(), screen.forms_.end(), previous) != screen.forms_.end();
    if (previousAlive && previous->Visible() && screen.ActiveForm() == nullptr) screen.SetActiveForm(previous);
    return mrCancel;
  }
  const TModalResult result = modalResult_;
  modal_ = false;
  DoHide();
  widget_->setWindowModality(Qt::NonModal);
  if (previous != nullptr && previous != this && previous->Visible()) Screen().SetActiveForm(previous);
  return result;
}

namespace {

// The accelerator of a caption, upper-cased: the character after a single
// "&" ("&&" is a plain "&"), or 0.
char16_t AcceleratorOf(const std::u16string& caption) {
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
  const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
  if (!letter) return nullptr;
  TControl* found = nullptr;
  FindAccelerated(*this, key, true, found);
  if (found == nullptr) FindAccelerated(*this, key, false, found);
  return found;
}

TControl* TForm::DefaultButton() const {
  return FindButton(*this, &IFormButton::IsDefaultButton);
}

TControl* TForm::CancelButton() const {
  return FindButton(*this, &IFormButton::IsCancelButton);
}

bool TForm::PreviewKey(uint16_t& key, TShiftState shift, bool shortCuts) {
  const TShortCut sc = ShortCut(key, shift);
  for (int32_t i = 0; shortCuts && i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    if (auto* item = dynamic_cast<TMenuItem*>(c); item != nullptr && item->ShortCut() == sc && item->Enabled()) {
      item->Click();
      return true;
    }
    if (auto* action = dynamic_cast<TAction*>(c); action != nullptr && action->HandlesShortCut(sc)) {
      if (action->Execute()) return true;
    }
  }
  if (keyPreview_ && OnKeyDown) {
    Guarded([&] { OnKeyDown(this, key, shift); });
    if (key == 0) return true;
  }
  return false;
}

bool TForm::PreviewKeyPress(char16_t& key) {
  if (keyPreview_ && OnKeyPress) {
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
  if (form == activeForm_) return;
  TForm* old = activeForm_;
  activeForm_ = form;
  if (old != nullptr && old->OnDeactivate) Guarded([&] { old->OnDeactivate(old); });
  if (form != nullptr && form->OnActivate) Guarded([&] { form->OnActivate(form); });
  if (OnActiveFormChange) Guarded([&] { OnActiveFormChange(nullptr); });
}

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  const bool had = cursor_ != crDefault;
  cursor_ = cursor;
  if (had) QApplication::restoreOverrideCursor();
  if (cursor_ != crDefault) QApplication::setOverrideCursor(QCursor(QtCursorShape(cursor_)));
}

std::vector<std::u16string> TScreen::Fonts() const {
  return FontFamilies();
}

int32_t TForm::MonitorIndex() const {
  if (widget_ == nullptr || widget_->screen() == nullptr) return -1;
  const QPoint centre = widget_->screen()->geometry().center();
  const auto all = vcl::Monitors().Monitors();
  for (size_t i = 0; i < all.size(); ++i) {
    const TRect& b = all[i].BoundsRect;
    if (centre.x() >= b.Left && centre.x() < b.Right && centre.y() >= b.Top && centre.y() < b.Bottom)
      return static_cast<int32_t>(i);
  }
  return -1;
}

bool WindowPositionsHidden() {
  return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

int32_t TScreen::MonitorCount() const {
  return static_cast<int32_t>(vcl::Monitors().Monitors().size());
}

TMonitor TScreen::Monitors(int32_t i) const {
  return vcl::Monitors().Monitors().at(static_cast<size_t>(i));
}

namespace {

TMonitor PrimaryMonitor() {
  const auto all = vcl::Monitors().Monitors();
  for (const TMonitor& m : all) {
    if (m.Primary) return m;
  }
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

TControl* TMouse::ControlAtPos() const {
  for (QWidget* w = QApplication::widgetAt(QCursor::pos()); w != nullptr; w = w->parentWidget()) {
    if (TControl* c = ControlEvents::ControlOf(w)) return c;
  }
  return nullptr;
}

void TMouse::Nudge() const {
  QWidget* w = QApplication::widgetAt(QCursor::pos());
  if (w == nullptr) return;
  const QPointF local = w->mapFromGlobal(QCursor::pos());
  QMouseEvent move(QEvent::MouseMove, local, QCursor::pos(), Qt::NoButton, QApplication::mouseButtons(),
                   QApplication::keyboardModifiers());
  QApplication::sendEvent(w, &move);
}

}  // namespace platform::vcl

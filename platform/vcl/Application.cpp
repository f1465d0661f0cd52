#include "platform/vcl/Application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "platform/os/MessagePump.h"
#include "platform/rtl/ExceptionHandler.h"
#include "platform/vcl/ControlEvents.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/QtBridge.h"

namespace platform::vcl {
namespace {

TApplication* gApplication = nullptr;

// Where Qt puts a tooltip below the pointer; the layer moves the label to
// the place OnShowHint chose instead.
constexpr int kTooltipDrop = 16;

// Breaks text at blanks so that no line is wider than maxWidth (a longer
// word keeps its own line).
QString WrapText(const QString& text, int maxWidth, const QFontMetrics& metrics) {
  if (maxWidth <= 0) return text;
  QStringList lines;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QString line;
    for (const QString& word : paragraph.split(QLatin1Char(' '))) {
      const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
      if (!line.isEmpty() && metrics.horizontalAdvance(longer) > maxWidth) {
        lines << line;
        line = word;
      } else {
        line = longer;
      }
    }
    lines << line;
  }
  return lines.join(QLatin1Char('\n'));
}

// Fusion, with the application's hint pause as the tooltips' delay.
class LayerStyle final : public QProxyStyle {
 public:
  LayerStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_ToolTip_WakeUpDelay && gApplication != nullptr) return gApplication->HintPause();
    // A list combo box opens a list of DropDownCount rows, not a menu over
    // its current item.
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// Qt's application with the one dispatch every event passes: user input is
// bracketed there, so that a control tells the user's changes from the
// program's and from Qt's own (focus selects a list's first row).
class LayerApplication final : public QApplication {
 public:
  LayerApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override {
    const UserInputDelivery delivery(receiver, event);
    return QApplication::notify(receiver, event);
  }
};

QWidget* TooltipLabel() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible()) return w;
  }
  return nullptr;
}

}  // namespace

QImage ApplicationIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 64.0, size / 64.0);
  // dovra.svg: a blue rounded square with a white "D".
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x2F, 0x6F, 0xB5));
  painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  QPainterPath letter;
  letter.moveTo(20, 16);
  letter.lineTo(30, 16);
  letter.arcTo(QRectF(14, 16, 32, 32), 90, -180);
  letter.lineTo(20, 48);
  letter.closeSubpath();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.drawPath(letter);
  return image;
}

QIcon ApplicationIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(ApplicationIconImage(size)));
  return icon;
}

TApplication* Application() {
  return gApplication;
}

std::string QtPlatformFor(const char* qpaPlatform, const char* display) {
  if (qpaPlatform != nullptr && *qpaPlatform != '\0') return {};
  if (display != nullptr && *display != '\0') return "xcb";
  return {};
}

TApplication::TApplication(int& argc, char** argv) {
  if (QCoreApplication::instance() != nullptr) {
    throw EInvalidOperation(u"The application object exists already");
  }
  {
    FArgv.assign(argv, argv + argc);
    FPlatformArg = QtPlatformFor(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"));
    if (!FPlatformArg.empty()) {
      // As "-platform xcb" on the command line: the environment, which the
      // programs we start inherit, stays as it was.
      static char platformOption[] = "-platform";
      FArgv.insert(FArgv.begin() + std::min<ptrdiff_t>(argc, 1), {platformOption, FPlatformArg.data()});
    }
    FArgc = static_cast<int>(FArgv.size());
    FArgv.push_back(nullptr);
    FOwnQt = std::make_unique<LayerApplication>(FArgc, FArgv.data());
  }
  auto* style = new LayerStyle();
  QApplication::setStyle(style);  // the application takes it
  QApplication::setPalette(style->standardPalette());
  QApplication::setApplicationName(QStringLiteral("dovra"));
  QGuiApplication::setDesktopFileName(QStringLiteral("dovra"));
  QApplication::setWindowIcon(ApplicationIcon());
  QApplication::setQuitOnLastWindowClosed(false);
  RegisterDesignFonts();
  QApplication::setFont(ToQFont(TFont()));
  gApplication = this;
  InstallKeyHandling();
  InstallMessageHook();
  SetProcessMessagesHook([] { vcl::ProcessMessages(); });
  SetApplicationExceptionHook([this](TObject* sender, std::exception_ptr error) { Dispatch(sender, error); });
}

TApplication::~TApplication() {
  FreeForms();
  SetApplicationExceptionHook(nullptr);
  SetProcessMessagesHook(nullptr);
  gApplication = nullptr;
}

void TApplication::Adopt(std::unique_ptr<TComponent> made) {
  TComponent* raw = made.get();
  FForms.push_back(std::move(made));
  if (auto* form = dynamic_cast<TForm*>(raw)) {
    if (LMainForm == nullptr) LMainForm = form;
    form->AfterConstruction();
  } else if (auto* module = dynamic_cast<TDataModule*>(raw)) {
    module->DoCreate();
  }
}

void TApplication::FreeForms() {
  while (!FForms.empty()) {
    if (FForms.back().get() == LMainForm) LMainForm = nullptr;
    FForms.pop_back();
  }
}

void TApplication::Run() {
  // Qt ignores a quit before its loop runs. A later Run starts afresh.
  if (!FTerminated) {
    FRunning = true;
    QApplication::exec();
    FRunning = false;
  }
  FTerminated = false;
}

void TApplication::Terminate() {
  FTerminated = true;
  // Not Qt's quit: it first closes every window and gives up when one stays
  // shown, and a form's window refuses Qt's close (the form decides).
  if (FRunning) QCoreApplication::exit(0);
}

void TApplication::SetModalFormsCancelled(bool on) {
  FModalFormsCancelled = on;
  if (!on) return;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(window); dialog != nullptr && dialog->isVisible()) dialog->reject();
  // A pop-up menu's loop waits for a choice too (its sub-menus close with it).
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  // A modal loop waiting for events looks at its form again.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

void TApplication::ProcessMessages() {
  vcl::ProcessMessages();
}

void TApplication::Minimize() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) w->showMinimized();
  }
}

void TApplication::HandleException(TObject* sender) {
  HandleApplicationException(sender, std::current_exception());
}

void TApplication::ShowException(const std::exception& e) {
  DialogHost().ShowException(FTitle, ExceptionDialogText(ExceptionMessage(e)));
}

void TApplication::SetHint(std::u16string hint) {
  if (hint == FHint) return;
  FHint = std::move(hint);
  if (OnHint) Guarded([&] { OnHint(this); });
}

bool TApplication::DispatchMessage(TMsg& msg) {
  if (!OnMessage) return false;
  bool handled = false;
  Guarded([&] { OnMessage(msg, handled); });
  return handled;
}

bool TApplication::ShowTooltip(TControl& control, TPoint screenPos) {
  // The hint is the control's, or its nearest parent's.
  TControl* owner = &control;
  while (owner != nullptr && owner->Hint().empty()) owner = owner->Parent();
  std::u16string text = owner != nullptr ? GetShortHint(owner->Hint()) : std::u16string();
  bool canShow = FShowHint && owner != nullptr && owner->ShowHint() && !text.empty();
  const TPoint origin = control.ClientToScreen({0, 0});
  THintInfo info{.HintControl = &control,
                 .HintPos = {screenPos.X, screenPos.Y + kTooltipDrop},
                 .HintMaxWidth = 0,
                 .CursorPos = {screenPos.X - origin.X, screenPos.Y - origin.Y},
                 .HideTimeout = 0};
  if (canShow && OnShowHint) Guarded([&] { OnShowHint(text, canShow, info); });
  if (!canShow || text.empty()) {
    // Qt hides a tooltip 300 ms later; the hint goes at once.
    QToolTip::hideText();
    if (QWidget* label = TooltipLabel()) label->hide();
    return true;
  }
  const QString shown = WrapText(ToQString(text), info.HintMaxWidth, QFontMetrics(QToolTip::font()));
  QToolTip::showText(QPoint(info.HintPos.X, info.HintPos.Y - kTooltipDrop), PlainTooltip(shown), control.Widget(),
                     QRect(), info.HideTimeout > 0 ? info.HideTimeout : FHintHidePause);
  if (QWidget* label = TooltipLabel()) label->move(info.HintPos.X, info.HintPos.Y);
  return true;
}

void TApplication::Dispatch(TObject* sender, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    if (OnException) {
      OnException(sender, e);
    } else {
      ShowException(e);
    }
  } catch (...) {
    DialogHost().ShowException(FTitle, u"Unknown exception.");
  }
}

}  // namespace platform::vcl

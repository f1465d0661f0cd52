#include "platform/vcl/Application.h"

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

#include "platform/os/MessagePump.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/EventLoopHooks.h"
#include "platform/vcl/QtBridge.h"

namespace platform::vcl {
namespace {

TApplication* gApplication = nullptr;

}  // namespace

TApplication* Application() {
  return gApplication;
}

TApplication::TApplication(int& argc, char** argv) {
  if (QApplication::instance() == nullptr) ownQt_ = std::make_unique<QApplication>(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setQuitOnLastWindowClosed(false);
  RegisterDesignFonts();
  QApplication::setFont(ToQFont(TFont()));
  gApplication = this;
  SetProcessMessagesHook([] { vcl::ProcessMessages(); });
  SetExceptionHandler([this](const std::exception_ptr& error) { Dispatch(error); });
}

TApplication::~TApplication() {
  SetExceptionHandler(nullptr);
  SetProcessMessagesHook(nullptr);
  gApplication = nullptr;
}

void TApplication::Run() {
  QApplication::exec();
}

void TApplication::Terminate() {
  QApplication::quit();
}

void TApplication::ProcessMessages() {
  vcl::ProcessMessages();
}

void TApplication::Minimize() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) w->showMinimized();
  }
}

void TApplication::HandleException() {
  HandleCurrentException();
}

void TApplication::ShowException(const Exception& e) {
  DialogHost().ShowException(title_, ExceptionDialogText(e.Message()));
}

void TApplication::Dispatch(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    if (OnException) {
      OnException(e);
    } else {
      ShowException(e);
    }
  } catch (const std::exception& e) {
    DialogHost().ShowException(title_, ExceptionDialogText(ExceptionMessage(e)));
  } catch (...) {
    DialogHost().ShowException(title_, u"Unknown exception.");
  }
}

}  // namespace platform::vcl

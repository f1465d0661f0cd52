#include "platform/vcl/Application.h"

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

#include "platform/os/MessagePump.h"
#include "platform/rtl/ExceptionHandler.h"
#include "platform/vcl/ControlEvents.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Forms.h"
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
  InstallKeyHandling();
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
  forms_.push_back(std::move(made));
  if (auto* form = dynamic_cast<TForm*>(raw)) {
    if (mainForm_ == nullptr) mainForm_ = form;
    form->AfterConstruction();
  } else if (auto* module = dynamic_cast<TDataModule*>(raw)) {
    module->DoCreate();
  }
}

void TApplication::FreeForms() {
  while (!forms_.empty()) {
    if (forms_.back().get() == mainForm_) mainForm_ = nullptr;
    forms_.pop_back();
  }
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

void TApplication::HandleException(TObject* sender) {
  HandleApplicationException(sender, std::current_exception());
}

void TApplication::ShowException(const std::exception& e) {
  DialogHost().ShowException(title_, ExceptionDialogText(ExceptionMessage(e)));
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
    DialogHost().ShowException(title_, u"Unknown exception.");
  }
}

}  // namespace platform::vcl

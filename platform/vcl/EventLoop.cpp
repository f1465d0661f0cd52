#include "platform/vcl/EventLoop.h"

#include <QCoreApplication>
#include <cstdio>

#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/EventLoopHooks.h"
#include "platform/vcl/Timers.h"

namespace platform::vcl {
namespace {

std::function<void(const std::exception_ptr&)>& ExceptionHandler() {
  static std::function<void(const std::exception_ptr&)> handler;
  return handler;
}

void ShowInDialog(const std::exception_ptr& error) {
  std::u16string message;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = ExceptionMessage(e);
  } catch (...) {
    message = u"Unknown exception";
  }
  DialogHost().ShowException(u"", ExceptionDialogText(message));
}

}  // namespace

void SetExceptionHandler(std::function<void(const std::exception_ptr&)> handler) {
  ExceptionHandler() = std::move(handler);
}

void HandleCurrentException() noexcept {
  const std::exception_ptr error = std::current_exception();
  if (!error) return;
  try {
    try {
      std::rethrow_exception(error);
    } catch (const EAbort&) {
      return;
    } catch (...) {
    }
    if (ExceptionHandler()) {
      ExceptionHandler()(error);
    } else {
      ShowInDialog(error);
    }
  } catch (...) {
    // The dialog itself failed; nothing is left to tell, and Qt must not see it.
    std::fputs("exception dialog failed\n", stderr);
  }
}

void Guarded(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (...) {
    HandleCurrentException();
  }
}

void ProcessMessages() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents);
  TimerService().Poll();
}

bool WaitUntil(const std::function<bool()>& pred, uint32_t limitMs) {
  if (pred()) return true;
  const uint32_t start = GetTickCount();
  for (;;) {
    ProcessMessages();
    if (pred()) return true;
    const uint32_t waited = GetTickCount() - start;
    if (waited >= limitMs) {
      std::fprintf(stderr, "WaitUntil: gave up after %u ms\n", waited);
      return false;
    }
    Sleep(1);
  }
}

}  // namespace platform::vcl

#include "platform/vcl/EventLoop.h"

#include <QCoreApplication>
#include <QThread>
#include <cassert>
#include <cstdio>

#include "platform/os/Clock.h"
#include "platform/rtl/ExceptionHandler.h"
#include "platform/vcl/Timers.h"

namespace platform::vcl {

void AssertMainThread() {
#ifndef NDEBUG
  const QCoreApplication* app = QCoreApplication::instance();
  assert((app == nullptr || QThread::currentThread() == app->thread()) &&
         "the desktop layer is used off the main thread");
#endif
}

void HandleCurrentException() noexcept {
  HandleApplicationException(nullptr, std::current_exception());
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

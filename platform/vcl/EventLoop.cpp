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

namespace {

int gHandlerDepth = 0;

}  // namespace

bool InHandler() {
  return gHandlerDepth > 0;
}

void Guarded(const std::function<void()>& handler) noexcept {
  struct Depth {
    Depth() { ++gHandlerDepth; }
    ~Depth() { --gHandlerDepth; }
  } depth;
  try {
    handler();
  } catch (...) {
    HandleCurrentException();
  }
}

void ProcessMessages() {
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Widgets of controls freed in handlers wait for a loop turn outside
    // every handler; Qt's own loop finds them, a loop of processEvents
    // alone (modal loops, waits, tests) does not.
    if (!InHandler()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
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

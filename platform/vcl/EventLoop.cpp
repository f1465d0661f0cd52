#include "platform/vcl/EventLoop.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <cassert>
#include <cstdio>
#include <utility>
#include <vector>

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

struct TAfterHandlers {
  QPointer<QCoreApplication> AskedUnder;  // not owned: the application the work was asked under
  std::function<void()> Work;
};
std::vector<TAfterHandlers> gAfterHandlers;

void RunAfterHandlers() {
  // Delivered inside a handler's own loop: picked up when it returns.
  if (gHandlerDepth > 0) return;
  std::vector<TAfterHandlers> due = std::exchange(gAfterHandlers, {});
  for (TAfterHandlers& item : due)
    if (!item.AskedUnder.isNull()) Guarded(item.Work);
}

void PostAfterHandlers() {
  if (!gAfterHandlers.empty() && QCoreApplication::instance() != nullptr)
    QTimer::singleShot(0, QCoreApplication::instance(), RunAfterHandlers);
}

}  // namespace

bool InHandler() {
  return gHandlerDepth > 0;
}

void Guarded(const std::function<void()>& handler) noexcept {
  struct Depth {
    Depth() { ++gHandlerDepth; }
    ~Depth() {
      if (--gHandlerDepth == 0) PostAfterHandlers();
    }
  } depth;
  try {
    handler();
  } catch (...) {
    HandleCurrentException();
  }
}

void AfterHandlers(std::function<void()> work) {
  gAfterHandlers.push_back({QCoreApplication::instance(), std::move(work)});
  if (gHandlerDepth == 0) PostAfterHandlers();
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

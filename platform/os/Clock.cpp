#include "platform/os/Clock.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace platform {
namespace {

SystemClock gSystemClock;
std::atomic<IClock*> gClock{nullptr};
// Even while a clock is installed, odd while one is being replaced.
std::atomic<uint64_t> gInstallation{0};
std::mutex gInstallSync;
// Calls of GetTickCount(installation) inside a clock's TickCount. Its
// caller (the engine cache's cleaning thread) outlives the clocks tests
// install: SetClock waits until none is inside the clock it took out, which
// its caller frees next.
std::atomic<int32_t> gTickReaders{0};

}  // namespace

uint32_t SystemClock::TickCount() {
  // The tick count is a millisecond counter of a few milliseconds'
  // resolution, as the desktop's is; the coarse clock gives that without a
  // system call, and the engine reads the count on every page it touches.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void SystemClock::Sleep(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

bool SystemClock::TakeWithin(IWaitable& waitable, uint32_t ms) {
  return waitable.TakeBy(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

double SystemClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // Seconds of local time since the Unix epoch, then days since 1899-12-30.
  const double localSeconds = static_cast<double>(ts.tv_sec + local.tm_gmtoff) + ts.tv_nsec / 1e9;
  return localSeconds / 86400.0 + 25569.0;
}

void TestClock::Sleep(uint32_t ms) {
  FSleeps.fetch_add(1);
  Move(ms);
  std::this_thread::yield();
}

void TestClock::Move(uint32_t ms) {
  FTick.fetch_add(ms);
  FNowMs.fetch_add(ms);
}

void TestClock::Advance(uint32_t ms) {
  uint32_t remaining = ms;
  while (IClockListener* listener = FListener.load()) {
    const std::optional<uint32_t> due = listener->NextDue();
    if (!due) break;
    // A timer already overdue (after a Sleep) fires at once.
    const int32_t wait = static_cast<int32_t>(*due - TickCount());
    const uint32_t step = wait < 0 ? 0u : static_cast<uint32_t>(wait);
    if (step > remaining) break;
    Move(step);
    remaining -= step;
    listener->FireDue();
  }
  Move(remaining);
}

IClock& Clock() {
  IClock* c = gClock.load(std::memory_order_acquire);
  return c ? *c : gSystemClock;
}

void SetClock(IClock* clock) {
  std::lock_guard lock(gInstallSync);
  gInstallation.fetch_add(1);
  gClock.store(clock);
  gInstallation.fetch_add(1);
  // A reader counted before the store may hold the old clock; one counted
  // after it reads the new one.
  while (gTickReaders.load() != 0) std::this_thread::yield();
}

uint32_t GetTickCount(uint64_t& installation) {
  gTickReaders.fetch_add(1);
  const uint64_t before = gInstallation.load();
  const uint32_t tick = Clock().TickCount();
  const uint64_t after = gInstallation.load();
  gTickReaders.fetch_sub(1);
  installation = before == after && before % 2 == 0 ? before : kClockBeingReplaced;
  return tick;
}

}  // namespace platform

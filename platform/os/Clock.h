// The operating system's millisecond tick, sleep and wall clock, injectable
// together: a test clock advances when code sleeps, so that long time-outs
// take no real time and no wait loops forever on a frozen clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace platform {

// Something one thread holds and another waits for (a lock), as
// IClock::TakeWithin waits for it.
class IWaitable {
 public:
  virtual ~IWaitable() = default;
  // Takes it if nobody else holds it now.
  [[nodiscard]] virtual bool TryTake() = 0;
  // Takes it, blocking until its holder gives it up or the deadline passes.
  [[nodiscard]] virtual bool TakeBy(std::chrono::steady_clock::time_point deadline) = 0;
};

class IClock {
 public:
  virtual ~IClock() = default;
  // Milliseconds since an arbitrary start; wraps after 2^32 ms.
  virtual uint32_t TickCount() = 0;
  // Gives up the processor for ms milliseconds (0: the rest of the time slice).
  virtual void Sleep(uint32_t ms) = 0;
  // Local wall-clock time as days since 1899-12-30 (the date-time double).
  virtual double Now() = 0;
  // A Sleep(ms) that ends early by taking waitable; true when taken. A
  // test clock's sleep takes no real time (or parks the thread until the
  // test moves time on), so this one sleeps, then tries once; the system
  // clock blocks on waitable, so that its holder's release wakes the waiter.
  [[nodiscard]] virtual bool TakeWithin(IWaitable& waitable, uint32_t ms) {
    Sleep(ms);
    return waitable.TryTake();
  }
};

class SystemClock final : public IClock {
 public:
  uint32_t TickCount() override;
  void Sleep(uint32_t ms) override;
  double Now() override;
  bool TakeWithin(IWaitable& waitable, uint32_t ms) override;
};

// Timers that run on a test clock: Advance stops the clock at each due tick
// and lets them fire there, in time order.
class IClockListener {
 public:
  virtual ~IClockListener() = default;
  // The tick of the earliest due timer, if any is running.
  virtual std::optional<uint32_t> NextDue() = 0;
  // Called with the clock at that tick; must move that timer's next due on.
  virtual void FireDue() = 0;
};

// Time moves only when told to or when a caller sleeps: Sleep(ms) advances
// the tick by ms (at least 1) and yields the processor. Only Advance fires
// a listener's timers; after a Sleep they fire when their loop next looks.
class TestClock final : public IClock {
 public:
  explicit TestClock(uint32_t startTick = 1000, double startNow = 46000.5)
      : FTick(startTick), FNowMs(static_cast<int64_t>(startNow * 86400000.0)) {}
  uint32_t TickCount() override { return FTick.load(std::memory_order_relaxed); }
  void Sleep(uint32_t ms) override;
  double Now() override { return static_cast<double>(FNowMs.load()) / 86400000.0; }
  void Advance(uint32_t ms);
  // The listener is not owned; nullptr removes it.
  void SetListener(IClockListener* listener) { FListener.store(listener); }
  void SetTick(uint32_t tick) { FTick.store(tick); }
  void SetNow(double now) { FNowMs.store(static_cast<int64_t>(now * 86400000.0)); }
  // Number of Sleep calls so far, for tests that check a wait slept.
  uint64_t SleepCount() const { return FSleeps.load(); }

 private:
  std::atomic<uint32_t> FTick;
  std::atomic<int64_t> FNowMs;
  std::atomic<uint64_t> FSleeps{0};
  std::atomic<IClockListener*> FListener{nullptr};

  void Move(uint32_t ms);
};

// The clock in use (the system clock unless a test installed another).
IClock& Clock();
// Installs a clock; nullptr restores the system clock. The caller keeps
// ownership and must keep it alive while it is installed.
void SetClock(IClock* clock);

// Ticks of two clocks do not compare (a test clock starts anywhere), so a
// loop that measures a span across its turns reads the tick together with
// the installation it came from and starts again when that changed.
inline constexpr uint64_t kClockBeingReplaced = ~uint64_t{0};
// The tick; installation is set to the installed clock's number, or to
// kClockBeingReplaced (which matches no reading) when a change overlapped.
uint32_t GetTickCount(uint64_t& installation);

class ScopedClock {
 public:
  explicit ScopedClock(IClock& clock) { SetClock(&clock); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

inline uint32_t GetTickCount() {
  return Clock().TickCount();
}
inline void Sleep(uint32_t ms) {
  Clock().Sleep(ms);
}
inline double Now() {
  return Clock().Now();
}
[[nodiscard]] inline bool TakeWithin(IWaitable& waitable, uint32_t ms) {
  return Clock().TakeWithin(waitable, ms);
}

}  // namespace platform

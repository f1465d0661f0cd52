// Where timer ticks come from: Qt timers in the program, or timers over the
// test clock that fire when the test advances it. Ticks are delivered on the
// main thread; a handler that is still running is not entered again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/os/Clock.h"

namespace platform::vcl {

class ITimerService {
 public:
  virtual ~ITimerService() = default;
  // Starts a repeating timer of at least 1 ms; returns its id (never 0).
  virtual int Start(uint32_t intervalMs, std::function<void()> onTick) = 0;
  // Stops it; an unknown id is ignored.
  virtual void Stop(int id) = 0;
  // Fires the timers that fell due while nobody looked; called at every
  // turn of the event loop.
  virtual void Poll() {}
};

// The service in use: Qt's unless a test installed another.
ITimerService& TimerService();
// Not owned; nullptr restores Qt's.
void SetTimerService(ITimerService* service);

// Timers over a test clock. Advance fires each due timer with the clock at
// its due tick, in time order (then in start order); a Sleep only moves
// the clock, and timers overdue then fire once at the next Poll.
class ClockTimerService final : public ITimerService, private IClockListener {
 public:
  explicit ClockTimerService(TestClock& clock);
  ~ClockTimerService() override;
  ClockTimerService(const ClockTimerService&) = delete;
  ClockTimerService& operator=(const ClockTimerService&) = delete;

  int Start(uint32_t intervalMs, std::function<void()> onTick) override;
  void Stop(int id) override;
  void Poll() override;
  size_t RunningCount() const { return FTimers.size(); }

 private:
  struct Timer {
    int id;
    uint32_t interval;
    uint32_t due;
    std::shared_ptr<std::function<void()>> onTick;
    bool busy = false;
  };
  std::optional<uint32_t> NextDue() override;
  void FireDue() override;
  Timer* Earliest();
  void Fire(Timer& timer, uint32_t nextDue);

  TestClock& FClock;  // not owned; outlives the service
  std::vector<Timer> FTimers;
  int FNextId = 1;
};

// Installs a clock timer service over the clock for a scope.
class ScopedTimerService {
 public:
  explicit ScopedTimerService(ITimerService& service) { SetTimerService(&service); }
  ~ScopedTimerService() { SetTimerService(nullptr); }
  ScopedTimerService(const ScopedTimerService&) = delete;
  ScopedTimerService& operator=(const ScopedTimerService&) = delete;
};

}  // namespace platform::vcl

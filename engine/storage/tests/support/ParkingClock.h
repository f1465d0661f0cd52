// A clock for threaded lock tests: a thread that sleeps parks until the test
// moves time on, so the test decides exactly when each waiter looks again.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>

#include "platform/os/Clock.h"

namespace dve::testing {

class ParkingClock final : public platform::IClock {
 public:
  explicit ParkingClock(uint32_t startTick = 5000) : FTick(startTick) {}

  uint32_t TickCount() override { return FTick.load(); }
  double Now() override { return 46000.5; }
  void Sleep(uint32_t ms) override {
    std::unique_lock lock(FSync);
    if (FRunning) {
      FTick.fetch_add(ms == 0 ? 1 : ms);
      return;
    }
    const uint64_t generation = FGeneration;
    ++FParked;
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return FGeneration != generation; });
  }

  // Waits (a real time, bounded) until n threads are parked.
  void AwaitParked(int n) {
    std::unique_lock lock(FSync);
    if (!FChanged.wait_for(lock, std::chrono::seconds(20), [&] { return FParked >= n; }))
      throw std::runtime_error("threads did not park");
  }
  // Moves time on and wakes every parked thread.
  void Advance(uint32_t ms) {
    std::lock_guard lock(FSync);
    FTick.fetch_add(ms);
    FParked = 0;
    ++FGeneration;
    FChanged.notify_all();
  }
  // From now on sleeps move time on and return: every waiter runs out.
  void RunFree() {
    std::lock_guard lock(FSync);
    FRunning = true;
    ++FGeneration;
    FChanged.notify_all();
  }

 private:
  std::atomic<uint32_t> FTick;
  std::mutex FSync;
  std::condition_variable FChanged;
  int FParked = 0;
  uint64_t FGeneration = 0;
  bool FRunning = false;
};

}  // namespace dve::testing

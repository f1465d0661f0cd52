// A clock for threaded lock tests: a waiter thread that sleeps parks until the
// test moves time on, so the test decides exactly when each waiter looks
// again.
//
// Only the threads the test marks as its waiters park. Any other thread that
// sleeps meanwhile (the engine's cache manager thread, the test's own thread
// waiting a moment for a lock) sleeps in real time and leaves the test's time
// alone: it must neither stay parked where nobody wakes it nor count as a
// waiter the test is looking for.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/os/Clock.h"

namespace dve::testing {

class ParkingClock final : public platform::IClock {
 public:
  explicit ParkingClock(uint32_t startTick = 5000) : FTick(startTick) {}
  // Lets every parked waiter go and waits until none is left inside.
  ~ParkingClock() override {
    std::unique_lock lock(FSync);
    FRunning = true;
    ++FGeneration;
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return FInside == 0; });
  }
  ParkingClock(const ParkingClock&) = delete;
  ParkingClock& operator=(const ParkingClock&) = delete;

  // Marks the calling thread as a waiter of this clock while it lives.
  class Waiter {
   public:
    explicit Waiter(ParkingClock& clock) : FPrevious(tWaiterOf) { tWaiterOf = &clock; }
    ~Waiter() { tWaiterOf = FPrevious; }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

   private:
    ParkingClock* FPrevious;
  };

  uint32_t TickCount() override { return FTick.load(); }
  double Now() override { return 46000.5; }
  void Sleep(uint32_t ms) override {
    if (tWaiterOf != this) {
      if (ms == 0) {
        std::this_thread::yield();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      }
      return;
    }
    std::unique_lock lock(FSync);
    if (FRunning) {
      FTick.fetch_add(ms == 0 ? 1 : ms);
      return;
    }
    const uint64_t generation = FGeneration;
    ++FParked;
    ++FInside;
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return FGeneration != generation; });
    --FInside;
    FChanged.notify_all();
  }

  // Waits (a real time, bounded) until n waiters are parked.
  void AwaitParked(int n) {
    std::unique_lock lock(FSync);
    if (!FChanged.wait_for(lock, std::chrono::seconds(20), [&] { return FParked >= n; }))
      throw std::runtime_error("threads did not park");
  }
  // Moves time on and wakes every parked waiter.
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
  static inline thread_local ParkingClock* tWaiterOf = nullptr;

  std::atomic<uint32_t> FTick;
  std::mutex FSync;
  std::condition_variable FChanged;
  int FParked = 0;
  int FInside = 0;
  uint64_t FGeneration = 0;
  bool FRunning = false;
};

}  // namespace dve::testing

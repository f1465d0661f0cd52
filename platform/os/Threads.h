// Thread identity and the operating system's critical section.
#pragma once

#include <cstdint>
#include <mutex>

namespace platform {

// A small positive number per thread, stable for the thread's life (the
// engine stores thread ids in 32 bits).
uint32_t CurrentThreadId();
// True on the thread that started the program.
bool IsMainThread();

// Tells the processor that the thread spins on a lock (it lets the
// sibling hyper-thread run and saves power); no system call.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A re-entrant critical section: the holder may enter again and must leave
// as often as it entered; other threads wait.
class TRTLCriticalSection {
 public:
  void Enter() { FMutex.lock(); }
  [[nodiscard]] bool TryEnter() { return FMutex.try_lock(); }
  // Enters if the section is free or its holder leaves within ms
  // milliseconds of the clock in use (platform::TakeWithin), without
  // holding a processor meanwhile; false when it is still held.
  [[nodiscard]] bool TryEnterWithin(uint32_t ms);
  void Leave() { FMutex.unlock(); }
  // For std::lock_guard.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_timed_mutex FMutex;
};

// Available physical memory in bytes; a test may install its own answer.
int64_t AvailablePhysicalMemory();
using MemoryStatusHook = int64_t (*)();
void SetMemoryStatusHook(MemoryStatusHook hook);
// The machine's physical memory in bytes (0 when the system does not say).
int64_t PhysicalMemory();

}  // namespace platform

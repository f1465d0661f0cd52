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

// A re-entrant critical section: the holder may enter again and must leave
// as often as it entered; other threads wait.
class TRTLCriticalSection {
 public:
  void Enter() { FMutex.lock(); }
  [[nodiscard]] bool TryEnter() { return FMutex.try_lock(); }
  void Leave() { FMutex.unlock(); }
  // For std::lock_guard.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex FMutex;
};

// Available physical memory in bytes; a test may install its own answer.
int64_t AvailablePhysicalMemory();
using MemoryStatusHook = int64_t (*)();
void SetMemoryStatusHook(MemoryStatusHook hook);

}  // namespace platform

/*
 * Gives threads small numbers, recognises the starting thread, adapts the recursive mutex to the
 * timed wait of TakeWithin, and reads memory sizes from the system, with an atomic hook that can
 * replace the available-memory answer.
 */
#include "platform/os/Threads.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/os/Clock.h"

namespace platform {
namespace {

std::atomic<uint32_t> gNextThreadId{1};
// Static initialisation runs on the thread that starts the program.
const std::thread::id gMainThread = std::this_thread::get_id();
std::atomic<MemoryStatusHook> gMemoryHook{nullptr};

}  // namespace

uint32_t CurrentThreadId() {
  // Runs once per thread, at its first call, so numbers follow the order of first calls, not of
  // thread creation.
  thread_local const uint32_t id = gNextThreadId.fetch_add(1);
  return id;
}

bool IsMainThread() {
  return std::this_thread::get_id() == gMainThread;
}

bool TRTLCriticalSection::TryEnterWithin(uint32_t ms) {
  struct TSection final : IWaitable {
    explicit TSection(std::recursive_timed_mutex& mutex) : Mutex(mutex) {}
    bool TryTake() override { return Mutex.try_lock(); }
    bool TakeBy(std::chrono::steady_clock::time_point deadline) override { return Mutex.try_lock_until(deadline); }
    std::recursive_timed_mutex& Mutex;
  } section(FMutex);
  return TakeWithin(section, ms);
}

void SetMemoryStatusHook(MemoryStatusHook hook) {
  gMemoryHook.store(hook);
}

int64_t AvailablePhysicalMemory() {
  // Loaded once into a local, so a hook reset by another thread cannot turn null between test and
  // call.
  if (MemoryStatusHook hook = gMemoryHook.load()) return hook();
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[256];
  long long kb = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "MemAvailable:", 13) == 0) {
      std::sscanf(line + 13, "%lld", &kb);
      break;
    }
  }
  std::fclose(f);
  // kB to bytes: 2048 gives 2097152. A missing or unreadable line leaves -1 and gives 0.
  return kb < 0 ? 0 : static_cast<int64_t>(kb) * 1024;
}

int64_t PhysicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  // Widened before multiplying, since the product may not fit a 32-bit long.
  return static_cast<int64_t>(pages) * pageSize;
}

}  // namespace platform

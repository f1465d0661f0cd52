// The engine's one shared heap: every buffer of table data comes from here.
// Each block is wrapped in a header and a trailing guard, so that foreign
// pointers and writes past the end are caught when the block is released.
//
// Block layout (one allocation of N + 13 bytes for a block of N bytes):
//   0  4  N, unsigned 32-bit little-endian
//   4  1  allocation method (TDVEAllocMethod)
//   5  4  head guard ACCACCAC hex (bytes AC CC CA AC)
//   9  N  the caller's bytes; the caller's pointer points here
//   9+N 4 tail guard ACCEACCE hex (bytes CE AC CE AC)
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/foundation/DVECriticalSection.h"

namespace dve {

namespace memblock {
inline constexpr int64_t kSizeOffset = 0;
inline constexpr int64_t kMethodOffset = 4;
inline constexpr int64_t kHeadGuardOffset = 5;
inline constexpr int64_t kHeaderSize = 9;
inline constexpr int64_t kTailGuardSize = 4;
inline constexpr int64_t kOverhead = kHeaderSize + kTailGuardSize;  // 13
inline constexpr uint32_t kHeadGuard = 0xACCACCAC;
inline constexpr uint32_t kTailGuard = 0xACCEACCE;
// Largest block: its size must fit the 32-bit size field.
inline constexpr int64_t kMaxBlockSize = 0xFFFFFFFF;
}  // namespace memblock

enum TDVEAllocMethod : uint8_t {
  amHeap = 0,     // general-purpose heap
  amVirtual = 1,  // committed read/write pages of their own
  amGlobal = 2,   // the system's "fixed global memory" allocator
};

// The allocator for a block of totalSize bytes, header and guard included.
uint8_t DVEChooseAllocMethod(int64_t totalSize);

class TDVEMemoryManager {
 public:
  TDVEMemoryManager();
  // maxMemorySize: upper limit of the bytes held at once; 0 = no limit.
  explicit TDVEMemoryManager(int64_t maxMemorySize);
  // Blocks still held are left as they are.
  ~TDVEMemoryManager();
  TDVEMemoryManager(const TDVEMemoryManager&) = delete;
  TDVEMemoryManager& operator=(const TDVEMemoryManager&) = delete;

  // A new block of bufferSize bytes, content undefined.
  void* GetMem(int64_t bufferSize);
  // A new block of bufferSize bytes, all zero.
  void* AllocMem(int64_t bufferSize);
  // Replaces the block by one of bufferSize bytes with the same leading
  // content (always moved); buffer then points to the new block.
  void ReallocMem(void*& buffer, int64_t bufferSize, bool clearTail);
  void ReallocMemAndClearTail(void*& buffer, int64_t bufferSize) { ReallocMem(buffer, bufferSize, true); }
  // Checks and releases the block; buffer is null afterwards, also when the
  // check found an overrun.
  void FreeAndNilMem(void*& buffer);
  // FreeAndNilMem for the paths that must not raise (destructors and the
  // clean-up after a first error): a block whose check fails is counted in
  // DamagedReleaseCount() and its error kept in LastDamagedRelease().
  void ReleaseMem(void*& buffer) noexcept;
  int64_t DamagedReleaseCount() const { return FDamagedReleaseCount.load(std::memory_order_relaxed); }
  std::u16string LastDamagedRelease() const;
  // The size of a block; 0 for null.
  int64_t GetMemoryBufferSize(const void* buffer) const;
  // Available physical memory, or the limit when that is smaller.
  int64_t GetFreeMemorySize();

  // Typed forms of the pointer-variable operations.
  template <class T>
  requires(!std::is_void_v<T>) void FreeAndNilMem(T*& buffer) {
    void* p = const_cast<std::remove_const_t<T>*>(buffer);
    struct Back {
      void*& p;
      T*& b;
      ~Back() { b = static_cast<T*>(p); }
    } back{p, buffer};
    FreeAndNilMem(p);
  }
  template <class T>
  requires(!std::is_void_v<T>) void ReallocMem(T*& buffer, int64_t bufferSize, bool clearTail) {
    void* p = const_cast<std::remove_const_t<T>*>(buffer);
    struct Back {
      void*& p;
      T*& b;
      ~Back() { b = static_cast<T*>(p); }
    } back{p, buffer};
    ReallocMem(p, bufferSize, clearTail);
  }
  template <class T>
  requires(!std::is_void_v<T>) void ReallocMemAndClearTail(T*& buffer, int64_t bufferSize) {
    ReallocMem(buffer, bufferSize, true);
  }

  // GetMem with a given allocator in place of the size rule; the release
  // path honours every method, and tests reach the ones the rule never picks.
  void* GetMemWithMethod(int64_t bufferSize, uint8_t method);

  int64_t MaxMemorySize() const { return FMaxMemorySize; }
  int64_t TotalMemAllocated() const { return FTotalMemAllocated.load(std::memory_order_relaxed); }
  int64_t MaxMemAllocated() const { return FMaxMemAllocated.load(std::memory_order_relaxed); }
  int64_t AllocMemCallCount() const { return FAllocMemCallCount.load(std::memory_order_relaxed); }
  int64_t GetMemCallCount() const { return FGetMemCallCount.load(std::memory_order_relaxed); }
  int64_t FreeMemCallCount() const { return FFreeMemCallCount.load(std::memory_order_relaxed); }
  int64_t ReallocMemCallCount() const { return FReallocMemCallCount.load(std::memory_order_relaxed); }

 private:
  // The uncounted steps; the public calls add only their own counter.
  void* InternalGetMem(int64_t bufferSize, int method);
  void InternalFreeMem(void*& buffer);

  const int64_t FMaxMemorySize;
  // Read without the lock for the soft limit check, hence atomic.
  std::atomic<int64_t> FTotalMemAllocated{0};
  std::atomic<int64_t> FMaxMemAllocated{0};
  std::atomic<int64_t> FFreeSystemMemorySize{0};
  // Statistics, counted without a lock.
  std::atomic<int64_t> FAllocMemCallCount{0};
  std::atomic<int64_t> FGetMemCallCount{0};
  std::atomic<int64_t> FFreeMemCallCount{0};
  std::atomic<int64_t> FReallocMemCallCount{0};
  std::atomic<int64_t> FDamagedReleaseCount{0};
  std::u16string FLastDamagedRelease;  // under FThreadSync
  // Guards the updates of the total and its maximum.
  std::unique_ptr<TDVEReadWriteThreadSyncBySingleCriticalSection> FThreadSync;
};

// Every engine unit takes a reference when it starts and drops it when it
// stops; the first acquisition creates the shared manager, the last release
// frees it.
void DVEAcquireMemoryManager();
void DVEReleaseMemoryManager();
// The shared manager; the engine must be started (raises std::logic_error
// when there is none).
TDVEMemoryManager& DVEMemoryManager();
// The bytes the shared manager still held when its last reference went
// (every block has at least one byte, so 0 means no block was left behind);
// -1 before the first release. Tests use it to catch leaks at shutdown.
int64_t DVEMemoryHeldAtLastRelease();
// Pages a temporary page manager keeps in memory before it spills: a tenth
// of the available physical memory in 4096-byte pages, set when the shared
// manager is created (1000 before).
extern std::atomic<int32_t> DVETemporaryMaxMemoryPageCount;

// Interval of the message pump in ms (0: off, the default) and the tick of
// its last run.
extern std::atomic<uint32_t> DVEMessagePumpInterval;
extern std::atomic<uint32_t> DVELastMessagePumpTick;

// A byte copy whose areas may overlap (the result of memmove).
void DVEMoveOverlapped(const void* source, void* dest, int32_t count);
// The growth step for a buffer whose total size is size.
int64_t DVEChooseBlockSize(int64_t size);
// Lets the user interface process its pending messages when the pump is on,
// due and this is the main thread. Never raises.
void DVEProcessMessagesIfDue();

// Sole owner of one block of a memory manager (the shared one by default):
// the block goes back to its manager when the owner goes. The destructor
// cannot report an overrun; call Free() where that matters.
class TDVEMemoryBlock {
 public:
  TDVEMemoryBlock() = default;
  // GetMem (zeroed: AllocMem) of size bytes from the shared manager.
  explicit TDVEMemoryBlock(int64_t size, bool zeroed = false);
  TDVEMemoryBlock(TDVEMemoryManager& manager, int64_t size, bool zeroed = false);
  // Takes over a block that came from manager (null allowed).
  static TDVEMemoryBlock Adopt(TDVEMemoryManager& manager, void* block);
  static TDVEMemoryBlock Adopt(void* block) { return Adopt(DVEMemoryManager(), block); }
  ~TDVEMemoryBlock();
  TDVEMemoryBlock(TDVEMemoryBlock&& other) noexcept
      : LManager(other.LManager), FBlock(std::exchange(other.FBlock, nullptr)) {}
  TDVEMemoryBlock& operator=(TDVEMemoryBlock&& other) noexcept;
  TDVEMemoryBlock(const TDVEMemoryBlock&) = delete;
  TDVEMemoryBlock& operator=(const TDVEMemoryBlock&) = delete;

  void* get() const { return FBlock; }
  uint8_t* data() const { return static_cast<uint8_t*>(FBlock); }
  template <class T>
  T* as() const {
    return static_cast<T*>(FBlock);
  }
  explicit operator bool() const { return FBlock != nullptr; }
  // Block size in bytes (0 when empty).
  int64_t size() const;

  // ReallocMem; an empty owner gets a new block (zeroed when clearTail).
  void Resize(int64_t newSize, bool clearTail = false);
  // Releases the block now, raising what FreeAndNilMem raises.
  void Free();
  // Gives the block up without releasing it.
  void* release() { return std::exchange(FBlock, nullptr); }

 private:
  TDVEMemoryBlock(TDVEMemoryManager* manager, void* block) : LManager(manager), FBlock(block) {}
  TDVEMemoryManager* LManager = nullptr;  // not owned
  void* FBlock = nullptr;
};

}  // namespace dve

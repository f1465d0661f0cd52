#include "engine/foundation/DVEMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesTicks.h"
#include "platform/os/Clock.h"
#include "platform/os/MessagePump.h"
#include "platform/os/Threads.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/ScopeGuard.h"

using platform::GetU32, platform::PutU32;

using platform::GetU32, platform::PutU32;

namespace dve {

using namespace memblock;

namespace {

// The head guard sits before the caller's pointer; for a pointer that did
// not come from us those bytes are someone else's, which is the very case
// this read must survive to report. Byte by byte through volatile: the
// shared loads copy with memcpy, which the sanitizer checks all the same.
__attribute__((no_sanitize("address"))) bool HasHeadGuard(const void* buffer) {
  const volatile uint8_t* q = static_cast<const uint8_t*>(buffer) - kTailGuardSize;
  const uint32_t v = static_cast<uint32_t>(q[0]) | static_cast<uint32_t>(q[1]) << 8 |
                     static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[3]) << 24;
  return v == kHeadGuard;
}

uint8_t* BlockBase(const void* buffer) {
  return const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer)) - kHeaderSize;
}

[[noreturn]] void RaiseOutOfMemory() {
  throw platform::EOutOfMemory(u"Out of memory");
}

uint8_t* AllocateByMethod(int64_t total, int method) {
  void* base = nullptr;
  const auto bytes = static_cast<size_t>(total);
  switch (method) {
    case amHeap:
      base = std::malloc(bytes);
      break;
    case amVirtual:
      base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (base == MAP_FAILED) base = nullptr;
      break;
    case amGlobal:
      base = ::operator new(bytes, std::nothrow);
      break;
    default:
      throw EDVEException(30340, u"Unknown GetMem method type: %d", {method});
  }
  if (!base) RaiseOutOfMemory();
  return static_cast<uint8_t*>(base);
}

void ReleaseByMethod(uint8_t* base, int64_t total, uint8_t method) {
  switch (method) {
    case amHeap:
      std::free(base);
      break;
    case amVirtual:
      munmap(base, static_cast<size_t>(total));
      break;
    case amGlobal:
      ::operator delete(base);
      break;
  }
}

}  // namespace

uint8_t DVEChooseAllocMethod(int64_t totalSize) {
  if (totalSize <= 726) return amHeap;
  if (totalSize <= 64500) return amGlobal;
  if (totalSize <= 1048576) return amHeap;
  return amGlobal;
}

TDVEMemoryManager::TDVEMemoryManager() : TDVEMemoryManager(0) {}

TDVEMemoryManager::TDVEMemoryManager(int64_t maxMemorySize)
    : FMaxMemorySize(maxMemorySize),
      FThreadSync(std::make_unique<TDVEReadWriteThreadSyncBySingleCriticalSection>(this, "MemoryManager")) {}

TDVEMemoryManager::~TDVEMemoryManager() = default;

void* TDVEMemoryManager::InternalGetMem(int64_t bufferSize, int method) {
  if (bufferSize == 0) throw EDVEException(30286, u"Cannot alocate 0 bytes");
  // Soft limit: read without the lock, concurrent allocations may pass it.
  if (FMaxMemorySize != 0 && bufferSize > FMaxMemorySize - FTotalMemAllocated.load(std::memory_order_relaxed))
    throw EDVEException(30004, u"Memory limit exceeded (Limit = %d bytes)", {FMaxMemorySize});
  return DVEGuardedWrapAll(30015, u"GetMem error: %s", [&]() -> void* {
    // The size field holds 32 bits; a larger block could not be checked.
    if (bufferSize < 0 || bufferSize > kMaxBlockSize) RaiseOutOfMemory();
    const int64_t total = bufferSize + kOverhead;
    const int chosen = method < 0 ? DVEChooseAllocMethod(total) : method;
    uint8_t* base = AllocateByMethod(total, chosen);
    PutU32(base + kSizeOffset, static_cast<uint32_t>(bufferSize));
    base[kMethodOffset] = static_cast<uint8_t>(chosen);
    PutU32(base + kHeadGuardOffset, kHeadGuard);
    PutU32(base + kHeaderSize + bufferSize, kTailGuard);
    // The counters are atomic: no lock per block.
    const int64_t now = FTotalMemAllocated.fetch_add(bufferSize, std::memory_order_relaxed) + bufferSize;
    int64_t max = FMaxMemAllocated.load(std::memory_order_relaxed);
    while (now > max && !FMaxMemAllocated.compare_exchange_weak(max, now, std::memory_order_relaxed)) {
    }
    return base + kHeaderSize;
  });
}

void TDVEMemoryManager::InternalFreeMem(void*& buffer) {
  DVEGuarded(30138, u"FreeAndNillMem error: %s", [&] {
    if (!buffer || !HasHeadGuard(buffer)) throw EDVEException(30001, u"Invalid pointer");
    uint8_t* base = BlockBase(buffer);
    const int64_t size = GetU32(base + kSizeOffset);
    const uint8_t method = base[kMethodOffset];
    // A method byte we never write: the header is damaged and the block
    // cannot be given back to its allocator.
    if (method > amGlobal) throw platform::Exception(u"Invalid pointer operation");
    const bool tailIntact = GetU32(base + kHeaderSize + size) == kTailGuard;
    int64_t total = FTotalMemAllocated.load(std::memory_order_relaxed);
    while (
        !FTotalMemAllocated.compare_exchange_weak(total, size < total ? total - size : 0, std::memory_order_relaxed)) {
    }
    ReleaseByMethod(base, size + kOverhead, method);
    buffer = nullptr;
    if (!tailIntact) throw EDVEException(30137, u"Memory overrun detected");
  });
}

void* TDVEMemoryManager::GetMem(int64_t bufferSize) {
  FGetMemCallCount.fetch_add(1, std::memory_order_relaxed);
  return InternalGetMem(bufferSize, -1);
}

void* TDVEMemoryManager::GetMemWithMethod(int64_t bufferSize, uint8_t method) {
  FGetMemCallCount.fetch_add(1, std::memory_order_relaxed);
  return InternalGetMem(bufferSize, method);
}

void* TDVEMemoryManager::AllocMem(int64_t bufferSize) {
  FAllocMemCallCount.fetch_add(1, std::memory_order_relaxed);
  void* p = InternalGetMem(bufferSize, -1);
  std::memset(p, 0, static_cast<size_t>(bufferSize));
  return p;
}

void TDVEMemoryManager::FreeAndNilMem(void*& buffer) {
  FFreeMemCallCount.fetch_add(1, std::memory_order_relaxed);
  InternalFreeMem(buffer);
}

void TDVEMemoryManager::ReleaseMem(void*& buffer) noexcept {
  if (!buffer) return;
  std::u16string message;
  try {
    FreeAndNilMem(buffer);
    return;
  } catch (const platform::Exception& e) {
    message = e.Message();
  } catch (...) {
    message = u"unknown error";
  }
  // A damaged block was given back where nobody can be told: the damage is
  // recorded for whoever looks, and the block is not touched again.
  buffer = nullptr;
  FDamagedReleaseCount.fetch_add(1, std::memory_order_relaxed);
  try {
    TDVELockGuard lock(*FThreadSync, true);
    FLastDamagedRelease = std::move(message);
  } catch (...) {
    // The count above is the record; the text is a courtesy.
  }
}

std::u16string TDVEMemoryManager::LastDamagedRelease() const {
  TDVELockGuard lock(*FThreadSync, true);
  return FLastDamagedRelease;
}

void TDVEMemoryManager::ReallocMem(void*& buffer, int64_t bufferSize, bool clearTail) {
  FReallocMemCallCount.fetch_add(1, std::memory_order_relaxed);
  DVEGuardedWrapAll(30014, u"ReallocMem error: %s", [&] {
    if (!buffer || !HasHeadGuard(buffer)) throw EDVEException(30002, u"Invalid pointer");
    const int64_t oldSize = GetU32(BlockBase(buffer) + kSizeOffset);
    void* fresh = InternalGetMem(bufferSize, -1);
    std::memcpy(fresh, buffer, static_cast<size_t>(std::min(oldSize, bufferSize)));
    if (clearTail && oldSize < bufferSize)
      std::memset(static_cast<uint8_t*>(fresh) + oldSize, 0, static_cast<size_t>(bufferSize - oldSize));
    {
      platform::TOnFailure onFailure([&] {
        // The old block was bad; the new one must not leak with it.
        DVECleanUpAfterError([&] { InternalFreeMem(fresh); });
      });
      InternalFreeMem(buffer);
    }
    buffer = fresh;
  });
}

int64_t TDVEMemoryManager::GetMemoryBufferSize(const void* buffer) const {
  if (!buffer) return 0;
  if (!HasHeadGuard(buffer)) throw EDVEException(30005, u"Invalid pointer");
  return GetU32(BlockBase(buffer) + kSizeOffset);
}

int64_t TDVEMemoryManager::GetFreeMemorySize() {
  const int64_t available = platform::AvailablePhysicalMemory();
  FFreeSystemMemorySize.store(available, std::memory_order_relaxed);
  return FMaxMemorySize != 0 ? std::min(available, FMaxMemorySize) : available;
}

// The shared instance.

std::atomic<int32_t> DVETemporaryMaxMemoryPageCount{1000};
std::atomic<uint32_t> DVEMessagePumpInterval{0};
std::atomic<uint32_t> DVELastMessagePumpTick{0};

namespace {

std::mutex gSharedMutex;
std::atomic<TDVEMemoryManager*> gSharedManager{nullptr};
uint32_t gSharedReferences = 0;
std::atomic<int64_t> gHeldAtLastRelease{-1};

}  // namespace

void DVEAcquireMemoryManager() {
  std::lock_guard lock(gSharedMutex);
  if (gSharedReferences == 0 && !gSharedManager.load()) {
    auto* manager = new TDVEMemoryManager();
    gSharedManager.store(manager, std::memory_order_release);
    const int64_t pages = manager->GetFreeMemorySize() / 10 / 4096;
    DVETemporaryMaxMemoryPageCount.store(
        static_cast<int32_t>(std::clamp<int64_t>(pages, 0, std::numeric_limits<int32_t>::max())));
  }
  ++gSharedReferences;
}

void DVEReleaseMemoryManager() {
  std::lock_guard lock(gSharedMutex);
  gSharedReferences = gSharedReferences <= 1 ? 0 : gSharedReferences - 1;
  if (gSharedReferences != 0) return;
  TDVEMemoryManager* manager = gSharedManager.exchange(nullptr);
  if (!manager) return;
  gHeldAtLastRelease.store(manager->TotalMemAllocated(), std::memory_order_relaxed);
  delete manager;
}

int64_t DVEMemoryHeldAtLastRelease() {
  return gHeldAtLastRelease.load(std::memory_order_relaxed);
}

TDVEMemoryManager& DVEMemoryManager() {
  TDVEMemoryManager* manager = gSharedManager.load(std::memory_order_acquire);
  if (!manager) throw std::logic_error("engine memory manager used while the engine is not started");
  return *manager;
}

// Routines of the storage layers.

void DVEMoveOverlapped(const void* source, void* dest, int32_t count) {
  if (count <= 0) return;
  const auto* s = static_cast<const uint8_t*>(source);
  auto* d = static_cast<uint8_t*>(dest);
  const intptr_t delta = reinterpret_cast<intptr_t>(dest) - reinterpret_cast<intptr_t>(source);
  if (delta > 0 && delta < 4) {
    for (int32_t i = count - 1; i >= 0; --i) d[i] = s[i];
  } else if (delta < 0 && delta > -4) {
    for (int32_t i = 0; i < count; ++i) d[i] = s[i];
  } else {
    std::memmove(d, s, static_cast<size_t>(count));
  }
}

int64_t DVEChooseBlockSize(int64_t size) {
  if (size <= 10240) return 1024;
  if (size <= 102400) return 10240;
  if (size <= 1048576) return 102400;
  if (size <= 10485760) return 1048576;
  if (size <= 104857600) return 2097152;
  if (size <= 1073741824) return 10485760;
  return 104857600;
}

void DVEProcessMessagesIfDue() {
  try {
    const uint32_t interval = DVEMessagePumpInterval.load(std::memory_order_relaxed);
    if (interval == 0 || !platform::IsMainThread()) return;
    // Measured as a difference, so that the wrap of the tick does not stop
    // the pump for 49 days.
    if (DVEGetTickDiff(DVEGetTickCount(), DVELastMessagePumpTick.load(std::memory_order_relaxed)) < interval) return;
    platform::Sleep(250);
    platform::ProcessPendingMessages();
    DVELastMessagePumpTick.store(DVEGetTickCount(), std::memory_order_relaxed);
  } catch (...) {
    // The pump must never break the engine operation that called it.
  }
}

// The owner of one block.

TDVEMemoryBlock::TDVEMemoryBlock(int64_t size, bool zeroed) : TDVEMemoryBlock(DVEMemoryManager(), size, zeroed) {}

TDVEMemoryBlock::TDVEMemoryBlock(TDVEMemoryManager& manager, int64_t size, bool zeroed)
    : LManager(&manager), FBlock(zeroed ? manager.AllocMem(size) : manager.GetMem(size)) {}

TDVEMemoryBlock TDVEMemoryBlock::Adopt(TDVEMemoryManager& manager, void* block) {
  return {&manager, block};
}

TDVEMemoryBlock::~TDVEMemoryBlock() {
  // A destructor cannot raise: an overrun is recorded by the manager; Free()
  // reports it.
  if (FBlock) LManager->ReleaseMem(FBlock);
}

TDVEMemoryBlock& TDVEMemoryBlock::operator=(TDVEMemoryBlock&& other) noexcept {
  if (this != &other) {
    TDVEMemoryBlock old(std::move(*this));
    LManager = other.LManager;
    FBlock = std::exchange(other.FBlock, nullptr);
  }
  return *this;
}

int64_t TDVEMemoryBlock::size() const {
  return FBlock ? LManager->GetMemoryBufferSize(FBlock) : 0;
}

void TDVEMemoryBlock::Resize(int64_t newSize, bool clearTail) {
  if (!LManager) LManager = &DVEMemoryManager();
  if (!FBlock) {
    FBlock = clearTail ? LManager->AllocMem(newSize) : LManager->GetMem(newSize);
  } else {
    LManager->ReallocMem(FBlock, newSize, clearTail);
  }
}

void TDVEMemoryBlock::Free() {
  if (FBlock) LManager->FreeAndNilMem(FBlock);
}

namespace {

void StartMemoryUnit() {
  DVEAcquireMemoryManager();
  DVEMessagePumpInterval.store(0);
  DVELastMessagePumpTick.store(DVEGetTickCount());
}

void StopMemoryUnit() {
  DVEReleaseMemoryManager();
}

const TDVEUnitRegistration kUnit(uoMemory, "DVEMemory", &StartMemoryUnit, &StopMemoryUnit);

}  // namespace

}  // namespace dve

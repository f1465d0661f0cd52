// Reader/writer locks that guard the engine's shared structures, and the
// scope guard through which they are taken.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/foundation/DVEBestEffort.h"
#include "platform/os/Threads.h"

namespace dve {

class TDVEReadWriteThreadSync {
 public:
  // owner: the object the lock guards (not owned, may be null); ownerDesc
  // only makes the diagnostic owner text more telling.
  explicit TDVEReadWriteThreadSync(const void* owner = nullptr, std::string_view ownerDesc = {});
  virtual ~TDVEReadWriteThreadSync() = default;
  TDVEReadWriteThreadSync(const TDVEReadWriteThreadSync&) = delete;
  TDVEReadWriteThreadSync& operator=(const TDVEReadWriteThreadSync&) = delete;

  // Waits until the caller may read, then takes a shared hold.
  virtual void WaitAndLockForRead() = 0;
  // Waits until the caller may write, then takes an exclusive hold.
  virtual void WaitAndLockForWrite() = 0;
  // Gives back one hold of the calling thread.
  virtual void Unlock() = 0;

  void Lock(bool exclusive) {
    if (exclusive) {
      WaitAndLockForWrite();
    } else {
      WaitAndLockForRead();
    }
  }

  const void* Owner() const { return FOwner; }
  // For diagnosis only; no engine message shows it. Made when asked for:
  // locks are made by the thousand for every statement.
  std::string OwnerName() const;

 private:
  const void* FOwner;
  std::string FOwnerDesc;
};

// Plain re-entrant mutual exclusion, for structures whose readers need no
// concurrency: reads and writes both enter the one section.
class TDVEReadWriteThreadSyncBySingleCriticalSection final : public TDVEReadWriteThreadSync {
 public:
  using TDVEReadWriteThreadSync::TDVEReadWriteThreadSync;
  void WaitAndLockForRead() override { FSect.Enter(); }
  void WaitAndLockForWrite() override { FSect.Enter(); }
  void Unlock() override { FSect.Leave(); }

 private:
  platform::TRTLCriticalSection FSect;
};

// A reader/writer lock that polls: waits leave the section between passes,
// and a waiter's wait level (how long it has waited) must reach the highest
// level of the refused waiters of its kind, so older waiters go first. A
// thread that holds the lock exclusively may take it again. Waits give up
// after DVEMaxSyncWaitTime with 12362 (read) or 12363 (write).
//
// Nested mode (no owner selects it) tracks every holder instead: a holder
// may always read again, a sole holder may write; it waits without limit.
class TDVEReadWriteThreadSyncByCriticalSections final : public TDVEReadWriteThreadSync {
 public:
  explicit TDVEReadWriteThreadSyncByCriticalSections(bool bAllowNestedLocks, const void* owner = nullptr,
                                                     std::string_view ownerDesc = {});
  // The lock must be free.
  ~TDVEReadWriteThreadSyncByCriticalSections() override = default;

  void WaitAndLockForRead() override;
  void WaitAndLockForWrite() override;
  void Unlock() override;

  // State, for diagnosis and tests: 0 free, n > 0 shared holds, -n an
  // exclusive hold nested n deep; the id of the thread that took it while
  // it was free (-1 when free).
  int32_t Active() const;
  int32_t ActiveThreadID() const;
  bool AllowNestedLocks() const { return FAllowNestedLocks; }

 private:
  void NonNestedWait(bool forWrite);
  void NestedWait(bool forWrite);
  void NestedUnlock();
  int32_t HolderIndex(int32_t threadId) const;

  mutable std::mutex FSect;  // held only while the fields below change
  int32_t FNumWantToRead = 0;
  int32_t FNumWantToWrite = 0;
  int32_t FActive = 0;
  uint8_t FMaxWaitReadLevel = 0;
  uint8_t FMaxWaitWriteLevel = 0;
  int32_t FActiveThreadID = -1;
  const bool FAllowNestedLocks;
  // Nested mode: the holders and their hold counts, position by position.
  std::vector<int32_t> FActiveThreads;
  std::vector<int64_t> FActiveThreadsNumLocks;
};

// Holds a lock for a scope: every exit releases it.
class TDVELockGuard {
 public:
  TDVELockGuard(TDVEReadWriteThreadSync& sync, bool exclusive) : LSync(&sync) { sync.Lock(exclusive); }
  ~TDVELockGuard() { Unlock(); }
  TDVELockGuard(const TDVELockGuard&) = delete;
  TDVELockGuard& operator=(const TDVELockGuard&) = delete;

  // Releases before the end of the scope; later calls do nothing.
  void Unlock() {
    if (LSync) {
      TDVEReadWriteThreadSync* s = LSync;
      LSync = nullptr;
      s->Unlock();
    }
  }

 private:
  TDVEReadWriteThreadSync* LSync;
};

// The same for a lock taken through a call that answers whether it was given
// (the database file's lock bytes, the table layer's session locks): a
// refused lock raises what refuse() returns, at the guard; every exit calls
// unlock(). Unlock() releases before the end of the scope and answers the
// unlock's result, for callers that report a failed unlock with their own
// error; the destructor, which cannot, drops it.
template <class UnlockFn>
class TDVEAnsweredLockGuard {
 public:
  template <class LockFn, class RefuseFn>
  TDVEAnsweredLockGuard(LockFn&& lock, UnlockFn unlock, RefuseFn&& refuse) : FUnlock(std::move(unlock)) {
    if (!std::forward<LockFn>(lock)()) throw std::forward<RefuseFn>(refuse)();
    FHeld = true;
  }
  ~TDVEAnsweredLockGuard() {
    if (FHeld) DVECleanUpInDestructor([&] { (void)FUnlock(); });
  }
  TDVEAnsweredLockGuard(const TDVEAnsweredLockGuard&) = delete;
  TDVEAnsweredLockGuard& operator=(const TDVEAnsweredLockGuard&) = delete;

  // Later calls answer true.
  [[nodiscard]] bool Unlock() {
    if (!FHeld) return true;
    FHeld = false;
    return FUnlock();
  }
  // Leaves the lock taken when the scope ends: its release is another
  // owner's now.
  void Keep() { FHeld = false; }

 private:
  UnlockFn FUnlock;
  bool FHeld = false;
};

template <class LockFn, class UnlockFn, class RefuseFn>
TDVEAnsweredLockGuard(LockFn&&, UnlockFn, RefuseFn&&) -> TDVEAnsweredLockGuard<UnlockFn>;

}  // namespace dve

#include "engine/foundation/DVECriticalSection.h"

#include <algorithm>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesTicks.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Format.h"

namespace dve {

TDVEReadWriteThreadSync::TDVEReadWriteThreadSync(const void* owner, std::string_view ownerDesc)
    : FOwner(owner), FOwnerDesc(ownerDesc) {}

std::string TDVEReadWriteThreadSync::OwnerName() const {
  std::string name = FOwner ? "Object" : "NULL Pointer";
  if (!FOwnerDesc.empty()) {
    name += " - ";
    name += FOwnerDesc;
  }
  name += " - ";
  name += platform::FormatUtf8("%p", {FOwner});
  return name;
}

namespace {

// Between two passes of a wait: a few turns of yielding for a quick hand
// over, then 1 ms sleeps, so that no wait keeps a processor busy.
class TPollPause {
 public:
  // Returns true when it slept (the tick may have moved).
  bool Pause() {
    if (FYields < kYieldsBeforeSleeping) {
      ++FYields;
      platform::Sleep(0);
      return false;
    }
    FYields = 0;
    platform::Sleep(1);
    return true;
  }

 private:
  static constexpr int kYieldsBeforeSleeping = 8;
  int FYields = 0;
};

int32_t CallerThreadId() {
  return static_cast<int32_t>(platform::CurrentThreadId());
}

}  // namespace

TDVEReadWriteThreadSyncByCriticalSections::TDVEReadWriteThreadSyncByCriticalSections(bool bAllowNestedLocks,
                                                                                     const void* owner,
                                                                                     std::string_view ownerDesc)
    : TDVEReadWriteThreadSync(owner, ownerDesc), FAllowNestedLocks(bAllowNestedLocks) {
  if (FAllowNestedLocks) {
    FActiveThreads.reserve(10);
    FActiveThreadsNumLocks.reserve(10);
  }
}

int32_t TDVEReadWriteThreadSyncByCriticalSections::Active() const {
  std::lock_guard lock(FSect);
  return FActive;
}

int32_t TDVEReadWriteThreadSyncByCriticalSections::ActiveThreadID() const {
  std::lock_guard lock(FSect);
  return FActiveThreadID;
}

void TDVEReadWriteThreadSyncByCriticalSections::WaitAndLockForRead() {
  if (FAllowNestedLocks) {
    NestedWait(false);
  } else {
    NonNestedWait(false);
  }
}

void TDVEReadWriteThreadSyncByCriticalSections::WaitAndLockForWrite() {
  if (FAllowNestedLocks) {
    NestedWait(true);
  } else {
    NonNestedWait(true);
  }
}

void TDVEReadWriteThreadSyncByCriticalSections::NonNestedWait(bool forWrite) {
  const int32_t me = CallerThreadId();
  // The first pass has waited no time, so its level is 0; the clock is read
  // only once a pass is refused (a lock nobody else holds reads none).
  bool waiting = false;
  uint32_t start = 0;
  TPollPause pause;
  for (;;) {
    {
      std::lock_guard lock(FSect);
      const uint8_t level = waiting ? DVEGetWaitLevel(start, DVEMaxSyncWaitTime) : 0;
      if (!forWrite) {
        if (level >= FMaxWaitReadLevel && (level >= FMaxWaitWriteLevel || FNumWantToWrite == 0) &&
            (FActive >= 0 || me == FActiveThreadID)) {
          if (FActive < 0) {
            --FActive;  // a read inside the caller's own exclusive hold
          } else {
            ++FActive;
            if (FActiveThreadID == -1) FActiveThreadID = me;
          }
          FMaxWaitReadLevel = 0;
          return;
        }
        FMaxWaitReadLevel = std::max(FMaxWaitReadLevel, level);
      } else {
        if ((level >= FMaxWaitReadLevel || FNumWantToRead == 0) && level >= FMaxWaitWriteLevel &&
            (FActive == 0 || (FActive < 0 && FActiveThreadID >= 0 && me == FActiveThreadID))) {
          --FActive;
          if (FActiveThreadID == -1) FActiveThreadID = me;
          FMaxWaitWriteLevel = 0;
          return;
        }
        FMaxWaitWriteLevel = std::max(FMaxWaitWriteLevel, level);
      }
    }
    if (!waiting) {
      waiting = true;
      start = DVEGetTickCount();
    }
    if (!pause.Pause()) continue;
    const uint32_t elapsed = DVEGetTickDiff(DVEGetTickCount(), start);
    if (elapsed > DVEMaxSyncWaitTime) {
      {
        // The bar this waiter raised goes with it; waiters still there
        // raise it again on their next pass. Left standing, it would hold
        // every later waiter of its kind back for the whole wait time.
        std::lock_guard lock(FSect);
        (forWrite ? FMaxWaitWriteLevel : FMaxWaitReadLevel) = 0;
      }
      throw EDVEException(forWrite ? 12363 : 12362,
                          u"Error - critical section timeout exceeded. Elapsed time, ms = %d. Maximum wait time, "
                          u"ms = %d.",
                          {elapsed, DVEMaxSyncWaitTime});
    }
  }
}

int32_t TDVEReadWriteThreadSyncByCriticalSections::HolderIndex(int32_t threadId) const {
  const auto it = std::find(FActiveThreads.begin(), FActiveThreads.end(), threadId);
  return it == FActiveThreads.end() ? -1 : static_cast<int32_t>(it - FActiveThreads.begin());
}

void TDVEReadWriteThreadSyncByCriticalSections::NestedWait(bool forWrite) {
  const int32_t me = CallerThreadId();
  bool firstPass = true;
  TPollPause pause;
  for (;;) {
    {
      std::lock_guard lock(FSect);
      const int32_t holder = FActive != 0 ? HolderIndex(me) : -1;
      int32_t& wanting = forWrite ? FNumWantToWrite : FNumWantToRead;
      if (firstPass) {
        ++wanting;
        firstPass = false;
      }
      const bool refused =
          forWrite ? FActive != 0 && !(holder >= 0 && FActiveThreads.size() == 1) : FActive < 0 && holder < 0;
      if (!refused) {
        --wanting;
        if (holder >= 0) {
          ++FActiveThreadsNumLocks[static_cast<size_t>(holder)];
        } else {
          FActiveThreads.push_back(me);
          FActiveThreadsNumLocks.push_back(1);
          if (!forWrite) ++FActive;
        }
        if (forWrite) FActive = -1;
        return;
      }
    }
    pause.Pause();
  }
}

void TDVEReadWriteThreadSyncByCriticalSections::Unlock() {
  if (FAllowNestedLocks) {
    NestedUnlock();
    return;
  }
  std::lock_guard lock(FSect);
  // An unlock of a free lock would turn it into an exclusive hold of no
  // thread, which nobody could ever take again; it changes nothing instead.
  if (FActive == 0) return;
  if (FActive < 0) {
    ++FActive;
  } else {
    --FActive;
  }
  if (FActive == 0) FActiveThreadID = -1;
}

void TDVEReadWriteThreadSyncByCriticalSections::NestedUnlock() {
  const int32_t me = CallerThreadId();
  std::lock_guard lock(FSect);
  const int32_t holder = HolderIndex(me);
  if (holder < 0)
    throw EDVEException(11638, u"Invalid item number - ItemNo = %d, ItemCount = %d",
                        {me, static_cast<int32_t>(FActiveThreads.size())});
  const auto at = static_cast<size_t>(holder);
  if (--FActiveThreadsNumLocks[at] == 0) {
    FActiveThreads.erase(FActiveThreads.begin() + holder);
    FActiveThreadsNumLocks.erase(FActiveThreadsNumLocks.begin() + holder);
    FActive = FActive < 1 ? 0 : FActive - 1;
  }
}

}  // namespace dve

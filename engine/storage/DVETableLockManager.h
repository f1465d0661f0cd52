// The lock manager of a transactional table: per session the table locks
// and the record lock it holds, bounded polling waits and the locks kept
// until a transaction ends. All sessions are in this process; waits poll on
// the platform clock and sleep with no lock held.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/foundation/DVECriticalSection.h"
#include "engine/foundation/DVETypes.h"

namespace dve {

class TDVETableData;

// One session's locks on one table (the table lock file reads the first
// seven fields).
struct TDVESessionLockInfo {
  int32_t SessionID = 0;
  uint32_t NumLocksIS = 0;
  uint32_t NumLocksS = 0;
  uint32_t NumLocksIRW = 0;
  TDVERecordID LockedRecordID;
  uint32_t WaitTime = 0;
  TDVELockType WaitLockType = ltIS;
  bool IsWaiting = false;
  bool LockX = false;
  bool LockRW = false;
  bool LockU = false;
};

// The table-wide lock state.
struct TDVETableLockInfo {
  int32_t LockXSessionID = -1;
  int32_t LockIRWSessionID = -1;
  int32_t LockRWSessionID = -1;
  uint32_t NumLockIS = 0;
  uint32_t NumLockS = 0;
  uint32_t NumLockU = 0;
};

class TDVETableLockManager {
 public:
  // 11944 "Nil pointer occured" without table. The wait limit comes from the
  // database's lock parameters. aFileServer is always false here.
  TDVETableLockManager(TDVETableData* aTableData, bool aFileServer);
  ~TDVETableLockManager();
  TDVETableLockManager(const TDVETableLockManager&) = delete;
  TDVETableLockManager& operator=(const TDVETableLockManager&) = delete;

  // Waits up to MaxWaitLockTime; false when the wait ran out. pRecordID
  // names the record of an ltU lock. With bInTransaction the lock is kept
  // for the session's transaction, and a lock so kept is granted at once.
  [[nodiscard]] bool LockTable(int32_t sessionID, TDVELockType lockType, const TDVERecordID* pRecordID,
                               bool bInTransaction);
  // One lock of that type (ltU: the session's record lock, whatever record).
  void UnlockTable(int32_t sessionID, TDVELockType lockType);
  // Every lock of the session; it is forgotten.
  void UnlockSessionAll(int32_t sessionID);
  // One attempt at ltRW for the commit of the session's transaction.
  [[nodiscard]] bool TryToLockRWForCommit(int32_t sessionID);
  // Releases what the session kept for its transaction.
  void FinishTransaction(int32_t sessionID);

  uint32_t MaxWaitLockTime() const { return FMaxWaitLockTime; }
  // Counts the times a session's locks went without their UnlockTable (a
  // session record freed, UnlockSessionAll): a lock noted as held before a
  // change of the count may be gone.
  uint64_t LocksDropped() const { return FLocksDropped.load(std::memory_order_acquire); }
  // Copies, taken under the session lock, for tests and diagnosis.
  TDVETableLockInfo TableLockInfo() const;
  // The session's record; nullopt when it has none.
  std::optional<TDVESessionLockInfo> SessionLockInfo(int32_t sessionID) const;
  int32_t SessionCount() const;
  // The session waits and is in the waiting list.
  bool IsSessionWaiting(int32_t sessionID) const;
  // Which of ltIS, ltS, ltIRW, ltRW the session keeps for its transaction
  // (indexed by lock type); nullopt without a transaction record.
  std::optional<std::array<bool, 4>> TransactionLocks(int32_t sessionID) const;

  // The table lock file's calls in file-server mode; never bound here.
  std::function<bool(int32_t sessionID, TDVELockType lockType)> FLockTableInFileServer;
  std::function<void(int32_t sessionID, TDVELockType lockType)> FUnlockTableInFileServer;
  std::function<void(int32_t sessionID)> FClearWaitLevelInFileServer;
  bool FFileServer = false;

 private:
  // The locks a session keeps until its transaction ends.
  struct TransactionLockInfo {
    int32_t SessionID = 0;
    std::array<bool, 4> Locks{};  // ltIS, ltS, ltIRW, ltRW
  };

  // Session lock held by the callers of these.
  TDVESessionLockInfo* FindSession(int32_t sessionID) const;
  bool TryAcquireLock(int32_t sessionID, TDVELockType lockType, const TDVERecordID* pRecordID,
                      uint32_t* waitStart = nullptr);
  bool IsLockCovered(const TDVESessionLockInfo& me, TDVELockType lockType) const;
  bool IsCompatibleWithTable(const TDVESessionLockInfo& me, TDVELockType lockType) const;
  bool HasWaiterWithPrecedence(const TDVESessionLockInfo& me) const;
  bool HasLockPriority(const TDVESessionLockInfo& me, const TDVESessionLockInfo& w) const;
  bool IsWaitCompatible(const TDVESessionLockInfo& me, const TDVESessionLockInfo& w) const;
  void ApplyLock(TDVESessionLockInfo& rec);
  void ReleaseLockType(TDVESessionLockInfo& rec, TDVELockType lockType, bool all);
  void ReleaseSessionLock(int32_t sessionID, bool all, TDVELockType lockType) noexcept;
  void StopWaiting(TDVESessionLockInfo& rec);
  void FreeSession(TDVESessionLockInfo& rec);
  uint32_t GetWaitDelay(uint32_t waitStart) const;

  // Transaction lock held by the callers of these.
  TransactionLockInfo* FindTransaction(int32_t sessionID) const;
  void FlagTransactionLock(int32_t sessionID, TDVELockType lockType);

  TDVETableData* FTableData;  // not owned
  uint32_t FMaxWaitLockTime = 0;
  uint32_t FNormalDelay = 0;
  static constexpr uint32_t MinDelay = 0;
  TDVETableLockInfo FTableLockInfo;
  std::vector<std::unique_ptr<TDVESessionLockInfo>> FSessionLocks;
  std::vector<TDVESessionLockInfo*> FWaitingList;  // in the order waits began
  std::vector<std::unique_ptr<TransactionLockInfo>> FTransactionLocks;
  std::atomic<uint64_t> FLocksDropped{0};
  // Both re-entrant. When both are needed the session lock is taken first:
  // no step takes the session lock while it holds the transaction lock.
  mutable platform::TRTLCriticalSection FSessionSync;
  mutable platform::TRTLCriticalSection FTransactionSync;
};

}  // namespace dve

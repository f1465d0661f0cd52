// The lock manager of a transactional table: per session the table locks
// and the record lock it holds, bounded polling waits and the locks kept
// until a transaction ends. Its rules come with the locking layer; here it
// exists with its state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

  [[nodiscard]] bool LockTable(int32_t sessionID, TDVELockType lockType, const TDVERecordID* pRecordID,
                               bool bInTransaction);
  void UnlockTable(int32_t sessionID, TDVELockType lockType);
  void UnlockSessionAll(int32_t sessionID);
  [[nodiscard]] bool TryToLockRWForCommit(int32_t sessionID);
  void FinishTransaction(int32_t sessionID);

  uint32_t MaxWaitLockTime() const { return FMaxWaitLockTime; }
  const TDVETableLockInfo& TableLockInfo() const { return FTableLockInfo; }

  // The table lock file's calls in file-server mode; never bound here.
  std::function<bool(int32_t sessionID, TDVELockType lockType)> FLockTableInFileServer;
  std::function<void(int32_t sessionID, TDVELockType lockType)> FUnlockTableInFileServer;
  std::function<void(int32_t sessionID)> FClearWaitLevelInFileServer;
  bool FFileServer = false;

 private:
  TDVETableData* FTableData;  // not owned
  uint32_t FMaxWaitLockTime = 0;
  int32_t FNormalDelay = 0;
  TDVETableLockInfo FTableLockInfo;
  std::vector<std::unique_ptr<TDVESessionLockInfo>> FSessionLocks;
};

}  // namespace dve

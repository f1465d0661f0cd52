// The lock file of a disk table: an internal file (type 9, owner the
// table) whose bytes stand for the table's locks, with a small shared header
// of the sessions active on the table and how long refused requests have
// waited, so that long waiters go first. Only the lock manager's
// file-server mode takes these locks; otherwise the file is only created
// and deleted with its table.
//
// Content, N being the maximum session count when the file was made
// (14 + 10 N bytes):
//   0           X byte            1  IRW byte        2  RW byte
//   3           header (11): MinSessionID, MaxSessionID (32-bit, -1 none),
//               IRW, RW and S maximum wait levels (1 byte each)
//   14 + s      IS byte of session s
//   14 + N + s  S byte             14 + 2N + s  U byte
//   14 + 3N + s U wait level       14 + 4N + 6s record wanted with U
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/DVEInternalDBFile.h"
#include "engine/storage/DVETableLockManager.h"

namespace dve {

class TDVECache;
class TDVEDiskPageManager;

namespace lockfile {
inline constexpr uint32_t kXByte = 0;
inline constexpr uint32_t kIRWByte = 1;
inline constexpr uint32_t kRWByte = 2;
inline constexpr uint32_t kHeaderOffset = 3;
inline constexpr uint32_t kHeaderSize = 11;
inline constexpr uint32_t kSessionAreaOffset = 14;
inline constexpr uint32_t kBytesPerSession = 10;
inline constexpr uint32_t kRecordIDSize = 6;
inline constexpr uint32_t kNoSession = 0xFFFFFFFF;
}  // namespace lockfile

struct TDVETableLockFileHeader {
  uint32_t MinSessionID = 0;
  uint32_t MaxSessionID = 0;
  uint8_t IRWMaxWaitLevel = 0;
  uint8_t RWMaxWaitLevel = 0;
  uint8_t SMaxWaitLevel = 0;
};

class TDVETableLockFile {
 public:
  // pageManager is not owned; cache (not owned) buffers the file through a
  // page cache, without one the file is read and written in place.
  TDVETableLockFile(TDVEDiskPageManager* pageManager, TDVECache* cache, int32_t tableID, uint32_t maxWaitTime);
  ~TDVETableLockFile();
  TDVETableLockFile(const TDVETableLockFile&) = delete;
  TDVETableLockFile& operator=(const TDVETableLockFile&) = delete;

  // 10483 without a file object.
  int32_t GetStartPageNo() const;
  // A zero-filled file for the database's maximum session count (11889 when
  // that is 0); returns its start page.
  int32_t CreateFile(int32_t sessionID, uint32_t state);
  // Binds to an existing file and takes its session count from its size
  // (11890 below one session).
  void OpenFile(int32_t aStartPageNo);
  void DeleteFile(int32_t aStartPageNo, int32_t sessionID, uint32_t state);

  // True when the lock of type WaitLockType is granted; a refusal is an
  // answer, not an error. A session number outside the file raises 10484.
  [[nodiscard]] bool LockTable(TDVESessionLockInfo* info);
  [[nodiscard]] bool UnlockTable(TDVESessionLockInfo* info);
  void ClearWaitLevel(TDVESessionLockInfo* info);

  uint32_t MaxSessionCount() const { return FMaxSessionCount; }
  const TDVETableLockFileHeader& Header() const { return FHeader; }
  TDVEInternalDBFile* File() const { return FHandle.get(); }

 private:
  [[nodiscard]] bool LockIS(const TDVESessionLockInfo& info, uint32_t s);
  [[nodiscard]] bool LockS(const TDVESessionLockInfo& info, uint32_t s);
  [[nodiscard]] bool LockIRW(const TDVESessionLockInfo& info);
  [[nodiscard]] bool LockRW(const TDVESessionLockInfo& info, uint32_t s);
  [[nodiscard]] bool LockX(const TDVESessionLockInfo& info, uint32_t s);
  [[nodiscard]] bool LockU(const TDVESessionLockInfo& info, uint32_t s);
  bool IsBlockedByWaiters(const TDVESessionLockInfo& info, uint32_t s, uint8_t level);
  uint32_t CheckedSession(const TDVESessionLockInfo* info) const;
  bool ReadOnly() const;
  void ReadHeader();
  void WriteHeader();
  // A grant clears the mode's wait level, a refusal raises it to level;
  // the header is written only when the level changed.
  void SettleWaitLevel(uint8_t& maxWaitLevel, bool granted, uint8_t level);
  void ResetUArea();
  uint8_t ReadUWaitLevel(uint32_t s);
  void WriteUWaitLevel(uint32_t s, uint8_t level);
  TDVERecordID ReadLockedRecordID(uint32_t s);
  // The registered range, limited to the file's sessions.
  uint32_t RangeLast() const;

  uint32_t ISByte(uint32_t s) const { return lockfile::kSessionAreaOffset + s; }
  uint32_t SByte(uint32_t s) const { return lockfile::kSessionAreaOffset + FMaxSessionCount + s; }
  uint32_t UByte(uint32_t s) const { return lockfile::kSessionAreaOffset + 2 * FMaxSessionCount + s; }
  uint32_t UWaitLevelByte(uint32_t s) const { return lockfile::kSessionAreaOffset + 3 * FMaxSessionCount + s; }
  uint32_t RecordIDOffset(uint32_t s) const {
    return lockfile::kSessionAreaOffset + 4 * FMaxSessionCount + lockfile::kRecordIDSize * s;
  }

  TDVEDiskPageManager* LPageManager;  // not owned
  std::unique_ptr<TDVEInternalDBFile> FHandle;
  uint32_t FMaxSessionCount = 0;
  uint32_t FLastSessionNo = 0;
  TDVETableLockFileHeader FHeader;
  uint32_t FHeaderOffset = lockfile::kHeaderOffset;
  uint32_t FMaxWaitTime;
};

}  // namespace dve

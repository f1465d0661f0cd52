/*
 * Decides table lock requests by probing and locking single bytes of an internal file. A request
 * passes the session check, takes the file's own lock for its whole length, and goes to the method
 * of its mode. The S, IRW, RW and U methods reread the shared header, yield to longer waiters,
 * probe the conflicting bytes, and lock their own byte only when those tests pass. FHeader is just
 * a working copy of the header on disk. CreateFile or OpenFile has to run first, because the byte
 * offsets depend on the session count they set. IS comes before the other modes, as it registers
 * the session in the range that later scans walk.
 */
#include "engine/storage/DVETableLockFile.h"

#include <algorithm>
#include <vector>

#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesTicks.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "platform/rtl/ByteOrder.h"

using platform::GetU32, platform::PutU32;

namespace dve {

using namespace lockfile;

namespace {

constexpr char16_t kInvalidMaxSessions[] = u"Error - invalid MaxSessionsCount = %d";

// Holds the lock file's own lock for one request. A release that fails
// marks the store suspect: the request itself is done.
class FileLock {
 public:
  FileLock(TDVEInternalDBFile& file, TDVEPageManager& store) : FFile(file), LStore(store) {
    // LockFile waits until it has the byte; it never refuses.
    const bool locked = FFile.LockFile(true);
    DVE_ASSERT(locked);
  }
  ~FileLock() {
    DVECleanUpInDestructor([&] { LStore.NoteRelease(FFile.UnlockFile(true), u"The lock file's own lock"); });
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  TDVEInternalDBFile& FFile;
  TDVEPageManager& LStore;  // not owned
};

}  // namespace

TDVETableLockFile::TDVETableLockFile(TDVEDiskPageManager* pageManager, TDVECache* cache, int32_t tableID,
                                     uint32_t maxWaitTime)
    : LPageManager(pageManager),
      FHandle(std::make_unique<TDVEInternalDBFile>(pageManager, diskformat::kPageTypeTableLockFile, tableID,
                                                   cache == nullptr, false, cache)),
      FMaxWaitTime(maxWaitTime) {}

TDVETableLockFile::~TDVETableLockFile() = default;

int32_t TDVETableLockFile::GetStartPageNo() const {
  if (!FHandle) throw EDVEException(10483, u"Nil pointer occured");
  return FHandle->StartPageNo();
}

// Both size checks run before the file is made, so a refused count leaves nothing behind. The
// header starts as zeros, which reads as the range 0 to 0 and not as "no session": if session 3 is
// the first to take IS, the range becomes 0 to 3.
int32_t TDVETableLockFile::CreateFile(int32_t sessionID, uint32_t state) {
  const uint32_t n = LPageManager->DBHeader().MaxSessionCount;
  if (n == 0) throw EDVEException(11889, kInvalidMaxSessions, {n});
  // Computed in 64 bits so that a large count cannot wrap before the limit test; the stream write
  // below takes a signed 32-bit length. For 100 sessions the size is 14 + 10 x 100 = 1014 bytes.
  const uint64_t size = kSessionAreaOffset + static_cast<uint64_t>(kBytesPerSession) * n;
  if (size > INT32_MAX) throw EDVEException(11889, kInvalidMaxSessions, {n});
  FHandle->CreateFile(static_cast<uint32_t>(size), sessionID, dbstNone, state);
  if (TDVEMemoryStream* stream = FHandle->DataStream()) {
    const std::vector<uint8_t> zeros(static_cast<size_t>(size), 0);
    stream->SetSize(0);
    stream->SetPosition(0);
    stream->WriteBuffer(zeros.data(), static_cast<int32_t>(size));
    FHandle->WriteFile(sessionID, dbstTableLockFile, state);
  } else {
    const std::vector<uint8_t> zeros(static_cast<size_t>(size), 0);
    FHandle->DirectWriteBuffer(zeros.data(), static_cast<uint32_t>(size), 0, true);
  }
  FMaxSessionCount = n;
  FLastSessionNo = n - 1;
  return FHandle->StartPageNo();
}

// The session count comes from the file's size and not from the database header, so the offsets
// match the layout the file was made with. A size of 1014 gives (1014 - 14) / 10 = 100 sessions,
// the last being 99. Below 24 bytes there is no room for one session, and FLastSessionNo would
// wrap below zero.
void TDVETableLockFile::OpenFile(int32_t aStartPageNo) {
  FHandle->OpenFile(aStartPageNo);
  FileLock lock(*FHandle, *LPageManager);
  FHandle->ReadFile(-1, dbstNone, 0);
  const uint32_t size = FHandle->Size();
  const int64_t n = size < kSessionAreaOffset ? 0 : (size - kSessionAreaOffset) / kBytesPerSession;
  if (size < kSessionAreaOffset + kBytesPerSession) throw EDVEException(11890, kInvalidMaxSessions, {n});
  FMaxSessionCount = static_cast<uint32_t>(n);
  FLastSessionNo = FMaxSessionCount - 1;
}

// Binds to the given start page itself, so the object need not have been opened before.
void TDVETableLockFile::DeleteFile(int32_t aStartPageNo, int32_t sessionID, uint32_t state) {
  FHandle->OpenFile(aStartPageNo);
  FHandle->ReadFile(sessionID, dbstTableLockFile, state);
  FHandle->DeleteFile(sessionID, dbstTableLockFile, state);
}

bool TDVETableLockFile::ReadOnly() const {
  return LPageManager->ReadOnly();
}

// The result is used directly in byte offsets, so it must lie below FMaxSessionCount: 0 to 99 for
// 100 sessions. That count is 0 until CreateFile or OpenFile has run, and until then every session
// number is refused.
uint32_t TDVETableLockFile::CheckedSession(const TDVESessionLockInfo* info) const {
  if (!info) throw EDVEException(10484, u"Nil pointer occured");
  if (info->SessionID < 0 || static_cast<uint32_t>(info->SessionID) >= FMaxSessionCount)
    throw EDVEException(10484, u"Error - invalid SessionID = %d, MaxSessionsCount = %d",
                        {info->SessionID, FMaxSessionCount});
  return static_cast<uint32_t>(info->SessionID);
}

void TDVETableLockFile::ReadHeader() {
  // A read-only store cannot register sessions, so the range is taken as the whole file and scans
  // visit every session. The wait levels are not read and keep their values in memory.
  if (ReadOnly()) {
    FHeader.MinSessionID = 0;
    FHeader.MaxSessionID = FMaxSessionCount - 1;
    return;
  }
  uint8_t bytes[kHeaderSize];
  FHandle->DirectReadBuffer(bytes, kHeaderSize, FHeaderOffset, true);
  FHeader.MinSessionID = GetU32(bytes);
  FHeader.MaxSessionID = GetU32(bytes + 4);
  FHeader.IRWMaxWaitLevel = bytes[8];
  FHeader.RWMaxWaitLevel = bytes[9];
  FHeader.SMaxWaitLevel = bytes[10];
}

void TDVETableLockFile::WriteHeader() {
  if (ReadOnly()) return;
  uint8_t bytes[kHeaderSize];
  PutU32(bytes, FHeader.MinSessionID);
  PutU32(bytes + 4, FHeader.MaxSessionID);
  bytes[8] = FHeader.IRWMaxWaitLevel;
  bytes[9] = FHeader.RWMaxWaitLevel;
  bytes[10] = FHeader.SMaxWaitLevel;
  FHandle->DirectWriteBuffer(bytes, kHeaderSize, FHeaderOffset, true);
}

// The wait levels and the record ids lie next to each other, so one write covers both: N zero
// bytes, then 6N bytes of 0xFF. For 100 sessions that is 700 bytes from offset 314.
void TDVETableLockFile::ResetUArea() {
  if (ReadOnly()) return;
  std::vector<uint8_t> area(static_cast<size_t>(FMaxSessionCount) * (1 + kRecordIDSize), 0xFF);
  std::fill(area.begin(), area.begin() + FMaxSessionCount, 0);
  FHandle->DirectWriteBuffer(area.data(), static_cast<uint32_t>(area.size()), UWaitLevelByte(0), true);
}

uint8_t TDVETableLockFile::ReadUWaitLevel(uint32_t s) {
  uint8_t level = 0;
  FHandle->DirectReadBuffer(&level, 1, UWaitLevelByte(s), true);
  return level;
}

void TDVETableLockFile::WriteUWaitLevel(uint32_t s, uint8_t level) {
  if (ReadOnly()) return;
  FHandle->DirectWriteBuffer(&level, 1, UWaitLevelByte(s), true);
}

// Releasing a U lock does not erase the record id, so the value says nothing by itself. Callers
// first test the session's U byte or its wait level.
TDVERecordID TDVETableLockFile::ReadLockedRecordID(uint32_t s) {
  uint8_t bytes[kRecordIDSize];
  FHandle->DirectReadBuffer(bytes, kRecordIDSize, RecordIDOffset(s), true);
  return DVELoadRecordID(bytes);
}

// The cap keeps scans inside the file. It also lets their 32-bit counters end: with a stored
// maximum of 0xFFFFFFFF, the test i <= maximum would never fail.
uint32_t TDVETableLockFile::RangeLast() const {
  return std::min(FHeader.MaxSessionID, FLastSessionNo);
}

bool TDVETableLockFile::IsBlockedByWaiters(const TDVESessionLockInfo& info, uint32_t s, uint8_t level) {
  // A longer RW waiter holds back every mode that asks here, even a session that already holds
  // locks. The comparison is strict: with a recorded level of 3, a request at 2 is refused and one
  // at 3 goes on, so the waiter is not stopped by its own entry.
  if (level < FHeader.RWMaxWaitLevel) return true;
  // A session already holding IRW or S is let past the IRW and S waiters, because such a waiter
  // may itself be waiting for this session to finish.
  const bool holdsNoIRWNorS = info.NumLocksIRW == 0 && info.NumLocksS == 0;
  switch (info.WaitLockType) {
    case ltIRW:
      return holdsNoIRWNorS && level < FHeader.IRWMaxWaitLevel;
    case ltRW:
      return holdsNoIRWNorS && (level < FHeader.IRWMaxWaitLevel || level < FHeader.SMaxWaitLevel);
    case ltU:
      if (FHeader.MinSessionID == kNoSession) return false;
      // U waiters compete per record, so only another session with a higher level for the same
      // record blocks. The level is tested first, which saves reading the record id of sessions
      // that cannot block.
      for (uint32_t i = FHeader.MinSessionID; i <= RangeLast(); ++i) {
        if (i == s) continue;
        if (ReadUWaitLevel(i) > level && ReadLockedRecordID(i) == info.LockedRecordID) return true;
      }
      return false;
    default:
      return false;
  }
}

bool TDVETableLockFile::LockTable(TDVESessionLockInfo* info) {
  const uint32_t s = CheckedSession(info);
  // Held until the method returns, so no other request handled through this lock can change the
  // header or take a byte between the tests and the grant.
  FileLock lock(*FHandle, *LPageManager);
  switch (info->WaitLockType) {
    case ltIS:
      return LockIS(*info, s);
    case ltS:
      return LockS(*info, s);
    case ltIRW:
      return LockIRW(*info);
    case ltRW:
      return LockRW(*info, s);
    case ltU:
      return LockU(*info, s);
    case ltX:
      return LockX(*info, s);
  }
  return false;
}

bool TDVETableLockFile::LockIS(const TDVESessionLockInfo& /*info*/, uint32_t s) {
  // X and IS exclude each other from both sides: IS probes the X byte here, and LockX probes the
  // IS bytes.
  if (FHandle->IsByteLocked(kXByte)) return false;
  if (!FHandle->LockByte(ISByte(s))) return false;
  ReadHeader();
  // The range has only two ends and may cover sessions that hold nothing, so scans still have to
  // probe each byte. A session already inside it needs no header write.
  if (FHeader.MinSessionID != kNoSession && FHeader.MaxSessionID != kNoSession && FHeader.MinSessionID <= s &&
      s <= FHeader.MaxSessionID)
    return true;
  // With no valid range, the wait levels and U entries left in the file belong to no registered
  // session, so they are cleared and the range starts with this session alone. Otherwise it only
  // widens: 2 to 5 becomes 2 to 9 for session 9.
  if (FHeader.MaxSessionID < FHeader.MinSessionID || FHeader.MinSessionID == kNoSession) {
    FHeader = TDVETableLockFileHeader{};
    FHeader.MinSessionID = s;
    FHeader.MaxSessionID = s;
    ResetUArea();
  } else {
    FHeader.MinSessionID = std::min(FHeader.MinSessionID, s);
    FHeader.MaxSessionID = std::max(FHeader.MaxSessionID, s);
  }
  WriteHeader();
  return true;
}

// maxWaitLevel must be a field of FHeader, since WriteHeader stores the whole header, and
// ReadHeader must have run first or older values would go back to disk. With 2 recorded, a refusal
// at 3 stores 3, a refusal at 1 writes nothing, and a grant stores 0.
void TDVETableLockFile::SettleWaitLevel(uint8_t& maxWaitLevel, bool granted, uint8_t level) {
  const uint8_t settled = granted ? 0 : std::max(maxWaitLevel, level);
  if (settled == maxWaitLevel) return;
  maxWaitLevel = settled;
  WriteHeader();
}

bool TDVETableLockFile::LockS(const TDVESessionLockInfo& info, uint32_t s) {
  ReadHeader();
  const uint8_t level = DVEGetWaitLevel(info.WaitTime, FMaxWaitTime);
  // LockByte stands last so that a failed test leaves no byte taken. IRW is not probed, because
  // readers may share the table with an IRW holder.
  const bool granted =
      !IsBlockedByWaiters(info, s, level) && !FHandle->IsByteLocked(kRWByte) && FHandle->LockByte(SByte(s));
  SettleWaitLevel(FHeader.SMaxWaitLevel, granted, level);
  return granted;
}

bool TDVETableLockFile::LockIRW(const TDVESessionLockInfo& info) {
  ReadHeader();
  const uint8_t level = DVEGetWaitLevel(info.WaitTime, FMaxWaitTime);
  // The 0 passed as session has no effect here, as IsBlockedByWaiters uses that argument for U
  // only.
  bool granted =
      !IsBlockedByWaiters(info, 0, level) && !FHandle->IsByteLocked(kRWByte) && !FHandle->IsByteLocked(kIRWByte);
  // A session that already counts an IRW lock does not take the shared byte a second time.
  if (granted && info.NumLocksIRW == 0) granted = FHandle->LockByte(kIRWByte);
  SettleWaitLevel(FHeader.IRWMaxWaitLevel, granted, level);
  return granted;
}

bool TDVETableLockFile::LockRW(const TDVESessionLockInfo& info, uint32_t s) {
  ReadHeader();
  const uint8_t level = DVEGetWaitLevel(info.WaitTime, FMaxWaitTime);
  bool granted = !IsBlockedByWaiters(info, s, level) && !FHandle->IsByteLocked(kRWByte);
  // An IRW lock bars RW unless this session holds it, which is the step up from IRW to RW.
  if (granted && info.NumLocksIRW == 0 && FHandle->IsByteLocked(kIRWByte)) granted = false;
  if (granted) {
    // With one registered session there can be no foreign S lock to look for, so the scan is
    // skipped and the request passes only if that session is the caller. An empty range has both
    // ends at kNoSession and is refused here too, so RW needs an earlier IS.
    if (FHeader.MinSessionID == FHeader.MaxSessionID) {
      granted = FHeader.MinSessionID == s;
    } else if (FHeader.MinSessionID != kNoSession) {
      // The caller's own S lock is no obstacle. In the range 2 to 5, session 3 holding S has the S
      // bytes of 2, 4 and 5 probed.
      for (uint32_t i = FHeader.MinSessionID; granted && i <= RangeLast(); ++i) {
        if (i == s && info.NumLocksS > 0) continue;
        if (FHandle->IsByteLocked(SByte(i))) granted = false;
      }
    }
  }
  if (granted) granted = FHandle->LockByte(kRWByte);
  SettleWaitLevel(FHeader.RWMaxWaitLevel, granted, level);
  return granted;
}

bool TDVETableLockFile::LockX(const TDVESessionLockInfo& info, uint32_t s) {
  // Goes over every session of the file instead of the header's range, and skips the caller's own
  // IS lock. Wait levels play no part in X.
  for (uint32_t i = 0; i < FMaxSessionCount; ++i) {
    if (i == s && info.NumLocksIS > 0) continue;
    if (FHandle->IsByteLocked(ISByte(i))) return false;
  }
  if (!FHandle->LockByte(kXByte)) return false;
  // No other session holds IS at this point, so the range, the wait levels and the U entries are
  // all dropped. The next IS request then finds kNoSession and starts a new range.
  FHeader = TDVETableLockFileHeader{};
  FHeader.MinSessionID = kNoSession;
  FHeader.MaxSessionID = kNoSession;
  WriteHeader();
  ResetUArea();
  return true;
}

bool TDVETableLockFile::LockU(const TDVESessionLockInfo& info, uint32_t s) {
  ReadHeader();
  const uint8_t level = DVEGetWaitLevel(info.WaitTime, FMaxWaitTime);
  bool granted = !IsBlockedByWaiters(info, s, level);
  if (granted && FHeader.MinSessionID != kNoSession) {
    for (uint32_t i = FHeader.MinSessionID; granted && i <= RangeLast(); ++i) {
      // U locks of different sessions can coexist as long as they name different records; a locked
      // U byte conflicts only when its stored record id equals the wanted one.
      if (i != s && FHandle->IsByteLocked(UByte(i)) && ReadLockedRecordID(i) == info.LockedRecordID) granted = false;
    }
  }
  if (granted) granted = FHandle->LockByte(UByte(s));
  if (granted) {
    // The record id has to be in the file before the file lock is released, because other sessions
    // compare against it as soon as they see this U byte locked.
    if (!ReadOnly()) {
      uint8_t bytes[kRecordIDSize];
      DVEStoreRecordID(info.LockedRecordID, bytes);
      FHandle->DirectWriteBuffer(bytes, kRecordIDSize, RecordIDOffset(s), true);
    }
    WriteUWaitLevel(s, 0);
  } else if (ReadUWaitLevel(s) < level) {
    WriteUWaitLevel(s, level);
  }
  return granted;
}

bool TDVETableLockFile::UnlockTable(TDVESessionLockInfo* info) {
  const uint32_t s = CheckedSession(info);
  FileLock lock(*FHandle, *LPageManager);
  switch (info->WaitLockType) {
    case ltIS: {
      const bool released = FHandle->UnlockByte(ISByte(s));
      // A range of one session, or none, ends with this IS lock, and its U entries go with it. A
      // wider range is left as it stands: 2 to 5 remains 2 to 5 after session 5 leaves.
      if (FHeader.MinSessionID >= FHeader.MaxSessionID) {
        FHeader = TDVETableLockFileHeader{};
        FHeader.MinSessionID = kNoSession;
        FHeader.MaxSessionID = kNoSession;
        ResetUArea();
        WriteHeader();
      }
      return released;
    }
    case ltS:
      return FHandle->UnlockByte(SByte(s));
    case ltIRW:
      return FHandle->UnlockByte(kIRWByte);
    case ltRW:
      return FHandle->UnlockByte(kRWByte);
    case ltX:
      return FHandle->UnlockByte(kXByte);
    case ltU:
      return FHandle->UnlockByte(UByte(s));
  }
  return false;
}

// For S, IRW and RW the level is shared by all sessions, so clearing it also drops what others
// recorded; they raise it again at their next refusal. U clears only the caller's own byte, while
// IS and X keep no wait level.
void TDVETableLockFile::ClearWaitLevel(TDVESessionLockInfo* info) {
  const uint32_t s = CheckedSession(info);
  FileLock lock(*FHandle, *LPageManager);
  switch (info->WaitLockType) {
    case ltS:
    case ltIRW:
    case ltRW:
      // Needed because WriteHeader stores all fields: the range and the other two levels must be
      // current before they are written back.
      ReadHeader();
      if (info->WaitLockType == ltS) FHeader.SMaxWaitLevel = 0;
      if (info->WaitLockType == ltIRW) FHeader.IRWMaxWaitLevel = 0;
      if (info->WaitLockType == ltRW) FHeader.RWMaxWaitLevel = 0;
      WriteHeader();
      break;
    case ltU:
      WriteUWaitLevel(s, 0);
      break;
    default:
      break;
  }
}

}  // namespace dve

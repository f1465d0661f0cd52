/*
 * Grants and releases the locks that sessions hold on one table, with counts per session kept in
 * step with a table-wide state. LockTable calls TryAcquireLock again and again under the session
 * lock and sleeps between tries with nothing held, until the lock is granted or the wait limit has
 * passed. A request enters the waiting list even if it is granted at once, and unless a lock
 * already held covers it, it must suit both the table's locks and the other waiters. Locks kept
 * for a transaction are flagged in a second list under its own critical section, and
 * FinishTransaction gives them back.
 */
#include "engine/storage/DVETableLockManager.h"

#include <algorithm>
#include <mutex>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVETypesTicks.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVETableData.h"
#include "platform/os/Clock.h"

namespace dve {

namespace {

using Guard = std::lock_guard<platform::TRTLCriticalSection>;

// The four types that have a place in TransactionLockInfo::Locks. That array is indexed by lock
// type and has four entries, so this test comes before an index with a type that may be ltU or
// ltX.
bool IsTransactionLockType(TDVELockType t) {
  return t == ltIS || t == ltS || t == ltIRW || t == ltRW;
}

}  // namespace

TDVETableLockManager::TDVETableLockManager(TDVETableData* aTableData, bool aFileServer)
    : FFileServer(aFileServer), FTableData(aTableData) {
  if (!aTableData) throw EDVEException(11944, u"Nil pointer occured");
  // Without database data both times stay 0, and LockTable gives up as soon as the tick difference
  // is above 0.
  if (const TDVEDatabaseData* db = aTableData->DatabaseData()) {
    FMaxWaitLockTime = DVEGetLockWaitTime(db->LockParams());
    // A negative delay counts as 0: cast as it is, -1 would become a sleep of 4294967295.
    FNormalDelay = static_cast<uint32_t>(std::max<int32_t>(db->LockParams().Delay, 0));
  }
}

TDVETableLockManager::~TDVETableLockManager() {
  Guard g(FSessionSync);
  for (auto& rec : FSessionLocks)
    for (int t = ltIS; t <= ltX; ++t) ReleaseLockType(*rec, static_cast<TDVELockType>(t), true);
  // The waiting list holds bare pointers to the session records, so it is emptied before they are
  // destroyed.
  FWaitingList.clear();
  FSessionLocks.clear();
  Guard gt(FTransactionSync);
  FTransactionLocks.clear();
}

// ---- Public operations ----

bool TDVETableLockManager::LockTable(int32_t sessionID, TDVELockType lockType, const TDVERecordID* pRecordID,
                                     bool bInTransaction) {
  // There is one flag per type, so a transaction takes one lock of a type however many statements
  // ask for it. FinishTransaction relies on this and gives back one lock per flag.
  if (bInTransaction && IsTransactionLockType(lockType)) {
    Guard g(FTransactionSync);
    if (const TransactionLockInfo* tr = FindTransaction(sessionID); tr && tr->Locks[lockType]) return true;
  }
  // Each try fills this with the start of the wait, which stays the same from try to try, so the
  // limit covers the whole wait and not a single sleep.
  uint32_t waitStart = 0;
  bool granted = false;
  bool longSleep = true;
  for (;;) {
    {
      // The guard ends before the sleep. Held through it, it would keep other sessions from giving
      // back the very lock this one waits for.
      Guard g(FSessionSync);
      granted = TryAcquireLock(sessionID, lockType, pRecordID, &waitStart);
    }
    if (granted) break;
    // The sleep that grows with the wait alternates with short ones, so a
    // lock given back meanwhile is seen soon.
    platform::Sleep(longSleep ? GetWaitDelay(waitStart) : 1);
    longSleep = !longSleep;
    if (DVEGetTickDiff(DVEGetTickCount(), waitStart) > FMaxWaitLockTime) break;
  }
  if (granted) {
    if (bInTransaction) {
      Guard g(FTransactionSync);
      // Called for ltX and ltU too. These set no flag but leave a transaction record, and that
      // record is what makes ReleaseSessionLock keep shared locks when the ltX lock goes.
      FlagTransactionLock(sessionID, lockType);
    }
    return true;
  }
  Guard g(FSessionSync);
  if (TDVESessionLockInfo* rec = FindSession(sessionID)) {
    // The wait ran out. The request leaves the list so that it no longer holds others back, and a
    // record that has neither ltIS nor ltX goes as well.
    StopWaiting(*rec);
    if (rec->NumLocksIS == 0 && !rec->LockX) FreeSession(*rec);
  }
  return false;
}

void TDVETableLockManager::UnlockTable(int32_t sessionID, TDVELockType lockType) {
  // Released under the session lock, so that no other thread's request sees
  // the record half released.
  Guard g(FSessionSync);
  if (!FindSession(sessionID)) return;
  ReleaseSessionLock(sessionID, false, lockType);
}

void TDVETableLockManager::UnlockSessionAll(int32_t sessionID) {
  Guard g(FSessionSync);
  if (!FindSession(sessionID)) return;
  // With all set the type plays no part; ltIS only fills the place.
  ReleaseSessionLock(sessionID, true, ltIS);
}

// Without a kept ltIRW there is nothing to raise, and the table's Exclusive() is the answer.
// Otherwise one try is made without sleeping. After a refusal the session stays in the waiting
// list with its first wait time, so a later try goes on with the same wait.
bool TDVETableLockManager::TryToLockRWForCommit(int32_t sessionID) {
  bool keepsIRW = false;
  {
    Guard g(FTransactionSync);
    const TransactionLockInfo* tr = FindTransaction(sessionID);
    keepsIRW = tr && tr->Locks[ltIRW];
  }
  if (!keepsIRW) return FTableData->Exclusive();
  bool granted = false;
  try {
    Guard g(FSessionSync);
    granted = TryAcquireLock(sessionID, ltRW, nullptr);
  } catch (...) {
    return false;  // counts as refused; the commit's passes decide what follows
  }
  if (granted) {
    Guard g(FTransactionSync);
    FlagTransactionLock(sessionID, ltRW);
  }
  return granted;
}

void TDVETableLockManager::FinishTransaction(int32_t sessionID) {
  try {
    {
      Guard g(FSessionSync);
      // A refused TryToLockRWForCommit leaves the session in the waiting list, where it could go
      // on holding others back after the transaction has ended.
      if (TDVESessionLockInfo* rec = FindSession(sessionID)) StopWaiting(*rec);
    }
    std::unique_ptr<TransactionLockInfo> tr;
    {
      Guard g(FTransactionSync);
      auto it = std::find_if(FTransactionLocks.begin(), FTransactionLocks.end(),
                             [&](const auto& t) { return t->SessionID == sessionID; });
      if (it != FTransactionLocks.end()) {
        // The record is taken out before the locks are released. If it were still listed,
        // ReleaseSessionLock would find it and hold on to the session's last ltIS.
        tr = std::move(*it);
        FTransactionLocks.erase(it);
      }
    }
    if (!tr) return;
    Guard g(FSessionSync);
    // ltIS goes last: once a session has neither ltIS nor ltX its record is freed, and the types
    // still to come would find no session.
    for (TDVELockType t : {ltRW, ltIRW, ltS, ltIS}) {
      if (!tr->Locks[t]) continue;
      if (!FindSession(sessionID)) break;
      ReleaseSessionLock(sessionID, false, t);
    }
  } catch (...) {
    // Only allocation can fail here, and ending a transaction must not raise.
  }
}

// ---- Views for tests and diagnosis ----

TDVETableLockInfo TDVETableLockManager::TableLockInfo() const {
  Guard g(FSessionSync);
  return FTableLockInfo;
}

std::optional<TDVESessionLockInfo> TDVETableLockManager::SessionLockInfo(int32_t sessionID) const {
  Guard g(FSessionSync);
  if (const TDVESessionLockInfo* rec = FindSession(sessionID)) return *rec;
  return std::nullopt;
}

int32_t TDVETableLockManager::SessionCount() const {
  Guard g(FSessionSync);
  return static_cast<int32_t>(FSessionLocks.size());
}

bool TDVETableLockManager::IsSessionWaiting(int32_t sessionID) const {
  Guard g(FSessionSync);
  return std::any_of(FWaitingList.begin(), FWaitingList.end(),
                     [&](const TDVESessionLockInfo* w) { return w->SessionID == sessionID; });
}

std::optional<std::array<bool, 4>> TDVETableLockManager::TransactionLocks(int32_t sessionID) const {
  Guard g(FTransactionSync);
  if (const TransactionLockInfo* tr = FindTransaction(sessionID)) return tr->Locks;
  return std::nullopt;
}

// ---- Under the session lock ----

TDVESessionLockInfo* TDVETableLockManager::FindSession(int32_t sessionID) const {
  // The pointer stays good while other sessions come and go, because the vector owns the records
  // through unique_ptr. It ends with FreeSession.
  for (const auto& rec : FSessionLocks)
    if (rec->SessionID == sessionID) return rec.get();
  return nullptr;
}

// Makes one try without sleeping. The first try enters the session in the waiting list, a refusal
// leaves it there, and the next try continues that wait. A session thus has one open request at a
// time: while it waits, the type and record noted first count, not the arguments of the later
// call.
bool TDVETableLockManager::TryAcquireLock(int32_t sessionID, TDVELockType lockType, const TDVERecordID* pRecordID,
                                          uint32_t* waitStart) {
  TDVESessionLockInfo* rec = FindSession(sessionID);
  const auto beginWait = [&](TDVESessionLockInfo& r) {
    r.IsWaiting = true;
    r.WaitLockType = lockType;
    if (lockType == ltU) r.LockedRecordID = pRecordID ? *pRecordID : TDVERecordID{};
    r.WaitTime = DVEGetTickCount();
  };
  if (!rec) {
    auto owned = std::make_unique<TDVESessionLockInfo>();
    owned->SessionID = sessionID;
    beginWait(*owned);
    // Room is made first so that the push_back of the pointer cannot fail. An allocation that
    // fails here leaves no session record that is marked as waiting but missing from the list.
    FWaitingList.reserve(FWaitingList.size() + 1);
    FSessionLocks.push_back(std::move(owned));
    rec = FSessionLocks.back().get();
    FWaitingList.push_back(rec);
  } else if (!rec->IsWaiting) {
    FWaitingList.reserve(FWaitingList.size() + 1);
    beginWait(*rec);
    FWaitingList.push_back(rec);
  }
  if (waitStart) *waitStart = rec->WaitTime;
  const TDVELockType wanted = rec->WaitLockType;
  // A covered lock is granted past all waiters. Any other must suit the locks held on the table,
  // and then no other waiter may have precedence; a session alone in the list has nobody to yield
  // to.
  const bool granted = IsLockCovered(*rec, wanted) ||
                       (IsCompatibleWithTable(*rec, wanted) &&
                        ((FWaitingList.size() == 1 && FWaitingList.front() == rec) || !HasWaiterWithPrecedence(*rec)));
  if (granted) {
    // StopWaiting leaves WaitLockType as it is, and ApplyLock reads from it which lock to book.
    StopWaiting(*rec);
    ApplyLock(*rec);
  }
  return granted;
}

// True when a lock the session holds already includes the one asked for: ltX includes every type,
// ltRW includes ltIRW and ltS, and ltIRW includes ltS. The grant is still booked by ApplyLock, so
// a counted lock needs its own release.
bool TDVETableLockManager::IsLockCovered(const TDVESessionLockInfo& me, TDVELockType lockType) const {
  if (me.LockX) return true;
  switch (lockType) {
    case ltIS:
      return me.NumLocksIS > 0;
    case ltRW:
      return me.LockRW;
    case ltIRW:
      return me.NumLocksIRW > 0 || me.LockRW;
    case ltS:
      return me.NumLocksS > 0 || me.NumLocksIRW > 0 || me.LockRW;
    case ltU:
    case ltX:
      return false;
  }
  return false;
}

bool TDVETableLockManager::IsCompatibleWithTable(const TDVESessionLockInfo& me, TDVELockType lockType) const {
  const TDVETableLockInfo& t = FTableLockInfo;
  switch (lockType) {
    case ltIS:
      return me.NumLocksIS > 0 || t.LockXSessionID == -1;
    case ltS:
      // Readers are stopped by another session's ltRW but not by its ltIRW, so reading goes on
      // until the holder of ltIRW raises its lock.
      return me.NumLocksS > 0 || t.LockRWSessionID == -1;
    case ltIRW:
      return me.NumLocksIRW > 0 || (t.LockIRWSessionID == -1 && t.LockRWSessionID == -1);
    case ltRW: {
      if (t.LockRWSessionID != -1) return false;
      if (t.LockIRWSessionID != -1 && t.LockIRWSessionID != me.SessionID) return false;
      // NumLockS counts locks, not sessions. If it is 3 and all three are this session's, the scan
      // finds no other holder and ltRW is granted. If none is its own, they belong to others and
      // no scan is needed.
      if (t.NumLockS == 0) return true;
      if (me.NumLocksS == 0) return false;
      return std::none_of(FSessionLocks.begin(), FSessionLocks.end(),
                          [&](const auto& r) { return r.get() != &me && r->NumLocksS > 0; });
    }
    case ltX:
      // All ltIS locks on the table must be this session's own. With 3 on the table and 2 of them
      // its own, another session still has a cursor lock and ltX is refused.
      return t.LockXSessionID == -1 && me.NumLocksIS >= t.NumLockIS;
    case ltU:
      // Record locks clash only on the same record, and the session's own is passed over, so it
      // can ask for its record again.
      return std::none_of(FSessionLocks.begin(), FSessionLocks.end(), [&](const auto& r) {
        return r.get() != &me && r->LockU && r->LockedRecordID == me.LockedRecordID;
      });
  }
  return false;
}

// A waiter holds this request back when its wait level is strictly higher, the two requests clash
// by IsWaitCompatible, and this session has no priority over it. Equal levels hold nobody back, so
// two fresh requests cannot block each other here.
bool TDVETableLockManager::HasWaiterWithPrecedence(const TDVESessionLockInfo& me) const {
  const uint8_t myLevel = DVEGetWaitLevel(me.WaitTime, FMaxWaitLockTime);
  for (const TDVESessionLockInfo* w : FWaitingList) {
    if (w == &me) continue;
    if (HasLockPriority(me, *w) || IsWaitCompatible(me, *w)) continue;
    if (myLevel >= DVEGetWaitLevel(w->WaitTime, FMaxWaitLockTime)) continue;
    return true;
  }
  return false;
}

bool TDVETableLockManager::HasLockPriority(const TDVESessionLockInfo& me, const TDVESessionLockInfo& w) const {
  if (me.WaitLockType == ltX && w.WaitLockType == ltIS) return true;
  if (me.WaitLockType == ltU || me.WaitLockType == ltIS) return false;
  // A session that already holds part of what it needs goes first. Say A holds ltIRW and wants
  // ltRW while B waits for ltIRW: B cannot be granted before A is done, so A yielding to B would
  // stall both.
  return (me.NumLocksS > 0 && w.NumLocksS == 0) || me.NumLocksIRW > 0;
}

bool TDVETableLockManager::IsWaitCompatible(const TDVESessionLockInfo& me, const TDVESessionLockInfo& w) const {
  switch (me.WaitLockType) {
    case ltIS:
      return !w.LockX;
    case ltS:
    case ltIRW:
    case ltRW:
      // Requests for ltS, ltIRW and ltRW queue among themselves and pass waiters for the other
      // types.
      return w.WaitLockType != ltS && w.WaitLockType != ltIRW && w.WaitLockType != ltRW;
    case ltX:
      // ltX yields to a waiter of a higher level whatever that one wants, unless HasLockPriority
      // has let it pass, as it does for ltIS.
      return false;
    case ltU:
      if (w.LockU) return !(w.LockedRecordID == me.LockedRecordID);
      return !w.LockX;
  }
  return false;
}

// Books the lock named by WaitLockType in the session's record and in the table's state together;
// ReleaseLockType undoes both. ltIS, ltS and ltIRW are counted. ltRW, ltX and ltU are flags, so
// one release ends them however often they were granted.
void TDVETableLockManager::ApplyLock(TDVESessionLockInfo& rec) {
  TDVETableLockInfo& t = FTableLockInfo;
  switch (rec.WaitLockType) {
    case ltIS:
      ++rec.NumLocksIS;
      ++t.NumLockIS;
      break;
    case ltS:
      ++rec.NumLocksS;
      ++t.NumLockS;
      break;
    case ltIRW:
      ++rec.NumLocksIRW;
      t.LockIRWSessionID = rec.SessionID;
      break;
    case ltRW:
      rec.LockRW = true;
      t.LockRWSessionID = rec.SessionID;
      break;
    case ltX:
      rec.LockX = true;
      t.LockXSessionID = rec.SessionID;
      break;
    case ltU:
      // A session has one record lock: a second one only moves it.
      if (!rec.LockU) ++t.NumLockU;
      rec.LockU = true;
      break;
  }
}

void TDVETableLockManager::ReleaseLockType(TDVESessionLockInfo& rec, TDVELockType lockType, bool all) {
  TDVETableLockInfo& t = FTableLockInfo;
  rec.WaitLockType = lockType;
  const auto releaseCount = [&](uint32_t& mine, uint32_t& table) {
    if (all) {
      // With 5 on the table and 2 of them the session's, 3 remain. The counts are unsigned, and
      // the comparison keeps them from wrapping below 0.
      table = table > mine ? table - mine : 0;
      mine = 0;
    } else if (mine > 0) {
      --mine;
      if (table > 0) --table;
    }
  };
  switch (lockType) {
    case ltIS:
      releaseCount(rec.NumLocksIS, t.NumLockIS);
      break;
    case ltS:
      releaseCount(rec.NumLocksS, t.NumLockS);
      break;
    case ltIRW:
      if (rec.NumLocksIRW == 0) break;
      rec.NumLocksIRW = all ? 0 : rec.NumLocksIRW - 1;
      // The table's entry is cleared with the session's last ltIRW: after two grants and one
      // release the session still owns it.
      if (rec.NumLocksIRW == 0 && t.LockIRWSessionID == rec.SessionID) t.LockIRWSessionID = -1;
      break;
    case ltRW:
      if (!rec.LockRW) break;
      rec.LockRW = false;
      if (t.LockRWSessionID == rec.SessionID) t.LockRWSessionID = -1;
      break;
    case ltX:
      if (!rec.LockX) break;
      rec.LockX = false;
      if (t.LockXSessionID == rec.SessionID) t.LockXSessionID = -1;
      break;
    case ltU:
      if (!rec.LockU) break;
      rec.LockU = false;
      if (t.NumLockU > 0) --t.NumLockU;
      break;
  }
}

void TDVETableLockManager::ReleaseSessionLock(int32_t sessionID, bool all, TDVELockType lockType) noexcept {
  try {
    Guard g(FSessionSync);
    TDVESessionLockInfo* rec = FindSession(sessionID);
    if (!rec) return;
    // While the session has a transaction record, two releases do more than give the lock back:
    // ltX leaves shared locks behind, and the last ltIS is not released at all.
    if (!all && (lockType == ltX || lockType == ltIS)) {
      std::optional<std::array<bool, 4>> kept;
      {
        Guard gt(FTransactionSync);
        if (const TransactionLockInfo* tr = FindTransaction(sessionID)) kept = tr->Locks;
      }
      if (kept && lockType == ltX) {
        // The transaction keeps the table as a shared user would hold it.
        // Under ltX every one of these is covered, so none waits.
        const auto keep = [&](TDVELockType t) {
          if (!TryAcquireLock(sessionID, t, nullptr)) return;
          Guard gt(FTransactionSync);
          FlagTransactionLock(sessionID, t);
        };
        // This must happen while ltX is still held, since ltX is what gets these locks granted
        // past the waiters. Without an ltIS the check at the end would free the session once ltX
        // is gone, and the locks kept here with it.
        if (!(*kept)[ltIS]) keep(ltIS);
        const auto* advanced = dynamic_cast<const TDVEAdvancedTableData*>(FTableData);
        // The session that runs the table's transaction keeps ltIRW, the lock that
        // TryToLockRWForCommit needs in order to raise it to ltRW. Another session with a
        // transaction record keeps ltS.
        if (advanced && advanced->TransactionSessionID() == sessionID && !(*kept)[ltIRW]) {
          keep(ltIRW);
        } else if (!(*kept)[ltS]) {
          keep(ltS);
        }
      } else if (kept && lockType == ltIS && rec->NumLocksIS == 1) {
        // The last cursor lock stays until the transaction ends.
        Guard gt(FTransactionSync);
        FlagTransactionLock(sessionID, ltIS);
        return;
      }
    }
    if (all) {
      for (int t = ltIS; t <= ltX; ++t) ReleaseLockType(*rec, static_cast<TDVELockType>(t), true);
      // FreeSession below raises the count once more, so compare it for a change and do not read
      // it as a number of sessions.
      FLocksDropped.fetch_add(1, std::memory_order_acq_rel);
    } else {
      ReleaseLockType(*rec, lockType, false);
    }
    if (rec->NumLocksIS == 0 && !rec->LockX) FreeSession(*rec);
  } catch (...) {
    // Only allocation can fail here, and a release must not raise.
  }
}

void TDVETableLockManager::StopWaiting(TDVESessionLockInfo& rec) {
  rec.IsWaiting = false;
  // Erasing a session that is not in the list does nothing, so callers need not check first.
  std::erase(FWaitingList, &rec);
}

void TDVETableLockManager::FreeSession(TDVESessionLockInfo& rec) {
  // A session without a cursor lock holds no lock of a statement either:
  // one a failed statement did not give back goes with the record, not
  // left counted for the table with no session to release it.
  for (int t = ltIS; t <= ltX; ++t) ReleaseLockType(rec, static_cast<TDVELockType>(t), true);
  FLocksDropped.fetch_add(1, std::memory_order_acq_rel);
  std::erase(FWaitingList, &rec);
  // This destroys rec, so callers must not touch it afterwards. Its pointer has left the waiting
  // list just before.
  std::erase_if(FSessionLocks, [&](const auto& r) { return r.get() == &rec; });
}

// Picks the sleep by wait level. With a limit of 30000, levels up to 127 give 30000 / 256 + 1 =
// 118, levels up to 192 the database's delay, and higher ones MinDelay. The 1 added keeps the
// first figure above 0 for limits under 256.
uint32_t TDVETableLockManager::GetWaitDelay(uint32_t waitStart) const {
  const uint8_t level = DVEGetWaitLevel(waitStart, FMaxWaitLockTime);
  if (level <= 127) return FMaxWaitLockTime / 256 + 1;
  if (level <= 192) return FNormalDelay;
  return MinDelay;
}

// ---- Under the transaction lock ----

TDVETableLockManager::TransactionLockInfo* TDVETableLockManager::FindTransaction(int32_t sessionID) const {
  for (const auto& tr : FTransactionLocks)
    if (tr->SessionID == sessionID) return tr.get();
  return nullptr;
}

void TDVETableLockManager::FlagTransactionLock(int32_t sessionID, TDVELockType lockType) {
  TransactionLockInfo* tr = FindTransaction(sessionID);
  if (!tr) {
    auto owned = std::make_unique<TransactionLockInfo>();
    owned->SessionID = sessionID;
    FTransactionLocks.push_back(std::move(owned));
    tr = FTransactionLocks.back().get();
  }
  if (IsTransactionLockType(lockType)) tr->Locks[lockType] = true;
}

}  // namespace dve

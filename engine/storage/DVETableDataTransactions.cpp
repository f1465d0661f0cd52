// The table locks, record locks and transactions of the disk and memory back
// ends (TDVEAdvancedTableData): taking and giving back table locks, the
// read operations under them, the most-updated data, the immediate commit
// and the per-table end of a transaction.
#include "engine/storage/DVETableData.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVETypesTicks.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEPageManager.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableDataLocking.h"
#include "engine/storage/DVETableLockManager.h"
#include "engine/storage/DVETransaction.h"
#include "platform/os/Clock.h"
#include "platform/os/Threads.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

using tablelocking::BoolText;
using tablelocking::InTransaction;
using tablelocking::ReadLocked;
using tablelocking::SessionIDOfSession;
using tablelocking::WriteLocked;

namespace {

constexpr int kSessionsSyncSpins = 1024;

constexpr char16_t kCannotLockTable[] =
    u"Error - cannot lock table in '%s' mode, table name = '%s', FInMemory = %s, SessionID = %d";

// The source reads the calling thread began last, which its reads find
// without the table's list and its lock while no source reads began or
// ended anywhere since (the count), so that an end on another thread, or
// another table at the same address, never passes for them.
std::atomic<uint64_t> gSourceReadsChanges{0};
struct TThreadSourceReads {
  const void* Table = nullptr;
  int32_t SessionID = -1;
  bool Covered = false;
  uint64_t Changes = 0;
};
thread_local TThreadSourceReads tSourceReads;

// A hold of a table data by its database for a transaction's end. LetGo
// gives it back and frees the object when nothing else keeps it; an end
// left by an error only gives it back.
class THeldToTheEnd {
 public:
  explicit THeldToTheEnd(TDVETableData& table) : LTable(table), LDatabase(table.DatabaseData()) {
    if (LDatabase) LDatabase->HoldTableData(table);
  }
  ~THeldToTheEnd() {
    if (LDatabase && FHeld) LTable.FHolders.fetch_sub(1);
  }
  THeldToTheEnd(const THeldToTheEnd&) = delete;
  THeldToTheEnd& operator=(const THeldToTheEnd&) = delete;
  // May free the table data: nothing may touch it afterwards.
  void LetGo() {
    FHeld = false;
    if (LDatabase) {
      LDatabase->LetGoTableData(&LTable);
    } else {
      LTable.FreeIfNoSessionsConnected();
    }
  }

 private:
  TDVETableData& LTable;
  TDVEDatabaseData* const LDatabase;
  bool FHeld = true;
};

}  // namespace

// ---- TDVEAdvancedTableData ----

TDVEAdvancedTableData::TDVEAdvancedTableData(TDVEDatabaseData* aDatabaseData)
    : TDVETableData(aDatabaseData),
      FLockSync(std::make_unique<TDVEReadWriteThreadSyncBySingleCriticalSection>()),
      FTransactionSync(std::make_unique<TDVEReadWriteThreadSyncBySingleCriticalSection>()) {}

TDVEAdvancedTableData::~TDVEAdvancedTableData() {
  FLockManager.reset();
}

TDVETableLockManager& TDVEAdvancedTableData::CheckedLockManager() const {
  if (!FLockManager) throw EDVEException(11944, u"Nil pointer occured");
  return *FLockManager;
}

void TDVEAdvancedTableData::LoadMostUpdatedData(int32_t /*sessionID*/) {
  FMUDState = FTableState.TableState;
  FMUDLoaded = true;
}

// ---- Table locks ----

void TDVEAdvancedTableData::LockTable(bool bWriteMode, TDVEBaseSession* session, int32_t errorCode,
                                      bool doNotLockThread) {
  // A read inside the thread's own change (a position kept in step) is
  // covered by the lock the change holds.
  if (HeldByThisThread()) {
    ++FNestedLocks;
    return;
  }
  const int32_t sessionID = SessionIDOfSession(session);
  bool sourceReadCovered = false;
  const bool inTransaction = LocksInTransaction(session, bWriteMode, &sourceReadCovered);
  if (FExclusive) {
    // Nobody else has the table: no lock is needed, only the transaction's
    // record of it.
    if (!inTransaction) return;
    TDVELockGuard guard(*FTransactionSync, true);
    if (FTransactionCount == 0) {
      FTransactionCount = 1;
      AddToSessionTransaction(session);
    }
    // Every write of the transaction makes it the writer, not only the
    // first touch: a read first would otherwise leave its writes
    // uncommitted.
    if (bWriteMode) {
      FTransactionSessionID = sessionID;
      FTransactionSession = session;
    }
    return;
  }

  // A record read inside the session's longer S lock.
  const bool heldCovered =
      !bWriteMode && !inTransaction && !doNotLockThread && !sourceReadCovered && HoldsReadLock(sessionID);
  bool coveredRead = false;
  bool addedNow = false;
  // What a failure after the lock manager granted the lock gives back.
  TDVELockType taken = ltIS;
  bool holdsOwnLock = false;
  if (IsTransactionSession(sessionID)) {
    // The transaction holds IRW already.
  } else if (inTransaction) {
    addedNow = AddToSessionTransaction(session);
    const bool granted = !addedNow || TryToLockTableIRW(sessionID, true);
    if (!granted) {
      // The transaction counts the table as touched all the same; its end
      // takes one count off again.
      {
        TDVELockGuard guard(*FLockSync, true);
        ++FLockCount;
      }
      throw EDVEException(errorCode, kCannotLockTable, {u"IRW", FTableName, BoolText(FInMemory), sessionID});
    }
    TDVELockGuard guard(*FTransactionSync, true);
    if (FTransactionSessionID == -1) {
      if (bWriteMode) {
        FTransactionSessionID = sessionID;
        FTransactionSession = session;
      }
      if (addedNow) ++FTransactionCount;
    } else if (bWriteMode && FTransactionSessionID != sessionID) {
      if (addedNow) {
        TDVELockGuard lockGuard(*FLockSync, true);
        ++FLockCount;
      }
      throw EDVEException(11943,
                          u"Error in table '%s', inMemory = %s - another transaction already started table writing. "
                          u"FTransactionID = %d, SessionID = %d",
                          {FTableName, BoolText(FInMemory), FTransactionSessionID, sessionID});
    }
  } else if (bWriteMode) {
    if (!TryToLockTableRW(sessionID))
      throw EDVEException(errorCode, kCannotLockTable, {u"RW", FTableName, BoolText(FInMemory), sessionID});
    taken = ltRW;
    holdsOwnLock = true;
  } else if (sourceReadCovered) {
    // The statement's source reads go under the lock it held when they began.
  } else if (heldCovered) {
    // The held S lock stands for this one.
    coveredRead = true;
  } else {
    if (!TryToLockTableS(sessionID, false))
      throw EDVEException(errorCode, kCannotLockTable, {u"S", FTableName, BoolText(FInMemory), sessionID});
    taken = ltS;
    holdsOwnLock = true;
  }

  if (!EnterSessionsSync()) {
    if (holdsOwnLock) DVECleanUpAfterError([&] { CheckedLockManager().UnlockTable(sessionID, taken); });
    if (addedNow) {
      TDVELockGuard guard(*FLockSync, true);
      ++FLockCount;
    }
    const char16_t* mode = inTransaction ? u"IRW" : bWriteMode ? u"RW" : u"S";
    throw EDVEException(errorCode, kCannotLockTable, {mode, FTableName, BoolText(FInMemory), sessionID});
  }
  {
    platform::TOnFailure onFailure([&] {
      FSessionsSync.Leave();
      if (holdsOwnLock) DVECleanUpAfterError([&] { CheckedLockManager().UnlockTable(sessionID, taken); });
      if (addedNow) {
        TDVELockGuard guard(*FLockSync, true);
        ++FLockCount;
      }
    });
    TDVELockGuard guard(*FLockSync, true);
    const bool transactionView = IsTransactionSession(sessionID);
    if (FLockCount == 0) {
      TDVEPageManager* pageManager = GetPageManager();
      if (pageManager && !pageManager->Exclusive()) FTableState = LoadTableState();
      if (!FMUDLoaded || FTableState.TableState != FMUDState) {
        LoadMostUpdatedData(sessionID);
        FMUDState = FTableState.TableState;
      }
      FTransactionMUD = transactionView;
    }
    if (transactionView != FTransactionMUD) {
      LoadMostUpdatedData(sessionID);
      FTransactionMUD = transactionView;
    }
    FLockCount += addedNow ? 2 : 1;
    if (doNotLockThread && taken == ltS) NoteHeldReadLock(sessionID);
  }
  if (doNotLockThread) {
    FSessionsSync.Leave();
  } else {
    FReadCovered = coveredRead;
    FSessionsOwner = std::this_thread::get_id();
  }
}

const TDVEAdvancedTableData::TSourceReads* TDVEAdvancedTableData::SourceReadsOf(int32_t sessionID) const {
  auto it = std::find_if(FSourceReadsSessions.begin(), FSourceReadsSessions.end(),
                         [&](const TSourceReads& r) { return r.SessionID == sessionID; });
  return it == FSourceReadsSessions.end() ? nullptr : &*it;
}

bool TDVEAdvancedTableData::LocksInTransaction(TDVEBaseSession* session, bool bWriteMode, bool* covered) const {
  if (covered) *covered = false;
  const bool inTransaction = InTransaction(session);
  if (bWriteMode || FSourceReadsCount.load() == 0 || (!inTransaction && !covered)) return inTransaction;
  // The thread's own source reads, row after row of a copy: their entry is
  // in the list as it was when they began.
  const TThreadSourceReads& own = tSourceReads;
  if (own.Table == this && own.SessionID == SessionIDOfSession(session) &&
      own.Changes == gSourceReadsChanges.load(std::memory_order_acquire)) {
    if (covered) *covered = own.Covered;
    return false;
  }
  std::lock_guard<std::mutex> guard(FSourceReadsLock);
  const TSourceReads* reads = SourceReadsOf(SessionIDOfSession(session));
  if (covered) *covered = reads != nullptr && reads->Covered;
  return inTransaction && reads == nullptr;
}

void TDVEAdvancedTableData::BeginSourceReads(int32_t sessionID) {
  // Asked once: while the reads last, the session's own lock stays.
  const std::optional<TDVESessionLockInfo> locks = CheckedLockManager().SessionLockInfo(sessionID);
  const bool covered = locks && (locks->NumLocksS > 0 || locks->NumLocksIRW > 0 || locks->LockRW || locks->LockX);
  std::lock_guard<std::mutex> guard(FSourceReadsLock);
  FSourceReadsSessions.push_back({sessionID, covered});
  ++FSourceReadsCount;
  const uint64_t changes = gSourceReadsChanges.fetch_add(1, std::memory_order_acq_rel) + 1;
  // A session's reads answer as its first entry says: only a first one is
  // the thread's to note.
  if (SourceReadsOf(sessionID) == &FSourceReadsSessions.back()) {
    tSourceReads = {this, sessionID, covered, changes};
  } else {
    tSourceReads = {};
  }
}

void TDVEAdvancedTableData::EndSourceReads(int32_t sessionID) {
  std::lock_guard<std::mutex> guard(FSourceReadsLock);
  const TSourceReads* reads = SourceReadsOf(sessionID);
  DVE_ASSERT(reads != nullptr);
  if (reads == nullptr) return;
  FSourceReadsSessions.erase(FSourceReadsSessions.begin() + (reads - FSourceReadsSessions.data()));
  --FSourceReadsCount;
  gSourceReadsChanges.fetch_add(1, std::memory_order_acq_rel);
  if (tSourceReads.Table == this && tSourceReads.SessionID == sessionID) tSourceReads = {};
}

bool TDVEAdvancedTableData::BeginDeferredMostUpdatedData(int32_t sessionID) {
  int32_t none = -1;
  if (sessionID == -1 || !FMUDDeferSession.compare_exchange_strong(none, sessionID)) return false;
  if (FCache) FCache->BeginHoldingChangedPages(sessionID);
  return true;
}

void TDVEAdvancedTableData::EndDeferredMostUpdatedData(TDVEBaseSession* session) {
  DVE_ASSERT(FMUDDeferSession.load() == SessionIDOfSession(session));
  platform::TScopeExit ended([&] {
    if (FCache) FCache->EndHoldingChangedPages();
    FMUDDeferSession = -1;
  });
  if (!FMUDUnwritten) return;
  platform::TOnFailure onFailure([&] { MarkTransactionFailed(); });
  WriteLocked(*this, session, 11897, [&] { WriteUnwrittenMostUpdatedData(); });
}

bool TDVEAdvancedTableData::EnterSessionsSync() {
  // Most holds are one row read: a few microseconds of spinning catch their
  // end without a sleep and a wake-up. A longer one is waited for blocked,
  // in slices of the clock in use, so that the lock wait time is measured
  // by that clock and a test clock's time moves as the thread waits.
  for (int spin = 0; spin < kSessionsSyncSpins; ++spin) {
    if (FSessionsSync.TryEnter()) return true;
    platform::SpinPause();
  }
  const uint32_t limit = FDatabaseData ? DVEGetLockWaitTime(FDatabaseData->LockParams()) : 0;
  const uint32_t start = DVEGetTickCount();
  for (;;) {
    if (FSessionsSync.TryEnterWithin(1)) return true;
    if (DVEGetTickDiff(DVEGetTickCount(), start) > limit) return false;
  }
}

void TDVEAdvancedTableData::UnlockTable(bool bWriteMode, TDVEBaseSession* session, bool doNotLockThread) {
  // The owner first: another thread's nested count is not this one's to read.
  if (HeldByThisThread() && FNestedLocks > 0) {
    --FNestedLocks;
    return;
  }
  if (FExclusive) return;
  const int32_t sessionID = SessionIDOfSession(session);
  // The thread gives the table back whatever the lock manager answers.
  platform::TScopeExit release([&t = *this, keepThread = doNotLockThread] {
    {
      TDVELockGuard guard(*t.FLockSync, true);
      if (t.FLockCount > 0) --t.FLockCount;
    }
    if (!keepThread) {
      t.FSessionsOwner = std::thread::id();
      t.FSessionsSync.Leave();
    }
  });
  if (doNotLockThread && !bWriteMode) {
    // Forgotten whatever the lock manager is told below.
    TDVELockGuard guard(*FLockSync, true);
    ForgetHeldReadLock(sessionID);
  }
  bool covered = false;
  if (!LocksInTransaction(session, bWriteMode, &covered)) {
    if (bWriteMode) {
      (void)TryToUnlockTableRW(sessionID);
    } else if (covered) {
      // A source read took no lock of its own.
    } else if (doNotLockThread || !FReadCovered) {
      (void)TryToUnlockTableS(sessionID);
    }
  }
}

bool TDVEAdvancedTableData::HoldsReadLock(int32_t sessionID) {
  TDVELockGuard guard(*FLockSync, false);
  if (FHeldReadLocks.empty()) return false;
  const uint64_t dropped = CheckedLockManager().LocksDropped();
  return std::any_of(FHeldReadLocks.begin(), FHeldReadLocks.end(),
                     [&](const THeldReadLock& held) { return held.SessionID == sessionID && held.Dropped == dropped; });
}

void TDVEAdvancedTableData::NoteHeldReadLock(int32_t sessionID) {
  const uint64_t dropped = CheckedLockManager().LocksDropped();
  for (THeldReadLock& held : FHeldReadLocks) {
    if (held.SessionID != sessionID) continue;
    // One noted before a lock was dropped may be gone: only this one counts.
    held.Count = held.Dropped == dropped ? held.Count + 1 : 1;
    held.Dropped = dropped;
    return;
  }
  FHeldReadLocks.push_back({sessionID, 1, dropped});
}

void TDVEAdvancedTableData::ForgetHeldReadLock(int32_t sessionID) {
  // Given back, or dropped with the session: an entry gone too soon only
  // sends the session's reads to the lock manager again.
  const auto held = std::find_if(FHeldReadLocks.begin(), FHeldReadLocks.end(),
                                 [&](const THeldReadLock& entry) { return entry.SessionID == sessionID; });
  if (held == FHeldReadLocks.end()) return;
  if (held->Count > 1) {
    --held->Count;
  } else {
    FHeldReadLocks.erase(held);
  }
}

// ---- The lock manager's shortcuts ----

bool TDVEAdvancedTableData::TryToLockTableS(int32_t aSessionID, bool bInTransaction) {
  return CheckedLockManager().LockTable(aSessionID, ltS, nullptr, bInTransaction);
}
bool TDVEAdvancedTableData::TryToLockTableIRW(int32_t aSessionID, bool bInTransaction) {
  return CheckedLockManager().LockTable(aSessionID, ltIRW, nullptr, bInTransaction);
}
bool TDVEAdvancedTableData::TryToLockTableRW(int32_t aSessionID) {
  return CheckedLockManager().LockTable(aSessionID, ltRW, nullptr, false);
}
bool TDVEAdvancedTableData::TryToLockTableX(int32_t aSessionID) {
  return CheckedLockManager().LockTable(aSessionID, ltX, nullptr, false);
}
bool TDVEAdvancedTableData::TryToLockTableIS(int32_t aSessionID) {
  return CheckedLockManager().LockTable(aSessionID, ltIS, nullptr, false);
}
bool TDVEAdvancedTableData::TryToLockRecordU(int32_t aSessionID, const TDVERecordID& aRecordID) {
  return CheckedLockManager().LockTable(aSessionID, ltU, &aRecordID, false);
}

#define DVE_UNLOCK_SHORTCUT(name, type)                  \
  bool TDVEAdvancedTableData::name(int32_t aSessionID) { \
    CheckedLockManager().UnlockTable(aSessionID, type);  \
    return true;                                         \
  }
DVE_UNLOCK_SHORTCUT(TryToUnlockTableS, ltS)
DVE_UNLOCK_SHORTCUT(TryToUnlockTableIRW, ltIRW)
DVE_UNLOCK_SHORTCUT(TryToUnlockTableRW, ltRW)
DVE_UNLOCK_SHORTCUT(TryToUnlockTableX, ltX)
DVE_UNLOCK_SHORTCUT(TryToUnlockTableIS, ltIS)
#undef DVE_UNLOCK_SHORTCUT

bool TDVEAdvancedTableData::TryToUnlockRecordU(int32_t aSessionID, const TDVERecordID& /*aRecordID*/) {
  CheckedLockManager().UnlockTable(aSessionID, ltU);
  return true;
}

void TDVEAdvancedTableData::RemoveAllSessionLocks(int32_t aSessionID) {
  {
    TDVELockGuard guard(*FLockSync, true);
    std::erase_if(FHeldReadLocks, [&](const THeldReadLock& held) { return held.SessionID == aSessionID; });
  }
  CheckedLockManager().UnlockSessionAll(aSessionID);
}

bool TDVEAdvancedTableData::TryToLockRWForCommit(int32_t sessionID) {
  return CheckedLockManager().TryToLockRWForCommit(sessionID);
}

// ---- Transactions ----

bool TDVEAdvancedTableData::AddToSessionTransaction(TDVEBaseSession* session) {
  TDVETransaction* transaction = session && session->IsLocalSession() ? session->GetTransaction() : nullptr;
  if (!transaction)
    throw EDVEException(11909, u"Error - not a local session object, classname = %s",
                        {std::u16string(session ? session->ClassName() : u"nil")});
  return transaction->AddTableData(this);
}

void TDVEAdvancedTableData::MarkTransactionFailed() {
  TDVELockGuard guard(*FTransactionSync, true);
  FTransactionFailed = true;
}

void TDVEAdvancedTableData::DiscardUncommittedChanges(int32_t sessionID) {
  if (IsTransactionSession(sessionID)) return;
  // Only the session's own changes go: the cache has one modifying session.
  const bool ownChanges = !FCache || FCache->ActiveSessionID() == -1 || FCache->ActiveSessionID() == sessionID;
  if (!ownChanges) return;
  DVECleanUpAfterError([&] { UndoRowChanges(0); });
  DVECleanUpAfterError([&] {
    if (FCache) FCache->CancelChanges();
  });
  DVECleanUpAfterError([&] { LoadMostUpdatedData(sessionID); });
}

void TDVEAdvancedTableData::CommitImmediately(TDVELastTableOperation operation) {
  const TDVETableState before = FTableState;
  // One commit of the file: the states and the pages reach it together.
  TDVECommitScope commit(FCache ? FCache->PageManager() : nullptr);
  bool applied = false;
  platform::TOnFailure onFailure([&] {
    // The state the failed commit began with stays the table's; the undone
    // commit put it back in the file. Saving it again would be a commit of
    // its own, making the change's earlier page allocations final while the
    // release of its pages that follows is not yet.
    FTableState = before;
    DVECleanUpAfterError([&] { commit.Abort(); });
    if (applied && !FInMemory && FCache) FCache->ReleasePublishedAddedPages();
  });
  // The pages are kept in the journal first: the state written before
  // them then waits for one sync with them.
  if (FCache) FCache->JournalChanges();
  IncrementTableState(operation);
  SetTableFailureFlag(true, false);
  SaveTableState();
  ApplyChanges(FTableState.TableState, dbstNone, 0);
  applied = true;
  SetTableFailureFlag(false, false);
  SaveTableState();
  commit.Commit();
}

void TDVEAdvancedTableData::ApplyChanges(uint32_t state1, TDVEDBStateType stateType2, uint32_t state2) {
  TDVETableData::ApplyChanges(state1, stateType2, state2);
  if (!FKeepRowUndo) CommitRowChanges();
  FMUDState = state1;
  FMUDLoaded = true;
  FTransactionMUD = false;
}

void TDVEAdvancedTableData::Commit(int32_t aSessionID) {
  CommitWrite(aSessionID);
  CommitFinish(aSessionID);
}

void TDVEAdvancedTableData::JournalCommit(int32_t aSessionID) {
  if (IsTransactionSession(aSessionID) && !FTransactionFailed && FCache) FCache->JournalChanges();
}

void TDVEAdvancedTableData::CommitWrite(int32_t aSessionID) {
  if (!IsTransactionSession(aSessionID)) return;
  if (FTransactionFailed)
    throw EDVEException(
        50040, u"Error - cannot commit changes of table '%s': a failed change could not be undone. SessionID = %d",
        {FTableName, aSessionID});
  const TDVETableState before = FTableState;
  {
    platform::TOnFailure onFailure([&] {
      // The transaction rolls back: the table keeps the state it had.
      FTableState = before;
      DVECleanUpAfterError([&] { SaveTableState(); });
    });
    // Another session's read may have left its committed view loaded, in
    // an open table or one kept closed for its next open; the commit
    // publishes the transaction's.
    if (!FTransactionMUD && (FIsTableOpened || KeptClosed())) LoadMostUpdatedData(aSessionID);
    SetTableFailureFlag(true, false);
    IncrementTableState(ltoCommit);
    SaveTableState();
    // A later table of the transaction may still fail: the rows stay
    // undoable until CommitFinish.
    FKeepRowUndo = true;
    platform::TScopeExit keep([&flag = FKeepRowUndo] { flag = false; });
    ApplyChanges(FTableState.TableState, dbstTableMetaData, FTableState.TableMetaDataState);
    FCommitWritten = true;
    FStateBeforeCommit = before;
    SetTableFailureFlag(false, false);
    SaveTableState();
  }
  FMUDState = FTableState.TableState;
  FMUDLoaded = true;
  FTransactionMUD = false;
}

void TDVEAdvancedTableData::CommitFinish(int32_t aSessionID) {
  // Held to the end: once the transaction lets go below, another thread's
  // close may otherwise free this object before the last line.
  THeldToTheEnd held(*this);
  const bool transactionSession = IsTransactionSession(aSessionID);
  FCommitWritten = false;
  // The commit stands: what the changes let go is released now.
  if (transactionSession) CommitRowChanges();
  if (FCache) FCache->ForgetPublishedAddedPages();
  // A table kept for its next open keeps its pages, as an open one does.
  if (!FInMemory && !FIsTableOpened && !KeptClosed() && FCache) {
    // The pages stay readable from the store when they cannot move.
    DVECleanUpAfterError([&] { FCache->ExportPagesToParent(); });
  }
  {
    TDVELockGuard guard(*FTransactionSync, true);
    CheckedLockManager().FinishTransaction(aSessionID);
    if (transactionSession) {
      FTransactionSessionID = -1;
      FTransactionSession = nullptr;
      FTransactionFailed = false;
    }
    if (FTransactionCount > 0) --FTransactionCount;
  }
  {
    TDVELockGuard guard(*FLockSync, true);
    if (FLockCount > 0) --FLockCount;
  }
  // May free this object: nothing may follow.
  held.LetGo();
}

void TDVEAdvancedTableData::Rollback(int32_t aSessionID) {
  THeldToTheEnd held(*this);
  const bool transactionSession = IsTransactionSession(aSessionID);
  // The changes go, and what was saved of them with them.
  if (transactionSession) FMUDUnwritten = FMUDUnsaved = false;
  // A transaction that only read has no changes; another session's stay.
  if (transactionSession || (FCache && FCache->ActiveSessionID() == aSessionID)) {
    DVECleanUpAfterError([&] { UndoRowChanges(0); });
    DVECleanUpAfterError([&] {
      if (FCache) FCache->CancelChanges();
    });
  }
  // What a table kept for its next open holds may be the transaction's: it
  // is read again at the next open.
  if (KeptClosed()) ForgetKeptTable();
  if (!FInMemory && !FIsTableOpened && FCache) {
    // The pages stay readable from the store when they cannot move.
    DVECleanUpAfterError([&] { FCache->ExportPagesToParent(); });
  }
  if (FCommitWritten) {
    // The file's commit was undone after this table wrote its pages: what
    // the table holds of its state is stale. A table without storage of
    // its state takes back the state it had.
    FCommitWritten = false;
    // The pages the applied changes added are not the restored file's.
    if (!FInMemory && FCache) FCache->ReleasePublishedAddedPages();
    DVECleanUpAfterError([&] {
      FTableState = FInMemory ? FStateBeforeCommit : LoadTableState();
      if (FIsTableOpened) LoadMostUpdatedData(aSessionID);
    });
  }
  {
    TDVELockGuard guard(*FTransactionSync, true);
    if (transactionSession) {
      TDVELockGuard lockGuard(*FLockSync, true);
      FTransactionSessionID = -1;
      FTransactionSession = nullptr;
      FTransactionFailed = false;
      if (FTransactionMUD && FIsTableOpened) DVECleanUpAfterError([&] { LoadMostUpdatedData(aSessionID); });
      FTransactionMUD = false;
    }
    CheckedLockManager().FinishTransaction(aSessionID);
    if (FTransactionCount > 0) --FTransactionCount;
  }
  {
    TDVELockGuard guard(*FLockSync, true);
    if (FLockCount > 0) --FLockCount;
  }
  // May free this object: nothing may follow.
  held.LetGo();
}

// ---- Reads under a read lock ----

bool TDVEAdvancedTableData::FindRecord(TDVECursor& cursor, TDVEBaseExpression* searchExpression,
                                       const TDVEScanSearchCondition* keyCondition,
                                       const TDVEFindRecordRequest& request) {
  const auto find = [&] { return TDVETableData::FindRecord(cursor, searchExpression, keyCondition, request); };
  if (request.InternalCall) return find();
  return ReadLocked(*this, cursor.Session, 11894, find);
}

bool TDVEAdvancedTableData::IsRecordExists(TDVECursor& cursor) {
  return ReadLocked(*this, cursor.Session, 11895, [&] { return TDVETableData::IsRecordExists(cursor); });
}

TDVEGetRecordResult TDVEAdvancedTableData::GetRecordBuffer(TDVECursor& cursor, TDVEGetRecordMode getRecordMode) {
  return ReadLocked(*this, cursor.Session, 11896,
                    [&] { return TDVETableData::GetRecordBuffer(cursor, getRecordMode); });
}

int64_t TDVEAdvancedTableData::GetRecordCount(TDVECursor& cursor, bool internalCall) {
  if (internalCall) return TDVETableData::GetRecordCount(cursor, internalCall);
  return ReadLocked(*this, cursor.Session, 11902, [&] { return TDVETableData::GetRecordCount(cursor, internalCall); });
}

void TDVEAdvancedTableData::SetRecNo(TDVECursor& cursor, int64_t recNo) {
  ReadLocked(*this, cursor.Session, 11903, [&] { TDVETableData::SetRecNo(cursor, recNo); });
}

int64_t TDVEAdvancedTableData::GetRecNo(TDVECursor& cursor) {
  return ReadLocked(*this, cursor.Session, 11904, [&] { return TDVETableData::GetRecNo(cursor); });
}

}  // namespace dve

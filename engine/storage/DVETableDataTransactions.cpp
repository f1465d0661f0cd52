// The table locks, record locks and transactions of the disk and memory back ends
// (TDVEAdvancedTableData).
#include "engine/storage/DVETableData.h"

#include "engine/foundation/DVENotAvailable.h"
#include "engine/storage/DVETableLockManager.h"

namespace dve {

// ---- TDVEAdvancedTableData ----

TDVEAdvancedTableData::TDVEAdvancedTableData(TDVEDatabaseData* aDatabaseData)
    : TDVETableData(aDatabaseData),
      FLockSync(std::make_unique<TDVEReadWriteThreadSyncBySingleCriticalSection>()),
      FSessionsSync(std::make_unique<TDVEReadWriteThreadSyncBySingleCriticalSection>()),
      FTransactionSync(std::make_unique<TDVEReadWriteThreadSyncBySingleCriticalSection>()) {}

TDVEAdvancedTableData::~TDVEAdvancedTableData() {
  FLockManager.reset();
}

void TDVEAdvancedTableData::LoadMostUpdatedData(int32_t /*sessionID*/) {
  FMUDState = FTableState.TableState;
  FMUDLoaded = true;
}

void TDVEAdvancedTableData::LockTable(bool, TDVEBaseSession*, int32_t, bool) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.LockTable");
}
void TDVEAdvancedTableData::UnlockTable(bool, TDVEBaseSession*, bool) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.UnlockTable");
}

void TDVEAdvancedTableData::ApplyChanges(uint32_t, TDVEDBStateType, uint32_t) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.ApplyChanges");
}

#define DVE_LATER_BOOL(name)                                  \
  bool TDVEAdvancedTableData::name(int32_t) {                 \
    DVERaiseNotAvailableYet(u"TDVEAdvancedTableData." #name); \
  }
DVE_LATER_BOOL(TryToLockTableRW)
DVE_LATER_BOOL(TryToLockTableX)
DVE_LATER_BOOL(TryToLockTableIS)
DVE_LATER_BOOL(TryToUnlockTableS)
DVE_LATER_BOOL(TryToUnlockTableIRW)
DVE_LATER_BOOL(TryToUnlockTableRW)
DVE_LATER_BOOL(TryToUnlockTableX)
DVE_LATER_BOOL(TryToUnlockTableIS)
DVE_LATER_BOOL(TryToLockRWForCommit)
#undef DVE_LATER_BOOL

bool TDVEAdvancedTableData::TryToLockTableS(int32_t, bool) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.TryToLockTableS");
}
bool TDVEAdvancedTableData::TryToLockTableIRW(int32_t, bool) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.TryToLockTableIRW");
}
bool TDVEAdvancedTableData::TryToLockRecordU(int32_t, const TDVERecordID&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.TryToLockRecordU");
}
bool TDVEAdvancedTableData::TryToUnlockRecordU(int32_t, const TDVERecordID&) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.TryToUnlockRecordU");
}
void TDVEAdvancedTableData::RemoveAllSessionLocks(int32_t) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.RemoveAllSessionLocks");
}
void TDVEAdvancedTableData::Commit(int32_t) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.Commit");
}
void TDVEAdvancedTableData::Rollback(int32_t) {
  DVERaiseNotAvailableYet(u"TDVEAdvancedTableData.Rollback");
}

}  // namespace dve

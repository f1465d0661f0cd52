#include "engine/storage/DVETableLockManager.h"

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVETableData.h"

namespace dve {

TDVETableLockManager::TDVETableLockManager(TDVETableData* aTableData, bool aFileServer)
    : FFileServer(aFileServer), FTableData(aTableData) {
  if (!aTableData) throw EDVEException(11944, u"Nil pointer occured");
  if (const TDVEDatabaseData* db = aTableData->DatabaseData()) {
    FMaxWaitLockTime = DVEGetLockWaitTime(db->LockParams());
    FNormalDelay = db->LockParams().Delay;
  }
}

TDVETableLockManager::~TDVETableLockManager() = default;

bool TDVETableLockManager::LockTable(int32_t, TDVELockType, const TDVERecordID*, bool) {
  DVERaiseNotAvailableYet(u"TDVETableLockManager.LockTable");
}
void TDVETableLockManager::UnlockTable(int32_t, TDVELockType) {
  DVERaiseNotAvailableYet(u"TDVETableLockManager.UnlockTable");
}
void TDVETableLockManager::UnlockSessionAll(int32_t) {
  DVERaiseNotAvailableYet(u"TDVETableLockManager.UnlockSessionAll");
}
bool TDVETableLockManager::TryToLockRWForCommit(int32_t) {
  DVERaiseNotAvailableYet(u"TDVETableLockManager.TryToLockRWForCommit");
}
void TDVETableLockManager::FinishTransaction(int32_t) {
  DVERaiseNotAvailableYet(u"TDVETableLockManager.FinishTransaction");
}

}  // namespace dve

#include "engine/storage/DVETransaction.h"

#include <algorithm>
#include <exception>

#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesTicks.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEPageManager.h"
#include "engine/storage/DVETableData.h"
#include "engine/storage/DVETableLockManager.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

TDVETransaction::TDVETransaction(TDVEBaseSession* aSession, TDVEDatabaseData* aDatabaseData)
    : FSession(aSession), FSessionID(aSession ? aSession->SessionID : -1), FDatabaseData(aDatabaseData) {}

TDVETransaction::~TDVETransaction() {
  if (!FIsFinished) DVECleanUpInDestructor([&] { Rollback(); });
}

bool TDVETransaction::AddTableData(TDVETableData* tableData) {
  if (!tableData) throw EDVEException(11908, u"Nil pointer occured");
  auto* table = dynamic_cast<TDVEAdvancedTableData*>(tableData);
  if (!table) return false;
  if (std::find(FTableDataList.begin(), FTableDataList.end(), table) != FTableDataList.end()) return false;
  FTableDataList.push_back(table);
  return true;
}

bool TDVETransaction::LockTablesForCommit() {
  std::vector<TDVEAdvancedTableData*> pending;
  uint32_t waitLimit = 0;
  try {
    for (TDVEAdvancedTableData* table : FTableDataList) {
      if (table->TransactionSessionID() == -1) continue;  // only read
      pending.push_back(table);
      if (waitLimit == 0 && table->LockManager()) waitLimit = table->LockManager()->MaxWaitLockTime();
    }
    const uint32_t start = DVEGetTickCount();
    for (;;) {
      std::erase_if(pending, [&](TDVEAdvancedTableData* table) { return table->TryToLockRWForCommit(FSessionID); });
      if (pending.empty()) return true;
      if (DVEGetTickDiff(DVEGetTickCount(), start) > waitLimit) return false;
      // Readers give their locks back between passes; polling without a
      // pause would only keep them from it.
      platform::Sleep(1);
    }
  } catch (...) {
    return false;  // a table that cannot answer is a table not locked; the caller rolls back
  }
}

void TDVETransaction::Commit(bool flushFileBuffers) {
  if (!LockTablesForCommit()) {
    DVECleanUpAfterError([&] { Rollback(); });
    throw EDVEException(
        10826, u"Commit operation failed - rollback called. Some of modified tables are locked by other sessions");
  }
  // Every table writes before any finishes, so that a failure on the way
  // rolls back every table, those written already included.
  // One commit of the file for every table: a failure puts the file back
  // before the tables roll back.
  TDVECommitScope commit(FDatabaseData ? FDatabaseData->PageManager() : nullptr);
  {
    platform::TOnFailure onFailure([&] {
      DVECleanUpAfterError([&] { commit.Abort(); });
      DVECleanUpAfterError([&] { Rollback(); });
    });
    for (TDVEAdvancedTableData* table : FTableDataList) table->JournalCommit(FSessionID);
    for (TDVEAdvancedTableData* table : FTableDataList) table->CommitWrite(FSessionID);
    commit.Commit();
  }
  FIsFinished = true;
  std::exception_ptr first;
  for (TDVEAdvancedTableData* table : FTableDataList) {
    try {
      table->CommitFinish(FSessionID);  // may free the table
    } catch (...) {
      // Kept and raised once the rest is released.
      if (!first) first = std::current_exception();
    }
  }
  if (flushFileBuffers && FDatabaseData) {
    try {
      FDatabaseData->FlushFileBuffers();
    } catch (...) {
      // The commit stands, but the caller asked for it on disk and must hear that it is not.
      if (!first) first = std::current_exception();
    }
  }
  FTableDataList.clear();  // a finished table may have freed itself
  // The commit stands; a table that could not finish, or a flush that failed, says so.
  if (first) std::rethrow_exception(first);
}

void TDVETransaction::Rollback() {
  FIsFinished = true;
  std::exception_ptr first;
  for (TDVEAdvancedTableData* table : FTableDataList) {
    try {
      table->Rollback(FSessionID);
    } catch (...) {
      // Kept and raised once the rest is released.
      if (!first) first = std::current_exception();
    }
  }
  FTableDataList.clear();  // a table may have freed itself
  // Every table has rolled back; the first failure says what went wrong.
  if (first) std::rethrow_exception(first);
}

}  // namespace dve

// The table data: construction, table state, locks, opening and closing, streams.
#include "engine/storage/DVETableData.h"

#include <algorithm>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEPageManager.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/DVEStorageManagers.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

// ---- Construction ----

TDVETableData::TDVETableData(TDVEDatabaseData* aDatabaseData)
    : FThreadSync(std::make_unique<TDVEReadWriteThreadSyncByCriticalSections>(true, this, "Main")),
      FDatabaseData(aDatabaseData),
      FCursorListThreadSync(std::make_unique<TDVEReadWriteThreadSyncByCriticalSections>(true, this, "CursorList")) {
  FTableState.LastModificationDate = platform::Now();
  if (FDatabaseData && FDatabaseData->PageManager()) {
    TDVEPageManager* pm = FDatabaseData->PageManager();
    FCache = std::make_unique<TDVETableCache>(pm, &pm->Cache());
  }
}

TDVETableData::~TDVETableData() {
  FRecordBufferCache.reset();
  FIndexManager.reset();
  FFieldManager.reset();
  FConstraintManager.reset();
  FRecordManager.reset();
  FSequenceManager.reset();
  FCursorList.clear();
  FCache.reset();
}

void TDVETableData::SetTableName(const std::u16string& value) {
  FTableName = value;
  FTableNameCRC = DVECalcWideStringCRC(FTableName, true);
}

void TDVETableData::TakeTableName(const std::u16string& value) {
  if (FTableName == value) return;
  if (!FDatabaseData) return SetTableName(value);
  FDatabaseData->LockDatabaseData(true);
  platform::TScopeExit unlock([this] { FDatabaseData->UnlockDatabaseData(); });
  SetTableName(value);
}

// ---- Table state ----

void TDVETableData::IncrementTableState(TDVELastTableOperation operation) {
  FTableState.TableState = FTableState.TableState == 0xFFFFFFFFu ? 0 : FTableState.TableState + 1;
  FTableState.LastTableOperation = operation;
  FTableState.LastModificationDate = platform::Now();
}

void TDVETableData::IncrementTableMetaDataState(TDVELastTableOperation operation) {
  DropSharedDefinitions();
  FTableState.TableMetaDataState =
      FTableState.TableMetaDataState == 255 ? 0 : static_cast<uint8_t>(FTableState.TableMetaDataState + 1);
  FTableState.LastModificationDate = platform::Now();
  FTableState.LastTableOperation = operation;
}

// The same draw as a random object id, which never gives 0xFFFFFFFF either.
uint32_t TDVETableData::RandomTableState() {
  return static_cast<uint32_t>(DVEGetRandomObjectID());
}

uint8_t TDVETableData::RandomTableMetaDataState() {
  const uint32_t x = RandomTableState();
  const uint32_t y = RandomTableState();
  return static_cast<uint8_t>((x >> (y & 31)) & 0xFF);
}

void TDVETableData::SetTableFailureFlag(bool value, bool skip) {
  if (skip) return;
  if (value) {
    FTableState.TableFailureFlags |= 1;
  } else {
    FTableState.TableFailureFlags &= static_cast<uint16_t>(~1u);
  }
}

// ---- Locks ----

void TDVETableData::LockTableData(bool writeMode) {
  FThreadSync->Lock(writeMode);
}
void TDVETableData::UnlockTableData() {
  FThreadSync->Unlock();
}
void TDVETableData::LockCursorList(bool writeMode) {
  FCursorListThreadSync->Lock(writeMode);
}
void TDVETableData::UnlockCursorList() {
  FCursorListThreadSync->Unlock();
}

bool TDVETableData::CheckCannotOpenExclusive(TDVECursor& cursor) {
  if (!cursor.Exclusive) return false;
  TDVELockGuard guard(*FCursorListThreadSync, false);
  for (TDVECursor* c : FCursorList)
    if (c != &cursor && c->Session != cursor.Session) return true;
  return false;
}

// ---- Opening and closing ----

void TDVETableData::OpenTable(TDVECursor& cursor) {
  FCursorList.push_back(&cursor);
  // A cursor that fails to open is not left in the list, where it would
  // outlive itself.
  {
    platform::TOnFailure onFailure([&] {
      cursor.IsOpen = false;
      FCursorList.erase(std::remove(FCursorList.begin(), FCursorList.end(), &cursor), FCursorList.end());
    });
    if (!FRecordBufferCache) FRecordBufferCache = std::make_unique<TDVERecordBufferCache>(GetRecordBufferSize());
    cursor.IsOpen = true;
    cursor.UpdateTableDefinitions();
  }
  cursor.Comment = FComment;
}

void TDVETableData::CloseTable(TDVECursor& cursor) {
  FCursorList.erase(std::remove(FCursorList.begin(), FCursorList.end(), &cursor), FCursorList.end());
  if (!cursor.Session) throw EDVEException(11631, u"Nil pointer occured");
  if (FIndexManager && FIndexManager->IndexDefs().GetCount() > 0) {
    bool sessionStillUsesTable = false;
    bool exclusive = false;
    for (TDVECursor* c : FCursorList) {
      if (!c->Session) continue;
      if (c->Session == cursor.Session) {
        sessionStillUsesTable = true;
      } else {
        exclusive = exclusive || c->Exclusive;
      }
    }
    if (!sessionStillUsesTable) FIndexManager->ClearIndexCache(cursor.Session->SessionID);
    FExclusive = exclusive;
  }
  if (FCursorList.empty()) {
    FRecordBufferCache.reset();
  }
}

// ---- Streams ----

void TDVETableData::LoadTableFromStream(TDVECursor& /*cursor*/, TDVEStream& /*stream*/) {
  if (!FCursorList.empty())
    throw EDVEException(10152, u"Cannot load table '%s'. Table is open by another dataset", {FTableName});
}

void TDVETableData::SaveTableToStream(TDVEStream& /*stream*/, TDVECompressionAlgorithm /*compressionAlgorithm*/,
                                      uint8_t /*compressionMode*/, int32_t /*blockSize*/, bool skipCheckIsTableOpened) {
  if (!skipCheckIsTableOpened && !FCursorList.empty())
    throw EDVEException(10153, u"Cannot save table '%s'. Table is open by another dataset", {FTableName});
}

}  // namespace dve

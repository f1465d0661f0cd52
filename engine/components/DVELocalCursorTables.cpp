// Table-level operations of the local cursor: create, delete, empty and
// rename tables, rename fields, keys and constraints, saved-table streams,
// opening and closing.
#include <exception>
#include <memory>
#include <utility>

#include "engine/components/DVELocalCursor.h"
#include "engine/components/DVESQLExport.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEMemEngine.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/DVETableData.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

constexpr const char16_t* kTableNotFound = u"Table not found, table name = %s";
constexpr const char16_t* kNotExclusive = u"Error - table '%s' is not opened in exclusive mode";

}  // namespace

// ---- Shared steps ----

TDVEDatabaseData& TDVELocalCursor::TakeSessionDatabaseData() {
  FDatabaseData = SessionDatabaseData();
  if (!FDatabaseData) throw EDVEException(12451, u"Nil pointer occured");
  return *FDatabaseData;
}

TDVETableData* TDVELocalCursor::HeldTableData(TDVETableData* table) {
  // Non-disk table objects are not freed by their holds: only a disk
  // cursor gives its hold back.
  FHoldsTableData = table && IsDiskCursor();
  return table;
}

void TDVELocalCursor::LetGoTableData(TDVETableData* table) {
  if (!table) return;
  if (std::exchange(FHoldsTableData, false)) {
    FDatabaseData->LetGoTableData(table);
  } else {
    table->FreeIfNoSessionsConnected();
  }
}

TDVETableData* TDVELocalCursor::TableDataForOperation(bool createFresh) {
  TDVEDatabaseData& db = TakeSessionDatabaseData();
  if (!IsDiskCursor()) return FTableData = db.FindTableData(*this);
  return FTableData = HeldTableData(createFresh ? db.CreateTableData(*this) : db.FindOrCreateTableData(*this));
}

void TDVELocalCursor::ReleaseOperationTableData() {
  // A table object that opens the table for its operation marks the cursor
  // open; the operation leaves it closed.
  IsOpen = false;
  TDVETableData* table = std::exchange(FTableData, nullptr);
  // Another cursor may still have the disk table open: it goes only when
  // nothing uses it.
  if (table && IsDiskCursor()) LetGoTableData(table);
}

// ---- Tables ----

void TDVELocalCursor::CreateTable(TDVEFieldDefs* fieldDefs, TDVEIndexDefs* indexDefs,
                                  TDVEConstraintDefs* constraintDefs) {
  CloseTable();
  TDVEDatabaseData& db = TakeSessionDatabaseData();
  if (!IsDiskCursor() && db.FindTableData(*this)) DeleteTable(false);
  FTableData = HeldTableData(FDatabaseData->FindOrCreateTableData(*this));
  if (!FTableData) throw EDVEException(10523, u"Nil pointer occured");
  if (indexDefs)
    for (int32_t i = 0; i < indexDefs->GetCount(); ++i) indexDefs->GetIndexDef(i)->RootPageNo = -1;
  FTableData->CreateTable(*this, fieldDefs, indexDefs, constraintDefs);
}

void TDVELocalCursor::DeleteTable(bool cascade) {
  CheckNoTransaction(10838);
  CloseTable();
  TDVETableData* table = TableDataForOperation(true);
  if (!table) {
    if (!FDatabaseData->InMemory()) throw EDVEException(10027, kTableNotFound, {TableName});
    FDatabaseData->DropView(*Session, TableName, cascade);
    return;
  }
  {
    platform::TOnFailure onFailure([&] {
      // The disk table object was made for this call only.
      if (IsDiskCursor()) DVECleanUpAfterError([&] { ReleaseOperationTableData(); });
    });
    table->DeleteTable(Session, cascade, false);
  }
  FTableData = nullptr;
  FHoldsTableData = false;
  FDatabaseData->FreeTableData(table);
}

void TDVELocalCursor::EmptyTable() {
  CloseTable();
  TDVETableData* table = TableDataForOperation(false);
  if (!table) throw EDVEException(10073, kTableNotFound, {TableName});
  {
    platform::TOnFailure onFailure([&] { ReleaseOperationTableData(); });
    table->EmptyTable(*this, false);
  }
  ReleaseOperationTableData();
}

void TDVELocalCursor::RenameTable(const std::u16string& newTableName) {
  CheckNoTransaction(10839);
  CloseTable();
  TDVETableData* table = TableDataForOperation(false);
  if (!table) throw EDVEException(10151, kTableNotFound, {TableName});
  {
    platform::TOnFailure onFailure([&] { ReleaseOperationTableData(); });
    table->RenameTable(*this, newTableName);
  }
  TableName = newTableName;
  ReleaseOperationTableData();
}

void TDVELocalCursor::RenameField(const std::u16string& fieldName, const std::u16string& newFieldName) {
  CheckNoTransaction(11165);
  CloseTable();
  TDVETableData* table = TableDataForOperation(true);
  if (!table) throw EDVEException(11166, kTableNotFound, {TableName});
  std::exception_ptr failure;
  try {
    table->OpenTable(*this);
    try {
      table->RenameField(*this, fieldName, newFieldName);
    } catch (...) {
      // Kept and raised once the rest is released.
      failure = std::current_exception();
    }
    // Closed again whether the rename went through or not.
    if (failure) {
      DVECleanUpAfterError([&] { table->CloseTable(*this); });
    } else {
      table->CloseTable(*this);
    }
  } catch (...) {
    // Kept and raised once the rest is released.
    if (!failure) failure = std::current_exception();
  }
  if (failure) {
    DVECleanUpAfterError([&] { ReleaseOperationTableData(); });
    std::rethrow_exception(failure);
  }
  ReleaseOperationTableData();
}

void TDVELocalCursor::AddForeignKey(TDVEConstraintDefForeignKey& constraintDef) {
  if (!FTableData) throw EDVEException(11582, kTableNotFound, {TableName});
  if (!Exclusive) throw EDVEException(11583, kNotExclusive, {TableName});
  FTableData->AddForeignKey(*this, constraintDef);
}

void TDVELocalCursor::DeleteConstraint(const std::u16string& name, bool cascade, bool fkPartialDelete) {
  if (!FTableData) throw EDVEException(11484, kTableNotFound, {TableName});
  if (!Exclusive) throw EDVEException(11486, kNotExclusive, {TableName});
  FTableData->DeleteConstraint(*this, name, cascade, fkPartialDelete);
}

void TDVELocalCursor::LoadTableFromStream(TDVEStream& stream) {
  CreateTableStarted = true;
  platform::TScopeExit endCreate([&flag = CreateTableStarted] { flag = false; });
  TDVEDatabaseData& db = TakeSessionDatabaseData();
  if (!Temporary) TableName = TDVEMemoryTableData::ReadTableNameFromStream(stream);
  if (db.FindTableData(*this)) DeleteTable(true);
  FTableData = HeldTableData(db.FindOrCreateTableData(*this));
  if (!FTableData) throw EDVEException(10154, kTableNotFound, {TableName});
  {
    platform::TOnFailure onFailure([&] {
      TDVETableData* table = std::exchange(FTableData, nullptr);
      FHoldsTableData = false;
      DVECleanUpAfterError([&] { db.FreeTableData(table); });
    });
    FTableData->LoadTableFromStream(*this, stream);
  }
  TableName = FTableData->TableName();
  if (std::exchange(FHoldsTableData, false)) db.LetGoTableData(FTableData);
  FTableData = nullptr;
}

void TDVELocalCursor::SaveTableToStream(TDVEStream& stream, TDVECompressionAlgorithm compressionAlgorithm,
                                        uint8_t compressionMode, int32_t blockSize, bool skipCheckIsTableOpened,
                                        bool doNotCloseTable) {
  if (!Session) throw EDVEException(11762, u"Nil pointer occured");
  FDatabaseData = SessionDatabaseData();
  if (!FDatabaseData)
    throw EDVEException(11761,
                        u"DatabaseData not found. DatabaseName = %s, DatabaseFileName = %s, DatabaseFileNameUnicode = "
                        u"%s, InMemory = %s, Temporary = %s",
                        {Session->DatabaseName, Session->DatabaseFileName, Session->DatabaseFileNameUnicode,
                         Session->InMemory ? u"True" : u"False", Session->Temporary ? u"True" : u"False"});
  FTableData = FDatabaseData->FindTableData(*this);
  if (!FTableData) throw EDVEException(10154, kTableNotFound, {TableName});
  FTableData->SaveTableToStream(stream, compressionAlgorithm, compressionMode, blockSize, skipCheckIsTableOpened);
  if (!doNotCloseTable) {
    // Only a cursor that has the table open is registered with it.
    if (IsOpen) FTableData->CloseTable(*this);
    FTableData = nullptr;
    IsOpen = false;
  }
}

std::u16string TDVELocalCursor::ExportTableToSQL(const TDVESQLExportChoices& choices) {
  std::u16string result;
  std::u16string foreignKeys;
  DVEExportObjectToSQL(*this, result, foreignKeys, choices);
  if (choices.ExportForeignKeys) result += foreignKeys;
  return result;
}

// ---- Opening and closing ----

void TDVELocalCursor::OpenTableByFieldDefs(TDVEFieldDefs* fieldDefs, TDVEIndexDefs* indexDefs,
                                           TDVEConstraintDefs* constraintDefs) {
  if (IsView) return;
  FreeSavedPosition();
  if (IsOpen) return;
  TDVEDatabaseData& db = TakeSessionDatabaseData();
  FTableData = IsDiskCursor() ? HeldTableData(db.FindOrCreateTableData(*this)) : db.FindTableData(*this);
  const bool withFields = fieldDefs && fieldDefs->GetCount() > 0;
  const bool create = InMemory && withFields && !FTableData;
  if (!FTableData) {
    if (!create && !db.TableExists(*Session, TableName))
      throw EDVEException(12434, u"Table '%s' does not exist", {TableName});
    FTableData = HeldTableData(db.CreateTableData(*this));
    if (create) {
      platform::TOnFailure onFailure([&] {
        TDVETableData* table = std::exchange(FTableData, nullptr);
        FHoldsTableData = false;
        DVECleanUpAfterError([&] { db.FreeTableData(table); });
      });
      FTableData->CreateTable(*this, fieldDefs, indexDefs, constraintDefs);
    }
  }
  {
    platform::TOnFailure onFailure([&] {
      IsOpen = false;
      DVECleanUpAfterError([&] { ReleaseOperationTableData(); });
      FTableData = nullptr;
    });
    FTableData->OpenTable(*this);
  }
  if (InMemory && withFields && IsDesignMode && TableDefinitionsDiffer(fieldDefs, indexDefs, constraintDefs) &&
      FTableData->InternalGetRecordCount() == 0) {
    platform::TOnFailure onFailure([&] {
      IsOpen = false;
      TDVETableData* table = std::exchange(FTableData, nullptr);
      FHoldsTableData = false;
      DVECleanUpAfterError([&] { db.FreeTableData(table); });
    });
    FTableData->CloseTable(*this);
    FTableData->CreateTable(*this, fieldDefs, indexDefs, constraintDefs);
    FTableData->OpenTable(*this);
  }
  FinishOpening();
  FDoNotCloseTable = false;
}

void TDVELocalCursor::OpenTable(TDVETableData* aTableData) {
  if (IsView) return;
  FreeSavedPosition();
  FTableData = aTableData;
  FHoldsTableData = false;
  InternalFirst();
  RefreshKeyDefinitions();
  ClearBLOBStreams(false);
  FBLOBStreamListMade = true;
  InternalInitFieldDefs();
  RecordBitmap = std::make_unique<TDVERecordBitmap>(FTableData);
  IsOpen = true;
  FDoNotCloseTable = true;
}

void TDVELocalCursor::FinishOpening() {
  InternalFirst();
  ClearBLOBStreams(false);
  FBLOBStreamListMade = true;
  RecordBitmap.reset();
  RecordBitmap = std::make_unique<TDVERecordBitmap>(FTableData);
  IsOpen = true;
}

void TDVELocalCursor::CloseTable() {
  // Pages held for the next read go back while their table is there.
  KeepPagesAcrossReads = false;
  KeptPages.reset();
  FreeSavedPosition();
  FTempRecordBuffer.Free();
  // The cursor ends up closed even when the table object refuses to let go;
  // its error is raised afterwards.
  std::exception_ptr failure;
  FClosedTemporaryTable = false;
  if (TDVETableData* table = FTableData) {
    try {
      // A table object held between table-level operations never had this
      // cursor registered.
      // A temporary table frees itself when its last cursor leaves: it is
      // not touched after its close, whatever the cursor was told it is.
      const bool temporaryTable = table->Temporary();
      if (!FDoNotCloseTable && IsOpen) {
        FClosedTemporaryTable = temporaryTable;
        table->CloseTable(*this);
      }
      if (!Temporary && !temporaryTable) LetGoTableData(table);
    } catch (...) {
      // Kept and raised once the rest is released.
      failure = std::current_exception();
    }
    // A close that failed still gives the hold back.
    if (FHoldsTableData) DVECleanUpAfterError([&] { LetGoTableData(table); });
    FTableData = nullptr;
  }
  RecordBitmap.reset();
  FilterExpression.reset();
  SQLFilterExpression.reset();
  OwnFilterExpressions.clear();
  FieldDefs.reset();
  if (!FSettingProjection) VisibleFieldDefs.reset();
  IndexDefs.reset();
  try {
    ClearBLOBStreams(false);
  } catch (...) {
    // Kept and raised once the rest is released.
    if (!failure) failure = std::current_exception();
  }
  BLOBStreams.clear();
  FBLOBStreamListMade = false;
  ConstraintDefs.reset();
  if (IsClientCursor && Temporary && FClosedTemporaryTable) {
    // Such a cursor owns the session made for it.
    std::unique_ptr<TDVEBaseSession> owned(std::exchange(Session, nullptr));
  }
  IsOpen = false;
  if (failure) std::rethrow_exception(failure);
}

void TDVELocalCursor::FreeSavedPosition() {
  FreePosition(FSavedPosition);
  FreeRecordBuffer(FSavedRecordBuffer);
}

}  // namespace dve

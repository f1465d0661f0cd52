/*
 * Implements in-memory tables and the database object that holds them together with its views.
 * Most structural changes of a table run through CommittedChange: when the body succeeds, the
 * cached index pages are applied and then the rows' undo log is committed, and when it fails the
 * rows are undone and the cached pages dropped. Rows sit in the record manager's slot array, so a
 * record id is a slot number in PageNo with PageItemNo 0, while index pages pass through FCache to
 * FPageManager. Undoing a row therefore also has to step its index keys, using a cursor picked by
 * KeyCursor. On the database side, tables and views share one set of names, and FThreadSync guards
 * the view list and name lookups.
 */
#include "engine/storage/DVEMemEngine.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEStoredFunctions.h"
#include "engine/storage/DVETableLockManager.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

// The session id of the table's own work that no connected session has.
constexpr int32_t kInternalSessionID = 0;

// Both names are upper-cased first, so "Orders" and "ORDERS" are the same table. FindLoadedTable
// relies on this as the final test after its checksum match.
bool SameName(const std::u16string& a, const std::u16string& b) {
  return platform::UpperCaseWide(a) == platform::UpperCaseWide(b);
}

// A cursor of no dataset, for the index steps of an undo when the session
// has no cursor of the table open any more (the statements of a transaction
// close theirs before it ends). The index steps read only its session,
// record id and buffers; nothing else of a cursor is ever asked of it.
class TKeyStepCursor final : public TDVECursor {
 public:
  // The session is only borrowed, so it has to outlive the cursor.
  explicit TKeyStepCursor(TDVEBaseSession* session) { Session = session; }

  void CreateTable(TDVEFieldDefs*, TDVEIndexDefs*, TDVEConstraintDefs*) override { NoDataset(); }
  void DeleteTable(bool) override { NoDataset(); }
  void EmptyTable() override { NoDataset(); }
  void RenameTable(const std::u16string&) override { NoDataset(); }
  bool RepairTable(std::string&, TDVEBaseSession*, TDVEConstraintDefs*) override { NoDataset(); }
  void AddForeignKey(TDVEConstraintDefForeignKey&) override { NoDataset(); }
  void DeleteConstraint(const std::u16string&, bool, bool) override { NoDataset(); }
  void LoadTableFromStream(TDVEStream&) override { NoDataset(); }
  void SaveTableToStream(TDVEStream&, TDVECompressionAlgorithm, uint8_t, int32_t, bool, bool) override { NoDataset(); }
  std::u16string ExportTableToSQL(const TDVESQLExportChoices&) override { NoDataset(); }
  void InternalInitFieldDefs() override { NoDataset(); }
  void OpenTableByFieldDefs(TDVEFieldDefs*, TDVEIndexDefs*, TDVEConstraintDefs*) override { NoDataset(); }
  void CloseTable() override { NoDataset(); }
  void AddIndex(TDVEIndexDef&) override { NoDataset(); }
  void DeleteIndex(const std::u16string&) override { NoDataset(); }
  void DeleteAllIndexes() override { NoDataset(); }
  std::u16string FindIndex(TDVEWideStringList&, TDVEWideStringList&, TDVEWideStringList&) override { NoDataset(); }
  // These two questions about the kind of table are the only overrides that answer; all the others
  // throw through NoDataset.
  bool IsTemporaryTable() override { return false; }
  bool IsMemoryTable() override { return true; }
  bool IsRecordExists() override { NoDataset(); }
  int64_t GetRecordCount() override { NoDataset(); }
  TDVEGetRecordResult GetRecordBuffer(TDVEGetRecordMode) override { NoDataset(); }
  void SetRecNo(int64_t) override { NoDataset(); }
  int64_t GetRecNo() override { NoDataset(); }
  void InternalEdit() override { NoDataset(); }
  void InternalCancel(bool) override { NoDataset(); }
  void InternalPost(bool) override { NoDataset(); }
  void InternalDelete() override { NoDataset(); }
  void DeleteVisibleRecords() override { NoDataset(); }
  void UpdateVisibleRecords(TDVEWideStringList&, std::span<TDVEVariant* const>, bool) override { NoDataset(); }
  void DisableRecordBitmap() override { NoDataset(); }
  void ApplyProjection(TDVEWideStringList&, TDVEWideStringList&) override { NoDataset(); }
  void ActivateFilters(const std::u16string&, bool, bool) override { NoDataset(); }
  void DeactivateFilters() override { NoDataset(); }
  bool Locate(const std::u16string&, const platform::Variant&, bool, bool) override { NoDataset(); }
  bool FindKey(TDVESearchCondition) override { NoDataset(); }
  void ResetRange() override { NoDataset(); }
  void ApplyRange(uint8_t*, uint8_t*, int32_t, int32_t, bool, bool) override { NoDataset(); }
  std::unique_ptr<TDVEBaseExpression> SetSQLFilter(std::unique_ptr<TDVEBaseExpression>) override { NoDataset(); }
  TDVEStream* InternalCreateBlobStream(bool, int32_t, TDVEBLOBOpenMode) override { NoDataset(); }
  void InternalCloseBLOB(int32_t) override { NoDataset(); }
  void ClearBLOBStreams(bool) override { NoDataset(); }
  int64_t LastAutoincValue(int32_t) override { NoDataset(); }
  void SetLastAutoincValue(int64_t, int32_t) override { NoDataset(); }
  TDVETableState GetTableState() override { NoDataset(); }
  void LockTable(bool) override { NoDataset(); }
  void UnlockTable(bool) override { NoDataset(); }

 private:
  // The noreturn mark is what lets overrides with a result, such as GetRecNo, consist of this call
  // alone without a return statement.
  [[noreturn]] static void NoDataset() {
    throw std::logic_error("an operation of a dataset asked of the undo's key cursor");
  }
};

}  // namespace

// ---- TDVEMemoryTableData ----

TDVEMemoryTableData::TDVEMemoryTableData(TDVEDatabaseData* aDatabaseData, int32_t allocRecordsBy)
    : TDVEAdvancedTableData(aDatabaseData),
      FAllocRecordsBy(allocRecordsBy),
      FPageManager(std::make_unique<TDVEMemoryPageManager>()) {
  // The cache keeps a pointer to the page manager, which therefore has to exist first and be
  // destroyed last; the destructor resets them in that order.
  FCache = std::make_unique<TDVETableCache>(FPageManager.get(), &FPageManager->Cache());
  FInMemory = true;
  FTemporary = false;
  FLockManager = std::make_unique<TDVETableLockManager>(this, false);
}

TDVEMemoryTableData::~TDVEMemoryTableData() {
  // Cursors still on the table let go of it first.
  const std::vector<TDVECursor*> cursors = FCursorList;
  // The loop walks a copy of the list, because closing a cursor can take it out of FCursorList
  // while the loop is running.
  for (TDVECursor* cursor : cursors) {
    DVECleanUpInDestructor([&] { cursor->CloseTable(); });
  }
  // This needs the record, index and cache managers alive, so it has to come before the resets
  // below.
  ReleaseStorage();
  // Everything that refers to the page manager goes before it.
  FIndexManager.reset();
  FRecordManager.reset();
  FCache.reset();
  FLockManager.reset();
  FPageManager.reset();
}

// Runs its steps independently: a failure in one marks the store suspect and the next step still
// runs. The undo log is closed first, then indexes, rows and cached pages go, in that order.
void TDVEMemoryTableData::ReleaseStorage() noexcept {
  // What cannot be released stays allocated in the table's store, which is
  // then suspect.
  TDVESuspectMark& suspect = FPageManager->Suspect();
  // Nothing is undone any more: held-back values go with the rows.
  if (TDVEMemoryRecordManager* records = MemoryRecordManager()) {
    // With logging still on, EmptyRecords below would only defer the BLOB values into the log
    // again instead of releasing them.
    records->SetUndoLogging(false);
    records->CommitUndo(suspect);
  }
  DVEBestEffort(suspect, [&] {
    if (FIndexManager && FIndexManager->IndexDefs().GetCount() > 0) FIndexManager->DropAllIndexes(kInternalSessionID);
  });
  DVEBestEffort(suspect, [&] {
    if (FRecordManager) EmptyRecords(kInternalSessionID);
  });
  if (!DVEBestEffort(suspect, [&] {
        if (FCache && FCache->IsModifying()) FCache->ApplyChanges(FTableState.TableState, dbstNone, 0);
      }))
    CancelCacheChanges();
}

// Null when the table belongs to another kind of database, so callers test the result before using
// it.
TDVEMemoryDatabaseData* TDVEMemoryTableData::MemoryDatabase() const {
  return dynamic_cast<TDVEMemoryDatabaseData*>(FDatabaseData);
}

// The cast is unchecked and rests on CreateRecordManager being the place that fills
// FRecordManager. The result is null until that has run, which callers have to allow for.
TDVEMemoryRecordManager* TDVEMemoryTableData::MemoryRecordManager() const {
  return static_cast<TDVEMemoryRecordManager*>(FRecordManager.get());
}

// The pages go first and the row log last. If ApplyChanges throws, the log is still complete and
// CancelCacheChanges can bring the rows back; with the order reversed, the rows would already be
// final.
void TDVEMemoryTableData::ApplyCacheChanges() {
  if (FCache->IsModifying()) FCache->ApplyChanges(FTableState.TableState, dbstNone, 0);
  CommitRowChanges();
}

// Rows are undone before the cache is cancelled, because putting their keys back works on index
// pages too. Each step has its own guard, so a failed row undo does not stop the cached changes
// from being dropped.
void TDVEMemoryTableData::CancelCacheChanges() noexcept {
  // Only after a failure, which is raised or recorded already.
  DVECleanUpAfterError([&] { UndoRowChanges(0); });
  DVECleanUpAfterError([&] {
    if (FCache) FCache->CancelChanges();
  });
}

// Turns logging on and returns the current end of the log, to be passed to UndoRowChanges later.
// Logging stays on until CommitRowChanges or an undo back to mark 0. Without a record manager the
// mark is 0.
size_t TDVEMemoryTableData::RowUndoMark() {
  TDVEMemoryRecordManager* records = MemoryRecordManager();
  if (!records) return 0;
  records->SetUndoLogging(true);
  return records->UndoMark();
}

// Picks the cursor for index steps in order of preference: the one emptying the table, an open
// cursor of the active session, any open cursor with a session if no session is active, and last a
// TKeyStepCursor for the transaction session. For example, if session 7 is active and only session
// 3 has a cursor open, that cursor is passed over, and the result is null unless 7 is the
// transaction session.
TDVECursor* TDVEMemoryTableData::KeyCursor() {
  // A table being emptied has no open cursor: the emptying one steps.
  if (FEmptyingCursor) return FEmptyingCursor;
  // The index steps run for the session whose change is undone.
  const int32_t active = FCache ? FCache->ActiveSessionID() : -1;
  TDVECursor* any = nullptr;
  for (TDVECursor* c : FCursorList) {
    if (!c->Session) continue;
    if (c->Session->SessionID == active) return c;
    if (!any) any = c;
  }
  if (active == -1 && any) return any;
  if (FTransactionSession && (active == -1 || active == FTransactionSession->SessionID)) {
    // This destroys the previous key-step cursor, so a pointer from an earlier call must not be
    // kept.
    FKeyStepCursor = std::make_unique<TKeyStepCursor>(FTransactionSession);
    return FKeyStepCursor.get();
  }
  return nullptr;
}

// Takes log entries back until the log has shrunk to mark, bringing the index keys of each
// affected row along. Without a cursor, which includes a table without indexes, only the rows
// themselves are restored.
void TDVEMemoryTableData::UndoRowChanges(size_t mark) {
  TDVEMemoryRecordManager* records = MemoryRecordManager();
  if (!records) return;
  // The rows' index pages live in the store itself: their keys are put back
  // step by step with the rows.
  TDVECursor* cursor = FIndexManager && FIndexManager->IndexDefs().GetCount() > 0 ? KeyCursor() : nullptr;
  const size_t rowSize = static_cast<size_t>(GetRecordBufferSize());
  while (records->UndoMark() > mark) {
    // One entry is undone per pass, newest first. With five entries and mark 3, the first pass
    // undoes to 4 and the second to 3, so each key step sees exactly the row state that belongs to
    // it.
    const size_t before = records->UndoMark() - 1;
    const TDVEMemoryRowUndo& entry = records->LastUndo();
    if (!cursor || entry.Kind == TDVEMemoryRowUndo::rukRelease) {
      records->UndoTo(before, FPageManager->Suspect());
    } else if (entry.Kind == TDVEMemoryRowUndo::rukSlot) {
      // The slot is copied out because UndoTo removes the entry that the reference points to.
      const int32_t slot = entry.Slot;
      std::vector<uint8_t> current;
      // The present row is saved before UndoTo overwrites the slot, since the key step needs both
      // the old and the new image. A null image means no row: undoing an insert passes the saved
      // row and null, so its keys go; undoing a delete passes null and the restored row, so its
      // keys come back; undoing an update passes both.
      if (!records->IsSlotDeleted(slot)) current.assign(records->SlotBuffer(slot), records->SlotBuffer(slot) + rowSize);
      records->UndoTo(before, FPageManager->Suspect());
      SyncRecordKeys(*cursor, {slot, 0}, current.empty() ? nullptr : current.data(),
                     records->IsSlotDeleted(slot) ? nullptr : records->SlotBuffer(slot));
    } else {
      // The remaining kind concerns the whole slot array rather than one slot, so after the undo
      // every live row is synced with no old image, as if newly added.
      records->UndoTo(before, FPageManager->Suspect());
      // The count is tested first so that the first and last slot are asked for only when there
      // are rows.
      if (records->GetRecordCount() > 0)
        for (int32_t slot = records->FirstRecordID(); slot <= records->LastRecordID(); ++slot)
          if (!records->IsSlotDeleted(slot)) SyncRecordKeys(*cursor, {slot, 0}, nullptr, records->SlotBuffer(slot));
    }
  }
  // Only a full undo ends the log and writes the pages. After a partial one the surrounding change
  // is still running, so logging stays on and the page changes remain in the cache for its own
  // commit or rollback.
  if (mark == 0) {
    records->SetUndoLogging(false);
    // What the keys' undo wrote is the table's state again.
    if (FCache && FCache->IsModifying()) FCache->ApplyChanges(FTableState.TableState, dbstNone, 0);
  }
}

// After this the rows can no longer be undone. CommitUndo gives up the BLOB values that were held
// back, and later calls of ClearBLOBFieldInRecordBuffer release values at once again.
void TDVEMemoryTableData::CommitRowChanges() {
  TDVEMemoryRecordManager* records = MemoryRecordManager();
  if (!records) return;
  records->SetUndoLogging(false);
  records->CommitUndo(FPageManager->Suspect());
}

// Holds a value back only if logging is on and the field is a non-null BLOB without the modified
// marker. Everything else falls through to the base, which releases it immediately; a value with
// the marker is not part of a stored row, so no undo needs it.
void TDVEMemoryTableData::ClearBLOBFieldInRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo) {
  TDVEMemoryRecordManager* records = MemoryRecordManager();
  if (records && records->UndoLogging() && recordBuffer && FBLOBFieldsPresent && FFieldManager) {
    const TDVEFieldDefs& defs = FFieldManager->FieldDefs();
    if (fieldNo >= 0 && fieldNo < defs.GetCount()) {
      const TDVEFieldDef& f = *defs.GetDef(fieldNo);
      // A stored row's value (no modified marker) may come back with its row.
      if (IsBLOBBaseFieldType(f.BaseFieldType) && !DVEIsFieldNull(recordBuffer, fieldNo) &&
          !IsBLOBModified(recordBuffer, f)) {
        // The release has to be recorded before the field is made NULL, while the buffer still
        // shows the value that is being given up.
        records->DeferBLOBRelease(recordBuffer, fieldNo);
        DVESetFieldNull(recordBuffer, fieldNo, true);
        return;
      }
    }
  }
  TDVETableData::ClearBLOBFieldInRecordBuffer(recordBuffer, fieldNo);
}

// Null stands both for a table without BLOB fields and for one whose field manager does not exist
// yet.
const TDVEFieldDefs* TDVEMemoryTableData::BLOBFieldDefs() {
  return FBLOBFieldsPresent && FFieldManager ? &FFieldManager->FieldDefs() : nullptr;
}

void TDVEMemoryTableData::CreateRecordManager() {
  // The old manager goes before the new one is built. If building fails the table has none, a
  // state that users of MemoryRecordManager test for.
  FRecordManager.reset();
  // The row size is fixed at this point, so the fields must be set up beforehand.
  FRecordManager = std::make_unique<TDVEMemoryRecordManager>(this, GetRecordBufferSize(), FAllocRecordsBy);
}

void TDVEMemoryTableData::CreateTable(TDVECursor& cursor, TDVEFieldDefs* fieldDefs, TDVEIndexDefs* indexDefs,
                                      TDVEConstraintDefs* constraintDefs) {
  if (!fieldDefs) throw EDVEException(12401, u"Nil pointer occured");
  if (fieldDefs->GetCount() == 0) throw EDVEException(11989, u"Error creating table - no fields were specified");
  SetTableName(cursor.TableName);
  // Empty sets stand in for null index or constraint definitions, so both managers are created in
  // either case.
  TDVEIndexDefs noIndexes;
  TDVEConstraintDefs noConstraints;
  CreateSequenceManager();
  CreateFieldManager(*fieldDefs);
  CreateIndexManager(indexDefs ? *indexDefs : noIndexes);
  CreateConstraintManager(constraintDefs ? *constraintDefs : noConstraints);
  CreateAutoincSequences();
  if (FConstraintManager->ForeignKeysExists()) LinkForeignKeys(cursor);
  // This has to follow CreateFieldManager, because the record manager takes its row size from the
  // fields.
  CreateRecordManager();
  InitCursorRecordSizes(cursor);
  FComment = cursor.Comment;
  FCreationDate = platform::Now();
}

void TDVEMemoryTableData::DeleteTable(TDVEBaseSession* session, bool cascade, bool designMode) {
  // A view of this name ends the call here, before the session is checked or any lock is taken.
  // Without cascade, a view that uses the name raises 12626 instead, and the table stays
  // untouched.
  if (TDVEMemoryDatabaseData* db = MemoryDatabase(); db && db->CheckDeleteTableOrView(FTableName, cascade)) return;
  if (!session) throw EDVEException(11885, u"Nil pointer occured");
  const int32_t sessionID = session->SessionID;
  TDVEAnsweredLockGuard tableLock(
      [&] { return TryToLockTableX(sessionID); }, [&] { return TryToUnlockTableX(sessionID); },
      [&] { return EDVEException(11893, u"Error - table '%s' is not opened in exclusive mode", {FTableName}); });
  {
    // The inner block ends before the table lock is given up, so trouble with the unlock cannot
    // trigger a rollback of a delete that is already committed.
    platform::TOnFailure onFailure([&] { CancelCacheChanges(); });
    TDVETableData::DeleteTable(session, cascade, designMode);
    if (FIndexManager && FIndexManager->IndexDefs().GetCount() > 0) FIndexManager->DropAllIndexes(sessionID);
    EmptyRecords(sessionID);
    ApplyCacheChanges();
  }
  FPageManager->NoteRelease(tableLock.Unlock(), u"The table lock");
}

void TDVEMemoryTableData::EmptyTable(TDVECursor& cursor, bool skipFKCheck) {
  if (!skipFKCheck && FConstraintManager && FConstraintManager->ConstraintDefs().ForeignKeysActionsDeleteExists())
    throw EDVEException(11494,
                        u"Cannot empty table '%s' - foreign key(s) with delete action referencing this table exists",
                        {FTableName});
  // One change: the rows go under the undo log before the indexes, so that
  // an index that cannot be emptied gets the rows back and, through the
  // emptying cursor, their keys in every index.
  FEmptyingCursor = &cursor;
  // Declared outside CommittedChange so that the cursor is still set while a failed change is
  // undone; KeyCursor needs it then. It is cleared on success and on failure alike.
  platform::TScopeExit reset([&cursor = FEmptyingCursor] { cursor = nullptr; });
  CommittedChange([&] {
    // The mark itself is not needed; the call turns logging on before the first row goes, which
    // sends EmptyRecords down its deferring path.
    RowUndoMark();
    // The guards, then EmptyAllIndexes, which empties the rows first here.
    TDVETableData::EmptyTable(cursor, skipFKCheck);
    // Done inside the change, because the commit that follows hands FTableState.TableState to the
    // cache.
    IncrementTableState(ltoEmpty);
  });
}

void TDVEMemoryTableData::RenameTable(TDVECursor& cursor, const std::u16string& newTableName) {
  TDVEMemoryDatabaseData* db = MemoryDatabase();
  // Without a session only the views can be checked for the new name, since looking up tables
  // needs one.
  const bool taken =
      db && (db->ViewExists(newTableName) || (cursor.Session && db->TableExists(*cursor.Session, newTableName)));
  if (taken)
    throw EDVEException(11491, u"Cannot rename table '%s' to '%s' - table with such name already exists",
                        {FTableName, newTableName});
  TDVETableData::RenameTable(cursor, newTableName);
}

void TDVEMemoryTableData::DeleteConstraint(TDVECursor& cursor, const std::u16string& name, bool cascade,
                                           bool fkPartialDelete) {
  // Taken outside CommittedChange, so that the commit or the rollback also runs under the lock.
  // The index methods below do the same.
  TDVELockGuard guard(*FThreadSync, true);
  CommittedChange([&] { TDVETableData::DeleteConstraint(cursor, name, cascade, fkPartialDelete); });
}

void TDVEMemoryTableData::OpenTable(TDVECursor& cursor) {
  SetTableName(cursor.TableName);
  // A cursor without a session gets -1, and the lock function below then answers false, so the
  // open ends with error 11912 or 11913.
  const int32_t sessionID = cursor.Session ? cursor.Session->SessionID : -1;
  const bool exclusive = cursor.Exclusive;
  // Held by the cursor once it is open; given back when the open fails.
  TDVEAnsweredLockGuard tableLock(
      [&] { return cursor.Session && (exclusive ? TryToLockTableX(sessionID) : TryToLockTableIS(sessionID)); },
      [&] { return exclusive ? TryToUnlockTableX(sessionID) : TryToUnlockTableIS(sessionID); },
      [&] {
        return EDVEException(exclusive ? 11912 : 11913,
                             u"Error - cannot lock table in '%s' mode, table name = '%s', SessionID = %d",
                             {exclusive ? u"X" : u"IS", FTableName, sessionID});
      });
  {
    TDVELockGuard guard(*FCursorListThreadSync, true);
    TDVETableData::OpenTable(cursor);
  }
  // Reached only when the base open succeeded; an exception before it lets the guard give the lock
  // back. From here on CloseTable is responsible for the release.
  tableLock.Keep();
  if (exclusive) FExclusive = true;
  FIsTableOpened = true;
}

// Tries the unlock, then unregisters the cursor and clears the shared pages whatever the outcome,
// and only then raises an unlock error. An unlock that merely answers false is passed to
// NoteRelease instead.
void TDVEMemoryTableData::CloseTable(TDVECursor& cursor) {
  // A lock that cannot be released must not keep the cursor registered.
  std::exception_ptr unlockFailure;
  bool released = true;
  if (cursor.Session) {
    try {
      const int32_t sessionID = cursor.Session->SessionID;
      // The mode must match the one OpenTable locked with, so Exclusive must not change while the
      // cursor is open.
      released = cursor.Exclusive ? TryToUnlockTableX(sessionID) : TryToUnlockTableIS(sessionID);
    } catch (...) {
      unlockFailure = std::current_exception();
    }
  }
  {
    TDVELockGuard guard(*FCursorListThreadSync, true);
    TDVETableData::CloseTable(cursor);
    if (FCursorList.empty()) FIsTableOpened = false;
  }
  FCache->ClearAllSharedPages();
  if (unlockFailure) std::rethrow_exception(unlockFailure);
  FPageManager->NoteRelease(released, u"The table lock");
}

void TDVEMemoryTableData::AddIndex(TDVEIndexDef& indexDef, TDVECursor& cursor) {
  // The table lock comes before the cursor list lock, here and in DeleteIndex. Keep this order in
  // new code that needs both, or two threads could block each other.
  TDVELockGuard tableGuard(*FThreadSync, true);
  TDVELockGuard listGuard(*FCursorListThreadSync, true);
  CommittedChange([&] { TDVETableData::AddIndex(indexDef, cursor); });
}

void TDVEMemoryTableData::DeleteIndex(int32_t indexID, TDVECursor& cursor) {
  TDVELockGuard tableGuard(*FThreadSync, true);
  TDVELockGuard listGuard(*FCursorListThreadSync, true);
  CommittedChange([&] { TDVETableData::DeleteIndex(indexID, cursor); });
}

void TDVEMemoryTableData::EmptyIndex(int32_t indexID, int32_t sessionID) {
  TDVELockGuard guard(*FThreadSync, true);
  CommittedChange([&] { TDVETableData::EmptyIndex(indexID, sessionID); });
}

void TDVEMemoryTableData::DeleteAllIndexes(TDVECursor& cursor) {
  TDVELockGuard guard(*FThreadSync, true);
  CommittedChange([&] { TDVETableData::DeleteAllIndexes(cursor); });
}

// Works in two ways. On its own it empties just the indexes and commits that as one change; during
// EmptyTable it empties the rows as well and leaves the commit to the caller.
void TDVEMemoryTableData::EmptyAllIndexes(int32_t sessionID) {
  TDVELockGuard guard(*FThreadSync, true);
  // A nested commit here would close the undo log too early, and a failure later in EmptyTable
  // could not bring the rows back.
  if (FEmptyingCursor) {
    // Inside EmptyTable's change, which commits both.
    EmptyRecords(sessionID);
    TDVETableData::EmptyAllIndexes(sessionID);
    return;
  }
  CommittedChange([&] { TDVETableData::EmptyAllIndexes(sessionID); });
}

// In bitmaps the record number is the slot itself, so 42 becomes the id with PageNo 42 and
// PageItemNo 0. This is the reverse of GetBitmapRecNoByRecordID and must stay so.
TDVERecordID TDVEMemoryTableData::GetRecordIDByBitmapRecNo(int64_t recordNo) {
  TDVERecordID id;
  id.PageNo = static_cast<int32_t>(recordNo);
  id.PageItemNo = 0;
  return id;
}

// Comparing PageNo is enough, as the ids built here have PageItemNo 0. Slots 5 and 3 give 1, 3 and
// 5 give -1.
int TDVEMemoryTableData::CompareRecordID(const TDVERecordID& recordID1, const TDVERecordID& recordID2) {
  if (recordID1.PageNo == recordID2.PageNo) return 0;
  return recordID1.PageNo > recordID2.PageNo ? 1 : -1;
}

void TDVEMemoryTableData::InternalSetRecNo(TDVECursor& cursor, int64_t recNo) {
  TDVEMemoryRecordManager* records = MemoryRecordManager();
  if (!records) throw EDVEException(10074, u"Nil pointer occured");
  int32_t slot = -1;
  // A number with no matching slot is not an error: the cursor keeps its position and flags.
  if (!records->GetSlotByRecNo(recNo, slot)) return;
  cursor.CurrentRecordID.PageNo = slot;
  cursor.CurrentRecordID.PageItemNo = 0;
  // The cursor now stands on a definite row, so it no longer counts as before the first or after
  // the last one.
  cursor.FirstPosition = false;
  cursor.LastPosition = false;
}

int64_t TDVEMemoryTableData::InternalGetRecNo(TDVECursor& cursor) {
  TDVEMemoryRecordManager* records = MemoryRecordManager();
  if (!records) throw EDVEException(10033, u"Nil pointer occured");
  return records->GetRecNoBySlot(cursor.CurrentRecordID.PageNo);
}

void TDVEMemoryTableData::EmptyRecords(int32_t sessionID) {
  TDVEMemoryRecordManager* records = MemoryRecordManager();
  if (!records) return;
  // While the log runs the rows must be able to come back, so the record manager empties itself
  // and keeps their BLOB values until commit or undo.
  if (records->UndoLogging()) {
    records->EmptyDeferringBLOBs();
    return;
  }
  // A row that cannot give its values back must not keep the others, or
  // the rows, alive; the first failure is raised once all are gone.
  std::exception_ptr failure;
  // Values are released before Empty because their handles are stored in the rows; once the rows
  // are gone, nothing here could find them.
  if (FBLOBFieldsPresent && records->GetRecordCount() > 0) {
    const TDVEFieldDefs& defs = FFieldManager->FieldDefs();
    for (int32_t slot = records->FirstRecordID(); slot <= records->LastRecordID(); ++slot) {
      // Deleted slots can lie between the first and last id, and they hold no row whose values
      // could be released.
      if (records->IsSlotDeleted(slot)) continue;
      uint8_t* row = records->SlotBuffer(slot);
      for (int32_t i = 0; i < defs.GetCount(); ++i) {
        if (!IsBLOBBaseFieldType(defs.GetDef(i)->BaseFieldType)) continue;
        try {
          ClearBLOBFieldInRecordBuffer(row, i);
        } catch (...) {
          if (!failure) failure = std::current_exception();
        }
      }
    }
  }
  records->Empty(sessionID);
  if (failure) std::rethrow_exception(failure);
}

// ---- TDVEMemoryDatabaseData ----

TDVEMemoryDatabaseData::TDVEMemoryDatabaseData(const std::string& databaseName)
    : FViewDefs(std::make_unique<TDVEViewDefs>()) {
  FDatabaseName = databaseName;
  FInMemory = true;
  FTemporary = false;
  FLockParams.Delay = 1;
  FLockParams.RetryCount = 1000;
  FStoredFunctionsManager = std::make_unique<TDVEStoredFunctionManager>(this);
}

TDVEMemoryDatabaseData::~TDVEMemoryDatabaseData() {
  // The tables go while the views and the rest of this object still exist.
  FreeAllTableData();
}

void TDVEMemoryDatabaseData::InternalGetTablesList(TDVEBaseSession& session, TDVEWideStringList& list) {
  TDVEDatabaseData::InternalGetTablesList(session, list);
  // Views follow the tables in the same list, in line with TableExists, which treats both as one
  // set of names.
  for (int32_t i = 0; i < FViewDefs->GetCount(); ++i) list.Add(FViewDefs->GetDef(i)->Name());
}

void TDVEMemoryDatabaseData::ConnectSession(TDVEBaseSession& session) {
  // Held across both steps, so that two sessions cannot draw the same id.
  TDVELockGuard guard(*FThreadSync, true);
  TDVEDatabaseData::ConnectSession(session);
  // The session is already connected at this point, so any id it brought along is cleared first
  // and cannot count as taken when the new one is drawn.
  session.SessionID = -1;
  session.SessionID = GetNewSessionID();
}

TDVETableInfoArray TDVEMemoryDatabaseData::GetTablesInfo(bool sortByTableName) {
  // The base is asked for an unsorted list, as the views still have to be added and the sort below
  // covers both.
  TDVETableInfoArray info = TDVEDatabaseData::GetTablesInfo(false);
  {
    TDVELockGuard guard(*FThreadSync, false);
    for (int32_t i = 0; i < FViewDefs->GetCount(); ++i) {
      const TDVEViewDef& v = *FViewDefs->GetDef(i);
      TDVETableInfo item;
      item.TableName = v.Name();
      item.Comment = v.Comment;
      item.CreationDate = v.CreationDate;
      // A view has no table state of its own, so it is marked by this operation and its creation
      // date doubles as the last modification date.
      item.TableState.LastTableOperation = ltoCreateView;
      item.TableState.LastModificationDate = v.CreationDate;
      info.push_back(std::move(item));
    }
  }
  // The bounds are inclusive: three entries are sorted from 0 to 2. The empty test keeps the upper
  // bound from becoming -1.
  if (sortByTableName && !info.empty()) DVESortTableInfoArray(info, 0, static_cast<int32_t>(info.size()) - 1);
  return info;
}

bool TDVEMemoryDatabaseData::TableExists(TDVEBaseSession& session, const std::u16string& tableName) {
  return TDVEDatabaseData::TableExists(session, tableName) || ViewExists(tableName);
}

bool TDVEMemoryDatabaseData::ViewExists(const std::u16string& name) {
  if (name.empty()) return false;
  // The flag is false for lookups such as this one and true where the views or tables are changed.
  TDVELockGuard guard(*FThreadSync, false);
  return FViewDefs->GetDefNumberByName(name) >= 0;
}

int32_t TDVEMemoryDatabaseData::ViewCount() {
  TDVELockGuard guard(*FThreadSync, false);
  return FViewDefs->GetCount();
}

TDVETableData* TDVEMemoryDatabaseData::CreateTableData(TDVECursor& cursor) {
  auto table = std::make_unique<TDVEMemoryTableData>(this, cursor.MemoryTableAllocBy);
  // The name is set before the table is registered, so that FindLoadedTable can match it from the
  // moment it is in the list.
  table->SetTableName(cursor.TableName);
  // Ownership passes to the database; the pointer returned is only borrowed.
  return RegisterTableData(std::move(table));
}

// Compares checksums first to avoid upper-casing every name, then the text, since different names
// can share a checksum. It takes no lock itself, so callers hold FThreadSync, as the two comment
// methods below do.
TDVETableData* TDVEMemoryDatabaseData::FindLoadedTable(const std::u16string& tableName) {
  const uint32_t crc = DVECalcWideStringCRC(tableName, true);
  for (const auto& t : FTableDataList)
    if (t && t->TableNameCRC() == crc && SameName(t->TableName(), tableName)) return t.get();
  return nullptr;
}

std::u16string TDVEMemoryDatabaseData::GetTableComment(const std::u16string& tableName) {
  TDVELockGuard guard(*FThreadSync, false);
  TDVETableData* t = FindLoadedTable(tableName);
  // An empty result can mean either an unknown table or a table without a comment.
  return t ? t->Comment() : std::u16string();
}

void TDVEMemoryDatabaseData::SetTableComment(const std::u16string& tableName, const std::u16string& comment) {
  TDVELockGuard guard(*FThreadSync, true);
  // A name with no loaded table is ignored without an error.
  if (TDVETableData* t = FindLoadedTable(tableName)) t->SetComment(comment);
}

void TDVEMemoryDatabaseData::CreateView(TDVEBaseSession& session, const std::u16string& viewName,
                                        std::unique_ptr<TDVEViewDef> viewDef) {
  if (TableExists(session, viewName)) throw EDVEException(12623, u"Table '%s' already exists", {viewName});
  TDVELockGuard guard(*FThreadSync, true);
  // The definition is stored under its own name; viewName serves only the check and the message,
  // so callers should pass the same name in both.
  FViewDefs->Add(std::move(viewDef));
}

void TDVEMemoryDatabaseData::DropView(TDVEBaseSession& session, const std::u16string& viewName, bool bCascade) {
  if (!TableExists(session, viewName)) throw EDVEException(12624, u"Table '%s' does not exist", {viewName});
  // The code 12625 marks a refusal that came from DropView; CheckDeleteTableOrView passes 12626,
  // so the shared message can be told apart.
  DeleteViewAndUsers(viewName, bCascade, 12625);
}

std::unique_ptr<TDVEViewDef> TDVEMemoryDatabaseData::FindView(TDVEBaseSession& /*session*/,
                                                              const std::u16string& viewName) {
  TDVELockGuard guard(*FThreadSync, false);
  const TDVEViewDef* v = FViewDefs->GetDefByName(viewName);
  if (!v) return nullptr;
  // The caller gets its own copy, made under the lock, which stays valid even if the view is
  // dropped afterwards.
  auto copy = std::make_unique<TDVEViewDef>();
  copy->Assign(*v);
  return copy;
}

bool TDVEMemoryDatabaseData::CheckDeleteTableOrView(const std::u16string& name, bool cascade) {
  return DeleteViewAndUsers(name, cascade, 12626);
}

// Suppose view B uses view A. Dropping A without cascade raises code before anything is removed;
// with cascade B goes first and then A. The name may also belong to a table: the result is then
// false, though with cascade the views that used it are gone.
bool TDVEMemoryDatabaseData::DeleteViewAndUsers(const std::u16string& name, bool cascade, int32_t code) {
  TDVELockGuard guard(*FThreadSync, true);
  if (cascade) {
    FViewDefs->DeleteChildren(name);
  } else if (FViewDefs->FindChildren(name)) {
    throw EDVEException(code,
                        u"Error - cannot delete view '%s' as it is referenced by some views. Use CASCADE option to "
                        u"delete all of them.",
                        {name});
  }
  // The position is looked up only now, because deleting the children may have shifted the
  // entries.
  const int32_t index = FViewDefs->GetDefNumberByName(name);
  if (index < 0) return false;
  FViewDefs->Delete(index);
  return true;
}

}  // namespace dve

// The table data's record changes and the BLOB values of record buffers.
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/storage/DVEBLOBValues.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEPageStore.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVETableDataLocking.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

// ---- BLOB values in record buffers ----

using tablelocking::BoolText;
using tablelocking::InTransaction;
using tablelocking::ReadLocked;
using tablelocking::SessionIDOfSession;
using tablelocking::WriteLocked;

namespace {
// Changes a table's rows together with their index keys and BLOB values. The first half works on
// BLOB fields inside a cursor's record buffer and takes no locks; the second half inserts, edits,
// updates, deletes and cancels under table and record locks. A change checks the definitions and
// constraints, takes an undo mark, alters row and keys, then saves the table's data and, outside a
// transaction, commits at once. When a step fails, a transaction session goes back to the mark,
// while another session discards its uncommitted changes. Auto-increment values are read and set
// at the end.
const TDVEFieldDef& BLOBFieldDef(TDVEBaseFieldManager* fieldManager, int32_t fieldNo) {
  if (!fieldManager) throw EDVEException(10632, u"Nil pointer occured");
  const TDVEFieldDefs& defs = fieldManager->FieldDefs();
  // Field numbers count from 0: with 4 fields, 3 is the last one accepted, while 4 and -1 raise.
  if (fieldNo < 0 || fieldNo >= defs.GetCount())
    throw EDVEException(10632, u"Invalid field number - FieldNo = %d, FieldCount = %d", {fieldNo, defs.GetCount()});
  return *defs.GetDef(fieldNo);
}
}  // namespace

// The stream is made over the row that CurrentRecordBuffer points to at this moment, so the caller
// must have the right row in place first. A missing field manager or a bad field number raises in
// BLOBFieldDef before a stream exists.
std::unique_ptr<TDVEStream> TDVETableData::InternalCreateBlobStream(TDVECursor& cursor, bool /*toInsert*/,
                                                                    int32_t fieldNo, TDVEBLOBOpenMode openMode) {
  return DVECreateBLOBValueStream(BLOBFieldDef(FFieldManager.get(), fieldNo), fieldNo, cursor.CurrentRecordBuffer,
                                  openMode, FBLOBValues);
}

// Leaves the storing to DVEWriteBLOBStreamToRecordBuffer and passes it a callback that clears this
// same field, so an old value is dropped through ClearBLOBFieldInRecordBuffer by the table's own
// rules. The field is checked before the buffer; both failures raise 10632.
void TDVETableData::WriteBLOBFieldToRecordBuffer(TDVECursor& cursor, int32_t fieldNo, TDVEStream& blobStream) {
  const TDVEFieldDef& f = BLOBFieldDef(FFieldManager.get(), fieldNo);
  // The write and the clearing callback must work on the same buffer, hence one local copy of the
  // pointer for both.
  uint8_t* recordBuffer = cursor.CurrentRecordBuffer;
  if (!recordBuffer) throw EDVEException(10632, u"Nil pointer occured");
  DVEWriteBLOBStreamToRecordBuffer(f, fieldNo, blobStream, recordBuffer, FBLOBValues,
                                   [&] { ClearBLOBFieldInRecordBuffer(recordBuffer, fieldNo); });
}

// Does nothing for a table without BLOB fields or for a null buffer, so callers need no test of
// their own. Past that test a wrong field number still raises.
void TDVETableData::ClearBLOBFieldInRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo) {
  if (!FBLOBFieldsPresent || !recordBuffer) return;
  DVEClearBLOBValue(BLOBFieldDef(FFieldManager.get(), fieldNo), fieldNo, recordBuffer, FBLOBValues, true);
}

// Clears the BLOB fields whatever their modified mark, which suits a row about to be deleted.
// ClearTemporaryBLOBValues is the selective form for a cancelled edit.
void TDVETableData::ClearBLOBFieldsInRecordBuffer(uint8_t* recordBuffer) {
  if (!FBLOBFieldsPresent || !recordBuffer || !FFieldManager) return;
  const TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i)
    if (IsBLOBBaseFieldType(defs.GetDef(i)->BaseFieldType)) ClearBLOBFieldInRecordBuffer(recordBuffer, i);
}

// Drops the values that were written into this buffer but not yet handed to the stored record:
// BLOB fields that are not NULL and carry the modified mark. Unmarked values belong to the stored
// row and must stay. With two BLOB fields of which one was rewritten, a cancel clears that one and
// leaves the other.
void TDVETableData::ClearTemporaryBLOBValues(TDVECursor& cursor) {
  uint8_t* recordBuffer = cursor.CurrentRecordBuffer;
  if (!FBLOBFieldsPresent || !recordBuffer || !FFieldManager) return;
  const TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TDVEFieldDef& f = *defs.GetDef(i);
    // The NULL test stands before the mark is read, so the mark of a NULL field is not consulted.
    if (IsBLOBBaseFieldType(f.BaseFieldType) && !DVEIsFieldNull(recordBuffer, i) && IsBLOBModified(recordBuffer, f))
      ClearBLOBFieldInRecordBuffer(recordBuffer, i);
  }
}

// Passing false hands the values over to the stored record: a later ClearTemporaryBLOBValues finds
// no mark and leaves them alone. InsertRecord and UpdateOneRecord do this for memory tables. NULL
// fields are passed over, as they hold no value to mark.
void TDVETableData::SetBLOBValuesModified(bool modified, TDVECursor& cursor) {
  uint8_t* recordBuffer = cursor.CurrentRecordBuffer;
  if (!FBLOBFieldsPresent || !recordBuffer || !FFieldManager) return;
  const TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TDVEFieldDef& f = *defs.GetDef(i);
    if (IsBLOBBaseFieldType(f.BaseFieldType) && !DVEIsFieldNull(recordBuffer, i))
      SetBLOBModified(modified, recordBuffer, f);
  }
}

// The edited fields live in the cursor's buffer, so the BLOB values already created for them are
// what has to be taken back.
void TDVETableData::CancelRecord(TDVECursor& cursor, bool /*toInsert*/) {
  ClearTemporaryBLOBValues(cursor);
}

// The dve:: qualifier picks the free function. Without it the name would find this member again
// and the call would recurse without end; the same holds for SetBLOBModified below.
bool TDVETableData::IsBLOBModified(const uint8_t* recordBuffer, const TDVEFieldDef& fieldDef) {
  return dve::IsBLOBModified(recordBuffer, fieldDef);
}
void TDVETableData::SetBLOBModified(bool modified, uint8_t* recordBuffer, const TDVEFieldDef& fieldDef) {
  dve::SetBLOBModified(modified, recordBuffer, fieldDef);
}

// ---- TDVEAdvancedTableData: record changes under locks ----

namespace {

constexpr char16_t kNil[] = u"Nil pointer occured";
constexpr char16_t kOnBOF[] = u"Error in table '%s', inMemory = %s - cursor is on BOF position. SessionID = %d";
constexpr char16_t kOnEOF[] = u"Error in table '%s', inMemory = %s - cursor is on EOF position. SessionID = %d";
constexpr char16_t kRecordMissing[] =
    u"Error in table '%s', inMemory = %s - record does not exist. ID = (%d, %d), SessionID = %d";
constexpr char16_t kCannotLockRecord[] =
    u"Error editing record - cannot lock record in '%s' mode. TableName = '%s', InMemory = %s, SessionID = %d, "
    u"PageNo = %d, PageItemNo = %d";

// The cursor's position while a change runs, held here: a row's insert
// asks the memory manager for nothing.
class SavedPosition {
 public:
  explicit SavedPosition(const TDVECursor& cursor) { cursor.SavePositionTo(FPosition); }
  SavedPosition(const SavedPosition&) = delete;
  SavedPosition& operator=(const SavedPosition&) = delete;
  // The pointer is good for the life of this object, so a call that restores from it must come
  // before the scope ends.
  const void* Get() const { return FPosition; }

 private:
  uint8_t FPosition[savedposition::kSize];
};

}  // namespace

// Takes one step, or its inverse, on one index. Insert and Delete undo each other; Update is
// undone by exchanging the cursor's two buffers. The index gets the row through the cursor, so
// buffer and record id must still describe the changed row when an inverse runs.
void TDVEAdvancedTableData::RunIndexStep(TDVECursor& cursor, TDVEIndexDef& indexDef, TDVEIndexStep step, bool inverse) {
  TDVEIndex* index = FIndexManager->OpenIndex(indexDef.ObjectID);
  switch (step) {
    case TDVEIndexStep::Insert:
      if (inverse) {
        index->DeleteRecord(cursor);
      } else {
        index->InsertRecord(cursor);
      }
      break;
    case TDVEIndexStep::Delete:
      if (inverse) {
        index->InsertRecord(cursor);
      } else {
        index->DeleteRecord(cursor);
      }
      break;
    case TDVEIndexStep::Update:
      if (inverse) {
        // The new keys go back to the old ones.
        std::swap(cursor.CurrentRecordBuffer, cursor.EditRecordBuffer);
        // Puts the buffers back even when UpdateRecord throws; otherwise the cursor would go on
        // with the old row as its current one and the new row as the edited one.
        platform::TScopeExit back([&] { std::swap(cursor.CurrentRecordBuffer, cursor.EditRecordBuffer); });
        index->UpdateRecord(cursor);
      } else {
        index->UpdateRecord(cursor);
      }
      break;
  }
  // Done after forward and inverse steps alike, so that what the index cached before the key
  // change does not serve a later lookup.
  index->ClearIndexCache(-1);
  // A B-tree's root moves when it grows.
  if (index->IndexDef() && index->IndexDef()->RootPageNo != indexDef.RootPageNo)
    indexDef.RootPageNo = index->IndexDef()->RootPageNo;
}

// Takes the step on the indexes in order and counts the finished ones in done. If index 2 of 4
// throws, done is 2 and the handler reverses index 1, then index 0; index 2 is left out because
// its step did not complete. The exception goes on to the caller, which deals with the row.
void TDVEAdvancedTableData::StepIndexes(TDVECursor& cursor, TDVEIndexStep step) {
  if (!FIndexManager) return;
  TDVEIndexDefs& defs = FIndexManager->IndexDefs();
  const int32_t count = defs.GetCount();
  if (count == 0) return;
  int32_t done = 0;
  platform::TOnFailure onFailure([&] {
    // Outside the transaction session the whole change is discarded anyway,
    // but a memory table's index pages live in its store, which no discard
    // puts back.
    if (FInMemory || IsTransactionSession(SessionIDOfSession(cursor.Session))) {
      for (int32_t i = done - 1; i >= 0; --i) {
        // A reversal that throws must not keep the remaining indexes from being reversed. Inside a
        // transaction it marks the transaction failed, as the keys can no longer be trusted to
        // match the row.
        try {
          RunIndexStep(cursor, *defs.GetDef(i), step, true);
        } catch (...) {
          if (IsTransactionSession(SessionIDOfSession(cursor.Session))) MarkTransactionFailed();
        }
      }
    }
  });
  for (; done < count; ++done) RunIndexStep(cursor, *defs.GetDef(done), step, false);
}

// There are two ways back. Outside a transaction session the uncommitted changes are discarded and
// undoRecord is not called. Inside one, earlier changes of the transaction must survive, so just
// this record is taken back: undoRecord first, then the row changes since mark. The mark must
// therefore come from RowUndoMark before the change began.
void TDVEAdvancedTableData::UndoRecordChange(TDVECursor& cursor, size_t mark, const std::function<void()>& undoRecord) {
  const int32_t sessionID = SessionIDOfSession(cursor.Session);
  if (!IsTransactionSession(sessionID)) {
    DiscardUncommittedChanges(sessionID);
    return;
  }
  try {
    // Empty when the failed step has already reversed its own work, as StepIndexes does.
    if (undoRecord) undoRecord();
    UndoRowChanges(mark);
  } catch (...) {
    // The transaction's commit rolls it back instead.
    MarkTransactionFailed();
  }
}

// Brings a record's keys back in line with what the store holds. The cursor's buffer is taken as
// the image that was tried, and the stored image is read afresh by id. If no such row can be read,
// SyncRecordKeys gets a null for it and just removes the tried keys.
void TDVEAdvancedTableData::RepairRecordKeys(TDVECursor& cursor, const TDVERecordID& recordID) {
  if (!FIndexManager || FIndexManager->IndexDefs().GetCount() == 0 || !FRecordManager) return;
  // The larger of the two sizes is allocated, but the table's size is copied. With 120 bytes for
  // the cursor and 100 for the table, the last 20 bytes stay zero.
  const size_t size = static_cast<size_t>(std::max(cursor.RecordBufferSize, GetRecordBufferSize()));
  std::vector<uint8_t> tried(size, 0);
  if (cursor.CurrentRecordBuffer)
    std::memcpy(tried.data(), cursor.CurrentRecordBuffer, static_cast<size_t>(GetRecordBufferSize()));
  std::vector<uint8_t> stored(size, 0);
  TDVENavigationInfo nav;
  nav.SessionID = SessionIDOfSession(cursor.Session);
  nav.GetRecordMode = grmCurrent;
  nav.RecordID = recordID;
  nav.RecordBuffer = stored.data();
  FRecordManager->GetRecordBuffer(nav);
  SyncRecordKeys(cursor, recordID, tried.data(), nav.GetRecordResult == grrOK ? stored.data() : nullptr);
}

// Makes each index hold the key of the stored image and not that of the tried one. With 5 stored
// and 7 tried, an entry for 7 is deleted if found and one for 5 is inserted if missing. A null
// stored image means removal alone, a null tried image insertion alone. Running it again changes
// nothing, since both steps look first.
void TDVEAdvancedTableData::SyncRecordKeys(TDVECursor& cursor, const TDVERecordID& recordID, const uint8_t* tried,
                                           const uint8_t* stored) {
  if (!FIndexManager || FIndexManager->IndexDefs().GetCount() == 0) return;
  const int32_t sessionID = SessionIDOfSession(cursor.Session);
  const size_t size = static_cast<size_t>(std::max(cursor.RecordBufferSize, GetRecordBufferSize()));
  // The indexes read the row through the cursor's writable buffer, so the const images are copied.
  // A null image yields a zeroed buffer, which the later tests on tried and stored keep out of
  // use.
  const auto copy = [&](const uint8_t* image) {
    std::vector<uint8_t> v(size, 0);
    if (image) std::memcpy(v.data(), image, static_cast<size_t>(GetRecordBufferSize()));
    return v;
  };
  std::vector<uint8_t> triedCopy = copy(tried);
  std::vector<uint8_t> storedCopy = copy(stored);
  uint8_t* keptBuffer = cursor.CurrentRecordBuffer;
  const TDVERecordID keptID = cursor.CurrentRecordID;
  const auto restore = [&] {
    cursor.CurrentRecordBuffer = keptBuffer;
    cursor.CurrentRecordID = keptID;
  };
  cursor.CurrentRecordID = recordID;
  // The cursor gets its buffer and id back on an exception too. Without this it would be left
  // pointing into the local copies, which die with this method.
  platform::TScopeExit back([&] { restore(); });
  TDVEIndexDefs& defs = FIndexManager->IndexDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    TDVEIndexDef& def = *defs.GetDef(i);
    TDVEIndex* index = FIndexManager->OpenIndex(def.ObjectID);
    std::unique_ptr<TDVEObject> position = index->CreateIndexPosition();
    // When both images have the same key there is one entry for both, and removing it as the tried
    // key would take it from the stored row.
    const bool sameKeys =
        tried && stored && index->CompareRecordBuffersByIndex(storedCopy.data(), triedCopy.data(), 0) == 0;
    // An interrupted change may have reached some indexes and not others, so the entry is looked
    // up before it is removed.
    if (tried && !sameKeys && index->GetIndexPosition(sessionID, recordID, triedCopy.data(), position.get())) {
      cursor.CurrentRecordBuffer = triedCopy.data();
      index->DeleteRecord(cursor);
    }
    if (stored && !index->GetIndexPosition(sessionID, recordID, storedCopy.data(), position.get())) {
      cursor.CurrentRecordBuffer = storedCopy.data();
      index->InsertRecord(cursor);
    }
    index->FreeIndexPosition(position);
    index->ClearIndexCache(-1);
    if (index->IndexDef() && index->IndexDef()->RootPageNo != def.RootPageNo)
      def.RootPageNo = index->IndexDef()->RootPageNo;
  }
}

namespace {

// The inverse of every index step of a record, last index first.
template <class Run>
void UndoAllIndexes(TDVEBaseIndexManager* indexManager, Run&& run) {
  if (!indexManager) return;
  TDVEIndexDefs& defs = indexManager->IndexDefs();
  for (int32_t i = defs.GetCount() - 1; i >= 0; --i) run(*defs.GetDef(i));
}

}  // namespace

// Alters the keys, then the row, and returns whether both took effect. A failure among the keys
// has already been reversed by StepIndexes, so the first handler passes no index undo; once the
// keys are through, a failing row step has to reverse them as well. With hasKeys false the indexes
// are skipped in both directions.
bool TDVEAdvancedTableData::ChangeKeysThenRow(TDVECursor& cursor, size_t mark, TDVEIndexStep step, bool hasKeys,
                                              const std::function<bool()>& rowStep) {
  {
    platform::TOnFailure onFailure([&] { UndoRecordChange(cursor, mark, {}); });
    if (hasKeys) StepIndexes(cursor, step);
  }
  const auto undoIndexes = [&] {
    if (hasKeys) UndoAllIndexes(FIndexManager.get(), [&](TDVEIndexDef& def) { RunIndexStep(cursor, def, step, true); });
  };
  bool done = false;
  {
    platform::TOnFailure onFailure([&] {
      UndoRecordChange(cursor, mark, [&] {
        undoIndexes();
        // A disk row may be half written.
        if (!FInMemory) MarkTransactionFailed();
      });
    });
    done = rowStep();
  }
  // A false from the row step is a refusal without an exception. The keys go back, and the
  // transaction is not marked failed as it is for a disk row that threw midway.
  if (!done) UndoRecordChange(cursor, mark, undoIndexes);
  return done;
}

// An empty fault text means the definitions are sound. Insert, update and delete ask this before
// they take the table's write lock.
void TDVEAdvancedTableData::RefuseDamagedDefinitions() const {
  if (!FDefinitionFault.empty())
    throw EDVEException(kDVEFieldDefDamaged, u"Error - table '%s' cannot be written: its %s",
                        {FTableName, FDefinitionFault});
}

// Stores the row first and the keys second, because index entries need the id that AddRecord
// assigns. What has to be undone grows from stage to stage, so each stage has its own failure
// handler. Returns false when the store refuses the row; other failures throw.
bool TDVEAdvancedTableData::InsertRecord(TDVECursor*& cursorRef) {
  if (!FRecordManager) throw EDVEException(10531, kNil);
  RefuseDamagedDefinitions();
  TDVECursor& cursor = *cursorRef;
  if (!cursor.CurrentRecordBuffer) throw EDVEException(10532, kNil);
  TDVEBaseSession* session = cursor.Session;
  const int32_t sessionID = SessionIDOfSession(session);
  return WriteLocked(*this, session, 11897, [&] {
    SavedPosition saved(cursor);
    const bool inTransaction = InTransaction(session);
    // The stored record owns the value blocks.
    if (FInMemory) SetBLOBValuesModified(false, cursor);
    // Taken before the row is stored, since UndoRecordChange goes back to this point.
    const size_t mark = RowUndoMark();
    {
      // No row or key has been stored at this stage, so a discard is enough and no row undo is
      // run.
      platform::TOnFailure onFailure([&] {
        DiscardUncommittedChanges(sessionID);
        cursor.ErrorCode = -8;
      });
      // Runs before the constraints so that they test the final values. With DirectSetAutoInc the
      // values already in the buffer are kept.
      if (!cursor.DirectSetAutoInc && session && FFieldManager)
        FFieldManager->ApplyAutoIncValuesToRecordBuffer(*session, cursor.CurrentRecordBuffer);
      CheckConstraints(cursor, sessionID, cursor.CurrentRecordBuffer, cursor.EditRecordBuffer, true,
                       cursor.CurrentRecordID, false);
      if (cursor.IsViewWithCheckOption && !IsRecordInView(cursor))
        throw EDVEException(12578,
                            u"Error - cannot insert record in table '%s' from view '%s' with CHECK OPTION. Record with "
                            u"such field values does not belong to this view.",
                            {FTableName, cursor.ViewName});
    }
    TDVERecordID id;
    bool added = false;
    {
      platform::TOnFailure onFailure([&] {
        // A disk row may be half written: only the transaction's rollback
        // takes it back.
        UndoRecordChange(
            cursor, mark, FInMemory ? std::function<void()>() : [this] { MarkTransactionFailed(); });
      });
      added = FRecordManager->AddRecord(cursor.CurrentRecordBuffer, id, sessionID);
    }
    if (!added) {
      UndoRecordChange(cursor, mark, {});
      return false;
    }
    // The index steps take the id from the cursor, so it must be set before StepIndexes.
    cursor.CurrentRecordID = id;
    {
      platform::TOnFailure onFailure([&] {
        UndoRecordChange(cursor, mark, [&] {
          if (FInMemory) return;  // the row goes with the row changes
          TDVERecordID added = id;
          if (!FRecordManager->DeleteRecord(added, sessionID)) MarkTransactionFailed();
        });
      });
      StepIndexes(cursor, TDVEIndexStep::Insert);
    }
    {
      platform::TOnFailure onFailure([&] {
        // Inside the transaction the record and its keys are in step: they
        // stay until the transaction ends.
        DiscardUncommittedChanges(sessionID);
      });
      SaveMostUpdatedData(sessionID);
      if (!inTransaction) CommitImmediately(ltoInsert);
      cursor.FirstPosition = false;
      cursor.LastPosition = false;
      ShowInsertedRecord(cursor, saved.Get());
    }
    return true;
  });
}

// Locks the row for an edit; UpdateOneRecord releases the lock on success and CancelRecord when
// the edit is given up. An exclusive table takes no lock here, though a cursor standing before the
// first or after the last row is still refused.
void TDVEAdvancedTableData::EditRecord(TDVECursor& cursor) {
  const int32_t sessionID = SessionIDOfSession(cursor.Session);
  if (cursor.FirstPosition) throw EDVEException(11919, kOnBOF, {FTableName, BoolText(FInMemory), sessionID});
  if (cursor.LastPosition) throw EDVEException(11920, kOnEOF, {FTableName, BoolText(FInMemory), sessionID});
  if (FExclusive) return;
  // Outside a transaction the IRW lock is a probe, taken and given back at once. If another
  // transaction holds the table, the edit is refused here and not later at the update.
  if (!InTransaction(cursor.Session)) {
    // Another session's transaction that touched the table holds IRW.
    if (!TryToLockTableIRW(sessionID, false))
      throw EDVEException(10552, u"Error - cannot lock table in '%s' mode, table name = '%s', SessionID = %d",
                          {u"IRW", FTableName, sessionID});
    (void)TryToUnlockTableIRW(sessionID);
  }
  const TDVERecordID id = cursor.CurrentRecordID;
  if (!TryToLockRecordU(sessionID, id))
    throw EDVEException(10583, kCannotLockRecord,
                        {u"U", FTableName, BoolText(FInMemory), sessionID, id.PageNo, int32_t{id.PageItemNo}});
}

// Whether foreign key actions will run is decided before the change, and an update that leaves the
// primary key alone counts as running none. The result leaves the lambda through the captured
// variable.
bool TDVEAdvancedTableData::UpdateRecord(TDVECursor& cursor) {
  const bool runsActions = FConstraintManager &&
                           FConstraintManager->ConstraintDefs().ForeignKeysActionsUpdateExists() &&
                           IsPrimaryKeyUpdated(cursor);
  bool updated = false;
  ChangeWithActions(cursor.Session, runsActions, [&] { updated = UpdateOneRecord(cursor); });
  return updated;
}

// Expects the new row in CurrentRecordBuffer and the old one in EditRecordBuffer, since the index
// step and its inverse work from that pair. Returns false when the store refuses the row.
bool TDVEAdvancedTableData::UpdateOneRecord(TDVECursor& cursor) {
  RefuseDamagedDefinitions();
  TDVEBaseSession* session = cursor.Session;
  const int32_t sessionID = SessionIDOfSession(session);
  if (cursor.FirstPosition) throw EDVEException(11917, kOnBOF, {FTableName, BoolText(FInMemory), sessionID});
  if (cursor.LastPosition) throw EDVEException(11918, kOnEOF, {FTableName, BoolText(FInMemory), sessionID});
  return WriteLocked(*this, session, 11899, [&] {
    const bool inTransaction = InTransaction(session);
    TDVERecordID id = cursor.CurrentRecordID;
    if (!FRecordManager || !FRecordManager->IsRecordExists(id, sessionID))
      throw EDVEException(11916, kRecordMissing,
                          {FTableName, BoolText(FInMemory), id.PageNo, int32_t{id.PageItemNo}, sessionID});
    {
      platform::TOnFailure onFailure([&] {
        DiscardUncommittedChanges(sessionID);
        cursor.ErrorCode = -8;
      });
      CheckConstraints(cursor, sessionID, cursor.CurrentRecordBuffer, cursor.EditRecordBuffer, false, id, false);
      if (cursor.IsViewWithCheckOption && !IsRecordInView(cursor))
        throw EDVEException(12579,
                            u"Error - cannot update record in table '%s' from view '%s' with CHECK OPTION. Record with "
                            u"such field values does not belong to this view.",
                            {FTableName, cursor.ViewName});
    }
    const size_t mark = RowUndoMark();
    if (!ChangeKeysThenRow(cursor, mark, TDVEIndexStep::Update, true,
                           [&] { return FRecordManager->UpdateRecord(cursor.CurrentRecordBuffer, id, sessionID); }))
      return false;
    {
      platform::TOnFailure onFailure([&] { DiscardUncommittedChanges(sessionID); });
      if (FConstraintManager && FConstraintManager->ConstraintDefs().ForeignKeysActionsUpdateExists())
        ExecuteForeignKeyActions(cursor, true);
      // Must wait until the row is stored: while the update can still be refused, the marks let
      // CancelRecord drop the new values.
      if (FInMemory) SetBLOBValuesModified(false, cursor);
      SaveMostUpdatedData(sessionID);
      if (!inTransaction) CommitImmediately(ltoUpdate);
      ShowUpdatedRecord(cursor);
      // Gives back the lock that EditRecord took. A refused or failed update does not get here, so
      // the lock stays until CancelRecord releases it.
      if (!FExclusive) (void)TryToUnlockRecordU(sessionID, id);
    }
    return true;
  });
}

// No test of the primary key is needed as in UpdateRecord, because a deleted row takes its key
// with it.
bool TDVEAdvancedTableData::DeleteRecord(TDVECursor& cursor) {
  const bool runsActions = FConstraintManager && FConstraintManager->ConstraintDefs().ForeignKeysActionsDeleteExists();
  bool deleted = false;
  ChangeWithActions(cursor.Session, runsActions, [&] { deleted = DeleteOneRecord(cursor); });
  return deleted;
}

// Takes the record lock itself, where an update relies on EditRecord. Under the write lock it
// reads the stored row, finds a neighbour to stand on, removes keys and row, runs the foreign key
// actions and at last moves the cursor.
bool TDVEAdvancedTableData::DeleteOneRecord(TDVECursor& cursor) {
  RefuseDamagedDefinitions();
  TDVEBaseSession* session = cursor.Session;
  const int32_t sessionID = SessionIDOfSession(session);
  if (cursor.FirstPosition) throw EDVEException(11921, kOnBOF, {FTableName, BoolText(FInMemory), sessionID});
  if (cursor.LastPosition) throw EDVEException(11922, kOnEOF, {FTableName, BoolText(FInMemory), sessionID});
  if (!FRecordManager) throw EDVEException(10560, kNil);
  const TDVERecordID id = cursor.CurrentRecordID;
  const bool lockRecord = !FExclusive;
  if (lockRecord && !TryToLockRecordU(sessionID, id))
    throw EDVEException(10562, kCannotLockRecord,
                        {u"U", FTableName, BoolText(FInMemory), sessionID, id.PageNo, int32_t{id.PageItemNo}});
  // The record lock goes with the write lock, on every path.
  platform::TScopeExit recordLock([&t = *this, held = lockRecord, sessionID = sessionID, id = id] {
    if (held) DVECleanUpInDestructor([&] { (void)t.TryToUnlockRecordU(sessionID, id); });
  });
  return WriteLocked(*this, session, 11898, [&] {
    const bool inTransaction = InTransaction(session);
    TDVERecordID existing = id;
    if (!FRecordManager->IsRecordExists(existing, sessionID))
      throw EDVEException(11923, kRecordMissing,
                          {FTableName, BoolText(FInMemory), id.PageNo, int32_t{id.PageItemNo}, sessionID});
    // The keys to remove are the stored record's.
    TDVENavigationInfo stored;
    stored.SessionID = sessionID;
    stored.GetRecordMode = grmCurrent;
    stored.RecordID = id;
    // The stored row overwrites the cursor's buffer, because the index steps take the keys to
    // delete from there.
    stored.RecordBuffer = cursor.CurrentRecordBuffer;
    FRecordManager->GetRecordBuffer(stored);
    // Without a row that could be read there are no keys to go by, so ChangeKeysThenRow is told to
    // skip the indexes.
    const bool hasKeys = stored.GetRecordResult == grrOK;
    const size_t mark = RowUndoMark();
    ClearBLOBFieldsInRecordBuffer(cursor.CurrentRecordBuffer);

    // The record to stand on afterwards: the next one, else the prior one.
    bool standOnFound = false;
    TDVERecordID standOn;
    {
      // The neighbour is looked up while the row still exists, because the navigation starts from
      // it. A scratch buffer takes the rows read, as the cursor's own buffer holds the keys still
      // to be deleted.
      std::vector<uint8_t> scratch(static_cast<size_t>(std::max(cursor.RecordBufferSize, GetRecordBufferSize())), 0);
      uint8_t* keptBuffer = cursor.CurrentRecordBuffer;
      SavedPosition position(cursor);
      cursor.CurrentRecordBuffer = scratch.data();
      const auto restore = [&] {
        cursor.RestorePosition(position.Get());
        cursor.CurrentRecordID = id;
      };
      platform::TScopeExit back([&] {
        cursor.CurrentRecordBuffer = keptBuffer;
        restore();
      });
      if (TDVETableData::GetRecordBuffer(cursor, grmNext) == grrOK) {
        standOnFound = true;
        standOn = cursor.CurrentRecordID;
      } else {
        // The step forward may have moved the cursor, so it goes back to the row before the search
        // turns the other way.
        restore();
        if (TDVETableData::GetRecordBuffer(cursor, grmPrior) == grrOK) {
          standOnFound = true;
          standOn = cursor.CurrentRecordID;
        }
      }
    }

    if (!ChangeKeysThenRow(cursor, mark, TDVEIndexStep::Delete, hasKeys, [&] {
          TDVERecordID target = id;
          return FRecordManager->DeleteRecord(target, sessionID);
        }))
      return false;
    {
      platform::TOnFailure onFailure([&] { DiscardUncommittedChanges(sessionID); });
      if (FConstraintManager && FConstraintManager->ConstraintDefs().ForeignKeysActionsDeleteExists())
        ExecuteForeignKeyActions(cursor, false);
      SaveMostUpdatedData(sessionID);
      if (!inTransaction) CommitImmediately(ltoDelete);
      // Comes after the saving and any commit, so a delete that fails there leaves the row showing
      // in the bitmap.
      if (TDVERecordBitmap* bitmap = ActiveRecordBitmap(cursor)) bitmap->HideRecord(id);
    }
    // Of rows 1, 2 and 3, deleting 2 leaves the cursor on 3 and deleting 3 leaves it on 2. When no
    // neighbour was found the cursor goes to the start.
    if (InternalGetRecordCount() == 0 || !standOnFound) {
      cursor.InternalFirst();
    } else {
      cursor.FirstPosition = false;
      cursor.LastPosition = false;
      cursor.CurrentRecordID = standOn;
    }
    return true;
  });
}

// An insert has no record lock to release, as its row is not stored yet and InsertRecord takes
// none.
void TDVEAdvancedTableData::CancelRecord(TDVECursor& cursor, bool toInsert) {
  TDVETableData::CancelRecord(cursor, toInsert);
  if (!toInsert && !FExclusive) (void)TryToUnlockRecordU(SessionIDOfSession(cursor.Session), cursor.CurrentRecordID);
}

// ---- Auto-increment values ----

namespace {

const TDVEFieldDef& AutoincFieldDef(TDVEBaseFieldManager* fieldManager, int32_t fieldNo, int32_t code) {
  if (!fieldManager) throw EDVEException(code, kNil);
  const TDVEFieldDefs& defs = fieldManager->FieldDefs();
  if (fieldNo < 0 || fieldNo >= defs.GetCount())
    throw EDVEException(code, u"Invalid field number - FieldNo = %d, FieldCount = %d", {fieldNo, defs.GetCount()});
  return *defs.GetDef(fieldNo);
}

}  // namespace

int64_t TDVEAdvancedTableData::LastAutoincValue(int32_t fieldNo, TDVEBaseSession* session) {
  if (!session) throw EDVEException(11905, kNil);
  LockTable(false, session, 11905, false);
  // Stands after LockTable, so a lock that was refused is not released.
  platform::TOnFailure onFailure([&] { UnlockTable(false, session, false); });
  const TDVEFieldDef& f = AutoincFieldDef(FFieldManager.get(), fieldNo, 11905);
  if (!FSequenceManager) throw EDVEException(11905, kNil);
  const int64_t value = FSequenceManager->GetLastVal(*session, f.SequenceDefObjectId);
  UnlockTable(false, session, false);
  return value;
}

// Changes the sequence definition in place, so the old value and table state are kept to be put
// back. Inside a transaction the state is not applied here but waits for the transaction's end.
void TDVEAdvancedTableData::SetLastAutoincValue(int64_t value, int32_t fieldNo, TDVECursor& cursor) {
  TDVEBaseSession* session = cursor.Session;
  const int32_t sessionID = SessionIDOfSession(session);
  WriteLocked(*this, session, 11906, [&] {
    const bool inTransaction = InTransaction(session);
    const TDVEFieldDef& f = AutoincFieldDef(FFieldManager.get(), fieldNo, 11906);
    if (!FSequenceManager) throw EDVEException(11906, kNil);
    TDVESequenceDef& sequence = *FSequenceManager->GetSequenceDef(f.SequenceDefObjectId);
    const int64_t oldValue = sequence.LastValue;
    const TDVETableState oldState = FTableState;
    // Outside a transaction one commit of the file: the sequence and both
    // states reach it together.
    TDVECommitScope commit(inTransaction || !FCache ? nullptr : FCache->PageManager());
    // Declared after the commit scope, so it runs before that scope is destroyed. The memory
    // values go back first, then the commit is aborted and the changes cancelled, and last the
    // table's data is loaded again. Each of these calls is wrapped on its own so that one failure
    // does not stop the next.
    platform::TOnFailure onFailure([&] {
      sequence.LastValue = oldValue;
      FTableState = oldState;
      if (!inTransaction) {
        // The undone commit puts the saved state back.
        DVECleanUpAfterError([&] { commit.Abort(); });
        DVECleanUpAfterError([&] { CancelChanges(); });
      }
      DVECleanUpAfterError([&] { LoadMostUpdatedData(sessionID); });
    });
    // Must precede SaveMostUpdatedData, which would otherwise save the old value.
    sequence.LastValue = value;
    SaveMostUpdatedData(sessionID);
    IncrementTableState(ltoSetAutoInc);
    if (!inTransaction) {
      SetTableFailureFlag(true, false);
      SaveTableState();
      ApplyChanges(FTableState.TableState, dbstNone, 0);
      SetTableFailureFlag(false, false);
      SaveTableState();
    }
    commit.Commit();
  });
}

}  // namespace dve

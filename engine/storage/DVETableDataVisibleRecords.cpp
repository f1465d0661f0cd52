// The table data's changes to all the records a cursor sees.
#include <cstring>
#include <vector>

#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

int32_t SessionIDOf(const TDVECursor& cursor) {
  return cursor.Session ? cursor.Session->SessionID : 0;
}

const char16_t kCannotLoadRecord[] = u"Error - cannot load record (PageNo = %d, PageItemNo = %d) in table '%s'";

// The records a cursor sees, one after the other, each read into the
// cursor's current record buffer and made its current record: the ids of
// an active record bitmap by position, otherwise the table in physical
// order. The count is taken before the first visit, so a visit may change
// or remove the record it reads.
class TVisibleRecordWalk {
 public:
  // readFields: the fields each visit looks at (nil: every field), as
  // TDVENavigationInfo::ReadFields.
  TVisibleRecordWalk(TDVETableData& table, TDVECursor& cursor, const std::vector<bool>* readFields = nullptr)
      : FTable(table), FCursor(cursor), FReadFields(readFields) {
    FCursor.FirstPosition = false;
    FCursor.LastPosition = false;
    FBitmap = table.ActiveRecordBitmap(cursor);
    FCount = FBitmap ? FBitmap->GetRecordCount() : table.InternalGetRecordCount();
  }

  // False after the last record; code when a record cannot be read. With
  // skipGone, records that the visits' own referential actions removed
  // meanwhile are passed over.
  bool Next(int32_t code, bool skipGone = false) {
    TDVENavigationInfo nav;
    for (;;) {
      if (FVisited >= FCount) return false;
      ++FVisited;
      nav = TDVENavigationInfo();
      nav.IndexID = -1;
      nav.RecordBuffer = FCursor.CurrentRecordBuffer;
      nav.ReadFields = FReadFields;
      if (FBitmap) {
        nav.GetRecordMode = grmCurrent;
        nav.RecordID = FBitmap->GetRecordIDByRecNo(FVisited);
      } else {
        nav.GetRecordMode = grmNext;
        nav.RecordID = FPrior;
        nav.FirstPosition = FVisited == 1;
      }
      FTable.NavigateRecord(SessionIDOf(FCursor), nav);
      if (nav.GetRecordResult == grrOK || !skipGone) break;
      if (!FBitmap && nav.GetRecordResult == grrEOF) return false;
      TDVERecordID id = nav.RecordID;
      if (!FBitmap || FTable.RecordManager()->IsRecordExists(id, SessionIDOf(FCursor))) break;
    }
    if (nav.GetRecordResult != grrOK)
      throw EDVEException(code, kCannotLoadRecord,
                          {nav.RecordID.PageNo, static_cast<int32_t>(nav.RecordID.PageItemNo), FTable.TableName()});
    FPrior = nav.RecordID;
    FCursor.CurrentRecordID = nav.RecordID;
    return true;
  }

 private:
  TDVETableData& FTable;
  TDVECursor& FCursor;
  const std::vector<bool>* FReadFields;
  TDVERecordBitmap* FBitmap = nullptr;
  int64_t FCount = 0;
  int64_t FVisited = 0;
  TDVERecordID FPrior;
};

// The cursor's edit record buffer for the length of an update, freed and
// reset to none on every path.
class TEditBuffer {
 public:
  explicit TEditBuffer(TDVECursor& cursor) : FCursor(cursor), FBuffer(cursor.AllocateRecordBuffer()) {
    FCursor.EditRecordBuffer = FBuffer;
  }
  ~TEditBuffer() {
    FCursor.EditRecordBuffer = nullptr;
    FCursor.FreeRecordBuffer(FBuffer);
  }
  TEditBuffer(const TEditBuffer&) = delete;
  TEditBuffer& operator=(const TEditBuffer&) = delete;

 private:
  TDVECursor& FCursor;
  uint8_t* FBuffer;
};

// What an update of every visible record reads of each: the fields of
// every index key that holds a field it sets (the old key is looked up; an
// index of no such field finds the same bytes in its old and new key and
// does nothing) and of every range check; NULL and key checks look at the
// NULL bits and the keys, and where a foreign key looks at the row, every
// field is read. Kept: the texts neither read nor set, whose stored items
// the rows' writes keep. False: every text is read (nothing is kept).
bool UpdateReadsSomeFields(const TDVEFieldDefs& defs, const TDVEIndexDefs* indexes,
                           const TDVEConstraintDefs* constraints, TDVEWideStringList& setNames, std::vector<bool>& read,
                           std::vector<bool>& kept) {
  const auto size = static_cast<size_t>(defs.GetCount());
  read.assign(size, false);
  kept.assign(size, false);
  const auto field = [&](std::u16string_view name) { return defs.GetDefNumberByName(std::u16string(name)); };
  std::vector<bool> set(size, false);
  for (int32_t i = 0; i < setNames.Count(); ++i) {
    const int32_t no = field(setNames.GetStrings(i));
    if (no < 0) return false;
    set[static_cast<size_t>(no)] = true;
  }
  for (int32_t i = 0; indexes && i < indexes->GetCount(); ++i) {
    const TDVEIndexDef& index = *indexes->GetDef(i);
    std::vector<int32_t> columns;
    bool changes = false;
    for (int32_t k = 0; k < index.ColumnCount(); ++k) {
      const int32_t no = field(index.GetIndexColumn(k).FieldName());
      if (no < 0) return false;
      columns.push_back(no);
      changes = changes || set[static_cast<size_t>(no)];
    }
    if (changes)
      for (const int32_t no : columns) read[static_cast<size_t>(no)] = true;
  }
  for (int32_t i = 0; constraints && i < constraints->GetCount(); ++i) {
    const TDVEConstraintDef& c = *constraints->GetDef(i);
    switch (c.ConstraintType()) {
      case ctPK:
      case ctUnique:
      case ctNotNull:
        break;
      case ctCheck: {
        const int32_t objectID = static_cast<const TDVEConstraintDefCheck&>(c).ColumnObjectID;
        int32_t no = 0;
        while (no < defs.GetCount() && defs.GetDef(no)->ObjectID != objectID) ++no;
        if (no == defs.GetCount()) return false;
        read[static_cast<size_t>(no)] = true;
        break;
      }
      default:
        return false;
    }
  }
  bool unread = false;
  for (size_t i = 0; i < size; ++i) {
    if (read[i] || !IsVarcharBaseFieldType(defs.GetDef(static_cast<int32_t>(i))->BaseFieldType)) continue;
    unread = true;
    kept[i] = !set[i];
  }
  return unread;
}

}  // namespace

void TDVETableData::DeleteVisibleRecords(TDVECursor& cursor) {
  const int32_t sessionID = SessionIDOf(cursor);
  const bool deleteActions =
      FConstraintManager && FConstraintManager->ConstraintDefs().ForeignKeysActionsDeleteExists();
  TVisibleRecordWalk walk(*this, cursor);
  while (walk.Next(11466, deleteActions)) {
    if (deleteActions) ExecuteForeignKeyActions(cursor, false);
    if (FIndexManager && FIndexManager->IndexDefs().GetCount() > 0) FIndexManager->DeleteRecord(cursor);
    ClearBLOBFieldsInRecordBuffer(cursor.CurrentRecordBuffer);
    TDVERecordID id = cursor.CurrentRecordID;
    FRecordManager->DeleteRecord(id, sessionID);
  }
}

void TDVETableData::UpdateVisibleRecords(TDVECursor& cursor, TDVEWideStringList& fieldNames,
                                         std::span<TDVEVariant* const> values, bool skipFKCheck) {
  const auto valueCount = static_cast<int32_t>(values.size());
  if (fieldNames.Count() != valueCount || valueCount < 1)
    throw EDVEException(11448, u"Invalid item number - ItemNo = %d, ItemCount = %d", {valueCount, fieldNames.Count()});
  const int32_t sessionID = SessionIDOf(cursor);
  const TDVEConstraintDefs* constraints = FConstraintManager ? &FConstraintManager->ConstraintDefs() : nullptr;
  const bool updateActions = constraints && constraints->ForeignKeysActionsUpdateExists();
  TEditBuffer edit(cursor);
  // Each row's texts are read by the walk and looked at again by the row's
  // write, to keep those it leaves as they were.
  FRecordManager->SetRememberReadTexts(true);
  platform::TScopeExit forget([this] { FRecordManager->SetRememberReadTexts(false); });
  // A text that nothing of the update looks at stays unread in its item,
  // which the row's write keeps.
  std::vector<bool> readFields, keptFields;
  const bool someFields =
      !FRepair && FFieldManager && !updateActions && !cursor.IsViewWithCheckOption &&
      UpdateReadsSomeFields(FFieldManager->FieldDefs(), FIndexManager ? &FIndexManager->IndexDefs() : nullptr,
                            constraints, fieldNames, readFields, keptFields) &&
      FRecordManager->SetUpdateKeptFields(&keptFields);
  platform::TScopeExit keepNone([this, someFields] {
    if (someFields) FRecordManager->SetUpdateKeptFields(nullptr);
  });
  TVisibleRecordWalk walk(*this, cursor, someFields ? &readFields : nullptr);
  // The columns are found at the first row, as each row found them before.
  std::vector<int32_t> fieldNos;
  while (walk.Next(11449)) {
    std::memcpy(cursor.EditRecordBuffer, cursor.CurrentRecordBuffer, static_cast<size_t>(cursor.RecordBufferSize));
    for (int32_t i = 0; i < valueCount; ++i) {
      if (static_cast<size_t>(i) == fieldNos.size()) {
        const std::u16string name = fieldNames.GetStrings(i);
        const int32_t fieldNo = cursor.VisibleFieldDefs ? cursor.VisibleFieldDefs->GetDefNumberByName(name) : -1;
        if (fieldNo < 0) throw EDVEException(11447, u"Cannot find field %s in table %s", {name, FTableName});
        fieldNos.push_back(fieldNo);
      }
      cursor.SetFieldValue(*values[static_cast<size_t>(i)], fieldNos[static_cast<size_t>(i)], false,
                           cursor.CurrentRecordBuffer);
    }
    CheckConstraints(cursor, sessionID, cursor.CurrentRecordBuffer, cursor.EditRecordBuffer, false,
                     cursor.CurrentRecordID, skipFKCheck);
    if (cursor.IsViewWithCheckOption && !IsRecordInView(cursor))
      throw EDVEException(12608,
                          u"Error - cannot update record in table '%s' from view '%s' with CHECK OPTION. Record with "
                          u"such field values does not belong to this view.",
                          {FTableName, cursor.ViewName});
    if (updateActions) ExecuteForeignKeyActions(cursor, true);
    if (FIndexManager && FIndexManager->IndexDefs().GetCount() > 0) FIndexManager->UpdateRecord(cursor);
    FRecordManager->UpdateRecord(cursor.CurrentRecordBuffer, cursor.CurrentRecordID, sessionID);
  }
}

bool TDVEAdvancedTableData::RemoveVisibleRecords(TDVECursor& cursor) {
  RefuseDamagedDefinitions();
  const int64_t total = InternalGetRecordCount();
  TDVERecordBitmap* bitmap = ActiveRecordBitmap(cursor);
  const bool bitmapActive = bitmap != nullptr;
  const int64_t visible = bitmapActive ? bitmap->GetRecordCount() : total;
  if (visible == 0) return false;
  if (total < visible) throw EDVEException(11311, u"Invalid record count = %d. Limit is %d", {visible, total});
  const bool deleteActions =
      FConstraintManager && FConstraintManager->ConstraintDefs().ForeignKeysActionsDeleteExists();
  if (visible < total || deleteActions) {
    TDVETableData::DeleteVisibleRecords(cursor);
  } else {
    const int32_t sessionID = SessionIDOf(cursor);
    if (FInMemory) {
      EmptyRecords(sessionID);
    } else {
      FRecordManager->Empty(sessionID);
    }
    // The index manager's own emptying: a back end's EmptyAllIndexes is a
    // change of its own, committed on its own.
    TDVETableData::EmptyAllIndexes(sessionID);
  }
  cursor.FirstPosition = true;
  cursor.LastPosition = false;
  return true;
}

// ---- TDVEAdvancedTableData ----

namespace {

bool InTransaction(const TDVECursor& cursor) {
  return cursor.Session && cursor.Session->GetInTransaction();
}

// Runs a change between LockTable and UnlockTable in write mode; the lock is
// given back on error paths too.
template <class F>
void WriteLocked(TDVETableData& table, TDVEBaseSession* session, int32_t errorCode, F&& change) {
  table.LockTable(true, session, errorCode, false);
  {
    platform::TOnFailure onFailure([&] { table.UnlockTable(true, session, false); });
    change();
  }
  table.UnlockTable(true, session, false);
}

}  // namespace

void TDVEAdvancedTableData::FailedWalk(TDVECursor& cursor) {
  const int32_t sessionID = SessionIDOf(cursor);
  const bool transactionSession = IsTransactionSession(sessionID);
  // The failing record's keys: a discard puts a memory table's index pages
  // back no more than a transaction's own.
  if (transactionSession || FInMemory) {
    try {
      RepairRecordKeys(cursor, cursor.CurrentRecordID);
    } catch (...) {
      // The transaction's commit rolls it back instead (outside one, the
      // discard below is all that is left to do).
      if (transactionSession) MarkTransactionFailed();
    }
  }
  if (!transactionSession) DiscardUncommittedChanges(sessionID);
}

void TDVEAdvancedTableData::DeleteVisibleRecords(TDVECursor& cursor) {
  RefuseDamagedDefinitions();
  const int32_t sessionID = SessionIDOf(cursor);
  const bool runsActions = FConstraintManager && FConstraintManager->ConstraintDefs().ForeignKeysActionsDeleteExists();
  ChangeWithActions(cursor.Session, runsActions, [&] {
    WriteLocked(*this, cursor.Session, 11900, [&] {
      const bool inTransaction = InTransaction(cursor);
      RowUndoMark();
      platform::TOnFailure onFailure([&] { FailedWalk(cursor); });
      if (!RemoveVisibleRecords(cursor)) {
        if (!inTransaction) CommitRowChanges();
        return;
      }
      SaveMostUpdatedData(sessionID);
      if (!inTransaction) CommitImmediately(ltoDelete);
    });
  });
}

void TDVEAdvancedTableData::UpdateVisibleRecords(TDVECursor& cursor, TDVEWideStringList& fieldNames,
                                                 std::span<TDVEVariant* const> values, bool skipFKCheck) {
  RefuseDamagedDefinitions();
  const int32_t sessionID = SessionIDOf(cursor);
  const bool runsActions = FConstraintManager && FConstraintManager->ConstraintDefs().ForeignKeysActionsUpdateExists();
  ChangeWithActions(cursor.Session, runsActions, [&] {
    WriteLocked(*this, cursor.Session, 11901, [&] {
      const bool inTransaction = InTransaction(cursor);
      RowUndoMark();
      platform::TOnFailure onFailure([&] {
        // Outside a transaction the records updated before the failure go back
        // too; inside one they keep their new values until it ends, and only
        // the failing record's keys are put back in step.
        FailedWalk(cursor);
      });
      TDVETableData::UpdateVisibleRecords(cursor, fieldNames, values, skipFKCheck);
      SaveMostUpdatedData(sessionID);
      if (!inTransaction) CommitImmediately(ltoUpdate);
    });
  });
}

}  // namespace dve

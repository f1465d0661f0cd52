// The table data's structure changes: dropping, emptying and renaming the table, its fields and its
// indexes.
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

const char16_t kNilPointer[] = u"Nil pointer occured";

// A table without a constraint manager counts as having no foreign keys. Either flag alone is
// enough for a yes.
bool HasForeignKeysOrActions(const TDVEBaseConstraintManager* manager) {
  return manager && (manager->ConstraintDefs().ForeignKeysExists || manager->ConstraintDefs().ForeignKeysActionsExists);
}

// The cursor's saved position, given back and released on every path.
class TKeptPosition {
 public:
  explicit TKeptPosition(TDVECursor& cursor) : FCursor(cursor), FPosition(cursor.SavePosition()) {}
  // The position is restored before it is freed, since restoring still reads it. This also runs
  // when an exception leaves the scope.
  ~TKeptPosition() {
    FCursor.RestorePosition(FPosition);
    FCursor.FreePosition(FPosition);
  }
  // A copy would restore and free the same saved position a second time.
  TKeptPosition(const TKeptPosition&) = delete;
  TKeptPosition& operator=(const TKeptPosition&) = delete;

 private:
  TDVECursor& FCursor;
  void* FPosition;
};

}  // namespace

// Brings each open cursor's index definitions in line with the index manager's. AddIndex and
// DeleteIndex call it once the manager's list has changed; a cursor without a list of its own gets
// one first.
void TDVETableData::UpdateCursorsIndexDefinitions() {
  if (!FIndexManager) return;
  for (TDVECursor* c : FCursorList) {
    if (!c->IndexDefs) c->IndexDefs = std::make_unique<TDVEIndexDefs>();
    c->IndexDefs->Assign(FIndexManager->IndexDefs());
    c->UpdateIndexDefinitions();
  }
}

// ---- The table ----

void TDVETableData::DeleteTable(TDVEBaseSession* session, bool cascade, bool designMode) {
  // Design mode lifts only the check for open cursors; the foreign key check below still applies.
  if (!designMode && !FCursorList.empty())
    throw EDVEException(20017, u"Cannot delete table '%s'. Table is open by another dataset", {FTableName});
  const bool linked = HasForeignKeysOrActions(FConstraintManager.get());
  // Without cascade, a linked table is refused before anything has changed. With it, the
  // counterparts go first, provided there is a session, and then both flags are cleared.
  if (!cascade && linked)
    throw EDVEException(11481, u"Cannot delete table '%s' - foreign key constraint(s) violated", {FTableName});
  if (session && linked) DeleteForeignKeyCounterparts(*session);
  if (FConstraintManager) {
    FConstraintManager->ConstraintDefs().ForeignKeysExists = false;
    FConstraintManager->ConstraintDefs().ForeignKeysActionsExists = false;
  }
}

void TDVETableData::EmptyTable(TDVECursor& cursor, bool /*skipFKCheck*/) {
  if (!FCursorList.empty())
    throw EDVEException(10072, u"Cannot delete table '%s'. Table is open by another dataset", {FTableName});
  // The index manager empties its indexes on behalf of a session, so a cursor without one cannot
  // go on.
  if (!cursor.Session) throw EDVEException(11887, kNilPointer);
  EmptyAllIndexes(cursor.Session->SessionID);
}

void TDVETableData::RenameTable(TDVECursor& cursor, const std::u16string& newTableName) {
  if (!FCursorList.empty())
    throw EDVEException(10150, u"Cannot rename table '%s'. Table is open by another dataset", {FTableName});
  // The referencing tables are handled while FTableName still holds the old name, which they are
  // given along with the new one. If this throws, the table keeps its old name.
  if (HasForeignKeysOrActions(FConstraintManager.get()))
    RenameTableInReferencingTables(cursor, FTableName, newTableName);
  SetTableName(newTableName);
  IncrementTableMetaDataState(ltoCreateTable);
  FTableState.LastTableOperation = ltoRename;
}

// ---- Fields ----

void TDVETableData::RenameField(TDVECursor& /*cursor*/, const std::u16string& fieldName,
                                const std::u16string& newFieldName) {
  if (!FFieldManager) throw EDVEException(30343, u"Field '%s' not found", {fieldName});
  TDVEFieldDefs& fields = FFieldManager->FieldDefs();
  TDVEFieldDef* field = fields.GetDefByName(fieldName);
  if (!field) throw EDVEException(30343, u"Field '%s' not found", {fieldName});
  // Renaming a field to exactly its present name also ends here, because the lookup finds the
  // field itself.
  if (fields.GetDefByName(newFieldName))
    throw EDVEException(30344, u"Cannot rename field '%s'. Field '%s' already exists", {fieldName, newFieldName});
  // Index columns are matched by field name with both sides in upper case, so an index on "CITY"
  // blocks renaming "City".
  if (FIndexManager) {
    const std::u16string upper = platform::UpperCaseWide(fieldName);
    const TDVEIndexDefs& indexes = FIndexManager->IndexDefs();
    for (int32_t i = 0; i < indexes.GetCount(); ++i) {
      const TDVEIndexDef& index = *indexes.GetDef(i);
      for (int32_t c = 0; c < index.ColumnCount(); ++c)
        if (platform::UpperCaseWide(index.GetIndexColumn(c).FieldName()) == upper)
          throw EDVEException(11489, u"Cannot rename field '%s' in table '%s' - index '%s' includes this field",
                              {fieldName, FTableName, index.Name()});
    }
  }
  if (FConstraintManager && FConstraintManager->ConstraintDefs().ForeignKeysExists) {
    const TDVEConstraintDefs& constraints = FConstraintManager->ConstraintDefs();
    for (int32_t i = 0; i < constraints.GetCount(); ++i) {
      const TDVEConstraintDef* def = constraints.GetDef(i);
      // The cast below is valid only for these two constraint types, so others must be skipped
      // first. Their columns are matched by the field's object ID, not by its name.
      if (def->ConstraintType() != ctFK && def->ConstraintType() != ctFKAction) continue;
      for (const auto& column : static_cast<const TDVEConstraintDefForeignKeyAction*>(def)->Columns)
        if (column.ColumnObjectID == field->ObjectID)
          throw EDVEException(11488, u"Cannot rename field '%s' in table '%s' - foreign key '%s' includes this field",
                              {fieldName, FTableName, def->Name()});
    }
  }
  // Every check that can refuse the rename comes before this line, so a refused one leaves the
  // field untouched.
  field->SetName(newFieldName);
  IncrementTableMetaDataState(ltoCreateTable);
  FTableState.LastTableOperation = ltoRenameField;
}

// ---- Indexes ----

void TDVETableData::AddIndex(TDVEIndexDef& indexDef, TDVECursor& cursor) {
  // CreateIndex works with the caller's cursor; this puts its position back on return or on an
  // error.
  TKeptPosition position(cursor);
  // The first index of a table without a manager gets one that starts from an empty definition
  // list.
  if (!FIndexManager) {
    TDVEIndexDefs none;
    CreateIndexManager(none);
  }
  FIndexManager->CreateIndex(cursor, indexDef);
  // Temporary indexes, and those added through a temporary cursor, leave no constraint behind.
  // DeleteIndex applies the same test.
  if (!indexDef.Temporary && !cursor.Temporary && FConstraintManager)
    FConstraintManager->AddConstraintFromIndex(indexDef);
  UpdateCursorsIndexDefinitions();
  IncrementTableMetaDataState(ltoCreateTable);
  IncrementTableState(ltoAddIndex);
}

void TDVETableData::DeleteIndex(int32_t indexID, TDVECursor& cursor) {
  if (!cursor.Session) throw EDVEException(11888, kNilPointer);
  // A missing manager and an unknown ID both give null and the same error, so FIndexManager is
  // known to exist further down.
  const TDVEIndexDef* def = FIndexManager ? FIndexManager->IndexDefs().GetDefByObjectId(indexID) : nullptr;
  if (!def) throw EDVEException(20018, u"Index not found");
  // The definition is read before DropIndex, and must not be used after it.
  if (!def->Temporary && !cursor.Temporary && FConstraintManager)
    FConstraintManager->DeleteConstraintForIndexID(indexID);
  FIndexManager->DropIndex(cursor.Session->SessionID, indexID);
  UpdateCursorsIndexDefinitions();
  IncrementTableMetaDataState(ltoCreateTable);
  IncrementTableState(ltoDeleteIndex);
}

void TDVETableData::EmptyIndex(int32_t indexID, int32_t sessionID) {
  if (!FIndexManager) throw EDVEException(20018, u"Index not found");
  FIndexManager->EmptyIndex(sessionID, indexID);
  // The definitions stay as they were, so neither the metadata state nor the cursors need an
  // update.
  IncrementTableState(ltoEmptyIndex);
}

// Removes the first index until none is left, so the loop depends on each DeleteIndex shrinking
// the list. An error stops it with the earlier indexes already gone.
void TDVETableData::DeleteAllIndexes(TDVECursor& cursor) {
  if (!FIndexManager) return;
  // The back end's own DeleteIndex runs for each.
  while (FIndexManager && FIndexManager->IndexDefs().GetCount() > 0)
    DeleteIndex(FIndexManager->IndexDefs().GetDef(0)->ObjectID, cursor);
}

void TDVETableData::EmptyAllIndexes(int32_t sessionID) {
  if (FIndexManager) FIndexManager->EmptyAllIndexes(sessionID);
}

// An empty name means that no index matched or that there is no index manager. An ID the manager
// returns but has no definition for is an error instead.
std::u16string TDVETableData::FindIndex(TDVECursor& /*cursor*/, TDVEWideStringList& fieldNamesList,
                                        TDVEWideStringList& ascDescList, TDVEWideStringList& caseSensitivityList) {
  if (!FIndexManager) return {};
  const int32_t indexID = FIndexManager->FindIndex(&fieldNamesList, &ascDescList, &caseSensitivityList);
  if (indexID == -1) return {};
  const TDVEIndexDef* def = FIndexManager->IndexDefs().GetDefByObjectId(indexID);
  if (!def) throw EDVEException(11384, u"Cannot find index by ID = %d", {indexID});
  return def->Name();
}

}  // namespace dve

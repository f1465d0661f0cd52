// Definitions, the record layout and the index operations of the local
// cursor.
#include <memory>

#include "engine/components/DVELocalCursor.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"

namespace dve {

namespace {

// A copy of the table's index definitions (empty when the table has no
// index manager).
std::unique_ptr<TDVEIndexDefs> CopyOfIndexDefs(const TDVETableData& table) {
  auto copy = std::make_unique<TDVEIndexDefs>();
  if (table.IndexManager()) copy->Assign(table.IndexManager()->IndexDefs());
  return copy;
}

// A nil list counts as 0, so TableDefinitionsDiffer treats a missing list and an empty one as
// equal.
int32_t CountOf(const TDVEMetaObjectDefs* defs) {
  return defs ? defs->GetCount() : 0;
}

}  // namespace

// Raises before any list changes when there is no table object or it has no field manager, so the
// cursor keeps its former definitions and layout.
void TDVELocalCursor::InternalInitFieldDefs() {
  if (!FTableData || !FTableData->FieldManager()) throw EDVEException(12452, u"Nil pointer occured");
  // The table's laid-out copies, shared until this cursor changes its own.
  TDVETableData::TDVESharedDefinitions shared = FTableData->SharedDefinitions();
  FieldDefs.Share(std::move(shared.Fields));
  // A projection being set keeps the visible fields it chose.
  if (!FSettingProjection) VisibleFieldDefs.Share(std::move(shared.VisibleFields));
  // Reads FieldDefs, so it has to follow the sharing above; run earlier, it would compute the
  // offsets from the previous fields.
  InitRecordLayout();
  ConstraintDefs.Share(std::move(shared.Constraints));
}

// Every offset follows from the size of the fields' part. If that is 40, the bookmark and the key
// area both start at 40: a record buffer is 40 + kBookmarkAreaSize bytes long, a key buffer 40 +
// kKeyAreaSize. Buffers allocated for an earlier layout do not fit after the fields change.
void TDVELocalCursor::InitRecordLayout() {
  const int32_t end = FieldDefs->GetMemoryRecordBufferSize();
  // Without fields there is no first MemoryOffset to read, so the values are taken to start right
  // behind the null bitmap.
  FieldValuesOffset = FieldDefs->GetCount() > 0 ? FieldDefs->GetDef(0)->MemoryOffset : FieldDefs->NullBitmapSize();
  BookmarkOffset = KeyOffset = end;
  KeyBufferSize = end + recordlayout::kKeyAreaSize;
  RecordSize = RecordBufferSize = CalculatedFieldsOffset = end + recordlayout::kBookmarkAreaSize;
}

void TDVELocalCursor::UpdateTableDefinitions() {
  if (!IsOpen || !FTableData) return;
  IndexDefs = CopyOfIndexDefs(*FTableData);
  // The constraints come with the fields.
  InternalInitFieldDefs();
}

// With a table object, each call replaces the cursor's list by a fresh copy, so a pointer from an
// earlier call must not be kept. Without one, the list held last is returned, which may be nil.
TDVEIndexDefs* TDVELocalCursor::GetIndexDefs() {
  if (FTableData) IndexDefs = CopyOfIndexDefs(*FTableData);
  return IndexDefs.get();
}

// Uses FTableData unchecked: the index operations call it only after CheckedTableData has passed.
// Fields and record layout stay as they are, since only indexes and constraints are taken again.
void TDVELocalCursor::RefreshKeyDefinitions() {
  IndexDefs = CopyOfIndexDefs(*FTableData);
  if (FTableData->FieldManager()) {
    ConstraintDefs.Share(FTableData->SharedDefinitions().Constraints);
  } else {
    // An empty list rather than the old one, so that no constraint from before the change stays
    // behind.
    ConstraintDefs = std::make_unique<TDVEConstraintDefs>();
  }
}

TDVETableData& TDVELocalCursor::CheckedTableData() const {
  if (!FTableData) throw EDVEException(12452, u"Nil pointer occured");
  return *FTableData;
}

void TDVELocalCursor::AddIndex(TDVEIndexDef& indexDef) {
  // The name is looked up in the cursor's own copy, before the table object is touched; a nil list
  // lets every name through.
  if (IndexDefs && IndexDefs->GetIndexDefByName(indexDef.Name()))
    throw EDVEException(20022, u"Cannot create index '%s'. Index already exists", {indexDef.Name()});
  CheckedTableData().AddIndex(indexDef, *this);
  RefreshKeyDefinitions();
}

void TDVELocalCursor::DeleteIndex(const std::u16string& name) {
  const TDVEIndexDef* def = IndexDefs ? IndexDefs->GetIndexDefByName(name) : nullptr;
  if (!def) throw EDVEException(20021, u"Cannot delete index '%s'. Index not found", {name});
  // The definition found belongs to IndexDefs, so its ObjectID has to be used before
  // RefreshKeyDefinitions replaces that list.
  CheckedTableData().DeleteIndex(def->ObjectID, *this);
  RefreshKeyDefinitions();
}

void TDVELocalCursor::DeleteAllIndexes() {
  CheckedTableData().DeleteAllIndexes(*this);
  RefreshKeyDefinitions();
}

std::u16string TDVELocalCursor::FindIndex(TDVEWideStringList& fieldNamesList, TDVEWideStringList& ascDescList,
                                          TDVEWideStringList& caseSensitivityList) {
  if (!FTableData) return {};
  return FTableData->FindIndex(*this, fieldNamesList, ascDescList, caseSensitivityList);
}

bool TDVELocalCursor::IsTemporaryTable() {
  return FTableData && FTableData->Temporary();
}

bool TDVELocalCursor::IsMemoryTable() {
  return FTableData && FTableData->InMemory();
}

// Compares the lists position by position, so the same fields in another order count as different.
// Names are compared by their CRC, and only the attributes tested here matter.
bool TDVELocalCursor::TableDefinitionsDiffer(const TDVEFieldDefs* fieldDefs, const TDVEIndexDefs* indexDefs,
                                             const TDVEConstraintDefs* constraintDefs) const {
  // Equal counts are what makes GetDef(i) valid on both sides in the loop: 3 fields against 2
  // return true here, and two nil lists give 0 and skip the loop.
  if (CountOf(FieldDefs.get()) != CountOf(fieldDefs)) return true;
  for (int32_t i = 0; i < CountOf(fieldDefs); ++i) {
    const TDVEFieldDef& have = *FieldDefs->GetDef(i);
    const TDVEFieldDef& want = *fieldDefs->GetDef(i);
    if (have.NameCRC() != want.NameCRC() || have.AdvancedFieldType != want.AdvancedFieldType ||
        have.FieldSize != want.FieldSize)
      return true;
  }
  if (CountOf(IndexDefs.get()) != CountOf(indexDefs)) return true;
  for (int32_t i = 0; i < CountOf(indexDefs); ++i) {
    const TDVEIndexDef& have = *IndexDefs->GetDef(i);
    const TDVEIndexDef& want = *indexDefs->GetDef(i);
    if (have.NameCRC() != want.NameCRC() || have.ColumnCount() != want.ColumnCount() ||
        have.IndexType != want.IndexType || have.Primary != want.Primary || have.Unique != want.Unique)
      return true;
  }
  if (CountOf(ConstraintDefs.get()) != CountOf(constraintDefs)) return true;
  for (int32_t i = 0; i < CountOf(constraintDefs); ++i) {
    const TDVEConstraintDef& have = *ConstraintDefs->GetDef(i);
    const TDVEConstraintDef& want = *constraintDefs->GetDef(i);
    if (have.NameCRC() != want.NameCRC() || have.ConstraintType() != want.ConstraintType()) return true;
  }
  return false;
}

}  // namespace dve

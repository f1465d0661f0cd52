// The table data's managers made from the definitions, the checks of a new table's definitions, the
// sequence block and the record sizes.
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/DVEDatabaseData.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"

namespace dve {

// ---- Definitions shared by the cursors ----

namespace {

// Each definition's stored form, its layout and the field it shows: two
// lists of equal bytes are the same definitions to every reader.
std::vector<uint8_t> DefinitionBytes(const TDVEMetaObjectDefs& defs) {
  // Everything goes into one stream in list order, so the same definitions in another order give
  // different bytes. SharedDefinitions compares its kept copies with fresh ones this way.
  TDVEMemoryStream stream;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TDVEMetaObjectDef& def = *defs.GetDef(i);
    def.SaveToStream(stream);
    // Constraint lists pass through here too; only field definitions have offsets and a shown
    // field, so only they add the layout numbers.
    if (const auto* field = dynamic_cast<const TDVEFieldDef*>(&def)) {
      const int32_t layout[] = {field->MemoryOffset, field->DiskOffset, field->MemoryDataSize, field->DiskDataSize,
                                field->FieldNoReference};
      stream.Write(layout, static_cast<int32_t>(sizeof(layout)));
    }
  }
  return {stream.Buffer(), stream.Buffer() + stream.StreamSize()};
}

// The copies a cursor's open made of the table's definitions.
TDVETableData::TDVESharedDefinitions CopyDefinitions(const TDVEBaseFieldManager& fields,
                                                     const TDVEBaseConstraintManager* constraints) {
  // The offsets are calculated before the visible list is copied from this one, so both lists
  // carry the same layout.
  auto laidOut = std::make_shared<TDVEFieldDefs>();
  laidOut->Assign(fields.FieldDefs());
  laidOut->RecalcFieldOffsets();
  auto visible = std::make_shared<TDVEFieldDefs>();
  visible->Assign(*laidOut);
  // At open visible field i shows field i of the laid-out list: with three fields the references
  // are 0, 1 and 2.
  for (int32_t i = 0; i < visible->GetCount(); ++i) visible->GetDef(i)->FieldNoReference = i;
  auto constraintCopy = std::make_shared<TDVEConstraintDefs>();
  // Without a constraint manager the copy is an empty list, not null, so readers can use it
  // without a test.
  if (constraints) constraintCopy->Assign(constraints->ConstraintDefs());
  return {std::move(laidOut), std::move(visible), std::move(constraintCopy)};
}

}  // namespace

// What the kept copies were made from. A manager replaced, a new metadata state or a changed count
// makes this differ. A new manager can land at a freed one's address, which is why the methods
// that replace one also drop the copies outright.
TDVETableData::TDVESharedDefinitionsSource TDVETableData::SharedDefinitionsSource() const {
  return {FFieldManager.get(), FConstraintManager.get(), FTableState.TableMetaDataState,
          FFieldManager ? FFieldManager->FieldDefs().GetCount() : 0,
          FConstraintManager ? FConstraintManager->ConstraintDefs().GetCount() : 0};
}

// Gives cursors one common set of definitions and copies them only when the source has changed
// since the last call. The caller gets shared pointers, so its set lives on after this table has
// dropped or replaced its own.
TDVETableData::TDVESharedDefinitions TDVETableData::SharedDefinitions() {
  if (!FFieldManager) throw EDVEException(12452, u"Nil pointer occured");
  std::scoped_lock lock(FSharedDefinitionsLock);
  // Read under the lock, so that the source stored with a set is the one the set was compared with
  // and made from.
  const TDVESharedDefinitionsSource source = SharedDefinitionsSource();
  if (!FSharedDefinitions.Fields || FSharedDefinitionsSource != source) {
    FSharedDefinitions = CopyDefinitions(*FFieldManager, FConstraintManager.get());
    FSharedDefinitionsSource = source;
    if (!FTemporary) DVECountWork(DVEWorkCounts().DefinitionsCopied);
  } else {
    // Every change of the definitions drops them: kept ones are what a copy
    // made now would be.
    DVE_ASSERT([&] {
      const TDVESharedDefinitions fresh = CopyDefinitions(*FFieldManager, FConstraintManager.get());
      return DefinitionBytes(*fresh.Fields) == DefinitionBytes(*FSharedDefinitions.Fields) &&
             DefinitionBytes(*fresh.VisibleFields) == DefinitionBytes(*FSharedDefinitions.VisibleFields) &&
             DefinitionBytes(*fresh.Constraints) == DefinitionBytes(*FSharedDefinitions.Constraints);
    }());
  }
  return FSharedDefinitions;
}

// Clearing leaves Fields null, which makes the next SharedDefinitions call copy afresh. Sets
// already handed out stay alive through their own shared pointers.
void TDVETableData::DropSharedDefinitions() {
  std::scoped_lock lock(FSharedDefinitionsLock);
  FSharedDefinitions = {};
}

// ---- Managers ----

void TDVETableData::AssignNewObjectIds(TDVEMetaObjectDefs& defs) {
  // Overwrites the ids in the caller's own list. The Create methods call it before they copy that
  // list into a manager, so both lists end up with the same ids.
  for (int32_t i = 0; i < defs.GetCount(); ++i) defs.GetDef(i)->ObjectID = FDatabaseData->GetNewObjectId();
}

// Finds the highest object id in use over all managers that exist and reserves the ids up to it,
// so that new ids do not repeat one. With fields 3 and 7 and an index 12 it reserves up to 12;
// with no definitions it passes 0.
void TDVETableData::ReserveUsedObjectIds() {
  int64_t highest = 0;
  auto scan = [&](const TDVEMetaObjectDefs& defs) {
    for (int32_t i = 0; i < defs.GetCount(); ++i) highest = std::max<int64_t>(highest, defs.GetDef(i)->ObjectID);
  };
  if (FFieldManager) scan(FFieldManager->FieldDefs());
  if (FIndexManager) scan(FIndexManager->IndexDefs());
  if (FConstraintManager) scan(FConstraintManager->ConstraintDefs());
  if (FSequenceManager) scan(FSequenceManager->SequenceDefs());
  FDatabaseData->ReserveObjectIdsUpTo(highest);
}

// Run this before CreateFieldManager, which hands this manager's bare pointer to the field manager
// and would otherwise pass null.
void TDVETableData::CreateSequenceManager() {
  FSequenceManager.reset();
  FSequenceManager = std::make_unique<TDVEBaseSequenceManager>(FDatabaseData);
}

// Replaces the field manager with one holding a copy of the caller's fields, with new ids and
// calculated offsets. It also notes whether a BLOB field is present and refuses one whose block
// size is 0.
void TDVETableData::CreateFieldManager(TDVEFieldDefs& fieldDefs) {
  DropSharedDefinitions();
  FFieldManager.reset();
  FFieldManager = std::make_unique<TDVEBaseFieldManager>(this, FSequenceManager.get());
  AssignNewObjectIds(fieldDefs);
  TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  defs.Assign(fieldDefs);
  // The offsets must be right before GetRecordBufferSize is used, since it reads them from the
  // last field.
  defs.RecalcFieldOffsets();
  FBLOBFieldsPresent = false;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TDVEFieldDef& f = *defs.GetDef(i);
    if (!IsBLOBBaseFieldType(f.BaseFieldType)) continue;
    FBLOBFieldsPresent = true;
    if (f.BLOBBlockSize == 0) throw EDVEException(10421, u"BLOB block size should be > 0 for field %s", {f.Name()});
  }
}

// The ids are given before CreateIndexDefs takes the list, so the indexes are made under their
// final ids.
void TDVETableData::CreateIndexManager(TDVEIndexDefs& indexDefs) {
  FIndexManager.reset();
  AssignNewObjectIds(indexDefs);
  FIndexManager = std::make_unique<TDVEBaseIndexManager>(this);
  FIndexManager->CreateIndexDefs(indexDefs);
}

void TDVETableData::CreateConstraintManager(TDVEConstraintDefs& constraintDefs) {
  DropSharedDefinitions();
  FConstraintManager.reset();
  AssignNewObjectIds(constraintDefs);
  FConstraintManager = std::make_unique<TDVEBaseConstraintManager>(this);
  FConstraintManager->ConstraintDefs().Assign(constraintDefs);
  // Linking and naming follow the assignment because they work on the manager's own copies.
  // CheckConstraintDefs lets unnamed constraints through, and they get their names here.
  FConstraintManager->LinkObjectIds();
  FConstraintManager->FillConstraintAutoNames();
}

// Makes one sequence for each autoincrement field from that field's settings and writes the
// sequence's id back into the field. CreateSequenceManager and CreateFieldManager must have run;
// if either manager is missing, the error speaks of missing fields.
void TDVETableData::CreateAutoincSequences() {
  if (!FFieldManager || !FSequenceManager)
    throw EDVEException(10131, u"Error creating table - no fields were specified");
  TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    TDVEFieldDef& f = *defs.GetDef(i);
    if (!IsAutoIncAdvancedFieldType(f.AdvancedFieldType)) continue;
    TDVESequenceDef* s = FSequenceManager->SequenceDefs().AddCreated();
    s->SetName(FSequenceManager->GenerateSequenceName(true, f.Name(), FTableName));
    s->ObjectID = FDatabaseData->GetNewObjectId();
    s->DataType = f.BaseFieldType;
    s->MinValue = f.AutoincMinValue;
    s->MaxValue = f.AutoincMaxValue;
    s->LastValue = f.AutoincInitialValue;
    s->Increment = f.AutoincIncrement;
    s->Cycled = f.AutoincCycled;
    // This id is the field's only link to its sequence; SaveSequencesToStream finds the definition
    // by it.
    f.SequenceDefObjectId = s->ObjectID;
  }
}

namespace {
// Whether another definition of the list before or after position i has the
// same name, compared without case.
bool HasNameTwin(const TDVEMetaObjectDefs& defs, int32_t i) {
  const std::u16string upper = platform::UpperCaseWide(defs.GetDef(i)->Name());
  // The whole list is searched, not just the part after i, so the first of two twins is already
  // reported: in "a", "b", "A" position 0 finds position 2.
  for (int32_t j = 0; j < defs.GetCount(); ++j)
    if (j != i && platform::UpperCaseWide(defs.GetDef(j)->Name()) == upper) return true;
  return false;
}
}  // namespace

// Refuses an empty list, an unnamed field and a repeated name. The test for an empty name comes
// first, so two unnamed fields are reported as unnamed and not as duplicates.
void TDVETableData::CheckFieldDefs(const TDVEFieldDefs& fieldDefs) const {
  if (fieldDefs.GetCount() == 0)
    throw EDVEException(11429, u"Cannot create table '%s'. No fields were defined", {FTableName});
  for (int32_t i = 0; i < fieldDefs.GetCount(); ++i) {
    const std::u16string& name = fieldDefs.GetDef(i)->Name();
    if (name.empty())
      throw EDVEException(11432, u"Cannot create table '%s'. Unnamed fields are not allowed", {FTableName});
    if (HasNameTwin(fieldDefs, i))
      throw EDVEException(11430, u"Cannot create table '%s'. Duplicate field name '%s'",
                          {FTableName, platform::UpperCaseWide(name)});
  }
}

// Each index needs a name of its own and at least one column. Primary indexes are only counted in
// the loop, so a fault in any single index is reported before the error for several primaries;
// having none is allowed.
void TDVETableData::CheckIndexDefs(const TDVEIndexDefs& indexDefs) const {
  int32_t primaries = 0;
  for (int32_t i = 0; i < indexDefs.GetCount(); ++i) {
    const TDVEIndexDef& d = *indexDefs.GetDef(i);
    if (d.Name().empty())
      throw EDVEException(11433, u"Cannot create table '%s'. Unnamed indexes are not allowed", {FTableName});
    if (d.ColumnCount() == 0)
      throw EDVEException(11434, u"Cannot create table '%s'. No fields defined in index '%s'",
                          {FTableName, platform::UpperCaseWide(d.Name())});
    if (HasNameTwin(indexDefs, i))
      throw EDVEException(11428, u"Cannot create table '%s'. Duplicate index name '%s'",
                          {FTableName, platform::UpperCaseWide(d.Name())});
    if (d.Primary) ++primaries;
  }
  if (primaries > 1)
    throw EDVEException(
        11427, u"Cannot create table '%s'. Error in indexes definition - multiple primary indexes are not allowed",
        {FTableName});
}

void TDVETableData::CheckConstraintDefs(const TDVEConstraintDefs& constraintDefs) const {
  for (int32_t i = 0; i < constraintDefs.GetCount(); ++i) {
    const std::u16string& name = constraintDefs.GetDef(i)->Name();
    // Unnamed constraints are allowed and are named later. Without the test for an empty name, two
    // of them would count as duplicates.
    if (!name.empty() && HasNameTwin(constraintDefs, i))
      throw EDVEException(11431, u"Cannot create table '%s'. Duplicate constraint name '%s'",
                          {FTableName, platform::UpperCaseWide(name)});
  }
}

void TDVETableData::SaveSequencesToStream(TDVEStream& stream) {
  const TDVEFieldDefs* defs = FFieldManager ? &FFieldManager->FieldDefs() : nullptr;
  std::vector<int32_t> sequenceIds;
  int32_t autoIncFields = 0;
  // Without a field manager the loop does not run, and the block consists of a zero count alone.
  for (int32_t i = 0; defs && i < defs->GetCount(); ++i) {
    const TDVEFieldDef& f = *defs->GetDef(i);
    if (!IsAutoIncAdvancedFieldType(f.AdvancedFieldType)) continue;
    ++autoIncFields;
    if (std::find(sequenceIds.begin(), sequenceIds.end(), f.SequenceDefObjectId) == sequenceIds.end())
      sequenceIds.push_back(f.SequenceDefObjectId);
  }
  uint8_t count[4];
  platform::PutI32(count, autoIncFields);
  DVEWriteBufferToStream(count, 4, stream, 10205);
  for (int32_t id : sequenceIds) FSequenceManager->GetSequenceDef(id)->SaveToStream(stream);
}

// Replaces the manager's sequences with those of the stream, a four-byte count followed by the
// definitions. A count of zero leaves the list empty. When a read fails, the definitions made so
// far stay in the list.
void TDVETableData::LoadSequencesFromStream(TDVEStream& stream) {
  TDVESequenceDefs& defs = FSequenceManager->SequenceDefs();
  defs.Clear();
  uint8_t b[4];
  DVEReadBufferFromStream(b, 4, stream, 10218);
  const int32_t count = platform::GetI32(b);
  // Definitions are made as they are read: a count larger than the stream
  // ends in the short-read error of the first missing item.
  for (int32_t i = 0; i < count; ++i) defs.AddCreated()->LoadFromStream(stream);
}

// The record ends where its last field ends, which needs calculated offsets that rise with the
// list order. A last field at offset 24 with 8 bytes gives 32.
int32_t TDVETableData::GetRecordBufferSize() const {
  if (!FFieldManager || FFieldManager->FieldDefs().GetCount() == 0)
    throw EDVEException(10131, u"Error creating table - no fields were specified");
  const TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  const TDVEFieldDef& last = *defs.GetDef(defs.GetCount() - 1);
  return last.MemoryOffset + last.MemoryDataSize;
}

void TDVETableData::InitCursorRecordSizes(TDVECursor& cursor) {
  // Called first because it throws when there are no fields; after it, field 0 is sure to exist.
  const int32_t size = GetRecordBufferSize();
  cursor.FieldValuesOffset = FFieldManager->FieldDefs().GetDef(0)->MemoryOffset;
  cursor.RecordSize = size;
}

}  // namespace dve

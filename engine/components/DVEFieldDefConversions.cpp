/*
 * Rebuilds one kind of field list from another: platform definitions, advanced definitions and
 * engine definitions. On the way to the engine, the Required flag and the bounds of an advanced
 * entry become separate constraints named after the column. On the way back, constraints are
 * resolved by column object id and folded into the entries again. The routines that read
 * constraints therefore build the whole list first and apply the constraints second, relying on
 * entry i standing for visible field i.
 */
#include <utility>

#include "engine/components/DVEDefConversions.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEVariant.h"

namespace dve {

namespace {

// A GUID as text in braces: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
inline constexpr int32_t kGuidFieldSize = 38;
// What a text field declared without a size is created with.
inline constexpr int32_t kDefaultTextFieldSize = 20;

// The engine type and size of a platform field.
std::pair<TDVEAdvancedFieldType, int32_t> EngineTypeOf(const platform::TFieldDef& fieldDef) {
  // Tested before the general mapping, so the size the platform definition gives for a GUID field
  // is not used.
  if (fieldDef.DataType() == platform::ftGuid) return {aftChar, kGuidFieldSize};
  return {FieldTypeToAdvancedFieldType(fieldDef.DataType()), fieldDef.Size()};
}

// The visible field that shows table field tableFieldNo, or -1.
int32_t VisibleFieldShowing(const TDVEFieldDefs& visibleFieldDefs, int32_t tableFieldNo) {
  // The first match wins: if two visible fields show the same table field, the earlier position is
  // returned.
  for (int32_t i = 0; i < visibleFieldDefs.Count(); ++i)
    if (visibleFieldDefs.GetDef(i)->FieldNoReference == tableFieldNo) return i;
  return -1;
}

// The entry of the visible field that shows the constraint's column, or
// nullptr when the column is not visible.
TDVEAdvFieldDef* EntryOfColumn(int32_t columnObjectID, int32_t missingCode, const TDVEFieldDefs& visibleFieldDefs,
                               const TDVEFieldDefs& allFieldDefs, const TDVEAdvFieldDefs& advFieldDefs) {
  // Two steps lead from the constraint to its entry. If object id 7 stands at position 2 of
  // allFieldDefs and visible field 0 has FieldNoReference 2, the result is entry 0.
  const int32_t tableFieldNo = allFieldDefs.GetDefNumberByObjectId(columnObjectID);
  // An id unknown to the whole table is an error, whereas a column that is merely not visible
  // gives nullptr below. The caller picks the code, so that the kind of constraint can be told
  // from it.
  if (tableFieldNo < 0) throw EDVEException(missingCode, u"Field #%d not found", {columnObjectID});
  const int32_t visible = VisibleFieldShowing(visibleFieldDefs, tableFieldNo);
  // The position in visibleFieldDefs serves as index into advFieldDefs, so the caller must have
  // added one entry per visible field, in the same order.
  return visible < 0 ? nullptr : advFieldDefs.Defs(visible);
}

}  // namespace

TDVECompressionAlgorithm CompressionAlgorithmToEngine(TCompressionAlgorithm algorithm) {
  // There is no default label: caNone and any value outside the enumerators both reach the final
  // return and give acaNone.
  switch (algorithm) {
    case caZLIB:
      return acaZLIB;
    case caBZIP:
      return acaBZIP;
    case caPPM:
      return acaPPM;
    case caNone:
      break;
  }
  return acaNone;
}

TCompressionAlgorithm CompressionAlgorithmFromEngine(TDVECompressionAlgorithm algorithm) {
  // Falls back in the same way as the opposite direction, so an unlisted engine value reads as
  // caNone.
  switch (algorithm) {
    case acaZLIB:
      return caZLIB;
    case acaBZIP:
      return caBZIP;
    case acaPPM:
      return caPPM;
    case acaNone:
      break;
  }
  return caNone;
}

// Required is not carried over: for the engine it is a not-null constraint, and this routine has
// no constraint list to put one in.
void FieldDefsToEngineFieldDefs(const platform::TFieldDefs& fieldDefs, TDVEFieldDefs& engineFieldDefs) {
  engineFieldDefs.Clear();
  for (int32_t i = 0; i < fieldDefs.Count(); ++i) {
    const platform::TFieldDef& fieldDef = *fieldDefs[i];
    const auto [type, size] = EngineTypeOf(fieldDef);
    TDVEFieldDef* def = engineFieldDefs.AddCreated();
    def->SetName(fieldDef.Name());
    def->SetFieldDefDataType(type, size);
  }
}

void FieldDefsToAdvFieldDefs(const platform::TFieldDefs& fieldDefs, TDVEAdvFieldDefs& advFieldDefs) {
  advFieldDefs.Clear();
  for (int32_t i = 0; i < fieldDefs.Count(); ++i) {
    const platform::TFieldDef& fieldDef = *fieldDefs[i];
    const auto [type, size] = EngineTypeOf(fieldDef);
    advFieldDefs.Add(fieldDef.Name(), type, size, fieldDef.Required());
  }
}

void AdvFieldDefsToFieldDefs(const TDVEAdvFieldDefs& advFieldDefs, platform::TFieldDefs& fieldDefs) {
  fieldDefs.Clear();
  for (int32_t i = 0; i < advFieldDefs.Count(); ++i) {
    const TDVEAdvFieldDef& def = *advFieldDefs.Defs(i);
    fieldDefs.Add(def.Name, AdvancedFieldTypeToFieldType(def.DataType), def.Size, def.Required);
  }
}

void AdvFieldDefsToEngineDefs(const TDVEAdvFieldDefs& advFieldDefs, TDVEFieldDefs& engineFieldDefs,
                              const TDVEIndexDefs& engineIndexDefs, bool fieldsOnly,
                              TDVEConstraintDefs& constraintDefs) {
  engineFieldDefs.Clear();
  // Cleared even when fieldsOnly is set, so the caller then gets an empty list and not the
  // constraints of an earlier call.
  constraintDefs.Clear();
  for (int32_t i = 0; i < advFieldDefs.Count(); ++i) {
    const TDVEAdvFieldDef& entry = *advFieldDefs.Defs(i);
    const TDVEBaseFieldType baseType = AdvancedFieldTypeToBaseFieldType(entry.DataType);
    int32_t size = entry.Size;
    // Only text held in the record gets the default width; BLOB text keeps its size. A text field
    // of size 0 is created with 20, one of size 50 stays at 50.
    if (IsStringBaseFieldType(baseType) && !IsBLOBBaseFieldType(baseType) && size < 1) size = kDefaultTextFieldSize;

    TDVEFieldDef* def = engineFieldDefs.AddCreated();
    def->SetName(entry.Name);
    def->SetFieldDefDataType(entry.DataType, size);
    def->AutoincIncrement = entry.AutoincIncrement;
    def->AutoincInitialValue = entry.AutoincInitialValue;
    def->AutoincMinValue = entry.AutoincMinValue;
    def->AutoincMaxValue = entry.AutoincMaxValue;
    def->AutoincCycled = entry.AutoincCycled;
    def->DefaultValue->Assign(entry.DefaultValue.get(), true, false);
    def->BLOBCompressionAlgorithm = CompressionAlgorithmToEngine(entry.BlobCompressionAlgorithm);
    def->BLOBCompressionMode = entry.BlobCompressionMode;
    def->BLOBBlockSize = entry.BlobBlockSize;

    if (fieldsOnly) continue;
    // The constraint knows its column by name only at this point, as the fields have just been
    // created from the same entries.
    if (entry.Required) constraintDefs.AddNotNull()->SetNames(entry.Name);
    // One bound is enough. With a minimum of 1 and a NULL maximum, the check takes over both, and
    // its NULL side marks the missing bound.
    if (!entry.MinValue->IsNull() || !entry.MaxValue->IsNull()) {
      TDVEConstraintDefCheck* check = constraintDefs.AddCheck();
      check->SetNames(entry.Name);
      check->MinValue->Assign(entry.MinValue.get(), true, false);
      check->MaxValue->Assign(entry.MaxValue.get(), true, false);
    }
  }
  if (fieldsOnly) return;
  // Runs after the field loop, so key constraints come after every not-null and check constraint
  // in the list.
  for (int32_t i = 0; i < engineIndexDefs.Count(); ++i)
    AddIndexConstraintDef(*engineIndexDefs.GetIndexDef(i), constraintDefs);
}

void ConvertFieldDefsToAdvFieldDefs(const TDVEFieldDefs& visibleFieldDefs, const TDVEFieldDefs& allFieldDefs,
                                    const TDVEConstraintDefs& constraintDefs, TDVEAdvFieldDefs& advFieldDefs) {
  advFieldDefs.Clear();
  for (int32_t i = 0; i < visibleFieldDefs.Count(); ++i) {
    const TDVEFieldDef& def = *visibleFieldDefs.GetDef(i);
    // Required starts as false because the engine definition is not its source; the constraint
    // pass below sets it.
    TDVEAdvFieldDef* entry = advFieldDefs.Add(def.Name(), def.AdvancedFieldType, def.FieldSize, false);
    entry->AutoincIncrement = def.AutoincIncrement;
    entry->AutoincInitialValue = def.AutoincInitialValue;
    entry->AutoincMinValue = def.AutoincMinValue;
    entry->AutoincMaxValue = def.AutoincMaxValue;
    entry->AutoincCycled = def.AutoincCycled;
    entry->BlobCompressionAlgorithm = CompressionAlgorithmFromEngine(def.BLOBCompressionAlgorithm);
    entry->BlobCompressionMode = def.BLOBCompressionMode;
    entry->BlobBlockSize = def.BLOBBlockSize;
    entry->DefaultValue->Assign(def.DefaultValue.get(), true, false);
  }
  // Must follow the loop above, since constraints are applied to entries that already exist. An
  // exception raised here leaves advFieldDefs filled but only partly marked.
  for (int32_t i = 0; i < constraintDefs.Count(); ++i) {
    const TDVEConstraintDef& constraint = *constraintDefs.GetDef(i);
    switch (constraint.ConstraintType()) {
      case ctNotNull: {
        const auto& notNull = static_cast<const TDVEConstraintDefNotNull&>(constraint);
        if (TDVEAdvFieldDef* entry =
                EntryOfColumn(notNull.ColumnObjectID, 30032, visibleFieldDefs, allFieldDefs, advFieldDefs))
          entry->Required = true;
        break;
      }
      case ctCheck: {
        const auto& check = static_cast<const TDVEConstraintDefCheck&>(constraint);
        if (TDVEAdvFieldDef* entry =
                EntryOfColumn(check.ColumnObjectID, 30031, visibleFieldDefs, allFieldDefs, advFieldDefs)) {
          // Both bounds are overwritten, so with several checks on one column the last in the list
          // decides the range.
          entry->MinValue->Assign(check.MinValue.get(), true, false);
          entry->MaxValue->Assign(check.MaxValue.get(), true, false);
        }
        break;
      }
      // Listed by name so that they pass silently, while a kind not named here reaches the default
      // and raises.
      case ctPK:
      case ctFK:
      case ctUnique:
      case ctFKAction:
        break;
      default:
        throw EDVEException(30039, u"Not implemented yet");
    }
  }
}

void EngineFieldDefsToFieldDefs(const TDVEFieldDefs& visibleFieldDefs, const TDVEConstraintDefs& constraintDefs,
                                platform::TFieldDefs& fieldDefs) {
  fieldDefs.Clear();
  for (int32_t i = 0; i < visibleFieldDefs.Count(); ++i) {
    const TDVEFieldDef& def = *visibleFieldDefs.GetDef(i);
    fieldDefs.Add(def.Name(), AdvancedFieldTypeToFieldType(def.AdvancedFieldType), def.FieldSize, false);
  }
  for (int32_t i = 0; i < constraintDefs.Count(); ++i) {
    const TDVEConstraintDef& constraint = *constraintDefs.GetDef(i);
    if (constraint.ConstraintType() != ctNotNull) continue;
    // Searched directly among the visible fields, without a list of all table fields. An id not
    // found is skipped here, where ConvertFieldDefsToAdvFieldDefs would raise for one the table
    // lacks.
    const int32_t visible = visibleFieldDefs.GetDefNumberByObjectId(
        static_cast<const TDVEConstraintDefNotNull&>(constraint).ColumnObjectID);
    // The index fits both lists because the loop above added one platform definition per visible
    // field.
    if (visible >= 0) fieldDefs[visible]->SetRequired(true);
  }
}

bool FieldDefExists(const platform::TFieldDefs& fieldDefs, std::u16string_view name) {
  for (int32_t i = 0; i < fieldDefs.Count(); ++i)
    if (DVESameNameText(fieldDefs[i]->Name(), name)) return true;
  return false;
}

}  // namespace dve

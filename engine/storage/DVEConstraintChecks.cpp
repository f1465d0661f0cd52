// The constraint manager's checks of a new or changed record, the linking
// of constraint names to object ids, the names of unnamed constraints and
// the constraints that primary and unique indexes stand for.
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/DVECollation.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVEVariantConvert.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVEStorageManagers.h"

#include <utility>
#include "engine/storage/DVETableData.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

// Copies the bytes out instead of casting the pointer, because a field's value may lie at an
// address that is not aligned for T.
template <class T>
T ReadAs(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Uses nothing but operator<, and unlike a subtraction it cannot overflow: the lowest int32_t
// against 1 gives -1.
template <class T>
int Compare3(T a, T b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

std::u16string SqlName(TDVEBaseFieldType t) {
  return platform::AnsiToWide(BaseFieldTypeToSqlName(t));
}

// Two values of one type, as the check constraints compare them; texts
// case-sensitively through the engine's collation.
int CompareValueBuffers(const uint8_t* a, const uint8_t* b, TDVEBaseFieldType type) {
  // The type alone decides how many bytes are read, since no size is passed. Both buffers must
  // therefore already hold a complete value of that type, and texts must be terminated.
  switch (type) {
    case bftChar:
    case bftVarchar:
    case bftClob:
      return DVECompareAnsiText(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), false);
    case bftWideChar:
    case bftWideVarchar:
    case bftWideClob:
      return DVECompareWideText(reinterpret_cast<const char16_t*>(a), reinterpret_cast<const char16_t*>(b), false);
    case bftSignedInt8:
      return Compare3(ReadAs<int8_t>(a), ReadAs<int8_t>(b));
    case bftSignedInt16:
      return Compare3(ReadAs<int16_t>(a), ReadAs<int16_t>(b));
    case bftSignedInt32:
    case bftDate:
    case bftTime:
      return Compare3(ReadAs<int32_t>(a), ReadAs<int32_t>(b));
    case bftSignedInt64:
      return Compare3(ReadAs<int64_t>(a), ReadAs<int64_t>(b));
    case bftUnsignedInt8:
      return Compare3(ReadAs<uint8_t>(a), ReadAs<uint8_t>(b));
    case bftUnsignedInt16:
      return Compare3(ReadAs<uint16_t>(a), ReadAs<uint16_t>(b));
    case bftUnsignedInt32:
      return Compare3(ReadAs<uint32_t>(a), ReadAs<uint32_t>(b));
    // Two 32-bit halves, the first of which weighs more: (5, 900) against (6, 100) gives -1
    // without a look at the second half. The half at byte 4 decides only between equal first
    // halves.
    case bftDateTime: {
      const int first = Compare3(ReadAs<int32_t>(a), ReadAs<int32_t>(b));
      return first != 0 ? first : Compare3(ReadAs<int32_t>(a + 4), ReadAs<int32_t>(b + 4));
    }
    case bftSingle:
      return Compare3(ReadAs<float>(a), ReadAs<float>(b));
    case bftDouble:
    case bftCurrency:
      return Compare3(ReadAs<double>(a), ReadAs<double>(b));
    case bftExtended:
      return Compare3(platform::ExtendedFromBytes(a), platform::ExtendedFromBytes(b));
    case bftLogical:
      // Reduces each 16-bit value to zero or non-zero before comparing, so 1 and 0xFFFF are equal
      // and false sorts below true.
      return Compare3(ReadAs<uint16_t>(a) != 0, ReadAs<uint16_t>(b) != 0);
    default:
      throw EDVEException(30047, u"Unknown DataType: '%s'", {SqlName(type)});
  }
}

// A side in the common type: its own bytes, or a converted copy.
struct ComparedSide {
  // When no conversion is needed the side only borrows the caller's bytes, so these must outlive
  // it. Otherwise Converted holds the new buffer and Data is pointed into it.
  ComparedSide(const uint8_t* data, int32_t size, TDVEBaseFieldType from, TDVEBaseFieldType to) : Data(data) {
    if (from == to || DVEIsSameStringKind(from, to)) return;
    Converted = TDVEMemoryBlock::Adopt(DVEConvertValueBuffer(data, size, from, to));
    Data = Converted.data();
    // Reached only after a conversion. A conversion that yields no data cannot be compared, so it
    // ends in an error rather than in a null pointer being read.
    if (!Data) throw EDVEException(30140, u"Value is Null");
  }
  const uint8_t* Data;
  TDVEMemoryBlock Converted;
};

// The bound against the field's value: negative when the bound is lower.
int CompareBoundWithValue(const TDVEVariant& bound, const uint8_t* value, int32_t valueSize,
                          TDVEBaseFieldType fieldType) {
  const TDVEBaseFieldType boundType = bound.DataType();
  // Equal types skip the look-up. Otherwise both sides are brought to one shared type, and
  // bftUnknown means that the pair has none.
  const TDVEBaseFieldType common = boundType == fieldType ? boundType : GetCommonBaseFieldType(boundType, fieldType);
  if (common == bftUnknown)
    throw EDVEException(30044, u"Cannot compare Incompatible DataTypes: '%s' and '%s'",
                        {SqlName(boundType), SqlName(fieldType)});
  // The bound is on the left, which fixes the sign for the callers: bound 10 against value 7 gives
  // 1, bound 10 against value 12 gives -1.
  const ComparedSide left(bound.PData(), bound.DataSize(), boundType, common);
  const ComparedSide right(value, valueSize, fieldType, common);
  return CompareValueBuffers(left.Data, right.Data, common);
}

// Turns the object id kept in a constraint into the field number that the record functions take.
// The caller passes its own error code, so the same failure can be told apart by the kind of
// constraint.
int32_t FieldNumberOf(const TDVEFieldDefs& defs, int32_t objectID, int32_t code) {
  const int32_t fieldNo = defs.GetDefNumberByObjectId(objectID);
  if (fieldNo < 0) throw EDVEException(code, u"Field #%d not found", {objectID});
  return fieldNo;
}

// The reference points into defs and holds only as long as that definition stays there.
const TDVEFieldDef& FieldByName(const TDVEFieldDefs& defs, const std::u16string& name, int32_t code) {
  const TDVEFieldDef* def = defs.GetDefByName(name);
  if (!def) throw EDVEException(code, u"Field '%s' not found", {name});
  return *def;
}

// Stops at the first unknown name with an exception; the columns before it have their new ids by
// then.
void LinkColumns(const TDVEFieldDefs& defs, std::vector<TDVEConstraintColumn>& columns, int32_t code) {
  for (TDVEConstraintColumn& c : columns) c.ColumnObjectID = FieldByName(defs, c.ColumnName, code).ObjectID;
}

}  // namespace

// A table without fields has none to find: every look-up fails with its
// own code.
const TDVEFieldDefs& TDVEBaseConstraintManager::TableFieldDefs() const {
  // Static because a reference to it is returned and must stay valid after the call.
  static const TDVEFieldDefs kNoFields;
  if (!LTableData || !LTableData->FieldManager()) return kNoFields;
  return LTableData->FieldManager()->FieldDefs();
}

// Goes through the constraints in list order and throws at the first one violated, so a normal
// return means that the record passed them all. The object ids must have been linked before, as
// fields and indexes are found by id here. The old record, toInsert and currentRecordID matter
// only to the uniqueness checks, which receive them unchanged.
void TDVEBaseConstraintManager::CheckConstraints(TDVECursor& cursor, int32_t sessionID, uint8_t* newRecordBuffer,
                                                 uint8_t* oldRecordBuffer, bool toInsert,
                                                 const TDVERecordID& currentRecordID, bool skipFKCheck) {
  const TDVEFieldDefs& fields = TableFieldDefs();
  for (int32_t i = 0; i < FConstraintDefs->GetCount(); ++i) {
    TDVEConstraintDef* def = FConstraintDefs->GetDef(i);
    switch (def->ConstraintType()) {
      case ctPK: {
        auto& pk = static_cast<TDVEConstraintDefUnique&>(*def);
        // All key columns are tested for null before the index is asked, so a missing key part is
        // reported as such and not as a duplicate.
        for (const TDVEConstraintColumn& c : pk.Columns) {
          const int32_t fieldNo = FieldNumberOf(fields, c.ColumnObjectID, 30329);
          if (DVEIsFieldNull(newRecordBuffer, fieldNo))
            throw EDVEException(30330, u"Constraint '%s' violated. Value in field '%s' cannot be null",
                                {pk.Name(), fields.GetDef(fieldNo)->Name()});
        }
        if (LTableData->IsUniqueConstraintFailed(sessionID, pk.IndexObjectID, newRecordBuffer, oldRecordBuffer,
                                                 toInsert, currentRecordID))
          throw EDVEException(30319, u"Primary Key constraint '%s' violated. Duplicate found.", {pk.Name()});
        break;
      }
      case ctFK: {
        // Leaves out the foreign keys alone; the other constraints are still checked.
        if (skipFKCheck) break;
        auto& fk = static_cast<TDVEConstraintDefForeignKey&>(*def);
        // The key is read from the cursor's current record: the one checked.
        platform::TScopeExit lent(
            [&cursor = cursor, kept = std::exchange(cursor.CurrentRecordBuffer, newRecordBuffer)] {
              // Puts back the buffer that the exchange in the capture took out. This also happens
              // when the check throws, so the cursor is not left pointing at the caller's new
              // record.
              cursor.CurrentRecordBuffer = kept;
            });
        if (LTableData->IsForeignKeyConstraintFailed(cursor, fk))
          throw EDVEException(11420, u"Constraint foreign key '%s' violated in table '%s'",
                              {fk.Name(), LTableData->TableName()});
        break;
      }
      // Unlike the primary key there is no null test here; what a null means for uniqueness is
      // left to IsUniqueConstraintFailed.
      case ctUnique: {
        auto& unique = static_cast<TDVEConstraintDefUnique&>(*def);
        if (LTableData->IsUniqueConstraintFailed(sessionID, unique.IndexObjectID, newRecordBuffer, oldRecordBuffer,
                                                 toInsert, currentRecordID))
          throw EDVEException(30320, u"Constraint unique '%s' violated. Duplicate found.", {unique.Name()});
        break;
      }
      case ctNotNull: {
        auto& notNull = static_cast<TDVEConstraintDefNotNull&>(*def);
        const int32_t fieldNo = FieldNumberOf(fields, notNull.ColumnObjectID, 30024);
        if (DVEIsFieldNull(newRecordBuffer, fieldNo))
          throw EDVEException(30026, u"Constraint '%s' violated. Value in field '%s' cannot be null",
                              {notNull.Name(), fields.GetDef(fieldNo)->Name()});
        break;
      }
      case ctCheck:
        CheckBounds(static_cast<TDVEConstraintDefCheck&>(*def), fields, newRecordBuffer);
        break;
      case ctFKAction:
        break;
      default:
        throw EDVEException(30036, u"Not implemented yet");
    }
  }
}

// Both bounds are inclusive and a null bound is open. With a minimum of 1 and a maximum of 10,
// value 0 makes the first comparison 1 and throws 30029, value 10 makes the second 0 and passes,
// and value 11 makes it -1 and throws 30030.
void TDVEBaseConstraintManager::CheckBounds(const TDVEConstraintDefCheck& check, const TDVEFieldDefs& fields,
                                            const uint8_t* recordBuffer) {
  const int32_t fieldNo = FieldNumberOf(fields, check.ColumnObjectID, 30028);
  // A null value satisfies any range; forbidding nulls is the task of a not-null constraint.
  if (DVEIsFieldNull(recordBuffer, fieldNo)) return;
  const TDVEFieldDef& field = *fields.GetDef(fieldNo);
  // Room for the widest value and a text's terminator.
  std::vector<uint8_t> value(static_cast<size_t>(field.MemoryDataSize) + 16, 0);
  GetRecordBufferFieldData(fieldNo, fields, value.data(), recordBuffer);
  // This is the room in the buffer, not the length of the value: a MemoryDataSize of 20 gives 36.
  // It is used only if the value has to be converted.
  const auto size = static_cast<int32_t>(value.size());
  if (!check.MinValue->IsNull() && CompareBoundWithValue(*check.MinValue, value.data(), size, field.BaseFieldType) > 0)
    throw EDVEException(30029, u"Constraint '%s' violated. Value in field '%s' cannot be lower then '%s'",
                        {check.Name(), field.Name(), check.MinValue->AsWideString()});
  if (!check.MaxValue->IsNull() && CompareBoundWithValue(*check.MaxValue, value.data(), size, field.BaseFieldType) < 0)
    throw EDVEException(30030, u"Constraint '%s' violated. Value in field '%s' cannot be greater then '%s'",
                        {check.Name(), field.Name(), check.MaxValue->AsWideString()});
}

// Resolves the names in a definition to the ids that CheckConstraints works with, overwriting ids
// already there. The fields, and for a primary or unique constraint also its index, must exist by
// then, or the call throws.
void TDVEBaseConstraintManager::LinkObjectId(TDVEConstraintDef& constraintDef) {
  const TDVEFieldDefs& fields = TableFieldDefs();
  switch (constraintDef.ConstraintType()) {
    case ctPK:
    case ctUnique: {
      const bool primary = constraintDef.ConstraintType() == ctPK;
      auto& def = static_cast<TDVEConstraintDefUnique&>(constraintDef);
      // A table without an index manager ends in the same error as an unknown index name.
      const TDVEIndexDef* index =
          LTableData->IndexManager() ? LTableData->IndexManager()->IndexDefs().GetDefByName(def.IndexName) : nullptr;
      if (!index) throw EDVEException(primary ? 30325 : 30326, u"Index '%s' not found", {def.IndexName});
      def.IndexObjectID = index->ObjectID;
      LinkColumns(fields, def.Columns, primary ? 30331 : 30332);
      break;
    }
    case ctFK:
      // Only the key's own columns are resolved, against the fields of this table; nothing of the
      // referenced table is looked up here.
      LinkColumns(fields, static_cast<TDVEConstraintDefForeignKey&>(constraintDef).Columns, 11419);
      break;
    case ctNotNull: {
      auto& def = static_cast<TDVEConstraintDefNotNull&>(constraintDef);
      def.ColumnObjectID = FieldByName(fields, def.ColumnName, 30027).ObjectID;
      break;
    }
    case ctCheck: {
      auto& def = static_cast<TDVEConstraintDefCheck&>(constraintDef);
      def.ColumnObjectID = FieldByName(fields, def.ColumnName, 30027).ObjectID;
      break;
    }
    case ctFKAction:
      break;
    default:
      throw EDVEException(30037, u"Not implemented yet");
  }
}

// The first name that cannot be resolved ends the loop with an exception, leaving the definitions
// after it as they were.
void TDVEBaseConstraintManager::LinkObjectIds() {
  for (int32_t i = 0; i < FConstraintDefs->GetCount(); ++i) LinkObjectId(*FConstraintDefs->GetDef(i));
}

// Names already given are kept. An unnamed not-null constraint on column Age becomes
// $C_NotNull$Age. Primary and unique constraints have no rule here, so one that arrives without a
// name raises 30038.
void TDVEBaseConstraintManager::FillConstraintAutoNames() {
  for (int32_t i = 0; i < FConstraintDefs->GetCount(); ++i) {
    TDVEConstraintDef* def = FConstraintDefs->GetDef(i);
    if (!def->Name().empty()) continue;
    std::u16string base;
    switch (def->ConstraintType()) {
      case ctFK:
      case ctFKAction: {
        std::string name;
        DVEMakeTemporaryObjectName("FOREIGN_KEY_", name);
        base = platform::AnsiToWide(name);
        break;
      }
      case ctNotNull:
        base = u"$";
        base.append(u"C_NotNull").append(u"$").append(static_cast<TDVEConstraintDefNotNull&>(*def).ColumnName);
        break;
      case ctCheck:
        base = u"$";
        base.append(u"C_Check").append(u"$").append(static_cast<TDVEConstraintDefCheck&>(*def).ColumnName);
        break;
      default:
        throw EDVEException(30038, u"Not implemented yet");
    }
    std::u16string name = base;
    // Each new try appends a number to base, not to the previous try, so the name does not grow:
    // $C_NotNull$Age may become $C_NotNull$Age417.
    while (FConstraintDefs->GetDefNumberByName(name) >= 0)
      name = base + platform::Format(u"%d", {platform::Random(65535)});
    // Set before the next definition is handled, so the search above also finds the names given in
    // this run, and two unnamed checks on one column end up with different names.
    def->SetName(name);
  }
}

// Returns null when the index yields no constraint. Otherwise the definition stays in
// FConstraintDefs and the caller gets a pointer into that list, not an object to free.
TDVEConstraintDefUnique* TDVEBaseConstraintManager::AddConstraintFromIndex(const TDVEIndexDef& indexDef) {
  TDVEConstraintDefUnique* def = AddIndexConstraintDef(indexDef, *FConstraintDefs);
  if (!def) return nullptr;
  {
    // Relies on the new definition being the last in the list, so nothing may be added between
    // AddIndexConstraintDef and the end of this block. The guard acts only if the block is left by
    // an exception.
    platform::TOnFailure onFailure([&] {
      // A constraint whose columns cannot be linked is not kept.
      FConstraintDefs->Delete(FConstraintDefs->GetCount() - 1);
    });
    // Without a database behind the table no id is drawn and ObjectID keeps the value it had.
    if (LTableData && LTableData->DatabaseData()) def->ObjectID = LTableData->DatabaseData()->GetNewObjectId();
    LinkObjectId(*def);
  }
  return def;
}

void TDVEBaseConstraintManager::DeleteConstraintForIndexID(int32_t indexObjectID) {
  for (int32_t i = 0; i < FConstraintDefs->GetCount(); ++i) {
    TDVEConstraintDef* def = FConstraintDefs->GetDef(i);
    // The type is tested before the cast, because only these two kinds are handled as
    // TDVEConstraintDefUnique and have an IndexObjectID.
    if ((def->ConstraintType() == ctPK || def->ConstraintType() == ctUnique) &&
        static_cast<TDVEConstraintDefUnique*>(def)->IndexObjectID == indexObjectID) {
      // Removes at most one constraint and returns at once, as the deletion shifts the positions
      // that the loop counts by. An id that matches nothing changes nothing.
      FConstraintDefs->Delete(i);
      return;
    }
  }
}

}  // namespace dve

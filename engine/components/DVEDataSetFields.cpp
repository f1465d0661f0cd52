// The engine dataset: field data between the platform's field buffers and
// the cursor's record buffers, engine values and wide memo fields.
//
// Boundary formats (engine record buffer -> platform field buffer):
//   aftSingle     4-byte float        -> 8-byte double
//   aftExtended   10-byte extended    -> 8-byte double
//   aftTimeStamp  TDVEDateTime        -> TSQLTimeStamp (16 bytes)
//   ftDate        int32 day number    -> date-time number
//   ftTime        int32 milliseconds  -> date-time number
//   ftDateTime    TDVEDateTime        -> date-time number
//   aftVarBytes   2-byte length, bytes -> the same (the engine keeps size - 2
//                 bytes at most: a longer value is refused)
//   anything else the same bytes
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/components/DVEDataSet.h"
#include "engine/components/DVEDataSetTexts.h"
#include "engine/foundation/DVEDataSize.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEFormatSettings.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/storage/DVERecordBuffer.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/Format.h"

namespace dve {

using namespace platform;

namespace {

// The states in which SetFieldData accepts a write. Besides edit and insert they include those in
// which a handler computes values, such as dsCalcFields; browsing is refused.
bool IsWritingState(TDataSetState s) {
  switch (s) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      return true;
    default:
      return false;
  }
}

// Such fields have no column in the engine's definitions, and their values lie in the record's
// calculated part. Test this before using FieldNo - 1 as an index.
bool IsCalculated(const TField* field) {
  return field->FieldNo() < 0 || field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup;
}

// The byte length of a zero-terminated text of at most maxBytes bytes,
// without the terminator.
int32_t TerminatedLength(const uint8_t* text, int32_t maxBytes, int32_t terminatorSize) {
  // Steps by whole characters, so the zero high byte of a wide letter is not taken for the end.
  // The wide text 41 00 42 00 00 00 with maxBytes 6 gives 4. Without a terminator the result is
  // maxBytes.
  int32_t n = 0;
  while (n + terminatorSize <= maxBytes) {
    bool zero = true;
    for (int32_t i = 0; i < terminatorSize; ++i) zero = zero && text[n + i] == 0;
    if (zero) return n;
    n += terminatorSize;
  }
  return maxBytes;
}

// Cannot be mistaken for a real count, as WideUnitsInPlace never returns more than an int32 size.
constexpr size_t kNotInPlace = SIZE_MAX;

// The units a wide text of the stored field is read from in place, at
// most size of them, or kNotInPlace where it is read through the field's
// buffer.
size_t WideUnitsInPlace(const TDVEFieldDef& stored, int32_t size) {
  const TDVEAdvancedFieldType type = stored.AdvancedFieldType;
  if (stored.MemoryDataSize % 2 != 0 || (type != aftWideChar && type != aftWideString)) return kNotInPlace;
  // The smaller of the stored width and the field's size wins: 42 stored bytes are 21 units, and a
  // field of size 20 reads at most 20. Negative sizes count as 0.
  const size_t units = static_cast<size_t>(std::max(stored.MemoryDataSize, 0)) / 2;
  return std::min(units, static_cast<size_t>(std::max(size, 0)));
}

// The number of units before the first NUL among the first limit units.
size_t UnitsBeforeNul(const uint8_t* at, size_t limit) {
  size_t n = 0;
  // Four units at a time while none is NUL: a NUL unit's lane keeps its top
  // bit in (v - 1 per lane) & ~v, and no lane does without one.
  for (; n + 4 <= limit; n += 4) {
    uint64_t v;
    std::memcpy(&v, at + 2 * n, sizeof v);
    // For a lane holding 0x0041 the result is 0x0040 & 0xFFBE, so the top bit is clear; for 0x0000
    // it is 0xFFFF & 0xFFFF, so it is set. A borrow can mark a higher lane wrongly, but only past
    // a real NUL, so the test for the whole group holds and the loop below finds the exact unit.
    if (((v - 0x0001000100010001ULL) & ~v & 0x8000800080008000ULL) != 0) break;
  }
  while (n < limit && (at[2 * n] != 0 || at[2 * n + 1] != 0)) ++n;
  return n;
}

// A single through its shortest decimal text, so that 0.1 stores the single
// nearest to 0.1 whatever the double's last bits; one explicit set of
// formats, never the process locale.
float DoubleToSingleThroughText(double value) {
  // Fifteen digits drop the noise of double arithmetic: 0.30000000000000004 becomes the text 0.3
  // and then the single nearest to 0.3. Writing and reading use the same settings, so the decimal
  // separator agrees.
  const TFormatSettings& settings = DVEFormatSettings();
  const std::u16string text = FloatToText(value, TFloatFormat::ffGeneral, 15, 0, settings);
  return static_cast<float>(StrToFloat(text, settings));
}

}  // namespace

TDVEAdvancedFieldType TDVEDataSet::EngineFieldType(const TField* field) const {
  // FieldNo counts from 1, the definitions from 0. Callers rule out calculated fields first, since
  // their numbers have no definition.
  return FAdvFieldDefs->Defs(field->FieldNo() - 1)->DataType;
}

// Takes the field number counted from 1 and returns null when no field object exists for that
// column, which callers must expect.
TField* TDVEDataSet::FieldOfNumber(int32_t fieldNo) const {
  for (TField* f : const_cast<TDVEDataSet*>(this)->Fields()) {
    if (f->FieldNo() == fieldNo) return f;
  }
  return nullptr;
}

// ---- Field data ----------------------------------------------------------

bool TDVEDataSet::GetFieldText(TField* field, int32_t size, std::u16string& text) {
  // The cursor is looked up only for an open dataset, a stored field and an existing record. In
  // all other cases c stays null and the base class reads the text, so the later lines may use
  // record and c freely.
  uint8_t* record = Active() && !IsCalculated(field) ? ActiveRecordBuffer() : nullptr;
  const int32_t fieldNo = field->FieldNo() - 1;
  TDVECursor* c = record ? &CheckedCursor(10050) : nullptr;
  // Where GetFieldData copies a text straight into the field's buffer, its
  // units are those before the first NUL of the record's.
  if (c == nullptr || !IsWideStringAdvancedFieldType(EngineFieldType(field)) ||
      c->VisibleFieldDefs->GetDef(fieldNo)->MemoryDataSize > field->DataSize())
    return TDataSet::GetFieldText(field, size, text);
  const TDVEFieldDef* stored = nullptr;
  const uint8_t* at = c->FieldBytes(fieldNo, record, stored);
  // No bytes means NULL: the text is emptied and false tells it apart from a stored empty text.
  if (at == nullptr) {
    text.clear();
    return false;
  }
  const size_t limit = WideUnitsInPlace(*stored, size);
  if (limit == kNotInPlace) return TDataSet::GetFieldText(field, size, text);
  const size_t n = UnitsBeforeNul(at, limit);
  text.resize(n);
  // Copied as bytes, since a field in the record need not start at an even address.
  std::memcpy(text.data(), at, n * sizeof(char16_t));
  return true;
}

bool TDVEDataSet::GetFieldData(TField* field, void* buffer) {
  if (!Active()) return false;
  TDVECursor& c = CheckedCursor(10050);
  uint8_t* record = ActiveRecordBuffer();
  if (record == nullptr) return false;

  if (IsCalculated(field)) {
    // A calculated value has a flag byte in front. With CalculatedFieldsOffset 100 and a field
    // offset of 9, byte 109 tells whether there is a value and the value starts at 110. A null
    // buffer asks for the flag alone.
    const uint8_t* at = record + c.CalculatedFieldsOffset + field->Offset();
    const bool has = at[0] != 0;
    if (has && buffer != nullptr) {
      const uint8_t* value = at + 1;
      const int32_t size = field->DataSize();
      const TDVEAdvancedFieldType type = FieldTypeToAdvancedFieldType(field->DataType());
      if (IsStringAdvancedFieldType(type)) {
        const int32_t terminator = IsWideStringAdvancedFieldType(type) ? 2 : 1;
        int32_t length = 0;
        try {
          // The terminator is copied too, but never more than the field's size: a wide text of 3
          // units in a field of 42 bytes copies 6 + 2 = 8.
          length = std::min(TerminatedLength(value, size, terminator) + terminator, size);
          std::memcpy(buffer, value, static_cast<size_t>(length));
        } catch (const std::exception&) {
          throw EDVEException(60733, dstext::kErrorGettingFieldData, {field->FieldNo(), field->Offset(), length});
        }
      } else {
        std::memcpy(buffer, value, static_cast<size_t>(size));
      }
    }
    return has;
  }

  const int32_t fieldNo = field->FieldNo() - 1;
  const TDVEAdvancedFieldType type = EngineFieldType(field);
  const int32_t memorySize = c.VisibleFieldDefs->GetDef(fieldNo)->MemoryDataSize;
  // A NULL test (IsNull) reads the field's bit and copies nothing.
  if (buffer == nullptr) return c.GetFieldData(fieldNo, nullptr, record);
  const TFieldType platformType = field->DataType();
  // A text that fits the field's buffer goes there at once: the same bytes
  // (the text, its end, zeros up to the field's size) without a scratch
  // copy of the engine's width first.
  if (IsStringAdvancedFieldType(type) && memorySize <= field->DataSize()) {
    // A NULL leaves the buffer as it was.
    if (!c.GetFieldData(fieldNo, nullptr, record)) return false;
    std::memset(buffer, 0, static_cast<size_t>(field->DataSize()));
    return c.GetFieldData(fieldNo, buffer, record);
  }
  // The engine's bytes, zeroed past the value; most fit on the stack.
  const size_t width = static_cast<size_t>(std::max({memorySize, field->DataSize(), 16}));
  std::array<uint8_t, 64> small{};
  std::vector<uint8_t> large;
  uint8_t* engine = small.data();
  if (width > small.size()) {
    large.assign(width, 0);
    engine = large.data();
  }
  // A NULL returns here, before the caller's buffer is touched.
  if (!c.GetFieldData(fieldNo, engine, record)) return false;

  // Dates are recognised by the field's platform type, the remaining conversions by the engine's
  // type. A time stamp column is thus left to the switch below.
  if (platformType == ftDate || platformType == ftTime || platformType == ftDateTime) {
    double dt = 0;
    if (platformType == ftDate) {
      int32_t day;
      std::memcpy(&day, engine, sizeof day);
      dt = DVEDateToTDate(day);
    } else if (platformType == ftTime) {
      int32_t ms;
      std::memcpy(&ms, engine, sizeof ms);
      dt = DVETimeToTTime(ms);
    } else {
      TDVEDateTime v;
      std::memcpy(&v, engine, sizeof v);
      dt = DVEDateTimeToTDateTime(v);
    }
    std::memcpy(buffer, &dt, sizeof dt);
    return true;
  }
  switch (type) {
    case aftSingle: {
      float f;
      std::memcpy(&f, engine, sizeof f);
      const double d = f;
      std::memcpy(buffer, &d, sizeof d);
      break;
    }
    case aftExtended: {
      const auto d = static_cast<double>(ExtendedFromBytes(engine));
      std::memcpy(buffer, &d, sizeof d);
      break;
    }
    case aftTimeStamp: {
      TDVEDateTime v;
      std::memcpy(&v, engine, sizeof v);
      const TSQLTimeStamp ts = DateTimeToSQLTimeStamp(DVEDateTimeToTDateTime(v));
      std::memcpy(buffer, &ts, sizeof ts);
      break;
    }
    case aftVarBytes: {
      // Never a length beyond the bytes the engine keeps.
      std::memcpy(buffer, engine, static_cast<size_t>(field->DataSize()));
      // Written over the first two bytes after the whole value was copied, so the length the field
      // sees is the bounded one.
      const auto length = static_cast<uint16_t>(DVEVarBytesLength(engine, memorySize));
      std::memcpy(buffer, &length, sizeof length);
      break;
    }
    default:
      std::memcpy(buffer, engine, static_cast<size_t>(field->DataSize()));
      break;
  }
  return true;
}

// Tells a caller that moves raw bytes how many to move, with -1 where the value needs a conversion
// or the column cannot be reached. For aftChar and aftString the width is the engine's own and may
// differ from the field's DataSize. The type may be set even when -1 is returned.
int32_t TDVEDataSet::FieldBytesWidth(const TField& field, TDVEAdvancedFieldType& type) const {
  const TDVECursor* c = FHandle.Get();
  if (c == nullptr || !c->VisibleFieldDefs || IsCalculated(&field) || field.FieldKind() != fkData) return -1;
  const int32_t fieldNo = field.FieldNo() - 1;
  if (fieldNo >= c->VisibleFieldDefs->GetCount() || fieldNo >= FAdvFieldDefs->Count()) return -1;
  type = EngineFieldType(&field);
  const int32_t width = c->VisibleFieldDefs->GetDef(fieldNo)->MemoryDataSize;
  switch (type) {
    case aftChar:
    case aftString:
      return width;
    case aftShortint:
    case aftSmallint:
    case aftInteger:
    case aftLargeint:
    case aftByte:
    case aftWord:
    case aftCardinal:
    case aftDouble:
    case aftBoolean: {
      // Moved whole: the field's bytes are the engine's.
      const TFieldType platformType = field.DataType();
      if (platformType == ftDate || platformType == ftTime || platformType == ftDateTime) return -1;
      // An integer of 4 bytes on both sides gives 4; differing widths would cut or overrun a
      // value, so they give -1.
      return width == field.DataSize() ? width : -1;
    }
    default:
      return -1;
  }
}

// Leads from the visible field to the table's definition that describes its bytes in the record. A
// visible field 0 whose FieldNoReference is 3 gives table field 3. The output parameters are set
// only when a definition is returned.
const TDVEFieldDef* TDVEDataSet::FieldBytesPlace(const TField& field, const TDVEFieldDefs*& defs,
                                                 int32_t& tableFieldNo) const {
  const TDVECursor* c = FHandle.Get();
  if (c == nullptr || !c->VisibleFieldDefs || !c->FieldDefs) return nullptr;
  // The checks GetFieldData and SetFieldData make of the field at every call.
  const int32_t fieldNo = field.FieldNo() - 1;
  if (fieldNo < 0 || fieldNo >= c->VisibleFieldDefs->GetCount()) return nullptr;
  const int32_t reference = c->VisibleFieldDefs->GetDef(fieldNo)->FieldNoReference;
  if (reference < 0 || reference >= c->FieldDefs->GetCount()) return nullptr;
  defs = c->FieldDefs.get();
  tableFieldNo = reference;
  return c->FieldDefs->GetDef(reference);
}

// These are the table's definitions, not the visible ones, so their index is the tableFieldNo of
// FieldBytesPlace. Null without a cursor.
const TDVEFieldDefs* TDVEDataSet::RecordFieldDefs() const {
  const TDVECursor* c = FHandle.Get();
  return c != nullptr ? c->FieldDefs.get() : nullptr;
}

// Gives the engine's bytes without the conversions of GetFieldData, so the buffer must have the
// engine's width. False means no record or NULL.
bool TDVEDataSet::GetRecordFieldBytes(const TField& field, void* bytes) {
  TDVECursor& c = CheckedCursor(10050);
  const uint8_t* record = ActiveRecordBuffer();
  if (record == nullptr) return false;
  return c.GetFieldData(field.FieldNo() - 1, bytes, record);
}

void TDVEDataSet::SetFieldData(TField* field, const void* buffer) {
  const TDataSetState state = State();
  if (!IsWritingState(state)) throw EDVEException(10007, dstext::kNotInEditMode);
  // While a key is being set, only data fields of the index may be written. With an index field
  // count of 0 every data field passes.
  if (state == dsSetKey) {
    const bool inIndex = field->FieldKind() == fkData && (FIndexFieldCount == 0 || IsIndexField(field));
    if (!inIndex) throw EDVEException(20019, dstext::kNotInIndex, {field->DisplayName()});
  }
  // Lets PostRecord notice that a before handler wrote a field after the values for the events had
  // been collected.
  FValuesChangedByEventHandler = true;
  TDVECursor& c = CheckedCursor(10051);
  uint8_t* record = ActiveRecordBuffer();
  if (record == nullptr) throw EDVEException(10051, dstext::kNilPointer);

  if (IsCalculated(field)) {
    uint8_t* at = record + c.CalculatedFieldsOffset + field->Offset();
    const int32_t size = field->DataSize();
    // The flag byte alone makes the value NULL; old bytes behind it are left and not read.
    at[0] = buffer != nullptr ? 1 : 0;
    if (buffer != nullptr) {
      const auto* value = static_cast<const uint8_t*>(buffer);
      const TDVEAdvancedFieldType type = FieldTypeToAdvancedFieldType(field->DataType());
      if (IsStringAdvancedFieldType(type)) {
        const int32_t terminator = IsWideStringAdvancedFieldType(type) ? 2 : 1;
        // Room is kept for the terminator: a wide field of 42 bytes takes at most 40 bytes of
        // text, and the two zero bytes then go to offset 40. Longer text is cut, and the source is
        // not read past those 40 bytes.
        const int32_t room = std::max(size - terminator, 0);
        const int32_t length = std::min(TerminatedLength(value, room, terminator), room);
        std::memcpy(at + 1, value, static_cast<size_t>(length));
        std::memset(at + 1 + length, 0, static_cast<size_t>(terminator));
      } else {
        std::memcpy(at + 1, value, static_cast<size_t>(size));
      }
    }
  } else {
    // Called before any byte changes, so a validation that throws leaves the record as it was.
    field->Validate(buffer);
    const int32_t fieldNo = field->FieldNo() - 1;
    if (buffer == nullptr) {
      c.SetFieldData(fieldNo, nullptr, record);
    } else {
      const int32_t memorySize = c.VisibleFieldDefs->GetDef(fieldNo)->MemoryDataSize;
      // Zeroed, so a short value has no stray bytes behind it, and wide enough for either form.
      std::vector<uint8_t> engine(static_cast<size_t>(std::max({memorySize, field->DataSize(), 16})), 0);
      const TFieldType platformType = field->DataType();
      const TDVEAdvancedFieldType type = EngineFieldType(field);
      // These types arrive as an 8-byte double, whatever the engine stores. For other types the
      // buffer is not read here, as it can be shorter, for example 4 bytes for an integer.
      double d = 0;
      if (platformType == ftDate || platformType == ftTime || platformType == ftDateTime || type == aftSingle ||
          type == aftExtended) {
        std::memcpy(&d, buffer, sizeof d);
      }
      if (platformType == ftDate) {
        const int32_t day = TDateToDVEDate(d);
        std::memcpy(engine.data(), &day, sizeof day);
      } else if (platformType == ftTime) {
        const int32_t ms = TTimeToDVETime(d);
        std::memcpy(engine.data(), &ms, sizeof ms);
      } else if (platformType == ftDateTime) {
        const TDVEDateTime v = TDateTimeToDVEDateTime(d);
        std::memcpy(engine.data(), &v, sizeof v);
      } else if (type == aftSingle) {
        const float f = DoubleToSingleThroughText(d);
        std::memcpy(engine.data(), &f, sizeof f);
      } else if (type == aftExtended) {
        ExtendedToBytes(static_cast<long double>(d), engine.data());
      } else if (type == aftVarBytes) {
        // The field's own form, a length and the bytes, within the engine's
        // bytes: a longer value would lose its end.
        const int32_t length = DVEVarBytesLength(static_cast<const uint8_t*>(buffer), field->DataSize());
        // With 12 bytes in the engine, 2 hold the length and 10 remain: a value of 10 bytes is
        // stored, one of 11 is refused before the record changes.
        const int32_t room = std::max(memorySize - kDVEVarBytesLengthSize, 0);
        if (length > room) throw EDVEException(60734, dstext::kVarBytesTooLong, {length, field->FieldName(), room});
        std::memcpy(engine.data(), buffer, static_cast<size_t>(kDVEVarBytesLengthSize + length));
      } else {
        std::memcpy(engine.data(), buffer, static_cast<size_t>(field->DataSize()));
      }
      c.SetFieldData(fieldNo, engine.data(), record);
    }
  }
  // Writes made while calculating, filtering or setting new values raise no change event;
  // otherwise a handler's own writes would announce changes in the middle of the calculation.
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue) {
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
  }
}

void TDVEDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative) {
  // Only time stamps are treated here. Writing needs the conversion because SetFieldData has no
  // case for them and copies the bytes it is given. Reading is a plain copy, as GetFieldData has
  // already built the TSQLTimeStamp.
  if (field->DataType() != ftTimeStamp) {
    TDataSet::DataConvert(field, source, dest, toNative);
    return;
  }
  if (toNative) {
    TSQLTimeStamp ts;
    std::memcpy(&ts, source, sizeof ts);
    const TDVEDateTime v = TDateTimeToDVEDateTime(SQLTimeStampToDateTime(ts));
    std::memcpy(dest, &v, sizeof v);
  } else {
    std::memcpy(dest, source, sizeof(TSQLTimeStamp));
  }
}

// ---- Engine values -------------------------------------------------------

void TDVEDataSet::GetFieldValue(TDVEVariant& value, int32_t fieldNo, bool directAccess, bool copyFlag) {
  TDVECursor& c = CheckedCursor(10315);
  // Moves the cursor to the active buffer and leaves it there; a caller working on another record,
  // such as PostRecord, must set its own buffer again.
  c.CurrentRecordBuffer = ActiveRecordBuffer();
  // The flag decides how fieldNo is counted: in the table's definitions with direct access,
  // otherwise in the visible ones. Both count from 0.
  const TDVEFieldDefs& defs = directAccess ? *c.FieldDefs : *c.VisibleFieldDefs;
  const TDVEFieldDef* def = fieldNo >= 0 && fieldNo < defs.GetCount() ? defs.GetDef(fieldNo) : nullptr;
  if (c.CurrentRecordBuffer == nullptr) {
    // Without a record the value is cleared but still gets the column's base type, if the number
    // is valid.
    value.Clear(def != nullptr ? def->BaseFieldType : bftUnknown);
    return;
  }
  if (def != nullptr && IsBLOBAdvancedFieldType(def->AdvancedFieldType) && !directAccess &&
      dynamic_cast<TBlobField*>(FieldOfNumber(fieldNo + 1)) != nullptr) {
    ReadBlobValue(value, fieldNo);
    return;
  }
  c.GetFieldValue(value, fieldNo, directAccess, copyFlag);
}

void TDVEDataSet::ReadBlobValue(TDVEVariant& value, int32_t fieldNo) {
  // The cursor and the field's class are not tested again: GetFieldValue has checked both, so this
  // must not be called without those checks.
  TDVECursor& c = *FHandle.Get();
  const TDVEBaseFieldType baseType = c.VisibleFieldDefs->GetDef(fieldNo)->BaseFieldType;
  auto* field = static_cast<TBlobField*>(FieldOfNumber(fieldNo + 1));
  TDVEBlobStream stream(field, bmRead);
  const int64_t size = stream.Size();
  if (size <= 0) {
    value.Clear(baseType);
    return;
  }
  // The two extra bytes must still fit an int32, so the largest BLOB accepted has 2147483645
  // bytes.
  if (size > INT32_MAX - 2)
    throw EDVEException(10315, u"BLOB value too large - FieldNo = %d, Size = %d", {fieldNo, size});
  TDVEMemoryBlock data(size + 2);
  stream.SetPosition(0);
  stream.ReadBuffer(data.data(), static_cast<int32_t>(size));
  // Two zero bytes end both narrow and wide text; they are not counted in the size given to the
  // value.
  data.data()[size] = 0;
  data.data()[size + 1] = 0;
  value.SetData(data.data(), static_cast<int32_t>(size), baseType, false, true);
  // The value was handed the pointer itself, so the block gives up its memory here. Until this
  // line an exception still frees it.
  data.release();
}

void TDVEDataSet::SetFieldValue(TDVEVariant& value, int32_t fieldNo, bool directAccess) {
  TDVECursor& c = CheckedCursor(10316);
  // Without an active record the cursor keeps the buffer it already has, unlike in GetFieldValue.
  if (uint8_t* record = ActiveRecordBuffer()) c.CurrentRecordBuffer = record;
  const TDVEFieldDefs& defs = directAccess ? *c.FieldDefs : *c.VisibleFieldDefs;
  const TDVEFieldDef* def = fieldNo >= 0 && fieldNo < defs.GetCount() ? defs.GetDef(fieldNo) : nullptr;
  // A NULL skips the stream and is set by the cursor. The field number is raised by one, as field
  // objects count from 1.
  if (def != nullptr && !value.IsNull() && IsBLOBAdvancedFieldType(def->AdvancedFieldType) && !directAccess &&
      dynamic_cast<TBlobField*>(FieldOfNumber(fieldNo + 1)) != nullptr) {
    WriteBlobValue(value, fieldNo);
    return;
  }
  c.SetFieldValue(value, fieldNo, directAccess, nullptr);
}

void TDVEDataSet::WriteBlobValue(TDVEVariant& value, int32_t fieldNo) {
  auto* field = static_cast<TBlobField*>(FieldOfNumber(fieldNo + 1));
  TDVEBlobStream stream(field, bmWrite);
  int32_t size = value.DataSize();
  // A plain string is measured by its text, without what lies behind it: 5 wide characters give 10
  // bytes. BLOBs and other types use the data size.
  if (value.IsStringDataType() && !value.IsBlob()) {
    size = value.StrLen() * (value.IsWideStringDataType() ? 2 : 1);
  }
  if (size > 0) stream.WriteBuffer(value.PData(), size);
}

// ---- Wide memo fields ----------------------------------------------------

bool TDVEDataSet::IsWideMemoField(TField* field) {
  TDVECursor& c = CheckedCursor(11233);
  const int32_t count = c.VisibleFieldDefs->GetCount();
  const int32_t fieldNo = field->FieldNo() - 1;
  // A calculated field is refused here too: its number -1 becomes -2, outside the valid range.
  if (fieldNo < 0 || fieldNo >= count) throw EDVEException(11234, dstext::kInvalidFieldNumber, {fieldNo, count});
  return c.VisibleFieldDefs->GetDef(fieldNo)->AdvancedFieldType == aftWideMemo;
}

void TDVEDataSet::CheckWideMemoField(TField* field) {
  if (!IsWideMemoField(field)) DatabaseErrorFmt(dstext::kNotWideMemo, {field->FieldName()}, this);
}

std::u16string TDVEDataSet::GetWideMemoField(TField* field) {
  // The check comes before the cast to TBlobField below, which is not tested itself.
  CheckWideMemoField(field);
  std::u16string text;
  std::unique_ptr<TDVEBlobStream> stream;
  // Only the opening is guarded; an error while reading still reaches the caller. The pointer lets
  // the stream outlive the try block.
  try {
    stream = std::make_unique<TDVEBlobStream>(static_cast<TBlobField*>(field), bmRead);
  } catch (const std::exception&) {
    return text;  // a BLOB that cannot be opened reads as empty
  }
  const int64_t size = stream->Size();
  if (size <= 0) return text;
  // Whole units only: 7 bytes give 3 units, and 6 bytes are then read, so the buffer is never
  // overrun.
  text.resize(static_cast<size_t>(size / 2));
  stream->SetPosition(0);
  stream->ReadBuffer(text.data(), static_cast<int32_t>(text.size() * 2));
  return text;
}

void TDVEDataSet::SetWideMemoField(TField* field, const std::u16string& value) {
  CheckWideMemoField(field);
  // An empty text clears the field instead of writing an empty stream; GetWideMemoField returns an
  // empty text for it again.
  if (value.empty()) {
    field->Clear();
    return;
  }
  TDVEBlobStream stream(static_cast<TBlobField*>(field), bmWrite);
  stream.WriteBuffer(value.data(), static_cast<int32_t>(value.size() * 2));
}

// ---- Reads of a few fields, row after row --------------------------------

int32_t TDVEFieldReader::Add(TField& field, TKind kind) {
  TRead& read = FReads.emplace_back();
  read.Field = &field;
  read.Kind = kind;
  FPlacesFound = false;  // found at the next row
  return static_cast<int32_t>(FReads.size() - 1);
}

// Decides whether a field can be read straight from the record. InPlace starts as false, so every
// early return leaves the read on the slower way through the field itself, which gives the same
// value.
void TDVEFieldReader::FindPlace(TRead& read) const {
  read.InPlace = false;
  const TField& field = *read.Field;
  if (LCursor == nullptr || field.DataSet() != &LDataSet || IsCalculated(&field) || field.FieldKind() != fkData) return;
  const int32_t fieldNo = field.FieldNo() - 1;
  const TDVEFieldDefs* defs = nullptr;
  int32_t tableNo = -1;
  const TDVEFieldDef* place = LDataSet.FieldBytesPlace(field, defs, tableNo);
  // The place must belong to the definitions Row remembered, or its offset would not fit the
  // current records.
  if (place == nullptr || defs != LFieldDefs || fieldNo >= LDataSet.FAdvFieldDefs->Count()) return;
  const TDVEFieldDef& visible = *LCursor->VisibleFieldDefs->GetDef(fieldNo);
  const TDVEFieldDef& stored = *place;
  const TDVEAdvancedFieldType engineType = LDataSet.EngineFieldType(&field);
  const TFieldType type = field.DataType();
  // A value of the given engine type and width that the field's read
  // copies unconverted, or converts from a date.
  const auto plain = [&](TDVEAdvancedFieldType want, int32_t width) {
    // The visible and the stored definition must agree in type and width; any difference means a
    // conversion, which is left to the field.
    return engineType == want && stored.AdvancedFieldType == want && visible.MemoryDataSize == width &&
           stored.MemoryDataSize == width;
  };
  switch (read.Kind) {
    case TKind::Text: {
      // As GetFieldText reads a wide text field.
      const auto* wide = dynamic_cast<const TWideStringField*>(&field);
      if (wide == nullptr || !IsWideStringAdvancedFieldType(engineType) || visible.MemoryDataSize > field.DataSize())
        return;
      read.Units = WideUnitsInPlace(stored, field.Size());
      if (read.Units == kNotInPlace) return;
      break;
    }
    case TKind::Integer:
      if (type != ftInteger || dynamic_cast<const TIntegerField*>(&field) == nullptr ||
          !plain(aftInteger, static_cast<int32_t>(sizeof(int32_t))) || field.DataSize() != 4)
        return;
      break;
    case TKind::Float:
      if (type != ftFloat || dynamic_cast<const TFloatField*>(&field) == nullptr ||
          !plain(aftDouble, static_cast<int32_t>(sizeof(double))) || field.DataSize() != 8)
        return;
      break;
    case TKind::DateTime:
      if (dynamic_cast<const TDateTimeField*>(&field) == nullptr) return;
      if (type == ftDate && plain(aftDate, static_cast<int32_t>(sizeof(int32_t)))) {
        // Tells DateTime which form lies in the record: a 4-byte day number or a TDVEDateTime.
        read.Date = true;
      } else if (type == ftDateTime && plain(aftDateTime, static_cast<int32_t>(sizeof(TDVEDateTime)))) {
        read.Date = false;
      } else {
        return;
      }
      break;
  }
  // The NULL bit goes by the table's field number, not the visible one. InPlace is set last, when
  // everything the reading methods need is known.
  read.NullBit = tableNo;
  read.Offset = stored.MemoryOffset;
  read.InPlace = true;
}

void TDVEFieldReader::FindPlaces() {
  for (TRead& read : FReads) FindPlace(read);
}

// Call this after each move to another row: it takes the address of the active record, which the
// reads then use. The places found are kept from row to row.
void TDVEFieldReader::Row() {
  FRecord = nullptr;
  const TDVECursor* c = LDataSet.Active() ? LDataSet.Handle() : nullptr;
  if (c != nullptr && (!c->FieldDefs || !c->VisibleFieldDefs)) c = nullptr;
  const TDVEFieldDefs* defs = c != nullptr ? c->FieldDefs.get() : nullptr;
  const TDVEFieldDefs* visible = c != nullptr ? c->VisibleFieldDefs.get() : nullptr;
  // A different cursor or rebuilt definitions make the old offsets useless, so all places are
  // looked up again; otherwise a row costs three pointer comparisons.
  if (!FPlacesFound || c != LCursor || defs != LFieldDefs || visible != LVisibleDefs) {
    LCursor = c;
    LFieldDefs = defs;
    LVisibleDefs = visible;
    // Without a cursor, every read through its field.
    FindPlaces();
    FPlacesFound = true;
  }
  // Stays null without a cursor or an active record; in-place reads then answer as for NULL.
  if (c != nullptr) FRecord = LDataSet.ActiveRecordBuffer();
}

bool TDVEFieldReader::IsNull(int32_t read) const {
  const TRead& r = FReads[static_cast<size_t>(read)];
  if (!r.InPlace) return r.Field->IsNull();
  return FRecord == nullptr || DVEIsFieldNull(FRecord, r.NullBit);
}

// The view points into the record or into the read's own buffer. It must be used before the next
// Row, Add or Text of the same read, any of which may change or move those characters. NULL gives
// an empty view.
std::u16string_view TDVEFieldReader::Text(int32_t read) {
  TRead& r = FReads[static_cast<size_t>(read)];
  if (!r.InPlace) {
    // Wide fields fill the buffer directly, other fields through their string form; both keep the
    // characters alive after the return.
    if (const auto* wide = dynamic_cast<const TWideStringField*>(r.Field))
      wide->ReadText(r.Buffer);
    else
      r.Buffer = r.Field->AsString();
    return r.Buffer;
  }
  if (FRecord == nullptr || DVEIsFieldNull(FRecord, r.NullBit)) return {};
  const uint8_t* at = At(r);
  const size_t n = UnitsBeforeNul(at, r.Units);
  // Units at an odd address are copied out first.
  if (reinterpret_cast<uintptr_t>(at) % alignof(char16_t) == 0) return {reinterpret_cast<const char16_t*>(at), n};
  r.Buffer.resize(n);
  std::memcpy(r.Buffer.data(), at, n * sizeof(char16_t));
  return r.Buffer;
}

int32_t TDVEFieldReader::Integer(int32_t read) const {
  const TRead& r = FReads[static_cast<size_t>(read)];
  if (!r.InPlace) return r.Field->AsInteger();
  // NULL reads as 0, so a caller that must tell the two apart asks IsNull first. The same holds
  // for Float and DateTime.
  if (IsNull(read)) return 0;
  int32_t v;
  std::memcpy(&v, At(r), sizeof v);
  return v;
}

double TDVEFieldReader::Float(int32_t read) const {
  const TRead& r = FReads[static_cast<size_t>(read)];
  if (!r.InPlace) return r.Field->AsFloat();
  if (IsNull(read)) return 0;
  double v;
  // Copied as bytes because the offset in the record need not be a multiple of 8.
  std::memcpy(&v, At(r), sizeof v);
  return v;
}

double TDVEFieldReader::DateTime(int32_t read) const {
  const TRead& r = FReads[static_cast<size_t>(read)];
  if (!r.InPlace) return r.Field->AsDateTime();
  if (IsNull(read)) return 0;
  // Uses the same conversions as GetFieldData, chosen by the flag from FindPlace, so both ways
  // give the same date-time number.
  if (r.Date) {
    int32_t day;
    std::memcpy(&day, At(r), sizeof day);
    return DVEDateToTDate(day);
  }
  TDVEDateTime v;
  std::memcpy(&v, At(r), sizeof v);
  return DVEDateTimeToTDateTime(v);
}

}  // namespace dve

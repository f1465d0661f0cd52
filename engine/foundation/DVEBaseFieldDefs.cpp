/*
 * Derives each column's storage widths from its type and size, lays the columns out in a record,
 * and moves the definitions through streams. Type and size come first, from a setter or a load;
 * RecalcDataSizes turns them into widths, and the list's RecalcFieldOffsets turns widths into
 * offsets and sets the three flags. Storing values and applying defaults depend on those offsets
 * and flags, so they have to be recalculated after the fields change. Loading a list here computes
 * widths, not offsets. The fault functions report an unsound definition as text.
 */
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseDefItems.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/foundation/DVEDataSize.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEVariantCore.h"
#include "platform/rtl/Checked.h"
#include "platform/rtl/Format.h"

namespace dve {

using namespace defitems;

// Read once by each new definition, so a later change leaves existing definitions as they are. The
// relaxed load is enough because no other data is published through this value.
std::atomic<int32_t> DVEDefaultBLOBBlockSize{102400};

// ---- TDVEFieldDef ----

TDVEFieldDef::TDVEFieldDef()
    : DefaultValue(std::make_unique<TDVEVariant>(bftUnknown)),
      BLOBBlockSize(DVEDefaultBLOBBlockSize.load(std::memory_order_relaxed)) {}

// Defined here because the header only forward-declares TDVEVariant, and the unique_ptr needs the
// complete type to delete it.
TDVEFieldDef::~TDVEFieldDef() = default;

void TDVEFieldDef::Assign(const TDVEMetaObjectDef& source) {
  TDVEMetaObjectDef::Assign(source);
  const auto* s = dynamic_cast<const TDVEFieldDef*>(&source);
  // A source of another definition class gives only the base part. Assigning to itself stops here
  // too.
  if (!s || s == this) return;
  BaseFieldType = s->BaseFieldType;
  AdvancedFieldType = s->AdvancedFieldType;
  FieldSize = s->FieldSize;
  DiskDataSize = s->DiskDataSize;
  MemoryDataSize = s->MemoryDataSize;
  DiskOffset = s->DiskOffset;
  MemoryOffset = s->MemoryOffset;
  SequenceDefObjectId = s->SequenceDefObjectId;
  // The pointer is const, so the source's value is assigned into the variant this definition
  // already owns.
  DefaultValue->Assign(s->DefaultValue.get(), true, false);
  BLOBCompressionAlgorithm = s->BLOBCompressionAlgorithm;
  BLOBCompressionMode = s->BLOBCompressionMode;
  BLOBBlockSize = s->BLOBBlockSize;
  AutoincIncrement = s->AutoincIncrement;
  AutoincInitialValue = s->AutoincInitialValue;
  AutoincMinValue = s->AutoincMinValue;
  AutoincMaxValue = s->AutoincMaxValue;
  AutoincCycled = s->AutoincCycled;
}

// Type and size are stored before the check, so after a 30007 the definition holds the refused
// type together with its previous widths.
void TDVEFieldDef::SetFieldDefDataType(TDVEAdvancedFieldType advancedFieldType, int32_t fieldSize) {
  AdvancedFieldType = advancedFieldType;
  FieldSize = fieldSize;
  BaseFieldType = AdvancedFieldTypeToBaseFieldType(advancedFieldType);
  if (BaseFieldType == bftUnknown)
    throw EDVEException(30007, u"Unsuported data type '%s'", {AdvancedFieldTypeToSqlName(advancedFieldType)});
  RecalcDataSizes();
}

void TDVEFieldDef::SetFieldDefDataType(TDVEBaseFieldType baseFieldType, int32_t fieldSize) {
  BaseFieldType = baseFieldType;
  FieldSize = fieldSize;
  AdvancedFieldType = BaseFieldTypeToAdvancedFieldType(baseFieldType);
  if (AdvancedFieldType == aftUnknown)
    throw EDVEException(30008, u"Unsuported data type '%s'", {BaseFieldTypeToSqlName(baseFieldType)});
  RecalcDataSizes();
}

namespace {
// The types whose width comes from their declared size.
bool IsSizedBaseFieldType(TDVEBaseFieldType t) {
  // For types outside this list FieldSize is not range-checked by the callers.
  return t == bftChar || t == bftVarchar || t == bftWideChar || t == bftWideVarchar || t == bftBytes ||
         t == bftVarBytes;
}
}  // namespace

void TDVEFieldDef::RecalcDataSizes() {
  // The size may come from a damaged stream: record buffers are laid out
  // from the width it gives, which must be neither negative nor past 32 bits.
  if (IsSizedBaseFieldType(BaseFieldType) && (FieldSize < 0 || FieldSize > kDVEMaxFieldSize))
    throw EDVEException(10190, u"Invalid size %d of field '%s'", {FieldSize, Name()});
  MemoryDataSize = DVEGetDataSize(BaseFieldType, FieldSize);
  // In a stored row a varchar takes only its reference: a wide varchar of 20 characters is 42
  // bytes in memory, terminator included, but 6 on disk.
  DiskDataSize = IsBLOBBaseFieldType(BaseFieldType) || IsVarcharBaseFieldType(BaseFieldType) ? kDVEDiskItemReferenceSize
                                                                                             : MemoryDataSize;
}

// Returns the first fault found. The order matters: both types are checked to be known before they
// reach the conversion and width functions. The two types agree if either one converts to the
// other, so a mismatch needs both conversions to fail.
std::u16string DVEFieldDefFault(const TDVEFieldDef& fieldDef) {
  const TDVEBaseFieldType base = fieldDef.BaseFieldType;
  const TDVEAdvancedFieldType advanced = fieldDef.AdvancedFieldType;
  if (base == bftUnknown || base >= kDVEBaseFieldTypeCount)
    return platform::Format(u"unknown storage type %d", {static_cast<int32_t>(base)});
  if (advanced == aftUnknown || advanced >= kDVEAdvancedFieldTypeCount)
    return platform::Format(u"unknown type %d", {static_cast<int32_t>(advanced)});
  // Every definition the engine makes has one type derived from the other.
  if (AdvancedFieldTypeToBaseFieldType(advanced) != base && BaseFieldTypeToAdvancedFieldType(base) != advanced)
    return platform::Format(u"type %d is not stored as type %d",
                            {static_cast<int32_t>(advanced), static_cast<int32_t>(base)});
  // Stricter than RecalcDataSizes, which lets size 0 through: a text field of size 0 can be loaded
  // but is reported here.
  if (IsSizedBaseFieldType(base) && (fieldDef.FieldSize < 1 || fieldDef.FieldSize > kDVEMaxFieldSize))
    return platform::Format(u"size %d, which its type does not allow", {fieldDef.FieldSize});
  // Catches a type or size that was changed directly, without RecalcDataSizes bringing the width
  // along.
  if (fieldDef.MemoryDataSize != DVEGetDataSize(base, fieldDef.FieldSize))
    return platform::Format(u"a width of %d bytes, where its type and size give %d",
                            {fieldDef.MemoryDataSize, DVEGetDataSize(base, fieldDef.FieldSize)});
  return {};
}

std::u16string DVEFieldDefsFault(const TDVEFieldDefs& defs) {
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TDVEFieldDef& f = *defs.GetDef(i);
    const std::u16string fault = DVEFieldDefFault(f);
    if (!fault.empty()) return platform::Format(u"field '%s': %s", {f.Name(), fault});
  }
  return {};
}

// Passes the value's bytes on without conversion, so the value must already be of the field's
// storage type.
void DVEStoreValueInField(const TDVEFieldDef& fieldDef, const TDVEVariant& value, uint8_t* recordBuffer) {
  DVEStoreBytesInField(fieldDef, value.PData(), value.DataSize(), recordBuffer);
}

// The buffer must cover the field at its MemoryOffset, which is meaningful only after the list's
// RecalcFieldOffsets.
void DVEStoreBytesInField(const TDVEFieldDef& fieldDef, const uint8_t* data, int32_t size, uint8_t* recordBuffer) {
  const int32_t width = fieldDef.MemoryDataSize;
  if (width <= 0) return;
  uint8_t* dest = recordBuffer + fieldDef.MemoryOffset;
  // Missing data or a negative size copies nothing, and the whole field is then zeroed.
  const int32_t n = data ? std::clamp(size, 0, width) : 0;
  if (n > 0) std::memcpy(dest, data, static_cast<size_t>(n));
  // Clearing the rest keeps bytes of an earlier record from showing behind a shorter value.
  if (n < width) std::memset(dest + n, 0, static_cast<size_t>(width - n));
  // A cut text gives up its last character for the terminator. A 14-byte wide value in a 10-byte
  // field has 10 bytes copied, then bytes 8 and 9 cleared, leaving four characters. The minimum
  // keeps the terminator inside a field narrower than it.
  if (IsStringBaseFieldType(fieldDef.BaseFieldType) && size > width) {
    const int32_t terminator = std::min(IsWideStringBaseFieldType(fieldDef.BaseFieldType) ? 2 : 1, width);
    std::memset(dest + width - terminator, 0, static_cast<size_t>(terminator));
  }
}

// ---- TDVEFieldDefs ----

TDVEMetaObjectDef* TDVEFieldDefs::InternalAddCreated() {
  return AppendOwned(std::make_unique<TDVEFieldDef>());
}

// Both layouts start behind the same bitmap. Three fields of 4 bytes, a 42-byte varchar and 8
// bytes have a 1-byte bitmap, memory offsets 1, 5 and 47, and disk offsets 1, 5 and 11. A ninth
// field makes the bitmap 2 bytes and so moves every field, not just those after it.
void TDVEFieldDefs::RecalcFieldOffsets() {
  const int32_t bitmap = NullBitmapSize();
  int32_t memoryOffset = bitmap;
  int32_t diskOffset = bitmap;
  // Reset first, so a flag does not outlive the field that set it.
  VarcharOrBLOBFieldsExists = false;
  AutoIncFieldsExists = false;
  DefaultValuesExists = false;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TDVEFieldDef* f = GetDef(i);
    f->MemoryOffset = memoryOffset;
    f->DiskOffset = diskOffset;
    // Widths can come from a stream, and several large fields together can pass 32 bits even when
    // each one fits.
    memoryOffset = platform::CheckedAdd(memoryOffset, f->MemoryDataSize);
    diskOffset = platform::CheckedAdd(diskOffset, f->DiskDataSize);
    if (IsBLOBBaseFieldType(f->BaseFieldType) || IsVarcharBaseFieldType(f->BaseFieldType))
      VarcharOrBLOBFieldsExists = true;
    if (IsAutoIncAdvancedFieldType(f->AdvancedFieldType)) AutoIncFieldsExists = true;
    if (!f->DefaultValue->IsNull()) DefaultValuesExists = true;
  }
}

// Sums the widths afresh, so it does not depend on RecalcFieldOffsets having run.
int32_t TDVEFieldDefs::GetMemoryRecordBufferSize() const {
  int32_t size = NullBitmapSize();
  for (int32_t i = 0; i < GetCount(); ++i) size = platform::CheckedAdd(size, GetDef(i)->MemoryDataSize);
  return size;
}

// Goes by the flag from RecalcFieldOffsets: the first default added after that call has no effect
// until it runs again. Fields without a usable default keep their bytes and NULL bit, so the
// caller prepares those.
void TDVEFieldDefs::ApplyDefaultValuesToRecordBuffer(uint8_t* recordBuffer) const {
  if (!DefaultValuesExists) return;
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TDVEFieldDef* f = GetDef(i);
    const TDVEVariant& v = *f->DefaultValue;
    // A BLOB slot holds a reference, never the value itself.
    if (v.IsNull() || IsBLOBBaseFieldType(f->BaseFieldType) || f->MemoryDataSize <= 0) continue;
    if (v.DataType() == f->BaseFieldType) {
      DVEStoreValueInField(*f, v, recordBuffer);
    } else {
      // A default given in another type (wide text for an ANSI field, say)
      // goes in as the field's own type, never as its raw bytes.
      TDVEVariant converted;
      // The cast works on a copy because the definition's own default must keep its type.
      converted.Assign(&v, true, false);
      converted.Cast(f->BaseFieldType);
      DVEStoreValueInField(*f, converted, recordBuffer);
    }
    // Marks the field as not NULL. Field 10 is bit 2 of byte 1, so that byte is masked with 0xFB
    // and its other bits stay.
    recordBuffer[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8)));
  }
}

// ---- Stream forms ----

// ---- Field ----

namespace {
// Saving and loading both ask this, so the definition's EngineVersion must be set before either; a
// wrong version would shift every later item of a varchar field.
bool HasBLOBSettings(TDVEBaseFieldType t, double engineVersion) {
  return IsBLOBBaseFieldType(t) || (IsVarcharBaseFieldType(t) && engineVersion >= kDVEVarcharCompressionVersion);
}
}  // namespace

// Type and size go first because the reader chooses the following parts by them. Widths and
// offsets are not written. An auto-increment field's default value is not written either, since
// its sequence rule takes that place.
void TDVEFieldDef::SaveToStream(TDVEStream& stream) const {
  TDVEMetaObjectDef::SaveToStream(stream);
  WriteU8(stream, static_cast<uint8_t>(BaseFieldType), 10170);
  WriteU8(stream, static_cast<uint8_t>(AdvancedFieldType), 10171);
  WriteI32(stream, FieldSize, 10172);
  if (HasBLOBSettings(BaseFieldType, EngineVersion)) {
    WriteU8(stream, static_cast<uint8_t>(BLOBCompressionAlgorithm), 10175);
    WriteU8(stream, BLOBCompressionMode, 10176);
    WriteI32(stream, BLOBBlockSize, 10177);
  }
  if (IsAutoIncAdvancedFieldType(AdvancedFieldType)) {
    WriteI32(stream, SequenceDefObjectId, 10178);
    WriteI64(stream, AutoincIncrement, 10685);
    WriteI64(stream, AutoincInitialValue, 10686);
    WriteI64(stream, AutoincMinValue, 10687);
    WriteI64(stream, AutoincMaxValue, 10688);
    WriteFlag(stream, AutoincCycled, 10689);
  } else {
    DefaultValue->SaveToStream(stream);
  }
}

void TDVEFieldDef::LoadFromStream(TDVEStream& stream) {
  TDVEMetaObjectDef::LoadFromStream(stream);
  BaseFieldType = static_cast<TDVEBaseFieldType>(ReadU8(stream, 10187));
  AdvancedFieldType = static_cast<TDVEAdvancedFieldType>(ReadU8(stream, 10188));
  FieldSize = ReadI32(stream, 10189);
  // Drops an earlier default. An auto-increment field reads none below and would otherwise keep
  // it.
  DefaultValue->Clear(BaseFieldType);
  // When the stream has no such settings, the members keep what they held, which for a new
  // definition are the constructor's values.
  if (HasBLOBSettings(BaseFieldType, EngineVersion)) {
    BLOBCompressionAlgorithm = static_cast<TDVECompressionAlgorithm>(ReadU8(stream, 10192));
    BLOBCompressionMode = ReadU8(stream, 10193);
    BLOBBlockSize = ReadI32(stream, 10194);
  }
  if (IsAutoIncAdvancedFieldType(AdvancedFieldType)) {
    SequenceDefObjectId = ReadI32(stream, 10195);
    AutoincIncrement = ReadI64(stream, 10690);
    AutoincInitialValue = ReadI64(stream, 10691);
    AutoincMinValue = ReadI64(stream, 10692);
    AutoincMaxValue = ReadI64(stream, 10693);
    AutoincCycled = ReadFlag(stream, 10694);
  } else {
    DefaultValue->LoadFromStream(stream);
  }
  // Runs last, as it needs the type and size, and its error text uses the name.
  RecalcDataSizes();
}

void TDVEFieldDefs::SaveToStream(TDVEStream& stream) {
  TDVEMetaObjectDefs::SaveToStream(stream);
  for (int32_t i = 0; i < GetCount(); ++i) {
    // The list's version is stamped on each definition before it is written, which is why saving a
    // list is not const.
    GetDef(i)->EngineVersion = EngineVersion;
    GetDef(i)->SaveToStream(stream);
  }
}

void TDVEFieldDefs::LoadFromStream(TDVEStream& stream) {
  TDVEMetaObjectDefs::LoadFromStream(stream);
  // Each definition gets the version before it loads and joins the list only when complete. A
  // failed read discards the one in progress. Offsets and flags still need RecalcFieldOffsets
  // afterwards.
  for (int32_t i = 0; i < LoadedItemCount; ++i) {
    auto def = std::make_unique<TDVEFieldDef>();
    def->EngineVersion = EngineVersion;
    def->LoadFromStream(stream);
    AppendOwned(std::move(def));
  }
}

// Layout and flags are copied as they stand, not recalculated, so a source that was not laid out
// gives a copy in the same state.
std::unique_ptr<TDVEFieldDefs> DVECopyDefs(const TDVEFieldDefs& source) {
  auto copy = std::make_unique<TDVEFieldDefs>();
  copy->Assign(source);
  // What the definition's Assign leaves out.
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    copy->GetDef(i)->FieldNoReference = source.GetDef(i)->FieldNoReference;
    copy->GetDef(i)->EngineVersion = source.GetDef(i)->EngineVersion;
  }
  copy->VarcharOrBLOBFieldsExists = source.VarcharOrBLOBFieldsExists;
  copy->AutoIncFieldsExists = source.AutoIncFieldsExists;
  copy->DefaultValuesExists = source.DefaultValuesExists;
  copy->EngineVersion = source.EngineVersion;
  return copy;
}

}  // namespace dve

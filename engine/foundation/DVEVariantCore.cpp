/*
 * Keeps the value of a TDVEVariant in a single buffer that is either its own heap block, the small
 * room inside the object, or a linked view of somebody else's memory. The typed setters meet in
 * SetTypedValue and the getters in GetTypedValue; both copy bytes when the types agree and go
 * through DVEConvertValue when they do not. FIsDataLinked, FIsBLOB and FDataSize tell
 * FreeOwnBuffer what to wipe and release, so they must still describe the old buffer when it is
 * freed. Clear keeps that order and is the usual step before a new value or type is set.
 */
#include "engine/foundation/DVEVariantCore.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEDataSize.h"
#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEVariantConvert.h"
#include "platform/rtl/Extended.h"

namespace dve {

// Scalars are copied to and from the buffers without swapping bytes, and
// ConvertWideStringToAnsiStringIfNotUnicode takes the byte at an even offset as the low half of a
// character.
static_assert(std::endian::native == std::endian::little, "value buffers are little-endian in memory");
static_assert(sizeof(TDVEDateTime) == 8);

namespace {

// Holds the memory manager for as long as this unit runs, since the variants' blocks come from it.
// StopVariant gives back the one hold taken here.
void StartVariant() {
  DVEAcquireMemoryManager();
}
void StopVariant() {
  DVEReleaseMemoryManager();
}

const TDVEUnitRegistration kUnit(uoVariant, "DVEVariant", &StartVariant, &StopVariant);

// Flags are set to 255, so test them against 0 and never against 1.
constexpr uint8_t kTrueByte = 255;

// For these types GetTypedValue expects its untyped target to be a std::string, for the ones below
// a std::u16string.
bool IsAnsiTextOrLarge(TDVEBaseFieldType t) {
  return t == bftChar || t == bftVarchar || t == bftBlob || t == bftClob;
}
bool IsWideTextOrLarge(TDVEBaseFieldType t) {
  return t == bftWideChar || t == bftWideVarchar || t == bftWideClob;
}

}  // namespace

TDVEVariant::TDVEVariant(TDVEBaseFieldType dataType) : FDataType(dataType), FIsBLOB(IsBLOBBaseFieldType(dataType)) {}

TDVEVariant::~TDVEVariant() {
  // Passes false because an exception leaving a destructor would end the program.
  FreeOwnBuffer(false);
}

// Small values other than BLOBs live in FInline and need no heap block. The old buffer must be
// released first, as the inline room may be the one in use. Assign relies on the zeroed bytes for
// the terminator of a text it cuts.
uint8_t* TDVEVariant::NewOwnBuffer(int32_t size, TDVEBaseFieldType dataType) {
  if (size > 0 && size <= kInlineSize && !IsBLOBBaseFieldType(dataType)) {
    std::memset(FInline, 0, sizeof FInline);
    return FInline;
  }
  return static_cast<uint8_t*>(DVEMemoryManager().AllocMem(size));
}

// Drops the buffer and touches neither FDataSize nor the flags, so a caller that goes on using the
// variant must set them.
void TDVEVariant::FreeOwnBuffer(bool raise) {
  if (IsInline()) {
    // With encryption in use, values are wiped before their room is given up.
    if (FIsDataLinked == 0 && DVEIsEncryptionInUse()) std::memset(FInline, 0, sizeof FInline);
    FPData = nullptr;
    return;
  }
  // A linked buffer belongs to somebody else: it is neither wiped nor released, and just the
  // pointer is dropped.
  if (FPData != nullptr && FIsDataLinked == 0) {
    TDVEMemoryManager& mm = DVEMemoryManager();
    if (DVEIsEncryptionInUse()) {
      int64_t allocated = std::max(FDataSize, 0);
      if (raise)
        allocated = mm.GetMemoryBufferSize(FPData);
      else  // a damaged block is recorded by the release below
        DVECleanUpInDestructor([&] { allocated = mm.GetMemoryBufferSize(FPData); });
      // A BLOB is wiped over its whole block, spare room included. Other values are wiped over
      // their size, capped by the block: a size of 100 in a block of 64 bytes wipes 64.
      const int64_t wipe = FIsBLOB ? allocated : std::min<int64_t>(std::max(FDataSize, 0), allocated);
      std::memset(FPData, 0, static_cast<size_t>(wipe));
    }
    if (raise) {
      mm.FreeAndNilMem(FPData);
    } else {
      void* block = FPData;
      mm.ReleaseMem(block);
    }
  }
  FPData = nullptr;
}

void TDVEVariant::Clear(TDVEBaseFieldType dataType) {
  // Must come first. If FIsDataLinked were reset before this call, a view would be taken for an
  // own block and somebody else's memory released.
  FreeOwnBuffer();
  FDataType = dataType;
  FIsBLOB = IsBLOBBaseFieldType(dataType);
  FDataSize = 0;
  FIsDataLinked = 0;
  FIsNull = kTrueByte;
}

void TDVEVariant::SetNull(TDVEBaseFieldType /*dataType*/) {
  // Type, size and buffer stay, so a later value of the same fixed-size type can be written into
  // the same buffer.
  FIsNull = kTrueByte;
}

// Makes room for size bytes and marks the value not NULL, leaving the new bytes for the caller to
// fill. A size of 0 or less makes it NULL and keeps the buffer.
void TDVEVariant::SetDataSize(int32_t size) {
  if (size <= 0) {
    SetNull();
    return;
  }
  TDVEMemoryManager& mm = DVEMemoryManager();
  if (FPData == nullptr) {
    FPData = static_cast<uint8_t*>(mm.GetMem(size));
  } else if (FIsDataLinked != 0 || IsInline()) {
    // Never resized in place: the buffer is somebody else's, or the
    // variant's own room.
    auto* own = static_cast<uint8_t*>(mm.GetMem(size));
    // Carries over what fits: growing from 4 to 16 bytes copies 4, shrinking from 16 to 4 copies 4
    // as well.
    std::memcpy(own, FPData, static_cast<size_t>(std::min(std::max(FDataSize, 0), size)));
    // The inline room is wiped after the copy, since it was the source.
    if (IsInline() && FIsDataLinked == 0 && DVEIsEncryptionInUse()) std::memset(FInline, 0, sizeof FInline);
    FPData = own;
    FIsDataLinked = 0;
  } else {
    mm.ReallocMem(FPData, size, false);
  }
  FDataSize = size;
  FIsNull = 0;
}

void TDVEVariant::InternalSetBuffer(uint8_t* buffer, int32_t bufferSize) {
  if (buffer == nullptr || bufferSize <= 0) {
    Clear(FDataType);
    return;
  }
  // Passing the variant's own buffer just updates the size. Freeing it first would leave FPData
  // pointing at released memory.
  if (buffer != FPData) FreeOwnBuffer();
  FPData = buffer;
  FDataSize = bufferSize;
  FIsNull = 0;
}

// Has three modes: copyDataFlag copies the bytes, notLinkedBuffer without it takes over the
// caller's block, and neither makes a view that the caller must keep alive.
void TDVEVariant::SetData(const void* buffer, int32_t size, TDVEBaseFieldType dataType, bool copyDataFlag,
                          bool notLinkedBuffer) {
  if (copyDataFlag) {
    // An own buffer of the same size is written over, which saves an allocation when values of one
    // size follow each other. A BLOB may not stay in the inline room, so it gets a block.
    if (FPData == nullptr || FIsDataLinked != 0 || size != FDataSize || (IsInline() && IsBLOBBaseFieldType(dataType))) {
      Clear(bftUnknown);
      if (size > 0) FPData = NewOwnBuffer(size, dataType);
    }
  } else {
    // A view set over a view (a column read row after row) has no block of
    // its own to give back.
    if (FPData != nullptr && FIsDataLinked == 0) FreeOwnBuffer();
    FPData = static_cast<uint8_t*>(const_cast<void*>(buffer));
    FDataType = dataType;
  }
  FDataSize = size;
  if (dataType != FDataType) FDataType = dataType;
  FIsBLOB = IsBLOBBaseFieldType(FDataType);
  FIsNull = 0;
  // Set for a view alone. A copied or taken-over buffer counts as owned, and FreeOwnBuffer will
  // release it.
  FIsDataLinked = notLinkedBuffer ? 0 : (copyDataFlag ? 0 : kTrueByte);
  // A null buffer copies nothing but still leaves a value of the given size.
  if (copyDataFlag && size > 0 && buffer != nullptr) std::memcpy(FPData, buffer, static_cast<size_t>(size));
}

// Answers false for NULL alone. A value cut to maxSize still answers true, so the caller cannot
// tell from the result that bytes were left out.
bool TDVEVariant::CopyDataToAddress(void* buffer, int32_t maxSize) const {
  if (IsNull()) return false;
  int32_t n = std::max(FDataSize, 0);
  // -1 lifts the limit, and other negative limits count as 0.
  if (maxSize != -1) n = std::min(n, std::max(maxSize, 0));
  if (n > 0) std::memcpy(buffer, FPData, static_cast<size_t>(n));
  return true;
}

void TDVEVariant::CheckNotNull() const {
  if (IsNull()) throw EDVEException(30016, u"Value is Null");
}

// ---- Typed access -----------------------------------------------------------

void TDVEVariant::SetTypedValue(const void* data, TDVEBaseFieldType dataType) {
  // A fixed-size value of the same type is written over in place. Texts are left out because their
  // length changes, and linked buffers because the write would reach somebody else's data.
  if (dataType == FDataType && FPData != nullptr && !IsStringBaseFieldType(dataType) && FIsDataLinked == 0) {
    const int32_t n = std::min(DVEGetDataSize(dataType, 0), FDataSize);
    if (n > 0) std::memcpy(FPData, data, static_cast<size_t>(n));
  } else if (FIsBLOB) {
    if (FPData != nullptr) {
      Clear(dataType);
    } else {
      FDataType = dataType;
      FIsBLOB = IsBLOBBaseFieldType(dataType);
    }
    DVECopyValueToNewBuffer(dataType, data, FPData, FDataSize);
  } else {
    if (IsStringBaseFieldType(dataType)) {
      const bool empty = IsWideStringBaseFieldType(dataType) ? static_cast<const std::u16string*>(data)->empty()
                                                             : static_cast<const std::string*>(data)->empty();
      // Empty text is NULL in this engine, a NULL of the assigned type.
      if (empty) {
        Clear(dataType);
        return;
      }
    }
    // The old value is dropped before the conversion, so one that throws leaves a NULL of the
    // slot's type.
    if (FPData != nullptr) Clear(FDataType);
    // An untyped variant takes the type of its first value. A typed one keeps its own, and the
    // value is converted to it: SetAsInteger(300) on a bftUnsignedInt8 slot stores 44.
    if (FDataType == bftUnknown) FDataType = dataType;
    if (FDataType == dataType) {
      DVECopyValueToNewBuffer(dataType, data, FPData, FDataSize);
    } else {
      SetDataFrom(data, dataType);
    }
    FIsBLOB = IsBLOBBaseFieldType(FDataType);
  }
  // No buffer means no value, so a copy that produced none leaves NULL.
  FIsNull = FPData == nullptr ? kTrueByte : 0;
  FIsDataLinked = 0;
}

// Converts data to FDataType and stores the result. FPData is null while the conversion runs, so a
// throw leaves no stale pointer behind.
void TDVEVariant::SetDataFrom(const void* data, TDVEBaseFieldType dataType) {
  FreeOwnBuffer();
  FDataSize = 0;
  FIsDataLinked = 0;
  const void* source = data;
  int32_t sourceSize;
  if (dataType == bftChar || dataType == bftVarchar) {
    const auto& s = *static_cast<const std::string*>(data);
    source = s.c_str();
    // The size leaves out the terminator and is capped to fit int32_t.
    sourceSize = static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX - 1));
  } else if (dataType == bftWideChar || dataType == bftWideVarchar) {
    const auto& s = *static_cast<const std::u16string*>(data);
    source = s.c_str();
    // Capped in units before doubling: at most 1073741822 units give 2147483644 bytes, still an
    // int32_t.
    sourceSize = static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX / 2 - 1) * 2);
  } else {
    sourceSize = DVEGetDataSize(dataType, 0);
  }
  int32_t size = 0;
  FPData = DVEConvertValue(source, sourceSize, dataType, FDataType, size);
  FDataSize = size;
}

// data must point to the object that belongs to dataType: a string of the right width for texts,
// raw storage of the type's size for the rest. NULL raises 30016.
void TDVEVariant::GetTypedValue(void* data, TDVEBaseFieldType dataType) const {
  CheckNotNull();
  if (dataType == FDataType || DVEIsSameStringKind(dataType, FDataType)) {
    if (IsAnsiTextOrLarge(dataType)) {
      auto& out = *static_cast<std::string*>(data);
      const auto* chars = reinterpret_cast<const char*>(FPData);
      if (FIsBLOB) {
        // A BLOB holds characters without a terminator, so its whole size is text, zeros included.
        out.assign(chars, static_cast<size_t>(std::max(FDataSize, 0)));
      } else {
        // Other texts count their terminator in FDataSize and may be padded with zeros. "abc" in a
        // buffer of 10 bytes is first taken as 9 characters and then cut at the zero to 3.
        out.assign(chars, static_cast<size_t>(std::max(FDataSize - 1, 0)));
        const auto zero = out.find('\0');
        if (zero != std::string::npos) out.resize(zero);
      }
    } else if (IsWideTextOrLarge(dataType)) {
      auto& out = *static_cast<std::u16string*>(data);
      size_t units;
      if (FIsBLOB) {
        // An odd last byte is no full character and is dropped.
        units = FDataSize < 2 ? 0 : static_cast<size_t>(FDataSize / 2);
      } else {
        units = static_cast<size_t>(DVEGetNullTerminatedSize(FPData, aftWideString, std::max(FDataSize, 0)) / 2);
      }
      out.resize(units);
      if (units > 0) std::memcpy(out.data(), FPData, units * 2);
    } else {
      CopyDataToAddress(data, DVEGetDataSize(dataType, 0));
    }
  } else {
    GetDataAs(dataType, data);
  }
}

void TDVEVariant::GetDataAs(TDVEBaseFieldType dataType, void* data) const {
  int32_t size = 0;
  // The block is adopted at once, so it is released on every way out, a throw while a string grows
  // included.
  TDVEMemoryBlock converted = TDVEMemoryBlock::Adopt(DVEConvertValue(FPData, FDataSize, FDataType, dataType, size));
  const auto* bytes = converted.data();
  if (dataType == bftChar || dataType == bftVarchar) {
    // The size counts the terminator: "abc" comes back as 4 bytes and gives 3 characters. In the
    // wide case below, 8 bytes give 4 units and thus 3.
    static_cast<std::string*>(data)->assign(reinterpret_cast<const char*>(bytes),
                                            static_cast<size_t>(std::max(size - 1, 0)));
  } else if (dataType == bftWideChar || dataType == bftWideVarchar) {
    auto& out = *static_cast<std::u16string*>(data);
    out.resize(static_cast<size_t>(std::max(size / 2 - 1, 0)));
    if (!out.empty()) std::memcpy(out.data(), bytes, out.size() * 2);
  } else if (size > 0) {
    std::memcpy(data, bytes, static_cast<size_t>(std::min(size, DVEGetDataSize(dataType, 0))));
  }
}

template <class T>
T TDVEVariant::GetScalar(TDVEBaseFieldType dataType) const {
  // Starts at zero because a stored value shorter than T fills its low bytes alone. T must be the
  // storage type of dataType.
  T v{};
  GetTypedValue(&v, dataType);
  return v;
}

template <class T>
void TDVEVariant::SetScalar(T value, TDVEBaseFieldType dataType) {
  SetTypedValue(&value, dataType);
}

// This getter and the numeric ones below raise 30016 on NULL and convert from other types without
// the full range check. A signed 32-bit 300 reads here as 44, while an unsigned or floating 300
// raises 30051.
int8_t TDVEVariant::AsShortint() const {
  return GetScalar<int8_t>(bftSignedInt8);
}
void TDVEVariant::SetAsShortint(int8_t v) {
  SetScalar(v, bftSignedInt8);
}
int16_t TDVEVariant::AsSmallint() const {
  return GetScalar<int16_t>(bftSignedInt16);
}
void TDVEVariant::SetAsSmallint(int16_t v) {
  SetScalar(v, bftSignedInt16);
}
int32_t TDVEVariant::AsInteger() const {
  return GetScalar<int32_t>(bftSignedInt32);
}
void TDVEVariant::SetAsInteger(int32_t v) {
  SetScalar(v, bftSignedInt32);
}
int64_t TDVEVariant::AsInt64() const {
  return GetScalar<int64_t>(bftSignedInt64);
}
void TDVEVariant::SetAsInt64(int64_t v) {
  SetScalar(v, bftSignedInt64);
}
uint8_t TDVEVariant::AsByte() const {
  return GetScalar<uint8_t>(bftUnsignedInt8);
}
void TDVEVariant::SetAsByte(uint8_t v) {
  SetScalar(v, bftUnsignedInt8);
}
uint16_t TDVEVariant::AsWord() const {
  return GetScalar<uint16_t>(bftUnsignedInt16);
}
void TDVEVariant::SetAsWord(uint16_t v) {
  SetScalar(v, bftUnsignedInt16);
}
uint32_t TDVEVariant::AsCardinal() const {
  return GetScalar<uint32_t>(bftUnsignedInt32);
}
void TDVEVariant::SetAsCardinal(uint32_t v) {
  SetScalar(v, bftUnsignedInt32);
}
float TDVEVariant::AsSingle() const {
  return GetScalar<float>(bftSingle);
}
void TDVEVariant::SetAsSingle(float v) {
  SetScalar(v, bftSingle);
}
double TDVEVariant::AsDouble() const {
  return GetScalar<double>(bftDouble);
}
void TDVEVariant::SetAsDouble(double v) {
  SetScalar(v, bftDouble);
}
// Dates and times are both plain 32-bit numbers, so the type passed along is what tells a day
// number from milliseconds.
int32_t TDVEVariant::AsDVEDate() const {
  return GetScalar<int32_t>(bftDate);
}
void TDVEVariant::SetAsDVEDate(int32_t v) {
  SetScalar(v, bftDate);
}
int32_t TDVEVariant::AsDVETime() const {
  return GetScalar<int32_t>(bftTime);
}
void TDVEVariant::SetAsDVETime(int32_t v) {
  SetScalar(v, bftTime);
}
TDVEDateTime TDVEVariant::AsDVEDateTime() const {
  return GetScalar<TDVEDateTime>(bftDateTime);
}
void TDVEVariant::SetAsDVEDateTime(const TDVEDateTime& v) {
  SetScalar(v, bftDateTime);
}
double TDVEVariant::AsCurrency() const {
  return GetScalar<double>(bftCurrency);
}
void TDVEVariant::SetAsCurrency(double v) {
  SetScalar(v, bftCurrency);
}

long double TDVEVariant::AsExtended() const {
  // Goes through the fixed byte layout instead of GetScalar, because a long double in memory need
  // not have kExtendedSize bytes.
  uint8_t bytes[platform::kExtendedSize] = {};
  GetTypedValue(bytes, bftExtended);
  return platform::ExtendedFromBytes(bytes);
}

void TDVEVariant::SetAsExtended(long double v) {
  uint8_t bytes[platform::kExtendedSize];
  platform::ExtendedToBytes(v, bytes);
  SetTypedValue(bytes, bftExtended);
}

bool TDVEVariant::AsBoolean() const {
  // Every nonzero word counts as true, not just the 0xFFFF that SetAsBoolean writes.
  return GetScalar<uint16_t>(bftLogical) != 0;
}
void TDVEVariant::SetAsBoolean(bool v) {
  SetScalar<uint16_t>(v ? 0xFFFF : 0, bftLogical);
}

std::string TDVEVariant::AsString() const {
  // NULL gives an empty text where the numeric getters raise 30016. This mirrors the setter's rule
  // that an empty text is NULL.
  if (FIsNull != 0) return {};
  std::string s;
  GetTypedValue(&s, bftVarchar);
  return s;
}
void TDVEVariant::SetAsString(const std::string& v) {
  SetTypedValue(&v, bftVarchar);
}

std::u16string TDVEVariant::AsWideString() const {
  if (FIsNull != 0) return {};
  std::u16string s;
  GetTypedValue(&s, bftWideVarchar);
  return s;
}
void TDVEVariant::SetAsWideString(const std::u16string& v) {
  SetTypedValue(&v, bftWideVarchar);
}

double TDVEVariant::AsTDate() const {
  // The platform's date doubles are translated to and from the engine's day and millisecond
  // numbers here, so the stored value and its conversions know the engine's form alone.
  return DVEDateToTDate(AsDVEDate());
}
void TDVEVariant::SetAsTDate(double v) {
  SetAsDVEDate(TDateToDVEDate(v));
}
double TDVEVariant::AsTTime() const {
  return DVETimeToTTime(AsDVETime());
}
void TDVEVariant::SetAsTTime(double v) {
  SetAsDVETime(TTimeToDVETime(v));
}
double TDVEVariant::AsTDateTime() const {
  return DVEDateTimeToTDateTime(AsDVEDateTime());
}
void TDVEVariant::SetAsTDateTime(double v) {
  SetAsDVEDateTime(TDateTimeToDVEDateTime(v));
}

// ---- Type, copy, hash ---------------------------------------------------------

void TDVEVariant::SetDataType(TDVEBaseFieldType dataType) {
  if (IsNull()) {
    if (FPData != nullptr) {
      Clear(dataType);
    } else {
      FDataType = dataType;
    }
  } else {
    try {
      Cast(dataType);
    } catch (const std::exception&) {
      // A value that cannot be converted is lost and leaves a NULL of the new type. Call Cast
      // instead where the error must be seen and the value kept.
      Clear(dataType);
    }
  }
  // The branch that just changes the label has not updated this flag, and FreeOwnBuffer depends on
  // it.
  FIsBLOB = IsBLOBBaseFieldType(FDataType);
}

// Copies the source's value, or links to its buffer when copyDataFlag is false. The source must be
// another variant, as this one is emptied before the source is read.
void TDVEVariant::Assign(const TDVEVariant* source, bool copyDataFlag, bool /*assignName*/) {
  Clear(bftUnknown);
  if (source == nullptr) throw EDVEException(12442, u"Nil pointer occured");
  FDataType = source->FDataType;
  FIsBLOB = source->FIsBLOB;
  FDataSize = source->FDataSize;
  FIsNull = source->FIsNull;
  FIsDataLinked = copyDataFlag ? 0 : kTrueByte;
  // The source's limit cuts this copy only: a value that once held a short
  // text keeps no limit for the next one.
  const int32_t maxStrLen = FMaxStrLen > 0 ? FMaxStrLen : source->FMaxStrLen;
  TDVEMemoryManager& mm = DVEMemoryManager();
  if (source->IsNull()) {
    // A NULL's buffer may be a record's that is gone: nothing is read.
  } else if (maxStrLen > 0 && FDataSize > 0 && IsStringBaseFieldType(FDataType)) {
    const int32_t w = IsWideStringBaseFieldType(FDataType) ? 2 : 1;
    // The limit counts characters without the terminator: 5 wide characters allow 2 * (5 + 1) = 12
    // bytes. The product is taken in 64 bits so that a large limit cannot overflow.
    const int64_t limit = static_cast<int64_t>(w) * (static_cast<int64_t>(maxStrLen) + 1);
    FDataSize = static_cast<int32_t>(std::min<int64_t>(FDataSize, limit));
    // A cut text is copied even when a link was asked for, because the terminator cannot be
    // written into the source's buffer.
    FIsDataLinked = 0;
    FPData = NewOwnBuffer(FDataSize, FDataType);
    // The last character of the zeroed buffer is left alone as the terminator. With a limit of 5
    // and a source of 20 wide bytes, the size is 12, 10 bytes are copied and 2 stay zero.
    const int32_t keep = std::max(FDataSize - w, 0);
    if (keep > 0 && source->FPData != nullptr) std::memcpy(FPData, source->FPData, static_cast<size_t>(keep));
  } else {
    if (!copyDataFlag) {
      // Both variants now share the source's buffer, inline room included, so the source must
      // outlive this one and keep its value.
      FPData = source->FPData;
    } else {
      // An own large value carries its whole block, spare room included.
      int64_t size = std::max(FDataSize, 0);
      if (source->FIsBLOB && source->FIsDataLinked == 0 && !source->IsInline())
        size = std::max<int64_t>(size, mm.GetMemoryBufferSize(source->FPData));
      if (size > 0) {
        FPData = size <= kInlineSize ? NewOwnBuffer(static_cast<int32_t>(size), FDataType)
                                     : static_cast<uint8_t*>(mm.GetMem(size));
        std::memcpy(FPData, source->FPData, static_cast<size_t>(size));
      }
    }
  }
}

// Counts characters up to the terminator, but gives a BLOB's size in bytes even when it is wide.
// -1 means no text or NULL.
int32_t TDVEVariant::StrLen() const {
  if (FIsBLOB) return FDataSize;
  if (!IsStringBaseFieldType(FDataType) || IsNull()) return -1;
  const int32_t bytes = DVEGetNullTerminatedSize(FPData, AdvDataType(), std::max(FDataSize, 0));
  return IsWideStringBaseFieldType(FDataType) ? bytes / 2 : bytes;
}

// Gives the bytes that stand for the value in the hash, so that equal values stored differently
// look alike. The result points into the variant's buffer or into scratch and must not outlive
// either.
std::span<const uint8_t> TDVEVariant::ComparableBytes(std::array<uint8_t, 16>& scratch) const {
  if (FPData == nullptr) return {};
  int32_t n;
  if (FIsBLOB || !IsStringBaseFieldType(FDataType)) {
    n = std::max(FDataSize, 0);
  } else if (IsWideStringBaseFieldType(FDataType)) {
    // Text ends at its first zero, so padding in a wider buffer does not count.
    n = 2 * StrLen();
  } else {
    n = StrLen();
  }
  const std::span<const uint8_t> bytes(FPData, static_cast<size_t>(n));
  if (FIsBLOB || FIsNull != 0) return bytes;
  // A value rewritten in scratch, of the size it has here.
  auto rewritten = [&](const void* value, size_t size) {
    std::memcpy(scratch.data(), value, size);
    return std::span<const uint8_t>(scratch.data(), size);
  };
  switch (FDataType) {
    case bftLogical:
      // The size tests in this switch leave a cut or overlong value as its raw bytes.
      if (n >= 2) {
        const uint16_t v = AsBoolean() ? 0xFFFF : 0;
        return rewritten(&v, sizeof(v));
      }
      break;
    case bftSingle:
      // Negative zero equals zero but has its sign bit set, so both are brought to the all-zero
      // pattern.
      if (n == 4 && AsSingle() == 0.0f) {
        const float zero = 0.0f;
        return rewritten(&zero, sizeof(zero));
      }
      break;
    case bftDouble:
    case bftCurrency:
      if (n == 8 && AsDouble() == 0.0) {
        const double zero = 0.0;
        return rewritten(&zero, sizeof(zero));
      }
      break;
    case bftExtended:
      if (n == 10 && AsExtended() == 0.0L) {
        scratch.fill(0);
        return std::span<const uint8_t>(scratch.data(), 10);
      }
      break;
    default:
      break;
  }
  return bytes;
}

uint32_t TDVEVariant::GetBinaryHash() const {
  if (FIsNull != 0) return DVEVariantNullHash;
  std::array<uint8_t, 16> scratch;
  const std::span<const uint8_t> bytes = ComparableBytes(scratch);
  const auto n = static_cast<int32_t>(bytes.size());
  uint32_t h = DVECalcCRC32(DVEVariantHashSeed, bytes.data(), n);
  // Short values also add their byte sum to the checksum: the bytes 01 02 add 3. The sum wraps in
  // 32 bits.
  if (n <= DVEVariantShortHashLength)
    for (int32_t i = 0; i < n; ++i) h += bytes[static_cast<size_t>(i)];
  return h;
}

void TDVEVariant::ConvertWideStringToAnsiStringIfNotUnicode() {
  if (!IsWideStringBaseFieldType(FDataType)) return;
  // Looks at the high byte of each character over the whole buffer. A single one above U+00FF
  // leaves the variant wide.
  if (FPData != nullptr)
    for (int32_t i = 1; i < FDataSize; i += 2)
      if (FPData[i] != 0) return;
  if (FDataType != bftWideClob && FIsNull == 0 && FPData != nullptr) {
    // A text (up to its first zero character) of characters that the code
    // page holds at their own number, ASCII and U+00A0 to U+00FF, is its
    // low bytes, zero-filled to the text's size, as the cast through a
    // wide string and the code page gives it.
    const auto same = [](uint8_t c) { return c != 0 && (c < 0x80 || c >= 0xA0); };
    int32_t length = 0;
    while (length * 2 + 1 < FDataSize && same(FPData[length * 2])) ++length;
    // Tells a text that was read to its end from one that stopped at a character the direct copy
    // cannot take.
    const bool ended = length * 2 + 1 >= FDataSize || FPData[length * 2] == 0;
    if (ended && length > 0) {
      TDVEMemoryBlock block(DVEGetDataSize(bftChar, length), true);
      auto* text = static_cast<uint8_t*>(block.data());
      for (int32_t i = 0; i < length; ++i) text[i] = FPData[i * 2];
      const int32_t size = DVEGetDataSize(bftChar, length);
      // Runs after the copy, since the loop reads FPData. Until release below, the new block
      // belongs to the local object, so a throw here would not lose it.
      Clear(bftChar);
      FPData = static_cast<uint8_t*>(block.release());
      FDataSize = size;
      FIsNull = 0;
      return;
    }
  }
  // NULLs, large texts and characters from U+0080 to U+009F take the general way through the code
  // page.
  Cast(FDataType == bftWideClob ? bftClob : bftChar);
}

}  // namespace dve

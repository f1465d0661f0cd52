/*
 * Lays out the keys of an index, builds them from record buffers and decides their order. Assign
 * or AddPart must describe the parts first, because building and comparing both rely on the
 * offsets, key size and compare count they set. A key is a run of parts, each a NULL flag byte
 * followed by the field's bytes as they stand in the record. CompareKeys walks the leading parts
 * and hands values that are not NULL to a comparison chosen by type. Part sizes are checked while
 * the layout is built, since the fixed-width comparisons do no bounds check of their own.
 */
#include "engine/storage/DVEBTreeKeys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVECollation.h"
#include "engine/foundation/DVEDataSize.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVERecordBuffer.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Extended.h"

namespace dve {
namespace {

template <class T>
T Load(const uint8_t* p) {
  // The value follows a one-byte flag and so may lie at any address; copying it out avoids a
  // misaligned read through a cast pointer.
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// Unordered values (NaN) count as equal.
template <class T>
int Order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Raises the caller's code for anything but -1, 0 or 1, so that a failed text comparison is not
// taken for an order.
int CheckTextResult(int result, int32_t code) {
  if (result < -1 || result > 1) throw EDVEException(code, u"Unknown return code: %d", {result});
  return result;
}

// A zero-terminated 8-bit text inside size bytes (a missing terminator
// ends it at the part's end).
std::string_view AnsiText(const uint8_t* p, int32_t size) {
  const auto* s = reinterpret_cast<const char*>(p);
  // The view points into the key buffer and is valid only as long as that buffer is.
  return {s, strnlen(s, static_cast<size_t>(size))};
}

// A zero-terminated UTF-16 text inside size bytes, copied out because key
// bytes carry no alignment.
void WideText(const uint8_t* p, int32_t size, std::u16string& out) {
  out.clear();
  // An odd last byte is ignored: 7 bytes give 3 characters.
  const int32_t chars = size / 2;
  for (int32_t i = 0; i < chars; ++i) {
    const auto c = static_cast<char16_t>(platform::GetU16(p + 2 * i));
    if (c == 0) break;
    out.push_back(c);
  }
}

// v1 and v2 point just behind the NULL flags, and neither value may be NULL. The part's Size
// counts the flag, so a part of Size 21 has 20 value bytes.
int CompareValues(const TDVEKeyPart& part, const uint8_t* v1, const uint8_t* v2) {
  const int32_t size = part.Size - 1;
  switch (part.DataType) {
    case bftChar:
    case bftVarchar:
    case bftClob: {
      const std::string_view a = AnsiText(v1, size);
      const std::string_view b = AnsiText(v2, size);
      // Identical texts need no collation call.
      if (a == b) return 0;
      return CheckTextResult(DVECompareAnsiText(a, b, part.CaseInsensitive), 30045);
    }
    case bftWideChar:
    case bftWideVarchar:
    case bftWideClob: {
      // The buffers keep their capacity between calls, which spares an allocation per comparison;
      // the next call on the same thread overwrites them.
      thread_local std::u16string a, b;
      WideText(v1, size, a);
      WideText(v2, size, b);
      if (a == b) return 0;
      return CheckTextResult(DVECompareWideText(a, b, part.CaseInsensitive), 30046);
    }
    case bftSignedInt8:
      return Order(Load<int8_t>(v1), Load<int8_t>(v2));
    case bftSignedInt16:
      return Order(Load<int16_t>(v1), Load<int16_t>(v2));
    case bftSignedInt32:
    case bftDate:
    case bftTime:
      return Order(Load<int32_t>(v1), Load<int32_t>(v2));
    case bftSignedInt64:
      return Order(Load<int64_t>(v1), Load<int64_t>(v2));
    case bftUnsignedInt8:
      return Order(Load<uint8_t>(v1), Load<uint8_t>(v2));
    case bftUnsignedInt16:
      return Order(Load<uint16_t>(v1), Load<uint16_t>(v2));
    case bftUnsignedInt32:
      return Order(Load<uint32_t>(v1), Load<uint32_t>(v2));
    case bftSingle:
      return Order(Load<float>(v1), Load<float>(v2));
    case bftDouble:
    case bftCurrency:
      return Order(Load<double>(v1), Load<double>(v2));
    case bftExtended:
      return Order(platform::ExtendedFromBytes(v1), platform::ExtendedFromBytes(v2));
    // Two 32-bit halves, the first being the more significant: (5, 900) sorts before (6, 100), and
    // the second half counts only when the first ones are equal.
    case bftDateTime: {
      const int r = Order(Load<int32_t>(v1), Load<int32_t>(v2));
      return r != 0 ? r : Order(Load<int32_t>(v1 + 4), Load<int32_t>(v2 + 4));
    }
    case bftLogical:
      // Any nonzero value is true, so 1 and 2 compare equal; false sorts before true.
      return Order(Load<uint16_t>(v1) != 0, Load<uint16_t>(v2) != 0);
    default:
      throw EDVEException(30047, u"Unknown DataType: '%s'", {std::u16string(DVEBaseFieldTypeName(part.DataType))});
  }
}

// Whether CompareValues orders the type (it raises 30047 for the others).
bool HasKeyOrder(TDVEBaseFieldType type) {
  // Keep this list in step with the cases of CompareValues. A type listed only here would let
  // SameKeyInRecordBuffers answer true where a comparison raises 30047.
  switch (type) {
    case bftChar:
    case bftVarchar:
    case bftClob:
    case bftWideChar:
    case bftWideVarchar:
    case bftWideClob:
    case bftSignedInt8:
    case bftSignedInt16:
    case bftSignedInt32:
    case bftDate:
    case bftTime:
    case bftSignedInt64:
    case bftUnsignedInt8:
    case bftUnsignedInt16:
    case bftUnsignedInt32:
    case bftSingle:
    case bftDouble:
    case bftCurrency:
    case bftExtended:
    case bftDateTime:
    case bftLogical:
      return true;
    default:
      return false;
  }
}

// The smallest value size each type's comparison reads: the whole width of
// a fixed-width type; texts and bytes are read up to what they hold.
int32_t MinValueSize(TDVEBaseFieldType type) {
  const bool fixedWidth = IsNumericBaseFieldType(type) || IsDateTimeBaseFieldType(type) || type == bftLogical;
  return fixedWidth ? DVEGetDataSize(type, 0) : 0;
}

}  // namespace

// A part must hold every byte its comparison reads, so that no comparison
// reads past the key (field definitions from a damaged table could say
// otherwise).
void DVECheckKeyPartSize(const TDVEKeyPart& part) {
  // A 32-bit integer needs Size 5, the flag and four bytes; Size 4 is refused. Texts have a
  // minimum of 0, so a text part of Size 1 passes and reads as empty.
  if (part.Size < 1 || part.Size - 1 < MinValueSize(part.DataType))
    throw EDVEException(30047, u"Unknown DataType: '%s'", {std::u16string(DVEBaseFieldTypeName(part.DataType))});
}

const char16_t* DVEBaseFieldTypeName(TDVEBaseFieldType type) {
  // Indexed by the enum's value, so the names must stay in the order of TDVEBaseFieldType; a value
  // past the end gives an empty name.
  static constexpr std::array<const char16_t*, kDVEBaseFieldTypeCount> kNames = {
      u"bftUnknown",       u"bftChar",          u"bftWideChar",    u"bftVarchar",     u"bftWideVarchar",
      u"bftSignedInt8",    u"bftSignedInt16",   u"bftSignedInt32", u"bftSignedInt64", u"bftUnsignedInt8",
      u"bftUnsignedInt16", u"bftUnsignedInt32", u"bftSingle",      u"bftDouble",      u"bftExtended",
      u"bftDate",          u"bftTime",          u"bftDateTime",    u"bftBlob",        u"bftClob",
      u"bftWideClob",      u"bftLogical",       u"bftCurrency",    u"bftBytes",       u"bftVarBytes",
      u"bftBFile"};
  return type < kNames.size() ? kNames[type] : u"";
}

void TDVEBTreeKeyRef::Assign(const TDVEIndexDef& indexDef, const TDVEFieldDefs* fieldDefs) {
  if (fieldDefs == nullptr) throw EDVEException(20045, u"Pointer is nil");
  // The parts are gathered in a local list, so an unknown field or a refused size leaves the
  // present description as it was.
  std::vector<TDVEKeyPart> parts;
  for (int32_t i = 0; i < indexDef.ColumnCount(); ++i) {
    const TDVEIndexColumn& column = indexDef.GetIndexColumn(i);
    const TDVEFieldDef* field = fieldDefs->GetFieldDefByName(column.FieldName());
    if (field == nullptr) throw EDVEException(20043, u"Cannot find index field '%s'", {column.FieldName()});
    TDVEKeyPart part;
    part.OffsetInRecordBuffer = field->MemoryOffset;
    part.FieldNo = fieldDefs->GetDefNumberByName(column.FieldName());
    part.Size = DVEKeyPartSize(field->MemoryDataSize);
    part.DataType = field->BaseFieldType;
    part.Descending = column.Descending;
    part.CaseInsensitive = column.CaseInsensitive;
    DVECheckKeyPartSize(part);
    parts.push_back(part);
  }
  // The key size is computed from the new parts, and the compare count is reset last because a
  // limit set for the old parts means nothing for these.
  Parts = std::move(parts);
  RecalcKeySize();
  FCompareFieldCount = PartCount();
}

void TDVEBTreeKeyRef::AddPart(int32_t offsetInRecordBuffer, int32_t fieldNo, int32_t memoryDataSize,
                              TDVEBaseFieldType dataType, bool descending, bool caseInsensitive) {
  TDVEKeyPart part;
  part.OffsetInRecordBuffer = offsetInRecordBuffer;
  part.FieldNo = fieldNo;
  part.Size = DVEKeyPartSize(memoryDataSize);
  part.DataType = dataType;
  part.Descending = descending;
  part.CaseInsensitive = caseInsensitive;
  // Checked before the part is appended, so a refused part changes nothing.
  DVECheckKeyPartSize(part);
  Parts.push_back(part);
  RecalcKeySize();
  FCompareFieldCount = PartCount();
}

void TDVEBTreeKeyRef::RecalcKeySize() {
  // Each part starts where the one before it ends: sizes 5, 21 and 9 give offsets 0, 5 and 26 and
  // a key size of 35.
  int32_t offset = 0;
  for (TDVEKeyPart& part : Parts) {
    part.OffsetInKeyBuffer = offset;
    offset += part.Size;
  }
  FKeySize = offset;
}

void TDVEBTreeKeyRef::SetCompareFieldCount(int32_t count) {
  // With a count of 0, CompareKeys finds any two keys equal.
  FCompareFieldCount = std::clamp(count, 0, PartCount());
}

void TDVEBTreeKeyRef::SetPartCount(int32_t count) {
  // Growing appends default parts of Size 0, which the caller must fill in before calling
  // RecalcKeySize again. The compare count is only ever lowered here, so added parts are not
  // compared until it is raised.
  Parts.resize(static_cast<size_t>(std::max(count, 0)));
  RecalcKeySize();
  FCompareFieldCount = std::min(FCompareFieldCount, PartCount());
}

TDVEMemoryBlock TDVEBTreeKeyRef::AllocKeyBuffer() const {
  return TDVEMemoryBlock(FKeySize, true);
}

void TDVEBTreeKeyRef::MakeKeyFromRecordBuffer(const uint8_t* recordBuffer, uint8_t* keyBuffer) const {
  for (const TDVEKeyPart& part : Parts) {
    uint8_t* dest = keyBuffer + part.OffsetInKeyBuffer;
    if (DVEIsFieldNull(recordBuffer, part.FieldNo)) {
      // The value bytes are left as they are: zero in a buffer fresh from AllocKeyBuffer, the
      // former value in a reused one. Comparisons do not look at them, but a bytewise comparison
      // of whole keys would.
      dest[0] = 1;
    } else {
      dest[0] = 0;
      // The field's whole memory is copied, including whatever follows a text's terminator, so
      // keys that compare equal can still differ in their bytes.
      std::memcpy(dest + 1, recordBuffer + part.OffsetInRecordBuffer, static_cast<size_t>(part.Size - 1));
    }
  }
}

int TDVEBTreeKeyRef::CompareKeys(const uint8_t* keyBuffer1, const uint8_t* keyBuffer2) const {
  for (int32_t i = 0; i < FCompareFieldCount; ++i) {
    const TDVEKeyPart& part = Parts[static_cast<size_t>(i)];
    const uint8_t* p1 = keyBuffer1 + part.OffsetInKeyBuffer;
    const uint8_t* p2 = keyBuffer2 + part.OffsetInKeyBuffer;
    const bool null1 = p1[0] != 0;
    const bool null2 = p2[0] != 0;
    int result;
    if (null1 || null2) {
      // Two NULLs are equal, and a single NULL is the smaller one. The reversal below applies to
      // this result too, so NULL comes last in a descending part.
      result = null1 == null2 ? 0 : (null1 ? -1 : 1);
    } else {
      result = CompareValues(part, p1 + 1, p2 + 1);
    }
    // The first part that differs decides. For 3 and 7 the values give -1, which a descending part
    // turns into 1.
    if (result != 0) return part.Descending ? -result : result;
  }
  return 0;
}

bool TDVEBTreeKeyRef::SameKeyInRecordBuffers(const uint8_t* recordBuffer1, const uint8_t* recordBuffer2) const {
  // Goes through every part, whatever the compare count is set to.
  for (const TDVEKeyPart& part : Parts) {
    if (!HasKeyOrder(part.DataType)) return false;
    const bool null1 = DVEIsFieldNull(recordBuffer1, part.FieldNo);
    if (null1 != DVEIsFieldNull(recordBuffer2, part.FieldNo)) return false;
    // Bytes are a stricter test than key order: texts that differ only behind their terminators,
    // or only in case under a case-insensitive part, yield false. A false result therefore does
    // not prove that the keys differ. When both fields are NULL their bytes are not looked at.
    if (!null1 && std::memcmp(recordBuffer1 + part.OffsetInRecordBuffer, recordBuffer2 + part.OffsetInRecordBuffer,
                              static_cast<size_t>(part.Size - 1)) != 0)
      return false;
  }
  return true;
}

bool TDVEBTreeKeyRef::HasFloatPart() const {
  return std::any_of(Parts.begin(), Parts.end(), [](const TDVEKeyPart& part) {
    return part.DataType == bftSingle || part.DataType == bftDouble || part.DataType == bftCurrency ||
           part.DataType == bftExtended;
  });
}

bool TDVEBTreeKeyRef::CompareReferences(const uint8_t* reference1, const uint8_t* reference2, int32_t size) {
  // True means equal, where memcmp itself returns 0.
  return std::memcmp(reference1, reference2, static_cast<size_t>(size)) == 0;
}

}  // namespace dve

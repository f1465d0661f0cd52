// TDVEVariant: the engine's one representation of a single value (field
// values, defaults, limits, expression values, parameters, session
// variables): a nullable, typed byte buffer of the engine memory manager
// (or, for a small value, of the variant itself).
// The class is declared here whole; its operations are implemented by topic
// (core, conversions, comparison and arithmetic, functions).
//
// Buffer layout per type: texts end with one zero character; 8/16/32/64-bit
// integers, single and double floats little-endian; bftExtended 10 bytes;
// bftDate a 32-bit day number (-2147483648 the empty date); bftTime 32-bit
// milliseconds (-1 no time); bftDateTime the pair; bftCurrency a double;
// bftLogical 16 bits (FFFF written for true); the large kinds and bytes the
// data itself.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVETypesEnums.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"

namespace dve {

// The hash of a NULL value, and the start value of every other value's hash.
inline constexpr uint32_t DVEVariantNullHash = 0x73B58EAF;
inline constexpr uint32_t DVEVariantHashSeed = 0xDE3C6A08;
// Values of at most this many bytes also add their byte values to the hash.
inline constexpr int32_t DVEVariantShortHashLength = 10;

// How Compare compares: TrueFalseNullLogic answers the NULL cases as they are
// (cmprLeftNull, cmprRightNull, cmprBothNull), else a NULL sorts first and two
// NULLs are equal; CaseInsensitive for texts; PartialKey: a text compares only
// as far as the other value's length.
struct TDVECompareOptions {
  bool TrueFalseNullLogic = false;
  bool CaseInsensitive = false;
  bool PartialKey = false;
};

class TDVEVariant {
 public:
  // A NULL value of the type, without buffer.
  explicit TDVEVariant(TDVEBaseFieldType dataType = bftUnknown);
  virtual ~TDVEVariant();
  TDVEVariant(const TDVEVariant&) = delete;
  TDVEVariant& operator=(const TDVEVariant&) = delete;

  // ---- The overridable operations, in their slot order ----
  // Stream form: type byte, NULL byte (0 or 255), and when the NULL byte is
  // 0 the 32-bit little-endian size and the data bytes.
  virtual void LoadFromStream(platform::TStream& stream);
  virtual void SaveToStream(platform::TStream& stream) const;
  // CopyDataFlag false links Source's buffer (never written through);
  // AssignName has a meaning only for parameters. Raises 12442 for null.
  virtual void Assign(const TDVEVariant* source, bool copyDataFlag, bool assignName);

  // ---- State ----
  TDVEBaseFieldType DataType() const { return FDataType; }
  // Retypes, converting the data; a failed conversion leaves a NULL of the
  // new type and raises nothing.
  void SetDataType(TDVEBaseFieldType dataType);
  // A value without buffer is NULL whatever its flag.
  bool IsNull() const { return FIsNull != 0 || FPData == nullptr; }
  // The NULL flag alone.
  bool IsNullFlagSet() const { return FIsNull != 0; }
  int32_t DataSize() const { return FDataSize; }
  uint8_t* PData() const { return FPData; }
  bool IsDataLinked() const { return FIsDataLinked != 0; }
  int32_t MaxStrLen() const { return FMaxStrLen; }
  void SetMaxStrLen(int32_t value) { FMaxStrLen = value; }
  bool IsBlob() const { return FIsBLOB; }
  TDVEAdvancedFieldType AdvDataType() const { return BaseFieldTypeToAdvancedFieldType(FDataType); }

  // ---- Buffer ----
  // Frees an owned buffer (wiped first while encryption is in use) and
  // leaves a NULL of the type without buffer.
  void Clear(TDVEBaseFieldType dataType);
  // Sets the NULL flag only: type, size and buffer stay.
  void SetNull(TDVEBaseFieldType dataType = bftUnknown);
  // 0 (or less) sets the NULL flag; otherwise the own buffer is resized
  // keeping its leading bytes and the flag is cleared.
  void SetDataSize(int32_t size);
  // Adopts buffer (a block of the engine memory manager) as the data;
  // null or a size of 0 or less clears the value.
  void InternalSetBuffer(uint8_t* buffer, int32_t bufferSize);
  // copyDataFlag: copy size bytes (reusing an own buffer of that size);
  // otherwise the buffer is borrowed (linked), or taken over when
  // notLinkedBuffer is set.
  void SetData(const void* buffer, int32_t size, TDVEBaseFieldType dataType, bool copyDataFlag, bool notLinkedBuffer);
  // False for a NULL value; maxSize -1 copies all DataSize bytes.
  bool CopyDataToAddress(void* buffer, int32_t maxSize) const;

  // ---- Typed access (the typed-slot rule: a typed value converts what is
  // assigned into its own type; only bftUnknown takes the assigned type).
  // Reads of a NULL value raise 30016, except the two text reads, which
  // give the empty text while the NULL flag is set.
  int8_t AsShortint() const;
  void SetAsShortint(int8_t v);
  int16_t AsSmallint() const;
  void SetAsSmallint(int16_t v);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t v);
  int64_t AsInt64() const;
  void SetAsInt64(int64_t v);
  uint8_t AsByte() const;
  void SetAsByte(uint8_t v);
  uint16_t AsWord() const;
  void SetAsWord(uint16_t v);
  uint32_t AsCardinal() const;
  void SetAsCardinal(uint32_t v);
  uint32_t AsLongWord() const { return AsCardinal(); }
  void SetAsLongWord(uint32_t v) { SetAsCardinal(v); }
  float AsSingle() const;
  void SetAsSingle(float v);
  double AsDouble() const;
  void SetAsDouble(double v);
  long double AsExtended() const;
  void SetAsExtended(long double v);
  // Windows-1252 text.
  std::string AsString() const;
  void SetAsString(const std::string& v);
  std::u16string AsWideString() const;
  void SetAsWideString(const std::u16string& v);
  int32_t AsDVEDate() const;
  void SetAsDVEDate(int32_t v);
  int32_t AsDVETime() const;
  void SetAsDVETime(int32_t v);
  TDVEDateTime AsDVEDateTime() const;
  void SetAsDVEDateTime(const TDVEDateTime& v);
  bool AsBoolean() const;
  void SetAsBoolean(bool v);
  bool AsLogical() const { return AsBoolean(); }
  void SetAsLogical(bool v) { SetAsBoolean(v); }
  double AsCurrency() const;
  void SetAsCurrency(double v);
  double AsTDate() const;
  void SetAsTDate(double v);
  double AsTTime() const;
  void SetAsTTime(double v);
  double AsTDateTime() const;
  void SetAsTDateTime(double v);
  platform::Variant AsVariant() const;
  void SetAsVariant(const platform::Variant& v);

  bool IsNumericDataType() const { return IsNumericBaseFieldType(FDataType); }
  bool IsIntegerDataType() const { return IsIntegerBaseFieldType(FDataType); }
  bool IsStringDataType() const { return IsStringBaseFieldType(FDataType); }
  bool IsWideStringDataType() const { return IsWideStringBaseFieldType(FDataType); }
  bool IsDateTimeDataType() const { return IsDateTimeBaseFieldType(FDataType); }

  // Characters before the first zero for texts (DataSize bytes for the
  // large kinds); -1 for other types and NULL values.
  int32_t StrLen() const;
  // The hash by which values are grouped and duplicates removed.
  uint32_t GetBinaryHash() const;
  // The bytes a hash or a byte-wise comparison of the value reads: a text up
  // to its end, another value whole, with one form for values that compare
  // equal (every true as FFFF, a zero of either sign as +0). A rewritten
  // form is put into scratch; empty without data.
  std::span<const uint8_t> ComparableBytes(std::array<uint8_t, 16>& scratch) const;
  // A wide value whose characters all fit one byte becomes ANSI.
  void ConvertWideStringToAnsiStringIfNotUnicode();

  // ---- Conversions ----
  // Converts the data to the type; a NULL only changes its type. Raises
  // 30051/30052 and leaves the value unchanged when the conversion fails,
  // also for an integer outside a narrower integer type's range.
  void Cast(TDVEBaseFieldType newDataType);

  // ---- Comparison and arithmetic (in place on this value, the left one) ----
  TDVECompareResult Compare(const TDVEVariant& value, TDVECompareOptions options = {}) const;
  // Called on a large text value to compare it with the text value str.
  TDVECompareResult CompareMemoAndAnsiString(bool reverseResult, const TDVEVariant& str,
                                             TDVECompareOptions options) const;
  void Add(const TDVEVariant& value);
  void Sub(const TDVEVariant& value);
  void Mul(const TDVEVariant& value);
  void Division(const TDVEVariant& value);
  void InvertValue();
  void AndData(const TDVEVariant& value);
  void OrData(const TDVEVariant& value);
  void XorData(const TDVEVariant& value);
  void NotData();
  void ShlData(const TDVEVariant& value);
  void ShrData(const TDVEVariant& value);

  // ---- SQL functions (the value is replaced by the result) ----
  void AbsData();
  void SignData();
  void CeilingData();
  void FloorData();
  // The argument is cast to bftSignedInt64 too.
  void ModData(TDVEVariant& value);
  void PowerData(TDVEVariant& value);
  void RandomData(TDVEVariant* value);
  void RoundData(const TDVEVariant* value);
  void TruncateData(const TDVEVariant* value);
  void SqrData();
  void PiData();
  void ExpData();
  void LogData(const TDVEVariant* base);
  void Log10Data();
  void CosData();
  void SinData();
  void AcosData();
  void AsinData();
  void AtanData();
  void Atan2Data(const TDVEVariant& yCoord);
  void CotData();
  void TanData();
  void SqrtData();
  void DegreesData();
  void RadiansData();
  void HexData(TDVEHexStringFormat format = ahexfDefault);
  // Failures leave a NULL of type bftUnknown; nothing is raised.
  void DateAdd(TDVEDatePart datePart, int32_t number);
  // The arguments are cast to bftDateTime when they are no date or time.
  void DateDiff(TDVEDatePart datePart, TDVEVariant& startDate, TDVEVariant& endDate);

 private:
  // Data: a std::string for ANSI text types, a std::u16string for wide
  // ones, the value's bytes otherwise (see DVECopyValueToNewBuffer).
  void SetTypedValue(const void* data, TDVEBaseFieldType dataType);
  // Out: as Data above, or at least the type's size in bytes.
  void GetTypedValue(void* data, TDVEBaseFieldType dataType) const;
  void GetDataAs(TDVEBaseFieldType dataType, void* data) const;
  void SetDataFrom(const void* data, TDVEBaseFieldType dataType);
  void CheckNotNull() const;
  // A failed check of the block raises, or with raise false (the
  // destructor) is recorded by the memory manager.
  void FreeOwnBuffer(bool raise = true);
  template <class T>
  T GetScalar(TDVEBaseFieldType dataType) const;
  template <class T>
  void SetScalar(T value, TDVEBaseFieldType dataType);
  // The unary floating-point functions; code and name for the error of a
  // type that cannot hold the result.
  template <class F>
  void FloatFunction(int32_t code, const char16_t* name, F f);

  // Room of its own for a number, a date or a short text: a value copied
  // row after row (an aggregate's operand, a grouping value) takes no block
  // of the memory manager. Never a large value's, whose block size counts.
  static constexpr int32_t kInlineSize = 16;
  bool IsInline() const { return FPData == FInline; }
  // An own buffer of size bytes for a value of the type, zeroed.
  uint8_t* NewOwnBuffer(int32_t size, TDVEBaseFieldType dataType);

  TDVEBaseFieldType FDataType = bftUnknown;
  uint8_t FIsNull = 255;
  int32_t FDataSize = 0;
  uint8_t* FPData = nullptr;
  uint8_t FIsDataLinked = 0;
  int32_t FMaxStrLen = 0;
  bool FIsBLOB = false;
  alignas(8) uint8_t FInline[kInlineSize] = {};
};

}  // namespace dve

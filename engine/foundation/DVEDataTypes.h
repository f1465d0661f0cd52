// The engine's column types: the physical and declared type enumerations
// (stored as one byte, their orders fixed because ranges of them are
// tested), the SQL type table with its lookups, the type predicates, the
// engine's own date and time encoding, and LIKE matching.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/FieldType.h"

namespace dve {

// Physical (storage) type of a value.
enum TDVEBaseFieldType : uint8_t {
  bftUnknown,
  bftChar,
  bftWideChar,
  bftVarchar,
  bftWideVarchar,
  bftSignedInt8,
  bftSignedInt16,
  bftSignedInt32,
  bftSignedInt64,
  bftUnsignedInt8,
  bftUnsignedInt16,
  bftUnsignedInt32,
  bftSingle,
  bftDouble,
  bftExtended,
  bftDate,
  bftTime,
  bftDateTime,
  bftBlob,
  bftClob,
  bftWideClob,
  bftLogical,
  bftCurrency,
  bftBytes,
  bftVarBytes,
  bftBFile
};
inline constexpr int kDVEBaseFieldTypeCount = 26;

// Declared column type.
enum TDVEAdvancedFieldType : uint8_t {
  aftUnknown,
  aftChar,
  aftString,
  aftWideChar,
  aftWideString,
  aftShortint,
  aftSmallint,
  aftInteger,
  aftLargeint,
  aftByte,
  aftWord,
  aftCardinal,
  aftAutoInc,
  aftAutoIncShortint,
  aftAutoIncSmallint,
  aftAutoIncInteger,
  aftAutoIncLargeint,
  aftAutoIncByte,
  aftAutoIncWord,
  aftAutoIncCardinal,
  aftSingle,
  aftDouble,
  aftExtended,
  aftBoolean,
  aftCurrency,
  aftDate,
  aftTime,
  aftDateTime,
  aftTimeStamp,
  aftBytes,
  aftVarBytes,
  aftBlob,
  aftGraphic,
  aftMemo,
  aftFormattedMemo,
  aftWideMemo
};
inline constexpr int kDVEAdvancedFieldTypeCount = 36;

// One row of the SQL type table. Several rows share a name or a type: every
// lookup takes the first matching row, which is how aliases work.
struct TSQLFieldType {
  const char* SqlName;  // upper case
  TDVEAdvancedFieldType AdvancedFieldType;
  TDVEBaseFieldType BaseFieldType;
  platform::TFieldType FieldType;
};

inline constexpr int kDVESQLFieldTypeCount = 59;
extern const std::array<TSQLFieldType, kDVESQLFieldTypeCount> DVESQLFieldTypes;

// The name checksum of each row's SqlName, filled at the unit's start.
const std::array<uint32_t, kDVESQLFieldTypeCount>& DVESQLFieldTypeCRCs();

TDVEBaseFieldType AdvancedFieldTypeToBaseFieldType(TDVEAdvancedFieldType t);
TDVEAdvancedFieldType BaseFieldTypeToAdvancedFieldType(TDVEBaseFieldType t);
// Raises 30289 for a field type without a row.
TDVEAdvancedFieldType FieldTypeToAdvancedFieldType(platform::TFieldType t);
platform::TFieldType AdvancedFieldTypeToFieldType(TDVEAdvancedFieldType t);
// "Unknown" when no row matches.
std::string AdvancedFieldTypeToSqlName(TDVEAdvancedFieldType t);
std::string BaseFieldTypeToSqlName(TDVEBaseFieldType t);
// Found by checksum alone, without regard to case.
TDVEBaseFieldType SqlNameToBaseFieldType(std::string_view sqlName);

constexpr bool IsBLOBBaseFieldType(TDVEBaseFieldType t) {
  return t == bftBlob || t == bftClob || t == bftWideClob;
}
constexpr bool IsBLOBAdvancedFieldType(TDVEAdvancedFieldType t) {
  return t == aftBlob || t == aftGraphic || t == aftMemo || t == aftFormattedMemo || t == aftWideMemo;
}
constexpr bool IsVarcharBaseFieldType(TDVEBaseFieldType t) {
  return t == bftVarchar || t == bftWideVarchar;
}
constexpr bool IsVarcharAdvancedFieldType(TDVEAdvancedFieldType t) {
  return t == aftString || t == aftWideString;
}
constexpr bool IsStringBaseFieldType(TDVEBaseFieldType t) {
  return (t >= bftChar && t <= bftWideVarchar) || t == bftClob || t == bftWideClob;
}
constexpr bool IsStringAdvancedFieldType(TDVEAdvancedFieldType t) {
  return t >= aftChar && t <= aftWideString;
}
constexpr bool IsWideStringBaseFieldType(TDVEBaseFieldType t) {
  return t == bftWideChar || t == bftWideVarchar || t == bftWideClob;
}
constexpr bool IsWideStringAdvancedFieldType(TDVEAdvancedFieldType t) {
  return t == aftWideChar || t == aftWideString || t == aftWideMemo;
}
constexpr bool IsBytesAdvancedFieldType(TDVEAdvancedFieldType t) {
  return t == aftBytes || t == aftVarBytes;
}
constexpr bool IsAutoIncAdvancedFieldType(TDVEAdvancedFieldType t) {
  return t >= aftAutoInc && t <= aftAutoIncCardinal;
}
constexpr bool IsNumericBaseFieldType(TDVEBaseFieldType t) {
  return (t >= bftSignedInt8 && t <= bftExtended) || t == bftCurrency;
}
constexpr bool IsIntegerBaseFieldType(TDVEBaseFieldType t) {
  return t >= bftSignedInt8 && t <= bftUnsignedInt32;
}
constexpr bool IsDateTimeBaseFieldType(TDVEBaseFieldType t) {
  return t >= bftDate && t <= bftDateTime;
}
constexpr bool IsScalarAdvancedFieldType(TDVEAdvancedFieldType t) {
  return t >= aftChar && t <= aftTimeStamp;
}

// ---- The engine's date and time ----------------------------------------

// Date: day number, day 1 = 1 January of year 1 (proleptic Gregorian).
// Time: milliseconds since midnight, -1 = the value has no time part.
struct TDVEDateTime {
  int32_t Date;
  int32_t Time;
  friend bool operator==(const TDVEDateTime&, const TDVEDateTime&) = default;
};

inline constexpr int32_t kDVEEmptyDate = INT32_MIN;
inline constexpr int32_t kDVENoTime = -1;
// The day number of the platform's day zero, 30 December 1899.
inline constexpr int32_t kDVEDateDelta = 693594;
inline constexpr int32_t kDVEMSecsPerDay = 86400000;

// The platform's date-time: whole part days since 30 December 1899, the
// fraction the part of the day. Before that day the whole part is negative
// and the fraction still counts forward from midnight (-1.25 is
// 29 December 1899, 06:00), as the platform's own routines read it.
double DVEDateToTDate(int32_t date);
// Raises the platform's range error outside 32 bits.
int32_t TDateToDVEDate(double value);
double DVETimeToTTime(int32_t time);
int32_t TTimeToDVETime(double value);
double DVEDateTimeToTDateTime(const TDVEDateTime& value);
TDVEDateTime TDateTimeToDVEDateTime(double value);

// ---- Text and buffer routines ------------------------------------------

// Bytes of a null-terminated text in a buffer: two-byte steps for the wide
// types of IsWideStringAdvancedFieldType, single bytes otherwise. Never
// looks at more than maxSize bytes (-1: no limit, the text must end).
int32_t DVEGetNullTerminatedSize(const void* buffer, TDVEAdvancedFieldType type, int64_t maxSize = -1);

// LIKE: '%' any run of characters, '_' any one character. Without an escape
// character both are always wildcards; an escape character makes the next
// '%', '_' or escape character literal (before anything else, or at the
// end, it stands for itself). Texts end at their first zero character.
// Case-insensitive character equality is the locale collation's.
bool DVEMatchLikePatternAnsi(std::string_view text, std::string_view pattern, bool caseInsensitive,
                             std::optional<char> escape = std::nullopt);
bool DVEMatchLikePatternWide(std::u16string_view text, std::u16string_view pattern, bool caseInsensitive,
                             std::optional<char16_t> escape = std::nullopt);
// The same for a text and a pattern already cut at their first zero
// character (a scan's row after row), without looking for it again.
bool DVEMatchLikeZeroFreeAnsi(std::string_view text, std::string_view pattern, bool caseInsensitive,
                              std::optional<char> escape);

// Base64 text of the bytes (the cipher framework's MIME Base64 format).
std::u16string DVEEncodeMIME64(const void* buffer, int32_t size);
// Decode hexadecimal or Base64 text into a new buffer of the decoded bytes
// themselves (engine memory manager, owned by the caller, its block size
// its length). Empty decoded data gives null. Decoding errors are the
// cipher framework's.
uint8_t* DVEDecodeHexToNewBuffer(std::u16string_view text);
uint8_t* DVEDecodeMIME64ToNewBuffer(std::u16string_view text);

}  // namespace dve

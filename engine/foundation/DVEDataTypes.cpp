#include "engine/foundation/DVEDataTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVECollation.h"
#include "engine/foundation/DVECrypFmt.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "platform/rtl/Encoding.h"

namespace dve {

const std::array<TSQLFieldType, kDVESQLFieldTypeCount> DVESQLFieldTypes = {{
    {"CHAR", aftChar, bftChar, platform::ftFixedChar},
    {"FIXEDCHAR", aftChar, bftChar, platform::ftFixedChar},
    {"STRING", aftString, bftVarchar, platform::ftString},
    {"VARCHAR", aftString, bftVarchar, platform::ftString},
    {"VARCHAR2", aftString, bftVarchar, platform::ftString},
    {"WIDECHAR", aftWideChar, bftWideChar, platform::ftWideString},
    {"FIXEDWIDECHAR", aftWideChar, bftWideChar, platform::ftFixedWideChar},
    {"WIDESTRING", aftWideString, bftWideVarchar, platform::ftWideString},
    {"WIDEVARCHAR", aftWideString, bftWideVarchar, platform::ftWideString},
    {"SIGNEDINT16", aftSmallint, bftSignedInt16, platform::ftSmallint},
    {"SMALLINT", aftSmallint, bftSignedInt16, platform::ftSmallint},
    {"INTEGER", aftInteger, bftSignedInt32, platform::ftInteger},
    {"SIGNEDINT32", aftInteger, bftSignedInt32, platform::ftInteger},
    {"SIGNEDINT64", aftLargeint, bftSignedInt64, platform::ftLargeint},
    {"LARGEINT", aftLargeint, bftSignedInt64, platform::ftLargeint},
    {"INT64", aftLargeint, bftSignedInt64, platform::ftLargeint},
    {"UNSIGNEDINT16", aftWord, bftUnsignedInt16, platform::ftWord},
    {"WORD", aftWord, bftUnsignedInt16, platform::ftWord},
    {"SIGNEDINT8", aftShortint, bftSignedInt8, platform::ftShortint},
    {"SHORTINT", aftShortint, bftSignedInt8, platform::ftShortint},
    {"UNSIGNEDINT8", aftByte, bftUnsignedInt8, platform::ftByte},
    {"BYTE", aftByte, bftUnsignedInt8, platform::ftByte},
    {"UNSIGNEDINT32", aftCardinal, bftUnsignedInt32, platform::ftLongWord},
    {"CARDINAL", aftCardinal, bftUnsignedInt32, platform::ftLongWord},
    {"AUTOINC", aftAutoInc, bftSignedInt32, platform::ftAutoInc},
    {"AUTOINCSHORTINT", aftAutoIncShortint, bftSignedInt8, platform::ftAutoInc},
    {"AUTOINCSMALLINT", aftAutoIncSmallint, bftSignedInt16, platform::ftAutoInc},
    {"AUTOINCINTEGER", aftAutoIncInteger, bftSignedInt32, platform::ftAutoInc},
    {"AUTOINCLARGEINT", aftAutoIncLargeint, bftSignedInt64, platform::ftLargeint},
    {"AUTOINCBYTE", aftAutoIncByte, bftUnsignedInt8, platform::ftAutoInc},
    {"AUTOINCWORD", aftAutoIncWord, bftUnsignedInt16, platform::ftAutoInc},
    {"AUTOINCCARDINAL", aftAutoIncCardinal, bftUnsignedInt32, platform::ftAutoInc},
    {"FLOAT", aftDouble, bftDouble, platform::ftFloat},
    {"SINGLE", aftSingle, bftSingle, platform::ftFloat},
    {"DOUBLE", aftDouble, bftDouble, platform::ftFloat},
    {"EXTENDED", aftExtended, bftExtended, platform::ftFloat},
    {"LOGICAL", aftBoolean, bftLogical, platform::ftBoolean},
    {"BOOLEAN", aftBoolean, bftLogical, platform::ftBoolean},
    {"BOOL", aftBoolean, bftLogical, platform::ftBoolean},
    {"BIT", aftBoolean, bftLogical, platform::ftBoolean},
    {"CURRENCY", aftCurrency, bftCurrency, platform::ftCurrency},
    {"MONEY", aftCurrency, bftCurrency, platform::ftCurrency},
    {"DATE", aftDate, bftDate, platform::ftDate},
    {"TIME", aftTime, bftTime, platform::ftTime},
    {"DATETIME", aftDateTime, bftDateTime, platform::ftDateTime},
    {"TIMESTAMP", aftTimeStamp, bftDateTime, platform::ftTimeStamp},
    {"BLOB", aftBlob, bftBlob, platform::ftBlob},
    {"BLOB", aftBlob, bftBlob, platform::ftParadoxOle},
    {"BLOB", aftBlob, bftBlob, platform::ftTypedBinary},
    {"BLOB", aftBlob, bftBlob, platform::ftDBaseOle},
    {"GRAPHIC", aftGraphic, bftBlob, platform::ftGraphic},
    {"MEMO", aftMemo, bftClob, platform::ftMemo},
    {"CLOB", aftMemo, bftClob, platform::ftMemo},
    {"FORMATTEDMEMO", aftFormattedMemo, bftClob, platform::ftFmtMemo},
    {"WIDEMEMO", aftWideMemo, bftWideClob, platform::ftWideMemo},
    {"WIDECLOB", aftWideMemo, bftWideClob, platform::ftWideMemo},
    {"GUID", aftChar, bftChar, platform::ftGuid},
    {"BYTES", aftBytes, bftBytes, platform::ftBytes},
    {"VARBYTES", aftVarBytes, bftVarBytes, platform::ftVarBytes},
}};

namespace {

std::once_flag gCRCsOnce;
std::array<uint32_t, kDVESQLFieldTypeCount> gCRCs{};

void ComputeSQLNameCRCs() {
  std::call_once(gCRCsOnce, [] {
    for (int i = 0; i < kDVESQLFieldTypeCount; ++i)
      gCRCs[static_cast<size_t>(i)] = DVECalcAnsiStringCRC(DVESQLFieldTypes[static_cast<size_t>(i)].SqlName, true);
  });
}

void StartDataTypes() {
  DVEAcquireMemoryManager();
  ComputeSQLNameCRCs();
}

void StopDataTypes() {
  DVEReleaseMemoryManager();
}

const TDVEUnitRegistration kUnit(uoDataTypes, "DVEDataTypes", &StartDataTypes, &StopDataTypes);

}  // namespace

const std::array<uint32_t, kDVESQLFieldTypeCount>& DVESQLFieldTypeCRCs() {
  ComputeSQLNameCRCs();
  return gCRCs;
}

TDVEBaseFieldType AdvancedFieldTypeToBaseFieldType(TDVEAdvancedFieldType t) {
  for (const TSQLFieldType& row : DVESQLFieldTypes)
    if (row.AdvancedFieldType == t) return row.BaseFieldType;
  return bftUnknown;
}

TDVEAdvancedFieldType BaseFieldTypeToAdvancedFieldType(TDVEBaseFieldType t) {
  for (const TSQLFieldType& row : DVESQLFieldTypes)
    if (row.BaseFieldType == t) return row.AdvancedFieldType;
  return aftUnknown;
}

TDVEAdvancedFieldType FieldTypeToAdvancedFieldType(platform::TFieldType t) {
  for (const TSQLFieldType& row : DVESQLFieldTypes)
    if (row.FieldType == t) return row.AdvancedFieldType;
  throw EDVEException(30289, u"Unknown DataType: '%s'", {platform::Utf8ToUtf16(std::to_string(static_cast<int>(t)))});
}

platform::TFieldType AdvancedFieldTypeToFieldType(TDVEAdvancedFieldType t) {
  for (const TSQLFieldType& row : DVESQLFieldTypes)
    if (row.AdvancedFieldType == t) return row.FieldType;
  return platform::ftUnknown;
}

std::string AdvancedFieldTypeToSqlName(TDVEAdvancedFieldType t) {
  for (const TSQLFieldType& row : DVESQLFieldTypes)
    if (row.AdvancedFieldType == t) return row.SqlName;
  return "Unknown";
}

std::string BaseFieldTypeToSqlName(TDVEBaseFieldType t) {
  for (const TSQLFieldType& row : DVESQLFieldTypes)
    if (row.BaseFieldType == t) return row.SqlName;
  return "Unknown";
}

TDVEBaseFieldType SqlNameToBaseFieldType(std::string_view sqlName) {
  const uint32_t crc = DVECalcAnsiStringCRC(sqlName, true);
  const auto& crcs = DVESQLFieldTypeCRCs();
  for (int i = 0; i < kDVESQLFieldTypeCount; ++i)
    if (crcs[static_cast<size_t>(i)] == crc) return DVESQLFieldTypes[static_cast<size_t>(i)].BaseFieldType;
  return bftUnknown;
}

// ---- Dates ------------------------------------------------------------------

double DVEDateToTDate(int32_t date) {
  if (date == kDVEEmptyDate) return 0.0;
  return static_cast<double>(date) - kDVEDateDelta;
}

int32_t TDateToDVEDate(double value) {
  const double whole = std::trunc(value) + kDVEDateDelta;
  if (!(whole >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
        whole <= static_cast<double>(std::numeric_limits<int32_t>::max())))
    throw platform::ERangeError();
  return static_cast<int32_t>(whole);
}

double DVETimeToTTime(int32_t time) {
  if (time == kDVENoTime) return 0.0;
  const double days = static_cast<double>(time) / kDVEMSecsPerDay;
  return days - std::trunc(days);
}

int32_t TTimeToDVETime(double value) {
  if (!std::isfinite(value)) throw platform::EInvalidOp();
  // The fraction counts from midnight also for days before day zero.
  const double fraction = std::fabs(value - std::trunc(value));
  return static_cast<int32_t>(std::nearbyint(fraction * kDVEMSecsPerDay));
}

double DVEDateTimeToTDateTime(const TDVEDateTime& value) {
  const double date = DVEDateToTDate(value.Date);
  if (value.Time == kDVENoTime) return date;
  const double time = DVETimeToTTime(value.Time);
  return date < 0 ? date - time : date + time;
}

TDVEDateTime TDateTimeToDVEDateTime(double value) {
  return {TDateToDVEDate(value), TTimeToDVETime(value)};
}

// ---- Text routines ---------------------------------------------------------

int32_t DVEGetNullTerminatedSize(const void* buffer, TDVEAdvancedFieldType type, int64_t maxSize) {
  if (buffer == nullptr) return 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  const int64_t limit = maxSize < 0 ? std::numeric_limits<int32_t>::max()
                                    : std::min<int64_t>(maxSize, std::numeric_limits<int32_t>::max());
  int64_t n = 0;
  if (IsWideStringAdvancedFieldType(type)) {
    while (n + 1 < limit && (p[n] != 0 || p[n + 1] != 0)) n += 2;
  } else {
    // Every text written to a row is measured so.
    const void* zero = std::memchr(p, 0, static_cast<size_t>(limit));
    n = zero ? static_cast<const uint8_t*>(zero) - p : limit;
  }
  return static_cast<int32_t>(n);
}

namespace {

template <class Char>
std::basic_string_view<Char> UpToZero(std::basic_string_view<Char> s) {
  const auto z = s.find(Char(0));
  return z == std::basic_string_view<Char>::npos ? s : s.substr(0, z);
}

bool SameCharIgnoringCase(char16_t a, char16_t b) {
  if (a == b) return true;
  // Printable ASCII differs only by case; everything else asks the collation.
  if (a >= 0x20 && a < 0x7F && b >= 0x20 && b < 0x7F) {
    auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    return up(a) == up(b);
  }
  return DVECompareWideText(std::u16string_view(&a, 1), std::u16string_view(&b, 1), true) == 0;
}

// One pattern position: a literal character, '_' or '%'.
template <class Char>
struct LikeItem {
  enum Kind : uint8_t { kLiteral, kOne, kAny } kind;
  Char c;
};

// A pattern made into its positions, with what a match can take as
// shortcut: a pattern of the form %text% (no '_', no other '%') matches
// exactly the texts that hold text.
template <class Char>
struct CompiledLike {
  std::basic_string<Char> Source;
  std::optional<Char> Escape;
  bool Made = false;
  std::vector<LikeItem<Char>> Items;
  bool Contains = false;
  std::basic_string<Char> Inner;
};

// The escape character makes the next '%', '_' or escape character literal;
// before any other character, or at the end, it stands for itself.
// Into the thread's own pattern, kept from match to match and made again
// only for another pattern: a scan matches every row against the same one.
template <class Char>
const CompiledLike<Char>& CompileLike(std::basic_string_view<Char> pattern, std::optional<Char> escape) {
  static thread_local CompiledLike<Char> compiled;
  if (compiled.Made && compiled.Escape == escape && std::basic_string_view<Char>(compiled.Source) == pattern)
    return compiled;
  compiled.Made = false;
  compiled.Source.assign(pattern);
  compiled.Escape = escape;
  std::vector<LikeItem<Char>>& items = compiled.Items;
  items.clear();
  items.reserve(pattern.size());
  for (size_t j = 0; j < pattern.size(); ++j) {
    const Char c = pattern[j];
    if (escape && c == *escape && j + 1 < pattern.size() &&
        (pattern[j + 1] == Char('%') || pattern[j + 1] == Char('_') || pattern[j + 1] == *escape)) {
      items.push_back({LikeItem<Char>::kLiteral, pattern[++j]});
    } else if (c == Char('%')) {
      items.push_back({LikeItem<Char>::kAny, c});
    } else if (c == Char('_')) {
      items.push_back({LikeItem<Char>::kOne, c});
    } else {
      items.push_back({LikeItem<Char>::kLiteral, c});
    }
  }
  compiled.Inner.clear();
  compiled.Contains =
      items.size() >= 2 && items.front().kind == LikeItem<Char>::kAny && items.back().kind == LikeItem<Char>::kAny;
  for (size_t k = 1; compiled.Contains && k + 1 < items.size(); ++k) {
    if (items[k].kind != LikeItem<Char>::kLiteral) compiled.Contains = false;
    compiled.Inner.push_back(items[k].c);
  }
  compiled.Made = true;
  return compiled;
}

// Iterative wildcard matching with one back-up point (the last '%'): the
// same answers as the recursive definition, in O(text x pattern) at worst,
// so that no pattern can make a match take exponential time. A trailing run
// of '%' matches the end of the text whatever its length. exact: eq is
// plain equality, so that %text% may be answered by a search for text.
template <class Char, class Eq>
bool MatchLike(std::basic_string_view<Char> text, std::basic_string_view<Char> patternText, std::optional<Char> escape,
               Eq eq, bool exact) {
  const CompiledLike<Char>& compiled = CompileLike(patternText, escape);
  if (exact && compiled.Contains) return text.find(compiled.Inner) != std::basic_string_view<Char>::npos;
  const std::vector<LikeItem<Char>>& pattern = compiled.Items;
  using Item = LikeItem<Char>;
  const size_t n = text.size(), m = pattern.size();
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t i = 0, j = 0;
  size_t star = kNone, mark = 0;
  while (i < n) {
    if (j < m && pattern[j].kind == Item::kAny) {
      star = j++;
      mark = i;
    } else if (j < m && (pattern[j].kind == Item::kOne || eq(text[i], pattern[j].c))) {
      ++i;
      ++j;
    } else if (star != kNone) {
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < m && pattern[j].kind == Item::kAny) ++j;
  return j == m;
}

}  // namespace

bool DVEMatchLikePatternAnsi(std::string_view text, std::string_view pattern, bool caseInsensitive,
                             std::optional<char> escape) {
  return DVEMatchLikeZeroFreeAnsi(UpToZero(text), UpToZero(pattern), caseInsensitive, escape);
}

bool DVEMatchLikeZeroFreeAnsi(std::string_view text, std::string_view pattern, bool caseInsensitive,
                              std::optional<char> escape) {
  if (!caseInsensitive)
    return MatchLike(
        text, pattern, escape, [](char a, char b) { return a == b; }, true);
  return MatchLike(
      text, pattern, escape,
      [](char a, char b) {
        return a == b || SameCharIgnoringCase(platform::AnsiByteToWideChar(static_cast<unsigned char>(a)),
                                              platform::AnsiByteToWideChar(static_cast<unsigned char>(b)));
      },
      false);
}

bool DVEMatchLikePatternWide(std::u16string_view text, std::u16string_view pattern, bool caseInsensitive,
                             std::optional<char16_t> escape) {
  text = UpToZero(text);
  pattern = UpToZero(pattern);
  if (!caseInsensitive)
    return MatchLike(
        text, pattern, escape, [](char16_t a, char16_t b) { return a == b; }, true);
  return MatchLike(text, pattern, escape, SameCharIgnoringCase, false);
}

// ---- Hexadecimal and Base64 ---------------------------------------------

namespace {

uint8_t* DecodedTextToNewBuffer(const TCrypFormat& format, std::u16string_view text) {
  const std::string encoded = platform::WideToAnsi(text);
  const std::string decoded = format.Decode(encoded);
  if (decoded.empty()) return nullptr;
  TDVEMemoryBlock block(static_cast<int64_t>(decoded.size()));
  std::memcpy(block.data(), decoded.data(), decoded.size());
  return static_cast<uint8_t*>(block.release());
}

}  // namespace

std::u16string DVEEncodeMIME64(const void* buffer, int32_t size) {
  const std::string text = TFormat_MIME64::Instance().Encode(buffer, size);
  return std::u16string(text.begin(), text.end());
}

uint8_t* DVEDecodeHexToNewBuffer(std::u16string_view text) {
  return DecodedTextToNewBuffer(TFormat_HEX::Instance(), text);
}

uint8_t* DVEDecodeMIME64ToNewBuffer(std::u16string_view text) {
  return DecodedTextToNewBuffer(TFormat_MIME64::Instance(), text);
}

}  // namespace dve

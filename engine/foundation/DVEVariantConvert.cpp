/*
 * Turns the bytes of one engine value into a new block holding the same value in another type, and
 * picks the type two operands meet in. DVEConvertValue wraps the raw bytes in a Source, and
 * Convert reads them by the source type and passes them to the FromText, FromInteger, FromFloat or
 * FromDateOrTime branch. The branch hands an intermediate value to a Result, which checks the
 * range and allocates the block. The block belongs to the Result until Take passes it to the
 * caller, so a throw on the way leaks nothing. TDVEVariant::Cast and the exchange with platform
 * variants, at the end, build on the same path.
 */
#include "engine/foundation/DVEVariantConvert.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/foundation/DVEDataSize.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEFormatSettings.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEVariantHelpers.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Checked.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Extended.h"

namespace dve {

namespace {

using variant_detail::kTwoTo63;
using variant_detail::RoundToInt64;
using variant_detail::SqlName;

// Raises 30052, which DVEConvertValue lets through unchanged, while parse and range errors are
// turned into 30051 there. Throw this for a pair or value that has no result, and a platform error
// for a value that fails.
[[noreturn]] void NoResult(TDVEBaseFieldType from, TDVEBaseFieldType to) {
  throw EDVEException(30052, u"Cannot cast from '%s' to '%s'", {SqlName(from), SqlName(to)});
}

// These types are read as single-byte text, bftBlob included, so a blob converts to a number or
// date by parsing its characters.
bool IsAnsiSource(TDVEBaseFieldType t) {
  return t == bftChar || t == bftVarchar || t == bftBlob || t == bftClob;
}
bool IsWideSource(TDVEBaseFieldType t) {
  return t == bftWideChar || t == bftWideVarchar || t == bftWideClob;
}
// Currency is left out because a logical converts to the floating types but has no conversion to
// currency.
bool IsFloat(TDVEBaseFieldType t) {
  return t == bftSingle || t == bftDouble || t == bftExtended;
}
bool IsFloatOrCurrency(TDVEBaseFieldType t) {
  return IsFloat(t) || t == bftCurrency;
}
bool IsTextTarget(TDVEBaseFieldType t) {
  return IsAnsiSource(t) || IsWideSource(t);
}

// The largest signed 64-bit integer divided by 10000, that is 9223372036854775807 / 10000.
constexpr long double kCurrencyLimit = 922337203685477.5807L;

// Reads the source within its bounds: sourceSize -1 trusts the source to be
// a complete value of its type.
class Source {
 public:
  // Keeps the pointer without copying or owning the bytes, so the buffer must outlive this object.
  Source(const void* p, int32_t size) : LP(static_cast<const uint8_t*>(p)), FSize(size) {}

  template <class T>
  T Scalar() const {
    // A source shorter than T fills the low bytes and the rest stay zero. The two bytes FF FF read
    // as int32_t therefore give 65535, not -1. memcpy also spares the buffer any alignment demand.
    T v{};
    const size_t n = FSize < 0 ? sizeof(T) : std::min(sizeof(T), static_cast<size_t>(FSize));
    std::memcpy(&v, LP, n);
    return v;
  }
  // The value is kept in a fixed layout of kExtendedSize bytes, whatever size the platform's long
  // double has, so it cannot go through Scalar.
  long double Extended() const {
    uint8_t bytes[platform::kExtendedSize] = {};
    const size_t n = FSize < 0 ? sizeof bytes : std::min(sizeof bytes, static_cast<size_t>(FSize));
    std::memcpy(bytes, LP, n);
    return platform::ExtendedFromBytes(bytes);
  }
  // Up to the first zero character or the end of the source.
  std::string Ansi() const {
    const auto* c = reinterpret_cast<const char*>(LP);
    if (FSize < 0) return std::string(c);
    // Without a zero inside the bound the whole FSize bytes are the text, so a bounded source
    // needs no terminator.
    const void* z = std::memchr(c, 0, static_cast<size_t>(FSize));
    return std::string(c, z ? static_cast<const char*>(z) - c : FSize);
  }
  std::u16string Wide() const {
    std::u16string out;
    // The 64-bit index keeps i + 1 from overflowing near the largest size. An odd last byte is
    // ignored: with FSize 5 the loop reads the units at 0 and 2 and stops at 4.
    for (int64_t i = 0; FSize < 0 || i + 1 < FSize; i += 2) {
      const auto u = static_cast<char16_t>(platform::GetU16(LP + i));
      if (u == 0) break;
      out.push_back(u);
    }
    return out;
  }

 private:
  const uint8_t* LP;
  int32_t FSize;
};

// Builds the result of one conversion into a new block.
class Result {
 public:
  // rangeChecked: every integer result must lie in the target's range.
  Result(TDVEBaseFieldType from, TDVEBaseFieldType to, bool rangeChecked)
      : FFrom(from), FTo(to), FRangeChecked(rangeChecked) {}
  // Releases a block that Take has not handed over, which is the case when a conversion throws
  // after allocating.
  ~Result() {
    if (!FBuffer) return;
    void* block = FBuffer;
    DVEMemoryManager().ReleaseMem(block);
  }
  // A copy would own the same block and release it a second time.
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  // Passes ownership to the caller. Clearing FBuffer is what keeps the destructor from releasing
  // the block that was just returned.
  uint8_t* Take(int32_t& size) {
    size = FSize;
    uint8_t* p = FBuffer;
    FBuffer = nullptr;
    return p;
  }

  // Text targets take the text in their own width; the large kinds hold the
  // characters alone, their size being the length.
  void Text(const std::u16string& wide) {
    // A text result may not be empty, so even an empty varchar cast to a clob raises 30052.
    if (wide.empty()) NoResult(FFrom, FTo);
    if (FTo == bftChar || FTo == bftVarchar) {
      const std::string ansi = platform::WideToAnsi(wide);
      DVECopyValueToNewBuffer(FTo, &ansi, FBuffer, FSize);
    } else if (FTo == bftWideChar || FTo == bftWideVarchar) {
      DVECopyValueToNewBuffer(FTo, &wide, FBuffer, FSize);
    } else if (FTo == bftWideClob) {
      // The size is given in bytes, two for each UTF-16 unit, and no terminator is added.
      Raw(wide.data(), wide.size() * 2);
    } else {
      const std::string ansi = platform::WideToAnsi(wide);
      Raw(ansi.data(), ansi.size());
    }
  }
  void Text(const std::string& ansi) {
    if (ansi.empty()) NoResult(FFrom, FTo);
    if (FTo == bftChar || FTo == bftVarchar) {
      DVECopyValueToNewBuffer(FTo, &ansi, FBuffer, FSize);
    } else if (FTo == bftBlob || FTo == bftClob) {
      Raw(ansi.data(), ansi.size());
    } else {
      // Narrow text for a wide target is widened and passed to the overload above, which repeats
      // the test for empty text on the widened form.
      Text(platform::AnsiToWide(ansi));
    }
  }

  // Integer targets: checked values must lie in the target's range;
  // unchecked ones are cut to the target's width (two's complement).
  void Integer(int64_t v, bool checked) {
    // Either the call or the whole conversion can ask for the check. With 300 for bftUnsignedInt8,
    // the checked path throws and the unchecked one stores 44, the low byte of 0x12C.
    checked = checked || FRangeChecked;
    switch (FTo) {
      case bftSignedInt8:
        return Put(checked ? platform::RangeChecked<int8_t>(v) : static_cast<int8_t>(v));
      case bftSignedInt16:
        return Put(checked ? platform::RangeChecked<int16_t>(v) : static_cast<int16_t>(v));
      case bftSignedInt32:
        return Put(checked ? platform::RangeChecked<int32_t>(v) : static_cast<int32_t>(v));
      case bftSignedInt64:
        // No check is needed here, since v already has the target's width.
        return Put(v);
      case bftUnsignedInt8:
        return Put(checked ? platform::RangeChecked<uint8_t>(v) : static_cast<uint8_t>(v));
      case bftUnsignedInt16:
        return Put(checked ? platform::RangeChecked<uint16_t>(v) : static_cast<uint16_t>(v));
      case bftUnsignedInt32:
        return Put(checked ? platform::RangeChecked<uint32_t>(v) : static_cast<uint32_t>(v));
      default:
        NoResult(FFrom, FTo);
    }
  }
  // Floating targets and currency; a finite value beyond a narrower
  // target's range overflows.
  void Float(long double x) {
    // Infinities and NaN pass through to the floating targets and are refused for currency alone,
    // so the range tests for single and double apply to finite values.
    const bool finite = std::isfinite(x);
    switch (FTo) {
      case bftSingle:
        // The test has to come before the cast, because converting a value outside the range of
        // float is undefined in C++.
        if (finite && std::fabs(x) > FLT_MAX) throw platform::EOverflow();
        return Put(static_cast<float>(x));
      case bftDouble:
        if (finite && std::fabs(x) > DBL_MAX) throw platform::EOverflow();
        return Put(static_cast<double>(x));
      case bftExtended: {
        uint8_t bytes[platform::kExtendedSize];
        platform::ExtendedToBytes(x, bytes);
        return Bytes(bytes);
      }
      case bftCurrency:
        // Currency is stored as a double, yet its range is that of a 64-bit integer with four
        // decimals.
        if (!finite || std::fabs(x) > kCurrencyLimit) throw platform::EOverflow();
        return Put(static_cast<double>(x));
      default:
        NoResult(FFrom, FTo);
    }
  }
  void Date(int32_t d) { Put(d); }
  void Time(int32_t t) { Put(t); }
  void DateTime(int32_t d, int32_t t) { Put(TDVEDateTime{d, t}); }
  // A logical is a 16-bit word, all ones for true. Readers test it for nonzero, so other true
  // patterns are accepted on input.
  void Logical(bool b) { Put<uint16_t>(b ? 0xFFFF : 0); }

 private:
  template <class T>
  void Put(T v) {
    Bytes(&v);
  }
  // data must already have the stored layout of FTo, so the T given to Put has to match the target
  // type of the branch that calls it.
  void Bytes(const void* data) { DVECopyValueToNewBuffer(FTo, data, FBuffer, FSize); }
  void Raw(const void* data, size_t n) {
    // The bound shuts out the largest int32_t itself too, so n always fits FSize.
    if (n >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
      throw EDVEException(30054, u"Cannot copy data into new memory");
    FBuffer = static_cast<uint8_t*>(DVEMemoryManager().GetMem(static_cast<int64_t>(n)));
    std::memcpy(FBuffer, data, n);
    FSize = static_cast<int32_t>(n);
  }

  // FFrom serves the error text alone, while FTo decides the layout and the size of the block.
  TDVEBaseFieldType FFrom, FTo;
  bool FRangeChecked;
  // Owned from the moment it is set until Take clears it.
  uint8_t* FBuffer = nullptr;
  int32_t FSize = 0;
};

// The fraction is dropped before the range test, so 2147483647.9 passes as 2147483647. The test is
// written in its negated form because NaN fails both comparisons and is thereby refused.
int32_t TruncToInt32(long double x) {
  const long double t = std::trunc(x);
  if (!(t >= INT32_MIN && t <= INT32_MAX)) throw platform::ERangeError();
  return static_cast<int32_t>(t);
}

int64_t TruncToInt64(long double x) {
  const long double t = std::trunc(x);
  // The upper bound is exclusive since 2^63 itself is no int64_t, whereas -2^63 is one.
  if (!(t >= -kTwoTo63 && t < kTwoTo63)) throw platform::ERangeError();
  return static_cast<int64_t>(t);
}

// Parses the text by the target type. What the platform parsers throw reaches the caller as 30051.
void FromText(const std::u16string& text, TDVEBaseFieldType to, Result& out) {
  // These settings rule dates, times and currency, so the same text may parse under one setup and
  // fail under another. Floating targets do not use them.
  const platform::TFormatSettings& fs = DVEFormatSettings();
  switch (to) {
    case bftSignedInt8:
    case bftSignedInt16:
    case bftUnsignedInt8:
    case bftUnsignedInt16:
      // The parser yields 32 bits, and Integer then refuses what the narrower type cannot hold,
      // such as "300" for bftUnsignedInt8.
      return out.Integer(platform::StrToInt(text), true);
    case bftSignedInt32:
      return out.Integer(platform::StrToInt(text), true);
    case bftSignedInt64:
      return out.Integer(platform::StrToInt64(text), true);
    case bftUnsignedInt32: {
      const int32_t v = platform::StrToInt(text);
      if (v < 0) throw platform::ERangeError();
      return out.Integer(v, true);
    }
    case bftSingle:
    case bftDouble:
    case bftExtended:
      // Numbers in SQL texts always use ".", whatever the user's locale.
      return out.Float(platform::StrToFloat(text, platform::TFormatSettings::Invariant()));
    case bftDate:
      return out.Date(TDateToDVEDate(platform::StrToDate(text, fs)));
    case bftTime:
      return out.Time(TTimeToDVETime(platform::StrToTime(text, fs)));
    case bftDateTime: {
      const TDVEDateTime v = TDateTimeToDVEDateTime(platform::StrToDateTime(text, fs));
      return out.DateTime(v.Date, v.Time);
    }
    case bftLogical: {
      // "1" and "true" in any letter case give true. Other texts, "yes" among them, give false and
      // raise no error.
      const std::u16string upper = platform::UpperCaseWide(text);
      return out.Logical(upper == u"1" || upper == u"TRUE");
    }
    case bftCurrency:
      return out.Float(platform::StrToCurr(text, fs));
    default:
      // Text targets get here from a wide source; Convert deals with narrow text to text itself.
      return out.Text(text);
  }
}

// isUnsigned also decides the range check: an unsigned source is checked even when the caller did
// not ask for it. A word of 65535 for bftSignedInt16 raises 30051, while a signed 32-bit 65535 is
// cut to -1 unless rangeChecked is set.
void FromInteger(int64_t v, bool isUnsigned, TDVEBaseFieldType from, TDVEBaseFieldType to, Result& out) {
  if (IsTextTarget(to)) return out.Text(platform::IntToStr(v));
  if (IsIntegerBaseFieldType(to)) return out.Integer(v, isUnsigned);
  if (IsFloatOrCurrency(to)) return out.Float(static_cast<long double>(v));
  // A 32-bit unsigned source must fit the day or millisecond number; the
  // signed ones are cut to 32 bits.
  auto day = [&] { return from == bftUnsignedInt32 ? platform::RangeChecked<int32_t>(v) : static_cast<int32_t>(v); };
  switch (to) {
    case bftDate:
      return out.Date(day());
    case bftTime:
      return out.Time(day());
    case bftDateTime:
      // The integer is the day number, and the time half is marked absent rather than set to
      // midnight.
      return out.DateTime(day(), kDVENoTime);
    case bftLogical:
      return out.Logical(v != 0);
    default:
      NoResult(from, to);
  }
}

// The meaning of the number depends on the target: days for a date, milliseconds for a time, and
// days with a fraction for a date-time.
void FromFloat(long double x, TDVEBaseFieldType from, TDVEBaseFieldType to, Result& out) {
  if (IsTextTarget(to)) return out.Text(platform::FloatToStr(x, DVEFormatSettings()));
  // Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2, and then checks the result against
  // the target's range.
  if (IsIntegerBaseFieldType(to)) return out.Integer(TruncToInt64(x), true);
  if (IsFloatOrCurrency(to)) return out.Float(x);
  // A double source rounds its milliseconds, while single and extended sources truncate them. A
  // day fraction that a double cannot hold exactly may fall just short of a whole millisecond, and
  // truncation would lose it.
  const bool rounds = from == bftDouble;
  switch (to) {
    case bftDate:
      return out.Date(TruncToInt32(x));
    case bftTime: {
      const int64_t whole = rounds ? RoundToInt64(x) : TruncToInt64(x);
      // Whole days are dropped: one day of milliseconds plus 123 leaves 123.
      return out.Time(static_cast<int32_t>(whole % kDVEMSecsPerDay));
    }
    case bftDateTime: {
      const int32_t date = TruncToInt32(x);
      // The fraction is a part of a day. For 2.5 the date is 2 and the time is half a day,
      // 43200000 milliseconds.
      const long double ms = (x - std::trunc(x)) * kDVEMSecsPerDay;
      return out.DateTime(date, static_cast<int32_t>(rounds ? std::nearbyint(ms) : std::trunc(ms)));
    }
    case bftLogical:
      return out.Logical(x != 0);
    default:
      NoResult(from, to);
  }
}

// Takes all three kinds as a date and time pair. For a pure date or time the caller fills the
// other half with its marker for absent, and from tells which half counts.
void FromDateOrTime(TDVEBaseFieldType from, TDVEDateTime v, TDVEBaseFieldType to, Result& out) {
  const platform::TFormatSettings& fs = DVEFormatSettings();
  const bool noDate = v.Date == kDVEEmptyDate;
  const bool noTime = v.Time == kDVENoTime;
  if (IsTextTarget(to)) {
    if (from == bftDate) {
      // An absent date has no text form, so this raises 30052 instead of giving an empty text.
      if (noDate) NoResult(from, to);
      return out.Text(platform::DateToStr(DVEDateToTDate(v.Date), fs));
    }
    if (from == bftTime) {
      if (noTime) NoResult(from, to);
      return out.Text(platform::TimeToStr(DVETimeToTTime(v.Time), fs));
    }
    // A date-time with one half present still has a text, so it is refused when both halves are
    // missing.
    if (noDate && noTime) NoResult(from, to);
    return out.Text(platform::DateTimeToStr(DVEDateTimeToTDateTime(v), fs));
  }
  // A date-time gives its day number here, so converting one to an integer drops the time.
  const int32_t number = from == bftTime ? v.Time : v.Date;
  if (IsIntegerBaseFieldType(to)) return out.Integer(number, true);
  if (IsFloatOrCurrency(to)) {
    // A lone date or time goes out as its stored number, while a date-time becomes days with a
    // fraction. Six in the morning is 21600000 as a time but adds 0.25 to the day number of a
    // date-time.
    if (from != bftDateTime) return out.Float(number);
    long double x = (noDate ? 0.0L : static_cast<long double>(v.Date)) +
                    (noTime ? 0.0L : static_cast<long double>(v.Time) / kDVEMSecsPerDay);
    // Rounds to the four decimals of currency, so 10.123456 becomes 10.1235.
    if (to == bftCurrency) x = std::nearbyint(x * 10000.0L) / 10000.0L;
    return out.Float(x);
  }
  switch (to) {
    case bftDate:
      return out.Date(from == bftTime ? v.Time : v.Date);
    case bftTime:
      return out.Time(from == bftDate ? v.Date % kDVEMSecsPerDay : v.Time);
    case bftDateTime:
      if (from == bftDate) return out.DateTime(v.Date, kDVENoTime);
      if (from == bftTime) return out.DateTime(kDVEEmptyDate, v.Time);
      return out.DateTime(v.Date, v.Time);
    case bftLogical:
      // Tests whether a value is present by comparing with the marker, not whether the number is
      // nonzero.
      if (from == bftDate) return out.Logical(!noDate);
      if (from == bftTime) return out.Logical(!noTime);
      return out.Logical(!noDate || !noTime);
    default:
      NoResult(from, to);
  }
}

// Chooses the branch by source type. The refused targets are sorted out first, before a byte of
// the source is read.
void Convert(const Source& src, TDVEBaseFieldType from, TDVEBaseFieldType to, Result& out) {
  if (to == bftUnknown || to == bftBytes || to == bftVarBytes || to == bftBFile || to >= kDVEBaseFieldTypeCount)
    NoResult(from, to);
  if (IsAnsiSource(from)) {
    const std::string text = src.Ansi();
    // Narrow text to a text target skips FromText, so between narrow types the bytes never pass
    // through UTF-16 and the code page.
    if (IsTextTarget(to)) return out.Text(text);
    return FromText(platform::AnsiToWide(text), to, out);
  }
  if (IsWideSource(from)) return FromText(src.Wide(), to, out);
  switch (from) {
    case bftSignedInt8:
      return FromInteger(src.Scalar<int8_t>(), false, from, to, out);
    case bftSignedInt16:
      return FromInteger(src.Scalar<int16_t>(), false, from, to, out);
    case bftSignedInt32:
      return FromInteger(src.Scalar<int32_t>(), false, from, to, out);
    case bftSignedInt64:
      return FromInteger(src.Scalar<int64_t>(), false, from, to, out);
    case bftUnsignedInt8:
      return FromInteger(src.Scalar<uint8_t>(), true, from, to, out);
    case bftUnsignedInt16:
      return FromInteger(src.Scalar<uint16_t>(), true, from, to, out);
    case bftUnsignedInt32:
      // Each integer source is widened to int64_t, which holds the full unsigned 32-bit range
      // without a change of sign.
      return FromInteger(src.Scalar<uint32_t>(), true, from, to, out);
    case bftSingle:
      return FromFloat(src.Scalar<float>(), from, to, out);
    case bftDouble:
      return FromFloat(src.Scalar<double>(), from, to, out);
    case bftExtended:
      return FromFloat(src.Extended(), from, to, out);
    case bftDate:
      // The missing half gets its marker here, which FromDateOrTime relies on.
      return FromDateOrTime(from, {src.Scalar<int32_t>(), kDVENoTime}, to, out);
    case bftTime:
      return FromDateOrTime(from, {kDVEEmptyDate, src.Scalar<int32_t>()}, to, out);
    case bftDateTime:
      return FromDateOrTime(from, src.Scalar<TDVEDateTime>(), to, out);
    case bftLogical: {
      const bool b = src.Scalar<uint16_t>() != 0;
      if (IsTextTarget(to)) return out.Text(std::u16string(b ? u"True" : u"False"));
      // True becomes 1 in a number, not the stored 0xFFFF.
      if (IsIntegerBaseFieldType(to)) return out.Integer(b ? 1 : 0, false);
      if (IsFloat(to)) return out.Float(b ? 1.0L : 0.0L);
      if (to == bftLogical) return out.Logical(b);
      NoResult(from, to);
    }
    // Currency goes to texts, numbers and logical. A date or time target ends in 30052, unlike for
    // the floating sources.
    case bftCurrency: {
      const double a = src.Scalar<double>();
      if (IsTextTarget(to)) return out.Text(platform::CurrToStr(a, DVEFormatSettings()));
      if (IsIntegerBaseFieldType(to)) return out.Integer(TruncToInt64(a), true);
      if (IsFloatOrCurrency(to)) return out.Float(a);
      if (to == bftLogical) return out.Logical(a != 0);
      NoResult(from, to);
    }
    default:
      NoResult(from, to);
  }
}

// The row is the left operand and the column the right one, both at type number minus 1, and 0
// marks a pair that cannot be combined. Order matters: left 3 with right 19 gives 1, but left 19
// with right 3 gives 3. A new type needs its own row and column, in the order of the enumeration.
constexpr uint8_t kCommonTypes[22][22] = {
    {1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 15, 16, 17, 0, 1, 2, 1, 1},                // 1
    {2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 15, 16, 17, 0, 1, 2, 2, 2},                // 2
    {3, 2, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 15, 16, 17, 0, 1, 2, 3, 3},                // 3
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 15, 16, 17, 0, 1, 2, 4, 4},                // 4
    {1, 2, 3, 4, 5, 6, 7, 8, 6, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 5, 22},          // 5
    {1, 2, 3, 4, 6, 6, 7, 8, 6, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 6, 22},          // 6
    {1, 2, 3, 4, 7, 7, 7, 8, 7, 7, 8, 12, 13, 14, 15, 16, 17, 0, 0, 0, 7, 22},            // 7
    {1, 2, 3, 4, 8, 8, 8, 8, 8, 8, 8, 12, 13, 14, 15, 16, 17, 0, 0, 0, 8, 22},            // 8
    {1, 2, 3, 4, 6, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 9, 22},          // 9
    {1, 2, 3, 4, 7, 7, 7, 8, 10, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 10, 22},        // 10
    {1, 2, 3, 4, 8, 8, 8, 8, 11, 11, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 11, 22},        // 11
    {1, 2, 3, 4, 12, 12, 12, 12, 12, 12, 12, 12, 13, 14, 15, 16, 17, 0, 0, 0, 12, 22},    // 12
    {1, 2, 3, 4, 13, 13, 13, 13, 13, 13, 13, 13, 13, 14, 15, 16, 17, 0, 0, 0, 13, 22},    // 13
    {1, 2, 3, 4, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 15, 16, 17, 0, 0, 0, 14, 22},    // 14
    {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 17, 15, 0, 0, 0, 0, 0},  // 15
    {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 16, 0, 0, 0, 0, 0},  // 16
    {17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 15, 16, 17, 0, 0, 0, 0, 0},  // 17
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                   // 18
    {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19, 20, 0, 0},                 // 19
    {2, 2, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 20, 0, 0},                 // 20
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0, 0, 0, 0, 0, 21, 0},             // 21
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0, 0, 0, 0, 0, 0, 22},             // 22

};

}  // namespace

uint8_t* DVEConvertValue(const void* source, int32_t sourceSize, TDVEBaseFieldType fromType, TDVEBaseFieldType toType,
                         int32_t& size, bool rangeChecked) {
  // Set before anything can throw, so the caller sees length 0 after a failure.
  size = 0;
  if (source == nullptr) NoResult(fromType, toType);
  Result out(fromType, toType, rangeChecked);
  try {
    Convert(Source(source, sourceSize), fromType, toType, out);
  } catch (const EDVEException&) {
    // Keeps the engine's own numbers, such as 30052 from NoResult and 30054 from Raw. Other
    // standard exceptions are replaced below by 30051 naming both types.
    throw;
  } catch (const std::exception&) {
    throw EDVEException(30051, u"Cannot cast from '%s' to '%s'", {SqlName(fromType), SqlName(toType)});
  }
  return out.Take(size);
}

// For callers that do not need the length. Integers are converted unchecked here, and the block
// returned is the caller's to release.
uint8_t* DVEConvertValueBuffer(const void* source, int32_t sourceSize, TDVEBaseFieldType fromType,
                               TDVEBaseFieldType toType) {
  int32_t size;
  return DVEConvertValue(source, sourceSize, fromType, toType, size);
}

TDVEBaseFieldType GetCommonBaseFieldType(TDVEBaseFieldType left, TDVEBaseFieldType right) {
  // Keeps both indexes within the 22 by 22 table, so types outside it yield bftUnknown instead of
  // a read past the end.
  if (left < bftChar || left > bftCurrency || right < bftChar || right > bftCurrency) return bftUnknown;
  return static_cast<TDVEBaseFieldType>(kCommonTypes[left - 1][right - 1]);
}

TDVEAdvancedFieldType GetCommonAdvancedFieldType(TDVEAdvancedFieldType left, TDVEAdvancedFieldType right) {
  const TDVEBaseFieldType l = AdvancedFieldTypeToBaseFieldType(left);
  const TDVEBaseFieldType r = AdvancedFieldTypeToBaseFieldType(right);
  const TDVEBaseFieldType c = GetCommonBaseFieldType(l, r);
  // An operand whose base type is already the common one keeps its own advanced type, which can
  // say more than the base type does. When both qualify, the left one wins.
  if (c == l) return left;
  if (c == r) return right;
  return BaseFieldTypeToAdvancedFieldType(c);
}

// GetTypedValue uses this to decide that characters can be copied without a conversion.
bool DVEIsSameStringKind(TDVEBaseFieldType a, TDVEBaseFieldType b) {
  if (!IsStringBaseFieldType(a) || !IsStringBaseFieldType(b)) return false;
  return IsWideStringBaseFieldType(a) == IsWideStringBaseFieldType(b);
}

// ---- TDVEVariant: Cast and the platform variant ------------------------------

void TDVEVariant::Cast(TDVEBaseFieldType newDataType) {
  if (newDataType == FDataType) return;
  if (IsNull()) {
    // A NULL has nothing to convert, so it takes the new type and its buffer is given up.
    Clear(newDataType);
    return;
  }
  const auto ansiPair = [](TDVEBaseFieldType t) { return t == bftChar || t == bftVarchar; };
  const auto widePair = [](TDVEBaseFieldType t) { return t == bftWideChar || t == bftWideVarchar; };
  // The two types of a pair share one layout, so a new label is enough. The buffer stays where it
  // is, and a linked one stays linked.
  if ((ansiPair(FDataType) && ansiPair(newDataType)) || (widePair(FDataType) && widePair(newDataType))) {
    FDataType = newDataType;
    FIsBLOB = false;
    return;
  }
  int32_t size = 0;
  // The conversion runs before Clear because it reads FPData, and because a throw then leaves the
  // variant as it was. Range checking is on: casting 300 to bftUnsignedInt8 raises 30051 instead
  // of storing 44.
  uint8_t* converted = DVEConvertValue(FPData, FDataSize, FDataType, newDataType, size, true);
  Clear(newDataType);
  FPData = converted;
  FDataSize = size;
  // Clear has marked the variant NULL, so the flag is reset once the new block is in place.
  FIsNull = 0;
}

void TDVEVariant::SetAsVariant(const platform::Variant& v) {
  using namespace platform;
  // The setters chosen below convert to the type this variant already has, so a typed variant
  // keeps its type where they do.
  const uint16_t type = v.VarType();
  switch (type) {
    case varNull:
      // Sets the flag alone: type and buffer stay.
      return SetNull(FDataType);
    case varSmallint:
      return SetAsSmallint(static_cast<int16_t>(v.IntValue()));
    case varInteger:
      return SetAsInteger(static_cast<int32_t>(v.IntValue()));
    case varSingle:
      return SetAsSingle(static_cast<float>(v.FloatValue()));
    case varDouble:
      return SetAsDouble(v.FloatValue());
    case varCurrency:
      return SetAsCurrency(v.CurrencyValue());
    case varDate:
      return SetAsTDateTime(v.FloatValue());
    case varOleStr:
    case varUString:
      return SetAsWideString(v.WideValue());
    case varBoolean:
      return SetAsBoolean(v.BoolValue());
    case varShortInt:
      return SetAsShortint(static_cast<int8_t>(v.IntValue()));
    case varByte:
      return SetAsByte(static_cast<uint8_t>(v.IntValue()));
    case varWord:
      return SetAsWord(static_cast<uint16_t>(v.IntValue()));
    case varLongWord:
      return SetAsCardinal(static_cast<uint32_t>(v.IntValue()));
    case varInt64:
      return SetAsInt64(v.IntValue());
    case varString:
      return SetAsString(v.AnsiValue());
    case varStrArg:
    case varAny:
      return SetAsString(WideToAnsi(v.Text()));
    case varArray | varByte: {
      const auto& bytes = v.Bytes();
      // An empty array becomes a NULL of type bftBytes.
      if (bytes.empty()) return Clear(bftBytes);
      if (bytes.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw EDVEException(30054, u"Cannot copy data into new memory");
      // The bytes are copied, as the platform variant may be gone before this one.
      SetData(bytes.data(), static_cast<int32_t>(bytes.size()), bftBytes, true, false);
      return;
    }
    default:
      // Type codes from 272 to 2047, both included, are taken over by their text form. What
      // remains raises 30113.
      if (type >= 272 && type <= 2047) return SetAsString(WideToAnsi(v.Text()));
      throw EDVEException(30113, u"Unsupported Variant Type %s", {IntToStr(type)});
  }
}

// The answer for NULL depends on the type: texts and bftBlob give an empty string, numbers, dates
// and logicals raise 30016 through their getters, bftBytes gives a default variant, and the types
// under default give Null.
platform::Variant TDVEVariant::AsVariant() const {
  using platform::Variant;
  switch (FDataType) {
    case bftChar:
    case bftVarchar:
    case bftBlob:
      return Variant::AnsiString(AsString());
    case bftWideChar:
    case bftWideVarchar:
      return Variant::OleStr(AsWideString());
    case bftSignedInt8:
    case bftSignedInt16:
    case bftSignedInt32:
    case bftUnsignedInt8:
    case bftUnsignedInt16:
      return Variant(AsInteger());
    case bftUnsignedInt32:
      return Variant(AsCardinal());
    case bftSignedInt64:
      return Variant(AsInt64());
    case bftSingle:
    case bftDouble:
    case bftExtended:
      return Variant(static_cast<double>(AsExtended()));
    case bftCurrency:
      return Variant(AsCurrency());
    case bftDate:
      // A lone date or time leaves as a plain double, while a date-time is tagged as a date.
      return Variant(AsTDate());
    case bftTime:
      return Variant(AsTTime());
    case bftDateTime:
      return Variant::Date(AsTDateTime());
    case bftLogical:
      return Variant(AsBoolean());
    case bftBytes:
      if (IsNull()) return Variant();
      return Variant::ByteArray(std::vector<uint8_t>(FPData, FPData + std::max(FDataSize, 0)));
    default:
      if (IsNull()) return Variant::Null();
      throw EDVEException(30114, u"Unsupported Variant Type %s", {SqlName(FDataType)});
  }
}

}  // namespace dve

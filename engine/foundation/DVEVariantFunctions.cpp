/*
 * Computes the mathematical, hexadecimal and date functions in place on a variant: the operand is
 * read out, worked on in long double or checked integers, and the result replaces it. The
 * floating-point functions run through FloatFunction and StoreFloat and keep the operand's type.
 * Functions with a fixed result type call Clear with that type before the setter, which would
 * otherwise convert the result back into the old type. Arithmetic failures are raised as
 * exceptions, but the date functions turn theirs into a NULL. Several functions cast their
 * argument in place, so a caller finds it retyped afterwards.
 */
#include "engine/foundation/DVEVariantFunctions.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/foundation/DVECrypFmt.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEFormatSettings.h"
#include "engine/foundation/DVEVariantCompare.h"
#include "engine/foundation/DVEVariantHelpers.h"
#include "platform/rtl/Checked.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/Random.h"

namespace dve {

// The static is filled once, on the first call, straight from the extended byte form, so no
// decimal literal is rounded on the way.
long double DVEPi() {
  static const long double pi = [] {
    const uint8_t pattern[platform::kExtendedSize] = {0x35, 0xC2, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0xC9, 0x00, 0x40};
    return platform::ExtendedFromBytes(pattern);
  }();
  return pi;
}

namespace {

using variant_detail::kTwoTo63;
using variant_detail::NotNumeric;
using variant_detail::RoundToInt64;

// The floating-point unit's answers to a result without a value.
long double CheckDomain(long double x, long double y, bool poleIsZeroDivide) {
  // Raises only for a NaN the function itself produced: log(-1) raises, while a NaN operand passes
  // through.
  if (std::isnan(y) && !std::isnan(x)) throw platform::EInvalidOp();
  // An infinity from a finite operand is a pole or an overflow, and the caller says which: log(0)
  // raises EZeroDivide, exp(20000) raises EOverflow. An infinite operand may give an infinite
  // result.
  if (std::isinf(y) && std::isfinite(x)) {
    if (poleIsZeroDivide) throw platform::EZeroDivide();
    throw platform::EOverflow();
  }
  return y;
}

int64_t TruncToInt64(long double y) {
  const long double r = std::trunc(y);
  // The negated test makes a NaN fail too. The upper bound is excluded because 2 to the power 63
  // is one more than an int64_t holds.
  if (!(r >= -kTwoTo63 && r < kTwoTo63)) throw platform::EInvalidOp();
  return static_cast<int64_t>(r);
}

// A float result in the value's own type: integers take it rounded to the
// nearest (ties to even) and must hold it.
void StoreFloat(TDVEVariant& v, long double y, int32_t code, const char16_t* name) {
  // SQRT of the integer 10 is 3.16 and is stored as 3; EXP of the integer 1 is 2.718 and is stored
  // as 3. A type without a case here raises the caller's code.
  switch (v.DataType()) {
    case bftSignedInt8:
      return v.SetAsShortint(platform::RangeChecked<int8_t>(RoundToInt64(y)));
    case bftSignedInt16:
      return v.SetAsSmallint(platform::RangeChecked<int16_t>(RoundToInt64(y)));
    case bftSignedInt32:
      return v.SetAsInteger(platform::RangeChecked<int32_t>(RoundToInt64(y)));
    case bftSignedInt64:
      return v.SetAsInt64(RoundToInt64(y));
    case bftUnsignedInt8:
      return v.SetAsByte(platform::RangeChecked<uint8_t>(RoundToInt64(y)));
    case bftUnsignedInt16:
      return v.SetAsWord(platform::RangeChecked<uint16_t>(RoundToInt64(y)));
    case bftUnsignedInt32:
      return v.SetAsCardinal(platform::RangeChecked<uint32_t>(RoundToInt64(y)));
    case bftSingle:
      // A finite number too large for the narrower type is caught before the cast; infinities and
      // NaN pass this check.
      if (std::isfinite(y) && std::fabs(y) > FLT_MAX) throw platform::EOverflow();
      return v.SetAsSingle(static_cast<float>(y));
    case bftDouble:
      if (std::isfinite(y) && std::fabs(y) > DBL_MAX) throw platform::EOverflow();
      return v.SetAsDouble(static_cast<double>(y));
    case bftExtended:
      return v.SetAsExtended(y);
    case bftCurrency:
      if (std::isfinite(y) && std::fabs(y) > DBL_MAX) throw platform::EOverflow();
      return v.SetAsCurrency(static_cast<double>(y));
    default:
      NotNumeric(code, name);
  }
}

bool IsFloatType(TDVEBaseFieldType t) {
  return t == bftSingle || t == bftDouble || t == bftExtended || t == bftCurrency;
}

}  // namespace

template <class F>
void TDVEVariant::FloatFunction(int32_t code, const char16_t* name, F f) {
  if (IsNull()) return;
  // Read first: a text that is no number fails as a conversion.
  const long double x = AsExtended();
  // The function runs before the type is looked at: in SQRT the text '-1' fails with EInvalidOp,
  // the text '4' with the function's own code.
  StoreFloat(*this, f(x), code, name);
}

void TDVEVariant::ExpData() {
  FloatFunction(12488, u"EXP", [](long double x) { return CheckDomain(x, std::exp(x), false); });
}

void TDVEVariant::LogData(const TDVEVariant* base) {
  // Without a base, or with a NULL one, the natural logarithm is taken. The base is read before
  // the value is tested for NULL, so a base that is no number raises even for a NULL value.
  if (base != nullptr && !base->IsNull()) {
    const long double b = base->AsExtended();
    FloatFunction(12489, u"LOG", [b](long double x) {
      // The value is checked before the base, which decides the exception when both are out of
      // range. LOG of 8 to base 2 is 2.079 / 0.693 = 3.
      const long double lnX = CheckDomain(x, std::log(x), true);
      const long double lnB = CheckDomain(b, std::log(b), true);
      // Base 1 has the logarithm 0.
      if (lnB == 0) throw platform::EZeroDivide();
      return lnX / lnB;
    });
    return;
  }
  FloatFunction(12489, u"LOG", [](long double x) { return CheckDomain(x, std::log(x), true); });
}

void TDVEVariant::Log10Data() {
  FloatFunction(12490, u"LOG10", [](long double x) { return CheckDomain(x, std::log10(x), true); });
}
void TDVEVariant::CosData() {
  FloatFunction(12491, u"COS", [](long double x) { return CheckDomain(x, std::cos(x), false); });
}
void TDVEVariant::SinData() {
  FloatFunction(12492, u"SIN", [](long double x) { return CheckDomain(x, std::sin(x), false); });
}
void TDVEVariant::TanData() {
  FloatFunction(12507, u"TAN", [](long double x) { return CheckDomain(x, std::tan(x), false); });
}
void TDVEVariant::AcosData() {
  FloatFunction(12495, u"ACOS", [](long double x) { return CheckDomain(x, std::acos(x), false); });
}
void TDVEVariant::AsinData() {
  FloatFunction(12496, u"ASIN", [](long double x) { return CheckDomain(x, std::asin(x), false); });
}
void TDVEVariant::AtanData() {
  FloatFunction(12502, u"ATAN", [](long double x) { return CheckDomain(x, std::atan(x), false); });
}

void TDVEVariant::Atan2Data(const TDVEVariant& yCoord) {
  // With a NULL abscissa the value is left as it is.
  if (IsNull() || yCoord.IsNull()) return;
  const long double abscissa = yCoord.AsExtended();
  // This value is the ordinate and the argument the abscissa: 1 with -1 gives 2.356, three
  // quarters of pi. No domain check is needed, since atan2 has a finite result for all operands
  // that are not NaN, even for 0 and 0.
  FloatFunction(12503, u"ATAN2", [abscissa](long double x) { return std::atan2(x, abscissa); });
}

void TDVEVariant::CotData() {
  FloatFunction(12506, u"COT", [](long double x) {
    const long double t = CheckDomain(x, std::tan(x), false);
    // The cotangent has its pole where the tangent is zero, as at 0.
    if (t == 0) throw platform::EZeroDivide();
    return 1.0L / t;
  });
}

void TDVEVariant::SqrtData() {
  FloatFunction(12512, u"SQRT", [](long double x) { return CheckDomain(x, std::sqrt(x), false); });
}
void TDVEVariant::DegreesData() {
  FloatFunction(12513, u"DEGREES", [](long double x) { return x / DVEPi() * 180.0L; });
}
void TDVEVariant::RadiansData() {
  FloatFunction(12514, u"RADIANS", [](long double x) { return x / 180.0L * DVEPi(); });
}

void TDVEVariant::PiData() {
  // Works on a NULL value as well. Only a value of type bftUnknown becomes bftExtended; another
  // type receives pi converted into itself.
  SetAsExtended(DVEPi());
}

void TDVEVariant::SqrData() {
  if (IsNull()) return;
  // The square one size wider, converted back by the typed-slot rule.
  switch (FDataType) {
    // The unsigned type of twice the width holds every square: -128 gives 16384, and 255 in the
    // next case gives 65025, below 65535.
    case bftSignedInt8: {
      const int32_t v = AsShortint();
      return SetAsWord(static_cast<uint16_t>(v * v));
    }
    case bftUnsignedInt8: {
      const int32_t v = AsByte();
      return SetAsWord(static_cast<uint16_t>(v * v));
    }
    case bftSignedInt16: {
      const int64_t v = AsSmallint();
      return SetAsCardinal(static_cast<uint32_t>(v * v));
    }
    case bftUnsignedInt16: {
      const uint64_t v = AsWord();
      return SetAsCardinal(static_cast<uint32_t>(v * v));
    }
    // The product is checked in 32 bits, which the value's own type has to hold anyway: 46340
    // squares to 2147395600, while 46341 overflows.
    case bftSignedInt32: {
      const int32_t v = AsInteger();
      return SetAsInt64(platform::CheckedMul(v, v));
    }
    case bftUnsignedInt32: {
      const uint32_t v = AsCardinal();
      return SetAsInt64(platform::CheckedMul(v, v));
    }
    case bftSignedInt64: {
      const int64_t v = AsInt64();
      return SetAsInt64(platform::CheckedMul(v, v));
    }
    case bftSingle:
    case bftDouble:
    case bftExtended:
    case bftCurrency: {
      const long double x = AsExtended();
      return SetAsExtended(CheckDomain(x, x * x, false));
    }
    default:
      NotNumeric(12511, u"SQR");
  }
}

void TDVEVariant::AbsData() {
  if (IsNull()) return;
  switch (FDataType) {
    case bftSignedInt8:
      // The absolute value is taken in 32 bits and then narrowed, so -128 becomes 128 and raises
      // instead of wrapping.
      return SetAsShortint(platform::RangeChecked<int8_t>(std::abs(static_cast<int32_t>(AsShortint()))));
    case bftSignedInt16:
      return SetAsSmallint(platform::RangeChecked<int16_t>(std::abs(static_cast<int32_t>(AsSmallint()))));
    case bftSignedInt32: {
      const int32_t v = AsInteger();
      // The lowest integer has no positive counterpart, so the subtraction from 0 is checked.
      return SetAsInteger(v < 0 ? platform::CheckedSub<int32_t>(0, v) : v);
    }
    case bftSignedInt64: {
      const int64_t v = AsInt64();
      return SetAsInt64(v < 0 ? platform::CheckedSub<int64_t>(0, v) : v);
    }
    case bftUnsignedInt8:
    case bftUnsignedInt16:
    case bftUnsignedInt32:
      return;
    case bftSingle:
      return SetAsSingle(std::fabs(AsSingle()));
    case bftDouble:
      return SetAsDouble(std::fabs(AsDouble()));
    case bftExtended:
      return SetAsExtended(std::fabs(AsExtended()));
    case bftCurrency:
      return SetAsCurrency(std::fabs(AsCurrency()));
    default:
      NotNumeric(11651, u"*");
  }
}

void TDVEVariant::SignData() {
  if (IsNull()) return;
  // Rejected before any read, so even a text holding a number raises here.
  if (!IsNumericBaseFieldType(FDataType)) NotNumeric(11652, u"*");
  if (IsFloatType(FDataType)) {
    const long double x = AsExtended();
    // Both comparisons are false for a NaN, which therefore gives 0.
    return StoreFloat(*this, x > 0 ? 1.0L : (x < 0 ? -1.0L : 0.0L), 11652, u"*");
  }
  // Read as unsigned, 3000000000 keeps its positive sign.
  const int64_t v = FDataType == bftUnsignedInt32 ? static_cast<int64_t>(AsCardinal()) : AsInt64();
  StoreFloat(*this, v > 0 ? 1.0L : (v < 0 ? -1.0L : 0.0L), 11652, u"*");
}

namespace {

int32_t ToInt32(long double r) {
  // The argument is already whole, so both bounds belong to the range; a NaN fails the negated
  // test.
  if (!(r >= INT32_MIN && r <= INT32_MAX)) throw platform::EInvalidOp();
  return static_cast<int32_t>(r);
}

}  // namespace

void TDVEVariant::CeilingData() {
  // A value that is no number becomes NULL and keeps its type; nothing is raised.
  if (IsNull() || !IsNumericBaseFieldType(FDataType)) return SetNull(FDataType);
  // Integers have nothing to round but still take the result type, so a 64-bit value outside the
  // 32-bit range raises in the cast.
  if (IsIntegerBaseFieldType(FDataType)) return Cast(bftSignedInt32);
  // Computed before Clear drops the operand, so a result out of range raises with the value
  // intact. -2.5 gives -2.
  const int32_t r = ToInt32(std::ceil(AsExtended()));
  Clear(bftSignedInt32);
  SetAsInteger(r);
}

void TDVEVariant::FloorData() {
  if (IsNull() || !IsNumericBaseFieldType(FDataType)) return SetNull(FDataType);
  if (IsIntegerBaseFieldType(FDataType)) return Cast(bftSignedInt32);
  // Rounds toward minus infinity: -2.5 gives -3, where CeilingData gives -2.
  const int32_t r = ToInt32(std::floor(AsExtended()));
  Clear(bftSignedInt32);
  SetAsInteger(r);
}

void TDVEVariant::ModData(TDVEVariant& value) {
  if (IsNull() || !IsNumericBaseFieldType(FDataType) || !IsNumericBaseFieldType(value.DataType()))
    return SetNull(FDataType);
  // Both operands become 64-bit integers before the division, so the remainder is a whole number.
  // A NULL argument of a numeric type raises 30016 when it is read.
  Cast(bftSignedInt64);
  value.Cast(bftSignedInt64);
  SetAsInt64(platform::CheckedMod(AsInt64(), value.AsInt64()));
}

namespace {

long double Power(long double b, long double p) {
  // Tested first, so 0 to the power 0 is 1.
  if (p == 0) return 1.0L;
  if (b == 0 && p > 0) return 0.0L;
  if (b == 0) throw platform::EZeroDivide();
  // A negative base needs a whole exponent within 32 bits: -2 to the power 3 is -8, but -8 to the
  // power 0.5 raises.
  if (std::trunc(p) != p || std::fabs(p) > 2147483647.0L) {
    if (b < 0) throw platform::EInvalidOp();  // e to the power p * ln b
  }
  const long double r = std::pow(b, p);
  if (std::isinf(r) && std::isfinite(b) && std::isfinite(p)) throw platform::EOverflow();
  if (std::isnan(r) && !std::isnan(b) && !std::isnan(p)) throw platform::EInvalidOp();
  return r;
}

}  // namespace

void TDVEVariant::PowerData(TDVEVariant& value) {
  if (IsNull() || !IsNumericBaseFieldType(FDataType) || !IsNumericBaseFieldType(value.DataType()))
    return SetNull(FDataType);
  // Two integers give a 64-bit integer, cut toward zero: 2 to the power -1 is 0.5 and becomes 0,
  // and 2 to the power 63 raises. With a float on either side the result is bftExtended.
  if (IsIntegerBaseFieldType(FDataType) && IsIntegerBaseFieldType(value.DataType())) {
    Cast(bftSignedInt64);
    value.Cast(bftSignedInt64);
    const long double b = static_cast<long double>(AsInt64());
    const long double p = static_cast<long double>(value.AsInt64());
    return SetAsInt64(TruncToInt64(Power(b, p)));
  }
  Cast(bftExtended);
  value.Cast(bftExtended);
  const long double b = AsExtended();
  SetAsExtended(Power(b, value.AsExtended()));
}

void TDVEVariant::RandomData(TDVEVariant* value) {
  // The value's content is not used, only whether it is NULL; a NULL value ignores the range.
  if (IsNull() || value == nullptr) {
    Clear(bftExtended);
    SetAsExtended(platform::Random());
    return;
  }
  value->Cast(bftSignedInt32);
  // Read before Clear, which would destroy the range if the argument were this same value.
  const int32_t range = value->AsInteger();
  Clear(bftSignedInt32);
  SetAsInteger(platform::Random(range));
}

namespace {

// d digits of a ROUND or TRUNCATE argument; fixed notation with exactly d
// decimals and the user's separator.
std::u16string FixedText(long double x, int32_t digits) {
  // Raised while the value still holds its number, since callers clear it only once the text
  // exists.
  if (digits < 0) throw platform::EConvertError(u"Format '%.*f' invalid or incompatible with argument");
  return platform::FloatToText(x, platform::TFloatFormat::ffFixed, 18, digits, DVEFormatSettings());
}

int32_t DigitsOf(const TDVEVariant& value) {
  return platform::RangeChecked<int32_t>(value.AsInt64());
}

// 10 to the power d as a 32-bit integer; d of 10 or more overflows.
int32_t PowerOfTen(int32_t digits) {
  // A negative count skips the loop and gives 1; FixedText then rejects the count.
  int32_t m = 1;
  for (int32_t i = 0; i < digits; ++i) m = platform::CheckedMul(m, 10);
  return m;
}

bool HasFraction(long double x) {
  // False for infinities and NaN. Whole numbers skip the scaling, so 5 with 12 digits is only
  // formatted, while 5.5 with 12 digits overflows in PowerOfTen.
  return std::isfinite(x) && std::trunc(x) != x;
}

}  // namespace

void TDVEVariant::RoundData(const TDVEVariant* value) {
  if (value == nullptr) {
    if (IsNull()) return Clear(bftSignedInt64);
    Cast(bftExtended);
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const int64_t r = RoundToInt64(AsExtended());
    Clear(bftSignedInt64);
    return SetAsInt64(r);
  }
  // With a digit count the result is a text, so NULL takes the text type too.
  if (IsNull()) return Clear(bftVarchar);
  Cast(bftExtended);
  long double x = AsExtended();
  const int32_t d = DigitsOf(*value);
  // Positive fractions are rounded half up here, so 2.5 with 0 digits gives 3, unlike the form
  // without digits. Other numbers go to FixedText as they are.
  if (x > 0 && HasFraction(x)) {
    const int32_t m = PowerOfTen(d);
    long double h = 0.5L;
    for (int32_t i = 0; i < d; ++i) h /= 10;
    // For 2.567 and 2 digits, m is 100 and h is 0.005: 2.572 * 100 = 257.2 is cut to 257, giving
    // 2.57.
    x = std::trunc((x + h) * m) / m;
  }
  const std::u16string text = FixedText(x, d);
  Clear(bftVarchar);
  SetAsWideString(text);
}

void TDVEVariant::TruncateData(const TDVEVariant* value) {
  if (IsNull() || value == nullptr) {
    Cast(bftExtended);
    const int64_t r = TruncToInt64(AsExtended());
    Clear(bftSignedInt64);
    return SetAsInt64(r);
  }
  Cast(bftExtended);
  long double x = AsExtended();
  const int32_t d = DigitsOf(*value);
  // Toward zero for both signs: TRUNCATE(-2.567, 2) is -2.56.
  if (HasFraction(x)) {
    // The cut comes before formatting, so the formatter is not left to round the dropped digits:
    // 2.567 * 100 = 256.7 becomes 256, then 2.56.
    const int32_t m = PowerOfTen(d);
    x = std::trunc(x * m) / m;
  }
  const std::u16string text = FixedText(x, d);
  Clear(bftVarchar);
  SetAsWideString(text);
}

void TDVEVariant::HexData(TDVEHexStringFormat format) {
  if (FIsNull != 0) return;
  const bool text = IsStringBaseFieldType(FDataType);
  // Other types give a NULL of type bftChar.
  if (!text && !IsIntegerBaseFieldType(FDataType)) return Clear(bftChar);
  std::string out = format == ahexfDollar ? "$" : (format == ahexfZeroX ? "0x" : "");
  if (text) {
    // A text is encoded byte by byte up to its terminator, and before Clear releases the buffer.
    const int32_t n = DVEGetNullTerminatedSize(FPData, AdvDataType(), std::max(FDataSize, 0));
    out += TFormat_HEX::Instance().Encode(FPData, n);
  } else {
    uint64_t bits;
    int width;
    switch (FDataType) {
      case bftSignedInt8:
      case bftSignedInt16:
      case bftSignedInt32: {
        const int32_t v = AsInteger();
        // Negative numbers are sign-extended to 32 bits whatever their type: -1 in 8 bits gives
        // FFFFFFFF, while 5 gives 05.
        bits = static_cast<uint32_t>(v);
        width = v < 0 ? 8 : (FDataType == bftSignedInt8 ? 2 : FDataType == bftSignedInt16 ? 4 : 8);
        break;
      }
      case bftUnsignedInt8:
        bits = AsByte(), width = 2;
        break;
      case bftUnsignedInt16:
        bits = AsWord(), width = 4;
        break;
      case bftUnsignedInt32:
        bits = AsCardinal(), width = 8;
        break;
      default:
        bits = static_cast<uint64_t>(AsInt64()), width = 16;
        break;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string digits;
    // Runs at least once, so 0 yields a digit before the padding: an 8-bit 0 becomes 00.
    do {
      digits.insert(digits.begin(), kDigits[bits & 15]);
      bits >>= 4;
    } while (bits != 0);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    out += digits;
  }
  // Adding 32 turns an ASCII capital into its small letter: a 16-bit 300 gives 0x012c.
  if (format == ahexfZeroX)
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  Clear(bftWideChar);
  SetAsWideString(std::u16string(out.begin(), out.end()));
}

// ---- DATEADD and DATEDIFF ----------------------------------------------------------
//
// The fields move one unit at a time with carries, the year being a 16-bit
// number that wraps. The walk is computed arithmetically: day steps over
// the calendar of years 0 .. 65535, month steps on a month count, and the
// units of the day on a millisecond count, which give the same fields as
// the stepping.

namespace {

constexpr int64_t kYearCount = 65536;

using platform::FloorDiv;
using platform::FloorMod;

// Days of the years 0 .. y - 1.
int64_t DaysBeforeYear(int64_t y) {
  // Also keeps the leap year terms below from counting year 0 when there are no years.
  if (y <= 0) return 0;
  const int64_t last = y - 1;
  // Each term counts the multiples from 0 to last, hence the + 1 for year 0, itself a leap year.
  // For y = 5 this is 1825 + 2 - 1 + 1 = 1827 days.
  return 365 * y + (last / 4 + 1) - (last / 100 + 1) + (last / 400 + 1);
}

// The length of the whole calendar and the modulus of StepDays: the day after 31 December 65535 is
// 1 January of year 0.
const int64_t kCycleDays = DaysBeforeYear(kYearCount);

struct Fields {
  int64_t year;  // 0 .. 65535
  int month, day;
  int64_t ms;  // of the day
};

void StepDays(Fields& f, int64_t days) {
  // Days since 1 January of year 0. The two DaysFromCivil calls leave just the day within the
  // year, whatever day they count from.
  int64_t ordinal =
      DaysBeforeYear(f.year) + platform::DaysFromCivil(f.year, f.month, f.day) - platform::DaysFromCivil(f.year, 1, 1);
  ordinal = FloorMod(ordinal + days, kCycleDays);
  int64_t lo = 0, hi = kYearCount - 1;
  // Finds the last year starting on or before the ordinal. The middle is rounded up, as lo = mid
  // would otherwise never advance with two years left.
  while (lo < hi) {
    const int64_t mid = (lo + hi + 1) / 2;
    if (DaysBeforeYear(mid) <= ordinal)
      lo = mid;
    else
      hi = mid - 1;
  }
  int64_t y;
  // Year lo is already known, so y is dropped. One day back from 1 January of year 1: the ordinal
  // 366 becomes 365, which is 31 December of year 0.
  platform::CivilFromDays(platform::DaysFromCivil(lo, 1, 1) + ordinal - DaysBeforeYear(lo), y, f.month, f.day);
  f.year = lo;
}

void StepMonths(Fields& f, int64_t months) {
  // Counted from 0 for January: one month back from January gives -1, which floors to year -1 and
  // remainder 11, December of the year before. The day is left alone and may be too high for the
  // month; DateAdd trims it.
  const int64_t total = f.month - 1 + months;
  f.year = FloorMod(f.year + FloorDiv(total, 12), kYearCount);
  f.month = static_cast<int>(FloorMod(total, 12)) + 1;
}

void StepTime(Fields& f, int64_t amount) {
  // 23:30 plus 60 minutes is 88200000 ms: 1800000 remain, 00:30, and one day is carried. Flooring
  // makes negative amounts borrow a day in the same way.
  const int64_t total = f.ms + amount;
  f.ms = FloorMod(total, kDVEMSecsPerDay);
  StepDays(f, FloorDiv(total, kDVEMSecsPerDay));
}

// The fields of a value read as a platform date-time; no date before
// 1 January of year 1.
Fields FieldsOf(const TDVEVariant& v) {
  int64_t dayNumber;
  int32_t ms;
  if (!platform::DecodeDayAndTime(v.AsTDateTime(), dayNumber, ms) || dayNumber < 1 || dayNumber > 0xFFFFFFFFLL)
    throw platform::ERangeError();
  Fields f{};
  platform::CivilFromDays(dayNumber, f.year, f.month, f.day);
  // Day numbers up to 32 bits reach far beyond the 16-bit year, so the year needs its own limit.
  if (f.year >= kYearCount) throw platform::ERangeError();
  f.ms = ms;
  return f;
}

int64_t UnitMilliseconds(TDVEDatePart part) {
  switch (part) {
    case dpHOUR:
      return 3600000;
    case dpMINUTE:
      return 60000;
    case dpSECOND:
      return 1000;
    default:
      return 1;
  }
}

}  // namespace

void TDVEVariant::DateAdd(TDVEDatePart datePart, int32_t number) {
  // An undefined part leaves the value untouched instead of making it NULL.
  if (datePart >= dpUNDEFINED) return;
  try {
    if (!IsDateTimeBaseFieldType(FDataType)) Cast(bftDateTime);
    Fields f = FieldsOf(*this);
    switch (datePart) {
      case dpYEAR:
        // The year wraps before the range check below: 2000 plus 70000 becomes 6464 and is
        // accepted, while 2000 plus 8000 is 10000 and ends as NULL.
        f.year = FloorMod(f.year + number, kYearCount);
        break;
      case dpQUARTER:
        StepMonths(f, 3 * static_cast<int64_t>(number));
        break;
      case dpMONTH:
        StepMonths(f, number);
        break;
      case dpDAY:
        StepDays(f, number);
        break;
      case dpWEEK:
        StepDays(f, 7 * static_cast<int64_t>(number));
        break;
      default:
        // Multiplied in 64 bits: even the largest number of hours fits.
        StepTime(f, UnitMilliseconds(datePart) * number);
        break;
    }
    // Month and year steps can land on a missing day: 31 January plus one month becomes the last
    // of February. The test goes by enumeration order, so reordering TDVEDatePart changes which
    // parts are trimmed.
    if (datePart <= dpMONTH && f.day > 28) f.day = std::min(f.day, platform::DaysInAMonth(f.year, f.month));
    if (f.year < 1 || f.year > 9999) throw platform::EConvertError(u"Invalid argument to date encode");
    // A date keeps the date, a time the time (the typed-slot rule).
    SetAsDVEDateTime(
        {static_cast<int32_t>(platform::DaysFromCivil(f.year, f.month, f.day)), static_cast<int32_t>(f.ms)});
  } catch (const std::exception&) {
    // A NULL operand ends here as well, since reading it raises.
    Clear(bftUnknown);
  }
}

void TDVEVariant::DateDiff(TDVEDatePart datePart, TDVEVariant& startDate, TDVEVariant& endDate) {
  if (datePart >= dpUNDEFINED) return;
  try {
    if (!IsDateTimeBaseFieldType(startDate.DataType())) startDate.Cast(bftDateTime);
    if (!IsDateTimeBaseFieldType(endDate.DataType())) endDate.Cast(bftDateTime);
    // Puts the earlier moment in a; the sign is restored when the result is stored. A NULL date
    // raises in FieldsOf and makes the result NULL.
    const bool reversed = startDate.Compare(endDate) == cmprGreater;
    const Fields a = FieldsOf(reversed ? endDate : startDate);
    const Fields b = FieldsOf(reversed ? startDate : endDate);
    const int64_t dayA = platform::DaysFromCivil(a.year, a.month, a.day);
    const int64_t dayB = platform::DaysFromCivil(b.year, b.month, b.day);
    int64_t count;
    switch (datePart) {
      case dpYEAR:
        // Counts year changes, not full years: 31 December to 1 January is 1. The other parts
        // count boundaries the same way.
        count = b.year - a.year;
        break;
      case dpQUARTER:
        // Quarters are numbered through the years: March 2024 is 8096 and April 2024 is 8097, a
        // difference of 1.
        count = (b.year * 4 + (b.month - 1) / 3) - (a.year * 4 + (a.month - 1) / 3);
        break;
      case dpMONTH:
        count = (b.year * 12 + b.month) - (a.year * 12 + a.month);
        break;
      case dpDAY:
        count = dayB - dayA;
        break;
      // One for every step from a Saturday to the following Sunday.
      case dpWEEK:
        // Day 1, 1 January of year 1, is a Monday, so multiples of 7 are Sundays: from day 6 to
        // day 7 gives 1 - 0 = 1.
        count = FloorDiv(dayB, 7) - FloorDiv(dayA, 7);
        break;
      default: {
        const int64_t unit = UnitMilliseconds(datePart);
        // From 10:59 to 11:00 is 1 hour, because each moment is floored to its unit before
        // subtracting.
        count = FloorDiv(dayB * kDVEMSecsPerDay + b.ms, unit) - FloorDiv(dayA * kDVEMSecsPerDay + a.ms, unit);
        break;
      }
    }
    // The limits are symmetric so that the count can be negated. In milliseconds they are passed
    // after about 24.8 days, and the result is then NULL.
    if (count > std::numeric_limits<int32_t>::max() || count < -std::numeric_limits<int32_t>::max())
      throw platform::ERangeError();
    Clear(bftSignedInt32);
    SetAsInteger(static_cast<int32_t>(reversed ? -count : count));
  } catch (const std::exception&) {
    Clear(bftUnknown);
  }
}

}  // namespace dve

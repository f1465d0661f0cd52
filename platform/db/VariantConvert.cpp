/*
 * Turns a Variant into an integer, double, Boolean, date or text by testing its kind and taking
 * the matching accessor or parser. Null and empty give 0, false or an empty text before a scalar
 * reading is tried. A value that fits no branch ends in CannotConvert, which throws, so the
 * functions need no return after it.
 */
#include "platform/db/VariantConvert.h"

#include <cmath>

#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace platform {
namespace {

// The mask drops flag bits such as the array flag, so an array of integers has the kind of an
// integer here; VarIsText tests IsArray separately for that reason.
uint16_t Kind(const Variant& v) {
  return v.VarType() & varTypeMask;
}

bool IsIntegerKind(uint16_t k) {
  switch (k) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void CannotConvert(const Variant& v, const char16_t* to) {
  throw EConvertError(u"Could not convert variant of type (" + IntToStr(v.VarType()) + u") into type (" + to + u")");
}

}  // namespace

bool VarIsNullOrEmpty(const Variant& v) {
  return v.IsNull() || v.IsEmpty();
}

bool VarIsText(const Variant& v) {
  if (v.IsArray()) return false;
  const uint16_t k = Kind(v);
  return k == varOleStr || k == varString || k == varUString;
}

int64_t VarToInt64(const Variant& v, const TFormatSettings& settings) {
  if (v.IsArray()) CannotConvert(v, u"Int64");
  const uint16_t k = Kind(v);
  if (VarIsNullOrEmpty(v)) return 0;
  if (IsIntegerKind(k)) return v.IntValue();
  // True is -1, as in OLE Automation, not 1.
  if (k == varBoolean) return v.BoolValue() ? -1 : 0;
  // Rounds by the current floating-point mode, by default halves to even: 2.5 gives 2 and 3.5
  // gives 4.
  if (k == varCurrency) return static_cast<int64_t>(std::nearbyint(v.CurrencyValue()));
  if (k == varSingle || k == varDouble || k == varDate) {
    const double d = std::nearbyint(v.FloatValue());
    // The limits are -2^63, which still fits, and 2^63, which does not, hence < below and >=
    // above. Casting a double outside them, or a NaN, would be undefined.
    if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) CannotConvert(v, u"Int64");
    return static_cast<int64_t>(d);
  }
  if (VarIsText(v)) {
    int64_t n = 0;
    // The whole-number reading comes first because it keeps digits that a double would round away
    // above 2^53; text with a fraction falls through to the float reading.
    if (TryStrToInt64(v.Text(), n)) return n;
    long double f = 0;
    if (TryStrToFloat(v.Text(), f, settings) && std::isfinite(static_cast<double>(f))) {
      return static_cast<int64_t>(std::nearbyint(static_cast<double>(f)));
    }
  }
  CannotConvert(v, u"Int64");
}

double VarToDouble(const Variant& v, const TFormatSettings& settings) {
  if (v.IsArray()) CannotConvert(v, u"Double");
  const uint16_t k = Kind(v);
  if (VarIsNullOrEmpty(v)) return 0;
  // IntValue is signed, so a UInt64 of 2^63 or more arrives negative; the cast back to unsigned
  // restores it before it becomes a double.
  if (IsIntegerKind(k))
    return k == varUInt64 ? static_cast<double>(static_cast<uint64_t>(v.IntValue()))
                          : static_cast<double>(v.IntValue());
  if (k == varBoolean) return v.BoolValue() ? -1 : 0;
  if (k == varCurrency) return v.CurrencyValue();
  if (k == varSingle || k == varDouble || k == varDate) return v.FloatValue();
  if (VarIsText(v)) {
    long double f = 0;
    if (TryStrToFloat(v.Text(), f, settings)) return static_cast<double>(f);
  }
  CannotConvert(v, u"Double");
}

bool VarToBool(const Variant& v) {
  if (VarIsNullOrEmpty(v)) return false;
  const uint16_t k = Kind(v);
  if (k == varBoolean) return v.BoolValue();
  if (IsIntegerKind(k) || k == varCurrency) return v.IntValue() != 0;
  if (k == varSingle || k == varDouble || k == varDate) return v.FloatValue() != 0;
  if (VarIsText(v)) {
    const std::u16string t = UpperCaseWide(v.Text());
    if (t == u"TRUE") return true;
    if (t == u"FALSE") return false;
    int64_t n = 0;
    // Besides TRUE and FALSE in any case, only whole numbers are read: "2" gives true, "0.5"
    // raises.
    if (TryStrToInt64(t, n)) return n != 0;
  }
  CannotConvert(v, u"Boolean");
}

// Text must parse as a date and has no fallback to a number. Other kinds are taken as the day
// count itself, so null gives 0.
TDateTime VarToDateTime(const Variant& v, const TFormatSettings& settings) {
  if (VarIsText(v)) {
    TDateTime d = 0;
    if (TryStrToDateTime(v.Text(), d, settings)) return d;
    CannotConvert(v, u"Date");
  }
  return VarToDouble(v, settings);
}

std::u16string VarToText(const Variant& v, const TFormatSettings& settings) {
  if (VarIsNullOrEmpty(v)) return u"";
  if (VarIsText(v)) return v.Text();
  if (v.IsArray()) CannotConvert(v, u"String");
  const uint16_t k = Kind(v);
  // Must stand before the IsIntegerKind test, which also accepts varUInt64 and would print its
  // upper half as negative numbers.
  if (k == varUInt64) return Utf8ToUtf16(std::to_string(static_cast<uint64_t>(v.IntValue())));
  if (IsIntegerKind(k)) return IntToStr(v.IntValue());
  if (k == varBoolean) return v.BoolValue() ? u"True" : u"False";
  if (k == varCurrency) return CurrToStr(v.CurrencyValue(), settings);
  if (k == varDate) return DateTimeToStr(v.FloatValue(), settings);
  if (k == varSingle || k == varDouble) return FloatToStr(v.FloatValue(), settings);
  CannotConvert(v, u"String");
}

}  // namespace platform

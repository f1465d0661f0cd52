// The run-time library's Format over typed arguments, with its rules where
// they differ from printf: %f defaults to two decimals, %x is upper case,
// "%.5d" of -7 gives "-00007", and the decimal point is always ".".
// Float-to-text conversion with explicit format settings lives here too.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// One argument of Format, as the language's open arrays carry it.
class FormatArg {
 public:
  enum class Kind { Integer, Int64, UInt64, Extended, String, Pointer, Boolean };

  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t>)
      FormatArg(T v) {  // NOLINT: implicit on purpose, as in an open array
    if constexpr (std::is_signed_v<T> && sizeof(T) <= 4) {
      FKind = Kind::Integer, FInt = v;
    } else if constexpr (std::is_signed_v<T>) {
      FKind = Kind::Int64, FInt = v;
    } else if constexpr (sizeof(T) <= 4) {
      // Unsigned 32-bit values travel as 64-bit, so large ones stay positive.
      FKind = Kind::Int64, FInt = static_cast<int64_t>(v);
    } else {
      FKind = Kind::UInt64, FInt = static_cast<int64_t>(v);
    }
  }
  FormatArg(bool v) : FKind(Kind::Boolean), FInt(v) {}
  FormatArg(float v) : FKind(Kind::Extended), FFloat(v) {}
  FormatArg(double v) : FKind(Kind::Extended), FFloat(v) {}
  FormatArg(long double v) : FKind(Kind::Extended), FFloat(v) {}
  FormatArg(char16_t c) : FKind(Kind::String), FStr(1, c) {}
  FormatArg(char c) : FKind(Kind::String), FStr(1, static_cast<unsigned char>(c)) {}
  FormatArg(const char16_t* s) : FKind(Kind::String), FStr(s ? s : u"") {}
  FormatArg(std::u16string s) : FKind(Kind::String), FStr(std::move(s)) {}
  FormatArg(std::u16string_view s) : FKind(Kind::String), FStr(s) {}
  // 8-bit texts are taken as UTF-8.
  FormatArg(const char* s);
  FormatArg(const std::string& s);
  FormatArg(std::string_view s);
  FormatArg(const void* p) : FKind(Kind::Pointer), FInt(static_cast<int64_t>(reinterpret_cast<uintptr_t>(p))) {}

  Kind kind() const { return FKind; }
  int64_t asInt() const { return FInt; }
  long double asFloat() const { return FFloat; }
  const std::u16string& asString() const { return FStr; }

 private:
  Kind FKind;
  int64_t FInt = 0;
  long double FFloat = 0;
  std::u16string FStr;
};

// Raises EConvertError ("Format '%s' invalid or incompatible with argument",
// "No argument for format '%s'") on a bad format or argument; extra
// arguments are ignored.
std::u16string Format(std::u16string_view format, std::span<const FormatArg> args);
inline std::u16string Format(std::u16string_view format, std::initializer_list<FormatArg> args) {
  return Format(format, std::span<const FormatArg>(args.begin(), args.size()));
}
// UTF-8 convenience for callers at the edges.
std::string FormatUtf8(std::string_view format, std::initializer_list<FormatArg> args);

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The locale-dependent formats the run-time library reads. Never process-wide:
// each caller holds or is given its own.
struct TFormatSettings {
  char16_t DecimalSeparator = u'.';
  char16_t ThousandSeparator = u',';
  std::u16string CurrencyString = u"$";
  uint8_t CurrencyFormat = 0;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  uint8_t NegCurrFormat = 0;   // 0 "($1)" ... 15 "(1 $)", as the library numbers them
  uint8_t CurrencyDecimals = 2;
  char16_t DateSeparator = u'/';
  char16_t TimeSeparator = u':';
  std::u16string ShortDateFormat = u"M/d/yyyy";
  std::u16string LongDateFormat = u"dddd, MMMM d, yyyy";
  std::u16string ShortTimeFormat = u"h:mm AMPM";
  std::u16string LongTimeFormat = u"h:mm:ss AMPM";
  std::u16string TimeAMString = u"AM";
  std::u16string TimePMString = u"PM";
  std::array<std::u16string, 12> ShortMonthNames = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                    u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  std::array<std::u16string, 12> LongMonthNames = {u"January",   u"February", u"March",    u"April",
                                                   u"May",       u"June",     u"July",     u"August",
                                                   u"September", u"October",  u"November", u"December"};
  // Sunday first.
  std::array<std::u16string, 7> ShortDayNames = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  std::array<std::u16string, 7> LongDayNames = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                                u"Thursday", u"Friday", u"Saturday"};
  // Two-digit years are read within this many years before the current one.
  int TwoDigitYearCenturyWindow = 50;

  // Neutral settings: "." and ",", ISO-like dates. What Format uses.
  static const TFormatSettings& Invariant();
};

// The library's FloatToText: Precision significant digits (at most 18),
// Digits decimals for fixed forms or minimum exponent digits for the others.
// Decimal digits are taken from the 80-bit value, rounded half away from zero.
std::u16string FloatToText(long double value, TFloatFormat format, int precision, int digits,
                           const TFormatSettings& settings);

// The decimal digits of a value: Digits holds up to 18 significant digits
// without trailing zeros ("" for zero), the value is 0.Digits * 10^Exponent.
struct TFloatRec {
  int Exponent = 0;
  bool Negative = false;
  bool IsNan = false;
  bool IsInf = false;
  std::string Digits;
};
// Rounds to at most `precision` significant digits and at most `decimals`
// digits after the point (decimals >= 9999 means no limit), half away from zero.
TFloatRec FloatToDecimal(long double value, int precision, int decimals);

}  // namespace platform

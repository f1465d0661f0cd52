// The run-time library's text-to-number conversions and the number-to-text
// forms that go with them. Every call takes its format settings explicitly;
// nothing reads or changes a process-wide setting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/Format.h"

namespace platform {

// Integers: leading blanks, an optional sign, then decimal digits or a
// hexadecimal number after "$", "0x" or "x"; nothing may follow. A decimal
// value must fit the type; a hexadecimal one may use all its bits.
[[nodiscard]] bool TryStrToInt(std::u16string_view s, int32_t& value);
[[nodiscard]] bool TryStrToInt64(std::u16string_view s, int64_t& value);
// Raise EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(std::u16string_view s);
int64_t StrToInt64(std::u16string_view s);

// Floats: blanks around, an optional sign, digits with the settings'
// decimal separator, an optional exponent (E, optional sign, digits). No
// thousands separators. False for anything else and for an overflow.
[[nodiscard]] bool TryStrToFloat(std::u16string_view s, long double& value, const TFormatSettings& settings);
// Raises EConvertError "'%s' is not a valid floating point value".
long double StrToFloat(std::u16string_view s, const TFormatSettings& settings);

// Currency: a float as above, rounded half to even to four decimals and
// within the currency range (about +-9.2e14).
[[nodiscard]] bool TryStrToCurr(std::u16string_view s, double& value, const TFormatSettings& settings);
double StrToCurr(std::u16string_view s, const TFormatSettings& settings);

// General format, 15 significant digits.
std::u16string FloatToStr(long double value, const TFormatSettings& settings);
// The amount rounded half to even to four decimals, without trailing zeros
// or currency symbol. Raises EOverflow outside the currency range.
std::u16string CurrToStr(double value, const TFormatSettings& settings);
// The amount as the scaled 64-bit integer the library keeps (value x 10000,
// rounded half to even); EOverflow outside the range.
int64_t CurrencyToScaled(double value);

std::u16string IntToStr(int64_t value);

// The library's Trim: the text without the characters up to the blank
// (spaces and control characters) at either end.
std::u16string Trim(std::u16string_view s);
// StringReplace with rfReplaceAll: every occurrence of what, left to right.
std::u16string ReplaceAll(std::u16string_view s, std::u16string_view what, std::u16string_view with);

}  // namespace platform

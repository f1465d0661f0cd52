/*
 * Turns UTF-16 text into integers, floats and currency amounts, and back. The integer functions
 * share one template that tests for overflow before it takes in each digit. The float path checks
 * the syntax itself, then hands a plain ASCII copy to the C library. Currency text goes through
 * the float reader and is rounded to four decimals, while an amount is written from its scaled
 * 64-bit integer rather than from the double. The Try functions return false for bad text and set
 * the result only on success; their StrTo partners raise EConvertError instead.
 */
#include "platform/rtl/Convert.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <limits>

#include "platform/rtl/Exceptions.h"

namespace platform {

namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Magnitude up to maxMagnitude; hexadecimal numbers may use every bit of
// the unsigned width (they wrap into the signed type as the library does).
template <class T>
bool ParseInteger(std::u16string_view s, T& value) {
  using U = std::make_unsigned_t<T>;
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  bool hex = false;
  if (i < s.size() && s[i] == u'$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true;
    i += 2;
  } else if (i < s.size() && (s[i] == u'x' || s[i] == u'X')) {
    hex = true;
    ++i;
  }
  // Empty text, a lone sign or a bare prefix such as "$" has no digits and is refused.
  if (i >= s.size()) return false;
  U magnitude = 0;
  // A negative decimal may go one further than a positive one: for 32 bits the limit is
  // 2147483647, or 2147483648 after a minus.
  const U limit = hex ? std::numeric_limits<U>::max()
                      : static_cast<U>(static_cast<U>(std::numeric_limits<T>::max()) + (negative ? 1u : 0u));
  for (; i < s.size(); ++i) {
    const int d = hex ? HexDigit(s[i]) : (s[i] >= u'0' && s[i] <= u'9' ? s[i] - u'0' : -1);
    if (d < 0) return false;
    const unsigned base = hex ? 16u : 10u;
    // Tested before multiplying, so magnitude cannot wrap. With the limit 2147483647, the digit 8
    // after 214748364 fails, since (2147483647 - 8) / 10 is 214748363; the digit 7 gives 214748364
    // and passes.
    if (magnitude > (limit - static_cast<U>(d)) / base) return false;
    magnitude = static_cast<U>(magnitude * base + static_cast<U>(d));
  }
  // Negated in the unsigned type, where the lowest value of T causes no signed overflow. A 32-bit
  // "$FFFFFFFF" keeps its bits and becomes -1.
  const U bits = negative ? static_cast<U>(U(0) - magnitude) : magnitude;
  value = static_cast<T>(bits);
  return true;
}

[[noreturn]] void NotValid(std::u16string_view s, std::u16string_view what) {
  throw EConvertError(u"'" + std::u16string(s) + u"' is not a valid " + std::u16string(what));
}

}  // namespace

bool TryStrToInt(std::u16string_view s, int32_t& value) {
  return ParseInteger(s, value);
}
bool TryStrToInt64(std::u16string_view s, int64_t& value) {
  return ParseInteger(s, value);
}

int32_t StrToInt(std::u16string_view s) {
  int32_t v;
  if (!TryStrToInt(s, v)) NotValid(s, u"integer value");
  return v;
}

int64_t StrToInt64(std::u16string_view s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) NotValid(s, u"integer value");
  return v;
}

bool TryStrToFloat(std::u16string_view s, long double& value, const TFormatSettings& settings) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  // Rebuilt as plain ASCII with '.', so the C conversion reads it exactly.
  std::string ascii;
  size_t i = b;
  if (i < e && (s[i] == u'+' || s[i] == u'-')) {
    if (s[i] == u'-') ascii.push_back('-');
    ++i;
  }
  int digits = 0;
  while (i < e && s[i] >= u'0' && s[i] <= u'9') ascii.push_back(static_cast<char>(s[i++])), ++digits;
  if (i < e && s[i] == settings.DecimalSeparator) {
    ascii.push_back('.');
    ++i;
    while (i < e && s[i] >= u'0' && s[i] <= u'9') ascii.push_back(static_cast<char>(s[i++])), ++digits;
  }
  // The digits on both sides of the separator count together, so with '.' as separator "5." and
  // ".5" pass, but "." does not.
  if (digits == 0) return false;
  if (i < e && (s[i] == u'e' || s[i] == u'E')) {
    ascii.push_back('e');
    ++i;
    if (i < e && (s[i] == u'+' || s[i] == u'-')) ascii.push_back(static_cast<char>(s[i++]));
    int expDigits = 0;
    while (i < e && s[i] >= u'0' && s[i] <= u'9') ascii.push_back(static_cast<char>(s[i++])), ++expDigits;
    if (expDigits == 0) return false;
  }
  // Without this test "0x10" would read as 0, because the copy stops at the x.
  if (i != e) return false;
  // strtold under the C locale: overflow gives HUGE_VALL, underflow a tiny
  // value or zero, whatever locale the process runs under.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* end = nullptr;
  const long double v = strtold_l(ascii.c_str(), &end, cLocale);
  // An overflow such as 1e9999 comes back infinite and is refused here.
  if (end != ascii.c_str() + ascii.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

long double StrToFloat(std::u16string_view s, const TFormatSettings& settings) {
  long double v;
  if (!TryStrToFloat(s, v, settings)) NotValid(s, u"floating point value");
  return v;
}

namespace {
constexpr long double kCurrencyLimit = 922337203685477.5807L;
}

int64_t CurrencyToScaled(double value) {
  // nearbyint follows the current rounding mode, half to even by default. 1.23456 becomes 12345.6
  // and then 12346.
  const long double scaled = std::nearbyint(static_cast<long double>(value) * 10000.0L);
  // The negated comparison also catches NaN, for which <= is false, before it can reach the
  // integer cast.
  if (!(std::fabs(scaled) <= kCurrencyLimit * 10000.0L)) throw EOverflow();
  return static_cast<int64_t>(scaled);
}

bool TryStrToCurr(std::u16string_view s, double& value, const TFormatSettings& settings) {
  long double v;
  if (!TryStrToFloat(s, v, settings)) return false;
  if (!(std::fabs(v) <= kCurrencyLimit)) return false;
  value = static_cast<double>(std::nearbyint(v * 10000.0L) / 10000.0L);
  return true;
}

double StrToCurr(std::u16string_view s, const TFormatSettings& settings) {
  double v;
  if (!TryStrToCurr(s, v, settings)) NotValid(s, u"floating point value");
  return v;
}

std::u16string FloatToStr(long double value, const TFormatSettings& settings) {
  return FloatToText(value, TFloatFormat::ffGeneral, 15, 0, settings);
}

std::u16string IntToStr(int64_t value) {
  const std::string d = std::to_string(value);
  return std::u16string(d.begin(), d.end());
}

std::u16string Trim(std::u16string_view s) {
  size_t first = 0;
  size_t last = s.size();
  while (first < last && s[first] <= u' ') ++first;
  while (last > first && s[last - 1] <= u' ') --last;
  return std::u16string(s.substr(first, last - first));
}

std::u16string ReplaceAll(std::u16string_view s, std::u16string_view what, std::u16string_view with) {
  if (what.empty()) return std::u16string(s);
  std::u16string out;
  size_t at = 0;
  // The search goes on behind the match in s and never looks at inserted text, so a replacement
  // that contains what cannot loop. Replacing "aa" by "b" in "aaa" gives "ba".
  for (size_t found; (found = s.find(what, at)) != std::u16string_view::npos; at = found + what.size()) {
    out.append(s.substr(at, found - at));
    out.append(with);
  }
  out.append(s.substr(at));
  return out;
}

std::u16string CurrToStr(double value, const TFormatSettings& settings) {
  // Working on the scaled integer keeps binary fractions out of the text. An amount that rounds to
  // zero, such as -0.00001, gets no minus.
  const int64_t scaled = CurrencyToScaled(value);
  const uint64_t mag = scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::u16string out = scaled < 0 ? u"-" : u"";
  const std::string whole = std::to_string(mag / 10000);
  out.append(whole.begin(), whole.end());
  uint64_t fraction = mag % 10000;
  if (fraction != 0) {
    std::string f = std::to_string(fraction);
    // The leading zeros lost by to_string must come back before the trailing ones go: for 1.05 the
    // fraction is 500, padded to "0500" and cut to "05".
    f.insert(f.begin(), 4 - f.size(), '0');
    while (f.back() == '0') f.pop_back();
    out.push_back(settings.DecimalSeparator);
    out.append(f.begin(), f.end());
  }
  return out;
}

}  // namespace platform

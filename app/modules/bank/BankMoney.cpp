/*
 * Computes, prints and reads amounts as whole ten-thousandths, so 12.34 is held as 123400. Sums
 * and differences go through the checked helpers, while Times tests the range itself because its
 * product is floating point. Parse and Text take their separators from the same settings but are
 * not exact inverses: Parse keeps four decimals and Text shows two.
 */
#include "app/modules/bank/BankMoney.h"

#include <cmath>
#include <limits>

#include "platform/rtl/Checked.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Exceptions.h"

namespace dovra {

namespace {

constexpr int64_t kScale = 10000;

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

bool IsBlank(char16_t c) {
  return c <= u' ';
}

// The digits of a non-negative count with the thousands separator every
// three digits from the right.
std::u16string Grouped(uint64_t value, char16_t separator) {
  std::u16string digits;
  // The body runs once even for 0, so zero gives "0" and not an empty text.
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value > 0);
  std::u16string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in where the digits still to come are a multiple of three: 1234567 is split
    // at i = 1 and i = 4. A zero separator turns grouping off.
    if (i > 0 && (digits.size() - i) % 3 == 0 && separator) out += separator;
    out += digits[i];
  }
  return out;
}

}  // namespace

TMoney TMoney::FromCents(int64_t cents) {
  return TMoney(platform::CheckedMul<int64_t>(cents, 100));
}

TMoney TMoney::operator+(TMoney other) const {
  return TMoney(platform::CheckedAdd(FScaled, other.FScaled));
}

TMoney TMoney::operator-(TMoney other) const {
  return TMoney(platform::CheckedSub(FScaled, other.FScaled));
}

TMoney TMoney::operator-() const {
  // Raises for the lowest int64 value, whose positive counterpart does not fit.
  return TMoney(platform::CheckedSub<int64_t>(0, FScaled));
}

TMoney TMoney::Times(double rate) const {
  if (!std::isfinite(rate)) throw platform::EOverflow();
  // The default rounding mode rounds half to even.
  const long double product = std::nearbyint(static_cast<long double>(FScaled) * static_cast<long double>(rate));
  constexpr long double kLimit = 9223372036854775807.0L;
  if (!(product >= -kLimit && product <= kLimit)) throw platform::EOverflow();
  return TMoney(static_cast<int64_t>(product));
}

std::u16string TMoney::Text(const platform::TFormatSettings& settings) const {
  const bool negative = FScaled < 0;
  // Adding 1 before the negation keeps the lowest int64 value in range; the 1 is put back once the
  // number is unsigned.
  const uint64_t magnitude = negative ? static_cast<uint64_t>(-(FScaled + 1)) + 1 : static_cast<uint64_t>(FScaled);
  // Half away from zero on the magnitude.
  const uint64_t cents = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
  std::u16string text;
  // The sign waits for the rounded cents: -40 rounds to 0 cents and shows no minus.
  if (negative && cents > 0) text += u'-';
  text += Grouped(cents / 100, settings.ThousandSeparator);
  text += settings.DecimalSeparator;
  text += static_cast<char16_t>(u'0' + cents % 100 / 10);
  text += static_cast<char16_t>(u'0' + cents % 10);
  return text;
}

std::optional<TMoney> TMoney::Parse(std::u16string_view text, const platform::TFormatSettings& settings) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  bool negative = false;
  if (begin < end && (text[begin] == u'-' || text[begin] == u'+')) negative = text[begin++] == u'-';
  // When both separators are the same character it can only mean the decimal one.
  const char16_t thousands = settings.ThousandSeparator != settings.DecimalSeparator ? settings.ThousandSeparator : 0;
  // Counted as a negative number, whose range reaches one further.
  int64_t scaled = 0;
  int digits = 0, decimals = -1;
  bool roundUp = false, restNonZero = false, lastSeparator = false;
  int firstDropped = -1;
  try {
    for (size_t i = begin; i < end; ++i) {
      const char16_t c = text[i];
      if (IsDigit(c)) {
        lastSeparator = false;
        const int d = c - u'0';
        // Digits past the fourth decimal stay out of scaled. Rounding needs just the first of them
        // and whether a later one is non-zero.
        if (decimals >= 4) {
          if (firstDropped < 0)
            firstDropped = d;
          else if (d != 0)
            restNonZero = true;
          continue;
        }
        scaled = platform::CheckedSub(platform::CheckedMul<int64_t>(scaled, 10), static_cast<int64_t>(d));
        ++digits;
        if (decimals >= 0) ++decimals;
      } else if (c == settings.DecimalSeparator && decimals < 0 && !lastSeparator) {
        // Thousands separators are refused from here on, because decimals is no longer negative.
        decimals = 0;
      } else if (thousands && c == thousands && decimals < 0 && digits > 0 && !lastSeparator) {
        // The flag refuses a doubled or trailing separator and one right before the decimal
        // separator. Group lengths are not checked, so "1,23" reads as 123.
        lastSeparator = true;
      } else {
        return std::nullopt;
      }
    }
    if (digits == 0 || lastSeparator) return std::nullopt;
    // Pads to four decimals: "1.5" arrives as -15 with one decimal, and three multiplications make
    // it -15000.
    for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) scaled = platform::CheckedMul<int64_t>(scaled, 10);
    // "1.23455" leaves -12345 with a 5 dropped; that is odd, so it moves to -12346, while
    // "1.23445" stays at -12344.
    if (firstDropped > 5 || (firstDropped == 5 && (restNonZero || scaled % 2 != 0))) roundUp = true;
    if (roundUp) scaled = platform::CheckedSub<int64_t>(scaled, 1);
    // A positive amount one step beyond the highest value fits as a negative count and overflows
    // here, which the catch turns into nothing.
    if (!negative) scaled = platform::CheckedSub<int64_t>(0, scaled);
  } catch (const platform::EIntOverflow&) {
    return std::nullopt;
  }
  return TMoney(scaled);
}

TMoney TMoney::OfField(const platform::TField& field) {
  if (field.IsNull()) return {};
  return TMoney(platform::CurrencyToScaled(field.AsCurrency()));
}

void TMoney::ToField(platform::TField& field) const {
  field.SetAsCurrency(static_cast<double>(FScaled) / static_cast<double>(kScale));
}

}  // namespace dovra

// Amounts held exactly: a signed count of ten-thousandths, as the currency
// columns keep them. Sums, balances and running totals never pass through a
// double, so a balance stays the sum of its movements to the last digit.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/db/Fields.h"
#include "platform/rtl/Format.h"

namespace dovra {

class TMoney {
 public:
  constexpr TMoney() = default;
  static constexpr TMoney FromScaled(int64_t tenThousandths) { return TMoney(tenThousandths); }
  // Whole cents, for the callers that count in them.
  static TMoney FromCents(int64_t cents);

  constexpr int64_t Scaled() const { return FScaled; }
  constexpr bool IsZero() const { return FScaled == 0; }

  // Raise EIntOverflow beyond the range; they never wrap.
  TMoney operator+(TMoney other) const;
  TMoney operator-(TMoney other) const;
  TMoney operator-() const;
  TMoney& operator+=(TMoney other) { return *this = *this + other; }
  TMoney& operator-=(TMoney other) { return *this = *this - other; }
  constexpr auto operator<=>(const TMoney&) const = default;

  // The amount converted by a rate, rounded half to even to ten-thousandths;
  // EOverflow beyond the range or for a rate that is no number.
  TMoney Times(double rate) const;

  // Two decimals rounded half away from zero ("12.345" shows "12.35"), with
  // the settings' separators; never "-0.00".
  std::u16string Text(const platform::TFormatSettings& settings) const;

  // A typed amount: blanks around, an optional sign, digits with the
  // settings' thousands separators in the whole part, the decimal separator
  // and decimals (beyond the fourth rounded half to even). Nothing for any
  // other text and for an amount beyond the range.
  static std::optional<TMoney> Parse(std::u16string_view text, const platform::TFormatSettings& settings);

  // The field's amount (0 when null) and the amount into the field.
  static TMoney OfField(const platform::TField& field);
  void ToField(platform::TField& field) const;

 private:
  constexpr explicit TMoney(int64_t scaled) : FScaled(scaled) {}
  int64_t FScaled = 0;
};

}  // namespace dovra

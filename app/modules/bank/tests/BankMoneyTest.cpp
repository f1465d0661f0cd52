// Exact amounts: parsing in the locale's format, the two-decimal text,
// conversion by a rate, and sums that neither drift nor wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "app/modules/bank/BankMoney.h"
#include "platform/rtl/Exceptions.h"

namespace dovra {
namespace {

// The default settings: point for decimals, comma for thousands.
platform::TFormatSettings Point() {
  return {};
}

// The same two separators swapped, so "1,005" is a little over one here and not a thousand.
platform::TFormatSettings Comma() {
  platform::TFormatSettings s;
  s.DecimalSeparator = u',';
  s.ThousandSeparator = u'.';
  return s;
}

// A text that does not parse is reported as a failure and counts as zero, so the rest of the test
// still runs.
TMoney Parsed(std::u16string_view text, const platform::TFormatSettings& s = Point()) {
  std::optional<TMoney> m = TMoney::Parse(text, s);
  EXPECT_TRUE(m.has_value()) << std::string(text.begin(), text.end());
  return m.value_or(TMoney{});
}

// Scaled counts ten-thousandths, so "12.345" is 123450. Two roundings are checked apart: parsing
// rounds half to even at the fourth decimal ("0.00015" is 1.5 units and becomes 2), while showing
// rounds half away from zero at the second (12.345 shows 12.35).
TEST(Money, TypedAmountsAreReadDigitByDigitAndShownWithTwoDecimals) {
  struct Case {
    std::u16string_view Text;
    bool CommaLocale;
    int64_t Scaled;
    std::u16string_view Shown;
  } cases[] = {
      {u"12.345", false, 123450, u"12.35"},  // half away from zero on the text
      {u"-12.345", false, -123450, u"-12.35"},
      {u"1,005", true, 10050, u"1,01"},
      {u"1.234.567,8", true, 12345678000, u"1.234.567,80"},
      {u"1,234,567.89", false, 12345678900, u"1,234,567.89"},
      {u" +0.5 ", false, 5000, u"0.50"},
      {u"-0.004", false, -40, u"0.00"},  // never "-0.00"
      {u"0.00005", false, 0, u"0.00"},   // beyond four decimals half to even
      {u"0.00015", false, 2, u"0.00"},
      {u"0.000151", false, 2, u"0.00"},
      {u"7", false, 70000, u"7.00"},
      {u".25", false, 2500, u"0.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()));
    const platform::TFormatSettings s = c.CommaLocale ? Comma() : Point();
    const TMoney m = Parsed(c.Text, s);
    EXPECT_EQ(m.Scaled(), c.Scaled);
    EXPECT_EQ(m.Text(s), c.Shown);
  }
  // Misplaced separators, exponents, hex and blanks inside are refused, not read in part; the last
  // text has plain digits but exceeds the range.
  for (std::u16string_view bad :
       {u"abc", u"", u"  ", u"-", u"1.2.3", u"1,,000", u"12,", u"1e5", u"0x10", u"1 000", u"99999999999999999"})
    EXPECT_FALSE(TMoney::Parse(bad, Point()).has_value()) << std::string(bad.begin(), bad.end());
  // The range's ends are amounts; one past is not.
  EXPECT_EQ(Parsed(u"-922337203685477.5808").Scaled(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(Parsed(u"922337203685477.5807").Scaled(), std::numeric_limits<int64_t>::max());
  EXPECT_FALSE(TMoney::Parse(u"922337203685477.5808", Point()).has_value());
  // The lowest value has no positive counterpart in 64 bits, so its text cannot be made by
  // negating it first.
  EXPECT_EQ(TMoney::FromScaled(std::numeric_limits<int64_t>::min()).Text(Point()), u"-922,337,203,685,477.58");
}

TEST(Money, ArithmeticIsExactAndRaisesBeyondTheRange) {
  EXPECT_EQ((Parsed(u"0.30") - Parsed(u"0.10") - Parsed(u"0.20")).Text(Point()), u"0.00");
  EXPECT_TRUE((Parsed(u"0.30") - Parsed(u"0.10") - Parsed(u"0.20")).IsZero());
  // A double gives 2.67 here: 10.70 x 0.25 is 2.675 exactly.
  EXPECT_EQ(Parsed(u"10.70").Times(0.25).Text(Point()), u"2.68");
  EXPECT_EQ(Parsed(u"100").Times(0.85).Text(Point()), u"85.00");
  // Half to even on the ten-thousandths: 0.0001 x 0.5 and 0.0003 x 0.5.
  EXPECT_EQ(TMoney::FromScaled(1).Times(0.5).Scaled(), 0);
  // 3 x 0.5 is 1.5 and goes up to the even 2, while 1 x 0.5 is 0.5 and goes down to the even 0.
  EXPECT_EQ(TMoney::FromScaled(3).Times(0.5).Scaled(), 2);

  TMoney sum;
  // Each 0.10 is 1000 units, so 10,000 of them give 10,000,000 units, exactly 1,000.00.
  for (int i = 0; i < 10000; ++i) sum += Parsed(u"0.10");
  EXPECT_EQ(sum, Parsed(u"1000"));
  EXPECT_EQ(sum.Text(Point()), u"1,000.00");

  const TMoney top = TMoney::FromScaled(std::numeric_limits<int64_t>::max());
  EXPECT_THROW(top + TMoney::FromScaled(1), platform::EIntOverflow);
  // The range reaches one further below zero than above, so -top minus 1 would still fit and minus
  // 2 is the first to raise.
  EXPECT_THROW(-top - TMoney::FromScaled(2), platform::EIntOverflow);
  EXPECT_THROW(-TMoney::FromScaled(std::numeric_limits<int64_t>::min()), platform::EIntOverflow);
  // Times raises EOverflow, not the EIntOverflow of the sums; a rate that is no number raises it
  // too.
  EXPECT_THROW(top.Times(2.0), platform::EOverflow);
  EXPECT_THROW(Parsed(u"1").Times(std::numeric_limits<double>::quiet_NaN()), platform::EOverflow);
}

// The fixed seed repeats the same engine output on each run. The sum stays within 100,000 x
// 500,000 cents, far inside 64 bits even after the factor 100 from cents to ten-thousandths, so
// the plain integer is a sound reference.
TEST(Money, ManyRandomCentsSumToTheExactTotal) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int64_t> cents(-500000, 500000);
  int64_t exact = 0;
  TMoney sum;
  for (int i = 0; i < 100000; ++i) {
    const int64_t c = cents(random);
    exact += c;
    sum += TMoney::FromCents(c);
  }
  EXPECT_EQ(sum.Scaled(), exact * 100);
}

}  // namespace
}  // namespace dovra

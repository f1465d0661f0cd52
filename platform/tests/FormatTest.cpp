/*
 * Pins the exact text that Format and FloatToText give for fixed inputs, then the locale name
 * picked from environment variables. Format cases that expect text go through F, whose UTF-8
 * result compares with narrow literals; those that expect an exception call Format directly. F
 * passes no settings, so its cases rely on a decimal point and a comma between thousands, while
 * the FloatToText cases bring their own TFormatSettings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/LocaleSettings.h"

namespace platform {
namespace {

std::string F(std::u16string_view fmt, std::initializer_list<FormatArg> args) {
  return Utf16ToUtf8(Format(fmt, args));
}

TEST(Format, Integers) {
  EXPECT_EQ(F(u"%d", {42}), "42");
  // Precision is a minimum number of digits and doesn't count the sign, so -7 at 5 gives a minus
  // and five digits.
  EXPECT_EQ(F(u"%.5d", {-7}), "-00007");
  EXPECT_EQ(F(u"%.5d", {12}), "00012");
  EXPECT_EQ(F(u"%.5d", {123456}), "123456");
  EXPECT_EQ(F(u"%5d|%-5d|", {42, 42}), "   42|42   |");
  EXPECT_EQ(F(u"%d", {int64_t{-9223372036854775807LL - 1}}), "-9223372036854775808");
  EXPECT_EQ(F(u"%d", {uint32_t{4294967295u}}), "4294967295");
  // The argument's width decides the wrap: -1 as int gives 2^32 - 1, as int64_t 2^64 - 1.
  EXPECT_EQ(F(u"%u", {-1}), "4294967295");
  EXPECT_EQ(F(u"%u", {int64_t{-1}}), "18446744073709551615");
  EXPECT_EQ(F(u"%x", {255}), "FF");
  EXPECT_EQ(F(u"%.8x", {0xACCEACCEu}), "ACCEACCE");
  EXPECT_EQ(F(u"%x", {-1}), "FFFFFFFF");
  EXPECT_EQ(F(u"%*d", {6, 7}), "     7");
  EXPECT_EQ(F(u"%.*d", {3, 7}), "007");
}

TEST(Format, Floats) {
  EXPECT_EQ(F(u"%f", {1.5}), "1.50");
  EXPECT_EQ(F(u"%.3f", {2.0}), "2.000");
  EXPECT_EQ(F(u"%.0f", {2.5}), "3");  // half away from zero on the decimal digits
  EXPECT_EQ(F(u"%.2f", {0.125}), "0.13");
  // A value that rounds to zero loses its minus sign.
  EXPECT_EQ(F(u"%.2f", {-0.001}), "0.00");
  EXPECT_EQ(F(u"%f", {-1234.567}), "-1234.57");
  EXPECT_EQ(F(u"%n", {1234567.891}), "1,234,567.89");
  EXPECT_EQ(F(u"%e", {1.0}), "1.00000000000000E+000");
  EXPECT_EQ(F(u"%.3e", {-12345.0}), "-1.23E+004");
  EXPECT_EQ(F(u"%g", {1.5}), "1.5");
  EXPECT_EQ(F(u"%g", {100.0}), "100");
  EXPECT_EQ(F(u"%g", {0.0001}), "0.0001");
  EXPECT_EQ(F(u"%g", {0.00001}), "1E-005");
  // The sum is 0.30000000000000004 as a double, so this fails if %g shows all 17 digits.
  EXPECT_EQ(F(u"%g", {0.1 + 0.2}), "0.3");
  EXPECT_EQ(F(u"%g", {0.0}), "0");
  EXPECT_EQ(F(u"%f", {std::numeric_limits<double>::infinity()}), "INF");
  EXPECT_EQ(F(u"%f", {std::nan("")}), "NAN");
}

TEST(Format, Strings) {
  EXPECT_EQ(F(u"Sequence '%s' overflow", {u"S1"}), "Sequence 'S1' overflow");
  EXPECT_EQ(F(u"[%5s][%-5s][%.2s]", {u"ab", u"ab", u"abcdef"}), "[   ab][ab   ][ab]");
  EXPECT_EQ(F(u"%s", {"caf\xc3\xa9"}), "caf\xc3\xa9");
  EXPECT_EQ(F(u"%s%%", {std::string("50")}), "50%");
  // An index also moves the position for what follows: %1 takes b, %0 takes a, and the plain %s
  // goes on with argument 1, b again.
  EXPECT_EQ(F(u"%1:s %0:s %s", {u"a", u"b", u"c"}), "b a b");
  EXPECT_EQ(F(u"no args", {}), "no args");
  EXPECT_EQ(F(u"%d", {1, 2, 3}), "1");  // extra arguments are ignored
}

TEST(Format, ErrorsAreConvertErrors) {
  try {
    Format(u"%s and %s", {u"one"});
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "No argument for format '%s and %s'");
  }
  try {
    Format(u"%d", {1.5});
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
  }
  // The argument's kind must fit the specifier: an integer is not widened for %f nor turned into
  // text for %s.
  EXPECT_THROW(Format(u"%f", {1}), EConvertError);
  EXPECT_THROW(Format(u"%s", {1}), EConvertError);
  EXPECT_THROW(Format(u"%d", {true}), EConvertError);
  EXPECT_THROW(Format(u"%q", {1}), EConvertError);
  EXPECT_THROW(Format(u"100%", {}), EConvertError);
}

TEST(FloatToText, SettingsDecideSeparators) {
  TFormatSettings fs;
  fs.DecimalSeparator = u',';
  fs.ThousandSeparator = u'.';
  EXPECT_EQ(Utf16ToUtf8(FloatToText(1.5, TFloatFormat::ffGeneral, 15, 0, fs)), "1,5");
  EXPECT_EQ(Utf16ToUtf8(FloatToText(1234567.5, TFloatFormat::ffNumber, 18, 2, fs)), "1.234.567,50");
  EXPECT_EQ(Utf16ToUtf8(FloatToText(1e20, TFloatFormat::ffGeneral, 15, 0, fs)), "1E20");
  EXPECT_EQ(Utf16ToUtf8(FloatToText(1.5e-7, TFloatFormat::ffGeneral, 15, 0, fs)), "1,5E-7");
  fs.CurrencyString = u"\u20ac";
  fs.CurrencyFormat = 3;
  fs.NegCurrFormat = 8;
  EXPECT_EQ(Utf16ToUtf8(FloatToText(-12.5, TFloatFormat::ffCurrency, 18, 2, fs)), "-12,50 \xe2\x82\xac");
}

TEST(FloatToText, DecimalDigits) {
  TFloatRec r = FloatToDecimal(123.456, 15, 9999);
  EXPECT_EQ(r.Digits, "123456");
  EXPECT_EQ(r.Exponent, 3);
  // The value reads as 0.Digits times ten to the Exponent: 0.006 at two decimals rounds to 0.01,
  // which is 0.1 * 10^-1.
  r = FloatToDecimal(0.006, 18, 2);
  EXPECT_EQ(r.Digits, "1");
  EXPECT_EQ(r.Exponent, -1);
  // Rounding to three digits carries through every nine to 10.0; trailing zeros are dropped, and
  // the exponent rises from 1 to 2.
  r = FloatToDecimal(9.999, 3, 9999);
  EXPECT_EQ(r.Digits, "1");
  EXPECT_EQ(r.Exponent, 2);
}

}  // namespace
}  // namespace platform

// A first value of "C" settles the search, so de_DE behind it is not used. A modifier is cut like
// a code set: sr_RS@latin gives sr_RS.
TEST(LocaleNameFromEnvironment, FirstSetVariableWithoutCodeSet) {
  const struct {
    const char* first;  // nullptr: unset
    const char* second;
    const char* want;
  } cases[] = {
      {nullptr, nullptr, ""}, {nullptr, "de_DE.UTF-8", "de_DE"},
      {"", "fr_FR", "fr_FR"}, {"sr_RS@latin", "de_DE", "sr_RS"},
      {"C", "de_DE", ""},     {"POSIX.UTF-8", nullptr, ""},
  };
  for (const auto& c : cases) {
    // Both variables are set or cleared for each row, so that no value stays from the row before.
    for (auto [name, value] : {std::pair{"DOVRA_TEST_LOCALE_1", c.first}, std::pair{"DOVRA_TEST_LOCALE_2", c.second}}) {
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
    EXPECT_EQ(platform::LocaleNameFromEnvironment({"DOVRA_TEST_LOCALE_1", "DOVRA_TEST_LOCALE_2"}), c.want)
        << (c.first ? c.first : "(unset)") << " / " << (c.second ? c.second : "(unset)");
  }
  unsetenv("DOVRA_TEST_LOCALE_1");
  unsetenv("DOVRA_TEST_LOCALE_2");
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/rtl/Convert.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/Random.h"

namespace platform {
namespace {

TFormatSettings Comma() {
  TFormatSettings fs;
  fs.DecimalSeparator = u',';
  fs.ThousandSeparator = u'.';
  return fs;
}

TEST(Convert, Integers) {
  struct Case {
    const char16_t* text;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {
      {u"12", true, 12},
      {u"-12", true, -12},
      {u"+7", true, 7},
      {u"  42", true, 42},
      {u"2147483647", true, INT32_MAX},
      {u"-2147483648", true, INT32_MIN},
      {u"2147483648", false, 0},
      {u"$FF", true, 255},
      {u"0x10", true, 16},
      {u"$FFFFFFFF", true, -1},
      {u"", false, 0},
      {u"-", false, 0},
      {u"12a", false, 0},
      {u"1 2", false, 0},
      {u"42 ", false, 0},
      {u"1.5", false, 0},
  };
  for (const Case& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
  int64_t big = 0;
  EXPECT_TRUE(TryStrToInt64(u"-9223372036854775808", big));
  EXPECT_EQ(big, INT64_MIN);
  EXPECT_FALSE(TryStrToInt64(u"9223372036854775808", big));
  try {
    StrToInt(u"abc");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'abc' is not a valid integer value");
  }
}

TEST(Convert, FloatsUseTheGivenSeparator) {
  long double v = 0;
  EXPECT_TRUE(TryStrToFloat(u"1.5", v, TFormatSettings::Invariant()));
  EXPECT_EQ(v, 1.5L);
  EXPECT_FALSE(TryStrToFloat(u"1.5", v, Comma()));
  EXPECT_TRUE(TryStrToFloat(u"1,5", v, Comma()));
  EXPECT_EQ(v, 1.5L);
  EXPECT_TRUE(TryStrToFloat(u" -2.5E3 ", v, TFormatSettings::Invariant()));
  EXPECT_EQ(v, -2500.0L);
  EXPECT_TRUE(TryStrToFloat(u".5", v, TFormatSettings::Invariant()));
  EXPECT_EQ(v, 0.5L);
  for (const char16_t* bad : {u"", u".", u"1e", u"1,000.5", u"abc", u"1e99999", u"NAN", u"1.5x"})
    EXPECT_FALSE(TryStrToFloat(bad, v, TFormatSettings::Invariant()));
  EXPECT_TRUE(TryStrToFloat(u"1e-99999", v, TFormatSettings::Invariant()));
  EXPECT_EQ(v, 0.0L);
  EXPECT_THROW(StrToFloat(u"x", TFormatSettings::Invariant()), EConvertError);
}

TEST(Convert, Currency) {
  double v = 0;
  EXPECT_TRUE(TryStrToCurr(u"1,23456", v, Comma()));
  EXPECT_EQ(v, 1.2346);
  EXPECT_TRUE(TryStrToCurr(u"-7.00004", v, TFormatSettings::Invariant()));
  EXPECT_EQ(v, -7.0);
  EXPECT_FALSE(TryStrToCurr(u"1e16", v, TFormatSettings::Invariant()));
  EXPECT_EQ(CurrToStr(1.5, Comma()), u"1,5");
  EXPECT_EQ(CurrToStr(-1234.56789, TFormatSettings::Invariant()), u"-1234.5679");
  EXPECT_EQ(CurrToStr(3, TFormatSettings::Invariant()), u"3");
  EXPECT_EQ(CurrToStr(0.00004, TFormatSettings::Invariant()), u"0");
  EXPECT_THROW(CurrToStr(1e16, TFormatSettings::Invariant()), EOverflow);
  EXPECT_EQ(FloatToStr(1.5, Comma()), u"1,5");
  EXPECT_EQ(FloatToStr(0.1L, TFormatSettings::Invariant()), u"0.1");
}

TEST(Convert, TrimAndReplaceAll) {
  EXPECT_EQ(Trim(u" \t Anna \r\n"), u"Anna");
  EXPECT_EQ(Trim(u"\u00A0Anna"), u"\u00A0Anna");  // a no-break space is no blank
  EXPECT_EQ(Trim(u"   "), u"");
  EXPECT_EQ(ReplaceAll(u"&Save && &Close", u"&", u""), u"Save  Close");
  EXPECT_EQ(ReplaceAll(u"Lock ... ...", u"...", u""), u"Lock  ");
  EXPECT_EQ(ReplaceAll(u"aaa", u"aa", u"b"), u"ba");
  EXPECT_EQ(ReplaceAll(u"abc", u"", u"x"), u"abc");
}

TEST(Extended, TenByteForm) {
  struct Case {
    long double value;
    uint8_t bytes[10];
  };
  // The x87 80-bit layout, significand first.
  const Case cases[] = {
      {1.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {-2.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
      {0.0L, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {3.0L, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x40}},
      {INFINITY, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    uint8_t out[10];
    ExtendedToBytes(c.value, out);
    EXPECT_EQ(0, std::memcmp(out, c.bytes, 10)) << static_cast<double>(c.value);
    EXPECT_EQ(ExtendedFromBytes(c.bytes), c.value);
  }
  // Pi's pattern 4000 C90FDAA2 2168C235.
  const uint8_t pi[10] = {0x35, 0xC2, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0xC9, 0x00, 0x40};
  EXPECT_NEAR(static_cast<double>(ExtendedFromBytes(pi)), 3.14159265358979, 1e-14);
  for (long double v : {0.1L, -123456.789L, 1e-4000L, 1e4000L, 5e-4950L}) {
    uint8_t out[10];
    ExtendedToBytes(v, out);
    EXPECT_EQ(ExtendedFromBytes(out), v);
  }
  uint8_t nan[10];
  ExtendedToBytes(NAN, nan);
  EXPECT_TRUE(std::isnan(ExtendedFromBytes(nan)));
}

TEST(Random, SequenceAndRanges) {
  SetRandSeed(0);
  EXPECT_EQ(Random(100), 0);  // seed 1 -> (1 * 100) >> 32
  EXPECT_EQ(RandSeed(), 1u);
  SetRandSeed(12345);
  for (int i = 0; i < 1000; ++i) {
    const int32_t r = Random(10);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 10);
    const double f = Random();
    EXPECT_GE(f, 0.0);
    EXPECT_LT(f, 1.0);
  }
  EXPECT_EQ(Random(0), 0);
}

}  // namespace
}  // namespace platform

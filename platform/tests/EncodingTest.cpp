#include <gtest/gtest.h>

#include "platform/rtl/Encoding.h"

namespace platform {
namespace {

TEST(Encoding, Utf8RoundTrip) {
  const std::string s = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // a é € 😀
  const std::u16string w = Utf8ToUtf16(s);
  EXPECT_EQ(w, u"a\u00e9\u20ac\U0001F600");
  EXPECT_EQ(Utf16ToUtf8(w), s);
}

TEST(Encoding, MalformedUtf8) {
  EXPECT_EQ(Utf8ToUtf16("a\xff"
                        "b"),
            u"a\ufffd"
            "b");
  EXPECT_EQ(Utf8ToUtf16("\xc3"), u"\ufffd");
  EXPECT_FALSE(Utf8ToUtf16Strict("\xc0\x80").has_value());      // overlong
  EXPECT_FALSE(Utf8ToUtf16Strict("\xed\xa0\x80").has_value());  // surrogate
  EXPECT_TRUE(Utf8ToUtf16Strict("ok").has_value());
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xd800')), "\xef\xbf\xbd");
}

TEST(Encoding, Windows1252) {
  EXPECT_EQ(AnsiToWide("\x80\x9f\xe9"), u"\u20ac\u0178\u00e9");
  EXPECT_EQ(WideToAnsi(u"\u20ac\u0178\u00e9"), "\x80\x9f\xe9");
  EXPECT_EQ(WideToAnsi(u"\u4e2d"), "?");
  EXPECT_EQ(WideToAnsi(u"\U0001F600"), "?");
  EXPECT_FALSE(WideToAnsiStrict(u"\u4e2d").has_value());
  EXPECT_EQ(*WideToAnsiStrict(u"caf\u00e9"), "caf\xe9");
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(WideToAnsi(AnsiToWide(one)), one) << b;
  }
}

TEST(Encoding, SimpleUpperCase) {
  EXPECT_EQ(UpperCaseWide(u"caf\u00e9 stra\u00dfe"), u"CAF\u00c9 STRA\u00dfE");
  EXPECT_EQ(UpperCaseAnsi("caf\xe9 \xff"), "CAF\xc9 \x9f");  // ÿ becomes Ÿ, which the code page has
  EXPECT_EQ(UpperCaseAnsi("\xb5"), "\xb5");                  // µ upper-cases outside the code page: kept
  EXPECT_EQ(LowerCaseWide(u"ABC\u00c9"), u"abc\u00e9");
  // ASCII takes a path of its own: only its letters change, and the
  // characters next to it still go through the full mapping.
  for (char16_t c = 0; c < 0x80; ++c) {
    const bool lower = c >= u'a' && c <= u'z';
    const bool upper = c >= u'A' && c <= u'Z';
    EXPECT_EQ(UpperCaseWideChar(c), lower ? c - 0x20 : c) << static_cast<int>(c);
    EXPECT_EQ(LowerCaseWide(std::u16string(1, c)), std::u16string(1, upper ? c + 0x20 : c)) << static_cast<int>(c);
  }
  EXPECT_EQ(UpperCaseWide(u"\u0131\u00ff\u0101"), u"I\u0178\u0100");
}

TEST(Encoding, AnsiTextsEqualIgnoringCase) {
  // The same answer as comparing the upper-cased UTF-16 forms, for every
  // pair of bytes, alone and inside longer names.
  const auto slow = [](const std::string& a, const std::string& b) {
    return UpperCaseWide(AnsiToWide(a)) == UpperCaseWide(AnsiToWide(b));
  };
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 256; ++y) {
      const std::string a(1, static_cast<char>(x));
      const std::string b(1, static_cast<char>(y));
      ASSERT_EQ(SameAnsiTextIgnoringCase(a, b), slow(a, b)) << x << " " << y;
      ASSERT_EQ(SameAnsiTextIgnoringCase("db" + a + "1", "DB" + b + "1"), slow("db" + a + "1", "DB" + b + "1"))
          << x << " " << y;
    }
  }
  EXPECT_TRUE(SameAnsiTextIgnoringCase("Caf\xe9 \xff", "CAF\xc9 \x9f"));
  EXPECT_FALSE(SameAnsiTextIgnoringCase("main", "mains"));
  EXPECT_FALSE(SameAnsiTextIgnoringCase("", "a"));
  EXPECT_TRUE(SameAnsiTextIgnoringCase("", ""));
}

}  // namespace
}  // namespace platform

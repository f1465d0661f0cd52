// Checksums, name comparison, text formats and the protection base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container/CFSProtection.h"
#include "container/CFSStringFormats.h"
#include "container/CFSUtil.h"
#include "container/tests/TempDir.h"
#include "engine/foundation/DVECollation.h"

namespace cfs {
namespace {

TEST(Checksums, KnownAnswers) {
  // CRC-16/ARC and CRC-32 check values of the catalogue of parametrised CRCs.
  EXPECT_EQ(CRC16Update(0, "123456789", 9), 0xBB3D);
  EXPECT_EQ(~CRC32Update(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(CRC32Update(0, "123456789", 9), 0x2DFD2D88u);  // no inversion inside
  // Continuing over pieces equals one run; nothing to do keeps the value.
  EXPECT_EQ(CRC16Update(CRC16Update(0, "1234", 4), "56789", 5), 0xBB3D);
  EXPECT_EQ(CRC16Update(0x1234, nullptr, 9), 0x1234);
  EXPECT_EQ(CRC16Update(0x1234, "1", 0), 0x1234);
  EXPECT_EQ(CRC32Update(0x1234, nullptr, 9), 0x1234u);
  EXPECT_TRUE(LibraryCheckPassed());
}

TEST(Checksums, ChecksumByType) {
  const uint8_t data[7] = {1, 2, 3, 4, 0x10, 0x20, 0x30};
  EXPECT_EQ(CalcCRC(data, 7, kCrcTypeWordXor), 0x04030201u);  // the trailing 3 bytes do not count
  EXPECT_EQ(CalcCRC(data, 3, kCrcTypeWordXor), 0u);
  const uint8_t words[8] = {1, 2, 3, 4, 0x10, 0x20, 0x30, 0x40};
  EXPECT_EQ(CalcCRC(words, 8, kCrcTypeWordXor), 0x04030201u ^ 0x40302010u);
  EXPECT_EQ(CalcCRC("123456789", 9, kCrcTypeCRC16), 0xBB3Du);
  EXPECT_EQ(CalcCRC(data, 7, 2), 0u);
  EXPECT_TRUE(CheckCRC("123456789", 9, kCrcTypeCRC16, 0xBB3D));
  EXPECT_FALSE(CheckCRC("123456789", 9, kCrcTypeCRC16, 0xBB3E));
  EXPECT_FALSE(CheckCRC(words, 8, kCrcTypeWordXor, 0));
  EXPECT_TRUE(CheckCRC(data, 7, 2, 0xDEADBEEF));  // unknown type: not checked
}

TEST(ByteRoutines, ScrambleAndRotate) {
  uint8_t one[1] = {0};
  const int32_t v = ScrambleBytes(7, one, 1);
  EXPECT_EQ(static_cast<uint32_t>(v), 7u * 134775813u + 1u);
  EXPECT_EQ(one[0], static_cast<uint32_t>(v) >> 24);
  EXPECT_EQ(ScrambleBytes(7, nullptr, 5), 7);
  EXPECT_EQ(ScrambleBytes(7, one, 0), 7);
  // Every byte depends on the earlier ones.
  uint8_t a[4] = {1, 2, 3, 4}, b[4] = {9, 2, 3, 4};
  ScrambleBytes(0, a, 4);
  ScrambleBytes(0, b, 4);
  EXPECT_NE(a[3], b[3]);
  EXPECT_EQ(RotateLeft32(0x80000001u, 33), 0x00000003u);
  EXPECT_EQ(RotateRight32(0x80000001u, 1), 0xC0000000u);
  EXPECT_EQ(ByteSwap32(0x11223344u), 0x44332211u);
  EXPECT_LT(CompareBytes("\x01\x80", "\x01\xFF", 2), 0);
  EXPECT_EQ(CompareBytes("ab", "ac", 1), 0);
}

TEST(ByteRoutines, LineBreaks) {
  EXPECT_EQ(BreakLines("abcdef", 2), "ab\r\ncd\r\nef\r\n");
  EXPECT_EQ(BreakLines("abcde", 2), "ab\r\ncd\r\ne");
  EXPECT_EQ(BreakLines("abc", 3), "abc");
  EXPECT_EQ(BreakLines("abc", 0), "abc");
  EXPECT_EQ(RemoveLineBreaks("ab\r\ncd\ne\r"), "abcde");
}

TEST(NameComparison, CaseInsensitiveInLocaleOrder) {
  dve::DVESetCollationLocale("en_US");
  EXPECT_EQ(CFSStrIComp("abc", "ABC"), 0);
  EXPECT_EQ(CFSStrIComp("caf\xe9.jpg", "CAF\xc9.JPG"), 0);  // Windows-1252 e acute
  EXPECT_GT(CFSStrIComp("abc", nullptr), 0);
  EXPECT_LT(CFSStrIComp(nullptr, "abc"), 0);
  EXPECT_EQ(CFSStrIComp(nullptr, ""), 0);
  EXPECT_EQ(CFSStrIComp(nullptr, nullptr), 0);
  EXPECT_LT(CFSStrIComp("a", "b"), 0);
  EXPECT_LT(CFSStrIComp("a", "B"), 0);
  EXPECT_LT(CFSStrIComp("ab", "abc"), 0);
  EXPECT_GT(CFSStrIComp("Abd", "abc"), 0);
  // The locale's order, not the byte order: e acute sorts between e and f.
  EXPECT_LT(CFSStrIComp("e", "\xe9"), 0);
  EXPECT_LT(CFSStrIComp("\xe9", "f"), 0);
}

TEST(StringFormats, Encoding) {
  EXPECT_EQ(BinaryToText("abc", fmtHEX), "616263");
  EXPECT_EQ(BinaryToText("abc", fmtHEXL), "616263");
  EXPECT_EQ(BinaryToText("\xAB\xCD", fmtHEX), "ABCD");
  EXPECT_EQ(BinaryToText("\xAB\xCD", fmtHEXL), "abcd");
  EXPECT_EQ(BinaryToText("abc", fmtMIME64), "YWJj");
  EXPECT_EQ(BinaryToText("ab", fmtMIME64), "YWI=");
  EXPECT_EQ(BinaryToText("a", fmtMIME64), "YQ==");
  EXPECT_EQ(BinaryToText("abc", fmtCOPY), "abc");
  EXPECT_EQ(BinaryToText("abc", fmtUU), "#86)C");  // as classic uuencode writes it
  EXPECT_EQ(BinaryToText("abc", fmtNONE), "");
  EXPECT_EQ(BinaryToText(nullptr, 3, fmtHEX), "");
  EXPECT_EQ(BinaryToText("abc", -1, fmtHEX), "616263");  // zero-terminated length
  EXPECT_EQ(BinaryToText("abc", fmtDEFAULT), BinaryToText("abc", kDefaultStringFormat));
  try {
    BinaryToText("abc", 5);
    FAIL();
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "String Format \"5\" not exists.");
  }
}

TEST(StringFormats, HexDecoding) {
  struct Case {
    const char* text;
    int32_t format;
    std::string bytes;
  };
  const Case cases[] = {
      {"$1F", fmtHEX, "\x1F"},        {"0x1F", fmtHEX, "\x1F"},   // x is upper-cased to the prefix X
      {"$1F 2A", fmtHEX, "\x1F\x2A"}, {"1F 2A", fmtHEX, "\x2A"},  // the first blank discards what came before it
      {"1F2", fmtHEX, "\x1F"},                                    // a final lone nibble is dropped
      {"ab", fmtHEX, "\xAB"},         {"(ab)", fmtHEX, "\xAB"},
      {"ab", fmtHEXL, "\xAB"},        {"1AB2", fmtHEXL, "\x12"},  // upper-case letters are separators here
  };
  for (const Case& c : cases) EXPECT_EQ(TextToBinary(c.text, c.format), c.bytes) << c.text;
  try {
    TextToBinary("1G", fmtHEX);
    FAIL();
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "Input is not an valid Hexadecimal Format.");
  }
}

TEST(StringFormats, MimeDecoding) {
  EXPECT_EQ(TextToBinary("YWJj", fmtMIME64), "abc");
  EXPECT_EQ(TextToBinary("YQ", fmtMIME64), "a");  // padding added
  EXPECT_EQ(TextToBinary("YQ==", fmtMIME64), "a");
  EXPECT_EQ(TextToBinary("YW\r\nJj", fmtMIME64), "abc");
  EXPECT_THROW(TextToBinary("YW.j", fmtMIME64), EStringFormat);
}

TEST(StringFormats, RoundTripsEveryLength) {
  std::string data;
  for (int i = 0; i < 140; ++i) data.push_back(static_cast<char>(i * 37 + 11));
  for (int32_t format : {fmtCOPY, fmtHEX, fmtHEXL, fmtMIME64, fmtUU, fmtXX})
    for (size_t n = 1; n <= data.size(); ++n) {
      const std::string bytes = data.substr(0, n);
      const std::string text = BinaryToText(bytes, format);
      ASSERT_EQ(TextToBinary(text, format), bytes) << format << " " << n;
    }
}

TEST(StringFormats, UULinesAndErrors) {
  // 46 bytes make a full line of 45 and one of 1; a line break between
  // lines is accepted.
  const std::string data(46, 'x');
  const std::string text = BinaryToText(data, fmtUU);
  EXPECT_EQ(text[0], 'M');   // 45
  EXPECT_EQ(text[61], '!');  // 1
  const std::string broken = text.substr(0, 61) + "\r\n" + text.substr(61);
  EXPECT_EQ(TextToBinary(broken, fmtUU), data);
  try {
    TextToBinary("N" + std::string(64, 'A'), fmtUU);  // length 46
    FAIL();
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "Input is not an valid UU Coding Format.");
  }
  EXPECT_THROW(TextToBinary("#86", fmtUU), EStringFormat);    // ends inside a line
  EXPECT_THROW(TextToBinary("#86)~", fmtXX), EStringFormat);  // outside the alphabet
}

TEST(StringFormats, Registry) {
  EXPECT_EQ(FindStringFormat(fmtMIME64), &TStringFormat_MIME64::Instance());
  EXPECT_EQ(FindStringFormat(5), nullptr);
  EXPECT_EQ(TStringFormat_XX::Instance().Name(), "XX Coding");
  // A format with a registered identifier replaces the registered one.
  RegisterStringFormats({&TStringFormat_HEX::Instance()});
  EXPECT_EQ(FindStringFormat(fmtHEX), &TStringFormat_HEX::Instance());
}

// Exclusive-or with a fixed byte; counts the coding steps it sees.
class XorProtection : public TProtection {
 public:
  using TProtection::TProtection;
  void BeginCoding(TPAction a) override {
    ++begins;
    TProtection::BeginCoding(a);
  }
  void EndCoding(TPAction a) override {
    ++ends;
    TProtection::EndCoding(a);
  }
  void CodeBlock(void* buffer, int32_t size, TPAction a) override {
    TProtection::CodeBlock(buffer, size, a);
    if (fail) throw EProtection("failed");
    auto* p = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < size; ++i) p[i] ^= 0x5A;
    bytes += size;
  }
  std::string ClassName() const override { return "TXorProtection"; }
  int begins = 0, ends = 0, bytes = 0;
  bool fail = false;
};

TEST(Protection, CircularAttachmentIsRefused) {
  auto a = std::make_shared<XorProtection>();
  auto b = std::make_shared<XorProtection>();
  a->SetProtection(b);
  try {
    b->SetProtection(a);
    FAIL();
  } catch (const EProtection& e) {
    EXPECT_STREQ(e.what(), "Circular Protection detected, Protection Object is invalid.");
  }
  EXPECT_EQ(a->Protection(), b);
  EXPECT_EQ(b->Protection(), nullptr);
  EXPECT_THROW(a->SetProtection(a), EProtection);
  a->SetProtection(nullptr);  // breaks the cycle of references for the test's end
}

TEST(Protection, CodingForwardsAlongTheChain) {
  auto inner = std::make_shared<XorProtection>();
  XorProtection outer(inner);
  uint8_t buf[3] = {1, 2, 3};
  EXPECT_EQ(outer.CodeBuffer(buf, 3, paEncode), 3);
  EXPECT_EQ(buf[0], 1);  // coded twice
  EXPECT_EQ(inner->begins, 1);
  EXPECT_EQ(inner->ends, 1);
  // EndCoding still runs when coding raises.
  outer.fail = true;
  EXPECT_THROW(outer.CodeBuffer(buf, 3, paEncode), EProtection);
  EXPECT_EQ(outer.ends, 2);
  EXPECT_EQ(outer.Identity(), static_cast<uint16_t>(~CRC16Update(0x1234, "TXorProtection", 14)));
}

TEST(Protection, StreamsCodeInPlace) {
  XorProtection p;
  platform::TMemoryStream s;
  std::vector<uint8_t> data(10000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  s.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
  // The stream is at its end; -1 still codes all of it, from position 0.
  p.CodeStream(&s, nullptr, -1, paEncode);
  ASSERT_EQ(s.Size(), 10000);
  for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(s.Bytes()[i], data[i] ^ 0x5A);
  // paCalc reads and writes nothing.
  p.CodeStream(&s, nullptr, -1, paCalc);
  EXPECT_EQ(s.Bytes()[0], 0x5A);
  EXPECT_EQ(p.bytes, 20000);
}

TEST(Protection, FilesAreCodedInPlaceOnlyWhenBothNamesAreOneFile) {
  cfstest::TempDir dir;
  const auto write = [](const std::string& path, const std::string& bytes) {
    platform::TFileStream f(path, platform::fmCreate);
    f.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  };
  const std::string plain = "\x01\x02\x03";
  const std::string coded = "\x5B\x58\x59";
  XorProtection p;
  // Names that differ only in case are two files here: the source stays.
  write(dir / "a.bin", plain);
  p.CodeFile(dir / "a.bin", dir / "A.bin", paEncode);
  EXPECT_EQ(cfstest::ReadFileBytes(dir / "a.bin"), plain);
  EXPECT_EQ(cfstest::ReadFileBytes(dir / "A.bin"), coded);
  // One file by two names, or a blank destination: in place.
  p.CodeFile(dir / "a.bin", dir.Path() + "/./a.bin", paEncode);
  EXPECT_EQ(cfstest::ReadFileBytes(dir / "a.bin"), coded);
  p.CodeFile(dir / "a.bin", "  ", paEncode);
  EXPECT_EQ(cfstest::ReadFileBytes(dir / "a.bin"), plain);
  EXPECT_TRUE(CodesInPlace(dir / "x", dir / "x"));  // not there yet: the same name
  EXPECT_FALSE(CodesInPlace(dir / "x", dir / "y"));
}

TEST(Protection, Strings) {
  XorProtection p;
  for (TPAction a : {paEncode, paDecode, paScramble, paCalc, paWipe}) EXPECT_EQ(p.CodeAnsiString("", a, fmtHEX), "");
  EXPECT_EQ(p.CodeAnsiString("\x01\x02", paEncode, fmtHEX), "5B58");
  EXPECT_EQ(p.CodeAnsiString("5B58", paDecode, fmtHEX), "\x01\x02");
}

}  // namespace
}  // namespace cfs

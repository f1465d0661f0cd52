#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEConst.h"
#include "platform/rtl/Exceptions.h"

namespace dve {
namespace {

TEST(Checksums, CRC32HasNoInversion) {
  EXPECT_EQ(DVECalcCRC32(0, "abc", 3), 0xCA6598D0u);
  EXPECT_EQ(DVECalcCRC32(0xFFFFFFFFu, "abc", 3), 0xCADBBE3Du);
  EXPECT_EQ(~DVECalcCRC32(0xFFFFFFFFu, "abc", 3), 0x352441C2u);  // the zip CRC-32 of "abc"
  // Continues over pieces.
  EXPECT_EQ(DVECalcCRC32(DVECalcCRC32(0, "a", 1), "bc", 2), 0xCA6598D0u);
}

TEST(Checksums, CRC32EmptyInputKeepsRegister) {
  EXPECT_EQ(DVECalcCRC32(0x1234u, "abc", 0), 0x1234u);
  EXPECT_EQ(DVECalcCRC32(0x1234u, "abc", -5), 0x1234u);
  EXPECT_EQ(DVECalcCRC32(0x1234u, nullptr, 3), 0x1234u);
}

TEST(Checksums, WideNameChecksum) {
  EXPECT_EQ(DVECalcWideStringCRC(u"", true), 0u);
  EXPECT_EQ(DVECalcWideStringCRC(u"ABC", false), 0x2E4D55B9u);  // UTF-16LE bytes of "ABC"
  EXPECT_EQ(DVECalcWideStringCRC(u"abc", true), 0x2E4D55B9u);
  EXPECT_EQ(DVECalcWideStringCRC(u"Customers", true), DVECalcWideStringCRC(u"CUSTOMERS", false));
  EXPECT_NE(DVECalcWideStringCRC(u"Customers", false), DVECalcWideStringCRC(u"CUSTOMERS", false));
  // Long names (file paths) are summed over all their bytes, whatever
  // their length.
  for (const size_t length : {63u, 64u, 65u, 128u, 200u}) {
    std::u16string name;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < length; ++i) {
      const char16_t c = static_cast<char16_t>(u'a' + i % 26 + (i % 7 == 0 ? 0x3000 : 0));
      name += c;
      const char16_t upper = i % 7 == 0 ? c : static_cast<char16_t>(c - 0x20);
      bytes.push_back(static_cast<uint8_t>(upper & 0xFF));
      bytes.push_back(static_cast<uint8_t>(upper >> 8));
    }
    EXPECT_EQ(DVECalcWideStringCRC(name, true), DVECalcCRC32(0, bytes.data(), static_cast<int32_t>(bytes.size())))
        << length;
  }
}

TEST(Checksums, UpperCasingIsOneToOne) {
  // é upper-cases to É; the German sharp s stays one character.
  EXPECT_EQ(DVECalcWideStringCRC(u"caf\u00e9", true), DVECalcWideStringCRC(u"CAF\u00c9", false));
  EXPECT_EQ(DVECalcWideStringCRC(u"stra\u00dfe", true), DVECalcWideStringCRC(u"STRA\u00dfE", false));
  EXPECT_NE(DVECalcWideStringCRC(u"stra\u00dfe", true), DVECalcWideStringCRC(u"STRASSE", false));
  // The same for ANSI texts through Windows-1252.
  EXPECT_EQ(DVECalcAnsiStringCRC("caf\xe9", true), DVECalcAnsiStringCRC("CAF\xc9", false));
  EXPECT_EQ(DVECalcAnsiStringCRC("stra\xdf"
                                 "e",
                                 true),
            DVECalcAnsiStringCRC("STRA\xdf"
                                 "E",
                                 false));
  EXPECT_EQ(DVECalcAnsiStringCRC("abc", false), 0xCA6598D0u);
  EXPECT_EQ(DVECalcAnsiStringCRC("", true), 0u);
}

TEST(Keywords, OneListGivesNumbersTextsAndChecksums) {
  EXPECT_EQ(DVEReservedWords[0], u"ABSOLUTE");
  EXPECT_EQ(DVEReservedWords[kDVEReservedWordCount - 1], u"DIV");
  EXPECT_EQ(DVEGetReservedWordText(rwEND_EXEC), u"END-EXEC");
  EXPECT_EQ(DVEGetReservedWordText(rwNAnsiChar), u"NCHAR");
  EXPECT_EQ(DVEGetReservedWordText(rwLAST_AUTOINC), u"LASTAUTOINC");
  EXPECT_EQ(static_cast<int>(rwNone), 379);
  EXPECT_THROW(DVEGetReservedWordText(rwNone), platform::ERangeError);
  // The checksums are made at compile time; they must be the run-time
  // checksum of the text, which is stored upper case.
  for (int i = 0; i < kDVEReservedWordCount; ++i) {
    EXPECT_EQ(DVEReservedWordCRCs[i], DVECalcWideStringCRC(DVEReservedWords[i], false)) << i;
    EXPECT_EQ(DVEReservedWordCRCs[i], DVECalcWideStringCRC(DVEReservedWords[i], true)) << i;
  }
}

TEST(Keywords, RecognitionByChecksum) {
  EXPECT_EQ(DVEFindReservedWord(u"select"), rwSELECT);
  EXPECT_EQ(DVEFindReservedWord(u"SeLeCt"), rwSELECT);
  EXPECT_EQ(DVEFindReservedWord(u"SELECTX"), -1);
  EXPECT_EQ(DVEFindReservedWord(u"end-exec"), rwEND_EXEC);
  EXPECT_EQ(DVEFindReservedWord(u"div"), rwDIV);
  // Every word by its own text and in lower case; a prefix, a longer text
  // and the empty text are none.
  for (int i = 0; i < kDVEReservedWordCount; ++i) {
    const std::u16string word(DVEReservedWords[i]);
    std::u16string lower = word;
    for (char16_t& c : lower)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
    EXPECT_EQ(DVEFindReservedWord(word), i);
    EXPECT_EQ(DVEFindReservedWord(lower), i);
    EXPECT_EQ(DVEFindReservedWord(word + u"S" + word), -1);
  }
  EXPECT_EQ(DVEFindReservedWord(u"SELEC"), -1);
  EXPECT_EQ(DVEFindReservedWord(u""), -1);
  // Letters outside ASCII that upper-case to ASCII ones make the word too,
  // as the name folding says (dotless i, long s).
  EXPECT_EQ(DVEFindReservedWord(u"\u0131n"), rwIN);
  EXPECT_EQ(DVEFindReservedWord(u"\u017Felect"), rwSELECT);
}

TEST(Keywords, ChecksumAloneDoesNotMakeAWord) {
  // A name that shares DEFERRED's checksum is still a name.
  ASSERT_EQ(DVECalcWideStringCRC(u"ctutku", true), DVEReservedWordCRCs[rwDEFERRED]);
  EXPECT_EQ(DVEFindReservedWord(u"ctutku"), -1);
  EXPECT_EQ(DVEFindReservedWord(u"deferred"), rwDEFERRED);
}

TEST(Keywords, LastTableOperationNames) {
  EXPECT_EQ(DVELastTableOperationNames[ltoCreateTable], u"CREATE TABLE");
  EXPECT_EQ(DVELastTableOperationNames[ltoSetAutoInc], u"SET AUTO-INC VALUE");
  EXPECT_EQ(DVELastTableOperationNames[ltoCreateView], u"CREATE VIEW");
  EXPECT_EQ(DVEMaxLastTableOperationNameLength, 23);
}

}  // namespace
}  // namespace dve

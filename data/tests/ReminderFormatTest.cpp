// The reminder files' format as both programs share it, and the accent
// folding of web addresses.
#include <gtest/gtest.h>

#include "data/AccentFolding.h"
#include "data/ReminderFormat.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"

namespace dovra {
namespace {

using namespace reminder;

TEST(ReminderFormat, ARowWritesItsFieldsBetweenTheMarkersAndReadsBack) {
  const Fields row = {u"D-00000012",     u"Dentist", u"True", u"True",       u"20160502000000",
                      u"20160427000000", u"",        u"12",   u"May 2, 2016"};
  const std::u16string line = EncodeRow(1, row);
  EXPECT_EQ(line,
            u"1. /*1*/D-00000012/*2*/Dentist/*3*/True/*4*/True/*5*/20160502000000/*6*/20160427000000/*7*//*8*/12"
            u"/*9*/May 2, 2016/*10*/");
  Fields back;
  ASSERT_TRUE(DecodeRow(line, back));
  EXPECT_EQ(back, row);

  // A text cannot end its field or the line early.
  Fields odd = row;
  odd[1] = u"call /*3*/ now\r\nplease";
  ASSERT_TRUE(DecodeRow(EncodeRow(2, odd), back));
  EXPECT_EQ(back[1], u"call / *3*/ now  please");
  EXPECT_EQ(back[2], u"True");
  EXPECT_FALSE(DecodeRow(u"1. /*1*/a/*2*/b/*3*/c/*4*/d/*5*/e/*7*/f/*8*/g/*9*/h/*10*/", back));
}

TEST(ReminderFormat, FilesAreNamedByKindAndStampAndFramed) {
  EXPECT_EQ(FileName(Kind::Todo, u"20160430143005"), u"dvbg - todo - 20160430143005.txt");
  EXPECT_TRUE(IsFileOf(Kind::Todo, u"dvbg - todo - 20160430143005.txt"));
  EXPECT_FALSE(IsFileOf(Kind::Todo, u"dvbg - docs - 20160430143005.txt"));
  EXPECT_FALSE(IsFileOf(Kind::Todo, u"dvbg - todo - 20160430143005.txt~"));
  // With an empty third argument E reads 0 and no line stands between G and Y.
  const std::vector<std::u16string> lines = DetailFileLines(Kind::Medc, u"20160430143005", {}, u"medications");
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"A. Begin", u"B. dovra background", u"C. medc", u"D. 20160430143005",
                                                u"E. 0", u"F. medications", u"G. -----------------------------",
                                                u"Y. ------------------------------", u"Z. End"}));
  std::vector<std::u16string> read;
  std::string reason;
  const std::string bytes = EncodeFile(lines);
  // FF FE is the UTF-16 little-endian mark. The literal is split after \xFE because the A would
  // otherwise count as a further hex digit, and the length 6 is given because the text holds zero
  // bytes.
  EXPECT_EQ(bytes.substr(0, 6), std::string("\xFF\xFE"
                                            "A\0.\0",
                                            6));
  ASSERT_TRUE(DecodeFile(bytes, read, reason)) << reason;
  EXPECT_EQ(read, lines);
  EXPECT_FALSE(DecodeFile(std::string("\xFF\xFE\x00\xD8\x41\x00", 6), read, reason));  // a lone high surrogate
  // Without the two-byte mark the same content is refused.
  EXPECT_FALSE(DecodeFile(bytes.substr(2), read, reason));
}

TEST(ReminderFormat, StampsAreFourteenDigitsOfAValidDateAndTime) {
  const double when = platform::ComposeDateTime(platform::EncodeDate(2016, 4, 30), platform::EncodeTime(14, 30, 5, 0));
  EXPECT_EQ(Stamp(when), u"20160430143005");
  double back = 0;
  ASSERT_TRUE(ParseStamp(u"20160430143005", back));
  EXPECT_EQ(Stamp(back), u"20160430143005");
  // One fault each: thirteen digits, 31 February, hour 25, a letter among the digits, and no text
  // at all.
  for (const char16_t* bad : {u"2016043014300", u"20160231000000", u"20160430250000", u"2016x430143005", u""}) {
    EXPECT_FALSE(ParseStamp(bad, back)) << platform::Utf16ToUtf8(bad);
  }
  // Eight digits, the date alone, are accepted too and give midnight of that day.
  ASSERT_TRUE(ParseStamp(u"20160430", back));
  EXPECT_EQ(back, platform::EncodeDate(2016, 4, 30));
}

TEST(AccentFolding, ThirtyFiveLettersFoldOneForOneAndNoOthers) {
  EXPECT_EQ(CleanInputForAccents(u"\u00E0\u00E1\u00E2\u00C2\u00E4\u00C4\u00E3\u00E8\u00E9\u00EA\u00CA\u00EB"
                                 u"\u00CB\u00EC\u00ED\u00EE\u00CE\u00EF\u00CF\u00F2\u00F3\u00F4\u00D4\u00F6"
                                 u"\u00D6\u00F9\u00FA\u00FB\u00DB\u00FC\u00DC\u00DA\u00FD\u00E7\u00F1"),
            u"aaaAaAaeeeEeEiiiIiIoooOoOuuuUuUUycn");
  const std::u16string unchanged =
      u"\u00C0\u00C1\u00C3\u00C8\u00C9\u00CC\u00CD\u00D2\u00D3\u00D5\u00D9\u00DD\u00C7\u00D1\u00F5\u00FF\u010C"
      u"\U0001F600 https://x.example/a%C3%A9?b=1";
  EXPECT_EQ(CleanInputForAccents(unchanged), unchanged);
  EXPECT_EQ(CleanInputForAccents(u"Gen\u00E8ve Z\u00FCrich S\u00E3o Paulo \u00D1u\u00F1oa"),
            u"Geneve Zurich Sao Paulo \u00D1unoa");
  EXPECT_EQ(CleanInputForAccents(u"\u00C9lys\u00E9e \u010Cesk\u00FD"), u"\u00C9lysee \u010Cesky");
  EXPECT_EQ(CleanInputForAccents(u""), u"");
}

}  // namespace
}  // namespace dovra

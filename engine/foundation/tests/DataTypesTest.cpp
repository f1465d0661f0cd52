#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "engine/foundation/DVECollation.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEMemory.h"
#include "support/ExpectDVEError.h"

namespace dve {
namespace {

using platform::TFieldType;

TEST(DataTypes, EnumerationOrdersAreFixed) {
  // Stored as one byte and tested by ranges: the ordinals must not move.
  EXPECT_EQ(bftSignedInt8, 5);
  EXPECT_EQ(bftBlob, 18);
  EXPECT_EQ(bftCurrency, 22);
  EXPECT_EQ(bftBFile, kDVEBaseFieldTypeCount - 1);
  EXPECT_EQ(aftAutoInc, 12);
  EXPECT_EQ(aftTimeStamp, 28);
  EXPECT_EQ(aftWideMemo, kDVEAdvancedFieldTypeCount - 1);
  EXPECT_EQ(platform::ftGuid, 35);
  EXPECT_EQ(platform::ftSingle, 51);
}

TEST(DataTypes, TableLookupsTakeTheFirstRow) {
  struct Case {
    TDVEAdvancedFieldType adv;
    const char* name;
    TDVEBaseFieldType base;
    TFieldType field;
  };
  const Case cases[] = {
      {aftDouble, "FLOAT", bftDouble, platform::ftFloat},
      {aftString, "STRING", bftVarchar, platform::ftString},
      {aftMemo, "MEMO", bftClob, platform::ftMemo},
      {aftAutoIncLargeint, "AUTOINCLARGEINT", bftSignedInt64, platform::ftLargeint},
      {aftChar, "CHAR", bftChar, platform::ftFixedChar},
      {aftTimeStamp, "TIMESTAMP", bftDateTime, platform::ftTimeStamp},
      {aftBlob, "BLOB", bftBlob, platform::ftBlob},
      {aftUnknown, "Unknown", bftUnknown, platform::ftUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AdvancedFieldTypeToSqlName(c.adv), c.name);
    EXPECT_EQ(AdvancedFieldTypeToBaseFieldType(c.adv), c.base);
    EXPECT_EQ(AdvancedFieldTypeToFieldType(c.adv), c.field);
  }
  EXPECT_EQ(BaseFieldTypeToSqlName(bftDouble), "FLOAT");
  EXPECT_EQ(BaseFieldTypeToSqlName(bftClob), "MEMO");
  EXPECT_EQ(BaseFieldTypeToSqlName(bftVarchar), "STRING");
  EXPECT_EQ(BaseFieldTypeToSqlName(bftBFile), "Unknown");
  EXPECT_EQ(BaseFieldTypeToAdvancedFieldType(bftSignedInt32), aftInteger);
  EXPECT_EQ(BaseFieldTypeToAdvancedFieldType(bftBFile), aftUnknown);
  EXPECT_EQ(FieldTypeToAdvancedFieldType(platform::ftWideString), aftWideChar);
  EXPECT_EQ(FieldTypeToAdvancedFieldType(platform::ftFloat), aftDouble);
  EXPECT_EQ(FieldTypeToAdvancedFieldType(platform::ftGuid), aftChar);
}

TEST(DataTypes, FieldTypeWithoutRowRaises) {
  EXPECT_DVE_ERROR(FieldTypeToAdvancedFieldType(platform::ftObject), 30289,
                   "Unknown DataType: '50' - Native error: 30289");
  EXPECT_DVE_ERROR(FieldTypeToAdvancedFieldType(platform::ftStream), 30289,
                   "Unknown DataType: '48' - Native error: 30289");
}

TEST(DataTypes, SqlNamesFoundByChecksumWithoutCase) {
  EXPECT_EQ(SqlNameToBaseFieldType("varchar2"), bftVarchar);
  EXPECT_EQ(SqlNameToBaseFieldType("VARCHAR"), bftVarchar);
  EXPECT_EQ(SqlNameToBaseFieldType("String"), bftVarchar);
  EXPECT_EQ(SqlNameToBaseFieldType("TIMESTAMP"), bftDateTime);
  EXPECT_EQ(SqlNameToBaseFieldType("autoincword"), bftUnsignedInt16);
  EXPECT_EQ(SqlNameToBaseFieldType("NUMBERX"), bftUnknown);
  EXPECT_EQ(SqlNameToBaseFieldType(""), bftUnknown);
  // Every name of the table finds its own row's type.
  for (const TSQLFieldType& row : DVESQLFieldTypes) EXPECT_EQ(SqlNameToBaseFieldType(row.SqlName), row.BaseFieldType);
}

TEST(DataTypes, PredicatesAcceptExactlyTheirTypes) {
  using BasePred = bool (*)(TDVEBaseFieldType);
  struct BaseCase {
    const char* name;
    BasePred pred;
    std::set<int> yes;
  };
  const BaseCase baseCases[] = {
      {"blob", [](TDVEBaseFieldType t) { return IsBLOBBaseFieldType(t); }, {bftBlob, bftClob, bftWideClob}},
      {"varchar", [](TDVEBaseFieldType t) { return IsVarcharBaseFieldType(t); }, {bftVarchar, bftWideVarchar}},
      {"string",
       [](TDVEBaseFieldType t) { return IsStringBaseFieldType(t); },
       {bftChar, bftWideChar, bftVarchar, bftWideVarchar, bftClob, bftWideClob}},
      {"wide",
       [](TDVEBaseFieldType t) { return IsWideStringBaseFieldType(t); },
       {bftWideChar, bftWideVarchar, bftWideClob}},
      {"numeric",
       [](TDVEBaseFieldType t) { return IsNumericBaseFieldType(t); },
       {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, bftCurrency}},
      {"integer", [](TDVEBaseFieldType t) { return IsIntegerBaseFieldType(t); }, {5, 6, 7, 8, 9, 10, 11}},
      {"datetime", [](TDVEBaseFieldType t) { return IsDateTimeBaseFieldType(t); }, {bftDate, bftTime, bftDateTime}},
  };
  for (const BaseCase& c : baseCases)
    for (int t = 0; t < kDVEBaseFieldTypeCount; ++t)
      EXPECT_EQ(c.pred(static_cast<TDVEBaseFieldType>(t)), c.yes.count(t) == 1) << c.name << " " << t;

  using AdvPred = bool (*)(TDVEAdvancedFieldType);
  struct AdvCase {
    const char* name;
    AdvPred pred;
    std::set<int> yes;
  };
  std::set<int> scalar;
  for (int t = aftChar; t <= aftTimeStamp; ++t) scalar.insert(t);
  std::set<int> autoInc;
  for (int t = aftAutoInc; t <= aftAutoIncCardinal; ++t) autoInc.insert(t);
  const AdvCase advCases[] = {
      {"blob",
       [](TDVEAdvancedFieldType t) { return IsBLOBAdvancedFieldType(t); },
       {aftBlob, aftGraphic, aftMemo, aftFormattedMemo, aftWideMemo}},
      {"varchar", [](TDVEAdvancedFieldType t) { return IsVarcharAdvancedFieldType(t); }, {aftString, aftWideString}},
      {"string",
       [](TDVEAdvancedFieldType t) { return IsStringAdvancedFieldType(t); },
       {aftChar, aftString, aftWideChar, aftWideString}},
      {"wide",
       [](TDVEAdvancedFieldType t) { return IsWideStringAdvancedFieldType(t); },
       {aftWideChar, aftWideString, aftWideMemo}},
      {"bytes", [](TDVEAdvancedFieldType t) { return IsBytesAdvancedFieldType(t); }, {aftBytes, aftVarBytes}},
      {"autoinc", [](TDVEAdvancedFieldType t) { return IsAutoIncAdvancedFieldType(t); }, autoInc},
      {"scalar", [](TDVEAdvancedFieldType t) { return IsScalarAdvancedFieldType(t); }, scalar},
  };
  for (const AdvCase& c : advCases)
    for (int t = 0; t < kDVEAdvancedFieldTypeCount; ++t)
      EXPECT_EQ(c.pred(static_cast<TDVEAdvancedFieldType>(t)), c.yes.count(t) == 1) << c.name << " " << t;
}

TEST(DataTypes, DateConversions) {
  EXPECT_EQ(DVEDateToTDate(kDVEDateDelta), 0.0);
  EXPECT_EQ(TDateToDVEDate(0.0), kDVEDateDelta);
  EXPECT_EQ(TDateToDVEDate(36526.0), 730120);  // 1 January 2000
  EXPECT_EQ(DVEDateToTDate(730120), 36526.0);
  EXPECT_EQ(TDateToDVEDate(36526.99), 730120);
  EXPECT_EQ(DVEDateToTDate(kDVEEmptyDate), 0.0);
  EXPECT_EQ(DVEDateToTDate(1), 1.0 - kDVEDateDelta);
  EXPECT_THROW(TDateToDVEDate(3e9), platform::ERangeError);
  EXPECT_THROW(TDateToDVEDate(NAN), platform::ERangeError);
}

TEST(DataTypes, TimeConversions) {
  EXPECT_EQ(DVETimeToTTime(0), 0.0);
  EXPECT_EQ(DVETimeToTTime(kDVENoTime), 0.0);
  EXPECT_EQ(DVETimeToTTime(43200000), 0.5);
  EXPECT_EQ(TTimeToDVETime(0.5), 43200000);
  EXPECT_EQ(TTimeToDVETime(100.25), 21600000);
  // Within half a millisecond of midnight: 86400000, not carried.
  EXPECT_EQ(TTimeToDVETime(1.0 - 0.4 / 86400000.0), 86400000);
  // Only "no time" leaves the time out of a date-time.
  EXPECT_EQ(DVEDateTimeToTDateTime({kDVEDateDelta + 1, kDVENoTime}), 1.0);
  EXPECT_EQ(DVEDateTimeToTDateTime({kDVEDateDelta + 1, 0}), 1.0);
  EXPECT_EQ(DVEDateTimeToTDateTime({kDVEDateDelta + 1, 43200000}), 1.5);
  const TDVEDateTime back = TDateTimeToDVEDateTime(1.5);
  EXPECT_EQ(back, (TDVEDateTime{kDVEDateDelta + 1, 43200000}));
}

TEST(DataTypes, DateTimesBeforeDayZeroRoundTrip) {
  // 25 December 1899, 18:00: the platform writes -4.75 (day -4, time .75).
  const TDVEDateTime v{kDVEDateDelta - 4, 64800000};
  const double platformValue = DVEDateTimeToTDateTime(v);
  EXPECT_EQ(platformValue, -4.75);
  EXPECT_EQ(TDateTimeToDVEDateTime(platformValue), v);
  EXPECT_EQ(TTimeToDVETime(-4.75), 64800000);
}

TEST(DataTypes, NullTerminatedSize) {
  const char ansi[] = "abc\0de";
  EXPECT_EQ(DVEGetNullTerminatedSize(ansi, aftString), 3);
  EXPECT_EQ(DVEGetNullTerminatedSize(ansi, aftString, 2), 2);
  const char16_t wide[] = u"ab\0c";
  EXPECT_EQ(DVEGetNullTerminatedSize(wide, aftWideString), 4);
  EXPECT_EQ(DVEGetNullTerminatedSize(wide, aftWideMemo), 4);
  EXPECT_EQ(DVEGetNullTerminatedSize(nullptr, aftWideString), 0);
  // The wide step is two bytes: a zero low byte alone does not end the text.
  const uint8_t mixed[] = {0x00, 0x01, 0x41, 0x00, 0x00, 0x00};
  EXPECT_EQ(DVEGetNullTerminatedSize(mixed, aftWideChar), 4);
}

TEST(DataTypes, HexAndBase64Texts) {
  EXPECT_EQ(DVEEncodeMIME64("abc", 3), u"YWJj");
  EXPECT_EQ(DVEEncodeMIME64("", 0), u"");
  EXPECT_EQ(DVEDecodeHexToNewBuffer(u""), nullptr);
  EXPECT_EQ(DVEDecodeMIME64ToNewBuffer(u""), nullptr);
  struct Case {
    bool base64;
    const char16_t* text;
    std::string decoded;
  };
  // The bytes themselves, not widened to text: a BLOB literal keeps its size.
  const Case cases[] = {
      {false, u"41", "A"},   {false, u"010203", "\x01\x02\x03"}, {false, u"E980", "\xE9\x80"},
      {true, u"QUI=", "AB"}, {true, u"AQID", "\x01\x02\x03"},    {true, u"6YA=", "\xE9\x80"},
  };
  for (const Case& c : cases) {
    uint8_t* buffer = c.base64 ? DVEDecodeMIME64ToNewBuffer(c.text) : DVEDecodeHexToNewBuffer(c.text);
    ASSERT_NE(buffer, nullptr);
    const int64_t size = DVEMemoryManager().GetMemoryBufferSize(buffer);
    ASSERT_EQ(size, static_cast<int64_t>(c.decoded.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), c.decoded.size()), c.decoded);
    DVEMemoryManager().FreeAndNilMem(buffer);
  }
  EXPECT_ANY_THROW(DVEDecodeHexToNewBuffer(u"4G"));
}

class Like : public ::testing::Test {
 protected:
  void SetUp() override { DVESetCollationLocale("en_US"); }
};

TEST_F(Like, Patterns) {
  struct Case {
    const char* text;
    const char* pattern;
    bool ci;
    bool match;
  };
  const Case cases[] = {
      {"abc", "a%", false, true},
      {"abc", "%c", false, true},
      {"abc", "_b_", false, true},
      {"abc", "%", false, true},
      {"", "%", false, true},
      {"", "", false, true},
      {"", "_", false, false},
      {"abc", "ab", false, false},
      {"ab", "abc", false, false},
      {"ABC", "a%c", true, true},
      {"ABC", "a%c", false, false},
      {"abc", "a%b%c", false, true},
      {"abc", "%b", false, false},
      {"abc", "___", false, true},
      {"abc", "____", false, false},
      {"a%c", "a%c", false, true},
      {"abcabd", "%abd", false, true},
      {"mississippi", "%iss%ppi", false, true},
      {"mississippi", "m%iss%iss%ppi", false, true},
      {"mississippi", "m%x%", false, false},
      // A trailing run of '%' matches the end of the text, as one '%' does.
      {"", "%%", false, true},
      {"abc", "abc%%", false, true},
      {"abc", "%%%", false, true},
      {"abc", "abc%%_", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " LIKE " + c.pattern);
    EXPECT_EQ(DVEMatchLikePatternAnsi(c.text, c.pattern, c.ci), c.match);
    const std::u16string t(c.text, c.text + std::strlen(c.text));
    const std::u16string p(c.pattern, c.pattern + std::strlen(c.pattern));
    EXPECT_EQ(DVEMatchLikePatternWide(t, p, c.ci), c.match);
  }
}

TEST_F(Like, EscapeMakesWildcardsLiteral) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {"a%c", "a\\%c", true},       {"abc", "a\\%c", false},  {"a_c", "a\\_c", true},
      {"abc", "a\\_c", false},      {"a\\c", "a\\\\c", true},  // the escape escapes itself
      {"a\\bc", "a\\bc", true},                                // before another character it stands for itself
      {"ab\\", "ab\\", true},                                  // and at the end
      {"x%y%z", "%\\%%\\%%", true}, {"xyz", "%\\%%", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " LIKE " + c.pattern);
    EXPECT_EQ(DVEMatchLikePatternAnsi(c.text, c.pattern, false, '\\'), c.match);
    const std::u16string t(c.text, c.text + std::strlen(c.text));
    const std::u16string p(c.pattern, c.pattern + std::strlen(c.pattern));
    EXPECT_EQ(DVEMatchLikePatternWide(t, p, false, u'\\'), c.match);
  }
  // Without an escape character the backslash is an ordinary one.
  EXPECT_FALSE(DVEMatchLikePatternAnsi("a%c", "a\\%c", false));
  EXPECT_TRUE(DVEMatchLikePatternAnsi("a\\xc", "a\\%c", false));
}

// A %text% pattern is answered by a search for its text, and a scan keeps
// the pattern it made last: the answers must be those of the general match,
// whichever pattern and escape came before.
TEST_F(Like, ContainsPatternsAndTheKeptPattern) {
  struct Case {
    const char* text;
    const char* pattern;
    bool ci;
    std::optional<char> escape;
    bool match;
  };
  const Case cases[] = {
      {"twenty one", "%one%", false, {}, true},
      {"one", "%one%", false, {}, true},
      {"on", "%one%", false, {}, false},
      {"aaab", "%aab%", false, {}, true},  // the match starts after a false start
      {"xyz", "%%", false, {}, true},
      {"", "%%", false, {}, true},
      {"ONE", "%one%", false, {}, false},
      {"ONE", "%one%", true, {}, true},  // case-insensitive takes the general match
      {"a%b", "%a\\%b%", false, '\\', true},
      {"axb", "%a\\%b%", false, '\\', false},
      {"axb", "%a\\%b%", false, {}, false},  // without escape: a, backslash, any, b
      {"a\\xb", "%a\\%b%", false, {}, true},
      {"xay", "%a_%", false, {}, true},  // '_' inside: no shortcut
      {"xa", "%a_%", false, {}, false},
      {"twenty one", "%one%", false, {}, true},  // the first pattern again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " LIKE " + c.pattern);
    EXPECT_EQ(DVEMatchLikePatternAnsi(c.text, c.pattern, c.ci, c.escape), c.match);
    const std::u16string t(c.text, c.text + std::strlen(c.text));
    const std::u16string p(c.pattern, c.pattern + std::strlen(c.pattern));
    std::optional<char16_t> escape;
    if (c.escape) escape = static_cast<char16_t>(*c.escape);
    EXPECT_EQ(DVEMatchLikePatternWide(t, p, c.ci, escape), c.match);
  }
}

TEST_F(Like, TextsEndAtTheirZero) {
  EXPECT_TRUE(DVEMatchLikePatternAnsi(std::string_view("ab\0cd", 5), "ab", false));
  EXPECT_TRUE(DVEMatchLikePatternWide(u"x", std::u16string_view(u"x\0yz", 4), false));
}

TEST_F(Like, CaseInsensitiveUsesTheCollation) {
  EXPECT_TRUE(DVEMatchLikePatternWide(u"\u00c9T\u00c9", u"\u00e9t\u00e9", true));
  EXPECT_FALSE(DVEMatchLikePatternWide(u"ete", u"\u00e9t\u00e9", true));
  EXPECT_TRUE(DVEMatchLikePatternAnsi("CAF\xc9", "caf\xe9", true));
}

TEST_F(Like, ManyWildcardsStayFast) {
  // Naive recursion over this is exponential; it must answer at once.
  const std::string text(2000, 'a');
  EXPECT_FALSE(DVEMatchLikePatternAnsi(text, "%a%a%a%a%a%a%a%a%a%a%a%a%b", false));
  EXPECT_TRUE(DVEMatchLikePatternAnsi(text, "%a%a%a%a%a%a%a%a%a%a%a%a%", false));
}

}  // namespace
}  // namespace dve

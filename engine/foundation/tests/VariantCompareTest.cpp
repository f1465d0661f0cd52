// Comparison of typed values and the arithmetic and bit operators.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "engine/foundation/DVECollation.h"
#include "engine/foundation/DVEDataSize.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEFormatSettings.h"
#include "engine/foundation/DVEVariant.h"
#include "support/ExpectDVEError.h"
#include "support/VariantTesting.h"

namespace dve {
namespace {

using testing::Make;
using testing::Setter;

// The setters capture their argument by value, so a case table can keep them after the helper has
// returned. This one also fills the narrower, wider and unsigned integer types: the value keeps
// the type it was made with.
Setter Int(int32_t x) {
  return [x](TDVEVariant& v) { v.SetAsInteger(x); };
}
Setter Dbl(double x) {
  return [x](TDVEVariant& v) { v.SetAsDouble(x); };
}
Setter Str(std::string s) {
  return [s](TDVEVariant& v) { v.SetAsString(s); };
}
Setter Wide(std::u16string s) {
  return [s](TDVEVariant& v) { v.SetAsWideString(s); };
}
Setter Bool(bool b) {
  return [b](TDVEVariant& v) { v.SetAsBoolean(b); };
}
// The first number is the day, the second the milliseconds within the day.
Setter DT(int32_t d, int32_t t) {
  return [d, t](TDVEVariant& v) { v.SetAsDVEDateTime({d, t}); };
}
// A memo is given as raw bytes with their size and type. The size alone marks the end of the text.
Setter Clob(std::string s) {
  return [s](TDVEVariant& v) { v.SetData(s.data(), static_cast<int32_t>(s.size()), bftClob, true, false); };
}

// Text order depends on the collation locale, and number and date texts depend on the format
// settings, so both are fixed here. The test framework builds a new fixture for each test, so the
// settings scope lives exactly as long as one test.
class Compare : public ::testing::Test {
 protected:
  void SetUp() override { DVESetCollationLocale("en_US"); }
  TDVEFormatSettingsScope settings{platform::TFormatSettings::Invariant()};
};

TEST_F(Compare, Table) {
  // An empty setter, written {}, leaves the value null, which is how the null cases are made.
  struct Case {
    const char* name;
    TDVEBaseFieldType lt;
    Setter l;
    TDVEBaseFieldType rt;
    Setter r;
    // With threeValued a null operand is reported by an answer of its own, such as cmprLeftNull.
    // Without it a null sorts below a value and two nulls are equal. With partialKey the left text
    // only has to begin with the right one: "abcdef" equals "abc", but "ab" is still lower.
    bool threeValued, caseInsensitive, partialKey;
    TDVECompareResult expected;
  };
  // A text and a number are compared as texts, so "10" is lower than 9 because '1' comes before
  // '9'. Texts follow the locale, not the character codes: "apple" comes before "Zebra", and "ABC"
  // after "abc". 3000000000 read as a signed number would be negative and give the opposite
  // answer, and so would int8 -1 read as the byte 255 next to 200.
  const Case cases[] = {
      {"int with double", bftSignedInt32, Int(5), bftDouble, Dbl(5.0), false, false, false, cmprEqual},
      {"text with number as text", bftVarchar, Str("abc"), bftSignedInt32, Int(5), false, false, false, cmprGreater},
      {"text 10 with number 9 as text", bftVarchar, Str("10"), bftSignedInt32, Int(9), false, false, false, cmprLower},
      {"null with 1, three-valued", bftSignedInt32, {}, bftSignedInt32, Int(1), true, false, false, cmprLeftNull},
      {"null with 1, folded", bftSignedInt32, {}, bftSignedInt32, Int(1), false, false, false, cmprLower},
      {"1 with null, folded", bftSignedInt32, Int(1), bftSignedInt32, {}, false, false, false, cmprGreater},
      {"two nulls, three-valued", bftVarchar, {}, bftDate, {}, true, false, false, cmprBothNull},
      {"two nulls, folded", bftVarchar, {}, bftDate, {}, false, false, false, cmprEqual},
      {"unsigned 32-bit", bftUnsignedInt32, [](TDVEVariant& v) { v.SetAsCardinal(3000000000u); }, bftUnsignedInt32,
       [](TDVEVariant& v) { v.SetAsCardinal(1); }, false, false, false, cmprGreater},
      {"case-insensitive", bftVarchar, Str("ABC"), bftVarchar, Str("abc"), false, true, false, cmprEqual},
      {"case-sensitive differs", bftVarchar, Str("ABC"), bftVarchar, Str("abc"), false, false, false, cmprGreater},
      {"partial key", bftVarchar, Str("abcdef"), bftVarchar, Str("abc"), false, false, true, cmprEqual},
      {"partial key, shorter text", bftVarchar, Str("ab"), bftVarchar, Str("abc"), false, false, true, cmprLower},
      {"locale order", bftWideVarchar, Wide(u"apple"), bftWideVarchar, Wide(u"Zebra"), false, false, false, cmprLower},
      {"wide with ansi", bftWideVarchar, Wide(u"b"), bftVarchar, Str("a"), false, false, false, cmprGreater},
      {"datetime by date then time", bftDateTime, DT(10, 5), bftDateTime, DT(10, 6), false, false, false, cmprLower},
      {"date with datetime", bftDate, [](TDVEVariant& v) { v.SetAsDVEDate(11); }, bftDateTime, DT(10, 99), false, false,
       false, cmprGreater},
      {"logical", bftLogical, Bool(false), bftLogical, Bool(true), false, false, false, cmprLower},
      {"negative int8", bftSignedInt8, Int(-1), bftSignedInt8, Int(1), false, false, false, cmprLower},
      {"int8 with uint8", bftSignedInt8, Int(-1), bftUnsignedInt8, Int(200), false, false, false, cmprLower},
      {"memo with text", bftClob, Clob("abc"), bftVarchar, Str("abd"), false, false, false, cmprLower},
      {"text with memo", bftVarchar, Str("abd"), bftClob, Clob("abc"), false, false, false, cmprGreater},
      {"memo with partial key", bftClob, Clob("abcdef"), bftVarchar, Str("abc"), false, false, true, cmprEqual},
      {"memo with memo", bftClob, Clob("x"), bftClob, Clob("x"), false, false, false, cmprEqual},
      {"extended", bftExtended, [](TDVEVariant& v) { v.SetAsExtended(1.5L); }, bftSignedInt16, Int(2), false, false,
       false, cmprLower},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both operands are built anew for each case, so no case sees what an earlier one left behind.
    auto l = Make(c.lt, c.l), r = Make(c.rt, c.r);
    EXPECT_EQ(l->Compare(*r, {.TrueFalseNullLogic = c.threeValued,
                              .CaseInsensitive = c.caseInsensitive,
                              .PartialKey = c.partialKey}),
              c.expected);
  }
}

// Every integer type with every other, at the ends of their ranges: the
// order of the values, whatever common type the two meet in.
TEST_F(Compare, IntegersOfAnyTwoTypesCompareByValue) {
  // Both ends are held as int64, which covers the range of each type in the list, so the expected
  // order can be worked out without any conversion.
  struct Typed {
    TDVEBaseFieldType type;
    int64_t lowest, highest;
  };
  const Typed types[] = {
      {bftSignedInt8, INT8_MIN, INT8_MAX},    {bftSignedInt16, INT16_MIN, INT16_MAX},
      {bftSignedInt32, INT32_MIN, INT32_MAX}, {bftSignedInt64, INT64_MIN, INT64_MAX},
      {bftUnsignedInt8, 0, UINT8_MAX},        {bftUnsignedInt16, 0, UINT16_MAX},
      {bftUnsignedInt32, 0, UINT32_MAX},
  };
  // Goes through SetData instead of the typed setters, so that no setter conversion takes part in
  // the result. Taking the first bytes of n relies on a machine that stores the low byte first: -1
  // as int16 becomes FF FF.
  const auto make = [](const Typed& t, int64_t n) {
    auto v = std::make_unique<TDVEVariant>(t.type);
    uint8_t bytes[8];
    std::memcpy(bytes, &n, sizeof n);  // the low bytes: the value in the type's own width
    v->SetData(bytes, DVEGetDataSize(t.type, 0), t.type, true, false);
    return v;
  };
  for (const Typed& a : types)
    for (const Typed& b : types)
      for (const int64_t x : {a.lowest, int64_t{-1}, int64_t{0}, int64_t{1}, a.highest})
        for (const int64_t y : {b.lowest, int64_t{-1}, int64_t{0}, int64_t{1}, b.highest}) {
          // For an unsigned type the lowest value is 0, so this drops the -1 that it cannot hold.
          // The upper end needs no check because 1 fits in each type. For unsigned types 0 comes
          // up twice, which does no harm.
          if (x < a.lowest || y < b.lowest) continue;
          // Taken from the plain 64-bit values, so it does not depend on the common type that
          // Compare picks.
          const TDVECompareResult expected = x < y ? cmprLower : (x > y ? cmprGreater : cmprEqual);
          EXPECT_EQ(make(a, x)->Compare(*make(b, y)), expected)
              << BaseFieldTypeToSqlName(a.type) << " " << x << " with " << BaseFieldTypeToSqlName(b.type) << " " << y;
        }
}

TEST_F(Compare, CompareLeavesOperandsUntouched) {
  // The operands have different types, so one must be converted for the comparison. It has to meet
  // the other as a double: cut to an integer, 5.5 would equal 5. The two type checks below prove
  // that the conversion did not touch the operands themselves.
  auto l = Make(bftSignedInt32, Int(5)), r = Make(bftDouble, Dbl(5.5));
  EXPECT_EQ(l->Compare(*r), cmprLower);
  EXPECT_EQ(l->DataType(), bftSignedInt32);
  EXPECT_EQ(r->DataType(), bftDouble);
}

TEST_F(Compare, Errors) {
  auto date = Make(bftDate, [](TDVEVariant& v) { v.SetAsDVEDate(5); });
  auto logical = Make(bftLogical, Bool(true));
  // A date and a logical have no common type, and the message names both of them.
  EXPECT_DVE_ERROR(date->Compare(*logical), 30044,
                   "Cannot compare Incompatible DataTypes: 'DATE' and 'LOGICAL' - Native error: 30044");
  auto bytes = Make(bftBytes, [](TDVEVariant& v) { v.SetData("ab", 2, bftBytes, true, false); });
  // Here both sides have the same type, so the pair is not the problem: BYTES has no order at all,
  // which has its own code.
  EXPECT_DVE_ERROR(bytes->Compare(*bytes), 30047, "Unknown DataType: 'BYTES' - Native error: 30047");
  auto text = Make(bftVarchar, Str("x"));
  auto number = Make(bftSignedInt32, Int(1));
  auto other = Make(bftDate, [](TDVEVariant& v) { v.SetAsDVEDate(1); });
  // The text is brought to a date and does not parse.
  EXPECT_DVE_ERROR(text->Compare(*other), 30051);
  EXPECT_EQ(number->Compare(*text), cmprLower);  // "1" < "x"
}

TEST_F(Compare, CompareMemoAndAnsiStringKeepsNullAnswers) {
  auto memo = Make(bftClob);
  auto text = Make(bftVarchar, Str("a"));
  // The null answers are not folded into lower or greater here, although the options are left at
  // their defaults.
  EXPECT_EQ(memo->CompareMemoAndAnsiString(false, *text, {}), cmprLeftNull);
  // The first argument says that the memo stands on the right side of the comparison, so the
  // answer is turned round: the same null memo is now the right one.
  EXPECT_EQ(memo->CompareMemoAndAnsiString(true, *text, {}), cmprRightNull);
  // The size is in bytes: one UTF-16 character takes two.
  auto wideMemo = Make(bftWideClob, [](TDVEVariant& v) { v.SetData(u"b", 2, bftWideClob, true, false); });
  auto wide = Make(bftWideVarchar, Wide(u"a"));
  // "b" against "a" is greater with the memo on the left, and lower in the next line with the memo
  // on the right.
  EXPECT_EQ(wideMemo->CompareMemoAndAnsiString(false, *wide, {.TrueFalseNullLogic = true}), cmprGreater);
  EXPECT_EQ(wideMemo->CompareMemoAndAnsiString(true, *wide, {.TrueFalseNullLogic = true}), cmprLower);
}

// The format settings are fixed because some operators turn numbers into text and back. No text is
// ordered here, so the collation locale is left alone.
class Arithmetic : public ::testing::Test {
 protected:
  TDVEFormatSettingsScope settings{platform::TFormatSettings::Invariant()};
};

enum class Op { Add, Sub, Mul, Div, And, Or, Xor, Shl, Shr };

// Each operator works in place: the result replaces the left operand, and its type may change with
// it, while the right operand is const. The operators return nothing, so the return statements
// only leave the switch.
void Apply(Op op, TDVEVariant& l, const TDVEVariant& r) {
  switch (op) {
    case Op::Add:
      return l.Add(r);
    case Op::Sub:
      return l.Sub(r);
    case Op::Mul:
      return l.Mul(r);
    case Op::Div:
      return l.Division(r);
    case Op::And:
      return l.AndData(r);
    case Op::Or:
      return l.OrData(r);
    case Op::Xor:
      return l.XorData(r);
    case Op::Shl:
      return l.ShlData(r);
    case Op::Shr:
      return l.ShrData(r);
  }
}

TEST_F(Arithmetic, Results) {
  struct Case {
    const char* name;
    Op op;
    TDVEBaseFieldType lt;
    Setter l;
    TDVEBaseFieldType rt;
    Setter r;
    // The type that the left operand must have after the operation. It may differ from lt: uint8
    // with int8 ends as int16, and int32 with double as double.
    TDVEBaseFieldType type;
    std::function<void(const TDVEVariant&)> check;
  };
  // The day number of 1 January 2000.
  const int32_t d = 730120;
  // Null is not treated alike on both sides: null + 2 is 2, but 2 + null is null, and a null text
  // counts as empty. 1 + "2" joins the texts to "12" and converts that back to an integer. A
  // joined text ends in the left operand's type, so a character that ANSI lacks becomes "?". An
  // int32 shift count is taken modulo 32, so 33 shifts by 1, while an int64 shift by 64 gives 0.
  // Right shifts fill with zeros: -8 is 0xFFFFFFF8 and becomes 0x7FFFFFFC, which is 2147483644.
  const Case cases[] = {
      {"text + null text",
       Op::Add,
       bftVarchar,
       Str("ab"),
       bftVarchar,
       {},
       bftVarchar,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsString(), "ab"); }},
      {"null text + text",
       Op::Add,
       bftVarchar,
       {},
       bftVarchar,
       Str("cd"),
       bftVarchar,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsString(), "cd"); }},
      {"wide joins, kept in a wide slot", Op::Add, bftWideVarchar, Wide(u"a"), bftVarchar, Str("b"), bftWideVarchar,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsWideString(), u"ab"); }},
      {"wide joins, the typed slot keeps ANSI", Op::Add, bftVarchar, Str("a"), bftWideVarchar, Wide(u"\u0100"),
       bftVarchar, [](const TDVEVariant& v) { EXPECT_EQ(v.AsString(), "a?"); }},
      {"number + text converts into the number", Op::Add, bftSignedInt32, Int(1), bftVarchar, Str("2"), bftSignedInt32,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsInteger(), 12); }},
      {"2 + null is null",
       Op::Add,
       bftSignedInt32,
       Int(2),
       bftSignedInt32,
       {},
       bftSignedInt32,
       [](const TDVEVariant& v) {
         // A null right operand sets only the null flag. Code that looks at the data size must
         // therefore test IsNull first.
         EXPECT_TRUE(v.IsNull());
         EXPECT_EQ(v.DataSize(), 4);  // the buffer stays under the flag
       }},
      {"null + 2 is 2",
       Op::Add,
       bftSignedInt32,
       {},
       bftSignedInt32,
       Int(2),
       bftSignedInt32,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsInteger(), 2); }},
      {"int32 wraps", Op::Add, bftSignedInt32, Int(2147483647), bftSignedInt32, Int(1), bftSignedInt32,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsInteger(), -2147483647 - 1); }},
      {"int + double", Op::Add, bftSignedInt32, Int(1), bftDouble, Dbl(0.5), bftDouble,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsDouble(), 1.5); }},
      {"datetime carry", Op::Add, bftDateTime, DT(d, 80000000), bftDateTime, DT(0, 10000000), bftDateTime,
       [=](const TDVEVariant& v) {
         // 80000000 + 10000000 is 90000000 milliseconds, one day of 86400000 plus 3600000, so the
         // day goes up by one.
         EXPECT_EQ(v.AsDVEDateTime(), (TDVEDateTime{d + 1, 3600000}));
       }},
      {"datetime negative time stays", Op::Sub, bftDateTime, DT(d, 1000), bftDateTime, DT(0, 2000), bftDateTime,
       [=](const TDVEVariant& v) {
         // Only a sum beyond a full day is carried. Nothing is borrowed from the date, so 1000 -
         // 2000 stays as a time of -1000.
         EXPECT_EQ(v.AsDVEDateTime(), (TDVEDateTime{d, -1000}));
       }},
      {"time sum does not wrap", Op::Add, bftTime, [](TDVEVariant& v) { v.SetAsDVETime(86000000); }, bftTime,
       [](TDVEVariant& v) { v.SetAsDVETime(1000000); }, bftTime,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsDVETime(), 87000000); }},
      {"7 / 2", Op::Div, bftSignedInt32, Int(7), bftSignedInt32, Int(2), bftSignedInt32,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsInteger(), 3); }},
      {"-7 / 2", Op::Div, bftSignedInt32, Int(-7), bftSignedInt32, Int(2), bftSignedInt32,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsInteger(), -3); }},
      {"double /", Op::Div, bftDouble, Dbl(1), bftDouble, Dbl(4), bftDouble,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsDouble(), 0.25); }},
      {"int16 product", Op::Mul, bftSignedInt16, Int(100), bftSignedInt16, Int(300), bftSignedInt16,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsSmallint(), 30000); }},
      {"int64 product wraps", Op::Mul, bftSignedInt64, [](TDVEVariant& v) { v.SetAsInt64(INT64_MAX); }, bftSignedInt64,
       [](TDVEVariant& v) { v.SetAsInt64(2); }, bftSignedInt64,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsInt64(), -2); }},
      {"logical + is or", Op::Add, bftLogical, Bool(false), bftLogical, Bool(true), bftLogical,
       [](const TDVEVariant& v) { EXPECT_TRUE(v.AsBoolean()); }},
      {"logical - is or", Op::Sub, bftLogical, Bool(true), bftLogical, Bool(false), bftLogical,
       [](const TDVEVariant& v) { EXPECT_TRUE(v.AsBoolean()); }},
      {"logical * is or", Op::Mul, bftLogical, Bool(false), bftLogical, Bool(false), bftLogical,
       [](const TDVEVariant& v) { EXPECT_FALSE(v.AsBoolean()); }},
      {"logical / is or", Op::Div, bftLogical, Bool(false), bftLogical, Bool(true), bftLogical,
       [](const TDVEVariant& v) { EXPECT_TRUE(v.AsBoolean()); }},
      {"uint8 + int8 by the table", Op::Add, bftUnsignedInt8, Int(200), bftSignedInt8, Int(-1), bftSignedInt16,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsSmallint(), 199); }},
      {"sub null right",
       Op::Sub,
       bftDouble,
       Dbl(3),
       bftDouble,
       {},
       bftDouble,
       [](const TDVEVariant& v) { EXPECT_TRUE(v.IsNull()); }},
      {"sub null left stays",
       Op::Sub,
       bftDouble,
       {},
       bftDouble,
       Dbl(3),
       bftDouble,
       [](const TDVEVariant& v) { EXPECT_TRUE(v.IsNull()); }},
      {"and", Op::And, bftSignedInt32, Int(12), bftSignedInt32, Int(10), bftSignedInt32,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsInteger(), 8); }},
      {"or", Op::Or, bftUnsignedInt8, Int(12), bftUnsignedInt8, Int(3), bftUnsignedInt8,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsByte(), 15); }},
      {"xor logical", Op::Xor, bftLogical, Bool(true), bftLogical, Bool(true), bftLogical,
       [](const TDVEVariant& v) { EXPECT_FALSE(v.AsBoolean()); }},
      {"and with null right clears",
       Op::And,
       bftSignedInt32,
       Int(3),
       bftSignedInt32,
       {},
       bftSignedInt32,
       [](const TDVEVariant& v) {
         // Unlike 2 + null, where the four bytes remain, a bit operator with a null right operand
         // also drops the data, so the size is 0.
         EXPECT_TRUE(v.IsNull());
         EXPECT_EQ(v.DataSize(), 0);
       }},
      {"shl int32 wraps", Op::Shl, bftSignedInt32, Int(1), bftSignedInt32, Int(31), bftSignedInt32,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsInteger(), INT32_MIN); }},
      {"shl count mod 32", Op::Shl, bftSignedInt32, Int(1), bftSignedInt32, Int(33), bftSignedInt32,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsInteger(), 2); }},
      {"shr int32 logical", Op::Shr, bftSignedInt32, Int(-8), bftSignedInt32, Int(1), bftSignedInt32,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsInteger(), 2147483644); }},
      {"shr int8 by 0", Op::Shr, bftSignedInt8, Int(-8), bftSignedInt8, Int(0), bftSignedInt8,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsShortint(), -8); }},
      {"shl int8 negative in range", Op::Shl, bftSignedInt8, Int(-1), bftSignedInt8, Int(1), bftSignedInt8,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsShortint(), -2); }},
      {"shl int64", Op::Shl, bftSignedInt64, Int(1), bftSignedInt64, Int(40), bftSignedInt64,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsInt64(), 1LL << 40); }},
      {"shl int64 by 64 is 0", Op::Shl, bftSignedInt64, Int(1), bftSignedInt64, Int(64), bftSignedInt64,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsInt64(), 0); }},
      {"shr int64 logical", Op::Shr, bftSignedInt64, Int(-1), bftSignedInt64, Int(60), bftSignedInt64,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsInt64(), 15); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = Make(c.lt, c.l), r = Make(c.rt, c.r);
    // After this call l holds the result, so both checks below read it and not r.
    Apply(c.op, *l, *r);
    EXPECT_EQ(l->DataType(), c.type);
    c.check(*l);
  }
}

TEST_F(Arithmetic, Failures) {
  struct Case {
    const char* name;
    Op op;
    TDVEBaseFieldType lt;
    Setter l;
    TDVEBaseFieldType rt;
    Setter r;
    // The sign operators, the division and the bit operators each report their own code for a
    // wrong type, so a case proves which operator refused.
    int32_t code;  // 0: a platform error
    // With nullptr only the code is checked.
    const char* message;
  };
  // Division wraps platform errors in 30128 and keeps their text, while the other operators let
  // them through, which gives code 0. In int8, -128 / -1 would be 128, one above the highest
  // value. 300 * 300 is 90000, above the int16 limit of 32767, and 200 shifted left by 1 is 400,
  // too much for a byte. Shifting int8 -8 right by 1 also fails: the zeros enter at a greater
  // width than eight bits, so the outcome is far above 127.
  const Case cases[] = {
      {"7 / 0", Op::Div, bftSignedInt32, Int(7), bftSignedInt32, Int(0), 30128,
       "Division error: Division by zero - Native error: 30128"},
      {"1.0 / 0.0", Op::Div, bftDouble, Dbl(1), bftDouble, Dbl(0), 30128,
       "Division error: Floating point division by zero - Native error: 30128"},
      {"0.0 / 0.0", Op::Div, bftDouble, Dbl(0), bftDouble, Dbl(0), 30128,
       "Division error: Invalid floating point operation - Native error: 30128"},
      {"int8 -128 / -1", Op::Div, bftSignedInt8, Int(-128), bftSignedInt8, Int(-1), 30128,
       "Division error: Range check error - Native error: 30128"},
      {"int32 min / -1", Op::Div, bftSignedInt32, Int(INT32_MIN), bftSignedInt32, Int(-1), 30128,
       "Division error: Integer overflow - Native error: 30128"},
      {"date / 0", Op::Div, bftDate, [](TDVEVariant& v) { v.SetAsDVEDate(5); }, bftDate,
       [](TDVEVariant& v) { v.SetAsDVEDate(0); }, 30128, nullptr},
      {"text / 2", Op::Div, bftVarchar, Str("4"), bftSignedInt32, Int(2), 30127,
       "Not numeric argument in numeric operator '/' - Native error: 30127"},
      {"text - 2", Op::Sub, bftVarchar, Str("4"), bftSignedInt32, Int(2), 30125,
       "Not numeric argument in numeric operator '-' - Native error: 30125"},
      {"text * 2", Op::Mul, bftVarchar, Str("4"), bftSignedInt32, Int(2), 30126,
       "Not numeric argument in numeric operator '*' - Native error: 30126"},
      {"logical + date", Op::Add, bftLogical, Bool(true), bftDate, [](TDVEVariant& v) { v.SetAsDVEDate(1); }, 30124,
       "Not numeric argument in numeric operator '+' - Native error: 30124"},
      {"and of doubles", Op::And, bftDouble, Dbl(1), bftDouble, Dbl(1), 11645,
       "Not numeric argument in numeric operator '*' - Native error: 11645"},
      {"or of doubles", Op::Or, bftDouble, Dbl(1), bftDouble, Dbl(1), 11646, nullptr},
      {"xor of doubles", Op::Xor, bftDouble, Dbl(1), bftDouble, Dbl(1), 11650, nullptr},
      {"shl of logical", Op::Shl, bftLogical, Bool(true), bftLogical, Bool(true), 11648, nullptr},
      {"shr of double", Op::Shr, bftDouble, Dbl(1), bftDouble, Dbl(1), 11649, nullptr},
      {"int8 100 + 100", Op::Add, bftSignedInt8, Int(100), bftSignedInt8, Int(100), 0, nullptr},
      {"int16 product", Op::Mul, bftSignedInt16, Int(300), bftSignedInt16, Int(300), 0, nullptr},
      {"shr int8 -8 by 1", Op::Shr, bftSignedInt8, Int(-8), bftSignedInt8, Int(1), 0, nullptr},
      {"shl uint8 200 by 1", Op::Shl, bftUnsignedInt8, Int(200), bftUnsignedInt8, Int(1), 0, nullptr},
      {"double overflow", Op::Mul, bftDouble, Dbl(1e300), bftDouble, Dbl(1e300), 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = Make(c.lt, c.l), r = Make(c.rt, c.r);
    if (c.code == 0) {
      // The base class is enough here, since a handler for it also catches the classes derived
      // from it.
      EXPECT_THROW(Apply(c.op, *l, *r), platform::Exception);
    } else if (c.message) {
      EXPECT_DVE_ERROR(Apply(c.op, *l, *r), c.code, c.message);
    } else {
      EXPECT_DVE_ERROR(Apply(c.op, *l, *r), c.code);
    }
  }
  auto small = Make(bftSignedInt8, Int(100));
  // The table accepts any platform exception for 100 + 100 in int8. This line fixes the exact
  // class: 200 is a range error, not an overflow.
  EXPECT_THROW(small->Add(*Make(bftSignedInt8, Int(100))), platform::ERangeError);
}

TEST_F(Arithmetic, OperationsNeverWriteThroughALinkedBuffer) {
  auto source = Make(bftSignedInt32, Int(40));
  TDVEVariant left;
  // After this call left reads its value from the buffer of source instead of a copy of its own.
  left.Assign(source.get(), false, true);
  left.Add(*Make(bftSignedInt32, Int(2)));
  EXPECT_EQ(left.AsInteger(), 42);
  // Had Add written its result in place, source would now read 42 too. The operators must give the
  // left value its own buffer before they store anything.
  EXPECT_EQ(source->AsInteger(), 40);
}

TEST_F(Arithmetic, Invert) {
  // Only the value is expected to change. The type is checked against the one the case started
  // with.
  struct Case {
    const char* name;
    TDVEBaseFieldType type;
    Setter set;
    std::function<void(const TDVEVariant&)> check;
  };
  // Inverting negates a number. An unsigned result is the negative number read in the same width:
  // -5 is 256 - 5 = 251 as a byte and 65536 - 5 = 65531 as a word. A time is taken from the full
  // day, 86400000 - 1000 = 86399000, a datetime negates its two parts separately, and a logical is
  // flipped.
  const Case cases[] = {
      {"int32", bftSignedInt32, Int(5), [](const TDVEVariant& v) { EXPECT_EQ(v.AsInteger(), -5); }},
      {"uint8 5", bftUnsignedInt8, Int(5), [](const TDVEVariant& v) { EXPECT_EQ(v.AsByte(), 251); }},
      {"uint8 128", bftUnsignedInt8, Int(128), [](const TDVEVariant& v) { EXPECT_EQ(v.AsByte(), 128); }},
      {"uint16 5", bftUnsignedInt16, Int(5), [](const TDVEVariant& v) { EXPECT_EQ(v.AsWord(), 65531); }},
      {"uint32 5", bftUnsignedInt32, Int(5), [](const TDVEVariant& v) { EXPECT_EQ(v.AsCardinal(), 4294967291u); }},
      {"double", bftDouble, Dbl(2.5), [](const TDVEVariant& v) { EXPECT_EQ(v.AsDouble(), -2.5); }},
      {"time 1000", bftTime, [](TDVEVariant& v) { v.SetAsDVETime(1000); },
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsDVETime(), 86399000); }},
      {"date", bftDate, [](TDVEVariant& v) { v.SetAsDVEDate(7); },
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsDVEDate(), -7); }},
      {"datetime", bftDateTime, DT(3, 4),
       [](const TDVEVariant& v) {
         EXPECT_EQ(v.AsDVEDateTime(), (TDVEDateTime{-3, -4}));
       }},
      {"logical", bftLogical, Bool(true), [](const TDVEVariant& v) { EXPECT_FALSE(v.AsBoolean()); }},
      {"null stays", bftSignedInt32, {}, [](const TDVEVariant& v) { EXPECT_TRUE(v.IsNull()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = Make(c.type, c.set);
    v->InvertValue();
    EXPECT_EQ(v->DataType(), c.type);
    c.check(*v);
  }
  // The negated byte must fit the signed range of eight bits. 128 becomes -128, which still fits
  // and reads as 128 again, but -200 does not fit.
  EXPECT_THROW(Make(bftUnsignedInt8, Int(200))->InvertValue(), platform::ERangeError);
  EXPECT_THROW(Make(bftSignedInt8, Int(-128))->InvertValue(), platform::ERangeError);
  // At 32 bits the same kind of failure is raised as an overflow, not as a range error, so a
  // caller that catches only one of the two misses the other.
  EXPECT_THROW(Make(bftSignedInt32, Int(INT32_MIN))->InvertValue(), platform::EIntOverflow);
  EXPECT_DVE_ERROR(Make(bftVarchar, Str("a"))->InvertValue(), 30123,
                   "Cannot invert value with not numeric type 'STRING' - Native error: 30123");
}

// NotData flips the bits within the type's own width, unlike InvertValue, which negates. 0 becomes
// -1 as int16, and 0x0F becomes 0xF0 as a byte. A logical is the exception: false becomes true
// rather than a pattern of set bits.
TEST_F(Arithmetic, Not) {
  auto i = Make(bftSignedInt16, Int(0));
  i->NotData();
  EXPECT_EQ(i->AsSmallint(), -1);
  auto u = Make(bftUnsignedInt8, Int(0x0F));
  u->NotData();
  EXPECT_EQ(u->AsByte(), 0xF0);
  auto b = Make(bftLogical, Bool(false));
  b->NotData();
  EXPECT_TRUE(b->AsBoolean());
  auto n = Make(bftSignedInt32);
  n->NotData();
  // Null stays null and raises no error.
  EXPECT_TRUE(n->IsNull());
  EXPECT_DVE_ERROR(Make(bftDouble, Dbl(1))->NotData(), 11647,
                   "Not numeric argument in numeric operator '*' - Native error: 11647");
}

TEST_F(Arithmetic, AggregateSumStartsFromNull) {
  // The SQL layer's SUM adds only non-NULL inputs to a result that starts NULL.
  TDVEVariant sum;
  // Rests on the rule that null + x is x: the first step gives 3 and also gives the untyped sum
  // its type, then 3 + 4 + 5 makes 12. A null on the right would turn the whole sum into null, so
  // the caller has to leave such inputs out.
  for (int32_t x : {3, 4, 5}) sum.Add(*Make(bftSignedInt32, Int(x)));
  EXPECT_EQ(sum.DataType(), bftSignedInt32);
  EXPECT_EQ(sum.AsInteger(), 12);
}

}  // namespace
}  // namespace dve

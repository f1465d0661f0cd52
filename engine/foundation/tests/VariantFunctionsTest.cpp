// The SQL functions computed on typed values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/foundation/DVEFormatSettings.h"
#include "engine/foundation/DVEVariant.h"
#include "platform/rtl/DateTime.h"
#include "support/ExpectDVEError.h"
#include "support/VariantTesting.h"

namespace dve {
namespace {

using testing::Make;
using testing::Setter;

// These helpers build each operand through Make from a type tag and a setter. The caller owns the
// result, so a temporary passed as an argument lives until the end of the full statement, which is
// long enough for one call.
std::unique_ptr<TDVEVariant> I32(int32_t x) {
  return Make(bftSignedInt32, [x](TDVEVariant& v) { v.SetAsInteger(x); });
}
std::unique_ptr<TDVEVariant> I8(int8_t x) {
  return Make(bftSignedInt8, [x](TDVEVariant& v) { v.SetAsShortint(x); });
}
std::unique_ptr<TDVEVariant> Dbl(double x) {
  return Make(bftDouble, [x](TDVEVariant& v) { v.SetAsDouble(x); });
}
std::unique_ptr<TDVEVariant> Text(const std::string& s) {
  return Make(bftVarchar, [s](TDVEVariant& v) { v.SetAsString(s); });
}
// Narrows the day number to the 32 bits that the date setters and TDVEDateTime take here. Inputs
// and expected results both go through it, so the tests compare calendar dates, not raw day
// counts.
int32_t Day(int y, int m, int d) {
  return static_cast<int32_t>(platform::DaysFromCivil(y, m, d));
}
std::unique_ptr<TDVEVariant> Date(int y, int m, int d) {
  return Make(bftDate, [=](TDVEVariant& v) { v.SetAsDVEDate(Day(y, m, d)); });
}
// The ms argument counts milliseconds since midnight, so 86340000 stands for 23:59:00.
std::unique_ptr<TDVEVariant> DateTime(int y, int m, int d, int32_t ms) {
  return Make(bftDateTime, [=](TDVEVariant& v) { v.SetAsDVEDateTime({Day(y, m, d), ms}); });
}

class Functions : public ::testing::Test {
 protected:
  // Installed before each test body, so text operands such as "1.2" or "1/31/2024" and text
  // results such as "2.57" do not depend on the machine's locale.
  TDVEFormatSettingsScope settings{platform::TFormatSettings::Invariant()};
};

TEST_F(Functions, FloatingPointFamily) {
  // The result is stored back in the receiver's own type. For an integer, e = 2.718 is rounded to
  // 3, where truncation would give 2.
  auto e1 = I32(1);
  e1->ExpData();
  EXPECT_EQ(e1->DataType(), bftSignedInt32);
  EXPECT_EQ(e1->AsInteger(), 3);
  auto e2 = Dbl(1.0);
  e2->ExpData();
  EXPECT_NEAR(e2->AsDouble(), 2.718281828459045, 1e-15);
  auto l = Dbl(8);
  // The argument is the base: log2(8) = 3.
  l->LogData(Dbl(2).get());
  EXPECT_NEAR(l->AsDouble(), 3.0, 1e-15);
  auto ln = Dbl(std::exp(1.0));
  // Without a base the natural logarithm is taken. The next case shows that a base holding NULL
  // counts as no base and does not make the result NULL.
  ln->LogData(nullptr);
  EXPECT_NEAR(ln->AsDouble(), 1.0, 1e-15);
  auto lnNullBase = Dbl(std::exp(2.0));
  lnNullBase->LogData(Make(bftDouble).get());
  EXPECT_NEAR(lnNullBase->AsDouble(), 2.0, 1e-15);
  auto l10 = Dbl(1000);
  l10->Log10Data();
  EXPECT_NEAR(l10->AsDouble(), 3.0, 1e-15);
  auto a = Dbl(1);
  a->Atan2Data(*Dbl(1));
  EXPECT_NEAR(a->AsDouble(), M_PI / 4, 1e-15);
  // The receiver is y and the argument is x. The signs prove the order: atan2(1, -1) is 3π/4,
  // while swapped operands would give -π/4.
  auto b = Dbl(1);
  b->Atan2Data(*Dbl(-1));
  EXPECT_NEAR(b->AsDouble(), 3 * M_PI / 4, 1e-15);
  // A NULL argument leaves the receiver as it was, neither NULL nor an error.
  auto keep = Dbl(0.5);
  keep->Atan2Data(*Make(bftDouble));
  EXPECT_EQ(keep->AsDouble(), 0.5);
  auto deg = Dbl(M_PI);
  deg->DegreesData();
  EXPECT_NEAR(deg->AsDouble(), 180.0, 1e-12);
  auto rad = Make(bftExtended, [](TDVEVariant& v) { v.SetAsExtended(180); });
  rad->RadiansData();
  EXPECT_EQ(rad->AsExtended(), DVEPi());
  auto cot = Dbl(1);
  cot->CotData();
  EXPECT_NEAR(cot->AsDouble(), 1 / std::tan(1.0), 1e-15);
  // 2.25 and 1.5 are exact in binary, so the test can demand equality where the other results need
  // a tolerance.
  auto sq = Make(bftSingle, [](TDVEVariant& v) { v.SetAsSingle(2.25f); });
  sq->SqrtData();
  EXPECT_EQ(sq->AsSingle(), 1.5f);
  // A NULL receiver stays NULL and nothing is raised.
  auto n = Make(bftDouble);
  n->CosData();
  EXPECT_TRUE(n->IsNull());
}

TEST_F(Functions, FloatingPointFamilyErrors) {
  // Text is refused either way, but the code depends on its content: "x" does not read as a number
  // and gives 30051, while "1" does and still gives the operator's own non-numeric error.
  EXPECT_DVE_ERROR(Text("x")->ExpData(), 30051);
  EXPECT_DVE_ERROR(Text("1")->ExpData(), 12488, "Not numeric argument in numeric operator 'EXP' - Native error: 12488");
  EXPECT_DVE_ERROR(Date(2024, 1, 1)->SqrtData(), 12512,
                   "Not numeric argument in numeric operator 'SQRT' - Native error: 12512");
  EXPECT_DVE_ERROR(Text("1")->RadiansData(), 12514);
  // Domain errors surface as exceptions, not as infinities or NaN: ln(0) and cot(0) raise a zero
  // divide, the root of -1 and the arcsine of 2 an invalid operation.
  EXPECT_THROW(Dbl(0)->LogData(nullptr), platform::EZeroDivide);
  EXPECT_THROW(Dbl(-1)->SqrtData(), platform::EInvalidOp);
  EXPECT_THROW(Dbl(0)->CotData(), platform::EZeroDivide);
  EXPECT_THROW(Dbl(2)->AsinData(), platform::EInvalidOp);
  EXPECT_THROW(Dbl(1e6)->ExpData(), platform::EOverflow);
  // e^100 is about 2.7e43, which a double holds easily. The failure comes from fitting it into the
  // receiver's 8 bits.
  EXPECT_THROW(I8(100)->ExpData(), platform::ERangeError);
}

TEST_F(Functions, SqrAbsSignPi) {
  // 11 squared is 121 and fits the 8-bit limit of 127; 12 squared is 144 and does not.
  auto eleven = I8(11);
  eleven->SqrData();
  EXPECT_EQ(eleven->AsShortint(), 121);
  EXPECT_DVE_ERROR(I8(12)->SqrData(), 30051);
  // This is the smallest positive integer whose square leaves 32 bits: 46341 squared is
  // 2147488281, above the limit of 2147483647. Here the overflow raises EIntOverflow, not the
  // 30051 of the 8-bit case.
  auto big = I32(46341);
  EXPECT_THROW(big->SqrData(), platform::EIntOverflow);
  auto d = Dbl(-1.5);
  d->SqrData();
  EXPECT_EQ(d->AsDouble(), 2.25);
  EXPECT_DVE_ERROR(Text("2")->SqrData(), 12511, "Not numeric argument in numeric operator 'SQR' - Native error: 12511");

  auto a = I32(-5);
  a->AbsData();
  EXPECT_EQ(a->AsInteger(), 5);
  auto ad = Dbl(-0.5);
  ad->AbsData();
  EXPECT_EQ(ad->AsDouble(), 0.5);
  // The lowest value of a signed type has no positive counterpart: 128 does not fit in 8 bits. The
  // exception differs with the width, a range error for 8 bits and an integer overflow for 32.
  EXPECT_THROW(I8(-128)->AbsData(), platform::ERangeError);
  EXPECT_THROW(I32(INT32_MIN)->AbsData(), platform::EIntOverflow);
  EXPECT_DVE_ERROR(Text("a")->AbsData(), 11651, "Not numeric argument in numeric operator '*' - Native error: 11651");

  struct SignCase {
    std::unique_ptr<TDVEVariant> v;
    double sign;
  };
  SignCase signs[] = {{I32(-7), -1},
                      {I32(0), 0},
                      {Dbl(2.5), 1},
                      {Dbl(-0.1), -1},
                      {Make(bftUnsignedInt16, [](TDVEVariant& v) { v.SetAsWord(9); }), 1}};
  for (auto& c : signs) {
    // Read before the call, because SignData overwrites the variant and the check is that its type
    // survives.
    const TDVEBaseFieldType type = c.v->DataType();
    c.v->SignData();
    EXPECT_EQ(c.v->DataType(), type);
    EXPECT_EQ(c.v->AsDouble(), c.sign);
  }
  EXPECT_DVE_ERROR(Text("a")->SignData(), 11652);

  // A variant with no type yet becomes extended. One that already has a type keeps it, so the
  // integer below ends up holding 3.
  TDVEVariant pi;
  pi.PiData();
  EXPECT_EQ(pi.DataType(), bftExtended);
  EXPECT_EQ(pi.AsExtended(), DVEPi());
  EXPECT_NEAR(static_cast<double>(DVEPi()), M_PI, 1e-15);
  auto intPi = I32(0);
  intPi->PiData();
  EXPECT_EQ(intPi->AsInteger(), 3);
}

TEST_F(Functions, CeilingFloorModPower) {
  // Ceiling and floor change the receiver's type to a 32-bit integer, even from a 64-bit one as
  // shown further down.
  auto c = Dbl(1.2);
  c->CeilingData();
  EXPECT_EQ(c->DataType(), bftSignedInt32);
  EXPECT_EQ(c->AsInteger(), 2);
  // Floor goes toward negative infinity, giving -2; cutting off the fraction would give -1.
  auto f = Dbl(-1.2);
  f->FloorData();
  EXPECT_EQ(f->AsInteger(), -2);
  // Text yields NULL and keeps its type, without an error, even though "1.2" reads as a number.
  auto t = Text("1.2");
  t->CeilingData();
  EXPECT_TRUE(t->IsNull());
  EXPECT_EQ(t->DataType(), bftVarchar);
  auto i = Make(bftSignedInt64, [](TDVEVariant& v) { v.SetAsInt64(5); });
  i->FloorData();
  EXPECT_EQ(i->DataType(), bftSignedInt32);
  // 3e9 is above 2147483647, so the 32-bit result cannot hold it.
  EXPECT_THROW(Dbl(3e9)->CeilingData(), platform::EInvalidOp);

  struct ModCase {
    int32_t a, b;
    int64_t r;
  };
  // The remainder takes the sign of the dividend: 7 = -3 * -2 + 1 and -7 = 3 * -2 - 1.
  for (const ModCase& m : {ModCase{7, -3, 1}, ModCase{-7, 3, -1}, ModCase{7, 7, 0}}) {
    auto v = I32(m.a);
    auto arg = I32(m.b);
    v->ModData(*arg);
    EXPECT_EQ(v->DataType(), bftSignedInt64);
    EXPECT_EQ(arg->DataType(), bftSignedInt64);  // the argument is cast too
    EXPECT_EQ(v->AsInt64(), m.r);
  }
  auto zero = I32(0);
  EXPECT_THROW(I32(1)->ModData(*zero), platform::EDivByZero);
  // A NULL divisor raises, unlike the NULL arguments of LogData and Atan2Data. A text divisor,
  // tested next, makes the receiver NULL instead.
  auto nullArg = Make(bftSignedInt32);
  EXPECT_DVE_ERROR(I32(1)->ModData(*nullArg), 30016, "Value is Null - Native error: 30016");
  auto textArg = Text("2");
  auto m = I32(5);
  m->ModData(*textArg);
  EXPECT_TRUE(m->IsNull());

  auto p = I32(2);
  auto ten = I32(10);
  p->PowerData(*ten);
  EXPECT_EQ(p->DataType(), bftSignedInt64);
  EXPECT_EQ(p->AsInt64(), 1024);
  // Two integers give a 64-bit integer whatever the exponent, so 2 to the power -1, which is 0.5,
  // is stored as 0.
  auto half = I32(2);
  auto minusOne = I32(-1);
  half->PowerData(*minusOne);
  EXPECT_EQ(half->AsInt64(), 0);
  // Floating-point operands give an extended result.
  auto root = Dbl(2.0);
  auto pointFive = Dbl(0.5);
  root->PowerData(*pointFive);
  EXPECT_EQ(root->DataType(), bftExtended);
  EXPECT_NEAR(static_cast<double>(root->AsExtended()), std::sqrt(2.0), 1e-15);
  // A negative base with a fractional exponent raises, although -8 has the real cube root -2. An
  // integral exponent is accepted, as (-2)^3 = -8 shows at the end.
  auto negative = Dbl(-8);
  auto third = Dbl(1.0 / 3);
  EXPECT_THROW(negative->PowerData(*third), platform::EInvalidOp);
  auto nullPow = Make(bftDouble);
  EXPECT_DVE_ERROR(Dbl(2)->PowerData(*nullPow), 30016);
  auto cube = Dbl(-2);
  auto three = I32(3);
  cube->PowerData(*three);
  EXPECT_EQ(cube->AsExtended(), -8.0L);
}

TEST_F(Functions, Random) {
  TDVEVariant r;
  // Without a range the result is a fraction from 0 up to but not including 1.
  r.RandomData(nullptr);
  EXPECT_EQ(r.DataType(), bftExtended);
  EXPECT_GE(r.AsExtended(), 0.0L);
  EXPECT_LT(r.AsExtended(), 1.0L);
  // The draws are unpredictable, so only the bounds are checked, over repeated calls. The range is
  // given as text to show that it is converted, and 10 itself must not come up.
  for (int k = 0; k < 50; ++k) {
    auto v = I32(1);
    auto range = Text("10");
    v->RandomData(range.get());
    EXPECT_EQ(v->DataType(), bftSignedInt32);
    EXPECT_GE(v->AsInteger(), 0);
    EXPECT_LT(v->AsInteger(), 10);
  }
}

TEST_F(Functions, RoundAndTruncate) {
  struct Case {
    const char* name;
    // Builds a fresh variant when the case runs, since the call under test overwrites its
    // receiver.
    std::function<std::unique_ptr<TDVEVariant>()> value;
    int digits;  // -1: no argument
    bool round;
    TDVEBaseFieldType type;
    std::string text;  // for the text results
    int64_t number;    // for the integer results
  };
  // Without a digit count the result is a 64-bit integer and halves go to the even neighbour: 2.5
  // gives 2, 3.5 gives 4. With a count, even 0, the result is text and halves go away from zero,
  // so 2.5 gives "3"; the text is padded to the count, as in "12.00". Truncation cuts toward zero:
  // -2.7 gives -2.
  const Case cases[] = {
      {"ROUND 2.5", [] { return Dbl(2.5); }, -1, true, bftSignedInt64, "", 2},
      {"ROUND 3.5", [] { return Dbl(3.5); }, -1, true, bftSignedInt64, "", 4},
      {"ROUND -2.5", [] { return Dbl(-2.5); }, -1, true, bftSignedInt64, "", -2},
      {"ROUND text", [] { return Text("7.6"); }, -1, true, bftSignedInt64, "", 8},
      {"ROUND 2.567, 2", [] { return Dbl(2.567); }, 2, true, bftVarchar, "2.57", 0},
      {"ROUND -2.567, 2", [] { return Dbl(-2.567); }, 2, true, bftVarchar, "-2.57", 0},
      {"ROUND 2.5, 0", [] { return Dbl(2.5); }, 0, true, bftVarchar, "3", 0},
      {"ROUND 12, 2", [] { return I32(12); }, 2, true, bftVarchar, "12.00", 0},
      {"TRUNCATE 2.567, 2", [] { return Dbl(2.567); }, 2, false, bftVarchar, "2.56", 0},
      {"TRUNCATE -2.567, 2", [] { return Dbl(-2.567); }, 2, false, bftVarchar, "-2.56", 0},
      {"TRUNCATE -2.7", [] { return Dbl(-2.7); }, -1, false, bftSignedInt64, "", -2},
      {"TRUNCATE 9.99", [] { return Dbl(9.99); }, -1, false, bftSignedInt64, "", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = c.value();
    auto digits = I32(c.digits);
    // A null pointer means that no digit count was given, which is a different case from a count
    // of 0.
    const TDVEVariant* arg = c.digits < 0 ? nullptr : digits.get();
    if (c.round) {
      v->RoundData(arg);
    } else {
      v->TruncateData(arg);
    }
    EXPECT_EQ(v->DataType(), c.type);
    if (c.type == bftVarchar) {
      EXPECT_EQ(v->AsString(), c.text);
    } else {
      EXPECT_EQ(v->AsInt64(), c.number);
    }
  }
  // Rounding NULL gives a NULL that still takes the result type, integer without digits and
  // varchar with them. TruncateData raises on NULL instead.
  auto nullRound = Make(bftDouble);
  nullRound->RoundData(nullptr);
  EXPECT_TRUE(nullRound->IsNull());
  EXPECT_EQ(nullRound->DataType(), bftSignedInt64);
  auto nullRoundDigits = Make(bftDouble);
  nullRoundDigits->RoundData(I32(2).get());
  EXPECT_EQ(nullRoundDigits->DataType(), bftVarchar);
  EXPECT_TRUE(nullRoundDigits->IsNull());
  EXPECT_DVE_ERROR(Make(bftDouble)->TruncateData(nullptr), 30016);
  // Each unusable digit count has its own exception: 10 overflows an integer, 2^40 is outside the
  // 32-bit range, and -1 fails as a conversion.
  EXPECT_THROW(Dbl(1.5)->RoundData(I32(10).get()), platform::EIntOverflow);
  auto big = Make(bftSignedInt64, [](TDVEVariant& v) { v.SetAsInt64(1LL << 40); });
  EXPECT_THROW(Dbl(1.5)->RoundData(big.get()), platform::ERangeError);
  EXPECT_THROW(Dbl(1.5)->RoundData(I32(-1).get()), platform::EConvertError);
}

// Stands outside the fixture because it installs its own settings. The comma in the result shows
// that rounding formats its text with the settings in force.
TEST(FunctionsLocale, RoundUsesTheUsersSeparator) {
  platform::TFormatSettings comma;
  comma.DecimalSeparator = u',';
  TDVEFormatSettingsScope scope(comma);
  auto v = Dbl(2.567);
  v->RoundData(I32(2).get());
  EXPECT_EQ(v->AsString(), "2,57");
}

TEST_F(Functions, Hex) {
  struct Case {
    std::function<std::unique_ptr<TDVEVariant>()> value;
    TDVEHexStringFormat format;
    std::u16string text;
  };
  // Integers get two digits per byte, so 255 in 16 bits is 00FF; the 0x form is in lower case.
  // Text is dumped byte by byte, and wide text with the low byte first: U+0100 becomes 0001. A
  // negative 8-bit value is widened to 32 bits, so -1 gives eight digits while 10 gives two.
  const Case cases[] = {
      {[] { return Make(bftSignedInt16, [](TDVEVariant& v) { v.SetAsSmallint(255); }); }, ahexfDefault, u"00FF"},
      {[] { return Make(bftSignedInt16, [](TDVEVariant& v) { v.SetAsSmallint(255); }); }, ahexfZeroX, u"0x00ff"},
      {[] { return Make(bftSignedInt16, [](TDVEVariant& v) { v.SetAsSmallint(255); }); }, ahexfDollar, u"$00FF"},
      {[] { return Text("AB"); }, ahexfDefault, u"4142"},
      {[] { return Make(bftWideVarchar, [](TDVEVariant& v) { v.SetAsWideString(u"A\u0100"); }); }, ahexfDefault,
       u"41000001"},
      {[] { return I8(-1); }, ahexfDefault, u"FFFFFFFF"},
      {[] { return I8(10); }, ahexfDefault, u"0A"},
      {[] { return Make(bftSignedInt64, [](TDVEVariant& v) { v.SetAsInt64(-1); }); }, ahexfDefault,
       u"FFFFFFFFFFFFFFFF"},
      {[] { return Make(bftUnsignedInt32, [](TDVEVariant& v) { v.SetAsCardinal(0xABCDEF); }); }, ahexfDefault,
       u"00ABCDEF"},
  };
  for (const Case& c : cases) {
    auto v = c.value();
    v->HexData(c.format);
    EXPECT_EQ(v->DataType(), bftWideChar);
    EXPECT_EQ(v->AsWideString(), c.text);
  }
  // A type without a hex form becomes NULL of type bftChar, not the bftWideChar of the successful
  // cases. A NULL input keeps its own type.
  auto d = Dbl(1);
  d->HexData();
  EXPECT_TRUE(d->IsNull());
  EXPECT_EQ(d->DataType(), bftChar);
  auto n = Make(bftSignedInt32);
  n->HexData();
  EXPECT_EQ(n->DataType(), bftSignedInt32);
}

TEST_F(Functions, DateAdd) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TDVEVariant>()> value;
    TDVEDatePart part;
    int32_t number;
    TDVEBaseFieldType type;
    // Only the part matching the type is compared: Date for dates, Time for times, both for a date
    // with time.
    TDVEDateTime expected;
  };
  // Month, quarter and year steps clamp to the last day of the target month: January 31 plus a
  // month is February 29 in 2024. A date drops added hours, and a time wraps at midnight: 22:00
  // plus 5 hours is 03:00, or 10800000. The long seconds case matters because 31622400 seconds fit
  // 32 bits but the same span in milliseconds does not.
  const Case cases[] = {
      {"month to Jan 31", [] { return Date(2024, 1, 31); }, dpMONTH, 1, bftDate, {Day(2024, 2, 29), 0}},
      {"year from Feb 29", [] { return Date(2024, 2, 29); }, dpYEAR, 1, bftDate, {Day(2025, 2, 28), 0}},
      {"day back over the year", [] { return Date(2024, 1, 1); }, dpDAY, -1, bftDate, {Day(2023, 12, 31), 0}},
      {"hours lost on a date", [] { return Date(2024, 3, 10); }, dpHOUR, 5, bftDate, {Day(2024, 3, 10), 0}},
      {"quarter back", [] { return Date(2024, 5, 31); }, dpQUARTER, -1, bftDate, {Day(2024, 2, 29), 0}},
      {"week", [] { return Date(2024, 12, 28); }, dpWEEK, 1, bftDate, {Day(2025, 1, 4), 0}},
      {"months back over years", [] { return Date(2024, 1, 15); }, dpMONTH, -25, bftDate, {Day(2021, 12, 15), 0}},
      {"minutes carry into the day",
       [] { return DateTime(2024, 12, 31, 86340000); },
       dpMINUTE,
       2,
       bftDateTime,
       {Day(2025, 1, 1), 60000}},
      {"milliseconds back",
       [] { return DateTime(2024, 3, 1, 0); },
       dpMILLISECOND,
       -1,
       bftDateTime,
       {Day(2024, 2, 29), 86399999}},
      {"seconds over many days",
       [] { return DateTime(2000, 1, 1, 0); },
       dpSECOND,
       86400 * 366,
       bftDateTime,
       {Day(2001, 1, 1), 0}},
      {"a time keeps its time",
       [] { return Make(bftTime, [](TDVEVariant& v) { v.SetAsDVETime(79200000); }); },
       dpHOUR,
       5,
       bftTime,
       {0, 10800000}},
      {"text is cast first", [] { return Text("1/31/2024"); }, dpDAY, 1, bftDateTime, {Day(2024, 2, 1), 0}},
      {"large day count", [] { return Date(1, 1, 1); }, dpDAY, 3652058, bftDate, {Day(9999, 12, 31), 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = c.value();
    v->DateAdd(c.part, c.number);
    // Stops the test on a wrong type, because the accessor used below is chosen by the expected
    // one.
    ASSERT_EQ(v->DataType(), c.type);
    if (c.type == bftDate) {
      EXPECT_EQ(v->AsDVEDate(), c.expected.Date);
    } else if (c.type == bftTime) {
      EXPECT_EQ(v->AsDVETime(), c.expected.Time);
    } else {
      EXPECT_EQ(v->AsDVEDateTime(), c.expected);
    }
  }
  // Failures leave a NULL of unknown type and raise nothing.
  struct Failure {
    const char* name;
    std::function<std::unique_ptr<TDVEVariant>()> value;
    TDVEDatePart part;
    int32_t number;
  };
  // The valid days run from 1 January of year 1 to 31 December 9999, and one step past either end
  // fails. Even a NULL that came in as bftDate loses its type.
  const Failure failures[] = {
      {"past year 9999", [] { return Date(9999, 12, 31); }, dpDAY, 1},
      {"before year 1", [] { return Date(1, 1, 1); }, dpDAY, -1},
      {"NULL", [] { return Make(bftDate); }, dpDAY, 1},
      {"not a date", [] { return Text("abc"); }, dpDAY, 1},
      {"year wraps out of range", [] { return Date(2024, 1, 1); }, dpYEAR, 10000},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    auto v = f.value();
    v->DateAdd(f.part, f.number);
    EXPECT_TRUE(v->IsNull());
    EXPECT_EQ(v->DataType(), bftUnknown);
  }
  // An undefined date part is not a failure: the value stays as it was and the number is ignored.
  auto same = Date(2024, 1, 1);
  same->DateAdd(dpUNDEFINED, 5);
  EXPECT_EQ(same->AsDVEDate(), Day(2024, 1, 1));
}

TEST_F(Functions, DateDiff) {
  struct Case {
    const char* name;
    TDVEDatePart part;
    std::function<std::unique_ptr<TDVEVariant>()> start, end;
    int32_t count;
  };
  // The count is of boundaries crossed, not of elapsed units. From 23:59 to 00:01 is two minutes,
  // yet one day and one hour; 59999 to 60000 ms is one minute. Weeks begin on Sunday, so going
  // back from Sunday January 21 to Saturday January 6 crosses three week starts and gives -3.
  const Case cases[] = {
      {"years", dpYEAR, [] { return Date(2023, 12, 31); }, [] { return Date(2024, 1, 1); }, 1},
      {"days backwards", dpDAY, [] { return Date(2024, 1, 2); }, [] { return Date(2024, 1, 1); }, -1},
      {"week Saturday to Sunday", dpWEEK, [] { return Date(2024, 1, 6); }, [] { return Date(2024, 1, 7); }, 1},
      {"week Sunday to Saturday", dpWEEK, [] { return Date(2024, 1, 7); }, [] { return Date(2024, 1, 13); }, 0},
      {"weeks backwards", dpWEEK, [] { return Date(2024, 1, 21); }, [] { return Date(2024, 1, 6); }, -3},
      {"quarter boundary", dpQUARTER, [] { return Date(2024, 3, 31); }, [] { return Date(2024, 4, 1); }, 1},
      {"quarter December to January", dpQUARTER, [] { return Date(2023, 12, 31); }, [] { return Date(2024, 1, 1); }, 1},
      {"months", dpMONTH, [] { return Date(2023, 11, 30); }, [] { return Date(2024, 2, 1); }, 3},
      {"23:59 to 00:01 days", dpDAY, [] { return DateTime(2024, 1, 1, 86340000); },
       [] { return DateTime(2024, 1, 2, 60000); }, 1},
      {"23:59 to 00:01 hours", dpHOUR, [] { return DateTime(2024, 1, 1, 86340000); },
       [] { return DateTime(2024, 1, 2, 60000); }, 1},
      {"minutes", dpMINUTE, [] { return DateTime(2024, 1, 1, 59999); }, [] { return DateTime(2024, 1, 1, 60000); }, 1},
      {"milliseconds over a day", dpMILLISECOND, [] { return Date(2024, 1, 1); }, [] { return Date(2024, 1, 2); },
       86400000},
      {"text arguments", dpDAY, [] { return Text("1/1/2024"); }, [] { return Text("3/1/2024"); }, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = c.start(), e = c.end();
    // The receiver only takes the result; both operands are arguments, unlike in DateAdd.
    TDVEVariant result;
    result.DateDiff(c.part, *s, *e);
    ASSERT_EQ(result.DataType(), bftSignedInt32);
    EXPECT_EQ(result.AsInteger(), c.count);
  }
  auto start = Date(2024, 1, 1);
  auto nullEnd = Make(bftDate);
  TDVEVariant r;
  // Holds a value beforehand so the test can see that a NULL operand clears both the old number
  // and its type.
  r.SetAsInteger(5);
  r.DateDiff(dpDAY, *start, *nullEnd);
  EXPECT_TRUE(r.IsNull());
  EXPECT_EQ(r.DataType(), bftUnknown);
  // The span is 3652058 days, about 3.2e14 ms, far above 2147483647. The overflow gives NULL and
  // raises nothing.
  auto far1 = Date(1, 1, 1), far2 = Date(9999, 12, 31);
  TDVEVariant tooMany;
  tooMany.DateDiff(dpMILLISECOND, *far1, *far2);  // beyond 32 bits
  EXPECT_TRUE(tooMany.IsNull());
  TDVEVariant fine;
  // One year in seconds is 31536000 and fits, so the NULL above comes from the size of the count,
  // not from the early date.
  fine.DateDiff(dpSECOND, *far1, *Date(2, 1, 1));
  EXPECT_EQ(fine.AsInteger(), 365 * 86400);
}

}  // namespace
}  // namespace dve

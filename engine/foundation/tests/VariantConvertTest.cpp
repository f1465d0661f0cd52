// The conversion matrix, Cast, the common-type table and the platform
// variant form of values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "engine/foundation/DVEFormatSettings.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEVariant.h"
#include "support/ExpectDVEError.h"

namespace dve {
namespace {

// Differs from the invariant settings in the decimal separator and in the order of day and month,
// so a conversion that ignores the active settings gives a visibly different text or fails to
// parse.
platform::TFormatSettings CommaSettings() {
  platform::TFormatSettings fs;
  fs.DecimalSeparator = u',';
  fs.ThousandSeparator = u'.';
  fs.DateSeparator = u'.';
  fs.ShortDateFormat = u"dd.mm.yyyy";
  fs.LongTimeFormat = u"hh:nn:ss";
  return fs;
}

// For the tests whose texts are written in the invariant form, such as "1/1/2000" and "2:00:00
// PM". The locale test below does not use this fixture, because it opens a settings scope of its
// own.
class Convert : public ::testing::Test {
 protected:
  TDVEFormatSettingsScope settings{platform::TFormatSettings::Invariant()};
};

// A value of a type holding what set gives it.
std::unique_ptr<TDVEVariant> Make(TDVEBaseFieldType type, const std::function<void(TDVEVariant&)>& set) {
  // The type is given first, and the setter then fills a value that already has it. The setter
  // must not be empty, since calling an empty std::function throws, so the null cases are built
  // without this helper.
  auto v = std::make_unique<TDVEVariant>(type);
  set(*v);
  return v;
}

TEST_F(Convert, CastSucceeds) {
  // The check runs on the value after the cast, which happens in place.
  struct Case {
    const char* name;
    TDVEBaseFieldType from;
    std::function<void(TDVEVariant&)> set;
    TDVEBaseFieldType to;
    std::function<void(const TDVEVariant&)> check;
  };
  // The day number of 1 January 2000. The closures that use it capture it by value.
  const int32_t d2000 = 730120;
  // A fraction is cut towards zero on the way to an integer, so -2.7 gives -2. Only some texts
  // count as true, "1" and "true" in any case among them, and "yes" gives false without an error.
  // A time keeps what is left after full days of 86400000 milliseconds: the double 86400001.6 is
  // rounded to 86400002 and gives 2, and the date number 86400005 gives 5. A single is cut instead
  // of rounded, so 1.75 gives 1. Currency has four decimals, so 12.34567 reads as 12.3457.
  const Case cases[] = {
      {"text 12 to int8", bftVarchar, [](TDVEVariant& v) { v.SetAsString("12"); }, bftSignedInt8,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsShortint(), 12); }},
      {"text to int64", bftVarchar, [](TDVEVariant& v) { v.SetAsString("-9000000000"); }, bftSignedInt64,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsInt64(), -9000000000LL); }},
      {"int32 255 to uint8", bftSignedInt32, [](TDVEVariant& v) { v.SetAsInteger(255); }, bftUnsignedInt8,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsByte(), 255); }},
      {"int -1 to int64", bftSignedInt8, [](TDVEVariant& v) { v.SetAsShortint(-1); }, bftSignedInt64,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsInt64(), -1); }},
      {"int to text", bftSignedInt16, [](TDVEVariant& v) { v.SetAsSmallint(-12); }, bftVarchar,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsString(), "-12"); }},
      {"uint32 to wide text", bftUnsignedInt32, [](TDVEVariant& v) { v.SetAsCardinal(4000000000u); }, bftWideChar,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsWideString(), u"4000000000"); }},
      {"double -2.7 to int32", bftDouble, [](TDVEVariant& v) { v.SetAsDouble(-2.7); }, bftSignedInt32,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsInteger(), -2); }},
      {"text yes is false", bftVarchar, [](TDVEVariant& v) { v.SetAsString("yes"); }, bftLogical,
       [](const TDVEVariant& v) { EXPECT_FALSE(v.AsBoolean()); }},
      {"text true", bftVarchar, [](TDVEVariant& v) { v.SetAsString("tRuE"); }, bftLogical,
       [](const TDVEVariant& v) { EXPECT_TRUE(v.AsBoolean()); }},
      {"text 1", bftWideVarchar, [](TDVEVariant& v) { v.SetAsWideString(u"1"); }, bftLogical,
       [](const TDVEVariant& v) { EXPECT_TRUE(v.AsBoolean()); }},
      {"logical to text", bftLogical, [](TDVEVariant& v) { v.SetAsBoolean(true); }, bftVarchar,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsString(), "True"); }},
      {"logical to double", bftLogical, [](TDVEVariant& v) { v.SetAsBoolean(true); }, bftDouble,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsDouble(), 1.0); }},
      {"datetime noon to double", bftDateTime,
       [=](TDVEVariant& v) {
         // 43200000 of the 86400000 milliseconds in a day are exactly half, so the number ends in
         // .5 and can be compared without a tolerance.
         v.SetAsDVEDateTime({d2000, 43200000});
       },
       bftDouble, [=](const TDVEVariant& v) { EXPECT_EQ(v.AsDouble(), d2000 + 0.5); }},
      {"datetime noon to extended", bftDateTime,
       [=](TDVEVariant& v) {
         v.SetAsDVEDateTime({d2000, 43200000});
       },
       bftExtended, [=](const TDVEVariant& v) { EXPECT_EQ(v.AsExtended(), d2000 + 0.5L); }},
      {"datetime to date", bftDateTime,
       [=](TDVEVariant& v) {
         // The time is one millisecond past midnight and is dropped without an error.
         v.SetAsDVEDateTime({d2000, 1});
       },
       bftDate, [=](const TDVEVariant& v) { EXPECT_EQ(v.AsDVEDate(), d2000); }},
      {"date to datetime", bftDate, [=](TDVEVariant& v) { v.SetAsDVEDate(d2000); }, bftDateTime,
       [=](const TDVEVariant& v) {
         // A time of -1 means that there is no time part. It is not midnight, which would be 0.
         EXPECT_EQ(v.AsDVEDateTime(), (TDVEDateTime{d2000, -1}));
       }},
      {"time to datetime", bftTime, [](TDVEVariant& v) { v.SetAsDVETime(5); }, bftDateTime,
       [](const TDVEVariant& v) {
         // The reverse of the case above: the missing date is marked by kDVEEmptyDate.
         EXPECT_EQ(v.AsDVEDateTime(), (TDVEDateTime{kDVEEmptyDate, 5}));
       }},
      {"date to text", bftDate, [=](TDVEVariant& v) { v.SetAsDVEDate(d2000); }, bftVarchar,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsString(), "1/1/2000"); }},
      {"time to text", bftTime, [](TDVEVariant& v) { v.SetAsDVETime(50400000); }, bftVarchar,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsString(), "2:00:00 PM"); }},
      {"text to date", bftVarchar, [](TDVEVariant& v) { v.SetAsString("1/1/2000"); }, bftDate,
       [=](const TDVEVariant& v) { EXPECT_EQ(v.AsDVEDate(), d2000); }},
      {"text to datetime", bftVarchar, [](TDVEVariant& v) { v.SetAsString("1/1/2000 12:00"); }, bftDateTime,
       [=](const TDVEVariant& v) {
         EXPECT_EQ(v.AsDVEDateTime(), (TDVEDateTime{d2000, 43200000}));
       }},
      {"double to time rounds", bftDouble, [](TDVEVariant& v) { v.SetAsDouble(86400001.6); }, bftTime,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsDVETime(), 2); }},
      {"single to time truncates", bftSingle, [](TDVEVariant& v) { v.SetAsSingle(1.75f); }, bftTime,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsDVETime(), 1); }},
      {"double to datetime", bftDouble, [](TDVEVariant& v) { v.SetAsDouble(10.25); }, bftDateTime,
       [](const TDVEVariant& v) {
         // The whole part is the day, and 0.25 of 86400000 milliseconds is 21600000.
         EXPECT_EQ(v.AsDVEDateTime(), (TDVEDateTime{10, 21600000}));
       }},
      {"date to time", bftDate, [](TDVEVariant& v) { v.SetAsDVEDate(86400005); }, bftTime,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsDVETime(), 5); }},
      {"currency to text", bftCurrency, [](TDVEVariant& v) { v.SetAsCurrency(12.34567); }, bftVarchar,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsString(), "12.3457"); }},
      {"currency to int", bftCurrency, [](TDVEVariant& v) { v.SetAsCurrency(-7.9); }, bftSignedInt16,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsSmallint(), -7); }},
      {"text to currency", bftVarchar, [](TDVEVariant& v) { v.SetAsString("2.50005"); }, bftCurrency,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsCurrency(), 2.5); }},
      {"double to text", bftDouble, [](TDVEVariant& v) { v.SetAsDouble(0.1); }, bftVarchar,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsString(), "0.1"); }},
      {"text to extended", bftVarchar, [](TDVEVariant& v) { v.SetAsString("2.5e3"); }, bftExtended,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsExtended(), 2500.0L); }},
      {"text to clob and back", bftVarchar, [](TDVEVariant& v) { v.SetAsString("memo"); }, bftClob,
       [](const TDVEVariant& v) {
         // The four characters of the text, with no terminator counted.
         EXPECT_EQ(v.DataSize(), 4);
         EXPECT_TRUE(v.IsBlob());
         EXPECT_EQ(v.AsString(), "memo");
       }},
      {"wide text to wide clob", bftWideVarchar, [](TDVEVariant& v) { v.SetAsWideString(u"\u0100x"); }, bftWideClob,
       [](const TDVEVariant& v) {
         // The size is in bytes: two UTF-16 characters of two bytes each.
         EXPECT_EQ(v.DataSize(), 4);
         EXPECT_EQ(v.AsWideString(), u"\u0100x");
       }},
      {"char and varchar only retype", bftChar, [](TDVEVariant& v) { v.SetAsString("ab"); }, bftVarchar,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsString(), "ab"); }},
      {"blob read as text", bftVarchar, [](TDVEVariant& v) { v.SetAsString("xy"); }, bftBlob,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsString(), "xy"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = Make(c.from, c.set);
    v->Cast(c.to);
    EXPECT_EQ(v->DataType(), c.to);
    // A cast that succeeds on a value that is set never ends as null in these cases.
    EXPECT_FALSE(v->IsNull());
    c.check(*v);
  }
}

TEST_F(Convert, CastFailures) {
  struct Case {
    const char* name;
    TDVEBaseFieldType from;
    std::function<void(TDVEVariant&)> set;
    TDVEBaseFieldType to;
    // 30051 means that the pair of types can be converted but this value does not fit or does not
    // parse. 30052 means that there is nothing to convert with: the pair is not supported, or the
    // date or time is marked as empty.
    int32_t code;
    const char* message;
  };
  // Integers are checked against the target's range whether they come from a signed or an unsigned
  // type: 200 is above 127, and 3000000000 is above 2147483647. A double is checked too: 128.5 is
  // out of range for int8, NaN has no integer value, and 1e300 is beyond the largest single, about
  // 3.4e38. The messages use the SQL names of the types, so bftVarchar appears as STRING and
  // bftDouble as FLOAT.
  const Case cases[] = {
      {"text 300 to int8", bftVarchar, [](TDVEVariant& v) { v.SetAsString("300"); }, bftSignedInt8, 30051,
       "Cannot cast from 'STRING' to 'SIGNEDINT8' - Native error: 30051"},
      {"uint16 300 to uint8", bftUnsignedInt16, [](TDVEVariant& v) { v.SetAsWord(300); }, bftUnsignedInt8, 30051,
       "Cannot cast from 'UNSIGNEDINT16' to 'UNSIGNEDINT8' - Native error: 30051"},
      {"uint8 200 to int8", bftUnsignedInt8, [](TDVEVariant& v) { v.SetAsByte(200); }, bftSignedInt8, 30051, nullptr},
      // A signed source is checked too: it is not cut to the target's width.
      {"int32 300 to uint8", bftSignedInt32, [](TDVEVariant& v) { v.SetAsInteger(300); }, bftUnsignedInt8, 30051,
       "Cannot cast from 'INTEGER' to 'UNSIGNEDINT8' - Native error: 30051"},
      {"int -1 to uint32", bftSignedInt32, [](TDVEVariant& v) { v.SetAsInteger(-1); }, bftUnsignedInt32, 30051,
       nullptr},
      {"int64 70000 to int16", bftSignedInt64, [](TDVEVariant& v) { v.SetAsInt64(70000); }, bftSignedInt16, 30051,
       nullptr},
      {"uint32 big to int32", bftUnsignedInt32, [](TDVEVariant& v) { v.SetAsCardinal(3000000000u); }, bftSignedInt32,
       30051, nullptr},
      {"uint32 big to date", bftUnsignedInt32, [](TDVEVariant& v) { v.SetAsCardinal(3000000000u); }, bftDate, 30051,
       nullptr},
      {"negative text to uint32", bftVarchar, [](TDVEVariant& v) { v.SetAsString("-1"); }, bftUnsignedInt32, 30051,
       nullptr},
      {"text not a number", bftVarchar, [](TDVEVariant& v) { v.SetAsString("abc"); }, bftDouble, 30051,
       "Cannot cast from 'STRING' to 'FLOAT' - Native error: 30051"},
      {"double out of int8", bftDouble, [](TDVEVariant& v) { v.SetAsDouble(128.5); }, bftSignedInt8, 30051, nullptr},
      {"double nan to int", bftDouble, [](TDVEVariant& v) { v.SetAsDouble(NAN); }, bftSignedInt32, 30051, nullptr},
      {"double beyond single", bftDouble, [](TDVEVariant& v) { v.SetAsDouble(1e300); }, bftSingle, 30051, nullptr},
      {"logical to date", bftLogical, [](TDVEVariant& v) { v.SetAsBoolean(true); }, bftDate, 30052,
       "Cannot cast from 'LOGICAL' to 'DATE' - Native error: 30052"},
      {"logical to currency", bftLogical, [](TDVEVariant& v) { v.SetAsBoolean(true); }, bftCurrency, 30052, nullptr},
      {"empty date to text", bftDate, [](TDVEVariant& v) { v.SetAsDVEDate(kDVEEmptyDate); }, bftVarchar, 30052,
       "Cannot cast from 'DATE' to 'STRING' - Native error: 30052"},
      {"no time to text", bftTime, [](TDVEVariant& v) { v.SetAsDVETime(-1); }, bftWideVarchar, 30052, nullptr},
      {"empty datetime to text", bftDateTime,
       [](TDVEVariant& v) {
         // Both parts are marked as missing, so there is nothing to write as text.
         v.SetAsDVEDateTime({kDVEEmptyDate, -1});
       },
       bftVarchar, 30052, nullptr},
      {"int to bytes", bftSignedInt32, [](TDVEVariant& v) { v.SetAsInteger(1); }, bftBytes, 30052,
       "Cannot cast from 'INTEGER' to 'BYTES' - Native error: 30052"},
      {"currency to date", bftCurrency, [](TDVEVariant& v) { v.SetAsCurrency(1); }, bftDate, 30052, nullptr},
      {"text to unknown", bftVarchar, [](TDVEVariant& v) { v.SetAsString("1"); }, bftUnknown, 30052, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = Make(c.from, c.set);
    // The address is kept, not the content, to prove that a failed cast does not even replace the
    // buffer. The result has to be built aside and put in place only once the conversion has
    // succeeded.
    const uint8_t* before = v->PData();
    if (c.message) {
      EXPECT_DVE_ERROR(v->Cast(c.to), c.code, c.message);
    } else {
      EXPECT_DVE_ERROR(v->Cast(c.to), c.code);
    }
    // A failed cast leaves the value as it was.
    EXPECT_EQ(v->DataType(), c.from);
    EXPECT_EQ(v->PData(), before);
  }
}

TEST_F(Convert, CastOfNullOnlyRetypes) {
  TDVEVariant v(bftVarchar);
  // There is no text to parse, so the cast that fails for a text like "abc" cannot fail here. The
  // value stays null and takes the new type.
  v.Cast(bftDate);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), bftDate);
}

TEST_F(Convert, ConvertValueOnRawBuffers) {
  // Texts in a record are read only up to their zero or the given size.
  const char text[] = {'4', '2', 'x'};
  int32_t size = 0;
  // The size of 2 keeps the 'x' out, with which the text would not be a number, and the array has
  // no terminator to stop at. The returned block belongs to the caller, so it is handed to an
  // owner at once.
  TDVEMemoryBlock out = TDVEMemoryBlock::Adopt(DVEConvertValue(text, 2, bftVarchar, bftSignedInt32, size));
  EXPECT_EQ(size, 4);
  int32_t value = 0;  // blocks of the memory manager are not aligned
  std::memcpy(&value, out.get(), 4);
  EXPECT_EQ(value, 42);
  const int16_t small = -3;
  // This form takes no source size, since the width of an int16 is known from its type.
  TDVEMemoryBlock wide = TDVEMemoryBlock::Adopt(DVEConvertValue(&small, bftSignedInt16, bftWideVarchar, size));
  // Two characters of two bytes plus a two-byte terminator. Unlike the memo sizes above, the size
  // of a converted text counts the terminator.
  EXPECT_EQ(size, 6);
  std::u16string text3(2, u' ');
  // Only the four bytes of text are copied, and the terminator is checked on its own below.
  std::memcpy(text3.data(), wide.get(), 4);
  EXPECT_EQ(text3, u"-3");
  EXPECT_EQ(0, std::memcmp(wide.data() + 4, "\0\0", 2));
  // A null source is reported as an unsupported cast, not as an empty result.
  EXPECT_DVE_ERROR(DVEConvertValue(nullptr, bftSignedInt16, bftVarchar, size), 30052);
}

TEST(ConvertLocale, DecimalSeparatorOfTheLocale) {
  // The scope comes first because the setters, casts and reads below all run under these settings.
  TDVEFormatSettingsScope comma(CommaSettings());
  TDVEVariant text(bftVarchar);
  text.SetAsString("1.5");
  text.Cast(bftDouble);
  EXPECT_EQ(text.AsDouble(), 1.5);  // SQL numbers always use "."
  TDVEVariant number(bftDouble);
  number.SetAsDouble(1.5);
  number.Cast(bftVarchar);
  // Only reading a number from text ignores the locale. Writing one uses its separator, so the
  // text made here differs from the "1.5" that was parsed above.
  EXPECT_EQ(number.AsString(), "1,5");
  TDVEVariant money(bftVarchar);
  money.SetAsString("2,25");
  // Currency does follow the locale when it is parsed, unlike the double above, so the comma is
  // accepted.
  money.Cast(bftCurrency);
  EXPECT_EQ(money.AsCurrency(), 2.25);
  TDVEVariant date(bftDate);
  date.SetAsDVEDate(730120);
  // Reading a date as text formats it with the active short date format, and no cast is needed.
  EXPECT_EQ(date.AsString(), "01.01.2000");
  TDVEVariant parsed(bftVarchar);
  parsed.SetAsString("31.12.1999 23:59:58");
  parsed.Cast(bftDateTime);
  // 31 December 1999 is the day before 730120, and 23:59:58 is 86398 seconds, here in
  // milliseconds.
  EXPECT_EQ(parsed.AsDVEDateTime(), (TDVEDateTime{730119, 86398000}));
}

TEST(CommonType, TableCases) {
  // The order of left and right matters, so some pairs are listed in both directions.
  struct Case {
    TDVEBaseFieldType left, right, common;
  };
  // Int8 with uint16 gives uint16, but the other way round gives int32. A date or a time on the
  // left keeps its own type against a datetime, and of currency and int32 the right one wins.
  // bftUnknown means that there is no common type, and equal types do not rule that out: two blobs
  // or two byte values have none. A wide memo with a plain text gives a wide text, not a memo.
  const Case cases[] = {
      {bftSignedInt8, bftUnsignedInt8, bftSignedInt16},
      {bftUnsignedInt8, bftSignedInt8, bftSignedInt16},
      {bftSignedInt8, bftUnsignedInt16, bftUnsignedInt16},
      {bftUnsignedInt16, bftSignedInt8, bftSignedInt32},
      {bftVarchar, bftWideChar, bftWideChar},
      {bftDate, bftTime, bftDateTime},
      {bftDate, bftDateTime, bftDate},
      {bftTime, bftDateTime, bftTime},
      {bftLogical, bftDate, bftUnknown},
      {bftSignedInt32, bftCurrency, bftCurrency},
      {bftCurrency, bftSignedInt32, bftSignedInt32},
      {bftSignedInt32, bftDouble, bftDouble},
      {bftSingle, bftExtended, bftExtended},
      {bftLogical, bftSignedInt8, bftSignedInt8},
      {bftLogical, bftLogical, bftLogical},
      {bftClob, bftWideClob, bftWideClob},
      {bftChar, bftDate, bftDate},
      {bftBlob, bftBlob, bftUnknown},
      {bftBytes, bftBytes, bftUnknown},
      {bftUnknown, bftChar, bftUnknown},
      {bftBFile, bftChar, bftUnknown},
      {bftWideClob, bftVarchar, bftWideVarchar},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetCommonBaseFieldType(c.left, c.right), c.common) << int(c.left) << " " << int(c.right);
  // An autoinc yields to a double but keeps its own type against a plain integer.
  EXPECT_EQ(GetCommonAdvancedFieldType(aftAutoInc, aftDouble), aftDouble);
  EXPECT_EQ(GetCommonAdvancedFieldType(aftAutoInc, aftInteger), aftAutoInc);
  EXPECT_EQ(GetCommonAdvancedFieldType(aftShortint, aftByte), aftSmallint);
  // The kind is the character width, so a text and a memo of the same width match. A blob matches
  // neither, although it can be read as text.
  EXPECT_TRUE(DVEIsSameStringKind(bftChar, bftClob));
  EXPECT_TRUE(DVEIsSameStringKind(bftWideClob, bftWideChar));
  EXPECT_FALSE(DVEIsSameStringKind(bftChar, bftWideChar));
  EXPECT_FALSE(DVEIsSameStringKind(bftBlob, bftChar));
}

TEST_F(Convert, VariantWrite) {
  using platform::Variant;
  struct Case {
    const char* name;
    Variant in;
    // The type the value has before the assignment. With bftUnknown the variant decides the type.
    // With a number type the number is converted into it, so the integer 7 is stored as the double
    // 7.0.
    TDVEBaseFieldType start;
    TDVEBaseFieldType type;
    std::function<void(const TDVEVariant&)> check;
  };
  // A byte array replaces even a type that was set: the empty one turns an int32 value into a null
  // of type bytes. A null variant does the opposite and leaves the type alone. The custom type 300
  // is not a known one, so its text is taken instead and stored as ANSI text.
  const Case cases[] = {
      {"smallint", Variant(int16_t{-5}), bftUnknown, bftSignedInt16,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsSmallint(), -5); }},
      {"integer into double", Variant(int32_t{7}), bftDouble, bftDouble,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsDouble(), 7.0); }},
      {"currency", Variant::Currency(1.25), bftUnknown, bftCurrency,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsCurrency(), 1.25); }},
      {"date", Variant::Date(36526.5), bftUnknown, bftDateTime,
       [](const TDVEVariant& v) {
         // The platform counts its days from another start. 1 January 2000 is 36526 there and
         // 730120 here, a difference of 693594, and .5 is noon.
         EXPECT_EQ(v.AsDVEDateTime(), (TDVEDateTime{730120, 43200000}));
       }},
      {"unicode", Variant(u"\u0100"), bftUnknown, bftWideVarchar,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsWideString(), u"\u0100"); }},
      {"ansi", Variant::AnsiString("abc"), bftUnknown, bftVarchar,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsString(), "abc"); }},
      {"custom type", Variant::WithText(300, u"xyz"), bftUnknown, bftVarchar,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsString(), "xyz"); }},
      {"long word", Variant(uint32_t{4000000000u}), bftUnknown, bftUnsignedInt32,
       [](const TDVEVariant& v) { EXPECT_EQ(v.AsCardinal(), 4000000000u); }},
      {"boolean", Variant(true), bftUnknown, bftLogical, [](const TDVEVariant& v) { EXPECT_TRUE(v.AsBoolean()); }},
      {"bytes", Variant::ByteArray({1, 2, 3}), bftUnknown, bftBytes,
       [](const TDVEVariant& v) { EXPECT_EQ(v.DataSize(), 3); }},
      {"empty bytes", Variant::ByteArray({}), bftSignedInt32, bftBytes,
       [](const TDVEVariant& v) { EXPECT_TRUE(v.IsNull()); }},
      {"null keeps type", Variant::Null(), bftDouble, bftDouble, [](const TDVEVariant& v) { EXPECT_TRUE(v.IsNull()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new value for each case, because the outcome depends on the type it has before.
    TDVEVariant v(c.start);
    v.SetAsVariant(c.in);
    EXPECT_EQ(v.DataType(), c.type);
    c.check(v);
  }
  TDVEVariant v;
  EXPECT_DVE_ERROR(v.SetAsVariant(Variant()), 30113, "Unsupported Variant Type 0 - Native error: 30113");
  // Unsigned 64-bit values are refused even when they are as small as 1, while unsigned 32-bit
  // ones are accepted. The number in the message is the platform's own type code.
  EXPECT_DVE_ERROR(v.SetAsVariant(Variant(uint64_t{1})), 30113, "Unsupported Variant Type 21 - Native error: 30113");
}

TEST_F(Convert, VariantRead) {
  using platform::Variant;
  TDVEVariant bytes;
  bytes.SetAsVariant(Variant::ByteArray({7, 8, 9}));
  const Variant back = bytes.AsVariant();
  // The array flag is combined with the element type, so both have to be tested together.
  EXPECT_EQ(back.VarType(), platform::varArray | platform::varByte);
  EXPECT_EQ(back.LowBound(), 0);
  // The high bound is the last index, not the count: three bytes run from 0 to 2.
  EXPECT_EQ(back.HighBound(), 2);
  EXPECT_EQ(back.Bytes(), (std::vector<uint8_t>{7, 8, 9}));
  TDVEVariant nullBytes(bftBytes);
  // What a null turns into depends on the type: bytes give an empty variant, a text gives "", a
  // memo gives a null variant, and an integer raises 30016. A caller that may meet nulls should
  // test IsNull before it asks for the variant.
  EXPECT_TRUE(nullBytes.AsVariant().IsEmpty());

  TDVEVariant i(bftSignedInt16);
  i.SetAsInteger(-4);
  // An int16 comes back as a 32-bit variant, so the width is lost on a round trip.
  EXPECT_EQ(i.AsVariant(), Variant(int32_t{-4}));
  TDVEVariant big(bftSignedInt64);
  big.SetAsInt64(1LL << 40);
  EXPECT_EQ(big.AsVariant(), Variant(int64_t{1LL << 40}));
  TDVEVariant text(bftVarchar);
  EXPECT_EQ(text.AsVariant(), Variant::AnsiString(""));  // NULL text reads empty
  TDVEVariant wide(bftWideChar);
  wide.SetAsWideString(u"w");
  EXPECT_EQ(wide.AsVariant(), Variant::OleStr(u"w"));
  TDVEVariant date(bftDate);
  date.SetAsDVEDate(730120);
  // A date alone comes back as a plain number, while the datetime below comes back as a platform
  // date. Both use the platform's day count, where day 730120 is 36526.
  EXPECT_EQ(date.AsVariant(), Variant(36526.0));
  TDVEVariant dt(bftDateTime);
  dt.SetAsDVEDateTime({730120, 43200000});
  EXPECT_EQ(dt.AsVariant(), Variant::Date(36526.5));
  TDVEVariant logical(bftLogical);
  logical.SetAsBoolean(false);
  EXPECT_EQ(logical.AsVariant(), Variant(false));
  TDVEVariant nullInt(bftSignedInt32);
  EXPECT_DVE_ERROR(nullInt.AsVariant(), 30016);
  TDVEVariant nullClob(bftClob);
  EXPECT_TRUE(nullClob.AsVariant().IsNull());
  TDVEVariant clob;
  clob.SetData("ab", 2, bftClob, true, false);
  // A memo has a variant form only when it is null. With content it is refused, and the message
  // names the type instead of giving a number.
  EXPECT_DVE_ERROR(clob.AsVariant(), 30114, "Unsupported Variant Type MEMO - Native error: 30114");
}

}  // namespace
}  // namespace dve

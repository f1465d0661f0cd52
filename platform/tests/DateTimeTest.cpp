/*
 * Pins down the calendar arithmetic, the text formatting and the parsing of dates and times, along
 * with the settings that steer them. A value is a count of days whose fraction is the time of day.
 * The tests build values with EncodeDate and EncodeTime, send them through the format settings to
 * text and back, and compare the results exactly. Invariant settings and a German set built by
 * hand feed the same functions, which shows that separators and field order come from the settings
 * passed in.
 */
#include <gtest/gtest.h>

#include "platform/os/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/LocaleSettings.h"

namespace platform {
namespace {

TFormatSettings German() {
  TFormatSettings fs;
  fs.DecimalSeparator = u',';
  fs.DateSeparator = u'.';
  fs.ShortDateFormat = u"dd.mm.yyyy";
  fs.LongTimeFormat = u"hh:nn:ss";
  fs.ShortTimeFormat = u"hh:nn";
  return fs;
}

// Day numbers start at 1 for 1 January of year 1. Subtracting kDateDelta turns one into a date
// value: 2000-01-01 is day 730120, and 730120 - 693594 = 36526, the value the next test expects
// from EncodeDate.
TEST(Calendar, DayNumbers) {
  EXPECT_EQ(DaysFromCivil(1, 1, 1), 1);
  EXPECT_EQ(DaysFromCivil(1899, 12, 30), kDateDelta);
  EXPECT_EQ(DaysFromCivil(2000, 1, 1), 730120);
  // The round trip must also hold outside the years EncodeDate accepts: before day 1, and beyond
  // day 3652059, which is 9999-12-31.
  for (int64_t d : {int64_t{-1000000}, int64_t{0}, int64_t{1}, int64_t{730120}, int64_t{3652059}, int64_t{99999999}}) {
    int64_t y;
    int m, day;
    CivilFromDays(d, y, m, day);
    EXPECT_EQ(DaysFromCivil(y, m, day), d);
  }
  EXPECT_EQ(DayOfWeekFromDays(DaysFromCivil(2024, 1, 6)), 7);  // a Saturday
  EXPECT_EQ(DayOfWeekFromDays(DaysFromCivil(2024, 1, 7)), 1);
  EXPECT_EQ(DaysInAMonth(1900, 2), 28);
  EXPECT_EQ(DaysInAMonth(2000, 2), 29);
  // A month out of range gives 0 days instead of throwing.
  EXPECT_EQ(DaysInAMonth(2001, 13), 0);
}

TEST(Calendar, EncodeDecode) {
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(10000, 1, 1), EConvertError);
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  int y, m, d, h, n, s, ms;
  // Before 30 December 1899 the day is negative while the fraction still counts forward from
  // midnight. 25 December is -5, so 18:00 on it is -5.75; a plain sum would give -4.25, which
  // reads as 06:00 on the 26th. Hence ComposeDateTime, and hence -4.75 decodes to hour 18.
  DecodeDate(ComposeDateTime(EncodeDate(1899, 12, 25), EncodeTime(18, 0, 0, 0)), y, m, d);
  EXPECT_EQ(d, 25);
  DecodeTime(-4.75, h, n, s, ms);
  EXPECT_EQ(h, 18);
  // Decoding rounds to whole milliseconds before it splits off the day: 0.4 ms short of 1.0
  // becomes 1.0, which is 31 December 1899 and not the 30th.
  DecodeDate(1.0 - 0.4 / 86400000.0, y, m, d);  // rounds into the next day
  EXPECT_EQ(d, 31);
}

TEST(DateTimeText, Formats) {
  const TDateTime v = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
  const TFormatSettings& fs = TFormatSettings::Invariant();
  struct Case {
    const char16_t* format;
    const char16_t* text;
  };
  // The meaning of m depends on its neighbours: a month in yyyy-mm-dd, minutes after h. An AM/PM
  // marker switches the hour to the 12-hour clock, so 14 becomes 2, and quoted letters are copied
  // as they are.
  const Case cases[] = {
      {u"yyyy-mm-dd", u"2024-03-05"},
      {u"d/m/yy", u"5/3/24"},
      {u"hh:nn:ss.zzz", u"14:07:09.045"},
      {u"h:mm", u"14:07"},
      {u"h:mm AMPM", u"2:07 PM"},
      {u"hh am/pm", u"02 pm"},
      {u"ddd dddd mmm mmmm", u"Tue Tuesday Mar March"},
      {u"'d' \"m\" d", u"d m 5"},
      {u"c", u"3/5/2024 2:07:09 PM"},
      {u"t", u"2:07 PM"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, v, fs), c.text);
  // Numbers padded to their width, and a width they already pass.
  const TDateTime early = ComposeDateTime(EncodeDate(5, 1, 2), EncodeTime(0, 0, 0, 7));
  EXPECT_EQ(FormatDateTime(u"yyyy yy d dd z zzz h hh n nn s ss", early, fs), u"0005 05 2 02 7 007 0 00 0 00 0 00");
  EXPECT_EQ(FormatDateTime(u"yyyy z h n", EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 0, 999), fs),
            u"9999 999 23 59");
  // A value at midnight is written as its date alone, without a time.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), fs), u"3/5/2024");
  EXPECT_EQ(DateToStr(v, German()), u"05.03.2024");
  EXPECT_EQ(TimeToStr(v, German()), u"14:07:09");
}

TEST(DateTimeText, Parsing) {
  // The fixed clock supplies the year for dates that name none, so 3/5 below means 2025 on
  // whatever day the test runs.
  TestClock clock(1000, EncodeDate(2025, 6, 1));
  ScopedClock scoped(clock);
  const TFormatSettings& fs = TFormatSettings::Invariant();
  TDateTime v;
  EXPECT_TRUE(TryStrToDate(u"3/5/2024", v, fs));
  EXPECT_EQ(v, EncodeDate(2024, 3, 5));
  EXPECT_TRUE(TryStrToDate(u"05.03.2024", v, German()));
  EXPECT_EQ(v, EncodeDate(2024, 3, 5));
  EXPECT_TRUE(TryStrToDate(u"3/5", v, fs));
  EXPECT_EQ(v, EncodeDate(2025, 3, 5));
  EXPECT_TRUE(TryStrToDate(u"3/5/24", v, fs));
  EXPECT_EQ(v, EncodeDate(2024, 3, 5));
  TFormatSettings ymd = fs;
  // The order of day, month and year is taken from ShortDateFormat, so the same kind of digits
  // parses differently under another format.
  ymd.ShortDateFormat = u"yyyy/mm/dd";
  EXPECT_TRUE(TryStrToDate(u"2024/3/5", v, ymd));
  EXPECT_EQ(v, EncodeDate(2024, 3, 5));
  EXPECT_FALSE(TryStrToDate(u"2/30/2024", v, fs));
  EXPECT_FALSE(TryStrToDate(u"3/5/2024x", v, fs));
  EXPECT_FALSE(TryStrToDate(u"", v, fs));

  EXPECT_TRUE(TryStrToTime(u"14:07:09.045", v, fs));
  EXPECT_EQ(v, EncodeTime(14, 7, 9, 45));
  EXPECT_TRUE(TryStrToTime(u"2:07 PM", v, fs));
  EXPECT_EQ(v, EncodeTime(14, 7, 0, 0));
  // Hour 12 with AM is midnight, hence 0.0. With a marker the hour cannot be 13, without one it
  // ends at 23, and a lone number is no time.
  EXPECT_TRUE(TryStrToTime(u"12:00 AM", v, fs));
  EXPECT_EQ(v, 0.0);
  EXPECT_FALSE(TryStrToTime(u"13:00 PM", v, fs));
  EXPECT_FALSE(TryStrToTime(u"24:00", v, fs));
  EXPECT_FALSE(TryStrToTime(u"14", v, fs));

  EXPECT_TRUE(TryStrToDateTime(u"3/5/2024 14:07", v, fs));
  EXPECT_EQ(v, EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 0, 0));
  // A time without a date is accepted and leaves the day part at zero.
  EXPECT_TRUE(TryStrToDateTime(u"14:07", v, fs));
  EXPECT_EQ(v, EncodeTime(14, 7, 0, 0));
  try {
    StrToDate(u"nope", fs);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'nope' is not a valid date");
  }
  // What the library writes it reads back.
  for (TDateTime d : {EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0), EncodeDate(1, 1, 1)}) {
    // The long time format carries no milliseconds, so the sample uses whole seconds. The second
    // sample is day -693593 at midnight, which covers both a negative value and a text without a
    // time.
    EXPECT_TRUE(TryStrToDateTime(DateTimeToStr(d, fs), v, fs));
    EXPECT_EQ(v, d);
  }
}

TEST(LocaleSettings, FromLocaleData) {
  const TFormatSettings de = FormatSettingsForLocale("de_DE");
  EXPECT_EQ(de.DecimalSeparator, u',');
  EXPECT_EQ(de.ThousandSeparator, u'.');
  EXPECT_EQ(de.DateSeparator, u'.');
  EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5), de), u"05.03.2024");
  TDateTime v;
  // A locale's own settings must read back what they wrote, separators included.
  EXPECT_TRUE(TryStrToDateTime(DateTimeToStr(EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0), de), v, de));
  EXPECT_EQ(v, EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));
  const TFormatSettings us = FormatSettingsForLocale("en_US");
  EXPECT_EQ(us.DecimalSeparator, u'.');
  EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5), us), u"3/5/2024");
  EXPECT_TRUE(TryStrToTime(TimeToStr(EncodeTime(14, 7, 9, 0), us), v, us));
  EXPECT_EQ(v, EncodeTime(14, 7, 9, 0));
  EXPECT_EQ(FormatSettingsForLocale("").DecimalSeparator, u'.');
}

}  // namespace
}  // namespace platform

// The calendar's dates: ISO weeks with their week-numbering year, the
// fixed texts, and one period forward or back in each layout.
#include <gtest/gtest.h>

#include "app/modules/calendar/PlanDates.h"
#include "platform/rtl/Encoding.h"

namespace dovra {
namespace {

using platform::EncodeDate;

// Checks the calendar's date functions on fixed values, with no database or window. Dates are day
// numbers with the time as a fraction, so several inputs carry a fraction to show whether a
// function drops the time or counts it. The tables pair each input with its expected result, and
// SCOPED_TRACE names the input when a case fails.
TEST(PlanDates, IsoWeeksTakeTheYearOfTheirThursday) {
  struct Case {
    int y, m, d, year, week, dow;
  } cases[] = {
      {2014, 12, 29, 2015, 1, 1},  // the week of New Year belongs to 2015
      {2015, 1, 4, 2015, 1, 7},   {2016, 1, 1, 2015, 53, 5}, {2016, 1, 4, 2016, 1, 1},
      {2026, 3, 5, 2026, 10, 4},  {2021, 1, 3, 2020, 53, 7}, {2018, 12, 31, 2019, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    int year, week, dow;
    platform::DecodeDateWeek(EncodeDate(c.y, c.m, c.d) + 0.75, year, week, dow);
    EXPECT_EQ(year, c.year);
    EXPECT_EQ(week, c.week);
    EXPECT_EQ(dow, c.dow);
  }
  // 8 March 2026 is a Sunday, the last day of its week, so the Monday lies six days back and the
  // half day is dropped.
  EXPECT_EQ(PlanMonday(EncodeDate(2026, 3, 8) + 0.5), EncodeDate(2026, 3, 2));
}

TEST(PlanDates, DaysBetweenCountsWholeDaysEitherWay) {
  // 51 years of 365 days are 18615, and the 13 leap days from 1976 to 2024 make 18628.
  EXPECT_EQ(platform::DaysBetween(EncodeDate(2026, 3, 5), EncodeDate(1975, 3, 5)), 18628);
  EXPECT_EQ(platform::DaysBetween(EncodeDate(1975, 3, 5), EncodeDate(2026, 3, 5)), 18628);
  // The dates differ by one, but only 0.2 of a day lies between the two moments, so no whole day
  // is counted.
  EXPECT_EQ(platform::DaysBetween(EncodeDate(2026, 3, 5) + 0.9, EncodeDate(2026, 3, 6) + 0.1), 0);
}

TEST(PlanDates, TheFixedTexts) {
  const platform::TDateTime v = EncodeDate(2026, 3, 5) + platform::EncodeTime(9, 7, 3, 0);
  EXPECT_EQ(PlanStampText(v), u"20260305090703");
  EXPECT_EQ(PlanDayText(v), u"20260305");
  EXPECT_EQ(PlanMonthDayText(v), u"0305");
  EXPECT_EQ(PlanYearMonthText(v), u"202603");
  EXPECT_EQ(PlanDateOfKey(u"20260305"), EncodeDate(2026, 3, 5));
  EXPECT_EQ(PlanDateOfKey(u"20260230"), -1);
  EXPECT_EQ(PlanDateOfKey(u"2026x305"), -1);
  // The kept form moves a day past the month's end back to its last day, 30 to 28 February, but a
  // month 13 still gives -1.
  EXPECT_EQ(PlanKeptDateOfKey(u"20260230"), EncodeDate(2026, 2, 28));
  EXPECT_EQ(PlanKeptDateOfKey(u"20261301"), -1);
  EXPECT_EQ(PlanShortName(u"January"), u"Jan.");
  EXPECT_EQ(PlanShortName(u"May"), u"May");
}

TEST(PlanDates, OnePeriodForwardOrBackKeepsTheDayWhereItExistsAndWrapsTheYears) {
  struct Case {
    const char16_t* layout;
    int direction;
    int y, m, d;
    int ty, tm, td;
  } cases[] = {
      {u"M", 1, 2016, 1, 31, 2016, 2, 29},  {u"M", 1, 2015, 1, 31, 2015, 2, 28},   {u"M", -1, 2016, 3, 31, 2016, 2, 29},
      {u"M", 1, 2016, 12, 15, 2017, 1, 15}, {u"M", -1, 2016, 1, 15, 2015, 12, 15}, {u"Y", 1, 2016, 2, 29, 2017, 2, 28},
      {u"Y", 1, 2090, 6, 1, 1910, 6, 1},    {u"Y", -1, 1910, 6, 1, 2090, 6, 1},    {u"D", 1, 2090, 12, 31, 1910, 1, 1},
      {u"W", -1, 1910, 1, 5, 2090, 12, 29}, {u"W", 1, 2026, 3, 5, 2026, 3, 12},    {u"D", -1, 2026, 3, 1, 2026, 2, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << platform::Utf16ToUtf8(c.layout) << c.direction << " " << c.y << "-" << c.m << "-"
                                    << c.d);
    // Years run from 1910 to 2090 and wrap: a week before 5 January 1910 would be 29 December
    // 1909, and becomes 29 December 2090. The added 0.4 must not survive the step.
    EXPECT_EQ(PlanStep(c.layout, EncodeDate(c.y, c.m, c.d) + 0.4, c.direction), EncodeDate(c.ty, c.tm, c.td));
  }
}

}  // namespace
}  // namespace dovra

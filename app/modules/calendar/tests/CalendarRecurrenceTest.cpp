// The dates of recurrence rules, a table of rules, starts and ranges; the
// weekday digits both ways, the week key and the checks of the rule's
// numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/modules/calendar/PlanRecurrence.h"

namespace dovra {
namespace {

using platform::EncodeDate;
using platform::EncodeTime;
using platform::TDateTime;

// Feeds rules to PlanRecurrenceDates and compares the whole list of dates, then checks the smaller
// helpers that encode weekdays, name a week and validate a rule's numbers. Each table row names
// only the rule fields that matter to it and leaves the others at the defaults of TPlanRule. The
// expected dates are written as plain days; the loop adds the start's time of day before
// comparing. The start opens every list, even when it does not fit the rule itself.
struct D {
  int Y, M, Dd;
};

struct Case {
  const char* Name;
  TPlanRule Rule;
  TDateTime Start;
  TPlanRange Range;
  // Days only, in rising order and with the start included.
  std::vector<D> Dates;
};

// A TDateTime counts days, with the time as a fraction, so nine o'clock adds 0.375.
TDateTime Nine(int y, int m, int d) {
  return EncodeDate(y, m, d) + EncodeTime(9, 0, 0, 0);
}
// What n counts depends on the rule. Daily rules include the start: 4 gives four dates. Weekly
// rules count weeks: 2 with Monday and Wednesday gives four dates, plus the start if it falls on
// another day. Monthly and yearly rules count the dates after the start: day 10 from 10 January
// with 3 gives four.
TPlanRange After(int n) {
  return {.ByDate = false, .Occurrences = n};
}
// The limit is midnight at the beginning of that day. By 8 January, a daily series at 10:00 ends
// on the 7th, while one at 00:00 still includes the 8th.
TPlanRange By(int y, int m, int d) {
  return {.ByDate = true, .EndBy = EncodeDate(y, m, d)};
}

// Seven decimal digits stand for the week, Monday leftmost and Sunday last. Days are combined by
// adding: Monday and Wednesday make 1010000.
constexpr int32_t kMonday = 1000000, kWednesday = 10000, kFriday = 100;

TEST(Recurrence, TheRulesListTheirDatesWithTheStartFirst) {
  // Ordinals count from 0, with 4 for the last; day kinds run from 0 for Monday to 6 for Sunday,
  // and 7 is any day. A month day that is too large falls back to the month's end: day 31 gives 29
  // February 2016 and 30 April. A date before the start is passed over, so the third day from 5
  // January begins on 3 February.
  const Case cases[] = {
      {"every 3 days",
       {.DailyEvery = 3},
       Nine(2016, 1, 30),
       After(4),
       {{2016, 1, 30}, {2016, 2, 2}, {2016, 2, 5}, {2016, 2, 8}}},
      {"every weekday",
       {.DailyVariant = 1},
       Nine(2016, 1, 2),
       After(4),
       {{2016, 1, 2}, {2016, 1, 4}, {2016, 1, 5}, {2016, 1, 6}}},
      {"daily by a date, 10:00",
       {},
       EncodeDate(2016, 1, 5) + EncodeTime(10, 0, 0, 0),
       By(2016, 1, 8),
       {{2016, 1, 5}, {2016, 1, 6}, {2016, 1, 7}}},
      {"daily by a date, 00:00",
       {},
       EncodeDate(2016, 1, 5),
       By(2016, 1, 8),
       {{2016, 1, 5}, {2016, 1, 6}, {2016, 1, 7}, {2016, 1, 8}}},
      {"Mon, Wed from a Monday",
       {.Kind = 1, .Weekdays = kMonday + kWednesday},
       Nine(2016, 1, 11),
       After(2),
       {{2016, 1, 11}, {2016, 1, 13}, {2016, 1, 18}, {2016, 1, 20}}},
      {"Mon, Wed from a Tuesday",
       {.Kind = 1, .Weekdays = kMonday + kWednesday},
       Nine(2016, 1, 12),
       After(2),
       {{2016, 1, 12}, {2016, 1, 13}, {2016, 1, 18}, {2016, 1, 20}, {2016, 1, 25}}},
      {"every 2 weeks, Fri",
       {.Kind = 1, .WeeklyEvery = 2, .Weekdays = kFriday},
       Nine(2016, 1, 8),
       After(3),
       {{2016, 1, 8}, {2016, 1, 22}, {2016, 2, 5}}},
      {"Mon, Fri across the year's turn",
       {.Kind = 1, .Weekdays = kMonday + kFriday},
       Nine(2015, 12, 28),
       After(3),
       {{2015, 12, 28}, {2016, 1, 1}, {2016, 1, 4}, {2016, 1, 8}, {2016, 1, 11}, {2016, 1, 15}}},
      {"weekly without a day, after", {.Kind = 1}, Nine(2016, 1, 5), After(3), {{2016, 1, 5}}},
      {"weekly without a day, by", {.Kind = 1}, Nine(2016, 1, 5), By(2016, 12, 31), {{2016, 1, 5}}},
      {"day 31",
       {.Kind = 2, .MonthDay = 31},
       Nine(2016, 1, 15),
       After(4),
       {{2016, 1, 15}, {2016, 1, 31}, {2016, 2, 29}, {2016, 3, 31}, {2016, 4, 30}}},
      {"day 30",
       {.Kind = 2, .MonthDay = 30},
       Nine(2016, 1, 31),
       After(3),
       {{2016, 1, 31}, {2016, 2, 29}, {2016, 3, 30}, {2016, 4, 30}}},
      {"day 10",
       {.Kind = 2, .MonthDay = 10},
       Nine(2016, 1, 10),
       After(3),
       {{2016, 1, 10}, {2016, 2, 10}, {2016, 3, 10}, {2016, 4, 10}}},
      {"day 10 every 2 months",
       {.Kind = 2, .MonthDay = 10, .MonthEvery = 2},
       Nine(2016, 1, 5),
       After(3),
       {{2016, 1, 5}, {2016, 1, 10}, {2016, 3, 10}, {2016, 5, 10}}},
      {"last Fri",
       {.Kind = 2, .MonthlyVariant = 1, .MonthOrdinal = 4, .MonthDayKind = 4},
       Nine(2016, 1, 1),
       After(3),
       {{2016, 1, 1}, {2016, 1, 29}, {2016, 2, 26}, {2016, 3, 25}}},
      {"2nd Tue",
       {.Kind = 2, .MonthlyVariant = 1, .MonthOrdinal = 1, .MonthDayKind = 1},
       Nine(2016, 1, 1),
       After(3),
       {{2016, 1, 1}, {2016, 1, 12}, {2016, 2, 9}, {2016, 3, 8}}},
      {"last day",
       {.Kind = 2, .MonthlyVariant = 1, .MonthOrdinal = 4, .MonthDayKind = 7},
       Nine(2016, 1, 1),
       After(3),
       {{2016, 1, 1}, {2016, 1, 31}, {2016, 2, 29}, {2016, 3, 31}}},
      {"third day",
       {.Kind = 2, .MonthlyVariant = 1, .MonthOrdinal = 2, .MonthDayKind = 7},
       Nine(2016, 1, 5),
       After(2),
       {{2016, 1, 5}, {2016, 2, 3}, {2016, 3, 3}}},
      {"14 July",
       {.Kind = 3, .YearMonth = 7, .YearDay = 14},
       Nine(2016, 1, 5),
       After(2),
       {{2016, 1, 5}, {2016, 7, 14}, {2017, 7, 14}}},
      {"1st Mon of Sept",
       {.Kind = 3, .YearlyVariant = 1, .YearOrdinal = 0, .YearDayKind = 0, .YearOrdinalMonth = 9},
       Nine(2016, 1, 5),
       After(2),
       {{2016, 1, 5}, {2016, 9, 5}, {2017, 9, 4}}},
      {"last Sun of March",
       {.Kind = 3, .YearlyVariant = 1, .YearOrdinal = 4, .YearDayKind = 6, .YearOrdinalMonth = 3},
       Nine(2016, 1, 5),
       By(2018, 12, 31),
       {{2016, 1, 5}, {2016, 3, 27}, {2017, 3, 26}, {2018, 3, 25}}},
      {"daily after 0", {}, Nine(2016, 1, 5), After(0), {{2016, 1, 5}}},
      {"daily after 1", {}, Nine(2016, 1, 5), After(1), {{2016, 1, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<TDateTime> got = PlanRecurrenceDates(c.Rule, c.Start, c.Range);
    std::vector<TDateTime> want;
    // The fraction of the start is its time of day, which every date of the series must keep.
    const double time = c.Start - std::floor(c.Start);
    for (const D& d : c.Dates) want.push_back(EncodeDate(d.Y, d.M, d.Dd) + time);
    // Stops this test on a wrong count, so that the loop below never reads past the end of got.
    ASSERT_EQ(got.size(), want.size());
    // The times are floating-point sums, hence a tolerance; 1e-9 of a day is under a tenth of a
    // millisecond.
    for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << k;
  }
}

TEST(Recurrence, NoSeriesGoesPastTheEditorsLastYear) {
  const std::vector<TDateTime> got = PlanRecurrenceDates({}, Nine(2090, 1, 1), After(1000000));
  // The million occurrences asked for are cut off at the end of 2099: ten years of 365 days plus
  // the leap days of 2092 and 2096 make 3652.
  ASSERT_EQ(got.size(), 3652u);
  EXPECT_NEAR(got.back(), Nine(2099, 12, 31), 1e-9);
  // A rule whose day never comes ends there too.
  EXPECT_EQ(
      PlanRecurrenceDates({.Kind = 3, .YearlyVariant = 1, .YearOrdinalMonth = 13}, Nine(2098, 1, 1), After(5)).size(),
      1u);
}

TEST(Recurrence, WeekdaysGoToTheirDigitsAndBack) {
  // Monday and Friday set the first and the fifth digit from the left.
  EXPECT_EQ(PlanWeekdayDigits({true, false, false, false, true, false, false}), 1000100);
  EXPECT_EQ(PlanWeekdayDigits({false, false, false, false, false, false, true}), 1);
  EXPECT_EQ(PlanWeekdaysOfDigits(1), (std::array<bool, 7>{false, false, false, false, false, false, true}));
  EXPECT_EQ(PlanWeekdaysOfDigits(1111111), (std::array<bool, 7>{true, true, true, true, true, true, true}));
  // The key is the year times 100 plus the week. The year is the one the week belongs to, so 1
  // January 2016 gives week 53 of 2015.
  EXPECT_EQ(PlanWeekKey(EncodeDate(2016, 1, 11)), 201602);
  EXPECT_EQ(PlanWeekKey(EncodeDate(2016, 1, 1)), 201553);  // the week of 28 December
}

// The result is the index of the first number out of range, counted from 0, or -1 if all six are
// valid. The second argument is the month that limits the last number, the day: 30 passes in most
// months but not in month 2. With both 0 and 32 wrong, the 0 is reported because it comes first.
TEST(Recurrence, TheRulesNumbersAreCheckedInTheirOrder) {
  EXPECT_EQ(PlanRuleInvalidNumber({1, 1, 1, 1, 1, 28}, 2), -1);
  EXPECT_EQ(PlanRuleInvalidNumber({1, 1, 1, 1, 1, 30}, 2), 5);  // 30 February
  EXPECT_EQ(PlanRuleInvalidNumber({1, 1, 32, 1, 1, 1}, 1), 2);  // day 32
  EXPECT_EQ(PlanRuleInvalidNumber({0, 1, 32, 1, 1, 1}, 1), 0);  // an empty editor reads 0
  EXPECT_EQ(PlanRuleInvalidNumber({1, 1, 1, 1, 1, 31}, 4), 5);
  EXPECT_EQ(PlanRuleInvalidNumber({1, 1, 31, 1, 1, 31}, 12), -1);
}

}  // namespace
}  // namespace dovra

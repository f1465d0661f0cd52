// The dates of a recurring appointment: a rule (daily, weekly, monthly or
// yearly, each with its two variants), the series' start and its range give
// the dates the series lists, the start always first. Pure: no Qt, no
// database.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/rtl/DateTime.h"

namespace dovra {

// A rule as its row in hv_plan_multi keeps it (the yearly months 1 to 12).
struct TPlanRule {
  int32_t Kind = 0;          // 0 daily, 1 weekly, 2 monthly, 3 yearly
  int32_t DailyVariant = 0;  // 0 every n days, 1 every weekday
  int32_t DailyEvery = 1;
  int32_t WeeklyEvery = 1;
  int32_t Weekdays = 0;        // digits: Monday 1000000 ... Sunday 1
  int32_t MonthlyVariant = 0;  // 0 day D of every n months, 1 an ordinal day
  int32_t MonthDay = 1;
  int32_t MonthEvery = 1;
  int32_t MonthOrdinal = 0;  // 0 first to 3 fourth, 4 last
  int32_t MonthDayKind = 0;  // 0 Monday to 6 Sunday, 7 day
  int32_t MonthOrdinalEvery = 1;
  int32_t YearlyVariant = 0;  // 0 day D of month M, 1 an ordinal day of a month
  int32_t YearMonth = 1;
  int32_t YearDay = 1;
  int32_t YearOrdinal = 0;
  int32_t YearDayKind = 0;
  int32_t YearOrdinalMonth = 1;
};

struct TPlanRange {
  bool ByDate = false;      // end by EndBy, else after Occurrences
  int32_t Occurrences = 1;  // N
  platform::TDateTime EndBy = 0;
};

// The last day any series reaches: the date editors' last year.
platform::TDateTime PlanLastSeriesDay();

// The series' dates, each at the start's time of day, ascending; the start
// is listed first whether or not the rule holds for it. After N: daily N
// dates in all, weekly N weeks of ticked days (the start in addition when
// its day is not ticked), monthly and yearly the start and N more. By a
// date: every date not after EndBy. A weekly rule without a ticked day
// lists the start only; no series goes past 31 December 2099.
std::vector<platform::TDateTime> PlanRecurrenceDates(const TPlanRule& rule, platform::TDateTime start,
                                                     const TPlanRange& range);

// The week of a date as ISO week-numbering year x 100 + ISO week: equal
// within a week, growing from week to week (11 January 2016: 201602).
int32_t PlanWeekKey(platform::TDateTime date);

// The ticked weekdays (Monday first) as the rule's digits, and back.
int32_t PlanWeekdayDigits(const std::array<bool, 7>& ticked);
std::array<bool, 7> PlanWeekdaysOfDigits(int32_t digits);

// The index (0 to 5) of the first of the dialog's six numbers, in its
// order (every n days, every n weeks, the monthly day, every n months,
// every n months of the ordinal, the yearly day), that is not valid: not
// above 0, a monthly day above 31, or a yearly day beyond its month (28
// for February); -1 when all are.
int32_t PlanRuleInvalidNumber(const std::array<int32_t, 6>& numbers, int32_t yearMonth);

}  // namespace dovra

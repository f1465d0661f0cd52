/*
 * Expands a recurrence rule into dates by walking forward from the start in whole days and adding
 * the start's time of day back to each hit. Daily rules step straight to the next date; the other
 * kinds test day after day against the week or month of a moving anchor. The remaining functions
 * pack and unpack the weekday digits and check the rule's numbers. No state is kept between calls.
 */
#include "app/modules/calendar/PlanRecurrence.h"

#include <algorithm>
#include <cmath>

namespace dovra {

namespace {

using Day = int64_t;  // days since 30 December 1899

// 0 Monday to 6 Sunday; day 0 was a Saturday.
int Weekday(Day d) {
  // The second modulo keeps days before day 0 in range: day 0 gives 5, day 2 gives 0, and day -6
  // gives -1, then 6.
  return static_cast<int>(((d + 5) % 7 + 7) % 7);
}

struct Ymd {
  int Y, M, D;
};
Ymd Parts(Day d) {
  Ymd p{};
  platform::DecodeDate(static_cast<platform::TDateTime>(d), p.Y, p.M, p.D);
  return p;
}
// Year and month as one number, such as 201601, fit for comparing order but not for counting
// months between two dates.
int64_t MonthNumber(Day d) {
  const Ymd p = Parts(d);
  return int64_t{p.Y} * 100 + p.M;
}

// The anchor months on, its day cut to the month's length.
Day AddMonths(Day a, int32_t months) {
  // Months are counted from zero across years: 31 January 2024 plus 1 gives February, its day cut
  // to 29. A cut day stays cut in later steps, but the walk uses only the anchor's month.
  Ymd p = Parts(a);
  int64_t m = int64_t{p.Y} * 12 + (p.M - 1) + months;
  const int y = static_cast<int>(m / 12);
  const int mo = static_cast<int>(m % 12) + 1;
  return static_cast<Day>(platform::EncodeDate(y, mo, std::min(p.D, platform::DaysInAMonth(y, mo))));
}

// Monday is the highest of seven decimal places, so 1010000 ticks Monday and Wednesday.
bool Ticked(int32_t digits, int weekday) {
  int32_t place = 1;
  for (int k = weekday; k < 6; ++k) place *= 10;
  return (digits / place) % 10 == 1;
}

// The ordinal i (0 first to 3 fourth, 4 last) of day kind j (0 Monday to
// 6 Sunday, 7 any day) of r's month.
bool OrdinalHolds(Day r, int32_t i, int32_t j) {
  const Ymd p = Parts(r);
  if (j <= 6) {
    if (Weekday(r) != j) return false;
    // Days 1 to 7 give 0 and days 15 to 21 give 2, the third; the last is the one whose next week
    // lies in another month.
    return i <= 3 ? (p.D - 1) / 7 == i : Parts(r + 7).M != p.M;
  }
  return i <= 3 ? p.D == i + 1 : p.D == platform::DaysInAMonth(p.Y, p.M);
}

// Day D of the month; a day beyond the month's length falls on its last.
bool MonthDayHolds(Day r, int32_t D) {
  const Ymd p = Parts(r);
  if (p.D == D) return true;
  if (D > 28 && p.M == 2 && (p.D == 29 || (p.D == 28 && !platform::IsLeapYear(p.Y)))) return true;
  return D == 31 && p.D == 30 && (p.M == 4 || p.M == 6 || p.M == 9 || p.M == 11);
}

int TickedCount(int32_t digits) {
  int k = 0;
  for (int w = 0; w < 7; ++w) k += Ticked(digits, w) ? 1 : 0;
  return k;
}

}  // namespace

platform::TDateTime PlanLastSeriesDay() {
  return platform::EncodeDate(2099, 12, 31);
}

// The week-numbering year keeps keys rising over New Year: 1 January 2016 gives 201553, just below
// 201601.
int32_t PlanWeekKey(platform::TDateTime date) {
  int year = 0, week = 0, dow = 0;
  platform::DecodeDateWeek(date, year, week, dow);
  return year * 100 + week;
}

int32_t PlanWeekdayDigits(const std::array<bool, 7>& ticked) {
  int32_t digits = 0;
  for (bool t : ticked) digits = digits * 10 + (t ? 1 : 0);
  return digits;
}

std::array<bool, 7> PlanWeekdaysOfDigits(int32_t digits) {
  std::array<bool, 7> out{};
  for (int w = 0; w < 7; ++w) out[static_cast<size_t>(w)] = Ticked(digits, w);
  return out;
}

int32_t PlanRuleInvalidNumber(const std::array<int32_t, 6>& numbers, int32_t yearMonth) {
  for (size_t k = 0; k < numbers.size(); ++k) {
    if (numbers[k] <= 0 || (k == 2 && numbers[k] > 31)) return static_cast<int32_t>(k);
  }
  // Reached only when the loop found nothing, so an error in an earlier number is reported first.
  // Day 31 with month 4 returns 5.
  const int32_t most = yearMonth == 2                                                            ? 28
                       : (yearMonth == 4 || yearMonth == 6 || yearMonth == 9 || yearMonth == 11) ? 30
                                                                                                 : 31;
  return numbers[5] > most ? 5 : -1;
}

std::vector<platform::TDateTime> PlanRecurrenceDates(const TPlanRule& rule, platform::TDateTime start,
                                                     const TPlanRange& range) {
  const Day first = static_cast<Day>(std::floor(start));
  const double time = start - static_cast<double>(first);
  const Day last = static_cast<Day>(PlanLastSeriesDay());
  std::vector<platform::TDateTime> out{start};
  const int k = TickedCount(rule.Weekdays);
  if (rule.Kind == 1 && k == 0) return out;  // no day to land on

  // How many dates in all, the start included.
  const int64_t n = range.Occurrences;
  // By date, 2 merely lets the loop start; its end then moves the target along.
  int64_t target = 2;
  if (!range.ByDate) {
    switch (rule.Kind) {
      case 0:
        target = n;
        break;
      case 1:
        // Two weeks of Monday and Wednesday make 5 dates from a Tuesday start, but 4 from a
        // Monday, which is itself one of them.
        target = n * k + 1 - (Ticked(rule.Weekdays, Weekday(first)) ? 1 : 0);
        break;
      default:
        target = n + 1;
        break;
    }
  }

  // Intervals below 1 become 1, or the walk would stand still. Yearly rules visit every month and
  // leave the choice to holds.
  const int32_t dailyEvery = std::max(rule.DailyEvery, 1);
  const int32_t weeks = std::max(rule.WeeklyEvery, 1);
  const int32_t months =
      rule.Kind == 2 ? std::max(rule.MonthlyVariant == 0 ? rule.MonthEvery : rule.MonthOrdinalEvery, 1) : 1;
  Day anchor = first;
  int64_t anchorKey = rule.Kind == 1 ? PlanWeekKey(static_cast<double>(anchor)) : MonthNumber(anchor);

  // Whether r, in the anchor's week or month, is a date of the rule.
  auto holds = [&](Day r) {
    if (rule.Kind == 1) return Ticked(rule.Weekdays, Weekday(r));
    if (rule.Kind == 2)
      return rule.MonthlyVariant == 0 ? MonthDayHolds(r, rule.MonthDay)
                                      : OrdinalHolds(r, rule.MonthOrdinal, rule.MonthDayKind);
    const Ymd p = Parts(r);
    return rule.YearlyVariant == 0
               ? p.D == rule.YearDay && p.M == rule.YearMonth
               : p.M == rule.YearOrdinalMonth && OrdinalHolds(r, rule.YearOrdinal, rule.YearDayKind);
  };

  Day r = first;
  for (int64_t c = 1; c < target;) {
    if (rule.Kind == 0) {
      r += rule.DailyVariant == 0 ? dailyEvery : 1;
      // From Friday the step reaches Saturday, and this moves on to Monday.
      if (rule.DailyVariant == 1)
        while (Weekday(r) >= 5) ++r;
      if (r > last) break;
    } else {
      bool found = false;
      while (!found) {
        if (++r > last) return out;
        const int64_t key = rule.Kind == 1 ? PlanWeekKey(static_cast<double>(r)) : MonthNumber(r);
        // Days with a key below the anchor's match neither branch and are passed over; that is how
        // the weeks or months between two intervals drop out.
        if (key == anchorKey) {
          found = holds(r);
        } else if (key > anchorKey) {
          // The period is over: the anchor moves on, r is looked at again.
          --r;
          // Every 2 weeks from 11 January 2016: on the 18th the anchor moves to the 25th, so the
          // 18th to the 24th are skipped.
          anchor = rule.Kind == 1 ? anchor + 7 * weeks : AddMonths(anchor, months);
          anchorKey = rule.Kind == 1 ? PlanWeekKey(static_cast<double>(anchor)) : MonthNumber(anchor);
        }
      }
    }
    const platform::TDateTime at = static_cast<double>(r) + time;
    // The time of day counts: 09:00 is already past an EndBy of 00:00 on the same day.
    if (range.ByDate && at > range.EndBy) break;
    out.push_back(at);
    ++c;
    if (range.ByDate) target = c + 1;
  }
  return out;
}

}  // namespace dovra

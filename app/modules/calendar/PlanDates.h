// The calendar's dates: the fixed texts dates travel as between SQL
// parameters, cell keys and row tables, and the steps of its navigation.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/DateTime.h"

namespace dovra {

inline constexpr int kPlanFirstYear = 1910;
inline constexpr int kPlanLastYear = 2090;

std::u16string PlanYearText(platform::TDateTime v);       // "yyyy"
std::u16string PlanMonthText(platform::TDateTime v);      // "mm"
std::u16string PlanMonthDayText(platform::TDateTime v);   // "mmdd"
std::u16string PlanYearMonthText(platform::TDateTime v);  // "yyyymm"
std::u16string PlanDayText(platform::TDateTime v);        // "yyyymmdd"
std::u16string PlanStampText(platform::TDateTime v);      // "yyyymmddhhnnss", 24-hour clock
// A "yyyymmdd" key's date; nullopt-like 0 is never a key, so a text that
// is no date gives -1.
platform::TDateTime PlanDateOfKey(std::u16string_view yyyymmdd);
// The same with a day its month lacks moved to the month's last.
platform::TDateTime PlanKeptDateOfKey(std::u16string_view yyyymmdd);

// The day in that month, moved to the month's last day when it has fewer.
platform::TDateTime PlanKeepDay(int year, int month, int day);
// The Monday on or before the date, at 00:00.
platform::TDateTime PlanMonday(platform::TDateTime v);
// The same day in the month before (delta -1) or after (+1), kept.
platform::TDateTime PlanOtherMonth(platform::TDateTime v, int delta);
// The short name of a month: its first three letters and "." when longer.
std::u16string PlanShortName(const std::u16string& name);

// One period of the layout ("Y", "M", "W", "D") forward (+1) or back (-1),
// at 00:00: a year past 2090 continues at 1910 and before 1910 at 2090,
// a missing day becomes its month's last.
platform::TDateTime PlanStep(std::u16string_view layout, platform::TDateTime v, int direction);

}  // namespace dovra

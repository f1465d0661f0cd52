// Dates in words, from the month names of the current language: the long
// date in its three forms (English, German, every other language), month
// and year, the short month, the record stamp, the weekday's tag, and the
// replacement day for a date a month cannot hold. Numbers carry no leading
// zeros; the year is written as the date has it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/DateTime.h"

namespace dovra {

using TMonthNames = std::array<std::u16string, 12>;

// "March 5, 2016" for "EN", "5. März 2016" for "DE" (exact case), "5 mars
// 2016" for any other code.
std::u16string LongDateCaption(std::u16string_view language, const TMonthNames& months, platform::TDateTime date);
std::u16string MonthYearCaption(const TMonthNames& months, platform::TDateTime date);
std::u16string MonthCaption(const TMonthNames& months, platform::TDateTime date);
// A name of more than three characters as its first three and "." ("Jan."),
// a shorter one whole ("May").
std::u16string ShortMonthName(const std::u16string& name);
// "Jan. 2016".
std::u16string ShortMonthYearCaption(const TMonthNames& months, platform::TDateTime date);
// "5 Jan. 2016 @ 14:05".
std::u16string RegisteredDateCaption(const TMonthNames& months, platform::TDateTime date);
// The weekday's text tag: 100 + the ISO weekday (101 Monday ... 107 Sunday).
int32_t WeekdayTag(platform::TDateTime date);
// proc_daycheck: February 29 in a leap year, else 28; April, June,
// September and November 30; any other month 1. The day is not used.
uint16_t ReplacementDay(uint16_t year, uint16_t month);

}  // namespace dovra

// The run-time library's calendar and its date and time texts: the
// date-time double (days since 30 December 1899; before that day the whole
// part is negative and the fraction still counts from midnight), encoding
// and decoding, FormatDateTime and the parsers, all with explicit settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/Format.h"

namespace platform {

using TDateTime = double;

inline constexpr int64_t kMSecsPerDay = 86400000;
// Day number of 30 December 1899 when 1 January of year 1 is day 1.
inline constexpr int64_t kDateDelta = 693594;

// Gregorian rules for every year (year 0 is leap).
bool IsLeapYear(int64_t year);
// 28 to 31; 0 for a month outside 1..12.
int DaysInAMonth(int64_t year, int month);

// Division rounded toward minus infinity, and its remainder (of the sign of
// b), as calendar steps before day 1 need them.
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
constexpr int64_t FloorMod(int64_t a, int64_t b) {
  return a - FloorDiv(a, b) * b;
}

// The proleptic Gregorian calendar for any year: day 1 is 0001-01-01.
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeekFromDays(int64_t days);

// Year 1..9999; false for an invalid date.
[[nodiscard]] bool TryEncodeDate(int year, int month, int day, TDateTime& value);
// Raises EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(int year, int month, int day);
[[nodiscard]] bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value);
// Raises EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(int hour, int minute, int second, int msec);
// A date and a time of day joined by the sign rule above.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// The day and the milliseconds of a value, the time rounded to the
// millisecond (a value within half a millisecond of midnight gives the next
// day). False for a value that is not finite or beyond 64-bit days.
bool DecodeDayAndTime(TDateTime value, int64_t& dayNumber, int32_t& msOfDay);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
int DayOfWeek(TDateTime value);
// ISO 8601 weeks (Monday first; week 1 holds the year's first Thursday):
// the week-numbering year, which differs from the calendar year around
// New Year, the week 1..53 and the day 1 = Monday .. 7 = Sunday.
void DecodeDateWeek(TDateTime value, int& year, int& week, int& dayOfWeek);
int WeekOfTheYear(TDateTime value);
// Whole days from one moment to the other, whichever is first.
int64_t DaysBetween(TDateTime a, TDateTime b);

// Specifiers as the library's FormatDateTime: c d dd ddd dddd ddddd dddddd
// m mm mmm mmmm (minutes right after h or hh) yy yyyy h hh n nn s ss z zzz
// t tt am/pm a/p ampm / : and quoted literals; letters in any case.
std::u16string FormatDateTime(std::u16string_view format, TDateTime value, const TFormatSettings& settings);
// FormatDateTime's text appended to out (nothing appended when it fails).
void AppendDateTime(std::u16string& out, std::u16string_view format, TDateTime value, const TFormatSettings& settings);
std::u16string DateToStr(TDateTime value, const TFormatSettings& settings);      // ShortDateFormat
std::u16string TimeToStr(TDateTime value, const TFormatSettings& settings);      // LongTimeFormat
std::u16string DateTimeToStr(TDateTime value, const TFormatSettings& settings);  // "c"

// Dates: two or three numbers with the date separator, in the order of the
// short date format (m/d/y, d/m/y or y/m/d); two numbers are day and month
// of the current year; a year of at most two digits takes the century by
// TwoDigitYearCenturyWindow. Times: hour, minutes, optional seconds and
// milliseconds with the time separator, optional AM/PM. Blanks around.
[[nodiscard]] bool TryStrToDate(std::u16string_view s, TDateTime& value, const TFormatSettings& settings);
[[nodiscard]] bool TryStrToTime(std::u16string_view s, TDateTime& value, const TFormatSettings& settings);
// A date, optionally followed by a time; or a time alone.
[[nodiscard]] bool TryStrToDateTime(std::u16string_view s, TDateTime& value, const TFormatSettings& settings);
// Raise EConvertError "'%s' is not a valid date" / "time" / "date and time".
TDateTime StrToDate(std::u16string_view s, const TFormatSettings& settings);
TDateTime StrToTime(std::u16string_view s, const TFormatSettings& settings);
TDateTime StrToDateTime(std::u16string_view s, const TFormatSettings& settings);

}  // namespace platform

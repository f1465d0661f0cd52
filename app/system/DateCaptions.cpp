/*
 * Turns dates into captions by splitting them into year, month and day and joining these with
 * names from the caller's month array. The short forms build on each other: the record stamp uses
 * the short month and year, which in turn uses the shortened name. Nothing is kept between calls.
 */
#include "app/system/DateCaptions.h"

#include "platform/rtl/Convert.h"

namespace dovra {

namespace {

struct TDayParts {
  int Year = 0;
  int Month = 1;
  int Day = 1;
};

TDayParts Parts(platform::TDateTime date) {
  TDayParts p;
  platform::DecodeDate(date, p.Year, p.Month, p.Day);
  return p;
}

// Months 1 to 12 map to entries 0 to 11; any other number makes at() throw.
const std::u16string& MonthName(const TMonthNames& months, int month) {
  return months.at(static_cast<size_t>(month - 1));
}

}  // namespace

std::u16string LongDateCaption(std::u16string_view language, const TMonthNames& months, platform::TDateTime date) {
  const TDayParts p = Parts(date);
  const std::u16string day = platform::IntToStr(p.Day);
  const std::u16string year = platform::IntToStr(p.Year);
  const std::u16string& month = MonthName(months, p.Month);
  if (language == u"EN") return month + u" " + day + u", " + year;
  if (language == u"DE") return day + u". " + month + u" " + year;
  return day + u" " + month + u" " + year;
}

std::u16string MonthYearCaption(const TMonthNames& months, platform::TDateTime date) {
  const TDayParts p = Parts(date);
  return MonthName(months, p.Month) + u" " + platform::IntToStr(p.Year);
}

std::u16string MonthCaption(const TMonthNames& months, platform::TDateTime date) {
  return MonthName(months, Parts(date).Month);
}

std::u16string ShortMonthName(const std::u16string& name) {
  return name.size() > 3 ? name.substr(0, 3) + u"." : name;
}

std::u16string ShortMonthYearCaption(const TMonthNames& months, platform::TDateTime date) {
  const TDayParts p = Parts(date);
  return ShortMonthName(MonthName(months, p.Month)) + u" " + platform::IntToStr(p.Year);
}

// Only hour and minute are padded to two digits, not the day. Seconds are dropped rather than
// rounded, so 14:05:59 shows as 14:05.
std::u16string RegisteredDateCaption(const TMonthNames& months, platform::TDateTime date) {
  int hour = 0, minute = 0, second = 0, msec = 0;
  platform::DecodeTime(date, hour, minute, second, msec);
  auto two = [](int n) { return (n < 10 ? u"0" : u"") + platform::IntToStr(n); };
  return platform::IntToStr(Parts(date).Day) + u" " + ShortMonthYearCaption(months, date) + u" @ " + two(hour) + u":" +
         two(minute);
}

int32_t WeekdayTag(platform::TDateTime date) {
  // DayOfWeek counts from Sunday (1); the ISO week from Monday.
  const int sundayFirst = platform::DayOfWeek(date);
  // Sunday, 1, gives 6 % 7 = 6 and so 107; Monday, 2, gives 7 % 7 = 0 and so 101.
  return 100 + (sundayFirst + 5) % 7 + 1;
}

uint16_t ReplacementDay(uint16_t year, uint16_t month) {
  switch (month) {
    case 2:
      return platform::IsLeapYear(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    // The months of 31 days end up here, as would a number outside 1 to 12.
    default:
      return 1;
  }
}

}  // namespace dovra

/*
 * Turns dates into fixed-width digit texts and back, and moves a date by days, weeks, months or
 * years. The text functions split the value through Parts and pad the numbers with Digits; the way
 * back goes through KeyParts. Month and year moves end in PlanKeepDay, so their result is a day
 * that exists, at 00:00, and the time of day is lost.
 */
#include "app/modules/calendar/PlanDates.h"

#include <cmath>
#include <cstdio>

namespace dovra {

namespace {

std::u16string Digits(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

struct TParts {
  int y, m, d, h, n, s, z;
};

TParts Parts(platform::TDateTime v) {
  TParts p{};
  platform::DecodeDate(v, p.y, p.m, p.d);
  platform::DecodeTime(v, p.h, p.n, p.s, p.z);
  return p;
}

}  // namespace

std::u16string PlanYearText(platform::TDateTime v) {
  return Digits(Parts(v).y, 4);
}
std::u16string PlanMonthText(platform::TDateTime v) {
  return Digits(Parts(v).m, 2);
}
std::u16string PlanMonthDayText(platform::TDateTime v) {
  const TParts p = Parts(v);
  return Digits(p.m, 2) + Digits(p.d, 2);
}
std::u16string PlanYearMonthText(platform::TDateTime v) {
  const TParts p = Parts(v);
  return Digits(p.y, 4) + Digits(p.m, 2);
}
std::u16string PlanDayText(platform::TDateTime v) {
  const TParts p = Parts(v);
  return Digits(p.y, 4) + Digits(p.m, 2) + Digits(p.d, 2);
}
std::u16string PlanStampText(platform::TDateTime v) {
  const TParts p = Parts(v);
  return Digits(p.y, 4) + Digits(p.m, 2) + Digits(p.d, 2) + Digits(p.h, 2) + Digits(p.n, 2) + Digits(p.s, 2);
}

namespace {

// The year, month and day digits of a "yyyymmdd" key.
bool KeyParts(std::u16string_view key, int parts[3]) {
  // A longer text passes, as only the first eight characters are read: a "yyyymmddhhnnss" stamp
  // gives its day.
  if (key.size() < 8) return false;
  const int widths[3] = {4, 2, 2};
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    parts[i] = 0;
    for (int k = 0; k < widths[i]; ++k, ++at) {
      const char16_t c = key[at];
      if (c < u'0' || c > u'9') return false;
      parts[i] = parts[i] * 10 + (c - u'0');
    }
  }
  return true;
}

}  // namespace

platform::TDateTime PlanDateOfKey(std::u16string_view key) {
  int parts[3];
  platform::TDateTime v;
  return KeyParts(key, parts) && platform::TryEncodeDate(parts[0], parts[1], parts[2], v) ? v : -1;
}

platform::TDateTime PlanKeptDateOfKey(std::u16string_view key) {
  int parts[3];
  // The month has to be tested here because PlanKeepDay looks up the month's length before it
  // encodes. A day too high goes through: "20230231" gives 28 February 2023, where PlanDateOfKey
  // gives -1.
  if (!KeyParts(key, parts) || parts[0] < 1 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1) return -1;
  return PlanKeepDay(parts[0], parts[1], parts[2]);
}

platform::TDateTime PlanKeepDay(int year, int month, int day) {
  const int last = platform::DaysInAMonth(year, month);
  return platform::EncodeDate(year, month, day > last ? last : day);
}

platform::TDateTime PlanMonday(platform::TDateTime v) {
  int y, w, dow;
  platform::DecodeDateWeek(v, y, w, dow);
  // The week's days count from 1 for Monday to 7 for Sunday, so a Sunday goes back six days and a
  // Monday stays.
  return std::floor(v) - (dow - 1);
}

platform::TDateTime PlanOtherMonth(platform::TDateTime v, int delta) {
  const TParts p = Parts(v);
  int m = p.m + delta, y = p.y;
  // Leaving the year lands on December or January whatever the size of delta, so only steps of one
  // month are right.
  if (m < 1) {
    m = 12;
    --y;
  } else if (m > 12) {
    m = 1;
    ++y;
  }
  return PlanKeepDay(y, m, p.d);
}

std::u16string PlanShortName(const std::u16string& name) {
  return name.size() > 3 ? name.substr(0, 3) + u"." : name;
}

platform::TDateTime PlanStep(std::u16string_view layout, platform::TDateTime v, int direction) {
  TParts p = Parts(v);
  if (layout == u"Y") {
    p.y += direction;
  } else if (layout == u"M") {
    p.m += direction;
    if (p.m > 12) {
      p.m = 1;
      ++p.y;
    } else if (p.m < 1) {
      p.m = 12;
      --p.y;
    }
  } else {
    p = Parts(std::floor(v) + (layout == u"W" ? 7 : 1) * direction);
  }
  // The year wraps before PlanKeepDay, so the day is fitted to the year finally reached. One day
  // on from 31 December 2090 is 1 January 2091, which becomes 1 January 1910.
  if (p.y > kPlanLastYear) p.y = kPlanFirstYear;
  if (p.y < kPlanFirstYear) p.y = kPlanLastYear;
  return PlanKeepDay(p.y, p.m, p.d);
}

}  // namespace dovra

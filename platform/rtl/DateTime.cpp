/*
 * Converts between TDateTime values, calendar fields and text. A TDateTime counts days and carries
 * the time of day as its fraction; decoding splits it into a day number, where day 1 is
 * 0001-01-01, and a millisecond of that day, and the date, week and formatting functions start
 * from this pair. Formatting walks a format string code by code and may expand the settings' own
 * formats inside it. Parsing moves a small scanner over the text and builds its result through the
 * same range-checked encoders that other callers use. A date typed without a year takes the year
 * from the clock.
 */
#include "platform/rtl/DateTime.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "platform/os/Clock.h"
#include "platform/rtl/Exceptions.h"

namespace platform {

namespace {

// Day number of 1970-01-01.
constexpr int64_t kUnixEpochDay = 719163;

}  // namespace

bool IsLeapYear(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// A month outside 1 .. 12 has 0 days, so the table is not read out of bounds.
int DaysInAMonth(int64_t year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Civil-from-days and days-from-civil over 400-year eras (the well-known
// era arithmetic of the proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Years are counted from March here, which puts the leap day at the end of the year; January and
  // February belong to the year before.
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = FloorDiv(y, 400);
  // The year within the era, 0 .. 399. This needs the era rounded down, also for negative years.
  const int64_t yoe = y - era * 400;
  const int64_t mp = (month + 9) % 12;
  // (153 * mp + 2) / 5 is the number of days before month mp, with March as 0: it gives 0, 31, 61
  // and 92 for March to June.
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Moves the origin from 0000-03-01 to this file's day numbers. For 1970-01-01 the era is 4 and
  // doe is 135080, so 584388 + 135080 - 719468 + 719163 gives 719163.
  return era * 146097 + doe - 719468 + kUnixEpochDay;
}

void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
  const int64_t z = days - kUnixEpochDay + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365, so that the last day of a leap year stays in
  // its year. The last term does this for day 146096, the end of the era: 145999 / 365 is 399, not
  // 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // The inverse of the month formula in DaysFromCivil; both must change together.
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

int DayOfWeekFromDays(int64_t days) {
  // Day 1 was a Monday.
  return static_cast<int>(((days % 7) + 7) % 7) + 1;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  // The month is tested before DaysInAMonth is asked, and the day against the length of that very
  // month, so 29 February passes in leap years only.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month)) return false;
  value = static_cast<double>(DaysFromCivil(year, month, day) - kDateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime v;
  if (!TryEncodeDate(year, month, day, v)) throw EConvertError(u"Invalid argument to date encode");
  return v;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  // The largest sum is 86399999 milliseconds, which fits an int and keeps the result below one
  // day.
  value = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime v;
  if (!TryEncodeTime(hour, minute, second, msec, v)) throw EConvertError(u"Invalid argument to time encode");
  return v;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  // The time part counts away from zero on negative dates, matching DecodeDayAndTime: date -1 with
  // time 0.25 gives -1.25, which is 06:00 on day -1. Adding would give -0.75, which is 18:00 on
  // day 0.
  return date < 0 ? date - std::fabs(time) : date + std::fabs(time);
}

bool DecodeDayAndTime(TDateTime value, int64_t& dayNumber, int32_t& msOfDay) {
  // Refuses NaN and infinities and keeps the integer casts below in range. The bound is about 274
  // million years, so callers may also narrow the year to int.
  if (!std::isfinite(value) || std::fabs(value) > 1.0e11) return false;
  // Truncated, not rounded down: the fraction of a negative value is still a time forward from the
  // start of its day.
  const double whole = std::trunc(value);
  int64_t day = static_cast<int64_t>(whole);
  int64_t ms = static_cast<int64_t>(std::nearbyint(std::fabs(value - whole) * kMSecsPerDay));
  // Rounding to milliseconds can reach a full day, as with 1.999999999999. That moment is midnight
  // of the next day, so msOfDay stays below kMSecsPerDay. The next day is also day + 1 for
  // negative values.
  if (ms >= kMSecsPerDay) {
    ms -= kMSecsPerDay;
    day += 1;
  }
  dayNumber = day + kDateDelta;
  msOfDay = static_cast<int32_t>(ms);
  return true;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  int64_t d;
  int32_t ms;
  if (!DecodeDayAndTime(value, d, ms)) throw EConvertError(u"Invalid argument to date decode");
  int64_t y;
  CivilFromDays(d, y, month, day);
  year = static_cast<int>(y);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  int64_t d;
  int32_t ms;
  if (!DecodeDayAndTime(value, d, ms)) throw EConvertError(u"Invalid argument to time decode");
  hour = ms / 3600000;
  minute = ms / 60000 % 60;
  second = ms / 1000 % 60;
  msec = ms % 1000;
}

int DayOfWeek(TDateTime value) {
  int64_t d;
  int32_t ms;
  if (!DecodeDayAndTime(value, d, ms)) throw EConvertError(u"Invalid argument to date decode");
  return DayOfWeekFromDays(d);
}

void DecodeDateWeek(TDateTime value, int& year, int& week, int& dayOfWeek) {
  int64_t day;
  int32_t ms;
  if (!DecodeDayAndTime(value, day, ms)) throw EConvertError(u"Invalid argument to date decode");
  const int sundayFirst = DayOfWeekFromDays(day);
  // Turns Sunday = 1 .. Saturday = 7 into Monday = 1 .. Sunday = 7, as ISO 8601 counts.
  dayOfWeek = sundayFirst == 1 ? 7 : sundayFirst - 1;
  // The week belongs to the year that holds its Thursday.
  const int64_t thursday = day + 4 - dayOfWeek;
  int64_t y;
  int m, d;
  CivilFromDays(thursday, y, m, d);
  year = static_cast<int>(y);
  // Friday 2021-01-01 has its Thursday on 2020-12-31, which is 365 days after 2020-01-01; 365 / 7
  // + 1 makes it week 53 of 2020.
  week = static_cast<int>((thursday - DaysFromCivil(y, 1, 1)) / 7 + 1);
}

int WeekOfTheYear(TDateTime value) {
  int year, week, dayOfWeek;
  DecodeDateWeek(value, year, week, dayOfWeek);
  return week;
}

int64_t DaysBetween(TDateTime a, TDateTime b) {
  int64_t da, db;
  int32_t ma, mb;
  if (!DecodeDayAndTime(a, da, ma) || !DecodeDayAndTime(b, db, mb))
    throw EConvertError(u"Invalid argument to date decode");
  // Measured in whole milliseconds and cut to full days, whichever argument is later: 1.5 and 3.25
  // are 1.75 days apart and give 1.
  int64_t span = (da - db) * kMSecsPerDay + (ma - mb);
  if (span < 0) span = -span;
  return span / kMSecsPerDay;
}

// ---- Formatting ---------------------------------------------------------------

namespace {

// Folds ASCII letters only; other characters must match exactly.
char16_t Upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

bool StartsWithNoCase(std::u16string_view s, size_t i, std::u16string_view what) {
  // Needs i <= s.size(), or the unsigned subtraction wraps.
  if (s.size() - i < what.size()) return false;
  for (size_t k = 0; k < what.size(); ++k)
    if (Upper(s[i + k]) != Upper(what[k])) return false;
  return true;
}

// The digits of v, at least minDigits of them, after a minus when negative.
void AppendNumber(std::u16string& out, int64_t v, int minDigits) {
  char16_t digits[24];
  char16_t* at = std::end(digits);
  // Negated as unsigned, so the lowest int64_t works too. Its 19 digits, like those of any other
  // value, fit the buffer, which is filled from the end.
  uint64_t rest = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    *--at = static_cast<char16_t>(u'0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (v < 0) out.push_back(u'-');
  for (auto n = std::end(digits) - at; n < minDigits; ++n) out.push_back(u'0');
  out.append(at, std::end(digits));
}

// Whether the format asks for the 12-hour clock (quoted text skipped).
bool UsesTwelveHours(std::u16string_view f) {
  for (size_t i = 0; i < f.size(); ++i) {
    const char16_t c = f[i];
    if (c == u'"' || c == u'\'') {
      const size_t end = f.find(c, i + 1);
      // An unclosed quote makes the rest of the format literal text, just as AppendFormat treats
      // it.
      if (end == std::u16string_view::npos) return false;
      i = end;
    } else if (Upper(c) == u'A' && (StartsWithNoCase(f, i, u"am/pm") || StartsWithNoCase(f, i, u"a/p") ||
                                    StartsWithNoCase(f, i, u"ampm"))) {
      return true;
    }
  }
  return false;
}

struct Parts {
  int64_t year;
  int month, day, hour, minute, second, msec, dow;
  bool midnight;
};

// Appends f to out, replacing its codes by the values in p. Depth 0 is the caller's format; a
// format from the settings that is expanded inside another runs one level deeper, and past level 2
// nothing is written, which ends any recursion.
void AppendFormat(std::u16string& out, std::u16string_view f, const Parts& p, const TFormatSettings& fs, int depth) {
  if (depth > 2) return;  // a format naming itself through the settings
  // Settled before the first code is written, because the am/pm marker can stand after the hour.
  // An expanded settings format decides this for itself.
  const bool twelve = UsesTwelveHours(f);
  // The latest code letter, kept so that an m after an hour can mean minutes.
  char16_t last = 0;
  size_t i = 0;
  // Length of the run of one letter from i on, in either case. The callers pass the letter in
  // upper case.
  auto count = [&](char16_t letter) {
    size_t n = 0;
    while (i + n < f.size() && Upper(f[i + n]) == letter) ++n;
    return n;
  };
  while (i < f.size()) {
    const char16_t c = f[i];
    const char16_t u = Upper(c);
    if (c == u'"' || c == u'\'') {
      const size_t end = f.find(c, i + 1);
      const size_t stop = end == std::u16string_view::npos ? f.size() : end;
      out.append(f.substr(i + 1, stop - i - 1));
      i = stop == f.size() ? stop : stop + 1;
      continue;
    }
    // The clock's halves start with an A; no other letter needs the looks.
    if (u == u'A' && StartsWithNoCase(f, i, u"am/pm")) {
      const bool pm = p.hour >= 12;
      std::u16string_view t = f.substr(i, 5);
      // The halves are copied from the format, so they keep its case: "AM/PM" writes PM and
      // "am/pm" writes pm.
      out.append(pm ? t.substr(3, 2) : t.substr(0, 2));
      i += 5;
      continue;
    }
    if (u == u'A' && StartsWithNoCase(f, i, u"a/p")) {
      out.push_back(p.hour >= 12 ? f[i + 2] : f[i]);
      i += 3;
      continue;
    }
    if (u == u'A' && StartsWithNoCase(f, i, u"ampm")) {
      out += p.hour >= 12 ? fs.TimePMString : fs.TimeAMString;
      i += 4;
      continue;
    }
    switch (u) {
      case u'C': {
        ++i;
        AppendFormat(out, fs.ShortDateFormat, p, fs, depth + 1);
        // At exactly midnight, to the millisecond, the date stands alone without a time.
        if (!p.midnight) {
          out.push_back(u' ');
          AppendFormat(out, fs.LongTimeFormat, p, fs, depth + 1);
        }
        break;
      }
      case u'D': {
        // One or two letters write the day, padded to that width, and three or four its name, with
        // Sunday at index 0. Five expand the short date format and more the long one.
        const size_t n = count(u'D');
        i += n;
        if (n <= 2)
          AppendNumber(out, p.day, static_cast<int>(n));
        else if (n == 3)
          out += fs.ShortDayNames[static_cast<size_t>(p.dow - 1)];
        else if (n == 4)
          out += fs.LongDayNames[static_cast<size_t>(p.dow - 1)];
        else if (n == 5)
          AppendFormat(out, fs.ShortDateFormat, p, fs, depth + 1);
        else
          AppendFormat(out, fs.LongDateFormat, p, fs, depth + 1);
        break;
      }
      case u'M': {
        const size_t n = count(u'M');
        i += n;
        // In "hh:mm" the m codes are minutes, elsewhere the month. Three or more letters are a
        // month name even after an hour.
        if (last == u'H' && n <= 2)
          AppendNumber(out, p.minute, static_cast<int>(n));
        else if (n <= 2)
          AppendNumber(out, p.month, static_cast<int>(n));
        else if (n == 3)
          out += fs.ShortMonthNames[static_cast<size_t>(p.month - 1)];
        else
          out += fs.LongMonthNames[static_cast<size_t>(p.month - 1)];
        break;
      }
      case u'Y': {
        const size_t n = count(u'Y');
        i += n;
        // One or two letters give the last two digits, so 2007 is written as 07; three or more
        // give at least four digits.
        if (n <= 2)
          AppendNumber(out, p.year % 100, 2);
        else
          AppendNumber(out, p.year, 4);
        break;
      }
      case u'H': {
        const size_t n = count(u'H');
        i += n;
        int h = p.hour;
        if (twelve) {
          // On the 12-hour clock hours 0 and 12 both show as 12, and 13 shows as 1.
          h %= 12;
          if (h == 0) h = 12;
        }
        AppendNumber(out, h, n >= 2 ? 2 : 1);
        break;
      }
      case u'N': {
        const size_t n = count(u'N');
        i += n;
        AppendNumber(out, p.minute, n >= 2 ? 2 : 1);
        break;
      }
      case u'S': {
        const size_t n = count(u'S');
        i += n;
        AppendNumber(out, p.second, n >= 2 ? 2 : 1);
        break;
      }
      case u'Z': {
        const size_t n = count(u'Z');
        i += n;
        // The count of milliseconds, not a decimal fraction: 5 ms is "5" with z and "005" with
        // zzz.
        AppendNumber(out, p.msec, n >= 3 ? 3 : 1);
        break;
      }
      case u'T': {
        const size_t n = count(u'T');
        i += n;
        AppendFormat(out, n >= 2 ? fs.LongTimeFormat : fs.ShortTimeFormat, p, fs, depth + 1);
        break;
      }
      case u'/':
        ++i;
        out.push_back(fs.DateSeparator);
        break;
      case u':':
        ++i;
        out.push_back(fs.TimeSeparator);
        break;
      default:
        ++i;
        out.push_back(c);
        break;
    }
    // Separators and other plain characters leave last alone, as do quoted text and am/pm markers,
    // so the colon in "hh:mm" does not hide the hour.
    if (u == u'D' || u == u'M' || u == u'Y' || u == u'H' || u == u'N' || u == u'S' || u == u'Z' || u == u'T' ||
        u == u'C')
      last = u;
  }
}

}  // namespace

void AppendDateTime(std::u16string& out, std::u16string_view format, TDateTime value, const TFormatSettings& settings) {
  int64_t dayNumber;
  int32_t ms;
  // Raises before anything is appended, so out is unchanged when the value cannot be decoded.
  if (!DecodeDayAndTime(value, dayNumber, ms)) throw EConvertError(u"Invalid argument to date decode");
  Parts p{};
  CivilFromDays(dayNumber, p.year, p.month, p.day);
  p.hour = ms / 3600000;
  p.minute = ms / 60000 % 60;
  p.second = ms / 1000 % 60;
  p.msec = ms % 1000;
  p.dow = DayOfWeekFromDays(dayNumber);
  p.midnight = ms == 0;
  AppendFormat(out, format.empty() ? std::u16string_view(u"c") : format, p, settings, 0);
}

std::u16string FormatDateTime(std::u16string_view format, TDateTime value, const TFormatSettings& settings) {
  std::u16string out;
  AppendDateTime(out, format, value, settings);
  return out;
}

std::u16string DateToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime(u"ddddd", value, settings);
}
std::u16string TimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime(u"tt", value, settings);
}
std::u16string DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime(u"c", value, settings);
}

// ---- Parsing ------------------------------------------------------------------

namespace {

// A cursor over the text. i never passes s.size(), which StartsWithNoCase relies on. Char, Number
// and Word skip blanks first, and that skip stays even when they return false.
struct Scanner {
  std::u16string_view s;
  size_t i = 0;

  void SkipBlanks() {
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  }
  bool AtEnd() const { return i >= s.size(); }
  bool Char(char16_t c) {
    SkipBlanks();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  // Up to 9 digits; digits receives how many were read.
  bool Number(int& value, int& digits) {
    SkipBlanks();
    int v = 0, n = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
      // Nine digits always fit an int. A tenth fails the whole number instead of being left for
      // the next read.
      if (n == 9) return false;
      v = v * 10 + (s[i] - u'0');
      ++i;
      ++n;
    }
    if (n == 0) return false;
    value = v;
    digits = n;
    return true;
  }
  bool Word(std::u16string_view w) {
    SkipBlanks();
    // An empty word would match anywhere, so settings without an AM or PM text must not count as a
    // hit.
    if (w.empty() || !StartsWithNoCase(s, i, w)) return false;
    i += w.size();
    return true;
  }
};

enum class DateOrder { MDY, DMY, YMD };

// The first d, m or y in the format decides: "dd/mm/yyyy" makes 3/4/2020 the third of April,
// "m/d/yyyy" the fourth of March. Without any of them the month comes first.
DateOrder OrderOf(std::u16string_view f) {
  for (char16_t c : f) {
    const char16_t u = Upper(c);
    if (u == u'D') return DateOrder::DMY;
    if (u == u'Y') return DateOrder::YMD;
    if (u == u'M') return DateOrder::MDY;
  }
  return DateOrder::MDY;
}

int CurrentYear() {
  int y, m, d;
  DecodeDate(Now(), y, m, d);
  return y;
}

bool ScanDate(Scanner& sc, TDateTime& value, const TFormatSettings& fs) {
  int n1, n2, n3 = 0, l1, l2, l3 = 0;
  if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
  bool three = false;
  // The third number is optional. When no second separator follows, the position goes back to the
  // end of the second number, before any blanks that Char skipped.
  const size_t save = sc.i;
  if (sc.Char(fs.DateSeparator)) {
    if (!sc.Number(n3, l3)) return false;
    three = true;
  } else {
    sc.i = save;
  }
  const DateOrder order = OrderOf(fs.ShortDateFormat);
  int y, m, d, yearDigits;
  // Two numbers are a day and a month of the current year. Year-first formats read them as month,
  // then day.
  if (!three) {
    y = CurrentYear();
    yearDigits = 4;
    if (order == DateOrder::DMY) {
      d = n1;
      m = n2;
    } else {
      m = n1;
      d = n2;
    }
  } else if (order == DateOrder::MDY) {
    m = n1, d = n2, y = n3, yearDigits = l3;
  } else if (order == DateOrder::DMY) {
    d = n1, m = n2, y = n3, yearDigits = l3;
  } else {
    y = n1, m = n2, d = n3, yearDigits = l1;
  }
  if (yearDigits <= 2 && y <= 99) {
    const int current = CurrentYear();
    y += current / 100 * 100;
    if (fs.TwoDigitYearCenturyWindow > 0 && y < current - fs.TwoDigitYearCenturyWindow) y += 100;
  }
  (void)l2;
  // Impossible dates, such as 31 April, are refused here, after the numbers have been put in
  // order.
  return TryEncodeDate(y, m, d, value);
}

// Tries the settings' own texts before the English ones. When nothing matches, which keeps its
// value, so the caller's -1 still means no marker.
bool ScanAmPm(Scanner& sc, const TFormatSettings& fs, int& which) {
  if (sc.Word(fs.TimeAMString) || sc.Word(u"AM")) return which = 0, true;
  if (sc.Word(fs.TimePMString) || sc.Word(u"PM")) return which = 1, true;
  return false;
}

bool ScanTime(Scanner& sc, TDateTime& value, const TFormatSettings& fs) {
  int ampm = -1;
  // The marker may stand before the time or after it; the second try below runs only when none was
  // found here.
  ScanAmPm(sc, fs, ampm);
  int h, n = 0, s = 0, ms = 0, l;
  if (!sc.Number(h, l)) return false;
  bool separated = false;
  if (sc.Char(fs.TimeSeparator)) {
    separated = true;
    if (!sc.Number(n, l)) return false;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(s, l)) return false;
      if (sc.Char(fs.DecimalSeparator)) {
        // Up to three digits, taken as a count of milliseconds just as the z code writes them.
        if (!sc.Number(ms, l) || l > 3) return false;
      }
    }
  }
  if (ampm < 0) ScanAmPm(sc, fs, ampm);
  // A bare number is a time only with a marker: "5 PM" passes and "5" does not.
  if (!separated && ampm < 0) return false;
  if (ampm >= 0) {
    // With a marker the hour must be 1 .. 12. Twelve becomes 0 before the PM half adds its 12
    // hours, so 12:30 AM is 0:30 and 12:30 PM is 12:30.
    if (h > 12 || h == 0) return false;
    if (h == 12) h = 0;
    if (ampm == 1) h += 12;
  }
  return TryEncodeTime(h, n, s, ms, value);
}

bool Finished(Scanner& sc) {
  sc.SkipBlanks();
  return sc.AtEnd();
}

[[noreturn]] void NotValid(std::u16string_view s, std::u16string_view what) {
  throw EConvertError(u"'" + std::u16string(s) + u"' is not a valid " + std::u16string(what));
}

}  // namespace

bool TryStrToDate(std::u16string_view s, TDateTime& value, const TFormatSettings& settings) {
  Scanner sc{s};
  TDateTime v;
  // The whole text must be used up, apart from trailing blanks. Scanning into v leaves value
  // untouched on failure.
  if (!ScanDate(sc, v, settings) || !Finished(sc)) return false;
  value = v;
  return true;
}

bool TryStrToTime(std::u16string_view s, TDateTime& value, const TFormatSettings& settings) {
  Scanner sc{s};
  TDateTime v;
  if (!ScanTime(sc, v, settings) || !Finished(sc)) return false;
  value = v;
  return true;
}

bool TryStrToDateTime(std::u16string_view s, TDateTime& value, const TFormatSettings& settings) {
  Scanner sc{s};
  TDateTime date;
  // The date is tried first. Once it has been read, whatever follows must be a valid time, and a
  // failure there is final.
  if (ScanDate(sc, date, settings)) {
    if (Finished(sc)) {
      value = date;
      return true;
    }
    TDateTime time;
    if (!ScanTime(sc, time, settings) || !Finished(sc)) return false;
    value = ComposeDateTime(date, time);
    return true;
  }
  // No date at the start, so the text is read again from its beginning as a time alone; the result
  // then has no day part.
  return TryStrToTime(s, value, settings);
}

TDateTime StrToDate(std::u16string_view s, const TFormatSettings& settings) {
  TDateTime v;
  if (!TryStrToDate(s, v, settings)) NotValid(s, u"date");
  return v;
}

TDateTime StrToTime(std::u16string_view s, const TFormatSettings& settings) {
  TDateTime v;
  if (!TryStrToTime(s, v, settings)) NotValid(s, u"time");
  return v;
}

TDateTime StrToDateTime(std::u16string_view s, const TFormatSettings& settings) {
  TDateTime v;
  if (!TryStrToDateTime(s, v, settings)) NotValid(s, u"date and time");
  return v;
}

}  // namespace platform

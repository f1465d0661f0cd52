/*
 * Splits a date format text once into a list of tokens, which is then walked in order to write a
 * date-time as text, to read one back and to bound the length of the written text. The token table
 * here and the token enum in the header expand the same definition list, so a token's type is also
 * its row in the table. Writing takes its numbers from the value itself and its month and day
 * names from the format settings. Reading moves a 1-based position through the input, each token
 * taking or skipping its characters, and puts date and time together at the end. The calendar
 * functions below serve the writer too.
 */
#include "engine/sql/DVEDateFormat.h"

#include <algorithm>
#include <array>
#include <span>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEFormatSettings.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace dve {

namespace {

// Text is compared with upper-cased input, so it has to be in upper case. Size is the least room
// GetStringMaxSize reserves for the token.
struct TokenInfo {
  std::u16string_view Text;
  int32_t Size;
};

constexpr TokenInfo kTokens[] = {
#define DVE_DATE_FORMAT_TOKEN(id, text, size) {text, size},
#include "engine/sql/DVEDateFormatTokens.def"
#undef DVE_DATE_FORMAT_TOKEN
};
// dfText is the last enum value and has no row, so it equals the number of rows. Code that indexes
// kTokens by type relies on this and has to handle dfText first.
static_assert(std::size(kTokens) == dfText);

// Bounds the longest piece ParseDateFormat tries at each position.
constexpr size_t kMaxTokenLength = [] {
  size_t n = 0;
  for (const TokenInfo& t : kTokens) n = std::max(n, t.Text.size());
  return n;
}();

// Indexed by month - 1, like kMonthNames.
constexpr std::u16string_view kRomanMonths[] = {u"I",   u"II",   u"III", u"IV", u"V",  u"VI",
                                                u"VII", u"VIII", u"IX",  u"X",  u"XI", u"XII"};
constexpr std::u16string_view kDayNames[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                             u"Thursday", u"Friday", u"Saturday"};
constexpr std::u16string_view kMonthNames[] = {u"January",   u"February", u"March",    u"April",
                                               u"May",       u"June",     u"July",     u"August",
                                               u"September", u"October",  u"November", u"December"};

// Tokens match regardless of case and the longest match wins; everything else becomes dfText.
// DD.MM gives DD, the literal "." and MM. Letters meant literally need quotes wherever they could
// match a token.
std::vector<TDateFormatToken> ParseDateFormat(std::u16string_view f) {
  std::vector<TDateFormatToken> tokens;
  size_t literalStart = 0;
  char16_t quote = 0;
  // Ends the pending literal, which runs from literalStart up to end. With evenEmpty a token is
  // added even for no characters, as for an empty pair of quotes.
  auto flush = [&](size_t end, bool evenEmpty) {
    if (end > literalStart || evenEmpty)
      tokens.push_back({dfText, std::u16string(f.substr(literalStart, end - literalStart))});
  };
  size_t i = 0;
  while (i < f.size()) {
    const char16_t c = f[i];
    // Inside quotes only the same quote character ends the literal; the other kind and token
    // letters are plain text.
    if (quote) {
      if (c == quote) {
        flush(i, true);
        quote = 0;
        literalStart = i + 1;
      }
      ++i;
      continue;
    }
    if (c == u'\'' || c == u'"') {
      flush(i, false);
      quote = c;
      literalStart = ++i;
      continue;
    }
    // Lengths are tried from longest to shortest, so HH24 is found before HH can claim its first
    // two letters.
    size_t length = std::min(kMaxTokenLength, f.size() - i);
    int found = -1;
    for (; length > 0 && found < 0; --length) {
      const std::u16string upper = platform::UpperCaseWide(f.substr(i, length));
      for (size_t t = 0; t < std::size(kTokens); ++t)
        if (kTokens[t].Text == upper) found = static_cast<int>(t);
      // Leaves before the loop's decrement, so length is still that of the match when the token
      // text is cut out below.
      if (found >= 0) break;
    }
    // The character stays in the pending literal, because literalStart does not move.
    if (found < 0) {
      ++i;
      continue;
    }
    flush(i, false);
    // Keeps the spelling of the format, not the table's; ToDate and DebugGetTokenList use this
    // text.
    tokens.push_back({static_cast<TDateFormatType>(found), std::u16string(f.substr(i, length))});
    i += length;
    literalStart = i;
  }
  // Adds the literal after the last token. An unclosed quote ends here too, with the rest of the
  // format as its text.
  flush(f.size(), false);
  return tokens;
}

std::u16string Number(int64_t n, std::u16string_view format = u"%d") {
  return platform::Format(format, {n});
}

size_t LongestName(std::span<const std::u16string> names) {
  size_t n = 0;
  for (const std::u16string& s : names) n = std::max(n, s.size());
  return n;
}

int64_t DayNumber(platform::TDateTime x) {
  int64_t day;
  int32_t ms;
  if (!platform::DecodeDayAndTime(x, day, ms)) throw platform::EConvertError(u"Invalid argument to date decode");
  return day;
}

// 1 January of the year of a day number, the year unclipped.
int64_t FirstDayOfYear(int64_t day) {
  int64_t year;
  int month, dayOfMonth;
  platform::CivilFromDays(day, year, month, dayOfMonth);
  return platform::DaysFromCivil(year, 1, 1);
}

// Mondays among day numbers 1..n (day 1 was a Monday), for any n.
int64_t MondaysUpTo(int64_t n) {
  // Floor division keeps the count right at and below zero: n = 1 and n = 7 give 1, n = 8 gives 2,
  // n = 0 gives 0 and n = -7 gives -1.
  return platform::FloorDiv(n + 6, 7);
}

}  // namespace

std::u16string_view DVEDateFormatTokenText(TDateFormatType type) {
  return type < dfText ? kTokens[type].Text : std::u16string_view();
}

std::u16string_view DVEEnglishDayName(int dayOfWeek) {
  return dayOfWeek >= 1 && dayOfWeek <= 7 ? kDayNames[dayOfWeek - 1] : std::u16string_view();
}

std::u16string_view DVEEnglishMonthName(int month) {
  return month >= 1 && month <= 12 ? kMonthNames[month - 1] : std::u16string_view();
}

TDateFormater::TDateFormater(std::u16string_view dateFormat) : FDateFormat(ParseDateFormat(dateFormat)) {}

std::u16string TDateFormater::TOString(platform::TDateTime dt) const {
  const platform::TFormatSettings& settings = DVEFormatSettings();
  auto fmt = [&](std::u16string_view spec) { return platform::FormatDateTime(spec, dt, settings); };
  // The calendar date and the time of day, decoded once for the numbers of
  // year, month, day, hour, minute, second and millisecond (as
  // FormatDateTime writes them: at least so many digits, a minus sign before
  // a negative year), so that a date compared as text per row is not decoded
  // and formatted once per part.
  bool decoded = false;
  int64_t year = 0;
  int month = 0;
  int day = 0;
  int32_t ms = 0;
  // Called by each case that needs year, month, day or ms; after the first success it returns at
  // once.
  auto date = [&] {
    if (decoded) return;
    int64_t dayNumber;
    if (!platform::DecodeDayAndTime(dt, dayNumber, ms))
      throw platform::EConvertError(u"Invalid argument to date decode");
    platform::CivilFromDays(dayNumber, year, month, day);
    decoded = true;
  };
  std::u16string out;
  auto number = [&](int64_t v, size_t minDigits) {
    // An unsigned 64-bit number has at most 20 decimal digits, so 24 places are enough.
    char digits[24];
    size_t n = 0;
    // The digits come out lowest first and are written in reverse. Testing n == 0 makes zero give
    // one digit, and negating as unsigned also covers the smallest int64_t, which has no positive
    // counterpart.
    for (uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); n == 0 || u != 0; u /= 10)
      digits[n++] = static_cast<char>('0' + u % 10);
    if (v < 0) out.push_back(u'-');
    for (size_t k = n; k < minDigits; ++k) out.push_back(u'0');
    while (n > 0) out.push_back(static_cast<char16_t>(digits[--n]));
  };
  for (const TDateFormatToken& t : FDateFormat) {
    switch (t.TokenType) {
      case dfYYYY:
      case dfYEAR:
        date();
        number(year, 4);
        break;
      case dfYY:
        date();
        number(year % 100, 2);
        break;
      case dfQ:
        // Integer division groups the months by three: May gives (5 - 1) / 3 + 1 = 2.
        out += Number((DVEMonthOf(dt) - 1) / 3 + 1);
        break;
      case dfMONTH:
        out += fmt(u"mmmm");
        break;
      case dfMON:
        out += fmt(u"mmm");
        break;
      case dfMM:
        date();
        number(month, 2);
        break;
      case dfM:
        date();
        number(month, 1);
        break;
      case dfRM:
        out += kRomanMonths[DVEMonthOf(dt) - 1];
        break;
      case dfDDD:
        out += Number(DVEDayOfTheYear(dt));
        break;
      case dfDD:
        date();
        number(day, 2);
        break;
      case dfDAY:
        out += fmt(u"dddd");
        break;
      case dfDY:
        out += fmt(u"ddd");
        break;
      case dfDW:
        out += Number(DVEDayOfTheWeek(dt));
        break;
      case dfD:
        date();
        number(day, 1);
        break;
      case dfHH12:
      case dfHH:
        out += Number(DVEHourOf(dt) % 12, u"%.2d");
        break;
      case dfHH24:
        date();
        // ms counts from midnight: 13:05 is 47100000, which gives 13 here and 785 % 60 = 5 for the
        // minutes.
        number(ms / 3600000, 2);
        break;
      case dfH12:
      case dfH:
        out += Number(DVEHourOf(dt) % 12);
        break;
      case dfH24:
        date();
        number(ms / 3600000, 1);
        break;
      case dfNN:
        date();
        number(ms / 60000 % 60, 2);
        break;
      case dfN:
        date();
        number(ms / 60000 % 60, 1);
        break;
      case dfSS:
        date();
        number(ms / 1000 % 60, 2);
        break;
      case dfS:
        date();
        number(ms / 1000 % 60, 1);
        break;
      case dfZZZ:
        date();
        number(ms % 1000, 3);
        break;
      case dfZ:
        date();
        number(ms % 1000, 1);
        break;
      case dfAMPM:
        out += DVEHourOf(dt) > 11 ? u"PM" : u"AM";
        break;
      case dfText:
        out += t.Text;
        break;
    }
  }
  return out;
}

// Takes one character whatever it is, then further digits up to maxSigns characters in all, so the
// conversion judges a wrong first character. In "7.12" with maxSigns 2 it takes "7" and moves
// start from 1 to 2. start must be at least 1; w and start change only on success.
void TDateFormater::ConvertStrToWord(int maxSigns, std::u16string_view str, size_t& start, uint16_t& w) {
  const size_t from = start - 1;
  size_t end = std::min(from + 1, str.size());
  while (end < str.size() && end - from < static_cast<size_t>(maxSigns) && str[end] >= u'0' && str[end] <= u'9') ++end;
  // Skipped literals can push the position past the end of the text, where substr would throw
  // out_of_range.
  const std::u16string_view taken = from < str.size() ? str.substr(from, end - from) : std::u16string_view();
  const int32_t n = platform::StrToInt(taken);
  // Without this check the cast below would wrap, turning 65536 into 0.
  if (n < 0 || n > 0xFFFF)
    throw platform::EConvertError(platform::Format(u"'%s' is not a valid integer value", {taken}));
  w = static_cast<uint16_t>(n);
  start = end + 1;
}

// Apart from IV and IX, a month is a base from its first letter plus the letter count: VII is 4 +
// 3 = 7 and XII is 9 + 3 = 12. Among the twelve numerals only VIII has four letters.
void TDateFormater::ConvertRMToWord(std::u16string_view str, size_t& start, uint16_t& w) {
  const size_t from = start - 1;
  if (from >= str.size()) throw platform::EConvertError(u"'' is not a valid integer value");  // nothing left to read
  size_t end = from + 1;
  while (end < str.size() && end - from < 4 && (str[end] == u'I' || str[end] == u'V' || str[end] == u'X')) ++end;
  const size_t count = end - from;
  const char16_t first = str[from];
  const std::u16string_view taken = str.substr(from, count);
  if (taken == u"IV")
    w = 4;
  else if (taken == u"IX")
    w = 9;
  else if (count == 4)
    w = 8;
  else
    w = static_cast<uint16_t>((first == u'I' ? 0 : first == u'V' ? 4 : 9) + count);
  start = end + 1;
}

// Parts the format does not name stay 0. For DD.MM.YYYY and "1.2.2024" the position goes 1, 2, 3,
// 4, 5, 9: one-digit days and months are accepted because their reader stops at the first
// non-digit.
platform::TDateTime TDateFormater::ToDate(std::u16string_view str) const {
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  size_t pos = 1;
  // Reads a fixed width, unlike ConvertStrToWord, and moves on by n even when fewer characters are
  // left. The clamp keeps substr within the text.
  auto exactly = [&](size_t n) {
    const size_t from = std::min(pos - 1, str.size());
    const std::u16string_view taken = str.substr(from, n);
    pos += n;
    const int32_t v = platform::StrToInt(taken);
    if (v < 0 || v > 0xFFFF)
      throw platform::EConvertError(platform::Format(u"'%s' is not a valid integer value", {taken}));
    return static_cast<uint16_t>(v);
  };
  for (const TDateFormatToken& t : FDateFormat) {
    switch (t.TokenType) {
      case dfYYYY:
      case dfYEAR:
        year = exactly(4);
        break;
      case dfYY: {
        const uint16_t n = exactly(2);
        // The century turns at 30: 29 is 2029 and 30 is 1930.
        year = static_cast<uint16_t>(n < 30 ? 2000 + n : 1900 + n);
        break;
      }
      case dfQ: {
        const uint16_t q = exactly(1);
        if (q < 1 || q > 4) throw platform::EConvertError(u"Invalid argument to date encode");
        // For q = 3 this is (3 - 1) * 3 + 1 = 7, July.
        month = static_cast<uint16_t>((q - 1) * 3 + 1);  // the quarter's first month
        break;
      }
      case dfMM:
      case dfM:
        ConvertStrToWord(2, str, pos, month);
        break;
      case dfRM:
        ConvertRMToWord(str, pos, month);
        break;
      case dfDD:
      case dfD:
        ConvertStrToWord(2, str, pos, day);
        break;
      case dfHH12:
      case dfHH24:
      case dfHH:
      case dfH12:
      case dfH24:
      case dfH:
        ConvertStrToWord(2, str, pos, hour);
        break;
      case dfNN:
      case dfN:
        ConvertStrToWord(2, str, pos, minute);
        break;
      case dfSS:
      case dfS:
        ConvertStrToWord(2, str, pos, second);
        break;
      case dfZZZ:
      case dfZ:
        ConvertStrToWord(3, str, pos, msec);
        break;
      case dfAMPM: {
        const size_t from = std::min(pos - 1, str.size());
        const std::u16string word = platform::UpperCaseWide(str.substr(from, 2));
        pos += 2;
        // Adds to the hour read so far, so the hour token has to come before AM/PM in the format:
        // "03 PM" gives 3 + 12 = 15.
        if (word == u"PM")
          hour = static_cast<uint16_t>(hour + 12);
        else if (word != u"AM")
          throw EDVEException(30129, u"AM/PM word expected, but '%s' found", {word});
        break;
      }
      case dfText:
      case dfMONTH:
      case dfMON:
      case dfDDD:
      case dfDAY:
      case dfDY:
      case dfDW:
        // Skips as many characters as the token has in the format, without comparing them.
        pos += t.Text.size();
        break;
    }
  }
  // A missing date part selects day zero, so a format of hours and minutes alone yields a plain
  // time of day.
  const platform::TDateTime date = year == 0 || month == 0 || day == 0 ? 0.0 : platform::EncodeDate(year, month, day);
  // Composed by the sign rule, so that times before 1899 stay on their day.
  return platform::ComposeDateTime(date, platform::EncodeTime(hour, minute, second, msec));
}

// Adds up the literal lengths and, for each other token, the larger of its table size and the
// longest name it can write.
int32_t TDateFormater::GetStringMaxSize() const {
  const platform::TFormatSettings& settings = DVEFormatSettings();
  int64_t size = 0;
  for (const TDateFormatToken& t : FDateFormat) {
    if (t.TokenType == dfText) {
      size += static_cast<int64_t>(t.Text.size());
      continue;
    }
    size_t names = 0;
    if (t.TokenType == dfMONTH) names = LongestName(settings.LongMonthNames);
    if (t.TokenType == dfMON) names = LongestName(settings.ShortMonthNames);
    if (t.TokenType == dfDAY) names = LongestName(settings.LongDayNames);
    if (t.TokenType == dfDY) names = LongestName(settings.ShortDayNames);
    size += std::max<int64_t>(kTokens[t.TokenType].Size, static_cast<int64_t>(names));
  }
  // The sum runs in 64 bits and is capped, so a very long format cannot overflow the result.
  return static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
}

// Writes one numbered line per token, such as 1 <dfDD> = 'dd' for a format starting with dd.
std::u16string TDateFormater::DebugGetTokenList() const {
  std::u16string out;
  for (size_t i = 0; i < FDateFormat.size(); ++i) {
    const TDateFormatToken& t = FDateFormat[i];
    out += Number(static_cast<int64_t>(i + 1));
    if (t.TokenType == dfText)
      out += u" <dfText> = '";
    else
      out += u" <df" + std::u16string(kTokens[t.TokenType].Text) + u"> = '";
    out += t.Text + u"'\r\n";
  }
  return out;
}

// Both checks come before the copy, so a refused source leaves the tokens as they were. ClassName
// has to match exactly; a derived class reporting another name is refused.
void TDateFormater::Assign(const TDateFormater* source) {
  if (!source) throw EDVEException(12200, u"Nil pointer occured");
  if (source->ClassName() != ClassName())
    throw EDVEException(12201,
                        u"Error in Assign method - invalid source class. Self.ClassName = %s, Source.ClassName = %s",
                        {ClassName(), source->ClassName()});
  FDateFormat = source->FDateFormat;
}

// ---- Calendar ---------------------------------------------------------------

uint16_t DVEYearOf(platform::TDateTime x) {
  int y, m, d;
  platform::DecodeDate(x, y, m, d);
  return static_cast<uint16_t>(y);
}

platform::TDateTime DVEStartOfTheYear(platform::TDateTime x) {
  return platform::EncodeDate(DVEYearOf(x), 1, 1);
}

uint16_t DVEDayOfTheYear(platform::TDateTime x) {
  const int64_t day = DayNumber(x);
  // The + 1 makes 1 January day 1, so 2 February is day 33.
  return static_cast<uint16_t>(day - FirstDayOfYear(day) + 1);
}

uint16_t DVEMonthOf(platform::TDateTime x) {
  int y, m, d;
  platform::DecodeDate(x, y, m, d);
  return static_cast<uint16_t>(m);
}

uint16_t DVEDayOfWeek(platform::TDateTime x) {
  return static_cast<uint16_t>(platform::DayOfWeekFromDays(DayNumber(x)));
}

uint16_t DVEDayOfTheWeek(platform::TDateTime x) {
  const uint16_t sundayFirst = DVEDayOfWeek(x);
  // Moves Sunday from first to last: 1 becomes 7, and Monday goes from 2 to 1.
  return static_cast<uint16_t>(sundayFirst == 1 ? 7 : sundayFirst - 1);
}

void DVEDecodeDateWeek(platform::TDateTime x, uint16_t& year, uint16_t& week, uint16_t& dayOfWeek) {
  int y, w, d;
  platform::DecodeDateWeek(x, y, w, d);
  year = static_cast<uint16_t>(y);
  week = static_cast<uint16_t>(w);
  dayOfWeek = static_cast<uint16_t>(d);
}

// Drops the week-numbering year, which can differ from the calendar year: 1 January 2021 gives 53,
// a week of 2020.
uint16_t DVEWeekOfTheYear(platform::TDateTime x) {
  uint16_t year, week, dayOfWeek;
  DVEDecodeDateWeek(x, year, week, dayOfWeek);
  return week;
}

uint16_t DVEWeekFromFirstDay(platform::TDateTime x) {
  const int64_t day = DayNumber(x);
  // The difference counts the Mondays after 1 January up to the day, leaving out 1 January itself.
  // In 2021, which began on a Friday, 3 January is in week 1 and Monday 4 January in week 2.
  return static_cast<uint16_t>(1 + MondaysUpTo(day) - MondaysUpTo(FirstDayOfYear(day)));
}

uint16_t DVEHourOf(platform::TDateTime x) {
  int h, n, s, z;
  platform::DecodeTime(x, h, n, s, z);
  return static_cast<uint16_t>(h);
}

}  // namespace dve

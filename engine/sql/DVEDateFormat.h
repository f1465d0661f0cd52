// The date format language of TODATE and TOSTRING (DD.MM.YYYY HH24:NN and
// so on): a format text split once into tokens, then used to write
// date-times as text, read them back and size the texts it can write. With
// it the calendar routines the date functions share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/DateTime.h"

namespace dve {

enum TDateFormatType : uint8_t {
#define DVE_DATE_FORMAT_TOKEN(id, text, size) id,
#include "engine/sql/DVEDateFormatTokens.def"
#undef DVE_DATE_FORMAT_TOKEN
  dfText
};

struct TDateFormatToken {
  TDateFormatType TokenType = dfText;
  std::u16string Text;  // as written in the format, or the literal text
};

class TDateFormater {
 public:
  explicit TDateFormater(std::u16string_view dateFormat);
  virtual ~TDateFormater() = default;
  TDateFormater(const TDateFormater&) = default;
  TDateFormater& operator=(const TDateFormater&) = default;

  virtual std::u16string ClassName() const { return u"TDateFormater"; }

  // Month and day names come from the engine's format settings in use.
  std::u16string TOString(platform::TDateTime dt) const;
  // Raises the platform's conversion or encoding error for text that does
  // not fit the format, 30129 for a bad AM/PM word.
  platform::TDateTime ToDate(std::u16string_view str) const;
  // Never less than the longest name of the format settings in use.
  int32_t GetStringMaxSize() const;

  // Number readers of ToDate; start is 1-based and moves past what is read.
  static void ConvertStrToWord(int maxSigns, std::u16string_view str, size_t& start, uint16_t& w);
  static void ConvertRMToWord(std::u16string_view str, size_t& start, uint16_t& w);

  std::u16string DebugGetTokenList() const;
  // 12200 without source, 12201 from another class.
  void Assign(const TDateFormater* source);

  const std::vector<TDateFormatToken>& Tokens() const { return FDateFormat; }

 private:
  std::vector<TDateFormatToken> FDateFormat;
};

// The token text of a type ("" for dfText).
std::u16string_view DVEDateFormatTokenText(TDateFormatType type);

// Fixed English names for DAYNAME (1 = Sunday) and MONTHNAME (1 = January);
// "" outside the range.
std::u16string_view DVEEnglishDayName(int dayOfWeek);
std::u16string_view DVEEnglishMonthName(int month);

// Calendar routines of a date-time value; they raise the platform's decode
// error for a value outside the calendar.
uint16_t DVEYearOf(platform::TDateTime x);
platform::TDateTime DVEStartOfTheYear(platform::TDateTime x);
uint16_t DVEDayOfTheYear(platform::TDateTime x);
uint16_t DVEMonthOf(platform::TDateTime x);
uint16_t DVEDayOfTheWeek(platform::TDateTime x);  // 1 = Monday .. 7 = Sunday
uint16_t DVEDayOfWeek(platform::TDateTime x);     // 1 = Sunday .. 7 = Saturday
// ISO 8601: week-numbering year, week 1..53, day 1 = Monday.
void DVEDecodeDateWeek(platform::TDateTime x, uint16_t& year, uint16_t& week, uint16_t& dayOfWeek);
uint16_t DVEWeekOfTheYear(platform::TDateTime x);
// Week 1 holds 1 January; every Monday after it starts the next week.
uint16_t DVEWeekFromFirstDay(platform::TDateTime x);
uint16_t DVEHourOf(platform::TDateTime x);

}  // namespace dve

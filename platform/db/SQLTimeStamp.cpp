/*
 * Converts between the field buffer's timestamp record and TDateTime, joining a date part and a
 * time part one way and splitting them the other.
 */
#include "platform/db/SQLTimeStamp.h"

namespace platform {

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& v) {
  // The all-zero record must be caught before encoding: month 0 and day 0 are no date, so
  // EncodeDate would raise.
  if (v == TSQLTimeStamp{}) return 0;
  const TDateTime date = EncodeDate(v.Year, v.Month, v.Day);
  const TDateTime time = EncodeTime(v.Hour, v.Minute, v.Second, static_cast<int>(v.Fractions));
  return ComposeDateTime(date, time);
}

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime value) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
  TSQLTimeStamp r;
  r.Year = static_cast<uint16_t>(year);
  r.Month = static_cast<uint16_t>(month);
  r.Day = static_cast<uint16_t>(day);
  r.Hour = static_cast<uint16_t>(hour);
  r.Minute = static_cast<uint16_t>(minute);
  r.Second = static_cast<uint16_t>(second);
  r.Fractions = static_cast<uint32_t>(msec);
  return r;
}

}  // namespace platform

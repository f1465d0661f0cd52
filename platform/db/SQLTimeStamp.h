// The SQL timestamp record of the platform's field buffers: 16 bytes, Year,
// Month, Day, Hour, Minute and Second as UInt16, then Fractions (the
// milliseconds) as UInt32, in the machine's byte order.
#pragma once

#include <cstdint>

#include "platform/rtl/DateTime.h"

namespace platform {

struct TSQLTimeStamp {
  uint16_t Year = 0;
  uint16_t Month = 0;
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint32_t Fractions = 0;
  friend bool operator==(const TSQLTimeStamp&, const TSQLTimeStamp&) = default;
};
static_assert(sizeof(TSQLTimeStamp) == 16, "the field buffer holds 16 bytes");

// All zero is the null timestamp and gives 0; an invalid date or time
// raises EConvertError.
TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& value);
TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime value);

}  // namespace platform

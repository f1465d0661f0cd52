// The owner's profile: the next anniversary of a date and the owner's
// birthday row in the calendar.
#pragma once

#include <string>

#include "platform/rtl/DateTime.h"

namespace dovra {

// The next anniversary of the date as of now, at midnight: this year's
// (29 February as the month's last day outside leap years), or next
// year's once now lies after that midnight.
platform::TDateTime proc_anniversary(platform::TDateTime date, platform::TDateTime now);

// The owner's birthday row (category "P", person -99) for a birth date on
// or after 2 January 1900; nothing for an earlier one (the empty date).
void InsertOwnerBirthday(platform::TDateTime born, const std::u16string& info);

}  // namespace dovra

// Format settings read from a locale's data (ICU), as the run-time library
// reads them from the user's regional settings at start: separators,
// currency, short and long date and time formats, month and day names.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/rtl/Format.h"

namespace platform {

// The locale named by the first of the variables that is set, without its
// code set or modifier; "" for C, POSIX or none.
std::string LocaleNameFromEnvironment(std::initializer_list<const char*> variables);
// The user's locale: from LC_ALL, LC_NUMERIC, LC_TIME and LANG.
std::string UserLocaleName();
// "" gives the neutral settings of TFormatSettings.
TFormatSettings FormatSettingsForLocale(const std::string& localeName);

}  // namespace platform

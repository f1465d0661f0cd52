// The five-control date editor of the record forms (day edit and spin,
// month list, year edit and spin): the corrections a change of day, month
// or year makes before the date is taken.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/DateTime.h"

namespace dovra {

// The editor after a change: a day that is no whole number "1", held to 1
// to 31 (a negative day 31); a year that is no whole number "1900", held to
// 1 to 2099; a day beyond the month's length (February by the Gregorian
// leap-year rule) its last day. The texts as corrected, and the date at
// 00:00.
struct TPlanEditorDate {
  std::u16string Day, Year;
  platform::TDateTime Date = 0;
};
TPlanEditorDate PlanCorrectDate(const std::u16string& day, int32_t month, const std::u16string& year);

}  // namespace dovra

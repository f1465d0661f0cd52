// What the appointment forms share: the date editor's corrections, the
// alarm table and its reverse mapping, and the count line of a series.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/DateTime.h"

namespace dovra {

// The date editor after a change: a day that is no whole number "1", held
// to 1 to 31 (a negative day 31); a year that is no whole number "1900", held to 1 to 2099; a
// day beyond the month's length its last day. The texts as corrected, and
// the date at 00:00.
struct TPlanEditorDate {
  std::u16string Day, Year;
  platform::TDateTime Date = 0;
};
TPlanEditorDate PlanCorrectDate(const std::u16string& day, int32_t month, const std::u16string& year);

// The alarm table: index 0 to 8 (15, 30, 60, 120, 360, 720 minutes, 1, 2
// and 5 days before the start); an index outside it is 15 minutes.
inline constexpr int32_t kPlanAlarmChoices = 9;
platform::TDateTime PlanAlertOf(platform::TDateTime start, int32_t index);
// And back: the choice of a stored alert (start - alert + 1 s), 8 for an
// alert after the start.
int32_t PlanAlarmChoiceOf(platform::TDateTime start, platform::TDateTime alert);

// A series' count line: one's caption for 1 or less, else the count with
// its one thousands separator, a blank and the caption for more.
std::u16string PlanCountLine(int64_t count, char16_t separator, const std::u16string& one, const std::u16string& more);

}  // namespace dovra

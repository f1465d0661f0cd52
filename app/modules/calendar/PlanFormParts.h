// What the appointment forms share: the date editor's corrections and the
// count line of a series (the record forms' own, below them), and the
// alarm table with its reverse mapping.
#pragma once

#include <cstdint>
#include <string>

#include "app/system/CountText.h"
#include "app/system/DateEditor.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

// The alarm table: index 0 to 8 (15, 30, 60, 120, 360, 720 minutes, 1, 2
// and 5 days before the start); an index outside it is 15 minutes.
inline constexpr int32_t kPlanAlarmChoices = 9;
platform::TDateTime PlanAlertOf(platform::TDateTime start, int32_t index);
// And back: the choice of a stored alert (start - alert + 1 s), 8 for an
// alert after the start.
int32_t PlanAlarmChoiceOf(platform::TDateTime start, platform::TDateTime alert);

}  // namespace dovra

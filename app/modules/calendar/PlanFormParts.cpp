/*
 * Turns an alarm choice into an alert time and a stored alert time back into a choice, counting in
 * seconds against times held in days.
 */
#include "app/modules/calendar/PlanFormParts.h"

#include <algorithm>
#include <cmath>

namespace dovra {

namespace {

constexpr int64_t kAlarmSeconds[kPlanAlarmChoices] = {900, 1800, 3600, 7200, 21600, 43200, 86400, 172800, 432000};

}  // namespace

platform::TDateTime PlanAlertOf(platform::TDateTime start, int32_t index) {
  const int64_t seconds = index >= 0 && index < kPlanAlarmChoices ? kAlarmSeconds[index] : 900;
  return start - static_cast<double>(seconds) / 86400.0;
}

int32_t PlanAlarmChoiceOf(platform::TDateTime start, platform::TDateTime alert) {
  // Whole seconds, so that a stored offset maps back to its own choice.
  const int64_t d = std::llround((start - alert) * 86400.0) + 1;
  // Two hours give 7200 + 1 = 7201; the first bound above it is 21600 at k = 3, the index
  // PlanAlertOf turns back into 7200.
  if (d < 0) return 8;
  static constexpr int64_t kBelow[] = {1800, 3600, 7200, 21600, 43200, 86400, 172800, 432000};
  for (int32_t k = 0; k < 8; ++k)
    if (d < kBelow[k]) return k;
  return 8;
}

}  // namespace dovra

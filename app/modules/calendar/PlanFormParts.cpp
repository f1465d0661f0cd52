#include "app/modules/calendar/PlanFormParts.h"

#include <algorithm>
#include <cmath>

#include "app/overview/hv9930.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace {

constexpr int64_t kAlarmSeconds[kPlanAlarmChoices] = {900, 1800, 3600, 7200, 21600, 43200, 86400, 172800, 432000};

}  // namespace

TPlanEditorDate PlanCorrectDate(const std::u16string& dayText, int32_t month, const std::u16string& yearText) {
  int32_t day = 0, year = 0;
  if (!platform::TryStrToInt(platform::Trim(dayText), day)) day = 1;
  // A signed day counts as past the month's end, as the editor's unsigned
  // reading had it.
  day = day < 0 ? 31 : std::clamp(day, 1, 31);
  if (!platform::TryStrToInt(platform::Trim(yearText), year)) year = 1900;
  year = std::clamp(year, 1, 2099);
  month = std::clamp(month, 1, 12);
  day = std::min(day, platform::DaysInAMonth(year, month));
  return {platform::IntToStr(day), platform::IntToStr(year), platform::EncodeDate(year, month, day)};
}

platform::TDateTime PlanAlertOf(platform::TDateTime start, int32_t index) {
  const int64_t seconds = index >= 0 && index < kPlanAlarmChoices ? kAlarmSeconds[index] : 900;
  return start - static_cast<double>(seconds) / 86400.0;
}

int32_t PlanAlarmChoiceOf(platform::TDateTime start, platform::TDateTime alert) {
  // Whole seconds, so that a stored offset maps back to its own choice.
  const int64_t d = std::llround((start - alert) * 86400.0) + 1;
  if (d < 0) return 8;
  static constexpr int64_t kBelow[] = {1800, 3600, 7200, 21600, 43200, 86400, 172800, 432000};
  for (int32_t k = 0; k < 8; ++k)
    if (d < kBelow[k]) return k;
  return 8;
}

std::u16string PlanCountLine(int64_t count, char16_t separator, const std::u16string& one, const std::u16string& more) {
  return count <= 1 ? one : CountCaption(count, separator) + u" " + more;
}

}  // namespace dovra

#include "app/system/DateEditor.h"

#include <algorithm>

#include "platform/rtl/Convert.h"

namespace dovra {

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

}  // namespace dovra

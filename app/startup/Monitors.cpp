/*
 * Picks the monitor to open on and works out a window's position there, from its arguments alone
 * and without touching any window, so the caller has to apply the results.
 */
#include "app/startup/Monitors.h"

#include <algorithm>

namespace dovra {

TMonitorChoice ChooseMonitor(const std::vector<platform::vcl::TMonitor>& monitors, int32_t preferred, int32_t minWidth,
                             int32_t minHeight) {
  TMonitorChoice choice;
  const int32_t examined = std::min(static_cast<int32_t>(monitors.size()), kMaxMonitors);
  for (int32_t i = 0; i < examined; ++i) {
    const platform::TRect& area = monitors[static_cast<size_t>(i)].WorkareaRect;
    TMonitorRecord r{.Examined = examined,
                     .Index = i,
                     .Primary = monitors[static_cast<size_t>(i)].Primary ? 1 : 0,
                     .Width = area.Width(),
                     .Height = area.Height()};
    r.Usable = r.Width >= minWidth && r.Height >= minHeight ? 1 : 0;
    choice.UsableCount += r.Usable;
    if (r.Primary) choice.Primary = i;
    choice.Records.push_back(r);
  }
  int32_t wanted = preferred < 0 || preferred > examined - 1 ? choice.Primary : preferred;
  if (examined == 0 || !choice.Records[static_cast<size_t>(wanted)].Usable) {
    wanted = choice.Primary;
    bool found = false;
    // There is no break, so the last usable monitor wins: with 0 and 2 usable, 2 is chosen.
    for (const TMonitorRecord& r : choice.Records) {
      if (r.Usable) {
        wanted = r.Index;
        found = true;
      }
    }
    if (!found) wanted = choice.Primary;
  }
  choice.Chosen = wanted;
  if (examined > 0) choice.Records[static_cast<size_t>(wanted)].Chosen = 10;
  return choice;
}

platform::TPoint PlaceInWorkArea(const platform::TRect& area, int32_t width, int32_t height, int32_t heightShare) {
  // In a 1920 by 1040 area at 0,0, a 600 by 400 window gets left 660 and top 213 with share 3, or
  // 320 with share 2. The share must not be 0.
  return {area.Left + (area.Width() - width) / 2, area.Top + (area.Height() - height) / heightShare};
}

}  // namespace dovra

#include "app/shell/FrameRules.h"

#include <algorithm>

namespace dovra {

std::optional<int32_t> MonitorAfterMove(const std::vector<TMonitorArea>& monitors, const platform::TRect& window,
                                        int32_t from) {
  const int32_t last = std::min(static_cast<int32_t>(monitors.size()) - 1, 8);
  for (int32_t i = last; i >= 0; --i) {
    const TMonitorArea& m = monitors[static_cast<size_t>(i)];
    if (!m.Usable) continue;
    const platform::TRect& r = m.WorkArea;
    // A monitor the window never touched is not chosen: with a monitor
    // left of or below the first, "reaches past its left" holds for every
    // drop on the first.
    const bool overlaps =
        window.Left < r.Right && window.Right > r.Left && window.Top < r.Bottom && window.Bottom > r.Top;
    if (!overlaps) continue;
    if (window.Right >= r.Left && i > from) return i;
    if (window.Left < r.Right && i < from) return i;
  }
  return std::nullopt;
}

platform::TPoint CentredIn(const platform::TRect& area, int32_t width, int32_t height) {
  return {area.Left + (area.Width() - width) / 2, area.Top + (area.Height() - height) / 2};
}

}  // namespace dovra

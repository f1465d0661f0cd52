// The arithmetic of the main window's moves: which monitor a move ends
// on, where a window is centred.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/rtl/Types.h"

namespace dovra {

// The window's monitor after a move: searched from the last monitor down to
// the first, over the usable ones, a monitor of higher index than `from`
// when the window reaches past its left, of lower index when the window
// starts left of its right; in either case only a monitor whose work area
// the window overlaps. None when no monitor is chosen (the window stays on
// `from`).
struct TMonitorArea {
  platform::TRect WorkArea;
  bool Usable = false;
};
std::optional<int32_t> MonitorAfterMove(const std::vector<TMonitorArea>& monitors, const platform::TRect& window,
                                        int32_t from);

// The top-left of a width x height window centred in area (integer
// division towards zero).
platform::TPoint CentredIn(const platform::TRect& area, int32_t width, int32_t height);

}  // namespace dovra

// The monitor the program opens on, and where the splash and the main
// window go in its work area: plain functions of the monitors, the
// preferred index and the main window's least size.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Types.h"
#include "platform/vcl/Forms.h"

namespace dovra {

// At most this many monitors are examined.
inline constexpr int32_t kMaxMonitors = 9;

// One examined monitor, as the start records it.
struct TMonitorRecord {
  int32_t Examined = 0;  // how many monitors were examined
  int32_t Index = 0;
  int32_t Primary = 0;  // 1 or 0
  int32_t Width = 0;    // of the work area
  int32_t Height = 0;
  int32_t Usable = 0;  // 1 when the work area holds the main window
  int32_t Chosen = 0;  // 10 for the monitor picked
};

struct TMonitorChoice {
  std::vector<TMonitorRecord> Records;
  int32_t UsableCount = 0;  // vgi_monitor_count
  int32_t Primary = 0;      // index of the primary monitor (0 when none is)
  int32_t Chosen = 0;       // vgi_monitor
};

// The preferred monitor when it is usable (an index out of range means the
// primary), else the usable one of highest index, else the primary.
TMonitorChoice ChooseMonitor(const std::vector<platform::vcl::TMonitor>& monitors, int32_t preferred, int32_t minWidth,
                             int32_t minHeight);

// The left and top of a window of that size in the work area: centred
// horizontally, down by the given share of the free height (3 for the
// splash's third, 2 for the main window's half).
platform::TPoint PlaceInWorkArea(const platform::TRect& area, int32_t width, int32_t height, int32_t heightShare);

}  // namespace dovra

// The page slider's slide: it lasts 100 ms times the animation factor and
// eases out, the page entering from the right edge and leaving to it. The
// position comes from the time passed on the clock, not from the number of
// ticks, so a late tick catches up.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform::pack {

inline constexpr uint32_t kSlideMsPerFactor = 100;
inline constexpr uint32_t kSlideTickMs = 10;

inline uint32_t SlideDuration(int32_t animationFactor) {
  return kSlideMsPerFactor * static_cast<uint32_t>(std::max(animationFactor, 1));
}

// The page's Left, elapsed ms into a slide of duration ms across width: an
// entering page is at round(width * (1 - t/D)^2), a leaving one at width
// less that. At and after the end: 0 entering, width leaving.
inline int32_t SlideLeft(int32_t width, uint32_t elapsed, uint32_t duration, bool entering) {
  const double rest = elapsed >= duration ? 0.0 : 1.0 - static_cast<double>(elapsed) / duration;
  const auto away = static_cast<int32_t>(std::lround(width * rest * rest));
  return entering ? away : width - away;
}

}  // namespace platform::pack

/*
 * Lays equal-sized panels edge to edge from the origin, row by row, so that a panel's 1-based
 * number indexes its rectangle.
 */
#include "app/shell/PanelRects.h"

#include <cstddef>

namespace dovra {

TPanelRects PanelRects(int32_t columns, int32_t rows, int32_t panelWidth, int32_t panelHeight,
                       platform::TPoint origin) {
  const int32_t n = columns > 0 && rows > 0 ? columns * rows : 0;
  TPanelRects rects(static_cast<std::size_t>(n) + 1, {0, 0, 0, 0});
  for (int32_t i = 1; i <= n; ++i) {
    // With 4 columns, panel 6 gives row 1 and column 1: second row, second panel.
    const int32_t row = (i - 1) / columns;  // 0-based
    const int32_t column = (i - 1) % columns;
    const int32_t left = origin.X + column * panelWidth;
    const int32_t top = origin.Y + row * panelHeight;
    rects[static_cast<std::size_t>(i)] = {left, top, left + panelWidth, top + panelHeight};
  }
  return rects;
}

}  // namespace dovra

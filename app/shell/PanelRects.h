// Where each panel of a picture grid lies in the main window, so that the
// grids' mouse and paint handlers find the panel under the pointer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/rtl/Types.h"

namespace dovra {

// One row per panel, 1 + columns x rows rows of (left, top, right, bottom)
// in the main window's client coordinates, counted along the rows from the
// top left; row 0 holds the hover state and starts as zeros. A point is
// inside a panel when left <= x < right and top <= y < bottom.
using TPanelRects = std::vector<std::array<int32_t, 4>>;

// The table for a grid whose client origin lies at origin of the main
// window; no panels for a grid without columns or rows.
TPanelRects PanelRects(int32_t columns, int32_t rows, int32_t panelWidth, int32_t panelHeight, platform::TPoint origin);

}  // namespace dovra

// The alignment pass: aligned controls share out their parent's client
// rectangle, top ones first, then bottom, left, right, and last the client
// ones, in creation order within each kind. Plain geometry, no widgets.
#pragma once

#include <cstdint>
#include <span>

#include "platform/rtl/Types.h"

namespace platform::vcl {

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

struct AlignItem {
  TAlign align = alNone;
  bool visible = true;
  TRect bounds;  // in: the designed bounds; out: the aligned ones
};

// Moves the visible aligned items; unaligned and hidden items keep theirs.
// Returns what is left of the client rectangle.
TRect AlignItems(const TRect& client, std::span<AlignItem> items);

}  // namespace platform::vcl

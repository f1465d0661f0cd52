/*
 * Goes through the items once per alignment kind; each visible match takes a strip off the
 * rectangle that those before it left over.
 */
#include "platform/vcl/Align.h"

#include <algorithm>

namespace platform::vcl {

TRect AlignItems(const TRect& client, std::span<AlignItem> items) {
  TRect rest = client;
  for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (AlignItem& item : items) {
      if (item.align != kind || !item.visible) continue;
      TRect& b = item.bounds;
      const int32_t w = b.Width();
      const int32_t h = b.Height();
      switch (kind) {
        case alTop:
          b = Bounds(rest.Left, rest.Top, rest.Width(), h);
          // An item taller than the space left keeps its height, but rest only shrinks to empty:
          // Top 0, Bottom 20 and h 30 give Top 20.
          rest.Top = std::min(rest.Top + h, rest.Bottom);
          break;
        case alBottom:
          b = Bounds(rest.Left, rest.Bottom - h, rest.Width(), h);
          rest.Bottom = std::max(rest.Bottom - h, rest.Top);
          break;
        case alLeft:
          b = Bounds(rest.Left, rest.Top, w, rest.Height());
          rest.Left = std::min(rest.Left + w, rest.Right);
          break;
        case alRight:
          b = Bounds(rest.Right - w, rest.Top, w, rest.Height());
          rest.Right = std::max(rest.Right - w, rest.Left);
          break;
        default:
          // Client items take nothing off rest, so several of them share the same bounds.
          b = rest;
          break;
      }
    }
  }
  return rest;
}

}  // namespace platform::vcl

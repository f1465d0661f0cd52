// Where a tile draws its picture and its caption, from its size, the
// picture's size, the layout and the margins; no widget is needed, so forms
// and tests read it from the model.
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

namespace platform::pack {

enum TPicturePosition : uint8_t { ppTop, ppLeft };

// A text margin this large pushes the caption out of the tile, so that only
// the picture shows.
inline constexpr int32_t kHiddenTextMargin = 1000;

struct TTileGeometry {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t PictureWidth = 0;  // 0: no picture
  int32_t PictureHeight = 0;
  TPicturePosition Position = ppTop;
  int32_t PictureMarginH = 0;
  int32_t PictureMarginV = 0;
  int32_t TextMarginH = 0;
  int32_t TextMarginV = 0;
  bool PictureAutoSize = false;
};

struct TTileRects {
  TRect Picture;  // empty (all 0) without a picture or room for it
  TRect Text;     // empty when the margins leave no room
};

// The picture sits in the tile less its margins: above the text it starts at
// the vertical margin, centred across; left of the text it starts at the
// horizontal margin, centred down. Auto-size scales it to fit that place,
// keeping its aspect. The caption takes the rest (below or right of the
// picture, or the whole tile without one), inset by the text margins.
TTileRects LayOutTile(const TTileGeometry& g);

// A picture's size scaled to fit w x h, keeping its aspect (at least 1 x 1);
// grow false leaves a picture that fits as it is.
TPoint FitSize(int32_t pictureWidth, int32_t pictureHeight, int32_t w, int32_t h, bool grow);
// The rectangle of that size centred in box.
TRect CentredIn(const TRect& box, TPoint size);

}  // namespace platform::pack

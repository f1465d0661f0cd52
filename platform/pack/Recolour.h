// One-colour drawing of pictures: the colour comes from the argument, the
// alpha from the picture, so a picture becomes a silhouette of one colour
// with its transparency and anti-aliased edges intact (icons recoloured for
// the theme, the black report header picture).
#pragma once

#include <cstdint>

#include "platform/pack/SmoothPicture.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"

class QImage;
class QColor;

namespace platform::pack {

// A colour as the recolouring takes it: alpha in bits 24-31, red 16-23,
// green 8-15, blue 0-7. Only red, green and blue are used.
using TArgb = uint32_t;

// A TColor (BGR, or a system colour) packed as alpha 255, red, green, blue.
TArgb ArgbOf(vcl::TColor color);

// Draws the picture recoloured to argb's red, green and blue into rect of
// the canvas, scaled to it. An empty picture or rectangle draws nothing; a
// rectangle too large to be made raises EPictureMemory ("Could not allocate
// memory for image").
void DrawRecoloured(vcl::TCanvas& canvas, const TSmoothPicture& picture, TArgb argb, const TRect& rect);

// Gives every pixel of a premultiplied image the colour, keeping its alpha.
void Silhouette(QImage& premultiplied, const QColor& color);

}  // namespace platform::pack

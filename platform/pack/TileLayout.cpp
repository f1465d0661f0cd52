/*
 * Splits a tile into a picture and a caption rectangle by plain arithmetic, with no state kept
 * between calls. LayOutTile takes the margins off the tile, sizes the picture through FitSize if
 * asked, and gives the caption what the picture leaves over.
 */
#include "platform/pack/TileLayout.h"

#include <algorithm>
#include <cmath>

namespace platform::pack {
namespace {

// r less its margins; all 0 when nothing is left.
TRect Inset(const TRect& r, int32_t h, int32_t v) {
  const TRect in{r.Left + h, r.Top + v, r.Right - h, r.Bottom - v};
  if (in.Width() <= 0 || in.Height() <= 0) return {};
  return in;
}

}  // namespace

TPoint FitSize(int32_t pictureWidth, int32_t pictureHeight, int32_t w, int32_t h, bool grow) {
  if (pictureWidth <= 0 || pictureHeight <= 0) return {0, 0};
  if (!grow && pictureWidth <= w && pictureHeight <= h) return {pictureWidth, pictureHeight};
  // The smaller ratio makes both sides fit: 100 x 50 into 60 x 60 gives 0.6 and so 60 x 30.
  const double scale = std::min(static_cast<double>(w) / pictureWidth, static_cast<double>(h) / pictureHeight);
  // A very flat picture would round to nothing: 1000 x 2 scaled by 0.1 has a height of 0.2, which
  // is raised to 1.
  return {std::max(1, static_cast<int32_t>(std::lround(pictureWidth * scale))),
          std::max(1, static_cast<int32_t>(std::lround(pictureHeight * scale)))};
}

TRect CentredIn(const TRect& box, TPoint size) {
  return Bounds(box.Left + (box.Width() - size.X) / 2, box.Top + (box.Height() - size.Y) / 2, size.X, size.Y);
}

TTileRects LayOutTile(const TTileGeometry& g) {
  TTileRects out;
  const TRect client{0, 0, g.Width, g.Height};
  TRect rest = client;
  const TRect place = Inset(client, g.PictureMarginH, g.PictureMarginV);
  if (g.PictureWidth > 0 && g.PictureHeight > 0 && place.Width() > 0) {
    const TPoint size = g.PictureAutoSize
                            ? FitSize(g.PictureWidth, g.PictureHeight, place.Width(), place.Height(), true)
                            : TPoint{g.PictureWidth, g.PictureHeight};
    const int32_t w = size.X;
    const int32_t h = size.Y;
    if (g.Position == ppTop) {
      const int32_t left = place.Left + (place.Width() - w) / 2;
      out.Picture = Bounds(left, place.Top, w, h);
      // A picture without auto-size may reach past the tile; the clamp then leaves a rest of
      // height 0, and the caption comes out empty.
      rest.Top = std::min(out.Picture.Bottom, client.Bottom);
    } else {
      const int32_t top = place.Top + (place.Height() - h) / 2;
      out.Picture = Bounds(place.Left, top, w, h);
      rest.Left = std::min(out.Picture.Right, client.Right);
    }
  }
  out.Text = Inset(rest, g.TextMarginH, g.TextMarginV);
  return out;
}

}  // namespace platform::pack

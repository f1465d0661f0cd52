// Where tiles put their pictures and captions, and where the page slider
// has its page while it slides.
#include <gtest/gtest.h>

#include "platform/pack/SlideTiming.h"
#include "platform/pack/TileLayout.h"

namespace platform::pack {
namespace {

// The expected numbers follow from the margins. In the start tile the picture's left is (150 - 64)
// / 2 = 43, and a text margin of 1000 leaves the caption nothing. In the 21-px tile with a fixed
// picture, (17 - 16) / 2 rounds down to 0, so the top stays at the margin of 2, and the text
// starts at 21 + 5 = 26. With auto-size the place is 17 high, so 32 x 32 shrinks to 17 x 17.
TEST(TileLayout, PictureAndTextRectangles) {
  struct Case {
    const char* what;
    TTileGeometry g;
    TRect picture;
    TRect text;
  };
  const Case cases[] = {
      {"start tile: picture above, text hidden",
       {.Width = 150,
        .Height = 150,
        .PictureWidth = 64,
        .PictureHeight = 64,
        .Position = ppTop,
        .PictureMarginV = 30,
        .TextMarginH = kHiddenTextMargin,
        .TextMarginV = kHiddenTextMargin},
       Bounds(43, 30, 64, 64),
       {}},
      {"21-px tile, picture left",
       {.Width = 200,
        .Height = 21,
        .PictureWidth = 16,
        .PictureHeight = 16,
        .Position = ppLeft,
        .PictureMarginH = 5,
        .PictureMarginV = 2,
        .TextMarginH = 5,
        .TextMarginV = 1},
       Bounds(5, 2, 16, 16),
       Rect(26, 1, 195, 20)},
      {"no picture: the text takes the tile less its margins",
       {.Width = 100, .Height = 30, .TextMarginH = 2, .TextMarginV = 2},
       {},
       Rect(2, 2, 98, 28)},
      {"auto-size scales down to the place, keeping the aspect",
       {.Width = 100,
        .Height = 50,
        .PictureWidth = 64,
        .PictureHeight = 32,
        .Position = ppTop,
        .PictureMarginH = 10,
        .PictureMarginV = 5,
        .PictureAutoSize = true},
       Bounds(10, 5, 80, 40),
       Rect(0, 45, 100, 50)},
      {"auto-size on a 21-px tile, picture left",
       {.Width = 120,
        .Height = 21,
        .PictureWidth = 32,
        .PictureHeight = 32,
        .Position = ppLeft,
        .PictureMarginH = 5,
        .PictureMarginV = 2,
        .PictureAutoSize = true},
       Bounds(5, 2, 17, 17),
       Rect(22, 0, 120, 21)},
      {"picture margins larger than the tile: no picture",
       {.Width = 20, .Height = 20, .PictureWidth = 16, .PictureHeight = 16, .PictureMarginH = 10},
       {},
       Rect(0, 0, 20, 20)},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since all cases share the same two checks.
    SCOPED_TRACE(c.what);
    const TTileRects r = LayOutTile(c.g);
    EXPECT_EQ(r.Picture, c.picture);
    EXPECT_EQ(r.Text, c.text);
  }
}

// The expected positions slow down towards the end: the entering page is at 1000 times the square
// of the time left, so 150 of 300 gives 250 and 10 of 300 gives 934. The leaving page's value is
// 1000 less that, and in each case the two add up to 1000.
TEST(SlideTiming, PageLeftFollowsTheClock) {
  const uint32_t d = SlideDuration(3);
  EXPECT_EQ(d, 300u);
  EXPECT_EQ(SlideDuration(0), 100u);
  struct Case {
    uint32_t elapsed;
    int32_t entering;
    int32_t leaving;
  };
  // The last two cases check the end of the slide and a clock that has run past it: both must give
  // the final place, with no overshoot.
  for (const Case& c : {Case{0, 1000, 0}, Case{10, 934, 66}, Case{150, 250, 750}, Case{299, 0, 1000},
                        Case{300, 0, 1000}, Case{1000, 0, 1000}}) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_EQ(SlideLeft(1000, c.elapsed, d, true), c.entering);
    EXPECT_EQ(SlideLeft(1000, c.elapsed, d, false), c.leaving);
  }
}

}  // namespace
}  // namespace platform::pack

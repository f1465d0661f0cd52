/*
 * Runs AlignItems over a table of item lists in a client rectangle of 520 by 300 and compares each
 * item's resulting bounds with the expected ones at the same index.
 */
#include <gtest/gtest.h>

#include "platform/vcl/Align.h"

namespace platform::vcl {
namespace {

// In the third case the bars take 50 each from the height of 300, so left and right get 200
// although left was made first; right starts at 520 - 60 = 460. In the last, the bottom bar starts
// at 300 - 200 = 100, over the top one, and the client's height stops at 0.
TEST(Align, KindsShareTheClientRectangleInTheirOrder) {
  const struct {
    const char* what;
    std::vector<AlignItem> in;
    std::vector<TRect> out;
  } cases[] = {
      {"bottom bar and client, client made first",
       {{alClient, true, Bounds(5, 5, 10, 10)}, {alBottom, true, Bounds(0, 0, 100, 80)}},
       {Bounds(0, 0, 520, 220), Bounds(0, 220, 520, 80)}},
      {"two tops stack in creation order",
       {{alTop, true, Bounds(0, 0, 1, 30)}, {alTop, true, Bounds(0, 0, 1, 20)}},
       {Bounds(0, 0, 520, 30), Bounds(0, 30, 520, 20)}},
      {"left and right take the height left by top and bottom",
       {{alLeft, true, Bounds(0, 0, 40, 1)},
        {alTop, true, Bounds(0, 0, 1, 50)},
        {alRight, true, Bounds(0, 0, 60, 1)},
        {alBottom, true, Bounds(0, 0, 1, 50)}},
       {Bounds(0, 50, 40, 200), Bounds(0, 0, 520, 50), Bounds(460, 50, 60, 200), Bounds(0, 250, 520, 50)}},
      {"hidden and unaligned items keep their bounds",
       {{alTop, false, Bounds(1, 2, 3, 4)}, {alNone, true, Bounds(7, 8, 9, 10)}, {alClient, true, {}}},
       {Bounds(1, 2, 3, 4), Bounds(7, 8, 9, 10), Bounds(0, 0, 520, 300)}},
      {"bars taller than the client leave an empty client",
       {{alTop, true, Bounds(0, 0, 1, 200)}, {alBottom, true, Bounds(0, 0, 1, 200)}, {alClient, true, {}}},
       {Bounds(0, 0, 520, 200), Bounds(0, 100, 520, 200), Bounds(0, 200, 520, 0)}},
  };
  // Copied, not referenced: AlignItems writes the new bounds into the items, and the table is
  // const.
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    AlignItems(Bounds(0, 0, 520, 300), c.in);
    ASSERT_EQ(c.in.size(), c.out.size());
    for (size_t i = 0; i < c.in.size(); ++i) EXPECT_EQ(c.in[i].bounds, c.out[i]) << i;
  }
}

}  // namespace
}  // namespace platform::vcl

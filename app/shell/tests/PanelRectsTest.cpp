// The panel table of a picture grid: the corners of a 3 x 2 grid and the
// empty grid.
#include <gtest/gtest.h>

#include "app/shell/PanelRects.h"

namespace dovra {
namespace {

TEST(PanelRects, PanelsCountAlongTheRows) {
  const TPanelRects rects = PanelRects(3, 2, 200, 150, {10, 100});
  ASSERT_EQ(rects.size(), 7u);
  const std::array<int32_t, 4> zero = {0, 0, 0, 0};
  EXPECT_EQ(rects[0], zero);
  EXPECT_EQ(rects[1], (std::array<int32_t, 4>{10, 100, 210, 250}));
  EXPECT_EQ(rects[3], (std::array<int32_t, 4>{410, 100, 610, 250}));
  EXPECT_EQ(rects[4], (std::array<int32_t, 4>{10, 250, 210, 400}));
  EXPECT_EQ(rects[6], (std::array<int32_t, 4>{410, 250, 610, 400}));
}

TEST(PanelRects, AGridWithoutPanelsKeepsOnlyTheHoverRow) {
  for (const auto& [columns, rows] : {std::pair{0, 2}, std::pair{3, 0}, std::pair{-1, 2}}) {
    EXPECT_EQ(PanelRects(columns, rows, 200, 150, {10, 100}).size(), 1u) << columns << " x " << rows;
  }
}

}  // namespace
}  // namespace dovra

// The calendar's cells painted on a bitmap: fills by the pointer state,
// caption boxes with today's outline, the selection's bullet and the icon
// slots of the categories with entries, read back pixel by pixel.
#include <gtest/gtest.h>

#include <QImage>

#include "app/modules/calendar/PlanCellPainter.h"
#include "app/modules/calendar/PlanDates.h"
#include "app/modules/calendar/PlanLayout.h"

namespace dovra {
namespace {

namespace vcl = platform::vcl;
using platform::EncodeDate;

constexpr QRgb kWhite = 0xFFFFFFFF, kFrame = 0xFF727272, kBase = 0xFF868686, kHover = 0xFFB22222;

struct Canvas {
  Canvas(int32_t w, int32_t h) {
    bitmap.SetSize(w, h);
    bitmap.Canvas().Brush.Color = 0;
    bitmap.Canvas().FillRect({0, 0, w, h});
  }
  QRgb At(int32_t x, int32_t y) { return bitmap.Image().pixel(x, y) | 0xFF000000; }
  // Whether the rectangle holds a white pixel (text's smoothed edges
  // leave its strokes nearly white).
  bool White(const platform::TRect& r) {
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x)
        if (qRed(At(x, y)) >= 0xC8 && qGreen(At(x, y)) >= 0xC8 && qBlue(At(x, y)) >= 0xC8) return true;
    return false;
  }
  vcl::TBitmap bitmap;
};

struct YearOf2026 : ::testing::Test {
  YearOf2026() {
    state.vgs_plan_layout = u"Y";
    state.vgd_plan_shown = EncodeDate(2026, 3, 5);
    PlanYearKeys(state.vgd_plan_shown, state);
    for (int m = 1; m <= 12; ++m) state.vga_plan_year[m - 1] = {0, 0, 0, 0, m, (m - 1) % 4, (m - 1) / 4};
    state.vga_plan_year[1][0] = 1;                                  // February: an anniversary
    for (int i = 0; i < 4; ++i) state.vga_plan_year[2][i] = 1 + i;  // March: every category
    paint.Today = EncodeDate(2026, 3, 5) + 10.0 / 24;
    paint.SelCol = 2;
    paint.SelRow = 0;
    paint.GridClientHeight = 605;
  }
  // The cell (col, 0) of a 249 x 200 grid cell at the origin.
  void Paint(Canvas& c, int32_t col, bool selected) {
    PlanPaintCell(c.bitmap.Canvas(), state, paint, col, 0, cell, selected, u"Month 2026");
  }
  TPlanState state;
  TPlanPaint paint;
  platform::TRect cell{0, 0, 249, 200};
};

TEST_F(YearOf2026, TodaysMonthHasAWhiteOutlineAndTheSelectionItsBulletAndEveryCategoryItsIcon) {
  Canvas march(249, 200), february(249, 200);
  Paint(march, 2, true);
  Paint(february, 1, false);
  EXPECT_EQ(march.At(5, 5), kWhite);
  EXPECT_EQ(february.At(5, 5), kFrame);
  EXPECT_EQ(february.At(7, 7), kFrame);  // inside the box
  EXPECT_EQ(march.At(2, 190), kHover);
  EXPECT_EQ(february.At(2, 190), kBase);
  EXPECT_EQ(february.At(0, 0), kFrame);  // the cell's frame
  const int32_t d = march.bitmap.Canvas().TextHeight(u"Wg");
  EXPECT_TRUE(march.White({10, 5 + 1, 22, d + 8}));  // the bullet left of the caption
  const TPlanSlots icons = PlanIconSlots(u"Y", cell, d, true, 605);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const platform::TRect& s = icons.Slots[i];
    const platform::TRect inner{s.Left + 1, s.Top + 1, s.Right - 1, s.Bottom - 1};
    EXPECT_TRUE(march.White(inner));
    EXPECT_EQ(february.White(inner), i == 0);
  }
}

TEST_F(YearOf2026, EveryCategoryDrawsItsStoreIconAndNotALetter) {
  for (int category = 0; category < 4; ++category)
    for (const int32_t size : {16, 24, 32, 48, 64, 128}) {
      const vcl::TGraphic* icon = PlanStoreIcon(category, size);
      ASSERT_NE(icon, nullptr) << category << " " << size;
      EXPECT_FALSE(icon->Empty());
      EXPECT_EQ(icon->Width(), size);
    }
  EXPECT_EQ(PlanStoreIcon(4, 16), nullptr);
  EXPECT_EQ(PlanStoreIcon(0, 20), nullptr);
  // The appointment's slot of March: the calendar's icon, not the mark
  // (the letter "A" in a double white frame) drawn without one.
  Canvas marked(249, 200), drawn(249, 200);
  Paint(marked, 2, false);
  paint.Icon = PlanStoreIcon;
  Paint(drawn, 2, false);
  const int32_t d = drawn.bitmap.Canvas().TextHeight(u"Wg");
  const TPlanSlots icons = PlanIconSlots(u"Y", cell, d, true, 605);
  const platform::TRect& slot = icons.Slots[3];
  const int32_t x = slot.Left + (slot.Width() - icons.Size) / 2, y = slot.Top + (slot.Height() - icons.Size) / 2;
  EXPECT_EQ(marked.At(x, y), kWhite);  // the mark's frame
  EXPECT_NE(drawn.At(x, y), kWhite);   // the icon's corner is clear
  EXPECT_TRUE(drawn.White({x, y, x + icons.Size, y + icons.Size}));
}

TEST_F(YearOf2026, APaintBeforeTheKeysExistDrawsAPlainCell) {
  TPlanState empty;
  empty.vgs_plan_layout = u"Y";
  Canvas c(249, 200);
  PlanPaintCell(c.bitmap.Canvas(), empty, paint, 2, 0, cell, false, u"March 2026");
  EXPECT_EQ(c.At(20, 20), kBase);
  EXPECT_FALSE(c.White({1, 1, 248, 199}));
  // The day page paints nothing.
  empty.vgs_plan_layout = u"D";
  Canvas blank(249, 200);
  PlanPaintCell(blank.bitmap.Canvas(), empty, paint, 0, 0, cell, false, u"x");
  EXPECT_EQ(blank.At(20, 20), 0xFF000000);
}

struct MarchMonth : ::testing::Test {
  MarchMonth() {
    state.vgs_plan_layout = u"M";
    state.vgd_plan_shown = EncodeDate(2026, 3, 5);
    TPlanNames names;
    names.Months.fill(u"Month");
    names.Weekdays.fill(u"Day");
    texts = PlanMonthCells(state.vgd_plan_shown, names, state);
    for (int b = 0; b < 3; ++b)
      for (int j = 1; j <= 31; ++j) {
        auto& r = state.vga_plan_month[b * 31 + j - 1];
        r[4] = j;
        r[7] = b + 2;
        r[8] = 2026;
      }
    state.vga_plan_month[28][0] = 1;  // a 29 February: no cell has it
    paint.Today = EncodeDate(2026, 3, 5);
    paint.SelCol = 0;
    paint.SelRow = 2;
  }
  void Paint(Canvas& c, int32_t col, int32_t row, const platform::TRect& r) {
    PlanPaintCell(c.bitmap.Canvas(), state, paint, col, row, r, col == paint.SelCol && row == paint.SelRow,
                  texts[col][row]);
  }
  TPlanState state;
  TPlanPaint paint;
  TPlanTexts texts;
};

TEST_F(MarchMonth, TheBoxIsShorterOnALowWindow) {
  const platform::TRect day{0, 0, 139, 99};
  Canvas tall(139, 99), low(139, 99);
  Paint(tall, 4, 2, day);  // Thursday 5 March, today
  paint.TallWindow = false;
  Paint(low, 4, 2, day);
  const int32_t d = tall.bitmap.Canvas().TextHeight(u"Wg");
  EXPECT_EQ(tall.At(5, d + 7), kWhite);  // today's outline, bottom edge
  EXPECT_EQ(low.At(5, d + 3), kWhite);
  EXPECT_NE(low.At(5, d + 7), kWhite);
}

TEST_F(MarchMonth, TheSelectedWeekNumberHidesItsNumberUntilPressed) {
  const platform::TRect number{0, 0, 20, 99};
  Canvas hover(20, 99), pressed(20, 99);
  Paint(hover, 0, 2, number);
  EXPECT_EQ(hover.At(1, 1), kHover);
  EXPECT_FALSE(hover.White({1, 1, 19, 98}));
  paint.Word = u"MOUSE_DOWN";
  Paint(pressed, 0, 2, number);
  EXPECT_EQ(pressed.At(1, 1), kHover);
  EXPECT_TRUE(pressed.White({1, 1, 19, 98}));
}

TEST_F(MarchMonth, UnderTheDoubleClickWordEveryCellIsHoverAndNoneDrawsAMissingDay) {
  paint.Word = u"MOUSE_DOWN_DBLCLICK";
  const platform::TRect day{0, 0, 139, 99};
  for (int col = 0; col <= 7; ++col) {
    Canvas c(139, 99);
    Paint(c, col, 6, day);
    EXPECT_EQ(c.At(1, 97), kHover) << col;
  }
  // 28 February stands in row 1; the slot of 29 February holds the count.
  paint.Word.clear();
  const TPlanCell feb28 = PlanCellOfKey(state, u"M", u"20260228");
  ASSERT_EQ(feb28.Row, 1);
  Canvas c(139, 99);
  Paint(c, feb28.Col, feb28.Row, day);
  const int32_t d = c.bitmap.Canvas().TextHeight(u"Wg");
  const TPlanSlots icons = PlanIconSlots(u"M", day, d, true, 605);
  const platform::TRect& p = icons.Slots[0];
  EXPECT_FALSE(c.White({p.Left + 1, p.Top + 1, p.Right - 1, p.Bottom - 1}));
}

TEST(PlanHeader, AWeekdayOnTheFrameColour) {
  Canvas c(139, 20);
  PlanPaintHeaderCell(c.bitmap.Canvas(), {0, 0, 139, 20}, u"Monday", u"Tahoma");
  EXPECT_EQ(c.At(1, 1), kFrame);
  EXPECT_TRUE(c.White({40, 2, 100, 18}));
}

}  // namespace
}  // namespace dovra

// The calendar grid's layouts as values: the geometry of the three grids,
// the month's six weeks around each kind of first day, the year's and the
// week's dates and keys, the caption boxes and the icon slots.
#include <gmock/gmock.h>

#include "app/modules/calendar/PlanDates.h"
#include "app/modules/calendar/PlanLayout.h"

namespace dovra {
namespace {

using platform::EncodeDate;
using ::testing::ElementsAre;

// Checks the calendar's layout functions by value: a date and a state go in, and texts, keys,
// sizes or rectangles come out. The month, week and year builders return the cell texts and also
// write matching keys into the TPlanState they are given. PlanCellOfKey then looks a key up there,
// so a reused state answers for its latest build. Texts and keys are indexed by column first, then
// by row.
TPlanNames EnglishNames() {
  return {{u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August", u"September", u"October",
           u"November", u"December"},
          {u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday", u"Sunday"}};
}

// Gathers one row across the columns. Starting at 1 leaves out the month's column of week numbers;
// the week grid has no such column and passes 0.
std::vector<std::u16string> Row(const TPlanTexts& texts, int row, int from = 1) {
  std::vector<std::u16string> out;
  for (int c = from; c < static_cast<int>(texts.size()); ++c) out.push_back(texts[c][row]);
  return out;
}

TEST(PlanLayout, TheGridsShareTheirWidthAndHeightTheLastCellTakingTheRest) {
  const TPlanGeometry y = PlanLayoutGeometry(u"Y1", 1003, 605);
  // One pixel per column and per row comes off before the division: 1003 - 4 = 999 gives 249 three
  // times and leaves 252, and 605 - 3 = 602 gives 200, 200 and 202.
  EXPECT_THAT(y.ColWidths, ElementsAre(249, 249, 249, 252));
  EXPECT_THAT(y.RowHeights, ElementsAre(200, 200, 202));
  const TPlanGeometry m = PlanLayoutGeometry(u"M1", 1003, 605);
  // The week numbers take a fixed 20 first: 1003 - 8 - 20 = 975, and 975 / 7 gives 139, leaving
  // 141 for Sunday. The heading row has height 0 but still costs its pixel, so six weeks share 605
  // - 7 = 598.
  EXPECT_THAT(m.ColWidths, ElementsAre(20, 139, 139, 139, 139, 139, 139, 141));
  EXPECT_THAT(m.RowHeights, ElementsAre(0, 99, 99, 99, 99, 99, 103));
  const TPlanGeometry w = PlanLayoutGeometry(u"W1", 1003, 605);
  EXPECT_THAT(w.ColWidths, ElementsAre(142, 142, 142, 142, 142, 142, 144));
  EXPECT_THAT(w.RowHeights, ElementsAre(0, 603));
  EXPECT_EQ(w.SpareWidth, 7);
  EXPECT_TRUE(PlanLayoutGeometry(u"D1", 1003, 605).ColWidths.empty());
}

TEST(PlanLayout, AMonthShowsSixWeeksFromTheRowThatHoldsDayOne) {
  const TPlanNames names = EnglishNames();
  TPlanState s;
  // A Friday first: the month before fills row 1 to the left.
  TPlanTexts t = PlanMonthCells(EncodeDate(2016, 1, 31), names, s);
  EXPECT_THAT(Row(t, 1), ElementsAre(u"28 Dec.", u"29", u"30", u"31", u"1 Jan.", u"2", u"3"));
  EXPECT_THAT(Row(t, 6), ElementsAre(u"1 Feb.", u"2", u"3", u"4", u"5", u"6", u"7"));
  std::vector<std::u16string> weeks;
  for (int r = 1; r <= 6; ++r) weeks.push_back(t[0][r]);
  // The week of Friday 1 January 2016 still counts as week 53 of the year before, so the numbering
  // restarts at 1 in row 2.
  EXPECT_THAT(weeks, ElementsAre(u"53", u"1", u"2", u"3", u"4", u"5"));
  EXPECT_EQ(s.vga_plan_month_cells[1][1], u"20151228");
  EXPECT_EQ(s.vga_plan_month_cells[7][6], u"20160207");
  EXPECT_EQ(s.vgd_plan_prev_month, EncodeDate(2015, 12, 31));
  EXPECT_EQ(s.vgd_plan_next_month, EncodeDate(2016, 2, 29));  // 31 becomes February's last
  EXPECT_THAT(Row(t, 0),
              ElementsAre(u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday", u"Sunday"));
  // A Monday first: no day of the month before.
  t = PlanMonthCells(EncodeDate(2016, 2, 10), names, s);
  EXPECT_THAT(Row(t, 1), ElementsAre(u"1 Feb.", u"2", u"3", u"4", u"5", u"6", u"7"));
  EXPECT_THAT(Row(t, 5), ElementsAre(u"29", u"1 Mar.", u"2", u"3", u"4", u"5", u"6"));
  // A Sunday first: six days of the month before.
  t = PlanMonthCells(EncodeDate(2016, 5, 1), names, s);
  EXPECT_THAT(Row(t, 1), ElementsAre(u"25 Apr.", u"26", u"27", u"28", u"29", u"30", u"1 May"));
  // A common February beginning on a Monday: four rows, then two weeks of March.
  t = PlanMonthCells(EncodeDate(2021, 2, 1), names, s);
  EXPECT_THAT(Row(t, 4), ElementsAre(u"22", u"23", u"24", u"25", u"26", u"27", u"28"));
  EXPECT_THAT(Row(t, 5), ElementsAre(u"1 Mar.", u"2", u"3", u"4", u"5", u"6", u"7"));
  EXPECT_THAT(Row(t, 6), ElementsAre(u"8", u"9", u"10", u"11", u"12", u"13", u"14"));
  EXPECT_EQ(PlanCellOfKey(s, u"M", u"20210214"), (TPlanCell{7, 2}));
  EXPECT_EQ(PlanCellOfKey(s, u"M", u"20210314"), (TPlanCell{7, 6}));
  // The grid ends on Sunday 14 March, so the 15th has no cell and the lookup gives a default
  // TPlanCell.
  EXPECT_EQ(PlanCellOfKey(s, u"M", u"20210315"), (TPlanCell{}));
}

TEST(PlanLayout, TheYearKeepsTodayInTodaysMonthAndTheFirstElsewhere) {
  const platform::TDateTime today = EncodeDate(2026, 3, 5) + 10.0 / 24;
  TPlanState s;
  platform::TDateTime date = EncodeDate(2026, 7, 12);
  const TPlanTexts t =
      PlanYearCells(date, today, s, [](platform::TDateTime v) { return PlanYearMonthText(v) + u" caption"; });
  // The builder also changes the date it is given: July is not today's month, so the 12th becomes
  // the 1st.
  EXPECT_EQ(date, EncodeDate(2026, 7, 1));
  // Months run along the rows, four to a row: column 3 of row 2 is month 2 * 4 + 3 + 1 = 12.
  EXPECT_EQ(t[3][2], u"202612 caption");
  EXPECT_EQ(s.vga_plan_year_cells[2][0], u"202603");
  EXPECT_EQ(PlanCellOfKey(s, u"Y", u"202607"), (TPlanCell{2, 1}));
  date = EncodeDate(2026, 3, 20);
  PlanYearDate(date, today);
  // Today's time of day, 10:00, comes along with its date.
  EXPECT_EQ(date, today);
}

TEST(PlanLayout, TheWeekTakesTodayOnlyComingFromTheYearInTodaysWeek) {
  const platform::TDateTime today = EncodeDate(2026, 3, 5) + 10.0 / 24;
  platform::TDateTime date = EncodeDate(2026, 3, 2);
  // The last argument is the layout being left, 0 for the year and 1 for the month. 2 March lies
  // in today's week, so only that index decides whether the date moves to the 5th.
  PlanWeekDate(date, today, 1);
  EXPECT_EQ(date, EncodeDate(2026, 3, 2));
  PlanWeekDate(date, today, 0);
  EXPECT_EQ(date, today);
  date = EncodeDate(2027, 3, 4);  // week 9 of another year
  PlanWeekDate(date, today, 0);
  EXPECT_EQ(date, EncodeDate(2027, 3, 4));
  TPlanState s;
  const TPlanTexts t = PlanWeekCells(EncodeDate(2016, 2, 27), EnglishNames(), s);
  EXPECT_THAT(Row(t, 1, 0),
              ElementsAre(u"22 Feb.", u"23 Feb.", u"24 Feb.", u"25 Feb.", u"26 Feb.", u"27 Feb.", u"28 Feb."));
  EXPECT_EQ(s.vga_plan_week_cells[0][0], u"Monday");
  EXPECT_EQ(s.vga_plan_week_cells[6][1], u"20160228");
}

TEST(PlanLayout, TheIconSizeIsTheLargestBothSlotSidesReach) {
  struct Case {
    int32_t m, f, size;
  } year[] = {{29, 60, 16}, {30, 60, 24}, {38, 38, 32}, {60, 55, 32}, {56, 56, 48}, {70, 200, 64}, {134, 134, 128}};
  // The smaller side decides: 60 x 55 misses the 56 needed for 48 and gets 32. Below the first
  // limit the size is 16.
  for (const Case& c : year) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.f);
    EXPECT_EQ(PlanIconSize(c.m, c.f, {30, 38, 56, 70, 134}), c.size);
  }
  EXPECT_EQ(PlanIconSize(28, 28, {28, 36, 52, 68, 134}), 24);
  EXPECT_EQ(PlanIconSize(27, 99, {28, 36, 52, 68, 134}), 16);
}

TEST(PlanLayout, SlotsAndBoxesStandWhereEachLayoutPutsThem) {
  const platform::TRect cell{100, 50, 349, 250};  // 249 x 200
  const int32_t d = 13;
  const TPlanSlots y = PlanIconSlots(u"Y", cell, d, true, 605);
  // With d = 13 a slot is (200 - 47) / 2 = 76 high and 229 / 2 = 114 wide. Slot 3, at the lower
  // right, begins 10 beyond the first slot's right and bottom edges.
  EXPECT_EQ(y.Height, (200 - d - 34) / 2);
  EXPECT_EQ(y.Width, (249 - 20) / 2);
  EXPECT_EQ(y.Slots[0], (platform::TRect{105, 50 + d + 18, 105 + y.Width, 50 + d + 18 + y.Height}));
  EXPECT_EQ(y.Slots[3].Left, 100 + y.Width + 15);
  EXPECT_EQ(y.Slots[3].Top, 50 + d + 18 + y.Height + 10);
  const TPlanSlots w = PlanIconSlots(u"W", {0, 0, 142, 603}, d, true, 605);
  const int32_t e = d + 18;
  // The height comes from the 605 passed last, not from the cell's 603: (605 - 31 - 80) / 4 = 123,
  // which puts the tops at 31, 174, 317 and 460.
  EXPECT_EQ(w.Height, (605 - e - 80) / 4);
  std::vector<int32_t> tops;
  for (const platform::TRect& r : w.Slots) tops.push_back(r.Top);
  EXPECT_THAT(tops, ElementsAre(e, e + w.Height + 20, e + 2 * w.Height + 40, e + 3 * w.Height + 60));
  // The month on a low window: a shorter box, less room above the icons,
  // and the second row of small icons closer.
  const platform::TRect day{20, 0, 159, 80};
  EXPECT_EQ(PlanCaptionBox(u"M", day, d, true).Box.Bottom, d + 8);
  EXPECT_EQ(PlanCaptionBox(u"M", day, d, false).Box.Bottom, d + 4);
  EXPECT_EQ(PlanCaptionBox(u"M", day, d, false).CaptionTop, 3);
  const TPlanSlots low = PlanIconSlots(u"M", day, d, false, 605);
  EXPECT_EQ(low.Slots[0].Top, d + 5);
  EXPECT_EQ(low.Size, 24);
  EXPECT_EQ(low.Slots[2].Top, d + 5 + low.Height + 1);
  const TPlanSlots tall = PlanIconSlots(u"M", day, d, true, 605);
  EXPECT_EQ(tall.Slots[2].Top, d + 10 + tall.Height + 3);
}

}  // namespace
}  // namespace dovra

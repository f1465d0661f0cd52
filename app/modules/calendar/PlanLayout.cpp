/*
 * Computes the grid's sizes, texts, keys and cell boxes from plain numbers and dates, without
 * drawing anything. The month and week functions fill the returned texts and the keys in
 * TPlanState together, at the same [column][row], so that PlanCellOfKey can later find the cell of
 * a day. The month's week numbers are derived from keys set earlier in the same call. The box and
 * slot functions share the cell rectangle and the text height d, which keeps the icons below the
 * caption.
 */
#include "app/modules/calendar/PlanLayout.h"

#include <cmath>

#include "app/modules/calendar/PlanDates.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

std::u16string Number(int value) {
  return platform::Utf8ToUtf16(std::to_string(value));
}

struct TYmd {
  int y, m, d;
};
TYmd Ymd(platform::TDateTime v) {
  TYmd r{};
  platform::DecodeDate(v, r.y, r.m, r.d);
  return r;
}

// n cells of (total / n), the last taking the rest.
void Split(std::vector<int32_t>& sizes, int32_t total, int32_t n, int32_t rest) {
  const int32_t each = total / n;
  for (int32_t i = 0; i < n - 1; ++i) sizes.push_back(each);
  // The sizes add up to rest exactly: for "Y1" at width 1002 the first three are 998 / 4 = 249 and
  // the last is 998 - 747 = 251.
  sizes.push_back(rest - each * (n - 1));
}

int32_t Sum(const std::vector<int32_t>& sizes) {
  int32_t s = 0;
  for (int32_t v : sizes) s += v;
  return s;
}

}  // namespace

TPlanGeometry PlanLayoutGeometry(const std::u16string& type, int32_t width, int32_t height) {
  TPlanGeometry g;
  if (type == u"Y1") {
    Split(g.ColWidths, width - 4, 4, width - 4);
    Split(g.RowHeights, height - 3, 3, height - 3);
  } else if (type == u"M1") {
    g.ColWidths.push_back(20);
    // The cells are sized from width - 27 but add up to width - 28. At 727 six columns get 100 and
    // the last 99, which with the column of 20 leaves a spare width of 8.
    Split(g.ColWidths, width - 27, 7, width - 28);
    g.RowHeights.push_back(0);
    Split(g.RowHeights, height - 6, 6, height - 7);
  } else if (type == u"W1") {
    Split(g.ColWidths, width - 7, 7, width - 7);
    g.RowHeights = {0, height - 2};
  } else {
    // Another type keeps empty lists and no spare space, as the sums below are skipped.
    return g;
  }
  g.SpareWidth = std::max(0, width - Sum(g.ColWidths));
  g.SpareHeight = std::max(0, height - Sum(g.RowHeights));
  return g;
}

void PlanYearDate(platform::TDateTime& date, platform::TDateTime today) {
  if (PlanYearMonthText(date) != PlanYearMonthText(today)) {
    const TYmd p = Ymd(date);
    date = platform::EncodeDate(p.y, p.m, 1);
  } else {
    date = today;
  }
}

void PlanYearKeys(platform::TDateTime date, TPlanState& state) {
  const TYmd p = Ymd(date);
  // The months run along the rows, four to each: July has 6 % 4 = 2 and 6 / 4 = 1, so column 2,
  // row 1.
  for (int month = 1; month <= 12; ++month)
    state.vga_plan_year_cells[(month - 1) % 4][(month - 1) / 4] =
        PlanYearMonthText(platform::EncodeDate(p.y, month, 1));
}

TPlanTexts PlanMonthCells(platform::TDateTime date, const TPlanNames& names, TPlanState& state) {
  TPlanTexts texts(8, std::vector<std::u16string>(7));
  for (auto& column : state.vga_plan_month_cells) column.fill(u"");
  const TYmd p = Ymd(date);
  const platform::TDateTime eighth = platform::EncodeDate(p.y, p.m, 8);
  // The Monday in the week of the 8th is the month's first Monday, so d lies between 2 and 8 and
  // days 1 to d - 1 all fit in row 1. With the 1st on a Thursday d is 5, and days 1 to 4 go to
  // columns 4 to 7.
  const platform::TDateTime monday = PlanMonday(eighth);
  const int d = Ymd(monday).d;
  const int last = platform::DaysInAMonth(p.y, p.m);
  auto put = [&](int col, int row, platform::TDateTime day, std::u16string text) {
    texts[col][row] = std::move(text);
    state.vga_plan_month_cells[col][row] = PlanDayText(day);
  };
  auto shortName = [&](int month) { return PlanShortName(names.Months[month - 1]); };
  for (int k = 0; k < 7; ++k) texts[k + 1][0] = names.Weekdays[k];
  // The first Monday opens row 2. With d = 5 the 31st is 26 days on: column 26 % 7 + 1 = 6, row 26
  // / 7 + 2 = 5.
  for (int x = d; x <= last; ++x) put((x - d) % 7 + 1, (x - d) / 7 + 2, platform::EncodeDate(p.y, p.m, x), Number(x));
  for (int x = 1; x < d; ++x) {
    std::u16string text = Number(x);
    if (x == 1) text += u" " + shortName(p.m);
    put(x - d + 8, 1, platform::EncodeDate(p.y, p.m, x), text);
  }

  state.vgd_plan_prev_month = PlanOtherMonth(date, -1);
  const TYmd prev = Ymd(state.vgd_plan_prev_month);
  const int prevLast = platform::DaysInAMonth(prev.y, prev.m);
  const int firstCol = 9 - d;  // the column of day 1
  // Counts back from the last day of the month before. When day 1 is a Monday, firstCol is 1 and
  // the loop does not run.
  for (int col = firstCol - 1, day = prevLast; col >= 1; --col, --day) {
    std::u16string text = Number(day);
    if (col == 1) text += u" " + shortName(prev.m);
    put(col, 1, platform::EncodeDate(prev.y, prev.m, day), text);
  }

  state.vgd_plan_next_month = PlanOtherMonth(date, 1);
  const TYmd next = Ymd(state.vgd_plan_next_month);
  // Starts at the cell of the month's last day, which the loop steps past before it writes. From
  // column 6 of row 5, day 1 goes to column 7 and days 2 to 8 fill row 6.
  int row = (last - d) / 7 + 2, col = (last - d) % 7 + 1;
  for (int day = 1;; ++day) {
    if (++col > 7) {
      col = 1;
      ++row;
    }
    if (row > 6) break;
    std::u16string text = Number(day);
    if (day == 1) text += u" " + shortName(next.m);
    put(col, row, platform::EncodeDate(next.y, next.m, day), text);
  }
  // Has to come after all the fills above, since each week number is worked out from the key in
  // column 1 of its row.
  for (int r = 1; r <= 6; ++r) {
    const platform::TDateTime first = PlanDateOfKey(state.vga_plan_month_cells[1][r]);
    const std::u16string week = Number(platform::WeekOfTheYear(first));
    texts[0][r] = week;
    state.vga_plan_month_cells[0][r] = week;
  }
  return texts;
}

void PlanWeekDate(platform::TDateTime& date, platform::TDateTime today, int32_t previousIndex) {
  if (previousIndex == 0 && platform::WeekOfTheYear(date) == platform::WeekOfTheYear(today) &&
      Ymd(date).y == Ymd(today).y)
    date = today;
}

TPlanTexts PlanWeekCells(platform::TDateTime date, const TPlanNames& names, TPlanState& state) {
  TPlanTexts texts(7, std::vector<std::u16string>(2));
  const platform::TDateTime monday = PlanMonday(date);
  for (int k = 0; k < 7; ++k) {
    // Each day is decoded on its own, so a week across the end of a month shows both month names.
    const TYmd p = Ymd(monday + k);
    texts[k][0] = names.Weekdays[k];
    state.vga_plan_week_cells[k][0] = names.Weekdays[k];
    texts[k][1] = Number(p.d) + u" " + PlanShortName(names.Months[p.m - 1]);
    state.vga_plan_week_cells[k][1] = PlanDayText(monday + k);
  }
  return texts;
}

TPlanCell PlanCellOfKey(const TPlanState& state, const std::u16string& layout, const std::u16string& key) {
  auto find = [&](const auto& cells, int firstCol) -> TPlanCell {
    for (int c = firstCol; c < static_cast<int>(cells.size()); ++c)
      for (int r = 0; r < static_cast<int>(cells[c].size()); ++r)
        if (cells[c][r] == key) return {c, r};
    return {};
  };
  if (layout == u"Y") return find(state.vga_plan_year_cells, 0);
  // Column 0 holds week numbers instead of days, so the search begins at column 1.
  if (layout == u"M") return find(state.vga_plan_month_cells, 1);
  if (layout == u"W") return find(state.vga_plan_week_cells, 0);
  return {};
}

TPlanBox PlanCaptionBox(const std::u16string& layout, const platform::TRect& c, int32_t d, bool tallWindow) {
  if (layout == u"M") {
    if (tallWindow) return {{c.Left + 5, c.Top + 2, c.Right - 5, c.Top + d + 8}, c.Top + 5};
    return {{c.Left + 5, c.Top + 2, c.Right - 5, c.Top + d + 4}, c.Top + 3};
  }
  return {{c.Left + 5, c.Top + 5, c.Right - 5, c.Top + d + 8}, c.Top + 6};
}

int32_t PlanIconSize(int32_t m, int32_t f, const std::array<int32_t, 5>& thresholds) {
  static constexpr int32_t kSizes[] = {24, 32, 48, 64, 128};
  // The last threshold met wins, so the thresholds must ascend. Both measures must reach it: 60 by
  // 40 against 30, 38, 56 gives 32, because 40 is below 56.
  int32_t size = 16;
  for (int i = 0; i < 5; ++i)
    if (m >= thresholds[i] && f >= thresholds[i]) size = kSizes[i];
  return size;
}

TPlanSlots PlanIconSlots(const std::u16string& layout, const platform::TRect& c, int32_t d, bool tallWindow,
                         int32_t gridClientHeight) {
  static constexpr std::array<int32_t, 5> kWide = {30, 38, 56, 70, 134};
  static constexpr std::array<int32_t, 5> kMonth = {28, 36, 52, 68, 134};
  const int32_t w = c.Width(), h = c.Height(), L = c.Left;
  TPlanSlots s;
  // Reads s.Width and s.Height at the time of the call, so both must be set before the first slot
  // is placed.
  auto slot = [&](int i, int32_t left, int32_t top) { s.Slots[i] = {left, top, left + s.Width, top + s.Height}; };
  if (layout == u"W") {
    const int32_t e = c.Top + d + 18;
    // The 80 are four gaps of 20, one below each slot. With e = 32 and a grid height of 612 each
    // slot is 125 high, and the last ends at 592.
    s.Height = (gridClientHeight - e - 80) / 4;
    s.Width = w - 10;
    s.Size = PlanIconSize(s.Height, s.Width, kWide);
    for (int i = 0; i < 4; ++i) slot(i, L + 5, e + i * (s.Height + 20));
    return s;
  }
  if (layout == u"M") {
    const int32_t e = c.Top + d + (tallWindow ? 10 : 5);
    s.Height = (h - d - (tallWindow ? 16 : 8)) / 2;
    // The 15 are margins of 5 at the left, between the slots and at the right: a cell 115 wide
    // gets two slots of 50, at L + 5 and L + 60.
    s.Width = (w - 15) / 2;
    s.Size = PlanIconSize(s.Height, s.Width, kMonth);
    // The size must be known first, because small icons in a low window have their rows 1 pixel
    // apart instead of 3.
    const int32_t second = e + s.Height + (!tallWindow && s.Size <= 24 ? 1 : 3);
    slot(0, L + 5, e);
    slot(1, L + s.Width + 10, e);
    slot(2, L + 5, second);
    slot(3, L + s.Width + 10, second);
    return s;
  }
  const int32_t e = c.Top + d + 18;
  // The 34 are 18 above the first row, 10 between the rows and 6 left at the bottom.
  s.Height = (h - d - 34) / 2;
  s.Width = (w - 20) / 2;
  s.Size = PlanIconSize(s.Height, s.Width, kWide);
  slot(0, L + 5, e);
  slot(1, L + s.Width + 15, e);
  slot(2, L + 5, e + s.Height + 10);
  slot(3, L + s.Width + 15, e + s.Height + 10);
  return s;
}

}  // namespace dovra

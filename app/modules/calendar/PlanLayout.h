// The calendar grid's layouts as plain values: the column widths and row
// heights of the year, month and week, their cell texts and keys, the
// caption box and the icon slots of a cell.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/modules/calendar/PlanState.h"
#include "platform/rtl/Types.h"

namespace dovra {

// "Y1": 4 x 3; "M1": the week-number column of 20 and 7 days by a header
// row of 0 and 6 weeks; "W1": 7 days by a row of 0 and one of H - 2. The
// last column and row take what the integer divisions leave; "D1": empty.
struct TPlanGeometry {
  std::vector<int32_t> ColWidths;
  std::vector<int32_t> RowHeights;
  int32_t SpareWidth = 0;   // right of the columns
  int32_t SpareHeight = 0;  // below the rows
};
TPlanGeometry PlanLayoutGeometry(const std::u16string& type, int32_t width, int32_t height);

// The names a layout writes: January first, Monday first.
struct TPlanNames {
  std::array<std::u16string, 12> Months;
  std::array<std::u16string, 7> Weekdays;
};

// The texts of a layout's grid, [column][row].
using TPlanTexts = std::vector<std::vector<std::u16string>>;

// The year of the date: the date moves to its month's first day unless it
// is today's month (then it is today); texts from the caption function.
template <class Caption>
TPlanTexts PlanYearCells(platform::TDateTime& date, platform::TDateTime today, TPlanState& state, Caption caption);
void PlanYearDate(platform::TDateTime& date, platform::TDateTime today);
void PlanYearKeys(platform::TDateTime date, TPlanState& state);

// Six weeks from the row that holds day 1, Monday first: the month before
// fills row 1 to the left, the month after follows the last day; day 1 of
// each month and column 1 of a row of the month before carry the short
// month name; column 0 the ISO week of column 1. Sets the keys and the
// neighbour months' dates.
TPlanTexts PlanMonthCells(platform::TDateTime date, const TPlanNames& names, TPlanState& state);

// The date's week, Monday first: row 0 the weekday names (also the keys),
// row 1 the day and the short month name. With the year the layout before
// (index 0) the date of today's week becomes today.
void PlanWeekDate(platform::TDateTime& date, platform::TDateTime today, int32_t previousIndex);
TPlanTexts PlanWeekCells(platform::TDateTime date, const TPlanNames& names, TPlanState& state);

// The key's cell in the layout's keys, or (-1, -1).
struct TPlanCell {
  int32_t Col = -1;
  int32_t Row = -1;
  friend bool operator==(const TPlanCell&, const TPlanCell&) = default;
};
TPlanCell PlanCellOfKey(const TPlanState& state, const std::u16string& layout, const std::u16string& key);

// A cell's caption box and its caption's top ("M" differs on a main window
// of 669 pixels or lower); d is the text's height.
struct TPlanBox {
  platform::TRect Box;
  int32_t CaptionTop = 0;
};
TPlanBox PlanCaptionBox(const std::u16string& layout, const platform::TRect& cell, int32_t d, bool tallWindow);

// The four icon slots P, D, T, A below the box and the icon size (16 to
// 128) that both the slot height and width reach.
struct TPlanSlots {
  int32_t Size = 16;
  int32_t Height = 0;  // m
  int32_t Width = 0;   // f
  std::array<platform::TRect, 4> Slots;
};
TPlanSlots PlanIconSlots(const std::u16string& layout, const platform::TRect& cell, int32_t d, bool tallWindow,
                         int32_t gridClientHeight);
// The size the slot's height and width reach in the thresholds for 24,
// 32, 48, 64 and 128 pixels.
int32_t PlanIconSize(int32_t m, int32_t f, const std::array<int32_t, 5>& thresholds);

// ---- Template members ----

template <class Caption>
TPlanTexts PlanYearCells(platform::TDateTime& date, platform::TDateTime today, TPlanState& state, Caption caption) {
  PlanYearDate(date, today);
  PlanYearKeys(date, state);
  TPlanTexts texts(4, std::vector<std::u16string>(3));
  int y, m, d;
  platform::DecodeDate(date, y, m, d);
  for (int month = 1; month <= 12; ++month)
    texts[(month - 1) % 4][(month - 1) / 4] = caption(platform::EncodeDate(y, month, 1));
  return texts;
}

}  // namespace dovra

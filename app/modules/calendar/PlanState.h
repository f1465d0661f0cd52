// The calendar's view state, one record on the main window: the layout,
// the dates, the cell keys of the last layout laid out, the counts of the
// last period computed per layout and the day page's row table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

namespace dovra {

// The counts' order in every record: anniversaries, documents, to-dos,
// appointments; -1 for a letter of none of them.
int PlanCategoryIndex(const std::u16string& catg);

inline constexpr int kPlanYearFields = 7;   // counts, month, column, row
inline constexpr int kPlanMonthFields = 9;  // counts, day, 0, 0, month, year
inline constexpr int kPlanWeekFields = 5;   // counts, the day's "mmdd" as an integer
inline constexpr int kPlanMonthSlots = 93;  // 31 slots of the month before, the month, the month after
inline constexpr int kPlanDpageColumns = 12;

using TPlanDpageRow = std::array<std::u16string, kPlanDpageColumns>;

struct TPlanState {
  std::u16string vgs_plan_layout = u"Y";  // "Y", "M", "W", "D"
  platform::TDateTime vgd_plan_date = 0;
  platform::TDateTime vgd_plan_shown = 0;
  platform::TDateTime vgd_plan_prev_month = 0;
  platform::TDateTime vgd_plan_next_month = 0;
  std::u16string vgs_plan_last_grid = u"M";  // the last month or week layout shown
  int32_t vgi_plan_layout_index = -1;
  int32_t vgi_plan_hover_cell = 0;

  // Cell keys, [column][row].
  std::array<std::array<std::u16string, 3>, 4> vga_plan_year_cells;
  std::array<std::array<std::u16string, 7>, 8> vga_plan_month_cells;
  std::array<std::array<std::u16string, 2>, 7> vga_plan_week_cells;

  std::array<std::array<int32_t, kPlanYearFields>, 12> vga_plan_year{};
  std::array<std::array<int32_t, kPlanMonthFields>, kPlanMonthSlots> vga_plan_month{};
  std::array<std::array<int32_t, kPlanWeekFields>, 7> vga_plan_week{};
  std::array<int32_t, 4> vga_plan_day_counts{};
  // Entry 0 the column names; entry k the day page's k-th row.
  std::vector<TPlanDpageRow> vga_plan_dpage_rows;
};

// The names of the day page's row table, entry 0.
const TPlanDpageRow& PlanDpageColumnNames();

}  // namespace dovra

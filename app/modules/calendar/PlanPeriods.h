// The calendar's period data: the counts per month of a year, per day of
// three months and per day of a week, read from hv_plan_hist through
// dm9600's tables and work tables, and the day page's rows.
#pragma once

#include <string>
#include <vector>

#include "app/modules/calendar/PlanState.h"
#include "app/modules/calendar/hv9600.h"

namespace dovra {

class TMainWindowServices;

// Twelve records of the year of the date: "P" rows from the year of their
// date of origin on, the others in their own year.
void PlanYearCounts(Tdm9600& dm, platform::TDateTime date, TPlanState& state);
// Ninety-three day slots of the month of the date and its neighbours;
// anniversaries count on their month and day whatever the year. One read
// of hv_plan_hist, counted here.
void PlanMonthCounts(Tdm9600& dm, platform::TDateTime date, TPlanState& state);
// Seven days of the date's week, Monday first, in one read; in a common
// year a 29 February anniversary counts on 28 February.
void PlanWeekCounts(Tdm9600& dm, platform::TDateTime date, TPlanState& state);

// The same counts through the work tables hv_plan_repo_month and
// hv_plan_repo_week (empty again afterwards), a statement per kind of row:
// the long way, which the one-read counts are held to.
void PlanMonthCountsThroughWorkTable(Tdm9600& dm, platform::TDateTime date, TPlanState& state);
void PlanWeekCountsThroughWorkTable(Tdm9600& dm, platform::TDateTime date, TPlanState& state);

// The labels whose captions carry the day page's texts, made on the main
// window where missing (model only: never shown).
void MakePlanTextCarriers(TMainWindowServices& window);

// The day page of the day: hv_plan_DPage emptied and filled ("P", "D",
// "T", "A", each by start and end), with vga_plan_day_counts and
// vga_plan_dpage_rows; texts 1 to 5 from the window's texts and captions
// (text3 and the fitting come later, with the grid). Returns the date
// caption of each entry, the calendar grid's rows 1 to n.
std::vector<std::u16string> PlanFillDayPage(Tdm9600& dm, TMainWindowServices& window, platform::TDateTime day,
                                            platform::TDateTime today, TPlanState& state);

}  // namespace dovra

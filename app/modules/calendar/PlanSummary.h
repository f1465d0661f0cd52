// The calendar selection's summary: per category "n " and its singular or
// plural word, the count tiles' numbers and the total's text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace dovra {

class TMainWindowServices;

// The words, in the order P, D, T, A, lower case.
struct TPlanSummaryWords {
  std::array<std::u16string, 4> Singular;
  std::array<std::u16string, 4> Plural;
  std::u16string None, One, More;  // the total's: no entry, one entry, more ("entries")
};

struct TPlanSummary {
  std::array<std::u16string, 4> Counts;  // "0 anniversaries", "1 document" ...
  std::array<std::u16string, 4> Tiles;   // the counts as numbers
  std::u16string Total;                  // lb_plan_subcaption
  std::u16string TotalNumber;            // lb_apps_recs_total
  bool TotalShown = false;               // at least one entry
};

TPlanSummary PlanSummary(const std::array<int32_t, 4>& counts, const TPlanSummaryWords& words);

// The words in the window's current language: its texts of form 1000 (the
// to-do's settings word of form 1090) and the caption of mm_todo; in
// French the to-do words are built the other way round, "a faire" becoming
// "à faire".
TPlanSummaryWords PlanSummaryWords(TMainWindowServices& window);

}  // namespace dovra

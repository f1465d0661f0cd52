// The pending rule of a series in hv_plan_multi and its dates in
// hv_plan_dates, as the recurrence dialog writes them on OK and reads them
// back when it opens on pending rows. A rule row keeps the numbers of its
// own kind; the other kinds' columns get fixed fillers.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/modules/calendar/PlanRecurrence.h"
#include "app/modules/calendar/hv9600.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

struct TPlanStoredRule {
  TPlanRule Rule;
  TPlanRange Range;
  platform::TDateTime Start = 0;  // hv_plan_multi_3_start_date
};

// The rule as its row stores it: the chosen kind's numbers, the fillers in
// the other kinds' columns.
TPlanRule PlanRuleWithFillers(const TPlanRule& rule);

// In one transaction: the stored series that was shown set back to saved
// (keepShown), else every pending row deleted; then the rule row and one
// date row a date (at 00:00, status 0), all pending (-1), in the order
// given. The new rule's id. On an error nothing of it stays.
int32_t PlanWritePendingRule(Tdm9600& dm, const TPlanStoredRule& rule, const std::vector<platform::TDateTime>& dates,
                             bool keepShown);

// The pending rule row, if there is one.
std::optional<TPlanStoredRule> PlanReadPendingRule(Tdm9600& dm);

// The stored series made the pending one while the dialog shows it, and
// set back to saved.
void PlanMarkSeriesPending(Tdm9600& dm, int32_t multiId);
void PlanMarkSeriesSaved(Tdm9600& dm, int32_t multiId);

}  // namespace dovra

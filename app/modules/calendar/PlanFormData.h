// What the appointment forms read and write in dm9600 alike: one calendar
// row with its owner and type, the counts of a series and of the pending
// rule, the discard of a pending rule, the deletes of one date and of a
// whole series, and the one transaction each change runs in.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/modules/calendar/hv9600.h"
#include "app/system/MainWindowServices.h"
#include "app/system/Transactions.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEDatabase.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

// One row of quhv_plan_hist_full.
struct TPlanFullRow {
  int32_t Id = 0;
  std::u16string Reference, Description, MyInfo, Owner, MyType;
  platform::TDateTime MyDateTime = 0, MyDateOrgTime = 0, MyDateEndTime = 0, MyDateAlertTime = 0, Registered = 0;
  bool MultiYesNo = false;
  int32_t MultiId = 0, DatesId = 0;
};

// quhv_plan_hist_full opened afresh on the row (left open, as the forms
// keep it while they show); false when the row is gone.
bool PlanOpenFull(Tdm9600& dm, int32_t histId, TPlanFullRow& row);

// The date rows of a series, deleted and moved ones included.
int64_t PlanSeriesCount(Tdm9600& dm, int32_t multiId);
// The pending date rows (stat id -1).
int64_t PlanPendingCount(Tdm9600& dm);
// Every pending date and rule row deleted.
void PlanDiscardPending(Tdm9600& dm);

// The shown date of an appointment deleted: its calendar row and, for a
// date of a series (datesId above 0), the date marked deleted (status 2).
void PlanDeleteDate(Tdm9600& dm, int32_t histId, int32_t datesId);
// A whole series: its appointment rows, its dates and its rule.
void PlanDeleteSeries(Tdm9600& dm, int32_t multiId);

// A stored series as the series window and the recurrence dialog list it:
// the count line (every date row counted, the count shown for any
// number), 46 hyphens, then each date row in date order: its weekday and
// long date, a moved one followed by " (", the moved word, ": " and where
// it lies now, ")", a deleted one by " (", the deleted word and ")".
std::vector<std::u16string> PlanSeriesLines(TMainWindowServices& w, Tdm9600& dm, int32_t multiId,
                                            const std::u16string& deleted, const std::u16string& moved);
inline constexpr char16_t kPlanHyphens[] = u"----------------------------------------------";

// A text as a caption shows it: trimmed, every "&" doubled.
std::u16string PlanShownText(const std::u16string& text);

// The calendar's open tables and the owners' read again (after a rollback
// under them), a row a failed post left in a buffer dropped.
void PlanRereadTables(Tdm9600& dm);

// Runs the work in one transaction of the user database: committed whole,
// or rolled back whole and the calendar's tables read again, the error
// passed on. Inside a transaction already the work joins it.
template <class F>
void PlanInTransaction(Tdm9600& dm, F&& work) {
  RunInTransaction(*dm9000->DovraDataBase, std::forward<F>(work), [&dm] { PlanRereadTables(dm); });
}

}  // namespace dovra

// What the new and modify appointment forms write alike: the type and the
// owner found by their exact text or made, a new appointment (one row, or
// one row for each date of the pending series), and the changes of one
// appointment, of a whole series or of its replacement by the pending
// rule. Each save is one transaction: on an error nothing of it stays
// (reference counters, new types and owners included) and a pending rule
// stays pending.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/modules/calendar/hv9600.h"
#include "app/system/LookUpRows.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

// The entry as the form holds it; texts are trimmed and "-" when empty
// here (StoredText), not by the caller.
struct TPlanEntry {
  std::u16string Desc{}, Info{}, Type{}, Owner{};
  platform::TDateTime Date = 0;        // 00:00 of the editor's date
  platform::TDateTime From = 0;        // the start's time of day
  platform::TDateTime To = 0;          // the end's time of day
  int32_t Alarm = 0;                   // the alarm table's index
  platform::TDateTime Registered = 0;  // the save's one time stamp
};

// The type's and the owner's ids by their text (LookUpOrMake): the type's
// table is dm9600's, the owner's dm9000's.
int32_t PlanTypeId(Tdm9600& dm, const std::u16string& text);
int32_t PlanOwnerId(const std::u16string& text);

// Told of each row before it is written: row i of n.
using TPlanSaveProgress = std::function<void(int64_t i, int64_t n)>;

// A new appointment: one row at the entry's date, or, while a rule is
// pending, one series row for each pending date in date order, the dates
// and the rule then saved (stat id 0). The reference of the last row.
std::u16string PlanSaveNew(Tdm9600& dm, const TPlanEntry& entry, const TPlanSaveProgress& progress);

// The appointment the modify form opened.
struct TPlanOpened {
  int32_t HistId = 0;
  int32_t MultiId = 0;                  // 0: a single appointment
  platform::TDateTime LoadedStart = 0;  // its start as loaded
};

struct TPlanChangeResult {
  bool Replaced = false;  // the series was replaced by the pending rule
  int64_t Skipped = 0;    // series dates neither deleted nor with a row
};

// The changes: while a rule is pending the series (or the single row) is
// replaced by new rows of the pending dates; else a single appointment is
// moved and edited, or every remaining date of the series takes the texts,
// times and alarm while only the opened one moves to the entry's date
// (its date row marked moved, or plain again when back on its own date).
// Each changed row's alert is due again and its raised alerts are gone.
TPlanChangeResult PlanSaveChanges(Tdm9600& dm, const TPlanEntry& entry, const TPlanOpened& opened,
                                  const TPlanSaveProgress& progress);

}  // namespace dovra

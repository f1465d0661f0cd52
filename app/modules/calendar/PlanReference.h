// The calendar's reference numbers: a letter, a hyphen and eight digits,
// drawn from one counter row per letter in hv_plan_reference. Every writer
// of calendar rows numbers them here with its category's letter.
#pragma once

#include <string>

#include "app/system/CalendarRows.h"
#include "engine/components/DVETable.h"

namespace dovra {

// Hands out the next reference of vps_type's letter from the open counter
// table (NextReference on kPlanCounterColumns).
std::u16string proc_CalcReference(dve::TDVETable& counters, const std::u16string& vps_type);

// The same on dm9600's counter table.
std::u16string proc_CalcReference(const std::u16string& vps_type);

}  // namespace dovra

// The calendar's reference numbers: a letter, a hyphen and eight digits,
// drawn from one counter row per letter in hv_plan_reference. Every writer
// of calendar rows numbers them here with its category's letter.
#pragma once

#include <string>

#include "engine/components/DVETable.h"

namespace dovra {

// The letter of a reference: the first character upper-cased; outside
// "A" to "Z" (an empty text too) "Z".
char16_t PlanReferenceLetter(const std::u16string& vps_type);

// Hands out the next reference of vps_type's letter from the open counter
// table: a missing row is made with 1 and posted; the number handed out
// is the row's, which then holds the next (after 99999999 comes 0 and then
// 1). Posted before it returns, the table left on the letter's row; the
// table's errors reach the caller.
std::u16string proc_CalcReference(dve::TDVETable& counters, const std::u16string& vps_type);

// The same on dm9600's counter table.
std::u16string proc_CalcReference(const std::u16string& vps_type);

}  // namespace dovra

// Reference numbers of records: a letter, a hyphen and eight digits, drawn
// from a counter table of one row per letter (and per mode, where a module
// keeps its modes apart). Every module's counter table has the same shape
// under its own column names, so one routine serves them all.
#pragma once

#include <string>

#include "engine/components/DVETable.h"

namespace dovra {

// The columns of a counter table: the letter, the next number to hand out
// and, where counters are kept per mode, the mode (null: one counter per
// letter).
struct TCounterColumns {
  const char16_t* Letter = nullptr;
  const char16_t* Number = nullptr;
  const char16_t* Mode = nullptr;
};

// The letter of a reference: the first character of the key text upper-
// cased; outside "A" to "Z" (an empty text too) "Z".
char16_t ReferenceLetter(const std::u16string& keyText);

// The letter, "-" and the number as its last eight digits with leading
// zeros.
std::u16string ReferenceText(char16_t letter, int32_t number);

// Hands out the next reference of keyText's letter (and mode) from the open
// counter table, walked from its first row and compared exactly: a missing
// row is made with 1 (and the mode) and posted; the number handed out is
// the row's, which then holds the next (after 99999999 comes 0 and then 1,
// so 99999999 itself is never handed out). Posted before it returns, the
// table left on the row; the table's errors reach the caller.
std::u16string NextReference(dve::TDVETable& counters, const TCounterColumns& columns, const std::u16string& keyText,
                             const std::u16string& mode = {});

}  // namespace dovra

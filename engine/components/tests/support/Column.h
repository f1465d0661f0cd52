// A column of a test table, as the table-making datasets of these tests take
// it: one definition for every test program that links them.
#pragma once

#include <cstdint>

#include "engine/foundation/DVEDataTypes.h"

namespace dve::testing {

struct Column {
  const char16_t* name;
  TDVEAdvancedFieldType type;
  int32_t size = 0;
  bool notNull = false;
  // For autoincrement columns.
  int64_t increment = 1;
  int64_t initialValue = 0;
};

}  // namespace dve::testing

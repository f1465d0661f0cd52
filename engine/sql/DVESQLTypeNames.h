// The lookups between SQL type names and declared field types that CAST and
// the export of table definitions use, over the SQL type table of the
// foundation (the first matching row wins, which is how aliases work).
#pragma once

#include <string>
#include <string_view>

#include "engine/foundation/DVEDataTypes.h"

namespace dve {

// The type of the first row named name (any case); aftUnknown for none.
TDVEAdvancedFieldType FindAdvancedTypeBySQLName(std::u16string_view name);
// The name of the first row of the type ("FLOAT" for aftDouble, "CHAR" for
// aftChar); empty for none.
std::u16string GetSQLTypeNameOfFieldType(TDVEAdvancedFieldType fieldType);

}  // namespace dve

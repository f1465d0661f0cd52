// SQL type names to declared field types and back.
#include "engine/sql/DVESQLTypeNames.h"

#include <algorithm>

#include "platform/rtl/Encoding.h"

namespace dve {

// Searches the shared type table row by row in both directions; the first match wins, so row order
// decides which alias a type is given back as.
TDVEAdvancedFieldType FindAdvancedTypeBySQLName(std::u16string_view name) {
  const std::u16string upper = platform::UpperCaseWide(name);
  for (const TSQLFieldType& row : DVESQLFieldTypes) {
    const std::string_view rowName = row.SqlName;
    // Sizes are compared first because std::equal reads as many characters of upper as rowName
    // has.
    if (rowName.size() == upper.size() && std::equal(rowName.begin(), rowName.end(), upper.begin()))
      return row.AdvancedFieldType;
  }
  return aftUnknown;
}

std::u16string GetSQLTypeNameOfFieldType(TDVEAdvancedFieldType fieldType) {
  for (const TSQLFieldType& row : DVESQLFieldTypes)
    if (row.AdvancedFieldType == fieldType) return platform::AnsiToWide(row.SqlName);
  return {};
}

}  // namespace dve

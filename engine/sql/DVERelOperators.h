// Relational operators as the expression nodes see them: a field node
// bound to an operator resolves its column and reads the current row
// through these calls. The operators themselves implement them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVETypesArrays.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/sql/DVESelectList.h"

namespace dve {

class TDVEExpression;

class TDVEAO {
 public:
  TDVEAO() = default;
  virtual ~TDVEAO() = default;
  TDVEAO(const TDVEAO&) = delete;
  TDVEAO& operator=(const TDVEAO&) = delete;

  // Appends to matches the number of every column the name (and the table
  // name, when not empty) resolves to; hidden columns count with unhide.
  virtual void FieldExists(const std::u16string& fieldName, const std::u16string& tableName, bool unhide,
                           TDVEIntegerArray& matches, bool unhideChildrenOnly) = 0;
  // The column of the current row into value (copied with copy).
  virtual void GetFieldValue(TDVEVariant& value, int32_t fieldNo, bool copy, bool accessToHidden) = 0;
  virtual TDVEAdvancedFieldType GetFieldType(int32_t fieldNo) = 0;
  virtual int32_t GetFieldSize(int32_t fieldNo) = 0;
  virtual int32_t GetFieldPrecision(int32_t fieldNo) = 0;
};

}  // namespace dve

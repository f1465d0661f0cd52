// Relational operators as the expression nodes see them: a field node
// bound to an operator resolves its column and reads the current row
// through these calls. The operators themselves implement them; the select
// list item is the record that alias replacement reads.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVETypesArrays.h"
#include "engine/foundation/DVEVariantCore.h"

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

// One item of a select list.
struct TDVESelectListItem {
  std::u16string TableName;  // written before the column; empty if none
  bool AllFields = false;    // an asterisk, alone or after a table name
  std::u16string FieldName;
  bool IsExpression = false;  // a computed value
  // The computed value; owned by the list that holds the item.
  TDVEExpression* ValueExpr = nullptr;
  std::u16string Pseudonym;  // the alias given with AS
};

}  // namespace dve

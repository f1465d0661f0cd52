// A one-line text of an expression tree for tests: (OPERATOR operand ...)
// with the operator's name without "do" (a node without operator by its
// class name), fields as table.field or field, constants as NULL, true,
// false, numbers, 'text' or N'wide text' (parameters as :NAME=value), and
// variables as @name or ?index.
#pragma once

#include <cstdio>
#include <string>

#include "engine/sql/DVEExpression.h"
#include "platform/rtl/Encoding.h"

namespace dve::testing {

inline std::string ConstText(const TDVEVariant& v) {
  if (v.IsNull()) return "NULL";
  const TDVEBaseFieldType t = v.DataType();
  if (t == bftLogical) return v.AsBoolean() ? "true" : "false";
  if (IsIntegerBaseFieldType(t)) return std::to_string(v.AsInt64());
  if (v.IsNumericDataType()) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15Lg", v.AsExtended());
    return text;
  }
  const std::string text = platform::Utf16ToUtf8(v.AsWideString());
  if (!v.IsStringDataType()) return text;
  return (v.IsWideStringDataType() ? "N'" : "'") + text + "'";
}

inline std::string DumpTree(const TDVEExprNode* node) {
  if (!node) return "nil";
  if (const auto* f = dynamic_cast<const TDVEExprNodeField*>(node)) {
    const std::string field = platform::Utf16ToUtf8(f->FieldName());
    return f->TableName().empty() ? field : platform::Utf16ToUtf8(f->TableName()) + "." + field;
  }
  if (const auto* v = dynamic_cast<const TDVEExprNodeVariable*>(node))
    return v->Name().empty() ? "?" + std::to_string(v->ParamIndex()) : platform::Utf16ToUtf8(v->Name());
  if (dynamic_cast<const TDVEExprNodeConst*>(node)) {
    const std::string text = ConstText(*node->Value);
    return node->IsParameter() ? ":" + platform::Utf16ToUtf8(node->ParamName()) + "=" + text : text;
  }
  std::string out = "(";
  if (node->Operator != doUNDEFINED) {
    out += platform::Utf16ToUtf8(DVEDataOperatorIds[node->Operator].substr(2));
  } else {
    std::string name = platform::Utf16ToUtf8(node->ClassName());
    if (name.rfind("TDVEExprNode", 0) == 0) name = name.substr(12);
    out += name;
  }
  for (const auto& c : node->Children) out += " " + DumpTree(c.get());
  return out + ")";
}

}  // namespace dve::testing

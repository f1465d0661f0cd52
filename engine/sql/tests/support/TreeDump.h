// A one-line text of an expression tree for tests: (OPERATOR operand ...)
// with the operator's name without "do" (a node without operator by its
// class name), fields as table.field or field, constants as NULL, true,
// false, numbers, 'text' or N'wide text' (parameters as :NAME=value), and
// variables as @name or ?index. A function node shows what it holds beyond
// its operator after its name: DISTINCT and DESC of an aggregate, the end a
// TRIM trims, a date format, the date part, the cast type, "simple" for a
// simple CASE, a BLOB literal's bytes.
#pragma once

#include <cstdio>
#include <string>

#include "engine/sql/DVEExprFunctionNodes.h"
#include "engine/sql/DVEExprNodeSubQuery.h"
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

inline std::string NodeSettings(const TDVEExprNode* node) {
  static const char* const kDateParts[] = {"YEAR", "QUARTER", "MONTH",  "DAY",         "WEEK",
                                           "HOUR", "MINUTE",  "SECOND", "MILLISECOND", "UNDEFINED"};
  std::string s;
  if (const auto* a = dynamic_cast<const TDVEExprNodeAggregated*>(node)) {
    if (a->Distinct()) s += " DISTINCT";
    if (a->Desc()) s += " DESC";
  } else if (const auto* t = dynamic_cast<const TDVEExprNodeStringFunction*>(node)) {
    if (t->Operator == doTRIM && t->ChildrenCount() == 2)
      s += t->TrimType() == attLeading ? " LEADING" : t->TrimType() == attTrailing ? " TRAILING" : " BOTH";
  } else if (const auto* d = dynamic_cast<const TDVEExprNodeDateFunction*>(node)) {
    if (d->Operator == doTODATE || d->Operator == doTOString) {
      std::u16string format;
      for (const TDateFormatToken& token : d->DateFormater->Tokens()) format += token.Text;
      s += " '" + platform::Utf16ToUtf8(format) + "'";
    }
  } else if (const auto* add = dynamic_cast<const TDVEExprNodeDateAddFunction*>(node)) {
    s += std::string(" ") + kDateParts[add->DatePart()];
  } else if (const auto* diff = dynamic_cast<const TDVEExprNodeDateDiffFunction*>(node)) {
    s += std::string(" ") + kDateParts[diff->DatePart()];
  } else if (const auto* cast = dynamic_cast<const TDVEExprNodeCast*>(node)) {
    s += " " + AdvancedFieldTypeToSqlName(cast->CastType());
  } else if (const auto* c = dynamic_cast<const TDVEExprNodeCase*>(node)) {
    if (c->SimpleForm()) s += " simple";
  } else if (const auto* q = dynamic_cast<const TDVEExprNodeSubQuery*>(node)) {
    if (q->Not()) s += " NOT";
    if (q->Operator == doSubQueryANY || q->Operator == doSubQueryALL)
      s += " " + platform::Utf16ToUtf8(DVEDataOperatorIds[q->ComparisonOperator()].substr(2));
  } else if (dynamic_cast<const TDVEExprNodeBLOBFunction*>(node)) {
    s += " blob";
    for (int32_t i = 0; i < node->Value->DataSize(); ++i) {
      char byte[4];
      std::snprintf(byte, sizeof byte, " %02X", node->Value->PData()[i]);
      s += byte;
    }
  }
  return s;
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
  out += NodeSettings(node);
  for (const auto& c : node->Children) out += " " + DumpTree(c.get());
  return out + ")";
}

}  // namespace dve::testing

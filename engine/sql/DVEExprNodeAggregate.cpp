// Aggregate nodes: SUM, AVG, MIN, MAX, COUNT, COUNT(*), GROUP_CONCAT and
// STDDEV over the rows of a group. The forms that keep the group's values
// (DISTINCT, GROUP_CONCAT, STDDEV) keep them in an indexed temporary table.
#include <cmath>
#include <typeinfo>

#include "engine/components/DVETable.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/sql/DVEExprFunctionNodes.h"
#include "engine/sql/DVEExprNodeSubQuery.h"
#include "engine/sql/DVEStoredFunction.h"
#include "platform/rtl/Variant.h"

namespace dve {

namespace {

// The columns of the temporary table: the group's number, the value.
inline constexpr int32_t kGroupField = 0;
inline constexpr int32_t kValueField = 1;

bool IsFloatSumType(TDVEAdvancedFieldType t) {
  return t == aftSingle || t == aftDouble || t == aftExtended || t == aftCurrency;
}

// Whether the node and everything under it give the same value however
// often they are asked within one row and leave nothing behind: a sub-query
// or a stored function may run statements of its own, and RANDOM draws the
// next number of its sequence.
bool IsPureExpression(const TDVEExprNode* node) {
  if (node == nullptr) return true;
  if (dynamic_cast<const TDVEExprNodeSubQuery*>(node) || dynamic_cast<const TDVEExprNodeStoredFunction*>(node) ||
      node->Operator == doRANDOM)
    return false;
  for (int32_t i = 0; i < node->ChildrenCount(); ++i)
    if (!IsPureExpression(node->Child(i))) return false;
  return true;
}

}  // namespace

TDVEExprNodeAggregated::TDVEExprNodeAggregated(TDVEExpression* parentExpr, TDVEDataOperator op)
    : TDVEExprNode(parentExpr, op, true, false), AvgSum(std::make_unique<TDVEVariant>(bftUnknown)) {}

TDVEExprNodeAggregated::TDVEExprNodeAggregated(TDVEExpression* parentExpr, TDVEDataOperator op, bool distinctValues,
                                               std::unique_ptr<TDVEExprNode> node, bool descending)
    : TDVEExprNode(parentExpr, op, std::move(node), nullptr, nullptr, true, false),
      distinct(distinctValues),
      desc(descending),
      AvgSum(std::make_unique<TDVEVariant>(bftUnknown)) {}

TDVEExprNodeAggregated::TDVEExprNodeAggregated(TDVEExpression* parentExpr, TDVEDataOperator op, bool distinctValues,
                                               std::unique_ptr<TDVEExprNode> node1, std::unique_ptr<TDVEExprNode> node2,
                                               bool descending)
    : TDVEExprNode(parentExpr, op, std::move(node1), std::move(node2), nullptr, true, false),
      distinct(distinctValues),
      desc(descending),
      AvgSum(std::make_unique<TDVEVariant>(bftUnknown)) {}

TDVEExprNodeAggregated::~TDVEExprNodeAggregated() = default;

bool TDVEExprNodeAggregated::NeedsTemporaryTable() const {
  return distinct || Operator == doGROUP_CONCAT || Operator == doSTDDEV;
}

void TDVEExprNodeAggregated::Init() {
  count = 0;
  Value->Clear(bftUnknown);
  AvgSum->Clear(bftUnknown);
  if (Operator == doGROUP_CONCAT && FGroupConcatSeparatorAnsi.empty() && FGroupConcatSeparatorWide.empty()) {
    FGroupConcatSeparatorAnsi = ",";
    FGroupConcatSeparatorWide = u",";
    if (ChildrenCount() >= 2) {
      const TDVEVariant& separator = Child(1)->GetDataValue();
      FGroupConcatSeparatorAnsi = separator.IsNull() ? std::string() : separator.AsString();
      FGroupConcatSeparatorWide = separator.IsNull() ? std::u16string() : separator.AsWideString();
    }
  }
  if (!NeedsTemporaryTable()) return;
  if (Children.empty()) throw EDVEException(11338, u"Error - no children in expression node");
  xm = 0;
  CreateTemporaryTable();
}

void TDVEExprNodeAggregated::CreateTemporaryTable() {
  FGroupConcatStale = false;
  TDVEAdvancedFieldType type = aftDouble;
  int32_t size = 0;
  if (Operator != doSTDDEV) {
    type = Child(0)->GetDataType();
    size = Child(0)->GetDataSize();
    // A text column needs a width; an operand that declares none gets the
    // width of a variable-length text result.
    if (IsStringAdvancedFieldType(type) && size <= 0) size = 1024;
  }
  // Making a table costs far more than storing a group's values, and the
  // temporary store cannot delete rows: the groups share one table, each
  // under its own number, until the table has grown large.
  if (FTempTable && FTempTableType == type && FTempTableSize == size && FTempTableRows < kSharedTableRows) {
    ++FGroupNo;
    return;
  }
  FTempTable.reset();
  auto table = std::make_unique<TDVETable>(nullptr);
  // The temporary database gives the table a name no other table has.
  table->SetTemporary(true);
  table->ClearDefinitions();
  table->AdvFieldDefs().Add(u"Group", aftInteger, 0, false);
  table->AdvFieldDefs().Add(u"Expr", type, size, false);
  platform::TIndexDef* index = table->IndexDefs().Add(u"Index", u"Group;Expr", 0);
  if (desc) index->SetDescFields(u"Expr");
  table->CreateTable();
  table->SetIndexName(u"Index");
  table->Open();
  FTempTable = std::move(table);
  FTempTableType = type;
  FTempTableSize = size;
  FTempTableRows = 0;
  FGroupNo = 0;
}

void TDVEExprNodeAggregated::SetGroupAndValue(TDVEVariant& v) {
  TDVEVariant group;
  group.SetAsInteger(FGroupNo);
  FTempTable->SetFieldValue(group, kGroupField, false);
  FTempTable->SetFieldValue(v, kValueField, false);
}

bool TDVEExprNodeAggregated::IsNewValue(TDVEVariant& v) {
  FTempTable->SetKey();
  SetGroupAndValue(v);
  return !FTempTable->GotoKey();
}

void TDVEExprNodeAggregated::StoreValue(TDVEVariant& v) {
  FTempTable->Append();
  SetGroupAndValue(v);
  FTempTable->Post();
  ++FTempTableRows;
  FGroupConcatStale = true;
}

bool TDVEExprNodeAggregated::IsInGroup() {
  if (FTempTable->Eof()) return false;
  TDVEVariant group;
  FTempTable->GetFieldValue(group, kGroupField, false, false);
  return !group.IsNull() && group.AsInteger() == FGroupNo;
}

bool TDVEExprNodeAggregated::FirstGroupValue(TDVEVariant& v) {
  // The group's first row in index order, or the first row behind it.
  FTempTable->FindNearest({platform::Variant(FGroupNo)});
  if (!IsInGroup()) return false;
  FTempTable->GetFieldValue(v, kValueField, false, true);
  return true;
}

bool TDVEExprNodeAggregated::NextGroupValue(TDVEVariant& v) {
  FTempTable->NextUnheard();
  if (!IsInGroup()) return false;
  FTempTable->GetFieldValue(v, kValueField, false, true);
  return true;
}

bool TDVEExprNodeAggregated::StoreIfCounted(TDVEVariant& v) {
  if (distinct && !IsNewValue(v)) return false;
  StoreValue(v);
  return true;
}

// Built once per read rather than after every stored value, so that a group
// of n values costs n appends, not n texts of growing length.
void TDVEExprNodeAggregated::BuildGroupConcat() {
  FGroupConcatStale = false;
  TDVEVariant v;
  if (!FirstGroupValue(v)) return;
  Value->Assign(&v, true, false);
  if (!NextGroupValue(v)) return;
  if (Value->IsWideStringDataType()) {
    std::u16string text = Value->AsWideString();
    do {
      text += FGroupConcatSeparatorWide;
      text += v.AsWideString();
    } while (NextGroupValue(v));
    Value->Clear(bftWideVarchar);
    Value->SetAsWideString(text);
  } else {
    std::string text = Value->AsString();
    do {
      text += FGroupConcatSeparatorAnsi;
      text += v.AsString();
    } while (NextGroupValue(v));
    Value->Clear(bftVarchar);
    Value->SetAsString(text);
  }
}

double TDVEExprNodeAggregated::SampleStandardDeviation() {
  const double mean = xm / count;
  double squares = 0;
  TDVEVariant v;
  for (bool more = FirstGroupValue(v); more; more = NextGroupValue(v)) {
    const double d = v.AsDouble() - mean;
    squares += d * d;
  }
  return std::sqrt(squares / (count - 1));
}

// Sums run in 64-bit integers while every value is an integer, and in
// extended floats from the first value that is not.
void TDVEExprNodeAggregated::AddToRunningSum(const TDVEVariant& v) {
  // An integer into a running 64-bit sum: the wrapping 64-bit add the
  // general path below comes to, without its copies of the value.
  if (v.IsIntegerDataType() && !v.IsNull() && !AvgSum->IsNull() && AvgSum->DataType() == bftSignedInt64) {
    AvgSum->SetAsInt64(
        static_cast<int64_t>(static_cast<uint64_t>(AvgSum->AsInt64()) + static_cast<uint64_t>(v.AsInt64())));
    return;
  }
  const TDVEBaseFieldType valueType = v.IsIntegerDataType() ? bftSignedInt64 : bftExtended;
  if (AvgSum->IsNull()) {
    AvgSum->Assign(&v, true, false);
    AvgSum->Cast(valueType);
    return;
  }
  const TDVEBaseFieldType target =
      AvgSum->DataType() == bftSignedInt64 && valueType == bftSignedInt64 ? bftSignedInt64 : bftExtended;
  AvgSum->Cast(target);
  TDVEVariant operand;
  operand.Assign(&v, true, false);
  operand.Cast(target);
  AvgSum->Add(operand);
}

void TDVEExprNodeAggregated::Accumulate(int32_t increment) {
  // COUNT(*) reads nothing.
  if (Operator == doCOUNTALL && Children.empty() && !NeedsTemporaryTable()) {
    count += increment;
    return;
  }
  TDVEVariant v;
  const bool hasOperand = !Children.empty() && Child(0);
  if (hasOperand) {
    TDVEExprNode& operand = *Child(0);
    if (typeid(operand) == typeid(TDVEExprNodeField)) {
      // A column's null test is the read of its value: read once.
      const TDVEVariant& value = operand.GetDataValue();
      if (!value.IsNull()) v.Assign(&value, false, false);
    } else if (EvaluatesOnceForNullTest(operand)) {
      const TDVEVariant& value = operand.GetDataValue();
      if (!value.IsNull()) v.Assign(&value, false, false);
    } else if (!operand.HasNullValues()) {
      v.Assign(&operand.GetDataValue(), false, false);
    }
  }
  if (v.IsNull()) v.Clear(hasOperand ? AdvancedFieldTypeToBaseFieldType(Child(0)->GetDataType()) : bftUnknown);
  if (NeedsTemporaryTable() && Children.empty()) throw EDVEException(11338, u"Error - no children in expression node");
  const bool isNull = v.IsNull();
  switch (Operator) {
    case doSUM:
      if (!isNull) {
        if (!v.IsNumericDataType())
          throw EDVEException(30132, u"Not numeric argument in numeric operator '%s'", {u"SUM"});
        if (!distinct || StoreIfCounted(v)) AddToRunningSum(v);
      } else if (AvgSum->IsNull()) {
        if (v.IsIntegerDataType()) {
          AvgSum->Clear(bftSignedInt64);
          AvgSum->SetAsInt64(0);
        } else {
          AvgSum->Clear(bftExtended);
          AvgSum->SetAsExtended(0);
        }
      }
      break;
    case doAVG:
      if (isNull) break;
      if (!v.IsNumericDataType())
        throw EDVEException(30133, u"Not numeric argument in numeric operator '%s'", {u"AVG"});
      if (distinct && !StoreIfCounted(v)) break;
      AddToRunningSum(v);
      count += increment;
      break;
    case doMIN:
    case doMAX:
      if (Value->IsNull() || (!isNull && v.Compare(*Value, {.CaseInsensitive = FCaseInsensitive}) ==
                                             (Operator == doMIN ? cmprLower : cmprGreater)))
        Value->Assign(&v, true, false);
      break;
    case doCOUNT:
      if (!isNull && (!distinct || StoreIfCounted(v))) count += increment;
      break;
    case doCOUNTALL:
      count += increment;
      break;
    case doGROUP_CONCAT:
      if (!isNull) StoreIfCounted(v);
      break;
    case doSTDDEV:
      if (isNull) break;
      if (v.DataType() != bftDouble) v.Cast(bftDouble);
      if (StoreIfCounted(v)) {
        xm += v.AsDouble();
        ++count;
      }
      break;
    default:
      throw EDVEException(30134, u"Unknown operator: '%s'", {GetOperatorName(Operator)});
  }
}

TDVEVariant& TDVEExprNodeAggregated::GetDataValue() {
  switch (Operator) {
    case doAVG:
      if (count > 0 && !AvgSum->IsNull()) {
        Value->Assign(AvgSum.get(), true, false);
        TDVEVariant divisor(bftSignedInt32);
        divisor.SetAsInteger(count);
        Value->Division(divisor);
      } else {
        Value->Clear(bftExtended);
      }
      break;
    case doCOUNT:
    case doCOUNTALL:
      Value->Clear(bftSignedInt32);
      Value->SetAsInteger(count);
      break;
    case doSUM:
      // The result in the declared type: a 64-bit integer, or the operand's
      // own floating type.
      Value->Assign(AvgSum.get(), true, false);
      Value->Cast(AdvancedFieldTypeToBaseFieldType(GetDataType()));
      break;
    case doSTDDEV:
      if (count == 0) {
        Value->Clear(bftDouble);
      } else {
        const double deviation = count == 1 || !FTempTable ? 0.0 : SampleStandardDeviation();
        Value->Clear(bftDouble);
        Value->SetAsDouble(deviation);
      }
      break;
    case doGROUP_CONCAT:
      if (FTempTable && FGroupConcatStale) BuildGroupConcat();
      break;
    default:
      break;
  }
  return *Value;
}

TDVEAdvancedFieldType TDVEExprNodeAggregated::GetDataType() {
  const TDVEAdvancedFieldType operand = Children.empty() || !Child(0) ? aftUnknown : Child(0)->GetDataType();
  switch (Operator) {
    case doSUM:
      if (Children.empty()) return aftUnknown;
      return IsFloatSumType(operand) ? operand : aftLargeint;
    case doAVG:
    case doSTDDEV:
      return aftDouble;
    case doMIN:
    case doMAX:
      return operand;
    case doCOUNT:
    case doCOUNTALL:
      return aftInteger;
    case doGROUP_CONCAT:
      if (Children.empty()) return aftUnknown;
      return IsStringAdvancedFieldType(operand) ? operand : aftWideChar;
    default:
      return aftUnknown;
  }
}

std::unique_ptr<TDVEExprNode> TDVEExprNodeAggregated::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  return std::make_unique<TDVEExprNodeAggregated>(parentExpr, doUNDEFINED);
}

bool TDVEExprNodeAggregated::EvaluatesOnceForNullTest(TDVEExprNode& operand) {
  // CASE and COALESCE test for NULL by evaluating themselves: over a pure
  // operand the first evaluation's value is the one the second would give.
  if (FOnceChecked != &operand) {
    FOnceChecked = &operand;
    FOnce = (typeid(operand) == typeid(TDVEExprNodeCase) || typeid(operand) == typeid(TDVEExprNodeCoalesceFunction)) &&
            IsPureExpression(&operand);
  }
  return FOnce;
}

void TDVEExprNodeAggregated::Assign(const TDVEExprNode* source) {
  TDVEExprNode::Assign(source);
  FOnceChecked = nullptr;
  const auto* from = static_cast<const TDVEExprNodeAggregated*>(source);
  count = from->count;
  xm = from->xm;
  distinct = from->distinct;
  desc = from->desc;
  AvgSum->Assign(from->AvgSum.get(), true, false);
  FGroupConcatSeparatorAnsi = from->FGroupConcatSeparatorAnsi;
  FGroupConcatSeparatorWide = from->FGroupConcatSeparatorWide;
  // The copy keeps no values of its own until its next Init.
  FTempTable.reset();
  FGroupConcatStale = false;
}

}  // namespace dve

// Conditional nodes (CASE, COALESCE, ISNULL, NULLIF) with the declared
// result type of CASE and COALESCE, and the BLOB literal of TOBLOB.
#include <algorithm>

#include "engine/foundation/DVECrypFmt.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEVariantConvert.h"
#include "engine/sql/DVEExprFunctionNodes.h"
#include "platform/rtl/Encoding.h"

namespace dve {

// ---- Declared result type of CASE and COALESCE ---------------------------

void TDVEExprNodeVarcharResultFunction::TakeOperands(std::vector<std::unique_ptr<TDVEExprNode>> nodeList) {
  // Replaces the whole child list and keeps each position, because CASE later finds its
  // conditions, results and ELSE by index alone.
  Children = std::move(nodeList);
}

// By default each operand counts towards the result type. CASE overrides this to leave out
// operands that are only compared or tested.
bool TDVEExprNodeVarcharResultFunction::IsSkippedForResultType(int32_t) {
  return false;
}

// Folds the operands from left to right into one common type and, for strings, the largest size.
// Two string operands of sizes 10 and 30 give 30. The outcome is kept in FType, FSize and
// FBaseType, which the value and type methods read after calling this.
void TDVEExprNodeVarcharResultFunction::DetectResultType() {
  // Once the result is kept the operands are not asked again, so a change of the children after
  // that point does not reach the declared type.
  if (FTypeKept) return;
  FType = aftUnknown;
  FSize = 0;
  // Stays true while each counted operand reports a final type. One provisional operand is enough
  // to have the whole detection repeated on the next call.
  bool complete = true;
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    if (IsSkippedForResultType(i) || !Child(i)) continue;
    const TDVEAdvancedFieldType a = Child(i)->GetDataType();
    const int32_t b = Child(i)->GetDataSize();
    // A result that is itself provisional (a CASE over a column not yet
    // bound) may still grow.
    if (!Child(i)->IsDataTypeFinal()) complete = false;
    // While the type is still unknown, as after leading operands without a type, the next operand
    // supplies both type and size as the starting point.
    if (FType == aftUnknown) {
      FType = a;
      FSize = b;
    }
    // This test must come before the common type is formed below: here FType still describes the
    // operands before this one, and a size is carried on only when both sides are strings.
    if (!IsStringAdvancedFieldType(FType) || !IsStringAdvancedFieldType(a))
      FSize = 0;
    else
      FSize = std::max(FSize, b);
    FType = GetCommonAdvancedFieldType(FType, a);
  }
  FBaseType = AdvancedFieldTypeToBaseFieldType(FType);
  // A string result must not be declared with size 0, so one that found no size in its operands is
  // given 1024.
  if (IsStringAdvancedFieldType(FType) && FSize == 0) FSize = 1024;
  FTypeKept = complete;
}

// Detection runs first because FTypeKept is set nowhere else but there and in Assign. An enclosing
// CASE or COALESCE asks this of its operands, so a provisional type deep in a nest keeps the outer
// nodes provisional too.
bool TDVEExprNodeVarcharResultFunction::IsDataTypeFinal() {
  DetectResultType();
  return FTypeKept;
}

// Takes over the detected type together with FTypeKept, so a copy of a settled node does not
// detect again and a copy of a provisional one still does. The source must be a node of this
// family, since the cast is unchecked.
void TDVEExprNodeVarcharResultFunction::Assign(const TDVEExprNode* source) {
  TDVEExprNode::Assign(source);
  const auto* from = static_cast<const TDVEExprNodeVarcharResultFunction*>(source);
  FBaseType = from->FBaseType;
  FType = from->FType;
  FSize = from->FSize;
  FTypeKept = from->FTypeKept;
}

// ---- COALESCE -------------------------------------------------------------

TDVEExprNodeCoalesceFunction::TDVEExprNodeCoalesceFunction(TDVEExpression* parentExpr,
                                                           std::vector<std::unique_ptr<TDVEExprNode>> nodeList)
    : TDVEExprNodeVarcharResultFunction(parentExpr, true, false) {
  TakeOperands(std::move(nodeList));
}

// Evaluates the operands in order and stops at the first that is not null, so later ones are not
// evaluated. If all are null, Value is left with the null copied from the last one.
TDVEVariant& TDVEExprNodeCoalesceFunction::GetDataValue() {
  DetectResultType();
  // The declared size limits every result alike, the first one too.
  for (auto& c : Children) {
    // The limit is set before the copy on each pass, and is 0 when the common type is not a
    // string.
    Value->SetMaxStrLen(IsStringBaseFieldType(FBaseType) ? FSize : 0);
    Value->Assign(&c->GetDataValue(), true, false);
    if (Value->IsNull()) continue;
    // Operands without a common type keep their own.
    if (FBaseType != bftUnknown) Value->Cast(FBaseType);
    break;
  }
  return *Value;
}

// The type must be detected before FType is read, since the node may be asked for its type before
// it was ever evaluated.
TDVEAdvancedFieldType TDVEExprNodeCoalesceFunction::GetDataType() {
  DetectResultType();
  return FType;
}

int32_t TDVEExprNodeCoalesceFunction::GetDataSize() {
  DetectResultType();
  return FSize;
}

// The operand list starts empty; the operands and the detected type arrive when Assign is called
// on the copy.
std::unique_ptr<TDVEExprNode> TDVEExprNodeCoalesceFunction::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  return std::make_unique<TDVEExprNodeCoalesceFunction>(parentExpr, std::vector<std::unique_ptr<TDVEExprNode>>{});
}

// ---- CASE ---------------------------------------------------------------

TDVEExprNodeCase::TDVEExprNodeCase(TDVEExpression* parentExpr, bool simpleForm, int32_t numWhen,
                                   std::vector<std::unique_ptr<TDVEExprNode>> nodeList)
    : TDVEExprNodeVarcharResultFunction(parentExpr, true, false), FSimpleForm(simpleForm), FNumWhen(numWhen) {
  // The order of the list is fixed. The simple form holds the compared operand, then WHEN and THEN
  // pairs, then an optional ELSE; the searched form starts directly with the pairs.
  TakeOperands(std::move(nodeList));
}

// Finds the first matching branch and evaluates only that result, so an expression in a branch not
// taken cannot fail or cost time.
TDVEVariant& TDVEExprNodeCase::GetDataValue() {
  DetectResultType();
  // Clearing to the declared base type first means that a CASE with no match and no ELSE still
  // returns a value of the right type.
  Value->Clear(FBaseType);
  const int32_t n = ChildrenCount();
  TDVEExprNode* chosen = nullptr;
  if (FSimpleForm) {
    if (n == 0) return *Value;
    // The compared operand is evaluated once, ahead of the loop, and its value is used for each
    // WHEN.
    const TDVEVariant& v = Child(0)->GetDataValue();
    for (int32_t i = 1; i < n; i += 2) {
      // Past the last pair stands the ELSE. With FNumWhen = 2 the pairs take indexes 1 to 4, and
      // index 5 = 2 * 2 + 1 is the ELSE.
      if (i >= 2 * FNumWhen + 1) {
        chosen = Child(i);
        break;
      }
      // The check of i + 1 keeps a WHEN without a THEN behind it from reading past the end of the
      // children.
      if (i + 1 < n && v.Compare(Child(i)->GetDataValue(), {.CaseInsensitive = FCaseInsensitive}) == cmprEqual) {
        chosen = Child(i + 1);
        break;
      }
    }
  } else {
    for (int32_t i = 0; i < n; i += 2) {
      // Without a compared operand the positions move down by one: with FNumWhen = 2 the pairs
      // take indexes 0 to 3 and the ELSE is at 4.
      if (i >= 2 * FNumWhen) {
        chosen = Child(i);
        break;
      }
      // Conditions are evaluated in order and the first true one wins, so the ones after it are
      // not evaluated.
      if (i + 1 < n && Child(i)->GetBooleanValue()) {
        chosen = Child(i + 1);
        break;
      }
    }
  }
  if (chosen) Value->Assign(&chosen->GetDataValue(), false, false);
  return *Value;
}

TDVEAdvancedFieldType TDVEExprNodeCase::GetDataType() {
  DetectResultType();
  return FType;
}

int32_t TDVEExprNodeCase::GetDataSize() {
  DetectResultType();
  return FSize;
}

// Leaves only the THEN and ELSE operands for the result type. With FNumWhen = 2 the simple form
// skips 0, 1 and 3 and counts 2, 4 and 5; the searched form skips 0 and 2 and counts 1, 3 and 4.
// This must match the index steps in GetDataValue.
bool TDVEExprNodeCase::IsSkippedForResultType(int32_t index) {
  if (FSimpleForm) return index == 0 || (index % 2 == 1 && index <= 2 * FNumWhen - 1);
  return index % 2 == 0 && index < 2 * FNumWhen;
}

// The form and the WHEN count passed here are placeholders that Assign overwrites.
std::unique_ptr<TDVEExprNode> TDVEExprNodeCase::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  return std::make_unique<TDVEExprNodeCase>(parentExpr, false, 0, std::vector<std::unique_ptr<TDVEExprNode>>{});
}

// The form and the count must travel with the children, as the same list means something else
// under another form or count.
void TDVEExprNodeCase::Assign(const TDVEExprNode* source) {
  TDVEExprNodeVarcharResultFunction::Assign(source);
  const auto* from = static_cast<const TDVEExprNodeCase*>(source);
  FSimpleForm = from->FSimpleForm;
  FNumWhen = from->FNumWhen;
}

// ---- ISNULL ---------------------------------------------------------------

TDVEExprNodeIsNullFunction::TDVEExprNodeIsNullFunction(TDVEExpression* parentExpr, TDVEDataOperator op,
                                                       std::unique_ptr<TDVEExprNode> node1,
                                                       std::unique_ptr<TDVEExprNode> node2)
    : TDVEExprNode(parentExpr, op, std::move(node1), std::move(node2), nullptr, true, false) {}

// With one operand this is a null test that gives a boolean. With two it returns the first
// operand, or the second when the first is null.
TDVEVariant& TDVEExprNodeIsNullFunction::GetDataValue() {
  if (ChildrenCount() == 1) {
    const bool isNull = Child(0)->GetDataValue().IsNull();
    Value->Clear(bftLogical);
    Value->SetAsBoolean(isNull);
    return *Value;
  }
  if (ChildrenCount() != 2) return *Value;
  Value->Assign(&Child(0)->GetDataValue(), true, false);
  if (!Value->IsNull()) return *Value;
  // Types are looked up only once a null has to be replaced, and are then remembered for later
  // rows. Incompatible operands therefore raise no error here while the first one has a value.
  if (FType1 == aftUnknown) FType1 = Child(0)->GetDataType();
  if (FType2 == aftUnknown) FType2 = Child(1)->GetDataType();
  // An untyped NULL (the literal) takes the replacement as it is.
  if (FType1 == aftUnknown) {
    Value->Assign(&Child(1)->GetDataValue(), false, false);
    return *Value;
  }
  // Different types are accepted only if both are scalar; the replacement is then cast to the
  // first type. Any other mix cannot be converted and is refused.
  if (FType1 != FType2 && !(IsScalarAdvancedFieldType(FType1) && IsScalarAdvancedFieldType(FType2)))
    throw EDVEException(11600, u"Types mismatches in SQL function %s: %d, %d",
                        {u"ISNULL", static_cast<int32_t>(FType1), static_cast<int32_t>(FType2)});
  Value->Assign(&Child(1)->GetDataValue(), false, false);
  // The cast keeps the result in the first operand's type whichever operand supplied it.
  Value->Cast(AdvancedFieldTypeToBaseFieldType(FType1));
  return *Value;
}

TDVEAdvancedFieldType TDVEExprNodeIsNullFunction::GetDataType() {
  if (ChildrenCount() == 1) return aftBoolean;
  if (ChildrenCount() == 2) return TDVEExprNode::GetDataType();
  return aftUnknown;
}

// Either operand may become the result, so the larger size is declared. Sizes 10 and 25 give 25.
int32_t TDVEExprNodeIsNullFunction::GetDataSize() {
  if (ChildrenCount() != 2) return 0;
  return std::max(Child(0)->GetDataSize(), Child(1)->GetDataSize());
}

// The null test itself yields true or false, and the two operand form can be null only where its
// replacement can.
bool TDVEExprNodeIsNullFunction::HasNullValues() {
  return ChildrenCount() == 2 && Child(1)->HasNullValues();
}

std::unique_ptr<TDVEExprNode> TDVEExprNodeIsNullFunction::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  return std::make_unique<TDVEExprNodeIsNullFunction>(parentExpr, doISNULLFUNCTION, nullptr, nullptr);
}

void TDVEExprNodeIsNullFunction::Assign(const TDVEExprNode* source) {
  TDVEExprNode::Assign(source);
  const auto* from = static_cast<const TDVEExprNodeIsNullFunction*>(source);
  FType1 = from->FType1;
  FType2 = from->FType2;
}

// ---- NULLIF ---------------------------------------------------------------

TDVEExprNodeNullIfFunction::TDVEExprNodeNullIfFunction(TDVEExpression* parentExpr, TDVEDataOperator op,
                                                       std::unique_ptr<TDVEExprNode> node1,
                                                       std::unique_ptr<TDVEExprNode> node2)
    : TDVEExprNode(parentExpr, op, std::move(node1), std::move(node2), nullptr, true, false) {}

// Copies the first operand and turns the copy into a null if it equals the second. Working on a
// copy leaves the operand's own value as it was.
TDVEVariant& TDVEExprNodeNullIfFunction::GetDataValue() {
  if (ChildrenCount() != 2) return *Value;
  Value->Assign(&Child(0)->GetDataValue(), true, false);
  if (Value->Compare(Child(1)->GetDataValue(), {.CaseInsensitive = FCaseInsensitive, .PartialKey = FPartialKey}) ==
      cmprEqual)
    Value->Clear(Value->DataType());
  return *Value;
}

// The result is the first operand or a null of its type, so the second has no part in the declared
// type or size.
TDVEAdvancedFieldType TDVEExprNodeNullIfFunction::GetDataType() {
  return ChildrenCount() > 0 ? Child(0)->GetDataType() : aftUnknown;
}

int32_t TDVEExprNodeNullIfFunction::GetDataSize() {
  return ChildrenCount() > 0 ? Child(0)->GetDataSize() : 0;
}

bool TDVEExprNodeNullIfFunction::HasNullValues() {
  return ChildrenCount() > 0 && Child(0)->HasNullValues();
}

std::unique_ptr<TDVEExprNode> TDVEExprNodeNullIfFunction::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  return std::make_unique<TDVEExprNodeNullIfFunction>(parentExpr, doNULLIFFUNCTION, nullptr, nullptr);
}

// ---- TOBLOB ---------------------------------------------------------------

TDVEExprNodeBLOBFunction::TDVEExprNodeBLOBFunction(TDVEExpression* parentExpr, TDVEDataOperator op,
                                                   const std::string& blobValue, TDVEBLOBValueFormat blobValueFormat)
    : TDVEExprNode(parentExpr, op, false, false) {
  // Gives the value its BLOB type at once, so the early return for a missing buffer below leaves a
  // typed value behind.
  Value->Clear(bftBlob);
  // The cast gives both arms of the conditional the common base type. A format other than bvfHEX
  // is read as Base64.
  const TCrypFormat& format =
      blobValueFormat == bvfHEX ? static_cast<const TCrypFormat&>(TFormat_HEX::Instance()) : TFormat_MIME64::Instance();
  // Builds the exception without throwing it, so that a failed check and a failed decoding report
  // the same error with the literal and its format.
  const auto fail = [&] {
    return EDVEException(11344, u"Error - cannot convert BLOB value \"%s\", format = %d",
                         {platform::AnsiToWide(blobValue), static_cast<int32_t>(blobValueFormat)});
  };
  // The Base64 decoder passes over foreign characters; a literal holding
  // any is refused rather than read as other bytes.
  if (!blobValue.empty() && !format.IsValid(blobValue)) throw fail();
  uint8_t* buffer = nullptr;
  try {
    const std::u16string text = platform::AnsiToWide(blobValue);
    buffer = blobValueFormat == bvfHEX ? DVEDecodeHexToNewBuffer(text) : DVEDecodeMIME64ToNewBuffer(text);
  } catch (...) {
    throw fail();
  }
  if (!buffer) return;
  // The decoders return only a pointer, so the length is asked from the memory manager that holds
  // the buffer.
  const auto size = static_cast<int32_t>(DVEMemoryManager().GetMemoryBufferSize(buffer));
  Value->SetData(buffer, size, bftBlob, false, true);
}

// The literal was decoded in the constructor, so evaluating it for each row costs no more than
// this check.
TDVEVariant& TDVEExprNodeBLOBFunction::GetDataValue() {
  if (Operator != doTOBLOB) throw EDVEException(11343, u"Unknown operator: '%s'", {GetOperatorName(Operator)});
  return *Value;
}

std::unique_ptr<TDVEExprNode> TDVEExprNodeBLOBFunction::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  return std::make_unique<TDVEExprNodeBLOBFunction>(parentExpr, doTOBLOB, std::string(), bvfMIME64);
}

}  // namespace dve

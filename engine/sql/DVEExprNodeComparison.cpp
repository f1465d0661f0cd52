// Comparison nodes: the comparison with the engine's type, collation and
// NULL rules, and the services the optimiser asks of a comparison.
#include <algorithm>
#include <cstring>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEVariantCompare.h"
#include "engine/foundation/DVEVariantConvert.h"
#include "engine/sql/DVEExprNodes.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

// Compares two operands under the engine's NULL, case and partial-key options, and answers what
// index selection needs to know about a comparison. FNode1 and FNode2 point into Children without
// owning them, so OrderOperands must run after each change of the children. Evaluation goes
// through Compare, which may swap a constant for a kept conversion of it. For an index scan
// CanUseIndex tests whether the comparison fits, and AddAsIndexScanCondition then builds the key
// record and the condition.
void DVERaiseUnknownComparison(TDVEDataOperator op) {
  throw EDVEException(12383, u"Unknown operator: '%s'", {GetOperatorName(op)});
}

// The base stores the children first; only then can OrderOperands find them. Value is made a
// boolean at once, so that it has its type before the first evaluation.
TDVEExprNodeComparison::TDVEExprNodeComparison(TDVEExpression* parentExpr, TDVEDataOperator op,
                                               std::unique_ptr<TDVEExprNode> node1, std::unique_ptr<TDVEExprNode> node2,
                                               TDVECompareOptions options)
    : TDVEExprNode(parentExpr, op, std::move(node1), std::move(node2), nullptr, options.CaseInsensitive,
                   options.PartialKey),
      F3ValueLogic(options.TrueFalseNullLogic) {
  OrderOperands();
  Value->SetAsBoolean(false);
}

// Sets the operand pointers anew from Children, whose order stays as written. For 5 = col, FNode1
// is the column and FNode2 the constant. Only an equality may be turned round, because for the
// other operators the side matters: 5 < col keeps 5 in FNode1.
void TDVEExprNodeComparison::OrderOperands() {
  TDVEExprNode* first = ChildrenCount() > 0 ? Child(0) : nullptr;
  TDVEExprNode* second = ChildrenCount() > 1 ? Child(1) : nullptr;
  // An equality keeps a field operand in FNode1 when it has one.
  if (Operator == doEQ && !dynamic_cast<TDVEExprNodeField*>(first)) std::swap(first, second);
  // An equality with a single operand that is no field has just moved it to the second place. This
  // brings it back, so FNode1 is null only when there are no operands.
  if (!first) std::swap(first, second);
  FNode1 = first;
  FNode2 = second;
}

namespace {

// A plain text (not a BLOB) with data.
bool IsPlainText(const TDVEVariant& v) {
  return !v.IsNull() && !v.IsBlob() && IsStringBaseFieldType(v.DataType()) && !IsBLOBBaseFieldType(v.DataType());
}

// Whether a value of type t enters a comparison in the common type as its
// own bytes (TDVEVariant::Compare converts only the other ones).
bool EntersUnconverted(TDVEBaseFieldType t, TDVEBaseFieldType common) {
  return t == common || DVEIsSameStringKind(t, common);
}

}  // namespace

// Returns the constant as text in the other operand's type, or null when the caller should compare
// the original. The conversion is reused as long as both types and the constant's bytes are the
// same, so a changed constant is noticed without any notice from outside. The pointer refers to
// FValue and its content changes with the next conversion.
const TDVEVariant* TDVEKeptTextConversion::Converted(const TDVEVariant& constant, const TDVEVariant& other,
                                                     bool constantLeft) {
  if (!IsPlainText(constant) || !IsPlainText(other)) return nullptr;
  const TDVEBaseFieldType from = constant.DataType();
  const TDVEBaseFieldType to = other.DataType();
  // Texts of the same width need no conversion here.
  if (IsWideStringBaseFieldType(from) == IsWideStringBaseFieldType(to)) return nullptr;
  const auto* bytes = constant.PData();
  const auto size = static_cast<size_t>(std::max(constant.DataSize(), 0));
  // The size is compared before the bytes, so memcmp never reads past the stored copy, and an
  // empty text skips it.
  if (FMade && FFromType == from && FToType == to && FFrom.size() == size &&
      (size == 0 || std::memcmp(FFrom.data(), bytes, size) == 0))
    return &FValue;
  // The common type is asked for in the order in which the operands stand in the comparison, so
  // that it is the type the comparison itself would choose.
  const TDVEBaseFieldType common = constantLeft ? GetCommonBaseFieldType(from, to) : GetCommonBaseFieldType(to, from);
  // Only where the constant is what the comparison converts.
  if (common == bftUnknown || !EntersUnconverted(to, common) || EntersUnconverted(from, common)) return nullptr;
  // The kept value is invalid from here until all its parts are set. If the conversion fails
  // midway, the next call does not find an old key beside a half-changed value.
  FMade = false;
  int32_t convertedSize = 0;
  // The same conversion the comparison makes of the constant; its bytes
  // take the other operand's type, of the same width, so that they enter
  // the comparison as they are.
  const TDVEMemoryBlock converted =
      TDVEMemoryBlock::Adopt(DVEConvertValue(bytes, constant.DataSize(), from, common, convertedSize));
  // A value without bytes would read as NULL: the comparison converts it.
  if (convertedSize <= 0) return nullptr;
  FValue.SetData(converted.data(), convertedSize, to, true, false);
  // The source bytes and both types form the key tested at the top, and FMade is set last, when
  // value and key belong together.
  FFrom.assign(bytes, bytes + size);
  FFromType = from;
  FToType = to;
  FMade = true;
  return &FValue;
}

// The one evaluation path behind both GetDataValue and GetBooleanValue. The two NULL tests come
// before the check of FNode2, because they have only one operand.
bool TDVEExprNodeComparison::Compare() {
  if (!FNode1) throw EDVEException(12384, u"Nil pointer occured");
  if (Operator == doISNULL) return FNode1->GetDataValue().IsNull();
  if (Operator == doISNOTNULL) return !FNode1->GetDataValue().IsNull();
  if (!FNode2) throw EDVEException(12384, u"Nil pointer occured");
  const TDVEVariant* l = &FNode1->GetDataValue();
  const TDVEVariant* r = &FNode2->GetDataValue();
  // Row after row a text column meets a constant of the other width: the
  // constant is converted once, not for every row.
  if (l->DataType() != r->DataType() && IsStringBaseFieldType(l->DataType()) && IsStringBaseFieldType(r->DataType())) {
    // The right operand is tried first, so with two constants only the right one can be replaced.
    // The last argument tells on which side the constant stands. Without a kept conversion l and r
    // stay as they were.
    if (dynamic_cast<TDVEExprNodeConst*>(FNode2)) {
      if (const TDVEVariant* kept = FKeptConstant.Converted(*r, *l, false)) r = kept;
    } else if (dynamic_cast<TDVEExprNodeConst*>(FNode1)) {
      if (const TDVEVariant* kept = FKeptConstant.Converted(*l, *r, true)) l = kept;
    }
  }
  const TDVECompareResult state = l->Compare(
      *r, {.TrueFalseNullLogic = F3ValueLogic, .CaseInsensitive = FCaseInsensitive, .PartialKey = FPartialKey});
  // Two-valued logic: NULL is below every value and equals NULL.
  const TDVECompareResult s = F3ValueLogic ? state : DVEFoldNullCompareResult(state);
  return DVECompareResultSatisfies(Operator, s);
}

// The result is a definite true or false, even when an operand is NULL under three-valued logic.
TDVEVariant& TDVEExprNodeComparison::GetDataValue() {
  Value->SetAsBoolean(Compare());
  return *Value;
}

bool TDVEExprNodeComparison::GetBooleanValue() {
  return Compare();
}

// Turns a wide constant beside an ANSI column into ANSI text, so that the comparison runs in the
// column's width. The constant node is changed in place. Nothing happens unless one operand is a
// field and another a constant.
void TDVEExprNodeComparison::AdjustConstTypes() {
  TDVEExprNodeField* field = nullptr;
  TDVEExprNodeConst* constant = nullptr;
  for (auto& c : Children) {
    if (auto* f = dynamic_cast<TDVEExprNodeField*>(c.get())) field = f;
    if (auto* k = dynamic_cast<TDVEExprNodeConst*>(c.get())) constant = k;
  }
  if (!field || !constant) return;
  const TDVEAdvancedFieldType ft = field->GetDataType();
  const TDVEAdvancedFieldType ct = constant->GetDataType();
  if ((ft == aftChar || ft == aftString) && (ct == aftWideChar || ct == aftWideString || ct == aftWideMemo))
    constant->Value->Cast(bftVarchar);
}

// Finds the field on either side. If both operands are fields, the later one is returned, so
// callers that need a field beside a constant also ask ConstOperand.
TDVEExprNodeField* TDVEExprNodeComparison::FieldOperand() const {
  TDVEExprNodeField* field = nullptr;
  for (auto& c : Children)
    if (auto* f = dynamic_cast<TDVEExprNodeField*>(c.get())) field = f;
  return field;
}

TDVEExprNode* TDVEExprNodeComparison::ConstOperand() const {
  TDVEExprNode* constant = nullptr;
  for (auto& c : Children)
    if (dynamic_cast<TDVEExprNodeConst*>(c.get())) constant = c.get();
  return constant;
}

// True when a field meets a NULL constant under three-valued logic. With two-valued logic NULL is
// an ordinary lowest value, so the answer is then false.
bool TDVEExprNodeComparison::ComparesWithNull() const {
  TDVEExprNode* constant = ConstOperand();
  return F3ValueLogic && FieldOperand() && constant && constant->GetDataValue().IsNull();
}

// Tells whether one key bound on the first index column can stand for this comparison. That needs
// a field and a constant, one of the five ordering operators and no partial key.
bool TDVEExprNodeComparison::CanUseIndex(const TDVEIndexDef& indexDef) const {
  const TDVEExprNodeField* field = FieldOperand();
  if (!field || !ConstOperand()) return false;
  if (FPartialKey) return false;
  // A NULL bound would be read as the lowest key; such a comparison holds
  // for no row (IsIncompatible).
  if (ComparesWithNull()) return false;
  if (Operator != doEQ && Operator != doGT && Operator != doLT && Operator != doGE && Operator != doLE) return false;
  if (indexDef.ColumnCount() == 0) return false;
  const TDVEIndexColumn& column = indexDef.GetIndexColumn(0);
  // A text index is sorted by its own case rule. With a different rule in the comparison, texts it
  // holds equal, such as 'a' and 'A', could lie apart in the index, and a single range would miss
  // rows.
  if (IsStringBaseFieldType(field->BaseFieldType()) && column.CaseInsensitive != FCaseInsensitive) return false;
  // The column is matched by the checksum of its name and by the name itself.
  return field->NamesField(DVECalcWideStringCRC(column.FieldName(), true), column.FieldName());
}

// Adds a scan condition with a key record that holds the constant in the field's place, and
// records which node it came from. It expects a comparison that CanUseIndex has accepted; a
// missing operand, cursor or index column raises an error.
void TDVEExprNodeComparison::AddAsIndexScanCondition(TDVEScanSearchConditionArray& scanConditions,
                                                     const TDVEIndexDef& indexDef,
                                                     TDVEExtractedConditionsInfo& extractedConditionsInfo,
                                                     TDVEIndexScanExpression* expression) {
  TDVEExprNodeField* field = FieldOperand();
  TDVEExprNode* constant = ConstOperand();
  if (!field || !constant) throw EDVEException(20055, u"Pointer is nil");
  TDVECursor* cursor = field->Cursor();
  if (!cursor) throw EDVEException(20054, u"Pointer is nil");
  if (indexDef.ColumnCount() == 0) throw EDVEException(20057, u"Invalid index for search");

  // Read with the field on the left.
  TDVEDataOperator op = Operator;
  // The original child order counts here. For 5 < col the field is child 1 and the operator
  // becomes greater, as col > 5 says the same. An equality reads the same both ways and needs no
  // change.
  if (ChildrenCount() > 1 && Child(1) == field) {
    if (op == doGT)
      op = doLT;
    else if (op == doLT)
      op = doGT;
    else if (op == doGE)
      op = doLE;
    else if (op == doLE)
      op = doGE;
  }
  // In a descending index the larger values come first, so the direction is turned once more: col
  // > 5 becomes scLower there and scGreater in an ascending index.
  const bool descending = indexDef.GetIndexColumn(0).Descending;
  TDVEScanSearchCondition condition;
  switch (op) {
    case doEQ:
      condition.Condition = scEqual;
      break;
    case doGT:
      condition.Condition = descending ? scLower : scGreater;
      break;
    case doLT:
      condition.Condition = descending ? scGreater : scLower;
      break;
    case doGE:
      condition.Condition = descending ? scLowerEqual : scGreaterEqual;
      break;
    case doLE:
      condition.Condition = descending ? scGreaterEqual : scLowerEqual;
      break;
    default:
      throw EDVEException(12383, u"Unknown operator: '%s'", {GetOperatorName(Operator)});
  }

  // The cursor allocates the buffer and must also free it. The guard is set up straight after, so
  // that an error in any later step does not leak it.
  uint8_t* key = cursor->AllocateRecordBuffer();
  platform::TOnFailure onFailure([&] {
    // The key buffer has no owner yet; the error passes on.
    if (!scanConditions.Items.empty() && scanConditions.Items.back()->KeyRecordBuffer == key)
      scanConditions.Items.pop_back();
    // Freed only after the condition that refers to it has been removed, so the list is not left
    // with a pointer to a released buffer.
    cursor->FreeRecordBuffer(key);
  });
  // All bits of the null bitmap are set before the one compared field is stored; the other fields
  // of the record get no value.
  std::memset(key, 0xFF, static_cast<size_t>(cursor->FieldDefs->NullBitmapSize()));
  // The cursor casts what it stores: the constant keeps its own value.
  TDVEVariant keyValue;
  keyValue.Assign(&constant->GetDataValue(), true, false);
  cursor->SetFieldValue(keyValue, field->FieldNo(), true, key);
  condition.KeyRecordBuffer = key;
  condition.KeyFieldCount = 1;
  condition.IndexID = indexDef.ObjectID;
  condition.Expression = nullptr;
  scanConditions.AddCondition(condition);
  auto info = std::make_unique<TDVEExtractedConditionInfo>();
  // The info and the scan condition refer to the same buffer, so it must not be freed through
  // both.
  info->KeyRecordBuffer = key;
  info->Node = this;
  info->Expression = expression;
  extractedConditionsInfo.push_back(std::move(info));
}

// True when the comparison can hold for no row: an ordering comparison with a NULL constant under
// three-valued logic, or an equality with a text longer than the column. False only means that
// neither was found.
bool TDVEExprNodeComparison::IsIncompatible() {
  if (ChildrenCount() != 2) return false;
  const bool ordering =
      Operator == doEQ || Operator == doGT || Operator == doLT || Operator == doGE || Operator == doLE;
  if (ordering && ComparesWithNull()) return true;
  // The length rule is valid for equality only, since a column value can still be lower or greater
  // than a longer text.
  if (Operator != doEQ) return false;
  TDVEExprNodeField* field = dynamic_cast<TDVEExprNodeField*>(Child(0));
  TDVEExprNode* constant = Child(1);
  // The field may stand on either side, so the second child is tried when the first is no field.
  if (!field) {
    field = dynamic_cast<TDVEExprNodeField*>(Child(1));
    constant = Child(0);
  }
  if (!field || !dynamic_cast<TDVEExprNodeConst*>(constant)) return false;
  // Large texts have no length limit.
  const TDVEBaseFieldType t = field->BaseFieldType();
  if (!IsStringBaseFieldType(t) || IsBLOBBaseFieldType(t)) return false;
  const TDVEVariant& v = constant->GetDataValue();
  // Reached with a NULL constant only under two-valued logic, where it may equal a NULL in the
  // column and so is not ruled out by length.
  if (v.IsNull()) return false;
  // A column of size 3 cannot equal 'abcd', as 3 < 4; a text of exactly 3 characters is still
  // possible.
  return field->ColumnSize() < v.StrLen();
}

// Accepts only an equality of two fields, one found in each of the two sides; a null side finds
// nothing.
bool TDVEExprNodeComparison::IsJoinCondition(TDVEAO* ao1, TDVEAO* ao2) {
  if (Operator != doEQ || ChildrenCount() != 2) return false;
  auto* f1 = dynamic_cast<TDVEExprNodeField*>(Child(0));
  auto* f2 = dynamic_cast<TDVEExprNodeField*>(Child(1));
  if (!f1 || !f2) return false;
  auto in = [](TDVEAO* ao, TDVEExprNodeField* f) {
    if (!ao) return false;
    TDVEIntegerArray found(0, 10, 100);
    f->FindIn(*ao, true, &found, false);
    return found.ItemCount > 0;
  };
  // One field on each side: an equality of two columns of one side is that
  // side's filter, no join column pair.
  const bool left1 = in(ao1, f1), right1 = in(ao2, f1), left2 = in(ao1, f2), right2 = in(ao2, f2);
  // The fields may be written in either order, so a.id = b.id and b.id = a.id both count.
  return (left1 && right2) || (right1 && left2);
}

bool TDVEExprNodeComparison::ExtractAllExternalFieldNodes(TDVEExternalFieldNodes& nodes, TDVEAO* ao) {
  const bool found = TDVEExprNode::ExtractAllExternalFieldNodes(nodes, ao);
  // The base may have moved a field out of Children and put a constant in its slot. FNode1 or
  // FNode2 would then still point to the moved field, and Compare would go on reading that instead
  // of the constant.
  if (found) OrderOperands();
  return found;
}

// Looks only at FNode1, which is enough for an equality because OrderOperands puts a field there
// when there is one. The base calls this only for doEQ nodes. The field is matched by the checksum
// of its name alone.
TDVEExprNode* TDVEExprNodeComparison::FindComaprisonEQWithField(uint32_t fieldNameCRC, TDVEExprNode*& node1,
                                                                TDVEExprNode*& node2) {
  auto* field = dynamic_cast<TDVEExprNodeField*>(FNode1);
  if (!field || field->FieldNameCRC() != fieldNameCRC) return nullptr;
  node1 = FNode1;
  node2 = FNode2;
  return this;
}

// Built without operands, so both node pointers are null until Assign copies the children. Compare
// must not run before that.
std::unique_ptr<TDVEExprNode> TDVEExprNodeComparison::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  return std::make_unique<TDVEExprNodeComparison>(
      parentExpr, Operator, nullptr, nullptr, TDVECompareOptions{.TrueFalseNullLogic = true, .CaseInsensitive = true});
}

void TDVEExprNodeComparison::Assign(const TDVEExprNode* source) {
  TDVEExprNode::Assign(source);
  // The cast needs no check of its own, because the base Assign has already thrown if the class
  // names differ.
  const auto& s = static_cast<const TDVEExprNodeComparison&>(*source);
  F3ValueLogic = s.F3ValueLogic;
  FCaseInsensitive = s.FCaseInsensitive;
  // The base has destroyed the old children, so both pointers must be set to the new ones before
  // the node is used again.
  OrderOperands();
}

}  // namespace dve

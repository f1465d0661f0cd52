// The expression node base: construction, the default operations, types
// and sizes, copying, and the node description.
#include <cstdio>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEVariantConvert.h"
#include "engine/sql/DVEExprNodes.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

// Node values live in the engine's memory manager: the unit holds it.
void StartExpressions() {
  DVEAcquireMemoryManager();
}
void StopExpressions() {
  // Pairs with the acquire in StartExpressions, so the two functions must stay registered
  // together.
  DVEReleaseMemoryManager();
}
// Both functions are handed over by a static object; nothing else here calls them.
const TDVEUnitRegistration kExpressionsUnit(uoExpressions, "DVEExpressions", &StartExpressions, &StopExpressions);

}  // namespace

std::u16string GetOperatorName(TDVEDataOperator op) {
  // The bound is checked before the name table is indexed, so that a code past its end gives a
  // readable word in an error message rather than a read outside the table.
  if (op >= kDVEDataOperatorCount) return u"unknown";
  return std::u16string(DVEDataOperatorNames[op]);
}

// The other constructors delegate to this one, so a new node has a Value from the start, of
// unknown type.
TDVEExprNode::TDVEExprNode(TDVEExpression* parentExpr, bool caseInsensitive, bool partialKey)
    : Value(std::make_unique<TDVEVariant>(bftUnknown)),
      FCaseInsensitive(caseInsensitive),
      FPartialKey(partialKey),
      LParentExpr(parentExpr) {}

TDVEExprNode::TDVEExprNode(TDVEExpression* parentExpr, TDVEDataOperator op, bool caseInsensitive, bool partialKey)
    : TDVEExprNode(parentExpr, caseInsensitive, partialKey) {
  Operator = op;
}

// Null nodes are dropped and the rest move up. With node1 null and node2 given, node2 becomes
// child 0, so an index tells the position among the stored children and not the argument it came
// from.
TDVEExprNode::TDVEExprNode(TDVEExpression* parentExpr, TDVEDataOperator op, std::unique_ptr<TDVEExprNode> node1,
                           std::unique_ptr<TDVEExprNode> node2, std::unique_ptr<TDVEExprNode> node3,
                           bool caseInsensitive, bool partialKey)
    : TDVEExprNode(parentExpr, op, caseInsensitive, partialKey) {
  for (auto* node : {&node1, &node2, &node3})
    if (*node) Children.push_back(std::move(*node));
}

TDVEExprNode::~TDVEExprNode() = default;

// Name and checksum are set together, so the checksum always belongs to the stored name; a change
// to one must change the other.
void TDVEExprNode::SetParameter(const std::u16string& name) {
  FIsParameter = true;
  FParamName = name;
  FParamCRC = DVECalcWideStringCRC(name, true);
}

// Rebinds the whole subtree, since each node holds its own pointer to the expression. The pointer
// is not owned.
void TDVEExprNode::SetParentExprOfTree(TDVEExpression* parentExpr) {
  LParentExpr = parentExpr;
  for (auto& c : Children)
    if (c) c->SetParentExprOfTree(parentExpr);
}

// The base only passes the call down. The comparison node overrides it to change a constant beside
// a field.
void TDVEExprNode::AdjustConstTypes() {
  for (auto& c : Children) c->AdjustConstTypes();
}

// True only if no child objects, so a node without children answers true here.
bool TDVEExprNode::IsAssignedToSourceDataset(TDVEAO* ao) {
  for (auto& c : Children)
    if (c && !c->IsAssignedToSourceDataset(ao)) return false;
  return true;
}

// One linked child is enough, and a node without children answers false.
bool TDVEExprNode::IsFieldLinkedToAO(TDVEAO* ao) {
  for (auto& c : Children)
    if (c && c->IsFieldLinkedToAO(ao)) return true;
  return false;
}

// A condition needs a plain yes or no, so NULL counts as false here, whereas GetDataValue keeps
// the two apart.
bool TDVEExprNode::GetBooleanValue() {
  if (GetDataValue().IsNull()) return false;
  return GetDataValue().AsBoolean();
}

// One aggregate anywhere below makes the whole expression aggregated, as each level asks its
// children in turn.
bool TDVEExprNode::IsAggregated() {
  for (auto& c : Children)
    if (c && c->IsAggregated()) return true;
  return false;
}

bool TDVEExprNode::IsCountAll() {
  for (auto& c : Children)
    if (c && c->IsCountAll()) return true;
  return false;
}

void TDVEExprNode::Init() {
  for (auto& c : Children)
    if (c) c->Init();
}

// Only passes the increment down; a node that gathers rows has to override this.
void TDVEExprNode::Accumulate(int32_t increment) {
  for (auto& c : Children)
    if (c) c->Accumulate(increment);
}

void TDVEExprNode::AssignAO(TDVEAO* ao) {
  for (auto& c : Children) c->AssignAO(ao);
}

// A null cursor leaves the case flag of the node alone but is still passed to the children. A
// given cursor replaces the flag on each node it reaches, whatever the node was built with.
void TDVEExprNode::AssignCursor(TDVECursor* cursor) {
  if (cursor) FCaseInsensitive = cursor->CaseInsensitive;
  for (auto& c : Children) c->AssignCursor(cursor);
}

void TDVEExprNode::AssignCursorBuffer(uint8_t* buffer) {
  for (auto& c : Children) c->AssignCursorBuffer(buffer);
}

// The first child that refuses ends the walk. The list can by then hold field numbers from earlier
// children, so it is complete only when the result is true.
bool TDVEExprNode::CollectBufferFields(std::vector<int32_t>& fieldNos) const {
  for (const auto& c : Children)
    if (c && !c->CollectBufferFields(fieldNos)) return false;
  return true;
}

// Folds the children's types from left to right: with three children the common type of the first
// two is combined with the third. A node without children has no type to offer and answers
// unknown.
TDVEAdvancedFieldType TDVEExprNode::GetDataType() {
  if (Children.empty()) return aftUnknown;
  TDVEAdvancedFieldType t = Children[0]->GetDataType();
  for (size_t i = 1; i < Children.size(); ++i) t = GetCommonAdvancedFieldType(t, Children[i]->GetDataType());
  return t;
}

namespace {

// Gives the text size for HEX without its prefix. Text takes two digits for each byte and two more
// places, so a size of 20 gives 42; an unknown size gives 1024. Integers take two digits for each
// byte and one more place: 3, 5, 9 and 17 for 1, 2, 4 and 8 bytes.
int32_t HexSize(TDVEExprNode& first) {
  switch (first.GetDataType()) {
    case aftChar:
    case aftString:
    case aftWideString:
    case aftMemo:
    case aftFormattedMemo:
    case aftWideMemo: {
      const int32_t size = first.GetDataSize();
      return size <= 0 ? 1024 : size * 2 + 2;
    }
    case aftShortint:
    case aftByte:
    case aftAutoIncShortint:
    case aftAutoIncByte:
      return 3;
    case aftSmallint:
    case aftWord:
    case aftAutoIncSmallint:
    case aftAutoIncWord:
      return 5;
    case aftInteger:
    case aftCardinal:
    case aftAutoInc:
    case aftAutoIncInteger:
    case aftAutoIncCardinal:
      return 9;
    case aftLargeint:
    case aftAutoIncLargeint:
      return 17;
    default:
      return 0;
  }
}

}  // namespace

// A type is final only when this node and the whole tree below it have one, so a single child of
// unknown type is enough to answer false.
bool TDVEExprNode::IsDataTypeFinal() {
  if (GetDataType() == aftUnknown) return false;
  for (auto& c : Children)
    if (c && !c->IsDataTypeFinal()) return false;
  return true;
}

// Only text results have a size; other types give 0. The size is an estimate made from the
// children's types and declared sizes, not from the value a row gives.
int32_t TDVEExprNode::GetDataSize() {
  const TDVEBaseFieldType t = AdvancedFieldTypeToBaseFieldType(GetDataType());
  if (!IsStringBaseFieldType(t)) return 0;
  switch (Operator) {
    case doGROUP_CONCAT:
      return 1024;
    case doADD:
    case doCONCAT:
    case doMIN:
    case doMAX:
    case doCAST: {
      int32_t size = 0;
      for (auto& c : Children) {
        // For a varying-length result each child counts 1024 whatever its own size, so two
        // children give 2048. Otherwise the child's size is used, with 1024 when it has none:
        // sizes 20 and 0 add up to 1044.
        int32_t s = IsVarcharBaseFieldType(t) ? 1024 : c->GetDataSize();
        if (s <= 0) s = 1024;
        size += s;
      }
      return size;
    }
    case doHEX: {
      if (Children.empty()) return 0;
      int32_t size = HexSize(*Children[0]);
      // The format operand is evaluated here, while the size is worked out. Format 2 adds two
      // places for its prefix and format 1 adds one, so an Integer with format 2 needs 9 + 2 = 11.
      // The numbers must match those the arithmetic node uses for HEX.
      if (Children.size() == 2) {
        TDVEVariant& format = Children[1]->GetDataValue();
        if (!format.IsNull()) {
          const int32_t f = format.AsInteger();
          if (f == 2) size += 2;
          if (f == 1) size += 1;
        }
      }
      return size;
    }
    default:
      return 0;
  }
}

bool TDVEExprNode::CanBeAssigned(TDVEAO* ao) {
  for (auto& c : Children)
    if (!c->CanBeAssigned(ao)) return false;
  return true;
}

// The answer for a node that does not compare two fields; the comparison node overrides it.
bool TDVEExprNode::IsJoinCondition(TDVEAO*, TDVEAO*) {
  return false;
}

void TDVEExprNode::ReplacePseudonyms(std::span<const TDVESelectListItem> selectList) {
  for (auto& c : Children) c->ReplacePseudonyms(selectList);
}

void TDVEExprNode::ExtractAllParameterNodes(std::vector<TDVEExprNode*>& nodeList) {
  for (auto& c : Children) c->ExtractAllParameterNodes(nodeList);
}

// Swaps external field nodes for constants, so that the caller can fill in values in their place.
// A node cannot replace itself, because its parent owns the slot; it is therefore named in
// nodes.Pending and replaced one level up. The result tells whether a field was found anywhere
// below, also when a deeper level made the swap.
bool TDVEExprNode::ExtractAllExternalFieldNodes(TDVEExternalFieldNodes& nodes, TDVEAO* ao) {
  bool found = false;
  for (auto& c : Children) {
    if (!c || !c->ExtractAllExternalFieldNodes(nodes, ao)) continue;
    found = true;
    // A find with a different Pending was already settled further down, so this slot keeps its
    // node.
    if (nodes.Pending != c.get()) continue;
    auto constant = std::make_unique<TDVEExprNodeConst>(c->ParentExpr(), true, false);
    // Both lists grow together, so the constant and the field at one index belong to each other.
    // ConstNodes holds a plain pointer, which stays valid after the move because only the
    // ownership moves into the tree. The field node lives on in FieldNodes.
    nodes.ConstNodes.push_back(constant.get());
    nodes.FieldNodes.push_back(std::move(c));
    c = std::move(constant);
    // Cleared so that no level above takes the swapped node for one still to be replaced.
    nodes.Pending = nullptr;
  }
  return found;
}

void TDVEExprNode::CheckInvalidFieldNames() {
  for (auto& c : Children) c->CheckInvalidFieldNames();
}

// Looks below a result that is not NULL too, since a node such as OR can give true although one
// operand is NULL.
bool TDVEExprNode::HasNullValues() {
  if (GetDataValue().IsNull()) return true;
  for (auto& c : Children)
    if (c->HasNullValues()) return true;
  return false;
}

// Makes this node a deep copy of the source under its own parent expression. Both must be of the
// same class, compared by class name, since derived versions read the source as their own type.
void TDVEExprNode::Assign(const TDVEExprNode* source) {
  if (!source) throw EDVEException(12191, u"Nil pointer occured");
  if (!source->Value) throw EDVEException(12199, u"Nil pointer occured");
  if (std::u16string_view(ClassName()) != source->ClassName())
    throw EDVEException(12192,
                        u"Error in Assign method - invalid source class. Self.ClassName = %s, Source.ClassName = %s",
                        {std::u16string(ClassName()), std::u16string(source->ClassName())});
  // Copy first, so that a failing copy leaves this node as it was.
  std::vector<std::unique_ptr<TDVEExprNode>> children;
  // The copies belong to this node's expression and not to the source's. Empty slots are left out.
  for (auto& c : source->Children)
    if (c) children.push_back(c->MakeCopy(LParentExpr));
  auto value = std::make_unique<TDVEVariant>(bftUnknown);
  value->Assign(source->Value.get(), true, true);
  // The old children are destroyed here, so plain pointers to them in a derived class are stale
  // until that class sets them again, as the comparison node does in its own Assign.
  Clear();
  Children = std::move(children);
  Value = std::move(value);
  Operator = source->Operator;
  FCaseInsensitive = source->FCaseInsensitive;
  FPartialKey = source->FPartialKey;
  FIsParameter = source->FIsParameter;
  FParamCRC = source->FParamCRC;
  FParamName = source->FParamName;
}

void TDVEExprNode::Clear() {
  Children.clear();
}

// Looks only at direct children that are equality comparisons and returns the first that matches;
// it does not go down into a nested AND or OR. node1 and node2 are written only on a match.
TDVEExprNode* TDVEExprNode::FindComaprisonEQWithField(uint32_t fieldNameCRC, TDVEExprNode*& node1,
                                                      TDVEExprNode*& node2) {
  for (auto& c : Children) {
    if (!c || c->Operator != doEQ || !dynamic_cast<TDVEExprNodeComparison*>(c.get())) continue;
    if (TDVEExprNode* found = c->FindComaprisonEQWithField(fieldNameCRC, node1, node2)) return found;
  }
  return nullptr;
}

void TDVEExprNode::UpdateExpressionParams() {
  for (auto& c : Children)
    if (c) c->UpdateExpressionParams();
}

// CreateEmptyCopy gives a blank node of the right class and the virtual Assign fills it, so a
// derived class has to provide both for its own fields to be copied.
std::unique_ptr<TDVEExprNode> TDVEExprNode::MakeCopy(TDVEExpression* parentExpr) const {
  std::unique_ptr<TDVEExprNode> copy = CreateEmptyCopy(parentExpr);
  if (!copy) {
    char identity[17];
    // Only the low 32 bits of the address are printed, so the eight digits and the ending zero fit
    // the buffer.
    std::snprintf(identity, sizeof identity, "%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    throw EDVEException(12193, u"Error in %s object - cannot make a copy of the command. Self = %s",
                        {std::u16string(ClassName()), platform::AnsiToWide(identity)});
  }
  copy->Assign(this);
  return copy;
}

// Accepts a null node, so that it can be used on any slot. Fields show table and column and
// constants their value; an AND with two children ends in its operator name and the count 2.
std::u16string DescribeExprNode(const TDVEExprNode* node) {
  if (!node) return u"nil";
  std::u16string d = node->ClassName();
  if (auto* field = dynamic_cast<const TDVEExprNodeField*>(node))
    return d + u"(" + field->TableName() + u"." + field->FieldName() + u")";
  if (dynamic_cast<const TDVEExprNodeConst*>(node))
    return d + u"(" + platform::AnsiToWide(node->Value->AsString()) + u")";
  const std::string count = std::to_string(node->ChildrenCount());
  return d + u"(" + GetOperatorName(node->Operator) + u"," + std::u16string(count.begin(), count.end()) + u")";
}

}  // namespace dve

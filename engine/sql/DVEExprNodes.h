// Expression nodes: the trees that the engine evaluates for conditions and
// values. A node computes one operator over its operands (its children)
// into its own typed value; leaves read a column of a cursor's record
// buffer or of a relational operator, or hold a constant.
//
// Ownership: a node owns its children and its Value; what GetDataValue
// returns stays valid until the node is evaluated again or destroyed. The
// parent expression, the bound cursor, operator and record buffer and the
// comparison's FNode1/FNode2 are non-owning links.
//
// Evaluation: GetDataValue is three-valued (a result may be NULL);
// GetBooleanValue answers a filter, where NULL counts as false. Nodes are
// used by one thread at a time and take no locks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVEBaseLinks.h"
#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVETypesScanConditions.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/sql/DVERelOperators.h"

namespace dve {

class TDVEExpression;
class TDVETable;

enum TDVEDataOperator : uint8_t {
#define DVE_DATA_OPERATOR(id, name) id,
#include "engine/sql/DVEDataOperators.def"
#undef DVE_DATA_OPERATOR
};

inline constexpr int kDVEDataOperatorCount = doPI + 1;
static_assert(kDVEDataOperatorCount == 109);

// The display name of an operator in messages ("=", "LIKE", "ATAN2"; "unknown"
// for those without one).
inline constexpr std::array<std::u16string_view, kDVEDataOperatorCount> DVEDataOperatorNames = {
#define DVE_DATA_OPERATOR(id, name) name,
#include "engine/sql/DVEDataOperators.def"
#undef DVE_DATA_OPERATOR
};
// The operators' own names ("doEQ" ...), for tools and test scripts.
inline constexpr std::array<std::u16string_view, kDVEDataOperatorCount> DVEDataOperatorIds = {
#define DVE_DATA_OPERATOR(id, name) u"" #id,
#include "engine/sql/DVEDataOperators.def"
#undef DVE_DATA_OPERATOR
};

std::u16string GetOperatorName(TDVEDataOperator op);
// Whether a comparison's result satisfies the comparison operator op (=, <>,
// >, <, >=, <=); 12383 "Unknown operator" for any other.
// (Inline: a scan asks it for every row it tests.)
[[noreturn]] void DVERaiseUnknownComparison(TDVEDataOperator op);
inline bool DVECompareResultSatisfies(TDVEDataOperator op, TDVECompareResult result) {
  switch (op) {
    case doEQ:
      return result == cmprEqual;
    case doNE:
      return result != cmprEqual;
    case doGT:
      return result == cmprGreater;
    case doLT:
      return result == cmprLower;
    case doGE:
      return result == cmprEqual || result == cmprGreater;
    case doLE:
      return result == cmprEqual || result == cmprLower;
    default:
      DVERaiseUnknownComparison(op);
  }
}

class TDVEExprNode;

// What ExtractAllExternalFieldNodes takes out of a tree: the field nodes an
// operator cannot resolve (owned here from then on) and, at the same
// positions, the constants that stand for them in the tree (owned by the
// tree), whose values the caller sets before each evaluation.
struct TDVEExternalFieldNodes {
  std::vector<std::unique_ptr<TDVEExprNode>> FieldNodes;
  std::vector<TDVEExprNode*> ConstNodes;
  // A field node that answered true and waits for its parent to replace
  // it; a field at the root of a tree stays here for its expression.
  TDVEExprNode* Pending = nullptr;
};

class TDVEExprNode : public TDVEExpressionNode {
 public:
  TDVEExprNode(TDVEExpression* parentExpr, bool caseInsensitive, bool partialKey);
  TDVEExprNode(TDVEExpression* parentExpr, TDVEDataOperator op, bool caseInsensitive, bool partialKey);
  // Takes the operands that are not nil, in order.
  TDVEExprNode(TDVEExpression* parentExpr, TDVEDataOperator op, std::unique_ptr<TDVEExprNode> node1,
               std::unique_ptr<TDVEExprNode> node2, std::unique_ptr<TDVEExprNode> node3, bool caseInsensitive,
               bool partialKey);
  ~TDVEExprNode() override;

  // The class name as messages show it.
  virtual const char16_t* ClassName() const = 0;

  // ---- The overridable operations, in their slot order ----
  virtual void AdjustConstTypes();
  virtual bool IsAssignedToSourceDataset(TDVEAO* ao);
  virtual bool IsFieldLinkedToAO(TDVEAO* ao);
  virtual TDVEVariant& GetDataValue() = 0;
  virtual bool GetBooleanValue();
  virtual bool IsAggregated();
  virtual bool IsCountAll();
  virtual void Init();
  virtual void Accumulate(int32_t increment);
  virtual void AssignAO(TDVEAO* ao);
  virtual void AssignCursor(TDVECursor* cursor);
  virtual void AssignCursorBuffer(uint8_t* buffer);
  // Adds the field numbers the subtree reads of the record buffer it was
  // given; false when it cannot tell.
  virtual bool CollectBufferFields(std::vector<int32_t>& fieldNos) const;
  virtual TDVEAdvancedFieldType GetDataType();
  virtual int32_t GetDataSize();
  // Whether the type and size are those the node keeps: every node below
  // knows its type (a column before binding does not).
  virtual bool IsDataTypeFinal();
  virtual int32_t GetPrecision() { return 0; }
  virtual bool CanBeAssigned(TDVEAO* ao);
  virtual bool IsJoinCondition(TDVEAO* ao1, TDVEAO* ao2);
  virtual void ReplacePseudonyms(std::span<const TDVESelectListItem> selectList);
  // Collects the parameter constants of the subtree, depth first; the tree
  // keeps them.
  virtual void ExtractAllParameterNodes(std::vector<TDVEExprNode*>& nodeList);
  // Replaces every field node that ao cannot resolve by a NULL constant;
  // true when the subtree had one.
  virtual bool ExtractAllExternalFieldNodes(TDVEExternalFieldNodes& nodes, TDVEAO* ao);
  virtual void CheckInvalidFieldNames();
  // Evaluates the node: its own value NULL, or that of some descendant.
  virtual bool HasNullValues();
  virtual std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const = 0;
  // Raises 12191 (nil source), 12199 (a source without operands list) and
  // 12192 (a source of another class; the node is left unchanged).
  virtual void Assign(const TDVEExprNode* source);
  virtual void Clear();
  virtual TDVEExprNode* FindComaprisonEQWithField(uint32_t fieldNameCRC, TDVEExprNode*& node1, TDVEExprNode*& node2);
  virtual TDVEExprNode* GetParameterNode() { return nullptr; }
  virtual TDVEExprNode* GetFieldNode() { return nullptr; }
  virtual void UpdateExpressionParams();

  // A deep copy of the subtree naming parentExpr as its expression.
  std::unique_ptr<TDVEExprNode> MakeCopy(TDVEExpression* parentExpr) const;
  int32_t ChildrenCount() const { return static_cast<int32_t>(Children.size()); }
  TDVEExprNode* Child(int32_t index) const { return Children[static_cast<size_t>(index)].get(); }
  // Appends an operand (nil is kept as an empty slot).
  void AddChild(std::unique_ptr<TDVEExprNode> node) { Children.push_back(std::move(node)); }

  bool IsParameter() const { return FIsParameter; }
  uint32_t ParamCRC() const { return FParamCRC; }
  // The parameter's name, kept with its checksum so that a match by
  // checksum can be confirmed.
  const std::u16string& ParamName() const { return FParamName; }
  void SetParameter(const std::u16string& name);
  TDVEExpression* ParentExpr() const { return LParentExpr; }
  // Names parentExpr as the expression of this node and of every node
  // below it: a conjunct moved into another expression must not keep a
  // link to the one it left, which may be freed.
  void SetParentExprOfTree(TDVEExpression* parentExpr);
  bool DoNotReassign() const { return FDoNotReassign; }
  void SetDoNotReassign(bool value) { FDoNotReassign = value; }
  bool CaseInsensitive() const { return FCaseInsensitive; }
  bool PartialKey() const { return FPartialKey; }

  // Owned operands in order; an entry may be nil.
  std::vector<std::unique_ptr<TDVEExprNode>> Children;
  TDVEDataOperator Operator = doUNDEFINED;
  // The result of the last evaluation; owned.
  std::unique_ptr<TDVEVariant> Value;

 protected:
  bool FCaseInsensitive = false;
  bool FPartialKey = false;
  bool FIsParameter = false;
  uint32_t FParamCRC = 0;
  std::u16string FParamName;
  TDVEExpression* LParentExpr = nullptr;  // not owned
  bool FDoNotReassign = false;
};

// "nil"; a field's class, table and field name; a constant's class and value;
// any other node's class, operator name and number of operands.
std::u16string DescribeExprNode(const TDVEExprNode* node);

// A column of the current row: of a cursor's record buffer (read in place,
// without copying) or of a relational operator.
class TDVEExprNodeField : public TDVEExprNode {
 public:
  // Binds to cursor at once when it is not nil.
  TDVEExprNodeField(TDVEExpression* parentExpr, TDVECursor* cursor, const std::u16string& fieldName,
                    const std::u16string& tableName);
  ~TDVEExprNodeField() override;
  const char16_t* ClassName() const override { return u"TDVEExprNodeField"; }

  bool IsFieldLinkedToAO(TDVEAO* ao) override { return CanBeAssigned(ao); }
  // Bound to ao, a table operator, and a field of its source's table (or a
  // visible field of it): the source cursor can read the node itself.
  bool IsAssignedToSourceDataset(TDVEAO* ao) override;
  // NULL when the field's NULL bit is set, whatever its data bytes hold.
  // 11300 for a buffer without cursor, 30196 when bound to nothing.
  TDVEVariant& GetDataValue() override;
  // 30197 unless exactly one column of the operator matches.
  void AssignAO(TDVEAO* ao) override;
  // The first table field with the name (the checksum finds, the text
  // confirms), else the table field a visible field of the name shows;
  // 30202 for nil, 30115 when there is none.
  void AssignCursor(TDVECursor* cursor) override;
  void AssignCursorBuffer(uint8_t* buffer) override;
  bool CollectBufferFields(std::vector<int32_t>& fieldNos) const override;
  TDVEAdvancedFieldType GetDataType() override { return FFieldType; }
  int32_t GetDataSize() override { return FFieldSize; }
  bool CanBeAssigned(TDVEAO* ao) override;
  void ReplacePseudonyms(std::span<const TDVESelectListItem> selectList) override;
  bool ExtractAllExternalFieldNodes(TDVEExternalFieldNodes& nodes, TDVEAO* ao) override;
  // 11764 naming the column.
  void CheckInvalidFieldNames() override;
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
  void Assign(const TDVEExprNode* source) override;

  void FillItem(TDVESelectListItem& item) const;
  // Whether the node names this column (the checksum finds, the text confirms).
  bool NamesField(uint32_t nameCRC, std::u16string_view name) const;

  const std::u16string& TableName() const { return FTableName; }
  const std::u16string& FieldName() const { return FFieldName; }
  int32_t FieldNo() const { return FFieldNo; }
  // The operator whose column the node reads; nil when bound to a cursor.
  const TDVEAO* AO() const { return LAO; }
  int32_t FieldOffsetInBuffer() const { return FFieldOffsetInBuffer; }
  int32_t FieldSize() const { return FFieldSize; }
  TDVEBaseFieldType BaseFieldType() const { return FBaseFieldType; }
  uint32_t TableNameCRC() const { return FTableNameCRC; }
  uint32_t FieldNameCRC() const { return FFieldNameCRC; }
  TDVECursor* Cursor() const { return LCursor; }
  // The column's declared size in characters (text) or its field size.
  int32_t ColumnSize() const { return FColumnSize; }
  // How the table qualifier names a table (NameOrAlias unless the query's
  // scopes say otherwise, DVEQueryScope.h).
  TDVEQualifierMatch QualifierMatch() const { return FQualifierMatch; }
  void SetQualifierMatch(TDVEQualifierMatch match) { FQualifierMatch = match; }
  // ao's FieldExists for this column, qualified as the node's match says.
  int32_t FindIn(TDVEAO& ao, bool unhide, TDVEIntegerArray* fieldNumbers, bool unhideChildrenOnly) const;

 private:
  void SetNames(const std::u16string& fieldName, const std::u16string& tableName);

  TDVECursor* LCursor = nullptr;     // not owned
  TDVEAO* LAO = nullptr;             // not owned
  uint8_t* LRecordBuffer = nullptr;  // not owned
  std::u16string FTableName;
  uint32_t FTableNameCRC = 0;
  std::u16string FFieldName;
  uint32_t FFieldNameCRC = 0;
  int32_t FFieldNo = -1;
  int32_t FFieldOffsetInBuffer = 0;
  TDVEAdvancedFieldType FFieldType = aftUnknown;
  TDVEBaseFieldType FBaseFieldType = bftUnknown;
  int32_t FFieldSize = 0;  // the memory data size (cursor) or the operator's column size
  int32_t FColumnSize = 0;
  int32_t FFieldPrecision = 0;
  bool FIsBlob = false;
  TDVEQualifierMatch FQualifierMatch = TDVEQualifierMatch::NameOrAlias;
};

// A literal or an SQL parameter: the value is the node's Value.
class TDVEExprNodeConst : public TDVEExprNode {
 public:
  explicit TDVEExprNodeConst(TDVEExpression* parentExpr, bool caseInsensitive = true, bool partialKey = false);
  const char16_t* ClassName() const override { return u"TDVEExprNodeConst"; }

  TDVEVariant& GetDataValue() override { return *Value; }
  void SetDataValue(const TDVEVariant& newValue, bool copyFlag) { Value->Assign(&newValue, copyFlag, true); }
  TDVEAdvancedFieldType GetDataType() override { return BaseFieldTypeToAdvancedFieldType(Value->DataType()); }
  // Bytes of text less the terminator (two per character for wide text).
  int32_t GetDataSize() override;
  bool CanBeAssigned(TDVEAO*) override { return true; }
  void ExtractAllParameterNodes(std::vector<TDVEExprNode*>& nodeList) override;
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
};

// LASTAUTOINC of a table column: the last value the table generated for it,
// read from the table opened read-only when the node is made (and again
// for a copy). The node owns the table.
class TDVEExprNodeSystem : public TDVEExprNode {
 public:
  // Opens the table (its errors pass unchanged); 30337 when it has no
  // column of the name. databaseName empty: the session's default.
  TDVEExprNodeSystem(TDVEExpression* parentExpr, TDVEDataOperator op, const std::u16string& tableName,
                     const std::u16string& columnName, bool inMemory, const std::string& sessionName,
                     const std::string& databaseName);
  ~TDVEExprNodeSystem() override;
  const char16_t* ClassName() const override { return u"TDVEExprNodeSystem"; }
  // The table's answer as a 64-bit integer, never NULL; 30338 for another
  // operator.
  TDVEVariant& GetDataValue() override;
  TDVEAdvancedFieldType GetDataType() override { return FFieldType; }
  int32_t GetDataSize() override { return 0; }
  // A node whose table is not opened until Assign.
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
  // Takes the source's names and type and opens its own table on them.
  void Assign(const TDVEExprNode* source) override;

 private:
  struct TUnopened {};
  TDVEExprNodeSystem(TDVEExpression* parentExpr, TUnopened);
  void OpenTable();

  std::string FSessionName;
  std::string FDatabaseName;
  std::u16string FTableName;
  std::u16string FColumnName;
  bool FInMemory = false;
  std::unique_ptr<TDVETable> FTable;
  TDVEAdvancedFieldType FFieldType = aftUnknown;
};

// A constant (a literal or a parameter) compared with a text of the other
// width, brought to that text's type as the comparison brings it: made once
// rather than for every row, and made again once the constant's bytes change
// (a parameter given another value between runs).
class TDVEKeptTextConversion {
 public:
  // The constant in other's type where comparing the two would convert the
  // constant (both plain texts, neither NULL, of different widths); nil
  // where it would not. constantLeft: the constant is the comparison's left
  // operand (the common type is not symmetric).
  const TDVEVariant* Converted(const TDVEVariant& constant, const TDVEVariant& other, bool constantLeft);

 private:
  TDVEBaseFieldType FFromType = bftUnknown;
  TDVEBaseFieldType FToType = bftUnknown;
  std::vector<uint8_t> FFrom;  // the constant's bytes it was made from
  TDVEVariant FValue;
  bool FMade = false;
};

// = <> > < >= <= IS NULL IS NOT NULL between two operands. The result is
// never NULL: under three-valued logic a NULL operand makes every
// comparison false except <>, which is true; under two-valued logic NULL is
// the lowest value and equals NULL.
class TDVEExprNodeComparison : public TDVEExprNode {
 public:
  TDVEExprNodeComparison(TDVEExpression* parentExpr, TDVEDataOperator op, std::unique_ptr<TDVEExprNode> node1,
                         std::unique_ptr<TDVEExprNode> node2, TDVECompareOptions options);
  const char16_t* ClassName() const override { return u"TDVEExprNodeComparison"; }

  // An ANSI text field compared with a wide constant: the constant becomes
  // ANSI. Not passed on.
  void AdjustConstTypes() override;
  // 30044 for operands without a common type (naming both SQL types), 30140
  // for an operand without data after conversion, 30047 for a type that
  // cannot be compared, 12383 for a foreign operator.
  TDVEVariant& GetDataValue() override;
  bool GetBooleanValue() override;
  TDVEAdvancedFieldType GetDataType() override { return aftBoolean; }
  int32_t GetDataSize() override { return 0; }
  bool IsJoinCondition(TDVEAO* ao1, TDVEAO* ao2) override;
  // Orders the operands again once fields were replaced.
  bool ExtractAllExternalFieldNodes(TDVEExternalFieldNodes& nodes, TDVEAO* ao) override;
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
  void Assign(const TDVEExprNode* source) override;
  TDVEExprNode* FindComaprisonEQWithField(uint32_t fieldNameCRC, TDVEExprNode*& node1, TDVEExprNode*& node2) override;
  TDVEExprNode* GetParameterNode() override { return FNode2; }
  TDVEExprNode* GetFieldNode() override { return FNode1; }

  // Whether the index's first column serves the comparison of a field with a
  // constant (never with a partial key).
  bool CanUseIndex(const TDVEIndexDef& indexDef) const;
  // Appends the comparison as a key condition on the index and records it in
  // info (the conditions own the key buffer). 20055 without field and
  // constant, 20054 for a field without cursor, 20057 for an index without
  // columns.
  void AddAsIndexScanCondition(TDVEScanSearchConditionArray& scanConditions, const TDVEIndexDef& indexDef,
                               TDVEExtractedConditionsInfo& extractedConditionsInfo,
                               TDVEIndexScanExpression* expression);
  // An equality of a text field with a constant longer than the column
  // holds characters, and under three-valued logic =, <, >, <= and >= of a
  // field with a NULL constant: it can never be true.
  bool IsIncompatible();

  bool TrueFalseNullLogic() const { return F3ValueLogic; }

 private:
  bool Compare();
  void OrderOperands();
  // A field compared with a constant that is NULL, under three-valued logic.
  bool ComparesWithNull() const;
  // The field and constant operands the optimiser works with (the second of
  // each kind when both qualify), or nil.
  TDVEExprNodeField* FieldOperand() const;
  TDVEExprNode* ConstOperand() const;

  bool F3ValueLogic = true;
  TDVEExprNode* FNode1 = nullptr;  // one of the children, not owned separately
  TDVEExprNode* FNode2 = nullptr;
  // A constant operand in the other operand's text width; not copied.
  TDVEKeptTextConversion FKeptConstant;
};

// NOT, AND, OR (three-valued as values, two-valued as filters), IN (always
// case-sensitive), BETWEEN (bounds not swapped), LIKE [ESCAPE], IS [NOT] NULL.
class TDVEExprNodeBoolean : public TDVEExprNode {
 public:
  using TDVEExprNode::TDVEExprNode;
  const char16_t* ClassName() const override { return u"TDVEExprNodeBoolean"; }

  // 30116 for a foreign operator; LIKE raises 30120 for operands without a
  // common text type and 30139 for an escape that is not one character.
  TDVEVariant& GetDataValue() override;
  bool GetBooleanValue() override;
  TDVEAdvancedFieldType GetDataType() override { return aftBoolean; }
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;

  // Operands the two-valued AND passes over (not owned); empty by default.
  std::vector<TDVEExprNode*> IgnoreNodes;

 private:
  bool Predicate();
  bool InTest();
  bool BetweenTest();
  bool LikeTest();

  TDVEVariant FTempVal{bftLogical};  // scratch copy of an operand
  // IN's constants in the other operand's text width, one per child; not
  // copied.
  std::unique_ptr<TDVEKeptTextConversion[]> FKeptConstants;
  int32_t FKeptConstantCount = 0;
};

// Arithmetic, numeric, bitwise and trigonometric functions, HEX, and the
// running totals CUMSUM and CUMPROD.
class TDVEExprNodeArithmetic : public TDVEExprNode {
 public:
  using TDVEExprNode::TDVEExprNode;
  TDVEExprNodeArithmetic(TDVEExpression* parentExpr, TDVEDataOperator op, std::unique_ptr<TDVEExprNode> node);
  ~TDVEExprNodeArithmetic() override;
  const char16_t* ClassName() const override { return u"TDVEExprNodeArithmetic"; }

  // 30121 for a foreign operator; too few operands raise the operator's own
  // code; CUMSUM and CUMPROD raise 11765 / 11768 for a non-numeric operand;
  // a negation out of its type's range raises kDVENegationError.
  TDVEVariant& GetDataValue() override;
  TDVEAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
  // A copy starts its running totals afresh.
  void Assign(const TDVEExprNode* source) override;

 private:
  void CheckOperandCount(int32_t code, int32_t expected) const;
  void RunningTotal();

  // The last non-NULL operand of a running total; nil until it starts.
  std::unique_ptr<TDVEVariant> FPriorValue;
};

// The error raised for a LIKE escape that is not a single character.
inline constexpr int32_t kDVELikeEscapeError = 30139;

// The error raised for a unary minus whose result leaves its type's range
// (the smallest INTEGER, a WORD above 32768): "Negation error: " and the
// platform's message.
inline constexpr int32_t kDVENegationError = 30122;

}  // namespace dve

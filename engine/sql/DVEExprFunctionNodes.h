// The function nodes of expression trees: text functions, dates and casts,
// the conditional forms (CASE, COALESCE, ISNULL, NULLIF), BLOB literals and
// the aggregates. The node base and its contracts are in DVEExprNodes.h.
//
// Ownership: as for every node, a node owns its children and its Value;
// the date-add and date-diff nodes' operand links and the CASE and
// COALESCE operands are children like any other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/DVEDateFormat.h"
#include "engine/sql/DVEExprNodes.h"

namespace dve {

class TDVETable;

// The byte size past which a text result is refused before it is built;
// a text of this many bytes or more cannot be held by a typed value.
inline constexpr int64_t kDVEMaxAnsiTextBytes = INT32_MAX;
inline constexpr int64_t kDVEMaxWideTextBytes = (INT32_MAX / 2 - 1) * int64_t{2};
// REPEAT or REPLACE asked for a text too large to hold.
inline constexpr int32_t kDVETextResultTooLargeError = 12549;

enum TDVETrimType : uint8_t { attLeading, attTrailing, attBoth };

// UPPER, LOWER, TRIM, LTRIM, RTRIM, LENGTH, POS, SUBSTRING, ASCII, CHR,
// REPEAT, REPLACE and concatenation. A text result keeps the kind (ANSI or
// wide) of its text operand. NULL integer operands (start, length, count,
// code) give NULL.
class TDVEExprNodeStringFunction : public TDVEExprNode {
 public:
  // Takes the operands that are not nil; the parser appends further ones.
  TDVEExprNodeStringFunction(TDVEExpression* parentExpr, TDVEDataOperator op, std::unique_ptr<TDVEExprNode> node1,
                             std::unique_ptr<TDVEExprNode> node2, TDVETrimType trimType, bool caseInsensitive,
                             bool partialKey);
  const char16_t* ClassName() const override { return u"TDVEExprNodeStringFunction"; }

  // 30131 for a foreign operator or missing operands; REPEAT and REPLACE
  // raise 12549 for a result too large to hold, before building it.
  TDVEVariant& GetDataValue() override;
  TDVEAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;
  bool IsDataTypeFinal() override;
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
  void Assign(const TDVEExprNode* source) override;

  // Works out the declared type and size of a concatenation; operands that
  // are not text get a cast to that type inserted above them. While an
  // operand has no type yet (a column before binding) the answer is
  // provisional and nothing is inserted.
  void DetectConcatResultType(bool forceDetect);
  // A concatenation's operands changed: the next question works its type out
  // again (once, not at every operand added).
  void ForgetConcatResultType() { FConcatTypeKept = false; }
  TDVETrimType TrimType() const { return FTrimType; }

 private:
  bool LoadText(int32_t index);
  void Trim(bool leading, bool trailing);
  void TrimCharacter();
  void Substring();
  void Repeat();
  void Replace();
  void Position();

  TDVETrimType FTrimType = attBoth;
  int32_t FConcatDataSize = 0;
  TDVEAdvancedFieldType FConcatDataType = aftUnknown;
  bool FConcatTypeKept = false;
};

// Whether a node gives text: a text function other than LENGTH, POS and
// ASCII, or a node whose declared type is text.
bool DVEIsTextNode(TDVEExprNode* node);
// The concatenation of left and right; right joins left's operands when
// left is a concatenation already («a || b || c» is one node).
std::unique_ptr<TDVEExprNode> DVEMakeConcatenation(TDVEExpression* parentExpr, std::unique_ptr<TDVEExprNode> left,
                                                   std::unique_ptr<TDVEExprNode> right, bool caseInsensitive,
                                                   bool partialKey);

// "||" (or OR) between operands whose types are not known while the text is
// parsed (columns, variables): a concatenation when an operand turns out to
// be text, else an OR. Its one child is what it stands for: first the OR,
// replaced by the concatenation once the operands' types say so (after
// binding, at the latest when it is first evaluated). A chain «a || b || c»
// is one node of three operands, decided as the pairs from the left would
// be: the operands before the first text one are their own OR (or a choice
// still open), concatenated with the rest.
class TDVEExprNodeOrConcat : public TDVEExprNode {
 public:
  TDVEExprNodeOrConcat(TDVEExpression* parentExpr, std::unique_ptr<TDVEExprNode> left,
                       std::unique_ptr<TDVEExprNode> right, bool caseInsensitive, bool partialKey);
  const char16_t* ClassName() const override { return u"TDVEExprNodeOrConcat"; }

  // Still waiting for its operands' types: it holds no text operand.
  bool Open() const { return !FDecided; }
  // Adds an operand to the end of an open node's chain.
  void AddOperand(std::unique_ptr<TDVEExprNode> operand);

  TDVEVariant& GetDataValue() override;
  bool GetBooleanValue() override;
  // Unknown while undecided.
  TDVEAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
  void Assign(const TDVEExprNode* source) override;

 private:
  // atEvaluation: operands still without a type make it the OR.
  void Decide(bool atEvaluation);

  bool FDecided = false;
};

// SYSDATE, CURRENT_DATE, CURRENT_TIME (from the platform clock), TODATE and
// TOSTRING with a format, and the date parts and names of a date.
class TDVEExprNodeDateFunction : public TDVEExprNode {
 public:
  TDVEExprNodeDateFunction(TDVEExpression* parentExpr, TDVEDataOperator op, std::unique_ptr<TDVEExprNode> node,
                           const std::u16string& formatStr);
  const char16_t* ClassName() const override { return u"TDVEExprNodeDateFunction"; }

  // 30130 for a foreign operator, 11606 for a date part without operand;
  // format errors from the formatter.
  TDVEVariant& GetDataValue() override;
  // 30287 for a foreign operator.
  TDVEAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
  void Assign(const TDVEExprNode* source) override;

  // The parsed format of TODATE and TOSTRING (empty for the others); owned.
  std::unique_ptr<TDateFormater> DateFormater;
};

// DATEADD (part, number, date). Children: the date, then the number.
class TDVEExprNodeDateAddFunction : public TDVEExprNode {
 public:
  TDVEExprNodeDateAddFunction(TDVEExpression* parentExpr, TDVEDatePart datePart, std::unique_ptr<TDVEExprNode> number,
                              std::unique_ptr<TDVEExprNode> date);
  const char16_t* ClassName() const override { return u"TDVEExprNodeDateAddFunction"; }

  // 12438 without date; a NULL number gives NULL.
  TDVEVariant& GetDataValue() override;
  // 12439 without date.
  TDVEAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override { return 0; }
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
  void Assign(const TDVEExprNode* source) override;

  TDVEDatePart DatePart() const { return FDatePart; }
  TDVEExprNode* Number() const { return FNumber; }
  TDVEExprNode* Date() const { return FDate; }

 private:
  TDVEDatePart FDatePart = dpUNDEFINED;
  TDVEExprNode* FNumber = nullptr;  // one of the children
  TDVEExprNode* FDate = nullptr;    // one of the children
};

// DATEDIFF (part, start, end): boundaries of the part crossed, negative
// when start is later. Children: start, then end.
class TDVEExprNodeDateDiffFunction : public TDVEExprNode {
 public:
  TDVEExprNodeDateDiffFunction(TDVEExpression* parentExpr, TDVEDatePart datePart,
                               std::unique_ptr<TDVEExprNode> startDate, std::unique_ptr<TDVEExprNode> endDate);
  const char16_t* ClassName() const override { return u"TDVEExprNodeDateDiffFunction"; }

  // 12449 without start, 12450 without end.
  TDVEVariant& GetDataValue() override;
  TDVEAdvancedFieldType GetDataType() override { return aftInteger; }
  int32_t GetDataSize() override { return 0; }
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
  void Assign(const TDVEExprNode* source) override;

  TDVEDatePart DatePart() const { return FDatePart; }
  TDVEExprNode* StartDate() const { return FStartDate; }
  TDVEExprNode* EndDate() const { return FEndDate; }

 private:
  TDVEDatePart FDatePart = dpUNDEFINED;
  TDVEExprNode* FStartDate = nullptr;  // one of the children
  TDVEExprNode* FEndDate = nullptr;    // one of the children
};

// CAST (value AS type [(size)]): the value, cut to the size for texts, in
// the base type of the target.
class TDVEExprNodeCast : public TDVEExprNode {
 public:
  TDVEExprNodeCast(TDVEExpression* parentExpr, std::unique_ptr<TDVEExprNode> node, TDVEAdvancedFieldType castType,
                   std::unique_ptr<TDVEExprNode> sizeNode);
  const char16_t* ClassName() const override { return u"TDVEExprNodeCast"; }

  // Conversion errors (30051, 30052) from the typed value.
  TDVEVariant& GetDataValue() override;
  TDVEAdvancedFieldType GetDataType() override { return FCastType; }
  // A text cast with a constant size n holds at most n characters: n.
  // Otherwise the size of any node.
  int32_t GetDataSize() override;
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
  void Assign(const TDVEExprNode* source) override;

  TDVEAdvancedFieldType CastType() const { return FCastType; }

 private:
  TDVEAdvancedFieldType FCastType = aftUnknown;
};

// The base of CASE and COALESCE: a declared result type and size worked out
// once from the operands that can be the result.
class TDVEExprNodeVarcharResultFunction : public TDVEExprNode {
 public:
  using TDVEExprNode::TDVEExprNode;
  void Assign(const TDVEExprNode* source) override;
  // Whether the child at index does not take part in the result type.
  virtual bool IsSkippedForResultType(int32_t index);

  // The greatest size of the results that take part; kept once every one
  // of them knows its type and size for good.
  void DetectResultType();
  bool IsDataTypeFinal() override;

 protected:
  // Takes the operands, in order, as the children.
  void TakeOperands(std::vector<std::unique_ptr<TDVEExprNode>> nodeList);

  TDVEBaseFieldType FBaseType = bftUnknown;
  TDVEAdvancedFieldType FType = aftUnknown;
  int32_t FSize = 0;
  bool FTypeKept = false;
};

// COALESCE / IFNULL: the first operand that is not NULL, in the declared
// type; a text result is cut to the declared size at every evaluation.
class TDVEExprNodeCoalesceFunction : public TDVEExprNodeVarcharResultFunction {
 public:
  TDVEExprNodeCoalesceFunction(TDVEExpression* parentExpr, std::vector<std::unique_ptr<TDVEExprNode>> nodeList);
  const char16_t* ClassName() const override { return u"TDVEExprNodeCoalesceFunction"; }

  TDVEVariant& GetDataValue() override;
  TDVEAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;
  bool HasNullValues() override { return GetDataValue().IsNull(); }
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
};

// CASE in its simple form (operand, then WHEN value and THEN result pairs,
// then the ELSE result) and its searched form (condition and result pairs,
// then the ELSE result). The simple form compares two-valued, so WHEN NULL
// matches a NULL operand.
class TDVEExprNodeCase : public TDVEExprNodeVarcharResultFunction {
 public:
  TDVEExprNodeCase(TDVEExpression* parentExpr, bool simpleForm, int32_t numWhen,
                   std::vector<std::unique_ptr<TDVEExprNode>> nodeList);
  const char16_t* ClassName() const override { return u"TDVEExprNodeCase"; }

  TDVEVariant& GetDataValue() override;
  TDVEAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;
  bool HasNullValues() override { return GetDataValue().IsNull(); }
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
  void Assign(const TDVEExprNode* source) override;
  bool IsSkippedForResultType(int32_t index) override;

  bool SimpleForm() const { return FSimpleForm; }
  int32_t NumWhen() const { return FNumWhen; }

 private:
  bool FSimpleForm = false;
  int32_t FNumWhen = 0;
};

// ISNULL (v): whether v is NULL. ISNULL (v, r): v, or r in v's type when v
// is NULL (r as it is when v is an untyped NULL).
class TDVEExprNodeIsNullFunction : public TDVEExprNode {
 public:
  TDVEExprNodeIsNullFunction(TDVEExpression* parentExpr, TDVEDataOperator op, std::unique_ptr<TDVEExprNode> node1,
                             std::unique_ptr<TDVEExprNode> node2);
  const char16_t* ClassName() const override { return u"TDVEExprNodeIsNullFunction"; }

  // 11600 when a NULL v meets an r of an unrelated type.
  TDVEVariant& GetDataValue() override;
  TDVEAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;
  bool HasNullValues() override;
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
  void Assign(const TDVEExprNode* source) override;

 private:
  TDVEAdvancedFieldType FType1 = aftUnknown;
  TDVEAdvancedFieldType FType2 = aftUnknown;
};

// NULLIF (a, b): NULL when a equals b (with the node's case rule), else a.
class TDVEExprNodeNullIfFunction : public TDVEExprNode {
 public:
  TDVEExprNodeNullIfFunction(TDVEExpression* parentExpr, TDVEDataOperator op, std::unique_ptr<TDVEExprNode> node1,
                             std::unique_ptr<TDVEExprNode> node2);
  const char16_t* ClassName() const override { return u"TDVEExprNodeNullIfFunction"; }

  TDVEVariant& GetDataValue() override;
  TDVEAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;
  bool HasNullValues() override;
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
};

enum TDVEBLOBValueFormat : uint8_t { bvfMIME64, bvfHEX };

// A BLOB literal (TOBLOB): the decoded bytes themselves, decoded once when
// the node is made.
class TDVEExprNodeBLOBFunction : public TDVEExprNode {
 public:
  // 11344 for a text that does not decode in the format.
  TDVEExprNodeBLOBFunction(TDVEExpression* parentExpr, TDVEDataOperator op, const std::string& blobValue,
                           TDVEBLOBValueFormat blobValueFormat);
  const char16_t* ClassName() const override { return u"TDVEExprNodeBLOBFunction"; }

  // 11343 for a foreign operator.
  TDVEVariant& GetDataValue() override;
  TDVEAdvancedFieldType GetDataType() override { return aftBlob; }
  int32_t GetDataSize() override { return 0; }
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
};

// SUM, AVG, MIN, MAX, COUNT, COUNT(*), GROUP_CONCAT and STDDEV over the
// rows of a group: Init per group, Accumulate per row, GetDataValue for the
// result. Sums run in 64-bit integers or extended floats whatever the
// operand's type; a SUM result is given in its declared type. DISTINCT
// aggregates, GROUP_CONCAT and STDDEV keep the group's values in a
// temporary table, one row per value: the group's number ("Group") and the
// value ("Expr"), with the index "Index" on both (made by Init, shared by
// the following groups, freed by Assign and the destructor); GROUP_CONCAT
// builds its text from that table when its value is read.
class TDVEExprNodeAggregated : public TDVEExprNode {
 public:
  // The running values of one group, for a reader that feeds many groups in
  // turn through one node (SwapState before and after each row).
  struct TState {
    int32_t Count = 0;
    double Xm = 0;
    std::unique_ptr<TDVEVariant> Sum = std::make_unique<TDVEVariant>(bftUnknown);
    std::unique_ptr<TDVEVariant> Value = std::make_unique<TDVEVariant>(bftUnknown);
  };

  TDVEExprNodeAggregated(TDVEExpression* parentExpr, TDVEDataOperator op);
  TDVEExprNodeAggregated(TDVEExpression* parentExpr, TDVEDataOperator op, bool distinct,
                         std::unique_ptr<TDVEExprNode> node, bool desc);
  TDVEExprNodeAggregated(TDVEExpression* parentExpr, TDVEDataOperator op, bool distinct,
                         std::unique_ptr<TDVEExprNode> node1, std::unique_ptr<TDVEExprNode> node2, bool desc);
  ~TDVEExprNodeAggregated() override;
  const char16_t* ClassName() const override { return u"TDVEExprNodeAggregated"; }

  TDVEVariant& GetDataValue() override;
  bool IsAggregated() override { return true; }
  bool IsCountAll() override { return Operator == doCOUNTALL; }
  // 11338 for a DISTINCT aggregate, GROUP_CONCAT or STDDEV without operand;
  // errors of the temporary table propagate.
  void Init() override;
  // 30132 / 30133 for a non-numeric value in SUM / AVG, 30134 for a foreign
  // operator; errors of the temporary table propagate.
  void Accumulate(int32_t increment) override;
  TDVEAdvancedFieldType GetDataType() override;
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
  void Assign(const TDVEExprNode* source) override;

  bool Distinct() const { return distinct; }
  bool Desc() const { return desc; }
  // Whether the group's running values are all the node keeps of it (no
  // table of its values): only then can they be swapped.
  bool KeepsNoValues() const { return !NeedsTemporaryTable(); }
  // Exchanges the node's running values with state's.
  void SwapState(TState& state) {
    std::swap(count, state.Count);
    std::swap(xm, state.Xm);
    AvgSum.swap(state.Sum);
    Value.swap(state.Value);
  }

 private:
  bool NeedsTemporaryTable() const;
  // Whether the operand's null test and value may come from one evaluation.
  bool EvaluatesOnceForNullTest(TDVEExprNode& operand);
  void AddToRunningSum(const TDVEVariant& v);
  // A table for the new group: the table of the previous groups while it
  // fits, under the next group number, else a new one.
  void CreateTemporaryTable();
  // The key or record buffer gets the group number and v.
  void SetGroupAndValue(TDVEVariant& v);
  // Whether v is not yet among the group's values (a key search on "Index").
  bool IsNewValue(TDVEVariant& v);
  void StoreValue(TDVEVariant& v);
  // The group's values in index order: false past the last.
  bool FirstGroupValue(TDVEVariant& v);
  bool NextGroupValue(TDVEVariant& v);
  bool IsInGroup();
  // Stores v unless DISTINCT finds it stored already; true when stored.
  bool StoreIfCounted(TDVEVariant& v);
  // The stored values joined by the separator, in index order.
  void BuildGroupConcat();
  double SampleStandardDeviation();

  int32_t count = 0;  // rows counted in the group
  double xm = 0;      // running sum of STDDEV
  bool distinct = false;
  bool desc = false;
  // The running sum of SUM and AVG; owned.
  std::unique_ptr<TDVEVariant> AvgSum;
  std::string FGroupConcatSeparatorAnsi;
  std::u16string FGroupConcatSeparatorWide;
  // The values of this group and of earlier ones, each row under its group's
  // number; owned, nil when not needed.
  std::unique_ptr<TDVETable> FTempTable;
  TDVEAdvancedFieldType FTempTableType = aftUnknown;
  int32_t FTempTableSize = 0;
  int64_t FTempTableRows = 0;
  int32_t FGroupNo = 0;
  // Past this many rows the next group starts a new table.
  static constexpr int64_t kSharedTableRows = 100000;
  // GROUP_CONCAT: values were stored since the text was last built.
  bool FGroupConcatStale = false;
  // The operand EvaluatesOnceForNullTest last looked at, and its answer.
  const TDVEExprNode* FOnceChecked = nullptr;
  bool FOnce = false;
};

}  // namespace dve

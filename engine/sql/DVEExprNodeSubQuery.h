// A sub-query inside an expression: a scalar sub-query, IN, EXISTS and the
// comparisons with ANY, SOME and ALL.
//
// The node prepares its query on first use. A query that refers to no column
// of the outer query runs once and its result is kept: IN, ANY and ALL are
// decided again against it for every row (their left operand may change);
// a correlated query runs again for every outer row.
//
// Building a query's tree takes its conditions apart, so the node keeps the
// query as it was read too, which its copies share: a copy makes its own
// query from it when first used. Copying a query thus copies none of the
// queries inside it, and a query nested n deep costs its own copy, not one
// for every query around it.
//
// Ownership: the node owns its query command and, as its only child, the
// left operand of IN, ANY and ALL; the query as read is shared by the node
// and its copies, and never changed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sql/DVEExprNodes.h"

namespace dve {

class TDVESQLCommand;

// IN, ANY or ALL without a left operand.
inline constexpr int32_t kDVESubQueryWithoutOperandError = 10850;

class TDVEExprNodeSubQuery : public TDVEExprNode {
 public:
  // op is doSubQuery, doSubQueryIN, doSubQueryEXISTS, doSubQueryANY (also
  // for SOME) or doSubQueryALL; comparisonOperator (doEQ ... doLE) is that
  // of ANY and ALL. Takes query and sourceNode; 10850 when IN, ANY or ALL
  // has no sourceNode.
  TDVEExprNodeSubQuery(TDVEExpression* parentExpr, TDVEDataOperator op, std::unique_ptr<TDVESQLCommand> query,
                       bool bNot, std::unique_ptr<TDVEExprNode> sourceNode, TDVEDataOperator comparisonOperator,
                       bool caseInsensitive, bool partialKey);
  ~TDVEExprNodeSubQuery() override;
  const char16_t* ClassName() const override { return u"TDVEExprNodeSubQuery"; }

  // 12423 / 12425 for a correlated query without tree or before AssignAO.
  TDVEVariant& GetDataValue() override;
  bool GetBooleanValue() override;
  // Binds the outer references of a correlated query to ao's columns.
  void AssignAO(TDVEAO* ao) override;
  void AssignCursor(TDVECursor* cursor) override;
  void AssignCursorBuffer(uint8_t* buffer) override;
  // Also the outer columns a correlated query names: a condition holding it
  // goes where every table it names is present.
  bool CanBeAssigned(TDVEAO* ao) override;
  // The outer columns the query names that ao cannot give belong to a query
  // further out: they are taken out with the left operand's, and the query
  // reads the values set for them.
  bool ExtractAllExternalFieldNodes(TDVEExternalFieldNodes& nodes, TDVEAO* ao) override;
  // 11764 for the outer column the last CanBeAssigned found no place for.
  void CheckInvalidFieldNames() override;
  // A sub-query may read the outer row in ways no list names.
  bool CollectBufferFields(std::vector<int32_t>&) const override { return false; }
  TDVEAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
  // The copy takes a copy of the source's query and is unprepared.
  void Assign(const TDVEExprNode* source) override;
  void UpdateExpressionParams() override;

  // Decides the node on the query's current result; with booleanOnly only
  // the truth value is set.
  virtual void EvaluateSubQuery(bool booleanOnly);

  // Prepares the node first.
  bool Correlated();
  bool Not() const { return FNot; }
  TDVEDataOperator ComparisonOperator() const { return FComparisonOperator; }
  // The node's own query; a copy makes it from the query as read.
  TDVESQLCommand* Query();
  // Whether the node has its own query yet (a copy not yet used has none).
  bool HasQuery() const { return FQuery != nullptr; }
  // The query as its text was read, before a tree was built from it.
  TDVESQLCommand* ParsedQuery() const { return FParsedQuery ? FParsedQuery.get() : FQuery.get(); }
  // Keeps a copy of the query as read now, while it is still whole, for the
  // node's copies and a later Unprepare to share (the parser does, once the
  // queries inside it are read and keep theirs).
  void KeepParsedQuery();
  bool Prepared() const { return FPrepared; }
  // Drops the tree built for the query: the next use prepares it again from
  // the query as parsed. For a query prepared while the statement was still
  // being read (an operand's type asked for), before the enclosing query's
  // tables were known.
  void Unprepare();
  // The left operand of IN, ANY and ALL; nil for the others.
  TDVEExprNode* SourceNode() const { return Children.empty() ? nullptr : Children[0].get(); }

 private:
  // The copy's constructor: no operand check.
  TDVEExprNodeSubQuery(TDVEExpression* parentExpr, bool caseInsensitive, bool partialKey);
  void PrepareSubQueryNode();
  // The context of the enclosing expression, passed to the query.
  void PassContext();
  // The state of a node not yet prepared, its query kept.
  void ResetPreparation();
  void PrepareWhenNeeded() {
    if (!FPrepared) PrepareSubQueryNode();
  }
  // The outer columns the query names (prepares it first); none for an
  // uncorrelated query.
  std::vector<TDVEExprNodeField*> OuterFields();
  // A correlated query run again for the outer row.
  void ExecuteForOuterRow();
  TDVEAO& RootAO(int32_t nativeCode) const;
  enum class TFound { No, Yes, Unknown };
  // Unknown: not found, and the result has a NULL row.
  TFound Contains(TDVEVariant& value);
  bool Quantified(bool all, bool& nullCompared);
  bool CompareWith(const TDVEVariant& left, const TDVEVariant& right, bool& nullCompared) const;

  bool FResult = false;
  bool FPrepared = false;
  bool FCursorBound = false;                     // a correlated query's outer references bound to a cursor
  std::unique_ptr<TDVESQLCommand> FQuery;        // nil in a copy until first used
  std::shared_ptr<TDVESQLCommand> FParsedQuery;  // the query as read; shared with the copies
  bool FContextPassed = false;                   // UpdateExpressionParams was called
  bool FNot = false;
  TDVEAdvancedFieldType FDataType = aftUnknown;
  TDVEBaseFieldType FBaseType = bftUnknown;
  int32_t FDataSize = 0;
  bool FCorrelated = false;
  TDVEAO* LAO = nullptr;                     // not owned
  TDVEExprNodeField* LUnassigned = nullptr;  // in the query's outer columns
  int32_t FResultFieldNo = -1;
  int32_t FResultDatasetFieldNo = -1;
  TDVEDataOperator FComparisonOperator = doEQ;
};

}  // namespace dve

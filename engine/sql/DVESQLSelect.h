// Query commands: the base that runs an operator tree and hands its result
// table's cursor on (TDVESQLCursorCommand), one SELECT (TDVESQLSelect), its
// FROM items (TDVETableReference), and the query expression the processor
// makes for every query: a tree of SELECTs combined by UNION, INTERSECT and
// EXCEPT (TDVEQueryExprNode, TDVESQLUnion).
//
// A parsed query builds its operator tree once, at its first run: building
// moves the parts of WHERE, HAVING and ON into the operators. Later runs
// (Reopen) restart that tree; an independent run needs a copy (MakeCopy).
//
// Sub-queries inside expressions: TDVESQLUnion::ParseSubQuery parses one from
// the expression's lexer (it stops at the first token it does not know, the
// closing ")" of the sub-query); PrepareSubQuery builds its tree once and
// answers whether it refers to the outer query, ExecuteSubQuery runs it (for
// a correlated one after the outer row's values were bound) and the result
// table is GetResultDataset.
//
// Ownership: a command owns what it parsed, its operator tree and with it the
// result table and cursor. LParamExprNodes of a query command copies the
// root operator's parameter-node list (the nodes belong to the tree).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/DVEAOJoin.h"
#include "engine/sql/DVESQLCommand.h"
#include "engine/sql/DVESelectList.h"

namespace platform {
class TParams;
}

namespace dve {

class TDVEQueryNestingGuard;

class TDVEAO;
class TDVEExpression;
class TDVEExprNode;
class TDVEFields;
struct TDVEQueryScope;
class TDVEWideStringList;

// A token left after the last clause of a query that is the whole command.
inline constexpr int32_t kDVETokenAfterQueryError = 30190;
// A HAVING in a query that neither groups nor aggregates.
inline constexpr int32_t kDVEHavingWithoutGroupingError = 12429;

// A token written back as SQL text: strings and back-quoted names quoted
// with their quotes doubled, bracketed names in brackets, parameters as ":"
// and the quoted name.
std::u16string DVETokenSourceText(const TToken& token);

class TDVESQLCursorCommand : public TDVESQLCommand {
 public:
  TDVESQLCursorCommand(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction);
  ~TDVESQLCursorCommand() override;

  // With a kept parse its nodes take the values; else the root operator's
  // parameter nodes are taken first when the command has none of its own.
  void UpdateParams(TDVESQLParams& sqlParams) override;
  // Builds the tree (or, during Reopen, restarts it), locks its tables for
  // the run, applies INTO and executes the root. With isRoot readOnly says
  // whether the result cursor is read-only: always without a live request,
  // else when the result is a temporary table.
  //
  // A query with query parameters (not a sub-query) keeps a copy of its
  // parse at its first run, and every Reopen builds a new tree from a copy
  // of that: each run opens, locks and reads its tables, and finds their
  // definitions, as the same statement parsed anew does; only the parse is
  // saved.
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  // With a kept parse the tree goes, and with it the tables and result.
  void ReleaseRun() override;
  // The tables the run locked stay locked after ExecSQL (also on its error
  // paths none are left locked) until UnlockRunTables, so that a caller
  // reading a live result row by row reads what one lock saw.
  bool FKeepTablesLocked = false;
  void UnlockRunTables();
  TDVECursor* GetResultCursor() override;
  TDVEDataSet* GetResultDataset() override;
  // The inherited part, the live request and the ORDER BY; the tree is not
  // copied.
  void Assign(const TDVESQLCommand* source) override;
  bool IsQuery() const override { return true; }
  void GetTableNames(TDVEBaseSession* session, TDVEWideStringList& tableNames) override;
  std::unique_ptr<TDVECursor> ReleaseResultCursor() override;

  // The whole operator tree of the query.
  virtual std::unique_ptr<TDVEAO> BuildAOTree(TDVEBaseSession* session, TDVESQLParams* params) = 0;

  // ---- Sub-queries ----
  // Builds a new tree and prepares it as a sub-query; an IN sub-query is
  // ordered by its first column. True when it refers to the outer query.
  // 12424 without a tree.
  bool PrepareSubQuery(bool in) override;
  // One run for the current outer row. 12426 without a tree, 12427 without
  // a result table.
  void ExecuteSubQuery() override;
  TDVEAO* SubQueryRootAO() const override { return RootAO.get(); }

  bool FLockTablesInWriteMode = false;  // UPDATE and DELETE read through a write lock
  bool FSubQuery = false;               // a sub-query inside an expression
  bool FCorrelated = false;             // WHERE or HAVING refers to the outer query
  // Freed after its one run (the internal SELECT of UPDATE and DELETE, whose
  // statement keeps the parse itself): built as a query with a kept parse
  // is, without copying the parse.
  bool FRunsOnce = false;
  std::unique_ptr<TDVEAO> RootAO;
  bool FRequestLive = false;
  std::vector<TDVESortSpecification> OrderBySpecs;
  std::u16string OrderByIndex;  // ORDER BY INDEX name

 protected:
  // The tables the tree reads, taken as it is built: a run lets the
  // children of joins and set operations go.
  std::unique_ptr<TDVEWideStringList> FReadTables;
  // The parse kept for the runs after the first (see ExecSQL), and its
  // parameter nodes (links into it).
  std::unique_ptr<TDVESQLCommand> FParsed;
  std::vector<TDVEExprNode*> FParsedParamNodes;
  // A tree over one table, with a kept parse, stays built between runs: it
  // closes its tables when a tree built for one run would let them go, and
  // the next run opens them again, gives the parameters their values and
  // restarts it. It is built anew from the kept parse when a table is not
  // as it was, the live request differs, or a parameter changed its type,
  // size or NULL (a column's type or size may come from a value).
  bool FTreeKept = false;
  bool FTreeRequestLive = false;
  struct TParamShape {
    TDVEBaseFieldType Type;
    int32_t Size;
    bool Null;
    bool operator==(const TParamShape&) const = default;
  };
  std::vector<TParamShape> FTreeParamShapes;
  std::vector<TParamShape> ParamShapes() const;
  // Whether the kept tree runs again (its tables opened again); false when
  // the run must build a tree anew.
  bool ReuseKeptTree(bool requestLive);
  // Appends the parameter nodes of the parsed clauses (not yet built into a
  // tree).
  virtual void CollectParsedParamNodes(std::vector<TDVEExprNode*>& nodes) = 0;
  void KeepParse();
  // This command's clauses become a copy of the kept parse.
  void TakeKeptParse();

  // ORDER BY from the current token (nothing when it is not "ORDER").
  void ParseOrderBy();
  void ApplyOrderBy(TDVEAO& ao) const;
  bool HasOrderBy() const { return !OrderBySpecs.empty() || !OrderByIndex.empty(); }
  // An expression with this command's context, to be parsed.
  std::unique_ptr<TDVEExpression> NewExpression();
  void FreeTree() noexcept;
  // Parses this command over lexer from its current token (the lexer is
  // linked only meanwhile).
  void ParseOn(TDVELexer& lexer);

  friend class TDVESQLUnion;
};

enum TDVETableType : uint8_t { attTable, attJoinedTable, attSubQuery };

// One FROM item: a table, a sub-query (its text rebuilt from the tokens), or
// a join of two items.
class TDVETableReference {
 public:
  TDVETableReference();
  ~TDVETableReference();
  TDVETableReference(TDVETableReference&&) noexcept;
  TDVETableReference& operator=(TDVETableReference&&) noexcept;

  // A deep copy. 12189 without source.
  void Assign(const TDVETableReference* source);
  // The item becomes the join of (what it was) with right.
  void MakeJoin(std::unique_ptr<TDVETableReference> right, TDVEJoinType joinType, bool natural,
                std::unique_ptr<TDVEWideStringList> usingFields, std::unique_ptr<TDVEExpression> onCondition);
  void UpdateExpressionParams(TDVEStoredFunction* storedFunction, TDVEBaseSession* session, TDVESQLParams* params);

  TDVETableType TableType = attTable;
  std::string SessionName;
  std::string DatabaseName;  // "MEMORY" when written so
  std::u16string TableName;
  std::u16string SubQuerySQL;
  std::unique_ptr<platform::TParams> Params;  // for the sub-query's text
  std::u16string Pseudonym;
  bool InMemory = false;
  bool NaturalJoin = false;
  TDVEJoinType JoinType = ajtInner;
  std::unique_ptr<TDVETableReference> LeftTable;
  std::unique_ptr<TDVETableReference> RightTable;
  std::unique_ptr<TDVEWideStringList> UsingFields;
  std::unique_ptr<TDVEExpression> SearchCondition;  // ON
  bool SystemTable = false;                         // the TABLES list of GET TABLES
};

class TDVESQLSelect : public TDVESQLCursorCommand {
 public:
  // doNotParseOrderBy: the ORDER BY belongs to the enclosing query
  // expression (a sub-query never reads one).
  TDVESQLSelect(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction,
                bool doNotParseOrderBy = false, bool subQuery = false);
  ~TDVESQLSelect() override;
  const char16_t* ClassName() const override { return u"TDVESQLSelect"; }

  // From "SELECT" or "GET" on; stops after the last clause it knows.
  void Parse() override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;
  void UpdateExpressionParams() override;
  std::unique_ptr<TDVEAO> BuildAOTree(TDVEBaseSession* session, TDVESQLParams* params) override;
  void CollectParsedParamNodes(std::vector<TDVEExprNode*>& nodes) override;

  bool Distinct = false;
  int32_t TopRowCount = -1;
  int32_t FirstRowNo = -1;
  bool AllFields = false;  // the select list is a lone "*"
  std::unique_ptr<TDVEFields> SelectList;
  std::vector<std::unique_ptr<TDVETableReference>> FromTables;
  std::unique_ptr<TDVEExpression> SearchCondition;  // WHERE
  std::unique_ptr<TDVEFields> GroupByFields;        // always present
  std::unique_ptr<TDVEExpression> HavingCondition;
  bool FDoNotParseOrderBy = false;
  // The tables of the FROM, for the column names of sub-queries
  // (DVEQueryScope.h); shared by the copies.
  std::shared_ptr<TDVEQueryScope> FScope;

 private:
  // The levels of the joined tables read, while Parse runs.
  TDVEQueryNestingGuard* FJoinLevels = nullptr;
  void ParseGetTables();
  void ParseTop();
  void ParseSelectList();
  void ParseInto();
  void ParseFrom();
  // One FROM item into item, with the joins after it; false when the
  // current token starts none.
  bool ParseFromItem(TDVETableReference& item);
  void ParseSubQueryItem(TDVETableReference& item);
  void ParseJoins(TDVETableReference& item);
  std::unique_ptr<TDVEExpression> ParseCondition();
  bool HasAggregateItem() const;

  std::unique_ptr<TDVEAO> BuildFromTree(TDVEBaseSession* session, TDVESQLParams* params);
  // whereJoins: inner joins of the item may take their join columns from
  // the WHERE (not below the side of an outer join that gets NULLs, where
  // the WHERE must also see the NULL-extended rows).
  std::unique_ptr<TDVEAO> BuildItem(TDVETableReference& item, TDVEBaseSession* session, TDVESQLParams* params,
                                    bool whereJoins);
  std::unique_ptr<TDVEAO> BuildJoin(TDVETableReference& item, TDVEBaseSession* session, TDVESQLParams* params,
                                    bool whereJoins);
};

enum TDVEQueryExprType : uint8_t { qetSelect, qetUnion, qetExcept, qetIntersect };

// A node of a query expression: a SELECT (leaf) or a set operation.
struct TDVEQueryExprNode {
  TDVEQueryExprType NodeType = qetSelect;
  std::unique_ptr<TDVEQueryExprNode> Left;
  std::unique_ptr<TDVEQueryExprNode> Right;
  bool All = false;
  bool Corresponding = false;
  std::unique_ptr<TDVEWideStringList> CorrespondingFields;  // CORRESPONDING BY; nil when not given
  std::unique_ptr<TDVESQLSelect> SelectCommand;             // the leaf's SELECT
};

class TDVESQLUnion : public TDVESQLCursorCommand {
 public:
  TDVESQLUnion(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction, bool subQuery = false);
  ~TDVESQLUnion() override;
  const char16_t* ClassName() const override { return u"TDVESQLUnion"; }

  // A sub-query from the lexer's current token ("SELECT", "GET" or "("); the
  // token after it (its closing ")") is current afterwards.
  static std::unique_ptr<TDVESQLUnion> ParseSubQuery(TDVELexer& lexer, const TDVESQLDatabaseParams& databaseParams,
                                                     TDVEStoredFunction* storedFunction);

  // A query expression; as the whole command it must end the command
  // (kDVETokenAfterQueryError for a token after it).
  void Parse() override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;
  void UpdateExpressionParams() override;
  std::unique_ptr<TDVEAO> BuildAOTree(TDVEBaseSession* session, TDVESQLParams* params) override;
  void CollectParsedParamNodes(std::vector<TDVEExprNode*>& nodes) override;
  // As parsed (not yet built), a query that is one SELECT of columns of one
  // table as they stand, with no condition, grouping, DISTINCT, TOP, order
  // or INTO: that table's FROM item; nil for any other query.
  const TDVETableReference* PlainSourceTable() const;

  std::unique_ptr<TDVEQueryExprNode> FRootNode;
  bool FUnion = false;  // a set operator was read at the top level
  // The levels of the set operators read, while Parse runs.
  TDVEQueryNestingGuard* FOperatorLevels = nullptr;

 private:
  std::unique_ptr<TDVEQueryExprNode> ParseQueryExpression();
  std::unique_ptr<TDVEQueryExprNode> ParseTerm();
  std::unique_ptr<TDVEQueryExprNode> ParsePrimary();
  // Reads [ALL] [CORRESPONDING [BY (names)]] and the right operand onto a
  // new operation node over left.
  std::unique_ptr<TDVEQueryExprNode> ParseOperation(std::unique_ptr<TDVEQueryExprNode> left, TDVEQueryExprType type,
                                                    bool term);
  void TakeInto();
  std::unique_ptr<TDVEQueryExprNode> CopyNode(const TDVEQueryExprNode* source) const;
  std::unique_ptr<TDVEAO> BuildNode(TDVEQueryExprNode& node, TDVEBaseSession* session, TDVESQLParams* params);
};

}  // namespace dve

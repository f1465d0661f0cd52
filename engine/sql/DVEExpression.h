// The expression object: one SQL expression as the engine holds it (a node
// tree and the context it is parsed and evaluated in), the parser that
// builds the tree from SQL text, the variable node and the owning list of
// expressions that a stored-function call passes as its arguments.
//
// Ownership: the expression owns its root node (and so the whole tree) and
// its copy of the query component's parameters. The lexer, cursor, session,
// SQL parameters, command and stored function are links owned elsewhere;
// each must outlive the calls that use it. A parse that fails leaves the
// expression without a root: a tree under construction is held by
// std::unique_ptr on every path.
//
// Depth: evaluating, copying and freeing a tree recurse over it, and SQL
// text is outside input, so the parser refuses a tree (or a nesting of the
// text) deeper than kDVEMaxExpressionDepth with 12547, counting both
// nesting and left-deep operator chains.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/DVEBaseLinks.h"
#include "engine/foundation/DVETypesScanConditions.h"
#include "engine/sql/DVEExprNodes.h"
#include "engine/sql/DVELexer.h"
#include "platform/rtl/Variant.h"

namespace platform {
class TParams;
}

namespace dve {

class TDVEAOTable;
class TDVEBaseSession;
class TDVECursor;
class TDVEFields;
class TDVESQLParams;
class TDVEWideStringList;
class TDVEConstraintDefForeignKeyAction;
class TDVEIndexDef;
// The SQL command an expression belongs to; defined by the SQL commands.
class TDVESQLCommand;
// A parsed stored function; defined with the stored functions.
class TDVEStoredFunction;

// The deepest tree (and the deepest nesting of the text) the parser builds.
inline constexpr int32_t kDVEMaxExpressionDepth = 512;
// "Expression is too deeply nested (more than %d levels) at line %d, column %d".
inline constexpr int32_t kDVEExpressionTooDeepError = 12547;

// 12547 at the line and column.
[[noreturn]] void DVERaiseTooDeep(int32_t line, int32_t column);

// The nesting of queries in this thread, counted against the same limit: a
// sub-query being parsed, a derived table being opened (its text is parsed
// inside) and each joined table or set operator of a query being parsed add
// a level each for as long as their guard lives. The tree of such a query
// is built and run by recursion as deep.
class TDVEQueryNestingGuard {
 public:
  TDVEQueryNestingGuard() = default;
  // Also points slot at this guard for as long as it lives, so that the
  // parse it counts for can add to it.
  explicit TDVEQueryNestingGuard(TDVEQueryNestingGuard*& slot) : FSlot(&slot) { slot = this; }
  ~TDVEQueryNestingGuard();
  TDVEQueryNestingGuard(const TDVEQueryNestingGuard&) = delete;
  TDVEQueryNestingGuard& operator=(const TDVEQueryNestingGuard&) = delete;

  // 12547 at line and column when the levels would pass the limit; nothing
  // is added then.
  void Add(int32_t levels, int32_t line, int32_t column);
  // Adds without the check: the parses inside report where the limit is
  // passed.
  void AddUnchecked(int32_t levels);
  // The levels of every guard of the thread.
  static int32_t Levels();

 private:
  int32_t FLevels = 0;
  TDVEQueryNestingGuard** FSlot = nullptr;
};

// The clause a condition comes from, which decides where its parts may go.
enum TDVEFilterClause { fcWhere, fcHaving, fcOn };

class TDVEExpression : public TDVEBaseExpression, public TDVEIndexScanExpression {
 public:
  // No root, lexer, command or stored function; case-insensitivity and
  // partial keys off, three-valued logic on. session and params are not
  // owned (either may be nil).
  TDVEExpression(TDVEBaseSession* session, TDVESQLParams* params);
  // As above, then takes rootNode as the root; sqlCommand (not owned, may be
  // nil) is the command the expression belongs to.
  TDVEExpression(TDVEBaseSession* session, TDVESQLParams* params, std::unique_ptr<TDVEExprNode> rootNode,
                 TDVESQLCommand* sqlCommand);
  ~TDVEExpression() override;
  TDVEExpression(const TDVEExpression&) = delete;
  TDVEExpression& operator=(const TDVEExpression&) = delete;

  // Takes the source's links, lexer and flags; with copyRootExprNode a deep
  // copy of its tree (the old tree is freed either way) and a copy of its
  // query parameters.
  void Assign(const TDVEExpression& source, bool copyRootExprNode);

  // ---- Parsing ----
  // A chain (required) from the lexer's current token, then the AND
  // flattening and, with a cursor, the constant adjustment. The old root is
  // freed first. 30118 without a current token; parse errors pass through
  // and leave no root.
  void ParseForBooleanExpression(TDVELexer& lexer);
  // The same for a fresh expression (the old root is not freed first);
  // 30136 without a current token.
  void ParseForValueExpression(TDVELexer& lexer);
  // A dataset filter: the first command of filter only, tokens after the
  // expression ignored, no parameters. 30119 for a text without command.
  void ParseForFilter(TDVECursor* cursor, std::u16string_view filter, bool caseInsensitive, bool partialKey);
  // Equalities of the named fields (";" or "," between names) with the key
  // values (one value, or a variant array of one per name); 30112 when the
  // counts differ, 12389 without names.
  void ParseForLocate(TDVECursor* cursor, std::u16string_view fieldNames, const platform::Variant& keyValues,
                      bool caseInsensitive, bool partialKey);
  // A reusable Locate condition: field i is compared with parameter i of
  // the SQL parameters, set by SetLocateParams. 12390 without names.
  void ParseForLocate(TDVECursor* cursor, TDVEWideStringList& fieldNamesList, bool caseInsensitive, bool partialKey);
  // 12391 without SQL parameters, 12392 when the value count differs from
  // the parameter count.
  void SetLocateParams(const platform::Variant& keyValues);

  // ---- Foreign keys ----
  // Whether the parent row of cursor's current record exists in
  // referencedCursor: equalities of the non-NULL key columns; empty when
  // every column is NULL.
  void PrepareForeignKeyCheck(TDVECursor* referencedCursor, TDVECursor* cursor,
                              const TDVEConstraintDefForeignKeyAction& constraintDef, const TDVEIndexDef& primaryIndex);
  // The dependent rows (in referencedCursor) of cursor's current parent row,
  // for ON DELETE and ON UPDATE actions.
  void PrepareForeignKeyActionFilter(TDVECursor* referencedCursor, TDVECursor* cursor,
                                     const TDVEConstraintDefForeignKeyAction& constraintDef,
                                     const TDVEIndexDef& primaryIndex);

  // ---- Binding and evaluation (nothing happens on an empty expression) ----
  void AssignCursor(TDVECursor* cursor) override;
  void AssignAO(TDVEAO* ao);
  // Brings constants to the types of what they are compared with, as binding
  // does (for parameters given new values after the binding).
  void AdjustConstTypes();
  void AssignCursorBuffer(uint8_t* buffer) override;
  // The root's value (owned by the root); a NULL value becomes the Boolean
  // false unless trueFalseNullLogic. Nil on an empty expression.
  TDVEVariant* GetValue(bool trueFalseNullLogic);
  // 30110 on an empty expression.
  bool GetResult() override;
  bool IsEmpty() const override { return !FRootExprNode; }
  bool IsIncompatible() override;
  bool CollectReadFields(std::vector<int32_t>& fieldNos) override;
  TDVEAdvancedFieldType GetDataType();
  int32_t GetDataSize();
  int32_t GetPrecision();
  bool IsAggregated();
  bool IsCountAll();
  bool IsCountAllOnly() const;
  void Init();
  void Accumulate(int32_t increment);
  bool IsNullConst() const;
  bool IsField() const;
  bool IsConst() const;
  // Dissolves every AND under a root AND into the root's children, in order.
  void MoveAndNodesToRoot();
  // 30198 when the root is not a field node.
  void GetFieldInfo(std::u16string& tableName, std::u16string& fieldName) const;
  void ReplacePseudonyms(std::span<const TDVESelectListItem> selectList);
  void ExtractAllParameterNodes(std::vector<TDVEExprNode*>& nodeList);
  bool ExtractAllExternalFieldNodes(TDVEExternalFieldNodes& nodes, TDVEAO* ao);
  bool CorrelatedSubQueriesExists();
  void CheckInvalidFieldNames();
  void UpdateExpressionParams();
  bool IsNodeFieldChildrenLinkedToAOExists(TDVEAO* ao);

  // Takes out the comparison conjuncts that an index serves (the first
  // index that fits each): a scan condition and an entry each, the entry
  // owning the node until AddNode gives it back. The expression is empty
  // when every conjunct went. 20059 when an entry's node is not a conjunct.
  void ExtractIndexScanConditions(const TDVEIndexDefs* indexDefs, TDVEScanSearchConditionArray& conditions,
                                  TDVEExtractedConditionsInfo& info) override;
  // Adds a conjunct (owned from now on): the root, a child of a root AND, or
  // with the old root under a new AND.
  void AddNode(TDVEExpressionNode* node) override;
  // Moves expression's tree in as a conjunct (12168 without expression),
  // leaving expression empty (DVEExprJoinConditions.cpp).
  void AddJoinCondition(TDVEExpression* expression);

  // ---- Condition decomposition over an operator tree ----
  // The conjuncts are the root's children when the root is an AND, else the
  // root itself; a conjunct moved elsewhere leaves this tree, and a root AND
  // left without children is freed.
  //
  // Pushes the conjuncts down ao's tree (DVEExprPushDown.cpp): the children
  // first take what they can evaluate, then ao takes the conjuncts it can,
  // as its filter. A join passes WHERE parts into both children when inner
  // or cross, into the left alone when left outer, the right alone when
  // right outer, neither when full; an ON part (fcOn) of an inner join
  // into both, of a left outer join into the right child only, of a right
  // outer join into the left only, of a full join into neither, and the ON
  // parts an outer join takes itself decide its matches instead of
  // filtering its rows. With HAVING nothing goes below ao. With subQuery
  // and rootAO, ao takes every conjunct; the answer is true when one of
  // them refers to the outer query (ao cannot evaluate it alone).
  bool ApplyFilterParts(TDVEAO* ao, TDVEFilterClause clause, bool subQuery, bool rootAO);
  bool PushWhere(TDVEAO* ao, bool subQuery, bool rootAO) { return ApplyFilterParts(ao, fcWhere, subQuery, rootAO); }
  bool PushHaving(TDVEAO* ao, bool subQuery, bool rootAO) { return ApplyFilterParts(ao, fcHaving, subQuery, rootAO); }
  // A join's own ON condition (never a sub-query's top).
  bool PushOn(TDVEAO* join) { return ApplyFilterParts(join, fcOn, /*subQuery=*/false, /*rootAO=*/false); }
  // Takes out the equalities between a column of ao1 and one of ao2 (either
  // way round): the first operand's column goes to fieldList1, the second's
  // to fieldList2, as written; the conditions are freed. The number taken.
  int32_t ExtractJoinConditions(TDVEAO* ao1, TDVEAO* ao2, TDVEFields& fieldList1, TDVEFields& fieldList2);
  // Takes out the conjuncts that ao's source cursor can evaluate by itself
  // (every field a field of its table): an expression bound to that cursor
  // (its conjuncts are bound when the cursor takes it as SQL filter), or nil
  // when there is none.
  std::unique_ptr<TDVEExpression> ExtractFilterConditionsAssignedToSourceDataset(TDVEAOTable* ao);
  // Appends the conjuncts that ao can evaluate; the tree is not changed.
  void ExtractFilterConditionsAssignedToAO(TDVEAO* ao, std::vector<TDVEExprNode*>& extractedConditions);

  // ---- Properties ----
  bool InMemory() const { return FInMemory; }
  void SetInMemory(bool value) { FInMemory = value; }
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& value) { FDatabaseName = value; }
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& value) { FSessionName = value; }
  // The query component's parameters (owned; nil when none).
  platform::TParams* Params() const { return FParams.get(); }
  void SetParams(std::unique_ptr<platform::TParams> params);
  TDVESQLCommand* SQLCommand() const { return LSQLCommand; }
  void SetSQLCommand(TDVESQLCommand* command) { LSQLCommand = command; }
  TDVEStoredFunction* StoredFunction() const { return LStoredFunction; }
  void SetStoredFunction(TDVEStoredFunction* storedFunction) { LStoredFunction = storedFunction; }
  TDVESQLParams* LocalParams() const { return LParams; }
  void SetLocalParams(TDVESQLParams* params) { LParams = params; }
  TDVEExprNode* RootExprNode() const { return FRootExprNode.get(); }
  // Replaces (and frees) the root.
  void SetRootExprNode(std::unique_ptr<TDVEExprNode> root) { FRootExprNode = std::move(root); }
  std::unique_ptr<TDVEExprNode> ReleaseRootExprNode() { return std::move(FRootExprNode); }
  TDVEBaseSession* Session() const { return LSession; }
  void SetSession(TDVEBaseSession* session) { LSession = session; }
  bool CaseInsensitive() const { return FCaseInsensitive; }
  void SetCaseInsensitive(bool value) { FCaseInsensitive = value; }
  bool PartialKey() const { return FPartialKey; }
  bool TrueFalseNullLogic() const { return F3ValueLogic; }
  void SetTrueFalseNullLogic(bool value) { F3ValueLogic = value; }
  // The three above, as the comparisons this expression makes take them.
  TDVECompareOptions CompareOptions() const {
    return {.TrueFalseNullLogic = F3ValueLogic, .CaseInsensitive = FCaseInsensitive, .PartialKey = FPartialKey};
  }
  TDVECursor* Cursor() const { return LCursor; }

 private:
  // Lets go of the nodes of the entries from first on that name this
  // expression; a root AND left empty is freed.
  void RemoveExtractedNodes(TDVEExtractedConditionsInfo& info, size_t first);

  // ---- The parser (DVEExprParser.cpp) ----
  // A subtree with the depth of its deepest path (a leaf counts 1).
  struct TParsedNode {
    std::unique_ptr<TDVEExprNode> Node;
    int32_t Depth = 0;
  };
  class TNestingGuard;
  // What an operand read may be: an expression (chain) or one term; with
  // Required a missing operand is an error, otherwise nil; ConcatOnly
  // restricts the chain to "+" and "||".
  struct TOperandForm {
    bool Chain = true;
    bool Required = true;
    bool ConcatOnly = false;
  };
  // Frees the old root when asked, parses a required chain from the lexer's
  // current token (endOfCommandCode without one) and flattens the ANDs; a
  // failure leaves no root.
  void ParseRoot(TDVELexer& lexer, int32_t endOfCommandCode, bool freeOldRoot);
  TParsedNode ParseChain(TOperandForm form);
  // A required expression: ParseChain({}).
  TParsedNode ParseRequiredChain() { return ParseChain({}); }
  // A parenthesized expression or a term, then one postfix predicate.
  TParsedNode ParseOperand(int32_t lastParenCode);
  // The same without the predicate.
  TParsedNode ParseSimpleOperand(int32_t lastParenCode);
  TParsedNode ParseTerm();
  TParsedNode ParsePrimary();
  TParsedNode ParsePostfixPredicate(TParsedNode term);
  // op read by ReadOperator, the lexer on its last word.
  TParsedNode ApplyPredicate(TParsedNode term, TDVEDataOperator op);
  TParsedNode ParseInList(TParsedNode term, TDVEDataOperator op);
  TParsedNode ParseBetween(TParsedNode term, TDVEDataOperator op);
  TParsedNode ParseLike(TParsedNode term, TDVEDataOperator op);
  // One term or a parenthesized expression.
  TParsedNode ParseBound(int32_t missingCode, int32_t lastParenCode);
  // Runs one group of function forms and counts the depth of its node.
  TParsedNode ParseFunctionForm(std::unique_ptr<TDVEExprNode> (TDVEExpression::*form)());
  std::unique_ptr<TDVEExprNode> ParseFieldReference();
  std::unique_ptr<TDVEExprNode> ParseVariable();
  // Step 10: a name the session knows as a stored function.
  std::unique_ptr<TDVEExprNode> ParseStoredFunctionCall();
  std::unique_ptr<TDVEExprNode> ParseParameterConst(bool (*accepts)(const TDVEVariant&));
  std::unique_ptr<TDVEExprNode> ParseNumberLiteral();
  std::unique_ptr<TDVEExprNode> ParseStringLiteral();
  // A sub-query node of op at the current token ("(" optional, then
  // SELECT), taking source's node as its left operand; without SELECT the
  // lexer is put back, source is left as it was and the answer has no node.
  TParsedNode TrySubQuery(TDVEDataOperator op, bool bNot, TParsedNode* source, TDVEDataOperator comparison);
  // The operator at the current token, doUNDEFINED when none; the lexer is
  // left on its last word.
  TDVEDataOperator ReadOperator();
  static int32_t GetOperatorPriority(TDVEDataOperator op);
  TParsedNode BuildOperatorNode(TParsedNode left, TParsedNode right, TDVEDataOperator op);
  // 12547 once depth passes the limit.
  void CheckDepth(int32_t depth) const;
  [[noreturn]] void RaiseTooDeep() const;

  // The nesting of the parser's own calls; guards the stack on outside text.
  int32_t FNestingLevel = 0;
  // The deepest argument read through ParseExpression since the current
  // function form began.
  int32_t FArgsDepth = 0;

  // ---- Parser services for the built-in function forms ----
  // An operand of the given form from the current token (see TOperandForm).
  // Leaves the lexer on the first token after it. Function forms read their
  // operands through this alone, so that the depth of the nodes they build
  // is counted.
  std::unique_ptr<TDVEExprNode> ParseExpression(TOperandForm form);
  // A function's required argument, an expression: ParseExpression({}).
  std::unique_ptr<TDVEExprNode> ParseArgument() { return ParseExpression({}); }
  // Moves to the next token and refreshes Token; false at the end of the
  // command (Token then has type tktNone).
  bool NextToken();
  // The next token without moving (tktNone at the end).
  TToken PeekToken() const;
  bool AtEndOfCommand() const { return Token.TokenType == tktNone; }
  int32_t TokenPosition() const;
  // Puts the lexer back to a position read by TokenPosition and refreshes Token.
  void RestoreTokenPosition(int32_t position);
  // The message fmt with the current token's text, line and column in its
  // placeholders (for "... '%s' found at line %d, column %d").
  [[noreturn]] void RaiseAtToken(int32_t code, std::u16string_view fmt) const;
  // "Expression expected, but '%s' found at line %d, column %d".
  [[noreturn]] void RaiseExpressionExpected(int32_t code) const;

  // ==== built-in function forms, DVEExprFunctions.cpp ====
  // Each tries the forms of its primary group at the current token. It
  // answers nil with the lexer unmoved when the token starts none of them;
  // otherwise it answers the node with the lexer on the token after the form,
  // or raises the form's error (freeing what it read).
  //
  // Group 3 (after EXISTS, which is the parser's): ISNULL, NULLIF,
  // COALESCE / IFNULL, CASE.
  std::unique_ptr<TDVEExprNode> ParseSpecialFunction();
  // Group 4 (after literals, parameters, variables, fields and scalar
  // sub-queries): COUNT(*), the aggregates, the numeric functions, POS and
  // POSITION, LENGTH, LASTAUTOINC.
  std::unique_ptr<TDVEExprNode> ParseNumericFunction();
  // Group 5 (after text literals and parameters): the text functions.
  std::unique_ptr<TDVEExprNode> ParseStringFunction();
  // Group 6 (before date parameters): the date and time constants and
  // functions.
  std::unique_ptr<TDVEExprNode> ParseDateFunction();
  // Group 7: TOBLOB and CAST.
  std::unique_ptr<TDVEExprNode> ParseBlobOrCastFunction();
  // "+" or "||" with a text operand: the concatenation of the two.
  std::unique_ptr<TDVEExprNode> BuildConcatenation(std::unique_ptr<TDVEExprNode> left,
                                                   std::unique_ptr<TDVEExprNode> right);
  // The forms themselves, each entered on its first word.
  std::unique_ptr<TDVEExprNode> ParseIsNull();
  std::unique_ptr<TDVEExprNode> ParseNullIf();
  std::unique_ptr<TDVEExprNode> ParseCoalesce();
  std::unique_ptr<TDVEExprNode> ParseCase();
  // Nil for a word that is no aggregate.
  std::unique_ptr<TDVEExprNode> ParseAggregate();
  // argsKind: how many arguments op takes (one, two, one or two, none or one).
  std::unique_ptr<TDVEExprNode> ParseArithmeticFunction(TDVEDataOperator op, int32_t argsKind);
  std::unique_ptr<TDVEExprNode> ParsePosition();
  std::unique_ptr<TDVEExprNode> ParseLength();
  std::unique_ptr<TDVEExprNode> ParseLastAutoInc();
  std::unique_ptr<TDVEExprNode> ParseOneArgumentTextFunction(TDVEDataOperator op);
  std::unique_ptr<TDVEExprNode> ParseTrim();
  std::unique_ptr<TDVEExprNode> ParseSubstring();
  // CONCAT, REPEAT and TOSTRING: ( a ,|FROM b ).
  std::unique_ptr<TDVEExprNode> ParseTwoArgumentTextFunction(TDVEDataOperator op, std::u16string_view name);
  std::unique_ptr<TDVEExprNode> ParseReplace();
  std::unique_ptr<TDVEExprNode> ParseToDate();
  std::unique_ptr<TDVEExprNode> ParseDateAdd();
  std::unique_ptr<TDVEExprNode> ParseDateDiff();
  // EXTRACT ( part FROM|, date ) and part ( date ); nil for no date part.
  std::unique_ptr<TDVEExprNode> ParseDatePart();
  std::unique_ptr<TDVEExprNode> ParseToBlob();
  // Nil, with the lexer put back, for CAST without "(" or a value without
  // AS or ",".
  std::unique_ptr<TDVEExprNode> ParseCast();
  // ==== end of built-in function forms ====

  // ---- State ----
  TDVELexer* LLex = nullptr;                      // not owned: the lexer of the current or last parse
  TToken Token;                                   // the parser's current token
  TDVECursor* LCursor = nullptr;                  // not owned: field nodes are created for it
  TDVESQLCommand* LSQLCommand = nullptr;          // not owned
  TDVEStoredFunction* LStoredFunction = nullptr;  // not owned
  TDVEBaseSession* LSession = nullptr;            // not owned
  TDVESQLParams* LParams = nullptr;               // not owned: Locate keys and variable values
  std::unique_ptr<TDVEExprNode> FRootExprNode;
  bool FCaseInsensitive = false;
  bool FPartialKey = false;
  bool F3ValueLogic = true;
  bool FInMemory = false;
  std::string FDatabaseName;
  std::string FSessionName;
  std::unique_ptr<platform::TParams> FParams;
};

// An owning list of expressions: the arguments of a stored-function call.
class TDVEExpressions {
 public:
  TDVEExpressions();
  ~TDVEExpressions();
  TDVEExpressions(const TDVEExpressions&) = delete;
  TDVEExpressions& operator=(const TDVEExpressions&) = delete;

  // Frees every expression.
  void Clear();
  // A new expression bound to session and params, appended; the list owns it.
  TDVEExpression* AddCreated(TDVEBaseSession* session, TDVESQLParams* params);
  // Copies of the source's expressions with their trees; 12094 for nil.
  void Assign(const TDVEExpressions* source);
  TDVEExpression* Items(int32_t index) const;
  // Frees the expression at index and keeps expression there.
  void SetItems(int32_t index, std::unique_ptr<TDVEExpression> expression);
  int32_t Count() const { return static_cast<int32_t>(FExprList.size()); }

 private:
  std::vector<std::unique_ptr<TDVEExpression>> FExprList;
};

// A variable: a session variable ("@name", kept by the session between
// statements), or entry FParamIndex of the expression's SQL parameters (a
// stored function's parameter or local variable, a reusable Locate key).
class TDVEExprNodeVariable : public TDVEExprNode {
 public:
  // A session variable when storedFunction is nil and name starts with "@".
  TDVEExprNodeVariable(TDVEExpression* parentExpr, const std::u16string& name, TDVEStoredFunction* storedFunction,
                       int32_t paramIndex);
  const char16_t* ClassName() const override { return u"TDVEExprNodeVariable"; }

  // The variable's entry itself, so an assignment to it changes the
  // variable; a session variable read first is created NULL. 12120 without
  // parent expression, 12123 without SQL parameters, 12121 for an index
  // outside them.
  TDVEVariant& GetDataValue() override;
  // 12124 without parent expression; aftUnknown for an index outside the
  // parameters, or a session variable of an expression without session.
  TDVEAdvancedFieldType GetDataType() override;
  // The entry's maximum text length. 12125 without parent expression, 12128
  // without SQL parameters, 12129 for an index outside them.
  int32_t GetDataSize() override;
  std::unique_ptr<TDVEExprNode> CreateEmptyCopy(TDVEExpression* parentExpr) const override;
  void Assign(const TDVEExprNode* source) override;

  const std::u16string& Name() const { return FName; }
  bool IsSessionVar() const { return FIsSessionVar; }
  TDVEStoredFunction* StoredFunction() const { return LStoredFunction; }
  int32_t ParamIndex() const { return FParamIndex; }

 private:
  TDVESQLParam* SessionEntry() const;

  std::u16string FName;
  bool FIsSessionVar = false;
  TDVEStoredFunction* LStoredFunction = nullptr;  // not owned
  int32_t FParamIndex = -1;
};

// Whether a name is a session variable's ("@" first).
bool IsSessionVariableName(std::u16string_view name);

}  // namespace dve

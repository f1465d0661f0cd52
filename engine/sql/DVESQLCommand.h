// The base of every SQL statement class: the database context a command runs
// in, its parameters and re-runs, copying, and the token and clause routines
// that all command parsers share.
//
// Construction: a command is made parsed (ParseNew: the constructor, then
// Parse over the lexer's current command) or empty (CreateCopy, to be filled
// by Assign). The lexer is linked only while Parse runs.
//
// Ownership: a command owns what it parsed (lists, expressions, nested
// commands, operator trees and their result tables). The session, the
// stored function, the local parameters and the nodes listed in
// LParamExprNodes are links owned elsewhere (the nodes by the command's own
// expressions or operator tree).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/sql/DVELexer.h"

namespace dve {

class TDVEAO;
class TDVEDataSet;
class TDVEExpression;
class TDVEExpressions;
class TDVEExprNode;
class TDVEFields;
class TDVESQLParams;
class TDVEStoredFunction;
class TDVETable;
class TDVEWideStringList;

// Counts the sub-queries and derived tables parsed in this thread. Their
// trees keep what one run made (a sub-query's result, a derived table's rows,
// the parameter values read when parsed): a statement that holds one is
// parsed again for every run instead of re-running its commands.
uint64_t DVENestedQueriesParsed();
void DVECountNestedQuery();

// A set of token types, for ExpectNextToken.
class TTokenTypeSet {
 public:
  constexpr TTokenTypeSet() = default;
  constexpr TTokenTypeSet(std::initializer_list<TTokenType> types) {
    for (const TTokenType t : types) FBits |= 1u << t;
  }
  constexpr bool Contains(TTokenType type) const { return (FBits & (1u << type)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TTokenTypeSet operator+(TTokenTypeSet other) const {
    TTokenTypeSet s;
    s.FBits = FBits | other.FBits;
    return s;
  }

 private:
  uint32_t FBits = 0;
};

// The tokens that can name a table, a column or a database.
inline constexpr TTokenTypeSet kDVENameTokens = {tktString, tktQuotedString, tktBracketedString, tktBackQuotedString};
inline constexpr TTokenTypeSet kDVENameOrReservedTokens = kDVENameTokens + TTokenTypeSet{tktReservedWord};

// One column of an index being defined.
struct TDVEIndexField {
  std::u16string FieldName;
  bool desc = false;    // descending
  bool nocase = false;  // case-insensitive
};

// Messages shared by the command parsers.
inline constexpr std::u16string_view kDVEUnexpectedEndOfCommand =
    u"Unexpected end of SQL command found at line %d, column %d";
inline constexpr std::u16string_view kDVEUnexpectedToken = u"Unexpected token '%s' found at line %d, column %d";
inline constexpr std::u16string_view kDVETokenExpected = u"Token '%s' expected, but '%s' found at line %d, column %d";
inline constexpr std::u16string_view kDVETableNameExpected =
    u"Table name expected, but '%s' found at line %d, column %d";
inline constexpr std::u16string_view kDVEFieldNameExpected =
    u"Field name expected, but '%s' found at line %d, column %d";
inline constexpr std::u16string_view kDVEBlankSQLCommand = u"Blank SQL command";
inline constexpr std::u16string_view kDVENilPointer = u"Nil pointer occured";

class TDVESQLCommand {
 public:
  // Copies the context; no lexer, nothing parsed. Subclass constructors set
  // up their own fields and never parse: ParseNew does.
  TDVESQLCommand(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction);
  virtual ~TDVESQLCommand();
  TDVESQLCommand(const TDVESQLCommand&) = delete;
  TDVESQLCommand& operator=(const TDVESQLCommand&) = delete;

  // A command of class T parsed from the lexer's current token (which the
  // dispatch leaves on the command's first or second word); parse errors
  // pass through and free what was built. T is constructible from
  // (const TDVESQLDatabaseParams&, TDVEStoredFunction*).
  template <class T>
  static std::unique_ptr<T> ParseNew(TDVELexer& lexer, const TDVESQLDatabaseParams& databaseParams,
                                     TDVEStoredFunction* storedFunction) {
    auto command = std::make_unique<T>(databaseParams, storedFunction);
    command->ParseWith(lexer);
    return command;
  }

  // The class name that messages show.
  virtual const char16_t* ClassName() const = 0;

  // ---- The overridable operations, in their slot order ----
  // ExecSQL(true, ...) with FReopen set for the call.
  virtual void Reopen(bool requestLive, bool& readOnly);
  // Every node of LParamExprNodes whose parameter (found by name: checksum,
  // then the name itself) is in sqlParams takes a copy of its value; the
  // others keep theirs.
  virtual void UpdateParams(TDVESQLParams& sqlParams);
  // Lets go of what the last run still holds (its operator tree with its
  // tables and result) when the command runs again from its kept parse; the
  // result cursor must be closed. The base holds nothing.
  virtual void ReleaseRun() {}
  // A new table component on the command's target table (ApplyTargetTable).
  virtual std::unique_ptr<TDVETable> CreateTargetTable();
  // Reads the command from Token on (LLex set); the base reads nothing.
  virtual void Parse() {}
  // Runs the command; RowsAffected counts what it changed.
  virtual void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) = 0;
  // The result of a query (owned by the command); nil for other commands.
  virtual TDVECursor* GetResultCursor() { return nullptr; }
  virtual TDVEDataSet* GetResultDataset() { return nullptr; }
  // Hands LStoredFunction, LParams and the session to every expression.
  virtual void UpdateExpressionParams() {}
  // A new, unparsed command of the same class with the same stored function
  // and context.
  virtual std::unique_ptr<TDVESQLCommand> CreateCopy() const = 0;
  // 12184 without source, 12185 for a source of another class. Copies
  // IntoMemory, IntoDatabase, IntoTable, DatabaseName and TableName (not the
  // alias); subclasses copy their clauses deeply after calling it.
  virtual void Assign(const TDVESQLCommand* source);

  // ---- What the processor asks of query commands ----
  // Whether the command is a query (its result is a cursor).
  virtual bool IsQuery() const { return false; }
  // Adds the names of the tables the query reads.
  virtual void GetTableNames(TDVEBaseSession* /*session*/, TDVEWideStringList& /*tableNames*/) {}
  // Takes the result cursor out of the query's result table, so that it
  // outlives the command; nil for other commands.
  virtual std::unique_ptr<TDVECursor> ReleaseResultCursor() { return nullptr; }

  // ---- Sub-queries inside expressions (query commands) ----
  // Builds the operator tree of a sub-query (with in, ordered by its first
  // column); true when it refers to columns of the outer query. 12421 for a
  // command that is no query.
  virtual bool PrepareSubQuery(bool in);
  // One run, for the outer row currently bound. 12421 as above.
  virtual void ExecuteSubQuery();
  // The root of the prepared tree; nil before PrepareSubQuery.
  virtual TDVEAO* SubQueryRootAO() const { return nullptr; }
  // The context from session, or no session at all when it is nil.
  void RefreshDatabaseParams(TDVEBaseSession* session);

  // An independent, executable copy: CreateCopy, LParams = localParams, the
  // context from session (SetDatabaseParams) or, without one, this
  // command's, then Assign(this) and UpdateExpressionParams.
  std::unique_ptr<TDVESQLCommand> MakeCopy(TDVEBaseSession* session, TDVESQLParams* localParams) const;

  TDVEBaseSession* Session() const { return FDatabaseParams.Session; }
  const TDVESQLDatabaseParams& DatabaseParams() const { return FDatabaseParams; }

  // ---- State ----
  TDVELexer* LLex = nullptr;  // not owned; set only while Parse runs
  TToken Token;               // the current token of the parse
  int32_t RowsAffected = 0;   // rows changed by the last execution
  bool FReopen = false;       // true only during Reopen
  // Set by the processor before ExecSQL: see TDVESQLProcessor::ReadForwardOnce.
  bool ResultReadForwardOnce = false;
  // Parameter nodes that UpdateParams refreshes; the list is owned, the
  // nodes belong to the command's expressions. Nil until a node is added.
  std::unique_ptr<std::vector<TDVEExprNode*>> LParamExprNodes;
  TDVEStoredFunction* LStoredFunction = nullptr;  // not owned
  TDVESQLParams* LParams = nullptr;               // not owned: a stored function's variables
  bool IntoMemory = false;                        // the target table is an in-memory table
  std::string IntoDatabase;
  std::u16string IntoTable;
  std::string DatabaseName;  // named in the table clause
  std::u16string TableName;
  std::u16string TableAlias;

 protected:
  // ---- Tokens ----
  // Re-reads the lexer's current token; false at the end of the command.
  bool ReadCurrentToken();
  // Advances and reads; false at the end of the command.
  bool NextToken();
  // The next token without moving (tktNone at the end).
  TToken PeekToken() const;
  bool AtEndOfCommand() const { return Token.TokenType == tktNone; }
  // Advances. At the end: 30161, or false when nativeCode is -1. A token
  // whose type is not in a non-empty allowed set: false when nativeCode is
  // -1, else nativeCode with message (token text, line, column).
  bool ExpectNextToken(TTokenTypeSet allowed, int32_t nativeCode, std::u16string_view message);
  // message with the current token's text, line and column.
  [[noreturn]] void RaiseAtToken(int32_t nativeCode, std::u16string_view message) const;
  // kDVETokenExpected with expected and the current token.
  [[noreturn]] void RaiseTokenExpected(int32_t nativeCode, std::u16string_view expected) const;
  // kDVEUnexpectedEndOfCommand at the last token's line and column.
  [[noreturn]] void RaiseUnexpectedEnd(int32_t nativeCode) const;
  // The end check: a current token (one after the command's last clause)
  // raises nativeCode with kDVEUnexpectedToken naming it.
  void CheckEndOfCommand(int32_t nativeCode) const;

  // ---- The context ----
  // What a value expression of this command parses and runs in: the stored
  // function and its variables, the query's parameters, the database with
  // its case rule, and this command.
  void SetExpressionContext(TDVEExpression& expression);
  // Only the query's parameters and the database with its case rule.
  void SetExpressionDatabaseContext(TDVEExpression& expression);
  // The stored-function context passed on to value expressions and to an
  // internal command (nil when there is none).
  void PassStoredFunctionContext(TDVEExpressions& values, TDVESQLCommand* internal);
  bool IsInMemory() const;
  // A statement that reaches the file as many changes (row by row, or a row
  // with what its events and keys change) runs in a transaction of its own
  // when the session is in none, so that it is one commit: all of it or
  // nothing. Tables in memory and temporary sessions have no commit.
  class TStatementTransaction {
   public:
    explicit TStatementTransaction(const TDVESQLCommand& command);
    // Whether one made for command now would start a transaction.
    static bool Starts(const TDVESQLCommand& command);
    // Rolls back what the statement did unless Commit ran.
    ~TStatementTransaction();
    TStatementTransaction(const TStatementTransaction&) = delete;
    TStatementTransaction& operator=(const TStatementTransaction&) = delete;
    void Commit();

   private:
    TDVEBaseSession* FSession = nullptr;  // nil: none of its own
  };
  std::string GetDatabaseName() const;
  std::string GetSessionName() const;

  // ---- Clauses ----
  // [MEMORY] [database "."] table [[AS] alias] from the current token into
  // IntoMemory, DatabaseName, TableName and TableAlias; the token after it
  // is current. 30230, 30231, 12430.
  void ParseTableName();
  // name {"," name} into list (made when nil); the token after it is
  // current. 10408, 10406.
  void ParseNameList(std::unique_ptr<TDVEWideStringList>& list);
  // column {"," column} into fields (made when nil); 10409, 10410.
  void ParseFieldList(std::unique_ptr<TDVEFields>& fields);
  // Binds dataset to the command's target table: InMemory, DatabaseName,
  // SessionName and, for a table, TableName.
  void ApplyTargetTable(TDVEDataSet& dataset) const;

  // Appends the parameter nodes of expression to LParamExprNodes when the
  // context has query parameters (they never change otherwise).
  void AddParamNodes(TDVEExpression& expression);
  // Whether the context has query parameters.
  bool HasQueryParams() const;
  // UpdateParams over nodes.
  static void AssignParamValues(const std::vector<TDVEExprNode*>& nodes, TDVESQLParams& sqlParams);

  TDVESQLDatabaseParams FDatabaseParams;

  // Parses the command from the lexer's current token; the lexer is the
  // command's only while it parses.
  void ParseWith(TDVELexer& lexer);
};

}  // namespace dve

// The command base: construction, copying, parameters, re-runs and the
// token and clause routines of the command parsers.
#include "engine/sql/DVESQLCommand.h"

#include <utility>

#include "engine/components/DVETable.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/sql/DVEExprNodes.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVESelectList.h"
#include "platform/db/Params.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {
// Nothing resets this counter, so one reading says little: what tells is the difference between
// two readings taken in the same thread, say before and after a parse.
thread_local uint64_t tNestedQueries = 0;
}  // namespace

uint64_t DVENestedQueriesParsed() {
  return tNestedQueries;
}

void DVECountNestedQuery() {
  ++tNestedQueries;
}

TDVESQLCommand::TDVESQLCommand(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction)
    : LStoredFunction(storedFunction), FDatabaseParams(databaseParams) {}

TDVESQLCommand::~TDVESQLCommand() = default;

// Parse is virtual, so it can't be started from the base constructor, where the subclass version
// isn't reachable yet; this step runs it on the finished object. The guard unlinks the lexer when
// Parse throws as well.
void TDVESQLCommand::ParseWith(TDVELexer& lexer) {
  LLex = &lexer;
  // The lexer moves on to the next command (or goes) once this one is read.
  platform::TScopeExit unlink([&lex = LLex] { lex = nullptr; });
  // Parse begins at Token, which is still empty after construction. This loads it without moving
  // the lexer, so the first word isn't lost.
  ReadCurrentToken();
  Parse();
}

void TDVESQLCommand::SetExpressionContext(TDVEExpression& expression) {
  expression.SetStoredFunction(LStoredFunction);
  expression.SetLocalParams(LParams);
  SetExpressionDatabaseContext(expression);
  expression.SetSQLCommand(this);
}

void TDVESQLCommand::SetExpressionDatabaseContext(TDVEExpression& expression) {
  if (FDatabaseParams.Params != nullptr) {
    // The expression takes ownership of the parameters it is given, so each one gets its own copy
    // and the context's list stays with its owner.
    auto params = std::make_unique<platform::TParams>();
    params->Assign(FDatabaseParams.Params);
    expression.SetParams(std::move(params));
  }
  expression.SetInMemory(IsInMemory());
  // A database named in the table clause wins over the context's, so the result depends on whether
  // the table clause was read before this call.
  expression.SetDatabaseName(GetDatabaseName());
  expression.SetSessionName(GetSessionName());
  expression.SetCaseInsensitive(FDatabaseParams.CaseInsensitive);
}

// Unlike SetExpressionContext, this leaves query parameters, database and case rule as the
// expressions already have them.
void TDVESQLCommand::PassStoredFunctionContext(TDVEExpressions& values, TDVESQLCommand* internal) {
  for (int32_t i = 0; i < values.Count(); ++i) {
    TDVEExpression* e = values.Items(i);
    e->SetStoredFunction(LStoredFunction);
    e->SetLocalParams(LParams);
    e->SetSession(Session());
  }
  if (internal) {
    internal->LStoredFunction = LStoredFunction;
    internal->LParams = LParams;
    // Comes after both links are set, because it hands exactly those links on to the internal
    // command's own expressions.
    internal->UpdateExpressionParams();
  }
}

void TDVESQLCommand::Reopen(bool requestLive, bool& readOnly) {
  FReopen = true;
  platform::TScopeExit back([&flag = FReopen] { flag = false; });
  ExecSQL(true, requestLive, readOnly);
}

void TDVESQLCommand::UpdateParams(TDVESQLParams& sqlParams) {
  // A null list means that no parameter node was ever collected, so there is nothing to refresh.
  if (LParamExprNodes) AssignParamValues(*LParamExprNodes, sqlParams);
}

void TDVESQLCommand::AssignParamValues(const std::vector<TDVEExprNode*>& nodes, TDVESQLParams& sqlParams) {
  for (TDVEExprNode* node : nodes) {
    // Two names can share a checksum: the name itself decides.
    const TDVESQLParam* param = sqlParams.GetParamByName(node->ParamName());
    if (param == nullptr) continue;
    node->Value->Assign(param, true, false);
    // Works on the value just copied in, so it has to follow the assignment.
    node->Value->ConvertWideStringToAnsiStringIfNotUnicode();
  }
}

std::unique_ptr<TDVETable> TDVESQLCommand::CreateTargetTable() {
  auto table = std::make_unique<TDVETable>(nullptr);
  ApplyTargetTable(*table);
  return table;
}

void TDVESQLCommand::Assign(const TDVESQLCommand* source) {
  if (source == nullptr) throw EDVEException(12184, kDVENilPointer);
  // The string view makes this compare the text of the names; two plain pointers would be compared
  // by address.
  if (std::u16string_view(source->ClassName()) != ClassName())
    throw EDVEException(12185,
                        u"Error in Assign method - invalid source class. Self.ClassName = %s, Source.ClassName = %s",
                        {std::u16string(ClassName()), std::u16string(source->ClassName())});
  // LParamExprNodes is left out on purpose: its nodes belong to the source's expressions, and a
  // copy pointing at them would depend on the source's lifetime.
  IntoMemory = source->IntoMemory;
  IntoDatabase = source->IntoDatabase;
  IntoTable = source->IntoTable;
  DatabaseName = source->DatabaseName;
  TableName = source->TableName;
}

std::unique_ptr<TDVESQLCommand> TDVESQLCommand::MakeCopy(TDVEBaseSession* session, TDVESQLParams* localParams) const {
  std::unique_ptr<TDVESQLCommand> copy = CreateCopy();
  copy->LParams = localParams;
  if (session != nullptr)
    session->SetDatabaseParams(copy->FDatabaseParams);
  else
    copy->FDatabaseParams = FDatabaseParams;
  copy->Assign(this);
  // Must stay last: the copy has its clauses, and with them the expressions to be updated, only
  // once Assign is through.
  copy->UpdateExpressionParams();
  return copy;
}

bool TDVESQLCommand::PrepareSubQuery(bool /*in*/) {
  throw EDVEException(12421, u"Command %s cannot be a sub-query", {std::u16string(ClassName())});
}

void TDVESQLCommand::ExecuteSubQuery() {
  throw EDVEException(12421, u"Command %s cannot be a sub-query", {std::u16string(ClassName())});
}

void TDVESQLCommand::RefreshDatabaseParams(TDVEBaseSession* session) {
  if (session != nullptr)
    session->SetDatabaseParams(FDatabaseParams);
  else
    FDatabaseParams.Session = nullptr;
}

// ---- Tokens ----

bool TDVESQLCommand::ReadCurrentToken() {
  if (LLex == nullptr) {
    // A missing lexer counts as the end of the command. Text, line and column keep their old
    // values, so an error raised now still points at the last token read.
    Token.TokenType = tktNone;
    return false;
  }
  return LLex->GetCurrentToken(Token);
}

bool TDVESQLCommand::NextToken() {
  if (LLex == nullptr) {
    Token.TokenType = tktNone;
    return false;
  }
  return LLex->GetNextToken(Token);
}

TToken TDVESQLCommand::PeekToken() const {
  TToken next;
  if (LLex != nullptr) LLex->LookNextToken(next);
  return next;
}

// The parser has already moved when this returns false, so a caller passing -1 finds the unwanted
// token in Token and can't retry from the earlier one. An empty set accepts whatever token comes.
bool TDVESQLCommand::ExpectNextToken(TTokenTypeSet allowed, int32_t nativeCode, std::u16string_view message) {
  if (!NextToken()) {
    if (nativeCode == -1) return false;
    RaiseUnexpectedEnd(30161);
  }
  if (!allowed.Empty() && !allowed.Contains(Token.TokenType)) {
    if (nativeCode == -1) return false;
    RaiseAtToken(nativeCode, message);
  }
  return true;
}

void TDVESQLCommand::RaiseAtToken(int32_t nativeCode, std::u16string_view message) const {
  throw EDVEException(nativeCode, message, {Token.Text, Token.LineNum, Token.ColumnNum});
}

void TDVESQLCommand::RaiseTokenExpected(int32_t nativeCode, std::u16string_view expected) const {
  throw EDVEException(nativeCode, kDVETokenExpected,
                      {std::u16string(expected), Token.Text, Token.LineNum, Token.ColumnNum});
}

void TDVESQLCommand::RaiseUnexpectedEnd(int32_t nativeCode) const {
  throw EDVEException(nativeCode, kDVEUnexpectedEndOfCommand, {Token.LineNum, Token.ColumnNum});
}

void TDVESQLCommand::CheckEndOfCommand(int32_t nativeCode) const {
  if (!AtEndOfCommand()) RaiseAtToken(nativeCode, kDVEUnexpectedToken);
}

// ---- The context ----

bool TDVESQLCommand::IsInMemory() const {
  // Until the context is filled in, its InMemory flag is ignored. IntoMemory isn't considered
  // here; callers combine the two themselves.
  return FDatabaseParams.ParamsSet && FDatabaseParams.InMemory;
}

bool TDVESQLCommand::TStatementTransaction::Starts(const TDVESQLCommand& command) {
  TDVEBaseSession* session = command.Session();
  // When the session is already in a transaction this is false: the statement's changes then
  // belong to that outer transaction, and Commit and the destructor do nothing.
  return session != nullptr && !command.IntoMemory && !command.IsInMemory() && !session->InMemory &&
         !session->Temporary && !session->GetInTransaction();
}

TDVESQLCommand::TStatementTransaction::TStatementTransaction(const TDVESQLCommand& command) {
  if (!Starts(command)) return;
  TDVEBaseSession* session = command.Session();
  session->StartTransaction();
  // Remembered only after the start succeeded, so a set FSession means there is a transaction to
  // end.
  FSession = session;
}

TDVESQLCommand::TStatementTransaction::~TStatementTransaction() {
  // This can run while another exception unwinds the stack, where a second one escaping would end
  // the program; hence the helper around the rollback.
  if (FSession != nullptr) DVECleanUpInDestructor([&] { FSession->Rollback(); });
}

void TDVESQLCommand::TStatementTransaction::Commit() {
  if (FSession == nullptr) return;
  // A commit that failed is undone; its error is the statement's.
  DVECommitOwnTransaction(*std::exchange(FSession, nullptr), false);
}

std::string TDVESQLCommand::GetDatabaseName() const {
  if (!DatabaseName.empty() || !FDatabaseParams.ParamsSet) return DatabaseName;
  return FDatabaseParams.DatabaseName;
}

std::string TDVESQLCommand::GetSessionName() const {
  return FDatabaseParams.ParamsSet ? FDatabaseParams.SessionName : std::string();
}

// ---- Clauses ----

void TDVESQLCommand::ParseTableName() {
  // A reserved word is accepted as a table name in first position, except MEMORY, which is taken
  // as the prefix. After MEMORY only name tokens will do.
  if (!kDVENameOrReservedTokens.Contains(Token.TokenType)) RaiseAtToken(30230, kDVETableNameExpected);
  if (IsReservedWord(Token, rwMEMORY)) {
    IntoMemory = true;
    if (!NextToken() || !kDVENameTokens.Contains(Token.TokenType)) RaiseAtToken(30231, kDVETableNameExpected);
  }
  // Only a following dot shows that this name was the database. For MEMORY db1.orders o, TableName
  // is first db1; then DatabaseName becomes db1, TableName orders and TableAlias o.
  TableName = Token.Text;
  NextToken();
  if (Token.TokenType == tktDot) {
    NextToken();
    if (kDVENameTokens.Contains(Token.TokenType)) {
      DatabaseName = platform::WideToAnsi(TableName);
      TableName = Token.Text;
      NextToken();
    }
  }
  if (IsReservedWord(Token, rwAS)) {
    if (!NextToken() || !kDVENameTokens.Contains(Token.TokenType))
      RaiseAtToken(12430, u"Field pseudonym expected, but '%s' found at line %d, column %d");
    TableAlias = Token.Text;
    NextToken();
  } else if (kDVENameTokens.Contains(Token.TokenType)) {
    // Without AS, a reserved word isn't taken as the alias, so the keyword opening the next clause
    // stays current for the caller.
    TableAlias = Token.Text;
    NextToken();
  }
  if (IsInMemory() && !IntoMemory) IntoMemory = true;
  // The context's database is used only when table and context are of the same kind. A MEMORY
  // table in a disk context keeps an empty DatabaseName, which ApplyTargetTable relies on.
  if (IsInMemory() == IntoMemory && DatabaseName.empty()) DatabaseName = GetDatabaseName();
}

void TDVESQLCommand::ParseNameList(std::unique_ptr<TDVEWideStringList>& list) {
  // A list that already exists is extended, not replaced.
  if (!list) list = std::make_unique<TDVEWideStringList>();
  if (!kDVENameTokens.Contains(Token.TokenType)) RaiseAtToken(10408, kDVEFieldNameExpected);
  list->Add(Token.Text);
  NextToken();
  while (Token.TokenType == tktComma) {
    if (!NextToken() || !kDVENameTokens.Contains(Token.TokenType)) RaiseAtToken(10406, kDVEUnexpectedToken);
    list->Add(Token.Text);
    NextToken();
  }
}

void TDVESQLCommand::ParseFieldList(std::unique_ptr<TDVEFields>& fields) {
  if (!fields) fields = std::make_unique<TDVEFields>();
  for (;;) {
    TDVEExpression expression(Session(), nullptr);
    SetExpressionDatabaseContext(expression);
    // An item that is no plain column is named by its first token.
    const TToken first = Token;
    // Uses the lexer directly, so this routine may run only while Parse does.
    expression.ParseForValueExpression(*LLex);
    if (!expression.IsField())
      throw EDVEException(10409, kDVEFieldNameExpected, {first.Text, first.LineNum, first.ColumnNum});
    // The expression moved the lexer on its own, leaving Token at the column's first token;
    // without this reload the comma test would look at the wrong one.
    ReadCurrentToken();
    TDVESelectListItem item;
    expression.GetFieldInfo(item.TableName, item.FieldName);
    fields->Append(item);
    if (Token.TokenType != tktComma) return;
    if (!NextToken() || !kDVENameOrReservedTokens.Contains(Token.TokenType)) RaiseAtToken(10410, kDVEUnexpectedToken);
  }
}

void TDVESQLCommand::ApplyTargetTable(TDVEDataSet& dataset) const {
  dataset.SetInMemory(IsInMemory() || IntoMemory);
  if (!DatabaseName.empty())
    dataset.SetDatabaseName(DatabaseName);
  else if (!IntoMemory)
    dataset.SetDatabaseName(GetDatabaseName());
  if (auto* table = dynamic_cast<TDVETable*>(&dataset)) table->SetTableName(TableName);
  dataset.SetSessionName(GetSessionName());
}

bool TDVESQLCommand::HasQueryParams() const {
  return FDatabaseParams.Params != nullptr && FDatabaseParams.Params->Count() != 0;
}

void TDVESQLCommand::AddParamNodes(TDVEExpression& expression) {
  if (!HasQueryParams()) return;
  if (!LParamExprNodes) LParamExprNodes = std::make_unique<std::vector<TDVEExprNode*>>();
  // Collects pointers into the expression, so it must live as long as the list is used. Calls for
  // several expressions add up in one list.
  expression.ExtractAllParameterNodes(*LParamExprNodes);
}

}  // namespace dve

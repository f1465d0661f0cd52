// Running a query's operator tree, its ORDER BY, sub-query runs, and the
// query expression (UNION, INTERSECT, EXCEPT) over SELECTs.
#include <optional>

#include "engine/components/DVEDataSet.h"
#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEAOUnion.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVERelOperators.h"
#include "engine/sql/DVESQLSelect.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEPageManager.h"
#include "engine/storage/DVEPageStore.h"
#include "platform/db/Params.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

// ---- TDVESQLCursorCommand ----

TDVESQLCursorCommand::TDVESQLCursorCommand(const TDVESQLDatabaseParams& databaseParams,
                                           TDVEStoredFunction* storedFunction)
    : TDVESQLCommand(databaseParams, storedFunction), FRequestLive(databaseParams.RequestLive) {}

TDVESQLCursorCommand::~TDVESQLCursorCommand() {
  FreeTree();
}

// Drops the tree and the node list, but leaves FParsed and FReadTables alone. After it a new tree
// can still be built from the kept parse, and GetTableNames still answers for the last run.
void TDVESQLCursorCommand::FreeTree() noexcept {
  // The parameter nodes belong to the tree.
  LParamExprNodes.reset();
  RootAO.reset();
  FTreeKept = false;
}

void TDVESQLCursorCommand::ParseOn(TDVELexer& lexer) {
  ParseWith(lexer);
}

// With a kept parse the new values are written straight into nodes that exist already, and the
// base class is not called. Without one the base class does the work.
void TDVESQLCursorCommand::UpdateParams(TDVESQLParams& sqlParams) {
  if (FParsed) {
    // The next run is built from the kept parse, or restarts the kept tree.
    AssignParamValues(FParsedParamNodes, sqlParams);
    // Both sets of nodes need the values: ParamShapes reads those of the parse, while a tree that
    // is reopened runs with its own.
    if (FTreeKept && RootAO && RootAO->ParamNodes()) AssignParamValues(*RootAO->ParamNodes(), sqlParams);
    return;
  }
  // Copies the pointers, not the nodes. The list must not outlive the tree, which is why FreeTree
  // resets it before RootAO.
  if (!LParamExprNodes && RootAO && RootAO->ParamNodes())
    LParamExprNodes = std::make_unique<std::vector<TDVEExprNode*>>(*RootAO->ParamNodes());
  TDVESQLCommand::UpdateParams(sqlParams);
}

// Makes a second, untouched command from this one and lists the parameter nodes inside that copy.
// The pointers in FParsedParamNodes are good only as long as FParsed holds the same copy.
void TDVESQLCursorCommand::KeepParse() {
  // Building the tree moves the clauses into its operators: the copy is
  // taken before.
  FParsed = MakeCopy(nullptr, LParams);
  FParsedParamNodes.clear();
  static_cast<TDVESQLCursorCommand&>(*FParsed).CollectParsedParamNodes(FParsedParamNodes);
}

// Gives this command its clauses back from FParsed, so that BuildAOTree can use them up once more.
// FParsed itself is only read and serves for later runs too.
void TDVESQLCursorCommand::TakeKeptParse() {
  DVE_ASSERT(FParsed != nullptr);
  // The lock mode is set for the coming run and is no part of the parse, so it is carried across
  // Assign.
  const bool lockForWrite = FLockTablesInWriteMode;
  // Assign frees the tree of the last run.
  Assign(FParsed.get());
  // The clauses just copied have to work with this command's own parameters and stored function.
  // For a TDVESQLUnion this walks over its SELECTs and sets both in them.
  UpdateExpressionParams();
  FLockTablesInWriteMode = lockForWrite;
}

namespace {

// A chain of groupings over one table operator whose source can close and
// open again.
bool TreeCanBeKept(TDVEAO& ao) {
  // A grouping over a grouping over a table passes if that table can reopen its source. A node
  // with a right input, or one that is neither a table nor a grouping, gives false for the whole
  // tree.
  if (ao.IsAOTable()) return static_cast<TDVEAOTable&>(ao).CanReopenSource();
  return ao.IsAOGroupBy() && ao.LeftAO() != nullptr && ao.RightAO() == nullptr && TreeCanBeKept(*ao.LeftAO());
}

}  // namespace

// Takes the type, size and null state of each parameter, but not its value. An integer 5 followed
// by 7 gives equal shapes and the tree can be used again; NULL after 5 gives another shape and
// forces a new tree.
std::vector<TDVESQLCursorCommand::TParamShape> TDVESQLCursorCommand::ParamShapes() const {
  std::vector<TParamShape> shapes;
  shapes.reserve(FParsedParamNodes.size());
  for (const TDVEExprNode* node : FParsedParamNodes)
    shapes.push_back({node->Value->DataType(), node->Value->DataSize(), node->Value->IsNull()});
  return shapes;
}

// Tells whether the tree of the last run can serve this one. The plain checks come first because
// ReopenTables, the counterpart of CloseTables in ReleaseRun, acts on the tables. On false the
// caller builds a new tree from the kept parse.
bool TDVESQLCursorCommand::ReuseKeptTree(bool requestLive) {
  if (!FTreeKept || !RootAO || !RootAO->Parametrized() || !RootAO->IsMaterialized()) return false;
  if (requestLive != FTreeRequestLive || ParamShapes() != FTreeParamShapes) return false;
  return RootAO->ReopenTables();
}

// Called between runs. Without a kept parse the tree stays, because the next ExecSQL restarts that
// very tree. With one, a kept tree only closes its tables, and another tree is freed, since it can
// be built again from FParsed.
void TDVESQLCursorCommand::ReleaseRun() {
  if (!FParsed) return;
  if (FTreeKept && RootAO && RootAO->Parametrized()) {
    try {
      RootAO->CloseTables();
      return;
    } catch (const std::exception&) {
      // What did not close goes with the tree; the next run builds anew.
    }
  }
  FreeTree();
}

// Settles first which tree runs: a kept or earlier one that is restarted, or a new one. Then it
// locks the tables, executes and unlocks. The argument readOnly is set only for a root query;
// otherwise it keeps the caller's value.
void TDVESQLCursorCommand::ExecSQL(bool isRoot, bool requestLive, bool& readOnly) {
  RowsAffected = 0;
  // When the kept tree does not fit, TakeKeptParse frees it through Assign. RootAO is then null,
  // so the test further down goes to the building branch although FReopen is set.
  if (FReopen && FParsed && !ReuseKeptTree(requestLive)) {
    FTreeKept = false;
    TakeKeptParse();
  }
  // Must follow TakeKeptParse, as Assign overwrites FRequestLive with the value stored in the
  // parse.
  FRequestLive = requestLive;
  if (FReopen && RootAO) {
    RootAO->SetRestartMaterialization(true);
  } else {
    FreeTree();
    // Worked out before KeepParse sets FParsed, because the test for a one-run tree below needs
    // the same answer. Sub-queries and queries without parameters keep no parse, and for a query
    // that runs once the copy is spared.
    const bool keepParse = !FParsed && !FSubQuery && HasQueryParams();
    if (keepParse && !FRunsOnce) KeepParse();
    RootAO = BuildAOTree(Session(), LParams);
    DVECountWork(DVEWorkCounts().QueryTreesBuilt);
    // A SELECT INTO is left out even if its tree has the right form. Without FParsed the tree is
    // not marked as kept either, and a rerun simply restarts it.
    FTreeKept = FParsed && IntoTable.empty() && TreeCanBeKept(*RootAO);
    if (FTreeKept) {
      RootAO->SetKeptBetweenRuns();
      // The tree was built for this live request and these parameter shapes. ReuseKeptTree
      // compares both before it lets the tree run again.
      FTreeRequestLive = requestLive;
      FTreeParamShapes = ParamShapes();
    } else if (FParsed || (keepParse && FRunsOnce)) {
      // Such a tree does not run a second time: either the next run builds another from FParsed,
      // or FRunsOnce says that there is no next run.
      RootAO->SetBuiltForOneRun();
    }
    // The names are noted while the tree exists, so that GetTableNames can still give them after
    // ReleaseRun has freed it.
    FReadTables = std::make_unique<TDVEWideStringList>();
    RootAO->GetTableNames(Session(), *FReadTables);
    if (isRoot && ResultReadForwardOnce && !FTreeKept && IntoTable.empty()) RootAO->OfferRowsForward();
  }
  {
    // Only a failed lock drops the whole tree. A failure in Execute further down unlocks the
    // tables but leaves the tree in place.
    platform::TOnFailure onFailure([&] { FreeTree(); });
    RootAO->LockTable(FLockTablesInWriteMode);
  }
  // A SELECT INTO a table of the session's own database file, outside a
  // transaction, makes the table and fills it in one commit of that file: a
  // crash or a failure part-way leaves no table, never a half-filled one.
  std::optional<TDVECommitScope> commit;
  TDVEBaseSession* session = Session();
  // An INTO without a database name means the session's own database, the same default that
  // SetResultTable is given below. In the cases ruled out here commit stays empty, and Execute
  // runs without a commit scope around it.
  if (!IntoTable.empty() && !IntoMemory && (IntoDatabase.empty() || IntoDatabase == GetDatabaseName()) &&
      !IsInMemory() && session != nullptr && !session->InMemory && !session->Temporary && !session->GetInTransaction())
    if (TDVEDatabaseData* data = session->GetDatabaseData(); data != nullptr && data->PageManager() != nullptr)
      commit.emplace(data->PageManager());
  // The tables are unlocked also when the query fails; a failure of that
  // would only hide the query's own error.
  {
    platform::TOnFailure onFailure([&] {
      // The unfinished table is taken back while the tables are still locked. Each step has its
      // own DVECleanUpAfterError, so trouble in the first does not keep the second from running.
      if (commit) DVECleanUpAfterError([&] { commit->Abort(); });
      DVECleanUpAfterError([&] { RootAO->UnlockTable(); });
    });
    if (!IntoTable.empty()) {
      std::string database = IntoDatabase;
      if (database.empty()) database = IntoMemory ? "MEMORY" : GetDatabaseName();
      RootAO->SetResultTable(IntoMemory, IntoTable, database);
    }
    RootAO->Execute(isRoot);
    if (commit) commit->Commit();
    if (isRoot) {
      TDVECursor* cursor = GetResultCursor();
      // The result can be edited only if the caller asked for a live one, there is a cursor, and
      // that cursor is not on a temporary table. With requestLive true and a temporary result,
      // readOnly becomes true.
      readOnly = !requestLive || cursor == nullptr || cursor->IsTemporaryTable();
      if (cursor != nullptr) cursor->ReadOnly = readOnly;
    }
  }
  // With FKeepTablesLocked the locks outlast a successful run, and the caller has to release them
  // with UnlockRunTables. After a failure they are released whatever the flag says.
  if (!FKeepTablesLocked) RootAO->UnlockTable();
}

void TDVESQLCursorCommand::UnlockRunTables() {
  if (RootAO) RootAO->UnlockTable();
}

TDVECursor* TDVESQLCursorCommand::GetResultCursor() {
  TDVEDataSet* dataset = GetResultDataset();
  return dataset != nullptr ? dataset->Handle() : nullptr;
}

// The dataset stays with the tree, so the pointer must not be used after FreeTree. It is null
// before a tree is built.
TDVEDataSet* TDVESQLCursorCommand::GetResultDataset() {
  return RootAO ? RootAO->ResultDataset() : nullptr;
}

// The source must be a cursor command, as the cast is not checked. Its operator tree is not
// copied: this command drops its own and has none until the next build.
void TDVESQLCursorCommand::Assign(const TDVESQLCommand* source) {
  TDVESQLCommand::Assign(source);
  const auto& s = static_cast<const TDVESQLCursorCommand&>(*source);
  FreeTree();
  FRequestLive = s.FRequestLive;
  if (s.HasOrderBy()) {
    OrderBySpecs = s.OrderBySpecs;
    OrderByIndex = s.OrderByIndex;
  }
}

// Adds to the caller's list without clearing it. Before the first ExecSQL the names come from the
// tree if there is one, as after PrepareSubQuery; with neither list nor tree nothing is added.
void TDVESQLCursorCommand::GetTableNames(TDVEBaseSession* session, TDVEWideStringList& tableNames) {
  if (!FReadTables) {
    if (RootAO) RootAO->GetTableNames(session, tableNames);
    return;
  }
  for (int32_t i = 0; i < FReadTables->Count(); ++i) tableNames.Add(FReadTables->GetStrings(i), true);
}

// Hands the cursor over to the caller, who then owns it and can keep it after the tree is gone.
std::unique_ptr<TDVECursor> TDVESQLCursorCommand::ReleaseResultCursor() {
  return RootAO ? RootAO->ResetRootAOCursorInResultDataset() : nullptr;
}

std::unique_ptr<TDVEExpression> TDVESQLCursorCommand::NewExpression() {
  auto expression = std::make_unique<TDVEExpression>(Session(), LParams);
  SetExpressionContext(*expression);
  return expression;
}

// ---- ORDER BY ----

void TDVESQLCursorCommand::ParseOrderBy() {
  // The clause is optional: on another word nothing is consumed, and the token stays for the
  // caller to judge.
  if (!IsReservedWord(Token, rwORDER)) return;
  if (!NextToken() || !IsReservedWord(Token, rwBY)) RaiseTokenExpected(30188, u"BY");
  NextToken();
  // This form takes one index name and ends the clause, with no list and no direction. It is
  // tested first because reserved words are accepted as column names below, and INDEX would pass
  // as one.
  if (IsReservedWord(Token, rwINDEX)) {
    if (!NextToken() || !kDVENameTokens.Contains(Token.TokenType)) RaiseAtToken(11244, kDVEUnexpectedToken);
    OrderByIndex = Token.Text;
    NextToken();
    return;
  }
  // «ORDER BY 2 DESC, t.price NOCASE» gives two entries: ColumnNumber 2 with Descending set, then
  // TableName t and ColumnName price with CaseInsensitive set.
  constexpr TTokenTypeSet kItemTokens = kDVENameOrReservedTokens + TTokenTypeSet{tktInt};
  for (;;) {
    if (!kItemTokens.Contains(Token.TokenType)) RaiseAtToken(30187, kDVEFieldNameExpected);
    TDVESortSpecification spec;
    if (Token.TokenType == tktInt) {
      spec.ColumnNumber = IntTokenValue(Token);
      NextToken();
    } else {
      spec.ColumnName = Token.Text;
      NextToken();
      if (Token.TokenType == tktDot) {
        if (!NextToken() || !kDVENameOrReservedTokens.Contains(Token.TokenType))
          RaiseAtToken(30186, kDVEUnexpectedToken);
        // The first name was stored as a column; only the dot shows that it was the table, so it
        // moves over before the real column name is stored.
        spec.TableName = spec.ColumnName;
        spec.ColumnName = Token.Text;
        NextToken();
      }
    }
    // NOCASE may stand alone or after ASC or DESC, but not before them. In «a NOCASE DESC» the
    // DESC is not taken here and is left to the caller.
    if (IsReservedWord(Token, rwASC) || IsReservedWord(Token, rwDESC)) {
      spec.Descending = IsReservedWord(Token, rwDESC);
      NextToken();
      if (IsReservedWord(Token, rwNOCASE)) {
        spec.CaseInsensitive = true;
        NextToken();
      }
    } else if (IsReservedWord(Token, rwNOCASE)) {
      spec.CaseInsensitive = true;
      NextToken();
    }
    OrderBySpecs.push_back(spec);
    if (Token.TokenType != tktComma) return;
    if (!NextToken() || !kItemTokens.Contains(Token.TokenType)) RaiseAtToken(30189, kDVEUnexpectedToken);
  }
}

void TDVESQLCursorCommand::ApplyOrderBy(TDVEAO& ao) const {
  if (HasOrderBy()) ao.SetOrderBy(OrderBySpecs, OrderByIndex);
}

// ---- Sub-queries ----

bool TDVESQLCursorCommand::PrepareSubQuery(bool in) {
  // Builds the tree once; ExecuteSubQuery can then run it again and again. The result tells
  // whether the sub-query uses fields from outside itself.
  FreeTree();
  RootAO = BuildAOTree(Session(), LParams);
  if (!RootAO) throw EDVEException(12424, kDVENilPointer);
  RootAO->SetupSubQuery();
  // ExecuteSubQuery fills the outside fields through SetExternalFieldValues before each run, so a
  // correlated sub-query has to be run again when the outer row changes.
  const bool correlated = RootAO->FindExternalFieldNodes();
  if (!IntoTable.empty()) {
    std::string database = IntoDatabase;
    if (database.empty()) database = IntoMemory ? "MEMORY" : GetDatabaseName();
    RootAO->SetResultTable(IntoMemory, IntoTable, database);
  }
  // The look-up order must not decide which rows a TOP keeps: under TOP the
  // result is searched row by row in its own order.
  if (in && !RootAO->HasTop()) {
    // For IN the rows are put in order of the first result column, the one the value is looked up
    // in. Column numbers count from 1.
    TDVESortSpecification first;
    first.ColumnNumber = 1;
    RootAO->SetOrderBy({&first, 1}, u"");
  }
  return correlated;
}

// Needs a successful PrepareSubQuery before it. The tables are locked for reading around each
// single run and unlocked on both ways out.
void TDVESQLCursorCommand::ExecuteSubQuery() {
  if (!RootAO) throw EDVEException(12426, kDVENilPointer);
  RootAO->LockTable(false);
  {
    platform::TOnFailure onFailure([&] { RootAO->UnlockTable(); });
    // The values of the current outer row have to be in place before Execute evaluates any
    // condition that uses them.
    RootAO->SetExternalFieldValues();
    // Without the restart, a tree that has its rows from an earlier run could answer with those of
    // the previous outer row.
    if (RootAO->IsMaterialized()) RootAO->SetRestartMaterialization(true);
    RootAO->Execute(true);
  }
  RootAO->UnlockTable();
  if (RootAO->ResultDataset() == nullptr) throw EDVEException(12427, kDVENilPointer);
}

// ---- TDVESQLUnion ----

TDVESQLUnion::TDVESQLUnion(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction,
                           bool subQuery)
    : TDVESQLCursorCommand(databaseParams, storedFunction) {
  FSubQuery = subQuery;
}

TDVESQLUnion::~TDVESQLUnion() {
  // The tree reads the members' tables: it goes before them.
  FreeTree();
}

std::unique_ptr<TDVESQLUnion> TDVESQLUnion::ParseSubQuery(TDVELexer& lexer, const TDVESQLDatabaseParams& databaseParams,
                                                          TDVEStoredFunction* storedFunction) {
  DVECountNestedQuery();
  TToken at;
  lexer.GetCurrentToken(at);
  // Lives until the whole sub-query is parsed, so one nested inside it counts on top of this
  // level. The token was read only to give the place in the text.
  TDVEQueryNestingGuard nesting;
  nesting.Add(1, at.LineNum, at.ColumnNum);
  auto command = std::make_unique<TDVESQLUnion>(databaseParams, storedFunction, true);
  command->ParseOn(lexer);
  return command;
}

void TDVESQLUnion::Parse() {
  TDVEQueryNestingGuard operators(FOperatorLevels);
  FRootNode = ParseQueryExpression();
  // «(SELECT ...) ORDER BY ...» orders the parenthesised query.
  if (FUnion || IsReservedWord(Token, rwORDER)) ParseOrderBy();
  TakeInto();
  // A sub-query ends at its ")", which the enclosing expression reads.
  if (!FSubQuery) CheckEndOfCommand(kDVETokenAfterQueryError);
}

// Joins terms from left to right, and ParseTerm has already gathered each INTERSECT, which
// therefore binds tighter. «A UNION B INTERSECT C EXCEPT D» becomes (A UNION (B INTERSECT C))
// EXCEPT D.
std::unique_ptr<TDVEQueryExprNode> TDVESQLUnion::ParseQueryExpression() {
  std::unique_ptr<TDVEQueryExprNode> node = ParseTerm();
  for (;;) {
    TDVEQueryExprType type;
    if (IsReservedWord(Token, rwUNION))
      type = qetUnion;
    else if (IsReservedWord(Token, rwEXCEPT) || IsReservedWord(Token, rwMINUS))
      type = qetExcept;
    else
      return node;
    // Has to be set before the right side is parsed, since ParsePrimary hands it to the SELECT it
    // creates. In «A UNION B», A is created with false and B with true.
    FUnion = true;
    node = ParseOperation(std::move(node), type, false);
  }
}

std::unique_ptr<TDVEQueryExprNode> TDVESQLUnion::ParseTerm() {
  std::unique_ptr<TDVEQueryExprNode> node = ParsePrimary();
  while (IsReservedWord(Token, rwINTERSECT)) node = ParseOperation(std::move(node), qetIntersect, true);
  return node;
}

// Starts with the token on the operator and takes over the left side. ALL is looked for before
// CORRESPONDING, so the two are accepted together only in that order.
std::unique_ptr<TDVEQueryExprNode> TDVESQLUnion::ParseOperation(std::unique_ptr<TDVEQueryExprNode> left,
                                                                TDVEQueryExprType type, bool term) {
  auto node = std::make_unique<TDVEQueryExprNode>();
  node->NodeType = type;
  node->Left = std::move(left);
  // A chain of set operators is built and run as deep as it is long.
  if (FOperatorLevels) FOperatorLevels->Add(1, Token.LineNum, Token.ColumnNum);
  NextToken();
  if (IsReservedWord(Token, rwALL)) {
    node->All = true;
    NextToken();
  }
  // CORRESPONDING without BY leaves CorrespondingFields null, and BuildNode then passes no field
  // list to the union operator.
  if (IsReservedWord(Token, rwCORRESPONDING)) {
    node->Corresponding = true;
    NextToken();
    if (IsReservedWord(Token, rwBY)) {
      if (!NextToken() || Token.TokenType != tktLeftParenthesis) RaiseTokenExpected(30193, u"(");
      NextToken();
      ParseNameList(node->CorrespondingFields);
      if (Token.TokenType == tktRightParenthesis) NextToken();
    }
  }
  // After INTERSECT the right side is a single primary, so a chain of them groups from the left.
  // After UNION or EXCEPT it is a full term, which takes in any INTERSECT that follows.
  node->Right = term ? ParsePrimary() : ParseTerm();
  return node;
}

// Parentheses get no node of their own; they only decide where the inner tree hangs. «(A UNION B)
// INTERSECT C» has the union as the left side of the intersection.
std::unique_ptr<TDVEQueryExprNode> TDVESQLUnion::ParsePrimary() {
  if (Token.TokenType == tktLeftParenthesis) {
    NextToken();
    std::unique_ptr<TDVEQueryExprNode> node = ParseQueryExpression();
    if (Token.TokenType == tktRightParenthesis) NextToken();
    return node;
  }
  if (!IsReservedWord(Token, rwSELECT) && !IsReservedWord(Token, rwGET)) RaiseTokenExpected(30194, u"SELECT");
  auto node = std::make_unique<TDVEQueryExprNode>();
  node->SelectCommand = std::make_unique<TDVESQLSelect>(FDatabaseParams, LStoredFunction, FUnion, FSubQuery);
  // The members share one parameter set with the whole expression. It has to be there before
  // ParseOn, which may meet parameters.
  node->SelectCommand->LParams = LParams;
  node->SelectCommand->ParseOn(*LLex);
  // The SELECT moved the shared lexer on while this command's Token stood still, so Token is read
  // afresh before the caller tests it.
  ReadCurrentToken();
  return node;
}

namespace {

// Searches the left side before the right, so the first INTO in text order wins. The pointer
// belongs to the node and is null if no SELECT has an INTO.
const TDVESQLSelect* FirstSelectWithInto(const TDVEQueryExprNode& node) {
  if (node.NodeType == qetSelect)
    return node.SelectCommand && !node.SelectCommand->IntoTable.empty() ? node.SelectCommand.get() : nullptr;
  if (const TDVESQLSelect* s = node.Left ? FirstSelectWithInto(*node.Left) : nullptr) return s;
  return node.Right ? FirstSelectWithInto(*node.Right) : nullptr;
}

}  // namespace

void TDVESQLUnion::TakeInto() {
  // The INTO of a member under EXCEPT or INTERSECT would receive only that
  // member's rows: only a lone SELECT or a UNION hands it to the whole.
  if (FRootNode->NodeType != qetSelect && FRootNode->NodeType != qetUnion) return;
  if (const TDVESQLSelect* s = FirstSelectWithInto(*FRootNode)) {
    IntoTable = s->IntoTable;
    IntoDatabase = s->IntoDatabase;
    IntoMemory = s->IntoMemory;
  }
}

std::unique_ptr<TDVESQLCommand> TDVESQLUnion::CreateCopy() const {
  return std::make_unique<TDVESQLUnion>(FDatabaseParams, LStoredFunction);
}

// Copies the whole branch, SELECTs and name lists included, so that a tree built from one copy
// leaves the clauses of the other alone.
std::unique_ptr<TDVEQueryExprNode> TDVESQLUnion::CopyNode(const TDVEQueryExprNode* source) const {
  if (source == nullptr) throw EDVEException(12194, kDVENilPointer);
  auto node = std::make_unique<TDVEQueryExprNode>();
  node->NodeType = source->NodeType;
  node->All = source->All;
  node->Corresponding = source->Corresponding;
  if (source->CorrespondingFields) {
    node->CorrespondingFields = std::make_unique<TDVEWideStringList>();
    node->CorrespondingFields->Assign(source->CorrespondingFields.get());
  }
  if (source->Left) node->Left = CopyNode(source->Left.get());
  if (source->Right) node->Right = CopyNode(source->Right.get());
  if (source->SelectCommand) {
    const TDVESQLSelect& s = *source->SelectCommand;
    node->SelectCommand = std::make_unique<TDVESQLSelect>(s.DatabaseParams(), s.LStoredFunction);
    node->SelectCommand->Assign(&s);
  }
  return node;
}

void TDVESQLUnion::Assign(const TDVESQLCommand* source) {
  TDVESQLCursorCommand::Assign(source);
  const auto& s = static_cast<const TDVESQLUnion&>(*source);
  // The base Assign has freed the operator tree by now. That must come first, because the tree
  // reads tables of the SELECTs that are replaced here.
  FRootNode = s.FRootNode ? CopyNode(s.FRootNode.get()) : nullptr;
  FUnion = s.FUnion;
  FSubQuery = s.FSubQuery;
}

// After a copy the SELECTs do not yet share this command's function, session settings and
// parameters. The walk sets them in each one before its own expressions are updated.
void TDVESQLUnion::UpdateExpressionParams() {
  auto visit = [&](auto& self, TDVEQueryExprNode* node) -> void {
    if (node == nullptr) return;
    if (TDVESQLSelect* s = node->SelectCommand.get()) {
      s->LStoredFunction = LStoredFunction;
      if (Session() != nullptr) Session()->SetDatabaseParams(s->FDatabaseParams);
      s->LParams = LParams;
      s->UpdateExpressionParams();
    }
    self(self, node->Left.get());
    self(self, node->Right.get());
  };
  visit(visit, FRootNode.get());
}

// Appends pointers to nodes that the SELECTs own, left side before right. KeepParse calls it on
// the copy, and the list goes stale when that copy's FRootNode is replaced.
void TDVESQLUnion::CollectParsedParamNodes(std::vector<TDVEExprNode*>& nodes) {
  auto visit = [&](auto& self, TDVEQueryExprNode* node) -> void {
    if (node == nullptr) return;
    if (node->SelectCommand) node->SelectCommand->CollectParsedParamNodes(nodes);
    self(self, node->Left.get());
    self(self, node->Right.get());
  };
  visit(visit, FRootNode.get());
}

// Returns the table only if the query does no more than read columns of one ordinary table.
// «SELECT a, b FROM t» gives t, while a WHERE, a second table or «a + 1» in the list gives null.
// The reference stays owned by the SELECT.
const TDVETableReference* TDVESQLUnion::PlainSourceTable() const {
  if (!FRootNode || FRootNode->NodeType != qetSelect || !FRootNode->SelectCommand) return nullptr;
  if (HasOrderBy() || !IntoTable.empty()) return nullptr;
  const TDVESQLSelect& s = *FRootNode->SelectCommand;
  // A negative TopRowCount or FirstRowNo means that none was given. Zero counts as given and rules
  // the query out.
  if (s.HasOrderBy() || !s.IntoTable.empty() || s.Distinct || s.TopRowCount >= 0 || s.FirstRowNo >= 0) return nullptr;
  if (s.FromTables.size() != 1) return nullptr;
  const TDVETableReference& from = *s.FromTables.front();
  if (from.TableType != attTable || from.SystemTable) return nullptr;
  if ((s.SearchCondition && !s.SearchCondition->IsEmpty()) || (s.HavingCondition && !s.HavingCondition->IsEmpty()))
    return nullptr;
  if (s.GroupByFields && s.GroupByFields->ItemCount() > 0) return nullptr;
  if (s.AllFields) return &from;
  if (!s.SelectList || s.SelectList->ItemCount() == 0) return nullptr;
  for (const TDVESelectListItem& item : s.SelectList->Items)
    if (item.IsExpression || item.ValueExpr != nullptr || item.AllFields || item.FieldName.empty()) return nullptr;
  return &from;
}

// Works from the leaves up: each SELECT gives its own tree, and each operation takes over the
// trees of its two sides.
std::unique_ptr<TDVEAO> TDVESQLUnion::BuildNode(TDVEQueryExprNode& node, TDVEBaseSession* session,
                                                TDVESQLParams* params) {
  if (node.NodeType == qetSelect) {
    TDVESQLSelect& select = *node.SelectCommand;
    select.FRequestLive = FRequestLive;
    select.FSubQuery = FSubQuery;
    std::unique_ptr<TDVEAO> ao = select.BuildAOTree(session, params);
    if (select.FCorrelated) FCorrelated = true;
    // An ORDER BY read by a member moves up to this command, where BuildAOTree can set it on the
    // root. If several members have one, the last one built replaces the others.
    if (select.HasOrderBy()) {
      OrderBySpecs = select.OrderBySpecs;
      OrderByIndex = select.OrderByIndex;
    }
    return ao;
  }
  std::unique_ptr<TDVEAO> left = BuildNode(*node.Left, session, params);
  std::unique_ptr<TDVEAO> right = BuildNode(*node.Right, session, params);
  const TDVEUnionType type = node.NodeType == qetExcept      ? autExcept
                             : node.NodeType == qetIntersect ? autIntersect
                                                             : autUnion;
  std::unique_ptr<TDVEFields> fields;
  if (node.CorrespondingFields) {
    fields = std::make_unique<TDVEFields>();
    for (int32_t i = 0; i < node.CorrespondingFields->Count(); ++i) {
      TDVESelectListItem item;
      item.FieldName = node.CorrespondingFields->GetStrings(i);
      fields->Append(item);
    }
  }
  // Without ALL the argument is true and duplicate rows are dropped, as SQL asks; UNION ALL passes
  // false.
  auto ao = std::make_unique<TDVEAOUnion>(session, params, std::move(left), std::move(right), type, node.Corresponding,
                                          !node.All, fields.get());
  ao->SetCaseInsensitive(FDatabaseParams.CaseInsensitive);
  return ao;
}

std::unique_ptr<TDVEAO> TDVESQLUnion::BuildAOTree(TDVEBaseSession* session, TDVESQLParams* params) {
  // The expression's own ORDER BY goes before one copied from a member.
  const bool own = HasOrderBy();
  // BuildNode may overwrite both. In «(SELECT ... ORDER BY a) ORDER BY b» the order by b is saved
  // here, replaced by a during the build, and put back to order the root.
  const std::vector<TDVESortSpecification> ownSpecs = OrderBySpecs;
  const std::u16string ownIndex = OrderByIndex;
  std::unique_ptr<TDVEAO> root = BuildNode(*FRootNode, session, params);
  if (own) {
    OrderBySpecs = ownSpecs;
    OrderByIndex = ownIndex;
  }
  // A lone SELECT ordered its own root already.
  if (FRootNode->NodeType != qetSelect || own) ApplyOrderBy(*root);
  return root;
}

}  // namespace dve

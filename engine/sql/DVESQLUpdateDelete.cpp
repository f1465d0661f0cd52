// UPDATE and DELETE: the token rewrite into the internal SELECT, the bulk
// path and the record-by-record path.
#include "engine/sql/DVESQLUpdateDelete.h"

#include <exception>
#include <span>
#include <string>
#include <vector>

#include "engine/components/DVEDataSet.h"
#include "engine/components/DVEDatabase.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVEQueryScope.h"
#include "engine/sql/DVERelOperators.h"
#include "engine/sql/DVESQLInsert.h"
#include "engine/sql/DVESQLSelect.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

constexpr std::u16string_view kReadOnlyResult =
    u"Error in SQL %s statement. Read-only dataset returned, TableName = %s";

TToken MakeToken(TTokenType type, TReservedWord word, std::u16string text, const TToken& at) {
  TToken t;
  t.TokenType = type;
  t.ReservedWord = word;
  t.Text = std::move(text);
  t.LineNum = at.LineNum;
  t.ColumnNum = at.ColumnNum;
  return t;
}

// The internal SELECT from the lexer's first token on; a token after it
// raises the query's own end check.
std::unique_ptr<TDVESQLSelect> ParseInternalSelect(TDVELexer& lexer, const TDVESQLDatabaseParams& params,
                                                   TDVEStoredFunction* storedFunction) {
  auto select = TDVESQLCommand::ParseNew<TDVESQLSelect>(lexer, params, storedFunction);
  TToken rest;
  if (lexer.GetCurrentToken(rest))
    throw EDVEException(kDVETokenAfterQueryError, kDVEUnexpectedToken, {rest.Text, rest.LineNum, rest.ColumnNum});
  return select;
}

// Runs the internal SELECT live under a write lock; the result dataset. A
// kept SELECT (see TSelectRun) runs again as a prepared query does.
TDVEDataSet& RunInternalSelect(TDVESQLSelect& select, bool reopen, bool kept, bool isRoot, bool& readOnly,
                               std::u16string_view statement, const std::u16string& tableName) {
  select.FReopen = reopen;
  select.FLockTablesInWriteMode = true;
  select.FRunsOnce = !kept;
  readOnly = false;
  select.ExecSQL(isRoot, true, readOnly);
  TDVEDataSet* result = select.GetResultDataset();
  if (readOnly || result == nullptr) throw EDVEException(12431, kReadOnlyResult, {statement, tableName});
  return *result;
}

// The end of one execution for the internal SELECT. A statement with
// parameters keeps it, with its operator tree, for the next run: the tree's
// tables close now, as the end of a SELECT built for one run closes them, so
// that between runs the statement holds no table, cursor or lock. Without
// parameters, or after a failure, the SELECT goes, and a later run starts
// from the kept parse.
class TSelectRun {
 public:
  // ran: whether select has run (and holds no parse of its own to copy).
  TSelectRun(std::unique_ptr<TDVESQLSelect>& select, bool& ran, bool keep)
      : FSelect(select), FRan(ran), FKeep(keep), FExceptions(std::uncaught_exceptions()) {}
  ~TSelectRun() {
    if (FKeep && std::uncaught_exceptions() == FExceptions && FSelect) {
      // Closes the tables, or frees the tree when they would not close.
      FSelect->ReleaseRun();
      FRan = true;
      return;
    }
    FSelect.reset();
    FRan = false;
  }
  TSelectRun(const TSelectRun&) = delete;
  TSelectRun& operator=(const TSelectRun&) = delete;

 private:
  std::unique_ptr<TDVESQLSelect>& FSelect;
  bool& FRan;
  const bool FKeep;
  const int FExceptions;
};

// A statement with parameters runs again with new values: it keeps a copy
// of its internal SELECT as parsed, whose parameter nodes take the values
// (the run's own copy consumes its clauses building its tree).
void KeepParsedSelect(const TDVESQLSelect& select, std::unique_ptr<TDVESQLSelect>& parsed,
                      std::unique_ptr<std::vector<TDVEExprNode*>>& paramNodes) {
  if (select.DatabaseParams().Params == nullptr || select.DatabaseParams().Params->Count() == 0) return;
  parsed.reset(static_cast<TDVESQLSelect*>(select.MakeCopy(nullptr, select.LParams).release()));
  if (!paramNodes) paramNodes = std::make_unique<std::vector<TDVEExprNode*>>();
  for (TDVEExpression* e : {parsed->SearchCondition.get(), parsed->HavingCondition.get()})
    if (e != nullptr) e->ExtractAllParameterNodes(*paramNodes);
}

// The run's internal SELECT: the one parsed for the first run, a copy of the
// kept parse for the others.
TDVESQLSelect& SelectToRun(std::unique_ptr<TDVESQLSelect>& select, const std::unique_ptr<TDVESQLSelect>& parsed,
                           TDVESQLParams* localParams, int32_t nilCode) {
  if (!select && parsed) select.reset(static_cast<TDVESQLSelect*>(parsed->MakeCopy(nullptr, localParams).release()));
  if (!select) throw EDVEException(nilCode, kDVENilPointer);
  return *select;
}

std::unique_ptr<TDVESQLSelect> CopySelect(const TDVESQLSelect& source, const TDVESQLDatabaseParams& databaseParams,
                                          TDVEStoredFunction* storedFunction) {
  auto copy = std::make_unique<TDVESQLSelect>(databaseParams, storedFunction);
  copy->Assign(&source);
  return copy;
}

// A command's copy takes the internal SELECT still to run (a SELECT that ran
// gave its clauses to its tree: the copy's first run copies the kept parse)
// and the kept parse.
void CopySelects(const std::unique_ptr<TDVESQLSelect>& select, bool selectRan,
                 const std::unique_ptr<TDVESQLSelect>& parsed, const TDVESQLDatabaseParams& databaseParams,
                 TDVEStoredFunction* storedFunction, std::unique_ptr<TDVESQLSelect>& selectCopy,
                 std::unique_ptr<TDVESQLSelect>& parsedCopy) {
  selectCopy = select && !selectRan ? CopySelect(*select, databaseParams, storedFunction) : nullptr;
  parsedCopy = parsed ? CopySelect(*parsed, databaseParams, storedFunction) : nullptr;
}

}  // namespace

// ---- UPDATE ----

TDVESQLUpdate::TDVESQLUpdate(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction)
    : TDVESQLCommand(databaseParams, storedFunction),
      FFieldNames(std::make_unique<TDVEWideStringList>()),
      FFieldValues(std::make_unique<TDVEExpressions>()) {}

TDVESQLUpdate::~TDVESQLUpdate() = default;

void TDVESQLUpdate::Parse() {
  if (AtEndOfCommand() && Token.Text.empty()) throw EDVEException(30216, kDVEBlankSQLCommand);
  const TToken first = Token;
  if (!NextToken() || !kDVENameOrReservedTokens.Contains(Token.TokenType)) RaiseAtToken(30217, kDVETableNameExpected);
  ParseTableName();
  if (!IsReservedWord(Token, rwSET)) RaiseTokenExpected(30220, u"SET");
  for (;;) {
    if (!NextToken()) RaiseUnexpectedEnd(30223);
    if (!kDVENameOrReservedTokens.Contains(Token.TokenType)) RaiseAtToken(30225, kDVEFieldNameExpected);
    FFieldNames->Add(Token.Text);
    if (!NextToken() || Token.Text != u"=") RaiseTokenExpected(30221, u"=");
    if (!NextToken()) RaiseUnexpectedEnd(30223);
    TDVEExpression* expression = FFieldValues->AddCreated(Session(), LParams);
    SetExpressionContext(*expression);
    expression->ParseForValueExpression(*LLex);
    AddParamNodes(*expression);
    ReadCurrentToken();
    if (AtEndOfCommand() || IsReservedWord(Token, rwWHERE)) break;
    if (Token.TokenType != tktComma) RaiseTokenExpected(30222, u",");
  }
  // UPDATE t SET ... WHERE ... reads as SELECT * FROM t WHERE ...
  std::vector<TToken> prefix;
  prefix.push_back(MakeToken(tktReservedWord, rwSELECT, u"select", first));
  prefix.push_back(MakeToken(tktNone, rwNone, u"*", first));
  prefix.push_back(MakeToken(tktReservedWord, rwFROM, u"from", first));
  if (IntoMemory) {
    prefix.push_back(MakeToken(tktReservedWord, rwMEMORY, u"MEMORY", first));
    if (!DatabaseName.empty() && DatabaseName != "MEMORY") {
      prefix.push_back(MakeToken(tktString, rwNone, platform::AnsiToWide(DatabaseName), first));
      prefix.push_back(MakeToken(tktDot, rwNone, u".", first));
    }
  } else if (!DatabaseName.empty()) {
    prefix.push_back(MakeToken(tktString, rwNone, platform::AnsiToWide(DatabaseName), first));
    prefix.push_back(MakeToken(tktDot, rwNone, u".", first));
  }
  prefix.push_back(MakeToken(tktString, rwNone, TableName, first));
  if (!TableAlias.empty()) prefix.push_back(MakeToken(tktString, rwNone, TableAlias, first));
  LLex->ReplaceTokensBeforeCurrent(std::move(prefix));
  FInternalSelecter = ParseInternalSelect(*LLex, FDatabaseParams, LStoredFunction);
  // A sub-query of a value reads the row being changed.
  for (int32_t i = 0; i < FFieldValues->Count(); ++i)
    DVELinkSubQueries(FFieldValues->Items(i), FInternalSelecter->FScope);
  KeepParsedSelect(*FInternalSelecter, FParsedSelect, LParamExprNodes);
  ReadCurrentToken();
}

void TDVESQLUpdate::ExecSQL(bool isRoot, bool /*requestLive*/, bool& readOnly) {
  RowsAffected = 0;
  LastRunWasBulk = false;
  TDVESQLSelect& select = SelectToRun(FInternalSelecter, FParsedSelect, LParams, 30218);
  const TSelectRun run(FInternalSelecter, FSelectRan, FParsedSelect != nullptr);
  TDVEDataSet& result =
      RunInternalSelect(select, FReopen, FParsedSelect != nullptr, isRoot, readOnly, u"UPDATE", TableName);

  bool bulk = true;
  if (TDVEDatabase* db = result.Database(); db && (db->BeforeUpdateRecord || db->AfterUpdateRecord)) bulk = false;
  for (int32_t i = 0; i < FFieldValues->Count(); ++i) {
    TDVEExpression* value = FFieldValues->Items(i);
    if (value->CorrelatedSubQueriesExists())
      value->AssignAO(FInternalSelecter->RootAO.get());
    else
      value->AssignCursor(FInternalSelecter->GetResultCursor());
    if (!bulk) continue;
    if (!value->IsConst()) {
      bulk = false;
      continue;
    }
    platform::TField* field = result.FindField(FFieldNames->GetStrings(i));
    if (field == nullptr)
      throw EDVEException(11590, u"Cannot find field %s in table %s", {FFieldNames->GetStrings(i), TableName});
    // BLOB and bytes columns take their values as INSERT writes them.
    const TDVEAdvancedFieldType type = FieldTypeToAdvancedFieldType(field->DataType());
    if (!value->IsNullConst() && (IsBLOBAdvancedFieldType(type) || IsBytesAdvancedFieldType(type))) bulk = false;
  }

  if (bulk) {
    std::vector<std::unique_ptr<TDVEVariant>> copies;
    std::vector<TDVEVariant*> values;
    for (int32_t i = 0; i < FFieldValues->Count(); ++i) {
      auto copy = std::make_unique<TDVEVariant>();
      if (TDVEVariant* v = FFieldValues->Items(i)->GetValue(true)) copy->Assign(v, true, false);
      values.push_back(copy.get());
      copies.push_back(std::move(copy));
    }
    const int32_t n = result.RecordCount();
    result.UpdateVisibleRecords(*FFieldNames, values);
    RowsAffected += n;
    LastRunWasBulk = true;
    return;
  }

  // Every record that matched at the start, each exactly once: a changed
  // record that leaves the result moves the cursor, which could otherwise
  // reach a record twice or skip one. The records change in one commit.
  TStatementTransaction transaction(*this);
  std::vector<platform::TBookmark> matched;
  for (result.First(); !result.Eof(); result.Next()) matched.push_back(result.GetBookmark());
  // Each row's write compares the texts it leaves with those its read just
  // found (while no change came between) instead of reading them again.
  result.RememberReadTexts(true);
  platform::TScopeExit forget([&result] { result.RememberReadTexts(false); });
  for (const platform::TBookmark& bookmark : matched) {
    if (!result.BookmarkValid(bookmark)) continue;
    result.GotoBookmark(bookmark);
    // Every value reads the record as it was before the change: the
    // dataset's record, not whatever the cursor read last.
    std::vector<std::unique_ptr<TDVEVariant>> values;
    for (int32_t i = 0; i < FFieldValues->Count(); ++i) {
      TDVEExpression* expression = FFieldValues->Items(i);
      // A correlated sub-query's outer columns read that record too.
      expression->AssignCursorBuffer(result.ActiveRecordBuffer());
      TDVEVariant* v = expression->GetValue(true);
      if (v == nullptr) throw EDVEException(30359, u"Value is Null");
      auto copy = std::make_unique<TDVEVariant>();
      copy->Assign(v, true, false);
      values.push_back(std::move(copy));
    }
    result.Edit();
    {
      platform::TOnFailure onFailure([&] { result.Cancel(); });
      for (int32_t i = 0; i < FFieldValues->Count(); ++i)
        AssignVariantToField(values[static_cast<size_t>(i)].get(), *result.FieldByName(FFieldNames->GetStrings(i)));
      result.Post();
    }
    ++RowsAffected;
  }
  transaction.Commit();
}

void TDVESQLUpdate::UpdateParams(TDVESQLParams& sqlParams) {
  TDVESQLCommand::UpdateParams(sqlParams);
  if (FSelectRan && FInternalSelecter) FInternalSelecter->UpdateParams(sqlParams);
}

void TDVESQLUpdate::UpdateExpressionParams() {
  PassStoredFunctionContext(*FFieldValues, FInternalSelecter.get());
  TDVEExpressions none;
  PassStoredFunctionContext(none, FParsedSelect.get());
}

std::unique_ptr<TDVESQLCommand> TDVESQLUpdate::CreateCopy() const {
  return std::make_unique<TDVESQLUpdate>(FDatabaseParams, LStoredFunction);
}

void TDVESQLUpdate::Assign(const TDVESQLCommand* source) {
  TDVESQLCommand::Assign(source);
  const auto& s = static_cast<const TDVESQLUpdate&>(*source);
  FFieldNames->Assign(s.FFieldNames.get());
  FFieldValues->Assign(s.FFieldValues.get());
  CopySelects(s.FInternalSelecter, s.FSelectRan, s.FParsedSelect, FDatabaseParams, LStoredFunction, FInternalSelecter,
              FParsedSelect);
  FSelectRan = false;
}

// ---- DELETE ----

TDVESQLDelete::TDVESQLDelete(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction)
    : TDVESQLCommand(databaseParams, storedFunction) {}

TDVESQLDelete::~TDVESQLDelete() = default;

void TDVESQLDelete::Parse() {
  const TToken first = Token;
  // DELETE FROM t ... reads as SELECT * FROM t ...
  NextToken();
  std::vector<TToken> prefix;
  prefix.push_back(MakeToken(tktReservedWord, rwSELECT, u"select", first));
  prefix.push_back(MakeToken(tktNone, rwNone, u"*", first));
  LLex->ReplaceTokensBeforeCurrent(std::move(prefix));
  if (!ReadCurrentToken()) RaiseUnexpectedEnd(30224);
  FInternalSelecter = ParseInternalSelect(*LLex, FDatabaseParams, LStoredFunction);
  KeepParsedSelect(*FInternalSelecter, FParsedSelect, LParamExprNodes);
  // A DELETE reads one table: the rows of a join have no table to go from.
  if (FInternalSelecter->FromTables.size() != 1 || FInternalSelecter->FromTables[0]->TableType != attTable) {
    const std::u16string name =
        FInternalSelecter->FromTables.empty() ? std::u16string() : FInternalSelecter->FromTables[0]->TableName;
    throw EDVEException(12431, kReadOnlyResult, {u"DELETE", name});
  }
  TableName = FInternalSelecter->FromTables[0]->TableName;
  ReadCurrentToken();
}

void TDVESQLDelete::ExecSQL(bool isRoot, bool /*requestLive*/, bool& readOnly) {
  RowsAffected = 0;
  LastRunWasBulk = false;
  TDVESQLSelect& select = SelectToRun(FInternalSelecter, FParsedSelect, LParams, 30219);
  const TSelectRun run(FInternalSelecter, FSelectRan, FParsedSelect != nullptr);
  TDVEDataSet& result =
      RunInternalSelect(select, FReopen, FParsedSelect != nullptr, isRoot, readOnly, u"DELETE", TableName);
  if (TDVEDatabase* db = result.Database(); db && (db->BeforeDeleteRecord || db->AfterDeleteRecord)) {
    // Record by record for the events, in one commit.
    TStatementTransaction transaction(*this);
    for (result.First(); !result.Eof();) {
      result.Delete();
      ++RowsAffected;
    }
    transaction.Commit();
    return;
  }
  RowsAffected = result.RecordCount();
  result.DeleteVisibleRecords();
  LastRunWasBulk = true;
}

void TDVESQLDelete::UpdateParams(TDVESQLParams& sqlParams) {
  TDVESQLCommand::UpdateParams(sqlParams);
  if (FSelectRan && FInternalSelecter) FInternalSelecter->UpdateParams(sqlParams);
}

void TDVESQLDelete::UpdateExpressionParams() {
  TDVEExpressions none;
  PassStoredFunctionContext(none, FInternalSelecter.get());
  PassStoredFunctionContext(none, FParsedSelect.get());
}

std::unique_ptr<TDVESQLCommand> TDVESQLDelete::CreateCopy() const {
  return std::make_unique<TDVESQLDelete>(FDatabaseParams, LStoredFunction);
}

void TDVESQLDelete::Assign(const TDVESQLCommand* source) {
  TDVESQLCommand::Assign(source);
  const auto& s = static_cast<const TDVESQLDelete&>(*source);
  CopySelects(s.FInternalSelecter, s.FSelectRan, s.FParsedSelect, FDatabaseParams, LStoredFunction, FInternalSelecter,
              FParsedSelect);
  FSelectRan = false;
}

}  // namespace dve

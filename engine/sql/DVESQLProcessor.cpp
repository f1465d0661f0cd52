// Running a statement command by command: the first run parses and runs,
// later runs of a statement with parameters re-run the parsed commands.
// The dispatch is in DVESQLDispatch.cpp.
#include "engine/sql/DVESQLProcessor.h"

#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/storage/DVEStoredFunctions.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

// ---- TDVEBaseSQLProcessor ----

TDVEBaseSQLProcessor::TDVEBaseSQLProcessor(TDVEStoredFunction* storedFunction, TDVEBaseSession* session)
    : LStoredFunction(storedFunction) {
  FDefaultDatabaseParams.Session = session;
}

TDVEBaseSQLProcessor::TDVEBaseSQLProcessor(TDVEQuery* query) : TDVESQLProcessor(query) {
  if (query == nullptr) return;
  TDVESQLDatabaseParams& p = FDefaultDatabaseParams;
  p.Session = query->GetBaseSession();
  p.ParamsSet = true;
  p.InMemory = query->InMemory();
  p.DatabaseName = query->DatabaseName();
  p.SessionName = query->SessionName();
  p.Params = &query->Params();
  p.RequestLive = query->RequestLive();
  p.CaseInsensitive = query->CaseInsensitive();
}

// ---- TDVELocalSQLProcessor ----

TDVELocalSQLProcessor::TDVELocalSQLProcessor(TDVEQuery* query, bool caseInsensitive) : TDVEBaseSQLProcessor(query) {
  CaseInsensitive = caseInsensitive;
}

TDVELocalSQLProcessor::TDVELocalSQLProcessor(TDVEBaseSession& session) : TDVEBaseSQLProcessor(nullptr, &session) {
  session.SetDatabaseParams(FDefaultDatabaseParams);
  CaseInsensitive = session.CaseInsensitive;
  RequestLive = true;
  InMemory = session.InMemory;
}

TDVELocalSQLProcessor::~TDVELocalSQLProcessor() = default;

void TDVELocalSQLProcessor::FreeCommands() noexcept {
  FQuery.reset();
  FQueryList.reset();
  FCursor = nullptr;
  FNeverOpened = true;
}

TDVECursor* TDVELocalSQLProcessor::OpenQuery(TDVEWideStringList* tableNames) {
  FRanACommand = false;
  TDVESQLProcessor::OpenQuery(tableNames);
  {
    platform::TOnFailure onFailure([&] {
      // The commands go with the failure; the next run parses again.
      FreeCommands();
    });
    // A statement without parameters keeps no commands to re-run: every
    // call runs it as at its first time.
    FCursor = FNeverOpened || !FQueryList ? FirstRun(tableNames) : Rerun(tableNames);
  }
  return FCursor;
}

TDVECursor* TDVELocalSQLProcessor::FirstRun(TDVEWideStringList* tableNames) {
  FreeCommands();
  RowsAffected = 0;
  if (SQLParams->Count() > 0) FQueryList = std::make_unique<std::vector<std::unique_ptr<TDVESQLCommand>>>();
  TDVELexer lexer(SQLText, SQLParams.get());
  lexer.SetFirstLine(FirstLineNum);
  TDVECursor* result = nullptr;
  const uint64_t nestedBefore = DVENestedQueriesParsed();
  while (NextCommand(lexer)) {
    FQuery.reset();
    // Stored-function look-ups of this statement see other connections' changes.
    DVENextStoredFunctionStatement();
    TToken token;
    if (!lexer.GetCurrentToken(token)) throw EDVEException(30146, kDVEBlankSQLCommand);
    FQuery = ParseSQLCommand(lexer, token);
    FRanACommand = true;
    FQuery->ResultReadForwardOnce = ReadForwardOnce;
    FQuery->ExecSQL(true, RequestLive, ReadOnly);
    result = AfterCommand(*FQuery, tableNames);
    if (FQueryList) FQueryList->push_back(std::move(FQuery));
  }
  if (FQueryList && DVENestedQueriesParsed() != nestedBefore) {
    // Parsed again at the next run; the last command keeps the result.
    if (!FQueryList->empty()) FQuery = std::move(FQueryList->back());
    FQueryList.reset();
  }
  // The commands kept for a re-run are the list's alone.
  DVE_ASSERT(!FQueryList || !FQuery);
  FNeverOpened = false;
  return result;
}

bool TDVELocalSQLProcessor::NextCommand(TDVELexer& lexer) {
  if (lexer.GetNextCommand()) return true;
  // The lexer answers an empty command (";;") as it answers the end of the
  // script: a command after it would be lost without a word.
  for (int32_t pos = lexer.CurrentPos(); pos < static_cast<int32_t>(SQLText.size()); pos = lexer.CurrentPos()) {
    if (lexer.GetNextCommand()) throw EDVEException(30146, kDVEBlankSQLCommand);
    if (lexer.CurrentPos() == pos) break;
  }
  return false;
}

TDVECursor* TDVELocalSQLProcessor::Rerun(TDVEWideStringList* tableNames) {
  // Only a first run that kept its commands is run again.
  DVE_ASSERT(!FNeverOpened && FQueryList && !FQuery);
  RowsAffected = 0;
  FRanACommand = true;
  TDVECursor* result = nullptr;
  for (const std::unique_ptr<TDVESQLCommand>& command : *FQueryList) {
    DVE_ASSERT(command != nullptr);
    DVENextStoredFunctionStatement();
    command->ResultReadForwardOnce = ReadForwardOnce;
    command->Reopen(RequestLive, ReadOnly);
    result = AfterCommand(*command, tableNames);
  }
  return result;
}

TDVECursor* TDVELocalSQLProcessor::AfterCommand(TDVESQLCommand& command, TDVEWideStringList* tableNames) {
  RowsAffected += command.RowsAffected;
  TDVECursor* cursor = command.GetResultCursor();
  if (cursor != nullptr) cursor->InternalFirst();
  if (tableNames != nullptr && command.IsQuery()) command.GetTableNames(FDefaultDatabaseParams.Session, *tableNames);
  return cursor;
}

void TDVELocalSQLProcessor::UpdateParams() {
  if (FQueryList)
    for (const std::unique_ptr<TDVESQLCommand>& command : *FQueryList) command->UpdateParams(*SQLParams);
  TDVESQLProcessor::UpdateParams();
}

void TDVELocalSQLProcessor::ReleaseRun() {
  if (!FQueryList) return;
  FCursor = nullptr;
  for (const std::unique_ptr<TDVESQLCommand>& command : *FQueryList) command->ReleaseRun();
}

std::unique_ptr<TDVECursor> TDVELocalSQLProcessor::ResetRootAOCursorInResultDataset() {
  TDVESQLCommand* current = FQuery.get();
  if (current == nullptr && FQueryList && !FQueryList->empty()) current = FQueryList->back().get();
  if (current == nullptr || !current->IsQuery()) return nullptr;
  std::unique_ptr<TDVECursor> cursor = current->ReleaseResultCursor();
  if (cursor.get() == FCursor) FCursor = nullptr;
  return cursor;
}

}  // namespace dve

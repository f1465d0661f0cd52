// The SQL processor: splits a script into commands, builds one command
// object per command from its leading keywords (the dispatch) and runs them
// in order, giving back the cursor of the last command and the sum of the
// rows the commands changed.
//
// Ownership: the processor owns its commands. The cursor OpenQuery returns
// belongs to the last command's result table and stays valid until the next
// OpenQuery or the processor's end; ResetRootAOCursorInResultDataset gives it
// away. A statement with parameters keeps its parsed commands and re-runs
// them, unless it holds a sub-query or a derived table; any failure frees
// every command, and the next run parses again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/DVEBaseSession.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/DVESQLCommand.h"

namespace dve {

class TDVEQuery;

class TDVEBaseSQLProcessor : public TDVESQLProcessor {
 public:
  // The parser of a stored function's body: the context holds only the
  // session (not owned, may be nil).
  TDVEBaseSQLProcessor(TDVEStoredFunction* storedFunction, TDVEBaseSession* session);
  // The context of query (not owned, may be nil): its database's session,
  // names, parameters and flags.
  explicit TDVEBaseSQLProcessor(TDVEQuery* query);

  // The command that starts at token (the lexer's current token, the
  // command's first), parsed. 30153 for a reserved word that starts no
  // statement, 30154 for another token; for the two-word forms 30147 to
  // 30152, 12176, 12177, 12459, 12460 and 30353.
  std::unique_ptr<TDVESQLCommand> ParseSQLCommand(TDVELexer& lexer, TToken& token);

  TDVEStoredFunction* LStoredFunction = nullptr;  // not owned
  TDVESQLDatabaseParams FDefaultDatabaseParams;
};

class TDVELocalSQLProcessor : public TDVEBaseSQLProcessor {
 public:
  // A query component's processor; caseInsensitive goes to every command.
  TDVELocalSQLProcessor(TDVEQuery* query, bool caseInsensitive);
  // A session's own processor (views): the session's context, RequestLive
  // on, InMemory as the session.
  explicit TDVELocalSQLProcessor(TDVEBaseSession& session);
  ~TDVELocalSQLProcessor() override;

  // Runs the whole statement (a statement without parameters runs as at its
  // first time on every call). 30146 for a command without a first token.
  TDVECursor* OpenQuery(TDVEWideStringList* tableNames) override;
  // Pushes the parameters into every cached command, then the base.
  void UpdateParams() override;
  std::unique_ptr<TDVECursor> ResetRootAOCursorInResultDataset() override;
  // Every kept command lets its last run go.
  void ReleaseRun() override;

  // The command being run; after a statement without parameters the last
  // one, kept with its result.
  std::unique_ptr<TDVESQLCommand> FQuery;
  // The parsed commands of a statement with parameters, in order; nil for
  // a statement without parameters.
  std::unique_ptr<std::vector<std::unique_ptr<TDVESQLCommand>>> FQueryList;
  // The line number messages give the statement's first line (a statement
  // read out of a longer input).
  int32_t FirstLineNum = 1;
  // Whether the last run got as far as running a command: a run that failed
  // before had only read the text, and changed nothing.
  bool RanACommand() const { return FRanACommand; }

 private:
  // Frees every command; the next run parses again.
  void FreeCommands() noexcept;
  TDVECursor* FirstRun(TDVEWideStringList* tableNames);
  // Moves to the next command of the script; false at its end. 30146 for an
  // empty command that another command follows.
  bool NextCommand(TDVELexer& lexer);
  TDVECursor* Rerun(TDVEWideStringList* tableNames);
  // Adds command's count and gives its result cursor, set before its first
  // record (nil when it has none).
  TDVECursor* AfterCommand(TDVESQLCommand& command, TDVEWideStringList* tableNames);

  bool FRanACommand = false;
};

}  // namespace dve

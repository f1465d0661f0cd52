// The SQL processor: the dispatch from leading keywords to command classes,
// running a script command by command, the state after an error, re-runs
// of a statement with parameters, and the clause routines of the command
// base, over real local sessions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEDDLTable.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVESQLIndexCommands.h"
#include "engine/sql/DVESelectList.h"
#include "engine/sql/tests/support/SQLRig.h"
#include "platform/db/Params.h"

namespace dve {
namespace {

using namespace dve::testing;

// The class the dispatch picks for the first command of sql: the parsed
// command's, or the one the not-available-yet error names. The command, when
// one was made, goes to made.
std::string Dispatched(TDVEBaseSQLProcessor& p, std::u16string_view sql,
                       std::unique_ptr<TDVESQLCommand>* made = nullptr) {
  // The lexer has to stand on the first token of a command before ParseSQLCommand can choose a
  // class, so a text that holds no command ends here with a marker that equals no class name.
  TDVELexer lexer(sql, nullptr);
  if (!lexer.GetNextCommand()) return "<no command>";
  TToken token;
  lexer.GetCurrentToken(token);
  try {
    std::unique_ptr<TDVESQLCommand> command = p.ParseSQLCommand(lexer, token);
    std::string name = platform::WideToAnsi(command->ClassName());
    if (made) *made = std::move(command);
    return name;
  } catch (const EDVEException& e) {
    // Only the not-available error is turned into a name. Every other error goes on to the caller,
    // which is how TokensThatStartNoStatement gets to see the codes raised during dispatch.
    if (e.NativeError != kDVENotAvailableYetError) throw;
    const std::string text = e.what();
    // The class name stands between the first two apostrophes of the message. For "a 'Xy' b" open
    // is 2 and the closing one is at 5, so the substring starts at 3 and has 5 - 2 - 1 = 2
    // characters.
    const size_t open = text.find('\'');
    return text.substr(open + 1, text.find('\'', open + 1) - open - 1);
  }
}

TEST(SQLProcessorDispatch, EveryStatementReachesItsCommandClass) {
  SQLRig rig(false);
  // The ALTER, DROP and EXECUTE cases below name F and P, so both routines are stored before
  // anything is dispatched. The cases are parsed but not run, so DROP FUNCTION F does not take F
  // away from the later EXECUTE FUNCTION F().
  rig.Exec(u"CREATE FUNCTION F: INTEGER; BEGIN END; CREATE PROCEDURE P; BEGIN END;");
  TDVELocalSQLProcessor p(rig.Session());
  const std::vector<std::pair<const char16_t*, const char*>> cases = {
      {u"SELECT 1 FROM T", "TDVESQLUnion"},
      {u"GET TABLES", "TDVESQLUnion"},
      {u"(SELECT 1 FROM T)", "TDVESQLUnion"},
      {u"INSERT INTO T VALUES (1)", "TDVESQLInsert"},
      {u"UPDATE T SET A = 1", "TDVESQLUpdate"},
      {u"DELETE FROM T", "TDVESQLDelete"},
      {u"CREATE TABLE T (A INTEGER)", "TDVEDDLCreateTable"},
      {u"CREATE INDEX IX ON T (A)", "TDVEDDLCreateIndex"},
      {u"CREATE UNIQUE INDEX IX ON T (A)", "TDVEDDLCreateIndex"},
      {u"CREATE VIEW V AS SELECT A FROM T", "TDVEDDLCreateView"},
      {u"CREATE DATABASE MEMORY M", "TDVECreateDatabase"},
      {u"CREATE FUNCTION F(); BEGIN END;", "TDVECreateStoredFunction"},
      {u"CREATE PROCEDURE P(); BEGIN END;", "TDVECreateStoredFunction"},
      {u"DROP TABLE T", "TDVEDDLDropTable"},
      {u"DROP INDEX T.IX", "TDVEDDLDropIndex"},
      {u"DROP VIEW V", "TDVEDDLDropView"},
      {u"DROP DATABASE MEMORY M", "TDVEDropDatabase"},
      {u"DROP FUNCTION F", "TDVEDropStoredFunction"},
      {u"DROP PROCEDURE P", "TDVEDropStoredFunction"},
      {u"ALTER TABLE T ADD (C INTEGER)", "TDVEDDLAlterTable"},
      {u"ALTER FUNCTION F RENAME TO G", "TDVEAlterStoredFunction"},
      {u"ALTER PROCEDURE P RENAME TO Q", "TDVEAlterStoredFunction"},
      {u"EMPTY TABLE T", "TDVEDDLEmptyTable"},
      {u"RENAME T TO U", "TDVEDDLRenameTable"},
      {u"RENAME TABLE T TO U", "TDVEDDLRenameTable"},
      {u"EXECUTE FUNCTION F()", "TDVEExecuteStoredFunction"},
      {u"EXECUTE PROCEDURE P()", "TDVEExecuteStoredFunction"},
      {u"START TRANSACTION", "TDVEStartTransaction"},
      {u"COMMIT", "TDVECommit"},
      {u"ROLLBACK", "TDVERollback"},
      {u"BEGIN END", "TDVERSQLBeginEndCommandsBlock"},
      {u"IF 1 = 1 THEN BEGIN END", "TDVESQLIfThenElse"},
      {u"@X := 1", "TDVESQLAssign"},
      {u"select 1 from t", "TDVESQLUnion"},
  };
  for (const auto& [sql, expected] : cases) {
    SCOPED_TRACE(platform::WideToAnsi(sql));
    EXPECT_EQ(Dispatched(p, sql), expected);
  }
}

TEST(SQLProcessorDispatch, CreateUniqueIndexStartsTheIndexCommandOnUnique) {
  SQLRig rig(false);
  TDVELocalSQLProcessor p(rig.Session());
  std::unique_ptr<TDVESQLCommand> made;
  // The class name is asserted before the cast, because a dynamic_cast to a reference throws when
  // the class is another one. The second Dispatched call puts its command into the same pointer
  // and so destroys the first.
  ASSERT_EQ(Dispatched(p, u"CREATE UNIQUE INDEX IX ON T (A)", &made), "TDVEDDLCreateIndex");
  EXPECT_TRUE(dynamic_cast<TDVEDDLCreateIndex&>(*made).Unique);
  ASSERT_EQ(Dispatched(p, u"CREATE INDEX IX ON T (A)", &made), "TDVEDDLCreateIndex");
  EXPECT_FALSE(dynamic_cast<TDVEDDLCreateIndex&>(*made).Unique);
}

TEST(SQLProcessorDispatch, RenameWithAndWithoutTableIsOneCommand) {
  SQLRig rig(false);
  TDVELocalSQLProcessor p(rig.Session());
  std::unique_ptr<TDVESQLCommand> plain, withTable;
  ASSERT_EQ(Dispatched(p, u"RENAME T TO U", &plain), "TDVEDDLRenameTable");
  ASSERT_EQ(Dispatched(p, u"RENAME TABLE T TO U", &withTable), "TDVEDDLRenameTable");
  const auto& a = dynamic_cast<TDVEDDLRenameTable&>(*plain);
  const auto& b = dynamic_cast<TDVEDDLRenameTable&>(*withTable);
  EXPECT_EQ(a.TableName, u"T");
  EXPECT_EQ(b.TableName, u"T");
  EXPECT_EQ(a.NewTableName, u"U");
  EXPECT_EQ(b.NewTableName, u"U");

  // The two spellings are also run, in one script: T becomes U and then V, so the second command
  // works only if it sees what the first one did.
  rig.CreateTable(u"T");
  rig.Exec(u"RENAME TABLE T TO U; RENAME U TO V");
  EXPECT_TRUE(rig.Session().TableExists(u"V"));
  EXPECT_FALSE(rig.Session().TableExists(u"T"));
}

TEST(SQLProcessorDispatch, TokensThatStartNoStatement) {
  SQLRig rig(false);
  TDVELocalSQLProcessor p(rig.Session());
  // A word that cannot follow the keyword and a text that ends after it have separate codes:
  // CREATE THING gives 30147 and a bare CREATE 30148, and the same pair exists for DROP, ALTER,
  // EXECUTE and EMPTY. An error about the end reports the position of the last token read, hence
  // column 1 for CREATE. At the start of a command, FROM gets 30153, while a plain name or a
  // number gets 30154.
  const std::vector<SQLErrorCase> cases = {
      {u"X = 1", 30154, "SQL token expected, but 'X' found at line 1, column 1 - Native error: 30154"},
      {u"RESULT = 1", 30154, nullptr},
      {u"5", 30154, nullptr},
      {u"FROM T", 30153, "SQL token expected, but 'FROM' found at line 1, column 1 - Native error: 30153"},
      {u"CREATE", 30148, "Unexpected end of SQL command found at line 1, column 1 - Native error: 30148"},
      {u"CREATE THING", 30147,
       "Object type keyword expected, but 'THING' found at line 1, column 8 - Native error: 30147"},
      {u"CREATE SELECT", 30147, nullptr},
      {u"DROP", 30150, nullptr},
      {u"DROP THING", 30149, nullptr},
      {u"DROP UNIQUE INDEX T.IX", 30149, nullptr},
      {u"ALTER", 30152, nullptr},
      {u"ALTER INDEX IX", 30151, nullptr},
      {u"EXECUTE", 12177, nullptr},
      {u"EXECUTE TABLE", 12176, nullptr},
      {u"EMPTY", 12460, nullptr},
      {u"EMPTY INDEX", 12459, nullptr},
      {u"RENAME", 30353, "Unexpected end of SQL command found at line 1, column 1 - Native error: 30353"},
  };
  ExpectSQLErrors(cases, [&](const std::u16string& sql) { Dispatched(p, sql); });
}

TEST(SQLProcessorRun, ATextWithoutCommandsReturnsNoCursorAndCountsNothing) {
  SQLRig rig(true);
  for (const char16_t* sql : {u"", u"   \r\n", u"/* nothing */", u"-- nothing", u";"}) {
    SCOPED_TRACE(platform::WideToAnsi(sql));
    auto p = rig.Processor(sql);
    // The count starts at a value no empty text could produce, so the 0 checked below proves that
    // OpenQuery resets it even when there is nothing to run.
    p->RowsAffected = 7;
    EXPECT_EQ(p->OpenQuery(nullptr), nullptr);
    EXPECT_EQ(p->RowsAffected, 0);
    EXPECT_EQ(p->FQuery, nullptr);
  }
}

// The commands before an empty one have run; those after it are not lost
// without a word.
TEST(SQLProcessorRun, AnEmptyCommandBeforeAnotherRaises30146) {
  SQLRig rig(false);
  rig.CreateTable(u"T");
  // Commands run one after the other as they are reached: IX1 is created, the blank command
  // between the semicolons raises the error, and IX2 is not reached.
  EXPECT_DVE_ERROR(rig.Exec(u"CREATE INDEX IX1 ON T (A);; CREATE INDEX IX2 ON T (B)"), 30146,
                   "Blank SQL command - Native error: 30146");
  // The DROP stands behind two blank commands, one of them holding just a comment. It must not
  // run, which the check for IX1 below confirms.
  EXPECT_DVE_ERROR(rig.Exec(u"; /* none */ ; DROP INDEX T.IX1"), 30146);
  // Blank commands, comments and white space are accepted when no further command follows them, so
  // this text creates IX3 without an error.
  rig.Exec(u"CREATE INDEX IX3 ON T (B);; ; -- the end\r\n  ");
  auto t = rig.Table(u"T");
  t->Open();
  // IndexOf answers with a negative number for a name that is not in the list, so GE 0 means
  // present and LT 0 means absent.
  EXPECT_GE(t->IndexDefs().IndexOf(u"IX1"), 0);
  EXPECT_LT(t->IndexDefs().IndexOf(u"IX2"), 0);
  EXPECT_GE(t->IndexDefs().IndexOf(u"IX3"), 0);
}

TEST(SQLProcessorRun, AStatementWithoutResultKeepsItsLastCommandAndGivesNoCursor) {
  SQLRig rig(true);
  rig.CreateTable(u"T");
  // The processor has no parameters here, so after the run it holds the last command in FQuery and
  // builds no FQueryList. With parameters it is the other way round, as the test of re-runs below
  // shows.
  auto p = rig.Processor(u"CREATE INDEX IX1 ON T (A); CREATE INDEX IX2 ON T (B)");
  TDVEWideStringList tables;
  EXPECT_EQ(p->OpenQuery(&tables), nullptr);
  EXPECT_EQ(tables.Count(), 0) << "no query read a table";
  ASSERT_NE(p->FQuery, nullptr);
  EXPECT_EQ(dynamic_cast<TDVEDDLCreateIndex&>(*p->FQuery).IndexName, u"IX2");
  EXPECT_EQ(p->FQueryList, nullptr);
  EXPECT_EQ(p->ResetRootAOCursorInResultDataset(), nullptr);
  auto t = rig.Table(u"T");
  t->Open();
  EXPECT_GE(t->IndexDefs().IndexOf(u"IX1"), 0);
  EXPECT_GE(t->IndexDefs().IndexOf(u"IX2"), 0);
}

// With and without parameters: the first command's index stays, the
// processor forgets its commands, and the next run parses the text again.
TEST(SQLProcessorRun, AnErrorInTheSecondCommandLeavesTheFirstsEffectAndTheNextRunParsesAgain) {
  for (const bool withParams : {false, true}) {
    SCOPED_TRACE(withParams ? "with parameters" : "without parameters");
    SQLRig rig(true);
    rig.CreateTable(u"T");
    // IX1 is made by the failing run and is still there in the second one, so IF NOT EXISTS is
    // what lets the same text run again from its start.
    auto p = rig.Processor(u"CREATE INDEX IF NOT EXISTS IX1 ON T (A); CREATE INDEX IX2 ON U (A)");
    // The text does not use this parameter. That the list has an entry is enough to make the
    // processor keep its parsed commands in FQueryList.
    if (withParams) p->SQLParams->AddCreated()->SetName(u"UNUSED");
    EXPECT_ANY_THROW(p->OpenQuery(nullptr)) << "U does not exist";
    // After the error nothing of the half-finished run remains: no current command, no list, and
    // FNeverOpened is true again. A list kept with just the first command in it would make the
    // next run skip the second.
    EXPECT_EQ(p->FQuery, nullptr);
    EXPECT_EQ(p->FQueryList, nullptr);
    EXPECT_TRUE(p->FNeverOpened);
    {
      auto t = rig.Table(u"T");
      t->Open();
      EXPECT_GE(t->IndexDefs().IndexOf(u"IX1"), 0) << "the first command's change stays";
    }
    // Once U exists, the unchanged text on the same processor can succeed.
    rig.CreateTable(u"U");
    EXPECT_EQ(p->OpenQuery(nullptr), nullptr);
    EXPECT_FALSE(p->FNeverOpened);
    if (withParams) {
      ASSERT_NE(p->FQueryList, nullptr);
      // Two entries mean that both commands were parsed in this run; a list continued from the
      // failed run would have another length.
      EXPECT_EQ(p->FQueryList->size(), 2u) << "parsed again from the start";
    }
    auto u = rig.Table(u"U");
    u->Open();
    EXPECT_GE(u->IndexDefs().IndexOf(u"IX2"), 0);
  }
}

TEST(SQLProcessorRun, AStatementWithParametersIsParsedOnceAndPushesOnlyChangedValues) {
  SQLRig rig(false);
  rig.CreateTable(u"T");
  // The text runs three times, so both commands must stand being repeated, which IF NOT EXISTS
  // allows.
  auto p = rig.Processor(u"CREATE INDEX IF NOT EXISTS IX ON T (A); CREATE INDEX IF NOT EXISTS IX ON T (A)");
  TDVESQLParam* param = p->SQLParams->AddCreated();
  param->SetName(u"P");
  param->SetAsInteger(1);
  p->OpenQuery(nullptr);
  ASSERT_NE(p->FQueryList, nullptr);
  ASSERT_EQ(p->FQueryList->size(), 2u);
  // The address of the first parsed command is kept for the last check: if it is unchanged after
  // three runs, the commands were reused and not parsed anew.
  const TDVESQLCommand* first = (*p->FQueryList)[0].get();
  EXPECT_EQ(p->FQuery, nullptr);

  p->OpenQuery(nullptr);
  // FParamsChanged tells whether the latest run found values that differ from those of the run
  // before. P was 1 in both runs, so it is false; after P becomes 2 the next run sets it.
  EXPECT_FALSE(p->FParamsChanged) << "the same values are not pushed again";
  param->SetAsInteger(2);
  p->OpenQuery(nullptr);
  EXPECT_TRUE(p->FParamsChanged);
  EXPECT_EQ((*p->FQueryList)[0].get(), first) << "the same commands run again";
}

// Reads one value expression; each run keeps the value it sees.
class ProbeCommand : public TDVESQLCommand {
 public:
  using TDVESQLCommand::TDVESQLCommand;
  const char16_t* ClassName() const override { return u"ProbeCommand"; }
  // AddParamNodes records the parameter nodes of the expression in LParamExprNodes. UpdateParams
  // can put new values into the tree later because of that record, so it has to follow the parse.
  void Parse() override {
    FExpression = std::make_unique<TDVEExpression>(Session(), nullptr);
    FExpression->ParseForValueExpression(*LLex);
    AddParamNodes(*FExpression);
  }
  // The value is computed anew in each run and stored, so Seen gives the history of what the
  // parameter node held.
  void ExecSQL(bool, bool, bool&) override { Seen.push_back(FExpression->GetValue(true)->AsInt64()); }
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override {
    return std::make_unique<ProbeCommand>(FDatabaseParams, LStoredFunction);
  }
  std::unique_ptr<TDVEExpression> FExpression;
  std::vector<int64_t> Seen;
};

// Two parameter names with one checksum: a re-run finds each node's own
// parameter by its name, not the first of that checksum.
TEST(SQLProcessorRun, ARerunReadsTheNewValueOfAParameterThatSharesItsChecksum) {
  // The test rests on these two names colliding. If the checksum changed so that they no longer
  // did, the rest would pass without proving anything, so this is asserted first.
  ASSERT_EQ(DVECalcWideStringCRC(u"CTUTKU", true), DVECalcWideStringCRC(u"DEFERRED", true));
  SQLRig rig(false);
  TDVELocalSQLProcessor p(rig.Session());
  platform::TParams queryParams;
  queryParams.CreateParam(platform::ftInteger, u"CTUTKU", platform::ptInput);
  queryParams.CreateParam(platform::ftInteger, u"DEFERRED", platform::ptInput);
  TDVESQLDatabaseParams context = p.FDefaultDatabaseParams;
  context.Params = &queryParams;
  // Clear and AddCreated make new parameter objects each time, so a node cannot get its new value
  // through a pointer to an old one and has to look the parameter up again.
  auto set = [&](int64_t ctutku, int64_t deferred) {
    p.SQLParams->Clear();
    TDVESQLParam* a = p.SQLParams->AddCreated();
    a->SetName(u"CTUTKU");
    a->SetAsInt64(ctutku);
    TDVESQLParam* b = p.SQLParams->AddCreated();
    b->SetName(u"DEFERRED");
    b->SetAsInt64(deferred);
  };
  set(1, 2);
  TDVELexer lexer(u":DEFERRED + 0", p.SQLParams.get());
  ASSERT_TRUE(lexer.GetNextCommand());
  auto probe = TDVESQLCommand::ParseNew<ProbeCommand>(lexer, context, nullptr);
  // Ownership moves into FQueryList further down. The command object itself stays where it is, so
  // this plain pointer remains usable as long as the processor keeps the list.
  ProbeCommand* seen = probe.get();
  ASSERT_NE(probe->LParamExprNodes, nullptr);
  ASSERT_EQ(probe->LParamExprNodes->size(), 1u);
  bool readOnly = false;
  probe->ExecSQL(true, false, readOnly);

  // The processor re-runs it as one of its parsed commands.
  p.FQueryList = std::make_unique<std::vector<std::unique_ptr<TDVESQLCommand>>>();
  p.FQueryList->push_back(std::move(probe));
  // These two lines give the processor the state it would have after a first run of its own:
  // already opened, with the hash of the values 1 and 2. The next OpenQuery therefore re-runs the
  // list, and it pushes values because the hash of 1 and 5 differs.
  p.FNeverOpened = false;
  p.FParamsHash = p.SQLParams->GetHashValue();
  set(1, 5);
  p.OpenQuery(nullptr);
  set(9, 5);
  // Only CTUTKU changed, from 1 to 9. The hash differs and values are pushed again, yet the node
  // for DEFERRED must still read 5.
  p.OpenQuery(nullptr);
  // The 2 comes from the direct run, the two fives from the re-runs. A lookup by checksum alone
  // would take CTUTKU, the first in the list, and give 2, 1, 9.
  EXPECT_EQ(seen->Seen, (std::vector<int64_t>{2, 5, 5}));
  EXPECT_FALSE(seen->FReopen) << "set only while it re-runs";

  // A parameter that is gone leaves the node its value.
  p.SQLParams->Clear();
  p.SQLParams->AddCreated()->SetName(u"CTUTKU");
  // The one parameter left has the right checksum but the wrong name, so it must not be taken for
  // DEFERRED, and the node keeps the 5 it had.
  seen->UpdateParams(*p.SQLParams);
  seen->ExecSQL(true, false, readOnly);
  EXPECT_EQ(seen->Seen.back(), 5);
}

// The clause routines over one command text each.
class ClauseProbe : public TDVESQLCommand {
 public:
  enum TClause { kTableName, kNameList, kFieldList, kExpectName };
  ClauseProbe(const TDVESQLDatabaseParams& params, TDVEStoredFunction* sf) : TDVESQLCommand(params, sf) {}
  const char16_t* ClassName() const override { return u"ClauseProbe"; }
  void Parse() override {
    switch (Clause) {
      case kTableName:
        ParseTableName();
        break;
      case kNameList:
        ParseNameList(Names);
        break;
      case kFieldList:
        ParseFieldList(Fields);
        break;
      case kExpectName:
        Expected = ExpectNextToken(kDVENameTokens, NativeCode, kDVEFieldNameExpected);
        break;
    }
    // The text of the token at which the clause stopped shows how much of the command it consumed.
    // At the end of the command there is no such token, and Rest is empty.
    Rest = AtEndOfCommand() ? u"" : Token.Text;
  }
  void ExecSQL(bool, bool, bool&) override {}
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override {
    return std::make_unique<ClauseProbe>(FDatabaseParams, LStoredFunction);
  }
  // ParseNew creates the command and parses it in one call, so a test has no object to configure
  // beforehand. The choice of clause and the error code therefore travel in statics, which keep
  // their values from one Probe to the next.
  static inline TClause Clause = kTableName;
  static inline int32_t NativeCode = 0;
  std::unique_ptr<TDVEWideStringList> Names;
  std::unique_ptr<TDVEFields> Fields;
  bool Expected = false;
  std::u16string Rest;  // the token the clause left current
};

std::unique_ptr<ClauseProbe> Probe(ClauseProbe::TClause clause, std::u16string_view sql, bool inMemory = false) {
  ClauseProbe::Clause = clause;
  TDVESQLDatabaseParams context;
  context.ParamsSet = true;
  // This name is what DatabaseName should hold when the clause itself names no database.
  context.DatabaseName = "CONTEXTDB";
  context.InMemory = inMemory;
  TDVELexer lexer(sql, nullptr);
  if (!lexer.GetNextCommand()) throw std::runtime_error("no command");
  return TDVESQLCommand::ParseNew<ClauseProbe>(lexer, context, nullptr);
}

TEST(SQLCommandClauses, TheTableClause) {
  struct Case {
    const char16_t* sql;
    bool memory;
    const char* database;
    const char16_t* table;
    const char16_t* alias;
    const char16_t* rest;
  };
  // The less obvious rows: MEMORY leaves the database name empty instead of taking the context's,
  // an alias may stand with or without AS, TABLE is accepted as a table name, and in "T . 5" the
  // dot is consumed although no name follows, so 5 is left as the rest.
  const std::vector<Case> cases = {
      {u"T", false, "CONTEXTDB", u"T", u"", u""},
      {u"DB.T", false, "DB", u"T", u"", u""},
      {u"DB.T AS X WHERE", false, "DB", u"T", u"X", u"WHERE"},
      {u"[my table] x", false, "CONTEXTDB", u"my table", u"x", u""},
      {u"MEMORY T", true, "", u"T", u"", u""},
      {u"T WHERE", false, "CONTEXTDB", u"T", u"", u"WHERE"},
      {u"T . 5", false, "CONTEXTDB", u"T", u"", u"5"},
      {u"TABLE", false, "CONTEXTDB", u"TABLE", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToAnsi(c.sql));
    auto p = Probe(ClauseProbe::kTableName, c.sql);
    EXPECT_EQ(p->IntoMemory, c.memory);
    EXPECT_EQ(p->DatabaseName, c.database);
    EXPECT_EQ(p->TableName, c.table);
    EXPECT_EQ(p->TableAlias, c.alias);
    EXPECT_EQ(p->Rest, c.rest);
  }
  auto inMemory = Probe(ClauseProbe::kTableName, u"T", true);
  EXPECT_TRUE(inMemory->IntoMemory) << "the context's memory database";
  EXPECT_EQ(inMemory->DatabaseName, "CONTEXTDB");

  // The code depends on where the name was expected: 30230 at the start, 30231 after MEMORY and
  // 12430 after AS. The last two are the same for a wrong token and for the end of the command.
  EXPECT_DVE_ERROR(Probe(ClauseProbe::kTableName, u"5"), 30230,
                   "Table name expected, but '5' found at line 1, column 1 - Native error: 30230");
  EXPECT_DVE_ERROR(Probe(ClauseProbe::kTableName, u"MEMORY 5"), 30231);
  EXPECT_DVE_ERROR(Probe(ClauseProbe::kTableName, u"MEMORY"), 30231);
  EXPECT_DVE_ERROR(Probe(ClauseProbe::kTableName, u"T AS 5"), 12430,
                   "Field pseudonym expected, but '5' found at line 1, column 6 - Native error: 12430");
  EXPECT_DVE_ERROR(Probe(ClauseProbe::kTableName, u"T AS"), 12430);
}

TEST(SQLCommandClauses, TheNameAndFieldListsAndExpectNextToken) {
  auto names = Probe(ClauseProbe::kNameList, u"A, [B C], 'D' FROM");
  ASSERT_NE(names->Names, nullptr);
  EXPECT_EQ(names->Names->Count(), 3);
  EXPECT_EQ(names->Names->GetStrings(1), u"B C");
  EXPECT_EQ(names->Rest, u"FROM");
  // A list that does not start with a name gives 10408. After a comma a wrong token and the end of
  // the command both give 10406.
  EXPECT_DVE_ERROR(Probe(ClauseProbe::kNameList, u"5"), 10408);
  EXPECT_DVE_ERROR(Probe(ClauseProbe::kNameList, u"A, 5"), 10406,
                   "Unexpected token '5' found at line 1, column 4 - Native error: 10406");
  EXPECT_DVE_ERROR(Probe(ClauseProbe::kNameList, u"A,"), 10406);

  auto fields = Probe(ClauseProbe::kFieldList, u"A, T.B, [C D] HAVING");
  ASSERT_NE(fields->Fields, nullptr);
  ASSERT_EQ(fields->Fields->ItemCount(), 3);
  const TDVESelectListItem& b = fields->Fields->Items[1];
  EXPECT_EQ(b.TableName, u"T");
  EXPECT_EQ(b.FieldName, u"B");
  EXPECT_FALSE(b.IsExpression);
  EXPECT_FALSE(b.AllFields);
  EXPECT_EQ(b.ValueExpr, nullptr);
  EXPECT_EQ(fields->Fields->Items[2].FieldName, u"C D");
  EXPECT_EQ(fields->Rest, u"HAVING");
  // B alone would be a field, but B + 1 is an expression, which a field list refuses, and the
  // error points at the start of that item. The code 10410 is for a comma followed by a token that
  // starts no item, or by nothing.
  EXPECT_DVE_ERROR(Probe(ClauseProbe::kFieldList, u"A, B + 1"), 10409,
                   "Field name expected, but 'B' found at line 1, column 4 - Native error: 10409");
  EXPECT_DVE_ERROR(Probe(ClauseProbe::kFieldList, u"1"), 10409);
  EXPECT_DVE_ERROR(Probe(ClauseProbe::kFieldList, u"A, 5"), 10410,
                   "Unexpected token '5' found at line 1, column 4 - Native error: 10410");
  EXPECT_DVE_ERROR(Probe(ClauseProbe::kFieldList, u"A,"), 10410);

  ClauseProbe::NativeCode = 30555;
  // The command starts on X, and ExpectNextToken moves on to Y before it compares. A wrong token
  // raises the code the caller passed, here 30555, while the end of the command raises 30161
  // whatever the caller passed.
  EXPECT_TRUE(Probe(ClauseProbe::kExpectName, u"X Y")->Expected);
  EXPECT_DVE_ERROR(Probe(ClauseProbe::kExpectName, u"X 5"), 30555,
                   "Field name expected, but '5' found at line 1, column 3 - Native error: 30555");
  EXPECT_DVE_ERROR(Probe(ClauseProbe::kExpectName, u"X"), 30161,
                   "Unexpected end of SQL command found at line 1, column 1 - Native error: 30161");
  // With -1 as the code, the same two failures are reported by a false result instead of an error.
  ClauseProbe::NativeCode = -1;
  EXPECT_FALSE(Probe(ClauseProbe::kExpectName, u"X 5")->Expected);
  EXPECT_FALSE(Probe(ClauseProbe::kExpectName, u"X")->Expected);
}

// The processors the components make: the query's and the session's own.
TEST(SQLProcessorWiring, AQueryAndASessionRunStatementsThroughTheLocalProcessor) {
  SQLRig rig(true);
  rig.CreateTable(u"T");
  {
    TDVEQuery q(nullptr);
    q.SetSessionName(rig.Database().SessionName());
    q.SetDatabaseName(rig.Database().DatabaseName());
    q.SetSQLText(u"CREATE INDEX IX ON T (A)");
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 0);
  }
  auto t = rig.Table(u"T");
  t->Open();
  EXPECT_GE(t->IndexDefs().IndexOf(u"IX"), 0);
  // The table is closed while the index is dropped and opened again afterwards, so the last check
  // reads the index list as it is after the drop.
  t->Close();

  std::unique_ptr<TDVESQLProcessor> own = rig.Session().InternalCreateSQLProcessor(u"DROP INDEX T.IX");
  auto* local = dynamic_cast<TDVELocalSQLProcessor*>(own.get());
  ASSERT_NE(local, nullptr);
  // The processor comes from the session ready to use: a live result is requested, and its default
  // database is the one of the rig, which is why T in the text needs no database name.
  EXPECT_TRUE(local->RequestLive);
  EXPECT_EQ(local->FDefaultDatabaseParams.Session, &rig.Session());
  EXPECT_EQ(local->FDefaultDatabaseParams.DatabaseName, rig.Database().DatabaseName());
  own->ExecuteQuery();
  t->Open();
  EXPECT_LT(t->IndexDefs().IndexOf(u"IX"), 0);
}

}  // namespace
}  // namespace dve

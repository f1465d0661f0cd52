// Assignments, BEGIN ... END blocks and IF ... THEN ... ELSE, and the four
// stored-function statements.
#include "engine/components/DVELocalSession.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/DVESQLProcessor.h"
#include "engine/sql/DVEStoredFunction.h"

namespace dve {

namespace {

constexpr char16_t kNoSession[] =
    u"Error - active session does not exist. Check DatabaseName, InMemory properties of TDVEQuery / TDVETable";
constexpr char16_t kInvalidTokenType[] =
    u"Error in SQL statement - invalid token type = %s. Token.Text = %s, line %d, "
    u"column %d";
constexpr char16_t kFunctionNameExpected[] = u"Error - function name expected at line %d, column %d";

// A processor for the statements nested in a command: its stored function
// and database context.
std::unique_ptr<TDVESQLCommand> ParseNested(const TDVESQLCommand& owner, TDVELexer& lexer, TToken& token) {
  // The constructor sets only the session, so the owner's whole context is copied over it: a
  // nested command then starts with the same database names, flags and parameters as the command
  // around it. The processor itself lives only for this parse; the caller owns the command it
  // returns.
  TDVEBaseSQLProcessor processor(owner.LStoredFunction, owner.Session());
  processor.FDefaultDatabaseParams = owner.DatabaseParams();
  return processor.ParseSQLCommand(lexer, token);
}

// Nil for a missing session as well as for one of another class, since dynamic_cast passes nil
// through. Callers that must tell the two apart test the pointer first, as CheckLocalSession does.
TDVELocalSession* LocalSession(TDVEBaseSession* session) {
  return dynamic_cast<TDVELocalSession*>(session);
}

// Both failures carry the same text; only the code tells a missing session (noneCode) from one
// that is not local (otherCode).
void CheckLocalSession(TDVEBaseSession* session, int32_t noneCode, int32_t otherCode) {
  if (!session) throw EDVEException(noneCode, kNoSession);
  if (!LocalSession(session)) throw EDVEException(otherCode, kNoSession);
}

}  // namespace

// ---- Assignment ----

void TDVESQLAssign::Parse() {
  if (AtEndOfCommand()) RaiseUnexpectedEnd(12056);
  // RESULT arrives as a reserved word and not as a plain string token, so it needs its own test to
  // be accepted as an assignment target.
  const bool isResult = IsReservedWord(Token, rwRESULT);
  if (Token.TokenType != tktString && !isResult)
    RaiseAtToken(12057, u"Error - variable name expected, but '%s' found at line %d, column %d");
  const std::u16string name = Token.Text;
  auto* function = LStoredFunction;
  // A session variable needs no enclosing function and is bound by name alone, with index -1.
  // Other names must be parameters of the stored function being parsed; outside a function the
  // index stays -1 and the name is refused with 12055.
  if (IsSessionVariableName(name)) {
    FVariable = std::make_unique<TDVEExprNodeVariable>(nullptr, name, nullptr, -1);
  } else {
    const int32_t index = function ? function->GetParamIndex(name) : -1;
    if (index < 0) throw EDVEException(12055, u"Error - variable '%s' is not defined in this function", {name});
    FVariable = std::make_unique<TDVEExprNodeVariable>(nullptr, name, function, index);
  }
  if (!NextToken()) RaiseUnexpectedEnd(12058);
  if (Token.TokenType != tktAssign) RaiseTokenExpected(12059, u":=");
  if (!NextToken()) RaiseUnexpectedEnd(12060);
  FExpression = std::make_unique<TDVEExpression>(Session(), nullptr, nullptr, this);
  FExpression->SetStoredFunction(LStoredFunction);
  FExpression->ParseForValueExpression(*LLex);
  // The target is not a node of the parsed tree, so it is tied to the expression by hand. Assign
  // has to repeat this for a copy.
  FVariable->SetParentExprOfTree(FExpression.get());
  AddParamNodes(*FExpression);
  // The expression read its tokens straight from the lexer, which leaves Token at the one before
  // it. It is refreshed here so that the caller sees what follows the expression.
  ReadCurrentToken();
}

void TDVESQLAssign::ExecSQL(bool, bool, bool&) {
  if (!FExpression || !FVariable) throw EDVEException(12056, kDVENilPointer);
  // Session and parameters are set on every run, before the target or the value is fetched,
  // because a copied or re-run command may have others than at its parse.
  FExpression->SetSession(Session());
  FExpression->SetLocalParams(LParams);
  TDVEVariant& target = FVariable->GetDataValue();
  TDVEVariant* value = FExpression->GetValue(true);
  // A nil value leaves the variable as it was. When the expression answers the target's own
  // variant, the assignment is skipped, as it would copy the variant onto itself.
  if (value && value != &target) target.Assign(value, true, false);
}

void TDVESQLAssign::UpdateExpressionParams() {
  if (!FExpression) return;
  FExpression->SetStoredFunction(LStoredFunction);
  FExpression->SetLocalParams(LParams);
  FExpression->SetSession(Session());
  FExpression->UpdateExpressionParams();
}

// Gives an empty command with the same context; the parsed parts come from Assign. The other
// commands here split copying in the same way.
std::unique_ptr<TDVESQLCommand> TDVESQLAssign::CreateCopy() const {
  return std::make_unique<TDVESQLAssign>(DatabaseParams(), LStoredFunction);
}

// source must be a TDVESQLAssign, as the cast is unchecked, and must not be this command: its own
// expression and variable are freed before those of source are read.
void TDVESQLAssign::Assign(const TDVESQLCommand* source) {
  TDVESQLCommand::Assign(source);
  const auto& s = static_cast<const TDVESQLAssign&>(*source);
  FExpression.reset();
  FVariable.reset();
  if (!s.FExpression || !s.FVariable) return;
  FExpression = std::make_unique<TDVEExpression>(Session(), LParams);
  FExpression->Assign(*s.FExpression, true);
  // The node starts with a blank name, no function and index 0, and takes its content from the
  // source's node. The parent is set last, so that it is this copy's expression whatever the node
  // took over.
  FVariable = std::make_unique<TDVEExprNodeVariable>(FExpression.get(), u"", nullptr, 0);
  FVariable->Assign(s.FVariable.get());
  FVariable->SetParentExprOfTree(FExpression.get());
}

// ---- Block ----

void TDVERSQLBeginEndCommandsBlock::UpdateParams(TDVESQLParams& sqlParams) {
  for (auto& c : FCommands) c->UpdateParams(sqlParams);
}

// Reads up to the END that matches the first BEGIN. A BEGIN met directly in the block only raises
// depth, and its commands join the same flat list: for BEGIN a; BEGIN b; END; END depth goes 1, 2,
// 1, 0 and the list holds a, b.
void TDVERSQLBeginEndCommandsBlock::Parse() {
  if (!IsReservedWord(Token, rwBEGIN)) RaiseTokenExpected(12240, u"BEGIN");
  int32_t depth = 0;
  do {
    if (IsReservedWord(Token, rwBEGIN)) {
      ++depth;
    } else if (IsReservedWord(Token, rwEND)) {
      --depth;
    } else {
      std::unique_ptr<TDVESQLCommand> command = ParseNested(*this, *LLex, Token);
      if (!command) RaiseAtToken(12239, u"Error - cannot parse SQL command, token = '%s', line = %d, column = %d");
      FCommands.push_back(std::move(command));
    }
    // NextToken comes first in the test so that the closing END is consumed too. Running out of
    // tokens is normal at depth 0; with a BEGIN still open it only ends one inner command, so the
    // lexer moves on to the next, and 12245 means the script ended before the matching END.
    if (!NextToken() && depth > 0) {
      const TToken last = Token;
      if (!LLex->GetNextCommand()) RaiseUnexpectedEnd(12245);
      ReadCurrentToken();
      if (AtEndOfCommand()) Token = last;
    }
  } while (depth > 0);
  ReadCurrentToken();
}

// Runs the commands in order with the caller's flags. An exception ends the block at once; the
// commands before it have run, and nothing here undoes them. An empty block does nothing.
void TDVERSQLBeginEndCommandsBlock::ExecSQL(bool isRoot, bool requestLive, bool& readOnly) {
  for (auto& c : FCommands) {
    if (!c) throw EDVEException(12241, kDVENilPointer);
    c->ExecSQL(isRoot, requestLive, readOnly);
  }
}

void TDVERSQLBeginEndCommandsBlock::UpdateExpressionParams() {
  for (auto& c : FCommands) c->UpdateExpressionParams();
}

std::unique_ptr<TDVESQLCommand> TDVERSQLBeginEndCommandsBlock::CreateCopy() const {
  return std::make_unique<TDVERSQLBeginEndCommandsBlock>(DatabaseParams(), LStoredFunction);
}

void TDVERSQLBeginEndCommandsBlock::Assign(const TDVESQLCommand* source) {
  TDVESQLCommand::Assign(source);
  const auto& s = static_cast<const TDVERSQLBeginEndCommandsBlock&>(*source);
  FCommands.clear();
  // Deep copies, made with this command's session and parameters and not the source's, so the two
  // blocks share no command.
  for (const auto& c : s.FCommands) FCommands.push_back(c->MakeCopy(Session(), LParams));
}

// ---- Conditional ----

void TDVESQLIfThenElse::Parse() {
  if (AtEndOfCommand()) RaiseUnexpectedEnd(12231);
  if (!IsReservedWord(Token, rwIF)) RaiseTokenExpected(12232, u"IF");
  if (!NextToken()) RaiseUnexpectedEnd(12233);
  FIfCondition = std::make_unique<TDVEExpression>(Session(), nullptr, nullptr, this);
  FIfCondition->SetStoredFunction(LStoredFunction);
  FIfCondition->ParseForBooleanExpression(*LLex);
  AddParamNodes(*FIfCondition);
  // The condition was read through the lexer, so Token must catch up before it can be compared
  // with THEN.
  ReadCurrentToken();
  if (!IsReservedWord(Token, rwTHEN)) RaiseTokenExpected(12234, u"THEN");
  if (!NextToken()) RaiseUnexpectedEnd(12242);
  // A branch is a single command. A nil result is not refused here; it shows as 12244 when the
  // condition first holds at run time.
  FThenCommand = ParseNested(*this, *LLex, Token);
  ReadCurrentToken();
  // An inner IF has already had its chance to take ELSE while the THEN branch was parsed, so ELSE
  // belongs to the nearest IF: in IF a THEN IF b THEN x ELSE y, y runs when a holds and b does
  // not.
  if (IsReservedWord(Token, rwELSE)) {
    if (!NextToken()) RaiseUnexpectedEnd(12235);
    FElseCommand = ParseNested(*this, *LLex, Token);
    ReadCurrentToken();
  }
}

void TDVESQLIfThenElse::ExecSQL(bool isRoot, bool requestLive, bool& readOnly) {
  if (!FIfCondition) throw EDVEException(12243, kDVENilPointer);
  FIfCondition->SetSession(Session());
  FIfCondition->SetLocalParams(LParams);
  // The condition is evaluated once and at most one branch runs. Without ELSE a false condition
  // does nothing and leaves readOnly as it came.
  if (FIfCondition->GetResult()) {
    if (!FThenCommand) throw EDVEException(12244, kDVENilPointer);
    FThenCommand->ExecSQL(isRoot, requestLive, readOnly);
  } else if (FElseCommand) {
    FElseCommand->ExecSQL(isRoot, requestLive, readOnly);
  }
}

void TDVESQLIfThenElse::UpdateExpressionParams() {
  if (FIfCondition) {
    FIfCondition->SetStoredFunction(LStoredFunction);
    FIfCondition->SetLocalParams(LParams);
    FIfCondition->SetSession(Session());
    FIfCondition->UpdateExpressionParams();
  }
  // Both branches are updated, since which one runs is known only once ExecSQL evaluates the
  // condition.
  if (FThenCommand) FThenCommand->UpdateExpressionParams();
  if (FElseCommand) FElseCommand->UpdateExpressionParams();
}

std::unique_ptr<TDVESQLCommand> TDVESQLIfThenElse::CreateCopy() const {
  return std::make_unique<TDVESQLIfThenElse>(DatabaseParams(), LStoredFunction);
}

void TDVESQLIfThenElse::Assign(const TDVESQLCommand* source) {
  TDVESQLCommand::Assign(source);
  const auto& s = static_cast<const TDVESQLIfThenElse&>(*source);
  FIfCondition.reset();
  FThenCommand.reset();
  FElseCommand.reset();
  if (s.FIfCondition) {
    FIfCondition = std::make_unique<TDVEExpression>(Session(), LParams);
    FIfCondition->Assign(*s.FIfCondition, true);
  }
  if (s.FThenCommand) FThenCommand = s.FThenCommand->MakeCopy(Session(), LParams);
  if (s.FElseCommand) FElseCommand = s.FElseCommand->MakeCopy(Session(), LParams);
}

// ---- CREATE FUNCTION ----

TDVECreateStoredFunction::~TDVECreateStoredFunction() {
  // The parsed function is freed before the script text is wiped.
  LCreateStoredFunction.reset();
  DVEWipeWideString(FSQLScript, false);
}

void TDVECreateStoredFunction::Parse() {
  CheckLocalSession(Session(), 12102, 12106);
  // The session fills in both the parsed function and its script text. The object serves the first
  // run; the text stays for later runs and copies.
  Session()->ParseStoredFunction(*LLex, Token, LCreateStoredFunction, FSQLScript);
  ReadCurrentToken();
}

void TDVECreateStoredFunction::ExecSQL(bool, bool, bool&) {
  CheckLocalSession(Session(), 12108, 12109);
  // A second run (a prepared statement) or a copy parses the text again.
  std::unique_ptr<TDVEObject> function = std::move(LCreateStoredFunction);
  if (!function) function = DVEParseStoredFunctionScript(Session(), FSQLScript);
  Session()->CreateStoredFunction(std::move(function), FSQLScript);
}

std::unique_ptr<TDVESQLCommand> TDVECreateStoredFunction::CreateCopy() const {
  return std::make_unique<TDVECreateStoredFunction>(DatabaseParams(), LStoredFunction);
}

void TDVECreateStoredFunction::Assign(const TDVESQLCommand* source) {
  TDVESQLCommand::Assign(source);
  FSQLScript = static_cast<const TDVECreateStoredFunction&>(*source).FSQLScript;
  // A function parsed from the earlier script must not stay: ExecSQL prefers the parsed object to
  // the text and would create the old function under the new script.
  LCreateStoredFunction.reset();
}

// ---- DROP FUNCTION ----

void TDVEDropStoredFunction::Parse() {
  if (!NextToken()) throw EDVEException(12165, kFunctionNameExpected, {Token.LineNum, Token.ColumnNum});
  if (!kDVENameTokens.Contains(Token.TokenType))
    throw EDVEException(
        12162, kInvalidTokenType,
        {std::u16string(DVETokenTypeNames[Token.TokenType]), Token.Text, Token.LineNum, Token.ColumnNum});
  // Only the name is kept. Whether such a function exists is not checked here but left to the
  // session when the statement runs.
  FFunctionName = Token.Text;
  // The result is ignored because the statement may end here; the call only steps past the name.
  NextToken();
}

void TDVEDropStoredFunction::ExecSQL(bool, bool, bool&) {
  CheckLocalSession(Session(), 12163, 12164);
  Session()->DropStoredFunction(FFunctionName);
}

std::unique_ptr<TDVESQLCommand> TDVEDropStoredFunction::CreateCopy() const {
  return std::make_unique<TDVEDropStoredFunction>(DatabaseParams(), LStoredFunction);
}

void TDVEDropStoredFunction::Assign(const TDVESQLCommand* source) {
  TDVESQLCommand::Assign(source);
  FFunctionName = static_cast<const TDVEDropStoredFunction&>(*source).FFunctionName;
}

// ---- ALTER FUNCTION ----

TDVEAlterStoredFunction::~TDVEAlterStoredFunction() {
  DVEWipeWideString(FFunctionName, false);
  DVEWipeWideString(FNewScript, false);
  DVEWipeWideString(FNewFunctionName, false);
}

void TDVEAlterStoredFunction::Parse() {
  if (!NextToken()) throw EDVEException(12210, kFunctionNameExpected, {Token.LineNum, Token.ColumnNum});
  if (!kDVENameTokens.Contains(Token.TokenType))
    throw EDVEException(
        12211, kInvalidTokenType,
        {std::u16string(DVETokenTypeNames[Token.TokenType]), Token.Text, Token.LineNum, Token.ColumnNum});
  FFunctionName = Token.Text;
  if (!NextToken())
    throw EDVEException(12212, u"Error - the type of ALTER FUNCTION is expected at line %d, column %d",
                        {Token.LineNum, Token.ColumnNum});
  constexpr char16_t kTypeExpected[] =
      u"Error - the type of ALTER FUNCTION is expected, but '%s' found at line %d, column %d";
  constexpr char16_t kScriptExpected[] =
      u"Error - new function script in ALTER FUNCTION is expected, but '%s' found at line %d, column %d";
  // The keyword may be left out: ALTER FUNCTION f '...' is read the same as ALTER FUNCTION f
  // MODIFY '...'. In both forms the script is stored as unparsed text, so a mistake inside it
  // cannot show before ExecSQL.
  if (Token.TokenType == tktQuotedString || Token.TokenType == tktBackQuotedString) {
    // A single string after the name is the new script.
    FAlterType = akModify;
    FNewScript = Token.Text;
  } else {
    if (Token.TokenType != tktReservedWord) RaiseAtToken(12215, kTypeExpected);
    if (Token.ReservedWord == rwMODIFY) {
      FAlterType = akModify;
      if (!NextToken()) RaiseAtToken(12227, kScriptExpected);
      if (Token.TokenType != tktQuotedString && Token.TokenType != tktBackQuotedString)
        RaiseAtToken(12228, kScriptExpected);
      FNewScript = Token.Text;
    } else if (Token.ReservedWord == rwRENAME) {
      FAlterType = akRename;
      if (!NextToken() || !IsReservedWord(Token, rwTO)) RaiseAtToken(12213, kTypeExpected);
      if (!NextToken() || !kDVENameTokens.Contains(Token.TokenType))
        RaiseAtToken(12216,
                     u"Error - new function name in ALTER FUNCTION is expected, but '%s' found at line %d, "
                     u"column %d");
      FNewFunctionName = Token.Text;
    } else {
      RaiseAtToken(12214, kTypeExpected);
    }
  }
  // The position of the last token read, the script or the new name, kept for message 12229, since
  // Token has moved on by the time the command runs.
  FErrLine = Token.LineNum;
  FErrColumn = Token.ColumnNum;
  NextToken();
}

void TDVEAlterStoredFunction::ExecSQL(bool, bool, bool&) {
  // Only a nil session is refused here; CREATE and DROP FUNCTION also demand a local one.
  if (!Session()) throw EDVEException(12217, kDVENilPointer);
  switch (FAlterType) {
    case akModify:
      Session()->AlterStoredFunction(FFunctionName, FNewScript);
      break;
    case akRename:
      Session()->AlterStoredFunctionRename(FFunctionName, FNewFunctionName);
      break;
    // Reached only when FAlterType is neither kind, which a Parse that returned normally rules
    // out.
    default:
      throw EDVEException(12229, u"Error - error in ALTER FUNCTION, the type is not parsed at line %d, column %d",
                          {FErrLine, FErrColumn});
  }
}

std::unique_ptr<TDVESQLCommand> TDVEAlterStoredFunction::CreateCopy() const {
  return std::make_unique<TDVEAlterStoredFunction>(DatabaseParams(), LStoredFunction);
}

void TDVEAlterStoredFunction::Assign(const TDVESQLCommand* source) {
  TDVESQLCommand::Assign(source);
  const auto& s = static_cast<const TDVEAlterStoredFunction&>(*source);
  FFunctionName = s.FFunctionName;
  FNewScript = s.FNewScript;
  FNewFunctionName = s.FNewFunctionName;
  FAlterType = s.FAlterType;
  FErrLine = s.FErrLine;
  FErrColumn = s.FErrColumn;
}

// ---- EXECUTE FUNCTION ----

void TDVEExecuteStoredFunction::Parse() {
  if (!NextToken()) throw EDVEException(12178, kFunctionNameExpected, {Token.LineNum, Token.ColumnNum});
  if (!kDVENameTokens.Contains(Token.TokenType))
    throw EDVEException(
        12179, kInvalidTokenType,
        {std::u16string(DVETokenTypeNames[Token.TokenType]), Token.Text, Token.LineNum, Token.ColumnNum});
  // Kept aside because parsing the arguments moves Token, while error 12180 and FFunctionName need
  // the name as written.
  const TToken nameToken = Token;
  if (!LocalSession(Session()) || !Session()->GetDatabaseData())
    throw EDVEException(12181,
                        u"Error - cannot execute function as current SQL processor has no default session. Check SQL "
                        u"script and database settings of TDVEQuery. Token = '%s', line = %d, column = %d",
                        {Token.Text, Token.LineNum, Token.ColumnNum});
  std::unique_ptr<TDVEObject> arguments;
  // The function found only proves that the call parsed; the pointer is not kept, as ExecSQL looks
  // the function up by name on each run. The arguments are handed over in a separate object.
  TDVEObject* found = Session()->ParseStoredFunctionParams(
      *LLex, static_cast<TDVEStoredFunctionObject*>(LStoredFunction), Token, arguments);
  if (!found)
    throw EDVEException(12180,
                        u"Error - cannot execute function as its call was not parsed correctly. Check function name "
                        u"and parameters. Token = '%s', line = %d, column = %d",
                        {nameToken.Text, nameToken.LineNum, nameToken.ColumnNum});
  FFunctionName = nameToken.Text;
  if (auto* list = dynamic_cast<TDVECallArguments*>(arguments.get())) FParams = std::move(list->List);
  // Parameters of the statement used inside the arguments are registered with this command, as for
  // the expressions of the other commands.
  if (FParams)
    for (int32_t i = 0; i < FParams->Count(); ++i) AddParamNodes(*FParams->Items(i));
  ReadCurrentToken();
}

void TDVEExecuteStoredFunction::ExecSQL(bool, bool, bool&) {
  // Looked up again: another session may have dropped or altered it since
  // the statement was parsed.
  TDVEStoredFunctionHold held = DVEAcquireStoredFunction(Session(), FFunctionName);
  // f is only a view into held, which must stay in scope until Execute returns. A function that is
  // gone or of another class ends in 12182.
  auto* f = dynamic_cast<TDVEStoredFunction*>(held.get());
  if (!f) throw EDVEException(12182, kDVENilPointer);
  std::unique_ptr<TDVESQLParams> copy = f->GetParams();
  // The function may have been altered since the parse, so the loop stops at the shorter list.
  // With 3 arguments and 2 parameters now, the third argument is not evaluated; with 2 arguments
  // and 3 parameters, the third keeps the value GetParams gave it, as does one whose argument
  // yields nil.
  if (FParams && copy)
    for (int32_t i = 0; i < FParams->Count() && i < copy->Count(); ++i) {
      TDVEExpression* e = FParams->Items(i);
      e->SetSession(Session());
      // Arguments are evaluated with the caller's parameters, and all before Execute starts.
      e->SetLocalParams(LParams);
      if (TDVEVariant* v = e->GetValue(true)) copy->GetValue(i)->Assign(v, true, true);
    }
  // The parameter set belongs to this run alone, so whatever the function leaves in it is dropped
  // when this method returns.
  f->Execute(Session(), copy.get(), nullptr);
}

void TDVEExecuteStoredFunction::UpdateExpressionParams() {
  if (!FParams) return;
  for (int32_t i = 0; i < FParams->Count(); ++i) {
    TDVEExpression* e = FParams->Items(i);
    e->SetStoredFunction(LStoredFunction);
    e->SetSession(Session());
    e->SetLocalParams(LParams);
    e->UpdateExpressionParams();
  }
}

std::unique_ptr<TDVESQLCommand> TDVEExecuteStoredFunction::CreateCopy() const {
  return std::make_unique<TDVEExecuteStoredFunction>(DatabaseParams(), LStoredFunction);
}

void TDVEExecuteStoredFunction::Assign(const TDVESQLCommand* source) {
  TDVESQLCommand::Assign(source);
  const auto& s = static_cast<const TDVEExecuteStoredFunction&>(*source);
  FFunctionName = s.FFunctionName;
  FParams.reset();
  if (s.FParams) {
    // The list is made without a session or parameters; ExecSQL gives each expression this
    // command's own before evaluating it.
    FParams = std::make_unique<TDVEExpressions>();
    FParams->Assign(s.FParams.get());
  }
}

}  // namespace dve

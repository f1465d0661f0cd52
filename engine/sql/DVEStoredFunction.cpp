// The parsed stored function, its runs, the definition grammar and the call
// node.
#include "engine/sql/DVEStoredFunction.h"

#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/DVESQLProcessor.h"
#include "engine/storage/DVEDatabaseData.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

constexpr char16_t kBlank[] = u"Blank SQL command";
constexpr char16_t kInvalidTokenType[] =
    u"Error in SQL statement - invalid token type = %s. Token.Text = %s, line %d, "
    u"column %d";
constexpr char16_t kParamCountMessage[] =
    u"Error executing function '%s' - invalid number of parameters passed: %d. The number of function parameters: %d";

// Nested runs of this thread.
thread_local int32_t gCallDepth = 0;

// The message must have places for the token's text, line and column, in this order.
[[noreturn]] void RaiseAt(int32_t code, std::u16string_view message, const TToken& t) {
  throw EDVEException(code, message, {t.Text, t.LineNum, t.ColumnNum});
}
[[noreturn]] void RaiseEnd(int32_t code, const TToken& t) {
  throw EDVEException(code, kDVEUnexpectedEndOfCommand, {t.LineNum, t.ColumnNum});
}
[[noreturn]] void RaiseTokenType(int32_t code, const TToken& t) {
  throw EDVEException(code, kInvalidTokenType,
                      {std::u16string(DVETokenTypeNames[t.TokenType]), t.Text, t.LineNum, t.ColumnNum});
}

// A quoted ':' has the same text as the symbol, so the token's type must be tested as well.
bool IsColon(const TToken& t) {
  return t.TokenType != tktQuotedString && t.Text == u":";
}

// The next command's first token; false when there is none.
bool NextCommand(TDVELexer& lexer, TToken& token) {
  // On failure the token is emptied, so no word of the previous command can pass for one of the
  // next.
  if (!lexer.GetNextCommand()) {
    token = TToken{};
    return false;
  }
  return lexer.GetCurrentToken(token);
}

// Upper-cased before the lookup, so a script may write type names in any case.
TDVEBaseFieldType TypeFromName(const std::u16string& name) {
  return SqlNameToBaseFieldType(platform::WideToAnsi(platform::UpperCaseWide(name)));
}

// Reads the parameter list and the VAR section into one TDVESQLParams: parameters first, variables
// behind them. It moves the caller's own lexer and token, held by reference, so the caller goes on
// from where Parse stopped. The params object is made by the first Declare; with "()" it stays
// null.
class TDeclarations {
 public:
  TDeclarations(TDVELexer& lexer, TToken& token, std::unique_ptr<TDVESQLParams>& params)
      : LLx(lexer), LT(token), LParams(params) {}

  // The parameter list (variables false) or the VAR section from the
  // current token.
  void Parse(bool variables) {
    int32_t left = 0;
    int32_t right = 0;
    if (!variables) {
      // There is no list: this token already begins the result type, as a colon or as a colon and
      // type read in one tktParameter token. It is left current for ParseResultType.
      if (IsColon(LT) || LT.TokenType == tktParameter) return;
      if (LT.TokenType != tktLeftParenthesis)
        RaiseAt(12028, u"'(' symbol expected, but '%s' found at line %d, column %d", LT);
      left = 1;
    } else {
      // No VAR section; BEGIN stays current for ParseFunctionBody.
      if (IsReservedWord(LT, rwBEGIN)) return;
      if (!IsReservedWord(LT, rwVAR))
        throw EDVEException(12044, kDVETokenExpected, {std::u16string(u"VAR"), LT.Text, LT.LineNum, LT.ColumnNum});
    }
    // False while names gather in pending, true once a colon was read and a type must follow. In
    // "(a, b: INTEGER)" both names wait until INTEGER declares them together.
    bool typeState = false;
    std::vector<std::u16string> pending;
    while (variables ? !IsReservedWord(LT, rwBEGIN) : left != right) {
      // When a command runs out before the section does, reading goes on with the first token of
      // the next one. If there is none, the loop ends: an open parameter list raises below, and an
      // open VAR section raises in ParseFunctionBody, which finds no BEGIN.
      if (!LLx.GetNextToken(LT)) {
        if (!NextCommand(LLx, LT)) break;
        if (LT.TokenType == tktNone) continue;
      }
      if (variables && IsReservedWord(LT, rwBEGIN)) break;
      if (LT.TokenType == tktLeftParenthesis) {
        ++left;
        continue;
      }
      if (LT.TokenType == tktRightParenthesis) {
        ++right;
        continue;
      }
      if (LT.TokenType == tktComma) continue;
      if (IsColon(LT)) {
        typeState = true;
        continue;
      }
      // A tktParameter token brings colon and type at once, so it goes on to the type although no
      // separate colon was seen.
      if (!typeState && LT.TokenType != tktParameter) {
        if (LT.TokenType != tktString) RaiseTokenType(12030, LT);
        pending.push_back(LT.Text);
        continue;
      }
      if (LT.TokenType != tktString && LT.TokenType != tktParameter && LT.TokenType != tktReservedWord)
        RaiseAt(12031,
                u"Error parsing function parameters or variables - type expected, but '%s' found at line %d, column %d",
                LT);
      const TDVEBaseFieldType type = TypeFromName(LT.Text);
      // The size must be read before the default, as in "CHAR(10) = 'x'". Both helpers only look
      // ahead first and take no token when their part is absent.
      const int32_t size = ParseSize();
      std::unique_ptr<TDVESQLParam> defaultValue = ParseDefault();
      Declare(pending, type, size, defaultValue.get());
      typeState = false;
    }
    if (!variables && left != right) {
      if (!typeState)
        throw EDVEException(12032, kDVETokenExpected, {std::u16string(u":"), LT.Text, LT.LineNum, LT.ColumnNum});
      throw EDVEException(12029,
                          u"Error in SQL statement - right parenthesis ')' not found. Token.Text = %s, line %d, "
                          u"column %d, LeftCount = %d, RightCount = %d",
                          {LT.Text, LT.LineNum, LT.ColumnNum, left, right});
    }
    // A colon with no type behind it, as in "(a:)", still declares the waiting names, with the
    // type unknown.
    if (typeState) Declare(pending, bftUnknown, 0, nullptr);
  }

 private:
  int32_t ParseSize() {
    TToken next;
    LLx.LookNextToken(next);
    if (next.TokenType != tktLeftParenthesis) return 0;
    LLx.GetNextToken(LT);
    constexpr char16_t kSize[] =
        u"Error parsing function parameters - size epected, but '%s' found at line %d, column %d";
    if (!LLx.GetNextToken(LT)) RaiseAt(12033, kSize, LT);
    if (LT.TokenType != tktInt) RaiseAt(12034, kSize, LT);
    int32_t size = 0;
    // stoi throws for a number beyond 32 bits such as 99999999999; the 0 that results makes
    // Declare set no length limit.
    try {
      size = std::stoi(platform::WideToAnsi(LT.Text));
    } catch (const std::exception&) {
      size = 0;  // not a valid integer: no size
    }
    constexpr char16_t kClose[] = u"')' symbol expected, but '%s' found at line %d, column %d";
    if (!LLx.GetNextToken(LT)) RaiseAt(12035, kClose, LT);
    if (LT.TokenType != tktRightParenthesis) RaiseAt(12036, kClose, LT);
    return size;
  }

  std::unique_ptr<TDVESQLParam> ParseDefault() {
    TToken next;
    LLx.LookNextToken(next);
    // Looks before taking, so a token that starts no default stays for Parse; a quoted '=' is a
    // text, not the sign.
    if (next.Text != u"=" || next.TokenType == tktQuotedString) return nullptr;
    LLx.GetNextToken(LT);
    constexpr char16_t kDefault[] =
        u"Error parsing function parameters or variables - default value expected, but "
        u"'%s' found at line %d, column %d";
    if (!LLx.GetNextToken(LT)) RaiseAt(12038, kDefault, LT);
    // Only a single literal may be a default; a name or any other expression is refused.
    if (LT.TokenType != tktQuotedString && LT.TokenType != tktInt && LT.TokenType != tktFloat)
      RaiseAt(12039, kDefault, LT);
    auto value = std::make_unique<TDVESQLParam>();
    // Kept as text here whatever the literal was; Declare casts it once the declared type is
    // known.
    value->SetAsWideString(LT.Text);
    return value;
  }

  void Declare(std::vector<std::u16string>& names, TDVEBaseFieldType type, int32_t size,
               const TDVESQLParam* defaultValue) {
    if (!LParams) LParams = std::make_unique<TDVESQLParams>();
    for (const std::u16string& name : names) {
      // Parameters and variables share the list, so a variable that repeats a parameter's name is
      // refused too.
      if (LParams->GetParamByName(name)) throw EDVEException(12054, u"Error - identifier '%s' is redeclared", {name});
      TDVESQLParam* p = LParams->AddCreated();
      // Only a default gives the entry a value and type here. Without one its DataType stays
      // unknown, by which ParseCallArguments tells that a call must pass the argument.
      if (defaultValue) {
        p->Assign(defaultValue, true, false);
        // The default arrives as text, so "n: INTEGER = 5" is cast to the declared type, while for
        // string types it stays as it is.
        if (type != bftUnknown && type != p->DataType() && !IsStringBaseFieldType(type)) p->Cast(type);
      }
      p->SetName(name);
      if (size > 0) p->SetMaxStrLen(size);
    }
    // Emptied for the next group, whose names take a type of their own.
    names.clear();
  }

  TDVELexer& LLx;
  TToken& LT;
  std::unique_ptr<TDVESQLParams>& LParams;
};

// The result type from the current token; bftUnknown for none.
void ParseResultType(TDVELexer& lexer, TToken& t, TDVEBaseFieldType& type, int32_t& size) {
  type = bftUnknown;
  size = 0;
  std::u16string name;
  if (IsColon(t)) {
    if (!lexer.GetNextToken(t)) RaiseEnd(12040, t);
    name = t.Text;
  } else if (t.TokenType == tktParameter) {
    name = t.Text;
  } else {
    TToken next;
    // Having no result type is fine only at the end of the command; a further token waiting there
    // is reported.
    if (t.TokenType != tktNone && lexer.LookNextToken(next)) RaiseAt(12061, kDVEUnexpectedToken, next);
    return;
  }
  // Handled before the lookup as a bftChar of 38, so no size in brackets is read for it.
  if (platform::UpperCaseWide(name) == u"GUID") {
    type = bftChar;
    size = 38;
    lexer.GetNextToken(t);
    return;
  }
  type = TypeFromName(name);
  if (type == bftUnknown)
    RaiseAt(12041, u"Error parsing function result - type expected, but '%s' found at line %d, column %d", t);
  // The size is optional, but anything after the type must be a complete "(n)" with nothing behind
  // it.
  if (lexer.GetNextToken(t)) {
    if (t.TokenType != tktLeftParenthesis)
      RaiseAt(12064, u"'(' symbol expected, but '%s' found at line %d, column %d", t);
    lexer.GetNextToken(t);
    if (t.TokenType != tktInt)
      RaiseAt(12042, u"Error parsing function result - size epected, but '%s' found at line %d, column %d", t);
    try {
      size = std::stoi(platform::WideToAnsi(t.Text));
    } catch (const std::exception&) {
      size = 0;  // not a valid integer: no size
    }
    lexer.GetNextToken(t);
    if (t.TokenType != tktRightParenthesis)
      RaiseAt(12065, u"')' symbol expected, but '%s' found at line %d, column %d", t);
    if (lexer.GetNextToken(t)) RaiseAt(12043, kDVEUnexpectedToken, t);
  }
  // A string result always gets a limit: VARCHAR without a size, or with one that could not be
  // read, gets 1024, and VARCHAR(20) keeps 20. Other types keep the size as read, 0 when none was
  // given.
  if (IsStringBaseFieldType(type) && size <= 0) size = 1024;
}

// The body from the current token (BEGIN).
std::vector<std::unique_ptr<TDVESQLCommand>> ParseFunctionBody(TDVEBaseSession* session, TDVELexer& lexer,
                                                               TDVEStoredFunction& function, TToken& t) {
  std::vector<std::unique_ptr<TDVESQLCommand>> commands;
  if (!IsReservedWord(t, rwBEGIN))
    throw EDVEException(12048, kDVETokenExpected, {std::u16string(u"BEGIN"), t.Text, t.LineNum, t.ColumnNum});
  constexpr char16_t kBodyExpected[] = u"Error - function body (BEGIN ... END;) expected at line %d, column %d";
  // The first command may follow BEGIN directly or, after a semicolon, stand in the lexer's next
  // command.
  if (!lexer.GetNextToken(t) && !NextCommand(lexer, t))
    throw EDVEException(12049, kBodyExpected, {t.LineNum, t.ColumnNum});
  // "BEGIN END" is a valid body with no commands; running it leaves RESULT as GetParams copied it.
  if (IsReservedWord(t, rwEND)) return commands;
  TDVEBaseSQLProcessor processor(&function, session);
  constexpr char16_t kMissingEnd[] = u"Error parsing function body at line %d, column %d - missing command: END;";
  // On entry to each round t is the first token of a command not yet parsed. ParseSQLCommand reads
  // that command, then the lexer moves to the next one, until a command begins with END.
  while (!IsReservedWord(t, rwEND)) {
    std::unique_ptr<TDVESQLCommand> command = processor.ParseSQLCommand(lexer, t);
    lexer.GetCurrentToken(t);
    if (!command) RaiseAt(12238, u"Error - cannot parse SQL command, token = '%s', line = %d, column = %d", t);
    // The processor can parse a nested definition, so it is refused here by the type of the
    // command it returned.
    if (dynamic_cast<TDVECreateStoredFunction*>(command.get()))
      throw EDVEException(12113, u"Error - CREATE FUNCTION is not allowed inside function body");
    commands.push_back(std::move(command));
    // Kept because the calls below may change t, and a missing END is reported at the last place
    // read.
    const TToken last = t;
    if (!lexer.GetNextCommand()) throw EDVEException(12052, kMissingEnd, {last.LineNum, last.ColumnNum});
    if (!lexer.GetCurrentToken(t)) throw EDVEException(12053, kMissingEnd, {last.LineNum, last.ColumnNum});
  }
  return commands;
}

// The definition from FUNCTION / PROCEDURE (the token after CREATE).
std::unique_ptr<TDVEStoredFunction> ParseDefinitionAfterCreate(TDVEBaseSession* session, TDVELexer& lexer, TToken& t) {
  // Both words lead to the same parse; whether there is a result depends only on a result type
  // being written.
  if (!IsReservedWord(t, rwFUNCTION) && !IsReservedWord(t, rwPROCEDURE))
    throw EDVEException(12025, kDVETokenExpected, {std::u16string(u"FUNCTION"), t.Text, t.LineNum, t.ColumnNum});
  if (!lexer.GetNextToken(t))
    throw EDVEException(12026, u"Error - function name expected at line %d, column %d", {t.LineNum, t.ColumnNum});
  if (!kDVENameTokens.Contains(t.TokenType)) RaiseTokenType(12027, t);
  const std::u16string name = t.Text;
  std::unique_ptr<TDVESQLParams> params;
  int32_t paramCount = 0;
  TDVEBaseFieldType resultType = bftUnknown;
  int32_t resultSize = 0;
  // The name stands alone in its command, so there are neither parameters nor a result type, and
  // the VAR section or BEGIN comes next.
  if (!lexer.GetNextToken(t)) {
    if (!NextCommand(lexer, t))
      throw EDVEException(12062, u"Error - function body (BEGIN ... END;) expected at line %d, column %d",
                          {t.LineNum, t.ColumnNum});
  } else {
    TDeclarations(lexer, t, params).Parse(false);
    // Must be taken before the VAR section is parsed, since that adds to the same list. With "f(a,
    // b: INTEGER)" and one variable c the count stays 2 while the list grows to 3.
    paramCount = params ? params->Count() : 0;
    // Parse stops on the closing bracket; the result type is looked for behind it.
    if (t.TokenType == tktRightParenthesis) lexer.GetNextToken(t);
    ParseResultType(lexer, t, resultType, resultSize);
    const TToken last = t;
    if (!lexer.GetNextCommand()) RaiseEnd(12063, last);
    if (!lexer.GetCurrentToken(t)) RaiseEnd(12066, last);
  }
  TDeclarations(lexer, t, params).Parse(true);
  // The function is built before its body is parsed, because the body's processor is given the
  // function with its parameters, variables and RESULT in place. params is moved away here and
  // must not be used below.
  auto function = std::make_unique<TDVEStoredFunction>(name, std::move(params), paramCount, resultType, resultSize);
  function->SetCommands(ParseFunctionBody(session, lexer, *function, t));
  return function;
}

std::unique_ptr<TDVEStoredFunctionObject> ParseScriptPlugin(TDVEBaseSession* session, std::u16string_view script) {
  return DVEParseStoredFunctionScript(session, script);
}

std::unique_ptr<TDVEStoredFunctionObject> ParseLexerPlugin(TDVEBaseSession* session, TDVELexer& lexer, TToken& token,
                                                           std::u16string& sqlScript) {
  // Recording starts at the current command, so the saved script includes the CREATE that was read
  // before this call.
  lexer.StartSaveScriptAtCommand();
  // If the parse throws, the recording is ended all the same and sqlScript receives the text
  // recorded so far.
  platform::TOnFailure onFailure([&] { sqlScript = lexer.StopSaveScript(true); });
  std::unique_ptr<TDVEStoredFunction> f = ParseDefinitionAfterCreate(session, lexer, token);
  sqlScript = lexer.StopSaveScript(true);
  if (sqlScript.empty())
    throw EDVEException(
        12112, u"Error parsing stored function '%s' - empty SQL script. Token.Text = '%s', line = %d, column = %d",
        {f->FunctionName(), token.Text, token.LineNum, token.ColumnNum});
  return f;
}

// Other units reach these parsers through the two hooks, which are set when the unit starts and
// cleared when it stops.
void StartUnit() {
  DVESetStoredFunctionParser(&ParseScriptPlugin);
  DVESetStoredFunctionLexerParser(&ParseLexerPlugin);
}
void StopUnit() {
  DVESetStoredFunctionParser(nullptr);
  DVESetStoredFunctionLexerParser(nullptr);
}
const TDVEUnitRegistration kStoredFunctionUnit(uoExpressions, "DVEStoredFunction", &StartUnit, &StopUnit);

}  // namespace

// Steps to the token after CREATE, which ParseDefinitionAfterCreate expects as the current one.
// Parsing stops at the body's END, and text after it is not read.
std::unique_ptr<TDVEStoredFunction> DVEParseStoredFunctionScript(TDVEBaseSession* session,
                                                                 std::u16string_view sqlScript) {
  TDVELexer lexer(sqlScript, nullptr);
  TToken t;
  if (!lexer.GetNextCommand()) throw EDVEException(12021, kBlank);
  if (!lexer.GetCurrentToken(t)) throw EDVEException(12022, kBlank);
  if (!IsReservedWord(t, rwCREATE))
    throw EDVEException(12023, kDVETokenExpected, {std::u16string(u"CREATE"), t.Text, t.LineNum, t.ColumnNum});
  if (!lexer.GetNextToken(t)) RaiseEnd(12024, t);
  return ParseDefinitionAfterCreate(session, lexer, t);
}

// ---- TDVEStoredFunction ----

TDVEStoredFunction::TDVEStoredFunction(std::u16string functionName, std::unique_ptr<TDVESQLParams> params,
                                       int32_t paramCount, TDVEBaseFieldType resultType, int32_t resultTypeSize)
    : FFunctionName(std::move(functionName)),
      FResultType(resultType),
      FResultTypeSize(resultTypeSize),
      FParams(std::move(params)),
      FParamCount(paramCount) {
  // A procedure gets no RESULT entry, and with no parameters or variables either, FParams stays
  // null; the methods below allow for that.
  if (FResultType == bftUnknown) return;
  if (!FParams) FParams = std::make_unique<TDVESQLParams>();
  // RESULT is added last, behind parameters and variables, so indexes 0 to FParamCount - 1 stay
  // those of the parameters. For two parameters and one variable it has index 3.
  TDVESQLParam* result = FParams->AddCreated();
  result->Clear(FResultType);
  result->SetName(u"RESULT");
  if (FResultTypeSize > 0) result->SetMaxStrLen(FResultTypeSize);
}

TDVEStoredFunction::~TDVEStoredFunction() {
  // Freed in the reverse of the order they were made: the commands were parsed when the parameters
  // already stood.
  FCommands.clear();
  FParams.reset();
}

bool TDVEStoredFunction::IsInUse() const {
  // The answer holds only while the lock does; another thread may change the count right after the
  // return.
  std::lock_guard<std::mutex> lock(FLock);
  return FUseCount > 0;
}

// Empties the definition but keeps the object with its name, result type and parameter count.
void TDVEStoredFunction::ClearFunction() {
  std::lock_guard<std::mutex> lock(FLock);
  FUseCount = 0;
  FCommands.clear();
  FParams.reset();
}

void TDVEStoredFunction::ReleaseFunction() noexcept {
  {
    // The inner block ends the lock before the object deletes itself, since a mutex must not be
    // destroyed while locked. While runs are counted, the object is only marked and the last
    // DecUseCount deletes it. After this call the caller must not use the pointer.
    std::lock_guard<std::mutex> lock(FLock);
    if (FUseCount > 0) {
      FFreeIfNotUsed = true;
      return;
    }
  }
  delete this;
}

void TDVEStoredFunction::IncUseCount() {
  std::lock_guard<std::mutex> lock(FLock);
  ++FUseCount;
}

void TDVEStoredFunction::DecUseCount() noexcept {
  bool free = false;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // The count never falls below 0. With two users and the object marked for release, the first
    // call takes it from 2 to 1 and the second from 1 to 0, which deletes it outside the lock.
    FUseCount = FUseCount > 0 ? FUseCount - 1 : 0;
    free = FUseCount == 0 && FFreeIfNotUsed;
  }
  if (free) delete this;
}

int32_t TDVEStoredFunction::GetParamIndex(const std::u16string& name) const {
  // Finds parameters, variables and RESULT alike; -1 when the function has none of them.
  return FParams ? FParams->GetParamIndexByName(name) : -1;
}

// Gives each run a list of its own, with defaults already filled in, so that runs do not write
// into the definition or into each other. The list is complete, variables and RESULT included, as
// Execute demands.
std::unique_ptr<TDVESQLParams> TDVEStoredFunction::GetParams() const {
  if (!FParams) return nullptr;
  auto copy = std::make_unique<TDVESQLParams>();
  for (int32_t i = 0; i < FParams->Count(); ++i) {
    const TDVESQLParam* source = FParams->GetValue(i);
    TDVESQLParam* p = copy->AddCreated();
    p->SetMaxStrLen(source->MaxStrLen());
    p->Assign(source, true, true);
  }
  return copy;
}

void TDVEStoredFunction::Execute(TDVEBaseSession* session, TDVESQLParams* callParams, TDVEVariant* resultValue) {
  if (FResultType != bftUnknown && !resultValue) throw EDVEException(12118, kDVENilPointer);
  if (resultValue) resultValue->Clear(FResultType);
  const int32_t passed = callParams ? callParams->Count() : 0;
  const int32_t declared = FParams ? FParams->Count() : 0;
  // callParams must be the full list as GetParams makes it, not just the arguments: two
  // parameters, one variable and RESULT make 4 values, and a list of 2 is refused.
  if (passed != declared) throw EDVEException(12114, kParamCountMessage, {FFunctionName, passed, declared});
  // Tested before the count goes up, so a refused call leaves it unchanged. Without the limit, a
  // function that calls itself without end would exhaust the thread's stack.
  if (gCallDepth >= kDVEMaxStoredFunctionDepth)
    throw EDVEException(12237, u"Error - calls of stored function '%s' nested deeper than %d",
                        {FFunctionName, kDVEMaxStoredFunctionDepth});
  ++gCallDepth;
  // Lowers the count also when a command throws; otherwise failed runs would use up the thread's
  // depth for good.
  platform::TScopeExit depth([&] { --gCallDepth; });
  for (const std::unique_ptr<TDVESQLCommand>& command : FCommands) {
    // Each run executes its own copy, tied to this session and these parameters. The parsed
    // command stays as it was, which lets the same function run again, or within itself.
    std::unique_ptr<TDVESQLCommand> copy = command->MakeCopy(session, callParams);
    bool readOnly = true;
    copy->ExecSQL(true, true, readOnly);
  }
  // A procedure ends here; a resultValue passed along was cleared above and stays so.
  if (FResultType == bftUnknown) return;
  TDVESQLParam* result = callParams ? callParams->GetParamByName(u"RESULT") : nullptr;
  if (!result)
    throw EDVEException(12117, u"Error executing function '%s' - no RESULT variable in parameters list",
                        {FFunctionName});
  resultValue->Assign(result, true, false);
  // The body may have left RESULT with another type, such as a double in an INTEGER function; the
  // caller gets the declared one.
  if (resultValue->DataType() != FResultType) resultValue->Cast(FResultType);
}

void TDVEStoredFunction::RunWithParams(TDVEBaseSession* session, const TDVESQLParams* params,
                                       TDVEVariant& resultValue) {
  std::unique_ptr<TDVESQLParams> copy = GetParams();
  // Copies by position as far as both lists reach. Entries without a passed value keep their
  // defaults, values beyond the list are ignored, and the count always suits Execute.
  if (params && copy)
    for (int32_t i = 0; i < params->Count() && i < copy->Count(); ++i)
      copy->GetValue(i)->Assign(params->GetValue(i), true, true);
  Execute(session, copy.get(), &resultValue);
}

std::unique_ptr<TDVEObject> TDVEStoredFunction::ParseCallArguments(TDVEBaseSession* session, TDVELexer& lexer,
                                                                   TToken& t,
                                                                   TDVEStoredFunctionObject* parentFunction) {
  auto result = std::make_unique<TDVECallArguments>();
  auto* parent = dynamic_cast<TDVEStoredFunction*>(parentFunction);
  int32_t count = 0;
  // A name without a bracket is a call with no arguments. Either way t ends on the token behind
  // the call, as the last step inside the bracket moves past ")".
  if (lexer.GetNextToken(t) && t.TokenType == tktLeftParenthesis) {
    TToken next;
    // Looks ahead for "()", since an expression parsed at ")" would have nothing to read.
    lexer.LookNextToken(next);
    if (next.TokenType == tktRightParenthesis) {
      lexer.GetNextToken(t);
    } else {
      result->List = std::make_unique<TDVEExpressions>();
      constexpr char16_t kTerminated[] =
          u"Error - parameter expression, comma or right parenthesis expected, but "
          u"command is termniated at line %d, column %d";
      // Each round starts on "(" or "," and steps to the argument's first token; the expression
      // leaves the lexer on the token behind it. For "f(1, 2)" the rounds end on "," and then ")",
      // with count 2.
      while (t.TokenType != tktRightParenthesis) {
        const TToken last = t;
        if (!lexer.GetNextToken(t)) throw EDVEException(12091, kTerminated, {last.LineNum, last.ColumnNum});
        TDVEExpression* e = result->List->AddCreated(session, nullptr);
        // parent is the function whose body holds this call, or null outside one, and not the
        // function being called.
        e->SetStoredFunction(parent);
        e->ParseForValueExpression(lexer);
        ++count;
        if (!lexer.GetCurrentToken(t)) throw EDVEException(12096, kTerminated, {t.LineNum, t.ColumnNum});
        if (t.TokenType != tktRightParenthesis && t.TokenType != tktComma)
          RaiseAt(12098, u"Error - comma or right parenthesis expected, but '%s' found at line %d, column %d", t);
      }
    }
    lexer.GetNextToken(t);
  }
  // Compared with the parameter count, not the length of FParams, so a call cannot pass values for
  // variables or RESULT.
  if (count > FParamCount) throw EDVEException(12119, kParamCountMessage, {FFunctionName, count, FParamCount});
  // Arguments left out at the end must have defaults. With "f(a: INTEGER; b: INTEGER = 2)" the
  // call f(1) passes, while f() raises for parameter 1.
  for (int32_t i = count; i < FParamCount; ++i)
    if (FParams->GetValue(i)->DataType() == bftUnknown)
      throw EDVEException(12097,
                          u"Error - missing parameter #%d in function %s. ParamCount = %d, line = %d, column = %d",
                          {i + 1, FFunctionName, FParamCount, t.LineNum, t.ColumnNum});
  return result;
}

// ---- Calls ----

TDVEStoredFunctionHold DVEAcquireStoredFunction(TDVEBaseSession* session, const std::u16string& name) {
  TDVEDatabaseData* data = session ? session->GetDatabaseData() : nullptr;
  // Without a session or an open database the hold is empty, and the callers below report the
  // function as not found.
  if (!data) return {};
  return data->AcquireStoredFunction(name, *session);
}

TDVEExprNodeStoredFunction::TDVEExprNodeStoredFunction(TDVEExpression* parentExpr, std::u16string storedFunctionName)
    : TDVEExprNode(parentExpr, true, false), FStoredFunctionName(std::move(storedFunctionName)) {
  Value = std::make_unique<TDVEVariant>(bftUnknown);
}

TDVEVariant& TDVEExprNodeStoredFunction::GetDataValue() {
  if (!LParentExpr) throw EDVEException(12122, kDVENilPointer);
  TDVEBaseSession* session = LParentExpr->Session();
  // Looked up by name at every evaluation, so the node keeps no pointer to a function that may
  // have been released since. The hold stays in scope until the run is over.
  TDVEStoredFunctionHold held = DVEAcquireStoredFunction(session, FStoredFunctionName);
  auto* f = dynamic_cast<TDVEStoredFunction*>(held.get());
  if (!f) throw EDVEException(12472, u"Error - cannot find function '%s'", {FStoredFunctionName});
  std::unique_ptr<TDVESQLParams> copy = f->GetParams();
  // All arguments are evaluated before the function runs, and each is copied over the default at
  // its place. Parameters without an argument keep the default that GetParams brought.
  for (int32_t i = 0; i < ChildrenCount(); ++i) {
    TDVEExprNode* argument = Child(i);
    if (!argument || !copy || i >= copy->Count()) continue;
    copy->GetValue(i)->Assign(&argument->GetDataValue(), true, true);
  }
  f->Execute(session, copy.get(), Value.get());
  // Refers to the node's own Value, which the next evaluation overwrites.
  return *Value;
}

TDVEAdvancedFieldType TDVEExprNodeStoredFunction::GetDataType() {
  // Answers from the definition without running the function, but still needs it to be found.
  TDVEStoredFunctionHold held =
      DVEAcquireStoredFunction(LParentExpr ? LParentExpr->Session() : nullptr, FStoredFunctionName);
  auto* f = dynamic_cast<TDVEStoredFunction*>(held.get());
  if (!f) throw EDVEException(12473, u"Error - cannot find function '%s'", {FStoredFunctionName});
  return BaseFieldTypeToAdvancedFieldType(f->ResultType());
}

int32_t TDVEExprNodeStoredFunction::GetDataSize() {
  TDVEStoredFunctionHold held =
      DVEAcquireStoredFunction(LParentExpr ? LParentExpr->Session() : nullptr, FStoredFunctionName);
  auto* f = dynamic_cast<TDVEStoredFunction*>(held.get());
  if (!f) throw EDVEException(12474, u"Error - cannot find function '%s'", {FStoredFunctionName});
  // 0 for a result type without a length.
  return f->ResultTypeSize();
}

// Gives only the node's kind; the function's name arrives with the Assign that must follow.
std::unique_ptr<TDVEExprNode> TDVEExprNodeStoredFunction::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  return std::make_unique<TDVEExprNodeStoredFunction>(parentExpr, u"");
}

void TDVEExprNodeStoredFunction::Assign(const TDVEExprNode* source) {
  TDVEExprNode::Assign(source);
  // The cast is not checked, so source must be a node of this same class.
  FStoredFunctionName = static_cast<const TDVEExprNodeStoredFunction*>(source)->FStoredFunctionName;
}

}  // namespace dve

// START TRANSACTION, COMMIT, ROLLBACK, CREATE DATABASE and DROP DATABASE.
#include "engine/sql/DVESQLTransactionCommands.h"

#include <limits>

#include "engine/components/DVEDatabase.h"
#include "engine/foundation/DVECrypUtil.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

// Parses and runs the transaction and database statements. Parse walks the lexer's tokens and
// keeps what ExecSQL needs in the command's fields, so a command must be parsed, or filled by
// Assign, before it runs. Transaction commands pass the request to their session. CREATE and DROP
// DATABASE share ParseDatabase for the name and build a component from the stored fields for each
// execution.
constexpr std::u16string_view kSQLTokenExpected = u"SQL token expected, but '%s' found at line %d, column %d";
constexpr std::u16string_view kDatabaseNameExpected =
    u"Error - database name or MEMORY keyword expected, but '%s' found at line %d, column %d";

// The session a transaction command hands its request to; code without one.
TDVEBaseSession& TransactionSession(const TDVESQLCommand& command, int32_t code) {
  // The code comes from the caller, so the error tells which statement lacked its session.
  if (command.Session() == nullptr) throw EDVEException(code, kDVENilPointer);
  return *command.Session();
}

// The decimal value of an integer token; 0 when it does not fit.
int32_t IntegerValue(const std::u16string& text) {
  // 64 bits leave room for the step before the range check: at most 2147483647 * 10 + 9 =
  // 21474836479. The text "2147483648" passes the limit at its last digit and gives 0.
  int64_t value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return 0;
    value = value * 10 + (c - u'0');
    if (value > std::numeric_limits<int32_t>::max()) return 0;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

// ---- START TRANSACTION ----

void TDVEStartTransaction::Parse() {
  if (!NextToken()) RaiseUnexpectedEnd(10845);
  if (!IsReservedWord(Token, rwTRANSACTION)) RaiseAtToken(10846, kSQLTokenExpected);
  NextToken();
  CheckEndOfCommand(10852);
}

void TDVEStartTransaction::ExecSQL(bool /*isRoot*/, bool /*requestLive*/, bool& /*readOnly*/) {
  TransactionSession(*this, 10854).StartTransaction();
}

std::unique_ptr<TDVESQLCommand> TDVEStartTransaction::CreateCopy() const {
  return std::make_unique<TDVEStartTransaction>(FDatabaseParams, LStoredFunction);
}

// ---- COMMIT ----

void TDVECommit::Parse() {
  // A bare COMMIT returns on the next line, so the flag is reset first and a command parsed again
  // keeps no earlier FLUSH.
  FFlushFileBuffers = false;
  if (!NextToken()) return;
  // WORK and NOFLUSH are accepted but leave the flag false; only FLUSH changes what the session is
  // asked to do.
  if (IsReservedWord(Token, rwFLUSH))
    FFlushFileBuffers = true;
  else if (!IsReservedWord(Token, rwWORK) && !IsReservedWord(Token, rwNOFLUSH))
    CheckEndOfCommand(10851);
  NextToken();
  CheckEndOfCommand(10851);
}

void TDVECommit::ExecSQL(bool /*isRoot*/, bool /*requestLive*/, bool& /*readOnly*/) {
  TransactionSession(*this, 10855).Commit(FFlushFileBuffers);
}

// The new command has only the constructor's arguments; the flush flag comes over in Assign.
std::unique_ptr<TDVESQLCommand> TDVECommit::CreateCopy() const {
  return std::make_unique<TDVECommit>(FDatabaseParams, LStoredFunction);
}

void TDVECommit::Assign(const TDVESQLCommand* source) {
  TDVESQLCommand::Assign(source);
  FFlushFileBuffers = static_cast<const TDVECommit&>(*source).FFlushFileBuffers;
}

// ---- ROLLBACK ----

void TDVERollback::Parse() {
  // A second token is read only after WORK; any other token stays current for the end check to
  // judge.
  if (NextToken() && IsReservedWord(Token, rwWORK)) NextToken();
  CheckEndOfCommand(10853);
}

void TDVERollback::ExecSQL(bool /*isRoot*/, bool /*requestLive*/, bool& /*readOnly*/) {
  TransactionSession(*this, 10856).Rollback();
}

std::unique_ptr<TDVESQLCommand> TDVERollback::CreateCopy() const {
  return std::make_unique<TDVERollback>(FDatabaseParams, LStoredFunction);
}

// ---- The database commands ----

TDVEDatabaseManagement::~TDVEDatabaseManagement() {
  // Assign copies the password too, so each copy of the command wipes its own.
  WipeString(FPassword);
}

void TDVEDatabaseManagement::Assign(const TDVESQLCommand* source) {
  TDVESQLCommand::Assign(source);
  // The cast is unchecked: source must be a database command. A field added to the class must be
  // copied here as well, or copies lose it.
  const auto& s = static_cast<const TDVEDatabaseManagement&>(*source);
  FInMemory = s.FInMemory;
  FDatabaseName = s.FDatabaseName;
  FDatabaseFileName = s.FDatabaseFileName;
  FDatabaseFileNameUnicode = s.FDatabaseFileNameUnicode;
  FMaxSessionsCount = s.FMaxSessionsCount;
  FPageSize = s.FPageSize;
  FPassword = s.FPassword;
}

void TDVEDatabaseManagement::ParseDatabase(int32_t blankCode, int32_t badTokenCode, int32_t fileCode,
                                           int32_t memoryCode, int32_t keywordCode) {
  if (!NextToken()) throw EDVEException(blankCode, kDVEBlankSQLCommand);
  // A token that is neither name nor reserved word stops here with badTokenCode; a plain name
  // passes and ends at keywordCode, because FILE or MEMORY must come first.
  if (!kDVENameOrReservedTokens.Contains(Token.TokenType)) RaiseAtToken(badTokenCode, kDatabaseNameExpected);
  if (IsReservedWord(Token, rwFILE)) {
    FInMemory = false;
    ExpectNextToken(kDVENameOrReservedTokens, fileCode, kDatabaseNameExpected);
    FDatabaseFileName = platform::WideToAnsi(Token.Text);
    // A file database goes by its file name. The MEMORY branch sets only FDatabaseName, so the
    // component then gets no file name.
    FDatabaseName = FDatabaseFileName;
  } else if (IsReservedWord(Token, rwMEMORY)) {
    FInMemory = true;
    ExpectNextToken(kDVENameOrReservedTokens, memoryCode, kDatabaseNameExpected);
    FDatabaseName = platform::WideToAnsi(Token.Text);
  } else {
    RaiseTokenExpected(keywordCode, u"MEMORY");
  }
  NextToken();
}

std::unique_ptr<TDVEDatabase> TDVEDatabaseManagement::CreateDatabaseComponent() const {
  // No owner is passed, so the returned pointer alone frees the component.
  auto db = std::make_unique<TDVEDatabase>(nullptr);
  db->SetSkipDatabaseNameCheck(true);
  db->SetInMemory(FInMemory);
  db->SetDatabaseName(FDatabaseName);
  if (!FDatabaseFileName.empty()) db->SetDatabaseFileNameAnsi(FDatabaseFileName);
  if (!FDatabaseFileNameUnicode.empty()) db->SetDatabaseFileNameUnicode(FDatabaseFileNameUnicode);
  return db;
}

std::u16string TDVEDatabaseManagement::ShownFileName() const {
  return FDatabaseFileNameUnicode.empty() ? platform::AnsiToWide(FDatabaseFileName) : FDatabaseFileNameUnicode;
}

// ---- CREATE DATABASE ----

void TDVECreateDatabase::Parse() {
  // The codes follow the parameters, not their numbers: 11755 is for a bad name after FILE, 11750
  // after MEMORY, 11756 for neither keyword.
  ParseDatabase(11748, 11749, 11755, 11750, 11756);
  if (FInMemory) {
    CheckEndOfCommand(11740);
    return;
  }
  // Options may come in any order, and a repeated one takes its last number. In PAGESIZE
  // MAXSESSIONSCOUNT 5 the token after PAGESIZE is no number, so it stays current and the next
  // round reads it as an option.
  while (!AtEndOfCommand()) {
    int32_t* option = nullptr;
    if (IsReservedWord(Token, rwPAGESIZE))
      option = &FPageSize;
    else if (IsReservedWord(Token, rwMAXSESSIONSCOUNT))
      option = &FMaxSessionsCount;
    else
      RaiseAtToken(11740, kDVEUnexpectedToken);
    // Without a number the option keeps the component's default.
    if (NextToken() && Token.TokenType == tktInt) {
      *option = IntegerValue(Token.Text);
      NextToken();
    }
  }
}

void TDVECreateDatabase::ExecSQL(bool /*isRoot*/, bool /*requestLive*/, bool& /*readOnly*/) {
  std::unique_ptr<TDVEDatabase> db = CreateDatabaseComponent();
  // Creating a database file replaces whatever file has the name.
  if (!FInMemory && db->Exists())
    throw EDVEException(11742, u"Error - cannot create database '%s' - the file exists", {ShownFileName()});
  // Starting from the component's own options keeps the defaults of those the statement leaves
  // out.
  TDVEOptions options = db->Options().GetOptions();
  // 0 stands for an option not given, given without a number or too large for 32 bits; all three
  // keep the default.
  if (FMaxSessionsCount > 0) options.MaxSessionCount = static_cast<uint32_t>(FMaxSessionsCount);
  if (FPageSize > 0) options.PageSize = static_cast<uint32_t>(FPageSize);
  db->Options().SetOptions(options);
  db->CreateDatabase();
}

std::unique_ptr<TDVESQLCommand> TDVECreateDatabase::CreateCopy() const {
  return std::make_unique<TDVECreateDatabase>(FDatabaseParams, LStoredFunction);
}

// ---- DROP DATABASE ----

void TDVEDropDatabase::Parse() {
  ParseDatabase(11752, 11753, 11758, 11754, 11757);
  // DROP takes no options, so even PAGESIZE after the name raises 11741.
  CheckEndOfCommand(11741);
}

void TDVEDropDatabase::ExecSQL(bool /*isRoot*/, bool /*requestLive*/, bool& /*readOnly*/) {
  std::unique_ptr<TDVEDatabase> db = CreateDatabaseComponent();
  // Only a file the engine recognises is deleted.
  if (!FInMemory && !db->IsVivadozudDatabaseFile())
    throw EDVEException(11743, u"Error - cannot delete '%s' - it is not a database file", {ShownFileName()});
  // An in-memory database has no file to check and comes here directly.
  db->DeleteDatabase();
}

std::unique_ptr<TDVESQLCommand> TDVEDropDatabase::CreateCopy() const {
  return std::make_unique<TDVEDropDatabase>(FDatabaseParams, LStoredFunction);
}

}  // namespace dve

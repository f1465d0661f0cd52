/*
 * Manages a named database component that belongs to a session and holds the engine connection,
 * FHandle. Joining a session registers the database there, and its name is checked against others
 * in that session. Changing the name, the in-memory flag or a file name closes an open connection
 * first. The transaction, stored function, view and comment calls go through Connection(), which
 * raises an error when nothing is open, and are then passed on to the engine session.
 */
#include "engine/components/DVEDatabase.h"

#include <unistd.h>
#include <atomic>

#include <cstdio>

#include "engine/components/DVESessionList.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEDesignMode.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

constexpr char16_t kOpenDatabase[] = u"Cannot perform this operation on an open database";
constexpr char16_t kNotSupported[] = u"Error - operation is not supported";

// Atomic, so databases created on several threads at once still get different numbers.
std::atomic<uint32_t> gNextSerialNumber{1};

bool SameAnsiText(const std::string& a, const std::string& b) {
  return platform::SameAnsiTextIgnoringCase(a, b);
}

std::u16string Hex8(uint32_t value) {
  // Eight digits and the closing zero: 255 becomes 000000FF.
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return platform::AnsiToWide(text);
}

}  // namespace

TDVEDatabase::TDVEDatabase(platform::TComponent* owner) : TComponent(owner), FSerialNumber(gNextSerialNumber++) {
  if (owner != nullptr && owner->HasState(platform::csDesigning)) DVEDesignMode = true;
  // The thread's id asked for once: statements make databases of their own.
  thread_local const pid_t threadID = ::gettid();
  // The serial number and thread id give each new database a name of its own: number 7 on thread
  // 1234 is called VivadozudDB_7_1234.
  FDatabaseName = "VivadozudDB_" + std::to_string(FSerialNumber) + "_" + std::to_string(threadID);
  auto* session = dynamic_cast<TDVESession*>(owner);
  // An owner that is a session becomes the database's session; otherwise the default one is used.
  SetSession(session != nullptr ? session : DVEDefaultSession());
}

TDVEDatabase::~TDVEDatabase() {
  Destroying();
  // Closing comes before leaving the session, while FSession is still set.
  DVECleanUpInDestructor([&] { Close(); });
  // A close handler that raised leaves the handle: it goes all the same.
  if (FHandle != nullptr && !FAcquiredHandle) FreeSessionHandle(std::unique_ptr<TDVEBaseSession>(FHandle));
  FHandle = nullptr;
  // Unregisters the database, so the session does not keep a pointer to a destroyed object.
  SetSession(nullptr);
}

void TDVEDatabase::SetSession(TDVESession* session) {
  JoinSession(session);
  // Leaving a session with null keeps the last session name, so it can still be looked up later.
  if (session != nullptr) FSessionName = session->SessionName();
}

void TDVEDatabase::JoinSession(TDVESession* session) {
  if (session == FSession) return;
  if (FSession != nullptr) {
    TDVESession* old = FSession;
    // FSession is cleared before the old session is told, so a call back from there sees no
    // session.
    FSession = nullptr;
    old->UnregisterDatabase(this);
  }
  if (session == nullptr) return;
  session->RegisterDatabase(this);
  // Set only once registration has succeeded; if that raises, the database is left without a
  // session.
  FSession = session;
}

void TDVEDatabase::SetDatabaseName(const std::string& value) {
  if (value == FDatabaseName) return;
  // The name is stored directly when checks are switched off. Otherwise an open database is closed
  // first, and outside loading the new name must also pass ValidateName.
  if (!FSkipDatabaseNameCheck) {
    Close();
    if (!HasState(platform::csLoading)) {
      CheckClosed();
      ValidateName(value);
    }
  }
  FDatabaseName = value;
}

void TDVEDatabase::SetInMemory(bool value) {
  if (value == FInMemory) return;
  // Unlike a change of name, this checks the name only when a connection was open.
  if (Connected()) {
    Close();
    if (!HasState(platform::csLoading)) {
      CheckClosed();
      ValidateName(FDatabaseName);
    }
  }
  FInMemory = value;
}

double TDVEDatabase::FormatVersion() const {
  // A closed database reports 13.0, so tests on the version behave as for that format.
  return FHandle != nullptr ? FHandle->GetFormatVersion() : 13.0;
}

// Raises an error when another database in the same session has this name, ignoring case, with the
// same in-memory and temporary flags, and is in use. Without a session or a name there is nothing
// to compare.
void TDVEDatabase::ValidateName(const std::string& name) {
  if (FSkipDatabaseNameCheck || name.empty() || FSession == nullptr) return;
  TDVEDatabase* other = nullptr;
  FSession->LockSession(false);
  {
    // Frees the lock if the search raises; the normal path unlocks below, before the other checks
    // and the error.
    platform::TOnFailure onFailure([&] { FSession->UnlockSession(); });
    for (int32_t i = 0; i < FSession->DatabaseCount(); ++i) {
      TDVEDatabase* db = FSession->Databases(i);
      if (db != this && SameAnsiText(db->FDatabaseName, name) && db->FInMemory == FInMemory &&
          db->FTemporary == FTemporary) {
        other = db;
        break;
      }
    }
  }
  FSession->UnlockSession();
  // Two databases that both share their handle may have the same name.
  if (other == nullptr || (other->FHandleShared && FHandleShared)) return;
  int32_t count = 0;
  {
    // The count belongs to the other database and is read under that one's own lock. At zero or
    // below it is not in use and its name is free.
    std::lock_guard lock(other->FRefCountLock);
    count = other->FRefCount;
  }
  if (count <= 0) return;
  const std::u16string crlf = u"\r\n";
  // The text names both databases by serial number, so two with the same name can be told apart.
  platform::DatabaseError(std::u16string(kOpenDatabase) + u" 3" + crlf + u"Temporary = " +
                              (other->FTemporary ? u"True" : u"False") + crlf + u"RefCount = " +
                              platform::AnsiToWide(std::to_string(count)) + crlf + u"Name = " +
                              platform::AnsiToWide(name) + crlf + u"Database = " + Hex8(other->FSerialNumber) + crlf +
                              u"Self = " + Hex8(FSerialNumber),
                          this);
}

void TDVEDatabase::CheckClosed() {
  if (!Connected()) return;
  // At design time the database is closed without complaint; elsewhere a still open one is an
  // error.
  if (HasState(platform::csDesigning)) {
    Close();
    return;
  }
  platform::DatabaseError(std::u16string(kOpenDatabase) + u" 4", this);
}

void TDVEDatabase::CheckDisconnected() {
  if (Connected()) platform::DatabaseError(std::u16string(kOpenDatabase) + u" 2", this);
}

void TDVEDatabase::SetCaseInsensitive(bool value) {
  FCaseInsensitive = value;
  if (FHandle != nullptr) FHandle->SetCaseInsensitive(value);
  // Works on a copy of the list, since a dataset may join or leave while it is being called.
  for (TDVESessionBoundDataSet* dataSet : std::vector<TDVESessionBoundDataSet*>(FDataSets))
    dataSet->SetCaseInsensitive(value);
}

void TDVEDatabase::SetDatabaseFileNameAnsi(const std::string& value) {
  if (!HasState(platform::csLoading) && value != FDatabaseFileNameAnsi) Close();
  FDatabaseFileNameAnsi = value;
  // Only one of the two file names is in force: setting the ANSI name empties the Unicode one, and
  // the other setter does the reverse.
  FDatabaseFileNameUnicode.clear();
}

void TDVEDatabase::SetDatabaseFileNameUnicode(const std::u16string& value) {
  if (!HasState(platform::csLoading) && value != FDatabaseFileNameUnicode) Close();
  FDatabaseFileNameUnicode = value;
  FDatabaseFileNameAnsi.clear();
}

void TDVEDatabase::CheckConnected() const {
  if (!Connected()) platform::DatabaseError(u"Database is not opened", this);
}

// Gives a reference that is valid only while the database is open, so callers should fetch it for
// each call and not store it.
TDVEBaseSession& TDVEDatabase::Connection() {
  CheckConnected();
  return *FHandle;
}

bool TDVEDatabase::InTransaction() {
  return Connection().GetInTransaction();
}
void TDVEDatabase::StartTransaction() {
  Connection().StartTransaction();
}
void TDVEDatabase::Commit(bool flushFileBuffers) {
  Connection().Commit(flushFileBuffers);
}
void TDVEDatabase::Rollback() {
  Connection().Rollback();
}
void TDVEDatabase::FlushFileBuffers() {
  Connection().FlushFileBuffers();
}
std::u16string TDVEDatabase::GetTableComment(const std::u16string& tableName) {
  return Connection().GetTableComment(tableName);
}
void TDVEDatabase::SetTableComment(const std::u16string& tableName, const std::u16string& comment) {
  Connection().SetTableComment(tableName, comment);
}
void TDVEDatabase::CreateStoredFunction(const std::u16string& sqlScript) {
  Connection().CreateStoredFunction(sqlScript);
}
void TDVEDatabase::DropStoredFunction(const std::u16string& functionName) {
  Connection().DropStoredFunction(functionName);
}
void TDVEDatabase::AlterStoredFunction(const std::u16string& functionName, const std::u16string& newSQLScript) {
  Connection().AlterStoredFunction(functionName, newSQLScript);
}
bool TDVEDatabase::ExecuteStoredFunction(const std::u16string& functionName, TDVEVariant& resultValue,
                                         TDVESQLParams& params) {
  return Connection().ExecuteStoredFunction(functionName, resultValue, params);
}
std::u16string TDVEDatabase::FindStoredFunction(const std::u16string& functionName) {
  return Connection().FindStoredFunction(functionName);
}
void TDVEDatabase::GetStoredFunctions(platform::TStrings& functionNames, platform::TStrings* functionSQLScripts,
                                      bool sortNamesByAlphabet) {
  Connection().GetStoredFunctions(functionNames, functionSQLScripts, sortNamesByAlphabet);
}
void TDVEDatabase::GetStoredFunctions(TDVEWideStringList& functionNames, TDVEWideStringList* functionSQLScripts,
                                      bool sortNamesByAlphabet) {
  Connection().GetStoredFunctions(functionNames, functionSQLScripts, sortNamesByAlphabet);
}
void TDVEDatabase::ExportStoredFunctionsToSQL(std::u16string& sql) {
  Connection().ExportStoredFunctionsToSQL(sql);
}
void TDVEDatabase::CreateView(const std::u16string& viewName, const std::u16string& selectStatement,
                              TDVEWideStringList* columns, bool bWithCheckOption, const std::u16string& comment) {
  Connection().CreateView(viewName, selectStatement, columns, bWithCheckOption, comment);
}
void TDVEDatabase::DropView(const std::u16string& viewName, bool bCascade) {
  Connection().DropView(viewName, bCascade);
}
// The session argument is ignored; the rename runs on this database's own connection.
void TDVEDatabase::AlterStoredFunctionRename(TDVEBaseSession* /*session*/, const std::u16string& functionName,
                                             const std::u16string& newFunctionName) {
  Connection().AlterStoredFunctionRename(functionName, newFunctionName);
}
void TDVEDatabase::RemoveAllLocks() {
  // Does nothing on a closed database, unlike the calls that go through Connection().
  if (FHandle != nullptr) FHandle->RemoveAllLocks();
}
void TDVEDatabase::ClearCache() {
  if (FHandle != nullptr) FHandle->ClearCache();
}

bool TDVEDatabase::IsStoredFunctionManagerExists() const {
  // The limit lies just under 5.1, so a stored 5.1 passes despite floating-point rounding. A
  // closed database counts as 13.0 and gives true as well.
  return FInMemory || FormatVersion() >= 5.099999999;
}

// Each SendMessage overload raises the same error, whatever it is given and whether or not the
// database is open.
void TDVEDatabase::SendMessage(const std::string& /*text*/) {
  platform::DatabaseError(kNotSupported);
}
void TDVEDatabase::SendMessage(const std::u16string& /*text*/) {
  platform::DatabaseError(kNotSupported);
}
void TDVEDatabase::SendMessage(const char* /*buffer*/, int32_t /*size*/) {
  platform::DatabaseError(kNotSupported);
}
void TDVEDatabase::SendMessage(platform::TStream& /*stream*/) {
  platform::DatabaseError(kNotSupported);
}

}  // namespace dve

// The operations that only forward to the attached database object.
#include "engine/components/DVELocalSession.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/sql/DVELexer.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEStoredFunctions.h"

namespace dve {

namespace {

// The SQL layer's parsed functions reach the session as plain objects.
TDVEStoredFunctionObject* AsStoredFunction(TDVEObject* object) {
  // The cast gives null both for a null object and for one of another class, without raising, and
  // leaves ownership untouched, so callers have to cope with null.
  return dynamic_cast<TDVEStoredFunctionObject*>(object);
}

}  // namespace

void TDVELocalSession::FlushFileBuffers() {
  // Attached gives a reference, so the operations that go through it have no fallback result;
  // those that test FDatabaseData themselves do nothing or return an empty value when the session
  // has no database.
  Attached(11235).FlushFileBuffers();
}

// With no database the list is left as it came, not cleared. ExportDatabaseToSQL passes a fresh
// list, so a count of zero ends its export with an empty script.
void TDVELocalSession::GetTablesList(TDVEWideStringList& list) {
  if (FDatabaseData) FDatabaseData->GetTablesList(*this, list);
}

TDVETableInfoArray TDVELocalSession::GetTablesInfo(bool sortByTableName) {
  return FDatabaseData ? FDatabaseData->GetTablesInfo(sortByTableName) : TDVETableInfoArray();
}

TDVETableState TDVELocalSession::GetTableState(const std::u16string& tableName) {
  return FDatabaseData ? FDatabaseData->GetTableState(tableName) : TDVETableState();
}

void TDVELocalSession::RemoveAllLocks() {
  if (FDatabaseData) FDatabaseData->RemoveAllLocks(SessionID);
}

void TDVELocalSession::ClearCache() {
  if (FDatabaseData) FDatabaseData->ClearCache();
}

std::u16string TDVELocalSession::GetTableComment(const std::u16string& tableName) {
  return FDatabaseData ? FDatabaseData->GetTableComment(tableName) : std::u16string();
}

void TDVELocalSession::SetTableComment(const std::u16string& tableName, const std::u16string& comment) {
  Attached(11969).SetTableComment(tableName, comment);
}

// ---- Stored functions ----

void TDVELocalSession::CreateStoredFunction(const std::u16string& sqlScript) {
  Attached(12000).CreateStoredFunction(*this, sqlScript);
}

void TDVELocalSession::CreateStoredFunction(std::unique_ptr<TDVEObject> storedFunction,
                                            const std::u16string& sqlScript) {
  // Fetched before the object changes hands: if Attached raises, storedFunction still owns the
  // object and frees it.
  TDVEDatabaseData& d = Attached(12104);
  std::unique_ptr<TDVEStoredFunctionObject> function;
  // Ownership moves only when the cast succeeds, and nothing between release and reset can throw,
  // so the object keeps exactly one owner. An object of another class stays with storedFunction
  // and is freed with it, and the database object then receives a null function.
  if (TDVEStoredFunctionObject* f = AsStoredFunction(storedFunction.get())) {
    storedFunction.release();
    function.reset(f);
  }
  d.CreateStoredFunction(function, sqlScript);
}

void TDVELocalSession::ParseStoredFunction(TDVELexer& lexer, TToken& token, std::unique_ptr<TDVEObject>& storedFunction,
                                           std::u16string& sqlScript) {
  // Emptied first, so a parse that raises leaves storedFunction null instead of holding the
  // function from an earlier call.
  storedFunction.reset();
  sqlScript.clear();
  // A reference to a unique_ptr of the derived class cannot bind to one of the base class, so the
  // parse fills this local and the result is moved into the base pointer afterwards.
  std::unique_ptr<TDVEStoredFunctionObject> function;
  Attached(12108).ParseStoredFunction(*this, lexer, token, function, sqlScript);
  storedFunction = std::move(function);
}

void TDVELocalSession::DropStoredFunction(const std::u16string& functionName) {
  Attached(12001).DropStoredFunction(*this, functionName);
}

void TDVELocalSession::AlterStoredFunction(const std::u16string& functionName, const std::u16string& newSQLScript) {
  Attached(12209).AlterStoredFunction(*this, functionName, newSQLScript);
}

void TDVELocalSession::AlterStoredFunctionRename(const std::u16string& functionName,
                                                 const std::u16string& newFunctionName) {
  Attached(12223).AlterStoredFunctionRename(*this, functionName, newFunctionName);
}

bool TDVELocalSession::ExecuteStoredFunction(const std::u16string& functionName, TDVEVariant& resultValue,
                                             TDVESQLParams& params) {
  return Attached(12002).ExecuteStoredFunction(*this, functionName, resultValue, params);
}

std::u16string TDVELocalSession::FindStoredFunction(const std::u16string& functionName) {
  return Attached(12003).FindStoredFunction(functionName);
}

TDVEObject* TDVELocalSession::GetStoredFunctionByName(const std::u16string& functionName) {
  return Attached(12475).GetStoredFunctionByName(functionName, *this);
}

TDVEObject* TDVELocalSession::ParseStoredFunctionParams(TDVELexer& lexer, TDVEObject* parentFunction, TToken& token,
                                                        std::unique_ptr<TDVEObject>& params) {
  // A copy, not a reference: the same token goes to the parser, and the name must not change if
  // the parser moves the token on.
  const std::u16string name = token.Text;
  return Attached(12090).ParseStoredFunctionParams(*this, lexer, AsStoredFunction(parentFunction), token, name, params);
}

void TDVELocalSession::GetStoredFunctions(platform::TStrings& functionNames, platform::TStrings* functionSQLScripts,
                                          bool sortNamesByAlphabet) {
  Attached(12004).GetStoredFunctions(functionNames, functionSQLScripts, sortNamesByAlphabet);
}

void TDVELocalSession::GetStoredFunctions(TDVEWideStringList& functionNames, TDVEWideStringList* functionSQLScripts,
                                          bool sortNamesByAlphabet) {
  Attached(12005).GetStoredFunctions(functionNames, functionSQLScripts, sortNamesByAlphabet);
}

// ExportDatabaseToSQL calls this last, with a script that already holds the tables and foreign
// keys, so the text has to be added to sql, not replace it.
void TDVELocalSession::ExportStoredFunctionsToSQL(std::u16string& sql) {
  Attached(12139).ExportStoredFunctionsToSQL(sql);
}

}  // namespace dve

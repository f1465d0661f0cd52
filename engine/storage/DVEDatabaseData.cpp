/*
 * Keeps the state the sessions of one open database share, and the process-wide list that owns
 * such databases. Table data enters through RegisterTableData with one hold counted;
 * LetGoTableData gives holds back and may destroy the object, so counting, looking up and
 * unregistering meet under the write lock of FThreadSync. Object ids have a mutex of their own,
 * and stored-function calls pass through one check that a manager exists. FindDatabaseData
 * searches the list under its lock, and FreeAll empties it one database at a time.
 */
#include "engine/storage/DVEDatabaseData.h"

#include <algorithm>
#include <mutex>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVETypesTicks.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/storage/DVEPageManager.h"
#include "engine/storage/DVEStoredFunctions.h"
#include "engine/storage/DVETableData.h"
#include "platform/rtl/Checked.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Random.h"

namespace dve {

namespace {
// Brings ANSI names to UTF-16, so that they can go through the same checksum and the same message
// arguments as the Unicode names.
std::u16string Widen(const std::string& ansi) {
  return platform::AnsiToWide(ansi);
}
}  // namespace

// ---- Life cycle ----

TDVEDatabaseData::TDVEDatabaseData()
    : FThreadSync(std::make_unique<TDVEReadWriteThreadSyncByCriticalSections>(true, this, "DatabaseData")),
      FObjectIdSequence(std::make_unique<TDVESequenceDef>()) {
  // Object ids are signed 32-bit numbers.
  FObjectIdSequence->MaxValue = 2147483647;
  // A sequence that started over would hand out ids that tables or indexes may still carry.
  FObjectIdSequence->Cycled = false;
}

// Runs after the destructor of the derived class, so nothing called from here can reach an
// override there.
TDVEDatabaseData::~TDVEDatabaseData() {
  // Tables go first, while the stored-function manager, the lock and any page manager still owned
  // here exist; the remaining members are destroyed only after this body.
  FreeAllTableData();
  FStoredFunctionsManager.reset();
}

// ---- Locks and lists ----

void TDVEDatabaseData::LockDatabaseData(bool exclusive) {
  // Must be paired with UnlockDatabaseData by the caller; the methods here use TDVELockGuard
  // instead, which also unlocks when an exception passes through.
  FThreadSync->Lock(exclusive);
}
void TDVEDatabaseData::UnlockDatabaseData() {
  FThreadSync->Unlock();
}

// The returned pointer stays good when the vector grows, because the vector moves the owning
// pointers and not the objects. It arrives with one hold, which the caller gives back through
// LetGoTableData.
TDVETableData* TDVEDatabaseData::RegisterTableData(std::unique_ptr<TDVETableData> tableData) {
  TDVELockGuard guard(*FThreadSync, true);
  // Counted before the object becomes visible in the list, so no other thread can find it with
  // zero holds and free it.
  if (tableData) tableData->FHolders.fetch_add(1);
  FTableDataList.push_back(std::move(tableData));
  return FTableDataList.back().get();
}

// Counts a hold exactly as RegisterTableData does; a caller that drops the result without
// LetGoTableData leaves the count at one or more, and the object then stays until it is freed
// outright.
TDVETableData* TDVEDatabaseData::AddTableData(std::unique_ptr<TDVETableData> tableData) {
  return RegisterTableData(std::move(tableData));
}

// Ownership passes to the caller and the hold count is left as it is. The search compares
// addresses and does not dereference the argument.
std::unique_ptr<TDVETableData> TDVEDatabaseData::UnregisterTableData(TDVETableData* tableData) {
  TDVELockGuard guard(*FThreadSync, true);
  auto it = std::find_if(FTableDataList.begin(), FTableDataList.end(),
                         [tableData](const auto& t) { return t.get() == tableData; });
  // An unknown or already removed pointer gives an empty result, which turns FreeTableData into a
  // no-op for it.
  if (it == FTableDataList.end()) return nullptr;
  std::unique_ptr<TDVETableData> taken = std::move(*it);
  FTableDataList.erase(it);
  return taken;
}

// Does not look at FHolders or FreeWhenNotHeld, so the caller must know that nobody else uses the
// object. The lock taken by UnregisterTableData is gone before the destructor runs, unless the
// caller holds it too.
void TDVEDatabaseData::FreeTableData(TDVETableData* tableData) {
  UnregisterTableData(tableData).reset();
}

// The caller must already hold the object or the database lock; otherwise it could be freed before
// the lock is obtained here.
void TDVEDatabaseData::HoldTableData(TDVETableData& tableData) {
  TDVELockGuard guard(*FThreadSync, true);
  tableData.FHolders.fetch_add(1);
}

// Each call must match one earlier hold. After it the caller may not touch the pointer, as the
// object may be destroyed.
void TDVEDatabaseData::LetGoTableData(TDVETableData* tableData) {
  if (!tableData) return;
  std::unique_ptr<TDVETableData> unused;
  {
    // Another thread finds the object only under this lock, and holds it
    // before the lock goes: none can meet it between the check and the
    // unregistering.
    TDVELockGuard guard(*FThreadSync, true);
    // fetch_sub returns the count before the subtraction: with two holds it returns 2 and the
    // object stays, with one it returns 1 and this was the last. UnregisterTableData takes the
    // write lock again, so the lock has to let its owning thread re-enter.
    if (tableData->FHolders.fetch_sub(1) == 1 && tableData->FreeWhenNotHeld()) unused = UnregisterTableData(tableData);
  }
  // Destroyed outside the lock: nobody reaches it any more.
  unused.reset();
}

// For a caller that has no hold: the count is only read, because subtracting here would take away
// somebody else's hold.
void TDVEDatabaseData::FreeTableDataIfUnused(TDVETableData* tableData) {
  if (!tableData) return;
  std::unique_ptr<TDVETableData> unused;
  {
    TDVELockGuard guard(*FThreadSync, true);
    // Zero is the test here, where LetGoTableData compares with 1, since no hold of the caller's
    // is included in the count.
    if (tableData->FHolders.load() == 0 && tableData->FreeWhenNotHeld()) unused = UnregisterTableData(tableData);
  }
  unused.reset();
}

// Ignores hold counts: whatever pointers other code still has are dangling afterwards.
void TDVEDatabaseData::FreeAllTableData() {
  TDVELockGuard guard(*FThreadSync, true);
  while (!FTableDataList.empty()) {
    // Taken out of the list before it is destroyed, so the list does not contain an object whose
    // destructor is running.
    std::unique_ptr<TDVETableData> first = std::move(FTableDataList.front());
    FTableDataList.erase(FTableDataList.begin());
    if (!first) continue;
    // Has to be set before the reset below, because the write lock is held here for the whole
    // loop.
    first->FDoNotLockDatabaseData = true;
    try {
      first.reset();
    } catch (...) {
      // One table's failure must not keep the others alive.
    }
  }
}

int32_t TDVEDatabaseData::TableDataCount() {
  TDVELockGuard guard(*FThreadSync, false);
  return static_cast<int32_t>(FTableDataList.size());
}

// An index outside 0 to count - 1 raises instead of giving nil. No hold is counted, and the index
// may mean another table as soon as the lock is released.
TDVETableData* TDVEDatabaseData::TableDataAt(int32_t index) {
  TDVELockGuard guard(*FThreadSync, false);
  if (index < 0 || index >= static_cast<int32_t>(FTableDataList.size())) throw platform::ERangeError();
  return FTableDataList[static_cast<size_t>(index)].get();
}

int32_t TDVEDatabaseData::GetSessionsCount() {
  TDVELockGuard guard(*FThreadSync, false);
  return static_cast<int32_t>(FSessionList.size());
}

// With session ids 2, 1, 4 the candidate 1 meets the second session and becomes 2, the restart
// meets the first and makes it 3, and a full pass without a match returns 3. Nothing is reserved:
// an id counts as taken once a listed session carries it.
int32_t TDVEDatabaseData::GetNewSessionID() {
  TDVELockGuard guard(*FThreadSync, false);
  int32_t candidate = 1;
  for (size_t i = 0; i < FSessionList.size();) {
    if (FSessionList[i]->SessionID == candidate) {
      ++candidate;
      // Without the restart, an earlier session that has the raised number would be missed, as the
      // 2 in the list 2, 1, 4.
      i = 0;  // the new candidate is checked against every session again
    } else {
      ++i;
    }
  }
  return candidate;
}

int32_t TDVEDatabaseData::GetNewObjectId() {
  // Sessions on several threads make tables and indexes at once: each id is
  // given once.
  std::unique_lock lock(FObjectIdLock);
  // Only drawing the number needs the mutex; the range check works on a local copy after the
  // unlock.
  const int64_t v = FObjectIdSequence->GetNextVal();
  lock.unlock();
  if (v < INT32_MIN || v > INT32_MAX) throw platform::ERangeError();
  return static_cast<int32_t>(v);
}

// Raises the sequence but does not lower it: with a last value of 10, a request for 7 changes
// nothing and one for 15 sets 15. Lowering it would bring back ids already given out.
void TDVEDatabaseData::ReserveObjectIdsUpTo(int64_t highest) {
  std::lock_guard lock(FObjectIdLock);
  if (highest > FObjectIdSequence->LastValue) FObjectIdSequence->LastValue = highest;
}

int64_t TDVEDatabaseData::LastObjectId() {
  std::lock_guard lock(FObjectIdLock);
  return FObjectIdSequence->LastValue;
}

void TDVEDatabaseData::ClearCache() {
  // A database without a page manager has nothing to clear, and the call does nothing.
  if (FPageManager) FPageManager->ClearCache();
}

// The read lock is enough because the list itself does not change. Table data that is not a
// TDVEAdvancedTableData fails the cast and is skipped.
void TDVEDatabaseData::RemoveAllLocks(int32_t sessionID) {
  TDVELockGuard guard(*FThreadSync, false);
  for (const auto& t : FTableDataList)
    if (auto* advanced = dynamic_cast<TDVEAdvancedTableData*>(t.get())) advanced->RemoveAllSessionLocks(sessionID);
}

// ---- Virtual operations ----

void TDVEDatabaseData::InternalGetTablesList(TDVEBaseSession& /*session*/, TDVEWideStringList& list) {
  // Takes no lock itself; GetTablesList holds the read lock around it, and any other caller has to
  // do likewise.
  for (const auto& t : FTableDataList) list.Add(t->TableName(), false);
}

// Does not look for duplicates, unlike AttachSession; the list stores a plain pointer, so the
// session must be disconnected before it is destroyed.
void TDVEDatabaseData::ConnectSession(TDVEBaseSession& session) {
  TDVELockGuard guard(*FThreadSync, true);
  FSessionList.push_back(&session);
}

// Attaching is not counted: a second call for the same session adds nothing, and a single
// DetachSession ends it.
void TDVEDatabaseData::AttachSession(TDVEBaseSession& session) {
  TDVELockGuard guard(*FThreadSync, true);
  if (std::find(FAttachedSessions.begin(), FAttachedSessions.end(), &session) == FAttachedSessions.end())
    FAttachedSessions.push_back(&session);
}

void TDVEDatabaseData::DetachSession(TDVEBaseSession& session) {
  TDVELockGuard guard(*FThreadSync, true);
  FAttachedSessions.erase(std::remove(FAttachedSessions.begin(), FAttachedSessions.end(), &session),
                          FAttachedSessions.end());
}

bool TDVEDatabaseData::HasAttachedSessions() {
  TDVELockGuard guard(*FThreadSync, false);
  return !FAttachedSessions.empty();
}

// Removes every entry of the session, and does nothing for one that is not connected.
void TDVEDatabaseData::DisconnectSession(TDVEBaseSession& session) {
  TDVELockGuard guard(*FThreadSync, true);
  FSessionList.erase(std::remove(FSessionList.begin(), FSessionList.end(), &session), FSessionList.end());
}

void TDVEDatabaseData::GetTablesList(TDVEBaseSession& session, TDVEWideStringList& list) {
  TDVELockGuard guard(*FThreadSync, false);
  InternalGetTablesList(session, list);
}

// The values are collected under the read lock and sorted after it is released, so sorting does
// not hold up writers.
TDVETableInfoArray TDVEDatabaseData::GetTablesInfo(bool sortByTableName) {
  TDVETableInfoArray infos;
  {
    TDVELockGuard guard(*FThreadSync, false);
    for (const auto& t : FTableDataList)
      infos.push_back({t->TableName(), t->Comment(), t->TableState(), t->CreationDate()});
  }
  // The sort takes the index of the last element, so three entries give 0 and 2; the empty check
  // keeps -1 from being passed.
  if (sortByTableName && !infos.empty()) DVESortTableInfoArray(infos, 0, static_cast<int32_t>(infos.size()) - 1);
  return infos;
}

TDVETableData* TDVEDatabaseData::FindTableDataByName(const std::u16string& tableName) const {
  const uint32_t crc = DVECalcWideStringCRC(tableName, true);
  // The checksum first; the text tells apart two names that share one.
  for (const auto& t : FTableDataList)
    if (t->TableNameCRC() == crc && DVESameNameText(t->TableName(), tableName)) return t.get();
  return nullptr;
}

TDVETableState TDVEDatabaseData::GetTableState(const std::u16string& tableName) {
  if (tableName.empty()) return {};
  TDVELockGuard guard(*FThreadSync, false);
  const TDVETableData* t = FindTableDataByName(tableName);
  return t ? t->TableState() : TDVETableState{};
}

bool TDVEDatabaseData::TableExists(TDVEBaseSession& /*session*/, const std::u16string& tableName) {
  if (tableName.empty()) return false;
  TDVELockGuard guard(*FThreadSync, false);
  return FindTableDataByName(tableName) != nullptr;
}

// The result carries no hold, so another thread may free it once the lock is released;
// FindOrCreateTableData is the one that protects its result.
TDVETableData* TDVEDatabaseData::FindTableData(TDVECursor& cursor) {
  TDVELockGuard guard(*FThreadSync, false);
  return FindTableDataByName(cursor.TableName);
}

TDVETableData* TDVEDatabaseData::FindOrCreateTableData(TDVECursor& cursor) {
  {
    TDVELockGuard guard(*FThreadSync, true);
    if (TDVETableData* t = FindTableDataByName(cursor.TableName)) {
      // The hold is counted under the same lock as the search. Between two separate locks,
      // LetGoTableData in another thread could free the object just found.
      t->FHolders.fetch_add(1);
      return t;
    }
  }
  return CreateTableData(cursor);
}

void TDVEDatabaseData::CreateView(TDVEBaseSession& /*session*/, const std::u16string& /*viewName*/,
                                  std::unique_ptr<TDVEViewDef> /*viewDef*/) {
  throw EDVEException(12562, u"Error - operation is not supported");
}

void TDVEDatabaseData::DropView(TDVEBaseSession& /*session*/, const std::u16string& /*viewName*/, bool /*bCascade*/) {
  throw EDVEException(12563, u"Error - operation is not supported");
}

std::unique_ptr<TDVEViewDef> TDVEDatabaseData::FindView(TDVEBaseSession& /*session*/,
                                                        const std::u16string& /*viewName*/) {
  return nullptr;
}

// ---- Stored functions ----

TDVEStoredFunctionManager& TDVEDatabaseData::CheckedStoredFunctionsManager(int32_t code) {
  // The code tells which operation was called, as the text is the same for all of them. The four
  // arguments fill the %s marks in order, which is why the ANSI name is widened and the flag is
  // turned into text.
  if (!FStoredFunctionsManager)
    throw EDVEException(
        code,
        u"Error - Stored Function Manager is not created. Probably you are using old database "
        u"format (before v.5.10). Try to repair the database file. ClassName = %s, DatabaseName = "
        u"'%s', DatabaseNameUnicode = '%s', InMemory = %s",
        {ClassName(), Widen(FDatabaseName), FDatabaseNameUnicode, std::u16string(FInMemory ? u"True" : u"False")});
  return *FStoredFunctionsManager;
}

void TDVEDatabaseData::CreateStoredFunction(TDVEBaseSession& session, const std::u16string& sqlScript) {
  CheckedStoredFunctionsManager(12006).CreateStoredFunction(&session, sqlScript);
}

void TDVEDatabaseData::CreateStoredFunction(std::unique_ptr<TDVEStoredFunctionObject>& storedFunction,
                                            const std::u16string& sqlScript) {
  CheckedStoredFunctionsManager(12105).CreateStoredFunction(storedFunction.get(), sqlScript);
  // Ownership is given up only after the call has returned. Releasing earlier would leak the
  // object when the manager raises, and keeping it would destroy the object twice.
  storedFunction.release();  // the manager's from now on
}

void TDVEDatabaseData::ParseStoredFunction(TDVEBaseSession& session, TDVELexer& lexer, TToken& token,
                                           std::unique_ptr<TDVEStoredFunctionObject>& storedFunction,
                                           std::u16string& sqlScript) {
  // Called only for its error: the parsing below is static and would run without a manager.
  CheckedStoredFunctionsManager(12107);
  TDVEStoredFunctionManager::ParseStoredFunction(&session, lexer, token, storedFunction, sqlScript);
}

void TDVEDatabaseData::DropStoredFunction(TDVEBaseSession& session, const std::u16string& functionName) {
  CheckedStoredFunctionsManager(12007).DropStoredFunction(&session, functionName);
}

void TDVEDatabaseData::AlterStoredFunction(TDVEBaseSession& session, const std::u16string& functionName,
                                           const std::u16string& newSQLScript) {
  CheckedStoredFunctionsManager(12208).AlterStoredFunction(&session, functionName, newSQLScript);
}

void TDVEDatabaseData::AlterStoredFunctionRename(TDVEBaseSession& session, const std::u16string& functionName,
                                                 const std::u16string& newFunctionName) {
  CheckedStoredFunctionsManager(12224).AlterStoredFunctionRename(&session, functionName, newFunctionName);
}

bool TDVEDatabaseData::ExecuteStoredFunction(TDVEBaseSession& session, const std::u16string& functionName,
                                             TDVEVariant& resultValue, TDVESQLParams& params) {
  return CheckedStoredFunctionsManager(12008).ExecuteStoredFunction(&session, functionName, resultValue, &params);
}

std::u16string TDVEDatabaseData::FindStoredFunction(const std::u16string& functionName) {
  return CheckedStoredFunctionsManager(12009).FindStoredFunction(functionName);
}

TDVEStoredFunctionObject* TDVEDatabaseData::GetStoredFunctionByName(const std::u16string& functionName,
                                                                    TDVEBaseSession& session) {
  return CheckedStoredFunctionsManager(12476).GetStoredFunctionByName(functionName, &session);
}

TDVEStoredFunctionObject* TDVEDatabaseData::ParseStoredFunctionParams(TDVEBaseSession& session, TDVELexer& lexer,
                                                                      TDVEStoredFunctionObject* parentFunction,
                                                                      TToken& token, const std::u16string& functionName,
                                                                      std::unique_ptr<TDVEObject>& params) {
  // Cleared first, so that a nil result does not leave the caller with parameters from an earlier
  // call.
  params.reset();
  if (!FStoredFunctionsManager) return nullptr;
  // The callers need the function for its name only: the call looks it up
  // again, held, when it runs.
  TDVEStoredFunctionHold held =
      FStoredFunctionsManager->ParseStoredFunctionParams(&session, lexer, parentFunction, token, functionName, params);
  return held.get();
}

TDVEStoredFunctionHold TDVEDatabaseData::AcquireStoredFunction(const std::u16string& functionName,
                                                               TDVEBaseSession& session) {
  // Raises under the same code as GetStoredFunctionByName, so the number alone does not tell the
  // two calls apart.
  return CheckedStoredFunctionsManager(12476).AcquireStoredFunction(functionName, &session);
}

void TDVEDatabaseData::GetStoredFunctions(platform::TStrings& functionNames, platform::TStrings* functionSQLScripts,
                                          bool sortNamesByAlphabet) {
  TDVEStoredFunctionManager& manager = CheckedStoredFunctionsManager(12010);
  TDVEWideStringList names;
  TDVEWideStringList scripts;
  // Filled into local lists first: when the manager raises, the caller's lists keep their old
  // contents. Scripts are requested only if the caller wants them.
  manager.GetStoredFunctions(&names, functionSQLScripts ? &scripts : nullptr, sortNamesByAlphabet);
  functionNames.Clear();
  names.ExportToTstrings(&functionNames);
  if (functionSQLScripts) {
    functionSQLScripts->Clear();
    scripts.ExportToTstrings(functionSQLScripts);
  }
}

void TDVEDatabaseData::GetStoredFunctions(TDVEWideStringList& functionNames, TDVEWideStringList* functionSQLScripts,
                                          bool sortNamesByAlphabet) {
  CheckedStoredFunctionsManager(12011).GetStoredFunctions(&functionNames, functionSQLScripts, sortNamesByAlphabet);
}

void TDVEDatabaseData::ExportStoredFunctionsToSQL(std::u16string& sql) {
  CheckedStoredFunctionsManager(12138).ExportStoredFunctionsToSQL(sql);
}

void TDVEDatabaseData::CopyStoredFunctions(TDVEDatabaseData& source) {
  // When neither database has a manager, 12306 is raised, since C++17 evaluates the object of a
  // call before its arguments.
  CheckedStoredFunctionsManager(12306).CopyStoredFunctions(source.CheckedStoredFunctionsManager(12307));
}

// ---- Random ids ----

int32_t DVEGetRandomObjectID() {
  int32_t id;
  do {
    // Combined as unsigned bits and then read as signed, so 0xFFFFFFFF would become -1, the one
    // value drawn again. Zero and other negative ids are let through, and nothing here checks for
    // an id already in use.
    id = static_cast<int32_t>(static_cast<uint32_t>(platform::Random(2147483647)) ^ DVEGetTickCount() ^
                              static_cast<uint32_t>(platform::Random(2147483647)));
  } while (id == -1);
  return id;
}

// ---- The list of open databases ----

TDVEDatabaseDataList::TDVEDatabaseDataList() = default;
TDVEDatabaseDataList::~TDVEDatabaseDataList() {
  FreeAll();
}

// The same thread may enter again, which lets FindDatabaseData hold the lock while Count and Get
// take it; each LockList needs its own UnlockList.
void TDVEDatabaseDataList::LockList() {
  FLock.Enter();
}
void TDVEDatabaseDataList::UnlockList() {
  FLock.Leave();
}

TDVEDatabaseData* TDVEDatabaseDataList::Add(std::unique_ptr<TDVEDatabaseData> databaseData) {
  std::lock_guard lock(FLock);
  FItems.push_back(std::move(databaseData));
  return FItems.back().get();
}

// The database leaves the list under the lock but is destroyed, if at all, by whoever receives the
// result. An unknown pointer gives an empty result.
std::unique_ptr<TDVEDatabaseData> TDVEDatabaseDataList::Remove(TDVEDatabaseData* databaseData) {
  std::lock_guard lock(FLock);
  std::unique_ptr<TDVEDatabaseData> taken;
  auto it =
      std::find_if(FItems.begin(), FItems.end(), [databaseData](const auto& d) { return d.get() == databaseData; });
  if (it != FItems.end()) {
    taken = std::move(*it);
    FItems.erase(it);
  }
  return taken;
}

void TDVEDatabaseDataList::Free(TDVEDatabaseData* databaseData) {
  {
    std::lock_guard lock(FLock);
    // Compares addresses only, so a pointer that is no longer listed is not dereferenced;
    // BeforeDestroy below is reached just for a listed one.
    if (std::none_of(FItems.begin(), FItems.end(), [databaseData](const auto& d) { return d.get() == databaseData; }))
      return;
  }
  // An exception from here skips the removal, which is how a refusing database stays listed.
  databaseData->BeforeDestroy();
  Remove(databaseData).reset();
}

// Works from the newest entry back and does not ask BeforeDestroy, so no database can refuse.
void TDVEDatabaseDataList::FreeAll() {
  for (;;) {
    std::unique_ptr<TDVEDatabaseData> last;
    {
      std::lock_guard lock(FLock);
      if (FItems.empty()) return;
      // Moved out under the lock and destroyed after it is released, so that a destructor taking
      // the database's own lock does not do so inside this one. The loop then looks again and also
      // finds databases added meanwhile.
      last = std::move(FItems.back());
      FItems.pop_back();
    }
    try {
      last.reset();
    } catch (...) {
      // Shutdown goes on with the other databases.
    }
  }
}

int32_t TDVEDatabaseDataList::Count() {
  std::lock_guard lock(FLock);
  return static_cast<int32_t>(FItems.size());
}

// A bad index gives nil here, where TableDataAt raises.
TDVEDatabaseData* TDVEDatabaseDataList::Get(int32_t index) {
  std::lock_guard lock(FLock);
  return index >= 0 && index < static_cast<int32_t>(FItems.size()) ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

namespace {
void StopDatabaseDataList() {
  DVEDatabaseDataList().FreeAll();
}
// The list's own destructor calls FreeAll again at process exit; after this callback has emptied
// the list, that call returns at once.
const TDVEUnitRegistration kListUnit(uoBaseEngine, "DVEDatabaseDataList", nullptr, &StopDatabaseDataList);
}  // namespace

// Built at the first call, which C++ makes thread-safe for a local static, so callers do not
// depend on the initialization order of globals.
TDVEDatabaseDataList& DVEDatabaseDataList() {
  static TDVEDatabaseDataList list;
  return list;
}

TDVEDatabaseData* FindDatabaseData(bool inMemory, bool temporary, const std::string& databaseName,
                                   const std::u16string& databaseFileNameUnicode) {
  const bool disk = !inMemory && !temporary;
  // A disk database is looked up by its Unicode file name if there is one; memory and temporary
  // databases, and disk ones without it, use the widened ANSI name.
  const uint32_t key = DVECalcWideStringCRC(
      disk && !databaseFileNameUnicode.empty() ? databaseFileNameUnicode : Widen(databaseName), true);
  TDVEDatabaseDataList& list = DVEDatabaseDataList();
  // Held over the whole search, so that indexes keep their meaning between Count and Get. It is
  // released on return: a caller that needs the result to stay listed must hold the list lock
  // around the call.
  std::lock_guard lock(list);
  TDVEDatabaseData* found = nullptr;
  for (int32_t i = 0; i < list.Count() && !found; ++i) {
    TDVEDatabaseData* d = list.Get(i);
    const uint32_t nameCRC = DVECalcWideStringCRC(Widen(d->DatabaseName()), true);
    // The kind is tested along with the name, so a memory database and a disk database of the same
    // name are not taken for each other.
    if (inMemory && !temporary) {
      if (d->InMemory() && nameCRC == key) found = d;
    } else if (temporary && !inMemory) {
      if (d->Temporary() && nameCRC == key) found = d;
    } else if (!d->InMemory() && !d->Temporary() &&
               (DVECalcWideStringCRC(d->DatabaseNameUnicode(), true) == key || nameCRC == key)) {
      found = d;
    }
  }
  return found;
}

}  // namespace dve

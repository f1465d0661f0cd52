/*
 * Keeps a database's stored functions in an internal file and the base class's in-memory list in
 * step with it. A load compares the state in the stored header with the state taken last and
 * rebuilds the list only when they differ or when FNotLoaded is set. Changes go through
 * ChangeCycle, which holds one byte lock while it loads, lets the base class change the list and
 * saves the result, so two connections cannot overwrite each other's change. A failed cycle sets
 * FNotLoaded, which makes the next load distrust memory whatever the states say.
 */
#include "engine/storage/DVEDiskStoredFunctions.h"

#include <optional>
#include <utility>

#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEInternalDBFile.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {
constexpr char16_t kLockMessage[] = u"Error - cannot lock Stored Function Manager, database file name = %s";
constexpr char16_t kLockName[] = u"The stored-function lock";
// Set while this thread runs a change cycle: a definition parsed inside it
// (ALTER) looks other functions up in the list just read.
thread_local const TDVEDiskStoredFunctionManager* tInCycle = nullptr;
}  // namespace

TDVEDiskStoredFunctionManager::TDVEDiskStoredFunctionManager(TDVEDatabaseData* databaseData,
                                                             TDVEDiskPageManager* pageManager, bool bCreate,
                                                             int32_t& startPageNo)
    : TDVEStoredFunctionManager(databaseData),
      FHandle(std::make_unique<TDVEInternalDBFile>(pageManager, diskformat::kPageTypeStoredFunctions, -1, false, false,
                                                   nullptr)),
      LPageManager(pageManager) {
  if (bCreate) {
    FHandle->CreateFile(0, -1, dbstNone, 0);
    LPageManager->WriteSFMHeader(FHeader);
    startPageNo = FHandle->StartPageNo();
    // The empty list in memory already matches the file just made, so the first look-up has
    // nothing to read.
    FNotLoaded = false;
  } else {
    FHandle->OpenFile(startPageNo);
    FNotLoaded = true;
  }
}

TDVEDiskStoredFunctionManager::~TDVEDiskStoredFunctionManager() = default;

// The thread lock is taken before the byte lock and given back after it. ChangeCycle passes false
// for both, because it already holds the byte lock when it loads.
void TDVEDiskStoredFunctionManager::LoadFunctions(bool doLock, bool doThreadLock) {
  std::optional<TDVELockGuard> threadLock;
  if (doThreadLock) threadLock.emplace(*FThreadSync, true);
  if (!doLock) return LoadUnderLocks();
  auto byteLock = LPageManager->HoldStoredFunctionManager(12300, kLockMessage);
  LoadUnderLocks();
  LPageManager->NoteRelease(byteLock.Unlock(), kLockName);
}

void TDVEDiskStoredFunctionManager::LoadUnderLocks() {
  LPageManager->ReadSFMHeader(FHeader);
  const bool stale = FNotLoaded || FState != FHeader.State;
  // With Count 3 and a moved state the file is read and parsed; with Count 0 there is nothing to
  // parse, so the list is just cleared. A list that is not stale is left alone, and at most its
  // page chain is read.
  if (stale && FHeader.Count > 0) {
    FHandle->ReadFile(-1, dbstNone, 0);
    Load(*FHandle->DataStream(), true);
  } else if (!FHandle->FileRead()) {
    // The chain is read once, so that a later write knows all its pages.
    FHandle->ReadFile(-1, dbstNone, 0);
    if (stale) ClearFunctions();
  } else if (stale) {
    ClearFunctions();
  }
  // Recorded only after the list was read: if Load raises, the old state and FNotLoaded stay, and
  // the next call tries again.
  FState = FHeader.State;
  FNotLoaded = false;
}

void TDVEDiskStoredFunctionManager::SaveFunctions() {
  TDVECommitScope commit(LPageManager);
  // Taking over the header's state here keeps this object from treating its own change as another
  // connection's at the next load.
  FState = FHeader.State;
  FNotLoaded = false;
  LPageManager->WriteSFMHeader(FHeader);
  if (FHeader.Count <= 0) {
    FHandle->EmptyFile(-1, dbstNone, 0);
  } else {
    Save(*FHandle->DataStream(), true);
    FHandle->WriteFile(-1, dbstNone, 0);
  }
  commit.Commit();
}

// The outer value of tInCycle is put back rather than null, so a cycle that runs inside another
// manager's cycle leaves the outer one marked.
template <class Change>
void TDVEDiskStoredFunctionManager::ChangeCycle(int32_t lockCode, Change&& change) {
  auto byteLock = LPageManager->HoldStoredFunctionManager(lockCode, kLockMessage);
  const TDVEDiskStoredFunctionManager* outer = std::exchange(tInCycle, this);
  {
    // This also covers a save that fails after SaveFunctions has set FNotLoaded to false.
    platform::TOnFailure onFailure([&] {
      tInCycle = outer;
      // The next use reads the list again from the file.
      FNotLoaded = true;
    });
    LoadFunctions(false, false);
    change();
    SaveFunctions();
  }
  tInCycle = outer;
  LPageManager->NoteRelease(byteLock.Unlock(), kLockName);
}

void TDVEDiskStoredFunctionManager::InternalCreateStoredFunction(TDVEStoredFunctionObject* storedFunction,
                                                                 const std::u16string& sqlScript) {
  ChangeCycle(12301, [&] { TDVEStoredFunctionManager::InternalCreateStoredFunction(storedFunction, sqlScript); });
}

void TDVEDiskStoredFunctionManager::InternalDropStoredFunction(const std::u16string& functionName) {
  ChangeCycle(12302, [&] { TDVEStoredFunctionManager::InternalDropStoredFunction(functionName); });
}

void TDVEDiskStoredFunctionManager::InternalAlterStoredFunction(TDVEBaseSession* session,
                                                                const std::u16string& functionName,
                                                                const std::u16string& newSQLScript) {
  ChangeCycle(12303,
              [&] { TDVEStoredFunctionManager::InternalAlterStoredFunction(session, functionName, newSQLScript); });
}

void TDVEDiskStoredFunctionManager::InternalAlterStoredFunctionRename(TDVEBaseSession* session,
                                                                      const std::u16string& functionName,
                                                                      const std::u16string& newFunctionName) {
  ChangeCycle(12304, [&] {
    TDVEStoredFunctionManager::InternalAlterStoredFunctionRename(session, functionName, newFunctionName);
  });
}

std::u16string TDVEDiskStoredFunctionManager::FindStoredFunction(const std::u16string& functionName) {
  LoadFunctions(true, true);
  return TDVEStoredFunctionManager::FindStoredFunction(functionName);
}

TDVEStoredFunctionObject* TDVEDiskStoredFunctionManager::GetStoredFunctionByName(const std::u16string& functionName,
                                                                                 TDVEBaseSession* session) {
  // Only an unloaded list is read here; a change by another connection is not looked for. Inside a
  // change cycle the list is already loaded, so no lock is asked for again.
  if (FNotLoaded) LoadFunctions(true, true);
  return TDVEStoredFunctionManager::GetStoredFunctionByName(functionName, session);
}

TDVEStoredFunctionHold TDVEDiskStoredFunctionManager::AcquireStoredFunction(const std::u16string& functionName,
                                                                            TDVEBaseSession* session) {
  const uint64_t serial = DVEStoredFunctionStatementSerial();
  // The first look-up of statement 42 swaps 42 in, sees an older serial and loads; the next one
  // finds 42 and skips the header. Inside this manager's own cycle no load may run, since it would
  // read the stored header over the one being changed.
  if (tInCycle != this && (FNotLoaded || FCheckedSerial.exchange(serial) != serial)) LoadFunctions(true, true);
  return TDVEStoredFunctionManager::AcquireStoredFunction(functionName, session);
}

void TDVEDiskStoredFunctionManager::GetStoredFunctions(TDVEWideStringList* functionNames,
                                                       TDVEWideStringList* sqlScripts, bool sortNamesByAlphabet) {
  LoadFunctions(true, true);
  TDVEStoredFunctionManager::GetStoredFunctions(functionNames, sqlScripts, sortNamesByAlphabet);
}

void TDVEDiskStoredFunctionManager::ExportStoredFunctionsToSQL(std::u16string& sql) {
  LoadFunctions(true, true);
  TDVEStoredFunctionManager::ExportStoredFunctionsToSQL(sql);
}

void TDVEDiskStoredFunctionManager::SaveCopy(TDVEMemoryStream& stream) {
  LoadFunctions(true, true);
  TDVEStoredFunctionManager::SaveCopy(stream);
}

void TDVEDiskStoredFunctionManager::InternalLoadCopy(platform::TStream& stream) {
  ChangeCycle(12305, [&] { TDVEStoredFunctionManager::InternalLoadCopy(stream); });
}

}  // namespace dve

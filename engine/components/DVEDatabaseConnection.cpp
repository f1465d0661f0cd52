// The database component's connection: binding to its session, opening and
// closing with the reference count, adopted and shared handles, the bound
// datasets, the calls that connect for their own duration, and the relays.
#include <exception>
#include <type_traits>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEFileReplacement.h"
#include "engine/components/DVELocalSession.h"
#include "engine/components/DVESessionList.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/db/DBError.h"
#include "platform/rtl/ExceptionHandler.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

// Runs call on the handle, connecting for the call (and closing again) when
// the component is disconnected.
template <class F>
auto ConnectedForCall(TDVEDatabase& db, F&& call) -> decltype(call(*db.Handle())) {
  // An open connection is used as it is and left open, and the reference count does not change.
  if (db.Connected()) return call(*db.Handle());
  db.Open();
  // Open can return without a handle when ConnectStep swallows a failure while the owner loads,
  // and the call below dereferences Handle().
  db.CheckConnected();  // an open that stayed quiet
  // Covers an exception out of the call. On the normal path Close runs explicitly, so an error it
  // raises reaches the caller.
  platform::TOnFailure onFailure([&] { db.Close(); });
  if constexpr (std::is_void_v<decltype(call(*db.Handle()))>) {
    call(*db.Handle());
    db.Close();
  } else {
    // The result is held by value before Close, because Close frees a handle this component owns
    // and the result must outlive it.
    auto result = call(*db.Handle());
    db.Close();
    return result;
  }
}

// While the owner loads, a step of the connect that fails leaves the database
// as the step left it, so that the form still loads; otherwise the error goes
// on. False when the step failed.
template <class Loading, class Step>
bool ConnectStep(const Loading& loading, Step&& step) {
  // Nothing is rolled back here: a step that must not leave half-done work has to clean up after
  // itself, as the connecting step in Open does. The loading state is asked only after the
  // failure.
  try {
    step();
    return true;
  } catch (...) {
    if (loading()) return false;
    throw;
  }
}

}  // namespace

// ---- session binding -------------------------------------------------------

void TDVEDatabase::BindSession(bool activate) {
  // With activate false only an existing session is joined, and when none has the name FSession
  // stays as it was. With activate true a missing session is opened, and the bound one is made
  // active.
  TDVESessionList* sessions = DVESessions();
  if (sessions == nullptr) throw EDVEException(20007, u"Database Engine is not initialized");
  TDVESession* session = sessions->FindSession(FSessionName);
  if (session == nullptr && activate) session = sessions->OpenSession(FSessionName);
  if (session != nullptr && session != FSession) {
    JoinSession(session);
    // A name that fails validation in the newly joined session is cleared, so the component does
    // not stay there under a name the session refused. The check runs only when the session
    // changes.
    platform::TOnFailure onFailure([&] { FDatabaseName.clear(); });
    ValidateName(FDatabaseName);
  }
  if (activate && FSession != nullptr) FSession->Open();
}

void TDVEDatabase::SetSessionName(const std::string& value) {
  // While loading, the name is only stored; Loaded binds once the streamed properties are in
  // place.
  if (HasState(platform::csLoading)) {
    FSessionName = value;
    return;
  }
  CheckClosed();
  if (value == FSessionName) return;
  FSessionName = value;
  if (!HasState(platform::csDestroying)) BindSession(false);
}

// Carries out what the setters put off during loading: SetConnected left its value in
// FStreamedConnected, SetSessionName left only the name. At design time an error is shown instead
// of thrown, so the form can still be edited.
void TDVEDatabase::Loaded() {
  TComponent::Loaded();
  try {
    if (FStreamedConnected)
      Open();
    else
      BindSession(false);
  } catch (...) {
    if (!HasState(platform::csDesigning)) throw;
    platform::HandleApplicationException(this);
  }
}

void TDVEDatabase::Notification(platform::TComponent* component, platform::TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != platform::opRemove || component == nullptr || component != FSession) return;
  // Close has to come before JoinSession(nullptr), because it uses FSession to send dbClose and to
  // find the components that adopted this handle. A default session keeps its name here and only
  // the binding is dropped.
  if (!FSession->IsDefault()) {
    DVECleanUpInDestructor([&] { Close(); });  // the session is being destroyed
    FSessionName.clear();
  }
  JoinSession(nullptr);
}

// ---- the handle --------------------------------------------------------------

std::unique_ptr<TDVEBaseSession> TDVEDatabase::CreateSessionHandle() const {
  // The handle is filled from the component's settings but not connected; Open adds ReadOnly and
  // Exclusive and then connects it.
  auto handle = std::make_unique<TDVELocalSession>();
  // In memory wins over temporary: with both flags set the handle gets InMemory true and Temporary
  // false, with FTemporary alone it gets false and true.
  handle->InMemory = FInMemory;
  handle->DatabaseName = FDatabaseName;
  handle->SessionName = FSessionName;
  // A temporary handle is never in memory.
  handle->Temporary = FTemporary && !FInMemory;
  if (handle->Temporary) handle->InMemory = false;
  // A database without a file of its own goes by its database name here.
  handle->DatabaseFileName = FInMemory || FTemporary ? FDatabaseName : FDatabaseFileNameAnsi;
  handle->DatabaseFileNameUnicode = FDatabaseFileNameUnicode;
  handle->LockParams = FLockParams->GetLockParams();
  handle->Options = FOptions->GetOptions();
  handle->CryptoParams = FCryptoParams->GetCryptoParams();
  handle->CaseInsensitive = FCaseInsensitive;
  // SetHandle later compares this manager with the session's handle to decide whether a handle may
  // be adopted.
  if (FSession != nullptr && FSession->Active()) handle->SessionComponentManager = FSession->Handle();
  return handle;
}

// Takes ownership and lets no exception out, so it can run from failure guards and from Close. A
// null handle is ignored.
void TDVEDatabase::FreeSessionHandle(std::unique_ptr<TDVEBaseSession> handle) noexcept {
  if (!handle) return;
  try {
    if (handle->GetConnected()) handle->SetConnected(false);
  } catch (...) {
    // A handle that cannot disconnect is freed all the same.
  }
  handle.reset();
}

bool TDVEDatabase::OwnerBeingCreated() const {
  return Owner() != nullptr && Owner()->HasState(platform::csLoading);
}

// Adopts a handle that someone else owns. Any present connection is closed first, and null does no
// more than that. FRefCount is not raised.
void TDVEDatabase::SetHandle(TDVEBaseSession* value) {
  if (Connected()) Close();
  if (value == nullptr) return;
  if (FDatabaseName.empty() && !FTemporary) platform::DatabaseError(u"Database name missing", this);
  BindSession(true);
  // BindSession(true) has to run first, since the comparison needs an active session's handle. A
  // handle made under another session is refused.
  if (FSession == nullptr || value->SessionComponentManager != FSession->Handle())
    platform::DatabaseError(u"Database handle owned by a different session", this);
  FHandle = value;
  // Marks the handle as borrowed, so Close drops it without freeing it.
  FAcquiredHandle = true;
  FSession->NotifyDatabaseEvent(dbOpen, this);
}

// ---- open and close ----------------------------------------------------------

void TDVEDatabase::SetConnected(bool value) {
  if (HasState(platform::csLoading)) {
    FStreamedConnected = value;
    return;
  }
  // Setting true twice does not raise the reference count, whereas calling Open twice does.
  if (value == Connected()) return;
  try {
    if (value)
      Open();
    else
      Close();
  } catch (...) {
    if (!HasState(platform::csDesigning)) throw;
    platform::HandleApplicationException(this);
  }
}

// Connects on the first call; a call on an open component only raises the count. A failed connect
// leaves the count unchanged.
void TDVEDatabase::Open() {
  if (!Connected()) {
    // Runs before the name check, so a handler can still supply the database name.
    if (BeforeConnect) BeforeConnect(this);
    if (FDatabaseName.empty() && !FTemporary) platform::DatabaseError(u"Database name missing", this);
    BindSession(true);
    TDVEBaseSession* shared =
        FHandleShared ? FSession->FindSharedSessionHandle(FDatabaseName, FInMemory, FTemporary) : nullptr;
    if (shared != nullptr) {
      // A shared handle belongs to another component, so it is neither connected here nor freed by
      // Close.
      FHandle = shared;
      FAcquiredHandle = true;
    } else {
      // Held through creating and connecting the handle and released before AfterConnect runs.
      TDVESessionLockGuard lock(*FSession);
      std::unique_ptr<TDVEBaseSession> handle;
      std::u16string cause;
      try {
        handle = CreateSessionHandle();
      } catch (const std::exception& e) {
        cause = platform::ExceptionMessage(e);
      }
      if (!handle) platform::DatabaseError(u"Database open error\r\n" + cause, this);
      // Both must be set before SetConnected(true), which opens the database with them.
      handle->ReadOnly = FReadOnly;
      handle->Exclusive = FExclusive;
      const auto loading = [this] { return OwnerBeingCreated(); };
      if (!ConnectStep(loading, [&] {
            // Frees the handle whether the error goes on or is swallowed. In the swallowed case
            // Open returns with no handle, no count and no AfterConnect.
            platform::TOnFailure freeHandle([&] { FreeSessionHandle(std::move(handle)); });
            handle->SetConnected(true);
          }))
        return;
      // From here the raw pointer owns the handle, and FAcquiredHandle false tells Close to free
      // it.
      FHandle = handle.release();
      FAcquiredHandle = false;
      // On an error the handle stays: the component counts as connected.
      if (!ConnectStep(loading, [&] {
            // Read back first, because the cleanup below depends on the mode the handle really has
            // after connecting: a read-only one must not delete files.
            FReadOnly = FHandle->ReadOnly;
            // What a compact, repair or restore of this file left when its
            // process died goes now.
            if (!FReadOnly && !FInMemory && !FTemporary && !SystemFileName().empty())
              DVERemoveDeadReplacements(SystemFileName());
            FOptions->SetOptions(FHandle->Options);
            FCryptoParams->SetCryptoParams(FHandle->CryptoParams);
            FSession->NotifyDatabaseEvent(dbOpen, this);
          }))
        return;
    }
    if (AfterConnect) AfterConnect(this);
  }
  std::lock_guard lock(FRefCountLock);
  ++FRefCount;
}

// Disconnects whatever the count is: after three calls to Open, one Close takes FRefCount from 3
// to 0.
void TDVEDatabase::Close() {
  if (!Connected()) return;
  if (BeforeDisconnect) BeforeDisconnect(this);
  if (FSession != nullptr) FSession->NotifyDatabaseEvent(dbClose, this);
  // Datasets are closed while the handle still exists.
  CloseDataSets();
  if (!FAcquiredHandle && FSession != nullptr && FSession->Active()) {
    // Components that adopted this handle must not keep it once it is freed.
    for (int32_t i = FSession->DatabaseCount(); i-- > 0;) {
      // Closing one component can shorten the list. If it falls from 5 to 3 while i is 4, index 3
      // is skipped and the loop goes on at 2.
      if (i >= FSession->DatabaseCount()) continue;
      TDVEDatabase* other = FSession->Databases(i);
      // The other component's flag is set, so its Close neither repeats this sweep nor frees the
      // handle.
      if (other != this && other->FAcquiredHandle && other->FHandle == FHandle) other->Close();
    }
  }
  TDVEBaseSession* handle = FHandle;
  const bool acquired = FAcquiredHandle;
  // The fields are cleared before the handle is freed, so code that runs meanwhile cannot reach it
  // through this component.
  FHandle = nullptr;
  FAcquiredHandle = false;
  if (!acquired) FreeSessionHandle(std::unique_ptr<TDVEBaseSession>(handle));
  {
    // The lock ends before AfterDisconnect, whose handler may call Open and take it again.
    std::lock_guard lock(FRefCountLock);
    FRefCount = 0;
  }
  if (AfterDisconnect) AfterDisconnect(this);
}

int32_t TDVEDatabase::ReadRefCount() {
  std::lock_guard lock(FRefCountLock);
  return FRefCount;
}

void TDVEDatabase::SetKeepConnection(bool value) {
  FKeepConnection = value;
  // Turning it off disconnects at once when no Open is counted; otherwise the connection stays.
  if (!value && ReadRefCount() == 0) Close();
}

// ---- bound datasets ----------------------------------------------------------

TDVESessionBoundDataSet* TDVEDatabase::GetDataSet(int32_t index) const {
  if (index < 0 || index >= DataSetCount()) return nullptr;
  return FDataSets[static_cast<size_t>(index)];
}

void TDVEDatabase::AddDataSet(TDVESessionBoundDataSet* dataSet) {
  // The pointer is not owned and duplicates are not checked. RemoveDataset takes out one entry, so
  // each add needs its own remove.
  FDataSets.push_back(dataSet);
}

void TDVEDatabase::RemoveDataset(TDVESessionBoundDataSet* dataSet) {
  for (auto it = FDataSets.begin(); it != FDataSets.end(); ++it) {
    if (*it == dataSet) {
      FDataSets.erase(it);
      return;
    }
  }
}

void TDVEDatabase::CloseDataSets() {
  // Going backwards, a dataset that removes itself while closing does not shift those still to be
  // visited.
  for (size_t i = FDataSets.size(); i-- > 0;) {
    if (i >= FDataSets.size()) continue;  // a closing dataset took others along
    FDataSets[i]->CloseDataSet();
  }
}

// ---- calls that connect for their duration -----------------------------------

void TDVEDatabase::GetTablesList(TDVEWideStringList* list) {
  if (list == nullptr) throw EDVEException(10877, u"Nil pointer occured");
  ConnectedForCall(*this, [&](TDVEBaseSession& handle) { handle.GetTablesList(*list); });
}

void TDVEDatabase::GetTablesList(platform::TStrings* list) {
  if (list == nullptr) throw EDVEException(11952, u"Nil pointer occured");
  // The names are gathered before the caller's list is touched, so a failed connect or read leaves
  // its contents alone.
  TDVEWideStringList names;
  GetTablesList(&names);
  platform::TStringsUpdate update(*list);
  list->Clear();
  for (int32_t i = 0; i < names.Count(); ++i) list->Add(names.GetStrings(i));
}

TDVETableInfoArray TDVEDatabase::GetTablesInfo(bool sortByTableName) {
  return ConnectedForCall(*this, [&](TDVEBaseSession& handle) { return handle.GetTablesInfo(sortByTableName); });
}

TDVETableState TDVEDatabase::GetTableState(const std::u16string& tableName) {
  return ConnectedForCall(*this, [&](TDVEBaseSession& handle) { return handle.GetTableState(tableName); });
}

bool TDVEDatabase::TableExists(const std::u16string& tableName) {
  if (tableName.empty()) return false;
  // Unlike ConnectedForCall, a failed open answers false here. An error from the lookup itself
  // still reaches the caller, after the connection is closed.
  if (!Connected()) {
    try {
      Open();
    } catch (const std::exception&) {
      return false;  // a database that cannot be reached holds no table
    }
    if (!Connected()) return false;
    platform::TOnFailure onFailure([&] { Close(); });
    const bool exists = FHandle->TableExists(tableName);
    Close();
    return exists;
  }
  return FHandle->TableExists(tableName);
}

void TDVEDatabase::SaveDatabaseToStream(TDVEStream& stream, TDVECompressionAlgorithm compressionAlgorithm,
                                        uint8_t compressionMode, int32_t blockSize) {
  ConnectedForCall(*this, [&](TDVEBaseSession& handle) {
    handle.SaveDatabaseToStream(stream, compressionAlgorithm, compressionMode, blockSize);
  });
}

std::u16string TDVEDatabase::ExportDatabaseToSQL(const TDVESQLExportChoices& choices) {
  return ConnectedForCall(*this, [&](TDVEBaseSession& handle) { return handle.ExportDatabaseToSQL(choices); });
}

// ---- relays ----------------------------------------------------------------

void TDVEDatabase::DoBeforeInsertRecord(TDVEDataSet* sender, const std::u16string& tableName,
                                        TDVEFieldValues fieldValues, bool& abort) {
  // Reset first, so without a handler the operation goes ahead whatever the caller passed in. The
  // update, delete and execute relays do the same.
  abort = false;
  if (BeforeInsertRecord) BeforeInsertRecord(sender, tableName, fieldValues, abort);
}

void TDVEDatabase::DoAfterInsertRecord(TDVEDataSet* sender, const std::u16string& tableName,
                                       TDVEFieldValues fieldValues) {
  if (AfterInsertRecord) AfterInsertRecord(sender, tableName, fieldValues);
}

void TDVEDatabase::DoBeforeUpdateRecord(TDVEDataSet* sender, const std::u16string& tableName,
                                        TDVEFieldValues oldFieldValues, TDVEFieldValues newFieldValues, bool& abort) {
  abort = false;
  if (BeforeUpdateRecord) BeforeUpdateRecord(sender, tableName, oldFieldValues, newFieldValues, abort);
}

void TDVEDatabase::DoAfterUpdateRecord(TDVEDataSet* sender, const std::u16string& tableName,
                                       TDVEFieldValues oldFieldValues, TDVEFieldValues newFieldValues) {
  if (AfterUpdateRecord) AfterUpdateRecord(sender, tableName, oldFieldValues, newFieldValues);
}

void TDVEDatabase::DoBeforeDeleteRecord(TDVEDataSet* sender, const std::u16string& tableName,
                                        TDVEFieldValues fieldValues, bool& abort) {
  abort = false;
  if (BeforeDeleteRecord) BeforeDeleteRecord(sender, tableName, fieldValues, abort);
}

void TDVEDatabase::DoAfterDeleteRecord(TDVEDataSet* sender, const std::u16string& tableName,
                                       TDVEFieldValues fieldValues) {
  if (AfterDeleteRecord) AfterDeleteRecord(sender, tableName, fieldValues);
}

void TDVEDatabase::DoBeforeExecuteSQL(TDVEQuery* sender, bool& abort) {
  abort = false;
  if (BeforeExecuteSQL) BeforeExecuteSQL(sender, abort);
}

void TDVEDatabase::DoAfterExecuteSQL(TDVEQuery* sender) {
  if (AfterExecuteSQL) AfterExecuteSQL(sender);
}

void TDVEDatabase::DoDatabaseProgress(TDVEDatabaseOperation operation, bool& abort, double progress) {
  // Here abort is not reset: without a handler it keeps the caller's value.
  if (OnProgress) OnProgress(this, progress, operation, abort);
}

}  // namespace dve

// The session components of the process and their list. The engine's start
// makes the list and the session "Default"; a session groups database
// components under its name, and the active sessions each hold a handle, one
// of which is the engine's current one.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/DVEBaseLinks.h"
#include "platform/rtl/Classes.h"

namespace dve {

class TDVEBaseSession;
class TDVEDatabase;
class TDVESession;
class TDVEWideStringList;

// TDVESessionComponentManager (engine/foundation/DVEBaseLinks.h) is a
// session's identity while it is active; it holds no data.

// Engine-wide state around the current session handle.
void InitializeEngine();
void FinalizeEngine();
bool DVEEngineInitialized();
// 20007 "Database Engine is not initialized" before InitializeEngine.
TDVESessionComponentManager* GetEngineSessionHandle();
void SetCurrentSessionHandle(TDVESessionComponentManager* handle);
TDVESessionComponentManager* NewSessionHandle();
void FreeSessionHandle(TDVESessionComponentManager* handle);

enum TDVEDatabaseEvent : uint8_t { dbOpen, dbClose, dbAdd, dbRemove };

// What a session and a database component need of a dataset component bound
// to them by name.
class TDVESessionBoundDataSet {
 public:
  virtual const std::string& SessionName() const = 0;
  // Through the dataset's property (its own checks apply).
  virtual void SetSessionName(const std::string& name) = 0;
  // Stored without the property's checks.
  virtual void StoreSessionName(const std::string& name) = 0;
  // Closes the dataset; one bound to a database leaves the database's list
  // of datasets as it closes.
  virtual void CloseDataSet() = 0;
  // The dataset's own property, as its database passes its setting on.
  virtual void SetCaseInsensitive(bool value) = 0;

 protected:
  ~TDVESessionBoundDataSet() = default;
};

// Every session component of the process; owns them. Thread-safe.
class TDVESessionList {
 public:
  TDVESessionList() = default;
  // Frees every session, from the last to the first.
  ~TDVESessionList();
  TDVESessionList(const TDVESessionList&) = delete;
  TDVESessionList& operator=(const TDVESessionList&) = delete;

  // The first session of an empty list becomes the default one.
  void AddSessionToList(TDVESession* session);
  void RemoveSessionFromList(TDVESession* session);
  int32_t Count();
  // Nil outside the list.
  TDVESession* GetSession(int32_t index);
  // The first session whose handle is the current one, or nil.
  TDVESession* CurrentSession();
  void SetCurrentSession(TDVESession* session);
  // An empty name gives the default session; otherwise the first session
  // whose name equals it without regard to case, or nil.
  TDVESession* FindSession(const std::string& sessionName);
  // 20002 "Invalid session name '%s'" when none is found.
  TDVESession* GetSessionByName(const std::string& sessionName);
  void GetSessionNames(platform::TStrings& list);
  // Finds or makes the session, then makes it active.
  TDVESession* OpenSession(const std::string& sessionName);

  // Runs work under the list's own lock, the one FindSession looks names up
  // under; re-entrant.
  template <class Work>
  void WithListLocked(Work&& work) {
    auto locked = FSessions.Lock();
    work();
  }
  // Shared by all session components; re-entrant.
  std::recursive_mutex& SessionsLock() { return FSessionsLock; }
  // The numbers taken by automatic session names; under SessionsLock.
  platform::TBits& SessionNumbers() { return FSessionNumbers; }

 private:
  platform::TThreadList<TDVESession> FSessions;
  platform::TBits FSessionNumbers;
  std::recursive_mutex FSessionsLock;
};

class TDVESession : public platform::TComponent {
 public:
  // Joins the session list, which owns it from then on (whatever the owner).
  explicit TDVESession(platform::TComponent* owner);
  ~TDVESession() override;
  const char* ClassName() const override { return "TDVESession"; }

  bool Active() const { return FHandle != nullptr; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  // Activates an inactive session and makes its handle the current one.
  TDVESessionComponentManager* Handle();
  void MakeSessionCurrent() { Handle(); }

  // ANSI text.
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& value);
  bool AutoSessionName() const { return FAutoSessionName; }
  void SetAutoSessionName(bool value);
  bool KeepConnections() const { return FKeepConnections; }
  void SetKeepConnections(bool value) { FKeepConnections = value; }
  // The first session put into the list.
  bool IsDefault() const { return FDefault; }
  int32_t SessionNumber() const { return FSessionNumber; }

  // Nested calls count; the outermost holds the sessions lock and makes the
  // session current. Readers and writers take the same lock.
  void LockSession(bool writeMode);
  void UnlockSession();

  void RegisterDatabase(TDVEDatabase* database);
  void UnregisterDatabase(TDVEDatabase* database);
  int32_t DatabaseCount();
  TDVEDatabase* Databases(int32_t index);
  void GetDatabaseNames(platform::TStrings& list);
  TDVEDatabase* LookupDatabase(const std::string& name, bool inMemory, platform::TComponent* owner, bool temporary);
  TDVEBaseSession* FindSharedSessionHandle(const std::string& name, bool inMemory, bool temporary);
  TDVEDatabase* OpenDatabase(const std::string& databaseName, bool inMemory, bool temporary);
  TDVEDatabase* OpenOrCreateDatabase(const std::string& name, bool inMemory, platform::TComponent* owner,
                                     bool temporary);
  void CloseDatabase(TDVEDatabase* database);
  void DropConnections();
  void GetTableNames(const std::string& databaseName, bool inMemory, bool temporary, platform::TStrings& list);
  // Leaves the list as it is.
  void GetTableNames(const std::string& /*databaseName*/, bool /*inMemory*/, bool /*temporary*/,
                     TDVEWideStringList& /*list*/) {}

  void NotifyDatabaseEvent(TDVEDatabaseEvent event, const void* param);
  // Raises the database error "Cannot perform this operation on an active
  // session".
  void EnsureSessionInactive();
  void PropagateSessionName();

  void SetName(const std::u16string& newName) override;

  std::function<void(TDVEDatabaseEvent event, const void* param)> OnDBNotify;
  platform::TNotifyEvent OnStartup;

 protected:
  void Loaded() override;
  void Notification(platform::TComponent* component, platform::TOperation operation) override;

 private:
  friend class TDVESessionList;
  void SwitchSessionActive(bool value);
  void ApplyAutoSessionName();
  static void CheckOwnerSessions(platform::TComponent* owner, bool allSessions, const TDVESession* self);

  TDVESessionList* FList;  // not owned
  TDVESessionComponentManager* FHandle = nullptr;
  std::vector<TDVEDatabase*> FDatabases;  // not owned
  // A temporary database this session made for temporary tables: kept
  // connected after its last user, so that the next statement's result
  // table does not make and free a database and its session handle again.
  TDVEDatabase* LResultDatabase = nullptr;
  bool FStreamedActive = false;
  bool FKeepConnections = true;
  bool FDefault = false;
  bool FAutoSessionName = false;
  bool FUpdatingAutoSessionName = false;
  std::string FSessionName;
  int32_t FSessionNumber = -1;
  int32_t FLockCount = 0;
};

// Holds a session's lock (for writing) for one scope.
class TDVESessionLockGuard {
 public:
  explicit TDVESessionLockGuard(TDVESession& session) : LSession(session) { LSession.LockSession(true); }
  ~TDVESessionLockGuard() { LSession.UnlockSession(); }
  TDVESessionLockGuard(const TDVESessionLockGuard&) = delete;
  TDVESessionLockGuard& operator=(const TDVESessionLockGuard&) = delete;

 private:
  TDVESession& LSession;
};

// Each is nil before the engine starts and after it stops.
TDVESessionList* DVESessions();
// Owned by the session list.
TDVESession* DVEDefaultSession();

}  // namespace dve

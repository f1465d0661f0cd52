#include "engine/components/DVESessionList.h"

#include <memory>
#include <string>

#include "engine/components/DVEDatabase.h"
#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEMain.h"
#include "platform/db/DBError.h"
#include "platform/os/Threads.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

std::mutex gHandleLock;
bool gEngineInitialized = false;
// Made by InitializeEngine; the default session's handle.
TDVESessionComponentManager* gEngineHandle = nullptr;
TDVESessionComponentManager* gCurrentHandle = nullptr;

std::unique_ptr<TDVESessionList> gSessions;
TDVESession* gDefaultSession = nullptr;

bool SameAnsiText(const std::string& a, const std::string& b) {
  return platform::SameAnsiTextIgnoringCase(a, b);
}

bool Matches(TDVEDatabase* db, const std::string& name, bool inMemory, bool temporary) {
  return SameAnsiText(db->DatabaseName(), name) && db->Temporary() == temporary && db->InMemory() == inMemory;
}

// The list made at start-up with the default session; registered after the
// main unit so that the built-in databases come first and outlive the
// sessions.
void StartSessions() {
  // The call also links the main unit into every program that has sessions.
  [[maybe_unused]] const bool builtInFirst = DVEMemoryDatabase() != nullptr;
  DVE_ASSERT(builtInFirst);
  gSessions = std::make_unique<TDVESessionList>();
  gDefaultSession = new TDVESession(nullptr);  // the list owns it
  gDefaultSession->SetSessionName("Default");
}

void StopSessions() {
  gDefaultSession = nullptr;
  gSessions.reset();
}

const TDVEUnitRegistration kUnit(uoMain + 10, "DVESession", &StartSessions, &StopSessions);

// The list a new session joins; sessions need the started engine.
TDVESessionList& ListForNewSession() {
  if (!gSessions) throw EDVEException(20007, u"Database Engine is not initialized");
  return *gSessions;
}

class TSessionsLockGuard {
 public:
  explicit TSessionsLockGuard(TDVESession& session) : LSession(session) { LSession.LockSession(false); }
  ~TSessionsLockGuard() { LSession.UnlockSession(); }
  TSessionsLockGuard(const TSessionsLockGuard&) = delete;
  TSessionsLockGuard& operator=(const TSessionsLockGuard&) = delete;

 private:
  TDVESession& LSession;
};

}  // namespace

// ---- engine-wide -----------------------------------------------------------

void InitializeEngine() {
  std::lock_guard lock(gHandleLock);
  if (gEngineInitialized) return;
  gEngineInitialized = true;
  gEngineHandle = new TDVESessionComponentManager;
  gCurrentHandle = gEngineHandle;
}

void FinalizeEngine() {
  std::lock_guard lock(gHandleLock);
  if (!gEngineInitialized) return;
  gEngineInitialized = false;
  // Only the handle made above: another session's handle stays its own.
  delete gEngineHandle;
  gEngineHandle = nullptr;
  gCurrentHandle = nullptr;
}

bool DVEEngineInitialized() {
  std::lock_guard lock(gHandleLock);
  return gEngineInitialized;
}

TDVESessionComponentManager* GetEngineSessionHandle() {
  std::lock_guard lock(gHandleLock);
  if (!gEngineInitialized) throw EDVEException(20007, u"Database Engine is not initialized");
  return gCurrentHandle;
}

void SetCurrentSessionHandle(TDVESessionComponentManager* handle) {
  std::lock_guard lock(gHandleLock);
  gCurrentHandle = handle;
}

TDVESessionComponentManager* NewSessionHandle() {
  return new TDVESessionComponentManager;
}

void FreeSessionHandle(TDVESessionComponentManager* handle) {
  delete handle;
}

TDVESessionList* DVESessions() {
  return gSessions.get();
}

TDVESession* DVEDefaultSession() {
  return gDefaultSession;
}

// ---- TDVESessionList -------------------------------------------------------

TDVESessionList::~TDVESessionList() {
  // Not under the list's lock while a session goes: its switch-off takes the
  // sessions lock, which is always taken before the list's.
  for (;;) {
    TDVESession* last = nullptr;
    {
      auto locked = FSessions.Lock();
      if (locked->empty()) break;
      last = locked->back();
    }
    delete last;
    FSessions.Remove(last);  // when its destructor did not
  }
}

void TDVESessionList::AddSessionToList(TDVESession* session) {
  auto locked = FSessions.Lock();
  if (locked->empty()) session->FDefault = true;
  locked->push_back(session);
}

void TDVESessionList::RemoveSessionFromList(TDVESession* session) {
  FSessions.Remove(session);
}

int32_t TDVESessionList::Count() {
  auto locked = FSessions.Lock();
  return static_cast<int32_t>(locked->size());
}

TDVESession* TDVESessionList::GetSession(int32_t index) {
  auto locked = FSessions.Lock();
  if (index < 0 || index >= static_cast<int32_t>(locked->size())) return nullptr;
  return (*locked.operator->())[static_cast<size_t>(index)];
}

TDVESession* TDVESessionList::CurrentSession() {
  TDVESessionComponentManager* current = nullptr;
  {
    std::lock_guard lock(gHandleLock);
    current = gCurrentHandle;
  }
  if (current == nullptr) return nullptr;
  auto locked = FSessions.Lock();
  for (TDVESession* s : locked.Items())
    if (s->FHandle == current) return s;
  return nullptr;
}

void TDVESessionList::SetCurrentSession(TDVESession* session) {
  SetCurrentSessionHandle(session->Handle());
}

TDVESession* TDVESessionList::FindSession(const std::string& sessionName) {
  auto locked = FSessions.Lock();
  if (sessionName.empty()) {
    for (TDVESession* s : locked.Items())
      if (s->FDefault) return s;
    return nullptr;
  }
  for (TDVESession* s : locked.Items())
    if (SameAnsiText(s->FSessionName, sessionName)) return s;
  return nullptr;
}

TDVESession* TDVESessionList::GetSessionByName(const std::string& sessionName) {
  TDVESession* session = FindSession(sessionName);
  if (session == nullptr) throw EDVEException(20002, u"Invalid session name '%s'", {platform::AnsiToWide(sessionName)});
  return session;
}

void TDVESessionList::GetSessionNames(platform::TStrings& list) {
  platform::TStringsUpdate update(list);
  list.Clear();
  auto locked = FSessions.Lock();
  for (TDVESession* s : locked.Items()) list.Add(platform::AnsiToWide(s->FSessionName));
}

TDVESession* TDVESessionList::OpenSession(const std::string& sessionName) {
  TDVESession* session = FindSession(sessionName);
  if (session == nullptr) {
    auto made = std::make_unique<TDVESession>(nullptr);
    made->SetSessionName(sessionName);
    session = made.release();  // the list owns it
  }
  session->SetActive(true);
  return session;
}

// ---- TDVESession -----------------------------------------------------------

namespace {

platform::TComponent* CheckedOwner(platform::TComponent* owner) {
  // Checked before the session joins the owner.
  for (int32_t i = 0; owner != nullptr && i < owner->ComponentCount(); ++i) {
    auto* other = dynamic_cast<TDVESession*>(owner->Components(i));
    if (other != nullptr && other->AutoSessionName())
      platform::DatabaseErrorFmt(
          u"Cannot add a session to the form or data-module while session '%s' has AutoSessionName enabled",
          {other->Name()}, other);
  }
  return owner;
}

}  // namespace

TDVESession::TDVESession(platform::TComponent* owner) : TComponent(CheckedOwner(owner)), FList(&ListForNewSession()) {
  FList->AddSessionToList(this);
}

TDVESession::~TDVESession() {
  Destroying();
  try {
    SetActive(false);
  } catch (...) {
    // A destructor must not throw; the handle is released below.
  }
  if (FHandle != nullptr) {
    if (!FDefault) FreeSessionHandle(FHandle);
    FHandle = nullptr;
  }
  if (FSessionNumber >= 0 && FAutoSessionName) {
    std::lock_guard lock(FList->SessionsLock());
    if (FSessionNumber < FList->SessionNumbers().Size()) FList->SessionNumbers().SetBits(FSessionNumber, false);
  }
  FList->RemoveSessionFromList(this);
  // The temporary databases it made go with it; the others only leave it.
  DestroyComponents();
  for (TDVEDatabase* db : std::vector<TDVEDatabase*>(FDatabases)) db->Notification(this, platform::opRemove);
}

void TDVESession::SetActive(bool value) {
  if (HasState(platform::csLoading)) {
    FStreamedActive = value;
    return;
  }
  if (value != Active()) SwitchSessionActive(value);
}

void TDVESession::SwitchSessionActive(bool value) {
  TDVESessionList* list = FList;
  std::lock_guard lock(list->SessionsLock());
  if (value) {
    if (OnStartup) OnStartup(this);
    if (FSessionName.empty()) platform::DatabaseError(u"Session name missing", this);
    if (!FDefault) {
      TDVESession* def = list->FindSession("");
      if (def != nullptr && def != this) def->SetActive(true);
      FHandle = NewSessionHandle();
    } else {
      InitializeEngine();
      FHandle = GetEngineSessionHandle();
    }
    return;
  }
  SetCurrentSessionHandle(FHandle);
  for (size_t i = FDatabases.size(); i-- > 0;) {
    if (i >= FDatabases.size()) continue;  // a freed one took others along
    TDVEDatabase* db = FDatabases[i];
    if (db->Temporary() && db->Owner() == this)
      delete db;  // leaves the list itself
    else
      db->Close();
  }
  if (FDefault) {
    FinalizeEngine();
  } else {
    FreeSessionHandle(FHandle);
    TDVESession* def = list->FindSession("");
    SetCurrentSessionHandle(def != nullptr && def != this ? def->FHandle : nullptr);
  }
  FHandle = nullptr;
}

TDVESessionComponentManager* TDVESession::Handle() {
  // Activated here, the session becomes the current one too.
  if (FHandle == nullptr) SwitchSessionActive(true);
  SetCurrentSessionHandle(FHandle);
  return FHandle;
}

void TDVESession::SetSessionName(const std::string& value) {
  if (FAutoSessionName && !FUpdatingAutoSessionName)
    platform::DatabaseError(u"Cannot modify SessionName while AutoSessionName is enabled", this);
  EnsureSessionInactive();
  // Sessions of other threads are named and looked up meanwhile: the check
  // and the new name under one hold of the list's lock.
  FList->WithListLocked([&] {
    if (!value.empty()) {
      TDVESession* other = FList->FindSession(value);
      if (other != nullptr && other != this)
        platform::DatabaseErrorFmt(u"Duplicate session name '%s'", {platform::AnsiToWide(value)}, this);
    }
    FSessionName = value;
  });
}

void TDVESession::SetAutoSessionName(bool value) {
  if (value == FAutoSessionName) return;
  TDVESessionList& list = *FList;
  if (value) {
    EnsureSessionInactive();
    CheckOwnerSessions(Owner(), true, this);
    const int32_t oldNumber = FSessionNumber;
    const std::string oldName = FSessionName;
    {
      std::lock_guard lock(list.SessionsLock());
      FSessionNumber = list.SessionNumbers().OpenBit();
      list.SessionNumbers().SetBits(FSessionNumber, true);
    }
    platform::TOnFailure onFailure([&] {
      std::lock_guard lock(list.SessionsLock());
      list.SessionNumbers().SetBits(FSessionNumber, false);
      FSessionNumber = oldNumber;
      list.WithListLocked([&] { FSessionName = oldName; });
    });
    ApplyAutoSessionName();
  } else if (FSessionNumber >= 0) {
    std::lock_guard lock(list.SessionsLock());
    if (FSessionNumber < list.SessionNumbers().Size()) list.SessionNumbers().SetBits(FSessionNumber, false);
  }
  FAutoSessionName = value;
}

void TDVESession::ApplyAutoSessionName() {
  FUpdatingAutoSessionName = true;
  {
    platform::TOnFailure onFailure([&] { FUpdatingAutoSessionName = false; });
    SetSessionName(platform::WideToAnsi(platform::Format(u"%s_%d", {Name(), FSessionNumber + 1})));
  }
  FUpdatingAutoSessionName = false;
  PropagateSessionName();
}

void TDVESession::CheckOwnerSessions(platform::TComponent* owner, bool allSessions, const TDVESession* self) {
  for (int32_t i = 0; owner != nullptr && i < owner->ComponentCount(); ++i) {
    auto* other = dynamic_cast<TDVESession*>(owner->Components(i));
    if (other == nullptr || other == self) continue;
    if (allSessions)
      platform::DatabaseError(
          u"Cannot enable AutoSessionName property with more than one session on a form or "
          u"data-module",
          self);
    if (other->AutoSessionName())
      platform::DatabaseErrorFmt(
          u"Cannot add a session to the form or data-module while session '%s' has AutoSessionName enabled",
          {other->Name()}, self);
  }
}

void TDVESession::EnsureSessionInactive() {
  if (Active()) platform::DatabaseError(u"Cannot perform this operation on an active session", this);
}

void TDVESession::PropagateSessionName() {
  platform::TComponent* owner = Owner();
  if (owner == nullptr) return;
  for (int32_t i = 0; i < owner->ComponentCount(); ++i) {
    platform::TComponent* c = owner->Components(i);
    if (auto* ds = dynamic_cast<TDVESessionBoundDataSet*>(c)) {
      if (!SameAnsiText(ds->SessionName(), FSessionName)) ds->SetSessionName(FSessionName);
    } else if (auto* db = dynamic_cast<TDVEDatabase*>(c)) {
      if (!SameAnsiText(db->SessionName(), FSessionName)) db->StoreSessionName(FSessionName);
    }
  }
}

void TDVESession::SetName(const std::u16string& newName) {
  TComponent::SetName(newName);
  if (FAutoSessionName) ApplyAutoSessionName();
}

void TDVESession::Loaded() {
  TComponent::Loaded();
  if (FAutoSessionName) PropagateSessionName();
  if (FStreamedActive) SetActive(true);
}

void TDVESession::Notification(platform::TComponent* component, platform::TOperation operation) {
  TComponent::Notification(component, operation);
  if (!FAutoSessionName || operation != platform::opInsert || component == this) return;
  if (component->Owner() != Owner()) return;
  if (auto* ds = dynamic_cast<TDVESessionBoundDataSet*>(component))
    ds->StoreSessionName(FSessionName);
  else if (auto* db = dynamic_cast<TDVEDatabase*>(component))
    db->SetSession(this);
}

void TDVESession::LockSession(bool /*writeMode*/) {
  // The count is the lock holder's: threads sharing a session (the default
  // one holds every thread's temporary tables) wait for the lock before they
  // look at it, so that none takes another's hold for its own.
  FList->SessionsLock().lock();
  if (FLockCount++ > 0) return;
  platform::TOnFailure onFailure([&] { UnlockSession(); });
  MakeSessionCurrent();
}

void TDVESession::UnlockSession() {
  if (FLockCount <= 0) return;
  --FLockCount;
  FList->SessionsLock().unlock();
}

void TDVESession::RegisterDatabase(TDVEDatabase* database) {
  {
    // Every database starts in the default session, whatever thread makes
    // it: its lists change only under the sessions lock.
    TSessionsLockGuard guard(*this);
    FDatabases.push_back(database);
    database->FreeNotification(this);
  }
  NotifyDatabaseEvent(dbAdd, database);
}

void TDVESession::UnregisterDatabase(TDVEDatabase* database) {
  {
    // Without LockSession: leaving must not activate the session.
    std::lock_guard lock(FList->SessionsLock());
    std::erase(FDatabases, database);
    database->RemoveFreeNotification(this);
    if (LResultDatabase == database) LResultDatabase = nullptr;
  }
  NotifyDatabaseEvent(dbRemove, database);
}

int32_t TDVESession::DatabaseCount() {
  TSessionsLockGuard guard(*this);
  return static_cast<int32_t>(FDatabases.size());
}

TDVEDatabase* TDVESession::Databases(int32_t index) {
  TSessionsLockGuard guard(*this);
  if (index < 0 || index >= static_cast<int32_t>(FDatabases.size()))
    throw platform::EListError("List index out of bounds (" + std::to_string(index) + ")");
  return FDatabases[static_cast<size_t>(index)];
}

void TDVESession::GetDatabaseNames(platform::TStrings& list) {
  platform::TStringList names;
  names.SetSorted(true);
  names.SetDuplicates(platform::dupIgnore);
  {
    TSessionsLockGuard guard(*this);
    for (TDVEDatabase* db : FDatabases) names.Add(platform::AnsiToWide(db->DatabaseName()));
  }
  list.Assign(&names);
}

TDVEDatabase* TDVESession::LookupDatabase(const std::string& name, bool inMemory, platform::TComponent* owner,
                                          bool temporary) {
  TSessionsLockGuard guard(*this);
  if (owner != nullptr) {
    for (TDVEDatabase* db : FDatabases)
      if (db->Owner() == owner && db->HandleShared() && Matches(db, name, inMemory, temporary)) return db;
  }
  for (TDVEDatabase* db : FDatabases)
    if (Matches(db, name, inMemory, temporary)) return db;
  return nullptr;
}

TDVEBaseSession* TDVESession::FindSharedSessionHandle(const std::string& name, bool inMemory, bool temporary) {
  TSessionsLockGuard guard(*this);
  for (TDVEDatabase* db : FDatabases)
    if (db->Handle() != nullptr && db->HandleShared() && Matches(db, name, inMemory, temporary)) return db->Handle();
  return nullptr;
}

TDVEDatabase* TDVESession::OpenDatabase(const std::string& databaseName, bool inMemory, bool temporary) {
  return OpenOrCreateDatabase(databaseName, inMemory, nullptr, temporary);
}

TDVEDatabase* TDVESession::OpenOrCreateDatabase(const std::string& name, bool inMemory, platform::TComponent* owner,
                                                bool temporary) {
  // A database made here is this session's component: threads sharing the
  // session (the default one makes every thread's temporary tables'
  // database) change its list of components one at a time.
  std::lock_guard components(FList->SessionsLock());
  TDVEDatabase* db = LookupDatabase(name, inMemory, owner, temporary);
  std::unique_ptr<TDVEDatabase> made;
  if (db == nullptr) {
    made = std::make_unique<TDVEDatabase>(this);  // joins this session
    db = made.get();
    db->SetSkipDatabaseNameCheck(true);
    db->SetTemporary(temporary);
    db->SetInMemory(inMemory);
    db->SetDatabaseName(name);
    db->SetSkipDatabaseNameCheck(false);
    if (FindDatabaseData(true, false, name, {}) != nullptr || SameAnsiText(name, "MEMORY")) db->SetInMemory(true);
    db->SetKeepConnection(false);
    // Only the temporary tables' database of this thread (TDVETable names it
    // by the thread), and one: only its thread may free it.
    if (temporary && !db->InMemory() && name == "TEMP_" + std::to_string(platform::CurrentThreadId())) {
      std::lock_guard lock(FList->SessionsLock());
      if (LResultDatabase == nullptr) LResultDatabase = db;
    }
  }
  // Only an in-memory or temporary database is made by opening it.
  const bool noFile = db->DatabaseFileNameAnsi().empty() && db->DatabaseFileNameUnicode().empty();
  try {
    if (!noFile && !db->Exists()) return nullptr;  // a component made here goes with made
    db->Open();
  } catch (const std::exception&) {
    return nullptr;  // a database that cannot be opened is reported as none
  }
  made.release();  // owned by this session as a component
  return db;
}

void TDVESession::CloseDatabase(TDVEDatabase* database) {
  if (database == nullptr) return;
  bool stays = false;
  {
    std::lock_guard lock(database->RefCountLock());
    int32_t& count = database->RefCount();
    count = count < 1 ? 0 : count - 1;
    stays = count > 0 || database->KeepConnection();
  }
  if (stays) return;
  // The result tables' database stays for the next statement, connected;
  // the session's deactivation or DropConnections frees it.
  {
    std::lock_guard lock(FList->SessionsLock());
    if (database == LResultDatabase && database->Connected() && !HasState(platform::csDestroying)) return;
  }
  if (!database->Temporary()) {
    database->Close();
  } else if (!HasState(platform::csDestroying)) {
    std::lock_guard components(FList->SessionsLock());
    delete database;
  }
}

void TDVESession::DropConnections() {
  TSessionsLockGuard guard(*this);
  for (size_t i = FDatabases.size(); i-- > 0;) {
    if (i >= FDatabases.size()) continue;
    TDVEDatabase* db = FDatabases[i];
    int32_t count = 0;
    {
      std::lock_guard lock(db->RefCountLock());
      count = db->RefCount();
    }
    if (db->Temporary() && count == 0) delete db;  // leaves the list itself
  }
}

void TDVESession::GetTableNames(const std::string& databaseName, bool inMemory, bool temporary,
                                platform::TStrings& list) {
  TDVEWideStringList names;
  platform::TStringsUpdate update(list);
  list.Clear();
  try {
    TDVEDatabase* db = OpenDatabase(databaseName, inMemory, temporary);
    if (db != nullptr) {
      platform::TScopeExit back([&] { CloseDatabase(db); });
      if (db->Handle() != nullptr) {
        db->Handle()->GetTablesList(names);
        for (int32_t i = 0; i < names.Count(); ++i) list.Add(names.GetStrings(i));
      }
    }
  } catch (...) {
    if (!HasState(platform::csDesigning)) throw;
    // In a designer the list stays as far as it was filled.
  }
}

void TDVESession::NotifyDatabaseEvent(TDVEDatabaseEvent event, const void* param) {
  if (OnDBNotify) OnDBNotify(event, param);
}

}  // namespace dve

// Finding, making, attaching, connecting and releasing the database object.
#include <mutex>

#include "engine/components/DVELocalSession.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/DVEMemEngine.h"
#include "engine/storage/DVETransaction.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {
constexpr char16_t kNilPointer[] = u"Nil pointer occured";
}  // namespace

TDVELocalSession::TDVELocalSession() {
  LockParams.RetryCount = 1;
  SessionVariables = std::make_unique<TDVESQLParams>();
}

// The transaction is ended separately because SetConnected(false) returns at once for a session
// that is already detached, for example after CloseLocalSessionWithoutDatabase.
TDVELocalSession::~TDVELocalSession() {
  EndTransactionQuietly();
  DVECleanUpInDestructor([this] { SetConnected(false); });
}

// ---- The database object ----

TDVEDatabaseData* TDVELocalSession::FindSessionDatabaseData() {
  // The list's lock must be re-entrant: callers such as FindOrCreateSessionDatabaseData already
  // hold it on this thread when they get here.
  std::lock_guard lock(DVEDatabaseDataList());
  // Temporary is tested first, so it wins when InMemory is set as well.
  if (Temporary) return FindDatabaseData(false, true, "TEMP", {});
  if (InMemory) return FindDatabaseData(true, false, DatabaseName, {});
  return FindDatabaseData(false, false, DatabaseFileName, DatabaseFileNameUnicode);
}

TDVEDatabaseData* TDVELocalSession::CreateSessionDatabaseData() {
  TDVEDatabaseDataList& list = DVEDatabaseDataList();
  std::lock_guard lock(list);
  // The database component puts an in-memory database's name into the file
  // name.
  if (InMemory) return list.Add(std::make_unique<TDVEMemoryDatabaseData>(DatabaseFileName));
  // Settings are applied before the list takes ownership. They come from the session that makes
  // the object; a session that merely finds it later does not pass its own settings through here.
  auto disk = std::make_unique<TDVEDiskDatabaseData>(DatabaseFileName, DatabaseFileNameUnicode);
  disk->SetOptions(Options);
  disk->SetCryptoParams(CryptoParams);
  disk->SetLockParams(LockParams);
  return list.Add(std::move(disk));
}

TDVEDatabaseData* TDVELocalSession::FindOrCreateSessionDatabaseData() {
  // One lock spans the search and the creation; otherwise two threads could both find nothing and
  // each add an object for the same database.
  std::lock_guard lock(DVEDatabaseDataList());
  TDVEDatabaseData* found = FindSessionDatabaseData();
  return found ? found : CreateSessionDatabaseData();
}

TDVEDatabaseData& TDVELocalSession::Attached(int32_t code) {
  if (!FDatabaseData) throw EDVEException(code, kNilPointer);
  return *FDatabaseData;
}

// The attachment outlasts the call, so GetConnected returns true afterwards although
// ConnectSession was not run here.
TDVEDatabaseData& TDVELocalSession::AttachDatabaseData() {
  std::lock_guard lock(DVEDatabaseDataList());
  if (!FDatabaseData) {
    FDatabaseData = FindOrCreateSessionDatabaseData();
    // Not a connection, but the object must outlive the sessions that are.
    FDatabaseData->AttachSession(*this);
  }
  return *FDatabaseData;
}

template <class Work>
auto TDVELocalSession::Borrow(Work&& work) {
  TDVEDatabaseDataList& list = DVEDatabaseDataList();
  // Held until the work and the release are both done, so no other thread can find an object made
  // for this call before it is freed again.
  std::lock_guard lock(list);
  // An attached session returns before the release guard exists and therefore stays attached.
  if (FDatabaseData) return work(*FDatabaseData);
  TDVEDatabaseData* found = FindSessionDatabaseData();
  // Decides who frees the object. If another session has the database open, found is set and only
  // this session's pointer is cleared at the end; if nobody has, the object is made here and
  // removed from the list again.
  const bool createdHere = !found;
  // The pointer is set for the duration of the work, so the session looks attached to code that is
  // handed the session.
  FDatabaseData = found ? found : CreateSessionDatabaseData();
  // Let go of the object also when the call raises.
  platform::TScopeExit release([&session = *this, &list = list, createdHere = createdHere] {
    TDVEDatabaseData* d = session.FDatabaseData;
    session.FDatabaseData = nullptr;
    if (createdHere) DVECleanUpInDestructor([&] { list.Free(d); });
  });
  return work(*FDatabaseData);
}

// ---- Connecting ----

bool TDVELocalSession::GetConnected() {
  return FDatabaseData != nullptr;
}

void TDVELocalSession::SetConnected(bool value) {
  TDVEDatabaseDataList& list = DVEDatabaseDataList();
  std::lock_guard lock(list);
  // Connecting twice or disconnecting twice does nothing; everything below can rely on a real
  // change of state.
  if (value == GetConnected()) return;
  if (value) {
    FTransaction.reset();
    FDatabaseData = FindOrCreateSessionDatabaseData();
    {
      platform::TOnFailure onFailure([&] {
        // The pointer is cleared first, so a failed connect leaves the session detached and a
        // later attempt starts from the search again.
        TDVEDatabaseData* d = FDatabaseData;
        FDatabaseData = nullptr;
        DVECleanUpAfterError([d] { d->FreeIfNoSessionsConnected(); });
      });
      FDatabaseData->ConnectSession(*this);
    }
    return;
  }
  // Ended while the session still has its database object, before the pointer is cleared below.
  EndTransactionQuietly();
  TDVEDatabaseData* d = FDatabaseData;
  // Cleared before the calls that can raise, so the session already counts as disconnected if one
  // does, and the destructor will not try again.
  FDatabaseData = nullptr;
  d->DisconnectSession(*this);
  d->DetachSession(*this);
  // Must stay last, since d may be gone once this returns.
  d->FreeIfNoSessionsConnected();
}

// Skips DisconnectSession and leaves any transaction to the destructor, whose SetConnected(false)
// then finds nothing to do.
void TDVELocalSession::CloseLocalSessionWithoutDatabase() {
  if (FDatabaseData) FDatabaseData->DetachSession(*this);
  FDatabaseData = nullptr;
}

bool TDVELocalSession::GetDatabaseExists() {
  // An in-memory database has no file, so it exists only as an object in the list. For the others
  // the Unicode name decides alone when it is set: if that file is missing the answer is false,
  // even if DatabaseFileName names an existing one.
  if (InMemory) return FindSessionDatabaseData() != nullptr;
  if (!DatabaseFileNameUnicode.empty()) return DVEFileExistsUnicode(DatabaseFileNameUnicode);
  if (!DatabaseFileName.empty()) return DVEFileExistsAnsi(DatabaseFileName);
  return false;
}

void TDVELocalSession::CreateDatabase() {
  TDVEDatabaseDataList& list = DVEDatabaseDataList();
  std::lock_guard lock(list);
  // Checked under the same lock as the creation below, so no other session can open the database
  // in between.
  if (FindSessionDatabaseData()) throw EDVEException(20092, u"Cannot create database. Database is already open");
  FDatabaseData = CreateSessionDatabaseData();
  TDVEDatabaseData* d = FDatabaseData;
  {
    platform::TOnFailure onFailure([&] {
      FDatabaseData = nullptr;
      DVECleanUpAfterError([d] { d->FreeIfNoSessionsConnected(); });
    });
    // The session is attached only while the database is being created; ConnectSession is not
    // called here, and using the new database takes a separate SetConnected(true).
    d->CreateDatabase(*this);
  }
  FDatabaseData = nullptr;
  d->FreeIfNoSessionsConnected();
}

// ---- Attaching ----

double TDVELocalSession::GetFormatVersion() {
  // Taken here as well because AttachDatabaseData gives up its own hold on return; this one also
  // covers the query.
  std::lock_guard lock(DVEDatabaseDataList());
  return AttachDatabaseData().GetFormatVersion(*this);
}

int32_t TDVELocalSession::GetTotalPageCount() {
  std::lock_guard lock(DVEDatabaseDataList());
  return AttachDatabaseData().GetTotalPageCount(*this);
}

int32_t TDVELocalSession::GetFreePageCount() {
  std::lock_guard lock(DVEDatabaseDataList());
  return AttachDatabaseData().GetFreePageCount(*this);
}

bool TDVELocalSession::TableExists(const std::u16string& tableName) {
  // Attached or not, the object the names denote.
  std::lock_guard lock(DVEDatabaseDataList());
  // Searches by the current names even when attached. If the session was attached under one file
  // name and DatabaseFileName has since changed, d differs from FDatabaseData and the session
  // moves over to the new object. A detached session takes the same branch, with nothing to detach
  // from.
  TDVEDatabaseData* d = FindOrCreateSessionDatabaseData();
  if (d != FDatabaseData) {
    if (FDatabaseData) FDatabaseData->DetachSession(*this);
    d->AttachSession(*this);
    FDatabaseData = d;
  }
  return FDatabaseData->TableExists(*this, tableName);
}

void TDVELocalSession::LoadDatabaseFromStream(TDVEStream& stream) {
  // The list lock is held only while attaching, not during the stream transfer, so a long load
  // does not keep other sessions from the list through this call.
  AttachDatabaseData().LoadDatabaseFromStream(*this, stream);
}

void TDVELocalSession::SaveDatabaseToStream(TDVEStream& stream, TDVECompressionAlgorithm compressionAlgorithm,
                                            uint8_t compressionMode, int32_t blockSize) {
  AttachDatabaseData().SaveDatabaseToStream(*this, stream, compressionAlgorithm, compressionMode, blockSize);
}

// ---- Borrowing ----

bool TDVELocalSession::IsDatabaseEncrypted() {
  // Works on a detached session too, and leaves it detached, unlike the attaching operations
  // above.
  return Borrow([this](TDVEDatabaseData& d) { return d.IsDatabaseEncrypted(*this); });
}

bool TDVELocalSession::IsDatabaseEncryptedByPassword() {
  return Borrow([this](TDVEDatabaseData& d) { return d.IsDatabaseEncryptedByPassword(*this); });
}

bool TDVELocalSession::IsCryptoParamsValid() {
  return Borrow([this](TDVEDatabaseData& d) { return d.IsCryptoParamsValid(*this); });
}

bool TDVELocalSession::IsVivadozudDatabaseFile() {
  return Borrow([this](TDVEDatabaseData& d) { return d.IsVivadozudDatabaseFile(*this); });
}

void TDVELocalSession::MakeExeDatabase(const std::u16string& exeFileName, const std::u16string& exeDatabaseFileName) {
  // The work returns nothing here, so Borrow's deduced return type is void; its release step still
  // runs if the call raises.
  Borrow([&](TDVEDatabaseData& d) { d.MakeExeDatabase(*this, exeFileName, exeDatabaseFileName); });
}

void TDVELocalSession::RemoveDatabaseFromExe() {
  Borrow([this](TDVEDatabaseData& d) { d.RemoveDatabaseFromExe(*this); });
}

}  // namespace dve

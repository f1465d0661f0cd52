// The database component's operations on the database as a whole file:
// create, delete and rename (with the file's rollback journal), existence,
// the format and encryption tests, the page counts, the program files a
// database is appended to, and whole in-memory databases saved to and
// loaded from streams and files. A file that the
// engine or another process holds open is never deleted or renamed under
// its users.
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETypesTicks.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/DVEMain.h"
#include "engine/storage/DVEMemEngine.h"
#include "platform/db/DBError.h"
#include "platform/db/DataSet.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

// How long a delete keeps trying while the file is still there.
constexpr uint32_t kDeleteRetryMs = 100;

constexpr char16_t kFileMissing[] = u"Database file '%s' does not exists";
constexpr char16_t kNotExclusive[] = u"Database '%s' is not opened in exclusive mode";

// Moves a file without replacing one at the target, as a move on the
// system the format comes from does: false, and nothing changed, when the
// target exists or the move fails.
bool MoveFileNoReplace(const std::string& from, const std::string& to) {
  // With RENAME_NOREPLACE the kernel tests the target and moves the file in one step, so no file
  // can appear at the target in between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only these two codes, for an unsupported flag or a missing system call, lead to the fallback.
  // Any other error, such as EEXIST for an occupied target, is the final answer.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: the check and the move are not one step.
  if (platform::FileExists(to)) return false;
  return platform::FileRename(from, to);
}

}  // namespace

// The wide name wins when both are set. ShownFileName chooses the same way, so messages name the
// file that is really worked on.
std::string TDVEDatabase::SystemFileName() const {
  if (!FDatabaseFileNameUnicode.empty()) return DVEWideFileNameToSystem(FDatabaseFileNameUnicode);
  return DVEAnsiFileNameToSystem(FDatabaseFileNameAnsi);
}

std::u16string TDVEDatabase::ShownFileName() const {
  return !FDatabaseFileNameUnicode.empty() ? FDatabaseFileNameUnicode : platform::AnsiToWide(FDatabaseFileNameAnsi);
}

// Asks first the engine's own list of databases and then the file system, because a file can be
// held by this process or by another one. A component without a file name is never in use.
bool TDVEDatabase::FileInUse() const {
  if (FDatabaseFileNameAnsi.empty() && FDatabaseFileNameUnicode.empty()) return false;
  if (FindDatabaseData(false, false, FDatabaseFileNameAnsi, FDatabaseFileNameUnicode) != nullptr) return true;
  // Another process that has the file open holds its lock: taking it
  // exclusively without waiting fails then.
  const std::string path = SystemFileName();
  if (!platform::FileExists(path)) return false;
  // A successful open holds the file only until the function returns and the probe is destroyed.
  // The answer therefore describes that moment and reserves nothing for the caller.
  std::unique_ptr<platform::TFile> probe =
      platform::ActiveFileSystem().OpenExisting(path, false, platform::TFileShare::None);
  if (probe) return false;
  // Only a lock conflict counts as use. An open that fails for another reason, such as missing
  // permission, answers false and leaves the error to the operation that follows.
  return platform::FileLastError() == EWOULDBLOCK;
}

EDVEException TDVEDatabase::DatabaseInUseError() const {
  return EDVEException(12166, u"Error - cannot delete database file '%s'. It is probably opened by other sessions",
                       {ShownFileName()});
}

// Returns quietly when there is no journal to care about. A journal locked by someone means the
// database is in use, and an unfinished one holds what is needed to restore the file, so both stop
// the caller with an exception.
void TDVEDatabase::RefuseUnfinishedCommit() const {
  if (FDatabaseFileNameAnsi.empty() && FDatabaseFileNameUnicode.empty()) return;
  const std::string path = SystemFileName();
  switch (TDVEJournal::Probe(platform::ActiveFileSystem(), path)) {
    case TDVEJournal::TFound::None:
      return;
    case TDVEJournal::TFound::Locked:
      throw DatabaseInUseError();
    case TDVEJournal::TFound::Unfinished:
      throw EDVEException(50036,
                          u"Error - database file '%s' has an unfinished commit; open it read-write to restore it "
                          u"from '%s'",
                          {platform::Utf8ToUtf16(path), platform::Utf8ToUtf16(TDVEJournal::PathOf(path))});
  }
}

// The common entry check of the whole-file operations. It also binds the session, which
// CreateDatabase relies on when it locks *FSession right afterwards.
void TDVEDatabase::CheckFileOperation() {
  if (FDatabaseName.empty() && !FTemporary) platform::DatabaseError(u"Database name missing", this);
  BindSession(true);
  CheckDisconnected();
}

// Runs the call on the open handle if there is one, else on a temporary handle that is given back
// afterwards. This lets the same query work on an open and on a closed database.
void TDVEDatabase::WithHandle(const std::function<void(TDVEBaseSession& handle)>& call) {
  if (FSession == nullptr) BindSession(true);
  TDVESessionLockGuard lock(*FSession);
  if (FHandle != nullptr) {
    call(*FHandle);
    return;
  }
  std::unique_ptr<TDVEBaseSession> handle = CreateSessionHandle();
  if (!handle) platform::DatabaseError(u"Cannot create database", this);
  // Declared after the session lock, so it runs before the lock is released, also when the call
  // throws.
  platform::TScopeExit back([&] { FreeSessionHandle(std::move(handle)); });
  call(*handle);
}

void TDVEDatabase::CreateDatabase() {
  CheckFileOperation();
  TDVESessionLockGuard lock(*FSession);
  std::unique_ptr<TDVEBaseSession> handle = CreateSessionHandle();
  if (!handle) platform::DatabaseError(u"Cannot create database", this);
  // CheckFileOperation has made sure that the database is closed, so the handle made here is
  // separate from FHandle and is given back even if the creation fails.
  platform::TScopeExit back([&] { FreeSessionHandle(std::move(handle)); });
  handle->CreateDatabase();
}

void TDVEDatabase::DeleteDatabase() {
  // FSkipDatabaseNameCheck turns off these entry checks and, for an in-memory database, the
  // refusal while sessions still use it.
  if (!FSkipDatabaseNameCheck) CheckFileOperation();
  if (FInMemory) {
    TDVEDatabaseDataList& databases = DVEDatabaseDataList();
    // The list stays locked over the lookup, the session count and the freeing, so that no one
    // else who takes this lock can change the list between these steps.
    std::lock_guard lock(databases);
    TDVEDatabaseData* data = FindDatabaseData(true, false, FDatabaseName, {});
    // Deleting an in-memory database that does not exist is no error, which lets
    // LoadDatabaseFromStream call this before a first load.
    if (data == nullptr) return;
    const int32_t count = data->GetSessionsCount();
    if (count > 0 && !FSkipDatabaseNameCheck)
      throw EDVEException(11945, u"Error - database '%s' is used by other sessions, count = %d",
                          {platform::AnsiToWide(FDatabaseName), count});
    if (data == DVEMemoryDatabase())
      data->FreeAllTableData();  // the engine's own "MEMORY" lives on, emptied
    else
      databases.Free(data);
    return;
  }
  if (FTemporary) throw EDVEException(12167, u"Error - operation is not supported");
  if (FileInUse()) throw DatabaseInUseError();
  if (FDatabaseFileNameAnsi.empty() && FDatabaseFileNameUnicode.empty()) return;
  const std::string path = SystemFileName();
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  const uint32_t start = DVEGetTickCount();
  // Success is judged by whether the file is gone, not by what Delete answers. The first attempt
  // is always made when the file exists; later ones follow at pauses of 1 ms. With a limit of 100,
  // an elapsed time of 100 ms still allows another try and 101 ends the loop.
  while (platform::FileExists(path)) {
    fs.Delete(path);
    if (!platform::FileExists(path) || DVEGetTickDiff(DVEGetTickCount(), start) > kDeleteRetryMs) break;
    platform::Clock().Sleep(1);
  }
  // Covers both a file that outlasted the retries and a database that the engine has registered
  // under this name since the first check.
  if (platform::FileExists(path) || FindDatabaseData(false, false, FDatabaseFileNameAnsi, FDatabaseFileNameUnicode))
    throw DatabaseInUseError();
  // The journal goes with its file, whatever it holds: it belongs to no
  // other file.
  const std::string journal = TDVEJournal::PathOf(path);
  // Reached only once the database file is gone, so a failed delete leaves the journal beside its
  // file.
  if (platform::FileExists(journal)) fs.Delete(journal);
}

void TDVEDatabase::RenameDatabase(const std::string& newDatabaseFileName,
                                  const std::u16string& newDatabaseFileNameUnicode) {
  CheckFileOperation();
  const bool toWide = !newDatabaseFileNameUnicode.empty();
  // A wide name, when given, is the only one looked at. An empty new name or the current one
  // leaves everything unchanged. These early returns, like the ones below, raise nothing; the file
  // name properties tell the caller whether the rename took place.
  if (toWide ? newDatabaseFileNameUnicode == FDatabaseFileNameUnicode
             : newDatabaseFileName.empty() || newDatabaseFileName == FDatabaseFileNameAnsi)
    return;
  if (FDatabaseFileNameAnsi.empty() && FDatabaseFileNameUnicode.empty()) return;
  // A file in use stays where its users have it.
  if (FileInUse()) return;
  const std::string path = SystemFileName();
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  // The journal of an unfinished commit is needed beside the file to put it
  // back at its next open; one held by a live process is in use.
  if (TDVEJournal::Probe(fs, path) != TDVEJournal::TFound::None) return;
  const std::string target =
      toWide ? DVEWideFileNameToSystem(newDatabaseFileNameUnicode) : DVEAnsiFileNameToSystem(newDatabaseFileName);
  // The stored names change only after the move has succeeded, so the component keeps pointing at
  // the real file when the target exists or the move fails.
  if (!MoveFileNoReplace(path, target)) return;
  // What is left at the old place is an invalidated journal.
  const std::string journal = TDVEJournal::PathOf(path);
  if (platform::FileExists(journal)) fs.Delete(journal);
  // Just one of the two names stays set. As SystemFileName prefers the wide one, an old wide name
  // left here would hide a new ANSI name.
  if (toWide) {
    FDatabaseFileNameUnicode = newDatabaseFileNameUnicode;
    FDatabaseFileNameAnsi.clear();
  } else {
    FDatabaseFileNameAnsi = newDatabaseFileName;
    FDatabaseFileNameUnicode.clear();
  }
}

// Goes from the cheapest answer to the dearest: the open connection, the engine's list of
// databases, and last a session handle that looks for the file. In-memory and temporary databases
// are answered from the list alone.
bool TDVEDatabase::Exists() {
  if (Connected()) return true;
  if (FInMemory) return FindDatabaseData(true, false, FDatabaseName, {}) != nullptr;
  if (FTemporary) return FindDatabaseData(false, true, "TEMP", {}) != nullptr;
  const bool named = !FDatabaseFileNameAnsi.empty() || !FDatabaseFileNameUnicode.empty();
  if (named && FindDatabaseData(false, false, FDatabaseFileNameAnsi, FDatabaseFileNameUnicode) != nullptr) return true;
  bool exists = false;
  WithHandle([&](TDVEBaseSession& handle) { exists = handle.GetDatabaseExists(); });
  return exists;
}

bool TDVEDatabase::IsVivadozudDatabaseFile() {
  if (FDatabaseName.empty() && !FTemporary) platform::DatabaseError(u"Database name missing", this);
  BindSession(true);
  // A missing file answers false here, whereas the encryption tests below raise an error for it.
  if (!Exists()) return false;
  bool valid = false;
  WithHandle([&](TDVEBaseSession& handle) { valid = handle.IsVivadozudDatabaseFile(); });
  return valid;
}

bool TDVEDatabase::IsDatabaseEncrypted() {
  // The three encryption tests raise the same text under different codes, 10735 to 10737, so the
  // code tells which of them met the missing file.
  if (!Exists()) throw EDVEException(10735, kFileMissing, {ShownFileName()});
  if (FDatabaseName.empty() && !FTemporary) platform::DatabaseError(u"Database name missing", this);
  BindSession(true);
  bool answer = false;
  WithHandle([&](TDVEBaseSession& handle) { answer = handle.IsDatabaseEncrypted(); });
  return answer;
}

bool TDVEDatabase::IsDatabaseEncryptedByPassword() {
  if (!Exists()) throw EDVEException(10736, kFileMissing, {ShownFileName()});
  if (FDatabaseName.empty() && !FTemporary) platform::DatabaseError(u"Database name missing", this);
  BindSession(true);
  bool answer = false;
  WithHandle([&](TDVEBaseSession& handle) { answer = handle.IsDatabaseEncryptedByPassword(); });
  return answer;
}

bool TDVEDatabase::IsCryptoParamsValid() {
  if (!Exists()) throw EDVEException(10737, kFileMissing, {ShownFileName()});
  if (FDatabaseName.empty() && !FTemporary) platform::DatabaseError(u"Database name missing", this);
  BindSession(true);
  bool answer = false;
  WithHandle([&](TDVEBaseSession& handle) {
    // The test takes no argument, so the component's current parameters must be in the handle
    // before it is called.
    handle.CryptoParams = FCryptoParams->GetCryptoParams();
    answer = handle.IsCryptoParamsValid();
  });
  return answer;
}

// The page counts are read from the open handle only. A closed database gives 0 and is not opened
// for the question.
int32_t TDVEDatabase::TotalPageCount() {
  return FHandle != nullptr ? FHandle->GetTotalPageCount() : 0;
}

int32_t TDVEDatabase::FreePageCount() {
  return FHandle != nullptr ? FHandle->GetFreePageCount() : 0;
}

int32_t TDVEDatabase::UsedPageCount() {
  if (FHandle == nullptr) return 0;
  return FHandle->GetTotalPageCount() - FHandle->GetFreePageCount();
}

// The share of used pages in percent: 200 pages with 50 free give 150 / 200 * 100 = 75. The cast
// comes before the division, as whole numbers would give 0 for any share below one, and a total of
// 0 is answered before it could divide.
double TDVEDatabase::Density() {
  if (FHandle == nullptr) return 0;
  const int32_t total = FHandle->GetTotalPageCount();
  if (total == 0) return 0;
  return static_cast<double>(total - FHandle->GetFreePageCount()) / total * 100;
}

void TDVEDatabase::MakeExeDatabase(const std::string& exeFileName, const std::string& exeDatabaseFileName) {
  CheckFileOperation();
  if (!Exists()) throw EDVEException(11286, kFileMissing, {ShownFileName()});
  // FExclusive is the component's setting, not a state of the file: CheckFileOperation has already
  // required the database to be closed. The work then runs on a temporary handle from WithHandle.
  if (!FExclusive) throw EDVEException(11287, kNotExclusive, {platform::AnsiToWide(FDatabaseName)});
  WithHandle([&](TDVEBaseSession& handle) {
    handle.MakeExeDatabase(platform::AnsiToWide(exeFileName), platform::AnsiToWide(exeDatabaseFileName));
  });
}

void TDVEDatabase::RemoveDatabaseFromExe() {
  CheckFileOperation();
  if (!Exists()) throw EDVEException(11297, kFileMissing, {ShownFileName()});
  if (!FExclusive) throw EDVEException(11299, kNotExclusive, {platform::AnsiToWide(FDatabaseName)});
  // Runs under the same conditions as MakeExeDatabase: closed, existing and set to exclusive.
  WithHandle([](TDVEBaseSession& handle) { handle.RemoveDatabaseFromExe(); });
}

void TDVEDatabase::LoadDatabaseFromStream(TDVEStream& stream) {
  // Only an in-memory database has a stream form: a disk database would be
  // deleted below with nothing to take its place.
  if (!FInMemory) throw platform::EAbstractError();
  const bool wasConnected = Connected();
  std::vector<platform::TDataSet*> reopen;
  if (wasConnected) {
    // The active data sets are noted before CloseDataSets, since afterwards nothing would tell
    // which of them had been open. Bound objects that are not a TDataSet are not reopened.
    for (TDVESessionBoundDataSet* bound : FDataSets) {
      auto* dataSet = dynamic_cast<platform::TDataSet*>(bound);
      if (dataSet != nullptr && dataSet->Active()) reopen.push_back(dataSet);
    }
    CloseDataSets();
    Close();
  }
  // Comes after the close above, because DeleteDatabase refuses a connected database unless its
  // checks are skipped.
  DeleteDatabase();
  {
    std::unique_ptr<TDVEBaseSession> handle = CreateSessionHandle();
    {
      // On failure the handle is given back first, because a session still counted on the database
      // would make DeleteDatabase refuse; then the half-loaded database is removed. The inner
      // block ends the guard before the normal release below, so the handle is not freed twice.
      platform::TOnFailure onFailure([&] {
        FreeSessionHandle(std::move(handle));
        DVECleanUpAfterError([&] { DeleteDatabase(); });
      });
      handle->LoadDatabaseFromStream(stream);
    }
    FreeSessionHandle(std::move(handle));
  }
  if (!wasConnected) return;
  Open();
  // Data sets are reopened only after a successful load, in the order they were found. If the load
  // throws, the database and its data sets stay closed.
  for (platform::TDataSet* dataSet : reopen) dataSet->Open();
}

void TDVEDatabase::SaveDatabaseToFile(const std::string& fileName, const std::u16string& fileNameUnicode,
                                      TDVECompressionAlgorithm compressionAlgorithm, uint8_t compressionMode,
                                      int32_t blockSize) {
  // Here the ANSI name wins when both are given, the reverse of SystemFileName. With fmCreate an
  // existing file of that name is overwritten.
  std::unique_ptr<TDVEFileStream> file = !fileName.empty()
                                             ? std::make_unique<TDVEFileStream>(fileName, platform::fmCreate)
                                             : std::make_unique<TDVEFileStream>(fileNameUnicode, platform::fmCreate);
  SaveDatabaseToStream(*file, compressionAlgorithm, compressionMode, blockSize);
}

void TDVEDatabase::LoadDatabaseFromFile(const std::string& fileName, const std::u16string& fileNameUnicode) {
  // Others may read the file during the load but not write to it, so its content cannot change
  // halfway.
  constexpr uint16_t kMode = platform::fmOpenRead | platform::fmShareDenyWrite;
  // The file is opened before LoadDatabaseFromStream deletes anything, so an exception from the
  // open leaves the present in-memory database untouched.
  std::unique_ptr<TDVEFileStream> file = !fileName.empty() ? std::make_unique<TDVEFileStream>(fileName, kMode)
                                                           : std::make_unique<TDVEFileStream>(fileNameUnicode, kMode);
  LoadDatabaseFromStream(*file);
}

}  // namespace dve

/*
 * Opens, creates and questions a database kept in a file, on behalf of the sessions connected to
 * it. The first session to connect opens the page manager and the structures built on it, and the
 * last to leave closes them; a non-null FPageManager is what marks the database as open. Work on
 * the table list goes through WithTableList, which wraps it in lock, load, optional save and
 * unlock. Questions about the file go through WithFile, which uses the open page manager or opens
 * a temporary one. Creating a database does not leave it open: a session has to connect
 * afterwards.
 */
#include "engine/storage/DVEDiskDatabase.h"

#include <limits>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVENotAvailable.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEDiskStoredFunctions.h"
#include "engine/storage/DVEDiskTableData.h"
#include "engine/storage/DVESystemDirectory.h"
#include "engine/storage/DVETableData.h"
#include "engine/storage/DVETableList.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {
constexpr const char16_t* kLockTablesError = u"Error locking Tables in database '%s'";
constexpr const char16_t* kUnlockTablesError = u"Error unlocking Tables in database '%s'";
constexpr const char16_t* kTooManySessions =
    u"Cannot connect session, maximum number of connections exceeded. MaxSessionCount = %d";
}  // namespace

// ---- Life cycle ----

TDVEDiskDatabaseData::TDVEDiskDatabaseData(const std::string& fileName, const std::u16string& fileNameUnicode) {
  FDatabaseName = fileName;
  FDatabaseNameUnicode = fileNameUnicode;
  FInMemory = false;
  FTemporary = false;
}

TDVEDiskDatabaseData::~TDVEDiskDatabaseData() {
  // The object goes anyway; the list refuses to free an open one.
  if (FPageManager) DVECleanUpInDestructor([&] { InternalCloseDatabase(); });
  FCryptoParams = TDVECryptoInfo();  // the password's bytes are wiped as it goes
}

void TDVEDiskDatabaseData::BeforeDestroy() {
  if (FPageManager) throw EDVEException(10499, u"Error - database file is not closed");
}

// The cast holds because InternalOpenDatabase puts nothing but a TDVEDiskPageManager into
// FPageManager. With the database closed the result is null, so callers test FPageManager first.
TDVEDiskPageManager* TDVEDiskDatabaseData::DiskPageManager() const {
  return static_cast<TDVEDiskPageManager*>(FPageManager.get());
}

// The session's names serve only when this object has neither. With just a wide name set, the ANSI
// name comes back empty, so the two names cannot come from different sources.
std::string TDVEDiskDatabaseData::FileNameAnsi(const TDVEBaseSession& session) const {
  return FDatabaseName.empty() && FDatabaseNameUnicode.empty() ? session.DatabaseFileName : FDatabaseName;
}

std::u16string TDVEDiskDatabaseData::FileNameUnicode(const TDVEBaseSession& session) const {
  return FDatabaseName.empty() && FDatabaseNameUnicode.empty() ? session.DatabaseFileNameUnicode : FDatabaseNameUnicode;
}

// ---- Opening and closing ----

void TDVEDiskDatabaseData::InternalOpenDatabase(TDVEBaseSession& session) {
  FLockParams = session.LockParams;
  FDatabaseName = session.DatabaseFileName;
  FDatabaseNameUnicode = session.DatabaseFileNameUnicode;
  FCryptoParams = session.CryptoParams;
  if (FPageManager)
    throw EDVEException(10498, u"Error - database file %s is in use.", {platform::AnsiToWide(FDatabaseName)});
  {
    // Undoes an open that fails half-way. The structures were given the page manager's raw
    // pointer, so they go before it is closed and freed.
    platform::TOnFailure onFailure([&] {
      FSystemDir.reset();
      FActiveSessionsFile.reset();
      FTableListFile.reset();
      if (FPageManager) {
        DVECleanUpAfterError([&] { DiskPageManager()->CloseDatabase(); });
        FPageManager.reset();
      }
    });
    // Stays local until the file is open: if OpenDatabase throws, FPageManager is still null and
    // the object still counts as closed.
    auto pm = std::make_unique<TDVEDiskPageManager>(FLockParams);
    pm->SetCryptoInfo(FCryptoParams);
    // The mode may come back changed by the open, and the session is told what it really got.
    bool readOnly = session.ReadOnly;
    pm->OpenDatabase(FDatabaseName, FDatabaseNameUnicode, readOnly, session.Exclusive, false);
    session.ReadOnly = readOnly;
    // Read back after the open, so that this object, and through ConnectSession each session, has
    // the parameters in force for the file.
    FCryptoParams = pm->CryptoInfo();
    if (FCryptoParams.CryptoAlgorithm == craNone) FCryptoParams.CryptoMode = 0;
    TDVEDiskPageManager* disk = pm.get();
    FPageManager = std::move(pm);

    // The directory has to be loaded first, as it tells on which page each of the other structures
    // begins.
    FSystemDir = std::make_unique<TDVESystemDirectory>(disk);
    FSystemDir->LoadDirectory();
    FActiveSessionsFile = std::make_unique<TDVEActiveSessionFile>(disk, FLockParams);
    FActiveSessionsFile->OpenFile(FSystemDir->GetFileFirstPageNo(dbftActiveSessionsList));
    FTableListFile = std::make_unique<TDVETableListFile>(disk);
    FTableListFile->OpenFile(FSystemDir->GetFileFirstPageNo(dbftTablesList));
    int32_t sfStart = FSystemDir->GetFileFirstPageNo(dbftStoredFunctionManager);
    // Both conditions must hold, a first page in the directory and a header offset above zero;
    // otherwise the database opens without a stored function manager.
    if (sfStart != -1 && disk->OffsetToSFMHeader() > 0) {
      FStoredFunctionsManager = std::make_unique<TDVEDiskStoredFunctionManager>(this, disk, false, sfStart);
    } else {
      FStoredFunctionsManager.reset();
    }
  }
  const TDVEDBHeader& header = DiskPageManager()->DBHeader();
  // The file's own values replace whatever the session asked for. RandomSearchRetryCount is not
  // taken from the header and comes from the session.
  FOptions.MaxSessionCount = header.MaxSessionCount;
  FOptions.PageSize = header.PageSize;
  FOptions.ExtentPageCount = header.ExtentPageCount;
  FOptions.RandomSearchRetryCount = session.Options.RandomSearchRetryCount;
}

// Table data goes first, while the page manager is still there, then the structures that point to
// it. It may be called with no page manager, and then only the earlier steps apply.
void TDVEDiskDatabaseData::InternalCloseDatabase() {
  FreeAllTableData();
  FActiveSessionsFile.reset();
  FTableListFile.reset();
  FSystemDir.reset();
  if (FPageManager) {
    // The object is closed whatever the file says while closing.
    std::unique_ptr<TDVEPageManager> pm = std::move(FPageManager);
    static_cast<TDVEDiskPageManager&>(*pm).CloseDatabase();
  }
}

// Everything is built in local objects and FPageManager stays null, so a failure leaves this
// object closed.
void TDVEDiskDatabaseData::CreateDatabase(TDVEBaseSession& session) {
  FLockParams = session.LockParams;
  FCryptoParams = session.CryptoParams;
  FOptions = session.Options;
  // The page size is narrowed to 16 bits below, where 65536 would turn into 0; anything above
  // 65535 is refused before a file is made.
  if (FOptions.PageSize > std::numeric_limits<uint16_t>::max()) throw platform::ERangeError();
  FDatabaseName = session.DatabaseFileName;
  FDatabaseNameUnicode = session.DatabaseFileNameUnicode;
  // Made under a name of its own beside the file's and given the file's name
  // once whole and synced: a crash part-way leaves no file under the name
  // (what it leaves under the other goes with the next creation).
  const std::string target = !FDatabaseNameUnicode.empty() ? platform::Utf16ToUtf8(FDatabaseNameUnicode)
                                                           : platform::Utf16ToUtf8(platform::AnsiToWide(FDatabaseName));
  // The suffix goes only on a name that is set. A blank name must stay blank, or the file layer
  // would take the suffix alone for a name.
  const std::string madeName = FDatabaseName.empty() ? std::string() : FDatabaseName + kDVECreatingSuffix;
  const std::u16string madeNameUnicode =
      FDatabaseNameUnicode.empty() ? std::u16string() : FDatabaseNameUnicode + platform::AnsiToWide(kDVECreatingSuffix);
  auto pm = std::make_unique<TDVEDiskPageManager>(FLockParams);
  pm->SetCryptoInfo(FCryptoParams);
  std::unique_ptr<TDVESystemDirectory> dir;
  std::unique_ptr<TDVEActiveSessionFile> sessions;
  std::unique_ptr<TDVETableListFile> tables;
  std::unique_ptr<TDVEDiskStoredFunctionManager> functions;
  {
    // Lets the structures go in the reverse order of their making, before the page manager they
    // point to discards the file.
    platform::TOnFailure onFailure([&] {
      functions.reset();
      tables.reset();
      sessions.reset();
      dir.reset();
      // A half-made database is no database: the file goes (a page size the
      // store refuses never made one).
      if (pm->IsOpened()) DVECleanUpAfterError([&] { pm->DiscardCreatedDatabase(); });
    });
    pm->CreateAndOpenDatabase(madeName, madeNameUnicode, FOptions.MaxSessionCount,
                              static_cast<uint16_t>(FOptions.PageSize), FOptions.ExtentPageCount, true);
    // The directory comes first because each later structure is entered in it: the page its
    // CreateFile returns is what InternalOpenDatabase later gets from GetFileFirstPageNo.
    dir = std::make_unique<TDVESystemDirectory>(pm.get());
    dir->CreateDirectory();
    sessions = std::make_unique<TDVEActiveSessionFile>(pm.get(), FLockParams);
    dir->CreateFile(dbftActiveSessionsList, sessions->CreateFile(FOptions.MaxSessionCount));
    tables = std::make_unique<TDVETableListFile>(pm.get());
    dir->CreateFile(dbftTablesList, tables->CreateFile());
    int32_t sfStart = -1;
    functions = std::make_unique<TDVEDiskStoredFunctionManager>(this, pm.get(), true, sfStart);
    dir->CreateFile(dbftStoredFunctionManager, sfStart);
    // Saved once all three entries are in it.
    dir->SaveDirectory();
  }
  // These still point to the page manager, so they are gone before it publishes the file.
  functions.reset();
  tables.reset();
  sessions.reset();
  dir.reset();
  pm->PublishCreatedDatabase(target);
}

// ---- Sessions ----

void TDVEDiskDatabaseData::ConnectSession(TDVEBaseSession& session) {
  // Held for the whole call, so that two sessions connecting together cannot both find the
  // database closed and open it twice.
  TDVELockGuard guard(*FThreadSync, true);
  // Only an open made by this call is undone on failure; a database that other sessions already
  // use stays open.
  const bool openedHere = !FPageManager;
  if (openedHere) InternalOpenDatabase(session);
  platform::TOnFailure onFailure([&] {
    if (openedHere) {
      DVECleanUpAfterError([&] { InternalCloseDatabase(); });
    }
  });
  const int32_t id = GetNewSessionID();
  // The session receives the values of the file, not those it came with, and they stay in it even
  // if a limit below refuses it.
  session.Options.MaxSessionCount = FOptions.MaxSessionCount;
  session.Options.PageSize = FOptions.PageSize;
  session.Options.ExtentPageCount = FOptions.ExtentPageCount;
  session.CryptoParams = FCryptoParams;
  // The number of connected sessions must be below the limit, while the new number checked next
  // may equal it. Both raise the same text under different codes.
  if (GetSessionsCount() >= kDVEMaxConnectedSessions)
    throw EDVEException(10843, kTooManySessions, {kDVEMaxConnectedSessions});
  if (id > kDVEMaxConnectedSessions) throw EDVEException(11334, kTooManySessions, {kDVEMaxConnectedSessions});
  // Set only after both checks, so a refused session keeps the ID it had.
  session.SessionID = id;
  TDVEDatabaseData::ConnectSession(session);
}

void TDVEDiskDatabaseData::DisconnectSession(TDVEBaseSession& session) {
  TDVELockGuard guard(*FThreadSync, true);
  // The base class takes the session off the list first, so the test below sees an empty list when
  // this was the last one.
  TDVEDatabaseData::DisconnectSession(session);
  if (SessionList().empty() && FPageManager) InternalCloseDatabase();
}

// Free may destroy this object, so nothing may use it after the call.
void TDVEDiskDatabaseData::FreeIfNoSessionsConnected() {
  if (GetSessionsCount() == 0 && !HasAttachedSessions()) DVEDatabaseDataList().Free(this);
}

// ---- Table list ----

bool TDVEDiskDatabaseData::InternalLockTableList(bool exclusive) {
  // A closed database answers false, which WithTableList turns into its lock error.
  return FPageManager && DiskPageManager()->LockTableList(exclusive);
}

bool TDVEDiskDatabaseData::InternalUnlockTableList() {
  return FPageManager && DiskPageManager()->UnlockTableList();
}

// Runs work between a lock and an unlock of the table list, with the list loaded before and saved
// after when use.Save is set. The lock and unlock codes come from the caller, so an error number
// tells which operation met it. The result is returned by value and must not refer into the list,
// which others may change once it is unlocked.
template <class Work>
auto TDVEDiskDatabaseData::WithTableList(const TTableListUse& use, Work&& work) {
  // The name only for a message: most uses raise none.
  const auto name = [this] { return platform::AnsiToWide(FDatabaseName); };
  // A closed file has no list to lock.
  TDVEAnsweredLockGuard list([&] { return FTableListFile && InternalLockTableList(use.Exclusive); },
                             [this] { return InternalUnlockTableList(); },
                             [&] { return EDVEException(use.LockCode, kLockTablesError, {name()}); });
  // Unlocking by hand lets a failure be raised with the operation's own code.
  auto unlock = [&] {
    if (!list.Unlock()) throw EDVEException(use.UnlockCode, kUnlockTablesError, {name()});
  };
  // A change that failed half-way may have left the list in memory different from the file.
  // Marking it not loaded, while the lock is still held, keeps later uses from working on that
  // state.
  platform::TOnFailure onFailure([&] {
    if (use.MarkNotLoadedOnFailure && FTableListFile) FTableListFile->SetNotLoaded();
    unlock();  // an unlock failure replaces the first error
  });
  // Comes after the lock, so that nobody changes the list while it is being loaded.
  FTableListFile->Load();
  // A void result cannot be stored in a variable, so the same steps are written out for each case.
  if constexpr (std::is_void_v<decltype(work())>) {
    work();
    if (use.Save) FTableListFile->Save();
    unlock();
  } else {
    auto result = work();
    // Saved before the unlock, so that the next holder of the lock finds the change in the file.
    if (use.Save) FTableListFile->Save();
    unlock();
    return result;
  }
}

void TDVEDiskDatabaseData::GetTablesList(TDVEBaseSession& /*session*/, TDVEWideStringList& list) {
  WithTableList({.LockCode = 11798, .UnlockCode = 10613}, [&] { FTableListFile->GetTablesList(list); });
}

TDVETableInfoArray TDVEDiskDatabaseData::GetTablesInfo(bool sortByTableName) {
  return WithTableList({.LockCode = 11927, .UnlockCode = 11928},
                       [&] { return FTableListFile->GetTablesInfo(sortByTableName); });
}

TDVETableState TDVEDiskDatabaseData::GetTableState(const std::u16string& tableName) {
  // A table that is not in the list gives a default state and no error, unlike
  // GetTableRecordCount, which throws. The name's checksum is passed with the name for the lookup.
  return WithTableList({.LockCode = 11929, .UnlockCode = 11930}, [&] {
    TDVETableListItem item;
    if (!FTableListFile->GetTableItemIfExists(DVECalcWideStringCRC(tableName, true), tableName, item))
      return TDVETableState{};
    return FTableListFile->LoadTableState(item);
  });
}

bool TDVEDiskDatabaseData::TableExists(TDVEBaseSession& /*session*/, const std::u16string& tableName) {
  return WithTableList({.LockCode = 10614, .UnlockCode = 10615},
                       [&] { return FTableListFile->TableExists(tableName); });
}

std::u16string TDVEDiskDatabaseData::GetTableComment(const std::u16string& tableName) {
  return WithTableList({.LockCode = 11965, .UnlockCode = 11966},
                       [&] { return FTableListFile->GetTableComment(tableName); });
}

void TDVEDiskDatabaseData::SetTableComment(const std::u16string& tableName, const std::u16string& comment) {
  WithTableList({.LockCode = 11967, .UnlockCode = 11968, .Exclusive = true, .Save = true},
                [&] { FTableListFile->SetTableComment(tableName, comment); });
}

void TDVEDiskDatabaseData::CreateView(TDVEBaseSession& /*session*/, const std::u16string& viewName,
                                      std::unique_ptr<TDVEViewDef> viewDef) {
  // The test for the name and the creation share one exclusive lock, so no one can add the same
  // name in between. A view may not take the name of anything TableExists finds.
  WithTableList(
      {.LockCode = 12567, .UnlockCode = 12569, .Exclusive = true, .Save = true, .MarkNotLoadedOnFailure = true}, [&] {
        if (FTableListFile->TableExists(viewName)) throw EDVEException(12568, u"Table '%s' already exists", {viewName});
        FTableListFile->CreateView(viewName, std::move(viewDef));
      });
}

void TDVEDiskDatabaseData::DropView(TDVEBaseSession& /*session*/, const std::u16string& viewName, bool bCascade) {
  // If the drop or the save fails, the list in memory is marked not loaded, so a view removed only
  // there is not taken for gone.
  WithTableList(
      {.LockCode = 12581, .UnlockCode = 12582, .Exclusive = true, .Save = true, .MarkNotLoadedOnFailure = true},
      [&] { FTableListFile->DropView(viewName, bCascade); });
}

std::unique_ptr<TDVEViewDef> TDVEDiskDatabaseData::FindView(TDVEBaseSession& /*session*/,
                                                            const std::u16string& viewName) {
  // The caller owns the definition returned and may keep it after the list is unlocked.
  return WithTableList({.LockCode = 12572, .UnlockCode = 12573, .Exclusive = true, .MarkNotLoadedOnFailure = true},
                       [&] { return FTableListFile->FindView(viewName); });
}

// This and the following calls, down to SaveTableState, go straight to the table list file. They
// take no lock, load nothing and do not test for a closed database, so the caller has to have seen
// to all three.
bool TDVEDiskDatabaseData::GetTableItemIfExists(uint32_t tableNameCRC, const std::u16string& tableName,
                                                TDVETableListItem& tableItem) {
  return FTableListFile->GetTableItemIfExists(tableNameCRC, tableName, tableItem);
}

bool TDVEDiskDatabaseData::GetTableItemIfExists(uint32_t tableNameCRC, const std::u16string& tableName,
                                                TDVETableListItem& tableItem, std::u16string& comment) {
  return FTableListFile->GetTableItemIfExists(tableNameCRC, tableName, tableItem, comment);
}

bool TDVEDiskDatabaseData::GetTableItemIfExists(uint32_t tableNameCRC, const std::u16string& tableName,
                                                TDVETableListItem& tableItem, int32_t& itemIndex) {
  return FTableListFile->GetTableItemIfExists(tableNameCRC, tableName, tableItem, itemIndex);
}

// Takes the index that the overload above returns. Nothing is saved here.
void TDVEDiskDatabaseData::UpdateTableItem(int32_t itemIndex, const TDVETableListItem& tableItem,
                                           const std::u16string& comment) {
  FTableListFile->UpdateTableItem(itemIndex, tableItem, comment);
}

TDVETableState TDVEDiskDatabaseData::LoadTableState(const TDVETableListItem& tableItem) {
  return FTableListFile->LoadTableState(tableItem);
}

void TDVEDiskDatabaseData::SaveTableState(const TDVETableListItem& tableItem, const TDVETableState& tableState) {
  FTableListFile->SaveTableState(tableItem, tableState);
}

// The list is locked only for the lookup. The item is copied out, and the count is then read
// through the page manager with the list free for others.
int64_t TDVEDiskDatabaseData::GetTableRecordCount(const std::u16string& tableName) {
  const TDVETableListItem item = WithTableList({.LockCode = 10792, .UnlockCode = 10793}, [&] {
    TDVETableListItem found;
    if (!FTableListFile->GetTableItemIfExists(DVECalcWideStringCRC(tableName, true), tableName, found))
      throw EDVEException(10797, u"Table '%s' does not exist in the database file '%s'",
                          {tableName, platform::AnsiToWide(FDatabaseName)});
    return found;
  });
  return DVEReadDiskTableRecordCount(*DiskPageManager(), item);
}

TDVETableData* TDVEDiskDatabaseData::CreateTableData(TDVECursor& cursor) {
  // A second object of a table changes it behind a kept one's back: what
  // the kept one holds goes first.
  std::vector<TDVETableData*> kept;
  {
    // Held, so that no other thread frees one meanwhile.
    TDVELockGuard guard(*FThreadSync, true);
    // Raising FHolders under the lock is what keeps these pointers good after it is released.
    for (const auto& t : FTableDataList)
      if (t->KeptClosed() && DVESameNameText(t->TableName(), cursor.TableName)) {
        t->FHolders.fetch_add(1);
        kept.push_back(t.get());
      }
  }
  // Runs without the lock on the list of tables. The hold is given back at the end of each round,
  // even when forgetting throws.
  for (TDVETableData* t : kept) {
    platform::TScopeExit letGo([&] { LetGoTableData(t); });
    t->ForgetKeptTable();
  }
  auto table = std::make_unique<TDVEDiskTableData>(this);
  // Named before it is registered, because tables in the list are found by name, as in the loop
  // above.
  table->SetTableName(cursor.TableName);
  return RegisterTableData(std::move(table));
}

void TDVEDiskDatabaseData::LoadDatabaseFromStream(TDVEBaseSession&, TDVEStream&) {
  throw platform::EAbstractError();
}

void TDVEDiskDatabaseData::SaveDatabaseToStream(TDVEBaseSession&, TDVEStream&, TDVECompressionAlgorithm, uint8_t,
                                                int32_t) {
  throw platform::EAbstractError();
}

// ---- File questions ----

template <class Work>
auto TDVEDiskDatabaseData::WithFile(TDVEBaseSession& session, Work&& work) {
  // An open database answers through its own page manager, which is neither reopened nor closed
  // here.
  if (FPageManager) return work(*DiskPageManager());
  TDVEDiskPageManager pm(FLockParams);
  pm.SetCryptoInfo(FCryptoParams);
  bool readOnly = true;
  // Set before the open, so that a failed open is closed as well as a failed work.
  platform::TOnFailure onFailure([&] { pm.CloseDatabase(); });
  pm.OpenDatabase(FileNameAnsi(session), FileNameUnicode(session), readOnly, false, true);
  // Kept by value, because the page manager is closed and destroyed before the caller sees it.
  // This also means that work has to return something.
  auto result = work(pm);
  // Closed openly on the normal path, so that an error in closing reaches the caller.
  pm.CloseDatabase();
  return result;
}

// With the database closed there is nothing to flush, and the call does nothing.
void TDVEDiskDatabaseData::FlushFileBuffers() {
  if (FPageManager) FPageManager->FlushFileBuffers();
}

double TDVEDiskDatabaseData::GetFormatVersion(TDVEBaseSession& session) {
  return WithFile(session, [](TDVEDiskPageManager& pm) {
    // The header is read again first, so the version is the file's present one even when the
    // database has been open for a while.
    pm.ReadDBHeader();
    return pm.DBHeader().Version;
  });
}

int32_t TDVEDiskDatabaseData::GetTotalPageCount(TDVEBaseSession& session) {
  return WithFile(session, [](TDVEDiskPageManager& pm) { return pm.GetTotalPageCount(); });
}

int32_t TDVEDiskDatabaseData::GetFreePageCount(TDVEBaseSession& session) {
  return WithFile(session, [](TDVEDiskPageManager& pm) { return pm.GetFreePageCount(); });
}

namespace {
// Reads the database header anew and decodes the crypto part from its bytes, so the answer rests
// on the file and not on the parameters this object holds.
TDVECryptoHeader StoredCryptoHeader(TDVEDiskPageManager& pm) {
  pm.ReadDBHeader();
  return TDVECryptoHeader::FromBytes(pm.DBHeader().CryptoHeader.data());
}
}  // namespace

// False can also mean that the file is missing or could not be read; a caller who needs the
// difference has to test for the file separately.
bool TDVEDiskDatabaseData::IsDatabaseEncrypted(TDVEBaseSession& session) {
  try {
    return WithFile(session, [](TDVEDiskPageManager& pm) { return StoredCryptoHeader(pm).CryptoAlgorithm != 0; });
  } catch (const std::exception&) {
    return false;  // a file that cannot be opened is not an encrypted database
  }
}

// Only the value 1 in the stored header counts as yes, and errors answer false as above.
bool TDVEDiskDatabaseData::IsDatabaseEncryptedByPassword(TDVEBaseSession& session) {
  try {
    return WithFile(session, [](TDVEDiskPageManager& pm) { return StoredCryptoHeader(pm).CryptoAskPassword == 1; });
  } catch (const std::exception&) {
    return false;
  }
}

// On a closed database this is more than a question: it leaves the combined parameters in both
// this object and the session. An open database is tested with the session's parameters as they
// are, and nothing is changed.
bool TDVEDiskDatabaseData::IsCryptoParamsValid(TDVEBaseSession& session) {
  const bool wasOpen = FPageManager != nullptr;
  auto test = [&](TDVEDiskPageManager& pm) {
    if (!wasOpen) {
      // The file's cipher with the session's key material.
      TDVECryptoInfo combined = session.CryptoParams;
      // These three come from the page manager, which has opened the file by now, so the session
      // need not know them beforehand; the rest stays as the session gave it.
      combined.CryptoAlgorithm = pm.CryptoInfo().CryptoAlgorithm;
      combined.CryptoMode = pm.CryptoInfo().CryptoMode;
      combined.InitVectorSize = pm.CryptoInfo().InitVectorSize;
      FCryptoParams = combined;
      session.CryptoParams = combined;
    }
    const TDVECryptoHeader header = StoredCryptoHeader(pm);
    // A file whose header names no algorithm accepts whatever parameters the session has.
    return header.CryptoAlgorithm == 0 || DVECheckCryptoHeader(header, session.CryptoParams);
  };
  if (wasOpen) return test(*DiskPageManager());
  // WithFile would not do here: a file that fails to open has to answer true, while an error in
  // the test itself has to reach the caller.
  TDVEDiskPageManager pm(FLockParams);
  pm.SetCryptoInfo(FCryptoParams);
  bool readOnly = true;
  try {
    pm.OpenDatabase(FileNameAnsi(session), FileNameUnicode(session), readOnly, false, true);
  } catch (const std::exception&) {
    // Errors in closing are swallowed, so that a failed open still gives its answer.
    DVECleanUpAfterError([&] { pm.CloseDatabase(); });
    return true;  // nothing to test against
  }
  // Placed after the open, whose failure the handler above has already closed.
  platform::TOnFailure onFailure([&] { pm.CloseDatabase(); });
  const bool valid = test(pm);
  pm.CloseDatabase();
  return valid;
}

// A missing file answers false even while the database is open. An open one needs no look inside,
// since it could not have been opened otherwise; a closed one is examined by a temporary page
// manager.
bool TDVEDiskDatabaseData::IsVivadozudDatabaseFile(TDVEBaseSession& session) {
  const std::string ansi = FileNameAnsi(session);
  const std::u16string wide = FileNameUnicode(session);
  if (!DVEFileExistsAnsiOrUnicode(ansi, wide)) return false;
  if (FPageManager) return true;
  TDVEDiskPageManager pm(FLockParams);
  return pm.IsVivadozudDatabaseFile(ansi, wide);
}

void TDVEDiskDatabaseData::RemoveDatabaseFromExe(TDVEBaseSession& session) {
  const std::string ansi = FileNameAnsi(session);
  const std::u16string wide = FileNameUnicode(session);
  if (FPageManager) {
    DiskPageManager()->RemoveDatabaseFromExe(ansi, wide);
    return;
  }
  // The temporary page manager is not opened first; it gets the names directly.
  TDVEDiskPageManager pm(FLockParams);
  pm.RemoveDatabaseFromExe(ansi, wide);
}

// Writes the program's bytes and then the database's into one new file, so the database starts
// where the program ends: behind a program of 1000000 bytes its header lies at offset 1000000. The
// source files are only read.
void TDVEDiskDatabaseData::MakeExeDatabase(TDVEBaseSession& session, const std::u16string& exeFileName,
                                           const std::u16string& exeDatabaseFileName) {
  TDVEFileStream target(exeDatabaseFileName, platform::fmCreate);
  {
    // Opened without denying others anything, so a program in use elsewhere can be copied. The
    // scope closes it before the database is opened.
    TDVEFileStream exe(exeFileName, static_cast<uint16_t>(platform::fmOpenRead | platform::fmShareDenyNone));
    target.CopyFrom(exe, 0);
  }
  // Puts the database behind the program's last byte; written anywhere else it would overwrite the
  // program.
  target.Seek(0, platform::soEnd);
  // The names come from the session and not from this object, and the wide one is used only when
  // the ANSI one is empty. Others are kept from writing the database while it is copied, so that
  // the copy is of one state.
  const std::string ansi = session.DatabaseFileName;
  std::unique_ptr<TDVEFileStream> database =
      !ansi.empty()
          ? std::make_unique<TDVEFileStream>(ansi,
                                             static_cast<uint16_t>(platform::fmOpenRead | platform::fmShareDenyWrite))
          : std::make_unique<TDVEFileStream>(session.DatabaseFileNameUnicode,
                                             static_cast<uint16_t>(platform::fmOpenRead | platform::fmShareDenyWrite));
  target.CopyFrom(*database, 0);
}

}  // namespace dve

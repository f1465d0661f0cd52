/*
 * Keeps the pages of one database in a disk file: it turns page numbers into file offsets,
 * encrypts and decrypts page contents, and reads and writes the header areas that lie before the
 * pages. Page and header writes pass through Write(), which makes each a commit of its own or a
 * part of the one already open; the journal can put the overwritten bytes back until the outermost
 * commit ends. Opening or creating a database fills in the offsets, page sizes and free-space
 * manager on which the page methods depend. Locks are taken in a fixed order: commit mutex first,
 * then the free-space or table-list lock. Where other processes may share the file, bytes locked
 * in the file itself guard these lists too.
 */
#include "engine/storage/DVEDiskPageManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVETypesTicks.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEFreeSpaceManager.h"
#include "engine/storage/DVEInternalDBFile.h"
#include "engine/storage/DVEPages.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

using namespace diskformat;

namespace {

// Holds the file lock for a scope.
class TFileLockScope {
 public:
  explicit TFileLockScope(TDVEDiskPageManager& pm) : LPm(pm) { LPm.LockDatabaseFile(); }
  ~TFileLockScope() { LPm.UnlockDatabaseFile(); }
  // A copy would unlock the file a second time for a single lock.
  TFileLockScope(const TFileLockScope&) = delete;
  TFileLockScope& operator=(const TFileLockScope&) = delete;

 private:
  TDVEDiskPageManager& LPm;
};

// A floor for the wait in WaitForLockByte, in ticks: a configured wait of 3000 is raised to 10000,
// one of 15000 stays as it is.
constexpr uint32_t kMinLockWaitTime = 10000;
constexpr char16_t kFSMLockName[] = u"The free-space lock";

void StartUnit() {
  DVEAcquireMemoryManager();
  DVEInternalFileCompressionThreshold.store(1433);
}
void StopUnit() {
  DVEReleaseMemoryManager();
}
const TDVEUnitRegistration kDiskEngineUnit(uoDiskEngine, "DVEDiskEngine", &StartUnit, &StopUnit);

}  // namespace

// No file is touched here. The journal and the free-space manager come into being only when a
// database is created or opened, which is why so many methods test those pointers first.
TDVEDiskPageManager::TDVEDiskPageManager(const TDVELockParams& lockParams)
    : FDatabaseFileThreadSync(std::make_unique<TDVEReadWriteThreadSyncBySingleCriticalSection>()),
      FFSMThreadSync(std::make_unique<TDVEReadWriteThreadSyncByCriticalSections>(false, this, "FreeSpaceManager")),
      FTLThreadSync(std::make_unique<TDVEReadWriteThreadSyncByCriticalSections>(false, this, "TablesList")),
      FDatabaseFile(std::make_unique<TDVEDatabaseFile>()),
      FLockParams(lockParams) {
  FDiskPageManager = true;
}

TDVEDiskPageManager::~TDVEDiskPageManager() {
  // A modification still open is given up while the store can take its
  // pages back; then the file is closed and only then the cache goes.
  DVECleanUpInDestructor([&] { CancelChanges(); });
  DVECleanUpInDestructor([&] { CloseDatabase(); });
  // CloseDatabase resets the manager as one of its last steps, so this matters when the close
  // threw before it got there. The manager was given a pointer to this object and must not outlive
  // it.
  FDatabaseFreeSpaceManager.reset();
  DestroyCache();
  FCryptoInfo = TDVECryptoInfo();
}

// ---------------------------------------------------------------- commits

void TDVEDiskPageManager::BeginCommit() {
  // The mutex stays locked after the return, until EndCommit or AbortCommit adopts it. A commit
  // therefore belongs to one thread, and each successful BeginCommit needs exactly one of those
  // two calls. The mutex is recursive, so the same thread may nest commits; other threads wait
  // here.
  FCommitMutex.lock();
  // Only the outermost level resets the commit's state and starts the journal. Inner levels just
  // add to the depth and record where their writes begin.
  if (FCommitDepth == 0) {
    FCommitPoisoned = false;
    FCommitDeferrable = false;
    FCommitError = nullptr;
    if (FJournal && FDatabaseFile->IsOpened()) {
      // A new life of the journal raises the mark again.
      if (!FJournal->Kept()) FChangeMarked = false;
      // Tells RollbackCommit whether the mark was raised by this very commit or by an earlier one,
      // whose mark must stay.
      FChangeMarkRaisedNow = false;
      if (FJournalBroken) {
        // The depth has not been raised yet, so no EndCommit or AbortCommit will follow to release
        // the mutex. It has to be released before the throw.
        FCommitMutex.unlock();
        throw EDVEException(50035, u"Error - cannot restore database file '%s' from journal '%s': %s",
                            {GetDatabaseFileNames(), platform::Utf8ToUtf16(FJournal->Path()),
                             u"an earlier restore failed; open the database again"});
      }
      FJournal->Begin(FDatabaseFile->Handle());
    }
  }
  ++FCommitDepth;
  // One entry for each open level. AbortCommit compares its entry with the current count to learn
  // whether that level wrote anything.
  FScopeWrites.push_back(FWriteCount);
}

bool TDVEDiskPageManager::InCommit() {
  // For the thread that holds the recursive mutex the try succeeds and the depth gives the answer.
  // While another thread holds it the try fails and the result is false, so the answer concerns
  // the calling thread's commit only, and the call does not block.
  if (!FCommitMutex.try_lock()) return false;
  const bool in = FCommitDepth > 0;
  FCommitMutex.unlock();
  return in;
}

void TDVEDiskPageManager::RollbackCommit() {
  // Runs with the commit mutex held and the depth already back at zero. There are three cases: no
  // active journal leaves nothing on disk to undo, a journal not yet started is merely dropped,
  // and a started one restores the file, after which the caches and the free-space header in
  // memory are brought back in line with it.
  Cache().CountUndoneCommit();
  // The undo puts the mark this commit raised back.
  if (FChangeMarkRaisedNow) {
    // The mark's offset counts from the start of the database header, while the array starts at
    // kCryptoHeaderOffset, hence the subtraction. Only the copy in memory is set here; the byte in
    // the file is the journal's to restore.
    FDBHeader.CryptoHeader[kChangeMarkOffset - kCryptoHeaderOffset] = FMarkBeforeRaise;
    FChangeMarked = false;
    FChangeMarkRaisedNow = false;
  }
  if (!FJournal || !FJournal->Active()) return;
  if (!FJournal->Started()) {
    FJournal->Rollback();  // nothing of it to undo
    return;
  }
  {
    platform::TOnFailure onFailure([&] {
      // The journal stays valid on disk: no later commit may overwrite it.
      FJournalBroken = true;
    });
    TFileLockScope lock(*this);
    // What the commit held back for the journal's sync never reaches the file.
    FDatabaseFile->DropHeldWrites();
    // The restore may change the file's length, so a remembered size would be wrong afterwards.
    FDatabaseFile->ForgetKnownSize();
    // The restore writes around the file object, whether it ends or not.
    platform::TScopeExit restored([&] { FDatabaseFile->ForgetKeptReads(); });
    FJournal->Rollback();
  }
  // What the caches published and the free-space header in memory may
  // belong to the commit undone.
  DVECleanUpAfterError([&] { Cache().ClearAllSharedPagesNotModifying(); });
  // Done after the restore, so that page counts raised or lowered by the undone commit are
  // replaced by those in the file. Otherwise the next allocation would start from pages that no
  // longer count.
  if (FDatabaseFreeSpaceManager) ReadFSMHeader(FDatabaseFreeSpaceManager->Header());
}

void TDVEDiskPageManager::EndCommit() {
  // Adopts the lock BeginCommit left behind, so that it is released on every way out of here,
  // exceptions included.
  std::unique_lock<std::recursive_mutex> held(FCommitMutex, std::adopt_lock);
  const int64_t writesAtStart = FScopeWrites.back();
  FScopeWrites.pop_back();
  (void)writesAtStart;
  // The end of an inner level settles nothing: its writes stand or fall with the outermost commit.
  if (--FCommitDepth > 0) return;
  // An inner level wrote something and was then aborted. The outer caller may have swallowed that
  // error and come here as if all were well, but half of the work is missing, so the whole commit
  // is undone and the caller gets an exception.
  if (FCommitPoisoned) {
    RollbackCommit();
    // The cause is null when the inner abort was given no exception; the general error below is
    // raised then.
    if (FCommitError) std::rethrow_exception(FCommitError);
    throw EDVEException(50037, u"Error - a part of a commit to database file '%s' failed; the commit was undone",
                        {GetDatabaseFileNames()});
  }
  if (!FJournal || !FJournal->Active()) return;
  // Declared before the file lock on purpose: on a throw the lock is released first, and
  // RollbackCommit can then take it for itself.
  platform::TOnFailure onFailure([&] { RollbackCommit(); });
  TFileLockScope lock(*this);
  // A journal that keeps what the commits overwrote names the state of the
  // file it belongs to by the mark it raised once.
  if (FJournal->HeaderWritten() && !FChangeMarked) {
    RaiseChangeMark();
    // Set only once the mark has been written, so a failed attempt does not count. Later commits
    // skip the mark until BeginCommit finds that the journal keeps nothing any more.
    FChangeMarked = true;
  }
  // One sync of the journal for every write the commit held back.
  FDatabaseFile->ReleaseHeldWrites();
  // By now the held writes have been released to the file. A deferred end lets the journal keep
  // this commit's old bytes for a later commit or FlushFileBuffers to finish; the other branch
  // ends it at once.
  if (FCommitDeferrable) {
    FJournal->Defer();
  } else {
    FJournal->Commit();
  }
}

void TDVEDiskPageManager::AbortCommit(std::exception_ptr cause) {
  // Takes over the lock of BeginCommit just as EndCommit does. At the outermost level everything
  // is undone; at an inner level the file is left alone and the decision is passed outward through
  // FCommitPoisoned.
  std::unique_lock<std::recursive_mutex> held(FCommitMutex, std::adopt_lock);
  const int64_t writesAtStart = FScopeWrites.back();
  FScopeWrites.pop_back();
  if (--FCommitDepth > 0) {
    // The outer commit cannot keep half of this one.
    if (FWriteCount != writesAtStart) {
      // The first cause is kept, since later failures may only follow from it. As an example, a
      // level that began at write count 7 and aborts at 9 has made two writes and poisons the
      // commit; had the count still been 7, the outer commit could go on.
      if (!FCommitPoisoned) FCommitError = cause;
      FCommitPoisoned = true;
    }
    return;
  }
  RollbackCommit();
}

void TDVEDiskPageManager::AllowDeferredEnd() {
  std::scoped_lock<std::recursive_mutex> held(FCommitMutex);
  // Has an effect only directly inside the outermost commit. At a deeper level, or with no commit
  // open, the request is ignored, and BeginCommit clears the flag, so it must be made anew in each
  // commit.
  if (FCommitDepth == 1) FCommitDeferrable = true;
}

void TDVEDiskPageManager::JournalPage(int32_t pageNo) {
  if (!FJournal || !FJournal->Active()) return;
  const int64_t offset = GetPageOffset(pageNo);
  TFileLockScope lock(*this);
  // A failed record is a failed write of the commit: an outer commit that
  // goes on past it is undone.
  ++FWriteCount;
  // The whole page is recorded, header included, however little of it is going to change.
  FJournal->Record(offset, FPageSize, 10469);
}

void TDVEDiskPageManager::RaiseChangeMark() {
  // Called from EndCommit with the file lock held and the depth already at zero. It writes
  // directly instead of through Write(), because a commit scope opened here would start a new
  // outermost commit in the middle of ending this one. That is also why it raises FWriteCount
  // itself.
  const int64_t at = FOffsetToDBHeader + kChangeMarkOffset;
  uint8_t& kept = FDBHeader.CryptoHeader[kChangeMarkOffset - kCryptoHeaderOffset];
  // Only this process writes a file it holds exclusively: the mark it
  // read at the open and raised since is the file's.
  uint8_t mark = kept;
  // With the file shared, another process may have raised the mark since it was last read, so the
  // file's byte is the one to count on from.
  if (!FExclusive) FDatabaseFile->ReadBuffer(&mark, 1, at, 10464, true);
  // The mark is a single byte and wraps: 255 is followed by 0.
  ++mark;
  ++FWriteCount;
  FDatabaseFile->WriteBuffer(&mark, 1, at, 10462, true);
  // The copy in memory changes only after the write has succeeded. Its former value is kept so
  // that RollbackCommit can put it back.
  FMarkBeforeRaise = kept;
  kept = mark;
  FChangeMarkRaisedNow = true;
}

// Runs one write as a commit of its own or, if the thread already has one open, as a part of that.
// The count goes up before the callable runs, because a write that throws may have changed part of
// the file and must still count. Callers take the file lock inside the callable, which keeps the
// order of commit mutex first and file lock second.
template <class F>
void TDVEDiskPageManager::Write(F&& write) {
  TDVECommitScope commit(this);
  ++FWriteCount;
  write();
  commit.Commit();
}

void TDVEDiskPageManager::OpenJournal() {
  // A fresh journal ends the refusal in BeginCommit that a failed restore had caused, so opening
  // the database again is the way out of that state.
  FJournalBroken = false;
  FJournal = std::make_unique<TDVEJournal>(FDatabaseFile->FileSystem(), FDatabaseFile->SystemFilePath(),
                                           GetDatabaseFileNames());
  FDatabaseFile->SetJournal(FJournal.get());
}

void TDVEDiskPageManager::CloseJournal() noexcept {
  // The file holds a plain pointer to the journal and must let go of it before the journal is
  // destroyed.
  FDatabaseFile->SetJournal(nullptr);
  FJournal.reset();
}

void TDVEDiskPageManager::SetPageSizes(uint16_t pageSize) {
  // Must run before any page is addressed, as GetPageOffset multiplies by FPageSize. The data size
  // is what remains of the page after its header.
  if (pageSize < DVEMinDiskPageSize) throw EDVEException(50031, u"Error - invalid PageSize = %d", {pageSize});
  FPageSize = pageSize;
  FPageHeaderSize = kPageHeaderSize;
  FPageDataSize = static_cast<uint16_t>(pageSize - kPageHeaderSize);
}

void TDVEDiskPageManager::InitDBHeader() {
  // Lays out a new file from offset 0, each area starting where the one before it ends: database
  // header, free-space header, tables-list header, stored-function header, lock bytes, then the
  // pages. OpenDatabase rebuilds the same chain from the sizes stored in the header, so a change
  // of order has to be made in both places.
  FDBHeader = TDVEDBHeader();
  std::memcpy(FDBHeader.Signature.data(), DVEDatabaseSignature, 4);
  FDBHeader.Version = kCurrentVersion;
  FDBHeader.HeaderSize = kDBHeaderSize;
  FDBHeader.ReservedSize = 0;
  FDBHeader.FSMHeaderSize = kFSMHeaderSize;
  FDBHeader.TLHeaderSize = kTLHeaderSize;
  FDBHeader.LockedBytesCount = kLockedBytesCount;
  FDBHeader.MaxSessionCount = 1;
  FOffsetToDBHeader = 0;
  FOffsetToFSMHeader = kDBHeaderSize;
  FOffsetToTLHeader = FOffsetToFSMHeader + kFSMHeaderSize;
  FOffsetToSFMHeader = FOffsetToTLHeader + kTLHeaderSize;
  FOffsetToLockedBytes = FOffsetToSFMHeader + kSFMHeaderSize;
  FOffsetToFirstPage = FOffsetToLockedBytes + kLockedBytesCount;
}

// Makes the file, then its journal, the header and last the free-space structures. Once the file
// exists, a failure in any later step removes it again together with its journal, so the caller
// finds either an open database or none.
void TDVEDiskPageManager::CreateAndOpenDatabase(const std::string& fileName, const std::u16string& fileNameUnicode,
                                                uint32_t maxSessionCount, uint16_t pageSize, uint16_t extentPageCount,
                                                bool unicodeNames) {
  if (FDatabaseFile->IsOpened())
    throw EDVEException(10461, u"Error - database file %s is in use.",
                        {platform::AnsiToWide(FDatabaseFile->FileName())});
  // The page size and the maps' arithmetic are checked before the file is
  // made, so that a refused size leaves no file behind.
  TDVEFSMGeometry::Make(pageSize, extentPageCount);
  FDatabaseFile->CreateAndOpenFile(fileName, fileNameUnicode);
  platform::TOnFailure onFailure([&] {
    FDatabaseFreeSpaceManager.reset();
    DVECleanUpAfterError([&] {
      Cache().CancelChanges();
      ClearCache();
    });
    // The path is copied first because CloseJournal destroys the object that knows it.
    const std::string journal = FJournal ? FJournal->Path() : std::string();
    CloseJournal();
    DVECleanUpAfterError([&] {
      FDatabaseFile->CloseFile();
      FDatabaseFile->DeleteFile();
    });
    if (!journal.empty()) FDatabaseFile->FileSystem().Delete(journal);  // what is left of a file that is gone
    FOffsetToDBHeader = -1;
  });
  // A journal of an earlier file of that name would restore its bytes.
  TDVEJournal::RemoveStale(FDatabaseFile->FileSystem(), FDatabaseFile->SystemFilePath());
  OpenJournal();
  InitDBHeader();
  FJournal->SetIdentityRegion(FOffsetToDBHeader, static_cast<uint32_t>(FOffsetToLockedBytes - FOffsetToDBHeader));
  FDBHeader.FUnicodeNames = unicodeNames ? 255 : 0;
  // The low 16 bits are stored. A request for 65536 becomes 0 and is refused by the check below,
  // whose message shows the number as it was asked for.
  FDBHeader.MaxSessionCount = maxSessionCount & 0xFFFF;
  if (!FDBHeader.IsMaxSessionCountValid())
    throw EDVEException(kDVEInvalidMaxSessionCount, u"Error - invalid MaxSessionCount = %d; it must be 1 to 65535",
                        {static_cast<int64_t>(maxSessionCount)});
  FDBHeader.PageSize = pageSize;
  FDBHeader.ExtentPageCount = extentPageCount;
  TDVECryptoHeader crypto{};
  DVEMakeCryptoHeader(FCryptoInfo, crypto);
  // Four of the reserved bytes, random, tell this file from another made
  // with the same settings: a journal names its file by the header.
  DVEFillRandomBuffer(crypto.Reserverd, 4);
  crypto.ToBytes(FDBHeader.CryptoHeader.data());
  SetPageSizes(pageSize);
  // WriteDBHeader returns without writing when the file is read-only and shared, so both flags are
  // set before it is called. A new file is held exclusively, and LockFSM and LockTableList then
  // need no lock bytes in the file.
  FReadOnly = false;
  FExclusive = true;
  WriteDBHeader();
  FDatabaseFreeSpaceManager = std::make_unique<TDVEDatabaseFreeSpaceManager>(this, FLockParams);
  // A new file has no stored count that could disagree with its size, so AdjustFileSize may act on
  // it from the start.
  FPageCountChecked = true;
  FDatabaseFreeSpaceManager->CreateFreeSpaceManager();
  if (IsEncrypted()) DVESetEncryptionInUse(true);
}

// Opens the file, settles an unfinished commit, finds and checks the header, and only then builds
// the free-space manager. The steps depend on each other: the offsets need the header, the page
// checks need the offsets and page size, and the cut at the end needs a page count that has been
// checked.
void TDVEDiskPageManager::OpenDatabase(const std::string& fileName, const std::u16string& fileNameUnicode,
                                       bool& aReadOnly, bool aExclusive, bool doNotCheckPassword) {
  FExclusive = aExclusive;
  FReadOnly = aReadOnly;
  if (FDatabaseFile->IsOpened())
    throw EDVEException(10462, u"Error - database file %s is in use.",
                        {platform::AnsiToWide(FDatabaseFile->FileName())});
  TDVEAccessMode access = aReadOnly ? amReadOnly : amReadWrite;
  TDVEShareMode share = aExclusive ? smExclusive : smShared;
  FDatabaseFile->OpenFile(fileName, fileNameUnicode, access, share, false);
  // The access mode is looked at again after the open, and a read-only result is reported back
  // through aReadOnly.
  if (access == amReadOnly) {
    aReadOnly = true;
    FReadOnly = true;
  }
  // A commit cut short is put back before anything of the file is read; a
  // reader changes nothing and is refused.
  const std::string path = FDatabaseFile->SystemFilePath();
  if (access == amReadOnly) {
    if (TDVEJournal::Probe(FDatabaseFile->FileSystem(), path) != TDVEJournal::TFound::None) {
      const std::string journal = TDVEJournal::PathOf(path);
      FDatabaseFile->CloseFile();
      throw EDVEException(50036,
                          u"Error - database file '%s' has an unfinished commit; open it read-write to restore it "
                          u"from '%s'",
                          {platform::Utf8ToUtf16(path), platform::Utf8ToUtf16(journal)});
    }
  } else {
    TDVEJournal::Recover(FDatabaseFile->FileSystem(), FDatabaseFile->Handle(), path, GetDatabaseFileNames());
    // The recovery works on the handle, past the file object, so the size and the reads which that
    // object remembers may be out of date.
    FDatabaseFile->ForgetKnownSize();
    FDatabaseFile->ForgetKeptReads();
    OpenJournal();
  }

  // The header is searched for, not assumed at 0, because a database may lie behind other content
  // in the same file, such as an executable. All offsets below build on the place found.
  FOffsetToDBHeader = GetOffsetToDBHeader();
  if (FOffsetToDBHeader < 0)
    throw EDVEException(11289, u"Invalid database file %s - Vivadozud signature not found",
                        {platform::AnsiToWide(FDatabaseFile->FileName())});
  ReadDBHeader();

  FOffsetToFSMHeader = FOffsetToDBHeader + FDBHeader.HeaderSize;
  FOffsetToTLHeader = FOffsetToFSMHeader + FDBHeader.FSMHeaderSize;
  // Files older than kStoredFunctionsVersion have no stored-function header, so their lock bytes
  // follow the tables-list header directly. Placing them as in a newer file would shift every
  // page.
  if (FDBHeader.Version < kStoredFunctionsVersion) {
    FOffsetToSFMHeader = -1;
    FOffsetToLockedBytes = FOffsetToTLHeader + FDBHeader.TLHeaderSize;
  } else {
    FOffsetToSFMHeader = FOffsetToTLHeader + FDBHeader.TLHeaderSize;
    FOffsetToLockedBytes = FOffsetToSFMHeader + kSFMHeaderSize;
  }
  FOffsetToFirstPage = FOffsetToLockedBytes + FDBHeader.LockedBytesCount + FDBHeader.ReservedSize;

  SetPageSizes(FDBHeader.PageSize);
  // A journal names the file by its header areas.
  if (FJournal)
    FJournal->SetIdentityRegion(FOffsetToDBHeader, static_cast<uint32_t>(FOffsetToLockedBytes - FOffsetToDBHeader));
  const TDVECryptoHeader stored = TDVECryptoHeader::FromBytes(FDBHeader.CryptoHeader.data());
  // Only the algorithm and the mode come from the file. The rest of FCryptoInfo stays as it was
  // set before the open, and DVECheckCryptoHeader below tests it against the stored header.
  FCryptoInfo.CryptoAlgorithm = stored.CryptoAlgorithm;
  FCryptoInfo.CryptoMode = stored.CryptoMode;

  if (!FDBHeader.HasSignature())
    throw EDVEException(10470, u"Invalid signature = %s. Should be %s",
                        {std::string(FDBHeader.Signature.data(), 4), std::string(DVEDatabaseSignature, 4)});
  if (!FDBHeader.IsVersionValid())
    throw EDVEException(10637, u"Invalid version number = %f. Should be %f", {FDBHeader.Version, kCurrentVersion});
  // The active-session file and every table lock file are sized by it; a
  // file is made with its low 16 bits, never 0.
  if (!FDBHeader.IsMaxSessionCountValid())
    throw EDVEException(kDVEInvalidMaxSessionCount,
                        u"Error - invalid MaxSessionCount = %d in database file '%s'; it must be 1 to 65535",
                        {static_cast<int64_t>(FDBHeader.MaxSessionCount), GetDatabaseFileNames()});

  if (!doNotCheckPassword) {
    if (!DVECheckCryptoHeader(stored, FCryptoInfo))
      throw EDVEException(10712, u"Error opening database file '%s', invalid encryption key", {GetDatabaseFileNames()});
    // Only ever switched on here: another open database may be encrypted.
    if (IsEncrypted()) DVESetEncryptionInUse(true);
  }

  FDatabaseFreeSpaceManager = std::make_unique<TDVEDatabaseFreeSpaceManager>(this, FLockParams);
  // While this is false AdjustFileSize does nothing, so closing after a refused open leaves the
  // file's length as it was found.
  FPageCountChecked = false;
  // In an exclusive open LockFSM does not read this header, so it is read once here. In a shared
  // open it is read again each time the lock is taken.
  if (FExclusive) ReadFSMHeader(FDatabaseFreeSpaceManager->Header());

  {
    TDVECommitScope commit(this);
    auto fsm = HoldFSM(true, 12297);
    // A file shorter than its pages is damaged; it is not padded, nor grown
    // to a header's word.
    const TDVEFSMHeader& h = FDatabaseFreeSpaceManager->Header();
    // Widened before the multiplication: 1,000,000 pages of 4096 bytes are 4,096,000,000 bytes,
    // more than 32 signed bits can hold.
    const int64_t needed = FOffsetToFirstPage + static_cast<int64_t>(h.TotalPageCount) * FPageSize;
    const int64_t size = FDatabaseFile->GetSize();
    // Only a file that is too short is refused. Extra length is normal, as ExtendFileToPages grows
    // the file ahead of its pages, and AdjustFileSize cuts it off below.
    if (size < needed)
      throw EDVEException(kDVEPageCountDisagrees,
                          u"Error - database file '%s' is damaged: its free-space header counts %d pages (%d bytes), "
                          u"but the file holds %d bytes",
                          {GetDatabaseFileNames(), h.TotalPageCount, needed, size});
    // Before anything is allocated, freed or cut: the maps agree with the
    // count, so that no page in use lies beyond what the cut below keeps.
    if (!FReadOnly) FDatabaseFreeSpaceManager->CheckMaps();
    FPageCountChecked = true;
    AdjustFileSize();
    NoteRelease(fsm.Unlock(), kFSMLockName);
    commit.Commit();
  }
}

void TDVEDiskPageManager::CloseDatabase() {
  // Trims what was grown ahead of the pages. A file whose open stopped half-way lacks the header
  // offset or the free-space manager, and is simply closed at the length it has.
  if (FDatabaseFile->IsOpened() && FOffsetToDBHeader >= 0 && FDatabaseFreeSpaceManager) {
    TDVECommitScope commit(this);
    auto fsm = HoldFSM(true, 12298);
    AdjustFileSize();
    NoteRelease(fsm.Unlock(), kFSMLockName);
    commit.Commit();
  }
  CloseJournal();
  if (FDatabaseFile->IsOpened()) FDatabaseFile->CloseFile();
  FDatabaseFreeSpaceManager.reset();
  FPageCountChecked = false;
  // A negative offset means that no database header is known; AdjustFileSize and ExtendFileToPages
  // return on it.
  FOffsetToDBHeader = -1;
}

void TDVEDiskPageManager::DiscardCreatedDatabase() {
  // The file goes in any case: what the cache still holds is for it only.
  DVECleanUpAfterError([&] {
    Cache().CancelChanges();
    ClearCache();
  });
  // With the manager gone and the offset negative, nothing after this point can size the file by
  // its page count.
  FDatabaseFreeSpaceManager.reset();
  FOffsetToDBHeader = -1;
  const std::string journal = FJournal ? FJournal->Path() : std::string();
  CloseJournal();
  if (FDatabaseFile->IsOpened()) FDatabaseFile->CloseFile();
  FDatabaseFile->DeleteFile();
  if (!journal.empty()) FDatabaseFile->FileSystem().Delete(journal);  // it belonged to the file that went
}

void TDVEDiskPageManager::PublishCreatedDatabase(const std::string& target) {
  // Remembered now, because CloseDatabase destroys the journal object before the path is needed
  // again below.
  const std::string journal = FJournal ? FJournal->Path() : std::string();
  {
    platform::TOnFailure onFailure([&] {
      DVECleanUpAfterError([&] { DiscardCreatedDatabase(); });
      // DiscardCreatedDatabase deletes the journal only while FJournal still exists. If the
      // failure came after CloseDatabase had dropped it, this call removes the file left behind.
      if (!journal.empty()) FDatabaseFile->FileSystem().Delete(journal);
    });
    FlushFileBuffers();
    CloseDatabase();
  }
  // A leftover journal belongs to the working name and must go before the file gets its final one.
  // If it cannot be deleted, the created file is removed and the target is left untouched.
  if (!journal.empty() && platform::FileExists(journal) && !FDatabaseFile->FileSystem().Delete(journal)) {
    DVECleanUpAfterError([&] { FDatabaseFile->DeleteFile(); });
    throw EDVEException(30362, u"Cannot delete file: '%s' Error code: %d. ErrorMessage: %s",
                        {platform::Utf8ToUtf16(journal), static_cast<int32_t>(platform::FileLastError()),
                         platform::SystemErrorMessage(platform::FileLastError())});
  }
  // Comes last, so the target name is given only to a file that has been flushed, trimmed and
  // closed.
  FDatabaseFile->PublishAs(target);
}

void TDVEDiskPageManager::FlushFileBuffers() {
  if (!FReadOnly && FDatabaseFile->IsOpened()) {
    // Waits for a commit of another thread to end, and keeps the usual order of commit mutex
    // before file lock.
    std::scoped_lock<std::recursive_mutex> commit(FCommitMutex);
    TFileLockScope lock(*this);
    // Commits kept in the journal end here, synced whatever the setting.
    FDatabaseFile->ReleaseHeldWrites();
    if (FJournal && FJournal->HasKept()) FJournal->Finish(FDatabaseFile->Handle());
    FDatabaseFile->FlushFileBuffers();
  }
}

int64_t TDVEDiskPageManager::GetOffsetToDBHeader() {
  TFileLockScope lock(*this);
  return FDatabaseFile->GetOffsetToSignature(DVEDatabaseSignature, 0);
}

bool TDVEDiskPageManager::IsVivadozudDatabaseFile(const std::string& fileName, const std::u16string& fileNameUnicode) {
  // For the file already open the answer is true without a search, provided that at least one of
  // the two names matches; it throws when both differ. Otherwise the same file object is used to
  // open the file, look for the signature and close it again, and any failure on the way counts as
  // no.
  if (FDatabaseFile->IsOpened()) {
    if (fileName != FDatabaseFile->FileName() && fileNameUnicode != FDatabaseFile->FileNameUnicode())
      throw EDVEException(
          11296, u"Invalid parameter DatabaseFileName = %s, FDatabaseFile.FileName = %s",
          {platform::AnsiToWide(fileName) + fileNameUnicode, platform::AnsiToWide(FDatabaseFile->FileName())});
    return true;
  }
  if (!DVEFileExistsAnsiOrUnicode(fileName, fileNameUnicode)) return false;
  try {
    TDVEAccessMode access = amReadWrite;
    TDVEShareMode share = smShared;
    FDatabaseFile->OpenFile(fileName, fileNameUnicode, access, share, true);
    const bool found = GetOffsetToDBHeader() >= 0;
    FDatabaseFile->CloseFile();
    return found;
  } catch (...) {
    // The file object must not stay open after a failed probe, or the next OpenDatabase would
    // refuse with the file in use.
    if (FDatabaseFile->IsOpened()) {
      DVECleanUpAfterError([&] { FDatabaseFile->CloseFile(); });
    }
    return false;
  }
}

// Cuts the file where the database header begins and keeps what lies before it. With the signature
// found at 500000 the file ends up 500000 bytes long; with none found its length does not change.
void TDVEDiskPageManager::RemoveDatabaseFromExe(const std::string& fileName, const std::u16string& fileNameUnicode) {
  if (FDatabaseFile->IsOpened())
    throw EDVEException(11832, u"Error - database file %s is in use.", {GetDatabaseFileNames()});
  if (!DVEFileExistsAnsiOrUnicode(fileName, fileNameUnicode)) return;
  platform::TOnFailure onFailure([&] {
    FOffsetToDBHeader = -1;
    if (FDatabaseFile->IsOpened()) {
      DVECleanUpAfterError([&] { FDatabaseFile->CloseFile(); });
    }
  });
  TDVEAccessMode access = amReadWrite;
  TDVEShareMode share = smExclusive;
  FDatabaseFile->OpenFile(fileName, fileNameUnicode, access, share, true);
  FOffsetToDBHeader = GetOffsetToDBHeader();
  if (FOffsetToDBHeader >= 0) FDatabaseFile->SetSize(FOffsetToDBHeader);
  FDatabaseFile->CloseFile();
  FOffsetToDBHeader = -1;
}

int32_t TDVEDiskPageManager::GetTotalPageCount() {
  if (!FDatabaseFile->IsOpened() || !FDatabaseFreeSpaceManager) throw EDVEException(11778, u"Database is not opened");
  // The count is read under the free-space lock. In a shared file LockFSM reads the header anew,
  // so pages added by other processes are included.
  auto fsm = HoldFSM(false, 12299);
  const int32_t count = FDatabaseFreeSpaceManager->Header().TotalPageCount;
  NoteRelease(fsm.Unlock(), kFSMLockName);
  return count;
}

int32_t TDVEDiskPageManager::GetFreePageCount() {
  if (!FDatabaseFile->IsOpened() || !FDatabaseFreeSpaceManager) throw EDVEException(11779, u"Database is not opened");
  auto fsm = HoldFSM(false, 12300);
  const int32_t count = FDatabaseFreeSpaceManager->Header().FreePageCount;
  NoteRelease(fsm.Unlock(), kFSMLockName);
  return count;
}

// ------------------------------------------------------------ header areas

void TDVEDiskPageManager::ReadDBHeader() {
  // Decodes only; OpenDatabase judges the signature, version and session count afterwards.
  // FOffsetToDBHeader must have been set before.
  if (!FDatabaseFile->IsOpened()) throw EDVEException(10459, u"Error - database file is not opened.");
  uint8_t bytes[kDBHeaderSize];
  {
    TFileLockScope lock(*this);
    FDatabaseFile->ReadBuffer(bytes, kDBHeaderSize, FOffsetToDBHeader, 10464, true);
  }
  FDBHeader = TDVEDBHeader::Decode(bytes);
}

void TDVEDiskPageManager::WriteDBHeader() {
  if ((FReadOnly && !FExclusive) || !FDatabaseFile->IsOpened()) return;
  uint8_t bytes[kDBHeaderSize];
  FDBHeader.Encode(bytes);
  Write([&] {
    TFileLockScope lock(*this);
    FDatabaseFile->WriteBuffer(bytes, kDBHeaderSize, FOffsetToDBHeader, 10462, true);
  });
}

void TDVEDiskPageManager::ReadFSMHeader(TDVEFSMHeader& header) {
  uint8_t bytes[kFSMHeaderSize];
  {
    TFileLockScope lock(*this);
    FDatabaseFile->ReadKeptBuffer(bytes, kFSMHeaderSize, FOffsetToFSMHeader, 11780, true);
  }
  const TDVEFSMHeader h = TDVEFSMHeader::Decode(bytes);
  // A count the maps cannot describe is damage, refused before any use.
  if (h.TotalPageCount < 3 || h.FreePageCount < 0 || h.FreePageCount > h.TotalPageCount)
    throw EDVEException(50032, u"Error - invalid free-space header. TotalPageCount = %d, FreePageCount = %d",
                        {h.TotalPageCount, h.FreePageCount});
  // Assigned only after the checks, so a refused header, say 101 free pages out of 100, leaves the
  // caller's copy as it was.
  header = h;
}

void TDVEDiskPageManager::WriteFSMHeader(const TDVEFSMHeader& header) {
  uint8_t bytes[kFSMHeaderSize];
  header.Encode(bytes);
  Write([&] {
    TFileLockScope lock(*this);
    FDatabaseFile->WriteBuffer(bytes, kFSMHeaderSize, FOffsetToFSMHeader, 11781, true);
  });
}

void TDVEDiskPageManager::ReadTLHeader(TDVETLHeader& header) {
  uint8_t bytes[kTLHeaderSize];
  {
    TFileLockScope lock(*this);
    FDatabaseFile->ReadKeptBuffer(bytes, kTLHeaderSize, FOffsetToTLHeader, 11782, true);
  }
  header = TDVETLHeader::Decode(bytes);
}

void TDVEDiskPageManager::WriteTLHeader(const TDVETLHeader& header) {
  uint8_t bytes[kTLHeaderSize];
  header.Encode(bytes);
  Write([&] {
    TFileLockScope lock(*this);
    FDatabaseFile->WriteBuffer(bytes, kTLHeaderSize, FOffsetToTLHeader, 11783, true);
  });
}

void TDVEDiskPageManager::ReadSFMHeader(TDVESFMHeader& header) {
  // An older file has no such area: the caller's header is left unchanged here, and WriteSFMHeader
  // likewise does nothing.
  if (!HasStoredFunctionHeader()) return;
  uint8_t bytes[kSFMHeaderSize];
  {
    TFileLockScope lock(*this);
    FDatabaseFile->ReadKeptBuffer(bytes, kSFMHeaderSize, FOffsetToSFMHeader, 12173, true);
  }
  header = TDVESFMHeader::Decode(bytes);
}

void TDVEDiskPageManager::WriteSFMHeader(const TDVESFMHeader& header) {
  if (!HasStoredFunctionHeader()) return;
  uint8_t bytes[kSFMHeaderSize];
  header.Encode(bytes);
  Write([&] {
    TFileLockScope lock(*this);
    FDatabaseFile->WriteBuffer(bytes, kSFMHeaderSize, FOffsetToSFMHeader, 12174, true);
  });
}

// ----------------------------------------------------------------- pages

int32_t TDVEDiskPageManager::DirectAddPage() {
  if (!FDatabaseFreeSpaceManager) throw EDVEException(11778, u"Database is not opened");
  const int32_t pageNo = FDatabaseFreeSpaceManager->GetPage();
  // Besides the -1 for no page, a number at or past the total is refused, since such a page would
  // lie beyond the counted part of the file.
  if (pageNo == -1 || pageNo >= FDatabaseFreeSpaceManager->Header().TotalPageCount)
    throw EDVEException(10707, u"Invalid PageNo = %d", {pageNo});
  return pageNo;
}

void TDVEDiskPageManager::InitPage(TDVEPage& page) {
  page.SetOwnBuffer(true);
  // Encrypted, the filler below covers every byte.
  page.AllocPageBuffer(!IsEncrypted());
  if (IsEncrypted()) {
    // Hides what free page space would otherwise show in clear.
    uint8_t filler = 0;
    // One random byte is repeated over the whole page, so the filler differs from page to page but
    // not within one.
    DVEFillRandomBuffer(&filler, 1);
    std::memset(page.PageBuffer(), filler, static_cast<size_t>(page.PageSize()));
  }
  // Must follow the fill, which would otherwise overwrite the signature and the header fields.
  InitFreshHeader(page);
}

void TDVEDiskPageManager::InitPageToRead(TDVEPage& page) {
  // No filler is needed here, as InternalReadPage overwrites the page with what the file holds.
  page.SetOwnBuffer(true);
  page.AllocPageBuffer(false);
  // The header still tells the read an encrypted page from a clear one.
  InitFreshHeader(page);
}

void TDVEDiskPageManager::InitFreshHeader(TDVEPage& page) {
  page.SetPageSignature();
  page.SetPageType(kPageTypeFresh);
  // GetPageOffset refuses negative numbers, so -1 cannot be mistaken for a page.
  page.SetNextPageNo(-1);
  page.SetObjectID(-1);
}

void TDVEDiskPageManager::InternalAddPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool consecutiveOrder) {
  if (!FDatabaseFreeSpaceManager) throw EDVEException(11778, u"Database is not opened");
  FDatabaseFreeSpaceManager->GetPages(pages, numPagesToAdd, consecutiveOrder);
}

void TDVEDiskPageManager::InternalRemovePages(TDVEPageArray& pages, uint32_t numPagesFromEnd) {
  if (!FDatabaseFreeSpaceManager) throw EDVEException(11778, u"Database is not opened");
  FDatabaseFreeSpaceManager->FreePages(&pages, numPagesFromEnd);
}

void TDVEDiskPageManager::InternalAddPage(TDVEPage& page) {
  page.SetPageNo(DirectAddPage());
  InitPage(page);
}

void TDVEDiskPageManager::InternalRemovePage(int32_t pageNo) {
  if (!FDatabaseFreeSpaceManager) throw EDVEException(11778, u"Database is not opened");
  FDatabaseFreeSpaceManager->FreePage(pageNo);
}

// Decides from the state type or, failing that, from the page type in the buffer's header. On a
// read the buffer has not been filled from the file yet, so it is the header set beforehand that
// counts; a buffer without a signature is treated as encrypted.
bool TDVEDiskPageManager::IsPageNotEncrypted(const TDVEPage& page) const {
  if (page.StateType() == dbstFreeSpaceManager || page.StateType() == dbstTableLockFile) return true;
  if (page.PageBuffer() && page.PageSize() >= kPageHeaderSize && page.HasPageSignature()) {
    const uint16_t type = page.PageType();
    return type == kPageTypeActiveSessions || type == kPageTypeTableLockFile;
  }
  return false;
}

void TDVEDiskPageManager::InternalReadPage(TDVEPage& page) {
  if (!page.PageBuffer()) page.AllocPageBuffer();
  const int64_t offset = GetPageOffset(page.PageNo());
  {
    TFileLockScope lock(*this);
    if (!IsEncrypted() || IsPageNotEncrypted(page)) {
      FDatabaseFile->ReadBuffer(page.PageBuffer(), FPageSize, offset, 10466, true);
    } else {
      // Decrypted where it lies, as the plain read fills the buffer in
      // place: a failed read or a damaged header leaves the page to be
      // dropped either way.
      FDatabaseFile->ReadBuffer(page.PageBuffer(), FPageSize, offset, 10716, true);
      FPageCipher.Decrypt(FCryptoInfo, page.PageBuffer(), FPageSize);
      DVECountDecrypted(FPageSize, true);
    }
  }
  // A page that ought to carry a header and does not is damaged (or read
  // with the wrong key); it is refused rather than taken for content.
  if (page.IsHeaderCorrupted())
    throw EDVEException(50033, u"Error - page header is corrupted, pageNo = %d, StateType = %d",
                        {page.PageNo(), static_cast<int>(page.StateType())});
}

void TDVEDiskPageManager::InternalWritePage(TDVEPage& page) {
  // Checked before the commit scope opens, so a damaged page is refused without any write being
  // counted.
  if (page.IsHeaderCorrupted())
    throw EDVEException(12291,
                        u"Error - cannot write page. Page header is corrupted, pageNo = %d, StateType = %d, "
                        u"PageManager.ClassName = %s, PageManager = %s",
                        {page.PageNo(), static_cast<int>(page.StateType()), ClassName(), DVEObjectIdentity(this)});
  const int64_t offset = GetPageOffset(page.PageNo());
  Write([&] {
    TFileLockScope lock(*this);
    if (!IsEncrypted() || IsPageNotEncrypted(page)) {
      FDatabaseFile->WriteBuffer(page.PageBuffer(), FPageSize, offset, 10469, true);
    } else {
      // Encrypted in a copy, because the page's own buffer stays in use and must remain readable
      // after the write.
      TDVEMemoryBlock temp(FPageSize);
      std::memcpy(temp.get(), page.PageBuffer(), FPageSize);
      FPageCipher.Encrypt(FCryptoInfo, temp.get(), FPageSize);
      FDatabaseFile->WriteBuffer(temp.get(), FPageSize, offset, 10715, true);
    }
  });
}

bool TDVEDiskPageManager::IsSystemPage(int32_t pageNo) {
  // Page 6 is a system page only from kStoredFunctionsVersion on; in older files the system pages
  // end at 5.
  return FDBHeader.Version < kStoredFunctionsVersion ? pageNo < 6 : pageNo < 7;
}

int64_t TDVEDiskPageManager::GetPageOffset(int32_t pageNo) const {
  if (pageNo < 0) throw EDVEException(10471, u"Invalid PageNo = %d", {pageNo});
  // With pages of 4096 bytes, page 3 starts 12288 bytes after the first page, wherever the header
  // areas have put that one.
  return FOffsetToFirstPage + static_cast<int64_t>(pageNo) * FPageSize;
}

void TDVEDiskPageManager::DirectReadPageData(void* buffer, int32_t pageNo, bool doNotEncrypt, int32_t count,
                                             int32_t offset) {
  // The sum is taken in 64 bits, so that a large offset plus count cannot wrap to a negative
  // number and pass the test. A range that ends exactly at the page's end is allowed.
  if (offset < 0 || count < 0 || static_cast<int64_t>(offset) + count > FPageSize)
    throw EDVEException(10476, u"Error - invalid page offset = %d, page size = %d",
                        {offset, static_cast<int32_t>(FPageSize)});
  const int64_t pos = GetPageOffset(pageNo) + offset;
  TFileLockScope lock(*this);
  if (!IsEncrypted() || doNotEncrypt) {
    FDatabaseFile->ReadBuffer(buffer, count, pos, 10474, true);
  } else {
    FDatabaseFile->ReadBuffer(buffer, count, pos, 10724, true);
    // The cipher is given just these count bytes, not the page around them.
    FPageCipher.Decrypt(FCryptoInfo, buffer, count);
    DVECountDecrypted(static_cast<uint64_t>(count), count == FPageSize);
  }
}

// Returns the bytes as they lie in the file, without decryption, so it suits only data that was
// written with doNotEncrypt or belongs to a database that is not encrypted.
void TDVEDiskPageManager::DirectReadKeptPageData(void* buffer, int32_t pageNo, int32_t count, int32_t offset) {
  if (offset < 0 || count < 0 || static_cast<int64_t>(offset) + count > FPageSize)
    throw EDVEException(10476, u"Error - invalid page offset = %d, page size = %d",
                        {offset, static_cast<int32_t>(FPageSize)});
  const int64_t pos = GetPageOffset(pageNo) + offset;
  TFileLockScope lock(*this);
  FDatabaseFile->ReadKeptBuffer(buffer, count, pos, 10474, true);
}

void TDVEDiskPageManager::DirectWritePageData(const void* buffer, int32_t pageNo, bool doNotEncrypt, int32_t count,
                                              int32_t offset) {
  if (offset < 0 || count < 0 || static_cast<int64_t>(offset) + count > FPageSize)
    throw EDVEException(10477, u"Error - invalid page offset = %d, page size = %d",
                        {offset, static_cast<int32_t>(FPageSize)});
  const int64_t pos = GetPageOffset(pageNo) + offset;
  Write([&] {
    TFileLockScope lock(*this);
    if (!IsEncrypted() || doNotEncrypt) {
      FDatabaseFile->WriteBuffer(buffer, count, pos, 10475, true);
    } else {
      // The caller's buffer is const and stays in clear; only the copy is encrypted.
      std::vector<uint8_t> copy(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + count);
      FPageCipher.Encrypt(FCryptoInfo, copy.data(), count);
      FDatabaseFile->WriteBuffer(copy.data(), count, pos, 10725, true);
    }
  });
}

// Here pos counts from the start of the file, not from the database header or a page. There is no
// range check and no decryption, and errorCode is the caller's own number for a failed read.
void TDVEDiskPageManager::DirectReadFileBuffer(void* buffer, int32_t errorCode, int64_t pos, int32_t count) {
  TFileLockScope lock(*this);
  FDatabaseFile->ReadBuffer(buffer, count, pos, errorCode, true);
}

void TDVEDiskPageManager::DirectWriteFileBuffer(const void* buffer, int32_t errorCode, int64_t pos, int32_t count) {
  Write([&] {
    TFileLockScope lock(*this);
    FDatabaseFile->WriteBuffer(buffer, count, pos, errorCode, true);
  });
}

bool TDVEDiskPageManager::IsFileRegionLocked(int32_t count, int64_t offset) {
  return FDatabaseFile->IsRegionLocked(offset, static_cast<uint32_t>(count));
}

// ------------------------------------------------------------------ locks

bool TDVEDiskPageManager::WaitForLockByte(int byteNo, bool exclusive) {
  const uint32_t limit = std::max(DVEGetLockWaitTime(FLockParams), kMinLockWaitTime);
  const uint32_t start = DVEGetTickCount();
  // At least one attempt is made, as the time is looked at only after a failure. On false the
  // caller holds nothing and must not unlock.
  for (;;) {
    if (FDatabaseFile->LockByte(FOffsetToLockedBytes + byteNo, 1, exclusive)) return true;
    if (DVEGetTickDiff(DVEGetTickCount(), start) > limit) return false;
  }
}

// The free-space and table-list locks come after the commit lock: a thread
// that holds one may begin a commit, and a committing thread may take them.
bool TDVEDiskPageManager::LockFSM(bool exclusive) {
  // On success the commit mutex stays locked: release() gives it up to UnlockFSM, which adopts it.
  // On a timeout or a throw the guard unlocks it, so only a successful call may be paired with
  // UnlockFSM.
  std::unique_lock<std::recursive_mutex> commit(FCommitMutex);
  if (FExclusive) {
    FFSMThreadSync->Lock(exclusive);
    commit.release();
    return true;
  }
  if (!WaitForLockByte(kFSMLockByte, true)) return false;
  // Always exclusive in a shared file, whatever was asked, because the lock is followed by a
  // reread that overwrites the header in memory, and no other thread may be reading it then.
  FFSMThreadSync->Lock(true);
  // Another process may have changed the map since.
  {
    platform::TOnFailure onFailure([&] {
      FFSMThreadSync->Unlock();
      // The header's error is the one to raise.
      DVECleanUpAfterError([&] { (void)FDatabaseFile->UnlockByte(FOffsetToLockedBytes + kFSMLockByte, 1, true); });
    });
    if (FDatabaseFreeSpaceManager) ReadFSMHeader(FDatabaseFreeSpaceManager->Header());
  }
  commit.release();
  return true;
}

bool TDVEDiskPageManager::UnlockFSM() {
  // Adopts the mutex left locked by LockFSM. If the lock byte cannot be released the result is
  // false, but both locks inside the process are given up all the same.
  std::unique_lock<std::recursive_mutex> commit(FCommitMutex, std::adopt_lock);
  bool result = true;
  if (!FExclusive) result = FDatabaseFile->UnlockByte(FOffsetToLockedBytes + kFSMLockByte, 1, true);
  FFSMThreadSync->Unlock();
  return result;
}

bool TDVEDiskPageManager::LockTableList(bool exclusive) {
  // Hands the commit mutex over to UnlockTableList in the same way as LockFSM does. The byte in
  // the file is locked in the mode asked for, while the lock between threads is exclusive whenever
  // the file is shared.
  std::unique_lock<std::recursive_mutex> commit(FCommitMutex);
  if (FExclusive) {
    FTLThreadSync->Lock(exclusive);
    commit.release();
    return true;
  }
  if (!WaitForLockByte(kTableListLockByte, exclusive)) return false;
  FTLThreadSync->Lock(true);
  commit.release();
  return true;
}

bool TDVEDiskPageManager::UnlockTableList() {
  std::unique_lock<std::recursive_mutex> commit(FCommitMutex, std::adopt_lock);
  bool result = true;
  if (!FExclusive) result = FDatabaseFile->UnlockByte(FOffsetToLockedBytes + kTableListLockByte, 1, true);
  FTLThreadSync->Unlock();
  return result;
}

bool TDVEDiskPageManager::LockStoredFunctionManager(bool) {
  // In an exclusive open no lock is taken at all. Otherwise only the byte in the file is locked,
  // always exclusively; neither the commit mutex nor a thread lock takes part.
  if (FExclusive) return true;
  return WaitForLockByte(kStoredFunctionLockByte, true);
}

bool TDVEDiskPageManager::UnlockStoredFunctionManager() {
  if (FExclusive) return true;
  return FDatabaseFile->UnlockByte(FOffsetToLockedBytes + kStoredFunctionLockByte, 1, true);
}

bool TDVEDiskPageManager::LockPageByte(int32_t pageNo, uint16_t byteNo, bool exclusive) {
  // The locked byte lies inside the page's own range in the file. Unlike the list locks above,
  // this one is taken in an exclusive open as well.
  return FDatabaseFile->LockByte(GetPageOffset(pageNo) + byteNo, 1, exclusive);
}

bool TDVEDiskPageManager::UnlockPageByte(int32_t pageNo, uint16_t byteNo, bool exclusive) {
  return FDatabaseFile->UnlockByte(GetPageOffset(pageNo) + byteNo, 1, exclusive);
}

bool TDVEDiskPageManager::IsPageByteLocked(int32_t pageNo, uint16_t byteNo) {
  return FDatabaseFile->IsByteLocked(GetPageOffset(pageNo) + byteNo);
}

void TDVEDiskPageManager::AdjustFileSize() {
  // A count not checked (an open refused on its account) sizes nothing.
  if (!FDatabaseFile->IsOpened() || FOffsetToDBHeader < 0 || FDatabaseFile->AccessMode() != amReadWrite ||
      !FDatabaseFreeSpaceManager || !FPageCountChecked)
    return;
  // The size is changed inside a commit, like any other write, so it belongs to whatever commit is
  // open around it. It works both ways: a longer file is cut, a shorter one grown.
  Write([&] {
    TFileLockScope lock(*this);
    const int64_t wanted =
        FOffsetToFirstPage + static_cast<int64_t>(FDatabaseFreeSpaceManager->Header().TotalPageCount) * FPageSize;
    // What lies beyond the pages counted is no data.
    if (FDatabaseFile->GetSize() != wanted) FDatabaseFile->SetSize(wanted, true);
  });
}

void TDVEDiskPageManager::ExtendFileToPages() {
  if (!FDatabaseFile->IsOpened() || FOffsetToDBHeader < 0 || FDatabaseFile->AccessMode() != amReadWrite ||
      !FDatabaseFreeSpaceManager)
    return;
  Write([&] {
    TFileLockScope lock(*this);
    const int32_t pages = FDatabaseFreeSpaceManager->Header().TotalPageCount;
    const int64_t wanted = FOffsetToFirstPage + static_cast<int64_t>(pages) * FPageSize;
    // Leaves only the callable; Write() still ends its commit. A file that is longer than needed
    // is not cut here, since the surplus is the run that later pages will fill.
    if (FDatabaseFile->GetSize() >= wanted) return;
    // A file that grows page by page pays a size change for each: it grows
    // a run ahead instead, in step with its size. What lies beyond the pages
    // counted is no data (the journal's restore and the next open or close
    // cut it), and the appends that follow find their pages in the file.
    const int64_t ahead = std::clamp<int64_t>(pages / kGrowthRunDivisor, 0, kMaxGrowthRunPages);
    // With fewer pages than kGrowthRunDivisor the division gives 0 and the file grows to just the
    // pages counted; in large files the run is capped at kMaxGrowthRunPages. If 100 pages are
    // wanted and the run is 5, the file gets room for 105, and the next five single additions
    // return at the test above.
    FDatabaseFile->SetSize(wanted + ahead * FPageSize);
  });
}

}  // namespace dve

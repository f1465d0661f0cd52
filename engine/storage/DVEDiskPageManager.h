// The page store over the database file: creates and opens the file, reads
// and writes its header areas, maps page numbers to file positions, reads
// and writes whole pages and slices of pages (encrypting them when the
// database is encrypted), hands out page numbers through its free-space
// manager, and offers the locks of the free-space map, the table list and
// the stored-function list. Layout: DVEDiskFormat.h.
//
// Commits: every write to the file lies inside a commit (TDVEPageStore's
// BeginCommit/EndCommit; a write outside one is a commit of its own), whose
// rollback journal (DVEJournal.h) makes it all or nothing on disk.
//
// Locks: the commit lock (recursive, one commit at a time) comes first; then
// FFSMThreadSync (free-space operations) and FTLThreadSync (table list),
// which take the commit lock themselves; the file lock is innermost and
// short.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVECriticalSection.h"
#include "engine/foundation/DVECrypto.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVEDatabaseFile.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskTableFormat.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/DVEPageManager.h"

namespace dve {

class TDVEDatabaseFreeSpaceManager;

// Damage an open refuses before it reads a page: header words out of their
// range, or at odds with the file. dvetool check reports them as findings.
inline constexpr int32_t kDVEInvalidMaxSessionCount = 50060;
// The free-space header's page count disagrees with the file (shorter than
// the pages counted) or with the map (a page beyond the count in use).
inline constexpr int32_t kDVEPageCountDisagrees = 50061;
// The free-space map disagrees with its header or with itself: a write
// could reuse a page in use.
inline constexpr int32_t kDVEFreeSpaceMapDamaged = 50062;
// A page reached through a link is not of the structure that follows it:
// nothing of it is read as the structure's, nor freed.
inline constexpr int32_t kDVEPageOfAnotherObject = 50063;

// The smallest page the store accepts: a page must hold the largest fixed
// structure written into one page, the page header and the item header that
// open an item chain (an internal file's first page, page header and file
// header, is smaller). Smaller sizes are refused at create and open (50031).
inline constexpr uint16_t DVEMinDiskPageSize = diskformat::kPageHeaderSize + disktable::kItemHeaderSize;

class TDVEDiskPageManager : public TDVEPageManager {
 public:
  explicit TDVEDiskPageManager(const TDVELockParams& lockParams);
  // Closes the database; the password is wiped.
  ~TDVEDiskPageManager() override;

  const char16_t* ClassName() const override { return u"TDVEDiskPageManager"; }

  // The crypto settings of the next create or open; the file's algorithm
  // and mode replace the given ones on open.
  void SetCryptoInfo(const TDVECryptoInfo& cryptoInfo) { FCryptoInfo = cryptoInfo; }
  const TDVECryptoInfo& CryptoInfo() const { return FCryptoInfo; }
  bool IsEncrypted() const { return FCryptoInfo.CryptoAlgorithm != craNone; }

  // A new database file (an existing one is emptied): header, free-space
  // map with pages 0 to 2. Removed again when any step fails. Page sizes
  // and extent counts that the maps cannot represent are refused.
  void CreateAndOpenDatabase(const std::string& fileName, const std::u16string& fileNameUnicode,
                             uint32_t maxSessionCount, uint16_t pageSize, uint16_t extentPageCount, bool unicodeNames);
  // Opens an existing database (also one appended to a program file).
  // aReadOnly returns true when only a read-only open was possible. A wrong
  // key or password raises 10712 before any page is read.
  void OpenDatabase(const std::string& fileName, const std::u16string& fileNameUnicode, bool& aReadOnly,
                    bool aExclusive, bool doNotCheckPassword);
  void CloseDatabase();
  // After a creation that failed past CreateAndOpenDatabase: the changes are
  // dropped, the file is closed and deleted.
  void DiscardCreatedDatabase();
  // After a creation that succeeded, made by CreateAndOpenDatabase under a
  // name of its own: the file is synced and closed, its journal (which
  // nothing needs) removed, and the file takes the path target for good
  // (TDVEDatabaseFile::PublishAs). A failure removes what was made.
  void PublishCreatedDatabase(const std::string& target);
  bool IsOpened() const { return FDatabaseFile->IsOpened(); }

  // Always syncs, whatever DVESyncCommits says.
  void FlushFileBuffers() override;

  // Commits (see TDVEPageStore). The end of the outermost scope is the
  // commit point; a failure there, or an abort, restores the file from the
  // journal before the error goes on, and the caches drop the pages they
  // published meanwhile. An inner scope that aborts after writing makes the
  // outer one fail at its end.
  void BeginCommit() override;
  void EndCommit() override;
  void AbortCommit(std::exception_ptr cause) override;
  void JournalPage(int32_t pageNo) override;
  // The commit under way, when it is the outermost, may end without its
  // commit point: the journal keeps it until the next commit's, or a
  // flush or close (a process killed before undoes it). For operations a
  // later commit uses, as free-space operations.
  void AllowDeferredEnd();
  bool InCommit();
  TDVEJournal* Journal() const { return FJournal.get(); }
  // Extends the file to the pages the free-space header counts (never cuts),
  // and a run ahead of them: a sixteenth of the file, at most 64 pages.
  void ExtendFileToPages();
  static constexpr int32_t kGrowthRunDivisor = 16;
  static constexpr int32_t kMaxGrowthRunPages = 64;

  int64_t GetOffsetToDBHeader();
  bool IsVivadozudDatabaseFile(const std::string& fileName, const std::u16string& fileNameUnicode);
  void RemoveDatabaseFromExe(const std::string& fileName, const std::u16string& fileNameUnicode);
  int32_t GetTotalPageCount();
  int32_t GetFreePageCount();

  // Header areas.
  void ReadDBHeader();
  void WriteDBHeader();
  void ReadFSMHeader(TDVEFSMHeader& header);
  void WriteFSMHeader(const TDVEFSMHeader& header);
  void ReadTLHeader(TDVETLHeader& header);
  void WriteTLHeader(const TDVETLHeader& header);
  // Both do nothing in a format without the stored-function header.
  void ReadSFMHeader(TDVESFMHeader& header);
  void WriteSFMHeader(const TDVESFMHeader& header);

  // The store's operations.
  int32_t GetPageCount() override { return GetTotalPageCount(); }
  int32_t DirectAddPage() override;
  void InitPage(TDVEPage& page) override;
  // Without the filler, which the read covers.
  void InitPageToRead(TDVEPage& page) override;
  void InternalAddPages(TDVEPageArray& pages, uint32_t numPagesToAdd, bool consecutiveOrder) override;
  // Each allocation is a change of the free-space map of its own (its lock,
  // its journal records, its header write).
  uint32_t MaxPageRun() const override { return 32; }
  void InternalRemovePages(TDVEPageArray& pages, uint32_t numPagesFromEnd) override;
  void InternalAddPage(TDVEPage& page) override;
  void InternalRemovePage(int32_t pageNo) override;
  void InternalReadPage(TDVEPage& page) override;
  void InternalWritePage(TDVEPage& page) override;
  bool IsSystemPage(int32_t pageNo) override;

  // Page access below the page objects, for the internal files.
  int64_t GetPageOffset(int32_t pageNo) const;
  void DirectReadPageData(void* buffer, int32_t pageNo, bool doNotEncrypt, int32_t count, int32_t offset);
  // As DirectReadPageData, not decrypted, for bytes read again and again:
  // answered from the last read or write of them while no other process
  // can write the file (TDVEDatabaseFile::ReadKeptBuffer).
  void DirectReadKeptPageData(void* buffer, int32_t pageNo, int32_t count, int32_t offset);
  void DirectWritePageData(const void* buffer, int32_t pageNo, bool doNotEncrypt, int32_t count, int32_t offset);
  void DirectReadFileBuffer(void* buffer, int32_t errorCode, int64_t pos, int32_t count);
  void DirectWriteFileBuffer(const void* buffer, int32_t errorCode, int64_t pos, int32_t count);
  bool IsFileRegionLocked(int32_t count, int64_t offset);
  // The ANSI file name followed by the wide one, as messages show them.
  std::u16string GetDatabaseFileNames() const { return FDatabaseFile->FileNames(); }

  // Locks. With an exclusive store no lock byte is requested.
  [[nodiscard]] bool LockFSM(bool exclusive);
  [[nodiscard]] bool UnlockFSM();
  [[nodiscard]] bool LockTableList(bool exclusive);
  [[nodiscard]] bool UnlockTableList();
  [[nodiscard]] bool LockStoredFunctionManager(bool exclusive);
  [[nodiscard]] bool UnlockStoredFunctionManager();
  [[nodiscard]] bool LockPageByte(int32_t pageNo, uint16_t byteNo, bool exclusive);
  [[nodiscard]] bool UnlockPageByte(int32_t pageNo, uint16_t byteNo, bool exclusive);
  // The free-space lock for a scope; refused, it raises refusedCode. Its
  // Unlock() answers whether the lock byte was given back.
  auto HoldFSM(bool exclusive, int32_t refusedCode) {
    return TDVEAnsweredLockGuard([this, exclusive] { return LockFSM(exclusive); }, [this] { return UnlockFSM(); },
                                 [this, refusedCode] {
                                   return EDVEException(refusedCode, u"Error locking FreeSpaceManager in database '%s'",
                                                        {GetDatabaseFileNames()});
                                 });
  }
  // The same for the stored-function list's lock byte.
  auto HoldStoredFunctionManager(int32_t refusedCode, std::u16string_view refusedMessage) {
    return TDVEAnsweredLockGuard([this] { return LockStoredFunctionManager(true); },
                                 [this] { return UnlockStoredFunctionManager(); },
                                 [this, refusedCode, refusedMessage] {
                                   return EDVEException(refusedCode, refusedMessage, {GetDatabaseFileNames()});
                                 });
  }
  bool IsPageByteLocked(int32_t pageNo, uint16_t byteNo);
  void LockDatabaseFile() { FDatabaseFileThreadSync->WaitAndLockForWrite(); }
  void UnlockDatabaseFile() { FDatabaseFileThreadSync->Unlock(); }

  // Sets the file size to the pages the free-space header counts.
  void AdjustFileSize();
  // Free-space pages, the active-session file and table lock files are
  // stored plain in an encrypted database.
  bool IsPageNotEncrypted(const TDVEPage& page) const;

  const TDVEDBHeader& DBHeader() const { return FDBHeader; }
  int64_t OffsetToDBHeader() const { return FOffsetToDBHeader; }
  int64_t OffsetToFSMHeader() const { return FOffsetToFSMHeader; }
  int64_t OffsetToTLHeader() const { return FOffsetToTLHeader; }
  int64_t OffsetToSFMHeader() const { return FOffsetToSFMHeader; }
  int64_t OffsetToLockedBytes() const { return FOffsetToLockedBytes; }
  int64_t OffsetToFirstPage() const { return FOffsetToFirstPage; }
  const TDVELockParams& LockParams() const { return FLockParams; }
  TDVEDatabaseFreeSpaceManager* FreeSpaceManager() const { return FDatabaseFreeSpaceManager.get(); }
  TDVEDatabaseFile& DatabaseFile() const { return *FDatabaseFile; }

 private:
  // The header of a page new to the cache: signature, fresh type, no next
  // page, no object.
  static void InitFreshHeader(TDVEPage& page);
  void InitDBHeader();
  // Raises the file's change mark by one (the journal keeps the old one).
  void RaiseChangeMark();
  void SetPageSizes(uint16_t pageSize);
  // A write of the file, inside a commit (of its own when none is open).
  template <class F>
  void Write(F&& write);
  // The journal of the open read-write file; the opens before it.
  void OpenJournal();
  void CloseJournal() noexcept;
  void RollbackCommit();
  [[nodiscard]] bool WaitForLockByte(int byteNo, bool exclusive);
  bool HasStoredFunctionHeader() const { return FOffsetToSFMHeader > 0; }

  std::recursive_mutex FCommitMutex;
  // Owned by the thread that holds FCommitMutex.
  int32_t FCommitDepth = 0;
  int64_t FWriteCount = 0;
  std::vector<int64_t> FScopeWrites;  // FWriteCount at each open scope's start
  bool FCommitPoisoned = false;
  bool FCommitDeferrable = false;
  // The journal's life has raised the file's change mark; the commit
  // under way raised it, from FMarkBeforeRaise.
  bool FChangeMarked = false;
  bool FChangeMarkRaisedNow = false;
  uint8_t FMarkBeforeRaise = 0;
  std::exception_ptr FCommitError;
  bool FJournalBroken = false;
  std::unique_ptr<TDVEJournal> FJournal;
  std::unique_ptr<TDVEReadWriteThreadSyncBySingleCriticalSection> FDatabaseFileThreadSync;
  std::unique_ptr<TDVEReadWriteThreadSyncByCriticalSections> FFSMThreadSync;
  std::unique_ptr<TDVEReadWriteThreadSyncByCriticalSections> FTLThreadSync;
  std::unique_ptr<TDVEDatabaseFreeSpaceManager> FDatabaseFreeSpaceManager;
  std::unique_ptr<TDVEDatabaseFile> FDatabaseFile;
  TDVEDBHeader FDBHeader;
  int64_t FOffsetToDBHeader = -1;
  // The page count was found to agree with the file and the maps (a file
  // made, or an open past its checks): only then is the file cut to it.
  bool FPageCountChecked = false;
  int64_t FOffsetToFSMHeader = -1;
  int64_t FOffsetToTLHeader = -1;
  int64_t FOffsetToSFMHeader = -1;
  int64_t FOffsetToLockedBytes = -1;
  int64_t FOffsetToFirstPage = -1;
  TDVELockParams FLockParams;
  TDVECryptoInfo FCryptoInfo;
  // The pages' cipher, made once for FCryptoInfo; used under the file lock.
  TDVEBufferCipher FPageCipher;
};

}  // namespace dve

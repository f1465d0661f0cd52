/*
 * Moves bytes between callers and one database file through two in-memory layers: writes held back
 * until the journal is synced, and small regions kept so that reading them again costs no system
 * call. WriteBuffer asks the journal about a range, then holds the bytes or writes them;
 * ReadBuffer reads the file and lays held bytes over the result, so callers see the newest
 * content. ReleaseHeldWrites syncs the journal before it writes, and closing, flushing and cutting
 * go through it first. Each map has its own non-recursive mutex, which Hold, ReleaseHeldWrites and
 * the kept-region helpers lock themselves, so their callers must not hold it.
 */
#include "engine/storage/DVEDatabaseFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEJournal.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {
namespace {

// GetOffsetToSignature reads at most this many bytes at a time and moves on by three fewer: a scan
// from 0 has blocks at 0, 4093, 8186 and so on.
constexpr int64_t kScanBlockSize = 4096;

void StartUnit() {
  DVEAcquireMemoryManager();
}
void StopUnit() {
  DVEReleaseMemoryManager();
}
const TDVEUnitRegistration kDatabaseFileUnit(uoDatabaseFile, "DVEDatabaseFile", &StartUnit, &StopUnit);

// Gives the platform's last error at the moment of the call, so it has to come before any other
// system call that could replace that error.
int32_t LastErrorCode() {
  return static_cast<int32_t>(platform::FileLastError());
}
std::u16string LastErrorText() {
  return platform::SystemErrorMessage(platform::FileLastError());
}

}  // namespace

TDVEDatabaseFile::TDVEDatabaseFile(platform::TFileSystem* fileSystem)
    : FFileSystem(fileSystem), FThreadSync(std::make_unique<TDVEReadWriteThreadSyncBySingleCriticalSection>()) {}

TDVEDatabaseFile::~TDVEDatabaseFile() {
  if (FIsOpened) {
    // Held writes still go out here, because CloseFile releases them before it closes the handle.
    DVECleanUpInDestructor([&] { CloseFile(); });
    // A failed close leaves the handle to the system.
  }
}

platform::TFileSystem& TDVEDatabaseFile::FileSystem() const {
  return FFileSystem ? *FFileSystem : platform::ActiveFileSystem();
}

platform::TFile& TDVEDatabaseFile::Handle() {
  CheckOpened(u"Handle");
  return *FFile;
}

std::string TDVEDatabaseFile::SystemFilePath() const {
  return SystemPath(!FFileNameUnicode.empty());
}

// Both names end as UTF-8, the ANSI one by way of UTF-16. Asking for the wide path when that name
// is empty gives an empty path, so callers test the name first.
std::string TDVEDatabaseFile::SystemPath(bool wide) const {
  if (wide) return platform::Utf16ToUtf8(FFileNameUnicode);
  return platform::Utf16ToUtf8(platform::AnsiToWide(FFileName));
}

std::u16string TDVEDatabaseFile::AnsiName() const {
  return platform::AnsiToWide(FFileName);
}

std::u16string TDVEDatabaseFile::FileNames() const {
  return AnsiName() + FFileNameUnicode;
}

void TDVEDatabaseFile::CheckOpened(const char16_t* operation) const {
  if (!FIsOpened) throw EDVEException(30376, u"Cannot perform this operation (%s) on a closed file", {operation});
}

void TDVEDatabaseFile::CheckClosed(const char16_t* operation) const {
  if (FIsOpened) throw EDVEException(30377, u"Cannot perform this operation (%s) on a opened file", {operation});
}

namespace {

// A value outside the enumeration, such as one cast from an integer, throws instead of falling
// back to some lock.
platform::TFileShare SystemShare(TDVEShareMode mode) {
  switch (mode) {
    case smExclusive:
      return platform::TFileShare::None;
    case smShared:
      return platform::TFileShare::ReadWrite;
  }
  throw EDVEException(30367, u"Unknown Share mode: '%d'", {static_cast<int>(mode)});
}

bool SystemWrite(TDVEAccessMode mode) {
  switch (mode) {
    case amReadOnly:
      return false;
    case amReadWrite:
      return true;
  }
  throw EDVEException(30366, u"Unknown Access mode: '%d'", {static_cast<int>(mode)});
}

}  // namespace

void TDVEDatabaseFile::CreateAndOpenFile(const std::string& fileName, const std::u16string& fileNameUnicode) {
  CheckClosed(u"CreateFile");
  if (fileName.empty() && fileNameUnicode.empty())
    throw EDVEException(30374, u"Cannot create file with blank FileName");
  // Names and modes are set before the file is made and stay set if that fails. FIsOpened comes
  // last, so a failed creation leaves the object closed and able to try again.
  FFileName = fileName;
  FFileNameUnicode = fileNameUnicode;
  FAccessMode = amReadWrite;
  FShareMode = smExclusive;
  FFile = FileSystem().CreateAlways(SystemPath(!FFileNameUnicode.empty()), SystemShare(FShareMode));
  if (!FFile)
    throw EDVEException(30361, u"Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                        {AnsiName(), LastErrorCode(), LastErrorText()});
  FPosition = 0;
  FKnownSize = 0;
  ForgetKeptReads();
  FIsOpened = true;
}

void TDVEDatabaseFile::OpenFile(const std::string& fileName, const std::u16string& fileNameUnicode,
                                TDVEAccessMode& accessMode, TDVEShareMode& shareMode, bool skipExistsCheck) {
  CheckClosed(u"OpenFile");
  FFileName = fileName;
  FFileNameUnicode = fileNameUnicode;
  FAccessMode = accessMode;
  FShareMode = shareMode;
  // Both modes are translated before the disk is touched, so an unknown value throws with nothing
  // opened.
  const platform::TFileShare share = SystemShare(FShareMode);
  bool write = SystemWrite(FAccessMode);
  // A missing file gets its own code, 11351. With the check skipped it fails in the open below
  // instead and is reported as 30364.
  if (!skipExistsCheck && !DVEFileExistsAnsiOrUnicode(FFileName, FFileNameUnicode))
    throw EDVEException(11351, u"Error - database file '%s' does not exists", {FileNames()});
  const std::string path = SystemPath(!FFileNameUnicode.empty());
  // One process writes a database file at a time: a writer's lock is
  // exclusive whatever the share mode; readers share theirs.
  FFile = FileSystem().OpenExisting(path, write, write ? platform::TFileShare::None : share);
  // A file held by another process is refused at once; one that cannot be
  // written is opened for reading.
  if (!FFile && write && platform::FileLastError() != EWOULDBLOCK) {
    // The second try takes the lock the caller asked for, since a reader may share: amReadWrite
    // with smShared is first opened with None and then, read-only, with ReadWrite. The changed
    // mode reaches the caller through accessMode.
    FAccessMode = amReadOnly;
    write = false;
    FFile = FileSystem().OpenExisting(path, write, share);
  }
  if (!FFile)
    throw EDVEException(30364, u"Cannot open file:'%s' Error code: %d. ErrorMessage: %s",
                        {FileNames(), LastErrorCode(), LastErrorText()});
  FPosition = 0;
  // Zero claims nothing about the size, so the first read of any bytes asks the file.
  FKnownSize = 0;
  ForgetKeptReads();
  FIsOpened = true;
  // Written back only on success; after an exception the caller's variables still hold what was
  // asked for.
  accessMode = FAccessMode;
  shareMode = FShareMode;
}

void TDVEDatabaseFile::CloseFile() {
  CheckOpened(u"CloseFile");
  // The held bytes exist only in memory and need the open handle. If releasing them throws, the
  // file stays open.
  ReleaseHeldWrites();
  if (!FFile->Close())
    throw EDVEException(30365, u"Cannot close file:'%s' Error code: %d. ErrorMessage: %s",
                        {AnsiName(), LastErrorCode(), LastErrorText()});
  FFile.reset();
  FIsOpened = false;
  ForgetKeptReads();
}

void TDVEDatabaseFile::DeleteFile() {
  CheckClosed(u"DeleteFile");
  auto remove = [this](const std::string& path, const std::u16string& shown) {
    if (!FileSystem().Delete(path))
      throw EDVEException(30362, u"Cannot delete file: '%s' Error code: %d. ErrorMessage: %s",
                          {shown, LastErrorCode(), LastErrorText()});
  };
  // The two names are deleted one after the other, and a failure on the ANSI name throws before
  // the wide one is tried.
  if (!FFileName.empty()) remove(SystemPath(false), AnsiName());
  if (!FFileNameUnicode.empty()) remove(SystemPath(true), FFileNameUnicode);
}

// Works on the names passed in alone: the names this object stores stay as they were, even when
// one of them is the file renamed.
void TDVEDatabaseFile::RenameFile(const std::string& oldFileName, const std::string& newFileName) {
  const std::u16string oldWide = platform::AnsiToWide(oldFileName);
  const std::u16string newWide = platform::AnsiToWide(newFileName);
  if (!platform::FileRename(platform::Utf16ToUtf8(oldWide), platform::Utf16ToUtf8(newWide)))
    throw EDVEException(30378, u"Cannot rename file '%s' to '%s' ErrorCode:%d. ErrorMessage: %s",
                        {oldWide, newWide, LastErrorCode(), LastErrorText()});
}

void TDVEDatabaseFile::PublishAs(const std::string& target) {
  CheckClosed(u"PublishAs");
  platform::TFileSystem& fs = FileSystem();
  // Closing keeps the names, so this is still the path the file was made under.
  const std::string made = SystemFilePath();
  const std::u16string shown = platform::Utf8ToUtf16(target);
  const auto syncFolder = [&](const std::string& path) {
    if (!fs.SyncFolder(path))
      throw EDVEException(30379, u"Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                          {platform::Utf8ToUtf16(path), LastErrorCode(), LastErrorText()});
  };
  {
    // Until the rename succeeds the file stands under its first name, so that is the one to
    // remove; whatever stood at target is untouched.
    platform::TOnFailure onFailure([&] { fs.Delete(made); });
    syncFolder(made);
    // The open below is only a probe for another holder: its handle is a temporary and is gone
    // when the condition ends. With no file at target there is nothing to probe.
    if (platform::FileExists(target)) {
      // As making the file there would be: a file another process holds
      // is not replaced.
      if (!fs.OpenExisting(target, true, platform::TFileShare::None))
        throw EDVEException(30361, u"Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                            {shown, LastErrorCode(), LastErrorText()});
    }
    // Done before the rename, so that the new file does not come to stand under this name beside
    // an earlier file's journal.
    TDVEJournal::RemoveStale(fs, target);
    if (!fs.Rename(made, target))
      throw EDVEException(30378, u"Cannot rename file '%s' to '%s' ErrorCode:%d. ErrorMessage: %s",
                          {platform::Utf8ToUtf16(made), shown, LastErrorCode(), LastErrorText()});
  }
  // From here the file carries the target name, so a failure has to remove target; the guard above
  // ended with its scope.
  platform::TOnFailure onFailure([&] {
    // Reported not made: the file goes, as after any failed creation.
    DVECleanUpAfterError([&] { fs.Delete(target); });
  });
  syncFolder(target);
}

// Only records the position; no system call is made, because ReadAt and WriteAt get their offset
// as an argument. A position past the end is accepted, a negative one throws with the caller's
// code.
void TDVEDatabaseFile::Seek(int64_t position, int32_t errorCode) {
  CheckOpened(u"Seek");
  if (position < 0)
    throw EDVEException(errorCode, u"Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d",
                        {position, AnsiName(), FPosition, FFile->Size()});
  FPosition = position;
}

void TDVEDatabaseFile::SetPosition(int64_t position) {
  CheckOpened(u"SetPosition");
  Seek(position, 30372);
}

int64_t TDVEDatabaseFile::GetPosition() {
  CheckOpened(u"GetPosition");
  return FPosition;
}

// The size compared includes held writes. With 8192 bytes on disk and a held write ending at
// 12288, SetSize(10000) is a cut and releases first, while SetSize(16384) is an extension and does
// not.
void TDVEDatabaseFile::SetSize(int64_t size, bool beyondData) {
  CheckOpened(u"SetSize");
  Lock();
  // A cut reaches the file after the writes held for the journal's sync,
  // whose bytes it may take; an extension leaves them held.
  if (size < GetSize()) ReleaseHeldWrites();
  // Refuses a negative size before the journal hears of the change, and leaves the position at the
  // new end.
  Seek(size, 30372);
  // The journal is told while the bytes a cut removes can still be read from the file.
  if (FJournal) FJournal->BeforeSetSize(size, 30370, beyondData);
  // Cleared before the truncation: if that fails, the next read asks for the size instead of
  // relying on an old one.
  FKnownSize = 0;
  ForgetKeptReads();
  if (!FFile->Truncate(size))
    throw EDVEException(30370, u"Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s",
                        {AnsiName(), size, LastErrorCode(), LastErrorText()});
  FKnownSize = size;
  Unlock();
}

// The size as callers should see it, held writes included: with 8192 bytes on disk and 4096 held
// at offset 8192, the answer is 12288. A failed query sets the known size to 0 before it throws.
int64_t TDVEDatabaseFile::GetSize() {
  CheckOpened(u"GetSize");
  int64_t size = FFile->Size();
  if (size >= 0) {
    std::scoped_lock held(FHeldMutex);
    size = std::max(size, FHeldEnd);
  }
  FKnownSize = std::max<int64_t>(size, 0);
  if (size < 0)
    throw EDVEException(30371, u"Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                        {AnsiName(), LastErrorCode(), LastErrorText()});
  return size;
}

void TDVEDatabaseFile::ReadBuffer(void* buffer, int64_t count, int64_t pos, int32_t errorCode, bool doLock) {
  CheckOpened(u"ReadBuffer");
  // Compares count with size - pos, as pos + count could overflow; pos > size is tested first, so
  // the difference is not negative. With size 8192 and pos 4096, a count of 4096 passes and 4097
  // does not. An empty read at the very end is allowed.
  auto beyond = [&](int64_t size) { return count < 0 || pos < 0 || pos > size || count > size - pos; };
  auto beyondEnd = [&](int64_t size) {
    return EDVEException(11673,
                         u"Disk file read error - cannot read beyond EOF. Position = %d, Count = %d, File size = %d",
                         {pos, count, size});
  };
  // FKnownSize is a lower bound, so a read inside it goes ahead at once; only one that passes it
  // pays for a look at the real size.
  if (beyond(FKnownSize)) {
    const int64_t size = GetSize();
    if (beyond(size)) throw beyondEnd(size);
  }
  if (doLock) Lock();
  Seek(pos, errorCode);
  DVECountWork(DVEWorkCounts().DatabaseFileReads);
  const int64_t read = FFile->ReadAt(pos, buffer, count);
  if (read < 0) {
    // Taken before the message is built, because FFile->Size() among its arguments is a system
    // call too and could replace the error.
    const uint32_t err = platform::FileLastError();
    throw EDVEException(errorCode,
                        u"Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
                        u"ErrorCode:%d. ErrorMessage: %s",
                        {AnsiName(), pos, count, FPosition, FFile->Size(), static_cast<int32_t>(err),
                         platform::SystemErrorMessage(err)});
  }
  FPosition = pos + read;
  {
    std::scoped_lock held(FHeldMutex);
    if (!FHeld.empty()) {
      // Bytes past the file's end that held writes put there (or leave a
      // hole before, which reads as zeros).
      if (read < count && pos + count <= FHeldEnd) {
        // With 8192 bytes on disk and a held write over 12288 to 16384, a read of 8192 bytes at
        // 8192 gets nothing from the file. The whole buffer is zeroed here, and the overlay then
        // fills its last 4096 bytes.
        std::memset(static_cast<uint8_t*>(buffer) + read, 0, static_cast<size_t>(count - read));
        FPosition = pos + count;
      }
      // Laid on after the file's bytes, since held ones are newer.
      OverlayHeld(buffer, count, pos);
    }
  }
  // Cut short by a truncation since the size was known: the bytes are not
  // there.
  if (FPosition < pos + count) throw beyondEnd(GetSize());
  if (doLock) Unlock();
}

// Answers from memory only when both offset and length match a kept region: 256 bytes at 0 are not
// served from 512 kept at 0, but read and kept in their place. The hit path needs no check for an
// open file, because CloseFile empties the map.
void TDVEDatabaseFile::ReadKeptBuffer(void* buffer, int64_t count, int64_t pos, int32_t errorCode, bool doLock) {
  {
    std::scoped_lock kept(FKeptMutex);
    const auto it = FKept.find(pos);
    if (it != FKept.end() && static_cast<int64_t>(it->second.size()) == count) {
      std::memcpy(buffer, it->second.data(), static_cast<size_t>(count));
      FPosition = pos + count;
      return;
    }
  }
  // The mutex is free again by now, which KeepRegion needs in order to lock it.
  ReadBuffer(buffer, count, pos, errorCode, doLock);
  KeepRegion(pos, buffer, count);
}

void TDVEDatabaseFile::ForgetKeptReads() noexcept {
  std::scoped_lock kept(FKeptMutex);
  FKept.clear();
}

// Regions do not overlap, so only the last one starting at or before pos can reach into the range
// from the left. With [0, 100) and [100, 200) kept, a write of 10 bytes at 150 steps back to the
// second and erases it; the first stays.
void TDVEDatabaseFile::ForgetKeptRegion(int64_t pos, int64_t count) {
  std::scoped_lock kept(FKeptMutex);
  if (FKept.empty()) return;
  auto it = FKept.upper_bound(pos);
  if (it != FKept.begin() && std::prev(it)->first + static_cast<int64_t>(std::prev(it)->second.size()) > pos) --it;
  while (it != FKept.end() && it->first < pos + count) it = FKept.erase(it);
}

void TDVEDatabaseFile::KeepRegion(int64_t pos, const void* buffer, int64_t count) {
  // A handful of regions are read again; a caller keeping more gets reads.
  constexpr size_t kMaxKeptRegions = 1024;
  // A shared open expects others to change the file under it.
  if (FAccessMode != amReadWrite || FShareMode != smExclusive || count <= 0) return;
  // Also removes an entry at this same offset, which emplace would otherwise leave with its old
  // bytes. It locks the mutex itself, so it runs before the lock below.
  ForgetKeptRegion(pos, count);
  std::scoped_lock kept(FKeptMutex);
  // At the limit all regions go at once; the cost is only that they are read from the file again.
  if (FKept.size() >= kMaxKeptRegions) FKept.clear();
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  FKept.emplace(pos, std::vector<uint8_t>(bytes, bytes + count));
}

// The caller holds FHeldMutex. The step back may land on a write that ends before pos, which the
// from < to test passes over. For 100 bytes at 100 and a held write over 150 to 250, from is 150
// and to is 200, so 50 bytes go to buffer + 50.
void TDVEDatabaseFile::OverlayHeld(void* buffer, int64_t count, int64_t pos) {
  const int64_t end = pos + count;
  auto it = FHeld.upper_bound(pos);
  if (it != FHeld.begin()) --it;
  for (; it != FHeld.end() && it->first < end; ++it) {
    const int64_t from = std::max(pos, it->first);
    const int64_t to = std::min(end, it->first + static_cast<int64_t>(it->second.size()));
    if (from < to)
      std::memcpy(static_cast<uint8_t*>(buffer) + (from - pos), it->second.data() + (from - it->first),
                  static_cast<size_t>(to - from));
  }
}

// Needs count above zero and keeps the map free of overlaps. With [0, 8) and [8, 16) held, 8 bytes
// at 4 give one entry over 0 to 16, with the new bytes at 4 to 12.
void TDVEDatabaseFile::Hold(int64_t pos, const void* buffer, int64_t count) {
  std::scoped_lock held(FHeldMutex);
  int64_t begin = pos;
  int64_t end = pos + count;
  // The writes it overlaps merge with it (those beside it stay apart: a run
  // of pages is not copied again at each page).
  auto it = FHeld.upper_bound(pos);
  if (it != FHeld.begin() && std::prev(it)->first + static_cast<int64_t>(std::prev(it)->second.size()) > pos) --it;
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> merged;
  while (it != FHeld.end() && it->first < pos + count) {
    begin = std::min(begin, it->first);
    end = std::max(end, it->first + static_cast<int64_t>(it->second.size()));
    // Subtracted while the vector still has its size; the move below empties it.
    FHeldBytes -= static_cast<int64_t>(it->second.size());
    merged.emplace_back(it->first, std::move(it->second));
    it = FHeld.erase(it);
  }
  std::vector<uint8_t> bytes;
  if (merged.empty()) {
    bytes.assign(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + count);
  } else {
    // Every merged write overlaps the new one, so together they cover begin to end without a gap.
    // The old bytes go in first, so that the new ones win where they meet.
    bytes.resize(static_cast<size_t>(end - begin));
    for (const auto& [at, old] : merged) std::memcpy(bytes.data() + (at - begin), old.data(), old.size());
    std::memcpy(bytes.data() + (pos - begin), buffer, static_cast<size_t>(count));
  }
  FHeldBytes += static_cast<int64_t>(bytes.size());
  FHeldEnd = std::max(FHeldEnd, end);
  FHeld.emplace(begin, std::move(bytes));
}

void TDVEDatabaseFile::ReleaseHeldWrites() {
  {
    std::scoped_lock held(FHeldMutex);
    if (FHeld.empty()) return;
  }
  // The records of what the writes overwrite are on the disk before any of
  // them.
  if (FJournal) FJournal->SyncBeforeWrites();
  std::scoped_lock held(FHeldMutex);
  // The map yields the writes by rising offset.
  for (const auto& [at, bytes] : FHeld) {
    if (!FFile->WriteAt(at, bytes.data(), static_cast<int64_t>(bytes.size()))) {
      const uint32_t err = platform::FileLastError();
      const int64_t count = static_cast<int64_t>(bytes.size());
      // at and bytes refer into the map, so the values for the message are copied before it is
      // cleared.
      const int64_t pos = at;
      // Kept regions may show bytes that now never reach the file. Writes made earlier in this
      // loop stay in it.
      ForgetKeptReads();
      FHeld.clear();
      FHeldBytes = 0;
      FHeldEnd = 0;
      throw EDVEException(10469,
                          u"Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
                          u"ErrorCode:%d. ErrorMessage: %s",
                          {AnsiName(), pos, count, FPosition, FFile->Size(), static_cast<int32_t>(err),
                           platform::SystemErrorMessage(err)});
    }
  }
  FHeld.clear();
  FHeldBytes = 0;
  FHeldEnd = 0;
}

void TDVEDatabaseFile::DropHeldWrites() noexcept {
  // Kept bytes may be the dropped writes'.
  ForgetKeptReads();
  std::scoped_lock held(FHeldMutex);
  FHeld.clear();
  FHeldBytes = 0;
  FHeldEnd = 0;
}

void TDVEDatabaseFile::WriteBuffer(const void* buffer, int64_t count, int64_t pos, int32_t errorCode, bool doLock) {
  CheckOpened(u"WriteBuffer");
  if (doLock) Lock();
  // A negative position is refused before the journal or either map is touched.
  Seek(pos, errorCode);
  // A kept region this write replaces whole is kept with its new bytes once
  // they are written (or held); one it touches otherwise goes.
  bool rewritesKept = false;
  {
    std::scoped_lock kept(FKeptMutex);
    const auto it = FKept.find(pos);
    rewritesKept = it != FKept.end() && static_cast<int64_t>(it->second.size()) == count;
  }
  // Dropped before the write, so that a failed one leaves no kept bytes that differ from the file.
  if (count > 0) ForgetKeptRegion(pos, count);
  bool hold = FJournal && count > 0 && FJournal->BeforeWrite(pos, count, errorCode);
  // Once anything is held, later writes must queue too. One sent straight to the file over a held
  // range would be hidden from reads by the overlay and then overwritten with older bytes at the
  // release.
  if (!hold && count > 0) {
    std::scoped_lock held(FHeldMutex);
    hold = !FHeld.empty();
  }
  if (hold) {
    Hold(pos, buffer, count);
    bool release = false;
    {
      // Only the test is made under the lock, because ReleaseHeldWrites takes the same mutex. With
      // separate 4096-byte writes, 1024 fill the limit exactly and the 1025th sets off the
      // release.
      std::scoped_lock held(FHeldMutex);
      release = FHeldBytes > kMaxHeldBytes;
    }
    if (release) ReleaseHeldWrites();
  } else if (count < 0 || !FFile->WriteAt(pos, buffer, count)) {
    const uint32_t err = platform::FileLastError();
    throw EDVEException(errorCode,
                        u"Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
                        u"ErrorCode:%d. ErrorMessage: %s",
                        {AnsiName(), pos, count, FPosition, FFile->Size(), static_cast<int32_t>(err),
                         platform::SystemErrorMessage(err)});
  }
  FPosition = pos + count;
  // Counts held bytes as well, since ReadBuffer can deliver them.
  FKnownSize = std::max(FKnownSize, FPosition);
  if (rewritesKept) KeepRegion(pos, buffer, count);
  if (doLock) Unlock();
}

void TDVEDatabaseFile::FlushFileBuffers() {
  CheckOpened(u"FlushFileBuffers");
  // Sync covers only what has reached the file, so held writes go out first.
  ReleaseHeldWrites();
  if (!FFile->Sync())
    throw EDVEException(30379, u"Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                        {AnsiName(), LastErrorCode(), LastErrorText()});
}

bool TDVEDatabaseFile::LockByte(int64_t, uint32_t, bool) {
  CheckOpened(u"LockByte");
  return true;
}

bool TDVEDatabaseFile::UnlockByte(int64_t, uint32_t, bool) {
  CheckOpened(u"UnlockByte");
  return true;
}

// Both calls below grant every request, so the answer for an open file is false.
bool TDVEDatabaseFile::IsByteLocked(int64_t offset) {
  CheckOpened(u"IsByteLocked");
  // A probe whose byte cannot be given back leaves it locked.
  return !LockByte(offset, 1, true) || !UnlockByte(offset, 1, true);
}

bool TDVEDatabaseFile::IsRegionLocked(int64_t offset, uint32_t count) {
  CheckOpened(u"IsRegionLocked");
  return !LockByte(offset, count, true) || !UnlockByte(offset, count, true);
}

// The comparison is >= because at least one byte has to follow the header: a file that ends
// exactly with it is refused. A negative offset answers false without reading.
bool TDVEDatabaseFile::IsDBHeaderValid(int64_t offset) {
  if (offset < 0 || offset + diskformat::kDBHeaderSize >= GetSize()) return false;
  uint8_t header[diskformat::kDBHeaderSize];
  ReadBuffer(header, diskformat::kDBHeaderSize, offset, 11295, true);
  const TDVEDBHeader h = TDVEDBHeader::Decode(header);
  return h.HasSignature() && h.IsVersionValid();
}

// For the database signature, four matching bytes are not enough: the header behind them must
// decode as valid, or the search goes on. Other signatures match on the bytes alone.
int64_t TDVEDatabaseFile::GetOffsetToSignature(const char (&sgn)[4], int64_t startOffset) {
  const bool isDatabaseSignature = std::memcmp(sgn, DVEDatabaseSignature, 4) == 0;
  Lock();
  // Covers every return and every exception a read may throw.
  platform::TScopeExit unlockAtEnd([f = this] { f->Unlock(); });
  if (isDatabaseSignature && IsDBHeaderValid(startOffset)) return 0;

  // Blocks overlap by three bytes so that a signature across a block border
  // is seen; a rejected candidate does not move the scan.
  TDVEMemoryBlock block(kScanBlockSize);
  const auto* buf = block.as<const uint8_t>();
  const int64_t size = GetSize();
  int64_t blockStart = std::max<int64_t>(startOffset, 0);
  while (blockStart < size) {
    const int64_t length = std::min<int64_t>(kScanBlockSize, size - blockStart);
    ReadBuffer(block.get(), length, blockStart, 11293, false);
    for (int64_t i = 0; i + 4 <= length; ++i) {
      if (std::memcmp(buf + i, sgn, 4) != 0) continue;
      // The result counts from startOffset. A scan from 100 has its second block at 4193, so a
      // signature at 5000 is found there at i = 807 and gives 4900.
      if (!isDatabaseSignature || IsDBHeaderValid(blockStart + i)) return blockStart + i - startOffset;
    }
    if (blockStart + length >= size) break;
    blockStart += std::max<int64_t>(length - 3, 1);
  }
  return -1;
}

}  // namespace dve

#include "engine/storage/DVEDatabaseFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEJournal.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

constexpr int64_t kScanBlockSize = 4096;

void StartUnit() {
  DVEAcquireMemoryManager();
}
void StopUnit() {
  DVEReleaseMemoryManager();
}
const TDVEUnitRegistration kDatabaseFileUnit(uoDatabaseFile, "DVEDatabaseFile", &StartUnit, &StopUnit);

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
  FIsOpened = true;
}

void TDVEDatabaseFile::OpenFile(const std::string& fileName, const std::u16string& fileNameUnicode,
                                TDVEAccessMode& accessMode, TDVEShareMode& shareMode, bool skipExistsCheck) {
  CheckClosed(u"OpenFile");
  FFileName = fileName;
  FFileNameUnicode = fileNameUnicode;
  FAccessMode = accessMode;
  FShareMode = shareMode;
  const platform::TFileShare share = SystemShare(FShareMode);
  bool write = SystemWrite(FAccessMode);
  if (!skipExistsCheck && !DVEFileExistsAnsiOrUnicode(FFileName, FFileNameUnicode))
    throw EDVEException(11351, u"Error - database file '%s' does not exists", {FileNames()});
  const std::string path = SystemPath(!FFileNameUnicode.empty());
  // One process writes a database file at a time: a writer's lock is
  // exclusive whatever the share mode; readers share theirs.
  FFile = FileSystem().OpenExisting(path, write, write ? platform::TFileShare::None : share);
  // A file held by another process is refused at once; one that cannot be
  // written is opened for reading.
  if (!FFile && write && platform::FileLastError() != EWOULDBLOCK) {
    FAccessMode = amReadOnly;
    write = false;
    FFile = FileSystem().OpenExisting(path, write, share);
  }
  if (!FFile)
    throw EDVEException(30364, u"Cannot open file:'%s' Error code: %d. ErrorMessage: %s",
                        {FileNames(), LastErrorCode(), LastErrorText()});
  FPosition = 0;
  FKnownSize = 0;
  FIsOpened = true;
  accessMode = FAccessMode;
  shareMode = FShareMode;
}

void TDVEDatabaseFile::CloseFile() {
  CheckOpened(u"CloseFile");
  if (!FFile->Close())
    throw EDVEException(30365, u"Cannot close file:'%s' Error code: %d. ErrorMessage: %s",
                        {AnsiName(), LastErrorCode(), LastErrorText()});
  FFile.reset();
  FIsOpened = false;
}

void TDVEDatabaseFile::DeleteFile() {
  CheckClosed(u"DeleteFile");
  auto remove = [this](const std::string& path, const std::u16string& shown) {
    if (!FileSystem().Delete(path))
      throw EDVEException(30362, u"Cannot delete file: '%s' Error code: %d. ErrorMessage: %s",
                          {shown, LastErrorCode(), LastErrorText()});
  };
  if (!FFileName.empty()) remove(SystemPath(false), AnsiName());
  if (!FFileNameUnicode.empty()) remove(SystemPath(true), FFileNameUnicode);
}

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
  const std::string made = SystemFilePath();
  const std::u16string shown = platform::Utf8ToUtf16(target);
  const auto syncFolder = [&](const std::string& path) {
    if (!fs.SyncFolder(path))
      throw EDVEException(30379, u"Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                          {platform::Utf8ToUtf16(path), LastErrorCode(), LastErrorText()});
  };
  try {
    syncFolder(made);
    if (platform::FileExists(target)) {
      // As making the file there would be: a file another process holds
      // is not replaced.
      if (!fs.OpenExisting(target, true, platform::TFileShare::None))
        throw EDVEException(30361, u"Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                            {shown, LastErrorCode(), LastErrorText()});
    }
    TDVEJournal::RemoveStale(fs, target);
    if (!fs.Rename(made, target))
      throw EDVEException(30378, u"Cannot rename file '%s' to '%s' ErrorCode:%d. ErrorMessage: %s",
                          {platform::Utf8ToUtf16(made), shown, LastErrorCode(), LastErrorText()});
  } catch (...) {
    DVECleanUpAfterError([&] { fs.Delete(made); });
    throw;
  }
  try {
    syncFolder(target);
  } catch (...) {
    // Reported not made: the file goes, as after any failed creation.
    DVECleanUpAfterError([&] { fs.Delete(target); });
    throw;
  }
}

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

void TDVEDatabaseFile::SetSize(int64_t size, bool beyondData) {
  CheckOpened(u"SetSize");
  Lock();
  Seek(size, 30372);
  if (FJournal) FJournal->BeforeSetSize(size, 30370, beyondData);
  FKnownSize = 0;
  if (!FFile->Truncate(size))
    throw EDVEException(30370, u"Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s",
                        {AnsiName(), size, LastErrorCode(), LastErrorText()});
  FKnownSize = size;
  Unlock();
}

int64_t TDVEDatabaseFile::GetSize() {
  CheckOpened(u"GetSize");
  const int64_t size = FFile->Size();
  FKnownSize = std::max<int64_t>(size, 0);
  if (size < 0)
    throw EDVEException(30371, u"Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                        {AnsiName(), LastErrorCode(), LastErrorText()});
  return size;
}

void TDVEDatabaseFile::ReadBuffer(void* buffer, int64_t count, int64_t pos, int32_t errorCode, bool doLock) {
  CheckOpened(u"ReadBuffer");
  auto beyond = [&](int64_t size) { return count < 0 || pos < 0 || pos > size || count > size - pos; };
  auto beyondEnd = [&](int64_t size) {
    return EDVEException(11673,
                         u"Disk file read error - cannot read beyond EOF. Position = %d, Count = %d, File size = %d",
                         {pos, count, size});
  };
  if (beyond(FKnownSize)) {
    const int64_t size = GetSize();
    if (beyond(size)) throw beyondEnd(size);
  }
  if (doLock) Lock();
  Seek(pos, errorCode);
  const int64_t read = FFile->ReadAt(pos, buffer, count);
  if (read < 0) {
    const uint32_t err = platform::FileLastError();
    throw EDVEException(errorCode,
                        u"Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
                        u"ErrorCode:%d. ErrorMessage: %s",
                        {AnsiName(), pos, count, FPosition, FFile->Size(), static_cast<int32_t>(err),
                         platform::SystemErrorMessage(err)});
  }
  FPosition = pos + read;
  // Cut short by a truncation since the size was known: the bytes are not
  // there.
  if (read < count) throw beyondEnd(GetSize());
  if (doLock) Unlock();
}

void TDVEDatabaseFile::WriteBuffer(const void* buffer, int64_t count, int64_t pos, int32_t errorCode, bool doLock) {
  CheckOpened(u"WriteBuffer");
  if (doLock) Lock();
  Seek(pos, errorCode);
  if (FJournal && count > 0) FJournal->BeforeWrite(pos, count, errorCode);
  if (count < 0 || !FFile->WriteAt(pos, buffer, count)) {
    const uint32_t err = platform::FileLastError();
    throw EDVEException(errorCode,
                        u"Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
                        u"ErrorCode:%d. ErrorMessage: %s",
                        {AnsiName(), pos, count, FPosition, FFile->Size(), static_cast<int32_t>(err),
                         platform::SystemErrorMessage(err)});
  }
  FPosition = pos + count;
  FKnownSize = std::max(FKnownSize, FPosition);
  if (doLock) Unlock();
}

void TDVEDatabaseFile::FlushFileBuffers() {
  CheckOpened(u"FlushFileBuffers");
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

bool TDVEDatabaseFile::IsByteLocked(int64_t offset) {
  CheckOpened(u"IsByteLocked");
  // A probe whose byte cannot be given back leaves it locked.
  return !LockByte(offset, 1, true) || !UnlockByte(offset, 1, true);
}

bool TDVEDatabaseFile::IsRegionLocked(int64_t offset, uint32_t count) {
  CheckOpened(u"IsRegionLocked");
  return !LockByte(offset, count, true) || !UnlockByte(offset, count, true);
}

bool TDVEDatabaseFile::IsDBHeaderValid(int64_t offset) {
  if (offset < 0 || offset + diskformat::kDBHeaderSize >= GetSize()) return false;
  uint8_t header[diskformat::kDBHeaderSize];
  ReadBuffer(header, diskformat::kDBHeaderSize, offset, 11295, true);
  const TDVEDBHeader h = TDVEDBHeader::Decode(header);
  return h.HasSignature() && h.IsVersionValid();
}

int64_t TDVEDatabaseFile::GetOffsetToSignature(const char (&sgn)[4], int64_t startOffset) {
  const bool isDatabaseSignature = std::memcmp(sgn, DVEDatabaseSignature, 4) == 0;
  Lock();
  struct UnlockAtEnd {
    TDVEDatabaseFile* f;
    ~UnlockAtEnd() { f->Unlock(); }
  } unlockAtEnd{this};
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
      if (!isDatabaseSignature || IsDBHeaderValid(blockStart + i)) return blockStart + i - startOffset;
    }
    if (blockStart + length >= size) break;
    blockStart += std::max<int64_t>(length - 3, 1);
  }
  return -1;
}

}  // namespace dve

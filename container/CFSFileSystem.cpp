/*
 * Implements the container's file API: named files and folders kept in pages of one page file,
 * reached by handle or by name. Construct checks the password, opens the page file and lets
 * MakeManagers build the free space, directory and page map managers on top of it. A read or write
 * goes from the handle to its directory entry, from there to the list of pages covering the
 * position, and then page by page through ReadDataPage and WriteDataPage. Size and times live in
 * the directory entry, while the position and the file's key live in the handle. Error codes are
 * left in FLastError, and loading an image replaces the managers and drops every open handle.
 */
#include "container/CFSFileSystem.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "container/CFSDisk.h"
#include "container/CFSLayout.h"
#include "container/CFSTime.h"
#include "platform/rtl/Encoding.h"

namespace cfs {

namespace L = layout;

namespace {

// Bytes CopyFile moves per round. A file of 250000 bytes takes three rounds: 102400, 102400 and
// 45200.
constexpr int32_t kCopyPiece = 102400;

// True also for a size of 0. ReadDataPage uses it to tell a page added by growth from one whose
// header is damaged.
bool AllZero(const uint8_t* data, int32_t size) {
  return std::all_of(data, data + size, [](uint8_t b) { return b == 0; });
}

}  // namespace

// ---------------------------------------------------------------- lifetime

TContainerFileSystem::TContainerFileSystem(const std::string& fileName, uint16_t mode, const std::string& password,
                                           const std::string& question, const std::string& answer,
                                           TCFSCompressionLevel defaultCompressionLevel) {
  // FOpenMode is not set here; Construct takes it from mode.
  Construct(fileName, mode, false, password, question, answer, defaultCompressionLevel, 4096, 8, -1);
}

TContainerFileSystem::TContainerFileSystem(const std::string& fileName, uint16_t mode, bool inMemoryMode,
                                           const std::string& password, const std::string& question,
                                           const std::string& answer, TCFSCompressionLevel defaultCompressionLevel,
                                           int32_t pageSize, int32_t extentPageCount, int64_t partFileSize) {
  // FOpenMode keeps the mode the caller asked for, even when the local mode is changed below;
  // LoadFromStream decides by it later.
  FInMemory = inMemoryMode;
  FOpenMode = mode;
  // An in-memory container created under the name of an existing disk file opens that file
  // instead, so Construct also checks its password.
  if (FInMemory && mode == kModeCreate && DiskFileExists(fileName)) mode = 2;
  Construct(fileName, mode, FInMemory, password, question, answer, defaultCompressionLevel, pageSize, extentPageCount,
            partFileSize);
}

void TContainerFileSystem::Construct(const std::string& fileName, uint16_t mode, bool inMemory,
                                     const std::string& password, const std::string& question,
                                     const std::string& answer, TCFSCompressionLevel level, int32_t pageSize,
                                     int32_t extentPageCount, int64_t partFileSize) {
  FFileName = fileName;
  // The longer constructor has already stored its mode, and this keeps it. With kModeCreate
  // changed to 2, FOpenMode stays kModeCreate.
  if (FOpenMode == 0 && mode != 0) FOpenMode = mode;
  // The check comes before the page file manager is made, so a wrong password raises while
  // PFMHandle is still empty. A container about to be created has no password header to check
  // against.
  if (mode != kModeCreate && !PasswordOpens(fileName, password, pageSize, extentPageCount, partFileSize))
    CFSRaise("TContainerFileSystem.Create - invalid password specified, file name = " + CFSQuoted(fileName));
  PFMHandle = std::make_unique<TPageFileManager>(fileName, mode, password, question, answer, inMemory, pageSize,
                                                 extentPageCount, partFileSize);
  FPassword = password;
  // The level is stored in the header only on creation. An existing container keeps its own level
  // and the argument has no effect.
  if (mode == kModeCreate) {
    PFMHandle->FHeader.CompressionLevel = level;
    PFMHandle->SaveSFHeader();
  }
  MakeManagers();
}

// Reads the header through a separate manager that is gone again when the method returns, before
// Construct opens the file itself. A container without encryption accepts whatever password is
// given; MakeManagers then clears the stored one.
bool TContainerFileSystem::PasswordOpens(const std::string& fileName, const std::string& password, int32_t pageSize,
                                         int32_t extentPageCount, int64_t partFileSize) {
  TPageFileManager probe(fileName, 0, password, "", "", false, pageSize, extentPageCount, partFileSize);
  std::string key;
  return probe.FHeader.EncMethod == 0 || CFSCheckPassword(probe.FHeader.PasswordHeader, password, key);
}

// Builds the managers in order of dependence: the directory manager needs free space, and the page
// map manager needs both and points at the directory's own page map. Replacing one of them alone
// would leave the others referring to a destroyed object. PFMHandle must be set and its header
// loaded before the call.
void TContainerFileSystem::MakeManagers() {
  // The comparison is strict: a container whose version equals the constant still counts as one
  // with absolute offsets.
  FIsCFSRelativeOffsets = static_cast<double>(PFMHandle->FHeader.Version) > L::kLastAbsoluteOffsetsVersion;
  FSMHandle = std::make_unique<TFreeSpaceManager>(*PFMHandle);
  DMHandle = std::make_unique<TDIRManager>(*PFMHandle, *FSMHandle);
  UFMHandle = std::make_unique<TUserFilePageMapManager>(*PFMHandle, *FSMHandle, &DMHandle->DIRPageMap());
  // Handles hold item numbers of the previous directory, which mean nothing in the new one.
  FFileHandles.Clear();
  FReadOnly = PFMHandle->FReadOnly;
  FExclusive = PFMHandle->FExclusive;
  if (PFMHandle->FHeader.EncMethod == 0) FPassword.clear();
}

// Goes in the reverse order of MakeManagers, so no manager outlives one it refers to. Afterwards
// the four pointers are empty until new managers are made.
void TContainerFileSystem::FreeManagers() {
  FFileHandles.Clear();
  UFMHandle.reset();
  DMHandle.reset();
  FSMHandle.reset();
  PFMHandle.reset();
}

TContainerFileSystem::~TContainerFileSystem() {
  FFileHandles.Clear();
  try {
    // PFMHandle can be empty here: LoadFromStream frees the managers first, and making the new
    // page file may raise.
    if (PFMHandle) PFMHandle->FlushFileBuffers();
  } catch (...) {
    // A destructor cannot report it; the file is closed all the same.
  }
  FreeManagers();
}

void TContainerFileSystem::SetInMemory(bool value) {
  // The page file switches first; if that raises, FInMemory still tells the old state.
  PFMHandle->SetInMemory(value);
  FInMemory = value;
}

void TContainerFileSystem::SetDefaultCompressionLevel(TCFSCompressionLevel level) {
  PFMHandle->FHeader.CompressionLevel = level;
  PFMHandle->SaveSFHeader();
}

void TContainerFileSystem::DiskFull() {
  if (OnDiskFull) OnDiskFull(this);
}

void TContainerFileSystem::Progress(double percent) {
  if (OnProgress) OnProgress(this, percent, FCancel);
}

// ---------------------------------------------------------------- images

void TContainerFileSystem::SaveToStream(platform::TStream& stream) {
  PFMHandle->SaveToStream(stream);
}

void TContainerFileSystem::SaveToFile(const std::string& fileName) {
  SaveToStream(*DiskCreateStream(fileName));
}

// Replaces the whole content with the image in the stream. The page file is opened anew under the
// same name and password and then filled, and handles from before the call are no longer valid.
void TContainerFileSystem::LoadFromStream(platform::TStream& stream) {
  if (FReadOnly) CFSRaise("TContainerFileSystem.LoadFromStream - file is in read only mode!");
  uint16_t mode = FOpenMode;
  // A container that was created on disk is reopened with 0x12 rather than created a second time.
  // An in-memory one keeps kModeCreate.
  if (mode == kModeCreate && !FInMemory) mode = 0x12;
  const std::string name = FFileName;
  const std::string password = FPassword;
  FreeManagers();
  PFMHandle = std::make_unique<TPageFileManager>(name, mode, password, "", "", FInMemory, 4096, 8, -1);
  PFMHandle->LoadFromStream(stream);
  // Comes after the load because MakeManagers reads the version and encryption method from the
  // page file's header.
  MakeManagers();
}

void TContainerFileSystem::LoadFromFile(const std::string& fileName) {
  LoadFromStream(*DiskReadStream(fileName));
}

// ---------------------------------------------------------------- files by handle

void TContainerFileSystem::AskPassword(const std::string& fileName, std::string& password, bool& skip) {
  if (OnPassword) {
    OnPassword(this, fileName, password, skip);
  } else {
    // With no handler there is nobody to ask, and setting skip ends the prompt loop in FileOpen at
    // once.
    skip = true;
  }
}

bool TContainerFileSystem::AskOverwrite(const std::string& existing, const std::string& newName) {
  // Without a handler, or with one that leaves the flag alone, the answer is no.
  bool overwrite = false;
  if (OnOverwritePrompt) OnOverwritePrompt(this, existing, newName, overwrite);
  return overwrite;
}

int32_t TContainerFileSystem::FileCreate(const std::string& fileName, const std::string& password,
                                         const std::string& question, const std::string& answer) {
  if (FReadOnly) return -1;
  // Pages are claimed before the directory is changed, because a new entry may need some.
  ClaimPages();
  // A file of the same name is removed first. DeleteFile refuses when it is open or shares pages
  // with another owner, and then nothing is created. A folder of that name does not count here and
  // is left for the directory manager to judge.
  if (FileExists(fileName) && !DeleteFile(fileName)) {
    FLastError = kErrCannotDelete;
    return kErrCannotDelete;
  }
  const int32_t result = DMHandle->FileCreate(fileName, password, question, answer);
  if (result < 0) {
    FLastError = result;
    if (result == kErrNoSpace) DiskFull();
  }
  return result;
}

// Returns a handle number, or a negative code on failure. Creation and the password check both
// come before the handle is made, and the handle is stored only once the directory has opened the
// file, so a failed open leaves no handle behind.
int32_t TContainerFileSystem::FileOpen(const std::string& fileName, uint32_t mode, const std::string& password,
                                       const std::string& question, const std::string& answer) {
  std::string pw = password;
  if (mode == kOpenCreate) {
    // A file that could not be made is not opened: the old one of that name
    // would take the writes meant for a new, empty file.
    const int32_t created = FileCreate(fileName, pw, question, answer);
    // FileCreate has already set FLastError where it has a code to report.
    if (created < 0) return created;
  } else if (FileExists(fileName) && !DMHandle->IsPasswordValid(fileName, pw)) {
    bool skip = false;
    // A handler may change the password on each round. The loop ends at a valid password, at a
    // skip or after kMaxPasswordPrompts rounds, so the test is repeated below to learn which it
    // was. A missing file is not prompted for and fails in DMHandle->FileOpen.
    for (int tries = 0; tries < kMaxPasswordPrompts && !skip && !DMHandle->IsPasswordValid(fileName, pw); ++tries)
      AskPassword(fileName, pw, skip);
    if (!DMHandle->IsPasswordValid(fileName, pw)) {
      FLastError = kErrNoValidPassword;
      return kErrNoValidPassword;
    }
  }
  auto h = std::make_unique<TUserFileHandle>();
  const int32_t item = DMHandle->FileOpen(fileName, pw, h->Key);
  if (item < 0) return item;
  h->FileID = item;
  h->Mode = mode;
  const int32_t key = FFileHandles.GetNextKeyValue();
  FFileHandles.Insert(key, std::move(h));
  return key;
}

void TContainerFileSystem::FileClose(int32_t handle) {
  TUserFileHandle* h = Handle(handle);
  if (!h) return;
  // The directory is told first, since deleting the handle also ends the life of h and its FileID.
  // DeleteFile refuses a file while the directory still counts it as open.
  DMHandle->FileClose(h->FileID);
  FFileHandles.Delete(handle);
}

// A file's own encryption takes precedence over the container's. DataKey makes the same choice and
// the two must be changed together, or pages would be marked with one method and enciphered with
// the key of the other.
uint8_t TContainerFileSystem::DataEncType(const TDirectoryElement& entry) const {
  if (entry.EncMethod) return L::kEncRijndael;
  return PFMHandle->FHeader.EncMethod != 0 ? L::kEncRijndael : L::kEncNone;
}

const std::string& TContainerFileSystem::DataKey(const TDirectoryElement& entry, const TUserFileHandle& h) const {
  // Static, because the method returns a reference. The other two results refer into the handle
  // and the page file manager and last only as long as those do.
  static const std::string kNone;
  if (entry.EncMethod) return h.Key;
  return PFMHandle->FHeader.EncMethod != 0 ? PFMHandle->FKey : kNone;
}

// Reads one page and checks its kind and encryption type before deciphering it. A null key stops
// after the checks and leaves the data as stored, which is enough for CheckFile. On false,
// FLastError holds the reason and the buffer must not be used as file data.
bool TContainerFileSystem::ReadDataPage(int32_t pageNo, TFFPage& page, uint8_t expectedEnc, const std::string* key) {
  const int32_t d = PFMHandle->PageDataSize();
  if (!PFMHandle->ReadPage(page, pageNo, d, "", true)) {
    FLastError = PFMHandle->FLastError;
    return false;
  }
  // A page of another kind belongs to someone else; an enciphering method
  // other than the file's is a damaged header, except for the plain zero
  // pages a file is grown with.
  if (page.PageHeader.PageType != L::ptUserData) {
    FLastError = kErrPageNumber;
    return false;
  }
  // In an encrypted file, a page marked kEncNone passes when all its bytes are 0, while a single
  // non-zero byte gives kErrPageDecipher.
  if (page.PageHeader.EncType != expectedEnc && !(page.PageHeader.EncType == L::kEncNone && AllZero(page.pData, d))) {
    FLastError = kErrPageDecipher;
    return false;
  }
  // The page's own type is passed, not expectedEnc, so a zero page accepted above is not treated
  // as enciphered.
  if (key && !PFMHandle->DecodeBuffer(page.pData, d, page.PageHeader.EncType, *key)) {
    FLastError = kErrPageDecipher;
    return false;
  }
  return true;
}

bool TContainerFileSystem::WriteDataPage(int32_t pageNo, TFFPage& page, uint8_t encType, const std::string& key) {
  // The header is rebuilt from scratch, so nothing left by the page last read into this buffer is
  // written along.
  page.PageHeader = TPageHeader{};
  page.PageHeader.PageType = L::ptUserData;
  page.PageHeader.EncType = encType;
  if (PFMHandle->WritePage(page, pageNo, PFMHandle->PageDataSize(), key)) return true;
  FLastError = PFMHandle->FLastError;
  return false;
}

// Returns the bytes read, which may be fewer than asked at the end of the file or after a bad
// page; FLastError tells the two apart. With 4000 data bytes per page, reading 5000 bytes from
// position 9000 takes 3000 bytes from offset 1000 of the first page and 2000 from the next.
int32_t TContainerFileSystem::FileRead(int32_t handle, void* buffer, int32_t count) {
  FLastError = 0;
  TUserFileHandle* h = Handle(handle);
  if (!h) return 0;
  TDirectoryElement entry;
  DMHandle->ReadItem(h->FileID, entry);
  if (entry.FileSize <= h->Position) return 0;  // a damaged negative size must not underflow the difference
  // Cuts the request at the end of the file. The difference is taken in 64 bits before the smaller
  // value is chosen.
  const int64_t n = std::min<int64_t>(count, entry.FileSize - h->Position);
  if (n < 1) return 0;
  TIntegerArray pages;
  UFMHandle->GetPages(entry, h->Position, n, false, pages);
  // At this point n bytes lie inside the recorded size, so an empty list means that the page map
  // does not match the entry.
  if (pages.ItemCount() == 0) CFSRaise("TContainerFileSystem.FileRead - no pages were found by UFM.");
  const int32_t d = PFMHandle->PageDataSize();
  const std::string& key = DataKey(entry, *h);
  const uint8_t expected = DataEncType(entry);
  TFFPage page;
  PFMHandle->AllocPageBuffer(page);
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  // Only the first page starts in the middle; the loop sets the offset to 0 after it.
  int64_t offset = h->Position % d;
  for (int32_t i = 0; i < pages.ItemCount() && done < n; ++i) {
    if (!ReadDataPage(pages[i], page, expected, &key)) break;
    const int64_t part = std::min<int64_t>(d - offset, n - done);
    std::memcpy(out + done, page.pData + offset, static_cast<size_t>(part));
    done += part;
    offset = 0;
  }
  // The position moves by what was really copied, so after a failure it stands at the first byte
  // not delivered.
  h->Position += done;
  return static_cast<int32_t>(done);
}

// Extends the map as needed, then writes page by page and returns the bytes written. With 4000
// data bytes per page, writing 6000 bytes at position 3000 gives parts of 1000, 4000 and 1000; the
// first and last pages are read before they are changed, and the middle one is replaced whole.
int32_t TContainerFileSystem::FileWrite(int32_t handle, const void* buffer, int32_t count) {
  FLastError = 0;
  TUserFileHandle* h = Handle(handle);
  if (count < 1 || !h || FReadOnly) return 0;
  // A page shared with another owner must not be written, since that would change the other one's
  // content too.
  if (!OwnsItsPages(h->FileID)) return 0;
  TDirectoryElement entry;
  DMHandle->ReadItem(h->FileID, entry);
  TIntegerArray pages;
  if (!UFMHandle->GetPages(entry, h->Position, count, true, pages)) {
    if (UFMHandle->FLastError == kErrNoSpace) DiskFull();
    FLastError = UFMHandle->FLastError;
    return 0;
  }
  if (pages.ItemCount() == 0) return 0;
  const uint8_t encType = DataEncType(entry);
  const std::string& key = DataKey(entry, *h);
  const int32_t d = PFMHandle->PageDataSize();
  TFFPage page;
  PFMHandle->AllocPageBuffer(page);
  const auto* in = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  int64_t offset = h->Position % d;
  for (int32_t i = 0; i < pages.ItemCount() && done < count; ++i) {
    const int64_t part = std::min<int64_t>(d - offset, count - done);
    if (part < d) {
      // The page is read and deciphered first, so that the bytes around the written part survive.
      if (!ReadDataPage(pages[i], page, encType, &key)) break;
    } else {
      // A whole page is overwritten only when it is a data page: a damaged
      // map must not make the write land on a map or directory page.
      TFFPage header;
      // A length of 0 reads the header alone; the old data is about to be replaced.
      if (!PFMHandle->ReadPage(header, pages[i], 0, "", true)) {
        FLastError = PFMHandle->FLastError;
        break;
      }
      if (header.PageHeader.PageType != L::ptUserData) {
        FLastError = kErrPageNumber;
        break;
      }
    }
    std::memcpy(page.pData + offset, in + done, static_cast<size_t>(part));
    if (!WriteDataPage(pages[i], page, encType, key)) break;
    done += part;
    offset = 0;
  }
  h->Position += done;
  // The entry is written also after a failure: the map may have grown.
  entry.FileSize = std::max(entry.FileSize, h->Position);
  // Overwriting inside the file leaves the size as it was: with a size of 10000 and a final
  // position of 6000 it stays 10000.
  entry.LastModifiedTime = CFSNowFileTime();
  DMHandle->WriteItem(h->FileID, entry);
  return static_cast<int32_t>(done);
}

// Returns the new position, or -1 with the position unchanged when the target is negative or
// overflows. With a size of 100, offset -10 from origin 2 gives 90 and -200 gives -1. An origin
// other than 0, 1 or 2 just returns the current position.
int64_t TContainerFileSystem::FileSeek(int32_t handle, int64_t offset, int32_t origin) {
  TUserFileHandle* h = Handle(handle);
  if (!h) return 0;
  int64_t target = h->Position;
  if (origin == 0) target = offset;
  // A damaged size near 2^63 must not overflow the sums.
  if (origin == 1 && __builtin_add_overflow(h->Position, offset, &target)) return -1;
  // The size comes from the directory entry, not from the handle, so growth made through another
  // handle counts.
  if (origin == 2 && __builtin_add_overflow(FDirEntry(h->FileID).FileSize, offset, &target)) return -1;
  // No position lies before the start of a file.
  if (target < 0) return -1;
  // A target past the end is allowed: FileRead returns 0 there, and FileWrite asks the page map
  // for the pages it needs.
  h->Position = target;
  return target;
}

// The handle is ignored; the flush covers the whole container.
void TContainerFileSystem::FlushFileBuffers(int32_t) {
  PFMHandle->FlushFileBuffers();
}

// Returns the new size or an error code. The directory entry is written last, after the page map
// has taken the new size, so a failure before that leaves the recorded size as it was.
int64_t TContainerFileSystem::FileSetSize(int32_t handle, int64_t size) {
  FLastError = 0;
  TUserFileHandle* h = Handle(handle);
  if (!h) return kErrUnknownHandle;
  if (FReadOnly || size < 0) {
    FLastError = -1;
    return -1;
  }
  if (!OwnsItsPages(h->FileID)) return FLastError;
  TDirectoryElement entry;
  DMHandle->ReadItem(h->FileID, entry);
  const int32_t d = PFMHandle->PageDataSize();
  if (size < entry.FileSize && size % d != 0) {
    // The bytes cut off inside the last page are cleared, so that a later
    // growth shows zeros and not the old content.
    TIntegerArray pages;
    // Asks for the one byte at the new end, which gives the page the cut falls in. With 4000 data
    // bytes per page, cutting 9000 bytes to 5000 finds the second page and clears it from offset
    // 1000. It must happen before SetSize, while the map still covers the old size.
    UFMHandle->GetPages(entry, size, 1, false, pages);
    if (pages.ItemCount() == 1) {
      TFFPage page;
      PFMHandle->AllocPageBuffer(page);
      const std::string& key = DataKey(entry, *h);
      if (!ReadDataPage(pages[0], page, DataEncType(entry), &key)) return FLastError;
      std::fill(page.Buffer.begin() + size % d, page.Buffer.end(), 0);
      if (!WriteDataPage(pages[0], page, DataEncType(entry), key)) return FLastError;
    }
  }
  if (!UFMHandle->SetSize(entry, size, true)) {
    if (UFMHandle->FLastError == kErrNoSpace) DiskFull();
    FLastError = UFMHandle->FLastError;
    return FLastError;
  }
  entry.FileSize = size;
  entry.LastModifiedTime = CFSNowFileTime();
  DMHandle->WriteItem(h->FileID, entry);
  // The position moves to the new end after growing as well as after cutting, so the next write
  // appends.
  h->Position = size;
  return size;
}

int64_t TContainerFileSystem::FileGetSize(int32_t handle) {
  TUserFileHandle* h = Handle(handle);
  return h ? FDirEntry(h->FileID).FileSize : -1;
}

int32_t TContainerFileSystem::FileGetDate(int32_t handle) {
  TUserFileHandle* h = Handle(handle);
  if (!h) return -1;
  return FileTimeToDosLocal(FDirEntry(h->FileID).LastModifiedTime);
}

int32_t TContainerFileSystem::FileSetDate(int32_t handle, int32_t age) {
  TUserFileHandle* h = Handle(handle);
  if (!h || FReadOnly) return -1;
  TDirectoryElement entry;
  DMHandle->ReadItem(h->FileID, entry);
  entry.LastModifiedTime = DosLocalToFileTime(age);
  DMHandle->WriteItem(h->FileID, entry);
  return 0;
}

// ---------------------------------------------------------------- files by name

bool TContainerFileSystem::FileExists(const std::string& fileName) {
  const int32_t item = DMHandle->FindByName(fileName);
  // A folder of that name does not count as a file.
  return item >= 0 && !FDirEntry(item).IsFolder;
}

// Gives the file's pages back and marks its entry as deleted; the entry keeps its place in the
// directory. Files that are open, folders and read-only containers are refused.
bool TContainerFileSystem::DeleteFile(const std::string& fileName) {
  const int32_t item = DMHandle->FindByName(fileName);
  if (item < 0 || FReadOnly) return false;
  TDirectoryElement entry;
  DMHandle->ReadItem(item, entry);
  // A folder is removed with RemoveDir, never as a file: its children would
  // be left without a parent.
  if (entry.IsFolder || DMHandle->GetOpenFiles(item) > 0) return false;
  try {
    // A page the file shares with another owner is not given back: the
    // other one would lose it to the next file.
    if (!OwnsItsPages(item)) return false;
    UFMHandle->SetSize(entry, 0, false);
  } catch (const platform::Exception&) {
    // A damaged map keeps its pages (the repair finds them); the file goes.
    entry.FirstMapPageNo = -1;
  }
  entry.IsDeleted = 1;
  entry.LastModifiedTime = entry.LastAccessTime = CFSNowFileTime();
  // The emptied entry no longer points at pages that may by now belong to another file.
  entry.FileSize = 0;
  entry.FirstMapPageNo = -1;
  DMHandle->WriteItem(item, entry);
  return true;
}

bool TContainerFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  if (FReadOnly) return false;
  ClaimPages();  // a rename may add folders
  return DMHandle->RenameFile(oldName, newName);
}

// Creates the new file, gives it the old one's password header, encryption method and attributes,
// then copies the content through two ordinary handles. Data is deciphered on reading and
// enciphered again on writing.
bool TContainerFileSystem::CopyFile(const std::string& oldName, const std::string& newName,
                                    const std::string& password) {
  TPasswordHeaderBytes header{};
  // Fetching the header comes first, before anything is deleted or created.
  if (!DMHandle->GetPasswordHeader(oldName, header) || FReadOnly) return false;
  const int32_t oldItem = DMHandle->FindByName(oldName);
  // Copying a file onto itself is refused, because the next step would delete the source. A new
  // name that does not exist yet gives a negative item and passes.
  if (DMHandle->FindByName(newName) == oldItem) return false;
  // The result can be ignored: FileCreate tries again to remove an existing file and fails if it
  // cannot.
  DeleteFile(newName);
  if (FileCreate(newName, password, "", "") < 0) return false;
  const TDirectoryElement old = FDirEntry(oldItem);
  {
    const int32_t created = DMHandle->FindByName(newName);
    TDirectoryElement e = FDirEntry(created);
    // This must be done before the new file is opened and written: the open works with the entry's
    // password header, and EncMethod decides how its pages are enciphered.
    e.PasswordHeader = header;
    e.EncMethod = old.EncMethod;
    e.Attributes = old.Attributes;
    DMHandle->WriteItem(created, e);
  }
  const int32_t src = FileOpen(oldName, 0x20, password, "", "");
  if (src < 0) return false;
  const int32_t dst = FileOpen(newName, 0x12, password, "", "");
  if (dst < 0) {
    FileClose(src);
    return false;
  }
  FCurrentFileName = newName;
  if (OnFileProgress) OnFileProgress(this, 0, FCurrentFileName);
  std::vector<uint8_t> piece(kCopyPiece);
  const int64_t size = old.FileSize;
  int64_t done = 0;
  bool ok = true;
  while (done < size) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(kCopyPiece, size - done));
    // A short read or write ends the copy with false; the new file then remains with what was
    // copied so far.
    if (FileRead(src, piece.data(), n) != n || FileWrite(dst, piece.data(), n) != n) {
      ok = false;
      break;
    }
    done += n;
    if (OnFileProgress)
      OnFileProgress(this, static_cast<double>(done) / static_cast<double>(size) * 100.0, FCurrentFileName);
  }
  FileClose(src);
  FileClose(dst);
  // An empty file never enters the loop, so its 100 percent is reported here.
  if (ok && OnFileProgress && size == 0) OnFileProgress(this, 100, FCurrentFileName);
  return ok;
}

bool TContainerFileSystem::MoveFile(const std::string& oldName, const std::string& newName,
                                    const std::string& password) {
  // The old file is deleted only after a complete copy. If that deletion is refused, the result is
  // false and both files exist.
  return CopyFile(oldName, newName, password) && DeleteFile(oldName);
}

int32_t TContainerFileSystem::FileGetAttr(const std::string& fileName) {
  const int32_t item = DMHandle->FindByName(fileName);
  // A missing file gives 0, the same as a file without attributes.
  return item < 0 ? 0 : static_cast<int32_t>(FDirEntry(item).Attributes);
}

int32_t TContainerFileSystem::FileSetAttr(const std::string& fileName, int32_t attr) {
  const int32_t item = DMHandle->FindByName(fileName);
  if (item < 0 || FReadOnly) return -1;
  TDirectoryElement entry = FDirEntry(item);
  entry.Attributes = static_cast<uint32_t>(attr);
  DMHandle->WriteItem(item, entry);
  return 0;
}

int32_t TContainerFileSystem::FileAge(const std::string& fileName) {
  const int32_t item = DMHandle->FindByName(fileName);
  return item < 0 ? -1 : FileTimeToDosLocal(FDirEntry(item).LastModifiedTime);
}

// ---------------------------------------------------------------- folders

std::string TContainerFileSystem::GetCurrentDir() {
  return DMHandle->GetCurrentDir();
}
bool TContainerFileSystem::SetCurrentDir(const std::string& dir) {
  return DMHandle->SetCurrentDir(dir);
}

bool TContainerFileSystem::CreateDir(const std::string& dir) {
  if (FReadOnly) return false;
  ClaimPages();
  // Cleared first, so that TakeDirectoryError does not pick up the code of an earlier failure.
  DMHandle->FLastError = 0;
  return TakeDirectoryError(DMHandle->CreateDir(dir));
}

// Carries a directory failure over to this object's FLastError and passes ok through. A failure
// without a code leaves FLastError as it was.
bool TContainerFileSystem::TakeDirectoryError(bool ok) {
  if (!ok && DMHandle->FLastError != 0) {
    FLastError = DMHandle->FLastError;
    if (FLastError == kErrNoSpace) DiskFull();
  }
  return ok;
}

bool TContainerFileSystem::ForceDirectories(const std::string& dir) {
  // Nothing can be created in a read-only container, so the call succeeds only when the folder is
  // already there.
  if (FReadOnly) return DMHandle->DirectoryExists(dir);
  ClaimPages();
  DMHandle->FLastError = 0;
  return TakeDirectoryError(DMHandle->ForceDirectories(dir));
}

bool TContainerFileSystem::RemoveDir(const std::string& dir) {
  return !FReadOnly && DMHandle->RemoveDir(dir);
}
bool TContainerFileSystem::DirectoryExists(const std::string& name) {
  return DMHandle->DirectoryExists(name);
}
int32_t TContainerFileSystem::FindFirst(const std::string& path, int32_t attr, TSearchRec& f) {
  return DMHandle->FindFirst(path, attr, f);
}
int32_t TContainerFileSystem::FindNext(TSearchRec& f) {
  return DMHandle->FindNext(f);
}
void TContainerFileSystem::FindClose(TSearchRec& f) {
  DMHandle->FindClose(f);
}

// Searches by making the folder current for a moment and then going back to the previous one. A
// folder that cannot be entered is reported as empty.
bool TContainerFileSystem::IsFolderEmpty(const std::string& dir) {
  const std::string keep = GetCurrentDir();
  if (!SetCurrentDir(dir)) return true;
  TSearchRec f;
  const bool empty = FindFirst("*.*", faAnyFile, f) != 0;
  FindClose(f);
  SetCurrentDir(keep);
  return empty;
}

int64_t TContainerFileSystem::DiskSize() {
  return PFMHandle->CFSFile().Size();
}
int64_t TContainerFileSystem::DiskFree() {
  return FSMHandle->GetFreePageCount();
}

// ---------------------------------------------------------------- checking

namespace {

// Words the codes that ReadDataPage leaves in FLastError; a code not listed is shown as its
// number.
std::string PageErrorText(int32_t code) {
  switch (code) {
    case kErrPageHeaderRead:
      return "page header cannot be read";
    case kErrPageDataRead:
      return "page data cannot be read";
    case kErrPageChecksum:
      return "checksum error";
    case kErrPageDecipher:
      return "wrong encryption type";
    case kErrPageNumber:
      return "not a data page of this file";
    default:
      return "error " + std::to_string(code);
  }
}

}  // namespace

// Appends one text per problem found and the numbers of the file's map and data pages. Both lists
// are added to and not cleared, so they can gather the results of several files.
void TContainerFileSystem::CheckFile(int32_t itemNo, std::vector<std::string>& problems, std::vector<int32_t>& pages) {
  TDirectoryElement entry = FDirEntry(itemNo);
  // Multiplied in 64 bits: 1000000 pages of 4000 bytes give 4000000000, more than an int32_t
  // holds. The size is tested against this first, because the page count further down is computed
  // from it.
  const int64_t capacity = int64_t{PFMHandle->FHeader.TOTALPageCount} * PFMHandle->PageDataSize();
  if (entry.FileSize < 0 || entry.FileSize > capacity) {
    problems.push_back("has a size of " + std::to_string(entry.FileSize) + " bytes, more than the container's " +
                       std::to_string(capacity) + " bytes of pages hold");
    return;
  }
  if (entry.FirstMapPageNo == -1) {
    if (entry.FileSize != 0) problems.push_back("has no page map but a size of " + std::to_string(entry.FileSize));
    return;
  }
  TIntegerArray* maps = nullptr;
  TIntegerArray* data = nullptr;
  try {
    UFMHandle->GetMaps(entry, maps, data);
  } catch (const platform::Exception& e) {
    // A map that cannot be followed becomes a reported problem instead of ending the caller's
    // check.
    problems.push_back(platform::WideToAnsi(e.Message()));
    return;
  }
  pages.insert(pages.end(), maps->Items.begin(), maps->Items.end());
  pages.insert(pages.end(), data->Items.begin(), data->Items.end());
  // A wrong count does not stop the check; the pages that were found are still read below.
  if (data->ItemCount() != UFMHandle->CountPages(entry.FileSize))
    problems.push_back("has " + std::to_string(data->ItemCount()) + " data pages for a size of " +
                       std::to_string(entry.FileSize));
  TFFPage page;
  PFMHandle->AllocPageBuffer(page);
  const uint8_t expected = DataEncType(entry);
  for (int32_t i = 0; i < data->ItemCount(); ++i) {
    const int32_t pageNo = (*data)[i];
    // The null key checks pages without deciphering them, so encrypted files can be checked
    // without their passwords.
    if (!ReadDataPage(pageNo, page, expected, nullptr))
      problems.push_back("page " + std::to_string(pageNo) + " (data page " + std::to_string(i) +
                         "): " + PageErrorText(FLastError));
  }
  // The page errors are already in the problem list and must not look like the failure of a later
  // call.
  FLastError = 0;
}

// ---------------------------------------------------------------- passwords

std::string TContainerFileSystem::ControlQuestion() {
  const TPasswordHeaderBytes& header = PFMHandle->FHeader.PasswordHeader;
  if (Encrypted()) return CFSReadQuestion(header);
  const char* q = reinterpret_cast<const char*>(header.data() + password_header::kQuestionOffset);
  // The search stops at the end of the field, so a question that fills it without a closing zero
  // is still read within bounds. A zero after four characters gives a text of length 4.
  return std::string(q, static_cast<size_t>(std::find(q, q + password_header::kQuestionSize, '\0') - q));
}

bool TContainerFileSystem::IsPasswordValid(const std::string& fileName, const std::string& password) {
  return DMHandle->IsPasswordValid(fileName, password);
}

std::string TContainerFileSystem::GetControlQuestion(const std::string& fileName) {
  return DMHandle->GetControlQuestion(fileName);
}

bool TContainerFileSystem::RestorePasswordByControlAnswer(const std::string& fileName, const std::string& answer,
                                                          std::string& password) {
  return DMHandle->RestorePasswordByControlAnswer(fileName, answer, password);
}

bool TContainerFileSystem::IsFileEncrypted(const std::string& fileName) {
  return DMHandle->IsFileEncrypted(fileName);
}

bool TContainerFileSystem::GetPasswordHeader(const std::string& fileName, TPasswordHeaderBytes& header) {
  return DMHandle->GetPasswordHeader(fileName, header);
}

bool TContainerFileSystem::SetPasswordHeader(const std::string& fileName, const TPasswordHeaderBytes& header) {
  // In a read-only container the directory is not called at all.
  return !FReadOnly && DMHandle->SetPasswordHeader(fileName, header);
}

}  // namespace cfs

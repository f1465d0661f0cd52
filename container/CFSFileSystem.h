// The picture container as a file system: one object per open container
// file, with file routines by handle and by name, folders and searches, and
// the maintenance operations (passwords, repair, import, export, bulk
// delete). Names inside the container are ANSI and use "\" or "/".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "container/CFSArrays.h"
#include "container/CFSCompression.h"
#include "container/CFSDirectory.h"
#include "container/CFSFreeSpace.h"
#include "container/CFSPageFile.h"
#include "container/CFSPageMap.h"
#include "platform/rtl/Streams.h"

namespace cfs {

class TContainerFileSystem;

enum TCFSOverwriteMode : uint8_t { omAlways = 0, omNever = 1, omPrompt = 2 };

using TCFSProgressEvent = std::function<void(void* sender, double percentDone, bool& cancel)>;
using TCFSFileProgressEvent = std::function<void(void* sender, double percentDone, const std::string& fileName)>;
using TCFSOverwritePromptEvent = std::function<void(void* sender, const std::string& existingFileName,
                                                    const std::string& newFileName, bool& overwrite)>;
using TCFSDiskFullEvent = std::function<void(void* sender)>;
using TCFSOnPasswordEvent =
    std::function<void(void* sender, const std::string& fileName, std::string& newPassword, bool& skipFile)>;
using TCFSNoCancelProgressEvent = std::function<void(void* sender, double percentDone)>;

// Outcomes left in LastError() by the file routines.
inline constexpr int32_t kErrNoValidPassword = -1;
inline constexpr int32_t kErrUnknownHandle = -6;
inline constexpr int32_t kErrNoBuffer = -14;
inline constexpr int32_t kErrRenameRebuilt = -15;
inline constexpr int32_t kErrCannotDelete = -16;
inline constexpr int32_t kErrNoSpace = -17;
inline constexpr int32_t kErrPagesNotFound = -18;
inline constexpr int32_t kErrPagesUnreadable = -19;

// Open modes of files inside the container (the platform's numbers).
inline constexpr uint32_t kOpenRead = 0;
inline constexpr uint32_t kOpenWrite = 1;
inline constexpr uint32_t kOpenReadWrite = 2;
inline constexpr uint32_t kOpenCreate = 0xFF00;

// How many times a missing password is asked for before the file counts as
// skipped.
inline constexpr int kMaxPasswordPrompts = 10;

struct TUserFileHandle {
  int32_t FileID = -1;
  int64_t Position = 0;
  uint32_t Mode = 0;
  std::string Key;
};

class TContainerFileSystem {
 public:
  // A container on disk with 4,096-byte pages and 8 pages per extent;
  // mode 0xFF00 creates (replacing any file of that name).
  TContainerFileSystem(const std::string& fileName, uint16_t mode, const std::string& password,
                       const std::string& question, const std::string& answer,
                       TCFSCompressionLevel defaultCompressionLevel);
  TContainerFileSystem(const std::string& fileName, uint16_t mode, bool inMemoryMode, const std::string& password,
                       const std::string& question, const std::string& answer,
                       TCFSCompressionLevel defaultCompressionLevel, int32_t pageSize, int32_t extentPageCount,
                       int64_t partFileSize);
  ~TContainerFileSystem();
  TContainerFileSystem(const TContainerFileSystem&) = delete;
  TContainerFileSystem& operator=(const TContainerFileSystem&) = delete;

  // Whether password opens the container file (always for one without a
  // password); raises what reading its header raises.
  static bool PasswordOpens(const std::string& fileName, const std::string& password, int32_t pageSize = 4096,
                            int32_t extentPageCount = 8, int64_t partFileSize = -1);

  // Whole-container images.
  void LoadFromStream(platform::TStream& stream);
  void LoadFromFile(const std::string& fileName);
  void SaveToStream(platform::TStream& stream);
  void SaveToFile(const std::string& fileName);

  // Files by handle.
  int32_t FileCreate(const std::string& fileName, const std::string& password, const std::string& question,
                     const std::string& answer);
  int32_t FileOpen(const std::string& fileName, uint32_t mode, const std::string& password, const std::string& question,
                   const std::string& answer);
  void FileClose(int32_t handle);
  int32_t FileRead(int32_t handle, void* buffer, int32_t count);
  int32_t FileWrite(int32_t handle, const void* buffer, int32_t count);
  int64_t FileSeek(int32_t handle, int64_t offset, int32_t origin);
  void FlushFileBuffers(int32_t handle);
  int64_t FileSetSize(int32_t handle, int64_t size);
  int32_t FileGetDate(int32_t handle);
  int32_t FileSetDate(int32_t handle, int32_t age);
  // The size of the file behind a handle; -1 for an unknown handle.
  int64_t FileGetSize(int32_t handle);

  // Files by name.
  bool FileExists(const std::string& fileName);
  bool DeleteFile(const std::string& fileName);
  bool RenameFile(const std::string& oldName, const std::string& newName);
  bool CopyFile(const std::string& oldName, const std::string& newName, const std::string& password);
  bool MoveFile(const std::string& oldName, const std::string& newName, const std::string& password);
  int32_t FileGetAttr(const std::string& fileName);
  int32_t FileSetAttr(const std::string& fileName, int32_t attr);
  int32_t FileAge(const std::string& fileName);

  // Folders and searches.
  std::string GetCurrentDir();
  bool SetCurrentDir(const std::string& dir);
  bool CreateDir(const std::string& dir);
  bool RemoveDir(const std::string& dir);
  bool ForceDirectories(const std::string& dir);
  bool DirectoryExists(const std::string& name);
  int32_t FindFirst(const std::string& path, int32_t attr, TSearchRec& f);
  int32_t FindNext(TSearchRec& f);
  void FindClose(TSearchRec& f);
  bool IsFolderEmpty(const std::string& dir);

  int64_t DiskSize();
  int64_t DiskFree();

  // Password and control question.
  std::string ControlQuestion();
  bool IsPasswordValid(const std::string& fileName, const std::string& password);
  std::string GetControlQuestion(const std::string& fileName);
  bool RestorePasswordByControlAnswer(const std::string& fileName, const std::string& answer, std::string& password);
  bool IsFileEncrypted(const std::string& fileName);
  bool GetPasswordHeader(const std::string& fileName, TPasswordHeaderBytes& header);
  bool SetPasswordHeader(const std::string& fileName, const TPasswordHeaderBytes& header);

  // Maintenance.
  bool ChangeEncryption(const std::string& newPassword, const std::string& newQuestion, const std::string& newAnswer);
  bool ChangeFilesEncryption(const std::string& fileMask, const std::string& oldPassword,
                             const std::string& newPassword, const std::string& newQuestion,
                             const std::string& newAnswer);
  bool Repair(std::string& log, bool deleteCorruptedFiles);
  bool InternalRepair(std::string& log, bool deleteCorruptedFiles, bool changeEncryption,
                      const std::string& newPassword, const std::string& newQuestion, const std::string& newAnswer);
  int32_t ImportFiles(const std::string& sourcePath, const std::string& destPath, int32_t attr, bool recursive,
                      TCFSOverwriteMode overwriteMode, bool encryptFiles);
  int32_t ImportFolder(const std::string& sourcePath, const std::string& destPath, bool recursive,
                       TCFSOverwriteMode overwriteMode, bool encryptFiles);
  int32_t ExportFiles(const std::string& sourcePath, const std::string& destPath, int32_t attr, bool recursive,
                      TCFSOverwriteMode overwriteMode);
  int32_t ExportFolder(const std::string& sourcePath, const std::string& destPath, bool recursive,
                       TCFSOverwriteMode overwriteMode);
  int32_t DeleteFiles(const std::string& path, int32_t attr, bool recursive);
  int32_t DeleteFolder(const std::string& dir);

  // The password prompt: OnPassword when set, else the file is skipped
  // (there is no dialog to ask with).
  void AskPassword(const std::string& fileName, std::string& password, bool& skip);
  bool AskOverwrite(const std::string& existing, const std::string& newName);

  // Properties.
  const std::string& FileName() const { return FFileName; }
  const std::string& Password() const { return FPassword; }
  bool InMemory() const { return FInMemory; }
  void SetInMemory(bool value);
  bool Encrypted() const { return PFMHandle->FHeader.EncMethod != 0; }
  bool ReadOnly() const { return FReadOnly; }
  int64_t Size() { return DiskSize(); }
  std::string CurrentDir() { return GetCurrentDir(); }
  TCFSCompressionLevel DefaultCompressionLevel() const {
    return static_cast<TCFSCompressionLevel>(PFMHandle->FHeader.CompressionLevel);
  }
  void SetDefaultCompressionLevel(TCFSCompressionLevel level);
  bool IsCFSRelativeOffsets() const { return FIsCFSRelativeOffsets; }
  int32_t LastError() const { return FLastError; }
  void SetCancel(bool value) { FCancel = value; }

  // Reads the map and every data page of entry itemNo as stored, without
  // changing anything: one text per failure goes to problems, and the
  // pages the file owns (map and data) to pages.
  void CheckFile(int32_t itemNo, std::vector<std::string>& problems, std::vector<int32_t>& pages);

  // Claims every page the directory and each live file's map name (one pass
  // over the map pages, not the data); from then on the free-space manager
  // keeps the claims. Done by the first write of an open container, and by
  // the check.
  void ClaimPages();
  // Whether every page the map of entry itemNo names is claimed by it alone,
  // so that a write may change, free or reuse it; else LastError() is
  // kErrPageOwner. A damaged map raises as reading it does.
  bool OwnsItsPages(int32_t itemNo);

  // The managers, for the check tool and the tests.
  TPageFileManager& PageFile() { return *PFMHandle; }
  TFreeSpaceManager& FreeSpace() { return *FSMHandle; }
  TDIRManager& Directory() { return *DMHandle; }
  TUserFilePageMapManager& PageMaps() { return *UFMHandle; }

  TCFSProgressEvent OnProgress;
  TCFSFileProgressEvent OnFileProgress;
  TCFSOverwritePromptEvent OnOverwritePrompt;
  TCFSDiskFullEvent OnDiskFull;
  TCFSOnPasswordEvent OnPassword;

 private:
  void Construct(const std::string& fileName, uint16_t mode, bool inMemory, const std::string& password,
                 const std::string& question, const std::string& answer, TCFSCompressionLevel level, int32_t pageSize,
                 int32_t extentPageCount, int64_t partFileSize);
  void MakeManagers();
  void FreeManagers();
  TUserFileHandle* Handle(int32_t handle) const { return FFileHandles.Find(handle); }
  void DiskFull();
  // A failed folder operation leaves the directory's error here; no space
  // also calls the disk-full event.
  bool TakeDirectoryError(bool ok);
  // Makes destPath (all levels) and enters it; false, back in keep, when it
  // cannot be entered. An empty destPath keeps the current folder.
  bool EnterDestination(const std::string& destPath, const std::string& keep);
  void Progress(double percent);
  TDirectoryElement FDirEntry(int32_t item) const {
    TDirectoryElement e;
    DMHandle->ReadItem(item, e);
    return e;
  }
  // A data page as stored, checked: false with LastError set on failure.
  // With a key it is deciphered (pages stored plain stay as they are).
  bool ReadDataPage(int32_t pageNo, TFFPage& page, uint8_t expectedEnc, const std::string* key);
  // Writes the whole data area as a data page enciphered by encType under
  // key, with a fresh page header: false with LastError set on failure.
  bool WriteDataPage(int32_t pageNo, TFFPage& page, uint8_t encType, const std::string& key);
  uint8_t DataEncType(const TDirectoryElement& entry) const;
  const std::string& DataKey(const TDirectoryElement& entry, const TUserFileHandle& h) const;
  // The repair's page copy: page pageIndex of entry itemNo as stored
  // (exceptions of a damaged map pass when catchErrors is not set).
  bool ReadStoredPage(int32_t itemNo, int32_t pageIndex, TFFPage& page, bool catchErrors);
  // Writes page pageIndex of the file entry (count bytes of it belong to
  // the file): enciphered with key when encipher is set, else stored as
  // given under the header's encType. The caller writes the entry.
  bool WriteStoredPage(TDirectoryElement& entry, int32_t pageIndex, TFFPage& page, int32_t count, uint8_t encType,
                       bool encipher, const std::string& key);

  struct TransferEntry {
    std::string name;  // empty for a sub-folder entry
    std::string sub;   // relative sub-folder, "\"-separated, ending in "\"
    int32_t attr = 0;
  };
  void ImportEntry(const TransferEntry& e, const std::string& diskFolder, TCFSOverwriteMode mode, bool encrypt);
  void ExportEntry(const TransferEntry& e, const std::string& containerFolder, const std::string& diskBase,
                   TCFSOverwriteMode mode);
  int32_t DeleteFilesIn(const std::string& path, int32_t attr, bool recursive, int depth);
  bool RepairInto(TContainerFileSystem& target, std::string& log, bool deleteCorruptedFiles, bool changeEncryption,
                  const std::string& newPassword);

  std::unique_ptr<TPageFileManager> PFMHandle;
  std::unique_ptr<TFreeSpaceManager> FSMHandle;
  std::unique_ptr<TDIRManager> DMHandle;
  std::unique_ptr<TUserFilePageMapManager> UFMHandle;
  TSortedPtrArray<TUserFileHandle> FFileHandles;
  bool FReadOnly = false;
  bool FExclusive = false;
  bool FCancel = false;
  std::string FPassword;
  std::string FFileName;
  uint16_t FOpenMode = 0;
  bool FIsCFSRelativeOffsets = true;
  double FProgress = 0;
  double FProgressMax = 0;
  bool FInMemory = false;
  std::string FCurrentFileName;
  int32_t FLastError = 0;
  // Entries found to own their pages since the claims were made: their
  // claims stay theirs, as every page handed out later is unclaimed.
  std::set<int32_t> FOwnersChecked;
};

}  // namespace cfs

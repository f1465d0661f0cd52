// Maintenance of a container: password and control question, repair
// (rebuild into a new file), import from and export to disk folders, bulk
// delete.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "container/CFSDisk.h"
#include "container/CFSFileSystem.h"
#include "container/CFSLayout.h"
#include "container/CFSStreams.h"
#include "container/CFSTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace cfs {

namespace L = layout;
namespace PH = password_header;

namespace {

constexpr int kMaxFolderDepth = 256;
// Bound on the search for a free name for the old file during a repair.
constexpr int kMaxFreeNameTries = 10000;
constexpr int32_t kFilesOnly = 495;

const char* const kCrLf = "\r\n";

// A name that may become one disk or container entry of its own.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.size() <= static_cast<size_t>(L::kMaxNameLength) &&
         name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// Attribute filter: taken when none of the entry's hidden, system, volume
// and folder bits is missing from attr.
bool PassesFilter(int32_t entryAttr, int32_t attr) {
  return (entryAttr & 0x1E & ~attr) == 0;
}

// The container path split into its folder (with a trailing "\", or empty
// for the current folder) and its mask ("*.*" when empty).
void SplitContainerMask(const std::string& path, std::string& folder, std::string& mask) {
  size_t sep = std::string::npos;
  for (size_t i = path.size(); i-- > 0;)
    if (IsPathSeparator(path[i])) {
      sep = i;
      break;
    }
  if (sep == std::string::npos) {
    folder.clear();
    mask = path;
  } else {
    folder = path.substr(0, sep + 1);
    mask = path.substr(sep + 1);
  }
  if (mask.empty()) mask = "*.*";
}

std::string ToDiskSub(const std::string& sub) {
  std::string out = sub;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool IsLink(const std::string& ansiPath) {
  struct stat st;
  return ::lstat(OsPath(ansiPath).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool LinkOrFileExists(const std::string& ansiPath) {
  struct stat st;
  return ::lstat(OsPath(ansiPath).c_str(), &st) == 0;
}

std::string MessageOf(const std::exception& e) {
  return platform::WideToAnsi(platform::ExceptionMessage(e));
}

}  // namespace

// ---------------------------------------------------------------- password and question

bool TContainerFileSystem::ChangeEncryption(const std::string& newPassword, const std::string& newQuestion,
                                            const std::string& newAnswer) {
  if (FReadOnly) return false;
  if (newPassword != FPassword) {
    std::string log;
    return InternalRepair(log, false, true, newPassword, newQuestion, newAnswer);
  }
  FCancel = false;
  Progress(0);
  TContainerFileHeader& h = PFMHandle->FHeader;
  TPasswordHeaderBytes header{};
  if (FPassword.empty()) {
    // Without a password the question is kept as it is written.
    if (newQuestion.size() > PH::kMaxQuestion) CFSRaise("Question length should be shorter then 100");
    std::memcpy(header.data() + PH::kQuestionOffset, newQuestion.data(), newQuestion.size());
  } else {
    // A new block would draw a new key, and the pages are enciphered with
    // the old one: the old key stays, the question and answer are new.
    CFSMakePasswordHeader(header, FPassword, newQuestion, newAnswer);
    std::memcpy(header.data() + PH::kKeyOffset, h.PasswordHeader.data() + PH::kKeyOffset, PH::kKeySize);
    std::memcpy(header.data() + PH::kKeyCRCOffset, h.PasswordHeader.data() + PH::kKeyCRCOffset, 4);
  }
  h.PasswordHeader = header;
  PFMHandle->SaveSFHeader();
  if (h.EncMethod != 0) CFSCheckPassword(h.PasswordHeader, FPassword, PFMHandle->FKey);
  Progress(100);
  return true;
}

bool TContainerFileSystem::ChangeFilesEncryption(const std::string& fileMask, const std::string& oldPassword,
                                                 const std::string& newPassword, const std::string& newQuestion,
                                                 const std::string& newAnswer) {
  if (FReadOnly) return false;
  std::string folder, mask;
  SplitContainerMask(fileMask, folder, mask);
  std::vector<std::string> names;
  TSearchRec f;
  for (int32_t r = FindFirst(fileMask, kFilesOnly, f); r == 0; r = FindNext(f))
    if (!(f.Attr & faDirectory)) names.push_back(folder + f.Name);
  FindClose(f);
  bool changed = false;
  for (const std::string& name : names) {
    std::string pw = oldPassword;
    bool skip = false;
    for (int tries = 0; tries < kMaxPasswordPrompts && !skip && !IsPasswordValid(name, pw); ++tries)
      AskPassword(name, pw, skip);
    if (skip || !IsPasswordValid(name, pw)) continue;
    TCFSFileStream stream(this, name, 2, pw, "", "", cfsNone);
    stream.ChangeEncryption(newPassword, newQuestion, newAnswer);
    changed = true;
  }
  return changed;
}

// ---------------------------------------------------------------- repair

bool TContainerFileSystem::Repair(std::string& log, bool deleteCorruptedFiles) {
  if (FReadOnly) return false;
  return InternalRepair(log, deleteCorruptedFiles, false, "", "", "");
}

bool TContainerFileSystem::ReadStoredPage(int32_t itemNo, int32_t pageIndex, TFFPage& page, bool catchErrors) {
  FLastError = 0;
  TDirectoryElement entry = FDirEntry(itemNo);
  TIntegerArray pages;
  try {
    UFMHandle->GetPages(entry, int64_t{pageIndex} * PFMHandle->PageDataSize(), 1, false, pages);
  } catch (const platform::Exception&) {
    if (!catchErrors) throw;
    FLastError = kErrPagesUnreadable;
    return false;
  }
  if (pages.ItemCount() == 0) {
    FLastError = kErrPagesNotFound;
    return false;
  }
  return ReadDataPage(pages[0], page, DataEncType(entry), nullptr);
}

bool TContainerFileSystem::WriteStoredPage(TDirectoryElement& entry, int32_t pageIndex, TFFPage& page, int32_t count,
                                           uint8_t encType, bool encipher, const std::string& key) {
  FLastError = 0;
  const int32_t d = PFMHandle->PageDataSize();
  const int64_t offset = int64_t{pageIndex} * d;
  TIntegerArray pages;
  if (!UFMHandle->GetPages(entry, offset, count, true, pages) || pages.ItemCount() == 0) {
    FLastError = UFMHandle->FLastError != 0 ? UFMHandle->FLastError : kErrNoSpace;
    return false;
  }
  entry.FileSize = std::max(entry.FileSize, offset + count);
  if (encipher) return WriteDataPage(pages[0], page, encType, key);
  // As stored: the data go out unchanged, then the header takes the
  // enciphering method they were stored with.
  if (!WriteDataPage(pages[0], page, L::kEncNone, "")) return false;
  page.PageHeader.EncType = encType;
  if (!PFMHandle->WritePage(page, pages[0], 0, "")) {
    FLastError = PFMHandle->FLastError;
    return false;
  }
  return true;
}

bool TContainerFileSystem::RepairInto(TContainerFileSystem& target, std::string& log, bool deleteCorruptedFiles,
                                      bool changeEncryption, const std::string& newPassword) {
  const int32_t d = PFMHandle->PageDataSize();
  const int32_t count = DMHandle->ItemCount();
  FProgressMax = count;
  FProgress = 0;
  TFFPage page;
  PFMHandle->AllocPageBuffer(page);
  for (int32_t s = 0; s < count; ++s) {
    Progress(FProgressMax > 0 ? FProgress / FProgressMax * 100.0 : 0);
    if (FCancel) {
      log += std::string("RepairFile cancelled. Original file restored.") + kCrLf;
      return false;
    }
    FProgress = s + 1;
    const TDirectoryElement old = FDirEntry(s);
    if (old.IsDeleted) continue;
    const std::string path = DMHandle->GetFullFilePath(s);
    auto makeFolder = [&](const std::string& folder, int32_t number) {
      try {
        target.ForceDirectories(folder);
      } catch (const platform::Exception& e) {
        log += "Directory #" + std::to_string(number) + ": " + CFSQuoted(folder) + " deleted. Error: " + kCrLf +
               MessageOf(e) + kCrLf;
        return false;
      }
      if (!target.DirectoryExists(folder)) {
        log += "Directory " + CFSQuoted(folder) + " deleted. " + kCrLf;
        return false;
      }
      return true;
    };
    if (old.IsFolder) {
      if (makeFolder(path, s)) {
        const int32_t item = target.DMHandle->FindByName(path);
        TDirectoryElement folder = target.FDirEntry(item);
        folder.Attributes = old.Attributes;
        folder.CreationTime = old.CreationTime;
        folder.LastModifiedTime = old.LastModifiedTime;
        folder.LastAccessTime = old.LastAccessTime;
        target.DMHandle->WriteItem(item, folder);
      }
      continue;
    }
    const std::string parent = old.ParentID >= 0 ? DMHandle->GetFullFilePath(old.ParentID) : std::string("\\");
    if (!makeFolder(parent, old.ParentID)) continue;
    const int32_t item = target.FileCreate(path, "", "", "");
    if (item < 0) {
      log += "File " + CFSQuoted(path) + " deleted. " + kCrLf;
      continue;
    }
    TDirectoryElement fresh = target.FDirEntry(item);
    fresh.PasswordHeader = old.PasswordHeader;
    fresh.EncMethod = old.EncMethod;
    fresh.Attributes = old.Attributes;
    fresh.CreationTime = old.CreationTime;
    fresh.LastModifiedTime = old.LastModifiedTime;
    fresh.LastAccessTime = old.LastAccessTime;
    // Pages enciphered with the container key are deciphered only when that
    // key changes; a file's own key is never known here.
    const bool recode = changeEncryption && old.EncMethod == 0;
    int64_t pagesInFile = L::PagesForSize(old.FileSize, d);
    bool dropped = false;
    // A size the container cannot hold is damage: such a file keeps at most
    // as many pages as the container has.
    if (pagesInFile > PFMHandle->FHeader.TOTALPageCount) {
      if (deleteCorruptedFiles) {
        log += "File " + CFSQuoted(path) + " deleted. " + kCrLf;
        dropped = true;
      }
      pagesInFile = PFMHandle->FHeader.TOTALPageCount;
    }
    for (int64_t i = 0; !dropped && i < pagesInFile; ++i) {
      const auto bytes = static_cast<int32_t>(i + 1 < pagesInFile || old.FileSize % d == 0 ? d : old.FileSize % d);
      std::fill(page.Buffer.begin(), page.Buffer.end(), 0);
      bool ok = ReadStoredPage(s, static_cast<int32_t>(i), page, deleteCorruptedFiles);
      if (ok && recode && Encrypted() && page.PageHeader.EncType == L::kEncRijndael &&
          !PFMHandle->DecodeBuffer(page.pData, d, L::kEncRijndael, PFMHandle->FKey)) {
        FLastError = kErrPageDecipher;
        ok = false;
      }
      if (!ok) {
        if (deleteCorruptedFiles) {
          log += "File " + CFSQuoted(path) + " deleted. " + kCrLf;
          dropped = true;
          break;
        }
        // Kept without the page: it reads as zeros.
        std::fill(page.Buffer.begin(), page.Buffer.end(), 0);
        page.PageHeader.EncType = L::kEncNone;
      }
      // As stored, unless the container key changes: then under the new key.
      const bool encipher = ok && recode && !newPassword.empty();
      const uint8_t encType = encipher ? L::kEncRijndael : ok && recode ? L::kEncNone : page.PageHeader.EncType;
      const std::string& key = target.PFMHandle->FKey;
      if (!target.WriteStoredPage(fresh, static_cast<int32_t>(i), page, bytes, encType, encipher, key)) {
        target.DiskFull();
        CFSRaise("Not enough space");
      }
    }
    FLastError = 0;
    if (dropped) {
      target.DMHandle->WriteItem(item, fresh);
      target.DeleteFile(path);
      continue;
    }
    target.DMHandle->WriteItem(item, fresh);
    if (deleteCorruptedFiles && fresh.FileSize != old.FileSize) CFSRaise("");
  }
  return true;
}

bool TContainerFileSystem::InternalRepair(std::string& log, bool deleteCorruptedFiles, bool changeEncryption,
                                          const std::string& newPassword, const std::string& newQuestion,
                                          const std::string& newAnswer) {
  const std::string keepDir = GetCurrentDir();
  log.clear();
  FCancel = false;
  if (FInMemory || FReadOnly) return false;
  const int64_t free = PFMHandle->DiskFree();
  if (free > 0 && free < DiskSize()) {
    log = "Not enough space.";
    DiskFull();
    return false;
  }
  FLastError = 0;
  const std::string newName = FFileName + "_new";
  const TContainerFileHeader& oldHeader = PFMHandle->FHeader;
  const int32_t oldMin = MinPageSize();
  if (oldHeader.PageSize < oldMin) SetMinPageSize(oldHeader.PageSize);
  std::unique_ptr<TContainerFileSystem> rebuilt;
  {
    platform::TOnFailure onFailure([&] { SetMinPageSize(oldMin); });
    rebuilt = std::make_unique<TContainerFileSystem>(
        newName, kModeCreate, false, changeEncryption ? newPassword : FPassword, changeEncryption ? newQuestion : "",
        changeEncryption ? newAnswer : "", DefaultCompressionLevel(), oldHeader.PageSize, oldHeader.ExtentPageCount,
        -1);
  }
  SetMinPageSize(oldMin);
  if (!changeEncryption) {
    // The pages are copied as stored, so the new file takes the old key.
    TPageFileManager& np = *rebuilt->PFMHandle;
    np.FHeader.PasswordHeader = oldHeader.PasswordHeader;
    np.FHeader.EncMethod = oldHeader.EncMethod;
    np.FKey = PFMHandle->FKey;
    rebuilt->FPassword = FPassword;
  }
  auto discard = [&] {
    rebuilt->PFMHandle->CloseHostFile();
    rebuilt->PFMHandle->DeleteFile();
    rebuilt.reset();
  };
  rebuilt->PFMHandle->SaveSFHeader();
  bool finished = false;
  try {
    finished = RepairInto(*rebuilt, log, deleteCorruptedFiles, changeEncryption, newPassword);
  } catch (const std::bad_alloc&) {
    FLastError = kErrNoBuffer;
    discard();
    return false;
  } catch (const platform::Exception& e) {
    log += std::string("Critical error occured. Original file restored.") + kCrLf + MessageOf(e);
    discard();
    return false;
  }
  if (!finished) {
    discard();
    return false;
  }
  rebuilt->PFMHandle->FlushFileBuffers();
  rebuilt->PFMHandle->CloseHostFile();
  PFMHandle->CloseHostFile();
  std::string oldCopy;
  for (int i = 0; i < kMaxFreeNameTries && oldCopy.empty(); ++i)
    if (!LinkOrFileExists(FFileName + std::to_string(i))) oldCopy = FFileName + std::to_string(i);
  // With no free name, or when the old file will not move, the rebuilt
  // file goes and the old container stays as it was.
  if (oldCopy.empty() || !PFMHandle->RenameFile(oldCopy)) {
    log += std::string("Critical error occured. Original file restored.") + kCrLf +
           "The container file could not be renamed.";
    discard();
    PFMHandle->ReopenHostFile();
    return false;
  }
  if (!rebuilt->PFMHandle->RenameFile(FFileName)) {
    PFMHandle->RenameFile(FFileName);
    PFMHandle->ReopenHostFile();
    rebuilt->PFMHandle->DeleteFile();
    rebuilt.reset();
    FLastError = kErrRenameRebuilt;
    return false;
  }
  PFMHandle->DeleteFile();
  rebuilt.reset();
  FreeManagers();
  if (changeEncryption) FPassword = newPassword;
  PFMHandle = std::make_unique<TPageFileManager>(FFileName, 2, FPassword, "", "", false, 4096, 8, -1);
  MakeManagers();
  Progress(100);
  SetCurrentDir(keepDir);
  return true;
}

// ---------------------------------------------------------------- import

void TContainerFileSystem::ImportEntry(const TransferEntry& e, const std::string& diskFolder, TCFSOverwriteMode mode,
                                       bool encrypt) {
  if (!e.sub.empty()) ForceDirectories(e.sub.substr(0, e.sub.size() - 1));
  if (e.name.empty()) return;
  const std::string target = e.sub + e.name;
  const std::string diskPath = diskFolder + ToDiskSub(e.sub) + e.name;
  if (FileExists(target)) {
    if (mode == omNever) return;
    if (mode == omPrompt && !AskOverwrite(target, diskPath)) return;
  }
  FCurrentFileName = target;
  std::string pw;
  if (encrypt) {
    bool skip = false;
    AskPassword(diskPath, pw, skip);
    if (skip) pw.clear();
  }
  {
    TCFSFileStream stream(this, target, kModeCreate, pw, "", "", cfsNone);
    stream.OnProgress = [this](void*, double p) {
      if (OnFileProgress) OnFileProgress(this, p, FCurrentFileName);
    };
    stream.LoadFromFile(diskPath);
  }
  FileSetAttr(target, std::max(e.attr, 0));
  uint64_t time = 0;
  if (DiskFileGetTime(diskPath, time)) {
    const int32_t h = FileOpen(target, 2, pw, "", "");
    if (h >= 0) {
      FileSetDate(h, FileTimeToDosLocal(time));
      FileClose(h);
    }
  }
}

bool TContainerFileSystem::EnterDestination(const std::string& destPath, const std::string& keep) {
  if (destPath.empty()) return true;
  ForceDirectories(destPath);
  if (SetCurrentDir(destPath)) return true;
  SetCurrentDir(keep);
  return false;
}

int32_t TContainerFileSystem::ImportFiles(const std::string& sourcePath, const std::string& destPath, int32_t attr,
                                          bool recursive, TCFSOverwriteMode overwriteMode, bool encryptFiles) {
  if (FReadOnly) return 0;
  const std::string keep = GetCurrentDir();
  if (!EnterDestination(destPath, keep)) return 0;
  FCancel = false;
  FProgress = 0;
  Progress(0);
  std::string mask = ExtractFileName(sourcePath);
  if (mask.empty()) mask = "*.*";
  const std::string folder = ExtractFilePath(sourcePath);
  int32_t result = 0;
  if (folder.empty() || DiskDirectoryExists(folder)) {
    std::vector<TransferEntry> list;
    std::set<std::string> seen;
    auto collect = [&](auto&& self, const std::string& sub, int depth) -> void {
      std::vector<TDiskDirEntry> entries;
      std::string id;
      // A folder seen before (through a link) is not walked again.
      if (depth > kMaxFolderDepth || !DiskListFolder(folder + ToDiskSub(sub), entries, id) || !seen.insert(id).second)
        return;
      for (const TDiskDirEntry& d : entries) {
        if (!IsPlainName(d.name) || !PassesFilter(d.attr, attr)) continue;
        if (!MaskMatch(d.name, mask, true)) continue;
        if (d.isFolder) {
          if (!recursive) continue;
          list.push_back({"", sub + d.name + "\\", d.attr});
          self(self, sub + d.name + "\\", depth + 1);
        } else {
          list.push_back({d.name, sub, d.attr});
        }
      }
    };
    collect(collect, "", 0);
    FProgressMax = static_cast<double>(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      result = static_cast<int32_t>(i + 1);
      try {
        ImportEntry(list[i], folder, overwriteMode, encryptFiles);
      } catch (const std::exception&) {
        FCancel = true;
      }
      FProgress = static_cast<double>(i + 1);
      Progress(static_cast<int>(FProgress / FProgressMax * 100.0));
      if (FCancel) break;
    }
  }
  Progress(100);
  if (!destPath.empty()) SetCurrentDir(keep);
  return result;
}

int32_t TContainerFileSystem::ImportFolder(const std::string& sourcePath, const std::string& destPath, bool recursive,
                                           TCFSOverwriteMode overwriteMode, bool encryptFiles) {
  if (FReadOnly || !DiskDirectoryExists(sourcePath)) return 0;
  const std::string keep = GetCurrentDir();
  if (!EnterDestination(destPath, keep)) return 0;
  const std::string name = ExtractFileName(ExcludeTrailingPathDelimiter(sourcePath));
  int32_t result = 0;
  if (IsPlainName(name) && (DirectoryExists(name) || CreateDir(name)) && SetCurrentDir(name))
    result = ImportFiles(IncludeTrailingPathDelimiter(sourcePath) + "*.*", "", faAnyFile, recursive, overwriteMode,
                         encryptFiles);
  SetCurrentDir(keep);
  return result;
}

// ---------------------------------------------------------------- export

void TContainerFileSystem::ExportEntry(const TransferEntry& e, const std::string& containerFolder,
                                       const std::string& diskBase, TCFSOverwriteMode mode) {
  const std::string sub = ToDiskSub(e.sub);
  // Every folder on the way is made here and must not lead elsewhere.
  std::string walked = diskBase;
  for (size_t start = 0; start < sub.size();) {
    const size_t slash = sub.find('/', start);
    walked += sub.substr(start, slash - start + 1);
    if (IsLink(ExcludeTrailingPathDelimiter(walked)))
      CFSRaise("Error in TContainerFileSystem.ExportFiles - folder '" + walked + "' is a link.");
    if (!DiskForceDirectories(walked))
      CFSRaise("Error in TContainerFileSystem.ExportFiles - folder '" + walked + "' cannot be created.");
    start = slash + 1;
  }
  if (e.name.empty()) return;
  const std::string target = diskBase + sub + e.name;
  const std::string source = containerFolder + e.sub + e.name;
  if (LinkOrFileExists(target)) {
    if (mode == omNever) return;
    if (mode == omPrompt && !AskOverwrite(target, source)) return;
    // A link is removed, never followed.
    if (!IsLink(target)) DiskFileSetAttr(target, 0);
    DiskDeleteFile(target);
  }
  FCurrentFileName = source;
  TCFSFileStream stream(this, source, 0, FPassword, "", "", cfsNone);
  stream.OnProgress = [this](void*, double p) {
    if (OnFileProgress) OnFileProgress(this, p, FCurrentFileName);
  };
  if (LinkOrFileExists(target)) {
    DiskDeleteFile(target);
    if (LinkOrFileExists(target))
      CFSRaise("Error in TContainerFileSystem.ExportFiles - file '" + target + "' cannot be overwritten.");
  }
  stream.SaveToFile(target);
  const int32_t item = DMHandle->FindByName(source);
  if (item >= 0) {
    const TDirectoryElement entry = FDirEntry(item);
    DiskFileSetTime(target, entry.LastModifiedTime);
    DiskFileSetAttr(target, static_cast<int32_t>(entry.Attributes));
  }
}

int32_t TContainerFileSystem::ExportFiles(const std::string& sourcePath, const std::string& destPath, int32_t attr,
                                          bool recursive, TCFSOverwriteMode overwriteMode) {
  // Target paths are built from destPath; the process's current folder is
  // never changed.
  std::string base;
  if (!destPath.empty()) {
    if (!DiskForceDirectories(destPath)) return 0;
    base = IncludeTrailingPathDelimiter(destPath);
  }
  FCancel = false;
  FProgress = 0;
  Progress(0);
  std::string folder, mask;
  SplitContainerMask(sourcePath, folder, mask);
  if (!folder.empty() && !DirectoryExists(folder)) {
    Progress(100);
    return 0;
  }
  std::vector<TransferEntry> list;
  int32_t found = 0;
  auto collect = [&](auto&& self, const std::string& sub, int depth) -> void {
    if (depth > kMaxFolderDepth) return;
    std::vector<TSearchRec> hits;
    TSearchRec f;
    for (int32_t r = FindFirst(folder + sub + mask, attr, f); r == 0; r = FindNext(f)) hits.push_back(f);
    FindClose(f);
    for (const TSearchRec& hit : hits) {
      // Damaged entries may hold names no disk file may have.
      if (!IsPlainName(hit.Name)) continue;
      if (hit.Attr & faDirectory) {
        if (!recursive) continue;
        list.push_back({"", sub + hit.Name + "\\", hit.Attr});
        self(self, sub + hit.Name + "\\", depth + 1);
      } else if (PassesFilter(hit.Attr, attr) && MaskMatch(hit.Name, mask, true)) {
        ++found;
        list.push_back({hit.Name, sub, hit.Attr});
      }
    }
  };
  collect(collect, "", 0);
  FProgressMax = static_cast<double>(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    ExportEntry(list[i], folder, base, overwriteMode);
    FProgress = static_cast<double>(i + 1);
    Progress(static_cast<int>(FProgress / FProgressMax * 100.0));
    if (FCancel) break;
  }
  Progress(100);
  return found;
}

int32_t TContainerFileSystem::ExportFolder(const std::string& sourcePath, const std::string& destPath, bool recursive,
                                           TCFSOverwriteMode overwriteMode) {
  if (!DirectoryExists(sourcePath)) return 0;
  std::string base;
  if (!destPath.empty()) {
    if (!DiskForceDirectories(destPath)) return 0;
    base = IncludeTrailingPathDelimiter(destPath);
  }
  std::string trimmed = sourcePath;
  while (!trimmed.empty() && IsPathSeparator(trimmed.back())) trimmed.pop_back();
  std::string folder, name;
  SplitContainerMask(trimmed, folder, name);
  if (trimmed.empty()) name.clear();
  std::string into = base;
  if (!name.empty()) {
    if (!IsPlainName(name)) return 0;
    into = base + name;
    if (!DiskDirectoryExists(into) && !DiskForceDirectories(into)) return 0;
  }
  if (into.empty()) into = ".";
  return ExportFiles(trimmed + "\\*.*", into, faAnyFile, recursive, overwriteMode);
}

// ---------------------------------------------------------------- bulk delete

int32_t TContainerFileSystem::DeleteFilesIn(const std::string& path, int32_t attr, bool recursive, int depth) {
  std::string trimmed = path;
  if (!trimmed.empty() && trimmed.back() == '\\') trimmed.pop_back();
  std::string folder, mask;
  SplitContainerMask(trimmed, folder, mask);
  std::vector<TSearchRec> hits;
  TSearchRec f;
  for (int32_t r = FindFirst(folder + mask, attr, f); r == 0; r = FindNext(f)) hits.push_back(f);
  FindClose(f);
  int32_t count = 0;
  for (const TSearchRec& hit : hits) {
    if (hit.Attr & faDirectory) {
      if (recursive && depth < kMaxFolderDepth)
        count += DeleteFilesIn(folder + hit.Name + "\\*.*", attr, true, depth + 1);
      if (!RemoveDir(folder + hit.Name))
        CFSRaise("TContainerFileSystem.DeleteFiles - could not delete directory '" + folder + hit.Name + "'");
    } else if (PassesFilter(hit.Attr, attr) && MaskMatch(hit.Name, mask, true)) {
      ++count;
      DeleteFile(folder + hit.Name);
    }
  }
  return count;
}

int32_t TContainerFileSystem::DeleteFiles(const std::string& path, int32_t attr, bool recursive) {
  return DeleteFilesIn(path, attr, recursive, 0);
}

int32_t TContainerFileSystem::DeleteFolder(const std::string& dir) {
  if (!DirectoryExists(dir)) return 0;
  const std::string keep = GetCurrentDir();
  if (IsFolderEmpty(dir)) {
    RemoveDir(dir);
    return 0;
  }
  const bool sep = !dir.empty() && IsPathSeparator(dir.back());
  const int32_t count = DeleteFiles((sep ? dir : dir + "\\") + "*.*", faAnyFile, true);
  RemoveDir(dir);
  SetCurrentDir(keep);
  return count;
}

}  // namespace cfs

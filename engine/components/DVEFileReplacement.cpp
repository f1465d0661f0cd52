#include "engine/components/DVEFileReplacement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "engine/foundation/DVECrypto.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/storage/DVEJournal.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

constexpr char kOwnerSuffix[] = "-owner";
constexpr int32_t kCannotCreateFile = 10104;

void RemoveIfThere(platform::TFileSystem& fs, const std::string& path) {
  if (platform::FileExists(path)) fs.Delete(path);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Every file of the folder whose name begins with base but the owner file:
// the replacement file, its journal, what its creation left ("-creating"
// and its journal) and journals kept aside.
void RemoveGroup(platform::TFileSystem& fs, const std::string& folder, const std::string& base) {
  const std::string owner = base + kOwnerSuffix;
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(base) && name != owner) names.push_back(name);
  }
  for (const std::string& name : names) fs.Delete(folder + name);
}

}  // namespace

std::string DVEReplacementPrefix(const std::string& targetPath) {
  const size_t slash = targetPath.find_last_of('/');
  const std::string name = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
  const uint32_t tag = DVECalcBufferCRC32(0, name.data(), static_cast<int32_t>(name.size()));
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", tag);
  return std::string(kDVETemporaryFilePrefix) + hex + "-";
}

void DVERemoveDeadReplacements(const std::string& targetPath) noexcept {
  try {
    platform::TFileSystem& fs = platform::ActiveFileSystem();
    const std::string folder = FolderOf(targetPath);
    const std::string prefix = DVEReplacementPrefix(targetPath);
    // The replacements by their names up to ".tmp".
    std::set<std::string> bases;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with(prefix)) continue;
      const size_t end = name.find(".tmp", prefix.size());
      if (end != std::string::npos) bases.insert(name.substr(0, end + 4));
    }
    for (const std::string& base : bases) {
      const std::string owner = folder + base + kOwnerSuffix;
      std::unique_ptr<platform::TFile> held;
      if (platform::FileExists(owner)) {
        // Locked: its replacement is at work.
        held = fs.OpenExisting(owner, false, platform::TFileShare::None);
        if (!held) continue;
      }
      RemoveGroup(fs, folder, base);
      if (held) fs.Delete(owner);
    }
  } catch (...) {
    // Clean-up before an open must not stop the open; what is left goes at a
    // later one.
  }
}

std::u16string DVEFolderOfFile(std::u16string_view path) {
  const size_t slash = path.find_last_of(u'/');
  if (slash == std::u16string_view::npos) return u"./";
  return std::u16string(path.substr(0, slash + 1));
}

TDVEReplacementFile::TDVEReplacementFile(std::string targetPath) : FTargetPath(std::move(targetPath)) {
  DVERemoveDeadReplacements(FTargetPath);
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  const std::string pattern = FolderOf(FTargetPath) + DVEReplacementPrefix(FTargetPath) + "XXXXXX.tmp";
  // An owner file found unlocked for the moment between its making and its
  // locking may be taken by another's removal: the name is given up then.
  for (int attempt = 0; attempt < 10 && !FOwner; ++attempt) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) break;
    ::close(fd);
    FPath = name.data();
    FOwner = fs.CreateAlways(FPath + kOwnerSuffix, platform::TFileShare::None);
    if (!FOwner) RemoveIfThere(fs, FPath);
  }
  if (!FOwner)
    throw EDVEException(kCannotCreateFile, u"Cannot create file. FileName = %s", {platform::Utf8ToUtf16(pattern)});
  // Its commits need no syncs: the whole file is synced before it replaces
  // the target.
  DVEMarkCommitsUnsynced(FPath, true);
}

TDVEReplacementFile::~TDVEReplacementFile() {
  DVEMarkCommitsUnsynced(FPath, false);
  Discard();
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  RemoveIfThere(fs, FPath + kOwnerSuffix);
  FOwner.reset();
}

std::u16string TDVEReplacementFile::WidePath() const {
  return platform::Utf8ToUtf16(FPath);
}

void TDVEReplacementFile::Discard() noexcept {
  if (FGone) return;
  FGone = true;
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  // What cannot be removed stays behind under its temporary "DVE" name,
  // harmless to the target, until a later open or compact of the target.
  RemoveIfThere(fs, FPath);
  RemoveIfThere(fs, TDVEJournal::PathOf(FPath));
}

void TDVEReplacementFile::ReplaceTarget(TDVEFileStream* written) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  // On disk before its name moves: a stream that wrote it flushes, a file
  // written by a database (whose commits did not sync) is synced whole.
  bool synced = false;
  if (written != nullptr) {
    synced = platform::FileFlush(written->Handle());
  } else if (const std::unique_ptr<platform::TFile> file =
                 fs.OpenExisting(FPath, true, platform::TFileShare::ReadWrite)) {
    synced = file->Sync();
  }
  if (!synced) {
    const uint32_t error = platform::FileLastError();
    Discard();
    throw EDVEException(kDVEFlushReplacementErrorCode, u"Error - cannot write file '%s' to disk: %s",
                        {platform::Utf8ToUtf16(FPath), platform::SystemErrorMessage(error)});
  }
  // The new file is made private (0600); it takes the rights of the one it
  // replaces. A file whose rights cannot be read or set keeps its own.
  struct stat target {};
  if (::stat(FTargetPath.c_str(), &target) == 0) ::chmod(FPath.c_str(), target.st_mode & 07777);
  if (!fs.Rename(FPath, FTargetPath)) {
    const uint32_t error = platform::FileLastError();
    Discard();
    throw EDVEException(
        kDVEReplaceFileErrorCode, u"Error - cannot replace file '%s' with '%s': %s",
        {platform::Utf8ToUtf16(FTargetPath), platform::Utf8ToUtf16(FPath), platform::SystemErrorMessage(error)});
  }
  FGone = true;
  // The rename is done; a folder that cannot be synced leaves it to the
  // system's own write-back, which is no reason to undo it.
  fs.SyncFolder(FTargetPath);
  // Journals of the replaced file and of the new one's sessions: both were
  // invalidated (checked by the caller) and belong to no file now.
  RemoveIfThere(fs, TDVEJournal::PathOf(FTargetPath));
  RemoveIfThere(fs, TDVEJournal::PathOf(FPath));
}

}  // namespace dve

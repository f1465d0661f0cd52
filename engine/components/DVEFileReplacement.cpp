#include "engine/components/DVEFileReplacement.h"

#include <sys/stat.h>

#include <utility>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/storage/DVEJournal.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

void RemoveIfThere(platform::TFileSystem& fs, const std::string& path) {
  if (platform::FileExists(path)) fs.Delete(path);
}

}  // namespace

std::u16string DVEFolderOfFile(std::u16string_view path) {
  const size_t slash = path.find_last_of(u'/');
  if (slash == std::u16string_view::npos) return u"./";
  return std::u16string(path.substr(0, slash + 1));
}

TDVEReplacementFile::TDVEReplacementFile(std::string targetPath) : FTargetPath(std::move(targetPath)) {
  std::u16string name;
  DVEGetTemporaryFileName(name, DVEFolderOfFile(platform::Utf8ToUtf16(FTargetPath)));
  FPath = platform::Utf16ToUtf8(name);
}

TDVEReplacementFile::~TDVEReplacementFile() {
  Discard();
}

std::u16string TDVEReplacementFile::WidePath() const {
  return platform::Utf8ToUtf16(FPath);
}

void TDVEReplacementFile::Discard() noexcept {
  if (FGone) return;
  FGone = true;
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  // What cannot be removed stays behind under its temporary "DVE" name,
  // harmless to the target.
  RemoveIfThere(fs, FPath);
  RemoveIfThere(fs, TDVEJournal::PathOf(FPath));
}

void TDVEReplacementFile::ReplaceTarget(TDVEFileStream* written) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  if (written != nullptr && !platform::FileFlush(written->Handle())) {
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

// A file made to take another file's place whole (a rebuilt database, a
// restored database, a new backup): it lies beside its target, in the same
// folder and so on the same file system, and is moved over the target with
// one atomic rename only when it is complete; until then, and on every
// failure, it is removed and the target stays as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/FileSystem.h"

namespace dve {

// A finished file could not be moved over its target, or not be made
// durable first (the target is left as it was, the finished file removed).
inline constexpr int32_t kDVEReplaceFileErrorCode = 50047;
inline constexpr int32_t kDVEFlushReplacementErrorCode = 50048;

class TDVEFileStream;

// The folder of a file's path with its trailing slash; "./" for a bare
// name.
std::u16string DVEFolderOfFile(std::u16string_view path);

// The files a replacement of targetPath left when its process died (a
// compact, repair or restore killed part-way): each replacement file is
// named for its target (DVEReplacementPrefix) and holds a lock on its
// owner file ("-owner" after its name) while it lives, so that only those
// whose owner is gone or unlocked are removed, with the journals and the
// files their creation left. Best effort: what cannot be removed stays.
void DVERemoveDeadReplacements(const std::string& targetPath) noexcept;
// "DVE", eight hex digits of the CRC-32 of the target's file name and "-":
// how the replacement files of that target begin.
std::string DVEReplacementPrefix(const std::string& targetPath);

class TDVEReplacementFile {
 public:
  // Makes a new, empty file named DVEReplacementPrefix(targetPath), six
  // random characters and ".tmp" in the folder of targetPath (system paths,
  // UTF-8), and its owner file, locked while this object lives; first
  // removes what dead replacements of the target left. Raises 10104 when it
  // cannot.
  explicit TDVEReplacementFile(std::string targetPath);
  // Removes the file, and a journal the engine left beside it, unless it
  // has replaced the target; then the owner file.
  ~TDVEReplacementFile();
  TDVEReplacementFile(const TDVEReplacementFile&) = delete;
  TDVEReplacementFile& operator=(const TDVEReplacementFile&) = delete;

  const std::string& Path() const { return FPath; }
  std::u16string WidePath() const;
  const std::string& TargetPath() const { return FTargetPath; }

  // Moves the file over the target in one rename through the active file
  // system and makes the move durable; the file takes the target's access
  // rights. written, when given, is the open stream that wrote the file: it
  // is flushed to disk first, else the file is synced: a database's
  // commits to it sync nothing (kDVEFlushReplacementErrorCode). The caller
  // has closed the file otherwise and holds whatever lock keeps others off
  // the target. A journal left at either name is invalid by then and is
  // removed. A refused rename raises kDVEReplaceFileErrorCode. Both
  // failures remove the file.
  void ReplaceTarget(TDVEFileStream* written = nullptr);
  // Removes the file now.
  void Discard() noexcept;

 private:
  std::string FTargetPath;
  std::string FPath;
  std::unique_ptr<platform::TFile> FOwner;  // its lock says the file is in use
  bool FGone = false;
};

// The target opened exclusively (flock), so that no other process has it
// open while it is replaced; nullptr when there is no file at path. A file
// that another process holds open raises inUse.
template <class InUse>
std::unique_ptr<platform::TFile> DVELockFileForReplacement(const std::string& path, InUse&& inUse) {
  if (!platform::FileExists(path)) return nullptr;
  std::unique_ptr<platform::TFile> lock =
      platform::ActiveFileSystem().OpenExisting(path, false, platform::TFileShare::None);
  if (!lock) throw inUse();
  return lock;
}

}  // namespace dve

// Replacing a file so that a crash at any moment leaves either the old or
// the new content whole: a temporary file in the same folder, fsync, rename
// over the target, fsync of the folder.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// A file written whole or not at all: the bytes go to a new temporary file
// (".<name>.<random>") in the folder, which Commit renames over name. A
// writer dropped without a successful Commit removes its temporary file,
// and name stays as it was.
class AtomicFileWriter {
 public:
  // folder is an open folder descriptor, not owned; it must outlive the
  // writer. The temporary file is made with mode (less the umask), never
  // through a link.
  AtomicFileWriter(int folder, std::string name, mode_t mode);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // False when the temporary file could not be made.
  bool IsOpen() const { return FFd >= 0; }
  bool Write(const char* data, size_t size);
  // The steps of Commit one by one, for a caller that wants to act between
  // them: the data reaches the disk and the file is closed; the rename; the
  // folder's entry reaches the disk (a folder that cannot be synced only
  // weakens durability, so it does not fail).
  bool Sync();
  bool Rename();
  void SyncFolder();
  // All three; false leaves name untouched.
  bool Commit();

 private:
  int FFolder;  // not owned
  std::string FName;
  std::string FTemp;
  int FFd = -1;
  bool FRenamed = false;
};

// Called before each step (1 open, 2.. one per written chunk, then fsync,
// rename, folder fsync); a test may end the process inside it.
using AtomicWriteHook = void (*)(int step);

// Writes bytes as path with the given mode; false on failure, with path
// untouched and the temporary file removed.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode, AtomicWriteHook hook = nullptr);

// The folder part of path ("." when it has none) and the last name.
std::string FolderOf(const std::string& path);
std::string BaseNameOf(const std::string& path);

}  // namespace platform

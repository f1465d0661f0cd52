// Replacing a file so that a crash at any moment leaves either the old or
// the new content whole: a temporary file in the same folder, fsync, rename
// over the target, fsync of the folder.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>

namespace platform {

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

// File work through the file seam that the databases use (so that a test
// can fail any write or sync, or crash): a copy made whole under a
// temporary name, synced and renamed into place; a rename made durable;
// the comparison of two files; sizes and the free space of a disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace dovra {

// A free name beside to for a file being made: ".<name>.<digits>", the
// form the recoveries look for.
std::string TemporaryBeside(const std::string& to);
// Copies from into to: a temporary file beside to, synced, renamed over
// to, the folder synced. False with to untouched (and no temporary file
// left) on any failure; the system's text in error.
bool CopyFileWhole(const std::string& from, const std::string& to, std::u16string* error = nullptr);
// Renames through the seam and syncs the folder.
bool RenameWhole(const std::string& from, const std::string& to);
// Deletes a database file and its journal (a journal left by a commit cut
// short would be refused by the next file made under that name).
void DeleteDatabaseFile(const std::string& path);
// Both files exist and hold the same bytes.
bool SameFileBytes(const std::string& a, const std::string& b);
// The size of a file, 0 when it is missing.
int64_t FileBytes(const std::string& path);

// The bytes free to the user on the file system of path, -1 when unknown;
// the answer of the probe a test sets while its scope lasts.
int64_t DiskFreeBytes(const std::string& path);
class TDiskFreeScope {
 public:
  explicit TDiskFreeScope(std::function<int64_t(const std::string&)> probe);
  ~TDiskFreeScope();
  TDiskFreeScope(const TDiskFreeScope&) = delete;
  TDiskFreeScope& operator=(const TDiskFreeScope&) = delete;
};

}  // namespace dovra

// Files and drives as the program tests them: a file counts as present
// only on a local disk, folders "on a fixed drive" begin with a drive of
// the drive list (here only "/"), and files are found by mask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The file-system type of a path as statfs reports it, or -1; a test
// installs a hook to fake a network file system.
using FileSystemTypeHook = int64_t (*)(const std::string& path);
void SetFileSystemTypeHook(FileSystemTypeHook hook);
int64_t FileSystemType(const std::string& path);
// NFS, SMB/CIFS, FUSE (sshfs and the like), 9P, AFS, Ceph and Coda.
bool IsNetworkFileSystem(int64_t type);
// The disk file systems a search of the whole drive enters: ext2 to ext4,
// XFS, Btrfs, FAT, exFAT, NTFS and F2FS (so never proc, sysfs, devtmpfs,
// tmpfs, a network or FUSE).
bool IsDiskFileSystem(int64_t type);

// my_widefile_exist: an absolute path to an existing regular file (links
// followed) on a file system that is not a network one; removable media
// count as local.
bool FileOnFixedDrive(const std::string& path);
// CheckDriveDir: the folder begins with one of DriveList()'s entries.
bool CheckDriveDir(const std::string& folder);
// The drive list: "/".
std::vector<std::string> DriveList();
// GetFileSize: -1 when missing, 0 for a folder, else the size.
int64_t GetFileSize(const std::string& path);

struct FoundFile {
  std::string name;      // the bare name
  double lastWrite = 0;  // local date-time (days since 1899-12-30)
};
// The files (not folders) directly in folder whose name matches mask
// ("*", "?", "[...]"), ignoring case, sorted by name.
std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& mask);

}  // namespace platform

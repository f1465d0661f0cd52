/*
 * Tells local files from network ones by the type number statfs reports for their file system, and
 * lists the files in a folder that match a mask. FileOnFixedDrive needs a regular file first, then
 * takes the number from FileSystemType, where a hook in gTypeHook replaces statfs, and looks it up
 * in the network table. Failures come back as plain values: -1, 0, false or an empty list.
 */
#include "platform/os/Drives.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <algorithm>
#include <ctime>

#include "platform/rtl/DateTime.h"

namespace platform {

namespace {

FileSystemTypeHook gTypeHook = nullptr;

constexpr int64_t kNetworkTypes[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE
    0x01021997,  // 9P
    0x5346414F,  // AFS
    0x00C36400,  // Ceph
    0x73757245,  // Coda
    0x564C,      // NCP
};

// Gives 0 when the time has no valid local date, and the date alone when only the time of day
// fails to encode.
double LocalDateTime(time_t t) {
  struct tm local {};
  if (!::localtime_r(&t, &local)) return 0;
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date)) return 0;
  // tm_sec can be 60 in a leap second, so 23:59:60 is encoded as 23:59:59.
  if (!TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec < 60 ? local.tm_sec : 59, 0, time)) return date;
  return ComposeDateTime(date, time);
}

}  // namespace

void SetFileSystemTypeHook(FileSystemTypeHook hook) {
  gTypeHook = hook;
}

int64_t FileSystemType(const std::string& path) {
  if (gTypeHook) return gTypeHook(path);
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return -1;
  // Going through uint32_t drops any sign extension: 0xFF534D42 in a signed 32-bit field would
  // otherwise turn negative and miss its table entry.
  return static_cast<int64_t>(static_cast<uint32_t>(fs.f_type));
}

bool IsNetworkFileSystem(int64_t type) {
  return std::find(std::begin(kNetworkTypes), std::end(kNetworkTypes), type) != std::end(kNetworkTypes);
}

constexpr int64_t kDiskTypes[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // XFS
    0x9123683E,  // Btrfs
    0x4D44,      // FAT
    0x2011BAB0,  // exFAT
    0x5346544E,  // NTFS
    0x7366746E,  // NTFS (ntfs3)
    0xF2F52010,  // F2FS
};

bool IsDiskFileSystem(int64_t type) {
  return std::find(std::begin(kDiskTypes), std::end(kDiskTypes), type) != std::end(kDiskTypes);
}

bool FileOnFixedDrive(const std::string& path) {
  // A drive letter names a root, so a relative name is no file on a drive;
  // devices, FIFOs and sockets are not the files the program keeps.
  struct stat st {};
  if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int64_t type = FileSystemType(path);
  // A type of -1 is in neither table, so without the first test an unknown file system would pass
  // as local.
  return type >= 0 && !IsNetworkFileSystem(type);
}

bool CheckDriveDir(const std::string& folder) {
  for (const auto& drive : DriveList())
    if (!folder.empty() && folder.compare(0, drive.size(), drive) == 0) return true;
  return false;
}

std::vector<std::string> DriveList() {
  return {"/"};
}

int64_t GetFileSize(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
  return S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
}

std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& mask) {
  std::vector<FoundFile> out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  std::string base = folder.ends_with('/') ? folder : folder + "/";
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // With FNM_PERIOD a leading dot must be matched by a dot in the mask: "*" skips ".profile",
    // ".*" finds it.
    if (::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) != 0) continue;
    struct stat st {};
    // stat follows links, so a dangling link, a link to a folder and a file deleted since readdir
    // are all left out.
    if (::stat((base + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    out.push_back({name, LocalDateTime(st.st_mtime)});
  }
  ::closedir(dir);
  // readdir promises no order; this one compares bytes, so "B.txt" comes before "a.txt".
  std::sort(out.begin(), out.end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return out;
}

}  // namespace platform

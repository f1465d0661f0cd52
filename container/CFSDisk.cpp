#include "container/CFSDisk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "container/CFSTime.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Streams.h"

namespace cfs {
namespace {

bool Stat(const std::string& ansiPath, struct stat& st) {
  return !ansiPath.empty() && ::stat(OsPath(ansiPath).c_str(), &st) == 0;
}

}  // namespace

std::string OsPath(const std::string& ansiPath) {
  return platform::Utf16ToUtf8(platform::AnsiToWide(ansiPath));
}

bool AnsiFromOs(const std::string& utf8, std::string& ansi) {
  const auto wide = platform::Utf8ToUtf16Strict(utf8);
  if (!wide) return false;
  const auto a = platform::WideToAnsiStrict(*wide);
  if (!a) return false;
  ansi = *a;
  return true;
}

std::string ExtractFilePath(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path : path + "/";
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
  std::string p = path;
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

bool DiskFileExists(const std::string& ansiPath) {
  struct stat st;
  return Stat(ansiPath, st) && !S_ISDIR(st.st_mode);
}

bool DiskDirectoryExists(const std::string& ansiPath) {
  struct stat st;
  return Stat(ansiPath, st) && S_ISDIR(st.st_mode);
}

bool DiskForceDirectories(const std::string& ansiPath) {
  const std::string path = ExcludeTrailingPathDelimiter(ansiPath);
  if (path.empty()) return false;
  if (DiskDirectoryExists(path)) return true;
  const auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !DiskForceDirectories(path.substr(0, slash))) return false;
  return ::mkdir(OsPath(path).c_str(), 0777) == 0 || DiskDirectoryExists(path);
}

bool DiskDeleteFile(const std::string& ansiPath) {
  return !ansiPath.empty() && platform::DeleteFile(OsPath(ansiPath));
}

bool DiskRenameFile(const std::string& oldPath, const std::string& newPath) {
  struct stat st;
  if (oldPath.empty() || newPath.empty() || ::lstat(OsPath(newPath).c_str(), &st) == 0) return false;
  return platform::FileRename(OsPath(oldPath), OsPath(newPath));
}

bool DiskCopyFile(const std::string& source, const std::string& target) {
  const int in = ::open(OsPath(source).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  const int out = ::open(OsPath(target).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    ::close(in);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    const int64_t n = platform::FileRead(in, buffer.data(), static_cast<int64_t>(buffer.size()));
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (platform::FileWrite(out, buffer.data(), n) != n) {
      ok = false;
      break;
    }
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  return ok;
}

std::unique_ptr<platform::TStream> DiskCreateStream(const std::string& ansiPath) {
  return std::make_unique<platform::TFileStream>(OsPath(ansiPath), platform::fmCreate);
}

std::unique_ptr<platform::TStream> DiskReadStream(const std::string& ansiPath) {
  return std::make_unique<platform::TFileStream>(OsPath(ansiPath), platform::fmOpenRead | platform::fmShareDenyWrite);
}

namespace {
std::atomic<TDiskFreeHook> gDiskFreeHook{nullptr};
}  // namespace

void SetDiskFreeHook(TDiskFreeHook hook) {
  gDiskFreeHook.store(hook);
}

int64_t DiskFreeSpace(const std::string& ansiPath) {
  if (TDiskFreeHook hook = gDiskFreeHook.load()) return hook(ansiPath);
  return platform::DiskFree(ansiPath.empty() ? std::string(".") : OsPath(ansiPath));
}

namespace {

// The volume's file-system name in the terms of the size table: FAT volumes
// as "FAT32", ISO 9660 as "CDFS", UDF as "FS_UDF", NTFS as "NTFS"; other
// file systems by a name of their own.
std::string FileSystemName(const std::string& ansiPath) {
  // A file not made yet is probed by its folder.
  const std::string probe =
      DiskFileExists(ansiPath) || DiskDirectoryExists(ansiPath) ? ansiPath : ExtractFilePath(ansiPath);
  struct statfs fs;
  if (::statfs(probe.empty() ? "." : OsPath(probe).c_str(), &fs) != 0) return {};
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44UL:
      return "FAT32";
    case 0x9660UL:
      return "CDFS";
    case 0x15013346UL:
      return "FS_UDF";
    case 0x5346544eUL:
      return "NTFS";
    default:
      return "native";
  }
}

}  // namespace

int64_t GetDriveMaxFileSize(const std::string& ansiPath) {
  const std::string name = FileSystemName(ansiPath);
  if (name == "FAT32") return 4294967295LL;  // this system counts as the NT family
  if (name == "CDFS") return 0;
  if (name == "FS_UDF") return DiskFreeSpace(ansiPath);
  // NTFS and every native file system of this system hold files of any
  // size: a container stays one part file unless a part size is asked for.
  return 9223372036854775806LL;
}

int32_t DiskFileGetAttr(const std::string& ansiPath) {
  struct stat st;
  if (!Stat(ansiPath, st)) return -1;
  int32_t attr = 0;
  if (S_ISDIR(st.st_mode)) {
    attr |= 0x10;
  } else {
    attr |= 0x20;
  }
  if ((st.st_mode & S_IWUSR) == 0) attr |= 0x01;
  const std::string name = ExtractFileName(ExcludeTrailingPathDelimiter(ansiPath));
  if (!name.empty() && name[0] == '.') attr |= 0x02;
  return attr;
}

bool DiskFileSetAttr(const std::string& ansiPath, int32_t attr) {
  struct stat st;
  if (!Stat(ansiPath, st)) return false;
  mode_t mode = st.st_mode & 07777;
  if (attr & 0x01) {
    mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  } else {
    mode |= S_IWUSR;
  }
  return ::chmod(OsPath(ansiPath).c_str(), mode) == 0;
}

bool DiskFileGetTime(const std::string& ansiPath, uint64_t& fileTime) {
  struct stat st;
  if (!Stat(ansiPath, st)) return false;
  fileTime = UnixToFileTime(static_cast<int64_t>(st.st_mtim.tv_sec)) + static_cast<uint64_t>(st.st_mtim.tv_nsec / 100);
  return true;
}

bool DiskFileSetTime(const std::string& ansiPath, uint64_t fileTime) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(FileTimeToUnix(fileTime));
  times[1].tv_nsec = static_cast<long>((fileTime % 10000000ULL) * 100);
  return ::utimensat(AT_FDCWD, OsPath(ansiPath).c_str(), times, 0) == 0;
}

bool DiskListFolder(const std::string& ansiFolder, std::vector<TDiskDirEntry>& entries, std::string& id) {
  entries.clear();
  const std::string folder = ansiFolder.empty() ? std::string(".") : ansiFolder;
  struct stat st;
  if (!Stat(folder, st) || !S_ISDIR(st.st_mode)) return false;
  id = std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
       std::to_string(static_cast<unsigned long long>(st.st_ino));
  DIR* dir = ::opendir(OsPath(folder).c_str());
  if (!dir) return false;
  const std::string base = IncludeTrailingPathDelimiter(folder);
  while (struct dirent* e = ::readdir(dir)) {
    const std::string raw = e->d_name;
    if (raw == "." || raw == "..") continue;
    TDiskDirEntry entry;
    if (!AnsiFromOs(raw, entry.name)) continue;
    entry.attr = DiskFileGetAttr(base + entry.name);
    if (entry.attr < 0) continue;
    entry.isFolder = (entry.attr & 0x10) != 0;
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  // A stable order, whatever order the system lists them in.
  std::sort(entries.begin(), entries.end(),
            [](const TDiskDirEntry& a, const TDiskDirEntry& b) { return a.name < b.name; });
  return true;
}

}  // namespace cfs

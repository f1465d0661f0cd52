/*
 * Finds a lock file path in a folder that belongs to the current user and takes an exclusive flock
 * on it, so that a second process gets Busy instead of running beside the first. The path from
 * InstanceLockPath goes to TakeInstanceLock, where an empty one counts as Failed. The caller must
 * keep the returned descriptor open, because closing it gives up the lock.
 */
#include "background/Instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os/Folders.h"
#include "platform/rtl/Encoding.h"

namespace dovra::background {
namespace {

// A folder of ours, not a link, made 0700 when missing.
bool PrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  return (st.st_mode & 0777) == 0700 || ::chmod(path.c_str(), 0700) == 0;
}

bool OurFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

}  // namespace

std::string InstanceLockPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && OurFolder(runtime)) {
    const std::string folder = std::string(runtime) + "/dovra";
    if (PrivateFolder(folder)) return folder + "/dovra_bg.lock";
  }
  const std::u16string data = platform::GetSpecialFolderPath(platform::CSIDL_COMMON_APPDATA);
  if (data.empty()) return {};
  const std::string ours = platform::Utf16ToUtf8(data) + "/Dovra";
  const std::string folder = ours + "/background";
  // mkdir makes one level at a time, so the parent must come first.
  if (!PrivateFolder(ours) || !PrivateFolder(folder)) return {};
  return folder + "/dovra_bg.lock";
}

LockResult TakeInstanceLock(const std::string& path, int& fd) {
  fd = -1;
  if (path.empty()) return LockResult::Failed;
  // Without O_CLOEXEC a started child program would inherit the descriptor and could keep the lock
  // after this process ends.
  const int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (f < 0) return LockResult::Failed;
  struct stat st {};
  if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    ::close(f);
    return LockResult::Failed;
  }
  if ((st.st_mode & 0777) != 0600) ::fchmod(f, 0600);
  while (::flock(f, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // errno is read before close, which may overwrite it.
    const bool busy = errno == EWOULDBLOCK;
    ::close(f);
    return busy ? LockResult::Busy : LockResult::Failed;
  }
  fd = f;
  return LockResult::Taken;
}

}  // namespace dovra::background

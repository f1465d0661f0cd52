#include "platform/os/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace platform {

namespace {

// Small chunks give the crash test points inside the data as well.
constexpr size_t kChunk = 4096;

void Step(AtomicWriteHook hook, int& step) {
  ++step;
  if (hook) hook(step);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode, AtomicWriteHook hook) {
  int step = 0;
  std::string folder = FolderOf(path);
  std::string temp = folder + "/." + BaseNameOf(path) + ".XXXXXX";
  Step(hook, step);
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0;
  for (size_t at = 0; ok && at < bytes.size(); at += kChunk) {
    Step(hook, step);
    size_t n = bytes.size() - at < kChunk ? bytes.size() - at : kChunk;
    ok = WriteAll(fd, bytes.data() + at, n);
  }
  if (ok) {
    Step(hook, step);
    ok = ::fsync(fd) == 0;
  }
  ok = ::close(fd) == 0 && ok;
  if (ok) {
    Step(hook, step);
    ok = ::rename(temp.c_str(), path.c_str()) == 0;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  Step(hook, step);
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    // The rename is done; a folder that cannot be synced only weakens durability.
    (void)::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace platform

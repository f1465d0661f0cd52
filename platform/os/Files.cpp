/*
 * Wraps POSIX descriptor calls so that a failure gives false, -1 or kInvalidFileHandle and leaves
 * its errno in a code kept per thread. An open asks the hook, opens, then locks, and a create
 * empties the file last; a step that fails after the open closes the descriptor. The four read and
 * write calls share one loop, Transfer. Success does not clear the saved code, so it means
 * something only right after a failure.
 */
#include "platform/os/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/rtl/Encoding.h"

namespace platform {
namespace {

thread_local uint32_t tLastError = 0;
std::atomic<FileOpenHook> gOpenHook{nullptr};

// Must run before any other system call, such as the close on an error path, since that may
// overwrite errno.
void SaveError() {
  tLastError = static_cast<uint32_t>(errno);
}

bool HookRefuses(const std::string& path, bool write) {
  if (FileOpenHook hook = gOpenHook.load()) {
    if (int err = hook(path, write)) {
      tLastError = static_cast<uint32_t>(err);
      return true;
    }
  }
  return false;
}

// Takes the inter-process lock for the share mode; closes the file when it
// is refused, keeping the lock's error.
[[nodiscard]] bool LockForShare(int fd, TFileShare share) {
  // LOCK_NB makes a conflict fail at once instead of waiting. The lock belongs to the open file,
  // not the process, so a second open in the same process conflicts too: two ReadWrite opens
  // coexist, but None fails beside either mode.
  const int op = (share == TFileShare::None ? LOCK_EX : LOCK_SH) | LOCK_NB;
  while (flock(fd, op) != 0) {
    if (errno == EINTR) continue;
    SaveError();
    close(fd);
    return false;
  }
  return true;
}

}  // namespace

TFileHandle FileCreateAlways(const std::string& path, TFileShare share) {
  if (HookRefuses(path, true)) return kInvalidFileHandle;
  // No O_TRUNC: the file is emptied only once the lock is held.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    SaveError();
    return kInvalidFileHandle;
  }
  if (!LockForShare(fd, share)) return kInvalidFileHandle;
  // Runs under the lock, so a holder's data is not wiped by a create that is then refused.
  if (ftruncate(fd, 0) != 0) {
    SaveError();
    close(fd);
    return kInvalidFileHandle;
  }
  return fd;
}

TFileHandle FileOpenExisting(const std::string& path, bool write, TFileShare share) {
  if (HookRefuses(path, write)) return kInvalidFileHandle;
  const int fd = open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    SaveError();
    return kInvalidFileHandle;
  }
  struct stat st {};
  // A read-only open succeeds on a directory, so it is turned down here with the code that an open
  // for writing would give.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    tLastError = EISDIR;
    return kInvalidFileHandle;
  }
  if (!LockForShare(fd, share)) return kInvalidFileHandle;
  return fd;
}

bool FileClose(TFileHandle handle) {
  // The lock goes with the last descriptor of the open file.
  if (close(handle) != 0) {
    SaveError();
    return false;
  }
  return true;
}

// A position past the end is accepted and leaves the size alone until a write or FileSetEnd.
int64_t FileSeek(TFileHandle handle, int64_t position) {
  const off_t r = lseek(handle, static_cast<off_t>(position), SEEK_SET);
  if (r < 0) {
    SaveError();
    return -1;
  }
  return static_cast<int64_t>(r);
}

int64_t FileGetPosition(TFileHandle handle) {
  const off_t r = lseek(handle, 0, SEEK_CUR);
  if (r < 0) {
    SaveError();
    return -1;
  }
  return static_cast<int64_t>(r);
}

// Asks fstat rather than seeking to the end, so the file pointer stays put.
int64_t FileGetSize(TFileHandle handle) {
  struct stat st {};
  if (fstat(handle, &st) != 0) {
    SaveError();
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

// In a 300-byte file, a pointer at 100 leaves 100 bytes, and one at 500 adds 200 zero bytes.
bool FileSetEnd(TFileHandle handle) {
  const int64_t pos = FileGetPosition(handle);
  if (pos < 0) return false;
  if (ftruncate(handle, static_cast<off_t>(pos)) != 0) {
    SaveError();
    return false;
  }
  return true;
}

namespace {

// Repeats a read or write until count bytes are moved, the file ends or an
// error other than an interruption comes.
template <typename Step>
int64_t Transfer(int64_t count, Step step) {
  // step gets the bytes done and the bytes left. For a count of 10000 where the first call moves
  // 4096, the second gets 4096 and 5904. A count of 0 or less returns 0 without a call; an error
  // after some progress returns -1, so the partial amount is lost to the caller.
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = step(done, static_cast<size_t>(count - done));
    if (n < 0) {
      // An interrupted call moved nothing, so the same step is repeated with unchanged numbers.
      if (errno == EINTR) continue;
      SaveError();
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

int64_t FileRead(TFileHandle handle, void* buffer, int64_t count) {
  auto* p = static_cast<unsigned char*>(buffer);
  // read advances the file pointer itself, so only the buffer address needs done added.
  return Transfer(count, [&](int64_t done, size_t left) { return read(handle, p + done, left); });
}

int64_t FileWrite(TFileHandle handle, const void* buffer, int64_t count) {
  const auto* p = static_cast<const unsigned char*>(buffer);
  return Transfer(count, [&](int64_t done, size_t left) { return write(handle, p + done, left); });
}

int64_t FileReadAt(TFileHandle handle, int64_t pos, void* buffer, int64_t count) {
  auto* p = static_cast<unsigned char*>(buffer);
  // Here the file position must move along with the buffer: from pos 100, after 40 bytes, the next
  // read is at 140 into p + 40.
  return Transfer(
      count, [&](int64_t done, size_t left) { return pread(handle, p + done, left, static_cast<off_t>(pos + done)); });
}

int64_t FileWriteAt(TFileHandle handle, int64_t pos, const void* buffer, int64_t count) {
  const auto* p = static_cast<const unsigned char*>(buffer);
  return Transfer(
      count, [&](int64_t done, size_t left) { return pwrite(handle, p + done, left, static_cast<off_t>(pos + done)); });
}

bool FileFlush(TFileHandle handle) {
  if (fsync(handle) != 0) {
    SaveError();
    return false;
  }
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // Any stat failure, even a denied folder, reads as false, and the saved error code is left as it
  // was.
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path) {
  // Removes the name only; a handle still open on the file keeps working until it is closed.
  if (unlink(path.c_str()) != 0) {
    SaveError();
    return false;
  }
  return true;
}

bool FileRename(const std::string& oldPath, const std::string& newPath) {
  if (std::rename(oldPath.c_str(), newPath.c_str()) != 0) {
    SaveError();
    return false;
  }
  return true;
}

int64_t DiskFree(const std::string& path) {
  struct statvfs vfs {};
  // When path itself cannot be queried its folder is tried, and only a failure of that second call
  // is reported.
  if (statvfs(path.c_str(), &vfs) != 0) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (statvfs(folder.c_str(), &vfs) != 0) {
      SaveError();
      return -1;
    }
  }
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
  // give 4096000 bytes.
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

uint32_t FileLastError() {
  return tLastError;
}

void SetFileLastError(uint32_t code) {
  tLastError = code;
}

std::u16string SystemErrorMessage(uint32_t code) {
  char buf[256];
  // The GNU strerror_r returns the text, which need not be in buf.
  const char* text = strerror_r(static_cast<int>(code), buf, sizeof buf);
  return Utf8ToUtf16(text ? text : "");
}

void SetFileOpenHook(FileOpenHook hook) {
  gOpenHook.store(hook);
}

}  // namespace platform

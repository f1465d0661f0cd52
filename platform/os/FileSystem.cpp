/*
 * Carries out the file and file-system interfaces with the calls of Files.h, and holds the pointer
 * that decides which file system callers get. An open or create passes its handle through Wrap to
 * a TSystemFile, which owns it until Close or the destructor. The file's methods check the handle
 * first, so a call after Close fails with EBADF.
 */
#include "platform/os/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

class TSystemFile final : public TFile {
 public:
  explicit TSystemFile(TFileHandle handle) : FHandle(handle) {}
  ~TSystemFile() override {
    if (FHandle != kInvalidFileHandle) FileClose(FHandle);  // nothing to report to from here
  }

  int64_t ReadAt(int64_t pos, void* buffer, int64_t count) override {
    if (!ValidAt(pos)) return -1;
    return FileReadAt(FHandle, pos, buffer, count);
  }
  bool WriteAt(int64_t pos, const void* buffer, int64_t count) override {
    // A short write counts as failure: 1000 bytes written out of 4096 gives false, though those
    // bytes may be in the file.
    return ValidAt(pos) && FileWriteAt(FHandle, pos, buffer, count) == count;
  }
  bool Sync() override { return Opened() && FileFlush(FHandle); }
  // FileSetEnd cuts at the file pointer, so the seek must come first. Moving the pointer does not
  // disturb ReadAt and WriteAt, which pass their own positions.
  bool Truncate(int64_t size) override { return SeekTo(size) && FileSetEnd(FHandle); }
  int64_t Size() override { return Opened() ? FileGetSize(FHandle) : -1; }
  bool Close() override {
    if (!Opened()) return false;
    const TFileHandle handle = FHandle;
    // The handle is forgotten before the close, so that after a failed close the destructor does
    // not close the same number again, which may by then belong to another file.
    FHandle = kInvalidFileHandle;
    return FileClose(handle);
  }
  void AdviseRandomAccess() override {
    if (Opened()) ::posix_fadvise(FHandle, 0, 0, POSIX_FADV_RANDOM);
  }
  bool IsAt(const std::string& path) override {
    struct stat mine {};
    struct stat named {};
    if (!Opened()) return false;
    if (::fstat(FHandle, &mine) != 0 || ::stat(path.c_str(), &named) != 0) {
      SetFileLastError(static_cast<uint32_t>(errno));
      return false;
    }
    // Device and inode together identify a file; a new file renamed over path has another inode,
    // so the answer turns false.
    return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
  }

 private:
  bool Opened() {
    if (FHandle != kInvalidFileHandle) return true;
    SetFileLastError(EBADF);
    return false;
  }
  bool ValidAt(int64_t pos) {
    if (!Opened()) return false;
    if (pos < 0) {
      SetFileLastError(EINVAL);
      return false;
    }
    return true;
  }
  bool SeekTo(int64_t pos) { return ValidAt(pos) && FileSeek(FHandle, pos) == pos; }

  TFileHandle FHandle;
};

class TSystemFileSystem final : public TFileSystem {
 public:
  std::unique_ptr<TFile> CreateAlways(const std::string& path, TFileShare share) override {
    return Wrap(FileCreateAlways(path, share));
  }
  std::unique_ptr<TFile> OpenExisting(const std::string& path, bool write, TFileShare share) override {
    return Wrap(FileOpenExisting(path, write, share));
  }
  bool Delete(const std::string& path) override { return DeleteFile(path); }
  bool Rename(const std::string& from, const std::string& to) override { return FileRename(from, to); }
  bool SyncFolder(const std::string& path) override {
    const size_t slash = path.find_last_of('/');
    // "a/b.db" gives "a", "/b.db" gives "/" and "b.db" gives ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // Syncing a file need not save its name; that entry belongs to the folder, so the folder
    // itself is opened and synced.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      SetFileLastError(static_cast<uint32_t>(errno));
      return false;
    }
    bool ok = true;
    while (::fsync(fd) != 0) {
      if (errno == EINTR) continue;
      SetFileLastError(static_cast<uint32_t>(errno));
      ok = false;
      break;
    }
    ::close(fd);
    return ok;
  }

 private:
  static std::unique_ptr<TFile> Wrap(TFileHandle handle) {
    if (handle == kInvalidFileHandle) return nullptr;
    return std::make_unique<TSystemFile>(handle);
  }
};

std::atomic<TFileSystem*> gActive{nullptr};

}  // namespace

TFileSystem& SystemFileSystem() {
  static TSystemFileSystem fs;
  return fs;
}

TFileSystem& ActiveFileSystem() {
  // Loaded once, so the null test and the dereference see the same pointer even if another thread
  // sets a new one in between.
  TFileSystem* fs = gActive.load();
  return fs ? *fs : SystemFileSystem();
}

void SetActiveFileSystem(TFileSystem* fs) {
  gActive.store(fs);
}

}  // namespace platform

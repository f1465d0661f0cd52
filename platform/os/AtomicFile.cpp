/*
 * Replaces a file by filling a temporary one beside it and renaming that over the target. A writer
 * goes through Write, Sync, Rename and SyncFolder in that order; Sync also closes the descriptor,
 * and Rename refuses to run before that. WriteFileAtomically drives these steps itself instead of
 * calling Commit, so that its hook can run before each of them.
 */
#include "platform/os/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <random>

#include "platform/os/Files.h"

namespace platform {

namespace {

// Small chunks give the crash test points inside the data as well.
constexpr size_t kChunk = 4096;

void Step(AtomicWriteHook hook, int& step) {
  ++step;
  if (hook) hook(step);
}

std::string RandomSuffix(std::mt19937_64& random) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string out;
  // The array size includes the closing zero byte, hence the minus one.
  for (int i = 0; i < 8; ++i) out += kLetters[random() % (sizeof kLetters - 1)];
  return out;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(int folder, std::string name, mode_t mode)
    : FFolder(folder), FName(std::move(name)) {
  std::mt19937_64 random(std::random_device{}());
  // Another writer, or a stale file of a crashed one, may hold a name.
  for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
    FTemp = "." + FName + "." + RandomSuffix(random);
    FFd = ::openat(FFolder, FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Only a name already taken is worth another try; other errors would not go away with a new
    // suffix.
    if (FFd < 0 && errno != EEXIST) break;
  }
}

AtomicFileWriter::~AtomicFileWriter() {
  if (FFd >= 0) ::close(FFd);
  if (!FTemp.empty() && !FRenamed) ::unlinkat(FFolder, FTemp.c_str(), 0);
}

bool AtomicFileWriter::Write(const char* data, size_t size) {
  return FFd >= 0 && FileWrite(FFd, data, static_cast<int64_t>(size)) == static_cast<int64_t>(size);
}

bool AtomicFileWriter::Sync() {
  if (FFd < 0) return false;
  bool ok = ::fsync(FFd) == 0;
  // close stands first in the condition so that it runs even when fsync failed.
  ok = ::close(FFd) == 0 && ok;
  FFd = -1;
  return ok;
}

bool AtomicFileWriter::Rename() {
  if (FFd >= 0 || FTemp.empty() || FRenamed) return false;
  FRenamed = ::renameat(FFolder, FTemp.c_str(), FFolder, FName.c_str()) == 0;
  return FRenamed;
}

void AtomicFileWriter::SyncFolder() {
  // The rename is done; a folder that cannot be synced only weakens durability.
  (void)::fsync(FFolder);
}

bool AtomicFileWriter::Commit() {
  if (!Sync() || !Rename()) return false;
  SyncFolder();
  return true;
}

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/x" the part before the slash is empty, so the root is named outright.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode, AtomicWriteHook hook) {
  int step = 0;
  Step(hook, step);
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  bool ok = false;
  {
    // The inner block destroys the writer before folder is closed, as its destructor may still
    // unlink through that descriptor.
    AtomicFileWriter writer(folder, BaseNameOf(path), mode);
    ok = writer.IsOpen();
    // For 10000 bytes the chunks are 4096, 4096 and 1808, so the hook sees steps 2 to 4 here and 5
    // for the fsync. Empty content has no chunk step, and the fsync is step 2.
    for (size_t at = 0; ok && at < bytes.size(); at += kChunk) {
      Step(hook, step);
      ok = writer.Write(bytes.data() + at, std::min(kChunk, bytes.size() - at));
    }
    if (ok) {
      Step(hook, step);
      ok = writer.Sync();
    }
    if (ok) {
      Step(hook, step);
      ok = writer.Rename();
    }
    if (ok) {
      Step(hook, step);
      writer.SyncFolder();
    }
  }
  ::close(folder);
  return ok;
}

}  // namespace platform

/*
 * Copies, renames, deletes, compares and measures files through the active file system. A copy
 * takes its final name only after the last byte is written, synced and closed, so readers of that
 * name meet the old file or the complete new one. Free space is answered by one shared probe slot
 * when a scope has filled it, and otherwise by the disk.
 */
#include "app/system/FileCopies.h"

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine/storage/DVEJournal.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Files.h"

namespace dovra {

// For "/a/b" this gives a name such as "/a/.b.12345". Staying in the target's folder keeps the
// later rename within one folder.
std::string TemporaryBeside(const std::string& to) {
  static std::mt19937_64 random{std::random_device{}()};
  return platform::FolderOf(to) + "/." + platform::BaseNameOf(to) + "." + std::to_string(random() % 1000000000);
}

namespace {

constexpr int64_t kChunk = 1 << 20;

std::function<int64_t(const std::string&)>& DiskFreeProbe() {
  static std::function<int64_t(const std::string&)> probe;
  return probe;
}

void SetError(std::u16string* error) {
  if (error) *error = platform::SystemErrorMessage(platform::FileLastError());
}

}  // namespace

int64_t DiskFreeBytes(const std::string& path) {
  if (const auto& probe = DiskFreeProbe()) return probe(path);
  return platform::DiskFree(path);
}

TDiskFreeScope::TDiskFreeScope(std::function<int64_t(const std::string&)> probe) {
  DiskFreeProbe() = std::move(probe);
}

// Empties the slot and does not bring back an earlier probe, so scopes must not be nested.
TDiskFreeScope::~TDiskFreeScope() {
  DiskFreeProbe() = nullptr;
}

bool CopyFileWhole(const std::string& from, const std::string& to, std::u16string* error) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  std::unique_ptr<platform::TFile> in = fs.OpenExisting(from, false, platform::TFileShare::ReadWrite);
  if (!in) return SetError(error), false;
  const std::string temp = TemporaryBeside(to);
  std::unique_ptr<platform::TFile> out = fs.CreateAlways(temp, platform::TFileShare::None);
  if (!out) return SetError(error), false;
  bool ok = true;
  std::vector<char> buffer(static_cast<size_t>(kChunk));
  for (int64_t pos = 0; ok;) {
    // A count of 0 is the end of the file and leaves ok true; a negative count is a failed read.
    const int64_t n = in->ReadAt(pos, buffer.data(), kChunk);
    if (n < 0) ok = false;
    if (n <= 0) break;
    ok = out->WriteAt(pos, buffer.data(), n);
    pos += n;
  }
  // A failed step skips those after it, and the error text is taken before the resets and the
  // delete below can change the last error.
  ok = ok && out->Sync() && out->Close();
  if (!ok) SetError(error);
  out.reset();
  in.reset();
  if (ok && fs.Rename(temp, to)) {
    fs.SyncFolder(to);
    return true;
  }
  // Still ok here means that the rename failed; earlier failures have set their text already.
  if (ok) SetError(error);
  fs.Delete(temp);
  return false;
}

bool RenameWhole(const std::string& from, const std::string& to) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  if (!fs.Rename(from, to)) return false;
  fs.SyncFolder(to);
  return true;
}

void DeleteDatabaseFile(const std::string& path) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  fs.Delete(path);
  fs.Delete(dve::TDVEJournal::PathOf(path));
}

bool SameFileBytes(const std::string& a, const std::string& b) {
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  std::unique_ptr<platform::TFile> fa = fs.OpenExisting(a, false, platform::TFileShare::ReadWrite);
  std::unique_ptr<platform::TFile> fb = fs.OpenExisting(b, false, platform::TFileShare::ReadWrite);
  if (!fa || !fb || fa->Size() != fb->Size() || fa->Size() < 0) return false;
  std::vector<char> ba(static_cast<size_t>(kChunk)), bb(static_cast<size_t>(kChunk));
  for (int64_t pos = 0;;) {
    const int64_t na = fa->ReadAt(pos, ba.data(), kChunk), nb = fb->ReadAt(pos, bb.data(), kChunk);
    // Both reads ask for the same range, so unequal counts mean different files.
    if (na != nb || na < 0) return false;
    if (na == 0) return true;
    if (!std::equal(ba.begin(), ba.begin() + na, bb.begin())) return false;
    pos += na;
  }
}

// A file that cannot be opened or measured also counts as 0.
int64_t FileBytes(const std::string& path) {
  std::unique_ptr<platform::TFile> f =
      platform::ActiveFileSystem().OpenExisting(path, false, platform::TFileShare::ReadWrite);
  const int64_t size = f ? f->Size() : -1;
  return size < 0 ? 0 : size;
}

}  // namespace dovra

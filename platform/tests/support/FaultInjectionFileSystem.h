// A file system for tests over the system's: it can fail the n-th write or
// sync from a chosen moment, and it can "crash", putting every file it
// opened back to what the disk held at that file's last sync, so that a
// test sees in process, deterministically, what a power cut would leave.
//
// It remembers, per path, the bytes each write or truncation replaced since
// the last sync and undoes them in reverse order on a crash (in every file,
// or in all but one). Names are durable at once unless KeepNamesUntilFolderSync
// is set: then a file made and a rename reach the disk only with a sync of
// their folder, as on a file system that does not order them. A file opened
// before the crash is dead afterwards: its writes, syncs and truncations
// reach nothing and answer success, as nothing a dying process does reaches
// the disk; files opened after the crash work normally.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/FileSystem.h"

namespace platform::testing {

class TFaultInjectionFileSystem final : public TFileSystem {
 public:
  // base (not owned) does the real work; it must outlive this object.
  explicit TFaultInjectionFileSystem(TFileSystem& base = SystemFileSystem()) : FBase(base) {}

  // The n-th write (or sync) from now fails, 1 being the next; with sticky
  // every one after it fails too. A failed write writes nothing.
  void FailWrite(int n, bool sticky = false) {
    std::scoped_lock lock(FMutex);
    FWriteFault = {FWrites + n, sticky};
  }
  void FailSync(int n, bool sticky = false) {
    std::scoped_lock lock(FMutex);
    FSyncFault = {FSyncs + n, sticky};
  }
  // The n-th rename from now fails (EIO) and moves nothing.
  void FailRename(int n, bool sticky = false) {
    std::scoped_lock lock(FMutex);
    FRenameFault = {FRenames + n, sticky};
  }
  void ClearFaults() {
    std::scoped_lock lock(FMutex);
    FWriteFault = {};
    FSyncFault = {};
    FRenameFault = {};
    FDeathAtWrite = {};
    FDeathAtSync = {};
  }
  // The process dies at the n-th write (or sync, a folder's included) from
  // now: a crash happens there, before it, and from then on nothing done
  // through this object reaches the disk (writes, syncs, truncations,
  // removals and renames answer success; a file cannot be opened or made)
  // until Crash, which answers whether the death's crash put every file
  // back, and starts the machine again.
  void DieAtWrite(int n) {
    std::scoped_lock lock(FMutex);
    FDeathAtWrite = {FWrites + n, false};
  }
  void DieAtSync(int n) {
    std::scoped_lock lock(FMutex);
    FDeathAtSync = {FSyncs + n, false};
  }
  // From now on a file made (one that did not exist) and a rename are
  // undone by a crash until SyncFolder is called for a path in their
  // folder: the made file goes, the renamed one moves back and what it
  // replaced comes back.
  void KeepNamesUntilFolderSync() {
    std::scoped_lock lock(FMutex);
    FNamesNeedFolderSync = true;
  }
  // Writes and syncs asked for so far, failed ones included.
  int64_t Writes() const {
    std::scoped_lock lock(FMutex);
    return FWrites;
  }
  int64_t Syncs() const {
    std::scoped_lock lock(FMutex);
    return FSyncs;
  }
  // Syncs asked for of the files opened at path.
  int64_t SyncsOf(const std::string& path) const {
    std::scoped_lock lock(FMutex);
    const auto it = FSyncsOf.find(path);
    return it == FSyncsOf.end() ? 0 : it->second;
  }

  // Drops every byte not synced, in every file opened through this object;
  // false when a file could not be put back.
  // With keptPath, the file at that path keeps every byte written to it, as
  // when the disk wrote its pages before those of the others.
  [[nodiscard]] bool Crash(const std::string& keptPath = {}) {
    std::scoped_lock lock(FMutex);
    if (FDead) {
      FDead = false;
      return FDeathRestored;
    }
    return CrashHeld(keptPath);
  }

  std::unique_ptr<TFile> CreateAlways(const std::string& path, TFileShare share) override {
    std::scoped_lock lock(FMutex);
    if (FDead) return Gone();
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    std::shared_ptr<TState> state = StateOf(path);
    // The system empties the file: keep what it held, for a crash.
    std::vector<uint8_t> old = ReadWhole(path);
    std::unique_ptr<TFile> file = FBase.CreateAlways(path, share);
    if (!file) return nullptr;
    if (!old.empty()) state->Undo.push_back({0, std::move(old), true});
    if (FNamesNeedFolderSync && !existed) FNames.push_back({path, {}, false, {}});
    return std::make_unique<TFaultFile>(*this, std::move(file), std::move(state), FGeneration, path);
  }
  std::unique_ptr<TFile> OpenExisting(const std::string& path, bool write, TFileShare share) override {
    std::scoped_lock lock(FMutex);
    if (FDead) return Gone();
    std::unique_ptr<TFile> file = FBase.OpenExisting(path, write, share);
    if (!file) return nullptr;
    return std::make_unique<TFaultFile>(*this, std::move(file), StateOf(path), FGeneration, path);
  }
  // A removal is durable at once; what was not synced of the file goes.
  bool Delete(const std::string& path) override {
    std::scoped_lock lock(FMutex);
    if (FDead) return true;
    if (!FBase.Delete(path)) return false;
    FStates.erase(path);
    // A file that goes before its name was synced leaves nothing to undo.
    std::erase_if(FNames, [&](const TName& name) { return name.Path == path; });
    return true;
  }
  // A rename is durable at once; what was not synced of the file moves
  // with it.
  bool Rename(const std::string& from, const std::string& to) override {
    std::scoped_lock lock(FMutex);
    if (FDead) return true;
    if (FRenameFault.Hits(++FRenames)) {
      SetFileLastError(EIO);
      return false;
    }
    const bool replaced = ::access(to.c_str(), F_OK) == 0;
    std::vector<uint8_t> replacedBytes = ReadWhole(to);
    if (!FBase.Rename(from, to)) return false;
    // A file made and renamed before its name was synced: the crash moves it
    // back, then takes it away.
    if (FNamesNeedFolderSync) FNames.push_back({to, from, replaced, std::move(replacedBytes)});
    FStates.erase(to);
    if (auto it = FStates.find(from); it != FStates.end()) {
      FStates[to] = std::move(it->second);
      FStates.erase(it);
    }
    return true;
  }
  // Counted and failed as a sync.
  bool SyncFolder(const std::string& path) override {
    std::scoped_lock lock(FMutex);
    if (FDead) return true;
    const int64_t count = ++FSyncs;
    if (FDeathAtSync.Hits(count)) return Die();
    if (FSyncFault.Hits(count)) {
      SetFileLastError(EIO);
      return false;
    }
    if (!FBase.SyncFolder(path)) return false;
    std::erase_if(FNames, [&](const TName& name) { return FolderOf(name.Path) == FolderOf(path); });
    return true;
  }

 private:
  // The crash, under the lock.
  bool CrashHeld(const std::string& keptPath) {
    bool restored = true;
    for (auto& [path, state] : FStates)
      if (path != keptPath) restored = Restore(path, *state) && restored;
    FStates.clear();
    // The names last: the bytes were put back under the names they had.
    for (auto name = FNames.rbegin(); name != FNames.rend(); ++name) {
      if (name->From.empty()) {
        restored = (::unlink(name->Path.c_str()) == 0 || errno == ENOENT) && restored;
        continue;
      }
      restored = ::rename(name->Path.c_str(), name->From.c_str()) == 0 && restored;
      if (name->Replaced) restored = WriteWhole(name->Path, name->ReplacedBytes) && restored;
    }
    FNames.clear();
    ++FGeneration;
    return restored;
  }
  bool Die() {
    FDeathRestored = CrashHeld({});
    FDead = true;
    return true;
  }
  static std::unique_ptr<TFile> Gone() {
    SetFileLastError(EIO);
    return nullptr;
  }

  struct TFault {
    int64_t At = 0;  // 0: none
    bool Sticky = false;
    bool Hits(int64_t count) const { return At > 0 && (count == At || (Sticky && count > At)); }
  };
  // Bytes at Pos before a change; Extent: they ran to the end of the file.
  struct TUndo {
    int64_t Pos;
    std::vector<uint8_t> Bytes;
    bool Extent = false;
  };
  struct TState {
    int64_t SyncedSize = 0;
    std::vector<TUndo> Undo;
  };
  // A name not yet durable: a file made at Path (From empty), or one
  // renamed from From to Path, over a file (Replaced) that held
  // ReplacedBytes.
  struct TName {
    std::string Path;
    std::string From;
    bool Replaced = false;
    std::vector<uint8_t> ReplacedBytes;
  };

  class TFaultFile final : public TFile {
   public:
    TFaultFile(TFaultInjectionFileSystem& fs, std::unique_ptr<TFile> base, std::shared_ptr<TState> state,
               int64_t generation, std::string path)
        : FFs(fs), FFile(std::move(base)), FState(std::move(state)), FGeneration(generation), FPath(std::move(path)) {}

    int64_t ReadAt(int64_t pos, void* buffer, int64_t count) override { return FFile->ReadAt(pos, buffer, count); }
    bool WriteAt(int64_t pos, const void* buffer, int64_t count) override {
      std::scoped_lock lock(FFs.FMutex);
      if (Dead()) return true;
      const int64_t nth = ++FFs.FWrites;
      if (FFs.FDeathAtWrite.Hits(nth)) return FFs.Die();
      if (FFs.FWriteFault.Hits(nth)) return Refuse();
      Remember(pos, count);
      return FFile->WriteAt(pos, buffer, count);
    }
    bool Sync() override {
      std::scoped_lock lock(FFs.FMutex);
      if (Dead()) return true;
      const int64_t count = ++FFs.FSyncs;
      ++FFs.FSyncsOf[FPath];
      if (FFs.FDeathAtSync.Hits(count)) return FFs.Die();
      if (FFs.FSyncFault.Hits(count)) return Refuse();
      if (!FFile->Sync()) return false;
      FState->Undo.clear();
      FState->SyncedSize = FFile->Size();
      return true;
    }
    bool Truncate(int64_t size) override {
      std::scoped_lock lock(FFs.FMutex);
      if (Dead()) return true;
      const int64_t now = FFile->Size();
      if (size < now) Remember(size, now - size);
      return FFile->Truncate(size);
    }
    int64_t Size() override { return FFile->Size(); }
    bool Close() override { return FFile->Close(); }
    bool IsAt(const std::string& path) override { return FFile->IsAt(path); }

   private:
    bool Dead() const { return FGeneration != FFs.FGeneration; }
    static bool Refuse() {
      SetFileLastError(EIO);
      return false;
    }
    // Keeps the bytes of [pos, pos + count) that the file holds now.
    void Remember(int64_t pos, int64_t count) {
      const int64_t size = FFile->Size();
      const int64_t end = std::min(pos + count, size);
      TUndo undo{pos, {}, false};
      if (end > pos) {
        undo.Bytes.resize(static_cast<size_t>(end - pos));
        FFile->ReadAt(pos, undo.Bytes.data(), end - pos);
      }
      FState->Undo.push_back(std::move(undo));
    }

    TFaultInjectionFileSystem& FFs;
    std::unique_ptr<TFile> FFile;
    std::shared_ptr<TState> FState;
    int64_t FGeneration;
    std::string FPath;  // where it was opened
  };

  std::shared_ptr<TState> StateOf(const std::string& path) {
    std::shared_ptr<TState>& state = FStates[path];
    if (!state) {
      state = std::make_shared<TState>();
      state->SyncedSize = static_cast<int64_t>(ReadWhole(path).size());
    }
    return state;
  }

  // Plain system calls: the files may be held under locks by the dead.
  static std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::vector<uint8_t> bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    uint8_t piece[65536];
    for (ssize_t n; (n = ::read(fd, piece, sizeof piece)) > 0;) bytes.insert(bytes.end(), piece, piece + n);
    ::close(fd);
    return bytes;
  }
  static bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool ok = bytes.empty() || ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
  }
  static std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  }
  static bool Restore(const std::string& path, const TState& state) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;  // deleted since: nothing to put back
    bool ok = true;
    for (auto undo = state.Undo.rbegin(); ok && undo != state.Undo.rend(); ++undo) {
      if (undo->Extent) ok = ::ftruncate(fd, 0) == 0;
      const auto size = static_cast<ssize_t>(undo->Bytes.size());
      if (ok && size > 0) ok = ::pwrite(fd, undo->Bytes.data(), undo->Bytes.size(), undo->Pos) == size;
    }
    ok = ok && ::ftruncate(fd, state.SyncedSize) == 0;
    return ::close(fd) == 0 && ok;
  }

  TFileSystem& FBase;
  mutable std::mutex FMutex;
  TFault FWriteFault;
  TFault FSyncFault;
  TFault FRenameFault;
  TFault FDeathAtWrite;
  TFault FDeathAtSync;
  bool FDead = false;
  bool FDeathRestored = true;
  int64_t FRenames = 0;
  int64_t FWrites = 0;
  int64_t FSyncs = 0;
  int64_t FGeneration = 0;
  std::map<std::string, std::shared_ptr<TState>> FStates;
  bool FNamesNeedFolderSync = false;
  std::map<std::string, int64_t> FSyncsOf;
  std::vector<TName> FNames;
};

}  // namespace platform::testing

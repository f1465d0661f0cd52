// The seam under database and container files: an open file read and
// written at positions, synced, truncated and measured, and the file system
// that opens such files. The system one calls the operating system through
// Files.h; a test puts another in its place (SetActiveFileSystem) to fail
// chosen writes or syncs, or to lose what was not synced, in process.
//
// Failures answer false, -1 or nullptr and leave their error code in
// FileLastError, as the calls of Files.h do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/Files.h"

namespace platform {

class TFile {
 public:
  TFile() = default;
  // Closes the file; a failure of that close goes unreported (Close reports).
  virtual ~TFile() = default;
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // Reads up to count bytes at pos, fewer only at the end of the file.
  // Returns the bytes read, or -1.
  virtual int64_t ReadAt(int64_t pos, void* buffer, int64_t count) = 0;
  // Writes count bytes at pos; writing past the end extends the file.
  virtual bool WriteAt(int64_t pos, const void* buffer, int64_t count) = 0;
  // Makes every byte written so far durable.
  virtual bool Sync() = 0;
  // Truncates or extends the file to size bytes.
  virtual bool Truncate(int64_t size) = 0;
  // The file size, or -1.
  virtual int64_t Size() = 0;
  // Closes the file; every later call fails.
  virtual bool Close() = 0;
  // Tells the system that the file is read at random places.
  virtual void AdviseRandomAccess() {}
  // True while path still names this open file (not removed or replaced).
  virtual bool IsAt(const std::string& path) = 0;
};

class TFileSystem {
 public:
  TFileSystem() = default;
  virtual ~TFileSystem() = default;
  TFileSystem(const TFileSystem&) = delete;
  TFileSystem& operator=(const TFileSystem&) = delete;

  // As FileCreateAlways and FileOpenExisting; nullptr on failure.
  virtual std::unique_ptr<TFile> CreateAlways(const std::string& path, TFileShare share) = 0;
  virtual std::unique_ptr<TFile> OpenExisting(const std::string& path, bool write, TFileShare share) = 0;
  // As DeleteFile.
  virtual bool Delete(const std::string& path) = 0;
  // As FileRename: one atomic step that replaces a file at to (both paths
  // on one file system).
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Makes the folder entry of the file at path durable (after a create).
  virtual bool SyncFolder(const std::string& path) = 0;
};

// The operating system's files.
TFileSystem& SystemFileSystem();

// The file system that database and container files are opened through:
// the system's unless a test has set another. fs is not owned and must
// outlive every file opened through it; nullptr restores the system's.
TFileSystem& ActiveFileSystem();
void SetActiveFileSystem(TFileSystem* fs);

// Sets another file system for the life of the scope.
class TActiveFileSystemScope {
 public:
  explicit TActiveFileSystemScope(TFileSystem& fs) { SetActiveFileSystem(&fs); }
  ~TActiveFileSystemScope() { SetActiveFileSystem(nullptr); }
  TActiveFileSystemScope(const TActiveFileSystemScope&) = delete;
  TActiveFileSystemScope& operator=(const TActiveFileSystemScope&) = delete;
};

}  // namespace platform

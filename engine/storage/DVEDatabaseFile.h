// The engine's thin layer over the one operating-system file that holds a
// disk database (or a program file with a database appended): create, open,
// close, delete, rename, positioned reads and writes, size, flush, the
// byte-range lock calls, and the search for a valid database header. The
// file is opened through a platform::TFileSystem, the active one unless the
// object is given its own, so that tests can fail or lose its writes.
//
// The object takes no lock of its own: its only user, the disk page manager,
// serialises every transfer (a seek followed by a read or write on the one
// handle). Between processes the file is guarded by flock(2), taken when it
// is opened: exclusive for a read-write open whatever the share mode (one
// process writes a file at a time), else exclusive for an exclusive open and
// shared for a shared one; the byte-range lock calls grant every request
// without a system lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/DVECriticalSection.h"
#include "engine/foundation/DVETypesEnums.h"
#include "platform/os/FileSystem.h"

namespace dve {

class TDVEJournal;

class TDVEDatabaseFile {
 public:
  // Read-write and shared until told otherwise; closed, no names. fileSystem
  // (not owned) opens the file; nullptr: the active one at each open.
  explicit TDVEDatabaseFile(platform::TFileSystem* fileSystem = nullptr);
  // Closes an open file; errors of that close are swallowed.
  ~TDVEDatabaseFile();
  TDVEDatabaseFile(const TDVEDatabaseFile&) = delete;
  TDVEDatabaseFile& operator=(const TDVEDatabaseFile&) = delete;

  // fileName is ANSI (Windows-1252); fileNameUnicode, when not empty, wins
  // for every system call. Always read-write and exclusive; an existing file
  // is emptied.
  void CreateAndOpenFile(const std::string& fileName, const std::u16string& fileNameUnicode);
  // Opens an existing file with the requested modes; when a read-write open
  // fails it tries once more read-only. accessMode and shareMode return the
  // modes actually used.
  void OpenFile(const std::string& fileName, const std::u16string& fileNameUnicode, TDVEAccessMode& accessMode,
                TDVEShareMode& shareMode, bool skipExistsCheck);
  void CloseFile();
  // Deletes the closed file by its ANSI name and by its wide name.
  void DeleteFile();
  // Renames on disk, whatever the object's state.
  void RenameFile(const std::string& oldFileName, const std::string& newFileName);
  // Gives the closed file, made and synced under a name of its own, the
  // path target for good: its folder synced, the file moved over target
  // (refused, 30361, when another process holds a file there; the journal
  // of an earlier file of that name removed first), the folder synced
  // again. A failure removes the file made.
  void PublishAs(const std::string& target);

  void SetPosition(int64_t position);
  int64_t GetPosition();
  // Truncates or extends the file to size bytes. beyondData: a cut takes
  // off only bytes beyond the pages the file counts (the journal keeps
  // them only where a kept commit counted more).
  void SetSize(int64_t size, bool beyondData = false);
  int64_t GetSize();
  // Reads count bytes at pos; errorCode is the caller's native code for a
  // failed seek or read. Reading past the end of the file is refused first
  // (11673).
  void ReadBuffer(void* buffer, int64_t count, int64_t pos, int32_t errorCode, bool doLock);
  // As ReadBuffer, for a small region read again and again (a header, a
  // table's state): while the file is open for writing and exclusively no
  // other process can write it, so bytes read or written here since are
  // the file's and the read is answered from them. A shared open reads.
  void ReadKeptBuffer(void* buffer, int64_t count, int64_t pos, int32_t errorCode, bool doLock);
  // After bytes reached the file around this object (the journal's restore):
  // what ReadKeptBuffer holds is read again.
  void ForgetKeptReads() noexcept;
  // Writes count bytes at pos; writing past the end extends the file. A
  // write over bytes the journal has recorded but not yet synced is held
  // back, with every write after it, and reads see it: the held writes
  // reach the file together after one sync of the journal
  // (ReleaseHeldWrites), so that a commit syncs its journal once, not once
  // for each structure it writes. More than kMaxHeldBytes held are released
  // at once.
  void WriteBuffer(const void* buffer, int64_t count, int64_t pos, int32_t errorCode, bool doLock);
  // Syncs the journal's records and writes what was held for them (at the
  // commit point, before a size change or a flush); a failed write raises
  // 10469, the held writes dropped.
  void ReleaseHeldWrites();
  // The held writes of a commit being undone go.
  void DropHeldWrites() noexcept;
  static constexpr int64_t kMaxHeldBytes = int64_t{4} << 20;
  void FlushFileBuffers();

  // Hooks around transfers; they do nothing.
  void Lock() {}
  void Unlock() {}
  // Byte-range locks: need an open file and always succeed.
  [[nodiscard]] bool LockByte(int64_t offset, uint32_t count, bool exclusive);
  [[nodiscard]] bool UnlockByte(int64_t offset, uint32_t count, bool exclusive);
  bool IsByteLocked(int64_t offset);
  bool IsRegionLocked(int64_t offset, uint32_t count);

  // True when a valid database header starts at offset and pages follow it.
  bool IsDBHeaderValid(int64_t offset);
  // Distance from startOffset to the first occurrence of sgn (for the
  // database signature: the first valid database header), or -1.
  int64_t GetOffsetToSignature(const char (&sgn)[4], int64_t startOffset);

  const std::string& FileName() const { return FFileName; }
  const std::u16string& FileNameUnicode() const { return FFileNameUnicode; }
  // The journal told before every write and size change (not owned;
  // nullptr: none). It acts only while a commit is under way.
  void SetJournal(TDVEJournal* journal) { FJournal = journal; }
  // The open file itself, for the journal's own transfers.
  platform::TFile& Handle();
  // After the file was cut through Handle(): the next read looks at the
  // size again.
  void ForgetKnownSize() { FKnownSize = 0; }
  // The path every system call uses (the wide name when there is one).
  std::string SystemFilePath() const;
  platform::TFileSystem& FileSystem() const;
  // The ANSI name followed by the wide name, as messages show the pair.
  std::u16string FileNames() const;
  TDVEAccessMode AccessMode() const { return FAccessMode; }
  TDVEShareMode ShareMode() const { return FShareMode; }
  bool IsOpened() const { return FIsOpened; }

 private:
  std::string SystemPath(bool wide) const;
  std::u16string AnsiName() const;
  void CheckOpened(const char16_t* operation) const;
  void CheckClosed(const char16_t* operation) const;
  void Seek(int64_t position, int32_t errorCode);
  void Hold(int64_t pos, const void* buffer, int64_t count);
  // Copies what the held writes put into [pos, pos + count) over buffer.
  void OverlayHeld(void* buffer, int64_t count, int64_t pos);
  // The kept regions that [pos, pos + count) overlaps go.
  void ForgetKeptRegion(int64_t pos, int64_t count);
  // The bytes of [pos, pos + count) as they now are, kept when the file
  // is open for writing.
  void KeepRegion(int64_t pos, const void* buffer, int64_t count);

  std::string FFileName;
  std::u16string FFileNameUnicode;
  TDVEAccessMode FAccessMode = amReadWrite;
  TDVEShareMode FShareMode = smShared;
  uint32_t FAttrFlags = 0x10000080;
  platform::TFileSystem* FFileSystem;  // not owned; nullptr: the active one
  std::unique_ptr<platform::TFile> FFile;
  TDVEJournal* FJournal = nullptr;
  // The file pointer of the original object: where the last transfer ended.
  int64_t FPosition = 0;
  // A size the file had at least when last looked at or written: a read
  // within it needs no look at the size (a system call of its own).
  int64_t FKnownSize = 0;
  bool FIsOpened = false;
  // Writes held for the journal's sync, by offset, none overlapping
  // another; their bytes and the end of the last.
  std::map<int64_t, std::vector<uint8_t>> FHeld;
  int64_t FHeldBytes = 0;
  int64_t FHeldEnd = 0;
  std::mutex FHeldMutex;
  // Regions ReadKeptBuffer answers, by offset, none overlapping another.
  std::map<int64_t, std::vector<uint8_t>> FKept;
  std::mutex FKeptMutex;
  // Kept for the layout of the original object; no operation takes it.
  std::unique_ptr<TDVEReadWriteThreadSyncBySingleCriticalSection> FThreadSync;
};

}  // namespace dve

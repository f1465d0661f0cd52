// The container's file layer: disk and memory files behind one interface,
// and the huge file, one logical 64-bit file stored as a chain of part files
// that each begin with the "DVMVHFSS" part header (layout in CFSLayout.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/FileSystem.h"
#include "platform/rtl/Streams.h"

namespace cfs {

// Raises the platform's general exception with an ANSI message.
[[noreturn]] void CFSRaise(const std::string& ansiMessage);
// The text in double quotation marks, inner ones doubled.
std::string CFSQuoted(const std::string& text);

// Copies count bytes from the position of from to the position of to
// through one buffer of at most chunk bytes (ReadBuffer and WriteBuffer, so
// a short read or write raises); report gets the bytes done after each.
template <class From, class To, class Report>
void CopyInChunks(From& from, To& to, int64_t count, int64_t chunk, Report report) {
  std::vector<uint8_t> buffer(static_cast<size_t>(count < 1 ? 1 : count < chunk ? count : chunk));
  for (int64_t done = 0; done < count;) {
    const auto n = static_cast<int32_t>(count - done < chunk ? count - done : chunk);
    from.ReadBuffer(buffer.data(), n);
    to.WriteBuffer(buffer.data(), n);
    done += n;
    report(done);
  }
}
template <class From, class To>
void CopyInChunks(From& from, To& to, int64_t count, int64_t chunk) {
  CopyInChunks(from, to, count, chunk, [](int64_t) {});
}

// Seek origins of the file layer.
inline constexpr uint16_t kFromBeginning = 0;
inline constexpr uint16_t kFromCurrent = 1;
inline constexpr uint16_t kFromEnd = 2;

class TCFSAbstractFile {
 public:
  TCFSAbstractFile(std::string fileName, bool readOnly, bool exclusive);
  virtual ~TCFSAbstractFile() = default;
  TCFSAbstractFile(const TCFSAbstractFile&) = delete;
  TCFSAbstractFile& operator=(const TCFSAbstractFile&) = delete;

  virtual void SetExclusive(bool value);
  virtual void SetPosition(int64_t value);
  virtual int64_t GetPosition();
  virtual void SetReadOnly(bool value);
  virtual void SetSize(int64_t value) = 0;
  virtual int64_t GetSize();
  virtual void Close() = 0;
  virtual void FlushBuffers() = 0;
  virtual bool Open(bool create) = 0;
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int64_t Seek(int64_t offset, uint16_t origin) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;

  int64_t CopyFrom(TCFSAbstractFile& source, int64_t count);
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
  void Reopen();

  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string name) { FFileName = std::move(name); }
  bool Exclusive() const { return FExclusive; }
  bool ReadOnly() const { return FReadOnly; }
  int64_t Position() { return GetPosition(); }
  int64_t Size() { return GetSize(); }

 protected:
  bool FExclusive;
  bool FReadOnly;

 private:
  std::string FFileName;  // ANSI
};

// A disk file, opened through the active platform file system (the
// system's, or a test's); none while closed. Sharing is enforced between
// processes: exclusive files take an exclusive lock.
class TCFSDiskFile final : public TCFSAbstractFile {
 public:
  TCFSDiskFile(std::string fileName, bool readOnly, bool exclusive);
  ~TCFSDiskFile() override;

  void SetExclusive(bool value) override;
  void SetReadOnly(bool value) override;
  void SetSize(int64_t value) override;
  void Close() override;
  void FlushBuffers() override;
  bool Open(bool create) override;
  int32_t Read(void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, uint16_t origin) override;
  int32_t Write(const void* buffer, int32_t count) override;

  bool IsOpen() const { return FFile != nullptr; }

 private:
  std::unique_ptr<platform::TFile> FFile;
  int64_t FPosition = 0;
};

// A file held in a memory stream; its content goes with Close.
class TCFSMemoryFile final : public TCFSAbstractFile {
 public:
  TCFSMemoryFile(std::string fileName, bool readOnly, bool exclusive);

  void SetSize(int64_t value) override;
  void Close() override;
  void FlushBuffers() override {}
  bool Open(bool create) override;
  int32_t Read(void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, uint16_t origin) override;
  int32_t Write(const void* buffer, int32_t count) override;

 private:
  std::unique_ptr<platform::TMemoryStream> FStream;
};

// How a huge file is opened, written with designated initialisers:
// {.Exclusive = true} for a container this process alone writes.
struct TCFSFileMode {
  bool ReadOnly = false;
  bool Exclusive = false;
  bool InMemory = false;
};

class TCFSHugeFile {
 public:
  // partitionSize -1 asks for the largest file the volume holds.
  TCFSHugeFile(std::string fileName, TCFSFileMode mode, int64_t partitionSize);
  ~TCFSHugeFile();
  TCFSHugeFile(const TCFSHugeFile&) = delete;
  TCFSHugeFile& operator=(const TCFSHugeFile&) = delete;

  bool Open(bool create, bool ignoreErrors);
  void Close();
  void FlushBuffers();

  int32_t Read(void* buffer, int32_t count);
  int32_t Write(const void* buffer, int32_t count);
  int64_t Seek(int64_t offset, uint16_t origin);
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);

  int64_t Position() { return Seek(0, kFromCurrent); }
  void SetPosition(int64_t value) { Seek(value, kFromBeginning); }
  int64_t Size() const { return FSize; }
  void SetSize(int64_t newSize);

  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value) { FExclusive = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool InMemory() const { return FInMemory; }
  void SetInMemory(bool value);
  const std::string& FileName() const { return FFileName; }
  bool IsFileOpen() const { return FIsFileOpen; }
  int64_t PartitionSize() const { return FPartitionSize; }
  int64_t PartitionDataSize() const { return FPartitionDataSize; }
  int64_t StubSize() const { return FStubSize; }
  size_t PartCount() const { return FParts.size(); }
  // The chain found at open did not hold together (a missing part, a next
  // name the naming rule does not give, a part longer than the part size):
  // what could be opened is read, nothing is written.
  bool ChainDamaged() const { return FChainDamaged; }
  // New parts are made only for a chain this object created, or one whose
  // part size is the one the volume's rule gives: a chain made for another
  // file system, or a header changed by damage, never spreads into new
  // files beside it.
  bool MayAddParts() const { return !FChainDamaged && (FCreated || FPartitionSize == FRuleSize); }
  const std::string& PartFileName(size_t i) const { return FParts.at(i)->FileName(); }

  int64_t CopyFrom(TCFSHugeFile& source, int64_t count);
  void SaveToStream(platform::TStream& stream);
  void LoadFromStream(platform::TStream& stream);

  bool CopyFile(const std::string& newName);
  bool RenameFile(const std::string& newName);
  bool DeleteFile();

 private:
  struct Location {
    size_t part;
    int64_t offset;        // in the part's data area
    int64_t filePosition;  // in the part file
  };
  Location Locate(int64_t position) const;
  int64_t RoomInPart(const Location& at) const;
  bool InternalOpen(const std::string& name, bool create, bool ignoreErrors);
  bool OpenPartFiles(const std::string& name);
  void FindStub(TCFSAbstractFile& part);
  bool AddPartFile();
  void DeleteLastPartFile();
  std::unique_ptr<TCFSAbstractFile> MakePart(const std::string& name) const;
  void WritePartHeader(TCFSAbstractFile& part, size_t index, const std::string& nextName);
  std::string NewPartName() const;
  void RefuseWriteIfDamaged(const char* operation) const;

  std::string FFileName;
  bool FExclusive;
  bool FReadOnly;
  bool FInMemory;
  int64_t FPosition = 0;
  int64_t FSize = 0;
  int64_t FPartitionSize = 0;
  int64_t FPartitionDataSize = 0;
  std::vector<std::unique_ptr<TCFSAbstractFile>> FParts;
  bool FIsFileOpen = false;
  int64_t FStubSize = 0;
  int64_t FRuleSize = 0;  // the part size the constructor's rule gave
  bool FCreated = false;
  bool FChainDamaged = false;
};

}  // namespace cfs

// Streams over one file inside the container: the raw user stream on the
// file API, the advanced stream that stores a compressed file as "DVCS"
// blocks (a 128-byte stream header, then independently compressed blocks
// with 16-byte block headers; layout in CFSLayout.h), and the file stream
// the program reads its pictures through.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container/CFSBlockFormat.h"
#include "container/CFSCompression.h"
#include "container/CFSFileSystem.h"
#include "platform/rtl/Streams.h"

namespace cfs {

// The "DVCS" stream header.
struct TCFSFileStreamHeader {
  int32_t BlockSize = 0;
  uint32_t Crc32 = 0;
  int32_t NumBlocks = 0;
  float version = 2.0f;
  uint8_t compressionLevel = 0;
  uint8_t CrcMode = 0;
  uint8_t EncMethod = 0;
  int32_t CustomHeaderSize = 0;

  void Encode(uint8_t* out) const;
  bool Decode(const uint8_t* in);
};

// Block headers with the stored position of each.
struct TCFSHeadersArray {
  std::vector<TCFSHeader> Items;
  std::vector<int64_t> Positions;
  int32_t ItemCount() const { return static_cast<int32_t>(Items.size()); }
  void AppendItem(const TCFSHeader& value, int64_t pos) {
    Items.push_back(value);
    Positions.push_back(pos);
  }
  void SetSize(int32_t n) {
    Items.resize(static_cast<size_t>(n));
    Positions.resize(static_cast<size_t>(n));
  }
  // The last block whose stored position is not above pos (0 when none).
  int32_t FindPosition(int64_t pos) const;
};

class TCFSUserFileStream : public platform::TStream {
 public:
  // cfs must outlive the stream.
  TCFSUserFileStream(TContainerFileSystem* cfs, const std::string& fileName, uint16_t mode, const std::string& password,
                     const std::string& question, const std::string& answer);
  ~TCFSUserFileStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  int64_t GetSize() override;

  void SaveToStream(platform::TStream& stream);
  void LoadFromStream(platform::TStream& stream);
  void SaveToFile(const std::string& fileName);
  void LoadFromFile(const std::string& fileName);

  TContainerFileSystem* CFSHandle() const { return FCFSHandle; }
  const std::string& FileName() const { return FFileName; }
  int32_t Handle() const { return FHandle; }
  bool Encrypted() const { return FCFSHandle->IsFileEncrypted(FFileName); }
  TCFSNoCancelProgressEvent OnProgress;

 private:
  void Report(double percent) {
    if (OnProgress) OnProgress(this, percent);
  }
  TContainerFileSystem* FCFSHandle;
  std::string FFileName;
  int32_t FHandle = -1;
};

class TCFSAdvancedFileStream : public platform::TStream {
 public:
  TCFSAdvancedFileStream(TContainerFileSystem* cfs, const std::string& fileName, uint16_t mode,
                         const std::string& password, const std::string& question, const std::string& answer,
                         TCFSCompressionLevel compressLevel);
  // createLayout starts a new stored layout whatever the mode; exactLevel
  // takes cfsNone as no compression instead of the container's default.
  TCFSAdvancedFileStream(TContainerFileSystem* cfs, const std::string& fileName, uint16_t mode,
                         const std::string& password, const std::string& question, const std::string& answer,
                         TCFSCompressionLevel compressLevel, bool createLayout, bool exactLevel);
  ~TCFSAdvancedFileStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  int64_t GetSize() override;

  void SaveToStream(platform::TStream& stream);
  void LoadFromStream(platform::TStream& stream);
  void SaveToFile(const std::string& fileName);
  void LoadFromFile(const std::string& fileName);

  TCFSCompressionLevel CompressionLevel() const { return FCompressionLevel; }
  double GetCompressionRate();
  int32_t PackedSize() const { return static_cast<int32_t>(FPackedSize); }
  int32_t Handle() const { return FFile->Handle(); }
  TContainerFileSystem* CFSHandle() const { return FCFSHandle; }
  const std::string& FileName() const { return FFileName; }
  bool Encrypted() const { return FFile->Encrypted(); }
  int32_t BlockCount() const { return headers.ItemCount(); }
  const TCFSHeadersArray& Blocks() const { return headers; }
  TCFSNoCancelProgressEvent OnProgress;

 private:
  bool Compressed() const { return FCompressionLevel != cfsNone; }
  void Open(bool create);
  // The block decompressed, valid until the next LoadBlock or change.
  const std::vector<uint8_t>& LoadBlock(int32_t i);
  void PrepareBufferForWriting(const uint8_t* data, int32_t trueSize, TCFSHeader& header, std::vector<uint8_t>& packed);
  void WriteStreamHeader();
  void RecalcSizes();
  void Report(double percent) {
    if (OnProgress && !FNoProgress) OnProgress(this, percent);
  }

  int32_t FBlockSize = 1048576;
  double FProgress = 0;
  double FProgressMax = 0;
  TCFSHeadersArray headers;
  int64_t FTrueSize = 0;
  int64_t FPackedSize = 0;
  int32_t FCurrentHeader = 0;
  int64_t FCurrentPos = 0;
  TCFSCompressionLevel FCompressionLevel = cfsNone;
  double FCompressionRate = 0;
  bool FNoProgress = false;
  std::string FFileName;
  TContainerFileSystem* FCFSHandle;
  bool FIsCFSRelativeOffsets;
  std::unique_ptr<TCFSUserFileStream> FFile;
  TCFSFileStreamHeader FHeader;
  // The last block decompressed, so that small sequential reads do not
  // decompress a block again for every call.
  int32_t FCachedBlock = -1;
  std::vector<uint8_t> FCachedData;
};

class TCFSFileStream : public platform::TStream {
 public:
  TCFSFileStream(TContainerFileSystem* cfs, const std::string& fileName, uint16_t mode, const std::string& password,
                 const std::string& question, const std::string& answer, TCFSCompressionLevel compressLevel);
  ~TCFSFileStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  int64_t GetSize() override;

  void SaveToStream(platform::TStream& stream);
  void LoadFromStream(platform::TStream& stream);
  void SaveToFile(const std::string& fileName);
  void LoadFromFile(const std::string& fileName);

  TCFSCompressionLevel CompressionLevel() const { return cStream->CompressionLevel(); }
  void SetCompressionLevel(TCFSCompressionLevel level);
  void ChangeEncryption(const std::string& newPassword, const std::string& newQuestion, const std::string& newAnswer);
  int32_t PackedSize() const { return cStream->PackedSize(); }
  double CompressionRate() { return cStream->GetCompressionRate(); }
  bool Encrypted() const { return cStream->Encrypted(); }
  int32_t Handle() const { return cStream->Handle(); }
  TContainerFileSystem* CFSHandle() const { return cStream->CFSHandle(); }
  const std::string& FileName() const { return FFileName; }
  const std::string& Password() const { return FPassword; }
  TCFSNoCancelProgressEvent OnProgress;

 private:
  void PassProgress() { cStream->OnProgress = OnProgress; }
  // Renames the file to name + ".bak", makes it anew and loads it from the
  // copy, which is deleted afterwards.
  void Rewrite(TCFSCompressionLevel level, const std::string& newPassword, const std::string& question,
               const std::string& answer, bool keepPasswordHeader);

  std::unique_ptr<TCFSAdvancedFileStream> cStream;
  uint16_t FMode;
  std::string FFileName;
  std::string FPassword;
  bool bReadOnly;
};

}  // namespace cfs

// The container file as a file of equal pages: the 256-byte "DVCFSSGN"
// container header in page 0 and, in every other page, a 32-byte page header
// with checksum and encryption type before the data (layout in CFSLayout.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container/CFSFileCtrl.h"
#include "container/CFSKeys.h"
#include "platform/rtl/Streams.h"

namespace cfs {

struct TContainerFileHeader {
  uint32_t CRC = 0;
  float Version = 0;
  int32_t PageSize = 0;
  int32_t ExtentPageCount = 0;
  int32_t HDRPageCount = 0;
  int32_t GAMPageCount = 0;
  int32_t PFSPageCount = 0;
  int32_t DIRPageCount = 0;
  int32_t DIRFirstPageNo = 0;
  int32_t DIRElementsCount = 0;
  int32_t TOTALPageCount = 0;
  TPasswordHeaderBytes PasswordHeader{};
  uint8_t EncMethod = 0;
  uint8_t CompressionLevel = 0;

  // The 256 stored bytes (CRC as held in the field).
  void Encode(uint8_t* out) const;
  // False when the signature is missing.
  bool Decode(const uint8_t* in);
};

struct TPageHeader {
  int32_t NextPageNo = -1;
  uint32_t CRC = 0;
  uint8_t PageType = 0;
  uint8_t EncType = 0;
  uint8_t CrcType = 0;
  uint8_t reserved1 = 0;
  uint8_t reserved2[20] = {};

  void Encode(uint8_t* out) const;
  void Decode(const uint8_t* in);
};

// A page in memory: its header and the caller's data buffer (pData, not
// owned), or the page's own buffer after AllocPageBuffer.
struct TFFPage {
  TPageHeader PageHeader;
  uint8_t* pData = nullptr;
  std::vector<uint8_t> Buffer;
};

// Page read and write outcomes (FLastError).
inline constexpr int32_t kErrPageHeaderRead = -7;
inline constexpr int32_t kErrPageHeaderWrite = -8;
inline constexpr int32_t kErrPageDataRead = -9;
inline constexpr int32_t kErrPageDataWrite = -10;
inline constexpr int32_t kErrPageChecksum = -11;
inline constexpr int32_t kErrPageDecipher = -12;
inline constexpr int32_t kErrPageEncipher = -13;
// A page number outside the pages of the container.
inline constexpr int32_t kErrPageNumber = -20;
// A page a write would change belongs to another owner as well.
inline constexpr int32_t kErrPageOwner = -21;
// The host file's part chain is damaged: nothing is written.
inline constexpr int32_t kErrPartChain = -22;

// Open modes.
inline constexpr uint16_t kModeCreate = 0xFF00;
inline constexpr uint16_t kModeExclusive = 0x10;

// The smallest page size Create accepts (a page header and one directory
// entry); the repair lowers it while it rebuilds an older container.
int32_t MinPageSize();
void SetMinPageSize(int32_t value);
// The largest page size accepted, so that a damaged header cannot ask for
// huge buffers.
inline constexpr int32_t kMaxPageSize = 64 * 1024 * 1024;

// Where the allocation maps keep their bits, derived from the page data size
// and the pages per extent. A header whose geometry is not sound (a count
// of zero, a step beyond the page numbers) is damage.
struct TAllocationGeometry {
  int64_t PFSPageSize = 0;        // bitmap bytes in one PFS page
  int64_t PFSExtentsPerPage = 0;  // extents one PFS page covers
  int64_t GAMPageSize = 0;        // bitmap bytes in one GAM or SGAM page
  int64_t GAMExtentsPerPage = 0;  // extents one GAM page covers
  int64_t PFSStep = 0;            // pages between two PFS pages
  int64_t GAMStep = 0;            // pages between two GAM pages

  static TAllocationGeometry Make(int64_t pageDataSize, int64_t extentPageCount);
  bool Sound() const;
};

class TPageFileManager {
 public:
  TPageFileManager(const std::string& fileName, uint16_t mode, const std::string& password, const std::string& question,
                   const std::string& answer, bool isInMemory, int32_t pageSize, int32_t extentPageCount,
                   int64_t partFileSize);
  ~TPageFileManager();
  TPageFileManager(const TPageFileManager&) = delete;
  TPageFileManager& operator=(const TPageFileManager&) = delete;

  void LoadSFHeader();
  void SaveSFHeader();
  bool InternalLoadHeader(int64_t fileOffset);

  // size < 0 means the whole data area; size 0 moves the header alone.
  bool ReadPage(TFFPage& buffer, int32_t pageNo, int32_t size, const std::string& password, bool ignoreEncrypted);
  bool WritePage(TFFPage& buffer, int32_t pageNo, int32_t size, const std::string& password);
  bool EncodeBuffer(uint8_t* buffer, int32_t size, uint8_t encType, const std::string& key);
  bool DecodeBuffer(uint8_t* buffer, int32_t size, uint8_t encType, const std::string& key);

  void AllocPageBuffer(TFFPage& page) const;
  void FreePageBuffer(TFFPage& page) const;
  int64_t GetPageOffset(int32_t pageNo) const { return static_cast<int64_t>(pageNo) * FHeader.PageSize; }
  bool AppendPages(int32_t qty);

  bool RenameFile(const std::string& newName);
  bool DeleteFile();
  void FlushFileBuffers();
  bool InMemory() const { return FInMemory; }
  void SetInMemory(bool value);
  void LoadFromStream(platform::TStream& stream);
  void SaveToStream(platform::TStream& stream);
  int64_t DiskFree() const;
  // Closes the host file (repair swaps files under a closed container).
  void CloseHostFile();
  // Opens the host file again after CloseHostFile.
  bool ReopenHostFile();

  int32_t PageDataSize() const { return FHeader.PageSize - 32; }
  TCFSHugeFile& CFSFile() { return *FCfsFile; }
  const std::string& FileName() const { return FFileName; }

  TContainerFileHeader FHeader;
  std::string FKey;  // the container key, empty without container password
  int32_t FLastError = 0;
  bool FReadOnly = false;
  bool FExclusive = false;
  bool FInMemory = false;
  std::string FPassword;
  std::string FFileName;

 private:
  // The start of ReadPage and WritePage: false (-20) for a page that does
  // not exist; a negative size becomes the whole data area.
  bool BeginPageIO(int32_t pageNo, int32_t& size, const char* operation);
  // The header's geometry must allow every page computation.
  bool HeaderIsSound() const;
  TCFSFileMode FileMode() const { return {.ReadOnly = FReadOnly, .Exclusive = FExclusive, .InMemory = FInMemory}; }
  std::unique_ptr<TCFSHugeFile> FCfsFile;
};

}  // namespace cfs

// The engine's own structures inside a disk database file (system
// directory, active-session file, table list, stored-function list, table
// lock, metadata and most-updated-data files) stored as chains of pages.
//
// Stored form: every page of the chain carries the file's type id and owner
// id in its page header and the next page's number (-1 on the last). The
// first page's data starts with the 10-byte internal file header
// ("DVSF", stored size, compression algorithm, compression mode); content
// byte x lies on page (x + 10) div PageDataSize at data offset
// (x + 10) mod PageDataSize. Layout constants: DVEDiskFormat.h.
//
// Buffered files keep their content in a memory stream (read and written
// whole, optionally packed with zlib above the compression threshold);
// direct files are read and written in place and offer byte locks. Pages
// come from a page cache (the caller's transaction) or, without one,
// straight from the disk page manager.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/foundation/DVECompressBuffers.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETypesEnums.h"
#include "engine/storage/DVEPages.h"

namespace dve {

class TDVEDiskPageManager;
class TDVECache;

// Buffered compressible files larger than this many bytes are packed.
inline std::atomic<int32_t> DVEInternalFileCompressionThreshold{1433};

class TDVEInternalDBFile {
 public:
  // pageManager and cache (may be null) are not owned.
  TDVEInternalDBFile(TDVEDiskPageManager* pageManager, uint16_t pageTypeID, int32_t objectID, bool directAccess,
                     bool compressed, TDVECache* cache);
  ~TDVEInternalDBFile();
  TDVEInternalDBFile(const TDVEInternalDBFile&) = delete;
  TDVEInternalDBFile& operator=(const TDVEInternalDBFile&) = delete;

  // A new chain able to hold fileSize content bytes, every page's header
  // written. The file then counts as read.
  void CreateFile(uint32_t fileSize, int32_t sessionID, TDVEDBStateType stateType, uint32_t state);
  // Binds to an existing chain without reading it (a start page below 3
  // raises 10698).
  void OpenFile(int32_t startPageNo);
  // Reads the chain: the whole content (buffered) or the page headers
  // (direct). A first page without "DVSF" raises 11847, a chain that comes
  // back to a page raises 11812, packed content that does not unpack 11873.
  void ReadFile(int32_t sessionID, TDVEDBStateType stateType, uint32_t state);
  // Stores the stream (buffered files only), packing it when compressible.
  void WriteFile(int32_t sessionID, TDVEDBStateType stateType, uint32_t state);
  // Empties the content; the first page stays.
  void EmptyFile(int32_t sessionID, TDVEDBStateType stateType, uint32_t state);
  // Frees every page of the chain, the first included.
  void DeleteFile(int32_t sessionID, TDVEDBStateType stateType, uint32_t state);

  // Content bytes in place (direct transfers; encrypted with the store's
  // settings unless doNotEncrypt).
  void DirectReadBuffer(void* buffer, uint32_t count, uint32_t position, bool doNotEncrypt);
  void DirectWriteBuffer(const void* buffer, uint32_t count, uint32_t position, bool doNotEncrypt);

  // The file lock (byte 0 of the first page) and the locks of single
  // content bytes, through the store's byte locks.
  [[nodiscard]] bool LockFile(bool exclusive);
  [[nodiscard]] bool UnlockFile(bool exclusive);
  [[nodiscard]] bool LockByte(uint32_t byteNo);
  [[nodiscard]] bool UnlockByte(uint32_t byteNo);
  bool IsByteLocked(uint32_t byteNo);
  bool IsRegionLocked(int64_t position, int32_t count);

  // The content of a buffered file (null for a direct one).
  TDVEMemoryStream* DataStream() const { return FDataStream.get(); }
  int32_t StartPageNo() const { return FStartPageNo; }
  uint32_t Size() const { return FSize; }
  const TDVEPageArray& Pages() const { return FPages; }
  TDVECompressionAlgorithm CompressionAlgorithm() const { return FCompressionAlgorithm; }
  uint8_t CompressionMode() const { return FCompressionMode; }
  bool FileRead() const { return FFileRead; }
  uint16_t PageTypeID() const { return FPageTypeID; }

 private:
  void ResizeFile(uint32_t newSize, int32_t sessionID, TDVEDBStateType stateType, uint32_t state);
  void FillPageHeader(TDVEPage& page, bool isFirst, int32_t nextPageNo);
  // The page to change: from the cache (held until GivePage) or the
  // private page bound to the number.
  TDVEPage* TakePageForWrite(int32_t pageNo, int32_t sessionID, TDVEDBStateType stateType, uint32_t state);
  // Gives a cache page back, or writes the private page (in the direct
  // style only its header part unless wholePage).
  void GivePage(TDVEPage* page, bool isFirst, bool wholePage);
  TDVEPage& PrivatePage();
  int32_t HeaderPartSize(bool isFirst) const;
  void PackContent();
  void RestorePlainContent() noexcept;
  void UnpackContent();
  void CheckRange(int64_t position, int64_t count, int32_t firstCode, int32_t lastCode, int32_t sizeCode,
                  const char16_t* message);
  template <class Piece>
  void ForEachPiece(int64_t position, int64_t count, Piece&& piece);
  // The page and page offset of content byte byteNo; code is raised for a
  // byte outside the chain (or, with withinSize, outside the content).
  struct TBytePlace {
    int32_t pageNo;
    uint16_t offset;
  };
  TBytePlace PlaceOfByte(uint32_t byteNo, int32_t code, bool withinSize) const;

  TDVEDiskPageManager* LPageManager;
  TDVECache* LCache;
  std::unique_ptr<TDVEMemoryStream> FDataStream;
  int32_t FStartPageNo = -1;
  uint16_t FPageTypeID;
  int32_t FObjectID;
  bool FDirectAccess;
  bool FCompressed;
  std::unique_ptr<TDVEPage> FPrivatePage;
  bool FExclusiveLock = false;
  TDVEPageArray FPages{0, 1, 100};
  uint32_t FSize = 0;
  int64_t FTotalSize = 10;
  TDVECompressionAlgorithm FCompressionAlgorithm = acaNone;
  uint8_t FCompressionMode = 0;
  bool FFileRead = false;
  // The plain content set aside while the packed form is written.
  TDVEMemoryBlock FTempBuffer;
  int64_t FTempSize = 0;
  bool FTempSet = false;
};

}  // namespace dve

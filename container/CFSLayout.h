// Byte layouts of the container file, shared by its readers, writers and
// tests: the part header of every part file, the container header in page 0,
// the page header, the directory entry and the compressed-stream headers.
// All integers are little-endian.
#pragma once

#include <cstdint>
#include <cstring>

namespace cfs::layout {

// Part header at the start of every part file (after the stub in the first).
inline constexpr char kPartSignature[] = "DVMVHFSS";
inline constexpr int32_t kPartHeaderSize = 280;
inline constexpr int32_t kPartSizeOffset = 8;       // int64: the chain's part size
inline constexpr int32_t kPartNextNameOffset = 16;  // name of the next part, zero-terminated
inline constexpr int32_t kPartNextNameSize = 261;
inline constexpr int32_t kPartNameMaxLength = 259;
// Smallest part: the header and 100 data bytes.
inline constexpr int64_t kMinPartDataSize = 100;

// Container header at offset 0 of page 0.
inline constexpr char kContainerSignature[] = "DVCFSSGN";
inline constexpr int32_t kContainerHeaderSize = 256;
inline constexpr int32_t kHdrCRC = 8;  // word checksum of bytes 12..255
inline constexpr int32_t kHdrCRCStart = 12;
inline constexpr int32_t kHdrVersion = 12;  // float
inline constexpr int32_t kHdrPageSize = 16;
inline constexpr int32_t kHdrExtentPageCount = 20;
inline constexpr int32_t kHdrHDRPageCount = 24;
inline constexpr int32_t kHdrGAMPageCount = 28;
inline constexpr int32_t kHdrPFSPageCount = 32;
inline constexpr int32_t kHdrDIRPageCount = 36;
inline constexpr int32_t kHdrDIRFirstPageNo = 40;
inline constexpr int32_t kHdrDIRElementsCount = 44;
inline constexpr int32_t kHdrTOTALPageCount = 48;
inline constexpr int32_t kHdrPasswordHeader = 52;
inline constexpr int32_t kHdrEncMethod = 224;
inline constexpr int32_t kHdrCompressionLevel = 225;
inline constexpr float kNewContainerVersion = 9.0f;
// Containers whose stored version, taken exactly, is not above this store
// absolute block positions; a stored 2.601f (2.6010000705718994) is above.
inline constexpr double kLastAbsoluteOffsetsVersion = 2.601;

inline constexpr int32_t kPasswordHeaderSize = 172;

// Page header at the start of every page but page 0.
inline constexpr int32_t kPageHeaderSize = 32;
inline constexpr int32_t kPgNextPageNo = 0;
inline constexpr int32_t kPgCRC = 4;
inline constexpr int32_t kPgPageType = 8;
inline constexpr int32_t kPgEncType = 9;
inline constexpr int32_t kPgCrcType = 10;

enum TPageType : uint8_t {
  ptDirectory = 1,
  ptGAM = 2,
  ptSGAM = 3,
  ptPFS = 4,
  ptPageMap = 5,
  ptUserData = 6,
};

inline constexpr uint8_t kEncNone = 0;
inline constexpr uint8_t kEncRijndael = 1;

// Directory entry.
inline constexpr int32_t kDirEntrySize = 512;
inline constexpr int32_t kDeFirstMapPageNo = 0;
inline constexpr int32_t kDeFileSize = 4;
inline constexpr int32_t kDeCreationTime = 12;
inline constexpr int32_t kDeLastModifiedTime = 20;
inline constexpr int32_t kDeLastAccessTime = 28;
inline constexpr int32_t kDeAttributes = 36;
inline constexpr int32_t kDeParentID = 40;
inline constexpr int32_t kDeFileCRC = 44;
inline constexpr int32_t kDePasswordHeader = 48;
inline constexpr int32_t kDeIsFolder = 220;
inline constexpr int32_t kDeIsDeleted = 221;
inline constexpr int32_t kDeEncMethod = 222;
inline constexpr int32_t kDeFileName = 224;
inline constexpr int32_t kDeFileNameSize = 260;
inline constexpr int32_t kMaxNameLength = 259;

// "DVCS" compressed stream header and block header.
inline constexpr char kStreamSignature[] = "DVCS";
inline constexpr int32_t kStreamHeaderSize = 128;
inline constexpr int32_t kShBlockSize = 4;
inline constexpr int32_t kShCrc32 = 8;
inline constexpr int32_t kShNumBlocks = 12;
inline constexpr int32_t kShVersion = 16;
inline constexpr int32_t kShCompressionLevel = 20;
inline constexpr int32_t kShCrcMode = 21;
inline constexpr int32_t kShEncMethod = 22;
inline constexpr int32_t kShCustomHeaderSize = 23;
inline constexpr int32_t kBlockHeaderSize = 16;

// The data pages a file of size bytes fills, pageDataSize bytes a page: no
// sum that a directory entry's size near 2^63 could overflow.
inline constexpr int64_t PagesForSize(int64_t size, int64_t pageDataSize) {
  return size <= 0 ? 0 : size / pageDataSize + (size % pageDataSize != 0 ? 1 : 0);
}

}  // namespace cfs::layout

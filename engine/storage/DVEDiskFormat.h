// Byte layout of the disk database file, shared by its readers, writers and
// tests: the database header with the header areas that follow it, the
// page header, the first-page header of internal files, page types and the
// system directory's items. All integers are little-endian.
//
//   D + 0        database header (HeaderSize, 298 bytes; never encrypted)
//   D + 298      free-space header (12)
//   D + 310      table-list header (12)
//   D + 322      stored-function header (8; format 5.1 and later only)
//   D + 330      lock bytes (3): free-space map, table list, stored functions
//   D + 333 + R  page 0, page 1, ... (R = ReservedSize)
//
// D is 0 for a plain database file and the length of the program part when
// the database is appended to a program file.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/rtl/ByteOrder.h"

namespace dve {

// The signature that starts a database header.
inline constexpr char DVEDatabaseSignature[4] = {'D', 'V', 'E', '5'};
// Signatures of pages and of the first page of internal files.
inline constexpr char DVEPageSignature[4] = {'D', 'V', 'S', 'P'};
inline constexpr char DVEInternalFileSignature[4] = {'D', 'V', 'S', 'F'};

namespace diskformat {

// Database header fields.
inline constexpr int kDBHeaderSize = 298;
inline constexpr int kSignatureOffset = 0;
inline constexpr int kVersionOffset = 4;  // IEEE double, not aligned
inline constexpr int kPageSizeOffset = 12;
inline constexpr int kHeaderSizeOffset = 14;
inline constexpr int kExtentPageCountOffset = 16;
inline constexpr int kMaxSessionCountOffset = 18;
inline constexpr int kReservedSizeOffset = 22;
inline constexpr int kCryptoHeaderOffset = 26;
inline constexpr int kCryptoHeaderSize = 268;
inline constexpr int kFSMHeaderSizeOffset = 294;
inline constexpr int kTLHeaderSizeOffset = 295;
inline constexpr int kLockedBytesCountOffset = 296;
inline constexpr int kUnicodeNamesOffset = 297;
// The change mark: the crypto header's last reserved byte (the four before
// it name the file), raised by one, modulo 256, by the first write of every
// journal's life. A journal whose file's mark has moved on by more than
// that one step is of an earlier state of the file. Earlier files hold 0
// there, and earlier builds leave it as it is.
inline constexpr int kChangeMarkOffset = kCryptoHeaderOffset + 263 + 4;

// Format versions.
inline constexpr double kCurrentVersion = 13.0;
inline constexpr double kMinVersion = 5.0;
inline constexpr double kMaxVersion = 99.999999;
// Formats from 5.1 on have the stored-function header and seven system pages.
inline constexpr double kStoredFunctionsVersion = 5.099999999;

// A file is made with the low 16 bits of its maximum session count.
inline constexpr uint32_t kMaxMaxSessionCount = 0xFFFF;

// Header areas of a new file.
inline constexpr int kFSMHeaderSize = 12;
inline constexpr int kTLHeaderSize = 12;
inline constexpr int kSFMHeaderSize = 8;
// Their fields (TDVEFSMHeader, TDVETLHeader, TDVESFMHeader below).
inline constexpr int kFSMTotalPageCountOffset = 0;
inline constexpr int kFSMFreePageCountOffset = 4;
inline constexpr int kFSMStateOffset = 8;
inline constexpr int kTLTableCountOffset = 0;
inline constexpr int kTLStateOffset = 4;
inline constexpr int kTLStatePageCountOffset = 8;
inline constexpr int kSFMCountOffset = 0;
inline constexpr int kSFMStateOffset = 4;
inline constexpr int kLockedBytesCount = 3;
inline constexpr int kFSMLockByte = 0;
inline constexpr int kTableListLockByte = 1;
inline constexpr int kStoredFunctionLockByte = 2;

// Page header: the first 21 bytes of every page that carries one.
inline constexpr int kPageHeaderSize = 21;
inline constexpr int kPageSignatureOffset = 0;
inline constexpr int kPageNextPageNoOffset = 4;
inline constexpr int kPageObjectIDOffset = 8;
inline constexpr int kPageCRC32Offset = 12;
inline constexpr int kPageTypeOffset = 16;
inline constexpr int kPageCRCTypeOffset = 18;
inline constexpr int kPageCipherTypeOffset = 19;
inline constexpr int kPageReservedOffset = 20;

// Page types.
inline constexpr uint16_t kPageTypeNone = 0;
inline constexpr uint16_t kPageTypeFresh = 1;
inline constexpr uint16_t kPageTypeSystemDirectory = 5;
inline constexpr uint16_t kPageTypeActiveSessions = 6;
inline constexpr uint16_t kPageTypeTablesList = 7;
inline constexpr uint16_t kPageTypeTableLockFile = 9;
inline constexpr uint16_t kPageTypeTableMetaData = 14;
inline constexpr uint16_t kPageTypeTableMostUpdatedData = 15;
inline constexpr uint16_t kPageTypeStoredFunctions = 17;

// Internal file header, at the start of the first page's data.
inline constexpr int kInternalFileHeaderSize = 10;
inline constexpr int kInternalFileSignatureOffset = 0;
inline constexpr int kInternalFileSizeOffset = 4;
inline constexpr int kInternalFileCompressionAlgorithmOffset = 8;
inline constexpr int kInternalFileCompressionModeOffset = 9;

// Fixed pages of every database.
inline constexpr int32_t kFirstPFSPage = 0;
inline constexpr int32_t kFirstGAMPage = 1;
inline constexpr int32_t kFirstSGAMPage = 2;
inline constexpr int32_t kSystemDirectoryPage = 3;

// One system directory item: first page (signed 32-bit), file type (byte).
inline constexpr int kSystemDirectoryItemSize = 5;

// Where page pageNo starts in a plain database file of the current format
// with reservedSize bytes reserved before the pages (333 + R + pageNo *
// pageSize), and where its data follows the page header.
inline constexpr int64_t PageFileOffset(int32_t pageNo, int32_t pageSize, int64_t reservedSize = 0) {
  return kDBHeaderSize + kFSMHeaderSize + kTLHeaderSize + kSFMHeaderSize + kLockedBytesCount + reservedSize +
         static_cast<int64_t>(pageNo) * pageSize;
}
inline constexpr int64_t PageDataFileOffset(int32_t pageNo, int32_t pageSize, int64_t reservedSize = 0) {
  return PageFileOffset(pageNo, pageSize, reservedSize) + kPageHeaderSize;
}

}  // namespace diskformat

// The database header in memory. Encode/Decode give its file form.
struct TDVEDBHeader {
  std::array<char, 4> Signature{};
  double Version = 0;
  uint16_t PageSize = 0;
  uint16_t HeaderSize = 0;
  uint16_t ExtentPageCount = 0;
  uint32_t MaxSessionCount = 0;
  uint32_t ReservedSize = 0;
  std::array<uint8_t, diskformat::kCryptoHeaderSize> CryptoHeader{};
  uint8_t FSMHeaderSize = 0;
  uint8_t TLHeaderSize = 0;
  uint8_t LockedBytesCount = 0;
  uint8_t FUnicodeNames = 0;

  void Encode(uint8_t* out) const;  // kDBHeaderSize bytes
  static TDVEDBHeader Decode(const uint8_t* in);
  bool HasSignature() const { return std::memcmp(Signature.data(), DVEDatabaseSignature, 4) == 0; }
  bool IsVersionValid() const { return Version >= diskformat::kMinVersion && Version <= diskformat::kMaxVersion; }
  bool IsMaxSessionCountValid() const {
    return MaxSessionCount >= 1 && MaxSessionCount <= diskformat::kMaxMaxSessionCount;
  }
};

// Free-space header: pages that exist, pages among them not in use, and a
// counter raised by every change of the map.
struct TDVEFSMHeader {
  int32_t TotalPageCount = 0;
  int32_t FreePageCount = 0;
  uint32_t State = 0;

  void Encode(uint8_t* out) const {  // kFSMHeaderSize bytes
    platform::PutI32(out + diskformat::kFSMTotalPageCountOffset, TotalPageCount);
    platform::PutI32(out + diskformat::kFSMFreePageCountOffset, FreePageCount);
    platform::PutU32(out + diskformat::kFSMStateOffset, State);
  }
  static TDVEFSMHeader Decode(const uint8_t* in) {
    return {platform::GetI32(in + diskformat::kFSMTotalPageCountOffset),
            platform::GetI32(in + diskformat::kFSMFreePageCountOffset),
            platform::GetU32(in + diskformat::kFSMStateOffset)};
  }
};

// Table-list header.
struct TDVETLHeader {
  uint32_t TableCount = 0;
  uint32_t State = 0;
  uint32_t StatePageCount = 0;

  void Encode(uint8_t* out) const {  // kTLHeaderSize bytes
    platform::PutU32(out + diskformat::kTLTableCountOffset, TableCount);
    platform::PutU32(out + diskformat::kTLStateOffset, State);
    platform::PutU32(out + diskformat::kTLStatePageCountOffset, StatePageCount);
  }
  static TDVETLHeader Decode(const uint8_t* in) {
    return {platform::GetU32(in + diskformat::kTLTableCountOffset), platform::GetU32(in + diskformat::kTLStateOffset),
            platform::GetU32(in + diskformat::kTLStatePageCountOffset)};
  }
};

// Stored-function list header.
struct TDVESFMHeader {
  int32_t Count = 0;
  uint32_t State = 0;

  void Encode(uint8_t* out) const {  // kSFMHeaderSize bytes
    platform::PutI32(out + diskformat::kSFMCountOffset, Count);
    platform::PutU32(out + diskformat::kSFMStateOffset, State);
  }
  static TDVESFMHeader Decode(const uint8_t* in) {
    return {platform::GetI32(in + diskformat::kSFMCountOffset), platform::GetU32(in + diskformat::kSFMStateOffset)};
  }
};

inline void TDVEDBHeader::Encode(uint8_t* out) const {
  using namespace diskformat;
  std::memset(out, 0, kDBHeaderSize);
  std::memcpy(out + kSignatureOffset, Signature.data(), 4);
  platform::PutF64(out + kVersionOffset, Version);
  platform::PutU16(out + kPageSizeOffset, PageSize);
  platform::PutU16(out + kHeaderSizeOffset, HeaderSize);
  platform::PutU16(out + kExtentPageCountOffset, ExtentPageCount);
  platform::PutU32(out + kMaxSessionCountOffset, MaxSessionCount);
  platform::PutU32(out + kReservedSizeOffset, ReservedSize);
  std::memcpy(out + kCryptoHeaderOffset, CryptoHeader.data(), kCryptoHeaderSize);
  out[kFSMHeaderSizeOffset] = FSMHeaderSize;
  out[kTLHeaderSizeOffset] = TLHeaderSize;
  out[kLockedBytesCountOffset] = LockedBytesCount;
  out[kUnicodeNamesOffset] = FUnicodeNames;
}

inline TDVEDBHeader TDVEDBHeader::Decode(const uint8_t* in) {
  using namespace diskformat;
  TDVEDBHeader h;
  std::memcpy(h.Signature.data(), in + kSignatureOffset, 4);
  h.Version = platform::GetF64(in + kVersionOffset);
  h.PageSize = platform::GetU16(in + kPageSizeOffset);
  h.HeaderSize = platform::GetU16(in + kHeaderSizeOffset);
  h.ExtentPageCount = platform::GetU16(in + kExtentPageCountOffset);
  h.MaxSessionCount = platform::GetU32(in + kMaxSessionCountOffset);
  h.ReservedSize = platform::GetU32(in + kReservedSizeOffset);
  std::memcpy(h.CryptoHeader.data(), in + kCryptoHeaderOffset, kCryptoHeaderSize);
  h.FSMHeaderSize = in[kFSMHeaderSizeOffset];
  h.TLHeaderSize = in[kTLHeaderSizeOffset];
  h.LockedBytesCount = in[kLockedBytesCountOffset];
  h.FUnicodeNames = in[kUnicodeNamesOffset];
  return h;
}

}  // namespace dve

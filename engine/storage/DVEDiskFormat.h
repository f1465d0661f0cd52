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

// Format versions.
inline constexpr double kCurrentVersion = 13.0;
inline constexpr double kMinVersion = 5.0;
inline constexpr double kMaxVersion = 99.999999;
// Formats from 5.1 on have the stored-function header and seven system pages.
inline constexpr double kStoredFunctionsVersion = 5.099999999;

// Header areas of a new file.
inline constexpr int kFSMHeaderSize = 12;
inline constexpr int kTLHeaderSize = 12;
inline constexpr int kSFMHeaderSize = 8;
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

// Little-endian field access on byte buffers.
inline uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(GetU32(p));
}
inline int64_t GetI64(const uint8_t* p) {
  return static_cast<int64_t>(static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32));
}
inline double GetDouble(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutI32(uint8_t* p, int32_t v) {
  PutU32(p, static_cast<uint32_t>(v));
}
inline void PutI64(uint8_t* p, int64_t v) {
  PutU32(p, static_cast<uint32_t>(static_cast<uint64_t>(v)));
  PutU32(p + 4, static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}
inline void PutDouble(uint8_t* p, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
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
};

// Free-space header: pages that exist, pages among them not in use, and a
// counter raised by every change of the map.
struct TDVEFSMHeader {
  int32_t TotalPageCount = 0;
  int32_t FreePageCount = 0;
  uint32_t State = 0;
};

// Table-list header.
struct TDVETLHeader {
  uint32_t TableCount = 0;
  uint32_t State = 0;
  uint32_t StatePageCount = 0;
};

// Stored-function list header.
struct TDVESFMHeader {
  int32_t Count = 0;
  uint32_t State = 0;
};

inline void TDVEDBHeader::Encode(uint8_t* out) const {
  using namespace diskformat;
  std::memset(out, 0, kDBHeaderSize);
  std::memcpy(out + kSignatureOffset, Signature.data(), 4);
  PutDouble(out + kVersionOffset, Version);
  PutU16(out + kPageSizeOffset, PageSize);
  PutU16(out + kHeaderSizeOffset, HeaderSize);
  PutU16(out + kExtentPageCountOffset, ExtentPageCount);
  PutU32(out + kMaxSessionCountOffset, MaxSessionCount);
  PutU32(out + kReservedSizeOffset, ReservedSize);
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
  h.Version = GetDouble(in + kVersionOffset);
  h.PageSize = GetU16(in + kPageSizeOffset);
  h.HeaderSize = GetU16(in + kHeaderSizeOffset);
  h.ExtentPageCount = GetU16(in + kExtentPageCountOffset);
  h.MaxSessionCount = GetU32(in + kMaxSessionCountOffset);
  h.ReservedSize = GetU32(in + kReservedSizeOffset);
  std::memcpy(h.CryptoHeader.data(), in + kCryptoHeaderOffset, kCryptoHeaderSize);
  h.FSMHeaderSize = in[kFSMHeaderSizeOffset];
  h.TLHeaderSize = in[kTLHeaderSizeOffset];
  h.LockedBytesCount = in[kLockedBytesCountOffset];
  h.FUnicodeNames = in[kUnicodeNamesOffset];
  return h;
}

}  // namespace dve

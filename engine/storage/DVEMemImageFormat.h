// Memory table images: the layout shared by their writer, their reader and
// the tests that pin it. All integers little-endian.
//
// Header, 42 bytes:
//   0  4  signature "DVS5"
//   4  8  version, IEEE double, 13.0
//  12  8  row count (live rows when written)
//  20  8  uncompressed size of the body; 0 when not compressed
//  28  8  block count, always 0
//  36  4  stored size: bytes of the compressed body, or the caller's block size
//  40  1  compression algorithm (0: the body is not compressed)
//  41  1  compression mode 1 to 9 (0 is written as 1)
// Then, never compressed: table name (wide string), creation date (8),
// table state (16), comment (wide string) — those three from version 5.0 —
// and the database's object-id counter (8).
// Then the body, plain or as stored-size bytes compressed as one buffer:
// sequences, field definitions, constraint definitions, index definitions
// and data, and, when rows were counted, the row table and each live row in
// slot order. A row's non-NULL BLOB slot holds the position of its BLOB
// item in the stream that holds the body; the row's items follow the row in
// field order: NumBlocks 4, UncompressedSize 8, stored size 8, the bytes.
//
// Database image: the number of names of the table list (4), one table
// image per name, then the stored functions.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/storage/DVEBLOBValueFormat.h"
#include "engine/storage/DVEStorageStreamItems.h"
#include "platform/rtl/ByteOrder.h"

namespace dve::memimage {

inline constexpr char kSignature[4] = {'D', 'V', 'S', '5'};
inline constexpr double kVersion = 13.0;
inline constexpr int kHeaderSize = 42;

inline constexpr int kSignatureOffset = 0;
inline constexpr int kVersionOffset = 4;
inline constexpr int kRecordCountOffset = 12;
inline constexpr int kUncompressedSizeOffset = 20;
inline constexpr int kNumBlocksOffset = 28;
inline constexpr int kStoredSizeOffset = 36;
inline constexpr int kCompressionAlgorithmOffset = 40;
inline constexpr int kCompressionModeOffset = 41;

// Versions a reader accepts, and the first with the table's dates, state
// and comment.
inline constexpr double kMaxReadVersion = 13.0001;
inline constexpr double kMinReadVersion1 = 1.0001;    // below: 10443
inline constexpr double kMinReadVersion2 = 1.010001;  // below: 10454
inline constexpr double kMinReadVersion3 = 1.020001;  // below: 10455
inline constexpr double kTableInfoVersion = 5.0;

// A BLOB item in the body: its head, then stored-size bytes.
inline constexpr int kBLOBItemHeadSize = 20;
// A BLOB value block of a memory row (DVEBLOBValueFormat.h): its head is
// the first 12 bytes of an item's head.
inline constexpr int kBLOBBlockHeadSize = blobvalue::kHeaderSize;

struct THeader {
  char Signature[4] = {'D', 'V', 'S', '5'};
  double Version = kVersion;
  int64_t RecordCount = 0;
  int64_t UncompressedSize = 0;
  int64_t NumBlocks = 0;
  int32_t StoredSize = 0;
  uint8_t CompressionAlgorithm = 0;
  uint8_t CompressionMode = 1;
};

// kHeaderSize bytes.
inline void EncodeHeader(const THeader& h, uint8_t* out) {
  std::memcpy(out + kSignatureOffset, h.Signature, 4);
  platform::PutF64(out + kVersionOffset, h.Version);
  platform::PutU64(out + kRecordCountOffset, static_cast<uint64_t>(h.RecordCount));
  platform::PutU64(out + kUncompressedSizeOffset, static_cast<uint64_t>(h.UncompressedSize));
  platform::PutU64(out + kNumBlocksOffset, static_cast<uint64_t>(h.NumBlocks));
  platform::PutU32(out + kStoredSizeOffset, static_cast<uint32_t>(h.StoredSize));
  out[kCompressionAlgorithmOffset] = h.CompressionAlgorithm;
  out[kCompressionModeOffset] = h.CompressionMode;
}

inline THeader DecodeHeader(const uint8_t* in) {
  THeader h;
  std::memcpy(h.Signature, in + kSignatureOffset, 4);
  h.Version = platform::GetF64(in + kVersionOffset);
  h.RecordCount = static_cast<int64_t>(platform::GetU64(in + kRecordCountOffset));
  h.UncompressedSize = static_cast<int64_t>(platform::GetU64(in + kUncompressedSizeOffset));
  h.NumBlocks = static_cast<int64_t>(platform::GetU64(in + kNumBlocksOffset));
  h.StoredSize = static_cast<int32_t>(platform::GetU32(in + kStoredSizeOffset));
  h.CompressionAlgorithm = in[kCompressionAlgorithmOffset];
  h.CompressionMode = in[kCompressionModeOffset];
  return h;
}

}  // namespace dve::memimage

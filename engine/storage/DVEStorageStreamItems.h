// The items of the storage back ends' stream forms (page stores,
// record-manager images, table and database images): little-endian
// integers and doubles moved exactly under the caller's native error code,
// their byte forms, and byte runs copied between streams.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "platform/rtl/ByteOrder.h"

namespace dve::streamitems {

inline void WriteU8(platform::TStream& s, uint8_t v, int32_t code) {
  DVEWriteBufferToStream(&v, 1, s, code);
}
inline void WriteU16(platform::TStream& s, uint16_t v, int32_t code) {
  uint8_t b[2];
  platform::PutU16(b, v);
  DVEWriteBufferToStream(b, 2, s, code);
}
inline void WriteI32(platform::TStream& s, int32_t v, int32_t code) {
  uint8_t b[4];
  platform::PutU32(b, static_cast<uint32_t>(v));
  DVEWriteBufferToStream(b, 4, s, code);
}
inline void WriteI64(platform::TStream& s, int64_t v, int32_t code) {
  uint8_t b[8];
  platform::PutU64(b, static_cast<uint64_t>(v));
  DVEWriteBufferToStream(b, 8, s, code);
}
inline void WriteF64(platform::TStream& s, double v, int32_t code) {
  uint8_t b[8];
  platform::PutF64(b, v);
  DVEWriteBufferToStream(b, 8, s, code);
}

inline uint8_t ReadU8(platform::TStream& s, int32_t code) {
  uint8_t v = 0;
  DVEReadBufferFromStream(&v, 1, s, code);
  return v;
}
inline uint16_t ReadU16(platform::TStream& s, int32_t code) {
  uint8_t b[2];
  DVEReadBufferFromStream(b, 2, s, code);
  return platform::GetU16(b);
}
inline int32_t ReadI32(platform::TStream& s, int32_t code) {
  uint8_t b[4];
  DVEReadBufferFromStream(b, 4, s, code);
  return static_cast<int32_t>(platform::GetU32(b));
}
inline int64_t ReadI64(platform::TStream& s, int32_t code) {
  uint8_t b[8];
  DVEReadBufferFromStream(b, 8, s, code);
  return static_cast<int64_t>(platform::GetU64(b));
}
inline double ReadF64(platform::TStream& s, int32_t code) {
  uint8_t b[8];
  DVEReadBufferFromStream(b, 8, s, code);
  return platform::GetF64(b);
}

// Byte runs of any length, moved in pieces a single transfer can carry.
inline void WriteBytes(platform::TStream& s, const uint8_t* p, int64_t size, int32_t code) {
  constexpr int64_t kPiece = int64_t{1} << 30;
  while (size > 0) {
    const auto n = static_cast<int32_t>(size < kPiece ? size : kPiece);
    DVEWriteBufferToStream(p, n, s, code);
    p += n;
    size -= n;
  }
}
inline void ReadBytes(platform::TStream& s, uint8_t* p, int64_t size, int32_t code) {
  constexpr int64_t kPiece = int64_t{1} << 30;
  while (size > 0) {
    const auto n = static_cast<int32_t>(size < kPiece ? size : kPiece);
    DVEReadBufferFromStream(p, n, s, code);
    p += n;
    size -= n;
  }
}

// count bytes from the position of one stream to the position of another,
// in pieces of 64 KB; short reads and writes raise under the given codes.
inline void CopyBytes(platform::TStream& from, platform::TStream& to, int64_t count, int32_t readCode,
                      int32_t writeCode) {
  constexpr int64_t kPiece = 65536;
  std::vector<uint8_t> piece(static_cast<size_t>(count < 1 ? 1 : (count < kPiece ? count : kPiece)));
  while (count > 0) {
    const auto n = static_cast<int32_t>(count < kPiece ? count : kPiece);
    DVEReadBufferFromStream(piece.data(), n, from, readCode);
    DVEWriteBufferToStream(piece.data(), n, to, writeCode);
    count -= n;
  }
}

// The bytes left between the position and the end.
inline int64_t BytesLeft(platform::TStream& s) {
  const int64_t left = s.Size() - s.Position();
  return left > 0 ? left : 0;
}

// Raises the short-read error of DVEReadBufferFromStream when fewer than
// size bytes are left, before the caller allocates anything for them.
inline void CheckBytesLeft(platform::TStream& s, int64_t size, int32_t code) {
  const int64_t left = BytesLeft(s);
  if (left >= size) return;
  throw EDVEException(code,
                      u"Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                      {s.Position(), s.Size(), size, left});
}

}  // namespace dve::streamitems

// Fixed-width integers and IEEE floating-point values in byte buffers:
// little-endian, the order of every file and stream format we read and
// write, and big-endian 32-bit words for the ciphers and hashes that define
// their words so. The one place that knows the byte order; format headers
// give only offsets and sizes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace platform {

namespace byteorder_detail {

template <class T>
T Swapped(T v) {
  if constexpr (sizeof(T) == 2) return __builtin_bswap16(v);
  if constexpr (sizeof(T) == 4) return __builtin_bswap32(v);
  if constexpr (sizeof(T) == 8) return __builtin_bswap64(v);
}

template <class T>
T LoadLittle(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = Swapped(v);
  return v;
}

template <class T>
void StoreLittle(uint8_t* p, T v) {
  if constexpr (std::endian::native == std::endian::big) v = Swapped(v);
  std::memcpy(p, &v, sizeof v);
}

}  // namespace byteorder_detail

// Little-endian loads.
inline uint16_t GetU16(const uint8_t* p) {
  return byteorder_detail::LoadLittle<uint16_t>(p);
}
inline uint32_t GetU32(const uint8_t* p) {
  return byteorder_detail::LoadLittle<uint32_t>(p);
}
inline uint64_t GetU64(const uint8_t* p) {
  return byteorder_detail::LoadLittle<uint64_t>(p);
}
inline int16_t GetI16(const uint8_t* p) {
  return static_cast<int16_t>(GetU16(p));
}
inline int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(GetU32(p));
}
inline int64_t GetI64(const uint8_t* p) {
  return static_cast<int64_t>(GetU64(p));
}
inline float GetF32(const uint8_t* p) {
  return std::bit_cast<float>(GetU32(p));
}
inline double GetF64(const uint8_t* p) {
  return std::bit_cast<double>(GetU64(p));
}
// The low n bytes (0 to 8) of an unsigned value.
inline uint64_t GetUN(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Little-endian stores.
inline void PutU16(uint8_t* p, uint16_t v) {
  byteorder_detail::StoreLittle(p, v);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  byteorder_detail::StoreLittle(p, v);
}
inline void PutU64(uint8_t* p, uint64_t v) {
  byteorder_detail::StoreLittle(p, v);
}
inline void PutI16(uint8_t* p, int16_t v) {
  PutU16(p, static_cast<uint16_t>(v));
}
inline void PutI32(uint8_t* p, int32_t v) {
  PutU32(p, static_cast<uint32_t>(v));
}
inline void PutI64(uint8_t* p, int64_t v) {
  PutU64(p, static_cast<uint64_t>(v));
}
inline void PutF32(uint8_t* p, float v) {
  PutU32(p, std::bit_cast<uint32_t>(v));
}
inline void PutF64(uint8_t* p, double v) {
  PutU64(p, std::bit_cast<uint64_t>(v));
}
inline void PutUN(uint8_t* p, int n, uint64_t v) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Big-endian 32-bit words.
inline uint32_t GetU32BE(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
inline void PutU32BE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace platform

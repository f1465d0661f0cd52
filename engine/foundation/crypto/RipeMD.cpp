#include "engine/foundation/crypto/RipeMD.h"

#include <cstring>

#include "engine/foundation/crypto/SecureMemory.h"
#include "engine/foundation/crypto/WordOps.h"
#include "platform/rtl/ByteOrder.h"

using platform::GetU32, platform::PutU32;

namespace crypto {
namespace {

// Word order and rotation amounts of the left and right lines, four rounds
// of sixteen steps.
constexpr uint8_t kR[64] = {0,  1,  2,  3,  4, 5, 6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 7,  4, 13, 1, 10, 6,
                            15, 3,  12, 0,  9, 5, 2,  14, 11, 8, 3,  10, 14, 4,  9,  15, 8,  1, 2,  7, 0,  6,
                            13, 11, 5,  12, 1, 9, 11, 10, 0,  8, 12, 4,  13, 3,  7,  15, 14, 5, 6,  2};
constexpr uint8_t kRR[64] = {5,  14, 7,  0,  9, 2,  11, 4, 13, 6,  15, 8, 1, 10, 3, 12, 6, 11, 3,  7, 0,  13,
                             5,  10, 14, 15, 8, 12, 4,  9, 1,  2,  15, 5, 1, 3,  7, 14, 6, 9,  11, 8, 12, 2,
                             10, 0,  4,  13, 8, 6,  4,  1, 3,  11, 15, 0, 5, 12, 2, 13, 9, 7,  10, 14};
constexpr uint8_t kS[64] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6, 7,  9,  8, 7,  6,  8,  13, 11, 9,
                            7,  15, 7,  12, 15, 9,  11, 7,  13, 12, 11, 13, 6, 7,  14, 9, 13, 15, 14, 8,  13, 6,
                            5,  12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9, 14, 5,  6, 8,  6,  5,  12};
constexpr uint8_t kSR[64] = {8,  9,  9, 11, 13, 15, 15, 5,  7,  7,  8, 11, 14, 14, 12, 6, 9,  13, 15, 7,  12, 8,
                             9,  11, 7, 7,  12, 7,  6,  15, 13, 11, 9, 7,  15, 11, 8,  6, 6,  14, 12, 13, 5,  14,
                             13, 13, 7, 5,  15, 5,  8,  11, 14, 14, 6, 14, 6,  9,  12, 9, 12, 5,  15, 8};
constexpr uint32_t kK[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
constexpr uint32_t kKR[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

inline uint32_t Fn(int j, uint32_t x, uint32_t y, uint32_t z) {
  switch (j) {
    case 0:
      return x ^ y ^ z;
    case 1:
      return (x & y) | (~x & z);
    case 2:
      return (x | ~y) ^ z;
    default:
      return (x & z) | (y & ~z);
  }
}

// One step of a line: round j selects the function (left lines count up,
// right lines down).
inline void Step(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t f, uint32_t x, uint32_t k, int s) {
  const uint32_t t = Rotl32(a + f + x + k, s);
  a = d;
  d = c;
  c = b;
  b = t;
}

// Runs round `round` (16 steps) of both lines.
inline void Round(int round, const uint32_t* x, uint32_t (&l)[4], uint32_t (&r)[4]) {
  for (int i = 16 * round; i < 16 * round + 16; ++i) {
    Step(l[0], l[1], l[2], l[3], Fn(round, l[1], l[2], l[3]), x[kR[i]], kK[round], kS[i]);
    Step(r[0], r[1], r[2], r[3], Fn(3 - round, r[1], r[2], r[3]), x[kRR[i]], kKR[round], kSR[i]);
  }
}

void LoadBlock(const uint8_t* block, uint32_t (&x)[16]) {
  for (int i = 0; i < 16; ++i) x[i] = GetU32(block + 4 * i);
}

}  // namespace

void RipeMD128Compress(uint32_t state[4], const uint8_t* block) {
  uint32_t x[16];
  LoadBlock(block, x);
  uint32_t l[4] = {state[0], state[1], state[2], state[3]};
  uint32_t r[4] = {state[0], state[1], state[2], state[3]};
  for (int round = 0; round < 4; ++round) Round(round, x, l, r);
  const uint32_t t = state[1] + l[2] + r[3];
  state[1] = state[2] + l[3] + r[0];
  state[2] = state[3] + l[0] + r[1];
  state[3] = state[0] + l[1] + r[2];
  state[0] = t;
  SecureZero(x, sizeof x);
}

void RipeMD256Compress(uint32_t state[8], const uint8_t* block) {
  uint32_t x[16];
  LoadBlock(block, x);
  uint32_t l[4] = {state[0], state[1], state[2], state[3]};
  uint32_t r[4] = {state[4], state[5], state[6], state[7]};
  // After each round one chaining word changes lines: A after the first,
  // B after the second, C after the third, D after the fourth.
  for (int round = 0; round < 4; ++round) {
    Round(round, x, l, r);
    const uint32_t t = l[round];
    l[round] = r[round];
    r[round] = t;
  }
  for (int i = 0; i < 4; ++i) {
    state[i] += l[i];
    state[4 + i] += r[i];
  }
  SecureZero(x, sizeof x);
}

size_t MD4FamilyFinalBlocks(const uint8_t* tail, size_t tailSize, uint64_t bitCount, uint8_t paddingByte,
                            uint8_t* out) {
  std::memset(out, 0, 2 * kMD4FamilyBlockSize);
  if (tailSize > 0) std::memcpy(out, tail, tailSize);
  out[tailSize] = paddingByte;
  const size_t blocks = tailSize + 1 + 8 > kMD4FamilyBlockSize ? 2 : 1;
  uint8_t* length = out + blocks * kMD4FamilyBlockSize - 8;
  PutU32(length, static_cast<uint32_t>(bitCount));
  PutU32(length + 4, static_cast<uint32_t>(bitCount >> 32));
  return blocks * kMD4FamilyBlockSize;
}

namespace {

template <size_t N, void (*Compress)(uint32_t*, const uint8_t*)>
void WholeDigest(const uint32_t (&init)[N], const void* data, size_t size, uint8_t* digest) {
  uint32_t state[N];
  std::memcpy(state, init, sizeof state);
  const auto* p = static_cast<const uint8_t*>(data);
  size_t n = size;
  for (; n >= kMD4FamilyBlockSize; n -= kMD4FamilyBlockSize, p += kMD4FamilyBlockSize) Compress(state, p);
  uint8_t last[2 * kMD4FamilyBlockSize];
  const size_t lastSize = MD4FamilyFinalBlocks(p, n, uint64_t{size} * 8, 0x80, last);
  for (size_t off = 0; off < lastSize; off += kMD4FamilyBlockSize) Compress(state, last + off);
  for (size_t i = 0; i < N; ++i) PutU32(digest + 4 * i, state[i]);
  SecureZero(last, sizeof last);
  SecureZero(state, sizeof state);
}

}  // namespace

void RipeMD128(const void* data, size_t size, uint8_t* digest16) {
  WholeDigest<4, RipeMD128Compress>(kRipeMD128Init, data, size, digest16);
}

void RipeMD256(const void* data, size_t size, uint8_t* digest32) {
  WholeDigest<8, RipeMD256Compress>(kRipeMD256Init, data, size, digest32);
}

}  // namespace crypto

#include "engine/foundation/crypto/Twofish.h"

#include <array>
#include <cstring>

#include "engine/foundation/crypto/SecureMemory.h"
#include "engine/foundation/crypto/WordOps.h"
#include "platform/rtl/ByteOrder.h"

using platform::GetU32, platform::PutU32;

namespace crypto {
namespace {

constexpr unsigned kMdsModulus = 0x169;  // x^8 + x^6 + x^5 + x^3 + 1
constexpr unsigned kRsModulus = 0x14D;   // x^8 + x^6 + x^3 + x^2 + 1

// The 4-bit permutations from which q0 and q1 are built.
constexpr uint8_t kQ0t[4][16] = {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
                                 {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
                                 {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
                                 {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}};
constexpr uint8_t kQ1t[4][16] = {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
                                 {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
                                 {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
                                 {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}};

constexpr uint8_t Ror4(uint8_t x) {
  return static_cast<uint8_t>(((x >> 1) | (x << 3)) & 0xF);
}

constexpr std::array<uint8_t, 256> MakeQ(const uint8_t (&t)[4][16]) {
  std::array<uint8_t, 256> q{};
  for (unsigned x = 0; x < 256; ++x) {
    uint8_t a0 = static_cast<uint8_t>(x >> 4), b0 = static_cast<uint8_t>(x & 0xF);
    uint8_t a1 = a0 ^ b0, b1 = static_cast<uint8_t>(a0 ^ Ror4(b0) ^ ((8 * a0) & 0xF));
    uint8_t a2 = t[0][a1], b2 = t[1][b1];
    uint8_t a3 = a2 ^ b2, b3 = static_cast<uint8_t>(a2 ^ Ror4(b2) ^ ((8 * a2) & 0xF));
    uint8_t a4 = t[2][a3], b4 = t[3][b3];
    q[x] = static_cast<uint8_t>(b4 << 4 | a4);
  }
  return q;
}

constexpr std::array<uint8_t, 256> kQ0 = MakeQ(kQ0t);
constexpr std::array<uint8_t, 256> kQ1 = MakeQ(kQ1t);

constexpr uint8_t kMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};
constexpr uint8_t kRs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                               {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                               {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                               {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// The MDS matrix times the vector with y in position `column` and zeros
// elsewhere, as a little-endian word.
constexpr uint32_t MdsColumn(int column, uint8_t y) {
  uint32_t z = 0;
  for (int row = 0; row < 4; ++row) z |= uint32_t{GFMul(kMds[row][column], y, kMdsModulus)} << (8 * row);
  return z;
}

// The q permutations that byte j of h's input passes: stage s (from k-1
// down to 0) applies kStage[s][j] and then XORs byte j of L[s]; kFinal[j]
// comes last, before the MDS matrix.
constexpr const std::array<uint8_t, 256>* kStage[4][4] = {
    {&kQ0, &kQ0, &kQ1, &kQ1},  // before XOR with L0
    {&kQ0, &kQ1, &kQ0, &kQ1},  // before XOR with L1
    {&kQ1, &kQ1, &kQ0, &kQ0},  // before XOR with L2
    {&kQ1, &kQ0, &kQ0, &kQ1},  // before XOR with L3
};
constexpr const std::array<uint8_t, 256>* kFinal[4] = {&kQ1, &kQ0, &kQ1, &kQ0};

// h(X, L) on one byte position j: the byte before the MDS multiplication.
uint8_t HByte(int j, uint8_t x, const uint32_t* list, int k) {
  for (int s = k - 1; s >= 0; --s) x = (*kStage[s][j])[x] ^ static_cast<uint8_t>(list[s] >> (8 * j));
  return (*kFinal[j])[x];
}

uint32_t H(uint32_t x, const uint32_t* list, int k) {
  uint32_t z = 0;
  for (int j = 0; j < 4; ++j) z ^= MdsColumn(j, HByte(j, static_cast<uint8_t>(x >> (8 * j)), list, k));
  return z;
}

inline uint32_t G(const TwofishKey& key, uint32_t x) {
  return key.S[0][x & 0xFF] ^ key.S[1][(x >> 8) & 0xFF] ^ key.S[2][(x >> 16) & 0xFF] ^ key.S[3][x >> 24];
}

}  // namespace

void TwofishSetupKey(TwofishKey& key, const uint8_t* keyBytes, size_t size) {
  if (!keyBytes) size = 0;
  if (size > 32) size = 32;
  const int k = size <= 16 ? 2 : size <= 24 ? 3 : 4;
  uint8_t m[32] = {};
  if (size > 0) std::memcpy(m, keyBytes, size);

  uint32_t even[4], odd[4], sbox[4];
  for (int i = 0; i < k; ++i) {
    even[i] = GetU32(m + 8 * i);
    odd[i] = GetU32(m + 8 * i + 4);
    uint32_t s = 0;
    for (int row = 0; row < 4; ++row) {
      uint8_t v = 0;
      for (int c = 0; c < 8; ++c) v ^= GFMul(kRs[row][c], m[8 * i + c], kRsModulus);
      s |= uint32_t{v} << (8 * row);
    }
    sbox[k - 1 - i] = s;  // the S words are listed in reverse order
  }

  constexpr uint32_t rho = 0x01010101;
  for (uint32_t i = 0; i < 20; ++i) {
    const uint32_t a = H(2 * i * rho, even, k);
    const uint32_t b = Rotl32(H((2 * i + 1) * rho, odd, k), 8);
    key.K[2 * i] = a + b;
    key.K[2 * i + 1] = Rotl32(a + 2 * b, 9);
  }
  for (int j = 0; j < 4; ++j)
    for (unsigned x = 0; x < 256; ++x) key.S[j][x] = MdsColumn(j, HByte(j, static_cast<uint8_t>(x), sbox, k));

  SecureZero(m, sizeof m);
  SecureZero(even, sizeof even);
  SecureZero(odd, sizeof odd);
  SecureZero(sbox, sizeof sbox);
}

void TwofishEncryptBlock(const TwofishKey& key, const uint8_t* in, uint8_t* out) {
  uint32_t r0 = GetU32(in) ^ key.K[0], r1 = GetU32(in + 4) ^ key.K[1];
  uint32_t r2 = GetU32(in + 8) ^ key.K[2], r3 = GetU32(in + 12) ^ key.K[3];
  for (int r = 0; r < 16; r += 2) {
    uint32_t t0 = G(key, r0), t1 = G(key, Rotl32(r1, 8));
    r2 = Rotr32(r2 ^ (t0 + t1 + key.K[2 * r + 8]), 1);
    r3 = Rotl32(r3, 1) ^ (t0 + 2 * t1 + key.K[2 * r + 9]);
    t0 = G(key, r2);
    t1 = G(key, Rotl32(r3, 8));
    r0 = Rotr32(r0 ^ (t0 + t1 + key.K[2 * r + 10]), 1);
    r1 = Rotl32(r1, 1) ^ (t0 + 2 * t1 + key.K[2 * r + 11]);
  }
  PutU32(out, r2 ^ key.K[4]);
  PutU32(out + 4, r3 ^ key.K[5]);
  PutU32(out + 8, r0 ^ key.K[6]);
  PutU32(out + 12, r1 ^ key.K[7]);
}

void TwofishDecryptBlock(const TwofishKey& key, const uint8_t* in, uint8_t* out) {
  uint32_t r2 = GetU32(in) ^ key.K[4], r3 = GetU32(in + 4) ^ key.K[5];
  uint32_t r0 = GetU32(in + 8) ^ key.K[6], r1 = GetU32(in + 12) ^ key.K[7];
  for (int r = 14; r >= 0; r -= 2) {
    uint32_t t0 = G(key, r2), t1 = G(key, Rotl32(r3, 8));
    r0 = Rotl32(r0, 1) ^ (t0 + t1 + key.K[2 * r + 10]);
    r1 = Rotr32(r1 ^ (t0 + 2 * t1 + key.K[2 * r + 11]), 1);
    t0 = G(key, r0);
    t1 = G(key, Rotl32(r1, 8));
    r2 = Rotl32(r2, 1) ^ (t0 + t1 + key.K[2 * r + 8]);
    r3 = Rotr32(r3 ^ (t0 + 2 * t1 + key.K[2 * r + 9]), 1);
  }
  PutU32(out, r0 ^ key.K[0]);
  PutU32(out + 4, r1 ^ key.K[1]);
  PutU32(out + 8, r2 ^ key.K[2]);
  PutU32(out + 12, r3 ^ key.K[3]);
}

}  // namespace crypto

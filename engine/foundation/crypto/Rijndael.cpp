#include "engine/foundation/crypto/Rijndael.h"

#include <array>

#include "engine/foundation/crypto/WordOps.h"
#include "platform/rtl/ByteOrder.h"

using platform::GetU32, platform::PutU32;

namespace crypto {
namespace {

constexpr unsigned kModulus = 0x11B;  // x^8 + x^4 + x^3 + x + 1

constexpr uint8_t Affine(uint8_t b) {
  uint8_t r = 0x63;
  for (int i = 0; i < 8; ++i) {
    const int bit =
        ((b >> i) ^ (b >> ((i + 4) % 8)) ^ (b >> ((i + 5) % 8)) ^ (b >> ((i + 6) % 8)) ^ (b >> ((i + 7) % 8))) & 1;
    r ^= static_cast<uint8_t>(bit << i);
  }
  return r;
}

struct Tables {
  uint8_t sbox[256];
  uint8_t inv[256];
  // Round tables with columns as little-endian words: byte 0 is row 0.
  uint32_t te[4][256];
  uint32_t td[4][256];
};

constexpr Tables MakeTables() {
  Tables t{};
  for (unsigned x = 0; x < 256; ++x) {
    t.sbox[x] = Affine(GFInverse(static_cast<uint8_t>(x), kModulus));
    t.inv[t.sbox[x]] = static_cast<uint8_t>(x);
  }
  for (unsigned x = 0; x < 256; ++x) {
    const uint8_t s = t.sbox[x], i = t.inv[x];
    // MixColumns column of s in row 0: (2s, s, s, 3s); InvMixColumns (e, 9, d, b).
    const uint32_t e =
        uint32_t{GFMul(s, 2, kModulus)} | uint32_t{s} << 8 | uint32_t{s} << 16 | uint32_t{GFMul(s, 3, kModulus)} << 24;
    const uint32_t d = uint32_t{GFMul(i, 14, kModulus)} | uint32_t{GFMul(i, 9, kModulus)} << 8 |
                       uint32_t{GFMul(i, 13, kModulus)} << 16 | uint32_t{GFMul(i, 11, kModulus)} << 24;
    for (int r = 0; r < 4; ++r) {
      t.te[r][x] = Rotl32(e, 8 * r);
      t.td[r][x] = Rotl32(d, 8 * r);
    }
  }
  return t;
}

constexpr Tables kT = MakeTables();

inline uint8_t Byte(uint32_t w, int n) {
  return static_cast<uint8_t>(w >> (8 * n));
}

uint32_t SubWord(uint32_t w) {
  return uint32_t{kT.sbox[Byte(w, 0)]} | uint32_t{kT.sbox[Byte(w, 1)]} << 8 | uint32_t{kT.sbox[Byte(w, 2)]} << 16 |
         uint32_t{kT.sbox[Byte(w, 3)]} << 24;
}

// InvMixColumns of one column word, for the equivalent inverse cipher's keys.
uint32_t InvMixColumn(uint32_t w) {
  return kT.td[0][kT.sbox[Byte(w, 0)]] ^ kT.td[1][kT.sbox[Byte(w, 1)]] ^ kT.td[2][kT.sbox[Byte(w, 2)]] ^
         kT.td[3][kT.sbox[Byte(w, 3)]];
}

}  // namespace

int RijndaelSetupKey(RijndaelKey& key, const uint8_t* keyBytes, size_t size) {
  if (!keyBytes || (size != 16 && size != 24 && size != 32)) return 0;
  const int nk = static_cast<int>(size / 4);
  const int rounds = nk + 6;
  const int total = 4 * (rounds + 1);
  for (int i = 0; i < nk; ++i) key.E[i] = GetU32(keyBytes + 4 * i);
  uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    uint32_t temp = key.E[i - 1];
    if (i % nk == 0) {
      temp = SubWord(Rotr32(temp, 8)) ^ rcon;  // RotWord on a little-endian word
      rcon = GFMul(rcon, 2, kModulus);
    } else if (nk > 6 && i % nk == 4) {
      temp = SubWord(temp);
    }
    key.E[i] = key.E[i - nk] ^ temp;
  }
  RijndaelSetupDecryptKey(key, rounds);
  return rounds;
}

uint32_t RijndaelSubWord(uint32_t word) {
  return SubWord(word);
}

void RijndaelSetupDecryptKey(RijndaelKey& key, int rounds) {
  const int total = 4 * (rounds + 1);
  // Decryption keys: the encryption keys in reverse round order, with
  // InvMixColumns applied to all but the first and last.
  for (int r = 0; r <= rounds; ++r)
    for (int c = 0; c < 4; ++c) {
      const uint32_t w = key.E[4 * (rounds - r) + c];
      key.D[4 * r + c] = (r == 0 || r == rounds) ? w : InvMixColumn(w);
    }
  for (int i = total; i < 60; ++i) key.E[i] = key.D[i] = 0;
}

void RijndaelEncryptBlock(const RijndaelKey& key, int rounds, const uint8_t* in, uint8_t* out) {
  const uint32_t* k = key.E;
  uint32_t s0 = GetU32(in) ^ k[0], s1 = GetU32(in + 4) ^ k[1];
  uint32_t s2 = GetU32(in + 8) ^ k[2], s3 = GetU32(in + 12) ^ k[3];
  for (int r = 1; r < rounds; ++r) {
    k += 4;
    const uint32_t t0 =
        kT.te[0][Byte(s0, 0)] ^ kT.te[1][Byte(s1, 1)] ^ kT.te[2][Byte(s2, 2)] ^ kT.te[3][Byte(s3, 3)] ^ k[0];
    const uint32_t t1 =
        kT.te[0][Byte(s1, 0)] ^ kT.te[1][Byte(s2, 1)] ^ kT.te[2][Byte(s3, 2)] ^ kT.te[3][Byte(s0, 3)] ^ k[1];
    const uint32_t t2 =
        kT.te[0][Byte(s2, 0)] ^ kT.te[1][Byte(s3, 1)] ^ kT.te[2][Byte(s0, 2)] ^ kT.te[3][Byte(s1, 3)] ^ k[2];
    const uint32_t t3 =
        kT.te[0][Byte(s3, 0)] ^ kT.te[1][Byte(s0, 1)] ^ kT.te[2][Byte(s1, 2)] ^ kT.te[3][Byte(s2, 3)] ^ k[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  k += 4;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t rk) {
    return (uint32_t{kT.sbox[Byte(a, 0)]} | uint32_t{kT.sbox[Byte(b, 1)]} << 8 | uint32_t{kT.sbox[Byte(c, 2)]} << 16 |
            uint32_t{kT.sbox[Byte(d, 3)]} << 24) ^
           rk;
  };
  const uint32_t o0 = last(s0, s1, s2, s3, k[0]), o1 = last(s1, s2, s3, s0, k[1]);
  const uint32_t o2 = last(s2, s3, s0, s1, k[2]), o3 = last(s3, s0, s1, s2, k[3]);
  PutU32(out, o0);
  PutU32(out + 4, o1);
  PutU32(out + 8, o2);
  PutU32(out + 12, o3);
}

void RijndaelDecryptBlock(const RijndaelKey& key, int rounds, const uint8_t* in, uint8_t* out) {
  const uint32_t* k = key.D;
  uint32_t s0 = GetU32(in) ^ k[0], s1 = GetU32(in + 4) ^ k[1];
  uint32_t s2 = GetU32(in + 8) ^ k[2], s3 = GetU32(in + 12) ^ k[3];
  for (int r = 1; r < rounds; ++r) {
    k += 4;
    const uint32_t t0 =
        kT.td[0][Byte(s0, 0)] ^ kT.td[1][Byte(s3, 1)] ^ kT.td[2][Byte(s2, 2)] ^ kT.td[3][Byte(s1, 3)] ^ k[0];
    const uint32_t t1 =
        kT.td[0][Byte(s1, 0)] ^ kT.td[1][Byte(s0, 1)] ^ kT.td[2][Byte(s3, 2)] ^ kT.td[3][Byte(s2, 3)] ^ k[1];
    const uint32_t t2 =
        kT.td[0][Byte(s2, 0)] ^ kT.td[1][Byte(s1, 1)] ^ kT.td[2][Byte(s0, 2)] ^ kT.td[3][Byte(s3, 3)] ^ k[2];
    const uint32_t t3 =
        kT.td[0][Byte(s3, 0)] ^ kT.td[1][Byte(s2, 1)] ^ kT.td[2][Byte(s1, 2)] ^ kT.td[3][Byte(s0, 3)] ^ k[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  k += 4;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t rk) {
    return (uint32_t{kT.inv[Byte(a, 0)]} | uint32_t{kT.inv[Byte(b, 1)]} << 8 | uint32_t{kT.inv[Byte(c, 2)]} << 16 |
            uint32_t{kT.inv[Byte(d, 3)]} << 24) ^
           rk;
  };
  const uint32_t o0 = last(s0, s3, s2, s1, k[0]), o1 = last(s1, s0, s3, s2, k[1]);
  const uint32_t o2 = last(s2, s1, s0, s3, k[2]), o3 = last(s3, s2, s1, s0, k[3]);
  PutU32(out, o0);
  PutU32(out + 4, o1);
  PutU32(out + 8, o2);
  PutU32(out + 12, o3);
}

}  // namespace crypto

// Square is defined as
//   Square[k] = rho[k^8] o ... o rho[k^1] o sigma[k^0] o theta^-1,
//   rho[k] = sigma[k] o pi o gamma o theta.
// Kept in the theta domain, every round but the last is one table look-up
// per byte: with t = theta(state), t' = theta(pi(gamma(t))) + theta(k^r). So
// the encryption keys are theta(k^0) .. theta(k^7) and k^8; decryption runs
// the same shape with the inverse tables over k^8, k^7 .. k^1, theta(k^0).
#include "engine/foundation/crypto/Square.h"

#include <array>

#include "engine/foundation/crypto/SecureMemory.h"
#include "engine/foundation/crypto/WordOps.h"
#include "platform/rtl/ByteOrder.h"

using platform::GetU32, platform::PutU32;

namespace crypto {
namespace {

constexpr unsigned kModulus = 0x1F5;  // x^8 + x^7 + x^6 + x^5 + x^4 + x^2 + 1

// Rows of the S-box's affine map over the field inverse: output bit i is the
// parity of (input AND kAffineRows[i]); then the constant B1 is added.
constexpr uint8_t kAffineRows[8] = {0x01, 0x03, 0x05, 0x0F, 0x1F, 0x3D, 0x7B, 0xD6};
constexpr uint8_t kAffineConstant = 0xB1;

// theta multiplies each row by c(x) = 2 + x + x^2 + 3x^3 modulo x^4 + 1.
constexpr uint8_t kC[4] = {2, 1, 1, 3};

constexpr uint8_t Parity(uint8_t v) {
  v ^= v >> 4;
  v ^= v >> 2;
  v ^= v >> 1;
  return v & 1;
}

struct Tables {
  uint8_t se[256];
  uint8_t sd[256];
  uint8_t d[4];  // coefficients of c(x)^-1
  uint32_t te[4][256];
  uint32_t td[4][256];
};

// Coefficients of the inverse of c(x) modulo x^4 + 1: the solution d of the
// circulant system c(x) d(x) = 1, by elimination over GF(2^8).
constexpr void InvertC(uint8_t (&d)[4]) {
  uint8_t m[4][5] = {};
  for (int j = 0; j < 4; ++j) {
    for (int k = 0; k < 4; ++k) m[j][k] = kC[(j - k + 4) % 4];
    m[j][4] = j == 0 ? 1 : 0;
  }
  for (int col = 0; col < 4; ++col) {
    int piv = col;
    while (m[piv][col] == 0) ++piv;
    for (int k = 0; k < 5; ++k) {
      const uint8_t tmp = m[col][k];
      m[col][k] = m[piv][k];
      m[piv][k] = tmp;
    }
    const uint8_t inv = GFInverse(m[col][col], kModulus);
    for (int k = 0; k < 5; ++k) m[col][k] = GFMul(m[col][k], inv, kModulus);
    for (int r = 0; r < 4; ++r) {
      if (r == col || m[r][col] == 0) continue;
      const uint8_t f = m[r][col];
      for (int k = 0; k < 5; ++k) m[r][k] ^= GFMul(f, m[col][k], kModulus);
    }
  }
  for (int j = 0; j < 4; ++j) d[j] = m[j][4];
}

// The row word of coefficient vector `poly` times the byte v placed in
// position k of a row: entry j is poly[(j - k) mod 4] * v.
constexpr uint32_t RowTimes(const uint8_t (&poly)[4], int k, uint8_t v) {
  uint32_t w = 0;
  for (int j = 0; j < 4; ++j) w |= uint32_t{GFMul(poly[(j - k + 4) % 4], v, kModulus)} << (8 * j);
  return w;
}

constexpr Tables MakeTables() {
  Tables t{};
  for (unsigned x = 0; x < 256; ++x) {
    const uint8_t inv = GFInverse(static_cast<uint8_t>(x), kModulus);
    uint8_t s = kAffineConstant;
    for (int i = 0; i < 8; ++i) s ^= static_cast<uint8_t>(Parity(inv & kAffineRows[i]) << i);
    t.se[x] = s;
    t.sd[s] = static_cast<uint8_t>(x);
  }
  InvertC(t.d);
  for (int k = 0; k < 4; ++k)
    for (unsigned x = 0; x < 256; ++x) {
      t.te[k][x] = RowTimes(kC, k, t.se[x]);
      t.td[k][x] = RowTimes(t.d, k, t.sd[x]);
    }
  return t;
}

constexpr Tables kT = MakeTables();

inline uint8_t Byte(uint32_t w, int n) {
  return static_cast<uint8_t>(w >> (8 * n));
}

void Theta(const uint32_t in[4], uint32_t out[4]) {
  for (int i = 0; i < 4; ++i) {
    uint32_t w = 0;
    for (int k = 0; k < 4; ++k) w ^= RowTimes(kC, k, Byte(in[i], k));
    out[i] = w;
  }
}

// theta(pi(gamma(s))) through the tables: row i of the result gathers
// column i of s.
inline void Round(const uint32_t (&tab)[4][256], uint32_t s[4], const uint32_t k[4]) {
  uint32_t r[4];
  for (int i = 0; i < 4; ++i)
    r[i] = tab[0][Byte(s[0], i)] ^ tab[1][Byte(s[1], i)] ^ tab[2][Byte(s[2], i)] ^ tab[3][Byte(s[3], i)] ^ k[i];
  for (int i = 0; i < 4; ++i) s[i] = r[i];
}

// pi(gamma(s)) + k.
inline void LastRound(const uint8_t (&box)[256], uint32_t s[4], const uint32_t k[4]) {
  uint32_t r[4];
  for (int i = 0; i < 4; ++i)
    r[i] = (uint32_t{box[Byte(s[0], i)]} | uint32_t{box[Byte(s[1], i)]} << 8 | uint32_t{box[Byte(s[2], i)]} << 16 |
            uint32_t{box[Byte(s[3], i)]} << 24) ^
           k[i];
  for (int i = 0; i < 4; ++i) s[i] = r[i];
}

void Crypt(const uint32_t (&keys)[9][4], const uint32_t (&tab)[4][256], const uint8_t (&box)[256], const uint8_t* in,
           uint8_t* out) {
  uint32_t s[4];
  for (int i = 0; i < 4; ++i) s[i] = GetU32(in + 4 * i) ^ keys[0][i];
  for (int r = 1; r < 8; ++r) Round(tab, s, keys[r]);
  LastRound(box, s, keys[8]);
  for (int i = 0; i < 4; ++i) PutU32(out + 4 * i, s[i]);
}

}  // namespace

void SquareSetupKey(SquareKey& key, const uint8_t* keyBytes16) {
  uint32_t k[9][4];  // k^0 .. k^8, rows as little-endian words
  for (int i = 0; i < 4; ++i) k[0][i] = GetU32(keyBytes16 + 4 * i);
  uint8_t constant = 1;
  for (int t = 1; t <= 8; ++t) {
    // Row 0 takes row 3 rotated one byte to the left and the round
    // constant x^(t-1) in its first byte; each further row adds the one before.
    k[t][0] = k[t - 1][0] ^ Rotr32(k[t - 1][3], 8) ^ constant;
    for (int i = 1; i < 4; ++i) k[t][i] = k[t - 1][i] ^ k[t][i - 1];
    constant = GFMul(constant, 2, kModulus);
  }
  Theta(k[0], key.E[0]);
  for (int t = 1; t < 8; ++t) Theta(k[t], key.E[t]);
  for (int i = 0; i < 4; ++i) {
    key.E[8][i] = k[8][i];
    key.D[0][i] = k[8][i];
    key.D[8][i] = key.E[0][i];
  }
  for (int t = 1; t < 8; ++t)
    for (int i = 0; i < 4; ++i) key.D[t][i] = k[8 - t][i];
  SecureZero(k, sizeof k);
}

void SquareEncryptBlock(const SquareKey& key, const uint8_t* in, uint8_t* out) {
  Crypt(key.E, kT.te, kT.se, in, out);
}

void SquareDecryptBlock(const SquareKey& key, const uint8_t* in, uint8_t* out) {
  Crypt(key.D, kT.td, kT.sd, in, out);
}

}  // namespace crypto

// Rotations of 32-bit words and arithmetic in GF(2^8), for the block
// ciphers and hashes.
#pragma once

#include <bit>
#include <cstdint>

namespace crypto {

constexpr uint32_t Rotl32(uint32_t v, int n) {
  return std::rotl(v, n);
}
constexpr uint32_t Rotr32(uint32_t v, int n) {
  return std::rotr(v, n);
}

// Multiplication in GF(2^8) modulo the polynomial `modulus` (with its x^8 bit).
constexpr uint8_t GFMul(uint8_t a, uint8_t b, unsigned modulus) {
  unsigned x = a, r = 0;
  while (b) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= modulus;
    b >>= 1;
  }
  return static_cast<uint8_t>(r);
}

// Multiplicative inverse in GF(2^8) (x^254), with 0 mapped to 0.
constexpr uint8_t GFInverse(uint8_t a, unsigned modulus) {
  uint8_t result = 1, base = a;
  for (unsigned e = 254; e; e >>= 1) {
    if (e & 1) result = GFMul(result, base, modulus);
    base = GFMul(base, base, modulus);
  }
  return a ? result : 0;
}

}  // namespace crypto

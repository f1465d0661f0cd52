#include "engine/foundation/crypto/Blowfish.h"

#include <cstring>

#include "platform/rtl/ByteOrder.h"

using platform::GetU32BE, platform::PutU32BE;

namespace crypto {
namespace {

inline uint32_t F(const BlowfishKey& k, uint32_t x) {
  return ((k.S[0][x >> 24] + k.S[1][(x >> 16) & 0xFF]) ^ k.S[2][(x >> 8) & 0xFF]) + k.S[3][x & 0xFF];
}

void Encrypt(const BlowfishKey& k, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  for (int i = 0; i < 16; i += 2) {
    l ^= k.P[i];
    r ^= F(k, l);
    r ^= k.P[i + 1];
    l ^= F(k, r);
  }
  left = r ^ k.P[17];
  right = l ^ k.P[16];
}

void Decrypt(const BlowfishKey& k, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  for (int i = 17; i > 1; i -= 2) {
    l ^= k.P[i];
    r ^= F(k, l);
    r ^= k.P[i - 1];
    l ^= F(k, r);
  }
  left = r ^ k.P[0];
  right = l ^ k.P[1];
}

}  // namespace

void BlowfishSetupKey(BlowfishKey& key, const uint8_t* keyBytes, size_t size) {
  std::memcpy(key.P, blowfish_tables::kInitP, sizeof key.P);
  std::memcpy(key.S, blowfish_tables::kInitS, sizeof key.S);
  if (keyBytes && size > 0) {
    size_t j = 0;
    for (uint32_t& p : key.P) {
      uint32_t data = 0;
      for (int k = 0; k < 4; ++k) {
        data = data << 8 | keyBytes[j];
        j = (j + 1) % size;
      }
      p ^= data;
    }
  }
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    Encrypt(key, l, r);
    key.P[i] = l;
    key.P[i + 1] = r;
  }
  for (auto& box : key.S) {
    for (int i = 0; i < 256; i += 2) {
      Encrypt(key, l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

void BlowfishEncryptBlock(const BlowfishKey& key, const uint8_t* in, uint8_t* out) {
  uint32_t l = GetU32BE(in), r = GetU32BE(in + 4);
  Encrypt(key, l, r);
  PutU32BE(out, l);
  PutU32BE(out + 4, r);
}

void BlowfishDecryptBlock(const BlowfishKey& key, const uint8_t* in, uint8_t* out) {
  uint32_t l = GetU32BE(in), r = GetU32BE(in + 4);
  Decrypt(key, l, r);
  PutU32BE(out, l);
  PutU32BE(out + 4, r);
}

}  // namespace crypto

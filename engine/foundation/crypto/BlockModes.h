// The steps of the modes of operation that the engine's and the picture
// container's cipher layers have in common, over any block cipher.
//
// `encrypt` and `decrypt` are callables void(const uint8_t* in, uint8_t* out)
// over one block of B bytes that accept in == out. F is the caller's
// feedback register and X its scratch block, B bytes each; the scratch may
// hold key stream afterwards, so the caller wipes it with its other state.
// In and out may be the same memory; they must not overlap otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace crypto::modes {

inline void XorInto(uint8_t* dest, const uint8_t* a, const uint8_t* b, size_t size) {
  for (size_t i = 0; i < size; ++i) dest[i] = a[i] ^ b[i];
}

// F shifted one byte towards the front, with `b` as its last byte.
inline void ShiftIn(uint8_t* F, size_t B, uint8_t b) {
  std::memmove(F, F + 1, B - 1);
  F[B - 1] = b;
}

// The initial vector when none is given: B bytes of `filler`, encrypted once.
template <class Encrypt>
void FilledVector(Encrypt&& encrypt, size_t B, uint8_t filler, uint8_t* out) {
  std::memset(out, filler, B);
  encrypt(out, out);
}

// ECB: each whole block on its own.
template <class Cipher>
void EcbBlocks(Cipher&& cipher, size_t B, const uint8_t* in, uint8_t* out, size_t blocks) {
  for (size_t n = 0; n < blocks; ++n, in += B, out += B) cipher(in, out);
}

// CBC: C = E(P xor F), F = C.
template <class Encrypt>
void CbcEncryptBlocks(Encrypt&& encrypt, size_t B, uint8_t* F, const uint8_t* in, uint8_t* out, size_t blocks) {
  for (size_t n = 0; n < blocks; ++n, in += B, out += B) {
    XorInto(out, in, F, B);
    encrypt(out, out);
    std::memcpy(F, out, B);
  }
}

// CBC: P = D(C) xor F, F = C.
template <class Decrypt>
void CbcDecryptBlocks(Decrypt&& decrypt, size_t B, uint8_t* F, uint8_t* X, const uint8_t* in, uint8_t* out,
                      size_t blocks) {
  for (size_t n = 0; n < blocks; ++n, in += B, out += B) {
    std::memcpy(X, in, B);
    decrypt(X, out);
    XorInto(out, out, F, B);
    std::memcpy(F, X, B);
  }
}

// The double chaining of CTS: C = E(P xor F), F = F xor C.
template <class Encrypt>
void CtsEncryptBlocks(Encrypt&& encrypt, size_t B, uint8_t* F, const uint8_t* in, uint8_t* out, size_t blocks) {
  for (size_t n = 0; n < blocks; ++n, in += B, out += B) {
    XorInto(out, in, F, B);
    encrypt(out, out);
    XorInto(F, F, out, B);
  }
}

// CTS: P = D(C) xor F, F = F xor C.
template <class Decrypt>
void CtsDecryptBlocks(Decrypt&& decrypt, size_t B, uint8_t* F, uint8_t* X, const uint8_t* in, uint8_t* out,
                      size_t blocks) {
  for (size_t n = 0; n < blocks; ++n, in += B, out += B) {
    std::memcpy(X, in, B);
    decrypt(X, out);
    XorInto(out, out, F, B);
    XorInto(F, F, X, B);
  }
}

// 8-bit CFB, per byte: X = E(F); c = p xor X[0]; shift c into F.
template <class Encrypt>
void Cfb8Encrypt(Encrypt&& encrypt, size_t B, uint8_t* F, uint8_t* X, const uint8_t* in, uint8_t* out, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    encrypt(F, X);
    const uint8_t c = in[i] ^ X[0];
    ShiftIn(F, B, c);
    out[i] = c;
  }
}

template <class Encrypt>
void Cfb8Decrypt(Encrypt&& encrypt, size_t B, uint8_t* F, uint8_t* X, const uint8_t* in, uint8_t* out, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    encrypt(F, X);
    const uint8_t c = in[i];
    ShiftIn(F, B, c);
    out[i] = c ^ X[0];
  }
}

// 8-bit OFB, per byte and the same both ways: X = E(F); shift X[0] into F;
// out = in xor X[0].
template <class Encrypt>
void Ofb8Crypt(Encrypt&& encrypt, size_t B, uint8_t* F, uint8_t* X, const uint8_t* in, uint8_t* out, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    encrypt(F, X);
    ShiftIn(F, B, X[0]);
    out[i] = in[i] ^ X[0];
  }
}

}  // namespace crypto::modes

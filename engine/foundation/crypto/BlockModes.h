// The steps of the modes of operation that the engine's and the picture
// container's cipher layers have in common, over any block cipher.
//
// `encrypt` and `decrypt` are callables void(const uint8_t* in, uint8_t* out)
// over one block of B bytes that accept in == out. F is the caller's
// feedback register and X its scratch block, B bytes each; the scratch may
// hold key stream afterwards, so the caller wipes it with its other state.
// In and out may be the same memory; they must not overlap otherwise.
#pragma once

#include <algorithm>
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

// The double chaining of CTS: C = E(P xor F), F = F xor C.
template <class Encrypt>
void CtsEncryptBlocks(Encrypt&& encrypt, size_t B, uint8_t* F, const uint8_t* in, uint8_t* out, size_t blocks) {
  for (size_t n = 0; n < blocks; ++n, in += B, out += B) {
    XorInto(out, in, F, B);
    encrypt(out, out);
    XorInto(F, F, out, B);
  }
}

// CBC and CTS decryption: P = D(C) xor F, then F = C (CBC) or F = F xor C
// (CTS); X is left holding the last ciphertext block. D(C) needs no
// feedback, so `decryptBlocks(in, out, count)` (in == out allowed) decrypts
// a whole piece of blocks at once and one pass then xors the feedback in. In
// place, each piece's ciphertext is copied first, as the decryption
// overwrites it.
template <class DecryptBlocks>
void ChainDecryptManyBlocks(DecryptBlocks&& decryptBlocks, bool cts, size_t B, uint8_t* F, uint8_t* X,
                            const uint8_t* in, uint8_t* out, size_t blocks) {
  constexpr size_t kPieceBytes = 4096;
  uint8_t copy[kPieceBytes];
  const size_t perPiece = std::max<size_t>(kPieceBytes / B, 1);
  while (blocks > 0) {
    const size_t n = std::min(perPiece, blocks);
    const uint8_t* c = in;
    if (in == out) {
      std::memcpy(copy, in, n * B);
      c = copy;
    }
    decryptBlocks(c, out, n);
    for (size_t i = 0; i < n; ++i, c += B, out += B) {
      XorInto(out, out, F, B);
      if (cts)
        XorInto(F, F, c, B);
      else
        std::memcpy(F, c, B);
    }
    in += n * B;
    blocks -= n;
    if (blocks == 0) std::memcpy(X, c - B, B);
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

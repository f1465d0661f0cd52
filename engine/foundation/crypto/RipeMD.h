// The compression functions of RIPEMD-128 and RIPEMD-256 (Dobbertin,
// Bosselaers, Preneel, 1996) and the MD4-family padding they share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crypto {

constexpr size_t kMD4FamilyBlockSize = 64;

// Initial chaining values; RIPEMD-128 takes the first four.
constexpr uint32_t kRipeMD128Init[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
constexpr uint32_t kRipeMD256Init[8] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                        0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567};

// One 64-byte block (sixteen little-endian words) into the chaining state.
void RipeMD128Compress(uint32_t state[4], const uint8_t* block);
void RipeMD256Compress(uint32_t state[8], const uint8_t* block);

// The last one or two blocks of an MD4-family message: the `tailSize`
// (0 to 63) bytes not yet compressed, the padding byte (0x80 by standard),
// zeros, and the message length in bits as a little-endian 64-bit number at
// the end. Writes 64 or 128 bytes into out and returns that count.
size_t MD4FamilyFinalBlocks(const uint8_t* tail, size_t tailSize, uint64_t bitCount, uint8_t paddingByte, uint8_t* out);

// Whole-message digests (16 and 32 bytes), for callers without streaming.
void RipeMD128(const void* data, size_t size, uint8_t* digest16);
void RipeMD256(const void* data, size_t size, uint8_t* digest32);

}  // namespace crypto

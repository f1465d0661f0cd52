// Bitsliced DES: 64 blocks at once in 64-bit words, or 256 in AVX2 words
// where the processor has them. Word i holds bit i of every block, so the
// permutations are only a choice of words and the S-boxes are gate circuits
// (DesSBoxCircuits.h): no table is indexed by key or data. In AVX2 words the
// parts of a wide block sit in neighbouring 64-bit lanes at the same bit, so
// that the exchanges between triple DES's steps are lane shuffles. Internal to the
// crypto library; DesCryptBlocks and DesCryptBlocks3 (Des.h) use it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/crypto/Des.h"

namespace crypto::des_bitslice {

// Below this many blocks the table-driven rounds are the faster.
inline constexpr size_t kMinBlocks = 64;

// Runs the first of `count` blocks of the shape (Des.h) through schedules[0],
// ..., schedules[passes - 1] in turn (at most three), as DesCryptBlock and
// the shape's exchanges would, and returns how many it ran: all but fewer
// than kMinBlocks 8-byte parts, which are left to the caller, or none where
// the words cannot hold the shape's exchanges (wide blocks on 64-bit words).
// In and out may be the same, but must not overlap otherwise.
size_t CryptBlocks(const DesKey* const* schedules, size_t passes, DesBlockShape shape, const uint8_t* in, uint8_t* out,
                   size_t count);

// Whether CryptBlocks takes 256 blocks at a time.
bool UsesWideWords();
// For the tests: keeps CryptBlocks on 64-bit words while set, so that both
// widths can be checked on a processor that has AVX2.
void ForceNarrowWords(bool on);

// For the tests: the S-box circuits on all 64 inputs at once, one input per
// bit: out[box][v] is the output of S-box box + 1 for the input bits v (b1
// the high bit).
void EvaluateSBoxCircuits(uint8_t (&out)[8][64]);

}  // namespace crypto::des_bitslice

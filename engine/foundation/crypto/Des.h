// DES (FIPS 46-3) on one 8-byte block. Triple DES and the wider variants are
// compositions of this primitive made by the callers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crypto {

// The sixteen 48-bit round keys of one direction, each as eight 6-bit
// groups (one per S-box) in two words, the even groups in one and the odd
// ones in the other, one group to a byte (128 bytes).
struct DesKey {
  uint32_t K[32];
};

// The standard key schedule of an 8-byte key (parity bits ignored); with
// decrypt set, the round keys are in reverse order, so that DesCryptBlock
// decrypts.
void DesSetupKey(DesKey& key, const uint8_t* keyBytes8, bool decrypt);
// One 8-byte block through the sixteen rounds; in and out may be the same.
void DesCryptBlock(const DesKey& key, const uint8_t* in, uint8_t* out);
// count consecutive 8-byte blocks, each on its own as DesCryptBlock; in and
// out may be the same, but must not overlap otherwise. Long runs go through
// the bitsliced rounds (DesBitslice.h), with the same results.
void DesCryptBlocks(const DesKey& key, const uint8_t* in, uint8_t* out, size_t count);
// The blocks of triple DES and its wide variants: `parts` 8-byte parts (1
// to 3), each through the steps on its own; between two steps, for each i <
// exchanges, the second half of part i and the first half of part i + 1
// change places (bytes 4-7 and 8-11 of the block, then 12-15 and 16-19).
struct DesBlockShape {
  size_t parts = 1;
  size_t exchanges = 0;
};
// count blocks of that shape through k1, then k2, then k3 (triple DES): the
// bitsliced rounds keep the blocks sliced from one key to the next.
void DesCryptBlocks3(const DesKey& k1, const DesKey& k2, const DesKey& k3, const uint8_t* in, uint8_t* out,
                     size_t count, DesBlockShape shape = {});

}  // namespace crypto

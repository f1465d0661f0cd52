#include "engine/foundation/crypto/Des.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "engine/foundation/crypto/DesBitslice.h"
#include "engine/foundation/crypto/DesTables.h"
#include "engine/foundation/crypto/SecureMemory.h"
#include "engine/foundation/crypto/WordOps.h"
#include "platform/rtl/ByteOrder.h"

using platform::GetU32BE, platform::PutU32BE;

namespace crypto {
namespace {

using des_tables::kFP, des_tables::kIP, des_tables::kS;

// The tables of FIPS 46-3; bit positions count from 1 at the most
// significant bit.
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                              35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                              46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
template <size_t N>
constexpr uint64_t Permute(uint64_t in, int inBits, const uint8_t (&table)[N]) {
  uint64_t out = 0;
  for (size_t i = 0; i < N; ++i) out = out << 1 | ((in >> (inBits - table[i])) & 1);
  return out;
}

// A 64-bit permutation as eight byte-indexed tables, so that one block
// takes eight look-ups instead of 64 bit moves.
using ByteTables = std::array<std::array<uint64_t, 256>, 8>;
constexpr ByteTables MakeByteTables(const uint8_t (&table)[64]) {
  ByteTables t{};
  for (int b = 0; b < 8; ++b)
    for (unsigned v = 0; v < 256; ++v) t[b][v] = Permute(uint64_t{v} << (56 - 8 * b), 64, table);
  return t;
}
constexpr ByteTables kIPTable = MakeByteTables(kIP);
constexpr ByteTables kFPTable = MakeByteTables(kFP);

inline uint64_t ApplyByteTables(const ByteTables& t, uint64_t x) {
  uint64_t r = 0;
  for (int b = 0; b < 8; ++b) r |= t[b][(x >> (56 - 8 * b)) & 0xFF];
  return r;
}

// S-box i followed by P, for every 6-bit input: the input is the row and
// column bits as FIPS 46-3 reads them (b1 b6 row, b2..b5 column).
using SPTables = std::array<std::array<uint32_t, 64>, 8>;
constexpr SPTables MakeSP() {
  SPTables t{};
  for (int i = 0; i < 8; ++i)
    for (unsigned v = 0; v < 64; ++v) {
      const unsigned row = ((v >> 4) & 2) | (v & 1), col = (v >> 1) & 0xF;
      const uint64_t s = uint64_t{kS[i][row * 16 + col]} << (28 - 4 * i);
      t[i][v] = static_cast<uint32_t>(Permute(s, 32, kP));
    }
  return t;
}
constexpr SPTables kSP = MakeSP();

// f(R, K): the expansion E reads overlapping 6-bit groups of R; group i
// covers bits 4i .. 4i+5 of R rotated right by one (bit 32 first). The even
// groups sit in the low six bits of the bytes of R rotated right by three,
// the odd ones in those of R rotated left by one, so that each half of the
// round key is one word laid over the same bytes (see DesSetupKey).
inline uint32_t F(uint32_t r, const uint32_t* k) {
  const uint32_t even = Rotr32(r, 3) ^ k[0], odd = Rotl32(r, 1) ^ k[1];
  return kSP[0][(even >> 24) & 0x3F] | kSP[2][(even >> 16) & 0x3F] | kSP[4][(even >> 8) & 0x3F] | kSP[6][even & 0x3F] |
         kSP[1][(odd >> 24) & 0x3F] | kSP[3][(odd >> 16) & 0x3F] | kSP[5][(odd >> 8) & 0x3F] | kSP[7][odd & 0x3F];
}

// One block's halves after IP, through the sixteen rounds and FP.
struct Halves {
  uint32_t l, r;
};
inline Halves Load(const uint8_t* in) {
  const uint64_t ip = ApplyByteTables(kIPTable, uint64_t{GetU32BE(in)} << 32 | GetU32BE(in + 4));
  return {static_cast<uint32_t>(ip >> 32), static_cast<uint32_t>(ip)};
}
inline void Store(Halves h, uint8_t* out) {
  const uint64_t fp = ApplyByteTables(kFPTable, uint64_t{h.r} << 32 | h.l);
  PutU32BE(out, static_cast<uint32_t>(fp >> 32));
  PutU32BE(out + 4, static_cast<uint32_t>(fp));
}
inline void Round(Halves& h, const uint32_t* k) {
  const uint32_t t = h.l ^ F(h.r, k);
  h.l = h.r;
  h.r = t;
}

}  // namespace

void DesSetupKey(DesKey& key, const uint8_t* keyBytes8, bool decrypt) {
  uint64_t k = uint64_t{GetU32BE(keyBytes8)} << 32 | GetU32BE(keyBytes8 + 4);
  const uint64_t cd = Permute(k, 64, kPC1);
  uint32_t c = static_cast<uint32_t>(cd >> 28) & 0xFFFFFFF, d = static_cast<uint32_t>(cd) & 0xFFFFFFF;
  for (int round = 0; round < 16; ++round) {
    for (int s = 0; s < kShifts[round]; ++s) {
      c = ((c << 1) | (c >> 27)) & 0xFFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0xFFFFFFF;
    }
    const uint64_t sub = Permute(uint64_t{c} << 28 | d, 56, kPC2);
    const int slot = decrypt ? 15 - round : round;
    uint32_t even = 0, odd = 0;
    for (int i = 0; i < 8; ++i) {
      const uint32_t group = static_cast<uint32_t>((sub >> (42 - 6 * i)) & 0x3F);
      uint32_t& word = i % 2 == 0 ? even : odd;
      word |= group << (24 - 8 * (i / 2));
    }
    key.K[2 * slot] = even;
    key.K[2 * slot + 1] = odd;
  }
  SecureZero(&k, sizeof k);
  SecureZero(&c, sizeof c);
  SecureZero(&d, sizeof d);
}

void DesCryptBlock(const DesKey& key, const uint8_t* in, uint8_t* out) {
  Halves h = Load(in);
  for (int round = 0; round < 16; ++round) Round(h, key.K + 2 * round);
  Store(h, out);
}

namespace {

// The table-driven rounds, three blocks at a time: their rounds do not depend
// on each other, so the table look-ups of one overlap those of the others.
void TableCryptBlocks(const DesKey& key, const uint8_t* in, uint8_t* out, size_t count) {
  size_t n = 0;
  for (; n + 3 <= count; n += 3) {
    Halves a = Load(in + 8 * n), b = Load(in + 8 * n + 8), c = Load(in + 8 * n + 16);
    for (int round = 0; round < 16; ++round) {
      const uint32_t* k = key.K + 2 * round;
      Round(a, k);
      Round(b, k);
      Round(c, k);
    }
    Store(a, out + 8 * n);
    Store(b, out + 8 * n + 8);
    Store(c, out + 8 * n + 16);
  }
  for (; n < count; ++n) DesCryptBlock(key, in + 8 * n, out + 8 * n);
}

// Between two steps of triple DES: in each block, the second half of part i
// and the first half of part i + 1 change places, for i < exchanges.
void ExchangeHalves(DesBlockShape shape, uint8_t* blocks, size_t count) {
  const size_t bytes = 8 * shape.parts;
  for (uint8_t* block = blocks; block < blocks + count * bytes; block += bytes)
    for (size_t i = 0; i < shape.exchanges; ++i) {
      uint8_t t[4];
      uint8_t* half = block + 8 * i + 4;
      std::memcpy(t, half, 4);
      std::memcpy(half, half + 4, 4);
      std::memcpy(half + 4, t, 4);
    }
}

}  // namespace

void DesCryptBlocks(const DesKey& key, const uint8_t* in, uint8_t* out, size_t count) {
  const DesKey* schedules[] = {&key};
  const size_t done = des_bitslice::CryptBlocks(schedules, 1, {}, in, out, count);
  TableCryptBlocks(key, in + 8 * done, out + 8 * done, count - done);
}

void DesCryptBlocks3(const DesKey& k1, const DesKey& k2, const DesKey& k3, const uint8_t* in, uint8_t* out,
                     size_t count, DesBlockShape shape) {
  const DesKey* schedules[] = {&k1, &k2, &k3};
  const size_t done = des_bitslice::CryptBlocks(schedules, 3, shape, in, out, count);
  const size_t bytes = 8 * shape.parts;
  in += bytes * done;
  out += bytes * done;
  count -= done;
  for (size_t step = 0; step < 3; ++step) {
    if (step > 0) ExchangeHalves(shape, out, count);
    DesCryptBlocks(*schedules[step], step == 0 ? in : out, out, count * shape.parts);
  }
}

}  // namespace crypto

#include "engine/foundation/crypto/DesBitslice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#include "engine/foundation/crypto/DesSBoxCircuits.h"
#include "engine/foundation/crypto/DesTables.h"
#include "engine/foundation/crypto/SecureMemory.h"
#include "platform/rtl/ByteOrder.h"

namespace crypto::des_bitslice {
namespace {

using des_tables::kFP, des_tables::kIP;
using platform::GetU32BE, platform::PutU32BE;

// Four 64-bit lanes; only ever made and used inside the AVX2 function (every
// helper below is inlined into it), so no function passes one by value.
using Wide = uint64_t __attribute__((vector_size(32)));

constexpr size_t kRoundBits = 48;
constexpr size_t kScheduleBits = 16 * kRoundBits;
constexpr size_t kMaxPasses = 3;

std::atomic<bool> gForceNarrow{false};

// Where each of a round's 48 key bits sits in its two words, the even
// S-boxes' groups in the low word and the odd ones' in the high one, a group
// to a byte and b1 its high bit (DesKey's layout).
constexpr std::array<uint8_t, kRoundBits> MakeKeyBitShifts() {
  std::array<uint8_t, kRoundBits> shifts{};
  for (size_t box = 0; box < 8; ++box)
    for (size_t bit = 0; bit < 6; ++bit)
      shifts[6 * box + bit] = static_cast<uint8_t>(32 * (box % 2) + 24 - 8 * (box / 2) + 5 - bit);
  return shifts;
}
constexpr std::array<uint8_t, kRoundBits> kKeyBitShifts = MakeKeyBitShifts();

// Each bit of a schedule as a word of all ones or all zeros, in the order the
// circuits take them: round, S-box, then the S-box's input bits b1..b6. One
// shift per bit and no branch or table, so it vectorises.
[[gnu::always_inline]] inline void ExpandSchedule(const DesKey& key, uint64_t* masks) {
  for (size_t round = 0; round < 16; ++round) {
    const uint64_t words = uint64_t{key.K[2 * round + 1]} << 32 | key.K[2 * round];
    for (size_t i = 0; i < kRoundBits; ++i)
      masks[round * kRoundBits + i] = uint64_t{0} - ((words >> kKeyBitShifts[i]) & 1);
  }
}

// A 64 x 64 bit transposition in each 64-bit lane: afterwards bit 63 - i of
// x[j] is what bit 63 - j of x[i] was.
template <class W>
[[gnu::always_inline]] inline void Transpose(W* x) {
  uint64_t m = 0x00000000FFFFFFFFu;
  for (int j = 32; j != 0; j >>= 1, m ^= m << j)
    for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
      const W t = (x[k] ^ (x[k | j] >> j)) & m;
      x[k] ^= t;
      x[k | j] ^= t << j;
    }
}

// Sixteen rounds on the halves l and r; afterwards the block before FP is
// (r, l), which the next key takes as its (l, r) since FP and IP cancel.
template <class W>
[[gnu::always_inline]] inline void Rounds(W* l, W* r, const uint64_t* k) {
  for (int round = 0; round < 16; round += 2, k += 2 * kRoundBits) {
    des_circuits::Feistel(r, l, k);
    des_circuits::Feistel(l, r, k + kRoundBits);
  }
}

// Where block part `part` of wide block `block` sits: lanes hold groups of
// `parts` neighbouring lanes (the parts of 64 blocks, one block per bit),
// and lanes left over stay empty. Returns the index of its 64-bit row among
// the 64 * lanes rows (row i of lane k is index i * lanes + k).
template <size_t lanes>
constexpr size_t RowOf(size_t parts, size_t block, size_t part) {
  return (block % 64) * lanes + (block / 64) * parts + part;
}

// Between two steps of triple DES, on the blocks' bits after FP: the lanes
// of the left halves' words (x[0..31]) and the right halves' (x[32..63])
// trade as DesBlockShape's exchanges say.
template <class W>
[[gnu::always_inline]] inline void Exchange(DesBlockShape shape, W* x) {
  if constexpr (sizeof(W) == sizeof(Wide)) {
    using Index = int64_t __attribute__((vector_size(32)));
    for (size_t t = 0; t < 32; ++t) {
      const W l = x[t], r = x[32 + t];
      // Lanes 0-3 of l are indices 0-3, those of r 4-7.
      if (shape.parts == 2) {
        x[t] = __builtin_shuffle(l, r, Index{0, 4, 2, 6});
        x[32 + t] = __builtin_shuffle(l, r, Index{1, 5, 3, 7});
      } else if (shape.exchanges == 2) {
        x[t] = __builtin_shuffle(l, r, Index{0, 4, 5, 3});
        x[32 + t] = __builtin_shuffle(l, r, Index{1, 2, 6, 7});
      } else {
        x[t] = __builtin_shuffle(l, r, Index{0, 4, 2, 3});
        x[32 + t] = __builtin_shuffle(l, r, Index{1, 5, 6, 7});
      }
    }
  }
}

// Up to one word's width of blocks of the shape (count of them, the other
// lanes zero) through the passes.
template <class W>
[[gnu::always_inline]] inline void CryptWord(const uint64_t* masks, size_t passes, DesBlockShape shape,
                                             const uint8_t* in, uint8_t* out, size_t count, W* s, W* halves) {
  constexpr size_t lanes = sizeof(W) / 8;
  static_assert(lanes == 1 || lanes == 4);
  auto* flat = reinterpret_cast<uint8_t*>(s);
  std::memset(flat, 0, 64 * sizeof(W));
  for (size_t b = 0; b < count; ++b)
    for (size_t part = 0; part < shape.parts; ++part) {
      const uint8_t* p = in + 8 * (b * shape.parts + part);
      const uint64_t v = uint64_t{GetU32BE(p)} << 32 | GetU32BE(p + 4);
      std::memcpy(flat + 8 * RowOf<lanes>(shape.parts, b, part), &v, 8);
    }
  Transpose(s);
  // s[j] now holds bit j + 1 of every block; IP picks the halves.
  for (size_t i = 0; i < 64; ++i) halves[i] = s[kIP[i] - 1];
  W* l = halves;
  W* r = halves + 32;
  for (size_t p = 0; p < passes; ++p) {
    Rounds(l, r, masks + p * kScheduleBits);
    std::swap(l, r);
    // (l, r) is now the block before FP. Without exchanges the next key's
    // IP undoes FP, so (l, r) is its input as it stands.
    const bool last = p + 1 == passes;
    if (!last && shape.exchanges == 0) continue;
    for (size_t i = 0; i < 64; ++i) {
      const size_t from = kFP[i] - 1u;
      s[i] = from < 32 ? l[from] : r[from - 32];
    }
    if (last) break;
    Exchange(shape, s);
    for (size_t i = 0; i < 64; ++i) halves[i] = s[kIP[i] - 1];
    l = halves;
    r = halves + 32;
  }
  Transpose(s);
  for (size_t b = 0; b < count; ++b)
    for (size_t part = 0; part < shape.parts; ++part) {
      uint64_t v;
      std::memcpy(&v, flat + 8 * RowOf<lanes>(shape.parts, b, part), 8);
      uint8_t* p = out + 8 * (b * shape.parts + part);
      PutU32BE(p, static_cast<uint32_t>(v >> 32));
      PutU32BE(p + 4, static_cast<uint32_t>(v));
    }
}

// Blocks of the shape in words of W while at least kMinBlocks parts are
// left; returns how many blocks it ran.
template <class W>
[[gnu::always_inline]] inline size_t CryptAll(const DesKey* const* schedules, uint64_t* masks, size_t passes,
                                              DesBlockShape shape, const uint8_t* in, uint8_t* out, size_t count) {
  for (size_t p = 0; p < passes; ++p) ExpandSchedule(*schedules[p], masks + p * kScheduleBits);
  constexpr size_t lanes = sizeof(W) / 8;
  const size_t perWord = 64 * (lanes / shape.parts);
  alignas(32) W s[64];
  alignas(32) W halves[64];
  const size_t bytes = 8 * shape.parts;
  size_t done = 0;
  while ((count - done) * shape.parts >= kMinBlocks) {
    const size_t n = std::min(perWord, count - done);
    CryptWord(masks, passes, shape, in + bytes * done, out + bytes * done, n, s, halves);
    done += n;
  }
  SecureZero(s, sizeof s);
  SecureZero(halves, sizeof halves);
  return done;
}

size_t CryptNarrow(const DesKey* const* schedules, uint64_t* masks, size_t passes, DesBlockShape shape,
                   const uint8_t* in, uint8_t* out, size_t count) {
  return CryptAll<uint64_t>(schedules, masks, passes, shape, in, out, count);
}

__attribute__((target("avx2"))) size_t CryptWide(const DesKey* const* schedules, uint64_t* masks, size_t passes,
                                                 DesBlockShape shape, const uint8_t* in, uint8_t* out, size_t count) {
  return CryptAll<Wide>(schedules, masks, passes, shape, in, out, count);
}

bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

}  // namespace

size_t CryptBlocks(const DesKey* const* schedules, size_t passes, DesBlockShape shape, const uint8_t* in, uint8_t* out,
                   size_t count) {
  if (passes == 0 || passes > kMaxPasses || shape.parts == 0 || shape.exchanges >= shape.parts) return 0;
  const bool wide = UsesWideWords();
  // A wide block's parts must share a word's bit; three parts fill three of
  // an AVX2 word's four lanes.
  if (shape.parts > (wide ? sizeof(Wide) / 8 : 1) || count * shape.parts < kMinBlocks) return 0;
  uint64_t masks[kMaxPasses * kScheduleBits];
  const size_t done = wide ? CryptWide(schedules, masks, passes, shape, in, out, count)
                           : CryptNarrow(schedules, masks, passes, shape, in, out, count);
  SecureZero(masks, passes * kScheduleBits * sizeof(uint64_t));
  return done;
}

bool UsesWideWords() {
  return HasAvx2() && !gForceNarrow.load(std::memory_order_relaxed);
}

void ForceNarrowWords(bool on) {
  gForceNarrow.store(on, std::memory_order_relaxed);
}

void EvaluateSBoxCircuits(uint8_t (&out)[8][64]) {
  // Bit v of input word i is bit i of v, b1 first.
  uint64_t a[6] = {};
  for (unsigned v = 0; v < 64; ++v)
    for (int i = 0; i < 6; ++i) a[i] |= uint64_t{(v >> (5 - i)) & 1} << v;
  for (int box = 0; box < 8; ++box) {
    uint64_t o[4] = {};
    using namespace des_circuits;
    switch (box) {
      case 0:
        SBox1(a[0], a[1], a[2], a[3], a[4], a[5], o[0], o[1], o[2], o[3]);
        break;
      case 1:
        SBox2(a[0], a[1], a[2], a[3], a[4], a[5], o[0], o[1], o[2], o[3]);
        break;
      case 2:
        SBox3(a[0], a[1], a[2], a[3], a[4], a[5], o[0], o[1], o[2], o[3]);
        break;
      case 3:
        SBox4(a[0], a[1], a[2], a[3], a[4], a[5], o[0], o[1], o[2], o[3]);
        break;
      case 4:
        SBox5(a[0], a[1], a[2], a[3], a[4], a[5], o[0], o[1], o[2], o[3]);
        break;
      case 5:
        SBox6(a[0], a[1], a[2], a[3], a[4], a[5], o[0], o[1], o[2], o[3]);
        break;
      case 6:
        SBox7(a[0], a[1], a[2], a[3], a[4], a[5], o[0], o[1], o[2], o[3]);
        break;
      default:
        SBox8(a[0], a[1], a[2], a[3], a[4], a[5], o[0], o[1], o[2], o[3]);
        break;
    }
    for (unsigned v = 0; v < 64; ++v) {
      uint8_t value = 0;
      for (int bit = 0; bit < 4; ++bit) value = static_cast<uint8_t>(value << 1 | ((o[bit] >> v) & 1));
      out[box][v] = value;
    }
  }
}

}  // namespace crypto::des_bitslice

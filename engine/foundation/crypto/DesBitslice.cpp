#include "engine/foundation/crypto/DesBitslice.h"

#include <algorithm>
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

// Each bit of a schedule as a word of all ones or all zeros, in the order the
// circuits take them: round, S-box, then the S-box's input bits b1..b6.
void ExpandSchedule(const DesKey& key, uint64_t* masks) {
  for (size_t round = 0; round < 16; ++round)
    for (size_t box = 0; box < 8; ++box) {
      const uint32_t word = key.K[2 * round + box % 2];
      const uint32_t group = (word >> (24 - 8 * (box / 2))) & 0x3F;
      for (size_t bit = 0; bit < 6; ++bit)
        masks[round * kRoundBits + 6 * box + bit] = uint64_t{0} - ((group >> (5 - bit)) & 1);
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

// Up to one word's width of blocks (count of them, the rest of the lanes
// zero) through the passes. Lane k of block word i is block i * lanes + k,
// so that the words are the blocks' bytes in order.
template <class W>
[[gnu::always_inline]] inline void CryptWord(const uint64_t* masks, size_t passes, const uint8_t* in, uint8_t* out,
                                             size_t count, W* s, W* halves) {
  constexpr size_t lanes = sizeof(W) / 8;
  auto* flat = reinterpret_cast<uint8_t*>(s);
  std::memset(flat, 0, 64 * sizeof(W));
  for (size_t b = 0; b < count; ++b) {
    const uint64_t v = uint64_t{GetU32BE(in + 8 * b)} << 32 | GetU32BE(in + 8 * b + 4);
    std::memcpy(flat + 8 * b, &v, 8);
  }
  static_assert(lanes == 1 || lanes == 4);
  Transpose(s);
  // s[j] now holds bit j + 1 of every block; IP picks the halves.
  for (size_t i = 0; i < 64; ++i) halves[i] = s[kIP[i] - 1];
  W* l = halves;
  W* r = halves + 32;
  for (size_t p = 0; p < passes; ++p) {
    Rounds(l, r, masks + p * kScheduleBits);
    std::swap(l, r);
  }
  // (l, r) is now the block before FP.
  for (size_t i = 0; i < 64; ++i) {
    const size_t from = kFP[i] - 1u;
    s[i] = from < 32 ? l[from] : r[from - 32];
  }
  Transpose(s);
  for (size_t b = 0; b < count; ++b) {
    uint64_t v;
    std::memcpy(&v, flat + 8 * b, 8);
    PutU32BE(out + 8 * b, static_cast<uint32_t>(v >> 32));
    PutU32BE(out + 8 * b + 4, static_cast<uint32_t>(v));
  }
}

template <class W>
[[gnu::always_inline]] inline size_t CryptAll(const uint64_t* masks, size_t passes, const uint8_t* in, uint8_t* out,
                                              size_t count) {
  constexpr size_t width = 64 * sizeof(W) / 8;
  alignas(32) W s[64];
  alignas(32) W halves[64];
  size_t done = 0;
  while (count - done >= kMinBlocks) {
    const size_t n = std::min(width, count - done);
    CryptWord(masks, passes, in + 8 * done, out + 8 * done, n, s, halves);
    done += n;
  }
  SecureZero(s, sizeof s);
  SecureZero(halves, sizeof halves);
  return done;
}

size_t CryptNarrow(const uint64_t* masks, size_t passes, const uint8_t* in, uint8_t* out, size_t count) {
  return CryptAll<uint64_t>(masks, passes, in, out, count);
}

__attribute__((target("avx2"))) size_t CryptWide(const uint64_t* masks, size_t passes, const uint8_t* in, uint8_t* out,
                                                 size_t count) {
  return CryptAll<Wide>(masks, passes, in, out, count);
}

bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

}  // namespace

size_t CryptBlocks(const DesKey* const* schedules, size_t passes, const uint8_t* in, uint8_t* out, size_t count) {
  if (count < kMinBlocks || passes == 0 || passes > kMaxPasses) return 0;
  uint64_t masks[kMaxPasses * kScheduleBits];
  for (size_t p = 0; p < passes; ++p) ExpandSchedule(*schedules[p], masks + p * kScheduleBits);
  const size_t done =
      UsesWideWords() ? CryptWide(masks, passes, in, out, count) : CryptNarrow(masks, passes, in, out, count);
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

// The bitsliced DES against the table-driven one-block routine: the S-box
// circuits on every input, and long runs of blocks (one key and three) on
// both word widths, in place and into another buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/crypto/Des.h"
#include "engine/foundation/crypto/DesBitslice.h"
#include "engine/foundation/crypto/DesTables.h"

namespace {

namespace bitslice = crypto::des_bitslice;

TEST(DesBitslice, SBoxCircuitsAreTheTablesOnEveryInput) {
  uint8_t got[8][64];
  bitslice::EvaluateSBoxCircuits(got);
  for (int box = 0; box < 8; ++box)
    for (unsigned v = 0; v < 64; ++v) {
      const unsigned row = ((v >> 4) & 2) | (v & 1), col = (v >> 1) & 0xF;
      ASSERT_EQ(got[box][v], crypto::des_tables::kS[box][row * 16 + col]) << "S" << box + 1 << ", input " << v;
    }
}

// Sets the word width for one scope: narrow, or what the processor offers.
class WordWidth {
 public:
  explicit WordWidth(bool narrow) { bitslice::ForceNarrowWords(narrow); }
  ~WordWidth() { bitslice::ForceNarrowWords(false); }
  WordWidth(const WordWidth&) = delete;
  WordWidth& operator=(const WordWidth&) = delete;
};

// Around the 64-block threshold and the 256-block wide word, with partial
// last words of each width.
const size_t kCounts[] = {0, 1, 7, 8, 63, 64, 65, 127, 255, 256, 257, 319, 320, 383, 384, 511, 512, 513, 777};

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

crypto::DesKey RandomKey(std::mt19937& rng, bool decrypt) {
  const std::vector<uint8_t> bytes = RandomBytes(rng, 8);
  crypto::DesKey key;
  crypto::DesSetupKey(key, bytes.data(), decrypt);
  return key;
}

class DesLongRuns : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      ASSERT_FALSE(bitslice::UsesWideWords());
    } else if (!bitslice::UsesWideWords()) {
      // The narrow instance has covered the one width there is.
      GTEST_SKIP() << "the processor has no AVX2";
    }
  }
  WordWidth FWidth{GetParam()};
};

TEST_P(DesLongRuns, AreSingleBlocks) {
  std::mt19937 rng(46);
  for (size_t count : kCounts) {
    SCOPED_TRACE(count);
    const crypto::DesKey key = RandomKey(rng, count % 2 == 1);
    // One byte more than the blocks: it must be left alone.
    std::vector<uint8_t> in = RandomBytes(rng, 8 * count + 1), expected(in.size(), 0x5A), out(in.size(), 0x5A);
    for (size_t n = 0; n < count; ++n) crypto::DesCryptBlock(key, in.data() + 8 * n, expected.data() + 8 * n);
    crypto::DesCryptBlocks(key, in.data(), out.data(), count);
    ASSERT_EQ(out, expected);
    expected.back() = in.back();
    crypto::DesCryptBlocks(key, in.data(), in.data(), count);
    ASSERT_EQ(in, expected);
  }
}

TEST_P(DesLongRuns, ThreeKeysAreThreeSingleBlockSteps) {
  std::mt19937 rng(3);
  for (size_t count : kCounts) {
    SCOPED_TRACE(count);
    const crypto::DesKey k1 = RandomKey(rng, false), k2 = RandomKey(rng, true), k3 = RandomKey(rng, count % 2 == 0);
    std::vector<uint8_t> in = RandomBytes(rng, 8 * count + 1), expected(in.size(), 0xA5), out(in.size(), 0xA5);
    for (size_t n = 0; n < count; ++n) {
      uint8_t* e = expected.data() + 8 * n;
      crypto::DesCryptBlock(k1, in.data() + 8 * n, e);
      crypto::DesCryptBlock(k2, e, e);
      crypto::DesCryptBlock(k3, e, e);
    }
    crypto::DesCryptBlocks3(k1, k2, k3, in.data(), out.data(), count);
    ASSERT_EQ(out, expected);
    expected.back() = in.back();
    crypto::DesCryptBlocks3(k1, k2, k3, in.data(), in.data(), count);
    ASSERT_EQ(in, expected);
  }
}

// Wide blocks: each part through the three keys, with the shape's halves
// changing places between the steps; in AVX2 words a block's parts share
// their lanes' bits, so the exchanges are lane shuffles.
TEST_P(DesLongRuns, WideBlocksAreThreeStepsWithTheirExchanges) {
  std::mt19937 rng(24);
  const crypto::DesBlockShape shapes[] = {{2, 1}, {3, 2}, {3, 1}};
  for (const crypto::DesBlockShape& shape : shapes)
    for (size_t count : {0, 1, 21, 22, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200}) {
      SCOPED_TRACE(std::to_string(shape.parts) + " parts, " + std::to_string(shape.exchanges) + " exchanges, " +
                   std::to_string(count) + " blocks");
      const size_t bytes = 8 * shape.parts;
      const crypto::DesKey k1 = RandomKey(rng, true), k2 = RandomKey(rng, false), k3 = RandomKey(rng, true);
      std::vector<uint8_t> in = RandomBytes(rng, bytes * count + 1), expected = in, out(in.size(), 0x3C);
      for (size_t b = 0; b < count; ++b) {
        uint8_t* block = expected.data() + bytes * b;
        for (const crypto::DesKey* key : {&k1, &k2, &k3}) {
          if (key != &k1)
            for (size_t i = 0; i < shape.exchanges; ++i)
              std::swap_ranges(block + 8 * i + 4, block + 8 * i + 8, block + 8 * i + 8);
          for (size_t part = 0; part < shape.parts; ++part)
            crypto::DesCryptBlock(*key, block + 8 * part, block + 8 * part);
        }
      }
      expected.back() = 0x3C;
      crypto::DesCryptBlocks3(k1, k2, k3, in.data(), out.data(), count, shape);
      ASSERT_EQ(out, expected);
      expected.back() = in.back();
      crypto::DesCryptBlocks3(k1, k2, k3, in.data(), in.data(), count, shape);
      ASSERT_EQ(in, expected);
    }
}

// Encrypt, decrypt, encrypt under one key is one encryption: a check of the
// passes' hand-over that does not lean on the one-block routine.
TEST_P(DesLongRuns, TripleWithOneKeyIsSingleDes) {
  const uint8_t keyBytes[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  crypto::DesKey e, d;
  crypto::DesSetupKey(e, keyBytes, false);
  crypto::DesSetupKey(d, keyBytes, true);
  // FIPS 81 appendix B: "Now is t" under 0123456789ABCDEF is 3FA40E8A984D4815.
  const uint8_t plain[8] = {0x4E, 0x6F, 0x77, 0x20, 0x69, 0x73, 0x20, 0x74};
  const uint8_t cipher[8] = {0x3F, 0xA4, 0x0E, 0x8A, 0x98, 0x4D, 0x48, 0x15};
  std::vector<uint8_t> run;
  for (int n = 0; n < 300; ++n) run.insert(run.end(), plain, plain + 8);
  crypto::DesCryptBlocks3(e, d, e, run.data(), run.data(), 300);
  for (int n = 0; n < 300; ++n)
    ASSERT_EQ(std::vector<uint8_t>(run.begin() + 8 * n, run.begin() + 8 * n + 8),
              std::vector<uint8_t>(cipher, cipher + 8))
        << "block " << n;
}

INSTANTIATE_TEST_SUITE_P(Widths, DesLongRuns, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "NarrowWords" : "WidestWords";
                         });

}  // namespace

// The PPM coder: exact output, round trips through rescaling, the reserve
// and model restarts, and refusal of foreign or damaged streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/DVEPPM.h"

namespace dve {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& in, int order, int mib, int64_t pool = 0, TDVEPPMRunInfo* info = nullptr) {
  Bytes out(in.size() + in.size() / 20 + 50);
  const int32_t n = DVEPPMCompressEx(in.data(), static_cast<int32_t>(in.size()), out.data(),
                                     static_cast<int32_t>(out.size()), order, mib, pool, info);
  out.resize(static_cast<size_t>(n));
  return out;
}

Bytes Decompress(const Bytes& in, size_t expected, int64_t pool = 0, TDVEPPMRunInfo* info = nullptr) {
  Bytes out(expected);
  const int32_t n = DVEPPMDecompressEx(in.data(), static_cast<int32_t>(in.size()), out.data(),
                                       static_cast<int32_t>(out.size()), pool, info);
  out.resize(static_cast<size_t>(n));
  return out;
}

Bytes Text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the",   "engine", "stores", "every", "page", "of",    "a",
                                       "table", "in",     "one",    "file",  "and",  "keeps", "its",
                                       "blobs", "as",     "blocks", "\r\n",  ",",    "."};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < size) {
    const std::string w = kWords[rng() % std::size(kWords)];
    b.insert(b.end(), w.begin(), w.end());
    b.push_back(' ');
  }
  b.resize(size);
  return b;
}

Bytes Random(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Traced by hand from the model and coder rules: "a" escapes the initial
// binary context for symbol 0 and is found in the root; "aa" then finds it
// again in the root (a later state, moved forward), creates the order-1
// context with an inherited frequency, and ends through that binary
// context's trained probability.
TEST(PPMCoder, OutputOfTinyInputsIsExact) {
  const struct {
    std::string input;
    Bytes output;
  } kCases[] = {
      {"a", {0x11, 0x60, 0x00, 0x00, 0x7A, 0x1A, 0x21, 0x6D, 0x00, 0x00}},
      {"aa", {0x11, 0x60, 0x00, 0x00, 0x79, 0x97, 0xA0, 0x35, 0x03, 0x00, 0x00}},
  };
  for (const auto& c : kCases) {
    const Bytes in(c.input.begin(), c.input.end());
    const Bytes out = Compress(in, 2, 2);
    EXPECT_EQ(out, c.output) << c.input;
    EXPECT_EQ(Decompress(out, in.size()), in) << c.input;
  }
}

TEST(PPMCoder, HeaderWordRecordsOrderMemoryAndVariant) {
  const Bytes in = {'x'};
  const Bytes small = Compress(in, 2, 2);
  const Bytes big = Compress(in, 16, 100);
  ASSERT_GE(small.size(), 8u);
  ASSERT_GE(big.size(), 8u);
  EXPECT_EQ(Bytes(small.begin(), small.begin() + 4), (Bytes{0x11, 0x60, 0x00, 0x00}));
  EXPECT_EQ(Bytes(big.begin(), big.begin() + 4), (Bytes{0x3F, 0x66, 0x00, 0x00}));
  static_assert(ppm::MakeHeader(5, 30) == 0x61D4);
}

TEST(PPMCoder, RoundTripsRepetitiveTextAndRandomInput) {
  TDVEPPMRunInfo info;
  // Long runs drive frequencies past the limit and rescale the contexts.
  const Bytes runs(200000, 'x');
  const Bytes runsPacked = Compress(runs, 4, 16, 0, &info);
  ASSERT_FALSE(runsPacked.empty());
  EXPECT_LT(runsPacked.size(), 400u);
  EXPECT_EQ(Decompress(runsPacked, runs.size()), runs);

  const Bytes text = Text(120000, 7);
  const Bytes textPacked = Compress(text, 8, 30, 0, &info);
  EXPECT_LT(textPacked.size(), text.size() / 5);
  EXPECT_EQ(Decompress(textPacked, text.size(), 0, &info), text);
  EXPECT_EQ(info.Anomalies, 0);

  // Random bytes do not shrink; they still fit the caller's block of
  // size + size / 20 + 50 and come back whole.
  const Bytes noise = Random(60000, 3);
  const Bytes noisePacked = Compress(noise, 2, 2);
  ASSERT_FALSE(noisePacked.empty());
  EXPECT_EQ(Decompress(noisePacked, noise.size()), noise);
}

TEST(PPMCoder, ModelRestartsWhenMemoryRunsOutAndStaysDecodable) {
  Bytes varied = Random(150000, 11);
  const Bytes text = Text(150000, 12);
  varied.insert(varied.end(), text.begin(), text.end());
  TDVEPPMRunInfo enc, dec;

  // The smallest mode's 2 MiB fill up: reserve, splitting, restart.
  const Bytes packed = Compress(varied, 2, 2, 0, &enc);
  ASSERT_FALSE(packed.empty());
  EXPECT_GT(enc.Restarts, 0);
  EXPECT_EQ(Decompress(packed, varied.size(), 0, &dec), varied);
  EXPECT_EQ(dec.Restarts, enc.Restarts);
  EXPECT_EQ(enc.Anomalies, 0);
  EXPECT_EQ(dec.Anomalies, 0);

  // A small pool at the highest order restarts many times.
  const Bytes small = Compress(varied, 16, 100, 300000, &enc);
  ASSERT_FALSE(small.empty());
  EXPECT_GT(enc.Restarts, 10);
  EXPECT_EQ(Decompress(small, varied.size(), 300000, &dec), varied);
  EXPECT_EQ(dec.Restarts, enc.Restarts);
  EXPECT_EQ(enc.Anomalies + dec.Anomalies, 0);
  EXPECT_GT(dec.UsedMemory, 0);
  EXPECT_LE(dec.UsedMemory, 300000 / 4);
}

TEST(PPMCoder, RefusesBadParametersAndShortBlocks) {
  const Bytes in = Text(5000, 1);
  Bytes out(in.size() * 2);
  const auto n = static_cast<int32_t>(in.size());
  const auto cap = static_cast<int32_t>(out.size());
  EXPECT_EQ(DVEPPMCompress(in.data(), 0, out.data(), cap, 2, 2), 0);
  EXPECT_EQ(DVEPPMCompress(in.data(), n, out.data(), cap, 1, 2), 0);
  EXPECT_EQ(DVEPPMCompress(in.data(), n, out.data(), cap, 17, 2), 0);
  EXPECT_EQ(DVEPPMCompress(in.data(), n, out.data(), cap, 2, 0), 0);
  EXPECT_EQ(DVEPPMCompress(in.data(), n, out.data(), cap, 2, 257), 0);
  // The coder stops at the end of its block instead of writing past it.
  const Bytes noise = Random(4000, 5);
  Bytes tight(noise.size() / 2);
  EXPECT_EQ(DVEPPMCompress(noise.data(), static_cast<int32_t>(noise.size()), tight.data(),
                           static_cast<int32_t>(tight.size()), 2, 2),
            0);

  const Bytes packed = Compress(in, 3, 7);
  ASSERT_FALSE(packed.empty());
  // The decoder gets the expected size only: one byte less fails.
  EXPECT_TRUE(Decompress(packed, in.size() - 1).empty());
  EXPECT_EQ(Decompress(packed, in.size() + 10), in);
  // Another variant in bits 12-15, whatever the order and memory.
  Bytes foreign = packed;
  foreign[1] = static_cast<uint8_t>((foreign[1] & 0x0F) | 0x70);
  EXPECT_TRUE(Decompress(foreign, in.size()).empty());
  EXPECT_TRUE(Decompress(Bytes(packed.begin(), packed.begin() + 3), in.size()).empty());
}

TEST(PPMCoder, DamagedStreamsNeverReadOrWriteOutsideTheirBlocks) {
  const Bytes in = Text(20000, 9);
  const Bytes packed = Compress(in, 3, 3);
  ASSERT_FALSE(packed.empty());
  std::mt19937 rng(1);
  for (int round = 0; round < 40; ++round) {
    Bytes bad = packed;
    if (round % 2 == 0) {
      bad.resize(4 + rng() % (bad.size() - 4));
    } else {
      for (int k = 0; k < 3; ++k) bad[4 + rng() % (bad.size() - 4)] ^= static_cast<uint8_t>(1u << (rng() % 8));
    }
    // Exactly sized blocks let the sanitizer see any stray access.
    Bytes out(in.size());
    const int32_t got =
        DVEPPMDecompress(bad.data(), static_cast<int32_t>(bad.size()), out.data(), static_cast<int32_t>(out.size()));
    EXPECT_GE(got, 0);
    EXPECT_LE(got, static_cast<int32_t>(in.size()));
  }
}

}  // namespace
}  // namespace dve

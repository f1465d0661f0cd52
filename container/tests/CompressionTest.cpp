// The buffer coder by level: copy, system zlib and bzip2, and the PPM coder.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "container/CFSCompression.h"
#include "container/CFSPPMd.h"

namespace cfs {
namespace {

// Strings together words picked by a fixed generator, so the text is the same on each run and
// packs well. The last word is cut where needed to give exactly n bytes. The remainder by 8 must
// match the number of words in the table.
std::vector<uint8_t> Text(size_t n) {
  static const char* words[] = {"picture ", "album ", "holiday ", "the ", "garden ", "2016 ", "\r\n", "Dovra "};
  std::vector<uint8_t> v;
  uint32_t x = 12345;
  while (v.size() < n) {
    x = x * 1103515245u + 12345u;
    for (const char* c = words[(x >> 16) % 8]; *c && v.size() < n; ++c) v.push_back(static_cast<uint8_t>(*c));
  }
  return v;
}

// Takes the top byte of each generator state, which gives data without usable repetition. The same
// seed gives the same bytes.
std::vector<uint8_t> Noise(size_t n, uint32_t seed = 7) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

std::vector<uint8_t> Pack(const std::vector<uint8_t>& in, uint8_t level) {
  std::vector<uint8_t> out;
  TCFSHeader h;
  EXPECT_TRUE(CompressBuffer(in.data(), static_cast<int32_t>(in.size()), out, level, h)) << int(level);
  // The header must report the same packed size as the buffer really holds, and this is checked on
  // each use of the helper.
  EXPECT_EQ(h.packedSize, out.size());
  return out;
}

std::vector<uint8_t> Unpack(const std::vector<uint8_t>& packed, uint8_t level, int32_t expected) {
  std::vector<uint8_t> out;
  // The size goes in as the expected length and comes back as the true one, so it is compared with
  // the output and not with what was passed in.
  int32_t size = expected;
  EXPECT_TRUE(DecompressBuffer(packed.data(), static_cast<int32_t>(packed.size()), out, level, size)) << int(level);
  EXPECT_EQ(static_cast<size_t>(size), out.size());
  return out;
}

TEST(Compression, BlockSizes) {
  const int32_t expect[14] = {1048576, 524288,  1048576, 1048576, 1572864, 1572864, 524288,
                              524288,  1048576, 1572864, 1048576, 1048576, 1048576, 1048576};
  // The values are 512 KiB, 1 MiB and 1.5 MiB. Level 13 and the out-of-range 255 both get 1 MiB.
  for (int level = 0; level < 14; ++level) EXPECT_EQ(BlockSizeForLevel(static_cast<uint8_t>(level)), expect[level]);
  EXPECT_EQ(BlockSizeForLevel(255), 1048576);
}

TEST(Compression, CopyAndRefusedLevels) {
  const std::vector<uint8_t> ten = Text(10);
  EXPECT_EQ(Pack(ten, cfsNone), ten);
  EXPECT_EQ(Unpack(ten, cfsNone, 10), ten);
  for (int level = 0; level <= 12; ++level) {
    std::vector<uint8_t> out;
    TCFSHeader h;
    h.packedSize = 99;
    // Empty input is refused at each of these levels, even for the plain copy.
    EXPECT_FALSE(CompressBuffer(ten.data(), 0, out, static_cast<uint8_t>(level), h)) << level;
  }
  for (uint8_t level : {uint8_t{ppmNormal}, uint8_t{ppmMax}, uint8_t{ppmFastest}, uint8_t{13}, uint8_t{200}}) {
    std::vector<uint8_t> out;
    TCFSHeader h;
    // These levels have no coder behind them. Packing and unpacking must both report failure and
    // leave the output empty, not fall back to a copy.
    EXPECT_FALSE(CompressBuffer(ten.data(), 10, out, level, h)) << int(level);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(h.packedSize, 0u);
    int32_t size = 10;
    EXPECT_FALSE(DecompressBuffer(ten.data(), 10, out, level, size)) << int(level);
    EXPECT_TRUE(out.empty());
  }
  std::vector<uint8_t> out;
  int32_t none = 0;
  EXPECT_FALSE(DecompressBuffer(ten.data(), 10, out, cfsNone, none));  // an expected size below 1
}

TEST(Compression, ZlibStreamsInflateWithSystemZlib) {
  const std::vector<uint8_t> in = Text(300000);
  // The second header byte carries zlib's level class: 1 fastest, 5 default
  // class, 9 best.
  const std::pair<uint8_t, uint8_t> cases[] = {{zlibFastest, 0x01}, {zlibNormal, 0x5E}, {zlibMax, 0xDA}};
  for (auto [level, flg] : cases) {
    const std::vector<uint8_t> packed = Pack(in, level);
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0], 0x78);
    // The top two bits of this byte are the level class: 0x01 has 0, 0x5E has 1 and 0xDA has 3.
    // The low bits make both header bytes together a multiple of 31, as in 0x785E = 30814 = 31 *
    // 994.
    EXPECT_EQ(packed[1], flg);
    EXPECT_LT(packed.size(), in.size() / 3);
    std::vector<uint8_t> back(in.size());
    // zlib reads n as the room in the buffer and writes back the length it produced.
    uLongf n = back.size();
    ASSERT_EQ(uncompress(back.data(), &n, packed.data(), packed.size()), Z_OK);
    EXPECT_EQ(n, in.size());
    EXPECT_EQ(back, in);
    EXPECT_EQ(Unpack(packed, level, static_cast<int32_t>(in.size())), in);
  }
}

TEST(Compression, BzipStreamsWithTheirBlockSize) {
  const std::vector<uint8_t> in = Text(200000);
  const std::pair<uint8_t, char> cases[] = {{bzipFastest, '2'}, {bzipNormal, '6'}, {bzipMax, '9'}};
  for (auto [level, size] : cases) {
    const std::vector<uint8_t> packed = Pack(in, level);
    ASSERT_GE(packed.size(), 4u);
    // The digit after BZh is the block size in units of 100000 bytes, so '6' stands for 600000.
    // Adding a char to the string appends just that one character.
    EXPECT_EQ(std::string(packed.begin(), packed.begin() + 4), std::string("BZh") + size);
    std::vector<uint8_t> back(in.size());
    unsigned n = static_cast<unsigned>(back.size());
    ASSERT_EQ(BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(back.data()), &n,
                                         const_cast<char*>(reinterpret_cast<const char*>(packed.data())),
                                         static_cast<unsigned>(packed.size()), 0, 0),
              BZ_OK);
    EXPECT_EQ(back, in);
    EXPECT_EQ(Unpack(packed, level, static_cast<int32_t>(in.size())), in);
  }
}

TEST(Compression, IncompressibleDataStillPacks) {
  // Noise does not shrink, and headers can make the packed form longer than the input. The coder
  // must leave room for this.
  const std::vector<uint8_t> in = Noise(70000);
  for (uint8_t level : {uint8_t{zlibFastest}, uint8_t{zlibMax}, uint8_t{bzipFastest}, kLevelPPMd}) {
    const std::vector<uint8_t> packed = Pack(in, level);
    EXPECT_EQ(Unpack(packed, level, static_cast<int32_t>(in.size())), in) << int(level);
  }
}

TEST(Compression, WrongExpectedSizeGivesTheTrueLength) {
  const std::vector<uint8_t> in = Text(100000);
  for (uint8_t level : {uint8_t{zlibNormal}, uint8_t{bzipNormal}, kLevelPPMdMode5}) {
    const std::vector<uint8_t> packed = Pack(in, level);
    // The expected size is only a hint. It is tried far too small, one byte off on either side,
    // and far too large, and the result must be complete each time.
    for (int32_t expected : {1, 1000, 99999, 100001, 5000000}) {
      std::vector<uint8_t> out;
      int32_t size = expected;
      ASSERT_TRUE(DecompressBuffer(packed.data(), static_cast<int32_t>(packed.size()), out, level, size));
      EXPECT_EQ(size, 100000) << int(level) << " " << expected;
      EXPECT_EQ(out, in);
    }
  }
}

TEST(Compression, DamagedDataIsRefused) {
  const std::vector<uint8_t> in = Text(50000);
  for (uint8_t level : {uint8_t{zlibNormal}, uint8_t{bzipNormal}}) {
    const std::vector<uint8_t> packed = Pack(in, level);
    // Cut short: the decoder must stop, not wait for more.
    for (size_t cut : {size_t{1}, packed.size() / 2, packed.size() - 1}) {
      std::vector<uint8_t> out;
      int32_t size = 50000;
      // With only the last byte missing, nearly all of the data could still be unpacked, but the
      // stream has not reached its proper end and must be refused.
      EXPECT_FALSE(DecompressBuffer(packed.data(), static_cast<int32_t>(cut), out, level, size)) << int(level);
      EXPECT_EQ(size, 0);
    }
    std::vector<uint8_t> bad = packed;
    // The damage starts behind the stream header. Xor with a nonzero value changes each of the 50
    // bytes for certain.
    for (size_t i = 10; i < 60; ++i) bad[i] ^= 0x5A;
    std::vector<uint8_t> out;
    int32_t size = 50000;
    EXPECT_FALSE(DecompressBuffer(bad.data(), static_cast<int32_t>(bad.size()), out, level, size)) << int(level);
  }
}

TEST(Compression, UnpackingStopsAtTheBlockLimit) {
  // 70 MiB of zeros in a small zlib stream: refused, not unpacked.
  std::vector<uint8_t> zeros(70 * 1024 * 1024);
  // compressBound gives the worst-case length, so compress2 cannot run out of room.
  std::vector<uint8_t> packed(compressBound(zeros.size()));
  uLongf n = packed.size();
  ASSERT_EQ(compress2(packed.data(), &n, zeros.data(), zeros.size(), 1), Z_OK);
  zeros = {};
  std::vector<uint8_t> out;
  int32_t size = 1048576;
  // An expected size that is too small is no reason to refuse, as 1 for 100000 bytes was accepted
  // above. The refusal here has to come from a separate limit on the output.
  EXPECT_FALSE(DecompressBuffer(packed.data(), static_cast<int32_t>(n), out, zlibMax, size));
}

TEST(PPMd, ParameterWords) {
  const std::vector<uint8_t> in = Text(1000);
  const std::vector<uint8_t> p11 = Pack(in, kLevelPPMdMode5);
  ASSERT_GE(p11.size(), 2u);
  // The word is stored low byte first, so D6 01 is 0x01D6. The low four bits are the order less
  // one (6 gives 7), the next eight the MiB less one (0x1D = 29 gives 30), and the top four the
  // method.
  EXPECT_EQ(p11[0], 0xD6);  // order 7, 30 MiB, method 0
  EXPECT_EQ(p11[1], 0x01);
  const std::vector<uint8_t> p12 = Pack(in, kLevelPPMdMode9);
  EXPECT_EQ(p12[0], 0x3F);  // order 16, 100 MiB
  EXPECT_EQ(p12[1], 0x06);
  EXPECT_EQ(PPMdParameterWord(7, 30, 0), 0x01D6);
  // All fields at their upper end: F gives order 16, FF gives 256 MiB, and the leading 2 is the
  // method.
  EXPECT_EQ(PPMdParameterWord(16, 256, 2), 0x2FFF);
  EXPECT_EQ(Unpack(p11, kLevelPPMdMode5, 1000), in);
  // The decoder takes the parameters from the word, whatever the level.
  EXPECT_EQ(Unpack(p12, kLevelPPMd, 1000), in);
}

TEST(PPMd, RefusedParameterWords) {
  const std::vector<uint8_t> in = Text(1000);
  std::vector<uint8_t> packed = Pack(in, kLevelPPMdMode5);
  std::vector<uint8_t> out;
  std::vector<uint8_t> order1 = packed;
  order1[0] &= 0xF0;  // order 1
  EXPECT_FALSE(PPMdDecodeBuffer(order1.data(), static_cast<int32_t>(order1.size()), out, 1 << 20));
  std::vector<uint8_t> method3 = packed;
  // Keeps the low four bits, which belong to the memory size, and sets only the method to 3.
  method3[1] = static_cast<uint8_t>((method3[1] & 0x0F) | 0x30);
  EXPECT_FALSE(PPMdDecodeBuffer(method3.data(), static_cast<int32_t>(method3.size()), out, 1 << 20));
  EXPECT_FALSE(PPMdDecodeBuffer(packed.data(), 5, out, 1 << 20));  // too short to start the decoder
  // Order must lie between 2 and 16 and memory may not exceed 256 MiB, so 1, 17 and 257 fall just
  // outside. Empty input is refused as well.
  EXPECT_FALSE(PPMdEncodeBuffer(in.data(), 1000, out, 1, 16));
  EXPECT_FALSE(PPMdEncodeBuffer(in.data(), 1000, out, 17, 16));
  EXPECT_FALSE(PPMdEncodeBuffer(in.data(), 1000, out, 4, 257));
  EXPECT_FALSE(PPMdEncodeBuffer(in.data(), 0, out, 4, 16));
  // More output than allowed.
  EXPECT_FALSE(PPMdDecodeBuffer(packed.data(), static_cast<int32_t>(packed.size()), out, 999));
}

TEST(PPMd, RoundTripsAcrossOrdersAndMethods) {
  struct Case {
    std::vector<uint8_t> data;
    const char* what;
  };
  std::vector<uint8_t> runs(60000, 'a');
  // A single 'b' every 977 bytes breaks the long runs of 'a', so the model has to recover from a
  // rare symbol.
  for (size_t i = 0; i < runs.size(); i += 977) runs[i] = 'b';
  std::vector<uint8_t> all;
  // As 7 is odd, each stretch of 256 bytes holds every byte value exactly once, and there are
  // eight such stretches.
  for (int i = 0; i < 2048; ++i) all.push_back(static_cast<uint8_t>(i * 7));
  const Case cases[] = {{{0x42}, "one byte"},
                        {Text(80000), "text"},
                        {Noise(30000), "noise"},
                        {runs, "long runs"},
                        {all, "every byte value"}};
  for (const Case& c : cases)
    for (int32_t order : {2, 5, 16})
      for (int32_t method : {kPPMdRestart, kPPMdFreeze}) {
        std::vector<uint8_t> packed, back;
        ASSERT_TRUE(PPMdEncodeBuffer(c.data.data(), static_cast<int32_t>(c.data.size()), packed, order, 1, method));
        // The limit of 16 MiB is far above any of these inputs, so it plays no part here.
        ASSERT_TRUE(PPMdDecodeBuffer(packed.data(), static_cast<int32_t>(packed.size()), back, 1 << 24));
        ASSERT_EQ(back, c.data) << c.what << " order " << order << " method " << method;
      }
  // Repetitive input packs well.
  std::vector<uint8_t> packed;
  ASSERT_TRUE(PPMdEncodeBuffer(runs.data(), static_cast<int32_t>(runs.size()), packed, 5, 4));
  // 60000 bytes must fit into fewer than 1200.
  EXPECT_LT(packed.size(), runs.size() / 50);
}

TEST(PPMd, FullModelMemoryKeepsDecoding) {
  // Noise at order 16 in 1 MiB of model memory runs out of memory many times.
  const std::vector<uint8_t> in = Noise(200000, 99);
  for (int32_t method : {kPPMdRestart, kPPMdCutOff, kPPMdFreeze}) {
    std::vector<uint8_t> packed, back;
    ASSERT_TRUE(PPMdEncodeBuffer(in.data(), static_cast<int32_t>(in.size()), packed, 16, 1, method));
    // The decoder rebuilds the same model as the encoder, so both must handle full memory at the
    // same point in the same way. Otherwise the output goes wrong from there on.
    ASSERT_TRUE(PPMdDecodeBuffer(packed.data(), static_cast<int32_t>(packed.size()), back, 1 << 24));
    EXPECT_EQ(back, in) << method;
  }
}

TEST(PPMd, DamagedDataNeverCrashes) {
  const std::vector<uint8_t> in = Text(20000);
  std::vector<uint8_t> packed;
  ASSERT_TRUE(PPMdEncodeBuffer(in.data(), static_cast<int32_t>(in.size()), packed, 6, 2));
  uint32_t x = 1;
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bad = packed;
    x = x * 1664525u + 1013904223u;
    // The offset starts at 2 to spare the parameter word, and the remainder keeps it at or below
    // the last byte. The damage thus always hits the coded data.
    const size_t at = 2 + (x >> 8) % (bad.size() - 2);
    // The xor value runs from 1 to 128 and is never 0, so the byte really changes.
    bad[at] ^= static_cast<uint8_t>(1 + (x & 0x7F));
    std::vector<uint8_t> out;
    // Damaged data may still decode to wrong bytes and report success. Only the output limit is
    // demanded then.
    if (PPMdDecodeBuffer(bad.data(), static_cast<int32_t>(bad.size()), out, 1 << 20)) {
      EXPECT_LE(out.size(), size_t{1} << 20);
    }
  }
  std::vector<uint8_t> out;
  // With the last three bytes cut off, the decoder runs out of input and must report failure.
  EXPECT_FALSE(PPMdDecodeBuffer(packed.data(), static_cast<int32_t>(packed.size() - 3), out, 1 << 20));
}

}  // namespace
}  // namespace cfs

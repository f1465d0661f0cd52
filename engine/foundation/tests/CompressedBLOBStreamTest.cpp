// The compressed BLOB stream: block layout, append-only writes, truncation,
// CRC checks and repair of a cut base stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVECompressedBLOBStream.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"

namespace dve {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Data(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>("abcdefgh \n"[rng() % 10]);
  return b;
}

TDVEBLOBDescriptor Descriptor(int32_t blockSize, TDVECompressionAlgorithm alg = acaZLIB, uint8_t mode = 6) {
  TDVEBLOBDescriptor d;
  d.BlockSize = blockSize;
  d.CompressionAlgorithm = alg;
  d.CompressionMode = mode;
  return d;
}

Bytes ReadAll(TDVEStream& s) {
  s.Seek(0, platform::soBeginning);
  Bytes b(static_cast<size_t>(s.Size()));
  if (!b.empty()) {
    EXPECT_EQ(s.Read(b.data(), static_cast<int32_t>(b.size())), static_cast<int32_t>(b.size()));
  }
  return b;
}

Bytes BaseBytes(TDVEMemoryStream& base) {
  return Bytes(base.Buffer(), base.Buffer() + base.StreamSize());
}

// A value of 250000 bytes in blocks of 102400.
struct TThreeBlocks {
  TDVEMemoryStream base;
  Bytes data = Data(250000, 1);
  TDVEBLOBDescriptor written;
  TThreeBlocks() {
    TDVECompressedBLOBStream s(base, Descriptor(102400), true, false);
    EXPECT_EQ(s.Write(data.data(), static_cast<int32_t>(data.size())), 250000);
    written = s.BLOBDescriptor();
  }
};

TEST(CompressedBLOBStream, BlockSizeByMode) {
  const struct {
    uint8_t mode;
    int32_t size;
  } kCases[] = {{0, 102400},  {1, 524288},  {3, 524288},  {4, 1048576},
                {5, 1048576}, {6, 1048576}, {7, 1572864}, {9, 1572864}};
  for (const auto& c : kCases) EXPECT_EQ(DVEBLOBBlockSizeByMode(c.mode), c.size) << int(c.mode);
  TDVEMemoryStream base;
  TDVECompressedBLOBStream s(base, Descriptor(0, acaZLIB, 5), true, false);
  EXPECT_EQ(s.BlockSize(), 1048576);
  EXPECT_EQ(s.BLOBDescriptor().BlockSize, 1048576);
}

TEST(CompressedBLOBStream, BlocksAreLaidOutWithLinkedHeaders) {
  TThreeBlocks b;
  EXPECT_EQ(b.written.NumBlocks, 3);
  EXPECT_EQ(b.written.UncompressedSize, 250000);
  TDVECompressedBLOBStream s(b.base, b.written, false, false);
  ASSERT_EQ(s.BlockCount(), 3);
  const int32_t sizes[] = {102400, 102400, 45200};
  int64_t at = 0;
  for (int i = 0; i < 3; ++i) {
    const auto& h = s.Header(i);
    EXPECT_EQ(h.UncompressedSize, sizes[i]);
    EXPECT_EQ(h.OffsetToNextHeader, 20 + h.CompressedSize);
    EXPECT_EQ(s.HeaderPosition(i), at);
    EXPECT_EQ(h.Crc32, DVECalcCRC32(0, b.data.data() + 102400 * i, sizes[i]));
    // The stored header is the one in memory.
    uint8_t raw[blockheader::kSize];
    std::memcpy(raw, b.base.Buffer() + at, blockheader::kSize);
    EXPECT_EQ(DVELoadBlockHeader(raw), h);
    at += h.OffsetToNextHeader;
  }
  EXPECT_EQ(b.base.StreamSize(), at);
  EXPECT_EQ(s.CompressedSize(), at);
  EXPECT_GT(s.CompressionRate(), 50);
  EXPECT_EQ(ReadAll(s), b.data);
  // Reads across a block boundary.
  s.Seek(102390, platform::soBeginning);
  uint8_t piece[30];
  EXPECT_EQ(s.Read(piece, 30), 30);
  EXPECT_EQ(Bytes(piece, piece + 30), Bytes(b.data.begin() + 102390, b.data.begin() + 102420));
  s.Seek(-5, platform::soEnd);
  EXPECT_EQ(s.Read(piece, 30), 5);
}

TEST(CompressedBLOBStream, GrowsOnlyAtItsEnd) {
  TDVEMemoryStream base;
  TDVECompressedBLOBStream s(base, Descriptor(1000, acaBZIP, 9), true, false);
  const Bytes data = Data(2500, 2);
  ASSERT_EQ(s.Write(data.data(), 10), 10);
  ASSERT_EQ(s.Write(data.data() + 10, 10), 10);
  ASSERT_EQ(s.BlockCount(), 1);
  EXPECT_EQ(s.Header(0).UncompressedSize, 20);
  EXPECT_EQ(s.HeaderPosition(0), 0);
  EXPECT_EQ(ReadAll(s), Bytes(data.begin(), data.begin() + 20));
  // A write below the size changes nothing.
  const Bytes before = BaseBytes(base);
  s.Seek(0, platform::soBeginning);
  EXPECT_EQ(s.Write("zz", 2), 0);
  EXPECT_EQ(BaseBytes(base), before);
  // Appending completes the last block and adds new ones.
  s.Seek(0, platform::soEnd);
  ASSERT_EQ(s.Write(data.data() + 20, 2480), 2480);
  EXPECT_EQ(s.BlockCount(), 3);
  EXPECT_EQ(s.Header(0).UncompressedSize, 1000);
  EXPECT_EQ(s.Header(2).UncompressedSize, 500);
  EXPECT_EQ(ReadAll(s), data);
  // 100 bytes past the end, then one byte: the gap reads as zeros.
  s.Seek(100, platform::soEnd);
  ASSERT_EQ(s.Write("!", 1), 1);
  Bytes expected = data;
  expected.resize(2600, 0);
  expected.push_back('!');
  EXPECT_EQ(ReadAll(s), expected);
  // The value reopens from its descriptor.
  TDVECompressedBLOBStream again(base, s.BLOBDescriptor(), false, false);
  EXPECT_EQ(ReadAll(again), expected);
}

TEST(CompressedBLOBStream, TruncationKeepsWholeBlocksOrRewritesTheTail) {
  {
    TThreeBlocks b;
    TDVECompressedBLOBStream s(b.base, b.written, false, false);
    const int64_t baseSize = b.base.StreamSize();
    s.SetSize(204800);
    EXPECT_EQ(s.BlockCount(), 2);
    EXPECT_EQ(s.BLOBDescriptor().NumBlocks, 2);
    EXPECT_EQ(b.base.StreamSize(), baseSize);
    EXPECT_EQ(ReadAll(s), Bytes(b.data.begin(), b.data.begin() + 204800));
  }
  {
    TThreeBlocks b;
    TDVECompressedBLOBStream s(b.base, b.written, false, false);
    s.SetSize(150000);
    ASSERT_EQ(s.BlockCount(), 2);
    EXPECT_EQ(s.Header(1).UncompressedSize, 47600);
    EXPECT_EQ(b.base.StreamSize(), s.HeaderPosition(1) + 20 + s.Header(1).CompressedSize);
    EXPECT_EQ(ReadAll(s), Bytes(b.data.begin(), b.data.begin() + 150000));
    TDVECompressedBLOBStream again(b.base, s.BLOBDescriptor(), false, false);
    EXPECT_EQ(again.Size(), 150000);
  }
}

TEST(CompressedBLOBStream, DamageIsReportedWhenOpenedOrRead) {
  {
    // A wrong CRC fails the read of that block, repair or not.
    TThreeBlocks b;
    b.base.Buffer()[blockheader::kCrc32Offset] ^= 1;
    TDVECompressedBLOBStream s(b.base, b.written, false, true);
    uint8_t x;
    EXPECT_DVE_ERROR(s.Read(&x, 1), 10089);
  }
  {
    // The base stream ends inside the third header.
    TThreeBlocks b;
    TDVECompressedBLOBStream full(b.base, b.written, false, false);
    b.base.SetSize(full.HeaderPosition(2) + 7);
    TDVECompressedBLOBStream repaired(b.base, b.written, false, true);
    EXPECT_EQ(repaired.BlockCount(), 2);
    EXPECT_EQ(repaired.BLOBDescriptor().NumBlocks, 2);
    EXPECT_EQ(repaired.Size(), 204800);
    EXPECT_EQ(ReadAll(repaired), Bytes(b.data.begin(), b.data.begin() + 204800));
    EXPECT_DVE_ERROR(TDVECompressedBLOBStream(b.base, b.written, false, false), 10082,
                     "Stream size = " + std::to_string(full.HeaderPosition(2) + 7) +
                         " too small. Should be at least = " + std::to_string(full.HeaderPosition(2) + 20) +
                         " - Native error: 10082");
  }
  {
    // Cut inside the second block's data: opening works, reading it fails.
    TDVEMemoryStream base;
    TDVEBLOBDescriptor d;
    const Bytes data = Data(150000, 3);
    {
      TDVECompressedBLOBStream s(base, Descriptor(102400), true, false);
      s.Write(data.data(), 150000);
      d = s.BLOBDescriptor();
    }
    base.SetSize(base.StreamSize() - 10);
    TDVECompressedBLOBStream s(base, d, false, false);
    Bytes first(102400);
    EXPECT_EQ(s.Read(first.data(), 102400), 102400);
    uint8_t x;
    EXPECT_DVE_ERROR(s.Read(&x, 1), 10086);
  }
  {
    // A header whose link disagrees with its size.
    TThreeBlocks b;
    b.base.Buffer()[blockheader::kOffsetToNextHeaderOffset] ^= 0x40;
    EXPECT_DVE_ERROR(TDVECompressedBLOBStream(b.base, b.written, false, false), 10083);
  }
}

TEST(CompressedBLOBStream, UncompressedValuesAreTheBaseBytes) {
  TDVEMemoryStream base;
  base.Write("header..", 8);
  TDVEBLOBDescriptor d = Descriptor(0, acaNone, 0);
  d.StartPosition = 8;
  TDVECompressedBLOBStream s(base, d, true, false);
  EXPECT_EQ(s.Write("plain value", 11), 11);
  EXPECT_EQ(s.Size(), 11);
  EXPECT_EQ(s.CompressionRate(), 0);
  EXPECT_EQ(BaseBytes(base),
            (Bytes{'h', 'e', 'a', 'd', 'e', 'r', '.', '.', 'p', 'l', 'a', 'i', 'n', ' ', 'v', 'a', 'l', 'u', 'e'}));
  s.Seek(6, platform::soBeginning);
  uint8_t buf[16];
  EXPECT_EQ(s.Read(buf, 16), 5);
  EXPECT_EQ(Bytes(buf, buf + 5), (Bytes{'v', 'a', 'l', 'u', 'e'}));
  s.SetSize(5);
  EXPECT_EQ(base.StreamSize(), 13);

  d.UncompressedSize = 100;
  EXPECT_DVE_ERROR(TDVECompressedBLOBStream(base, d, false, false), 10081,
                   "Stream size = 13 too small. Should be at least = 108 - Native error: 10081");
}

TEST(CompressedBLOBStream, EveryAlgorithmRoundTripsRandomReads) {
  const Bytes data = Data(9000, 4);
  std::mt19937 rng(5);
  for (auto alg : {acaZLIB, acaBZIP, acaPPM}) {
    TDVEMemoryStream base;
    TDVECompressedBLOBStream s(base, Descriptor(2048, alg, 2), true, false);
    for (size_t i = 0; i < data.size(); i += 700) {
      const auto n = static_cast<int32_t>(std::min<size_t>(700, data.size() - i));
      ASSERT_EQ(s.Write(data.data() + i, n), n);
    }
    EXPECT_EQ(s.BlockCount(), 5);
    for (int k = 0; k < 20; ++k) {
      const int64_t at = rng() % data.size();
      const auto n = static_cast<int32_t>(rng() % 3000);
      s.Seek(at, platform::soBeginning);
      Bytes got(static_cast<size_t>(n));
      const int32_t read = s.Read(got.data(), n);
      ASSERT_EQ(read, std::min<int64_t>(n, static_cast<int64_t>(data.size()) - at));
      got.resize(static_cast<size_t>(read));
      EXPECT_EQ(got, Bytes(data.begin() + at, data.begin() + at + read)) << int(alg);
    }
  }
}

}  // namespace
}  // namespace dve

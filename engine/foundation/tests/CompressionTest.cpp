// Buffer compression by algorithm and mode, the strict stream routines and
// the algorithm names.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/DVECompressBuffers.h"
#include "engine/foundation/DVECompressedBlocks.h"
#include "engine/foundation/DVECrypto.h"
#include "engine/foundation/DVEPPM.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "platform/os/Files.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using Bytes = std::vector<uint8_t>;

// Draws words from a fixed list with a seeded mt19937, whose output the C++ standard fixes, so the
// same size and seed give the same bytes on every run. The few repeated words make the result
// highly compressible, which the size checks in the tests rely on.
Bytes Text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"household", "budget", "recipe", "garden", "invoice", "the", "of",
                                       "and",       "a",      "table",  "\r\n",   ";",       "2024"};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < size) {
    const std::string w = kWords[rng() % std::size(kWords)];
    b.insert(b.end(), w.begin(), w.end());
    b.push_back(' ');
  }
  // The loop ends at or past the wanted size, so this only ever cuts the tail; the last word may
  // be left incomplete.
  b.resize(size);
  return b;
}

// Wraps DVECompressBuffer and checks its contract on each call: success goes together with a
// positive size and an allocated block, failure with neither. Tests therefore get these checks
// even where they look only at the returned flag.
bool Pack(TDVECompressionAlgorithm alg, uint8_t mode, const Bytes& in, Bytes& out) {
  TDVEMemoryBlock buf;
  int32_t size = -1;
  const bool ok = DVECompressBuffer(alg, mode, in.data(), static_cast<int32_t>(in.size()), buf, size);
  // On failure the range is empty, so out is cleared and cannot keep bytes from an earlier call.
  out.assign(buf.data(), buf.data() + (ok ? size : 0));
  EXPECT_EQ(ok, size > 0);
  EXPECT_EQ(ok, static_cast<bool>(buf));
  if (ok) {
    EXPECT_EQ(buf.size(), size);
  }
  return ok;
}

// The size argument works both ways: it carries the expected plain size in and the actual size
// out. An expected size of 0 means unknown, which zlib and bzip2 accept and PPM does not.
bool Unpack(TDVECompressionAlgorithm alg, const Bytes& in, int32_t expected, Bytes& out) {
  TDVEMemoryBlock buf;
  int32_t size = expected;
  const bool ok = DVEDecompressBuffer(alg, in.data(), static_cast<int32_t>(in.size()), buf, size);
  out.assign(buf.data(), buf.data() + (ok ? size : 0));
  // Since size starts at the expected value, a failing call must actively reset it: with 100
  // passed in, leaving it alone would make size > 0 true and fail this check.
  EXPECT_EQ(ok, size > 0);
  EXPECT_EQ(ok, static_cast<bool>(buf));
  return ok;
}

TEST(CompressBuffer, NothingToCompressOrUnknownAlgorithmIsFalse) {
  const Bytes in = Text(100, 1);
  for (auto alg : {acaNone, acaZLIB, acaBZIP, acaPPM, static_cast<TDVECompressionAlgorithm>(4)}) {
    TDVEMemoryBlock buf;
    // Starting from 99 shows that the zero length makes the function itself set the size to 0, for
    // valid and unknown algorithms alike.
    int32_t size = 99;
    EXPECT_FALSE(DVECompressBuffer(alg, 5, in.data(), 0, buf, size));
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(buf);
  }
  Bytes out;
  EXPECT_FALSE(Pack(acaNone, 5, in, out));
  EXPECT_FALSE(Pack(static_cast<TDVECompressionAlgorithm>(4), 5, in, out));
  EXPECT_FALSE(Unpack(static_cast<TDVECompressionAlgorithm>(4), in, 100, out));
  // Mode 0 is not a bzip2 block size nor a PPM mode; 10 is no zlib level.
  EXPECT_FALSE(Pack(acaBZIP, 0, in, out));
  EXPECT_FALSE(Pack(acaPPM, 0, in, out));
  EXPECT_FALSE(Pack(acaPPM, 10, in, out));
  EXPECT_FALSE(Pack(acaZLIB, 10, in, out));
}

TEST(CompressBuffer, ZlibWritesAStandardStreamAndReadsAnyStandardStream) {
  const Bytes in = Text(50000, 2);
  Bytes packed;
  ASSERT_TRUE(Pack(acaZLIB, 6, in, packed));
  // RFC 1950 header: deflate with a 32 KB window, default level.
  ASSERT_GE(packed.size(), 2u);
  EXPECT_EQ(packed[0], 0x78);
  EXPECT_EQ(packed[1], 0x9C);
  // The check buffer has exactly the plain size, so the library's own decoder would report an
  // error if the stream held even one byte more.
  Bytes check(in.size());
  uLongf checkSize = static_cast<uLongf>(check.size());
  ASSERT_EQ(uncompress(check.data(), &checkSize, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
  EXPECT_EQ(check, in);

  // A stream from system zlib at its best level comes back, also when the
  // expected size is unknown (the output grows); one that holds more than
  // the size expected is damage.
  Bytes foreign(compressBound(static_cast<uLong>(in.size())));
  uLongf foreignSize = static_cast<uLongf>(foreign.size());
  ASSERT_EQ(compress2(foreign.data(), &foreignSize, in.data(), static_cast<uLong>(in.size()), 9), Z_OK);
  foreign.resize(foreignSize);
  for (const int32_t expected : {static_cast<int32_t>(in.size()), 0}) {
    Bytes back;
    ASSERT_TRUE(Unpack(acaZLIB, foreign, expected, back)) << expected;
    EXPECT_EQ(back, in);
  }
  Bytes back;
  // The limit is exact: the stream holds 50000 bytes, and an expected size of 49999 is refused
  // just as 10 is.
  EXPECT_FALSE(Unpack(acaZLIB, foreign, 10, back));
  EXPECT_FALSE(Unpack(acaZLIB, foreign, static_cast<int32_t>(in.size()) - 1, back));

  // Level 0 stores: a valid stream of stored blocks.
  Bytes stored;
  ASSERT_TRUE(Pack(acaZLIB, 0, in, stored));
  // Storing adds at least the 2 header bytes, 5 bytes for a stored block and 4 for the Adler-32,
  // so 50000 bytes become 50011 or more.
  EXPECT_GT(stored.size(), in.size());
  ASSERT_TRUE(Unpack(acaZLIB, stored, static_cast<int32_t>(in.size()), back));
  EXPECT_EQ(back, in);
}

TEST(CompressBuffer, BzipWritesAStandardStreamAndReadsAnyStandardStream) {
  const Bytes in = Text(40000, 3);
  Bytes packed;
  ASSERT_TRUE(Pack(acaBZIP, 9, in, packed));
  ASSERT_GE(packed.size(), 4u);
  // The fourth byte of a bzip2 stream is its block size digit, so mode 9 has to appear here as the
  // character 9.
  EXPECT_EQ(std::string(packed.begin(), packed.begin() + 4), "BZh9");
  Bytes check(in.size());
  unsigned checkSize = static_cast<unsigned>(check.size());
  ASSERT_EQ(
      BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(check.data()), &checkSize,
                                 reinterpret_cast<char*>(packed.data()), static_cast<unsigned>(packed.size()), 0, 0),
      BZ_OK);
  EXPECT_EQ(check, in);

  // One percent plus 600 bytes is the output room bzip2 documents as sufficient: 40000 + 400 + 600
  // = 41000 bytes.
  Bytes foreign(in.size() + in.size() / 100 + 600);
  unsigned foreignSize = static_cast<unsigned>(foreign.size());
  // Block size 1 differs from the 9 used above, so the reader has to take it from the stream. The
  // const_cast is there because the C interface declares its source pointer non-const.
  ASSERT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(foreign.data()), &foreignSize,
                                     reinterpret_cast<char*>(const_cast<uint8_t*>(in.data())),
                                     static_cast<unsigned>(in.size()), 1, 0, 0),
            BZ_OK);
  foreign.resize(foreignSize);
  EXPECT_EQ(foreign[3], '1');
  for (const int32_t expected : {static_cast<int32_t>(in.size()), 0}) {
    Bytes back;
    ASSERT_TRUE(Unpack(acaBZIP, foreign, expected, back)) << expected;
    EXPECT_EQ(back, in);
  }
  Bytes back;
  EXPECT_FALSE(Unpack(acaBZIP, foreign, 100, back));
}

// A small block that decodes to far more than its stated size (64 MiB of
// zeros in some 65 KB of zlib, and the like in bzip2 and PPM): refused
// once the stated size is passed, with no more than that size and one
// byte decoded, whether it comes bare or as a block with its size field.
TEST(CompressBuffer, ABlockDecodingPastItsStatedSizeStopsThere) {
  const Bytes zeros(size_t{64} << 20, 0);
  // Far below both plain sizes: 64 MiB for zlib and bzip2 is 1024 times as much, and the 1 MiB for
  // PPM 16 times.
  const int32_t stated = 65536;
  for (auto alg : {acaZLIB, acaBZIP, acaPPM}) {
    SCOPED_TRACE(int(alg));
    Bytes bomb;
    // PPM codes slowly: a smaller bomb shows the same.
    const Bytes& plain = alg == acaPPM ? Bytes(size_t{1} << 20, 0) : zeros;
    // The conditional above yields a temporary, a copy of zeros in the zlib and bzip2 rounds;
    // binding it to the const reference keeps it alive until the end of the loop body.
    ASSERT_TRUE(Pack(alg, 9, plain, bomb));
    if (alg == acaZLIB) {
      // Deflate packs at most about 1032 to 1, so 67108864 zeros need around 65000 bytes, and
      // 70000 leaves a small margin.
      EXPECT_LT(bomb.size(), 70000u);
    }
    Bytes back;
    // The counter runs on from call to call, so the work of one call is the difference between two
    // readings; it may be 65537 at most, the extra byte being what reveals the overrun.
    const uint64_t before = DVEDecodedByteCount();
    EXPECT_FALSE(Unpack(alg, bomb, stated, back));
    EXPECT_LE(DVEDecodedByteCount() - before, static_cast<uint64_t>(stated) + 1);

    // A block as the backup and internal files store it: the plain size,
    // then the packed bytes.
    TDVEMemoryBlock block(static_cast<int64_t>(bomb.size()) + 4);
    platform::PutU32(block.data(), static_cast<uint32_t>(stated));
    std::copy(bomb.begin(), bomb.end(), block.data() + 4);
    // The size handed over counts the 4-byte prefix as well as the packed bytes, matching the
    // block allocated above.
    int32_t size = static_cast<int32_t>(bomb.size()) + 4;
    const uint64_t again = DVEDecodedByteCount();
    EXPECT_FALSE(DecryptAndDecompressBuffer(TDVECryptoInfo{}, alg, 9, size, block));
    EXPECT_LE(DVEDecodedByteCount() - again, static_cast<uint64_t>(stated) + 1);
  }
}

TEST(CompressBuffer, PPMRoundTripsAtEveryModeWithItsHeaderWord) {
  const Bytes in = Text(200000, 4);
  // The mode is used directly as the index into the order and memory tables, and the loop starts
  // at 1 because mode 0 is refused.
  for (uint8_t mode = 1; mode <= 9; ++mode) {
    Bytes packed;
    ASSERT_TRUE(Pack(acaPPM, mode, in, packed)) << int(mode);
    const uint32_t header = platform::GetU32(packed.data());
    EXPECT_EQ(header, ppm::MakeHeader(kDVEPPMOrderByMode[mode], kDVEPPMMemoryByMode[mode])) << int(mode);
    EXPECT_LT(packed.size(), in.size() / 4);
    Bytes back;
    ASSERT_TRUE(Unpack(acaPPM, packed, static_cast<int32_t>(in.size()), back)) << int(mode);
    EXPECT_EQ(back, in) << int(mode);
  }
  Bytes packed;
  // A one-byte input pins the exact output: the 4-byte header word and six coded bytes. A round
  // trip alone would miss a format change made to coder and decoder together, while stored data
  // could no longer be read.
  ASSERT_TRUE(Pack(acaPPM, 1, Bytes{'a'}, packed));
  EXPECT_EQ(packed, (Bytes{0x11, 0x60, 0x00, 0x00, 0x7A, 0x1A, 0x21, 0x6D, 0x00, 0x00}));
  ASSERT_TRUE(Pack(acaPPM, 9, Bytes{'a'}, packed));
  EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 4), (Bytes{0x3F, 0x66, 0x00, 0x00}));
  // The PPM decoder needs the expected size: 0 fails.
  Bytes back;
  // packed still holds the valid mode 9 stream from above, so the missing size is the one reason
  // for this failure.
  EXPECT_FALSE(Unpack(acaPPM, packed, 0, back));
}

TEST(CompressBuffer, IncompressibleInputFitsOrFailsCleanly) {
  std::mt19937 rng(5);
  Bytes noise(30000);
  // Random bytes hold no redundancy to exploit, so the packed form can come out larger than the
  // 30000 bytes of input.
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  for (auto alg : {acaZLIB, acaBZIP, acaPPM}) {
    Bytes packed;
    // zlib and bzip2 grow their output; PPM may refuse its fixed block.
    if (Pack(alg, 1, noise, packed)) {
      Bytes back;
      ASSERT_TRUE(Unpack(alg, packed, static_cast<int32_t>(noise.size()), back)) << int(alg);
      EXPECT_EQ(back, noise);
    } else {
      // Only PPM may get here, and Pack must then have left the output empty.
      EXPECT_EQ(alg, acaPPM);
      EXPECT_TRUE(packed.empty());
    }
  }
}

// Truncated and bit-flipped inputs: false or some output, never an access
// outside the buffers (the sanitizer build watches) and never an exception.
TEST(CompressBuffer, DamagedInputNeverThrowsOrOverruns) {
  const Bytes in = Text(30000, 6);
  // The fixed seed makes the damage repeat from run to run, so a failure can be reproduced.
  std::mt19937 rng(7);
  for (auto alg : {acaZLIB, acaBZIP, acaPPM}) {
    Bytes packed;
    ASSERT_TRUE(Pack(alg, 2, in, packed));
    Bytes back;
    for (int round = 0; round < 24; ++round) {
      Bytes bad = packed;
      // Every third round truncates, 8 of the 24; the others flip bits.
      if (round % 3 == 0) {
        // The new length can come out as 0; the line below then supplies one zero byte, so the
        // decoder gets some input in every round.
        bad.resize(rng() % bad.size());
        if (bad.empty()) bad.push_back(0);
      } else {
        // Flips round % 4 + 1 single bits: round 7 flips four, round 8 one.
        for (int k = 0; k <= round % 4; ++k) bad[rng() % bad.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      }
      // Even rounds state the true size and odd ones leave it unknown, so both output strategies
      // meet damaged data. PPM is given the true size throughout, because 0 would make it fail
      // before it reads the damage.
      const int32_t expected = round % 2 == 0 ? static_cast<int32_t>(in.size()) : 0;
      // The result is ignored because a flipped bit may still decode to something; Unpack's own
      // checks still demand that result, size and buffer agree.
      Unpack(alg, bad, alg == acaPPM ? static_cast<int32_t>(in.size()) : expected, back);
    }
    // Cut inside the stream: zlib and bzip2 refuse data that ends before
    // the end-of-stream mark.
    if (alg != acaPPM) {
      EXPECT_FALSE(Unpack(alg, Bytes(packed.begin(), packed.begin() + packed.size() / 2),
                          static_cast<int32_t>(in.size()), back));
      // With one byte missing, the cut falls in the checksum at the end, after the plain data
      // itself; the stream must be refused all the same.
      EXPECT_FALSE(Unpack(alg, Bytes(packed.begin(), packed.end() - 1), 0, back));
    }
  }
  // This byte starts neither format: its low four bits are not 8, the deflate method in a zlib
  // header, and bzip2 needs the letter B first.
  Bytes garbage(64, 0x5A);
  Bytes back;
  EXPECT_FALSE(Unpack(acaZLIB, garbage, 100, back));
  EXPECT_FALSE(Unpack(acaBZIP, garbage, 100, back));
  EXPECT_FALSE(Unpack(acaPPM, garbage, 100, back));
}

TEST(CompressBuffer, AlgorithmNames) {
  const struct {
    const char* name;
    uint8_t index;
  } kCases[] = {{"zlib", 1}, {"ZLIB", 1}, {"Bzip", 2}, {"ppm", 3}, {"PPMI", 4}, {"none", 0}, {"LZW", 0}, {"", 0}};
  // Lookup ignores case and returns 0 both for "none" and for a name it does not know, so callers
  // cannot tell the two apart by the result.
  for (const auto& c : kCases) EXPECT_EQ(DVEGetCompressionAlgorithmByName(c.name), c.index) << c.name;
  EXPECT_EQ(DVEGetCompressionAlgorithmName(3), "PPM");
  EXPECT_EQ(DVEGetCompressionAlgorithmName(4), "PPMI");
  EXPECT_EQ(DVEGetCompressionAlgorithmName(5), "");
}

TEST(StreamRoutines, ExactTransfersRaiseTheCallersCode) {
  platform::TMemoryStream s;
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  DVEWriteBufferToStream(data, 5, s, 11111);
  // From position 2 only three of the five bytes remain, so the read comes up short and the
  // message reports where it began.
  s.SetPosition(2);
  uint8_t back[5] = {};
  EXPECT_DVE_ERROR(
      DVEReadBufferFromStream(back, 5, s, 12345), 12345,
      "Cannot read from stream. Position = 2, Stream size = 5, Block size = 5, Bytes Read = 3 - Native error: "
      "12345");
  // The position is now 5 because the failed read above consumed the three bytes it found. The
  // native error is padded to five digits, so 777 appears as 00777.
  EXPECT_DVE_ERROR(DVESetStreamPosition(s, 777, -4), 777,
                   "Cannot set stream position to -4. Position = 5, Size = 5 - Native error: 00777");

  // A stream that takes only part of a write.
  class THalfStream : public platform::TMemoryStream {
   public:
    // Of the 5 bytes asked for, 5 / 2 = 2 get stored, which the message below repeats as both the
    // stream size and the bytes written.
    int32_t Write(const void* buffer, int32_t count) override {
      return platform::TMemoryStream::Write(buffer, count / 2);
    }
  } half;
  EXPECT_DVE_ERROR(DVEWriteBufferToStream(data, 5, half, 10147), 10147,
                   "Cannot write to stream. Position = 0, Stream size = 2, Block size = 5, Bytes Write = 2 - Native "
                   "error: 10147");
}

TEST(StreamRoutines, WideStringsAndBooleans) {
  platform::TMemoryStream s;
  DVESaveWideStringToStream(u"Ab\u0142", s, 1);
  DVESaveWideStringToStream(u"", s, 1);
  DVESaveBooleanToStream(true, s, 1);
  DVESaveBooleanToStream(false, s, 1);
  // A string is a 4-byte little-endian count of bytes, not characters, followed by its UTF-16LE
  // units: three characters give 6. The empty string is just four zero bytes, and true is stored
  // as 255.
  EXPECT_EQ(s.Bytes(), (Bytes{6, 0, 0, 0, 'A', 0, 'b', 0, 0x42, 0x01, 0, 0, 0, 0, 255, 0}));

  s.SetPosition(0);
  // The old content shows that loading replaces the text instead of appending to it.
  std::u16string text = u"old";
  bool flag = false;
  DVELoadWideStringFromStream(text, s, 1);
  EXPECT_EQ(text, u"Ab\u0142");
  DVELoadWideStringFromStream(text, s, 1);
  EXPECT_EQ(text, u"");
  EXPECT_TRUE(DVELoadBooleanFromStream(flag, s, 1));
  EXPECT_FALSE(DVELoadBooleanFromStream(flag, s, 1));

  // Any byte but 0 reads as true.
  platform::TMemoryStream one;
  one.Write("\x01", 1);
  one.SetPosition(0);
  EXPECT_TRUE(DVELoadBooleanFromStream(flag, one, 1));
  EXPECT_TRUE(flag);

  // A count beyond the stream (or negative) is refused before any
  // allocation; an odd count keeps the whole code units.
  const struct {
    Bytes bytes;
    const char* message;
  } kBad[] = {
      {{0xFF, 0xFF, 0xFF, 0x7F, 'x', 0},
       "Cannot read from stream. Position = 4, Stream size = 6, Block size = 2147483647, Bytes Read = 0 - Native "
       "error: 00042"},
      {{0xFE, 0xFF, 0xFF, 0xFF},
       "Cannot read from stream. Position = 4, Stream size = 4, Block size = -2, Bytes Read = 0 - Native error: 00042"},
  };
  // Both messages give position 4, since the count itself has been read by then. The first count
  // is 2147483647 with two bytes left, the second is -2 as a signed number.
  for (const auto& c : kBad) {
    platform::TMemoryStream bad;
    bad.Write(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    bad.SetPosition(0);
    EXPECT_DVE_ERROR(DVELoadWideStringFromStream(text, bad, 42), 42, c.message);
  }
  platform::TMemoryStream odd;
  // The count of 3 covers one whole unit and half of another. The length 7 is passed explicitly
  // because the literal contains zero bytes.
  odd.Write("\x03\x00\x00\x00x\x00y", 7);
  odd.SetPosition(0);
  DVELoadWideStringFromStream(text, odd, 1);
  EXPECT_EQ(text, u"x");
  // The stray half unit is consumed too, 4 + 3 = 7, so whatever follows in a stream is still read
  // from the right place.
  EXPECT_EQ(odd.Position(), 7);
}

TEST(StreamRoutines, TemporaryFilesAndExistence) {
  const std::u16string folder = DVETemporaryFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), u'/');
  std::u16string a, b;
  // The call creates the file as well as naming it, as the existence checks below show, so the
  // test has to delete both files at the end.
  DVEGetTemporaryFileName(a);
  DVEGetTemporaryFileName(b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(folder + u"DVE", 0), 0u);
  EXPECT_TRUE(DVEFileExistsUnicode(a));
  EXPECT_TRUE(DVEFileExistsAnsiOrUnicode("", a));
  EXPECT_TRUE(DVEFileExistsAnsi(platform::WideToAnsi(a)));
  // When both names are given the wide one decides: an existing ANSI name does not make up for a
  // wide name that is missing.
  EXPECT_FALSE(DVEFileExistsAnsiOrUnicode(platform::WideToAnsi(a), u"/no/such/file"));
  EXPECT_FALSE(DVEFileExistsAnsiOrUnicode("", u""));
  // A folder does not count as a file, even though the path exists.
  EXPECT_FALSE(DVEFileExistsUnicode(folder));
  for (const auto& name : {a, b}) {
    EXPECT_TRUE(platform::DeleteFile(platform::Utf16ToUtf8(name)));
    EXPECT_FALSE(DVEFileExistsUnicode(name));
  }
}

}  // namespace
}  // namespace dve

/*
 * Packs one memory block into a byte vector and unpacks it again, with the coder picked from the
 * level byte. CompressBuffer and DecompressBuffer check their arguments, sort the level with
 * IsZlib, IsBzip and IsPPMd, and hand the block to one helper, which opens and closes its own
 * library stream. Helpers report failure as false; the two entry points then empty the output, and
 * they turn exceptions such as a failed allocation into false as well. No state is kept between
 * calls.
 */
#include "container/CFSCompression.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "container/CFSPPMd.h"

namespace cfs {
namespace {

// 512 KiB, 1 MiB and 1.5 MiB, the lengths BlockSizeForLevel hands out.
constexpr int32_t kSmallBlock = 524288;
constexpr int32_t kNormalBlock = 1048576;
constexpr int32_t kLargeBlock = 1572864;
constexpr size_t kPackStep = 256;

// Level code 10 has no mode of the PPM tables; it takes order 6 in 16 MiB.
constexpr int32_t kLevel10Order = 6;
constexpr int32_t kLevel10MemoryMiB = 16;

// Callers test IsZlib first, so the final 9 stands for zlibMax alone.
int ZlibLevel(uint8_t level) {
  return level == zlibFastest ? 1 : level == zlibNormal ? 5 : 9;
}
// bzip2 counts its block size in units of 100,000 bytes, so 2 means 200,000 and 9 the library's
// largest, 900,000.
int BzipBlockSize(uint8_t level) {
  return level == bzipFastest ? 2 : level == bzipNormal ? 6 : 9;
}

bool IsZlib(uint8_t level) {
  return level == zlibFastest || level == zlibNormal || level == zlibMax;
}
bool IsBzip(uint8_t level) {
  return level == bzipFastest || level == bzipNormal || level == bzipMax;
}
bool IsPPMd(uint8_t level) {
  return level >= kLevelPPMd && level <= kLevelPPMdMode9;
}

// The packed output starts near the input size and grows by 256 bytes.
size_t FirstPackSize(int32_t size) {
  // Rounded down to a multiple of 256: size 1000 gives 1000 + 100 + 267 = 1367, cut to 1280. Even
  // size 1 gives 268, cut to 256, so the first buffer is not empty. The sum is done in size_t
  // because it can exceed int32_t.
  const size_t n = static_cast<size_t>(size) + static_cast<size_t>(size) / 10 + 267;
  return n - n % kPackStep;
}

// The unpacked output starts at the expected size and grows by the packed
// size (in whole 256-byte steps), never beyond the block limit.
size_t UnpackStep(int32_t packedSize) {
  // Rounds up: 1 to 256 packed bytes give 256, 257 give 512. DecompressBuffer lets only positive
  // sizes through, so the step is not 0 and each growth makes progress.
  return (static_cast<size_t>(packedSize) + kPackStep - 1) / kPackStep * kPackStep;
}

// False means the output already stands at the limit. Otherwise the last step is shortened to end
// exactly there. The resize may move the bytes, so callers must take their output pointer from
// out.data() again.
bool Grow(std::vector<uint8_t>& out, size_t step) {
  if (out.size() >= static_cast<size_t>(kMaxUnpackedBlockSize)) return false;
  out.resize(std::min(out.size() + step, static_cast<size_t>(kMaxUnpackedBlockSize)));
  return true;
}

// Gives deflate the whole input at once with Z_FINISH and calls it again with more room until it
// reports the end of the stream.
bool ZlibCompress(const uint8_t* in, int32_t size, int level, std::vector<uint8_t>& out) {
  z_stream z{};
  if (deflateInit(&z, level) != Z_OK) return false;
  out.resize(FirstPackSize(size));
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(size);
  int rc;
  while (true) {
    // Set anew on each turn, since the resize below may have moved the buffer; total_out tells how
    // much of it is already filled.
    z.next_out = out.data() + z.total_out;
    z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    rc = deflate(&z, Z_FINISH);
    // Z_OK and Z_BUF_ERROR under Z_FINISH mean that the output space ran out, so the loop goes on;
    // Z_STREAM_END and real errors leave it.
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    out.resize(out.size() + kPackStep);
  }
  const size_t produced = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return false;
  out.resize(produced);
  return true;
}

bool ZlibDecompress(const uint8_t* in, int32_t packedSize, int32_t expected, std::vector<uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  // The expected size is only a first guess at the room needed; the loop grows past it and the
  // final resize cuts to what was produced.
  out.resize(static_cast<size_t>(std::min(expected, kMaxUnpackedBlockSize)));
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(packedSize);
  bool ok = false;
  while (true) {
    z.next_out = out.data() + z.total_out;
    z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      ok = true;
      break;
    }
    // Out of input before the end of the stream is damage too.
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out == 0)) break;
    // With 1000 bytes expected and 300 packed, the room goes 1000, 1512, 2024 and so on. A stream
    // still unfinished when Grow refuses counts as failed.
    if (z.avail_out == 0 && !Grow(out, UnpackStep(packedSize))) break;
  }
  const size_t produced = z.total_out;
  inflateEnd(&z);
  if (!ok) return false;
  out.resize(produced);
  return true;
}

bool BzipCompress(const uint8_t* in, int32_t size, int blockSize, std::vector<uint8_t>& out) {
  bz_stream b{};
  if (BZ2_bzCompressInit(&b, blockSize, 0, 0) != BZ_OK) return false;
  out.resize(FirstPackSize(size));
  b.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
  b.avail_in = static_cast<unsigned>(size);
  // Counted by hand from avail_out, because bz_stream splits its own total into two 32-bit halves.
  size_t produced = 0;
  int rc;
  while (true) {
    b.next_out = reinterpret_cast<char*>(out.data() + produced);
    b.avail_out = static_cast<unsigned>(out.size() - produced);
    const unsigned before = b.avail_out;
    rc = BZ2_bzCompress(&b, BZ_FINISH);
    produced += before - b.avail_out;
    // BZ_FINISH_OK means packed bytes are still waiting for room; BZ_STREAM_END or an error ends
    // the loop.
    if (rc != BZ_FINISH_OK) break;
    out.resize(out.size() + kPackStep);
  }
  BZ2_bzCompressEnd(&b);
  if (rc != BZ_STREAM_END) return false;
  out.resize(produced);
  return true;
}

bool BzipDecompress(const uint8_t* in, int32_t packedSize, int32_t expected, std::vector<uint8_t>& out) {
  bz_stream b{};
  if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) return false;
  out.resize(static_cast<size_t>(std::min(expected, kMaxUnpackedBlockSize)));
  b.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
  b.avail_in = static_cast<unsigned>(packedSize);
  size_t produced = 0;
  bool ok = false;
  while (true) {
    b.next_out = reinterpret_cast<char*>(out.data() + produced);
    b.avail_out = static_cast<unsigned>(out.size() - produced);
    const unsigned before = b.avail_out;
    const int rc = BZ2_bzDecompress(&b);
    produced += before - b.avail_out;
    if (rc == BZ_STREAM_END) {
      ok = true;
      break;
    }
    // BZ_OK is also the answer when input or output runs out, so the next test tells the two apart
    // by the room left.
    if (rc != BZ_OK) break;
    if (b.avail_out != 0) break;  // input ended before the end-of-stream mark
    if (!Grow(out, UnpackStep(packedSize))) break;
  }
  BZ2_bzDecompressEnd(&b);
  if (!ok) return false;
  out.resize(produced);
  return true;
}

}  // namespace

// Levels without a case of their own, among them cfsNone and codes 10 to 12, get the 1 MiB block.
int32_t BlockSizeForLevel(uint8_t level) {
  switch (level) {
    case zlibFastest:
    case ppmFastest:
    case bzipFastest:
      return kSmallBlock;
    case ppmMax:
    case zlibMax:
    case bzipMax:
      return kLargeBlock;
    default:
      return kNormalBlock;
  }
}

bool CompressBuffer(const void* source, int32_t size, std::vector<uint8_t>& dest, uint8_t level, TCFSHeader& header) {
  dest.clear();
  if (!source || size <= 0) return false;
  // Zero until packing has succeeded, so a failed call leaves no old length behind. A null source
  // or a size below 1 returns before this and leaves the header as it was.
  header.packedSize = 0;
  const auto* in = static_cast<const uint8_t*>(source);
  try {
    bool ok = false;
    if (level == cfsNone) {
      dest.assign(in, in + size);
      ok = true;
    } else if (IsZlib(level)) {
      ok = ZlibCompress(in, size, ZlibLevel(level), dest);
    } else if (IsBzip(level)) {
      ok = BzipCompress(in, size, BzipBlockSize(level), dest);
    } else if (IsPPMd(level)) {
      // The mode tables count from 0: mode 5 is entry 4 and mode 9 is entry 8.
      const int32_t order = level == kLevelPPMd ? kLevel10Order : kPPMdModeOrder[level == kLevelPPMdMode5 ? 4 : 8];
      const int32_t memory =
          level == kLevelPPMd ? kLevel10MemoryMiB : kPPMdModeMemoryMiB[level == kLevelPPMdMode5 ? 4 : 8];
      ok = PPMdEncodeBuffer(in, size, dest, order, memory);
    }
    // A level that no branch took arrives here with ok still false. The size test keeps the length
    // within the 32-bit header field.
    if (!ok || dest.size() > UINT32_MAX) {
      dest.clear();
      return false;
    }
    header.packedSize = static_cast<uint32_t>(dest.size());
  } catch (...) {
    dest.clear();
    return false;
  }
  return header.packedSize > 0;
}

bool DecompressBuffer(const void* source, int32_t packedSize, std::vector<uint8_t>& dest, uint8_t level,
                      int32_t& trueSize) {
  dest.clear();
  // A trueSize below 1 is refused and left as it is; a bad source or failed decoding sets it to 0.
  if (trueSize < 1) return false;
  if (!source || packedSize <= 0) {
    trueSize = 0;
    return false;
  }
  const auto* in = static_cast<const uint8_t*>(source);
  const int32_t expected = trueSize;
  try {
    bool ok = false;
    if (level == cfsNone) {
      dest.assign(in, in + packedSize);
      ok = true;
    } else if (IsZlib(level)) {
      ok = ZlibDecompress(in, packedSize, expected, dest);
    } else if (IsBzip(level)) {
      ok = BzipDecompress(in, packedSize, expected, dest);
    } else if (IsPPMd(level)) {
      // The PPM decoder gets the block limit instead of the expected length, and the plain copy
      // uses packedSize, so for these two the expectation has no part in the result.
      ok = PPMdDecodeBuffer(in, packedSize, dest, kMaxUnpackedBlockSize);
    } else {
      return false;
    }
    if (!ok) {
      dest.clear();
      trueSize = 0;
      return false;
    }
  } catch (...) {
    dest.clear();
    trueSize = 0;
    return false;
  }
  trueSize = static_cast<int32_t>(dest.size());
  return trueSize > 0;
}

}  // namespace cfs

#include "engine/foundation/DVECompressBuffers.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/foundation/DVEPPM.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace dve {
namespace {

// The bindings' exceptions; they never leave this file: the buffer routines
// turn every failure into a false result.
class EZlibError : public platform::Exception {
 public:
  using platform::Exception::Exception;
};
class ECompressionError : public EZlibError {
 public:
  explicit ECompressionError(int code)
      : EZlibError("ZLib error " + std::to_string(code) + ": " + (zError(code) ? zError(code) : "")) {}
};
class EBZip2Error : public platform::Exception {
 public:
  using platform::Exception::Exception;
};
class EBZDecompressionError : public EBZip2Error {
 public:
  explicit EBZDecompressionError(int code) : EBZip2Error("error " + std::to_string(code)) {}
};

constexpr int64_t kMaxBuffer = std::numeric_limits<int32_t>::max();
constexpr int64_t kGrowth = 256;

int64_t RoundDown256(int64_t v) {
  return v & ~int64_t{255};
}

// Items times size, refused when the product overflows.
bool BlockBytes(size_t items, size_t size, size_t& bytes) {
  if (size != 0 && items > std::numeric_limits<size_t>::max() / size) return false;
  bytes = items * size;
  return true;
}

voidpf ZAlloc(voidpf, uInt items, uInt size) {
  size_t bytes;
  if (!BlockBytes(items, size, bytes)) return Z_NULL;
  return std::calloc(bytes == 0 ? 1 : bytes, 1);
}
void ZFree(voidpf, voidpf p) {
  std::free(p);
}

void* BZAlloc(void*, int items, int size) {
  size_t bytes;
  if (items < 0 || size < 0 || !BlockBytes(static_cast<size_t>(items), static_cast<size_t>(size), bytes)) {
    return nullptr;
  }
  return std::malloc(bytes == 0 ? 1 : bytes);
}
void BZFree(void*, void* p) {
  std::free(p);
}

// The output block of the stream coders starts near what the result may
// need: for compression the input and a tenth more, grown 256 bytes at a
// time; for decompression the expected size when there is one, grown by
// about the input's size.
int64_t CompressCapacity(int32_t inSize) {
  return RoundDown256(static_cast<int64_t>(inSize) + inSize / 10 + 12 + 255);
}
int64_t DecompressStep(int32_t inSize) {
  return RoundDown256(static_cast<int64_t>(inSize) + 255);
}

void Grow(TDVEMemoryBlock& buf, int64_t& capacity, int64_t by) {
  if (capacity + by > kMaxBuffer) throw platform::EOutOfMemory(u"Buffer too large");
  capacity += by;
  buf.Resize(capacity);
}

// A decoder's output block: it begins near the input's size (at least
// 1 MiB) and doubles when full. With a stated size it never grows past that
// size and one byte more, the byte that tells that the data holds more
// (damage, found without decoding the rest), so that neither a stated size
// nor the data makes it larger than what the data and the size agree on.
struct TDecodeRoom {
  int64_t Limit;  // 0: none
  int64_t Step;
  TDecodeRoom(int32_t expected, int32_t inSize)
      : Limit(expected > 0 ? int64_t{expected} + 1 : 0), Step(DecompressStep(inSize)) {}
  int64_t First() const {
    const int64_t first = std::max<int64_t>(Step, int64_t{1} << 20);
    return Limit > 0 ? std::min(first, Limit) : Step;
  }
  // More than the stated size.
  bool Passed(int64_t size) const { return Limit > 0 && size >= Limit; }
  // False when the block is full and may not grow.
  bool Grow(TDVEMemoryBlock& buf, int64_t& capacity) const {
    const int64_t most = Limit > 0 ? Limit : kMaxBuffer;
    if (capacity >= most) return false;
    dve::Grow(buf, capacity, std::min(std::max(Step, capacity), most - capacity));
    return true;
  }
};

std::atomic<uint64_t> gDecodedBytes{0};

// Adds what a decoder wrote, however it ends.
template <class Stream>
struct CountDecoded {
  const Stream& stream;
  ~CountDecoded() { gDecodedBytes.fetch_add(static_cast<uint64_t>(TotalOutOf(stream)), std::memory_order_relaxed); }
  static int64_t TotalOutOf(const z_stream& zs) { return static_cast<int64_t>(zs.total_out); }
  static int64_t TotalOutOf(const bz_stream& bs) {
    return static_cast<int64_t>((static_cast<uint64_t>(bs.total_out_hi32) << 32) | bs.total_out_lo32);
  }
};

// Hands exactly size bytes of buf over to out (size > 0) and returns size.
int32_t Deliver(TDVEMemoryBlock& buf, int64_t capacity, int64_t size, TDVEMemoryBlock& out) {
  if (size > 0 && size != capacity) buf.Resize(size);
  out = std::move(buf);
  return static_cast<int32_t>(size);
}

// Ends a library stream however the routine that began it is left.
template <class Stream, int (*End)(Stream*)>
struct EndStream {
  Stream& stream;
  ~EndStream() { End(&stream); }
};

// A stream's input, and its room after the first done bytes of the output block.
void SetInput(z_stream& zs, const uint8_t* in, int32_t inSize) {
  zs.next_in = const_cast<Bytef*>(in);
  zs.avail_in = static_cast<uInt>(inSize);
}
void SetOutput(z_stream& zs, TDVEMemoryBlock& buf, int64_t capacity, int64_t done) {
  zs.next_out = buf.data() + done;
  zs.avail_out = static_cast<uInt>(capacity - done);
}
int64_t TotalOut(const z_stream& zs) {
  return static_cast<int64_t>(zs.total_out);
}

void SetInput(bz_stream& bs, const uint8_t* in, int32_t inSize) {
  bs.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(in));
  bs.avail_in = static_cast<unsigned>(inSize);
}
void SetOutput(bz_stream& bs, TDVEMemoryBlock& buf, int64_t capacity, int64_t done) {
  bs.next_out = reinterpret_cast<char*>(buf.data() + done);
  bs.avail_out = static_cast<unsigned>(capacity - done);
}
int64_t TotalOut(const bz_stream& bs) {
  return static_cast<int64_t>((static_cast<uint64_t>(bs.total_out_hi32) << 32) | bs.total_out_lo32);
}

int32_t ZlibCompress(int level, const uint8_t* in, int32_t inSize, TDVEMemoryBlock& out) {
  int64_t capacity = CompressCapacity(inSize);
  TDVEMemoryBlock buf(capacity);
  z_stream zs{};
  zs.zalloc = &ZAlloc;
  zs.zfree = &ZFree;
  if (deflateInit2(&zs, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  const EndStream<z_stream, deflateEnd> end{zs};
  SetInput(zs, in, inSize);
  SetOutput(zs, buf, capacity, 0);
  for (;;) {
    const int r = deflate(&zs, Z_FINISH);
    if (r == Z_STREAM_END) break;
    if (r != Z_OK) throw ECompressionError(r);
    Grow(buf, capacity, kGrowth);
    SetOutput(zs, buf, capacity, TotalOut(zs));
  }
  return Deliver(buf, capacity, TotalOut(zs), out);
}

int32_t ZlibDecompress(const uint8_t* in, int32_t inSize, int32_t expected, TDVEMemoryBlock& out) {
  const TDecodeRoom room(expected, inSize);
  int64_t capacity = room.First();
  TDVEMemoryBlock buf(capacity);
  z_stream zs{};
  zs.zalloc = &ZAlloc;
  zs.zfree = &ZFree;
  if (inflateInit(&zs) != Z_OK) return 0;
  const EndStream<z_stream, inflateEnd> end{zs};
  const CountDecoded<z_stream> counted{zs};
  SetInput(zs, in, inSize);
  SetOutput(zs, buf, capacity, 0);
  for (;;) {
    const int r = inflate(&zs, Z_NO_FLUSH);
    if (r == Z_STREAM_END) break;
    // Negative results (a truncated stream ends in Z_BUF_ERROR once no
    // progress is possible) and a preset dictionary, which the engine
    // never writes, fail.
    if (r != Z_OK) return 0;
    if (zs.avail_out > 0) continue;
    if (!room.Grow(buf, capacity)) return 0;
    SetOutput(zs, buf, capacity, TotalOut(zs));
  }
  const int64_t size = TotalOut(zs);
  if (size <= 0 || room.Passed(size)) return 0;
  return Deliver(buf, capacity, size, out);
}

int32_t BZipCompress(int blockSize, const uint8_t* in, int32_t inSize, TDVEMemoryBlock& out) {
  int64_t capacity = CompressCapacity(inSize);
  TDVEMemoryBlock buf(capacity);
  bz_stream bs{};
  bs.bzalloc = &BZAlloc;
  bs.bzfree = &BZFree;
  if (BZ2_bzCompressInit(&bs, blockSize, 0, 0) != BZ_OK) return 0;
  const EndStream<bz_stream, BZ2_bzCompressEnd> end{bs};
  SetInput(bs, in, inSize);
  SetOutput(bs, buf, capacity, 0);
  for (;;) {
    const int r = BZ2_bzCompress(&bs, BZ_FINISH);
    if (r == BZ_STREAM_END) break;
    if (r != BZ_FINISH_OK) throw EBZip2Error("error " + std::to_string(r));
    Grow(buf, capacity, kGrowth);
    SetOutput(bs, buf, capacity, TotalOut(bs));
  }
  return Deliver(buf, capacity, TotalOut(bs), out);
}

int32_t BZipDecompress(const uint8_t* in, int32_t inSize, int32_t expected, TDVEMemoryBlock& out) {
  const TDecodeRoom room(expected, inSize);
  int64_t capacity = room.First();
  TDVEMemoryBlock buf(capacity);
  bz_stream bs{};
  bs.bzalloc = &BZAlloc;
  bs.bzfree = &BZFree;
  if (BZ2_bzDecompressInit(&bs, 0, 0) != BZ_OK) return 0;
  const EndStream<bz_stream, BZ2_bzDecompressEnd> end{bs};
  const CountDecoded<bz_stream> counted{bs};
  SetInput(bs, in, inSize);
  SetOutput(bs, buf, capacity, 0);
  for (;;) {
    const int r = BZ2_bzDecompress(&bs);
    if (r < 0) throw EBZDecompressionError(r);
    if (r == BZ_STREAM_END) break;
    const int64_t done = TotalOut(bs);
    if (done == 0) return 0;
    // Input used up before the end-of-stream mark: the data is cut short.
    if (bs.avail_out > 0) return 0;
    if (!room.Grow(buf, capacity)) return 0;
    SetOutput(bs, buf, capacity, done);
  }
  const int64_t size = TotalOut(bs);
  if (size <= 0 || room.Passed(size)) return 0;
  return Deliver(buf, capacity, size, out);
}

int32_t PPMCompress(uint8_t mode, const uint8_t* in, int32_t inSize, TDVEMemoryBlock& out) {
  if (mode < 1 || mode > 9) return 0;
  const int64_t capacity = static_cast<int64_t>(inSize) + inSize / 20 + 50;
  if (capacity > kMaxBuffer) return 0;
  TDVEMemoryBlock buf(capacity, true);
  const int32_t size = DVEPPMCompress(in, inSize, buf.data(), static_cast<int32_t>(capacity), kDVEPPMOrderByMode[mode],
                                      kDVEPPMMemoryByMode[mode]);
  if (size <= 0) return 0;
  // The block is all the coder may use; the caller gets exactly the result.
  return Deliver(buf, capacity, size, out);
}

int32_t PPMDecompress(const uint8_t* in, int32_t inSize, int32_t expected, TDVEMemoryBlock& out) {
  if (expected <= 0) return 0;
  // Not zero-filled: the coder writes every byte it reports, and a damaged
  // expected size must not touch memory it will never use.
  TDVEMemoryBlock buf(expected);
  const int32_t size = DVEPPMDecompress(in, inSize, buf.data(), expected);
  if (size > 0) gDecodedBytes.fetch_add(static_cast<uint64_t>(size), std::memory_order_relaxed);
  if (size <= 0) return 0;
  return Deliver(buf, expected, size, out);
}

constexpr std::array<const char*, kDVECompressionAlgorithmNameCount> kAlgorithmNames = {"NONE", "ZLIB", "BZIP", "PPM",
                                                                                        "PPMI"};

}  // namespace

namespace {

// The frame both buffer routines share: run(result) gives the bytes it put
// in result (0 or less: nothing). Only a positive count is handed over;
// every failure, an exception included, is false with nothing handed over.
template <class Run>
bool HandOver(TDVEMemoryBlock& outBuf, int32_t& outSize, Run&& run) noexcept {
  outSize = 0;
  try {
    outBuf = TDVEMemoryBlock();
    TDVEMemoryBlock result;
    const int32_t size = run(result);
    if (size <= 0) return false;
    outBuf = std::move(result);
    outSize = size;
    return true;
  } catch (...) {
    outBuf = TDVEMemoryBlock();
    outSize = 0;
    return false;
  }
}

}  // namespace

bool DVECompressBuffer(TDVECompressionAlgorithm algorithm, uint8_t mode, const void* inBuf, int32_t inSize,
                       TDVEMemoryBlock& outBuf, int32_t& outSize) noexcept {
  return HandOver(outBuf, outSize, [&](TDVEMemoryBlock& result) -> int32_t {
    if (inSize <= 0 || inBuf == nullptr) return 0;
    const auto* in = static_cast<const uint8_t*>(inBuf);
    switch (algorithm) {
      case acaZLIB:
        return ZlibCompress(mode, in, inSize, result);
      case acaBZIP:
        return BZipCompress(mode, in, inSize, result);
      case acaPPM:
        return PPMCompress(mode, in, inSize, result);
      default:
        return 0;  // acaNone and unknown algorithms
    }
  });
}

bool DVEDecompressBuffer(TDVECompressionAlgorithm algorithm, const void* inBuf, int32_t inSize, TDVEMemoryBlock& outBuf,
                         int32_t& outSize) noexcept {
  const int32_t expected = outSize;
  return HandOver(outBuf, outSize, [&](TDVEMemoryBlock& result) -> int32_t {
    if (inSize <= 0 || inBuf == nullptr) return 0;
    const auto* in = static_cast<const uint8_t*>(inBuf);
    switch (algorithm) {
      case acaZLIB:
        return ZlibDecompress(in, inSize, expected, result);
      case acaBZIP:
        return BZipDecompress(in, inSize, expected, result);
      case acaPPM:
        return PPMDecompress(in, inSize, expected, result);
      default:
        return 0;
    }
  });
}

uint64_t DVEDecodedByteCount() noexcept {
  return gDecodedBytes.load(std::memory_order_relaxed);
}

uint8_t DVEGetCompressionAlgorithmByName(std::string_view name) {
  const std::string upper = platform::UpperCaseAnsi(name);
  for (size_t i = 0; i < kAlgorithmNames.size(); ++i) {
    if (upper == kAlgorithmNames[i]) return static_cast<uint8_t>(i);
  }
  return 0;
}

std::string DVEGetCompressionAlgorithmName(int index) {
  if (index < 0 || index >= kDVECompressionAlgorithmNameCount) return {};
  return kAlgorithmNames[static_cast<size_t>(index)];
}

}  // namespace dve

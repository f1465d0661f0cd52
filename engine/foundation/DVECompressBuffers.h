// Compressing and decompressing one memory buffer with the engine's three
// compressors: system zlib (RFC 1950 stream), system libbz2 and the
// engine's PPM coder; the compression settings and the algorithm names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/foundation/DVEMemory.h"

namespace dve {

enum TDVECompressionAlgorithm : uint8_t { acaNone = 0, acaZLIB = 1, acaBZIP = 2, acaPPM = 3 };
enum TDVECompressionLevel : uint8_t { aclNone, aclFastest, aclNormal, aclMaximum };

// Stored unchanged wherever a compression setting is saved (3 bytes).
struct TDVECompression {
  TDVECompressionAlgorithm CompressionAlgorithm = acaNone;
  uint8_t CompressionMode = 0;  // 0 to 9, the compressor's own level
  TDVECompressionLevel CompressionLevel = aclNone;
};
static_assert(sizeof(TDVECompression) == 3);

// PPM model order and memory (MiB) by mode 1 to 9 (index 0 unused).
inline constexpr std::array<uint8_t, 10> kDVEPPMOrderByMode = {0, 2, 3, 4, 5, 7, 8, 10, 13, 16};
inline constexpr std::array<uint8_t, 10> kDVEPPMMemoryByMode = {0, 2, 3, 7, 16, 30, 30, 45, 100, 100};

// Never raises, never leaks. True when outBuf holds outSize (> 0)
// compressed bytes from the shared memory manager; the caller owns it.
// False for acaNone, an unknown algorithm, inSize 0 or any failure (a bad
// mode, no memory, a library error); outSize is then 0 and outBuf empty.
// Mode: zlib level 0-9; bzip2 block size in 100000 bytes 1-9; PPM 1-9.
bool DVECompressBuffer(TDVECompressionAlgorithm algorithm, uint8_t mode, const void* inBuf, int32_t inSize,
                       TDVEMemoryBlock& outBuf, int32_t& outSize) noexcept;
// outSize enters as the expected uncompressed size and leaves as the bytes
// produced; callers compare it with the size they recorded. The decoders
// stop at the expected size: data that decodes to more is damage, false,
// found without decoding the rest. 0 (unknown, allowed for zlib and bzip2)
// lets the output grow, doubling. True when the bytes produced are above
// 0. Corrupt or truncated input gives false and never reads or writes
// outside the buffers.
bool DVEDecompressBuffer(TDVECompressionAlgorithm algorithm, const void* inBuf, int32_t inSize, TDVEMemoryBlock& outBuf,
                         int32_t& outSize) noexcept;
// The bytes the decoders have written in this process, damaged input's
// included: what a decode cost, for tests to read.
uint64_t DVEDecodedByteCount() noexcept;

// The names SQL uses: "NONE", "ZLIB", "BZIP", "PPM", "PPMI" (index 4 has no
// algorithm value and fails like any unknown one).
inline constexpr int kDVECompressionAlgorithmNameCount = 5;
// Upper-cases name and returns the index of the equal name, 0 when none.
uint8_t DVEGetCompressionAlgorithmByName(std::string_view name);
// The name of an index 0 to 4; empty text for any other.
std::string DVEGetCompressionAlgorithmName(int index);

}  // namespace dve

// The container's buffer coder: one memory block into one newly made packed
// block and back, by the level code of a file (copy, zlib, bzip2 through the
// system libraries, or the container's own PPM coder). zlib and bzip2 data
// carry no header of ours; PPM data begins with its 2-byte parameter word.
// Nothing here raises: every failure is a false result.
#pragma once

#include <cstdint>
#include <vector>

#include "container/CFSBlockFormat.h"

namespace cfs {

// The compression level of a container file (one byte). The three ppm
// values are refused by the coder.
enum TCFSCompressionLevel : uint8_t {
  cfsNone = 0,
  zlibFastest = 1,
  zlibNormal = 2,
  ppmNormal = 3,
  ppmMax = 4,
  zlibMax = 5,
  ppmFastest = 6,
  bzipFastest = 7,
  bzipNormal = 8,
  bzipMax = 9,
};

// Level codes 10 to 12 are no TCFSCompressionLevel; they select the PPM
// coder where a stored stream header holds them.
inline constexpr uint8_t kLevelPPMd = 10;
inline constexpr uint8_t kLevelPPMdMode5 = 11;  // order 7, 30 MiB
inline constexpr uint8_t kLevelPPMdMode9 = 12;  // order 16, 100 MiB

// The largest block the decoders produce; a stream that unpacks to more is
// refused (the stream layer's blocks are at most 1.5 MiB).
inline constexpr int32_t kMaxUnpackedBlockSize = 64 * 1024 * 1024;

// Packs size bytes into dest (resized to exactly the packed length) and sets
// header.packedSize. True when at least one packed byte was made; on false
// dest may hold bytes but they mean nothing.
bool CompressBuffer(const void* source, int32_t size, std::vector<uint8_t>& dest, uint8_t level, TCFSHeader& header);
// Unpacks packedSize bytes into dest. trueSize enters as the expected length
// (at least 1) and leaves as the length produced, which the caller compares
// with its expectation. True when at least one byte was produced.
bool DecompressBuffer(const void* source, int32_t packedSize, std::vector<uint8_t>& dest, uint8_t level,
                      int32_t& trueSize);
// The block length the stream layer uses for a level.
int32_t BlockSizeForLevel(uint8_t level);

}  // namespace cfs

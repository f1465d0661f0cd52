// Packing data with the engine's compression and encryption: one buffer at
// a time (the internal files of the database file), or a whole stream in
// blocks (the database file inside a backup file).
//
// Packed buffer (little-endian 32-bit integers; CRCs are DVECalcBufferCRC32
// from 0):
//   neither:               the data itself
//   compression only:      0 uncompressed size | 4 compressed bytes
//   encryption only:       0 CRC of the plain data | 4 the data, encrypted
//   both:                  0 CRC of bytes 4.. before encryption |
//                          4 uncompressed size | 8 compressed bytes;
//                          everything from offset 4 on is encrypted
// Backup block stream, from the source's position to its end:
//   neither:               the source bytes as they are
//   encryption only:       blocks of BlockSize bytes (the last shorter),
//                          each encrypted on its own
//   compression:           per block an 8-byte header (CompressedSize,
//                          UncompressedSize; never encrypted), then the
//                          compressed bytes, encrypted when encryption is on
#pragma once

#include <cstdint>

#include "engine/foundation/DVECompressBuffers.h"
#include "engine/foundation/DVECrypto.h"
#include "engine/foundation/DVEStreams.h"

namespace dve {

namespace packedblock {
inline constexpr int32_t kFieldSize = 4;
inline constexpr int32_t kBackupHeaderSize = 8;
}  // namespace packedblock

enum class TDVEPackResult : uint8_t {
  Input,    // nothing to do: the caller's own buffer is the result
  Packed,   // outBuffer holds outSize packed bytes
  Nothing,  // the compressor produced nothing; outBuffer and outSize untouched
};

// Settings out of range raise 12246 (algorithm above 3), 12247 (mode above
// 9), 12248 (crypto algorithm above 12), 12249 (crypto mode above 8).
TDVEPackResult CompressAndEncryptBuffer(const TDVECryptoInfo& cryptoInfo, uint8_t compressionAlgorithm,
                                        uint8_t compressionMode, int32_t& outSize, TDVEMemoryBlock& outBuffer,
                                        int32_t inSize, const void* inBuffer);
// Unpacks buffer in place. A failed check (CRC, size, decompression) is an
// answer, false, never an exception: a wrong key and damaged data look the
// same. Settings out of range raise 12250 to 12253.
bool DecryptAndDecompressBuffer(const TDVECryptoInfo& cryptoInfo, uint8_t compressionAlgorithm, uint8_t compressionMode,
                                int32_t& size, TDVEMemoryBlock& buffer);

// The same two under the names the internal files of the database file use.
inline TDVEPackResult DVECompressAndEncryptBuffer(const TDVECryptoInfo& cryptoInfo, uint8_t compressionAlgorithm,
                                                  uint8_t compressionMode, int32_t& outSize, TDVEMemoryBlock& outBuffer,
                                                  int32_t inSize, const void* inBuffer) {
  return CompressAndEncryptBuffer(cryptoInfo, compressionAlgorithm, compressionMode, outSize, outBuffer, inSize,
                                  inBuffer);
}
inline bool DVEDecryptAndDecompressBuffer(const TDVECryptoInfo& cryptoInfo, uint8_t compressionAlgorithm,
                                          uint8_t compressionMode, int32_t& size, TDVEMemoryBlock& buffer) {
  return DecryptAndDecompressBuffer(cryptoInfo, compressionAlgorithm, compressionMode, size, buffer);
}

// Copies stream (from its position) into backupStream in blocks of
// blockSize, one block in memory at a time; onProgress gets the source as
// sender. A block the compressor cannot pack raises 11363 rather than
// writing a block that could not be restored.
void SaveStreamToBackupStream(const TDVECryptoInfo& cryptoInfo, uint8_t compressionAlgorithm, uint8_t compressionMode,
                              int32_t blockSize, TDVEStream& stream, platform::TStream& backupStream,
                              const TDVEProgressEvent& onProgress);
// The reverse, from backupStream's position to its end into stream;
// onProgress gets the backup stream as sender. Damaged block headers raise
// 11367 and blocks that do not decompress to their recorded size 11368.
// No buffer is larger than the backup stream can fill; plainSizeLimit
// (-1: none) is what the blocks may unpack to in all, and a block header
// that states more raises 11367 before anything is allocated for it.
void LoadStreamFromBackupStream(const TDVECryptoInfo& cryptoInfo, uint8_t compressionAlgorithm, uint8_t compressionMode,
                                int32_t blockSize, platform::TStream& backupStream, TDVEStream& stream,
                                const TDVEProgressEvent& onProgress, int64_t plainSizeLimit = -1);

}  // namespace dve

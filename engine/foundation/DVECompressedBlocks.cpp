#include "engine/foundation/DVECompressedBlocks.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "platform/rtl/ByteOrder.h"

namespace dve {
namespace {

using packedblock::kBackupHeaderSize;
using packedblock::kFieldSize;

void CheckSettings(const TDVECryptoInfo& cryptoInfo, uint8_t algorithm, uint8_t mode, int32_t firstCode) {
  if (algorithm > acaPPM) {
    throw EDVEException(firstCode, u"Error - invalid compression algorithm = %d", {static_cast<int32_t>(algorithm)});
  }
  if (mode > 9)
    throw EDVEException(firstCode + 1, u"Error - invalid compression mode = %d", {static_cast<int32_t>(mode)});
  if (cryptoInfo.CryptoAlgorithm > kDVEMaxCryptoAlgorithm) {
    throw EDVEException(firstCode + 2, u"Error - invalid crypto algorithm = %d",
                        {static_cast<int32_t>(cryptoInfo.CryptoAlgorithm)});
  }
  if (cryptoInfo.CryptoMode > kDVEMaxCryptoMode) {
    throw EDVEException(firstCode + 3, u"Error - invalid crypto mode = %d",
                        {static_cast<int32_t>(cryptoInfo.CryptoMode)});
  }
}

// Decompresses size bytes expecting expected; an empty block when that
// fails or yields nothing.
TDVEMemoryBlock Unpack(uint8_t algorithm, const uint8_t* data, int32_t size, int32_t expected, int32_t& produced) {
  TDVEMemoryBlock out;
  produced = expected;
  if (!DVEDecompressBuffer(static_cast<TDVECompressionAlgorithm>(algorithm), data, size, out, produced)) {
    produced = 0;
    return {};
  }
  return out;
}

}  // namespace

TDVEPackResult CompressAndEncryptBuffer(const TDVECryptoInfo& cryptoInfo, uint8_t compressionAlgorithm,
                                        uint8_t compressionMode, int32_t& outSize, TDVEMemoryBlock& outBuffer,
                                        int32_t inSize, const void* inBuffer) {
  CheckSettings(cryptoInfo, compressionAlgorithm, compressionMode, 12246);
  const bool compress = compressionAlgorithm != acaNone;
  const bool encrypt = cryptoInfo.CryptoAlgorithm != craNone;
  if ((!compress && !encrypt) || inSize <= 0 || inBuffer == nullptr) {
    outSize = inSize;
    return TDVEPackResult::Input;
  }
  const auto* in = static_cast<const uint8_t*>(inBuffer);
  if (compress) {
    TDVEMemoryBlock packed;
    int32_t packedSize = 0;
    if (!DVECompressBuffer(static_cast<TDVECompressionAlgorithm>(compressionAlgorithm), compressionMode, in, inSize,
                           packed, packedSize)) {
      return TDVEPackResult::Nothing;
    }
    const int32_t head = encrypt ? 2 * kFieldSize : kFieldSize;
    TDVEMemoryBlock block(static_cast<int64_t>(packedSize) + head);
    uint8_t* p = block.data();
    const int32_t total = packedSize + head;
    if (encrypt) {
      platform::PutU32(p + kFieldSize, static_cast<uint32_t>(inSize));
      std::memcpy(p + 2 * kFieldSize, packed.data(), static_cast<size_t>(packedSize));
      platform::PutU32(p, DVECalcBufferCRC32(0, p + kFieldSize, total - kFieldSize));
      DVEEncryptBuffer(cryptoInfo, p + kFieldSize, total - kFieldSize);
    } else {
      platform::PutU32(p, static_cast<uint32_t>(inSize));
      std::memcpy(p + kFieldSize, packed.data(), static_cast<size_t>(packedSize));
    }
    outBuffer = std::move(block);
    outSize = total;
    return TDVEPackResult::Packed;
  }
  TDVEMemoryBlock block(static_cast<int64_t>(inSize) + kFieldSize);
  uint8_t* p = block.data();
  platform::PutU32(p, DVECalcBufferCRC32(0, in, inSize));
  std::memcpy(p + kFieldSize, in, static_cast<size_t>(inSize));
  DVEEncryptBuffer(cryptoInfo, p + kFieldSize, inSize);
  outBuffer = std::move(block);
  outSize = inSize + kFieldSize;
  return TDVEPackResult::Packed;
}

bool DecryptAndDecompressBuffer(const TDVECryptoInfo& cryptoInfo, uint8_t compressionAlgorithm, uint8_t compressionMode,
                                int32_t& size, TDVEMemoryBlock& buffer) {
  CheckSettings(cryptoInfo, compressionAlgorithm, compressionMode, 12250);
  if (size <= 0 || !buffer) {
    buffer = TDVEMemoryBlock();
    size = 0;
    return true;
  }
  const bool compress = compressionAlgorithm != acaNone;
  const bool encrypt = cryptoInfo.CryptoAlgorithm != craNone;
  if (!compress && !encrypt) return true;
  // Never read past the block the caller hands in.
  if (size > buffer.size()) return false;
  const uint8_t* p = buffer.data();
  if (compress && encrypt) {
    if (size < 2 * kFieldSize + 1) return false;
    const uint32_t stored = platform::GetU32(p);
    const int32_t rest = size - kFieldSize;
    TDVEMemoryBlock copy(rest);
    std::memcpy(copy.data(), p + kFieldSize, static_cast<size_t>(rest));
    buffer = TDVEMemoryBlock();
    size = 0;
    try {
      DVEDecryptBuffer(cryptoInfo, copy.data(), rest);
    } catch (...) {
      return false;
    }
    if (DVECalcBufferCRC32(0, copy.data(), rest) != stored) return false;
    const auto expected = static_cast<int32_t>(platform::GetU32(copy.data()));
    int32_t produced = 0;
    TDVEMemoryBlock plain =
        Unpack(compressionAlgorithm, copy.data() + kFieldSize, rest - kFieldSize, expected, produced);
    if (!plain || produced <= 0) return false;
    buffer = std::move(plain);
    size = produced;
    return true;
  }
  if (compress) {
    // A buffer too short for its size field cannot be unpacked.
    if (size <= kFieldSize) return false;
    const auto expected = static_cast<int32_t>(platform::GetU32(p));
    int32_t produced = 0;
    TDVEMemoryBlock plain = Unpack(compressionAlgorithm, p + kFieldSize, size - kFieldSize, expected, produced);
    buffer = TDVEMemoryBlock();
    size = 0;
    if (!plain || produced <= 0) return false;
    buffer = std::move(plain);
    size = produced;
    return true;
  }
  if (size <= kFieldSize) return false;
  const uint32_t stored = platform::GetU32(p);
  const int32_t rest = size - kFieldSize;
  TDVEMemoryBlock copy(rest);
  std::memcpy(copy.data(), p + kFieldSize, static_cast<size_t>(rest));
  try {
    DVEDecryptBuffer(cryptoInfo, copy.data(), rest);
  } catch (...) {
    return false;
  }
  if (DVECalcBufferCRC32(0, copy.data(), rest) != stored) return false;
  buffer = std::move(copy);
  size = rest;
  return true;
}

void SaveStreamToBackupStream(const TDVECryptoInfo& cryptoInfo, uint8_t compressionAlgorithm, uint8_t compressionMode,
                              int32_t blockSize, TDVEStream& stream, platform::TStream& backupStream,
                              const TDVEProgressEvent& onProgress) {
  stream.SetBlockSize(blockSize);
  stream.SetOnProgress(onProgress);
  const bool compress = compressionAlgorithm != acaNone;
  const bool encrypt = cryptoInfo.CryptoAlgorithm != craNone;
  if (!compress && !encrypt) {
    stream.SaveToStream(backupStream);
    return;
  }
  if (blockSize <= 0) throw EDVEException(10418, u"Stream block size = 0 is not allowed");
  bool abort = false;
  if (onProgress) onProgress(&stream, 0, abort);
  const int64_t size = stream.Size();
  TDVEMemoryBlock work(std::clamp<int64_t>(size - stream.Position(), 1, blockSize));
  while (!abort && stream.Position() < size) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(blockSize, size - stream.Position()));
    DVEReadBufferFromStream(work.data(), n, stream, 11360);
    if (compress) {
      TDVEMemoryBlock packed;
      int32_t packedSize = 0;
      if (!DVECompressBuffer(static_cast<TDVECompressionAlgorithm>(compressionAlgorithm), compressionMode, work.data(),
                             n, packed, packedSize)) {
        throw EDVEException(
            11363, u"Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
            {static_cast<int32_t>(compressionAlgorithm), static_cast<int32_t>(compressionMode), n, packedSize});
      }
      if (encrypt) DVEEncryptBuffer(cryptoInfo, packed.data(), packedSize);
      uint8_t header[kBackupHeaderSize];
      platform::PutU32(header, static_cast<uint32_t>(packedSize));
      platform::PutU32(header + kFieldSize, static_cast<uint32_t>(n));
      DVEWriteBufferToStream(header, kBackupHeaderSize, backupStream, 11362);
      DVEWriteBufferToStream(packed.data(), packedSize, backupStream, 11363);
    } else {
      DVEEncryptBuffer(cryptoInfo, work.data(), n);
      DVEWriteBufferToStream(work.data(), n, backupStream, 11361);
    }
    if (onProgress) {
      onProgress(&stream, size > 0 ? static_cast<double>(stream.Position()) / static_cast<double>(size) * 100 : 100,
                 abort);
    }
  }
  work = TDVEMemoryBlock();
  if (!abort && onProgress) onProgress(&stream, 100, abort);
}

void LoadStreamFromBackupStream(const TDVECryptoInfo& cryptoInfo, uint8_t compressionAlgorithm,
                                uint8_t /*compressionMode: the stream records all a decoder needs*/, int32_t blockSize,
                                platform::TStream& backupStream, TDVEStream& stream,
                                const TDVEProgressEvent& onProgress, int64_t plainSizeLimit) {
  stream.SetBlockSize(blockSize);
  stream.SetOnProgress(onProgress);
  const bool compress = compressionAlgorithm != acaNone;
  const bool encrypt = cryptoInfo.CryptoAlgorithm != craNone;
  if (!compress && !encrypt) {
    const int64_t from = backupStream.Position();
    stream.LoadFromStreamWithPosition(backupStream, from, backupStream.Size() - from);
    return;
  }
  if (blockSize <= 0) throw EDVEException(10419, u"Stream block size = 0 is not allowed");
  bool abort = false;
  if (onProgress) onProgress(&backupStream, 0, abort);
  const int64_t size = backupStream.Size();
  auto progress = [&] {
    if (onProgress) {
      onProgress(&backupStream,
                 size > 0 ? static_cast<double>(backupStream.Position()) / static_cast<double>(size) * 100 : 100,
                 abort);
    }
  };
  if (compress) {
    int64_t unpacked = 0;
    while (!abort && backupStream.Position() < size) {
      uint8_t header[kBackupHeaderSize];
      DVEReadBufferFromStream(header, kBackupHeaderSize, backupStream, 11366);
      const auto packedSize = static_cast<int32_t>(platform::GetU32(header));
      const auto plainSize = static_cast<int32_t>(platform::GetU32(header + kFieldSize));
      const int64_t at = backupStream.Position();
      // Sizes that the stream or the block size cannot hold are damage.
      if (packedSize <= 0 || packedSize > size - at || plainSize <= 0 || plainSize > blockSize ||
          (plainSizeLimit >= 0 && plainSize > plainSizeLimit - unpacked)) {
        throw EDVEException(11367, kDVEStreamReadErrorText, {at, size, packedSize, 0});
      }
      TDVEMemoryBlock packed(packedSize);
      DVEReadBufferFromStream(packed.data(), packedSize, backupStream, 11367);
      if (encrypt) DVEDecryptBuffer(cryptoInfo, packed.data(), packedSize);
      int32_t produced = 0;
      const TDVEMemoryBlock plain = Unpack(compressionAlgorithm, packed.data(), packedSize, plainSize, produced);
      if (!plain) {
        throw EDVEException(11368, u"Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                            {static_cast<int32_t>(compressionAlgorithm), packedSize, produced});
      }
      if (produced != plainSize) {
        throw EDVEException(11368, u"Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d",
                            {produced, plainSize});
      }
      DVEWriteBufferToStream(plain.data(), produced, stream, 11368);
      unpacked += produced;
      progress();
    }
  } else {
    // Blocks are cut at blockSize; the buffer needs no more than is left.
    TDVEMemoryBlock work(std::clamp<int64_t>(size - backupStream.Position(), 1, blockSize));
    while (!abort && backupStream.Position() < size) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(blockSize, size - backupStream.Position()));
      DVEReadBufferFromStream(work.data(), n, backupStream, 11364);
      DVEDecryptBuffer(cryptoInfo, work.data(), n);
      DVEWriteBufferToStream(work.data(), n, stream, 11365);
      progress();
    }
  }
  if (!abort && onProgress) onProgress(&backupStream, 100, abort);
}

}  // namespace dve

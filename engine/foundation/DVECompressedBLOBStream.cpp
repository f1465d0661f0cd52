#include "engine/foundation/DVECompressedBLOBStream.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {
namespace {

constexpr char16_t kTooSmall[] = u"Stream size = %d too small. Should be at least = %d";
constexpr int64_t kHeaderSize = blockheader::kSize;

}  // namespace

int32_t DVEBLOBBlockSizeByMode(uint8_t mode) {
  if (mode == 0) return 102400;
  if (mode <= 3) return 524288;
  if (mode <= 6) return 1048576;
  return 1572864;
}

TDVECompressedBLOBStream::TDVECompressedBLOBStream(platform::TStream& stream, const TDVEBLOBDescriptor& descriptor,
                                                   bool toCreate, bool toRepair)
    : FRepair(toRepair), FCompressedStream(&stream), FBLOBDescriptor(descriptor) {
  FCompressionAlgorithm = static_cast<TDVECompressionAlgorithm>(descriptor.CompressionAlgorithm);
  FCompressionMode = descriptor.CompressionMode;
  SeekBase(descriptor.StartPosition, 10103);
  FBlockSize = descriptor.BlockSize;
  FStartPosition = descriptor.StartPosition;
  if (Compressed()) {
    // A block size that is not positive means the size by mode, also for
    // an existing value (a division by it would otherwise fail).
    if (FBlockSize <= 0) FBlockSize = DVEBLOBBlockSizeByMode(FCompressionMode);
    FBLOBDescriptor.BlockSize = FBlockSize;
    if (toCreate) FBLOBDescriptor.NumBlocks = 0;
    LoadHeaders();
    FCurrentHeader = 0;
    FPosition = 0;
  } else {
    const int64_t at = stream.Position();
    if (at != FStartPosition)
      throw EDVEException(10079, kDVEStreamPositionErrorText, {FStartPosition, at, stream.Size()});
    if (toCreate) {
      FUncompressedSize = 0;
    } else {
      FUncompressedSize = descriptor.UncompressedSize;
      const int64_t size = stream.Size();
      if (!toRepair && size < FStartPosition + FUncompressedSize) {
        throw EDVEException(10081, kTooSmall, {size, FStartPosition + FUncompressedSize});
      }
    }
    FCompressedSize = FUncompressedSize;
  }
  UpdateDescriptor();
}

TDVECompressedBLOBStream::~TDVECompressedBLOBStream() = default;

void TDVECompressedBLOBStream::SeekBase(int64_t position, int32_t code) {
  FCompressedStream->Seek(position, platform::soBeginning);
  const int64_t at = FCompressedStream->Position();
  if (at != position) throw EDVEException(code, kDVEStreamPositionErrorText, {position, at, FCompressedStream->Size()});
}

void TDVECompressedBLOBStream::UpdateDescriptor() {
  FBLOBDescriptor.BlockSize = FBlockSize;
  FBLOBDescriptor.NumBlocks = Compressed() ? FHeaders.ItemCount : 0;
  FBLOBDescriptor.UncompressedSize = FUncompressedSize;
  CompressionRate();
}

void TDVECompressedBLOBStream::LoadHeaders() {
  FUncompressedSize = 0;
  FCompressedSize = 0;
  platform::TStream& base = *FCompressedStream;
  const int64_t at = base.Position();
  if (at != FStartPosition) throw EDVEException(10080, kDVEStreamPositionErrorText, {FStartPosition, at, base.Size()});
  FHeaders.SetSize(0);
  for (int64_t i = 0; i < FBLOBDescriptor.NumBlocks; ++i) {
    const int64_t position = base.Position();
    const int64_t size = base.Size();
    if (size - position < kHeaderSize) {
      if (FRepair) {
        FBLOBDescriptor.NumBlocks = i;
        break;
      }
      throw EDVEException(10082, kTooSmall, {size, position + kHeaderSize});
    }
    uint8_t bytes[blockheader::kSize];
    DVEReadBufferFromStream(bytes, blockheader::kSize, base, 10082);
    const TDVECompressedStreamBlockHeader header = DVELoadBlockHeader(bytes);
    // A header whose link is not 20 + its compressed size is damaged; the
    // chain would otherwise loop or run backwards.
    const int64_t next = position + header.OffsetToNextHeader;
    if (header.CompressedSize < 0 || header.OffsetToNextHeader != kHeaderSize + header.CompressedSize) {
      throw EDVEException(10083, kDVEStreamPositionErrorText, {next, position, size});
    }
    FUncompressedSize += header.UncompressedSize;
    FCompressedSize += header.CompressedSize;
    FHeaders.AppendItem(header, position);
    SeekBase(next, 10083);
  }
}

TDVEMemoryBlock TDVECompressedBLOBStream::ReadBlock(int64_t block) {
  const TDVECompressedStreamBlockHeader header = FHeaders.Items[block];
  platform::TStream& base = *FCompressedStream;
  const int64_t dataAt = FHeaders.Positions[block] + kHeaderSize;
  base.Seek(dataAt, platform::soBeginning);
  if (header.CompressedSize <= 0 || base.Position() != dataAt) {
    throw EDVEException(10086, kDVEStreamReadErrorText, {base.Position(), base.Size(), header.CompressedSize, 0});
  }
  TDVEMemoryBlock packed(header.CompressedSize);
  DVEReadBufferFromStream(packed.data(), header.CompressedSize, base, 10086);
  TDVEMemoryBlock plain;
  int32_t outSize = header.UncompressedSize;
  if (!DVEDecompressBuffer(FCompressionAlgorithm, packed.data(), header.CompressedSize, plain, outSize)) {
    throw EDVEException(10087, u"Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                        {static_cast<int32_t>(FCompressionAlgorithm), header.CompressedSize, outSize});
  }
  if (outSize != header.UncompressedSize) {
    throw EDVEException(10088, u"Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d",
                        {outSize, header.UncompressedSize});
  }
  const uint32_t crc = DVECalcCRC32(0, plain.data(), outSize);
  if (crc != header.Crc32) {
    throw EDVEException(10089, u"Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d", {crc, header.Crc32});
  }
  return plain;
}

TDVEMemoryBlock TDVECompressedBLOBStream::CompressBlock(const uint8_t* plain, int32_t size,
                                                        TDVECompressedStreamBlockHeader& header) {
  header.Crc32 = DVECalcCRC32(0, plain, size);
  header.UncompressedSize = size;
  TDVEMemoryBlock packed;
  int32_t outSize = 0;
  if (!DVECompressBuffer(FCompressionAlgorithm, FCompressionMode, plain, size, packed, outSize)) {
    throw EDVEException(
        10085, u"Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
        {static_cast<int32_t>(FCompressionAlgorithm), static_cast<int32_t>(FCompressionMode), size, outSize});
  }
  header.CompressedSize = outSize;
  header.OffsetToNextHeader = kHeaderSize + outSize;
  return packed;
}

void TDVECompressedBLOBStream::WriteBlock(int64_t block, const uint8_t* plain, int32_t size) {
  TDVECompressedStreamBlockHeader header;
  const TDVEMemoryBlock packed = CompressBlock(plain, size, header);
  SeekBase(FHeaders.Positions[block], 10099);
  uint8_t bytes[blockheader::kSize];
  DVEStoreBlockHeader(header, bytes);
  DVEWriteBufferToStream(bytes, blockheader::kSize, *FCompressedStream, 10100);
  DVEWriteBufferToStream(packed.data(), header.CompressedSize, *FCompressedStream, 10101);
  FCompressedSize += static_cast<int64_t>(header.CompressedSize) - FHeaders.Items[block].CompressedSize;
  FHeaders.Items[block] = header;
}

int32_t TDVECompressedBLOBStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || FPosition < 0 || FPosition >= FUncompressedSize) return 0;
  // Never past the value: the base stream may hold other data after it.
  const auto want = static_cast<int32_t>(std::min<int64_t>(count, FUncompressedSize - FPosition));
  auto* out = static_cast<uint8_t*>(buffer);
  if (!Compressed()) {
    FCompressedStream->Seek(FStartPosition + FPosition, platform::soBeginning);
    const int32_t read = FCompressedStream->Read(out, want);
    FPosition = FCompressedStream->Position() - FStartPosition;
    return read;
  }
  FCurrentHeader = static_cast<int32_t>(FPosition / FBlockSize);
  int32_t done = 0;
  while (FPosition < FUncompressedSize && done < want) {
    if (FCurrentHeader >= FHeaders.ItemCount)
      throw EDVEException(10090, u"Cannot read from stream. ReadSize = %d", {0});
    const TDVEMemoryBlock plain = ReadBlock(FCurrentHeader);
    const int64_t offset = FPosition - static_cast<int64_t>(FCurrentHeader) * FBlockSize;
    int64_t n = FHeaders.Items[FCurrentHeader].UncompressedSize - offset;
    n = std::min<int64_t>(n, want - done);
    n = std::min<int64_t>(n, FUncompressedSize - FPosition);
    // A damaged header may claim a block shorter or longer than the block
    // size; the position then lies outside the block that was read.
    if (offset < 0) n = 0;
    if (n <= 0) throw EDVEException(10090, u"Cannot read from stream. ReadSize = %d", {n});
    std::memcpy(out + done, plain.data() + offset, static_cast<size_t>(n));
    FPosition += n;
    done += static_cast<int32_t>(n);
    if (done < want) ++FCurrentHeader;
  }
  return done;
}

int32_t TDVECompressedBLOBStream::Write(const void* buffer, int32_t count) {
  if (count <= 0 || FPosition < 0) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  platform::TStream& base = *FCompressedStream;
  if (!Compressed()) {
    base.Seek(FStartPosition + FPosition, platform::soBeginning);
    const int32_t written = base.Write(in, count);
    FPosition = base.Position() - FStartPosition;
    FUncompressedSize = std::max(FUncompressedSize, FPosition);
    FCompressedSize = FUncompressedSize;
    UpdateDescriptor();
    return written;
  }
  if (FPosition < FUncompressedSize) return 0;
  if (FPosition > FUncompressedSize) {
    const int64_t target = FPosition;
    Extend(target);
    FPosition = target;
    if (FPosition != FUncompressedSize) {
      throw EDVEException(10091, kDVEStreamPositionErrorText, {target, FPosition, FUncompressedSize});
    }
    if (FUncompressedSize != target) {
      throw EDVEException(10092, u"Invalid stream size = %d. Should be = %d", {FUncompressedSize, target});
    }
  }
  int64_t done = 0;
  // The last block, when partly filled, is completed and written in place.
  if (FHeaders.ItemCount > 0 && FPosition % FBlockSize > 0) {
    FCurrentHeader = static_cast<int32_t>(FHeaders.ItemCount - 1);
    const TDVEMemoryBlock old = ReadBlock(FCurrentHeader);
    const int64_t have = FHeaders.Items[FCurrentHeader].UncompressedSize;
    const int64_t take = std::min<int64_t>(FBlockSize - have, count);
    if (take > 0) {
      TDVEMemoryBlock joined(have + take);
      std::memcpy(joined.data(), old.data(), static_cast<size_t>(have));
      std::memcpy(joined.data() + have, in, static_cast<size_t>(take));
      WriteBlock(FCurrentHeader, joined.data(), static_cast<int32_t>(have + take));
      done = take;
    }
  }
  if (done < count) {
    const int64_t last = FHeaders.ItemCount - 1;
    const int64_t next =
        last >= 0 ? FHeaders.Positions[last] + FHeaders.Items[last].OffsetToNextHeader : FStartPosition;
    SeekBase(next, 10102);
    while (done < count) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(FBlockSize, count - done));
      FHeaders.AppendItem(TDVECompressedStreamBlockHeader{}, base.Position());
      FCurrentHeader = static_cast<int32_t>(FHeaders.ItemCount - 1);
      {
        platform::TOnFailure onFailure([&] { FHeaders.SetSize(FHeaders.ItemCount - 1); });
        WriteBlock(FCurrentHeader, in + done, n);
      }
      done += n;
    }
  }
  FUncompressedSize += count;
  FPosition += count;
  UpdateDescriptor();
  return count;
}

int64_t TDVECompressedBLOBStream::Seek(int64_t offset, platform::TSeekOrigin origin) {
  const int64_t position = DVESeekPosition(FPosition, FUncompressedSize, offset, origin);
  if (!Compressed()) {
    FCompressedStream->Seek(FStartPosition + position, platform::soBeginning);
    FPosition = FCompressedStream->Position() - FStartPosition;
    return FPosition;
  }
  if (position <= 0) {
    FPosition = 0;
    FCurrentHeader = 0;
  } else {
    FPosition = position;
    FCurrentHeader = FHeaders.ItemCount > 0
                         ? static_cast<int32_t>(std::min<int64_t>(position / FBlockSize, FHeaders.ItemCount - 1))
                         : 0;
  }
  return FPosition;
}

void TDVECompressedBLOBStream::SetSize(int64_t newSize) {
  if (newSize < 0) newSize = 0;
  if (Compressed()) {
    if (newSize > FUncompressedSize) {
      Extend(newSize);
    } else if (newSize < FUncompressedSize) {
      Truncate(newSize);
    }
  } else {
    FCompressedStream->SetSize(FStartPosition + newSize);
    FCompressedSize = newSize;
  }
  FUncompressedSize = newSize;
  UpdateDescriptor();
  if (FPosition > FUncompressedSize) FPosition = FUncompressedSize;
}

void TDVECompressedBLOBStream::Extend(int64_t newSize) {
  const int64_t extension = newSize - FUncompressedSize;
  if (extension <= 0) {
    throw EDVEException(10098, u"Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d",
                        {newSize, FUncompressedSize, extension});
  }
  const int64_t keep = FPosition;
  FPosition = FUncompressedSize;
  TDVEMemoryBlock zeros(std::min<int64_t>(FBlockSize, extension), true);
  for (int64_t left = extension; left > 0;) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(FBlockSize, left));
    const int64_t at = FPosition;
    const int32_t written = Write(zeros.data(), n);
    if (written != n) throw EDVEException(10097, kDVEStreamWriteErrorText, {at, FUncompressedSize, n, written});
    left -= n;
  }
  FPosition = keep;
}

void TDVECompressedBLOBStream::Truncate(int64_t newSize) {
  const int64_t tail = newSize % FBlockSize;
  const int64_t kept = newSize / FBlockSize + (tail > 0 ? 1 : 0);
  TDVECompressedStreamBlockHeader header;
  TDVEMemoryBlock packed;
  if (tail > 0) {
    const TDVEMemoryBlock plain = ReadBlock(kept - 1);
    const int32_t have = FHeaders.Items[kept - 1].UncompressedSize;
    packed = CompressBlock(plain.data(), static_cast<int32_t>(std::min<int64_t>(tail, have)), header);
  }
  FHeaders.SetSize(kept);
  FBLOBDescriptor.NumBlocks = kept;
  if (tail > 0) {
    platform::TStream& base = *FCompressedStream;
    const int64_t at = FHeaders.Positions[kept - 1];
    base.SetSize(at);
    if (base.Size() != at) throw EDVEException(10093, u"Invalid stream size = %d. Should be = %d", {base.Size(), at});
    SeekBase(at, 10094);
    uint8_t bytes[blockheader::kSize];
    DVEStoreBlockHeader(header, bytes);
    if (base.Write(bytes, blockheader::kSize) != blockheader::kSize) {
      throw EDVEException(10095, u"Error writing to stream");
    }
    if (base.Write(packed.data(), header.CompressedSize) != header.CompressedSize) {
      throw EDVEException(10096, u"Error writing to stream");
    }
    FHeaders.Items[kept - 1] = header;
  }
  FCompressedSize = 0;
  for (int64_t i = 0; i < FHeaders.ItemCount; ++i) FCompressedSize += FHeaders.Items[i].CompressedSize;
  FCurrentHeader = 0;
}

double TDVECompressedBLOBStream::CompressionRate() {
  if (Compressed() && FUncompressedSize > 0) {
    FCompressionRate = (1.0 - static_cast<double>(FCompressedSize) / static_cast<double>(FUncompressedSize)) * 100;
  } else {
    FCompressionRate = 0;
  }
  return FCompressionRate;
}

int64_t TDVECompressedBLOBStream::CompressedSize() {
  return FCompressedStream->Size();
}

}  // namespace dve

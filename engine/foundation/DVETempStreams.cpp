/*
 * Holds temporary data in memory or in a temporary file that is deleted with its stream. The file
 * form works through one cached block: Read and Write copy to and from it, LoadBlock replaces it,
 * and the last block written stays pending until Flush. While a block is pending the file may be
 * shorter than FSize, so it must be flushed before the cache moves on or the file is resized.
 * Encrypted streams keep plain bytes in the cache and encrypt each block on its way out. The
 * second stream type forwards to a memory stream until SetSize exceeds its limit, then to the file
 * form.
 */
#include "engine/foundation/DVETempStreams.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "platform/os/Files.h"

namespace dve {
namespace {

constexpr int64_t kBlock = kDVETempFileBlockSize;

}  // namespace

// ---- TDVETempFileStream ---------------------------------------------------

TDVETempFileStream::TDeleter::~TDeleter() {
  if (!Name.empty()) platform::DeleteFile(DVEWideFileNameToSystem(Name));
}

TDVETempFileStream::TDVETempFileStream(TDVEStream* source) {
  const int handle = DVECreateTemporaryFile(FFileName);
  // Set as soon as the file exists, so that a failure later in construction still deletes it.
  FDeleter.Name = FFileName;
  FFileStream = std::make_unique<TDVEFileStream>(handle, FFileName);
  FBlockSize = kDVETempFileBlockSize;
  FCachedBlock = TDVEMemoryBlock(kBlock, true);
  // Sampled once, so all blocks of this stream are treated alike even if the engine's setting
  // changes later.
  FEncrypted = DVEIsEncryptionInUse();
  if (FEncrypted) {
    FTempBlock = TDVEMemoryBlock(kBlock, true);
    FCryptoInfo.KeyInfo.KeySize = kDVEMaxCryptoKeySize;
    DVEFillRandomBuffer(FCryptoInfo.KeyInfo.Key, kDVEMaxCryptoKeySize);
    FCryptoInfo.CryptoAlgorithm = craBlowfish;
    FCryptoInfo.CryptoMode = acmCTS;
    FCryptoInfo.UseInitVector = false;
  }
  if (source != nullptr) {
    source->SaveToStream(*this);
    // SaveToStream has put this stream back at 0, so the source's position is taken over
    // separately.
    Seek(source->Position(), platform::soBeginning);
  }
}

// A pending block is not written, as the file is about to go. It is closed here because FDeleter,
// destroyed after this body, deletes it.
TDVETempFileStream::~TDVETempFileStream() {
  FFileStream.reset();
  if (FEncrypted || DVEIsEncryptionInUse()) {
    if (FCachedBlock) std::memset(FCachedBlock.data(), 0, kBlock);
  }
  if (FTempBlock) std::memset(FTempBlock.data(), 0, kBlock);
}

// FCachedBlockNo stays -1 until the load has succeeded, so a failed read cannot leave a
// half-filled block looking valid. A block at or beyond FSize becomes zeros with FCachedBytes 0.
void TDVETempFileStream::LoadBlock(int64_t blockNo) {
  // The block marked for writing is always the cached one: write it first.
  Flush();
  const int64_t start = blockNo * kBlock;
  std::memset(FCachedBlock.data(), 0, kBlock);
  FCachedBlockNo = -1;
  FCachedBytes = 0;
  if (start < FSize) {
    const auto length = static_cast<int32_t>(std::min(kBlock, FSize - start));
    const int64_t at = FFileStream->Seek(start, platform::soBeginning);
    const int32_t read = at == start ? FFileStream->Read(FCachedBlock.data(), length) : 0;
    if (read != length) throw EDVEException(11697, kDVEStreamReadErrorText, {FPosition, FSize, length, read});
    if (FEncrypted) DVEDecryptBuffer(FCryptoInfo, FCachedBlock.data(), length);
    FCachedBytes = length;
  }
  FCachedBlockNo = blockNo;
}

// An encrypted block has to be decrypted at the length it was encrypted with, so whoever changes
// that length must write the block again.
void TDVETempFileStream::WriteBlock() {
  if (FCachedBlockNo < 0 || FCachedBytes == 0) return;
  const auto length = static_cast<int32_t>(FCachedBytes);
  const uint8_t* bytes = FCachedBlock.data();
  if (FEncrypted) {
    // The cache keeps the plain bytes.
    std::memcpy(FTempBlock.data(), bytes, static_cast<size_t>(length));
    DVEEncryptBuffer(FCryptoInfo, FTempBlock.data(), length);
    bytes = FTempBlock.data();
  }
  const int64_t start = FCachedBlockNo * kBlock;
  const int64_t at = FFileStream->Seek(start, platform::soBeginning);
  const int32_t written = at == start ? FFileStream->Write(bytes, length) : 0;
  if (written != length) throw EDVEException(11698, kDVEStreamWriteErrorText, {FPosition, FSize, length, written});
}

void TDVETempFileStream::Flush() {
  if (FWriteCacheBlockNo < 0) return;
  FWriteCacheBlockNo = -1;
  WriteBlock();
}

// A read is split at block borders: 30 bytes from offset kBlock - 10 take 10 from one block and 20
// from the next. An exception becomes a result of 0 with the position put back.
int32_t TDVETempFileStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || FPosition < 0 || FPosition >= FSize) return 0;
  const int64_t start = FPosition;
  try {
    // The pending block is written when the cache moves to another block
    // (LoadBlock), so that sequential small transfers cost one file
    // access per block.
    const int64_t end = std::min(FPosition + count, FSize);
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (FPosition < end) {
      const int64_t blockNo = FPosition / kBlock;
      if (blockNo != FCachedBlockNo) LoadBlock(blockNo);
      const int64_t offset = FPosition % kBlock;
      const int64_t n = std::min(kBlock - offset, end - FPosition);
      std::memcpy(out + done, FCachedBlock.data() + offset, static_cast<size_t>(n));
      FPosition += n;
      done += n;
    }
    return static_cast<int32_t>(done);
  } catch (...) {
    FPosition = start;
    return 0;
  }
}

// Grows the stream first if needed, then goes block by block. From position kBlock - 10, 2 *
// kBlock bytes go as 10, kBlock and kBlock - 10: the outer pieces load uncached blocks to keep
// their other bytes, the middle one does not. Only the last block stays pending.
int32_t TDVETempFileStream::Write(const void* buffer, int32_t count) {
  if (count <= 0 || FPosition < 0 || FPosition > INT64_MAX - count) return 0;
  const int64_t start = FPosition;
  try {
    const int64_t end = FPosition + count;
    if (end > FSize) SetSize(end);
    const auto* in = static_cast<const uint8_t*>(buffer);
    int64_t done = 0;
    bool first = true;
    while (done < count) {
      const int64_t blockNo = FPosition / kBlock;
      const int64_t offset = FPosition % kBlock;
      const int64_t n = std::min(kBlock - offset, count - done);
      const bool last = done + n == count;
      if (blockNo != FCachedBlockNo) {
        if (first || last) {
          LoadBlock(blockNo);
        } else {
          // Wholly overwritten: nothing to load.
          Flush();
          FCachedBlockNo = blockNo;
          FCachedBytes = 0;
        }
      }
      std::memcpy(FCachedBlock.data() + offset, in + done, static_cast<size_t>(n));
      FCachedBytes = std::max(FCachedBytes, offset + n);
      FPosition += n;
      done += n;
      if (last) {
        FWriteCacheBlockNo = blockNo;
      } else {
        if (FWriteCacheBlockNo == blockNo) FWriteCacheBlockNo = -1;
        WriteBlock();
      }
      first = false;
    }
    if (FPosition > FSize) FSize = FPosition;
    return count;
  } catch (...) {
    // The cached block may be half changed, so it is dropped and the next access loads it from the
    // file.
    FWriteCacheBlockNo = -1;
    FCachedBlockNo = -1;
    FPosition = start;
    return 0;
  }
}

int64_t TDVETempFileStream::Seek(int64_t offset, platform::TSeekOrigin origin) {
  FPosition = DVESeekPosition(FPosition, FSize, offset, origin);
  return FPosition;
}

void TDVETempFileStream::SetSize(int64_t newSize) {
  if (newSize < 0) newSize = 0;
  if (newSize == FSize) return;
  // Growing inside the cached last block needs no file access: the cache
  // holds zeros past its valid end, and the block is marked to be written
  // at its new length. Appending in small pieces thus costs one write per
  // block.
  const int64_t lastBlock = FSize > 0 ? (FSize - 1) / kBlock : 0;
  // From kBlock + 5 to kBlock + 20, both ends lie in block 1, so FCachedBytes just becomes 20.
  // Subtracting 1 before dividing keeps a size of exactly kBlock in block 0.
  if (newSize > FSize && FCachedBlockNo == lastBlock && (newSize - 1) / kBlock == lastBlock) {
    FCachedBytes = newSize - lastBlock * kBlock;
    FWriteCacheBlockNo = lastBlock;
    FSize = newSize;
    return;
  }
  Flush();
  // Work from fresh loads.
  FCachedBlockNo = -1;
  if (!FEncrypted) {
    FFileStream->SetSize(newSize);
    FSize = FFileStream->Size();
  } else if (newSize < FSize) {
    // A cut inside a block changes its length, so it is loaded at the old length and encrypted
    // again at the new one. For 2 * kBlock + 7, block 2 is rewritten with 7 bytes; a multiple of
    // kBlock needs no rewrite.
    const int64_t tail = newSize % kBlock;
    if (tail > 0) {
      LoadBlock(newSize / kBlock);
      FCachedBytes = tail;
      WriteBlock();
    }
    FFileStream->SetSize(newSize);
    FSize = newSize;
    // The cache still holds bytes past the tail, where later growth counts on zeros.
    FCachedBlockNo = -1;
  } else {
    // Every block from the old last one up to the new end is written at
    // full length, each encrypted on its own; the new last block is
    // written at its own length when next flushed.
    const int64_t first = FSize > 0 ? (FSize - 1) / kBlock : 0;
    const int64_t last = (newSize - 1) / kBlock;
    // From kBlock + 100 to 3 * kBlock + 10, blocks 1 and 2 are written in full and block 3 stays
    // pending with 10 bytes. FSize keeps the old size during the loop, so LoadBlock reads just
    // what is stored.
    for (int64_t b = first; b < last; ++b) {
      LoadBlock(b);
      FCachedBytes = kBlock;
      WriteBlock();
    }
    LoadBlock(last);
    FCachedBytes = newSize - last * kBlock;
    FWriteCacheBlockNo = last;
    FSize = newSize;
  }
  if (FPosition > FSize) FPosition = FSize;
}

// ---- TDVETemporaryStream --------------------------------------------------

TDVETemporaryStream::TDVETemporaryStream() : FMemoryStream(std::make_unique<TDVEMemoryStream>()) {
  FBlockSize = kDVETempFileBlockSize;
}

TDVETemporaryStream::~TDVETemporaryStream() = default;

TDVEStream& TDVETemporaryStream::Inner() const {
  if (FInMemory) return *FMemoryStream;
  return *FFileStream;
}

int32_t TDVETemporaryStream::Read(void* buffer, int32_t count) {
  return Inner().Read(buffer, count);
}

int32_t TDVETemporaryStream::Write(const void* buffer, int32_t count) {
  return Inner().Write(buffer, count);
}

int64_t TDVETemporaryStream::Seek(int64_t offset, platform::TSeekOrigin origin) {
  return Inner().Seek(offset, origin);
}

// A size equal to the limit stays in memory. The file stream copies content and position before
// the memory stream is released, so if creating it throws, the data is still in memory and in use.
// Shrinking later does not move it back.
void TDVETemporaryStream::SetSize(int64_t newSize) {
  if (FInMemory && newSize > FMemoryLimit) {
    auto file = std::make_unique<TDVETempFileStream>(FMemoryStream.get());
    FFileName = file->FileName();
    FFileStream = std::move(file);
    FMemoryStream.reset();
    FInMemory = false;
  }
  TDVEStream& inner = Inner();
  inner.SetSize(newSize);
  if (inner.Position() > inner.Size()) inner.Seek(0, platform::soEnd);
}

}  // namespace dve

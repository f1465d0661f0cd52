#include "engine/storage/DVEBLOBValues.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVEBLOBValueFormat.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVERecordBuffer.h"
#include "platform/rtl/ByteOrder.h"

using platform::GetI32, platform::GetI64, platform::PutI32, platform::PutI64;

namespace dve {

namespace {

constexpr int32_t kChunk = 1 << 20;

}  // namespace

// ---- TDVEBLOBValueStream ----

TDVEBLOBValueStream::TDVEBLOBValueStream(const TDVEBLOBDescriptor& descriptor, const uint8_t* compressedBytes,
                                         int64_t compressedSize, bool toCreate, int32_t fieldNo,
                                         TDVEBLOBOpenMode openMode)
    : FBase(std::make_unique<TDVETemporaryStream>()), FFieldNo(fieldNo), FOpenMode(openMode) {
  if (!toCreate) {
    for (int64_t done = 0; done < compressedSize;) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(kChunk, compressedSize - done));
      FBase->WriteBuffer(compressedBytes + done, n);
      done += n;
    }
  }
  FBase->SetPosition(0);
  FCompressed = std::make_unique<TDVECompressedBLOBStream>(*FBase, descriptor, toCreate, false);
}

TDVEBLOBValueStream::~TDVEBLOBValueStream() {
  // The compressed stream works on the base stream: it goes first.
  FCompressed.reset();
}

int32_t TDVEBLOBValueStream::Read(void* buffer, int32_t count) {
  return FCompressed->Read(buffer, count);
}

int32_t TDVEBLOBValueStream::Write(const void* buffer, int32_t count) {
  const int32_t written = FCompressed->Write(buffer, count);
  if (written > 0) FModified = true;
  return written;
}

int64_t TDVEBLOBValueStream::Seek(int64_t offset, platform::TSeekOrigin origin) {
  return FCompressed->Seek(offset, origin);
}

void TDVEBLOBValueStream::SetSize(int64_t newSize) {
  FCompressed->SetSize(newSize);
  FModified = true;
}

int64_t TDVEBLOBValueStream::GetSize() {
  return FCompressed->Size();
}

// ---- Record buffer operations ----

TDVEBLOBDescriptor DVENewBLOBDescriptor(const TDVEFieldDef& fieldDef) {
  TDVEBLOBDescriptor descriptor;
  descriptor.BlockSize = fieldDef.BLOBBlockSize;
  descriptor.CompressionAlgorithm = fieldDef.BLOBCompressionAlgorithm;
  descriptor.CompressionMode = fieldDef.BLOBCompressionMode;
  return descriptor;
}

std::unique_ptr<TDVEBLOBValueStream> DVECreateBLOBValueStream(const TDVEFieldDef& fieldDef, int32_t fieldNo,
                                                              const uint8_t* recordBuffer, TDVEBLOBOpenMode openMode,
                                                              TDVEBLOBValueTable& values) {
  if (fieldDef.BLOBBlockSize == 0) throw EDVEException(10420, u"Stream block size = 0 is not allowed");
  TDVEBLOBDescriptor descriptor = DVENewBLOBDescriptor(fieldDef);
  if (openMode == bomWrite || !recordBuffer || DVEIsFieldNull(recordBuffer, fieldNo))
    return std::make_unique<TDVEBLOBValueStream>(descriptor, nullptr, 0, true, fieldNo, openMode);
  const TDVEMemoryBlock* block = values.Find(DVEGetBLOBHandle(recordBuffer, fieldDef));
  if (!block || block->size() < blobvalue::kHeaderSize) throw EDVEException(10112, u"Nil pointer occured");
  descriptor.NumBlocks = GetI32(block->data() + blobvalue::kNumBlocksOffset);
  descriptor.UncompressedSize = GetI64(block->data() + blobvalue::kUncompressedSizeOffset);
  return std::make_unique<TDVEBLOBValueStream>(descriptor, block->data() + blobvalue::kHeaderSize,
                                               block->size() - blobvalue::kHeaderSize, false, fieldNo, openMode);
}

void DVEWriteBLOBStreamToRecordBuffer(const TDVEFieldDef& fieldDef, int32_t fieldNo, TDVEStream& blobStream,
                                      uint8_t* recordBuffer, TDVEBLOBValueTable& values,
                                      const std::function<void()>& clearTemporaryValue) {
  auto* valueStream = dynamic_cast<TDVEBLOBValueStream*>(&blobStream);
  TDVECompressedBLOBStream* compressed =
      valueStream ? &valueStream->CompressedStream() : dynamic_cast<TDVECompressedBLOBStream*>(&blobStream);
  if (!compressed) throw EDVEException(10109, u"Error - invalid BLOB stream. FieldNo = %d", {fieldNo});
  if (!blobStream.Modified()) return;
  const bool holdsTemporary = !DVEIsFieldNull(recordBuffer, fieldNo) && IsBLOBModified(recordBuffer, fieldDef);
  if (holdsTemporary) clearTemporaryValue();
  if (compressed->Size() == 0) {
    DVESetBLOBHandle(recordBuffer, fieldDef, 0);
    DVESetFieldNull(recordBuffer, fieldNo, true);
    return;
  }
  const int64_t numBlocks = compressed->BLOBDescriptor().NumBlocks;
  if (numBlocks < 0 || numBlocks > INT32_MAX)
    throw EDVEException(10122, u"Error - too many BLOB blocks. FieldNo = %d, NumBlocks = %d", {fieldNo, numBlocks});
  platform::TStream& base = compressed->CompressedStream();
  const int64_t size = base.Size();
  TDVEMemoryBlock block(blobvalue::kHeaderSize + size);
  PutI32(block.data() + blobvalue::kNumBlocksOffset, static_cast<int32_t>(numBlocks));
  PutI64(block.data() + blobvalue::kUncompressedSizeOffset, compressed->Size());
  base.SetPosition(0);
  int64_t read = 0;
  while (read < size) {
    const auto want = static_cast<int32_t>(std::min<int64_t>(kChunk, size - read));
    const int32_t got = base.Read(block.data() + blobvalue::kHeaderSize + read, want);
    if (got <= 0) break;
    read += got;
  }
  if (read < size) {
    if (DVEIsEncryptionInUse()) std::memset(block.data(), 0, static_cast<size_t>(block.size()));
    block.Free();
    throw EDVEException(10117,
                        u"Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {0, size, size, read});
  }
  DVESetBLOBHandle(recordBuffer, fieldDef, values.Add(std::move(block)));
  SetBLOBModified(true, recordBuffer, fieldDef);
  DVESetFieldNull(recordBuffer, fieldNo, false);
}

void DVEClearBLOBValue(const TDVEFieldDef& fieldDef, int32_t fieldNo, uint8_t* recordBuffer, TDVEBLOBValueTable& values,
                       bool storedValuesToo) {
  if (DVEIsFieldNull(recordBuffer, fieldNo)) return;
  if (storedValuesToo || IsBLOBModified(recordBuffer, fieldDef)) {
    TDVEMemoryBlock block = values.Take(DVEGetBLOBHandle(recordBuffer, fieldDef));
    if (!block) throw EDVEException(10118, u"Nil pointer occured");
    if (DVEIsEncryptionInUse()) std::memset(block.data(), 0, static_cast<size_t>(block.size()));
    block.Free();
    DVESetBLOBHandle(recordBuffer, fieldDef, 0);
  }
  DVESetFieldNull(recordBuffer, fieldNo, true);
}

}  // namespace dve

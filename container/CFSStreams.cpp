/*
 * Gives container files a stream interface in three layers. TCFSUserFileStream turns stream calls
 * into calls on a container file handle. TCFSAdvancedFileStream sits on it and keeps compressed
 * data as separately packed blocks behind a stream header; a file without that header passes
 * straight through. Open reads the block headers into memory, Read unpacks blocks through
 * LoadBlock, and Write and SetSize repack the touched blocks and update list and file together.
 * TCFSFileStream wraps this for callers and can rebuild the file with another compression level or
 * password.
 */
#include "container/CFSStreams.h"

#include <algorithm>
#include <cstring>

#include "container/CFSDisk.h"
#include "container/CFSLayout.h"
#include "container/CFSUtil.h"
#include "platform/rtl/ByteOrder.h"

namespace cfs {

namespace L = layout;

namespace {

constexpr int32_t kUserCopyChunk = 1048576;
constexpr int32_t kDefaultBlockSize = 1048576;

void EncodeBlockHeader(const TCFSHeader& h, uint8_t* out) {
  platform::PutU32(out, h.packedSize);
  platform::PutU32(out + 4, h.trueSize);
  platform::PutU32(out + 8, h.Crc32);
  platform::PutU32(out + 12, h.nextHeaderNo);
}

TCFSHeader DecodeBlockHeader(const uint8_t* in) {
  TCFSHeader h;
  h.packedSize = platform::GetU32(in);
  h.trueSize = platform::GetU32(in + 4);
  h.Crc32 = platform::GetU32(in + 8);
  h.nextHeaderNo = platform::GetU32(in + 12);
  return h;
}

[[noreturn]] void BlocksDamaged() {
  CFSRaise("TCFSAdvancedFileStream.Create - block headers are damaged.");
}

// Copies a whole stream in chunks, reporting progress in percent after each.
template <class Report>
void CopyChunks(platform::TStream& from, platform::TStream& to, int64_t size, int32_t chunk, Report report) {
  CopyInChunks(from, to, size, chunk,
               [&](int64_t done) { report(static_cast<double>(done) / static_cast<double>(size) * 100.0); });
}

// The frame of the streams' SaveToStream and LoadFromStream: both positions
// are kept (after a load, self's is cut to its new size) and copy() runs
// between progress 0 and 100.
template <class Report, class Copy>
void SaveFrame(platform::TStream& self, platform::TStream& stream, Report report, Copy copy) {
  // Both positions are noted before the copy. The target ends up where it stood, not behind the
  // copied data, so a caller that appends more must move it first.
  const int64_t keep = self.Position();
  const int64_t streamKeep = stream.Position();
  self.SetPosition(0);
  report(0);
  copy();
  self.SetPosition(keep);
  stream.SetPosition(streamKeep);
  report(100);
}

template <class Report, class Copy>
void LoadFrame(platform::TStream& self, platform::TStream& stream, Report report, Copy copy) {
  const int64_t keep = self.Position();
  const int64_t streamKeep = stream.Position();
  stream.SetPosition(0);
  self.SetSize(0);
  self.SetPosition(0);
  report(0);
  copy();
  self.SetPosition(std::min(keep, self.Size()));
  stream.SetPosition(streamKeep);
  report(100);
}

}  // namespace

// ---------------------------------------------------------------- headers

void TCFSFileStreamHeader::Encode(uint8_t* out) const {
  std::memset(out, 0, L::kStreamHeaderSize);
  std::memcpy(out, L::kStreamSignature, 4);
  platform::PutI32(out + L::kShBlockSize, BlockSize);
  platform::PutU32(out + L::kShCrc32, Crc32);
  platform::PutI32(out + L::kShNumBlocks, NumBlocks);
  platform::PutF32(out + L::kShVersion, version);
  out[L::kShCompressionLevel] = compressionLevel;
  out[L::kShCrcMode] = CrcMode;
  out[L::kShEncMethod] = EncMethod;
  platform::PutI32(out + L::kShCustomHeaderSize, CustomHeaderSize);
}

bool TCFSFileStreamHeader::Decode(const uint8_t* in) {
  if (std::memcmp(in, L::kStreamSignature, 4) != 0) return false;
  BlockSize = platform::GetI32(in + L::kShBlockSize);
  Crc32 = platform::GetU32(in + L::kShCrc32);
  NumBlocks = platform::GetI32(in + L::kShNumBlocks);
  version = platform::GetF32(in + L::kShVersion);
  compressionLevel = in[L::kShCompressionLevel];
  CrcMode = in[L::kShCrcMode];
  EncMethod = in[L::kShEncMethod];
  CustomHeaderSize = platform::GetI32(in + L::kShCustomHeaderSize);
  return true;
}

int32_t TCFSHeadersArray::FindPosition(int64_t pos) const {
  // Finds the last header at or before pos, so Positions must ascend. With positions 100, 400 and
  // 900, pos 450 gives 1; a pos before the first header and an empty list both give 0.
  const auto it = std::upper_bound(Positions.begin(), Positions.end(), pos);
  return it == Positions.begin() ? 0 : static_cast<int32_t>(it - Positions.begin()) - 1;
}

// ---------------------------------------------------------------- user stream

TCFSUserFileStream::TCFSUserFileStream(TContainerFileSystem* cfs, const std::string& fileName, uint16_t mode,
                                       const std::string& password, const std::string& question,
                                       const std::string& answer)
    : FCFSHandle(cfs), FFileName(fileName) {
  if (!cfs) CFSRaise("TCFSUserFileStream.Create - Container file system = nil!");
  FHandle = cfs->FileOpen(fileName, mode, password, question, answer);
  if (FHandle < 0) CFSRaise("TCFSUserFileStream.Create - unable to open file " + CFSQuoted(fileName));
}

TCFSUserFileStream::~TCFSUserFileStream() {
  FCFSHandle->FileClose(FHandle);
}

int32_t TCFSUserFileStream::Read(void* buffer, int32_t count) {
  return FCFSHandle->FileRead(FHandle, buffer, count);
}

int32_t TCFSUserFileStream::Write(const void* buffer, int32_t count) {
  return FCFSHandle->FileWrite(FHandle, buffer, count);
}

int64_t TCFSUserFileStream::Seek(int64_t offset, platform::TSeekOrigin origin) {
  return FCFSHandle->FileSeek(FHandle, offset, origin);
}

void TCFSUserFileStream::SetSize(int64_t newSize) {
  const int64_t r = FCFSHandle->FileSetSize(FHandle, newSize);
  // A size that could not be set is reported, not passed over.
  if (r != newSize) CFSRaise("TCFSUserFileStream.SetSize - can not set size, error = " + std::to_string(r));
}

int64_t TCFSUserFileStream::GetSize() {
  return FCFSHandle->FileGetSize(FHandle);
}

void TCFSUserFileStream::SaveToStream(platform::TStream& stream) {
  const auto report = [&](double p) { Report(p); };
  SaveFrame(*this, stream, report, [&] { CopyChunks(*this, stream, Size(), kUserCopyChunk, report); });
}

void TCFSUserFileStream::LoadFromStream(platform::TStream& stream) {
  const auto report = [&](double p) { Report(p); };
  LoadFrame(*this, stream, report, [&] { CopyChunks(stream, *this, stream.Size(), kUserCopyChunk, report); });
}

void TCFSUserFileStream::SaveToFile(const std::string& fileName) {
  SaveToStream(*DiskCreateStream(fileName));
}

void TCFSUserFileStream::LoadFromFile(const std::string& fileName) {
  LoadFromStream(*DiskReadStream(fileName));
}

// ---------------------------------------------------------------- advanced stream

TCFSAdvancedFileStream::TCFSAdvancedFileStream(TContainerFileSystem* cfs, const std::string& fileName, uint16_t mode,
                                               const std::string& password, const std::string& question,
                                               const std::string& answer, TCFSCompressionLevel compressLevel)
    : TCFSAdvancedFileStream(cfs, fileName, mode, password, question, answer, compressLevel, mode == kModeCreate,
                             false) {}

// createLayout writes a new layout even into a file opened in another mode, and exactLevel makes
// cfsNone mean no compression; otherwise cfsNone stands for the container's default level. Rewrite
// needs both, as it creates the file itself and then opens it in mode 2.
TCFSAdvancedFileStream::TCFSAdvancedFileStream(TContainerFileSystem* cfs, const std::string& fileName, uint16_t mode,
                                               const std::string& password, const std::string& question,
                                               const std::string& answer, TCFSCompressionLevel compressLevel,
                                               bool createLayout, bool exactLevel)
    : FFileName(fileName), FCFSHandle(cfs) {
  if (!cfs) CFSRaise("TCFSAdvancedFileStream.Create - ContainerFileSystem = nil.");
  FIsCFSRelativeOffsets = cfs->IsCFSRelativeOffsets();
  try {
    FFile = std::make_unique<TCFSUserFileStream>(cfs, fileName, mode, password, question, answer);
  } catch (const platform::Exception&) {
    CFSRaise("TCFSAdvancedFileStream.Create - error creating user file stream, fileName = " + CFSQuoted(fileName) +
             ".");
  }
  FCompressionLevel = compressLevel == cfsNone && !exactLevel ? cfs->DefaultCompressionLevel() : compressLevel;
  Open(createLayout);
}

TCFSAdvancedFileStream::~TCFSAdvancedFileStream() = default;

void TCFSAdvancedFileStream::WriteStreamHeader() {
  uint8_t h[L::kStreamHeaderSize];
  FHeader.Encode(h);
  FFile->SetPosition(0);
  if (FFile->Write(h, L::kStreamHeaderSize) < L::kStreamHeaderSize)
    CFSRaise("TCFSAdvancedFileStream.Create - error writing to data stream. May be data stream in read only mode.");
}

// Decides between plain and compressed by the stored signature, not by the requested level, which
// counts when a layout is created. For a compressed file it leaves headers with one entry for each
// block, FTrueSize as the total of their true sizes and FBlockSize as stored.
void TCFSAdvancedFileStream::Open(bool create) {
  FBlockSize = kDefaultBlockSize;
  FTrueSize = FFile->Size();
  FCurrentPos = 0;
  headers.SetSize(0);
  if (create) {
    if (FCompressionLevel == cfsNone) {
      RecalcSizes();
      return;
    }
    FHeader = TCFSFileStreamHeader{};
    FHeader.BlockSize = BlockSizeForLevel(FCompressionLevel);
    FHeader.compressionLevel = FCompressionLevel;
    WriteStreamHeader();
    // Cuts off what the file held before, then goes on to the reading below, so a new layout
    // passes the same checks as an existing one.
    FFile->SetSize(L::kStreamHeaderSize);
  }
  const int64_t stored = FFile->Size();
  uint8_t h[L::kStreamHeaderSize];
  FFile->SetPosition(0);
  if (stored < L::kStreamHeaderSize || FFile->Read(h, L::kStreamHeaderSize) != L::kStreamHeaderSize ||
      !FHeader.Decode(h)) {
    FTrueSize = stored;
    FCompressionLevel = cfsNone;
    FFile->SetPosition(0);
    RecalcSizes();
    return;
  }
  // The stored headers are input: every size and position is checked, so
  // that a damaged file cannot make a read run past its data or loop.
  if (FHeader.BlockSize <= 0 || FHeader.BlockSize > kMaxUnpackedBlockSize || FHeader.NumBlocks < 0 ||
      FHeader.CustomHeaderSize < 0 || FHeader.CustomHeaderSize > stored - L::kStreamHeaderSize)
    BlocksDamaged();
  FCompressionLevel = static_cast<TCFSCompressionLevel>(FHeader.compressionLevel);
  FTrueSize = 0;
  FPackedSize = 0;
  int64_t pos = L::kStreamHeaderSize + FHeader.CustomHeaderSize;
  for (int32_t b = 0; b < FHeader.NumBlocks; ++b) {
    // There is no room for another block header: the blocks read so far are kept, and the stored
    // count is lowered to match them.
    if (stored - pos < L::kBlockHeaderSize) {
      FFile->SetSize(pos);
      FHeader.NumBlocks = b;
      WriteStreamHeader();
      break;
    }
    uint8_t bh[L::kBlockHeaderSize];
    FFile->SetPosition(pos);
    FFile->ReadBuffer(bh, L::kBlockHeaderSize);
    const TCFSHeader block = DecodeBlockHeader(bh);
    // A block must lie wholly in the file, hold 1 to BlockSize bytes, and follow a full block. The
    // last rule is what lets Read and Write find a block by dividing the position by the block
    // size.
    if (static_cast<int64_t>(block.packedSize) > stored - pos - L::kBlockHeaderSize ||
        block.trueSize > static_cast<uint32_t>(FHeader.BlockSize) || block.trueSize == 0 ||
        (b > 0 && headers.Items.back().trueSize != static_cast<uint32_t>(FHeader.BlockSize)))
      BlocksDamaged();
    FTrueSize += block.trueSize;
    FPackedSize += block.packedSize;
    headers.AppendItem(block, pos);
    const int64_t next = FIsCFSRelativeOffsets ? pos + block.nextHeaderNo : static_cast<int64_t>(block.nextHeaderNo);
    // The next header may not begin before this block ends, so pos grows with each step and blocks
    // cannot overlap. A gap is allowed, because Write leaves one when a block packs smaller than
    // before.
    if (b + 1 < FHeader.NumBlocks && next < pos + L::kBlockHeaderSize + block.packedSize) BlocksDamaged();
    pos = next;
  }
  FBlockSize = FHeader.BlockSize;
  FCurrentPos = 0;
  FCurrentHeader = 0;
  RecalcSizes();
}

void TCFSAdvancedFileStream::RecalcSizes() {
  if (FCompressionLevel == cfsNone) {
    FPackedSize = FTrueSize;
    FCompressionRate = 0;
    FBlockSize = kDefaultBlockSize;
    return;
  }
  FPackedSize = 0;
  for (const TCFSHeader& h : headers.Items) FPackedSize += h.packedSize;
  if (FTrueSize > 0) {
    // The share saved, in percent: 250 packed bytes for 1000 give (1 - 0.25) * 100 = 75. It is
    // negative when packing made the data larger. The branch keeps an empty file from dividing by
    // 0.
    FCompressionRate = (1.0 - static_cast<double>(FPackedSize) / static_cast<double>(FTrueSize)) * 100.0;
  } else {
    FPackedSize = 0;
    FCompressionRate = 0;
  }
}

double TCFSAdvancedFileStream::GetCompressionRate() {
  RecalcSizes();
  return FCompressionRate;
}

int64_t TCFSAdvancedFileStream::GetSize() {
  return Compressed() ? FTrueSize : FFile->Size();
}

// Returns a reference to the one cached block, valid until the next LoadBlock; Write therefore
// copies the data before changing it. A repeated request for the same block reads nothing. The
// index must be below the header count.
const std::vector<uint8_t>& TCFSAdvancedFileStream::LoadBlock(int32_t i) {
  if (i == FCachedBlock) return FCachedData;
  // Nothing is cached while the block is read: a failure leaves no stale
  // block behind.
  FCachedBlock = -1;
  std::vector<uint8_t>& out = FCachedData;
  const TCFSHeader& h = headers.Items[static_cast<size_t>(i)];
  std::vector<uint8_t> packed(h.packedSize);
  FFile->SetPosition(headers.Positions[static_cast<size_t>(i)] + L::kBlockHeaderSize);
  const int32_t got = FFile->Read(packed.data(), static_cast<int32_t>(h.packedSize));
  if (got != static_cast<int32_t>(h.packedSize))
    CFSRaise("TCFSAdvancedFileStream.LoadBlock - block read error. rSize = " + std::to_string(got) +
             ", pSize = " + std::to_string(h.packedSize));
  auto trueSize = static_cast<int32_t>(h.trueSize);
  if (!DecompressBuffer(packed.data(), static_cast<int32_t>(h.packedSize), out, FCompressionLevel, trueSize))
    CFSRaise("TCFSAdvancedFileStream.LoadBlock - decompression error.");
  if (trueSize != static_cast<int32_t>(h.trueSize))
    CFSRaise("TCFSAdvancedFileStream.LoadBlock - decompression error, invalid size.");
  if (CalcCRC(out.data(), h.trueSize, kCrcTypeCRC16) != h.Crc32)
    CFSRaise("TCFSAdvancedFileStream.LoadBlock - decompression crc error.");
  FCachedBlock = i;
  return out;
}

// Fills in the true size and the check value of the unpacked bytes, then packs them. nextHeaderNo
// is left to the caller, which knows where the block will lie and uses header.packedSize after
// this call.
void TCFSAdvancedFileStream::PrepareBufferForWriting(const uint8_t* data, int32_t trueSize, TCFSHeader& header,
                                                     std::vector<uint8_t>& packed) {
  header.trueSize = static_cast<uint32_t>(trueSize);
  header.Crc32 = CalcCRC(data, static_cast<uint32_t>(trueSize), kCrcTypeCRC16);
  if (!CompressBuffer(data, trueSize, packed, FCompressionLevel, header))
    CFSRaise("TCFSAdvancedFileStream.PrepareBufferForWriting - compression error in PrepareBuffer.");
}

int32_t TCFSAdvancedFileStream::Read(void* buffer, int32_t count) {
  if (!Compressed()) return FFile->Read(buffer, count);
  Report(0);
  if (count <= 0 || FCurrentPos >= FTrueSize) return 0;
  int32_t block = static_cast<int32_t>(FCurrentPos / FBlockSize);
  const int32_t blocksLeft = std::max(1, headers.ItemCount() - block);
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (FCurrentPos < FTrueSize && done < count) {
    const std::vector<uint8_t>& data = LoadBlock(block);
    const int64_t offset = FCurrentPos % FBlockSize;
    // Bounded by the block, the request and the end of the data. With blocks of 1000, reading 1000
    // bytes at 2500 takes 500 from offset 500 of block 2, then 500 from the start of block 3.
    const int64_t n = std::min({static_cast<int64_t>(data.size()) - offset, count - done, FTrueSize - FCurrentPos});
    if (n <= 0) break;
    std::memcpy(out + done, data.data() + offset, static_cast<size_t>(n));
    done += n;
    FCurrentPos += n;
    if (done < count) ++block;
    FProgress += 100.0 / blocksLeft;
    Report(std::min(FProgress, 100.0));
  }
  FProgress = 0;
  Report(100);
  return static_cast<int32_t>(done);
}

// Works in two passes: the first unpacks, changes and repacks the touched blocks in memory and
// settles their headers, the second writes them. A block that outgrows its old packed size pushes
// the following blocks along, so these are repacked and rewritten too.
int32_t TCFSAdvancedFileStream::Write(const void* buffer, int32_t count) {
  if (!Compressed()) return FFile->Write(buffer, count);
  if (count <= 0) return 0;
  if (FCurrentPos > FTrueSize) {
    // The position lies beyond the end: SetSize first fills the gap with zeros by calling Write
    // from the old end, and the position is then put back.
    const int64_t keep = FCurrentPos;
    SetSize(keep);
    FCurrentPos = keep;
    if (FCurrentPos != keep) return 0;
  }
  FCachedBlock = -1;
  const int64_t start = FCurrentPos;
  const auto first = static_cast<int32_t>(start / FBlockSize);
  // With blocks of 1000, 2000 bytes at 1500 touch blocks 1 to 3, as 3499 / 1000 is 3. The - 1
  // keeps a write that ends on a boundary out of the next block.
  const auto last = static_cast<int32_t>((start + count - 1) / FBlockSize);
  const int32_t oldCount = headers.ItemCount();
  bool relayout = false;
  if (last >= oldCount) {
    headers.SetSize(last + 1);
    relayout = true;
  }
  // The first block of an empty file has no predecessor to take its position from, so it is placed
  // behind the stream header and the custom header.
  if (first == 0) headers.Positions[0] = L::kStreamHeaderSize + FHeader.CustomHeaderSize;
  FTrueSize = std::max(FTrueSize, start + count);
  FCurrentPos = start + count;
  const int32_t blocks = headers.ItemCount();
  const auto* in = static_cast<const uint8_t*>(buffer);

  struct Rewritten {
    int32_t block;
    std::vector<uint8_t> packed;
  };
  // Nothing is written until the loop is done, because a grown block written at once could
  // overwrite a later one that has still to be loaded from its old place. The packed blocks are
  // held in memory meanwhile.
  std::vector<Rewritten> rewritten;
  std::vector<uint8_t> data;
  for (int32_t b = first; b <= last || (relayout && b < blocks); ++b) {
    if (b < oldCount) {
      data = LoadBlock(b);
      // Filled up to a whole block with zeros, so that the new bytes can be copied in at their
      // offset and a short last block becomes full when others now follow it.
      data.resize(static_cast<size_t>(FBlockSize), 0);
    } else {
      data.assign(static_cast<size_t>(FBlockSize), 0);
    }
    if (b <= last) {
      const int64_t blockStart = static_cast<int64_t>(b) * FBlockSize;
      const int64_t from = std::max(start, blockStart);
      const int64_t to = std::min(start + count, blockStart + FBlockSize);
      std::memcpy(data.data() + (from - blockStart), in + (from - start), static_cast<size_t>(to - from));
    }
    int32_t trueSize = FBlockSize;
    // Only the last block may be short: a total of 2500 with blocks of 1000 leaves 500 in it,
    // while 3000 gives a remainder of 0 and so a full block.
    if (b == blocks - 1 && FTrueSize % FBlockSize != 0) trueSize = static_cast<int32_t>(FTrueSize % FBlockSize);
    TCFSHeader header;
    Rewritten r{b, {}};
    PrepareBufferForWriting(data.data(), trueSize, header, r.packed);
    TCFSHeader& slot = headers.Items[static_cast<size_t>(b)];
    // Once set, the loop goes on to the last block. Otherwise a block that did not grow stays in
    // place, and one with others behind it keeps its nextHeaderNo, which can leave unused bytes
    // before the next header.
    if (b >= oldCount || header.packedSize > slot.packedSize) relayout = true;
    header.nextHeaderNo = slot.nextHeaderNo;
    if (FIsCFSRelativeOffsets) {
      if (relayout) {
        // With relative offsets the distance to the next header is this header plus the packed
        // data. The block's own position follows from the one before, which is already settled,
        // and may change now because its old data has been loaded.
        header.nextHeaderNo = header.packedSize + L::kBlockHeaderSize;
        if (b > 0)
          headers.Positions[static_cast<size_t>(b)] =
              headers.Positions[static_cast<size_t>(b) - 1] + headers.Items[static_cast<size_t>(b) - 1].nextHeaderNo;
      }
    } else if (b == blocks - 1 || relayout) {
      // With absolute offsets the previous header's nextHeaderNo is this block's own position, so
      // a block at 5000 with 300 packed bytes points to 5300 plus the header size.
      const int64_t base =
          b == 0 ? headers.Positions[0] : static_cast<int64_t>(headers.Items[static_cast<size_t>(b) - 1].nextHeaderNo);
      header.nextHeaderNo = static_cast<uint32_t>(base + header.packedSize + L::kBlockHeaderSize);
    }
    slot = header;
    rewritten.push_back(std::move(r));
  }
  // Put off until the loop is over, because LoadBlock needs the old positions while blocks are
  // still being loaded.
  if (!FIsCFSRelativeOffsets && relayout)
    for (int32_t b = 1; b < blocks; ++b)
      headers.Positions[static_cast<size_t>(b)] = headers.Items[static_cast<size_t>(b) - 1].nextHeaderNo;
  for (const Rewritten& r : rewritten) {
    uint8_t bh[L::kBlockHeaderSize];
    EncodeBlockHeader(headers.Items[static_cast<size_t>(r.block)], bh);
    FFile->SetPosition(headers.Positions[static_cast<size_t>(r.block)]);
    FFile->WriteBuffer(bh, L::kBlockHeaderSize);
    FFile->WriteBuffer(r.packed.data(), static_cast<int32_t>(r.packed.size()));
  }
  // The blocks loaded above are stale now.
  FCachedBlock = -1;
  FHeader.NumBlocks = blocks;
  WriteStreamHeader();
  RecalcSizes();
  return count;
}

int64_t TCFSAdvancedFileStream::Seek(int64_t offset, platform::TSeekOrigin origin) {
  if (!Compressed()) return FFile->Seek(offset, origin);
  int64_t target = FCurrentPos;
  if (origin == platform::soBeginning) target = offset;
  if (origin == platform::soCurrent) target = FCurrentPos + offset;
  if (origin == platform::soEnd) target = FTrueSize + offset;
  if (target <= 0) {
    FCurrentPos = 0;
    FCurrentHeader = 0;
  } else {
    // A position past the end is allowed: Read returns 0 there and Write fills the gap.
    // FCurrentHeader is held to the last existing block.
    FCurrentPos = target;
    FCurrentHeader = std::min(static_cast<int32_t>(target / FBlockSize), std::max(headers.ItemCount() - 1, 0));
  }
  return FCurrentPos;
}

void TCFSAdvancedFileStream::SetSize(int64_t newSize) {
  if (!Compressed()) {
    FFile->SetSize(newSize);
    return;
  }
  if (newSize < 0) CFSRaise("TCFSAdvancedFileStream.SetSize - NewSize < 0.");
  if (newSize == FTrueSize) return;
  FCachedBlock = -1;
  if (newSize > FTrueSize) {
    const int64_t extend = newSize - FTrueSize;
    const bool quiet = FNoProgress;
    FNoProgress = true;
    // Growing goes through Write with zeros, starting exactly at the end, so Write does not call
    // back into SetSize. The position is left at the new size.
    FCurrentPos = FTrueSize;
    std::vector<uint8_t> zeros(static_cast<size_t>(std::min<int64_t>(extend, FBlockSize)), 0);
    int64_t written = 0;
    while (written < extend) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(extend - written, FBlockSize));
      const int32_t w = Write(zeros.data(), n);
      written += w;
      if (w < n) break;
    }
    FNoProgress = quiet;
    if (written < extend)
      CFSRaise("TCFSAdvancedFileStream.SetSize - error extending file. NewSize = " + std::to_string(newSize) +
               ", extSize = " + std::to_string(written));
    return;
  }
  // Cut to 2300 with blocks of 1000, k is 2 and r is 300: blocks 0 and 1 stay and block 2 is
  // packed again with its first 300 bytes, so 3 are kept. Cut to 2000, r is 0 and 2 blocks are
  // kept.
  const auto k = static_cast<int32_t>(newSize / FBlockSize);
  const auto r = static_cast<int32_t>(newSize % FBlockSize);
  std::vector<uint8_t> packed;
  TCFSHeader header;
  if (r > 0) {
    // Done while the list and the file still hold the old block. The cache is dropped afterwards,
    // since it has the block at its old length.
    PrepareBufferForWriting(LoadBlock(k).data(), r, header, packed);
    FCachedBlock = -1;
  }
  const int32_t kept = r > 0 ? k + 1 : k;
  headers.SetSize(kept);
  FHeader.NumBlocks = kept;
  WriteStreamHeader();
  if (r > 0) {
    const int64_t at = headers.Positions[static_cast<size_t>(k)];
    FFile->SetSize(at);
    header.nextHeaderNo =
        static_cast<uint32_t>((FIsCFSRelativeOffsets ? 0 : at) + header.packedSize + L::kBlockHeaderSize);
    headers.Items[static_cast<size_t>(k)] = header;
    uint8_t bh[L::kBlockHeaderSize];
    EncodeBlockHeader(header, bh);
    FFile->SetPosition(at);
    FFile->WriteBuffer(bh, L::kBlockHeaderSize);
    FFile->WriteBuffer(packed.data(), static_cast<int32_t>(packed.size()));
  }
  FTrueSize = newSize;
  if (FCurrentPos > newSize) FCurrentPos = newSize;
  RecalcSizes();
}

// Once the copy has reported, the stream's own reads and writes stay quiet.
void TCFSAdvancedFileStream::SaveToStream(platform::TStream& stream) {
  const auto report = [&](double p) { Report(p); };
  SaveFrame(*this, stream, report, [&] {
    const bool quiet = FNoProgress;
    // Chunks of FBlockSize from position 0 line up with the blocks, so one read needs one block.
    // The caller's progress setting is put back for the report alone and silenced again for the
    // next chunk.
    CopyChunks(*this, stream, Size(), FBlockSize, [&](double p) {
      FNoProgress = quiet;
      Report(p);
      FNoProgress = true;
    });
    FNoProgress = quiet;
  });
}

void TCFSAdvancedFileStream::LoadFromStream(platform::TStream& stream) {
  const auto report = [&](double p) { Report(p); };
  LoadFrame(*this, stream, report, [&] {
    const bool quiet = FNoProgress;
    FNoProgress = true;
    CopyChunks(stream, *this, stream.Size(), FBlockSize, [&](double p) {
      FNoProgress = quiet;
      Report(p);
      FNoProgress = true;
    });
    FNoProgress = quiet;
  });
}

void TCFSAdvancedFileStream::SaveToFile(const std::string& fileName) {
  SaveToStream(*DiskCreateStream(fileName));
}

void TCFSAdvancedFileStream::LoadFromFile(const std::string& fileName) {
  LoadFromStream(*DiskReadStream(fileName));
}

// ---------------------------------------------------------------- file stream

TCFSFileStream::TCFSFileStream(TContainerFileSystem* cfs, const std::string& fileName, uint16_t mode,
                               const std::string& password, const std::string& question, const std::string& answer,
                               TCFSCompressionLevel compressLevel)
    : FMode(mode), FFileName(fileName), FPassword(password) {
  cStream = std::make_unique<TCFSAdvancedFileStream>(cfs, fileName, mode, password, question, answer, compressLevel);
  // The low two bits of the mode hold the access right, 0 being read only. Create mode is tested
  // apart, as it is writable whatever its bits are.
  bReadOnly = mode != kModeCreate && (mode & 3) == 0;
}

TCFSFileStream::~TCFSFileStream() = default;

int32_t TCFSFileStream::Read(void* buffer, int32_t count) {
  PassProgress();
  return cStream->Read(buffer, count);
}

int32_t TCFSFileStream::Write(const void* buffer, int32_t count) {
  if (bReadOnly) CFSRaise("TCFSFileStream.Write - file is in read only mode.");
  PassProgress();
  return cStream->Write(buffer, count);
}

int64_t TCFSFileStream::Seek(int64_t offset, platform::TSeekOrigin origin) {
  return cStream->Seek(offset, origin);
}

void TCFSFileStream::SetSize(int64_t newSize) {
  if (bReadOnly) CFSRaise("TCFSFileStream.SetSize - file is in read only mode.");
  cStream->SetSize(newSize);
}

int64_t TCFSFileStream::GetSize() {
  return cStream->Size();
}

void TCFSFileStream::SaveToStream(platform::TStream& stream) {
  PassProgress();
  cStream->SaveToStream(stream);
}

void TCFSFileStream::LoadFromStream(platform::TStream& stream) {
  if (bReadOnly) CFSRaise("TCFSFileStream.LoadFromStream - file is in read only mode.");
  PassProgress();
  cStream->LoadFromStream(stream);
}

void TCFSFileStream::SaveToFile(const std::string& fileName) {
  PassProgress();
  cStream->SaveToFile(fileName);
}

void TCFSFileStream::LoadFromFile(const std::string& fileName) {
  PassProgress();
  cStream->LoadFromFile(fileName);
}

// Renames the file to .bak, creates it anew and copies the data across, unpacking and packing on
// the way. The backup is deleted in the last step, so a failure during the copy leaves the old
// content under the .bak name. The reopened stream starts at position 0, not where the caller
// stood.
void TCFSFileStream::Rewrite(TCFSCompressionLevel level, const std::string& newPassword, const std::string& question,
                             const std::string& answer, bool keepPasswordHeader) {
  TContainerFileSystem* cfs = cStream->CFSHandle();
  cStream.reset();
  const int32_t attr = cfs->FileGetAttr(FFileName);
  TPasswordHeaderBytes header{};
  if (!cfs->GetPasswordHeader(FFileName, header))
    CFSRaise(
        "TCFSFileStream.SetCompressionLevel - can not retreive password header. Probably file does not "
        "exists.File name = " +
        CFSQuoted(FFileName));
  const std::string bak = FFileName + ".bak";
  if (cfs->FileExists(bak) || !cfs->RenameFile(FFileName, bak))
    CFSRaise("TCFSFileStream - can not rename file " + CFSQuoted(FFileName) + " to " + CFSQuoted(bak));
  {
    TCFSAdvancedFileStream copy(cfs, bak, 0, FPassword, "", "", cfsNone);
    // Made empty first, so that the stored layout is written under the key
    // of the header the file keeps.
    if (cfs->FileCreate(FFileName, newPassword, question, answer) < 0)
      CFSRaise("TCFSFileStream - can not create file " + CFSQuoted(FFileName));
    if (keepPasswordHeader) cfs->SetPasswordHeader(FFileName, header);
    cfs->FileSetAttr(FFileName, attr);
    TCFSAdvancedFileStream fresh(cfs, FFileName, 2, newPassword, "", "", level, true, true);
    fresh.LoadFromStream(copy);
  }
  // Both streams of the copy are closed by now. newPassword may refer to FPassword itself, as it
  // does from SetCompressionLevel, and the assignment then changes nothing.
  FPassword = newPassword;
  // Opening in create mode again would empty the file just filled, so mode 2 takes its place.
  cStream = std::make_unique<TCFSAdvancedFileStream>(cfs, FFileName, FMode == kModeCreate ? 2 : FMode, FPassword, "",
                                                     "", level);
  cfs->DeleteFile(bak);
}

void TCFSFileStream::SetCompressionLevel(TCFSCompressionLevel level) {
  if (level == CompressionLevel() || FMode == 0) return;
  // The password stays the same, so the old password header is put back over the one that
  // FileCreate made; the empty question and answer therefore do not replace the stored ones.
  Rewrite(level, FPassword, "", "", true);
}

void TCFSFileStream::ChangeEncryption(const std::string& newPassword, const std::string& newQuestion,
                                      const std::string& newAnswer) {
  if (FMode == 0) return;
  // Here the header made by FileCreate stays, because it belongs to the new password, question and
  // answer.
  Rewrite(CompressionLevel(), newPassword, newQuestion, newAnswer, false);
}

}  // namespace cfs

/*
 * Copies bytes between streams block by block, and keeps a stream's bytes either in one memory
 * block or in a system file. The copies work through the general stream operations, so they serve
 * derived streams too, and they turn a short read or write into an exception. The memory stream
 * tracks a capacity apart from its size, and its Write grows the stream through SetSize before
 * storing bytes. The file stream owns its handle and reports a failed transfer as 0 bytes, leaving
 * it to the caller to compare counts.
 */
#include "engine/foundation/DVEStreams.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

// Puts a stream back where it was when the scope ends, also on failure.
class TPositionKeeper {
 public:
  explicit TPositionKeeper(platform::TStream& stream) : LStream(stream), FPosition(stream.Position()) {}
  ~TPositionKeeper() {
    DVECleanUpInDestructor([&] { LStream.Seek(FPosition, platform::soBeginning); });
  }
  TPositionKeeper(const TPositionKeeper&) = delete;
  TPositionKeeper& operator=(const TPositionKeeper&) = delete;

 private:
  platform::TStream& LStream;
  int64_t FPosition;
};

void Wipe(TDVEMemoryBlock& block, int64_t bytes) {
  if (block && bytes > 0) std::memset(block.data(), 0, static_cast<size_t>(bytes));
}

}  // namespace

// ---- TDVEStream -----------------------------------------------------------

TDVEStream::TDVEStream() : FThreadSync(std::make_unique<TDVEReadWriteThreadSyncBySingleCriticalSection>(this)) {}

TDVEStream::~TDVEStream() = default;

void TDVEStream::Lock() {
  FThreadSync->Lock(true);
}

void TDVEStream::Unlock() {
  FThreadSync->Unlock();
}

// FAbort goes to the handler by reference, and the copy loops test it before their next block.
// Without a handler a copy runs to its end.
void TDVEStream::DoProgress(double percentDone) {
  if (FOnProgress) FOnProgress(this, percentDone, FAbort);
}

// Rewinds this stream and copies until the size taken at the start is reached. With the default
// block size, 250000 bytes go as 102400, 102400 and 45200, reporting 40.96, 81.92 and 100 percent.
void TDVEStream::SaveToStream(platform::TStream& stream) {
  if (FBlockSize <= 0) throw EDVEException(10418, u"Stream block size = 0 is not allowed");
  {
    TPositionKeeper keepThis(*this);
    TPositionKeeper keepOther(stream);
    Seek(0, platform::soBeginning);
    // Cleared before the first report, so a handler can already stop the copy at 0 percent, before
    // any byte moves.
    FAbort = false;
    DoProgress(0);
    const int64_t size = Size();
    // No bigger than the copy can fill: a block size read from a file may be
    // far larger than the data.
    const int64_t chunk = std::clamp<int64_t>(size, 1, FBlockSize);
    TDVEMemoryBlock buffer(chunk);
    int64_t copied = 0;
    while (!FAbort && copied < size) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(chunk, size - copied));
      const int64_t readAt = Position();
      const int32_t read = Read(buffer.data(), n);
      if (read != n) throw EDVEException(10146, kDVEStreamReadErrorText, {readAt, Size(), n, read});
      const int64_t writeAt = stream.Position();
      const int32_t written = stream.Write(buffer.data(), n);
      if (written != n) throw EDVEException(10147, kDVEStreamWriteErrorText, {writeAt, stream.Size(), n, written});
      copied += n;
      DoProgress(static_cast<double>(copied) / static_cast<double>(size) * 100);
    }
  }
  // Sent after the inner scope has closed, so the handler sees both streams back at their old
  // positions.
  if (!FAbort) DoProgress(100);
}

void TDVEStream::LoadFromStream(platform::TStream& stream) {
  LoadFromStreamWithPosition(stream, 0, stream.Size());
}

// This stream is emptied before the first read, so its old content is gone even when the copy
// fails or is aborted. Its old position is put back at the end and may lie beyond shorter new
// content.
void TDVEStream::LoadFromStreamWithPosition(platform::TStream& stream, int64_t fromPosition, int64_t streamSize) {
  if (FBlockSize <= 0) throw EDVEException(10419, u"Stream block size = 0 is not allowed");
  {
    TPositionKeeper keepThis(*this);
    TPositionKeeper keepOther(stream);
    stream.Seek(fromPosition, platform::soBeginning);
    SetSize(0);
    Seek(0, platform::soBeginning);
    FAbort = false;
    DoProgress(0);
    const int64_t end = fromPosition + streamSize;
    const int64_t whole = stream.Size();
    const int64_t chunk = std::clamp<int64_t>(streamSize, 1, FBlockSize);
    TDVEMemoryBlock buffer(chunk);
    for (int64_t at = stream.Position(); !FAbort && at < end; at = stream.Position()) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(chunk, end - at));
      const int32_t read = stream.Read(buffer.data(), n);
      if (read != n) throw EDVEException(10148, kDVEStreamReadErrorText, {at, stream.Size(), n, read});
      const int64_t writeAt = Position();
      const int32_t written = Write(buffer.data(), n);
      if (written != n) throw EDVEException(10149, kDVEStreamWriteErrorText, {writeAt, Size(), n, written});
      // Measured against the whole source, not the part loaded: 100 bytes from position 100 of a
      // 400-byte stream report 50 percent, then the closing 100.
      DoProgress(whole > 0 ? static_cast<double>(stream.Position()) / static_cast<double>(whole) * 100 : 100);
    }
  }
  if (!FAbort) DoProgress(100);
}

void TDVEStream::LoadFromFile(const std::string& fileName) {
  TDVEFileStream file(fileName, platform::fmOpenRead | platform::fmShareDenyWrite);
  LoadFromStream(file);
}

void TDVEStream::SaveToFile(const std::string& fileName) {
  TDVEFileStream file(fileName, platform::fmCreate);
  SaveToStream(file);
}

void TDVEStream::Reset() {
  SetSize(0);
  Seek(0, platform::soBeginning);
}

// ---- TDVEMemoryStream -----------------------------------------------------

TDVEMemoryStream::TDVEMemoryStream() = default;

TDVEMemoryStream::TDVEMemoryStream(TDVEMemoryBlock buffer, int64_t bufferSize) : FBuffer(std::move(buffer)) {
  if (FBuffer) {
    FBufferSize = bufferSize < 0 ? FBuffer.size() : std::min(bufferSize, FBuffer.size());
    FSize = FBufferSize;
  }
}

TDVEMemoryStream::~TDVEMemoryStream() {
  DVECleanUpInDestructor([&] { ReleaseBlock(); });
}

// The step by which the capacity grows, and also the slack that must build up before SetSize gives
// memory back. A capacity of 4 grows by 1020 to reach 1024.
int64_t TDVEMemoryStream::CurrentStep() const {
  if (FDeltaSet) return FReallocDelta;
  if (FBufferSize == 0) return 4;
  if (FBufferSize == 4) return 1020;
  return DVEChooseBlockSize(FBufferSize);
}

// Wipes the full capacity, since a shrink that kept the block can leave older bytes past FSize.
// Callers clear FBufferSize only afterwards.
void TDVEMemoryStream::ReleaseBlock() {
  if (DVEIsEncryptionInUse()) Wipe(FBuffer, FBufferSize);
  FBuffer.Free();
}

// Reallocates to newCapacity bytes, the tail beyond the old capacity
// zeroed. While encryption is in use the old block is wiped before it goes.
void TDVEMemoryStream::ResizeBlock(int64_t newCapacity) {
  if (!DVEIsEncryptionInUse()) {
    FBuffer.Resize(newCapacity, true);
    return;
  }
  // The copy and the wipe rely on FBufferSize still being the old capacity, which is why SetSize
  // updates it after this call.
  TDVEMemoryBlock fresh(newCapacity, true);
  std::memcpy(fresh.data(), FBuffer.data(), static_cast<size_t>(std::min(newCapacity, FBufferSize)));
  Wipe(FBuffer, FBufferSize);
  FBuffer = std::move(fresh);
}

// Replaces the block only when the capacity no longer suits the size; otherwise just FSize
// changes. The first block takes at least 1024 bytes, or the fixed step if one is set, and a size
// of 0 or less releases the block.
void TDVEMemoryStream::SetSize(int64_t newSize) {
  if (newSize == FSize) return;
  if (newSize <= 0) {
    ReleaseBlock();
    FBufferSize = 0;
    FFastReallocCount = 0;
    if (!FDeltaSet) FReallocDelta = 0;
    newSize = 0;
  } else if (!FBuffer) {
    int64_t capacity;
    if (FDeltaSet) {
      capacity = std::max(FReallocDelta, newSize);
    } else {
      capacity = newSize > 1024 ? newSize : 1024;
    }
    FBuffer = TDVEMemoryBlock(capacity, true);
    FBufferSize = capacity;
    FFastReallocCount = 0;
  } else if (newSize < FSize) {
    // With a fixed step of 4096 and a capacity of 8192, shrinking to 5000 leaves 3192 spare and
    // keeps the block, while shrinking to 4000 leaves 4192 and reallocates.
    if (FBufferSize - newSize >= CurrentStep()) {
      ResizeBlock(newSize);
      FBufferSize = newSize;
      FFastReallocCount = 0;
    }
  } else if (newSize > FBufferSize) {
    // Grows by a step, or by the shortfall if larger, then rounds the capacity up to a multiple of
    // 4: 1024 plus a step of 1001 gives 2025, rounded to 2028. The recorded step includes the
    // rounding.
    int64_t step = std::max(CurrentStep(), newSize - FBufferSize);
    int64_t capacity = FBufferSize + step;
    const int64_t round = (4 - capacity % 4) % 4;
    capacity += round;
    step += round;
    ResizeBlock(capacity);
    FBufferSize = capacity;
    if (!FDeltaSet) FReallocDelta = step;
    FFastReallocCount = 0;
  } else {
    ++FFastReallocCount;
  }
  FSize = newSize;
  if (FPosition > FSize) FPosition = FSize;
}

int32_t TDVEMemoryStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || FPosition < 0 || FPosition >= FSize) return 0;
  const auto n = static_cast<int32_t>(std::min<int64_t>(count, FSize - FPosition));
  std::memcpy(buffer, FBuffer.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

// Writing past the end first grows the stream over the gap: 2 bytes at position 10 of a 4-byte
// stream make its size 12. The block may move in SetSize, so its address is taken afterwards.
int32_t TDVEMemoryStream::Write(const void* buffer, int32_t count) {
  // A position so far out that its end would overflow holds nothing either.
  if (count <= 0 || FPosition < 0 || FPosition > INT64_MAX - count) return 0;
  const int64_t end = FPosition + count;
  if (end > FSize) SetSize(end);
  std::memcpy(FBuffer.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

int64_t TDVEMemoryStream::Seek(int64_t offset, platform::TSeekOrigin origin) {
  FPosition = DVESeekPosition(FPosition, FSize, offset, origin);
  return FPosition;
}

// Unlike in the constructor, a negative bufferSize gives size 0 here. The previous block is
// returned with its bytes intact, so wiping them is up to the caller.
TDVEMemoryBlock TDVEMemoryStream::SetBuffer(TDVEMemoryBlock buffer, int64_t bufferSize) {
  TDVEMemoryBlock previous = std::move(FBuffer);
  FBuffer = std::move(buffer);
  FBufferSize = FBuffer ? std::clamp<int64_t>(bufferSize, 0, FBuffer.size()) : 0;
  FSize = FBufferSize;
  FPosition = 0;
  FFastReallocCount = 0;
  if (!FDeltaSet) FReallocDelta = 0;
  return previous;
}

TDVEMemoryBlock TDVEMemoryStream::ReleaseBuffer() {
  return SetBuffer(TDVEMemoryBlock(), 0);
}

// On an empty stream, asking for 50000 makes the first write of 10 bytes allocate all 50000, so
// growth up to that size needs no further reallocation.
void TDVEMemoryStream::SetApproximateSize(int64_t newSize) {
  if (newSize > FSize && newSize > FBufferSize) {
    FReallocDelta = newSize;
    FDeltaSet = true;
  }
}

// ---- TDVEFileStream -------------------------------------------------------

TDVEFileStream::TDVEFileStream(const std::string& fileName, uint16_t mode) : FFileName(fileName), FMode(mode) {
  Open(DVEAnsiFileNameToSystem(fileName), mode, false);
}

TDVEFileStream::TDVEFileStream(const std::u16string& fileName, uint16_t mode)
    : FUnicodeFileName(fileName), FMode(mode) {
  Open(DVEWideFileNameToSystem(fileName), mode, true);
}

TDVEFileStream::TDVEFileStream(int handle, const std::u16string& fileName)
    : FHandle(handle), FUnicodeFileName(fileName), FMode(platform::fmCreate) {}

// The name member must be set before this call, as the error text is built from it. When this
// throws, FHandle is negative and nothing is left to close.
void TDVEFileStream::Open(const std::string& systemName, uint16_t mode, bool wide) {
  const std::u16string shownName = wide ? FUnicodeFileName : platform::AnsiToWide(FFileName);
  // Sharing between processes is an advisory lock: exclusive for "share
  // none", shared otherwise (deny-write readers still see each other).
  platform::TFileShare share =
      (mode & 0xF0) == platform::fmShareExclusive ? platform::TFileShare::None : platform::TFileShare::ReadWrite;
  if (mode == platform::fmCreate) {
    // fmCreate carries no sharing bits, so the test above yields a shared lock; creating by ANSI
    // name replaces it with an exclusive one.
    if (!wide) share = platform::TFileShare::None;
    FHandle = platform::FileCreateAlways(systemName, share);
    if (FHandle < 0) throw EDVEException(10104, u"Cannot create file. FileName = %s", {shownName});
    return;
  }
  const bool write = (mode & (platform::fmOpenWrite | platform::fmOpenReadWrite)) != 0;
  FHandle = platform::FileOpenExisting(systemName, write, share);
  if (FHandle < 0) {
    throw EDVEException(10105, u"Cannot open file. FileName = %s, Mode = %d", {shownName, static_cast<int32_t>(mode)});
  }
}

TDVEFileStream::~TDVEFileStream() {
  if (FHandle >= 0) platform::FileClose(FHandle);
}

int32_t TDVEFileStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const int64_t n = platform::FileRead(FHandle, buffer, count);
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

int32_t TDVEFileStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const int64_t n = platform::FileWrite(FHandle, buffer, count);
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

int64_t TDVEFileStream::Seek(int64_t offset, platform::TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case platform::soBeginning:
      break;
    case platform::soCurrent:
      base = platform::FileGetPosition(FHandle);
      break;
    case platform::soEnd:
      base = platform::FileGetSize(FHandle);
      break;
    default:
      return platform::FileGetPosition(FHandle);
  }
  // An unknown base must not be used, or the file would be positioned relative to -1.
  if (base < 0) return -1;
  // base + offset, saturated: a far offset must not wrap to a near position.
  return platform::FileSeek(FHandle, DVESeekPosition(base, base, offset, platform::soCurrent));
}

// FileSetEnd takes just the handle and cuts at the current position, so the seek to newSize must
// come first.
void TDVEFileStream::SetSize(int64_t newSize) {
  const int64_t old = Seek(0, platform::soCurrent);
  Seek(newSize, platform::soBeginning);
  if (newSize < 0 || !platform::FileSetEnd(FHandle)) {
    const uint32_t code = platform::FileLastError();
    throw platform::EOSError(u"System Error.  Code: " + platform::AnsiToWide(std::to_string(code)) + u".\r\n" +
                             platform::SystemErrorMessage(code));
  }
  if (old >= 0 && old <= newSize) Seek(old, platform::soBeginning);
}

// Works in pieces of up to 4096 bytes: a size of 10000 goes as 4096, 4096 and 1808. A short write
// is continued from where it stopped.
void TDVEFileStream::ZeroFill() {
  const int64_t size = Size();
  Seek(0, platform::soBeginning);
  uint8_t zeros[4096] = {};
  for (int64_t done = 0; done < size;) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(sizeof zeros, size - done));
    const int32_t written = Write(zeros, n);
    // A write that moves nothing ends the loop, which would otherwise never finish.
    if (written <= 0) break;
    done += written;
  }
  Seek(size, platform::soBeginning);
}

}  // namespace dve

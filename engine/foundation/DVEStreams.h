// The engine's stream family: the base with its caller-held lock, block
// size and block-wise copies with progress and abort; the memory stream on
// one block of the engine memory manager; the stream on an operating-system
// file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/foundation/DVECriticalSection.h"
#include "engine/foundation/DVEMemory.h"
#include "platform/rtl/Streams.h"

namespace dve {

// Progress of a block-wise copy: percentDone 0 to 100; a handler that sets
// abort stops the copy after the current block (no error, no final 100).
using TDVEProgressEvent = std::function<void(platform::TStream* sender, double percentDone, bool& abort)>;

inline constexpr int32_t kDVEDefaultStreamBlockSize = 102400;

class TDVEStream : public platform::TStream {
 public:
  TDVEStream();
  ~TDVEStream() override;

  // Takes the stream's sync exclusively / gives it back. The stream's own
  // operations never lock; callers that share a stream bracket with these.
  virtual void Lock();
  virtual void Unlock();

  // Copies this whole stream to stream at its current position (block
  // size 0: 10418; short read 10146; short write 10147). Both positions are
  // restored, also on failure. The copy's buffer is the block size or the
  // bytes to copy, whichever is smaller (so for the load below).
  void SaveToStream(platform::TStream& stream);
  // LoadFromStreamWithPosition from 0 over the whole of stream.
  void LoadFromStream(platform::TStream& stream);
  // Replaces this stream's content by streamSize bytes of stream from
  // fromPosition (block size 0: 10419; short read 10148; short write 10149).
  void LoadFromStreamWithPosition(platform::TStream& stream, int64_t fromPosition, int64_t streamSize);
  // ANSI (Windows-1252) file names; loading opens with read access and
  // deny-write sharing, saving creates the file.
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);
  // Size 0, position 0.
  void Reset();

  int32_t BlockSize() const { return FBlockSize; }
  void SetBlockSize(int32_t blockSize) { FBlockSize = blockSize; }
  const TDVEProgressEvent& OnProgress() const { return FOnProgress; }
  void SetOnProgress(TDVEProgressEvent handler) { FOnProgress = std::move(handler); }
  // Set by a stream's owners when its content changed.
  bool Modified() const { return FModified; }
  void SetModified(bool modified) { FModified = modified; }

 protected:
  void DoProgress(double percentDone);

  std::unique_ptr<TDVEReadWriteThreadSyncBySingleCriticalSection> FThreadSync;
  int32_t FBlockSize = kDVEDefaultStreamBlockSize;
  TDVEProgressEvent FOnProgress;
  bool FModified = false;
  bool FAbort = false;
};

// Bytes in one block of the engine memory manager, owned by the stream,
// grown in steps (1 KB steps up to 10 KB, then larger). While encryption is
// in use a block is overwritten with zeros before it is released.
class TDVEMemoryStream : public TDVEStream {
 public:
  TDVEMemoryStream();
  // Takes the block over. Size and capacity are bufferSize, or the block's
  // size as the memory manager records it when bufferSize is negative.
  explicit TDVEMemoryStream(TDVEMemoryBlock buffer, int64_t bufferSize = -1);
  ~TDVEMemoryStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  // Always returns count (0 for a count of 0 or less or a negative position).
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;

  // Uses buffer with capacity and size bufferSize from position 0; the
  // block the stream held is handed back to the caller, not released.
  TDVEMemoryBlock SetBuffer(TDVEMemoryBlock buffer, int64_t bufferSize);
  // Hands the block to the caller; the stream is empty afterwards.
  TDVEMemoryBlock ReleaseBuffer();
  // Fixes the growth step to newSize when that is above both the size and
  // the capacity.
  void SetApproximateSize(int64_t newSize);

  uint8_t* Buffer() const { return FBuffer.data(); }
  int64_t StreamSize() const { return FSize; }
  int64_t BufferSize() const { return FBufferSize; }
  int32_t FastReallocCount() const { return FFastReallocCount; }
  int64_t ReallocDelta() const { return FReallocDelta; }

 private:
  int64_t CurrentStep() const;
  void ReleaseBlock();
  void ResizeBlock(int64_t newCapacity);

  TDVEMemoryBlock FBuffer;
  int64_t FPosition = 0;
  int64_t FSize = 0;
  int64_t FBufferSize = 0;
  int32_t FFastReallocCount = 0;
  int64_t FReallocDelta = 0;
  bool FDeltaSet = false;
};

// A stream on an operating-system file. Modes are the platform's: fmCreate
// (65280) creates or replaces the file, otherwise access in bits 0-1
// (fmOpenRead, fmOpenWrite, fmOpenReadWrite) and sharing in bits 4-6.
class TDVEFileStream : public TDVEStream {
 public:
  // By ANSI name: a failure raises 10104 "Cannot create file. FileName = %s"
  // or 10105 "Cannot open file. FileName = %s, Mode = %d".
  TDVEFileStream(const std::string& fileName, uint16_t mode);
  // By UTF-16 name, with the same errors.
  TDVEFileStream(const std::u16string& fileName, uint16_t mode);
  // Takes over an open handle (read and write) of the named file.
  TDVEFileStream(int handle, const std::u16string& fileName);
  ~TDVEFileStream() override;

  // A system failure counts as 0 bytes.
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  // The new position, or -1 when the system refuses it.
  int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override;
  // Ends the file at newSize (platform::EOSError when the system refuses)
  // and returns to the old position, or stays at newSize when the old
  // position was beyond it.
  void SetSize(int64_t newSize) override;
  // Overwrites the whole file with zeros; the position ends at the size.
  void ZeroFill();

  int Handle() const { return FHandle; }
  const std::string& FileName() const { return FFileName; }
  const std::u16string& UnicodeFileName() const { return FUnicodeFileName; }
  uint16_t Mode() const { return FMode; }

 private:
  void Open(const std::string& systemName, uint16_t mode, bool wide);

  int FHandle = -1;
  std::string FFileName;
  std::u16string FUnicodeFileName;
  uint16_t FMode = 0;
  uint32_t FAttrFlags = 0;
};

}  // namespace dve

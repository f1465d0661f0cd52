// The engine's base stream copies, the memory stream's growth and the file
// stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETempStreams.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using Bytes = std::vector<uint8_t>;

// The i / 251 term stops the pattern from repeating every 256 bytes, since 7 * 256 wraps to zero.
// Byte 0 is 0 and byte 256 is 1, so data misplaced by 256 does not compare equal.
Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return b;
}

// Reads the whole stream from 0 and then puts the position back, so a test can look at the content
// between two position checks without changing their outcome.
Bytes Contents(platform::TStream& s) {
  const int64_t keep = s.Position();
  Bytes b(static_cast<size_t>(s.Size()));
  s.SetPosition(0);
  // An empty vector may return a null data(), so an empty stream is never asked to read.
  if (!b.empty()) {
    EXPECT_EQ(s.Read(b.data(), static_cast<int32_t>(b.size())), static_cast<int32_t>(b.size()));
  }
  s.SetPosition(keep);
  return b;
}

struct TProgressLog {
  std::vector<double> reports;
  int abortAt = -1;  // index of the report that asks to stop
  TDVEProgressEvent Handler() {
    // The handler captures this, so the log must stay alive and in place for as long as a stream
    // may still report to it.
    return [this](platform::TStream*, double percent, bool& abort) {
      reports.push_back(percent);
      // The report is stored first, so size() - 1 is its own index. The default of -1 matches no
      // index and never asks to stop.
      if (static_cast<int>(reports.size()) - 1 == abortAt) abort = true;
    };
  }
};

TEST(EngineStream, SaveToStreamCopiesBlocksReportsProgressAndRestoresPositions) {
  TDVEMemoryStream source;
  const Bytes data = Pattern(250);
  source.Write(data.data(), 250);
  source.SetPosition(17);
  // 250 bytes in blocks of 100 are copied as 100, 100 and 50. That gives the reports 40, 80 and
  // 100, between an opening 0 and a closing 100.
  source.SetBlockSize(100);
  TProgressLog log;
  source.SetOnProgress(log.Handler());
  platform::TMemoryStream target;
  // Leaves the target at position 2, so the copy must land behind "ab" instead of replacing it.
  target.Write("ab", 2);
  source.SaveToStream(target);
  Bytes expected = {'a', 'b'};
  expected.insert(expected.end(), data.begin(), data.end());
  EXPECT_EQ(target.Bytes(), expected);
  // The copy starts at byte 0 of the source whatever its position is, and 17 is restored
  // afterwards. The target likewise goes back to 2, where the copy began, not to its end.
  EXPECT_EQ(source.Position(), 17);
  EXPECT_EQ(target.Position(), 2);
  EXPECT_EQ(log.reports, (std::vector<double>{0, 40, 80, 100, 100}));

  // An empty stream: 0, then 100.
  TDVEMemoryStream empty;
  TProgressLog emptyLog;
  empty.SetOnProgress(emptyLog.Handler());
  empty.SaveToStream(target);
  EXPECT_EQ(emptyLog.reports, (std::vector<double>{0, 100}));

  // Abort at the first report: nothing copied, no 100, positions kept.
  platform::TMemoryStream untouched;
  TProgressLog abortLog;
  abortLog.abortAt = 0;
  source.SetOnProgress(abortLog.Handler());
  source.SaveToStream(untouched);
  EXPECT_EQ(untouched.Size(), 0);
  EXPECT_EQ(abortLog.reports, (std::vector<double>{0}));
  // Abort after the first block keeps that block.
  TProgressLog afterFirst;
  afterFirst.abortAt = 1;
  source.SetOnProgress(afterFirst.Handler());
  // The stream is still empty after the first abort, so a size of 100 is exactly the one block
  // copied before report 1 asked to stop.
  source.SaveToStream(untouched);
  EXPECT_EQ(untouched.Size(), 100);
  EXPECT_EQ(afterFirst.reports, (std::vector<double>{0, 40}));

  // The setter takes zero without complaint. The error comes when a copy starts, with one code for
  // saving and another for loading.
  source.SetBlockSize(0);
  EXPECT_DVE_ERROR(source.SaveToStream(target), 10418, "Stream block size = 0 is not allowed - Native error: 10418");
  EXPECT_DVE_ERROR(source.LoadFromStream(target), 10419);
}

TEST(EngineStream, LoadFromStreamWithPositionReplacesContent) {
  platform::TMemoryStream source;
  const Bytes data = Pattern(300);
  source.Write(data.data(), 300);
  source.SetPosition(5);
  TDVEMemoryStream target;
  target.Write("old content", 11);
  target.SetPosition(3);
  // The block size and the progress handler are those of the stream that loads, not of the source.
  target.SetBlockSize(64);
  TProgressLog log;
  target.SetOnProgress(log.Handler());
  target.LoadFromStreamWithPosition(source, 100, 150);
  EXPECT_EQ(Contents(target), Bytes(data.begin() + 100, data.begin() + 250));
  // The old position survives the replacement of the content because 3 still lies inside the 150
  // new bytes.
  EXPECT_EQ(target.Position(), 3);
  EXPECT_EQ(source.Position(), 5);
  EXPECT_EQ(log.reports.front(), 0);
  EXPECT_EQ(log.reports.back(), 100);
  // Progress is the place reached in the source against its full size: (100 + 64) / 300, about
  // 54.7. Measured against the 150 bytes asked for, it would be 42.7. The last report is still
  // 100, although the copy stops at byte 250 of 300.
  EXPECT_DOUBLE_EQ(log.reports[1], 164.0 / 300 * 100);

  // Nothing to load: empty, position as before (0 for an empty stream).
  TDVEMemoryStream none;
  none.LoadFromStreamWithPosition(source, 10, 0);
  EXPECT_EQ(none.Size(), 0);
  EXPECT_EQ(none.Position(), 0);

  // The source ends early.
  EXPECT_DVE_ERROR(target.LoadFromStreamWithPosition(source, 280, 50), 10148,
                   "Cannot read from stream. Position = 280, Stream size = 300, Block size = 50, Bytes Read = 20 - "
                   "Native error: 10148");
  // The source position is put back even when the load raises.
  EXPECT_EQ(source.Position(), 5);
}

TEST(EngineMemoryStream, GrowsInStepsAndReleasesAtSizeZero) {
  TDVEMemoryStream s;
  EXPECT_EQ(s.BufferSize(), 0);
  const uint8_t byte = 0x5A;
  s.Write(&byte, 1);
  EXPECT_EQ(s.BufferSize(), 1024);
  for (int i = 2; i <= 1024; ++i) s.Write(&byte, 1);
  EXPECT_EQ(s.BufferSize(), 1024);
  // Writes 2 to 1024 fit the block that the first write allocated, and each one counts. The next
  // write needs a real reallocation, which sets the count back to 0.
  EXPECT_EQ(s.FastReallocCount(), 1023);
  s.Write(&byte, 1);
  EXPECT_EQ(s.BufferSize(), 2048);
  EXPECT_EQ(s.FastReallocCount(), 0);
  EXPECT_EQ(s.ReallocDelta(), 1024);
  // A large write grows by the shortfall, rounded up to a multiple of 4.
  const Bytes big = Pattern(20001);
  s.Write(big.data(), static_cast<int32_t>(big.size()));
  EXPECT_EQ(s.StreamSize(), 1025 + 20001);
  // The stream needs 1025 + 20001 = 21026 bytes and has 2048. The shortfall of 18978 rounds up to
  // 18980, and 2048 + 18980 = 21028.
  EXPECT_EQ(s.BufferSize(), 21028);
  // Shrinking keeps the block while the spare part is below the step.
  s.SetSize(21000);
  // Only 28 bytes are spare here, against a step of 1024.
  EXPECT_EQ(s.BufferSize(), 21028);
  s.SetSize(100);
  // Now 20928 bytes are spare, so the block is cut to exactly the new size. The bytes that remain
  // must survive the move.
  EXPECT_EQ(s.BufferSize(), 100);
  EXPECT_EQ(Contents(s), Bytes(100, 0x5A));

  s.SetSize(0);
  EXPECT_EQ(s.BufferSize(), 0);
  EXPECT_EQ(s.Buffer(), nullptr);
  EXPECT_EQ(s.Position(), 0);
  s.Write(&byte, 1);
  // After a release the growth starts again from the first step, as in a new stream.
  EXPECT_EQ(s.BufferSize(), 1024);
  s.SetSize(0);
  s.Write(big.data(), 5000);
  // The shortfall of 5000 is larger than the step and already a multiple of 4, so it is allocated
  // as it is.
  EXPECT_EQ(s.BufferSize(), 5000);

  // A fixed step.
  TDVEMemoryStream fixed;
  // The approximate size becomes the step itself: one byte allocates 3000, and one byte too many
  // adds another 3000.
  fixed.SetApproximateSize(3000);
  fixed.Write(&byte, 1);
  EXPECT_EQ(fixed.BufferSize(), 3000);
  fixed.SetSize(3001);
  EXPECT_EQ(fixed.BufferSize(), 6000);
}

TEST(EngineMemoryStream, ReadsSeeksAndAdoptsBlocks) {
  TDVEMemoryStream s;
  s.Write("hello", 5);
  uint8_t buf[8];
  EXPECT_EQ(s.Read(buf, 8), 0);
  s.Seek(100, platform::soBeginning);
  EXPECT_EQ(s.Read(buf, 8), 0);
  // This puts the position at 5 - 10 = -5. The seek is accepted, but reads and writes there
  // transfer nothing and return 0.
  s.Seek(-10, platform::soEnd);
  EXPECT_EQ(s.Read(buf, 8), 0);
  EXPECT_EQ(s.Write("x", 1), 0);
  s.Seek(-3, platform::soEnd);
  // The position is 2, so only three of the eight bytes asked for exist. A short read returns the
  // count and does not raise.
  EXPECT_EQ(s.Read(buf, 8), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "llo");
  // Writing past the end fills the gap.
  s.Seek(8, platform::soBeginning);
  EXPECT_EQ(s.Write("!", 1), 1);
  EXPECT_EQ(s.Size(), 9);

  TDVEMemoryBlock block(64);
  std::memcpy(block.data(), "0123456789", 10);
  // Without a count the whole block becomes content, all 64 bytes and not just the ten filled in.
  // The next constructor call passes 10 to limit it.
  TDVEMemoryStream whole(std::move(block));
  EXPECT_EQ(whole.Size(), 64);
  TDVEMemoryBlock part(64);
  std::memcpy(part.data(), "0123456789", 10);
  TDVEMemoryStream partial(std::move(part), 10);
  EXPECT_EQ(Contents(partial), Bytes({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
  // SetBuffer hands the old block back.
  TDVEMemoryBlock other(4);
  std::memcpy(other.data(), "abcd", 4);
  // Ownership goes both ways: the stream takes the new block and the caller receives the old one,
  // its bytes intact.
  TDVEMemoryBlock previous = partial.SetBuffer(std::move(other), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(previous.data()), 10), "0123456789");
  EXPECT_EQ(Contents(partial), Bytes({'a', 'b', 'c', 'd'}));
  // The caller now owns the block, and the stream is left empty.
  TDVEMemoryBlock taken = partial.ReleaseBuffer();
  EXPECT_EQ(partial.Size(), 0);
  EXPECT_EQ(taken.size(), 4);
}

// Positions are not checked, but one far out must neither wrap nor let a
// write work out an end beyond the largest position.
TEST(EngineStreams, FarPositionsSaturateAndHoldNothing) {
  TDVEMemoryStream memory;
  TDVETempFileStream file;
  for (TDVEStream* s : {static_cast<TDVEStream*>(&memory), static_cast<TDVEStream*>(&file)}) {
    ASSERT_EQ(s->Write("abc", 3), 3);
    EXPECT_EQ(s->Seek(INT64_MAX - 1, platform::soBeginning), INT64_MAX - 1);
    // The end would be INT64_MAX + 1, which does not fit, so nothing is written and the size stays
    // 3.
    EXPECT_EQ(s->Write("xy", 2), 0);
    EXPECT_EQ(s->Seek(10, platform::soCurrent), INT64_MAX);
    EXPECT_EQ(s->Seek(INT64_MIN, platform::soBeginning), INT64_MIN);
    // Going below the smallest value saturates as well. Wrapping would turn a far negative
    // position into a far positive one.
    EXPECT_EQ(s->Seek(-1, platform::soCurrent), INT64_MIN);
    uint8_t b[2];
    EXPECT_EQ(s->Read(b, 2), 0);
    EXPECT_EQ(s->Size(), 3);
  }
}

TEST(EngineMemoryStream, KeepsContentWhileEncryptionIsInUse) {
  const bool before = DVEIsEncryptionInUse();
  DVESetEncryptionInUse(true);
  TDVEMemoryStream s;
  const Bytes data = Pattern(5000);
  // Writes of 700 bytes, the last one of 100, make the block grow several times, so the content
  // has to survive repeated moves while the flag is on.
  for (size_t i = 0; i < data.size(); i += 700) {
    s.Write(data.data() + i, static_cast<int32_t>(std::min<size_t>(700, data.size() - i)));
  }
  s.SetSize(4000);
  s.SetSize(100);
  EXPECT_EQ(Contents(s), Bytes(data.begin(), data.begin() + 100));
  s.Reset();
  EXPECT_EQ(s.BufferSize(), 0);
  // The flag is global, so the earlier value is put back for the tests that follow.
  DVESetEncryptionInUse(before);
}

class EngineFileStream : public ::testing::Test {
 protected:
  void SetUp() override { DVEGetTemporaryFileName(FName); }
  void TearDown() override { platform::DeleteFile(platform::Utf16ToUtf8(FName)); }
  std::u16string FName;
};

TEST_F(EngineFileStream, CreatesWritesResizesAndZeroFills) {
  {
    // The inner scope closes this stream before the same file is loaded by name below.
    TDVEFileStream f(FName, platform::fmCreate);
    const Bytes data = Pattern(10000);
    EXPECT_EQ(f.Write(data.data(), 10000), 10000);
    EXPECT_EQ(f.Size(), 10000);
    f.SetPosition(9000);
    f.SetSize(5000);
    EXPECT_EQ(f.Size(), 5000);
    // Position 9000 lies beyond the new size, so it is pulled back to the new end. The growth to
    // 6000 further down leaves position 100 alone.
    EXPECT_EQ(f.Position(), 5000);
    f.SetPosition(100);
    f.SetSize(6000);
    EXPECT_EQ(f.Position(), 100);
    EXPECT_EQ(Contents(f), [&] {
      Bytes b(data.begin(), data.begin() + 5000);
      b.resize(6000, 0);
      return b;
    }());
    f.ZeroFill();
    // ZeroFill keeps the size and leaves the position at the end.
    EXPECT_EQ(f.Position(), 6000);
    EXPECT_EQ(Contents(f), Bytes(6000, 0));
  }
  TDVEMemoryStream m;
  m.LoadFromFile(platform::WideToAnsi(FName));
  EXPECT_EQ(m.Size(), 6000);
  // The saved file is still 6000 bytes long, so this write replaced loaded bytes: loading does not
  // leave the position at the end.
  m.Write("tail", 4);
  m.SaveToFile(platform::WideToAnsi(FName));
  TDVEFileStream again(FName, platform::fmOpenRead);
  EXPECT_EQ(again.Size(), 6000);
  // Writing through a stream opened for reading returns 0 and does not raise.
  EXPECT_EQ(again.Write("x", 1), 0);
}

// A far offset from the position or the end saturates; the system then
// refuses it or goes to the largest position, never to a wrapped one.
TEST_F(EngineFileStream, FarRelativeSeeksDoNotWrap) {
  TDVEFileStream f(FName, platform::fmCreate);
  ASSERT_EQ(f.Write("abc", 3), 3);
  for (const platform::TSeekOrigin origin : {platform::soCurrent, platform::soEnd}) {
    f.SetPosition(2);
    const int64_t forward = f.Seek(INT64_MAX, origin);
    // The bases are 2 and 3, so a plain addition would overflow. Either the largest position or a
    // refusal with -1 is accepted, as the system decides.
    EXPECT_TRUE(forward == INT64_MAX || forward == -1) << forward;
    // The forward seek may have succeeded, so the position is set again before the backward case
    // relies on it.
    f.SetPosition(2);
    EXPECT_EQ(f.Seek(INT64_MIN, origin), -1);
    EXPECT_EQ(f.Position(), 2);
  }
  EXPECT_EQ(f.Size(), 3);
}

TEST_F(EngineFileStream, MissingFileRaisesWithNameAndMode) {
  const std::u16string missing = FName + u".missing";
  // The mode is printed in decimal: fmOpenRead adds 0 and fmShareDenyWrite is 0x20, hence 32.
  EXPECT_DVE_ERROR(
      TDVEFileStream(missing, platform::fmOpenRead | platform::fmShareDenyWrite), 10105,
      "Cannot open file. FileName = " + platform::Utf16ToUtf8(missing) + ", Mode = 32 - Native error: 10105");
  // A failed creation has its own code, and its message carries no mode.
  EXPECT_DVE_ERROR(TDVEFileStream(std::string("/no/such/folder/x.dat"), platform::fmCreate), 10104,
                   "Cannot create file. FileName = /no/such/folder/x.dat - Native error: 10104");
}

}  // namespace
}  // namespace dve

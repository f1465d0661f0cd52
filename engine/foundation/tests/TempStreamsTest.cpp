// Temporary file streams (block cache, per-block encryption, file removal)
// and temporary streams that move from memory to a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVETempStreams.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using Bytes = std::vector<uint8_t>;

// A fixed seed gives the same bytes on every run, all between 32 and 95.
Bytes Pattern(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng() % 64 + 32);
  return b;
}

// Leaves the position at the end of the stream, so callers set it again before any read or write
// that depends on it.
Bytes ReadAll(platform::TStream& s) {
  Bytes b(static_cast<size_t>(s.Size()));
  s.SetPosition(0);
  if (!b.empty()) {
    EXPECT_EQ(s.Read(b.data(), static_cast<int32_t>(b.size())), static_cast<int32_t>(b.size()));
  }
  return b;
}

// Reads what is on disk through a second handle, past the stream's cache. It shares reading and
// writing because the stream still has the file open. Call Flush first when the content matters,
// or a pending block may be absent.
Bytes RawFile(const std::u16string& name) {
  const auto h = platform::FileOpenExisting(platform::Utf16ToUtf8(name), false, platform::TFileShare::ReadWrite);
  EXPECT_GE(h, 0);
  Bytes b(static_cast<size_t>(platform::FileGetSize(h)));
  if (!b.empty()) {
    EXPECT_EQ(platform::FileRead(h, b.data(), static_cast<int64_t>(b.size())), int64_t(b.size()));
  }
  platform::FileClose(h);
  return b;
}

// Sets the global encryption flag for a scope and restores it on every way out, including a failed
// ASSERT. Declare it before the streams, so that it is destroyed after them.
class EncryptionFlag {
 public:
  explicit EncryptionFlag(bool on) : FBefore(DVEIsEncryptionInUse()) { DVESetEncryptionInUse(on); }
  ~EncryptionFlag() { DVESetEncryptionInUse(FBefore); }

 private:
  bool FBefore;
};

// The parameter says whether encryption is in use, so each test runs once plain and once
// encrypted.
class TempFileStream : public ::testing::TestWithParam<bool> {};

TEST_P(TempFileStream, SmallPiecesAcrossBlocksReadBackExactly) {
  const EncryptionFlag flag(GetParam());
  const Bytes data = Pattern(100000, 1);
  std::u16string name;
  {
    TDVETempFileStream s;
    name = s.FileName();
    EXPECT_EQ(name.rfind(DVETemporaryFolder() + u"DVE", 0), 0u);
    EXPECT_TRUE(DVEFileExistsUnicode(name));
    EXPECT_EQ(s.Encrypted(), GetParam());
    EXPECT_EQ(s.BlockSize(), 32768);
    uint8_t probe[10];
    // The block size is no multiple of 100, so some writes straddle two blocks: the one at 32700
    // puts 68 bytes in the first block and 32 in the second.
    for (size_t i = 0; i < data.size(); i += 100) {
      ASSERT_EQ(s.Write(data.data() + i, 100), 100);
      // Reading another block in between must not lose the pending one.
      if (i % 7000 == 0 && i > 0) {
        const int64_t keep = s.Position();
        // Position 5 is in the first block. Once writing has moved on to a later block, this read
        // forces the cache to switch while that block still has unsaved bytes.
        s.SetPosition(5);
        ASSERT_EQ(s.Read(probe, 10), 10);
        EXPECT_EQ(Bytes(probe, probe + 10), Bytes(data.begin() + 5, data.begin() + 15));
        s.SetPosition(keep);
      }
    }
    EXPECT_EQ(s.Size(), 100000);
    EXPECT_EQ(ReadAll(s), data);
    // Past the end only the bytes up to the size come.
    s.SetPosition(99990);
    uint8_t tail[100];
    EXPECT_EQ(s.Read(tail, 100), 10);
    s.Flush();
    const Bytes raw = RawFile(name);
    EXPECT_EQ(raw.size(), data.size());
    // Encryption changes the bytes on disk but not their number, so the file length equals the
    // stream size in both modes.
    EXPECT_EQ(raw == data, !GetParam());
    // An overwrite in the middle, across a block boundary.
    s.SetPosition(32760);
    const Bytes patch(20, '#');
    // Eight bytes go to the first block and twelve to the second, so both blocks are changed only
    // in part and must keep the rest.
    EXPECT_EQ(s.Write(patch.data(), 20), 20);
    Bytes expected = data;
    std::copy(patch.begin(), patch.end(), expected.begin() + 32760);
    EXPECT_EQ(ReadAll(s), expected);
  }
  // The destructor removes the file. The name was copied out earlier because the stream is gone by
  // now.
  EXPECT_FALSE(DVEFileExistsUnicode(name));
}

TEST_P(TempFileStream, SetSizeKeepsTheBytesThatRemain) {
  const EncryptionFlag flag(GetParam());
  const Bytes data = Pattern(70000, 2);
  TDVETempFileStream s;
  s.Write(data.data(), static_cast<int32_t>(data.size()));
  // The cut falls inside the second block, 7232 bytes after its start, so that block must stay
  // readable at a shorter length.
  s.SetSize(40000);
  EXPECT_EQ(s.Size(), 40000);
  EXPECT_EQ(s.Position(), 40000);
  EXPECT_EQ(ReadAll(s), Bytes(data.begin(), data.begin() + 40000));
  s.SetSize(100000);
  EXPECT_EQ(s.Size(), 100000);
  Bytes back = ReadAll(s);
  // Only the first 40000 bytes are compared. The test sets no expectation for the content of the
  // grown part until it is written.
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 40000), Bytes(data.begin(), data.begin() + 40000));
  // The grown part is written over and reads back.
  s.SetPosition(40000);
  s.Write(data.data() + 40000, 30000);
  back = ReadAll(s);
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 70000), data);
  s.Flush();
  EXPECT_EQ(RawFile(s.FileName()).size(), 100000u);
  s.SetSize(0);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(RawFile(s.FileName()).size(), 0u);
}

TEST_P(TempFileStream, StartsFromASourceStream) {
  const EncryptionFlag flag(GetParam());
  TDVEMemoryStream source;
  const Bytes data = Pattern(50000, 3);
  source.Write(data.data(), static_cast<int32_t>(data.size()));
  source.SetPosition(1234);
  // The whole source is copied, not just the bytes from 1234 on. The new stream takes over the
  // position, and the source keeps its own.
  TDVETempFileStream s(&source);
  EXPECT_EQ(s.Position(), 1234);
  EXPECT_EQ(source.Position(), 1234);
  EXPECT_EQ(ReadAll(s), data);
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, TempFileStream, ::testing::Bool());

TEST(TemporaryStream, MovesToAFileOnlyWhenSizedBeyondItsLimit) {
  const EncryptionFlag flag(true);
  TDVETemporaryStream s;
  EXPECT_EQ(s.MemoryLimit(), 1048576);
  EXPECT_EQ(s.BlockSize(), 32768);
  s.SetMemoryLimit(4096);
  const Bytes data = Pattern(6000, 4);
  // Writes that grow it stay in memory.
  s.Write(data.data(), 3000);
  // A size equal to the limit still stays in memory.
  s.SetSize(4096);
  EXPECT_TRUE(s.InMemory());
  EXPECT_TRUE(s.FileName().empty());
  // The position is still 3000, so this fills the 1096 grown bytes and goes on to 6000, above the
  // limit.
  s.Write(data.data() + 3000, 3000);
  EXPECT_TRUE(s.InMemory());
  EXPECT_EQ(s.Size(), 6000);
  s.SetPosition(100);
  // The move depends on the size asked for, not on growth: this shrinks the stream from 6000, yet
  // 4097 is above 4096.
  s.SetSize(4097);
  EXPECT_FALSE(s.InMemory());
  EXPECT_EQ(s.MemoryStream(), nullptr);
  ASSERT_NE(s.FileStream(), nullptr);
  EXPECT_TRUE(s.FileStream()->Encrypted());
  EXPECT_EQ(s.Position(), 100);
  const std::u16string name = s.FileName();
  EXPECT_TRUE(DVEFileExistsUnicode(name));
  EXPECT_EQ(ReadAll(s), Bytes(data.begin(), data.begin() + 4097));
  // It never moves back.
  s.SetSize(10);
  EXPECT_FALSE(s.InMemory());
  EXPECT_EQ(s.Position(), 10);
}

}  // namespace
}  // namespace dve

// The file layer: disk and memory files, part-file chains, stubs, images.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ExpectCFSError.h"
#include "TempDir.h"
#include "container/CFSDisk.h"
#include "container/CFSFileCtrl.h"
#include "container/CFSLayout.h"
#include "platform/rtl/ByteOrder.h"

namespace cfs {
namespace {

using cfstest::Exists;
using cfstest::ReadFileBytes;
using cfstest::WriteFileBytes;

std::string Pattern(size_t n, int seed = 1) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed) * 7) & 0xFF);
  return s;
}

std::string NextName(const std::string& partBytes, size_t at = 0) {
  return std::string(partBytes.c_str() + at + layout::kPartNextNameOffset);
}

void WriteAll(TCFSHugeFile& f, const std::string& data) {
  f.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
}

std::string ReadAll(TCFSHugeFile& f) {
  std::string out(static_cast<size_t>(f.Size()), '\0');
  f.SetPosition(0);
  f.ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
  return out;
}

class HugeFileTest : public ::testing::Test {
 protected:
  cfstest::TempDir dir;
  std::string F() const { return dir / "F"; }
};

TEST_F(HugeFileTest, PartSizeLimit) {
  EXPECT_CFS_ERROR(TCFSHugeFile(F(), {.Exclusive = true}, 379),
                   "File part size is too small. Minimal part size is 380");
  TCFSHugeFile ok(F(), {.Exclusive = true}, 380);
  EXPECT_EQ(ok.PartitionDataSize(), 100);
}

TEST_F(HugeFileTest, ChainOfThreePartsAndItsHeaders) {
  TCFSHugeFile f(F(), {.Exclusive = true}, 380);
  ASSERT_TRUE(f.Open(true, false));
  const std::string data = Pattern(250);
  WriteAll(f, data);
  EXPECT_EQ(f.Size(), 250);
  f.FlushBuffers();
  const std::string p0 = ReadFileBytes(F()), p1 = ReadFileBytes(F() + "1"), p2 = ReadFileBytes(F() + "2");
  EXPECT_EQ(p0.size(), 380u);
  EXPECT_EQ(p1.size(), 380u);
  EXPECT_EQ(p2.size(), 330u);
  EXPECT_EQ(p0.substr(0, 8), "DVMVHFSS");
  EXPECT_EQ(NextName(p0), "F1");
  EXPECT_EQ(NextName(p1), "F2");
  EXPECT_EQ(NextName(p2), "");
  EXPECT_EQ(platform::GetI64(reinterpret_cast<const uint8_t*>(p2.data()) + 8), 380);
  EXPECT_EQ(p1.substr(280), data.substr(100, 100));
  f.Close();

  TCFSHugeFile g(F(), {.ReadOnly = true}, -1);
  ASSERT_TRUE(g.Open(false, false));
  EXPECT_EQ(g.PartitionSize(), 380);  // the stored part size wins
  EXPECT_EQ(g.Size(), 250);
  EXPECT_EQ(ReadAll(g), data);
}

TEST_F(HugeFileTest, ShrinkingAndGrowingMoveThePartBoundaries) {
  {
    TCFSHugeFile f(F(), {.Exclusive = true}, 380);
    ASSERT_TRUE(f.Open(true, false));
    WriteAll(f, Pattern(250));
    f.SetSize(100);
    EXPECT_EQ(f.Position(), 100);
    EXPECT_EQ(f.PartCount(), 2u);
    f.FlushBuffers();
    EXPECT_FALSE(Exists(F() + "2"));
    EXPECT_EQ(ReadFileBytes(F()).size(), 380u);
    const std::string p1 = ReadFileBytes(F() + "1");
    EXPECT_EQ(p1.size(), 280u);
    EXPECT_EQ(NextName(p1), "");
  }
  TCFSHugeFile f(F(), {.Exclusive = true}, 380);
  ASSERT_TRUE(f.Open(true, false));
  EXPECT_FALSE(Exists(F() + "1"));  // creating removed the old chain
  f.SetSize(100);
  f.FlushBuffers();
  EXPECT_EQ(ReadFileBytes(F()).size(), 380u);
  EXPECT_EQ(ReadFileBytes(F() + "1").size(), 280u);
  EXPECT_EQ(NextName(ReadFileBytes(F())), "F1");
}

TEST_F(HugeFileTest, MissingPartFailsUnlessErrorsAreIgnored) {
  {
    TCFSHugeFile f(F(), {.Exclusive = true}, 380);
    ASSERT_TRUE(f.Open(true, false));
    WriteAll(f, Pattern(250));
  }
  ASSERT_TRUE(cfs::DiskDeleteFile(F() + "1"));
  TCFSHugeFile strict(F(), {.ReadOnly = true}, -1);
  EXPECT_FALSE(strict.Open(false, false));
  TCFSHugeFile lenient(F(), {.ReadOnly = true}, -1);
  ASSERT_TRUE(lenient.Open(false, true));
  EXPECT_EQ(lenient.Size(), 100);
}

TEST_F(HugeFileTest, ReadsAndWritesAtFullPartBoundaries) {
  TCFSHugeFile f(F(), {.Exclusive = true}, 380);
  ASSERT_TRUE(f.Open(true, false));
  WriteAll(f, Pattern(200));
  EXPECT_EQ(f.PartCount(), 2u);
  f.SetPosition(0);
  std::string buf(300, '\0');
  EXPECT_EQ(f.Read(buf.data(), 300), 200);
  EXPECT_EQ(f.Seek(0, kFromEnd), 200);
  WriteAll(f, "0123456789");
  EXPECT_EQ(f.PartCount(), 3u);
  EXPECT_EQ(f.Size(), 210);

  // After reading all of F, a write goes to the start of F1's data area.
  f.SetSize(250);
  f.Seek(0, kFromBeginning);
  EXPECT_EQ(f.Read(buf.data(), 100), 100);
  WriteAll(f, "ABCDEFGHIJ");
  f.FlushBuffers();
  EXPECT_EQ(ReadFileBytes(F() + "1").substr(280, 10), "ABCDEFGHIJ");
}

TEST_F(HugeFileTest, SeekRulesAndGrowthBySeekingPastTheEnd) {
  TCFSHugeFile f(F(), {.Exclusive = true}, 380);
  ASSERT_TRUE(f.Open(true, false));
  WriteAll(f, "abc");
  EXPECT_CFS_ERROR(f.Seek(-1, kFromBeginning), "TCFSHugeFile.Seek - Offset < 0 from file beginning.");
  EXPECT_EQ(f.Seek(10, kFromEnd), 13);
  char c;
  EXPECT_CFS_ERROR(f.Read(&c, 1), "TCFSHugeFile.Read - Stream read error.");
  WriteAll(f, "z");
  EXPECT_EQ(f.Size(), 14);
  const std::string all = ReadAll(f);
  EXPECT_EQ(all, std::string("abc") + std::string(10, '\0') + "z");
}

TEST_F(HugeFileTest, MemoryFiles) {
  TCFSMemoryFile m("x", false, false);
  EXPECT_CFS_ERROR(m.Open(false), "TCFSMemoryFile.Open - File cannot be open, only creation is available.");

  TCFSHugeFile f(F(), {.Exclusive = true, .InMemory = true}, 380);
  ASSERT_TRUE(f.Open(true, false));
  const std::string data = Pattern(250, 3);
  WriteAll(f, data);
  EXPECT_FALSE(Exists(F()));
  f.Close();
  ASSERT_TRUE(f.Open(false, false));
  EXPECT_EQ(ReadAll(f), data);
  f.Close();
  EXPECT_CFS_ERROR(f.Open(true, false), "TCFSHugeFile.InternalOpen - File was not closed.");

  // Switching to disk writes every part; switching back reads them again.
  ASSERT_TRUE(f.Open(false, false));
  f.SetInMemory(false);
  f.FlushBuffers();
  EXPECT_EQ(ReadFileBytes(F() + "2").size(), 330u);
  f.SetInMemory(true);
  ASSERT_TRUE(cfs::DiskDeleteFile(F() + "2"));
  EXPECT_EQ(ReadAll(f), data);
}

TEST_F(HugeFileTest, StubBeforeTheFirstPart) {
  {
    TCFSHugeFile f(F(), {.Exclusive = true}, -1);
    ASSERT_TRUE(f.Open(true, false));
    WriteAll(f, std::string("DVCFSSGN") + "payload");
  }
  const std::string chain = ReadFileBytes(F());
  // The stub holds a decoy signature that is not followed by a container.
  std::string stub = std::string(500, 'x') + "DVMVHFSS" + std::string(492, 'y');
  WriteFileBytes(F(), stub + chain);
  TCFSHugeFile g(F(), {.Exclusive = true}, -1);
  ASSERT_TRUE(g.Open(false, false));
  EXPECT_EQ(g.StubSize(), 1000);
  EXPECT_EQ(ReadAll(g), std::string("DVCFSSGN") + "payload");
  g.SetPosition(8);
  WriteAll(g, "PAY");
  g.Close();
  EXPECT_EQ(ReadFileBytes(F()).substr(1000 + 280 + 8, 3), "PAY");
}

TEST_F(HugeFileTest, StreamImages) {
  TCFSHugeFile f(F(), {.Exclusive = true}, 380);
  ASSERT_TRUE(f.Open(true, false));
  const std::string data = Pattern(250, 5);
  WriteAll(f, data);
  platform::TMemoryStream image;
  f.SaveToStream(image);
  EXPECT_EQ(image.Size(), 280 + 250);
  EXPECT_EQ(image.Position(), 0);

  platform::TMemoryStream bad;
  bad.WriteBuffer("NOTACFS!", 8);
  bad.SetSize(400);
  EXPECT_CFS_ERROR(f.LoadFromStream(bad), "TCFSHugeFile.LoadFromStream - header corrupted or this is not CFS file.");
  EXPECT_EQ(ReadAll(f), data);

  TCFSHugeFile g(dir / "G", {.Exclusive = true, .InMemory = true}, -1);
  ASSERT_TRUE(g.Open(true, false));
  g.LoadFromStream(image);
  EXPECT_EQ(ReadAll(g), data);
}

TEST_F(HugeFileTest, CopyRenameAndDeleteWholeChains) {
  const std::string data = Pattern(250, 9);
  {
    TCFSHugeFile f(F(), {.Exclusive = true}, 380);
    ASSERT_TRUE(f.Open(true, false));
    WriteAll(f, data);
    f.Close();
    ASSERT_TRUE(f.CopyFile(dir / "C"));
    ASSERT_TRUE(f.RenameFile(dir / "R"));
    EXPECT_EQ(f.FileName(), dir / "R");
  }
  for (const char* name : {"C", "R"}) {
    EXPECT_EQ(NextName(ReadFileBytes(dir / name)), std::string(name) + "1");
    TCFSHugeFile g(dir / name, {.ReadOnly = true}, -1);
    ASSERT_TRUE(g.Open(false, false)) << name;
    EXPECT_EQ(ReadAll(g), data);
  }
  EXPECT_FALSE(Exists(F()) || Exists(F() + "1") || Exists(F() + "2"));
  TCFSHugeFile r(dir / "R", {.Exclusive = true}, -1);
  ASSERT_TRUE(r.DeleteFile());
  EXPECT_FALSE(Exists(dir / "R") || Exists(dir / "R1") || Exists(dir / "R2"));
  EXPECT_TRUE(Exists(dir / "C2"));
}

// Part headers are input: a next name that leads back into the chain or out
// of its folder must not be followed.
TEST_F(HugeFileTest, DamagedNextNamesAreNotFollowed) {
  {
    TCFSHugeFile f(F(), {.Exclusive = true}, 380);
    ASSERT_TRUE(f.Open(true, false));
    WriteAll(f, Pattern(150));
  }
  auto setNext = [](const std::string& path, const std::string& next) {
    std::string bytes = ReadFileBytes(path);
    std::memset(bytes.data() + layout::kPartNextNameOffset, 0, layout::kPartNextNameSize);
    std::memcpy(bytes.data() + layout::kPartNextNameOffset, next.data(), next.size());
    WriteFileBytes(path, bytes);
  };
  WriteFileBytes(F() + "1", ReadFileBytes(F() + "1") + std::string(50, 'q'));  // make F1 full
  setNext(F() + "1", "F");                                                     // F -> F1 -> F
  TCFSHugeFile cyc(F(), {.ReadOnly = true}, -1);
  EXPECT_FALSE(cyc.Open(false, false));
  TCFSHugeFile lenient(F(), {.ReadOnly = true}, -1);
  ASSERT_TRUE(lenient.Open(false, true));
  EXPECT_EQ(lenient.Size(), 200);
  lenient.Close();

  cfstest::WriteFileBytes(dir.Path() + "/outside", "keep");
  setNext(F() + "1", "../" + dir.Path().substr(dir.Path().rfind('/') + 1) + "/outside");
  TCFSHugeFile del(F(), {}, -1);
  EXPECT_TRUE(del.DeleteFile());
  EXPECT_FALSE(Exists(F()) || Exists(F() + "1"));
  EXPECT_TRUE(Exists(dir.Path() + "/outside"));
}

// A next name is the naming rule's (the first part's name and a growing
// number) or damage: another file a header names is neither read, written
// nor deleted.
TEST_F(HugeFileTest, OnlyTheNamingRulesPartsBelongToAChain) {
  {
    TCFSHugeFile f(F(), {.Exclusive = true}, 380);
    ASSERT_TRUE(f.Open(true, false));
    WriteAll(f, Pattern(150));
  }
  WriteFileBytes(dir / "G", "another file");
  std::string first = ReadFileBytes(F());
  std::memset(first.data() + layout::kPartNextNameOffset, 0, layout::kPartNextNameSize);
  std::memcpy(first.data() + layout::kPartNextNameOffset, "G", 1);
  WriteFileBytes(F(), first);

  TCFSHugeFile strict(F(), {.ReadOnly = true}, 380);
  EXPECT_FALSE(strict.Open(false, false));
  TCFSHugeFile g(F(), {}, 380);
  ASSERT_TRUE(g.Open(false, true));
  EXPECT_TRUE(g.ChainDamaged());
  EXPECT_EQ(g.Size(), 100);
  EXPECT_EQ(ReadAll(g), Pattern(150).substr(0, 100));
  EXPECT_CFS_ERROR(g.SetSize(10), "TCFSHugeFile.SetSize - the part chain is damaged; it is not written.");
  g.SetPosition(0);
  EXPECT_CFS_ERROR(g.Write("x", 1), "TCFSHugeFile.Write - the part chain is damaged; it is not written.");
  g.Close();
  EXPECT_EQ(ReadFileBytes(F()), first);

  TCFSHugeFile del(F(), {}, -1);
  EXPECT_TRUE(del.DeleteFile());
  EXPECT_FALSE(Exists(F()));
  EXPECT_EQ(ReadFileBytes(dir / "G"), "another file");
}

// New parts are made under the part size the volume's rule gives (or the
// one the creator asked for), never under a size a header brings along.
TEST_F(HugeFileTest, AChainGrowsIntoNewPartsOnlyUnderItsOwnRule) {
  {
    TCFSHugeFile f(F(), {.Exclusive = true}, 380);
    ASSERT_TRUE(f.Open(true, false));
    WriteAll(f, Pattern(100));  // one full part
  }
  {
    TCFSHugeFile other(F(), {.Exclusive = true}, -1);
    ASSERT_TRUE(other.Open(false, false));
    EXPECT_FALSE(other.ChainDamaged());
    EXPECT_FALSE(other.MayAddParts());
    other.SetPosition(100);
    EXPECT_EQ(other.Write("x", 1), 0);
    EXPECT_CFS_ERROR(other.SetSize(101),
                     "TCFSHugeFile.SetSize - the part size is not the one of this volume; no part file is added.");
    EXPECT_EQ(ReadFileBytes(F()).size(), 380u);
    EXPECT_FALSE(Exists(F() + "1"));
    other.SetSize(50);  // within the part
    other.SetPosition(10);
    WriteAll(other, "y");
  }
  TCFSHugeFile own(F(), {.Exclusive = true}, 380);
  ASSERT_TRUE(own.Open(false, false));
  EXPECT_TRUE(own.MayAddParts());
  own.SetPosition(50);
  WriteAll(own, Pattern(100));
  EXPECT_TRUE(Exists(F() + "1"));
  EXPECT_EQ(own.Size(), 150);
}

TEST_F(HugeFileTest, DefaultPartSizeKeepsOnePart) {
  // No file system of this system limits a container to 2 GiB parts.
  EXPECT_GT(GetDriveMaxFileSize(F()), int64_t{1} << 40);
  TCFSHugeFile f(F(), {.Exclusive = true}, -1);
  EXPECT_GT(f.PartitionSize(), int64_t{1} << 40);
}

TEST_F(HugeFileTest, ExclusiveFilesRefuseASecondOpen) {
  TCFSHugeFile f(F(), {.Exclusive = true}, -1);
  ASSERT_TRUE(f.Open(true, false));
  TCFSHugeFile g(F(), {.ReadOnly = true}, -1);
  EXPECT_FALSE(g.Open(false, false));
  f.Close();
  EXPECT_TRUE(g.Open(false, false));
}

}  // namespace
}  // namespace cfs

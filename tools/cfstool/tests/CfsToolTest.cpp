#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ContainerFiles.h"
#include "RunTool.h"
#include "TempDir.h"
#include "container/CFSLayout.h"
#include "container/CFSUtil.h"
#include "container/ContainerFileSystem.h"
#include "platform/rtl/ByteOrder.h"

namespace {

using cfstest::ReadFileBytes;
using cfstest::WriteFileBytes;

tooltest::Result Cfstool(const std::vector<std::string>& args, const std::string& input = {}) {
  return tooltest::Run(CFSTOOL_PATH, args, input);
}

std::string Binary() {
  std::string s;
  for (int i = 0; i < 20000; ++i) s += static_cast<char>(i * 13 % 256);
  return s;
}

class CfsToolTest : public ::testing::Test {
 protected:
  cfstest::TempDir dir;
  std::string C() const { return dir / "c.cfs"; }
};

TEST_F(CfsToolTest, CreateMakesAnEmptyContainerOnce) {
  auto r = Cfstool({"create", C()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFileBytes(C()).size(), 536u);
  r = Cfstool({"create", C()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("already exists"), std::string::npos);

  r = Cfstool({"create", dir / "long.cfs", "--password", std::string(33, 'p')});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("32"), std::string::npos) << r.err;
  EXPECT_FALSE(cfstest::Exists(dir / "long.cfs"));
  EXPECT_EQ(Cfstool({"create", dir / "ok.cfs", "--password", std::string(32, 'p')}).code, 0);
}

TEST_F(CfsToolTest, PutGetLsRm) {
  ASSERT_EQ(Cfstool({"create", C()}).code, 0);
  EXPECT_EQ(Cfstool({"put", C(), "Banana"}, Binary()).code, 0);
  EXPECT_EQ(Cfstool({"put", C(), "Apple"}, "first").code, 0);
  EXPECT_EQ(Cfstool({"put", C(), "Apple"}, "second").code, 0);  // replaced
  EXPECT_EQ(Cfstool({"put", C(), "empty"}, "").code, 0);
  EXPECT_EQ(Cfstool({"put", C(), "caf\xc3\xa9.jpg"}, "x").code, 0);
  EXPECT_EQ(Cfstool({"put", C(), "apricot"}, "yy").code, 0);

  auto r = Cfstool({"get", C(), "Banana"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Binary());
  EXPECT_EQ(Cfstool({"get", C(), "APPLE"}).out, "second");
  r = Cfstool({"get", C(), "empty"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");

  // In the container's name order, not in byte order (which puts Banana
  // before apricot).
  r = Cfstool({"ls", C()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Apple\t6\napricot\t2\nBanana\t20000\ncaf\xc3\xa9.jpg\t1\nempty\t0\n");

  EXPECT_EQ(Cfstool({"rm", C(), "apple"}).code, 0);
  r = Cfstool({"rm", C(), "Apple"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("not found"), std::string::npos);
  r = Cfstool({"get", C(), "Apple"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Cfstool({"ls", C()}).out, "apricot\t2\nBanana\t20000\ncaf\xc3\xa9.jpg\t1\nempty\t0\n");
  // Files written, replaced and deleted leave maps that agree.
  EXPECT_EQ(Cfstool({"rm", C(), "Banana"}).code, 0);
  r = Cfstool({"check", C()});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "ok\n");
}

// One container object writing more files than its map caches hold: the
// cache drop must not lose the pages a file was just given.
TEST_F(CfsToolTest, ManyFilesThroughOneObjectLeaveNoPageBehind) {
  {
    cfs::TContainerFileSystem c(C(), cfs::kModeCreate, "", "", "", cfs::cfsNone);
    for (int i = 0; i < 150; ++i) cfstest::Put(c, "\\f" + std::to_string(i), std::string(3000, 'x'));
  }
  auto r = Cfstool({"check", C()});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "ok\n");
}

// Content that begins like a block-format header still comes back as it
// went in, and is listed with its own size.
TEST_F(CfsToolTest, ContentThatLooksLikeTheBlockFormat) {
  ASSERT_EQ(Cfstool({"create", C()}).code, 0);
  std::string header(cfs::layout::kStreamHeaderSize, '\0');
  std::memcpy(header.data(), cfs::layout::kStreamSignature, 4);
  platform::PutI32(reinterpret_cast<uint8_t*>(header.data()) + cfs::layout::kShBlockSize, 1 << 20);
  for (const std::string& data : {header, header + Binary(), std::string("DVCS") + std::string(200, 'x')}) {
    ASSERT_EQ(Cfstool({"put", C(), "f"}, data).code, 0);
    auto r = Cfstool({"get", C(), "f"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, data);
    EXPECT_EQ(Cfstool({"ls", C()}).out, "f\t" + std::to_string(data.size()) + "\n");
  }
  EXPECT_EQ(Cfstool({"check", C()}).out, "ok\n");
}

TEST_F(CfsToolTest, NamesThatAreNotRootFileNames) {
  ASSERT_EQ(Cfstool({"create", C()}).code, 0);
  for (const char* bad : {"a\\b", "a/b", "..", ".", "", "\xe6\x97\xa5\xe6\x9c\xac", "\xff"}) {
    auto r = Cfstool({"put", C(), bad}, "x");
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
  }
  EXPECT_EQ(Cfstool({"ls", C()}).out, "");
  EXPECT_EQ(Cfstool({"get", C()}).code, 2);
  EXPECT_EQ(Cfstool({"ls", C(), "--bogus", "1"}).code, 2);
  EXPECT_EQ(Cfstool({"nosuch"}).code, 2);
}

TEST_F(CfsToolTest, ProtectedContainers) {
  ASSERT_EQ(Cfstool({"create", C(), "--password", "s\xc3\xa9same"}).code, 0);
  ASSERT_EQ(Cfstool({"put", C(), "f", "--password", "s\xc3\xa9same"}, "data").code, 0);
  EXPECT_EQ(ReadFileBytes(C()).find("data"), std::string::npos);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"get", C(), "f"}, {"ls", C()}, {"check", C()}, {"put", C(), "g"}, {"rm", C(), "f"}}) {
    for (const char* pw : {"", "wrong"}) {
      std::vector<std::string> a = args;
      if (*pw) {
        a.push_back("--password");
        a.push_back(pw);
      }
      auto r = Cfstool(a, "x");
      EXPECT_EQ(r.code, 1) << args[0] << " " << pw;
      // An error of the caller, check included: nothing on standard output.
      EXPECT_EQ(r.out, "") << args[0];
      EXPECT_NE(r.err.find("invalid password"), std::string::npos) << r.err;
    }
  }
  auto r = Cfstool({"get", C(), "f", "--password", "s\xc3\xa9same"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "data");
}

TEST_F(CfsToolTest, ReadingCommandsWriteNothing) {
  ASSERT_EQ(Cfstool({"create", C()}).code, 0);
  ASSERT_EQ(Cfstool({"put", C(), "f"}, Binary()).code, 0);
  const std::string before = ReadFileBytes(C());
  struct stat st1, st2;
  ASSERT_EQ(stat(C().c_str(), &st1), 0);
  ::chmod(C().c_str(), 0444);  // a read-only file opens for reading
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"get", C(), "f"}, {"ls", C()}, {"check", C()}})
    EXPECT_EQ(Cfstool(args).code, 0) << args[0];
  ::chmod(C().c_str(), 0644);
  ASSERT_EQ(stat(C().c_str(), &st2), 0);
  EXPECT_EQ(ReadFileBytes(C()), before);
  EXPECT_EQ(st1.st_mtim.tv_sec, st2.st_mtim.tv_sec);
  EXPECT_EQ(st1.st_mtim.tv_nsec, st2.st_mtim.tv_nsec);
}

TEST_F(CfsToolTest, CheckReportsDamageAndGetRefusesIt) {
  ASSERT_EQ(Cfstool({"create", C()}).code, 0);
  ASSERT_EQ(Cfstool({"put", C(), "good"}, Binary()).code, 0);
  ASSERT_EQ(Cfstool({"put", C(), "bad"}, Binary()).code, 0);
  auto r = Cfstool({"check", C()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "ok\n");

  int32_t dataPage = 0;
  {
    cfs::TContainerFileSystem c(C(), 0, "", "", "", cfs::cfsNone);
    cfs::TDirectoryElement e;
    c.Directory().ReadItem(c.Directory().FindByName("bad"), e);
    cfs::TIntegerArray* maps;
    cfs::TIntegerArray* data;
    c.PageMaps().GetMaps(e, maps, data);
    dataPage = (*data)[3];
  }
  std::string bytes = ReadFileBytes(C());
  bytes[static_cast<size_t>(cfs::layout::kPartHeaderSize + int64_t{dataPage} * 4096 + 32 + 100)] ^= 0x04;
  WriteFileBytes(C(), bytes);
  r = Cfstool({"check", C()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "problem: \"\\bad\": page " + std::to_string(dataPage) + " (data page 3): checksum error\n");
  r = Cfstool({"get", C(), "bad"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("page error -11"), std::string::npos) << r.err;
  EXPECT_EQ(Cfstool({"get", C(), "good"}).out, Binary());
}

TEST_F(CfsToolTest, CheckFindsPagesWithTwoOwners) {
  ASSERT_EQ(Cfstool({"create", C()}).code, 0);
  ASSERT_EQ(Cfstool({"put", C(), "a"}, Binary()).code, 0);
  ASSERT_EQ(Cfstool({"put", C(), "b"}, Binary()).code, 0);
  int32_t mapPage = 0, stolen = 0;
  {
    cfs::TContainerFileSystem c(C(), 0, "", "", "", cfs::cfsNone);
    cfs::TDirectoryElement a, b;
    c.Directory().ReadItem(c.Directory().FindByName("a"), a);
    c.Directory().ReadItem(c.Directory().FindByName("b"), b);
    cfs::TIntegerArray* maps;
    cfs::TIntegerArray* data;
    c.PageMaps().GetMaps(b, maps, data);
    stolen = (*data)[0];
    mapPage = a.FirstMapPageNo;
  }
  std::string bytes = ReadFileBytes(C());
  auto* d = reinterpret_cast<uint8_t*>(bytes.data()) + cfs::layout::kPartHeaderSize + int64_t{mapPage} * 4096 + 32;
  platform::PutI32(d, stolen);
  platform::PutU32(d - 32 + cfs::layout::kPgCRC, cfs::CalcCRC(d, 4064, 0));
  WriteFileBytes(C(), bytes);
  auto r = Cfstool({"check", C()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("problem: page " + std::to_string(stolen) + " belongs to \"\\a\" and to \"\\b\""),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("ok"), std::string::npos);
}

// A container header field set to value, its checksum made right again, so
// that the damage reaches the code behind the checksum test.
void SetHeaderField(std::string& bytes, int32_t offset, int32_t value) {
  auto* h = reinterpret_cast<uint8_t*>(bytes.data()) + cfs::layout::kPartHeaderSize;
  platform::PutI32(h + offset, value);
  platform::PutU32(
      h + cfs::layout::kHdrCRC,
      cfs::CalcCRC(h + cfs::layout::kHdrCRCStart, cfs::layout::kContainerHeaderSize - cfs::layout::kHdrCRCStart, 0));
}

// Header values that pass the field checks but leave a derived count at
// zero, and part sizes whose arithmetic would overflow: every command ends
// with the header's error, none with a crash.
TEST_F(CfsToolTest, HeadersWhoseGeometryCannotWork) {
  ASSERT_EQ(Cfstool({"create", C()}).code, 0);
  ASSERT_EQ(Cfstool({"put", C(), "f"}, "content").code, 0);
  const std::string sound = ReadFileBytes(C());
  struct Case {
    const char* what;
    void (*damage)(std::string&);
    const char* error;
  };
  const Case cases[] = {
      // No whole extent fits a PFS page for extent counts in (8D/2, 8D]
      // that are not multiples of 8 (D = 4064).
      {"extents of 20001 pages", [](std::string& b) { SetHeaderField(b, cfs::layout::kHdrExtentPageCount, 20001); },
       "header is corrupted"},
      {"extents of 16257 pages", [](std::string& b) { SetHeaderField(b, cfs::layout::kHdrExtentPageCount, 16257); },
       "header is corrupted"},
      {"extents of 32511 pages", [](std::string& b) { SetHeaderField(b, cfs::layout::kHdrExtentPageCount, 32511); },
       "header is corrupted"},
      {"part size INT64_MIN",
       [](std::string& b) {
         platform::PutI64(reinterpret_cast<uint8_t*>(b.data()) + cfs::layout::kPartSizeOffset, INT64_MIN);
       },
       "has corrupted header"},
      {"part size 379",
       [](std::string& b) {
         platform::PutI64(reinterpret_cast<uint8_t*>(b.data()) + cfs::layout::kPartSizeOffset, 379);
       },
       "has corrupted header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = sound;
    c.damage(bytes);
    WriteFileBytes(C(), bytes);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"ls", C()}, {"get", C(), "f"}, {"put", C(), "f"}, {"put", C(), "g"}, {"rm", C(), "f"}}) {
      auto r = Cfstool(args, "new");
      EXPECT_EQ(r.code, 1) << args[0];
      EXPECT_NE(r.err.find(c.error), std::string::npos) << args[0] << ": " << r.err;
    }
    auto r = Cfstool({"check", C()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find(c.error), std::string::npos) << r.out;
    EXPECT_EQ(ReadFileBytes(C()), bytes);
  }
}

// ---------------------------------------------------------------- damage that writes must not spread

// The fixture of the damage tests: a.jpg ("A") with its map at page 5 and
// its data at 6, b.jpg ("B") with its map at 7 and its data at 8; the
// directory is page 4, the maps PFS 1, GAM 2, SGAM 3.
class DamagedContainerTest : public CfsToolTest {
 protected:
  static constexpr int64_t kPage = 4096;
  void SetUp() override {
    ASSERT_EQ(Cfstool({"create", C()}).code, 0);
    ASSERT_EQ(Cfstool({"put", C(), "a.jpg"}, "A").code, 0);
    ASSERT_EQ(Cfstool({"put", C(), "b.jpg"}, "B").code, 0);
    cfs::TContainerFileSystem c(C(), 0, "", "", "", cfs::cfsNone);
    cfs::TDirectoryElement a, b;
    c.Directory().ReadItem(c.Directory().FindByName("a.jpg"), a);
    c.Directory().ReadItem(c.Directory().FindByName("b.jpg"), b);
    ASSERT_EQ(c.Directory().DIRPageMap().Items, std::vector<int32_t>{4});
    ASSERT_EQ(c.Directory().FindByName("a.jpg"), 0);
    ASSERT_EQ(a.FirstMapPageNo, 5);
    ASSERT_EQ(b.FirstMapPageNo, 7);
  }
  // The data area of a page in the container's bytes.
  static uint8_t* Data(std::string& bytes, int32_t pageNo) {
    return reinterpret_cast<uint8_t*>(bytes.data()) + cfs::layout::kPartHeaderSize + pageNo * kPage +
           cfs::layout::kPageHeaderSize;
  }
  // The page checksum made right again over the whole data area.
  static void FixChecksum(std::string& bytes, int32_t pageNo) {
    uint8_t* d = Data(bytes, pageNo);
    platform::PutU32(d - cfs::layout::kPageHeaderSize + cfs::layout::kPgCRC,
                     cfs::CalcCRC(d, kPage - cfs::layout::kPageHeaderSize, 0));
  }
  static void SetWord(std::string& bytes, int32_t pageNo, int32_t offset, int32_t value) {
    platform::PutI32(Data(bytes, pageNo) + offset, value);
    FixChecksum(bytes, pageNo);
  }
  // The size of directory entry `item` (on page 4).
  static void SetSize(std::string& bytes, int32_t item, int64_t size) {
    platform::PutI64(Data(bytes, 4) + item * cfs::layout::kDirEntrySize + cfs::layout::kDeFileSize, size);
    FixChecksum(bytes, 4);
  }
  static void SetByte(std::string& bytes, int32_t pageNo, int32_t offset, uint8_t value) {
    Data(bytes, pageNo)[offset] = value;
    FixChecksum(bytes, pageNo);
  }
  static void FlipBit(std::string& bytes, int32_t pageNo, int64_t bit) {
    Data(bytes, pageNo)[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
    FixChecksum(bytes, pageNo);
  }
  std::string Get(const std::string& name) { return Cfstool({"get", C(), name}).out; }
};

// A page that two maps name is no file's alone: every write that would
// free, reuse or rewrite it is refused before anything changes.
TEST_F(DamagedContainerTest, AWriteNeverReachesAnotherFilesPages) {
  struct Case {
    const char* what;
    void (*damage)(std::string&);
  };
  const Case cases[] = {
      {"a's map names b's data page", [](std::string& b) { SetWord(b, 5, 0, 8); }},
      {"a's map names b's map page", [](std::string& b) { SetWord(b, 5, 0, 7); }},
      {"a's entry starts at b's map",
       [](std::string& b) { SetWord(b, 4, 0 * cfs::layout::kDirEntrySize + cfs::layout::kDeFirstMapPageNo, 7); }},
  };
  const std::string sound = ReadFileBytes(C());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = sound;
    c.damage(bytes);
    WriteFileBytes(C(), bytes);
    EXPECT_EQ(Get("b.jpg"), "B");
    auto r = Cfstool({"check", C()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("belongs to \"\\a.jpg\" and to \"\\b.jpg\""), std::string::npos) << r.out;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"put", C(), "a.jpg"}, {"rm", C(), "a.jpg"}, {"put", C(), "b.jpg"}, {"rm", C(), "b.jpg"}}) {
      r = Cfstool(args, "Z");
      EXPECT_EQ(r.code, 1) << args[0] << " " << args[2];
      EXPECT_NE(r.err.find("shares pages with another owner"), std::string::npos) << r.err;
      EXPECT_EQ(ReadFileBytes(C()), bytes) << args[0] << " " << args[2];
    }
    // Writes that touch neither go on.
    EXPECT_EQ(Cfstool({"put", C(), "c.jpg"}, "C").code, 0);
    EXPECT_EQ(Get("c.jpg"), "C");
    EXPECT_EQ(Get("b.jpg"), "B");
  }
}

// The library refuses too, for a caller that does not ask first; a page
// the maps call free but a file owns is not handed out.
TEST_F(DamagedContainerTest, TheFileAPIRefusesSharedAndClaimedPages) {
  std::string bytes = ReadFileBytes(C());
  SetWord(bytes, 5, 0, 8);
  WriteFileBytes(C(), bytes);
  {
    cfs::TContainerFileSystem c(C(), 2, "", "", "", cfs::cfsNone);
    EXPECT_FALSE(c.DeleteFile("a.jpg"));
    EXPECT_EQ(c.LastError(), cfs::kErrPageOwner);
    EXPECT_LT(c.FileOpen("a.jpg", cfs::kOpenCreate, "", "", ""), 0);
    const int32_t h = c.FileOpen("b.jpg", cfs::kOpenReadWrite, "", "", "");
    ASSERT_GE(h, 0);
    EXPECT_EQ(c.FileWrite(h, "Y", 1), 0);
    EXPECT_EQ(c.LastError(), cfs::kErrPageOwner);
    EXPECT_EQ(c.FileSetSize(h, 0), cfs::kErrPageOwner);
    c.FileClose(h);
  }
  EXPECT_EQ(Get("b.jpg"), "B");

  // b's data page marked free in the PFS: a new file must not get it.
  bytes = ReadFileBytes(C());
  SetWord(bytes, 5, 0, 6);  // a's map is sound again
  FlipBit(bytes, 1, 8 - 1);
  WriteFileBytes(C(), bytes);
  auto r = Cfstool({"put", C(), "c.jpg"}, "C");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("free page 8 belongs to another owner"), std::string::npos) << r.err;
  // b reads as damaged (its page is marked free), but its page is untouched.
  const size_t page8 = cfs::layout::kPartHeaderSize + 8 * kPage;
  EXPECT_EQ(ReadFileBytes(C()).substr(page8, kPage), bytes.substr(page8, kPage));
  EXPECT_EQ(Get("a.jpg"), "A");
}

// What the checksums cannot tell, the check finds by comparing the
// structures with each other.
TEST_F(DamagedContainerTest, CheckComparesTheMapsAndFindsLeakedPages) {
  struct Case {
    const char* what;
    void (*damage)(std::string&);
    const char* problem;
  };
  const Case cases[] = {
      {"GAM: extent 0 wholly free", [](std::string& b) { FlipBit(b, 2, 0); },
       "problem: extent 0 (pages 1 to 8) is marked wholly free, but page 1 is in use\n"},
      {"SGAM: extent 0 mixed", [](std::string& b) { FlipBit(b, 3, 0); },
       "problem: extent 0 (pages 1 to 8) is marked mixed, but has no free page\n"},
      {"PFS: a page past the end in use", [](std::string& b) { FlipBit(b, 1, 100); },
       "problem: page 101 lies past the last page"},
      {"a.jpg marked deleted", [](std::string& b) { SetByte(b, 4, cfs::layout::kDeIsDeleted, 1); },
       "problem: page 5 is marked in use, but no file, folder or map owns it\n"
       "problem: page 6 is marked in use, but no file, folder or map owns it\n"},
      {"a.jpg marked a folder", [](std::string& b) { SetByte(b, 4, cfs::layout::kDeIsFolder, 1); },
       "problem: page 5 is marked in use, but no file, folder or map owns it\n"
       "problem: page 6 is marked in use, but no file, folder or map owns it\n"},
      // Near 2^63: no sum over it may overflow (the sanitizers stop one).
      {"a.jpg's size near 2^63", [](std::string& b) { SetSize(b, 0, INT64_MAX - 10); },
       "problem: \"\\a.jpg\": has a size of 9223372036854775797 bytes, more than the container's"},
      {"a.jpg's size negative", [](std::string& b) { SetSize(b, 0, -5); },
       "problem: \"\\a.jpg\": has a size of -5 bytes"},
  };
  const std::string sound = ReadFileBytes(C());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = sound;
    c.damage(bytes);
    WriteFileBytes(C(), bytes);
    auto r = Cfstool({"check", C()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find(c.problem), std::string::npos) << r.out;
    EXPECT_EQ(ReadFileBytes(C()), bytes);
  }
}

// A part header decides which files make up the container: one that names
// another file, or asks for parts the volume's rule would never make, must
// not make a write spread into the files beside the container.
TEST_F(CfsToolTest, PartHeadersThatNameOtherFilesOrNewParts) {
  const std::string a = dir / "a.cfs", b = dir / "b.cfs";
  ASSERT_EQ(Cfstool({"create", a}).code, 0);
  ASSERT_EQ(Cfstool({"put", a, "f"}, "A").code, 0);
  ASSERT_EQ(Cfstool({"create", b}).code, 0);
  ASSERT_EQ(Cfstool({"put", b, "g"}, Binary()).code, 0);
  const std::string soundA = ReadFileBytes(a), soundB = ReadFileBytes(b);
  const auto length = static_cast<int64_t>(soundA.size());
  struct Case {
    const char* what;
    int64_t partSize;
    const char* next;
    bool damaged;  // else only no new part may be made
  };
  const Case cases[] = {
      {"the next part is another container", length, "b.cfs", true},
      {"the next part is not the rule's name", length, "a.cfs01", true},
      {"the next part is missing", length, "a.cfs1", true},
      {"the part is longer than its part size", length - 1, "", true},
      {"a full part, no next one", length, "", false},
      {"room for one byte", length + 1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = soundA;
    auto* h = reinterpret_cast<uint8_t*>(bytes.data());
    platform::PutI64(h + cfs::layout::kPartSizeOffset, c.partSize);
    std::memset(h + cfs::layout::kPartNextNameOffset, 0, cfs::layout::kPartNextNameSize);
    std::memcpy(h + cfs::layout::kPartNextNameOffset, c.next, std::strlen(c.next));
    WriteFileBytes(a, bytes);
    // A new file needs pages the container does not have.
    auto r = Cfstool({"put", a, "h"}, Binary());
    EXPECT_EQ(r.code, 1) << r.out;
    if (c.damaged) {
      EXPECT_NE(r.err.find("do not form one chain"), std::string::npos) << r.err;
      EXPECT_EQ(Cfstool({"rm", a, "f"}).code, 1);
      EXPECT_EQ(ReadFileBytes(a), bytes);
      r = Cfstool({"check", a});
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.out.find("problem: the part files do not form one chain"), std::string::npos) << r.out;
    }
    EXPECT_EQ(ReadFileBytes(b), soundB);
    EXPECT_FALSE(cfstest::Exists(a + "1"));
    EXPECT_FALSE(cfstest::Exists(a + "2"));
    // Reading still reads what it can.
    EXPECT_EQ(Cfstool({"get", a, "f"}).out, "A");
    EXPECT_EQ(Cfstool({"get", b, "g"}).out, Binary());
  }
}

TEST_F(CfsToolTest, MissingOrForeignFiles) {
  auto r = Cfstool({"ls", dir / "missing.cfs"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "File '" + dir / "missing.cfs" + "' not found\n");
  WriteFileBytes(dir / "junk", std::string(5000, 'j'));
  r = Cfstool({"check", dir / "missing.cfs"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "File '" + dir / "missing.cfs" + "' not found\n");
  r = Cfstool({"check", dir / "junk"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "problem: File junk has corrupted header.\n");
}

}  // namespace

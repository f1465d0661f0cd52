#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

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

// dvetool create, info and check over database files in a fresh folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "RunTool.h"
#include "platform/tests/TempFolder.h"

namespace {

tooltest::Result Dvetool(const std::vector<std::string>& args) {
  return tooltest::Run(DVETOOL_PATH, args);
}

using Folder = platform::testing::TempFolder;

void FlipBit(const std::string& file, long offset, int bit) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(offset);
  char b = 0;
  f.read(&b, 1);
  b = static_cast<char>(b ^ (1 << bit));
  f.seekp(offset);
  f.write(&b, 1);
}

TEST(DvetoolDatabase, CreateThenInfoAndCheckOfAnEmptyDatabase) {
  Folder dir;
  const std::string file = dir.File("new.adb");
  auto r = Dvetool({"create", file});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  r = Dvetool({"info", file});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "signature: DVE5\nformat-version: 13.0\npage-size: 4096\nheader-size: 298\nextent-page-count: 8\n"
            "total-pages: 7\nfree-pages: 0\nencrypted: no\nalgorithm: craNone\nmode: -\n");
  r = Dvetool({"check", file});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");

  // An existing file is refused and left as it was.
  r = Dvetool({"create", file, "--page-size", "1024"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(Dvetool({"info", file}).out.find("page-size: 4096\n"), std::string::npos);
}

TEST(DvetoolDatabase, SettingsAndTheEnginesRefusals) {
  Folder dir;
  auto r = Dvetool({"create", dir.File("small.adb"), "--page-size", "1024", "--extent-pages", "4"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = Dvetool({"info", dir.File("small.adb")});
  EXPECT_NE(r.out.find("page-size: 1024\nheader-size: 298\nextent-page-count: 4\n"), std::string::npos) << r.out;

  r = Dvetool({"create", dir.File("bad.adb"), "--extent-pages", "3"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Native error: 50028"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("bad.adb")));
  EXPECT_EQ(Dvetool({"create", dir.File("x.adb"), "--page-size", "big"}).code, 2);
  EXPECT_EQ(Dvetool({"create", dir.File("x.adb"), "--encrypt", "craRijndael_128", "acmCBC"}).code, 2);
  EXPECT_EQ(Dvetool({"create", dir.File("x.adb"), "--encrypt", "Rijndael", "acmCBC", "pw"}).code, 2);
}

// The smallest page holds the page header (21 bytes) and an item chain's
// header (20): below it a page cannot take what is written into it.
TEST(DvetoolDatabase, PagesTooSmallForTheirStructures) {
  Folder dir;
  for (int size = 22; size < 41; ++size) {
    const std::string file = dir.File("small.adb");
    auto r = Dvetool({"create", file, "--page-size", std::to_string(size)});
    EXPECT_EQ(r.code, 1) << size;
    EXPECT_NE(r.err.find("invalid PageSize = " + std::to_string(size) + " - Native error: 50031"), std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(file)) << size;
  }
  const std::string smallest = dir.File("smallest.adb");
  ASSERT_EQ(Dvetool({"create", smallest, "--page-size", "41", "--extent-pages", "4"}).code, 0);
  EXPECT_NE(Dvetool({"info", smallest}).out.find("page-size: 41\n"), std::string::npos);
  EXPECT_EQ(Dvetool({"check", smallest}).out, "ok\n");

  // A header that names such a size is refused before any page is read.
  const std::string file = dir.File("named.adb");
  ASSERT_EQ(Dvetool({"create", file}).code, 0);
  for (const int size : {22, 25, 26, 30, 40}) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(12);  // the header's page size, 16 bits
    const char bytes[2] = {static_cast<char>(size), 0};
    f.write(bytes, 2);
    f.close();
    for (const char* command : {"info", "check"}) {
      auto r = Dvetool({command, file});
      EXPECT_EQ(r.code, 1) << command << " " << size;
      EXPECT_EQ(r.out, "") << command;
      EXPECT_NE(r.err.find("Native error: 50031"), std::string::npos) << r.err;
    }
  }
}

TEST(DvetoolDatabase, EncryptedDatabasesNeedTheirPassword) {
  Folder dir;
  const std::string file = dir.File("secret.adb");
  ASSERT_EQ(Dvetool({"create", file, "--encrypt", "craTwofish_256", "acmCFB", "s\xC3\xA9same"}).code, 0);
  auto r = Dvetool({"info", file});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("invalid encryption key - Native error: 10712"), std::string::npos) << r.err;
  EXPECT_EQ(Dvetool({"check", file, "--password", "wrong"}).code, 1);
  r = Dvetool({"info", file, "--password", "s\xC3\xA9same"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("encrypted: yes\nalgorithm: craTwofish_256\nmode: acmCFB\n"), std::string::npos) << r.out;
  EXPECT_EQ(Dvetool({"check", file, "--password", "s\xC3\xA9same"}).out, "ok\n");
}

TEST(DvetoolDatabase, CheckReportsAMapThatDisagreesWithTheFiles) {
  Folder dir;
  const std::string file = dir.File("damaged.adb");
  ASSERT_EQ(Dvetool({"create", file}).code, 0);
  // Bit 5 of the first map page's data: page 5, the table list, in use.
  FlipBit(file, 333 + 21, 5);
  auto r = Dvetool({"check", file});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "problem: the free-space header counts 0 free pages, the map 1\n"
            "problem: page 5 of the table list is marked free\n");
  EXPECT_EQ(r.err, "");
}

TEST(DvetoolDatabase, FilesThatAreNoDatabases) {
  Folder dir;
  const std::string junk = dir.File("junk.adb");
  std::ofstream(junk) << "not a database";
  auto r = Dvetool({"info", junk});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Native error: 11289"), std::string::npos) << r.err;
  EXPECT_EQ(Dvetool({"check", junk}).code, 1);
  EXPECT_EQ(Dvetool({"info", dir.File("missing.adb")}).code, 1);
  EXPECT_EQ(Dvetool({"info"}).code, 2);
}

}  // namespace

/*
 * Checks how TIniFile reads values from files on disk and from text in memory, including input
 * that is no ini file at all. The fixture gives each test a folder of its own, where the test
 * writes its file before it constructs the TIniFile. The lookups then pass a default that differs
 * from the text in the file, so a miss can be told from a hit.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Streams.h"

namespace platform {
namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs in parallel from sharing a folder that one of them
    // would remove.
    FDir = std::filesystem::temp_directory_path() / ("dovra-ini-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (FDir / name).string();
    // Binary mode keeps the bytes as given, and the temporary stream closes at the end of this
    // statement, so the file is complete when the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path FDir;
};

TEST_F(IniFileTest, IniFileOnUtf16) {
  const std::u16string text =
      u"; comment\r\n[VersionInfo]\r\nNewVersion = 16.2 \r\n\r\n[MessageInfoFR]\r\n"
      u"b=20240315 - second\r\na=20240101 - first\r\nB=repeated key\r\nq=\"quoted\"\r\n"
      u"[messageinfofr]\r\nc=repeated section\r\n";
  TStringList body;
  body.SetText(text);
  const std::string path = (FDir / "web.ini").string();
  body.SaveToFile(path);
  const TIniFile ini(path);
  EXPECT_EQ(ini.ReadString(u"versioninfo", u"NEWVERSION", u"None"), u"16.2");
  EXPECT_EQ(ini.ReadString(u"VersionInfo", u"Missing", u"None"), u"None");
  EXPECT_EQ(ini.ReadString(u"Nowhere", u"NewVersion", u"None"), u"None");
  EXPECT_EQ(ini.ReadString(u"MessageInfoFR", u"q", u""), u"quoted");
  TStringList values;
  // This line must be gone afterwards: ReadSectionValues replaces what the list holds.
  values.Add(u"old line");
  ini.ReadSectionValues(u"MESSAGEINFOFR", values);
  // File order is kept, not sorted. B repeats b when case is ignored, so the first value stays,
  // and the second section of the same name adds nothing, which leaves out c.
  EXPECT_EQ(values.Lines(), (std::vector<std::u16string>{u"b=20240315 - second", u"a=20240101 - first", u"q=quoted"}));
}

TEST_F(IniFileTest, IniFileThatIsAWebPageHasNoKeys) {
  const TIniFile page(Write("page.ini", "<html><head><meta charset=\"utf-8\"></head>\n<body>[x]</body></html>\n"));
  EXPECT_EQ(page.ReadString(u"VersionInfo", u"NewVersion", u"None"), u"None");
  // A file that doesn't exist is no error; each read falls back to its default.
  const TIniFile missing((FDir / "absent.ini").string());
  EXPECT_EQ(missing.ReadString(u"VersionInfo", u"NewVersion", u"None"), u"None");
}

TEST_F(IniFileTest, IniOverATextReadsAsTheFileWould) {
  const TIniFile ini =
      TIniFile::FromText(u"[MessageInfoFR]\r\n1 = \"20160101 - Bonne ann\u00E9e\"\r\n[messageinfofr]\r\n2=x\n");
  EXPECT_TRUE(ini.FileName().empty());
  EXPECT_EQ(ini.ReadString(u"MESSAGEINFOFR", u"1", u""), u"20160101 - Bonne ann\u00E9e");
  EXPECT_EQ(ini.ReadString(u"MessageInfoFR", u"2", u"none"), u"none");
}

}  // namespace
}  // namespace platform

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/TextFile.h"

namespace platform {
namespace {

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("dovra-text-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
};

TEST_F(TextFileTest, EveryEncodingAndLineEndLoadsTheSameLines) {
  const std::vector<std::u16string> expected = {u"caf\u00e9 \u20ac5", u"", u"end"};
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-8 with mark, CR LF",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9 \xE2\x82\xAC"
       "5\r\n\r\nend\r\n"},
      {"UTF-16BE with mark, LF", std::string("\xFE\xFF\0c\0a\0f\0\xE9\0 \x20\xAC\0"
                                             "5\0\n\0\n\0e\0n\0d",
                                             26)},
      {"UTF-16LE with mark, CR", std::string("\xFF\xFE"
                                             "c\0a\0f\0\xE9\0 \0\xAC\x20"
                                             "5\0\r\0\r\0e\0n\0d\0\r\0",
                                             28)},
      {"Windows-1252, no mark",
       "caf\xE9 \x80"
       "5\n\r\nend"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadTextFileLines(Write("in.txt", c.bytes)), expected);
  }
}

TEST_F(TextFileTest, BadBytesBecomeReplacementCharacters) {
  EXPECT_EQ(DecodeText("\xEF\xBB\xBF"
                       "a\xFF"),
            u"a\ufffd");
  EXPECT_EQ(DecodeText(std::string("\xFF\xFE\x00\xD8"
                                   "b\0",
                                   6)),
            u"\ufffd"
            "b");  // lone high surrogate
  EXPECT_EQ(DecodeText(std::string("\xFF\xFE"
                                   "a\0"
                                   "b",
                                   5)),
            u"a\ufffd");  // odd last byte
}

TEST_F(TextFileTest, SaveWritesTheMarkAndCrLf) {
  const std::string wide = (dir_ / "w.txt").string();
  SaveTextFileLines(wide, {u"\u0416a", u""}, TTextEncoding::Utf16LE);
  EXPECT_EQ(Read(wide), std::string("\xFF\xFE\x16\x04"
                                    "a\0\r\0\n\0\r\0\n\0",
                                    14));
  const std::string ansi = (dir_ / "a.txt").string();
  SaveTextFileLines(ansi, {u"\u00e9\u0416"}, TTextEncoding::Ansi);
  EXPECT_EQ(Read(ansi), "\xE9?\r\n");
  EXPECT_EQ(LoadTextFileLines(wide), (std::vector<std::u16string>{u"\u0416a", u""}));
}

TEST_F(TextFileTest, MissingFileRaisesTheOpenError) {
  EXPECT_THROW(LoadTextFileLines((dir_ / "none.txt").string()), EFOpenError);
}

TEST_F(TextFileTest, IniFileOnUtf16) {
  const std::u16string text =
      u"; comment\r\n[VersionInfo]\r\nNewVersion = 16.2 \r\n\r\n[MessageInfoFR]\r\n"
      u"b=20240315 - second\r\na=20240101 - first\r\nB=repeated key\r\nq=\"quoted\"\r\n"
      u"[messageinfofr]\r\nc=repeated section\r\n";
  const TIniFile ini(Write("web.ini", EncodeText(text, TTextEncoding::Utf16LE)));
  EXPECT_EQ(ini.ReadString(u"versioninfo", u"NEWVERSION", u"None"), u"16.2");
  EXPECT_EQ(ini.ReadString(u"VersionInfo", u"Missing", u"None"), u"None");
  EXPECT_EQ(ini.ReadString(u"Nowhere", u"NewVersion", u"None"), u"None");
  EXPECT_EQ(ini.ReadString(u"MessageInfoFR", u"q", u""), u"quoted");
  EXPECT_EQ(ini.SectionValues(u"MESSAGEINFOFR"),
            (std::vector<std::u16string>{u"b=20240315 - second", u"a=20240101 - first", u"q=quoted"}));
}

TEST_F(TextFileTest, IniFileThatIsAWebPageHasNoKeys) {
  const TIniFile page(Write("page.ini", "<html><head><meta charset=\"utf-8\"></head>\n<body>[x]</body></html>\n"));
  EXPECT_EQ(page.ReadString(u"VersionInfo", u"NewVersion", u"None"), u"None");
  const TIniFile missing((dir_ / "absent.ini").string());
  EXPECT_EQ(missing.ReadString(u"VersionInfo", u"NewVersion", u"None"), u"None");
}

}  // namespace
}  // namespace platform

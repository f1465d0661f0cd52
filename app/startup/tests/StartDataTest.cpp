// The start-data reader: which file it reads by age (against the test
// clock), which it deletes, how a line's value is cut, and damaged or odd
// files that must give the defaults without harm.
#include <sys/stat.h>

#include <fstream>

#include "app/startup/StartData.h"
#include "app/startup/tests/StartupTesting.h"
#include "platform/os/Clock.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;

class StartDataTest : public ::testing::Test {
 protected:
  void SetUp() override { clock.SetNow(SaturdayMorning()); }
  TStartDataFiles Files(bool deleteOlder = true) { return {.Folder = folder.Path(), .DeleteOlder = deleteOlder}; }
  // A file whose language line names it.
  void File(const std::string& stamp, double age) {
    WriteStartFile(folder.Path(), "dvbg - strt - " + stamp + ".txt", {u"F. " + Wide(stamp)}, age);
  }
  bool Exists(const std::string& stamp) { return fs::exists(folder.File("dvbg - strt - " + stamp + ".txt")); }

  platform::TestClock clock;
  platform::ScopedClock useClock{clock};
  ScratchFolder folder;
};

TEST_F(StartDataTest, TheNewestFileOldEnoughIsReadAndOnlyOlderOnesGo) {
  File("20160305090450", 10);
  EXPECT_EQ(ReadStartData(Files(), u"F."), u"20160305090450");
  EXPECT_TRUE(Exists("20160305090450"));

  File("20160305090400", 60);
  File("20160305090430", 30);
  File("20160305090458", 2);
  EXPECT_EQ(ReadStartData(Files(), u"F."), u"20160305090450");
  EXPECT_FALSE(Exists("20160305090400"));
  EXPECT_FALSE(Exists("20160305090430"));
  EXPECT_TRUE(Exists("20160305090450"));
  EXPECT_TRUE(Exists("20160305090458"));  // still being written, perhaps
}

TEST_F(StartDataTest, AgeIsTimeSinceTheLastWriteNotADifferenceOfStamps) {
  // Written at 11:59:59, read at 12:00:00: one second old, so skipped.
  clock.SetNow(platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(12, 0, 0, 0));
  File("20160305115959", 1);
  EXPECT_EQ(ReadStartData(Files(), u"F."), u"");
  // Dated in the future: skipped, and kept though older ones go.
  File("20160305120100", -60);
  File("20160305110000", 3600);
  File("20160305100000", 7200);
  EXPECT_EQ(ReadStartData(Files(), u"F."), u"20160305110000");
  EXPECT_TRUE(Exists("20160305120100"));
  EXPECT_FALSE(Exists("20160305100000"));
  // The readers that delete nothing.
  File("20160305090000", 10800);
  EXPECT_EQ(ReadStartData(Files(false), u"F."), u"20160305110000");
  EXPECT_TRUE(Exists("20160305090000"));
}

TEST_F(StartDataTest, TheLastLineOfTheKeyWinsCutToCharacters4To103) {
  const std::u16string long300 = u"AZ. " + std::u16string(296, u'x');
  WriteStartFile(folder.Path(), "dvbg - strt - 20160305090000.txt",
                 {u"F. FR", u"AZ.   Chargement des données   ", u"F. DE", long300, u"CA.", u"FB. 1", u"BA Januar",
                  u"FBX 2", u"FB.9"},
                 60);
  EXPECT_EQ(ReadStartData(Files(), u"F."), u"DE");
  // Characters 4 to 103: the blank after the key and 99 letters.
  EXPECT_EQ(ReadStartData(Files(), u"AZ."), std::u16string(99, u'x'));
  EXPECT_EQ(ReadStartData(Files(), u"CA."), u"");
  EXPECT_EQ(ReadStartData(Files(), u"BA"), u"Januar");
  EXPECT_EQ(ReadStartData(Files(), u"ZZ."), u"");
  EXPECT_EQ(ReadStartMonitor(Files(), 2), 9);  // "FB.9" begins with the key, "FBX 2" does not
}

TEST_F(StartDataTest, TheMonitorKeysRules) {
  const std::pair<std::u16string, std::pair<int32_t, int32_t>> cases[] = {// value, then monitors and result
                                                                          {u"FB. 1", {2, 1}},
                                                                          {u"FB. 2", {1, 0}},
                                                                          {u"FB. -3", {2, 0}},
                                                                          {u"FB. abc", {2, -1}},
                                                                          {u"F. EN", {2, -1}}};
  for (const auto& [line, expected] : cases) {
    SCOPED_TRACE(Utf8(line));
    WriteStartFile(folder.Path(), "dvbg - strt - 20160305090000.txt", {line}, 60);
    EXPECT_EQ(ReadStartMonitor(Files(), expected.first), expected.second);
  }
  fs::remove_all(folder.Path() / "none");
  EXPECT_EQ(ReadStartMonitor({.Folder = folder.Path() / "none"}, 2), -1);
}

TEST_F(StartDataTest, DamagedOrOddFilesGiveTheDefaultsWithoutHarm) {
  const fs::path file = folder.Path() / "dvbg - strt - 20160305100000.txt";
  const auto dated = [&] { ASSERT_TRUE(SetFileWriteTime(file, platform::Now() - 60 / 86400.0)); };
  const auto bytes = [&](const std::string& content) {
    fs::remove_all(file);
    std::ofstream(file, std::ios::binary) << content;
    dated();
  };
  std::string random;
  for (int i = 0; i < 4096; ++i) random += static_cast<char>((i * 7919 + 13) % 256);
  const std::string cut = std::string("\xFF\xFE", 2) + std::string("F\0.\0 \0D\0E", 9);  // a half character at the end
  for (const std::string& content : {random, cut, std::string("F. DE\r\nCA. 3"), std::string()}) {
    bytes(content);
    EXPECT_NO_THROW(ReadStartData(Files(), u"CA."));
  }
  EXPECT_EQ(ReadStartData(Files(), u"F."), u"");
  bytes("F. DE\r\nCA. 3");  // no byte-order mark: read as Windows-1252
  EXPECT_EQ(ReadStartData(Files(), u"F."), u"DE");
  bytes(std::string(20 << 20, 'F'));  // too large: never opened
  EXPECT_EQ(ReadStartData(Files(), u"F"), u"");

  // A folder, a FIFO and a link to a device: never opened, never deleted.
  // (The clock runs past the device's own last write.)
  platform::SystemClock system;
  clock.SetNow(system.Now() + 1);
  const fs::path older = folder.Path() / "dvbg - strt - 20160305000000.txt";
  fs::remove_all(file);
  fs::create_directory(file);
  dated();
  EXPECT_EQ(ReadStartData(Files(), u"F."), u"");
  EXPECT_TRUE(fs::is_directory(file));
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  dated();
  EXPECT_EQ(ReadStartData(Files(), u"F."), u"");
  EXPECT_TRUE(fs::is_fifo(file));
  fs::remove(file);
  fs::create_symlink("/dev/zero", file);
  WriteStartFile(folder.Path(), older.filename().string(), {u"F. NL"}, 3600);
  fs::create_symlink("/dev/zero", older.string() + ".link.txt");  // an older link, not deleted either
  EXPECT_EQ(ReadStartData(Files(), u"F."), u"");
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_FALSE(fs::exists(older));  // the older regular file went
  EXPECT_TRUE(fs::is_symlink(older.string() + ".link.txt"));
}

}  // namespace
}  // namespace dovra::testing

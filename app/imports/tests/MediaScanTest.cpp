// The scan's steps over a temporary Music tree: a tagged and an untagged
// file, a name of capitals, a hidden folder, a link to an outside folder,
// a link loop; records matched exactly, the missing named with their keys;
// result rows; and the file systems a search does not enter.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "MediaBuilders.h"
#include "app/imports/MediaScan.h"
#include "app/imports/ScanRows.h"
#include "app/mediatags/MediaTags.h"
#include "platform/os/Drives.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/TempFolder.h"

namespace dovra {
namespace {

using namespace mediatags::testing;
using platform::Utf8ToUtf16;
using platform::testing::WriteTextFile;

struct MusicTree : ::testing::Test {
  void SetUp() override {
    music = dir / "Music";
    WriteTextFile(music + "/A.mp3", MpegFrames(300) + ID3v1Tag({.title = "Song A", .artist = "Ann", .genre = 17}));
    WriteTextFile(music + "/B.mp3", MpegFrames(500));
    WriteTextFile(music + "/x.mp", MpegFrames(10));
    WriteTextFile(music + "/Song.MP3", MpegFrames(300));
    WriteTextFile(music + "/.hidden/c.mp3", MpegFrames(10));
    WriteTextFile(music + "/bad.mpg", TBytes(5000, '\x17'));
    WriteTextFile(dir / "Outside/d.mp3", MpegFrames(10));
    std::filesystem::create_directory_symlink(dir / "Outside", music + "/Outside");
    std::filesystem::create_directory_symlink(music, music + "/Loop");
  }
  platform::testing::TempFolder dir;
  std::string music;
};

TEST_F(MusicTree, FolderModeFindsMatchesAndRows) {
  int asked = 0;
  TMediaSearch search([&] {
    ++asked;
    return false;
  });
  const int64_t mp3 = search.Search(music, "*.mp3");
  EXPECT_EQ(mp3, 3);  // A, B and Song: not the hidden folder, the link or the loop
  EXPECT_EQ(search.Files(), (std::vector<std::string>{music + "/A.mp3", music + "/B.mp3", music + "/Song.MP3"}));
  EXPECT_GT(asked, 0);
  EXPECT_EQ(FolderSummaryText(music, "*.mp3", mp3), Utf8ToUtf16(music + "/*.mp3 : 3"));
  EXPECT_EQ(DriveSummaryText("/", "*.mp3", 12), u"/ *.mp3 : 12");
  EXPECT_EQ(search.Search(music, "*.mpg"), 1);

  // Disc records: A and a file that is gone; B is recorded as a film only.
  const std::vector<TScanRecord> disc = {{.FileText = Utf8ToUtf16(music + "/A.mp3"), .Key = u"7"},
                                         {.FileText = Utf8ToUtf16(music + "/Gone.mp3"), .Key = u"8"},
                                         {.FileText = u"Ref: 9/Title: No file", .Key = u"9"}};
  const std::vector<std::string> found(search.Files().begin(), search.Files().begin() + 3);
  const std::vector<std::string> fresh = NewFiles(found, disc, nullptr);
  EXPECT_EQ(fresh, (std::vector<std::string>{music + "/B.mp3", music + "/Song.MP3"}));
  // Paths compare exactly: a record in other letter case names another file.
  EXPECT_EQ(NewFiles(found, {{.FileText = Utf8ToUtf16(music + "/a.mp3"), .Key = u"1"}}, nullptr).size(), 3u);
  const std::vector<TScanRecord> missing = MissingFiles(disc, nullptr);
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0].FileText, Utf8ToUtf16(music + "/Gone.mp3"));
  EXPECT_EQ(missing[0].Key, u"8");
  EXPECT_EQ(missing[1].Key, u"9");

  // The rows of the new files.
  const mediatags::TMediaTags b = mediatags::ReadMediaTags(fresh[0]);
  ASSERT_TRUE(b.Duration);
  const TScanRow rowB = ScanRowOf(fresh[0], b, u"Ann", u"05/01/2016",
                                  mediatags::MediaLengthText(mediatags::ReaderSeconds(*b.Duration), u"min", u"s"));
  EXPECT_EQ(rowB[0], u"B");
  EXPECT_EQ(rowB[3], u"Ann");
  EXPECT_EQ(rowB[5], u"mp3");
  EXPECT_EQ(rowB[8], u"0 min 13 s ");  // 500 frames of 417 bytes at 128 kbit/s
  EXPECT_EQ(rowB[15], Utf8ToUtf16(fresh[0]));
  EXPECT_EQ(rowB[18], u"05/01/2016");
  EXPECT_EQ(rowB[19], u"05/01/2016");
  EXPECT_EQ(rowB[21], u"False");
  const mediatags::TMediaTags song = mediatags::ReadMediaTags(fresh[1]);
  EXPECT_FALSE(song.Duration);
  const TScanRow rowSong = ScanRowOf(fresh[1], song, u"", u"05/01/2016", u"");
  EXPECT_EQ(rowSong[0], u"Song");
  EXPECT_EQ(rowSong[8], u"");
  EXPECT_EQ(rowSong[5], u"MP3");
  // A tagged file's title; x.mp keeps an empty title.
  const TScanRow rowA = ScanRowOf(music + "/A.mp3", mediatags::ReadMediaTags(music + "/A.mp3"), u"", u"", u"");
  EXPECT_EQ(rowA[0], u"Song A");
  EXPECT_EQ(rowA[7], u"Rock");
  EXPECT_EQ(ScanRowOf(music + "/x.mp", {}, u"", u"", u"")[0], u"");
  TScanRows rows;
  rows.Append(rowB);
  rows.Append(rowSong);
  EXPECT_EQ(rows.Count(), 2u);
  EXPECT_EQ(rows.Cell(2, 1), u"Song");
  EXPECT_EQ(rows.Cell(1, 22), u"False");
}

TEST_F(MusicTree, StoppingEndsTheSearch) {
  int asked = 0;
  TMediaSearch search([&] { return ++asked > 2; });
  EXPECT_LT(search.Search(music, "*.mp3"), 3);
  TMediaSearch stopped([] { return true; });
  EXPECT_EQ(stopped.Search(music, "*"), 0);
  EXPECT_TRUE(NewFiles({music + "/A.mp3"}, {}, [] { return true; }).empty());
}

int64_t Ext4(const std::string&) {
  return 0xEF53;
}

TEST(MediaSearchDrives, OnlyTheRootAndNoOtherFileSystems) {
  EXPECT_EQ(platform::DriveList(), (std::vector<std::string>{"/"}));
  EXPECT_TRUE(platform::IsDiskFileSystem(0xEF53));
  EXPECT_FALSE(platform::IsDiskFileSystem(0x9FA0));      // proc
  EXPECT_FALSE(platform::IsDiskFileSystem(0x01021994));  // tmpfs
  // /dev/shm is a tmpfs mount below /dev: a search of /dev does not enter
  // it, unless its type is a disk file system.
  struct stat dev {
  }, shm{};
  ASSERT_EQ(::stat("/dev", &dev), 0);
  ASSERT_EQ(::stat("/dev/shm", &shm), 0);
  if (dev.st_dev == shm.st_dev) GTEST_SKIP() << "/dev/shm is no mount of its own here";
  std::string folder = "/dev/shm/dovra-scan-XXXXXX";
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  WriteTextFile(folder + "/z.mp3", "x");
  TMediaSearch search(nullptr);
  EXPECT_EQ(search.Search("/dev", "z.mp3"), 0);
  platform::SetFileSystemTypeHook(&Ext4);
  EXPECT_EQ(search.Search("/dev", "z.mp3"), 1);
  platform::SetFileSystemTypeHook(nullptr);
  EXPECT_EQ(search.Search(folder, "*.MP3"), 1);  // the folder chosen is searched whatever its type
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace dovra

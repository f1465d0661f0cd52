// dvfiles tags on built files: the scan's fields, the readers' figures and
// the kinds of tags, a name the shipped list has but no reader reads, and
// a file that is not there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "DvfilesRun.h"
#include "MediaBuilders.h"
#include "platform/tests/TempFolder.h"

namespace dovra {
namespace {

using namespace mediatags::testing;
using ::testing::HasSubstr;

TEST(DvfilesTags, PrintsWhatTheScanStores) {
  platform::testing::TempFolder dir;
  const std::string song = dir / "Song.mp3";
  platform::testing::WriteTextFile(song, ID3v2Tag(3, TextFrame(3, "TIT2", "T2")) + MpegFrames(400) +
                                             Lyrics3Block({{"IND", "10"}, {"LYR", "la"}}) +
                                             ID3v1Tag({.title = "Title\tTab",
                                                       .artist = "Art\\\\ist",
                                                       .year = "2016",
                                                       .trackMark = 0,
                                                       .track = 7,
                                                       .genre = 17}));
  const auto r = dvfilestest::Dvfiles({"tags", song});
  EXPECT_EQ(r.code, 0) << r.err;
  // 400 frames of 417 bytes at 128 kbit/s; the Lyrics3 block is no audio.
  EXPECT_EQ(r.out,
            "title\tTitle Tab\nartist\tArt\\\\\\\\ist\nyear\t2016\ntrack\t7\ngenre\tRock\nduration_ms\t10425\n"
            "bitrate_kbps\t128\nsample_rate\t44100\nchannels\t2\ntags\tid3v1,id3v2.3,lyrics3\n");
  const std::string clip = dir / "clip.avi";
  platform::testing::WriteTextFile(clip, TBytes(3000, 'c'));
  const auto other = dvfilestest::Dvfiles({"tags", clip});
  EXPECT_EQ(other.code, 0);
  EXPECT_EQ(other.out, "title\tclip\n");
  const auto missing = dvfilestest::Dvfiles({"tags", dir / "gone.mp3"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_THAT(dvfilestest::Dvfiles({"help"}).out, HasSubstr("dvfiles tags FILE"));
}

}  // namespace
}  // namespace dovra

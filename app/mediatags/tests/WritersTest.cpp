// The tag writers: what they write reads back, and a write failing at any
// step (every write, sync and rename in turn, through the fault-injecting
// file system) leaves the file byte for byte as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "MediaBuilders.h"
#include "app/mediatags/APETag.h"
#include "app/mediatags/ID3v1.h"
#include "app/mediatags/ID3v2.h"
#include "platform/os/FileSystem.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"

namespace dovra::mediatags {
namespace {

using namespace testing;
using platform::testing::ReadTextFile;
using platform::testing::WriteTextFile;

// Builds small tagged MP3 files in a temporary folder, runs the tag writers on them and compares
// the result byte by byte and through a newly constructed reader. Two tests follow successful
// writes: one for ID3v2 at the front of the file, one for the tags at its end. The third runs five
// write or removal steps against one file that carries all the tag kinds, with faults armed in a
// replacement file system. GoogleTest makes a new fixture for each test, so tests share no folder.
struct Writers : ::testing::Test {
  platform::testing::TempFolder dir;
  // Uses the same file name on every call, so a later call within a test replaces the earlier file
  // and any path already returned then refers to the new content.
  std::string Written(const TBytes& bytes) {
    const std::string path = dir / "song.mp3";
    WriteTextFile(path, bytes);
    return path;
  }
};

TEST_F(Writers, ID3v2InPlaceRebuiltAndRemoved) {
  const TBytes audio = MpegFrames(20);
  // An old area of 4096 bytes is reused in place.
  {
    // The last argument pads the area to exactly 4096 bytes: 10 for the tag header, 14 for the
    // title frame (10 header, 1 encoding, 3 text) and 4072 of padding. The size check below guards
    // this sum, since the in-place case depends on it.
    const std::string path = Written(ID3v2Tag(3, TextFrame(3, "TIT2", "Old"), 0, 4086 - 11 - 3) + audio);
    ASSERT_EQ(ReadTextFile(path).size(), 4096 + audio.size());
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadFromFile(path));
    // The outer spaces are deliberate: the value read back has none.
    tag.SetTitle(u"  New title ");
    tag.SetArtist(u"Łódź");  // not Windows-1252: written as UTF-16
    tag.SetTrack(9);
    tag.SetComment(u"A comment");
    tag.SetLink(u"http://example.org/");
    ASSERT_TRUE(tag.SaveToFile(path));
    const TBytes bytes = ReadTextFile(path);
    EXPECT_EQ(bytes.size(), 4096 + audio.size());
    // Audio still starting at offset 4096 shows that the new frames took their room from the
    // padding and moved nothing.
    EXPECT_EQ(bytes.substr(4096), audio);
    TID3v2 back;
    ASSERT_TRUE(back.ReadFromFile(path));
    EXPECT_EQ(back.VersionID(), 3);
    // The size counts the 10-byte header and the padding too, so it equals the offset of the
    // audio.
    EXPECT_EQ(back.Size(), 4096);
    EXPECT_EQ(back.Title(), u"New title");
    EXPECT_EQ(back.Artist(), u"Łódź");
    EXPECT_EQ(back.Track(), 9);
    EXPECT_EQ(back.Comment(), u"A comment");
    EXPECT_EQ(back.Link(), u"http://example.org/");
  }
  // A larger area (above 4096) is shrunk by a rebuild to 4096 bytes; a
  // picture frame does not survive.
  {
    // The area takes 10 + 14 + 9010 = 9034 bytes, well over 4096, so saving has to move the audio
    // forward.
    const std::string path =
        Written(ID3v2Tag(3, TextFrame(3, "TIT2", "Old") + ID3v2Frame(3, "APIC", TBytes(9000, 'p'))) + audio);
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadFromFile(path));
    ASSERT_TRUE(tag.SaveToFile(path));
    const TBytes bytes = ReadTextFile(path);
    EXPECT_EQ(bytes.size(), 4096 + audio.size());
    EXPECT_EQ(bytes.find("APIC"), std::string::npos);
    EXPECT_EQ(bytes.substr(4096), audio);
    ASSERT_TRUE(tag.RemoveFromFile(path));
    EXPECT_EQ(ReadTextFile(path), audio);
    EXPECT_FALSE(tag.RemoveFromFile(path));  // no tag left
  }
}

TEST_F(Writers, ID3v1WithLyrics3AndAPEBeforeID3v1) {
  const TBytes audio = MpegFrames(10);
  const std::string path = Written(audio + ID3v1Tag({.title = "Old"}));
  TID3v1 tag;
  ASSERT_TRUE(tag.ReadFromFile(path));
  // Twice the 30 characters an ID3v1 title field holds, so the full title can only come back
  // through the Lyrics3 block.
  const std::u16string title(60, u'T');
  tag.SetTitle(title);
  tag.SetTrack(5);
  tag.SetComment(u"123456789012345678901234567890");
  tag.Lyrics = u"la la\r\nla";
  ASSERT_TRUE(tag.SaveToFile(path));
  TID3v1 back;
  ASSERT_TRUE(back.ReadFromFile(path));
  EXPECT_TRUE(back.ExistsLyrics2());
  EXPECT_EQ(back.Title(), title);
  EXPECT_EQ(back.Track(), 5);
  EXPECT_EQ(back.Comment(), u"1234567890123456789012345678");  // the track takes the last two
  EXPECT_EQ(back.Lyrics, u"la la\r\nla");
  EXPECT_EQ(ReadTextFile(path).substr(0, audio.size()), audio);
  // With lyrics present, TagSize covers the Lyrics3 block as well as the 128 bytes of ID3v1, so
  // audio plus tag accounts for the whole file.
  EXPECT_EQ(ReadTextFile(path).size(), audio.size() + static_cast<size_t>(back.TagSize()));
  // Without a lyrics text, writer or image no block is written.
  TID3v1 plain;
  ASSERT_TRUE(plain.ReadFromFile(path));
  // The object was filled from the file and still holds the 60-character title. Clearing the
  // lyrics drops the block, and with it everything past the 30th character.
  plain.Lyrics.clear();
  ASSERT_TRUE(plain.SaveToFile(path));
  ASSERT_TRUE(back.ReadFromFile(path));
  EXPECT_FALSE(back.ExistsLyrics2());
  EXPECT_EQ(back.Title(), std::u16string(30, u'T'));
  ASSERT_TRUE(back.RemoveFromFile(path, false));
  EXPECT_EQ(ReadTextFile(path), audio);

  // APE 2.0 over a file with ID3v1: the last 128 bytes unchanged.
  const TBytes v1 = ID3v1Tag({.title = "Kept"});
  // Starts from a version 1000 tag without a header, so the write also has to convert it to
  // version 2000.
  const std::string apePath = Written(audio + APETagBytes(1000, {{"Old", "x"}}, false) + v1);
  TAPETag ape;
  ASSERT_TRUE(ape.ReadFromFile(apePath));
  // Appending after a read keeps the field already there, which is why two fields are expected
  // below.
  ape.AppendField(u"Title", u"New");
  ASSERT_TRUE(ape.WriteTagInFile(apePath));
  const TBytes bytes = ReadTextFile(apePath);
  EXPECT_EQ(bytes.substr(bytes.size() - 128), v1);
  EXPECT_EQ(bytes.substr(0, audio.size()), audio);
  TAPETag again;
  ASSERT_TRUE(again.ReadFromFile(apePath));
  EXPECT_EQ(again.Version(), 2000);
  ASSERT_EQ(again.Fields().size(), 2u);
  // The field was stored as "Title", so this lookup also checks that case is ignored.
  EXPECT_EQ(again.SeekField(u"TITLE"), u"New");
  ASSERT_TRUE(again.RemoveTagFromFile(apePath));
  EXPECT_EQ(ReadTextFile(apePath), audio + v1);
}

TEST_F(Writers, AFailingStepLeavesTheFileAsItWas) {
  const TBytes audio = MpegFrames(200);
  // The ID3v2 area takes 10 + 14 + 6010 = 6034 bytes, above the 4096 limit, so the ID3v2 save goes
  // through a rebuild. The tags at the end give the other steps something to replace or remove.
  const TBytes original = ID3v2Tag(3, TextFrame(3, "TIT2", "Old") + ID3v2Frame(3, "APIC", TBytes(6000, 'p'))) + audio +
                          APETagBytes(2000, {{"A", "1"}}, true) + Lyrics3Block({{"IND", "10"}, {"LYR", "old"}}) +
                          ID3v1Tag({.title = "Old"});
  struct TWrite {
    const char* name;
    // Returns true when the step succeeded; the loop below relies on this to know when to stop.
    // Each function builds its own tag object, so no state passes from one round to the next.
    std::function<bool(const std::string&)> write;
  };
  const TWrite writes[] = {{"ID3v2 rebuild",
                            [](const std::string& p) {
                              TID3v2 tag;
                              tag.SetTitle(u"New");
                              return tag.SaveToFile(p);
                            }},
                           {"ID3v2 removal", [](const std::string& p) { return TID3v2().RemoveFromFile(p); }},
                           {"ID3v1 with Lyrics3",
                            [](const std::string& p) {
                              TID3v1 tag;
                              tag.SetTitle(u"New");
                              tag.Lyrics = u"new";
                              return tag.SaveToFile(p);
                            }},
                           {"ID3v1 removal", [](const std::string& p) { return TID3v1().RemoveFromFile(p, true); }},
                           {"APE", [](const std::string& p) {
                              TAPETag tag;
                              tag.AppendField(u"Title", u"New");
                              return tag.WriteTagInFile(p);
                            }}};
  for (const TWrite& w : writes) {
    SCOPED_TRACE(w.name);
    // Each write, sync and rename of the step fails in turn, until the
    // step needs fewer than that.
    for (int kind = 0; kind < 3; ++kind) {
      // If a step makes three writes, for example, rounds 1 to 3 fail and are checked, and round 4
      // succeeds and ends the loop for that kind of fault.
      for (int n = 1; n < 40; ++n) {
        // Restored every round, because the successful round that ends each loop has changed the
        // file.
        const std::string path = Written(original);
        platform::testing::TFaultInjectionFileSystem fs;
        bool ok = false;
        {
          // The faulty file system is active only inside this block, so the checks afterwards run
          // without it.
          const platform::TActiveFileSystemScope scope(fs);
          if (kind == 0) fs.FailWrite(n);
          if (kind == 1) fs.FailSync(n);
          if (kind == 2) fs.FailRename(n);
          ok = w.write(path);
        }
        if (ok) break;  // the fault came after the last step
        EXPECT_EQ(ReadTextFile(path), original) << "fault " << kind << " at " << n;
        // A failed step must also leave no file with the "~" suffix beside the song.
        EXPECT_FALSE(platform::FileExists(path + "~"));
      }
    }
  }
}

}  // namespace
}  // namespace dovra::mediatags

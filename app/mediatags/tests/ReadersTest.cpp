// Each reader on files built byte by byte, where the answer is known: one
// table of cases per reader, and the faults of the format's edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MediaBuilders.h"
#include "app/mediatags/AACfile.h"
#include "app/mediatags/APETag.h"
#include "app/mediatags/ID3v1.h"
#include "app/mediatags/ID3v2.h"
#include "app/mediatags/MPEGaudio.h"
#include "app/mediatags/MediaTags.h"
#include "app/mediatags/WAVfile.h"
#include "app/mediatags/WMAfile.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/TempFolder.h"

namespace dovra::mediatags {
namespace {

using namespace testing;
using platform::Utf16ToUtf8;

// Turns our UTF-16 texts into UTF-8, so that the tables can hold plain literals and a failed check
// prints them legibly.
std::string U8(const std::u16string& text) {
  return Utf16ToUtf8(text);
}

// The fixture behind the suites below, each of which is an alias of it. Write() stores bytes in
// the test's own folder and returns the path; unnamed files become f0.bin, f1.bin and so on, so
// earlier ones stay intact. A name is given where the extension decides the reader, as in
// ScanRead.
struct Files : ::testing::Test {
  platform::testing::TempFolder dir;
  int next = 0;
  std::string Write(const TBytes& bytes, const std::string& name = {}) {
    const std::string path = dir / (name.empty() ? "f" + std::to_string(next++) + ".bin" : name);
    platform::testing::WriteTextFile(path, bytes);
    return path;
  }
};

using ID3v1Read = Files;

// Bytes 125 and 126 of the tag decide between 1.0 and 1.1, and the rows go through their
// combinations. VersionID is 1 for 1.0 and 2 for 1.1, and stays 1 when there is no tag.
TEST_F(ID3v1Read, VersionsTextsAndGenres) {
  struct Case {
    const char* name;
    TBytes file;
    bool exists;
    int version, track, genreID;
    const char* genre;
    const char* comment;
  };
  const TBytes comment30 = "123456789012345678901234567890";
  // Zero in both bytes is 1.0, while a mark of 0 or 32 with a track after it is 1.1. The
  // 30-character comment puts its 9 and 0 in those two bytes, which must be read as text and not
  // as a track. Genre 200 keeps its number but has no name.
  const Case cases[] = {
      {"no tag", TBytes(500, 'x'), false, 1, 0, 255, "", ""},
      {"shorter than a tag", "TAG" + TBytes(100, 'a'), false, 1, 0, 255, "", ""},
      {"1.0 with bytes 0 and 0", TBytes(10, 'x') + ID3v1Tag({.title = "T", .comment = "Hello  ", .genre = 17}), true, 1,
       0, 17, "Rock", "Hello"},
      {"1.0 with a 30-character comment", ID3v1Tag({.comment = comment30, .genre = 0}), true, 1, 0, 0, "Blues",
       "123456789012345678901234567890"},
      {"1.1 with 32 and 7", ID3v1Tag({.comment = "Note", .trackMark = 32, .track = 7, .genre = 67}), true, 2, 7, 67,
       "Psychadelic", "Note"},
      {"1.1 with 0 and 3", ID3v1Tag({.trackMark = 0, .track = 3, .genre = 123}), true, 2, 3, 123, "A capella", ""},
      {"genre 200", ID3v1Tag({.genre = 200}), true, 1, 0, 200, "", ""},
      {"genre 147", ID3v1Tag({.genre = 147}), true, 1, 0, 147, "Synthpop", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TID3v1 tag;
    ASSERT_TRUE(tag.ReadFromFile(Write(c.file)));
    EXPECT_EQ(tag.Exists(), c.exists);
    EXPECT_EQ(tag.VersionID(), c.version);
    EXPECT_EQ(tag.Track(), c.track);
    EXPECT_EQ(tag.GenreID(), c.genreID);
    EXPECT_EQ(U8(tag.Genre()), c.genre);
    EXPECT_EQ(U8(tag.Comment()), c.comment);
    EXPECT_EQ(tag.TagSize(), c.exists ? 128 : 0);
  }
  // A file that cannot be opened fails the read, unlike a file without a tag, which reads well and
  // reports Exists() as false.
  TID3v1 tag;
  EXPECT_FALSE(tag.ReadFromFile(dir / "missing.mp3"));
}

TEST_F(ID3v1Read, TextsAreWindows1252) {
  TID3v1 tag;
  // 0x80 is € and 0x9C is œ in Windows-1252, while Latin-1 has control codes there, so these two
  // bytes tell the encodings apart. The space after 199 fills the four-byte year and must be cut.
  ASSERT_TRUE(tag.ReadFromFile(Write(ID3v1Tag({.title = "Caf\xE9 \x80 \x9C", .year = "199 "}))));
  EXPECT_EQ(tag.Title(), u"Café € œ");
  EXPECT_EQ(tag.Year(), u"199");
}

TEST_F(ID3v1Read, GenreByName) {
  TID3v1 tag;
  // Names are matched without regard to case. An unknown or empty name gives 255; the value before
  // the unknown one is 137, so a number left over from the last call would be seen.
  tag.SetGenre(u"rock");
  EXPECT_EQ(tag.GenreID(), 17);
  tag.SetGenre(u"HEAVY metal");
  EXPECT_EQ(tag.GenreID(), 137);
  tag.SetGenre(u"Polka Metal");
  EXPECT_EQ(tag.GenreID(), 255);
  tag.SetGenre(u"");
  EXPECT_EQ(tag.GenreID(), 255);
  // Entries from the table's start and from both sides of 79 and 80 are fixed, because files store
  // the index: one name lost or added would shift all the genres after it.
  EXPECT_EQ(GenreNames[0], u"Blues");
  EXPECT_EQ(GenreNames[79], u"Hard Rock");
  EXPECT_EQ(GenreNames[80], u"Folk");
  EXPECT_EQ(GenreNames[12], u"Other");
}

TEST_F(ID3v1Read, Lyrics3Block) {
  const TBytes title60(60, 'T');
  // Twice the 30 characters of an ID3v1 title. The ID3v1 tag below holds the first half, so the
  // length of the title shows which of the two tags won.
  const TBytes block = Lyrics3Block(
      {{"IND", "10"}, {"LYR", "line one\rline two\r\nthree"}, {"ETT", title60}, {"AUT", " Writer "}, {"EAR", "Short"}});
  TID3v1 tag;
  ASSERT_TRUE(tag.ReadFromFile(Write(TBytes(300, 'a') + block + ID3v1Tag({.title = title60.substr(0, 30)}))));
  EXPECT_TRUE(tag.ExistsLyrics2());
  EXPECT_EQ(tag.Title().size(), 60u);
  EXPECT_EQ(tag.Artist(), u"Short");
  EXPECT_EQ(tag.Writer, u"Writer");
  // Line ends are made uniform: a lone carriage return becomes a pair, and a pair that is already
  // there must not be doubled.
  EXPECT_EQ(tag.Lyrics, u"line one\r\nline two\r\nthree");
  EXPECT_TRUE(tag.HasLyrics());
  // The size covers the whole block with its trailer of six digits and nine letters, plus the 128
  // bytes of ID3v1. Without that tag, below, it is the block alone.
  EXPECT_EQ(tag.TagSize(), static_cast<int32_t>(block.size()) + 128);

  // Without the ID3v1 tag the trailer is sought at the file's end.
  TID3v1 bare;
  ASSERT_TRUE(bare.ReadFromFile(Write(TBytes(300, 'a') + block)));
  EXPECT_TRUE(bare.ExistsLyrics2());
  EXPECT_FALSE(bare.Exists());
  EXPECT_EQ(bare.TagSize(), static_cast<int32_t>(block.size()));
}

TEST_F(ID3v1Read, Lyrics3FaultsEndTheBlockOrItsWalk) {
  // An unknown identifier ends the walk: the fields after it are not read.
  {
    TID3v1 tag;
    ASSERT_TRUE(tag.ReadFromFile(Write(Lyrics3Block({{"EAR", "One"}, {"XYZ", "?"}, {"ETT", "Lost"}}) + ID3v1Tag({}))));
    EXPECT_EQ(tag.Artist(), u"One");
    EXPECT_EQ(tag.Title(), u"");
  }
  // A size of 999999 in a 200-byte file reaches before its start: no block.
  {
    TID3v1 tag;
    // 185 bytes and a trailer of 15 make the 200. The size is made of digits and the end mark is
    // right, so nothing but the check against the file's start can refuse it.
    ASSERT_TRUE(tag.ReadFromFile(Write(TBytes(185, 'a') + "999999LYRICS200")));
    EXPECT_FALSE(tag.ExistsLyrics2());
    EXPECT_EQ(tag.TagSize(), 0);
  }
  // A field longer than the block is not read past it.
  {
    TBytes block = Lyrics3Block({{"EAR", "Name"}});
    // 11 is the length of LYRICSBEGIN and 3 that of the identifier, so the five characters
    // replaced are the length digits of the EAR field. The block itself is still found; the field
    // alone is dropped.
    block.replace(11 + 3, 5, "99999");
    TID3v1 tag;
    ASSERT_TRUE(tag.ReadFromFile(Write(TBytes(20, 'a') + block)));
    EXPECT_TRUE(tag.ExistsLyrics2());
    EXPECT_EQ(tag.Artist(), u"");
  }
  // A size not made of digits, or a block without its begin mark.
  {
    TID3v1 tag;
    ASSERT_TRUE(tag.ReadFromFile(Write(TBytes(100, 'a') + "00x020LYRICS200")));
    EXPECT_FALSE(tag.ExistsLyrics2());
    // This size is made of digits and fits the file, but the place it points to holds letters a
    // instead of LYRICSBEGIN.
    ASSERT_TRUE(tag.ReadFromFile(Write(TBytes(100, 'a') + "000020LYRICS200")));
    EXPECT_FALSE(tag.ExistsLyrics2());
  }
}

using ID3v2Read = Files;

// Frames are put into the fields they feed. TIT1 and TOPE stand in for the title and artist when
// their usual frames are absent, and TOAL must give way to the TALB that follows it.
TEST_F(ID3v2Read, SlotsFallbacksAndTexts) {
  const TBytes frames =
      TextFrame(3, "TIT1", "Grouping") + TextFrame(3, "TOPE", "Original") + TextFrame(3, "TALB", "Album") +
      TextFrame(3, "TOAL", "Old album") + TextFrame(3, "TRCK", "3/12") + TextFrame(3, "TDRC", "2015-04-01") +
      TextFrame(3, "TCON", "(17)Rock") +
      ID3v2Frame(3, "COMM", TBytes("\0eng", 4) + "Desc" + TBytes(1, '\0') + "The comment") +
      TextFrame(3, "TCOM", "Composer") + TextFrame(3, "TENC", "Encoder") + TextFrame(3, "TCOP", "(C)") +
      TextFrame(3, "TLAN", "eng") + ID3v2Frame(3, "WXXX", TBytes("\0site\0http://x.org/", 19)) +
      TextFrame(3, "TSIZ", "12345") + TextFrame(3, "TALB", "Last album");
  TID3v2 tag;
  // The 100 bytes of padding end the walk before the file's own bytes. With the header's 10 they
  // make up the 110 that Size() counts beyond the frames.
  ASSERT_TRUE(tag.ReadFromFile(Write(ID3v2Tag(3, frames, 0, 100) + TBytes(50, 'a'))));
  EXPECT_TRUE(tag.Exists());
  EXPECT_EQ(tag.VersionID(), 3);
  EXPECT_EQ(tag.Size(), static_cast<int32_t>(frames.size() + 110));
  EXPECT_EQ(tag.Title(), u"Grouping");
  EXPECT_EQ(tag.Artist(), u"Original");
  EXPECT_EQ(tag.Album(), u"Last album");  // the last frame wins
  EXPECT_EQ(tag.Track(), 3);
  EXPECT_EQ(tag.TrackText(), u"3/12");
  // The date 2015-04-01 is cut to its year, and below it the number in brackets is dropped from
  // (17)Rock since a name follows.
  EXPECT_EQ(tag.Year(), u"2015");
  EXPECT_EQ(tag.Genre(), u"Rock");
  // A comment frame holds the encoding, a language of three letters and a description ended by a
  // zero; the text begins after these. A link with a description, as in WXXX, likewise starts
  // after its zero.
  EXPECT_EQ(tag.Comment(), u"The comment");
  EXPECT_EQ(tag.Composer(), u"Composer");
  EXPECT_EQ(tag.Encoder(), u"Encoder");
  EXPECT_EQ(tag.Copyright(), u"(C)");
  EXPECT_EQ(tag.Language(), u"eng");
  EXPECT_EQ(tag.Link(), u"http://x.org/");
  EXPECT_EQ(tag.TSIZ(), u"12345");
}

// The first byte of a text frame names its encoding, and the rows go through 0 to 3 and one
// unknown value.
TEST_F(ID3v2Read, Encodings) {
  struct Case {
    const char* name;
    TBytes frame;
    std::u16string title;
  };
  // ÿ in little-endian is the pair FF 00, just what undoing unsynchronisation would shorten. The
  // tag does not carry that flag, so the zero must stay, or the letters after it would shift by a
  // byte.
  const TBytes le = TBytes("\xFF\xFE", 2) + Utf16Le(u"A\u00FFB\u0142", false);
  TBytes be = "\xFE\xFF";
  for (char16_t c : std::u16string(u"\u0142\u00FF")) be += BigEndian(c, 2);
  // Encoding 2 has no byte-order mark: the bytes are big-endian from the first one on.
  TBytes be2;
  for (char16_t c : std::u16string(u"Z\u0103")) be2 += BigEndian(c, 2);
  // The UTF-8 literal is split before its d because \xB3d would be read as one hexadecimal escape.
  const Case cases[] = {
      {"0: Windows-1252", TextFrame(3, "TIT2", "Caf\xE9\x80"), u"Café€"},
      {"1: little-endian after its mark", TextFrame(3, "TIT2", le + TBytes(2, '\0'), 1), u"A\u00FFB\u0142"},
      {"1: big-endian after its mark", TextFrame(3, "TIT2", be, 1), u"\u0142\u00FF"},
      {"2: UTF-16BE", TextFrame(3, "TIT2", be2, 2), u"Z\u0103"},
      {"3: UTF-8",
       TextFrame(3, "TIT2",
                 "\xC5\x81\xC3\xB3"
                 "d\xC5\xBA",
                 3),
       u"Łódź"},
      {"unknown encoding 4: not stored", TextFrame(3, "TIT2", "x", 4), u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadFromFile(Write(ID3v2Tag(3, c.frame))));
    EXPECT_EQ(tag.Title(), c.title);
  }
}

// Rows for the layouts of 2.2, 2.3 and 2.4, with a title placed where a wrong step in the walk
// would miss it. A tag of version 5 exists, but none of its frames are read.
TEST_F(ID3v2Read, VersionsAndLayouts) {
  const TBytes title = "Title";
  struct Case {
    const char* name;
    TBytes file;
    int version;
    const char16_t* title;
  };
  // The first frame's data are 301 bytes, with the encoding. Version 2.4 writes that in groups of
  // seven bits, as 00 00 02 2D; read as a plain number it would be 557, and the walk would step
  // over the title.
  const TBytes v24big = TextFrame(4, "TXXX", TBytes(300, 'x')) + TextFrame(4, "TIT2", title);
  // 2.3 unsynchronised: a frame whose bytes hold 0xFF 0x00 and 0xFF 0xE0.
  const TBytes v23frames = TextFrame(3, "TIT2",
                                     "A\xFF"
                                     "B") +
                           TextFrame(3, "TPE1",
                                     "\xFF\xE0"
                                     "C");
  // The zero byte goes in after the frames are built: TPE1's size still says 4 while 5 bytes stand
  // in the tag. The reader must take such zeros out of the whole tag before it trusts a frame
  // size.
  const TBytes v23unsync = ID3v2Tag(3, Unsynchronised(v23frames), id3v2::kUnsynchronised);
  // 2.4 unsynchronised per frame: its size counts the unsynchronised bytes.
  const TBytes raw = TBytes(1, '\1') + "\xFF\xFE" + Utf16Le(u"\u00FF\u0100", false);
  // The seven bytes 01 FF FE FF 00 00 01 become nine: a zero goes in between FF and FE, and
  // another after the second FF.
  const TBytes v24unsync = Unsynchronised(raw);
  // The flag is on the frame and not on the tag, so the reader must undo it per frame, after the
  // walk has used the stored size of 9.
  const TBytes v24 = ID3v2Tag(4, ID3v2Frame(4, "TIT2", v24unsync, id3v2::kUnsynchronised24));
  // Extended headers: 2.3 counts after its size, 2.4 its whole size.
  const TBytes ext23 = BigEndian(6, 4) + TBytes(6, '\0');
  // The size 6 counts its own four bytes and the two after them. The 2.3 header above also says 6,
  // but is 10 bytes long; mixing up the two rules would start the walk in the wrong place.
  const TBytes ext24 = SyncSafe(6) + TBytes("\x01\x00", 2);
  const Case cases[] = {
      {"2.2", ID3v2Tag(2, TextFrame(2, "TT2", title) + TextFrame(2, "TP1", "A")), 2, u"Title"},
      {"2.4 frame of 300 bytes first", ID3v2Tag(4, v24big), 4, u"Title"},
      {"2.3 unsynchronised", v23unsync, 3,
       u"A\u00FF"
       "B"},
      {"2.4 unsynchronised frame", v24, 4, u"\u00FF\u0100"},
      {"2.3 extended header", ID3v2Tag(3, ext23 + TextFrame(3, "TIT2", title), id3v2::kExtendedHeader), 3, u"Title"},
      {"2.4 extended header", ID3v2Tag(4, ext24 + TextFrame(4, "TIT2", title), id3v2::kExtendedHeader), 4, u"Title"},
      {"version 5: no texts", ID3v2Tag(5, TextFrame(3, "TIT2", title)), 5, u""},
      {"800-byte frame: walk goes on",
       ID3v2Tag(3, TextFrame(3, "COMM", TBytes(800, 'c')) + TextFrame(3, "TIT2", title)), 3, u"Title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadFromFile(Write(c.file + TBytes(20, 'a'))));
    EXPECT_TRUE(tag.Exists());
    EXPECT_EQ(tag.VersionID(), c.version);
    EXPECT_EQ(tag.Title(), c.title);
  }
  // The table compares titles alone, but the byte put into this tag is in the artist, so the
  // artist is checked here: E0 after FF must come back as à with no zero between.
  TID3v2 v23;
  ASSERT_TRUE(v23.ReadFromFile(Write(v23unsync)));
  EXPECT_EQ(v23.Artist(),
            u"\u00FF\u00E0"
            "C");
}

TEST_F(ID3v2Read, SizesAndFaults) {
  // A tag past the file: Exists, Size 0, no texts.
  {
    TBytes file = ID3v2Tag(3, TextFrame(3, "TIT2", "T"));
    // Bytes 6 to 9 of the header hold the tag's size, after the three letters, two version bytes
    // and the flags.
    file.replace(6, 4, SyncSafe(100000));
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadFromFile(Write(file)));
    EXPECT_TRUE(tag.Exists());
    EXPECT_EQ(tag.Size(), 0);
    EXPECT_EQ(tag.Title(), u"");
  }
  // A 2.3 frame of size 0xFFFFFFF0 after the title keeps the title.
  {
    // 0xFFFFFFF0 is -16 as a signed number, so the walk must neither step back nor run past the
    // tag, and must keep what it has read.
    const TBytes body = TextFrame(3, "TIT2", "Kept") + "TPE1" + BigEndian(0xFFFFFFF0u, 4) + TBytes(2, '\0') + "x";
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadFromFile(Write(ID3v2Tag(3, body, 0, 50))));
    EXPECT_EQ(tag.Title(), u"Kept");
    EXPECT_EQ(tag.Artist(), u"");
  }
  // A footer adds 10; the size bytes are taken unmasked.
  {
    // The footer of ten bytes stands after the tag and is not in the header's size. Size() must
    // add it, so that a reader of the audio starts at the five bytes a.
    TBytes file = ID3v2Tag(4, TextFrame(4, "TIT2", "F"), id3v2::kFooter) + "3DI" + TBytes(7, '\0') + TBytes(5, 'a');
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadFromFile(Write(file)));
    EXPECT_EQ(tag.Size(), static_cast<int32_t>(file.size() - 5));
    EXPECT_EQ(tag.Title(), u"F");
  }
  {
    TID3v2 tag;
    // Four bytes are fewer than the header's ten, and the read fails; the 20 bytes below are
    // enough for a header, so that read succeeds and finds no tag.
    EXPECT_FALSE(tag.ReadFromFile(Write("ID3\3")));
    ASSERT_TRUE(tag.ReadFromFile(Write(TBytes(20, 'x'))));
    EXPECT_FALSE(tag.Exists());
    EXPECT_EQ(tag.Size(), 0);
  }
  // Track and genre texts.
  struct Case {
    TBytes track, genre;
    int number;
    const char16_t* genreText;
  };
  // A3 does not start with a digit and 70000 is out of range, so both give track 0. Genre texts
  // lose all their bracketed numbers: (13) leaves nothing, and (1)(2)Jazz leaves Jazz.
  const Case cases[] = {{"A3", "(13)", 0, u""}, {"7", "Pop", 7, u"Pop"}, {"70000", "(1)(2)Jazz", 0, u"Jazz"}};
  for (const Case& c : cases) {
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadFromFile(Write(ID3v2Tag(3, TextFrame(3, "TRCK", c.track) + TextFrame(3, "TCON", c.genre)))));
    EXPECT_EQ(tag.Track(), c.number) << c.track;
    EXPECT_EQ(tag.Genre(), c.genreText) << c.genre;
  }
}

using APERead = Files;

// Items are walked up to the end of the tag, whatever count the footer claims. The last row
// declares 2^31 items, and the read must stop after the three that are there.
TEST_F(APERead, ItemsFootersAndLimits) {
  const TBytes value600(600, 'v');
  const TBytes audio(1000, 'a');
  struct Case {
    const char* name;
    TBytes file;
    bool result, exists;
    int version;
    size_t items;
  };
  const Case cases[] = {
      {"2.0 with header, before ID3v1",
       audio + APETagBytes(2000, {{"Title", "T"}, {"Long", value600}, {"Artist", "A"}}, true) + ID3v1Tag({}), true,
       true, 2000, 3},
      {"1.0 without header", audio + APETagBytes(1000, {{"Title", "T"}}, false), true, true, 1000, 1},
      {"none", audio, true, false, 0, 0},
      {"32 bytes", TBytes(32, 'a'), false, false, 0, 0},
      {"count 2^31 over 3 items", audio + APETagBytes(2000, {{"A", "1"}, {"B", "2"}, {"C", "3"}}, false, 0x80000000u),
       true, true, 2000, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAPETag tag;
    EXPECT_EQ(tag.ReadFromFile(Write(c.file)), c.result);
    EXPECT_EQ(tag.Exists(), c.exists);
    EXPECT_EQ(tag.Version(), c.version);
    EXPECT_EQ(tag.Fields().size(), c.items);
  }
  TAPETag tag;
  // The first file has Title, Long and Artist. Long is kept as 250 of its 600 characters, but the
  // walk must still step over all 600 or Artist would not be found.
  ASSERT_TRUE(tag.ReadFromFile(Write(cases[0].file)));
  EXPECT_EQ(tag.Fields()[1].Value.size(), 250u);
  EXPECT_EQ(tag.Fields()[2].Name, u"Artist");
  EXPECT_EQ(tag.SeekField(u"artist"), u"A");
  EXPECT_EQ(tag.SeekField(u"none"), u"");
  tag.InsertField(3, u"X", u"x");  // at the count: nothing
  EXPECT_EQ(tag.Fields().size(), 3u);
  // The list grows to four, X first. Below, a swap with index 9 changes nothing, the swap with
  // index 1 moves X, and removing index 1 takes it out; index -1 is ignored, which leaves three.
  tag.InsertField(0, u"X", u"x");
  EXPECT_EQ(tag.Fields()[0].Name, u"X");
  tag.SwapFields(0, 9);
  EXPECT_EQ(tag.Fields()[0].Name, u"X");
  tag.SwapFields(0, 1);
  EXPECT_EQ(tag.Fields()[1].Name, u"X");
  tag.RemoveField(1);
  tag.RemoveField(-1);
  EXPECT_EQ(tag.Fields().size(), 3u);
  // A tag size larger than the file gives the tag but no items.
  TBytes bad = audio + APETagBytes(2000, {{"A", "1"}}, false);
  // The footer is the last 32 bytes, and its size field follows 8 bytes of name and 4 of version.
  bad.replace(bad.size() - 32 + 12, 4, LittleEndian(0xFFFFFFF0u, 4));
  ASSERT_TRUE(tag.ReadFromFile(Write(bad)));
  EXPECT_TRUE(tag.Exists());
  // The same object held three items before this read, so an empty list also shows that old items
  // are cleared.
  EXPECT_TRUE(tag.Fields().empty());
}

using MPEGRead = Files;

TEST_F(MPEGRead, KnownAnswers) {
  // Xing of 10,000 frames at 44,100 Hz.
  {
    TMPEGaudio mpeg;
    // Only four frames are in the file, so the duration and frame count must come from the Xing
    // header and not from the file's length.
    ASSERT_TRUE(mpeg.ReadFromFile(Write(XingFrame(10000, 10000 * 417) + MpegFrames(3))));
    EXPECT_TRUE(mpeg.VBR().Found);
    EXPECT_EQ(mpeg.VBR().ID, "Xing");
    // 144 × 8 is the 1152 samples of a Layer III frame in MPEG 1.
    EXPECT_NEAR(mpeg.Duration(), 144.0 * 8 * 10000 / 44100, 1e-9);
    EXPECT_NEAR(mpeg.Duration(), 261.224, 0.001);
    EXPECT_EQ(mpeg.Frames(), 10000);
    // 10,000 frames of 417 bytes are 4,170,000 bytes over 261.224 s, or 127.7 kbit/s, given as
    // 128.
    EXPECT_EQ(mpeg.BitRate(), 128);
    EXPECT_EQ(mpeg.EncoderID(), 3);
    EXPECT_EQ(mpeg.Encoder(), u"LAME 3.97");
    EXPECT_EQ(mpeg.Version(), u"MPEG 1");
    EXPECT_EQ(mpeg.Layer(), u"Layer III");
    EXPECT_TRUE(mpeg.Valid());
  }
  // 5,000,000 bytes of CBR 128 with a 200 KB ID3v2 tag and ID3v1.
  {
    const TBytes tag = ID3v2Tag(3, TextFrame(3, "TIT2", "T"), 0, 200 * 1024);
    // The audio fills what the two tags leave of exactly 5,000,000 bytes. One frame too many is
    // made and then cut, so the last frame is incomplete, as in files from elsewhere.
    const size_t audio = 5000000 - tag.size() - 128;
    TBytes frames = MpegFrames(static_cast<int>(audio / 417 + 1));
    frames.resize(audio);
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFromFile(Write(tag + frames + ID3v1Tag({}))));
    EXPECT_EQ(mpeg.FileLength(), 5000000);
    EXPECT_EQ(mpeg.MPEGStart(), static_cast<int64_t>(tag.size()));
    EXPECT_EQ(mpeg.MPEGEnd(), 5000000 - 128);
    // At a constant rate the duration is the bytes between the tags over the bit rate: 4,795,050 ×
    // 8 / 128,000 = 299.69 s. Counting the large ID3v2 tag as audio would add almost 13 s.
    EXPECT_NEAR(mpeg.Duration(), (5000000.0 - 128 - mpeg.MPEGStart()) * 8 / 128000, 1e-9);
    EXPECT_FALSE(mpeg.VBR().Found);
    EXPECT_TRUE(mpeg.Valid());
  }
  // A false sync is passed over; the frame after it is found.
  {
    // The header at 10 promises the next frame at 427, where there is only filler. The first real
    // frame starts at 10 + 4 + 100 = 114 and is followed by another at 531.
    const TBytes file = TBytes(10, '\0') + MpegFrameHeader(9) + TBytes(100, '\0') + MpegFrames(3);
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFromFile(Write(file)));
    EXPECT_EQ(mpeg.Frame().Position, 114);
  }
  // A candidate at offset 1730 is not tried: the next block's is found.
  {
    const TBytes file = TBytes(1730, '\0') + MpegFrames(10);
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFromFile(Write(file)));
    ASSERT_TRUE(mpeg.Frame().Found);
    // Frames start at 1730, 2147, 2564, 2981, 3398 and 3815, so the first at or after 3458 is
    // 3815. The remainder check proves that the position found is a true start and not a chance
    // sync inside a frame.
    EXPECT_GE(mpeg.Frame().Position, 3458);
    EXPECT_EQ((mpeg.Frame().Position - 1730) % 417, 0);
  }
  // VBRI, and random bytes.
  {
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFromFile(Write(VbriFrame(500, 500 * 417) + MpegFrames(3))));
    EXPECT_EQ(mpeg.VBR().ID, "VBRI");
    EXPECT_EQ(mpeg.Frames(), 500);
    EXPECT_EQ(mpeg.EncoderID(), 2);
    EXPECT_EQ(mpeg.Encoder(), u"FhG");
    // The object has just read a VBRI file, so these checks also show that a failed search leaves
    // nothing of the last file behind.
    ASSERT_TRUE(mpeg.ReadFromFile(Write(TBytes(20000, '\x12'))));
    EXPECT_FALSE(mpeg.Valid());
    EXPECT_EQ(mpeg.Duration(), 0);
    EXPECT_EQ(mpeg.Version(), u"MPEG ?");
    EXPECT_FALSE(mpeg.ReadFromFile(dir / "missing.mp3"));
  }
  // A VBR count of 0 or below is no VBR header.
  {
    TMPEGaudio mpeg;
    // 0x80000000 is negative as a signed 32-bit number. The header is then ignored, and the bit
    // rate comes from the frame's own header.
    ASSERT_TRUE(mpeg.ReadFromFile(Write(XingFrame(0x80000000u, 1000) + MpegFrames(30))));
    EXPECT_FALSE(mpeg.VBR().Found);
    EXPECT_EQ(mpeg.BitRate(), 128);
  }
  // A CBR file with the mark LAME3.97 in the last block before ID3v1.
  {
    TBytes frames = MpegFrames(40);
    // With no VBR header the encoder's mark is sought near the end of the audio; here it starts
    // 100 bytes before the ID3v1 tag.
    frames.replace(frames.size() - 100, 8, "LAME3.97");
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFromFile(Write(frames + ID3v1Tag({}))));
    EXPECT_EQ(mpeg.Encoder(), u"LAME 3.97");
  }
  // MPEG 2 Layer I has the coefficient 48, as MPEG 1's.
  {
    // Version bits 2 are MPEG 2 and layer bits 3 are Layer I; the indexes then mean 32 kbit/s and
    // 22,050 Hz.
    const TBytes h = MpegFrameHeader(1, 0, 2, 3);
    // 48 × 32 × 1000 / 22050 = 69 bytes a frame.
    TBytes frame = h + TBytes(65, '\0');
    TBytes file;
    for (int i = 0; i < 100; ++i) file += frame;
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFromFile(Write(file)));
    EXPECT_EQ(mpeg.Frame().Size, 69);
    EXPECT_EQ(mpeg.Version(), u"MPEG 2");
    EXPECT_EQ(mpeg.Layer(), u"Layer I");
  }
}

using WAVRead = Files;

TEST_F(WAVRead, KnownAnswers) {
  struct Case {
    const char* name;
    TBytes file;
    bool valid;
    uint32_t samples, header;
    double duration;
  };
  // The chunk's 26 bytes are INFO, INAM, a size and 14 bytes of text. The text's size says 13, and
  // the last zero pads it to an even length, as RIFF requires.
  const TBytes list =
      "LIST" + LittleEndian(26, 4) + "INFOINAM" + LittleEndian(13, 4) + "A title here" + TBytes(2, '\0');
  // 1,764,000 bytes are 441,000 samples of 4 bytes and 10 s at 176,400 bytes a second. A block
  // align of 0 gives 0 samples and must not be divided by; the duration still comes from the byte
  // rate. A file that is not RIFF is read without failure but is not valid.
  const Case cases[] = {
      {"44-byte header", WavFile({}, 1764000), true, 441000, 44, 10.0},
      {"18-byte fmt", WavFile({.extra = 2}, 1764000), true, 441000, 46, 10.0},
      {"LIST before data", WavFile({}, 176400, list), true, 44100, static_cast<uint32_t>(44 + list.size()), 1.0},
      {"not RIFF", TBytes(100, 'x'), false, 0, 0, 0},
      {"block align 0", WavFile({.blockAlign = 0}, 17640), true, 0, 44, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWAVfile wav;
    ASSERT_TRUE(wav.ReadFromFile(Write(c.file)));
    EXPECT_EQ(wav.Valid(), c.valid);
    EXPECT_EQ(wav.SampleNumber(), c.samples);
    EXPECT_EQ(wav.HeaderSize(), c.header);
    EXPECT_NEAR(wav.Duration(), c.duration, 1e-9);
  }
  TWAVfile wav;
  ASSERT_TRUE(wav.ReadFromFile(Write(WavFile({}, 1764000))));
  // 176,400 bytes × 8 / 1000, in kbit/s and not rounded.
  EXPECT_NEAR(wav.Bitrate(), 1411.2, 1e-9);
  EXPECT_EQ(wav.Format(), u"Windows PCM");
  EXPECT_EQ(wav.ChannelMode(), u"Stereo");
  EXPECT_FALSE(wav.ReadFromFile(dir / "missing.wav"));
}

TEST_F(WAVRead, TrimsAndSilence) {
  // 40,000 bytes are 10,000 samples of 4 bytes. The data start at 44; 400 zero bytes there make
  // 100 silent samples, and 80 at the end make 20. The filler between is 0x01, so it is not
  // silence.
  TBytes file = WavFile({}, 40000);
  file.replace(44, 400, TBytes(400, '\0'));
  file.replace(file.size() - 80, 80, TBytes(80, '\0'));
  const std::string path = Write(file);
  TWAVfile wav;
  ASSERT_TRUE(wav.ReadFromFile(path));
  wav.FindSilence(true, true);
  EXPECT_EQ(wav.AmountTrimBegin(), 100u);
  EXPECT_EQ(wav.AmountTrimEnd(), 20u);
  // More frames than the file holds: refused, the file untouched.
  EXPECT_FALSE(wav.TrimFromEnd(10001));
  EXPECT_EQ(platform::testing::ReadTextFile(path), file);
  ASSERT_TRUE(wav.TrimFromEnd(1000));
  EXPECT_EQ(platform::testing::ReadTextFile(path).size(), file.size() - 4000);
  // A new object reads the file after each trim, so the checks see what was written to the disk
  // and not what the trimming object remembers.
  TWAVfile again;
  ASSERT_TRUE(again.ReadFromFile(path));
  EXPECT_EQ(again.SampleNumber(), 9000u);
  EXPECT_EQ(again.FileSize(), file.size() - 4000);
  ASSERT_TRUE(again.TrimFromBeginning(100));
  TWAVfile third;
  ASSERT_TRUE(third.ReadFromFile(path));
  EXPECT_EQ(third.SampleNumber(), 8900u);
  // Trimming 100 samples moves the start of the data on by 400 bytes: 44 + 400. The data then
  // begin at the first sound, so no silence is found below.
  EXPECT_EQ(third.HeaderSize(), 444u);
  third.FindSilence(true, false);
  EXPECT_EQ(third.AmountTrimBegin(), 0u);
}

using AACRead = Files;

TEST_F(AACRead, KnownAnswers) {
  // A 372-byte MPEG-2 CBR frame at 44,100 Hz.
  {
    // Any buffer fullness but 0x7FF, the value for a variable rate, means a constant rate. The
    // reader then counts the first of these six frames and stops, as one frame gives the rate: 372
    // × 8 / 1024 × 44,100 = 128,165.6, rounded to 128,166.
    TBytes file = AdtsFrame(372, false, 4, 2, 0x100);
    for (int i = 0; i < 5; ++i) file += AdtsFrame(372, false, 4, 2, 0x100);
    TAACfile aac;
    ASSERT_TRUE(aac.ReadFromFile(Write(file)));
    EXPECT_EQ(aac.TotalFrames(), 1);
    EXPECT_EQ(aac.BitRate(), 128166);
    EXPECT_EQ(aac.BitRateType(), u"CBR");
    EXPECT_EQ(aac.MPEGVersion(), u"MPEG-2");
    EXPECT_TRUE(aac.Valid());
  }
  // MPEG-4 VBR frames after an ID3v2 tag, an ID3v1 tag after them: the
  // frame length at bit 30, the walk stopping at "TAG".
  {
    const TBytes tag = ID3v2Tag(3, TextFrame(3, "TIT2", "T"));
    TBytes frames;
    // The lengths run from 200 to 219, 4190 bytes in all, so one wrong length would break the walk
    // to the next frame.
    for (int i = 0; i < 20; ++i) frames += AdtsFrame(200 + static_cast<size_t>(i));
    TAACfile aac;
    ASSERT_TRUE(aac.ReadFromFile(Write(tag + frames + ID3v1Tag({}))));
    EXPECT_EQ(aac.TotalFrames(), 20);
    EXPECT_EQ(aac.MPEGVersion(), u"MPEG-4");
    EXPECT_EQ(aac.Profile(), u"AAC LC");
    EXPECT_EQ(aac.SampleRate(), 44100);
    EXPECT_EQ(aac.Channels(), 2);
    // The average over 20 frames: 4190 × 8 / 1024 / 20 × 44,100 gives 72,179. The duration below
    // counts the 128 bytes of the ID3v1 tag too; the ID3v2 tag in front is left out.
    EXPECT_EQ(aac.BitRate(), static_cast<int32_t>(std::nearbyint(44100 * (frames.size() * 8.0 / 1024 / 20))));
    EXPECT_NEAR(aac.Duration(), (frames.size() + 128) * 8.0 / aac.BitRate(), 1e-9);
  }
  {
    TAACfile aac;
    // An ADTS header needs twelve set bits; FF 12 has eight, so no header type is found although
    // the read succeeds.
    ASSERT_TRUE(aac.ReadFromFile(Write(TBytes("\xFF\x12", 2) + TBytes(100, 'a'))));
    EXPECT_EQ(aac.HeaderTypeID(), 0);
    EXPECT_FALSE(aac.Valid());
    EXPECT_FALSE(aac.ReadFromFile(Write(TBytes(20, 'a'))));  // too short for an APE footer
  }
  // ADIF: no copyright id, CBR of 128,000, LC at 44,100 Hz, one front pair.
  {
    uint64_t hi = 0;
    std::string bits;
    // Appends the lowest n bits of v as the characters 0 and 1, highest bit first, because the
    // fields of an ADIF header do not end at bytes.
    auto put = [&](uint64_t v, int n) {
      for (int i = n - 1; i >= 0; --i) bits += ((v >> i) & 1) ? '1' : '0';
    };
    // The four ASCII letters ADIF. With them the header has 107 bits and is filled up to 112, or
    // 14 bytes, before the audio.
    put(0x41444946, 32);
    put(0, 1);  // copyright id absent
    put(0, 2);  // original, home
    put(0, 1);  // CBR
    put(128000, 23);
    put(0, 4);   // program elements - 1
    put(0, 20);  // buffer fullness
    put(0, 4);   // element tag
    put(1, 2);   // LC
    put(4, 4);   // 44,100 Hz
    put(1, 4);   // front elements
    put(0, 4);   // side
    put(0, 4);   // back
    put(0, 2);   // lfe
    (void)hi;
    while (bits.size() % 8) bits += '0';
    TBytes file;
    for (size_t i = 0; i < bits.size(); i += 8) file += static_cast<char>(std::stoi(bits.substr(i, 8), nullptr, 2));
    file += TBytes(4000, '\x44');
    TAACfile aac;
    ASSERT_TRUE(aac.ReadFromFile(Write(file)));
    EXPECT_EQ(aac.HeaderType(), u"ADIF");
    EXPECT_EQ(aac.MPEGVersion(), u"MPEG-4");
    EXPECT_EQ(aac.BitRate(), 128000);
    EXPECT_EQ(aac.Profile(), u"AAC LC");
    EXPECT_EQ(aac.SampleRate(), 44100);
    EXPECT_EQ(aac.Channels(), 1);
    EXPECT_EQ(aac.TotalFrames(), 0);
    EXPECT_NEAR(aac.Ratio(), static_cast<double>(file.size()) / 44 * 100, 1e-9);
  }
}

using WMARead = Files;

TEST_F(WMARead, KnownAnswersAndFaults) {
  const TBytes description =
      AsfObject(asf::kContentDescription, LittleEndian(Utf16Le(u"First").size(), 2) + LittleEndian(6, 2) +
                                              LittleEndian(0, 2) + LittleEndian(6, 2) + LittleEndian(0, 2) +
                                              Utf16Le(u"First") + Utf16Le(u"Au") + Utf16Le(u"Co"));
  // The first number is the count of descriptors. Type 0 is a text and type 3 a 32-bit number, and
  // both ways of giving the track are here. The name of the genre has other case and a space at
  // its end, and must still be matched.
  const TBytes extended = AsfObject(asf::kExtendedContentDescription,
                                    LittleEndian(5, 2) + ExtendedDescriptor(u"WM/TrackNumber", 3, LittleEndian(5, 4)) +
                                        ExtendedDescriptor(u"WM/Year", 0, Utf16Le(u"2016")) +
                                        ExtendedDescriptor(u"WM/Track", 0, Utf16Le(u"5")) +
                                        ExtendedDescriptor(u"WM/Title", 0, Utf16Le(std::u16string(300, u'x'))) +
                                        ExtendedDescriptor(u"wm/genre ", 0, Utf16Le(u"Jazz")));
  {
    const TBytes head = WmaFile(128000, 2, 44100, 16000, description + extended, 2, 0);
    // The file is filled up to exactly 4,000,000 bytes, which at 128,000 bit/s last 250 s.
    const TBytes file = head + TBytes(4000000 - head.size(), '\x33');
    TWMAfile wma;
    ASSERT_TRUE(wma.ReadFromFile(Write(file)));
    ASSERT_TRUE(wma.Valid());
    EXPECT_NEAR(wma.Duration(), 250.0, 1e-9);
    EXPECT_EQ(wma.BitRate(), 128);
    // The title of 300 letters replaces First and is itself cut to 250.
    EXPECT_EQ(wma.Title(), std::u16string(250, u'x'));  // the later object wins
    EXPECT_EQ(wma.Artist(), u"Au");
    EXPECT_EQ(wma.Comment(), u"Co");
    EXPECT_EQ(wma.Year(), u"2016");
    EXPECT_EQ(wma.Track(), 5);
    EXPECT_EQ(wma.Genre(), u"Jazz");
    EXPECT_EQ(wma.ChannelMode(), u"Stereo");
  }
  struct Case {
    const char* name;
    TBytes file;
    bool result, valid;
  };
  // The header object's own fields take 30 bytes, and the first object inside starts with a GUID
  // of 16; its size comes next. A size of 0 would keep a walk on the same object for good, so the
  // read must fail.
  TBytes zeroObject = WmaFile(128000, 2, 44100, 16000);
  zeroObject.replace(30 + 16, 8, LittleEndian(0, 8));
  TBytes longObject = WmaFile(128000, 2, 44100, 16000);
  longObject.replace(30 + 16, 8, LittleEndian(0x7FFFFFFF, 8));
  // A sound structure with stream values the reader does not take gives true but is not valid,
  // while a broken structure fails the read. The first row carries a title, so the empty title
  // expected below shows that an invalid file yields no texts.
  const Case cases[] = {
      {"6 channels", WmaFile(128000, 6, 44100, 16000, description, 1), true, false},
      {"192,000 Hz", WmaFile(128000, 2, 192000, 16000), true, false},
      {"an MPEG file named .wma", MpegFrames(10), true, false},
      {"an object of size 0", zeroObject, false, false},
      {"an object past the header", longObject, false, false},
      {"cut inside the header", WmaFile(128000, 2, 44100, 16000).substr(0, 100), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWMAfile wma;
    EXPECT_EQ(wma.ReadFromFile(Write(c.file)), c.result);
    EXPECT_EQ(wma.Valid(), c.valid);
    EXPECT_EQ(wma.Title(), u"");
  }
  // A string longer than its object.
  TBytes bad = WmaFile(128000, 2, 44100, 16000,
                       AsfObject(asf::kContentDescription, LittleEndian(400, 2) + TBytes(8, '\0') + Utf16Le(u"T")), 1);
  TWMAfile wma;
  // The title claims 400 bytes where the object has 4 left after its lengths, so the read fails
  // and does not take bytes of what follows.
  EXPECT_FALSE(wma.ReadFromFile(Write(bad)));
  EXPECT_FALSE(wma.Valid());
}

using ScanRead = Files;

// ReadMediaTags picks the reader by the file's extension, so here the files get names. An ID3v1
// tag, where there is one, supplies the texts even when an ID3v2 tag is present.
TEST_F(ScanRead, ReaderByExactExtensionAndID3v1First) {
  const TBytes frames = MpegFrames(400);
  const TBytes both = ID3v2Tag(3, TextFrame(3, "TIT2", "From v2") + TextFrame(3, "TCOM", "Comp")) + frames +
                      ID3v1Tag({.title = "From v1", .artist = "Tab\there", .trackMark = 0, .track = 4, .genre = 200});
  const TBytes v2only = ID3v2Tag(4, TextFrame(4, "TIT2", "Only v2") + TextFrame(4, "TRCK", "0")) + frames;
  struct Case {
    const char* name;
    TBytes file;
    bool exists;
    const char16_t* version;
    const char16_t* title;
    bool duration;
  };
  // The same bytes are read as both.mp3 but not as Song.MP3 or x.mp: the extension must match in
  // case and in full. A .wav counts as existing with its kind as the version, though it has no
  // texts.
  const Case cases[] = {
      {"both.mp3", both, true, u"1.1", u"From v1", true},
      {"v2.mp3", v2only, true, u"2.4", u"Only v2", true},
      {"none.mp3", frames, false, u"", u"", true},
      {"Song.MP3", both, false, u"", u"", false},
      {"x.mp", both, false, u"", u"", false},
      {"tone.wav", WavFile({}, 176400), true, u"wav", u"", true},
      {"clip.mpg", TBytes(5000, 'r'), false, u"Other", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TMediaTags tags = ReadMediaTags(Write(c.file, c.name));
    EXPECT_EQ(tags.Exists, c.exists);
    EXPECT_EQ(tags.Version, c.version);
    EXPECT_EQ(tags.Title, c.title);
    EXPECT_EQ(tags.Duration.has_value(), c.duration);
  }
  // The loop's files are still in the test's folder, so these checks must come after it.
  const TMediaTags tags = ReadMediaTags(dir / "both.mp3");
  EXPECT_EQ(tags.Artist, u"Tab here");  // a tab cannot shift the rows' cells
  EXPECT_EQ(tags.Genre, u"");           // genre 200
  EXPECT_EQ(tags.Track, u"4");
  // A comment that is absent from the ID3v1 tag is given as a dash, unlike the other empty texts.
  EXPECT_EQ(tags.Comment, u"-");
  // The ID3v2 tag of this file does have a composer, so the empty text proves that the two tags
  // are not mixed. Kinds still lists both.
  EXPECT_EQ(tags.Composer, u"");  // ID3v1 has none
  EXPECT_EQ(tags.Kinds, (std::vector<std::string>{"id3v1", "id3v2.3"}));
  EXPECT_EQ(ReadMediaTags(dir / "v2.mp3").Track, u"");  // track 0 is not written
  EXPECT_EQ(ReadMediaTags(dir / "v2.mp3").Composer, u"");
  EXPECT_FALSE(ReadMediaTags(dir / "missing.mp3").Exists);
  // The name has letters outside ASCII, so the path must survive its conversion; the bytes hold no
  // MPEG frame, so there is no duration.
  EXPECT_TRUE(ReadMediaTags(Write(TBytes(5000, 'r'), "Łódź.mp3")).Duration == std::nullopt);
}

TEST(MediaLength, TextsHalvesToEven) {
  struct Case {
    double seconds;
    const char16_t* text;
  };
  // 59.6 is rounded to 60 before it is split, which gives 1 min 0 s and never 0 min 60 s. Exact
  // halves go to the even number: 2.5 to 2 and 3.5 to 4. Minutes are not turned into hours, and
  // the text ends in a space.
  const Case cases[] = {{59.6, u"1 min 0 s "},
                        {125.4, u"2 min 5 s "},
                        {2.5, u"0 min 2 s "},
                        {3.5, u"0 min 4 s "},
                        {3600, u"60 min 0 s "}};
  for (const Case& c : cases) EXPECT_EQ(MediaLengthText(ReaderSeconds(c.seconds), u"min", u"s"), c.text) << c.seconds;
  // A negative length and one that is not a number both become 0, so the text is never made from
  // them.
  EXPECT_EQ(ReaderSeconds(-1), 0);
  EXPECT_EQ(ReaderSeconds(std::nan("")), 0);
}

}  // namespace
}  // namespace dovra::mediatags

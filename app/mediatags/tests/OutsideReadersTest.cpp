// The readers against other programs' readers: files made at test time by
// Debian's id3v2, lame, sox, ffmpeg and python3-mutagen (installed for the
// tests only, never linked into the program), read by ours and by mutagen
// and ffprobe, every field ours keeps compared. A missing tool fails these
// tests: it is not a reason to skip them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "MediaBuilders.h"
#include "app/mediatags/AACfile.h"
#include "app/mediatags/APETag.h"
#include "app/mediatags/ID3v1.h"
#include "app/mediatags/ID3v2.h"
#include "app/mediatags/MPEGaudio.h"
#include "app/mediatags/WAVfile.h"
#include "app/mediatags/WMAfile.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/TempFolder.h"

namespace dovra::mediatags {
namespace {

using nlohmann::json;

// Wraps one argument in single quotes, inside which the shell expands nothing. A single quote in
// the text closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
// Titles and paths with spaces or non-ASCII letters so reach a tool as one argument.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a tool, bounded in time; its standard output, and its exit code.
std::string RunTool(const std::vector<std::string>& command, int* code = nullptr) {
  // The tool's two streams go to files in a folder of this call, so the output can be parsed while
  // the errors go into the failure message.
  const platform::testing::TempFolder dir;
  // A tool that hangs is ended after 120 seconds; timeout then exits with 124, which the check of
  // the exit code reports as a failure.
  std::string line = "timeout 120";
  for (const std::string& part : command) line += " " + Quote(part);
  // The redirections are added after the quoted parts, so the shell takes them as operators and
  // not as arguments of the tool.
  line += " >" + dir.File("out") + " 2>" + dir.File("err");
  const int status = std::system(line.c_str());
  // system() returns a wait status, not an exit code. A shell ended by a signal has no exit code
  // and gives -1, which can never equal the 0 expected below.
  const int exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code) *code = exit;
  // This must be an EXPECT: gtest's ASSERT macros return without a value and do not compile in a
  // function that returns a string. After a failure the caller still gets whatever the tool
  // printed.
  EXPECT_EQ(exit, 0) << line << "\n" << platform::testing::ReadTextFile(dir.File("err"));
  return platform::testing::ReadTextFile(dir.File("out"));
}

// Our readers hold UTF-16 while the JSON of the other readers is UTF-8, so texts are compared in
// UTF-8, which also prints legibly when a check fails.
std::string U8(const std::u16string& text) {
  return platform::Utf16ToUtf8(text);
}

// Checks the tools before each test and wraps the calls the tests share. A failed ASSERT in SetUp
// keeps the test's body from running, so a missing tool is reported by its name and not by a later
// parse error.
struct OutsideReaders : ::testing::Test {
  void SetUp() override {
    for (const char* tool : {"id3v2", "lame", "sox", "ffmpeg", "ffprobe"}) {
      // command -v is built into the shell and exits non-zero when it finds no such program; its
      // printed path is thrown away.
      const std::string which = std::string("command -v ") + tool + " >/dev/null";
      ASSERT_EQ(std::system(which.c_str()), 0) << tool << " is missing: scripts/setup installs it";
    }
    // The macro is joined to the text after it by the preprocessor's rule for adjacent literals,
    // so it must expand to a string literal and not to a variable.
    ASSERT_EQ(std::system(DOVRA_PYTHON3 " -c 'import mutagen' 2>/dev/null"), 0)
        << "python3-mutagen is missing: scripts/setup installs it";
  }
  // Runs outside_fields.py in the given mode; its output is an object keyed by path, and this
  // file's entry is returned. Parsing throws nothing itself: output that is no JSON gives a
  // discarded value, and indexing that throws, which gtest reports as a failure. A path absent
  // from the object comes back as null.
  json Mutagen(const std::string& mode, const std::string& path) {
    const std::string out =
        RunTool({DOVRA_PYTHON3, std::string(DOVRA_MEDIATAGS_TESTS) + "/outside_fields.py", mode, path});
    return json::parse(out, nullptr, false)[path];
  }
  // ffprobe fills nb_read_packets only with -count_packets, and the MPEG and AAC tests need it as
  // their frame count. It writes sample_rate, bit_rate, duration and nb_read_packets as strings,
  // but channels, bits_per_sample and duration_ts as numbers, hence the mix of stoi and get<int>
  // in the tests.
  json Probe(const std::string& path) {
    const std::string out =
        RunTool({"ffprobe", "-v", "error", "-count_packets", "-show_streams", "-show_format", "-of", "json", path});
    return json::parse(out, nullptr, false);
  }
  // Makes a stereo 16-bit sine wave of 440 Hz with sox and returns its path. At the defaults that
  // is 3 × 44,100 = 132,300 samples per channel, or 529,200 bytes of data.
  std::string Tone(const std::string& name, const std::string& rate = "44100", const std::string& seconds = "3") {
    const std::string path = dir / name;
    RunTool({"sox", "-n", "-r", rate, "-c", "2", "-b", "16", path, "synth", seconds, "sine", "440"});
    return path;
  }
  // gtest builds a new fixture for each test, so the tests can all use names such as tone.wav
  // without meeting one another's files.
  platform::testing::TempFolder dir;
};

// Compares the fields of one ID3v2 tag with the script's object. The JSON is const, and there a
// missing key is undefined behaviour rather than null, so the script must write all the keys named
// here, with an empty text for an absent field. Using EXPECT throughout shows all the differing
// fields in one run.
void ExpectID3v2(const TID3v2& tag, const json& v2) {
  EXPECT_EQ(tag.VersionID(), v2["version"].get<int>());
  EXPECT_EQ(U8(tag.Title()), v2["title"]);
  EXPECT_EQ(U8(tag.Artist()), v2["artist"]);
  EXPECT_EQ(U8(tag.Album()), v2["album"]);
  EXPECT_EQ(U8(tag.TrackText()), v2["track"]);
  EXPECT_EQ(U8(tag.Year()), v2["year"]);
  EXPECT_EQ(U8(tag.Genre()), v2["genre"]);
  EXPECT_EQ(U8(tag.Comment()), v2["comment"]);
  EXPECT_EQ(U8(tag.Composer()), v2["composer"]);
  EXPECT_EQ(U8(tag.Encoder()), v2["encoder"]);
  EXPECT_EQ(U8(tag.Copyright()), v2["copyright"]);
  EXPECT_EQ(U8(tag.Language()), v2["language"]);
  EXPECT_EQ(U8(tag.Link()), v2["link"]);
}

// The ASSERT leaves this helper but not the test that called it, so the files after this one are
// still compared. The genre is compared by number and the track as text.
void ExpectID3v1(const TID3v1& tag, const json& v1) {
  ASSERT_TRUE(tag.Exists());
  EXPECT_EQ(U8(tag.Title()), v1["title"]);
  EXPECT_EQ(U8(tag.Artist()), v1["artist"]);
  EXPECT_EQ(U8(tag.Album()), v1["album"]);
  EXPECT_EQ(U8(tag.Year()), v1["year"]);
  EXPECT_EQ(U8(tag.Comment()), v1["comment"]);
  EXPECT_EQ(U8(tag.TrackText()), v1["track"]);
  EXPECT_EQ(tag.GenreID(), v1["genre"].get<int>());
}

// Four files by three writers go into one list, and one loop compares our readers with mutagen on
// each. The order of the list matters to the checks after the loop: index 0 is id3v2's file, 1 and
// 2 are ffmpeg's 2.4 and 2.3, 3 is mutagen's.
TEST_F(OutsideReaders, ID3TagsOfId3v2FfmpegAndMutagen) {
  const std::string wav = Tone("tone.wav");
  std::vector<std::string> files;
  // id3v2's v1.1 and v2.3 tags: a 30-character comment and track 7.
  const std::string a = dir / "id3v2.mp3";
  // lame must run first: id3v2 adds tags to an existing file and does not make one.
  RunTool({"lame", "--quiet", "-b", "128", wav, a});
  RunTool({"id3v2", "-a", "Artist", "-A", "Album", "-t", "Title", "-c", "123456789012345678901234567890", "-g", "17",
           "-y", "2016", "-T", "7", a});
  files.push_back(a);
  // ffmpeg's 2.4 UTF-8 and 2.3 UTF-16 titles with ID3v1.
  for (const char* version : {"4", "3"}) {
    const std::string f = dir / (std::string("ffmpeg") + version + ".mp3");
    // The letters ż, ó and ł are not all in Latin-1, so ffmpeg has to store the title in a Unicode
    // encoding in both versions.
    RunTool({"ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "libmp3lame", "-metadata", "title=Zażółć ł ÿ",
             "-metadata", "artist=Ärtist", "-metadata", "album=Albüm", "-id3v2_version", version, "-write_id3v1", "1",
             f});
    files.push_back(f);
  }
  // mutagen's frames in encodings 0 to 3, COMM with a description, TRCK
  // 3/12, TCON (17)Rock.
  const std::string m = dir / "mutagen.mp3";
  RunTool({"lame", "--quiet", "-b", "128", wav, m});
  RunTool({DOVRA_PYTHON3, std::string(DOVRA_MEDIATAGS_TESTS) + "/outside_fields.py", "write-frames", m});
  files.push_back(m);

  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const json expected = Mutagen("id3", path);
    ASSERT_TRUE(expected.contains("v2"));
    TID3v2 v2;
    ASSERT_TRUE(v2.ReadFromFile(path));
    ExpectID3v2(v2, expected["v2"]);
    // The ID3v1 comparison runs where mutagen reports such a tag, since lame writes none here for
    // the file that mutagen's frames go into.
    if (expected.contains("v1")) {
      TID3v1 v1;
      ASSERT_TRUE(v1.ReadFromFile(path));
      ExpectID3v1(v1, expected["v1"]);
    }
  }
  // Fixed answers follow, because the comparison alone would pass if both readers were wrong in
  // the same way. One object reads two files in turn, so the second read must replace the first
  // one's texts.
  TID3v2 tag;
  ASSERT_TRUE(tag.ReadFromFile(m));
  EXPECT_EQ(tag.Track(), 3);
  EXPECT_EQ(tag.Artist(), u"Łódź ÿ");
  ASSERT_TRUE(tag.ReadFromFile(files[1]));
  EXPECT_EQ(tag.Title(), u"Zażółć ł ÿ");
  TID3v1 v1;
  ASSERT_TRUE(v1.ReadFromFile(a));
  // VersionID 2 stands for ID3v1.1, the layout that gives up the comment's last two bytes for a
  // track number.
  EXPECT_EQ(v1.VersionID(), 2);
  EXPECT_EQ(v1.Track(), 7);
  EXPECT_EQ(v1.Genre(), u"Rock");
}

// Four encodings cover constant and variable rate and the three MPEG versions, which follow from
// the sample rate: 44,100 Hz is MPEG 1, 22,050 Hz is MPEG 2 and 8,000 Hz is MPEG 2.5.
TEST_F(OutsideReaders, MPEGAudioOfLame) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string rate;
    // True for the variable-rate row alone: lame marks the first frame of a constant-rate file
    // with Info instead of Xing, and the reader must then report no VBR header.
    bool xing;
    const char* version;
  };
  const Case cases[] = {
      {"-b 128", {"-b", "128"}, "44100", false, "MPEG 1"},
      {"-V 4", {"-V", "4"}, "44100", true, "MPEG 1"},
      {"22.05 kHz", {"-b", "64"}, "22050", false, "MPEG 2"},
      {"8 kHz", {"-b", "16"}, "8000", false, "MPEG 2.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wav = Tone(std::string("tone") + c.rate + ".wav", c.rate, "5");
    const std::string path = dir / (std::string(c.name) + ".mp3");
    std::vector<std::string> command = {"lame", "--quiet"};
    // The row's options go before the two paths, as lame takes the input and the output as its
    // last arguments.
    command.insert(command.end(), c.options.begin(), c.options.end());
    command.push_back(wav);
    command.push_back(path);
    RunTool(command);
    const json expected = Mutagen("mp3", path);
    const json probe = Probe(path);
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFromFile(path));
    ASSERT_TRUE(mpeg.Valid());
    EXPECT_EQ(U8(mpeg.Version()), c.version);
    EXPECT_EQ(U8(mpeg.Layer()), "Layer III");
    EXPECT_EQ(mpeg.SampleRate(), expected["sample_rate"].get<int>());
    EXPECT_EQ(mpeg.Frame().ModeID, expected["mode"].get<int>());
    EXPECT_EQ(mpeg.VBR().Found, c.xing);
    // A VBR rate comes from the Xing header's bytes and frames, which count
    // the header's own frame as mutagen's measure does not: within 4 %.
    const double rate = expected["bitrate"].get<double>() / 1000;
    EXPECT_NEAR(mpeg.BitRate(), rate, c.xing ? 0.04 * rate : 1.0);
    // A Layer III frame holds 1152 samples in MPEG 1, whose VersionID is 3, and 576 in MPEG 2 and
    // 2.5. The two frames of tolerance are therefore 52 ms at 44,100 Hz and 144 ms at 8,000 Hz.
    const double frameTime = (mpeg.Frame().VersionID == 3 ? 1152.0 : 576.0) / mpeg.SampleRate();
    const double probed = std::stod(probe["streams"][0]["duration"].get<std::string>());
    EXPECT_NEAR(mpeg.Duration(), probed, 2 * frameTime);
    const int packets = std::stoi(probe["streams"][0]["nb_read_packets"].get<std::string>());
    EXPECT_NEAR(mpeg.Frames(), packets, 2);
    if (c.xing) {
      // VendorID is the file's eight-character mark as it stands, while Encoder() sets a space
      // between name and number. Both values depend on the installed lame, so an upgrade of it can
      // change them.
      EXPECT_EQ(mpeg.VBR().VendorID, "LAME3.10");
      EXPECT_EQ(mpeg.Encoder(), u"LAME 3.10");
    }
  }
}

// sox writes the plain layout; ffmpeg copies the same sound but puts a LIST chunk with the title
// before the data. The two must give the same format and length, and differ in HeaderSize.
TEST_F(OutsideReaders, WAVOfSoxAndFfmpeg) {
  const std::string a = Tone("sox.wav");
  const std::string b = dir / "ffmpeg.wav";
  RunTool({"ffmpeg", "-v", "error", "-y", "-i", a, "-metadata", "title=A title", b});
  for (const std::string& path : {a, b}) {
    SCOPED_TRACE(path);
    const json stream = Probe(path)["streams"][0];
    TWAVfile wav;
    ASSERT_TRUE(wav.ReadFromFile(path));
    ASSERT_TRUE(wav.Valid());
    EXPECT_EQ(wav.FormatID(), 1);
    EXPECT_EQ(wav.ChannelNumber(), stream["channels"].get<int>());
    EXPECT_EQ(wav.SampleRate(), std::stoul(stream["sample_rate"].get<std::string>()));
    // 44,100 samples × 4 bytes are 176,400 bytes a second, or 1,411,200 bits.
    EXPECT_EQ(wav.BytesPerSecond() * 8, std::stoul(stream["bit_rate"].get<std::string>()));
    EXPECT_EQ(wav.BlockAlign(), stream["channels"].get<int>() * stream["bits_per_sample"].get<int>() / 8);
    EXPECT_EQ(wav.BitsPerSample(), stream["bits_per_sample"].get<int>());
    // For WAV the stream's time base is one sample, so duration_ts counts samples per channel:
    // 132,300 for the tone.
    EXPECT_EQ(wav.SampleNumber(), stream["duration_ts"].get<uint32_t>());
    EXPECT_NEAR(wav.Duration(), std::stod(stream["duration"].get<std::string>()), 0.001);
  }
  TWAVfile sox;
  ASSERT_TRUE(sox.ReadFromFile(a));
  // 12 bytes of RIFF and WAVE, 8 + 16 of the fmt chunk and 8 of the data chunk's own header make
  // 44.
  EXPECT_EQ(sox.HeaderSize(), 44u);
  TWAVfile listed;
  ASSERT_TRUE(listed.ReadFromFile(b));
  EXPECT_GT(listed.HeaderSize(), 44u);  // past its LIST chunk
}

TEST_F(OutsideReaders, WAVTrimAsFfprobeReadsIt) {
  const std::string path = Tone("trim.wav");
  // Both measures are taken before the trim, because it changes the file in place. One sample of
  // two 16-bit channels is 4 bytes, so 1000 samples take 4000 bytes off the end.
  const auto before = platform::testing::ReadTextFile(path).size();
  TWAVfile wav;
  ASSERT_TRUE(wav.ReadFromFile(path));
  const uint32_t samples = wav.SampleNumber();
  ASSERT_TRUE(wav.TrimFromEnd(1000));
  EXPECT_EQ(platform::testing::ReadTextFile(path).size(), before - 4000);
  const json stream = Probe(path)["streams"][0];
  EXPECT_EQ(stream["duration_ts"].get<uint32_t>(), samples - 1000);
}

TEST_F(OutsideReaders, AACOfFfmpeg) {
  const std::string wav = Tone("tone.wav");
  for (const char* rate : {"44100", "22050"}) {
    SCOPED_TRACE(rate);
    const std::string path = dir / (std::string(rate) + ".aac");
    RunTool({"ffmpeg", "-v", "error", "-y", "-i", wav, "-ar", rate, "-c:a", "aac", "-f", "adts", path});
    const json stream = Probe(path)["streams"][0];
    TAACfile aac;
    ASSERT_TRUE(aac.ReadFromFile(path));
    ASSERT_TRUE(aac.Valid());
    EXPECT_EQ(aac.HeaderType(), u"ADTS");
    EXPECT_EQ(aac.SampleRate(), std::stoi(stream["sample_rate"].get<std::string>()));
    EXPECT_EQ(aac.Channels(), stream["channels"].get<int>());
    // ffprobe names the profile LC alone, and our reader gives AAC LC.
    EXPECT_EQ(U8(aac.Profile()), "AAC " + stream["profile"].get<std::string>());
    const int frames = std::stoi(stream["nb_read_packets"].get<std::string>());
    // ffprobe's packets are whole ADTS frames of 1024 samples, so the counts must be equal. 130
    // frames at 44,100 Hz, for example, last 130 × 1024 / 44,100 = 3.019 s.
    EXPECT_EQ(aac.TotalFrames(), frames);
    // The bit rate is a whole number: the length agrees within 1 ms.
    EXPECT_NEAR(aac.Duration(), frames * 1024.0 / aac.SampleRate(), 0.001);
  }
}

TEST_F(OutsideReaders, WMAOfFfmpeg) {
  const std::string wav = Tone("tone.wav");
  const std::string path = dir / "tone.wma";
  RunTool({"ffmpeg",    "-v",
           "error",     "-y",
           "-i",        wav,
           "-c:a",      "wmav2",
           "-b:a",      "128k",
           "-metadata", "title=Tytuł ł ÿ",
           "-metadata", "artist=Ärtist",
           "-metadata", "album=Album",
           "-metadata", "date=2016",
           "-metadata", "genre=Jazz",
           path});
  // Tags and the maximum bit rate are compared with mutagen, the stream's own values with ffprobe.
  const json expected = Mutagen("asf", path);
  const json stream = Probe(path)["streams"][0];
  TWMAfile wma;
  ASSERT_TRUE(wma.ReadFromFile(path));
  ASSERT_TRUE(wma.Valid());
  EXPECT_EQ(U8(wma.Title()), expected["title"]);
  EXPECT_EQ(U8(wma.Artist()), expected["artist"]);
  EXPECT_EQ(U8(wma.Album()), expected["album"]);
  EXPECT_EQ(U8(wma.Year()), expected["year"]);
  EXPECT_EQ(U8(wma.Genre()), expected["genre"]);
  // ffmpeg was given no comment, so this checks that both readers agree on a file made without
  // one.
  EXPECT_EQ(U8(wma.Comment()), expected["comment"]);
  EXPECT_EQ(wma.MaxBitRate(), expected["bitrate"].get<int>());
  EXPECT_EQ(wma.ChannelModeID(), stream["channels"].get<int>());
  EXPECT_EQ(wma.SampleRate(), std::stoi(stream["sample_rate"].get<std::string>()));
  EXPECT_EQ(wma.ByteRate() * 8, std::stoi(stream["bit_rate"].get<std::string>()));
  EXPECT_EQ(wma.Title(), u"Tytuł ł ÿ");
}

// The tags come from our own builder and stand between lame's audio and an ID3v1 tag, so the
// reader must look for the APE footer 128 bytes before the file's end. One tag is 2.0 with a
// header, the other 1.0 with a footer alone.
TEST_F(OutsideReaders, APETagsAsMutagenReadsThem) {
  using namespace testing;
  const std::string wav = Tone("tone.wav");
  const std::string mp3 = dir / "base.mp3";
  RunTool({"lame", "--quiet", "-b", "128", wav, mp3});
  const TBytes audio = platform::testing::ReadTextFile(mp3);
  // The artist of 400 characters is longer than the 250 our reader keeps of a value, so the
  // expected text must be cut at the same length.
  const TBytes items[] = {
      APETagBytes(2000, {{"Title", "Ape title"}, {"Artist", TBytes(400, 'a')}, {"Year", "2016"}}, true),
      APETagBytes(1000, {{"Title", "Old"}, {"Comment", "C"}}, false)};
  for (const TBytes& tag : items) {
    const std::string path = dir / "ape.mp3";
    platform::testing::WriteTextFile(path, audio + tag + ID3v1Tag({.title = "v1"}));
    const json expected = Mutagen("ape", path);
    TAPETag ape;
    ASSERT_TRUE(ape.ReadFromFile(path));
    ASSERT_TRUE(ape.Exists());
    // The counts must be equal before the loop indexes both lists; items are compared in order as
    // pairs of name and value.
    ASSERT_EQ(ape.Fields().size(), expected["items"].size());
    for (size_t i = 0; i < ape.Fields().size(); ++i) {
      EXPECT_EQ(U8(ape.Fields()[i].Name), expected["items"][i][0]);
      EXPECT_EQ(U8(ape.Fields()[i].Value), expected["items"][i][1]);
    }
  }
}

// Our writers change one file step by step, and the other programs read it after the steps. The
// order matters: ID3v2 at the front twice, then ID3v1 with a Lyrics3 block at the end, then the
// block's removal to make room for an APE tag.
TEST_F(OutsideReaders, WrittenTagsAsMutagenAndFfprobeReadThem) {
  using namespace testing;
  const std::string wav = Tone("tone.wav");
  const std::string path = dir / "written.mp3";
  RunTool({"lame", "--quiet", "-b", "128", wav, path});
  // lame's own tag is rebuilt to 4096 bytes, then written in place.
  for (const char16_t* title : {u"Rebuilt", u"In place ł"}) {
    TID3v2 tag;
    tag.SetTitle(title);
    tag.SetArtist(u"Ärtist");
    tag.SetAlbum(u"Album");
    tag.SetTrack(3);
    tag.SetYear(u"2016");
    tag.SetGenre(u"Rock");
    tag.SetComment(u"Comment");
    tag.SetComposer(u"Composer");
    ASSERT_TRUE(tag.SaveToFile(path));
    const json v2 = Mutagen("id3", path)["v2"];
    EXPECT_EQ(v2["version"], 3);
    // The second title holds ł, which is not in Windows-1252, so 2.3 can store it in UTF-16 alone;
    // the first is plain ASCII.
    EXPECT_EQ(v2["title"], U8(title));
    EXPECT_EQ(v2["artist"], "Ärtist");
    EXPECT_EQ(v2["track"], "3");
    EXPECT_EQ(v2["comment"], "Comment");
    EXPECT_EQ(v2["composer"], "Composer");
  }
  TID3v1 v1;
  ASSERT_TRUE(v1.ReadFromFile(path));
  // This title has 48 characters and an ID3v1 title holds 30. mutagen must therefore see the cut
  // text, while our reader gets the whole one back from the Lyrics3 block.
  v1.SetTitle(u"Title of more than thirty characters, kept whole");
  v1.SetArtist(u"Artist");
  v1.SetTrack(4);
  v1.SetGenre(u"Jazz");
  v1.Lyrics = u"la";
  ASSERT_TRUE(v1.SaveToFile(path));
  const json tags = Mutagen("id3", path);
  EXPECT_EQ(tags["v1"]["title"], "Title of more than thirty char");
  EXPECT_EQ(tags["v1"]["track"], "4");
  EXPECT_EQ(tags["v1"]["genre"], 8);
  TID3v1 back;
  ASSERT_TRUE(back.ReadFromFile(path));
  EXPECT_EQ(back.Title(), u"Title of more than thirty characters, kept whole");
  // An APE tag goes before the ID3v1 tag; the readers find it there only
  // without a Lyrics3 block, which must stand right before ID3v1 too.
  ASSERT_TRUE(back.RemoveFromFile(path, true));
  // The tag is built from nothing, without reading the file first, so mutagen must find this one
  // item and no other.
  TAPETag ape;
  ape.AppendField(u"Title", u"Ape");
  ASSERT_TRUE(ape.WriteTagInFile(path));
  EXPECT_EQ(Mutagen("ape", path)["items"], json::parse(R"([["Title", "Ape"]])"));
  // The ID3v1 tag still holds its cut title: the removal above took the Lyrics3 block alone, and
  // the APE tag was put before ID3v1 without harming it.
  EXPECT_EQ(Mutagen("id3", path)["v1"]["title"], "Title of more than thirty char");
  // The audio still plays from the same frames.
  const json probe = Probe(path);
  // The tone lasts 3 s; the tenth of a second leaves room for the samples the encoder adds at both
  // ends.
  EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 3.0, 0.1);
}

}  // namespace
}  // namespace dovra::mediatags

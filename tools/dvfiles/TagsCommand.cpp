// dvfiles tags FILE: what the music and film scan stores of one file, with
// the readers' rate, sample rate and channels and the kinds of tags found.
#include <cmath>

#include "app/mediatags/MediaTags.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvfiles/Dvfiles.h"

namespace dvfiles {
namespace {

using dovra::mediatags::TMediaTags;

// Prints what the tag reader finds in one media file, as one key and value line per field, and
// leaves out fields that hold nothing. The path is checked first, then read in one call, and the
// remaining steps only filter and format that result. Lines come out in the order of the tests
// below. Numbers pass through one small helper into the UTF-16 text the printer takes.
std::u16string Number(int64_t n) {
  return platform::Utf8ToUtf16(std::to_string(n));
}

// Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is the name. Only
// the last extension goes: "/m/Intro.live.mp3" gives "Intro.live". A leading dot is no extension,
// so ".mp3" stays whole.
std::u16string FileTitle(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return platform::Utf8ToUtf16(name);
}

void Tags(Context& context) {
  const std::string& path = context.Arg(0);
  if (!platform::FileExists(path)) throw Failure("the file cannot be read: " + path);
  const TMediaTags tags = dovra::mediatags::ReadMediaTags(path);
  // The rows take the file's name when the tag gives no title.
  std::u16string title = tags.Title;
  const std::string name = path.substr(path.rfind('/') + 1);
  // The size counts the extension too: "a.mp3" has 5 bytes and gives "a", while "abcd" has 4 and
  // prints no title.
  if (title.empty() && name.size() > 4) title = FileTitle(path);
  if (!title.empty()) PrintField(context, "title", title);
  if (!tags.Artist.empty()) PrintField(context, "artist", tags.Artist);
  if (!tags.Album.empty()) PrintField(context, "album", tags.Album);
  if (!tags.Year.empty()) PrintField(context, "year", tags.Year);
  if (!tags.Track.empty() && tags.Track != u"0") PrintField(context, "track", tags.Track);
  if (!tags.Genre.empty()) PrintField(context, "genre", tags.Genre);
  if (!tags.Comment.empty() && tags.Comment != u"-") PrintField(context, "comment", tags.Comment);
  // Seconds become whole milliseconds: 2.5 prints 2500, and 0.0004 passes the test but prints 0.
  if (tags.Duration && *tags.Duration > 0) {
    PrintField(context, "duration_ms", Number(std::llround(*tags.Duration * 1000)));
  }
  if (tags.BitRateKbps > 0) PrintField(context, "bitrate_kbps", Number(tags.BitRateKbps));
  if (tags.SampleRate > 0) PrintField(context, "sample_rate", Number(tags.SampleRate));
  if (tags.Channels > 0) PrintField(context, "channels", Number(tags.Channels));
  if (!tags.Kinds.empty()) {
    std::string kinds;
    for (const std::string& kind : tags.Kinds) kinds += (kinds.empty() ? "" : ",") + kind;
    PrintField(context, "tags", platform::Utf8ToUtf16(kinds));
  }
}

const Registration kTags({"tags",
                          "tags FILE",
                          "what the music and film scan stores of one file: title, artist, album, year, track, "
                          "genre, comment, duration_ms, bitrate_kbps, sample_rate, channels, tags (id3v1, id3v2.2, "
                          "id3v2.3, id3v2.4, ape1, ape2, lyrics3)",
                          1,
                          1,
                          {},
                          &Tags});

}  // namespace
}  // namespace dvfiles

/*
 * Fills one TMediaTags record for a media file, choosing the reader by the path's extension.
 * ReadMediaTags turns away empty paths and those FileOnFixedDrive doesn't accept, then lets the
 * reader for the format supply texts and audio figures, and finally blanks control characters in
 * the texts. For .mp3 the tag texts, the audio figures and the list of tag kinds come from
 * separate passes over the file, so one may be present without the others. The last two functions
 * turn a duration into whole seconds and then into words.
 */
#include "app/mediatags/MediaTags.h"

#include <cmath>

#include "app/mediatags/AACfile.h"
#include "app/mediatags/APETag.h"
#include "app/mediatags/ID3v1.h"
#include "app/mediatags/ID3v2.h"
#include "app/mediatags/MPEGaudio.h"
#include "app/mediatags/MediaFile.h"
#include "app/mediatags/WAVfile.h"
#include "app/mediatags/WMAfile.h"
#include "platform/os/Drives.h"
#include "platform/rtl/Encoding.h"

namespace dovra::mediatags {

namespace {

std::u16string Number(int64_t n) {
  return platform::Utf8ToUtf16(std::to_string(n));
}

// The dot is part of the result and the case is kept. A dot in a directory name doesn't count:
// "/a.b/song" gives an empty text, "/a/x.y.mp3" gives ".mp3".
std::string Extension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

// The length from the MPEG reader, and what the file's tags are.
void ReadMpeg(const std::string& path, TMediaTags& tags) {
  TMPEGaudio mpeg;
  // Audio that isn't valid leaves the figures as they were. Exists isn't touched either, so an
  // untagged file can have a duration while Exists stays false.
  if (!mpeg.ReadFromFile(path) || !mpeg.Valid()) return;
  tags.Duration = mpeg.Duration();
  tags.BitRateKbps = mpeg.BitRate();
  tags.SampleRate = mpeg.SampleRate();
  tags.Channels = mpeg.Frame().ModeID == 3 ? 1 : 2;
}

// Lists each kind of tag found, even those whose texts ReadMediaTags passed over, in the fixed
// order ID3v1, ID3v2, APE, Lyrics3.
void AddKinds(const std::string& path, TMediaTags& tags) {
  TID3v1 v1;
  if (v1.ReadFromFile(path)) {
    if (v1.Exists()) tags.Kinds.push_back("id3v1");
  }
  TID3v2 v2;
  if (v2.ReadFromFile(path) && v2.Exists() && v2.VersionID() >= 2 && v2.VersionID() <= 4) {
    tags.Kinds.push_back("id3v2." + std::to_string(v2.VersionID()));
  }
  TAPETag ape;
  // The version is in thousandths, so 2000 and above means APE 2.0.
  if (ape.ReadFromFile(path) && ape.Exists()) tags.Kinds.push_back(ape.Version() >= 2000 ? "ape2" : "ape1");
  // Asked of the ID3v1 reader, but outside its Exists test, so the answer doesn't hang on an ID3v1
  // tag being reported.
  if (v1.ExistsLyrics2()) tags.Kinds.push_back("lyrics3");
}

}  // namespace

bool IsScannedExtension(const std::string& extension) {
  // The comparison is exact, so callers must pass the extension in lower case and with its dot.
  // ReadMediaTags branches on the same eight.
  for (const char* known : {".mp3", ".wav", ".aac", ".wma", ".m4p", ".avi", ".mpg", ".mpeg"}) {
    if (extension == known) return true;
  }
  return false;
}

TMediaTags ReadMediaTags(const std::string& path) {
  TMediaTags tags;
  if (path.empty() || !platform::FileOnFixedDrive(path)) return tags;
  const std::string extension = Extension(path);
  if (extension == ".mp3") {
    TID3v1 v1;
    bool found = false;
    // ID3v1 wins as a whole: once it exists, the ID3v2 texts aren't read, not even to fill a field
    // that is empty or cut to 30 bytes.
    if (v1.ReadFromFile(path) && v1.Exists()) {
      found = true;
      tags.Exists = true;
      tags.Version = v1.VersionID() == 1 ? u"1.0" : u"1.1";
      tags.Title = v1.Title();
      tags.Artist = v1.Artist();
      tags.Album = v1.Album();
      tags.Track = Number(v1.Track());
      tags.Year = v1.Year();
      tags.Genre = v1.Genre();
      tags.Comment = u"-";
    }
    if (!found) {
      TID3v2 v2;
      if (v2.ReadFromFile(path) && v2.Exists()) {
        tags.Exists = true;
        tags.Version = u"2." + Number(v2.VersionID());
        tags.Title = v2.Title();
        tags.Artist = v2.Artist();
        tags.Album = v2.Album();
        // A track of 0 counts as no track and leaves the text empty.
        if (v2.Track() != 0) tags.Track = Number(v2.Track());
        tags.Year = v2.Year();
        tags.Genre = v2.Genre();
        tags.Comment = u"-";
        tags.Composer = v2.Composer();
      }
    }
    // Runs whether or not a tag was found, since the audio figures don't depend on tags.
    ReadMpeg(path, tags);
    AddKinds(path, tags);
  } else if (extension == ".wav") {
    TWAVfile wav;
    if (wav.ReadFromFile(path) && wav.Valid()) {
      tags.Exists = true;
      tags.Version = u"wav";
      tags.Duration = wav.Duration();
      tags.BitRateKbps = static_cast<int>(wav.Bitrate());
      tags.SampleRate = static_cast<int>(wav.SampleRate());
      tags.Channels = wav.ChannelNumber();
    }
  } else if (extension == ".aac") {
    TAACfile aac;
    if (aac.ReadFromFile(path) && aac.Valid()) {
      tags.Exists = true;
      tags.Version = u"aac";
      tags.Duration = aac.Duration();
      // The reader's figure is divided down to kbit/s, dropping the remainder.
      tags.BitRateKbps = aac.BitRate() / 1000;
      tags.SampleRate = aac.SampleRate();
      tags.Channels = aac.Channels();
    }
    AddKinds(path, tags);
  } else if (extension == ".wma") {
    TWMAfile wma;
    if (wma.ReadFromFile(path) && wma.Valid()) {
      tags.Exists = true;
      tags.Version = u"wma";
      tags.Title = wma.Title();
      tags.Artist = wma.Artist();
      tags.Album = wma.Album();
      tags.Year = wma.Year();
      tags.Genre = wma.Genre();
      tags.Duration = wma.Duration();
      tags.BitRateKbps = wma.BitRate();
      tags.SampleRate = wma.SampleRate();
      tags.Channels = wma.ChannelModeID();
    }
  } else if (extension == ".m4p" || extension == ".avi" || extension == ".mpg" || extension == ".mpeg") {
    tags.Version = u"Other";
    TMPEGaudio mpeg;
    // ReadFromFile also gives true for a file without a frame, so true here doesn't prove MPEG
    // audio. The extension is tested first, so a .m4p file isn't opened.
    tags.NeedsPlayer = extension != ".m4p" && mpeg.ReadFromFile(path);
  }
  // A tab or line break inside a tag text must not shift the rows' cells.
  for (std::u16string* text :
       {&tags.Title, &tags.Artist, &tags.Album, &tags.Track, &tags.Year, &tags.Genre, &tags.Composer}) {
    *text = ControlsAsBlanks(*text);
  }
  // Version and Comment are left out of the loop because the code above gives them only fixed
  // texts and numbers.
  return tags;
}

int64_t ReaderSeconds(double seconds) {
  // NaN, infinities and negative lengths become 0, and the next line caps the rest, so the cast
  // gets only values that fit. Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  if (seconds > 1e12) return static_cast<int64_t>(1e12);
  return static_cast<int64_t>(RoundHalfEven(seconds));
}

// Expects a total that isn't negative, as ReaderSeconds gives. Minutes aren't split into hours:
// 3725 seconds read as 62 minutes and 5 seconds. The text ends with a blank.
std::u16string MediaLengthText(int64_t totalSeconds, const std::u16string& minuteWord,
                               const std::u16string& secondWord) {
  return Number(totalSeconds / 60) + u" " + minuteWord + u" " + Number(totalSeconds % 60) + u" " + secondWord + u" ";
}

}  // namespace dovra::mediatags

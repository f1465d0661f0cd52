// One music or film file read as the scan reads it: the reader its
// extension names (compared exactly), ID3v1 before ID3v2 for ".mp3", and
// the tag fields and length the scan's result rows take; and the length as
// the rows write it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dovra::mediatags {

struct TMediaTags {
  bool Exists = false;     // a reader recognised the file
  std::u16string Version;  // "1.0", "1.1", "2.3", "wav", "aac", "wma", "Other"
  std::u16string Title, Artist, Album, Track, Year, Genre, Comment, Composer;
  std::optional<double> Duration;  // seconds, from a reader
  // A film file whose length only a media player can measure.
  bool NeedsPlayer = false;
  // What the readers found beside the scan's fields.
  int BitRateKbps = 0;
  int SampleRate = 0;
  int Channels = 0;
  std::vector<std::string> Kinds;  // id3v1, id3v2.3, ape2, lyrics3, ...
};

// The extensions the scan reads, with their dots.
bool IsScannedExtension(const std::string& extension);

// Nothing is read of a path that is not a file on a fixed drive.
TMediaTags ReadMediaTags(const std::string& path);

// Whole minutes, the minute word, the remaining seconds and the second
// word, each followed by a blank: "2 min 5 s ".
std::u16string MediaLengthText(int64_t totalSeconds, const std::u16string& minuteWord,
                               const std::u16string& secondWord);
// A reader's seconds as whole seconds, a half to the even neighbour.
int64_t ReaderSeconds(double seconds);

}  // namespace dovra::mediatags

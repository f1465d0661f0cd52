// The ID3v2 tag (2.2, 2.3 and 2.4) at a file's start, read into seventeen
// plain texts: unsynchronisation undone, an extended header skipped by its
// own size, texts in all four encodings.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace dovra::mediatags {

class TID3v2 {
 public:
  static constexpr int kSlots = 17;

  TID3v2() { ResetData(); }

  void ResetData();
  // False only when the file cannot be opened or holds fewer than 10
  // bytes; a file without a tag gives true with Exists false.
  bool ReadFromFile(const std::string& path);

  bool Exists() const { return FExists; }
  uint8_t VersionID() const { return FVersionID; }
  // The whole tag with its header (and footer); 0 when it claims more than
  // the file holds.
  int32_t Size() const { return FSize; }
  const std::u16string& Title() const { return FTitle; }
  const std::u16string& Artist() const { return FArtist; }
  const std::u16string& Album() const { return FAlbum; }
  uint16_t Track() const { return FTrack; }
  const std::u16string& TrackText() const { return FTrackText; }
  const std::u16string& Year() const { return FYear; }
  const std::u16string& Genre() const { return FGenre; }
  const std::u16string& Comment() const { return FComment; }
  const std::u16string& Composer() const { return FComposer; }
  const std::u16string& Encoder() const { return FEncoder; }
  const std::u16string& Copyright() const { return FCopyright; }
  const std::u16string& Language() const { return FLanguage; }
  const std::u16string& Link() const { return FLink; }
  const std::u16string& TSIZ() const { return FTSIZ; }

 private:
  void ReadFrames(const std::array<std::string, kSlots>& frames);

  bool FExists = false;
  uint8_t FVersionID = 0;
  int32_t FSize = 0;
  std::u16string FTitle, FArtist, FAlbum;
  uint16_t FTrack = 0;
  std::u16string FTrackText, FYear, FGenre, FComment, FComposer, FEncoder, FCopyright, FLanguage, FLink, FTSIZ;
};

}  // namespace dovra::mediatags

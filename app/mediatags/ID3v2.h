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
  // Writes slots 1 to 12 as a 2.3 tag over the old one when its area (of
  // at most 4096 bytes) is large enough, else rebuilds the file with 4096
  // bytes of tag; or removes the tag. A rebuilt file is replaced whole or
  // left as it was.
  bool SaveToFile(const std::string& path);
  bool RemoveFromFile(const std::string& path);

  // Each stores the text trimmed at both ends.
  void SetTitle(const std::u16string& text) { FTitle = Trimmed(text); }
  void SetArtist(const std::u16string& text) { FArtist = Trimmed(text); }
  void SetAlbum(const std::u16string& text) { FAlbum = Trimmed(text); }
  void SetTrack(uint16_t track) { FTrack = track; }
  void SetYear(const std::u16string& text) { FYear = Trimmed(text); }
  void SetGenre(const std::u16string& text) { FGenre = Trimmed(text); }
  void SetComment(const std::u16string& text) { FComment = Trimmed(text); }
  void SetComposer(const std::u16string& text) { FComposer = Trimmed(text); }
  void SetEncoder(const std::u16string& text) { FEncoder = Trimmed(text); }
  void SetCopyright(const std::u16string& text) { FCopyright = Trimmed(text); }
  void SetLanguage(const std::u16string& text) { FLanguage = Trimmed(text); }
  void SetLink(const std::u16string& text) { FLink = Trimmed(text); }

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
  static std::u16string Trimmed(const std::u16string& text);
  std::string Frames() const;
  void ReadFrames(const std::array<std::string, kSlots>& frames);

  bool FExists = false;
  uint8_t FVersionID = 0;
  int32_t FSize = 0;
  std::u16string FTitle, FArtist, FAlbum;
  uint16_t FTrack = 0;
  std::u16string FTrackText, FYear, FGenre, FComment, FComposer, FEncoder, FCopyright, FLanguage, FLink, FTSIZ;
};

}  // namespace dovra::mediatags

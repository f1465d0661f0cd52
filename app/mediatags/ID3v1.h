// The ID3v1 tag (1.0 and 1.1) in a file's last 128 bytes, the Lyrics3 2.00
// block that may stand before it, and the table of ID3v1 genre names.
// Texts are Windows-1252 in the file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dovra::mediatags {

inline constexpr int kGenreCount = 148;
// The published list with its common extension, spelt as it spells them.
extern const std::array<std::u16string_view, kGenreCount> GenreNames;

class TID3v1 {
 public:
  TID3v1() { ResetData(); }

  void ResetData();
  // False only when the file cannot be opened or a read fails; a file
  // without a tag gives true with Exists false.
  bool ReadFromFile(const std::string& path);
  // Replace the file's tag and Lyrics3 block by this reader's fields (the
  // block only when a lyrics text, writer or image is there), or remove
  // both (with lyricsOnly the tag is written again without the block). The
  // file is replaced whole or left as it was.
  bool SaveToFile(const std::string& path);
  bool RemoveFromFile(const std::string& path, bool lyricsOnly);

  bool Exists() const { return FExists; }
  bool ExistsLyrics2() const { return FExists2; }
  uint8_t VersionID() const { return FVersionID; }
  uint8_t Track() const { return FTrack; }
  void SetTrack(uint8_t track) { FTrack = track; }
  std::u16string TrackText() const;
  // The long form when there is one, else the 30-byte field.
  std::u16string Title() const { return FTitle2.empty() ? FTitle : FTitle2; }
  std::u16string Artist() const { return FArtist2.empty() ? FArtist : FArtist2; }
  std::u16string Album() const { return FAlbum2.empty() ? FAlbum : FAlbum2; }
  std::u16string Comment() const { return FComment2.empty() ? FComment : FComment2; }
  void SetTitle(std::u16string_view text) { SetText(text, FTitle, FTitle2); }
  void SetArtist(std::u16string_view text) { SetText(text, FArtist, FArtist2); }
  void SetAlbum(std::u16string_view text) { SetText(text, FAlbum, FAlbum2); }
  void SetComment(std::u16string_view text) { SetText(text, FComment, FComment2); }
  const std::u16string& Year() const { return FYear; }
  void SetYear(std::u16string_view text);
  uint8_t GenreID() const { return FGenreID; }
  void SetGenreID(uint8_t id) { FGenreID = id; }
  // Empty for a number outside the table.
  std::u16string Genre() const;
  // The first entry equal to the name, letter case aside; 255 for none.
  void SetGenre(std::u16string_view name);
  bool HasLyrics() const;
  // The whole Lyrics3 block with its trailer, 0 without one.
  int32_t Lyrics2Size() const { return FLyrics2Size > 0 ? FLyrics2Size + 15 : 0; }
  // The bytes at the end of the file that are not audio.
  int32_t TagSize() const { return Lyrics2Size() + (FExists ? 128 : 0); }
  const std::u16string& Image() const { return FIMG; }

  std::u16string Writer;  // the lyrics' author
  std::u16string Lyrics;

 private:
  std::string TagBytes() const;
  std::string LyricsBlock() const;
  bool Rewrite(const std::string& path, const std::string& tail);
  static void SetText(std::u16string_view text, std::u16string& shortForm, std::u16string& longForm);

  bool FExists = false;
  uint8_t FVersionID = 1;
  std::u16string FTitle, FArtist, FAlbum, FYear, FComment;
  uint8_t FTrack = 0;
  uint8_t FGenreID = 255;
  bool FExists2 = false;
  int32_t FLyrics2Size = 0;
  std::u16string FArtist2, FAlbum2, FTitle2, FComment2;
  std::u16string FIMG;
};

}  // namespace dovra::mediatags

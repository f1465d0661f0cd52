/*
 * Reads and writes the ID3v1 tag in a file's last 128 bytes, together with the Lyrics3 block that
 * may stand right before it. ReadFromFile takes the fixed slots first and then lets the block's
 * fields replace title, artist, album and comment, because the block can hold longer texts. For
 * saving, TagBytes builds the tag with texts cut to their slots, and LyricsBlock builds the block
 * from the long forms, the lyrics, the writer and the image. SaveToFile and RemoveFromFile both
 * change the file through Rewrite, which measures the old data in the file itself.
 */
#include "app/mediatags/ID3v1.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/mediatags/MediaFile.h"
#include "app/mediatags/MediaLayouts.h"
#include "app/mediatags/MediaWrite.h"
#include "platform/rtl/Encoding.h"

namespace dovra::mediatags {

// A name's position is the genre byte stored in the tag: Blues is 0, Rock is 17. Inserting,
// removing or reordering names would change the meaning of tags already written; a new name can go
// only at the end, with kGenreCount raised.
const std::array<std::u16string_view, kGenreCount> GenreNames = {u"Blues",
                                                                 u"Classic Rock",
                                                                 u"Country",
                                                                 u"Dance",
                                                                 u"Disco",
                                                                 u"Funk",
                                                                 u"Grunge",
                                                                 u"Hip-Hop",
                                                                 u"Jazz",
                                                                 u"Metal",
                                                                 u"New Age",
                                                                 u"Oldies",
                                                                 u"Other",
                                                                 u"Pop",
                                                                 u"R&B",
                                                                 u"Rap",
                                                                 u"Reggae",
                                                                 u"Rock",
                                                                 u"Techno",
                                                                 u"Industrial",
                                                                 u"Alternative",
                                                                 u"Ska",
                                                                 u"Death Metal",
                                                                 u"Pranks",
                                                                 u"Soundtrack",
                                                                 u"Euro-Techno",
                                                                 u"Ambient",
                                                                 u"Trip-Hop",
                                                                 u"Vocal",
                                                                 u"Jazz+Funk",
                                                                 u"Fusion",
                                                                 u"Trance",
                                                                 u"Classical",
                                                                 u"Instrumental",
                                                                 u"Acid",
                                                                 u"House",
                                                                 u"Game",
                                                                 u"Sound Clip",
                                                                 u"Gospel",
                                                                 u"Noise",
                                                                 u"AlternRock",
                                                                 u"Bass",
                                                                 u"Soul",
                                                                 u"Punk",
                                                                 u"Space",
                                                                 u"Meditative",
                                                                 u"Instrumental Pop",
                                                                 u"Instrumental Rock",
                                                                 u"Ethnic",
                                                                 u"Gothic",
                                                                 u"Darkwave",
                                                                 u"Techno-Industrial",
                                                                 u"Electronic",
                                                                 u"Pop-Folk",
                                                                 u"Eurodance",
                                                                 u"Dream",
                                                                 u"Southern Rock",
                                                                 u"Comedy",
                                                                 u"Cult",
                                                                 u"Gangsta",
                                                                 u"Top 40",
                                                                 u"Christian Rap",
                                                                 u"Pop/Funk",
                                                                 u"Jungle",
                                                                 u"Native American",
                                                                 u"Cabaret",
                                                                 u"New Wave",
                                                                 u"Psychadelic",
                                                                 u"Rave",
                                                                 u"Showtunes",
                                                                 u"Trailer",
                                                                 u"Lo-Fi",
                                                                 u"Tribal",
                                                                 u"Acid Punk",
                                                                 u"Acid Jazz",
                                                                 u"Polka",
                                                                 u"Retro",
                                                                 u"Musical",
                                                                 u"Rock & Roll",
                                                                 u"Hard Rock",
                                                                 u"Folk",
                                                                 u"Folk-Rock",
                                                                 u"National Folk",
                                                                 u"Swing",
                                                                 u"Fast Fusion",
                                                                 u"Bebob",
                                                                 u"Latin",
                                                                 u"Revival",
                                                                 u"Celtic",
                                                                 u"Bluegrass",
                                                                 u"Avantgarde",
                                                                 u"Gothic Rock",
                                                                 u"Progressive Rock",
                                                                 u"Psychedelic Rock",
                                                                 u"Symphonic Rock",
                                                                 u"Slow Rock",
                                                                 u"Big Band",
                                                                 u"Chorus",
                                                                 u"Easy Listening",
                                                                 u"Acoustic",
                                                                 u"Humour",
                                                                 u"Speech",
                                                                 u"Chanson",
                                                                 u"Opera",
                                                                 u"Chamber Music",
                                                                 u"Sonata",
                                                                 u"Symphony",
                                                                 u"Booty Bass",
                                                                 u"Primus",
                                                                 u"Porn Groove",
                                                                 u"Satire",
                                                                 u"Slow Jam",
                                                                 u"Club",
                                                                 u"Tango",
                                                                 u"Samba",
                                                                 u"Folklore",
                                                                 u"Ballad",
                                                                 u"Power Ballad",
                                                                 u"Rhythmic Soul",
                                                                 u"Freestyle",
                                                                 u"Duet",
                                                                 u"Punk Rock",
                                                                 u"Drum Solo",
                                                                 u"A capella",
                                                                 u"Euro-House",
                                                                 u"Dance Hall",
                                                                 u"Goa",
                                                                 u"Drum & Bass",
                                                                 u"Club-House",
                                                                 u"Hardcore",
                                                                 u"Terror",
                                                                 u"Indie",
                                                                 u"BritPop",
                                                                 u"Negerpunk",
                                                                 u"Polsk Punk",
                                                                 u"Beat",
                                                                 u"Christian Gangsta Rap",
                                                                 u"Heavy Metal",
                                                                 u"Black Metal",
                                                                 u"Crossover",
                                                                 u"Contemporary Christian",
                                                                 u"Christian Rock",
                                                                 u"Merengue",
                                                                 u"Salsa",
                                                                 u"Thrash Metal",
                                                                 u"Anime",
                                                                 u"JPop",
                                                                 u"Synthpop"};

namespace {

// A fixed-width decimal field of the Lyrics3 block; false when any byte is
// not a digit.
bool Digits(const uint8_t* bytes, int count, int32_t& value) {
  // Builds the number digit by digit, so "00042" gives 42. Up to nine digits fit in an int32_t. On
  // false, value holds the digits before the bad byte and must not be used.
  value = 0;
  for (int i = 0; i < count; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return false;
    value = value * 10 + (bytes[i] - '0');
  }
  return true;
}

// Every line end as CR LF: a CR gains its LF, and a CR LF LF that made
// loses the second.
std::u16string CrLfLines(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == u'\r') {
      out += u'\n';
      // Skips the LF that already followed the CR, so "a\r\nb" stays as it is and "a\rb" becomes
      // "a\r\nb". An LF without a CR before it is copied unchanged.
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    }
  }
  return out;
}

}  // namespace

// ReadFromFile starts here, so a read that stops early leaves no values from the file before.
// Genre 255 lies outside the name list and stands for no genre; track 0 stands for no track.
void TID3v1::ResetData() {
  FExists = false;
  FVersionID = 1;
  FTitle.clear();
  FArtist.clear();
  FAlbum.clear();
  FYear.clear();
  FComment.clear();
  FTrack = 0;
  FGenreID = 255;
  FExists2 = false;
  FLyrics2Size = 0;
  Lyrics.clear();
  Writer.clear();
  FArtist2.clear();
  FAlbum2.clear();
  FTitle2.clear();
  FComment2.clear();
  FIMG.clear();
}

void TID3v1::SetText(std::u16string_view text, std::u16string& shortForm, std::u16string& longForm) {
  // The short form is trimmed but not cut; PutText cuts it when the tag is built. The long form is
  // filled from 31 characters on and cleared otherwise, so a shorter text set later does not leave
  // the old long one to be written into the Lyrics3 block.
  shortForm = TrimmedRight(text);
  if (shortForm.size() > 30) {
    longForm = shortForm;
  } else {
    longForm.clear();
  }
}

void TID3v1::SetYear(std::u16string_view text) {
  FYear = TrimmedRight(text);
}

std::u16string TID3v1::TrackText() const {
  // Track 0 gives an empty text rather than "0", as the tag has no other way to say that there is
  // no track.
  return FTrack == 0 ? std::u16string() : platform::Utf8ToUtf16(std::to_string(FTrack));
}

std::u16string TID3v1::Genre() const {
  // The bound matters because the byte comes straight from the file and can be past the list, as
  // 255 is.
  return FGenreID < kGenreCount ? std::u16string(GenreNames[FGenreID]) : std::u16string();
}

void TID3v1::SetGenre(std::u16string_view name) {
  // Set first, so an empty or unknown name ends as no genre instead of keeping the earlier one.
  FGenreID = 255;
  if (name.empty()) return;
  // Both sides are put in upper case, so "rock" finds Rock and stores 17. The whole name must
  // match, and the first match wins.
  const std::u16string wanted = platform::UpperCaseWide(name);
  for (int i = 0; i < kGenreCount; ++i) {
    if (platform::UpperCaseWide(GenreNames[i]) == wanted) {
      FGenreID = static_cast<uint8_t>(i);
      return;
    }
  }
}

bool TID3v1::HasLyrics() const {
  // Lyrics of nothing but blanks count as none.
  return !Trimmed(Lyrics).empty();
}

// False means that the file could not be opened or read. A file without a tag, or with a damaged
// Lyrics3 block, gives true, and FExists and FExists2 tell what was found. The tag must be looked
// at before the block, as its presence decides where the block ends.
bool TID3v1::ReadFromFile(const std::string& path) {
  ResetData();
  TMediaFile file(path);
  if (!file.IsOpen()) return false;
  const int64_t size = file.Size();
  uint8_t tag[id3v1::kTagSize];
  // A file shorter than a tag is no error: FExists stays false and the tag buffer is not looked
  // at.
  if (size >= id3v1::kTagSize) {
    if (file.ReadAt(size - id3v1::kTagSize, tag, sizeof tag) < 0) return false;
    FExists = std::memcmp(tag, "TAG", 3) == 0;
  }
  if (FExists) {
    using namespace id3v1;
    // Version 2 keeps a track number in the comment's last byte, announced by a zero before it. A
    // mark of 0 and a track of 5 give version 2; two zeros are just the padding of a short
    // comment. Tags padded with blanks are told apart the same way: a blank followed by something
    // other than a blank is a track, two blanks are padding.
    FVersionID = (tag[kTrackMark] == 0 && tag[kTrack] != 0) || (tag[kTrackMark] == 32 && tag[kTrack] != 32) ? 2 : 1;
    SetTitle(AnsiText(tag + kTitle, kTextSize));
    SetArtist(AnsiText(tag + kArtist, kTextSize));
    SetAlbum(AnsiText(tag + kAlbum, kTextSize));
    SetYear(AnsiText(tag + kYear, kYearSize));
    if (FVersionID == 1) {
      SetComment(AnsiText(tag + kComment, kTextSize));
    } else {
      // The shorter size keeps the mark and the track byte out of the comment text.
      SetComment(AnsiText(tag + kComment, kShortCommentSize));
      FTrack = tag[kTrack];
    }
    FGenreID = tag[kGenre];
  }

  // The Lyrics3 block ends right before the tag, or at the file's end.
  const int64_t blockEnd = size - (FExists ? id3v1::kTagSize : 0);
  if (blockEnd < lyrics3::kTrailerSize) return true;
  uint8_t trailer[lyrics3::kTrailerSize];
  if (file.ReadAt(blockEnd - lyrics3::kTrailerSize, trailer, sizeof trailer) < 0) return false;
  // The trailer is the block's size in digits followed by the end mark, so the mark is tested
  // behind the digits. Without it the file has no block, and the read has succeeded.
  if (std::memcmp(trailer + lyrics3::kSizeDigits, lyrics3::kEnd, 9) != 0) return true;
  int32_t blockSize = 0;
  if (!Digits(trailer, lyrics3::kSizeDigits, blockSize) || blockSize <= 0) return true;
  // A size reaching before the file's start, or too short for its own
  // begin mark, is no block.
  const int64_t blockStart = blockEnd - lyrics3::kTrailerSize - blockSize;
  // The size leaves out the trailer, which is why both were subtracted above. With a tag, a file
  // of 1000 bytes has blockEnd 872; a trailer of 15 bytes and a size of 34 give a start of 823.
  if (blockStart < 0 || blockSize < lyrics3::kBeginSize) return true;
  std::vector<uint8_t> block = file.Bytes(blockStart, blockSize);
  // Asked before the block's length is judged, so that a read error is reported as a failure and
  // not taken for a file without a block.
  if (file.Failed()) return false;
  // The length is compared first, so the begin mark is tested on bytes that are there; blockSize
  // was checked above to cover at least that mark.
  if (static_cast<int32_t>(block.size()) != blockSize ||
      std::memcmp(block.data(), lyrics3::kBegin, lyrics3::kBeginSize) != 0) {
    return true;
  }
  // From here the block counts as present, even when the walk below stops at a damaged field. The
  // fields read before that point stay.
  FExists2 = true;
  FLyrics2Size = blockSize;

  // The fields, never past the block.
  size_t pos = lyrics3::kBeginSize;
  // The condition leaves room for a whole field head, so valueAt cannot pass the block's end and
  // the subtraction in the length check cannot wrap.
  while (pos + lyrics3::kFieldHead <= block.size()) {
    CountStep();
    int32_t length = 0;
    if (!Digits(block.data() + pos + 3, lyrics3::kLengthDigits, length)) break;
    const std::string_view id(reinterpret_cast<const char*>(block.data() + pos), 3);
    const size_t valueAt = pos + lyrics3::kFieldHead;
    // A length reaching past the block ends the walk; nothing of that field is taken.
    if (static_cast<size_t>(length) > block.size() - valueAt) break;
    const std::u16string value = AnsiText(block.data() + valueAt, static_cast<size_t>(length));
    // The indicator field is stepped over: whether there are lyrics is known from the LYR field
    // itself. The empty branch is needed, since without it the id would fall to the last else and
    // end the walk at the first field.
    if (id == "IND") {
    } else if (id == "LYR") {
      Lyrics = CrLfLines(Trimmed(value));
    } else if (id == "INF") {
      // Replaces the comment taken from the tag, as the block's text may be the full one of which
      // the tag holds the beginning. Album, artist and title below work the same way.
      SetComment(Trimmed(value));
    } else if (id == "AUT") {
      Writer = Trimmed(value);
    } else if (id == "EAL") {
      SetAlbum(Trimmed(value));
    } else if (id == "EAR") {
      SetArtist(Trimmed(value));
    } else if (id == "ETT") {
      SetTitle(Trimmed(value));
    } else if (id == "IMG") {
      // Kept as it stands, without the trimming the other fields get.
      FIMG = value;
    } else {
      // An id not listed here ends the walk, and any fields after it are not read.
      break;
    }
    pos = valueAt + static_cast<size_t>(length);
  }
  return true;
}

namespace {

// A field's first characters as single bytes, trailing blanks and
// controls removed, in a slot of zeros.
void PutText(std::string& tag, int at, int size, const std::u16string& text) {
  // The text is cut to the slot before it is trimmed, so a cut that falls right after a word
  // leaves no blank at the end.
  const std::string bytes = platform::WideToAnsi(TrimmedRight(text.substr(0, static_cast<size_t>(size))));
  // As many bytes are replaced as are put in, so the tag keeps its length and the later slots
  // their places. The rest of the slot keeps the zeros it was made with.
  tag.replace(static_cast<size_t>(at), bytes.size(), bytes);
}

std::string Digits(size_t value, int count) {
  std::string text = std::to_string(value);
  // Pads with zeros on the left: 42 with a count of 5 gives "00042". The minimum keeps the
  // subtraction from going below zero; a number with more digits than count comes out whole, so
  // callers must limit the value to keep the field's width.
  return std::string(static_cast<size_t>(count) - std::min<size_t>(text.size(), static_cast<size_t>(count)), '0') +
         text;
}

}  // namespace

// Builds the tag in memory from the current fields. The string starts as zeros at full size and
// each part is written over its own place, so the result has the fixed length whatever the texts
// are.
std::string TID3v1::TagBytes() const {
  using namespace id3v1;
  std::string tag(kTagSize, '\0');
  tag.replace(0, 3, "TAG");
  PutText(tag, kTitle, kTextSize, Title());
  PutText(tag, kArtist, kTextSize, Artist());
  PutText(tag, kAlbum, kTextSize, Album());
  PutText(tag, kYear, kYearSize, FYear);
  PutText(tag, kComment, kTextSize, Comment());
  // Must come after the comment, which was written at the slot's full width: the zero and the
  // track number take its last two bytes, and a long comment loses its end to them. With track 0
  // the comment keeps the whole slot.
  if (FTrack > 0) {
    tag[kTrackMark] = 0;
    tag[kTrack] = static_cast<char>(FTrack);
  }
  tag[kGenre] = static_cast<char>(FGenreID);
  return tag;
}

std::string TID3v1::LyricsBlock() const {
  // A block is made when there are lyrics, a writer or an image, and also some text to go with it.
  // A long title alone gives no block and is saved cut in the tag; an image alone gives none
  // either, but an image with a long title does.
  const bool any = !Lyrics.empty() || !Writer.empty() || !FIMG.empty();
  const bool texts = !Lyrics.empty() || !Writer.empty() || !FArtist2.empty() || !FAlbum2.empty() ||
                     !FComment2.empty() || !FTitle2.empty();
  if (!any || !texts) return {};
  std::string block = lyrics3::kBegin;
  // A finished field: the id IND, the length 00002 and two flags, the first of which says whether
  // lyrics are present.
  block += Lyrics.empty() ? "IND0000200" : "IND0000210";
  // The long forms are empty for texts that fit the tag, so those are passed over below and stand
  // in the tag alone. Every id here must be one ReadFromFile knows, or reading the block back
  // would stop at it.
  const std::pair<const char*, const std::u16string*> fields[] = {
      {"EAL", &FAlbum2}, {"EAR", &FArtist2}, {"ETT", &FTitle2}, {"INF", &FComment2},
      {"AUT", &Writer},  {"LYR", &Lyrics},   {"IMG", &FIMG}};
  for (const auto& [id, value] : fields) {
    if (Trimmed(*value).empty()) continue;
    std::string bytes = platform::WideToAnsi(*value);
    // Cut before the length is written, so that the digits and the bytes that follow agree. A
    // length too big for its digits would make the field head wider and shift all that comes after
    // it.
    if (bytes.size() > lyrics3::kMaxField) bytes.resize(lyrics3::kMaxField);
    block += id + Digits(bytes.size(), lyrics3::kLengthDigits) + bytes;
  }
  // A block over the limit is given up as a whole, and SaveToFile then writes the tag alone.
  if (block.size() > lyrics3::kMaxBlock) return {};
  // The size covers the begin mark and the fields but not the trailer, as ReadFromFile expects. A
  // begin mark of 11 bytes, the indicator of 10 and "LYR00005Hello" of 13 give 000034.
  return block + Digits(block.size(), lyrics3::kSizeDigits) + lyrics3::kEnd;
}

bool TID3v1::Rewrite(const std::string& path, const std::string& tail) {
  // The old data is measured with a second reader, because this object already holds the new
  // values and may have been filled from another file.
  TID3v1 found;
  if (!found.ReadFromFile(path)) return false;
  TMediaFile file(path);
  if (!file.IsOpen()) return false;
  const int64_t kept = file.Size() - found.TagSize();
  if (kept < 0) return false;
  // Everything before the old data is kept and the tail follows it; an empty tail just removes
  // what was there. The old tag and block go out together, so a caller that wants to keep one of
  // them must pass it in the tail.
  return ReplaceFile(path, {OldRange(0, kept), NewBytes(tail)});
}

bool TID3v1::SaveToFile(const std::string& path) {
  // Built once and used for both the file and the members below, so they describe the same block.
  // It goes before the tag, where ReadFromFile looks for it.
  const std::string block = LyricsBlock();
  if (!Rewrite(path, block + TagBytes())) return false;
  // Set after the file has been replaced, so a failed write leaves the members as they were.
  FExists = true;
  FExists2 = !block.empty();
  // Without the trailer, to match the size ReadFromFile takes from the digits: a block string of
  // 49 bytes with a 15-byte trailer gives 34.
  FLyrics2Size = block.empty() ? 0 : static_cast<int32_t>(block.size()) - lyrics3::kTrailerSize;
  return true;
}

bool TID3v1::RemoveFromFile(const std::string& path, bool lyricsOnly) {
  TID3v1 found;
  if (!found.ReadFromFile(path)) return false;
  // With neither a tag nor a block in the file there is nothing to remove, and the file is not
  // rewritten.
  if (!found.Exists() && !found.ExistsLyrics2()) return true;
  // For lyricsOnly the tag is written again from this object's fields, not from those just found.
  // The object must therefore hold the file's values, or the values meant to replace them, before
  // the call.
  if (!Rewrite(path, lyricsOnly ? TagBytes() : std::string())) return false;
  // The tag is still in the file when the lyrics alone were removed. The texts in memory stay in
  // both cases, so a later SaveToFile can write them again.
  FExists = lyricsOnly;
  FExists2 = false;
  FLyrics2Size = 0;
  return true;
}

}  // namespace dovra::mediatags

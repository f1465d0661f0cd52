/*
 * Reads an ID3v2 tag by walking its frames into an array of raw slots, then decoding those slots
 * into the text fields, and writes the fields back as a 2.3 tag. A slot holds a frame's data with
 * its encoding byte first, so the walk deals with sizes and flags and ReadFrames with text and
 * fallbacks. Saving runs the other way: Frames builds the frames, and SaveToFile puts a header and
 * padding around them. Saving first reads the file's present tag into a second object, because the
 * old tag's size decides between writing in place and rebuilding the file.
 */
#include "app/mediatags/ID3v2.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/mediatags/MediaFile.h"
#include "app/mediatags/MediaLayouts.h"
#include "app/mediatags/MediaWrite.h"
#include "platform/rtl/Encoding.h"

namespace dovra::mediatags {

namespace {

// A frame's position here is its index in the slots array, and slot n of the text lambdas is index
// n - 1. Reordering the table would move texts to other fields on reading and write them under
// other identifiers.
constexpr std::array<std::string_view, TID3v2::kSlots> kFrameIDs = {"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON",
                                                                    "COMM", "TCOM", "TENC", "TCOP", "TLAN", "WXXX",
                                                                    "TDRC", "TOPE", "TIT1", "TOAL", "TSIZ"};
// Shares its positions with kFrameIDs, so ReadFrames need not know the tag's version.
constexpr std::array<std::string_view, TID3v2::kSlots> kFrameIDs22 = {"TT2", "TP1", "TAL", "TRK", "TYE", "TCO",
                                                                      "COM", "TCM", "TEN", "TCR", "TLA", "WXX",
                                                                      "TOR", "TOA", "TT1", "TOT", "TSI"};
// Array indexes counted from 0, unlike the slot numbers given to the text lambdas: these are slots
// 7 and 12, which need their description skipped.
enum : int { kComm = 6, kWxxx = 11 };

// Four bytes of seven bits each, high byte first: 00 00 02 01 gives 2 * 128 + 1 = 257. The top
// bits are masked away.
uint32_t SyncSafe(const uint8_t* b) {
  return (uint32_t{b[0] & 0x7Fu} << 21) | (uint32_t{b[1] & 0x7Fu} << 14) | (uint32_t{b[2] & 0x7Fu} << 7) |
         (b[3] & 0x7Fu);
}

// Plain bytes, high byte first: 00 00 02 01 gives 513. With a count above 4 the first bytes would
// be shifted out.
uint32_t BigEndian(const uint8_t* b, int count) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) v = (v << 8) | b[i];
  return v;
}

// Undoes unsynchronisation: every 0xFF 0x00 loses its 0x00.
std::vector<uint8_t> Resynchronised(const uint8_t* bytes, size_t count) {
  // Only one zero goes after each 0xFF, so FF 00 00 becomes FF 00. A 0xFF at the very end is kept.
  std::vector<uint8_t> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    out.push_back(bytes[i]);
    if (bytes[i] == 0xFF && i + 1 < count && bytes[i + 1] == 0) ++i;
  }
  return out;
}

// A text of the given encoding: 0 Windows-1252, 1 UTF-16 after its
// byte-order mark, 2 UTF-16 big-endian, 3 UTF-8.
std::u16string DecodedText(uint8_t encoding, const uint8_t* bytes, size_t count) {
  switch (encoding) {
    case 1: {
      // Without a byte-order mark the text is read as little-endian.
      bool big = false;
      if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        big = true;
        bytes += 2;
        count -= 2;
      } else if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bytes += 2;
        count -= 2;
      }
      return Trimmed(Utf16Text(bytes, count, big));
    }
    case 2:
      return Trimmed(Utf16Text(bytes, count, true));
    case 3:
      return Trimmed(Utf8Text(bytes, count));
    default:
      return Trimmed(AnsiTextToZero(bytes, count));
  }
}

// A slot's text: its encoding byte, then the text.
std::u16string SlotText(const std::string& slot) {
  // An empty slot means that no usable frame was found, and there is no encoding byte to read.
  if (slot.empty()) return {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(slot.data());
  return DecodedText(bytes[0], bytes + 1, slot.size() - 1);
}

// Where the text after a description begins, skip bytes in: past its
// terminator, two zero bytes at a unit's place in the UTF-16 encodings,
// else one zero byte.
size_t AfterDescription(const std::string& slot, size_t skip) {
  // The slot must not be empty, since its first byte is read at once. The result can lie past the
  // slot's end when the terminator is missing or nothing follows it, so callers compare it with
  // the size before using it.
  const auto* bytes = reinterpret_cast<const uint8_t*>(slot.data());
  size_t i = skip;
  if (bytes[0] == 1 || bytes[0] == 2) {
    while (i + 1 < slot.size() && !(bytes[i] == 0 && bytes[i + 1] == 0)) i += 2;
    return i + 2;
  }
  while (i < slot.size() && bytes[i] != 0) ++i;
  return i + 1;
}

}  // namespace

// Runs at the start of each read too, so a failed read leaves the fields empty rather than holding
// the previous file's texts.
void TID3v2::ResetData() {
  FExists = false;
  FVersionID = 0;
  FSize = 0;
  FTrack = 0;
  for (std::u16string* text : {&FTitle, &FArtist, &FAlbum, &FTrackText, &FYear, &FGenre, &FComment, &FComposer,
                               &FEncoder, &FCopyright, &FLanguage, &FLink, &FTSIZ}) {
    text->clear();
  }
}

bool TID3v2::ReadFromFile(const std::string& path) {
  ResetData();
  TMediaFile file(path);
  if (!file.IsOpen()) return false;
  uint8_t header[id3v2::kHeaderSize];
  if (file.ReadAt(0, header, sizeof header) != id3v2::kHeaderSize) return false;
  if (std::memcmp(header, "ID3", 3) != 0) return true;
  FExists = true;
  FVersionID = header[3];
  const uint8_t flags = header[5];
  // The size bytes as stored, their top bits not masked.
  int64_t size = (int64_t{header[6]} << 21) + (int64_t{header[7]} << 14) + (int64_t{header[8]} << 7) + header[9] +
                 id3v2::kHeaderSize;
  if (flags & id3v2::kFooter) size += id3v2::kFooterSize;
  // A tag claiming more than the file holds has no known end. Size 0 marks that: Exists stays
  // true, no frames are read and RemoveFromFile refuses.
  if (size > file.Size()) size = 0;
  FSize = static_cast<int32_t>(size);
  // An unknown version keeps its size, so the tag can still be replaced or removed though its
  // frames are not read.
  if (FVersionID < 2 || FVersionID > 4 || FSize == 0) return true;

  // The frames' area, unsynchronisation undone for the whole tag in 2.2
  // and 2.3 (2.4 undoes it frame by frame).
  int64_t areaSize = size - id3v2::kHeaderSize - ((flags & id3v2::kFooter) ? id3v2::kFooterSize : 0);
  std::vector<uint8_t> area = file.Bytes(id3v2::kHeaderSize, std::max<int64_t>(areaSize, 0));
  if (file.Failed()) return true;
  const bool unsynchronised = (flags & id3v2::kUnsynchronised) != 0;
  // Must come before the walk, as the frame sizes are then applied to the restored bytes. In 2.4
  // they are applied to the stored bytes, so each frame is cut out first and restored afterwards.
  if (unsynchronised && FVersionID < 4) area = Resynchronised(area.data(), area.size());

  size_t pos = 0;
  if ((flags & id3v2::kExtendedHeader) && FVersionID >= 3 && area.size() >= 4) {
    // 2.3 counts the bytes after the size field, 2.4 the whole header.
    const uint64_t extended = FVersionID == 3 ? uint64_t{BigEndian(area.data(), 4)} + 4 : SyncSafe(area.data());
    // A size beyond the area is clamped to its end, and the walk then finds no frames.
    pos = extended > area.size() ? area.size() : static_cast<size_t>(extended);
  }

  std::array<std::string, kSlots> frames;
  const auto& ids = FVersionID == 2 ? kFrameIDs22 : kFrameIDs;
  const size_t idSize = FVersionID == 2 ? 3 : 4;
  const size_t headSize = FVersionID == 2 ? id3v2::kFrameHead22 : id3v2::kFrameHead;
  while (pos + headSize <= area.size()) {
    CountStep();
    const uint8_t* head = area.data() + pos;
    // Identifiers begin with a capital letter, so the zero bytes of the padding end the walk here.
    if (head[0] < 'A' || head[0] > 'Z') break;
    // The same four size bytes mean different lengths in 2.3 and 2.4: 00 00 02 01 is 513 in the
    // first and 257 in the second.
    const uint64_t frameSize = FVersionID == 2   ? BigEndian(head + 3, 3)
                               : FVersionID == 3 ? BigEndian(head + 4, 4)
                                                 : SyncSafe(head + 4);
    const size_t dataAt = pos + headSize;
    // A frame running past the tag ends the walk; the frames before it stay.
    if (frameSize > area.size() - dataAt) break;
    const uint8_t format = FVersionID == 2 ? 0 : head[9];
    // Moves on before the checks below, so that their continue statements go to the next frame.
    pos = dataAt + static_cast<size_t>(frameSize);

    const std::string_view id(reinterpret_cast<const char*>(head), idSize);
    const auto slot = std::find(ids.begin(), ids.end(), id);
    if (slot == ids.end()) continue;
    const uint8_t* data = area.data() + dataAt;
    size_t dataSize = static_cast<size_t>(frameSize);
    std::vector<uint8_t> frameBytes;
    if (FVersionID == 3 && (format & (id3v2::kCompressed23 | id3v2::kEncrypted23))) continue;
    if (FVersionID == 4) {
      if (format & (id3v2::kCompressed24 | id3v2::kEncrypted24)) continue;
      // In 2.4 a group byte and a four-byte data length may stand before the data. They are passed
      // over so that data[0] is the encoding byte.
      size_t skip = 0;
      if (format & id3v2::kGrouped24) skip += 1;
      if (format & id3v2::kDataLength24) skip += 4;
      if (skip > dataSize) continue;
      data += skip;
      dataSize -= skip;
      if (unsynchronised || (format & id3v2::kUnsynchronised24)) {
        frameBytes = Resynchronised(data, dataSize);
        data = frameBytes.data();
        dataSize = frameBytes.size();
      }
    }
    // A frame without data or with an unknown encoding is dropped here, leaving what an earlier
    // frame of the same identifier stored.
    if (dataSize == 0 || data[0] > 3) continue;
    // The last frame of an identifier wins; 500 bytes of it are kept.
    frames[static_cast<size_t>(slot - ids.begin())] =
        std::string(reinterpret_cast<const char*>(data), std::min<size_t>(dataSize, id3v2::kFrameData));
  }
  ReadFrames(frames);
  return true;
}

// Titles, artists, albums and years fall back to a second slot when the first gives an empty text.
void TID3v2::ReadFrames(const std::array<std::string, kSlots>& frames) {
  auto text = [&](int slot) { return SlotText(frames[static_cast<size_t>(slot - 1)]); };
  FTitle = text(1);
  if (FTitle.empty()) FTitle = text(15);
  FArtist = text(2);
  if (FArtist.empty()) FArtist = text(14);
  FAlbum = text(3);
  if (FAlbum.empty()) FAlbum = text(16);
  FTrackText = text(4);
  int64_t track = 0;
  // "5/12" gives 5. Without a slash find returns npos and the whole text is taken. What is no
  // number or lies outside 0 to 65535 gives track 0.
  const std::u16string number = FTrackText.substr(0, FTrackText.find(u'/'));
  FTrack = DecimalNumber(number, track) && track >= 0 && track <= 0xFFFF ? static_cast<uint16_t>(track) : 0;
  FYear = text(5);
  // Keeps the year of a longer date: "2004-05-01" gives "2004".
  if (FYear.empty()) FYear = text(13).substr(0, 4);
  FGenre = text(6);
  // Keeps what follows the last closing bracket, so "(17)Rock" becomes "Rock".
  const size_t bracket = FGenre.rfind(u')');
  if (bracket != std::u16string::npos) FGenre = Trimmed(FGenre.substr(bracket + 1));
  // COMM: encoding, language, description, text; WXXX: the same without a
  // language, its address always single-byte.
  const std::string& comment = frames[kComm];
  if (comment.size() > 4) {
    const size_t at = AfterDescription(comment, 4);
    if (at < comment.size()) {
      FComment = DecodedText(static_cast<uint8_t>(comment[0]), reinterpret_cast<const uint8_t*>(comment.data()) + at,
                             comment.size() - at);
    }
  }
  const std::string& link = frames[kWxxx];
  if (link.size() > 1) {
    const size_t at = AfterDescription(link, 1);
    if (at < link.size()) {
      FLink = Trimmed(AnsiTextToZero(reinterpret_cast<const uint8_t*>(link.data()) + at, link.size() - at));
    }
  }
  FComposer = text(8);
  FEncoder = text(9);
  FCopyright = text(10);
  FLanguage = text(11);
  FTSIZ = text(17);
}

std::u16string TID3v2::Trimmed(const std::u16string& text) {
  // The qualification is needed: a plain Trimmed would name this member and call itself without
  // end.
  return mediatags::Trimmed(text);
}

namespace {

// A text frame's data: single bytes when Windows-1252 holds the text, else
// UTF-16 after its byte-order mark, so that no letter becomes "?".
std::string EncodedText(const std::u16string& text, bool& wide) {
  // The strict conversion yields nothing when a letter does not fit. The caller must store the
  // encoding byte that matches wide, 1 for true and 0 for false.
  if (const auto bytes = platform::WideToAnsiStrict(text)) {
    wide = false;
    return *bytes;
  }
  wide = true;
  std::string out = "\xFF\xFE";
  // Low byte first, to agree with the mark FF FE: U+0416 is written as 16 04.
  for (const char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::string Frame(std::string_view id, const std::string& data) {
  std::string frame(id);
  // A 2.3 frame size is plain big-endian, not seven bits a byte: 300 is written as 00 00 01 2C. It
  // counts the encoding byte but not the frame's own head.
  for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>((data.size() >> shift) & 0xFF);
  frame += std::string(2, '\0');
  return frame + data;
}

std::string SyncSafeBytes(uint32_t value) {
  std::string out(4, '\0');
  // Fills from the last byte backwards, the reverse of SyncSafe: 300 becomes 00 00 02 2C. Bits
  // above the 28th are lost, so SaveToFile checks the range first.
  for (int i = 3; i >= 0; --i, value >>= 7) out[static_cast<size_t>(i)] = static_cast<char>(value & 0x7F);
  return out;
}

}  // namespace

std::string TID3v2::Frames() const {
  std::string frames;
  auto text = [&](int slot, const std::u16string& value) {
    if (value.empty()) return;
    bool wide = false;
    const std::string bytes = EncodedText(value, wide);
    frames += Frame(kFrameIDs[static_cast<size_t>(slot - 1)], std::string(1, wide ? '\1' : '\0') + bytes);
  };
  text(1, FTitle);
  text(2, FArtist);
  text(3, FAlbum);
  // The number comes from FTrack, not from FTrackText, and 0 stands for no track.
  if (FTrack != 0) text(4, platform::Utf8ToUtf16(std::to_string(FTrack)));
  text(5, FYear);
  text(6, FGenre);
  // A wide description carries its own byte-order mark before its two zero bytes. On reading,
  // AfterDescription starts at byte 4 and lands on byte 8, where the text's mark stands; with
  // single bytes it lands on byte 5.
  if (!FComment.empty()) {
    bool wide = false;
    const std::string bytes = EncodedText(FComment, wide);
    // An empty description, then the text.
    const std::string description = wide ? std::string("\xFF\xFE\0\0", 4) : std::string(1, '\0');
    frames += Frame("COMM", std::string(1, wide ? '\1' : '\0') + "eng" + description + bytes);
  }
  text(8, FComposer);
  text(9, FEncoder);
  text(10, FCopyright);
  text(11, FLanguage);
  // The two zero bytes are the encoding and the end of an empty description, so the address starts
  // at byte 2.
  if (!FLink.empty()) frames += Frame("WXXX", std::string(2, '\0') + platform::WideToAnsi(FLink));
  return frames;
}

bool TID3v2::SaveToFile(const std::string& path) {
  // A separate object, because reading resets the fields and would wipe the texts about to be
  // saved.
  TID3v2 old;
  if (!old.ReadFromFile(path)) return false;
  int64_t fileSize = 0;
  {
    const TMediaFile file(path);
    if (!file.IsOpen()) return false;
    fileSize = file.Size();
  }
  const std::string frames = Frames();
  const int64_t length = id3v2::kHeaderSize + static_cast<int64_t>(frames.size());
  // With 0 the rebuild keeps the file's bytes from the very first one.
  const int64_t oldSize = old.Exists() ? old.Size() : 0;
  const bool reuse = old.Exists() && oldSize >= length && oldSize <= id3v2::kWriteArea;
  // With a write area of 4096, frames of 300 bytes make a length of 310. An old tag of 2048 bytes
  // is then filled up with 1738 zeros and the audio stays where it is; without an old tag 3786
  // zeros are added. A length above 4096 gets no padding.
  const int64_t padding = reuse ? oldSize - length : std::max<int64_t>(0, id3v2::kWriteArea - length);
  // The header's size field has 28 bits and leaves out the header itself.
  if (length + padding - id3v2::kHeaderSize >= (int64_t{1} << 28)) return false;
  // Version 3, revision 0 and no flags, which matches how Frames lays out its sizes and data.
  const std::string tag = std::string("ID3\3\0\0", 6) +
                          SyncSafeBytes(static_cast<uint32_t>(length + padding - id3v2::kHeaderSize)) + frames +
                          std::string(static_cast<size_t>(padding), '\0');
  if (reuse) return WriteFileStart(path, tag);
  return ReplaceFile(path, {NewBytes(tag), OldRange(oldSize, fileSize - oldSize)});
}

bool TID3v2::RemoveFromFile(const std::string& path) {
  TID3v2 old;
  // A file without a tag, or with one whose end is unknown, gives false and is not touched.
  if (!old.ReadFromFile(path) || !old.Exists() || old.Size() == 0) return false;
  TMediaFile file(path);
  if (!file.IsOpen()) return false;
  return ReplaceFile(path, {OldRange(old.Size(), file.Size() - old.Size())});
}

}  // namespace dovra::mediatags

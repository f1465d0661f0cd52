/*
 * Pulls camera data out of a JPEG's EXIF segment into TExif's fields. ReadFromFile loads a bounded
 * head of the file and hands it to ReadFromBytes, which finds the Exif APP1 segment, takes the
 * byte order from its TIFF header and wraps the bytes in a TSegment. ReadDirectory walks the first
 * directory, then the EXIF directory if the first one left its offset in ifdp; TakeFirst and
 * TakeExif turn the entries into fields. A value lying outside the segment does not stop the read,
 * while a directory outside it throws EExifRead.
 */
#include "app/modules/pictures/hv_exif.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

namespace dovra::pictures {

namespace {

constexpr uint16_t kMaxWords = 1001;

// JPEG markers and segment lengths are big-endian whatever order the TIFF block uses, so these
// reads bypass TSegment. The caller must know that two bytes are there.
uint16_t BigWord(const uint8_t* at) {
  return static_cast<uint16_t>((at[0] << 8) | at[1]);
}

// Each byte is the character of the same code (Latin-1), kept as UTF-8.
void AppendLatin1(std::string& text, uint8_t byte) {
  if (byte < 0x80) {
    text.push_back(static_cast<char>(byte));
  } else {
    // Codes from 0x80 up take two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
    text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
    text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
  }
}

// Two decimals with a full stop, one trailing "0" dropped: 2.80 is "2.8", 4.00 is "4.0".
std::string Decimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::string text = buffer;
  if (!text.empty() && text.back() == '0') text.pop_back();
  return text;
}

}  // namespace

// The bytes of one APP1 segment: reads inside it are checked, offsets counted from the TIFF base.
class TExif::TSegment {
 public:
  TSegment(const uint8_t* data, size_t base, size_t end, bool swap)
      : LData(data), FBase(base), FEnd(end), FSwap(swap) {}

  // Where base + offset + length lies, or false when any of it is outside the segment.
  bool Fits(uint64_t offset, uint64_t length, size_t& at) const {
    // Summed in 64 bits, so a 32-bit offset near its maximum cannot wrap back into the segment.
    const uint64_t begin = uint64_t{FBase} + offset;
    // The length is compared with the room left instead of being added to begin, which could
    // overflow. With 10 bytes left, a length of 10 fits and 11 does not; length 0 fits even at the
    // very end.
    if (begin > FEnd || length > FEnd - begin) return false;
    at = static_cast<size_t>(begin);
    return true;
  }
  // For the header and directories, without which the read cannot go on; values use Fits and fall
  // back instead.
  size_t Checked(uint64_t offset, uint64_t length) const {
    size_t at = 0;
    if (!Fits(offset, length, at)) throw EExifRead("the EXIF segment ends before its directory");
    return at;
  }
  // FSwap means big-endian data. There is no bounds check here or in Long: at is an index into the
  // whole buffer that Fits or Checked must have approved first.
  uint16_t Word(size_t at) const {
    return FSwap ? static_cast<uint16_t>((LData[at] << 8) | LData[at + 1])
                 : static_cast<uint16_t>(LData[at] | (LData[at + 1] << 8));
  }
  uint32_t Long(size_t at) const {
    return FSwap ? (uint32_t{Word(at)} << 16) | Word(at + 2) : uint32_t{Word(at)} | (uint32_t{Word(at + 2)} << 16);
  }
  const uint8_t* Data() const { return LData; }
  size_t Base() const { return FBase; }

  // A text at the entry's offset (or in its value field when it fits there): count - 1 bytes, at
  // least one, ending at a zero byte, trailing blanks and control characters removed. A read past
  // the segment gives an empty text.
  std::string Text(const TEntry& entry) const {
    const uint64_t length = entry.Count > 1 ? uint64_t{entry.Count} - 1 : 1;
    size_t at = 0;
    // Up to four bytes stand in the entry itself, which ReadDirectory has already checked; the
    // entry's type plays no part in this choice.
    if (entry.Count <= 4) {
      at = entry.FieldAt;
    } else if (!Fits(entry.Value, 0, at)) {
      return {};
    }
    std::string text;
    for (uint64_t i = 0; i < length; ++i) {
      // Only the start was checked above, so each byte is checked here. An overlong count still
      // gives its text if a zero byte comes before the segment's end.
      if (at + i >= FEnd) return {};
      const uint8_t byte = LData[at + i];
      if (byte == 0) break;
      AppendLatin1(text, byte);
    }
    while (!text.empty() && static_cast<uint8_t>(text.back()) <= 0x20) text.pop_back();
    return text;
  }
  // Numerator and denominator are two unsigned 32-bit numbers in a row. On false both outputs stay
  // untouched, and a zero denominator is left for the caller to handle.
  bool Rational(const TEntry& entry, uint32_t& numerator, uint32_t& denominator) const {
    size_t at = 0;
    if (!Fits(entry.Value, 8, at)) return false;
    numerator = Long(at);
    denominator = Long(at + 4);
    return true;
  }

 private:
  const uint8_t* LData;  // not owned
  size_t FBase;
  size_t FEnd;
  bool FSwap;
};

std::string OrientationText(uint32_t value) {
  switch (value) {
    case 1:
      return "Normal";
    case 2:
      return "Mirrored";
    case 3:
      return "Rotated 180";
    case 4:
      return "Rotated 180, mirrored";
    case 5:
      return "Rotated 90 left, mirrored";
    case 6:
      return "Rotated 90 right";
    case 7:
      return "Rotated 90 right, mirrored";
    case 8:
      return "Rotated 90 left";
    default:
      return "Unknown";
  }
}

std::string ExposureProgramText(uint32_t value) {
  switch (value) {
    case 1:
      return "Manual Control";
    case 2:
      return "Normal Program";
    case 3:
      return "Aperture Priority";
    case 4:
      return "Shutter Priority";
    case 5:
      return "Creative Program";
    case 6:
      return "Action Program";
    case 7:
      return "Portrait Mode";
    case 8:
      return "Landscape Mode";
    default:
      return "Unknown";
  }
}

std::string MeteringText(uint32_t value) {
  switch (value) {
    case 1:
      return "Average";
    case 2:
      return "Center Weighted Average";
    case 3:
      return "Spot";
    case 4:
      return "Multi Spot";
    case 5:
      return "Pattern";
    case 6:
      return "Partial";
    case 255:
      return "Other";
    default:
      return "Unknown";
  }
}

std::string LightSourceText(uint32_t value) {
  switch (value) {
    case 1:
      return "Daylight";
    case 2:
      return "Flourescent";
    case 3:
      return "Tungsten";
    case 10:
      return "Flash";
    case 17:
      return "Standard Light A";
    case 18:
      return "Standard Light B";
    case 19:
      return "Standard Light C";
    case 20:
      return "D55";
    case 21:
      return "D65";
    case 22:
      return "D75";
    case 255:
      return "Other";
    default:
      return "Unknown";
  }
}

// Whole values are compared, not single bits, and a value not listed, 0 included, reads as "No
// Flash" where the other tables say "Unknown".
std::string FlashText(uint32_t value) {
  switch (value) {
    case 1:
      return "Flash";
    case 5:
      return "Flash No Strobe";
    case 7:
      return "Flash Strobe";
    case 25:
      return "Flash (Auto)";
    default:
      return "No Flash";
  }
}

// Assigning a fresh object resets each field to its default in the class, so a field added later
// needs no line here.
void TExif::Clear() {
  *this = TExif();
}

void TExif::ReadFromFile(const std::string& FileName) {
  struct stat status {};
  // This return has to come before Clear, because a missing file must leave the old fields alone.
  if (::stat(FileName.c_str(), &status) != 0) return;
  Clear();
  std::ifstream in(FileName, std::ios::binary);
  if (!in) throw EExifRead("the picture file cannot be opened: " + FileName);
  std::vector<uint8_t> head(kHeadBytes);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // A file shorter than the buffer sets the eof and fail bits, which is normal here; only bad()
  // means a real read error. gcount then cuts the buffer to what arrived.
  if (in.bad()) throw EExifRead("the picture file cannot be read: " + FileName);
  head.resize(static_cast<size_t>(in.gcount()));
  ReadFromBytes(head.data(), head.size());
}

void TExif::ReadFromBytes(const uint8_t* data, size_t size) {
  Clear();
  // Data that does not start with the JPEG marker FF D8 is no error: the fields stay cleared and
  // Valid() is false.
  if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return;
  // A segment head: marker and length, then the identifier "Exif" with two zero bytes.
  auto is_app1 = [&](size_t at) { return at + 4 <= size && BigWord(data + at) == 0xFFE1; };
  auto is_exif = [&](size_t at) {
    static const uint8_t identifier[6] = {'E', 'x', 'i', 'f', 0, 0};
    // Four bytes of marker and length plus six of identifier must be present before they are
    // compared.
    if (at + 10 > size) return false;
    for (size_t i = 0; i < 6; ++i)
      if (data[at + 4 + i] != identifier[i]) return false;
    return true;
  };
  size_t marker_at = 2;
  // A JFIF segment of the usual length 16 takes 18 bytes with its marker, so the next segment
  // starts at 2 + 18 = 20. If no Exif APP1 stands there, the byte search begins nine bytes further
  // on.
  if (size >= 4 && BigWord(data + 2) == 0xFFE0) marker_at = 20;
  size_t position = marker_at + 9;
  // The search for FF E1 reaches as far as 1001 words; it looks at every byte, so that a segment of
  // odd length before it (an ICC profile) does not hide it. An APP1 of another kind (XMP) is stepped
  // over and the search goes on behind it.
  size_t reach = 2 * kMaxWords;
  while (!is_app1(marker_at) || !is_exif(marker_at)) {
    // The length counts its own two bytes but not the marker's: an APP1 at 20 with length 79 ends
    // at 20 + 2 + 79 = 101.
    if (is_app1(marker_at)) position = marker_at + 2 + BigWord(data + marker_at + 2);
    bool found = false;
    while (reach > 0 && position + 2 <= size) {
      --reach;
      if (data[position] == 0xFF && data[position + 1] == 0xE1) {
        found = true;
        break;
      }
      ++position;
    }
    if (!found) return;
    marker_at = position;
    // Moves past this marker, so the search advances even when the candidate is too close to the
    // end to count as an APP1.
    position += 2;
  }
  // Set before the directories are read, so Valid() stays true when one of them throws and the
  // fields are only partly filled.
  FValid = true;
  // Marker, length and identifier take 2 + 2 + 6 bytes; TIFF offsets count from here.
  const size_t base = marker_at + 10;
  const size_t end = marker_at + 2 + BigWord(data + marker_at + 2);
  // The declared length may run past the bytes at hand, for example in a cut-off file, so the
  // smaller end wins.
  const size_t segment_end = end < size ? end : size;
  if (base + 2 > segment_end) throw EExifRead("the EXIF segment has no TIFF header");
  // "MM" marks big-endian data; anything else is read as little-endian.
  FSwap = BigWord(data + base) == 0x4D4D;
  const TSegment segment(data, base, segment_end, FSwap);
  const size_t header = segment.Checked(0, 8);
  // The first directory has to come first, since its tag 34665 sets ifdp. Zero there means no EXIF
  // directory.
  ReadDirectory(segment, segment.Long(header + 4), true);
  if (ifdp != 0) ReadDirectory(segment, ifdp, false);
}

void TExif::ReadDirectory(const TSegment& segment, uint32_t offset, bool first) {
  const size_t count_at = segment.Checked(offset, 2);
  uint32_t count = segment.Word(count_at);
  // A first directory that claims no entries is tried with up to 100; a zero tag ends it, or
  // Checked throws at the segment's end.
  if (count == 0 && first) count = 100;
  for (uint32_t i = 0; i < count; ++i) {
    // Entries are 12 bytes each, after the two-byte count: with offset 8, the third (i = 2) lies
    // at 8 + 2 + 24 = 34.
    const size_t at = segment.Checked(uint64_t{offset} + 2 + 12 * uint64_t{i}, 12);
    ++FEntriesVisited;
    TEntry entry{.Tag = segment.Word(at),
                 .Type = segment.Word(at + 2),
                 .Count = segment.Long(at + 4),
                 .Value = 0,
                 .FieldAt = at + 8};
    if (entry.Tag == 0) break;
    // Bytes and shorts fill only the front of the four-byte field. A big-endian short 6 is 00 06
    // 00 00, which read as a long would be 393216.
    switch (entry.Type) {
      case 1:
        entry.Value = segment.Data()[at + 8];
        break;
      case 3:
        entry.Value = segment.Word(at + 8);
        break;
      default:
        entry.Value = segment.Long(at + 8);
        break;
    }
    if (first) {
      TakeFirst(segment, entry);
    } else {
      TakeExif(segment, entry);
    }
  }
}

void TExif::TakeFirst(const TSegment& segment, const TEntry& entry) {
  // Resolutions keep only the numerator, so 72/1 gives 72; one outside the segment gives 0.
  auto numerator = [&]() -> uint32_t {
    size_t at = 0;
    return segment.Fits(entry.Value, 4, at) ? segment.Long(at) : 0;
  };
  switch (entry.Tag) {
    case 270:
      FImageDesc = segment.Text(entry);
      break;
    case 271:
      FMake = segment.Text(entry);
      break;
    case 272:
      FModel = segment.Text(entry);
      break;
    case 274:
      // The text is looked up from the stored eight bits, so number and text agree here.
      FOrientation = static_cast<uint8_t>(entry.Value);
      FOrientationDesc = OrientationText(FOrientation);
      break;
    case 33432:
      FCopyright = segment.Text(entry);
      break;
    case 306:
      FDateTime = segment.Text(entry);
      break;
    case 305:
      FSoftware = segment.Text(entry);
      break;
    case 315:
      FArtist = segment.Text(entry);
      break;
    case 282:
      FXResolution = numerator();
      break;
    case 283:
      FYResolution = numerator();
      break;
    case 34665:
      // Only noted here and followed once this directory is done. TakeExif ignores the tag, so
      // directories cannot lead into each other endlessly.
      ifdp = entry.Value;
      break;
    default:
      break;
  }
}

void TExif::TakeExif(const TSegment& segment, const TEntry& entry) {
  uint32_t numerator = 0;
  uint32_t denominator = 0;
  // Empty when the value is outside the segment or the denominator is zero; 28/10 gives "2.8".
  auto decimal = [&]() -> std::string {
    if (!segment.Rational(entry, numerator, denominator) || denominator == 0) return {};
    return Decimal(double(numerator) / double(denominator));
  };
  switch (entry.Tag) {
    case 36867:
      FDateTimeOriginal = segment.Text(entry);
      break;
    case 36868:
      FDateTimeDigitized = segment.Text(entry);
      break;
    case 37510:
      FUserComments = segment.Text(entry);
      break;
    case 33434:
      if (!segment.Rational(entry, numerator, denominator)) {
        FExposure = " seconds";
      } else if (denominator == 1000000) {
        FExposure = "0 seconds";
      } else {
        // The fraction is printed as stored, neither reduced nor divided: 10/600 stays "10/600
        // seconds".
        FExposure = std::to_string(numerator) + "/" + std::to_string(denominator) + " seconds";
      }
      break;
    case 33437:
      FFstops = decimal();
      break;
    case 37377: {
      // Emptied first, so that a repeated tag with an unusable value does not keep the earlier
      // text.
      FShutterSpeed.clear();
      if (!segment.Rational(entry, numerator, denominator) || denominator == 0) break;
      const double value = double(numerator) / double(denominator);
      if (value >= 65535) {
        FShutterSpeed = "1 seconds";
      } else if (value < 62) {
        // Beyond 2^62 the whole number does not fit: read as an error, an empty text.
        FShutterSpeed = "1/" + std::to_string(std::llround(std::pow(2.0, value))) + " seconds";
      }
      break;
    }
    case 37378:
      FAperture = decimal();
      break;
    case 37381:
      FMaxAperture = decimal();
      break;
    case 34850:
      // The number keeps the low eight bits while the text sees the full value: 257 is stored as 1
      // but described as "Unknown". Metering, light source and flash work the same way.
      FExposureProgram = static_cast<uint8_t>(entry.Value);
      FExposureProgramDesc = ExposureProgramText(entry.Value);
      break;
    case 40962:
      FPixelXDimension = entry.Value;
      break;
    case 40963:
      FPixelYDimension = entry.Value;
      break;
    case 37383:
      FMeteringMode = static_cast<uint8_t>(entry.Value);
      FMeteringMethod = MeteringText(entry.Value);
      break;
    case 37384:
      FLightSource = static_cast<uint8_t>(entry.Value);
      FLightSourceDesc = LightSourceText(entry.Value);
      break;
    case 37385:
      FFlash = static_cast<uint8_t>(entry.Value);
      FFlashDesc = FlashText(entry.Value);
      break;
    case 34855:
      FISO = static_cast<uint16_t>(entry.Value);
      break;
    case 37122:
      FCompressedBPP = decimal();
      break;
    default:
      break;
  }
}

}  // namespace dovra::pictures

/*
 * Reads the technical data of a raw AAC stream from its headers, without decoding sound.
 * ReadFromFile lets the three tag readers run first, since the ID3v2 size tells where the audio
 * starts, then picks the ADIF or ADTS path by the first four bytes. Both paths read bit fields
 * through TBits and fill the same members, which the text methods, Duration, Valid and Ratio work
 * from later. A file that is neither kind still reads as a success with header type 0, so callers
 * ask Valid whether the data can be used.
 */
#include "app/mediatags/AACfile.h"

#include <cstring>
#include <vector>

#include "app/mediatags/MediaFile.h"

namespace dovra::mediatags {

namespace {

constexpr int32_t kSampleRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                      16000, 12000, 11025, 8000,  0,     0,     0,     0};

// The bits of a few bytes read from the file, most significant first;
// bytes past the end read as zero.
class TBits {
 public:
  // The four spare zero bytes let At load a whole 32-bit word even when the wanted bits start in
  // the last byte read.
  TBits(TMediaFile& file, int64_t byteAt, size_t count) : FBytes(count + 4) {
    FOk = file.ReadAt(byteAt, FBytes.data(), count) >= 0;
  }
  bool Ok() const { return FOk; }
  // n bits (at most 24) at bit position p of the bytes read.
  uint32_t At(size_t p, int n) const {
    // Loads the four bytes from the one holding bit p, shifts the earlier bits out at the top and
    // the later ones at the bottom. For At(30, 13) that is bytes 3 to 6, left by 6, right by 19.
    // The offset inside a byte can reach 7, which leaves 25 good bits, hence the limit of 24; n
    // must be at least 1, as a shift by 32 is undefined.
    const size_t i = p / 8;
    if (i + 4 > FBytes.size()) return 0;
    const uint32_t word =
        (uint32_t{FBytes[i]} << 24) | (uint32_t{FBytes[i + 1]} << 16) | (uint32_t{FBytes[i + 2]} << 8) | FBytes[i + 3];
    return (word << (p % 8)) >> (32 - n);
  }

 private:
  std::vector<uint8_t> FBytes;
  bool FOk = false;
};

}  // namespace

void TAACfile::ResetData() {
  FFileSize = 0;
  FHeaderTypeID = 0;
  FMPEGVersionID = 0;
  FProfileID = 0;
  FChannels = 0;
  FSampleRate = 0;
  FBitRate = 0;
  FBitRateTypeID = 0;
  FTotalFrames = 0;
  FID3v1.ResetData();
  FID3v2.ResetData();
  FAPEtag.ResetData();
}

bool TAACfile::ReadFromFile(const std::string& path) {
  ResetData();
  if (!FID3v2.ReadFromFile(path) || !FID3v1.ReadFromFile(path) || !FAPEtag.ReadFromFile(path)) return false;
  TMediaFile file(path);
  if (!file.IsOpen()) return false;
  FFileSize = file.Size();
  const int64_t start = FID3v2.Size();
  uint8_t mark[4];
  if (file.ReadAt(start, mark, sizeof mark) < 0) return false;
  if (std::memcmp(mark, "ADIF", 4) == 0) {
    FHeaderTypeID = 1;
  } else if (mark[0] == 0xFF && (mark[1] & 0xF0) == 0xF0) {
    FHeaderTypeID = 2;
  } else {
    return true;
  }

  if (FHeaderTypeID == 1) {
    const TBits bits(file, start, 32);
    if (!bits.Ok()) return false;
    size_t p = bits.At(32, 1) ? 107 : 35;
    FBitRateTypeID = bits.At(p, 1) ? 2 : 1;
    FBitRate = static_cast<int32_t>(bits.At(p + 1, 23));
    // Skips the type bit, the 23-bit rate, the 4-bit program count and the 4-bit element tag, 32
    // in all; a constant-rate header has 20 more bits of buffer fullness among them.
    p += FBitRateTypeID == 1 ? 52 : 32;
    FMPEGVersionID = 2;
    FProfileID = static_cast<uint8_t>(bits.At(p, 2) + 1);
    FSampleRate = kSampleRates[bits.At(p + 2, 4)];
    FChannels = static_cast<uint8_t>(bits.At(p + 6, 4) + bits.At(p + 10, 4) + bits.At(p + 14, 4) + bits.At(p + 18, 2));
    return true;
  }

  // ADTS frame by frame; a walk of variable-rate frames takes at most one
  // frame per 7 bytes, the shortest header.
  int64_t frames = 0;
  int64_t total = 0;
  const int64_t maxFrames = FFileSize / 7 + 1;
  while (frames < maxFrames) {
    const TBits bits(file, start + total, 8);
    if (!bits.Ok()) return false;
    if (bits.At(0, 12) != 0xFFF) break;
    ++frames;
    FMPEGVersionID = bits.At(12, 1) ? 1 : 2;
    FProfileID = static_cast<uint8_t>(bits.At(16, 2) + 1);
    FSampleRate = kSampleRates[bits.At(18, 4)];
    FChannels = static_cast<uint8_t>(bits.At(23, 3));
    // The frame length stands at bit 30 in both versions' headers.
    const uint32_t length = bits.At(30, 13);
    // A buffer fullness of all ones marks a variable rate. The walk then goes on through the
    // frames for a mean, while a constant rate is taken from the first frame alone.
    FBitRateTypeID = bits.At(43, 11) == 0x7FF ? 2 : 1;
    total += length;
    // A length of 0 would read the same frame again until maxFrames, so it ends the walk.
    if (FBitRateTypeID == 1 || length == 0 || start + total >= FFileSize) break;
  }
  FTotalFrames = static_cast<int32_t>(frames);
  // Mean bits per frame over its 1024 samples, times the sample rate. One frame of 372 bytes at
  // 44100 Hz gives 2976 / 1024 * 44100 = 128165.625, so 128166 bits per second.
  FBitRate = frames == 0 ? 0
                         : static_cast<int32_t>(RoundHalfEven(
                               FSampleRate * (static_cast<double>(total) * 8 / 1024 / static_cast<double>(frames))));
  return true;
}

std::u16string TAACfile::HeaderType() const {
  static constexpr const char16_t* kTexts[] = {u"Unknown", u"ADIF", u"ADTS"};
  return FHeaderTypeID < 3 ? kTexts[FHeaderTypeID] : u"Unknown";
}

std::u16string TAACfile::MPEGVersion() const {
  static constexpr const char16_t* kTexts[] = {u"Unknown", u"MPEG-2", u"MPEG-4"};
  return FMPEGVersionID < 3 ? kTexts[FMPEGVersionID] : u"Unknown";
}

// The header's two bits are stored plus one, so 1 to 4 are real profiles and 0 means that no
// header was read.
std::u16string TAACfile::Profile() const {
  static constexpr const char16_t* kTexts[] = {u"Unknown", u"AAC Main", u"AAC LC", u"AAC SSR", u"AAC LTP"};
  return FProfileID < 5 ? kTexts[FProfileID] : u"Unknown";
}

std::u16string TAACfile::BitRateType() const {
  static constexpr const char16_t* kTexts[] = {u"Unknown", u"CBR", u"VBR"};
  return FBitRateTypeID < 3 ? kTexts[FBitRateTypeID] : u"Unknown";
}

double TAACfile::Duration() const {
  // Bytes after the ID3v2 tag, as bits over the bit rate: 480000 bytes at 128000 give 30 seconds.
  // A rate of 0 gives 0 instead of a division by zero.
  return FBitRate > 0 ? static_cast<double>(FFileSize - FID3v2.Size()) * 8 / FBitRate : 0;
}

bool TAACfile::Valid() const {
  return FHeaderTypeID != 0 && FChannels != 0 && FSampleRate > 0 && FBitRate > 0;
}

double TAACfile::Ratio() const {
  if (!Valid()) return 0;
  return static_cast<double>(FFileSize) / (FChannels * 16.0 / 8 * FTotalFrames * 1024 + 44) * 100;
}

}  // namespace dovra::mediatags

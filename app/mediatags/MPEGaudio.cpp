/*
 * Looks for the first MPEG audio frame behind an ID3v2 tag, block by block, and works out bit
 * rate, length and probable encoder from it. ReadFromFile must run first: it fills FFrame, FVBR,
 * FVendorID and the byte range from FMPEGStart to FMPEGEnd, and the getters compute their answers
 * from these on each call. The counts of a Xing or VBRI header take precedence over the
 * constant-rate sums drawn from the first frame's header. Without a frame the state is reset, and
 * the numeric getters then give 0.
 */
#include "app/mediatags/MPEGaudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/mediatags/MediaFile.h"
#include "app/mediatags/MediaLayouts.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"

namespace dovra::mediatags {

namespace {

// Bit rates in kbit/s: [MPEG 1][layer III, II, I] and [MPEG 2 and 2.5][...],
// by the header's index.
constexpr uint16_t kBitRates[2][3][16] = {{{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
                                           {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
                                           {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}},
                                          {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
                                           {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
                                           {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}}};
// Sample rates by version (2.5, reserved, 2, 1) and index.
constexpr uint16_t kSampleRates[4][4] = {
    {11025, 12000, 8000, 0}, {0, 0, 0, 0}, {22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};
// The values are the raw header bits, so a version indexes kSampleRates directly. Layers run
// backwards, III being 1, which is why kBitRates lists III first and is indexed by LayerID - 1.
enum : uint8_t { kMpeg25 = 0, kMpegReserved = 1, kMpeg2 = 2, kMpeg1 = 3 };
enum : uint8_t { kLayer3 = 1, kLayer2 = 2, kLayer1 = 3 };
enum : uint8_t { kMono = 3 };

// Needs four readable bytes. Besides the 11 sync bits it refuses the reserved version, layer,
// sample rate and emphasis, and the bit rate indexes 0 and 15, whose table entries are 0. A header
// that passes therefore has a nonzero bit rate and sample rate. FF FB 90 00 passes: MPEG 1, Layer
// III, index 9 for 128 kbit/s, index 0 for 44100 Hz.
bool ValidHeader(const uint8_t* h) {
  return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 3) & 3) != kMpegReserved && ((h[1] >> 1) & 3) != 0 &&
         (h[2] >> 4) != 0 && (h[2] >> 4) != 15 && ((h[2] >> 2) & 3) != 3 && (h[3] & 3) != 2;
}

FrameData Decoded(const uint8_t* h) {
  FrameData f;
  std::memcpy(f.Data, h, 4);
  f.VersionID = (h[1] >> 3) & 3;
  f.LayerID = (h[1] >> 1) & 3;
  // The header's bit is inverted: a cleared bit means that a CRC follows, so true here stands for
  // a protected frame.
  f.ProtectionBit = (h[1] & 1) == 0;
  f.BitRateID = h[2] >> 4;
  f.SampleRateID = (h[2] >> 2) & 3;
  f.PaddingBit = (h[2] & 2) != 0;
  f.PrivateBit = (h[2] & 1) != 0;
  f.ModeID = h[3] >> 6;
  f.ModeExtensionID = (h[3] >> 4) & 3;
  f.CopyrightBit = (h[3] & 8) != 0;
  f.OriginalBit = (h[3] & 4) != 0;
  f.EmphasisID = h[3] & 3;
  return f;
}

uint16_t TableBitRate(const FrameData& f) {
  // A FrameData still at its defaults has the reserved version and layer 0; this test turns it
  // into 0 before LayerID - 1 could index below the table.
  if (f.VersionID == kMpegReserved || f.LayerID == 0 || f.BitRateID > 15) return 0;
  return kBitRates[f.VersionID == kMpeg1 ? 0 : 1][f.LayerID - 1][f.BitRateID];
}

uint16_t TableSampleRate(const FrameData& f) {
  return f.VersionID < 4 && f.SampleRateID < 4 ? kSampleRates[f.VersionID][f.SampleRateID] : 0;
}

// An eighth of the samples in a frame: 48 for 384, 72 for 576, 144 for 1152. FrameLength uses it
// to get bytes from a bit rate, while Duration and Samples multiply it by 8 to get samples back.
int Coefficient(const FrameData& f) {
  if (f.LayerID == kLayer1) return 48;
  if (f.LayerID == kLayer3 && f.VersionID != kMpeg1) return 72;
  return 144;
}

int Padding(const FrameData& f) {
  return f.PaddingBit ? (f.LayerID == kLayer1 ? 4 : 1) : 0;
}

int FrameLength(const FrameData& f) {
  const uint16_t rate = TableSampleRate(f);
  if (rate == 0) return 0;
  // For 128 kbit/s at 44100 Hz in MPEG 1 Layer III: 144 * 128 * 1000 / 44100 = 417.96, cut to 417,
  // or 418 with padding.
  return static_cast<int>(int64_t{Coefficient(f)} * TableBitRate(f) * 1000 / rate) + Padding(f);
}

// Counted from the frame's start: the 4 header bytes plus the Layer III side information, which
// takes 32 bytes, or 17 for mono, in MPEG 1, and 17 or 9 in the lower versions.
int SideInfoOffset(const FrameData& f) {
  if (f.VersionID == kMpeg1) return f.ModeID == kMono ? 21 : 36;
  return f.ModeID == kMono ? 13 : 21;
}

// The first confirmed frame among the block's first offsets, with its VBR
// header; the frame's position counted in the block.
bool FindFrame(const uint8_t* block, FrameData& frame, VBRData& vbr) {
  for (int i = 0; i < mpeg::kTriedOffsets; ++i) {
    if (!ValidHeader(block + i)) continue;
    FrameData f = Decoded(block + i);
    const int length = FrameLength(f);
    // Sync bits also turn up by chance in other data, so a candidate counts only if another valid
    // header stands exactly one frame length on. That second header must lie wholly in the block,
    // which also keeps the length within 16 bits.
    if (length <= 0 || i + length + 4 > mpeg::kBlockSize || !ValidHeader(block + i + length)) continue;
    f.Found = true;
    f.Position = i;
    f.Size = static_cast<uint16_t>(length);
    // Despite its name this flag doesn't report a Xing header: it notes that the six bytes behind
    // the frame header are zero, which EncoderID takes as a hint.
    f.Xing = std::all_of(block + i + 4, block + i + 10, [](uint8_t b) { return b == 0; });
    frame = f;
    vbr = VBRData{};
    const int at = i + SideInfoOffset(f);
    // The headers' fields lie inside the block: at is below 1730 + 36 and
    // the farthest field ends 128 bytes on.
    const uint8_t* h = block + at;
    if (std::memcmp(h, "Xing", 4) == 0) {
      vbr.Found = true;
      vbr.ID = "Xing";
      // A count with its top bit set turns negative in the cast and is then dropped by the check
      // for frames below.
      vbr.Frames = static_cast<int32_t>(platform::GetU32BE(h + mpeg::kXingFrames));
      vbr.Bytes = static_cast<int32_t>(platform::GetU32BE(h + mpeg::kXingBytes));
      vbr.Scale = h[mpeg::kXingScale];
      vbr.VendorID.assign(reinterpret_cast<const char*>(h + mpeg::kXingVendor), mpeg::kMarkSize);
    } else if (std::memcmp(h, "VBRI", 4) == 0) {
      vbr.Found = true;
      vbr.ID = "VBRI";
      vbr.Scale = h[mpeg::kVbriScale];
      vbr.Bytes = static_cast<int32_t>(platform::GetU32BE(h + mpeg::kVbriBytes));
      vbr.Frames = static_cast<int32_t>(platform::GetU32BE(h + mpeg::kVbriFrames));
    }
    // A header that counts no frames is none.
    if (vbr.Found && vbr.Frames <= 0) vbr = VBRData{};
    return true;
  }
  return false;
}

// The encoder's mark in the block's tail: 8-byte windows ending at its last
// byte, then one byte earlier, and so on.
std::string FindMark(const uint8_t* block, int frameSize) {
  // The count is capped so that the last window begins at the block's first byte: 3450 + 8 = 3458.
  // A frame of 417 bytes gives 2086 windows; a size of 0 leaves just the block's last 8 bytes to
  // look at.
  const int windows = std::min(5 * frameSize, mpeg::kMaxMarkWindows) + 1;
  for (int k = 0; k < windows; ++k) {
    const uint8_t* w = block + mpeg::kBlockSize - mpeg::kMarkSize - k;
    if (std::memcmp(w, "LAME", 4) == 0) return std::string(reinterpret_cast<const char*>(w), mpeg::kMarkSize);
    if (std::memcmp(w, "GOGO", 4) == 0) return "GOGO";
  }
  return {};
}

bool Starts(const std::string& text, const char* prefix) {
  // An empty or shorter text simply compares unequal, so callers needn't check the length; the
  // prefix has to be four characters long.
  return text.compare(0, 4, prefix) == 0;
}

}  // namespace

void TMPEGaudio::ResetData() {
  FFileLength = 0;
  FVendorID.clear();
  FVBR = VBRData{};
  FFrame = FrameData{};
  FMPEGStart = 0;
  FMPEGEnd = 0;
  FAudioSizeTag = 0;
  FID3v1.ResetData();
  FID3v2.ResetData();
  FAPEtag.ResetData();
}

bool TMPEGaudio::ReadFromFile(const std::string& path) {
  ResetData();
  TMediaFile file(path);
  if (!file.IsOpen()) return false;
  if (!FID3v2.ReadFromFile(path) || !FID3v1.ReadFromFile(path)) return true;
  FFileLength = file.Size();
  std::vector<uint8_t> block(mpeg::kBlockSize);
  // Starting behind the ID3v2 tag keeps bytes inside it, such as picture data, from being taken
  // for a frame.
  int64_t blockAt = FID3v2.Size();
  bool found = false;
  bool first = true;
  for (;;) {
    // ReadAt fills the rest of a short block with zeros, so FindFrame and FindMark can scan the
    // full block size even at the end of the file.
    const int64_t got = file.ReadAt(blockAt, block.data(), block.size());
    if (got < 0) {
      ResetData();
      return false;
    }
    FrameData frame;
    VBRData vbr;
    found = FindFrame(block.data(), frame, vbr);
    if (found) {
      FFrame = frame;
      // FindFrame counts from the block's start; adding blockAt makes it a file offset, on which
      // FMPEGStart relies.
      FFrame.Position += blockAt;
      FVBR = vbr;
    }
    if (first) FVendorID = FindMark(block.data(), found ? FFrame.Size : 0);
    first = false;
    // A short block means the end of the file, which is what ends the search when no frame turns
    // up.
    if (found || got < mpeg::kBlockSize) break;
    blockAt += mpeg::kBlockSize;
  }
  if (found) {
    FMPEGStart = FFrame.Position;
    FMPEGEnd = FFileLength - FID3v1.TagSize();
    // Audio that ends before it starts is no audio.
    if (FMPEGEnd < FMPEGStart) found = false;
  }
  if (FID3v2.Exists() && !FID3v2.TSIZ().empty()) {
    int64_t size = 0;
    // A text that isn't a plain number leaves FAudioSizeTag at 0.
    if (DecimalNumber(FID3v2.TSIZ(), size)) FAudioSizeTag = size;
  }
  if (found && FVendorID.empty()) {
    // The second place to look for the mark is the last block before the ID3v1 tag. In a tagged
    // file of 1000000 bytes it starts at 1000000 - 3586 = 996414 and ends where the 128 tag bytes
    // begin.
    int64_t tailAt = FFileLength - (FID3v1.Exists() ? mpeg::kBlockSize + id3v1::kTagSize : mpeg::kBlockSize);
    if (tailAt < 0) tailAt = 0;
    if (file.ReadAt(tailAt, block.data(), block.size()) < 0) {
      ResetData();
      return false;
    }
    FVendorID = FindMark(block.data(), FFrame.Size);
  }
  if (!found) ResetData();
  return true;
}

std::u16string TMPEGaudio::Version() const {
  static constexpr const char16_t* kTexts[] = {u"MPEG 2.5", u"MPEG ?", u"MPEG 2", u"MPEG 1"};
  return FFrame.VersionID < 4 ? kTexts[FFrame.VersionID] : u"MPEG ?";
}

std::u16string TMPEGaudio::Layer() const {
  static constexpr const char16_t* kTexts[] = {u"Layer ?", u"Layer III", u"Layer II", u"Layer I"};
  return FFrame.LayerID < 4 ? kTexts[FFrame.LayerID] : u"Layer ?";
}

std::u16string TMPEGaudio::ChannelMode() const {
  static constexpr const char16_t* kTexts[] = {u"Stereo", u"Joint Stereo", u"Dual Channel", u"Mono", u"Unknown"};
  return FFrame.ModeID < 5 ? kTexts[FFrame.ModeID] : u"Unknown";
}

std::u16string TMPEGaudio::Emphasis() const {
  static constexpr const char16_t* kTexts[] = {u"None", u"50/15 ms", u"Unknown", u"CCIT J.17"};
  return FFrame.EmphasisID < 4 ? kTexts[FFrame.EmphasisID] : u"Unknown";
}

uint16_t TMPEGaudio::BitRate() const {
  if (!FFrame.Found) return 0;
  if (FVBR.Found && FVBR.Frames >= 1) {
    // FrameLength solved for the bit rate, with the average frame size put in. 4180000 bytes in
    // 10000 unpadded frames at 44100 Hz give 418 * 44100 / 144 / 1000 = 128.01, hence 128.
    const double rate = (static_cast<double>(FVBR.Bytes) / FVBR.Frames - Padding(FFrame)) * TableSampleRate(FFrame) /
                        Coefficient(FFrame) / 1000.0;
    const double rounded = RoundHalfEven(rate);
    // The limits come before the cast because converting a double outside the target's range is
    // undefined.
    return rounded <= 0 ? 0 : rounded >= 65535 ? 65535 : static_cast<uint16_t>(rounded);
  }
  return TableBitRate(FFrame);
}

uint16_t TMPEGaudio::SampleRate() const {
  return TableSampleRate(FFrame);
}

int32_t TMPEGaudio::Frames() const {
  if (!FFrame.Found) return 0;
  if (FVBR.Found) return FVBR.Frames;
  const int length = FrameLength(FFrame);
  // Without a VBR header every frame is taken to be as long as the first, and a partial frame at
  // the end is dropped.
  return length > 0 ? static_cast<int32_t>((FMPEGEnd - FMPEGStart) / length) : 0;
}

double TMPEGaudio::Duration() const {
  if (!FFrame.Found) return 0;
  const uint16_t rate = TableSampleRate(FFrame);
  // Samples over sample rate: 144 * 8 * 10000 / 44100 is about 261.2 seconds. The other branch
  // divides the audio's bits by the constant bit rate instead.
  if (FVBR.Found && FVBR.Frames > 0) return rate > 0 ? Coefficient(FFrame) * 8.0 * FVBR.Frames / rate : 0;
  const uint16_t bitRate = BitRate();
  return bitRate > 0 ? static_cast<double>(FMPEGEnd - FMPEGStart) / bitRate / 1000.0 * 8 : 0;
}

uint32_t TMPEGaudio::Samples() const {
  if (!FFrame.Found) return 0;
  if (FVBR.Found && FVBR.Frames > 0)
    return static_cast<uint32_t>(Coefficient(FFrame)) * 8u * static_cast<uint32_t>(FVBR.Frames);
  return static_cast<uint32_t>(Frames()) * static_cast<uint32_t>(Coefficient(FFrame)) * 8u;
}

bool TMPEGaudio::Valid() const {
  const uint16_t rate = BitRate();
  // 8 and 448 are the lowest and highest nonzero entries of kBitRates, so the range can only turn
  // away averages computed from VBR counts.
  return FFrame.Found && rate >= 8 && rate <= 448 && Duration() >= 0.1;
}

double TMPEGaudio::Ratio() const {
  if (!Valid()) return 0;
  // The size of the same audio as a 16-bit WAV file: 2 bytes per sample for mono, 4 for two
  // channels, plus a 44-byte header. The factors are doubles, so the product can't wrap in 32
  // bits.
  const double pcm = FFrame.ModeID == kMono ? Samples() * 2.0 + 44 : Samples() * 4.0 + 44;
  return static_cast<double>(FFileLength) / pcm * 100;
}

// The result indexes the names in Encoder, so both must change together. Tests run from weak to
// strong and a later match overwrites an earlier one; reordering them changes the answer.
uint8_t TMPEGaudio::EncoderID() const {
  if (!FFrame.Found) return 0;
  uint8_t id = 0;
  if (FVBR.Found) {
    const std::string& mark = FVBR.VendorID;
    if (Starts(mark, "LAME")) id = 3;
    if (Starts(mark, "GOGO")) id = 5;
    if (Starts(mark, "MPGE")) id = 5;
    if (FVBR.ID == "Xing" && !Starts(mark, "LAME") && !Starts(mark, "GOGO") && !Starts(mark, "MPGE")) id = 1;
    if (FVBR.ID == "VBRI") id = 2;
    if (Starts(FVendorID, "LAME")) id = 3;
    return id;
  }
  id = 2;
  if (FFrame.OriginalBit && FFrame.ProtectionBit) id = 3;
  if (BitRate() <= 160 && FFrame.ModeID == 0) id = 4;
  if (FFrame.CopyrightBit && FFrame.OriginalBit && !FFrame.ProtectionBit) id = 1;
  if (FFrame.Xing && FFrame.OriginalBit) id = 1;
  if (FFrame.LayerID == kLayer2) id = 7;
  if (FFrame.ModeID == 2 && FFrame.ProtectionBit) id = 6;
  if (Starts(FVendorID, "LAME")) id = 3;
  if (Starts(FVendorID, "GOGO")) id = 5;
  return id;
}

std::u16string TMPEGaudio::Encoder() const {
  static constexpr const char16_t* kTexts[] = {u"Unknown", u"Xing", u"FhG",   u"LAME",
                                               u"Blade",   u"GoGo", u"Shine", u"QDesign"};
  const uint8_t id = EncoderID();
  std::u16string text = kTexts[id];
  if (id == 3) {
    const std::string& mark = FVendorID.empty() ? FVBR.VendorID : FVendorID;
    auto digit = [&](size_t i) { return mark[i] >= '0' && mark[i] <= '9'; };
    // The size test must come first, as digit indexes the mark unchecked. "LAME3.97" gives "LAME
    // 3.97"; an id of 3 guessed from header bits alone has no mark and stays plain "LAME".
    if (mark.size() >= 8 && digit(4) && mark[5] == '.' && digit(6) && digit(7)) {
      text += u' ';
      text += platform::AnsiToWide(mark.substr(4, 4));
    }
  }
  return text;
}

}  // namespace dovra::mediatags

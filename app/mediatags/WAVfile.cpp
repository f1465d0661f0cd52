/*
 * Parses a WAVE header into fields that the getters, the trims and the silence count then work
 * from. ReadFromFile has to succeed on a valid file first, since it stores the path that the later
 * calls open again. The trims rewrite header fields on disk and move no audio, then bring the
 * fields in memory into line, so they can be called one after another. Sizes are computed in 64
 * bits and clamped or checked before they are stored in 32.
 */
#include "app/mediatags/WAVfile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/mediatags/MediaFile.h"
#include "app/mediatags/MediaLayouts.h"
#include "platform/os/Files.h"
#include "platform/rtl/ByteOrder.h"

namespace dovra::mediatags {

// Clearing the name also disables the trims and FindSilence until the next valid read.
void TWAVfile::ResetData() {
  FValid = false;
  FFormatSize = 0;
  FFormatID = 0;
  FChannelNumber = 0;
  FSampleRate = 0;
  FBytesPerSecond = 0;
  FBlockAlign = 0;
  FBitsPerSample = 0;
  FSampleNumber = 0;
  FHeaderSize = 0;
  FFileSize = 0;
  FFileName.clear();
  FAmountTrimBegin = 0;
  FAmountTrimEnd = 0;
  FBitrate = 0;
}

bool TWAVfile::ReadFromFile(const std::string& path) {
  ResetData();
  TMediaFile file(path);
  if (!file.IsOpen()) return false;
  uint8_t h[wav::kHeaderSize];
  if (file.ReadAt(0, h, sizeof h) < 0) return false;
  using namespace wav;
  // The "fmt " chunk must come first, at offset 12. Anything else, or a channel count of zero,
  // counts as read but leaves FValid false.
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 || std::memcmp(h + 12, "fmt ", 4) != 0 ||
      platform::GetU16(h + kChannels) == 0) {
    return true;
  }
  const uint32_t formatSize = platform::GetU32(h + kFormatSize);
  // The "data" chunk among the chunks after "fmt " (a LIST chunk of texts
  // may stand between them), each chunk padded to an even size.
  int64_t pos = kFirstChunk + kChunkHead + int64_t{formatSize} + (formatSize & 1);
  int64_t dataAt = -1;
  uint32_t dataSize = 0;
  while (pos + kChunkHead <= file.Size()) {
    uint8_t chunk[kChunkHead];
    if (file.ReadAt(pos, chunk, sizeof chunk) < 0) {
      ResetData();
      return false;
    }
    const uint32_t size = platform::GetU32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      dataAt = pos + kChunkHead;
      // A size larger than the file is cut to the bytes present. The loop condition ensures that
      // dataAt is not past the end, so the result is not negative.
      dataSize = static_cast<uint32_t>(std::min<int64_t>(size, file.Size() - dataAt));
      break;
    }
    // The 64-bit sum cannot wrap, so a huge size carries pos past the end and stops the walk. A
    // size of zero still moves on by the chunk head.
    pos += kChunkHead + int64_t{size} + (size & 1);
  }
  FValid = true;
  FFormatSize = formatSize;
  FFormatID = platform::GetU16(h + kFormatID);
  FChannelNumber = static_cast<uint8_t>(platform::GetU16(h + kChannels));
  FSampleRate = platform::GetU32(h + kSampleRate);
  FBytesPerSecond = platform::GetU32(h + kBytesPerSecond);
  FBlockAlign = platform::GetU16(h + kBlockAlign);
  FBitsPerSample = static_cast<uint8_t>(platform::GetU16(h + kBitsPerSample));
  // A zero block size gives no frames instead of a division by zero; Duration then falls back to
  // the byte rate.
  FSampleNumber = FBlockAlign == 0 ? 0 : dataSize / FBlockAlign;
  // Without a "data" chunk the plain layout is assumed: a format size of 16 gives 16 + 28 = 44.
  const int64_t headerSize = dataAt >= 0 ? dataAt : int64_t{formatSize} + 28;
  const int64_t fileSize = int64_t{platform::GetU32(h + kRiffSize)} + 8;
  FFileSize = static_cast<uint32_t>(std::min<int64_t>(fileSize, UINT32_MAX));
  // Held to FFileSize so that the subtractions in Duration and Ratio cannot go negative.
  FHeaderSize = static_cast<uint32_t>(std::min<int64_t>(headerSize, FFileSize));
  FFileName = path;
  // In kbit/s: 176400 bytes a second give 1411.2.
  FBitrate = FBytesPerSecond * 8.0 / 1000;
  return true;
}

// A format code outside the list gives an empty text.
std::u16string TWAVfile::Format() const {
  switch (FFormatID) {
    case 1:
      return u"Windows PCM";
    case 2:
      return u"Microsoft ADPCM";
    case 6:
      return u"A-LAW";
    case 7:
      return u"MU-LAW";
    case 17:
      return u"DVI/IMA ADPCM";
    case 85:
      return u"MPEG Layer III";
    default:
      return {};
  }
}

std::u16string TWAVfile::ChannelMode() const {
  switch (FChannelNumber) {
    case 0:
      return u"Unknown";
    case 1:
      return u"Mono";
    case 2:
      return u"Stereo";
    default:
      return u"Multichannel";
  }
}

// Frames over sample rate when both are known. With no frames, the bytes after the header over the
// byte rate; frames without a sample rate give 0.
double TWAVfile::Duration() const {
  if (!FValid) return 0;
  if (FSampleNumber > 0 && FSampleRate > 0) return static_cast<double>(FSampleNumber) / FSampleRate;
  if (FSampleNumber == 0 && FBytesPerSecond > 0) {
    return static_cast<double>(int64_t{FFileSize} - FHeaderSize) / FBytesPerSecond;
  }
  return 0;
}

// The stated file size as a percentage of the same audio in plain PCM behind a 44-byte header. For
// 100 frames of 16-bit stereo that is 2 * 16 / 8 * 100 + 44 = 444 bytes, so a 444-byte file gives
// 100. Without a frame count, the frames are worked out from the byte rate and the sample rate.
double TWAVfile::Ratio() const {
  if (!FValid) return 0;
  if (FSampleNumber > 0) {
    return FFileSize / (FChannelNumber * FBitsPerSample / 8.0 * FSampleNumber + 44) * 100;
  }
  if (FBytesPerSecond == 0) return 0;
  return FFileSize /
         (static_cast<double>(int64_t{FFileSize} - FHeaderSize) / FBytesPerSecond * FSampleRate * FChannelNumber *
              FBitsPerSample / 8.0 +
          44) *
         100;
}

namespace {

bool WriteU32At(platform::TFileHandle handle, int64_t pos, uint32_t value) {
  uint8_t bytes[4];
  platform::PutU32(bytes, value);
  return platform::FileWriteAt(handle, pos, bytes, 4) == 4;
}

}  // namespace

// The file keeps its length: the "fmt " chunk grows over the removed frames and a new "data" head
// is written just before the first frame kept. With format size 16, header 44 and 10 frames of 4
// bytes, the format size becomes 56, "data" goes to 76, its size to 80, and the audio starts at 84
// = 56 + 28.
bool TWAVfile::TrimFromBeginning(uint32_t samples) {
  if (!FValid || FFileName.empty() || samples > FSampleNumber || FHeaderSize < 8) return false;
  const uint64_t moved = uint64_t{FBlockAlign} * samples;
  const uint64_t formatSize = FFormatSize + moved;
  // The removed frames join the "fmt " chunk, which must still lead to
  // "data" directly.
  if (formatSize > UINT32_MAX || FHeaderSize != FFormatSize + 28) return false;
  const platform::TFileHandle handle = platform::FileOpenExisting(FFileName, true, platform::TFileShare::None);
  if (handle == platform::kInvalidFileHandle) return false;
  const uint8_t zeros[4] = {0, 0, 0, 0};
  // The old "data" tag is zeroed before the new one is written. The order matters, because for a
  // move of under 4 bytes, or none, the two places overlap.
  const bool written = WriteU32At(handle, wav::kFormatSize, static_cast<uint32_t>(formatSize)) &&
                       platform::FileWriteAt(handle, FHeaderSize - 8, zeros, 4) == 4 &&
                       platform::FileWriteAt(handle, static_cast<int64_t>(FHeaderSize + moved - 8), "data", 4) == 4 &&
                       WriteU32At(handle, static_cast<int64_t>(FHeaderSize + moved - 4),
                                  static_cast<uint32_t>(uint64_t{FSampleNumber - samples} * FBlockAlign));
  platform::FileClose(handle);
  if (!written) return false;
  FFormatSize = static_cast<uint32_t>(formatSize);
  FSampleNumber -= samples;
  FHeaderSize = FFormatSize + 28;
  return true;
}

// Shortens both stated sizes, then cuts the file after the last kept frame, which also drops any
// chunks behind the audio. With header 44 and 100 frames of 4 bytes, trimming 10 leaves 360 data
// bytes, an end of 404 and a RIFF size of 396.
bool TWAVfile::TrimFromEnd(uint32_t samples) {
  if (!FValid || FFileName.empty() || samples > FSampleNumber || FHeaderSize < 8) return false;
  const uint64_t dataSize = uint64_t{FSampleNumber - samples} * FBlockAlign;
  const uint64_t end = FHeaderSize + dataSize;
  if (end > UINT32_MAX) return false;
  const platform::TFileHandle handle = platform::FileOpenExisting(FFileName, true, platform::TFileShare::None);
  if (handle == platform::kInvalidFileHandle) return false;
  const bool written = WriteU32At(handle, wav::kRiffSize, static_cast<uint32_t>(end - 8)) &&
                       WriteU32At(handle, FHeaderSize - 4, static_cast<uint32_t>(dataSize)) &&
                       platform::FileSeek(handle, static_cast<int64_t>(end)) == static_cast<int64_t>(end) &&
                       platform::FileSetEnd(handle);
  platform::FileClose(handle);
  if (!written) return false;
  FSampleNumber -= samples;
  FFileSize = static_cast<uint32_t>(end);
  return true;
}

// Counts groups of 4 zero bytes whatever the block size, so a count equals sample frames only when
// FBlockAlign is 4. A failed read returns before that end's count is stored. In a wholly silent
// file both counts cover all the audio.
void TWAVfile::FindSilence(bool fromBeginning, bool fromEnd) {
  if (FFileName.empty()) return;
  TMediaFile file(FFileName);
  if (!file.IsOpen()) return;
  const int64_t end = std::min<int64_t>(FFileSize, file.Size());
  constexpr int64_t kChunk = 64 * 1024;
  std::vector<uint8_t> buffer(kChunk);
  auto silent = [](const uint8_t* g) { return g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0; };
  if (fromBeginning) {
    uint32_t count = 0;
    bool done = false;
    for (int64_t pos = FHeaderSize; !done && pos + 4 <= end; pos += kChunk) {
      // Rounded down to whole groups: 10 bytes left give 8, and the last 2 are ignored.
      const int64_t n = std::min(kChunk, end - pos) / 4 * 4;
      if (file.ReadAt(pos, buffer.data(), static_cast<size_t>(n)) != n) return;
      for (int64_t i = 0; i < n; i += 4) {
        if (!silent(buffer.data() + i)) {
          done = true;
          break;
        }
        ++count;
      }
    }
    FAmountTrimBegin = count;
  }
  if (fromEnd) {
    uint32_t count = 0;
    bool done = false;
    // Blocks are taken backwards from the end, so the groups are aligned to the end here and to
    // the header in the pass above.
    for (int64_t stop = end; !done && stop - 4 >= FHeaderSize; stop -= kChunk) {
      const int64_t n = std::min(kChunk, stop - FHeaderSize) / 4 * 4;
      if (file.ReadAt(stop - n, buffer.data(), static_cast<size_t>(n)) != n) return;
      for (int64_t i = n - 4; i >= 0; i -= 4) {
        if (!silent(buffer.data() + i)) {
          done = true;
          break;
        }
        ++count;
      }
    }
    FAmountTrimEnd = count;
  }
}

}  // namespace dovra::mediatags

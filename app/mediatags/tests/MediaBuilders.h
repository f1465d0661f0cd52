// Byte builders of the formats the readers know, for what no tool writes
// (ID3v2.2, unsynchronisation, extended headers, Lyrics3, APE 1.0, VBRI,
// ADIF) and for exact known answers: every builder returns a file's bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/mediatags/MediaLayouts.h"
#include "platform/rtl/ByteOrder.h"

namespace dovra::mediatags::testing {

using TBytes = std::string;

inline TBytes BigEndian(uint64_t v, int n) {
  TBytes out(static_cast<size_t>(n), '\0');
  for (int i = n - 1; i >= 0; --i, v >>= 8) out[static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
  return out;
}
inline TBytes LittleEndian(uint64_t v, int n) {
  TBytes out(static_cast<size_t>(n), '\0');
  for (int i = 0; i < n; ++i, v >>= 8) out[static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
  return out;
}
inline TBytes SyncSafe(uint32_t v) {
  TBytes out(4, '\0');
  for (int i = 3; i >= 0; --i, v >>= 7) out[static_cast<size_t>(i)] = static_cast<char>(v & 0x7F);
  return out;
}
inline TBytes Padded(const TBytes& text, size_t size, char fill = '\0') {
  TBytes out = text.substr(0, size);
  out.resize(size, fill);
  return out;
}

struct TID3v1Fields {
  TBytes title{}, artist{}, album{}, year{}, comment{};
  int trackMark = 0;  // byte 125
  int track = 0;      // byte 126
  int genre = 255;
};

inline TBytes ID3v1Tag(const TID3v1Fields& f) {
  TBytes tag = "TAG" + Padded(f.title, 30) + Padded(f.artist, 30) + Padded(f.album, 30) + Padded(f.year, 4) +
               Padded(f.comment, 30) + TBytes(1, static_cast<char>(f.genre));
  tag[125] = static_cast<char>(f.trackMark);
  tag[126] = static_cast<char>(f.track);
  if (f.trackMark == 0 && f.track == 0 && f.comment.size() > 28) {
    tag[125] = f.comment[28];
    tag[126] = f.comment.size() > 29 ? f.comment[29] : '\0';
  }
  return tag;
}

// A Lyrics3 2.00 block of the given fields, its trailer included.
inline TBytes Lyrics3Block(std::initializer_list<std::pair<TBytes, TBytes>> fields) {
  TBytes block = "LYRICSBEGIN";
  for (const auto& [id, value] : fields) {
    const std::string length = std::to_string(value.size());
    block += id + TBytes(5 - length.size(), '0') + length + value;
  }
  const std::string size = std::to_string(block.size());
  return block + TBytes(6 - size.size(), '0') + size + "LYRICS200";
}

// An ID3v2 frame of the given version: its identifier, size and flags.
inline TBytes ID3v2Frame(int version, const TBytes& id, const TBytes& data, int formatFlags = 0) {
  if (version == 2) return id + BigEndian(data.size(), 3) + data;
  const TBytes size = version == 4 ? SyncSafe(static_cast<uint32_t>(data.size())) : BigEndian(data.size(), 4);
  return id + size + TBytes(1, '\0') + TBytes(1, static_cast<char>(formatFlags)) + data;
}
inline TBytes TextFrame(int version, const TBytes& id, const TBytes& text, int encoding = 0) {
  return ID3v2Frame(version, id, TBytes(1, static_cast<char>(encoding)) + text);
}

// Inserts a zero byte after every 0xFF that meets 0x00 or a byte of three
// top bits, and after a last 0xFF.
inline TBytes Unsynchronised(const TBytes& bytes) {
  TBytes out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    out += bytes[i];
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b != 0xFF) continue;
    if (i + 1 == bytes.size() || static_cast<uint8_t>(bytes[i + 1]) == 0 ||
        (static_cast<uint8_t>(bytes[i + 1]) & 0xE0) == 0xE0) {
      out += '\0';
    }
  }
  return out;
}

// A tag: the header over the frames and padding; flags as given.
inline TBytes ID3v2Tag(int version, const TBytes& body, int flags = 0, size_t padding = 0) {
  const TBytes all = body + TBytes(padding, '\0');
  return "ID3" + TBytes(1, static_cast<char>(version)) + TBytes(1, '\0') + TBytes(1, static_cast<char>(flags)) +
         SyncSafe(static_cast<uint32_t>(all.size())) + all;
}

// An APE tag of name and value pairs; with a header when asked.
inline TBytes APETagBytes(int version, std::initializer_list<std::pair<TBytes, TBytes>> items, bool header,
                          uint32_t countOverride = 0) {
  TBytes body;
  for (const auto& [name, value] : items)
    body += LittleEndian(value.size(), 4) + LittleEndian(0, 4) + name + '\0' + value;
  const uint64_t size = body.size() + 32;
  const uint64_t count = countOverride ? countOverride : items.size();
  auto block = [&](uint32_t flags) {
    return "APETAGEX" + LittleEndian(static_cast<uint64_t>(version), 4) + LittleEndian(size, 4) +
           LittleEndian(count, 4) + LittleEndian(flags, 4) + TBytes(8, '\0');
  };
  const uint32_t headerFlag = header ? ape::kHasHeader : 0;
  return (header ? block(ape::kHasHeader | ape::kIsHeader) : TBytes()) + body + block(headerFlag);
}

// MPEG 1 Layer III frames at 44.1 kHz of the given bit-rate index (9 is
// 128 kbit/s: 417 bytes), stereo, each header followed by zero side data.
inline TBytes MpegFrameHeader(int bitRateIndex, int sampleRateIndex = 0, int versionBits = 3, int layerBits = 1,
                              int mode = 0, bool padding = false) {
  TBytes h(4, '\0');
  h[0] = static_cast<char>(0xFF);
  h[1] = static_cast<char>(0xE0 | (versionBits << 3) | (layerBits << 1) | 1);
  h[2] = static_cast<char>((bitRateIndex << 4) | (sampleRateIndex << 2) | (padding ? 2 : 0));
  h[3] = static_cast<char>(mode << 6);
  return h;
}
inline TBytes MpegFrames(int count, int bitRateIndex = 9, size_t frameSize = 417) {
  TBytes frame = MpegFrameHeader(bitRateIndex) + TBytes(frameSize - 4, '\x55');
  TBytes out;
  out.reserve(frame.size() * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) out += frame;
  return out;
}
// A first frame with a Xing header (stereo MPEG 1: 36 bytes in), its
// fields all present, and a mark at + 120.
inline TBytes XingFrame(uint32_t frames, uint32_t bytes, const TBytes& mark = "LAME3.97") {
  TBytes frame = MpegFrameHeader(9) + TBytes(413, '\0');
  const TBytes xing = "Xing" + BigEndian(15, 4) + BigEndian(frames, 4) + BigEndian(bytes, 4);
  frame.replace(36, xing.size(), xing);
  frame.replace(36 + 120, mark.size(), mark);
  return frame;
}
inline TBytes VbriFrame(uint32_t frames, uint32_t bytes) {
  TBytes frame = MpegFrameHeader(9) + TBytes(413, '\0');
  const TBytes vbri =
      "VBRI" + BigEndian(1, 2) + BigEndian(0, 2) + BigEndian(75, 2) + BigEndian(bytes, 4) + BigEndian(frames, 4);
  frame.replace(36, vbri.size(), vbri);
  return frame;
}

struct TWavFormat {
  int format = 1, channels = 2;
  uint32_t rate = 44100, byteRate = 176400;
  int blockAlign = 4, bits = 16;
  size_t extra = 0;  // fmt bytes past 16
};
inline TBytes WavFile(const TWavFormat& f, size_t dataBytes, const TBytes& chunksBefore = {}) {
  TBytes fmt = LittleEndian(static_cast<uint64_t>(f.format), 2) + LittleEndian(static_cast<uint64_t>(f.channels), 2) +
               LittleEndian(f.rate, 4) + LittleEndian(f.byteRate, 4) +
               LittleEndian(static_cast<uint64_t>(f.blockAlign), 2) + LittleEndian(static_cast<uint64_t>(f.bits), 2) +
               TBytes(f.extra, '\0');
  TBytes body = "WAVE" + TBytes("fmt ") + LittleEndian(fmt.size(), 4) + fmt + chunksBefore + "data" +
                LittleEndian(dataBytes, 4) + TBytes(dataBytes, '\x01');
  return "RIFF" + LittleEndian(body.size(), 4) + body;
}

// An ADTS frame header (7 bytes, no CRC): MPEG-4 or 2, LC profile, the
// sample-rate index, channels, the whole frame's length, buffer fullness.
inline TBytes AdtsFrame(size_t length, bool mpeg4 = true, int rateIndex = 4, int channels = 2,
                        uint32_t fullness = 0x7FF) {
  uint64_t bits = 0;
  auto put = [&](uint64_t v, int n) { bits = (bits << n) | (v & ((uint64_t{1} << n) - 1)); };
  put(0xFFF, 12);
  put(mpeg4 ? 0 : 1, 1);
  put(0, 2);
  put(1, 1);  // no CRC
  put(1, 2);  // LC
  put(static_cast<uint64_t>(rateIndex), 4);
  put(0, 1);
  put(static_cast<uint64_t>(channels), 3);
  put(0, 4);
  put(length, 13);
  put(fullness, 11);
  put(0, 2);
  return BigEndian(bits, 7) + TBytes(length - 7, '\x21');
}

// ASF objects.
inline TBytes Guid(const asf::TGuid& g) {
  return TBytes(reinterpret_cast<const char*>(g.data()), g.size());
}
inline TBytes AsfObject(const asf::TGuid& g, const TBytes& body) {
  return Guid(g) + LittleEndian(body.size() + 24, 8) + body;
}
inline TBytes Utf16Le(const std::u16string& text, bool zero = true) {
  TBytes out;
  for (char16_t c : text) out += LittleEndian(c, 2);
  if (zero) out += TBytes(2, '\0');
  return out;
}
inline TBytes WmaFile(uint32_t maxBitRate, int channels, uint32_t rate, uint32_t byteRate, const TBytes& more = {},
                      int moreObjects = 0, size_t audioBytes = 1000) {
  TBytes fileProps(100 - 24, '\0');
  fileProps += LittleEndian(maxBitRate, 4);
  TBytes stream(80 - 24 - 2, '\0');
  stream += LittleEndian(0x161, 2) + LittleEndian(static_cast<uint64_t>(channels), 2) + LittleEndian(rate, 4) +
            LittleEndian(byteRate, 4) + TBytes(6, '\0');
  const TBytes objects = AsfObject(asf::kFileProperties, fileProps) + AsfObject(asf::kStreamProperties, stream) + more;
  const TBytes header = Guid(asf::kHeader) + LittleEndian(objects.size() + 30, 8) +
                        LittleEndian(static_cast<uint64_t>(2 + moreObjects), 4) + TBytes("\x01\x02", 2) + objects;
  return header + TBytes(audioBytes, '\x33');
}
inline TBytes ExtendedDescriptor(const std::u16string& name, int type, const TBytes& value) {
  const TBytes n = Utf16Le(name);
  return LittleEndian(n.size(), 2) + n + LittleEndian(static_cast<uint64_t>(type), 2) + LittleEndian(value.size(), 2) +
         value;
}

}  // namespace dovra::mediatags::testing

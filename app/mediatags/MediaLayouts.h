// The byte layouts of the tag and audio formats the readers know, shared by
// the readers, the writers and the tests' byte builders: offsets and sizes
// only (platform/rtl/ByteOrder.h knows the byte orders).
#pragma once

#include <array>
#include <cstdint>

namespace dovra::mediatags {

// ID3v1: the file's last 128 bytes.
namespace id3v1 {
inline constexpr int kTagSize = 128;
inline constexpr int kTitle = 3, kArtist = 33, kAlbum = 63, kTextSize = 30;
inline constexpr int kYear = 93, kYearSize = 4;
inline constexpr int kComment = 97, kShortCommentSize = 28;
inline constexpr int kTrackMark = 125, kTrack = 126, kGenre = 127;
}  // namespace id3v1

// Lyrics3 2.00: "LYRICSBEGIN", fields of a 3-letter name and a 5-digit
// length, then a 6-digit block size and "LYRICS200".
namespace lyrics3 {
inline constexpr char kBegin[] = "LYRICSBEGIN";
inline constexpr int kBeginSize = 11;
inline constexpr char kEnd[] = "LYRICS200";
inline constexpr int kTrailerSize = 15, kSizeDigits = 6, kFieldHead = 8, kLengthDigits = 5;
inline constexpr int kMaxBlock = 999999, kMaxField = 99999;
}  // namespace lyrics3

// ID3v2: a 10-byte header ("ID3", version, revision, flags, four 7-bit
// size groups), frames, padding, an optional 10-byte footer.
namespace id3v2 {
inline constexpr int kHeaderSize = 10, kFooterSize = 10;
inline constexpr uint8_t kUnsynchronised = 0x80, kExtendedHeader = 0x40, kFooter = 0x10;
inline constexpr int kFrameHead22 = 6, kFrameHead = 10;
// The second frame flag byte: 2.3 compression and encryption; 2.4 grouping,
// compression, encryption, unsynchronisation and data length.
inline constexpr uint8_t kCompressed23 = 0x80, kEncrypted23 = 0x40;
inline constexpr uint8_t kGrouped24 = 0x40, kCompressed24 = 0x08, kEncrypted24 = 0x04, kUnsynchronised24 = 0x02,
                         kDataLength24 = 0x01;
inline constexpr int kFrameData = 500;
inline constexpr int kWriteArea = 4096;
}  // namespace id3v2

// APE 1.0 and 2.0: a 32-byte footer (and header): "APETAGEX", version, tag
// size, item count, flags, 8 reserved bytes; items of a value length,
// flags, a zero-ended name and the value.
namespace ape {
inline constexpr int kFooterSize = 32;
inline constexpr int kVersion = 8, kTagSize = 12, kItemCount = 16, kFlags = 20;
inline constexpr uint32_t kHasHeader = 0x80000000u, kIsHeader = 0x20000000u;
inline constexpr int kItemHead = 8, kValueLimit = 250;
}  // namespace ape

// MPEG audio: frame searches in blocks of two halves, the first half's
// offsets tried.
namespace mpeg {
inline constexpr int kBlockSize = 3458, kTriedOffsets = 1730;
inline constexpr int kMarkSize = 8, kMaxMarkWindows = 3450;
inline constexpr int kXingFrames = 8, kXingBytes = 12, kXingScale = 119, kXingVendor = 120;
inline constexpr int kVbriScale = 9, kVbriBytes = 10, kVbriFrames = 14;
}  // namespace mpeg

// RIFF WAVE: "RIFF", size, "WAVE", then chunks of a 4-byte name and size.
namespace wav {
inline constexpr int kHeaderSize = 36, kFirstChunk = 12, kChunkHead = 8;
inline constexpr int kRiffSize = 4, kFormatSize = 16, kFormatID = 20, kChannels = 22, kSampleRate = 24,
                     kBytesPerSecond = 28, kBlockAlign = 32, kBitsPerSample = 34;
}  // namespace wav

// ASF: objects of a 16-byte GUID and a 64-bit size.
namespace asf {
using TGuid = std::array<uint8_t, 16>;
inline constexpr TGuid kHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                  0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr TGuid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                          0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr TGuid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                            0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr TGuid kContentDescription = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr TGuid kExtendedContentDescription = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                                      0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
inline constexpr int kObjectHead = 24, kHeaderObjectHead = 30;
inline constexpr int kMaxBitRate = 100, kStreamChannels = 80, kStreamSampleRate = 82, kStreamByteRate = 86;
inline constexpr int kStringLimit = 250;
}  // namespace asf

}  // namespace dovra::mediatags

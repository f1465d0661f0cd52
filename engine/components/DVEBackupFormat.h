// Backup file format "DVEB", shared by the writer and the reader of the
// database component and by the tests that pin its bytes.
//
// Header (306 bytes, little-endian):
//     0  4  signature "DVEB"
//     4  4  block size of the data section, signed
//     8  1  compression algorithm (0 none, 1 zlib, 2 bzip2, 3 PPM)
//     9  1  compression mode
//    10 268 crypto header: 10 control block (256), 266 its CRC-32,
//           270 cipher (0: none), 271 cipher mode, 272 1 for a password
//           key, 273 reserved (5): 273 the checksum kind (1: 274 holds
//           the CRC-32 of the database file's bytes as the backup read
//           them; 0: none, as every backup written before had)
//   278  8  date and time of the backup (date-time double)
//   286  8  size of the database file, signed
//   294  4  number of tables
//   298  4  byte length of the description (characters x 2)
//   302  4  size of the description block that follows
// With a cipher the 28 bytes from 278 to 305 are stored encrypted as one
// buffer. Then the description block (the description as a wide string,
// then the table names as the text of a wide-string list; encrypted as one
// buffer with a cipher), then the data section to the end of the file: the
// database file's bytes, as they are, cut into encrypted blocks of the
// block size, or compressed blocks with their 8-byte headers
// (DVECompressedBlocks.h).
#pragma once

#include <cstdint>

namespace dve::backupformat {

inline constexpr char kSignature[4] = {'D', 'V', 'E', 'B'};
inline constexpr int32_t kSignatureOffset = 0;
inline constexpr int32_t kBlockSizeOffset = 4;
inline constexpr int32_t kCompressionAlgorithmOffset = 8;
inline constexpr int32_t kCompressionModeOffset = 9;
inline constexpr int32_t kCryptoHeaderOffset = 10;
inline constexpr int32_t kControlBlockCRCOffset = 266;
inline constexpr int32_t kCryptoAlgorithmOffset = 270;
inline constexpr int32_t kCryptoModeOffset = 271;
inline constexpr int32_t kCryptoAskPasswordOffset = 272;
inline constexpr int32_t kChecksumKindOffset = 273;
inline constexpr int32_t kChecksumOffset = 274;
inline constexpr uint8_t kChecksumNone = 0;
inline constexpr uint8_t kChecksumCRC32 = 1;
inline constexpr int32_t kDateOffset = 278;
inline constexpr int32_t kFileSizeOffset = 286;
inline constexpr int32_t kTableCountOffset = 294;
inline constexpr int32_t kDescriptionLengthOffset = 298;
inline constexpr int32_t kDescriptionBlockSizeOffset = 302;
inline constexpr int32_t kHeaderSize = 306;
// The part of the header stored encrypted under a cipher.
inline constexpr int32_t kEncryptedPartOffset = kDateOffset;
inline constexpr int32_t kEncryptedPartSize = kHeaderSize - kDateOffset;  // 28

static_assert(kCryptoAlgorithmOffset - kCryptoHeaderOffset == 260, "the crypto header's own layout");
static_assert(kDateOffset - kCryptoHeaderOffset == 268, "the crypto header is 268 bytes");
static_assert(kChecksumOffset + 4 == kDateOffset, "the checksum fills the crypto header's reserved bytes");

}  // namespace dve::backupformat

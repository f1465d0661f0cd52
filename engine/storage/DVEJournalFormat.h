// Byte layout of the rollback journal beside a disk database file, shared by
// its writer and reader (DVEJournal.cpp) and by the tests that damage it.
// All integers are little-endian.
//
// Header, version 2 (52 bytes):
//    0  8  signature "DVJRNL\0\0"
//    8  4  version (2)
//   12  4  salt: every record of this journal's life carries it in its CRC
//   16  8  the database file's length when the journal began
//   24  8  synced: where the journal stood at its last sync before an
//          overwrite of the database file (0: none known); a record that
//          fails below it is damage, past it a torn tail
//   32  8  identity offset: where the database header lies in the file
//   40  4  identity size: the bytes of the header areas
//   44  4  identity: CRC-32 of those bytes as the journal began
//   48  4  CRC-32 of the 48 bytes before it
// Version 1 (32 bytes, still read): signature, version (1), salt, length,
// zero (4), CRC-32 of the 28 bytes before it; no identity, nothing synced
// known.
//
// Records after the header: file offset (8), length (4), the bytes as the
// file held them, CRC-32 over the salt (4 bytes) and the record.
//
// The commit point zeroes the header; a journal whose first 32 bytes are
// zero has no unfinished commit.
#pragma once

#include <cstdint>

namespace dve::journalformat {

inline constexpr char kSignature[8] = {'D', 'V', 'J', 'R', 'N', 'L', 0, 0};
inline constexpr int kSignatureOffset = 0;
inline constexpr int kVersionOffset = 8;
inline constexpr int kSaltOffset = 12;
inline constexpr int kLengthOffset = 16;

// Version 2.
inline constexpr uint32_t kVersion = 2;
inline constexpr int kSyncedOffset = 24;
inline constexpr int kIdentityOffsetOffset = 32;
inline constexpr int kIdentitySizeOffset = 40;
inline constexpr int kIdentityOffset = 44;
inline constexpr int kHeaderCRCOffset = 48;
inline constexpr int kHeaderSize = 52;

// Version 1.
inline constexpr uint32_t kVersion1 = 1;
inline constexpr int kHeaderCRCOffset1 = 28;
inline constexpr int kHeaderSize1 = 32;

// The part of a header the commit point zeroes in every version.
inline constexpr int kEndedSize = kHeaderSize1;

// Records.
inline constexpr int kRecordOffsetOffset = 0;
inline constexpr int kRecordLengthOffset = 8;
inline constexpr int kRecordHeadSize = 12;
inline constexpr int kRecordTailSize = 4;

// The largest identity region a journal states (header areas are a few
// hundred bytes).
inline constexpr uint32_t kMaxIdentitySize = 65536;

}  // namespace dve::journalformat

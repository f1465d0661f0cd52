// The encryption of the program's databases (the user database and the
// master database): the engine's triple DES in CTS mode under a 47-byte key
// and a 32-byte initial vector, the same for every database the program
// makes or opens.
//
// The key is a setting; the bytes below are its default, drawn at random
// once. They never change: a database written under one key opens under no
// other, so a new default would lock every user out of their data. The
// engine keys triple DES with bytes 0 to 23 (seven bits each, the lowest
// bit of every byte being DES parity) and derives the vector from the key,
// so the other bytes and the vector are put on a component as the format
// asks but change nothing. Nothing prints, logs or writes them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/foundation/DVECrypto.h"

namespace dve {
class TDVECryptoParamsEditor;
}

namespace dovra {

inline constexpr dve::TDVECryptoAlgorithm kDatabaseCryptoAlgorithm = dve::craDES_Triple_24;
inline constexpr dve::TDVECryptoMode kDatabaseCryptoMode = dve::acmCTS;
inline constexpr size_t kDatabaseKeySize = 47;
inline constexpr size_t kDatabaseInitVectorSize = 32;
// The key bytes the cipher reads.
inline constexpr size_t kDatabaseKeyBytesUsed = 24;

using TDatabaseKey = std::array<uint8_t, kDatabaseKeySize>;
using TDatabaseInitVector = std::array<uint8_t, kDatabaseInitVectorSize>;

// The key setting's default.
inline constexpr TDatabaseKey kDefaultDatabaseKey = {
    0x43, 0x33, 0xE0, 0x5C, 0x02, 0x4D, 0x89, 0x36, 0xCD, 0xC9, 0x06, 0x9B, 0xC1, 0x96, 0x8C, 0x44,
    0x0B, 0xFE, 0xA1, 0x4B, 0x50, 0xDC, 0xC3, 0xF7, 0xDA, 0x98, 0xBD, 0x05, 0x39, 0xFE, 0xC3, 0x40,
    0x08, 0x3B, 0x4E, 0x22, 0x4B, 0xCB, 0x66, 0x2D, 0x95, 0xB8, 0xD6, 0xE9, 0x72, 0xB9, 0xD1};

inline constexpr TDatabaseInitVector kDatabaseInitVector = {
    0xB8, 0xEF, 0xE1, 0x8E, 0x86, 0xD8, 0x83, 0xFF, 0x4F, 0x75, 0xE7, 0xDA, 0x78, 0x1D, 0xDC, 0xC3,
    0xD6, 0x1D, 0x56, 0x5B, 0xC1, 0x5B, 0xD1, 0x5A, 0x2C, 0xDE, 0x02, 0xE4, 0x46, 0x0E, 0x5A, 0x84};

// Puts the parameters on a component's editor before it opens or encrypts
// a database: key size, algorithm and mode, then the vector and the key,
// each byte by byte and then as a whole.
void PutDatabaseCryptoParams(dve::TDVECryptoParamsEditor& params, const TDatabaseKey& key = kDefaultDatabaseKey);

}  // namespace dovra

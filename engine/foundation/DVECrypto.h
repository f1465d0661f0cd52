// The engine's single door to encryption: every encrypted page, internal
// file, temporary block and backup block is encrypted or decrypted in place
// by DVEEncryptBuffer / DVEDecryptBuffer under one settings record, and a
// database proves a key right through the 268-byte crypto header stored in
// its file header (layout below, shared by the writer, the reader and the
// tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/crypto/SecureMemory.h"

namespace dve {

// Which cipher encrypts; with a password, also which digest makes the key
// (RIPEMD-128 for 1 and 4, RIPEMD-256 for the others).
enum TDVECryptoAlgorithm : uint8_t {
  craNone,
  craRijndael_128,
  craRijndael_256,
  craBlowfish,
  craTwofish_128,
  craTwofish_256,
  craSquare,
  craDES_Single_8,
  craDES_Double_8,
  craDES_Double_16,
  craDES_Triple_8,
  craDES_Triple_16,
  craDES_Triple_24,
};
constexpr uint8_t kDVEMaxCryptoAlgorithm = craDES_Triple_24;

// The mode of operation; acmCFS8 is the 8-bit output feedback mode, the
// same as acmOFB8.
enum TDVECryptoMode : uint8_t { acmCTS, acmCBC, acmCFB, acmOFB, acmCFS, acmECB, acmCFB8, acmOFB8, acmCFS8 };
constexpr uint8_t kDVEMaxCryptoMode = acmCFS8;

constexpr int kDVEMaxCryptoKeySize = 56;
constexpr int kDVEMaxInitVectorSize = 32;

// Raw key material; KeySize bytes of Key are valid. Wiped when released.
struct TDVECryptoKey {
  uint8_t Key[kDVEMaxCryptoKeySize] = {};
  uint16_t KeySize = 0;

  TDVECryptoKey() = default;
  TDVECryptoKey(const TDVECryptoKey&) = default;
  TDVECryptoKey& operator=(const TDVECryptoKey&) = default;
  ~TDVECryptoKey() { crypto::SecureZero(Key, sizeof Key); }
};

// The settings every encryption routine takes. Copied by value between the
// components, sessions and storage objects; every copy wipes its key,
// vector and password when it goes.
struct TDVECryptoInfo {
  TDVECryptoKey KeyInfo;  // used when Password is empty
  uint8_t InitVector[kDVEMaxInitVectorSize] = {};
  uint16_t InitVectorSize = 0;
  crypto::SecretBytes Password;       // ANSI; when not empty it replaces the raw key
  uint8_t CryptoAlgorithm = craNone;  // a TDVECryptoAlgorithm
  uint8_t CryptoMode = acmCTS;        // a TDVECryptoMode
  bool UseInitVector = false;         // use InitVector when InitVectorSize is not 0

  TDVECryptoInfo() = default;
  TDVECryptoInfo(const TDVECryptoInfo&) = default;
  TDVECryptoInfo& operator=(const TDVECryptoInfo&) = default;
  TDVECryptoInfo(TDVECryptoInfo&&) = default;
  TDVECryptoInfo& operator=(TDVECryptoInfo&&) = default;
  ~TDVECryptoInfo() { crypto::SecureZero(InitVector, sizeof InitVector); }
};

struct TDVECryptoControlBlock {
  uint8_t Data[256];
};

// Byte layout of the crypto header (little-endian), as stored inside the
// database header and the backup file header.
namespace crypto_header {
constexpr size_t kSize = 268;
constexpr size_t kControlBlockOffset = 0;  // 256 random bytes, stored encrypted
constexpr size_t kControlBlockSize = 256;
constexpr size_t kControlBlockCRCOffset = 256;  // CRC-32 of the plain control block
constexpr size_t kCryptoAlgorithmOffset = 260;
constexpr size_t kCryptoModeOffset = 261;
constexpr size_t kCryptoAskPasswordOffset = 262;  // 1: made under a password, 0: under a raw key
constexpr size_t kReservedOffset = 263;
constexpr size_t kReservedSize = 5;
}  // namespace crypto_header

struct TDVECryptoHeader {
  TDVECryptoControlBlock ControlBlock;
  uint32_t ControlBlockCRC;
  uint8_t CryptoAlgorithm;
  uint8_t CryptoMode;
  uint8_t CryptoAskPassword;
  uint8_t Reserverd[5];

  // The stored bytes, and back.
  void ToBytes(uint8_t* out) const;
  static TDVECryptoHeader FromBytes(const uint8_t* bytes);
};
static_assert(sizeof(TDVECryptoHeader) == crypto_header::kSize);
static_assert(offsetof(TDVECryptoHeader, ControlBlockCRC) == crypto_header::kControlBlockCRCOffset);
static_assert(offsetof(TDVECryptoHeader, CryptoAlgorithm) == crypto_header::kCryptoAlgorithmOffset);
static_assert(offsetof(TDVECryptoHeader, CryptoMode) == crypto_header::kCryptoModeOffset);
static_assert(offsetof(TDVECryptoHeader, CryptoAskPassword) == crypto_header::kCryptoAskPasswordOffset);
static_assert(offsetof(TDVECryptoHeader, Reserverd) == crypto_header::kReservedOffset);

// Encrypts size bytes of buffer in place (craNone: nothing changes). Raises
// 10027 for an unknown algorithm and 10028 for an unknown mode, with the
// buffer untouched; errors of the cipher framework pass through (in acmECB
// a size that is not a multiple of the block size fails).
void DVEEncryptBuffer(const TDVECryptoInfo& cryptoInfo, void* buffer, int32_t size);
// The exact inverse, in place.
void DVEDecryptBuffer(const TDVECryptoInfo& cryptoInfo, void* buffer, int32_t size);

class TCrypCipher;

// DVEEncryptBuffer and DVEDecryptBuffer for a caller that encrypts buffer
// after buffer under the same settings (a page manager's pages): the cipher
// with its key schedule is made once and made again only when the settings
// differ from those it was made for; every buffer is still its own message
// from the initial vector, so the bytes are those of the two functions. One
// thread at a time.
class TDVEBufferCipher {
 public:
  TDVEBufferCipher();
  ~TDVEBufferCipher();
  TDVEBufferCipher(const TDVEBufferCipher&) = delete;
  TDVEBufferCipher& operator=(const TDVEBufferCipher&) = delete;

  void Encrypt(const TDVECryptoInfo& cryptoInfo, void* buffer, int32_t size);
  void Decrypt(const TDVECryptoInfo& cryptoInfo, void* buffer, int32_t size);

 private:
  TCrypCipher& CipherFor(const TDVECryptoInfo& cryptoInfo);
  void Crypt(const TDVECryptoInfo& cryptoInfo, void* buffer, int32_t size, bool encrypt);
  TDVECryptoInfo FMadeFor;
  std::unique_ptr<TCrypCipher> FCipher;
};

// The engine's CRC-32 of size bytes, continuing from start.
uint32_t DVECalcBufferCRC32(uint32_t start, const void* buffer, int32_t size);
// Count ANSI characters, each from 1 to 255.
std::string DVEMakeRandomSeedString(int32_t count);
// Size unpredictable bytes from the operating system's random source.
void DVEFillRandomBuffer(void* buffer, int32_t size);

// Fills header for a new file: random control block, its CRC, algorithm and
// mode, the block encrypted under cryptoInfo.
void DVEMakeCryptoHeader(const TDVECryptoInfo& cryptoInfo, TDVECryptoHeader& header);
// True when cryptoInfo's key or password opens a file with this header
// (always for craNone). A wrong key is an answer, not an error: the caller
// raises its own.
bool DVECheckCryptoHeader(const TDVECryptoHeader& header, const TDVECryptoInfo& cryptoInfo);

}  // namespace dve

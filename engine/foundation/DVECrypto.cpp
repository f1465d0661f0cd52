/*
 * Encrypts and decrypts buffers in place under a settings record, and builds and checks the header
 * that tells whether a key fits. MakeCipher turns the record into a ready cipher: it picks class
 * and mode, then takes the key from a digest of the password or from the raw key bytes. The two
 * plain functions make a cipher per call, while TDVEBufferCipher keeps one until the settings
 * change. The header code sits on top: it fills a block with random bytes, stores its CRC and
 * encrypts it, and the check reverses this and compares the CRCs.
 */
#include "engine/foundation/DVECrypto.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVECrypCipher.h"
#include "engine/foundation/DVECrypHash.h"
#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {
namespace {

// The 128 and 256 variants share one class; with a password, what separates them is the length of
// the digest that MakeCipher uses as the key. craNone has no case and would raise 10027, so
// callers have to return before they get here.
std::unique_ptr<TCrypCipher> CreateCipher(uint8_t algorithm) {
  switch (algorithm) {
    case craRijndael_128:
    case craRijndael_256:
      return std::make_unique<TCipher_Rijndael>();
    case craBlowfish:
      return std::make_unique<TCipher_Blowfish>();
    case craTwofish_128:
    case craTwofish_256:
      return std::make_unique<TCipher_Twofish>();
    case craSquare:
      return std::make_unique<TCipher_Square>();
    case craDES_Single_8:
      return std::make_unique<TCipher_1DES>();
    case craDES_Double_8:
      return std::make_unique<TCipher_2DES>();
    case craDES_Double_16:
      return std::make_unique<TCipher_2DDES>();
    case craDES_Triple_8:
      return std::make_unique<TCipher_3DES>();
    case craDES_Triple_16:
      return std::make_unique<TCipher_3DDES>();
    case craDES_Triple_24:
      return std::make_unique<TCipher_3TDES>();
    default:
      throw EDVEException(10027, u"Error - unknown crypto algorithm = %d", {algorithm});
  }
}

TCipherMode CipherMode(uint8_t mode) {
  switch (mode) {
    case acmCTS:
      return cmCTSx;
    case acmCBC:
      return cmCBCx;
    case acmCFB:
      return cmCFBx;
    case acmOFB:
      return cmOFBx;
    case acmCFS:
      return cmCFSx;
    case acmECB:
      return cmECBx;
    case acmCFB8:
      return cmCFB8;
    case acmOFB8:
      return cmOFB8;
    // Stored files were written in 8-bit output feedback under this value.
    case acmCFS8:
      return cmOFB8;
    default:
      throw EDVEException(10028, u"Error - unknown crypto mode = %d", {mode});
  }
}

// Builds the cipher for one buffer: the algorithm's class in its mode,
// initialised with the key and vector of cryptoInfo.
std::unique_ptr<TCrypCipher> MakeCipher(const TDVECryptoInfo& cryptoInfo) {
  // Algorithm and mode are resolved before any data is touched, so an unknown value raises while
  // the caller's buffer is still unchanged. With both unknown, the algorithm's error 10027 comes
  // first.
  auto cipher = CreateCipher(cryptoInfo.CryptoAlgorithm);
  std::unique_ptr<TCrypHash> digest;
  if (!cryptoInfo.Password.empty()) {
    // These two get a 16-byte key from RIPEMD-128. Every other algorithm, the DES and Blowfish
    // ones included, gets the 32-byte RIPEMD-256 digest. Changing the choice for an algorithm
    // would make its existing password-protected data unreadable.
    if (cryptoInfo.CryptoAlgorithm == craRijndael_128 || cryptoInfo.CryptoAlgorithm == craTwofish_128)
      digest = std::make_unique<THash_RipeMD128>();
    else
      digest = std::make_unique<THash_RipeMD256>();
  }
  cipher->SetMode(CipherMode(cryptoInfo.CryptoMode));

  const uint8_t* iv = nullptr;
  int32_t ivSize = 0;
  if (cryptoInfo.UseInitVector) {
    iv = cryptoInfo.InitVector;
    // InitVectorSize is a 16-bit field that can claim more than the array holds; a value of 40 is
    // cut to 32, so the cipher is not told to read past InitVector.
    ivSize = std::min<int32_t>(cryptoInfo.InitVectorSize, kDVEMaxInitVectorSize);
  }
  if (digest) {
    // The key is one unsalted digest of the password's ANSI bytes, and
    // without an explicit vector the initial vector is derived from the key
    // alone (a block of 255s encrypted once). Both are part of the file
    // format: every stored database and backup depends on them.
    crypto::SecretBytes key;
    // The order is fixed: Calc raises without Init, and the digest is complete only after Done has
    // added the padding and the bit length.
    digest->Init();
    digest->Calc(cryptoInfo.Password.data(), static_cast<int32_t>(cryptoInfo.Password.size()));
    digest->Done();
    key.assign(digest->Digest(), static_cast<size_t>(digest->DigestSize()));
    cipher->Init(key.data(), static_cast<int32_t>(key.size()), iv, ivSize, 0xFF);
    WipeString(key);
  } else {
    // The same limit for the raw key: at most the 56 bytes that Key holds, whatever KeySize says.
    const int32_t keySize = std::min<int32_t>(cryptoInfo.KeyInfo.KeySize, kDVEMaxCryptoKeySize);
    cipher->Init(cryptoInfo.KeyInfo.Key, keySize, iv, ivSize, 0xFF);
  }
  return cipher;
}

void CheckBuffer(const void* buffer, int32_t size) {
  // A null buffer is accepted only together with size 0.
  if (size < 0 || (size > 0 && !buffer)) throw platform::ERangeError();
}

}  // namespace

void DVEEncryptBuffer(const TDVECryptoInfo& cryptoInfo, void* buffer, int32_t size) {
  // With craNone nothing else runs: the buffer is not checked and encryption is not marked as in
  // use.
  if (cryptoInfo.CryptoAlgorithm == craNone) return;
  DVESetEncryptionInUse(true);
  CheckBuffer(buffer, size);
  auto cipher = MakeCipher(cryptoInfo);
  cipher->Encode(buffer, buffer, size);
}

void DVEDecryptBuffer(const TDVECryptoInfo& cryptoInfo, void* buffer, int32_t size) {
  if (cryptoInfo.CryptoAlgorithm == craNone) return;
  DVESetEncryptionInUse(true);
  CheckBuffer(buffer, size);
  auto cipher = MakeCipher(cryptoInfo);
  cipher->Decode(buffer, buffer, size);
}

namespace {

// Compares every field, and the key and vector arrays over their full length, not just the part in
// use. A difference in an unused byte therefore costs one needless rebuild, but a cipher is not
// reused for settings that differ.
bool SameSettings(const TDVECryptoInfo& a, const TDVECryptoInfo& b) {
  return a.CryptoAlgorithm == b.CryptoAlgorithm && a.CryptoMode == b.CryptoMode && a.UseInitVector == b.UseInitVector &&
         a.InitVectorSize == b.InitVectorSize && std::memcmp(a.InitVector, b.InitVector, sizeof a.InitVector) == 0 &&
         a.Password == b.Password && a.KeyInfo.KeySize == b.KeyInfo.KeySize &&
         std::memcmp(a.KeyInfo.Key, b.KeyInfo.Key, sizeof a.KeyInfo.Key) == 0;
}

}  // namespace

TDVEBufferCipher::TDVEBufferCipher() = default;
TDVEBufferCipher::~TDVEBufferCipher() = default;

TCrypCipher& TDVEBufferCipher::CipherFor(const TDVECryptoInfo& cryptoInfo) {
  if (!FCipher || !SameSettings(FMadeFor, cryptoInfo)) {
    // The old cipher goes first. If MakeCipher then raises, FCipher stays empty and the next call
    // builds again, instead of finding the old cipher beside settings it was not asked for.
    FCipher.reset();
    FCipher = MakeCipher(cryptoInfo);
    FMadeFor = cryptoInfo;
  }
  return *FCipher;
}

void TDVEBufferCipher::Crypt(const TDVECryptoInfo& cryptoInfo, void* buffer, int32_t size, bool encrypt) {
  if (cryptoInfo.CryptoAlgorithm == craNone) return;
  DVESetEncryptionInUse(true);
  CheckBuffer(buffer, size);
  TCrypCipher& cipher = CipherFor(cryptoInfo);
  // A cipher left in the middle of a message by an error is not used again.
  platform::TOnFailure drop([&] { FCipher.reset(); });
  if (encrypt)
    cipher.Encode(buffer, buffer, size);
  else
    cipher.Decode(buffer, buffer, size);
  // Ends the message, so that the next buffer starts again from the initial vector and gives the
  // same bytes as a newly made cipher. The guard above still covers this call.
  cipher.Done();
}

void TDVEBufferCipher::Encrypt(const TDVECryptoInfo& cryptoInfo, void* buffer, int32_t size) {
  Crypt(cryptoInfo, buffer, size, true);
}

void TDVEBufferCipher::Decrypt(const TDVECryptoInfo& cryptoInfo, void* buffer, int32_t size) {
  Crypt(cryptoInfo, buffer, size, false);
}

uint32_t DVECalcBufferCRC32(uint32_t start, const void* buffer, int32_t size) {
  CheckBuffer(buffer, size);
  return DVECalcCRC32(start, buffer, size);
}

std::string DVEMakeRandomSeedString(int32_t count) {
  std::string s;
  if (count <= 0) return s;
  s.resize(static_cast<size_t>(count));
  for (char& c : s) {
    const uint32_t r = static_cast<uint32_t>(platform::Random(2147483647)) ^ platform::GetTickCount();
    // The remainder is 0 to 254, so adding 1 gives 1 to 255 and the string holds no zero byte: r =
    // 510 gives 1, r = 509 gives 255.
    c = static_cast<char>(r % 255 + 1);
  }
  return s;
}

void DVEFillRandomBuffer(void* buffer, int32_t size) {
  CheckBuffer(buffer, size);
  auto* p = static_cast<uint8_t*>(buffer);
  size_t left = static_cast<size_t>(size);
  while (left > 0) {
    // getrandom may deliver fewer bytes than asked for, so the loop goes on behind those received.
    // A signal that interrupts the call before it delivers anything is simply retried.
    const ssize_t n = getrandom(p, left, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw platform::EInOutError(std::string("The system's random source failed: ") + std::strerror(errno));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// The caller provides room for all 268 bytes. The CRC goes through PutU32 so that its stored byte
// order does not depend on the machine; FromBytes reads the same offsets back.
void TDVECryptoHeader::ToBytes(uint8_t* out) const {
  std::memcpy(out + crypto_header::kControlBlockOffset, ControlBlock.Data, crypto_header::kControlBlockSize);
  platform::PutU32(out + crypto_header::kControlBlockCRCOffset, ControlBlockCRC);
  out[crypto_header::kCryptoAlgorithmOffset] = CryptoAlgorithm;
  out[crypto_header::kCryptoModeOffset] = CryptoMode;
  out[crypto_header::kCryptoAskPasswordOffset] = CryptoAskPassword;
  std::memcpy(out + crypto_header::kReservedOffset, Reserverd, crypto_header::kReservedSize);
}

TDVECryptoHeader TDVECryptoHeader::FromBytes(const uint8_t* bytes) {
  TDVECryptoHeader h;
  std::memcpy(h.ControlBlock.Data, bytes + crypto_header::kControlBlockOffset, crypto_header::kControlBlockSize);
  h.ControlBlockCRC = platform::GetU32(bytes + crypto_header::kControlBlockCRCOffset);
  h.CryptoAlgorithm = bytes[crypto_header::kCryptoAlgorithmOffset];
  h.CryptoMode = bytes[crypto_header::kCryptoModeOffset];
  h.CryptoAskPassword = bytes[crypto_header::kCryptoAskPasswordOffset];
  std::memcpy(h.Reserverd, bytes + crypto_header::kReservedOffset, crypto_header::kReservedSize);
  return h;
}

void DVEMakeCryptoHeader(const TDVECryptoInfo& cryptoInfo, TDVECryptoHeader& header) {
  header.CryptoAlgorithm = cryptoInfo.CryptoAlgorithm;
  // Without encryption only the algorithm field is set; the other fields keep whatever the caller
  // had in them.
  if (cryptoInfo.CryptoAlgorithm == craNone) return;
  DVEFillRandomBuffer(header.ControlBlock.Data, crypto_header::kControlBlockSize);
  // The CRC has to be taken while the block is still plain. Taken after the encryption below, it
  // would match under no key, since DVECheckCryptoHeader computes it over the decrypted block.
  header.ControlBlockCRC = DVECalcBufferCRC32(0, header.ControlBlock.Data, crypto_header::kControlBlockSize);
  header.CryptoMode = cryptoInfo.CryptoMode;
  DVEEncryptBuffer(cryptoInfo, header.ControlBlock.Data, crypto_header::kControlBlockSize);
  header.CryptoAskPassword = cryptoInfo.Password.empty() ? 0 : 1;
}

bool DVECheckCryptoHeader(const TDVECryptoHeader& header, const TDVECryptoInfo& cryptoInfo) {
  if (cryptoInfo.CryptoAlgorithm == craNone) return true;
  // Decryption works in place, so it runs on a copy and the header stays as stored.
  TDVECryptoControlBlock copy = header.ControlBlock;
  DVEDecryptBuffer(cryptoInfo, copy.Data, crypto_header::kControlBlockSize);
  // A wrong key yields other bytes, whose CRC agrees with the stored one only by a chance of about
  // 1 in 4 billion. The cipher is the one named in cryptoInfo; the algorithm and mode fields of
  // the header are not consulted here.
  const uint32_t crc = DVECalcBufferCRC32(0, copy.Data, crypto_header::kControlBlockSize);
  crypto::SecureZero(copy.Data, sizeof copy.Data);
  return crc == header.ControlBlockCRC;
}

}  // namespace dve

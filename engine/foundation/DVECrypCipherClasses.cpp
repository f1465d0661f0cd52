#include "engine/foundation/DVECrypCipherClasses.h"

#include <algorithm>
#include <cstring>

namespace dve {
namespace {

// A zero-padded copy of at most `capacity` key bytes, wiped when it goes.
template <size_t N>
struct PaddedKey {
  uint8_t bytes[N] = {};
  PaddedKey(const uint8_t* key, int32_t size) {
    if (key && size > 0) std::memcpy(bytes, key, std::min(static_cast<size_t>(size), N));
  }
  ~PaddedKey() { WipeBuffer(bytes, N); }
  PaddedKey(const PaddedKey&) = delete;
  PaddedKey& operator=(const PaddedKey&) = delete;
};

// The size of one block as the framework passes it, never below 0.
size_t Bytes(int32_t size) {
  return size > 0 ? static_cast<size_t>(size) : 0;
}

}  // namespace

// Blowfish

TCipher_Blowfish::TCipher_Blowfish() : TCrypCipher(ClassContext()), FKey(CreateUser<crypto::BlowfishKey>()) {}

void TCipher_Blowfish::SetupKey(const uint8_t* key, int32_t size) {
  crypto::BlowfishSetupKey(*FKey, key, static_cast<size_t>(std::clamp(size, 0, ClassContext().KeySize)));
}
void TCipher_Blowfish::EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t) {
  crypto::BlowfishEncryptBlock(*FKey, source, dest);
}
void TCipher_Blowfish::DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t) {
  crypto::BlowfishDecryptBlock(*FKey, source, dest);
}

// Twofish

TCipher_Twofish::TCipher_Twofish() : TCrypCipher(ClassContext()), FKey(CreateUser<crypto::TwofishKey>()) {}

void TCipher_Twofish::SetupKey(const uint8_t* key, int32_t size) {
  crypto::TwofishSetupKey(*FKey, key, static_cast<size_t>(std::clamp(size, 0, ClassContext().KeySize)));
}
void TCipher_Twofish::EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t) {
  crypto::TwofishEncryptBlock(*FKey, source, dest);
}
void TCipher_Twofish::DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t) {
  crypto::TwofishDecryptBlock(*FKey, source, dest);
}

// Rijndael

TCipher_Rijndael::TCipher_Rijndael() : TCrypCipher(ClassContext()), FKey(CreateUser<crypto::RijndaelKey>()) {}

void TCipher_Rijndael::SetupKey(const uint8_t* key, int32_t size) {
  const int32_t padded = size <= 16 ? 16 : size <= 24 ? 24 : 32;
  const PaddedKey<32> copy(key, size);
  FRounds = crypto::RijndaelSetupKey(*FKey, copy.bytes, static_cast<size_t>(padded));
}
void TCipher_Rijndael::EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t) {
  crypto::RijndaelEncryptBlock(*FKey, FRounds, source, dest);
}
void TCipher_Rijndael::DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t) {
  crypto::RijndaelDecryptBlock(*FKey, FRounds, source, dest);
}

// Square

TCipher_Square::TCipher_Square() : TCrypCipher(ClassContext()), FKey(CreateUser<crypto::SquareKey>()) {}

void TCipher_Square::SetupKey(const uint8_t* key, int32_t size) {
  const PaddedKey<16> copy(key, size);
  crypto::SquareSetupKey(*FKey, copy.bytes);
}
void TCipher_Square::EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t) {
  crypto::SquareEncryptBlock(*FKey, source, dest);
}
void TCipher_Square::DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t) {
  crypto::SquareDecryptBlock(*FKey, source, dest);
}

// DES family

TCipher_1DES::TCipher_1DES() : TCipher_1DES(ClassContext()) {}

TCipher_1DES::TCipher_1DES(const TCipherContext& context) : TCrypCipher(context) {
  static_assert(sizeof(crypto::DesKey) == 128);
  FKeys = CreateUser<crypto::DesKey>(static_cast<size_t>(UserSize()) / sizeof(crypto::DesKey));
}

void TCipher_1DES::CryptParts(int n, const uint8_t* source, uint8_t* dest, size_t size) const {
  crypto::DesCryptBlocks(FKeys[n], source, dest, size / 8);
}

void TCipher_1DES::CryptSteps(int a, int b, int c, bool wide, const uint8_t* source, uint8_t* dest, size_t size) const {
  // A wide block's parts exchange halves with their neighbours between the
  // steps: bytes 4-7 with 8-11 and, in a 24-byte block, 12-15 with 16-19.
  crypto::DesBlockShape shape;
  if (wide) {
    shape.parts = static_cast<size_t>(BlockSize()) / 8;
    shape.exchanges = shape.parts - 1;
  }
  crypto::DesCryptBlocks3(FKeys[a], FKeys[b], FKeys[c], source, dest, size / (8 * shape.parts), shape);
}

void TCipher_1DES::SetupKey(const uint8_t* key, int32_t size) {
  const PaddedKey<8> k(key, size);
  crypto::DesSetupKey(FKeys[0], k.bytes, false);
  crypto::DesSetupKey(FKeys[1], k.bytes, true);
}
void TCipher_1DES::EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) {
  CryptParts(0, source, dest, Bytes(size));
}
void TCipher_1DES::DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) {
  CryptParts(1, source, dest, Bytes(size));
}
void TCipher_1DES::DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t count) {
  CryptParts(1, source, dest, 8 * count);
}

TCipher_2DES::TCipher_2DES() : TCipher_2DES(ClassContext()) {}

void TCipher_2DES::SetupKey(const uint8_t* key, int32_t size) {
  const PaddedKey<16> k(key, size);
  crypto::DesSetupKey(FKeys[0], k.bytes, false);
  crypto::DesSetupKey(FKeys[1], k.bytes + 8, true);
  crypto::DesSetupKey(FKeys[2], k.bytes, true);
  crypto::DesSetupKey(FKeys[3], k.bytes + 8, false);
}
void TCipher_2DES::EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) {
  CryptSteps(0, 1, 0, false, source, dest, Bytes(size));
}
void TCipher_2DES::DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) {
  CryptSteps(2, 3, 2, false, source, dest, Bytes(size));
}
void TCipher_2DES::DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t count) {
  CryptSteps(2, 3, 2, false, source, dest, 8 * count);
}
void TCipher_2DES::EncodeWide(const uint8_t* source, uint8_t* dest, size_t size) const {
  CryptSteps(0, 1, 0, true, source, dest, size);
}
void TCipher_2DES::DecodeWide(const uint8_t* source, uint8_t* dest, size_t size) const {
  CryptSteps(2, 3, 2, true, source, dest, size);
}

TCipher_3DES::TCipher_3DES() : TCipher_3DES(ClassContext()) {}

void TCipher_3DES::SetupKey(const uint8_t* key, int32_t size) {
  const PaddedKey<24> k(key, size);
  crypto::DesSetupKey(FKeys[0], k.bytes, false);
  crypto::DesSetupKey(FKeys[1], k.bytes + 8, true);
  crypto::DesSetupKey(FKeys[2], k.bytes + 16, false);
  crypto::DesSetupKey(FKeys[3], k.bytes + 16, true);
  crypto::DesSetupKey(FKeys[4], k.bytes + 8, false);
  crypto::DesSetupKey(FKeys[5], k.bytes, true);
}
void TCipher_3DES::EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) {
  CryptSteps(0, 1, 2, false, source, dest, Bytes(size));
}
void TCipher_3DES::DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) {
  CryptSteps(3, 4, 5, false, source, dest, Bytes(size));
}
void TCipher_3DES::DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t count) {
  CryptSteps(3, 4, 5, false, source, dest, 8 * count);
}
void TCipher_3DES::EncodeWide(const uint8_t* source, uint8_t* dest, size_t size) const {
  CryptSteps(0, 1, 2, true, source, dest, size);
}
void TCipher_3DES::DecodeWide(const uint8_t* source, uint8_t* dest, size_t size) const {
  CryptSteps(3, 4, 5, true, source, dest, size);
}

TCipher_2DDES::TCipher_2DDES() : TCipher_2DES(ClassContext()) {}
void TCipher_2DDES::EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) {
  EncodeWide(source, dest, Bytes(size));
}
void TCipher_2DDES::DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) {
  DecodeWide(source, dest, Bytes(size));
}
void TCipher_2DDES::DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t count) {
  DecodeWide(source, dest, count * static_cast<size_t>(BlockSize()));
}

TCipher_3DDES::TCipher_3DDES() : TCipher_3DES(ClassContext()) {}
void TCipher_3DDES::EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) {
  EncodeWide(source, dest, Bytes(size));
}
void TCipher_3DDES::DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) {
  DecodeWide(source, dest, Bytes(size));
}
void TCipher_3DDES::DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t count) {
  DecodeWide(source, dest, count * static_cast<size_t>(BlockSize()));
}

TCipher_3TDES::TCipher_3TDES() : TCipher_3DES(ClassContext()) {}
void TCipher_3TDES::EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) {
  EncodeWide(source, dest, Bytes(size));
}
void TCipher_3TDES::DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) {
  DecodeWide(source, dest, Bytes(size));
}
void TCipher_3TDES::DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t count) {
  DecodeWide(source, dest, count * static_cast<size_t>(BlockSize()));
}

}  // namespace dve

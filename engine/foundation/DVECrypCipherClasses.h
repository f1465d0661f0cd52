// The block ciphers of the engine's cryptography library on the framework:
// each supplies its context, its key setup and its one-block routines. The
// key handling (padding and cutting of keys) and the DES variants with
// wider blocks are this library's own.
#pragma once

#include <cstdint>

#include "engine/foundation/DVECrypCipherFramework.h"
#include "engine/foundation/crypto/Blowfish.h"
#include "engine/foundation/crypto/Des.h"
#include "engine/foundation/crypto/Rijndael.h"
#include "engine/foundation/crypto/Square.h"
#include "engine/foundation/crypto/Twofish.h"

namespace dve {

// Blowfish, keys of up to 56 bytes.
class TCipher_Blowfish : public TCrypCipher {
 public:
  TCipher_Blowfish();
  static TCipherContext ClassContext() { return {56, 8, 8, 4168, false}; }
  TCipherContext Context() const override { return ClassContext(); }
  const char* ClassName() const override { return "TCipher_Blowfish"; }

 protected:
  void SetupKey(const uint8_t* key, int32_t size) override;
  void EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;
  void DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;

 private:
  crypto::BlowfishKey* FKey;  // in the user area
};

// Twofish; the key is zero-padded to 16, 24 or 32 bytes.
class TCipher_Twofish : public TCrypCipher {
 public:
  TCipher_Twofish();
  static TCipherContext ClassContext() { return {32, 16, 16, 4256, false}; }
  TCipherContext Context() const override { return ClassContext(); }
  const char* ClassName() const override { return "TCipher_Twofish"; }

 protected:
  void SetupKey(const uint8_t* key, int32_t size) override;
  void EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;
  void DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;

 private:
  crypto::TwofishKey* FKey;
};

// AES: 10 rounds for keys up to 16 bytes, 12 up to 24, 14 otherwise, the key
// zero-padded to 16, 24 or 32 bytes.
class TCipher_Rijndael : public TCrypCipher {
 public:
  TCipher_Rijndael();
  static TCipherContext ClassContext() { return {32, 16, 16, 480, false}; }
  TCipherContext Context() const override { return ClassContext(); }
  const char* ClassName() const override { return "TCipher_Rijndael"; }
  int32_t Rounds() const { return FRounds; }

 protected:
  void SetupKey(const uint8_t* key, int32_t size) override;
  void EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;
  void DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;

 private:
  crypto::RijndaelKey* FKey;
  int32_t FRounds = 0;
};

// Square; the first 16 key bytes, zero-padded.
class TCipher_Square : public TCrypCipher {
 public:
  TCipher_Square();
  static TCipherContext ClassContext() { return {16, 16, 16, 288, false}; }
  TCipherContext Context() const override { return ClassContext(); }
  const char* ClassName() const override { return "TCipher_Square"; }

 protected:
  void SetupKey(const uint8_t* key, int32_t size) override;
  void EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;
  void DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;

 private:
  crypto::SquareKey* FKey;
};

// The DES family. The key is zero-padded or cut to the class's key size and
// split into the 8-byte keys K1, K2, K3; parity bits are ignored. The
// schedules (E- encrypt, D- decrypt) are, in order:
//   1DES: E-K1, D-K1
//   2DES: E-K1, D-K2, D-K1, E-K2
//   3DES: E-K1, D-K2, E-K3, D-K3, E-K2, D-K1
class TCipher_1DES : public TCrypCipher {
 public:
  TCipher_1DES();
  static TCipherContext ClassContext() { return {8, 8, 8, 256, false}; }
  TCipherContext Context() const override { return ClassContext(); }
  const char* ClassName() const override { return "TCipher_1DES"; }

 protected:
  explicit TCipher_1DES(const TCipherContext& context);
  void SetupKey(const uint8_t* key, int32_t size) override;
  void EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;
  void DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;
  void DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t count) override;
  // Runs each 8-byte part of `size` bytes through schedule n.
  void CryptParts(int n, const uint8_t* source, uint8_t* dest, size_t size) const;
  // The triple constructions: the blocks of `size` bytes through schedules
  // a, b and c; each wide block exchanges its parts between the steps.
  void CryptSteps(int a, int b, int c, bool wide, const uint8_t* source, uint8_t* dest, size_t size) const;

  crypto::DesKey* FKeys;  // UserSize / 128 schedules in the user area
};

// Two-key triple DES, encrypt K1, decrypt K2, encrypt K1.
class TCipher_2DES : public TCipher_1DES {
 public:
  TCipher_2DES();
  static TCipherContext ClassContext() { return {16, 8, 8, 512, false}; }
  TCipherContext Context() const override { return ClassContext(); }
  const char* ClassName() const override { return "TCipher_2DES"; }

 protected:
  explicit TCipher_2DES(const TCipherContext& context) : TCipher_1DES(context) {}
  void SetupKey(const uint8_t* key, int32_t size) override;
  void EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;
  void DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;
  void DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t count) override;
  // The wide-block form of the same three steps (TCipher_2DDES), over
  // whole blocks of `size` bytes.
  void EncodeWide(const uint8_t* source, uint8_t* dest, size_t size) const;
  void DecodeWide(const uint8_t* source, uint8_t* dest, size_t size) const;
};

// Three-key triple DES, encrypt K1, decrypt K2, encrypt K3.
class TCipher_3DES : public TCipher_1DES {
 public:
  TCipher_3DES();
  static TCipherContext ClassContext() { return {24, 8, 8, 768, false}; }
  TCipherContext Context() const override { return ClassContext(); }
  const char* ClassName() const override { return "TCipher_3DES"; }

 protected:
  explicit TCipher_3DES(const TCipherContext& context) : TCipher_1DES(context) {}
  void SetupKey(const uint8_t* key, int32_t size) override;
  void EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;
  void DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;
  void DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t count) override;
  // The wide-block form of the same three steps (TCipher_3DDES,
  // TCipher_3TDES), over whole blocks of `size` bytes.
  void EncodeWide(const uint8_t* source, uint8_t* dest, size_t size) const;
  void DecodeWide(const uint8_t* source, uint8_t* dest, size_t size) const;
};

// Two-key triple DES on 16-byte blocks: each 8-byte part is encrypted with
// K1, the parts exchange bytes 4-7 with 8-11, each part is decrypted with
// K2, the exchange again, each part encrypted with K1.
class TCipher_2DDES : public TCipher_2DES {
 public:
  TCipher_2DDES();
  static TCipherContext ClassContext() { return {16, 16, 16, 512, false}; }
  TCipherContext Context() const override { return ClassContext(); }
  const char* ClassName() const override { return "TCipher_2DDES"; }

 protected:
  void EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;
  void DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;
  void DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t count) override;
};

// Three-key triple DES on 16-byte blocks, with the exchange as in 2DDES
// between the encrypt-K1, decrypt-K2 and encrypt-K3 steps.
class TCipher_3DDES : public TCipher_3DES {
 public:
  TCipher_3DDES();
  static TCipherContext ClassContext() { return {24, 16, 16, 768, false}; }
  TCipherContext Context() const override { return ClassContext(); }
  const char* ClassName() const override { return "TCipher_3DDES"; }

 protected:
  void EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;
  void DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;
  void DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t count) override;
};

// As 3DDES on 24-byte blocks of three parts; the exchange also swaps bytes
// 12-15 with 16-19.
class TCipher_3TDES : public TCipher_3DES {
 public:
  TCipher_3TDES();
  static TCipherContext ClassContext() { return {24, 24, 24, 768, false}; }
  TCipherContext Context() const override { return ClassContext(); }
  const char* ClassName() const override { return "TCipher_3TDES"; }

 protected:
  void EncodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;
  void DecodeBlock(const uint8_t* source, uint8_t* dest, int32_t size) override;
  void DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t count) override;
};

}  // namespace dve

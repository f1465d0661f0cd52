// The block ciphers of the container's protection library and their eight
// chaining modes: key set-up from a key string through a hash, buffer,
// string, stream and file coding, the MAC, the self-test, the registry, and
// a cipher's behaviour as a protection.
//
// The container itself uses one recipe for its password header and every
// enciphered page: a TCipher_Rijndael made from a key string (keyed with
// the RIPEMD-256 digest of the string's bytes, 32-byte key, 14 rounds with
// the container's own key expansion), mode cmCTS, one new object per buffer:
//
//   auto cipher = TCipher_Rijndael::Create(keyString);
//   cipher->EncodeBuffer(data, data, size);   // or DecodeBuffer
//
// Buffers of any length keep their length. Every failure raises (see
// CFSExcept.h); the storage layers catch it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "container/CFSHash.h"
#include "container/CFSProtection.h"
#include "engine/foundation/crypto/Blowfish.h"
#include "engine/foundation/crypto/Des.h"
#include "engine/foundation/crypto/Rijndael.h"
#include "engine/foundation/crypto/SecureMemory.h"
#include "engine/foundation/crypto/Square.h"
#include "engine/foundation/crypto/Twofish.h"

namespace cfs {

enum TCipherMode : uint8_t {
  cmCTS = 0,  // double chaining: C = E(P xor F), F = F xor C
  cmCBC = 1,
  cmCFB = 2,  // 8-bit cipher feedback
  cmOFB = 3,  // 8-bit output feedback
  cmECB = 4,
  cmCTSMAC = 5,  // the MAC modes write nothing; they only advance F
  cmCBCMAC = 6,
  cmCFBMAC = 7,
};

class TCipher;

// What the language's class references give for a cipher class.
struct TCipherClass {
  const char* className;
  int32_t bufSize;   // block size B
  int32_t keySize;   // largest key
  int32_t userSize;  // size of the key schedule
  // The output of the self-test procedure (32 bytes).
  const uint8_t* knownAnswer;
  std::shared_ptr<TCipher> (*create)(std::string_view password, std::shared_ptr<TProtection> protection);
};

// Made by each class's Create (or TCipherClass::create); a cipher is
// uninitialized until Init or InitKey. Objects are used by one thread at a
// time; V, F, W and the key schedule are wiped by Protect and on release.
class TCipher : public TProtection {
 public:
  ~TCipher() override;

  TCipherMode Mode() const { return FMode; }
  void SetMode(TCipherMode mode) { FMode = mode; }
  // The hash for keys from key strings, made on first use.
  THash& Hash();
  const THashClass& HashClass() const { return *LHashClass; }
  // A different class releases the current hash object; null sets the
  // standard hash.
  void SetHashClass(const THashClass* cls);
  int32_t KeySize() const { return LCls.keySize; }
  int32_t BufSize() const { return LCls.bufSize; }
  const uint8_t* Vector() const { return FVector.data(); }
  const uint8_t* Feedback() const { return FFeedback.data(); }
  bool Initialized() const { return (FFlags & 2) != 0; }
  void SetInitialized(bool value) { WriteFlag(1, value); }
  bool HasHashKey() const { return (FFlags & 1) != 0; }
  const TCipherClass& Class() const { return LCls; }
  std::string ClassName() const override { return LCls.className; }

  virtual void WriteFlag(int32_t index, bool value);
  // Ends a key set-up: V from ivector (its first B bytes), or E(V) with V
  // all FF when there is none; F = V; initialized.
  virtual void FinishInit(const void* ivector);
  virtual void EncryptBlock(uint8_t* block) = 0;
  virtual void DecryptBlock(uint8_t* block) = 0;
  // `count` whole blocks, each deciphered on its own as DecryptBlock does
  // (the cmCTS, cmCBC and cmECB decodings chain nothing through the block
  // cipher); in and out may be the same. This default goes block by block;
  // a class that runs many blocks faster than one overrides it.
  virtual void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t count);
  // A raw key: size below 0 counts as 0, above KeySize is cut to KeySize;
  // shorter keys are filled with zero bytes as the class needs.
  virtual void Init(const void* key, int32_t size, const void* ivector);
  // A key from a key string: the first min(digest, KeySize) bytes of the
  // hash of the string's bytes (every byte, zero bytes too).
  void InitKey(std::string_view key, const void* ivector = nullptr);
  // Returns F to V (W receives the feedback reached).
  virtual void Done();
  // Wipes V, F, W and the key schedule and clears both flags.
  virtual void Protect();

  // Source and dest may be the same memory; they must not overlap
  // otherwise. Raise ECipherException 3 when not initialized. In a MAC mode
  // dest is left as it is.
  void EncodeBuffer(const void* source, void* dest, int32_t dataSize);
  void DecodeBuffer(const void* source, void* dest, int32_t dataSize);
  // Empty in a MAC mode.
  std::string EncodeString(std::string_view source);
  std::string DecodeString(std::string_view source);
  // dataSize below 0: the whole source from position 0. dest null: source.
  void EncodeStream(platform::TStream* source, platform::TStream* dest, int32_t dataSize);
  void DecodeStream(platform::TStream* source, platform::TStream* dest, int32_t dataSize);
  // File names in the system's encoding; a blank or equal dest codes in place.
  void EncodeFile(const std::string& source, const std::string& dest);
  void DecodeFile(const std::string& source, const std::string& dest);
  // The B bytes of F after coding W once more, as text; ECipherException 4
  // in cmOFB and cmECB.
  std::string CalcMAC(int32_t format);

  static bool SelfTest(const TCipherClass& cls);
  int32_t MaxKeySize() const { return LCls.keySize; }

  // As a protection: paDecode deciphers before passing on, every other
  // action enciphers after.
  void BeginCoding(TPAction action) override;
  void EndCoding(TPAction action) override;
  void CodeBlock(void* buffer, int32_t size, TPAction action) override;

 protected:
  TCipher(const TCipherClass& cls, std::shared_ptr<TProtection> protection);
  // What Create does after the object exists.
  void Setup(std::string_view password);
  // Builds the key schedule from exactly size key bytes (0..KeySize).
  virtual void SetupKey(const uint8_t* key, int32_t size) = 0;
  // The key schedule's memory, for wiping.
  virtual void* UserArea() = 0;
  virtual size_t UserAreaSize() const = 0;

  template <class C>
  static std::shared_ptr<C> Make(std::string_view password, std::shared_ptr<TProtection> protection) {
    std::shared_ptr<C> c(new C(std::move(protection)));
    c->Setup(password);
    return c;
  }

 private:
  void Code(const uint8_t* in, uint8_t* out, int32_t size, bool encode);
  void RequireInitialized() const;
  void CodeCipherStream(platform::TStream* source, platform::TStream* dest, int32_t dataSize, bool encode);
  void CodeCipherFile(const std::string& source, const std::string& dest, bool encode);
  void TreatFeedback(TPAction action);
  bool IsMACMode() const { return FMode >= cmCTSMAC; }

  const TCipherClass& LCls;
  TCipherMode FMode = cmCTS;
  std::shared_ptr<THash> FHash;
  const THashClass* LHashClass;
  int32_t FFlags = 0;
  // V, F and W, B bytes each (at most 24).
  std::array<uint8_t, 24> FVector{};
  std::array<uint8_t, 24> FFeedback{};
  std::array<uint8_t, 24> FBuffer{};
};

// What the four single-schedule classes share: Create, and a key schedule of
// type Key that Protect and the destructor wipe.
template <class Self, class Key>
class TKeyedCipher : public TCipher {
 public:
  static std::shared_ptr<Self> Create(std::string_view password = {},
                                      std::shared_ptr<TProtection> protection = nullptr) {
    return Make<Self>(password, std::move(protection));
  }
  ~TKeyedCipher() override { crypto::SecureZero(&FKey, sizeof(FKey)); }

 protected:
  explicit TKeyedCipher(std::shared_ptr<TProtection> p) : TCipher(Self::ClassRef(), std::move(p)) {}
  void* UserArea() override { return &FKey; }
  size_t UserAreaSize() const override { return sizeof(FKey); }

  Key FKey;
};

class TCipher_Blowfish final : public TKeyedCipher<TCipher_Blowfish, crypto::BlowfishKey> {
 public:
  static const TCipherClass& ClassRef();
  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;

 protected:
  void SetupKey(const uint8_t* key, int32_t size) override;

 private:
  friend class TCipher;
  explicit TCipher_Blowfish(std::shared_ptr<TProtection> p) : TKeyedCipher(std::move(p)) {}
};

class TCipher_Twofish final : public TKeyedCipher<TCipher_Twofish, crypto::TwofishKey> {
 public:
  static const TCipherClass& ClassRef();
  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;

 protected:
  void SetupKey(const uint8_t* key, int32_t size) override;

 private:
  friend class TCipher;
  explicit TCipher_Twofish(std::shared_ptr<TProtection> p) : TKeyedCipher(std::move(p)) {}
};

class TCipher_Square final : public TKeyedCipher<TCipher_Square, crypto::SquareKey> {
 public:
  static const TCipherClass& ClassRef();
  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;

 protected:
  void SetupKey(const uint8_t* key, int32_t size) override;

 private:
  friend class TCipher;
  explicit TCipher_Square(std::shared_ptr<TProtection> p) : TKeyedCipher(std::move(p)) {}
};

// Keys of up to 16 bytes: AES-128; up to 24: AES-192 (both FIPS 197). A
// longer key is filled to 32 bytes and expanded by the container's own rule
// for 14 rounds, which differs from AES-256 from round key 3 on. It is part
// of the container's file format: every enciphered page depends on it.
class TCipher_Rijndael final : public TKeyedCipher<TCipher_Rijndael, crypto::RijndaelKey> {
 public:
  static const TCipherClass& ClassRef();
  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;
  int32_t Rounds() const { return FRounds; }
  // Round key r (0..Rounds) in the byte order of FIPS 197.
  std::array<uint8_t, 16> RoundKey(int32_t r) const;

 protected:
  void SetupKey(const uint8_t* key, int32_t size) override;

 private:
  friend class TCipher;
  explicit TCipher_Rijndael(std::shared_ptr<TProtection> p) : TKeyedCipher(std::move(p)) {}
  int32_t FRounds = 0;
};

// DES and the container's triple-DES constructions. The key schedule holds
// the passes for encryption and decryption: 1DES (E1 / D1), 2DES (E1 D2 E1 /
// D1 E2 D1), 3DES (E1 D2 E3 / D3 E2 D1). The 16- and 24-byte-block variants
// apply each pass to every 8-byte part and exchange words 1 and 2 of the
// block between passes; the 24-byte variant exchanges only those two words.
class TCipher_DESFamily : public TCipher {
 public:
  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;
  void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t count) override;
  ~TCipher_DESFamily() override;

 protected:
  TCipher_DESFamily(const TCipherClass& cls, std::shared_ptr<TProtection> p) : TCipher(cls, std::move(p)) {}
  void SetupKey(const uint8_t* key, int32_t size) override;
  void* UserArea() override { return FSchedules; }
  size_t UserAreaSize() const override { return sizeof(FSchedules); }

 private:
  // The passes over `count` blocks in place.
  void Passes(const crypto::DesKey* passes, uint8_t* blocks, size_t count);
  // Three encryption passes, then three decryption passes (1DES: one each).
  crypto::DesKey FSchedules[6];
};

#define CFS_DECLARE_DES_CIPHER(Name)                                                               \
  class Name final : public TCipher_DESFamily {                                                    \
   public:                                                                                         \
    static std::shared_ptr<Name> Create(std::string_view password = {},                            \
                                        std::shared_ptr<TProtection> protection = nullptr) {       \
      return Make<Name>(password, std::move(protection));                                          \
    }                                                                                              \
    static const TCipherClass& ClassRef();                                                         \
                                                                                                   \
   private:                                                                                        \
    friend class TCipher;                                                                          \
    explicit Name(std::shared_ptr<TProtection> p) : TCipher_DESFamily(ClassRef(), std::move(p)) {} \
  };

CFS_DECLARE_DES_CIPHER(TCipher_1DES)
CFS_DECLARE_DES_CIPHER(TCipher_2DES)
CFS_DECLARE_DES_CIPHER(TCipher_3DES)
CFS_DECLARE_DES_CIPHER(TCipher_2DDES)
CFS_DECLARE_DES_CIPHER(TCipher_3DDES)
CFS_DECLARE_DES_CIPHER(TCipher_3TDES)

#undef CFS_DECLARE_DES_CIPHER

// The ten classes in the order of the registry.
const std::vector<const TCipherClass*>& CipherClasses();

// The registry of display names: one line "display name=kind" per class.
struct TCipherRegistryEntry {
  std::string line;
  const TCipherClass* cls;
};
void RegisterCipherClass(const TCipherClass& cls, std::string_view displayName, std::string_view kind);
const std::vector<TCipherRegistryEntry>& CipherRegistry();

}  // namespace cfs

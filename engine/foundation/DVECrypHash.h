// Hash functions of the engine's cryptography library: the base with
// buffering, a 256-bit bit count and the class-level conveniences (whole
// buffers, streams, files, mask and key derivation), the MD4-family base
// with its padding, and RIPEMD-128 and RIPEMD-256, which turn passwords into
// keys.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/foundation/DVECrypFmt.h"
#include "engine/foundation/DVECrypUtil.h"
#include "engine/foundation/crypto/SecureMemory.h"
#include "platform/rtl/Streams.h"

namespace dve {

class TCrypHash : public TCrypObject {
 public:
  ~TCrypHash() override;
  const char* ClassName() const override { return "TCrypHash"; }

  void Init();
  // Raises "Hash must be initialized" without Init.
  void Calc(const void* data, int32_t dataSize);
  void Done();
  virtual const uint8_t* Digest() const = 0;
  std::string DigestStr(const TCrypFormat* format = nullptr) const;
  virtual int32_t DigestSize() const = 0;
  virtual int32_t BlockSize() const = 0;
  // The byte that starts the padding; 0 means 128.
  uint8_t PaddingByte() const { return FPaddingByte; }
  void SetPaddingByte(uint8_t value) { FPaddingByte = value; }

  // The conveniences over a hash object `h` that the class operations of
  // each hash class create.
  static std::string CalcBufferWith(TCrypHash& h, const void* buffer, int32_t size, const TCrypFormat* format);
  static std::string CalcStreamWith(TCrypHash& h, platform::TStream& stream, int64_t size, const TCrypFormat* format,
                                    ICrypProgress* progress);
  static std::string CalcFileWith(TCrypHash& h, const std::string& fileName, const TCrypFormat* format,
                                  ICrypProgress* progress);
  static std::string KDF2With(TCrypHash& h, std::string_view data, std::string_view seed, int32_t maskSize,
                              const TCrypFormat* format);
  static std::string KDFxWith(TCrypHash& h, std::string_view data, std::string_view seed, int32_t maskSize,
                              const TCrypFormat* format, uint32_t index);

 protected:
  TCrypHash() = default;
  virtual void TransformBlock(const uint8_t* block) = 0;
  virtual void StartDigest() = 0;
  virtual void FinishDigest() = 0;

  uint32_t FCount[8] = {};  // bits processed, least significant word first
  crypto::SecretBytes FBuffer;
  int32_t FBufferSize = 0;
  int32_t FBufferIndex = 0;
  uint8_t FPaddingByte = 0;
};

// The class operations of a hash class, each on a hash object of its own.
template <class Self, class Base>
class TCrypHashClass : public Base {
 public:
  static std::string CalcBuffer(const void* buffer, int32_t size, const TCrypFormat* format = nullptr) {
    return TCrypHash::CalcBufferWith(*std::make_unique<Self>(), buffer, size, format);
  }
  static std::string CalcBinary(std::string_view data, const TCrypFormat* format = nullptr) {
    return CalcBuffer(data.data(), static_cast<int32_t>(data.size()), format);
  }
  static std::string CalcStream(platform::TStream& stream, int64_t size, const TCrypFormat* format = nullptr,
                                ICrypProgress* progress = nullptr) {
    return TCrypHash::CalcStreamWith(*std::make_unique<Self>(), stream, size, format, progress);
  }
  static std::string CalcFile(const std::string& fileName, const TCrypFormat* format = nullptr,
                              ICrypProgress* progress = nullptr) {
    return TCrypHash::CalcFileWith(*std::make_unique<Self>(), fileName, format, progress);
  }
  static std::string KDF2(std::string_view data, std::string_view seed, int32_t maskSize,
                          const TCrypFormat* format = nullptr) {
    return TCrypHash::KDF2With(*std::make_unique<Self>(), data, seed, maskSize, format);
  }
  static std::string MGF1(std::string_view data, int32_t maskSize, const TCrypFormat* format = nullptr) {
    return KDF2(data, {}, maskSize, format);
  }
  static std::string KDFx(std::string_view data, std::string_view seed, int32_t maskSize,
                          const TCrypFormat* format = nullptr, uint32_t index = 1) {
    return TCrypHash::KDFxWith(*std::make_unique<Self>(), data, seed, maskSize, format, index);
  }
  static std::string MGFx(std::string_view data, int32_t maskSize, const TCrypFormat* format = nullptr,
                          uint32_t index = 1) {
    return KDFx(data, {}, maskSize, format, index);
  }
};

// The MD4 family: 64-byte blocks, the padding byte, zeros and the bit
// length as a little-endian 64-bit number.
class THashBaseMD4 : public TCrypHash {
 public:
  ~THashBaseMD4() override;
  const char* ClassName() const override { return "THashBaseMD4"; }
  const uint8_t* Digest() const override { return reinterpret_cast<const uint8_t*>(FDigest); }
  int32_t DigestSize() const override { return 16; }
  int32_t BlockSize() const override { return 64; }

 protected:
  void StartDigest() override;
  void FinishDigest() override;

  static_assert(std::endian::native == std::endian::little, "digest bytes are the words in memory order");
  uint32_t FDigest[10] = {};  // chaining values; the first four or eight are the digest
};

class THash_RipeMD128 final : public TCrypHashClass<THash_RipeMD128, THashBaseMD4> {
 public:
  const char* ClassName() const override { return "THash_RipeMD128"; }

 protected:
  void TransformBlock(const uint8_t* block) override;
};

class THash_RipeMD256 final : public TCrypHashClass<THash_RipeMD256, THashBaseMD4> {
 public:
  const char* ClassName() const override { return "THash_RipeMD256"; }
  int32_t DigestSize() const override { return 32; }

 protected:
  void StartDigest() override;
  void TransformBlock(const uint8_t* block) override;
};

}  // namespace dve

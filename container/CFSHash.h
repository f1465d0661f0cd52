// The hash family of the container's protection library: MD4, RIPEMD-128
// and RIPEMD-256 (the hash that turns key strings into cipher keys), the
// one-call digests of buffers, strings, streams and files, the self-test,
// the registry of display names, and a hash's behaviour as a protection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "container/CFSProtection.h"
#include "container/CFSStringFormats.h"

namespace cfs {

class THash;

// What the language's class references give: the class's name, its digest
// length, its self-test answer and a way to make an object of it.
struct THashClass {
  const char* className;
  int32_t digestKeySize;
  // The class's digest of kSelfTestInput (digestKeySize bytes).
  const uint8_t* knownAnswer;
  std::shared_ptr<THash> (*create)(std::shared_ptr<TProtection> protection);
};

// Calling order: Init, any number of Calc, Done, then DigestKey/DigestStr.
// Objects are made with make_shared (or a class's create).
class THash : public TProtection {
 public:
  using TProtection::TProtection;
  ~THash() override;

  virtual void Init() {}
  virtual void Calc(const void* data, int32_t dataSize);
  virtual void Done() {}
  // The digest bytes; valid until the next Init, Calc or Done.
  virtual const uint8_t* DigestKey() { return nullptr; }
  virtual int32_t DigestKeySize() const { return 0; }
  virtual const THashClass& Class() const = 0;
  std::string ClassName() const override { return Class().className; }

  std::string DigestStr(int32_t format);

  // As a protection: paCalc hashes the data, paScramble and paWipe replace
  // each digest-sized piece by the digest of itself, paEncode and paDecode
  // exclusive-or a key stream of repeated digests.
  void BeginCoding(TPAction action) override;
  void EndCoding(TPAction action) override;
  void CodeBlock(void* buffer, int32_t size, TPAction action) override;

  // One-call digests as text in format (fmtCOPY: the raw digest). The
  // protection is attached to the working object and has no further effect.
  static std::string CalcBuffer(const THashClass& cls, const void* buffer, int32_t bufferSize,
                                std::shared_ptr<TProtection> protection = nullptr, int32_t format = fmtDEFAULT);
  static std::string CalcAnsiString(const THashClass& cls, std::string_view data,
                                    std::shared_ptr<TProtection> protection = nullptr, int32_t format = fmtDEFAULT);
  // streamSize below 0: the whole stream from position 0; otherwise that
  // many bytes from the stream's position, or up to its end.
  static std::string CalcStream(const THashClass& cls, platform::TStream& stream, int32_t streamSize,
                                std::shared_ptr<TProtection> protection = nullptr, int32_t format = fmtDEFAULT);
  static std::string CalcFile(const THashClass& cls, const std::string& fileName,
                              std::shared_ptr<TProtection> protection = nullptr, int32_t format = fmtDEFAULT);
  static bool SelfTest(const THashClass& cls);

 protected:
  // Scrambles the digest in place (the wipe action).
  virtual void ScrambleDigest() {}
};

// MD4 (RFC 1320) and the base of the RIPEMD hashes: a 32-bit byte count, a
// partial block and eleven chaining words.
class THash_MD4 : public THash {
 public:
  using THash::THash;
  ~THash_MD4() override;

  void Init() override;
  // Continues also after Done, from the finished digest and the old count.
  void Calc(const void* data, int32_t dataSize) override;
  // Pads (0x80, zeros, bit count) and compresses the last block(s); the
  // count and the chaining words stay.
  void Done() override;
  const uint8_t* DigestKey() override;
  int32_t DigestKeySize() const override { return 16; }
  const THashClass& Class() const override { return ClassRef(); }
  static const THashClass& ClassRef();

 protected:
  virtual void ProcessBlock(const uint8_t* block);
  void ScrambleDigest() override;

  uint32_t FCount = 0;
  uint8_t FBuffer[64] = {};
  uint32_t FDigest[11] = {};

 private:
  uint8_t FDigestBytes[44] = {};
};

class THash_RipeMD128 : public THash_MD4 {
 public:
  using THash_MD4::THash_MD4;
  const THashClass& Class() const override { return ClassRef(); }
  static const THashClass& ClassRef();

 protected:
  void ProcessBlock(const uint8_t* block) override;
};

class THash_RipeMD256 : public THash_MD4 {
 public:
  using THash_MD4::THash_MD4;
  void Init() override;
  int32_t DigestKeySize() const override { return 32; }
  const THashClass& Class() const override { return ClassRef(); }
  static const THashClass& ClassRef();

 protected:
  void ProcessBlock(const uint8_t* block) override;
};

// The hash that ciphers use when none is chosen: RIPEMD-256.
const THashClass& StandardHashClass();

// The registry of display names: one line "display name=kind" per class.
struct THashRegistryEntry {
  std::string line;
  const THashClass* cls;
};
void RegisterHashClass(const THashClass& cls, std::string_view displayName, std::string_view kind);
const std::vector<THashRegistryEntry>& HashRegistry();

}  // namespace cfs

/*
 * Computes MD4, RIPEMD-128 and RIPEMD-256 digests and lets a hash act as a data protection. The
 * RIPEMD classes inherit the buffering, counting and padding of the MD4 class and replace the
 * block compression, so bytes flow from Calc through 64-byte blocks into the chaining words, and
 * Done closes the message. The one-call helpers build an object through the class record's create
 * function and run Init, Calc and Done on it before reading the digest. As a protection, the same
 * object keeps its chaining state from one CodeBlock call to the next, between BeginCoding and
 * EndCoding.
 */
#include "container/CFSHash.h"

#include <algorithm>
#include <cstring>

#include "container/CFSUtil.h"
#include "engine/foundation/crypto/RipeMD.h"
#include "engine/foundation/crypto/SecureMemory.h"
#include "engine/foundation/crypto/WordOps.h"
#include "platform/rtl/ByteOrder.h"

namespace cfs {
namespace {

// A multiple of the 64-byte block, so full reads in CalcStream are compressed straight from the
// read buffer without passing through FBuffer.
constexpr int32_t kPieceSize = 4096;

// MD4 and RIPEMD-128 start from the same four words; six further words fill
// the chaining words those digests do not use.
constexpr uint32_t kInitWords[10] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0,
                                     0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567, 0x3C2D1E0F};

// MD4 compression (RFC 1320, section 3.4).
void Md4Compress(uint32_t s[4], const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = platform::GetU32(block + 4 * i);
  uint32_t a = s[0], b = s[1], c = s[2], d = s[3];
  auto f = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
  auto g = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
  auto h = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
  auto r1 = [&](uint32_t& a, uint32_t b, uint32_t c, uint32_t d, int k, int sh) {
    a = crypto::Rotl32(a + f(b, c, d) + x[k], sh);
  };
  auto r2 = [&](uint32_t& a, uint32_t b, uint32_t c, uint32_t d, int k, int sh) {
    a = crypto::Rotl32(a + g(b, c, d) + x[k] + 0x5A827999u, sh);
  };
  auto r3 = [&](uint32_t& a, uint32_t b, uint32_t c, uint32_t d, int k, int sh) {
    a = crypto::Rotl32(a + h(b, c, d) + x[k] + 0x6ED9EBA1u, sh);
  };
  // Each pass updates a, d, c and b in turn, so after four steps every variable is back in its
  // place for the next four words.
  for (int i = 0; i < 16; i += 4) {
    r1(a, b, c, d, i, 3);
    r1(d, a, b, c, i + 1, 7);
    r1(c, d, a, b, i + 2, 11);
    r1(b, c, d, a, i + 3, 19);
  }
  for (int i = 0; i < 4; ++i) {
    r2(a, b, c, d, i, 3);
    r2(d, a, b, c, i + 4, 5);
    r2(c, d, a, b, i + 8, 9);
    r2(b, c, d, a, i + 12, 13);
  }
  // Together with the offsets 8, 4 and 12 this gives the third round's word order 0, 8, 4, 12, 2,
  // 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15.
  static constexpr int kOrder3[4] = {0, 2, 1, 3};
  for (int i : kOrder3) {
    r3(a, b, c, d, i, 3);
    r3(d, a, b, c, i + 8, 9);
    r3(c, d, a, b, i + 4, 11);
    r3(b, c, d, a, i + 12, 15);
  }
  // Adding the incoming state keeps the step from being run backwards, and it chains this block to
  // the ones before it.
  s[0] += a, s[1] += b, s[2] += c, s[3] += d;
  crypto::SecureZero(x, sizeof(x));
}

// The digests of kSelfTestInput.
constexpr uint8_t kMD4Answer[16] = {0x25, 0xEA, 0xBF, 0xCC, 0x8C, 0xC9, 0x6F, 0xD9,
                                    0x2D, 0xCF, 0x7E, 0xBD, 0x7F, 0x87, 0x7C, 0x7C};
constexpr uint8_t kRipeMD128Answer[16] = {0xCF, 0xA0, 0x32, 0xCF, 0xD0, 0x8F, 0x87, 0x3A,
                                          0x78, 0xDF, 0x13, 0xE7, 0xEB, 0xCD, 0x98, 0x0F};
constexpr uint8_t kRipeMD256Answer[32] = {0xC3, 0xB1, 0xD7, 0xAC, 0xA8, 0x9A, 0x47, 0x7A, 0x38, 0xD3, 0x6D,
                                          0x39, 0xEF, 0x00, 0xFB, 0x45, 0xFC, 0x4E, 0xC3, 0x1A, 0x71, 0x21,
                                          0xDB, 0x9E, 0x1C, 0x76, 0xC5, 0xDE, 0x99, 0x88, 0x18, 0xC2};

template <class H>
std::shared_ptr<THash> Make(std::shared_ptr<TProtection> protection) {
  return std::make_shared<H>(std::move(protection));
}

std::string DigestOf(THash& h, int32_t format) {
  return BinaryToText(h.DigestKey(), h.DigestKeySize(), format);
}

// Built on first use, so registrations made during static initialisation of other units find the
// three standard entries already there.
std::vector<THashRegistryEntry>& Registry() {
  static std::vector<THashRegistryEntry> registry = [] {
    std::vector<THashRegistryEntry> r;
    r.push_back({"Message Digest 4=Hash", &THash_MD4::ClassRef()});
    r.push_back({"Ripe Message Digest 256=Hash", &THash_RipeMD256::ClassRef()});
    r.push_back({"Ripe Message Digest 128=Hash", &THash_RipeMD128::ClassRef()});
    return r;
  }();
  return registry;
}

}  // namespace

// ---- THash

THash::~THash() = default;

void THash::Calc(const void*, int32_t) {}

std::string THash::DigestStr(int32_t format) {
  return DigestOf(*this, format);
}

// Wiping starts from a digest scrambled with a time seed, so the overwriting bytes do not depend
// on the data alone. The scramble has to follow Init, which would otherwise overwrite it.
void THash::BeginCoding(TPAction action) {
  Init();
  if (action == paWipe) ScrambleDigest();
  TProtection::BeginCoding(action);
}

// After paCalc the digest is finished and stays readable through DigestKey; the other actions
// reset the chaining state so that it does not carry over into the next run.
void THash::EndCoding(TPAction action) {
  TProtection::EndCoding(action);
  if (action == paCalc)
    Done();
  else
    Init();
}

// The inherited step runs first except when decoding, where it runs last, so that decoding undoes
// the two layers in reverse order.
void THash::CodeBlock(void* buffer, int32_t size, TPAction action) {
  if (action != paDecode) TProtection::CodeBlock(buffer, size, action);
  if (HasAction(action) && buffer && size > 0) {
    auto* p = static_cast<uint8_t*>(buffer);
    const int32_t piece = DigestKeySize();
    switch (action) {
      case paCalc:
        Calc(p, size);
        break;
      case paScramble:
      case paWipe:
        // There is no Init between pieces, so each digest also depends on the pieces before it.
        // With a 32-byte digest, 70 bytes are handled as 32, 32 and 6, the last piece taking only
        // the first 6 digest bytes. The test on piece stops a digest size of 0 from looping
        // forever.
        for (int32_t i = 0; piece > 0 && i < size; i += piece) {
          const int32_t n = std::min(piece, size - i);
          Calc(p + i, n);
          Done();
          std::memcpy(p + i, DigestKey(), static_cast<size_t>(n));
        }
        break;
      case paEncode:
      case paDecode:
        // The key stream comes from the chaining state and never from the data, so encoding and
        // decoding are the same operation. A short piece still uses up a whole digest: 40 bytes in
        // one call use two 32-byte digests (32 and 8), and a following call starts with a third.
        // Both directions must therefore split the data alike.
        for (int32_t i = 0; piece > 0 && i < size; i += piece) {
          const int32_t n = std::min(piece, size - i);
          uint8_t key[64];
          // Copied because DigestKey's bytes are only promised until the next Calc. The local
          // array limits digests to 64 bytes.
          std::memcpy(key, DigestKey(), static_cast<size_t>(piece));
          Calc(key, piece);
          crypto::SecureZero(key, sizeof(key));
          Done();
          XorBytes(p + i, DigestKey(), static_cast<size_t>(n), p + i);
        }
        break;
    }
  }
  if (action == paDecode) TProtection::CodeBlock(buffer, size, action);
}

std::string THash::CalcBuffer(const THashClass& cls, const void* buffer, int32_t bufferSize,
                              std::shared_ptr<TProtection> protection, int32_t format) {
  const std::shared_ptr<THash> h = cls.create(std::move(protection));
  // Needed even on a new object, whose chaining words are zero until Init loads the start values.
  h->Init();
  h->Calc(buffer, bufferSize);
  h->Done();
  return DigestOf(*h, format);
}

std::string THash::CalcAnsiString(const THashClass& cls, std::string_view data, std::shared_ptr<TProtection> protection,
                                  int32_t format) {
  return CalcBuffer(cls, data.data(), static_cast<int32_t>(data.size()), std::move(protection), format);
}

std::string THash::CalcStream(const THashClass& cls, platform::TStream& stream, int32_t streamSize,
                              std::shared_ptr<TProtection> protection, int32_t format) {
  const std::shared_ptr<THash> h = cls.create(std::move(protection));
  h->Init();
  if (streamSize < 0) {
    stream.SetPosition(0);
    streamSize = static_cast<int32_t>(std::min<int64_t>(stream.Size(), INT32_MAX));
  }
  std::vector<uint8_t> piece(kPieceSize);
  while (streamSize > 0) {
    const int32_t n = stream.Read(piece.data(), std::min(streamSize, kPieceSize));
    // A stream that ends early is no error: the digest then covers the bytes read so far.
    if (n <= 0) break;
    h->Calc(piece.data(), n);
    streamSize -= n;
  }
  crypto::SecureZero(piece.data(), piece.size());
  h->Done();
  return DigestOf(*h, format);
}

std::string THash::CalcFile(const THashClass& cls, const std::string& fileName, std::shared_ptr<TProtection> protection,
                            int32_t format) {
  platform::TFileStream file(fileName, platform::fmOpenRead | platform::fmShareDenyNone);
  return CalcStream(cls, file, static_cast<int32_t>(std::min<int64_t>(file.Size(), INT32_MAX)), std::move(protection),
                    format);
}

bool THash::SelfTest(const THashClass& cls) {
  // fmtCOPY yields the raw digest, so its length can be checked against the class record before
  // the bytes are compared.
  const std::string digest = CalcBuffer(cls, kSelfTestInput, sizeof(kSelfTestInput), nullptr, fmtCOPY);
  return LibraryCheckPassed() && digest.size() == static_cast<size_t>(cls.digestKeySize) &&
         std::memcmp(digest.data(), cls.knownAnswer, digest.size()) == 0;
}

// ---- MD4 family

THash_MD4::~THash_MD4() {
  crypto::SecureZero(FDigest, sizeof(FDigest));
  crypto::SecureZero(FDigestBytes, sizeof(FDigestBytes));
  crypto::SecureZero(FBuffer, sizeof(FBuffer));
}

void THash_MD4::Init() {
  std::memset(FBuffer, 0, sizeof(FBuffer));
  FCount = 0;
  std::memcpy(FDigest, kInitWords, sizeof(kInitWords));
  FDigest[10] = 0;
}

void THash_MD4::Calc(const void* data, int32_t dataSize) {
  if (!data || dataSize <= 0) return;
  const auto* p = static_cast<const uint8_t*>(data);
  auto n = static_cast<uint32_t>(dataSize);
  // Position in the partial block. For example, with 60 bytes held and 10 arriving, 4 complete the
  // block, which is compressed, and the other 6 start the next one.
  uint32_t used = FCount % 64;
  FCount += n;
  if (used) {
    const uint32_t take = std::min(n, 64 - used);
    std::memcpy(FBuffer + used, p, take);
    p += take, n -= take, used += take;
    if (used < 64) return;
    ProcessBlock(FBuffer);
  }
  for (; n >= 64; p += 64, n -= 64) ProcessBlock(p);
  if (n) std::memcpy(FBuffer, p, n);
}

void THash_MD4::Done() {
  uint8_t last[128];
  // The 0x80 byte and the 8-byte bit count need 9 bytes: a tail of 55 still fits one block, while
  // 56 or more takes a second, hence the 128-byte array. Widening FCount before the multiplication
  // keeps the bit count from wrapping at 32 bits.
  const size_t n = crypto::MD4FamilyFinalBlocks(FBuffer, FCount % 64, uint64_t{FCount} * 8, 0x80, last);
  for (size_t i = 0; i < n; i += 64) ProcessBlock(last + i);
  crypto::SecureZero(last, sizeof(last));
  // FCount is kept, so a Calc after Done goes on at offset FCount % 64 with zeros standing in for
  // the earlier tail.
  std::memset(FBuffer, 0, sizeof(FBuffer));
}

const uint8_t* THash_MD4::DigestKey() {
  // Writes all eleven words whatever the digest length; callers use the first DigestKeySize bytes.
  for (int i = 0; i < 11; ++i) platform::PutU32(FDigestBytes + 4 * i, FDigest[i]);
  return FDigestBytes;
}

void THash_MD4::ScrambleDigest() {
  // Called for its side effect of filling FDigestBytes, which is scrambled and then loaded back
  // into the chaining words in use: four, or eight for RIPEMD-256.
  DigestKey();
  ScrambleBytes(TimeSeed(), FDigestBytes, DigestKeySize());
  for (int i = 0; i < DigestKeySize() / 4; ++i) FDigest[i] = platform::GetU32(FDigestBytes + 4 * i);
}

void THash_MD4::ProcessBlock(const uint8_t* block) {
  Md4Compress(FDigest, block);
}

const THashClass& THash_MD4::ClassRef() {
  static const THashClass cls{"THash_MD4", 16, kMD4Answer, &Make<THash_MD4>};
  return cls;
}

void THash_RipeMD128::ProcessBlock(const uint8_t* block) {
  crypto::RipeMD128Compress(FDigest, block);
}

const THashClass& THash_RipeMD128::ClassRef() {
  static const THashClass cls{"THash_RipeMD128", 16, kRipeMD128Answer, &Make<THash_RipeMD128>};
  return cls;
}

void THash_RipeMD256::Init() {
  THash_MD4::Init();
  // RIPEMD-256 shares words 0 to 3 with MD4 but starts its second line from different values, so
  // words 4 to 7 are replaced after the inherited Init.
  std::memcpy(FDigest + 4, crypto::kRipeMD256Init + 4, 4 * sizeof(uint32_t));
}

void THash_RipeMD256::ProcessBlock(const uint8_t* block) {
  crypto::RipeMD256Compress(FDigest, block);
}

const THashClass& THash_RipeMD256::ClassRef() {
  static const THashClass cls{"THash_RipeMD256", 32, kRipeMD256Answer, &Make<THash_RipeMD256>};
  return cls;
}

// Keys derived through this default depend on the class returned here, so another choice would
// yield different keys from the same key string.
const THashClass& StandardHashClass() {
  return THash_RipeMD256::ClassRef();
}

// The registry entry refers to the class record by pointer, so cls should be an object of static
// lifetime, as the ClassRef records are.
void RegisterHashClass(const THashClass& cls, std::string_view displayName, std::string_view kind) {
  EnterInRegistry(Registry(), cls, displayName, kind);
}

// Returns the live list rather than a copy; a later registration may move its entries, so do not
// hold references to them.
const std::vector<THashRegistryEntry>& HashRegistry() {
  return Registry();
}

}  // namespace cfs

#include "container/CFSCipher.h"

#include <algorithm>
#include <cstring>

#include "container/CFSStringFormats.h"
#include "container/CFSUtil.h"
#include "engine/foundation/crypto/BlockModes.h"
#include "engine/foundation/crypto/SecureMemory.h"
#include "engine/foundation/crypto/WordOps.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/ScopeGuard.h"

namespace cfs {
namespace {

namespace modes = crypto::modes;

constexpr int32_t kPieceSize = 4096;
constexpr int32_t kFlagHasHashKey = 0;
constexpr int32_t kFlagInitialized = 1;

// The outputs of the self-test procedure, one row per class.
constexpr uint8_t kBlowfishAnswer[32] = {0x19, 0x71, 0xCA, 0xCD, 0x2B, 0x9C, 0x85, 0x29, 0xDA, 0x81, 0x47,
                                         0xB7, 0xEB, 0xCE, 0x16, 0xC6, 0x91, 0x0E, 0x1D, 0xC8, 0x40, 0x12,
                                         0x3E, 0x35, 0x70, 0xED, 0xBC, 0x96, 0x4C, 0x13, 0xD0, 0xB8};
constexpr uint8_t kTwofishAnswer[32] = {0xE8, 0x16, 0x74, 0xF9, 0xBC, 0x69, 0x44, 0x21, 0x88, 0xC9, 0x49,
                                        0xBB, 0x52, 0xE1, 0xE4, 0x78, 0x74, 0x17, 0x11, 0x77, 0xE9, 0x9D,
                                        0xBB, 0xE9, 0x88, 0x08, 0x75, 0x09, 0x4F, 0x8D, 0xFE, 0x21};
constexpr uint8_t kSquareAnswer[32] = {0x43, 0x9C, 0xA6, 0xC4, 0x67, 0xE8, 0x2E, 0x47, 0x22, 0x95, 0x66,
                                       0x85, 0x06, 0x39, 0x6A, 0xC9, 0x18, 0x21, 0x20, 0xF7, 0x44, 0x36,
                                       0xF1, 0x61, 0x7D, 0x14, 0x90, 0xB1, 0xA9, 0x68, 0x56, 0xC7};
constexpr uint8_t kRijndaelAnswer[32] = {0x94, 0x6D, 0x2B, 0x5E, 0xE0, 0xAD, 0x1B, 0x5C, 0xA5, 0x23, 0xA5,
                                         0x13, 0x95, 0x8B, 0x3D, 0x2D, 0x93, 0x87, 0xF3, 0x37, 0x45, 0x51,
                                         0xF6, 0x58, 0x9B, 0xE7, 0x90, 0x1B, 0x36, 0x87, 0xF9, 0xA9};
constexpr uint8_t k1DESAnswer[32] = {0xAD, 0x69, 0x42, 0xBB, 0xF6, 0x68, 0x20, 0x4D, 0x53, 0xCD, 0xC7,
                                     0x62, 0x13, 0x93, 0x98, 0xC0, 0x30, 0x0D, 0x85, 0x0B, 0xE2, 0xAA,
                                     0x72, 0x09, 0x6F, 0xDB, 0x5F, 0x8E, 0xD3, 0xE4, 0xCF, 0x8A};
constexpr uint8_t k2DESAnswer[32] = {0x66, 0x5C, 0x79, 0x27, 0xE9, 0x1C, 0x8B, 0xA0, 0xA9, 0xE4, 0x99,
                                     0x5A, 0x15, 0x8C, 0xBD, 0x46, 0x5C, 0x9C, 0x75, 0x91, 0x3C, 0x38,
                                     0x06, 0x9D, 0x75, 0xB4, 0x7E, 0x68, 0xE9, 0x47, 0xFD, 0xAB};
constexpr uint8_t k3DESAnswer[32] = {0x07, 0x4C, 0x14, 0xF3, 0xE2, 0x2E, 0x08, 0xD9, 0x64, 0xBF, 0x6F,
                                     0x82, 0xB5, 0xDF, 0xF0, 0xA2, 0x2F, 0x2D, 0x3B, 0xDB, 0x17, 0xDB,
                                     0x25, 0xB6, 0xB5, 0x1E, 0xFA, 0x71, 0x37, 0x2F, 0xD1, 0x72};
constexpr uint8_t k2DDESAnswer[32] = {0x93, 0x6C, 0xF6, 0x43, 0xC6, 0xA7, 0x7F, 0xED, 0x4D, 0xB4, 0x70,
                                      0x4A, 0xE2, 0xA6, 0x06, 0x8B, 0x75, 0x13, 0x19, 0xAF, 0xE1, 0x82,
                                      0xED, 0x35, 0x4E, 0x13, 0xF6, 0x88, 0xA4, 0x6B, 0x33, 0x26};
constexpr uint8_t k3DDESAnswer[32] = {0x2F, 0x5A, 0x5E, 0xD4, 0x5E, 0x8A, 0xAA, 0x4E, 0xD2, 0x66, 0x59,
                                      0x48, 0x1D, 0xE1, 0x95, 0x94, 0x2A, 0x9F, 0xCC, 0x1F, 0x4D, 0xE6,
                                      0x14, 0xF0, 0x50, 0x04, 0x03, 0x64, 0x66, 0x9A, 0x77, 0x8E};
constexpr uint8_t k3TDESAnswer[32] = {0x0B, 0x12, 0xE4, 0x8B, 0xD9, 0xCD, 0x08, 0xBF, 0xCA, 0xAE, 0x3E,
                                      0x5F, 0xF6, 0xFE, 0x13, 0xCD, 0x3F, 0x70, 0x6E, 0xCD, 0x53, 0x56,
                                      0x3F, 0x5A, 0x80, 0x0F, 0x1B, 0x1E, 0xFB, 0x9A, 0x57, 0x96};

template <class C>
std::shared_ptr<TCipher> MakeAny(std::string_view password, std::shared_ptr<TProtection> protection) {
  return C::Create(password, std::move(protection));
}

std::vector<TCipherRegistryEntry>& Registry() {
  static std::vector<TCipherRegistryEntry> registry = [] {
    std::vector<TCipherRegistryEntry> r;
    const std::pair<const TCipherClass*, const char*> initial[] = {
        {&TCipher_Blowfish::ClassRef(), "Blowfish"},       {&TCipher_Square::ClassRef(), "Square"},
        {&TCipher_Twofish::ClassRef(), "Twofish"},         {&TCipher_1DES::ClassRef(), "DES Single 8byte"},
        {&TCipher_2DES::ClassRef(), "DES Double 8byte"},   {&TCipher_2DDES::ClassRef(), "DES Double 16byte"},
        {&TCipher_3DES::ClassRef(), "DES Triple 8byte"},   {&TCipher_3DDES::ClassRef(), "DES Triple 16byte"},
        {&TCipher_3TDES::ClassRef(), "DES Triple 24byte"}, {&TCipher_Rijndael::ClassRef(), "Rijndael"}};
    for (auto [cls, name] : initial) r.push_back({std::string(name) + "=", cls});
    return r;
  }();
  return registry;
}

}  // namespace

// ---- TCipher

TCipher::TCipher(const TCipherClass& cls, std::shared_ptr<TProtection> protection)
    : TProtection(std::move(protection)), LCls(cls), LHashClass(&StandardHashClass()) {}

TCipher::~TCipher() {
  // The key schedule is the derived object's and is wiped by its own
  // destructor; V, F and W are wiped here.
  crypto::SecureZero(FVector.data(), FVector.size());
  crypto::SecureZero(FFeedback.data(), FFeedback.size());
  crypto::SecureZero(FBuffer.data(), FBuffer.size());
}

void TCipher::Setup(std::string_view password) {
  Protect();
  if (!password.empty()) InitKey(password, nullptr);
}

THash& TCipher::Hash() {
  if (!FHash) FHash = LHashClass->create(nullptr);
  return *FHash;
}

void TCipher::SetHashClass(const THashClass* cls) {
  if (!cls) cls = &StandardHashClass();
  if (cls != LHashClass) {
    FHash.reset();
    LHashClass = cls;
  }
}

void TCipher::WriteFlag(int32_t index, bool value) {
  if (value)
    FFlags |= 1 << index;
  else
    FFlags &= ~(1 << index);
}

void TCipher::FinishInit(const void* ivector) {
  const size_t B = static_cast<size_t>(BufSize());
  if (ivector) {
    std::memcpy(FVector.data(), ivector, B);
  } else {
    // E(FF...FF), as Protect leaves V.
    modes::FilledVector([this](const uint8_t*, uint8_t* o) { EncryptBlock(o); }, B, 0xFF, FVector.data());
  }
  std::memcpy(FFeedback.data(), FVector.data(), B);
  WriteFlag(kFlagInitialized, true);
}

void TCipher::Init(const void* key, int32_t size, const void* ivector) {
  WriteFlag(kFlagInitialized, false);
  Protect();
  if (size < 0 || !key) size = 0;
  size = std::min(size, KeySize());
  crypto::SecretBytes copy(key, static_cast<size_t>(size));
  SetupKey(copy.data(), size);
  copy.clear();
  FinishInit(ivector);
}

void TCipher::InitKey(std::string_view key, const void* ivector) {
  THash& h = Hash();
  h.Init();
  h.Calc(key.data(), static_cast<int32_t>(key.size()));
  h.Done();
  const int32_t digestSize = h.DigestKeySize();
  crypto::SecretBytes digest(h.DigestKey(), static_cast<size_t>(digestSize));
  // The plain digest goes from the hash object at once.
  h.Init();
  Init(digest.data(), std::min(digestSize, KeySize()), ivector);
  // Enciphering the digest leaves W as the original does; the copy is wiped.
  EncodeBuffer(digest.data(), digest.data(), digestSize);
  digest.clear();
  Done();
  WriteFlag(kFlagHasHashKey, true);
}

void TCipher::Done() {
  const size_t B = static_cast<size_t>(BufSize());
  if (std::memcmp(FVector.data(), FFeedback.data(), B) != 0) {
    std::memcpy(FBuffer.data(), FFeedback.data(), B);
    std::memcpy(FFeedback.data(), FVector.data(), B);
  }
}

void TCipher::Protect() {
  WriteFlag(kFlagHasHashKey, false);
  WriteFlag(kFlagInitialized, false);
  const size_t B = static_cast<size_t>(BufSize());
  for (uint8_t fill : {uint8_t{0xAA}, uint8_t{0x55}}) {
    std::memset(FVector.data(), fill, B);
    std::memset(FFeedback.data(), fill, B);
    std::memset(FBuffer.data(), fill, B);
    std::memset(UserArea(), fill, UserAreaSize());
  }
  std::memset(FVector.data(), 0xFF, B);
  std::memset(FFeedback.data(), 0xFF, B);
  crypto::SecureZero(FBuffer.data(), FBuffer.size());
  crypto::SecureZero(UserArea(), UserAreaSize());
}

void TCipher::RequireInitialized() const {
  if (!Initialized())
    throw ECipherException(kCipherNotInitialized,
                           std::string(LCls.className) + " is not initialized call Init() or InitKey() before.");
}

void TCipher::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t count) {
  const size_t B = static_cast<size_t>(BufSize());
  for (size_t n = 0; n < count; ++n) {
    if (in != out) std::memcpy(out + n * B, in + n * B, B);
    DecryptBlock(out + n * B);
  }
}

void TCipher::Code(const uint8_t* in, uint8_t* out, int32_t size, bool encode) {
  RequireInitialized();
  if (size <= 0) return;
  const size_t B = static_cast<size_t>(BufSize());
  uint8_t* F = FFeedback.data();
  uint8_t* W = FBuffer.data();
  const auto E = [this](const uint8_t* i, uint8_t* o) {
    if (i != o) std::memcpy(o, i, static_cast<size_t>(BufSize()));
    EncryptBlock(o);
  };
  const auto decryptBlocks = [this](const uint8_t* i, uint8_t* o, size_t count) { DecryptBlocks(i, o, count); };
  const size_t blocks = static_cast<size_t>(size) / B;
  const size_t tail = static_cast<size_t>(size) % B;
  const uint8_t* tailIn = in + blocks * B;
  uint8_t* tailOut = out + blocks * B;
  // The container's tail of a block mode: W = E(F); the bytes are
  // exclusive-ored with W; F = F xor W.
  const auto blockTail = [&] {
    if (!tail) return;
    E(F, W);
    modes::XorInto(tailOut, tailIn, W, tail);
    modes::XorInto(F, F, W, B);
  };
  switch (FMode) {
    case cmCTS:
      if (encode)
        modes::CtsEncryptBlocks(E, B, F, in, out, blocks);
      else
        modes::ChainDecryptManyBlocks(decryptBlocks, true, B, F, W, in, out, blocks);
      blockTail();
      break;
    case cmCBC:
      if (encode)
        modes::CbcEncryptBlocks(E, B, F, in, out, blocks);
      else
        modes::ChainDecryptManyBlocks(decryptBlocks, false, B, F, W, in, out, blocks);
      blockTail();
      break;
    case cmCFB:
      if (encode)
        modes::Cfb8Encrypt(E, B, F, W, in, out, static_cast<size_t>(size));
      else
        modes::Cfb8Decrypt(E, B, F, W, in, out, static_cast<size_t>(size));
      break;
    case cmOFB:
      modes::Ofb8Crypt(E, B, F, W, in, out, static_cast<size_t>(size));
      break;
    case cmECB:
      if (encode)
        modes::EcbBlocks(E, B, in, out, blocks);
      else
        DecryptBlocks(in, out, blocks);
      // A tail cannot be a block of its own; it is coded as in cmCTS, so
      // that decoding gives it back.
      blockTail();
      break;
    case cmCTSMAC:
    case cmCBCMAC:
      for (size_t n = 0; n < blocks; ++n) {
        modes::XorInto(W, in + n * B, F, B);
        EncryptBlock(W);
        if (FMode == cmCTSMAC)
          modes::XorInto(F, F, W, B);
        else
          std::memcpy(F, W, B);
      }
      if (tail) {
        E(F, W);
        modes::XorInto(F, F, W, B);
      }
      break;
    case cmCFBMAC:
      for (int32_t i = 0; i < size; ++i) {
        E(F, W);
        modes::ShiftIn(F, B, static_cast<uint8_t>(in[i] ^ W[0]));
      }
      break;
  }
}

void TCipher::EncodeBuffer(const void* source, void* dest, int32_t dataSize) {
  Code(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(dest), dataSize, true);
}

void TCipher::DecodeBuffer(const void* source, void* dest, int32_t dataSize) {
  Code(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(dest), dataSize, false);
}

std::string TCipher::EncodeString(std::string_view source) {
  std::string out(source);
  EncodeBuffer(source.data(), out.data(), static_cast<int32_t>(source.size()));
  return IsMACMode() ? std::string() : out;
}

std::string TCipher::DecodeString(std::string_view source) {
  std::string out(source);
  DecodeBuffer(source.data(), out.data(), static_cast<int32_t>(source.size()));
  return IsMACMode() ? std::string() : out;
}

void TCipher::CodeCipherStream(platform::TStream* source, platform::TStream* dest, int32_t dataSize, bool encode) {
  if (!source) return;
  if (!dest) dest = source;
  if (dataSize < 0) {
    dataSize = static_cast<int32_t>(std::min<int64_t>(source->Size(), INT32_MAX));
    source->SetPosition(0);
  }
  crypto::SecretBytes piece(static_cast<size_t>(kPieceSize));
  int64_t readPos = source->Position();
  int64_t writePos = dest->Position();
  while (dataSize > 0) {
    source->SetPosition(readPos);
    const int32_t n = source->Read(piece.data(), std::min(dataSize, kPieceSize));
    if (n <= 0) break;
    readPos += n;
    if (encode || IsMACMode())
      EncodeBuffer(piece.data(), piece.data(), n);
    else
      DecodeBuffer(piece.data(), piece.data(), n);
    if (!IsMACMode()) {
      dest->SetPosition(writePos);
      dest->WriteBuffer(piece.data(), n);
      writePos += n;
    }
    dataSize -= n;
  }
}

void TCipher::EncodeStream(platform::TStream* source, platform::TStream* dest, int32_t dataSize) {
  CodeCipherStream(source, dest, dataSize, true);
}

void TCipher::DecodeStream(platform::TStream* source, platform::TStream* dest, int32_t dataSize) {
  CodeCipherStream(source, dest, dataSize, false);
}

void TCipher::CodeCipherFile(const std::string& source, const std::string& dest, bool encode) {
  const auto whole = [](platform::TStream& s) { return static_cast<int32_t>(std::min<int64_t>(s.Size(), INT32_MAX)); };
  if (IsMACMode()) {
    platform::TFileStream in(source, platform::fmOpenRead | platform::fmShareDenyNone);
    CodeCipherStream(&in, &in, whole(in), encode);
  } else if (!CodesInPlace(source, dest)) {
    platform::TFileStream in(source, platform::fmOpenRead | platform::fmShareDenyNone);
    platform::TFileStream out(dest, platform::fmCreate);
    CodeCipherStream(&in, &out, whole(in), encode);
    out.SetSize(out.Position());
  } else {
    platform::TFileStream file(source, platform::fmOpenReadWrite);
    CodeCipherStream(&file, &file, whole(file), encode);
  }
}

void TCipher::EncodeFile(const std::string& source, const std::string& dest) {
  CodeCipherFile(source, dest, true);
}
void TCipher::DecodeFile(const std::string& source, const std::string& dest) {
  CodeCipherFile(source, dest, false);
}

std::string TCipher::CalcMAC(int32_t format) {
  if (FMode == cmOFB || FMode == cmECB)
    throw ECipherException(kCipherModeUnfitForMAC,
                           "Invalid Ciphermode selected to produce a MAC.\r\nPlease use Modes cmCBC, cmCTS, cmCFB, "
                           "cmCBCMAC, cmCFBMAC or cmCTSMAC for CalcMAC.");
  const auto body = [&] {
    Done();
    const size_t B = static_cast<size_t>(BufSize());
    crypto::SecretBytes w(FBuffer.data(), B);
    EncodeBuffer(w.data(), w.data(), BufSize());
    const std::string mac(reinterpret_cast<const char*>(FFeedback.data()), B);
    if (Protection()) return Protection()->CodeAnsiString(mac, paScramble, format);
    return BinaryToText(mac, format);
  };
  std::string result;
  {
    platform::TOnFailure onFailure([&] { Done(); });
    result = body();
  }
  Done();
  return result;
}

bool TCipher::SelfTest(const TCipherClass& cls) {
  const std::shared_ptr<TCipher> c = cls.create({}, nullptr);
  c->SetMode(cmCTS);
  const std::string_view name(cls.className);
  c->Init(name.data(), std::min(static_cast<int32_t>(name.size()), cls.keySize), nullptr);
  uint8_t out[32];
  c->EncodeBuffer(kSelfTestInput, out, 32);
  bool ok = LibraryCheckPassed() && std::memcmp(out, cls.knownAnswer, 32) == 0;
  c->Done();
  c->DecodeBuffer(out, out, 32);
  return ok && std::memcmp(out, kSelfTestInput, 32) == 0;
}

void TCipher::TreatFeedback(TPAction action) {
  if (action == paCalc) return;
  if (action == paWipe)
    ScrambleBytes(TimeSeed(), FFeedback.data(), BufSize());
  else
    Done();
}

void TCipher::BeginCoding(TPAction action) {
  RequireInitialized();
  TreatFeedback(action);
  TProtection::BeginCoding(action);
}

void TCipher::EndCoding(TPAction action) {
  TProtection::EndCoding(action);
  TreatFeedback(action);
}

void TCipher::CodeBlock(void* buffer, int32_t size, TPAction action) {
  if (action == paDecode) {
    if (HasAction(action)) DecodeBuffer(buffer, buffer, size);
    TProtection::CodeBlock(buffer, size, action);
  } else {
    TProtection::CodeBlock(buffer, size, action);
    if (HasAction(action)) EncodeBuffer(buffer, buffer, size);
  }
}

// ---- Blowfish, Twofish, Square

const TCipherClass& TCipher_Blowfish::ClassRef() {
  static const TCipherClass cls{"TCipher_Blowfish", 8, 56, 4168, kBlowfishAnswer, &MakeAny<TCipher_Blowfish>};
  return cls;
}
// The key bytes are used cyclically over their own length, as the standard does.
void TCipher_Blowfish::SetupKey(const uint8_t* key, int32_t size) {
  crypto::BlowfishSetupKey(FKey, key, static_cast<size_t>(size));
}
void TCipher_Blowfish::EncryptBlock(uint8_t* block) {
  crypto::BlowfishEncryptBlock(FKey, block, block);
}
void TCipher_Blowfish::DecryptBlock(uint8_t* block) {
  crypto::BlowfishDecryptBlock(FKey, block, block);
}

const TCipherClass& TCipher_Twofish::ClassRef() {
  static const TCipherClass cls{"TCipher_Twofish", 16, 32, 4256, kTwofishAnswer, &MakeAny<TCipher_Twofish>};
  return cls;
}
void TCipher_Twofish::SetupKey(const uint8_t* key, int32_t size) {
  crypto::TwofishSetupKey(FKey, key, static_cast<size_t>(size));
}
void TCipher_Twofish::EncryptBlock(uint8_t* block) {
  crypto::TwofishEncryptBlock(FKey, block, block);
}
void TCipher_Twofish::DecryptBlock(uint8_t* block) {
  crypto::TwofishDecryptBlock(FKey, block, block);
}

const TCipherClass& TCipher_Square::ClassRef() {
  static const TCipherClass cls{"TCipher_Square", 16, 16, 288, kSquareAnswer, &MakeAny<TCipher_Square>};
  return cls;
}
void TCipher_Square::SetupKey(const uint8_t* key, int32_t size) {
  uint8_t filled[16] = {};
  if (size > 0) std::memcpy(filled, key, static_cast<size_t>(size));
  crypto::SquareSetupKey(FKey, filled);
  crypto::SecureZero(filled, sizeof(filled));
}
void TCipher_Square::EncryptBlock(uint8_t* block) {
  crypto::SquareEncryptBlock(FKey, block, block);
}
void TCipher_Square::DecryptBlock(uint8_t* block) {
  crypto::SquareDecryptBlock(FKey, block, block);
}

// ---- Rijndael

const TCipherClass& TCipher_Rijndael::ClassRef() {
  static const TCipherClass cls{"TCipher_Rijndael", 16, 32, 480, kRijndaelAnswer, &MakeAny<TCipher_Rijndael>};
  return cls;
}

void TCipher_Rijndael::SetupKey(const uint8_t* key, int32_t size) {
  uint8_t filled[32] = {};
  if (size > 0) std::memcpy(filled, key, static_cast<size_t>(size));
  if (size <= 24) {
    // FIPS 197: AES-128 up to 16 bytes, AES-192 up to 24.
    FRounds = crypto::RijndaelSetupKey(FKey, filled, size <= 16 ? 16 : 24);
  } else {
    // The container's expansion for 14 rounds (part of its file format):
    // eight words K0..K7 appended as they are; then, while words are
    // missing, K0 ^= SubWord(RotWord(K7)) ^ Rcon, Ki ^= K(i-1) for i = 1..7,
    // K4 ^= SubWord(K3), Ki ^= K(i-1) for i = 5..7, and the eight appended.
    // AES-256 runs the second step only to i = 3. Words hold their first
    // byte in the low bits, as the shared round function reads them.
    uint32_t k[8];
    for (int i = 0; i < 8; ++i) k[i] = platform::GetU32(filled + 4 * i);
    uint8_t rcon = 1;
    for (int w = 0; w < 60;) {
      for (int i = 0; i < 8 && w < 60; ++i) FKey.E[w++] = k[i];
      if (w >= 60) break;
      k[0] ^= crypto::RijndaelSubWord(crypto::Rotr32(k[7], 8)) ^ rcon;
      rcon = static_cast<uint8_t>(rcon << 1);
      for (int i = 1; i < 8; ++i) k[i] ^= k[i - 1];
      k[4] ^= crypto::RijndaelSubWord(k[3]);
      for (int i = 5; i < 8; ++i) k[i] ^= k[i - 1];
    }
    crypto::SecureZero(k, sizeof(k));
    FRounds = 14;
    crypto::RijndaelSetupDecryptKey(FKey, FRounds);
  }
  crypto::SecureZero(filled, sizeof(filled));
}

void TCipher_Rijndael::EncryptBlock(uint8_t* block) {
  crypto::RijndaelEncryptBlock(FKey, FRounds, block, block);
}
void TCipher_Rijndael::DecryptBlock(uint8_t* block) {
  crypto::RijndaelDecryptBlock(FKey, FRounds, block, block);
}

std::array<uint8_t, 16> TCipher_Rijndael::RoundKey(int32_t r) const {
  std::array<uint8_t, 16> out{};
  if (r < 0 || r > FRounds) return out;
  for (int c = 0; c < 4; ++c) platform::PutU32(out.data() + 4 * c, FKey.E[4 * r + c]);
  return out;
}

// ---- DES family

TCipher_DESFamily::~TCipher_DESFamily() {
  crypto::SecureZero(FSchedules, sizeof(FSchedules));
}

void TCipher_DESFamily::SetupKey(const uint8_t* key, int32_t size) {
  uint8_t filled[24] = {};
  if (size > 0) std::memcpy(filled, key, static_cast<size_t>(size));
  const uint8_t* k1 = filled;
  const uint8_t* k2 = filled + 8;
  const uint8_t* k3 = filled + 16;
  switch (KeySize()) {
    case 8:
      crypto::DesSetupKey(FSchedules[0], k1, false);
      crypto::DesSetupKey(FSchedules[3], k1, true);
      break;
    case 16:  // E1 D2 E1 / D1 E2 D1
      crypto::DesSetupKey(FSchedules[0], k1, false);
      crypto::DesSetupKey(FSchedules[1], k2, true);
      crypto::DesSetupKey(FSchedules[2], k1, false);
      crypto::DesSetupKey(FSchedules[3], k1, true);
      crypto::DesSetupKey(FSchedules[4], k2, false);
      crypto::DesSetupKey(FSchedules[5], k1, true);
      break;
    default:  // E1 D2 E3 / D3 E2 D1
      crypto::DesSetupKey(FSchedules[0], k1, false);
      crypto::DesSetupKey(FSchedules[1], k2, true);
      crypto::DesSetupKey(FSchedules[2], k3, false);
      crypto::DesSetupKey(FSchedules[3], k3, true);
      crypto::DesSetupKey(FSchedules[4], k2, false);
      crypto::DesSetupKey(FSchedules[5], k1, true);
      break;
  }
  crypto::SecureZero(filled, sizeof(filled));
}

void TCipher_DESFamily::Passes(const crypto::DesKey* passes, uint8_t* blocks, size_t count) {
  const size_t parts = static_cast<size_t>(BufSize()) / 8;
  if (KeySize() == 8) {
    crypto::DesCryptBlocks(passes[0], blocks, blocks, count * parts);
    return;
  }
  // Between the passes words 1 and 2 change places; in a 24-byte block
  // words 3 and 4 stay.
  const crypto::DesBlockShape shape{.parts = parts, .exchanges = parts > 1 ? 1u : 0u};
  crypto::DesCryptBlocks3(passes[0], passes[1], passes[2], blocks, blocks, count, shape);
}

void TCipher_DESFamily::EncryptBlock(uint8_t* block) {
  Passes(FSchedules, block, 1);
}
void TCipher_DESFamily::DecryptBlock(uint8_t* block) {
  Passes(FSchedules + 3, block, 1);
}
void TCipher_DESFamily::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t count) {
  if (in != out) std::memcpy(out, in, count * static_cast<size_t>(BufSize()));
  Passes(FSchedules + 3, out, count);
}

#define CFS_DEFINE_DES_CIPHER(Name, Block, Key, User, Answer)                       \
  const TCipherClass& Name::ClassRef() {                                            \
    static const TCipherClass cls{#Name, Block, Key, User, Answer, &MakeAny<Name>}; \
    return cls;                                                                     \
  }

CFS_DEFINE_DES_CIPHER(TCipher_1DES, 8, 8, 256, k1DESAnswer)
CFS_DEFINE_DES_CIPHER(TCipher_2DES, 8, 16, 512, k2DESAnswer)
CFS_DEFINE_DES_CIPHER(TCipher_3DES, 8, 24, 768, k3DESAnswer)
CFS_DEFINE_DES_CIPHER(TCipher_2DDES, 16, 16, 512, k2DDESAnswer)
CFS_DEFINE_DES_CIPHER(TCipher_3DDES, 16, 24, 768, k3DDESAnswer)
CFS_DEFINE_DES_CIPHER(TCipher_3TDES, 24, 24, 768, k3TDESAnswer)

#undef CFS_DEFINE_DES_CIPHER

// ---- registry

const std::vector<const TCipherClass*>& CipherClasses() {
  static const std::vector<const TCipherClass*> classes = [] {
    std::vector<const TCipherClass*> v;
    for (const auto& e : Registry()) v.push_back(e.cls);
    return v;
  }();
  return classes;
}

void RegisterCipherClass(const TCipherClass& cls, std::string_view displayName, std::string_view kind) {
  EnterInRegistry(Registry(), cls, displayName, kind);
}

const std::vector<TCipherRegistryEntry>& CipherRegistry() {
  return Registry();
}

}  // namespace cfs

#include "engine/foundation/DVECrypHash.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/crypto/RipeMD.h"
#include "platform/rtl/ByteOrder.h"

namespace dve {
namespace {

const char* const kNotInitialized = "Hash must be initialized";
const char* const kTooManyBits = "Hash function have to many bits processed";

void AppendBE32(std::string& s, uint32_t v) {
  uint8_t b[4];
  platform::PutU32BE(b, v);
  s.append(reinterpret_cast<const char*>(b), 4);
}

void CheckMaskSize(int32_t maskSize) {
  if (maskSize < 0) throw platform::ERangeError();
}

}  // namespace

TCrypHash::~TCrypHash() {
  WipeBuffer(FCount, sizeof FCount);
}

void TCrypHash::Init() {
  FBufferIndex = 0;
  FBufferSize = BlockSize();
  FBuffer.clear();
  FBuffer.resize(static_cast<size_t>(FBufferSize));
  std::memset(FCount, 0, sizeof FCount);
  StartDigest();
}

void TCrypHash::Calc(const void* data, int32_t dataSize) {
  if (dataSize <= 0 || !data) return;
  if (FBuffer.empty()) throw ECrypException(kNotInitialized);
  // Add dataSize * 8 to the 256-bit count.
  uint64_t carry = static_cast<uint64_t>(dataSize) << 3;
  for (uint32_t& word : FCount) {
    const uint64_t sum = uint64_t{word} + carry;
    word = static_cast<uint32_t>(sum);
    carry = sum >> 32;
    if (carry == 0) break;
  }
  if (carry != 0) throw ECrypException(kTooManyBits);

  const auto* p = static_cast<const uint8_t*>(data);
  size_t left = static_cast<size_t>(dataSize);
  const auto block = static_cast<size_t>(FBufferSize);
  if (FBufferIndex > 0) {
    const size_t n = std::min(block - static_cast<size_t>(FBufferIndex), left);
    std::memcpy(FBuffer.data() + FBufferIndex, p, n);
    FBufferIndex += static_cast<int32_t>(n);
    p += n;
    left -= n;
    if (static_cast<size_t>(FBufferIndex) < block) return;
    TransformBlock(FBuffer.data());
    FBufferIndex = 0;
  }
  for (; left >= block; left -= block, p += block) TransformBlock(p);
  if (left > 0) {
    std::memcpy(FBuffer.data(), p, left);
    FBufferIndex = static_cast<int32_t>(left);
  }
}

void TCrypHash::Done() {
  if (FBuffer.empty()) throw ECrypException(kNotInitialized);
  FinishDigest();
  WipeString(FBuffer);
  FBufferIndex = 0;
}

std::string TCrypHash::DigestStr(const TCrypFormat* format) const {
  return CrypFormatOrCopy(format).Encode(Digest(), DigestSize());
}

std::string TCrypHash::CalcBufferWith(TCrypHash& h, const void* buffer, int32_t size, const TCrypFormat* format) {
  h.Init();
  h.Calc(buffer, size);
  h.Done();
  return h.DigestStr(format);
}

std::string TCrypHash::CalcStreamWith(TCrypHash& h, platform::TStream& stream, int64_t size, const TCrypFormat* format,
                                      ICrypProgress* progress) {
  if (size < 0) {
    stream.SetPosition(0);
    size = stream.Size();
  }
  const int64_t start = stream.Position(), end = start + size;
  TCrypStreamBuffer buffer(h.BlockSize(), start, end, progress);
  h.Init();
  for (int64_t done = 0; done < size;) {
    buffer.Report(start + done);
    const auto piece = static_cast<int32_t>(std::min<int64_t>(buffer.size(), size - done));
    stream.ReadBuffer(buffer.data(), piece);
    h.Calc(buffer.data(), piece);
    done += piece;
  }
  h.Done();
  return h.DigestStr(format);
}

std::string TCrypHash::CalcFileWith(TCrypHash& h, const std::string& fileName, const TCrypFormat* format,
                                    ICrypProgress* progress) {
  platform::TFileStream file(fileName, platform::fmOpenRead | platform::fmShareDenyNone);
  return CalcStreamWith(h, file, -1, format, progress);
}

std::string TCrypHash::KDF2With(TCrypHash& h, std::string_view data, std::string_view seed, int32_t maskSize,
                                const TCrypFormat* format) {
  CheckMaskSize(maskSize);
  std::string mask;
  for (uint32_t counter = 0; mask.size() < static_cast<size_t>(maskSize); ++counter) {
    std::string be;
    AppendBE32(be, counter);
    h.Init();
    h.Calc(data.data(), static_cast<int32_t>(data.size()));
    h.Calc(be.data(), 4);
    h.Calc(seed.data(), static_cast<int32_t>(seed.size()));
    h.Done();
    mask.append(reinterpret_cast<const char*>(h.Digest()), static_cast<size_t>(h.DigestSize()));
  }
  mask.resize(static_cast<size_t>(maskSize));
  std::string text = CrypFormatOrCopy(format).Encode(mask);
  WipeString(mask);
  return text;
}

std::string TCrypHash::KDFxWith(TCrypHash& h, std::string_view data, std::string_view seed, int32_t maskSize,
                                const TCrypFormat* format, uint32_t index) {
  CheckMaskSize(maskSize);
  std::string tail;  // index, seed length, seed, data length, data
  AppendBE32(tail, index);
  AppendBE32(tail, static_cast<uint32_t>(seed.size()));
  tail.append(seed);
  AppendBE32(tail, static_cast<uint32_t>(data.size()));
  tail.append(data);
  std::string mask;
  for (uint32_t i = 0; i < static_cast<uint32_t>(maskSize); ++i) {
    std::string be;
    AppendBE32(be, i);
    h.Init();
    h.Calc(be.data(), 4);
    h.Calc(mask.data(), static_cast<int32_t>(mask.size()));
    h.Calc(tail.data(), static_cast<int32_t>(tail.size()));
    h.Done();
    uint8_t x = 0;
    for (int32_t k = 0; k < h.DigestSize(); ++k) x ^= h.Digest()[k];
    mask.push_back(static_cast<char>(x));
  }
  std::string text = CrypFormatOrCopy(format).Encode(mask);
  WipeString(mask);
  WipeString(tail);
  return text;
}

THashBaseMD4::~THashBaseMD4() {
  WipeBuffer(FDigest, sizeof FDigest);
}

void THashBaseMD4::StartDigest() {
  static constexpr uint32_t kInit[10] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0,
                                         0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567, 0x3C2D1E0F};
  std::memcpy(FDigest, kInit, sizeof FDigest);
}

void THashBaseMD4::FinishDigest() {
  if (FCount[2] != 0 || FCount[3] != 0) throw ECrypException(kTooManyBits);
  uint8_t last[2 * crypto::kMD4FamilyBlockSize];
  const uint64_t bits = uint64_t{FCount[1]} << 32 | FCount[0];
  const size_t size = crypto::MD4FamilyFinalBlocks(FBuffer.data(), static_cast<size_t>(FBufferIndex), bits,
                                                   FPaddingByte ? FPaddingByte : 0x80, last);
  for (size_t at = 0; at < size; at += crypto::kMD4FamilyBlockSize) TransformBlock(last + at);
  WipeBuffer(last, sizeof last);
}

void THash_RipeMD128::TransformBlock(const uint8_t* block) {
  crypto::RipeMD128Compress(FDigest, block);
}

void THash_RipeMD256::StartDigest() {
  std::memcpy(FDigest, crypto::kRipeMD256Init, sizeof crypto::kRipeMD256Init);
  FDigest[8] = FDigest[9] = 0;
}

void THash_RipeMD256::TransformBlock(const uint8_t* block) {
  crypto::RipeMD256Compress(FDigest, block);
}

}  // namespace dve

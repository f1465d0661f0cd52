/*
 * Overwrites memory that held secrets, and supplies the XOR, byte-order and class-name helpers
 * plus the work buffer of stream operations. The wiping routines all end in WipeBuffer, and the
 * stream buffer's destructor uses it too. The library-wide buffer size is one atomic number, which
 * a stream buffer reads once, in its constructor, so a later change affects new operations only.
 */
#include "engine/foundation/DVECrypUtil.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace dve {
namespace {

constexpr int32_t kDefaultStreamBufferSize = 8192;
std::atomic<int32_t> gStreamBufferSize{kDefaultStreamBufferSize};

}  // namespace

void WipeBuffer(void* buffer, int64_t size) noexcept {
  if (!buffer || size <= 0) return;
  // Writing through volatile keeps the compiler from dropping the pattern passes as dead stores.
  volatile auto* p = static_cast<volatile uint8_t*>(buffer);
  for (const uint8_t pattern : {uint8_t{0x55}, uint8_t{0xAA}, uint8_t{0xFF}})
    for (int64_t i = 0; i < size; ++i) p[i] = pattern;
  crypto::SecureZero(buffer, static_cast<size_t>(size));
}

void WipeString(std::string& s) noexcept {
  // The whole capacity, so that the short-string buffer is covered too.
  WipeBuffer(s.data(), static_cast<int64_t>(s.capacity()));
  s.clear();
  s.shrink_to_fit();
}

void WipeString(crypto::SecretBytes& s) noexcept {
  WipeBuffer(s.data(), static_cast<int64_t>(s.size()));
  s.clear();
}

void XorBytes(const void* a, const void* b, int32_t size, void* dest) noexcept {
  const auto* pa = static_cast<const uint8_t*>(a);
  const auto* pb = static_cast<const uint8_t*>(b);
  auto* pd = static_cast<uint8_t*>(dest);
  for (int32_t i = 0; i < size; ++i) pd[i] = pa[i] ^ pb[i];
}

uint32_t ByteSwap32(uint32_t value) noexcept {
  return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

std::string ShortClassName(const char* className) {
  if (!className) return {};
  const std::string_view name(className);
  // Without an underscore the whole name comes back, and text after a second underscore is kept.
  const size_t underscore = name.find('_');
  return std::string(underscore == std::string_view::npos ? name : name.substr(underscore + 1));
}

int32_t CrypStreamBufferSize() noexcept {
  return gStreamBufferSize.load(std::memory_order_relaxed);
}

TCrypStreamBuffer::TCrypStreamBuffer(int64_t blockSize, int64_t start, int64_t end, ICrypProgress* progress)
    : LProgress(progress), FStart(start), FEnd(end) {
  if (blockSize < 1) blockSize = 1;
  int64_t size = CrypStreamBufferSize();
  // Rounds up to whole blocks: for a block size of 48, 8192 leaves a remainder of 32, so 16 is
  // added and the size becomes 8208.
  if (size % blockSize != 0) size += blockSize - size % blockSize;
  // A short range caps the size, even below one block; an empty or reversed range gives an empty
  // buffer.
  FBuffer.resize(static_cast<size_t>(std::clamp<int64_t>(size, 0, std::max<int64_t>(end - start, 0))));
}

TCrypStreamBuffer::~TCrypStreamBuffer() {
  WipeBuffer(FBuffer.data(), size());
  Report(FEnd);
}

void SetCrypStreamBufferSize(int32_t size) noexcept {
  gStreamBufferSize.store(size > 0 ? size : kDefaultStreamBufferSize, std::memory_order_relaxed);
}

}  // namespace dve

#include "engine/foundation/crypto/SecureMemory.h"

#include <strings.h>
#include <cstring>

namespace crypto {

void SecureZero(void* data, size_t size) noexcept {
  if (data && size > 0) explicit_bzero(data, size);
}

void SecretBytes::assign(const void* data, size_t size) {
  if (!data || size == 0) {
    clear();
    return;
  }
  // A fresh buffer: an overlapping source inside our own storage stays valid.
  std::vector<uint8_t, WipingAllocator<uint8_t>> fresh(size);
  std::memcpy(fresh.data(), data, size);
  FBytes.swap(fresh);
}

void SecretBytes::Fill(uint8_t value) noexcept {
  if (!FBytes.empty()) std::memset(FBytes.data(), value, FBytes.size());
}

void SecretBytes::clear() noexcept {
  std::vector<uint8_t, WipingAllocator<uint8_t>> released;
  released.swap(FBytes);
}

}  // namespace crypto

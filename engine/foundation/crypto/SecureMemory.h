// Wiping of secret memory, and SecretBytes, the one container in which the
// cryptography keeps keys, passwords and cipher state: whatever storage it
// gives back (on destruction, reallocation or assignment) is zeroed first,
// so that the copies C++ makes do not leave secrets behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace crypto {

// Zeroes size bytes in a way the compiler may not remove.
void SecureZero(void* data, size_t size) noexcept;

// An allocator that zeroes every block before it returns it to the heap.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT: rebinding

  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept {
    SecureZero(p, n * sizeof(T));
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

// A byte string for secrets. It never stores bytes inside the object itself
// (no short-string buffer), so every byte it held lives in storage that the
// wiping allocator zeroes when it is released.
class SecretBytes {
 public:
  SecretBytes() = default;
  SecretBytes(const void* data, size_t size) { assign(data, size); }
  explicit SecretBytes(std::string_view text) { assign(text.data(), text.size()); }
  explicit SecretBytes(size_t size, uint8_t fill = 0) : FBytes(size, fill) {}

  SecretBytes(const SecretBytes&) = default;
  SecretBytes& operator=(const SecretBytes&) = default;
  SecretBytes(SecretBytes&&) noexcept = default;
  SecretBytes& operator=(SecretBytes&&) noexcept = default;

  uint8_t* data() noexcept { return FBytes.data(); }
  const uint8_t* data() const noexcept { return FBytes.data(); }
  size_t size() const noexcept { return FBytes.size(); }
  bool empty() const noexcept { return FBytes.empty(); }
  uint8_t& operator[](size_t i) { return FBytes[i]; }
  uint8_t operator[](size_t i) const { return FBytes[i]; }
  std::string_view view() const noexcept { return {reinterpret_cast<const char*>(FBytes.data()), FBytes.size()}; }

  void assign(const void* data, size_t size);
  void resize(size_t size, uint8_t fill = 0) { FBytes.resize(size, fill); }
  // Overwrites every byte with `value`; the size stays.
  void Fill(uint8_t value) noexcept;
  // Releases the storage (zeroed on release) and leaves the string empty.
  void clear() noexcept;

  friend bool operator==(const SecretBytes& a, const SecretBytes& b) noexcept { return a.view() == b.view(); }

 private:
  std::vector<uint8_t, WipingAllocator<uint8_t>> FBytes;
};

}  // namespace crypto

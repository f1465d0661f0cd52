// Base pieces of the engine's cryptography library: its exception, the
// object base whose instances are wiped on release, the wiping and XOR
// routines, the progress callback and the stream buffer size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "engine/foundation/crypto/SecureMemory.h"
#include "platform/rtl/Exceptions.h"

namespace dve {

// Every error of the cryptography library.
class ECrypException : public platform::Exception {
 public:
  using Exception::Exception;
};

// Fills a buffer four times, with 55h, AAh, FFh and 0, in that order; the
// buffer ends zero-filled. Nothing happens for a size of 0 or less.
void WipeBuffer(void* buffer, int64_t size) noexcept;
// Wipes a byte string's storage (its whole capacity) and empties it.
void WipeString(std::string& s) noexcept;
void WipeString(crypto::SecretBytes& s) noexcept;

// dest[i] = a[i] xor b[i] for i below size; dest may be a or b.
void XorBytes(const void* a, const void* b, int32_t size, void* dest) noexcept;
uint32_t ByteSwap32(uint32_t value) noexcept;
// The class name after its first "_" ("TFormat_HEX" gives "HEX"); empty
// for no class.
std::string ShortClassName(const char* className);

// The base of the library's classes. Instance memory on the heap is zeroed
// before it goes back, whatever the class held.
class TCrypObject {
 public:
  TCrypObject() = default;
  virtual ~TCrypObject() = default;
  TCrypObject(const TCrypObject&) = delete;
  TCrypObject& operator=(const TCrypObject&) = delete;

  virtual const char* ClassName() const = 0;

  static void* operator new(size_t size) { return ::operator new(size); }
  static void operator delete(void* p, size_t size) noexcept {
    crypto::SecureZero(p, size);
    ::operator delete(p);
  }
};

// Optional progress reports of the stream and file operations.
class ICrypProgress {
 public:
  virtual void ReportProgress(int64_t min, int64_t max, int64_t pos) = 0;

 protected:
  ~ICrypProgress() = default;
};

// The library-wide buffer size of the stream operations (8192 bytes; a
// value of 0 or less sets it back to 8192).
int32_t CrypStreamBufferSize() noexcept;
void SetCrypStreamBufferSize(int32_t size) noexcept;
// The work buffer of a stream operation over the positions start .. end:
// the library-wide size rounded up to a multiple of blockSize, no larger
// than the range. When the operation ends, also by an exception, the buffer
// is wiped and the end of the range is reported.
class TCrypStreamBuffer {
 public:
  TCrypStreamBuffer(int64_t blockSize, int64_t start, int64_t end, ICrypProgress* progress);
  ~TCrypStreamBuffer();
  TCrypStreamBuffer(const TCrypStreamBuffer&) = delete;
  TCrypStreamBuffer& operator=(const TCrypStreamBuffer&) = delete;

  uint8_t* data() { return FBuffer.data(); }
  int64_t size() const { return static_cast<int64_t>(FBuffer.size()); }
  void Report(int64_t pos) {
    if (LProgress) LProgress->ReportProgress(FStart, FEnd, pos);
  }

 private:
  crypto::SecretBytes FBuffer;
  ICrypProgress* LProgress;
  int64_t FStart, FEnd;
};

}  // namespace dve

#include "engine/foundation/DVEChecksums.h"

#include <algorithm>

#include "engine/foundation/crypto/Crc32.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"

namespace dve {

uint32_t DVECalcCRC32(uint32_t crc, const void* data, int32_t size) {
  if (!data || size <= 0) return crc;
  return crypto::Crc32Update(crc, data, static_cast<size_t>(size));
}

uint32_t DVECalcAnsiStringCRC(std::string_view s, bool caseInsensitive) {
  if (s.empty()) return 0;
  if (!caseInsensitive) return DVECalcCRC32(0, s.data(), static_cast<int32_t>(s.size()));
  const std::string upper = platform::UpperCaseAnsi(s);
  return DVECalcCRC32(0, upper.data(), static_cast<int32_t>(s.size()));
}

uint32_t DVECalcWideStringCRC(std::u16string_view s, bool caseInsensitive) {
  if (s.empty()) return 0;
  // Checksums are over the UTF-16LE bytes, whatever the host's byte order;
  // they go through a buffer of a few characters at a time (names are
  // checked on every statement, and the sum runs on).
  constexpr size_t kChunk = 64;
  uint8_t bytes[kChunk * 2];
  uint32_t crc = 0;
  for (size_t start = 0; start < s.size(); start += kChunk) {
    const size_t n = std::min(kChunk, s.size() - start);
    for (size_t i = 0; i < n; ++i) {
      const char16_t c = s[start + i];
      platform::PutU16(bytes + 2 * i, caseInsensitive ? platform::UpperCaseWideChar(c) : c);
    }
    crc = DVECalcCRC32(crc, bytes, static_cast<int32_t>(n * 2));
  }
  return crc;
}

bool DVESameNameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (platform::UpperCaseWideChar(a[i]) != platform::UpperCaseWideChar(b[i])) return false;
  return true;
}

}  // namespace dve

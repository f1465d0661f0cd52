#include "engine/foundation/DVEChecksums.h"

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
  // Checksums are over the UTF-16LE bytes, whatever the host's byte order.
  std::string bytes(s.size() * 2, '\0');
  auto* out = reinterpret_cast<uint8_t*>(bytes.data());
  for (size_t i = 0; i < s.size(); ++i)
    platform::PutU16(out + 2 * i, caseInsensitive ? platform::UpperCaseWideChar(s[i]) : s[i]);
  return DVECalcCRC32(0, bytes.data(), static_cast<int32_t>(bytes.size()));
}

bool DVESameNameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (platform::UpperCaseWideChar(a[i]) != platform::UpperCaseWideChar(b[i])) return false;
  return true;
}

}  // namespace dve

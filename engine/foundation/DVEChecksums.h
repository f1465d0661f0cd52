// The engine's CRC-32 and the case-insensitive name checksums by which every
// schema object, parameter, type name and keyword is found. Stored on disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dve {

// Reflected polynomial EDB88320 with no inversion before or after: the
// caller's value is the starting register, so a checksum can be continued.
// Differs from the zip CRC-32, which inverts at both ends. A null data or a
// size of 0 or less returns crc unchanged.
uint32_t DVECalcCRC32(uint32_t crc, const void* data, int32_t size);

// 0 for the empty text. Case folding upper-cases each character one to one
// (Windows-1252 for ANSI texts); the byte count of the original is kept.
uint32_t DVECalcAnsiStringCRC(std::string_view s, bool caseInsensitive);
uint32_t DVECalcWideStringCRC(std::u16string_view s, bool caseInsensitive);

// Whether two names are one name: equal once upper-cased (the same folding
// as the checksums). Confirms a checksum match.
bool DVESameNameText(std::u16string_view a, std::u16string_view b);

// DVECalcWideStringCRC(s, false) at compile time, for the checksums of the
// fixed vocabularies; bitwise, as it runs only in constant evaluation.
constexpr uint32_t DVEConstNameCRC(std::u16string_view s) {
  uint32_t crc = 0;
  auto add = [&crc](uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  };
  for (char16_t c : s) {
    add(static_cast<uint8_t>(c & 0xFF));
    add(static_cast<uint8_t>(c >> 8));
  }
  return crc;
}

}  // namespace dve

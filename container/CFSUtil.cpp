#include "container/CFSUtil.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <numeric>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVECollation.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"

namespace cfs {
namespace {

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    t[i] = static_cast<uint16_t>(c);
  }
  return t;
}

constexpr std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();

// The order in which names compare: every Windows-1252 character gets a
// rank from the collation locale (ties broken by the byte value, so that the
// ranks are a permutation and the order is total), and every rank the rank
// of the character's upper-case form.
struct NameOrder {
  std::array<uint8_t, 256> rank{};
  std::array<uint8_t, 256> upperRank{};

  NameOrder() {
    std::array<int, 256> chars{};
    std::iota(chars.begin(), chars.end(), 0);
    std::array<std::string, 256> text;
    for (int c = 0; c < 256; ++c) text[c] = std::string(1, static_cast<char>(c));
    std::stable_sort(chars.begin(), chars.end(),
                     [&](int a, int b) { return dve::DVECompareAnsiText(text[a], text[b], false) < 0; });
    for (int r = 0; r < 256; ++r) rank[chars[r]] = static_cast<uint8_t>(r);
    for (int c = 0; c < 256; ++c) {
      const std::string up = platform::UpperCaseAnsi(text[c]);
      const auto u = up.size() == 1 ? static_cast<unsigned char>(up[0]) : static_cast<unsigned char>(c);
      upperRank[rank[c]] = rank[u];
    }
  }
};

const NameOrder& Order() {
  static const NameOrder order;
  return order;
}

// The reference value of the library check, computed bit by bit at compile
// time, independently of the run-time tables.
constexpr uint32_t BitwiseCrc32(uint32_t crc, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

constexpr char kCheckText[] = "picture container protection library";

}  // namespace

const uint8_t kSelfTestInput[32] = {0x30, 0x44, 0xED, 0x6E, 0x45, 0xA4, 0x96, 0xF5, 0xF6, 0x35, 0xA2,
                                    0xEB, 0x3D, 0x1A, 0x5D, 0xD6, 0xCB, 0x1D, 0x09, 0x82, 0x2D, 0xBD,
                                    0xF5, 0x60, 0xC2, 0xB8, 0x58, 0xA1, 0x91, 0xF9, 0x81, 0xB1};

int32_t CFSStrLen(const char* p) {
  return p ? static_cast<int32_t>(std::strlen(p)) : 0;
}

int32_t CFSStrIComp(const char* s1, const char* s2) {
  if (!s1) s1 = "";
  if (!s2) s2 = "";
  const NameOrder& order = Order();
  const auto* a = reinterpret_cast<const unsigned char*>(s1);
  const auto* b = reinterpret_cast<const unsigned char*>(s2);
  for (;; ++a, ++b) {
    int ra = order.rank[*a];
    int rb = order.rank[*b];
    if (ra != rb) {
      ra = order.upperRank[ra];
      rb = order.upperRank[rb];
      if (ra != rb) return ra - rb;
    }
    // Equal ranks mean equal characters, or case forms of one character.
    if (*a == 0 || *b == 0) return 0;
  }
}

uint16_t CRC16Update(uint16_t crc, const void* data, uint32_t size) {
  if (!data) return crc;
  const auto* p = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < size; ++i) crc = static_cast<uint16_t>(kCrc16Table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

uint32_t CRC32Update(uint32_t crc, const void* data, int32_t size) {
  return dve::DVECalcCRC32(crc, data, size);
}

uint32_t CalcCRC(const void* buffer, uint32_t size, uint8_t crcType) {
  switch (crcType) {
    case kCrcTypeWordXor: {
      const auto* p = static_cast<const uint8_t*>(buffer);
      uint32_t x = 0;
      for (uint32_t i = 0; p && i + 4 <= size; i += 4) x ^= platform::GetU32(p + i);
      return x;
    }
    case kCrcTypeCRC16:
      return CRC16Update(0, buffer, size);
    default:
      return 0;
  }
}

bool CheckCRC(const void* buffer, uint32_t size, uint8_t crcType, uint32_t crc) {
  if (crcType != kCrcTypeWordXor && crcType != kCrcTypeCRC16) return true;
  return CalcCRC(buffer, size, crcType) == crc;
}

void XorBytes(const void* a, const void* b, size_t size, void* dest) {
  const auto* pa = static_cast<const uint8_t*>(a);
  const auto* pb = static_cast<const uint8_t*>(b);
  auto* pd = static_cast<uint8_t*>(dest);
  for (size_t i = 0; i < size; ++i) pd[i] = static_cast<uint8_t>(pa[i] ^ pb[i]);
}

int32_t CompareBytes(const void* a, const void* b, size_t size) {
  const auto* pa = static_cast<const uint8_t*>(a);
  const auto* pb = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < size; ++i)
    if (pa[i] != pb[i]) return int32_t(pa[i]) - int32_t(pb[i]);
  return 0;
}

int32_t ScrambleBytes(int32_t seed, void* buffer, int32_t size) {
  uint32_t v = static_cast<uint32_t>(seed);
  if (!buffer || size <= 0) return seed;
  auto* p = static_cast<uint8_t*>(buffer);
  for (int32_t i = 0; i < size; ++i) {
    v = (v ^ p[i]) * 134775813u + 1u;
    p[i] = static_cast<uint8_t>(v >> 24);
  }
  return static_cast<int32_t>(v);
}

int32_t TimeSeed() {
  using namespace std::chrono;
  const auto now = system_clock::now().time_since_epoch();
  const auto msOfDay = static_cast<uint32_t>(duration_cast<milliseconds>(now).count() % 86400000);
  const auto counter = static_cast<uint64_t>(steady_clock::now().time_since_epoch().count());
  return static_cast<int32_t>(msOfDay ^ static_cast<uint32_t>(counter) ^ static_cast<uint32_t>(counter >> 32));
}

std::string BreakLines(std::string_view text, int32_t width) {
  if (width <= 0 || static_cast<size_t>(width) >= text.size()) return std::string(text);
  std::string out;
  out.reserve(text.size() + 2 * (text.size() / width));
  for (size_t i = 0; i < text.size(); i += width) {
    const size_t n = std::min(text.size() - i, static_cast<size_t>(width));
    out.append(text.substr(i, n));
    if (n == static_cast<size_t>(width)) out.append("\r\n");
  }
  return out;
}

std::string RemoveLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') out.push_back(c);
  return out;
}

bool LibraryCheckPassed() {
  // The check covers both CRC tables: the CRC-16 table by its bytes, the
  // CRC-32 table by running it over them against a bitwise reference.
  static const bool passed = [] {
    uint8_t tableBytes[512];
    for (int i = 0; i < 256; ++i) {
      tableBytes[2 * i] = static_cast<uint8_t>(kCrc16Table[i]);
      tableBytes[2 * i + 1] = static_cast<uint8_t>(kCrc16Table[i] >> 8);
    }
    constexpr std::array<uint16_t, 256> fresh = MakeCrc16Table();
    if (std::memcmp(kCrc16Table.data(), fresh.data(), sizeof(fresh)) != 0) return false;
    constexpr uint32_t kStart = 0x5A17C0DEu;
    uint32_t crc = CRC32Update(kStart, tableBytes, sizeof(tableBytes));
    crc = CRC32Update(crc, kCheckText, sizeof(kCheckText) - 1);
    crc = CRC32Update(crc, kSelfTestInput, sizeof(kSelfTestInput));
    uint32_t ref = BitwiseCrc32(kStart, tableBytes, sizeof(tableBytes));
    ref = BitwiseCrc32(ref, reinterpret_cast<const uint8_t*>(kCheckText), sizeof(kCheckText) - 1);
    ref = BitwiseCrc32(ref, kSelfTestInput, sizeof(kSelfTestInput));
    return crc == ref;
  }();
  return passed;
}

}  // namespace cfs

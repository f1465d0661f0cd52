#include "engine/foundation/DVECrypFmt.h"

#include "platform/rtl/Format.h"

namespace dve {
namespace {

constexpr std::string_view kHexTable = "0123456789ABCDEFX$ abcdefhHx()[]{},;:-_/\\*+\"'\t\n\r";
constexpr std::string_view kMime64Table =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= $()[]{},;:-_\\*\"'\t\n\r";

const uint8_t* Bytes(const void* p) {
  return static_cast<const uint8_t*>(p);
}

size_t SizeOf(int32_t size) {
  return size > 0 ? static_cast<size_t>(size) : 0;
}

// Position of c among the first `count` characters of table, or -1.
int FindIn(std::string_view table, size_t count, char c) {
  const size_t at = table.substr(0, count).find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

bool AllInTable(std::string_view table, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (table.find(static_cast<char>(data[i])) == std::string_view::npos) return false;
  return true;
}

}  // namespace

std::string TCrypFormat::Encode(std::string_view value) const {
  return FormatEncode(Bytes(value.data()), value.size());
}
std::string TCrypFormat::Encode(const void* data, int32_t size) const {
  return FormatEncode(Bytes(data), data ? SizeOf(size) : 0);
}
std::string TCrypFormat::Decode(std::string_view value) const {
  return FormatDecode(Bytes(value.data()), value.size());
}
std::string TCrypFormat::Decode(const void* data, int32_t size) const {
  return FormatDecode(Bytes(data), data ? SizeOf(size) : 0);
}
bool TCrypFormat::IsValid(std::string_view value) const {
  return FormatIsValid(Bytes(value.data()), value.size());
}
bool TCrypFormat::IsValid(const void* data, int32_t size) const {
  return FormatIsValid(Bytes(data), data ? SizeOf(size) : 0);
}

std::string TCrypFormat::FormatEncode(const uint8_t*, size_t) const {
  return {};
}
std::string TCrypFormat::FormatDecode(const uint8_t*, size_t) const {
  return {};
}
bool TCrypFormat::FormatIsValid(const uint8_t*, size_t) const {
  return false;
}

const TCrypFormat& CrypFormatOrCopy(const TCrypFormat* format) {
  return format ? *format : TFormat_Copy::Instance();
}

const TFormat_Copy& TFormat_Copy::Instance() {
  static const TFormat_Copy instance;
  return instance;
}
std::string TFormat_Copy::FormatEncode(const uint8_t* data, size_t size) const {
  return size ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}
std::string TFormat_Copy::FormatDecode(const uint8_t* data, size_t size) const {
  return FormatEncode(data, size);
}
bool TFormat_Copy::FormatIsValid(const uint8_t*, size_t) const {
  return true;
}

const TFormat_HEX& TFormat_HEX::Instance() {
  static const TFormat_HEX instance;
  return instance;
}

std::string_view TFormat_HEX::CharTable() const {
  return kHexTable;
}

std::string TFormat_HEX::FormatEncode(const uint8_t* data, size_t size) const {
  const std::string_view digits = CharTable();
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

std::string TFormat_HEX::FormatDecode(const uint8_t* data, size_t size) const {
  const std::string_view table = TFormat_HEX::CharTable();
  std::string out;
  out.reserve(size / 2);
  bool prefixSeen = false, highPending = false;
  int high = 0;
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    int v = FindIn(table, 18, c);
    if (v < 0 && c >= 'a' && c <= 'z') v = FindIn(table, 16, static_cast<char>(c - 'a' + 'A'));
    if (v < 0) {
      throw ECrypException(platform::Format(u"Input is not an valid %s format.", {ShortClassName(ClassName())}));
    }
    if (v >= 16) {
      if (!prefixSeen) {
        prefixSeen = true;
        out.clear();
        highPending = false;
      }
      continue;
    }
    if (highPending) {
      out.push_back(static_cast<char>(high << 4 | v));
      highPending = false;
    } else {
      high = v;
      highPending = true;
    }
  }
  return out;
}

bool TFormat_HEX::FormatIsValid(const uint8_t* data, size_t size) const {
  return AllInTable(CharTable(), data, size);
}

const TFormat_MIME64& TFormat_MIME64::Instance() {
  static const TFormat_MIME64 instance;
  return instance;
}

std::string_view TFormat_MIME64::CharTable() const {
  return kMime64Table;
}

std::string TFormat_MIME64::FormatEncode(const uint8_t* data, size_t size) const {
  const std::string_view alphabet = kMime64Table;
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(alphabet[(v >> s) & 63]);
  }
  if (size - i == 1) {
    const uint32_t v = uint32_t{data[i]} << 16;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out += "==";
  } else if (size - i == 2) {
    const uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

std::string TFormat_MIME64::FormatDecode(const uint8_t* data, size_t size) const {
  std::string out;
  out.reserve(size / 4 * 3 + 2);
  uint32_t group = 0;
  int count = 0;
  for (size_t i = 0; i < size; ++i) {
    const int v = FindIn(kMime64Table, 65, static_cast<char>(data[i]));
    if (v < 0) continue;
    if (v == 64) break;  // the first "=" ends the input
    group = group << 6 | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<char>(group >> 16));
      out.push_back(static_cast<char>(group >> 8));
      out.push_back(static_cast<char>(group));
      group = 0;
      count = 0;
    }
  }
  if (count == 2) {
    out.push_back(static_cast<char>(group >> 4));
  } else if (count == 3) {
    out.push_back(static_cast<char>(group >> 10));
    out.push_back(static_cast<char>(group >> 2));
  }
  return out;
}

}  // namespace dve

/*
 * Reads input files up to a bound, looks up English texts and prints escaped fields. The catalogue
 * is parsed once, at the first lookup, and later lookups share that map.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <variant>

#include "data/PoFile.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvfiles/Dvfiles.h"

namespace dvfiles {

std::optional<std::string> ReadUpTo(const std::string& path, size_t limit) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) || error) return std::nullopt;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // With limit 10, a 50-byte file gives 11 bytes and a 4-byte file gives 4.
  std::string bytes(static_cast<size_t>(std::min<uintmax_t>(size, uintmax_t{limit} + 1)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Drops the zero filling if fewer bytes arrived than the size promised.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

std::u16string EnglishText(std::string_view key) {
  static const std::map<std::string, std::string, std::less<>> texts = [] {
    std::map<std::string, std::string, std::less<>> out;
    auto parsed = dovra::texts::ParsePo(EnglishCatalogue());
    // A catalogue that fails to parse leaves the map empty, so every lookup throws. For a repeated
    // context the first entry wins.
    if (auto* file = std::get_if<dovra::texts::PoFile>(&parsed))
      for (const auto& e : file->entries)
        if (e.context) out.emplace(*e.context, e.str.empty() ? e.id : e.str);
    return out;
  }();
  const auto it = texts.find(key);
  if (it == texts.end()) throw std::logic_error("the English text " + std::string(key) + " is missing");
  return platform::Utf8ToUtf16(it->second);
}

std::string Escaped(std::u16string_view value) {
  std::string out;
  // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so none matches a case below.
  for (const char c : platform::Utf16ToUtf8(value)) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void PrintField(Context& context, std::string_view key, std::u16string_view value) {
  // The key is not escaped: it must hold no tab or line break.
  context.Print(std::string(key) + "\t" + Escaped(value));
}

}  // namespace dvfiles

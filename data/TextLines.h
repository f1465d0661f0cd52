// The text sources as files: a whole file's bytes, and its lines numbered
// from 1, for the readers that name a fault by its line.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace dovra::texts {

// Calls visit(number, line) for each line ("\n" ends a line; a last line
// without one counts); stops early when visit returns false.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  int number = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (!visit(++number, text.substr(at, end - at))) return;
    at = end + 1;
  }
}

// A whole file's bytes; nullopt when it cannot be read.
inline std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

}  // namespace dovra::texts

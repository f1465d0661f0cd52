// The lines of a text file, numbered from 1, for the readers of the text
// sources that name a fault by its line.
#pragma once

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

}  // namespace dovra::texts

// The list files of data/schema (tables.txt, components.tsv): lines of
// fields, "#" starting a comment line; empty lines are passed over and a
// line's closing carriage return is not part of it.
#pragma once

#include <sstream>
#include <string>

namespace dovra {

// Calls line(text, number) for each line of the list that is neither empty
// nor a comment, numbered from 1 as the file counts them.
template <class Line>
void ForEachListLine(const std::string& text, Line&& line) {
  std::istringstream in(text);
  int number = 0;
  for (std::string l; std::getline(in, l);) {
    ++number;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.empty() || l[0] == '#') continue;
    line(l, number);
  }
}

}  // namespace dovra

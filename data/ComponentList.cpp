/*
 * Turns the tab-separated component list into checked entries. Reading a path loads the bytes
 * whole and hands them to the parser, which splits a line into fields, fills an entry, unescapes
 * its SQL and tests it before adding it. The first bad line throws, so a caller gets the complete
 * list or nothing.
 */
#include "data/ComponentList.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "data/ListFile.h"

namespace dovra {
namespace {

// Empty text gives no parts, so an empty params or columns field becomes an empty list. Otherwise
// empty parts are kept: "a", tab, tab, "b" gives three, which keeps the later fields in place.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + separator.size();
  }
}

// "\n" and "\\" of the sql field; any other escape is a fault of the line.
bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // Steps onto the escaped character, so an escaped backslash followed by "n" gives a backslash
    // and the letter n, not a line break.
    if (++i == text.size()) return false;
    if (text[i] == 'n') {
      out += '\n';
    } else if (text[i] == '\\') {
      out += '\\';
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<TComponentEntry> ParseComponentList(const std::string& text, const std::string& shownName) {
  std::vector<TComponentEntry> entries;
  ForEachListLine(text, [&](const std::string& line, int lineNo) {
    const auto fail = [&](const std::string& why) {
      throw std::runtime_error(shownName + ":" + std::to_string(lineNo) + ": " + why);
    };
    const std::vector<std::string> f = Split(line, "\t");
    if (f.size() != 10) fail("expected 10 tab-separated fields, found " + std::to_string(f.size()));
    TComponentEntry e;
    e.Line = lineNo;
    e.Use = f[0];
    e.Module = f[1];
    e.Component = f[2];
    e.Database = f[3];
    e.Table = f[4];
    e.Filter = f[5];
    e.Index = f[6];
    for (const std::string& p : Split(f[7], ", ")) {
      // Only the first "=" divides: "a=b=c" gives the name "a" and the value "b=c". The value may
      // be empty, the name may not.
      const size_t eq = p.find('=');
      if (eq == std::string::npos || eq == 0) fail("parameter \"" + p + "\" is not name=value");
      e.Params.emplace_back(p.substr(0, eq), p.substr(eq + 1));
    }
    e.Columns = Split(f[8], ", ");
    if (!Unescape(f[9], e.Sql)) fail("the SQL holds a backslash that is neither \\n nor \\\\");
    if (e.Use != "open" && e.Use != "run" && e.Use != "other") fail("use \"" + e.Use + "\" is not open, run or other");
    if (e.Component.empty() || e.Database.empty()) fail("no component or database");
    // The two are equal when both are empty or both filled; refusing that is what lets IsQuery
    // look at Table alone.
    if (e.Table.empty() == e.Sql.empty()) fail("an entry names a table or gives SQL, not both or neither");
    entries.push_back(std::move(e));
  });
  return entries;
}

std::vector<TComponentEntry> ReadComponentList(const std::string& path, const std::string& shownName) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(shownName + ": cannot be read");
  std::stringstream text;
  text << file.rdbuf();
  return ParseComponentList(text.str(), shownName);
}

}  // namespace dovra

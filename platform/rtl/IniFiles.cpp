/*
 * Reads INI text once into a list of sections and answers lookups from it. Both ways of building a
 * TIniFile split the text into lines with TStringList and pass them to Parse, which drops repeats,
 * so the stored names are unique. Lookups go through Find and compare with SameText, as Parse
 * does.
 */
#include "platform/rtl/IniFiles.h"

#include "platform/os/Files.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace platform {
namespace {

// The result points into the caller's text, so that text must outlive it.
std::u16string_view TrimBlanks(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperCaseWideChar(a[i]) != UpperCaseWideChar(b[i])) return false;
  }
  return true;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {
  if (!FileExists(FFileName)) return;
  TStringList lines;
  lines.LoadFromFile(FFileName);
  Parse(lines.Lines());
}

// Uses the private default constructor, so FileName() is empty.
TIniFile TIniFile::FromText(std::u16string_view text) {
  TStringList lines;
  lines.SetText(text);
  TIniFile ini;
  ini.Parse(lines.Lines());
  return ini;
}

void TIniFile::Parse(const std::vector<std::u16string>& lines) {
  // Index of the section being read; entries of a repeated section are
  // ignored, as the first one wins.
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t current = kNone;
  for (const std::u16string& raw : lines) {
    const std::u16string_view line = TrimBlanks(raw);
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      const size_t close = line.find(u']');
      // A header without "]" is skipped and the section before it stays current.
      if (close == std::u16string_view::npos) continue;
      const std::u16string_view name = TrimBlanks(line.substr(1, close - 1));
      bool repeated = false;
      for (const Section& s : FSections) repeated = repeated || SameText(s.name, name);
      // Reset first, so entries under a repeated header are dropped instead of joining the
      // previous section.
      current = kNone;
      if (!repeated) {
        FSections.push_back(Section{std::u16string(name), {}});
        // An index stays right when FSections grows and moves its elements; a pointer would not.
        current = FSections.size() - 1;
      }
      continue;
    }
    const size_t eq = line.find(u'=');
    if (current == kNone || eq == std::u16string_view::npos) continue;
    // The first "=" divides the line, so a value may contain more: "a=b=c" gives key "a" and value
    // "b=c".
    const std::u16string_view key = TrimBlanks(line.substr(0, eq));
    std::u16string_view value = TrimBlanks(line.substr(eq + 1));
    // Two characters are needed, or a lone quote would match itself. Blanks inside the quotes
    // survive, as trimming came earlier.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    bool known = false;
    std::vector<Entry>& entries = FSections[current].entries;
    for (const Entry& e : entries) known = known || SameText(e.key, key);
    if (!known) entries.push_back(Entry{std::u16string(key), std::u16string(value)});
  }
}

const TIniFile::Section* TIniFile::Find(std::u16string_view section) const {
  for (const Section& s : FSections) {
    if (SameText(s.name, TrimBlanks(section))) return &s;
  }
  return nullptr;
}

std::u16string TIniFile::ReadString(std::u16string_view section, std::u16string_view key,
                                    std::u16string_view def) const {
  if (const Section* s = Find(section)) {
    for (const Entry& e : s->entries) {
      // A key with an empty value returns that empty text; the default is for a missing key or
      // section.
      if (SameText(e.key, TrimBlanks(key))) return e.value;
    }
  }
  return std::u16string(def);
}

void TIniFile::ReadSectionValues(std::u16string_view section, TStrings& strings) const {
  TStringsUpdate update(strings);
  // Cleared before the lookup, so an unknown section leaves the list empty.
  strings.Clear();
  if (const Section* s = Find(section)) {
    for (const Entry& e : s->entries) strings.Add(e.key + u"=" + e.value);
  }
}

}  // namespace platform

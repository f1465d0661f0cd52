// INI files read as the system's profile calls read them: sections and keys
// compared without regard to case, blanks around keys and values dropped,
// one pair of enclosing quotes removed, the first of repeated sections and
// keys winning. The file is read once, in any encoding the text loader
// knows (UTF-16 with its mark included); text outside a section is ignored,
// so a file that is no INI text (a web server's error page) has no keys.
#pragma once

#include <string>
#include <vector>

namespace platform {

class TStrings;

class TIniFile {
 public:
  // A file that does not exist reads as empty, as the profile calls do.
  explicit TIniFile(std::string fileName);
  // The same over a text held in memory (a download), with no file name.
  static TIniFile FromText(std::u16string_view text);

  const std::string& FileName() const { return FFileName; }
  std::u16string ReadString(std::u16string_view section, std::u16string_view key, std::u16string_view def) const;
  // Replaces the lines by the section's entries as "key=value", in file
  // order, one per key.
  void ReadSectionValues(std::u16string_view section, TStrings& strings) const;

 private:
  struct Entry {
    std::u16string key;
    std::u16string value;
  };
  struct Section {
    std::u16string name;
    std::vector<Entry> entries;
  };
  TIniFile() = default;
  void Parse(const std::vector<std::u16string>& lines);
  const Section* Find(std::u16string_view section) const;

  std::string FFileName;
  std::vector<Section> FSections;
};

}  // namespace platform

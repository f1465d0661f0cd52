// The APE tag (1.0 and 2.0) at a file's end, before an ID3v1 tag when there
// is one: its items as name and value pairs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dovra::mediatags {

struct RField {
  std::u16string Name;
  std::u16string Value;
};

class TAPETag {
 public:
  TAPETag() { ResetData(); }

  void ResetData();
  // The result of reading the footer: false for a file that cannot be read
  // or holds 32 bytes or fewer; true also when it has no APE tag.
  bool ReadFromFile(const std::string& path);

  // Replace the file's APE tag by these items (a 2.0 tag with header), or
  // remove it; an ID3v1 tag after it stays. The file is replaced whole or
  // left as it was.
  bool WriteTagInFile(const std::string& path);
  bool RemoveTagFromFile(const std::string& path);

  const std::vector<RField>& Fields() const { return FFields; }
  bool Exists() const { return FExists; }
  int32_t Version() const { return FVersion; }
  // The items and the footer, without a header.
  int32_t Size() const { return FSize; }

  // Each does nothing for a position that is not an item's.
  void InsertField(int32_t pos, const std::u16string& name, const std::u16string& value);
  void RemoveField(int32_t pos);
  void SwapFields(int32_t pos1, int32_t pos2);
  void AppendField(const std::u16string& name, const std::u16string& value);
  // The first item's value whose name is the same, letter case aside.
  std::u16string SeekField(const std::u16string& name) const;

 private:
  bool IsItem(int32_t pos) const { return pos >= 0 && static_cast<size_t>(pos) < FFields.size(); }

  std::vector<RField> FFields;
  bool FExists = false;
  int32_t FVersion = 0;
  int32_t FSize = 0;
};

}  // namespace dovra::mediatags

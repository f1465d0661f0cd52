// Text written into a field as Windows-1252 bytes, for the writers that hold
// the bytes already (a record copy, an INSERT value): the field's text
// setter would make them characters and the same bytes again.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform {
class TField;
}

namespace dve {

// A plain text field (ftString, ftFixedChar or ftGuid), whose text is one
// Windows-1252 byte per character in its buffer.
bool DVEIsPlainTextField(const platform::TField& field);

// Writes text into a plain text field as its text setter writes the same
// characters: each byte is one character there and back, cut to the field's
// width. False, writing nothing, for any other kind of field.
bool DVEWriteAnsiText(platform::TField& field, std::string_view text);

// A zeroed buffer of size bytes for one field value: on the stack for the
// widths of most text columns (a record copy makes one per text field and
// row), else on the heap.
class TDVETextBuffer {
 public:
  explicit TDVETextBuffer(size_t size) : FSize(size) {
    if (size > sizeof FStack) {
      FHeap.assign(size, 0);
    } else {
      std::memset(FStack, 0, size);
    }
  }
  TDVETextBuffer(const TDVETextBuffer&) = delete;
  TDVETextBuffer& operator=(const TDVETextBuffer&) = delete;

  char* Data() { return FHeap.empty() ? FStack : FHeap.data(); }
  size_t Size() const { return FSize; }

 private:
  size_t FSize;
  char FStack[512];
  std::vector<char> FHeap;
};

}  // namespace dve

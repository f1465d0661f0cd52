// The one way the tag and audio readers touch a file: opened for reading
// (others may read it too), read at 64-bit positions, every read bounded by
// the bytes the file holds, so that no size, count or offset taken from the
// file can make a reader allocate, seek or loop past them. And the text
// forms the tags store: Windows-1252 bytes, UTF-16 in both orders, UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/Files.h"

namespace dovra::mediatags {

class TMediaFile {
 public:
  explicit TMediaFile(const std::string& path);
  ~TMediaFile();
  TMediaFile(const TMediaFile&) = delete;
  TMediaFile& operator=(const TMediaFile&) = delete;

  bool IsOpen() const { return FHandle != platform::kInvalidFileHandle; }
  int64_t Size() const { return FSize; }
  // Bytes from pos to the end of the file, 0 outside it.
  int64_t Remaining(int64_t pos) const { return pos < 0 || pos >= FSize ? 0 : FSize - pos; }
  // Set once any read met an error of the system (not the end of the file).
  bool Failed() const { return FFailed; }

  // Reads count bytes at pos into buffer; what lies past the end of the
  // file (or before its start) reads as zero bytes. The bytes that came
  // from the file, or -1 on an error.
  int64_t ReadAt(int64_t pos, void* buffer, size_t count);
  // Up to count bytes at pos, never more than the file holds there.
  std::vector<uint8_t> Bytes(int64_t pos, int64_t count);

 private:
  platform::TFileHandle FHandle = platform::kInvalidFileHandle;
  int64_t FSize = 0;
  bool FFailed = false;
};

// The work a reader did, counted per thread: every read and every step of a
// walk over a file's structures. The hostile-input tests hold each read to
// a bound of the file's size.
uint64_t ReadSteps();
void ResetReadSteps();
void CountStep();

// Windows-1252 bytes as text.
std::u16string AnsiText(const uint8_t* bytes, size_t count);
// The same up to the first zero byte.
std::u16string AnsiTextToZero(const uint8_t* bytes, size_t count);
// UTF-16 of the given order up to the first zero unit; an odd last byte is
// dropped.
std::u16string Utf16Text(const uint8_t* bytes, size_t count, bool bigEndian);
// UTF-8 up to the first zero byte; a sequence the cut left unfinished or
// any other fault becomes U+FFFD.
std::u16string Utf8Text(const uint8_t* bytes, size_t count);

// Characters of code 32 and below removed at both ends, or at the end.
std::u16string Trimmed(std::u16string_view text);
std::u16string TrimmedRight(std::u16string_view text);
// Control characters inside a text become blanks.
std::u16string ControlsAsBlanks(std::u16string_view text);
// A whole text of decimal digits (an optional sign first) as a number.
bool DecimalNumber(std::u16string_view text, int64_t& value);
// A number rounded to the nearest integer, a half to the even neighbour.
double RoundHalfEven(double value);

}  // namespace dovra::mediatags

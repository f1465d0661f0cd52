/*
 * Wraps one file handle so that each read is cut to the file's bounds and whatever lies outside
 * them comes back as zeros. ReadAt does this work, and Bytes builds on it for callers who want a
 * vector of just the bytes present. The size is taken once on opening, so the bounds don't follow
 * a file that grows later. The free functions beside the class decode and tidy tag texts and keep
 * no state, apart from a step counter held per thread.
 */
#include "app/mediatags/MediaFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/rtl/Encoding.h"

namespace dovra::mediatags {

namespace {
thread_local uint64_t GReadSteps = 0;
}  // namespace

uint64_t ReadSteps() {
  return GReadSteps;
}
void ResetReadSteps() {
  GReadSteps = 0;
}
void CountStep() {
  ++GReadSteps;
}

// Failure raises no error here; callers have to ask IsOpen.
TMediaFile::TMediaFile(const std::string& path) {
  FHandle = platform::FileOpenExisting(path, false, platform::TFileShare::ReadWrite);
  if (FHandle == platform::kInvalidFileHandle) return;
  FSize = platform::FileGetSize(FHandle);
  // Without a size no read could be bounded, so the file counts as not opened. Resetting the
  // handle keeps the destructor from closing it twice.
  if (FSize < 0) {
    platform::FileClose(FHandle);
    FHandle = platform::kInvalidFileHandle;
    FSize = 0;
  }
}

TMediaFile::~TMediaFile() {
  if (IsOpen()) platform::FileClose(FHandle);
}

int64_t TMediaFile::ReadAt(int64_t pos, void* buffer, size_t count) {
  CountStep();
  auto* out = static_cast<uint8_t*>(buffer);
  // Cleared before any early return, so the buffer is defined even when the file isn't open.
  std::memset(out, 0, count);
  if (!IsOpen()) {
    FFailed = true;
    return -1;
  }
  if (count == 0) return 0;
  // Only the part of [pos, pos + count) inside the file is asked for.
  int64_t first = pos;
  size_t skip = 0;
  if (first < 0) {
    // Tests whether the range ends at or before the file's start. Adding 1 before negating avoids
    // overflow for the lowest 64-bit value. With pos -10 and count 16, ten bytes stay zero and the
    // file's first six go to out + 10.
    if (static_cast<uint64_t>(-(first + 1)) + 1 >= count) return 0;
    skip = static_cast<size_t>(-first);
    first = 0;
  }
  const int64_t available = Remaining(first);
  const int64_t wanted = std::min<int64_t>(available, static_cast<int64_t>(count - skip));
  if (wanted <= 0) return 0;
  const int64_t got = platform::FileReadAt(FHandle, first, out + skip, wanted);
  if (got < 0) {
    FFailed = true;
    // A failed read may have written part of the buffer, so it is cleared again.
    std::memset(out, 0, count);
    return -1;
  }
  return got;
}

std::vector<uint8_t> TMediaFile::Bytes(int64_t pos, int64_t count) {
  // The cut to Remaining comes before the allocation, so a huge count taken from a file can't
  // claim memory. A read that yields less than n gives an empty vector, not a partial one.
  const int64_t n = std::max<int64_t>(0, std::min(count, Remaining(pos)));
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  if (n > 0 && ReadAt(pos, bytes.data(), bytes.size()) != n) bytes.clear();
  return bytes;
}

std::u16string AnsiText(const uint8_t* bytes, size_t count) {
  return platform::AnsiToWide(std::string_view(reinterpret_cast<const char*>(bytes), count));
}

std::u16string AnsiTextToZero(const uint8_t* bytes, size_t count) {
  const auto* end = std::find(bytes, bytes + count, uint8_t{0});
  return AnsiText(bytes, static_cast<size_t>(end - bytes));
}

std::u16string Utf16Text(const uint8_t* bytes, size_t count, bool bigEndian) {
  std::u16string text;
  text.reserve(count / 2);
  for (size_t i = 0; i + 1 < count; i += 2) {
    const auto unit =
        static_cast<char16_t>(bigEndian ? (bytes[i] << 8) | bytes[i + 1] : (bytes[i + 1] << 8) | bytes[i]);
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

std::u16string Utf8Text(const uint8_t* bytes, size_t count) {
  const auto* end = std::find(bytes, bytes + count, uint8_t{0});
  return platform::Utf8ToUtf16(
      std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(end - bytes)));
}

std::u16string Trimmed(std::u16string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && text[first] <= 32) ++first;
  while (last > first && text[last - 1] <= 32) --last;
  return std::u16string(text.substr(first, last - first));
}

std::u16string TrimmedRight(std::u16string_view text) {
  size_t last = text.size();
  while (last > 0 && text[last - 1] <= 32) --last;
  return std::u16string(text.substr(0, last));
}

std::u16string ControlsAsBlanks(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    // Each control character is replaced one for one, so the text keeps its length.
    if (c < 32 || c == 127 || (c >= 0x80 && c < 0xA0)) c = u' ';
  }
  return out;
}

// The value is written only on success. An empty text, a lone sign or any other character, blanks
// included, gives false.
bool DecimalNumber(std::u16string_view text, int64_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  if (i == text.size()) return false;
  uint64_t n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    // Checked before multiplying, with room for a last digit of 9, so n stays within the signed
    // range. The largest number accepted is 9223372036854775799.
    if (n > (uint64_t{INT64_MAX} - 9) / 10) return false;
    n = n * 10 + static_cast<uint64_t>(text[i] - u'0');
  }
  value = negative ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
  return true;
}

double RoundHalfEven(double value) {
  // nearbyint follows the rounding mode, which nothing here changes from
  // the nearest, ties to even.
  return std::nearbyint(value);
}

}  // namespace dovra::mediatags

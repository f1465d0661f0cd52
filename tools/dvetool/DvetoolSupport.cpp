/*
 * Converts command-line words into passwords, bytes and numbers, and bytes back into hexadecimal
 * text. The parsers take a word whole or raise a usage error, with what naming the argument at
 * fault. ParseHex relies on HexValue for each digit, and both ToHex variants share one routine
 * that differs only in its digit table.
 */
#include <limits>

#include "platform/rtl/Encoding.h"
#include "tools/dvetool/Dvetool.h"

namespace dvetool {
namespace {

int HexValue(char c) {
  // The three ranges do not overlap, and -1 marks any other character, which ParseHex tests for.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string ToHex(const std::string& bytes, const char* digits) {
  std::string out;
  out.reserve(bytes.size() * 2);
  // Read as unsigned so that the shift gives an index from 0 to 15. Byte 0xE9 gives 14 and 9,
  // hence "e9"; as a negative char it would index before the table.
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace

std::optional<std::string> AnsiPasswordOption(const Context& c) {
  const std::string* password = c.Option("password");
  if (password == nullptr) return std::nullopt;
  const auto wide = platform::Utf8ToUtf16Strict(*password);
  // If the first conversion fails the second is not tried, and both failures end in the one error
  // below.
  const auto ansi = wide ? platform::WideToAnsiStrict(*wide) : std::nullopt;
  if (!ansi) throw UsageError("PASSWORD is not Windows-1252 text in UTF-8");
  return ansi;
}

std::string ParseHex(const std::string& text, const char* what) {
  // An even length also keeps text[i + 1] inside the text in the loop below. An empty text passes
  // and gives an empty result.
  if (text.size() % 2 != 0) throw UsageError(std::string(what) + ": odd number of hexadecimal digits");
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexValue(text[i]);
    const int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) throw UsageError(std::string(what) + ": not hexadecimal");
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

long long ParseDecimal(const std::string& text, const char* what, long long min, long long max) {
  // The limit of 19 characters includes the sign, so a negative number can have at most 18 digits.
  if (text.empty() || text.size() > 19) throw UsageError(std::string(what) + ": not a decimal number");
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-') {
    negative = true;
    i = 1;
    if (text.size() == 1) throw UsageError(std::string(what) + ": not a decimal number");
  }
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') throw UsageError(std::string(what) + ": not a decimal number");
    // Nineteen digits may exceed the widest value.
    const int digit = text[i] - '0';
    // Tested before multiplying, because signed overflow is undefined. With v at
    // 922337203685477580 a next digit 7 just fits, giving 9223372036854775807, while 8 lowers the
    // limit to 922337203685477579 and is refused.
    if (v > (std::numeric_limits<long long>::max() - digit) / 10)
      throw UsageError(std::string(what) + ": out of range");
    v = v * 10 + digit;
  }
  // v is never negative here, so negating it cannot overflow. With min 0, "-0" is accepted as 0
  // and "-5" is out of range.
  if (negative) v = -v;
  if (v < min || v > max) throw UsageError(std::string(what) + ": out of range");
  return v;
}

std::string ToHexLower(const std::string& bytes) {
  return ToHex(bytes, "0123456789abcdef");
}
std::string ToHexUpper(const std::string& bytes) {
  return ToHex(bytes, "0123456789ABCDEF");
}

}  // namespace dvetool

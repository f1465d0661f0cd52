#include "platform/rtl/Encoding.h"

#include <unicode/uchar.h>

#include <array>
#include "platform/rtl/ByteOrder.h"

namespace platform {
namespace {

// Windows-1252 bytes 80..9F; the undefined ones keep their C1 value.
constexpr std::array<char16_t, 32> kCp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Decodes one code point at text[i]; false on a malformed sequence, with i
// moved past the offending byte.
bool DecodeUtf8(std::string_view text, size_t& i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  }
  int len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return false;
  }
  if (i + len > text.size()) {
    ++i;
    return false;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

std::optional<std::u16string> Utf8ToUtf16Impl(std::string_view text, bool strict) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    if (!DecodeUtf8(text, i, cp)) {
      if (strict) return std::nullopt;
      cp = 0xFFFD;
    }
    AppendUtf16(out, cp);
  }
  return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  return *Utf8ToUtf16Impl(text, false);
}

std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view text) {
  return Utf8ToUtf16Impl(text, true);
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

char16_t AnsiByteToWideChar(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F) return kCp1252High[b - 0x80];
  return b;
}

int WideCharToAnsiByte(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (size_t k = 0; k < kCp1252High.size(); ++k) {
    if (kCp1252High[k] == c) return static_cast<int>(0x80 + k);
  }
  return -1;
}

std::u16string AnsiToWide(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char ch : text) out.push_back(AnsiByteToWideChar(static_cast<unsigned char>(ch)));
  return out;
}

std::string WideToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const int b = WideCharToAnsiByte(c);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
    // A surrogate pair is one character, so one question mark.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
  }
  return out;
}

std::optional<std::string> WideToAnsiStrict(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    const int b = WideCharToAnsiByte(c);
    if (b < 0) return std::nullopt;
    out.push_back(static_cast<char>(b));
  }
  return out;
}

char16_t UpperCaseWideChar(char16_t c) {
  // ASCII maps as the library maps it, without the look-up: names are
  // compared this way on every statement.
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
  // Surrogate halves are not characters on their own; leave them.
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const UChar32 u = u_toupper(c);
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

std::u16string UpperCaseWide(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = UpperCaseWideChar(c);
  return out;
}

std::u16string LowerCaseWide(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) {
    if (c < 0x80) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const UChar32 u = u_tolower(c);
    if (u <= 0xFFFF) c = static_cast<char16_t>(u);
  }
  return out;
}

std::string UpperCaseAnsi(std::string_view text) {
  std::string out(text);
  for (auto& ch : out) {
    const char16_t up = UpperCaseWideChar(AnsiByteToWideChar(static_cast<unsigned char>(ch)));
    const int b = WideCharToAnsiByte(up);
    if (b >= 0) ch = static_cast<char>(b);
  }
  return out;
}

bool SameAnsiTextIgnoringCase(std::string_view a, std::string_view b) {
  // Each byte is one UTF-16 unit, so texts of different lengths differ.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if (UpperCaseWideChar(AnsiByteToWideChar(x)) != UpperCaseWideChar(AnsiByteToWideChar(y))) return false;
  }
  return true;
}

void StoreUtf16LE(std::u16string_view text, uint8_t* out) {
  for (size_t i = 0; i < text.size(); ++i) PutU16(out + 2 * i, text[i]);
}

std::u16string LoadUtf16LE(const uint8_t* bytes, size_t units) {
  std::u16string out(units, u'\0');
  for (size_t i = 0; i < units; ++i) out[i] = static_cast<char16_t>(GetU16(bytes + 2 * i));
  return out;
}

}  // namespace platform

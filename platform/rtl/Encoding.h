// Text conversions between the encodings the system meets: UTF-16 inside the
// engine, Windows-1252 where texts are stored as ANSI, UTF-8 at the edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// UTF-8 to UTF-16; malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Strict forms: nullopt when the input is not well formed.
std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view text);

// Windows-1252 to UTF-16. The five bytes that code page leaves undefined
// (81 8D 8F 90 9D) map to the C1 control of the same value, as Windows does.
std::u16string AnsiToWide(std::string_view text);
// UTF-16 to Windows-1252; a character outside the code page becomes '?'.
std::string WideToAnsi(std::u16string_view text);
// Strict form: nullopt when a character is outside the code page.
std::optional<std::string> WideToAnsiStrict(std::u16string_view text);

// One UTF-16 code unit to Windows-1252, or -1 when it has no byte.
int WideCharToAnsiByte(char16_t c);
char16_t AnsiByteToWideChar(unsigned char b);

// Simple one-to-one upper-casing of each UTF-16 code unit, independent of
// the locale; the length is kept (German sharp s stays as it is).
std::u16string UpperCaseWide(std::u16string_view text);
char16_t UpperCaseWideChar(char16_t c);
// The same for Windows-1252 texts, through UTF-16; a byte whose upper case
// has no byte in the code page is kept.
std::string UpperCaseAnsi(std::string_view text);
// Whether two Windows-1252 texts are equal once both are upper-cased in
// UTF-16 (the answer of comparing UpperCaseWide(AnsiToWide(...)) of each),
// without making either string.
bool SameAnsiTextIgnoringCase(std::string_view a, std::string_view b);
std::u16string LowerCaseWide(std::u16string_view text);

// UTF-16 code units in their stored form, two little-endian bytes each:
// StoreUtf16LE writes 2 * text.size() bytes at out; LoadUtf16LE reads units
// code units from bytes.
void StoreUtf16LE(std::u16string_view text, uint8_t* out);
std::u16string LoadUtf16LE(const uint8_t* bytes, size_t units);

}  // namespace platform

// Text files as the string lists and INI files read and write them: the
// byte-order mark decides the encoding (UTF-16LE, UTF-16BE, UTF-8), a file
// without one is Windows-1252; lines end in CR LF, LF or CR.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Files larger than this are refused rather than read into memory.
inline constexpr int64_t kMaxTextFileBytes = int64_t{256} * 1024 * 1024;

enum class TTextEncoding : uint8_t { Ansi, Utf16LE };

// The whole text, decoded by its byte-order mark; bytes that do not decode
// become U+FFFD, never an error.
std::u16string DecodeText(std::string_view bytes);
// Lines split at CR LF, LF or CR; a line break at the very end starts no
// further line.
std::vector<std::u16string> SplitLines(std::u16string_view text);
// The lines, each followed by CR LF.
std::u16string JoinLines(const std::vector<std::u16string>& lines);

// Reads the file's lines. Raises EFOpenError when it cannot be opened and
// EReadError when it is larger than kMaxTextFileBytes.
std::vector<std::u16string> LoadTextFileLines(const std::string& fileName);
// Writes the lines with CR LF: UTF-16LE after the mark FF FE, or
// Windows-1252 ('?' for characters outside it). Raises EFCreateError.
void SaveTextFileLines(const std::string& fileName, const std::vector<std::u16string>& lines, TTextEncoding encoding);
std::string EncodeText(std::u16string_view text, TTextEncoding encoding);

}  // namespace platform

#include "platform/rtl/TextFile.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Streams.h"

namespace platform {
namespace {

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string out;
  out.reserve(bytes.size() / 2 + 1);
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<uint8_t>(bytes[i]);
    const auto b1 = static_cast<uint8_t>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0));
  }
  if (i < bytes.size()) out.push_back(u'\ufffd');  // an odd last byte
  // Unpaired surrogates are bad bytes too.
  for (size_t k = 0; k < out.size(); ++k) {
    const char16_t c = out[k];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (k + 1 < out.size() && out[k + 1] >= 0xDC00 && out[k + 1] <= 0xDFFF) {
        ++k;
      } else {
        out[k] = u'\ufffd';
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      out[k] = u'\ufffd';
    }
  }
  return out;
}

}  // namespace

std::u16string DecodeText(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return DecodeUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
  if (bytes.starts_with("\xEF\xBB\xBF")) return Utf8ToUtf16(bytes.substr(3));
  return AnsiToWide(bytes);
}

std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::u16string JoinLines(const std::vector<std::u16string>& lines) {
  std::u16string text;
  for (const auto& line : lines) {
    text += line;
    text += u"\r\n";
  }
  return text;
}

std::vector<std::u16string> LoadTextFileLines(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  const int64_t size = file.Size();
  if (size > kMaxTextFileBytes) {
    throw EReadError("Cannot read file \"" + fileName + "\": larger than 256 MiB");
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  file.ReadBuffer(bytes.data(), static_cast<int32_t>(size));
  return SplitLines(DecodeText(bytes));
}

std::string EncodeText(std::u16string_view text, TTextEncoding encoding) {
  if (encoding == TTextEncoding::Ansi) return WideToAnsi(text);
  std::string bytes(2 + 2 * text.size(), '\0');
  bytes[0] = '\xFF';
  bytes[1] = '\xFE';
  StoreUtf16LE(text, reinterpret_cast<uint8_t*>(bytes.data() + 2));
  return bytes;
}

void SaveTextFileLines(const std::string& fileName, const std::vector<std::u16string>& lines, TTextEncoding encoding) {
  const std::string bytes = EncodeText(JoinLines(lines), encoding);
  TFileStream file(fileName, fmCreate);
  file.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

}  // namespace platform

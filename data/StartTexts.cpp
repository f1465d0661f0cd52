/*
 * Finds start texts in two built-in sources. BuiltInStartMessage looks a tag up among the
 * catalogue messages, while BuiltInStartTexts splits the line file once and SearchStartTexts picks
 * a text from the lines its caller hands it.
 */
#include "data/StartTexts.h"

#include "data/Languages.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra::texts {

std::u16string BuiltInStartMessage(std::string_view languageCode, std::string_view tag) {
  const Language* language = LanguageByCode(languageCode);
  const std::string_view wanted = language ? language->file : SourceLanguage().file;
  std::u16string english;
  for (const TBuiltInMessage& m : BuiltInStartMessages()) {
    if (m.Tag != tag) continue;
    if (m.File == wanted) return platform::Utf8ToUtf16(m.Text);
    // Only remembered, since the wanted language's entry may still follow.
    if (m.File == SourceLanguage().file) english = platform::Utf8ToUtf16(m.Text);
  }
  return english;
}

const std::vector<std::u16string>& BuiltInStartTexts() {
  static const std::vector<std::u16string> lines = [] {
    std::vector<std::u16string> out;
    const std::u16string text = platform::Utf8ToUtf16(BuiltInStartTextFile());
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(u'\n', start);
      if (end == std::u16string::npos) end = text.size();
      out.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }();
  return lines;
}

std::u16string SearchStartTexts(const std::vector<std::u16string>& lines, std::u16string_view language,
                                std::u16string_view type, int keyLength) {
  const std::u16string key = platform::LowerCaseWide(std::u16string(language) + std::u16string(type));
  if (keyLength < 0) return {};
  const size_t length = static_cast<size_t>(keyLength);
  for (const std::u16string& line : lines) {
    // keyLength must be the key's own length: "CS" and "new" make "csnew", so it is 5, and the
    // text starts at index 7, behind "==". With another length no text is found.
    if (line.substr(0, length) != key) continue;
    const size_t from = length + 2;
    return from < line.size() ? platform::Trim(line.substr(from, 250)) : std::u16string();
  }
  return {};
}

}  // namespace dovra::texts

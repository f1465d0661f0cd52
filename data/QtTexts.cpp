#include "data/QtTexts.h"

#include <string>

#include "data/QtCatalogues.h"
#include "platform/rtl/Encoding.h"

namespace dovra::texts {

std::vector<platform::vcl::QtText> BuiltInQtTexts(const Language& language) {
  std::vector<platform::vcl::QtText> texts;
  if (!language.ownQtTexts) return texts;
  std::vector<std::string> errors;
  QtCatalogue catalogue = ReadQtCatalogue(language, "qt/" + std::string(language.file) + ".po",
                                          BuiltInQtCatalogue(language.file), nullptr, errors);
  // The build's tests hold the catalogues to their rules; one that fails
  // them anyway gives Qt's texts rather than half of ours.
  if (!errors.empty()) return texts;
  for (const QtEntry& entry : catalogue.entries) {
    texts.push_back({entry.context, entry.source, platform::Utf8ToUtf16(entry.text)});
  }
  return texts;
}

bool SetQtLanguage(std::string_view code) {
  const Language* language = LanguageByCode(code);
  if (language == nullptr) {
    platform::vcl::SetQtLanguage({});
    return false;
  }
  if (language == &SourceLanguage()) return platform::vcl::SetQtLanguage({});
  return platform::vcl::SetQtLanguage(language->qt, BuiltInQtTexts(*language));
}

}  // namespace dovra::texts

/*
 * Turns a texts-table code into its language's catalogue stem and converts the built-in entry of
 * that stem anew on each call.
 */
#include "data/ReleaseNotes.h"

#include "data/HelpCatalogues.h"
#include "data/Languages.h"

namespace dovra::texts {

std::u16string ReleaseNotes(std::string_view code) {
  const Language* language = LanguageByCode(code);
  if (!language) return {};
  for (const auto& [file, entry] : BuiltInReleaseNotes()) {
    if (file == language->file) return ReleaseNotesText(entry);
  }
  return {};
}

}  // namespace dovra::texts

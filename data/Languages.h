// The eleven interface languages, in the texts table's order: the catalogue
// each one is written in, the code the texts table and the settings store,
// its name in its own language, and the letters its spelling never uses.
// Every list of languages the program shows or checks is read from here.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace dovra::texts {

// Text a language's own spelling or typography never holds, and what it
// writes in its place: Romanian writes s and t with the comma below, not the
// cedilla; French puts a no-break space before "?".
struct RefusedLetter {
  std::string_view letter;       // UTF-8
  std::string_view replacement;  // UTF-8
  std::string_view rule;         // for the message: "s with the comma below"
};

struct Language {
  std::string_view file;  // catalogue file stem: "cs" for cs.po
  std::string_view code;  // texts-table code: "CZ"
  std::string_view name;  // own name, UTF-8: "Čeština"
  std::string_view qt;    // Qt's catalogue suffix: qtbase_<qt>.qm, else qt_<qt>.qm
  std::span<const RefusedLetter> refused;
  // Qt's catalogues lack the language (Romanian) or hold it only in part
  // (Portugal's, in the older qt_pt_PT.qm): our texts/qt/<file>.po answers
  // for the Qt texts the forms show.
  bool ownQtTexts = false;
};

inline constexpr size_t kLanguageCount = 11;

// FR, EN, DE, NL, IT, HU, PL, CZ, ES, PT, RO.
const std::array<Language, kLanguageCount>& Languages();

// The language of a texts-table code ("CZ"), exact case; nullptr for none.
const Language* LanguageByCode(std::string_view code);
// The language of a catalogue stem ("cs"); nullptr for none.
const Language* LanguageByFile(std::string_view file);

// The one language whose catalogue holds the source texts.
const Language& SourceLanguage();

}  // namespace dovra::texts

/*
 * Holds one constant table of languages and looks entries up in it by code or by catalogue stem.
 * Lookups walk the table from the front and compare exactly, so "cz" finds nothing where "CZ"
 * finds Czech. What is handed out is a reference or pointer into the table itself, valid as long
 * as the program runs, and a row's place in the table can serve as an index.
 */
#include "data/Languages.h"

namespace dovra::texts {
namespace {

// The blank in the first four letters is a plain space; a "?" right after a word matches none of
// them.
constexpr RefusedLetter kFrench[] = {
    {" ?", "\u00A0?", "a no-break space before \"?\""},
    {" !", "\u00A0!", "a no-break space before \"!\""},
    {" :", "\u00A0:", "a no-break space before \":\""},
    {" ;", "\u00A0;", "a no-break space before \";\""},
    {"\"", "\u00AB\u00A0...\u00A0\u00BB", "the quotation marks \u00AB \u00BB"},
    {"\u00AB ", "\u00AB\u00A0", "a no-break space inside \u00AB \u00BB"},
    {" \u00BB", "\u00A0\u00BB", "a no-break space inside \u00AB \u00BB"},
};

constexpr RefusedLetter kRomanian[] = {
    {"\u015F", "\u0219", "s with the comma below"},
    {"\u015E", "\u0218", "S with the comma below"},
    {"\u0163", "\u021B", "t with the comma below"},
    {"\u0162", "\u021A", "T with the comma below"},
};

constexpr RefusedLetter kHungarian[] = {
    {"\u00F5", "\u0151", "o with the double acute"},
    {"\u00D5", "\u0150", "O with the double acute"},
    {"\u00FB", "\u0171", "u with the double acute"},
    {"\u00DB", "\u0170", "U with the double acute"},
};

const std::array<Language, kLanguageCount> kLanguages = {{
    {"fr", "FR", "Fran\u00E7ais", "fr", kFrench},
    {"en", "EN", "English", "en", {}},
    {"de", "DE", "Deutsch", "de", {}},
    {"nl", "NL", "Nederlands", "nl", {}},
    {"it", "IT", "Italiano", "it", {}},
    {"hu", "HU", "Magyar", "hu", kHungarian},
    {"pl", "PL", "Polski", "pl", {}},
    {"cs", "CZ", "\u010Ce\u0161tina", "cs", {}},
    {"es", "ES", "Espa\u00F1ol", "es", {}},
    {"pt", "PT", "Portugu\u00EAs", "pt_PT", {}, true},
    {"ro", "RO", "Rom\u00E2n\u0103", "ro", kRomanian, true},
}};

}  // namespace

const std::array<Language, kLanguageCount>& Languages() {
  return kLanguages;
}

const Language* LanguageByCode(std::string_view code) {
  for (const Language& language : kLanguages) {
    if (language.code == code) return &language;
  }
  return nullptr;
}

const Language* LanguageByFile(std::string_view file) {
  for (const Language& language : kLanguages) {
    if (language.file == file) return &language;
  }
  return nullptr;
}

// Taken by position: English must stay second in kLanguages, or another language becomes the
// source.
const Language& SourceLanguage() {
  return kLanguages[1];
}

}  // namespace dovra::texts

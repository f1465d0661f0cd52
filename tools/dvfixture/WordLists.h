// Words of the eleven interface languages for the fixture's names and
// texts, accented letters included, so that every list, search and sort
// meets them.
#pragma once

#include <string>
#include <vector>

namespace dvfixture {

struct LanguageWords {
  const char* Code;
  std::vector<std::u16string> FirstNames;
  std::vector<std::u16string> LastNames;
  std::vector<std::u16string> Words;  // nouns and adjectives for titles
  std::vector<std::u16string> Cities;
};

// FR, EN, DE, NL, IT, HU, PL, CZ, ES, PT, RO.
const std::vector<LanguageWords>& AllLanguageWords();

}  // namespace dvfixture

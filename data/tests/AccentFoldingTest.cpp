// Accent folding: every row of the table, the letters it leaves, and the
// length that never changes.
#include <gtest/gtest.h>

#include "data/AccentFolding.h"
#include "platform/rtl/Encoding.h"

namespace dovra {
namespace {

std::u16string U(const char* utf8) {
  return platform::Utf8ToUtf16(utf8);
}

TEST(AccentFolding, EveryRowOfTheTableInItsOrder) {
  // The 35 rows: character, then its plain letter.
  const char* rows[35][2] = {{"à", "a"}, {"á", "a"}, {"â", "a"}, {"Â", "A"}, {"ä", "a"}, {"Ä", "A"}, {"ã", "a"},
                             {"è", "e"}, {"é", "e"}, {"ê", "e"}, {"Ê", "E"}, {"ë", "e"}, {"Ë", "E"}, {"ì", "i"},
                             {"í", "i"}, {"î", "i"}, {"Î", "I"}, {"ï", "i"}, {"Ï", "I"}, {"ò", "o"}, {"ó", "o"},
                             {"ô", "o"}, {"Ô", "O"}, {"ö", "o"}, {"Ö", "O"}, {"ù", "u"}, {"ú", "u"}, {"û", "u"},
                             {"Û", "U"}, {"ü", "u"}, {"Ü", "U"}, {"Ú", "U"}, {"ý", "y"}, {"ç", "c"}, {"ñ", "n"}};
  for (size_t i = 0; i < 35; ++i) {
    SCOPED_TRACE(rows[i][0]);
    EXPECT_EQ(CleanInputForAccents(U(rows[i][0])), U(rows[i][1]));
  }
}

TEST(AccentFolding, CapitalsOutsideTheTableAndOtherLettersStay) {
  for (const char* kept : {"À", "Á", "Ã", "È", "É", "Ì", "Í", "Ò", "Ó", "Õ", "Ù", "Ý", "Ç", "Ñ", "õ", "ÿ", "Č"}) {
    SCOPED_TRACE(kept);
    EXPECT_EQ(CleanInputForAccents(U(kept)), U(kept));
  }
}

TEST(AccentFolding, WordsAndAddresses) {
  const std::pair<const char*, const char*> cases[] = {
      {"Genève", "Geneve"},
      {"Zürich", "Zurich"},
      {"São Paulo", "Sao Paulo"},
      {"Ñuñoa", "Ñunoa"},
      {"Élysée", "Élysee"},
      {"Český", "Česky"},
      {"", ""},
      {"a😀é", "a😀e"},  // a surrogate pair passes whole
      {"https://dovra.example/q?city=Z%C3%BCrich", "https://dovra.example/q?city=Z%C3%BCrich"},
      {"https://dovra.example/download/dovra_new_version.ini", "https://dovra.example/download/dovra_new_version.ini"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    const std::u16string folded = CleanInputForAccents(U(in));
    EXPECT_EQ(folded, U(out));
    EXPECT_EQ(folded.size(), U(in).size());
  }
}

}  // namespace
}  // namespace dovra

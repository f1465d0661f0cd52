#include "data/AccentFolding.h"

#include <array>
#include <utility>

namespace dovra {
namespace {

// In the order the replacements were made; no result is replaced again, so
// one pass over the text gives the same.
constexpr std::array<std::pair<char16_t, char16_t>, 35> kFolds = {{
    {u'\u00E0', u'a'}, {u'\u00E1', u'a'}, {u'\u00E2', u'a'}, {u'\u00C2', u'A'}, {u'\u00E4', u'a'}, {u'\u00C4', u'A'},
    {u'\u00E3', u'a'}, {u'\u00E8', u'e'}, {u'\u00E9', u'e'}, {u'\u00EA', u'e'}, {u'\u00CA', u'E'}, {u'\u00EB', u'e'},
    {u'\u00CB', u'E'}, {u'\u00EC', u'i'}, {u'\u00ED', u'i'}, {u'\u00EE', u'i'}, {u'\u00CE', u'I'}, {u'\u00EF', u'i'},
    {u'\u00CF', u'I'}, {u'\u00F2', u'o'}, {u'\u00F3', u'o'}, {u'\u00F4', u'o'}, {u'\u00D4', u'O'}, {u'\u00F6', u'o'},
    {u'\u00D6', u'O'}, {u'\u00F9', u'u'}, {u'\u00FA', u'u'}, {u'\u00FB', u'u'}, {u'\u00DB', u'U'}, {u'\u00FC', u'u'},
    {u'\u00DC', u'U'}, {u'\u00DA', u'U'}, {u'\u00FD', u'y'}, {u'\u00E7', u'c'}, {u'\u00F1', u'n'},
}};

// Every folded letter lies in U+00C0..U+00FF: one look-up for each.
constexpr std::array<char16_t, 64> kLatin1Folds = [] {
  std::array<char16_t, 64> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char16_t>(0xC0 + i);
  for (const auto& [accented, plain] : kFolds) table[accented - 0xC0] = plain;
  return table;
}();

}  // namespace

char16_t CleanAccent(char16_t c) {
  return c >= 0xC0 && c <= 0xFF ? kLatin1Folds[c - 0xC0] : c;
}

std::u16string CleanInputForAccents(std::u16string_view input) {
  std::u16string out(input);
  for (char16_t& c : out) c = CleanAccent(c);
  return out;
}

}  // namespace dovra

// The texts the start needs before any database is open: the question
// whether to take over the former product's data and the warning that no
// screen is large enough, in the eleven languages. data/texts/builtin-start.txt
// holds them, built into the program: one line per language and type,
// "<language><type>==<text>", grouped by type (new, ok, ja, nee, info, text,
// copy, size, stop).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dovra::texts {

// The catalogues' messages of form 1000 that the start shows when the user
// database cannot give its texts (a damaged file), built into the program
// from data/texts/*.po: one entry a catalogue and tag.
struct TBuiltInMessage {
  std::string_view File;  // catalogue stem: "cs"
  std::string_view Tag;   // "100083"
  std::string_view Text;  // UTF-8
};
const std::vector<TBuiltInMessage>& BuiltInStartMessages();
// The message of the tag in the language of the texts-table code ("CZ"),
// the English one for a language without it; empty for an unknown tag.
std::u16string BuiltInStartMessage(std::string_view languageCode, std::string_view tag);

// The file as built in (UTF-8).
std::string_view BuiltInStartTextFile();
// Its lines, in file order.
const std::vector<std::u16string>& BuiltInStartTexts();

// The text of the first line whose first keyLength characters are the
// lower-cased language and type: at most 250 characters after the key and
// "==", trimmed; empty without a match.
std::u16string SearchStartTexts(const std::vector<std::u16string>& lines, std::u16string_view language,
                                std::u16string_view type, int keyLength);

}  // namespace dovra::texts

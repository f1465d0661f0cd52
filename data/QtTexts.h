// Qt's own texts in the interface language, as the language switch sets
// them: Qt's catalogue of the language, and for the languages whose
// ownQtTexts is set our catalogue of texts/qt, built into the program.
#pragma once

#include <string_view>
#include <vector>

#include "data/Languages.h"
#include "platform/vcl/QtLanguage.h"

namespace dovra::texts {

// The texts of our built-in Qt catalogue for the language; empty for a
// language without one.
std::vector<platform::vcl::QtText> BuiltInQtTexts(const Language& language);

// Puts Qt's texts in the language of the texts-table code ("DE", "CZ"):
// Qt's own catalogue, with ours over it where the language has one; "EN",
// or a code of no language, gives Qt's English. False when Qt's texts stay
// English for a language other than English (no catalogue was found).
bool SetQtLanguage(std::string_view code);

}  // namespace dovra::texts

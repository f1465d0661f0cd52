// The accented Latin letters that web addresses lose before a download:
// 35 letters, each replaced by its plain letter, one character for one.
// Capitals are folded only where they have their own pair, so "É" stays.
#pragma once

#include <string>
#include <string_view>

namespace dovra {

std::u16string CleanInputForAccents(std::u16string_view input);
// The one character as CleanInputForAccents folds it.
char16_t CleanAccent(char16_t c);

}  // namespace dovra

// The keys the program asks that no form declares: the computed keys
// (month, weekday and calendar layout names, asked by a number the code
// works out) and the coded messages, which code asks by their literal code
// ("[M121603]") through the one message routine. The tables here are the
// ones the program reads; the checks hold the catalogues to them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/TextCatalogues.h"

namespace dovra::texts {

// The forms and data modules of the program as the Parts name them, by
// number: the main window, the splash and the overlay, then the others in
// the order the program makes them ("1000", "0000", "5000", "0001" ...).
std::span<const std::string_view> ProgramForms();
bool IsProgramForm(std::string_view number);

// The forms whose texts are not translated: the language form 1092, whose
// panels carry the languages' own names.
std::span<const std::string_view> UntranslatedForms();

// The forms declared in part while the rest of their components are still
// to come: the main window, whose module panels, menus and tiles each come
// with their own module. A row naming a component such a form lacks is not
// an error; a component it declares still needs its rows.
std::span<const std::string_view> PartlyDeclaredForms();

// A family of computed keys: component, form and the tags first..last.
struct ComputedKeys {
  std::string_view component;
  std::string_view form;
  int first = 0;
  int last = 0;
  std::string_view what;  // for messages: "month names"
};

// (lb_dovra_date, 1000, 101..112) months, January first; (lb_dovra_day,
// 1000, 101..107) weekdays, Monday first; (cx_plan_data_layout, 1000,
// 100..103) the calendar's layouts year, month, week and day.
std::span<const ComputedKeys> ComputedTextKeys();

// The coded messages shown before any text is loaded, in fixed English,
// so without rows: "M100090" (no user database and no master) and
// "M100099" (database and program versions differ).
std::span<const std::string_view> FixedEnglishMessages();

// The key of a message code "M121603" (six or seven digits after the M):
// (lb_msg1, the first four digits, the digits); nullopt for anything else.
std::optional<TextKey> MessageKey(std::string_view code);

// A message code found in a source file.
struct MessageUse {
  std::string code;  // "M121603"
  std::string file;  // as found under the root: "app/people/Tfm1216.cpp"
  int line = 0;
  // The text the line reads for the message when it borrows another
  // form's (`TextByKey(u"lb_msg1", 1110, 111001)` beside "[M118001] ").
  std::optional<TextKey> borrowed;
};

// Every "[Mnnnnnn]" (six or seven digits) in the C++ sources under
// root/<folder> for each folder, leaving out folders named "tests"; files in
// path order, uses in file order. A folder that does not exist gives none.
std::vector<MessageUse> ScanMessageCodes(const std::string& root, std::span<const std::string_view> folders);

// Each message use held against the catalogues: its key needs a text in
// every language, unless the code is one of FixedEnglishMessages.
// "app/x.cpp:12: [M121603] has no text 1216|lb_msg1|121603 in pl".
std::vector<std::string> CheckMessageUses(const CatalogueCheck& catalogues, const std::vector<MessageUse>& uses);

// Each computed key needs a text in every language: "no text
// 1000|lb_dovra_date|105 (month names) in de".
std::vector<std::string> CheckComputedKeys(const CatalogueCheck& catalogues);

// The keys a text service found no row for while a test ran
// ("1216|lb_name|0"), held against the catalogues: each needs a text in
// every language, a caption or hint (tags 0 and 1) under its form or family
// key, any other tag under its form. "no text 1216|lb_name|0 (asked by the
// program) in pl"; a key not of the form form|component|tag is named so.
std::vector<std::string> CheckTextMisses(const CatalogueCheck& catalogues, const std::vector<std::string>& keys);

}  // namespace dovra::texts

// The interface texts held against the declared forms, through the
// component walker: every translated caption and hint has its row in every
// language, every row names a component that exists (or belongs to a form
// the program has yet to declare), and every translated text fits its
// control. Also the preview that puts a language's texts on a made form as
// the translation of a whole form does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/TextCatalogues.h"
#include "data/TextTable.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra::texts {

// Which texts the translation of a whole form sets on a component of a
// class (the caption, the hint, both or neither); nullopt for a class the
// texts check does not know yet, which the check reports so that a new kind
// of control is placed in the table before its forms pass.
struct ClassTexts {
  bool caption = false;
  bool hint = false;
};
std::optional<ClassTexts> TextsOfClass(std::string_view className);

// The number of a form named "fm" and four digits ("fm1216" gives "1216");
// empty for any other name (the desktop layer's samples).
std::string FormNumber(std::u16string_view name);

// A registered form, made and walked.
struct WalkedForm {
  std::string number;  // "1216"
  std::vector<platform::vcl::TComponentEntry> components;
};

// Completeness, over the forms given (every registered program form):
// - a component marked translated whose class takes a caption and that is
//   declared with one needs a tag-0 row under its form or family key in
//   every language; one that takes a hint and is declared with one, a tag-1
//   row. A form listed in UntranslatedForms is left out. A component that is
//   declared with no caption (a panel that only holds others) or no hint has
//   nothing to translate;
// - every entry of the catalogues names a component that exists on its
//   form when that form is declared, or else a form of ProgramForms; a
//   family key needs the component on one declared form of the family or a
//   form of the family still to come. Message texts (lb_msg1 and lb_msg2
//   with a message tag) are checked against the code instead (TextKeys.h).
// Errors name the catalogue, the form, the component and the tag:
// "data/texts/nl.po: fm1000 bts_over: no text for tag 0 (1000|bts_over|0 or
// 10xx|bts_over|0), so its caption stays "Overview"".
std::vector<std::string> CheckFormCompleteness(const CatalogueCheck& catalogues, const std::vector<WalkedForm>& forms);

// Fit, on a made form: each component marked translated, of a class whose
// caption is drawn in a fixed rectangle, holds its text of every language
// as the translation would give it, measured in the component's font: the
// width of a label that does not size itself, the wrapped height of a
// word-wrapped one, the inner width of buttons, check and radio boxes and
// panels. "de: fm1610 bt_save "Speichern": needs 62 px wide, has 50".
std::vector<std::string> CheckFormFit(const platform::TComponent& form, const TextTable& table);

// Puts the texts of a language (a texts-table code, "DE") on a made form:
// each component of a class that takes them gets the caption (tag 0) and the
// hint (tag 1) of the first row of its form or family key; a component
// without a row keeps its text.
void ApplyFormTexts(platform::TComponent& form, const TextTable& table, std::string_view lang);

}  // namespace dovra::texts

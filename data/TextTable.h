// The texts table as the look-ups of the text service read it, made from
// the entries of the catalogues that could be read (also when others could
// not, or break a rule, so that each check names its own faults): for the checks that hold the catalogues
// against the program (the forms, the message codes, the computed keys)
// and for previews that show a form in a language.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/TextCatalogues.h"

namespace dovra::texts {

class TextTable {
 public:
  explicit TextTable(const CatalogueCheck& catalogues);

  // A single look-up: the first row of the language (its texts-table code,
  // "CZ") with exactly that form, component and tag; nullptr for none.
  const std::u16string* Single(std::string_view lang, std::string_view form, std::string_view component,
                               std::string_view tag) const;
  // A whole-form translation's look-up: the first row in stored order of
  // that component and tag whose form is the form's number or its family
  // key ("12xx" for 1216); nullptr for none.
  const std::u16string* OfForm(std::string_view lang, std::string_view form, std::string_view component,
                               std::string_view tag) const;

 private:
  struct Stored {
    std::string form;
    std::u16string text;
  };
  // By language, then by component and tag: the rows in stored order.
  std::map<std::string, std::map<std::pair<std::string, std::string>, std::vector<Stored>>, std::less<>> rows_;
  const std::vector<Stored>* Find(std::string_view lang, std::string_view component, std::string_view tag) const;
};

// The family key of a form number: "12xx" for "1216".
std::string FamilyKey(std::string_view form);

}  // namespace dovra::texts

// What the renaming of look-up values lists and writes, by case key (the
// module's index x 100 + the kind's index): the list of the values of one
// column (under the name myfield, "-" left out by the form) and the
// updates that set every holder of the old text to the new one, in their
// order, with the module's mode where the tables keep one. Old text, new
// text and mode reach the statements as the parameters :old, :new and
// :mode, never in their text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dovra {

struct TRenameColumn {
  std::u16string Table, Column;
  std::u16string Filter = {};  // extra condition on the row ("hv_imag_type_group = 1", a mode column = :mode)
};

struct TRenameCase {
  int32_t Key = 0;
  std::u16string Mode = {};  // "book", "disc", "comp", "D", "Q" ...; empty for none
  TRenameColumn List;
  bool Distinct = false;  // the medication lists drop duplicates
  std::vector<TRenameColumn> Updates;

  std::u16string ListSql() const;
  std::vector<std::u16string> UpdateSql() const;
};

// The case of a key; nullopt for a key outside the table.
std::optional<TRenameCase> RenameCase(int32_t key);

// The kinds of value of a module index in the order of their indexes
// (their captions' sources: "form|component|tag" or "main|component"); the
// fourth collection's index is 16.
std::vector<std::u16string> RenameKinds(int32_t module);

}  // namespace dovra

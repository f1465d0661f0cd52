// The texts of one language in memory: the rows of hv_syst_multi for that
// language in the table's stored order, each as read (component, text
// without "&", form field, tag field), with an index by component name so
// that a look-up reads only the rows of its component, in their order. The
// answers are those of a scan from the first row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dovra {

class TMultiTexts {
 public:
  struct TRow {
    std::u16string Code;  // the component's name
    std::u16string Text;  // every "&" removed
    std::u16string Form;  // as read: "1216", "12xx"
    std::u16string Tag;   // as read: "0", "121601"
  };

  // Appends a row; fields that are no number (a tag "abc", a form "12x6")
  // match no look-up that compares them as numbers. A row read with a NULL
  // code or text (usable false), or with an empty code, is counted but
  // answers no look-up.
  void Add(TRow row, bool usable = true);
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(FRows.size()); }
  const TRow& Row(int32_t index) const { return FRows.at(static_cast<size_t>(index)).Row; }

  // The single look-up: the first row of the component whose tag and form,
  // as numbers, are the ones asked; nullptr for none. Family keys never
  // answer it (no number).
  const std::u16string* FindExact(std::u16string_view code, int32_t form, int32_t tag) const;
  // The text walk: the first row of the component whose tag, as a number,
  // is the one asked and whose form field is the form's key or its family
  // key, both tried on each row.
  const std::u16string* FindForForm(std::u16string_view code, std::u16string_view formKey,
                                    std::u16string_view familyKey, int32_t tag) const;

  // The key a form number has in the form field: four digits ("1216",
  // "0901"); and its family key, the first two of them and "xx" ("12xx").
  static std::u16string FormKey(int32_t form);
  static std::u16string FamilyKey(int32_t form);

 private:
  struct TStored {
    TRow Row;
    std::optional<int32_t> FormNumber;
    std::optional<int32_t> TagNumber;
  };
  std::vector<TStored> FRows;
  std::unordered_map<std::u16string, std::vector<int32_t>> FByCode;  // row indexes in stored order
};

}  // namespace dovra

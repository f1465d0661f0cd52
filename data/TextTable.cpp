/*
 * Gathers the translated entries of every readable catalogue into rows grouped by language code,
 * then by component and tag, and answers look-ups on them. The constructor fills the map; both
 * public look-ups reach one list of rows through Find and scan it in stored order, differing only
 * in the forms they accept. The pointers they return point into the table and last no longer than
 * it does.
 */
#include "data/TextTable.h"

namespace dovra::texts {

TextTable::TextTable(const CatalogueCheck& catalogues) {
  for (const Catalogue& catalogue : catalogues.catalogues) {
    if (!catalogue.read) continue;
    auto& language = rows_[std::string(catalogue.language->code)];
    for (const PoEntry& entry : catalogue.po.entries) {
      // An entry without a context, such as a PO header, has no key; an empty translation is left
      // out, so look-ups pass over it.
      if (!entry.context || entry.str.empty()) continue;
      if (std::optional<TextKey> key = ParseTextKey(*entry.context)) {
        language[{key->component, key->tag}].push_back({key->form, TableText(entry.str)});
      }
    }
  }
}

const std::vector<TextTable::Stored>* TextTable::Find(std::string_view lang, std::string_view component,
                                                      std::string_view tag) const {
  auto language = rows_.find(lang);
  if (language == rows_.end()) return nullptr;
  // The inner map has no transparent comparator, unlike the outer one, so its key needs owned
  // strings.
  auto key = language->second.find({std::string(component), std::string(tag)});
  return key == language->second.end() ? nullptr : &key->second;
}

const std::u16string* TextTable::Single(std::string_view lang, std::string_view form, std::string_view component,
                                        std::string_view tag) const {
  if (const auto* stored = Find(lang, component, tag)) {
    for (const Stored& row : *stored) {
      if (row.form == form) return &row.text;
    }
  }
  return nullptr;
}

const std::u16string* TextTable::OfForm(std::string_view lang, std::string_view form, std::string_view component,
                                        std::string_view tag) const {
  const std::string family = FamilyKey(form);
  if (const auto* stored = Find(lang, component, tag)) {
    for (const Stored& row : *stored) {
      if (row.form == form || row.form == family) return &row.text;
    }
  }
  return nullptr;
}

std::string FamilyKey(std::string_view form) {
  // A shorter form keeps what it has: "7" gives "7xx".
  return std::string(form.substr(0, 2)) + "xx";
}

}  // namespace dovra::texts

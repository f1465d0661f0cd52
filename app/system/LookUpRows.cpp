#include "app/system/LookUpRows.h"

#include <optional>

#include "platform/rtl/Convert.h"

namespace dovra {

namespace {

std::optional<int32_t> FindDesc(dve::TDVETable& t, const TLookUpColumns& columns, const std::u16string& text,
                                const std::u16string& mode) {
  for (t.First(); !t.Eof(); t.Next())
    if (t.FieldByName(columns.Desc)->AsString() == text &&
        (!columns.Mode || t.FieldByName(columns.Mode)->AsString() == mode))
      return t.FieldByName(columns.Id)->AsInteger();
  return std::nullopt;
}

}  // namespace

std::u16string StoredText(const std::u16string& text) {
  std::u16string t = platform::Trim(text);
  return t.empty() ? u"-" : t;
}

int32_t LookUpOrMake(dve::TDVETable& table, const TLookUpColumns& columns, const std::u16string& text,
                     const std::u16string& mode) {
  if (!table.Active()) table.Open();
  const std::u16string stored = StoredText(text);
  if (std::optional<int32_t> id = FindDesc(table, columns, stored, mode)) return *id;
  table.Append();
  table.FieldByName(columns.Desc)->SetAsString(stored);
  if (columns.Mode) table.FieldByName(columns.Mode)->SetAsString(mode);
  table.Post();
  return FindDesc(table, columns, stored, mode).value_or(1);
}

}  // namespace dovra

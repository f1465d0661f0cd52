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
  std::u16string stored = StoredText(text);
  // Looked for as the column keeps it: a longer text is kept cut to the
  // column's width, and would else be made again at every save and never
  // found.
  const platform::TField* desc = table.FieldByName(columns.Desc);
  if ((desc->DataType() == platform::ftWideString || desc->DataType() == platform::ftString) && desc->Size() > 0 &&
      stored.size() > static_cast<size_t>(desc->Size()))
    stored.resize(static_cast<size_t>(desc->Size()));
  if (std::optional<int32_t> id = FindDesc(table, columns, stored, mode)) return *id;
  table.Append();
  table.FieldByName(columns.Desc)->SetAsString(stored);
  if (columns.Mode) table.FieldByName(columns.Mode)->SetAsString(mode);
  table.Post();
  return FindDesc(table, columns, stored, mode).value_or(1);
}

}  // namespace dovra

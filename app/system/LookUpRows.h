// The look-up lists behind the record forms' combos (types, owners,
// categories, countries ...): a typed text is stored trimmed, "-" when
// nothing is left, and names the first row of exactly that description
// (and mode, where a module keeps its modes apart), made when none has it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/components/DVETable.h"

namespace dovra {

// A text as the records store it: trimmed, "-" when nothing is left.
std::u16string StoredText(const std::u16string& text);

// The columns of a look-up table: the description, the id and, for tables
// kept per mode, the mode (null: one list for all).
struct TLookUpColumns {
  const char16_t* Desc = nullptr;
  const char16_t* Id = nullptr;
  const char16_t* Mode = nullptr;
};

// The id of the first row, walked from the first, whose description equals
// StoredText(text) exactly (case counts; the stored description is not
// trimmed), cut to the column's width, and whose mode is the mode; without
// one a row of that description (and mode) is posted and looked for again;
// 1 when even that finds none. The table is opened when closed; its errors
// reach the caller.
// The owners every module's records name, and the countries of their
// addresses: dm9000's lists, one for all modes.
inline constexpr TLookUpColumns kOwnerColumns{.Desc = u"hv_syst_owner_desc", .Id = u"hv_syst_owner_id"};
inline constexpr TLookUpColumns kCountryColumns{.Desc = u"hv_syst_coun_desc", .Id = u"hv_syst_coun_id"};

int32_t LookUpOrMake(dve::TDVETable& table, const TLookUpColumns& columns, const std::u16string& text,
                     const std::u16string& mode = {});

}  // namespace dovra

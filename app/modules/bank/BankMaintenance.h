// The maintenance page's rules without a window: the enabled state of its
// commands by layout, rows and institutions, the count's number, and the
// find text's test on a row's fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dovra {

// The layouts of the maintenance list.
inline constexpr int32_t kMaintAccounts = 0;
inline constexpr int32_t kMaintBanks = 1;

struct TMaintCommands {
  bool New = false;
  bool ModifyViewDeleteExport = false;  // copy follows modify
  bool Report = false;
  bool MailAndWeb = false;
  bool AccountList = true;
  bool Navigation = false;
  bool Search = false;
  bool AccountsTile = false;  // the movements page's tile: only with accounts
};

struct TMaintCounts {
  int32_t Rows = 0, Institutions = 0, Accounts = 0;
};

// An account needs an institution, and only a bank has mail and a web site.
TMaintCommands MaintenanceCommands(int32_t layout, const TMaintCounts& counts);

// The count as the page shows it: one thousands separator before the last
// three digits when there are more than three ("1234567" gives "1234,567").
std::u16string MaintenanceCountNumber(int64_t count, char16_t thousandSeparator);

// Whether the find text (cleaned, lower case) is in one of the row's
// fields, compared in lower case as data; an empty text keeps every row.
bool MaintenanceRowMatches(const std::u16string& findText, const std::vector<std::u16string>& fields);

// The find text as the edit keeps it: without quotation marks, percent
// signs and apostrophes.
std::u16string MaintenanceFindText(const std::u16string& typed);

}  // namespace dovra

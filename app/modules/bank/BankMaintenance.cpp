/*
 * Derives command states, a count's text and the filtering of rows from the values passed in, with
 * no state kept between calls.
 */
#include "app/modules/bank/BankMaintenance.h"

#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

TMaintCommands MaintenanceCommands(int32_t layout, const TMaintCounts& counts) {
  const bool rows = counts.Rows > 0;
  // Only the accounts layout waits for an institution: with none stored, New is off there and on
  // in kMaintBanks.
  return {.New = layout != kMaintAccounts || counts.Institutions > 0,
          .ModifyViewDeleteExport = rows,
          .Report = rows || counts.Institutions > 0,
          .MailAndWeb = rows && layout == kMaintBanks,
          .AccountList = true,
          .Navigation = rows,
          .Search = rows,
          .AccountsTile = counts.Accounts > 0};
}

std::u16string MaintenanceCountNumber(int64_t count, char16_t thousandSeparator) {
  std::u16string digits = platform::IntToStr(count);
  // The position is taken from the right, so 12345 gets its separator after 12 while 999 stays
  // plain.
  if (digits.size() > 3 && thousandSeparator) digits.insert(digits.size() - 3, 1, thousandSeparator);
  return digits;
}

bool MaintenanceRowMatches(const std::u16string& findText, const std::vector<std::u16string>& fields) {
  const std::u16string wanted = platform::LowerCaseWide(findText);
  // Answering here keeps a row even when it has no fields, which the loop below would refuse.
  if (wanted.empty()) return true;
  for (const std::u16string& field : fields)
    if (platform::LowerCaseWide(field).find(wanted) != std::u16string::npos) return true;
  return false;
}

std::u16string MaintenanceFindText(const std::u16string& typed) {
  std::u16string out;
  for (char16_t c : typed)
    if (c != u'"' && c != u'%' && c != u'\'') out += c;
  return out;
}

}  // namespace dovra

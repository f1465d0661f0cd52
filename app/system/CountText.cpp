/*
 * Formats a count as text and joins it to the fitting noun caption.
 */
#include "app/system/CountText.h"

#include "platform/rtl/Convert.h"

namespace dovra {

std::u16string CountCaption(int64_t count, char16_t separator) {
  std::u16string digits = platform::IntToStr(count);
  // Leaving out the sign keeps -123 whole, while -1234 becomes -1,234 with a comma.
  const size_t sign = !digits.empty() && digits[0] == u'-' ? 1 : 0;
  if (digits.size() - sign > 3) digits.insert(digits.size() - 3, 1, separator);
  return digits;
}

std::u16string PlanCountLine(int64_t count, char16_t separator, const std::u16string& one, const std::u16string& more) {
  return count <= 1 ? one : CountCaption(count, separator) + u" " + more;
}

}  // namespace dovra

// Counts as the lists, their count lines and the search's hits show them:
// the decimal digits with one thousands separator before the last three
// when there are more than three (1234,567: once only, whatever the
// length), and the line of a count with its noun.
#pragma once

#include <cstdint>
#include <string>

namespace dovra {

// "999", "1,000", "1234,567"; a minus sign does not count as a digit.
std::u16string CountCaption(int64_t count, char16_t separator);

// One's caption for 1 or less, else the count's caption, a blank and the
// caption for more.
std::u16string PlanCountLine(int64_t count, char16_t separator, const std::u16string& one, const std::u16string& more);

}  // namespace dovra

// The address lists of the record forms and the owner profile: the
// states and provinces of the United States and Canada, and the countries
// as "<ISO code> - <English name>", each list as shipped.
#pragma once

#include <string>
#include <vector>

namespace dovra {

// "-" (none), then the 72 two-letter codes, sorted.
const std::vector<std::u16string>& StateList();

// The 244 countries sorted by code, from "AD - Andorra".
const std::vector<std::u16string>& CountryList();

}  // namespace dovra

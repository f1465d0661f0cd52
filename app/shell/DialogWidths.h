// The width every metro dialog is given before it is placed, by its
// component name ("fm" and four digits).
#pragma once

#include <cstdint>
#include <string_view>

namespace dovra {

// The dialog's width in pixels; 0 (keep the designed width) for a name
// not in the table. Names match exactly, with case: "FM1093" is not found.
int32_t SetMetroFormWidth(std::u16string_view vps_formname);

}  // namespace dovra

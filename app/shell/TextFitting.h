// Shortening a text with " ..." until it fits a width, as status panels,
// grid columns and the player line show it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vcl/Graphics.h"

namespace dovra {

// The text less whole characters (a surrogate pair, a letter with its
// accents) from its end until it is at most room pixels wide in the
// canvas's font; empty when nothing fits.
std::u16string DropToFit(const platform::vcl::TCanvas& canvas, std::u16string text, int32_t room);

// The text fitted into vpi_len - vpi_diff pixels in the font and style,
// followed by " ..." (not counted in the fit) when anything was dropped. A
// text of blanks comes back unchanged; a target narrower than its margin
// gives " ...".
std::u16string Align_Text(const std::u16string& vps_text, const platform::vcl::TFont& vpf_font,
                          platform::vcl::TFontStyles vpy_style, int32_t vpi_len, int32_t vpi_diff);

}  // namespace dovra

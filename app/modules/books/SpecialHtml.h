// The look-up services' replies as plain text: letters with a combining
// accent given as a numeric reference made precomposed, line breaks gone,
// tabs blanks, "&amp;" and the numeric references of 32 to 126 and 160 to
// 255 decoded, each row over the whole text in a fixed order. Nothing
// else is decoded (named references, hexadecimal or zero-led ones, other
// numbers stay as written).
#pragma once

#include <string>

namespace dovra {

std::u16string SpecialHTML(const std::u16string& vps_textin);

// Every occurrence of what, its ASCII letters matched in either case,
// replaced by with; the text scanned once, left to right.
std::u16string ReplaceNoCase(const std::u16string& text, std::u16string_view what, std::u16string_view with);
// The first occurrence at or after from, ASCII letters in either case;
// npos for none.
size_t FindNoCase(std::u16string_view text, std::u16string_view what, size_t from = 0);

}  // namespace dovra

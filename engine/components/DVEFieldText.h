// Text written into a field as Windows-1252 bytes, for the writers that hold
// the bytes already (a record copy, an INSERT value): the field's text
// setter would make them characters and the same bytes again.
#pragma once

#include <string_view>

namespace platform {
class TField;
}

namespace dve {

// A plain text field (ftString, ftFixedChar or ftGuid), whose text is one
// Windows-1252 byte per character in its buffer.
bool DVEIsPlainTextField(const platform::TField& field);

// Writes text into a plain text field as its text setter writes the same
// characters: each byte is one character there and back, cut to the field's
// width. False, writing nothing, for any other kind of field.
bool DVEWriteAnsiText(platform::TField& field, std::string_view text);

}  // namespace dve

/*
 * Puts ready-made bytes into a field's data without converting them, after checking that the
 * field's run-time class is exactly the plain text one.
 */
#include "engine/components/DVEFieldText.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "platform/db/Fields.h"

namespace dve {

bool DVEIsPlainTextField(const platform::TField& field) {
  // Not a subclass: a wide text field holds two bytes a character.
  return typeid(field) == typeid(platform::TStringField);
}

bool DVEWriteAnsiText(platform::TField& field, std::string_view text) {
  if (!DVEIsPlainTextField(field)) return false;
  // A negative size counts as 0; cast directly, -1 would become a huge limit.
  const size_t length = std::min(text.size(), static_cast<size_t>(std::max(field.Size(), 0)));
  TDVETextBuffer buffer(static_cast<size_t>(std::max(field.DataSize(), 0)) + 1);
  std::memcpy(buffer.Data(), text.data(), std::min(length, buffer.Size()));
  field.SetData(buffer.Data());
  return true;
}

}  // namespace dve

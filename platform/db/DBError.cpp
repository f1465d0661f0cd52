/*
 * Builds and throws EDatabaseError from a finished text or from a format with its arguments; the
 * component is optional, and a null one leaves an empty name.
 */
#include "platform/db/DBError.h"

#include "platform/rtl/Classes.h"

namespace platform {

EDatabaseError::EDatabaseError(std::u16string message, const TComponent* component)
    : Exception(std::move(message)),
      LComponent(component),
      FComponentName(component != nullptr ? component->Name() : std::u16string()) {}

void DatabaseError(std::u16string_view message, const TComponent* component) {
  throw EDatabaseError(std::u16string(message), component);
}

void DatabaseErrorFmt(std::u16string_view format, std::initializer_list<FormatArg> args, const TComponent* component) {
  throw EDatabaseError(Format(format, args), component);
}

}  // namespace platform

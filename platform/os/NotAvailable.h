// The error of a desktop feature that this system lacks and whose caller
// has no failure path of its own: "<feature> is not available on this system".
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"

namespace platform {

class ENotAvailable : public Exception {
 public:
  explicit ENotAvailable(std::u16string_view feature)
      : Exception(std::u16string(feature) + u" is not available on this system") {}
};

}  // namespace platform

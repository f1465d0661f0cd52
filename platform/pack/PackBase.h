// The pack's classes live in platform::pack and take the desktop layer's
// names as their own, as the property records' macros (Controls.h) name
// them unqualified.
#pragma once

#include "platform/vcl/Controls.h"

namespace platform::pack {
using namespace platform::vcl;  // NOLINT(google-build-using-namespace)
}  // namespace platform::pack

// Small pieces shared by the typed value's sources (conversions, comparison
// and arithmetic, functions); not part of the value's interface.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/foundation/DVEDataTypes.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace dve::variant_detail {

inline constexpr long double kTwoTo63 = 9223372036854775808.0L;

// The SQL name of a type, as the messages show it.
inline std::u16string SqlName(TDVEBaseFieldType t) {
  return platform::AnsiToWide(BaseFieldTypeToSqlName(t));
}

[[noreturn]] inline void NotNumeric(int32_t code, const char16_t* op) {
  throw EDVEException(code, u"Not numeric argument in numeric operator '%s'", {std::u16string(op)});
}

// Nearest integer, ties to even; outside 64 bits the platform's range error.
inline int64_t RoundToInt64(long double x) {
  const long double r = std::nearbyint(x);
  if (!(r >= -kTwoTo63 && r < kTwoTo63)) throw platform::ERangeError();
  return static_cast<int64_t>(r);
}

}  // namespace dve::variant_detail

#include "platform/rtl/Extended.h"

#include <cmath>
#include <limits>
#include "platform/rtl/ByteOrder.h"

namespace platform {

namespace {
constexpr int kBias = 16383;
constexpr int kMaxExponent = 0x7FFF;
}  // namespace

void ExtendedToBytes(long double value, uint8_t out[kExtendedSize]) {
  uint64_t significand = 0;
  int exponent = 0;
  const bool negative = std::signbit(value);
  if (std::isnan(value)) {
    exponent = kMaxExponent;
    significand = 0xC000000000000000ULL;  // the quiet NaN the processor makes
  } else if (std::isinf(value)) {
    exponent = kMaxExponent;
    significand = 0x8000000000000000ULL;
  } else if (value != 0) {
    int e = 0;
    const long double m = std::frexp(std::fabs(value), &e);  // m in [0.5, 1)
    significand = static_cast<uint64_t>(std::ldexp(m, 64));
    exponent = e - 1 + kBias;
    if (exponent >= kMaxExponent) {
      exponent = kMaxExponent;
      significand = 0x8000000000000000ULL;
    } else if (exponent <= 0) {
      const int shift = 1 - exponent;
      significand = shift >= 64 ? 0 : significand >> shift;
      exponent = 0;
    }
  }
  PutU64(out, significand);
  PutU16(out + 8, static_cast<uint16_t>(static_cast<unsigned>(exponent) | (negative ? 0x8000u : 0u)));
}

long double ExtendedFromBytes(const uint8_t in[kExtendedSize]) {
  uint64_t significand = GetU64(in);
  const unsigned top = GetU16(in + 8);
  const bool negative = (top & 0x8000u) != 0;
  const int exponent = static_cast<int>(top & 0x7FFFu);
  long double v;
  if (exponent == kMaxExponent) {
    v = (significand << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                : std::numeric_limits<long double>::quiet_NaN();
  } else {
    const int e = exponent == 0 ? 1 - kBias - 63 : exponent - kBias - 63;
    v = std::ldexp(static_cast<long double>(significand), e);
  }
  return negative ? -v : v;
}

}  // namespace platform

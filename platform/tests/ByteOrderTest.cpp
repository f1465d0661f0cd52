#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/rtl/ByteOrder.h"

namespace platform {
namespace {

using Bytes = std::vector<uint8_t>;

// Each value with the byte image the file formats give it, read from an odd
// address so that no load relies on alignment.
struct Image {
  uint8_t buffer[9] = {};
  uint8_t* at() { return buffer + 1; }
  Bytes Taken(size_t n) { return Bytes(at(), at() + n); }
};

TEST(ByteOrder, IntegersHaveTheirLittleEndianImages) {
  Image m;
  PutU16(m.at(), 0xA1B2);
  EXPECT_EQ(m.Taken(2), (Bytes{0xB2, 0xA1}));
  EXPECT_EQ(GetU16(m.at()), 0xA1B2);
  PutI16(m.at(), -2);
  EXPECT_EQ(m.Taken(2), (Bytes{0xFE, 0xFF}));
  EXPECT_EQ(GetI16(m.at()), -2);

  PutU32(m.at(), 0xA1B2C3D4u);
  EXPECT_EQ(m.Taken(4), (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
  EXPECT_EQ(GetU32(m.at()), 0xA1B2C3D4u);
  PutI32(m.at(), INT32_MIN);
  EXPECT_EQ(m.Taken(4), (Bytes{0x00, 0x00, 0x00, 0x80}));
  EXPECT_EQ(GetI32(m.at()), INT32_MIN);

  PutU64(m.at(), 0x0102030405060708ull);
  EXPECT_EQ(m.Taken(8), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(GetU64(m.at()), 0x0102030405060708ull);
  PutI64(m.at(), -1 - (int64_t{1} << 40));
  EXPECT_EQ(m.Taken(8), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}));
  EXPECT_EQ(GetI64(m.at()), -1 - (int64_t{1} << 40));
}

TEST(ByteOrder, FloatsHaveTheirIEEEImages) {
  Image m;
  PutF64(m.at(), 13.0);  // the current database format version
  EXPECT_EQ(m.Taken(8), (Bytes{0, 0, 0, 0, 0, 0, 0x2A, 0x40}));
  EXPECT_EQ(GetF64(m.at()), 13.0);
  PutF32(m.at(), 9.0f);  // the container version
  EXPECT_EQ(m.Taken(4), (Bytes{0, 0, 0x10, 0x41}));
  EXPECT_EQ(GetF32(m.at()), 9.0f);
}

TEST(ByteOrder, WidthsOfZeroToEightBytes) {
  for (int n = 0; n <= 8; ++n) {
    Image m;
    std::fill(std::begin(m.buffer), std::end(m.buffer), 0xEE);
    PutUN(m.at(), n, 0x8877665544332211ull);
    for (int i = 0; i < n; ++i) EXPECT_EQ(m.at()[i], 0x11 * (i + 1)) << n;
    for (int i = n; i < 8; ++i) EXPECT_EQ(m.at()[i], 0xEE) << n;  // nothing beyond the width
    const uint64_t low = n == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
    EXPECT_EQ(GetUN(m.at(), n), 0x8877665544332211ull & low) << n;
  }
}

TEST(ByteOrder, BigEndianWords) {
  Image m;
  PutU32BE(m.at(), 0xA1B2C3D4u);
  EXPECT_EQ(m.Taken(4), (Bytes{0xA1, 0xB2, 0xC3, 0xD4}));
  EXPECT_EQ(GetU32BE(m.at()), 0xA1B2C3D4u);
  EXPECT_EQ(GetU32(m.at()), 0xD4C3B2A1u);
}

}  // namespace
}  // namespace platform

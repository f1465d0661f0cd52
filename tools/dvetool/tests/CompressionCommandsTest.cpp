/*
 * Runs the tool at DVETOOL_PATH with pack or unpack arguments, feeds it the data as input and
 * compares its exit code, output and error text. Packed output of one run is the input of the
 * next, so a round trip crosses two separate runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunTool.h"

namespace {

tooltest::Result Dvetool(const std::vector<std::string>& args, const std::string& input = {}) {
  return tooltest::Run(DVETOOL_PATH, args, input);
}

// 2000 lines that repeat every 37, 33458 bytes in all, so each algorithm can get below a quarter,
// 8364 bytes.
std::string Sample() {
  std::string s;
  for (int i = 0; i < 2000; ++i) s += "shopping list " + std::to_string(i % 37) + "\n";
  return s;
}

TEST(DvetoolCompression, PackAndUnpackRoundTripEveryAlgorithm) {
  const std::string in = Sample();
  for (const char* alg : {"zlib", "bzip", "ppm"}) {
    const auto packed = Dvetool({"pack", alg, "6"}, in);
    ASSERT_EQ(packed.code, 0) << alg << packed.err;
    EXPECT_LT(packed.out.size(), in.size() / 4);
    // The original size has to be passed along: unpack takes it as an argument and fails when the
    // data does not match it.
    const auto back = Dvetool({"unpack", alg, std::to_string(in.size())}, packed.out);
    ASSERT_EQ(back.code, 0) << alg << back.err;
    EXPECT_EQ(back.out, in);
    // Another expected size is a failure.
    const auto wrong = Dvetool({"unpack", alg, std::to_string(in.size() + 1)}, packed.out);
    EXPECT_EQ(wrong.code, 1) << alg;
    EXPECT_EQ(wrong.out, "");
  }
  EXPECT_EQ(Dvetool({"pack", "zlib", "6"}, in).out.substr(0, 2), "\x78\x9C");
  EXPECT_EQ(Dvetool({"pack", "bzip", "9"}, in).out.substr(0, 4), "BZh9");
  // The explicit length 10 keeps the zero bytes, at which a plain literal would end.
  EXPECT_EQ(Dvetool({"pack", "ppm", "1"}, "a").out, std::string("\x11\x60\x00\x00\x7A\x1A\x21\x6D\x00\x00", 10));
}

TEST(DvetoolCompression, FailuresAndUsage) {
  const auto empty = Dvetool({"pack", "zlib", "6"}, "");
  EXPECT_EQ(empty.code, 1);
  EXPECT_EQ(empty.err, "Compress buffer failed. CompAlg = 1, CompMode = 6, InSize = 0, OutSize = 0\n");
  // Level 0 ends in 1 here, a failed run, while level 10 below ends in 2, a usage error.
  EXPECT_EQ(Dvetool({"pack", "bzip", "0"}, "abc").code, 1);
  EXPECT_EQ(Dvetool({"pack", "ppm", "0"}, "abc").code, 1);
  const auto corrupt = Dvetool({"unpack", "zlib", "10"}, "not a stream");
  EXPECT_EQ(corrupt.code, 1);
  EXPECT_EQ(corrupt.out, "");
  // Algorithm names are case-sensitive, and the last two sizes lie outside the signed 64-bit range
  // on either side.
  for (const auto& args : std::vector<std::vector<std::string>>{{"pack", "lzw", "1"},
                                                                {"pack", "ZLIB", "1"},
                                                                {"pack", "zlib", "10"},
                                                                {"pack", "zlib"},
                                                                {"unpack", "zlib", "0"},
                                                                {"unpack", "zlib", "-5"},
                                                                {"unpack", "zlib", "9999999999999999999"},
                                                                {"unpack", "zlib", "-9999999999999999999"}}) {
    EXPECT_EQ(Dvetool(args, "abc").code, 2) << args[1] << " " << (args.size() > 2 ? args[2] : "");
  }
}

}  // namespace

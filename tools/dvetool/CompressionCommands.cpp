// dvetool pack and unpack: the engine's buffer compression on standard
// input, raw bytes on standard output.
#include <cstdint>
#include <limits>
#include <string>

#include "engine/foundation/DVECompressBuffers.h"
#include "platform/rtl/Format.h"
#include "tools/dvetool/Dvetool.h"

namespace dvetool {
namespace {

// The match is exact and case-sensitive. Any other word ends in a usage error, so Pack and Unpack
// go on with one of these three algorithms or not at all.
dve::TDVECompressionAlgorithm Algorithm(const std::string& name) {
  if (name == "zlib") return dve::acaZLIB;
  if (name == "bzip") return dve::acaBZIP;
  if (name == "ppm") return dve::acaPPM;
  throw UsageError("ALGORITHM must be zlib, bzip or ppm");
}

void Pack(Context& c) {
  const auto algorithm = Algorithm(c.Arg(0));
  // The range 0 to 9 is checked before the cast, so narrowing to uint8_t cannot change the value.
  const auto mode = static_cast<uint8_t>(ParseDecimal(c.Arg(1), "MODE", 0, 9));
  const std::string& in = c.Input();
  dve::TDVEMemoryBlock out;
  int32_t outSize = 0;
  if (!dve::DVECompressBuffer(algorithm, mode, in.data(), InputSize(in), out, outSize)) {
    throw Failure(
        platform::FormatUtf8("Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
                             {static_cast<int32_t>(algorithm), static_cast<int32_t>(mode), InputSize(in), outSize}));
  }
  // Reached only after the engine reported success, so a failed run puts no partial result into
  // the output. The copy takes outSize bytes from the block.
  c.Out().assign(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(outSize));
}

void Unpack(Context& c) {
  const auto algorithm = Algorithm(c.Arg(0));
  const auto expected = static_cast<int32_t>(ParseDecimal(c.Arg(1), "SIZE", 1, std::numeric_limits<int32_t>::max()));
  const std::string& in = c.Input();
  dve::TDVEMemoryBlock out;
  // Goes into the call as the size the user announced and is compared afterwards as the size the
  // engine reports. expected keeps the announced number for that comparison.
  int32_t outSize = expected;
  if (!dve::DVEDecompressBuffer(algorithm, in.data(), InputSize(in), out, outSize)) {
    throw Failure(platform::FormatUtf8("Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                                       {static_cast<int32_t>(algorithm), InputSize(in), expected}));
  }
  // A successful call is not enough: with SIZE 100 and a result of 90 bytes the command fails here
  // and writes nothing.
  if (outSize != expected) {
    throw Failure(
        platform::FormatUtf8("Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d", {outSize, expected}));
  }
  c.Out().assign(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(outSize));
}

const Registration kPack(
    {"pack", "pack zlib|bzip|ppm MODE", "compresses standard input (MODE 0 to 9)", 2, 2, {}, &Pack});
const Registration kUnpack(
    {"unpack", "unpack zlib|bzip|ppm SIZE", "decompresses standard input to SIZE bytes", 2, 2, {}, &Unpack});

}  // namespace
}  // namespace dvetool

// dvetool help, version and crc.
#include <cstdio>

#include "engine/foundation/DVEChecksums.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/Dvetool.h"

namespace dvetool {
namespace {

void Help(Context& c) {
  toolframe::PrintHelp(c, "dvetool", "dvetool: the Dovra database engine's workbench", 56);
}

void Version(Context& c) {
  // DOVRA_VERSION must expand to a string literal, because the two are joined at compile time.
  c.Print("dvetool " DOVRA_VERSION);
}

void Crc(Context& c) {
  const auto wide = platform::Utf8ToUtf16Strict(c.Arg(0));
  // Malformed UTF-8 gives no value to checksum, so it ends as a usage error before any output.
  if (!wide) throw UsageError("TEXT is not UTF-8");
  char buf[16];
  // Zero-padded to eight digits: 0x1A2B prints as 00001A2B.
  std::snprintf(buf, sizeof buf, "%08X", dve::DVECalcWideStringCRC(*wide, true));
  c.Print(buf);
}

const Registration kHelp({"help", "help", "lists the subcommands", 0, 0, {}, &Help});
const Registration kVersion({"version", "version", "prints the version", 0, 0, {}, &Version});
// Crc reads Arg(0) without checking the count itself, so it relies on the 1, 1 here.
const Registration kCrc({"crc", "crc TEXT", "case-insensitive name checksum of TEXT", 1, 1, {}, &Crc});

}  // namespace
}  // namespace dvetool

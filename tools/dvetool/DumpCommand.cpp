// dvetool dump: the whole database as the engine's SQL text.
#include <optional>
#include <string>

#include "engine/foundation/DVECryptoParams.h"
#include "tools/dvetool/DatabaseFiles.h"
#include "tools/dvetool/Dvetool.h"

namespace dvetool {
namespace {

void Dump(Context& c) {
  const std::optional<std::string> password = AnsiPasswordOption(c);
  c.Out() += DatabaseDumpText(c.Arg(0), [&](dve::TDVECryptoParamsEditor& params) {
    if (password) params.SetPassword(*password);
  });
}

const Registration kDump(
    {"dump", "dump FILE [--password PASSWORD]", "the database as SQL text", 1, 1, {"password"}, &Dump});

}  // namespace
}  // namespace dvetool

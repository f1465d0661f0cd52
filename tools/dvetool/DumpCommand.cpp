// dvetool dump: the whole database as the engine's SQL text.
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/DVECryptoParams.h"
#include "tools/dvetool/DatabaseFiles.h"
#include "tools/dvetool/Dvetool.h"

namespace dvetool {
namespace {

void Dump(Context& c) {
  const std::optional<std::string> password = AnsiPasswordOption(c);
  std::vector<std::string> problems;
  c.Out() += DatabaseDumpText(
      c.Arg(0),
      [&](dve::TDVECryptoParamsEditor& params) {
        if (password) params.SetPassword(*password);
      },
      &problems);
  // What the text lacks: said beside it, and in the exit status.
  for (const std::string& problem : problems) c.PrintError("problem: " + problem);
  if (!problems.empty()) throw ReportedFailure("rows left out");
}

const Registration kDump(
    {"dump", "dump FILE [--password PASSWORD]", "the database as SQL text", 1, 1, {"password"}, &Dump});

}  // namespace
}  // namespace dvetool

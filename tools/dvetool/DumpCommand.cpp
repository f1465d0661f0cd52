// dvetool dump: the whole database as the engine's SQL text.
#include <optional>
#include <string>

#include "platform/rtl/Encoding.h"
#include "tools/dvetool/Dvetool.h"
#include "tools/dvetool/FileDatabase.h"

namespace dvetool {
namespace {

void Dump(Context& c) {
  FileDatabase file(c.Arg(0));
  if (const std::optional<std::string> password = AnsiPasswordOption(c)) file.db.CryptoParams().SetPassword(*password);
  file.db.SetReadOnly(true);
  file.db.SetExclusive(false);
  file.db.Open();
  const std::u16string sql = file.db.ExportDatabaseToSQL(true, false, true, false, true, true, true, true, true, true);
  file.db.Close();
  c.Out() += platform::Utf16ToUtf8(sql);
}

const Registration kDump(
    {"dump", "dump FILE [--password PASSWORD]", "the database as SQL text", 1, 1, {"password"}, &Dump});

}  // namespace
}  // namespace dvetool

// dvetool backup and restore: whole database files through the database
// component, as an application reaches them.
#include <optional>
#include <string>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/Dvetool.h"

namespace dvetool {
namespace {

std::u16string WideArg(const std::string& arg, const char* what) {
  const auto wide = platform::Utf8ToUtf16Strict(arg);
  if (!wide) throw UsageError(std::string(what) + " is not UTF-8");
  return *wide;
}

// One database component on FILE in the session "Default"; freed, and so
// closed, with the scope.
class FileDatabase {
 public:
  explicit FileDatabase(const std::string& file) : db(nullptr) {
    db.SetSession(dve::DVEDefaultSession());
    db.SetDatabaseName("dvetool");
    db.SetDatabaseFileName(WideArg(file, "FILE"));
  }
  dve::TDVEDatabase db;
};

void Backup(Context& c) {
  const std::u16string backup = WideArg(c.Arg(1), "BACKUPFILE");
  const std::optional<std::string> password = AnsiPasswordOption(c);
  FileDatabase file(c.Arg(0));
  // The database's own password: the table list is read from it.
  if (password) file.db.CryptoParams().SetPassword(*password);
  file.db.Backup({}, backup);
}

void Restore(Context& c) {
  const std::u16string backup = WideArg(c.Arg(0), "BACKUPFILE");
  const std::optional<std::string> password = AnsiPasswordOption(c);
  FileDatabase file(c.Arg(1));
  // The backup's password; its cipher comes from the backup itself.
  if (password) file.db.BackupParams().CryptoParams().SetPassword(*password);
  file.db.Restore({}, backup);
}

const Registration kBackup({"backup",
                            "backup FILE BACKUPFILE [--password PASSWORD]",
                            "writes the database file into a backup file, replacing it",
                            2,
                            2,
                            {"password"},
                            &Backup});
const Registration kRestore({"restore",
                             "restore BACKUPFILE FILE [--password PASSWORD]",
                             "rebuilds the database file from a backup file",
                             2,
                             2,
                             {"password"},
                             &Restore});

}  // namespace
}  // namespace dvetool

// dvetool compact, repair, backup and restore: whole database files through
// the database component, as an application reaches them.
#include <optional>
#include <string>

#include "engine/components/DVEDatabase.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "tools/dvetool/Dvetool.h"
#include "tools/dvetool/FileDatabase.h"

namespace dvetool {
namespace {

// Compact and repair rebuild the file under the component's settings:
// opened once, the component holds what the file reports (page size,
// extent size, cipher and mode), and the new file keeps them.
void OpenAndClose(FileDatabase& file, Context& c, bool damageAllowed = false) {
  if (const std::optional<std::string> password = AnsiPasswordOption(c)) file.db.CryptoParams().SetPassword(*password);
  try {
    file.db.Open();
  } catch (const dve::EDVEException& e) {
    // Damage that refuses writing leaves the file readable: a repair
    // learns the settings from a read-only open and copies what it reads.
    if (!damageAllowed ||
        (e.NativeError != dve::kDVEPageCountDisagrees && e.NativeError != dve::kDVEFreeSpaceMapDamaged))
      throw;
    file.db.SetReadOnly(true);
    file.db.Open();
    file.db.Close();
    file.db.SetReadOnly(false);
    return;
  }
  file.db.Close();
}

void Compact(Context& c) {
  FileDatabase file(c.Arg(0));
  OpenAndClose(file, c);
  file.db.SetExclusive(true);
  file.db.CompactDatabase();
}

void Repair(Context& c) {
  FileDatabase file(c.Arg(0));
  OpenAndClose(file, c, true);
  std::string log;
  const bool repaired = file.db.RepairDatabase(log, false);
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n') continue;
    c.Out() += log[i];
  }
  if (!repaired) throw ReportedFailure("repair failed");
  // The file was replaced, without what could not be read: the log's last
  // line names it.
  if (file.db.LastRepairLosses() > 0) throw ReportedFailure("repair lost data");
}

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

const Registration kCompact({"compact",
                             "compact FILE [--password PASSWORD]",
                             "rebuilds the database file without its free space",
                             1,
                             1,
                             {"password"},
                             &Compact});
const Registration kRepair({"repair",
                            "repair FILE [--password PASSWORD]",
                            "rebuilds the database file table by table, past tables that cannot be copied; prints "
                            "the log",
                            1,
                            1,
                            {"password"},
                            &Repair});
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

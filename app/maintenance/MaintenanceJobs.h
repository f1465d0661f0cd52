// The maintenance jobs the shutdown runs when due, over the live files
// that the program's opening gives through its links: the automatic backup
// into a slot, the engine's compaction with the picture container's repair
// (only after a backup done in the same run) and the clean-up of look-up
// values.
#pragma once

#include <functional>
#include <string>

#include "app/maintenance/MaintenanceFiles.h"
#include "app/system/MainWindowServices.h"

namespace dovra {

struct TMaintenanceLinks {
  std::u16string Product = u"Dovra";
  // The live pair as it stands and the backup folder.
  std::function<TLivePair()> Live;
  std::function<std::string()> BackupFolder;
  std::function<platform::TDateTime()> Now;
  // Closes the user database (its tables with it) and the picture
  // container; opens them again as the opening does. Reopen runs after
  // every close, whatever the job came to.
  std::function<void()> CloseLive;
  std::function<void()> ReopenLive;
  // The engine's compaction of the closed user database.
  std::function<void()> CompactLive;
  // The open user database (not owned), for the clean-up.
  std::function<dve::TDVEDatabase*()> Database;
  // Each job's step as it starts (the maintenance form's tile of it:
  // "bt_backup", "bt_compact", "bt_cleanrefs") and nullptr when it ends, for
  // the shutdown screen. Unset: nothing shown.
  std::function<void(const char16_t* tile)> Step = {};
  // Whether the program opens a database of these versions (release and
  // build); a mismatch is told as the opening tells it. Unset: any.
  std::function<bool(const std::u16string& release, const std::u16string& build)> VersionsMatch = {};
};

class TMaintenanceJobs final : public IMaintenanceJobs {
 public:
  explicit TMaintenanceJobs(TMaintenanceLinks links) : FLinks(std::move(links)) {}
  TMaintenanceOutcome Backup(int32_t slot) override;
  TMaintenanceOutcome Compact() override;
  TMaintenanceOutcome CleanRefs() override;

 private:
  // Runs work between the close and the reopening of the live files.
  TMaintenanceOutcome WithLiveClosed(const std::function<TMaintenanceOutcome()>& work);
  TMaintenanceLinks FLinks;
  bool FBackupDone = false;
};

// "[M108018] " and the text of 108018 with the reason in place of its
// "<reason>" (the reason's final full stop dropped).
std::u16string BackupNotMadeMessage(const std::u16string& text, const std::u16string& reason);
// The text with the reason in place of its "<reason>" (else after it).
std::u16string TextWithReason(const std::u16string& text, std::u16string reason);

}  // namespace dovra

/*
 * Runs the backup, compaction and clean-up through the callbacks in FLinks and turns standard
 * exceptions from the file work into an outcome with a reason. WithLiveClosed supplies the close
 * and reopening around a job, while TJobStep reports the running step and its end. Backup has to
 * succeed before Compact on the same object, since FBackupDone carries that permission from one to
 * the other.
 */
#include "app/maintenance/MaintenanceJobs.h"

#include <exception>

#include "app/maintenance/CleanRefs.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

TMaintenanceOutcome TMaintenanceJobs::WithLiveClosed(const std::function<TMaintenanceOutcome()>& work) {
  TMaintenanceOutcome outcome;
  try {
    if (FLinks.CloseLive) FLinks.CloseLive();
    outcome = work();
  } catch (const std::exception& e) {
    outcome = {.Done = false, .Reason = platform::Utf8ToUtf16(e.what())};
  }
  // The reopening has its own try block so that it runs even when the close or the work threw. If
  // it fails, its reason replaces the earlier outcome, so even finished work is then reported as
  // not done.
  try {
    if (FLinks.ReopenLive) FLinks.ReopenLive();
  } catch (const std::exception& e) {
    outcome = {.Done = false, .Reason = platform::Utf8ToUtf16(e.what())};
  }
  return outcome;
}

namespace {

// The job's step shown for the block.
class TJobStep {
 public:
  TJobStep(const TMaintenanceLinks& links, const char16_t* tile) : LLinks(links) {
    if (LLinks.Step) LLinks.Step(tile);
  }
  // Being a destructor, this reports the end on early returns as well.
  ~TJobStep() {
    if (LLinks.Step) LLinks.Step(nullptr);
  }
  TJobStep(const TJobStep&) = delete;
  TJobStep& operator=(const TJobStep&) = delete;

 private:
  const TMaintenanceLinks& LLinks;  // not owned
};

}  // namespace

TMaintenanceOutcome TMaintenanceJobs::Backup(int32_t slot) {
  TJobStep step(FLinks, u"bt_backup");
  // Cleared first, so a refused or failed backup withdraws the permission that an earlier one gave
  // Compact.
  FBackupDone = false;
  if (!FLinks.Live || !FLinks.BackupFolder) return {.Reason = u"no live files are known"};
  TMaintenanceOutcome outcome = WithLiveClosed([&] {
    // Live() is asked inside the callback, so the pair is described after CloseLive has run.
    const TFileOutcome made = BackupPair(FLinks.Live(), FLinks.BackupFolder(), AutoBackupName(FLinks.Product, slot),
                                         FLinks.Now ? FLinks.Now() : platform::Now());
    return TMaintenanceOutcome{.Done = made.Done, .Reason = made.Reason};
  });
  FBackupDone = outcome.Done;
  return outcome;
}

TMaintenanceOutcome TMaintenanceJobs::Compact() {
  if (!FBackupDone) return {.Reason = u"no backup was made before the compaction"};
  if (!FLinks.CompactLive) return {.Reason = u"the compaction is not available"};
  TJobStep step(FLinks, u"bt_compact");
  return WithLiveClosed([&] {
    // The database, then the picture container repaired on a copy.
    FLinks.CompactLive();
    // Without a Live link there is no pair to repair, and the compaction alone counts as done.
    if (!FLinks.Live) return TMaintenanceOutcome{.Done = true, .Reason = {}};
    const TFileOutcome repaired = RepairContainerFile(FLinks.Live());
    return TMaintenanceOutcome{.Done = repaired.Done, .Reason = repaired.Reason};
  });
}

TMaintenanceOutcome TMaintenanceJobs::CleanRefs() {
  if (!FLinks.Database) return {.Reason = u"the clean-up is not available"};
  TJobStep step(FLinks, u"bt_cleanrefs");
  // Opened again as the opening opens it (exclusively), then cleaned in
  // one transaction.
  TMaintenanceOutcome outcome = WithLiveClosed([] { return TMaintenanceOutcome{.Done = true, .Reason = {}}; });
  if (!outcome.Done) return outcome;
  try {
    // Fetched only after the reopening, since a pointer taken earlier could refer to the database
    // that was closed.
    dve::TDVEDatabase* db = FLinks.Database();
    if (!db) return {.Reason = u"the user database is not open"};
    CleanLookUpValues(*db);
  } catch (const std::exception& e) {
    return {.Done = false, .Reason = platform::Utf8ToUtf16(e.what())};
  }
  return outcome;
}

std::u16string TextWithReason(const std::u16string& text, std::u16string reason) {
  while (!reason.empty() && (reason.back() == u'.' || reason.back() == u' ')) reason.pop_back();
  std::u16string shown = text;
  // The 8 is the length of "<reason>": "Failed: <reason>." with the reason "disk full." becomes
  // "Failed: disk full."
  if (const size_t at = shown.find(u"<reason>"); at != std::u16string::npos)
    shown.replace(at, 8, reason);
  else
    shown += u" " + reason;
  return shown;
}

std::u16string BackupNotMadeMessage(const std::u16string& text, const std::u16string& reason) {
  return u"[M108018] " + TextWithReason(text, reason);
}

}  // namespace dovra

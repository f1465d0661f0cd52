// The maintenance jobs of the shutdown over the program's live files: the
// user database closed and opened again as the opening opens it (key
// "Get", Exclusive, all tables), the picture container likewise.
#include <cstdio>
#include <memory>

#include "app/maintenance/MaintenanceCommands.h"
#include "app/maintenance/MaintenanceJobs.h"
#include "app/startup/StartMessages.h"
#include "app/startup/StartSequence.h"
#include "app/startup/Tables.h"
#include "app/startup/hv9940.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "container/ContainerFileSystem.h"
#include "data/Product.h"
#include "engine/components/DVEDatabase.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

std::string Utf8(const std::u16string& s) {
  return platform::Utf16ToUtf8(s);
}

// The key function reads the open database's CryptoParams when it is called, not when the pair is
// built, so dm9000 must still exist then. Container stays empty while no picture container is in
// use.
TLivePair LivePairOf(TMainWindowServices& w) {
  return {.Database = Utf8(w.vgs_dbdir + u"Dovra.adb"),
          .Container = w.vgb_cfs_open ? Utf8(w.vgs_cfsfile) : std::string(),
          .PutKey = [](dve::TDVEDatabase& db) { db.CryptoParams().Assign(&dm9000->DovraDataBase->CryptoParams()); },
          .ContainerPassword = platform::WideToAnsi(w.vgs_cfspassword)};
}

void CloseLive(TMainWindowServices& w) {
  // Readers stop first, then the tables close, then the database under them, and the container
  // goes last. vgb_cfs_open is left as it is, since ReopenLive needs it to know whether a
  // container was in use.
  if (w.StopBackgroundReads) w.StopBackgroundReads(&w);
  proc_Global_Close_Tables(w);
  proc_Global_Close_Dovra_DB(w);
  w.vgo_cfs.reset();
}

void ReopenLive(TMainWindowServices& w) {
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  // Exclusive and the key are set before Open, which works with both. If the fm9940 form is not
  // found, the key step is skipped and the database keeps the parameters it has.
  db.SetExclusive(true);
  if (auto* fm9940 = dynamic_cast<Tfm9940*>(w.FindForm(u"fm9940"))) fm9940->Security_GetSetV5(db, u"Get");
  if (!db.Connected()) db.Open();
  proc_Global_Open_Tables(w);
  // Reopened only when the run had a container and CloseLive has released it; a container still
  // held is kept.
  if (w.vgb_cfs_open && !w.vgo_cfs)
    w.vgo_cfs = std::make_unique<cfs::TContainerFileSystem>(
        Utf8(w.vgs_cfsfile), platform::fmOpenReadWrite, platform::WideToAnsi(w.vgs_cfspassword), "", "", cfs::cfsNone);
}

}  // namespace

void InstallMaintenanceJobs(TMainWindowServices& w) {
  TStartUpState& state = StartUp(w);
  // The jobs are made once for each start-up state, so a second call changes nothing.
  if (state.MaintenanceJobs) return;
  TMainWindowServices* p = &w;
  // Product is copied now, while the function links read w at each call and so see folders and
  // versions that are set later.
  const TMaintenanceLinks links{
      .Product = w.vgs_progname,
      .Live = [p] { return LivePairOf(*p); },
      .BackupFolder = [p] { return Utf8(p->vgs_dir_backup); },
      .Now = [] { return platform::Now(); },
      .CloseLive = [p] { CloseLive(*p); },
      .ReopenLive = [p] { ReopenLive(*p); },
      .CompactLive = [] { dm9000->DovraDataBase->CompactDatabase(); },
      .Database = [] { return dm9000 ? dm9000->DovraDataBase : nullptr; },
      .Step = [p](const char16_t* tile) { ShowShutdownStep(*p, tile); },
      // A restored file's versions against the program's, a mismatch told
      // as the opening tells it.
      .VersionsMatch =
          [p](const std::u16string& release, const std::u16string& build) {
            // The window's own version strings win; the product's are used only where those are
            // empty.
            const std::u16string ours = p->vgs_release.empty() ? ProductRelease() : p->vgs_release;
            const std::u16string ourBuild = p->vgs_build.empty() ? ProductBuild() : p->vgs_build;
            if (release == ours && build == ourBuild) return true;
            p->Hvco_Click(
                StartMessage(u"M100099", {release + u" - " + build, ours + u" - " + ourBuild}, p->vgs_progname),
                platform::vcl::mtWarning, platform::vcl::mbOK, 99998);
            return false;
          }};
  // The start-up state owns the jobs; w gets a plain pointer, valid only as long as that state
  // keeps them.
  state.MaintenanceJobs = std::make_shared<TMaintenanceJobs>(links);
  SetProgramMaintenanceLinks(links);
  w.MaintenanceJobs = state.MaintenanceJobs.get();
}

void LogMaintenanceOutcome(const char* job, const TMaintenanceOutcome& outcome) {
  if (outcome.Done) return;
  std::fprintf(stderr, "Dovra: the %s was not done: %s\n", job, Utf8(outcome.Reason).c_str());
}

}  // namespace dovra

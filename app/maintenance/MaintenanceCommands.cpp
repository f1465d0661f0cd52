/*
 * Runs the backup, compaction, clean-up, restore, archive and emptying over the program's live
 * files and keeps the main window's hint, bars and status in step with them. A command first takes
 * the shared links from LinksSlot and gives up with a reason when they cannot name the live pair.
 * It then builds a TStepShown for the busy state and passes its file work to WithLiveClosed, which
 * closes the files, runs the work and opens them again. The clean-up differs: it closes and
 * reopens first and then works on the open database. The setting functions at the end go through
 * the data module's settings table and need it open, so they belong outside the closed stretch.
 */
#include "app/maintenance/MaintenanceCommands.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <memory>

#include "app/maintenance/CleanRefs.h"
#include "app/maintenance/EmptyDatabase.h"
#include "app/maintenance/MoveArchive.h"
#include "app/system/ComponentOps.h"
#include "app/system/ControlKinds.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVETable.h"
#include "platform/db/Fields.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

// Empty until SetProgramMaintenanceLinks runs and again after ClearProgramMaintenanceLinks; a
// command that finds it empty ends as not done.
std::unique_ptr<TMaintenanceLinks>& LinksSlot() {
  static std::unique_ptr<TMaintenanceLinks> links;
  return links;
}

std::string Utf8(const std::u16string& s) {
  return platform::Utf16ToUtf8(s);
}

std::u16string Wide(const char* s) {
  return platform::Utf8ToUtf16(s);
}

// The shutdown screen's step while it shows.
void ShutdownStep(TMainWindowServices& w, const std::u16string& text) {
  vcl::TForm* screen = w.FindForm(u"fm9998");
  if (!screen || !screen->Visible()) return;
  platform::TComponent* step = screen->FindComponent(u"lb_action_todo");
  ops::SetCaption(step, text);
  ops::Repaint(step);
}

// The window's bars: the big one and the two small ones, shown or hidden,
// at a position.
constexpr const char16_t* kBars[] = {u"pb_progress", u"pb_progress_mainmenu", u"pb_progress_mainmenuq"};

// Showing also resets each bar to 0..100 at 0, so MoveBars can be given plain percentages. Hiding
// leaves range and position as they are.
void ShowBars(TMainWindowServices& w, bool on) {
  for (const char16_t* name : kBars) {
    platform::TComponent* bar = w.FindComponent(name);
    if (!bar) continue;
    if (on && IsBar(*bar)) {
      SetBarMinimum(*bar, 0);
      SetBarMaximum(*bar, 100);
      SetBarPosition(*bar, 0);
    }
    ops::SetVisible(bar, on);
  }
  if (platform::TComponent* mirror = w.OnOverlay(u"pb_progress_mainmenuq5000")) ops::SetVisible(mirror, on);
  // The menu panel gives way while the bars show. It comes back with their hiding only if
  // vgb_menu_button is set.
  ops::SetVisible(w.FindComponent(u"pn_menu_1000"), !on && w.vgb_menu_button);
}

void MoveBars(TMainWindowServices& w, double position) {
  for (const char16_t* name : kBars)
    if (platform::TComponent* bar = w.FindComponent(name); bar && IsBar(*bar)) SetBarPosition(*bar, position);
  if (platform::TComponent* mirror = w.OnOverlay(u"pb_progress_mainmenuq5000"); mirror && IsBar(*mirror))
    SetBarPosition(*mirror, position);
}

// The step in the busy hint and on the shutdown screen, the window busy;
// undone at the end of the block.
class TStepShown {
 public:
  // Ends disc listening first if its panel is visible, then sets the status, hint and shutdown
  // step. The window must outlive this object, which keeps a reference to it for the destructor.
  TStepShown(TMainWindowServices& w, const std::u16string& step) : LWindow(w) {
    if (w.bts_disc_play_closeClick && ops::Visible(w.FindComponent(u"pn_metro_disc_listen")))
      w.bts_disc_play_closeClick(&w);
    w.proc_status(1, u"R");
    w.vgb_hint_hold = true;
    w.show_metro_hint(u"busy", step);
    ShutdownStep(w, step + u" ...");
  }
  ~TStepShown() {
    LWindow.vgb_hint_hold = false;
    LWindow.show_metro_hint(u"", u"");
    ShutdownStep(LWindow, u"");
    // The status is put back only when vgb_busy is false, so a step run inside a longer busy task
    // does not end that task's busy state.
    if (!LWindow.vgb_busy) LWindow.proc_status(0, u"G");
  }
  TStepShown(const TStepShown&) = delete;
  TStepShown& operator=(const TStepShown&) = delete;

 private:
  TMainWindowServices& LWindow;  // not owned
};

// The work between the close of the live files and their opening again,
// which runs whatever the work came to; an error is not done with its
// words.
template <class Outcome, class Work>
Outcome WithLiveClosed(const TMaintenanceLinks& links, Work&& work) {
  // Starts as not done. A throw from the close or from the work ends up as a reason here, so
  // control still reaches the reopening below.
  Outcome outcome{};
  try {
    if (links.CloseLive) links.CloseLive();
    outcome = work();
  } catch (const std::exception& e) {
    outcome = Outcome{};
    outcome.Reason = Wide(e.what());
  }
  try {
    if (links.ReopenLive) links.ReopenLive();
  } catch (const std::exception& e) {
    // A failed reopening turns even successful work into not done and replaces its reason. Other
    // fields stay, so a restore still reports its SafetySlot.
    outcome.Done = false;
    outcome.Reason = Wide(e.what());
  }
  return outcome;
}

// Returns null exactly when it has written a reason, so callers can return their outcome at once.
// Live must be set because the commands ask it for the file paths; the other links are optional or
// checked where they are used.
const TMaintenanceLinks* LinksOrReason(TFileOutcome& outcome) {
  const TMaintenanceLinks* links = ProgramMaintenanceLinks();
  if (!links || !links->Live) outcome.Reason = u"the program's data files are not known";
  return links && links->Live ? links : nullptr;
}

// An explicit folder wins, then the BackupFolder link, then the window's vgs_dir_backup.
std::string BackupFolderOf(TMainWindowServices& w, const TMaintenanceLinks& links, const std::u16string& folder) {
  if (!folder.empty()) return Utf8(folder);
  return links.BackupFolder ? links.BackupFolder() : Utf8(w.vgs_dir_backup);
}

// Opens the table if it is closed and moves to its first row, the one the settings are read from
// and written to. Null means no data module or table; a table without rows is still returned, so
// callers test IsEmpty themselves.
dve::TDVETable* SettingsTable() {
  if (!dm9000 || !dm9000->tbhv_syst_master) return nullptr;
  dve::TDVETable* t = dm9000->tbhv_syst_master;
  if (!t->Active()) t->Open();
  t->First();
  return t;
}

// Does nothing when there is no table or no row, so storing a setting then is silently skipped.
template <class Set>
void EditSetting(Set&& set) {
  dve::TDVETable* t = SettingsTable();
  if (!t || t->IsEmpty()) return;
  t->Edit();
  set(*t);
  t->Post();
}

}  // namespace

// Keeps a copy of its own. Setting again destroys the earlier copy, so a pointer got from
// ProgramMaintenanceLinks must not be kept across this call or the clearing.
void SetProgramMaintenanceLinks(const TMaintenanceLinks& links) {
  LinksSlot() = std::make_unique<TMaintenanceLinks>(links);
}

void ClearProgramMaintenanceLinks() {
  LinksSlot().reset();
}

const TMaintenanceLinks* ProgramMaintenanceLinks() {
  return LinksSlot().get();
}

// Falls back to the text stored under form number 1080 when the form does not exist or has no such
// component.
std::u16string MaintenanceStep(TMainWindowServices& w, const char16_t* tile) {
  if (vcl::TForm* form = w.FindForm(u"fm1080"))
    if (platform::TComponent* c = form->FindComponent(tile)) return ops::Caption(c);
  return w.TextByKey(tile, 1080, 0);
}

void ShowShutdownStep(TMainWindowServices& w, const char16_t* tile) {
  ShutdownStep(w, tile ? MaintenanceStep(w, tile) + u" ..." : std::u16string());
}

TFileOutcome BackupLive(TMainWindowServices& w, TBackupKind kind, const std::u16string& folder, int32_t slot,
                        platform::TDateTime now) {
  TFileOutcome outcome;
  const TMaintenanceLinks* links = LinksOrReason(outcome);
  if (!links) return outcome;
  TStepShown shown(w, MaintenanceStep(w, u"bt_backup"));
  const std::string target = BackupFolderOf(w, *links, folder);
  // The slot counts only for an automatic backup and is brought into 1..5 first: 3 gives a name
  // ending in "Auto 03", while 7 gives "Auto 01".
  const std::u16string name =
      kind == TBackupKind::Manual ? ManualBackupName(links->Product, now) : AutoBackupName(links->Product, slot);
  return WithLiveClosed<TFileOutcome>(*links, [&] { return BackupPair(links->Live(), target, name, now); });
}

TFileOutcome CompactLive(TMainWindowServices& w) {
  TFileOutcome outcome;
  const TMaintenanceLinks* links = LinksOrReason(outcome);
  if (!links) return outcome;
  const std::u16string step = MaintenanceStep(w, u"bt_compact");
  TStepShown shown(w, step);
  w.show_metro_hint(u"busy", step + u" (1/2)");
  ShowBars(w, true);
  // Declared after shown, so it runs before it: the files are open again, then the bars go, then
  // the busy step is undone.
  platform::TScopeExit bars([&] { ShowBars(w, false); });
  return WithLiveClosed<TFileOutcome>(*links, [&] {
    // Without the compaction link the container's repair is not tried either. An error thrown by
    // the compaction skips it too and becomes the reason in WithLiveClosed.
    if (!links->CompactLive) return TFileOutcome{.Done = false, .Reason = u"the compaction is not available"};
    links->CompactLive();
    w.show_metro_hint(u"busy", step + u" (2/2)");
    MoveBars(w, 0);
    const TFileOutcome repaired = RepairContainerFile(links->Live());
    MoveBars(w, 100);
    return repaired;
  });
}

TFileOutcome CleanLive(TMainWindowServices& w) {
  TFileOutcome outcome;
  const TMaintenanceLinks* links = LinksOrReason(outcome);
  if (!links) return outcome;
  const std::u16string step = MaintenanceStep(w, u"bt_cleanrefs");
  TStepShown shown(w, step);
  ShowBars(w, true);
  platform::TScopeExit bars([&] { ShowBars(w, false); });
  // Opened again exclusively, as the opening does, before the one
  // transaction.
  outcome = WithLiveClosed<TFileOutcome>(*links, [] { return TFileOutcome{.Done = true, .Reason = {}}; });
  if (!outcome.Done) return outcome;
  // Asked for only after the reopening, since a database pointer taken before the close could be
  // stale.
  dve::TDVEDatabase* db = links->Database ? links->Database() : nullptr;
  if (!db) return {.Reason = u"the user database is not open"};
  using TClock = std::chrono::steady_clock;
  TClock::time_point last{};
  // No real position is -1, so the first report is shown at once.
  int32_t lastPosition = -1;
  // This work runs outside WithLiveClosed, so its errors have to be turned into a reason here.
  try {
    CleanLookUpValues(*db, [&](const TCleanProgress& p) {
      const TClock::time_point at = TClock::now();
      // A new position passes at once; the same one passes only after 100 ms. With 40 shown at 0
      // ms, another 40 at 60 ms is dropped, and 41 at 70 ms is shown.
      if (p.Position == lastPosition && at - last < std::chrono::milliseconds(100)) return;
      last = at;
      lastPosition = p.Position;
      MoveBars(w, p.Position);
      w.show_metro_hint(
          u"busy",
          p.Rows > 0 ? step + u" (" + platform::IntToStr(p.Row) + u"/" + platform::IntToStr(p.Rows) + u")" : step);
      ops::ProcessMessages();
    });
  } catch (const std::exception& e) {
    return {.Reason = Wide(e.what())};
  }
  MoveBars(w, 100);
  return {.Done = true, .Reason = {}};
}

TRestoreOutcome RestoreLive(TMainWindowServices& w, const std::u16string& chosen, bool archive, int32_t slot,
                            platform::TDateTime now) {
  // LinksOrReason fills a TFileOutcome, so its reason is carried over into the restore's own
  // outcome type.
  TFileOutcome missing;
  const TMaintenanceLinks* links = LinksOrReason(missing);
  if (!links) return {.Done = false, .Reason = missing.Reason};
  TStepShown shown(w, MaintenanceStep(w, u"bt_restore"));
  return WithLiveClosed<TRestoreOutcome>(*links, [&] {
    TRestoreRequest request{.Live = links->Live(),
                            .Chosen = Utf8(chosen),
                            .BackupFolder = BackupFolderOf(w, *links, {}),
                            .Product = links->Product,
                            .Slot = slot,
                            .Now = now};
    // Copied out so that the check stored in request holds its own key function and does not refer
    // back to the request it is part of.
    const std::function<void(dve::TDVEDatabase&)> putKey = request.Live.PutKey;
    // RestorePair calls this once the staged copy has passed its integrity checks and before the
    // safety backup. Any text returned refuses the restore while the live files are still
    // untouched.
    request.CheckStaged = [&w, links, putKey](const std::string& staged) -> std::u16string {
      const std::optional<TDatabaseVersions> v = DatabaseVersions(staged, putKey);
      if (!v) return u"the file holds no settings of this program";
      // The VersionsMatch link decides when it is set; otherwise release and build must both equal
      // the window's.
      const bool match = links->VersionsMatch ? links->VersionsMatch(v->Release, v->Build)
                                              : (v->Release == w.vgs_release && v->Build == w.vgs_build);
      if (match) return {};
      return u"it was made by another version of the program (" + v->Release + u" - " + v->Build + u")";
    };
    return archive ? RestoreMoveArchive(request) : RestorePair(request);
  });
}

// The folder is used as given, with no fallback to the backup folder. The archive argument keeps
// its old value when the links are missing or the work throws before the name is known.
TFileOutcome ArchiveLive(TMainWindowServices& w, const std::u16string& folder, platform::TDateTime now,
                         std::u16string& archive) {
  TFileOutcome outcome;
  const TMaintenanceLinks* links = LinksOrReason(outcome);
  if (!links) return outcome;
  TStepShown shown(w, MaintenanceStep(w, u"bt_backup"));
  return WithLiveClosed<TFileOutcome>(*links, [&] {
    const TArchiveOutcome made = WriteMoveArchive(links->Live(), Utf8(folder), links->Product, now);
    archive = platform::Utf8ToUtf16(made.Archive);
    return TFileOutcome{.Done = made.Done, .Reason = made.Reason};
  });
}

TFileOutcome EmptyLiveDatabase(TMainWindowServices& w, platform::TDateTime now) {
  TFileOutcome outcome;
  const TMaintenanceLinks* links = LinksOrReason(outcome);
  if (!links) return outcome;
  const std::u16string step = MaintenanceStep(w, u"bt_emptydb");
  TStepShown shown(w, step);
  ShowBars(w, true);
  platform::TScopeExit bars([&] { ShowBars(w, false); });
  const TFileOutcome emptied = WithLiveClosed<TFileOutcome>(*links, [&] {
    const TLivePair live = links->Live();
    // No master of the emptied data: the next start takes the shipped
    // master again, as after an update, and records that one as applied.
    return EmptyDatabase({.Live = live,
                          .BackupFolder = BackupFolderOf(w, *links, {}),
                          .Product = links->Product,
                          .Master = {},
                          .Background = w.vgs_datadir.empty() ? std::string() : Utf8(w.vgs_datadir + u"background"),
                          .Now = now,
                          .Progress = [&](int32_t n, const std::u16string& table) {
                            std::u16string hint = step + u" (" + platform::IntToStr(n) + u"/6)";
                            if (!table.empty()) hint += u" - " + table + u".";
                            w.show_metro_hint(u"busy", hint);
                            // Six steps spread over 0..100: step 1 gives 17, step 3 gives 50 and
                            // step 6 gives 100.
                            MoveBars(w, std::round(n * 100.0 / 6));
                          }});
  });
  // Runs only after a successful emptying and reopening, so a failed one keeps its record. The
  // path is joined without a separator, so vgs_datadir must end in one.
  if (emptied.Done && !w.vgs_datadir.empty())
    platform::ActiveFileSystem().Delete(Utf8(w.vgs_datadir + u"master/DvMasterDone.adb"));
  return emptied;
}

void StoreSettingDate(const char16_t* field, platform::TDateTime value) {
  EditSetting([&](dve::TDVETable& t) { t.FieldByName(field)->SetAsDateTime(value); });
}

void StoreSettingInt(const char16_t* field, int32_t value) {
  EditSetting([&](dve::TDVETable& t) { t.FieldByName(field)->SetAsInteger(value); });
}

// Returns 0 alike for no table, no row and a null field, so callers cannot tell these apart from a
// stored 0.
platform::TDateTime SettingDate(const char16_t* field) {
  dve::TDVETable* t = SettingsTable();
  if (!t || t->IsEmpty()) return 0;
  platform::TField* f = t->FieldByName(field);
  return f->IsNull() ? 0 : f->AsDateTime();
}

int32_t SettingInt(const char16_t* field) {
  dve::TDVETable* t = SettingsTable();
  if (!t || t->IsEmpty()) return 0;
  return t->FieldByName(field)->AsInteger();
}

std::u16string WithReason(const std::u16string& text, const std::u16string& reason) {
  return reason.empty() ? text : text + u"\n" + reason;
}

}  // namespace dovra

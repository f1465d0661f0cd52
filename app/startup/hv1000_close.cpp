#include "app/shell/hv1000.h"
#include "app/shell/hv1090.h"
#include "app/startup/OpenDatabases.h"
#include "app/startup/StartMessages.h"
#include "app/startup/StartSequence.h"
#include "app/startup/Tables.h"
#include "app/startup/hv9998.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "container/ContainerFileSystem.h"
#include "engine/components/DVEDatabase.h"
#include "platform/os/Clock.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
using platform::TDateTime;

namespace {

constexpr vcl::TColor kMenuHighlight = 15590880;
constexpr vcl::TColor kReadyGreen = 32768;
// The start screen's limit for a slide back to its start page.
constexpr uint32_t kBackToStartMs = 5000;

// The main window's timers, and those of other forms by (form, timer).
constexpr const char16_t* kWindowTimers[] = {u"tm1000_01",
                                             u"tm_daycheck",
                                             u"tm_plan",
                                             u"tm_marketing",
                                             u"tm_infomess",
                                             u"tm_inet_check",
                                             u"film_medplay_timer1",
                                             u"disc_medplay_timer1",
                                             u"film_medplay_timer2",
                                             u"tm_pub",
                                             u"tm_disc_play",
                                             u"tm_play",
                                             u"tm_play_walk",
                                             u"tm_meteo",
                                             u"tm_imag_slideshow",
                                             u"tm_imag_1000_slide",
                                             u"tm_menu_slide",
                                             u"disc_medplay_timer2",
                                             u"tm_realtime"};
constexpr std::pair<const char16_t*, const char16_t*> kFormTimers[] = {
    {u"fm1090", u"tm_today"},    {u"fm9920", u"tm_realtime"},
    {u"fm2100", u"Timer1"},      {u"fm2100", u"Timer2"},
    {u"fm1098", u"Timer1"},      {u"fm1097", u"Timer1"},
    {u"fm1005", u"tm_realtime"}, {u"fm1966", u"tm_imag_1966_slide"},
    {u"fm1968", u"tm_slide"}};

// A form alive of that name, not listed when missing (most come later).
vcl::TForm* LiveForm(std::u16string_view name) {
  for (int32_t i = 0; i < vcl::Screen().FormCount(); ++i)
    if (vcl::TForm* f = vcl::Screen().Forms(i); f->Name() == name) return f;
  return nullptr;
}

void StopTimer(platform::TComponent* owner, std::u16string_view name) {
  if (auto* t = owner ? dynamic_cast<vcl::TTimer*>(owner->FindComponent(name)) : nullptr) t->SetEnabled(false);
}

std::u16string WithOneFullStop(std::u16string text) {
  std::erase(text, u'.');
  return text + u".";
}

dve::TDVETable& Master() {
  dve::TDVETable& t = *dm9000->tbhv_syst_master;
  if (!t.Active()) t.Open();
  t.First();
  return t;
}

// Step 11 of the shutdown, up to the closing: what the run leaves behind.
void StoreLeftovers(TMainWindowServices& w) {
  // 2. The totals emptied.
  dve::TDVETable& totals = *dm9000->tbhv_syst_totals;
  if (!totals.Active()) totals.Open();
  for (totals.First(); !totals.Eof(); totals.Next()) {
    totals.Edit();
    totals.FieldByName(u"hv_syst_totals_text1")->SetAsWideString(u"");
    totals.FieldByName(u"hv_syst_totals_text2")->SetAsWideString(u"");
    totals.FieldByName(u"hv_syst_totals_group")->SetAsWideString(u"");
    totals.FieldByName(u"hv_syst_totals_numb1")->SetAsInteger(0);
    totals.Post();
  }
  totals.First();
  // 3. The messages but the kept kinds; 4. the search hits.
  dm9000->quhv_delete_from_mess->ExecSQL();
  dve::TDVETable& mess = *dm9000->tbhv_syst_mess;
  if (mess.Active()) mess.Refresh();
  if (mess.Active() && mess.RecordCount() > 0)
    ops::SetCaption(w.Named(u"lb_total_dovrafirst"), platform::IntToStr(mess.RecordCount()));
  dm9000->quhv_delete_from_globsearch->ExecSQL();
  // 5. The browser stopped unless the status shows ready.
  auto* stat = dynamic_cast<vcl::TControl*>(w.Named(u"pn_bott_stat"));
  if (!(stat && stat->Color() == kReadyGreen) && w.tb_inet_stopClick) w.tb_inet_stopClick(&w);
  // 6.
  w.update_menu_totals(u"all");
  w.Repaint();
  // 7. The background program's reminder files.
  if (w.vgb_texts_active && w.background_export_details) {
    w.background_export_details(u"plan", u"", u"yes");
    w.background_export_details(u"medc", u"", u"yes");
    w.background_export_details(u"strt", w.CurrentLanguage(), u"no");
  }
  // 8.
  w.proc_status(1, u"R");
  if (w.CleanupMemory) w.CleanupMemory(u"all", 0);
  // 9. The closing time, unless the database was replaced in this run.
  if (!w.vgb_db_replaced) {
    dve::TDVETable& m = Master();
    m.Edit();
    m.FieldByName(u"hv_syst_master_logged_in_now")->SetAsDateTime(platform::Now());
    m.Post();
  }
  // 10. The due maintenance.
  w.proc_status(1, u"R");
  proc_Global_DataBaseCheck(w);
}

void CloseData(TMainWindowServices& w) {
  if (w.StopBackgroundReads) w.StopBackgroundReads(&w);
  for (auto* step : {&proc_Global_Close_Tables, &proc_Global_Close_Dovra_DB}) {
    try {
      w.proc_status(1, u"R");
      step(w);
    } catch (const std::exception&) {
      // What is left open closes with the program; the journal rolls back
      // what was not committed.
    }
  }
  ReleaseDataFolder();
}

}  // namespace

void mm_file_exitClick(TMainWindowServices& w) {
  // Asked while the start runs: the start closes at its end.
  if (TStartUpState& state = StartUp(w); state.Starting) {
    state.CloseAsked = true;
    return;
  }
  w.proc_status(1, u"R");
  ops::Repaint(w.Named(u"bts_exit"));
  if (auto* panel = dynamic_cast<platform::pack::TSmoothPanel*>(w.Named(u"asp_10002b"));
      panel && panel->Fill().Color() == kMenuHighlight && w.Manage_Menu_1000)
    w.Manage_Menu_1000(10002, u"click");
  w.vgb_closing = true;
  w.Close();
}

namespace {

// The pages of the module panels that the next start must not find: the
// calendar off its year, the books' labels, the people's anniversaries and
// the bank's account pages; each panel's own command (a module not built
// yet has none).
void LeaveModuleSubPages(TMainWindowServices& w) {
  if (ops::Visible(w.Named(u"pn_plan"))) {
    auto* layout = dynamic_cast<vcl::TComboBox*>(w.FindComponent(u"cx_plan_data_layout"));
    if (layout && layout->ItemIndex() > 0) {
      layout->SetItemIndex(0);
      if (layout->OnChange) layout->OnChange(layout);
      vcl::ProcessMessages();
      ops::Repaint(w.Named(u"gr_plan_data"));
    }
  }
  struct TSubPage {
    const char16_t *Panel, *PageControl;
    bool (*Leaves)(int32_t page);
    const char16_t *Command, *Repainted;
  };
  static constexpr TSubPage kSubPages[] = {
      {u"pn_book", u"pc_book", [](int32_t page) { return page == 1; }, u"lb_book_label_detaClick", u"pn_book_data"},
      {u"pn_peop", u"pc_peop", [](int32_t page) { return page == 1; }, u"mm_peop_deta_show_pageClick", u"pn_peop_data"},
      {u"pn_bank", u"pc_bank", [](int32_t page) { return page == 1 || page == 2; }, u"mm_bank_acts_show_pageClick",
       u"pn_bank"},
  };
  auto* frame = dynamic_cast<Tfm1000*>(&w);
  if (!frame) return;
  for (const TSubPage& sub : kSubPages) {
    const auto* pages = dynamic_cast<const vcl::TPageControl*>(w.FindComponent(sub.PageControl));
    if (!ops::Visible(w.Named(sub.Panel)) || !pages || !sub.Leaves(pages->ActivePageIndex())) continue;
    if (frame->RunSlot(sub.Command)) {
      vcl::ProcessMessages();
      ops::Repaint(w.Named(sub.Repainted));
    }
  }
}

// Steps 2 to 9 of the shutdown: the window's display wound down and the
// shutdown screen shown in its place.
void LeaveTheWindow(TMainWindowServices& w, Tfm9998* screen) {
  // 2.
  w.proc_status(1, u"R");
  w.show_metro_hint(u"busy", ops::Caption(w.Named(u"lb_loaddata")));
  // 3. The timers.
  for (const char16_t* name : kWindowTimers) StopTimer(&w, name);
  for (const auto& [form, timer] : kFormTimers) StopTimer(LiveForm(form), timer);
  // 4.
  for (const char16_t* name : {u"bts_metro_top_min", u"bts_metro_top_close"}) {
    ops::SetVisible(w.Named(name), false);
    ops::Repaint(w.Named(name));
  }
  // 5. The module page left on its first page, then back to the start
  // page, the wait for its arrival bounded; a slide still under way has
  // shown no module page yet and is left to end.
  auto* frame = dynamic_cast<Tfm1000*>(&w);
  const auto still = [frame] { return !frame || !frame->aps_global->Changing(); };
  if (ops::Visible(w.Named(u"apn_global")) && w.GlobalSliderPage() == 0 && still()) {
    LeaveModuleSubPages(w);
    if (w.imt_apps_page_backClick) {
      w.imt_apps_page_backClick(&w);
      vcl::WaitUntil([&] { return still() && w.GlobalSliderPage().value_or(-1) == -1; }, kBackToStartMs);
    }
  }
  // 6.
  if (w.Visible()) {
    ops::Repaint(w.Named(u"tile_exit"));
    platform::Sleep(200);
    w.show_metro_hint(u"busy", ops::Caption(w.Named(u"lb_loaddata")));
  }
  // 7. The shutdown screen's texts.
  if (w.vgb_db_texts && screen) {
    w.proc_search_all_multi_text(9998, 0, screen);
    screen->lb_bye->SetCaption(WithOneFullStop(screen->lb_bye->Caption()));
    screen->lb_pleasewait->SetCaption(WithOneFullStop(screen->lb_pleasewait->Caption()));
  }
  // 8. The cloud.
  if (vcl::TForm* cloud = LiveForm(u"fm7000")) StopTimer(cloud, u"tm_dovracloud");
  if (w.BAAS_Update_and_LogOut) w.BAAS_Update_and_LogOut(&w);
  // 9. The shutdown screen instead of the window.
  w.Hide();
  if (screen) {
    w.SetDovraMetroFormPos(screen);
    screen->Show();
    screen->Repaint();
  }
  w.vgb_hint_hold = false;
  w.show_metro_hint(u"", u"");
}

}  // namespace

void FormCloseQuery(TMainWindowServices& w, bool& canClose) {
  TStartUpState& state = StartUp(w);
  canClose = state.Closed;
  // A close asked while the start runs waits for its end; one asked
  // during the shutdown is the same shutdown.
  if (state.Closed || state.ShuttingDown) return;
  state.ShuttingDown = true;
  // 2. to 9. An error there (a later module's slot) still closes the data
  // and ends the run; the window stays hidden.
  auto* screen = dynamic_cast<Tfm9998*>(LiveForm(u"fm9998"));
  try {
    LeaveTheWindow(w, screen);
  } catch (const std::exception&) {
    state.ExitStatus = 1;
    vcl::HandleCurrentException();
    w.Hide();
  }
  // 10.
  const uint32_t started = platform::GetTickCount();
  // 11. What the run leaves, the maintenance, the closing.
  if (w.vgb_started) {
    w.vgb_started = false;
    StopTimer(&w, u"tm_meteo");
    // A start stopped before its log-in times were stored leaves them and
    // runs no maintenance: the next start counts from the last real run.
    if (state.LoggedIn) {
      try {
        StoreLeftovers(w);
      } catch (const std::exception& e) {
        state.ExitStatus = 1;
        try {
          w.Hvco_Click(StartMessage(u"M100098", {ErrorReason(e)}, w.vgs_progname), vcl::mtWarning, vcl::mbOK, 99998);
        } catch (const std::exception&) {
          // Without a message window the shutdown goes on.
        }
      }
    }
    CloseData(w);
  } else if (dm9000 && dm9000->DovraDataBase->Connected()) {
    CloseData(w);
  } else {
    ReleaseDataFolder();
  }
  // 12. The picture container, last.
  w.vgo_cfs.reset();
  w.vgb_cfs_open = false;
  // 13. The screen stays up for its least time.
  while (platform::GetTickCount() - started < kShutdownScreenMs) {
    vcl::ProcessMessages();
    platform::Sleep(1);
  }
  // 14.
  if (screen) screen->Close();
  state.ShuttingDown = false;
  state.Closed = true;
  canClose = true;
}

void proc_Global_DataBaseCheck(TMainWindowServices& w) {
  const TDateTime now = platform::Now();
  if (vcl::TForm* maintenance = LiveForm(u"fm1080")) w.proc_search_all_multi_text(1080, 0, maintenance);
  IMaintenanceJobs* jobs = w.MaintenanceJobs;
  if (!jobs || !dm9000) return;
  dve::TDVETable& m = Master();
  const auto* settings = dynamic_cast<const Tfm1090*>(LiveForm(u"fm1090"));
  const auto flag = [&](bool Tfm1090::*loaded, const char16_t* field) {
    return settings ? settings->*loaded : m.FieldByName(field)->AsBoolean();
  };
  const auto due = [&](const char16_t* last, const char16_t* frequency) {
    const platform::TField* l = m.FieldByName(last);
    const double lastRun = l->IsNull() ? 0 : l->AsDateTime();
    return lastRun + m.FieldByName(frequency)->AsInteger() * 1.0 < now;
  };
  const bool backupOn = flag(&Tfm1090::vgb_backup_auto, u"hv_syst_master_backup_auto");
  const bool compactOn = flag(&Tfm1090::vgb_compact_auto, u"hv_syst_master_compact_auto");
  const bool cleanOn = flag(&Tfm1090::vgb_clean_auto, u"hv_syst_master_clean_auto");
  int32_t slot = m.FieldByName(u"hv_syst_master_backup_version")->AsInteger();
  if (slot < 1 || slot > 5) slot = 1;
  bool backupTried = false, backupMade = false;
  // A backup moves its date and slot only when it was made.
  const auto backup = [&] {
    backupTried = true;
    const TMaintenanceOutcome made = jobs->Backup(slot);
    LogMaintenanceOutcome("backup", made);
    if (!made.Done) return;
    backupMade = true;
    // The job closed and reopened the tables: found again.
    Master().Edit();
    m.FieldByName(u"hv_syst_master_backup_last")->SetAsDateTime(now);
    m.FieldByName(u"hv_syst_master_backup_version")->SetAsInteger(slot % 5 + 1);
    m.Post();
  };
  // 2. The backup.
  if (backupOn && due(u"hv_syst_master_backup_last", u"hv_syst_master_backup_frequency")) backup();
  // 3. The compaction, only after a backup made in this run.
  if (compactOn && due(u"hv_syst_master_compact_last", u"hv_syst_master_compact_frequency")) {
    if (!backupTried) backup();
    const TMaintenanceOutcome compacted = backupMade ? jobs->Compact() : TMaintenanceOutcome{};
    if (backupMade) LogMaintenanceOutcome("compaction", compacted);
    if (compacted.Done) {
      Master().Edit();
      m.FieldByName(u"hv_syst_master_compact_last")->SetAsDateTime(now);
      m.Post();
    }
  }
  // 4. The cleaning.
  const bool cleanDue = cleanOn && due(u"hv_syst_master_clean_last", u"hv_syst_master_clean_frequency");
  const TMaintenanceOutcome cleaned = cleanDue ? jobs->CleanRefs() : TMaintenanceOutcome{};
  if (cleanDue) LogMaintenanceOutcome("clean-up", cleaned);
  if (cleaned.Done) {
    Master().Edit();
    m.FieldByName(u"hv_syst_master_clean_last")->SetAsDateTime(platform::Now());
    m.Post();
  }
}

}  // namespace dovra

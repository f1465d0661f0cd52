#include <cstdio>
#include <filesystem>

#include "app/overview/Messages.h"
#include "app/overview/Overview.h"
#include "app/shell/hv0901.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1005.h"
#include "app/shell/hv1090.h"
#include "app/startup/DamagedDatabase.h"
#include "app/startup/OpenDatabases.h"
#include "app/startup/Splash.h"
#include "app/startup/StartMessages.h"
#include "app/startup/StartSequence.h"
#include "app/startup/Tables.h"
#include "app/startup/hv9940.h"
#include "app/startup/hv9945.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEDatabase.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Files.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
using platform::TDateTime;

namespace {

constexpr std::u16string_view kStateName = u"sup_startup_state";
constexpr char16_t kStartRoutine[] = u"Start_My_Dovra";
constexpr char16_t kOpenRoutine[] = u"proc_Open_Dovra";
constexpr char16_t kStatusRoutine[] = u"proc_Dovra_Status_read";
constexpr vcl::TColor kReadyGreen = 32768;
constexpr vcl::TColor kBusyRed = 255;

TStartObserver& Observer() {
  static TStartObserver observer;
  return observer;
}

void Step(TMainWindowServices& w, std::u16string_view routine, int32_t step) {
  if (Observer()) Observer()(w, routine, step);
}

template <class T>
T* FormAs(TMainWindowServices& w, std::u16string_view name) {
  return dynamic_cast<T*>(w.FindForm(name));
}

vcl::TTimer* Timer(TMainWindowServices& w, std::u16string_view name) {
  return dynamic_cast<vcl::TTimer*>(w.FindComponent(name));
}

void EnableTimer(TMainWindowServices& w, std::u16string_view name, uint32_t interval, bool on) {
  if (vcl::TTimer* t = Timer(w, name)) {
    if (interval) t->SetInterval(interval);
    t->SetEnabled(on);
  }
}

dve::TDVETable& Master() {
  dve::TDVETable& t = *dm9000->tbhv_syst_master;
  if (!t.Active()) t.Open();
  t.First();
  return t;
}

dve::TDVETable& Whoami() {
  dve::TDVETable& t = *dm9000->tbhv_syst_whoami;
  if (!t.Active()) t.Open();
  t.First();
  return t;
}

bool MasterFlag(const char16_t* field) {
  return Master().FieldByName(field)->AsBoolean();
}

bool PasswordSet() {
  dve::TDVETable& t = Whoami();
  return !t.IsEmpty() && t.FieldByName(u"hv_syst_whoami_setpassword")->AsBoolean();
}

Tfm1090* Settings(TMainWindowServices& w) {
  return FormAs<Tfm1090>(w, u"fm1090");
}

// The start screen's title: pn_over_head's caption without its last four
// characters, trimmed; the title stays as it is while that caption is
// empty (the overview takes it into its own heading and clears it once it
// has shown), instead of going blank after an unlock.
void SetStartTitle(TMainWindowServices& w) {
  std::u16string head = ops::Caption(w.Named(u"pn_over_head"));
  head = head.size() > 4 ? platform::Trim(head.substr(0, head.size() - 4)) : std::u16string();
  if (!head.empty()) ops::SetCaption(w.Named(u"lb_imt_global_main_title"), head);
}

void BusyOn(TMainWindowServices& w) {
  w.proc_status(1, u"R");
}

// The lock entries follow whether a start password is set.
void ShowLockEntries(TMainWindowServices& w, bool on) {
  for (const char16_t* name : {u"mm_file_password", u"tb_password", u"bts_lock", u"asp_10016a", u"btc_menu_lock"}) {
    platform::TComponent* c = w.Named(name);
    ops::SetEnabled(c, on);
    if (std::u16string_view(name) != u"mm_file_password") ops::SetVisible(c, on);
  }
}

// Translates the password form and shows it modally: false on cancel.
bool AskStartPassword(TMainWindowServices& w) {
  Tfm1005* lock = FormAs<Tfm1005>(w, u"fm1005");
  if (!lock) return true;
  w.proc_search_all_multi_text(1005, 0, lock);
  lock->SetCaption(w.vgs_progname);
  w.SetDovraMetroFormPos(lock);
  lock->bt_question->SetVisible(true);
  if (lock->Visible()) return true;
  return lock->ShowModal() != vcl::mrCancel;
}

// The splash's end: the bar at 100, 200 ms, then hidden and closed.
void CloseSplash() {
  if (!fm0000) return;
  fm0000->pg_new->SetPosition(100);
  fm0000->Repaint();
  ops::ProcessMessages();
  platform::Sleep(200);
  fm0000->Hide();
  fm0000->Close();
}

}  // namespace

TStartUpState::TStartUpState(platform::TComponent* owner) : TComponent(owner) {
  SetName(std::u16string(kStateName));
}

TStartUpState& StartUp(TMainWindowServices& w) {
  if (auto* state = dynamic_cast<TStartUpState*>(w.FindComponent(kStateName))) return *state;
  return *new TStartUpState(&w);
}

void SetStartObserver(TStartObserver observer) {
  Observer() = std::move(observer);
}

void StopStart(TMainWindowServices& w, const std::exception& e) {
  const std::u16string reason = ErrorReason(e);
  if (dm9000) {
    try {
      if (dm9000->DovraDataBase->Connected() && dm9000->DovraDataBase->InTransaction())
        dm9000->DovraDataBase->Rollback();
    } catch (const std::exception&) {
      // The journal puts back what the rollback could not.
    }
  }
  if (fm0000 && fm0000->Visible()) fm0000->Hide();
  // A read of the open user database that fails on its data, under a key
  // its header takes, is damage: told as such, with the repair of a copy.
  const std::u16string user = w.vgs_datadir + u"Dovra.adb";
  if (IsDamageError(e) && KeyOpensDatabaseHeader(platform::Utf16ToUtf8(user))) {
    try {
      if (dm9000) dm9000->DovraDataBase->Close();
    } catch (const std::exception&) {
      // Closed as far as it goes; the damage is what the user is told.
    }
    try {
      TellDamagedDatabase(w, user, reason);
    } catch (const std::exception&) {
      // No message window: the stop goes on without the message.
    }
    StartUp(w).ExitStatus = 1;
    w.vgb_texts_active = false;
    w.Close();
    return;
  }
  const std::u16string message = StartMessage(u"M100094", {reason}, w.vgs_progname);
  // Also for a start from a terminal, where the box may never be seen.
  std::fprintf(stderr, "%s\n", platform::Utf16ToUtf8(message.substr(0, message.find(u'\r'))).c_str());
  try {
    w.Hvco_Click(message, vcl::mtWarning, vcl::mbOK, 99998);
  } catch (const std::exception&) {
    // No message window: the stop goes on without the message.
  }
  StartUp(w).ExitStatus = 1;
  w.vgb_texts_active = false;
  w.Close();
}

void tm1000_01Timer(TMainWindowServices& w) {
  TStartUpState& state = StartUp(w);
  if (vcl::TTimer* t = Timer(w, u"tm1000_01")) t->SetEnabled(false);
  if (state.Starting) return;
  state.Starting = true;
  try {
    w.Proc_SetFonts(u"all", &w);
    Start_My_Dovra(w);
  } catch (const std::exception& e) {
    state.Starting = false;
    StopStart(w, e);
    return;
  }
  state.Starting = false;
  if (state.CloseAsked && !state.ShuttingDown && !state.Closed) mm_file_exitClick(w);
}

void Start_My_Dovra(TMainWindowServices& w) {
  Tfm9940* fm9940 = FormAs<Tfm9940>(w, u"fm9940");
  const auto fail = [&w] {
    Step(w, kStartRoutine, 10);
    StartUp(w).ExitStatus = 1;
    w.vgb_texts_active = false;
    w.Close();
  };
  // 1.
  Step(w, kStartRoutine, 1);
  int year = 0, month = 0, day = 0;
  platform::DecodeDate(platform::Now(), year, month, day);
  w.vgb_texts_active = true;
  w.vgi_menu_command = 0;
  // 2. No monitor holds the window.
  Step(w, kStartRoutine, 2);
  if (w.vgi_monitor_count == 0) {
    if (fm9940) fm9940->Screen_Dovra_Size_Not_Ok(w.vgs_datadir);
    return fail();
  }
  // 3. The former product's data.
  Step(w, kStartRoutine, 3);
  if (fm9940 && !fm9940->Convert_From_Brevane_To_Dovra2012()) return fail();
  // 4.
  Step(w, kStartRoutine, 4);
  w.vgd_year_start = platform::EncodeDate(year, 1, 1);
  w.vgb_first_run = false;
  w.vgd_today = platform::Now();
  // 5. The databases and the picture container, from the shipped master
  // on a first run or when a new one came with the program.
  Step(w, kStartRoutine, 5);
  if (!fm9940) throw platform::EComponentError(u"The upgrade form fm9940 is missing");
  PlaceShippedMaster(w, std::filesystem::read_symlink("/proc/self/exe"));
  if (!proc_Global_Open_Dovra_DB(w, *fm9940)) return fail();
  // 6.
  Step(w, kStartRoutine, 6);
  if (!Dovra_Version_Check(w, u"start")) {
    ReleaseDataFolder();
    return fail();
  }
  // 7. The migrations.
  Step(w, kStartRoutine, 7);
  w.vgb_started = true;
  w.vgb_db_texts = true;
  fm9940->RunMigrations();
  // 8.
  Step(w, kStartRoutine, 8);
  proc_Open_Dovra(w);
  Step(w, kStartRoutine, 9);
}

void proc_Open_Dovra(TMainWindowServices& w) {
  TStartUpState& state = StartUp(w);
  auto* frame = dynamic_cast<Tfm1000*>(&w);
  Tfm1090* settings = Settings(w);
  // 1.
  Step(w, kOpenRoutine, 1);
  state.StartTime = platform::Now();
  if (frame && frame->aps_global->PageIndex() != -1) frame->aps_global->SetPageIndex(-1);
  for (const char16_t* name : {u"apn_global", u"pn_dovra", u"pn_over_asplong"}) ops::SetVisible(w.Named(name), false);
  // 2. The splash's bars.
  Step(w, kOpenRoutine, 2);
  if (fm0000) {
    fm0000->pg_0000->SetPosition(10);
    fm0000->pg_new->SetPosition(10 / 3 + 50);
    fm0000->pg_new->Repaint();
  }
  // 4. The window's state at the start.
  Step(w, kOpenRoutine, 4);
  w.vgb_db_replaced = false;
  w.vgs_import_ebook_source = w.vgs_import_media_source = u"Import";
  w.vgs_bookmode = u"book";
  w.vgs_compmode = u"comp";
  w.vgs_browser_address.clear();
  w.vgb_starting = true;
  w.vgb_status_normal = true;
  // 5.
  Step(w, kOpenRoutine, 5);
  if (w.proc_wavefile) w.proc_wavefile(&w);
  for (const char16_t* file : {u"dovra.wav", u"dovra.ini"}) {
    const std::u16string path = w.vgs_datadir + file;
    if (w.my_widefile_exist(path)) platform::ActiveFileSystem().Delete(platform::Utf16ToUtf8(path));
  }
  w.vgb_busy = true;
  w.vgb_first_use = false;
  // 6. The report choosers' information labels.
  for (const char16_t* form : {u"fm9930", u"fm9950"})
    if (w.FindForm(form)) ops::SetCaption(w.NamedOn(form, u"lb_hvco_info2"), u"");
  // 7.
  Step(w, kOpenRoutine, 7);
  w.set_hvcocom_website(&w);
  // 9. The imports' flags, the web check, the browser's one tab.
  Step(w, kOpenRoutine, 9);
  w.vga_import_flags = {};
  w.vgd_webinfo_check = static_cast<double>(static_cast<int64_t>(platform::Now())) - 1;
  w.vga_browser_tabs = {TMainWindowServices::TBrowserTab{}};
  // 10. The tables.
  Step(w, kOpenRoutine, 10);
  proc_Global_Open_Tables(w);
  // 11. The settings.
  Step(w, kOpenRoutine, 11);
  if (settings) settings->proc_global_Load_Settings(&w);
  // 12. The language.
  Step(w, kOpenRoutine, 12);
  std::u16string lang = settings ? settings->vgs_lang : u"";
  if (lang.empty()) lang = Master().FieldByName(u"hv_syst_master_lang_code")->AsString();
  if (lang.empty()) lang = u"EN";
  {
    // The modules' reminder files wait until the window is painted: nothing
    // on screen reads them, and they read each module's rows.
    w.vgb_hold_reminder_files = true;
    platform::TScopeExit release([&w] { w.vgb_hold_reminder_files = false; });
    w.proc_Dovra_SystemLanguage(1000, lang);
  }
  // 13. The messages left from the last run.
  Step(w, kOpenRoutine, 13);
  BusyOn(w);
  if (w.GlobalDovraSearchClear) w.GlobalDovraSearchClear(&w);
  dm9000->quhv_delete_from_mess->ExecSQL();
  dm9000->quhv_syst_mess->Close();
  dm9000->quhv_syst_mess->Open();
  dm9000->tbhv_syst_mess->Close();
  dm9000->tbhv_syst_mess->Open();
  ops::SetCaption(w.Named(u"lb_total_dovrafirst"), platform::IntToStr(dm9000->tbhv_syst_mess->RecordCount()));
  BusyOn(w);
  // 14.
  Step(w, kOpenRoutine, 14);
  if (platform::TComponent* menu = w.Named(u"lb_showmenu")) {
    for (platform::TComponent* panel : {w.Named(u"pn_menu_1000"), w.NamedOn(u"fm0901", u"pn_menu_0901")}) {
      ops::SetCaption(panel, ops::Caption(menu));
      ops::SetHint(panel, ops::Hint(menu));
    }
  }
  // 15. Every start begins with the internet switched off.
  Step(w, kOpenRoutine, 15);
  if (frame) frame->vgb_whoami_internet = frame->vgb_internet = false;
  {
    dve::TDVETable& m = Master();
    m.Edit();
    m.FieldByName(u"hv_syst_master_internet")->SetAsBoolean(false);
    m.Post();
  }
  if (settings) settings->proc_toggle_internet(&w);
  // 16. The owner profile's frame.
  Step(w, kOpenRoutine, 16);
  if (auto* profile = dynamic_cast<Tfm9945*>(w.FindForm(u"fm9945")))
    w.Make_Asp(profile->asp_001, profile->asp_002, profile->asp_003, profile->pn_004, 2);
  // 17. The views panel.
  Step(w, kOpenRoutine, 17);
  const bool view = MasterFlag(u"hv_syst_master_over_view");
  if (auto* full = dynamic_cast<vcl::TControl*>(w.Named(u"pn_view_full"))) full->SetWidth(view ? 175 : 0);
  if (platform::TComponent* toggle = w.Named(u"mm_view_toggle"))
    ops::SetCaption(toggle, w.proc_search_one_multi_text(u"mm_view_toggle", 1000, view ? 2 : 3, &w, toggle));
  w.FormResize(&w);
  // 18. The lock entries.
  Step(w, kOpenRoutine, 18);
  ShowLockEntries(w, PasswordSet());
  // 19.
  Step(w, kOpenRoutine, 19);
  if (w.proc_book_label_show) w.proc_book_label_show(&w);
  // 20.
  Step(w, kOpenRoutine, 20);
  if (w.vgb_starting && fm0000) {
    fm0000->pg_0000->SetPosition(92);
    fm0000->pg_new->SetPosition(92);
    fm0000->Repaint();
  }
  w.vgb_starting = false;
  // 21.
  Step(w, kOpenRoutine, 21);
  ops::SetVisible(w.Named(u"pn_all"), true);
  BusyOn(w);
  // 22.
  Step(w, kOpenRoutine, 22);
  if (w.owner_empty_to_true) w.owner_empty_to_true(&w);
  // 23. The run's set-up, the password and the first use.
  Step(w, kOpenRoutine, 23);
  if (!proc_Dovra_Status_read(w)) {
    Step(w, kOpenRoutine, 43);
    w.WriteHeldReminderFiles();
    w.Close();
    return;
  }
  // 24. The log-in times.
  Step(w, kOpenRoutine, 24);
  {
    dve::TDVETable& m = Master();
    m.Edit();
    if (!w.vgb_first_run)
      m.FieldByName(u"hv_syst_master_logged_in_last")
          ->SetAsDateTime(m.FieldByName(u"hv_syst_master_logged_in_now")->AsDateTime());
    else
      m.FieldByName(u"hv_syst_master_logged_in_last")->SetAsDateTime(w.vgd_year_start);
    m.FieldByName(u"hv_syst_master_logged_in_now")->SetAsDateTime(state.StartTime);
    m.Post();
    m.First();
    state.LoggedIn = true;
  }
  // 25.
  Step(w, kOpenRoutine, 25);
  vcl::WaitUntil([] { return !fm0000 || !fm0000->Visible(); }, 5000);
  // 26. The start screen laid out.
  Step(w, kOpenRoutine, 26);
  w.FormResize(&w);
  if (w.CalcMetroGlobalMenu) w.CalcMetroGlobalMenu(u"all");
  ops::SetVisible(w.Named(u"pn_global_main_panel"), false);
  // 27.
  Step(w, kOpenRoutine, 27);
  if (settings) ops::SetCaption(settings->lb_syst_medc, u"");
  // 28. The window shows.
  Step(w, kOpenRoutine, 28);
  if (!w.Visible()) {
    w.Show();
    ops::SetVisible(w.Named(u"pn_global_main_panel"), true);
    ops::Repaint(w.Named(u"pn_global_main_panel"));
    w.vgb_hint_hold = true;
    w.show_metro_hint(u"busy", ops::Caption(w.Named(u"lb_loaddata")));
    w.Repaint();
  }
  // 29.
  Step(w, kOpenRoutine, 29);
  ops::SetCaption(w.Named(u"pn_metro_top"), u" Dovra");
  w.WriteHeldReminderFiles();
  // 30.
  Step(w, kOpenRoutine, 30);
  if (settings) settings->Medc_Check_And_Update_End(&w);
  w.vgb_medc_remind = true;
  // 31. The counts and the alerts.
  Step(w, kOpenRoutine, 31);
  w.vgb_busy = false;
  BusyOn(w);
  w.vgb_busy = true;
  w.update_menu_totals(u"all");
  if (w.Initalize_Imag_and_Check_Imag_new) w.Initalize_Imag_and_Check_Imag_new(&w);
  ops::Repaint(w.Named(u"pn_view"));
  if (w.Update_Text_Alert_Plan) w.Update_Text_Alert_Plan(&w);
  if (w.proc_start_alerts) w.proc_start_alerts(u"self");
  // 32.
  Step(w, kOpenRoutine, 32);
  w.vgb_busy = false;
  BusyOn(w);
  if (vcl::TForm* box = w.FindForm(u"fm9910")) w.proc_search_all_multi_text(9910, 0, box);
  w.vgb_busy = false;
  w.proc_status(0, u"G");
  // 33.
  Step(w, kOpenRoutine, 33);
  if (w.proc_block_finance_check) {
    BusyOn(w);
    w.proc_block_finance_check(&w);
    w.proc_status(0, u"G");
  }
  // 35. The alerts' count.
  Step(w, kOpenRoutine, 35);
  {
    const bool alerts = overview::State(w).vgb_alerts_present;
    auto* label = dynamic_cast<vcl::TLabel*>(w.Named(u"lb_stat_total_alert"));
    if (label) {
      if (!dm9000->tbhv_syst_alert->Active()) dm9000->tbhv_syst_alert->Open();
      label->SetCaption(alerts ? platform::IntToStr(dm9000->tbhv_syst_alert->RecordCount()) : u"0");
      label->Font().SetStyle(alerts ? vcl::TFontStyles{vcl::fsBold} : vcl::TFontStyles{});
    }
    ops::SetVisible(w.Named(u"bt_over_stat_alert"), alerts);
  }
  // 36. The messages' timer.
  Step(w, kOpenRoutine, 36);
  EnableTimer(w, u"tm_infomess", 0, true);
  if (auto* stat = dynamic_cast<vcl::TControl*>(w.Named(u"pn_bott_stat"))) stat->SetColor(kReadyGreen);
  if (w.tm_infomessTimer) w.tm_infomessTimer(&w);
  if (auto* stat = dynamic_cast<vcl::TControl*>(w.Named(u"pn_bott_stat"))) stat->SetColor(kBusyRed);
  w.Update_Tile_Mess(&w);
  // 37. The product messages.
  Step(w, kOpenRoutine, 37);
  EnableTimer(w, u"tm_marketing", 0, true);
  overview::tm_marketingTimer(w);
  EnableTimer(w, u"tm_marketing", 0, true);
  // 38. Old weather rows.
  Step(w, kOpenRoutine, 38);
  {
    dve::TDVEQuery& q = *dm9000->quhv_meteo_et;
    q.Close();
    // Made while dm9000 was being built, the query holds no parameter yet.
    if (!q.Params().FindParam(u"mydate")) q.Params().CreateParam(platform::ftDateTime, u"mydate", platform::ptInput);
    q.ParamByName(u"mydate")->SetAsDateTime(static_cast<double>(static_cast<int64_t>(platform::Now())) - 3);
    q.ExecSQL();
    q.Close();
  }
  // 39.
  Step(w, kOpenRoutine, 39);
  EnableTimer(w, u"tm_disc_play", 0, true);
  if (w.Show_Web_Info) w.Show_Web_Info(&w);
  // 40. The appointments' alarm.
  Step(w, kOpenRoutine, 40);
  EnableTimer(w, u"tm_plan", 60000, true);
  w.proc_status(0, u"G");
  if (w.tm_planTimer) w.tm_planTimer(&w);
  // 41. The start screen.
  Step(w, kOpenRoutine, 41);
  if (w.StartMetroMenu) w.StartMetroMenu(u"1");
  ops::SetVisible(w.Named(u"apn_global"), true);
  EnableTimer(w, u"tm_realtime", 0, true);
  if (w.tm_realtimeTimer) w.tm_realtimeTimer(&w);
  w.vgb_hint_hold = false;
  w.show_metro_hint(u"", u"");
  SetStartTitle(w);
  w.vgb_page_changing = false;
  // 42. What the start opens at its end.
  Step(w, kOpenRoutine, 42);
  if (MasterFlag(u"hv_syst_master_internet_first") && w.tile_infoClick) w.tile_infoClick(&w);
  if (!state.Arguments.empty() && state.Arguments.front() == u"BACKGROUND_TO_MESSAGES" && w.tile_messClick)
    w.tile_messClick(&w);
}

bool proc_Dovra_Status_read(TMainWindowServices& w) {
  auto* frame = dynamic_cast<Tfm1000*>(&w);
  // 1.
  Step(w, kStatusRoutine, 1);
  const bool globalNew = MasterFlag(u"hv_syst_master_global_new");
  // 2. The window's least size.
  Step(w, kStatusRoutine, 2);
  w.SetWidth(w.vgi_min_width);
  w.SetHeight(w.vgi_min_height);
  if (frame) w.FormResize(&w);
  // 3.
  Step(w, kStatusRoutine, 3);
  w.vgb_hint_hold = true;
  w.show_metro_hint(u"busy", ops::Caption(w.Named(u"lb_loaddata")));
  // 4.
  Step(w, kStatusRoutine, 4);
  w.vgs_os = w.Identify_OS(0);
  // 5. The cloud.
  Step(w, kStatusRoutine, 5);
  if (w.BAAS_Start_and_Login) w.BAAS_Start_and_Login(&w);
  // 6. The start screen without the weather.
  Step(w, kStatusRoutine, 6);
  if (w.StartMetroMenu) w.StartMetroMenu(u"0");
  // 7. - 9. The splash's end.
  Step(w, kStatusRoutine, 7);
  CloseSplash();
  Step(w, kStatusRoutine, 9);
  // 10.
  Step(w, kStatusRoutine, 10);
  if (w.vgb_converted) {
    int y = 0, m = 0, d = 0;
    platform::DecodeDate(platform::Now(), y, m, d);
    dve::TDVETable& t = Master();
    t.Edit();
    t.FieldByName(u"hv_syst_master_old_hvco_dovra")->SetAsInteger(y * 10000 + m * 100 + d);
    t.Post();
  }
  // 11. The start password.
  Step(w, kStatusRoutine, 11);
  if (PasswordSet() && !AskStartPassword(w)) return false;
  // 12.
  Step(w, kStatusRoutine, 12);
  if (globalNew) return true;
  // 13. The first use.
  Step(w, kStatusRoutine, 13);
  if (!proc_welcome_and_new_screen(w)) return false;
  w.vgb_first_use = true;
  {
    dve::TDVETable& t = Master();
    t.Edit();
    t.FieldByName(u"hv_syst_master_global_new")->SetAsBoolean(true);
    t.Post();
  }
  if (w.mm_help_hvcoShow) w.mm_help_hvcoShow(&w);
  return true;
}

bool proc_welcome_and_new_screen(TMainWindowServices& w) {
  vcl::TForm* chooser = w.FindForm(u"fm9920");
  // Without the chooser (a program made without it) the language in force
  // stays; one already showing is not asked twice.
  if (!chooser) return true;
  chooser->SetCaption(w.vgs_progname);
  ops::SetVisible(w.NamedOn(u"fm9920", u"pg_9920"), false);
  w.SetDovraMetroFormPos(chooser);
  if (chooser->Visible() || chooser->ShowModal() == vcl::mrOk) return true;
  if (Tfm1090* settings = Settings(w)) settings->vgs_lang = u"EN";
  dve::TDVETable& t = Master();
  t.Edit();
  t.FieldByName(u"hv_syst_master_lang_code")->SetAsString(u"EN");
  t.Post();
  return false;
}

void FormShow(TMainWindowServices& w) {
  w.SetAcceptFiles(static_cast<bool>(w.proc_docs_drop_file));
  if (w.OnMyScreenFormChange) w.OnMyScreenFormChange(&w);
  if (auto* frame = dynamic_cast<Tfm1000*>(&w); frame && frame->aps_global->PageIndex() != -1)
    frame->aps_global->SetPageIndex(-1);
  if (w.Prepare_APS_Global) w.Prepare_APS_Global(&w);
}

bool DropFileOnWindow(TMainWindowServices& w, const std::u16string& file) {
  if (!w.proc_docs_drop_file || !platform::FileExists(platform::Utf16ToUtf8(file))) return false;
  w.proc_docs_drop_file(file);
  return true;
}

void FormActivate(TMainWindowServices&) {
  // The keyboard navigation's key sequence is the start screen's (none yet).
}

void mm_file_passwordClick(TMainWindowServices& w) {
  ops::Repaint(w.Named(u"bts_lock"));
  if (!w.Visible() || !dm9000 || !PasswordSet()) return;
  // A locked program plays nothing: the discs' player stops and closes.
  if (w.bts_disc_play_closeClick) w.bts_disc_play_closeClick(&w);
  // The lock tile shows itself pressed and closed while the window goes.
  if (auto* tile = dynamic_cast<platform::pack::TMetroTile*>(w.Named(u"tile_lock"))) {
    tile->SetColor(w.vgc_down);
    tile->SetLook(platform::pack::tsNormal, {w.vgc_down, w.vgc_text, tile->Look(platform::pack::tsNormal).TextColor});
    platform::pack::AssignStorePicture(tile->Picture(), u"im_tile_lock_close");
    tile->Repaint();
  }
  platform::Sleep(200);
  w.vgb_closing = true;
  w.Hide();
  w.vgb_closing = false;
  Tfm1005* lock = FormAs<Tfm1005>(w, u"fm1005");
  if (!lock) return w.Show();
  w.proc_search_all_multi_text(1005, 0, lock);
  lock->SetCaption(w.vgs_progname);
  w.SetDovraMetroFormPos(lock);
  lock->bt_question->SetVisible(true);
  w.vgb_medc_remind = false;
  if (lock->Visible()) return;
  if (lock->ShowModal() == vcl::mrCancel) {
    w.Close();
    return;
  }
  // Back on the start page, or on the start module the settings name: the
  // overview's last mode left in the tag opens nothing.
  if (platform::TComponent* tag = w.Named(u"tile_over_tag")) {
    const Tfm1090* settings = Settings(w);
    tag->SetTag(settings ? settings->vgi_start_page : 0);
  }
  w.vgb_hint_hold = true;
  w.vgb_page_changing = true;
  if (auto* frame = dynamic_cast<Tfm1000*>(&w)) {
    frame->aps_global->SetVisible(true);
    frame->aps_global->SetPageIndex(-1);
  }
  ops::SetVisible(w.Named(u"apn_global"), true);
  ops::SetVisible(w.Named(u"pn_dovra"), false);
  w.Show();
  if (w.Medc_Fill_Usage_Table) w.Medc_Fill_Usage_Table(&w);
  w.vgb_medc_remind = true;
  if (w.StartMetroMenu) w.StartMetroMenu(u"2");
  if (w.Manage_Menu_1000) w.Manage_Menu_1000(w.vgi_menu_command, u"click");
  w.vgb_hint_hold = false;
  w.show_metro_hint(u"", u"");
  SetStartTitle(w);
  w.vgb_page_changing = false;
  w.FormResize(&w);
}

}  // namespace dovra

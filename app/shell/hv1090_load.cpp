// The settings' load from the tables into the form and the program, and
// their save back with everything that follows from them.
#include <algorithm>

#include "app/shell/DialogParts.h"
#include "app/shell/hv1090.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Application.h"

namespace dovra {

namespace {

// The intake times' columns and the first hour of each hour combo.
struct TIntake {
  // Integer column holding one time of day as hour times 100 plus minutes, so 1345 is a quarter to
  // two in the afternoon.
  const char16_t* column;
  // The hour that item 0 of the matching hour combo stands for. Load subtracts it from the stored
  // hour and save adds it back, so it must agree with the first item of that combo.
  int32_t firstHour;
};
// The position in this array is also the index into cx_hour, cx_minu and vga_medc_times, so the
// order of the rows must match theirs.
constexpr std::array<TIntake, 5> kIntakes = {{{u"hv_syst_master_medc_early_time", 4},
                                              {u"hv_syst_master_medc_morning_time", 7},
                                              {u"hv_syst_master_medc_noon_time", 12},
                                              {u"hv_syst_master_medc_evening_time", 16},
                                              {u"hv_syst_master_medc_late_time", 20}}};

// A stored value its combo cannot show selects the nearest entry.
int32_t Nearest(int32_t index, vcl::TComboBox& c) {
  // The inner max keeps the upper bound at 0 for an empty combo, because std::clamp needs a lower
  // bound that does not exceed the upper one. With five items, -1 gives 0 and 9 gives 4.
  return std::clamp(index, 0, std::max(c.Items().Count() - 1, 0));
}

// Takes whatever a lookup by name returned: the cast yields null for a null pointer or for a
// component that is not a timer, and then nothing happens.
void SetTimerOn(platform::TComponent* timer, bool on) {
  if (auto* t = dynamic_cast<vcl::TTimer*>(timer)) t->SetEnabled(on);
}

}  // namespace

// Returns the data module's own table, not a copy, moved to its first row. Callers put it into
// edit mode themselves and post it. It stays open afterwards, since others share it.
dve::TDVETable& Tfm1090::Master() {
  // Made without the program (a form viewer) there are no settings to show.
  if (!dm9000) throw platform::EComponentError(u"The settings need the program's system data");
  dve::TDVETable& master = *dm9000->tbhv_syst_master;
  if (!master.Active()) master.Open();
  master.First();
  return master;
}

// There is one query object for the whole form, and each call closes it and empties its SQL. A
// reference from an earlier call is the same object, so read or execute one statement completely
// before asking for the next.
dve::TDVEQuery& Tfm1090::Query() {
  if (!FQuery) {
    FQuery = std::make_unique<dve::TDVEQuery>(nullptr);
    FQuery->SetDatabaseName("DBBrevane");
  }
  FQuery->Close();
  FQuery->SQL().Clear();
  return *FQuery;
}

// An item's position is the number stored in hv_syst_master_over_start, so the order here is part
// of the stored data. The thirteen tags take 0 to 12, the pass screen 13, tag 77 takes 14, and the
// optional fourth collection comes last at 15. Inserting an entry before the end would shift the
// start pages already stored.
void Tfm1090::FillStartPages() {
  TMainWindowServices* w = MainWindowServices();
  const std::u16string lang = w ? w->CurrentLanguage() : u"EN";
  // In these four languages the lb_screen caption goes before the page's name, and the LM caption
  // of the pass view is used. The others put it after the HM caption.
  const bool screenFirst = lang == u"FR" || lang == u"PL" || lang == u"CZ" || lang == u"IT";
  const auto main = [&](const char16_t* name) { return w ? ops::Caption(w->Named(name)) : std::u16string(); };
  // Remembered before the list is cleared, so that refilling the texts keeps the user's selection.
  const int32_t index = cx_sett_glob_start->ItemIndex();
  platform::TStringList& items = cx_sett_glob_start->Items();
  items.Clear();
  for (int32_t tag : {10, 12, 17, 19, 80, 81, 82, 69, 13, 14, 11, 16, 15})
    items.Add(Text(u"cx_sett_glob_start", 1090, tag));
  items.Add(screenFirst ? lb_screen->Caption() + u" " + main(u"lb_view_pass_LM")
                        : main(u"lb_view_pass_HM") + u" " + lb_screen->Caption());
  items.Add(Text(u"cx_sett_glob_start", 1090, 77));
  // Only the last entry depends on a setting, so its absence moves no other position.
  // vgb_free_active must be set before this method is called, as the load does.
  if (vgb_free_active)
    items.Add(screenFirst ? lb_screen->Caption() + u" " + platform::LowerCaseWide(vgs_free_text_cp)
                          : vgs_free_text_cp + u" " + lb_screen->Caption());
  cx_sett_glob_start->SetDropDownCount(items.Count());
  // If the fourth collection was selected and has gone, 15 is cut to 14, the last of the fifteen
  // remaining items. No selection, -1, stays -1.
  cx_sett_glob_start->SetItemIndex(std::min(index, items.Count() - 1));
}

// Rewrites the texts without touching the choices. Tag 10 always goes in first and tag 11 second,
// because IsYes and SetYes go by position and take item 0 as yes.
void Tfm1090::FillYesNoCombos() {
  // The second argument names the component whose texts are fetched, which lets several combos
  // share one pair of texts.
  const auto fill = [&](vcl::TComboBox* c, const char16_t* source) {
    const int32_t index = c->ItemIndex();
    c->Items().Clear();
    c->Items().Add(Text(source, 1090, 10));
    c->Items().Add(Text(source, 1090, 11));
    c->SetItemIndex(index);
  };
  // These combos have texts under their own names, hence the use of Name() as the source.
  for (vcl::TComboBox* c :
       {cx_sett_glob_iconsize, cx_sett_glob_view, cx_sett_glob_show_toolbar, cx_sett_glob_mt_compact,
        cx_sett_glob_mt_backup, cx_sett_glob_mt_clean, cx_sett_todo_openyn, cx_sett_glob_autorun})
    fill(c, c->Name().c_str());
  fill(cx_sett_block_finance, u"cx_sett_glob_show_toolbar");
  for (vcl::TComboBox* c : {cx_sett_book_labelyn, cx_sett_disc_labelyn, cx_sett_film_labelyn, cx_sett_book_readyn,
                            cx_sett_disc_readyn, cx_sett_film_readyn})
    fill(c, u"cx_sett_book_labelyn");
  for (vcl::TComboBox* c : {cx_sett_glob_autofill, cx_sett_glob_background, cx_sett_allow_meteo, cx_sett_allow_hint})
    fill(c, u"cx_sett_glob_autorun");
  // These two copy the finished items of cx_sett_glob_autorun, so this loop has to run after the
  // first one has filled that combo.
  for (vcl::TComboBox* c : {cx_sett_glob_hvco_click, cx_sett_glob_alpha_right}) {
    const int32_t index = c->ItemIndex();
    c->Items().Assign(&cx_sett_glob_autorun->Items());
    c->SetItemIndex(index);
  }
  // The day counts and the signals keep their designed numbers.
  const auto numbers = [](vcl::TComboBox* c, int32_t from, int32_t to) {
    // A combo that already has items is left alone, which also makes repeated calls harmless to
    // the selection.
    if (c->Items().Count() > 0) return;
    for (int32_t n = from; n <= to; ++n) c->Items().Add(platform::IntToStr(n));
  };
  // These lists start at 1, so the value is the index plus one: load subtracts one and save adds
  // it. Item 6 is 7 days.
  for (vcl::TComboBox* c : {cx_sett_glob_dt_backup, cx_sett_glob_dt_compact, cx_sett_glob_dt_clean}) numbers(c, 1, 10);
  // These lists start at 0, so index and value are the same number and are stored without a shift.
  for (vcl::TComboBox* c : {cx_sett_todo_signal, cx_sett_peop_signal}) numbers(c, 0, 10);
  numbers(cx_sett_plan_signal, 1, 5);
}

// Both language fields start out equal. A save moves only FLangChosen, so a difference between
// them means another language was picked since the load.
void Tfm1090::FillLanguages(const std::u16string& stored) {
  vgs_lang = FillEnabledLanguages(*cx_sett_glob_language, stored);
  FLangAtLoad = FLangChosen = vgs_lang;
}

// The mark carries its text only while click confirmations are off and is blank while they are on.
// Set vgb_validate_clicks first, since this reads it from the main window.
void Tfm1090::ShowConfirmationsMark() {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  platform::TComponent* mark = w->Named(u"pn_bott_hvco_click");
  ops::SetCaption(mark, w->vgb_validate_clicks
                            ? std::u16string()
                            : w->proc_search_one_multi_text(u"pn_bott_hvco_click", 1000, 0, w, mark));
  w->ComposeStatusSummary();
}

// Reads the stored settings into combos and copies and applies them at once, so it also has
// effects outside the form: colours, log-on entry, background program, toggles. It can write to
// the settings row too, in steps 6 and 11. The main window may be null; then only the parts that
// need it are left out.
void Tfm1090::proc_global_Load_Settings(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  vgb_sett_changed = false;
  // 1. The fourth collection's settings row; the settings row.
  std::u16string freeCp = u"-", freeCs = u"-", freeLp = u"-", freeLs = u"-";
  // Stays -1 when hv_free_sett has no row, which makes step 13 skip its lookup and treat the
  // collection as off.
  int32_t freeNumber = -1;
  {
    dve::TDVEQuery& q = Query();
    q.SQL().Add(u"select * from hv_free_sett");
    q.Open();
    q.First();
    // Read ahead of the lists because FillStartPages decides on its last entry by this flag. An
    // empty table counts as off.
    vgb_free_active = !q.Eof() && q.FieldByName(u"hv_free_sett_active")->AsBoolean();
    if (!q.Eof()) {
      freeNumber = q.FieldByName(u"hv_free_sett_number")->AsInteger();
      freeCp = q.FieldByName(u"hv_free_sett_text_CP")->AsWideString();
      freeCs = q.FieldByName(u"hv_free_sett_text_CS")->AsWideString();
      freeLp = q.FieldByName(u"hv_free_sett_text_LP")->AsWideString();
      freeLs = q.FieldByName(u"hv_free_sett_text_LS")->AsWideString();
    }
    q.Close();
  }
  dve::TDVETable& master = Master();
  const auto integer = [&](const char16_t* column) { return master.FieldByName(column)->AsInteger(); };
  const auto boolean = [&](const char16_t* column) { return master.FieldByName(column)->AsBoolean(); };
  // 2.-4. The lists.
  FillStartPages();
  FillYesNoCombos();
  FillLanguages(master.FieldByName(u"hv_syst_master_lang_code")->AsWideString());
  // 5. The colours.
  if (w) {
    w->vgi_color_scheme = integer(u"hv_syst_master_new_color");
    w->New_Color(w->vgi_color_scheme);
  }
  // 6. A start on the fourth collection while it is off starts on the start screen.
  if (!vgb_free_active && integer(u"hv_syst_master_over_start") == 15) {
    // Posted here so that step 8 reads 0 from the row. With the collection off the list ends at
    // 14, and 15 would point past it.
    master.Edit();
    master.FieldByName(u"hv_syst_master_over_start")->SetAsInteger(0);
    master.Post();
  }
  // 7. The intake times.
  for (size_t i = 0; i < kIntakes.size(); ++i) {
    // Splits the stored number. For noon, 1345 gives hour item 13 - 12 = 1 and minute item 45 / 15
    // = 3.
    const int32_t time = integer(kIntakes[i].column);
    cx_hour[i]->SetItemIndex(Nearest(time / 100 - kIntakes[i].firstHour, *cx_hour[i]));
    cx_minu[i]->SetItemIndex(Nearest((time % 100) / 15, *cx_minu[i]));
    // The copy is rebuilt from the combos rather than taken from the column, so memory holds
    // exactly what the form shows. A stored 1350 selects minute item 3 and becomes 1345.
    vga_medc_times[i] = (cx_hour[i]->ItemIndex() + kIntakes[i].firstHour) * 100 + cx_minu[i]->ItemIndex() * 15;
  }
  // 8. The start page and the signals.
  const int32_t start = integer(u"hv_syst_master_over_start");
  // Nearest is not used here: for an unknown page the last entry would be an arbitrary choice, so
  // anything out of range falls back to item 0.
  cx_sett_glob_start->SetItemIndex(start >= 0 && start < cx_sett_glob_start->Items().Count() ? start : 0);
  vgi_start_page = cx_sett_glob_start->ItemIndex();
  cx_sett_peop_signal->SetItemIndex(Nearest(integer(u"hv_syst_master_peop_signal"), *cx_sett_peop_signal));
  vgi_peop_signal = cx_sett_peop_signal->ItemIndex();
  cx_sett_todo_signal->SetItemIndex(Nearest(integer(u"hv_syst_master_todo_signal"), *cx_sett_todo_signal));
  vgi_todo_signal = cx_sett_todo_signal->ItemIndex();
  // The column holds days from 1 and the index starts at 0. A stored 0 becomes -1, is raised to
  // item 0, and the copy below then holds 1 day.
  cx_sett_plan_signal->SetItemIndex(
      Nearest(integer(u"hv_syst_master_keep_plan_alerts_days") - 1, *cx_sett_plan_signal));
  vgi_plan_alert_days = cx_sett_plan_signal->ItemIndex() + 1;
  // 9. The Yes/No settings, in order.
  const auto yesNo = [&](vcl::TComboBox* c, const char16_t* column, bool* copy) {
    const bool on = boolean(column);
    SetYes(*c, on);
    if (copy) *copy = on;
    return on;
  };
  yesNo(cx_sett_todo_openyn, u"hv_syst_master_todo_open_only", &vgb_todo_open_only);
  yesNo(cx_sett_glob_view, u"hv_syst_master_over_view", nullptr);
  // The copy in memory is false whatever the column holds; only the combo shows the stored value.
  // The save does the same, and the toolbar setting is handled likewise.
  vgb_over_view = false;
  yesNo(cx_sett_book_labelyn, u"hv_syst_master_book_labelyn", &vgb_book_label_open);
  yesNo(cx_sett_book_readyn, u"hv_syst_master_book_readyn", &vgb_book_read_yes);
  yesNo(cx_sett_block_finance, u"hv_syst_master_block_finance", &vgb_block_finance);
  yesNo(cx_sett_disc_labelyn, u"hv_syst_master_disc_labelyn", &vgb_disc_label_open);
  yesNo(cx_sett_disc_readyn, u"hv_syst_master_disc_readyn", &vgb_disc_read_yes);
  yesNo(cx_sett_film_labelyn, u"hv_syst_master_film_labelyn", &vgb_film_label_open);
  yesNo(cx_sett_film_readyn, u"hv_syst_master_film_readyn", &vgb_film_read_yes);
  // Item 0 of the icon size is "small".
  yesNo(cx_sett_glob_iconsize, u"hv_syst_master_small_icon", &vgb_small_icons);
  yesNo(cx_sett_glob_show_toolbar, u"hv_syst_master_toolbar_show", nullptr);
  vgb_show_toolbar = false;
  yesNo(cx_sett_glob_mt_backup, u"hv_syst_master_backup_auto", &vgb_backup_auto);
  yesNo(cx_sett_glob_mt_compact, u"hv_syst_master_compact_auto", &vgb_compact_auto);
  yesNo(cx_sett_glob_mt_clean, u"hv_syst_master_clean_auto", &vgb_clean_auto);
  // A no clears the flag and stops tm_meteo. A yes sets only the flag here; the save is where this
  // form switches the timer on.
  if (!yesNo(cx_sett_allow_meteo, u"hv_syst_master_allow_meteo", &vgb_allow_meteo)) {
    if (w) {
      w->vgb_meteo_ok = false;
      SetTimerOn(w->Named(u"tm_meteo"), false);
    }
  } else if (w) {
    w->vgb_meteo_ok = true;
  }
  proc_ex_autorun(yesNo(cx_sett_glob_autorun, u"hv_syst_master_autorun", &vgb_autorun));
  yesNo(cx_sett_glob_autofill, u"hv_syst_master_autofill", &vgb_autofill);
  yesNo(cx_sett_allow_hint, u"hv_syst_master_allow_hint", &vgb_allow_hint);
  // When the background program cannot be run, the combo falls back to no and the call is repeated
  // with false. The column is not changed here; the next save writes what the combo shows.
  if (yesNo(cx_sett_glob_background, u"hv_syst_master_background_exe", nullptr)) {
    if (!proc_background_run(true)) {
      SetYes(*cx_sett_glob_background, false);
      proc_background_run(false);
    }
  } else {
    proc_background_run(false);
  }
  // Goes through a local because the setting's copy lives in the main window, which may be null.
  bool confirmations = false;
  yesNo(cx_sett_glob_hvco_click, u"hv_syst_master_validate_clicks", &confirmations);
  if (w) w->vgb_validate_clicks = confirmations;
  ShowConfirmationsMark();
  // This setting has no combo on the form. It must be set before the toggle, which takes the
  // visibility from it.
  vgb_internet = boolean(u"hv_syst_master_internet");
  proc_toggle_internet(this);
  yesNo(cx_sett_glob_alpha_right, u"hv_syst_master_alpha_rightyn", &vgb_alpha_right);
  proc_toggle_alpha_right(this);
  // 10. The day counts, each greyed while its task is off.
  cx_sett_glob_dt_backup->SetItemIndex(
      Nearest(integer(u"hv_syst_master_backup_frequency") - 1, *cx_sett_glob_dt_backup));
  cx_sett_glob_dt_compact->SetItemIndex(
      Nearest(integer(u"hv_syst_master_compact_frequency") - 1, *cx_sett_glob_dt_compact));
  cx_sett_glob_dt_clean->SetItemIndex(Nearest(integer(u"hv_syst_master_clean_frequency") - 1, *cx_sett_glob_dt_clean));
  EnableFrequencies();
  // 11. The former product's tray and sound are off for good.
  if (boolean(u"hv_syst_master_icontray") || boolean(u"hv_syst_master_wave")) {
    // Written only if one of the two is still on, so later loads leave the row alone.
    master.Edit();
    master.FieldByName(u"hv_syst_master_icontray")->SetAsBoolean(false);
    master.FieldByName(u"hv_syst_master_wave")->SetAsBoolean(false);
    master.Post();
  }
  // 12. The folders, as stored.
  dve::TDVETable& directory = *dm9000->tbhv_syst_directory;
  if (!directory.Active()) directory.Open();
  directory.First();
  // With no row in the table, both the panel and the main window's copy become empty. The copy
  // pointer is null when there is no main window.
  const auto folder = [&](vcl::TPanel* panel, const char16_t* column, std::u16string* copy) {
    const std::u16string value = directory.Eof() ? std::u16string() : directory.FieldByName(column)->AsWideString();
    panel->SetCaption(value);
    if (copy) *copy = value;
  };
  folder(pn_diry_backup, u"hv_syst_directory_backup", w ? &w->vgs_dir_backup : nullptr);
  folder(pn_diry_import, u"hv_syst_directory_import", w ? &w->vgs_dir_import : nullptr);
  folder(pn_diry_export, u"hv_syst_directory_export", w ? &w->vgs_dir_export : nullptr);
  folder(pn_diry_report, u"hv_syst_directory_report", w ? &w->vgs_dir_report : nullptr);
  pn_diry_exe->SetCaption(OwnFolder());
  pn_diry_data->SetCaption(w ? w->vgs_datadir : std::u16string());
  // 13. The fourth collection's chosen kind.
  bool kindFound = false;
  // Query() hands back the object used in step 1, which is why that step copied its values into
  // locals first.
  if (freeNumber >= 0) {
    dve::TDVEQuery& q = Query();
    q.SQL().Add(u"select hv_free_type_pict_name from hv_free_type where hv_free_type_lang_id = " +
                platform::IntToStr(freeNumber));
    q.Open();
    q.First();
    kindFound = !q.Eof();
    q.Close();
  }
  // The collection counts as active only if its chosen kind still exists. Otherwise the flag goes
  // off and the four texts return to the dash they start with.
  if (kindFound) {
    vgs_free_text_cp = freeCp, vgs_free_text_cs = freeCs, vgs_free_text_lp = freeLp, vgs_free_text_ls = freeLs;
  } else {
    vgb_free_active = false;
    vgs_free_text_cp = vgs_free_text_cs = vgs_free_text_lp = vgs_free_text_ls = u"-";
  }
}

// Not symmetrical: true also stops the medicine reminder and the cloud timer, but false does not
// start them again. The save does that through its restart step, on success and on failure.
void Tfm1090::SetBusy(bool busy) {
  TMainWindowServices* w = MainWindowServices();
  // Keeps the user from starting a second save, a reload or a close by tile while one is running.
  for (pack::TMetroTile* t : {bt_save, bt_clear, bts_database, bt_question, bt_close}) t->SetEnabled(!busy);
  if (!w) return;
  if (busy) {
    w->vgb_medc_remind = false;
    if (platform::TComponent* cloud = w->NamedOn(u"fm7000", u"tm_dovracloud")) SetTimerOn(cloud, false);
    // The status is set only when the program was not already busy, so the flag has to be tested
    // before it is set below.
    if (!w->vgb_busy) w->proc_status(1, u"R");
    Repaint();
    w->vgb_hint_hold = true;
    w->show_metro_hint(u"busy", ops::Caption(w->Named(u"lb_loaddata")));
    w->vgb_busy = true;
  } else {
    w->vgb_hint_hold = false;
    w->show_metro_hint(u"", u"");
    w->vgb_busy = false;
    w->proc_status(0, u"G");
  }
}

void Tfm1090::bt_savexClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  if (w->Hvco_Click(u"[M109001] " + Text(u"lb_msg1", 1090, 109001), vcl::mtConfirmation, vcl::mbYesNo, 6) != vcl::mrYes)
    return;
  SetBusy(true);
  vgb_sett_changed = false;
  // Undoes what SetBusy(true) stopped. After a good save it runs only once the closing message has
  // been answered.
  const auto restart = [&] {
    w->vgb_medc_remind = true;
    if (platform::TComponent* cloud = w->NamedOn(u"fm7000", u"tm_dovracloud")) SetTimerOn(cloud, true);
  };
  try {
    dve::TDVETable& master = Master();
    const auto set = [&](const char16_t* column, bool on) { master.FieldByName(column)->SetAsBoolean(on); };
    const auto setInt = [&](const char16_t* column, int32_t v) { master.FieldByName(column)->SetAsInteger(v); };
    // 3. The settings of the row.
    master.Edit();
    setInt(u"hv_syst_master_backup_frequency", cx_sett_glob_dt_backup->ItemIndex() + 1);
    setInt(u"hv_syst_master_compact_frequency", cx_sett_glob_dt_compact->ItemIndex() + 1);
    setInt(u"hv_syst_master_clean_frequency", cx_sett_glob_dt_clean->ItemIndex() + 1);
    vgb_autofill = IsYes(*cx_sett_glob_autofill);
    set(u"hv_syst_master_autofill", vgb_autofill);
    vgb_autorun = IsYes(*cx_sett_glob_autorun);
    set(u"hv_syst_master_autorun", vgb_autorun);
    // The log-on entry changes at this point, ahead of the row's Post.
    proc_ex_autorun(vgb_autorun);
    if (!IsYes(*cx_sett_glob_background)) {
      set(u"hv_syst_master_background_exe", false);
      proc_background_run(false);
    } else {
      set(u"hv_syst_master_background_exe", true);
      // The column is set to yes first and taken back in the same edit if the program cannot run,
      // so the posted row and the combo agree.
      if (!proc_background_run(true)) {
        set(u"hv_syst_master_background_exe", false);
        SetYes(*cx_sett_glob_background, false);
      }
    }
    vgb_alpha_right = IsYes(*cx_sett_glob_alpha_right);
    set(u"hv_syst_master_alpha_rightyn", vgb_alpha_right);
    proc_toggle_alpha_right(this);
    w->vgb_validate_clicks = IsYes(*cx_sett_glob_hvco_click);
    set(u"hv_syst_master_validate_clicks", w->vgb_validate_clicks);
    ShowConfirmationsMark();
    vgb_backup_auto = IsYes(*cx_sett_glob_mt_backup);
    set(u"hv_syst_master_backup_auto", vgb_backup_auto);
    vgb_compact_auto = IsYes(*cx_sett_glob_mt_compact);
    set(u"hv_syst_master_compact_auto", vgb_compact_auto);
    vgb_clean_auto = IsYes(*cx_sett_glob_mt_clean);
    set(u"hv_syst_master_clean_auto", vgb_clean_auto);
    // A combo without a selection gives -1, which is stored as page 0.
    vgi_start_page = std::max(cx_sett_glob_start->ItemIndex(), 0);
    setInt(u"hv_syst_master_over_start", vgi_start_page);
    vgi_peop_signal = cx_sett_peop_signal->ItemIndex();
    setInt(u"hv_syst_master_peop_signal", vgi_peop_signal);
    vgi_todo_signal = cx_sett_todo_signal->ItemIndex();
    setInt(u"hv_syst_master_todo_signal", vgi_todo_signal);
    // Kept apart from vgi_plan_alert_days, which still holds the loaded number and is needed for
    // the comparison below.
    const int32_t planDays = cx_sett_plan_signal->ItemIndex() + 1;
    setInt(u"hv_syst_master_keep_plan_alerts_days", planDays);
    // 4. Other calendar days rebuild the calendar's alarms.
    if (planDays != vgi_plan_alert_days) {
      // The timer rests while the alerts are deleted and the done marks reset, so it does not fire
      // between the two statements.
      SetTimerOn(w->Named(u"tm_plan"), false);
      dve::TDVEQuery& q = Query();
      q.SQL().Add(u"delete from hv_syst_alert where hv_syst_alert_view = \"plan\"");
      q.ExecSQL();
      // This is the same object as q, now emptied; the delete has to be executed before this call.
      dve::TDVEQuery& u = Query();
      u.SQL().Add(u"update hv_plan_hist set hv_plan_hist_alert_done = false where hv_plan_hist_catg = \"A\"");
      u.ExecSQL();
      // Set before the handler runs, so that a handler reading it finds the new number of days.
      // The handler is called directly instead of waiting for the next tick.
      vgi_plan_alert_days = planDays;
      if (w->tm_planTimer) w->tm_planTimer(this);
      SetTimerOn(w->Named(u"tm_plan"), true);
    }
    // 5. The language and the intake times.
    const int32_t lang = cx_sett_glob_language->ItemIndex();
    // Without a selection the language found by the load is kept and written back.
    if (lang >= 0) {
      // The first two characters of a list item are its language code.
      vgs_lang = cx_sett_glob_language->Items().Strings(lang).substr(0, 2);
      FLangChosen = vgs_lang;
    }
    master.FieldByName(u"hv_syst_master_lang_code")->SetAsWideString(vgs_lang);
    for (size_t i = 0; i < kIntakes.size(); ++i) {
      // The reverse of the load: evening with hour item 2 and minute item 1 gives (2 + 16) * 100 +
      // 15 = 1815.
      vga_medc_times[i] = (cx_hour[i]->ItemIndex() + kIntakes[i].firstHour) * 100 + cx_minu[i]->ItemIndex() * 15;
      setInt(kIntakes[i].column, vga_medc_times[i]);
    }
    // 6. The rest of the row.
    set(u"hv_syst_master_over_view", IsYes(*cx_sett_glob_view));
    vgb_over_view = false;
    vgb_block_finance = IsYes(*cx_sett_block_finance);
    set(u"hv_syst_master_block_finance", vgb_block_finance);
    if (w->proc_block_finance_check) w->proc_block_finance_check(this);
    vgb_allow_meteo = IsYes(*cx_sett_allow_meteo);
    set(u"hv_syst_master_allow_meteo", vgb_allow_meteo);
    w->vgb_meteo_ok = vgb_allow_meteo;
    SetTimerOn(w->Named(u"tm_meteo"), vgb_allow_meteo);
    // Settings that need nothing more than combo to copy to column. A new one added here also
    // needs its yesNo line in the load, or the form will not show it.
    const struct {
      vcl::TComboBox* combo;
      const char16_t* column;
      bool* copy;
    } rest[] = {{cx_sett_book_labelyn, u"hv_syst_master_book_labelyn", &vgb_book_label_open},
                {cx_sett_disc_labelyn, u"hv_syst_master_disc_labelyn", &vgb_disc_label_open},
                {cx_sett_film_labelyn, u"hv_syst_master_film_labelyn", &vgb_film_label_open},
                {cx_sett_book_readyn, u"hv_syst_master_book_readyn", &vgb_book_read_yes},
                {cx_sett_disc_readyn, u"hv_syst_master_disc_readyn", &vgb_disc_read_yes},
                {cx_sett_film_readyn, u"hv_syst_master_film_readyn", &vgb_film_read_yes},
                {cx_sett_todo_openyn, u"hv_syst_master_todo_open_only", &vgb_todo_open_only},
                {cx_sett_glob_iconsize, u"hv_syst_master_small_icon", &vgb_small_icons},
                {cx_sett_allow_hint, u"hv_syst_master_allow_hint", &vgb_allow_hint}};
    for (const auto& r : rest) {
      *r.copy = IsYes(*r.combo);
      set(r.column, *r.copy);
    }
    set(u"hv_syst_master_toolbar_show", IsYes(*cx_sett_glob_show_toolbar));
    vgb_show_toolbar = false;
    // Ends the edit begun in step 3, so all the columns set since then reach the table together.
    master.Post();
    // 7. The font of every form.
    w->Proc_SetFonts(u"all", nullptr);
    // 8. The folders.
    dve::TDVETable& directory = *dm9000->tbhv_syst_directory;
    if (!directory.Active()) directory.Open();
    directory.First();
    directory.Edit();
    // The panel's caption is the value itself: what the folder choice left there goes to both the
    // main window's copy and the column.
    const auto folder = [&](vcl::TPanel* panel, const char16_t* column, std::u16string& copy) {
      copy = panel->Caption();
      directory.FieldByName(column)->SetAsWideString(copy);
    };
    folder(pn_diry_backup, u"hv_syst_directory_backup", w->vgs_dir_backup);
    folder(pn_diry_import, u"hv_syst_directory_import", w->vgs_dir_import);
    folder(pn_diry_export, u"hv_syst_directory_export", w->vgs_dir_export);
    folder(pn_diry_report, u"hv_syst_directory_report", w->vgs_dir_report);
    directory.Post();
    // 9. The totals.
    w->update_menu_totals(u"all");
    if (w->Load_Over_Data_Grid_Info) w->Load_Over_Data_Grid_Info(this);
    // 10. Every anniversary's warning date follows the people signal.
    {
      // A table object of its own, so walking the rows does not move the position of another table
      // open on hv_peop_anni.
      dve::TDVETable anniversaries(nullptr);
      anniversaries.SetDatabaseName("DBBrevane");
      anniversaries.SetTableName(u"hv_peop_anni");
      anniversaries.Open();
      for (anniversaries.First(); !anniversaries.Eof(); anniversaries.Next()) {
        platform::TField* date = anniversaries.FieldByName(u"hv_peop_anni_date");
        if (date->IsNull()) continue;
        anniversaries.Edit();
        // A date counts in days, so subtracting the signal moves it back that many: with a signal
        // of 5, 20 June warns from 15 June, and with 0 on the day itself.
        anniversaries.FieldByName(u"hv_peop_anni_info_date")->SetAsDateTime(date->AsDateTime() - vgi_peop_signal);
        anniversaries.Post();
      }
      anniversaries.Close();
    }
    // 11. The background program's files.
    vgb_sett_changed = false;
    if (w->background_export_details) {
      // Comes after the posts above, so the tables already hold the new settings and warning dates
      // when the export is asked for.
      w->background_export_details(u"strt", ops::Caption(w->Named(u"pn_bott_lang")), u"yes");
      for (const char16_t* kind : {u"medc", u"todo", u"peop"}) w->background_export_details(kind, u"", u"yes");
    }
    if (w->Medc_Fill_Usage_Table) w->Medc_Fill_Usage_Table(this);
  } catch (const std::exception& e) {
    // A failed save leaves the program ready and the form open; what was
    // posted before stays, an edit under way is dropped.
    for (dve::TDVETable* t : {dm9000->tbhv_syst_master, dm9000->tbhv_syst_directory})
      if (t && (t->State() == platform::dsEdit || t->State() == platform::dsInsert)) t->Cancel();
    // The error is shown here and not passed on, so the lines below can still lift the busy state
    // and restart what was stopped.
    if (vcl::Application()) vcl::Application()->ShowException(e);
    SetBusy(false);
    restart();
    return;
  }
  // 12.-14.
  SetBusy(false);
  w->Hvco_Click(u"[M109002] " + Text(u"lb_msg1", 1090, 109002), vcl::mtInformation, vcl::mbOK, 0);
  restart();
  SetModalResult(vcl::mrOk);
  Close();
}

void Tfm1090::bt_clearxClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  if (w->Hvco_Click(u"[M109004] " + Text(u"lb_msg1", 1090, 109004), vcl::mtConfirmation, vcl::mbYesNo, 6) != vcl::mrYes)
    return;
  // Drops the unsaved choices by reading the tables again, which also clears vgb_sett_changed and
  // applies the stored settings anew.
  proc_global_Load_Settings(this);
  vgs_recmod_base = Text(u"pn_sett_recmod", 1090, 10);
  lb_hvco_info->SetCaption(vgs_recmod_base);
}

void Tfm1090::SaveLanguageSwitch() {
  dve::TDVETable& master = Master();
  master.Edit();
  master.FieldByName(u"hv_syst_master_marketing")->SetAsDateTime(platform::Clock().Now() - 90);
  // Takes FLangChosen, which equals the language found by the load unless a save has changed it.
  master.FieldByName(u"hv_syst_master_lang_code")->SetAsWideString(FLangChosen);
  master.Post();
}

}  // namespace dovra

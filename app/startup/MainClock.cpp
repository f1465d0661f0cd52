/*
 * Keeps the main window's clock, date captions and day-dependent totals in step with the system
 * time. Two timer routines do this independently: ClockTick compares the time with the captions it
 * wrote last, while DayCheckTick compares the date with vgd_today. Both reach the date header
 * through the proc_show_date_in_top slot, which InstallStartupRoutines binds to ShowDateInTop. The
 * same installer also binds the version, help and table routines, so it has to run before any of
 * those slots is used.
 */
#include <cmath>

#include "app/startup/MainWindowRoutines.h"
#include "app/startup/Tables.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

void SetBold(platform::TComponent* c, bool bold) {
  if (auto* control = ops::Control(c))
    control->Font().SetStyle(bold ? vcl::TFontStyles{vcl::fsBold} : vcl::TFontStyles{0});
}

}  // namespace

void ClockTick(TMainWindowServices& w) {
  const platform::TDateTime now = platform::Now();
  platform::TComponent* time = w.Named(u"lb_realtime");
  platform::TComponent* timeQ = w.Named(u"lb_realtimeq");
  const std::u16string minute = platform::FormatDateTime(u"h:nn", now, w.FormatSettings);
  // The label's own caption is the memory of the last minute shown, so further ticks within that
  // minute skip this block. Five past nine reads "9:05": the hour has no leading zero, the minute
  // has one.
  if (minute != ops::Caption(time)) {
    platform::TComponent* time5000 = w.OnOverlay(u"lb_realtimeq5000");
    for (platform::TComponent* label : {time, timeQ, time5000}) ops::SetCaption(label, minute);
    if (w.vgb_medc_remind) {
      for (platform::TComponent* label : {time, timeQ, time5000}) ops::Repaint(label);
      if (w.Medc_Inform_Usage) w.Medc_Inform_Usage(&w);
    }
  }

  platform::TComponent* date = w.Named(u"lb_realdate");
  // Taken before the new caption is written below; the day-change test compares the two.
  const std::u16string before = ops::Caption(date);
  const std::u16string dayName = w.proc_global_daycaption(now);
  const std::u16string dateText = w.proc_global_datecaption(now);
  // Both parts or nothing: "Monday" and "3 March" give "Monday, 3 March", but if either is blank
  // the whole caption is empty.
  const std::u16string caption =
      !platform::Trim(dayName).empty() && !platform::Trim(dateText).empty() ? dayName + u", " + dateText : u"";
  for (platform::TComponent* label : {date, w.Named(u"lb_realdateq"), w.OnOverlay(u"lb_realdateq5000")})
    ops::SetCaption(label, caption);

  if (!w.Visible() || !ops::Visible(w.Named(u"apn_global")) || ops::Caption(date) == before) return;
  // A new day, or a new language.
  for (const char16_t* name : {u"lb_realtime", u"lb_realtimeq", u"lb_realdate", u"lb_realdateq"})
    ops::Repaint(w.Named(name));
  for (const char16_t* name : {u"lb_realtimeq5000", u"lb_realdateq5000"}) ops::Repaint(w.OnOverlay(name));
  if (ops::Visible(w.Named(u"pn_plan")) && w.proc_show_date_in_top) w.proc_show_date_in_top(&w);
  if (w.Medc_Check_And_Update_End) w.Medc_Check_And_Update_End(&w);
  if (ops::Visible(w.Named(u"pn_medc")) && w.proc_medc_data_exec_query) w.proc_medc_data_exec_query(&w);
  if (w.proc_start_alerts) w.proc_start_alerts(u"self");
  // Counted after proc_start_alerts has run, so the total reflects its work. Without the data
  // module, or with the alert table closed, the count is 0, which also hides the button and clears
  // the bold.
  const int32_t alerts = dm9000 && dm9000->tbhv_syst_alert->Active() ? dm9000->tbhv_syst_alert->RecordCount() : 0;
  platform::TComponent* count = w.Named(u"lb_stat_total_alert");
  ops::SetCaption(count, platform::IntToStr(alerts));
  SetBold(count, alerts > 0);
  ops::SetVisible(w.Named(u"bt_over_stat_alert"), alerts > 0);
  w.Update_Tile_Mess(&w);
  w.update_menu_totals(u"all");
}

void DayCheckTick(TMainWindowServices& w) {
  if (!w.vgb_started) return;
  // The whole part of a TDateTime counts days and the fraction is the time of day: 45000.99 and
  // 45001.01 are minutes apart but floor to different days.
  const platform::TDateTime now = platform::Now();
  // Whole dates: the same day of another month is a new day too.
  if (std::floor(now) == std::floor(w.vgd_today)) return;
  // Moved before the header is refreshed, because ShowDateInTop writes lb_hvco_fulltoday from
  // vgd_today rather than from the clock.
  w.vgd_today = now;
  if (w.proc_show_date_in_top) w.proc_show_date_in_top(&w);
  w.update_menu_totals(u"all");
}

void ShowDateInTop(TMainWindowServices& w) {
  const platform::TDateTime now = platform::Now();
  ops::SetCaption(w.Named(u"bt_plan_today"),
                  ops::Caption(w.Named(u"lb_plan_today")) + u" (" + w.proc_global_datecaption(now) + u")");
  platform::TComponent* tile = w.Named(u"bts_plan_set_today_tile");
  if (auto* control = ops::Control(tile)) control->Font().SetName(w.vgs_fontname);
  int year = 0, month = 0, day = 0;
  platform::DecodeDate(now, year, month, day);
  ops::SetCaption(tile, platform::IntToStr(day));
  // The two small labels follow the tile's state: white when it is enabled, the dimmed colour when
  // it is disabled or is not a control.
  const bool enabled = ops::Control(tile) && ops::Control(tile)->Enabled();
  platform::TComponent* top = w.Named(u"lb_plan_today_top");
  platform::TComponent* bottom = w.Named(u"lb_plan_today_bottom");
  // The day name goes through the same shortening routine as the month name below.
  ops::SetCaption(top, ShortMonthName(w.proc_global_daycaption(now)));
  ops::SetCaption(bottom, ShortMonthName(w.proc_global_monthcaption(now)));
  for (platform::TComponent* label : {top, bottom})
    if (auto* control = ops::Control(label)) control->Font().SetColor(enabled ? vcl::clWhite : w.vgc_dimmed);
  ops::Repaint(w.Named(u"lbs_system_date"));
  platform::TComponent* full = w.Named(u"lb_hvco_fulltoday");
  ops::SetCaption(full, w.proc_global_datecaption(w.vgd_today));
  ops::Repaint(full);
}

void InstallStartupRoutines(TMainWindowServices& w) {
  TMainWindowServices* p = &w;
  // The routines hold a plain pointer to w and take no account of the sender, so a slot can be
  // called from code as well as by a timer or menu item.
  w.tm_realtimeTimer = [p](platform::TObject*) { ClockTick(*p); };
  w.tm_daycheckTimer = [p](platform::TObject*) { DayCheckTick(*p); };
  w.proc_show_date_in_top = [p](platform::TObject*) { ShowDateInTop(*p); };
  w.proc_new_version_check = [p](platform::TObject*) { return NewVersionCheck(*p); };
  w.mm_help_versionClick = [p](platform::TObject*) { NewVersionCommand(*p); };
  w.mm_help_hvcoShow = [p](platform::TObject*) { ShowHistoryMessage(*p); };
  w.mm_help_aboutClick = [p](platform::TObject*) { ShowAbout(*p); };
  w.mm_help_newClick = [p](platform::TObject*) { ShowWhatsNew(*p); };
  w.proc_Global_Open_Tables = [p](platform::TObject*) { proc_Global_Open_Tables(*p); };
  w.proc_Global_Close_Tables = [p](platform::TObject*) { proc_Global_Close_Tables(*p); };
  w.proc_Global_Close_Dovra_DB = [p](platform::TObject*) { proc_Global_Close_Dovra_DB(*p); };
}

}  // namespace dovra

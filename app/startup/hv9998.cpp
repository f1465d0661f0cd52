/*
 * Builds the shutdown screen once, hidden and idle, and fills it each time it shows. FormShow
 * places the form, takes colours from the main window's services, loads month and day names,
 * settles the three fixed captions and then starts one of two timers. Which one depends on
 * vgb_db_texts: tm_realtime asks the services for its date captions, tm_nodb_timer composes the
 * date from vga_days and vga_months, so those arrays must be filled before its first tick. The
 * services pointer may be null throughout, and each use has a fallback. The close query stops both
 * timers.
 */
#include "app/startup/hv9998.h"

#include "app/startup/Monitors.h"
#include "app/startup/Splash.h"
#include "app/startup/StartData.h"
#include "app/system/MainWindowServices.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

// Registration happens while the program's statics are set up; the constructor names the constant
// only to count it as used.
const bool registered = vcl::RegisterForm({.Name = u"fm9998", .Make = vcl::MakeForm<Tfm9998>});

// Runs parallel to kMonthNames: an empty value under "BC", index 2, falls back to "March".
constexpr const char16_t* kMonthKeys[12] = {u"BA", u"BB", u"BC", u"BD", u"BE", u"BF",
                                            u"BG", u"BH", u"BI", u"BJ", u"BK", u"BL"};
constexpr const char16_t* kMonthNames[12] = {u"January",   u"February", u"March",    u"April",
                                             u"May",       u"June",     u"July",     u"August",
                                             u"September", u"October",  u"November", u"December"};
// Monday comes first here and in kDayNames, an order that the index sum in tm_nodb_timerTimer
// relies on.
constexpr const char16_t* kDayKeys[7] = {u"DA", u"DB", u"DC", u"DD", u"DE", u"DF", u"DG"};
constexpr const char16_t* kDayNames[7] = {u"Monday", u"Tuesday",  u"Wednesday", u"Thursday",
                                          u"Friday", u"Saturday", u"Sunday"};

// Works on its own copy and removes each full stop, also one inside the text, so FormShow can add
// the ending it wants.
std::u16string WithoutFullStops(std::u16string text) {
  std::erase(text, u'.');
  return text;
}

}  // namespace

Tfm9998::Tfm9998(platform::TComponent* owner) : pack::TMetroForm(owner, u"fm9998") {
  (void)registered;
  using vcl::Make;
  Apply({.ClientWidth = 589,
         .ClientHeight = 300,
         .BorderIcons = 0,
         .Shadow = true,
         .Caption = u"Dovra",
         .TextRole = vcl::trFixed,
         .Color = 0x727272,
         .Visible = false,
         .OnShow = vcl::Bind(this, &Tfm9998::FormShow),
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { AdvMetroFormCloseQuery(s, canClose); },
         .OnMoveSizeEnd = vcl::Bind(this, &Tfm9998::FormMoveSizeEnd)});
  SetTag(1);
  // Fills the whole client area; the picture and the labels are its children, while the list boxes
  // and timers belong to the form.
  AdvSmoothPanel2 = Make<pack::TSmoothPanel>(u"AdvSmoothPanel2", this,
                                             {.Align = vcl::alClient, .Fill = {.Color = 0x727272, .BorderWidth = 0}});
  Image1 = Make<pack::TPictureView>(u"Image1", AdvSmoothPanel2,
                                    {.Bounds = {24, 28, 64, 64},
                                     .Picture = u"im_metro_dovra_64",
                                     .Transparent = true,
                                     .Proportional = true,
                                     .Stretch = true});
  // The rectangle's last two numbers are a width and a height, although the fields are called
  // Right and Bottom: {24, 262, 541, 20} starts at 24 and ends at 565.
  const auto label = [this](const char16_t* name, platform::TRect bounds, const char16_t* caption, int32_t size,
                            bool light, vcl::TAlignment align = vcl::taLeftJustify) {
    return Make<vcl::TLabel>(
        name, AdvSmoothPanel2,
        {.Bounds = {bounds.Left, bounds.Top, bounds.Right, bounds.Bottom},
         .AutoSize = false,
         .Transparent = true,
         .Alignment = align,
         .Caption = caption,
         .TextRole = vcl::trByCode,
         .Font = {.Name = light ? u"Segoe UI Light" : u"Segoe UI", .Size = size, .Color = vcl::clWhite}});
  };
  lb_shutdown = label(u"lb_shutdown", {104, 30, 460, 40}, u"Dovra is shutting down", 22, true);
  lb_bye = label(u"lb_bye", {106, 76, 460, 28}, u"See you soon", 14, false);
  lb_pleasewait = label(u"lb_pleasewait", {106, 110, 460, 22}, u"One moment please", 10, false);
  // The clock and the date share a right edge, 329 + 236 = 229 + 336 = 565, which leaves 24 of the
  // 589 wide form, the same margin as left of the picture.
  lb_realtime = label(u"lb_realtime", {329, 150, 236, 70}, u"", 40, true, vcl::taRightJustify);
  lb_realdate = label(u"lb_realdate", {229, 222, 336, 22}, u"", 10, false, vcl::taRightJustify);
  lb_action_todo = label(u"lb_action_todo", {24, 262, 541, 20}, u"", 9, false);
  lbx_files = Make<vcl::TListBox>(u"lbx_files", this, {.Bounds = {0, 0, 10, 10}, .Visible = false});
  lbx_lines = Make<vcl::TListBox>(u"lbx_lines", this, {.Bounds = {0, 0, 10, 10}, .Visible = false});
  // At 777 ms a tick comes more than once a second, so a new minute shows with little delay. Both
  // timers start disabled because FormShow picks the one to run.
  tm_realtime =
      Make<vcl::TTimer>(u"tm_realtime", this,
                        {.Interval = 777, .Enabled = false, .OnTimer = vcl::Bind(this, &Tfm9998::tm_realtimeTimer)});
  tm_nodb_timer =
      Make<vcl::TTimer>(u"tm_nodb_timer", this,
                        {.Interval = 777, .Enabled = false, .OnTimer = vcl::Bind(this, &Tfm9998::tm_nodb_timerTimer)});
}

// Empty means no services, no data folder or no value; callers treat these alike and use their
// English default.
std::u16string Tfm9998::ReadStrtFile_For_Labels(const std::u16string& vps_code) {
  const TMainWindowServices* w = MainWindowServices();
  if (!w || w->vgs_datadir.empty()) return {};
  return ReadStartData(StartDataFilesOf(w->vgs_datadir), vps_code);
}

std::u16string Tfm9998::proc_local00_datecaption(const std::u16string& vps_month, const std::u16string& vps_lang,
                                                 platform::TDateTime vpd_date) {
  return SplashDateText(vps_month, vps_lang, vpd_date);
}

// Uses the monitor remembered in vgi_monitor if it still exists, else the first: with two
// monitors, -1 and 2 both give 0. Without a monitor the form stays where it is.
void Tfm9998::Place() {
  TMainWindowServices* w = MainWindowServices();
  const int32_t count = vcl::Screen().MonitorCount();
  if (count == 0) return;
  const int32_t index = w && w->vgi_monitor >= 0 && w->vgi_monitor < count ? w->vgi_monitor : 0;
  const platform::TPoint at = PlaceInWorkArea(vcl::Screen().Monitors(index).WorkareaRect, Width(), Height(), 3);
  SetBounds(at.X, at.Y, Width(), Height());
}

void Tfm9998::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  Place();
  if (w) {
    w->Set_MetroForm(this);
    if (vcl::TForm* maintenance = w->FindForm(u"fm1080")) w->proc_search_all_multi_text(1080, 0, maintenance);
    // Both colours of the fill get the same value, which gives an even surface.
    AdvSmoothPanel2->Fill().SetColor(w->vgc_metro);
    AdvSmoothPanel2->Fill().SetColorTo(w->vgc_metro);
    for (vcl::TLabel* l : {lb_shutdown, lb_bye, lb_pleasewait, lb_action_todo, lb_realtime, lb_realdate})
      l->Font().SetColor(w->vgc_text);
    lb_action_todo->Font().SetName(w->vgs_fontname);
  }
  lb_action_todo->SetCaption(u"");
  // Both stop first, so showing the form again with the other text source can't leave two timers
  // writing the same labels.
  tm_realtime->SetEnabled(false);
  tm_nodb_timer->SetEnabled(false);
  // Only an empty value is replaced. A value of blanks stays, and the tick then leaves the date
  // empty.
  for (size_t i = 0; i < 12; ++i) {
    vga_months[i] = ReadStrtFile_For_MonthNames(kMonthKeys[i]);
    if (vga_months[i].empty()) vga_months[i] = kMonthNames[i];
  }
  for (size_t i = 0; i < 7; ++i) {
    vga_days[i] = ReadStrtFile_For_DayNames(kDayKeys[i]);
    if (vga_days[i].empty()) vga_days[i] = kDayNames[i];
  }
  // Without services this is false too, so the start data and the English defaults are used.
  const bool texts = w && w->vgb_db_texts;
  if (!texts) {
    const auto keyed = [this](const char16_t* key, const char16_t* fallback) {
      const std::u16string value = ReadStrtFile_For_Labels(key);
      return value.empty() ? std::u16string(fallback) : value;
    };
    lb_shutdown->SetCaption(keyed(u"EA", u"Dovra is shutting down"));
    lb_bye->SetCaption(keyed(u"EB", u"See you soon"));
    lb_pleasewait->SetCaption(keyed(u"EC", u"One moment please"));
  }
  // Stripping first keeps the endings from doubling: "One moment please..." becomes "One moment
  // please ...", and "See you soon." keeps a single stop.
  lb_pleasewait->SetCaption(WithoutFullStops(lb_pleasewait->Caption()) + u" ...");
  lb_bye->SetCaption(WithoutFullStops(lb_bye->Caption()) + u".");
  lb_shutdown->SetCaption(WithoutFullStops(lb_shutdown->Caption()) + u" ...");
  if (texts) {
    // The first tick is run by hand, so the clock isn't blank until the interval has passed.
    tm_realtimeTimer(this);
    tm_realtime->SetEnabled(true);
  } else {
    tm_nodb_timerTimer(this);
    tm_nodb_timer->SetEnabled(true);
  }
  SetFormStyle(vcl::fsStayOnTop);
}

void Tfm9998::tm_realtimeTimer(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  const platform::TDateTime now = platform::Now();
  lb_realtime->SetCaption(platform::FormatDateTime(u"h:nn", now, w ? w->FormatSettings : platform::TFormatSettings{}));
  const std::u16string day = w ? w->proc_global_daycaption(now) : u"";
  const std::u16string date = w ? w->proc_global_datecaption(now) : u"";
  // Day and date show together or not at all, so no lone comma appears; without services both are
  // empty.
  lb_realdate->SetCaption(!platform::Trim(day).empty() && !platform::Trim(date).empty() ? day + u", " + date : u"");
}

void Tfm9998::tm_nodb_timerTimer(platform::TObject*) {
  const TMainWindowServices* w = MainWindowServices();
  const platform::TDateTime now = platform::Now();
  lb_realtime->SetCaption(platform::FormatDateTime(u"h:nn", now, w ? w->FormatSettings : platform::TFormatSettings{}));
  int year = 0, month = 0, day = 0;
  // Only the month is used from here; the date text gets the full date through now.
  platform::DecodeDate(now, year, month, day);
  // DayOfWeek counts from Sunday; the names from Monday.
  const std::u16string& dayName = vga_days[static_cast<size_t>((platform::DayOfWeek(now) + 5) % 7)];
  // Months count from 1 and the array from 0, so March, 3, is index 2. For the day above, Sunday
  // is 1 and (1 + 5) % 7 gives 6, the last name; Monday is 2 and gives 0.
  const std::u16string& monthName = vga_months[static_cast<size_t>(month - 1)];
  // Asked for again at each tick, with English when the start data names no language.
  std::u16string lang = ReadStrtFile_ForLanguage();
  if (lang.empty()) lang = u"EN";
  lb_realdate->SetCaption(!platform::Trim(dayName).empty() && !platform::Trim(monthName).empty()
                              ? dayName + u", " + proc_local00_datecaption(monthName, lang, now)
                              : u"");
}

// Never refuses to close; it only makes sure no tick runs once closing has begun.
void Tfm9998::AdvMetroFormCloseQuery(platform::TObject*, bool& canClose) {
  tm_realtime->SetEnabled(false);
  tm_nodb_timer->SetEnabled(false);
  canClose = true;
}

// A drag therefore ends with the form back at its computed place.
void Tfm9998::FormMoveSizeEnd(platform::TObject*) {
  Place();
}

}  // namespace dovra

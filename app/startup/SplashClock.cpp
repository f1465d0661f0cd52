// The splash's clock and its date text in the last language.
#include "app/startup/Splash.h"
#include "app/system/MainWindowServices.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"

namespace dovra {

// The month name is used as given and the language sets the order: for May 4, 2024, EN gives "May
// 4, 2024", DE "4. May 2024" and the codes listed below "4 May 2024". Codes are compared exactly,
// so a lower-case or unlisted code ends in an empty string.
std::u16string SplashDateText(const std::u16string& month, const std::u16string& lang, platform::TDateTime date) {
  int year = 0, m = 0, day = 0;
  platform::DecodeDate(date, year, m, day);
  const std::u16string d = platform::IntToStr(day);
  const std::u16string y = platform::IntToStr(year);
  if (lang == u"EN") return month + u" " + d + u", " + y;
  if (lang == u"DE") return d + u". " + month + u" " + y;
  for (const char16_t* other : {u"NL", u"FR", u"IT", u"ES", u"HU", u"PT", u"CZ", u"RO", u"PL"})
    if (lang == other) return d + u" " + month + u" " + y;
  return {};
}

std::u16string Tfm0000::proc_local00_datecaption(const std::u16string& vps_month, const std::u16string& vps_lang,
                                                 platform::TDateTime vpd_date) {
  return SplashDateText(vps_month, vps_lang, vpd_date);
}

void Tfm0000::tm_nodb_timerTimer(platform::TObject*) {
  // The clock is read once, so the time, the day name and the month name cannot come from two
  // sides of midnight.
  const platform::TDateTime now = platform::Now();
  const TMainWindowServices* w = MainWindowServices();
  // Without main window services the time is formatted with default settings.
  const platform::TFormatSettings settings = w ? w->FormatSettings : platform::TFormatSettings{};
  lb_realtime->SetCaption(platform::FormatDateTime(u"h:nn", now, settings));
  int year = 0, month = 0, day = 0;
  platform::DecodeDate(now, year, month, day);
  // DayOfWeek counts from Sunday; the names from Monday.
  const std::u16string& dayName = vga_splash_days[static_cast<size_t>((platform::DayOfWeek(now) + 5) % 7)];
  // Month 1 to 12 becomes index 0 to 11.
  const std::u16string& monthName = vga_splash_months[static_cast<size_t>(month - 1)];
  std::u16string lang = ReadStrtFile_ForLanguage();
  if (lang.empty()) lang = u"EN";
  // A blank day or month name clears the label instead of showing a date with a gap in it.
  if (!platform::Trim(dayName).empty() && !platform::Trim(monthName).empty()) {
    lb_realdate->SetCaption(dayName + u", " + proc_local00_datecaption(monthName, lang, now));
  } else {
    lb_realdate->SetCaption(u"");
  }
}

}  // namespace dovra

// dvfiles ics FILE: the calendar import's reading of one event, with the
// fields the new-appointment form would take from it.
#include <cmath>

#include "app/modules/calendar/PlanCalendarFiles.h"
#include "app/modules/calendar/PlanImport.h"
#include "app/system/DateCaptions.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "tools/dvfiles/Dvfiles.h"

namespace dvfiles {
namespace {

using dovra::TPlanImport;
using dovra::TPlanImportRefusal;

std::u16string LocalTime(platform::TDateTime at) {
  return platform::FormatDateTime(u"yyyy-mm-dd hh:nn:ss", at, platform::TFormatSettings{});
}

// The import's refusal as the program words it in English.
std::string Refusal(TPlanImportRefusal refusal) {
  const bool version = refusal == TPlanImportRefusal::NotVersion2;
  const std::u16string text =
      dovra::PlanCardTextAsCalendar(EnglishText(version ? "1210|lb_msg1|121012" : "1210|lb_msg1|121011"));
  return platform::Utf16ToUtf8((version ? u"[M161012] " : u"[M161011] ") + text + u".");
}

void Ics(Context& context) {
  const std::optional<std::string> bytes = ReadUpTo(context.Arg(0), dovra::kPlanCalendarFileMax);
  // A file that cannot be read is refused as the import refuses it.
  const TPlanImport read =
      bytes ? dovra::PlanReadCalendarFile(*bytes) : TPlanImport{TPlanImportRefusal::NotACalendar, {}};
  if (read.Refusal != TPlanImportRefusal::None) throw Failure(Refusal(read.Refusal));
  const dovra::TPlanImported& e = read.Entry;
  if (!e.Desc.empty()) PrintField(context, "summary", e.Desc);
  if (e.Start) PrintField(context, "start", LocalTime(*e.Start));
  if (e.End) PrintField(context, "end", LocalTime(*e.End));
  if (e.Start && e.End) PrintField(context, "all_day", dovra::PlanIsAllDay(*e.Start, *e.End) ? u"1" : u"0");
  if (!e.Info.empty()) PrintField(context, "location", e.Info);
  dovra::TMonthNames months;
  for (size_t m = 0; m < months.size(); ++m) months[m] = EnglishText("1000|lb_dovra_date|" + std::to_string(101 + m));
  const std::u16string info = dovra::PlanImportedInfoText(
      e, EnglishText("16xx|lb_totime|0"), e.LaterEnd ? dovra::LongDateCaption(u"EN", months, *e.LaterEnd) : u"",
      platform::TFormatSettings{});
  if (!info.empty()) PrintField(context, "info", info);
  if (e.Alarm)
    PrintField(context, "alarm_minutes",
               platform::Utf8ToUtf16(std::to_string(dovra::PlanAlarmMinutesOfIndex(*e.Alarm))));
  // recurrence: the import makes one date of one event and takes no rule.
}

const Registration kIcs({"ics",
                         "ics FILE",
                         "the calendar import of one event: summary, start, end, all_day, location, info, "
                         "alarm_minutes (recurrence never: the import takes no rule)",
                         1,
                         1,
                         {},
                         &Ics});

}  // namespace
}  // namespace dvfiles

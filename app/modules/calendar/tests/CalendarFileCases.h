// Calendar files of the shapes other programs write, each with what the
// import reads from it: zones known only from the file's own VTIMEZONE
// (under names ICU does not know), ends from DURATION and the defaults,
// names in any case, every alarm form, the hour a change to winter time
// repeats and the one a change to summer time skips, blank lines and a
// missing version. Times are given as the file means them (an instant in
// UTC, or a wall time taken as written) and turned into the test's local
// time, so the same table holds under any TZ.
#pragma once

#include <time.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/modules/calendar/PlanCalendarFiles.h"
#include "platform/rtl/DateTime.h"

namespace dovra::calendarcases {

// Supplies a table of calendar texts, each paired with the start, end, alarm or refusal a reader
// should report. Small builders put the texts together from lines, time zone blocks and one event,
// and ReaderCases lists them with times kept as plain numbers, either UTC or wall time. Expected
// turns those numbers into local date-times when it is called, so the result follows the TZ in
// force at that moment and not the one at which the table was built. The builders join whole lines
// ending in CR LF, so a block passed from one to another must end that way too.
struct TTime {
  int Year, Month, Day, Hour, Minute;
  bool Utc = true;  // else a wall time, the same under every zone
};

// The local time of a case's time under the process's TZ.
inline platform::TDateTime Local(const TTime& t) {
  // A wall time skips the conversion: 09:00 stays 09:00 under any TZ. The date counts whole days
  // and the time is a fraction of a day, so the two are simply added.
  if (!t.Utc) return platform::EncodeDate(t.Year, t.Month, t.Day) + platform::EncodeTime(t.Hour, t.Minute, 0, 0);
  // Subtracting the day number of 1 January 1970 gives days since the Unix epoch. For 5 July 2016
  // that is 16987, so 13:00 UTC becomes 16987 * 86400 + 46800 = 1467723600 seconds.
  const int64_t days = platform::DaysFromCivil(t.Year, t.Month, t.Day) - platform::DaysFromCivil(1970, 1, 1);
  const time_t at = static_cast<time_t>(days * 86400 + t.Hour * 3600 + t.Minute * 60);
  struct tm tm {};
  // This is where the process's TZ comes in: 13:00 UTC on 5 July 2016 reads 09:00 in New York.
  // localtime_r need not reread the TZ variable, so a caller that changes it has to call tzset
  // first.
  localtime_r(&at, &tm);
  return platform::EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
         platform::EncodeTime(tm.tm_hour, tm.tm_min, 0, 0);
}

// The defaults describe an accepted file with the summary Meeting, which is what Calendar writes,
// so a row names only what differs. An empty Start, End or Alarm means that none is expected. The
// rows use designated initializers, which must follow the order in which the fields are declared.
struct TCase {
  const char* Name;
  std::string File;
  TPlanImportRefusal Refusal = TPlanImportRefusal::None;
  std::u16string Desc = u"Meeting";
  std::optional<TTime> Start = {};
  // The end as the file means it (a date's own day ends at its 23:59).
  std::optional<TTime> End = {};
  // An index into the alarm choices, not a number of minutes. In the table 0 is at the start, 1 is
  // 30 minutes before, 2 one hour, 3 two hours, and 7 a day and an hour. Empty differs from 0: it
  // means no alarm at all.
  std::optional<int32_t> Alarm = {};
};

// What the import gives for a case under the process's TZ: an end on a
// later day than the start is 23:59 of the start's day, with the end read
// beside it.
struct TExpected {
  // LaterEnd stays empty when the end falls on the start's day, or when the start or the end is
  // missing.
  std::optional<platform::TDateTime> Start, End, LaterEnd;
  std::optional<int32_t> Alarm;
};
inline TExpected Expected(const TCase& c) {
  TExpected e{.Start = {}, .End = {}, .LaterEnd = {}, .Alarm = c.Alarm};
  if (c.Start) e.Start = Local(*c.Start);
  if (c.End) {
    e.End = Local(*c.End);
    // The days are compared after the change to local time, so one case can take either path
    // depending on TZ. An event from 07:00 to 11:00 UTC stays within a day in Paris, but at UTC+14
    // it runs from 21:00 to 01:00 and gets a LaterEnd.
    if (e.Start && std::floor(*e.End) > std::floor(*e.Start)) {
      // The real end must be saved before the next line overwrites it with 23:59, minute 1439 of
      // the day's 1440.
      e.LaterEnd = e.End;
      e.End = std::floor(*e.Start) + 1439.0 / 1440;
    }
  }
  return e;
}

// A file of lines joined by CR LF.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  // The last line gets its CR LF as well, so that blocks can be joined without a separator.
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// A calendar with zones before one event.
inline std::string Calendar(const std::string& zones, const std::vector<std::string>& event) {
  // Zones must be empty or whole lines with their CR LF, while the event's lines come without it.
  // The zones stand ahead of the event that refers to them, and the fixed summary below has to
  // stay equal to the default Desc of TCase.
  std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Some mail server//EN\r\n" + zones + "BEGIN:VEVENT\r\n";
  out += "SUMMARY:Meeting\r\n";
  for (const std::string& l : event) out += l + "\r\n";
  return out + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// A VTIMEZONE of one fixed offset.
inline std::string FixedZone(const std::string& id, const std::string& offset) {
  // Equal offsets before and after mean that nothing ever changes, and a start in 1601 puts all
  // the table's dates under this one rule. The id is written as it is, without quotes; an event
  // that uses an id with a comma or colon quotes it in its TZID parameter.
  return Lines({"BEGIN:VTIMEZONE", "TZID:" + id, "BEGIN:STANDARD", "DTSTART:16010101T000000", "TZOFFSETFROM:" + offset,
                "TZOFFSETTO:" + offset, "END:STANDARD", "END:VTIMEZONE"});
}

// A VTIMEZONE with a summer time: its start and end rules, as mail
// servers write them.
inline std::string SummerZone(const std::string& id, const std::string& winter, const std::string& summer,
                              const std::string& toSummer, const std::string& toWinter,
                              const std::string& summerStart = "16010101T020000",
                              const std::string& winterStart = "16010101T030000", const std::string& extra = "") {
  // Each part names the offset it leaves and the one it enters, so winter and summer swap places
  // between STANDARD and DAYLIGHT. The DTSTART times are wall times by the offset being left: by
  // default summer begins at 02:00 winter time and winter at 03:00 summer time. Extra goes in
  // after the TZID and must be whole lines with their CR LF.
  return Lines({"BEGIN:VTIMEZONE", "TZID:" + id}) + extra +
         Lines({"BEGIN:STANDARD", "DTSTART:" + winterStart, "TZOFFSETFROM:" + summer, "TZOFFSETTO:" + winter,
                "RRULE:" + toWinter, "END:STANDARD", "BEGIN:DAYLIGHT", "DTSTART:" + summerStart,
                "TZOFFSETFROM:" + winter, "TZOFFSETTO:" + summer, "RRULE:" + toSummer, "END:DAYLIGHT",
                "END:VTIMEZONE"});
}

// Both changes happen at 02:00 wall time here, so the default starts do not fit. 8 March and 1
// November 1970 are themselves the second and the first Sunday that the rules ask for. The id is
// the caller's, so the same rules can stand under a name that says nothing of the place.
inline std::string NewYork(const std::string& id, const std::string& extra = "") {
  return SummerZone(id, "-0500", "-0400", "FREQ=YEARLY;BYDAY=2SU;BYMONTH=3", "FREQ=YEARLY;BYDAY=1SU;BYMONTH=11",
                    "19700308T020000", "19701101T020000", extra);
}
// In 2016 the last Sundays are 27 March and 30 October, the days used by the cases on the skipped
// and the repeated hour. 02:30 on 30 October occurs at +0200 and again at +0100; the first is
// expected, 00:30 UTC. 02:30 on 27 March does not occur; read at +0100 it gives 01:30 UTC.
inline std::string CentralEurope(const std::string& id) {
  return SummerZone(id, "+0100", "+0200", "FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3", "FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10");
}

inline std::vector<TCase> ReaderCases() {
  using R = TPlanImportRefusal;
  // Summer runs over the new year here, from October to April, so a reader cannot take the summer
  // start to come first in a year. 09:00 on 15 January is at +1100 and gives 22:00 UTC the day
  // before; on 5 July it is at +1000 and gives 23:00 UTC the day before.
  const std::string sydney = SummerZone("Canberra, Melbourne, Sydney", "+1000", "+1100",
                                        "FREQ=YEARLY;BYDAY=1SU;BYMONTH=10", "FREQ=YEARLY;BYDAY=1SU;BYMONTH=4");
  // Some rows are chosen so that the answer shows which source was used: with X-LIC-LOCATION,
  // 09:00 gives 07:00 UTC by Paris, where the block's own New York rules would give 13:00. A
  // date's end is exclusive in the text, so P1W from 5 July ends on 11 July at 23:59. Alarms
  // related to the end are measured back to the start: for 07:00 to 11:00, 15 minutes before the
  // end is 10:45, after the start, and gives none, while five hours before is 06:00 and gives
  // index 2.
  return {
      // 1. Zones from the file.
      {.Name = "a Mozilla zone id, by its trailing Area/City",
       .File = Calendar(NewYork("/mozilla.org/20050126_1/America/New_York"),
                        {"DTSTART;TZID=/mozilla.org/20050126_1/America/New_York:20160705T090000",
                         "DTEND;TZID=/mozilla.org/20050126_1/America/New_York:20160705T100000"}),
       .Start = TTime{2016, 7, 5, 13, 0},
       .End = TTime{2016, 7, 5, 14, 0}},
      {.Name = "a Mozilla zone id without its VTIMEZONE",
       .File = Calendar("", {"DTSTART;TZID=/softwarestudio.org/Olson_20011030_5/America/Argentina/Buenos_Aires:"
                             "20160705T090000"}),
       .Start = TTime{2016, 7, 5, 12, 0},
       .End = TTime{2016, 7, 5, 12, 0}},
      {.Name = "a Windows display name, quoted, in summer time",
       .File = Calendar(sydney, {"DTSTART;TZID=\"Canberra, Melbourne, Sydney\":20160115T090000", "DURATION:PT30M"}),
       .Start = TTime{2016, 1, 14, 22, 0},
       .End = TTime{2016, 1, 14, 22, 30}},
      {.Name = "a Windows display name, quoted, in winter time",
       .File = Calendar(sydney, {"DTSTART;TZID=\"Canberra, Melbourne, Sydney\":20160705T090000"}),
       .Start = TTime{2016, 7, 4, 23, 0},
       .End = TTime{2016, 7, 4, 23, 0}},
      {.Name = "a Cyrillic zone name",
       .File = Calendar(FixedZone("Екатеринбург", "+0500"),
                        {"DTSTART;TZID=Екатеринбург:20160705T090000", "DTEND;TZID=Екатеринбург:20160705T093000"}),
       .Start = TTime{2016, 7, 5, 4, 0},
       .End = TTime{2016, 7, 5, 4, 30}},
      {.Name = "an offset as the name",
       .File = Calendar(FixedZone("UTC+11", "+1100"),
                        {"DTSTART;TZID=UTC+11:20160705T090000", "DTEND;TZID=UTC+11:20160705T100000"}),
       .Start = TTime{2016, 7, 4, 22, 0},
       .End = TTime{2016, 7, 4, 23, 0}},
      {.Name = "a groupware server's two offsets as the name",
       .File = Calendar(CentralEurope("GMT +0100 (Standard) / GMT +0200 (Daylight)"),
                        {"DTSTART;TZID=\"GMT +0100 (Standard) / GMT +0200 (Daylight)\":20160705T090000",
                         "DTEND;TZID=\"GMT +0100 (Standard) / GMT +0200 (Daylight)\":20161230T100000"}),
       .Start = TTime{2016, 7, 5, 7, 0},
       .End = TTime{2016, 12, 30, 9, 0}},
      {.Name = "a name with an accent and brackets",
       .File = Calendar(FixedZone("(UTC-03:00) Brasília", "-0300"),
                        {"DTSTART;TZID=\"(UTC-03:00) Brasília\":20160705T090000", "DURATION:PT1H"}),
       .Start = TTime{2016, 7, 5, 12, 0},
       .End = TTime{2016, 7, 5, 13, 0}},
      {.Name = "a custom name of an IANA zone",
       .File =
           Calendar(FixedZone("custom_Pacific/Fiji", "+1200"), {"DTSTART;TZID=custom_Pacific/Fiji:20160705T090000"}),
       .Start = TTime{2016, 7, 4, 21, 0},
       .End = TTime{2016, 7, 4, 21, 0}},
      {.Name = "X-LIC-LOCATION before the file's own rules",
       .File = Calendar(NewYork("Eastern (our server)", "X-LIC-LOCATION:Europe/Paris\r\n"),
                        {"DTSTART;TZID=Eastern (our server):20160705T090000"}),
       .Start = TTime{2016, 7, 5, 7, 0},
       .End = TTime{2016, 7, 5, 7, 0}},
      {.Name = "a zone found nowhere stays floating",
       .File = Calendar("", {"DTSTART;TZID=Nowhere Standard Time:20160705T090000",
                             "DTEND;TZID=Nowhere Standard Time:20160705T100000"}),
       .Start = TTime{2016, 7, 5, 9, 0, false},
       .End = TTime{2016, 7, 5, 10, 0, false}},
      // 5. The hour a change to winter time repeats: the first of the two;
      // the one a change to summer time skips: the offset before it.
      {.Name = "the repeated hour in Paris",
       .File = Calendar("", {"DTSTART;TZID=Europe/Paris:20161030T023000"}),
       .Start = TTime{2016, 10, 30, 0, 30},
       .End = TTime{2016, 10, 30, 0, 30}},
      {.Name = "the repeated hour by the file's own rules",
       .File = Calendar(CentralEurope("W. Europe (server)"), {"DTSTART;TZID=W. Europe (server):20161030T023000"}),
       .Start = TTime{2016, 10, 30, 0, 30},
       .End = TTime{2016, 10, 30, 0, 30}},
      {.Name = "the skipped hour by the file's own rules",
       .File = Calendar(CentralEurope("W. Europe (server)"), {"DTSTART;TZID=W. Europe (server):20160327T023000"}),
       .Start = TTime{2016, 3, 27, 1, 30},
       .End = TTime{2016, 3, 27, 1, 30}},
      {.Name = "the skipped hour in Paris",
       .File = Calendar("", {"DTSTART;TZID=Europe/Paris:20160327T023000"}),
       .Start = TTime{2016, 3, 27, 1, 30},
       .End = TTime{2016, 3, 27, 1, 30}},
      // 2. Ends.
      {.Name = "DURATION from a UTC start",
       .File = Calendar("", {"DTSTART:20160705T070000Z", "DURATION:PT2H"}),
       .Start = TTime{2016, 7, 5, 7, 0},
       .End = TTime{2016, 7, 5, 9, 0}},
      {.Name = "DURATION of a day and two hours, ended on the next day",
       .File = Calendar("", {"DTSTART:20160705T070000Z", "DURATION:P1DT2H"}),
       .Start = TTime{2016, 7, 5, 7, 0},
       .End = TTime{2016, 7, 6, 9, 0}},
      {.Name = "a date alone lasts its day",
       .File = Calendar("", {"DTSTART;VALUE=DATE:20160705"}),
       .Start = TTime{2016, 7, 5, 0, 0, false},
       .End = TTime{2016, 7, 5, 23, 59, false}},
      {.Name = "a date and a day's DURATION",
       .File = Calendar("", {"DTSTART;VALUE=DATE:20160705", "DURATION:P1D"}),
       .Start = TTime{2016, 7, 5, 0, 0, false},
       .End = TTime{2016, 7, 5, 23, 59, false}},
      {.Name = "a date and a week's DURATION",
       .File = Calendar("", {"DTSTART;VALUE=DATE:20160705", "DURATION:P1W"}),
       .Start = TTime{2016, 7, 5, 0, 0, false},
       .End = TTime{2016, 7, 11, 23, 59, false}},
      {.Name = "a floating start alone ends at its start",
       .File = Calendar("", {"DTSTART:20160705T090000"}),
       .Start = TTime{2016, 7, 5, 9, 0, false},
       .End = TTime{2016, 7, 5, 9, 0, false}},
      {.Name = "an unreadable DURATION gives no end",
       .File = Calendar("", {"DTSTART:20160705T090000", "DURATION:two hours"}),
       .Start = TTime{2016, 7, 5, 9, 0, false}},
      // 3. Names in any case; values keep theirs.
      {.Name = "lower-case names",
       .File = "begin:vcalendar\r\nversion:2.0\r\nbegin:vevent\r\nsummary:Lower Case\r\n"
               "dtstart;tzid=Europe/Paris:20160705T090000\r\nduration:pt1h\r\nbegin:valarm\r\ntrigger:-pt30m\r\n"
               "end:valarm\r\nend:vevent\r\nend:vcalendar\r\n",
       .Desc = u"Lower Case",
       .Start = TTime{2016, 7, 5, 7, 0},
       .End = TTime{2016, 7, 5, 8, 0},
       .Alarm = 1},
      {.Name = "mixed-case names and parameters",
       .File = "Begin:VCalendar\r\nVersion:2.0\r\nBegin:VEvent\r\nSummary;Language=de:Gemischt\r\n"
               "DtStart;TzId=America/New_York:20160705T090000\r\nDtEnd;TzId=America/New_York:20160705T100000\r\n"
               "End:VEvent\r\nEnd:VCalendar\r\n",
       .Desc = u"Gemischt",
       .Start = TTime{2016, 7, 5, 13, 0},
       .End = TTime{2016, 7, 5, 14, 0}},
      // 4. Alarms.
      {.Name = "an alarm counted from a four-hour event's end lies after its start",
       .File = Calendar("", {"DTSTART:20160705T070000Z", "DTEND:20160705T110000Z", "BEGIN:VALARM",
                             "TRIGGER;RELATED=END:-PT15M", "END:VALARM"}),
       .Start = TTime{2016, 7, 5, 7, 0},
       .End = TTime{2016, 7, 5, 11, 0}},
      {.Name = "an alarm counted from the end five hours before it",
       .File = Calendar("", {"DTSTART:20160705T070000Z", "DTEND:20160705T110000Z", "BEGIN:VALARM",
                             "TRIGGER;RELATED=END:-PT5H", "END:VALARM"}),
       .Start = TTime{2016, 7, 5, 7, 0},
       .End = TTime{2016, 7, 5, 11, 0},
       .Alarm = 2},
      {.Name = "an absolute alarm after the start",
       .File = Calendar("", {"DTSTART:20160705T070000Z", "DTEND:20160705T080000Z", "BEGIN:VALARM",
                             "TRIGGER;VALUE=DATE-TIME:20160705T073000Z", "END:VALARM"}),
       .Start = TTime{2016, 7, 5, 7, 0},
       .End = TTime{2016, 7, 5, 8, 0}},
      {.Name = "an absolute alarm two hours before",
       .File = Calendar("", {"DTSTART:20160705T070000Z", "DTEND:20160705T080000Z", "BEGIN:VALARM",
                             "TRIGGER;VALUE=DATE-TIME:20160705T050000Z", "END:VALARM"}),
       .Start = TTime{2016, 7, 5, 7, 0},
       .End = TTime{2016, 7, 5, 8, 0},
       .Alarm = 3},
      {.Name = "an alarm at the start",
       .File = Calendar(
           "", {"DTSTART:20160705T070000Z", "DTEND:20160705T080000Z", "BEGIN:VALARM", "TRIGGER:PT0S", "END:VALARM"}),
       .Start = TTime{2016, 7, 5, 7, 0},
       .End = TTime{2016, 7, 5, 8, 0},
       .Alarm = 0},
      {.Name = "an alarm after the start",
       .File = Calendar("", {"DTSTART:20160705T070000Z", "DTEND:20160705T080000Z", "BEGIN:VALARM",
                             "TRIGGER;VALUE=DURATION:+PT10M", "END:VALARM"}),
       .Start = TTime{2016, 7, 5, 7, 0},
       .End = TTime{2016, 7, 5, 8, 0}},
      {.Name = "an alarm of a day and an hour",
       .File = Calendar("", {"DTSTART:20160705T070000Z", "DTEND:20160705T080000Z", "BEGIN:VALARM",
                             "TRIGGER;RELATED=START:-P1DT1H", "END:VALARM"}),
       .Start = TTime{2016, 7, 5, 7, 0},
       .End = TTime{2016, 7, 5, 8, 0},
       .Alarm = 7},
      // 6. Blank lines and a missing version.
      {.Name = "blank lines before and after the calendar",
       .File = "\r\n\r\n" + Calendar("", {"DTSTART:20160705T070000Z"}) + "\r\n  \r\n",
       .Start = TTime{2016, 7, 5, 7, 0},
       .End = TTime{2016, 7, 5, 7, 0}},
      {.Name = "no VERSION line in a calendar with an event",
       .File = "BEGIN:VCALENDAR\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\nSUMMARY:Meeting\r\n"
               "DTSTART:20160705T070000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       .Start = TTime{2016, 7, 5, 7, 0},
       .End = TTime{2016, 7, 5, 7, 0}},
      {.Name = "no VERSION line and no event",
       .File = "BEGIN:VCALENDAR\r\nPRODID:-//Phone//EN\r\nEND:VCALENDAR\r\n",
       .Refusal = R::NotVersion2},
      {.Name = "a vCalendar 1.0 event",
       .File = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Meeting\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       .Refusal = R::NotVersion2},
      {.Name = "no calendar at all", .File = "\r\nBuy milk\r\n", .Refusal = R::NotACalendar},
  };
}

}  // namespace dovra::calendarcases

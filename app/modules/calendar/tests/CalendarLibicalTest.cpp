// A common parser against our calendar files: libical reads the iCalendar
// files we export (one appointment, a period with an event, a to-do and an
// anniversary) and the hand-written files of other programs, and finds the
// same summaries, times and triggers our own reader does or our export
// wrote. Times are compared as wall-clock minutes in Paris.
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/modules/calendar/PlanCalendarFiles.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"

namespace dovra {
namespace {

using platform::TDateTime;

// Uses libical as an independent judge of the calendar's export and import. For the export, rows
// become lines, then file bytes, which Read parses into plain entries to compare with the values
// put in. For the import, the same bytes go to PlanReadCalendarFile and to Read, and the two
// results must agree. Both sides meet as text: Wall turns libical's times into Paris minutes, and
// Minute formats ours the same way.
TDateTime At(int y, int m, int d, int h, int n) {
  return platform::EncodeDate(y, m, d) + platform::EncodeTime(h, n, 0, 0);
}

std::string Minute(TDateTime at) {
  return platform::Utf16ToUtf8(platform::FormatDateTime(u"yyyy-mm-dd hh:nn", at, platform::TFormatSettings{}));
}

// One event or to-do as libical reads it.
struct TOracleEntry {
  std::string Kind, Summary, Description, Start, End;  // "none" where absent
  bool StartIsDate = false, EndIsDate = false;
  bool HasTrigger = false;
  int TriggerSeconds = 0;  // a relative trigger, negative before
  std::string TriggerAt;   // an absolute one, in Paris
};

struct Libical : ::testing::Test {
  // Fixes the process's time zone so that conversions through the C library's local time give
  // Paris on every machine, the zone Wall converts to. tzset makes the library take up the changed
  // variable.
  static void SetUpTestSuite() {
    setenv("TZ", "Europe/Paris", 1);
    tzset();
  }
  // Releases the zones libical loaded for Wall, so it has to run after the last test that reads a
  // time.
  static void TearDownTestSuite() { icaltimezone_free_builtin_timezones(); }

  // Opens in binary mode so that both readers get the file's exact bytes, line ends included. A
  // file that can't be opened gives an empty string.
  static std::string File(const std::string& name) {
    std::ifstream in(std::string(DOVRA_ICAL_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Gives a time as Paris wall-clock text. A time in UTC or with a zone is converted, so 08:15 UTC
  // in January reads 09:15; a time without a zone is taken as it stands, and a bare date reads as
  // midnight.
  static std::string Wall(icaltimetype t) {
    if (icaltime_is_null_time(t)) return "none";
    if (!t.is_date && (t.zone != nullptr || icaltime_is_utc(t)))
      t = icaltime_convert_to_zone(t, icaltimezone_get_builtin_timezone("Europe/Paris"));
    return Minute(At(t.year, t.month, t.day, t.is_date ? 0 : t.hour, t.is_date ? 0 : t.minute));
  }
  // Collects the events and to-dos directly under the root, in file order; other components, such
  // as time zones, are skipped. Text that doesn't parse gives an empty list. The root owns the
  // whole tree and is freed on return, so the entries keep their own copies of the strings.
  static std::vector<TOracleEntry> Read(const std::string& text) {
    std::unique_ptr<icalcomponent, void (*)(icalcomponent*)> root(icalparser_parse_string(text.c_str()),
                                                                  icalcomponent_free);
    std::vector<TOracleEntry> out;
    if (!root) return out;
    for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(root.get(), ICAL_ANY_COMPONENT)) {
      const icalcomponent_kind kind = icalcomponent_isa(c);
      if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT) continue;
      TOracleEntry e;
      e.Kind = kind == ICAL_VEVENT_COMPONENT ? "VEVENT" : "VTODO";
      const char* summary = icalcomponent_get_summary(c);
      e.Summary = summary ? summary : "";
      const char* description = icalcomponent_get_description(c);
      e.Description = description ? description : "";
      const icaltimetype start = icalcomponent_get_dtstart(c);
      const icaltimetype end = kind == ICAL_VTODO_COMPONENT ? icalcomponent_get_due(c) : icalcomponent_get_dtend(c);
      e.Start = Wall(start);
      e.End = Wall(end);
      e.StartIsDate = start.is_date;
      e.EndIsDate = end.is_date;
      // Looks at the first alarm and its first trigger only. The search runs on the entry's own
      // component, so it doesn't disturb the loop over the root's children.
      if (icalcomponent* alarm = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT)) {
        if (icalproperty* p = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY)) {
          const icaltriggertype t = icalproperty_get_trigger(p);
          e.HasTrigger = true;
          // A trigger holds either a moment or a duration; a null time means the duration counts.
          // TriggerAt then stays empty, which is how the tests tell the two apart.
          if (icaltime_is_null_time(t.time))
            e.TriggerSeconds = icaldurationtype_as_int(t.duration);
          else
            e.TriggerAt = Wall(t.time);
        }
      }
      out.push_back(e);
    }
    return out;
  }
  static TPlanExportRow Dentist() {
    return {.Catg = u"A",
            .Desc = u"Dentist",
            .Info = u"Room 4",
            .Reference = u"A-00000012",
            .Category = u"Dovra - Calendar",
            .Start = At(2016, 1, 5, 9, 30),
            .End = At(2016, 1, 5, 10, 30),
            .Alert = At(2016, 1, 5, 9, 15),
            .Registered = At(2016, 1, 4, 18, 0)};
  }
};

TEST_F(Libical, ReadsTheAppointmentWeExportWithItsEscapedTextsAndAbsoluteTrigger) {
  TPlanExportRow row = Dentist();
  row.Info = u"a=b, c;d\\e";
  const std::vector<TOracleEntry> got =
      Read(PlanCalendarFileBytes(PlanSingleExportLines(row, TPlanCalendarFormat::ICalendar, u"Dovra"),
                                 TPlanCalendarFormat::ICalendar, TPlanFileEncoding::Utf8));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Kind, "VEVENT");
  // The summary joins Desc and Info with a space. The comma, semicolon and backslash are special
  // in iCalendar text and must come back as they were typed.
  EXPECT_EQ(got[0].Summary, "Dentist a=b, c;d\\e");
  EXPECT_EQ(got[0].Start, "2016-01-05 09:30");
  EXPECT_EQ(got[0].End, "2016-01-05 10:30");
  ASSERT_TRUE(got[0].HasTrigger);
  EXPECT_EQ(got[0].TriggerAt, "2016-01-05 09:15");  // written in UTC, read back in Paris
}

TEST_F(Libical, ReadsEveryRowOfAPeriodWeExport) {
  const TPlanExportRow tax{.Catg = u"T",
                           .Desc = u"Tax return",
                           .Category = u"Dovra - To-do",
                           .Start = At(2016, 1, 7, 8, 0),
                           .Alert = At(2016, 1, 7, 8, 0)};
  const TPlanExportRow ben{.Catg = u"P",
                           .Info = u"Ben",
                           .Category = u"Dovra - Anniversaries",
                           .Start = At(2016, 1, 8, 0, 0),
                           .End = At(2016, 1, 8, 0, 0),
                           .Alert = At(2016, 1, 7, 9, 0)};
  const std::vector<TOracleEntry> got =
      Read(PlanCalendarFileBytes(PlanPeriodExportLines({Dentist(), tax, ben}, TPlanCalendarFormat::ICalendar, u"Dovra"),
                                 TPlanCalendarFormat::ICalendar, TPlanFileEncoding::Utf8));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Summary, "Dentist Room 4");
  EXPECT_EQ(got[0].Start, "2016-01-05 09:30");
  // The period export writes the appointment's alert relative to its start, 09:15 against 09:30,
  // where the single export above writes an absolute time.
  EXPECT_EQ(got[0].TriggerSeconds, -15 * 60);
  EXPECT_EQ(got[1].Kind, "VTODO");
  EXPECT_EQ(got[1].Summary, "Tax return");
  EXPECT_EQ(got[1].Start, "none");
  EXPECT_EQ(got[1].End, "2016-01-07 08:00");  // its DUE
  // The to-do's Alert equals its Start, yet fifteen minutes are expected here too, so this figure
  // is not the difference between the two.
  EXPECT_EQ(got[1].TriggerSeconds, -15 * 60);
  EXPECT_EQ(got[2].Kind, "VEVENT");
  EXPECT_EQ(got[2].Start, "2016-01-08 00:00");
  EXPECT_EQ(got[2].TriggerAt, "2016-01-07 09:00");
}

TEST_F(Libical, FindsInOtherProgramsFilesWhatOurReaderTakes) {
  for (const char* name : {"part-example.ics", "part-example-later-end.ics", "web-calendar.ics", "mail-client.ics",
                           "mail-client-zone.ics"}) {
    SCOPED_TRACE(name);
    const std::string bytes = File(name);
    const TPlanImport ours = PlanReadCalendarFile(bytes);
    // A fatal check ends the whole test, not just this turn of the loop, so the files after a
    // failing one are not compared.
    ASSERT_EQ(ours.Refusal, TPlanImportRefusal::None);
    std::vector<TOracleEntry> all = Read(bytes);
    ASSERT_FALSE(all.empty());
    const TOracleEntry& last = all.back();  // we take the last event
    // Our description is cut to 100 characters.
    const std::u16string summary = platform::Utf8ToUtf16(last.Summary);
    EXPECT_EQ(ours.Entry.Desc, summary.substr(0, 100));
    ASSERT_TRUE(ours.Entry.Start && ours.Entry.End);
    EXPECT_EQ(Minute(*ours.Entry.Start), last.Start);
    if (last.EndIsDate) {
      // An exclusive end day: ours is the day before at 23:59.
      EXPECT_EQ(Minute(*ours.Entry.End + 1.0 / 1440), last.End);
    } else {
      // Where LaterEnd is set, it is the one that must match libical's end, and End is not
      // compared.
      EXPECT_EQ(Minute(ours.Entry.LaterEnd ? *ours.Entry.LaterEnd : *ours.Entry.End), last.End);
    }
    // Only a relative trigger before the start becomes an alarm: -900 seconds gives 15 minutes,
    // then the index for 15. With an absolute trigger, one at or after the start, or none at all,
    // our entry must have no alarm.
    if (last.HasTrigger && last.TriggerAt.empty() && last.TriggerSeconds < 0)
      EXPECT_EQ(ours.Entry.Alarm, PlanAlarmIndexOfMinutes(-last.TriggerSeconds / 60));
    else
      EXPECT_FALSE(ours.Entry.Alarm);
  }
}

}  // namespace
}  // namespace dovra

// dvfiles ics on the calendar's own test files, on the reader's table of
// cases under two zones, on every 50th cut of the files and on a file far
// over the import's limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "CalendarFileCases.h"
#include "DvfilesRun.h"
#include "app/modules/calendar/PlanCalendarFiles.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/tests/TempFolder.h"

namespace dovra {
namespace {

using dvfilestest::Fields;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs the built dvfiles program as a child process and compares its exit code, standard output
// and standard error with what the calendar import should give. Input files come from the
// calendar's test folder or are written into a temporary folder that each test gets anew. The
// child takes its time zone from this process's environment, so the zone has to be set before a
// run, and expected times are worked out under the same zone. The tests go from exact output
// through a table of cases to cut and oversized files.
std::string Ical(const std::string& name) {
  return std::string(DOVRA_ICAL_DIR) + "/" + name;
}

// Uses the same pattern and default settings as the command's own time text, so the two can be
// compared as strings.
std::string Stamp(platform::TDateTime at) {
  return platform::Utf16ToUtf8(platform::FormatDateTime(u"yyyy-mm-dd hh:nn:ss", at, platform::TFormatSettings{}));
}

struct Dvfiles : ::testing::Test {
  // Runs once before the first test. It sets the zone that TZone also puts back when it ends, so
  // tests give the same times in whatever order they run.
  static void SetUpTestSuite() {
    setenv("TZ", "Europe/Paris", 1);
    tzset();
  }
  platform::testing::TempFolder dir;
  // Writing a name again replaces the file, which the loops over cuts rely on when they reuse
  // "cut.ics". The returned path is valid until the test's folder goes.
  std::string Written(const std::string& name, const std::string& bytes) {
    const std::string path = dir.Path() + "/" + name;
    dvfilestest::WriteFile(path, bytes);
    return path;
  }
};

TEST_F(Dvfiles, HelpListsIcsWithItsKeysAndUsageErrorsExitTwo) {
  const auto help = dvfilestest::Dvfiles({"help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_THAT(help.out, HasSubstr("dvfiles ics FILE"));
  // "recurrence" is looked for as well, although the command prints no such line: the help text
  // says that the import takes no rule.
  for (const char* key : {"summary", "start", "end", "all_day", "location", "info", "alarm_minutes", "recurrence"})
    EXPECT_THAT(help.out, HasSubstr(key));
  // In turn: no subcommand, no file, one file too many, an unknown subcommand and an unknown
  // option. None of the named files exists, so exit code 2 rather than 1 shows that the arguments
  // are judged before a file is opened.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"ics"}, {"ics", "a.ics", "b.ics"}, {"vcf", "a.vcf"}, {"ics", "a.ics", "--zone", "x"}}) {
    const auto r = dvfilestest::Dvfiles(args);
    EXPECT_EQ(r.code, 2) << testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith("usage: dvfiles"));
  }
}

TEST_F(Dvfiles, IcsPrintsWhatTheImportTakesFromTheCalendarsOwnTestFiles) {
  const struct {
    const char* File;
    const char* Out;
  } cases[] = {
      {"part-example.ics",
       "summary\tTeam meeting\nstart\t2016-01-05 09:30:00\nend\t2016-01-05 10:30:00\nall_day\t0\nlocation\tRoom 4\n"
       "info\tRoom 4\nalarm_minutes\t30\n"},
      {"part-example-later-end.ics",
       "summary\tTeam meeting\nstart\t2016-01-05 09:30:00\nend\t2016-01-05 23:59:00\nall_day\t0\nlocation\tRoom 4\n"
       "info\tEnd January 7, 2016 10:30 - Room 4\nalarm_minutes\t30\n"},
      {"web-calendar.ics",
       "summary\tQuarterly review of the household budget with the whole family, the bank's adviser and caf\xC3\xA9 "
       "owner \xC3\x89t\nstart\t2016-01-05 09:30:00\nend\t2016-01-05 10:30:00\nall_day\t0\nlocation\tCaf\xC3\xA9, "
       "Room 4\ninfo\tCaf\xC3\xA9, Room 4\nalarm_minutes\t60\n"},
      {"mail-client.ics", "summary\tHoliday\nstart\t2016-01-05 00:00:00\nend\t2016-01-05 23:59:00\nall_day\t1\n"},
      {"mail-client-zone.ics",
       "summary\tCall with Sam\nstart\t2016-01-05 15:00:00\nend\t2016-01-05 16:00:00\nall_day\t0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const auto r = dvfilestest::Dvfiles({"ics", Ical(c.File)});
    EXPECT_EQ(r.code, 0) << r.err;
    // The whole text is compared, so the order of the lines counts, as does the absence of fields
    // the event lacks: mail-client.ics must print no location, info or alarm line.
    EXPECT_EQ(r.out, c.Out);
    EXPECT_EQ(r.err, "");
  }
  // Refused: the import's message in English, nothing on standard output.
  const auto old = dvfilestest::Dvfiles({"ics", Ical("vcalendar-1.vcs")});
  EXPECT_EQ(old.code, 1);
  EXPECT_EQ(old.out, "");
  EXPECT_EQ(old.err, "[M161012] The version of this iCalendar file is not the one the program reads.\n");
  // A text that is no calendar, a missing file and a folder must all give one message, because the
  // command turns a failed read into the import's own refusal.
  for (const std::string& path : {Written("notes.ics", "Buy milk\r\n"), dir.Path() + "/gone.ics", dir.Path()}) {
    const auto r = dvfilestest::Dvfiles({"ics", path});
    EXPECT_EQ(r.code, 1) << path;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "[M161011] This file is not in the iCalendar format.\n");
  }
  // Backslashes are written escaped; a tab or a line break never reaches
  // the value (the import takes a line break as a blank).
  const auto escaped =
      dvfilestest::Dvfiles({"ics", Written("escaped.ics",
                                           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:a\\\\b\\nc\td\r\n"
                                           "LOCATION:C:\\\\Temp\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")});
  EXPECT_EQ(escaped.code, 0);
  // The file holds a, two backslashes, b, an escaped line break, c, a tab and d. The import makes
  // one backslash of the two, a blank of the break, and drops the tab; printing then doubles the
  // backslash again. With no start or end in the event, neither time nor all_day is printed, and
  // info repeats the location.
  EXPECT_EQ(escaped.out, "summary\ta\\\\b cd\nlocation\tC:\\\\Temp\ninfo\tC:\\\\Temp\n");
}

TEST_F(Dvfiles, IcsReadsTheReadersTableOfCasesInTwoZones) {
  const std::vector<calendarcases::TCase> cases = calendarcases::ReaderCases();
  for (const char* zone : {"Europe/Paris", "Asia/Tokyo"}) {
    // Lives for one pass of the outer loop, so the child and the Expected call below both work in
    // this zone. Its destructor sets Europe/Paris again.
    const dvfilestest::TZone inZone(zone);
    for (size_t k = 0; k < cases.size(); ++k) {
      const calendarcases::TCase& c = cases[k];
      SCOPED_TRACE(std::string(zone) + ": " + c.Name);
      const auto r = dvfilestest::Dvfiles({"ics", Written("case" + std::to_string(k) + ".ics", c.File)});
      if (c.Refusal != TPlanImportRefusal::None) {
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, StartsWith(c.Refusal == TPlanImportRefusal::NotVersion2 ? "[M161012] " : "[M161011] "));
        continue;
      }
      ASSERT_EQ(r.code, 0) << r.err;
      const calendarcases::TExpected want = calendarcases::Expected(c);
      std::map<std::string, std::string> fields = Fields(r.out);
      // Indexing the map gives an empty text for a line that was not printed, which is why absent
      // values are compared with "".
      EXPECT_EQ(fields["summary"], platform::Utf16ToUtf8(c.Desc));
      EXPECT_EQ(fields["start"], want.Start ? Stamp(*want.Start) : "");
      EXPECT_EQ(fields["end"], want.End ? Stamp(*want.End) : "");
      EXPECT_EQ(fields["all_day"], want.Start && want.End ? (PlanIsAllDay(*want.Start, *want.End) ? "1" : "0") : "");
      EXPECT_EQ(fields["alarm_minutes"], want.Alarm ? std::to_string(PlanAlarmMinutesOfIndex(*want.Alarm)) : "");
      // Counted before the map is indexed with "info", since indexing would add the key and make
      // the count 1.
      EXPECT_EQ(fields.count("info"), want.LaterEnd ? 1u : 0u);
      if (want.LaterEnd) {
        EXPECT_THAT(fields["info"], StartsWith("End "));
      }
      EXPECT_EQ(fields.count("recurrence"), 0u);
    }
  }
}

TEST_F(Dvfiles, EveryFiftiethCutOfAFileIsReadOrRefused) {
  std::vector<std::string> files;
  for (const char* name : {"part-example.ics", "part-example-later-end.ics", "web-calendar.ics", "mail-client.ics"})
    files.push_back(dvfilestest::ReadFile(Ical(name)));
  files.push_back(calendarcases::ReaderCases()[0].File);  // a VTIMEZONE of its own
  size_t refused = 0;
  for (size_t f = 0; f < files.size(); ++f) {
    EXPECT_EQ(dvfilestest::Dvfiles({"ics", Written("whole.ics", files[f])}).code, 0);
    // A file of 120 bytes would be cut at 0, 50 and 100. The cut at 0 is an empty file, and the
    // whole file is not among the cuts because it is run just before.
    for (size_t cut = 0; cut < files[f].size(); cut += 50) {
      SCOPED_TRACE(std::to_string(f) + " cut at " + std::to_string(cut));
      const auto r = dvfilestest::Dvfiles({"ics", Written("cut.ics", files[f].substr(0, cut))});
      // A run that hangs is ended by the timeout command with its code 124, so it fails here too.
      ASSERT_TRUE(r.code == 0 || r.code == 1) << r.code << " " << r.err;
      if (r.code == 1) {
        EXPECT_EQ(r.out, "");
        // The shared start of both messages, as a cut may fall before or after the version line.
        EXPECT_THAT(r.err, StartsWith("[M16101"));
      }
      refused += r.code == 1 ? 1 : 0;
    }
  }
  // A cut file has lost its END:VCALENDAR.
  EXPECT_GT(refused, 0u);
}

TEST_F(Dvfiles, AHundredMegabyteFileIsRefusedAtTheImportsLimit) {
  const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:Huge\r\n";
  const std::string path = dir.Path() + "/huge.ics";
  {
    // The inner block closes the stream, so all bytes are on disk before the size is taken.
    std::ofstream out(path, std::ios::binary);
    out << head;
    const std::string block(1 << 20, 'x');
    // 100 blocks of 1048576 bytes are exactly 100 << 20, so the lines around them are what takes
    // the file above the size asserted below.
    for (int k = 0; k < 100; ++k) out << "DESCRIPTION:" << block << "\r\n";
    out << "END:VEVENT\r\nEND:VCALENDAR\r\n";
  }
  ASSERT_GT(std::filesystem::file_size(path), 100u << 20);
  const auto r = dvfilestest::Dvfiles({"ics", path});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "[M161011] This file is not in the iCalendar format.\n");
  // Just under the limit the same calendar is read.
  const auto under = dvfilestest::Dvfiles(
      {"ics", Written("under.ics", head + "DESCRIPTION:" + std::string(kPlanCalendarFileMax - 200, 'x') +
                                       "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")});
  // The other lines take 99 bytes, so with 200 held back the file ends 101 bytes below the limit.
  // The long description is read but has no key of its own, which leaves the summary alone in the
  // output.
  EXPECT_EQ(under.code, 0) << under.err;
  EXPECT_EQ(under.out, "summary\tHuge\n");
}

}  // namespace
}  // namespace dovra

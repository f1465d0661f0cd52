// python3-icalendar, another program's reader (installed by scripts/setup
// for the tests only, never linked into the program), against ours: ten
// calendar files through dvfiles ics and through it, field by field; our
// exports as it reads them, non-ASCII texts included; and the generated
// files, where it agrees with their known answers. A missing reader fails
// these tests: it is not a reason to skip them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CalendarFileCases.h"
#include "CalendarFileGenerator.h"
#include "DvfilesRun.h"
#include "app/modules/calendar/PlanCalendarFiles.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/tests/TempFolder.h"

namespace dovra {
namespace {

using platform::EncodeDate;
using platform::EncodeTime;
using platform::TDateTime;

TDateTime At(int y, int m, int d, int h, int n) {
  return EncodeDate(y, m, d) + EncodeTime(h, n, 0, 0);
}

std::string Stamp(TDateTime at) {
  return platform::Utf16ToUtf8(platform::FormatDateTime(u"yyyy-mm-dd hh:nn:ss", at, platform::TFormatSettings{}));
}

// A value as dvfiles writes it.
std::string Escaped(const std::u16string& value) {
  std::string out;
  for (const char c : platform::Utf16ToUtf8(value)) out += c == '\\' ? "\\\\" : std::string(1, c);
  return out;
}

// The reader's output for each file, by the file's path: its lines, or
// "!! " and the reader's error.
std::map<std::string, std::string> ReadOutside(const std::string& mode, const std::vector<std::string>& files) {
  std::vector<std::string> args = {"300", DOVRA_PYTHON3, std::string(DOVRA_DVFILES_TESTS) + "/ics_fields.py", mode};
  args.insert(args.end(), files.begin(), files.end());
  const tooltest::Result r = tooltest::Run("timeout", args);
  EXPECT_EQ(r.code, 0) << r.err;
  std::map<std::string, std::string> out;
  std::string* current = nullptr;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("== ", 0) == 0) {
      current = &out[line.substr(3)];
    } else if (current) {
      *current += line + "\n";
    }
  }
  return out;
}

struct OutsideReader : ::testing::Test {
  static void SetUpTestSuite() {
    setenv("TZ", "Europe/Paris", 1);
    tzset();
  }
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(DOVRA_PYTHON3))
        << DOVRA_PYTHON3 << " is missing: scripts/setup installs python3";
    const tooltest::Result r = tooltest::Run("timeout", {"60", DOVRA_PYTHON3, "-c", "import icalendar"});
    ASSERT_EQ(r.code, 0) << "python3-icalendar is missing (scripts/setup installs it): " << r.err;
  }
  platform::testing::TempFolder dir;
  std::string Written(const std::string& name, const std::string& bytes) {
    const std::string path = dir.Path() + "/" + name;
    dvfilestest::WriteFile(path, bytes);
    return path;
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
  static std::string Utf8Export(const std::vector<std::u16string>& lines) {
    return PlanCalendarFileBytes(lines, TPlanCalendarFormat::ICalendar, TPlanFileEncoding::Utf8);
  }
};

TEST_F(OutsideReader, TenCalendarFilesGiveEveryFieldAlikeThroughDvfilesAndIt) {
  std::vector<std::string> files;
  // The web calendar's file is left out: its fold splits a character, which
  // this reader turns into replacement characters.
  for (const char* name : {"part-example.ics", "part-example-later-end.ics", "mail-client.ics", "mail-client-zone.ics"})
    files.push_back(std::string(DOVRA_ICAL_DIR) + "/" + name);
  TPlanExportRow allDay = Dentist();
  allDay.Start = At(2016, 1, 5, 0, 0);
  allDay.End = At(2016, 1, 5, 23, 59);
  TPlanExportRow text = Dentist();
  text.Desc = u"Caf\u00e9 \u20ac \u00ab 日本 😀 with a text long enough to be folded by the export";
  files.push_back(
      Written("ours.ics", Utf8Export(PlanSingleExportLines(Dentist(), TPlanCalendarFormat::ICalendar, u"Dovra"))));
  files.push_back(
      Written("ours-all-day.ics", Utf8Export(PlanSingleExportLines(allDay, TPlanCalendarFormat::ICalendar, u"Dovra"))));
  files.push_back(
      Written("ours-text.ics", Utf8Export(PlanSingleExportLines(text, TPlanCalendarFormat::ICalendar, u"Dovra"))));
  // Zones of the file's own, an end from DURATION on the next day, an
  // alarm counted from the end.
  for (const calendarcases::TCase& c : calendarcases::ReaderCases())
    for (const char* name :
         {"a Mozilla zone id, by its trailing Area/City", "a Windows display name, quoted, in summer time",
          "DURATION of a day and two hours, ended on the next day",
          "an alarm counted from the end five hours before it"})
      if (std::string(c.Name) == name) files.push_back(Written("case" + std::to_string(files.size()) + ".ics", c.File));
  ASSERT_EQ(files.size(), 11u);
  for (const char* zone : {"Europe/Paris", "Asia/Tokyo"}) {
    const dvfilestest::TZone inZone(zone);
    const std::map<std::string, std::string> theirs = ReadOutside("import", files);
    for (const std::string& file : files) {
      SCOPED_TRACE(std::string(zone) + ": " + file);
      const tooltest::Result ours = dvfilestest::Dvfiles({"ics", file});
      ASSERT_EQ(ours.code, 0) << ours.err;
      ASSERT_TRUE(theirs.count(file));
      EXPECT_EQ(ours.out, theirs.at(file));
      EXPECT_THAT(ours.out, ::testing::HasSubstr("start\t"));
    }
  }
}

TEST_F(OutsideReader, ReadsEveryFieldOfOurExportsNonAsciiTextsIncluded) {
  const TDateTime stamp = At(2016, 1, 4, 12, 0);  // in UTC
  TPlanExportRow text = Dentist();
  text.Desc = u"Caf\u00e9 \u20ac \u00ab 日本 😀, a; b\\c";
  text.Info = u"R\u00e9union \u00ab 日本 » 😀 " + std::u16string(40, u'x');
  TPlanExportRow allDay = Dentist();
  allDay.Desc = u"Holiday";
  allDay.Start = At(2016, 1, 5, 0, 0);
  allDay.End = At(2016, 1, 5, 23, 59);
  allDay.Alert = allDay.Start;
  const TPlanExportRow doc{.Catg = u"D",
                           .Desc = u"Passport",
                           .Info = u"-",
                           .Reference = u"D-00000001",
                           .Category = u"Dovra - Documents",
                           .Start = At(2016, 1, 6, 9, 0),
                           .Alert = At(2016, 1, 6, 9, 0)};
  const TPlanExportRow tax{.Catg = u"T",
                           .Desc = u"Tax return",
                           .Info = u"-",
                           .Reference = u"T-00000003",
                           .Category = u"Dovra - To-do",
                           .Start = At(2016, 1, 7, 8, 0),
                           .Alert = At(2016, 1, 7, 8, 0)};
  const TPlanExportRow ben{.Catg = u"P",
                           .Desc = u"Ben",
                           .Info = u"-",
                           .Reference = u"P-00000002",
                           .Category = u"Dovra - Anniversaries",
                           .Start = At(2016, 1, 8, 0, 0),
                           .End = At(2016, 1, 8, 0, 0),
                           .Alert = At(2016, 1, 7, 9, 0)};
  // What the reader should find: one block of lines an entry.
  auto entry = [](const TPlanExportRow& r, const std::string& start, const std::string& end,
                  const std::string& trigger) {
    const bool todo = r.Catg == u"T";
    const std::u16string info = r.Info == u"-" ? u"" : u" " + r.Info;
    const std::string summary = Escaped(r.Desc + info);
    std::string out = std::string("kind\t") + (todo ? "VTODO" : "VEVENT") + "\nsummary\t" + summary +
                      "\ndescription\t" + summary + "\nlocation\t" + platform::Utf16ToUtf8(r.Category) + "\n";
    if (!todo) out += "status\tCONFIRMED\n";
    out += "uid\tHVCOPLAN" + platform::Utf16ToUtf8(r.Reference) + "\ncategories\t" + platform::Utf16ToUtf8(r.Category) +
           "\n";
    out += todo ? "due\t" + start + "\n" : "dtstart\t" + start + "\ndtend\t" + end + "\n";
    return out + "dtstamp\t20160104T120000+0000\n" + (trigger.empty() ? "" : "trigger\t" + trigger + "\n");
  };
  const std::string single =
      Written("single.ics", Utf8Export(PlanSingleExportLines(text, TPlanCalendarFormat::ICalendar, u"Dovra", stamp)));
  const std::string period =
      Written("period.ics", Utf8Export(PlanPeriodExportLines({allDay, text, doc, tax, ben},
                                                             TPlanCalendarFormat::ICalendar, u"Dovra", stamp)));
  const std::map<std::string, std::string> theirs = ReadOutside("export", {single, period});
  ASSERT_EQ(theirs.size(), 2u);
  EXPECT_EQ(theirs.at(single), entry(text, "2016-01-05 09:30:00", "2016-01-05 10:30:00", "at 2016-01-05 09:15:00"));
  EXPECT_EQ(theirs.at(period), entry(allDay, "date 2016-01-05", "date 2016-01-06", "-15") +
                                   entry(text, "2016-01-05 09:30:00", "2016-01-05 10:30:00", "-15") +
                                   entry(doc, "2016-01-06 09:00:00", "2016-01-06 09:01:00", "-15") +
                                   entry(tax, "2016-01-07 08:00:00", "", "-15") +
                                   entry(ben, "2016-01-08 00:00:00", "2016-01-08 00:01:00", "at 2016-01-07 09:00:00"));
}

// The generated files' known answers as dvfiles ics prints them.
std::string Known(const calendarcases::TCase& c) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  const calendarcases::TExpected e = calendarcases::Expected(c);
  std::string out = "summary\t" + Escaped(c.Desc) + "\n";
  if (e.Start) out += "start\t" + Stamp(*e.Start) + "\n";
  if (e.End) out += "end\t" + Stamp(*e.End) + "\n";
  if (e.Start && e.End) out += std::string("all_day\t") + (PlanIsAllDay(*e.Start, *e.End) ? "1" : "0") + "\n";
  if (e.LaterEnd) {
    int y, m, d;
    platform::DecodeDate(*e.LaterEnd, y, m, d);
    out += std::string("info\tEnd ") + kMonths[m - 1] + " " + std::to_string(d) + ", " + std::to_string(y) + " " +
           Stamp(*e.LaterEnd).substr(11, 5) + " - \n";
  }
  if (e.Alarm) out += "alarm_minutes\t" + std::to_string(PlanAlarmMinutesOfIndex(*e.Alarm)) + "\n";
  return out;
}

TEST_F(OutsideReader, ReadsGeneratedFilesToTheirKnownAnswersWhereItHasNoFaultOfItsOwn) {
  const std::vector<calendarcases::TGenerated> generated = calendarcases::GeneratedFiles(20161030, 600);
  std::vector<std::string> files;
  for (size_t k = 0; k < generated.size(); ++k)
    files.push_back(Written("generated" + std::to_string(k) + ".ics", generated[k].Case.File));
  const std::map<std::string, std::string> theirs = ReadOutside("import", files);
  ASSERT_EQ(theirs.size(), files.size());
  std::map<std::string, std::pair<int, int>> agreed;  // by shape and plainness: agreed, all
  for (size_t k = 0; k < files.size(); ++k) {
    const calendarcases::TGenerated& g = generated[k];
    const std::string kind = g.Shape + (g.Plain ? "" : " with escapes or names in lower case");
    ++agreed[kind].second;
    agreed[kind].first += theirs.at(files[k]) == Known(g.Case) ? 1 : 0;
  }
  // Where it disagrees, the generator holds: the reader's own faults come
  // with escapes and names in lower case (a "tzid" it takes for no zone).
  // Every file written as most programs write them (names in upper case,
  // no escapes) it reads to the generator's answer: the answers are sound.
  int plain = 0;
  for (const auto& [kind, counts] : agreed) {
    std::printf("%s: %d of %d agree\n", kind.c_str(), counts.first, counts.second);
    if (kind.find(' ') != std::string::npos) continue;
    plain += counts.second;
    EXPECT_EQ(counts.first, counts.second) << kind;
  }
  EXPECT_GT(plain, 150);
  // dvfiles on every tenth file gives the known answer, agreed or not.
  for (size_t k = 0; k < files.size(); k += 10) {
    SCOPED_TRACE(files[k]);
    const tooltest::Result ours = dvfilestest::Dvfiles({"ics", files[k]});
    ASSERT_EQ(ours.code, 0) << ours.err;
    EXPECT_EQ(ours.out, Known(generated[k].Case));
  }
}

}  // namespace
}  // namespace dovra

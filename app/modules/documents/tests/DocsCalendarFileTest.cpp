// A document's alert as calendar files: the lines of both formats for the
// fixture's Passport, the four files in the export folder and the one
// opened, and python3-icalendar reading the iCalendar ones back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/modules/documents/DocsCalendarFile.h"
#include "app/modules/documents/tests/DocsTesting.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {
namespace {

// Binary mode keeps the byte order mark and the CR LF pairs as written, which the checks below
// depend on. A file that cannot be opened gives an empty string.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The reader's lines for each file, after its "== path" line.
std::string ReadOutside(const std::vector<std::string>& files) {
  // The time limit keeps a hanging reader from blocking the test run. The paths are quoted because
  // the file names contain spaces, as in "Dovra - docs_P-00000001".
  std::string command = "timeout 120 " DOVRA_PYTHON3 " " DOVRA_DOCS_TESTS "/docs_ics_check.py";
  for (const std::string& f : files) command += " '" + f + "'";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // The returned marker matches no expected text, so the caller's comparison fails as well.
  if (!pipe) return "!! no pipe";
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // The exit status is non-zero when the script fails or the time limit ends it; the output read
  // so far is then shown with the failure.
  EXPECT_EQ(pclose(pipe), 0) << out;
  return out;
}

// Prepares the window with a caption and an existing export folder, so that a test needs just a
// record and the fixed stamp.
struct DocsCalendarFile : DocsFixture {
  DocsCalendarFile() {
    AddFixtureRows();
    // The label is made only if the window has none of that name; the caption is set in both
    // cases.
    if (!window->FindComponent(u"lb_view_docs")) {
      auto* label = new vcl::TLabel(window.get());
      label->SetName(u"lb_view_docs");
    }
    ops::SetCaption(window->FindComponent(u"lb_view_docs"), u"Documents");
    window->vgs_dir_export = platform::Utf8ToUtf16(folder.File("Export"));
    std::filesystem::create_directories(folder.File("Export"));
  }
  // A missing record is reported as a failure and replaced by an empty one, so the test goes on
  // without reading an empty optional.
  TDocsRecord Load(const TSavedDocument& saved) {
    std::optional<TDocsRecord> r = DocsLoad(*dm, saved.Id, kDocumentMode);
    EXPECT_TRUE(r);
    return r.value_or(TDocsRecord{});
  }
  // A fixed time keeps the expected lines constant: DTSTAMP must read 20160105T090000Z.
  // LAST-MODIFIED is expected at 10:00, so swapping the two times would be noticed.
  const platform::TDateTime stamp = Day(2016, 1, 5) + platform::EncodeTime(9, 0, 0, 0);
};

TEST_F(DocsCalendarFile, ThePassportsLinesInBothFormats) {
  const TDocsRecord passport = Load(Passport);
  const std::u16string heading = u"Dovra - Documents";
  // Comparing whole lists fixes the order and number of the lines too. The event starts at
  // midnight of the alert date and lasts one minute, 000000 to 000100.
  EXPECT_EQ(DocsAlertLines(passport, heading, TPlanCalendarFormat::VCalendar, u"Dovra", stamp),
            (std::vector<std::u16string>{
                u"BEGIN:VCALENDAR", u"VERSION:1.0", u"PRODID:-//Tormalin//Dovra//EN", u"BEGIN:VEVENT", u"SEQUENCE:1",
                u"STATUS:ACCEPTED", u"CATEGORIES;ENCODING=QUOTED-PRINTABLE:Dovra - Documents",
                u"LOCATION;ENCODING=QUOTED-PRINTABLE:Dovra - Documents", u"LAST-MODIFIED:20160105T100000",
                u"SUMMARY;ENCODING=QUOTED-PRINTABLE:Passport", u"DESCRIPTION;ENCODING=QUOTED-PRINTABLE:Passport",
                u"DTSTART:20160320T000000", u"DTEND:20160320T000100", u"DALARM:20160320T000000;PT15M;2;Passport",
                u"PRIORITY:1", u"UID:HVCOPLANP-00000001", u"END:VEVENT", u"END:VCALENDAR"}));
  // Here the alarm is a block of its own. It first fires 15 minutes before the start, at 23:45 the
  // day before, and REPEAT:2 with DURATION:PT15M adds 00:00 and 00:15.
  EXPECT_EQ(DocsAlertLines(passport, heading, TPlanCalendarFormat::ICalendar, u"Dovra", stamp),
            (std::vector<std::u16string>{u"BEGIN:VCALENDAR",
                                         u"VERSION:2.0",
                                         u"PRODID:-//Tormalin//Dovra//EN",
                                         u"BEGIN:VEVENT",
                                         u"SEQUENCE:1",
                                         u"DTSTAMP:20160105T090000Z",
                                         u"STATUS:CONFIRMED",
                                         u"CATEGORIES:Dovra - Documents",
                                         u"LOCATION:Dovra - Documents",
                                         u"LAST-MODIFIED:20160105T100000",
                                         u"SUMMARY:Passport",
                                         u"DESCRIPTION:Passport",
                                         u"UID:HVCOPLANP-00000001",
                                         u"DTSTART:20160320T000000",
                                         u"DTEND:20160320T000100",
                                         u"PRIORITY:1",
                                         u"BEGIN:VALARM",
                                         u"TRIGGER:-PT15M",
                                         u"ACTION:DISPLAY",
                                         u"DESCRIPTION:Passport",
                                         u"REPEAT:2",
                                         u"DURATION:PT15M",
                                         u"END:VALARM",
                                         u"END:VEVENT",
                                         u"END:VCALENDAR"}));
}

// The same text needs different coding in the two formats, and neither may carry the login name or
// code.
TEST_F(DocsCalendarFile, TextsAreCodedPerFormatAndTheLoginNeverLeaves) {
  TDocsRecord r = Load(Passport);
  // The outer blanks check trimming: the summary must have one blank between "Passport" and "a"
  // and none at its end.
  r.Entry.Info = u" a=b, c;d ";
  r.Entry.LoginName = u"anna";
  r.Entry.LoginCode = u"s3cret!";
  const auto has = [](const std::vector<std::u16string>& lines, const std::u16string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  const auto v = DocsAlertLines(r, u"H", TPlanCalendarFormat::VCalendar, u"Dovra", stamp);
  const auto i = DocsAlertLines(r, u"H", TPlanCalendarFormat::ICalendar, u"Dovra", stamp);
  // In quoted-printable the equals sign starts an escape, so it becomes =3D, while the comma and
  // semicolon stay as they are.
  EXPECT_TRUE(has(v, u"SUMMARY;ENCODING=QUOTED-PRINTABLE:Passport a=3Db, c;d"));
  // iCalendar reverses this: the comma and semicolon get a backslash and the equals sign stays.
  // The doubled backslash in the source is a single one in the line.
  EXPECT_TRUE(has(i, u"SUMMARY:Passport a=b\\, c\\;d"));
  // The alarms carry the description alone.
  EXPECT_TRUE(has(v, u"DALARM:20160320T000000;PT15M;2;Passport"));
  for (const auto* lines : {&v, &i})
    for (const std::u16string& line : *lines) {
      EXPECT_EQ(line.find(u"s3cret!"), std::u16string::npos);
      EXPECT_EQ(line.find(u"anna"), std::u16string::npos);
    }
  // An empty description with no information: empty values.
  r.Entry.Desc = u"";
  // The dash means no information here and must not show up in the summary.
  r.Entry.Info = u"-";
  EXPECT_TRUE(has(DocsAlertLines(r, u"H", TPlanCalendarFormat::ICalendar, u"Dovra", stamp), u"SUMMARY:"));
}

// Follows the files from writing to reading back; the indexes used below rely on the order of the
// returned paths, with the Unicode pair at 0 and 1 and the ANSI pair at 2 and 3.
TEST_F(DocsCalendarFile, FourFilesTheAnsiVCalendarOneOpenedAndReadBack) {
  std::vector<std::u16string> opened;
  const std::vector<std::string> paths = DocsWriteCalendarFiles(
      *window, Load(Passport), [&](const std::u16string& p) { opened.push_back(p); }, stamp);
  const std::string stem = folder.File("Export") + "/Dovra - docs_P-00000001";
  EXPECT_EQ(paths, (std::vector<std::string>{stem + "_unicode_vcal.vcs", stem + "_unicode_ical.ics",
                                             stem + "_ansi_vcal.vcs", stem + "_ansi_ical.ics"}));
  // Comparing the whole list also shows that the callback ran exactly once.
  EXPECT_EQ(opened, (std::vector<std::u16string>{platform::Utf8ToUtf16(stem + "_ansi_vcal.vcs")}));
  for (const std::string& p : paths) EXPECT_TRUE(std::filesystem::exists(p)) << p;
  const std::string unicode = Bytes(paths[0]);
  ASSERT_GE(unicode.size(), 2u);
  // FF FE is the byte order mark of little-endian UTF-16.
  EXPECT_EQ(unicode.substr(0, 2), std::string("\xFF\xFE", 2));
  // Both checks include the CR LF, the second one to show that the last line is ended too.
  EXPECT_NE(Bytes(paths[2]).find("DTEND:20160320T000100\r\n"), std::string::npos);
  EXPECT_NE(Bytes(paths[2]).find("END:VCALENDAR\r\n"), std::string::npos);

  // Insurance has no alert: the same event, no alarm in iCalendar.
  const std::vector<std::string> insurance = DocsWriteCalendarFiles(*window, Load(Insurance), nullptr, stamp);
  // An assertion rather than an expectation, because the list is indexed next.
  ASSERT_EQ(insurance.size(), 4u);
  // Just the .ics files go to the reader. Passport is read from both encodings and has to give the
  // same event and alarm.
  const std::string theirs = ReadOutside({paths[1], paths[3], insurance[1]});
  const std::string passport = "event\tPassport\t20160320T000000\t20160320T000100\tHVCOPLANP-00000001\nalarm\t-15\n";
  // The reader reports the trigger in minutes, hence -15. Insurance is expected on 5 January 2016
  // with no alarm line after its event.
  EXPECT_EQ(theirs, "== " + paths[1] + "\n" + passport + "== " + paths[3] + "\n" + passport + "== " + insurance[1] +
                        "\nevent\tInsurance\t20160105T000000\t20160105T000100\tHVCOPLANP-00000002\n");
}

TEST_F(DocsCalendarFile, AFolderThatIsGoneRaisesAndOpensNothing) {
  // The fixture creates Export but not Gone, so the target's parent is missing too.
  window->vgs_dir_export = platform::Utf8ToUtf16(folder.File("Gone/Export"));
  bool opened = false;
  EXPECT_ANY_THROW(DocsWriteCalendarFiles(*window, Load(Passport), [&](const std::u16string&) { opened = true; }));
  // The callback must not be reached after a failed write, or the desktop would be asked to open a
  // file that is not there.
  EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace dovra::testing

// Calendar files: the lines of an appointment's and a period's exports in
// both formats, their bytes, and the reading of hand-written files of
// other programs (in ical/) and of our own exports, in Paris time.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "app/modules/calendar/PlanCalendarFiles.h"
#include "app/modules/calendar/tests/CalendarFileCases.h"
#include "app/modules/calendar/tests/CalendarFileGenerator.h"
#include "platform/rtl/Encoding.h"

namespace dovra {
namespace {

using platform::EncodeDate;
using platform::EncodeTime;
using platform::TDateTime;

// Times are days as a floating-point number, so a date and a time of day add up to one moment:
// 09:30 adds 570/1440, about 0.396, to its day.
TDateTime At(int y, int m, int d, int h, int n) {
  return EncodeDate(y, m, d) + EncodeTime(h, n, 0, 0);
}

// The zone is set once, before the first of these tests, and belongs to the whole process. A test
// that changes TZ must set it back to Europe/Paris at its end, or the tests after it run in the
// wrong zone.
struct Paris : ::testing::Test {
  static void SetUpTestSuite() {
    setenv("TZ", "Europe/Paris", 1);
    tzset();
  }
  // Read in binary so that the CR LF line ends reach the reader as they are on disk. A file that
  // can't be opened gives an empty string, which the reader answers with NotACalendar.
  static std::string File(const std::string& name) {
    std::ifstream in(std::string(DOVRA_ICAL_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The appointment the tests copy and then change field by field. Its alert lies 15 minutes
  // before its start, which the reader gives back as alarm index 0.
  TPlanExportRow Dentist() {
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

// Compares whole lines as they are before folding, since PlanCalendarFileBytes does the folding
// later. A long text can be looked for in one piece.
bool Has(const std::vector<std::u16string>& lines, std::u16string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(Paris, AnAppointmentsExportsHoldItsTimesAlarmAndReference) {
  const auto v = PlanSingleExportLines(Dentist(), TPlanCalendarFormat::VCalendar, u"Dovra");
  EXPECT_EQ(v.front(), u"BEGIN:VCALENDAR");
  EXPECT_EQ(v[1], u"VERSION:1.0");
  EXPECT_EQ(v.back(), u"END:VCALENDAR");
  // Starts, ends and alarms are written in local time, without a Z. The UID is HVCOPLAN with the
  // row's reference straight behind it: A-00000012 gives HVCOPLANA-00000012.
  for (const char16_t* line : {u"DTSTART:20160105T093000", u"DTEND:20160105T103000",
                               u"DALARM:20160105T091500;PT15M;2;Dentist", u"UID:HVCOPLANA-00000012",
                               u"SUMMARY;ENCODING=QUOTED-PRINTABLE:Dentist Room 4", u"LAST-MODIFIED:20160104T180000"})
    EXPECT_TRUE(Has(v, line)) << platform::Utf16ToUtf8(line);
  const auto i = PlanSingleExportLines(Dentist(), TPlanCalendarFormat::ICalendar, u"Dovra");
  // The iCalendar trigger is in UTC: 09:15 in Paris in January is one hour ahead, hence 081500Z.
  for (const char16_t* line : {u"VERSION:2.0", u"SUMMARY:Dentist Room 4", u"BEGIN:VALARM",
                               u"TRIGGER;VALUE=DATE-TIME:20160105T081500Z", u"UID:HVCOPLANA-00000012"})
    EXPECT_TRUE(Has(i, line)) << platform::Utf16ToUtf8(line);
  // Quoted-printable and DALARM belong to vCalendar alone, so no iCalendar line may carry either
  // of them.
  EXPECT_FALSE(std::any_of(i.begin(), i.end(), [](const std::u16string& l) { return l.find(u"ENCODING") != l.npos; }));
  EXPECT_FALSE(std::any_of(i.begin(), i.end(), [](const std::u16string& l) { return l.rfind(u"DALARM", 0) == 0; }));
  // An alert at the start: no alarm block, the vCalendar alarm kept.
  TPlanExportRow same = Dentist();
  same.Alert = same.Start;
  EXPECT_FALSE(Has(PlanSingleExportLines(same, TPlanCalendarFormat::ICalendar, u"Dovra"), u"BEGIN:VALARM"));
  EXPECT_TRUE(Has(PlanSingleExportLines(same, TPlanCalendarFormat::VCalendar, u"Dovra"),
                  u"DALARM:20160105T093000;PT15M;2;Dentist"));
  // Texts: quoted-printable's "=", iCalendar's escapes; "-" is no information.
  TPlanExportRow texts = Dentist();
  // One text with the characters both formats treat differently: vCalendar turns only the "=" into
  // =3D, while iCalendar leaves it and puts a backslash before the comma, the semicolon and the
  // backslash.
  texts.Desc = u"a=b, c;d\\e";
  texts.Info = u"-";
  EXPECT_TRUE(Has(PlanSingleExportLines(texts, TPlanCalendarFormat::VCalendar, u"Dovra"),
                  u"DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=3Db, c;d\\e"));
  EXPECT_TRUE(
      Has(PlanSingleExportLines(texts, TPlanCalendarFormat::ICalendar, u"Dovra"), u"DESCRIPTION:a=b\\, c\\;d\\\\e"));
}

TEST_F(Paris, APeriodWritesToDosAsTasksAndAnniversariesWithTheirAlert) {
  TPlanExportRow tax{.Catg = u"T",
                     .Desc = u"Tax return",
                     .Info = u"-",
                     .Reference = u"T-00000003",
                     .Category = u"Dovra - To-do",
                     .Start = EncodeDate(2016, 1, 7),
                     .Alert = EncodeDate(2016, 1, 7)};
  TPlanExportRow ben{.Catg = u"P",
                     .Desc = u"Ben",
                     .Category = u"Dovra - Anniversaries",
                     .Start = EncodeDate(2016, 1, 8),
                     .Alert = EncodeDate(2016, 1, 7) + EncodeTime(9, 0, 0, 0)};
  const auto i = PlanPeriodExportLines({Dentist(), tax, ben}, TPlanCalendarFormat::ICalendar, u"Dovra");
  // The checks on the task stay between its BEGIN and END, because the other rows of the same
  // export have lines of their own, such as DTSTART, that would match or spoil them.
  const auto todo = std::find(i.begin(), i.end(), u"BEGIN:VTODO");
  ASSERT_NE(todo, i.end());
  const auto todoEnd = std::find(todo, i.end(), u"END:VTODO");
  EXPECT_NE(std::find(todo, todoEnd, u"DUE:20160107T000000"), todoEnd);
  EXPECT_NE(std::find(todo, todoEnd, u"TRIGGER:-PT15M"), todoEnd);
  EXPECT_TRUE(std::none_of(todo, todoEnd, [](const std::u16string& l) { return l.rfind(u"DTSTART", 0) == 0; }));
  // This alert is at 09:00 Paris time the day before, written as 08:00 UTC, whereas the task above
  // has the relative quarter of an hour.
  EXPECT_TRUE(Has(i, u"TRIGGER;VALUE=DATE-TIME:20160107T080000Z"));  // Ben's
  EXPECT_TRUE(Has(i, u"CATEGORIES:Dovra - Anniversaries"));
  // In vCalendar the same task has a start and an end. The row sets no End, so the end is one
  // minute after the start: 00:00 gives 00:01.
  const auto v = PlanPeriodExportLines({tax}, TPlanCalendarFormat::VCalendar, u"Dovra");
  EXPECT_TRUE(Has(v, u"DTSTART:20160107T000000"));
  EXPECT_TRUE(Has(v, u"DTEND:20160107T000100"));
  // Without rows there are no lines, not even the BEGIN and END of an empty calendar.
  EXPECT_TRUE(PlanPeriodExportLines({}, TPlanCalendarFormat::VCalendar, u"Dovra").empty());
  // The bytes: CR LF after every line, a byte-order mark on UTF-16 only.
  const std::string wide =
      PlanCalendarFileBytes({u"A", u"é"}, TPlanCalendarFormat::VCalendar, TPlanFileEncoding::Utf16);
  // The length must be given, since the literal holds zero bytes and would otherwise end after the
  // A: 2 bytes of mark, then 6 for each of the two lines, make 14. The literal is split after \xFE
  // because an A right behind it would be read as a further hex digit.
  EXPECT_EQ(wide, std::string("\xFF\xFE"
                              "A\0\r\0\n\0\xE9\0\r\0\n\0",
                              14));
  // The euro sign has the single byte 80 in the ANSI code page, and the check mark, which has none
  // there, becomes a question mark.
  EXPECT_EQ(PlanCalendarFileBytes({u"A", u"é€✓"}, TPlanCalendarFormat::VCalendar, TPlanFileEncoding::Ansi),
            "A\r\n\xE9\x80?\r\n");
}

// What the reader must give for one file in ical/. Times are in Paris time, whatever zone the file
// states.
struct Expected {
  const char* File;
  std::u16string Desc, Info;
  TDateTime Start, End;
  // An index into the alarm choices, not minutes: 0 is 15 minutes, 1 is 30 minutes, 6 is a day. No
  // value means no alarm.
  std::optional<int32_t> Alarm;
  // Set when the event ends on a later day than it starts. End then stops at 23:59 of the first
  // day and this holds the real end, as with 5 January 23:59 and 7 January 10:30 below.
  std::optional<TDateTime> LaterEnd = {};
};

TEST_F(Paris, OtherProgramsFilesGiveTheirLastEventInLocalTime) {
  // The long description breaks off inside a word because the reader keeps 100 characters of it.
  // The Holiday entry shows a whole day, read as 00:00 to 23:59.
  const Expected cases[] = {
      {"part-example.ics", u"Team meeting", u"Room 4", At(2016, 1, 5, 9, 30), At(2016, 1, 5, 10, 30), 1},
      {"part-example-later-end.ics", u"Team meeting", u"Room 4", At(2016, 1, 5, 9, 30), At(2016, 1, 5, 23, 59), 1,
       At(2016, 1, 7, 10, 30)},
      {"web-calendar.ics",
       u"Quarterly review of the household budget with the whole family, the bank's adviser and café owner Ét",
       u"Café, Room 4", At(2016, 1, 5, 9, 30), At(2016, 1, 5, 10, 30), 2},
      {"mail-client.ics", u"Holiday", u"", At(2016, 1, 5, 0, 0), At(2016, 1, 5, 23, 59), std::nullopt},
      {"mail-client-zone.ics", u"Call with Sam", u"", At(2016, 1, 5, 15, 0), At(2016, 1, 5, 16, 0), std::nullopt},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.File);
    const TPlanImport got = PlanReadCalendarFile(File(c.File));
    ASSERT_EQ(got.Refusal, TPlanImportRefusal::None);
    EXPECT_EQ(got.Entry.Desc, c.Desc);
    EXPECT_EQ(got.Entry.Info, c.Info);
    ASSERT_TRUE(got.Entry.Start && got.Entry.End);
    // The tolerance is in days: 1e-6 is under a tenth of a second, which allows for rounding but
    // not for a wrong minute.
    EXPECT_NEAR(*got.Entry.Start, c.Start, 1e-6);
    EXPECT_NEAR(*got.Entry.End, c.End, 1e-6);
    EXPECT_EQ(got.Entry.Alarm, c.Alarm);
    EXPECT_EQ(got.Entry.LaterEnd.has_value(), c.LaterEnd.has_value());
    // The check above doesn't stop the test when it fails, so both values are tested before they
    // are read.
    if (c.LaterEnd && got.Entry.LaterEnd) {
      EXPECT_NEAR(*got.Entry.LaterEnd, *c.LaterEnd, 1e-6);
    }
  }
}

TEST_F(Paris, OurOwnExportReadsBackAndOtherFilesAreRefused) {
  const std::string ours =
      PlanCalendarFileBytes(PlanSingleExportLines(Dentist(), TPlanCalendarFormat::ICalendar, u"Dovra"),
                            TPlanCalendarFormat::ICalendar, TPlanFileEncoding::Utf16);
  const TPlanImport back = PlanReadCalendarFile(ours);
  ASSERT_EQ(back.Refusal, TPlanImportRefusal::None);
  // The export joins description and information into the summary, so they come back as one
  // description, and the category comes back as the information.
  EXPECT_EQ(back.Entry.Desc, u"Dentist Room 4");
  EXPECT_EQ(back.Entry.Info, u"Dovra - Calendar");
  EXPECT_NEAR(*back.Entry.Start, At(2016, 1, 5, 9, 30), 1e-6);
  EXPECT_NEAR(*back.Entry.End, At(2016, 1, 5, 10, 30), 1e-6);
  EXPECT_EQ(back.Entry.Alarm, 0);  // 15 minutes before

  EXPECT_EQ(PlanReadCalendarFile(File("vcalendar-1.vcs")).Refusal, TPlanImportRefusal::NotVersion2);
  const std::string part = File("part-example.ics");
  EXPECT_EQ(PlanReadCalendarFile(part + "\r\n").Refusal, TPlanImportRefusal::None);  // a blank last line
  // One byte over the limit is enough for a refusal.
  EXPECT_EQ(PlanReadCalendarFile(std::string(kPlanCalendarFileMax + 1, 'x')).Refusal, TPlanImportRefusal::NotACalendar);
  EXPECT_EQ(PlanReadCalendarFile("").Refusal, TPlanImportRefusal::NotACalendar);
  // A value that is no date is passed over.
  std::string broken = part;
  // The new date has seven digits instead of eight. Were the line no longer in the file, find
  // would give npos and replace would throw, so the test can't go on with an unchanged file.
  broken.replace(broken.find("DTSTART;TZID=Romance Standard Time:20160105T093000"),
                 std::string("DTSTART;TZID=Romance Standard Time:20160105T093000").size(), "DTSTART;TZID=X:2016010");
  const TPlanImport partial = PlanReadCalendarFile(broken);
  EXPECT_EQ(partial.Refusal, TPlanImportRefusal::None);
  EXPECT_FALSE(partial.Entry.Start.has_value());
  EXPECT_EQ(partial.Entry.Desc, u"Team meeting");
}

TEST_F(Paris, TriggersAreReadByTheirUnits) {
  const std::string part = File("part-example.ics");
  // Each trigger takes the place of the file's own, for a start at 09:30. 1440 minutes and one day
  // are the same index, and 1H30M adds up to 90 minutes. 08:00 UTC is 09:00 in Paris, so 30
  // minutes before, index 1. A trigger after the start, or one without digits, gives no alarm.
  struct {
    const char* Trigger;
    std::optional<int32_t> Alarm;
  } const cases[] = {{"TRIGGER:-PT1440M", 6},
                     {"TRIGGER:-P1D", 6},
                     {"TRIGGER:-PT90M", 3},
                     {"TRIGGER:-P2W", 8},
                     {"TRIGGER:PT15M", std::nullopt},
                     {"TRIGGER:-PT1H30M", 3},
                     {"TRIGGER;VALUE=DATE-TIME:20160105T080000Z", 1},
                     {"TRIGGER:-PTM", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Trigger);
    std::string file = part;
    file.replace(file.find("TRIGGER:-PT30M"), std::string("TRIGGER:-PT30M").size(), c.Trigger);
    EXPECT_EQ(PlanReadCalendarFile(file).Entry.Alarm, c.Alarm);
  }
}

// The bytes of an iCalendar file as its lines on the page: each at most
// 75 bytes and whole UTF-8, and unfolded back to the lines written.
void ExpectFoldedLines(const std::string& bytes, const std::vector<std::u16string>& lines, bool utf8) {
  std::string unfolded;
  size_t at = 0;
  while (at < bytes.size()) {
    // The last line must end in CR LF too, or this fails. The ASSERT leaves only this function;
    // the calling test goes on.
    const size_t eol = bytes.find("\r\n", at);
    ASSERT_NE(eol, std::string::npos);
    const std::string line = bytes.substr(at, eol - at);
    // The 75 bytes include the space that opens a continuation line, but not the CR LF.
    EXPECT_LE(line.size(), 75u) << line;
    // A fold inside a character would leave a line that is not valid UTF-8 by itself, even though
    // the joined text would still be right.
    if (utf8) {
      EXPECT_TRUE(platform::Utf8ToUtf16Strict(line)) << "a character cut: " << line;
    }
    // A leading space marks a continuation: it is dropped and the rest joined on without a break.
    // Any other line after the first gets a line break before it.
    unfolded += line[0] == ' ' && at > 0 ? line.substr(1) : (at > 0 ? "\n" : "") + line;
    at = eol + 2;
  }
  std::string written;
  // The expected text goes through the same encoding as the bytes, since ANSI loses characters and
  // the lost ones must match as well.
  for (const std::u16string& l : lines)
    written += (written.empty() ? "" : "\n") + (utf8 ? platform::Utf16ToUtf8(l) : platform::WideToAnsi(l));
  EXPECT_EQ(unfolded, written);
}

TEST_F(Paris, ICalendarExportsGiveDatesStampsStatusEndsAfterStartsAndFoldedLines) {
  // Already in UTC, so it is written as 120000Z without a shift, unlike the alerts, which are
  // local.
  const TDateTime stamp = At(2016, 1, 4, 12, 0);  // in UTC
  // From 00:00 to 23:59 counts as a whole day. iCalendar then writes dates only, and since its end
  // date is the first day no longer included, 5 January ends on 6 January.
  TPlanExportRow allDay = Dentist();
  allDay.Start = At(2016, 1, 5, 0, 0);
  allDay.End = At(2016, 1, 5, 23, 59);
  allDay.Alert = allDay.Start;
  // No End is set here, so the export has to make one from the start: 09:00 gives 09:01.
  TPlanExportRow doc{.Catg = u"D",
                     .Desc = u"Passport",
                     .Reference = u"D-00000001",
                     .Category = u"Dovra - Documents",
                     .Start = At(2016, 1, 6, 9, 0),
                     .Alert = At(2016, 1, 6, 9, 0)};
  TPlanExportRow tax{.Catg = u"T", .Desc = u"Tax return", .Start = At(2016, 1, 7, 8, 0), .Alert = At(2016, 1, 7, 8, 0)};
  TPlanExportRow text = Dentist();
  // Characters of one to four UTF-8 bytes make a line longer in bytes than in characters, so a
  // fold counted in characters would go past 75 bytes. The line break in the information must not
  // become a real one in the file.
  text.Desc =
      u"Caf\u00e9 \u20ac \u00ab 日本 😀 " + std::u16string(60, u'x') + u" 日本😀日本😀日本😀 \u00e9\u00e9\u00e9 end";
  text.Info = u"Line one\nline two";

  const auto single = PlanSingleExportLines(allDay, TPlanCalendarFormat::ICalendar, u"Dovra", stamp);
  for (const char16_t* line :
       {u"DTSTART;VALUE=DATE:20160105", u"DTEND;VALUE=DATE:20160106", u"DTSTAMP:20160104T120000Z", u"STATUS:CONFIRMED"})
    EXPECT_TRUE(Has(single, line)) << platform::Utf16ToUtf8(line);
  EXPECT_FALSE(Has(single, u"STATUS:ACCEPTED"));
  // vCalendar keeps its times and its status.
  const auto v = PlanSingleExportLines(allDay, TPlanCalendarFormat::VCalendar, u"Dovra", stamp);
  EXPECT_TRUE(Has(v, u"DTEND:20160105T235900"));
  EXPECT_TRUE(Has(v, u"STATUS:ACCEPTED"));
  // The stamp is passed in for vCalendar as well, but has no line there.
  EXPECT_FALSE(std::any_of(v.begin(), v.end(), [](const std::u16string& l) { return l.rfind(u"DTSTAMP", 0) == 0; }));

  const auto period = PlanPeriodExportLines({allDay, doc, tax, text}, TPlanCalendarFormat::ICalendar, u"Dovra", stamp);
  EXPECT_TRUE(Has(period, u"DTSTART;VALUE=DATE:20160105"));
  EXPECT_TRUE(Has(period, u"DTSTART:20160106T090000"));
  EXPECT_TRUE(Has(period, u"DTEND:20160106T090100"));  // not 00:01 of its day
  size_t entries = 0, stamps = 0, confirmed = 0;
  bool inTodo = false;
  for (const std::u16string& l : period) {
    if (l == u"BEGIN:VEVENT" || l == u"BEGIN:VTODO") ++entries;
    // True from BEGIN:VTODO up to the line before END:VTODO, so a STATUS line inside the task is
    // caught while those of the events are not.
    inTodo = l == u"BEGIN:VTODO" || (inTodo && l != u"END:VTODO");
    stamps += l == u"DTSTAMP:20160104T120000Z" ? 1 : 0;
    confirmed += l == u"STATUS:CONFIRMED" ? 1 : 0;
    EXPECT_FALSE(inTodo && l.rfind(u"STATUS", 0) == 0);
  }
  // Three events and one task: the stamp is on all four, the status on the three events alone.
  EXPECT_EQ(entries, 4u);
  EXPECT_EQ(stamps, 4u);
  EXPECT_EQ(confirmed, 3u);
  // UTF-16 is left out because ExpectFoldedLines looks for CR and LF as neighbouring bytes, and
  // there a zero byte stands between them.
  for (const auto encoding : {TPlanFileEncoding::Utf8, TPlanFileEncoding::Ansi}) {
    SCOPED_TRACE(encoding == TPlanFileEncoding::Utf8 ? "UTF-8" : "ANSI");
    const std::string bytes = PlanCalendarFileBytes(period, TPlanCalendarFormat::ICalendar, encoding);
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    ExpectFoldedLines(bytes, period, encoding == TPlanFileEncoding::Utf8);
  }
  // The vCalendar alarm line holds a line break as its texts do.
  TPlanExportRow broken = Dentist();
  // A raw line break would end the DALARM line early, so it becomes =0A and the line names its
  // encoding, which the plain alarm line does without.
  broken.Desc = u"Line one\nline two";
  EXPECT_TRUE(Has(PlanSingleExportLines(broken, TPlanCalendarFormat::VCalendar, u"Dovra"),
                  u"DALARM;ENCODING=QUOTED-PRINTABLE:20160105T091500;PT15M;2;Line one=0Aline two"));
}

TEST_F(Paris, OurReaderReadsEveryExportBackToItsAppointment) {
  // The alert stays at 09:15, now after the start at midnight, so the single export must read back
  // without an alarm.
  TPlanExportRow allDay = Dentist();
  allDay.Start = At(2016, 1, 5, 0, 0);
  allDay.End = At(2016, 1, 5, 23, 59);
  TPlanExportRow text = Dentist();
  text.Desc = u"Caf\u00e9 \u20ac \u00ab 日本 😀 and a long line of text that folds";
  TPlanExportRow evening = Dentist();
  // The alert at 01:30 is 23:30 UTC and the first 02:30 is 00:30 UTC, 60 minutes apart. Taking the
  // second 02:30 would make it 120 minutes and give a wrong alarm.
  evening.Start = At(2016, 10, 30, 2, 30);  // the repeated hour: its first
  evening.End = At(2016, 10, 30, 4, 0);
  evening.Alert = At(2016, 10, 30, 1, 30);
  for (const TPlanExportRow& row : {Dentist(), allDay, text, evening})
    for (const auto encoding : {TPlanFileEncoding::Utf16, TPlanFileEncoding::Utf8, TPlanFileEncoding::Ansi}) {
      SCOPED_TRACE(platform::Utf16ToUtf8(row.Desc) + " " + std::to_string(static_cast<int>(encoding)));
      const auto lines = PlanSingleExportLines(row, TPlanCalendarFormat::ICalendar, u"Dovra");
      const TPlanImport back =
          PlanReadCalendarFile(PlanCalendarFileBytes(lines, TPlanCalendarFormat::ICalendar, encoding));
      ASSERT_EQ(back.Refusal, TPlanImportRefusal::None);
      const std::u16string summary = row.Desc + u" Room 4";
      // ANSI can't hold the Japanese characters or the emoji, so the expected text makes the same
      // trip there and back and carries the same losses.
      EXPECT_EQ(back.Entry.Desc,
                encoding == TPlanFileEncoding::Ansi ? platform::AnsiToWide(platform::WideToAnsi(summary)) : summary);
      EXPECT_EQ(back.Entry.Info, u"Dovra - Calendar");
      ASSERT_TRUE(back.Entry.Start && back.Entry.End);
      EXPECT_NEAR(*back.Entry.Start, row.Start, 1e-6);
      EXPECT_NEAR(*back.Entry.End, row.End, 1e-6);
      // This holds for the whole day too, whose end is written as 6 January but must come back as
      // 23:59 on the 5th.
      EXPECT_FALSE(back.Entry.LaterEnd);
      // Rounded because a difference of floating-point days may come out just below the whole
      // minute, and cutting it off would turn 15 into 14. The whole day gives -555, hence no
      // alarm.
      const int64_t before = std::llround((row.Start - row.Alert) * 1440);
      EXPECT_EQ(back.Entry.Alarm, before > 0 ? std::optional(PlanAlarmIndexOfMinutes(before)) : std::nullopt);
      // A period of the one appointment, its alarm a quarter of an hour.
      const TPlanImport period = PlanReadCalendarFile(
          PlanCalendarFileBytes(PlanPeriodExportLines({row}, TPlanCalendarFormat::ICalendar, u"Dovra"),
                                TPlanCalendarFormat::ICalendar, encoding));
      ASSERT_TRUE(period.Entry.Start && period.Entry.End);
      EXPECT_NEAR(*period.Entry.Start, row.Start, 1e-6);
      EXPECT_NEAR(*period.Entry.End, row.End, 1e-6);
      // Index 0 is expected even for the row with its alert 60 minutes ahead and for the whole day
      // without an alarm above: a period doesn't take over an appointment's own alert.
      EXPECT_EQ(period.Entry.Alarm, 0);
    }
}

// A case read as the file means it, in the user's zone.
void ExpectRead(const calendarcases::TCase& c) {
  // Both the reader and the expected times depend on the zone in force at the call, so TZ must be
  // set, and tzset called, beforehand.
  const TPlanImport got = PlanReadCalendarFile(c.File);
  ASSERT_EQ(got.Refusal, c.Refusal);
  // A refused file has no entry to compare.
  if (c.Refusal != TPlanImportRefusal::None) return;
  const TPlanImported& e = got.Entry;
  const calendarcases::TExpected want = calendarcases::Expected(c);
  EXPECT_EQ(e.Desc, c.Desc);
  for (const auto& [name, is, should] : {std::tuple{"start", e.Start, want.Start}, std::tuple{"end", e.End, want.End},
                                         std::tuple{"later end", e.LaterEnd, want.LaterEnd}}) {
    SCOPED_TRACE(name);
    // Stops before an empty value is read. Only this function is left, so the caller's loop goes
    // on and its zone is still set back.
    ASSERT_EQ(is.has_value(), should.has_value());
    if (is) {
      EXPECT_NEAR(*is, *should, 1e-6);
    }
  }
  EXPECT_EQ(e.Alarm, c.Alarm);
}

// Each case under two zones of the user: every field against the local
// time worked out from what the file means.
TEST_F(Paris, ZonesEndsNamesAlarmsAndBlankLinesAreReadAsTheFileMeansThemInAnyZone) {
  // In Paris alone, a time given in Paris's zone would look right even if it were never converted.
  // Tokyo, nine hours ahead of UTC all year, shows the difference.
  for (const char* zone : {"Europe/Paris", "Asia/Tokyo"}) {
    setenv("TZ", zone, 1);
    tzset();
    for (const calendarcases::TCase& c : calendarcases::ReaderCases()) {
      SCOPED_TRACE(std::string(zone) + ": " + c.Name);
      ExpectRead(c);
    }
  }
  setenv("TZ", "Europe/Paris", 1);
  tzset();
}

// 600 generated files, each read to the answer its generator knows.
TEST_F(Paris, GeneratedFilesOfEveryShapeAreReadToTheirKnownAnswers) {
  const std::vector<calendarcases::TGenerated> files = calendarcases::GeneratedFiles(20160705, 600);
  std::map<std::string, int> shapes;
  for (const auto& g : files) ++shapes[g.Shape];
  // The files must cover all six shapes; how many there are of each isn't checked.
  EXPECT_EQ(shapes.size(), 6u);
  for (const char* zone : {"Europe/Paris", "Asia/Tokyo"}) {
    setenv("TZ", zone, 1);
    tzset();
    for (size_t k = 0; k < files.size(); ++k) {
      // The whole file goes into the trace, so a failure can be followed from the test's output
      // alone.
      SCOPED_TRACE(std::string(zone) + ": file " + std::to_string(k) + " (" + files[k].Shape + ")\n" +
                   files[k].Case.File);
      ExpectRead(files[k].Case);
      // One failing file is enough, as each prints its full text. This leaves the inner loop only,
      // and the failure stays recorded, so a failure in Paris also ends the Tokyo run after its
      // first file.
      if (::testing::Test::HasFailure()) break;
    }
  }
  setenv("TZ", "Europe/Paris", 1);
  tzset();
}

}  // namespace
}  // namespace dovra

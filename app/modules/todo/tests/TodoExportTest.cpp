// One item's calendar files: their names, their lines against golden
// lines, what an outside iCalendar reader finds in them, and the export's
// question and the file it opens.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/modules/todo/TodoExport.h"
#include "app/modules/todo/tests/TodoTesting.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {
namespace {

// Reads in binary so that CR LF and a byte order mark reach the comparison unchanged. A file that
// cannot be opened gives an empty string.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Items, a message window and the label whose text the golden lines show as "Dovra - To-do". Tests
// call Answer before the code that opens a box, and read in boxes what each box said.
struct TodoExport : TodoFixture {
  TodoExport() {
    forms.MessageWindow();
    window->vgb_validate_clicks = true;
    AddFixtureItems();
    if (!window->FindComponent(u"lb_view_todo"))
      vcl::Make<vcl::TLabel>(u"lb_view_todo", window.get(), {.Caption = u"To-do", .Visible = false});
  }
  TTodoRecord Record(int32_t id) {
    std::optional<TTodoRecord> r = LoadTodoRecord(*dm, calendar.get(), id);
    // The forms close this query when they close; with no form here, Record does it.
    dm->quhv_todo_hist_full->Close();
    // An id that is not found gives an empty record, so the test fails on its comparisons and not
    // on an empty optional.
    return r.value_or(TTodoRecord{});
  }
  void Answer(const char16_t* button) {
    seams.driver.OnModal(u"fm9910", [this, button](vcl::TForm& f) {
      boxes.push_back(ops::Caption(f.FindComponent(u"lb_form2_caption")) + ops::Caption(f.FindComponent(u"lb_text")));
      vcl::Testing::Click(f, button);
    });
  }
  std::vector<std::u16string> boxes;
};

TEST_F(TodoExport, TheFourFilesOfAnItemAndTheirLines) {
  int stamps = 0;
  const auto paths = TodoWriteCalendarFiles(*window, Record(Tax), [&] {
    ++stamps;
    return TodoStampNow();
  });
  EXPECT_EQ(stamps, 2);  // each iCalendar file takes its own
  ASSERT_EQ(paths.size(), 4u);
  const std::string stem = folder.Path().string() + "/Dovra - todo_A-00000001";
  EXPECT_EQ(paths[0], stem + "_unicode_vcal.vcs");
  EXPECT_EQ(paths[1], stem + "_unicode_ical.ics");
  EXPECT_EQ(paths[2], stem + "_ansi_vcal.vcs");
  EXPECT_EQ(paths[3], stem + "_ansi_ical.ics");
  // FF FE is the byte order mark of UTF-16, low byte first. The other three files are compared in
  // full below.
  EXPECT_EQ(Read(paths[0]).substr(0, 2), "\xFF\xFE");
  // The item's date, 31 January 2016, becomes an event of one minute from midnight, and its alarm
  // starts at the same midnight.
  const std::string vcal =
      "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nPRODID:-//Tormalin//Dovra//EN\r\nBEGIN:VEVENT\r\nSEQUENCE:1\r\n"
      "STATUS:ACCEPTED\r\nCATEGORIES;ENCODING=QUOTED-PRINTABLE:Dovra - To-do\r\n"
      "LOCATION;ENCODING=QUOTED-PRINTABLE:Dovra - To-do\r\nLAST-MODIFIED:20160105T100000\r\n"
      "SUMMARY;ENCODING=QUOTED-PRINTABLE:Tax return\r\nDESCRIPTION;ENCODING=QUOTED-PRINTABLE:Tax return\r\n"
      "DTSTART:20160131T000000\r\nDTEND:20160131T000100\r\nDALARM:20160131T000000;PT15M;2;Tax return\r\n"
      "PRIORITY:1\r\nUID:HVCOPLANA-00000001\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  EXPECT_EQ(Read(paths[2]), vcal);
  // The test clock's 10:00 in Paris is 09:00 in UTC.
  const std::string ical =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tormalin//Dovra//EN\r\nBEGIN:VTODO\r\nSEQUENCE:1\r\n"
      "DTSTAMP:20160105T090000Z\r\nCATEGORIES:Dovra - To-do\r\nLOCATION:Dovra - To-do\r\n"
      "LAST-MODIFIED:20160105T100000\r\nSUMMARY:Tax return\r\nDESCRIPTION:Tax return\r\n"
      "UID:HVCOPLANA-00000001\r\nDUE:20160131T000000\r\nPRIORITY:1\r\nBEGIN:VALARM\r\nTRIGGER:-PT15M\r\n"
      "ACTION:DISPLAY\r\nDESCRIPTION:Tax return\r\nREPEAT:2\r\nDURATION:PT15M\r\nEND:VALARM\r\nEND:VTODO\r\n"
      "END:VCALENDAR\r\n";
  EXPECT_EQ(Read(paths[3]), ical);
  // The same bytes as the ANSI file: this item's texts are plain ASCII, and the iCalendar file has
  // no byte order mark.
  EXPECT_EQ(Read(paths[1]), ical);

  // A second export differs in the stamp alone.
  seams.clock.SetNow(FixtureNow() + 1.0 / 24);
  // The clock stands one hour later, 1.0 / 24 of a day, and the files are written over under the
  // same names.
  TodoWriteCalendarFiles(*window, Record(Tax), TodoStampNow);
  std::string again = ical;
  // The Z makes the match sure: LAST-MODIFIED has T100000 without it, so only DTSTAMP changes,
  // from 09:00 to 10:00 UTC. The vCalendar file has no stamp and stays equal.
  again.replace(again.find("T090000Z"), 8, "T100000Z");
  EXPECT_EQ(Read(paths[3]), again);
  EXPECT_EQ(Read(paths[2]), vcal);
}

TEST_F(TodoExport, TextsAreEncodedAndAnAlertOffHasNoAlarm) {
  ExecuteSql(
      u"UPDATE hv_todo_hist SET hv_todo_hist_desc = 'a=b, c;d', hv_todo_hist_info = '  more  ' "
      u"WHERE hv_todo_hist_id = " +
      platform::IntToStr(Buy));
  const auto paths = TodoWriteCalendarFiles(*window, Record(Buy), TodoStampNow);
  const std::string vcal = Read(paths[2]), ical = Read(paths[3]);
  // Description and trimmed info are joined by one space. Quoted-printable turns "=" into "=3D"
  // and leaves comma and semicolon; iCalendar does the reverse, a backslash before those two and
  // "=" untouched.
  EXPECT_NE(vcal.find("SUMMARY;ENCODING=QUOTED-PRINTABLE:a=3Db, c;d more\r\n"), std::string::npos);
  EXPECT_NE(vcal.find("DALARM:20160105T000000;PT15M;2;a=b, c;d\r\n"), std::string::npos);  // written always
  EXPECT_NE(ical.find("SUMMARY:a=b\\, c\\;d more\r\n"), std::string::npos);
  EXPECT_EQ(ical.find("VALARM"), std::string::npos);
  EXPECT_EQ(ical.find("ENCODING"), std::string::npos);
}

TEST_F(TodoExport, AnOutsideReaderFindsTheTaskAndItsAlarm) {
  const auto tax = TodoWriteCalendarFiles(*window, Record(Tax), TodoStampNow);
  const auto buy = TodoWriteCalendarFiles(*window, Record(Buy), TodoStampNow);
  const std::string script = (folder.Path() / "read.py").string();
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(script) << "import sys, icalendar\n"
                           "for name in sys.argv[1:]:\n"
                           "    cal = icalendar.Calendar.from_ical(open(name, 'rb').read())\n"
                           "    todos = [c for c in cal.walk() if c.name == 'VTODO']\n"
                           "    alarms = [c for c in cal.walk() if c.name == 'VALARM']\n"
                           "    t = todos[0]\n"
                           "    print(len(todos), str(t['SUMMARY']), t.decoded('DUE').strftime('%Y%m%dT%H%M%S'),\n"
                           "          str(t['UID']), len(alarms),\n"
                           "          alarms[0].decoded('TRIGGER').total_seconds() if alarms else '-')\n";
  const std::string out = (folder.Path() / "read.txt").string();
  // The file names contain spaces, hence the quotes. Errors go to the same file as the output, so
  // a failed run shows Python's message.
  const std::string command = std::string(DOVRA_PYTHON3) + " '" + script + "' '" + tax[1] + "' '" + tax[3] + "' '" +
                              buy[3] + "' > '" + out + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << Read(out);
  // -900.0 is the trigger of -PT15M in seconds, 15 * 60; the item without an alert has no alarm
  // and prints "-".
  EXPECT_EQ(Read(out),
            "1 Tax return 20160131T000000 HVCOPLANA-00000001 1 -900.0\n"
            "1 Tax return 20160131T000000 HVCOPLANA-00000001 1 -900.0\n"
            "1 Buy paint 20160105T000000 HVCOPLANH-00000001 0 -\n");
}

TEST_F(TodoExport, TheExportAsksAndOpensTheAnsiVCalendarFile) {
  std::vector<std::u16string> opened;
  const auto open = [&](std::u16string_view path) {
    opened.emplace_back(path);
    return true;
  };
  Answer(u"bt_no");
  // A No opens nothing, and the file that a Yes would open is not there.
  EXPECT_FALSE(TodoCalendarExport(*window, Record(Tax), open));
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Dovra - todo_A-00000001_ansi_vcal.vcs"));
  Answer(u"bt_yes");
  EXPECT_TRUE(TodoCalendarExport(*window, Record(Tax), open));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], platform::Utf8ToUtf16(folder.Path().string()) + u"/Dovra - todo_A-00000001_ansi_vcal.vcs");
  ASSERT_EQ(boxes.size(), 2u);
  // Position 0 from rfind with start 0 means the text begins with the message number.
  EXPECT_EQ(boxes[1].rfind(u"[M149010] ", 0), 0u);
  // The busy state was set for each file whatever vgb_busy held.
  window->vgb_busy = true;
  Answer(u"bt_yes");
  EXPECT_TRUE(TodoCalendarExport(*window, Record(Tax), open));
}

}  // namespace
}  // namespace dovra::testing

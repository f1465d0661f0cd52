// The reminder-file readers over files in a folder of the test: which file
// is taken, what is deleted, what the start data keeps, which rows become
// due, and how damaged files are refused.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "background/Readers.h"
#include "background/tests/Fixture.h"

namespace dovra::background {
namespace {

using namespace testing;
using reminder::Kind;

// Writes reminder files into a temporary folder, runs the readers on a state that points to it,
// and checks three results: the state, the files left on disk and the log lines caught. No clock
// is involved: a file's age is its last-write time, set by the fixture, against the "now" passed
// to ReadKind or RunReaders. The state remembers the last file taken for a kind, so repeated reads
// on one state are part of what is tested, and the tables of cases make a new state for each case.
class ReadersTest : public ::testing::Test {
 protected:
  void SetUp() override { FState.vgs_bgdir = FFolder.Path(); }
  std::string Name(const std::string& path) { return std::filesystem::path(path).filename().string(); }
  std::u16string Name16(const std::string& path) { return platform::Utf8ToUtf16(Name(path)); }

  ExchangeFolder FFolder;
  TBackgroundState FState;
  CaughtLog FLog;
};

TEST_F(ReadersTest, TheNewestSettledFileIsReadOnceAndTheOlderAreDeleted) {
  const double noon = At(2016, 3, 5, 12);
  const std::string ten = FFolder.Detail(Kind::Todo, At(2016, 3, 5, 10), {Todo(u"old", noon, noon)});
  const std::string eleven = FFolder.Detail(Kind::Todo, At(2016, 3, 5, 11), {Todo(u"old", noon, noon)});
  // At 12:30 neither date has come, so the row stays unflagged; at 12:45 below the alert of 12:40
  // is past and the row is marked kAlert, without the file being read again.
  const std::string twelve =
      FFolder.Detail(Kind::Todo, noon, {Todo(u"dentist", At(2016, 3, 5, 12, 40), At(2016, 3, 6))});
  ReadKind(FState, Kind::Todo, At(2016, 3, 5, 12, 30));
  EXPECT_FALSE(FFolder.Exists(ten));
  EXPECT_FALSE(FFolder.Exists(eleven));
  ASSERT_TRUE(FFolder.Exists(twelve));
  const DetailKind& todo = FState.Detail(Kind::Todo);
  ASSERT_EQ(todo.rowCount, 1);
  EXPECT_EQ(todo.rows[0][0], u"1");
  EXPECT_EQ(todo.rows[0][2], u"dentist");
  EXPECT_EQ(todo.rows[0][10], u"");
  EXPECT_EQ(todo.lastFile, Name16(twelve));

  // The same name again is not read, but its rows are marked again.
  FFolder.Detail(Kind::Todo, noon, {Todo(u"a", noon, noon), Todo(u"b", noon, noon)});
  FState.vgb_new = false;
  ReadKind(FState, Kind::Todo, At(2016, 3, 5, 12, 45));
  ASSERT_EQ(todo.rowCount, 1);
  EXPECT_EQ(todo.rows[0][10], kAlert);
  EXPECT_EQ(todo.flagged, 1);
  EXPECT_TRUE(FState.vgb_new);
  EXPECT_TRUE(FLog.Lines().empty());
}

TEST_F(ReadersTest, AFileIsTakenWhenItsLastWriteIsMoreThanFiveSecondsPast) {
  const double now = At(2016, 3, 5, 12);
  std::map<int, std::string> files;
  // The file 10 seconds old is the newest one past the limit and is taken, the two older are
  // deleted, and the one 2 seconds old is left alone.
  for (int age : {60, 30, 10, 2}) {
    files[age] = FFolder.Detail(Kind::Docs, now - Seconds(age), {});
  }
  ReadKind(FState, Kind::Docs, now);
  EXPECT_FALSE(FFolder.Exists(files[60]));
  EXPECT_FALSE(FFolder.Exists(files[30]));
  EXPECT_TRUE(FFolder.Exists(files[10]));
  EXPECT_TRUE(FFolder.Exists(files[2]));
  EXPECT_EQ(FState.Detail(Kind::Docs).lastFile, Name16(files[10]));

  // Across an hour a second is a second, not 4041; a file dated in the
  // future is neither taken nor deleted.
  const std::string lastSecond = FFolder.Detail(Kind::Peop, At(2016, 3, 5, 11, 59, 59), {});
  // Named 11:00 but written at 12:05, five minutes after now; the last write decides and not the
  // stamp in the name.
  const std::string future = FFolder.Detail(Kind::Book, At(2016, 3, 5, 11), {}, At(2016, 3, 5, 12, 5));
  // This file is one second old. Taking the times as plain numbers would give 120000 - 115959 =
  // 4041 and count it as settled.
  ReadKind(FState, Kind::Peop, now);
  ReadKind(FState, Kind::Book, now);
  EXPECT_TRUE(FFolder.Exists(lastSecond));
  EXPECT_TRUE(FFolder.Exists(future));
  EXPECT_EQ(FState.Detail(Kind::Peop).lastFile, u"");
  EXPECT_EQ(FState.Detail(Kind::Book).lastFile, u"");
}

TEST_F(ReadersTest, StartDataKeepsEachKeysValueByItsRule) {
  const double now = At(2016, 3, 5, 12);
  FFolder.Start(At(2016, 3, 5, 11), {{u"F", u"FRx"},
                                     {u"G", u"20160305100000"},
                                     {u"H", u"peop : 5"},
                                     {u"V", u" &Quit "},
                                     {u"AA", u"Click here"},
                                     {u"O", u"messages"},
                                     {u"GA", u"4"},
                                     {u"FB", u"-1"},
                                     {u"X", u"no"}});
  RunReaders(FState, now, {false, true});
  const StartData& s = FState.strt;
  // The rules seen here: F is cut to two characters, V loses its ampersand and outer spaces, AA
  // gains a full stop, and H yields the number after its colon as peopSignal.
  EXPECT_EQ(s.Value(u"F"), u"FR");
  EXPECT_EQ(s.Value(u"V"), u"Quit");
  EXPECT_EQ(s.Value(u"AA"), u"Click here.");
  EXPECT_EQ(s.Value(u"O"), u"messages");
  EXPECT_EQ(s.messageCount, 4);
  EXPECT_EQ(s.peopSignal, 5);
  EXPECT_EQ(FState.vgd_showref, At(2016, 3, 5, 10));
  EXPECT_EQ(s.monitorCount, 2);
  EXPECT_EQ(s.monitorIndex, 1);
  EXPECT_TRUE(FState.vgb_new);
}

TEST_F(ReadersTest, StartDataWithoutItsEndTakesEffectButIsReadAgain) {
  const double stamp = At(2016, 3, 5, 11);
  // The last argument drops the closing line, so the file looks half written.
  FFolder.Start(stamp, {{u"X", u"no"}}, 0, false);
  ReadKind(FState, Kind::Strt, At(2016, 3, 5, 12));
  EXPECT_EQ(FState.strt.Value(u"X"), u"no");
  EXPECT_FALSE(FState.vgb_new);
  // Same name and same write time as before, so taking the new value shows that an unfinished file
  // does not count as read.
  FFolder.Start(stamp, {{u"X", u"yes"}}, 0, false);
  ReadKind(FState, Kind::Strt, At(2016, 3, 5, 12, 0, 30));
  EXPECT_EQ(FState.strt.Value(u"X"), u"yes");
  EXPECT_FALSE(FState.vgb_new);
  EXPECT_EQ(FLog.Lines().size(), 1u);  // told once, however often it is read

  // A value that is no number ends the file's reading there.
  FFolder.Start(At(2016, 3, 5, 11, 30), {{u"X", u"no"}, {u"GA", u"four"}, {u"O", u"late"}});
  ReadKind(FState, Kind::Strt, At(2016, 3, 5, 12, 1));
  // X stands before the bad GA line and is kept; O stands after it and is not reached. X was yes
  // before, so no shows that the new file took effect.
  EXPECT_EQ(FState.strt.Value(u"X"), u"no");
  EXPECT_EQ(FState.strt.Value(u"O"), u"");
  EXPECT_FALSE(FState.vgb_new);
  EXPECT_EQ(FLog.CountNaming("\"GA.\" is not a number"), 1u);
}

// One row of a kind and the flag it should get at noon on 5 March; an empty flag means the row is
// not due.
struct MarkCase {
  const char* what;
  Kind kind;
  Fields row;
  const char16_t* flag;
};

TEST_F(ReadersTest, RowsAreFlaggedWhenTheirDatesArePast) {
  const double now = At(2016, 3, 5, 12);
  const double past = At(2016, 3, 5, 11);
  const double later = At(2016, 3, 6);
  const std::u16string p = reminder::Stamp(past), l = reminder::Stamp(later);
  auto lent = [](double due) {
    return Fields{u"B-1", u"Dune", u"lent", u"True", reminder::Stamp(due), u"Anna", u"book", u"7", u"caption"};
  };
  // For to-dos field 5 is the alert date and field 6 the info date, and a past alert wins over a
  // past info. A to-do with False in field 3 stays unflagged though both dates are past, while the
  // calendar row is flagged on False in field 4 and not on True. Lent items are flagged up to
  // seven days ahead: 12 March is, 13 March is not. A medicine still counts on its last day.
  const MarkCase cases[] = {
      {"to-do, alert and info past", Kind::Todo, Todo(u"x", past, past), kAlert},
      {"to-do, only info past", Kind::Todo, Todo(u"x", later, past), kAlertInfo},
      {"to-do, nothing past", Kind::Todo, Todo(u"x", later, later), u""},
      {"to-do not outstanding", Kind::Todo, {u"T", u"x", u"False", u"True", p, p, u"", u"1", u"c"}, u""},
      {"document", Kind::Docs, {u"D", u"x", u"type", u"True", l, p, u"", u"1", u"c"}, kAlertInfo},
      {"anniversary not alerted", Kind::Peop, {u"1", u"x", u"False", u"False", p, p, u"", u"K", u"c"}, u""},
      {"lent item due in 7 days", Kind::Book, lent(At(2016, 3, 12)), kAlertInfo},
      {"lent item due in 8 days", Kind::Book, lent(At(2016, 3, 13)), u""},
      {"calendar \"False\", field 6 past",
       Kind::Plan,
       {u"A", u"x", u"plan", u"False", l, p, u"", u"1", u"c"},
       kAlertInfo},
      {"calendar \"True\"", Kind::Plan, {u"A", u"x", u"plan", u"True", l, p, u"", u"1", u"c"}, u""},
      {"medicine ending today", Kind::Medc, Medicine(u"1", now, {u"0800", u"0000", u"0000", u"0000", u"0000"}),
       kAlertInfo},
      {"medicine ended yesterday", Kind::Medc,
       Medicine(u"1", At(2016, 3, 4), {u"0800", u"0000", u"0000", u"0000", u"0000"}), u""},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.what);
    TBackgroundState state;
    state.vgs_bgdir = FFolder.Path();
    FFolder.Detail(c.kind, At(2016, 3, 5, 10), {c.row});
    ReadKind(state, c.kind, now);
    ReadKind(state, c.kind, now + Seconds(30));  // a flag is counted once
    const DetailKind& detail = state.Detail(c.kind);
    ASSERT_EQ(detail.rowCount, 1);
    EXPECT_EQ(detail.rows[0][10], c.flag);
    EXPECT_EQ(state.vgb_new, std::u16string(c.flag) != u"");
    if (c.kind == Kind::Medc) {
      EXPECT_TRUE(state.vgb_medactive);
      EXPECT_EQ(state.vgi_medcount, std::u16string(c.flag) != u"" ? 1 : 0);
    } else {
      EXPECT_EQ(detail.flagged, std::u16string(c.flag) != u"" ? 1 : 0);
    }
    std::filesystem::remove(FFolder.PathOf(c.kind, At(2016, 3, 5, 10)));
  }

  // A complete file of no rows empties the kind.
  TBackgroundState state;
  state.vgs_bgdir = FFolder.Path();
  FFolder.Detail(Kind::Todo, At(2016, 3, 5, 10), {Todo(u"x", past, past)});
  ReadKind(state, Kind::Todo, now);
  ASSERT_EQ(state.Detail(Kind::Todo).flagged, 1);
  FFolder.Detail(Kind::Todo, At(2016, 3, 5, 11), {});
  ReadKind(state, Kind::Todo, now);
  EXPECT_EQ(state.Detail(Kind::Todo).rowCount, 0);
  EXPECT_TRUE(state.Detail(Kind::Todo).rows.empty());
  EXPECT_EQ(state.Detail(Kind::Todo).flagged, 0);
}

TEST_F(ReadersTest, ANewMedicationFileRestartsTheCheckAndTheSlotCounters) {
  const double now = At(2016, 3, 5, 12);
  FState.vgi_slotcount = {3, 3, 3, 3, 3};
  FFolder.Detail(Kind::Medc, At(2016, 3, 5, 10), {Medicine(u"1", now, {u"0800", u"0000", u"0000", u"0000", u"0000"})},
                 0, u"pills");
  ReadKind(FState, Kind::Medc, now);
  EXPECT_EQ(FState.vgi_slotcount, (std::array<int, 5>{0, 0, 0, 0, 0}));
  // Date-times are in days, so the difference is scaled to seconds: the last check is set to ten
  // minutes before now. The tolerance covers fractions of a day that a double cannot hold exactly.
  EXPECT_NEAR((now - FState.vgd_lastmedcheck) * 86400.0, 600.0, 0.01);
  EXPECT_EQ(FState.vgs_medword, u"pills");
}

// A row line with field fifteen's marker missing, and other damage.
std::string Lines(const std::vector<std::u16string>& lines) {
  return reminder::EncodeFile(lines);
}

TEST_F(ReadersTest, DamagedFilesAreRefusedWholeAndToldOnce) {
  const double now = At(2016, 3, 5, 12);
  const double past = At(2016, 3, 5, 9);
  const std::u16string stamp = reminder::Stamp(At(2016, 3, 5, 11));
  // Builds the file line by line instead of through DetailFileLines, so that the count after "E."
  // can contradict the rows. The medication kind has an extra "F." line before its rows.
  auto detail = [&](Kind kind, const std::vector<std::u16string>& rows, std::u16string count) {
    std::vector<std::u16string> lines = {u"A. Begin", u"B. dovra background", reminder::KindLine(kind), u"D. " + stamp,
                                         u"E. " + count};
    if (kind == Kind::Medc) lines.push_back(u"F. medications");
    lines.push_back(reminder::RowsStartLine(kind));
    lines.insert(lines.end(), rows.begin(), rows.end());
    lines.push_back(reminder::RowsEndLine());
    lines.push_back(u"Z. End");
    return Lines(lines);
  };
  const std::u16string row = reminder::EncodeRow(1, Todo(u"x", past, past));
  std::u16string noSix = row;
  // Five characters is the length of the marker itself, so the field's text stays and just its
  // marker is gone.
  noSix.erase(noSix.find(u"/*6*/"), 5);
  Fields badDate = Todo(u"x", past, past);
  badDate[4] = u"2016x";
  Fields badIntake = Medicine(u"1", now, {u"2575", u"0000", u"0000", u"0000", u"0000"});
  std::mt19937 random(7);
  std::string noise(4000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string cut = Lines({u"A. Begin", u"Z. End"});
  // UTF-16 takes two bytes a unit, so dropping one leaves an odd length.
  cut.pop_back();

  struct Case {
    const char* what;
    Kind kind;
    std::string bytes;  // empty with special set: not a regular file
    const char* reason;
    int special;  // 1 a folder, 2 a FIFO, 3 a link to /dev/zero, 4 20 MiB
  };
  const Case cases[] = {
      {"random bytes", Kind::Todo, noise, "refused", 0},
      {"UTF-16 cut", Kind::Todo, cut, "cut inside a character", 0},
      {"no byte-order mark", Kind::Todo, "A. Begin\r\nZ. End\r\n", "byte-order mark", 0},
      {"empty", Kind::Todo, "", "byte-order mark", 0},
      {"20 MiB", Kind::Todo, "", "larger than 1 MiB", 4},
      {"a folder", Kind::Todo, "", "not a regular file", 1},
      {"a FIFO", Kind::Todo, "", "not a regular file", 2},
      {"a link to /dev/zero", Kind::Todo, "", "not a regular file", 3},
      {"count \"abc\"", Kind::Todo, detail(Kind::Todo, {row}, u"abc"), "row count is not a number", 0},
      {"three rows under \"E. 2\"", Kind::Todo, detail(Kind::Todo, {row, row, row}, u"2"), "more rows", 0},
      {"one row under \"E. 2\"", Kind::Todo, detail(Kind::Todo, {row}, u"2"), "fewer rows", 0},
      {"a row without /*6*/", Kind::Todo, detail(Kind::Todo, {noSix}, u"1"), "lacks a field marker", 0},
      {"field 5 \"2016x\"", Kind::Todo, detail(Kind::Todo, {reminder::EncodeRow(1, badDate)}, u"1"), "field 5", 0},
      {"intake \"2575\"", Kind::Medc, detail(Kind::Medc, {reminder::EncodeRow(1, badIntake)}, u"1"), "intake time", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBackgroundState state;
    state.vgs_bgdir = FFolder.Path();
    FLog.Clear();
    const Fields good = c.kind == Kind::Medc ? Medicine(u"good", now, {u"0800", u"0000", u"0000", u"0000", u"0000"})
                                             : Todo(u"good", past, past);
    // Read first, so that a refusal has a row it could wrongly destroy; that row has to survive.
    const std::string goodFile = FFolder.Detail(c.kind, At(2016, 3, 5, 10), {good});
    ReadKind(state, c.kind, now);
    ASSERT_EQ(state.Detail(c.kind).rowCount, 1);

    // Regular damaged files come after the good one; the others before it,
    // where a listed file would be deleted as older.
    const double when = c.special >= 1 && c.special <= 3 ? At(2016, 3, 5, 9) : At(2016, 3, 5, 11);
    const std::string path = FFolder.PathOf(c.kind, when);
    switch (c.special) {
      case 0:
        FFolder.WriteBytes(path, c.bytes, when);
        break;
      case 1:
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        // The real creation time lies after the now of 2016, and a file from the future is passed
        // over; the set time makes sure it is the type that decides.
        SetWritten(path, when);
        break;
      case 2:
        // Opening a FIFO for reading waits for a writer by default, so a reader that just opened
        // it would hang here.
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        SetWritten(path, when);
        break;
      case 3:
        // No SetWritten here: it follows links and would try to change the times of /dev/zero
        // itself.
        ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
        break;
      case 4:
        FFolder.WriteBytes(path, "\xFF\xFE", when);
        // Extends the two bytes with zeros to 20 << 20 = 20971520 bytes. That changes the last
        // write, so it is set again after.
        ASSERT_EQ(::truncate(path.c_str(), 20 << 20), 0);
        SetWritten(path, when);
        break;
    }
    ReadKind(state, c.kind, now + Seconds(30));
    ReadKind(state, c.kind, now + Seconds(60));
    const DetailKind& kind = state.Detail(c.kind);
    ASSERT_EQ(kind.rowCount, 1);
    EXPECT_EQ(kind.rows[0][2], u"good");
    ASSERT_EQ(FLog.Lines().size(), 1u);
    EXPECT_NE(FLog.Lines()[0].find(Name(path)), std::string::npos) << FLog.Lines()[0];
    EXPECT_NE(FLog.Lines()[0].find(c.reason), std::string::npos) << FLog.Lines()[0];
    EXPECT_EQ(FLog.Lines()[0].rfind("dovra_bg: ", 0), 0u);
    // A refused file stays until a newer one comes; what is not a regular
    // file is never deleted, nor does it count as newer.
    EXPECT_TRUE(FFolder.Exists(path));
    // A refused regular file still counts as newer, so the good file is deleted and its row lives
    // on in the state alone.
    EXPECT_EQ(FFolder.Exists(goodFile), c.special >= 1 && c.special <= 3);
    // Removes the link and not its target, and the good file may already be gone without an error.
    // A leftover from 11:00 would come before the next good file of that kind, named 10:00.
    std::filesystem::remove(path);
    std::filesystem::remove(goodFile);
  }
}

}  // namespace
}  // namespace dovra::background

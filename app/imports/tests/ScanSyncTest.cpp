// The scan's rows on a copy of the built master: the disc and film records
// it compares, and the rows of a run, cut to their columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "MediaBuilders.h"
#include "app/imports/ScanRun.h"
#include "app/imports/ScanSync.h"
#include "app/modules/books/hv9100.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/TempFolder.h"

namespace dovra::testing {
namespace {

// Checks how a scan compares the files on disk with the recorded ones, and what it writes to
// hv_book_sync. The base fixture opens the copied master and adds three records of two modes, so
// that its tests can call the reading, extension and row-writing functions one at a time. The
// derived fixture replaces those records with ones that point into a temporary tree and calls
// RunScan as a whole, passing callbacks in place of a real player and a real stop request. The
// fixture is built anew for each test, so no test relies on rows left by another.
class ScanSyncTest : public ServicesFixture {
 protected:
  void SetUp() override {
    // The master comes first and dm second, because the tables of dm are read from the database
    // opened here; TearDown lets go of them in the reverse order.
    system = OpenMaster(folder);
    dm = std::make_unique<Tdm9100>(nullptr);
    dm->DoCreate();
    ExecuteSql(
        u"INSERT INTO hv_book_hist (hv_book_hist_disc, hv_book_hist_discfile, hv_book_hist_reference, "
        u"hv_book_hist_title) VALUES ('disc', '/home/ann/Music/A.mp3', 'D1', 'A')");
    ExecuteSql(
        u"INSERT INTO hv_book_hist (hv_book_hist_disc, hv_book_hist_discfile, hv_book_hist_reference, "
        u"hv_book_hist_title) VALUES ('film', '/home/ann/Music/B.mp3', 'F1', 'B')");
    // This disc record names no file, so its text has to be made up from the reference and the
    // title.
    ExecuteSql(
        u"INSERT INTO hv_book_hist (hv_book_hist_disc, hv_book_hist_discfile, hv_book_hist_reference, "
        u"hv_book_hist_title) VALUES ('disc', '', 'D2', 'No file')");
  }
  void TearDown() override {
    dm.reset();
    system.reset();
    ServicesFixture::TearDown();
  }
  // Members are destroyed in reverse order of declaration, so the folder outlives both objects
  // that work on the copy inside it.
  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
  std::unique_ptr<Tdm9100> dm;
};

TEST_F(ScanSyncTest, RecordsOfTheModeWithTheirKeys) {
  const std::vector<TScanRecord> disc = ScanRecords(*dm->tbhv_book_hist, u"disc", u"Ref.", u"Title", nullptr);
  ASSERT_EQ(disc.size(), 2u);
  EXPECT_EQ(disc[0].FileText, u"/home/ann/Music/A.mp3");
  // With an empty file name the text is built from the two captions passed in and the record's own
  // reference and title.
  EXPECT_EQ(disc[1].FileText, u"Ref.: D2/Title: No file");
  EXPECT_NE(disc[0].Key, disc[1].Key);
  const std::vector<TScanRecord> film = ScanRecords(*dm->tbhv_book_hist, u"film", u"Ref.", u"Title", nullptr);
  ASSERT_EQ(film.size(), 1u);
  EXPECT_EQ(film[0].FileText, u"/home/ann/Music/B.mp3");
  // The last argument is the stop question. Answering yes at once gives an empty list, even though
  // two disc records exist.
  EXPECT_TRUE(ScanRecords(*dm->tbhv_book_hist, u"disc", u"", u"", [] { return true; }).empty());
  // Both disc records are missing: one names a file that is not there, the
  // other none.
  EXPECT_EQ(MissingFiles(disc, nullptr).size(), 2u);
}

TEST_F(ScanSyncTest, FileTypesOfTheModeInOrder) {
  dve::TDVEQuery query(nullptr);
  query.SetDatabaseName("DBBrevane");
  const std::vector<std::string> disc = ScanExtensions(query, u"disc");
  EXPECT_EQ(disc, (std::vector<std::string>{"aac", "flac", "m4a", "mp3", "ogg", "wav", "wma"}));
  const std::vector<std::string> film = ScanExtensions(query, u"film");
  ASSERT_FALSE(film.empty());
  EXPECT_TRUE(std::is_sorted(film.begin(), film.end()));
  // A count of one shows that the list holds no duplicate, which the sort check alone would let
  // through.
  EXPECT_EQ(std::count(film.begin(), film.end(), "avi"), 1);
  // The whole text has to be taken as the mode's value. If it were read as SQL, OR 1=1 would match
  // rows of other modes and the list would not be empty.
  EXPECT_TRUE(ScanExtensions(query, u"x\" OR 1=1 --").empty());
}

TEST_F(ScanSyncTest, RowsOfARunCutToTheirColumnsAndCleared) {
  dve::TDVETable& sync = *dm->tbhv_book_sync;
  ClearScanSync(sync);
  AppendScanSync(sync, u"disc", {.Type = u"Info", .Text = u"Tuesday, January 5, 2016 - 10:00", .HistId = {}});
  AppendScanSync(sync, u"disc", {.Type = u"Info", .Text = u"/home/ann/Music/*.mp3 : 3", .HistId = {}});
  // Both texts are longer than their columns: the type has 300 characters and is cut to 100, the
  // text has 401 and is cut to 250, the slash plus 249 of the x.
  AppendScanSync(sync, u"disc",
                 {.Type = std::u16string(300, u'e'), .Text = u"/" + std::u16string(400, u'x'), .HistId = 8});
  const std::vector<std::u16string> rows = SelectRows(
      u"SELECT hv_book_sync_discfilm, hv_book_sync_type, hv_book_sync_histid, hv_book_sync_text FROM hv_book_sync");
  ASSERT_EQ(rows.size(), 3u);
  // The record id was not set, so its cell is empty between the two bars. The query has no ORDER
  // BY, so the indexes count on rows coming back as they were appended.
  EXPECT_EQ(rows[0], u"disc|Info||Tuesday, January 5, 2016 - 10:00");
  EXPECT_EQ(rows[1], u"disc|Info||/home/ann/Music/*.mp3 : 3");
  EXPECT_EQ(rows[2], u"disc|" + std::u16string(100, u'e') + u"|8|/" + std::u16string(249, u'x'));
  ClearScanSync(sync);
  EXPECT_TRUE(SelectRows(u"SELECT * FROM hv_book_sync").empty());
}

// A run over a temporary Music tree with the records of both modes.
class ScanRunTest : public ScanSyncTest {
 protected:
  void SetUp() override {
    ScanSyncTest::SetUp();
    using namespace mediatags::testing;
    music = tree / "Music";
    // Disc mode with "mp3" is expected to find A, B and Song: the extension matches in either
    // case, and the file under .hidden is left out.
    platform::testing::WriteTextFile(music + "/A.mp3", MpegFrames(300) + ID3v1Tag({.title = "Song A"}));
    platform::testing::WriteTextFile(music + "/B.mp3", MpegFrames(500));
    platform::testing::WriteTextFile(music + "/Song.MP3", MpegFrames(300));
    platform::testing::WriteTextFile(music + "/.hidden/c.mp3", MpegFrames(10));
    platform::testing::WriteTextFile(music + "/clip.mpg", TBytes(5000, '\x17'));
    platform::testing::WriteTextFile(music + "/bad.mpg", TBytes(5000, '\x18'));
    // The base fixture's disc records name no file that exists, so leaving them in would add error
    // rows to the report of a disc run.
    ExecuteSql(u"DELETE FROM hv_book_hist");
    // A is known to disc mode and B to film mode only, so each is new to the other mode. Gone.mp3
    // is never written to the tree and so counts as missing.
    for (const auto& [mode, file] : {std::pair{u"disc", music + "/A.mp3"}, std::pair{u"disc", music + "/Gone.mp3"},
                                     std::pair{u"film", music + "/B.mp3"}}) {
      ExecuteSql(u"INSERT INTO hv_book_hist (hv_book_hist_disc, hv_book_hist_discfile) VALUES ('" +
                 std::u16string(mode) + u"', '" + platform::Utf8ToUtf16(file) + u"')");
    }
  }
  TScanChoice Choice(const std::u16string& mode, std::vector<std::string> extensions) {
    return {.Mode = mode, .Drives = {}, .Folder = music, .Extensions = std::move(extensions), .Owner = u"Ann"};
  }
  // The date texts are fixed here and not taken from the clock, so that the tests can compare
  // whole rows.
  const TScanTexts texts{.Head = u"Tuesday, January 5, 2016 - 10:00",
                         .Info = u"Info",
                         .Error = u"Error",
                         .Reference = u"Ref.",
                         .Title = u"Title",
                         .Minute = u"min",
                         .Second = u"s",
                         .Today = u"05/01/2016"};
  platform::testing::TempFolder tree;
  std::string music;
};

TEST_F(ScanRunTest, FolderModeDiscRowsAndReport) {
  const TScanResult run = RunScan(Choice(u"disc", {"mp3", "wav"}), texts, {}, *dm->tbhv_book_hist, *dm->tbhv_book_sync);
  EXPECT_FALSE(run.Stopped);
  EXPECT_EQ(run.Found, 3);
  // B.mp3 has a record, but a film one, so a disc run still reports it as new.
  EXPECT_EQ(run.NewFiles, (std::vector<std::string>{music + "/B.mp3", music + "/Song.MP3"}));
  ASSERT_EQ(run.Rows.Count(), 2u);
  EXPECT_EQ(run.Rows.Cell(1, 1), u"B");
  EXPECT_EQ(run.Rows.Cell(1, 6), u"mp3");
  // Rows count from 1 in the order of NewFiles, so this is B.mp3: its 500 frames come to 13 s,
  // about 26 ms a frame.
  EXPECT_EQ(run.Rows.Cell(1, 9), u"0 min 13 s ");
  EXPECT_EQ(run.Rows.Cell(1, 19), u"05/01/2016");
  EXPECT_EQ(run.Rows.Cell(1, 22), u"False");
  EXPECT_EQ(run.Rows.Cell(2, 1), u"Song");
  EXPECT_EQ(run.Rows.Cell(2, 9), u"");
  const std::u16string folder = platform::Utf8ToUtf16(music);
  const std::vector<std::u16string> rows =
      SelectRows(u"SELECT hv_book_sync_type, hv_book_sync_text, hv_book_sync_histid FROM hv_book_sync");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], u"Info|Tuesday, January 5, 2016 - 10:00|");
  EXPECT_EQ(rows[1], u"Info|" + folder + u"/*.mp3 : 3|");
  EXPECT_EQ(rows[2], u"Info|" + folder + u"/*.wav : 0|");
  const std::vector<std::u16string> gone =
      SelectRows(u"SELECT hv_book_hist_id FROM hv_book_hist WHERE hv_book_hist_discfile LIKE '%Gone.mp3'");
  ASSERT_EQ(gone.size(), 1u);
  // The missing record follows the head and one count row per extension, and carries the record's
  // id so that it can be found again.
  EXPECT_EQ(rows[3], u"Error|" + folder + u"/Gone.mp3|" + gone[0]);
}

TEST_F(ScanRunTest, FilmsThroughThePlayerAndAFailureToldOnce) {
  std::vector<std::string> failed;
  const TScanSeams seams{.Stopped = nullptr,
                         .PlayerLength = [&](const std::string& path) -> std::optional<int64_t> {
                           // The length is in milliseconds: 125400 gives 125 whole seconds, shown
                           // below as 2 min 5 s.
                           if (path.ends_with("clip.mpg")) return 125400;
                           return std::nullopt;
                         },
                         .PlayerFailed = [&](const std::string& path) { failed.push_back(path); },
                         .Phase = nullptr,
                         .Searching = nullptr,
                         .Reading = nullptr,
                         .Read = nullptr};
  const TScanResult run =
      RunScan(Choice(u"film", {"mpg", "mp3"}), texts, seams, *dm->tbhv_book_hist, *dm->tbhv_book_sync);
  // B.mp3 is a film record's; A and Song are new in film mode.
  ASSERT_EQ(run.NewFiles,
            (std::vector<std::string>{music + "/bad.mpg", music + "/clip.mpg", music + "/A.mp3", music + "/Song.MP3"}));
  EXPECT_EQ(run.Rows.Cell(1, 9), u"");
  EXPECT_EQ(run.Rows.Cell(2, 9), u"2 min 5 s ");
  EXPECT_EQ(run.Rows.Cell(2, 1), u"clip");
  // The player callback has no length for the mp3 files either, so a list with bad.mpg alone shows
  // that they raise no failure.
  EXPECT_EQ(failed, std::vector<std::string>{music + "/bad.mpg"});
}

TEST_F(ScanRunTest, AStoppedRunLeavesNothing) {
  int asked = 0;
  // The first three questions are answered no and the fourth yes, so the run is stopped after it
  // has begun.
  const TScanSeams seams{.Stopped = [&] { return ++asked > 3; },
                         .PlayerLength = nullptr,
                         .PlayerFailed = nullptr,
                         .Phase = nullptr,
                         .Searching = nullptr,
                         .Reading = nullptr,
                         .Read = nullptr};
  const TScanResult run = RunScan(Choice(u"disc", {"mp3"}), texts, seams, *dm->tbhv_book_hist, *dm->tbhv_book_sync);
  EXPECT_TRUE(run.Stopped);
  EXPECT_TRUE(run.NewFiles.empty());
  EXPECT_EQ(run.Rows.Count(), 0u);
  EXPECT_TRUE(SelectRows(u"SELECT * FROM hv_book_sync").empty());
  // The folder "-" finds nothing and says so.
  TScanChoice none = Choice(u"disc", {"mp3"});
  none.Folder = "-";
  const TScanResult empty = RunScan(none, texts, {}, *dm->tbhv_book_hist, *dm->tbhv_book_sync);
  EXPECT_EQ(empty.Found, 0);
  // Index 0 is the head row, so index 1 is the count row of the single extension.
  EXPECT_EQ(SelectRows(u"SELECT hv_book_sync_text FROM hv_book_sync WHERE hv_book_sync_type = 'Info'")[1],
            u"-/*.mp3 : 0");
}

}  // namespace
}  // namespace dovra::testing

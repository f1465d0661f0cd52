// The scan's rows on a copy of the built master: the disc and film records
// it compares, and the rows of a run, cut to their columns.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/imports/ScanSync.h"
#include "app/modules/books/hv9100.h"
#include "app/system/tests/SystemTesting.h"

namespace dovra::testing {
namespace {

class ScanSyncTest : public ServicesFixture {
 protected:
  void SetUp() override {
    system = OpenMaster(folder);
    dm = std::make_unique<Tdm9100>(nullptr);
    dm->DoCreate();
    ExecuteSql(
        u"INSERT INTO hv_book_hist (hv_book_hist_disc, hv_book_hist_discfile, hv_book_hist_reference, "
        u"hv_book_hist_title) VALUES ('disc', '/home/ann/Music/A.mp3', 'D1', 'A')");
    ExecuteSql(
        u"INSERT INTO hv_book_hist (hv_book_hist_disc, hv_book_hist_discfile, hv_book_hist_reference, "
        u"hv_book_hist_title) VALUES ('film', '/home/ann/Music/B.mp3', 'F1', 'B')");
    ExecuteSql(
        u"INSERT INTO hv_book_hist (hv_book_hist_disc, hv_book_hist_discfile, hv_book_hist_reference, "
        u"hv_book_hist_title) VALUES ('disc', '', 'D2', 'No file')");
  }
  void TearDown() override {
    dm.reset();
    system.reset();
    ServicesFixture::TearDown();
  }
  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
  std::unique_ptr<Tdm9100> dm;
};

TEST_F(ScanSyncTest, RecordsOfTheModeWithTheirKeys) {
  const std::vector<TScanRecord> disc = ScanRecords(*dm->tbhv_book_hist, u"disc", u"Ref.", u"Title", nullptr);
  ASSERT_EQ(disc.size(), 2u);
  EXPECT_EQ(disc[0].FileText, u"/home/ann/Music/A.mp3");
  EXPECT_EQ(disc[1].FileText, u"Ref.: D2/Title: No file");
  EXPECT_NE(disc[0].Key, disc[1].Key);
  const std::vector<TScanRecord> film = ScanRecords(*dm->tbhv_book_hist, u"film", u"Ref.", u"Title", nullptr);
  ASSERT_EQ(film.size(), 1u);
  EXPECT_EQ(film[0].FileText, u"/home/ann/Music/B.mp3");
  EXPECT_TRUE(ScanRecords(*dm->tbhv_book_hist, u"disc", u"", u"", [] { return true; }).empty());
  // Both disc records are missing: one names a file that is not there, the
  // other none.
  EXPECT_EQ(MissingFiles(disc, nullptr).size(), 2u);
}

TEST_F(ScanSyncTest, RowsOfARunCutToTheirColumnsAndCleared) {
  dve::TDVETable& sync = *dm->tbhv_book_sync;
  ClearScanSync(sync);
  AppendScanSync(sync, u"disc", {.Type = u"Info", .Text = u"Tuesday, January 5, 2016 - 10:00", .HistId = {}});
  AppendScanSync(sync, u"disc", {.Type = u"Info", .Text = u"/home/ann/Music/*.mp3 : 3", .HistId = {}});
  AppendScanSync(sync, u"disc",
                 {.Type = std::u16string(300, u'e'), .Text = u"/" + std::u16string(400, u'x'), .HistId = 8});
  const std::vector<std::u16string> rows = SelectRows(
      u"SELECT hv_book_sync_discfilm, hv_book_sync_type, hv_book_sync_histid, hv_book_sync_text FROM hv_book_sync");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], u"disc|Info||Tuesday, January 5, 2016 - 10:00");
  EXPECT_EQ(rows[1], u"disc|Info||/home/ann/Music/*.mp3 : 3");
  EXPECT_EQ(rows[2], u"disc|" + std::u16string(100, u'e') + u"|8|/" + std::u16string(249, u'x'));
  ClearScanSync(sync);
  EXPECT_TRUE(SelectRows(u"SELECT * FROM hv_book_sync").empty());
}

}  // namespace
}  // namespace dovra::testing

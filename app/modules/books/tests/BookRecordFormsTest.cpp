// The view form fm1190, the delete form fm1150 and the lending form
// fm1180 on the fixture's records: what the view shows and enables, its
// navigation and commands, the delete's order and its reports, and the
// lending's borrowers, dates and return. Each form's screens are saved.
#include <gmock/gmock.h>

#include "app/modules/books/BookFormLinks.h"
#include "app/modules/books/hv1120.h"
#include "app/modules/books/hv1150.h"
#include "app/modules/books/hv1180.h"
#include "app/modules/books/hv1190.h"
#include "app/modules/books/tests/BookRecordsTesting.h"
#include "engine/components/DVEQuery.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Files.h"
#include "platform/os/Processes.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
// After the process calls: Qt's keywords would rename their parameters.
#include <QImage>

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
using platform::EncodeDate;
constexpr const char* kTest = "BookRecordFormsTest";

// The three forms are built after the base fixture has opened the data module and the texts, and
// live as long as the test. Their calls to the player end in told, so a test can check both that a
// call came and that none did.
struct BookRecordForms : BookFormsFixture {
  BookRecordForms() {
    view = std::make_unique<Tfm1190>(nullptr);
    del = std::make_unique<Tfm1150>(nullptr);
    lend = std::make_unique<Tfm1180>(nullptr);
    // Joins the record's id and the action with a space, so a delete of record 4 is kept as "4
    // DELETE".
    BookFormLinks().CheckIfDiscPlaying = [this](int32_t id, const std::u16string& action) {
      told.push_back(platform::IntToStr(id) + u" " + action);
    };
  }
  ~BookRecordForms() override {
    // The link above holds this fixture, and one test adds a link to a local vector, so all links
    // are emptied before the fixture goes. The forms follow in the reverse order of their making,
    // while the base's data module is still open.
    BookFormLinks() = {};
    lend.reset();
    del.reset();
    view.reset();
  }
  std::unique_ptr<Tfm1190> view;
  std::unique_ptr<Tfm1150> del;
  std::unique_ptr<Tfm1180> lend;
  std::vector<std::u16string> told;
};

TEST_F(BookRecordForms, TheViewShowsALentRecordWithItsAmpersandsDoubled) {
  // Written straight to the table, because the fixture's record has no ampersand. In a caption a
  // single ampersand marks the access key, so the view has to double it for one to be seen.
  Exec(u"update hv_book_hist set hv_book_hist_title = 'Quiet & Rivers' where hv_book_hist_id = " +
       platform::IntToStr(QuietRivers));
  Select(QuietRivers);
  // The handler is set before ShowModal, which returns only when the form has closed. That is why
  // it ends with the click on bt_close.
  seams.driver.OnModal(u"fm1190", [&](vcl::TForm&) {
    EXPECT_EQ(view->pn_title->Caption(), u"Quiet && Rivers");
    EXPECT_EQ(view->pn_lendyesno->Caption(), u"Yes");
    EXPECT_EQ(view->LendPicture, u"im_lend_info");
    // Compares the picture on the tile itself, where the line above checks only the name held in
    // LendPicture.
    EXPECT_TRUE(view->bts_book_lend->Picture().Image() ==
                pack::TPictureStore::Instance().Picture(u"im_lend_info").Image());
    EXPECT_GT(view->imt_show->Picture().Width(), 0);
    EXPECT_GT(view->im_like->Picture().Width(), 0);
    EXPECT_FALSE(view->bt_view->Enabled());
    EXPECT_EQ(view->ClientHeight(), 415);
    for (pack::TMetroTile* t : {view->bts_book_new, view->bts_book_copy, view->bts_book_mod, view->bts_book_del})
      EXPECT_TRUE(t->Enabled());
    EXPECT_FALSE(view->bts_book_report->Enabled());
    EXPECT_EQ(view->Face, u"im_emoi_neutral32");
    // The code in the title line starts with the initial of the author, here O for Ortiz, Ana.
    EXPECT_THAT(Utf8(view->lb_hvco_info->Caption()), ::testing::EndsWith(" O-00000001)"));
    Testing::Grab(*view, u"book", kTest);
    Testing::Click(*view, u"bt_close");
  });
  view->ShowModal();
  // From the search: no new, copy, modify or delete; lend still on.
  window->vgb_view_only = true;
  Select(BlueHarbour);
  seams.driver.OnModal(u"fm1190", [&](vcl::TForm&) {
    for (pack::TMetroTile* t : {view->bts_book_new, view->bts_book_copy, view->bts_book_mod, view->bts_book_del})
      EXPECT_FALSE(t->Enabled());
    EXPECT_TRUE(view->bts_book_lend->Enabled());
    // Blue Harbour is not lent, so the tile has the plain im_lend, where the lent record above had
    // im_lend_info.
    EXPECT_TRUE(view->bts_book_lend->Picture().Image() == pack::TPictureStore::Instance().Picture(u"im_lend").Image());
    // The width with a cover to show. The same record comes up 620 wide once its cover file is
    // gone, as a later test checks.
    EXPECT_EQ(view->ClientWidth(), 815);
    Testing::Grab(*view, u"search", kTest);
    Testing::Click(*view, u"bt_close");
  });
  view->ShowModal();
}

// Walks the three book records in the order of their ids and then opens the view on an empty list.
// The buttons' states must follow the row on which the list stands.
TEST_F(BookRecordForms, TheStepsFollowWhereTheListStands) {
  // The panel's list as the books panel makes it: its current row is the
  // record shown.
  dve::TDVEQuery* list = dm->quhv_book_data_recs;
  list->Close();
  list->SetDatabaseName("DBBrevane");
  list->SetSQLText(
      u"select hv_book_hist_id as ID from hv_book_hist where hv_book_hist_disc = 'book' order by hv_book_hist_id");
  list->Open();
  // Takes the place of the fixture's function, so Select has no effect in this test. Moving the
  // list's row now changes the record that the view reads, and an empty list gives no id at all.
  window->ListRecordId = [list](const std::u16string&) -> std::optional<int32_t> {
    if (list->IsEmpty()) return std::nullopt;
    return list->FieldByName(u"ID")->AsInteger();
  };
  // The four states from left to right: first, previous, next, last.
  const auto enabled = [this] {
    return std::vector<bool>{view->bt_nav_leftmax->Enabled(), view->bt_nav_leftone->Enabled(),
                             view->bt_nav_rightone->Enabled(), view->bt_nav_rightmax->Enabled()};
  };
  seams.driver.OnModal(u"fm1190", [&](vcl::TForm&) {
    EXPECT_EQ(view->pn_title->Caption(), u"Blue Harbour");
    // Night Train is a disc and falls outside the query, which leaves Blue Harbour, Quiet Rivers
    // and Rain Notes. On the first of the three both left steps are off, on the second all four
    // are on.
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true}));
    Testing::Click(*view, u"bt_nav_rightone");
    EXPECT_EQ(view->pn_title->Caption(), u"Quiet Rivers");
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true}));
    // The last record is also the next one here, so the title alone would not tell the two steps
    // apart. The states below show that the end was reached.
    Testing::Click(*view, u"bt_nav_rightmax");
    EXPECT_EQ(view->pn_title->Caption(), u"Rain Notes");
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false, false}));
    Testing::Click(*view, u"bt_close");
  });
  list->First();
  view->ShowModal();
  Exec(u"delete from hv_book_hist");
  // Opened anew so that the list reads the table after the delete and stands empty.
  list->Close();
  list->Open();
  seams.driver.OnModal(u"fm1190", [&](vcl::TForm&) {
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(view->pn_title->Caption(), u"");
    Testing::Click(*view, u"bt_close");
  });
  view->ShowModal();
}

TEST_F(BookRecordForms, ThePreviewOpensOnTheDesktopWithItsValuesEncoded) {
  Exec(
      u"update hv_book_hist set hv_book_hist_google_ref = 'x&y z', hv_book_hist_isbn = '0306406152' where "
      u"hv_book_hist_id = " +
      platform::IntToStr(BlueHarbour));
  Select(BlueHarbour);
  // While the scope object lives, a process start is recorded in spawns and nothing is run, so no
  // browser opens during the test.
  platform::RecordingProcesses fake;
  platform::ScopedProcesses use(fake);
  window->vgb_internet = false;
  seams.driver.OnModal(u"fm1190", [&](vcl::TForm&) {
    ASSERT_TRUE(view->bt_google_show->Visible());
    Testing::Click(*view, u"bt_google_show");
    Testing::Click(*view, u"bt_close");
  });
  view->ShowModal();
  ASSERT_EQ(fake.spawns.size(), 1u);
  // The last argument holds the address. In 'x&y z' the ampersand becomes %26 and the space %20; a
  // bare ampersand would end the id and begin another parameter.
  EXPECT_THAT(fake.spawns[0].back(), ::testing::HasSubstr("books?id=x%26y%20z&dq=isbn:0306406152&hl="));
}

// A film's question and report have numbers of their own, 115071 and 115072, where a book's are
// 115001 and 115002.
TEST_F(BookRecordForms, AFilmsDeleteReportReadsItsOwnFirstText) {
  const int32_t film = AddRecord(u"film", u"Holiday", u"Reyes, Luz");
  window->vgs_bookmode = u"film";
  Select(film);
  // Two boxes come up, so two answers wait in that order: yes to the question, then OK to the
  // report.
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1150", [&](vcl::TForm&) { Testing::Click(*del, u"bt_delete"); });
  del->ShowModal();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M115071] "));
  // The whole report is put together here: the film's first text, the record's code with R for
  // Reyes, and the closing text 115002, which is not one of the film's numbers.
  EXPECT_EQ(boxes[1], u"[M115072] " + window->TextByKey(u"lb_msg1", 1150, 115072) + u" R-00000001 " +
                          window->TextByKey(u"lb_msg2", 1150, 115002) + u".");
  // A film's delete sends nothing to the player, unlike a disc's.
  EXPECT_TRUE(told.empty());
}

TEST_F(BookRecordForms, TheReadTileOpensTheEbookAndACommandLeavesTheView) {
  const std::string file = folder.File("Rain & Notes.epub");
  // Two bytes are enough, since the reader is replaced by the recorder below and the content is
  // not parsed here. The name has an ampersand and spaces to show that the path arrives unchanged.
  ASSERT_TRUE(platform::WriteFileAtomically(file, "PK", 0600));
  Exec(u"update hv_book_hist set hv_book_hist_discfile = '" + platform::Utf8ToUtf16(file) +
       u"' where hv_book_hist_id = " + platform::IntToStr(RainNotes));
  std::vector<std::u16string> opened;
  BookFormLinks().Epub_Reading_Epub_File = [&](const std::u16string& path, const std::u16string& title) {
    opened.push_back(path + u"|" + title);
  };
  // Asks the view to open the e-book by itself when it is activated. The flag has to be down again
  // by the time the view is shown modally, or the book would open twice.
  BookFormLinks().vgb_view_autoread = true;
  Select(RainNotes);
  Tfm1120 modify(nullptr);
  seams.driver.OnModal(u"fm1190", [&](vcl::TForm&) {
    // An e-book's view is 40 pixels taller than the 415 of the printed book in the first test, and
    // its lend tile is off.
    EXPECT_EQ(view->ClientHeight(), 455);
    EXPECT_FALSE(view->bts_book_lend->Enabled());
    EXPECT_TRUE(view->bt_view->Visible());
    EXPECT_FALSE(BookFormLinks().vgb_view_autoread);
    // F2 stands for the modify command: the view hides and fm1120 comes up with the same record,
    // which the next handler checks.
    uint16_t key = kBookKeyF2;
    view->FormKeyDown(view.get(), key, {});
  });
  seams.driver.OnModal(u"fm1120", [&](vcl::TForm&) {
    EXPECT_FALSE(view->Visible());
    EXPECT_EQ(modify.ed_title->Text(), u"Rain Notes");
    Testing::Click(modify, u"bt_close");
  });
  view->Show();
  // The activation is called by hand so that the automatic reading happens at a known point. The
  // view is then hidden, because in the VCL a form that is already visible cannot be shown
  // modally.
  view->AdvMetroFormActivate(nullptr);
  view->Hide();
  view->ShowModal();
  // Exactly one entry, although the view was shown twice.
  EXPECT_EQ(opened, (std::vector<std::u16string>{platform::Utf8ToUtf16(file) + u"|Rain Notes"}));
  EXPECT_FALSE(view->Visible());
}

TEST_F(BookRecordForms, AMissingCoverIsToldAndPutRight) {
  // Only the picture is removed. The record still says that it has one, and this mismatch is what
  // the view has to find.
  window->cfs_file_delete(RecordPicturePath(window->vgs_dir_images, u"book", u"L-00000001"));
  Select(BlueHarbour);
  // Queued before the view opens, because the report comes up without any click from the test.
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1190", [&](vcl::TForm&) {
    EXPECT_EQ(view->ClientWidth(), 620);
    Testing::Click(*view, u"bt_close");
  });
  view->ShowModal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M119090] "));
  // Showing the view has also corrected the stored record.
  EXPECT_FALSE(ReadBookRecord(BlueHarbour)->ImageYn);
}

TEST_F(BookRecordForms, ADeleteAnsweredNoKeepsAllAndYesTakesRowThenCover) {
  // Worked out while the record exists, as the path is needed again after its row is gone.
  const std::u16string cover = RecordPicturePath(window->vgs_dir_images, u"book", u"L-00000001");
  Select(BlueHarbour);
  Answer(u"bt_no");
  seams.driver.OnModal(u"fm1150", [&](vcl::TForm&) {
    EXPECT_EQ(del->pn_title->Caption(), u"Blue Harbour");
    Testing::Click(*del, u"bt_delete");
    // After a no the form stays open with the record in it, so the test closes it itself. After
    // the yes below no such click is needed.
    EXPECT_TRUE(del->Visible());
    Testing::Click(*del, u"bt_close");
  });
  del->ShowModal();
  EXPECT_TRUE(ReadBookRecord(BlueHarbour));
  EXPECT_TRUE(window->cfs_file_exist(cover));
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1150", [&](vcl::TForm&) { Testing::Click(*del, u"bt_delete"); });
  del->ShowModal();
  EXPECT_FALSE(ReadBookRecord(BlueHarbour));
  EXPECT_FALSE(window->cfs_file_exist(cover));
  // Three boxes over both rounds: the question answered no, the question answered yes, and the
  // report.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_THAT(Utf8(boxes[1]), ::testing::StartsWith("[M115001] "));
  EXPECT_THAT(Utf8(boxes[2]), ::testing::StartsWith("[M115002] "));
  EXPECT_THAT(Utf8(boxes[2]), ::testing::HasSubstr(" L-00000001 "));
  EXPECT_TRUE(told.empty());
  // A disc: the player is told; with confirmations off no report.
  window->vgs_bookmode = u"disc";
  // With confirmations off neither the question nor the report appears, so no answer is queued for
  // this delete.
  window->vgb_validate_clicks = false;
  Select(NightTrain);
  boxes.clear();
  seams.driver.OnModal(u"fm1150", [&](vcl::TForm&) {
    EXPECT_EQ(del->ClientHeight(), 455);
    Testing::Grab(*del, u"disc", kTest);
    Testing::Click(*del, u"bt_delete");
  });
  del->ShowModal();
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(ReadBookRecord(NightTrain));
  EXPECT_EQ(told, (std::vector<std::u16string>{platform::IntToStr(NightTrain) + u" DELETE"}));
}

TEST_F(BookRecordForms, LendingWithDefaultDatesAndAReturn) {
  Select(BlueHarbour);
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1180", [&](vcl::TForm&) {
    // Index 0 means lent and 1 not lent. The same values are stored in MyLend, which is why a lent
    // record reads 0 further down.
    EXPECT_EQ(lend->cx_lendyesno->ItemIndex(), 1);
    EXPECT_FALSE(lend->cx_lendtowhom->Visible());
    EXPECT_FALSE(lend->Changed());
    lend->cx_lendyesno->SetItemIndex(0);
    lend->ed_titleChange(nullptr);
    EXPECT_TRUE(lend->cx_lendtowhom->Visible());
    // The return date offered is one month after the clock's day: 5 January gives 5 February 2016.
    EXPECT_EQ(lend->dt2.Date(), EncodeDate(2016, 2, 5));
    // The spaces around the name are there to be cut: the record must hold "Cleo".
    lend->cx_lendtowhom->SetText(u" Cleo ");
    // Corrections as typed.
    lend->dt2.YearEdit->SetText(u"2150");
    EXPECT_EQ(lend->dt2.YearEdit->Text(), u"2099");
    // The year goes back before the day is typed. February 2016 has 29 days but February 2099 only
    // 28, so the day's limit depends on this order.
    lend->dt2.YearEdit->SetText(u"2016");
    lend->dt2.DayEdit->SetText(u"45");
    EXPECT_EQ(lend->dt2.DayEdit->Text(), u"29");  // February 2016
    Testing::Grab(*lend, u"lent", kTest);
    Testing::Click(*lend, u"bt_save");
  });
  lend->ShowModal();
  const std::optional<TBookRecord> r = ReadBookRecord(BlueHarbour);
  EXPECT_EQ(r->MyLend, 0);
  EXPECT_EQ(r->MyLendWhom, u"Cleo");
  EXPECT_EQ(r->MyLendFrom, EncodeDate(2016, 1, 5));
  EXPECT_EQ(r->MyLendTo, EncodeDate(2016, 2, 29));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[1]), ::testing::StartsWith("[M118003] "));
  // The return keeps Ben's row, empties the name, dates today twice.
  Select(QuietRivers);
  // The boxes of the first lending would otherwise be counted with those of the return.
  boxes.clear();
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1180", [&](vcl::TForm&) {
    EXPECT_EQ(lend->cx_lendtowhom->Text(), u"Ben");
    lend->cx_lendyesno->SetItemIndex(1);
    lend->ed_titleChange(nullptr);
    Testing::Grab(*lend, u"return", kTest);
    Testing::Click(*lend, u"bt_save");
  });
  lend->ShowModal();
  const std::optional<TBookRecord> q = ReadBookRecord(QuietRivers);
  EXPECT_EQ(q->MyLend, 1);
  EXPECT_EQ(q->MyLendWhom, u"");
  // The borrower stays readable in MyLendDesc after MyLendWhom has been emptied.
  EXPECT_EQ(q->MyLendDesc, u"Ben");
  EXPECT_EQ(q->MyLendFrom, EncodeDate(2016, 1, 5));
  EXPECT_EQ(q->MyLendTo, EncodeDate(2016, 1, 5));
  EXPECT_TRUE(told.empty());
}

TEST_F(BookRecordForms, EqualLendDatesAreRefusedAndAChangeAsksOnClose) {
  Select(QuietRivers);
  Answer(u"bt_ok");   // the refusal
  Answer(u"bt_yes");  // the close query
  seams.driver.OnModal(u"fm1180", [&](vcl::TForm&) {
    lend->dt2.Show(EncodeDate(2016, 1, 5));
    lend->dt1.Show(EncodeDate(2016, 1, 5));
    Testing::Click(*lend, u"bt_save");
    EXPECT_TRUE(lend->Visible());
    // The refusal keeps the form open and moves the return date from 5 January back to 5 February,
    // so the two dates differ again.
    EXPECT_EQ(lend->dt2.Date(), EncodeDate(2016, 2, 5));
    lend->cx_lendtowhom->SetText(u"Dan");
    lend->ed_titleChange(nullptr);
    Testing::Click(*lend, u"bt_close");
  });
  lend->ShowModal();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M118006] "));
  EXPECT_THAT(Utf8(boxes[1]), ::testing::StartsWith("[M118004] "));
  // The yes to the close query dropped the change: Dan was never stored.
  EXPECT_EQ(ReadBookRecord(QuietRivers)->MyLendWhom, u"Ben");
  // Lending a disc tells the player.
  window->vgs_bookmode = u"disc";
  window->vgb_validate_clicks = false;
  Select(NightTrain);
  seams.driver.OnModal(u"fm1180", [&](vcl::TForm&) {
    lend->cx_lendyesno->SetItemIndex(0);
    lend->ed_titleChange(nullptr);
    Testing::Click(*lend, u"bt_save");
  });
  lend->ShowModal();
  // Only the disc's lending is told to the player; the book's lending and return in the test
  // before left told empty.
  EXPECT_EQ(told, (std::vector<std::u16string>{platform::IntToStr(NightTrain) + u" LEND-YES"}));
}

}  // namespace
}  // namespace dovra::testing

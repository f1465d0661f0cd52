// The new-record form fm1110 and the modify form fm1120 on the fixture's
// records: the empty form and its close query, a copy, the author's
// country, the ISBN field's colours, a save, covers, media files and the
// e-book layout, the modify form's lend state and a cover the container
// lacks. Each form's screens are saved.
#include <gmock/gmock.h>

#include <fstream>

#include "app/modules/books/BookFormLinks.h"
#include "app/modules/books/hv1110.h"
#include "app/modules/books/hv1120.h"
#include "app/modules/books/tests/BookRecordsTesting.h"
#include "app/shell/hv5000.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
// Drives the two record forms while they run modally and checks what they show, store and report.
// A test first sets the mode, the action or the selected record and queues the answers for message
// boxes and file dialogs, then registers a handler under the form's name and last calls ShowModal,
// which returns once the handler has closed the form. Checks inside the handler see the open form;
// those after it read the boxes shown, the stored records and the calls that reached the form
// links. What is queued after ShowModal comes too late for that opening.
constexpr const char* kTest = "BookEntryFormsTest";

struct BookEntryForms : BookFormsFixture {
  BookEntryForms() {
    // The forms get no owner, so the unique_ptrs alone free them. One form object serves all
    // openings within a test, which also shows whether anything of an earlier opening is left in
    // the next.
    entry = std::make_unique<Tfm1110>(nullptr);
    modify = std::make_unique<Tfm1120>(nullptr);
  }
  ~BookEntryForms() override {
    // The links are global and may hold lambdas that refer to locals of the finished test body, so
    // they are emptied before the forms are destroyed. The base fixture goes after this body, so
    // its window outlives both forms.
    BookFormLinks() = {};
    modify.reset();
    entry.reset();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder.File(name);
    // Binary mode keeps the bytes unchanged on platforms that translate line ends. The stream is a
    // temporary, closed at the end of this statement, so the file is complete when its path is
    // returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A form's title: the module's name, " - " and the command's.
  std::u16string Title(const char16_t* module, const char16_t* command) {
    return window->TextByKey(module, 1000, 0) + u" - " + window->TextByKey(command, 1000, 0);
  }
  std::unique_ptr<Tfm1110> entry;
  std::unique_ptr<Tfm1120> modify;
};

TEST_F(BookEntryForms, ANewBookAsksOnlyAfterAChange) {
  window->vgs_action = u"booknew";
  // Answers are used in the order they are queued: No goes to the direct FormCloseQuery call, Yes
  // to the click on bt_close.
  Answer(u"bt_no");
  Answer(u"bt_yes");
  seams.driver.OnModal(u"fm1110", [&](vcl::TForm&) {
    // The plain layout is 620 by 415. In the tests below a cover widens the form to 815 and the
    // file row raises it to 455, so the size tells which parts are showing.
    EXPECT_EQ(entry->ClientHeight(), 415);
    EXPECT_EQ(entry->ClientWidth(), 620);
    EXPECT_EQ(entry->lb_hvco_progname->Caption(), Title(u"lb_view_book", u"mm_book_deta_new"));
    EXPECT_EQ(entry->lb_hvco_info->Caption(), window->TextByKey(u"pn_book_recnew", 1110, 10));
    EXPECT_TRUE(entry->ed_ISBN->Focused());
    // Filling and focusing the empty form must not count as a change, or closing an untouched form
    // would ask.
    EXPECT_FALSE(entry->Changed());
    EXPECT_FALSE(entry->bt_isbn_lookup->Enabled());
    EXPECT_TRUE(entry->cx_electronic->Visible());
    EXPECT_FALSE(entry->pn_discfilex->Visible());
    Testing::Grab(*entry, u"book-new", kTest);
    // One digit is no complete ISBN, so the field turns red, yet the edit already counts as a
    // change.
    entry->ed_ISBN->SetText(u"5");
    EXPECT_TRUE(entry->Changed());
    EXPECT_EQ(entry->ed_ISBN->Color(), kIsbnRed);
    // A valid ISBN-10: weighted 10 down to 1, its digits give 27 + 42 + 24 + 24 + 3 + 10 + 2 =
    // 132, which is 12 times 11.
    entry->ed_ISBN->SetText(u"0306406152");
    EXPECT_EQ(entry->ed_ISBN->Color(), kIsbnGreen);
    EXPECT_TRUE(entry->bt_google_show->Enabled());
    EXPECT_TRUE(entry->bt_isbn_lookup->Enabled());
    // A lone dash stands for no number and is shown white, not red.
    entry->ed_ISBN->SetText(u"-");
    EXPECT_EQ(entry->ed_ISBN->Color(), kIsbnWhite);
    // Starts as true so that the false checked below can only come from the handler.
    bool canClose = true;
    entry->FormCloseQuery(entry.get(), canClose);
    EXPECT_FALSE(canClose) << "No keeps it open";
    EXPECT_EQ(entry->ActiveControl(), entry->ed_ISBN);
    Testing::Click(*entry, u"bt_close");  // Yes: closes
  });
  entry->ShowModal();
  // One box for each of the two attempts to close.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M111004] "));
  EXPECT_FALSE(entry->Visible());
  // Opened and closed at once: no question.
  boxes.clear();
  // No answer is queued here. The form was changed in its last opening, so this also shows that
  // the change mark is reset when it opens again.
  seams.driver.OnModal(u"fm1110", [&](vcl::TForm&) { Testing::Click(*entry, u"bt_close"); });
  entry->ShowModal();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(BookEntryForms, ANewDiscDefaultsToReadByItsOwnSetting) {
  // The two settings are given opposite values, so a form that read the other mode's column would
  // show the wrong entry.
  Exec(u"update hv_syst_master set hv_syst_master_book_readyn = false, hv_syst_master_disc_readyn = true");
  // The settings table is already open and is refreshed to show what the statement wrote.
  system->tbhv_syst_master->Refresh();
  window->vgs_bookmode = u"disc";
  window->vgs_action = u"booknew";
  seams.driver.OnModal(u"fm1110", [&](vcl::TForm&) {
    EXPECT_EQ(entry->ClientHeight(), 455);
    // Entry 0 is yes and entry 1 is no: the disc setting is true here, the book setting checked
    // further down is false.
    EXPECT_EQ(entry->cx_readyesno->ItemIndex(), 0);
    EXPECT_FALSE(entry->cx_electronic->Visible());
    EXPECT_FALSE(entry->cx_issn->Visible());
    EXPECT_TRUE(entry->pn_discfilex->Visible());
    EXPECT_FALSE(entry->bt_isbn_lookup->Visible());
    // A new book starts in the ISBN field, a new disc in the title.
    EXPECT_TRUE(entry->ed_title->Focused());
    Testing::Grab(*entry, u"disc-new", kTest);
    Testing::Click(*entry, u"bt_close");
  });
  entry->ShowModal();
  // The same form object is opened again as a book, so its entry must be read anew on opening, not
  // kept from the disc.
  window->vgs_bookmode = u"book";
  seams.driver.OnModal(u"fm1110", [&](vcl::TForm&) {
    EXPECT_EQ(entry->cx_readyesno->ItemIndex(), 1);
    Testing::Click(*entry, u"bt_close");
  });
  entry->ShowModal();
}

TEST_F(BookEntryForms, TheOwnerIsFilledInOnlyFromTheModesEleventhRecord) {
  auto overlay = std::make_unique<Tfm5000>(nullptr, *window);
  // make_unique runs only the constructor, so AfterConstruction is called by hand.
  overlay->AfterConstruction();
  Exec(u"update hv_syst_master set hv_syst_master_autofill = true");
  system->tbhv_syst_master->Refresh();
  // Seven books join the three the fixture already holds, which makes the ten counted below;
  // records of other modes do not count.
  for (int i = 0; i < 7; ++i) {
    TBookEntry e{.Mode = u"book", .Title = u"Ben's " + platform::IntToStr(i), .Owner = u"Ben", .Saved = BookToday()};
    BookSaveNew(*window, e, {});
  }
  window->vgs_action = u"booknew";
  // Opens the form, takes the owner text while it is showing and closes it. No answer is queued,
  // since an owner filled in by the form itself is not meant to raise the close question.
  const auto owner = [&] {
    std::u16string shown;
    seams.driver.OnModal(u"fm1110", [&](vcl::TForm&) {
      shown = entry->cx_owner->Text();
      Testing::Click(*entry, u"bt_close");
    });
    entry->ShowModal();
    return shown;
  };
  // Pins the starting number, as the test means nothing unless the next save is the eleventh book.
  EXPECT_EQ(Count(u"hv_book_hist where hv_book_hist_disc = 'book'"), 10);
  EXPECT_EQ(owner(), u"") << "ten books";
  // This record has the same owner as the seven before it, so the two openings differ in the
  // count: ten leaves the field empty, eleven fills in Ben.
  BookSaveNew(*window, {.Mode = u"book", .Title = u"Eleventh", .Owner = u"Ben", .Saved = BookToday()}, {});
  EXPECT_EQ(owner(), u"Ben");
}

TEST_F(BookEntryForms, ACopyTakesTheFieldsButNotTheReferenceOrCover) {
  Select(BlueHarbour);
  window->vgs_action = u"bookcopy";
  // Meant for the Close at the end of the handler, by which time the form has been changed.
  Answer(u"bt_yes");
  seams.driver.OnModal(u"fm1110", [&](vcl::TForm&) {
    EXPECT_EQ(entry->ed_title->Text(), u"Blue Harbour");
    EXPECT_EQ(entry->cx_author->Text(), u"Lind, Vera");
    EXPECT_EQ(entry->cx_coun->Text(), u"Norway");
    // The second info line names the record the copy was taken from.
    EXPECT_THAT(Utf8(entry->lb_hvco_info2->Caption()), ::testing::EndsWith(" L-00000001 (Blue Harbour)"));
    // Blue Harbour itself has a cover, which the modify form shows at width 815; the copy leaves
    // it out and stays at 620.
    EXPECT_FALSE(entry->HasPicture());
    EXPECT_EQ(entry->ClientWidth(), 620);
    EXPECT_FALSE(entry->Changed());
    Testing::Grab(*entry, u"copy", kTest);
    Testing::Click(*entry, u"bt_clear");
    EXPECT_EQ(entry->ed_title->Text(), u"");
    EXPECT_EQ(entry->cx_author->Text(), u"");
    EXPECT_EQ(entry->lb_hvco_info2->Caption(), u"");
    // Leaving the author selects the author's country, or none.
    entry->cx_author->SetText(u"Lind, Vera");
    // Setting the text moves no focus, so the exit handler is called directly.
    entry->cx_authorExit(nullptr);
    EXPECT_EQ(entry->cx_coun->Text(), u"Norway");
    entry->cx_author->SetText(u"Nobody Known");
    // A country is put in first, so that the empty field afterwards proves the exit cleared it for
    // an unknown author.
    entry->cx_coun->SetText(u"Chile");
    entry->cx_authorExit(nullptr);
    EXPECT_EQ(entry->cx_coun->Text(), u"");
    entry->Close();
  });
  entry->ShowModal();
}

TEST_F(BookEntryForms, ASaveStoresTheRecordAndReportsItsReference) {
  window->vgs_action = u"booknew";
  std::vector<std::u16string> located;
  int refreshed = 0;
  // Both links are replaced by recorders, which show that the save refreshes the list once and
  // then has the new record located by its reference.
  BookFormLinks().proc_book_data_exec_query = [&](platform::TObject*) { ++refreshed; };
  BookFormLinks().LocateBookRecord = [&](const std::u16string& column, const std::u16string& value) {
    located.push_back(column + u"=" + value);
  };
  const std::string cover = Write("cover.jpg", BookJpeg(120, 180));
  seams.dialogs.openAnswers.push_back(platform::Utf8ToUtf16(cover));
  Answer(u"bt_yes");  // the cover
  Answer(u"bt_yes");  // the save
  Answer(u"bt_ok");   // its reference
  seams.driver.OnModal(u"fm1110", [&](vcl::TForm&) {
    entry->ed_title->SetText(u"Tide Tables");
    // The spaces around the name are there to be trimmed: the stored author is "Kerr, Ian", and
    // the reference starts with K.
    entry->cx_author->SetText(u"  Kerr, Ian ");
    Testing::Click(*entry, u"bt_image");
    EXPECT_EQ(entry->ClientWidth(), 815);
    EXPECT_TRUE(entry->bt_imagedel->Enabled());
    Testing::Click(*entry, u"bt_save");
  });
  entry->ShowModal();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_THAT(Utf8(boxes[2]), ::testing::StartsWith("[M111003] "));
  // The letter is the initial of the author Kerr, not of the title Tide Tables, just as Lind's
  // Blue Harbour has L-00000001.
  EXPECT_THAT(Utf8(boxes[2]), ::testing::EndsWith(" K-00000001."));
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(located, (std::vector<std::u16string>{u"reference=K-00000001"}));
  // Read back from the database, so this checks what was stored and not what the form held.
  const std::optional<TBookRecord> r = ReadBookRecord(IdOf(u"Tide Tables"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Author, u"Kerr, Ian");
  EXPECT_TRUE(r->ImageYn);
  EXPECT_TRUE(window->cfs_file_exist(RecordPicturePath(window->vgs_dir_images, u"book", u"K-00000001")));
  // The test folder's path is cut to the length of the stored one, so a separator at its end makes
  // no difference.
  EXPECT_EQ(window->vgs_dir_import, platform::Utf8ToUtf16(folder.File("")).substr(0, window->vgs_dir_import.size()));
}

TEST_F(BookEntryForms, ADiscFileGivesTitleBookFormAndPlayingTime) {
  window->vgs_bookmode = u"disc";
  window->vgs_action = u"booknew";
  // The ampersand and the upper-case extension are deliberate: the caption must double the first,
  // and the book form must come out as lower-case mp3.
  const std::string track = Write("Track & Field.MP3", "ID3");
  // The file holds three bytes and no sound, so the audio checks and the playing time are supplied
  // through the links.
  BookFormLinks().AudioOutputCount = [] { return 1; };
  BookFormLinks().IsMpegAudio = [](const std::u16string&) { return true; };
  std::vector<std::u16string> measured;
  BookFormLinks().PlayingSeconds = [&](const std::u16string& path) -> std::optional<int64_t> {
    measured.push_back(path);
    // 3725 seconds are 62 minutes and 5 seconds, hence the "62 " expected in the ISBN field, which
    // holds the playing time for a disc.
    return 3725;
  };
  seams.dialogs.openAnswers.push_back(platform::Utf8ToUtf16(track));
  // The second dialog, in the second opening below, is answered as cancelled.
  seams.dialogs.openAnswers.push_back(std::nullopt);
  Answer(u"bt_yes");
  seams.driver.OnModal(u"fm1110", [&](vcl::TForm&) {
    Testing::Click(*entry, u"bt_instdetails");
    // A single ampersand in a caption marks the access key, so the path is shown with two; the
    // title and the measured path keep one.
    EXPECT_EQ(entry->pn_discfile->Caption(), platform::Utf8ToUtf16(folder.File("Track && Field.MP3")));
    EXPECT_EQ(entry->ed_title->Text(), u"Track & Field");
    EXPECT_EQ(entry->cx_bookform->Text(), u"mp3");
    EXPECT_THAT(Utf8(entry->ed_ISBN->Text()), ::testing::StartsWith("62 "));
    EXPECT_EQ(measured, (std::vector<std::u16string>{platform::Utf8ToUtf16(track)}));
    entry->Close();
  });
  entry->ShowModal();
  EXPECT_THAT(Utf8(seams.dialogs.openRequests.front().filter), ::testing::HasSubstr("*.mp3"));
  // A cancelled dialog still counts as a change.
  Answer(u"bt_yes");
  seams.driver.OnModal(u"fm1110", [&](vcl::TForm&) {
    Testing::Click(*entry, u"bt_instdetails");
    EXPECT_TRUE(entry->Changed());
    entry->Close();
  });
  entry->ShowModal();
}

TEST_F(BookEntryForms, ADiscsModificationTellsThePlayer) {
  std::vector<std::u16string> told;
  BookFormLinks().CheckIfDiscPlaying = [&](int32_t id, const std::u16string& action) {
    told.push_back(platform::IntToStr(id) + u" " + action);
  };
  // The same change is saved in both modes, but the link may hear of the disc alone, so one entry
  // is expected from two passes.
  for (const char16_t* mode : {u"book", u"disc"}) {
    SCOPED_TRACE(Utf8(mode));
    window->vgs_bookmode = mode;
    Select(std::u16string(mode) == u"disc" ? NightTrain : QuietRivers);
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    seams.driver.OnModal(u"fm1120", [&](vcl::TForm&) {
      modify->ed_info->SetText(u"changed");
      Testing::Click(*modify, u"bt_save");
    });
    modify->ShowModal();
  }
  EXPECT_EQ(told, (std::vector<std::u16string>{platform::IntToStr(NightTrain) + u" MODIFY"}));
  EXPECT_EQ(ReadBookRecord(NightTrain)->MyInfo, u"changed");
  // Quiet Rivers stays lent: it did not become an e-book.
  EXPECT_EQ(ReadBookRecord(QuietRivers)->MyLend, 0);
  EXPECT_EQ(ReadBookRecord(QuietRivers)->MyLendWhom, u"Ben");
}

TEST_F(BookEntryForms, TheModifyFormShowsTheLendStateAndAMissingCover) {
  Select(QuietRivers);
  seams.driver.OnModal(u"fm1120", [&](vcl::TForm&) {
    EXPECT_EQ(modify->ed_title->Text(), u"Quiet Rivers");
    EXPECT_EQ(modify->lb_hvco_progname->Caption(), Title(u"lb_view_book", u"mm_book_deta_mod"));
    // The closing bracket is added by the form, after the reference.
    EXPECT_EQ(modify->lb_hvco_info->Caption(),
              window->TextByKey(u"pn_book_recmod", 1120, 10) + u" " + ReadBookRecord(QuietRivers)->Reference + u")");
    EXPECT_EQ(modify->pn_lendyesno->Caption(), u"Yes");
    EXPECT_EQ(modify->LendPicture, u"im_lend_info");
    EXPECT_FALSE(modify->bts_book_lend->Picture().Empty());
    EXPECT_GT(modify->imt_show->Picture().Width(), 0);
    EXPECT_GT(modify->im_like->Picture().Width(), 0);
    EXPECT_TRUE(modify->bts_book_lend->Enabled());
    EXPECT_TRUE(modify->ed_title->Focused());
    // An unsaved edit switches the lend button off.
    modify->ed_info->SetText(u"changed");
    EXPECT_FALSE(modify->bts_book_lend->Enabled());
    modify->Close();
  });
  Answer(u"bt_yes");
  modify->ShowModal();
  // Blue Harbour's cover shows; taken from the container, it is missing.
  Select(BlueHarbour);
  seams.driver.OnModal(u"fm1120", [&](vcl::TForm&) {
    EXPECT_EQ(modify->ClientWidth(), 815);
    EXPECT_TRUE(modify->HasPicture());
    Testing::Grab(*modify, u"book-cover", kTest);
    Testing::Click(*modify, u"bt_close");
  });
  modify->ShowModal();
  // Removes the picture but leaves the record's mark that it has one, the mismatch the next
  // opening must notice.
  window->cfs_file_delete(RecordPicturePath(window->vgs_dir_images, u"book", u"L-00000001"));
  boxes.clear();
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1120", [&](vcl::TForm&) {
    EXPECT_EQ(modify->ClientWidth(), 620);
    Testing::Click(*modify, u"bt_close");
  });
  modify->ShowModal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M112090] "));
  // The form was closed without a save, so the mark was cleared by the opening itself.
  EXPECT_FALSE(ReadBookRecord(BlueHarbour)->ImageYn);
}

TEST_F(BookEntryForms, TheEbookLayoutAndAFilmsCoverRemoval) {
  Select(RainNotes);
  seams.driver.OnModal(u"fm1120", [&](vcl::TForm&) {
    EXPECT_EQ(modify->ClientHeight(), 455);
    EXPECT_EQ(modify->cx_electronic->ItemIndex(), 0);
    // An e-book cannot be lent, so the button is off although nothing has been edited yet.
    EXPECT_FALSE(modify->bts_book_lend->Enabled());
    EXPECT_TRUE(modify->pn_discfilex->Visible());
    Testing::Grab(*modify, u"ebook", kTest);
    modify->cx_electronic->SetItemIndex(1);
    // The change handler is called directly after the index is set. Leaving the e-book entry hides
    // the file row, 455 down to 415, and resets the book form to a dash; going back restores both.
    modify->cx_electronicChange(nullptr);
    EXPECT_EQ(modify->ClientHeight(), 415);
    EXPECT_EQ(modify->cx_bookform->Text(), u"-");
    EXPECT_FALSE(modify->pn_discfilex->Visible());
    modify->cx_electronic->SetItemIndex(0);
    modify->cx_electronicChange(nullptr);
    EXPECT_EQ(modify->ClientHeight(), 455);
    EXPECT_EQ(modify->cx_bookform->Text(), u"E-book");
    Testing::Click(*modify, u"bt_close");
  });
  Answer(u"bt_yes");
  modify->ShowModal();
  const int32_t film = AddRecord(u"film", u"Holiday", u"Reyes, Luz", true);
  // The mode is set before the film is selected, as the form opens for the current mode and
  // record.
  window->vgs_bookmode = u"film";
  Select(film);
  boxes.clear();
  // This Yes confirms the removal of the cover; the one queued after the handler answers the
  // close.
  Answer(u"bt_yes");
  seams.driver.OnModal(u"fm1120", [&](vcl::TForm&) {
    EXPECT_EQ(modify->ClientWidth(), 815);
    EXPECT_TRUE(modify->bt_calc_leng->Visible());
    Testing::Grab(*modify, u"film", kTest);
    Testing::Click(*modify, u"bt_imagedel");
    EXPECT_EQ(modify->ClientWidth(), 620);
    EXPECT_FALSE(modify->HasPicture());
    modify->Close();
  });
  Answer(u"bt_yes");
  modify->ShowModal();
  // Only the first box, the question about the cover, matters here, so later ones are allowed.
  ASSERT_GE(boxes.size(), 1u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M112098] "));
}

}  // namespace
}  // namespace dovra::testing

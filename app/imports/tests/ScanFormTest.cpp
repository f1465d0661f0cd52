// The scan dialog fm2001 on a copy of the built master: its drive and
// folder modes, a run over a temporary Music tree in both modes with the
// rows it hands to the book import and the report it makes, the stop in
// the middle of a search, and its screens in English and German.
#include <gmock/gmock.h>

#include <filesystem>

#include "MediaBuilders.h"
#include "app/imports/hv2001.h"
#include "app/modules/books/tests/BookRecordsTesting.h"
#include "app/shell/tests/RecordingReportHost.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/TempFolder.h"
#include "platform/vcl/testing/MediaFiles.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
using platform::Utf8ToUtf16;
// Each Testing::Grab in these tests passes this word beside the name of its own picture.
constexpr const char* kTest = "ScanFormTest";

// Every test starts from the same state, built in the constructor: a music tree on disk, three
// records that partly match it, and one form not yet shown. A test registers what the other modal
// forms do, then calls Show, and its script drives the form from inside the modal loop.
struct ScanForm : BookFormsFixture {
  ScanForm() {
    // Hidden labels on the main window carry the mode names; the header texts expected below, such
    // as "Music - Sync", pair these captions.
    for (auto [name, caption] : std::initializer_list<std::pair<const char16_t*, const char16_t*>>{
             {u"mm_view_disc", u"Music"}, {u"mm_view_film", u"Films"}, {u"bts_book_sync", u"Sync"}})
      vcl::Make<vcl::TLabel>(
          name, window.get(),
          {.Caption = caption, .Hint = u"Find new files", .TextRole = vcl::trFixed, .Visible = false});
    ops::SetCaption(window->Named(u"pn_bott_lang"), u"EN");
    using namespace mediatags::testing;
    // A, B and Song are the only files a search for *.mp3 may count. The others are there to be
    // passed over: x.mp has another ending, c.mp3 lies in a hidden folder, d.mp3 is reached only
    // through a link, and loop leads back to music itself.
    music = tree / "Music";
    platform::testing::WriteTextFile(music + "/A.mp3", MpegFrames(300) + ID3v1Tag({.title = "Song A"}));
    platform::testing::WriteTextFile(music + "/B.mp3", MpegFrames(500));
    platform::testing::WriteTextFile(music + "/x.mp", MpegFrames(10));
    platform::testing::WriteTextFile(music + "/Song.MP3", MpegFrames(300));
    platform::testing::WriteTextFile(music + "/.hidden/c.mp3", MpegFrames(10));
    platform::testing::WriteTextFile(tree / "Outside/d.mp3", MpegFrames(10));
    std::filesystem::create_directory_symlink(tree / "Outside", music + "/link");
    std::filesystem::create_directory_symlink(music, music + "/loop");
    // These bytes are no video, so the player has to refuse the file although its ending fits the
    // film search.
    platform::testing::WriteTextFile(music + "/bad.avi", std::string(20000, '\x5A'));
    // The result is only kept here; the film test asserts it, so a machine that cannot make the
    // video fails that test alone.
    videoMade = Testing::MakeVideo(music + "/clip.avi", 160, 120, 2500);
    // The records the master copy brings would show up as missing files, so they go before the
    // three known ones are added.
    Exec(u"DELETE FROM hv_book_hist");
    // For a disc run A.mp3 is known and Gone.mp3 is missing. B.mp3 is recorded under film only, so
    // the disc run must still treat it as new.
    for (const auto& [mode, file] : {std::pair{u"disc", music + "/A.mp3"}, std::pair{u"disc", music + "/Gone.mp3"},
                                     std::pair{u"film", music + "/B.mp3"}})
      Exec(u"INSERT INTO hv_book_hist (hv_book_hist_disc, hv_book_hist_discfile) VALUES ('" + std::u16string(mode) +
           u"', '" + Utf8ToUtf16(file) + u"')");
    form = std::make_unique<Tfm2001>(nullptr);
    window->vgs_dir_repfr3 = Utf8ToUtf16(tree / "reports");
    std::filesystem::create_directories(tree / "reports");
  }
  // The form goes first, while the main window of the base fixture and the tree still exist.
  ~ScanForm() override { form.reset(); }

  // The dialog shown in the mode with the script run while it shows.
  void Show(const std::u16string& mode, std::function<void()> script) {
    // The mode has to be set before ShowModal, because the form takes its titles and file types
    // from it as it comes up.
    window->vgs_bookmode = mode;
    // The script is captured by value, so the handler does not depend on the argument of Show. It
    // must leave the form with no run going, as the click on bt_close can end the modal loop only
    // then.
    seams.driver.OnModal(u"fm2001", [this, script](vcl::TForm&) {
      script();
      Testing::Click(*form, u"bt_close");
    });
    form->ShowModal();
  }
  // Writes the folder straight into the panel the run reads it from, so no folder browser has to
  // be answered.
  void Folder() {
    form->rg_select->SetItemIndex(1);
    form->pn_diry_sync->SetCaption(Utf8ToUtf16(music));
  }
  // Each row comes back as one string with its cells joined by bars; a row without a record key
  // ends in a bar, as in "Information|...|".
  std::vector<std::u16string> SyncRows() {
    return Rows(u"SELECT hv_book_sync_type, hv_book_sync_text, hv_book_sync_histid FROM hv_book_sync");
  }
  // The database gives the key on insert, so the expected report row has to look it up.
  std::u16string GoneKey() {
    return One(u"SELECT hv_book_hist_id FROM hv_book_hist WHERE hv_book_hist_discfile LIKE '%Gone.mp3'");
  }

  // Declared before form and therefore destroyed after it: the form never outlives the folder it
  // worked on.
  platform::testing::TempFolder tree;
  std::string music;
  bool videoMade = false;
  std::unique_ptr<Tfm2001> form;
};

TEST_F(ScanForm, DriveAndFolderModesWithTheTypesAndOwnersOfTheMode) {
  // The row is written by plain SQL, so the open owner data set has to be refreshed before the
  // form is shown.
  Exec(u"INSERT INTO hv_syst_owner (hv_syst_owner_desc) VALUES ('Ann')");
  system->tbhv_syst_owner->Refresh();
  Show(u"disc", [this] {
    EXPECT_EQ(form->Header.lb_hvco_progname->Caption(), u"Music - Sync");
    EXPECT_EQ(form->Header.lb_hvco_info->Caption(), u"Find the music files that are not in your collection yet");
    EXPECT_EQ(form->rg_select->Caption(), u" Where to search ");
    EXPECT_EQ(form->rg_select->Items().Strings(0), u"The disk drives");
    EXPECT_EQ(form->rg_select->ItemIndex(), 0);
    // Drive mode: the one tree's root alone, the folder out of use.
    EXPECT_EQ(form->cbx_drive->Items().Count(), 1);
    EXPECT_EQ(form->cbx_drive->Text(), u"/");
    EXPECT_TRUE(form->cbx_drive->Visible());
    EXPECT_FALSE(form->bt_diry_sync->Visible());
    EXPECT_EQ(form->pn_diry_sync->Caption(), u"-");
    // Entry 0 stands for all seven types together and the single types follow, which makes eight
    // entries and puts mp3 at index 4.
    EXPECT_EQ(form->cbx_types->Items().Strings(0), u"aac, flac, m4a, mp3, ogg, wav, wma");
    EXPECT_EQ(form->cbx_types->Items().Count(), 8);
    EXPECT_EQ(form->cbx_types->ItemIndex(), 0);
    EXPECT_EQ(form->lb_filetype->Caption(), u"Book form");
    EXPECT_EQ(form->lb_user->Caption(), u"Owner");
    EXPECT_THAT(form->cbx_owner->Items().Lines(), ::testing::Contains(u"Ann"));
    EXPECT_NE(form->cbx_owner->Text(), u"-");
    EXPECT_EQ(form->bt_close->Caption(), u"Close");
    EXPECT_EQ(form->bt_cancelload->Caption(), u"Cancel");
    EXPECT_FALSE(form->bt_cancelload->Enabled());
    EXPECT_TRUE(form->bt_sync->Enabled());
    EXPECT_EQ(form->pn_treated_number->Caption(), u"0");
    Testing::Grab(*form, u"drive", kTest);
    // Folder mode: the drive list out of use with "-" alone.
    form->rg_select->SetItemIndex(1);
    EXPECT_FALSE(form->cbx_drive->Visible());
    EXPECT_EQ(form->cbx_drive->Text(), u"-");
    EXPECT_TRUE(form->bt_diry_sync->Visible());
    EXPECT_TRUE(form->pn_diry_sync->Visible());
    // The folder browser's choice, cut to 250 characters and trimmed; a
    // cancelled browser keeps the folder shown.
    seams.dialogs.folderAnswers.push_back(u"  " + std::u16string(300, u'x'));
    seams.dialogs.folderAnswers.push_back(Utf8ToUtf16(music) + u" ");
    seams.dialogs.folderAnswers.push_back(std::nullopt);
    form->bt_diry_syncxClick(nullptr);
    EXPECT_EQ(form->pn_diry_sync->Caption(), std::u16string(248, u'x'));
    form->bt_diry_syncxClick(nullptr);
    form->bt_diry_syncxClick(nullptr);
    EXPECT_EQ(form->pn_diry_sync->Caption(), Utf8ToUtf16(music));
    // The cancelled browser counts as a request too, so three calls give three entries.
    ASSERT_EQ(seams.dialogs.folderRequests.size(), 3u);
    EXPECT_EQ(seams.dialogs.folderRequests[0].first, u"One folder");
    EXPECT_EQ(form->rg_select->ItemIndex(), 1) << "the browser's closing keeps the folder mode";
    Testing::Grab(*form, u"folder", kTest);
  });
  // Each activation starts again in drive mode; film mode has its types.
  Show(u"film", [this] {
    EXPECT_EQ(form->rg_select->ItemIndex(), 0);
    EXPECT_EQ(form->Header.lb_hvco_progname->Caption(), u"Films - Sync");
    EXPECT_THAT(Utf8(form->cbx_types->Items().Strings(0)), ::testing::HasSubstr("avi"));
  });
  // A No to the question runs nothing.
  Show(u"disc", [this] {
    // Answers are queued before the click, because the question is asked and answered inside
    // bt_syncxClick.
    Answer(u"bt_no");
    Folder();
    form->bt_syncxClick(nullptr);
    EXPECT_EQ(boxes.back(), u"[M200101] Search for the files now? This can take a while.");
    EXPECT_EQ(form->Rows.Count(), 0u);
    EXPECT_TRUE(form->vgb_stop);
  });
}

TEST_F(ScanForm, AFolderRunHandsTheNewFilesToTheImportAndReports) {
  // A bare form with the name fm1115 takes the place of the book import, so the test sees what is
  // handed over without running the import. The other tests give it no images and their runs go
  // through as well.
  vcl::TForm import(nullptr, u"fm1115");
  auto* sync = vcl::Make<vcl::TImage>(u"im_sync", &import, {});
  auto* header = vcl::Make<vcl::TImage>(u"imt_show", &import, {});
  (void)sync;
  (void)header;
  TRecordingReportHost host;
  platform::testing::WriteTextFile(tree / "reports/RB2001.fr3", "<report/>");
  std::vector<std::u16string> printed;
  bool headPicture = false;
  // The sync rows and the head picture exist only while the report is made, so they are read here;
  // after the run both are gone.
  host.OnPrepare = [&](platform::TDataSet&) {
    printed = SyncRows();
    headPicture = std::filesystem::exists(platform::Utf16ToUtf8(ReportHeadPictureFile(*window)));
  };
  bool handed = false;
  seams.driver.OnModal(u"fm1115", [&](vcl::TForm& f) {
    // Set ahead of the checks, since a failed ASSERT leaves only this lambda and the test body
    // still has to know that the import was opened.
    handed = true;
    EXPECT_TRUE(dm->vgb_import_from_scan);
    EXPECT_EQ(dm->vgs_book_inputtype, u"Sync");
    EXPECT_EQ(f.Caption(), window->vgs_progname);
    // The rows as the import reads them.
    ASSERT_EQ(form->Rows.Count(), 2u);
    // The grid takes the column first and the row second, the reverse of Rows.Cell.
    EXPECT_EQ(form->gr_filedetails->Cells(1, 1), u"B");
    EXPECT_EQ(form->gr_filedetails->Cells(6, 1), u"mp3");
    EXPECT_EQ(form->gr_filedetails->Cells(4, 1), form->cbx_owner->Text());
    // The date is day first: 05/01/2016 is the January 5 that heads the report below.
    EXPECT_EQ(form->gr_filedetails->Cells(19, 1), u"05/01/2016");
    EXPECT_EQ(form->gr_filedetails->Cells(20, 1), u"05/01/2016");
    EXPECT_EQ(form->gr_filedetails->Cells(22, 1), u"False");
    // 500 frames of 417 bytes are 208,500 bytes; at 128 kbit/s, or 16,000 bytes a second, that is
    // just over 13 seconds.
    EXPECT_EQ(form->gr_filedetails->Cells(9, 1), u"0 min 13 s ");
    EXPECT_EQ(form->gr_filedetails->Cells(1, 2), u"Song");
    // A file whose length could not be read still gets its row, with an empty length cell.
    EXPECT_EQ(form->gr_filedetails->Cells(9, 2), u"");
    EXPECT_EQ(form->gr_filedetails->Cells(16, 2), Utf8ToUtf16(music + "/Song.MP3"));
    EXPECT_EQ(form->lbx_files2->Items().Count(), 2);
    // While the import shows, the dialog cannot be left.
    EXPECT_FALSE(form->bt_close->Enabled());
    f.SetModalResult(vcl::mrOk);
  });
  seams.driver.OnModal(u"fm8000", [](vcl::TForm& f) { f.SetModalResult(vcl::mrOk); });
  std::vector<int32_t> phases;
  form->OnRunStep = [&](int32_t phase) { phases.push_back(phase); };
  Show(u"disc", [&] {
    Folder();
    form->cbx_types->SetItemIndex(4);  // mp3
    Answer(u"bt_yes");
    form->bt_syncxClick(nullptr);
    EXPECT_TRUE(handed);
    // One search step, then each phase.
    EXPECT_EQ(phases, (std::vector<int32_t>{100, 100, 200, 300, 400}));
    // Afterwards everything is reset and hv_book_sync is empty.
    EXPECT_FALSE(dm->vgb_import_from_scan);
    EXPECT_TRUE(form->vgb_stop);
    EXPECT_TRUE(form->bt_close->Enabled());
    EXPECT_FALSE(form->bt_cancelload->Enabled());
    EXPECT_EQ(form->pg_step->Position(), 0);
    EXPECT_EQ(form->lbx_files2->Items().Count(), 0);
    EXPECT_EQ(form->TitleEdit->Text(), u"");
    EXPECT_TRUE(SyncRows().empty());
  });
  // The report printed the head, the count and the missing record.
  const std::u16string folder = Utf8ToUtf16(music);
  // The count line gives all three files found, not the two new ones. A.mp3 has a record and its
  // file, so only Gone.mp3 is listed as missing, with its record key.
  EXPECT_EQ(printed, (std::vector<std::u16string>{u"Information|Tuesday, January 5, 2016 - 10:00|",
                                                  u"Information|" + folder + u"/*.mp3 : 3|",
                                                  u"File missing|" + folder + u"/Gone.mp3|" + GoneKey()}));
  EXPECT_THAT(host.Calls, ::testing::IsSupersetOf({u"labels 2001", u"bind frhv_book_sync", u"load RB2001.fr3",
                                                   u"preview Preview RB2001 Yes"}));
  EXPECT_THAT(host.Variables, ::testing::Contains(u"par_repname='Dovra - List of the alerts RB2001'"));
  EXPECT_THAT(host.Variables, ::testing::Contains(u"par_text='Information'"));
  EXPECT_EQ(host.Caption(u"lb_hvco_info"), u"RB2001 (Page 1/3)");
  // The mode's picture heads the report while it is made, and goes after.
  EXPECT_TRUE(headPicture);
  EXPECT_FALSE(std::filesystem::exists(platform::Utf16ToUtf8(ReportHeadPictureFile(*window))));
  // Each variable reaches the host as name='value'. The first equals sign ends the name, so a
  // value may hold further ones; an empty value without quotes would read the string's closing
  // null and fail the check.
  for (const std::u16string& v : host.Variables) {
    const size_t eq = v.find(u'=');
    ASSERT_NE(eq, std::u16string::npos);
    EXPECT_EQ(v[eq + 1], u'\'') << Utf8(v);
    EXPECT_EQ(v.back(), u'\'') << Utf8(v);
  }
}

// No report host is made here. All types are searched, yet the result is again B and Song, as the
// tree holds no other music type, and the sync rows must be cleared even though nothing was
// printed.
TEST_F(ScanForm, WithoutAHostTheRunCompletesWithNoReport) {
  seams.driver.OnModal(u"fm1115", [](vcl::TForm& f) { f.SetModalResult(vcl::mrOk); });
  vcl::TForm import(nullptr, u"fm1115");
  Show(u"disc", [&] {
    Folder();
    Answer(u"bt_yes");
    form->bt_syncxClick(nullptr);
    EXPECT_EQ(form->Rows.Count(), 2u);
    EXPECT_TRUE(SyncRows().empty());
    EXPECT_TRUE(form->vgb_stop);
  });
}

TEST_F(ScanForm, FilmsAreMeasuredByThePlayerAndABadOneIsToldOnce) {
  ASSERT_TRUE(videoMade) << "ffmpeg made no video";
  vcl::TForm import(nullptr, u"fm1115");
  std::vector<std::u16string> lengths, titles;
  seams.driver.OnModal(u"fm1115", [&](vcl::TForm& f) {
    // Rows and cells count from 1; cell 1 is the title and cell 9 the length.
    for (size_t r = 1; r <= form->Rows.Count(); ++r) {
      titles.push_back(form->Rows.Cell(r, 1));
      lengths.push_back(form->Rows.Cell(r, 9));
    }
    f.SetModalResult(vcl::mrOk);
  });
  Show(u"film", [&] {
    Folder();
    const int32_t avi = form->cbx_types->Items().IndexOf(u"avi");
    // IndexOf gives -1 for a missing entry and 0 is the entry for all types, so only a value above
    // 0 is the single type avi.
    ASSERT_GT(avi, 0);
    form->cbx_types->SetItemIndex(avi);
    Answer(u"bt_yes");
    Answer(u"bt_ok");  // the bad film's message
    form->bt_syncxClick(nullptr);
  });
  // The film that cannot be played keeps its row and merely lacks a length; one bad file does not
  // end the run.
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"bad", u"clip"}));
  EXPECT_EQ(lengths, (std::vector<std::u16string>{u"", u"0 min 2 s "}));
  EXPECT_THAT(boxes, ::testing::Contains(u"[M210001] This file cannot be played."));
  // Contains would also pass if the message came twice, so the count is checked as well.
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), u"[M210001] This file cannot be played."), 1);
}

TEST_F(ScanForm, AYesToTheStopDuringTheSearchLeavesNothing) {
  vcl::TForm import(nullptr, u"fm1115");
  bool opened = false;
  seams.driver.OnModal(u"fm1115", [&](vcl::TForm&) { opened = true; });
  std::u16string asked;
  int32_t steps = 0;
  form->OnRunStep = [&](int32_t phase) {
    // At the first search step (the phase itself is told before it).
    if (phase != 100 || ++steps != 2) return;
    EXPECT_TRUE(form->bt_cancelload->Enabled());
    EXPECT_EQ(form->pn_filetype->Caption(), u"*.aac");
    EXPECT_EQ(form->pg_step->Position(), 100);
    // The run cannot be closed; the stop tile is the one way out.
    bool canClose = true;
    form->FormCloseQuery(nullptr, canClose);
    EXPECT_FALSE(canClose);
    EXPECT_FALSE(form->bt_sync->Enabled());
    Testing::Grab(*form, u"running", kTest);
    Answer(u"bt_yes");
    // The click comes from inside the running search. It sets vgb_stop, and the loops end once
    // this callback has returned.
    form->bt_cancelxClick(nullptr);
    asked = boxes.back();
  };
  Show(u"disc", [&] {
    Folder();
    Answer(u"bt_yes");
    form->bt_syncxClick(nullptr);
    EXPECT_TRUE(form->vgb_stop);
    EXPECT_EQ(form->Rows.Count(), 0u);
    EXPECT_TRUE(SyncRows().empty());
    // A stopped run leaves the count empty, unlike the "0" of a freshly shown form.
    EXPECT_EQ(form->pn_treated_number->Caption(), u"");
    EXPECT_TRUE(form->bt_sync->Enabled());
  });
  EXPECT_FALSE(opened);
  EXPECT_EQ(asked, u"[M200169] Stop the search? Nothing it found so far is kept.");
}

TEST_F(ScanForm, TheScreensInGerman) {
  // The fixture made the form while English was set, so the German texts below also show that the
  // words are read when the form is shown, not when it is made.
  window->proc_load_multi_language(u"DE");
  ops::SetCaption(window->Named(u"pn_bott_lang"), u"DE");
  Show(u"disc", [this] {
    EXPECT_EQ(form->rg_select->Caption(), u" Wo suchen ");
    EXPECT_EQ(form->rg_select->Items().Strings(1), u"Ein Ordner");
    EXPECT_EQ(form->lb_act_num->Caption(), u"Gefundene Dateien");
    EXPECT_EQ(form->vgs_minute, u" Min. ");
    Testing::Grab(*form, u"drive-de", kTest);
    Folder();
    Testing::Grab(*form, u"folder-de", kTest);
    // Running, then stopped at the first search step.
    int32_t steps = 0;
    form->OnRunStep = [&](int32_t phase) {
      if (phase != 100 || ++steps != 2) return;
      EXPECT_EQ(form->bt_cancelload->Caption(), u"Abbrechen");
      EXPECT_EQ(form->lb_progress->Caption(), u"Fortschritt");
      Testing::Grab(*form, u"running-de", kTest);
      Answer(u"bt_yes");
      form->bt_cancelxClick(nullptr);
    };
    Answer(u"bt_yes");
    form->bt_syncxClick(nullptr);
    // The start question is the first box and the stop question comes later, so front is needed
    // here, not back.
    EXPECT_EQ(boxes.front(), u"[M200101] Jetzt nach den Dateien suchen? Das kann eine Weile dauern.");
    // Had the search gone on to the next type, its step would have told 100 again and made this 3.
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(form->vgb_stop);
  });
}

}  // namespace
}  // namespace dovra::testing

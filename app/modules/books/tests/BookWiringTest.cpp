// The books module put together on the real main window: the panel, the
// disc player with its bar and the record forms, linked as the start-up
// links them. The panel's play tiles play the selected disc, a save in the
// modify form runs the panel's list again and tells the player, and the new
// form measures the playing time of an MP3 that lame made.
#include <gmock/gmock.h>

#include <QDeadlineTimer>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "app/modules/books/BookEntrySave.h"
#include "app/modules/books/BookFormLinks.h"
#include "app/modules/books/BookWiring.h"
#include "app/modules/books/hv1000books_play.h"
#include "app/modules/books/hv1110.h"
#include "app/modules/books/hv1120.h"
#include "app/modules/books/hv1150.h"
#include "app/modules/books/hv1190.h"
#include "app/modules/books/hv2100.h"
#include "app/modules/books/tests/BookPanelTesting.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/testing/MediaFiles.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
using platform::Utf8ToUtf16;

constexpr int kLimitMs = 20000;

struct BookWiring : BookPanelFixture {
  BookWiring() {
    // Night Train's file becomes a WAV that plays.
    EXPECT_TRUE(Testing::WriteWav(folder.File("night.wav"), {.milliseconds = 3000}));
    // A disc saved as the new form saves it, with every look-up the record
    // forms read.
    const std::string song = folder.File("harbour.wav");
    EXPECT_TRUE(Testing::WriteWav(song, {.milliseconds = 3000}));
    BookSaveNew(*frame,
                {.Mode = u"disc",
                 .Title = u"Harbour Song",
                 .Author = u"Lind, Vera",
                 .DiscFile = Utf8ToUtf16(song),
                 .Saved = BookToday()},
                {});
    HarbourSong = platform::StrToInt(
        SelectRows(u"SELECT hv_book_hist_id FROM hv_book_hist WHERE hv_book_hist_title = 'Harbour Song'").at(0));
    frameForms.MessageWindow();
    frame->vgb_validate_clicks = false;
    frame->vgb_ready = true;
    player = &InstallBookPlayer(*frame);
    LinkBookPanelAndPlayer(*frame, *dm, *panel, *player);
    entry = std::make_unique<Tfm1110>(nullptr);
    modify = std::make_unique<Tfm1120>(nullptr);
    del = std::make_unique<Tfm1150>(nullptr);
    view = std::make_unique<Tfm1190>(nullptr);
  }
  ~BookWiring() override {
    if (fm2100) fm2100->my_own_close_query();
    BookFormLinks() = {};
    view.reset();
    del.reset();
    modify.reset();
    entry.reset();
  }
  // Runs the loop, the test clock 10 ms a turn, until pred holds or the
  // limit of real time passed (the files play in real time).
  bool Pump(const std::function<bool()>& pred, int limitMs = kLimitMs) {
    const QDeadlineTimer deadline(limitMs);
    while (!pred()) {
      if (deadline.hasExpired()) return false;
      seams.clock.Advance(10);
      vcl::ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // The start tile slides the apps page in with the panel on its discs.
  void ShowDiscs(int32_t id) {
    if (!panel->pn_book->Visible() || frame->vgs_bookmode != u"disc") {
      frame->tile_infoClick(frame->NamedAs<TMetroTile>(u"tile_disc"));
      for (int i = 0; i < 200 && frame->aps_global->Changing(); ++i) {
        seams.clock.Advance(20);
        vcl::ProcessMessages();
      }
    }
    ASSERT_TRUE(panel->pn_book->Visible());
    ASSERT_EQ(frame->vgs_bookmode, u"disc");
    ASSERT_TRUE(List().Locate(u"ID", platform::Variant(id), {}));
    panel->ds_book_data_recsDataChange(nullptr);
    // The grid's paint of the selected row sets the record tiles.
    vcl::ProcessMessages();
    (void)panel->gr_book_data->Widget()->grab();
  }
  int32_t BarHeight() { return ops::Control(frame->Named(u"pn_bott_all_atop"))->Height(); }
  bool Playing(int32_t id) {
    const TPlayEntry* e = frame->PlayState.Current();
    return frame->PlayState.vgb_disc_playing && e && e->ID == platform::IntToStr(id) && BarHeight() == 33 &&
           fm2100->medplay->Mode() == vcl::mpPlaying;
  }
  // The next message box answered by the button; its text recorded.
  void Answer(const char16_t* button) {
    seams.driver.OnModal(u"fm9910", [this, button](vcl::TForm& f) {
      auto* text = dynamic_cast<vcl::TControl*>(f.FindComponent(u"lb_text"));
      boxes.push_back(text ? text->Caption() : std::u16string());
      Testing::Click(f, button);
    });
  }

  TBookPlayer* player = nullptr;
  int32_t HarbourSong = 0;
  std::unique_ptr<Tfm1110> entry;
  std::unique_ptr<Tfm1120> modify;
  std::unique_ptr<Tfm1150> del;
  std::unique_ptr<Tfm1190> view;
  std::vector<std::u16string> boxes;
};

TEST_F(BookWiring, ThePanelsPlayTilesPlayTheSelectedDiscAndItsStopTileEndsIt) {
  const struct {
    const char16_t* Tile;
    int32_t Mode;
  } cases[] = {{u"bts_book_readone", 1}, {u"bt_book_disc_playit_all", 2}, {u"bt_book_disc_playit_mix", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.Tile));
    ShowDiscs(NightTrain);
    Testing::Click(*frame, c.Tile);
    ASSERT_TRUE(Pump([&] { return Playing(NightTrain); }));
    EXPECT_EQ(frame->PlayState.vgi_play_mode, c.Mode);
    // The panel's marks read the player's state.
    ASSERT_TRUE(panel->PlayingId);
    EXPECT_EQ(panel->PlayingId(), NightTrain);
    EXPECT_TRUE(BookFormLinks().DiscPlayerShowing());
    if (c.Mode == 1) {
      // Play one takes the selected disc alone; the others the whole list.
      EXPECT_EQ(frame->PlayState.vga_playlist.size(), 1u);
      panel->gr_book_data->Repaint();
      std::cerr << "screen " << Testing::Grab(*frame, u"books-player-bar", "BookWiringTest") << "\n";
    } else {
      EXPECT_EQ(frame->PlayState.vga_playlist.size(), 3u);
    }
    // The panel's own stop tile closes the player.
    auto* stop = dynamic_cast<vcl::TControl*>(frame->FindComponent(u"bts_disc_play_close2"));
    ASSERT_TRUE(stop);
    stop->SetVisible(true);
    Testing::Click(*frame, u"bts_disc_play_close2");
    stop->SetVisible(false);
    ASSERT_TRUE(Pump([&] { return BarHeight() == 0; }));
    EXPECT_FALSE(frame->PlayState.vgb_disc_playing);
    EXPECT_EQ(panel->PlayingId(), -1);
    EXPECT_FALSE(BookFormLinks().DiscPlayerShowing());
  }
}

TEST_F(BookWiring, ThePanelAndThePlayerBarShowInGerman) {
  // The language switch re-reads the frame's own texts, which the shell's
  // tests hold to the catalogues; what the panel and the player ask after
  // it is checked.
  frame->RecordTextMisses(false);
  ops::SetCaption(frame->Named(u"pn_bott_lang"), u"DE");
  frame->proc_load_multi_language(u"DE");
  frame->proc_search_all_multi_text(1000, 0, frame.get());
  frame->proc_search_all_multi_text(1000, 1, frame.get());
  frame->RecordTextMisses(true);
  ShowDiscs(NightTrain);
  Testing::Click(*frame, u"bts_book_readone");
  ASSERT_TRUE(Pump([&] { return Playing(NightTrain); }));
  // The now-playing strip reads the German caption before the title.
  const std::string strip = platform::Utf16ToUtf8(ops::Caption(frame->Named(u"lb_playingnow")));
  EXPECT_THAT(strip, ::testing::HasSubstr("Night Train"));
  EXPECT_THAT(strip, ::testing::Not(::testing::HasSubstr("Now playing")));
  panel->gr_book_data->Repaint();
  std::cerr << "screen " << Testing::Grab(*frame, u"books-player-bar-de", "BookWiringTest") << "\n";
}

TEST_F(BookWiring, AModifySaveRunsThePanelsListAgainAndTellsThePlayer) {
  ShowDiscs(HarbourSong);
  Testing::Click(*frame, u"bts_book_readone");
  ASSERT_TRUE(Pump([&] { return Playing(HarbourSong); }));
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1120", [&](vcl::TForm&) {
    EXPECT_EQ(modify->ed_title->Text(), u"Harbour Song");
    modify->ed_title->SetText(u"Western Harbour Song");
    Testing::Click(*modify, u"bt_save");
  });
  panel->lb_book_data_recmodClick(nullptr);
  // The panel's list shows the new title, placed on the record, which the
  // title's order moved to the end.
  EXPECT_EQ(Title(), u"Western Harbour Song");
  EXPECT_EQ(List().RecNo(), List().RecordCount());
  EXPECT_EQ(List().FieldByName(u"ID")->AsInteger(), HarbourSong);
  // The player heard of the change: its entry carries the new title and
  // plays on.
  ASSERT_TRUE(frame->PlayState.Current());
  EXPECT_THAT(platform::Utf16ToUtf8(frame->PlayState.Current()->Title), ::testing::StartsWith("Western Harbour Song"));
  EXPECT_TRUE(frame->PlayState.vgb_disc_playing);
  EXPECT_GT(BarHeight(), 0);
}

TEST_F(BookWiring, TheViewsPlayTilePlaysTheDiscAndThenStopsIt) {
  // Without a sound output the view plays nothing; the test stands in for one.
  BookFormLinks().AudioOutputCount = [] { return 1; };
  ShowDiscs(HarbourSong);
  seams.driver.OnModal(u"fm1190", [&](vcl::TForm&) {
    EXPECT_FALSE(BookFormLinks().DiscPlayerShowing());
    Testing::Click(*view, u"bt_view");
    Testing::Click(*view, u"bt_close");
  });
  panel->lb_book_data_recviewClick(nullptr);
  ASSERT_TRUE(Pump([&] { return Playing(HarbourSong); }));
  EXPECT_EQ(frame->PlayState.vgi_play_mode, 1);
  seams.driver.OnModal(u"fm1190", [&](vcl::TForm&) {
    EXPECT_TRUE(BookFormLinks().DiscPlayerShowing());
    Testing::Click(*view, u"bt_view");
    Testing::Click(*view, u"bt_close");
  });
  panel->lb_book_data_recviewClick(nullptr);
  ASSERT_TRUE(Pump([&] { return BarHeight() == 0; }));
  EXPECT_FALSE(frame->PlayState.vgb_disc_playing);
}

TEST_F(BookWiring, DeletingThePlayingDiscClosesThePlayerAndTheListLosesIt) {
  ShowDiscs(HarbourSong);
  Testing::Click(*frame, u"bts_book_readone");
  ASSERT_TRUE(Pump([&] { return Playing(HarbourSong); }));
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1150", [&](vcl::TForm&) { Testing::Click(*del, u"bt_delete"); });
  panel->lb_book_data_recdelClick(nullptr);
  EXPECT_TRUE(
      SelectRows(u"SELECT hv_book_hist_id FROM hv_book_hist WHERE hv_book_hist_title = 'Harbour Song'").empty());
  EXPECT_FALSE(List().Locate(u"ID", platform::Variant(HarbourSong), {}));
  EXPECT_EQ(List().RecordCount(), 2);
  ASSERT_TRUE(Pump([&] { return BarHeight() == 0; }));
  EXPECT_FALSE(frame->PlayState.vgb_disc_playing);
}

TEST_F(BookWiring, AnEbooksReadTileOpensTheViewThatStartsTheReaderOnce) {
  const std::string file = folder.File("letters.epub");
  std::ofstream(file) << "epub";
  BookSaveNew(*frame,
              {.Mode = u"book",
               .Title = u"Sea Letters",
               .Author = u"Lind, Vera",
               .Electronic = true,
               .DiscFile = Utf8ToUtf16(file),
               .Saved = BookToday()},
              {});
  std::vector<std::u16string> opened;
  BookFormLinks().Epub_Reading_Epub_File = [&](const std::u16string& path, const std::u16string& title) {
    opened.push_back(path + u"|" + title);
  };
  frame->tile_infoClick(frame->NamedAs<TMetroTile>(u"tile_book"));
  for (int i = 0; i < 200 && frame->aps_global->Changing(); ++i) {
    seams.clock.Advance(20);
    vcl::ProcessMessages();
  }
  ASSERT_EQ(frame->vgs_bookmode, u"book");
  ASSERT_TRUE(List().Locate(u"Title", platform::Variant(std::u16string(u"Sea Letters")), {}));
  vcl::ProcessMessages();
  (void)panel->gr_book_data->Widget()->grab();
  bool shown = false;
  seams.driver.OnModal(u"fm1190", [&](vcl::TForm&) {
    shown = true;
    // The read command asked the view to start the reader once active;
    // another activation starts nothing.
    view->AdvMetroFormActivate(nullptr);
    view->AdvMetroFormActivate(nullptr);
    Testing::Click(*view, u"bt_close");
  });
  Testing::Click(*frame, u"bts_book_readone");
  EXPECT_TRUE(shown);
  EXPECT_EQ(opened, (std::vector<std::u16string>{Utf8ToUtf16(file) + u"|Sea Letters"}));
  EXPECT_FALSE(BookFormLinks().vgb_view_autoread);
  EXPECT_FALSE(frame->PlayState.vgb_view_autoread);
  EXPECT_FALSE(frame->PlayState.vgb_disc_playing);
}

TEST_F(BookWiring, TheNewFormMeasuresAnMp3ThatLameMade) {
  const std::string wav = folder.File("tone.wav"), mp3 = folder.File("Long Tone.mp3");
  ASSERT_TRUE(Testing::WriteWav(wav, {.milliseconds = 65000, .sampleRate = 22050}));
  ASSERT_EQ(std::system(("lame --quiet -b 64 '" + wav + "' '" + mp3 + "'").c_str()), 0);
  EXPECT_TRUE(BookFileIsMpegAudio(Utf8ToUtf16(mp3)));
  EXPECT_EQ(BookFilePlayingSeconds(Utf8ToUtf16(mp3)), 65);
  // A WAV, a text file named ".mp3" and a missing file are no MPEG audio.
  const std::string text = folder.File("notes.mp3");
  std::ofstream(text) << "not audio";
  for (const std::string& other : {wav, text, folder.File("missing.mp3")}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(BookFileIsMpegAudio(Utf8ToUtf16(other)));
    EXPECT_EQ(BookFilePlayingSeconds(Utf8ToUtf16(other)), std::nullopt);
  }
  // Without a sound output the form measures nothing, as it should; the
  // test stands in for one.
  BookFormLinks().AudioOutputCount = [] { return 1; };
  ShowDiscs(NightTrain);
  seams.dialogs.openAnswers.push_back(Utf8ToUtf16(mp3));
  Answer(u"bt_yes");
  std::u16string measured;
  seams.driver.OnModal(u"fm1110", [&](vcl::TForm&) {
    Testing::Click(*entry, u"bt_instdetails");
    EXPECT_EQ(entry->ed_title->Text(), u"Long Tone");
    measured = entry->ed_ISBN->Text();
    entry->Close();
  });
  panel->lb_book_data_recnewClick(nullptr);
  EXPECT_THAT(platform::Utf16ToUtf8(measured), ::testing::MatchesRegex("1 [^ ]* 5 [^ ]* "));
}

}  // namespace
}  // namespace dovra::testing

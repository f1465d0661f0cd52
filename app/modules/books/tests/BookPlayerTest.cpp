// Playing discs and films on the real main window over a copy of the
// built master: five discs (artist "-") with 1 s WAV files the test
// writes, Night Train, Old Roads (lent), Cold Spring (file removed), Deep
// Blue and Echo, and the film Harbour Lights (a 2 s 320 x 240 video made
// by ffmpeg). The list the books panel shows stands in as a query of the
// discs in their order. The files play in real time without a sound card
// while the test clock drives the program's timers; every wait is bounded.
#include <gmock/gmock.h>

#include <QDeadlineTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/modules/books/hv1000books_play.h"
#include "app/modules/books/hv2100.h"
#include "app/modules/books/hv9100.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv5000.h"
#include "app/system/ComponentOps.h"
#include "app/system/tests/SystemTesting.h"
#include "engine/components/DVEQuery.h"
#include "platform/os/Drives.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/testing/MediaFiles.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// Turns the program's UTF-16 texts into UTF-8, so that the expected values in the tests can be
// plain narrow literals.
std::string Utf8(const std::u16string& s) {
  return Utf16ToUtf8(s);
}

// In milliseconds of real time, not of the test clock: the default after which Pump gives up and
// returns false.
constexpr int kLimitMs = 20000;

// Each test gets its own copy of the master, a main window and a player. The tests press the
// window's handlers, let time pass with Tick or Pump, and then look at P() for the play list's
// state, at fm->medplay for the file itself and at the captions for what the user sees.
struct BookPlayer : ServicesFixture {
  // The order matters: the master is opened before the data module, the discs are inserted before
  // the list query runs, and the texts are loaded before the window is laid out. The player is
  // installed last, on a window that is already marked ready.
  BookPlayer() {
    system = OpenMaster(folder);
    seams.clock.SetNow(platform::EncodeDate(2016, 1, 5) + platform::EncodeTime(10, 0, 0, 0));
    books = std::make_unique<Tdm9100>(nullptr);
    books->DoCreate();
    AddDiscs();
    // If the data module already has a query of this name it is used and its SQL replaced.
    // Otherwise one is made with the module as its owner and given the same name, so that a lookup
    // by name finds it. Either way list is a plain pointer that this fixture does not delete.
    list = dynamic_cast<dve::TDVEQuery*>(books->FindComponent(u"quhv_book_data_recs"));
    if (!list) {
      list = new dve::TDVEQuery(books.get());
      list->SetName(u"quhv_book_data_recs");
    }
    list->SetDatabaseName("DBBrevane");
    ShowMode(u"disc");

    system->tbhv_syst_master->Open();
    frame->AfterConstruction();
    frame->SetBounds(0, 0, 1280, 800);
    frame->apn_global->SetVisible(true);
    // The language caption is set before the texts are loaded, and the German parts of the tests
    // keep to the same order.
    ops::SetCaption(frame->Named(u"pn_bott_lang"), u"EN");
    frame->vgb_texts_active = true;
    frame->proc_load_multi_language(u"EN");
    frame->Show();
    frame->FormResize(frame.get());
    frame->proc_search_all_multi_text(1000, 0, frame.get());
    frame->proc_search_all_multi_text(1000, 1, frame.get());
    frameForms.MessageWindow();
    frame->vgb_validate_clicks = false;
    // The timers of the player wait for this flag. Left false, the running title would stand still
    // and the bar would neither show nor hide.
    frame->vgb_ready = true;
    player = &InstallBookPlayer(*frame);
    // The global form pointer is read after the installation and kept in fm, which the tests and
    // the destructor use from here on.
    fm = fm2100;
  }
  // The player is closed while the window and the data module still exist. Then the window goes,
  // and the data module with the list query goes after it.
  ~BookPlayer() override {
    if (fm) fm->my_own_close_query();
    frame->Hide();
    frame.reset();
    books.reset();
  }

  // ---- The fixture's rows and files ----
  int32_t AddRow(const std::u16string& mode, const std::u16string& title, const std::string& file, int32_t lend) {
    // A lend value of 0 means the disc is lent out and 1 that it is there. The author column takes
    // the member author, so AddDiscs has to fill that before its first call here.
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(
        u"INSERT INTO hv_book_hist (hv_book_hist_disc, hv_book_hist_title, hv_book_hist_discfile, hv_book_hist_lend, "
        u"hv_book_hist_author_id) VALUES (:mode, :title, :file, :lend, :author)");
    q.ParamByName(u"mode")->SetAsWideString(mode);
    q.ParamByName(u"title")->SetAsWideString(title);
    q.ParamByName(u"file")->SetAsWideString(Utf8ToUtf16(file));
    q.ParamByName(u"lend")->SetAsInteger(lend);
    q.ParamByName(u"author")->SetAsInteger(author);
    q.ExecSQL();
    // The new id is read back as the highest one in the table, which holds as long as ids grow and
    // nobody else inserts between the two statements.
    const std::vector<std::u16string> ids = SelectRows(u"SELECT MAX(hv_book_hist_id) FROM hv_book_hist");
    return platform::StrToInt(ids.at(0));
  }
  // Disc i has its path in files[i] and its record in ids[i], and because the list is sorted by
  // id, i is also its index in the play list. Index 1 is lent and index 2 has no file, so 0, 3 and
  // 4 are the playable ones.
  void AddDiscs() {
    ExecuteSql(u"INSERT INTO hv_book_author (hv_book_author_desc, hv_book_author_disc) VALUES ('-', 'disc')");
    author = platform::StrToInt(SelectRows(u"SELECT MAX(hv_book_author_id) FROM hv_book_author").at(0));
    const char16_t* titles[] = {u"Night Train", u"Old Roads", u"Cold Spring", u"Deep Blue", u"Echo"};
    for (int i = 0; i < 5; ++i) {
      const std::string file = folder.File("disc" + std::to_string(i) + ".wav");
      EXPECT_TRUE(vcl::Testing::WriteWav(file));
      files.push_back(file);
      ids.push_back(AddRow(u"disc", titles[i], file, i == 1 ? 0 : 1));
    }
    // The file is removed after its row was written, so the record still names a path where
    // nothing exists.
    fs::remove(files[2]);
    // Just the path is stored here. The video is made by the film test, as the other tests do not
    // play it.
    film = folder.File("harbour.avi");
    filmId = AddRow(u"film", u"Harbour Lights", film, 1);
  }
  // The mode goes into the SQL text as it is, so it must not contain a quote. The window's own
  // mode is set along with the list, because the play commands depend on it: "play all" does
  // nothing while it is "book".
  void ShowMode(const std::u16string& mode) {
    list->Close();
    list->SetSQLText(
        u"SELECT hv_book_hist_id AS ID, hv_book_hist_title AS Title FROM hv_book_hist WHERE "
        u"hv_book_hist_disc = '" +
        mode + u"' ORDER BY hv_book_hist_id");
    list->Open();
    if (frame) frame->vgs_bookmode = mode;
  }
  // Closing and opening again lets the list see rows that a test changed by SQL. The failed
  // assertions here leave this helper but not the calling test, which goes on with its next line.
  void Select(int32_t id) {
    list->Close();
    list->Open();
    ASSERT_TRUE(list->Active());
    ASSERT_TRUE(list->Locate(u"ID", platform::Variant(id), 0));
  }

  // ---- Time ----
  // Runs the loop, the test clock 10 ms a turn, until pred holds or the
  // limit of real time passed (the files play in real time).
  bool Pump(const std::function<bool()>& pred, int limitMs = kLimitMs) {
    // The condition is tested before the deadline and before any turn, so one that already holds
    // returns true at once without moving the clock.
    const QDeadlineTimer deadline(limitMs);
    while (!pred()) {
      if (deadline.hasExpired()) return false;
      // A turn moves the test clock by 10 ms and sleeps at least 2 ms, so the program's timers run
      // at most five times as fast as the files play. Without the sleep the timers would race far
      // ahead of the sound.
      seams.clock.Advance(10);
      vcl::ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // One tick of the bar's timer.
  void Tick(uint32_t ms = 100) {
    // The clock jumps by the whole of ms before the messages run, and no real time is waited for.
    // The timers fire but the file hardly moves on, which is what separates this from Pump.
    seams.clock.Advance(ms);
    vcl::ProcessMessages();
  }
  // Has to be called before the action that raises the message, since the box is modal and the
  // action does not return until it is closed. Caption and text are stored in boxes before the
  // click on OK.
  void Answer() {
    seams.driver.OnModal(u"fm9910", [this](vcl::TForm& f) {
      boxes.push_back(ops::Caption(f.FindComponent(u"lb_form2_caption")) + ops::Caption(f.FindComponent(u"lb_text")));
      vcl::Testing::Click(f, u"bt_ok");
    });
  }
  // Looks through the messages collected since boxes was last cleared, so a test that repeats a
  // case has to clear it first.
  bool Shown(const char* code) const {
    return std::any_of(boxes.begin(), boxes.end(),
                       [code](const std::u16string& b) { return Utf8(b).find(code) != std::string::npos; });
  }
  TPlayState& P() { return frame->PlayState; }
  vcl::TControl& Bar() { return *ops::Control(frame->Named(u"pn_bott_all_atop")); }
  // Asks the media control and not the play list's flag, because the two can differ: after a stop
  // vgb_disc_playing is still true while the control is in mpStopped.
  bool Playing() { return fm->medplay->Mode() == vcl::mpPlaying; }
  std::u16string Caption(const char16_t* name) { return ops::Caption(frame->Named(name)); }
  std::string Grab(TForm& f, const char* state) { return vcl::Testing::Grab(f, Utf8ToUtf16(state), "BookPlayerTest"); }

  // Declared before the database and the windows, so it is destroyed after them and the files they
  // use are there until the end.
  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
  std::unique_ptr<Tdm9100> books;
  dve::TDVEQuery* list = nullptr;
  std::unique_ptr<Tfm1000> frame = std::make_unique<Tfm1000>(nullptr);
  TLinkedForms frameForms{*frame};
  TBookPlayer* player = nullptr;
  Tfm2100* fm = nullptr;
  int32_t author = 0;
  std::vector<std::string> files;
  std::vector<int32_t> ids;
  std::string film;
  int32_t filmId = 0;
  std::vector<std::u16string> boxes;
};

TEST_F(BookPlayer, PlayOneOnALentDiscIsRefusedUntilItsReturnThenThePlayerBarShowsIt) {
  Select(ids[1]);
  Answer();
  frame->bts_book_readoneClick(frame.get());
  EXPECT_TRUE(Shown("[M210001]")) << "shown with the confirmations off";
  EXPECT_FALSE(P().vgb_disc_playing);
  Tick();
  EXPECT_FALSE(Bar().Visible());
  EXPECT_EQ(fm->medplay->Mode(), vcl::mpNotReady);

  // The list is not opened again after this update, and it selects just the id and the title. The
  // second click can therefore succeed only by reading the lend state from the table.
  ExecuteSql(u"UPDATE hv_book_hist SET hv_book_hist_lend = 1 WHERE hv_book_hist_id = " + platform::IntToStr(ids[1]));
  frame->bts_book_readoneClick(frame.get());
  EXPECT_TRUE(P().vgb_disc_playing);
  EXPECT_TRUE(Playing());
  Tick();
  EXPECT_TRUE(Bar().Visible());
  EXPECT_EQ(Bar().Height(), 33);
  // The strip's text is the translated prefix, the title with the artist in brackets and a full
  // stop. The bar's own title has neither prefix nor full stop.
  const std::string expected = Utf8(platform::Trim(Caption(u"pn_playingnow"))) + " Old Roads (-).";
  EXPECT_EQ(Utf8(Caption(u"lb_playingnow")), expected);
  EXPECT_EQ(Utf8(Caption(u"pn_play_filename")), "Old Roads (-)");
  EXPECT_EQ(P().vgi_play_count, 1);
  // Played to its end in play-one mode the player closes, and the bar goes
  // within a tick.
  ASSERT_TRUE(Pump([&] { return !P().vgb_disc_playing; }));
  Tick();
  EXPECT_FALSE(Bar().Visible());
  EXPECT_EQ(Bar().Height(), 0);
  EXPECT_FALSE(ops::Visible(frame->Named(u"pn_metro_disc_listen")));
}

TEST_F(BookPlayer, PlayAllFromTheThirdGoesOnInListOrderAndEndsWhenEveryFileIsGone) {
  Select(ids[2]);
  // Builds the play list without starting it. The index is the place of the given id, 2 for the
  // third disc, and the last index is the count less one, 5 - 1 = 4.
  ASSERT_TRUE(player->LoadDiscPlay(ids[2], 5, u"", u"", u""));
  EXPECT_EQ(P().vgi_play_index, 2);
  EXPECT_EQ(P().vgi_play_last, 4);
  EXPECT_THAT(P().vga_playlist, ::testing::SizeIs(5));
  EXPECT_EQ(Utf8(P().vga_playlist[1].State), "ERROR") << "lent";
  EXPECT_EQ(Utf8(P().vga_playlist[2].State), "ERROR") << "no file";
  EXPECT_EQ(Utf8(P().vga_playlist[3].State), "OK");

  frame->bt_book_disc_playit_allClick(frame.get());
  // Cold Spring fails at once; Deep Blue plays.
  EXPECT_EQ(P().vgi_play_index, 3);
  EXPECT_TRUE(Playing());
  // Cold Spring has failed once by now, so a 0 here shows that the start of Deep Blue set the
  // count back.
  EXPECT_EQ(P().vgi_play_failures, 0);
  std::vector<int32_t> played{P().vgi_play_index};
  ASSERT_TRUE(Pump([&] {
    // An index is noted only while the control plays, so entries passed over for an error do not
    // appear. After 4 the list wraps to 0, then 1 and 2 fail, and 3 comes round again.
    if (Playing() && played.back() != P().vgi_play_index) played.push_back(P().vgi_play_index);
    return played.size() >= 4;
  }));
  EXPECT_EQ(played, (std::vector<int32_t>{3, 4, 0, 3})) << "Old Roads and Cold Spring fail and are passed";
  EXPECT_EQ(P().vgi_play_failures, 0) << "back to 0 on each playable entry";

  // Every file gone after the list was built: the starts fail until as
  // many failed in a row as the list has entries.
  for (const std::string& f : files) fs::remove(f);
  Answer();
  // From index 3 the starts go on through 4, 0, 1, 2 and 3 again, which makes five failures for
  // five entries. Without this limit a list that wraps would look for a playable file forever.
  frame->bts_disc_play_nextClick(frame.get());
  ASSERT_TRUE(Pump([&] { return !boxes.empty(); }));
  EXPECT_TRUE(Shown("[M210001]"));
  EXPECT_EQ(boxes.size(), 1u) << "one message for the whole list";
  EXPECT_EQ(P().vgi_play_failures, 5) << "as many failed starts in a row as entries";
  for (const TPlayEntry& e : P().vga_playlist) EXPECT_EQ(Utf8(e.State), "ERROR") << Utf8(e.Title);
  EXPECT_FALSE(P().vgb_disc_playing);
  EXPECT_EQ(fm->medplay->Mode(), vcl::mpNotReady);
  Tick();
  EXPECT_FALSE(Bar().Visible());
}

TEST_F(BookPlayer, OneEntryRepeatsInPlayAllAndMixedPlayTakesTheSeededSteps) {
  // A list of one playable entry in play-all mode plays again and again.
  P().vga_playlist = {
      {.ID = platform::IntToStr(ids[4]), .File = Utf8ToUtf16(files[4]), .State = u"OK", .Title = u"Echo"}};
  // The list is put together by hand, without the database. With index and last both 0 the entry
  // after 0 is 0 again, and mode 2 is play all, as 1 is play one and 3 is mixed.
  P().vgi_play_index = P().vgi_play_last = 0;
  P().vgi_play_count = 1;
  P().vgi_play_mode = 2;
  P().vgb_disc_playing = true;
  fm->medplay->SetFileName(Utf8ToUtf16(files[4]));
  fm->StartPlay();
  int starts = 0;
  int64_t last = 0;
  ASSERT_TRUE(Pump([&] {
    const int64_t now = fm->medplay->Position();
    // A restart shows as the position falling back by more than 300 ms, for example from 950 to
    // 20. Small steps back in the reported position are not counted.
    if (Playing() && now + 300 < last) ++starts;
    last = now;
    return starts >= 2;
  }));
  EXPECT_TRUE(P().vgb_disc_playing);
  fm->my_own_close_query();

  // Mixed from Cold Spring (index 2, no file): a step of 3 gives Old Roads
  // (1, lent), then 2 more gives Deep Blue (3), which plays.
  std::vector<int32_t> steps{3, 2};
  std::vector<int32_t> ranges;
  // Replaces the random step by the values in steps and notes each range asked for. Once they are
  // used up it returns 0, so an extra step shows as a third range in the check below instead of
  // reading an empty vector.
  fm->RandomStep = [&](int32_t range) {
    ranges.push_back(range);
    const int32_t s = steps.empty() ? 0 : steps.front();
    if (!steps.empty()) steps.erase(steps.begin());
    return s;
  };
  Select(ids[2]);
  frame->bt_book_disc_playit_mixClick(frame.get());
  EXPECT_EQ(P().vgi_play_mode, 3);
  EXPECT_EQ(P().vgi_play_index, 3);
  EXPECT_TRUE(Playing());
  EXPECT_EQ(ranges, (std::vector<int32_t>{4, 4})) << "a step from 0 to last - 1";
  EXPECT_EQ(Utf8(P().vga_playlist[2].State), "ERROR");
}

TEST_F(BookPlayer, TheRunningTitleStopAndPauseAndTheTimersThatWaitForTheReadyWindow) {
  Select(ids[3]);
  frame->bt_book_disc_playit_allClick(frame.get());
  ASSERT_TRUE(Playing());
  Tick();
  ASSERT_TRUE(Bar().Visible());
  // Short title: n + 1 blanks from the measured widths, rotating a
  // character a tick.
  auto walked = [&] { return Caption(u"pn_play_filename"); };
  Tick(125);
  const std::u16string first = walked();
  ASSERT_EQ(Utf8(first.substr(0, 13)), "Deep Blue (-)");
  // The first 13 characters are "Deep Blue (-)", so the rest of the caption is the padding in
  // front of the next round.
  const size_t blanks = first.size() - 13;
  EXPECT_GT(blanks, 5u) << "a narrow title takes the room the bar leaves";
  Tick(125);
  EXPECT_EQ(Utf8(walked()), Utf8(first.substr(1) + first.substr(0, 1)));

  // While the window is not ready (a maintenance dialog, the language
  // change) the title stands and the bar neither shows nor hides.
  frame->vgb_ready = false;
  const std::u16string standing = walked();
  Tick(500);
  EXPECT_EQ(walked(), standing);
  // With the window ready, a false flag would take the bar away within a tick, so a bar still
  // visible shows that the timer waits. The flag is set back before vgb_ready, so that no tick
  // finds a ready window with nothing playing.
  P().vgb_disc_playing = false;
  Tick();
  EXPECT_TRUE(Bar().Visible());
  P().vgb_disc_playing = true;
  frame->vgb_ready = true;

  // Stop: position 0, play tile on, pause and stop off, the title still.
  frame->bts_disc_play_stopClick(frame.get());
  EXPECT_EQ(fm->medplay->Mode(), vcl::mpStopped);
  EXPECT_EQ(fm->medplay->Position(), 0);
  EXPECT_TRUE(ops::Control(frame->Named(u"bts_disc_play_play"))->Enabled());
  EXPECT_FALSE(ops::Control(frame->Named(u"bts_disc_play_pause"))->Enabled());
  EXPECT_FALSE(ops::Control(frame->Named(u"bts_disc_play_stop"))->Enabled());
  EXPECT_EQ(Utf8(walked()), "Deep Blue (-)");
  Tick(500);
  EXPECT_EQ(Utf8(walked()), "Deep Blue (-)");
  // Stop and close differ here: a stop keeps the list and the flag so that play can start again,
  // whereas a close ends both the flag and the loaded file.
  EXPECT_TRUE(P().vgb_disc_playing) << "a stop keeps the list";
  // Play again, then pause twice: it resumes.
  frame->bts_disc_play_playClick(frame.get());
  EXPECT_TRUE(Playing());
  frame->bts_disc_play_pauseClick(frame.get());
  EXPECT_EQ(fm->medplay->Mode(), vcl::mpPaused);
  EXPECT_FALSE(ops::Control(frame->Named(u"bts_disc_play_stop"))->Enabled());
  frame->bts_disc_play_pauseClick(frame.get());
  EXPECT_TRUE(Playing());
  EXPECT_TRUE(ops::Control(frame->Named(u"bts_disc_play_stop"))->Enabled());

  // A modified title of the entry playing shows in the strips, not in the
  // running title; one wider than the bar gets five blanks.
  const std::u16string wide(100, u'W');
  ExecuteSql(u"UPDATE hv_book_hist SET hv_book_hist_title = '" + wide + u"' WHERE hv_book_hist_id = " +
             platform::IntToStr(P().Current() ? platform::StrToInt(P().Current()->ID) : 0));
  // The player is stopped so that the title stands still. While it rotates, the comparison with
  // the text taken before could fail through a tick alone.
  frame->bts_disc_play_stopClick(frame.get());
  const std::u16string before = walked();
  EXPECT_EQ(frame->CheckIfDiscPlaying(ids[3], u"MODIFY"), 1);
  EXPECT_EQ(walked(), before);
  EXPECT_THAT(Utf8(Caption(u"lb_playingnow")), ::testing::HasSubstr("WWWW"));
  frame->bts_disc_play_playClick(frame.get());
  Tick(125);
  const std::u16string padded = walked();
  // 100 characters of title, 4 of artist and 5 blanks make 109. The walk moves characters from the
  // front to the end, so the length is the same at whatever point it is read.
  EXPECT_EQ(padded.size(), wide.size() + 5 + 4);  // " (-)" and five blanks
}

TEST_F(BookPlayer, TimesSeeksAndTheEndOfAnEntry) {
  // The other discs last a second, too short to seek in. At 59 seconds one percent is 590 ms, and
  // the length still shows without hours.
  const std::string long59 = folder.File("long.wav");
  ASSERT_TRUE(vcl::Testing::WriteWav(long59, {.milliseconds = 59000}));
  ExecuteSql(u"UPDATE hv_book_hist SET hv_book_hist_discfile = '" + Utf8ToUtf16(long59) +
             u"' WHERE hv_book_hist_id = " + platform::IntToStr(ids[3]));
  Select(ids[3]);
  frame->bt_book_disc_playit_allClick(frame.get());
  ASSERT_TRUE(Playing());
  EXPECT_EQ(Utf8(fm->pn_ztime->Caption()), "00:59");
  // Sets a start position without playing from it, and ShowTime is told to use that. 30000 of
  // 59000 ms gives 30 seconds played and 29 left.
  fm->medplay->SetStartPos(30000);
  fm->ShowTime(u"startpos");
  EXPECT_EQ(Utf8(fm->pn_ytime->Caption()), "+ 00:30");
  EXPECT_EQ(Utf8(fm->pn_xtime->Caption()), "- 00:29");
  EXPECT_EQ(Utf8(Caption(u"pn_ytime")), "00:30") << "the main window's time";

  // Seeks in 10 % steps, from what the percentage shows.
  ASSERT_TRUE(Pump([&] { return fm->medplay->Position() > 0; }));
  // The seek handlers take their starting point from this caption, so writing it sets up a case
  // without waiting for the file. 95 + 10 is held at 99, and 5 - 10 further down is held at 0.
  fm->lb_count->SetCaption(u"95");
  fm->sb_nextxClick(fm);
  EXPECT_EQ(Utf8(fm->pn_count->Caption()), "99 %");
  EXPECT_EQ(fm->medplay->Mode(), vcl::mpPaused);
  EXPECT_TRUE(fm->vgb_seek_pending);
  fm->lb_count->SetCaption(u"5");
  fm->sb_prevxClick(fm);
  EXPECT_EQ(Utf8(fm->pn_count->Caption()), "0 %");
  fm->sb_lastxClick(fm);
  EXPECT_EQ(Utf8(fm->pn_count->Caption()), "99 %");
  // 99 percent of 59000 ms. The seek stops short of 100, because reaching 100 would end the entry
  // and start the next.
  EXPECT_EQ(fm->medplay->StartPos(), 58410);
  // The pending seek starts the next play there.
  fm->mp_greenClick(fm);
  // Play begins at 58410, which leaves 590 ms to be seen in. The limit of 58000 can be met by this
  // entry alone, as the others are a second long.
  ASSERT_TRUE(Pump([&] { return Playing() && fm->medplay->Position() >= 58000; }));
  EXPECT_FALSE(fm->vgb_seek_pending);

  // The percentage reaching "100" stops the entry and plays the next, with
  // no notification of the control's own asked for.
  Select(ids[0]);
  frame->bt_book_disc_playit_allClick(frame.get());
  ASSERT_EQ(P().vgi_play_index, 0);
  // With the control's own notice off, the move to the next entry can come only from the
  // percentage that the program's timer works out.
  fm->medplay->SetNotify(false);
  ASSERT_TRUE(Pump([&] { return P().vgi_play_index != 0; }));
  EXPECT_EQ(P().vgi_play_index, 3) << "Old Roads is lent and Cold Spring has no file";
  EXPECT_TRUE(Playing());
}

TEST_F(BookPlayer, RecordChangesMoveOnOrCloseAndTheLockStopsThePlayer) {
  Select(ids[3]);
  frame->bt_book_disc_playit_allClick(frame.get());
  ASSERT_EQ(P().vgi_play_index, 3);
  // Deleting the disc playing moves on to the next entry.
  ExecuteSql(u"DELETE FROM hv_book_hist WHERE hv_book_hist_id = " + platform::IntToStr(ids[3]));
  EXPECT_EQ(frame->CheckIfDiscPlaying(ids[3], u"DELETE"), 1);
  // Play all takes the next entry, 4 after 3. The lending below then wraps from the last one to 0.
  EXPECT_EQ(P().vgi_play_index, 4);
  EXPECT_TRUE(Playing());
  // Lending it out does the same.
  EXPECT_EQ(frame->CheckIfDiscPlaying(ids[4], u"LEND-YES"), 1);
  EXPECT_EQ(P().vgi_play_index, 0);
  // Returning another disc makes its entry playable again.
  EXPECT_EQ(frame->CheckIfDiscPlaying(ids[1], u"LEND-NO"), 1);
  // CheckIfDiscPlaying alone changes the entry here. The row in the table still says lent, as the
  // test did not update it.
  EXPECT_EQ(Utf8(P().vga_playlist[1].State), "OK");
  // An id not in the list changes nothing.
  EXPECT_EQ(frame->CheckIfDiscPlaying(filmId, u"DELETE"), 1);
  EXPECT_EQ(P().vgi_play_index, 0);

  // In play-one mode a lent disc closes the player.
  Select(ids[0]);
  frame->bts_book_readoneClick(frame.get());
  ASSERT_TRUE(Playing());
  frame->CheckIfDiscPlaying(ids[0], u"LEND-YES");
  // Play one has no next entry to move to, so the same change that moves play all on ends the
  // playing here.
  EXPECT_FALSE(P().vgb_disc_playing);
  EXPECT_EQ(fm->medplay->Mode(), vcl::mpNotReady);

  // The side menu's play commands by the mode: all (50211) in "disc".
  Select(ids[0]);
  // Sets each disc back to not lent, so that the menu commands below are not refused for a lent
  // one.
  ExecuteSql(u"UPDATE hv_book_hist SET hv_book_hist_lend = 1");
  EXPECT_TRUE(frame->Activate_Menus_Actions(50211));
  EXPECT_EQ(P().vgi_play_mode, 2);
  EXPECT_TRUE(Playing());
  EXPECT_TRUE(frame->Activate_Menus_Actions(50111));
  EXPECT_EQ(P().vgi_play_mode, 1);
  EXPECT_EQ(P().vgi_play_count, 1);
  EXPECT_TRUE(frame->Activate_Menus_Actions(50311));
  EXPECT_EQ(P().vgi_play_mode, 3);
  ShowMode(u"book");
  EXPECT_TRUE(frame->Activate_Menus_Actions(50211));
  // The mode is still the 3 of the mixed command before. The menu call itself returns true even
  // though it started nothing.
  EXPECT_EQ(P().vgi_play_mode, 3) << "play all is for discs only";
  ShowMode(u"disc");

  // The lock's stop: the close slot stops and closes the player.
  Select(ids[0]);
  ExecuteSql(u"UPDATE hv_book_hist SET hv_book_hist_lend = 1");
  frame->bt_book_disc_playit_allClick(frame.get());
  ASSERT_TRUE(Playing());
  frame->bts_disc_play_closeClick(frame.get());
  EXPECT_FALSE(P().vgb_disc_playing);
  EXPECT_EQ(fm->medplay->Mode(), vcl::mpNotReady);
}

// Four kinds of damage: a file without a byte, text under a sound file's name, a header that
// claims 100000 bytes more than there are, and a file cut off while it plays. In each case the
// player has to come to rest by itself.
TEST_F(BookPlayer, DamagedFilesEndInTheFailurePathWithoutAPlayerLeftPlaying) {
  const std::string empty = folder.File("empty.mp3");
  std::ofstream(empty, std::ios::binary).flush();
  const std::string text = folder.File("text.wav");
  std::ofstream(text) << "words, not sound\n";
  const std::string claims = folder.File("claims.wav");
  ASSERT_TRUE(vcl::Testing::WriteWav(claims, {.milliseconds = 500, .extraClaimed = 100000}));
  const std::string cut = folder.File("cut.wav");
  ASSERT_TRUE(vcl::Testing::WriteWav(cut, {.milliseconds = 3000}));
  for (const std::string& file : {empty, text, claims, cut}) {
    SCOPED_TRACE(file);
    boxes.clear();
    ExecuteSql(u"UPDATE hv_book_hist SET hv_book_hist_discfile = '" + Utf8ToUtf16(file) +
               u"' WHERE hv_book_hist_id = " + platform::IntToStr(ids[0]));
    Select(ids[0]);
    Answer();
    frame->bts_book_readoneClick(frame.get());
    if (file == cut) {
      // The file must really be playing before it is cut to 200 bytes, otherwise this would be
      // just another file that cannot be opened.
      ASSERT_TRUE(Pump([&] { return fm->medplay->Position() > 100; }));
      fs::resize_file(cut, 200);
    }
    ASSERT_TRUE(Pump([&] { return !P().vgb_disc_playing; }));
    EXPECT_NE(fm->medplay->Mode(), vcl::mpPlaying);
    Tick();
    EXPECT_FALSE(Bar().Visible());
    // The message is required only for the two files that hold no sound. The other two contain
    // real sound at the start and may play and simply end.
    if (file == empty || file == text) {
      EXPECT_TRUE(Shown("[M210001]"));
    }
    // What the driver noted as failures for this file is dropped, so that it does not count
    // against the next one.
    seams.driver.failures.clear();
  }
}

TEST_F(BookPlayer, TheFilmWindowAndItsLargeSize) {
  ASSERT_TRUE(vcl::Testing::MakeVideo(film, 320, 240, 2000)) << "ffmpeg is needed";
  ShowMode(u"film");
  Select(filmId);
  bool played = false;
  // The film form is modal, so the click below does not return until it closes. The checks
  // therefore run inside this handler, which also has to close the form at its end.
  seams.driver.OnModal(u"fm2100", [&](vcl::TForm& f) {
    played = Pump([&] { return Playing(); });
    EXPECT_EQ(f.Height(), 394);
    EXPECT_EQ(f.Width(), 320);
    EXPECT_FALSE(fm->bt_maxmin->Visible()) << "below 850 pixels";
    EXPECT_EQ(Utf8(fm->lb_hvco_info->Caption()), "Harbour Lights");
    Grab(f, "film");
    fm->bt_closexClick(fm);
  });
  frame->bts_book_readoneClick(frame.get());
  EXPECT_TRUE(played);
  EXPECT_FALSE(fm->Visible());
  EXPECT_EQ(fm->medplay->Mode(), vcl::mpNotReady);
  EXPECT_TRUE(ops::Visible(frame->Named(u"bts_book_readone")) || frame->Named(u"bts_book_readone") == nullptr);

  // At a height of 900 the window is above the 850 pixels from which the size button shows. The
  // large size is then 90 percent of it, 810.
  frame->SetBounds(0, 0, 1280, 900);
  seams.driver.OnModal(u"fm2100", [&](vcl::TForm& f) {
    played = Pump([&] { return Playing(); });
    EXPECT_TRUE(fm->bt_maxmin->Visible());
    fm->bt_maxminxClick(fm);
    EXPECT_EQ(f.Height(), 810);
    EXPECT_EQ(f.Width(), 875);
    EXPECT_TRUE(fm->vgb_size_large);
    Grab(f, "film-large");
    fm->bt_closexClick(fm);
  });
  frame->bts_book_readoneClick(frame.get());
  EXPECT_TRUE(played);

  // In German: the tiles and the title line in the language.
  frame->SetBounds(0, 0, 1280, 800);
  ops::SetCaption(frame->Named(u"pn_bott_lang"), u"DE");
  frame->proc_load_multi_language(u"DE");
  seams.driver.OnModal(u"fm2100", [&](vcl::TForm& f) {
    played = Pump([&] { return Playing(); });
    EXPECT_EQ(Utf8(fm->mp_yellow->Caption()), "Pause");
    EXPECT_EQ(Utf8(fm->bt_close->Caption()), "Schließen");
    Grab(f, "film-de");
    fm->bt_closexClick(fm);
  });
  frame->bts_book_readoneClick(frame.get());
  EXPECT_TRUE(played);
  ops::SetCaption(frame->Named(u"pn_bott_lang"), u"EN");
  frame->proc_load_multi_language(u"EN");

  // A film on a network file system counts as missing, as one that is
  // gone does: the form opens, the error shows, the form closes, and the
  // detail line is refreshed while the picture grid shows.
  auto* grid = vcl::Make<vcl::TPanel>(u"dg_book_image", frame->pn_apps_overview, {.Bounds = {0, 0, 10, 10}});
  frame->aps_global->SetPageIndex(0);
  int refreshed = 0;
  fm->RefreshDetailLine = [&] { ++refreshed; };
  // Reports one type for paths that contain the film's name and another for the rest, so that only
  // the film seems to lie on a network.
  platform::SetFileSystemTypeHook(
      [](const std::string& path) -> int64_t { return path.find("harbour") != std::string::npos ? 0x6969 : 0xEF53; });
  // The network case comes first, while the film is still there and playable, so its refusal can
  // come only from the reported type. The second pass takes the hook off before it removes the
  // file, which leaves the missing file as the sole reason.
  for (const char* how : {"network", "missing"}) {
    SCOPED_TRACE(how);
    if (std::string(how) == "missing") {
      platform::SetFileSystemTypeHook(nullptr);
      fs::remove(film);
    }
    boxes.clear();
    refreshed = 0;
    Answer();
    bool opened = false;
    seams.driver.OnModal(u"fm2100", [&](vcl::TForm& f) {
      opened = f.Visible();
      // Waits until the form has closed or the message has come, whichever is first. The handler
      // does not close the form itself, as closing it after the error is the program's part.
      Pump([&] { return !f.Visible() || !boxes.empty(); });
    });
    frame->bts_book_readoneClick(frame.get());
    EXPECT_TRUE(opened);
    EXPECT_TRUE(Shown("[M210001]"));
    EXPECT_FALSE(fm->Visible());
    if (ops::Visible(grid)) {
      EXPECT_GE(refreshed, 1);
    }
  }
  platform::SetFileSystemTypeHook(nullptr);
}

TEST_F(BookPlayer, TheOverlayMirrorsTheStripAndItsStopTileClosesThePlayer) {
  // A local of the test, so it is gone before the fixture takes down the window it was given. Its
  // controls carry the names of the main window's with q5000 at the end.
  Tfm5000 overlay(nullptr, *frame);
  overlay.Show();
  ASSERT_NE(frame->OnOverlay(u"pn_metro_disc_listenq5000"), nullptr);
  Select(ids[3]);
  frame->bt_book_disc_playit_allClick(frame.get());
  ASSERT_TRUE(Playing());
  Tick();
  EXPECT_TRUE(ops::Visible(frame->OnOverlay(u"pn_metro_disc_listenq5000")));
  frame->FormResize(frame.get());
  EXPECT_EQ(Utf8(ops::Caption(frame->OnOverlay(u"lb_playingnowq5000"))), Utf8(Caption(u"lb_playingnowq")));
  EXPECT_THAT(Utf8(Caption(u"lb_playingnowq")), ::testing::HasSubstr("Deep Blue (-)."));
  auto* bar = dynamic_cast<vcl::TProgressBar*>(frame->OnOverlay(u"pb_progress_disc_1000q5000"));
  ASSERT_NE(bar, nullptr);
  // The bar counts in milliseconds of the file, so its position can be compared with the control's
  // without converting to percent.
  EXPECT_EQ(bar->Max(), static_cast<int32_t>(fm->medplay->Length()));
  ASSERT_TRUE(Pump([&] { return bar->Position() > 0; }));
  ops::Control(frame->OnOverlay(u"bts_disc_play_closeq5000"))->Click();
  EXPECT_FALSE(P().vgb_disc_playing);
  EXPECT_EQ(fm->medplay->Mode(), vcl::mpNotReady);
  overlay.Hide();
}

TEST_F(BookPlayer, ThePlayerBarOnTheWindowInEnglishAndGerman) {
  Select(ids[3]);
  frame->bt_book_disc_playit_allClick(frame.get());
  ASSERT_TRUE(Playing());
  Tick();
  Tick(125);
  ASSERT_TRUE(Bar().Visible());
  EXPECT_TRUE(ops::Visible(frame->Named(u"pn_metro_disc_listen")));
  EXPECT_TRUE(ops::Visible(frame->Named(u"bts_disc_play_close")));
  EXPECT_EQ(Utf8(ops::Hint(frame->Named(u"bts_disc_play_close"))), Utf8(Caption(u"lb_stop_playing")));
  // Without this the comparison of the hint above would also pass if both texts were empty.
  EXPECT_FALSE(Caption(u"lb_stop_playing").empty());
  EXPECT_FALSE(ops::Control(frame->Named(u"bts_disc_play_play"))->Enabled());
  EXPECT_TRUE(ops::Control(frame->Named(u"bts_disc_play_pause"))->Enabled());
  Grab(*frame, "player-bar");
  // The same steps as in the constructor, now with a disc playing: the new language's texts must
  // not wipe the title out of the strip.
  ops::SetCaption(frame->Named(u"pn_bott_lang"), u"DE");
  frame->proc_load_multi_language(u"DE");
  frame->proc_search_all_multi_text(1000, 0, frame.get());
  frame->proc_search_all_multi_text(1000, 1, frame.get());
  frame->FormResize(frame.get());
  EXPECT_THAT(Utf8(Caption(u"lb_playingnow")), ::testing::HasSubstr("Deep Blue (-)."));
  Grab(*frame, "player-bar-de");
}

}  // namespace
}  // namespace dovra::testing

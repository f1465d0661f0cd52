// The media player over Qt Multimedia, on small files the tests write: it
// plays without a sound card (GStreamer's sinks keep the time), and every
// wait is bounded.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/rtl/Encoding.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MediaPlayer.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/testing/MediaFiles.h"

namespace platform::vcl {
namespace {

namespace fs = std::filesystem;

// An upper bound, not an expected time: a wait returns as soon as its condition holds. It must
// stay well above the longest sound played here, 4000 ms.
constexpr uint32_t kPlayLimitMs = 15000;

// Gives each test a directory of its own and a player owned by a form, and records what the player
// reports through its two handlers.
class MediaPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test processes that run side by side out of each
    // other's files.
    FDir = fs::temp_directory_path() / ("dovra-media-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(FDir);
    FForm = std::make_unique<TForm>(nullptr, u"fm2100");
    FPlayer = Make<TMediaPlayer>(u"medplay", FForm.get());
    // Stores the mode at the moment of delivery, which can differ from the mode when the
    // notification was asked for.
    FPlayer->OnNotify = [this](TObject*) { FNotifications.push_back(FPlayer->Mode()); };
    FPlayer->OnFailure = [this](TObject*) { ++FFailures; };
  }
  void TearDown() override {
    // The form goes first and takes the player with it, so the files are no longer in use when
    // they are removed. The error_code overload keeps a failed removal from throwing.
    FForm.reset();
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }
  std::string File(const std::string& name) const { return (FDir / name).string(); }
  // A failed write is reported but does not end the test; the path is returned all the same.
  std::string Wav(const std::string& name, const Testing::TWavShape& shape = {}) {
    const std::string path = File(name);
    EXPECT_TRUE(Testing::WriteWav(path, shape));
    return path;
  }
  void OpenFile(const std::string& path) {
    FPlayer->SetFileName(Utf8ToUtf16(path));
    FPlayer->Open();
  }
  // True as soon as the mode is no longer mpPlaying, whatever it has become, so callers check the
  // mode themselves. False means that the limit ran out.
  bool PlaysToEnd() {
    return WaitUntil([this] { return FPlayer->Mode() != mpPlaying; }, kPlayLimitMs);
  }

  fs::path FDir;
  std::unique_ptr<TForm> FForm;
  TMediaPlayer* FPlayer = nullptr;
  std::vector<TMPModes> FNotifications;
  int FFailures = 0;
};

TEST_F(MediaPlayerTest, AWavPlaysToItsEndAndTellsItOnce) {
  OpenFile(Wav("tone.wav"));
  EXPECT_EQ(FPlayer->Mode(), mpStopped);
  EXPECT_NEAR(FPlayer->Length(), 1000, 50);
  EXPECT_EQ(FPlayer->DisplayRect().Right, 0) << "sound alone has no picture";
  FPlayer->Play();
  EXPECT_EQ(FPlayer->Mode(), mpPlaying);
  FPlayer->SetNotify(true);
  ASSERT_TRUE(WaitUntil([this] { return FPlayer->Position() > 100; }, kPlayLimitMs)) << "the time does not run";
  ASSERT_TRUE(PlaysToEnd());
  EXPECT_EQ(FPlayer->Mode(), mpStopped);
  EXPECT_EQ(FPlayer->Position(), FPlayer->Length()) << "an entry that ran to its end";
  // The mode can change before the notification is delivered, so this needs a wait of its own. The
  // loop turn after it gives a second, unwanted notification the chance to show up.
  ASSERT_TRUE(WaitUntil([this] { return !FNotifications.empty(); }, kPlayLimitMs));
  ProcessMessages();
  EXPECT_EQ(FNotifications, std::vector<TMPModes>{mpStopped}) << "one notification per request";
  EXPECT_FALSE(FPlayer->Notify());
  // Played again from the end, it starts over.
  FPlayer->Play();
  // The upper bound proves the restart: the old end position, about 1000, would pass the first
  // test alone.
  EXPECT_TRUE(WaitUntil([this] { return FPlayer->Position() > 0 && FPlayer->Position() < 900; }, kPlayLimitMs));
  FPlayer->Close();
  EXPECT_EQ(FPlayer->Mode(), mpNotReady);
  EXPECT_EQ(FPlayer->Length(), 0);
  EXPECT_EQ(FPlayer->Position(), 0);
}

TEST_F(MediaPlayerTest, StopKeepsItsPlacePauseTogglesAndStartPosStartsTheNextPlay) {
  OpenFile(Wav("long.wav", {.milliseconds = 3000}));
  FPlayer->Play();
  ASSERT_TRUE(WaitUntil([this] { return FPlayer->Position() >= 300; }, kPlayLimitMs));
  FPlayer->Pause();
  EXPECT_EQ(FPlayer->Mode(), mpPaused);
  const int64_t paused = FPlayer->Position();
  ProcessMessages();
  // The position may differ by up to 60 ms, but a sound that kept running through a long wait
  // would not be noticed here, since only one loop turn passes.
  EXPECT_NEAR(FPlayer->Position(), paused, 60);
  FPlayer->Pause();
  EXPECT_EQ(FPlayer->Mode(), mpPlaying) << "pausing a paused player resumes it";
  FPlayer->Stop();
  EXPECT_EQ(FPlayer->Mode(), mpStopped);
  EXPECT_GE(FPlayer->Position(), paused - 60) << "no rewind on stop";
  FPlayer->Pause();
  EXPECT_EQ(FPlayer->Mode(), mpStopped) << "a stopped player does not pause";

  FPlayer->SetStartPos(2000);
  FPlayer->Play();
  ASSERT_TRUE(WaitUntil([this] { return FPlayer->Position() >= 2000; }, kPlayLimitMs));
  // The sound lasts 3000 ms, so a player that had jumped to its end would pass the wait above but
  // not this.
  EXPECT_LT(FPlayer->Position(), 2900);
  FPlayer->Stop();
  FPlayer->SetPosition(500);
  // The position was at least 2000 before, so a value below 1000 shows that the stopped player
  // moved back.
  EXPECT_TRUE(WaitUntil([this] { return FPlayer->Position() < 1000; }, kPlayLimitMs));
}

TEST_F(MediaPlayerTest, WhatCannotBePlayedRaisesAtOpenAndLeavesThePlayerClosed) {
  const std::string empty = File("empty.mp3");
  // Opening the stream creates the file and nothing is written, which leaves it at 0 bytes.
  std::ofstream(empty, std::ios::binary).flush();
  const std::string text = File("text.wav");
  std::ofstream(text) << "not a sound at all, only words\n";
  fs::create_directories(File("folder.wav"));
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"a missing file", File("missing.wav")},
      {"an empty name", ""},
      {"a name the other system used for a missing file", "c:\\nofile.mp3"},
      {"a URL", "http://127.0.0.1:9/tone.wav"},
      {"a 0-byte mp3", empty},
      {"a text file named .wav", text},
      {"a folder", File("folder.wav")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FPlayer->SetFileName(Utf8ToUtf16(c.path));
    EXPECT_THROW(FPlayer->Open(), EMCIDeviceError);
    EXPECT_EQ(FPlayer->Mode(), mpNotReady);
    // On a closed player Play raises, while Stop and Pause do nothing and leave the mode as it is.
    EXPECT_THROW(FPlayer->Play(), EMCIDeviceError);
    FPlayer->Stop();
    FPlayer->Pause();
    EXPECT_EQ(FPlayer->Mode(), mpNotReady);
  }
  // The player opens a good file right after each bad one: what GStreamer
  // says late about the bad file is not taken for the good one's failure.
  const std::string good = Wav("good.wav");
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Even rounds take the text file, odd ones the empty file, so both kinds of failure come just
    // before a good open.
    FPlayer->SetFileName(Utf8ToUtf16(i % 2 ? empty : text));
    EXPECT_THROW(FPlayer->Open(), EMCIDeviceError);
    OpenFile(good);
    EXPECT_EQ(FPlayer->Mode(), mpStopped);
  }
  ProcessMessages();
  // Covers the bad opens too: a failure at Open is raised to the caller and does not also go to
  // OnFailure.
  EXPECT_EQ(FFailures, 0);
}

TEST_F(MediaPlayerTest, ADamagedOrShrinkingFileNeverLeavesThePlayerPlaying) {
  // A header that claims more than the file holds.
  OpenFile(Wav("claims.wav", {.milliseconds = 500, .extraClaimed = 160000}));
  FPlayer->Play();
  ASSERT_TRUE(PlaysToEnd());
  ProcessMessages();
  // Two outcomes are accepted: the player stops normally, or it closes and reports exactly one
  // failure.
  EXPECT_TRUE(FPlayer->Mode() == mpStopped || (FPlayer->Mode() == mpNotReady && FFailures == 1));
  if (FPlayer->Mode() == mpStopped) {
    EXPECT_EQ(FPlayer->Position(), FPlayer->Length());
  }

  // A file cut short while it plays.
  FFailures = 0;
  const std::string cut = Wav("cut.wav", {.milliseconds = 4000});
  OpenFile(cut);
  FPlayer->Play();
  ASSERT_TRUE(WaitUntil([this] { return FPlayer->Position() > 200; }, kPlayLimitMs));
  // Leaves 100 bytes of a 4000 ms sound after at least 200 ms have played. How much more is heard
  // is left open; the player just has to leave mpPlaying within the limit.
  fs::resize_file(cut, 100);
  ASSERT_TRUE(PlaysToEnd());
  ProcessMessages();
  EXPECT_NE(FPlayer->Mode(), mpPlaying);
  EXPECT_TRUE(FPlayer->Mode() == mpStopped || FFailures == 1);
}

TEST_F(MediaPlayerTest, ADroppedRequestOrAClosedPlayerTellsNothing) {
  OpenFile(Wav("a.wav", {.milliseconds = 300}));
  FPlayer->SetNotify(true);
  FPlayer->Play();  // posted, not delivered yet
  FPlayer->SetNotify(false);
  ASSERT_TRUE(PlaysToEnd());
  // That nothing arrives cannot be waited for, so a fixed number of loop turns gives a posted
  // notification its chance.
  for (int i = 0; i < 20; ++i) ProcessMessages();
  EXPECT_TRUE(FNotifications.empty());

  FPlayer->Play();
  FPlayer->SetNotify(true);
  FPlayer->Pause();  // posted
  FPlayer->Close();
  for (int i = 0; i < 20; ++i) ProcessMessages();
  EXPECT_TRUE(FNotifications.empty()) << "a closed player's notification is dropped";

  // Pause and stop tell their mode when asked.
  OpenFile(File("a.wav"));
  FPlayer->Play();
  FPlayer->SetNotify(true);
  FPlayer->Pause();
  EXPECT_TRUE(FNotifications.empty()) << "delivered from the event loop, not inside the call";
  ASSERT_TRUE(WaitUntil([this] { return !FNotifications.empty(); }, kPlayLimitMs));
  // Looks at the last entry only, the one that must carry the mode set by Pause.
  EXPECT_EQ(FNotifications.back(), mpPaused);
}

TEST_F(MediaPlayerTest, AVideoTellsItsSizeAndShowsInItsDisplay) {
  const std::string film = File("film.avi");
  ASSERT_TRUE(Testing::MakeVideo(film, 320, 240, 2000)) << "ffmpeg is needed";
  // Hidden, without a display: the size is still known (the length
  // measure of the record forms).
  OpenFile(film);
  EXPECT_EQ(FPlayer->DisplayRect().Right, 320);
  EXPECT_EQ(FPlayer->DisplayRect().Bottom, 240);
  EXPECT_NEAR(FPlayer->Length(), 2000, 100);
  FPlayer->Close();
  EXPECT_EQ(FPlayer->DisplayRect().Right, 0);

  auto* display = Make<TPanel>(u"Panel201", FForm.get());
  display->SetBounds(0, 0, 400, 300);
  FForm->SetBounds(0, 0, 420, 340);
  FPlayer->SetDisplay(display);
  FForm->Show();
  OpenFile(film);
  // With a display set, the film opens at its own size in the top left corner; SetDisplayRect then
  // stretches it to the panel.
  EXPECT_EQ(FPlayer->DisplayRect(), Rect(0, 0, 320, 240));
  FPlayer->SetDisplayRect(display->ClientRect());
  EXPECT_EQ(FPlayer->DisplayRect(), Rect(0, 0, 400, 300));
  // Direct children only, so that widgets nested inside the video widget do not count. One child
  // is expected although the film has been opened twice.
  const auto videos = display->Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(videos.size(), 1);
  EXPECT_EQ(videos[0]->geometry(), QRect(0, 0, 400, 300));
  FPlayer->Play();
  ASSERT_TRUE(WaitUntil([this] { return FPlayer->Position() > 200; }, kPlayLimitMs));
  FPlayer->Stop();
  ProcessMessages();
  const QImage shown = videos[0]->grab().toImage();
  // 320 x 240 and 400 x 300 have the same proportions (both scale by 1.25), so no black bars can
  // cover the tested point.
  EXPECT_NE(shown.pixelColor(200, 100), QColor(Qt::black)) << "the film's picture is drawn in the display";
  FForm->Hide();
}

TEST_F(MediaPlayerTest, TheButtonStripRunsOnlyItsEnabledButtons) {
  OpenFile(Wav("b.wav", {.milliseconds = 2000}));
  std::vector<std::pair<TMPBtnType, bool>> seen;  // button, post click
  bool allow = true;
  FPlayer->OnClick = [&](TObject*, TMPBtnType b, bool& doDefault) {
    seen.emplace_back(b, false);
    doDefault = allow;
  };
  FPlayer->OnPostClick = [&](TObject*, TMPBtnType b) { seen.emplace_back(b, true); };
  // Play is left out, so clicking it calls neither handler and starts nothing.
  FPlayer->SetEnabledButtons(MPButton(btPause) | MPButton(btStop));
  FPlayer->ClickButton(btPlay);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(FPlayer->Mode(), mpStopped);
  FPlayer->SetEnabledButtons(kMPAllButtons);
  FPlayer->ClickButton(btPlay);
  EXPECT_EQ(FPlayer->Mode(), mpPlaying);
  allow = false;
  FPlayer->ClickButton(btStop);
  EXPECT_EQ(FPlayer->Mode(), mpPlaying) << "the handler kept the default from running";
  using P = std::pair<TMPBtnType, bool>;
  // OnPostClick follows even the stop click whose default action was refused.
  EXPECT_EQ(seen, (std::vector<P>{P{btPlay, false}, P{btPlay, true}, P{btStop, false}, P{btStop, true}}));
  FPlayer->Stop();
  // Zero is accepted, since the machine may have no sound card.
  EXPECT_GE(SoundOutputCount(), 0);
}

}  // namespace
}  // namespace platform::vcl

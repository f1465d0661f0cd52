// The program's start and stop in process (offscreen, one 1920 x 1080
// monitor, the test clock on Saturday 5 March 2016, 9:05, a home of its
// own): the entry with the start sequence, its timer's handler run where
// the loop would run it, then the exit command. What the start leaves on
// the window, in the data folder and in the database; the stops, each with
// its message and nothing the user would miss changed; the arguments.
#include <QAbstractItemView>
#include <QComboBox>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/overview/Detours.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1092.h"
#include "app/shell/tests/ShellTesting.h"
#include "app/startup/Entry.h"
#include "app/startup/Splash.h"
#include "app/startup/StartSequence.h"
#include "app/startup/hv9945.h"
#include "app/startup/hv9998.h"
#include "app/startup/tests/StartTesting.h"
#include "app/startup/tests/StartupTesting.h"
#include "app/system/ComponentOps.h"
#include "app/system/StartPassword.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEQuery.h"
#include "platform/os/Clock.h"
#include "platform/pack/PictureStore.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;
namespace Testing = platform::vcl::Testing;
using platform::EncodeDate;
using platform::EncodeTime;

// A message the run showed: its code label and its text.
struct TSeen {
  std::u16string Code, Text;
};

class StartSequenceTest : public ::testing::Test {
 protected:
  StartSequenceTest() {
    seams.clock.SetNow(EncodeDate(2016, 3, 5) + EncodeTime(9, 5, 0, 0));
    SetStartObserver([this](TMainWindowServices& w, std::u16string_view routine, int32_t step) {
      last = Utf8(std::u16string(routine)) + " " + std::to_string(step);

      if (routine == u"proc_Open_Dovra" && (step == 4 || step == 21) && fm0000)
        bars.push_back(fm0000->pg_new->Position());
      if (routine == u"proc_Dovra_Status_read" && step == 9 && fm0000) bars.push_back(fm0000->pg_new->Position());
      if (routine == u"proc_Open_Dovra" && step == 28) shownBefore28 = shownBefore28 || w.Visible();
      if (onStep) onStep(w, routine, step);
      // The first use asks for the language: OK unless a test answers.
      if (routine == u"proc_Dovra_Status_read" && step == 13 && confirmLanguage)
        seams.driver.OnModal(u"fm9920", [](vcl::TForm& f) { Testing::Click(f, u"bt_ok"); });
      if (routine == u"Start_My_Dovra" && step == 1) w.InternetProbe = [] { return false; };
      if (routine == u"proc_Open_Dovra" && step == 17)
        if (auto* profile = dynamic_cast<Tfm9945*>(w.FindForm(u"fm9945")))
          profileFramed =
              profile->asp_003->Fill().BorderColor() == vcl::clWhite &&
              profile->asp_003->Fill().Color() == w.vgc_metro &&
              BoxOf(*profile->pn_004) == Box{2, 2, profile->asp_003->Width() - 4, profile->asp_003->Height() - 4};
    });
  }
  ~StartSequenceTest() override { SetStartObserver({}); }

  fs::path Folder() const { return home.Data() / "Dovra"; }
  std::string File(const std::string& name) const { return (Folder() / name).string(); }

  // Answers the next message box with OK and records it.
  void AnswerMessage() {
    seams.driver.OnModal(u"fm9910", [this](vcl::TForm& f) {
      const auto caption = [&](const char16_t* name) {
        return dynamic_cast<vcl::TControl&>(*f.FindComponent(name)).Caption();
      };
      seen.push_back({caption(u"lb_form2_caption"), caption(u"lb_text")});
      Testing::Click(f, u"bt_ok");
    });
  }

  // One run: the entry, the start as the timer runs it, then (when the
  // window shows) what the test looks at and the exit command. The exit
  // status.
  int Run(std::vector<std::u16string> arguments = {},
          const std::function<void(TMainWindowServices&)>& whileRunning = nullptr) {
    TEntryOptions options;
    options.Arguments = std::move(arguments);
    options.RunLoop = false;
    options.OnLoop = [&] {
      auto& w = *dynamic_cast<TMainWindowServices*>(vcl::Application()->MainForm());
      tm1000_01Timer(w);
      visibleAfterStart = w.Visible();
      if (w.Visible()) {
        if (whileRunning) whileRunning(w);
        closeStarted = platform::GetTickCount();
        mm_file_exitClick(w);
      } else {
        closeStarted = 0;
      }
      closeEnded = platform::GetTickCount();
      unset = w.UnsetSlots();
    };
    return RunEntry(*vcl::Application(), std::move(options));
  }

  // One run as the program's loop runs it, stopped by a stop signal: the
  // start in a handler of its own, then the test's moment (between
  // handlers), then the loop's turns on the test clock until the program
  // ends (60 s of the clock at most). The exit status, or -1 when the run
  // did not end.
  int RunToTheStop(const std::function<void(TMainWindowServices&)>& afterStart = nullptr) {
    TEntryOptions options;
    options.RunLoop = false;
    bool ended = false;
    options.OnLoop = [&] {
      auto& w = *dynamic_cast<TMainWindowServices*>(vcl::Application()->MainForm());
      vcl::Guarded([&] { tm1000_01Timer(w); });
      visibleAfterStart = w.Visible();
      if (afterStart) afterStart(w);
      for (int turn = 0; turn < 3000 && !vcl::Application()->Terminated(); ++turn) {
        seams.clock.Advance(20);
        vcl::ProcessMessages();
      }
      ended = vcl::Application()->Terminated();
      closed = StartUp(w).Closed;
      vcl::ProcessMessages();  // a stop asked during the shutdown finds it done
    };
    const int status = RunEntry(*vcl::Application(), std::move(options));
    vcl::Application()->SetModalFormsCancelled(false);
    if (ended) vcl::Application()->Run();  // returns at once and ends the terminated state
    return ended ? status : -1;
  }

  // The settings row of the closed user database.
  std::u16string Master(const std::u16string& fields) {
    const std::vector<std::u16string> rows =
        Rows(File("Dovra.adb"), u"SELECT " + fields + u" FROM hv_syst_master", true);
    return rows.empty() ? u"" : rows.front();
  }

  vcl::testing::FormSeams seams;
  Testing::FakeMonitors monitors{{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}}};
  ScratchHome home;
  std::vector<TSeen> seen;
  std::vector<int32_t> bars;
  std::vector<std::u16string> unset;
  std::string last;
  TStartObserver onStep;  // a test's own look at the steps
  bool shownBefore28 = false, visibleAfterStart = false, profileFramed = false, closed = false;
  bool confirmLanguage = true;
  uint32_t closeStarted = 0, closeEnded = 0;
};

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The newest reminder file of the kind, as UTF-16 text.
std::u16string Reminder(const fs::path& folder, const std::string& kind) {
  fs::path newest;
  if (!fs::is_directory(folder)) return {};
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with("dvbg - " + kind + " - ") &&
        (newest.empty() || e.path().filename() > newest.filename()))
      newest = e.path();
  if (newest.empty()) return {};
  const std::string bytes = Slurp(newest);
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
  return text;
}

// The kinds of the reminder files in the folder, in order ("book" ...).
std::vector<std::string> ReminderKinds(const fs::path& folder) {
  std::set<std::string> kinds;
  if (fs::is_directory(folder))
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("dvbg - ") && name.size() > 11) kinds.insert(name.substr(7, 4));
    }
  return {kinds.begin(), kinds.end()};
}

TEST_F(StartSequenceTest, AFirstRunMakesTheDatabaseFromTheMasterShowsTheWindowAndStopsOrderly) {
  bool checked = false;
  const int status = Run({}, [&](TMainWindowServices& w) {
    checked = true;
    auto& frame = dynamic_cast<Tfm1000&>(w);
    EXPECT_EQ(frame.pn_metro_top->Caption(), u" Dovra");
    EXPECT_TRUE(frame.apn_global->Visible());
    EXPECT_EQ(w.Width(), 1190);
    EXPECT_EQ(w.Height(), 670);
    EXPECT_TRUE(w.vgb_started);
    EXPECT_TRUE(w.vgb_db_texts);
    EXPECT_FALSE(w.vgb_starting);
    EXPECT_TRUE(w.vgb_first_run);
    EXPECT_TRUE(w.vgb_cfs_open);
    EXPECT_FALSE(frame.vgb_internet);
    const auto timer = [&](const char16_t* name) {
      auto* t = dynamic_cast<vcl::TTimer*>(w.FindComponent(name));
      return t ? std::pair{t->Enabled(), t->Interval()} : std::pair{false, 0u};
    };
    EXPECT_EQ(timer(u"tm1000_01").first, false);
    EXPECT_EQ(timer(u"tm_daycheck"), (std::pair{true, 1000u}));
    EXPECT_EQ(timer(u"tm_infomess"), (std::pair{true, 60000u}));
    EXPECT_EQ(timer(u"tm_marketing"), (std::pair{true, 30000u}));
    EXPECT_EQ(timer(u"tm_plan"), (std::pair{true, 60000u}));
    EXPECT_EQ(timer(u"tm_disc_play"), (std::pair{true, 100u}));
    EXPECT_EQ(timer(u"tm_realtime"), (std::pair{true, 777u}));
    EXPECT_FALSE(fm0000 && fm0000->Visible());  // the splash closed
    Testing::Grab(w, u"first-run", "start");
    // The information tile's first-start action: the overview, the owner
    // profile, and back on the start page with the status line ready.
    seams.driver.OnModal(u"fm9945", [](vcl::TForm& f) { f.SetModalResult(vcl::mrCancel); });
    for (int i = 0;
         i < 1000 && (frame.aps_global->Changing() || frame.aps_global->PageIndex() != -1 || frame.vgb_hint_hold);
         ++i) {
      seams.clock.Advance(20);
      vcl::ProcessMessages();
    }
    EXPECT_EQ(frame.aps_global->PageIndex(), -1);
    EXPECT_FALSE(frame.vgb_hint_hold);
    EXPECT_EQ(dynamic_cast<vcl::TControl&>(*w.FindComponent(u"lb_bott_hint")).Caption(), u"");
    EXPECT_EQ(dynamic_cast<vcl::TControl&>(*w.FindComponent(u"im_metro_status")).Caption(), u"");
    Testing::Grab(w, u"first-run-ready", "start");
    // The user works until 9:30.
    seams.clock.SetNow(EncodeDate(2016, 3, 5) + EncodeTime(9, 30, 0, 0));
  });
  for (const TSeen& m : seen) {
    std::string t = Utf8(m.Text);
    std::replace(t.begin(), t.end(), '\r', ' ');
    std::replace(t.begin(), t.end(), '\n', ' ');
    ADD_FAILURE() << Utf8(m.Code) << " " << t;
  }
  ASSERT_TRUE(checked) << last << " " << seams.driver.failures.size();
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(shownBefore28);
  EXPECT_TRUE(profileFramed) << "the owner profile's panels framed at step 16";
  EXPECT_EQ(bars, (std::vector<int32_t>{53, 92, 100}));
  EXPECT_TRUE(seen.empty());
  // The shutdown screen stayed up its 3 seconds.
  EXPECT_GE(closeEnded - closeStarted, kShutdownScreenMs);
  // What the run left.
  EXPECT_TRUE(fs::exists(File("Dovra.adb")));
  EXPECT_FALSE(fs::exists(File("DvMaster.adb")));
  EXPECT_TRUE(SameBytes(File("master/DvMasterDone.adb"), DOVRA_TEST_MASTER));
  EXPECT_TRUE(fs::exists(File("images/Dovra_img.cfs")));
  EXPECT_NE(Reminder(Folder() / "background", "strt").find(u"no"), std::u16string::npos);
  EXPECT_EQ(Master(u"hv_syst_master_logged_in_last, hv_syst_master_logged_in_now"), u"1/1/2016|3/5/2016 9:30:00 AM");
  EXPECT_EQ(Master(u"hv_syst_master_global_new, hv_syst_master_new_in_2014, hv_syst_master_new_in_2016, "
                   u"hv_syst_master_internet"),
            u"True|True|True|False");
}

TEST_F(StartSequenceTest, AFileDroppedOnTheWindowGoesToTheDocumentsPanelsHandler) {
  const fs::path letter = home.Documents() / "letter.pdf";
  std::ofstream(letter) << "%PDF-1.4\n";
  std::vector<std::u16string> handed;
  const int status = Run({}, [&](TMainWindowServices& w) {
    // The documents panel the start installs holds the handler: the window
    // takes drops from its first show.
    EXPECT_TRUE(w.AcceptFiles());
    ASSERT_TRUE(w.proc_docs_drop_file);
    const std::vector<std::u16string> unsetNow = w.UnsetSlots();
    EXPECT_EQ(std::find(unsetNow.begin(), unsetNow.end(), u"slot proc_docs_drop_file"), unsetNow.end());
    // What reaches the handler, seen through one put in its place.
    w.proc_docs_drop_file = [&](const std::u16string& file) { handed.push_back(file); };
    FormShow(w);
    EXPECT_TRUE(w.AcceptFiles());
    ASSERT_TRUE(w.OnDropFile);
    w.OnDropFile(&w, Wide((home.Documents() / "gone.pdf").string()));  // not on disk: refused
    w.OnDropFile(&w, Wide(letter.string()));
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(handed, std::vector<std::u16string>{Wide(letter.string())});
}

// The window's creation sets the pictures' album list to open right-aligned;
// once the panel holds it on a shown bar, a list wider than the box ends at
// the box's right edge.
TEST_F(StartSequenceTest, ThePicturesAlbumListOpensUnderItsBoxEndingAtItsRightEdge) {
  const int status = Run({}, [&](TMainWindowServices& w) {
    auto& frame = dynamic_cast<Tfm1000&>(w);
    vcl::TComboBox& albums = *frame.cx_imag_data_filter;
    EXPECT_EQ(albums.Style(), vcl::csDropDownList);
    ASSERT_EQ(albums.Items().Count(), 1);
    EXPECT_EQ(albums.Items().Strings(0), u"-");
    EXPECT_TRUE(albums.RightAlignedList());
    albums.SetParent(frame.apn_global);
    albums.SetBounds(900, 40, 120, 22);
    albums.SetVisible(true);
    albums.Items().Add(u"/home/ann/Pictures/2015 Norway and the Lofoten islands");
    vcl::ProcessMessages();
    auto* box = static_cast<QComboBox*>(albums.Widget());
    ASSERT_NE(box, nullptr);
    box->view()->setMinimumWidth(250);  // a folder album's list
    box->showPopup();
    QWidget* popup = box->view()->window();
    ASSERT_NE(popup, box->window());
    ASSERT_TRUE(popup->isVisible());
    EXPECT_GT(popup->width(), box->width());
    EXPECT_EQ(popup->x() + popup->width(), box->mapToGlobal(QPoint(box->width(), 0)).x());
    box->hidePopup();
    albums.SetVisible(false);
    albums.SetParent(frame.pn_dovra);
  });
  EXPECT_EQ(status, 0);
}

TEST_F(StartSequenceTest, TheShutdownPutsTheCalendarBackOnItsYearBeforeLeavingTheModulePage) {
  std::vector<int32_t> layouts;
  int backs = 0;
  const int status = Run({}, [&](TMainWindowServices& w) {
    auto& frame = dynamic_cast<Tfm1000&>(w);
    const auto settle = [&] {
      for (int i = 0; i < 1000 && (frame.aps_global->Changing() || frame.vgb_hint_hold); ++i) {
        seams.clock.Advance(20);
        vcl::ProcessMessages();
      }
    };
    seams.driver.OnModal(u"fm9945", [](vcl::TForm& f) { f.SetModalResult(vcl::mrCancel); });
    settle();  // the first start's information tile
    frame.tile_infoClick(frame.NamedAs<TMetroTile>(u"tile_plan"));
    settle();
    ASSERT_EQ(frame.aps_global->PageIndex(), 0);
    ASSERT_TRUE(ops::Visible(w.Named(u"pn_plan")));
    auto& layout = dynamic_cast<vcl::TComboBox&>(*w.FindComponent(u"cx_plan_data_layout"));
    layout.SetItemIndex(2);
    layout.OnChange(&layout);
    layout.OnChange = [&layouts, &layout, change = layout.OnChange](platform::TObject* s) {
      layouts.push_back(layout.ItemIndex());
      change(s);
    };
    w.imt_apps_page_backClick = [&backs, back = w.imt_apps_page_backClick](platform::TObject* s) {
      ++backs;
      back(s);
    };
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(layouts, std::vector<int32_t>{0});
  EXPECT_EQ(backs, 1);
}

// Runs statements on a closed user database (the default key).
void Change(const std::string& file, const std::vector<std::u16string>& statements) {
  std::unique_ptr<Tdm9000> dm = OpenSystemData(file, true);
  for (const std::u16string& sql : statements) {
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(sql);
    q.ExecSQL();
  }
  dm->DovraDataBase->Close();
}

// A digest of every file under the folder, by name.
std::map<std::string, size_t> Files(const fs::path& folder) {
  std::map<std::string, size_t> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file() && e.path().filename() != "dovra.lock")
      out[fs::relative(e.path(), folder).string()] = std::hash<std::string>{}(Slurp(e.path()));
  return out;
}

TEST_F(StartSequenceTest, EachStopShowsItsMessageNeverShowsTheWindowAndKeepsTheData) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::u16string code;
    bool keepsBytes = true;  // the version check comes after the folders are stored
  };
  const auto masterDone = [this] {
    fs::create_directories(Folder() / "master");
    fs::copy_file(DOVRA_TEST_MASTER, File("master/DvMasterDone.adb"));
  };
  const std::vector<Case> cases = {
      {"no database and no new master", masterDone, u"[M100090]"},
      {"a text file",
       [&] {
         masterDone();
         std::ofstream(File("Dovra.adb")) << "not a database\n";
       },
       u"[M100091]"},
      {"versions differ",
       [&] {
         masterDone();
         fs::copy_file(DOVRA_TEST_MASTER, File("Dovra.adb"));
         Change(File("Dovra.adb"), {u"UPDATE hv_syst_master SET hv_syst_master_version = '15.150101'"});
       },
       u"[M100099]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    c.prepare();
    const auto before = Files(Folder());
    AnswerMessage();
    seen.clear();
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Code.substr(0, 9), c.code) << Utf8(seen[0].Text);
    EXPECT_FALSE(visibleAfterStart);
    const auto after = Files(Folder());
    if (c.keepsBytes) {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(after.at("master/DvMasterDone.adb"), before.at("master/DvMasterDone.adb"));
    }
    EXPECT_TRUE(Reminder(Folder() / "background", "strt").empty());
  }
}

TEST_F(StartSequenceTest, TooSmallAMonitorWarnsAndMakesNoDatabase) {
  Testing::FakeMonitors small{{{{0, 0, 1189, 700}, {0, 0, 1189, 700}, true}}};
  AnswerMessage();
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_FALSE(visibleAfterStart);
  EXPECT_FALSE(fs::exists(File("Dovra.adb")));
}

TEST_F(StartSequenceTest, AnErrorOfTheStartStopsItWithTheReasonAndTheWindowNeverShown) {
  EXPECT_EQ(Run(), 0);  // the first run makes the database
  Change(File("Dovra.adb"), {u"DROP TABLE hv_syst_mess"});
  const std::u16string logins = Master(u"hv_syst_master_logged_in_last, hv_syst_master_logged_in_now");
  const fs::path background = Folder() / "background";
  fs::remove_all(background);
  AnswerMessage();
  seen.clear();
  EXPECT_EQ(Run(), 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Code.substr(0, 9), u"[M100094]");
  EXPECT_NE(seen[0].Text.find(u"could not start: engine error"), std::u16string::npos) << Utf8(seen[0].Text);
  EXPECT_FALSE(visibleAfterStart);
  EXPECT_EQ(Master(u"hv_syst_master_logged_in_last, hv_syst_master_logged_in_now"), logins);
  // No reminder file says the program stopped.
  EXPECT_TRUE(!fs::exists(background) || Reminder(background, "strt").empty() ||
              Reminder(background, "strt").find(u"no") == std::u16string::npos);
}

TEST_F(StartSequenceTest, ACancelledStartPasswordEndsTheRunWithoutTheWindowOrNewLogInTimes) {
  EXPECT_EQ(Run(), 0);
  Change(File("Dovra.adb"),
         {u"UPDATE hv_syst_whoami SET hv_syst_whoami_setpassword = TRUE, hv_syst_whoami_password = '" +
          HashStartPassword(u"secret") + u"'"});
  const std::u16string logins = Master(u"hv_syst_master_logged_in_last, hv_syst_master_logged_in_now");
  bool asked = false;
  seams.driver.OnModal(u"fm1005", [&](vcl::TForm& f) {
    asked = true;
    EXPECT_FALSE(vcl::Application()->MainForm()->Visible());
    EXPECT_FALSE(fm0000 && fm0000->Visible());
    Testing::Click(f, u"bt_cancel");
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(visibleAfterStart);
  EXPECT_EQ(Master(u"hv_syst_master_logged_in_last, hv_syst_master_logged_in_now"), logins);
}

// The lock follows the start password: without one its tile is hidden and
// its commands disabled; with one the lock tile and F10 each hide the
// window behind the password screen (whose cancel tile reads "Quit") until
// the password is typed, and the start screen keeps its title.
TEST_F(StartSequenceTest, TheLockTileAndF10LockTheWindowBehindThePasswordScreenOnlyWithAPassword) {
  const auto lockEntries = [](TMainWindowServices& w) {
    auto* item = dynamic_cast<vcl::TMenuItem*>(w.Named(u"mm_file_password"));
    return std::pair{item && item->Enabled(), ops::Visible(w.Named(u"tile_lock"))};
  };
  std::pair<bool, bool> without{true, true};
  EXPECT_EQ(Run({}, [&](TMainWindowServices& w) { without = lockEntries(w); }), 0);
  EXPECT_EQ(without, (std::pair{false, false}));
  vcl::Application()->Run();  // the ended run's terminated state ends at once
  Change(File("Dovra.adb"),
         {u"UPDATE hv_syst_whoami SET hv_syst_whoami_setpassword = TRUE, hv_syst_whoami_password = '" +
          HashStartPassword(u"secret") + u"'"});
  int locks = 0;
  const auto unlock = [&](vcl::TForm& f) {
    ++locks;
    EXPECT_FALSE(vcl::Application()->MainForm()->Visible()) << "the window goes while locked";
    // Its cancel tile has the classic quit button's caption.
    EXPECT_EQ(dynamic_cast<vcl::TControl&>(*f.FindComponent(u"bt_cancel")).Caption(), u"Quit");
    auto* edit = dynamic_cast<vcl::TEdit*>(f.FindComponent(u"ed_password"));
    ASSERT_NE(edit, nullptr);
    if (locks == 2) Testing::Grab(f, u"lock", "locked");
    Testing::UserType(edit->HandleNeeded(), u"secret");
    Testing::UserKey(edit->HandleNeeded(), Qt::Key_Return);
  };
  seams.driver.OnModal(u"fm1005", unlock);  // the start's own question
  std::pair<bool, bool> with{false, false};
  bool shownAfterTile = false, shownAfterKey = false, titleShown = false;
  std::u16string titleBefore, titleAfter;
  EXPECT_EQ(Run({},
                [&](TMainWindowServices& w) {
                  auto& frame = dynamic_cast<Tfm1000&>(w);
                  with = lockEntries(w);
                  // The start's own slide ends first (the owner profile it
                  // brings is left), as a user's click waits for it.
                  seams.driver.OnModal(u"fm9945", [](vcl::TForm& f) { f.SetModalResult(vcl::mrCancel); });
                  for (int i = 0; i < 1000 && (frame.aps_global->Changing() || frame.aps_global->PageIndex() != -1 ||
                                               frame.vgb_hint_hold);
                       ++i) {
                    seams.clock.Advance(20);
                    vcl::ProcessMessages();
                  }
                  titleBefore = frame.lb_imt_global_main_title->Caption();
                  seams.driver.OnModal(u"fm1005", unlock);
                  frame.tile_infoClick(frame.NamedAs<TMetroTile>(u"tile_lock"));
                  // Back on the start page, not on a module the overview's
                  // last mode would name.
                  shownAfterTile = w.Visible() && frame.aps_global->PageIndex() == -1;
                  seams.driver.OnModal(u"fm1005", unlock);
                  uint16_t key = 0x79;  // F10
                  frame.FormKeyDown(&frame, key, {});
                  shownAfterKey = w.Visible();
                  titleAfter = frame.lb_imt_global_main_title->Caption();
                  titleShown = frame.lb_imt_global_main_title->Showing();
                }),
            0);
  // The start screen's title as before the lock.
  EXPECT_FALSE(titleBefore.empty());
  EXPECT_EQ(titleAfter, titleBefore);
  EXPECT_TRUE(titleShown);
  EXPECT_EQ(with, (std::pair{true, true}));
  EXPECT_EQ(locks, 3);
  EXPECT_TRUE(shownAfterTile);
  EXPECT_TRUE(shownAfterKey);
  EXPECT_TRUE(seams.driver.failures.empty());
}

// The owner's picture opens the owner profile through the overview; the
// tiles whose forms are not built yet (the fourth collection's chooser, the
// weather) are disabled on their own dimmed faces; every command of the overview's column, whose style draws
// its picture alone, shows its hint (or its caption) on the pointer, and
// those without their form are disabled while the mail, the web pages and
// the help run.
TEST_F(StartSequenceTest, TheStartTilesAndTheOverviewCommandsEachActOrAreDisabled) {
  bool profile = false, mailed = false;
  std::map<std::u16string, std::pair<bool, bool>> commands;  // enabled, captioned or hinted
  EXPECT_EQ(
      Run({},
          [&](TMainWindowServices& w) {
            auto& frame = dynamic_cast<Tfm1000&>(w);
            const auto settle = [&] {
              for (int i = 0; i < 1000 && (frame.aps_global->Changing() || frame.vgb_hint_hold); ++i) {
                seams.clock.Advance(20);
                vcl::ProcessMessages();
              }
            };
            seams.driver.OnModal(u"fm9945", [](vcl::TForm& f) { f.SetModalResult(vcl::mrCancel); });
            settle();
            frame.CalcMetroGlobalMenu(u"all");
            // The weather and, while it has no kind and its chooser is not
            // built, the fourth collection wait for their forms: disabled,
            // a click opens nothing, and after the main window's
            // activation restyled its tiles (whose tile style paints a
            // disabled tile white) each keeps its caption's colour on a
            // face of its own colour dimmed, not on white.
            w.Show();
            if (vcl::Screen().ActiveForm() != &w) vcl::Screen().SetActiveForm(&w);
            frame.ScreenFormChange(&w);
            for (const char16_t* name : {u"tile_meto", u"tile_free"}) {
              SCOPED_TRACE(platform::Utf16ToUtf8(name));
              auto* waiting = frame.NamedAs<TMetroTile>(name);
              EXPECT_FALSE(waiting->Enabled());
              frame.tile_infoClick(waiting);
              EXPECT_EQ(frame.aps_global->PageIndex(), -1) << "a disabled tile opens nothing";
              const platform::pack::TTileColors look = waiting->Look(platform::pack::tsDisabled);
              const vcl::TColor face = waiting->Look(platform::pack::tsNormal).Color;
              EXPECT_NE(look.Color, vcl::clWhite);
              EXPECT_NE(look.Color, face) << "a waiting tile looks as an open one";
              EXPECT_EQ(look.TextColor, waiting->Look(platform::pack::tsNormal).TextColor);
            }
            // The owner's picture.
            seams.driver.OnModal(u"fm9945", [&](vcl::TForm& f) {
              profile = true;
              f.SetModalResult(vcl::mrCancel);
            });
            dynamic_cast<vcl::TControl&>(*w.Named(u"im_names_01")).Click();
            settle();
            // The overview's command column in the totals view.
            w.lb_view_mailClick = [&](platform::TObject*) { mailed = true; };
            frame.tile_infoClick(frame.NamedAs<TMetroTile>(u"tile_info"));
            settle();
            for (const char16_t* name :
                 {u"bts_over_about", u"bts_over_new", u"bts_over_history", u"bts_over_version", u"bts_over_syst",
                  u"bts_over_whoami", u"bts_over_language", u"bts_over_free", u"bts_over_movePC", u"bts_over_email",
                  u"bts_over_webs", u"bt_communities", u"bts_over_googlemap", u"bts_over_meteo2", u"bts_over_help"}) {
              auto& tile = dynamic_cast<TMetroTile&>(*w.Named(name));
              commands[name] = {tile.Enabled(), tile.ShowHint() && !vcl::GetShortHint(tile.Hint()).empty()};
            }
            Testing::Grab(w, u"overview-commands", "totals");
            dynamic_cast<TMetroTile&>(*w.Named(u"bts_over_email")).Click();
          }),
      0);
  EXPECT_TRUE(profile) << "the owner's picture opens the owner profile";
  EXPECT_TRUE(mailed);
  const std::map<std::u16string, bool> enabled = {
      {u"bts_over_about", true},      {u"bts_over_new", true},     {u"bts_over_history", true},
      {u"bts_over_version", true},    {u"bts_over_syst", true},    {u"bts_over_whoami", true},
      {u"bts_over_language", true},   {u"bts_over_free", false},   {u"bts_over_movePC", true},
      {u"bts_over_email", true},      {u"bts_over_webs", true},    {u"bt_communities", false},
      {u"bts_over_googlemap", false}, {u"bts_over_meteo2", false}, {u"bts_over_help", true}};
  for (const auto& [name, on] : enabled) {
    SCOPED_TRACE(Utf8(name));
    EXPECT_EQ(commands[name].first, on);
    EXPECT_TRUE(commands[name].second) << "its hint (or caption) shown on the pointer";
  }
}

// Each page shows under its own title: a dialog's title goes when the
// dialog fails, the messages show under theirs, the version history under
// its own however it opens (the overview's tile, or the notice's and the
// help's command).
TEST_F(StartSequenceTest, EachPageAndDialogShowsUnderItsOwnTitle) {
  std::map<std::string, std::u16string> titles;
  EXPECT_EQ(Run({},
                [&](TMainWindowServices& w) {
                  auto& frame = dynamic_cast<Tfm1000&>(w);
                  const auto settle = [&] {
                    for (int i = 0; i < 1000 && (frame.aps_global->Changing() || frame.vgb_hint_hold); ++i) {
                      seams.clock.Advance(20);
                      vcl::ProcessMessages();
                    }
                  };
                  const auto title = [&] { return frame.lb_imt_apps_page_title->Caption(); };
                  seams.driver.OnModal(u"fm9945", [](vcl::TForm& f) { f.SetModalResult(vcl::mrCancel); });
                  settle();
                  frame.tile_infoClick(frame.NamedAs<TMetroTile>(u"tile_info"));
                  settle();
                  // A command whose dialog fails leaves its title behind it.
                  w.mm_help_aboutClick = [&](platform::TObject*) {
                    titles["about"] = title();
                    throw platform::EComponentError(u"The about box failed");
                  };
                  EXPECT_THROW(overview::Command(w, u"bts_over_aboutClick")(&w), platform::EComponentError);
                  titles["after the failure"] = title();
                  frame.ReturnToStartAndWait(u"test");
                  frame.OpenTileAndWait(u"tile_mess", u"test");
                  settle();
                  titles["messages"] = title();
                  for (const char* way : {"bt_over_histClick", "bts_over_historyClick"}) {
                    seams.driver.OnModal(u"fm9960", [&, way](vcl::TForm& f) {
                      titles[way] = title();
                      f.SetModalResult(vcl::mrCancel);
                    });
                    overview::Command(w, platform::Utf8ToUtf16(way))(&w);
                    settle();
                  }
                  titles["messages again"] = title();
                }),
            0);
  EXPECT_EQ(titles["about"], u"Dovra - About Dovra 2016");
  EXPECT_EQ(titles["after the failure"], u"Dovra - Information");
  EXPECT_EQ(titles["messages"], u"Dovra - Messages");
  EXPECT_EQ(titles["bt_over_histClick"], u"Dovra - Version history");
  EXPECT_EQ(titles["bts_over_historyClick"], u"Dovra - Version history");
  EXPECT_EQ(titles["messages again"], u"Dovra - Messages");
  EXPECT_TRUE(seams.driver.failures.empty());
}

// A damaged user database is told as damaged, never as one under another
// key: cut in half (the open refuses it) or with its pages' bytes spoilt
// (a read of the start fails). No leaves everything as it was; Yes repairs
// a copy in the backup folder, or tells that it could not. The file itself
// stays byte for byte, and the engine's own message stands behind.
TEST_F(StartSequenceTest, ADamagedDatabaseIsToldAsDamagedAndOnlyACopyIsEverRepaired) {
  EXPECT_EQ(Run(), 0);
  vcl::Application()->Run();  // the ended run's terminated state ends at once
  const std::string db = File("Dovra.adb");
  const std::string good = Slurp(db);
  ASSERT_GT(good.size(), 100000u);
  struct TDamage {
    const char* Name;
    std::function<std::string(std::string)> Apply;
  };
  const TDamage damages[] = {
      {"cut in half", [](std::string bytes) { return bytes.substr(0, bytes.size() / 2); }},
      {"pages spoilt",
       [](std::string bytes) {
         for (size_t at = bytes.size() / 3 + 2000; at + 64 < bytes.size(); at += 4096)
           for (size_t i = 0; i < 64; ++i) bytes[at + i] = static_cast<char>(bytes[at + i] ^ 0x5A);
         return bytes;
       }},
  };
  for (const TDamage& damage : damages) {
    for (const char16_t* answer : {u"bt_no", u"bt_yes"}) {
      SCOPED_TRACE(std::string(damage.Name) + " " + Utf8(answer));
      const std::string damaged = damage.Apply(good);
      {
        std::ofstream out(db, std::ios::binary | std::ios::trunc);
        out.write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
      }
      fs::remove_all(Folder() / "backup");
      seen.clear();
      seams.driver.OnModal(u"fm9910", [&, answer](vcl::TForm& f) {
        seen.push_back({dynamic_cast<vcl::TControl&>(*f.FindComponent(u"lb_form2_caption")).Caption(),
                        dynamic_cast<vcl::TControl&>(*f.FindComponent(u"lb_text")).Caption()});
        Testing::Click(f, answer);
      });
      if (std::u16string_view(answer) == u"bt_yes") AnswerMessage();
      Run();
      vcl::Application()->Run();
      EXPECT_FALSE(visibleAfterStart);
      ASSERT_FALSE(seen.empty());
      EXPECT_NE(seen[0].Code.find(u"M100083"), std::u16string::npos) << Utf8(seen[0].Code);
      EXPECT_NE(seen[0].Text.find(u"is damaged"), std::u16string::npos) << Utf8(seen[0].Text);
      EXPECT_NE(seen[0].Text.find(u"Native error"), std::u16string::npos) << "the engine's message behind";
      EXPECT_EQ(seen[0].Text.find(u"M100091"), std::u16string::npos);
      EXPECT_TRUE(Slurp(db) == damaged) << "the damaged file is not written";
      std::vector<fs::path> copies;
      if (fs::is_directory(Folder() / "backup"))
        for (const auto& e : fs::directory_iterator(Folder() / "backup")) copies.push_back(e.path());
      if (std::u16string_view(answer) == u"bt_no") {
        EXPECT_EQ(seen.size(), 1u);
        EXPECT_TRUE(copies.empty());
      } else {
        ASSERT_EQ(seen.size(), 2u);
        const bool repaired = seen[1].Code.find(u"M100084") != std::u16string::npos;
        EXPECT_TRUE(repaired || seen[1].Code.find(u"M100088") != std::u16string::npos) << Utf8(seen[1].Code);
        EXPECT_EQ(copies.size(), repaired ? 1u : 0u) << "a failed repair leaves no copy";
        if (repaired) {
          EXPECT_NE(seen[1].Text.find(platform::Utf8ToUtf16(copies.at(0).string())), std::u16string::npos);
        }
      }
      EXPECT_TRUE(seams.driver.failures.empty());
    }
  }
}

// The first start asks for the language before the window shows; a pick
// speaks at once (the chooser's own prompt included), OK goes on in it and
// the next start asks no more.
TEST_F(StartSequenceTest, TheFirstStartAsksForTheLanguageAndGoesOnInThePickedOne) {
  confirmLanguage = false;
  bool asked = false;
  std::u16string prompt, tile;
  seams.driver.OnModal(u"fm9920", [&](vcl::TForm& f) {
    asked = true;
    EXPECT_FALSE(vcl::Application()->MainForm()->Visible());
    auto* list = dynamic_cast<vcl::TComboBox*>(f.FindComponent(u"cx_lang"));
    ASSERT_NE(list, nullptr);
    for (int32_t i = 0; i < list->Items().Count(); ++i)
      if (list->Items().Strings(i).starts_with(u"DE")) list->SetItemIndex(i);
    list->OnChange(list);
    prompt = dynamic_cast<vcl::TControl&>(*f.FindComponent(u"lb_hvco_info")).Caption();
    Testing::Grab(f, u"first-start-language", "picked");
    Testing::Click(f, u"bt_ok");
  });
  EXPECT_EQ(Run({},
                [&](TMainWindowServices& w) {
                  tile = ops::Caption(w.Named(u"lb_tile_plan"));
                  Testing::Grab(w, u"first-start-language", "window");
                }),
            0);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(visibleAfterStart);
  EXPECT_EQ(prompt, u"W\u00e4hlen Sie die Sprache des Programms");
  EXPECT_EQ(tile, u"Kalender");
  EXPECT_EQ(Master(u"hv_syst_master_lang_code, hv_syst_master_global_new"), u"DE|True");
  // The next start goes straight to the window (a chooser shown now would
  // find no answer and fail the test).
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(visibleAfterStart);
  EXPECT_TRUE(seams.driver.failures.empty());
}

// The overview's language command (the flag) opens the language form; a
// switch there speaks the new language on what the window shows.
TEST_F(StartSequenceTest, TheLanguageCommandOpensTheLanguageFormAndASwitchChangesTheWindowsTexts) {
  bool opened = false;
  std::u16string before, after, command;
  EXPECT_EQ(Run({},
                [&](TMainWindowServices& w) {
                  auto& frame = dynamic_cast<Tfm1000&>(w);
                  seams.driver.OnModal(u"fm9945", [](vcl::TForm& f) { f.SetModalResult(vcl::mrCancel); });
                  for (int i = 0; i < 1000 && (frame.aps_global->Changing() || frame.vgb_hint_hold); ++i) {
                    seams.clock.Advance(20);
                    vcl::ProcessMessages();
                  }
                  before = ops::Caption(w.Named(u"lb_tile_plan"));
                  seams.driver.OnModal(u"fm9910", [](vcl::TForm& f) { Testing::Click(f, u"bt_yes"); });
                  seams.driver.OnModal(u"fm1092", [&](vcl::TForm& f) {
                    opened = true;
                    auto& languages = dynamic_cast<Tfm1092&>(f);
                    languages.Row(u"DE").Radio->SetChecked(true);
                    Testing::Click(f, u"bt_ok");
                  });
                  const auto& run = overview::Command(w, u"bts_over_languageClick");
                  ASSERT_TRUE(static_cast<bool>(run));
                  run(&w);
                  for (int i = 0; i < 1000 && (frame.aps_global->Changing() || frame.vgb_hint_hold); ++i) {
                    seams.clock.Advance(20);
                    vcl::ProcessMessages();
                  }
                  after = ops::Caption(w.Named(u"lb_tile_plan"));
                  command = ops::Caption(w.Named(u"bts_over_syst"));
                  Testing::Grab(w, u"language-switch", "after");
                }),
            0);
  EXPECT_TRUE(opened);
  EXPECT_EQ(before, u"Calendar");
  EXPECT_EQ(after, u"Kalender");
  EXPECT_EQ(command, u"Einstellungen");
  EXPECT_EQ(Master(u"hv_syst_master_lang_code"), u"DE");
  EXPECT_TRUE(seams.driver.failures.empty());
}

// Leaving the chooser without OK, after a pick, stops the start without the
// window, back in English; the next start asks again.
TEST_F(StartSequenceTest, LeavingTheLanguageChooserStopsTheStartInEnglishAndTheNextStartAsksAgain) {
  confirmLanguage = false;
  seams.driver.OnModal(u"fm9920", [&](vcl::TForm& f) {
    auto* list = dynamic_cast<vcl::TComboBox*>(f.FindComponent(u"cx_lang"));
    ASSERT_NE(list, nullptr);
    for (int32_t i = 0; i < list->Items().Count(); ++i)
      if (list->Items().Strings(i).starts_with(u"FR")) list->SetItemIndex(i);
    list->OnChange(list);
    Testing::Click(f, u"bt_cancel");
  });
  Run();
  EXPECT_FALSE(visibleAfterStart);
  EXPECT_EQ(Master(u"hv_syst_master_lang_code, hv_syst_master_global_new"), u"EN|False");
  vcl::Application()->Run();  // the ended run's terminated state ends at once
  bool askedAgain = false;
  seams.driver.OnModal(u"fm9920", [&](vcl::TForm& f) {
    askedAgain = true;
    Testing::Click(f, u"bt_ok");
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(askedAgain);
  EXPECT_TRUE(visibleAfterStart);
  EXPECT_TRUE(seams.driver.failures.empty());
}

// The language step writes the start's reminder file at once and the six
// modules' files once the window is painted, before the medication check
// and the counts; a start that ends without the window writes them as it
// ends.
TEST_F(StartSequenceTest, TheModulesReminderFilesWaitForTheWindowsFirstPaint) {
  EXPECT_EQ(Run(), 0);
  const fs::path background = Folder() / "background";
  const std::vector<std::string> start{"strt"};
  const std::vector<std::string> all{"book", "docs", "medc", "peop", "plan", "strt", "todo"};
  std::map<int32_t, std::vector<std::string>> kindsAt;
  bool visibleWhenWritten = false;
  onStep = [&](TMainWindowServices& w, std::u16string_view routine, int32_t step) {
    if (routine != u"proc_Open_Dovra") return;
    if (step == 13 || step == 28 || step == 30 || step == 43) kindsAt[step] = ReminderKinds(background);
    if (step == 30) visibleWhenWritten = w.Visible();
  };
  fs::remove_all(background);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(kindsAt[13], start);
  EXPECT_EQ(kindsAt[28], start);
  EXPECT_EQ(kindsAt[30], all);
  EXPECT_TRUE(visibleWhenWritten);

  // A cancelled start password: the files as the language step left them.
  Change(File("Dovra.adb"),
         {u"UPDATE hv_syst_whoami SET hv_syst_whoami_setpassword = TRUE, hv_syst_whoami_password = '" +
          HashStartPassword(u"secret") + u"'"});
  seams.driver.OnModal(u"fm1005", [&](vcl::TForm& f) { Testing::Click(f, u"bt_cancel"); });
  fs::remove_all(background);
  kindsAt.clear();
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(visibleAfterStart);
  EXPECT_EQ(kindsAt[43], start);
  EXPECT_EQ(ReminderKinds(background), all);
}

TEST_F(StartSequenceTest, OnlyTheExactFirstArgumentOpensTheMessages) {
  EXPECT_EQ(Run(), 0);
  struct Case {
    std::vector<std::u16string> arguments;
    int opened;
  };
  const Case cases[] = {{{u"BACKGROUND_TO_MESSAGES"}, 1},
                        {{u"BACKGROUND_TO_MESSAGES", u"x"}, 1},
                        {{u"background_to_messages"}, 0},
                        {{u"x", u"BACKGROUND_TO_MESSAGES"}, 0},
                        {{}, 0}};
  for (const Case& c : cases) {
    int opened = 0, info = 0;
    SetStartObserver([&](TMainWindowServices& w, std::u16string_view routine, int32_t step) {
      if (routine == u"Start_My_Dovra" && step == 1) {
        w.InternetProbe = [] { return false; };
        w.tile_messClick = [&](platform::TObject*) { ++opened; };
        w.tile_infoClick = [&](platform::TObject*) { ++info; };
      }
    });
    EXPECT_EQ(Run(c.arguments), 0);
    EXPECT_EQ(opened, c.opened) << (c.arguments.empty() ? "none" : Utf8(c.arguments[0]));
    EXPECT_EQ(info, 1);  // the master asks for the internet page at first
  }
  // The later modules' slots the start skipped are listed; the start
  // screen's are the main window's own.
  EXPECT_NE(std::find(unset.begin(), unset.end(), u"slot BAAS_Start_and_Login"), unset.end());
  for (const char16_t* slot : {u"slot StartMetroMenu", u"slot CalcMetroGlobalMenu"})
    EXPECT_EQ(std::find(unset.begin(), unset.end(), slot), unset.end()) << Utf8(slot);
}

// ---- Stop signals ----
// SIGTERM (as SIGINT and SIGHUP) at moments of the first start the loop
// really meets, each injected where it happens: the stop ends the run as
// File > Exit does, with status 0, once no handler is under way; no form
// waits for an answer nobody gives.

void StopSignal() {
  ASSERT_EQ(::raise(SIGTERM), 0);
}

// The signal while the start's handler runs: the close waits for the start
// to end, then the run stops orderly, its log-in and closing times stored.
TEST_F(StartSequenceTest, AStopSignalDuringTheStartClosesTheRunOnceTheStartEnded) {
  struct Moment {
    const char16_t* routine;
    int32_t step;
  };
  const Moment moments[] = {{u"Start_My_Dovra", 1},     // before the database is made
                            {u"proc_Open_Dovra", 25},   // the splash's end awaited
                            {u"proc_Open_Dovra", 42}};  // the window shown, the information tile next
  for (const Moment& m : moments) {
    SCOPED_TRACE(Utf8(m.routine) + " " + std::to_string(m.step));
    ScratchHome fresh;
    bool shutDownInsideTheStart = false;
    onStep = [&](TMainWindowServices& w, std::u16string_view routine, int32_t step) {
      // The language was chosen before: a signal cancels no chooser here.
      if (routine == u"proc_Dovra_Status_read" && step == 1) {
        dve::TDVETable& master = *dm9000->tbhv_syst_master;
        master.First();
        master.Edit();
        master.FieldByName(u"hv_syst_master_global_new")->SetAsBoolean(true);
        master.Post();
      }
      if (routine == m.routine && step == m.step) {
        StopSignal();
        vcl::ProcessMessages();
      }
      shutDownInsideTheStart = shutDownInsideTheStart || StartUp(w).ShuttingDown;
    };
    EXPECT_EQ(RunToTheStop(), 0);
    // Still shown when the start's handler returned: the close came after.
    EXPECT_FALSE(shutDownInsideTheStart);
    EXPECT_TRUE(visibleAfterStart);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(seams.driver.failures.empty());
    const std::u16string times = Rows((fresh.Data() / "Dovra" / "Dovra.adb").string(),
                                      u"SELECT hv_syst_master_logged_in_last, hv_syst_master_logged_in_now, "
                                      u"hv_syst_master_internet_first FROM hv_syst_master",
                                      true)
                                     .at(0);
    // The closing time is the test clock's at the close, a little after 9:05;
    // the identity form was not shown, so the next start shows it.
    EXPECT_TRUE(times.starts_with(u"1/1/2016|3/5/2016 9:05:")) << Utf8(times);
    EXPECT_TRUE(times.ends_with(u"|True")) << Utf8(times);
  }
}

// The signal between handlers while the window slides to the apps page,
// where the first start's identity form is due, and the slide arriving
// inside the shutdown (in its step 8, with the data still open): the
// arrival opens no form on a closing window (and a form asked for then
// ends as cancelled, never shown), so nothing waits for an answer that
// nobody gives and the run ends.
TEST_F(StartSequenceTest, AStopSignalDuringTheSlideToTheIdentityFormEndsTheRunWithoutTheForm) {
  bool sliding = false, arrivedInTheShutdown = false;
  const int status = RunToTheStop([&](TMainWindowServices& w) {
    auto& frame = dynamic_cast<Tfm1000&>(w);
    sliding = frame.aps_global->Changing();
    w.BAAS_Update_and_LogOut = [&](platform::TObject*) {
      seams.clock.Advance(2000);
      vcl::ProcessMessages();
      vcl::ProcessMessages();
      arrivedInTheShutdown = !frame.aps_global->Changing() && frame.vgb_on_apps_page;
    };
    StopSignal();
  });
  EXPECT_TRUE(sliding);
  EXPECT_TRUE(arrivedInTheShutdown);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(closed);
  // No script for fm9945: the driver fails when the form is asked for.
  EXPECT_TRUE(seams.driver.failures.empty());
  EXPECT_EQ(Master(u"hv_syst_master_internet_first"), u"True");
  EXPECT_TRUE(Master(u"hv_syst_master_logged_in_now").starts_with(u"3/5/2016 9:05:"));
}

// The signal while the identity form waits for its answer, inside the
// form's own loop: the form ends as cancelled, the close waits for the
// form's caller (the slide's arrival) to return, then runs once.
TEST_F(StartSequenceTest, AStopSignalWhileTheIdentityFormWaitsCancelsItAndClosesAfterItsCaller) {
  bool closingInTheForm = true;
  int logOuts = 0;
  const int status = RunToTheStop([&](TMainWindowServices& w) {
    w.BAAS_Update_and_LogOut = [&](platform::TObject*) { ++logOuts; };
    seams.driver.OnModal(u"fm9945", [&](vcl::TForm&) {
      StopSignal();
      vcl::ProcessMessages();
      vcl::ProcessMessages();
      closingInTheForm = StartUp(w).ShuttingDown || StartUp(w).Closed;
    });
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(closingInTheForm);
  EXPECT_TRUE(closed);
  EXPECT_EQ(logOuts, 1);                       // one shutdown
  EXPECT_TRUE(seams.driver.failures.empty());  // the form did not stay open
  EXPECT_EQ(Master(u"hv_syst_master_internet_first"), u"False");
}

// The signal during a shutdown under way (File > Exit): the same shutdown,
// once.
TEST_F(StartSequenceTest, AStopSignalDuringTheShutdownIsThatShutdown) {
  int logOuts = 0;
  const int status = RunToTheStop([&](TMainWindowServices& w) {
    w.BAAS_Update_and_LogOut = [&](platform::TObject*) {
      ++logOuts;
      StopSignal();
      vcl::ProcessMessages();
      vcl::ProcessMessages();
    };
    seams.driver.OnModal(u"fm9945", [](vcl::TForm& f) { f.SetModalResult(vcl::mrCancel); });
    vcl::Guarded([&] { mm_file_exitClick(w); });
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(closed);
  EXPECT_EQ(logOuts, 1);
}

// A step of the shutdown before the data's closing fails (a later module's
// slot): the error is shown, the data is still closed with the closing time
// stored, and the run ends with status 1; a close refused from then on left
// the program running with its window hidden and every stop refused.
TEST_F(StartSequenceTest, AFailingStepBeforeTheDataClosesStillEndsTheRun) {
  const int status = RunToTheStop([&](TMainWindowServices& w) {
    w.BAAS_Update_and_LogOut = [](platform::TObject*) { throw platform::EComponentError(u"The cloud is gone"); };
    seams.driver.OnModal(u"fm9945", [](vcl::TForm& f) { f.SetModalResult(vcl::mrCancel); });
    StopSignal();
  });
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(closed);
  EXPECT_EQ(seams.dialogs.exceptions, std::vector<std::u16string>{u"The cloud is gone."});
  EXPECT_TRUE(Master(u"hv_syst_master_logged_in_now").starts_with(u"3/5/2016 9:05:"));
}

// The exit command's own display steps fail (the side menu's slot): the
// stop still closes the window.
TEST_F(StartSequenceTest, AStopSignalClosesTheWindowWhenTheExitCommandFailsBeforeItsClose) {
  const int status = RunToTheStop([&](TMainWindowServices& w) {
    auto* exitEntry = dynamic_cast<platform::pack::TSmoothPanel*>(w.Named(u"asp_10002b"));
    ASSERT_NE(exitEntry, nullptr);
    exitEntry->Fill().SetColor(15590880);  // the side menu's highlight
    w.Manage_Menu_1000 = [](int32_t, const std::u16string&) { throw platform::EComponentError(u"No side menu"); };
    seams.driver.OnModal(u"fm9945", [](vcl::TForm& f) { f.SetModalResult(vcl::mrCancel); });
    StopSignal();
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(closed);
  EXPECT_EQ(seams.dialogs.exceptions, std::vector<std::u16string>{u"No side menu."});
}

}  // namespace
}  // namespace dovra::testing

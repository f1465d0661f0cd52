// The lock screen fm1005 over a copy of the master whose owner has a start
// password: the right and the wrong entries, the five tries, the ways out
// with their moment of the exit hint, the place on the chosen monitor, the
// clock, and that the typed text is kept nowhere.
#include <Qt>

#include "app/shell/hv1005.h"
#include "app/system/StartPassword.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Menus.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
constexpr const char* kTest = "LockScreenTest";

// The work area is 40 pixels lower than the screen, as with a task bar at the bottom, so a form
// placed by the wrong rectangle would stand at another height.
vcl::TMonitor Monitor(int32_t left, bool primary) {
  return {.BoundsRect = {left, 0, left + 1920, 1080}, .WorkareaRect = {left, 0, left + 1920, 1040}, .Primary = primary};
}

// SetUp stores the password Secret1 as a hash and builds the main window's controls that lend the
// screen its texts. Run shows the screen and plays a script inside its modal loop; Enter is the
// user's way to try a password there.
class LockScreenTest : public ServicesFixture {
 protected:
  void SetUp() override {
    dm = OpenMaster(folder);
    window->proc_Dovra_SystemLanguage(1000, u"EN");
    // What the frame's main window carries and the screen reads.
    vcl::Make<vcl::TMenuItem>(u"mm_file_exit", window->Menu, {.Hint = u"Close the program"});
    // The screen's title is this caption without the dots at its end, so the tests expect just
    // Lock.
    window->Get<vcl::TMenuItem>(u"mm_file_password").SetCaption(u"Lock...");
    vcl::Make<vcl::TLabel>(u"lb_bg_hvco_start", window.get(), {.Caption = u"Start Dovra", .Visible = false});
    vcl::Make<vcl::TPanel>(u"asp_10015b", window.get(), {.Caption = u"Help", .Visible = false});
    vcl::Make<vcl::TPanel>(u"pn_quit_1000", window.get(), {.Caption = u"Quit", .Visible = false});
    StorePassword(HashStartPassword(u"Secret1"));
    seams.clock.SetNow(platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(9, 5, 30, 0));
    // Made last, when the controls whose texts it borrows, the stored password and the clock are
    // in place.
    lock = std::make_unique<Tfm1005>(nullptr);
  }
  // Writes to the first row and adds one only if the table is empty, so calling it again replaces
  // the password. It leaves the table open, which StoredPassword relies on.
  void StorePassword(const std::u16string& value) {
    dve::TDVETable& whoami = *dm->tbhv_syst_whoami;
    if (!whoami.Active()) whoami.Open();
    whoami.First();
    if (whoami.Eof()) {
      whoami.Append();
    } else {
      whoami.Edit();
    }
    whoami.FieldByName(u"hv_syst_whoami_password")->SetAsWideString(value);
    whoami.Post();
  }
  std::u16string StoredPassword() {
    dm->tbhv_syst_whoami->First();
    return dm->tbhv_syst_whoami->FieldByName(u"hv_syst_whoami_password")->AsWideString();
  }
  // Types the text and presses Enter in the edit, as the user does.
  void Enter(Tfm1005& f, std::u16string_view text) {
    Testing::UserType(f.ed_password->HandleNeeded(), text);
    Testing::UserKey(f.ed_password->HandleNeeded(), Qt::Key_Return);
    // Holds after a right entry as well as a wrong one, so the check stands here and not in the
    // tests.
    EXPECT_EQ(f.ed_password->Text(), u"") << "the edit keeps nothing";
  }
  uint16_t Run(const std::function<void(Tfm1005&)>& script) {
    seams.driver.OnModal(u"fm1005", [this, script](vcl::TForm&) { script(*lock); });
    return static_cast<uint16_t>(lock->ShowModal());
  }
  // Nothing the program showed or wrote holds the typed text.
  void ExpectNowhere(const std::u16string& typed) {
    for (const auto* list : {&seams.dialogs.messages, &seams.dialogs.exceptions})
      for (const std::u16string& m : *list) EXPECT_EQ(m.find(typed), std::u16string::npos);
    // Holds as long as the password is stored as a hash; a password kept in plain text would be
    // found at once.
    EXPECT_EQ(StoredPassword().find(typed), std::u16string::npos);
  }

  // Two monitors side by side, the second starting at x 1920. As a member it is in place before
  // SetUp makes the form.
  vcl::Testing::FakeMonitors monitors{{Monitor(0, true), Monitor(1920, false)}};
  ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm;
  std::unique_ptr<Tfm1005> lock;
};

TEST_F(LockScreenTest, TheRightPasswordWithBlanksOpens) {
  const uint16_t answer = Run([&](Tfm1005& f) {
    EXPECT_EQ(f.lb_hvco_progname->Caption(), u"Lock");
    EXPECT_EQ(f.ed_password->TextHint(), u"Your password");
    EXPECT_EQ(f.bt_cancel->Caption(), u"Quit");
    EXPECT_EQ(f.bt_question->Caption(), u"Help (F1)");
    EXPECT_EQ(f.bt_go->Hint(), u"Start Dovra");
    Testing::Grab(f, u"empty", kTest);
    // Blanks around the password do not count: the entry still matches Secret1.
    Enter(f, u" Secret1 ");
  });
  EXPECT_EQ(answer, vcl::mrOk);
  // Once the screen has closed, its button is off and its clock timer no longer runs.
  EXPECT_FALSE(lock->bt_go->Enabled());
  EXPECT_FALSE(lock->tm_realtime->Enabled());
  EXPECT_EQ(window->vgs_prevform, u"MET-fm1005");
  ExpectNowhere(u"Secret1");
}

TEST_F(LockScreenTest, FourWrongEntriesCountAndTheFifthCancels) {
  const uint16_t answer = Run([&](Tfm1005& f) {
    for (int i = 1; i <= 4; ++i) {
      // Differs from the password in the case of one letter, so this also proves that case
      // matters.
      Enter(f, u"secret1");
      // While wrong entries are counted the title keeps its dots: Lock becomes Lock... (1) and so
      // on up to (4).
      EXPECT_EQ(f.lb_hvco_progname->Caption(), u"Lock... (" + platform::IntToStr(i) + u")");
      EXPECT_EQ(f.ModalResult(), vcl::mrNone);
    }
    // Written out instead of using Enter, so that the picture is taken between the typing and the
    // key.
    Testing::UserType(f.ed_password->HandleNeeded(), u"secret1");
    Testing::Grab(f, u"wrong4", kTest);
    Testing::UserKey(f.ed_password->HandleNeeded(), Qt::Key_Return);
  });
  EXPECT_EQ(answer, vcl::mrCancel);
  EXPECT_EQ(lock->WrongEntries(), 5);
  ExpectNowhere(u"secret1");
  // The next show starts again.
  EXPECT_EQ(Run([&](Tfm1005& f) {
              // The count belongs to one showing. Without the reset, the first slip at the next
              // show would already cancel it.
              EXPECT_EQ(f.WrongEntries(), 0);
              EXPECT_EQ(f.lb_hvco_progname->Caption(), u"Lock");
              Enter(f, u"Secret1");
            }),
            vcl::mrOk);
}

TEST_F(LockScreenTest, EachWayOutShowsTheExitHintForAMoment) {
  const std::pair<const char*, std::function<void(Tfm1005&)>> ways[] = {
      {"Escape", [](Tfm1005& f) { Testing::UserKey(f.ed_password->HandleNeeded(), Qt::Key_Escape); }},
      {"the cancel tile", [](Tfm1005& f) { Testing::Click(f, u"bt_cancel"); }},
      {"the bare form", [](Tfm1005& f) { Testing::UserClick(f.pn_004->HandleNeeded(), 3, 3); }},
  };
  for (const auto& [what, way] : ways) {
    SCOPED_TRACE(what);
    uint32_t before = 0;
    const uint16_t answer = Run([&](Tfm1005& f) {
      // Taken just before the way out, so the difference covers the moment of the hint and nothing
      // of the opening.
      before = seams.clock.TickCount();
      way(f);
    });
    EXPECT_EQ(answer, vcl::mrCancel);
    EXPECT_EQ(seams.clock.TickCount() - before, 200u);
    // The hint is that of the menu item mm_file_exit with a full stop added.
    EXPECT_EQ(lock->lb_hint_1005->Caption(), u"Close the program.");
    EXPECT_EQ(lock->bt_cancel->Look(pack::tsNormal).Color, window->vgc_accent);
  }
}

TEST_F(LockScreenTest, ItStandsOnTheChosenMonitorAlsoAfterADrag) {
  // The form is centred across the monitor: (1920 - 625) / 2 is 647 with the half dropped, and the
  // second monitor adds its left edge of 1920, which gives 2567.
  for (const auto& [monitor, left] : {std::pair{0, 647}, std::pair{1, 2567}}) {
    window->vgi_monitor = monitor;
    Run([&, left = left](Tfm1005& f) {
      EXPECT_EQ(f.Width(), 625);
      EXPECT_EQ(f.Left(), left);
      EXPECT_EQ(f.Top(), 256);
      // Plays a drag to 10,10: when it ends, the form must jump back to its place on the chosen
      // monitor.
      f.MoveSizeBegan();
      f.SetBounds(10, 10, f.Width(), f.Height());
      f.MoveSizeEnded();
      EXPECT_EQ(f.Left(), left);
      EXPECT_EQ(f.Top(), 256);
      f.SetModalResult(vcl::mrOk);
    });
  }
}

TEST_F(LockScreenTest, TheClockShowsTheHourAndTheDay) {
  Run([](Tfm1005& f) {
    // The hour has no leading zero while the minutes have one.
    EXPECT_EQ(f.lb_realtime->Caption(), u"9:05");
    EXPECT_EQ(f.lb_realdate->Caption(), u"Saturday, March 5, 2016");
    f.SetModalResult(vcl::mrOk);
  });
  seams.clock.SetNow(platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(13, 40, 30, 0));
  // The handler is called directly, since the screen has closed and its timer has stopped.
  lock->tm_realtimeTimer(nullptr);
  EXPECT_EQ(lock->lb_realtime->Caption(), u"13:40");
  // Without texts there is no day to show.
  window->vgb_texts_active = false;
  lock->tm_realtimeTimer(nullptr);
  EXPECT_EQ(lock->lb_realdate->Caption(), u"");
}

TEST_F(LockScreenTest, AnEarlierPlainPasswordIsStoredHashedOnceRight) {
  StorePassword(u"Geheim1");
  EXPECT_EQ(Run([&](Tfm1005& f) {
              // A wrong entry comes first, so the plain password has to be compared correctly
              // before anything is hashed.
              Enter(f, u"geheim1");
              Enter(f, u"Geheim1");
            }),
            vcl::mrOk);
  const std::u16string stored = StoredPassword();
  // The beginning names the method Argon2id and its costs: 19456 KiB of memory, two passes and one
  // lane. Changing the costs in the code means changing this text.
  EXPECT_TRUE(stored.starts_with(u"$argon2id$v=19$m=19456,t=2,p=1$"));
  EXPECT_TRUE(VerifyStartPassword(u"Geheim1", stored).Right);
  // A damaged hash opens nothing.
  StorePassword(stored.substr(0, 60));
  // The cut at 60 keeps the 31 characters of method and costs and loses the end of the hash. Even
  // the right password must then fail five times, and the fifth failure cancels.
  EXPECT_EQ(Run([&](Tfm1005& f) {
              for (int i = 0; i < 5; ++i) Enter(f, u"Geheim1");
            }),
            vcl::mrCancel);
}

}  // namespace
}  // namespace dovra::testing

// The program's entry over the classes built so far: the order of
// creation, the splash as the only window, the bars after each step, a
// class that fails while it is made.
#include "app/modules/bank/hv9500.h"
#include "app/startup/Entry.h"
#include "app/startup/Splash.h"
#include "app/startup/tests/StartupTesting.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
using platform::vcl::TMonitor;

// The callbacks that Recording installs write into made, bars and splashBeforeMain, and the tests
// read these once RunEntry has returned. The callbacks hold this, so the options must not outlive
// the fixture.
class EntryTest : public ::testing::Test {
 protected:
  // The table with every class's making recorded.
  TEntryOptions Recording() {
    TEntryOptions options;
    options.StartSequence = false;
    options.MakeMainForm = [this](vcl::TApplication& app) {
      made.push_back("main");
      splashBeforeMain = fm0000 != nullptr;
      auto* w = app.CreateForm<TMainWindowServices>();
      w->vgb_texts_active = true;
      return w;
    };
    // Steps and classes are taken by reference, so the wrapping below changes the table inside
    // options; with copies nothing would be recorded.
    for (TCreationStep& step : options.Table) {
      for (TCreationClass& c : step.Classes) {
        // The capture copies the old c.Make before the assignment replaces it, so the wrapper
        // calls the original maker and not itself. The name is noted before the making, so a class
        // that throws is still listed.
        c.Make = [this, name = std::string(Utf8(c.Name)), make = c.Make](vcl::TApplication& app) {
          made.push_back(name);
          return make(app);
        };
      }
    }
    // Reads both bars through fm0000, so the splash must exist at each report, the one for step 0
    // included.
    options.OnStep = [this](int32_t step) {
      bars.push_back({step, fm0000->pg_0001->Position(), fm0000->pg_new->Position()});
    };
    return options;
  }
  struct Bars {
    int32_t step, hidden, shown;
  };
  // Gives the first record of that step. A missing step fails the test but returns zeros, so the
  // remaining checks still run.
  Bars At(int32_t step) {
    for (const Bars& b : bars)
      if (b.step == step) return b;
    ADD_FAILURE() << "no step " << step;
    return {};
  }

  Testing::FakeMonitors monitors{{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}}};
  Testing::RecordingDialogs dialogs;
  ScratchHome home;
  std::vector<std::string> made;
  std::vector<Bars> bars;
  bool splashBeforeMain = false;
};

TEST_F(EntryTest, TheFormsInOrderTheSplashAloneAndTheBarsAtEachStep) {
  TEntryOptions options = Recording();
  // Without this flag the checks inside OnLoop would be skipped unnoticed if the callback were not
  // called.
  bool atLoop = false;
  options.OnLoop = [&] {
    atLoop = true;
    // An ASSERT in a lambda leaves the lambda alone: RunEntry goes on and the checks after it
    // still run.
    ASSERT_NE(dm9000, nullptr);
    ASSERT_NE(fm0000, nullptr);
    EXPECT_EQ(fm0000->pg_0001->Position(), 100);
    EXPECT_EQ(fm0000->pg_new->Position(), 50);
    auto* timer = dynamic_cast<vcl::TTimer*>(vcl::Application()->MainForm()->FindComponent(u"tm1000_01"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 1u);
    vcl::TScreen& screen = vcl::Screen();
    // Hidden forms must also have no window handle yet, since a handle would mean that one had
    // been shown or forced into being early.
    for (int32_t i = 0; i < screen.FormCount(); ++i) {
      vcl::TForm* form = screen.Forms(i);
      SCOPED_TRACE(Utf8(form->Name()));
      EXPECT_EQ(form->Visible(), form == fm0000);
      if (!form->Visible()) {
        EXPECT_FALSE(form->HandleAllocated());
      }
    }
    EXPECT_EQ(vcl::Application()->MainForm()->Name(), u"fm1000");
  };
  const int status = RunEntry(*vcl::Application(), std::move(options));
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(atLoop);
  EXPECT_FALSE(splashBeforeMain);
  // The whole order is compared, so adding, removing or moving a class in the creation table needs
  // the same change here.
  EXPECT_EQ(made, (std::vector<std::string>{
                      "main",    "Tfm0001", "Tfm1695", "Tfm1180", "Tfm9945", "Tfm9941", "Tfm9940", "Tfm9950", "Tfm0901",
                      "Tfm9920", "Tfm9998", "Tfm9930", "Tdm9500", "Tfm1150", "Tfm9960", "Tfm1450", "Tdm9300", "Tfm1310",
                      "Tfm1320", "Tfm1350", "Tdm9800", "Tfm1390", "Tfm1895", "Tfm1680", "Tfm1080", "Tfm1040", "Tfm9910",
                      "Tfm1681", "Tdm9000", "Tfm1110", "Tdm9700", "Tdm9100", "Tfm1190", "Tfm1120", "Tfm1690", "Tdm9200",
                      "Tfm9900", "Tfm1083", "Tfm1210", "Tfm1220", "Tfm1250", "Tfm1290", "Tfm1261", "Tfm1262", "Tfm1265",
                      "Tfm1269", "Tfm1271", "Tfm1272", "Tfm1275", "Tfm1279", "Tfm1281", "Tfm1282", "Tfm1285", "Tfm1289",
                      "Tfm1085", "Tfm1060", "Tfm1005", "Tfm1091", "Tdm9600", "Tfm1810", "Tfm1610", "Tfm1890", "Tfm1620",
                      "Tfm1820", "Tfm1825", "Tfm2001", "Tfm1410", "Tdm9010", "Tdm9400", "Tfm1420", "Tfm1092", "Tfm1490",
                      "Tfm1090", "Tfm1650", "Tfm1850", "Tfm6000"}));
  EXPECT_EQ(vcl::Application()->Title(), u"Dovra");
  // The bars: the visible one at half the hidden one, by whole halves.
  ASSERT_FALSE(bars.empty());
  EXPECT_EQ(bars.front().step, 0);
  // At step 0 the hidden bar already stands at 2, so the visible one shows 1. Later the halves are
  // cut down: 5 gives 2, 47 gives 23, 99 gives 49.
  EXPECT_EQ(bars.front().hidden, 2);
  EXPECT_EQ(bars.front().shown, 1);
  EXPECT_EQ(At(4).shown, 2);
  EXPECT_EQ(At(5).shown, 2);
  EXPECT_EQ(At(47).shown, 23);
  EXPECT_EQ(At(50).shown, 25);
  EXPECT_EQ(At(99).hidden, 99);
  EXPECT_EQ(At(99).shown, 49);
  EXPECT_EQ(bars.size(), CreationTable().size() + 1);
  // Everything is freed when the loop ends.
  EXPECT_EQ(vcl::Screen().FormCount(), 0);
  EXPECT_EQ(dm9000, nullptr);
}

struct TBrokenModule : platform::TDataModule {
  explicit TBrokenModule(platform::TComponent* owner) : platform::TDataModule(owner) {
    throw platform::EComponentError(u"The module could not be made");
  }
};

TEST_F(EntryTest, AClassFailingWhileMadeEndsTheEntryWithTheErrorShown) {
  TEntryOptions options = Recording();
  // Added after Recording has wrapped the table, so this class does not appear in made. It goes
  // last in step 30, behind the step's own classes.
  for (TCreationStep& step : options.Table)
    if (step.Value == 30) step.Classes.push_back(Creates<TBrokenModule>(u"TBrokenModule"));
  bool looped = false;
  options.OnLoop = [&] { looped = true; };
  EXPECT_NE(RunEntry(*vcl::Application(), std::move(options)), 0);
  EXPECT_FALSE(looped);
  ASSERT_EQ(dialogs.exceptions.size(), 1u);
  EXPECT_NE(dialogs.exceptions[0].find(u"The module could not be made"), std::u16string::npos);
  // Step 30 is not reported because its making failed, so the last record is that of step 28.
  EXPECT_EQ(bars.back().step, 28);
  EXPECT_EQ(vcl::Screen().FormCount(), 0);
  EXPECT_EQ(dm9500, nullptr);
  // A pointer left set here would mislead a later run in the same process: Recording takes a
  // non-null fm0000 to mean that the splash exists.
  EXPECT_EQ(fm0000, nullptr);
}

}  // namespace
}  // namespace dovra::testing

// The application object: the forms and modules the start makes, the main
// form, the exception path, and the window system the program asks for.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/os/Clock.h"
#include "platform/os/MessagePump.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Timers.h"
#include "platform/vcl/testing/Testing.h"

namespace platform::vcl {
namespace {

std::vector<std::string>* gLog = nullptr;

void Log(std::string line) {
  if (gLog != nullptr) gLog->push_back(std::move(line));
}

// A module and two forms as the start makes them, each logging its
// creation and its end.
class Tdm1000 : public TDataModule {
 public:
  explicit Tdm1000(TComponent* owner) : TDataModule(owner) {
    SetName(u"dm1000");
    Log(HasState(csLoading) ? "dm1000 being created" : "dm1000 made");
    OnCreate = [](TObject*) { Log("dm1000 OnCreate"); };
    OnDestroy = [](TObject*) { Log("dm1000 OnDestroy"); };
  }
};

template <int N>
class TfmTest : public TForm {
 public:
  explicit TfmTest(TComponent* owner) : TForm(owner, u"fm" + Utf8ToUtf16(std::to_string(N))) {
    Log(Utf16ToUtf8(Name()) + (HasState(csLoading) ? " being created" : " made"));
    OnCreate = [this](TObject*) { Log(Utf16ToUtf8(Name()) + " OnCreate"); };
    OnDestroy = [this](TObject*) { Log(Utf16ToUtf8(Name()) + " OnDestroy"); };
  }
};

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override { gLog = &FLog; }
  void TearDown() override {
    app().OnException = nullptr;
    app().SetTitle({});
    gLog = nullptr;
  }
  static TApplication& app() { return *Application(); }

  TestClock FClock;
  ScopedClock FUseClock{FClock};
  ClockTimerService FTimers{FClock};
  ScopedTimerService FUseTimers{FTimers};
  Testing::RecordingDialogs FDialogs;
  std::vector<std::string> FLog;
};

TEST_F(ApplicationTest, TheFirstFormMadeIsTheMainFormAndFormsGoLastMadeFirst) {
  auto* module = app().CreateForm<Tdm1000>();
  auto* main = app().CreateForm<TfmTest<1000>>();
  auto* other = app().CreateForm<TfmTest<1100>>();
  EXPECT_EQ(app().MainForm(), main);  // a module made before it is no form
  EXPECT_FALSE(module->HasState(csLoading));
  EXPECT_FALSE(other->HasState(csLoading));
  EXPECT_FALSE(other->Visible());
  app().FreeForms();
  EXPECT_EQ(app().MainForm(), nullptr);
  const std::vector<std::string> expected = {"dm1000 being created", "dm1000 OnCreate",      "fm1000 being created",
                                             "fm1000 OnCreate",      "fm1100 being created", "fm1100 OnCreate",
                                             "fm1100 OnDestroy",     "fm1000 OnDestroy",     "dm1000 OnDestroy"};
  EXPECT_EQ(FLog, expected);
}

TEST_F(ApplicationTest, ClosingTheMainFormEndsTheProgram) {
  auto* main = app().CreateForm<TfmTest<1000>>();
  auto* other = app().CreateForm<TfmTest<1100>>();
  bool allow = false;
  main->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = allow; };
  main->Show();
  other->Show();
  other->Close();
  EXPECT_FALSE(other->Visible());
  main->Close();  // vetoed
  EXPECT_FALSE(app().Terminated());
  allow = true;
  main->WindowCloseRequested();  // the window manager's close
  EXPECT_TRUE(app().Terminated());
  EXPECT_TRUE(main->CloseCommandReceived());
  app().Run();  // returns at once
  EXPECT_FALSE(app().Terminated());
  main->Hide();
  Screen().SetActiveForm(nullptr);
  app().FreeForms();
}

TEST_F(ApplicationTest, TerminatingEndsAModalLoopWithCancelAskingNobody) {
  Testing::ModalDriver driver;
  driver.OnFailure = [](const std::u16string& m) { ADD_FAILURE() << Utf16ToUtf8(m); };
  TfmTest<1220> dialog(nullptr);
  dialog.AfterConstruction();
  int asked = 0;
  dialog.OnCloseQuery = [&](TObject*, bool& canClose) {
    ++asked;
    canClose = false;
  };
  driver.OnModal(u"fm1220", [](TForm&) { Application()->Terminate(); });
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(dialog.Visible());
  app().Run();  // returns at once and ends the terminated state
  Screen().SetActiveForm(nullptr);
}

// The engine's long operations let the toolkit breathe through the
// platform's hook: due timers fire there too.
TEST_F(ApplicationTest, TheEnginesProcessMessagesCallRunsTheLoopAndDueTimers) {
  TTimer timer(nullptr);
  timer.SetInterval(100);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) { ++ticks; };
  Sleep(100);  // the clock moves; nothing fires yet
  EXPECT_EQ(ticks, 0);
  ProcessPendingMessages();
  EXPECT_EQ(ticks, 1);
}

TEST_F(ApplicationTest, MinimizeMinimisesTheShownWindowsOnly) {
  TfmTest<1000> shown(nullptr);
  TfmTest<1100> hidden(nullptr);
  shown.AfterConstruction();
  hidden.AfterConstruction();
  shown.Show();
  hidden.Show();
  hidden.Hide();
  app().Minimize();
  EXPECT_TRUE(shown.Widget()->isMinimized());
  EXPECT_FALSE(hidden.Widget()->isVisible());
  EXPECT_FALSE(hidden.Widget()->isMinimized());
  shown.Hide();
  Screen().SetActiveForm(nullptr);
}

TEST_F(ApplicationTest, HandleExceptionShowsTheDialogUnlessOnExceptionTakesIt) {
  app().SetTitle(u"Dovra");
  try {
    throw EConvertError(u"'x' is not a valid integer value");
  } catch (...) {
    app().HandleException(nullptr);
  }
  try {
    throw EAbort();
  } catch (...) {
    app().HandleException(nullptr);
  }
  EXPECT_EQ(FDialogs.exceptions, std::vector<std::u16string>{u"'x' is not a valid integer value."});
  EXPECT_EQ(FDialogs.titles, std::vector<std::u16string>{u"Dovra"});  // the dialog's caption

  std::vector<std::string> heard;
  app().OnException = [&](TObject*, const std::exception& e) { heard.emplace_back(e.what()); };
  Guarded([] { throw std::runtime_error("disk full"); });
  EXPECT_EQ(heard, std::vector<std::string>{"disk full"});
  EXPECT_EQ(FDialogs.exceptions.size(), 1u);
}

TEST(ApplicationPlatform, AnXDisplayIsUsedUnlessTheUserChoseAPlugIn) {
  const struct {
    const char* qpa;
    const char* display;
    std::string chosen;
  } cases[] = {
      {nullptr, ":0", "xcb"},                      // XWayland or plain X
      {nullptr, nullptr, ""},                      // Wayland only: Qt's choice
      {nullptr, "", ""},                           // an empty DISPLAY is none
      {"offscreen", ":0", ""},                     // the tests' and the user's choice stays
      {"wayland", ":1", ""},   {"", ":0", "xcb"},  // empty counts as unset
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QtPlatformFor(c.qpa, c.display), c.chosen)
        << (c.qpa != nullptr ? c.qpa : "(unset)") << " / " << (c.display != nullptr ? c.display : "(unset)");
  }
}

}  // namespace
}  // namespace platform::vcl

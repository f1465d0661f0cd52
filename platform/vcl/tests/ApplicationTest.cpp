// The application object: the forms and modules the start makes, the main
// form, the exception path, and the window system the program asks for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <stdexcept>

#include "platform/os/Clock.h"
#include "platform/os/MessagePump.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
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

// Ends a loop that does not end by itself, so that its test fails instead of
// hanging; gone with its scope.
class TWatchdog {
 public:
  explicit TWatchdog(std::function<void()> end) {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, [this, end = std::move(end)] {
      FFired = true;
      end();
    });
    FTimer.start(20000);
  }
  bool Fired() const { return FFired; }

 private:
  QTimer FTimer;
  bool FFired = false;
};

void CloseModalWidget() {
  if (QWidget* box = QApplication::activeModalWidget()) box->close();
}

// Qt's own quit gives up while a window stays shown, and a form's window
// refuses Qt's close (the form decides): a terminated program then stayed
// in its loop with its window up.
TEST_F(ApplicationTest, TerminateEndsTheLoopWhileAFormsWindowIsStillShown) {
  TfmTest<1000> shown(nullptr);
  shown.AfterConstruction();
  shown.Show();
  QTimer::singleShot(0, [] { Application()->Terminate(); });
  const TWatchdog watchdog([] { QCoreApplication::exit(0); });
  app().Run();
  EXPECT_FALSE(watchdog.Fired()) << "the loop did not end at Terminate";
  EXPECT_TRUE(shown.Visible());
  EXPECT_FALSE(app().Terminated());
  shown.Hide();
  Screen().SetActiveForm(nullptr);
}

// A stopped program: nobody answers a form, the one up when the stop came
// and those asked for afterwards (shown or not, asked or not), nor Qt's own
// dialogs; turned off, forms are modal again.
TEST_F(ApplicationTest, CancelledModalFormsEndAsCancelledUnaskedAndLaterOnesAreNeverShown) {
  Testing::ModalDriver driver;
  driver.OnFailure = [](const std::u16string& m) { ADD_FAILURE() << Utf16ToUtf8(m); };
  const platform::TScopeExit on([] { app().SetModalFormsCancelled(false); });
  TfmTest<1220> up(nullptr);
  TfmTest<1221> later(nullptr);
  up.AfterConstruction();
  later.AfterConstruction();
  int asked = 0;
  const auto refuse = [&](TObject*, bool& canClose) {
    ++asked;
    canClose = false;
  };
  up.OnCloseQuery = refuse;
  later.OnCloseQuery = refuse;
  bool laterShown = false;
  later.OnShow = [&](TObject*) { laterShown = true; };
  // The stop comes while the first form waits for its answer; a form asked
  // for in its loop comes after it (no script: the driver fails when asked).
  TModalResult inner = mrNone;
  driver.OnModal(u"fm1220", [&](TForm&) {
    app().SetModalFormsCancelled(true);
    inner = later.ShowModal();
  });
  EXPECT_EQ(up.ShowModal(), mrCancel);
  EXPECT_EQ(inner, mrCancel);
  EXPECT_EQ(later.ModalResult(), mrCancel);
  EXPECT_FALSE(laterShown);
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(up.Visible());
  // Qt's dialogs: not shown, the loop goes on (a shown one would wait for
  // an answer that never comes).
  SetDialogHost(nullptr);
  const platform::TScopeExit recording([this] { SetDialogHost(&FDialogs); });
  {
    const TWatchdog watchdog(CloseModalWidget);
    DialogHost().ShowException(u"Dovra", u"An error after the stop.");
    DialogHost().ShowMessage(u"Dovra", u"A message after the stop.");
    EXPECT_EQ(DialogHost().OpenFile({}), std::nullopt);
    EXPECT_FALSE(watchdog.Fired());
  }
  // Off again: the form waits for its answer.
  app().SetModalFormsCancelled(false);
  up.OnCloseQuery = nullptr;
  driver.OnModal(u"fm1220", [](TForm& f) { f.SetModalResult(mrOk); });
  EXPECT_EQ(up.ShowModal(), mrOk);
  Screen().SetActiveForm(nullptr);
}

// A Qt dialog up when the stop comes is rejected: its loop ends.
TEST_F(ApplicationTest, CancellingModalFormsRejectsAQtDialogUpThen) {
  SetDialogHost(nullptr);
  const platform::TScopeExit restore([this] {
    SetDialogHost(&FDialogs);
    app().SetModalFormsCancelled(false);
  });
  QTimer::singleShot(0, [] { app().SetModalFormsCancelled(true); });
  const TWatchdog watchdog(CloseModalWidget);
  DialogHost().ShowMessage(u"Dovra", u"Up when the stop comes.");
  EXPECT_FALSE(watchdog.Fired());
}

// A pop-up menu up when the stop comes closes choosing nothing; one asked
// for later is not shown.
TEST_F(ApplicationTest, CancellingModalFormsClosesAPopUpMenuUpThenAndShowsNoLaterOne) {
  const platform::TScopeExit off([] { app().SetModalFormsCancelled(false); });
  TPopupMenu menu(nullptr);
  int clicks = 0;
  auto* item = new TMenuItem(&menu);
  item->SetCaption(u"Open");
  item->OnClick = [&](TObject*) { ++clicks; };
  menu.Items().Add(item);
  QTimer::singleShot(0, [] { app().SetModalFormsCancelled(true); });
  const TWatchdog watchdog([] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  menu.Popup(100, 100);
  menu.Popup(100, 100);
  EXPECT_FALSE(watchdog.Fired());
  EXPECT_EQ(clicks, 0);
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

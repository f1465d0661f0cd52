// The program's windows as the X server shows them. One run of the program
// in process on an X server of the test's own (Qt's xcb platform), of the
// size DOVRA_DESKTOP_SCREEN gives ("1190x670"), under openbox when
// DOVRA_DESKTOP_WM is "openbox" and with no window manager otherwise, in a
// fresh home whose database the first run makes from the built master.
//
// Every registered form is shown as the program shows it (placed by the
// main window's routines, shown modally, restyled by the activation hook),
// and the window's pixels read back from the server are held against the
// form drawn offscreen: each visible control's rectangle holds the same
// picture, and each visible button, tile and label with a caption draws
// something other than its background. Both in English and in German. The
// first run's steps (the start screen, the owner profile, its Save and the
// question, the settings, a tile, the lock where it shows) are grabbed from
// the server as the user sees them, into screens/desktop-<screen>-<wm>/
// <step>.png under the build folder, and each shown form's window into its
// forms/ folder. Then dovra itself walks its first run on the same server,
// driven from the keyboard, each step grabbed into program-<step>.png.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/hv1000.h"
#include "app/startup/Entry.h"
#include "app/startup/StartSequence.h"
#include "app/startup/tests/FirstRun.h"
#include "app/startup/tests/StartupTesting.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/foundation/DVEEngine.h"
#include "platform/pack/GlowControls.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/FormRegistry.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/testing/Testing.h"
#include "platform/vcl/tests/VclTesting.h"
#include "platform/vcl/tests/desktop/XTestMain.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;
namespace Testing = platform::vcl::Testing;
namespace pack = platform::pack;
using platform::Utf16ToUtf8;

std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : fallback;
}

const std::string kScreen = Env("DOVRA_DESKTOP_SCREEN", "1190x670");
const bool kWindowManager = Env("DOVRA_DESKTOP_WM", "") == "openbox";
const std::string kShots = "desktop-" + kScreen + (kWindowManager ? "-openbox" : "-bare");

// Events until the window is exposed and drawn, and the server has what
// was drawn: at most about two seconds.
void Settle(QWidget* window) {
  QElapsedTimer waited;
  waited.start();
  QWindow* handle = window->windowHandle();
  while (waited.elapsed() < 2000 && (handle == nullptr || !handle->isExposed())) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
    handle = window->windowHandle();
  }
  for (int i = 0; i < 10; ++i) {
    QGuiApplication::sync();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

// The widget's pixels as the X server holds them in its window.
QImage ServerPixels(QWidget* widget) {
  QWidget* top = widget->window();
  const QPoint at = widget->mapTo(top, QPoint(0, 0));
  QScreen* screen = top->screen() != nullptr ? top->screen() : QGuiApplication::primaryScreen();
  return screen->grabWindow(top->winId(), at.x(), at.y(), widget->width(), widget->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

QImage ModelPixels(QWidget* widget) {
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int Distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The pixels of the rectangle that differ by more than a rounding's worth.
int Differing(const QImage& a, const QImage& b, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (Distance(a.pixel(x, y), b.pixel(x, y)) > 40) ++n;
  return n;
}

// The pixels of the rectangle that differ from its most common colour.
int Drawn(const QImage& image, const QRect& r) {
  std::map<QRgb, int> counts;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y)];
  if (counts.empty()) return 0;
  const QRgb background = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                            return a.second < b.second;
                          })->first;
  int n = 0;
  for (const auto& [colour, count] : counts)
    if (Distance(colour, background) > 40) n += count;
  return n;
}

std::u16string Trimmed(std::u16string text) {
  std::erase(text, u'&');
  const size_t first = text.find_first_not_of(u" \t\r\n");
  return first == std::u16string::npos ? std::u16string() : text;
}

// Where a control with a caption draws it, in the control's own pixels; an
// empty rectangle when it shows no caption of its own.
QRect CaptionArea(vcl::TControl& control) {
  const QRect all(0, 0, control.Width(), control.Height());
  if (Trimmed(control.Caption()).empty()) return {};
  if (auto* tile = dynamic_cast<pack::TMetroTile*>(&control)) {
    const platform::TRect t = tile->TextRect();
    if (t.Width() <= 0 || t.Height() <= 0) return {};
    return QRect(t.Left, t.Top, t.Width(), t.Height()).intersected(all.adjusted(2, 2, -2, -2));
  }
  if (dynamic_cast<vcl::TLabel*>(&control) || dynamic_cast<pack::TGlowButton*>(&control)) return all;
  if (dynamic_cast<vcl::TButton*>(&control) || dynamic_cast<vcl::TCheckBox*>(&control) ||
      dynamic_cast<vcl::TRadioButton*>(&control))
    return all.adjusted(3, 3, -3, -3);
  return {};
}

// Holds the shown form's window on the server against its offscreen
// drawing; each fault names the form, the step and the control.
void CheckWindow(vcl::TForm& form, const std::string& step, std::vector<std::string>& faults) {
  QWidget* widget = form.Widget();
  if (widget == nullptr || !widget->isVisible()) {
    faults.push_back(Utf16ToUtf8(form.Name()) + " " + step + ": not shown");
    return;
  }
  Settle(widget->window());
  const QImage server = ServerPixels(widget);
  const QImage model = ModelPixels(widget);
  const fs::path dir = fs::path("screens") / kShots / "forms";
  fs::create_directories(dir);
  std::string file = Utf16ToUtf8(form.Name()) + "-" + step;
  std::replace(file.begin(), file.end(), ' ', '-');
  server.save(QString::fromStdString((dir / (file + ".png")).string()), "PNG");
  if (server.size() != model.size()) {
    faults.push_back(Utf16ToUtf8(form.Name()) + " " + step + ": the server's window is " +
                     std::to_string(server.width()) + "x" + std::to_string(server.height()));
    return;
  }
  const QRect whole = server.rect();
  for (int32_t i = 0; i < form.ComponentCount(); ++i) {
    auto* control = dynamic_cast<vcl::TControl*>(form.Components(i));
    if (control == nullptr || !control->Showing() || control->Widget() == nullptr || !control->Widget()->isVisible() ||
        control->Widget()->window() != widget->window())
      continue;
    QWidget* w = control->Widget();
    // The part its parents do not clip (a slid-away page shows nothing).
    const QRect seen = w->visibleRegion().boundingRect();
    const QRect r = seen.translated(w->mapTo(widget, QPoint(0, 0))).intersected(whole);
    if (r.width() < 3 || r.height() < 3) continue;
    const std::string name = Utf16ToUtf8(form.Name()) + "." + Utf16ToUtf8(control->Name()) + " " + step;
    const int differing = Differing(server, model, r);
    if (differing > std::max(6, r.width() * r.height() / 50))
      faults.push_back(name + ": " + std::to_string(differing) + " of its " + std::to_string(r.width() * r.height()) +
                       " pixels differ from its drawing");
    const QRect caption = CaptionArea(*control);
    if (caption.isEmpty()) continue;
    const QRect shown = (caption & seen).translated(w->mapTo(widget, QPoint(0, 0))) & whole;
    if (!shown.isEmpty() && Drawn(server, shown) < 3)
      faults.push_back(name + ": its caption \"" + Utf16ToUtf8(control->Caption()) + "\" does not show");
  }
}

// The window as the server shows it, saved as a step of the first run.
std::string Shoot(vcl::TForm& form, const std::string& step) {
  QWidget* widget = form.Widget();
  if (widget == nullptr) return {};
  Settle(widget->window());
  const fs::path dir = fs::path("screens") / kShots;
  fs::create_directories(dir);
  const std::string file = (dir / (step + ".png")).string();
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(file), "PNG");
  return file;
}

class DesktopTest : public ::testing::Test {
 protected:
  void Run(const std::function<void(TMainWindowServices&)>& whileRunning, TFirstRun::Script firstProfile) {
    program.Run(whileRunning, std::move(firstProfile));
  }
  // Every registered form shown as the program shows it, each held against
  // its drawing there; how many forms were shown.
  size_t CheckEveryForm(TMainWindowServices& w, const std::string& language) {
    return program.ShowEveryForm(
        w, language, [&](vcl::TForm& f) { CheckWindow(f, language, faults); }, faults);
  }

  TFirstRun program;
  platform::vcl::testing::FormSeams& seams = program.seams;
  TFirstRun::Script& chooser = program.chooser;
  std::vector<std::string> faults;
};

TEST_F(DesktopTest, EveryFormShowsOnTheServerWhatItsDrawingShowsInEnglishAndGerman) {
  // What a form asks on its way (a question as it closes) is cancelled:
  // only what the server shows is this test's.
  std::vector<std::u16string> asked;
  seams.driver.OnFailure = [&](const std::u16string& m) { asked.push_back(m); };
  bool ran = false;
  size_t checked = 0;
  Run(
      [&](TMainWindowServices& w) {
        ran = true;
        checked = CheckEveryForm(w, "EN");
        program.SwitchLanguage(w, u"DE");
        CheckEveryForm(w, "DE");
      },
      [](vcl::TForm& f) { f.SetModalResult(vcl::mrCancel); });
  ASSERT_TRUE(ran);
  EXPECT_GE(checked, 20u);
  for (const std::string& f : faults) ADD_FAILURE() << f;
  for (const std::u16string& m : asked) std::printf("cancelled: %s\n", Utf16ToUtf8(m).c_str());
}

TEST_F(DesktopTest, TheFirstRunShowsEachStepWithItsButtons) {
  std::vector<std::string> shots;
  bool asked = false;
  // The owner profile the first start shows, Save, and its question with
  // Yes and No.
  chooser = [&](vcl::TForm& languages) {
    shots.push_back(Shoot(languages, "0-language-chooser"));
    CheckWindow(languages, "language chooser", faults);
    Testing::Click(languages, u"bt_ok");
  };
  const auto profileStep = [&](vcl::TForm& profile) {
    shots.push_back(Shoot(profile, "2-owner-profile"));
    CheckWindow(profile, "owner profile", faults);
    seams.driver.OnModal(u"fm9910", [&](vcl::TForm& box) {
      asked = true;
      shots.push_back(Shoot(box, "3-save-question"));
      CheckWindow(box, "save question", faults);
      for (const char16_t* name : {u"bt_yes", u"bt_no"}) {
        auto* tile = dynamic_cast<vcl::TControl*>(box.FindComponent(name));
        if (!tile || !tile->Showing()) faults.push_back("fm9910: the question has no " + Utf16ToUtf8(name));
      }
      Testing::Click(box, u"bt_no");
    });
    Testing::Click(profile, u"bt_save");
    profile.SetModalResult(vcl::mrCancel);
  };
  Run(
      [&](TMainWindowServices& w) {
        if (!asked) faults.push_back("fm9945: Save asked nothing");
        shots.push_back(Shoot(w, "1-start-screen"));
        CheckWindow(w, "start screen", faults);
        // The settings, from the main window's command.
        seams.driver.OnModal(u"fm1090", [&](vcl::TForm& settings) {
          shots.push_back(Shoot(settings, "4-settings"));
          CheckWindow(settings, "settings", faults);
          settings.SetModalResult(vcl::mrCancel);
        });
        auto& frame = dynamic_cast<Tfm1000&>(w);
        frame.lb_view_settClick(&w);
        shots.push_back(Shoot(w, "5-back-on-the-start-screen"));
        // A tile: the messages, on the slider's page.
        const auto slide = [&] { program.Settle(frame); };
        if (auto* messages = dynamic_cast<pack::TMetroTile*>(w.FindComponent(u"tile_mess"))) {
          frame.tile_infoClick(messages);
          slide();
          shots.push_back(Shoot(w, "6-messages-tile"));
          CheckWindow(w, "messages tile", faults);
        }
        // The lock: its screen where the command shows one (the lock's own
        // issue builds it), then left with Cancel.
        bool locked = false;
        seams.driver.OnModal(u"fm1005", [&](vcl::TForm& lock) {
          locked = true;
          shots.push_back(Shoot(lock, "7-lock"));
          CheckWindow(lock, "lock", faults);
          lock.SetModalResult(vcl::mrCancel);
        });
        if (auto* lock = dynamic_cast<pack::TMetroTile*>(w.FindComponent(u"tile_lock"))) frame.tile_infoClick(lock);
        slide();
        if (!locked) std::printf("the lock command showed no lock screen\n");
      },
      profileStep);
  for (const std::string& f : faults) ADD_FAILURE() << f;
  for (const std::string& s : shots) EXPECT_TRUE(fs::exists(s)) << s;
}

// ---- The program itself ----

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
  }
  return out;
}

// The sizes of the visible windows of class "dovra", sorted ("625x272").
std::vector<std::string> VisibleWindows() {
  std::vector<std::string> sizes;
  std::istringstream ids(Output("xdotool search --onlyvisible --class dovra 2>/dev/null"));
  for (std::string id; std::getline(ids, id);) {
    const std::string geometry = Output("xdotool getwindowgeometry " + id + " 2>/dev/null");
    const size_t at = geometry.find("Geometry: ");
    if (at != std::string::npos) sizes.push_back(geometry.substr(at + 10, geometry.find('\n', at) - at - 10));
  }
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

// Waits up to the time for the windows to hold that size (and, with alone,
// for it to be the only one), then for a second in which they stay as they
// are; whether it came.
bool WaitForWindow(const std::string& size, bool alone, std::chrono::seconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < until) {
    const std::vector<std::string> windows = VisibleWindows();
    const bool there =
        std::find(windows.begin(), windows.end(), size) != windows.end() && (!alone || windows.size() == 1);
    if (there) {
      QThread::msleep(1000);
      if (VisibleWindows() == windows) return true;
    }
    QThread::msleep(200);
  }
  return false;
}

// The screen as the server shows it, saved as a step of the program's run.
std::string ShootScreen(const std::string& step) {
  const fs::path dir = fs::path("screens") / kShots;
  fs::create_directories(dir);
  const std::string file = (dir / ("program-" + step + ".png")).string();
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(file), "PNG");
  return file;
}

// A key, or a text typed, as the keyboard gives it to the focused window.
void Key(const char* key) {
  Output(std::string("xdotool key ") + key);
  QThread::msleep(150);
}
void Type(const char* text) {
  Output(std::string("xdotool type --delay 50 '") + text + "'");
  QThread::msleep(150);
}

// dovra itself, started as the desktop starts it, in a fresh home of its own
// (its first run makes the database from the built master), driven from the
// keyboard as a user would: the language chooser with Enter, the owner
// profile filled with a name and a start password and saved (Enter) with
// Yes to its question, back on the start screen; the help with F1 and back
// with Escape; the lock with F10, left with the password; the end at
// SIGTERM with exit status 0. Each step is grabbed from the server into
// screens/desktop-<screen>-<wm>/program-<step>.png.
TEST(DesktopProgram, TheProgramItselfWalksItsFirstRunStepByStep) {
  ScratchFolder home;
  const fs::path dir = home.Path();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The toolkit's session bus keeps a buffer to the end.
    setenv("ASAN_OPTIONS", "detect_leaks=0:intercept_strndup=0", 1);
    execl(DOVRA_PROGRAM, DOVRA_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  const auto stop = [&] {
    kill(pid, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      QThread::msleep(50);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  };
  std::vector<std::string> shots, faults;
  const auto step = [&](const char* name, const std::string& size, bool alone, int seconds) {
    if (!WaitForWindow(size, alone, std::chrono::seconds(seconds))) {
      faults.push_back(std::string(name) + ": no window of " + size + " within " + std::to_string(seconds) +
                       " s; the windows: " + ::testing::PrintToString(VisibleWindows()));
      return false;
    }
    shots.push_back(ShootScreen(name));
    return true;
  };
  const std::string main = "1190x670";
  // Back to the main window alone: Escape until the dialogs on it are gone.
  const auto back = [&](const char* name) {
    for (int i = 0; i < 4 && !WaitForWindow(main, true, std::chrono::seconds(3)); ++i) Key("Escape");
    if (!WaitForWindow(main, true, std::chrono::seconds(10)))
      faults.push_back(std::string(name) +
                       ": the dialogs did not close; the windows: " + ::testing::PrintToString(VisibleWindows()));
  };
  if (step("0-language-chooser", "625x272", true, 120)) Key("Return");
  // The owner profile: the names, Yes to the start password's question
  // (which moves on to the password), the password twice, then Save (the
  // default tile) and Yes to its question.
  if (step("1-owner-profile", "620x470", false, 60)) {
    Type("Anna");
    Key("Tab");
    Type("Weber");
    for (int i = 0; i < 10; ++i) Key("Tab");  // to the start password's question
    Key("Up");
    Type("1234");
    Key("Tab");
    Type("1234");
    shots.push_back(ShootScreen("2-owner-profile-filled"));
    Key("Return");
    if (step("3-save-question", "475x212", false, 20)) Key("Return");
  }
  back("the owner profile");
  step("4-start-screen", main, true, 30);
  Key("F1");
  if (step("5-help", "988x556", false, 30)) Key("Escape");
  back("the help");
  // The lock, with the start password set: its screen, then the password.
  Key("F10");
  if (step("6-lock", "625x272", true, 20)) {
    Type("1234");
    Key("Return");
    step("7-unlocked", main, true, 30);
  }
  EXPECT_EQ(stop(), 0) << "SIGTERM did not end it with status 0 within 45 s";
  EXPECT_TRUE(fs::exists(dir / "data" / "Dovra" / "Dovra.adb"));
  for (const std::string& f : faults) ADD_FAILURE() << f;
  for (const std::string& s : shots) EXPECT_TRUE(fs::exists(s)) << s;
}

}  // namespace
}  // namespace dovra::testing

int main(int argc, char** argv) {
  dve::TDVEEngineScope engine;
  const std::string screen = dovra::testing::kScreen + "x24";
  pid_t manager = -1;
  const int status = platform::vcl::testing::RunXTests(
      argc, argv, {.Program = "DesktopTest", .Screen = screen.c_str(), .BeforeApplication = [&] {
                     if (!dovra::testing::kWindowManager) return;
                     manager = fork();
                     if (manager == 0) {
                       prctl(PR_SET_PDEATHSIG, SIGTERM);
                       execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
                       _exit(127);
                     }
                     usleep(500000);  // the manager takes the screen before the first window
                   }});
  if (manager > 0) {
    kill(manager, SIGTERM);
    waitpid(manager, nullptr, 0);
  }
  return status;
}

// The program itself on a real X server (an Xvfb of 1920 x 1080 of the
// test's own, Qt's xcb platform) in a fresh home: the first run makes the
// user's database from the built master, asks for the language and shows
// the main window, a second run opens it again; each ends at SIGTERM, orderly and with exit
// status 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/startup/tests/StartTesting.h"
#include "engine/foundation/DVEEngine.h"
#include "platform/vcl/tests/desktop/XTestMain.h"

#ifndef DOVRA_PROGRAM
#error "DOVRA_PROGRAM names the program"
#endif

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
  }
  return out;
}

// The visible windows of class "dovra", each as "W x H".
std::vector<std::string> VisibleWindows() {
  std::vector<std::string> sizes;
  std::istringstream ids(Output("xdotool search --onlyvisible --class dovra 2>/dev/null"));
  for (std::string id; std::getline(ids, id);) {
    const std::string geometry = Output("xdotool getwindowgeometry " + id);
    const size_t at = geometry.find("Geometry: ");
    if (at != std::string::npos) sizes.push_back(geometry.substr(at + 10, geometry.find('\n', at) - at - 10));
  }
  return sizes;
}

class Program {
 public:
  explicit Program(const fs::path& home) {
    FPid = fork();
    if (FPid == 0) {
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
      // The toolkit's session bus keeps a buffer to the end.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      execl(DOVRA_PROGRAM, DOVRA_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Program() {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
  }
  // Sends the signal; the exit status once the program ended within the
  // time, else -1.
  int Stop(int signal, std::chrono::seconds within) {
    kill(FPid, signal);
    const auto until = Clock::now() + within;
    while (Clock::now() < until) {
      int status = 0;
      if (waitpid(FPid, &status, WNOHANG) == FPid) {
        FPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

 private:
  pid_t FPid = -1;
};

// The closing writes the reminder files and shows the goodbye window for 3 s;
// under the sanitizers on a loaded machine that took more than 10 s. The limit
// only tells a hang from a slow stop.
constexpr std::chrono::seconds kStopWithin{45};

// The first start's language chooser, alone on the screen before the window.
constexpr char kChooser[] = "625x272";

// Waits up to the time for exactly one visible window of ours, the main
// window. The first start's language chooser on the way is confirmed with
// Enter (its OK tile has the focus) and counted.
std::vector<std::string> WaitForWindow(std::chrono::seconds within, int* choosers = nullptr) {
  const auto until = Clock::now() + within;
  std::vector<std::string> windows;
  bool confirmed = false;
  while (Clock::now() < until) {
    windows = VisibleWindows();
    if (windows.size() == 1 && windows[0] == "1190x670") break;
    if (windows.size() == 1 && windows[0] == kChooser && !confirmed) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));  // its activation focuses OK
      Output("xdotool key Return");
      confirmed = true;
      if (choosers) ++*choosers;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return windows;
}

std::u16string LogIns(const fs::path& db) {
  const auto rows = Rows(
      db.string(), u"SELECT hv_syst_master_logged_in_last, hv_syst_master_logged_in_now FROM hv_syst_master", true);
  return rows.empty() ? u"" : rows.front();
}

TEST(Program, TheFirstRunShowsTheWindowASecondOpensItAgainAndEachStopsAtSigterm) {
  ScratchFolder home;
  const fs::path data = home.Path() / "data" / "Dovra";
  std::u16string first;
  {
    Program run(home.Path());
    int choosers = 0;
    const std::vector<std::string> windows = WaitForWindow(std::chrono::seconds(60), &choosers);
    ASSERT_EQ(windows, std::vector<std::string>{"1190x670"});
    EXPECT_EQ(choosers, 1) << "the first start asks for the language";
    EXPECT_EQ(run.Stop(SIGTERM, kStopWithin), 0);
    EXPECT_TRUE(fs::exists(data / "Dovra.adb"));
    EXPECT_TRUE(fs::exists(data / "images" / "Dovra_img.cfs"));
    EXPECT_FALSE(fs::exists(data / "DvMaster.adb"));
    first = LogIns(data / "Dovra.adb");
  }
  {
    Program run(home.Path());
    int choosers = 0;
    const std::vector<std::string> windows = WaitForWindow(std::chrono::seconds(30), &choosers);
    ASSERT_EQ(windows, std::vector<std::string>{"1190x670"});
    EXPECT_EQ(choosers, 0) << "the second start asks no more";
    EXPECT_EQ(run.Stop(SIGTERM, kStopWithin), 0);
  }
  // The second run's last log-in is the first run's closing.
  const std::u16string second = LogIns(data / "Dovra.adb");
  ASSERT_NE(first.find(u'|'), std::u16string::npos);
  EXPECT_EQ(second.substr(0, second.find(u'|')), first.substr(first.find(u'|') + 1));
}

// The first start goes on after its window shows (counts, alerts, the
// identity form on its way to the apps page); a stop signal at any moment of
// it ends the program, a form shown after the signal included. Under a heavy
// load the slide to the apps page could arrive inside the shutdown and wait
// on the identity form for an answer nobody gave.
TEST(Program, AStopSignalAtAnyMomentOfTheFirstStartEndsItWithStatusZero) {
  for (const int delayMs : {0, 250, 500, 800, 1200, 1700}) {
    SCOPED_TRACE(delayMs);
    ScratchFolder home;
    Program run(home.Path());
    ASSERT_EQ(WaitForWindow(std::chrono::seconds(60)), std::vector<std::string>{"1190x670"});
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    EXPECT_EQ(run.Stop(SIGTERM, kStopWithin), 0);
    EXPECT_NE(LogIns(home.Path() / "data" / "Dovra" / "Dovra.adb").find(u'|'), std::u16string::npos);
  }
}

}  // namespace
}  // namespace dovra::testing

// The tests start the real program on the shared X server; the engine reads
// the databases it leaves.
int main(int argc, char** argv) {
  dve::TDVEEngineScope engine;
  return platform::vcl::testing::RunXTests(argc, argv, {.Program = "ProgramTest", .Screen = "1920x1080x24"});
}

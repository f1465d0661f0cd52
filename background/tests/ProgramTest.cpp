// dovra_bg as a process, headless (offscreen, a data home and runtime
// folder of the test, a private session bus): one instance, its end on
// SIGTERM, its idle cost, and its log-on entry.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "background/tests/Spawned.h"
#include "platform/os/Autostart.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/TempFolder.h"
#include "platform/vcl/tests/FakeDesktop.h"

namespace dovra::background {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(FBus.Address().empty());
    ASSERT_EQ(::mkdir(FRun.c_str(), 0700), 0);
  }
  void TearDown() override {
    for (pid_t pid : FStarted) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // Starts the program with its standard error into a pipe of ours, on the
  // X server of display when one is given.
  pid_t Start(int& errors, const std::string& display = {}) {
    const pid_t pid = testing::Spawn(
        DOVRA_BG_PATH,
        {display.empty() ? "QT_QPA_PLATFORM=offscreen" : "QT_QPA_PLATFORM=xcb", "DISPLAY=" + display,
         "XDG_DATA_HOME=" + FFolder / "data", "XDG_RUNTIME_DIR=" + FRun, "DBUS_SESSION_BUS_ADDRESS=" + FBus.Address(),
         "HOME=" + FFolder.Path(), "DOVRA_NET_LOOPBACK_ONLY=1"},
        errors);
    EXPECT_NE(pid, -1) << "dovra_bg did not start";
    FStarted.push_back(pid);
    return pid;
  }
  // How long an end may take on a slow, busy machine: a program that does
  // not end at all still fails.
  static constexpr milliseconds kEnds{60000};
  // The exit status within limit, or -1.
  int WaitFor(pid_t pid, milliseconds limit) {
    const int status = testing::WaitForExit(pid, limit);
    if (status != -1) std::erase(FStarted, pid);
    return status;
  }
  static std::string ReadAll(int fd) { return testing::ReadAll(fd); }
  // Whether someone holds the lock.
  bool Locked() {
    const int fd = ::open(FLock.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return busy;
  }
  bool WaitUntilLocked() {
    const auto end = Clock::now() + kEnds;
    while (Clock::now() < end && !Locked()) std::this_thread::sleep_for(milliseconds(20));
    if (Locked()) return true;
    ADD_FAILURE() << "dovra_bg took no lock within " << kEnds.count() << " ms";
    return false;
  }

  platform::vcl::testing::PrivateBus FBus;
  platform::testing::TempFolder FFolder;
  const std::string FRun = FFolder / "run";
  const std::string FLock = FRun + "/dovra/dovra_bg.lock";
  std::vector<pid_t> FStarted;
};

TEST_F(ProgramTest, ASecondStartEndsAtOnceAndSigtermEndsTheFirst) {
  int firstErrors = -1, secondErrors = -1;
  const pid_t first = Start(firstErrors);
  ASSERT_TRUE(WaitUntilLocked());
  struct stat st {};
  ASSERT_EQ(::stat(FLock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((FRun + "/dovra").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const pid_t second = Start(secondErrors);
  EXPECT_EQ(WaitFor(second, kEnds), 0) << "the second start did not end within " << kEnds.count() << " ms";
  const std::string told = ReadAll(secondErrors);
  EXPECT_TRUE(
      std::regex_match(told, std::regex("dovra_bg: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d already running\n")))
      << told;
  EXPECT_EQ(WaitFor(first, milliseconds(100)), -1);  // runs on

  ASSERT_EQ(::kill(first, SIGTERM), 0);
  EXPECT_EQ(WaitFor(first, kEnds), 0) << "SIGTERM did not end the first within " << kEnds.count() << " ms";
  ::close(firstErrors);
  EXPECT_FALSE(Locked());
  int thirdErrors = -1;
  const pid_t third = Start(thirdErrors);
  EXPECT_TRUE(WaitUntilLocked());
  ::kill(third, SIGINT);
  EXPECT_EQ(WaitFor(third, kEnds), 0) << "SIGINT did not end the third within " << kEnds.count() << " ms";
  ::close(thirdErrors);
}

// utime + stime of /proc/PID/stat, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

TEST_F(ProgramTest, IdleItCostsNoProcessorTime) {
  int errors = -1;
  const pid_t pid = Start(errors);
  ASSERT_TRUE(WaitUntilLocked());
  // Its start is over once a second passes without a tick (however long a
  // busy machine makes the start take); then ten idle seconds.
  const auto end = Clock::now() + kEnds;
  long before = CpuTicks(pid);
  for (long last = -1; before != last && Clock::now() < end; before = CpuTicks(pid)) {
    last = before;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  ASSERT_LT(Clock::now(), end) << "its start did not end within " << kEnds.count() << " ms";
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const long after = CpuTicks(pid);
  EXPECT_LE(after - before, 5) << "clock ticks in ten seconds after its start";
  ::kill(pid, SIGTERM);
  EXPECT_EQ(WaitFor(pid, kEnds), 0) << "SIGTERM did not end it within " << kEnds.count() << " ms";
  ::close(errors);
}

TEST_F(ProgramTest, LosingTheDisplayEndsIt) {
  platform::vcl::testing::Xvfb server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb is one of the packages the tests need";
  int errors = -1;
  const pid_t pid = Start(errors, server.Display());
  ASSERT_TRUE(WaitUntilLocked());
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_EQ(WaitFor(pid, milliseconds(0)), -1);
  server.Stop();
  EXPECT_NE(WaitFor(pid, kEnds), -1) << "it did not end within " << kEnds.count() << " ms of losing its display";
  EXPECT_FALSE(Locked());
  ::close(errors);
}

TEST_F(ProgramTest, ItsLogOnEntryIsAValidDesktopEntryThatStartsIt) {
  const std::string dir = FFolder / "autostart";
  ASSERT_TRUE(platform::WriteAutostartValue(dir, u"Dovra Background", platform::Utf8ToUtf16(DOVRA_BG_PATH)));
  const std::string file = dir + "/" + platform::AutostartFileName(u"Dovra Background");
  const std::string command = "desktop-file-validate '" + file + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(file);
  std::string line, exec;
  while (std::getline(in, line)) {
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
  }
  EXPECT_EQ(platform::UnquoteExecArgument(exec), std::optional<std::string>(DOVRA_BG_PATH));
}

}  // namespace
}  // namespace dovra::background

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "platform/os/Clock.h"
#include "platform/os/Folders.h"
#include "platform/os/Processes.h"
#include "platform/tests/TempFolder.h"

extern char** environ;

namespace platform {
namespace {

using testing::ReadTextFile;
using testing::TempFolder;

// Copies a system program under another name, as our programs would lie in
// their folder.
std::string InstallCopy(const std::string& from, const std::string& folder, const std::string& name) {
  std::string to = folder + "/" + name;
  std::filesystem::copy_file(from, to);
  ::chmod(to.c_str(), 0755);
  ::chmod(folder.c_str(), 0755);
  return to;
}

pid_t Start(const std::vector<std::string>& argv, uid_t asUser = 0) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  if (asUser != 0) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(asUser) != 0 || ::setuid(asUser) != 0) ::_exit(126);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    return pid;
  }
  pid_t pid = 0;
  return ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0 ? pid : -1;
}

std::string ReadExe(pid_t pid) {
  std::error_code error;
  auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return error ? std::string() : target.string();
}

bool Running(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == 0;
}

// The exit status once pid has ended, waiting for real at most 10 s.
std::optional<int> EndStatus(pid_t pid) {
  for (int i = 0; i < 10000; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 10000 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::filesystem::exists(path);
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// A program started by another user's account exists only when we may
// start one: as root.
bool CanRunAsAnotherUser() {
  return ::geteuid() == 0;
}

// The clock of a graceful end: its first sleep waits (for real) until the
// copy that leaves on SIGTERM has gone, so that leaving takes no time on
// it; every sleep notes whether the copy that ignores SIGTERM has ended.
class GraceClock final : public IClock {
 public:
  GraceClock(pid_t leaves, pid_t ignores) : FLeaves(leaves), FIgnores(ignores) {}
  uint32_t TickCount() override { return FTick; }
  void Sleep(uint32_t ms) override {
    if (!FLeftStatus) FLeftStatus = EndStatus(FLeaves);
    siginfo_t info{};
    if (!FIgnorerEndedAt && ::waitid(P_PID, static_cast<id_t>(FIgnores), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == FIgnores)
      FIgnorerEndedAt = FTick;
    FTick += ms;
  }
  double Now() override { return 46000.5; }
  std::optional<int> LeftStatus() const { return FLeftStatus; }
  std::optional<uint32_t> IgnorerEndedAt() const { return FIgnorerEndedAt; }

 private:
  pid_t FLeaves, FIgnores;
  uint32_t FTick = 1000;
  std::optional<int> FLeftStatus;
  std::optional<uint32_t> FIgnorerEndedAt;
};

TEST(Processes, KillByNameAsksFirstAndEndsWhatStaysTwoSecondsLater) {
  TempFolder ours, other;
  // Copies of this test program in its helper role (see main).
  std::string mine = InstallCopy(OwnExecutable(), ours.Path(), "Dovra_bg");
  std::string elsewhere = InstallCopy(OwnExecutable(), other.Path(), "Dovra_bg");
  pid_t leaves = Start({mine, "--term-helper", "leave", ours / "leaves"});
  pid_t ignores = Start({mine, "--term-helper", "ignore", ours / "ignores"});
  pid_t away = Start({elsewhere, "--term-helper", "ignore", other / "away"});
  pid_t stranger = CanRunAsAnotherUser() ? Start({mine, "--term-helper", "ignore", "-"}, 65534) : 0;
  ASSERT_GT(leaves, 0);
  ASSERT_GT(ignores, 0);
  ASSERT_GT(away, 0);
  for (const char* ready : {"leaves", "ignores"}) ASSERT_TRUE(WaitForFile(ours / ready)) << ready;
  ASSERT_TRUE(WaitForFile(other / "away"));
  // The other user's copy must have reached its program before the kill
  // for the test to mean anything; it gets there within a few yields.
  for (int i = 0; stranger > 0 && i < 1000000 && ReadExe(stranger) != mine; ++i) sched_yield();
  if (stranger > 0) {
    ASSERT_EQ(ReadExe(stranger), mine);
  }

  EXPECT_TRUE(processExists(u"DOVRA_BG.EXE"));
  EXPECT_TRUE(processExists(u"dovra_bg"));
  EXPECT_FALSE(processExists(u"dovra_bg_not_there.exe"));

  GraceClock clock(leaves, ignores);
  {
    ScopedClock use(clock);
    EXPECT_EQ(SystemProcesses().KillByName(ours.Path(), "dovra_bg.exe", false), 2);
  }
  ASSERT_TRUE(clock.LeftStatus().has_value());
  EXPECT_TRUE(WIFEXITED(*clock.LeftStatus()) && WEXITSTATUS(*clock.LeftStatus()) == 0)
      << "the first left on SIGTERM and was not killed: " << *clock.LeftStatus();
  std::optional<int> ignored = EndStatus(ignores);
  ASSERT_TRUE(ignored.has_value());
  EXPECT_TRUE(WIFSIGNALED(*ignored) && WTERMSIG(*ignored) == SIGKILL) << *ignored;
  EXPECT_FALSE(clock.IgnorerEndedAt().has_value()) << "killed before its time, at " << *clock.IgnorerEndedAt();
  EXPECT_GE(clock.TickCount(), 1000u + kGraceBeforeKillMs);
  EXPECT_LT(clock.TickCount(), 1000u + kGraceBeforeKillMs + 100);
  EXPECT_TRUE(Running(away));
  if (stranger > 0) {
    EXPECT_TRUE(Running(stranger));
  }
  Stop(away);
  Stop(stranger);
}

// Signals recorded, not sent, over a listed snapshot; a process listed in
// leaveOnTerm ends when it gets SIGTERM.
class RecordedSignals final : public IProcessSignals {
 public:
  std::vector<ProcessEntry> Snapshot() override { return processes; }
  bool Hold(const ProcessEntry& entry) override {
    if (changed.count(entry.pid)) return false;
    FHeld.insert(entry.pid);
    return true;
  }
  bool Signal(pid_t pid, int signal) override {
    EXPECT_TRUE(FHeld.count(pid)) << "a signal to " << pid << ", which is not held";
    sent[pid].push_back(signal);
    return true;
  }
  bool Ended(pid_t pid) override { return leaveOnTerm.count(pid) && sent.count(pid); }
  void ReleaseAll() override { FHeld.clear(); }

  std::vector<ProcessEntry> processes;
  std::set<pid_t> leaveOnTerm;
  std::set<pid_t> changed;  // gone or running another program when held
  std::map<pid_t, std::vector<int>> sent;

 private:
  std::set<pid_t> FHeld;
};

TEST(Processes, OnlyOurUsersProcessesOfThatFileAndTheirTreeAreSignalled) {
  const uid_t us = 1000, them = 1001;
  const std::vector<ProcessEntry> processes = {
      {10, 1, "/opt/dovra/Dovra_bg", us},      // leaves on SIGTERM
      {11, 1, "/opt/dovra/dovra_bg.exe", us},  // stays: killed
      {12, 1, "/opt/dovra/Dovra_bg", them},    // another user's
      {13, 1, "/other/Dovra_bg", us},          // another folder
      {14, 1, "/opt/dovra/sub/Dovra_bg", us},  // below the folder
      {15, 1, "/opt/dovra/Dovra", us},         // another name
      {16, 10, "/usr/bin/helper", us},         // a child: with the tree
      {17, 16, "/usr/bin/grandchild", us},     // and its child
      {18, 10, "/usr/bin/helper", them},       // another user's child: never
      {19, 18, "/usr/bin/helper", us},         // ours below it: not of the tree
      {20, 1, "/opt/dovra/Dovra_bg", us},      // the caller's parent
      {21, 20, "/opt/dovra/Dovra_bg", us},     // the caller
      {22, 1, "/opt/dovra/Dovra_bg", us},      // gone before it is held
  };
  const std::set<pid_t> spared = {21, 20, 1};
  using Signals = std::map<pid_t, std::vector<int>>;
  struct Case {
    bool tree;
    int signalled;
    Signals sent;
  } cases[] = {
      {false, 2, {{10, {SIGTERM}}, {11, {SIGTERM, SIGKILL}}}},
      {true, 4, {{10, {SIGTERM}}, {11, {SIGTERM, SIGKILL}}, {16, {SIGTERM}}, {17, {SIGTERM, SIGKILL}}}},
  };
  for (const auto& c : cases) {
    RecordedSignals signals;
    signals.processes = processes;
    signals.leaveOnTerm = {10, 16};
    signals.changed = {22};
    TestClock clock;
    ScopedClock use(clock);
    EXPECT_EQ(EndProcesses(signals, us, spared, "/opt/dovra/", "dovra_bg.exe", c.tree), c.signalled) << c.tree;
    EXPECT_EQ(signals.sent, c.sent) << c.tree;
    EXPECT_GE(clock.TickCount(), 1000u + kGraceBeforeKillMs) << c.tree;
    EXPECT_LT(clock.TickCount(), 1000u + kGraceBeforeKillMs + 100) << c.tree;
  }
  // When all leave at once nothing waits for the grace time.
  RecordedSignals signals;
  signals.processes = {processes[0]};
  signals.leaveOnTerm = {10};
  TestClock clock;
  ScopedClock use(clock);
  EXPECT_EQ(EndProcesses(signals, us, spared, "/opt/dovra", "Dovra_bg", true), 1);
  EXPECT_EQ(clock.TickCount(), 1000u);
}

TEST(Processes, TheTreeKillSparesItsCallerAndTheCallersAncestors) {
  TempFolder ours;
  std::string bg = InstallCopy("/bin/sh", ours.Path(), "Dovra_bg");
  std::string sibling = InstallCopy("/bin/sleep", ours.Path(), "Dovra");
  // The matching program starts a sibling of ours, then us (this test
  // program in its helper role), which runs the tree kill; then it notes
  // our exit code and how the sibling ended.
  const std::string script =
      "\"$2\" 30 & s=$!; \"$0\" --kill-helper \"$1\"; echo $? > \"$1/result\"; wait $s; echo $? >> \"$1/result\"";
  pid_t p = Start({bg, "-c", script, OwnExecutable(), ours.Path(), sibling});
  ASSERT_GT(p, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(p, &status, 0), p);
  EXPECT_TRUE(WIFEXITED(status)) << "the matching parent was killed";
  EXPECT_EQ(ReadTextFile(ours / "result"), "0\n143\n") << "the sibling ended on SIGTERM";
}

TEST(Processes, StartAndWaitGivesTheExitCodeAndPassesArgumentsWhole) {
  EXPECT_EQ(SystemProcesses().StartAndWait({"/bin/sh", "-c", "exit 3"}), 3u);
  EXPECT_EQ(SystemProcesses().StartAndWait({"/no/such/program"}), kStartFailed);
  EXPECT_EQ(SystemProcesses().StartAndWait({"relative/program"}), kStartFailed);
  EXPECT_EQ(SystemProcesses().StartAndWait({}), kStartFailed);
  // One argument with shell syntax inside stays one argument.
  EXPECT_EQ(
      SystemProcesses().StartAndWait({"/bin/sh", "-c", "test $# -eq 1 && test \"$1\" = 'a; rm x'", "sh", "a; rm x"}),
      0u);
}

TEST(Processes, StartAndWaitGivesUpAtItsLimitOnTheClock) {
  TestClock clock;
  ScopedClock use(clock);
  EXPECT_EQ(SystemProcesses().StartAndWait({"/bin/sleep", "1"}, 50), kStartFailed);
  EXPECT_GE(clock.TickCount(), 1050u);
}

TEST(Processes, NamesCompareIgnoringCaseAndExe) {
  struct Case {
    const char* exe;
    const char* name;
    bool matches;
  } cases[] = {
      {"/opt/d/Dovra_bg", "dovra_bg.exe", true}, {"/opt/d/Dovra_bg", "DOVRA_BG", true},
      {"/opt/d/dovra_bg.exe", "Dovra_bg", true}, {"/opt/d/Dovra_bg2", "dovra_bg.exe", false},
      {"/opt/d/Dovra", "dovra_bg.exe", false},   {"/opt/d/Dovra_bg", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramNameMatches(c.exe, c.name), c.matches) << c.exe << " " << c.name;
}

}  // namespace
}  // namespace platform

namespace {

// A program to be ended: it leaves at once on SIGTERM, or ignores it; it
// creates ready (unless "-") once set, and ends by itself after a minute.
[[noreturn]] void TermHelper(const std::string& mode, const std::string& ready) {
  if (mode == "leave")
    std::signal(SIGTERM, [](int) { ::_exit(0); });
  else
    std::signal(SIGTERM, SIG_IGN);
  if (ready != "-") ::close(::open(ready.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  ::alarm(60);
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--kill-helper")
    return platform::SystemProcesses().KillByName(argv[2], "dovra_bg.exe", true) == 1 ? 0 : 1;
  if (argc == 4 && std::string(argv[1]) == "--term-helper") TermHelper(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

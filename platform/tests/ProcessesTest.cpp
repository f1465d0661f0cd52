#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>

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

bool EndedByKill(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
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

TEST(Processes, OnlyOurUsersCopyInOurFolderIsKilled) {
  TempFolder ours, other;
  std::string mine = InstallCopy("/bin/sleep", ours.Path(), "Dovra_bg");
  std::string elsewhere = InstallCopy("/bin/sleep", other.Path(), "Dovra_bg");
  pid_t a = Start({mine, "30"});
  pid_t b = Start({elsewhere, "30"});
  pid_t c = CanRunAsAnotherUser() ? Start({mine, "30"}, 65534) : 0;
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // The other user's copy must have reached its program before the kill
  // for the test to mean anything; it gets there within a few yields.
  for (int i = 0; c > 0 && i < 1000000 && ReadExe(c) != mine; ++i) sched_yield();
  if (c > 0) {
    ASSERT_EQ(ReadExe(c), mine);
  }

  EXPECT_TRUE(processExists(u"DOVRA_BG.EXE"));
  EXPECT_TRUE(processExists(u"dovra_bg"));
  EXPECT_FALSE(processExists(u"dovra_bg_not_there.exe"));

  EXPECT_EQ(SystemProcesses().KillByName(ours.Path(), "dovra_bg.exe", false), 1);
  EXPECT_TRUE(EndedByKill(a));
  EXPECT_TRUE(Running(b));
  if (c > 0) {
    EXPECT_TRUE(Running(c));
  }
  Stop(b);
  Stop(c);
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
  EXPECT_EQ(ReadTextFile(ours / "result"), "0\n137\n");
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

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--kill-helper")
    return platform::SystemProcesses().KillByName(argv[2], "dovra_bg.exe", true) == 1 ? 0 : 1;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// The installation utilities as built: the kill utilities over copies of
// sleep named dovra_bg, in their own folder and in another one; and the
// removal runner's order.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/os/Processes.h"
#include "platform/tests/TempFolder.h"
#include "utilities/UninstallCommands.h"
#include "utilities/Utilities.h"

// Tests the utilities in two ways: as built programs run against real sleep processes, and as
// library calls on a RecordingProcesses whose recorded requests are compared. Start spawns a child
// and returns its pid, and Wait or Alive then learns its fate through waitpid, which works only
// for children of this process. Reaping uses up a child's status, so the tests call Wait once for
// each pid.
extern char** environ;

namespace dovra::utilities {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts argv; with ignoreTerm the program starts with SIGTERM ignored.
pid_t Start(const std::vector<std::string>& argv, bool ignoreTerm = false) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // posix_spawn finds the end of the arguments by this null; the other pointers borrow argv's
  // strings, which outlive the call.
  args.push_back(nullptr);
  // An ignored signal stays ignored across exec.
  if (ignoreTerm) signal(SIGTERM, SIG_IGN);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) pid = -1;
  // The disposition belongs to the whole test process, so without this reset later children would
  // also start with SIGTERM ignored.
  if (ignoreTerm) signal(SIGTERM, SIG_DFL);
  return pid;
}

// The exit status, or 128 + the signal that ended it.
int Wait(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A program ended by SIGTERM (15) gives 143, one ended by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// With WNOHANG, waitpid returns 0 while the child still runs. If the child has ended, this call
// reaps it, and a later Wait on that pid returns -1.
bool Alive(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == 0;
}

void Copy(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms::owner_all);
}

class KillUtilityTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    fs::create_directories(FOurs);
    fs::create_directories(FOther);
    // The utility acts on the folder it lies in, so it must be copied next to the dovra_bg it is
    // to end.
    Copy(std::string(DOVRA_PROGRAM_DIR) + "/" + GetParam(), FOurs + "/" + GetParam());
    Copy("/bin/sleep", FOurs + "/dovra_bg");
    Copy("/bin/sleep", FOther + "/dovra_bg");
  }
  int RunUtility() { return Wait(Start({FOurs + "/" + GetParam()})); }

  platform::testing::TempFolder FFolder;
  // FFolder must stay declared above both paths, since members are initialised in declaration
  // order.
  const std::string FOurs = FFolder / "ours";
  const std::string FOther = FFolder / "other";
};

TEST_P(KillUtilityTest, EndsTheBackgroundProgramBesideItAndNoOther) {
  const pid_t beside = Start({FOurs + "/dovra_bg", "60"});
  const pid_t elsewhere = Start({FOther + "/dovra_bg", "60"});
  ASSERT_GT(beside, 0);
  ASSERT_GT(elsewhere, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // exec'd
  EXPECT_EQ(RunUtility(), 0);
  EXPECT_EQ(Wait(beside), 128 + SIGTERM);
  EXPECT_TRUE(Alive(elsewhere));

  const pid_t stubborn = Start({FOurs + "/dovra_bg", "60"}, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = Clock::now();
  EXPECT_EQ(RunUtility(), 0);
  // The delay shows that a program ignoring SIGTERM is given time before SIGKILL ends it.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1900));
  EXPECT_EQ(Wait(stubborn), 128 + SIGKILL);
  EXPECT_TRUE(Alive(elsewhere));

  EXPECT_EQ(RunUtility(), 0);  // none running
  ::kill(elsewhere, SIGKILL);
  Wait(elsewhere);
}

INSTANTIATE_TEST_SUITE_P(Both, KillUtilityTest, ::testing::Values("dvkillbgw7", "dvkillbgxp"));

TEST(KillUtilities, AskForOurProgramInTheirFolderTheLaterWindowsOneWithItsTree) {
  platform::RecordingProcesses processes;
  EndBackgroundProgram(processes, "/opt/dovra/", true);
  EndBackgroundProgram(processes, "/opt/dovra/", false);
  ASSERT_EQ(processes.kills.size(), 2u);
  EXPECT_EQ(processes.kills[0].folder, "/opt/dovra/");
  EXPECT_EQ(processes.kills[0].name, "dovra_bg");
  EXPECT_TRUE(processes.kills[0].tree);
  EXPECT_FALSE(processes.kills[1].tree);
}

TEST(Uninstall, AsBuiltItRunsNothing) {
  EXPECT_TRUE(ConfiguredUninstallCommands().empty());
  platform::RecordingProcesses processes;
  EXPECT_EQ(RunUninstallCommands(processes, ConfiguredUninstallCommands()), 0);
  EXPECT_TRUE(processes.waits.empty());
  EXPECT_EQ(Wait(Start({std::string(DOVRA_PROGRAM_DIR) + "/dvuninstall"})), 0);
}

TEST(Uninstall, NineCommandsRunElevenTimesOneAfterAnotherWhateverTheyAnswer) {
  platform::RecordingProcesses recorded;
  // Every wait reports a failed start, so reaching 11 shows that failures neither stop the run nor
  // lower the count.
  recorded.waitResult = platform::kStartFailed;
  std::vector<std::vector<std::string>> nine;
  for (int i = 1; i <= 9; ++i) nine.push_back({"/bin/c" + std::to_string(i)});
  EXPECT_EQ(RunUninstallCommands(recorded, nine), 11);
  std::vector<std::vector<std::string>> order;
  // Commands 3 and 4 run twice as a pair: 9 + 2 = 11 runs.
  for (int i : {1, 2, 3, 4, 3, 4, 5, 6, 7, 8, 9}) order.push_back({"/bin/c" + std::to_string(i)});
  EXPECT_EQ(recorded.waits, order);

  // Real programs: each appends its number after a pause, so a start before
  // the last ended would show out of order; the fifth does not start.
  platform::testing::TempFolder folder;
  const std::string log = folder / "log";
  nine.clear();
  for (int i = 1; i <= 9; ++i) {
    // Pauses shrink from 0.09 s for command 1 to 0.01 s for command 9, so commands started
    // together would tend to log in reverse.
    nine.push_back(
        {"/bin/sh", "-c", "sleep 0.0" + std::to_string(10 - i) + "; echo " + std::to_string(i) + " >> '" + log + "'"});
  }
  // Index 4 is the fifth command; its attempt still counts towards 11, but the log holds ten lines
  // and no 5.
  nine[4] = {folder / "missing-program"};
  EXPECT_EQ(RunUninstallCommands(platform::Processes(), nine), 11);
  EXPECT_EQ(platform::testing::ReadTextFile(log), "1\n2\n3\n4\n3\n4\n6\n7\n8\n9\n");
}

}  // namespace
}  // namespace dovra::utilities

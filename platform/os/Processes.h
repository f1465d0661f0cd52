// Processes: the snapshot of our user's processes, the end of a program of
// ours by name (asked first, forced after a grace time), and the start of
// programs, detached or waited for. Nothing goes through a shell: every
// start is an argument vector.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  std::string exe;  // the resolved program file
  uid_t user = 0;   // its owner
};

// Answer of StartAndWait when the program did not start or outlived its limit.
inline constexpr uint32_t kStartFailed = 0xFFFFFFFF;
inline constexpr uint32_t kDefaultWaitLimitMs = 10 * 60 * 1000;
// How long a program asked to end (SIGTERM) has before it is ended (SIGKILL).
inline constexpr uint32_t kGraceBeforeKillMs = 2000;

// True when the program file's name is name, ignoring case and a trailing
// ".exe" on either side ("dovra_bg.exe" names "Dovra_bg").
bool ProgramNameMatches(std::string_view exe, std::string_view name);

// The operating system's process calls; a test installs a recording fake.
class IProcesses {
 public:
  virtual ~IProcesses() = default;
  // Our user's processes with a readable program file.
  virtual std::vector<ProcessEntry> Snapshot() = 0;
  // Ends our user's processes whose program file is exactly folder + name
  // (name compared as ProgramNameMatches), with tree also their
  // descendants of our user: SIGTERM, then SIGKILL to those still running
  // after kGraceBeforeKillMs on the clock. Never the caller or its
  // ancestors. Each target is held through a pidfd from before the first
  // signal, so a reused pid is never hit. Returns the processes signalled.
  virtual int KillByName(const std::string& folder, std::string_view name, bool tree) = 0;
  // Starts argv (argv[0] a path) detached: its own session, standard
  // streams on /dev/null, reaped without waiting. False when it did not start.
  virtual bool SpawnDetached(const std::vector<std::string>& argv) = 0;
  // Starts argv and waits for its exit code, polling on the clock for at
  // most limitMs; kStartFailed when it did not start or passed the limit.
  virtual uint32_t StartAndWait(const std::vector<std::string>& argv, uint32_t limitMs = kDefaultWaitLimitMs) = 0;
};

class SystemProcesses final : public IProcesses {
 public:
  std::vector<ProcessEntry> Snapshot() override;
  int KillByName(const std::string& folder, std::string_view name, bool tree) override;
  bool SpawnDetached(const std::vector<std::string>& argv) override;
  uint32_t StartAndWait(const std::vector<std::string>& argv, uint32_t limitMs = kDefaultWaitLimitMs) override;
};

// Records every call and answers from what the test set.
class RecordingProcesses final : public IProcesses {
 public:
  struct Kill {
    std::string folder;
    std::string name;
    bool tree;
  };
  std::vector<ProcessEntry> Snapshot() override { return processes; }
  int KillByName(const std::string& folder, std::string_view name, bool tree) override {
    kills.push_back({folder, std::string(name), tree});
    return 0;
  }
  bool SpawnDetached(const std::vector<std::string>& argv) override {
    spawns.push_back(argv);
    return spawnResult;
  }
  uint32_t StartAndWait(const std::vector<std::string>& argv, uint32_t limitMs) override {
    waits.push_back(argv);
    lastLimitMs = limitMs;
    return waitResult;
  }

  std::vector<ProcessEntry> processes;
  bool spawnResult = true;
  uint32_t waitResult = 0;
  std::vector<Kill> kills;
  std::vector<std::vector<std::string>> spawns;
  std::vector<std::vector<std::string>> waits;
  uint32_t lastLimitMs = 0;
};

// The system calls under KillByName, apart so that a test can record them.
class IProcessSignals {
 public:
  virtual ~IProcessSignals() = default;
  // The processes that may be asked for, with their users and parents.
  virtual std::vector<ProcessEntry> Snapshot() = 0;
  // Holds the process of entry while it is still that one (same user,
  // same program file), so that its pid cannot come to name another; false
  // when it is gone or changed.
  virtual bool Hold(const ProcessEntry& entry) = 0;
  // To a held process; false when it could not be sent.
  virtual bool Signal(pid_t pid, int signal) = 0;
  // Whether a held process has ended.
  virtual bool Ended(pid_t pid) = 0;
  // Lets go of every held process.
  virtual void ReleaseAll() = 0;
};

// KillByName over signals: the processes of user in the snapshot whose
// program file is folder + name (with tree, and their descendants of
// user), except those in spared, get SIGTERM; those not ended after
// graceMs on the clock get SIGKILL. Returns the processes sent SIGTERM.
int EndProcesses(IProcessSignals& signals, uid_t user, const std::set<pid_t>& spared, const std::string& folder,
                 std::string_view name, bool tree, uint32_t graceMs = kGraceBeforeKillMs);

// The service in use (SystemProcesses unless a test installed another).
IProcesses& Processes();
// Not owned; nullptr restores SystemProcesses.
void SetProcesses(IProcesses* processes);
// Installs a service for a scope.
class ScopedProcesses {
 public:
  explicit ScopedProcesses(IProcesses& processes) { SetProcesses(&processes); }
  ~ScopedProcesses() { SetProcesses(nullptr); }
  ScopedProcesses(const ScopedProcesses&) = delete;
  ScopedProcesses& operator=(const ScopedProcesses&) = delete;
};

// Whether one of our user's processes runs a program of that name (the
// snapshot's processExists).
bool processExists(std::u16string_view name);

}  // namespace platform

namespace platform {
// The first executable file of that name in $PATH's folders, or empty.
std::string FindProgramOnPath(std::string_view name);
}  // namespace platform

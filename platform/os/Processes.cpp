#include "platform/os/Processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <thread>

#include "platform/os/Clock.h"
#include "platform/rtl/Encoding.h"

extern char** environ;

namespace platform {

namespace {

IProcesses* gProcesses = nullptr;

std::string ReadLink(const std::string& path) {
  char buffer[4096];
  ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

bool UserOf(pid_t pid, uid_t& user) {
  struct stat st {};
  if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) return false;
  user = st.st_uid;
  return true;
}

// The parent in /proc/<pid>/stat: the field after the state, which follows
// the last ")" (a program name may hold blanks and parentheses).
pid_t ParentOf(pid_t pid) {
  int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[1024];
  ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return 0;
  std::string_view text(buffer, static_cast<size_t>(n));
  size_t close = text.rfind(')');
  if (close == std::string_view::npos || close + 4 >= text.size()) return 0;
  return static_cast<pid_t>(std::strtol(std::string(text.substr(close + 4)).c_str(), nullptr, 10));
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string WithoutExe(std::string s) {
  if (s.size() > 4 && s.ends_with(".exe")) s.resize(s.size() - 4);
  return s;
}

std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

int PidfdOpen(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int PidfdSendSignal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

// Processes held through pidfds: a held pid names its process until released.
class SystemSignals final : public IProcessSignals {
 public:
  SystemSignals() = default;
  SystemSignals(const SystemSignals&) = delete;
  SystemSignals& operator=(const SystemSignals&) = delete;
  ~SystemSignals() override { ReleaseAll(); }
  std::vector<ProcessEntry> Snapshot() override { return SystemProcesses().Snapshot(); }
  bool Hold(const ProcessEntry& entry) override {
    int pidfd = PidfdOpen(entry.pid);
    if (pidfd < 0) return false;
    // With the pidfd held the pid names this process only; it must still be
    // the user's and run the same file.
    uid_t user = 0;
    if (!UserOf(entry.pid, user) || user != entry.user ||
        ReadLink("/proc/" + std::to_string(entry.pid) + "/exe") != entry.exe) {
      ::close(pidfd);
      return false;
    }
    FHeld[entry.pid] = pidfd;
    return true;
  }
  bool Signal(pid_t pid, int signal) override {
    auto it = FHeld.find(pid);
    return it != FHeld.end() && PidfdSendSignal(it->second, signal) == 0;
  }
  bool Ended(pid_t pid) override {
    auto it = FHeld.find(pid);
    if (it == FHeld.end()) return true;
    pollfd p{it->second, POLLIN, 0};  // readable once the process has ended
    return ::poll(&p, 1, 0) > 0;
  }
  void ReleaseAll() override {
    for (const auto& h : FHeld) ::close(h.second);
    FHeld.clear();
  }

 private:
  std::map<pid_t, int> FHeld;  // pid to its pidfd, owned
};

}  // namespace

int EndProcesses(IProcessSignals& signals, uid_t user, const std::set<pid_t>& spared, const std::string& folder,
                 std::string_view name, bool tree, uint32_t graceMs) {
  std::string base = folder.ends_with('/') ? folder : folder + "/";
  auto named = [&](const std::string& exe) {
    return exe.size() > base.size() && exe.starts_with(base) && exe.find('/', base.size()) == std::string::npos &&
           ProgramNameMatches(exe, name);
  };
  const std::vector<ProcessEntry> all = signals.Snapshot();
  std::set<pid_t> targets;
  for (const auto& p : all)
    if (p.user == user && named(p.exe)) targets.insert(p.pid);
  if (tree) {
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& p : all) {
        if (p.user == user && !targets.count(p.pid) && targets.count(p.parent)) {
          targets.insert(p.pid);
          grew = true;
        }
      }
    }
  }
  // All are held before the first signal: a parent that ends must not let
  // its child's pid pass to a process that is none of ours.
  std::vector<pid_t> held;
  for (const auto& p : all)
    if (targets.count(p.pid) && !spared.count(p.pid) && signals.Hold(p)) held.push_back(p.pid);
  std::vector<pid_t> asked;
  for (pid_t pid : held)
    if (signals.Signal(pid, SIGTERM)) asked.push_back(pid);
  const int signalled = static_cast<int>(asked.size());
  IClock& clock = Clock();
  const uint32_t start = clock.TickCount();
  for (;;) {
    std::erase_if(asked, [&](pid_t pid) { return signals.Ended(pid); });
    const uint32_t waited = clock.TickCount() - start;
    if (asked.empty() || waited >= graceMs) break;
    clock.Sleep(std::min<uint32_t>(20, graceMs - waited));
  }
  for (pid_t pid : asked) signals.Signal(pid, SIGKILL);
  signals.ReleaseAll();
  return signalled;
}

bool ProgramNameMatches(std::string_view exe, std::string_view name) {
  auto slash = exe.rfind('/');
  std::string_view base = slash == std::string_view::npos ? exe : exe.substr(slash + 1);
  return !name.empty() && WithoutExe(LowerAscii(base)) == WithoutExe(LowerAscii(name));
}

std::string FindProgramOnPath(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return {};
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty() || folder.front() != '/') continue;
    std::string candidate = std::string(folder) + "/" + std::string(name);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

std::vector<ProcessEntry> SystemProcesses::Snapshot() {
  std::vector<ProcessEntry> out;
  DIR* dir = ::opendir("/proc");
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    uid_t user = 0;
    if (!UserOf(static_cast<pid_t>(pid), user) || user != ::geteuid()) continue;
    std::string exe = ReadLink("/proc/" + std::string(e->d_name) + "/exe");
    if (exe.empty()) continue;
    out.push_back({static_cast<pid_t>(pid), ParentOf(static_cast<pid_t>(pid)), exe, user});
  }
  ::closedir(dir);
  return out;
}

int SystemProcesses::KillByName(const std::string& folder, std::string_view name, bool tree) {
  // The caller and its ancestors are never signalled: a program started by
  // the one being ended must survive ending it.
  std::set<pid_t> spared;
  for (pid_t p = ::getpid(); p > 0 && spared.insert(p).second;) p = ParentOf(p);
  SystemSignals signals;
  return EndProcesses(signals, ::geteuid(), spared, folder, name, tree);
}

bool SystemProcesses::SpawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return false;
  std::vector<char*> args = ArgvPointers(argv);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on. The middle process ends at
    // once, so the program is reparented and never left a zombie of ours.
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild > 0 ? 0 : 1);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (null > 2) ::close(null);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(args[0], args.data());
    int error = errno;
    ssize_t ignored = ::write(report[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

uint32_t SystemProcesses::StartAndWait(const std::vector<std::string>& argv, uint32_t limitMs) {
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return kStartFailed;
  std::vector<char*> args = ArgvPointers(argv);
  pid_t pid = 0;
  if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return kStartFailed;
  IClock& clock = Clock();
  uint32_t start = clock.TickCount();
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
      return 128 + static_cast<uint32_t>(WTERMSIG(status));
    }
    if (r < 0 && errno != EINTR) return kStartFailed;
    if (clock.TickCount() - start >= limitMs) {
      // Left running, as a waiting caller that gives up does; reaped when it ends.
      std::thread([pid] {
        int s = 0;
        while (::waitpid(pid, &s, 0) < 0 && errno == EINTR) {
        }
      }).detach();
      return kStartFailed;
    }
    clock.Sleep(10);
  }
}

IProcesses& Processes() {
  if (gProcesses) return *gProcesses;
  static SystemProcesses system;
  return system;
}

void SetProcesses(IProcesses* processes) {
  gProcesses = processes;
}

bool processExists(std::u16string_view name) {
  std::string name8 = Utf16ToUtf8(name);
  for (const auto& p : Processes().Snapshot())
    if (ProgramNameMatches(p.exe, name8)) return true;
  return false;
}

}  // namespace platform

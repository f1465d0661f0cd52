#include "platform/os/Processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <set>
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

bool OwnedByUs(pid_t pid) {
  struct stat st {};
  return ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0 && st.st_uid == ::geteuid();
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

}  // namespace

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
    if (!OwnedByUs(static_cast<pid_t>(pid))) continue;
    std::string exe = ReadLink("/proc/" + std::string(e->d_name) + "/exe");
    if (exe.empty()) continue;
    out.push_back({static_cast<pid_t>(pid), ParentOf(static_cast<pid_t>(pid)), exe});
  }
  ::closedir(dir);
  return out;
}

int SystemProcesses::KillByName(const std::string& folder, std::string_view name, bool tree) {
  std::string base = folder.ends_with('/') ? folder : folder + "/";
  auto inFolder = [&](const std::string& exe) {
    return exe.size() > base.size() && exe.starts_with(base) && exe.find('/', base.size()) == std::string::npos;
  };
  auto all = Snapshot();
  std::map<pid_t, const ProcessEntry*> byPid;
  for (const auto& p : all) byPid[p.pid] = &p;

  // The caller and its ancestors are never signalled: a program started by
  // the one being ended must survive ending it.
  std::set<pid_t> spared;
  for (pid_t p = ::getpid(); p > 0 && spared.insert(p).second;) p = ParentOf(p);

  std::map<pid_t, std::string> targets;
  for (const auto& p : all)
    if (inFolder(p.exe) && ProgramNameMatches(p.exe, name)) targets[p.pid] = p.exe;
  if (tree) {
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& p : all) {
        if (!targets.count(p.pid) && targets.count(p.parent) && inFolder(p.exe)) {
          targets[p.pid] = p.exe;
          grew = true;
        }
      }
    }
  }
  int signalled = 0;
  for (const auto& [pid, exe] : targets) {
    if (spared.count(pid)) continue;
    int pidfd = PidfdOpen(pid);
    if (pidfd < 0) continue;
    // With the pidfd held the pid names this process only; it must still be
    // ours and run the same file.
    if (OwnedByUs(pid) && ReadLink("/proc/" + std::to_string(pid) + "/exe") == exe &&
        PidfdSendSignal(pidfd, SIGKILL) == 0)
      ++signalled;
    ::close(pidfd);
  }
  return signalled;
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

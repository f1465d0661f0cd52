// dovra_bg started as a process by a test: its environment given whole, its
// standard error into a pipe of the test's, its exit waited for with a
// limit.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace dovra::background::testing {

// The sanitizers' settings of the test's own environment, for a child:
// UBSAN_* as they are, ASAN_OPTIONS with strndup's interception off
// (libxkbcommon-x11 reads past a string it gives strndup, Debian 12).
inline std::vector<std::string> SanitizerEnvironment() {
  std::vector<std::string> env;
  std::string asan = "ASAN_OPTIONS=";
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("UBSAN_", 0) == 0) env.push_back(*e);
    if (std::string(*e).rfind("ASAN_OPTIONS=", 0) == 0) asan = std::string(*e) + ":";
  }
  env.push_back(asan + "intercept_strndup=0");
  return env;
}

// Starts the program with exactly that environment (and the sanitizers'
// settings); errors gets the read end of its standard error. -1 when it
// did not start.
inline pid_t Spawn(const char* program, std::vector<std::string> env, int& errors) {
  for (std::string& e : SanitizerEnvironment()) env.push_back(std::move(e));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  errors = pipe[0];
  return pid;
}

// The exit status (128 + the signal for a signal) within the limit, or -1.
inline int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// Everything left to read on the descriptor, which is closed.
inline std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

}  // namespace dovra::background::testing

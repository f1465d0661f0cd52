// Files a test program's suites start from that take long to make (a table
// of 100,000 rows): made once per build of the program and test run, and
// copied by each test. ctest runs the program once with DOVRA_TEST_MAKE_SHARED
// set before the tests that use them (a fixture set-up test, see
// dovra_add_test's SHARED): each suite of that run makes its file in the
// folder beside the program (NAME-shared) and its tests skip. A file is kept
// with the key of the program that made it, so that a rebuilt program makes
// it anew and a test never starts from a file an older program made.
// Without a current file (ctest told not to run the set-up) each process
// makes its own.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/rtl/ScopeGuard.h"

namespace platform::testing {

// This run only makes the shared files: the tests skip.
inline bool MakingSharedFiles() {
  const char* making = std::getenv("DOVRA_TEST_MAKE_SHARED");
  return making != nullptr && *making != '\0';
}

inline std::filesystem::path TestProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self;
}

// What a shared file depends on: the program that makes it (its path, size
// and time), whose code holds the statements that fill it.
inline std::string SharedFileKey() {
  std::error_code error;
  const std::filesystem::path self = TestProgram();
  if (self.empty()) return {};
  const auto size = std::filesystem::file_size(self, error);
  if (error) return {};
  const auto time = std::filesystem::last_write_time(self, error);
  if (error) return {};
  return self.string() + " " + std::to_string(size) + " " + std::to_string(time.time_since_epoch().count());
}

// Copies the program's current shared file name to target and returns true;
// false when there is none (the caller makes its own at target). In the run
// that makes them, make(path) makes it first; a fault of make (thrown) or of
// keeping its file ends that run with its cause.
inline bool CopySharedFile(const std::string& name, const std::string& target,
                           const std::function<void(const std::string& path)>& make) {
  const std::string key = SharedFileKey();
  if (key.empty()) return false;
  const std::filesystem::path dir = TestProgram().string() + "-shared";
  const std::filesystem::path file = dir / name;
  const std::filesystem::path keyFile = dir / (name + ".key");
  const auto current = [&] {
    std::ifstream in(keyFile, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return kept == key && std::filesystem::exists(file);
  };
  if (!current()) {
    if (!MakingSharedFiles()) return false;
    std::filesystem::create_directories(dir);
    std::filesystem::remove(keyFile);
    // Made beside the file and renamed onto it, so that no reader meets half a file.
    const std::filesystem::path making = dir / (name + ".making-" + std::to_string(::getpid()));
    std::filesystem::remove_all(making);
    std::filesystem::create_directories(making);
    const platform::TScopeExit cleared([&] {
      std::error_code ignored;  // a folder left behind must not hide the making's fault
      std::filesystem::remove_all(making, ignored);
    });
    make((making / name).string());
    std::filesystem::rename(making / name, file);
    {
      std::ofstream out(dir / (name + ".key.new"), std::ios::binary | std::ios::trunc);
      out << key;
      if (!out.flush()) throw std::runtime_error("the key of the shared file " + name + " could not be written");
    }
    std::filesystem::rename(dir / (name + ".key.new"), keyFile);
  }
  std::filesystem::copy_file(file, target, std::filesystem::copy_options::overwrite_existing);
  return true;
}

}  // namespace platform::testing

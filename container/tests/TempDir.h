// A temporary folder for one test (platform/tests/TempFolder.h) and whole-file
// reads and writes.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/tests/TempFolder.h"

namespace cfstest {

using TempDir = platform::testing::TempFolder;

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

inline bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

}  // namespace cfstest

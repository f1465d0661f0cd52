// A fresh folder for one test's files, removed with everything in it when
// the test ends, and whole-file reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tests/TempFolder.h"

namespace dve::testing {

// A fresh folder for one test's files (platform/tests/TempFolder.h); the
// constructor marks the test failed when the folder cannot be made.
class TempFolder : public platform::testing::TempFolder {
 public:
  TempFolder() {
    if (Path().empty()) ADD_FAILURE() << "no temporary folder could be made";
  }
};

inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace dve::testing

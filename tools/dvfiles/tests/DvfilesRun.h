// dvfiles run as a user runs it, under a zone of the test's choosing and
// with a limit on how long it may take.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RunTool.h"

namespace dvfilestest {

inline tooltest::Result Dvfiles(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"120", DVFILES_PATH};
  all.insert(all.end(), args.begin(), args.end());
  return tooltest::Run("timeout", all);
}

// The child takes the zone from the environment.
struct TZone {
  explicit TZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TZone() {
    setenv("TZ", "Europe/Paris", 1);
    tzset();
  }
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The "key<TAB>value" lines by key.
inline std::map<std::string, std::string> Fields(const std::string& out) {
  std::map<std::string, std::string> fields;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) fields[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return fields;
}

}  // namespace dvfilestest

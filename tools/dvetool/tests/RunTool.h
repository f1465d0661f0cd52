// Runs a command-line tool with given standard input and collects its exit
// code, standard output and standard error.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tests/TempFolder.h"

namespace tooltest {

struct Result {
  // Stays -1 when no folder could be made and nothing was run.
  int code = -1;
  std::string out;
  std::string err;
};

// Within single quotes the shell takes all but the quote literally, so that one is closed, escaped
// and reopened: it's becomes 'it'\''s'.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A file that cannot be opened reads as empty; binary mode keeps a dump's \r\n.
inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline Result Run(const std::string& tool, const std::vector<std::string>& args, const std::string& input = {}) {
  const platform::testing::TempFolder dir;
  if (dir.Path().empty()) return {};
  const std::string& base = dir.Path();
  {
    // The block closes the stream, so the input is written out before the tool reads it.
    std::ofstream in(base + "/in", std::ios::binary);
    in << input;
  }
  std::string cmd = Quote(tool);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " <" + base + "/in >" + base + "/out 2>" + base + "/err";
  Result r;
  const int status = std::system(cmd.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadAll(base + "/out");
  r.err = ReadAll(base + "/err");
  return r;
}

}  // namespace tooltest

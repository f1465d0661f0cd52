// dvetool's commands run in the test's own process, from the tool's own
// sources: check's verdict on a database file.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

#include "tools/toolframe/ToolFrame.h"

namespace dve::testing {

inline const toolframe::Command& Command(const char* name) {
  for (const toolframe::Command& c : toolframe::Commands())
    if (std::strcmp(c.name, name) == 0) return c;
  throw std::logic_error("no such command");
}

// dvetool check's output, or the error that stopped it.
inline std::string Check(const std::string& file) {
  toolframe::Context context({file}, {});
  try {
    Command("check").run(context);
  } catch (const toolframe::ReportedFailure&) {
    return context.Out();
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
  return context.Out();
}

}  // namespace dve::testing

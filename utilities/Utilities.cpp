/*
 * Ends a background program and runs a list of removal commands, both through the IProcesses it is
 * handed.
 */
#include "utilities/Utilities.h"

#include "data/Product.h"
#include "platform/os/Processes.h"

namespace dovra::utilities {

int EndBackgroundProgram(platform::IProcesses& processes, const std::string& folder, bool tree) {
  return processes.KillByName(folder, kBackgroundProgram, tree);
}

int RunUninstallCommands(platform::IProcesses& processes, const std::vector<std::vector<std::string>>& commands) {
  if (commands.size() != 9) return 0;
  int started = 0;
  for (int n : kUninstallOrder) {
    // The order counts from 1, so 3 takes commands[2]; nine vectors give 11 starts.
    processes.StartAndWait(commands[static_cast<size_t>(n - 1)]);
    ++started;
  }
  return started;
}

}  // namespace dovra::utilities

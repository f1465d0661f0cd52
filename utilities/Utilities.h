// The installation utilities' work: ending the background program that
// lies in a folder, and running the configured list of removal commands
// one after another.
#pragma once

#include <string>
#include <vector>

namespace platform {
class IProcesses;
}

namespace dovra::utilities {

// Our user's dovra_bg whose file lies in folder: asked to end, ended by
// force 2 s later; with tree its descendants too. Returns the processes
// signalled.
int EndBackgroundProgram(platform::IProcesses& processes, const std::string& folder, bool tree);

// The order in which the nine configured commands run: the third and the
// fourth a second time right after their first run.
inline constexpr int kUninstallOrder[11] = {1, 2, 3, 4, 3, 4, 5, 6, 7, 8, 9};
// Runs the nine argument vectors in that order, each waited for, whatever
// it answered or when it did not start; none runs for an empty list.
// Returns the starts asked for.
int RunUninstallCommands(platform::IProcesses& processes, const std::vector<std::vector<std::string>>& commands);

}  // namespace dovra::utilities

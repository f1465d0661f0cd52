// The build's list of removal commands (DOVRA_UNINSTALL_COMMANDS): nine
// argument vectors, or none.
#pragma once

#include <string>
#include <vector>

namespace dovra::utilities {

const std::vector<std::vector<std::string>>& ConfiguredUninstallCommands();

}  // namespace dovra::utilities

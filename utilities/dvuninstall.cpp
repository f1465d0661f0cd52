// dvuninstall, "Dovra Update": runs the build's list of removal commands
// one after another (none by default), then ends. Exit status 0.
#include "platform/os/Processes.h"
#include "utilities/UninstallCommands.h"
#include "utilities/Utilities.h"

int main() {
  dovra::utilities::RunUninstallCommands(platform::Processes(), dovra::utilities::ConfiguredUninstallCommands());
  return 0;
}

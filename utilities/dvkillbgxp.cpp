// dvkillbgxp, "Stop Dovra Background on XP": ends the background program
// beside it, then ends itself. No window, no output, exit status 0.
#include "platform/os/Folders.h"
#include "platform/os/Processes.h"
#include "utilities/Utilities.h"

int main() {
  dovra::utilities::EndBackgroundProgram(platform::Processes(), platform::OwnFolder(), false);
  return 0;
}

// dvkillbgw7, "Stop Dovra background Vista and W7": ends the background
// program beside it with its descendants, then ends itself. No window, no
// output, exit status 0.
#include "platform/os/Folders.h"
#include "platform/os/Processes.h"
#include "utilities/Utilities.h"

int main() {
  dovra::utilities::EndBackgroundProgram(platform::Processes(), platform::OwnFolder(), true);
  return 0;
}
